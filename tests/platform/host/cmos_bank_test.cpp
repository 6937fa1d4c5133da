// The CMOS side file of a machine with an NV file: written crash-safely like
// the NV file, a damaged one refused.
#include "platform/host/cmos/cmos_bank.h"

#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <random>
#include <sstream>

#include "tests/support/host_fixture.h"

namespace {

std::string ReadText(const std::string &path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream text;
  text << in.rdbuf();
  return text.str();
}

TEST(CmosFile, DamagedFileIsRefusedWithItsFaultAndLeftAlone) {
  ScratchFolder folder;
  const std::string nv = folder.File("nv.txt");
  const std::string cmos = nv + ".cmos";
  const std::string line(256, 'a');
  struct Case {
    std::string content;
    const char *fault;
  } cases[] = {
      {"", "empty"},
      {line, "cut short"},
      {line.substr(0, 200) + "\n", "found 200 characters"},
      {line + line + "\n", "found 512 characters"},
      {line.substr(0, 17) + "x" + line.substr(18) + "\n", "not a hex digit at column 17"},
  };
  for (const Case &c : cases) {
    std::ofstream(cmos, std::ios::binary) << c.content;
    host::Machine machine(nv);
    try {
      host::SecondCmosBank(machine);
      ADD_FAILURE() << "accepted: " << c.content;
    } catch (const host::CmosFileError &e) {
      EXPECT_NE(std::string::npos, std::string(e.what()).find(c.fault)) << e.what();
      EXPECT_NE(std::string::npos, std::string(e.what()).find(cmos)) << e.what();
    }
    EXPECT_EQ(c.content, ReadText(cmos));
  }
  std::filesystem::remove(cmos);
  std::filesystem::create_directory(cmos);
  host::Machine machine(nv);
  EXPECT_THROW(host::SecondCmosBank(machine), host::CmosFileError);
}

TEST(CmosFile, WrittenThroughATemporaryFileAndAStaleOneIsRemoved) {
  ScratchFolder folder;
  const std::string nv = folder.File("nv.txt");
  std::ofstream(nv + ".cmos.tmp") << "left by a killed writer";
  {
    host::Machine machine(nv);
    host::CmosBank &bank = host::SecondCmosBank(machine);
    EXPECT_FALSE(std::filesystem::exists(nv + ".cmos.tmp"));
    EXPECT_EQ(0, bank.Byte(0xEB));  // no file yet: a bank never written
    bank.SelectIndex(0xEB);
    bank.WriteData(0x5A);
    EXPECT_FALSE(std::filesystem::exists(nv + ".cmos.tmp"));
  }
  std::string expected(256, '0');
  expected[2 * 0x6B] = '5';
  expected[2 * 0x6B + 1] = 'a';
  EXPECT_EQ(expected + "\n", ReadText(nv + ".cmos"));
  host::Machine machine(nv);
  EXPECT_EQ(0x5A, host::SecondCmosBank(machine).Byte(0xEB));
}

// A machine killed at any moment while it writes its bank leaves the file
// as one of the states written: never empty, cut or mixed. The child sets
// byte after byte to the next value of a generation, so each state it
// writes is some bytes of generation v followed by the rest of v - 1.
TEST(CmosFile, WriterKilledMidWriteLeavesAWholeBank) {
  ScratchFolder folder;
  const std::string nv = folder.File("nv.txt");
  std::mt19937 random(std::random_device{}());
  constexpr int kRounds = 100;
  for (int round = 0; round < kRounds; ++round) {
    std::filesystem::remove(nv + ".cmos");
    pid_t child = ::fork();
    ASSERT_NE(-1, child);
    if (child == 0) {
      host::Machine machine(nv);
      host::CmosBank &bank = host::SecondCmosBank(machine);
      for (uint8_t value = 1;; ++value) {
        for (uint8_t index = 0; index < host::CmosBank::kSize; ++index) bank.SetByte(index, value);
      }
    }
    ::usleep(std::uniform_int_distribution<useconds_t>(0, 30000)(random));
    ASSERT_EQ(0, ::kill(child, SIGKILL));
    int status = 0;
    ASSERT_EQ(child, ::waitpid(child, &status, 0));

    host::Machine machine(nv);
    host::CmosBank *bank = nullptr;
    ASSERT_NO_THROW(bank = &host::SecondCmosBank(machine)) << "round " << round;
    const uint8_t first = bank->Byte(0);
    size_t index = 0;
    while (index < host::CmosBank::kSize && bank->Byte(index) == first) ++index;
    for (; index < host::CmosBank::kSize; ++index) {
      ASSERT_EQ(static_cast<uint8_t>(first - 1), bank->Byte(index)) << "round " << round << " byte " << index;
    }
  }
}

}  // namespace
