#include "tests/support/host_fixture.h"

namespace {

constexpr EFI_GUID kGuid = {0x1b7c9d2e, 0x4f30, 0x4a61, {0x8e, 0x15, 0x2c, 0x9d, 0x70, 0x3a, 0x11, 0x5f}};
// Differs from kGuid in the last byte alone, so a comparison that stops early would confuse the
// two.
constexpr EFI_GUID kOtherGuid = {0x1b7c9d2e, 0x4f30, 0x4a61, {0x8e, 0x15, 0x2c, 0x9d, 0x70, 0x3a, 0x11, 0x60}};

class Variables : public HostTest {};

struct SetCase {
  const char *what;
  UINT32 attributes;
  UINTN size;
  EFI_STATUS expected;
};

TEST_F(Variables, SetVariableChecksAttributes) {
  const SetCase cases[] = {
      {"volatile boot-service", kBs, 2, EFI_SUCCESS},
      {"volatile runtime", kBsRt, 2, EFI_SUCCESS},
      {"non-volatile", kNvBsRt, 2, EFI_SUCCESS},
      {"runtime without boot-service", EFI_VARIABLE_RUNTIME_ACCESS, 2, EFI_INVALID_PARAMETER},
      {"non-volatile runtime without boot-service", EFI_VARIABLE_NON_VOLATILE | EFI_VARIABLE_RUNTIME_ACCESS, 2,
       EFI_INVALID_PARAMETER},
      {"non-volatile without access", EFI_VARIABLE_NON_VOLATILE, 2, EFI_INVALID_PARAMETER},
      {"unknown bit", kNvBs | 0x100, 2, EFI_INVALID_PARAMETER},
      {"hardware error record without runtime", kNvBs | EFI_VARIABLE_HARDWARE_ERROR_RECORD, 2, EFI_INVALID_PARAMETER},
      {"time-based authenticated write", kNvBsRt | EFI_VARIABLE_TIME_BASED_AUTHENTICATED_WRITE_ACCESS, 2,
       EFI_UNSUPPORTED},
      {"deleting a missing variable", kNvBs, 0, EFI_NOT_FOUND},
      {"attributes 0 on a missing variable", 0, 2, EFI_NOT_FOUND},
      {"larger than a variable may be", kNvBs, host::VariableStore::kMaxVariableSize, EFI_INVALID_PARAMETER},
  };
  // As large as the largest size in the table, so no case reads past the end. A data size equal to
  // kMaxVariableSize is already refused.
  std::vector<UINT8> data(host::VariableStore::kMaxVariableSize, 0x5A);
  for (const auto &c : cases) {
    EXPECT_EQ(c.expected, RuntimeServices()->SetVariable(u"Case", &kGuid, c.attributes, c.size, data.data())) << c.what;
    // Without this, the variable left by an earlier case would be found by the ones that expect
    // EFI_NOT_FOUND. The status is ignored because refused cases leave nothing to delete.
    DeleteVariable(u"Case", kGuid);
  }
  EXPECT_EQ(EFI_INVALID_PARAMETER, RuntimeServices()->SetVariable(u"", &kGuid, kBs, 1, data.data()));
  EXPECT_EQ(EFI_INVALID_PARAMETER, RuntimeServices()->SetVariable(u"X", nullptr, kBs, 1, data.data()));
  EXPECT_EQ(EFI_INVALID_PARAMETER, RuntimeServices()->SetVariable(u"X", &kGuid, kBs, 1, nullptr));
}

TEST_F(Variables, GetVariableReportsSizeAndAttributes) {
  ASSERT_EQ(EFI_SUCCESS, SetVariable(u"Three", kGuid, kNvBsRt, {1, 2, 3}));
  UINT8 buffer[8] = {};
  UINT32 attributes = 0;
  UINTN size = 2;
  // Two bytes of room for three bytes of data: the call reports the size needed and the
  // attributes, but leaves the buffer untouched.
  EXPECT_EQ(EFI_BUFFER_TOO_SMALL, RuntimeServices()->GetVariable(u"Three", &kGuid, &attributes, &size, buffer));
  EXPECT_EQ(3u, size);
  EXPECT_EQ(kNvBsRt, attributes);
  EXPECT_EQ(0, buffer[0]);
  size = 0;
  // Size 0 with a null buffer is the usual way to ask for the size. A null buffer with enough room
  // stated, as in the next call, is an error.
  EXPECT_EQ(EFI_BUFFER_TOO_SMALL, RuntimeServices()->GetVariable(u"Three", &kGuid, nullptr, &size, nullptr));
  EXPECT_EQ(3u, size);
  size = sizeof(buffer);
  EXPECT_EQ(EFI_INVALID_PARAMETER, RuntimeServices()->GetVariable(u"Three", &kGuid, nullptr, &size, nullptr));
  attributes = 0;
  EXPECT_EQ(EFI_SUCCESS, RuntimeServices()->GetVariable(u"Three", &kGuid, &attributes, &size, buffer));
  EXPECT_EQ(3u, size);
  EXPECT_EQ(kNvBsRt, attributes);
  EXPECT_EQ(3, buffer[2]);
  EXPECT_EQ(EFI_NOT_FOUND, RuntimeServices()->GetVariable(u"Three", &kOtherGuid, nullptr, &size, buffer));
  // A prefix of an existing name must not match.
  EXPECT_EQ(EFI_NOT_FOUND, RuntimeServices()->GetVariable(u"Thre", &kGuid, nullptr, &size, buffer));
  EXPECT_EQ(EFI_INVALID_PARAMETER, RuntimeServices()->GetVariable(u"Three", &kGuid, nullptr, nullptr, buffer));
}

TEST_F(Variables, DeletionAndAttributeChanges) {
  struct {
    const char *what;
    UINT32 attributes;
    UINTN size;
    EFI_STATUS expected;
    bool remains;
  } const cases[] = {
      {"size 0 deletes", kNvBs, 0, EFI_SUCCESS, false},
      {"attributes 0 delete", 0, 1, EFI_SUCCESS, false},
      {"other attributes are refused", kBs, 1, EFI_INVALID_PARAMETER, true},
      {"other attributes refused on deletion too", kNvBsRt, 0, EFI_INVALID_PARAMETER, true},
      {"same attributes rewrite", kNvBs, 1, EFI_SUCCESS, true},
      {"append with size 0 changes nothing", kNvBs | EFI_VARIABLE_APPEND_WRITE, 0, EFI_SUCCESS, true},
  };
  const UINT8 one = 9;
  for (const auto &c : cases) {
    // Rewritten for each case, so that each starts from the same two bytes and attributes.
    ASSERT_EQ(EFI_SUCCESS, SetVariable(u"V", kGuid, kNvBs, {7, 7}));
    EXPECT_EQ(c.expected, RuntimeServices()->SetVariable(u"V", &kGuid, c.attributes, c.size, &one)) << c.what;
    // Tests existence and not content: a rewrite and an append of nothing both count as remaining.
    EXPECT_EQ(c.remains, GetVariable(u"V", kGuid).has_value()) << c.what;
    DeleteVariable(u"V", kGuid);
  }
  ASSERT_EQ(EFI_SUCCESS, SetVariable(u"A", kGuid, kBs, {1}));
  ASSERT_EQ(EFI_SUCCESS, SetVariable(u"A", kGuid, kBs | EFI_VARIABLE_APPEND_WRITE, {2, 3}));
  UINT32 attributes = 0;
  EXPECT_EQ((std::vector<UINT8>{1, 2, 3}), GetVariable(u"A", kGuid, &attributes));
  // The append flag tells how to write and is not stored with the variable.
  EXPECT_EQ(kBs, attributes);
}

TEST_F(Variables, WriteFilterFailsChosenWrites) {
  Machine().Variables().SetWriteFilter([](const std::u16string &name, const EFI_GUID &, UINT32, UINTN) {
    return name == u"Locked" ? EFI_WRITE_PROTECTED : EFI_SUCCESS;
  });
  EXPECT_EQ(EFI_WRITE_PROTECTED, SetVariable(u"Locked", kGuid, kNvBs, {1}));
  // The filter's status reaches the caller and the store stays unchanged.
  EXPECT_FALSE(GetVariable(u"Locked", kGuid));
  EXPECT_EQ(EFI_SUCCESS, SetVariable(u"Open", kGuid, kNvBs, {1}));
}

TEST_F(Variables, GetNextVariableNameWalksEveryVariableOnce) {
  // Only the test's own variables: the boot's PlatformLangCodes goes first.
  const EFI_GUID global = {0x8be4df61, 0x93ca, 0x11d2, {0xaa, 0x0d, 0x00, 0xe0, 0x98, 0x03, 0x2b, 0x8c}};
  ASSERT_EQ(EFI_SUCCESS, DeleteVariable(u"PlatformLangCodes", global));
  ASSERT_EQ(EFI_SUCCESS, SetVariable(u"First", kGuid, kNvBs, {1}));
  ASSERT_EQ(EFI_SUCCESS, SetVariable(u"Second", kOtherGuid, kBs, {2}));
  ASSERT_EQ(EFI_SUCCESS, SetVariable(u"First", kOtherGuid, kBs, {3}));
  std::vector<std::u16string> seen;
  CHAR16 name[64] = {0};
  EFI_GUID guid = {};
  for (;;) {
    UINTN size = sizeof(name);
    EFI_STATUS status = RuntimeServices()->GetNextVariableName(&size, name, &guid);
    if (status == EFI_NOT_FOUND) break;
    ASSERT_EQ(EFI_SUCCESS, status);
    EXPECT_EQ((std::u16string(name).size() + 1) * 2, size);
    seen.push_back(name + std::u16string(GuidEquals(guid, kGuid) ? u"@1" : u"@2"));
  }
  EXPECT_EQ((std::vector<std::u16string>{u"First@1", u"Second@2", u"First@2"}), seen);

  CHAR16 small[4] = {0};
  UINTN size = sizeof(small);
  EXPECT_EQ(EFI_BUFFER_TOO_SMALL, RuntimeServices()->GetNextVariableName(&size, small, &guid));
  EXPECT_EQ(sizeof(u"First"), size);
  CHAR16 unknown[] = u"Nobody";
  size = sizeof(unknown);
  EXPECT_EQ(EFI_INVALID_PARAMETER, RuntimeServices()->GetNextVariableName(&size, unknown, &guid));
  // A name that does not end within the stated buffer size.
  size = 4;
  EXPECT_EQ(EFI_INVALID_PARAMETER, RuntimeServices()->GetNextVariableName(&size, unknown, &guid));
}

TEST_F(Variables, QueryVariableInfoTracksUseAndStorageFills) {
  UINT64 maximum = 0, remaining = 0, largest = 0;
  ASSERT_EQ(EFI_SUCCESS, RuntimeServices()->QueryVariableInfo(kNvBsRt, &maximum, &remaining, &largest));
  // Holds because no non-volatile variable has been written to the fresh store.
  EXPECT_EQ(maximum, remaining);
  ASSERT_EQ(EFI_SUCCESS, SetVariable(u"Used", kGuid, kNvBsRt, std::vector<UINT8>(100)));
  UINT64 after = 0;
  ASSERT_EQ(EFI_SUCCESS, RuntimeServices()->QueryVariableInfo(kNvBsRt, &maximum, &after, &largest));
  // Strictly less, because a variable takes up more than its 100 bytes of data.
  EXPECT_LT(after, remaining - 100);
  EXPECT_EQ(EFI_INVALID_PARAMETER, RuntimeServices()->QueryVariableInfo(0, &maximum, &after, &largest));
  EXPECT_EQ(EFI_INVALID_PARAMETER,
            RuntimeServices()->QueryVariableInfo(EFI_VARIABLE_RUNTIME_ACCESS, &maximum, &after, &largest));

  // Fill the volatile store: the write that does not fit is refused whole.
  std::vector<UINT8> chunk(largest - 64);
  EFI_STATUS status = EFI_SUCCESS;
  int i = 0;
  // Each round uses a new name (FillA, FillB and so on), since rewriting one would not use up
  // space. The cap keeps the loop finite; reaching it leaves EFI_SUCCESS, which fails the check
  // below.
  while (status == EFI_SUCCESS && i < 100) {
    std::u16string name = u"Fill" + std::u16string(1, static_cast<char16_t>(u'A' + i++));
    status = SetVariable(name, kGuid, kBs, chunk);
  }
  EXPECT_EQ(EFI_OUT_OF_RESOURCES, status);
}

}  // namespace
