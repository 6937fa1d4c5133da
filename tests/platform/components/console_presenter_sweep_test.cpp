// The console presenters of the dialog stand-ins with their one allocation
// made to fail: EFI_OUT_OF_RESOURCES, no pool block left, and the stand-in
// still answers from its script, drawing nothing on the console.
#include <functional>
#include <string>

#include "platform/components/dialog/console_presenter.h"
#include "platform/components/dialog/setup_dialog.h"
#include "platform/components/password_dialog/console_presenter.h"
#include "platform/components/password_dialog/password_dialog.h"
#include "tests/support/host_fixture.h"

namespace {

// Declared ahead because the function types in Presenter name the fixture, which is defined after
// it.
class ConsolePresenterSweep;

struct Presenter {
  const char *name;
  // Installs the stand-in, keeping its instance.
  std::function<void(ConsolePresenterSweep &, VOID **)> install;
  std::function<EFI_STATUS(VOID *, EFI_SYSTEM_TABLE *)> use;
  // Queues a scripted answer and shows a dialog: true when the script answered.
  std::function<bool(ConsolePresenterSweep &, VOID *)> answersFromScript;
};

// The members are public because the free functions below reach them through a reference to the
// fixture.
class ConsolePresenterSweep : public HostTest {
 public:
  template <class T>
  T *Locate(const EFI_GUID &guid) {
    VOID *protocol = nullptr;
    // EXPECT and not ASSERT, since a function that returns a value cannot use ASSERT; after a
    // failure the caller receives null.
    EXPECT_EQ(EFI_SUCCESS, BootServices()->LocateProtocol(&guid, nullptr, &protocol));
    return static_cast<T *>(protocol);
  }
  using HostTest::BootServices;
};

void InstallDialog(ConsolePresenterSweep &t, VOID **instance) {
  EFI_HANDLE handle = nullptr;
  ASSERT_EQ(EFI_SUCCESS, platform::InstallSetupDialog(t.BootServices(), &handle,
                                                      reinterpret_cast<platform::SetupDialogInstance **>(instance)));
}

bool DialogScripted(ConsolePresenterSweep &t, VOID *instance) {
  // The 1 is an index into the buttons, so the script picks "No" and the popup must answer its
  // value, 9. An unscripted popup with these buttons answers 7, which keeps the two cases apart.
  platform::DialogAnswer scripted{EFI_SUCCESS, 1, nullptr};
  if (platform::QueueDialogAnswer(static_cast<platform::SetupDialogInstance *>(instance), &scripted) != EFI_SUCCESS) {
    return false;
  }
  DialogLine line{kDialogLineNormal, 0, const_cast<CHAR16 *>(u"Continue?")};
  DialogLine *lines[] = {&line, nullptr};
  PopupButton yes{const_cast<CHAR16 *>(u"Yes"), 7};
  PopupButton no{const_cast<CHAR16 *>(u"No"), 9};
  PopupButton *buttons[] = {&yes, &no, nullptr};
  UINT64 answer = 0;
  SetupDialogProtocol *dialog = t.Locate<SetupDialogProtocol>(kSetupDialogProtocolGuid);
  return dialog->ShowPopup(u"Title", 0, lines, buttons, 1, 0, 0, &answer, 0, 0) == EFI_SUCCESS && answer == 9;
}

void InstallPassword(ConsolePresenterSweep &t, VOID **instance) {
  ASSERT_EQ(EFI_SUCCESS, platform::InstallPasswordDialog(
                             t.BootServices(), reinterpret_cast<platform::PasswordDialogInstance **>(instance)));
}

bool PasswordScripted(ConsolePresenterSweep &t, VOID *instance) {
  if (platform::QueuePasswordTyped(static_cast<platform::PasswordDialogInstance *>(instance), u"abc") != EFI_SUCCESS) {
    return false;
  }
  CHAR16 *lines[] = {const_cast<CHAR16 *>(u"Enter Password")};
  UINT16 length = 0;
  CHAR16 *text = nullptr;
  PasswordDialogProtocol *dialog = t.Locate<PasswordDialogProtocol>(kPasswordDialogProtocolGuid);
  EFI_STATUS status = dialog->ReadPassword(u"Password", 1, lines, 1, 32, &length, &text);
  bool scripted = status == EFI_SUCCESS && text != nullptr && std::u16string(text) == u"abc";
  if (text != nullptr) {
    // The text is wiped over its reported length before it goes back to the pool.
    for (UINT16 i = 0; i < length; ++i) text[i] = 0;
    // The caller owns the returned text; without this free the block count after the scripted
    // answer would be one too high.
    t.BootServices()->FreePool(text);
  }
  return scripted;
}

const Presenter kPresenters[] = {
    {"setup dialog", InstallDialog,
     [](VOID *instance, EFI_SYSTEM_TABLE *st) {
       return platform::UseConsolePresenter(static_cast<platform::SetupDialogInstance *>(instance), st);
     },
     DialogScripted},
    {"password dialog", InstallPassword,
     [](VOID *instance, EFI_SYSTEM_TABLE *st) {
       return platform::UsePasswordConsolePresenter(static_cast<platform::PasswordDialogInstance *>(instance), st);
     },
     PasswordScripted},
};

TEST_F(ConsolePresenterSweep, FailureLeavesNothingAllocatedAndTheScriptInPlace) {
  for (const Presenter &p : kPresenters) {
    SCOPED_TRACE(p.name);
    Reboot();
    VOID *instance = nullptr;
    p.install(*this, &instance);
    ASSERT_NE(nullptr, instance);
    // Taken after the install, so that only blocks added by the presenter or by a dialog change
    // the count.
    size_t blocks = Pool().LiveBlocks();
    uint64_t hits = SweepAllocationFailures([&](uint64_t nth) {
      EFI_STATUS status = p.use(instance, SystemTable());
      if (status == EFI_SUCCESS) {  // the run that reached no failure
        // A presenter in use holds exactly one block of its own.
        EXPECT_EQ(blocks + 1, Pool().LiveBlocks());
        return;
      }
      EXPECT_EQ(EFI_OUT_OF_RESOURCES, status) << "allocation " << nth;
      EXPECT_EQ(blocks, Pool().LiveBlocks()) << "allocation " << nth;
      // Emptied first, so any output found afterwards was drawn by the dialog that the script
      // should have answered.
      Boot().GetConsole().ClearOutput();
      EXPECT_TRUE(p.answersFromScript(*this, instance)) << "allocation " << nth;
      EXPECT_EQ(std::u16string(), Boot().GetConsole().Output()) << "allocation " << nth;
      // Checked again because queueing, showing and reading the scripted answer must not leave a
      // block behind either.
      EXPECT_EQ(blocks, Pool().LiveBlocks()) << "allocation " << nth;
    });
    // Exactly one run met a failing allocation, so the presenter makes one allocation; a second
    // one added later would show up here.
    EXPECT_EQ(1u, hits);
  }
}

}  // namespace
