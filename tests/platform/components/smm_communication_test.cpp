#include "platform/components/smm/smm_communication.h"

#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "platform/components/smm/factory_variables.h"
#include "platform/components/smm/feature_byte.h"
#include "tests/support/feature_byte_text.h"
#include "tests/support/host_fixture.h"
#include "uefi/platform/smm_messages.h"

namespace {

constexpr UINTN kPage = 4096;

class SmmTest : public HostTest {
 protected:
  void SetUp() override {
    HostTest::SetUp();
    // The answers to the two platform queries, then three free regions of two pages each. The
    // table and query tests depend on these numbers.
    platform::SmmConfig config = {{1, 0}, 3, 2};
    ASSERT_EQ(EFI_SUCCESS, platform::InstallSmmCommunication(SystemTable(), &config));
    VOID *p = nullptr;
    ASSERT_EQ(EFI_SUCCESS, BootServices()->LocateProtocol(&EFI_SMM_COMMUNICATION_PROTOCOL_GUID, nullptr, &p));
    smm = static_cast<EFI_SMM_COMMUNICATION_PROTOCOL *>(p);
    table = static_cast<UINT8 *>(Boot().ConfigurationTable(SMM_COMMUNICATION_REGION_TABLE_GUID));
    ASSERT_NE(nullptr, table);
  }

  // Copies a descriptor out of the table, which has a 16-byte header followed by 40-byte entries:
  // entry 2 starts at 16 + 80 = 96. The copy avoids any demand on the table's alignment. The index
  // is not checked, so it must stay below the count in the header.
  EFI_MEMORY_DESCRIPTOR Entry(UINT32 i) {
    EFI_MEMORY_DESCRIPTOR d;
    std::memcpy(&d, table + 16 + 40 * i, sizeof(d));
    return d;
  }
  // The physical address is used directly as a pointer, which works because the host's regions are
  // ordinary memory of this process.
  UINT8 *Region(UINT32 i) { return reinterpret_cast<UINT8 *>(static_cast<UINTN>(Entry(i).PhysicalStart)); }

  // Builds a message at Buffer and sends it; returns Communicate's status.
  EFI_STATUS Send(UINT8 *buffer, const EFI_GUID &guid, const void *payload, UINTN length) {
    // The header is the GUID in bytes 0 to 15 and the payload length in bytes 16 to 23; the
    // payload starts at 24. The buffer needs room for 24 + length bytes, as Send writes before the
    // service can refuse anything.
    std::memcpy(buffer, &guid, 16);
    UINT64 len = length;
    std::memcpy(buffer + 16, &len, 8);
    std::memcpy(buffer + 24, payload, length);
    UINTN size = 24 + length;
    return smm->Communicate(smm, buffer, &size);
  }

  UINT8 Query(UINT8 selector) {
    PlatformQueryPayload q = {selector, 0};
    EXPECT_EQ(EFI_SUCCESS, Send(Region(1), kPlatformQueryMessageGuid, &q, sizeof(q)));
    // The answer is the second byte of the payload, hence 24 + 1. It was sent as 0, so a selector
    // nobody answers reads as 0.
    return Region(1)[25];
  }

  // Places Text (with its NUL) in region 2 and sends a factory message of
  // Kind from region 1; returns the Status the handler left.
  EFI_STATUS Factory(UINT8 kind, const std::u16string &text) {
    // The text has a region of its own so that it cannot overlap the message, which Send writes
    // afterwards.
    std::memcpy(Region(2), text.c_str(), (text.size() + 1) * 2);
    return FactoryAt(kind, Entry(2).PhysicalStart);
  }
  EFI_STATUS FactoryAt(UINT8 kind, UINT64 textAddress) {
    FactoryDataPayload f = {};
    f.Kind = kind;
    f.TextAddress = textAddress;
    // Preset to an error, so a handler that forgot to write its status could not pass for a
    // success.
    f.Status = EFI_INVALID_PARAMETER;
    EXPECT_EQ(EFI_SUCCESS, Send(Region(1), kFactoryDataMessageGuid, &f, sizeof(f)));
    UINT64 status;
    // The status lies 16 bytes into the payload, at byte 40 of the message. It is read from the
    // region because the handler works on that copy and not on f.
    std::memcpy(&status, Region(1) + 24 + 16, 8);
    return status;
  }

  EFI_SMM_COMMUNICATION_PROTOCOL *smm = nullptr;
  UINT8 *table = nullptr;
};

// The default machine's feature byte, and the same with one code changed.
const std::u16string kGoodFeatureByte = u"A1B2C4D7E3F1G2H5K1M3N2P7R1S4T2W1.1F";

TEST_F(SmmTest, RegionTableHasEntryZeroAndFreeRegionsOfPages) {
  UINT32 header[4];
  std::memcpy(header, table, sizeof(header));
  EXPECT_EQ(SMM_COMMUNICATION_REGION_TABLE_VERSION, header[0]);
  EXPECT_EQ(4u, header[1]);  // entry 0 and three free regions
  // The descriptor size in the header has to match the structure that Entry copies and the step of
  // 40 it uses.
  EXPECT_EQ(sizeof(EFI_MEMORY_DESCRIPTOR), header[2]);
  for (UINT32 i = 0; i < 4; ++i) {
    EFI_MEMORY_DESCRIPTOR d = Entry(i);
    EXPECT_EQ(EfiConventionalMemory, d.Type) << i;
    // Entry 0 has one page whatever the configuration says; the two pages apply to the free
    // regions.
    EXPECT_EQ(i == 0 ? 1u : 2u, d.NumberOfPages) << i;
    EXPECT_NE(0u, d.PhysicalStart) << i;
    EXPECT_EQ(0u, d.PhysicalStart % kPage) << i;
    for (UINT32 k = 0; k < i; ++k) {  // regions do not overlap
      EFI_MEMORY_DESCRIPTOR o = Entry(k);
      // Two ranges are apart when one starts at or after the other's end; touching ranges are
      // allowed. Comparing with lower indexes alone covers each pair once.
      EXPECT_TRUE(d.PhysicalStart >= o.PhysicalStart + o.NumberOfPages * kPage ||
                  o.PhysicalStart >= d.PhysicalStart + d.NumberOfPages * kPage);
    }
  }
}

TEST_F(SmmTest, PlatformQueryAnswersSelectorsFromConfiguration) {
  EXPECT_EQ(1, Query(kQueryPlatformSupport));
  EXPECT_EQ(0, Query(kQueryJumperRemoved));
  EXPECT_EQ(0, Query(7));  // unknown selector: no answer
}

TEST_F(SmmTest, CommunicateAcceptsOnlyWholeMessagesInsideRegions) {
  PlatformQueryPayload q = {0, 0};
  UINT8 outside[64] = {};
  // A buffer on the stack is well formed but lies in no region, so it is refused before its
  // content matters.
  EXPECT_EQ(EFI_ACCESS_DENIED, Send(outside, kPlatformQueryMessageGuid, &q, sizeof(q)));
  EXPECT_EQ(0, outside[25]);

  // A message whose payload would run past the end of its region: only the
  // header is written there.
  EFI_MEMORY_DESCRIPTOR d = Entry(1);
  // Exactly the header fits: the message needs 24 + 2 = 26 bytes and 24 are left. It is written by
  // hand because Send would put the payload past the region's end.
  UINT8 *tail = Region(1) + d.NumberOfPages * kPage - 24;
  std::memcpy(tail, &kPlatformQueryMessageGuid, 16);
  UINT64 two = 2;
  std::memcpy(tail + 16, &two, 8);
  UINTN tailSize = 26;
  EXPECT_EQ(EFI_ACCESS_DENIED, smm->Communicate(smm, tail, &tailSize));
  // With no size given, the length in the header leads to the same 26 bytes and the same refusal.
  EXPECT_EQ(EFI_ACCESS_DENIED, smm->Communicate(smm, tail, nullptr));

  // MessageLength beyond the size the caller gave, and a payload too short.
  UINT8 *m = Region(1);
  EXPECT_EQ(EFI_SUCCESS, Send(m, kPlatformQueryMessageGuid, &q, sizeof(q)));
  // One byte less than the 24 + 2 the header asks for.
  UINTN small = 25;
  EXPECT_EQ(EFI_BAD_BUFFER_SIZE, smm->Communicate(smm, m, &small));
  EXPECT_EQ(EFI_BAD_BUFFER_SIZE, Send(m, kPlatformQueryMessageGuid, &q, 1));
  // Two bytes are enough for a platform query but not for a factory message, so the minimum
  // depends on the GUID.
  EXPECT_EQ(EFI_BAD_BUFFER_SIZE, Send(m, kFactoryDataMessageGuid, &q, 2));

  // Without CommSize the header's length decides.
  EXPECT_EQ(EFI_SUCCESS, Send(m, kPlatformQueryMessageGuid, &q, sizeof(q)));
  // The message is sent afresh just before, since the earlier refusals left a shorter length in
  // the header.
  EXPECT_EQ(EFI_SUCCESS, smm->Communicate(smm, m, nullptr));

  const EFI_GUID unknown = {0x1, 0x2, 0x3, {4, 5, 6, 7, 8, 9, 10, 11}};
  EXPECT_EQ(EFI_NOT_FOUND, Send(m, unknown, &q, sizeof(q)));
}

// Runs Change after each read the SMM side makes from a communication
// buffer, with the read's number (0 the header, 1 the payload, 2 a text) and
// the bytes read; counts the reads.
class BufferChanger {
 public:
  using Change = std::function<void(int read, UINT8 *source, UINTN size)>;
  BufferChanger(EFI_SMM_COMMUNICATION_PROTOCOL *smm, Change change) : smm_(smm), change_(std::move(change)) {
    EXPECT_EQ(EFI_SUCCESS, platform::SetSmmBufferReadHook(smm_, &BufferChanger::AfterRead, this));
  }
  ~BufferChanger() { platform::SetSmmBufferReadHook(smm_, nullptr, nullptr); }
  int Reads() const { return reads_; }

 private:
  static VOID AfterRead(VOID *context, VOID *source, UINTN size) {
    auto *self = static_cast<BufferChanger *>(context);
    self->change_(self->reads_++, static_cast<UINT8 *>(source), size);
  }
  EFI_SMM_COMMUNICATION_PROTOCOL *smm_;
  Change change_;
  int reads_ = 0;
};

TEST_F(SmmTest, PlatformQueryIsAnsweredFromWhatWasReadOnce) {
  // Configuration {1, 0}: selector 0 answers 1, selector 1 answers 0.
  struct Case {
    UINT8 sent;
    UINT8 changedTo;  // written over the selector right after it was read
    UINT8 answer;
  } cases[] = {
      {kQueryJumperRemoved, kQueryPlatformSupport, 0},
      {kQueryPlatformSupport, 0xFF, 1},  // 0xFF would index past the two answers
      {7, kQueryPlatformSupport, 0},     // unknown selector: no answer
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(int(c.sent));
    BufferChanger changer(smm, [&](int read, UINT8 *source, UINTN size) {
      if (read == 0) {  // the header: now names the other handler and a length past the region
        std::memcpy(source, &kFactoryDataMessageGuid, 16);
        std::memset(source + 16, 0xFF, 8);
      }
      if (read == 1) source[0] = c.changedTo;
    });
    PlatformQueryPayload q = {c.sent, 0};
    EXPECT_EQ(EFI_SUCCESS, Send(Region(1), kPlatformQueryMessageGuid, &q, sizeof(q)));
    EXPECT_EQ(2, changer.Reads());  // the header and the payload, once each
    EXPECT_EQ(c.answer, Region(1)[25]);
  }
}

TEST_F(SmmTest, FactoryDataIsCheckedAndStoredFromWhatWasReadOnce) {
  // Right after each read: the kind becomes "store", the text address moves
  // to another text, and the text becomes one the check refuses.
  const std::u16string other = u"B2.00";
  std::memcpy(Region(3), other.c_str(), (other.size() + 1) * 2);
  auto change = [&](int read, UINT8 *source, UINTN size) {
    if (read == 1) {
      source[0] = kFactoryDataStoreFeatureByte;
      UINT64 elsewhere = Entry(3).PhysicalStart;
      std::memcpy(source + 8, &elsewhere, 8);
    }
    if (read == 2) std::memcpy(source, u"A1.00", 12);
  };
  struct Case {
    UINT8 kind;
    bool stored;
  } cases[] = {{kFactoryDataCheckFeatureByte, false}, {kFactoryDataStoreFeatureByte, true}};
  for (const Case &c : cases) {
    SCOPED_TRACE(int(c.kind));
    BufferChanger changer(smm, change);
    EXPECT_EQ(EFI_SUCCESS, Factory(c.kind, kGoodFeatureByte));
    EXPECT_EQ(3, changer.Reads());
    auto config = GetVariable(u"FactoryConfig", platform::kFactoryVariableGuid);
    ASSERT_EQ(c.stored, config.has_value());
    if (c.stored) EXPECT_EQ(kGoodFeatureByte, std::u16string(reinterpret_cast<const char16_t *>(config->data())));
  }
  UINT8 notOurs[sizeof(EFI_SMM_COMMUNICATION_PROTOCOL)] = {};
  EXPECT_EQ(EFI_INVALID_PARAMETER, platform::SetSmmBufferReadHook(
                                       reinterpret_cast<EFI_SMM_COMMUNICATION_PROTOCOL *>(notOurs), nullptr, nullptr));
}

TEST_F(SmmTest, FeatureByteCheckAcceptsTheDefaultAndRefusesACorruptedOne) {
  std::u16string corrupted = kGoodFeatureByte;
  corrupted[3] = u'3';  // B2 -> B3: the check no longer matches
  struct Case {
    std::u16string text;
    EFI_STATUS status;
  } cases[] = {
      {kGoodFeatureByte, EFI_SUCCESS},
      {u"A1B2C4D7E3F1G2H5K1M3N2P7R1S4T2W1.1f", EFI_SUCCESS},  // check digits in either case
      {corrupted, EFI_CRC_ERROR},
      {u"A1B2C4D7E3F1G2H5K1M3N2P7R1S4T2W1.1E", EFI_CRC_ERROR},
      {u"A1B2C4D7E3F1G2H5K1M3N2P7R1S4T2W1", EFI_CRC_ERROR},    // no check
      {u"A1B2C4D7E3F1G2H5K1M3N2P7R1S4T2W.1F", EFI_CRC_ERROR},  // odd number of code characters
      {u"A1B2 C4.00", EFI_CRC_ERROR},                          // a blank is no code character
      {u"", EFI_CRC_ERROR},
      {u" ", EFI_CRC_ERROR},
      {std::u16string(250, u'A'), EFI_BAD_BUFFER_SIZE},
  };
  for (const Case &c : cases) {
    EXPECT_EQ(c.status, Factory(kFactoryDataCheckFeatureByte, c.text)) << std::string(c.text.begin(), c.text.end());
  }
  // The check stores nothing.
  EXPECT_FALSE(GetVariable(u"FactoryConfig", platform::kFactoryVariableGuid));
}

TEST_F(SmmTest, FeatureByteRuleIsCrc8OfTheCodes) {
  // CRC-8 (0x07, init 0) of "123456789" is 0xF4, the polynomial's check value.
  const char16_t digits[] = u"123456789";
  EXPECT_EQ(0xF4, platform::FeatureByteCrc8(digits, 9));
  std::u16string longest(246, u'Z');  // 246 codes, the period and the check: 249
  longest = WithFeatureByteCheck(longest);
  EXPECT_EQ(EFI_SUCCESS, platform::CheckFeatureByte(longest.c_str(), longest.size()));
}

TEST_F(SmmTest, StoresFactoryConfigAndBuildIdUnderTheFactoryGuid) {
  EXPECT_EQ(EFI_SUCCESS, Factory(kFactoryDataStoreFeatureByte, kGoodFeatureByte));
  UINT32 attributes = 0;
  auto config = GetVariable(u"FactoryConfig", platform::kFactoryVariableGuid, &attributes);
  ASSERT_TRUE(config);
  EXPECT_EQ(kNvBsRt, attributes);
  ASSERT_EQ(platform::kFactoryConfigSize, config->size());
  std::vector<UINT8> expected(platform::kFactoryConfigSize, 0);
  std::memcpy(expected.data(), kGoodFeatureByte.c_str(), kGoodFeatureByte.size() * 2);
  EXPECT_EQ(expected, *config);

  // An invalid feature byte is refused and the stored one stays.
  EXPECT_EQ(EFI_CRC_ERROR, Factory(kFactoryDataStoreFeatureByte, u"A1.00"));
  EXPECT_EQ(expected, *GetVariable(u"FactoryConfig", platform::kFactoryVariableGuid));

  // BuildId: text in its 55-character slot, the last two bytes kept.
  std::vector<UINT8> old(platform::kBuildIdSize, 0x55);
  ASSERT_EQ(EFI_SUCCESS, SetVariable(u"BuildId", platform::kFactoryVariableGuid, kNvBsRt, old));
  EXPECT_EQ(EFI_SUCCESS, Factory(kFactoryDataStoreBuildId, u"RW16G2-2025.04-B02"));
  auto build = GetVariable(u"BuildId", platform::kFactoryVariableGuid, &attributes);
  ASSERT_TRUE(build);
  EXPECT_EQ(kNvBsRt, attributes);
  ASSERT_EQ(platform::kBuildIdSize, build->size());
  std::u16string stored(reinterpret_cast<const char16_t *>(build->data()));
  EXPECT_EQ(u"RW16G2-2025.04-B02", stored);
  for (size_t i = stored.size() * 2; i < platform::kBuildIdSlotSize; ++i) EXPECT_EQ(0, (*build)[i]) << i;
  EXPECT_EQ(0x55, (*build)[110]);
  EXPECT_EQ(0x55, (*build)[111]);

  struct Case {
    UINT8 kind;
    std::u16string text;
    EFI_STATUS status;
  } refusals[] = {
      {kFactoryDataStoreBuildId, std::u16string(55, u'9'), EFI_BAD_BUFFER_SIZE},
      {kFactoryDataStoreBuildId, u"tab\there", EFI_INVALID_PARAMETER},
      {3, u"anything", EFI_UNSUPPORTED},
  };
  for (const Case &c : refusals) EXPECT_EQ(c.status, Factory(c.kind, c.text)) << int(c.kind);
  EXPECT_EQ(u"RW16G2-2025.04-B02", std::u16string(reinterpret_cast<const char16_t *>(
                                       GetVariable(u"BuildId", platform::kFactoryVariableGuid)->data())));
  EXPECT_EQ(EFI_SUCCESS, Factory(kFactoryDataStoreBuildId, u""));  // an empty build ID clears it
}

TEST_F(SmmTest, TextIsReadOnlyInsideItsRegion) {
  // No terminator before the region ends: refused, nothing read past it.
  EFI_MEMORY_DESCRIPTOR d = Entry(3);
  UINT8 *region = Region(3);
  std::memset(region, 'A', d.NumberOfPages * kPage);
  // With every odd byte cleared the region reads as an unbroken run of 'A' characters up to its
  // last byte, with no zero character to stop at.
  for (UINTN i = 1; i < d.NumberOfPages * kPage; i += 2) region[i] = 0;
  // Eight bytes before the end leave four characters; adding 7 below leaves half a character,
  // which must not be completed from outside.
  UINT64 lastChars = d.PhysicalStart + d.NumberOfPages * kPage - 8;
  EXPECT_EQ(EFI_INVALID_PARAMETER, FactoryAt(kFactoryDataCheckFeatureByte, lastChars));
  EXPECT_EQ(EFI_INVALID_PARAMETER, FactoryAt(kFactoryDataCheckFeatureByte, lastChars + 7));  // one byte left

  UINT16 text[] = {'A', '1', 0};
  EXPECT_EQ(EFI_ACCESS_DENIED, FactoryAt(kFactoryDataCheckFeatureByte, reinterpret_cast<UINTN>(text)));
  // A zero address counts as a missing text and gets another status than an address outside the
  // regions.
  EXPECT_EQ(EFI_INVALID_PARAMETER, FactoryAt(kFactoryDataStoreFeatureByte, 0));

  // An odd address is read bytewise.
  std::u16string good = kGoodFeatureByte;
  std::memcpy(region + 1, good.c_str(), (good.size() + 1) * 2);
  EXPECT_EQ(EFI_SUCCESS, FactoryAt(kFactoryDataCheckFeatureByte, d.PhysicalStart + 1));
}

TEST_F(SmmTest, BadConfigurationAndAllocationFailuresInstallNothing) {
  // A free count equal to the maximum is already too many, because entry 0 is a region as well.
  platform::SmmConfig tooMany = {{0, 0}, platform::kMaxCommRegions, 1};
  platform::SmmConfig noPages = {{0, 0}, 2, 0};
  EXPECT_EQ(EFI_INVALID_PARAMETER, platform::InstallSmmCommunication(SystemTable(), &tooMany));
  EXPECT_EQ(EFI_INVALID_PARAMETER, platform::InstallSmmCommunication(SystemTable(), &noPages));
  EXPECT_EQ(EFI_INVALID_PARAMETER, platform::InstallSmmCommunication(SystemTable(), nullptr));

  // SetUp has installed the service in this boot; only a new one starts without the table whose
  // absence is checked below.
  Reboot();
  platform::SmmConfig config = {{0, 0}, 2, 1};
  // Fails the first allocation, then the second, and so on, until an install needs fewer than n
  // allocations and succeeds. Each failed attempt must give back its blocks and pages and leave no
  // table behind, so the next attempt starts from the same state.
  for (uint64_t n = 1;; ++n) {
    size_t blocks = Pool().LiveBlocks(), pages = Pool().LivePages();
    Pool().FailAllocation(n);
    EFI_STATUS s = platform::InstallSmmCommunication(SystemTable(), &config);
    // Cleared before the checks, so that a pending failure cannot hit an allocation the checks
    // make.
    Pool().ClearFailures();
    if (s == EFI_SUCCESS) break;
    EXPECT_EQ(EFI_OUT_OF_RESOURCES, s) << n;
    EXPECT_EQ(blocks, Pool().LiveBlocks()) << n;
    EXPECT_EQ(pages, Pool().LivePages()) << n;
    EXPECT_EQ(nullptr, Boot().ConfigurationTable(SMM_COMMUNICATION_REGION_TABLE_GUID)) << n;
    // Ends the loop if the install never succeeds.
    ASSERT_LT(n, 20u);
  }
}

}  // namespace
