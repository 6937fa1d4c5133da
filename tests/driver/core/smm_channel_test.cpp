// The SMM message channel over a region table and a communication protocol
// of the test's own, so every region and message byte can be looked at.
#include <cstring>
#include <vector>

#include "driver/core/formset.h"
#include "driver/core/globals.h"
#include "driver/core/smm_channel.h"
#include "platform/host/hii/hii_platform.h"
#include "tests/support/host_fixture.h"
#include "uefi/protocol/smm_communication.h"

namespace {

// Drives the message channel with a hand-built region table and a fake protocol that records what
// it is handed. InstallTable publishes the table and points gDriver at the fake; a request then
// takes regions from the table, and FakeCommunicate stores the message and the region types of
// that moment in gSent before it writes an answer into the buffer. The tests compare that record
// with the table as it stands after the call. The fake is a plain function, so it shares its state
// with the tests through globals, and gTable must be set by InstallTable before a message is sent.
struct Sent {
  std::vector<UINT8> message;
  std::vector<UINT32> typesDuringSend;
};
std::vector<Sent> gSent;
// Borrowed from the fixture's table_, so it is valid only until that vector is reassigned or
// destroyed.
UINT8 *gTable;
EFI_STATUS gAnswerStatus;

// Entries of 40 bytes follow a 16-byte header, so the type of entry 2 is read at offset 96.
UINT32 RegionType(UINTN i) {
  UINT32 type;
  memcpy(&type, gTable + 16 + 40 * i, 4);
  return type;
}

EFI_STATUS EFIAPI FakeCommunicate(const EFI_SMM_COMMUNICATION_PROTOCOL *, VOID *Buffer, UINTN *Size) {
  Sent sent;
  const UINT8 *bytes = static_cast<const UINT8 *>(Buffer);
  // The copy has to be taken before the answer is written, because the answer goes into the same
  // buffer.
  sent.message.assign(bytes, bytes + *Size);
  UINT32 count;
  memcpy(&count, gTable + 4, 4);
  for (UINT32 i = 0; i < count; ++i) sent.typesDuringSend.push_back(RegionType(i));
  gSent.push_back(sent);
  // Answer: selector queries get 0x77, factory data gets gAnswerStatus.
  if (*Size == kPlatformQueryMessageSize) static_cast<UINT8 *>(Buffer)[25] = 0x77;
  // The status field sits at offset 40, after the 24-byte header, the operation byte at 24 and the
  // text address at 32.
  if (*Size == kFactoryDataMessageSize) memcpy(static_cast<UINT8 *>(Buffer) + 40, &gAnswerStatus, 8);
  return EFI_SUCCESS;
}

EFI_SMM_COMMUNICATION_PROTOCOL gFake = {FakeCommunicate};

class SmmChannelTest : public HostTest {
 protected:
  void SetUp() override {
    HostTest::SetUp();
    gSent.clear();
    gAnswerStatus = EFI_SUCCESS;
    Boot().AddSetupStep([](host::Boot &boot) { host::HiiPlatform::Install(boot); });
    ASSERT_EQ(EFI_SUCCESS, StartDriver());
  }
  // A table of `types.size()` entries of one page each; entry 0 first.
  void InstallTable(const std::vector<UINT32> &types) {
    table_.assign(16 + 40 * types.size(), 0);
    UINT32 count = static_cast<UINT32>(types.size());
    memcpy(table_.data() + 4, &count, 4);
    pages_.assign(types.size(), std::vector<UINT8>(4096, 0xCC));
    for (size_t i = 0; i < types.size(); ++i) {
      UINT8 *entry = table_.data() + 16 + 40 * i;
      memcpy(entry, &types[i], 4);
      UINT64 start = reinterpret_cast<UINT64>(pages_[i].data());
      UINT64 pages = 1;
      memcpy(entry + 8, &start, 8);
      memcpy(entry + 24, &pages, 8);
    }
    gTable = table_.data();
    ASSERT_EQ(EFI_SUCCESS, BootServices()->InstallConfigurationTable(&SMM_COMMUNICATION_REGION_TABLE_GUID, gTable));
    gDriver.SmmCommunication = &gFake;
  }
  std::vector<UINT8> table_;
  std::vector<std::vector<UINT8>> pages_;
};

TEST_F(SmmChannelTest, OnlyEntryZeroFreeMeansNoBuffer) {
  // Entry 0 is free but the channel never hands it out, and entry 1 is already taken, so both
  // calls must give up before sending.
  InstallTable({EfiConventionalMemory, EfiReservedMemoryType});
  FactoryDataRequest request = {kFactoryDataCheckFeatureByte, u"X", EFI_INVALID_PARAMETER};
  EXPECT_EQ(EFI_OUT_OF_RESOURCES, SubmitFactoryData(&request));
  UINT8 query[2] = {kQueryJumperRemoved, 0};
  QueryPlatform(query);
  EXPECT_EQ(0, query[1]);
  EXPECT_TRUE(gSent.empty());
}

TEST_F(SmmChannelTest, FactoryDataTakesTwoRegionsAndFreesBoth) {
  InstallTable({EfiConventionalMemory, EfiConventionalMemory, EfiConventionalMemory});
  // This differs both from the preset in the request and from success, so finding it afterwards
  // proves that the status was read from the answer.
  gAnswerStatus = EFI_CRC_ERROR;
  FactoryDataRequest request = {kFactoryDataStoreFeatureByte, u"AB.12", EFI_INVALID_PARAMETER};
  EXPECT_EQ(EFI_CRC_ERROR, SubmitFactoryData(&request));
  EXPECT_EQ(EFI_CRC_ERROR, request.Status);
  ASSERT_EQ(1u, gSent.size());
  const std::vector<UINT8> &m = gSent[0].message;
  ASSERT_EQ(kFactoryDataMessageSize, m.size());
  EXPECT_EQ(0, memcmp(m.data(), &kFactoryDataMessageGuid, 16));
  UINT64 length, address, status;
  memcpy(&length, m.data() + 16, 8);
  memcpy(&address, m.data() + 32, 8);
  memcpy(&status, m.data() + 40, 8);
  // The length leaves out the header: 48 bytes of message less 16 for the GUID and 8 for the
  // length itself.
  EXPECT_EQ(24u, length);
  EXPECT_EQ(kFactoryDataStoreFeatureByte, m[24]);
  // Message in region 1, text in region 2, both taken during the send.
  EXPECT_EQ(reinterpret_cast<UINT64>(pages_[2].data()), address);
  // Five characters and the terminator at two bytes each make 12, so the terminator must be copied
  // too.
  EXPECT_EQ(0, memcmp(pages_[2].data(), u"AB.12", 12));
  EXPECT_EQ((std::vector<UINT32>{EfiConventionalMemory, EfiReservedMemoryType, EfiReservedMemoryType}),
            gSent[0].typesDuringSend);
  // A taken region is marked reserved during the send and must be conventional again afterwards,
  // or later requests would run out of regions.
  EXPECT_EQ(EfiConventionalMemory, RegionType(1));
  EXPECT_EQ(EfiConventionalMemory, RegionType(2));
}

TEST_F(SmmChannelTest, TextLongerThanAnyRegionIsSentWithoutAddress) {
  InstallTable({EfiConventionalMemory, EfiConventionalMemory, EfiConventionalMemory});
  std::u16string text(3000, u'A');  // 6002 bytes: more than a page
  FactoryDataRequest request = {kFactoryDataStoreBuildId, text.c_str(), EFI_INVALID_PARAMETER};
  // The return value says nothing about the missing text, since the fake answers with
  // gAnswerStatus whatever the address is.
  SubmitFactoryData(&request);
  ASSERT_EQ(1u, gSent.size());
  UINT64 address;
  memcpy(&address, gSent[0].message.data() + 32, 8);
  EXPECT_EQ(0u, address);
}

TEST_F(SmmChannelTest, QueryCarriesTheSelectorAndReturnsTheAnswer) {
  // One free region besides entry 0 is enough here, because a query carries no separate text.
  InstallTable({EfiConventionalMemory, EfiConventionalMemory});
  UINT8 query[2] = {kQueryJumperRemoved, 0};
  QueryPlatform(query);
  EXPECT_EQ(0x77, query[1]);
  ASSERT_EQ(1u, gSent.size());
  EXPECT_EQ(kPlatformQueryMessageSize, gSent[0].message.size());
  EXPECT_EQ(kQueryJumperRemoved, gSent[0].message[24]);
}

TEST_F(SmmChannelTest, NoProtocolFreesTheRegionsAndLeavesThePresets) {
  InstallTable({EfiConventionalMemory, EfiConventionalMemory, EfiConventionalMemory});
  // This must follow InstallTable, which sets the fake again.
  gDriver.SmmCommunication = nullptr;  // and none installed on this platform
  FactoryDataRequest request = {kFactoryDataStoreBuildId, u"ID", EFI_INVALID_PARAMETER};
  // Nobody answers, so the status preset in the request is what the caller gets back.
  EXPECT_EQ(EFI_INVALID_PARAMETER, SubmitFactoryData(&request));
  UINT8 query[2] = {kQueryJumperRemoved, 0};
  QueryPlatform(query);
  EXPECT_EQ(0, query[1]);
  EXPECT_EQ(EfiConventionalMemory, RegionType(1));
  EXPECT_EQ(EfiConventionalMemory, RegionType(2));
  UINTN size = 4;
  EXPECT_EQ(EFI_INVALID_PARAMETER, SendCommBuffer(nullptr, nullptr));
  VOID *buffer = nullptr;
  EXPECT_EQ(EFI_INVALID_PARAMETER, AllocCommBuffer(&buffer, 0));
  (void)size;
}

}  // namespace
