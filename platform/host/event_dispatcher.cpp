/*
 * Keeps events, their pending notify functions, the current TPL and a virtual clock. Signals, due
 * timers and Check reach pending_ through Queue, and Dispatch takes functions out and runs them.
 * SignalOne only marks and queues, so a caller can signal everything that belongs together before
 * it dispatches once. Notify functions may call back into the dispatcher, so Dispatch settles an
 * event's state before calling its function.
 */
#include "platform/host/event_dispatcher.h"

#include <algorithm>

namespace host {

// The handle given out is this object's address. Close leaves the object in events_, so the
// pointers held here stay valid and no later event can get the same handle.
struct EventDispatcher::Event {
  UINT32 type;
  EFI_TPL notifyTpl;
  EFI_EVENT_NOTIFY notify;
  VOID *context;
  std::optional<EFI_GUID> group;
  bool open = true;
  bool signaled = false;
  bool queued = false;
  // Timer state: 0 = not armed.
  uint64_t dueAt = 0;
  uint64_t period = 0;
};

EventDispatcher::EventDispatcher() = default;
EventDispatcher::~EventDispatcher() = default;

EventDispatcher::Event *EventDispatcher::Find(EFI_EVENT event) const {
  if (event == nullptr) return nullptr;
  for (const auto &e : events_) {
    if (e.get() == event) return e->open ? e.get() : nullptr;
  }
  return nullptr;
}

bool EventDispatcher::IsOpen(EFI_EVENT event) const { return Find(event) != nullptr; }

EFI_STATUS EventDispatcher::Create(UINT32 type, EFI_TPL notifyTpl, EFI_EVENT_NOTIFY notify, const VOID *context,
                                   const EFI_GUID *group, EFI_EVENT *event) {
  if (event == nullptr) return EFI_INVALID_PARAMETER;
  constexpr UINT32 kKnownTypes = EVT_TIMER | EVT_RUNTIME | EVT_NOTIFY_WAIT | EVT_NOTIFY_SIGNAL |
                                 EVT_SIGNAL_EXIT_BOOT_SERVICES | EVT_SIGNAL_VIRTUAL_ADDRESS_CHANGE;
  if ((type & ~kKnownTypes) != 0) return EFI_INVALID_PARAMETER;
  bool signalType = (type & EVT_NOTIFY_SIGNAL) != 0;
  bool waitType = (type & EVT_NOTIFY_WAIT) != 0;
  if (signalType && waitType) return EFI_INVALID_PARAMETER;
  // The two special signal types carry their own group and take no other.
  if (group != nullptr && (type == EVT_SIGNAL_EXIT_BOOT_SERVICES || type == EVT_SIGNAL_VIRTUAL_ADDRESS_CHANGE)) {
    return EFI_INVALID_PARAMETER;
  }
  if (signalType || waitType) {
    if (notify == nullptr) return EFI_INVALID_PARAMETER;
    if (notifyTpl <= TPL_APPLICATION || notifyTpl > TPL_HIGH_LEVEL) return EFI_INVALID_PARAMETER;
  }
  // Asked last, so a call refused for its parameters is not charged.
  if (charge_ && !charge_()) return EFI_OUT_OF_RESOURCES;
  auto e = std::make_unique<Event>();
  e->type = type;
  e->notifyTpl = notifyTpl;
  e->notify = (signalType || waitType) ? notify : nullptr;
  e->context = const_cast<VOID *>(context);
  if (group != nullptr) e->group = *group;
  *event = e.get();
  events_.push_back(std::move(e));
  return EFI_SUCCESS;
}

EFI_STATUS EventDispatcher::Close(EFI_EVENT event) {
  Event *e = Find(event);
  if (e == nullptr) return EFI_INVALID_PARAMETER;
  e->open = false;
  e->dueAt = 0;
  if (e->queued) {
    // The function must not run once the event is closed. The others waiting at this TPL keep
    // their order.
    auto &q = pending_[e->notifyTpl];
    q.erase(std::remove(q.begin(), q.end(), e), q.end());
    e->queued = false;
  }
  if (onClose_) onClose_(event);
  return EFI_SUCCESS;
}

void EventDispatcher::Queue(Event *e) {
  if (e->queued || e->notify == nullptr) return;
  e->queued = true;
  pending_[e->notifyTpl].push_back(e);
}

void EventDispatcher::SignalOne(Event *e) {
  if (e->signaled) return;
  e->signaled = true;
  // A wait-type event's function is queued by Check instead, when someone asks for the event.
  if ((e->type & EVT_NOTIFY_SIGNAL) != 0) Queue(e);
}

EFI_STATUS EventDispatcher::Signal(EFI_EVENT event) {
  Event *e = Find(event);
  if (e == nullptr) return EFI_INVALID_PARAMETER;
  if (e->group) {
    SignalGroup(*e->group);
  } else {
    SignalOne(e);
    Dispatch(tpl_);
  }
  return EFI_SUCCESS;
}

void EventDispatcher::SignalGroup(const EFI_GUID &group) {
  // Members created by the notify functions of this signal are not part of it.
  std::vector<Event *> members;
  for (const auto &e : events_) {
    if (e->open && e->group && GuidEquals(*e->group, group)) members.push_back(e.get());
  }
  for (Event *e : members) SignalOne(e);
  Dispatch(tpl_);
}

// Scans again from the top after each function, since it may have queued others. With functions
// pending at 16 and 8 and downTo 4, the one at 16 runs first; if it signals an event at 31, a
// nested Dispatch runs that at once, while the one at 8 waits.
void EventDispatcher::Dispatch(EFI_TPL downTo) {
  for (;;) {
    EFI_TPL level = TPL_HIGH_LEVEL;
    while (level > downTo && pending_[level].empty()) --level;
    if (level <= downTo) break;
    Event *e = pending_[level].front();
    // Taken out before the call, so that the function can signal its own event and be queued
    // again.
    pending_[level].erase(pending_[level].begin());
    e->queued = false;
    // A signal-type event is no longer signalled once its notify function runs.
    if ((e->type & EVT_NOTIFY_SIGNAL) != 0) e->signaled = false;
    // Restores the TPL also when a reset unwinds out of the notify function.
    struct TplScope {
      EFI_TPL &tpl;
      EFI_TPL saved;
      ~TplScope() { tpl = saved; }
    } scope{tpl_, tpl_};
    tpl_ = level;
    e->notify(e, e->context);
  }
}

EFI_STATUS EventDispatcher::Check(EFI_EVENT event) {
  Event *e = Find(event);
  if (e == nullptr || (e->type & EVT_NOTIFY_SIGNAL) != 0) return EFI_INVALID_PARAMETER;
  // Gives the notify function a chance to signal the event. When the current TPL is not below the
  // function's own, it stays queued and the answer is EFI_NOT_READY.
  if (!e->signaled && (e->type & EVT_NOTIFY_WAIT) != 0) {
    Queue(e);
    Dispatch(tpl_);
  }
  if (e->signaled) {
    e->signaled = false;
    return EFI_SUCCESS;
  }
  return EFI_NOT_READY;
}

EFI_STATUS EventDispatcher::Wait(UINTN count, EFI_EVENT *events, UINTN *index) {
  if (count == 0 || events == nullptr || index == nullptr) return EFI_INVALID_PARAMETER;
  if (tpl_ != TPL_APPLICATION) return EFI_UNSUPPORTED;
  for (;;) {
    for (UINTN i = 0; i < count; ++i) {
      EFI_STATUS status = Check(events[i]);
      // A closed or signal-type event ends the wait too, with its error and index. Of several
      // ready events the lowest index wins.
      if (status != EFI_NOT_READY) {
        *index = i;
        return status;
      }
    }
    // Timers of all open events count, not just the awaited ones, because another timer's function
    // may signal an awaited event.
    uint64_t next = 0;
    for (const auto &e : events_) {
      if (e->open && e->dueAt != 0 && (next == 0 || e->dueAt < next)) next = e->dueAt;
    }
    if (next == 0) {
      errors_.push_back("WaitForEvent: nothing can signal the awaited events");
      return EFI_NOT_READY;
    }
    Advance(next > now_ ? next - now_ : 0);
  }
}

EFI_STATUS EventDispatcher::SetTimer(EFI_EVENT event, EFI_TIMER_DELAY type, UINT64 triggerTime) {
  Event *e = Find(event);
  if (e == nullptr || (e->type & EVT_TIMER) == 0) return EFI_INVALID_PARAMETER;
  if (type != TimerCancel && type != TimerPeriodic && type != TimerRelative) return EFI_INVALID_PARAMETER;
  e->dueAt = 0;
  e->period = 0;
  if (type == TimerCancel) return EFI_SUCCESS;
  // At least one tick, since a period of 0 marks a one-shot timer in FireTimers.
  uint64_t delay = triggerTime == 0 ? 1 : triggerTime;
  e->dueAt = now_ + delay;
  if (type == TimerPeriodic) e->period = delay;
  return EFI_SUCCESS;
}

void EventDispatcher::Advance(uint64_t ticks) {
  now_ += ticks;
  FireTimers();
}

void EventDispatcher::FireTimers() {
  for (size_t i = 0; i < events_.size(); ++i) {
    Event *e = events_[i].get();
    if (!e->open || e->dueAt == 0 || e->dueAt > now_) continue;
    // Moves a periodic timer past now_ in one step, so missed periods give a single signal: due at
    // 100 with period 50, at now_ 230 it is next due at 100 + 50 * (130 / 50 + 1) = 250.
    e->dueAt = e->period != 0 ? e->dueAt + e->period * ((now_ - e->dueAt) / e->period + 1) : 0;
    SignalOne(e);
  }
  Dispatch(tpl_);
}

EFI_TPL EventDispatcher::Raise(EFI_TPL newTpl) {
  EFI_TPL old = tpl_;
  if (newTpl < tpl_ || newTpl > TPL_HIGH_LEVEL) {
    errors_.push_back("RaiseTPL: " + std::to_string(newTpl) + " below the current " + std::to_string(tpl_));
    return old;
  }
  tpl_ = newTpl;
  return old;
}

void EventDispatcher::Restore(EFI_TPL oldTpl) {
  if (oldTpl > tpl_) {
    errors_.push_back("RestoreTPL: " + std::to_string(oldTpl) + " above the current " + std::to_string(tpl_));
    return;
  }
  // The TPL ends at oldTpl also when a reset unwinds out of a notify function.
  struct Lower {
    EFI_TPL &tpl;
    EFI_TPL to;
    ~Lower() { tpl = to; }
  } lower{tpl_, oldTpl};
  // tpl_ still holds the higher level here. Dispatch sets each function's own level, and Lower
  // acts after the last one has returned.
  Dispatch(oldTpl);
}

}  // namespace host
