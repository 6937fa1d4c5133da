/*
 * Checks how password presence reaches the setup flag variables. One way is a signal: installing
 * the setup info ready protocol makes the notify component ask the password service and write the
 * flags. The other is a direct PasswordPresenceChanged call, which changes the byte of one
 * password. The tests look at the outcome only through the variables stored under kSetupGuid.
 */
#include "platform/components/password_notify/password_notify.h"

#include <vector>

#include "platform/components/machine_data_gate/machine_data_gate.h"
#include "platform/components/password_service/password_service.h"
#include "platform/components/setup_info_ready/setup_info_ready.h"
#include "tests/support/host_fixture.h"

namespace {

constexpr EFI_GUID kSetupGuid = {0xfb3b9ece, 0x4aba, 0x4933, {0xb4, 0x9d, 0xb4, 0xd6, 0x7d, 0x89, 0x23, 0x51}};

class PasswordNotifyTest : public HostTest {
 protected:
  void SetUp() override {
    HostTest::SetUp();
    ASSERT_EQ(EFI_SUCCESS, platform::InstallMachineDataGate(SystemTable(), 1));
    ASSERT_EQ(EFI_SUCCESS, platform::InstallPasswordService(SystemTable()));
    ASSERT_EQ(EFI_SUCCESS, platform::InstallPasswordNotify(SystemTable()));
    VOID *p = nullptr;
    ASSERT_EQ(EFI_SUCCESS, BootServices()->LocateProtocol(&kPasswordServiceProtocolGuid, nullptr, &p));
    service_ = static_cast<PasswordServiceProtocol *>(p);
    // A low count keeps the hashing in SetPassword short, and nothing here depends on its
    // strength.
    ASSERT_EQ(EFI_SUCCESS, platform::SetPasswordHashIterations(service_, 16));
    ASSERT_EQ(EFI_SUCCESS, BootServices()->LocateProtocol(&kPasswordNotifyProtocolGuid, nullptr, &p));
    notify_ = static_cast<PasswordNotifyProtocol *>(p);
  }
  // A variable that does not exist reads as an empty vector, so the comparison fails with a
  // message instead of crashing.
  std::vector<UINT8> Flags(const std::u16string &name) { return GetVariable(name, kSetupGuid).value_or(std::vector<UINT8>{}); }

  PasswordServiceProtocol *service_ = nullptr;
  PasswordNotifyProtocol *notify_ = nullptr;
};

TEST_F(PasswordNotifyTest, ReadySignalWritesThePresenceBytesFromTheService) {
  UINT64 value = 0xFFFFFFFF;
  ASSERT_EQ(EFI_SUCCESS, service_->SetPassword(u"PowerOnPW", u"PowerOn12", &value));
  // Bytes 3 and 4 start at 1 so that a rewrite of the whole variable would show. Only PowerOnPW is
  // set, so byte 2 turns to 1 while byte 1, which follows AdminPW, stays 0.
  ASSERT_EQ(EFI_SUCCESS, SetVariable(u"SetupMiscMemFlags", kSetupGuid, kBsRt, {0, 0, 0, 1, 1}));
  ASSERT_EQ(EFI_SUCCESS, platform::InstallSetupInfoReady(SystemTable()));
  EXPECT_EQ((std::vector<UINT8>{1, 0, 1, 1, 1}), Flags(u"SetupMiscMemFlags"));  // bytes 3 and 4 kept
  EXPECT_EQ((std::vector<UINT8>{0, 0}), Flags(u"PwDisplay"));

  ASSERT_EQ(EFI_SUCCESS, platform::SetPasswordWriteLock(service_, TRUE));
  // The signal can be given again: a second installation makes the component read the service
  // afresh, and the lock turns both PwDisplay bytes from 0 to 1.
  ASSERT_EQ(EFI_SUCCESS, platform::InstallSetupInfoReady(SystemTable()));
  EXPECT_EQ((std::vector<UINT8>{1, 1}), Flags(u"PwDisplay"));
}

TEST_F(PasswordNotifyTest, PresenceChangesSetTheirByte) {
  EXPECT_EQ(EFI_SUCCESS, notify_->PasswordPresenceChanged(u"AdminPW", 1));
  EXPECT_EQ((std::vector<UINT8>{0, 1, 0, 0, 0}), Flags(u"SetupMiscMemFlags"));
  EXPECT_EQ(EFI_SUCCESS, notify_->PasswordPresenceChanged(u"PowerOnPW", 1));
  // After the two calls before it the bytes are 0 1 1 0 0. Clearing AdminPW takes away byte 1
  // alone and leaves 0 0 1 0 0.
  EXPECT_EQ(EFI_SUCCESS, notify_->PasswordPresenceChanged(u"AdminPW", 0));
  EXPECT_EQ((std::vector<UINT8>{0, 0, 1, 0, 0}), Flags(u"SetupMiscMemFlags"));
  EXPECT_EQ(EFI_INVALID_PARAMETER, notify_->PasswordPresenceChanged(u"UserPW", 1));
  EXPECT_EQ(EFI_INVALID_PARAMETER, notify_->PasswordPresenceChanged(nullptr, 1));
  EXPECT_EQ(EFI_UNSUPPORTED, notify_->Reserved0());
}

}  // namespace
