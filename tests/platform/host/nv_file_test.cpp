/*
 * Checks how non-volatile variables are kept in a text file: what survives a restart, the exact
 * text written, which damaged files are refused and what a failed or interrupted write leaves
 * behind. Variables set through the firmware services are compared with the file's content, and
 * hand-written files are given to a new machine, which loads them in its constructor and throws
 * NvFileError when it can't. A write has to be all or nothing: on failure both the file and the
 * variable in memory keep their old value.
 */
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <random>
#include <sstream>

#include "platform/host/nv_file.h"
#include "tests/support/host_fixture.h"

namespace {

constexpr EFI_GUID kGuid = {0xFB3B9ECE, 0x4ABA, 0x4933, {0xB4, 0x9D, 0xB4, 0xD6, 0x7D, 0x89, 0x23, 0x51}};

class NvFile : public HostTest {
 protected:
  // Returns the whole file as it stands. A file that can't be opened reads as an empty string.
  std::string ReadFile() {
    std::ifstream in(NvPath());
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
  }
  // Replaces the whole content. The temporary stream is closed at the end of the statement, so the
  // text is on file before a machine is built on it.
  void WriteFile(const std::string &text) { std::ofstream(NvPath()) << text; }
};

TEST_F(NvFile, NonVolatileVariablesSurviveBootsAndVolatileOnesDoNot) {
  ASSERT_EQ(EFI_SUCCESS, SetVariable(u"Kept", kGuid, kNvBsRt, {0xDE, 0xAD}));
  ASSERT_EQ(EFI_SUCCESS, SetVariable(u"Dropped", kGuid, kBsRt, {1}));
  // Volatile variables go at a reboot although the machine stays the same.
  Reboot();
  UINT32 attributes = 0;
  EXPECT_EQ((std::vector<UINT8>{0xDE, 0xAD}), GetVariable(u"Kept", kGuid, &attributes));
  EXPECT_EQ(kNvBsRt, attributes);
  EXPECT_FALSE(GetVariable(u"Dropped", kGuid));

  // A new machine on the same file sees the same non-volatile variables.
  ASSERT_EQ(EFI_SUCCESS, SetVariable(u"Name with space\\", kGuid, kNvBs, {0, 0xFF}));
  PowerCycle();
  EXPECT_EQ((std::vector<UINT8>{0xDE, 0xAD}), GetVariable(u"Kept", kGuid));
  // The name has spaces and a backslash, while fields in the file are separated by spaces, so it
  // comes back intact only if the name is escaped on writing and unescaped on reading.
  EXPECT_EQ((std::vector<UINT8>{0, 0xFF}), GetVariable(u"Name with space\\", kGuid, &attributes));
  EXPECT_EQ(kNvBs, attributes);
}

TEST_F(NvFile, FileIsReadableTextAndWrittenThroughATemporaryFile) {
  ASSERT_EQ(EFI_SUCCESS, SetVariable(u"SetupMemFlags", kGuid, kNvBsRt, {0x01, 0xA0, 0xFF}));
  // A volatile variable must leave no trace in the file: the trailer below still counts one
  // variable. The attributes 0x00000007 are non-volatile (1), boot service (2) and runtime access
  // (4) together.
  ASSERT_EQ(EFI_SUCCESS, SetVariable(u"Volatile", kGuid, kBs, {1}));
  // The trailer holds the count and the CRC-32 of the lines before it.
  EXPECT_EQ(
      "host-nv-variables 2\n# name GUID attributes data\n"
      "SetupMemFlags FB3B9ECE-4ABA-4933-B49D-B4D67D892351 0x00000007 01a0ff\n"
      "end 1 9550931e\n",
      ReadFile());
  // The temporary file must be gone once the write is done.
  EXPECT_FALSE(std::ifstream(NvPath() + ".tmp").good());
  // Deleting the last variable rewrites the file with a zero count and a new checksum; the file
  // itself stays.
  ASSERT_EQ(EFI_SUCCESS, DeleteVariable(u"SetupMemFlags", kGuid));
  EXPECT_EQ("host-nv-variables 2\n# name GUID attributes data\nend 0 64fbfc91\n", ReadFile());
}

TEST_F(NvFile, DamagedFileIsRefusedWithItsLineAndLeftAlone) {
  // Version 1 has no trailer, so the cases for bad fields can use this header without having to
  // supply a matching count and checksum.
  const std::string header = "host-nv-variables 1\n";
  const std::string good = "Good FB3B9ECE-4ABA-4933-B49D-B4D67D892351 0x00000003 01\n";
  // Each message is a fragment to be found in the error text. The bad entries break one field
  // each: a GUID with a group missing, attributes without the 0x form, attributes 0x2 lacking the
  // non-volatile bit, data with a non-hex digit or an odd number of digits, and an incomplete
  // escape in a name.
  struct {
    std::string content;
    const char *message;
  } const cases[] = {
      {"", "header is missing"},
      {"nv 1\n", "line 1: expected the header"},
      {"host-nv-variables 3\n", "line 1: unsupported version 3"},
      // Version 2 ends with its trailer: a file cut anywhere is refused.
      {"host-nv-variables 2\n", "cut short"},
      {"host-nv-variables 2\n" + good, "cut short"},
      {"host-nv-variables 2\n" + good + "end 2 25aa63f5\n", "line 3: the trailer does not match the 1 variables"},
      {"host-nv-variables 2\n" + good + "end 1 25aa63f6\n", "line 3: the checksum does not match"},
      {"host-nv-variables 2\n" + good + "end 1 25aa63f5\n" + good, "line 4: text after the trailer"},
      {header + good + "Short FB3B9ECE-4ABA-4933-B49D-B4D67D892351 0x00000003\n", "line 3: expected four fields"},
      {header + "Bad FB3B9ECE-4ABA-4933-B49D 0x00000003 01\n", "line 2: bad GUID"},
      {header + "Bad FB3B9ECE-4ABA-4933-B49D-B4D67D892351 7 01\n", "line 2: bad attributes"},
      {header + "Bad FB3B9ECE-4ABA-4933-B49D-B4D67D892351 0x00000002 01\n", "not those of a non-volatile variable"},
      {header + "Bad FB3B9ECE-4ABA-4933-B49D-B4D67D892351 0x00000003 0g\n", "line 2: bad data"},
      {header + "Bad FB3B9ECE-4ABA-4933-B49D-B4D67D892351 0x00000003 012\n", "line 2: bad data"},
      {header + "B\\u00 FB3B9ECE-4ABA-4933-B49D-B4D67D892351 0x00000003 01\n", "line 2: bad variable name"},
      {header + good + good, "line 3: variable Good appears twice"},
  };
  for (const auto &c : cases) {
    WriteFile(c.content);
    // The constructor must throw. Reaching the line after it means that the damaged file was
    // accepted.
    try {
      host::Machine machine(NvPath());
      ADD_FAILURE() << "accepted: " << c.content;
    } catch (const host::NvFileError &e) {
      EXPECT_NE(std::string::npos, std::string(e.what()).find(c.message)) << e.what();
      EXPECT_NE(std::string::npos, std::string(e.what()).find(NvPath())) << e.what();
    }
    // Refusing a file must not rewrite it, so that its content can still be looked at or repaired.
    EXPECT_EQ(c.content, ReadFile());
  }
}

TEST(NvFileFolder, AFolderInPlaceOfTheFileIsRefusedByName) {
  ScratchFolder scratch;
  const std::string folder = scratch.File("nv-file-that-is-a-folder");
  std::filesystem::create_directories(folder);
  try {
    host::Machine machine(folder);
    ADD_FAILURE() << "a folder was taken for an NV file";
  } catch (const host::NvFileError &e) {
    EXPECT_NE(std::string::npos, std::string(e.what()).find(folder + ": is a folder, not a file")) << e.what();
  }
}

// A file written before the trailer existed loads once and is written
// again with it.
TEST_F(NvFile, FileWithoutTrailerLoadsOnceAndGetsItsTrailer) {
  const std::string good = "Good FB3B9ECE-4ABA-4933-B49D-B4D67D892351 0x00000003 01\n";
  WriteFile("host-nv-variables 1\n" + good);
  // Building the machine is enough to bring the file to version 2; no variable is set in this
  // test.
  host::Machine machine(NvPath());
  EXPECT_NE(nullptr, machine.Variables().Find(u"Good", kGuid));
  EXPECT_EQ(
      "host-nv-variables 2\n# name GUID attributes data\n" + good + "end 1 " +
          [&] {
            // Eight hex digits and the NUL need 9 characters, so 16 are plenty. The checksum
            // covers the new version 2 text, header and comment line included, not the version 1
            // text that was read.
            char crc[16];
            std::snprintf(crc, sizeof crc, "%08x",
                          host::Crc32("host-nv-variables 2\n# name GUID attributes data\n" + good));
            return std::string(crc);
          }() +
          "\n",
      ReadFile());
}

// A read-only NV file, or one in a read-only folder, is not replaced: the
// write fails, the file keeps its content and mode, and the message names
// the file and the reason.
TEST_F(NvFile, ReadOnlyFileOrFolderRefusesTheWrite) {
  ASSERT_EQ(EFI_SUCCESS, SetVariable(u"Kept", kGuid, kNvBsRt, {1}));
  const std::string folder = Folder().Path();
  // chmodPath is what loses its write permission: the file itself, or the folder the replacement
  // would have to be created in. The folder's mode 0555 keeps the execute bits, so the file inside
  // can still be reached and read.
  struct Case {
    const char *what;
    std::string chmodPath;
    mode_t mode;
    std::string reason;
  } cases[] = {
      {"read-only file", NvPath(), 0444, NvPath() + " is read-only (mode 0444)"},
      {"read-only folder", folder, 0555, "its folder " + folder + " is read-only"},
  };
  for (const Case &c : cases) {
    const std::string before = ReadFile();
    struct stat st {};
    // Remembers the original mode for the chmod at the end of the round.
    ASSERT_EQ(0, ::stat(c.chmodPath.c_str(), &st));
    ASSERT_EQ(0, ::chmod(c.chmodPath.c_str(), c.mode));
    // Taken after the chmod, so it holds the mode the file has to keep through the refused write.
    struct stat fileBefore {};
    ASSERT_EQ(0, ::stat(NvPath().c_str(), &fileBefore));
    EXPECT_EQ(EFI_DEVICE_ERROR, SetVariable(u"Kept", kGuid, kNvBsRt, {2})) << c.what;
    EXPECT_NE(std::string::npos, Machine().NvWriteError().find(c.reason)) << Machine().NvWriteError();
    // The value in memory must not run ahead of the file, so the old one is still returned.
    EXPECT_EQ((std::vector<UINT8>{1}), GetVariable(u"Kept", kGuid)) << c.what;
    EXPECT_EQ(before, ReadFile()) << c.what;
    struct stat fileAfter {};
    ASSERT_EQ(0, ::stat(NvPath().c_str(), &fileAfter));
    EXPECT_EQ(fileBefore.st_mode, fileAfter.st_mode) << c.what;
    // Restored before the next case, which would otherwise fail for this case's reason. The mask
    // drops the file type bits that st_mode also carries.
    ASSERT_EQ(0, ::chmod(c.chmodPath.c_str(), st.st_mode & 07777));
  }
  // Writable again, the store is written and the file keeps the mode it had.
  ASSERT_EQ(0, ::chmod(NvPath().c_str(), 0600));
  EXPECT_EQ(EFI_SUCCESS, SetVariable(u"Kept", kGuid, kNvBsRt, {3}));
  struct stat st {};
  ASSERT_EQ(0, ::stat(NvPath().c_str(), &st));
  // The write replaces the file, so its mode has to be carried over to the new one explicitly.
  EXPECT_EQ(0600u, st.st_mode & 07777);
}

TEST(NvFileText, NamesAndGuidsRoundTrip) {
  const std::u16string names[] = {u"Plain", u"with space", u"back\\slash", u"\u00e9t\u00e9"};
  for (const auto &name : names) {
    std::u16string back;
    ASSERT_TRUE(host::NameFromText(host::NameToText(name), &back));
    EXPECT_EQ(name, back);
  }
  EFI_GUID guid = {};
  ASSERT_TRUE(host::GuidFromText(host::GuidToText(kGuid), &guid));
  EXPECT_TRUE(GuidEquals(kGuid, guid));
  // One digit short: the last group has 11 digits instead of 12.
  EXPECT_FALSE(host::GuidFromText("FB3B9ECE-4ABA-4933-B49D-B4D67D89235", &guid));
}

}  // namespace

namespace {

TEST(NvFileWrite, FailedWriteLeavesTheVariableUnchanged) {
  ScratchFolder folder;
  // A missing file is no error when the machine is built, even if its folder is missing too. The
  // trouble shows only at the first non-volatile write.
  host::Machine machine(folder.File("no-such-directory/nv.txt"));
  const CHAR16 name[] = u"V";
  const UINT8 data = 1;
  EXPECT_EQ(EFI_DEVICE_ERROR, machine.Variables().SetVariable(
                                  name, &kGuid, EFI_VARIABLE_NON_VOLATILE | EFI_VARIABLE_BOOTSERVICE_ACCESS, 1, &data));
  // The variable was new, so leaving it unchanged means that it doesn't exist.
  EXPECT_EQ(nullptr, machine.Variables().Find(u"V", kGuid));
  EXPECT_NE(std::string::npos, machine.NvWriteError().find("no-such-directory"));
  // Volatile variables do not touch the file.
  EXPECT_EQ(EFI_SUCCESS, machine.Variables().SetVariable(name, &kGuid, EFI_VARIABLE_BOOTSERVICE_ACCESS, 1, &data));
}

// A writer killed at any moment leaves the old store or the new one, whole:
// a child rewrites the store in a loop, each generation one byte value
// throughout, and is killed at a random point; the file then loads and
// holds exactly one generation.
TEST(NvFileWrite, WriterKilledMidWriteLeavesTheOldOrTheNewStoreWhole) {
  ScratchFolder folder;
  const std::string path = folder.File("nv.txt");
  // Two variables of 32 KiB at two hex digits a byte make 128 KiB of data text, which gives the
  // kill a good chance of landing inside a write.
  constexpr size_t kBytes = 32 * 1024;
  constexpr UINT32 kNvBsRt = EFI_VARIABLE_NON_VOLATILE | EFI_VARIABLE_BOOTSERVICE_ACCESS | EFI_VARIABLE_RUNTIME_ACCESS;
  // Both variables are filled with the same byte value, so a mix of two generations shows up as
  // two different values.
  auto generation = [&](UINT8 value) {
    return std::vector<host::Variable>{
        {u"First", kGuid, kNvBsRt, std::vector<UINT8>(kBytes, value)},
        {u"Second", kGuid, kNvBsRt, std::vector<UINT8>(kBytes, value)},
    };
  };
  std::string error;
  // Puts a whole store in place first, so a child killed before its first save still leaves
  // something to load.
  ASSERT_TRUE(host::SaveNvFile(path, generation(0), &error)) << error;
  std::mt19937 random(std::random_device{}());
  for (int round = 0; round < 20; ++round) {
    pid_t child = ::fork();
    ASSERT_NE(-1, child);
    // The child never leaves this loop and so never returns into the test framework. The value
    // wraps from 255 to 0, which is harmless since each generation only has to agree with itself.
    if (child == 0) {
      std::string ignored;
      for (UINT8 value = 1;; ++value) host::SaveNvFile(path, generation(value), &ignored);
    }
    ::usleep(std::uniform_int_distribution<useconds_t>(0, 20000)(random));
    ASSERT_EQ(0, ::kill(child, SIGKILL));
    int status = 0;
    // Waits until the child is really gone, so that nothing writes to the file while it is loaded.
    ASSERT_EQ(child, ::waitpid(child, &status, 0));

    std::vector<host::Variable> loaded;
    ASSERT_NO_THROW(loaded = host::LoadNvFile(path)) << "round " << round;
    ASSERT_EQ(2u, loaded.size());
    // Whichever generation survived is fine. The first byte names it, and the rest of both
    // variables has to match.
    const UINT8 value = loaded[0].data.at(0);
    for (const host::Variable &variable : loaded) {
      EXPECT_EQ(std::vector<UINT8>(kBytes, value), variable.data) << "round " << round;
    }
  }
}

}  // namespace
