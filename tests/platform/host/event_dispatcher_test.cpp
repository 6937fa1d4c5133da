#include <string>

#include "tests/support/host_fixture.h"

namespace {

constexpr EFI_GUID kGroup = {0x7d10b7e4, 0x0c5a, 0x4e47, {0x82, 0x3f, 0x9b, 0x61, 0x2e, 0x0d, 0x55, 0xa3}};

struct Log {
  EFI_BOOT_SERVICES *bs = nullptr;
  std::string text;
  EFI_EVENT chained = nullptr;
};
// The notify context: it ties one event to its letter and to the shared log. Events keep a raw
// pointer to it, so it has to outlive any signal that may still run the function.
struct Tagged {
  Log *log;
  char tag;
};

VOID EFIAPI Append(EFI_EVENT, VOID *context) {
  auto *t = static_cast<Tagged *>(context);
  t->log->text += t->tag;
  if (t->tag == 'c' && t->log->chained != nullptr) {
    // A signal from inside a notify function at the same TPL runs after it.
    t->log->bs->SignalEvent(t->log->chained);
    // The slash marks the end of this call. In "c/d" the chained 'd' comes after it, which proves
    // that the signal was queued and not run nested.
    t->log->text += '/';
  }
}

class Events : public HostTest {};

TEST_F(Events, SignallingAGroupMemberSignalsTheWholeGroup) {
  Log log;
  log.bs = BootServices();
  Tagged a{&log, 'a'}, b{&log, 'b'}, loner{&log, 'x'};
  EFI_EVENT ea = nullptr, eb = nullptr, ex = nullptr, eEnd = nullptr;
  ASSERT_EQ(EFI_SUCCESS, BootServices()->CreateEventEx(EVT_NOTIFY_SIGNAL, TPL_CALLBACK, &Append, &a, &kGroup, &ea));
  ASSERT_EQ(EFI_SUCCESS, BootServices()->CreateEventEx(EVT_NOTIFY_SIGNAL, TPL_CALLBACK, &Append, &b, &kGroup, &eb));
  ASSERT_EQ(EFI_SUCCESS, BootServices()->CreateEvent(EVT_NOTIFY_SIGNAL, TPL_CALLBACK, &Append, &loner, &ex));
  Tagged end{&log, 'e'};
  ASSERT_EQ(EFI_SUCCESS, BootServices()->CreateEventEx(EVT_NOTIFY_SIGNAL, TPL_CALLBACK, &Append, &end,
                                                       &EFI_END_OF_DXE_EVENT_GROUP_GUID, &eEnd));
  // Signalling b alone also runs a, because both were created with kGroup. The loner has no group
  // and stays silent.
  ASSERT_EQ(EFI_SUCCESS, BootServices()->SignalEvent(eb));
  EXPECT_EQ("ab", log.text);
  ASSERT_EQ(EFI_SUCCESS, BootServices()->SignalEvent(ex));
  EXPECT_EQ("abx", log.text);
  Boot().SignalEndOfDxe();
  EXPECT_EQ("abxe", log.text);
  ASSERT_EQ(EFI_SUCCESS, BootServices()->CloseEvent(ea));
  // The closed member has left the group, so only 'b' is added this time. Its old handle is then
  // refused by both SignalEvent and CloseEvent.
  ASSERT_EQ(EFI_SUCCESS, BootServices()->SignalEvent(eb));
  EXPECT_EQ("abxeb", log.text);
  EXPECT_EQ(EFI_INVALID_PARAMETER, BootServices()->SignalEvent(ea));
  EXPECT_EQ(EFI_INVALID_PARAMETER, BootServices()->CloseEvent(ea));
}

TEST_F(Events, NotifyFunctionsRunByTplWhenItDrops) {
  Log log;
  log.bs = BootServices();
  Tagged c{&log, 'c'}, n{&log, 'n'}, chained{&log, 'd'};
  EFI_EVENT ec = nullptr, en = nullptr;
  ASSERT_EQ(EFI_SUCCESS, BootServices()->CreateEvent(EVT_NOTIFY_SIGNAL, TPL_CALLBACK, &Append, &c, &ec));
  ASSERT_EQ(EFI_SUCCESS, BootServices()->CreateEvent(EVT_NOTIFY_SIGNAL, TPL_NOTIFY, &Append, &n, &en));
  ASSERT_EQ(EFI_SUCCESS, BootServices()->CreateEvent(EVT_NOTIFY_SIGNAL, TPL_CALLBACK, &Append, &chained, &log.chained));
  // At TPL_NOTIFY neither a TPL_CALLBACK nor a TPL_NOTIFY function may run, so the signals below
  // only mark their events as pending.
  EFI_TPL old = BootServices()->RaiseTPL(TPL_NOTIFY);
  EXPECT_EQ(TPL_APPLICATION, old);
  BootServices()->SignalEvent(ec);
  BootServices()->SignalEvent(en);
  BootServices()->SignalEvent(ec);  // already pending: runs once
  EXPECT_EQ("", log.text);
  BootServices()->RestoreTPL(old);
  // The higher TPL goes first, so 'n' comes before 'c' although it was signalled later.
  EXPECT_EQ("nc/d", log.text);
}

TEST_F(Events, CreateEventChecksItsArguments) {
  EFI_EVENT e = nullptr;
  EXPECT_EQ(EFI_INVALID_PARAMETER, BootServices()->CreateEvent(EVT_NOTIFY_SIGNAL, TPL_CALLBACK, nullptr, nullptr, &e));
  EXPECT_EQ(EFI_INVALID_PARAMETER,
            BootServices()->CreateEvent(EVT_NOTIFY_SIGNAL, TPL_APPLICATION, &Append, nullptr, &e));
  EXPECT_EQ(EFI_INVALID_PARAMETER,
            BootServices()->CreateEvent(EVT_NOTIFY_SIGNAL | EVT_NOTIFY_WAIT, TPL_CALLBACK, &Append, nullptr, &e));
  EXPECT_EQ(EFI_INVALID_PARAMETER,
            BootServices()->CreateEvent(EVT_NOTIFY_SIGNAL, TPL_CALLBACK, &Append, nullptr, nullptr));
  ASSERT_EQ(EFI_SUCCESS, BootServices()->CreateEvent(0, 0, nullptr, nullptr, &e));
  EXPECT_EQ(EFI_NOT_READY, BootServices()->CheckEvent(e));
  ASSERT_EQ(EFI_SUCCESS, BootServices()->SignalEvent(e));
  EXPECT_EQ(EFI_SUCCESS, BootServices()->CheckEvent(e));
  EXPECT_EQ(EFI_NOT_READY, BootServices()->CheckEvent(e));
}

TEST_F(Events, WaitForKeyAndTimersOnVirtualTime) {
  EFI_EVENT timer = nullptr;
  ASSERT_EQ(EFI_SUCCESS, BootServices()->CreateEvent(EVT_TIMER, 0, nullptr, nullptr, &timer));
  // Timer periods count units of 100 ns, so ten million of them make one second.
  ASSERT_EQ(EFI_SUCCESS, BootServices()->SetTimer(timer, TimerRelative, 10'000'000));  // one second
  EFI_EVENT events[] = {SystemTable()->ConIn->WaitForKey, timer};
  // 9 is no valid index here, so a wait that forgot to write its result would show.
  UINTN index = 9;
  ASSERT_EQ(EFI_SUCCESS, BootServices()->WaitForEvent(2, events, &index));
  EXPECT_EQ(1u, index);
  EXPECT_EQ(10'000'000u, Boot().Events().Now());

  Boot().GetConsole().PushKey(SCAN_ESC, 0);
  // The relative timer fires once and its signal was used up by the first wait, so the key at
  // index 0 ends this one.
  ASSERT_EQ(EFI_SUCCESS, BootServices()->WaitForEvent(2, events, &index));
  EXPECT_EQ(0u, index);
  EFI_INPUT_KEY key = {};
  ASSERT_EQ(EFI_SUCCESS, SystemTable()->ConIn->ReadKeyStroke(SystemTable()->ConIn, &key));
  EXPECT_EQ(SCAN_ESC, key.ScanCode);
  EXPECT_EQ(EFI_NOT_READY, SystemTable()->ConIn->ReadKeyStroke(SystemTable()->ConIn, &key));
}

}  // namespace
