#include "platform/host/profile/profile.h"

#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <map>
#include <random>

#include "platform/components/smm/factory_variables.h"
#include "platform/components/smm/feature_byte.h"
#include "platform/host/nv_file.h"
#include "platform/host/profile/form_defaults.h"
#include "platform/host/profile/profile_json.h"
#include "platform/host/profile/profile_setup.h"
#include "platform/host/setup_machine/setup_machine.h"
#include "tests/support/host_fixture.h"
#include "tests/support/ifr_builder.h"
#include "uefi/platform/launch_files.h"

namespace {

using host::PlatformProfile;
using host::ProfileError;

std::u16string TextAt(const std::vector<uint8_t> &data, size_t offset) {
  std::u16string s;
  for (size_t i = offset; i + 1 < data.size(); i += 2) {
    char16_t c = static_cast<char16_t>(data[i] | (data[i + 1] << 8));
    if (c == 0) break;
    s.push_back(c);
  }
  return s;
}

void ExpectSameProfile(const PlatformProfile &a, const PlatformProfile &b) {
  EXPECT_EQ(a.name, b.name);
  ASSERT_EQ(a.smbios.size(), b.smbios.size());
  for (size_t i = 0; i < a.smbios.size(); ++i) EXPECT_EQ(a.smbios[i].Bytes(), b.smbios[i].Bytes()) << i;
  EXPECT_EQ(a.featureRecord, b.featureRecord);
  EXPECT_EQ(a.machineDataGate, b.machineDataGate);
  EXPECT_EQ(a.platformQueryAnswers, b.platformQueryAnswers);
  EXPECT_EQ(a.commFreeRegions, b.commFreeRegions);
  EXPECT_EQ(a.commRegionPages, b.commRegionPages);
  ASSERT_EQ(a.variables.size(), b.variables.size());
  for (size_t i = 0; i < a.variables.size(); ++i) {
    EXPECT_EQ(a.variables[i].name, b.variables[i].name) << i;
    EXPECT_TRUE(GuidEquals(a.variables[i].guid, b.variables[i].guid)) << i;
    EXPECT_EQ(a.variables[i].attributes, b.variables[i].attributes) << i;
    EXPECT_EQ(a.variables[i].data, b.variables[i].data) << i;
  }
  ASSERT_EQ(a.firmwareFiles.size(), b.firmwareFiles.size());
  for (size_t i = 0; i < a.firmwareFiles.size(); ++i) {
    const auto &x = a.firmwareFiles[i];
    const auto &y = b.firmwareFiles[i];
    EXPECT_TRUE(GuidEquals(x.guid, y.guid) && x.volume == y.volume && x.app == y.app && x.exitStatus == y.exitStatus &&
                x.loadStatus == y.loadStatus)
        << i;
  }
  ASSERT_EQ(a.graphicsModes.size(), b.graphicsModes.size());
  for (size_t i = 0; i < a.graphicsModes.size(); ++i) {
    EXPECT_EQ(a.graphicsModes[i].horizontal, b.graphicsModes[i].horizontal) << i;
    EXPECT_EQ(a.graphicsModes[i].vertical, b.graphicsModes[i].vertical) << i;
  }
  EXPECT_EQ(a.graphicsMode, b.graphicsMode);
  ASSERT_EQ(a.drives.size(), b.drives.size());
  for (size_t i = 0; i < a.drives.size(); ++i) {
    const host::DriveProfile &x = a.drives[i];
    const host::DriveProfile &y = b.drives[i];
    EXPECT_TRUE(x.model == y.model && x.securitySupported == y.securitySupported &&
                x.userPasswordSet == y.userPasswordSet && x.masterPasswordSet == y.masterPasswordSet &&
                x.frozen == y.frozen && x.tries == y.tries)
        << i;
  }
}

TEST(Profile, ReadsFirmwareFilesAndGraphicsModes) {
  PlatformProfile p = host::ParseProfile(R"({
    "firmwareFiles": [ { "guid": "AF8898C9-9B92-4556-8318-E425C9DE0A65", "volume": "second",
                         "app": "update", "exitStatus": "0x8000000000000007" } ],
    "graphics": { "modes": ["640x480", "1024x768"], "mode": 1 } })");
  ASSERT_EQ(1u, p.firmwareFiles.size());
  EXPECT_TRUE(GuidEquals(kSystemDiagnosticsFileGuid, p.firmwareFiles[0].guid));
  EXPECT_EQ("second", p.firmwareFiles[0].volume);
  EXPECT_EQ(0x8000000000000007ULL, p.firmwareFiles[0].exitStatus);
  ASSERT_EQ(2u, p.graphicsModes.size());
  EXPECT_EQ(768u, p.graphicsModes[1].vertical);
  EXPECT_EQ(1u, p.graphicsMode);
  for (const char *bad :
       {R"({"firmwareFiles": [{"guid": "setup", "volume": "third"}]})",
        R"({"firmwareFiles": [{"guid": "setup", "app": "shell"}]})", R"({"firmwareFiles": [{"volume": "driver"}]})",
        R"({"graphics": {"modes": ["1024 x 768"]}})", R"({"graphics": {"modes": ["0x768"]}})",
        R"({"graphics": {"modes": ["640x480"], "mode": 1}})"}) {
    EXPECT_THROW(host::ParseProfile(bad), ProfileError) << bad;
  }
}

TEST(Profile, ReadsDrivesWithTheirSecurityState) {
  PlatformProfile p = host::ParseProfile(R"({
    "drives": [ { "model": "Bench SSD", "securitySupported": true, "userPasswordSet": true, "tries": 2 },
                { "model": "Plain disk" } ] })");
  ASSERT_EQ(2u, p.drives.size());
  EXPECT_EQ("Bench SSD", p.drives[0].model);
  EXPECT_TRUE(p.drives[0].securitySupported && p.drives[0].userPasswordSet);
  EXPECT_FALSE(p.drives[0].masterPasswordSet || p.drives[0].frozen);
  EXPECT_EQ(2u, p.drives[0].tries);
  EXPECT_FALSE(p.drives[1].securitySupported);
  EXPECT_EQ(5u, p.drives[1].tries);
  for (const char *bad : {R"({"drives": [{"securitySupported": true}]})", R"({"drives": [{"model": ""}]})",
                          R"({"drives": [{"model": "a model name longer than forty characters!"}]})",
                          R"({"drives": [{"model": "Disk", "frozen": true}]})",
                          R"({"drives": [{"model": "Disk", "userPasswordSet": true}]})",
                          R"({"drives": [{"model": "Disk", "securitySupported": true, "tries": 6}]})",
                          R"({"drives": [{"model": "Disk", "securitySupported": true, "tries": 0}]})",
                          R"({"drives": [{"model": "Disk", "securitySupported": 1}]})",
                          R"({"drives": [{"model": "Disk", "password": "x"}]})"}) {
    EXPECT_THROW(host::ParseProfile(bad), ProfileError) << bad;
  }
}

TEST(Profile, DefaultRoundTripsThroughJson) {
  PlatformProfile original = host::DefaultProfile();
  ExpectSameProfile(original, host::ParseProfile(host::ProfileToJson(original)));
}

TEST(Profile, ReadsTheDocumentedFormat) {
  PlatformProfile p = host::ParseProfile(R"({
    "name": "bench",
    "note": "comments are allowed anywhere",
    "smbios": [ { "type": 1, "handle": "0x0100", "data": "01 02", "strings": ["Maker", "Box"] } ],
    "platformFeatures": ")" + std::string("01 ") +
                                         std::string(60, '0') + " ff" + R"(",
    "machineDataGate": 1,
    "smm": { "platformQuery": [0, "0x1"], "freeRegions": 2, "regionPages": 3 },
    "variables": [
      { "name": "A", "hex": "0a 0B" },
      { "name": "BuildId", "guid": "factory", "size": 8, "text": "R1" },
      { "name": "BornOnDate", "guid": "8C372886-D814-4E20-A7C9-88F1A76295FA", "attributes": 3, "ascii": "2024" },
      { "name": "VO_MUD", "guid": "factory", "size": 10, "fields": [ { "offset": 4, "text": "S" }, { "offset": 9, "hex": "ee" } ] }
    ]
  })");
  EXPECT_EQ("bench", p.name);
  ASSERT_EQ(1u, p.smbios.size());
  EXPECT_EQ((std::vector<uint8_t>{1, 6, 0x00, 0x01, 1, 2, 'M', 'a', 'k', 'e', 'r', 0, 'B', 'o', 'x', 0, 0}),
            p.smbios[0].Bytes());
  EXPECT_EQ(0x01, p.featureRecord[0]);
  EXPECT_EQ(0xFF, p.featureRecord[31]);
  EXPECT_EQ(1, p.machineDataGate);
  EXPECT_EQ((std::array<uint8_t, 2>{0, 1}), p.platformQueryAnswers);
  EXPECT_EQ(2u, p.commFreeRegions);
  EXPECT_EQ(3u, p.commRegionPages);

  ASSERT_EQ(4u, p.variables.size());
  EXPECT_TRUE(GuidEquals(host::kSetupVariableGuid, p.variables[0].guid));  // the default GUID
  EXPECT_EQ(7u, p.variables[0].attributes);                                // the default attributes
  EXPECT_EQ((std::vector<uint8_t>{0x0A, 0x0B}), p.variables[0].data);
  EXPECT_TRUE(GuidEquals(platform::kFactoryVariableGuid, p.variables[1].guid));
  EXPECT_EQ((std::vector<uint8_t>{'R', 0, '1', 0, 0, 0, 0, 0}), p.variables[1].data);
  EXPECT_TRUE(GuidEquals(host::kTheftRecoveryVariableGuid, p.variables[2].guid));
  EXPECT_EQ(3u, p.variables[2].attributes);
  EXPECT_EQ((std::vector<uint8_t>{'2', '0', '2', '4'}), p.variables[2].data);
  EXPECT_EQ((std::vector<uint8_t>{0, 0, 0, 0, 'S', 0, 0, 0, 0, 0xEE}), p.variables[3].data);

  // What the components are configured with.
  platform::PlatformConfig config = p.ComponentConfig();
  EXPECT_EQ(0xFF, config.FeatureRecord[31]);
  EXPECT_EQ(1, config.MachineDataGate);
  EXPECT_EQ(1, config.Smm.PlatformQueryAnswers[1]);
  EXPECT_EQ(2u, config.Smm.FreeRegionCount);
  EXPECT_EQ(3u, config.Smm.RegionPages);
}

TEST(Profile, RefusesMalformedProfilesWithTheReason) {
  struct Case {
    const char *json;
    const char *reason;
  } cases[] = {
      {"[1]", "must hold one JSON object"},
      {"{\"nmae\": \"x\"}", "unknown key \"nmae\""},
      {"{\"platformFeatures\": \"00 01\"}", "exactly 32 bytes"},
      {"{\"platformFeatures\": \"0g\"}", "bad hex digit"},
      {"{\"machineDataGate\": 256}", "larger than 255"},
      {"{\"machineDataGate\": -1}", "negative"},
      {"{\"smm\": {\"freeRegions\": 16}}", "larger than 15"},
      {"{\"smm\": {\"regionPages\": 0}}", "at least 1"},
      {"{\"smm\": {\"platformQuery\": [1]}}", "selectors 0 and 1"},
      {"{\"smbios\": [{\"handle\": 1}]}", "needs a \"type\""},
      {"{\"smbios\": [{\"type\": 1, \"strings\": [\"\"]}]}", "must not be empty"},
      {"{\"variables\": [{\"hex\": \"00\"}]}", "needs a \"name\""},
      {"{\"variables\": [{\"name\": \"A\", \"guid\": \"1234\"}]}", "is not a GUID"},
      {"{\"variables\": [{\"name\": \"A\", \"size\": 2, \"hex\": \"00 01 02\"}]}",
       "runs past the variable's size of 2"},
      {"{\"variables\": [{\"name\": \"A\", \"hex\": \"00\", \"text\": \"x\"}]}", "only one of"},
      {"{\"variables\": [{\"name\": \"A\", \"text\": \"\xF0\x9F\x98\x80\"}]}", "UCS-2 cannot carry"},
      {"{\"variables\": [{\"name\": \"A\"}, {\"name\": \"A\"}]}", "given before"},
      {"{\"name\": ", "not valid JSON"},
  };
  for (const Case &c : cases) {
    try {
      host::ParseProfile(c.json);
      ADD_FAILURE() << "accepted: " << c.json;
    } catch (const ProfileError &e) {
      EXPECT_NE(std::string::npos, std::string(e.what()).find(c.reason)) << c.json << " -> " << e.what();
    }
  }
}

TEST(Profile, LoadsAFileAndNamesItInErrors) {
  ScratchFolder folder;
  std::string path = folder.File("machine.profile.json");
  {
    std::ofstream out(path);
    out << host::ProfileToJson(host::DefaultProfile());
  }
  ExpectSameProfile(host::DefaultProfile(), host::LoadProfile(path));
  {
    std::ofstream out(path);
    out << "{\"bad\": 1}";
  }
  try {
    host::LoadProfile(path);
    ADD_FAILURE();
  } catch (const ProfileError &e) { EXPECT_NE(std::string::npos, std::string(e.what()).find(path)); }
  std::remove(path.c_str());
  EXPECT_THROW(host::LoadProfile(path), ProfileError);
}

TEST(Profile, DefaultMachineDescribesOneRealisticMachine) {
  PlatformProfile p = host::DefaultProfile();
  std::map<int, int> count;
  const std::map<int, size_t> lengths = {{0, 26}, {1, 27},  {2, 15},  {3, 22},  {4, 48},
                                         {7, 27}, {16, 23}, {17, 40}, {19, 31}, {22, 26}};
  std::vector<uint16_t> handles;
  for (const host::SmbiosRecord &r : p.smbios) {
    ++count[r.type];
    ASSERT_TRUE(lengths.count(r.type)) << int(r.type);
    EXPECT_EQ(lengths.at(r.type), r.Bytes()[1]) << "type " << int(r.type);
    EXPECT_EQ(std::find(handles.begin(), handles.end(), r.handle), handles.end()) << "handle twice";
    handles.push_back(r.handle);
  }
  EXPECT_EQ(1, count[0]);
  EXPECT_EQ(1, count[1]);
  EXPECT_EQ(2, count[4]);
  EXPECT_EQ(8, count[7]);
  EXPECT_EQ(2, count[16]);
  EXPECT_EQ(6, count[17]);
  EXPECT_EQ(1, count[19]);
  EXPECT_EQ(2, count[22]);

  // Among the memory devices: an empty slot and one counted in Extended Size.
  bool empty = false, extended = false;
  for (const host::SmbiosRecord &r : p.smbios) {
    if (r.type != 17) continue;
    uint16_t size = static_cast<uint16_t>(r.formatted[0x0C - 4] | (r.formatted[0x0D - 4] << 8));
    uint32_t ext;
    std::memcpy(&ext, &r.formatted[0x1C - 4], 4);
    empty |= size == 0;
    extended |= size == 0x7FFF && ext == 32768;
  }
  EXPECT_TRUE(empty);
  EXPECT_TRUE(extended);

  // The factory data passes the SMM side's checks.
  const host::ProfileVariable *config = p.FindVariable(u"FactoryConfig", platform::kFactoryVariableGuid);
  ASSERT_NE(nullptr, config);
  ASSERT_EQ(platform::kFactoryConfigSize, config->data.size());
  std::u16string featureByte = TextAt(config->data, 0);
  EXPECT_EQ(EFI_SUCCESS, platform::CheckFeatureByte(featureByte.c_str(), featureByte.size()));
  const host::ProfileVariable *build = p.FindVariable(u"BuildId", platform::kFactoryVariableGuid);
  ASSERT_NE(nullptr, build);
  EXPECT_EQ(platform::kBuildIdSize, build->data.size());
  EXPECT_FALSE(TextAt(build->data, 0).empty());
  EXPECT_LE(TextAt(build->data, 0).size(), platform::kBuildIdMaxLength);
  EXPECT_EQ(1, p.machineDataGate);
}

// A forms package built by hand: one varstore, and questions with each kind
// of default.
std::vector<uint8_t> TestForms(const std::string &name = "Test") {
  std::vector<uint8_t> ifr;
  auto op = [&](uint8_t code, bool scope, std::vector<uint8_t> body) {
    ifr.push_back(code);
    ifr.push_back(static_cast<uint8_t>((body.size() + 2) | (scope ? 0x80 : 0)));
    ifr.insert(ifr.end(), body.begin(), body.end());
  };
  auto question = [](uint16_t offset, std::vector<uint8_t> rest) {
    std::vector<uint8_t> b = {0, 0, 0, 0, 1, 0, 1, 0, static_cast<uint8_t>(offset), 0, 0};
    b.insert(b.end(), rest.begin(), rest.end());
    return b;
  };
  const EFI_GUID guid = host::kSetupVariableGuid;
  std::vector<uint8_t> varstore(reinterpret_cast<const uint8_t *>(&guid),
                                reinterpret_cast<const uint8_t *>(&guid) + 16);
  varstore.insert(varstore.end(), {1, 0, 8, 0});
  varstore.insert(varstore.end(), name.begin(), name.end());
  varstore.push_back(0);
  op(EFI_IFR_FORM_SET_OP, true, std::vector<uint8_t>(20, 0));
  op(EFI_IFR_VARSTORE_OP, false, varstore);
  op(EFI_IFR_CHECKBOX_OP, false, question(0, {0x01}));        // default on
  op(EFI_IFR_CHECKBOX_OP, false, question(6, {0x00}));        // no default
  op(EFI_IFR_ONE_OF_OP, true, question(1, {0x00, 0, 5, 1}));  // 8-bit
  op(EFI_IFR_ONE_OF_OPTION_OP, false, {0, 0, 0x00, EFI_IFR_TYPE_NUM_SIZE_8, 0});
  op(EFI_IFR_ONE_OF_OPTION_OP, false, {0, 0, 0x10, EFI_IFR_TYPE_NUM_SIZE_8, 2});
  op(EFI_IFR_END_OP, false, {});
  op(EFI_IFR_NUMERIC_OP, true, question(2, {0x01, 0, 0, 0xFF, 0xFF, 1, 0}));    // 16-bit
  op(EFI_IFR_DEFAULT_OP, false, {1, 0, EFI_IFR_TYPE_NUM_SIZE_16, 0x99, 0x99});  // manufacturing: ignored
  op(EFI_IFR_DEFAULT_OP, false, {0, 0, EFI_IFR_TYPE_NUM_SIZE_16, 0x34, 0x12});
  op(EFI_IFR_END_OP, false, {});
  op(EFI_IFR_ORDERED_LIST_OP, true, question(4, {3, 0}));
  for (uint8_t v : {3, 1, 2}) op(EFI_IFR_ONE_OF_OPTION_OP, false, {0, 0, 0, EFI_IFR_TYPE_NUM_SIZE_8, v});
  op(EFI_IFR_END_OP, false, {});
  op(EFI_IFR_NUMERIC_OP, true, question(7, {0x01, 0, 0, 0xFF, 0xFF, 1, 0}));  // 16-bit at 7 of 8: outside
  op(EFI_IFR_DEFAULT_OP, false, {0, 0, EFI_IFR_TYPE_NUM_SIZE_16, 0x77, 0x77});
  op(EFI_IFR_END_OP, false, {});
  op(EFI_IFR_END_OP, false, {});
  ifr.insert(ifr.end(), {EFI_IFR_CHECKBOX_OP, 0x40});  // truncated opcode at the end

  std::vector<uint8_t> package = {0, 0, 0, EFI_HII_PACKAGE_FORMS};
  package.insert(package.end(), ifr.begin(), ifr.end());
  package[0] = static_cast<uint8_t>(package.size());
  package[1] = static_cast<uint8_t>(package.size() >> 8);
  return package;
}

TEST(FormDefaults, VarstoresHoldTheStandardDefaultsOfTheirQuestions) {
  std::vector<uint8_t> forms = TestForms();
  // The same formset twice: a varstore declared again is still one variable.
  std::vector<host::ProfileVariable> vars =
      host::FormVarstoreDefaults({{forms.data(), forms.size()}, {forms.data(), forms.size()}});
  ASSERT_EQ(1u, vars.size());
  EXPECT_EQ(u"Test", vars[0].name);
  EXPECT_EQ(7u, vars[0].attributes);
  EXPECT_EQ((std::vector<uint8_t>{1, 2, 0x34, 0x12, 3, 1, 2, 0}), vars[0].data);

  // Every truncation of the package is walked without reading past it.
  for (size_t cut = 4; cut < forms.size(); ++cut) {
    std::vector<uint8_t> part(forms.begin(), forms.begin() + static_cast<std::ptrdiff_t>(cut));
    part[0] = static_cast<uint8_t>(cut);
    part[1] = static_cast<uint8_t>(cut >> 8);
    for (const host::ProfileVariable &v : host::FormVarstoreDefaults({{part.data(), part.size()}})) {
      EXPECT_EQ(8u, v.data.size());
    }
  }
  std::vector<uint8_t> strings = {4, 0, 0, 0x04};
  EXPECT_THROW(host::FormVarstoreDefaults({{strings.data(), strings.size()}}), ProfileError);
}

TEST(FormDefaults, LeaveOutTheDriversFlagsAndWhatTheProfileHolds) {
  std::vector<uint8_t> forms = TestForms();
  PlatformProfile p;
  p.variables.push_back({u"Test", host::kSetupVariableGuid, 7, {9}});
  host::AddFormDefaults(p, {{forms.data(), forms.size()}});
  ASSERT_EQ(1u, p.variables.size());
  EXPECT_EQ((std::vector<uint8_t>{9}), p.variables[0].data);

  // A flag variable that the driver writes itself as volatile: left out.
  for (const std::u16string &flag : host::DriverFlagVariables()) {
    std::vector<uint8_t> flagForms = TestForms(std::string(flag.begin(), flag.end()));
    PlatformProfile q;
    host::AddFormDefaults(q, {{flagForms.data(), flagForms.size()}});
    EXPECT_TRUE(q.variables.empty()) << std::string(flag.begin(), flag.end());
  }
}

// Only what the forms declare: where they declare nothing the byte stays
// zero (no first option, no minimum, as a browser's F9 would give), a
// question under "disable if true" gets its default all the same, and a
// DEFAULT opcode wins over an option flag.
TEST(FormDefaults, OnlyTheDefaultsTheFormsDeclare) {
  using namespace ifr_builder;
  const EFI_GUID guid = host::kSetupVariableGuid;
  Bytes numeric = QuestionHeader(2, 1, 1);
  Append(numeric, {0x00, 3, 50, 1});  // one byte, 3 to 50
  // clang-format off
  Bytes ifr = Concat({FormSet(guid), Varstore(guid, 1, 6, "Declared"),
                      OneOf(1, 1, 0), Option(4), Option(6), End(),         // no default
                      Op(EFI_IFR_NUMERIC_OP, numeric, true), End(),        // no default
                      OneOf(3, 1, 2), Default(7), Option(5, 0x10), End(),  // DEFAULT and a flag
                      Op(EFI_IFR_DISABLE_IF_OP, {}, true), Op(EFI_IFR_TRUE_OP, {}),
                      OneOf(4, 1, 3), Option(1), Option(2, 0x10), End(), End(),
                      Checkbox(5, 1, 4, 0x01), End()});
  // clang-format on
  Bytes package = ifr_builder::FormsPackage(ifr);
  std::vector<host::ProfileVariable> vars = host::FormVarstoreDefaults({{package.data(), package.size()}});
  ASSERT_EQ(1u, vars.size());
  EXPECT_EQ(u"Declared", vars[0].name);
  EXPECT_EQ((std::vector<uint8_t>{0, 0, 7, 2, 1, 0}), vars[0].data);
}

class ProfileSetupTest : public HostTest {
 protected:
  void PrepareMachine(host::Machine &machine) override {
    std::vector<uint8_t> forms = TestForms();
    PlatformProfile profile = host::DefaultProfile();
    host::AddFormDefaults(profile, {{forms.data(), forms.size()}});
    host::AddPlatformSetup(machine, profile);
  }
};

TEST_F(ProfileSetupTest, CreatesTheProfilesVariablesAndKeepsSavedOnes) {
  Boot().RunSetupSteps();
  const PlatformProfile *profile = host::MachineProfile(Machine());
  ASSERT_NE(nullptr, profile);
  for (const host::ProfileVariable &v : profile->variables) {
    UINT32 attributes = 0;
    auto data = GetVariable(v.name, v.guid, &attributes);
    ASSERT_TRUE(data) << std::string(v.name.begin(), v.name.end());
    EXPECT_EQ(v.data, *data);
    EXPECT_EQ(v.attributes, attributes);
  }
  EXPECT_EQ((std::vector<uint8_t>{1, 2, 0x34, 0x12, 3, 1, 2, 0}), *GetVariable(u"Test", host::kSetupVariableGuid));

  // The components are there, configured from the profile.
  VOID *gate = nullptr;
  ASSERT_EQ(EFI_SUCCESS, BootServices()->LocateProtocol(&kMachineDataGateProtocolGuid, nullptr, &gate));
  EXPECT_EQ(profile->machineDataGate, static_cast<MachineDataGateProtocol *>(gate)->GetMachineDataGate());
  EXPECT_NE(nullptr, Boot().ConfigurationTable(SMM_COMMUNICATION_REGION_TABLE_GUID));

  // A setting saved in this boot survives the next boot's set-up.
  ASSERT_EQ(EFI_SUCCESS, SetVariable(u"Test", host::kSetupVariableGuid, kNvBsRt, {0, 0, 0, 0, 0, 0, 0, 5}));
  Reboot();
  Boot().RunSetupSteps();
  EXPECT_EQ((std::vector<uint8_t>{0, 0, 0, 0, 0, 0, 0, 5}), *GetVariable(u"Test", host::kSetupVariableGuid));
  EXPECT_EQ(0u, host::CreateMissingVariables(Boot(), *profile));

  // SetupInfoReadyProtocol is the platform's later signal.
  EXPECT_EQ(EFI_SUCCESS, host::SignalSetupInfoReady(Boot()));
  VOID *ready = nullptr;
  EXPECT_EQ(EFI_SUCCESS, BootServices()->LocateProtocol(&kSetupInfoReadyProtocolGuid, nullptr, &ready));
}

}  // namespace

namespace {

// The first start of a new machine creates its variables with one write of
// the NV file, not one per variable; killed at any moment, it leaves no file
// or a file that holds every variable the platform creates.
TEST(FirstStart, WritesTheNewMachinesVariablesOnceAndWhole) {
  ScratchFolder folder;
  const std::string nv = folder.File("nv.txt");
  PlatformProfile profile = host::WithSetupFormDefaults(host::DefaultProfile());
  size_t nonVolatile = 0;
  for (const host::ProfileVariable &v : profile.variables)
    nonVolatile += (v.attributes & EFI_VARIABLE_NON_VOLATILE) != 0;
  ASSERT_GT(nonVolatile, 50u);
  const auto began = std::chrono::steady_clock::now();
  {
    host::Machine machine(nv);
    host::PrepareSetupMachine(machine);
    host::Boot boot(machine);
    boot.RunSetupSteps();
    EXPECT_EQ(1u, machine.NvWriteCount());
  }
  const auto length = std::chrono::duration_cast<std::chrono::microseconds>(std::chrono::steady_clock::now() - began);
  auto holdsEveryVariable = [&](const std::vector<host::Variable> &loaded) {
    for (const host::ProfileVariable &v : profile.variables) {
      if ((v.attributes & EFI_VARIABLE_NON_VOLATILE) == 0) continue;
      auto it = std::find_if(loaded.begin(), loaded.end(),
                             [&](const host::Variable &l) { return l.name == v.name && GuidEquals(l.guid, v.guid); });
      if (it == loaded.end() || it->data != v.data) return false;
    }
    return true;
  };
  EXPECT_TRUE(holdsEveryVariable(host::LoadNvFile(nv)));

  std::mt19937 random(std::random_device{}());
  int whole = 0;
  constexpr int kRounds = 40;
  for (int round = 0; round < kRounds; ++round) {
    std::filesystem::remove(nv);
    pid_t child = ::fork();
    ASSERT_NE(-1, child);
    if (child == 0) {
      host::Machine machine(nv);
      host::PrepareSetupMachine(machine);
      host::Boot boot(machine);
      boot.RunSetupSteps();
      ::_exit(0);
    }
    // Killed anywhere in the start, the write of the file included.
    ::usleep(std::uniform_int_distribution<useconds_t>(0, static_cast<useconds_t>(length.count()))(random));
    ::kill(child, SIGKILL);
    int status = 0;
    ASSERT_EQ(child, ::waitpid(child, &status, 0));
    if (!std::filesystem::exists(nv)) continue;  // killed before the write: a machine never started
    std::vector<host::Variable> loaded;
    ASSERT_NO_THROW(loaded = host::LoadNvFile(nv)) << "round " << round;
    EXPECT_TRUE(holdsEveryVariable(loaded)) << "round " << round;
    ++whole;
  }
  std::printf("first start killed %d times: %d left the whole set, %d no file, 0 a part\n", kRounds, whole,
              kRounds - whole);
}

}  // namespace
