/*
 * Exercises the password service through its protocol: creating, checking, replacing and removing
 * the AdminPW and PowerOnPW passwords, and the PasswordStore variable that keeps them. Changes
 * stay pending until ApplyPendingChanges commits them with TRUE or drops them with FALSE; only
 * committed ones survive RebootAndInstall. The tests turn a name into a handle that counts for the
 * current boot, and also read the stored bytes directly: an 8-byte header, then two 56-byte
 * records, AdminPW first. Wrong tries are counted per boot across both passwords, so the number
 * and order of failing checks in a test matter.
 */
#include "platform/components/password_service/password_service.h"

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "platform/components/install/default_config.h"
#include "platform/components/machine_data_gate/machine_data_gate.h"
#include "platform/components/password_dialog/password_dialog.h"
#include "platform/components/password_service/password_store.h"
#include "platform/host/boot.h"
#include "platform/host/setup_machine/setup_machine.h"
#include "tests/support/host_fixture.h"

namespace {

constexpr EFI_GUID kSetupGuid = {0xfb3b9ece, 0x4aba, 0x4933, {0xb4, 0x9d, 0xb4, 0xd6, 0x7d, 0x89, 0x23, 0x51}};

// Few rounds keep the unoptimised host build quick; the vectors of the
// crypto tests cover the derivation itself.
constexpr UINT32 kTestIterations = 64;

class PasswordServiceTest : public HostTest {
 protected:
  void SetUp() override {
    HostTest::SetUp();
    Install();
  }
  // Puts the service into the current boot, with the gate at 1 and few rounds. The rounds have to
  // be lowered before the first password is set, because a hash is made with the count in force at
  // that time.
  void Install() {
    ASSERT_EQ(EFI_SUCCESS, platform::InstallMachineDataGate(SystemTable(), 1));
    ASSERT_EQ(EFI_SUCCESS, platform::InstallPasswordService(SystemTable()));
    VOID *p = nullptr;
    ASSERT_EQ(EFI_SUCCESS, BootServices()->LocateProtocol(&kPasswordServiceProtocolGuid, nullptr, &p));
    service_ = static_cast<PasswordServiceProtocol *>(p);
    ASSERT_EQ(EFI_SUCCESS, platform::SetPasswordHashIterations(service_, kTestIterations));
  }
  // service_ points into the boot that Reboot ends, so it is located again; handles taken before
  // are refused afterwards and have to be fetched anew.
  void RebootAndInstall() {
    Reboot();
    Install();
  }
  // GetPasswordInfo's status; the handle and the installed count.
  EFI_STATUS Info(const CHAR16 *name, UINT64 *handle, UINT64 *count) {
    PasswordInfo info{};
    UINTN size = sizeof(info);
    EFI_STATUS s = service_->GetPasswordInfo(name, u"", &size, &info, count);
    *handle = info.PasswordHandle;
    return s;
  }
  // The status is ignored because an empty slot has a usable handle too: ReplacePassword answers
  // EFI_NOT_FOUND for such a handle, but EFI_INVALID_PARAMETER for handle 0.
  UINT64 Handle(const CHAR16 *name) {
    UINT64 handle = 0, count = 0;
    Info(name, &handle, &count);
    return handle;
  }
  // The size is passed in bytes, two per character: "Secret12" gives 16. A wrong text uses up one
  // of the boot's three tries, and after the third this returns false for the right text too.
  bool Check(const CHAR16 *name, const std::u16string &text) {
    return service_->CheckPassword(Handle(name), 1, nullptr, text.c_str(), text.size() * 2) != FALSE;
  }
  // Creates only: a slot that holds a password, pending or committed, answers EFI_ALREADY_STARTED
  // and has to be changed through ReplacePassword.
  EFI_STATUS Set(const CHAR16 *name, const CHAR16 *text) {
    UINT64 value = 0xFFFFFFFF;
    return service_->SetPassword(name, text, &value);
  }
  // Writes the 15-byte variable the policy is read from: the minimum little-endian in bytes 0 and
  // 1, then one byte per switch in 2 to 6. A minimum of 40 becomes 28 00 in hex.
  void SetPolicy(UINT16 minimum, UINT8 symbol, UINT8 number, UINT8 upper, UINT8 lower, UINT8 spaces) {
    std::vector<UINT8> options(15, 0);
    options[0] = static_cast<UINT8>(minimum);
    options[1] = static_cast<UINT8>(minimum >> 8);
    options[2] = symbol;
    options[3] = number;
    options[4] = upper;
    options[5] = lower;
    options[6] = spaces;
    ASSERT_EQ(EFI_SUCCESS, SetVariable(u"VO_SecurityOptions", kSetupGuid, kNvBsRt, options));
  }
  // A missing variable comes back as an empty vector, which the tests take to mean that nothing is
  // stored.
  std::vector<UINT8> Store() {
    return GetVariable(u"PasswordStore", platform::kPasswordStoreGuid).value_or(std::vector<UINT8>{});
  }

  PasswordServiceProtocol *service_ = nullptr;
};

// Looks for the text both as two-byte characters and as one byte each, so that a password stored
// in either form is found. The narrowing keeps just the low byte, which suits the ASCII passwords
// used here.
bool Contains(const std::vector<UINT8> &haystack, const std::u16string &text) {
  std::string wide(reinterpret_cast<const char *>(text.data()), text.size() * 2);
  std::string narrow(text.begin(), text.end());
  std::string bytes(haystack.begin(), haystack.end());
  return bytes.find(wide) != std::string::npos || bytes.find(narrow) != std::string::npos;
}

TEST_F(PasswordServiceTest, CreatedPasswordIsPendingUntilCommittedThenSurvivesTheReboot) {
  // 7 is a value the service must overwrite: the count has to be 0 even when the call returns
  // EFI_NOT_FOUND.
  UINT64 handle = 0, count = 7;
  EXPECT_EQ(EFI_NOT_FOUND, Info(u"AdminPW", &handle, &count));
  EXPECT_EQ(0u, count);
  ASSERT_EQ(EFI_SUCCESS, Set(u"AdminPW", u"Secret12"));
  EXPECT_EQ(EFI_SUCCESS, Info(u"AdminPW", &handle, &count));
  EXPECT_EQ(1u, count);
  EXPECT_TRUE(Check(u"AdminPW", u"Secret12"));
  EXPECT_FALSE(Check(u"AdminPW", u"Secret13"));
  EXPECT_EQ(EFI_ALREADY_STARTED, Set(u"AdminPW", u"Another1"));
  EXPECT_TRUE(Store().empty());  // nothing written while pending

  ASSERT_EQ(EFI_SUCCESS, service_->ApplyPendingChanges(TRUE, service_));
  std::vector<UINT8> stored = Store();
  ASSERT_FALSE(stored.empty());
  EXPECT_FALSE(Contains(stored, u"Secret12"));
  UINT32 attributes = 0;
  GetVariable(u"PasswordStore", platform::kPasswordStoreGuid, &attributes);
  EXPECT_EQ(kNvBs, attributes);  // never visible at runtime

  RebootAndInstall();
  EXPECT_EQ(EFI_SUCCESS, Info(u"AdminPW", &handle, &count));
  EXPECT_TRUE(Check(u"AdminPW", u"Secret12"));
  EXPECT_FALSE(Check(u"AdminPW", u"secret12"));
  EXPECT_EQ(EFI_NOT_FOUND, Info(u"PowerOnPW", &handle, &count));
}

TEST_F(PasswordServiceTest, DiscardDropsCreatedReplacedAndRemovedPasswords) {
  ASSERT_EQ(EFI_SUCCESS, Set(u"AdminPW", u"Original1"));
  ASSERT_EQ(EFI_SUCCESS, service_->ApplyPendingChanges(TRUE, service_));

  ASSERT_EQ(EFI_SUCCESS, service_->ReplacePassword(Handle(u"AdminPW"), 1, u"Original1", u"Replaced1"));
  ASSERT_EQ(EFI_SUCCESS, Set(u"PowerOnPW", u"PowerOn12"));
  EXPECT_TRUE(Check(u"AdminPW", u"Replaced1"));
  // Drops both pending changes at once: the replaced password goes back to the committed one, the
  // new one disappears.
  ASSERT_EQ(EFI_SUCCESS, service_->ApplyPendingChanges(FALSE, service_));
  EXPECT_TRUE(Check(u"AdminPW", u"Original1"));
  EXPECT_FALSE(Check(u"AdminPW", u"Replaced1"));
  UINT64 handle = 0, count = 0;
  EXPECT_EQ(EFI_NOT_FOUND, Info(u"PowerOnPW", &handle, &count));

  // Allowed because the right password was checked a few lines above in this boot; the wrong try
  // after it does not take that away.
  EXPECT_TRUE(service_->RemovePassword(Handle(u"AdminPW")));
  EXPECT_EQ(EFI_NOT_FOUND, Info(u"AdminPW", &handle, &count));
  EXPECT_FALSE(service_->RemovePassword(Handle(u"AdminPW")));  // nothing left to remove
  ASSERT_EQ(EFI_SUCCESS, service_->ApplyPendingChanges(FALSE, service_));
  EXPECT_TRUE(Check(u"AdminPW", u"Original1"));

  EXPECT_TRUE(service_->RemovePassword(Handle(u"AdminPW")));
  ASSERT_EQ(EFI_SUCCESS, service_->ApplyPendingChanges(TRUE, service_));
  RebootAndInstall();
  EXPECT_EQ(EFI_NOT_FOUND, Info(u"AdminPW", &handle, &count));
}

TEST_F(PasswordServiceTest, ReplaceNeedsTheOldPassword) {
  ASSERT_EQ(EFI_SUCCESS, Set(u"PowerOnPW", u"PowerOn12"));
  UINT64 handle = Handle(u"PowerOnPW");
  EXPECT_EQ(EFI_ACCESS_DENIED, service_->ReplacePassword(handle, 1, u"powerOn12", u"NewPower1"));
  // The old password is right here, so the five-character new one fails on the policy, whose
  // minimum is eight without the variable.
  EXPECT_EQ(EFI_SECURITY_VIOLATION, service_->ReplacePassword(handle, 1, u"PowerOn12", u"short"));
  EXPECT_EQ(EFI_SUCCESS, service_->ReplacePassword(handle, 1, u"PowerOn12", u"NewPower1"));
  EXPECT_TRUE(Check(u"PowerOnPW", u"NewPower1"));
  EXPECT_EQ(EFI_NOT_FOUND, service_->ReplacePassword(Handle(u"AdminPW"), 1, u"x", u"Whatever1"));
}

TEST_F(PasswordServiceTest, EnforcesThePolicyOfTheSecurityOptions) {
  struct Case {
    UINT16 Minimum;
    UINT8 Symbol, Number, Upper, Lower, Spaces;
    const CHAR16 *Text;
    EFI_STATUS Expected;
  } cases[] = {
      {8, 0, 0, 0, 0, 0, u"abcdefg", EFI_SECURITY_VIOLATION},    // one short
      {8, 0, 0, 0, 0, 0, u"abcdefgh", EFI_SUCCESS},              // exact fit
      {8, 0, 0, 0, 0, 0, u"abcd efgh", EFI_SECURITY_VIOLATION},  // spaces not allowed
      {8, 0, 0, 0, 0, 1, u"abcd efgh", EFI_SUCCESS},
      {4, 1, 0, 0, 0, 0, u"abcd", EFI_SECURITY_VIOLATION},
      {4, 1, 0, 0, 0, 0, u"ab#d", EFI_SUCCESS},
      {4, 0, 1, 0, 0, 0, u"abcd", EFI_SECURITY_VIOLATION},
      {4, 0, 1, 0, 0, 0, u"abc4", EFI_SUCCESS},
      {4, 0, 0, 1, 0, 0, u"abcd", EFI_SECURITY_VIOLATION},
      {4, 0, 0, 1, 0, 0, u"abCd", EFI_SUCCESS},
      {4, 0, 0, 0, 1, 0, u"ABCD", EFI_SECURITY_VIOLATION},
      {4, 0, 0, 0, 1, 0, u"ABcD", EFI_SUCCESS},
      {4, 1, 1, 1, 1, 1, u"aB3$ x", EFI_SUCCESS},
      {4, 0, 0, 0, 0, 0, u"abcdefghijklmnopqrstuvwxyz1234567", EFI_SECURITY_VIOLATION},  // 33 characters
      {4, 0, 0, 0, 0, 0, u"abcdefghijklmnopqrstuvwxyz123456", EFI_SUCCESS},              // 32 characters
      {4, 0, 0, 0, 0, 0, u"", EFI_INVALID_PARAMETER},
  };
  for (const Case &c : cases) {
    // The policy variable changes here without a reinstall, so it has to be read at each Set.
    // Length is counted in characters, with 32 as the upper limit, and an empty text is refused as
    // an invalid parameter rather than by the policy.
    SetPolicy(c.Minimum, c.Symbol, c.Number, c.Upper, c.Lower, c.Spaces);
    EXPECT_EQ(c.Expected, Set(u"AdminPW", c.Text))
        << std::string(c.Text, c.Text + std::char_traits<char16_t>::length(c.Text));
    // Drops a password the policy accepted; left pending, it would make the next Set answer
    // EFI_ALREADY_STARTED.
    service_->ApplyPendingChanges(FALSE, service_);
  }
  // Without the variable: eight characters, no spaces.
  ASSERT_EQ(EFI_SUCCESS, DeleteVariable(u"VO_SecurityOptions", kSetupGuid));
  EXPECT_EQ(EFI_SECURITY_VIOLATION, Set(u"AdminPW", u"abcdefg"));
  EXPECT_EQ(EFI_SUCCESS, Set(u"AdminPW", u"abcdefgh"));
}

TEST_F(PasswordServiceTest, HandlesAreCheckedOnEveryCall) {
  ASSERT_EQ(EFI_SUCCESS, Set(u"AdminPW", u"Secret12"));
  ASSERT_EQ(EFI_SUCCESS, service_->ApplyPendingChanges(TRUE, service_));
  UINT64 previous = Handle(u"AdminPW");
  RebootAndInstall();
  UINT64 handle = Handle(u"AdminPW");
  // Zero, an offset, one flipped high bit, and the handle of the boot before. Should both boots
  // give the same value, 0 stands in for it, since a valid handle in this list would pass
  // CheckPassword with the right text.
  for (UINT64 bad : {UINT64{0}, handle + 7, handle ^ (UINT64{1} << 40), previous == handle ? 0 : previous}) {
    EXPECT_FALSE(service_->CheckPassword(bad, 1, nullptr, u"Secret12", 16)) << bad;
    EXPECT_EQ(EFI_INVALID_PARAMETER, service_->ReplacePassword(bad, 1, u"Secret12", u"Another12")) << bad;
    EXPECT_FALSE(service_->RemovePassword(bad)) << bad;
  }
  // Still accepted after the refused calls above, so a bad handle costs none of the three tries.
  EXPECT_TRUE(service_->CheckPassword(handle, 1, nullptr, u"Secret12", 16));
  // Odd sizes, longer than any password, or null text never match.
  EXPECT_FALSE(service_->CheckPassword(handle, 1, nullptr, u"Secret12", 15));
  // 66 bytes are 33 characters, one above the limit. The size alone must decide, because the
  // literal holds just 18 bytes with its terminator.
  EXPECT_FALSE(service_->CheckPassword(handle, 1, nullptr, u"Secret12", 66));
  EXPECT_FALSE(service_->CheckPassword(handle, 1, nullptr, nullptr, 16));

  PasswordInfo info{};
  UINTN size = 10;
  UINT64 count = 0;
  EXPECT_EQ(EFI_BUFFER_TOO_SMALL, service_->GetPasswordInfo(u"AdminPW", u"", &size, &info, &count));
  EXPECT_EQ(sizeof(PasswordInfo), size);
  EXPECT_EQ(EFI_INVALID_PARAMETER, service_->GetPasswordInfo(u"UserPW", u"", &size, &info, &count));
}

TEST_F(PasswordServiceTest, EachPasswordGetsItsOwnSalt) {
  ASSERT_EQ(EFI_SUCCESS, Set(u"AdminPW", u"SamePass1"));
  ASSERT_EQ(EFI_SUCCESS, Set(u"PowerOnPW", u"SamePass1"));
  ASSERT_EQ(EFI_SUCCESS, service_->ApplyPendingChanges(TRUE, service_));
  std::vector<UINT8> stored = Store();
  ASSERT_EQ(8u + 2 * 56, stored.size());
  // Skips the record's first 8 bytes, with its installed flag and rounds, and compares the
  // remaining 48 of salt and hash.
  std::vector<UINT8> first(stored.begin() + 8 + 8, stored.begin() + 8 + 56);
  std::vector<UINT8> second(stored.begin() + 64 + 8, stored.begin() + 64 + 56);
  EXPECT_NE(first, second);  // salt and hash differ for the same text
}

TEST_F(PasswordServiceTest, WriteAccessFollowsTheGateAndTheLock) {
  EXPECT_EQ(EFI_SUCCESS, service_->QueryWriteAccess());
  ASSERT_EQ(EFI_SUCCESS, platform::SetMachineDataGate(0));
  // The gate at 0 changes the answer to the query, yet the Set after it still succeeds. The write
  // lock is what refuses changes, a replacement with the right old password included.
  EXPECT_EQ(EFI_ALREADY_STARTED, service_->QueryWriteAccess());
  EXPECT_EQ(EFI_SUCCESS, Set(u"AdminPW", u"Secret12"));
  ASSERT_EQ(EFI_SUCCESS, platform::SetPasswordWriteLock(service_, TRUE));
  EXPECT_EQ(EFI_WRITE_PROTECTED, service_->QueryWriteAccess());
  EXPECT_EQ(EFI_WRITE_PROTECTED, Set(u"PowerOnPW", u"Secret12"));
  EXPECT_EQ(EFI_WRITE_PROTECTED, service_->ReplacePassword(Handle(u"AdminPW"), 1, u"Secret12", u"Another12"));
  EXPECT_FALSE(service_->RemovePassword(Handle(u"AdminPW")));
}

TEST_F(PasswordServiceTest, EachStoredPasswordKeepsItsRounds) {
  ASSERT_EQ(EFI_SUCCESS, Set(u"AdminPW", u"Secret12"));
  ASSERT_EQ(EFI_SUCCESS, service_->ApplyPendingChanges(TRUE, service_));
  RebootAndInstall();
  // The loaded AdminPW was hashed with 64 rounds and the new password gets 65. Both checks below
  // can pass only if each record's own count is used, not the current setting.
  ASSERT_EQ(EFI_SUCCESS, platform::SetPasswordHashIterations(service_, kTestIterations + 1));
  ASSERT_EQ(EFI_SUCCESS, Set(u"PowerOnPW", u"PowerOn12"));
  ASSERT_EQ(EFI_SUCCESS, service_->ApplyPendingChanges(TRUE, service_));
  std::vector<UINT8> stored = Store();
  ASSERT_EQ(8u + 2 * 56, stored.size());
  EXPECT_EQ(kTestIterations, stored[8 + 4] | (stored[8 + 5] << 8));
  EXPECT_EQ(kTestIterations + 1, stored[64 + 4] | (stored[64 + 5] << 8));
  EXPECT_TRUE(Check(u"AdminPW", u"Secret12"));
  EXPECT_TRUE(Check(u"PowerOnPW", u"PowerOn12"));
  EXPECT_EQ(EFI_INVALID_PARAMETER, platform::SetPasswordHashIterations(service_, 0));
}

TEST_F(PasswordServiceTest, DefaultRoundsAreAtLeastAHundredThousand) {
  // A service as the platform installs it, rounds not lowered: one hash at
  // the full count, read back from the stored record.
  Reboot();
  // Repeats the steps of Install without its last one, which would lower the rounds this test
  // measures.
  ASSERT_EQ(EFI_SUCCESS, platform::InstallMachineDataGate(SystemTable(), 1));
  ASSERT_EQ(EFI_SUCCESS, platform::InstallPasswordService(SystemTable()));
  VOID *p = nullptr;
  ASSERT_EQ(EFI_SUCCESS, BootServices()->LocateProtocol(&kPasswordServiceProtocolGuid, nullptr, &p));
  service_ = static_cast<PasswordServiceProtocol *>(p);
  ASSERT_EQ(EFI_SUCCESS, Set(u"AdminPW", u"Secret12"));
  ASSERT_EQ(EFI_SUCCESS, service_->ApplyPendingChanges(TRUE, service_));
  std::vector<UINT8> stored = Store();
  ASSERT_EQ(8u + 2 * 56, stored.size());
  // All four bytes are needed: 100000 is 0x186A0 and reaches into the third. The top byte is
  // widened before the shift, as shifting it as an int could overflow.
  UINT32 rounds = stored[8 + 4] | (stored[8 + 5] << 8) | (stored[8 + 6] << 16) | (UINT32(stored[8 + 7]) << 24);
  EXPECT_GE(rounds, 100000u);
  EXPECT_TRUE(Check(u"AdminPW", u"Secret12"));
}

// A store the service cannot trust keeps its passwords set and matching
// nothing: it neither opens to any text nor offers "Create".
TEST_F(PasswordServiceTest, DamagedOrForgedStoreKeepsTheMachineLocked) {
  ASSERT_EQ(EFI_SUCCESS, Set(u"AdminPW", u"Secret12"));
  ASSERT_EQ(EFI_SUCCESS, Set(u"PowerOnPW", u"PowerOn12"));
  ASSERT_EQ(EFI_SUCCESS, service_->ApplyPendingChanges(TRUE, service_));
  const std::vector<UINT8> good = Store();
  ASSERT_EQ(8u + 2 * 56, good.size());
  // A record of one round for a password of the forger's choice, salt 0.
  std::vector<UINT8> forged = good;
  {
    // Hashed with the platform's own function, so the record does fit its text; the single round
    // and the zero salt are what set it apart.
    platform::PasswordRecord record{};
    record.Installed = 1;
    record.Iterations = 1;
    std::u16string text = u"Forged12";
    ASSERT_EQ(EFI_SUCCESS, platform::HashPassword(&record, text.data(), text.size() * 2, record.Hash));
    std::memcpy(forged.data() + 8, &record, sizeof(record));
  }
  // Returns a changed copy, so good stays intact for the next case. Offsets 0, 4 and 6 hit the
  // header (signature, version, count); from 8 on they hit the AdminPW record alone, which is why
  // those cases leave PowerOnPW working.
  auto with = [&](size_t offset, UINT8 value) {
    std::vector<UINT8> bytes = good;
    bytes[offset] = value;
    return bytes;
  };
  struct Case {
    const char *What;
    std::vector<UINT8> Bytes;
    UINT32 Attributes;
    bool PowerOnLocked;  // the damage reaches the whole store
  } cases[] = {
      {"unknown version", with(4, 2), kNvBs, true},
      {"other signature", with(0, 'X'), kNvBs, true},
      {"other count", with(6, 3), kNvBs, true},
      {"short", std::vector<UINT8>(good.begin(), good.end() - 1), kNvBs, true},
      // clang-format off
      {"long", [&] { auto b = good; b.push_back(0); return b; }(), kNvBs, true},
      {"written by the OS", good, kNvBsRt, true},
      {"odd installed byte", with(8, 2), kNvBs, false},
      {"reserved byte set", with(9, 1), kNvBs, false},
      {"no rounds", [&] { auto b = good; std::fill(b.begin() + 12, b.begin() + 16, 0); return b; }(), kNvBs, false},
      {"unset record with data", [&] { auto b = with(8, 0); return b; }(), kNvBs, false},
      // clang-format on
      {"one round, forged", forged, kNvBs, false},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.What);
    // Deleted first because the cases differ in attributes, and an existing variable cannot be
    // rewritten with other ones.
    ASSERT_EQ(EFI_SUCCESS, DeleteVariable(u"PasswordStore", platform::kPasswordStoreGuid));
    ASSERT_EQ(EFI_SUCCESS, SetVariable(u"PasswordStore", platform::kPasswordStoreGuid, c.Attributes, c.Bytes));
    RebootAndInstall();
    UINT64 handle = 0, count = 0;
    EXPECT_EQ(EFI_SUCCESS, Info(u"AdminPW", &handle, &count));
    EXPECT_EQ(1u, count);
    // At most two tries are used up here, which leaves one for the PowerOnPW check below.
    for (const char16_t *text : {u"Secret12", u"Forged12"}) EXPECT_FALSE(Check(u"AdminPW", text));
    EXPECT_EQ(EFI_ALREADY_STARTED, Set(u"AdminPW", u"Another12"));
    EXPECT_FALSE(service_->RemovePassword(Handle(u"AdminPW")));
    EXPECT_EQ(EFI_SUCCESS, Info(u"PowerOnPW", &handle, &count));
    EXPECT_EQ(!c.PowerOnLocked, Check(u"PowerOnPW", u"PowerOn12"));
    // A commit of the other password keeps the damaged one locked.
    if (!c.PowerOnLocked) {
      // Committing writes the store again, so this shows that the damaged record is turned into
      // neither an empty nor a matching one.
      ASSERT_EQ(EFI_SUCCESS, service_->ReplacePassword(Handle(u"PowerOnPW"), 1, u"PowerOn12", u"PowerOn34"));
      ASSERT_EQ(EFI_SUCCESS, service_->ApplyPendingChanges(TRUE, service_));
      RebootAndInstall();
      EXPECT_FALSE(Check(u"AdminPW", u"Secret12"));
      EXPECT_FALSE(Check(u"AdminPW", u"Forged12"));
      EXPECT_TRUE(Check(u"PowerOnPW", u"PowerOn34"));
    }
  }
  // Only a missing store means "no passwords".
  ASSERT_EQ(EFI_SUCCESS, DeleteVariable(u"PasswordStore", platform::kPasswordStoreGuid));
  RebootAndInstall();
  UINT64 handle = 0, count = 0;
  EXPECT_EQ(EFI_NOT_FOUND, Info(u"AdminPW", &handle, &count));
}

// Three wrong tries in a boot, through any slot, and every later try fails
// unchecked (the right password too) with a message, until the next boot.
TEST_F(PasswordServiceTest, ThreeWrongTriesRefuseEveryLaterTryUntilTheReset) {
  platform::PasswordDialogInstance *dialog = nullptr;
  ASSERT_EQ(EFI_SUCCESS, platform::InstallPasswordDialog(BootServices(), &dialog));
  ASSERT_EQ(EFI_SUCCESS, Set(u"AdminPW", u"Secret12"));
  ASSERT_EQ(EFI_SUCCESS, Set(u"PowerOnPW", u"PowerOn12"));
  ASSERT_EQ(EFI_SUCCESS, service_->ApplyPendingChanges(TRUE, service_));
  RebootAndInstall();
  ASSERT_EQ(EFI_SUCCESS, platform::InstallPasswordDialog(BootServices(), &dialog));
  EXPECT_EQ(3u, platform::PasswordTriesLeft(service_));
  // Each of the three wrong tries takes another way in: a check, the old password of a replacement
  // and CheckAnyPassword. They share one count and show no message themselves.
  EXPECT_FALSE(Check(u"AdminPW", u"Wrong111"));
  EXPECT_EQ(EFI_ACCESS_DENIED, service_->ReplacePassword(Handle(u"PowerOnPW"), 1, u"Wrong222", u"Another12"));
  EXPECT_TRUE(Check(u"AdminPW", u"Secret12"));  // a right one in between does not reset the count
  std::u16string wrong = u"Wrong333";
  EXPECT_FALSE(platform::CheckAnyPassword(service_, wrong.c_str(), wrong.size() * 2, nullptr));
  EXPECT_EQ(0u, platform::PasswordTriesLeft(service_));
  EXPECT_EQ(0u, platform::ShownPasswordDialogCount(dialog));

  // The right password is refused now, again by all three ways, and each refusal shows one
  // message, hence the count of 3 below.
  EXPECT_FALSE(Check(u"AdminPW", u"Secret12"));  // the fourth try
  EXPECT_EQ(EFI_ACCESS_DENIED, service_->ReplacePassword(Handle(u"AdminPW"), 1, u"Secret12", u"Another12"));
  std::u16string right = u"PowerOn12";
  EXPECT_FALSE(platform::CheckAnyPassword(service_, right.c_str(), right.size() * 2, nullptr));
  ASSERT_EQ(3u, platform::ShownPasswordDialogCount(dialog));
  const platform::ShownPasswordDialog *shown = platform::ShownPasswordDialogAt(dialog, 0);
  EXPECT_EQ(platform::kShownMessageList, shown->Type);
  EXPECT_EQ(std::u16string(u"No password is accepted until the machine is restarted."), shown->Lines[1]);

  RebootAndInstall();
  EXPECT_TRUE(Check(u"AdminPW", u"Secret12"));
  // The power-on password is the one that matches, so the flag for an Administrator match has to
  // end up FALSE; a caller with no interest in it passes null, as above.
  BOOLEAN administrator = FALSE;
  EXPECT_TRUE(platform::CheckAnyPassword(service_, right.c_str(), right.size() * 2, &administrator));
  EXPECT_FALSE(administrator);
}

TEST_F(PasswordServiceTest, RemovesOnlyAPasswordTheCallerHasShownToKnow) {
  ASSERT_EQ(EFI_SUCCESS, Set(u"AdminPW", u"Secret12"));
  ASSERT_EQ(EFI_SUCCESS, service_->ApplyPendingChanges(TRUE, service_));
  RebootAndInstall();
  // Setting and committing the password before the reboot gives no right to remove it now; a right
  // check in the current boot does, and a wrong one does not.
  EXPECT_FALSE(service_->RemovePassword(Handle(u"AdminPW")));
  EXPECT_FALSE(Check(u"AdminPW", u"Secret13"));
  EXPECT_FALSE(service_->RemovePassword(Handle(u"AdminPW")));
  EXPECT_TRUE(Check(u"AdminPW", u"Secret12"));
  EXPECT_TRUE(service_->RemovePassword(Handle(u"AdminPW")));
}

// The minimum of the variable (writable from the OS) is held to the form's
// range 4 to 32.
TEST_F(PasswordServiceTest, PolicyMinimumOutsideTheFormsRangeIsTakenAsTheNearestBound) {
  // Worked bounds: 0 and 1 become 4, so three characters fail and four pass; 40 and 0xFFFF become
  // 32, so 32 characters pass and 31 fail.
  struct Case {
    UINT16 Minimum;
    const CHAR16 *Text;
    EFI_STATUS Expected;
  } cases[] = {
      {0, u"abc", EFI_SECURITY_VIOLATION},
      {1, u"a", EFI_SECURITY_VIOLATION},
      {1, u"abc", EFI_SECURITY_VIOLATION},
      {1, u"abcd", EFI_SUCCESS},
      {40, u"abcdefghijklmnopqrstuvwxyz123456", EFI_SUCCESS},  // 32 characters
      {40, u"abcdefghijklmnopqrstuvwxyz12345", EFI_SECURITY_VIOLATION},
      {0xFFFF, u"abcdefghijklmnopqrstuvwxyz123456", EFI_SUCCESS},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.Minimum);
    SetPolicy(c.Minimum, 0, 0, 0, 0, 0);
    EXPECT_EQ(c.Expected, Set(u"AdminPW", c.Text));
    service_->ApplyPendingChanges(FALSE, service_);
  }
}

}  // namespace

namespace {

// The salt of the Administrator password created on a fresh machine: the
// platform of the host (with its RNG protocol) and the password service,
// without the Setup driver.
std::vector<UINT8> FreshMachineSalt() {
  host::Machine machine;
  host::PrepareSetupMachine(machine);
  host::Boot boot(machine);
  boot.RunSetupSteps();
  VOID *p = nullptr;
  // EXPECT and not ASSERT: a failed ASSERT returns without a value, which a function returning a
  // vector cannot do.
  EXPECT_EQ(EFI_SUCCESS, boot.BootServices()->LocateProtocol(&kPasswordServiceProtocolGuid, nullptr, &p));
  auto *service = static_cast<PasswordServiceProtocol *>(p);
  EXPECT_EQ(EFI_SUCCESS, platform::SetPasswordHashIterations(service, kTestIterations));
  UINT64 value = 0xFFFFFFFF;
  EXPECT_EQ(EFI_SUCCESS, service->SetPassword(u"AdminPW", u"SamePass1", &value));
  EXPECT_EQ(EFI_SUCCESS, service->ApplyPendingChanges(TRUE, service));
  std::vector<UINT8> store(8 + 2 * 56);
  UINTN size = store.size();
  EXPECT_EQ(EFI_SUCCESS,
            boot.RuntimeServices()->GetVariable(const_cast<CHAR16 *>(u"PasswordStore"), &platform::kPasswordStoreGuid,
                                                nullptr, &size, store.data()));
  // 16 is the 8-byte header plus the 8 bytes ahead of the salt in the first record.
  return std::vector<UINT8>(store.begin() + 16, store.begin() + 16 + platform::kPasswordSaltSize);
}

// Two machines that start alike (the host's clock and counters are the
// same on each) still get different salts: they come from the RNG protocol.
TEST(PasswordSalts, TwoFreshMachinesGetDifferentSalts) {
  std::vector<UINT8> first = FreshMachineSalt();  // each boot offers the host's RNG protocol
  std::vector<UINT8> second = FreshMachineSalt();
  ASSERT_EQ(platform::kPasswordSaltSize, first.size());
  EXPECT_NE(first, second);
  EXPECT_NE(std::vector<UINT8>(platform::kPasswordSaltSize, 0), first);
}

}  // namespace
