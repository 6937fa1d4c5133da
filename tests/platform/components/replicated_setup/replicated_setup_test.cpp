// Replicated Setup through the host browser: Main > Replicated Setup with a
// USB stick whose files are a temporary folder.
#include "platform/components/replicated_setup/replicated_setup.h"

#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <string>
#include <tuple>
#include <vector>

#include "content/question_ids.h"
#include "driver/content/form_packages.h"
#include "driver/content/setup_variables.h"
#include "platform/components/crypto/sha256.h"
#include "platform/host/removable_volume/removable_volume.h"
#include "tests/support/security_fixture.h"
#include "uefi/protocol/smbios.h"

namespace {

namespace fs = std::filesystem;
using Bytes = std::vector<UINT8>;

constexpr char16_t kTimeout[] = u"VoNetworkTransferOptDataTransferTimeout";  // 2 bytes, default 30
constexpr char16_t kTimeoutCustom[] = u"VoNetworkTransferOptDataTransferTimeout_CUSTOM";
constexpr char16_t kBackupPrompt[] = u"Backup current settings to USB device";
constexpr char16_t kRestorePrompt[] = u"Restore current settings from USB device";
constexpr UINT32 kCustomAttributes = EFI_VARIABLE_NON_VOLATILE | EFI_VARIABLE_BOOTSERVICE_ACCESS;

UINT32 Le32(const Bytes &b, size_t at) { return b[at] | b[at + 1] << 8 | b[at + 2] << 16 | UINT32(b[at + 3]) << 24; }
void PutLe32(Bytes &b, size_t at, UINT32 v) {
  for (int i = 0; i < 4; ++i) b[at + i] = UINT8(v >> (8 * i));
}

// The backup file as the format describes it: a header of 168 bytes,
// entries, and the SHA-256 of all before it.
struct BackupEntry {
  Bytes Guid;
  UINT32 Attributes;
  std::u16string Name;
  Bytes Data;
};

std::vector<BackupEntry> Entries(const Bytes &file) {
  std::vector<BackupEntry> out;
  size_t at = 168;
  while (at + 32 <= file.size() - 32) {
    size_t size = Le32(file, at);
    size_t chars = file[at + 24] | file[at + 25] << 8;
    size_t data = Le32(file, at + 28);
    BackupEntry e{Bytes(file.begin() + at + 4, file.begin() + at + 20), Le32(file, at + 20), {}, {}};
    for (size_t i = 0; i < chars; ++i) e.Name.push_back(char16_t(file[at + 32 + 2 * i] | file[at + 33 + 2 * i] << 8));
    e.Data.assign(file.begin() + at + 32 + 2 * chars, file.begin() + at + 32 + 2 * chars + data);
    out.push_back(e);
    at += size;
  }
  return out;
}

// The file with the entries and the header's size and count set anew, and
// the digest made again.
Bytes Sealed(Bytes header, const std::vector<BackupEntry> &entries) {
  header.resize(168);
  Bytes file = header;
  for (const BackupEntry &e : entries) {
    size_t at = file.size();
    file.resize(at + 32 + 2 * e.Name.size() + e.Data.size());
    PutLe32(file, at, UINT32(file.size() - at));
    std::copy(e.Guid.begin(), e.Guid.end(), file.begin() + at + 4);
    PutLe32(file, at + 20, e.Attributes);
    file[at + 24] = UINT8(e.Name.size());
    file[at + 25] = UINT8(e.Name.size() >> 8);
    PutLe32(file, at + 28, UINT32(e.Data.size()));
    for (size_t i = 0; i < e.Name.size(); ++i) {
      file[at + 32 + 2 * i] = UINT8(e.Name[i]);
      file[at + 33 + 2 * i] = UINT8(e.Name[i] >> 8);
    }
    std::copy(e.Data.begin(), e.Data.end(), file.begin() + at + 32 + 2 * e.Name.size());
  }
  PutLe32(file, 16, UINT32(file.size() + 32));
  PutLe32(file, 20, UINT32(entries.size()));
  file.resize(file.size() + 32);
  platform::Sha256(file.data(), file.size() - 32, file.data() + file.size() - 32);
  return file;
}

std::string Narrow(const std::u16string &s) { return std::string(s.begin(), s.end()); }

class ReplicatedSetupTest : public SecurityTest {
 protected:
  void PrepareMachine(host::Machine &machine) override {
    SecurityTest::PrepareMachine(machine);
    if (stick_.empty()) {
      stick_ = NvPath() + ".stick";
      fs::create_directories(stick_);
    }
    host::AddRemovableVolume(machine, stick_, stickOptions_);
  }
  void TearDown() override {
    SecurityTest::TearDown();
    std::error_code ec;
    fs::remove_all(stick_, ec);
  }

  void OpenReplicatedSetup() {
    if (Browser().IsOpen()) Browser().Exit();
    ASSERT_EQ(EFI_SUCCESS, Browser().Open(FormsetHandle(kMainFormsetGuid), &kMainFormsetGuid));
    ASSERT_EQ(EFI_SUCCESS, Press(u"Replicated Setup"));
  }
  void Backup() {
    OpenReplicatedSetup();
    ASSERT_EQ(EFI_SUCCESS, Press(kBackupPrompt));
  }
  // Restore, answering its question with Yes (button 0) or No (1); true
  // when the machine was reset.
  bool Restore(UINTN button = 0) {
    OpenReplicatedSetup();
    platform::DialogAnswer answer{EFI_SUCCESS, button, nullptr};
    EXPECT_EQ(EFI_SUCCESS, platform::QueueDialogAnswer(popups_, &answer));
    return RunUntilReset([&] { EXPECT_EQ(EFI_SUCCESS, Press(kRestorePrompt)); });
  }
  fs::path BackupPath() { return fs::path(stick_) / "SETUPBAK.BIN"; }
  Bytes BackupFile() {
    std::ifstream in(BackupPath(), std::ios::binary);
    return Bytes(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
  }
  void WriteBackupFile(const Bytes &bytes) {
    std::ofstream out(BackupPath(), std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char *>(bytes.data()), std::streamsize(bytes.size()));
  }
  std::u16string PopupText() {
    std::u16string text;
    for (const std::u16string &line : LastPopupLines()) text += line + u"\n";
    return text;
  }
  void SetTimeout(UINT16 value) {
    ASSERT_EQ(EFI_SUCCESS, SetVariableValue(kTimeout, SetupVariableGuid, kNvBsRt, value));
  }
  std::optional<UINT16> Timeout() { return GetVariableValue<UINT16>(kTimeout, SetupVariableGuid); }
  using VariableKey = std::tuple<std::u16string, Bytes, UINT32, Bytes>;
  std::vector<VariableKey> AllVariables() {
    std::vector<VariableKey> out;
    for (const host::Variable &v : Machine().Variables().All()) {
      if ((v.attributes & EFI_VARIABLE_NON_VOLATILE) == 0) continue;
      const UINT8 *g = reinterpret_cast<const UINT8 *>(&v.guid);
      out.emplace_back(v.name, Bytes(g, g + 16), v.attributes, v.data);
    }
    return out;
  }
  // The product name of this machine's SMBIOS system record.
  std::string ProductName() {
    VOID *p = nullptr;
    EXPECT_EQ(EFI_SUCCESS, BootServices()->LocateProtocol(&EFI_SMBIOS_PROTOCOL_GUID, nullptr, &p));
    auto *smbios = static_cast<EFI_SMBIOS_PROTOCOL *>(p);
    EFI_SMBIOS_HANDLE handle = SMBIOS_HANDLE_PI_RESERVED;
    EFI_SMBIOS_TYPE type = 1;
    EFI_SMBIOS_TABLE_HEADER *record = nullptr;
    EXPECT_EQ(EFI_SUCCESS, smbios->GetNext(smbios, &handle, &type, &record, nullptr));
    const char *s = reinterpret_cast<const char *>(record) + record->Length;
    UINT8 number = reinterpret_cast<const UINT8 *>(record)[5];
    for (UINT8 i = 1; i < number; ++i) s += std::strlen(s) + 1;
    return s;
  }

  std::string stick_;
  host::RemovableVolumeOptions stickOptions_;
};

TEST_F(ReplicatedSetupTest, BackupHoldsEverySettingWithTheMachineIdentity) {
  StartSetup();
  SetTimeout(45);
  ASSERT_EQ(EFI_SUCCESS, SetVariable(kTimeoutCustom, SetupVariableGuid, kCustomAttributes, {50, 0}));
  Backup();
  EXPECT_EQ(kBackupPrompt, LastPopupTitle());
  EXPECT_NE(std::u16string::npos, PopupText().find(u"custom defaults were saved to SETUPBAK.BIN"))
      << Narrow(PopupText());

  Bytes file = BackupFile();
  ASSERT_GT(file.size(), 200u);
  EXPECT_EQ(std::string("SETUPBAK"), std::string(file.begin(), file.begin() + 8));
  EXPECT_EQ(1u, Le32(file, 8));
  EXPECT_EQ(file.size(), Le32(file, 16));
  UINT8 digest[32];
  platform::Sha256(file.data(), file.size() - 32, digest);
  EXPECT_TRUE(std::equal(digest, digest + 32, file.end() - 32));
  EXPECT_EQ(ProductName(), std::string(reinterpret_cast<const char *>(file.data() + 88)));

  // Every non-volatile variable of the varstores the forms declare, but the
  // machine-unique data, with its attributes and bytes; the custom copy too.
  std::vector<BackupEntry> entries = Entries(file);
  EXPECT_EQ(Le32(file, 20), entries.size());
  auto find = [&](const std::u16string &name) -> const BackupEntry * {
    for (const BackupEntry &e : entries) {
      if (e.Name == name) return &e;
    }
    return nullptr;
  };
  size_t settings = 0;
  for (const SetupVarstore &store : kSetupVarstores) {
    std::u16string name(store.Name);
    UINT32 attributes = 0;
    auto stored = GetVariable(name, *store.Guid, &attributes);
    const BackupEntry *entry = find(name);
    bool expected = stored.has_value() && (attributes & EFI_VARIABLE_NON_VOLATILE) != 0 &&
                    !GuidEquals(*store.Guid, FactoryVariableGuid);
    EXPECT_EQ(expected, entry != nullptr) << Narrow(name);
    if (!expected || entry == nullptr) continue;
    ++settings;
    EXPECT_EQ(*stored, entry->Data) << Narrow(name);
    EXPECT_EQ(attributes, entry->Attributes) << Narrow(name);
    const UINT8 *g = reinterpret_cast<const UINT8 *>(store.Guid);
    EXPECT_EQ(Bytes(g, g + 16), entry->Guid) << Narrow(name);
  }
  EXPECT_GT(settings, 50u);
  ASSERT_NE(nullptr, find(kTimeout));
  EXPECT_EQ((Bytes{45, 0}), find(kTimeout)->Data);
  ASSERT_NE(nullptr, find(kTimeoutCustom));
  EXPECT_EQ((Bytes{50, 0}), find(kTimeoutCustom)->Data);
  EXPECT_EQ(kCustomAttributes, find(kTimeoutCustom)->Attributes);
  EXPECT_EQ(settings + 1, entries.size());
}

TEST_F(ReplicatedSetupTest, RestoreOnAFreshStoreBringsTheSettingsBackAndResets) {
  StartSetup();
  SetTimeout(45);
  ASSERT_EQ(EFI_SUCCESS, SetVariable(kTimeoutCustom, SetupVariableGuid, kCustomAttributes, {50, 0}));
  Backup();
  auto backedUp = AllVariables();

  // A new machine of the same model: the variable store starts over.
  Pool().SetFreeHook(nullptr);
  fs::remove(NvPath());
  PowerCycle();
  StartSetup();
  ASSERT_EQ(30, Timeout());
  EXPECT_FALSE(GetVariable(kTimeoutCustom, SetupVariableGuid).has_value());

  EXPECT_TRUE(Restore());
  EXPECT_EQ(EfiResetCold, Machine().LastReset().type);
  const platform::ShownDialog *question = platform::ShownDialogAt(popups_, platform::ShownDialogCount(popups_) - 1);
  EXPECT_EQ(kRestorePrompt, std::u16string(question->Title));
  EXPECT_EQ(2u, question->ButtonCount);
  EXPECT_EQ(1, question->DefaultButton);  // "No" first

  Pool().SetFreeHook(nullptr);
  Reboot();
  EXPECT_EQ(45, Timeout());
  EXPECT_EQ((Bytes{50, 0}), GetVariable(kTimeoutCustom, SetupVariableGuid));
  // Each backed-up setting is as it was on the first machine.
  auto now = AllVariables();
  for (const VariableKey &v : backedUp) {
    if (std::get<0>(v) == u"PasswordStore") continue;
    bool found = std::find(now.begin(), now.end(), v) != now.end();
    EXPECT_TRUE(found) << Narrow(std::get<0>(v));
  }
}

TEST_F(ReplicatedSetupTest, RestoreAnsweredNoChangesNothing) {
  StartSetup();
  Backup();
  SetTimeout(60);
  auto before = AllVariables();
  EXPECT_FALSE(Restore(1));
  EXPECT_EQ(before, AllVariables());
}

TEST_F(ReplicatedSetupTest, RestoreRemovesCustomDefaultsTheBackupHasNot) {
  StartSetup();
  Backup();
  ASSERT_EQ(EFI_SUCCESS, SetVariable(kTimeoutCustom, SetupVariableGuid, kCustomAttributes, {50, 0}));
  EXPECT_TRUE(Restore());
  EXPECT_FALSE(GetVariable(kTimeoutCustom, SetupVariableGuid).has_value());
}

// A file the restore must refuse, with the words that say why.
struct RefusedCase {
  const char *Name;
  std::function<Bytes(const Bytes &)> Change;
  std::u16string Says;
};

class RefusedBackup : public ReplicatedSetupTest, public ::testing::WithParamInterface<RefusedCase> {};

TEST_P(RefusedBackup, SaysWhyAndChangesNothing) {
  StartSetup();
  Backup();
  Bytes good = BackupFile();
  WriteBackupFile(GetParam().Change(good));
  SetTimeout(60);
  auto before = AllVariables();
  UINTN shown = PopupCount();
  EXPECT_FALSE(Restore());
  EXPECT_EQ(before, AllVariables());
  EXPECT_EQ(shown + 1, PopupCount());  // the refusal only: no question
  EXPECT_EQ(kRestorePrompt, LastPopupTitle());
  EXPECT_NE(std::u16string::npos, PopupText().find(GetParam().Says)) << Narrow(PopupText());
  EXPECT_NE(std::u16string::npos, PopupText().find(u"Nothing was changed.")) << Narrow(PopupText());
}

Bytes WithProduct(const Bytes &file, const std::string &product) {
  Bytes header(file.begin(), file.begin() + 168);
  std::fill(header.begin() + 88, header.begin() + 152, 0);
  std::copy(product.begin(), product.end(), header.begin() + 88);
  return Sealed(header, Entries(file));
}

Bytes WithEntries(const Bytes &file, const std::function<void(std::vector<BackupEntry> &)> &change) {
  std::vector<BackupEntry> entries = Entries(file);
  change(entries);
  return Sealed(Bytes(file.begin(), file.begin() + 168), entries);
}

BackupEntry &Named(std::vector<BackupEntry> &entries, const std::u16string &name) {
  for (BackupEntry &e : entries) {
    if (e.Name == name) return e;
  }
  ADD_FAILURE() << "no entry " << Narrow(name);
  return entries.front();
}

INSTANTIATE_TEST_SUITE_P(
    Cases, RefusedBackup,
    ::testing::Values(
        RefusedCase{"OtherFile", [](const Bytes &) { return Bytes(300, 'x'); }, u"is not a settings backup"},
        RefusedCase{"Empty", [](const Bytes &) { return Bytes{}; }, u"is not a settings backup"},
        RefusedCase{"OtherVersion",
                    [](const Bytes &f) {
                      Bytes b = f;
                      PutLe32(b, 8, 2);
                      return b;
                    },
                    u"format version 2; this BIOS reads version 1"},
        RefusedCase{"FlippedByte",
                    [](const Bytes &f) {
                      Bytes b = f;
                      b[b.size() / 2] ^= 0x01;
                      return b;
                    },
                    u"damaged"},
        RefusedCase{"Truncated", [](const Bytes &f) { return Bytes(f.begin(), f.end() - 40); }, u"damaged"},
        RefusedCase{"EntryPastTheEnd",
                    [](const Bytes &f) {
                      Bytes b = Sealed(Bytes(f.begin(), f.begin() + 168), Entries(f));
                      PutLe32(b, 168, 0x10000);  // the first entry's size, sealed again
                      platform::Sha256(b.data(), b.size() - 32, b.data() + b.size() - 32);
                      return b;
                    },
                    u"damaged"},
        RefusedCase{"AnotherModel", [](const Bytes &f) { return WithProduct(f, "Another Model 9"); },
                    u"another model:"},
        RefusedCase{"SettingMissing",
                    [](const Bytes &f) {
                      return WithEntries(f, [](std::vector<BackupEntry> &e) {
                        e.erase(
                            std::remove_if(e.begin(), e.end(), [](const BackupEntry &x) { return x.Name == kTimeout; }),
                            e.end());
                      });
                    },
                    u"VoNetworkTransferOptDataTransferTimeout is missing from the backup"},
        RefusedCase{"SettingOfAnotherSize",
                    [](const Bytes &f) {
                      return WithEntries(f, [](std::vector<BackupEntry> &e) { Named(e, kTimeout).Data.push_back(0); });
                    },
                    u"VoNetworkTransferOptDataTransferTimeout differs in size or attributes"},
        RefusedCase{"UnknownVariable",
                    [](const Bytes &f) {
                      return WithEntries(f, [](std::vector<BackupEntry> &e) {
                        BackupEntry extra = e.front();
                        extra.Name = u"PasswordStore";
                        e.push_back(extra);
                      });
                    },
                    u"PasswordStore is no setting here"},
        RefusedCase{"SettingTwice",
                    [](const Bytes &f) {
                      return WithEntries(f, [](std::vector<BackupEntry> &e) { e.push_back(Named(e, kTimeout)); });
                    },
                    u"is in it twice"}),
    [](const ::testing::TestParamInfo<RefusedCase> &info) { return std::string(info.param.Name); });

TEST_F(ReplicatedSetupTest, NoBackupOnTheStickIsSaid) {
  StartSetup();
  EXPECT_FALSE(Restore());
  EXPECT_NE(std::u16string::npos, PopupText().find(u"holds no settings backup")) << Narrow(PopupText());
}

TEST_F(ReplicatedSetupTest, WithoutAStickBothSaySo) {
  StartSetup();
  fs::remove_all(stick_);  // pulled out before this boot
  Pool().SetFreeHook(nullptr);
  Reboot();
  StartSetup();
  Backup();
  EXPECT_EQ(u"No USB storage device was found.\nInsert a USB storage device and try again.\n", PopupText());
  EXPECT_FALSE(Restore());
  EXPECT_EQ(u"No USB storage device was found.\nInsert a USB storage device and try again.\n", PopupText());
}

TEST_F(ReplicatedSetupTest, AWriteProtectedStickKeepsItsFile) {
  stickOptions_.writeProtected = true;
  Pool().SetFreeHook(nullptr);
  PowerCycle();
  StartSetup();
  WriteBackupFile({1, 2, 3});
  Backup();
  EXPECT_NE(std::u16string::npos, PopupText().find(u"write-protected")) << Narrow(PopupText());
  EXPECT_EQ((Bytes{1, 2, 3}), BackupFile());
}

TEST_F(ReplicatedSetupTest, AFullStickIsSaid) {
  stickOptions_.capacity = 100;
  Pool().SetFreeHook(nullptr);
  PowerCycle();
  StartSetup();
  Backup();
  EXPECT_NE(std::u16string::npos, PopupText().find(u"is full")) << Narrow(PopupText());
}

TEST_F(ReplicatedSetupTest, AFailedWritePutsBackWhatWasWritten) {
  StartSetup();
  SetTimeout(45);
  Backup();
  SetTimeout(60);
  ASSERT_EQ(EFI_SUCCESS, SetVariable(kTimeoutCustom, SetupVariableGuid, kCustomAttributes, {50, 0}));
  auto before = AllVariables();
  // The timeout is written first, the removal of its custom copy fails.
  Machine().Variables().SetWriteFilter([](const std::u16string &name, const EFI_GUID &, UINT32, UINTN size) {
    return name == kTimeoutCustom && size == 0 ? EFI_DEVICE_ERROR : EFI_SUCCESS;
  });
  EXPECT_FALSE(Restore());
  Machine().Variables().SetWriteFilter(nullptr);
  EXPECT_EQ(before, AllVariables());
  EXPECT_NE(std::u16string::npos, PopupText().find(u"could not be written")) << Narrow(PopupText());
}

TEST_F(ReplicatedSetupTest, AllocationFailuresLeakNothingAndRestoreAllOrNothing) {
  StartSetup();
  Pool().SetFreeHook(nullptr);
  SetTimeout(45);
  HandlerArgs backup{};
  backup.QuestionId = question_id::kBackupSettings;
  backup.Action = EFI_BROWSER_ACTION_CHANGING;
  size_t live = Pool().LiveBlocks();
  uint64_t hits = SweepAllocationFailures([&](uint64_t nth) {
    EXPECT_EQ(EFI_SUCCESS, platform::BackupSettingsHandler(&backup)) << "allocation " << nth;
    EXPECT_EQ(live, Pool().LiveBlocks()) << "allocation " << nth;
  });
  EXPECT_GT(hits, 100u);
  ASSERT_EQ(EFI_SUCCESS, platform::BackupSettingsHandler(&backup));  // a whole backup for the restore

  SetTimeout(60);
  auto before = AllVariables();
  HandlerArgs restore = backup;
  restore.QuestionId = question_id::kRestoreSettings;
  size_t restored = 0;
  hits = SweepAllocationFailures([&](uint64_t nth) {
    platform::DialogAnswer yes{EFI_SUCCESS, 0, nullptr};
    platform::ClearShownDialogs(popups_);
    ASSERT_EQ(EFI_SUCCESS, platform::QueueDialogAnswer(popups_, &yes));
    bool reset = RunUntilReset([&] { platform::RestoreSettingsHandler(&restore); });
    EXPECT_EQ(live, Pool().LiveBlocks()) << "allocation " << nth;
    if (reset) {
      ++restored;
      EXPECT_EQ(45, Timeout()) << "allocation " << nth;
      SetTimeout(60);
    }
    EXPECT_EQ(before, AllVariables()) << "allocation " << nth;
  });
  EXPECT_GT(hits, 100u);
  EXPECT_EQ(1u, restored);  // the run without a failure
}

// With an Administrator password the restore asks for it after the question.
struct PasswordCase {
  const char *Name;
  std::u16string Typed;
  bool Restores;
  std::u16string Says;  // the last pop-up's first line when refused
};

class RestoreWithAdministrator : public ReplicatedSetupTest, public ::testing::WithParamInterface<PasswordCase> {};

TEST_P(RestoreWithAdministrator, AsksForThePassword) {
  StartSetup();
  CreateAdminAndSave(u"Adm1n!pw");
  SetTimeout(45);
  Backup();
  SetTimeout(60);
  auto before = AllVariables();
  UINTN asked = PasswordDialogCount();
  if (GetParam().Typed.empty()) {
    Keys(u"\x1b");  // Esc
  } else {
    Type({GetParam().Typed});
  }
  EXPECT_EQ(GetParam().Restores, Restore());
  EXPECT_EQ(asked + 1, PasswordDialogCount());
  if (GetParam().Restores) {
    EXPECT_EQ(45, Timeout());
  } else {
    EXPECT_EQ(before, AllVariables());
    if (!GetParam().Says.empty()) EXPECT_EQ(GetParam().Says, LastPopupLines().at(0));
  }
}

INSTANTIATE_TEST_SUITE_P(Cases, RestoreWithAdministrator,
                         ::testing::Values(PasswordCase{"Right", u"Adm1n!pw", true, u""},
                                           PasswordCase{"Wrong", u"adm1n!pw", false, u"Invalid Password"},
                                           PasswordCase{"Cancelled", u"", false, u""}),
                         [](const ::testing::TestParamInfo<PasswordCase> &info) {
                           return std::string(info.param.Name);
                         });

}  // namespace
