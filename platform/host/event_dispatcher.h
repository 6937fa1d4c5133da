// Host emulation of boot-services events and task priority levels.
//
// Single-threaded, as boot services are: signalling an event queues its
// notify function at the event's TPL, and queued functions run, highest TPL
// first and in signal order within one TPL, as soon as the current TPL drops
// below theirs (at once when signalled from TPL_APPLICATION). Events created
// with an event group (CreateEventEx) are signalled together: signalling any
// member, or SignalGroup, signals all of them. Timers run on a virtual clock
// in 100 ns units that only Stall and WaitForEvent advance, so tests are
// deterministic.
//
// Handles are never reused within a boot: a closed event stays known as
// closed, and using it again is EFI_INVALID_PARAMETER.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "uefi/system_table.h"

namespace host {

class EventDispatcher {
 public:
  EventDispatcher();
  ~EventDispatcher();
  EventDispatcher(const EventDispatcher &) = delete;
  EventDispatcher &operator=(const EventDispatcher &) = delete;

  // Boot-services semantics of each call.
  EFI_STATUS Create(UINT32 type, EFI_TPL notifyTpl, EFI_EVENT_NOTIFY notify, const VOID *context, const EFI_GUID *group,
                    EFI_EVENT *event);
  EFI_STATUS Close(EFI_EVENT event);
  EFI_STATUS Signal(EFI_EVENT event);
  EFI_STATUS Check(EFI_EVENT event);
  EFI_STATUS Wait(UINTN count, EFI_EVENT *events, UINTN *index);
  EFI_STATUS SetTimer(EFI_EVENT event, EFI_TIMER_DELAY type, UINT64 triggerTime);
  EFI_TPL Raise(EFI_TPL newTpl);
  void Restore(EFI_TPL oldTpl);
  EFI_TPL CurrentTpl() const { return tpl_; }
  // Lowers the TPL without running what is pending: for code that is being
  // unwound by a reset, where no notify function may run any more.
  void DropTpl(EFI_TPL oldTpl) { tpl_ = oldTpl; }

  // Signals every open event of a group (e.g. EFI_END_OF_DXE_EVENT_GROUP_GUID).
  void SignalGroup(const EFI_GUID &group);
  // True for an event handle that was created and not closed.
  bool IsOpen(EFI_EVENT event) const;

  // Virtual time in 100 ns units; advancing it fires due timers.
  uint64_t Now() const { return now_; }
  void Advance(uint64_t ticks);

  // Called back with an event handle as it is closed (protocol notify
  // registrations drop their event this way).
  void SetCloseObserver(std::function<void(EFI_EVENT)> observer) { onClose_ = std::move(observer); }
  // Asked before an event is made; false fails Create with
  // EFI_OUT_OF_RESOURCES (see Pool::SetServiceAllocations).
  void SetAllocationCharge(std::function<bool()> charge) { charge_ = std::move(charge); }

  // Misuse seen so far (TPL raised below the current one, waits that could
  // never end), one line each.
  const std::vector<std::string> &Errors() const { return errors_; }
  void ClearErrors() { errors_.clear(); }

 private:
  struct Event;
  Event *Find(EFI_EVENT event) const;
  void SignalOne(Event *e);
  void Queue(Event *e);
  void Dispatch(EFI_TPL downTo);
  void FireTimers();

  std::vector<std::unique_ptr<Event>> events_;
  std::vector<Event *> pending_[TPL_HIGH_LEVEL + 1];
  EFI_TPL tpl_ = TPL_APPLICATION;
  uint64_t now_ = 0;
  std::function<void(EFI_EVENT)> onClose_;
  std::function<bool()> charge_;
  std::vector<std::string> errors_;
};

}  // namespace host
