// A set of writes through the journal, cut after every write it makes: a
// start afterwards finds the whole set old or new.
#include "platform/components/setup_defaults/variable_set_journal.h"

#include <cstdio>
#include <string>
#include <vector>

#include "tests/support/host_fixture.h"

namespace {

constexpr EFI_GUID kGuid = {0x11111111, 0x2222, 0x3333, {0x44, 0x44, 0x55, 0x55, 0x55, 0x55, 0x55, 0x55}};

class VariableSetJournalTest : public HostTest {
 protected:
  struct Write {
    std::u16string name;
    std::vector<UINT8> data;  // empty: deleted
  };
  // Old values: A..D exist, E does not. New: A, B, C changed (C to 6000
  // bytes, so that the journal takes more than one chunk), D deleted, E made.
  const std::vector<Write> kOld = {{u"A", {1}}, {u"B", {2, 2}}, {u"C", {3, 3, 3}}, {u"D", {4}}, {u"E", {}}};
  const std::vector<Write> kNew = {
      {u"A", {9}}, {u"B", {8, 8}}, {u"C", std::vector<UINT8>(6000, 7)}, {u"D", {}}, {u"E", {5, 5}}};

  void StoreOld() {
    for (const Write &w : kOld) {
      if (w.data.empty()) {
        DeleteVariable(w.name, kGuid);
      } else {
        ASSERT_EQ(EFI_SUCCESS, SetVariable(w.name, kGuid, kNvBs, w.data));
      }
    }
  }
  EFI_STATUS CommitNew() {
    platform::VariableSetJournal journal(BootServices(), RuntimeServices());
    for (const Write &w : kNew) {
      EFI_STATUS s = journal.Add(w.name.c_str(), &kGuid, kNvBs, w.data.size(), w.data.data());
      if (EFI_ERROR(s)) return s;
    }
    return journal.Commit();
  }
  // "old", "new", or "mixed".
  std::string Side() {
    bool old = true, now = true;
    for (size_t i = 0; i < kOld.size(); ++i) {
      std::vector<UINT8> value = GetVariable(kOld[i].name, kGuid).value_or(std::vector<UINT8>{});
      old = old && value == kOld[i].data;
      now = now && value == kNew[i].data;
    }
    return old ? "old" : now ? "new" : "mixed";
  }
  bool JournalLeft() {
    for (const host::Variable &v : Machine().Variables().All()) {
      if (GuidEquals(v.guid, platform::kVariableSetJournalGuid)) return true;
    }
    return false;
  }
};

TEST_F(VariableSetJournalTest, ACutAtAnyWriteLeavesTheSetOldOrCompletesItAtTheNextStart) {
  // The writes Commit makes when nothing cuts it.
  StoreOld();
  size_t writes = 0;
  Machine().Variables().SetWriteFilter([&](const std::u16string &, const EFI_GUID &, UINT32, UINTN) {
    ++writes;
    return EFI_SUCCESS;
  });
  ASSERT_EQ(EFI_SUCCESS, CommitNew());
  Machine().Variables().SetWriteFilter(nullptr);
  EXPECT_EQ("new", Side());
  EXPECT_FALSE(JournalLeft());

  size_t sawOld = 0, sawNew = 0;
  for (size_t cut = 0; cut <= writes; ++cut) {
    SCOPED_TRACE("cut after " + std::to_string(cut) + " writes");
    StoreOld();
    // Power lost after `cut` writes: none after it reaches the store.
    size_t made = 0;
    Machine().Variables().SetWriteFilter([&](const std::u16string &, const EFI_GUID &, UINT32, UINTN) {
      return made++ < cut ? EFI_SUCCESS : EFI_DEVICE_ERROR;
    });
    CommitNew();
    Machine().Variables().SetWriteFilter(nullptr);
    PowerCycle();
    ASSERT_EQ(EFI_SUCCESS, platform::CompleteInterruptedSet(BootServices(), RuntimeServices()));
    std::string side = Side();
    EXPECT_NE("mixed", side);
    sawOld += side == "old";
    sawNew += side == "new";
    EXPECT_FALSE(JournalLeft());
  }
  EXPECT_GT(sawOld, 0u);
  EXPECT_GT(sawNew, 0u);
  std::printf("cut after each of %zu writes: %zu old, %zu new, 0 mixed\n", writes, sawOld, sawNew);
}

TEST_F(VariableSetJournalTest, ADamagedJournalIsRemovedAndWritesNothing) {
  StoreOld();
  // A whole journal whose chunk is then changed: its checksum no longer
  // holds. The journal is written, but neither the set nor its removal.
  Machine().Variables().SetWriteFilter([&](const std::u16string &, const EFI_GUID &guid, UINT32, UINTN size) {
    return GuidEquals(guid, platform::kVariableSetJournalGuid) && size != 0 ? EFI_SUCCESS : EFI_DEVICE_ERROR;
  });
  CommitNew();
  Machine().Variables().SetWriteFilter(nullptr);
  ASSERT_TRUE(JournalLeft());
  ASSERT_EQ("old", Side());
  std::u16string chunk = u"VariableSetJournal00";
  auto bytes = GetVariable(chunk, platform::kVariableSetJournalGuid);
  ASSERT_TRUE(bytes.has_value());
  (*bytes)[bytes->size() / 2] ^= 0xFF;
  ASSERT_EQ(EFI_SUCCESS, SetVariable(chunk, platform::kVariableSetJournalGuid, kNvBs, *bytes));
  ASSERT_EQ(EFI_SUCCESS, platform::CompleteInterruptedSet(BootServices(), RuntimeServices()));
  EXPECT_EQ("old", Side());
  EXPECT_FALSE(JournalLeft());
}

}  // namespace
