// The create and change flows of the BIOS passwords through the host
// browser, the policy list, and what stays behind in memory and on disk.
#include <optional>

#include "content/question_ids.h"
#include "driver/content/setup_variables.h"
#include "driver/core/globals.h"
#include "driver/security/password_handlers.h"
#include "driver/security/restore_security.h"
#include "tests/support/security_fixture.h"

namespace {

// Both passwords are eight characters with upper and lower case, a digit and a symbol. The masked
// counts of 8 expected further down follow from that length, so a replacement of another length
// has to change them too.
constexpr char16_t kAdminPassword[] = u"Qz7!kLm2";
constexpr char16_t kOtherPassword[] = u"Vb4#tRw9";

class PasswordFlowsTest : public SecurityTest {};

TEST_F(PasswordFlowsTest, HandlersAnswerOnlyTheirOwnSelection) {
  // RestoreSecurityHandler has two rows because it answers two questions, the restore action and
  // its confirmation.
  struct Row {
    QuestionHandler Handler;
    UINT16 Id;
  } rows[] = {{CreateAdminPasswordHandler, question_id::kCreateAdminPassword},
              {CreatePowerOnPasswordHandler, question_id::kCreatePowerOnPassword},
              {ChangeAdminPasswordHandler, question_id::kChangeAdminPassword},
              {ChangePowerOnPasswordHandler, question_id::kChangePowerOnPassword},
              {RestoreSecurityHandler, question_id::kRestoreSecurity},
              {RestoreSecurityHandler, question_id::kRestoreSecurityConfirm}};
  StartSetup();
  for (const Row &row : rows) {
    EXPECT_EQ(EFI_INVALID_PARAMETER, row.Handler(nullptr)) << row.Id;
    HandlerArgs args{};
    // This id belongs to none of the rows, so every handler must refuse it even though the action
    // is one they would otherwise act on.
    args.QuestionId = 0x2029;
    args.Action = EFI_BROWSER_ACTION_CHANGING;
    EXPECT_EQ(EFI_INVALID_PARAMETER, row.Handler(&args)) << row.Id;
    // Form open, retrieve and changed calls show nothing.
    args.QuestionId = row.Id;
    for (EFI_BROWSER_ACTION action :
         {EFI_BROWSER_ACTION_FORM_OPEN, EFI_BROWSER_ACTION_RETRIEVE, EFI_BROWSER_ACTION_CHANGED}) {
      args.Action = action;
      // Two checks in one: the inner one wants EFI_SUCCESS from the handler, the outer one wants
      // no machine reset. The reset check matters most for the restore rows, whose real action
      // ends in a restart.
      EXPECT_FALSE(RunUntilReset([&] { EXPECT_EQ(EFI_SUCCESS, row.Handler(&args)) << row.Id; }));
    }
  }
  // The counts are read once, after all rows: six rows with five calls each, 30 calls in total,
  // must not have opened a single dialog or popup.
  EXPECT_EQ(0u, PasswordDialogCount());
  EXPECT_EQ(0u, PopupCount());
}

TEST_F(PasswordFlowsTest, CreatedAdminPasswordIsSavedAndTheNextBootOffersChange) {
  StartSetup();
  OpenSecurity();
  EXPECT_TRUE(Visible(u"Create BIOS Administrator Password"));
  EXPECT_FALSE(Visible(u"Change BIOS Administrator Password"));
  EXPECT_TRUE(Grayed(u"Password Policies"));

  // A creation takes two entries, the password and its confirmation, and they are used up in that
  // order by the two dialogs checked below.
  Type({kAdminPassword, kAdminPassword});
  ASSERT_EQ(EFI_SUCCESS, Press(u"Create BIOS Administrator Password"));
  ASSERT_EQ(2u, PasswordDialogCount());
  const platform::ShownPasswordDialog *first = PasswordDialog(0);
  EXPECT_EQ(std::u16string(u"BIOS Administrator Password"), first->Title);
  EXPECT_EQ(std::u16string(u"Enter BIOS Administrator Password"), first->Lines[0]);
  EXPECT_EQ(32u, first->MaxLength);
  EXPECT_EQ(8u, first->Masked);
  EXPECT_EQ(std::u16string(u"Please re-enter your password to confirm"), PasswordDialog(1)->Lines[0]);
  EXPECT_EQ(0u, PopupCount());
  // An accepted password is only pending at this point. The flag records that and stays set until
  // a save commits the password or a discard drops it.
  EXPECT_TRUE(gDriver.PasswordsChanged);
  // The platform updates the presence byte on the form at once.
  EXPECT_TRUE(Visible(u"Change BIOS Administrator Password"));

  // The save is what turns the pending password into a stored one: the flag clears and the service
  // counts exactly one commit.
  SaveWithAChangedSetting();
  EXPECT_FALSE(gDriver.PasswordsChanged);
  platform::PasswordServiceActivity activity{};
  ASSERT_EQ(EFI_SUCCESS, platform::GetPasswordServiceActivity(Service(), &activity));
  EXPECT_EQ(1u, activity.Commits);

  // No password is passed for the entry to Setup, so what the form shows next comes from the
  // stored password and not from anything typed in this boot. "Password Policies" is now open
  // because an Administrator password exists.
  RebootSetup();
  OpenSecurity();
  EXPECT_TRUE(Visible(u"Change BIOS Administrator Password"));
  EXPECT_FALSE(Visible(u"Create BIOS Administrator Password"));
  EXPECT_FALSE(Grayed(u"Password Policies"));
  EXPECT_TRUE(Visible(u"Create POST Power-On Password"));
  ExpectNoPasswordInFiles();
}

TEST_F(PasswordFlowsTest, CreateRefusesEmptyAndMismatchedEntries) {
  // The first two rows also hold entries that differ, yet they expect the message about missing
  // characters. An empty entry is therefore reported ahead of a mismatch, and only two non-empty
  // entries that differ give "not the same".
  struct Case {
    std::u16string First, Second, Line;
  } cases[] = {
      {u"", kAdminPassword, u"Passwords must contain characters.  Please try again."},
      {kAdminPassword, u"", u"Passwords must contain characters.  Please try again."},
      {kAdminPassword, kOtherPassword, u"Passwords are not the same, Please try again"},
  };
  StartSetup();
  OpenSecurity();
  // All rows run in one session, so each refusal must leave the form ready for the next attempt.
  // The Create action still being visible after the loop confirms it.
  for (const Case &c : cases) {
    Type({c.First, c.Second});
    ASSERT_EQ(EFI_SUCCESS, Press(u"Create BIOS Administrator Password"));
    EXPECT_EQ(std::u16string(u"BIOS Administrator Password"), LastPopupTitle());
    EXPECT_EQ(std::vector<std::u16string>{c.Line}, LastPopupLines());
    EXPECT_FALSE(gDriver.PasswordsChanged);
  }
  EXPECT_TRUE(Visible(u"Create BIOS Administrator Password"));
}

TEST_F(PasswordFlowsTest, MaskedEntryTakesBackspaceAndStopsAtTheLimit) {
  StartSetup();
  OpenSecurity();
  // "Qz7!kLm2x" with the x taken back, then 40 characters cut at 32.
  typed_.push_back(kAdminPassword);
  // Nine characters are typed and the backspace takes one away, which leaves the eight that the
  // first dialog must show as masked. The second line of keys is the plain confirmation, and it
  // matches only if the x is really gone from the text.
  Keys(std::u16string(kAdminPassword) + u"x\b\r");
  Keys(std::u16string(kAdminPassword) + u"\r");
  ASSERT_EQ(EFI_SUCCESS, Press(u"Create POST Power-On Password"));
  EXPECT_EQ(8u, PasswordDialog(0)->Masked);
  EXPECT_EQ(std::u16string(u"POST Power-On Password"), PasswordDialog(0)->Title);
  EXPECT_EQ(std::u16string(u"Enter POST Power-On Password"), PasswordDialog(0)->Lines[0]);
  EXPECT_TRUE(Visible(u"Change POST Power-On Password"));

  std::u16string longText(40, u'k');
  Keys(longText + u"\r");
  UINT16 length = 0;
  CHAR16 *text = nullptr;
  PasswordDialogProtocol *dialog = nullptr;
  // The limit is tested on the dialog protocol directly, because the password handlers do not give
  // the entered text back to the caller.
  ASSERT_EQ(EFI_SUCCESS,
            BootServices()->LocateProtocol(&kPasswordDialogProtocolGuid, nullptr, reinterpret_cast<VOID **>(&dialog)));
  CHAR16 *lines[1] = {const_cast<CHAR16 *>(u"x")};
  // Of the 40 characters typed, 32 are kept. The returned text must be null-terminated, as the
  // string comparison below reads up to the terminator, and the caller owns the buffer and frees
  // it with FreePool.
  ASSERT_EQ(EFI_SUCCESS, dialog->ReadPassword(u"t", 1, lines, 1, 32, &length, &text));
  EXPECT_EQ(32u, length);
  EXPECT_EQ(std::u16string(32, u'k'), std::u16string(text));
  BootServices()->FreePool(text);

  // Esc cancels: nothing is shown, nothing changes.
  Keys(u"abc\x1b");
  UINTN popups = PopupCount();
  EXPECT_EQ(EFI_ABORTED, Press(u"Change POST Power-On Password"));
  EXPECT_EQ(popups, PopupCount());
}

TEST_F(PasswordFlowsTest, WrongOldPasswordIsRefusedBeforeTheNewOneIsAsked) {
  StartSetup();
  CreateAdminAndSave(kAdminPassword);
  // Creating the password has already shown dialogs, so this count is the baseline. As dialogs are
  // numbered from zero, it is also the index of the first one that the change opens.
  UINTN asked = PasswordDialogCount();
  Type({kOtherPassword});
  ASSERT_EQ(EFI_SUCCESS, Press(u"Change BIOS Administrator Password"));
  // Exactly one more dialog means the flow stopped at the old password and never went on to ask
  // for a new one.
  EXPECT_EQ(asked + 1, PasswordDialogCount());
  EXPECT_EQ(std::u16string(u"Please type in your old password"), PasswordDialog(asked)->Lines[0]);
  EXPECT_EQ(std::u16string(u"Change BIOS Administrator Password"), LastPopupTitle());
  EXPECT_EQ(std::vector<std::u16string>{u"Invalid Password"}, LastPopupLines());
  EXPECT_FALSE(gDriver.PasswordsChanged);
}

TEST_F(PasswordFlowsTest, ChangeReplacesThePassword) {
  StartSetup();
  CreateAdminAndSave(kAdminPassword);
  // A change takes three entries in this order: the old password, the new one and its
  // confirmation.
  Type({kAdminPassword, kOtherPassword, kOtherPassword});
  ASSERT_EQ(EFI_SUCCESS, Press(u"Change BIOS Administrator Password"));
  EXPECT_TRUE(gDriver.PasswordsChanged);
  // The confirmation is the last dialog shown, so the request for the new password is the one
  // before it, at count minus two.
  EXPECT_EQ(std::u16string(u"Please type in your new password"), PasswordDialog(PasswordDialogCount() - 2)->Lines[0]);
  UINTN popups = PopupCount();
  // The pending password is the new one: the old one no longer opens the change.
  Type({kAdminPassword});
  ASSERT_EQ(EFI_SUCCESS, Press(u"Change BIOS Administrator Password"));
  EXPECT_EQ(popups + 1, PopupCount());
  EXPECT_EQ(std::vector<std::u16string>{u"Invalid Password"}, LastPopupLines());
}

TEST_F(PasswordFlowsTest, ChangedPasswordAloneIsCommittedBySaveChangesAndExit) {
  StartSetup();
  CreateAdminAndSave(kAdminPassword);
  Type({kAdminPassword, kOtherPassword, kOtherPassword});
  ASSERT_EQ(EFI_SUCCESS, Press(u"Change BIOS Administrator Password"));
  // The save action used here is on the Main form, so the security form is left first. No other
  // setting was changed, which makes the password the only reason for this save to commit
  // anything.
  Browser().Exit();
  ASSERT_EQ(EFI_SUCCESS, Browser().Open(FormsetHandle(kMainFormsetGuid), &kMainFormsetGuid));
  ASSERT_TRUE(Browser().SelectPrompt(u"Save Changes and Exit"));
  EXPECT_TRUE(RunUntilReset([&] { Browser().Activate(); }));
  EXPECT_FALSE(gDriver.PasswordsChanged);

  // The new password opens Setup and the change dialog after the restart.
  RebootSetup({kOtherPassword});
  OpenSecurity();
  // Only the old password is supplied. If it is accepted, the flow moves on and the last dialog is
  // the request for the new password; if it were refused, a popup would appear. The result of the
  // press is not checked, because the new password is left unanswered.
  Type({kOtherPassword});
  UINTN popups = PopupCount();
  Press(u"Change BIOS Administrator Password");
  EXPECT_EQ(std::u16string(u"Please type in your new password"), PasswordDialog(PasswordDialogCount() - 1)->Lines[0]);
  EXPECT_EQ(popups, PopupCount());
}

TEST_F(PasswordFlowsTest, ChangeRightAfterCreateTakesThePendingPasswordAsTheOldOne) {
  StartSetup();
  OpenSecurity();
  Type({kAdminPassword, kAdminPassword});
  ASSERT_EQ(EFI_SUCCESS, Press(u"Create BIOS Administrator Password"));
  ASSERT_TRUE(Visible(u"Change BIOS Administrator Password"));
  UINTN popups = PopupCount();
  // Nothing has been saved yet, so the old password given here exists only as a pending change.
  // The flow must compare against that one and not against the stored state, which holds no
  // password.
  Type({kAdminPassword, kOtherPassword, kOtherPassword});
  ASSERT_EQ(EFI_SUCCESS, Press(u"Change BIOS Administrator Password"));
  EXPECT_EQ(popups, PopupCount()) << "the pending password opens the change";
  EXPECT_EQ(std::u16string(u"Please re-enter your password to confirm"),
            PasswordDialog(PasswordDialogCount() - 1)->Lines[0]);
  // One save now covers both the creation and the change. Only the last password may reach the
  // store, which the next boot checks by trying the first one and seeing it refused.
  SaveWithAChangedSetting();

  RebootSetup({kOtherPassword});
  OpenSecurity();
  Type({kAdminPassword});
  ASSERT_EQ(EFI_SUCCESS, Press(u"Change BIOS Administrator Password"));
  EXPECT_EQ(std::vector<std::u16string>{u"Invalid Password"}, LastPopupLines());
  popups = PopupCount();
  Type({kOtherPassword});
  Press(u"Change BIOS Administrator Password");
  EXPECT_EQ(popups, PopupCount());
  EXPECT_EQ(std::u16string(u"Please type in your new password"), PasswordDialog(PasswordDialogCount() - 1)->Lines[0]);
}

TEST_F(PasswordFlowsTest, AChangeTheBrowserDiscardedIsNeverCommittedByALaterSave) {
  StartSetup();
  CreateAdminAndSave(kAdminPassword);
  Type({kAdminPassword, kOtherPassword, kOtherPassword});
  ASSERT_EQ(EFI_SUCCESS, Press(u"Change BIOS Administrator Password"));
  // The flag must be set here, or finding it clear after the discard would prove nothing.
  ASSERT_TRUE(gDriver.PasswordsChanged);
  // A setting changed too, then Esc and "No": the browser drops its changes.
  ASSERT_TRUE(Browser().SelectPrompt(u"Physical Presence Interface"));
  ASSERT_EQ(EFI_SUCCESS, Browser().Activate());
  ASSERT_TRUE(Browser().HasPendingChanges());
  Browser().Discard();
  Browser().Exit();
  EXPECT_FALSE(gDriver.PasswordsChanged);
  // The same after a save in the same session (the browser's saved copy
  // then holds what was routed).
  OpenSecurity();
  // The old password accepted here is still the first one, which shows that the discarded change
  // left nothing pending in the service.
  Type({kAdminPassword, kOtherPassword, kOtherPassword});
  ASSERT_EQ(EFI_SUCCESS, Press(u"Change BIOS Administrator Password"));
  SaveWithAChangedSetting();
  // The stored password is now kOtherPassword, so this change goes back to kAdminPassword and is
  // then discarded. Using the two in reverse lets the end of the test tell the cases apart: if
  // kAdminPassword opened the change after the restart, the discarded edit would have been
  // committed.
  Type({kOtherPassword, kAdminPassword, kAdminPassword});
  ASSERT_EQ(EFI_SUCCESS, Press(u"Change BIOS Administrator Password"));
  ASSERT_TRUE(Browser().SelectPrompt(u"Physical Presence Interface"));
  ASSERT_EQ(EFI_SUCCESS, Browser().Activate());
  Browser().Discard();
  Browser().Exit();
  EXPECT_FALSE(gDriver.PasswordsChanged);
  // A later save, with Main's "Save Changes and Exit", commits nothing of it.
  ASSERT_EQ(EFI_SUCCESS, Browser().Open(FormsetHandle(kMainFormsetGuid), &kMainFormsetGuid));
  ASSERT_TRUE(Browser().SelectPrompt(u"Save Changes and Exit"));
  EXPECT_TRUE(RunUntilReset([&] { Browser().Activate(); }));

  // The password saved in between is the one asked for.
  RebootSetup({kOtherPassword});
  OpenSecurity();
  Type({kAdminPassword});
  ASSERT_EQ(EFI_SUCCESS, Press(u"Change BIOS Administrator Password"));
  EXPECT_EQ(std::vector<std::u16string>{u"Invalid Password"}, LastPopupLines());
  UINTN popups = PopupCount();
  Type({kOtherPassword});
  Press(u"Change BIOS Administrator Password");
  // With only the old password supplied, an unchanged popup count means that it was accepted.
  EXPECT_EQ(popups, PopupCount()) << "the saved password still opens the change";
}

TEST_F(PasswordFlowsTest, ACommitThatFailsIsShownAndTheChangeStaysPending) {
  StartSetup();
  OpenSecurity();
  Type({kAdminPassword, kAdminPassword});
  ASSERT_EQ(EFI_SUCCESS, Press(u"Create BIOS Administrator Password"));
  // Only writes to "PasswordStore" fail; all other variables are written as usual, so the changed
  // setting itself can be saved while the password commit is refused.
  Machine().Variables().SetWriteFilter([](const std::u16string &name, const EFI_GUID &, UINT32, UINTN) {
    return name == u"PasswordStore" ? EFI_WRITE_PROTECTED : EFI_SUCCESS;
  });
  UINTN popups = PopupCount();
  SaveWithAChangedSetting();
  ASSERT_EQ(popups + 1, PopupCount());
  EXPECT_EQ(std::u16string(u"Password Settings"), LastPopupTitle());
  EXPECT_EQ(std::vector<std::u16string>{u"Write Protected"}, LastPopupLines());
  // The flag has to survive the failure, because it marks the password as still waiting for a
  // save. The retry below depends on it.
  EXPECT_TRUE(gDriver.PasswordsChanged);
  EXPECT_TRUE(Visible(u"Change BIOS Administrator Password"));

  // The next save stores it.
  Machine().Variables().SetWriteFilter(nullptr);
  SaveWithAChangedSetting();
  EXPECT_FALSE(gDriver.PasswordsChanged);
  // The count is the same as after the failed save, so the second save succeeded without showing
  // another message.
  EXPECT_EQ(popups + 1, PopupCount());
  RebootSetup();
  OpenSecurity();
  EXPECT_TRUE(Visible(u"Change BIOS Administrator Password"));
}

TEST_F(PasswordFlowsTest, TwoEmptyEntriesRemoveThePasswordAndOneDoesNot) {
  StartSetup();
  CreateAdminAndSave(kAdminPassword);

  // The mismatch message is expected although one entry is empty. This differs from a creation,
  // where an empty entry gets its own message, because in a change two empty entries are a valid
  // request to remove the password.
  Type({kAdminPassword, u"", kOtherPassword});
  ASSERT_EQ(EFI_SUCCESS, Press(u"Change BIOS Administrator Password"));
  EXPECT_EQ(std::vector<std::u16string>{u"Passwords are not the same, Please try again"}, LastPopupLines());
  EXPECT_TRUE(Visible(u"Change BIOS Administrator Password"));
  EXPECT_FALSE(gDriver.PasswordsChanged);

  UINTN popups = PopupCount();
  Type({kAdminPassword, u"", u""});
  ASSERT_EQ(EFI_SUCCESS, Press(u"Change BIOS Administrator Password"));
  EXPECT_EQ(popups, PopupCount());
  EXPECT_TRUE(gDriver.PasswordsChanged);
  // The form returns to the Create action as soon as the removal is pending. The save and restart
  // that follow check that the removal was stored as well.
  EXPECT_TRUE(Visible(u"Create BIOS Administrator Password"));
  SaveWithAChangedSetting();

  RebootSetup();
  OpenSecurity();
  EXPECT_TRUE(Visible(u"Create BIOS Administrator Password"));
  EXPECT_TRUE(Grayed(u"Password Policies"));
}

TEST_F(PasswordFlowsTest, IgnoreChangesAndExitDiscardsAPendingCreation) {
  StartSetup();
  OpenSecurity();
  Type({kAdminPassword, kAdminPassword});
  ASSERT_EQ(EFI_SUCCESS, Press(u"Create BIOS Administrator Password"));
  Browser().Exit();
  ASSERT_EQ(EFI_SUCCESS, Browser().Open(FormsetHandle(kMainFormsetGuid), &kMainFormsetGuid));
  // This only opens the confirmation; the discard and the restart happen on "Yes".
  ASSERT_EQ(EFI_SUCCESS, Press(u"Ignore Changes and Exit"));
  ASSERT_TRUE(Browser().SelectPrompt(u"Yes"));
  EXPECT_TRUE(RunUntilReset([&] { Browser().Activate(); }));
  platform::PasswordServiceActivity activity{};
  ASSERT_EQ(EFI_SUCCESS, platform::GetPasswordServiceActivity(Service(), &activity));
  // One discard and no commit show that the pending password was dropped explicitly, not merely
  // left unsaved when the machine restarted.
  EXPECT_EQ(1u, activity.Discards);
  EXPECT_EQ(0u, activity.Commits);

  RebootSetup();
  OpenSecurity();
  EXPECT_TRUE(Visible(u"Create BIOS Administrator Password"));
  ExpectNoPasswordInFiles();
}

TEST_F(PasswordFlowsTest, PolicyRefusalListsTheRulesInForce) {
  // The first three lines are the same in both rows. Each required character class adds one line,
  // and the line about spaces appears only while they are not allowed. The first row thus gives 3
  // + 1 = 4 lines and the second 3 + 4 = 7.
  struct Case {
    UINT8 Classes;  // symbol, number, upper and lower case all required
    UINT8 Spaces;
    std::vector<std::u16string> Lines;
  } cases[] = {
      {0,
       0,
       {u"Error : Doesn't meet the Password Policy requirements ",
        u"Please select another password that meets all of the following criteria ",
        u"Password Minimum Length  : 8 characters", u"Spaces are NOT allowed.                  "}},
      {1,
       1,
       {u"Error : Doesn't meet the Password Policy requirements ",
        u"Please select another password that meets all of the following criteria ",
        u"Password Minimum Length  : 8 characters",
        u"At least one symbol is required in Administrator and User passwords",
        u"At least one number is required in Administrator and User passwords",
        u"At least one upper case character is required in Administrator and User passwords",
        u"At least one lower case character is required in Administrator and User passwords"}},
  };
  StartSetup();
  for (const Case &c : cases) {
    // Offsets 2 to 5 hold the four character class options and offset 6 the one for spaces. The
    // classes are switched together, so this test does not tell which offset produces which line.
    for (size_t offset : {2, 3, 4, 5}) SetSecurityOption(offset, c.Classes);
    SetSecurityOption(6, c.Spaces);
    OpenSecurity();  // the form shows the stored options
    // Three characters are below the minimum of eight, so the entry is refused in both rows
    // whatever the class options say.
    Type({u"abc", u"abc"});
    EXPECT_EQ(EFI_SECURITY_VIOLATION, Press(u"Create BIOS Administrator Password"));
    const platform::ShownPasswordDialog *list = PasswordDialog(PasswordDialogCount() - 1);
    ASSERT_EQ(platform::kShownMessageList, list->Type);
    EXPECT_EQ(std::u16string(u"Password Policies"), list->Title);
    std::vector<std::u16string> lines(list->Lines, list->Lines + list->LineCount);
    // The lines are compared exactly, including the trailing spaces that pad some of them.
    EXPECT_EQ(c.Lines, lines);
    ASSERT_EQ(1u, list->ButtonCount);
    EXPECT_EQ(std::u16string(u"OK"), list->Buttons[0]);
    EXPECT_FALSE(gDriver.PasswordsChanged);
  }
}

// The minimum the list shows is the one the check applies: the stored one
// held to the form's range, or the one pending on the form.
TEST_F(PasswordFlowsTest, PolicyListShowsTheMinimumInForce) {
  // Refused is one character shorter than Accepted, so each row tests both sides of the limit. A
  // stored 1 is raised to 4 (3 characters fail, 4 pass), a stored 40 is lowered to 32 (31 fail, 32
  // pass), and a pending 12 wins over a stored 8 (11 fail, 12 pass).
  struct Case {
    UINT8 Stored;
    std::optional<UINT16> Pending;  // set on the form, not saved
    std::u16string Refused, Accepted;
    std::u16string Line;
  } cases[] = {
      {1, std::nullopt, u"abc", u"abcd", u"Password Minimum Length  : 4 characters"},
      {40, std::nullopt, u"abcdefghijklmnopqrstuvwxyz12345", u"abcdefghijklmnopqrstuvwxyz123456",
       u"Password Minimum Length  : 32 characters"},
      {8, 12, u"abcdefghijk", u"abcdefghijkl", u"Password Minimum Length  : 12 characters"},
  };
  StartSetup();
  for (const Case &c : cases) {
    SCOPED_TRACE(c.Stored);
    SetSecurityOption(0, c.Stored);
    OpenSecurity();
    if (c.Pending) ASSERT_EQ(EFI_SUCCESS, Browser().SetQuestionValue(question_id::kPasswordMinimumLength, *c.Pending));
    Type({c.Refused, c.Refused});
    EXPECT_EQ(EFI_SECURITY_VIOLATION, Press(u"Create BIOS Administrator Password"));
    const platform::ShownPasswordDialog *list = PasswordDialog(PasswordDialogCount() - 1);
    ASSERT_EQ(platform::kShownMessageList, list->Type);
    // The minimum is on the third line, so the list needs more than two lines before index 2 may
    // be read.
    ASSERT_LT(2u, list->LineCount);
    EXPECT_EQ(c.Line, std::u16string(list->Lines[2]));
    Type({c.Accepted, c.Accepted});
    EXPECT_EQ(EFI_SUCCESS, Press(u"Create BIOS Administrator Password"));
    // The accepted password is dropped and not saved, since the next row needs the Create action
    // again. The call goes straight to the service, so the driver's flag is cleared by hand to
    // match.
    ASSERT_EQ(EFI_SUCCESS, Service()->ApplyPendingChanges(FALSE, Service()));
    gDriver.PasswordsChanged = FALSE;
    Browser().Exit();
    RebootSetup();
  }
}

TEST_F(PasswordFlowsTest, RefusedEditsShowNothing) {
  StartSetup();
  OpenSecurity();
  // With the lock on, the press must fail before the first dialog, so the user is not asked for a
  // password that could not be stored.
  ASSERT_EQ(EFI_SUCCESS, platform::SetPasswordWriteLock(Service(), TRUE));
  EXPECT_EQ(EFI_WRITE_PROTECTED, Press(u"Create BIOS Administrator Password"));
  EXPECT_EQ(0u, PasswordDialogCount());
  EXPECT_EQ(0u, PopupCount());
}

class JumperTest : public SecurityTest {
 protected:
  void SetUp() override {
    // The answer is set before the base SetUp so that it is already in place while the base class
    // prepares the machine.
    jumperAnswer_ = 1;  // the platform reports the jumper removed
    SecurityTest::SetUp();
  }
};

TEST_F(JumperTest, RemovedJumperBlocksCreateWhileHonouredOnTheForm) {
  StartSetup();
  // Offset 11 holds the jumper option: 1 honours the jumper and 0 ignores it.
  SetSecurityOption(11, 1);  // Honor
  OpenSecurity();
  EXPECT_EQ(EFI_INVALID_PARAMETER, Press(u"Create BIOS Administrator Password"));
  EXPECT_EQ(0u, PasswordDialogCount());
  EXPECT_EQ(std::u16string(u"Clear Password Jumper Error"), LastPopupTitle());
  EXPECT_EQ((std::vector<std::u16string>{u"  Clear Password Jumper has been removed.",
                                         u"     Replace jumper to set a password.", u""}),
            LastPopupLines());

  // "Ignore" pending on the form is enough: no save needed.
  const std::vector<UINT8> *pending = Browser().PendingData("VO_SecurityOptions");
  ASSERT_NE(nullptr, pending);
  std::vector<UINT8> ignore = *pending;
  ignore[11] = 0;
  UINTN size = 0;
  // This is one byte in the browser's configuration text: the offset is hexadecimal, so b is 11,
  // the jumper option, and its value becomes 0.
  std::u16string text = u"OFFSET=b&WIDTH=1&VALUE=00";
  // The size is in bytes and includes the terminator: 25 characters plus one, times two, gives 52.
  size = (text.size() + 1) * 2;
  ASSERT_EQ(EFI_SUCCESS,
            Browser().BrowserCallback(&size, text.data(), FALSE, &SetupVariableGuid, u"VO_SecurityOptions"));
  Type({kAdminPassword, kAdminPassword});
  EXPECT_EQ(EFI_SUCCESS, Press(u"Create BIOS Administrator Password"));
  EXPECT_TRUE(gDriver.PasswordsChanged);
}

TEST_F(PasswordFlowsTest, NoFreedBufferHoldsATypedPasswordUnderAllocationFailures) {
  StartSetup();
  CreateAdminAndSave(kAdminPassword);
  // Each run: a change attempt with every entry typed, under the n-th
  // allocation failing; the free hook watches every buffer freed.
  uint64_t runs = SweepAllocationFailures([&](uint64_t) {
    platform::ClearShownPasswordDialogs(passwords_);
    Type({kAdminPassword, kOtherPassword, kOtherPassword});
    Browser().SelectPrompt(u"Change BIOS Administrator Password");
    Browser().Activate();
    platform::ClearShownPasswordDialogs(passwords_);
    // Dropping the pending change puts every run on the same footing. If a change that succeeded
    // stayed pending, kAdminPassword would be refused as the old password in later runs and they
    // would stop at the first dialog.
    Service()->ApplyPendingChanges(FALSE, Service());
  });
  // The second sweep covers creation, with two entries in place of three. The drop at its end
  // keeps the Create action available for the next run.
  SweepAllocationFailures([&](uint64_t) {
    platform::ClearShownPasswordDialogs(passwords_);
    Type({kOtherPassword, kOtherPassword});
    Browser().SelectPrompt(u"Create POST Power-On Password");
    Browser().Activate();
    platform::ClearShownPasswordDialogs(passwords_);
    Service()->ApplyPendingChanges(FALSE, Service());
  });
  // A sweep that never ran its body would pass without testing anything, so at least one run is
  // required.
  EXPECT_GT(runs, 0u);
  ExpectNoPasswordInFiles();
}

}  // namespace
