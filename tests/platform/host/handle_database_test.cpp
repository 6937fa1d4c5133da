#include "tests/support/host_fixture.h"
#include "uefi/protocol/device_path.h"

namespace {

constexpr EFI_GUID kProtoA = {0x3a9e1f70, 0x21c4, 0x4b8d, {0xa5, 0x0e, 0x6f, 0x19, 0x83, 0x2c, 0x47, 0xd1}};
// Differs from kProtoA in the last byte only, so a GUID comparison that stops early would mix the
// two up.
constexpr EFI_GUID kProtoB = {0x3a9e1f70, 0x21c4, 0x4b8d, {0xa5, 0x0e, 0x6f, 0x19, 0x83, 0x2c, 0x47, 0xd2}};

class Handles : public HostTest {
 protected:
  static VOID EFIAPI CountNotify(EFI_EVENT Event, VOID *Context) { ++*static_cast<int *>(Context); }
};

TEST_F(Handles, NotifyFiresOnlyForLaterInstallsAndKeyHandsOutEachOnce) {
  int a1 = 1, a2 = 2, a3 = 3;
  EFI_HANDLE before = nullptr;
  ASSERT_EQ(EFI_SUCCESS, BootServices()->InstallProtocolInterface(&before, &kProtoA, EFI_NATIVE_INTERFACE, &a1));

  int fired = 0;
  EFI_EVENT event = nullptr;
  ASSERT_EQ(EFI_SUCCESS, BootServices()->CreateEvent(EVT_NOTIFY_SIGNAL, TPL_CALLBACK, &CountNotify, &fired, &event));
  VOID *key = nullptr;
  ASSERT_EQ(EFI_SUCCESS, BootServices()->RegisterProtocolNotify(&kProtoA, event, &key));
  EXPECT_EQ(0, fired);
  VOID *found = nullptr;
  // The interface on the first handle was there before the registration. The key covers later
  // installs only, so it has nothing to hand out yet.
  EXPECT_EQ(EFI_NOT_FOUND, BootServices()->LocateProtocol(&kProtoA, key, &found));

  EFI_HANDLE h2 = nullptr, h3 = nullptr;
  ASSERT_EQ(EFI_SUCCESS, BootServices()->InstallMultipleProtocolInterfaces(&h2, &kProtoA, &a2, &kProtoB, &a2, nullptr));
  // The call installs two protocols, but just one of them is kProtoA, so the event fires once.
  EXPECT_EQ(1, fired);
  ASSERT_EQ(EFI_SUCCESS, BootServices()->InstallProtocolInterface(&h3, &kProtoA, EFI_NATIVE_INTERFACE, &a3));
  EXPECT_EQ(2, fired);
  // A different protocol on the same handle leaves the count at 2: the registration goes by GUID,
  // not by handle.
  ASSERT_EQ(EFI_SUCCESS, BootServices()->InstallProtocolInterface(&h3, &kProtoB, EFI_NATIVE_INTERFACE, &a3));
  EXPECT_EQ(2, fired);

  // Each lookup with the key hands out the next new interface: a2, then a3, then EFI_NOT_FOUND.
  // The key therefore holds a position, and repeating a call gives a different answer.
  ASSERT_EQ(EFI_SUCCESS, BootServices()->LocateProtocol(&kProtoA, key, &found));
  EXPECT_EQ(&a2, found);
  ASSERT_EQ(EFI_SUCCESS, BootServices()->LocateProtocol(&kProtoA, key, &found));
  EXPECT_EQ(&a3, found);
  EXPECT_EQ(EFI_NOT_FOUND, BootServices()->LocateProtocol(&kProtoA, key, &found));
  // Without a key the first installed interface is found.
  ASSERT_EQ(EFI_SUCCESS, BootServices()->LocateProtocol(&kProtoA, nullptr, &found));
  EXPECT_EQ(&a1, found);

  // A closed event is no longer signalled.
  ASSERT_EQ(EFI_SUCCESS, BootServices()->CloseEvent(event));
  EFI_HANDLE h4 = nullptr;
  // This is a kProtoA install like those counted above, yet the count stays at 2 since the event
  // is gone.
  ASSERT_EQ(EFI_SUCCESS, BootServices()->InstallProtocolInterface(&h4, &kProtoA, EFI_NATIVE_INTERFACE, &a1));
  EXPECT_EQ(2, fired);
}

// The notify function sees every protocol of a multiple install.
struct SeenAtNotify {
  EFI_BOOT_SERVICES *bs;
  VOID *key;
  // Set from inside the notify function, where a failed lookup leaves it false.
  bool sawB = false;
};

TEST_F(Handles, NotifyRunsAfterTheWholeMultipleInstall) {
  SeenAtNotify seen{BootServices(), nullptr};
  EFI_EVENT event = nullptr;
  auto notify = [](EFI_EVENT, VOID *context) EFIAPI {
    auto *s = static_cast<SeenAtNotify *>(context);
    VOID *b = nullptr;
    s->sawB = s->bs->LocateProtocol(&kProtoB, nullptr, &b) == EFI_SUCCESS;
  };
  ASSERT_EQ(EFI_SUCCESS, BootServices()->CreateEvent(EVT_NOTIFY_SIGNAL, TPL_CALLBACK, notify, &seen, &event));
  ASSERT_EQ(EFI_SUCCESS, BootServices()->RegisterProtocolNotify(&kProtoA, event, &seen.key));
  int a = 0, b = 0;
  EFI_HANDLE handle = nullptr;
  ASSERT_EQ(EFI_SUCCESS,
            BootServices()->InstallMultipleProtocolInterfaces(&handle, &kProtoA, &a, &kProtoB, &b, nullptr));
  EXPECT_TRUE(seen.sawB);
}

TEST_F(Handles, DuplicateProtocolIsRefusedAndNothingIsInstalled) {
  int a = 0, b = 0;
  EFI_HANDLE handle = nullptr;
  ASSERT_EQ(EFI_SUCCESS, BootServices()->InstallProtocolInterface(&handle, &kProtoA, EFI_NATIVE_INTERFACE, &a));
  EXPECT_EQ(EFI_INVALID_PARAMETER,
            BootServices()->InstallProtocolInterface(&handle, &kProtoA, EFI_NATIVE_INTERFACE, &b));
  // kProtoB could be installed on its own; the clash comes with the second entry, kProtoA. The
  // lookup below returns EFI_UNSUPPORTED, which shows that the first entry did not stay behind.
  EXPECT_EQ(EFI_INVALID_PARAMETER,
            BootServices()->InstallMultipleProtocolInterfaces(&handle, &kProtoB, &b, &kProtoA, &b, nullptr));
  VOID *found = nullptr;
  EXPECT_EQ(EFI_UNSUPPORTED, BootServices()->HandleProtocol(handle, &kProtoB, &found));
  // The same GUID twice in one list, on a new handle: no handle is made.
  EFI_HANDLE fresh = nullptr;
  size_t handlesBefore = Boot().Handles().Handles().size();
  EXPECT_EQ(EFI_INVALID_PARAMETER,
            BootServices()->InstallMultipleProtocolInterfaces(&fresh, &kProtoB, &a, &kProtoB, &b, nullptr));
  EXPECT_EQ(nullptr, fresh);
  // A null handle variable alone would not prove that no handle was made, so the size of the
  // database is compared as well.
  EXPECT_EQ(handlesBefore, Boot().Handles().Handles().size());
  ASSERT_EQ(EFI_SUCCESS, BootServices()->HandleProtocol(handle, &kProtoA, &found));
  // The original interface is still in place, not the one from the refused installs.
  EXPECT_EQ(&a, found);
}

TEST_F(Handles, LastUninstallRemovesTheHandle) {
  int a = 0, b = 0;
  EFI_HANDLE handle = nullptr;
  ASSERT_EQ(EFI_SUCCESS,
            BootServices()->InstallMultipleProtocolInterfaces(&handle, &kProtoA, &a, &kProtoB, &b, nullptr));
  EXPECT_EQ(EFI_INVALID_PARAMETER,
            BootServices()->UninstallMultipleProtocolInterfaces(handle, &kProtoA, &a, &kProtoB, &a, nullptr));
  VOID *found = nullptr;
  EXPECT_EQ(EFI_SUCCESS, BootServices()->HandleProtocol(handle, &kProtoA, &found));
  ASSERT_EQ(EFI_SUCCESS,
            BootServices()->UninstallMultipleProtocolInterfaces(handle, &kProtoA, &a, &kProtoB, &b, nullptr));
  EXPECT_EQ(EFI_INVALID_PARAMETER, BootServices()->HandleProtocol(handle, &kProtoA, &found));
  EXPECT_EQ(EFI_INVALID_PARAMETER,
            BootServices()->InstallProtocolInterface(&handle, &kProtoA, EFI_NATIVE_INTERFACE, &a));
}

TEST_F(Handles, LocateHandleBufferByProtocolAndAll) {
  int a = 0;
  EFI_HANDLE h1 = nullptr, h2 = nullptr;
  ASSERT_EQ(EFI_SUCCESS, BootServices()->InstallProtocolInterface(&h1, &kProtoA, EFI_NATIVE_INTERFACE, &a));
  ASSERT_EQ(EFI_SUCCESS, BootServices()->InstallProtocolInterface(&h2, &kProtoA, EFI_NATIVE_INTERFACE, &a));
  // Baseline for the pool checks below. The returned buffer is one pool block that the caller has
  // to free, hence blocks + 1 while it is held.
  size_t blocks = Pool().LiveBlocks();
  UINTN count = 0;
  EFI_HANDLE *buffer = nullptr;
  ASSERT_EQ(EFI_SUCCESS, BootServices()->LocateHandleBuffer(ByProtocol, &kProtoA, nullptr, &count, &buffer));
  ASSERT_EQ(2u, count);
  EXPECT_EQ(h1, buffer[0]);
  EXPECT_EQ(h2, buffer[1]);
  EXPECT_EQ(blocks + 1, Pool().LiveBlocks());
  ASSERT_EQ(EFI_SUCCESS, BootServices()->FreePool(buffer));
  ASSERT_EQ(EFI_SUCCESS, BootServices()->LocateHandleBuffer(AllHandles, nullptr, nullptr, &count, &buffer));
  EXPECT_EQ(Boot().Handles().Handles().size(), count);
  BootServices()->FreePool(buffer);
  EXPECT_EQ(EFI_NOT_FOUND, BootServices()->LocateHandleBuffer(ByProtocol, &kProtoB, nullptr, &count, &buffer));
  // When nothing matches, the outputs are reset, so the caller is not left with the count and the
  // pointer of the buffer freed above.
  EXPECT_EQ(0u, count);
  EXPECT_EQ(nullptr, buffer);
  EXPECT_EQ(EFI_INVALID_PARAMETER, BootServices()->LocateHandleBuffer(ByProtocol, nullptr, nullptr, &count, &buffer));
  // Makes the next pool allocation fail. The live block count must then be back at the baseline,
  // so the failed call leaks nothing.
  Pool().FailAllocation(1);
  EXPECT_EQ(EFI_OUT_OF_RESOURCES, BootServices()->LocateHandleBuffer(ByProtocol, &kProtoA, nullptr, &count, &buffer));
  EXPECT_EQ(blocks, Pool().LiveBlocks());

  // The size is in bytes and goes both ways: there is room for one handle, two match, and the call
  // reports the room needed for both.
  UINTN size = sizeof(EFI_HANDLE);
  EFI_HANDLE one[2] = {};
  EXPECT_EQ(EFI_BUFFER_TOO_SMALL, BootServices()->LocateHandle(ByProtocol, &kProtoA, nullptr, &size, one));
  EXPECT_EQ(2 * sizeof(EFI_HANDLE), size);
}

#pragma pack(push, 1)
// Device path nodes are walked by adding each node's length to its address. Packing keeps padding
// out, so the end node starts right after the vendor node.
struct VendorPath {
  VENDOR_DEVICE_PATH vendor;
  EFI_DEVICE_PATH_PROTOCOL end;
};
struct TwoNodePath {
  VENDOR_DEVICE_PATH vendor;
  MEDIA_FW_VOL_FILEPATH_DEVICE_PATH file;
  EFI_DEVICE_PATH_PROTOCOL end;
};
#pragma pack(pop)

// The length is stored as two bytes, low byte first, so {4, 0} is 4: a header with no data.
constexpr EFI_DEVICE_PATH_PROTOCOL kEnd = {END_DEVICE_PATH_TYPE, END_ENTIRE_DEVICE_PATH_SUBTYPE, {4, 0}};
// A vendor node is the 4-byte header plus a 16-byte GUID, 20 bytes in all, so the length fits in
// the low byte and the high byte stays 0.
constexpr VENDOR_DEVICE_PATH Vendor(const EFI_GUID &g) {
  return {{HARDWARE_DEVICE_PATH, HW_VENDOR_DP, {sizeof(VENDOR_DEVICE_PATH), 0}}, g};
}

TEST_F(Handles, LocateDevicePathFindsTheLongestMatchAndRefusesSecondCopies) {
  VendorPath devicePath{Vendor(kProtoA), kEnd};
  EFI_HANDLE device = nullptr;
  int a = 0;
  ASSERT_EQ(EFI_SUCCESS, BootServices()->InstallMultipleProtocolInterfaces(&device, &EFI_DEVICE_PATH_PROTOCOL_GUID,
                                                                           &devicePath, &kProtoA, &a, nullptr));
  VendorPath copy = devicePath;
  EFI_HANDLE other = nullptr;
  EXPECT_EQ(EFI_ALREADY_STARTED,
            BootServices()->InstallMultipleProtocolInterfaces(&other, &EFI_DEVICE_PATH_PROTOCOL_GUID, &copy, nullptr));

  TwoNodePath query{
      Vendor(kProtoA),
      {{MEDIA_DEVICE_PATH, MEDIA_PIWG_FW_FILE_DP, {sizeof(MEDIA_FW_VOL_FILEPATH_DEVICE_PATH), 0}}, kProtoB},
      kEnd};
  auto *remaining = reinterpret_cast<EFI_DEVICE_PATH_PROTOCOL *>(&query);
  EFI_HANDLE found = nullptr;
  ASSERT_EQ(EFI_SUCCESS, BootServices()->LocateDevicePath(&kProtoA, &remaining, &found));
  EXPECT_EQ(device, found);
  EXPECT_EQ(reinterpret_cast<EFI_DEVICE_PATH_PROTOCOL *>(&query.file), remaining);

  remaining = reinterpret_cast<EFI_DEVICE_PATH_PROTOCOL *>(&query);
  EXPECT_EQ(EFI_NOT_FOUND, BootServices()->LocateDevicePath(&kProtoB, &remaining, &found));
  VendorPath elsewhere{Vendor(kProtoB), kEnd};
  remaining = reinterpret_cast<EFI_DEVICE_PATH_PROTOCOL *>(&elsewhere);
  EXPECT_EQ(EFI_NOT_FOUND, BootServices()->LocateDevicePath(&kProtoA, &remaining, &found));
  // A node claiming to be shorter than its header is not walked.
  VendorPath broken = devicePath;
  broken.vendor.Header.Length[0] = 2;
  remaining = reinterpret_cast<EFI_DEVICE_PATH_PROTOCOL *>(&broken);
  EXPECT_EQ(EFI_NOT_FOUND, BootServices()->LocateDevicePath(&kProtoA, &remaining, &found));
}

TEST_F(Handles, ProtocolsPerHandleListsInstallOrder) {
  int a = 0;
  EFI_HANDLE handle = nullptr;
  ASSERT_EQ(EFI_SUCCESS,
            BootServices()->InstallMultipleProtocolInterfaces(&handle, &kProtoB, &a, &kProtoA, &a, nullptr));
  EFI_GUID **guids = nullptr;
  UINTN count = 0;
  ASSERT_EQ(EFI_SUCCESS, BootServices()->ProtocolsPerHandle(handle, &guids, &count));
  ASSERT_EQ(2u, count);
  EXPECT_TRUE(GuidEquals(kProtoB, *guids[0]));
  EXPECT_TRUE(GuidEquals(kProtoA, *guids[1]));
  BootServices()->FreePool(guids);
}

}  // namespace

namespace {

// Unnamed namespaces in one source file are the same namespace, so kProtoA and kProtoB from above
// can be used here.
class OpenClose : public HostTest {};

TEST_F(OpenClose, DriverOpensGuardTheInterface) {
  int a = 0, agent1 = 0, agent2 = 0;
  EFI_HANDLE handle = nullptr, driver1 = nullptr, driver2 = nullptr;
  ASSERT_EQ(EFI_SUCCESS, BootServices()->InstallProtocolInterface(&handle, &kProtoA, EFI_NATIVE_INTERFACE, &a));
  ASSERT_EQ(EFI_SUCCESS, BootServices()->InstallProtocolInterface(&driver1, &kProtoB, EFI_NATIVE_INTERFACE, &agent1));
  ASSERT_EQ(EFI_SUCCESS, BootServices()->InstallProtocolInterface(&driver2, &kProtoB, EFI_NATIVE_INTERFACE, &agent2));
  VOID *found = nullptr;
  EXPECT_EQ(EFI_SUCCESS,
            BootServices()->OpenProtocol(handle, &kProtoA, nullptr, nullptr, nullptr, EFI_OPEN_PROTOCOL_TEST_PROTOCOL));
  EXPECT_EQ(EFI_UNSUPPORTED,
            BootServices()->OpenProtocol(handle, &kProtoB, &found, driver1, nullptr, EFI_OPEN_PROTOCOL_GET_PROTOCOL));
  EXPECT_EQ(EFI_SUCCESS,
            BootServices()->OpenProtocol(handle, &kProtoA, &found, driver1, handle, EFI_OPEN_PROTOCOL_BY_DRIVER));
  EXPECT_EQ(&a, found);
  EXPECT_EQ(EFI_ALREADY_STARTED,
            BootServices()->OpenProtocol(handle, &kProtoA, &found, driver1, handle, EFI_OPEN_PROTOCOL_BY_DRIVER));
  EXPECT_EQ(EFI_ACCESS_DENIED,
            BootServices()->OpenProtocol(handle, &kProtoA, &found, driver2, handle, EFI_OPEN_PROTOCOL_BY_DRIVER));
  EXPECT_EQ(EFI_ACCESS_DENIED, BootServices()->UninstallProtocolInterface(handle, &kProtoA, &a));
  EXPECT_EQ(EFI_NOT_FOUND, BootServices()->CloseProtocol(handle, &kProtoA, driver2, handle));
  EXPECT_EQ(EFI_SUCCESS, BootServices()->CloseProtocol(handle, &kProtoA, driver1, handle));
  EXPECT_EQ(EFI_SUCCESS, BootServices()->UninstallProtocolInterface(handle, &kProtoA, &a));
}

TEST_F(OpenClose, ReinstallSignalsTheNotifyAgain) {
  int a = 0, b = 0, fired = 0;
  EFI_HANDLE handle = nullptr;
  ASSERT_EQ(EFI_SUCCESS, BootServices()->InstallProtocolInterface(&handle, &kProtoA, EFI_NATIVE_INTERFACE, &a));
  EFI_EVENT event = nullptr;
  auto count = [](EFI_EVENT, VOID *context) EFIAPI { ++*static_cast<int *>(context); };
  ASSERT_EQ(EFI_SUCCESS, BootServices()->CreateEvent(EVT_NOTIFY_SIGNAL, TPL_CALLBACK, count, &fired, &event));
  VOID *key = nullptr;
  ASSERT_EQ(EFI_SUCCESS, BootServices()->RegisterProtocolNotify(&kProtoA, event, &key));
  // The old interface given here is &b, but &a is installed, so nothing is replaced. The count of
  // 1 below shows that this attempt did not signal the event.
  EXPECT_EQ(EFI_NOT_FOUND, BootServices()->ReinstallProtocolInterface(handle, &kProtoA, &b, &a));
  ASSERT_EQ(EFI_SUCCESS, BootServices()->ReinstallProtocolInterface(handle, &kProtoA, &a, &b));
  EXPECT_EQ(1, fired);
  VOID *found = nullptr;
  // The handle is older than the registration, yet the key finds it, because a reinstall counts as
  // a new install.
  ASSERT_EQ(EFI_SUCCESS, BootServices()->LocateProtocol(&kProtoA, key, &found));
  EXPECT_EQ(&b, found);
}

}  // namespace
