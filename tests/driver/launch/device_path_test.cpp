// Device paths from other components: every walk stays inside the nodes
// and the buffer, and joining refuses what does not check.
#include <cstring>

#include "driver/base/services.h"
#include "driver/launch/device_path.h"
#include "tests/driver/launch/launch_fixture.h"

namespace {

using Bytes = std::vector<UINT8>;

// The buffer has at least the four header bytes even when the header claims less, so Node(1, 4, 3)
// is four bytes long but says three. The length is stored low byte first: 0x1000 becomes 0x00,
// 0x10.
Bytes Node(UINT8 type, UINT8 subType, UINT16 length, UINT8 fill = 0x5A) {
  Bytes node(length < 4 ? 4 : length, fill);
  node[0] = type;
  node[1] = subType;
  node[2] = static_cast<UINT8>(length);
  node[3] = static_cast<UINT8>(length >> 8);
  return node;
}
// A node of Size bytes whose header claims Claimed bytes.
Bytes Claiming(UINT16 size, UINT16 claimed) {
  // The buffer keeps its real size and only the two length bytes are overwritten: Claiming(20,
  // 200) is 20 bytes that claim 200.
  Bytes node = Node(1, 4, size);
  node[2] = static_cast<UINT8>(claimed);
  node[3] = static_cast<UINT8>(claimed >> 8);
  return node;
}
// The length reaches the header unchanged, so End(8) is an end node with four filler bytes behind
// its header and End(0) is four bytes that claim none.
Bytes End(UINT16 length = 4) { return Node(0x7F, 0xFF, length); }
Bytes Cat(std::initializer_list<Bytes> parts) {
  Bytes out;
  for (const Bytes &p : parts) out.insert(out.end(), p.begin(), p.end());
  return out;
}
// The two nodes differ in type and in fill, so a joined path with swapped or mixed-up parts does
// not compare equal.
const Bytes kVendor = Node(1, 4, 20);
const Bytes kFile = Node(4, 6, 20, 0x11);

struct PathCase {
  const char *name;
  Bytes bytes;
  UINTN length;            // 0: refused
  bool needsSize = false;  // only a walk that knows the buffer size can tell
};

// Built from kVendor and kFile, so it has to stay below them: objects in one source file are
// initialised in the order they are written.
const PathCase kPaths[] = {
    {"end_only", End(), 4},
    {"two_nodes", Cat({kVendor, kFile, End()}), 44},
    {"instance_end_is_an_ordinary_node", Cat({kVendor, Node(0x7F, 0x01, 4), kFile, End()}), 48},
    {"zero_length_node", Cat({Node(1, 4, 0), End()}), 0},
    {"node_shorter_than_its_header", Cat({Node(1, 4, 3), End()}), 0},
    {"end_node_longer_than_four", Cat({kVendor, End(8)}), 0},
    {"end_node_of_length_zero", Cat({kVendor, End(0)}), 0},
    {"node_longer_than_the_rest", Cat({kVendor, Claiming(20, 200), End()}), 0, true},
    {"no_end_node", Cat({kVendor, kFile}), 0, true},
    {"header_cut_short", Cat({kVendor, Bytes{0x7F, 0xFF}}), 0, true},
};

class DevicePaths : public HostTest, public ::testing::WithParamInterface<PathCase> {
 protected:
  void SetUp() override {
    HostTest::SetUp();
    gServices.BootServices = BootServices();
  }
  void TearDown() override {
    gServices.BootServices = nullptr;
    HostTest::TearDown();
  }
  static const EFI_DEVICE_PATH_PROTOCOL *P(const Bytes &b) {
    return reinterpret_cast<const EFI_DEVICE_PATH_PROTOCOL *>(b.data());
  }
  static Bytes Take(EFI_DEVICE_PATH_PROTOCOL *path) {
    UINTN length = GetDevicePathLength(path);
    const UINT8 *start = reinterpret_cast<const UINT8 *>(path);
    Bytes bytes = length == 0 ? Bytes() : Bytes(start, start + length);
    if (path != nullptr) host::Boot::Current().GetPool().Free(path);
    return bytes;
  }
};

// Each path lies in a heap buffer of exactly its size: a read past it is
// caught by the address sanitizer.
TEST_P(DevicePaths, LengthWithinTheBuffer) {
  // The concatenated vector may have spare capacity from its inserts; a fresh copy is allocated
  // for its contents, which keeps the end of the data at the end of the block.
  const Bytes exact = GetParam().bytes;
  EXPECT_EQ(GetParam().length, GetDevicePathLengthWithin(P(exact), exact.size()));
}

// A walk that does not know the size stops at every fault that lies inside
// the path (the others are left to the ceiling, see below); joining refuses
// what does not check.
class UnsizedPaths : public DevicePaths {};

TEST_P(UnsizedPaths, CheckAndJoin) {
  const Bytes exact = GetParam().bytes;
  // The table has no separate flag for a good path: an expected length of 0 marks a refused one.
  bool sound = GetParam().length != 0;
  EXPECT_EQ(sound, CheckDevicePath(P(exact)) == TRUE);
  EXPECT_EQ(GetParam().length, GetDevicePathLength(P(exact)));
  const Bytes head = Cat({kVendor, End()});
  // Joining with null gives a copy of the path, so a good path comes back byte for byte.
  EXPECT_EQ(sound ? exact : Bytes(), Take(JoinDevicePaths(P(exact), nullptr)));
  // The path under test stands once in front and once behind a good one, because both arguments
  // have to be checked.
  EXPECT_EQ(sound, !Take(JoinDevicePaths(P(exact), P(head))).empty());
  EXPECT_EQ(sound, !Take(JoinDevicePaths(P(head), P(exact))).empty());
  EXPECT_EQ(0u, Pool().LiveBlocks());
}

// GoogleTest accepts only letters, digits and underscores in these names and wants them unique,
// which binds the name column of the table.
std::string CaseName(const ::testing::TestParamInfo<PathCase> &info) { return info.param.name; }

// Drops the three cases whose fault shows only against the buffer size; without that size a walk
// would read past the vector. Seven of the ten remain.
std::vector<PathCase> UnsizedCases() {
  std::vector<PathCase> cases;
  for (const PathCase &c : kPaths) {
    if (!c.needsSize) cases.push_back(c);
  }
  return cases;
}

INSTANTIATE_TEST_SUITE_P(Paths, DevicePaths, ::testing::ValuesIn(kPaths), CaseName);
INSTANTIATE_TEST_SUITE_P(Paths, UnsizedPaths, ::testing::ValuesIn(UnsizedCases()), CaseName);

// Inherits the parameter interface but is used with TEST_F, so its tests must not call GetParam.
class DevicePathJoin : public DevicePaths {};

TEST_F(DevicePathJoin, JoinsCopiesAndAppends) {
  const Bytes first = Cat({kVendor, End()});
  const Bytes second = Cat({kFile, End()});
  EXPECT_EQ(Cat({kVendor, kFile, End()}), Take(JoinDevicePaths(P(first), P(second))));
  EXPECT_EQ(first, Take(JoinDevicePaths(P(first), nullptr)));
  EXPECT_EQ(second, Take(JoinDevicePaths(nullptr, P(second))));
  EXPECT_EQ(End(), Take(JoinDevicePaths(nullptr, nullptr)));
  // kFile is a bare node without an end node; the append supplies the end.
  EXPECT_EQ(Cat({kVendor, kFile, End()}), Take(AppendPathNode(P(first), P(kFile))));
  EXPECT_EQ(second, Take(AppendPathNode(nullptr, P(kFile))));
  EXPECT_EQ(first, Take(AppendPathNode(P(first), nullptr)));
  EXPECT_EQ(End(), Take(AppendPathNode(nullptr, nullptr)));
  // The node claims two bytes, less than its own header, so the append is refused and nothing is
  // returned.
  EXPECT_EQ(Bytes(), Take(AppendPathNode(P(first), P(Node(1, 4, 2)))));
  EXPECT_EQ(0u, GetDevicePathLength(nullptr));
  EXPECT_FALSE(CheckDevicePath(nullptr));
  EXPECT_EQ(0u, Pool().LiveBlocks());
}

TEST_F(DevicePathJoin, AWalkWithoutEndStopsAtTheCeiling) {
  Bytes nodes;
  // Fills exactly the ceiling with 4096-byte nodes and no end node. A walk that went on past the
  // ceiling would leave the vector; the assertion below also requires the ceiling to be a multiple
  // of 4096.
  while (nodes.size() < kMaxDevicePathSize) {
    Bytes node = Node(1, 4, 0x1000);
    nodes.insert(nodes.end(), node.begin(), node.end());
  }
  ASSERT_EQ(kMaxDevicePathSize, nodes.size());
  EXPECT_FALSE(CheckDevicePath(P(nodes)));
  EXPECT_EQ(Bytes(), Take(JoinDevicePaths(P(nodes), nullptr)));
}

TEST_F(DevicePathJoin, AllocationFailuresGiveNullAndLeaveNothing) {
  const Bytes first = Cat({kVendor, End()});
  uint64_t hits = SweepAllocationFailures([&](uint64_t nth) {
    EFI_DEVICE_PATH_PROTOCOL *joined = AppendPathNode(P(first), P(kFile));
    Bytes bytes = Take(joined);
    // A round gives either nothing or the complete path; a partial one fails here.
    if (!bytes.empty()) EXPECT_EQ(Cat({kVendor, kFile, End()}), bytes);
    EXPECT_EQ(0u, Pool().LiveBlocks()) << nth;
  });
  // The exact count is part of the test: another allocation inside the append changes it.
  EXPECT_EQ(2u, hits) << "the one-node path and the joined path";
}

}  // namespace
