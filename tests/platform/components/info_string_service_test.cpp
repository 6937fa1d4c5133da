// The information string service over the driver's locator and the host HII
// string protocol.
#include <string>
#include <vector>

#include "driver/info/info_string_map.h"
#include "tests/support/setup_fixture.h"
#include "uefi/platform/info_string_service_protocol.h"
#include "uefi/protocol/hii_string.h"

namespace {

// Each test changes an information string through the located service and then reads the result
// straight from the HII database, so the service's own status is never the only evidence. main_ is
// the string package list that holds the line, and languages_ lists the languages it has to be set
// in.
class InfoStringServiceTest : public SetupTest {
 protected:
  void SetUp() override {
    SetupTest::SetUp();
    ASSERT_EQ(EFI_SUCCESS, StartDriver());
    ASSERT_EQ(EFI_SUCCESS, BootServices()->LocateProtocol(&kInfoStringServiceProtocolGuid, nullptr,
                                                          reinterpret_cast<VOID **>(&service_)));
    EFI_STRING_ID id = 0;
    ASSERT_EQ(EFI_SUCCESS, LocateInfoString(3, &main_, &id));
    languages_ = Hii().Database().Languages(*Hii().Database().Find(main_));
    // With a single language a failure could never come after a successful set, and the restoring
    // of old texts would go untested.
    ASSERT_GT(languages_.size(), 1u);
  }
  void TearDown() override {
    // Puts the real SetString back before the base fixture is torn down, for a test that ended
    // with the failing one in place.
    if (savedSetString_ != nullptr) Hii().StringProtocol()->SetString = savedSetString_;
    SetupTest::TearDown();
  }
  std::u16string Text(const std::string &language, EFI_STRING_ID id = 281) {
    std::u16string text;
    Hii().Database().LookUpString(*Hii().Database().Find(main_), language, id, text);
    return text;
  }
  // Follows the order of languages_, so two snapshots can be compared as a whole.
  std::vector<std::u16string> AllTexts() {
    std::vector<std::u16string> texts;
    for (const std::string &l : languages_) texts.push_back(Text(l));
    return texts;
  }

  // SetString that fails at the call numbered FailAt (from 1) of this boot.
  static EFI_STATUS EFIAPI FailingSetString(const EFI_HII_STRING_PROTOCOL *This, EFI_HII_HANDLE List, EFI_STRING_ID Id,
                                            const CHAR8 *Language, const CHAR16 *String, const EFI_FONT_INFO *Font) {
    // Only the one call fails. With failAt_ at 2 the first call goes through, the second fails
    // without touching the text, and the third and later go through again, so the calls that put
    // old texts back can succeed.
    if (++calls_ == failAt_) return EFI_OUT_OF_RESOURCES;
    return savedSetString_(This, List, Id, Language, String, Font);
  }
  // The real function must be back in the protocol before this is called again. Otherwise
  // savedSetString_ would hold FailingSetString itself, and the forwarding call would never end.
  void FailSetStringAt(int n) {
    calls_ = 0;
    failAt_ = n;
    savedSetString_ = Hii().StringProtocol()->SetString;
    Hii().StringProtocol()->SetString = FailingSetString;
  }

  InfoStringServiceProtocol *service_ = nullptr;
  EFI_HII_HANDLE main_ = nullptr;
  std::vector<std::string> languages_;
  // Static because SetString is a plain function pointer and its replacement has no fixture object
  // to reach.
  static inline int calls_ = 0;
  static inline int failAt_ = 0;
  static inline decltype(EFI_HII_STRING_PROTOCOL::SetString) savedSetString_ = nullptr;
};

TEST_F(InfoStringServiceTest, SetsTheLineInEveryLanguageAndKeepsNoReference) {
  std::u16string text = u"Bench Unit 7";
  std::vector<CHAR16> buffer(text.begin(), text.end());
  buffer.push_back(0);
  ASSERT_EQ(EFI_SUCCESS, service_->SetInfoString(3, buffer.data()));
  // Overwrites the caller's buffer, terminator included. Had the service kept the pointer instead
  // of the text, the languages would now read as X's.
  buffer.assign(buffer.size(), u'X');
  for (const std::string &l : languages_) EXPECT_EQ(text, Text(l)) << l;
}

TEST_F(InfoStringServiceTest, RefusesWhatItCannotSet) {
  std::vector<std::u16string> before = AllTexts();
  EXPECT_EQ(EFI_INVALID_PARAMETER, service_->SetInfoString(3, nullptr));
  EXPECT_EQ(EFI_NOT_FOUND, service_->SetInfoString(109, u"x"));
  EXPECT_EQ(EFI_INVALID_PARAMETER, service_->SetInfoString(115, u"x"));
  // The low 32 bits of this number are zero, so a lookup that cut it to 32 bits would search for 0
  // instead.
  EXPECT_EQ(EFI_NOT_FOUND, service_->SetInfoString(0x100000000ULL, u"x"));
  EXPECT_EQ(before, AllTexts());
}

// A language that cannot be set, early or late: the languages set before it
// get their old text back.
TEST_F(InfoStringServiceTest, AFailureLeavesTheLineAsItWas) {
  std::vector<std::u16string> before = AllTexts();
  for (int failAt : {1, 2, static_cast<int>(languages_.size())}) {
    FailSetStringAt(failAt);
    EXPECT_EQ(EFI_OUT_OF_RESOURCES, service_->SetInfoString(3, u"Half done")) << failAt;
    // Restored inside the loop, so that the next FailSetStringAt saves the real function.
    Hii().StringProtocol()->SetString = savedSetString_;
    EXPECT_EQ(before, AllTexts()) << failAt;
  }
}

TEST_F(InfoStringServiceTest, AllocationFailuresLeaveNothingAndNoChange) {
  // The snapshot is taken anew in each run. The block count must match after success as well:
  // setting a line may not leave a pool block behind.
  uint64_t failures = SweepAllocationFailures([&](uint64_t nth) {
    std::vector<std::u16string> before = AllTexts();
    size_t blocks = Pool().LiveBlocks();
    EFI_STATUS status = service_->SetInfoString(3, u"Swept");
    EXPECT_EQ(blocks, Pool().LiveBlocks()) << nth;
    if (status == EFI_SUCCESS) {
      EXPECT_EQ(u"Swept", Text("en-US"));
    } else {
      EXPECT_EQ(before, AllTexts()) << nth;
    }
  });
  // Guards against a sweep that passes because hardly any allocation was ever made to fail.
  EXPECT_GT(failures, 2u);
}

}  // namespace
