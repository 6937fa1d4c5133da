// Cache sizes and the cache line of each processor.
#include <string>

#include "driver/info/cache_lines.h"
#include "tests/driver/info/info_fixture.h"

namespace {

TEST(FormatCacheSize, LargestUnitThatDivides) {
  struct Case {
    UINT16 word;
    std::u16string text;
  };
  const Case cases[] = {
      {0, u"0"},          {32, u"32 KB"},    {64, u"64 KB"},     {256, u"256 KB"},        {1024, u"1 MB"},
      {1536, u"1536 KB"}, {0x8060, u"6 MB"}, {0x8001, u"64 KB"}, {0xFFFF, u"2097088 KB"}, {0x8000 | 16384, u"1 GB"},
  };
  for (const Case &c : cases) {
    CHAR16 text[kCacheSizeTextLength];
    FormatCacheSize(text, c.word);
    EXPECT_EQ(c.text, std::u16string(text)) << c.word;
  }
}

// Builds an SMBIOS type 7 record. The low three bits of configuration hold the level minus one, so
// 0x180 is level 1 and 0x182 is level 3. The size word is written twice, as maximum and as
// installed size.
host::SmbiosRecord Cache(uint16_t handle, uint16_t configuration, uint16_t installed, uint8_t type) {
  return Record(7, handle)
      .String("C")
      .Word(configuration)
      .Word(installed)
      .Word(installed)
      .Word(0x20)
      .Word(0x20)
      .Byte(0)
      .Byte(5)
      .Byte(type)
      .Byte(1)
      .Done();
}

// Builds an SMBIOS type 4 record, where l1, l2 and l3 are the handles of cache records, not sizes.
host::SmbiosRecord Processor(uint16_t handle, uint16_t l1, uint16_t l2, uint16_t l3) {
  return Record(4, handle)
      .String("CPU")
      .Byte(3)
      .Byte(0xFE)
      .String("M")
      .Qword(0x906A3)
      .String("P")
      .Byte(0)
      .Word(100)
      .Word(5000)
      .Word(3000)
      .Byte(0x41)
      .Byte(0)
      .Word(l1)
      .Word(l2)
      .Word(l3)
      .PadTo(0x30)
      .Done();
}

using CacheLinesTest = RecordedInfoTest;

TEST_F(CacheLinesTest, SumsLevelOneAndTakesTheProcessorsOwnCaches) {
  SetRecords({Cache(0x700, 0x180, 32, 4), Cache(0x701, 0x180, 32, 3), Cache(0x702, 0x181, 256, 5),
              Cache(0x703, 0x182, 0x8060, 5), Cache(0x712, 0x181, 1024, 5), Cache(0x713, 0x182, 0x8010, 5),
              Processor(0x400, 0x700, 0x702, 0x703), Processor(0x401, 0x710, 0x712, 0x713)});
  Fill();
  // Level 1 is 32 + 32 KB from records 0x700 and 0x701, although the processor names only the
  // first.
  EXPECT_EQ(u"64 KB / 256 KB / 6 MB", Got(41));
  // Level 1 by type (no record has its handle), its own level 2 and 3.
  EXPECT_EQ(u"64 KB / 1 MB / 1 MB", Got(42));
}

TEST_F(CacheLinesTest, ProcessorWithoutCacheRecords) {
  SetRecords({Processor(0x400, 0x700, 0x701, 0x702)});
  Fill();
  EXPECT_EQ(u"0 / 0 / 0", Got(41));
  EXPECT_EQ(u"<unset>", Got(42));
}

}  // namespace
