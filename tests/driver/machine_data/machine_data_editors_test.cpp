// The machine-data and System IDs editors through the host form browser: the
// pending data they change, what is stored on save, and their refusals.
#include <string>
#include <vector>

#include "content/question_ids.h"
#include "driver/content/setup_variables.h"
#include "driver/core/pending_changes.h"
#include "driver/info/info_string_map.h"
#include "driver/machine_data/machine_data_editor.h"
#include "driver/machine_data/machine_data_handlers.h"
#include "platform/host/profile/profile_setup.h"
#include "tests/driver/machine_data/machine_data_fixture.h"
#include "tests/support/feature_byte_text.h"
#include "uefi/protocol/smm_communication.h"

namespace {

constexpr EFI_FORM_ID kMachineDataForm = 0x7;
constexpr UINT32 kSerialNumberLine = 4;  // information id of "Serial Number"
// Has to equal the text the default profile stores in FactoryConfig; a test below asserts that
// before it builds on it. Codes come first, then a dot and two hex digits of checksum.
constexpr char16_t kDefaultFeatureByte[] = u"A1B2C4D7E3F1G2H5K1M3N2P7R1S4T2W1.1F";

// A valid feature-byte text of Codes characters of codes (an even count).
std::u16string ValidFeatureByte(size_t codes) {
  std::u16string text;
  for (size_t i = 0; i < codes; ++i) text += static_cast<char16_t>(i % 2 == 0 ? u'A' + (i / 2) % 26 : u'1' + i % 9);
  return WithFeatureByteCheck(text);
}

class MachineDataEditors : public MachineDataTest {
 protected:
  // The English text of the System Information line of information id Id.
  std::u16string InfoLine(UINT32 id) {
    // Goes from the information id to a package list and string id, then to the text. A step that
    // fails returns a marker text, so the caller's comparison fails and shows how far the lookup
    // got.
    EFI_HII_HANDLE handle = nullptr;
    EFI_STRING_ID stringId = 0;
    if (LocateInfoString(id, &handle, &stringId) != EFI_SUCCESS) return u"<no line>";
    const host::PackageListRecord *list = Hii().Database().Find(handle);
    std::u16string text;
    if (list == nullptr || !Hii().Database().LookUpString(*list, "en-US", stringId, text)) return u"<none>";
    return text;
  }
};

TEST_F(MachineDataEditors, SerialNumberEditedSavedAndKeptAcrossBoots) {
  std::vector<UINT8> before = GetVariable(u"VO_MUD", FactoryVariableGuid).value_or(std::vector<UINT8>());
  ASSERT_EQ(before.size(), 390u);
  OpenFormset(kMainFormsetGuid, kMachineDataForm);
  ASSERT_EQ(EFI_SUCCESS, Enter(question_id::kSerialNumber, u"SN-2026-0042"));
  Type(u"");
  ASSERT_EQ(EFI_SUCCESS, Callback(kMainFormsetGuid, question_id::kSerialNumber));  // look at the dialog once more
  const platform::ShownDialog *shown = Shown(0);
  ASSERT_NE(shown, nullptr);
  EXPECT_EQ(LineText(shown, 0), u"Serial Number");
  EXPECT_EQ(LineText(shown, 2), u"Current Setting: SN-2026-0042");
  EXPECT_EQ(shown->Lines[4].Kind, kDialogLineHint);
  EXPECT_EQ(shown->MaxChars, 32u);
  // Held by the driver, not yet stored.
  EXPECT_EQ(GetVariable(u"VO_MUD", FactoryVariableGuid).value_or(std::vector<UINT8>()), before);

  ASSERT_EQ(EFI_SUCCESS, SaveWithAChangedSetting());
  Browser().Exit();
  Reboot();
  std::vector<UINT8> after = GetVariable(u"VO_MUD", FactoryVariableGuid).value_or(std::vector<UINT8>());
  ASSERT_EQ(after.size(), 390u);
  EXPECT_EQ(Range(after, 0, 66), Slot(u"SN-2026-0042", 33));
  EXPECT_EQ(Range(after, 66, 324), Range(before, 66, 324)) << "the other fields stay";

  // The next boot's System Information shows it (the platform reports the
  // stored machine data in SMBIOS).
  ASSERT_EQ(EFI_SUCCESS, StartDriver());
  ASSERT_EQ(EFI_SUCCESS, host::SignalSetupInfoReady(Boot()));
  EXPECT_EQ(InfoLine(kSerialNumberLine), u"SN-2026-0042");
}

TEST_F(MachineDataEditors, EditsReachTheStoreWhenTheUserSavesAndOnlyThen) {
  const std::vector<UINT8> stored = GetVariable(u"VO_MUD", FactoryVariableGuid).value_or(std::vector<UINT8>());
  auto storedSerial = [&] {
    return TextAt(GetVariable(u"VO_MUD", FactoryVariableGuid).value_or(std::vector<UINT8>()), 0, 33);
  };
  const std::u16string before = TextAt(stored, 0, 33);

  // Esc and "No" after a setting changed too: the browser drops its changes,
  // the driver its edit; a later save in another formset stores nothing of it.
  OpenMachineDataForm();
  ASSERT_EQ(EFI_SUCCESS, Enter(question_id::kSerialNumber, u"SN-DISCARDED"));
  ASSERT_EQ(EFI_SUCCESS, Browser().SetQuestionValue(question_id::kBiosRollbackPolicy, 1));
  ASSERT_TRUE(Browser().HasPendingChanges());
  Browser().Discard();
  Browser().Exit();
  EXPECT_FALSE(HasPendingChanges());
  OpenFormset(kAdvancedFormsetGuid);
  ASSERT_EQ(EFI_SUCCESS, SaveWithAChangedSetting());
  Browser().Exit();
  EXPECT_EQ(storedSerial(), before);

  // Left without a save (the browser has nothing to ask): the edit is kept
  // for a later save, here F10 in Advanced.
  OpenMachineDataForm();
  ASSERT_EQ(EFI_SUCCESS, Enter(question_id::kSerialNumber, u"SN-KEPT"));
  EXPECT_FALSE(Browser().HasPendingChanges());
  ASSERT_EQ(EFI_SUCCESS, Browser().Back());
  ASSERT_EQ(EFI_SUCCESS, Browser().Back());
  EXPECT_FALSE(Browser().IsOpen());
  EXPECT_EQ(storedSerial(), before);
  OpenFormset(kAdvancedFormsetGuid);
  ASSERT_EQ(EFI_SUCCESS, SaveWithAChangedSetting());
  Browser().Exit();
  EXPECT_EQ(storedSerial(), u"SN-KEPT");

  // "Ignore Changes and Exit" drops it; "Save Changes and Exit" stores it.
  struct Case {
    EFI_QUESTION_ID ref;  // 0: the action on the Main form
    const char16_t *prompt;
    const char16_t *serial;
    const char16_t *expected;
  } cases[] = {
      {0xA, u"Yes", u"SN-IGNORED", u"SN-KEPT"},
      {0, u"Save Changes and Exit", u"SN-SAVED", u"SN-SAVED"},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(std::string(c.serial, c.serial + std::char_traits<char16_t>::length(c.serial)));
    OpenMachineDataForm();
    ASSERT_EQ(EFI_SUCCESS, Enter(question_id::kSerialNumber, c.serial));
    ASSERT_EQ(EFI_SUCCESS, Browser().Back());
    if (c.ref != 0) {
      ASSERT_TRUE(Browser().SelectQuestion(c.ref));
      ASSERT_EQ(EFI_SUCCESS, Browser().Activate());
    }
    ASSERT_TRUE(Browser().SelectPrompt(c.prompt));
    EXPECT_TRUE(RunUntilReset([&] { Browser().Activate(); }));
    Reboot();
    EXPECT_EQ(storedSerial(), c.expected);
    ASSERT_EQ(EFI_SUCCESS, StartDriver());
    ASSERT_EQ(EFI_SUCCESS, host::SignalSetupInfoReady(Boot()));
    AfterStart();
  }
}

TEST_F(MachineDataEditors, AStoreThatFailsIsShownAndTheEditStaysPending) {
  const std::vector<UINT8> stored = GetVariable(u"VO_MUD", FactoryVariableGuid).value_or(std::vector<UINT8>());
  Machine().Variables().SetWriteFilter([](const std::u16string &name, const EFI_GUID &, UINT32, UINTN) {
    return name == u"VO_MUD" ? EFI_WRITE_PROTECTED : EFI_SUCCESS;
  });
  OpenMachineDataForm();
  ASSERT_EQ(EFI_SUCCESS, Enter(question_id::kSerialNumber, u"SN-LATER"));
  EXPECT_EQ(EFI_SUCCESS, SaveWithAChangedSetting()) << "the setting itself is saved";
  ASSERT_EQ(ShownCount(), 1u);
  EXPECT_EQ(Shown(0)->Type, platform::kShownPopup);
  EXPECT_EQ(std::u16string(Shown(0)->Title), u"Serial Number");
  EXPECT_EQ(LineText(Shown(0), 0), u"Write Protected");
  EXPECT_TRUE(HasPendingChanges());
  EXPECT_EQ(TextAt(Pending("VO_MUD"), 0, 33), u"SN-LATER");

  // "Save Changes and Exit" that cannot store it stays in Setup.
  ASSERT_EQ(EFI_SUCCESS, Browser().Back());
  ASSERT_TRUE(Browser().SelectPrompt(u"Save Changes and Exit"));
  EXPECT_FALSE(RunUntilReset([&] { Browser().Activate(); }));
  EXPECT_EQ(ShownCount(), 2u);
  EXPECT_EQ(GetVariable(u"VO_MUD", FactoryVariableGuid).value_or(std::vector<UINT8>()), stored);

  // Once the store takes it, the next save stores it.
  Machine().Variables().SetWriteFilter(nullptr);
  ASSERT_EQ(EFI_SUCCESS, SaveWithAChangedSetting());
  EXPECT_FALSE(HasPendingChanges());
  EXPECT_EQ(TextAt(GetVariable(u"VO_MUD", FactoryVariableGuid).value_or(std::vector<UINT8>()), 0, 33), u"SN-LATER");
  EXPECT_EQ(ShownCount(), 2u);
}

TEST_F(MachineDataEditors, OwnershipTagChangesItsSlotOnly) {
  std::vector<UINT8> tags(324, 0);
  std::vector<UINT8> asset = Slot(u"ASSET-7", 81);
  std::copy(asset.begin(), asset.end(), tags.begin());
  std::vector<UINT8> owner = Slot(u"Old Owner", 81);
  std::copy(owner.begin(), owner.end(), tags.begin() + 162);
  ASSERT_EQ(EFI_SUCCESS, SetVariable(u"VO_TAGS", SetupVariableGuid, kNvBsRt, tags));

  // No formset binds VO_TAGS: the editor of Main's System IDs works on the
  // variable itself.
  OpenFormset(kMainFormsetGuid);
  Type(u"Research Lab 4");
  ASSERT_EQ(EFI_SUCCESS, Callback(kMainFormsetGuid, question_id::kOwnershipTag));
  EXPECT_EQ(LineText(Shown(0), 0), u"Ownership Tag");
  EXPECT_EQ(LineText(Shown(0), 2), u"Current Setting: Old Owner");
  ASSERT_EQ(EFI_SUCCESS, SaveWithAChangedSetting());
  std::vector<UINT8> stored = GetVariable(u"VO_TAGS", SetupVariableGuid).value_or(std::vector<UINT8>());
  ASSERT_EQ(stored.size(), 324u);
  EXPECT_EQ(Range(stored, 0, 162), Range(tags, 0, 162));
  EXPECT_EQ(Range(stored, 162, 162), Slot(u"Research Lab 4", 81));
}

TEST_F(MachineDataEditors, EachFieldTakesAtMostItsSlotLessOne) {
  struct Case {
    EFI_QUESTION_ID id;
    const char *varstore;
    size_t offset;
    UINT16 maxLen;
    const char16_t *title;
    bool hint;
  };
  const Case cases[] = {
      {question_id::kSerialNumber, "VO_MUD", 0, 33, u"Serial Number", true},
      {question_id::kSkuNumber, "VO_MUD", 66, 49, u"SKU Number", true},
      {question_id::kProductFamily, "VO_MUD", 164, 49, u"Product Family", true},
      {question_id::kSystemBoardCtNumber, "VO_MUD", 262, 15, u"System Board CT Number", true},
      {question_id::kProductName, "VO_MUD", 292, 41, u"Product Name", true},
      {question_id::kBuildId, "BuildId", 0, 55, u"Build ID", true},
      {question_id::kFeatureByte, "FactoryConfig", 0, 250, u"Feature Byte", false},
  };
  OpenFormset(kMainFormsetGuid, kMachineDataForm);
  for (const Case &c : cases) {
    SCOPED_TRACE(std::string(c.varstore) + " " + std::to_string(c.offset));
    // One character more than fits; a feature byte that is valid once cut.
    std::u16string longest =
        c.id == question_id::kFeatureByte ? ValidFeatureByte(246) : std::u16string(c.maxLen - 1u, u'7');
    ASSERT_EQ(longest.size(), c.maxLen - 1u);
    std::vector<UINT8> before = Pending(c.varstore);
    Type(longest + u"Z");
    ASSERT_EQ(EFI_SUCCESS, Callback(kMainFormsetGuid, c.id));
    const platform::ShownDialog *shown = Shown(ShownCount() - 1);
    EXPECT_EQ(shown->MaxChars, c.maxLen - 1u);
    EXPECT_EQ(LineText(shown, 0), c.title);
    EXPECT_EQ(shown->Lines[shown->LineCount - 1].Kind, c.hint ? kDialogLineHint : kDialogLineNormal);
    std::vector<UINT8> after = Pending(c.varstore);
    EXPECT_EQ(Range(after, c.offset, 2u * c.maxLen), Slot(longest, c.maxLen));
    EXPECT_EQ(Range(after, 0, c.offset), Range(before, 0, c.offset));
    size_t end = c.offset + 2u * c.maxLen;
    EXPECT_EQ(Range(after, end, after.size() - end), Range(before, end, before.size() - end));
  }
}

TEST_F(MachineDataEditors, BlankClearsAndConfirmingWithoutTypingWritesTheDataBack) {
  OpenFormset(kMainFormsetGuid, kMachineDataForm);
  std::vector<UINT8> before = Pending("VO_MUD");
  Type(u"");
  EXPECT_EQ(EFI_SUCCESS, Callback(kMainFormsetGuid, question_id::kSkuNumber));
  EXPECT_EQ(Pending("VO_MUD"), before);

  Type(u" ");
  EXPECT_EQ(EFI_SUCCESS, Callback(kMainFormsetGuid, question_id::kSkuNumber));
  std::vector<UINT8> cleared = before;
  std::fill(cleared.begin() + 66, cleared.begin() + 66 + 98, 0);
  EXPECT_EQ(Pending("VO_MUD"), cleared);

  Type(u"  ");
  EXPECT_EQ(EFI_SUCCESS, Callback(kMainFormsetGuid, question_id::kSkuNumber));
  EXPECT_EQ(TextAt(Pending("VO_MUD"), 66, 49), u"  ");

  // The stored Feature Byte, unchanged, passes the check again.
  std::vector<UINT8> featureByte = Pending("FactoryConfig");
  ASSERT_EQ(TextAt(featureByte, 0, 250), kDefaultFeatureByte);
  Type(u"");
  EXPECT_EQ(EFI_SUCCESS, Callback(kMainFormsetGuid, question_id::kFeatureByte));
  EXPECT_EQ(Pending("FactoryConfig"), featureByte);
}

TEST_F(MachineDataEditors, RefusedFeatureByteShowsItsBoxAndLeavesThePendingData) {
  OpenFormset(kMainFormsetGuid, kMachineDataForm);
  std::vector<UINT8> before = Pending("FactoryConfig");
  std::u16string corrupted = kDefaultFeatureByte;
  corrupted[3] = u'X';
  for (const std::u16string &typed : {corrupted, std::u16string(u" ")}) {  // a blank empties it: refused too
    platform::ClearShownDialogs(dialog_);
    EXPECT_EQ(EFI_CRC_ERROR, Enter(question_id::kFeatureByte, typed));
    EXPECT_EQ(Pending("FactoryConfig"), before);
  }
  Type(corrupted);
  EXPECT_EQ(EFI_CRC_ERROR, Callback(kMainFormsetGuid, question_id::kFeatureByte));
  ASSERT_EQ(ShownCount(), 2u);
  const platform::ShownDialog *box = Shown(1);
  EXPECT_EQ(box->Type, platform::kShownPopup);
  EXPECT_EQ(std::u16string(box->Title), u"Feature Byte");
  ASSERT_EQ(box->LineCount, 1u);
  EXPECT_EQ(LineText(box, 0), u"Invalid Feature Byte - CRC failed");
  ASSERT_EQ(box->ButtonCount, 1u);
  EXPECT_EQ(std::u16string(box->Buttons[0].Text), u"OK");
  EXPECT_FALSE(Browser().HasPendingChanges());
}

// Writes of FactoryConfig and BuildId, and whether each came while an SMM
// message was being handled.
struct FactoryWrites {
  int insideSmm = 0;
  int outsideSmm = 0;
};
// Globals, because the protocol's Communicate is a plain function pointer and its replacement has
// nowhere to carry state.
FactoryWrites gWrites;
bool gInSmm;
EFI_STATUS(EFIAPI *gCommunicate)(const EFI_SMM_COMMUNICATION_PROTOCOL *, VOID *, UINTN *);
// Stands in for the protocol's function: it marks the time during which the real one runs, so that
// a variable write can tell whether it came from within an SMM message.
EFI_STATUS EFIAPI WatchedCommunicate(const EFI_SMM_COMMUNICATION_PROTOCOL *This, VOID *Buffer, UINTN *Size) {
  gInSmm = true;
  EFI_STATUS status = gCommunicate(This, Buffer, Size);
  gInSmm = false;
  return status;
}

TEST_F(MachineDataEditors, FactoryConfigAndBuildIdAreStoredThroughSmmOnly) {
  std::vector<UINT8> buildId = Slot(u"RW16G2-2025.03-A01", 56);
  buildId[110] = 0xAB;
  buildId[111] = 0xCD;
  ASSERT_EQ(EFI_SUCCESS, SetVariable(u"BuildId", FactoryVariableGuid, kNvBsRt, buildId));

  EFI_SMM_COMMUNICATION_PROTOCOL *smm = nullptr;
  ASSERT_EQ(EFI_SUCCESS, BootServices()->LocateProtocol(&EFI_SMM_COMMUNICATION_PROTOCOL_GUID, nullptr,
                                                        reinterpret_cast<VOID **>(&smm)));
  gCommunicate = smm->Communicate;
  smm->Communicate = WatchedCommunicate;
  gWrites = {};
  Machine().Variables().SetWriteFilter(
      [](const std::u16string &name, const EFI_GUID &guid, UINT32, UINTN) -> EFI_STATUS {
        if (GuidEquals(guid, FactoryVariableGuid) && (name == u"FactoryConfig" || name == u"BuildId")) {
          ++(gInSmm ? gWrites.insideSmm : gWrites.outsideSmm);
        }
        return EFI_SUCCESS;
      });

  OpenFormset(kMainFormsetGuid, kMachineDataForm);
  std::u16string featureByte = ValidFeatureByte(10);
  ASSERT_EQ(EFI_SUCCESS, Enter(question_id::kFeatureByte, featureByte));
  ASSERT_EQ(EFI_SUCCESS, Enter(question_id::kBuildId, u"RW16G2-2026.12-B07"));
  EXPECT_EQ(gWrites.insideSmm + gWrites.outsideSmm, 0) << "nothing is stored before the save";
  ASSERT_EQ(EFI_SUCCESS, SaveWithAChangedSetting());
  Machine().Variables().SetWriteFilter(nullptr);
  smm->Communicate = gCommunicate;

  EXPECT_EQ(gWrites.outsideSmm, 0);
  EXPECT_EQ(gWrites.insideSmm, 2);
  std::vector<UINT8> config = GetVariable(u"FactoryConfig", FactoryVariableGuid).value_or(std::vector<UINT8>());
  EXPECT_EQ(config, Slot(featureByte, 250));
  std::vector<UINT8> build = GetVariable(u"BuildId", FactoryVariableGuid).value_or(std::vector<UINT8>());
  ASSERT_EQ(build.size(), 112u);
  EXPECT_EQ(Range(build, 0, 110), Slot(u"RW16G2-2026.12-B07", 55));
  EXPECT_EQ(build[110], 0xAB);
  EXPECT_EQ(build[111], 0xCD);
}

TEST_F(MachineDataEditors, HandlersRefuseOtherQuestionsWithoutADialog) {
  struct Case {
    QuestionHandler handler;
    UINT16 id;
  };
  const Case cases[] = {
      {SystemIdHandler, question_id::kSerialNumber}, {SystemIdHandler, 0x2001},
      {FeatureByteHandler, question_id::kBuildId},   {BuildIdHandler, question_id::kFeatureByte},
      {MachineDataHandler, question_id::kAssetTag},  {MachineDataHandler, question_id::kBackupSettings},
  };
  OpenFormset(kMainFormsetGuid, kMachineDataForm);
  for (const Case &c : cases) {
    HandlerArgs args = {};
    args.QuestionId = c.id;
    EXPECT_EQ(EFI_INVALID_PARAMETER, c.handler(&args)) << c.id;
    EXPECT_EQ(EFI_INVALID_PARAMETER, c.handler(nullptr));
  }
  EXPECT_EQ(EFI_INVALID_PARAMETER, EditMachineData(question_id::kBuildId));
  EXPECT_EQ(ShownCount(), 0u);
  EXPECT_FALSE(Browser().HasPendingChanges());
}

TEST_F(MachineDataEditors, AVariableThatDoesNotExistIsNotEditedNorCreated) {
  ASSERT_EQ(EFI_SUCCESS, DeleteVariable(u"BuildId", FactoryVariableGuid));
  OpenFormset(kMainFormsetGuid, kMachineDataForm);
  Type(u"Never");
  EXPECT_EQ(EFI_NOT_FOUND, Callback(kMainFormsetGuid, question_id::kBuildId));
  EXPECT_EQ(ShownCount(), 0u);
  platform::ClearShownDialogs(dialog_);  // the unused answer
  ASSERT_EQ(EFI_SUCCESS, SaveWithAChangedSetting());
  EXPECT_FALSE(GetVariable(u"BuildId", FactoryVariableGuid).has_value());
}

TEST_F(MachineDataEditors, OnlyTheSelectionOpensTheEditor) {
  // Opening the form calls back for each entry; none opens a dialog.
  OpenFormset(kMainFormsetGuid, kMachineDataForm);
  EXPECT_EQ(ShownCount(), 0u);
  ASSERT_EQ(EFI_SUCCESS, Enter(question_id::kSystemBoardCtNumber, u"CT-1"));  // CHANGING edits, CHANGED passes over
  EXPECT_EQ(TextAt(Pending("VO_MUD"), 262, 15), u"CT-1");

  std::vector<UINT8> mud = Pending("VO_MUD");
  std::vector<UINT8> config = Pending("FactoryConfig");
  std::vector<UINT8> build = Pending("BuildId");
  for (EFI_BROWSER_ACTION action :
       {EFI_BROWSER_ACTION_CHANGED, EFI_BROWSER_ACTION_RETRIEVE, EFI_BROWSER_ACTION_FORM_OPEN,
        EFI_BROWSER_ACTION_FORM_CLOSE, EFI_BROWSER_ACTION_SUBMITTED, EFI_BROWSER_ACTION_DEFAULT_STANDARD}) {
    for (EFI_QUESTION_ID id : {question_id::kFeatureByte, question_id::kBuildId, question_id::kSerialNumber,
                               question_id::kSkuNumber, question_id::kProductFamily, question_id::kSystemBoardCtNumber,
                               question_id::kProductName, question_id::kAssetTag, question_id::kOwnershipTag}) {
      Type(u"X");
      EXPECT_EQ(EFI_SUCCESS, Callback(kMainFormsetGuid, id, action)) << action << " " << id;
      platform::ClearShownDialogs(dialog_);
    }
  }
  EXPECT_EQ(Pending("VO_MUD"), mud);
  EXPECT_EQ(Pending("FactoryConfig"), config);
  EXPECT_EQ(Pending("BuildId"), build);
  Type(u"X");
  EXPECT_EQ(EFI_SUCCESS, Callback(kMainFormsetGuid, question_id::kSystemBoardCtNumber, EFI_BROWSER_ACTION_FORM_OPEN));
  EXPECT_EQ(ShownCount(), 0u);
}

TEST_F(MachineDataEditors, ShortVariableAndUnterminatedTextsAreReadWithinTheirSlots) {
  // VO_MUD stored shorter than the fields the editors read; FactoryConfig
  // filled to its last character.
  ASSERT_EQ(EFI_SUCCESS, SetVariable(u"VO_MUD", FactoryVariableGuid, kNvBsRt, Slot(u"SHORT", 10)));
  std::u16string valid = ValidFeatureByte(246);
  std::vector<UINT8> full = Slot(valid + u"Q", 250);
  ASSERT_EQ(EFI_SUCCESS, SetVariable(u"FactoryConfig", FactoryVariableGuid, kNvBsRt, full));

  OpenFormset(kMainFormsetGuid, kMachineDataForm);
  Type(u"Workstation");
  EXPECT_EQ(EFI_SUCCESS, Callback(kMainFormsetGuid, question_id::kProductName));
  EXPECT_EQ(TextAt(Pending("VO_MUD"), 292, 41), u"Workstation");

  Type(u"");
  EXPECT_EQ(EFI_SUCCESS, Callback(kMainFormsetGuid, question_id::kFeatureByte));
  EXPECT_EQ(LineText(Shown(ShownCount() - 1), 3), u"    " + valid.substr(0, 83));
  EXPECT_EQ(Pending("FactoryConfig"), Slot(valid, 250)) << "checked and written back ended in its slot";
}

// A factory text of odd size (7 bytes: "A1B" and half a character) is
// shown as the System Information page shows it, and a text typed over it
// is saved.
TEST_F(MachineDataEditors, OddSizedFactoryTextsShowTheirWholeCharacters) {
  const std::vector<UINT8> sevenBytes = {'A', 0, '1', 0, 'B', 0, 'C'};
  struct Case {
    UINT16 id;
    const char16_t *name;
    std::u16string typed;
  } cases[] = {{question_id::kBuildId, u"BuildId", u"XQ"},
               {question_id::kFeatureByte, u"FactoryConfig", ValidFeatureByte(8)}};
  for (const Case &c : cases) {
    ASSERT_EQ(EFI_SUCCESS, SetVariable(c.name, FactoryVariableGuid, kNvBsRt, sevenBytes));
    OpenFormset(kMainFormsetGuid, kMachineDataForm);
    Type(c.typed);
    EXPECT_EQ(EFI_SUCCESS, Callback(kMainFormsetGuid, c.id));
    EXPECT_EQ(LineText(Shown(ShownCount() - 1), 2), u"Current Setting: A1B");
    ASSERT_EQ(EFI_SUCCESS, SaveWithAChangedSetting());
    auto stored = GetVariable(c.name, FactoryVariableGuid);
    ASSERT_TRUE(stored.has_value());
    EXPECT_EQ(TextAt(*stored, 0, c.typed.size() + 1), c.typed);
    Browser().Exit();
  }
}

TEST_F(MachineDataEditors, FailedAllocationsLeaveThePendingData) {
  OpenFormset(kMainFormsetGuid, kMachineDataForm);
  std::vector<UINT8> before = Pending("VO_MUD");
  std::vector<UINT8> edited = before;
  std::vector<UINT8> serial = Slot(u"SWEPT", 33);
  std::copy(serial.begin(), serial.end(), edited.begin());
  uint64_t hits = SweepAllocationFailures([&](uint64_t nth) {
    platform::ClearShownDialogs(dialog_);
    DropPendingChanges();
    Type(u"SWEPT");
    size_t live = Pool().LiveBlocks();
    EFI_STATUS status = Callback(kMainFormsetGuid, question_id::kSerialNumber);
    // Only the kept edit stays allocated.
    EXPECT_EQ(Pool().LiveBlocks(), live + (HasPendingChanges() ? 1 : 0)) << nth;
    EXPECT_EQ(Pending("VO_MUD"), status == EFI_SUCCESS ? edited : before) << nth << " " << status;
  });
  DropPendingChanges();
  EXPECT_GT(hits, 0u);
}

}  // namespace
