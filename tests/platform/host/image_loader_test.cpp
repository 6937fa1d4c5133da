/*
 * Drives LoadImage, StartImage, Exit and UnloadImage of the host boot services with images
 * registered on the machine before each test. The base fixture registers a startable application
 * and a refused image, then installs the volume device path that the application's own path begins
 * with. The application records what it saw in a global that each SetUp resets, so the tests can
 * check it after the image has gone. The derived fixture adds firmware volumes that serve file
 * bytes, so that a load by path has to read the file from the volume it names.
 */
#include <cstring>

#include "tests/support/host_fixture.h"
#include "uefi/protocol/firmware_volume2.h"
#include "uefi/protocol/loaded_image.h"

namespace {

// The four GUIDs in these tests differ only in their last byte (0x11 to 0x14), so a lookup that
// compares less than the whole GUID would mix up volumes and files.
constexpr EFI_GUID kVolumeGuid = {0x0e5d4c31, 0x6a2b, 0x49f7, {0x83, 0x1d, 0x5c, 0x62, 0x9a, 0x07, 0xe4, 0x11}};
constexpr EFI_GUID kAppGuid = {0x0e5d4c31, 0x6a2b, 0x49f7, {0x83, 0x1d, 0x5c, 0x62, 0x9a, 0x07, 0xe4, 0x12}};

#pragma pack(push, 1)
// A device path is walked by adding each node's length to its address, so the nodes must lie back
// to back. The packing around the struct rules out padding between them.
struct AppPath {
  MEDIA_FW_VOL_DEVICE_PATH volume;
  MEDIA_FW_VOL_FILEPATH_DEVICE_PATH file;
  EFI_DEVICE_PATH_PROTOCOL end;
};
struct VolumePath {
  MEDIA_FW_VOL_DEVICE_PATH volume;
  EFI_DEVICE_PATH_PROTOCOL end;
};
#pragma pack(pop)

// Node lengths are two bytes, low byte first, so {4, 0} is 4: the end node is a bare header.
constexpr EFI_DEVICE_PATH_PROTOCOL kEnd = {END_DEVICE_PATH_TYPE, END_ENTIRE_DEVICE_PATH_SUBTYPE, {4, 0}};
// The node's size goes in the low length byte with a zero high byte, which holds only for nodes
// under 256 bytes. This one is 20: a 4-byte header and a 16-byte GUID.
constexpr MEDIA_FW_VOL_DEVICE_PATH kVolumeNode = {
    {MEDIA_DEVICE_PATH, MEDIA_PIWG_FW_VOL_DP, {sizeof(MEDIA_FW_VOL_DEVICE_PATH), 0}}, kVolumeGuid};
constexpr AppPath kAppPath = {
    kVolumeNode,
    {{MEDIA_DEVICE_PATH, MEDIA_PIWG_FW_FILE_DP, {sizeof(MEDIA_FW_VOL_FILEPATH_DEVICE_PATH), 0}}, kAppGuid},
    kEnd};

// Holds a copy of the loaded image protocol, not a pointer to it, because the tests look at it
// after the application has returned and been unloaded.
struct Seen {
  int runs = 0;
  EFI_LOADED_IMAGE_PROTOCOL loaded = {};
};
Seen gSeen;

// Counts the run, copies its own loaded image protocol and leaves through Exit with a warning
// status and exit data. On success Exit doesn't come back here: StartImage returns the status to
// its caller instead.
EFI_STATUS EFIAPI AppEntry(EFI_HANDLE ImageHandle, EFI_SYSTEM_TABLE *SystemTable) {
  ++gSeen.runs;
  EFI_LOADED_IMAGE_PROTOCOL *loaded = nullptr;
  SystemTable->BootServices->HandleProtocol(ImageHandle, &EFI_LOADED_IMAGE_PROTOCOL_GUID,
                                            reinterpret_cast<VOID **>(&loaded));
  if (loaded != nullptr) gSeen.loaded = *loaded;
  CHAR16 *data = nullptr;
  // Exit data must come from pool, since whoever receives it from StartImage releases it with
  // FreePool. The size is in bytes: four CHAR16, 8 bytes with the terminator.
  SystemTable->BootServices->AllocatePool(EfiBootServicesData, sizeof(u"bye"), reinterpret_cast<VOID **>(&data));
  // Four rounds for three letters, so the terminating NUL is copied too.
  for (int i = 0; i < 4; ++i) data[i] = u"bye"[i];
  return SystemTable->BootServices->Exit(ImageHandle, EFI_WARN_RESET_REQUIRED, sizeof(u"bye"), data);
}

class Images : public HostTest {
 protected:
  // The order of registration matters: the tests take Images()[0] as the application and
  // Images()[1] as the refused image.
  void PrepareMachine(host::Machine &machine) override {
    host::RegisteredImage app;
    app.name = "diagnostics";
    app.devicePath.assign(reinterpret_cast<const UINT8 *>(&kAppPath),
                          reinterpret_cast<const UINT8 *>(&kAppPath) + sizeof(kAppPath));
    app.entry = &AppEntry;
    machine.RegisterImage(app);
    host::RegisteredImage refused = app;
    refused.name = "unsigned";
    // Without a device path this image can be picked out only by its file bytes, and it can't be
    // confused with the application it was copied from.
    refused.devicePath.clear();
    refused.fileBytes = {'M', 'Z', 0, 1};
    refused.loadStatus = EFI_SECURITY_VIOLATION;
    machine.RegisterImage(refused);
  }
  void SetUp() override {
    HostTest::SetUp();
    // The global outlives the fixture, so a run counted by an earlier test would otherwise show up
    // in this one.
    gSeen = Seen{};
    // The volume the application lives in.
    ASSERT_EQ(EFI_SUCCESS, BootServices()->InstallProtocolInterface(&volume_, &EFI_DEVICE_PATH_PROTOCOL_GUID,
                                                                    EFI_NATIVE_INTERFACE, &volumePath_));
  }
  // Null at first, so that the install in SetUp creates a new handle and stores it here.
  EFI_HANDLE volume_ = nullptr;
  VolumePath volumePath_{kVolumeNode, kEnd};
};

TEST_F(Images, LoadByDevicePathStartAndExitWithData) {
  EFI_HANDLE image = nullptr;
  // LoadImage takes a non-const path, so the test passes a local copy of the constant.
  AppPath path = kAppPath;
  ASSERT_EQ(EFI_SUCCESS,
            BootServices()->LoadImage(FALSE, Boot().FirmwareImageHandle(),
                                      reinterpret_cast<EFI_DEVICE_PATH_PROTOCOL *>(&path), nullptr, 0, &image));
  UINTN size = 0;
  CHAR16 *data = nullptr;
  // The status is the one the application gave to Exit, so a warning here means the start itself
  // worked.
  EXPECT_EQ(EFI_WARN_RESET_REQUIRED, BootServices()->StartImage(image, &size, &data));
  EXPECT_EQ(1, gSeen.runs);
  // The volume node of the path led to the handle that carries the same volume path. What is left
  // over, the file node, becomes FilePath.
  EXPECT_EQ(volume_, gSeen.loaded.DeviceHandle);
  EXPECT_EQ(Boot().FirmwareImageHandle(), gSeen.loaded.ParentHandle);
  EXPECT_EQ(MEDIA_PIWG_FW_FILE_DP, gSeen.loaded.FilePath->SubType);
  ASSERT_EQ(sizeof(u"bye"), size);
  EXPECT_EQ(std::u16string(u"bye"), data);
  // The exit data now belongs to the caller.
  BootServices()->FreePool(data);
  EXPECT_EQ((std::vector<std::string>{"diagnostics"}), Boot().Images().Started());
  // An application is unloaded when it returns.
  EXPECT_EQ(EFI_INVALID_PARAMETER, BootServices()->StartImage(image, nullptr, nullptr));
}

TEST_F(Images, LoadBySourceBufferAndRefusals) {
  const auto &registered = Machine().Images();
  std::vector<UINT8> bytes = registered[0].fileBytes;
  EFI_HANDLE image = nullptr;
  // With no device path, the image is recognised by its content alone. Loading must not run it,
  // which the run count below confirms.
  ASSERT_EQ(EFI_SUCCESS, BootServices()->LoadImage(FALSE, Boot().FirmwareImageHandle(), nullptr, bytes.data(),
                                                   bytes.size(), &image));
  ASSERT_EQ(EFI_SUCCESS, BootServices()->UnloadImage(image));
  EXPECT_EQ(0, gSeen.runs);

  // One flipped bit in the last byte is enough for the content to match no registered image.
  bytes.back() ^= 1;
  EXPECT_EQ(EFI_LOAD_ERROR, BootServices()->LoadImage(FALSE, Boot().FirmwareImageHandle(), nullptr, bytes.data(),
                                                      bytes.size(), &image));
  // This path stops at the volume and has no file node, so it leads to no image.
  VolumePath unknown = volumePath_;
  EXPECT_EQ(EFI_NOT_FOUND,
            BootServices()->LoadImage(FALSE, Boot().FirmwareImageHandle(),
                                      reinterpret_cast<EFI_DEVICE_PATH_PROTOCOL *>(&unknown), nullptr, 0, &image));
  // The address of a local is no image handle. The bytes are still the altered ones, so getting
  // EFI_INVALID_PARAMETER instead of EFI_LOAD_ERROR shows that the parent is checked first.
  int notAnImage = 0;
  EXPECT_EQ(EFI_INVALID_PARAMETER,
            BootServices()->LoadImage(FALSE, &notAnImage, nullptr, bytes.data(), bytes.size(), &image));

  // A refused image is loaded but cannot start; the caller unloads it.
  std::vector<UINT8> unsignedBytes = registered[1].fileBytes;
  // Cleared so that the non-null check below can only be met by a handle this very call returned
  // along with its error.
  image = nullptr;
  EXPECT_EQ(EFI_SECURITY_VIOLATION, BootServices()->LoadImage(FALSE, Boot().FirmwareImageHandle(), nullptr,
                                                              unsignedBytes.data(), unsignedBytes.size(), &image));
  ASSERT_NE(nullptr, image);
  EXPECT_EQ(EFI_SECURITY_VIOLATION, BootServices()->StartImage(image, nullptr, nullptr));
  EXPECT_EQ(EFI_SUCCESS, BootServices()->UnloadImage(image));
  EXPECT_EQ(0, gSeen.runs);
}

}  // namespace

namespace {

constexpr EFI_GUID kSecondVolumeGuid = {0x0e5d4c31, 0x6a2b, 0x49f7, {0x83, 0x1d, 0x5c, 0x62, 0x9a, 0x07, 0xe4, 0x13}};
constexpr EFI_GUID kDriverFileGuid = {0x0e5d4c31, 0x6a2b, 0x49f7, {0x83, 0x1d, 0x5c, 0x62, 0x9a, 0x07, 0xe4, 0x14}};

// A volume holding one file whose PE32 section is the given bytes.
struct TestVolume {
  // Must stay the first member: ReadSection gets a pointer to it and casts that back to the whole
  // TestVolume.
  EFI_FIRMWARE_VOLUME2_PROTOCOL fv;
  EFI_BOOT_SERVICES *bs;
  EFI_GUID file;
  std::vector<UINT8> bytes;
  VolumePath path;
};

// Serves the one file as a single PE32 section, and answers EFI_NOT_FOUND for another name,
// section type or instance. The caller owns the returned pool buffer and has to free it.
EFI_STATUS EFIAPI ReadSection(const EFI_FIRMWARE_VOLUME2_PROTOCOL *This, const EFI_GUID *NameGuid,
                              EFI_SECTION_TYPE SectionType, UINTN SectionInstance, VOID **Buffer, UINTN *BufferSize,
                              UINT32 *AuthenticationStatus) {
  auto *v = reinterpret_cast<const TestVolume *>(This);
  if (!GuidEquals(*NameGuid, v->file) || SectionType != EFI_SECTION_PE32 || SectionInstance != 0) return EFI_NOT_FOUND;
  EFI_STATUS status = v->bs->AllocatePool(EfiBootServicesData, v->bytes.size(), Buffer);
  if (EFI_ERROR(status)) return status;
  std::memcpy(*Buffer, v->bytes.data(), v->bytes.size());
  *BufferSize = v->bytes.size();
  *AuthenticationStatus = 0;
  return EFI_SUCCESS;
}

class VolumeImages : public Images {
 protected:
  void PrepareMachine(host::Machine &machine) override {
    Images::PrepareMachine(machine);
    // The driver lies in the first volume.
    AppPath driverPath = kAppPath;
    // Only the file name changes, so the driver's path keeps the first volume's node.
    driverPath.file.FvFileName = kDriverFileGuid;
    machine.SetDriverImagePath(std::vector<UINT8>(reinterpret_cast<const UINT8 *>(&driverPath),
                                                  reinterpret_cast<const UINT8 *>(&driverPath) + sizeof(driverPath)));
  }
  void SetUp() override {
    Images::SetUp();
    // The first volume (volume_ of Images) holds only the driver; a second
    // one holds the application.
    first_ = TestVolume{{}, BootServices(), kDriverFileGuid, {'d', 'r', 'v'}, volumePath_};
    first_.fv.ReadSection = &ReadSection;
    // volume_ already holds a handle from the base SetUp, so the protocol joins the volume's
    // device path on that handle, which is why the base has to run first.
    ASSERT_EQ(EFI_SUCCESS, BootServices()->InstallProtocolInterface(&volume_, &EFI_FIRMWARE_VOLUME2_PROTOCOL_GUID,
                                                                    EFI_NATIVE_INTERFACE, &first_.fv));
    // The content is that of the registered application, so the loader can tie the bytes it reads
    // here to AppEntry although this volume isn't in the registered path.
    second_ = TestVolume{{}, BootServices(), kAppGuid, Machine().Images()[0].fileBytes, {kVolumeNode, kEnd}};
    second_.path.volume.FvName = kSecondVolumeGuid;
    second_.fv.ReadSection = &ReadSection;
    ASSERT_EQ(EFI_SUCCESS, BootServices()->InstallMultipleProtocolInterfaces(
                               &secondHandle_, &EFI_DEVICE_PATH_PROTOCOL_GUID, &second_.path,
                               &EFI_FIRMWARE_VOLUME2_PROTOCOL_GUID, &second_.fv, nullptr));
  }
  // The installed interfaces are pointers into these members, so the volumes must not move or be
  // reassigned once SetUp has installed them.
  TestVolume first_, second_;
  EFI_HANDLE secondHandle_ = nullptr;
};

EFI_STATUS EFIAPI DriverEntry(EFI_HANDLE, EFI_SYSTEM_TABLE *) { return EFI_SUCCESS; }

TEST_F(VolumeImages, LoadImageReadsTheFileFromTheVolumeThePathNames) {
  ASSERT_EQ(EFI_SUCCESS, StartDriver(&DriverEntry));
  EFI_LOADED_IMAGE_PROTOCOL *driver = nullptr;
  ASSERT_EQ(EFI_SUCCESS, BootServices()->HandleProtocol(Boot().DriverImageHandle(), &EFI_LOADED_IMAGE_PROTOCOL_GUID,
                                                        reinterpret_cast<VOID **>(&driver)));
  EXPECT_EQ(volume_, driver->DeviceHandle);

  // The application's registered path names the first volume, which does
  // not hold the file.
  size_t blocks = Pool().LiveBlocks();
  // The same path loads in the plain Images fixture, where the volume has no firmware volume
  // protocol. Here the volume can be asked for the file, and its answer wins over the
  // registration.
  AppPath inFirst = kAppPath;
  EFI_HANDLE image = nullptr;
  EXPECT_EQ(EFI_NOT_FOUND,
            BootServices()->LoadImage(TRUE, Boot().DriverImageHandle(),
                                      reinterpret_cast<EFI_DEVICE_PATH_PROTOCOL *>(&inFirst), nullptr, 0, &image));
  AppPath inSecond = kAppPath;
  inSecond.volume.FvName = kSecondVolumeGuid;
  ASSERT_EQ(EFI_SUCCESS,
            BootServices()->LoadImage(TRUE, Boot().DriverImageHandle(),
                                      reinterpret_cast<EFI_DEVICE_PATH_PROTOCOL *>(&inSecond), nullptr, 0, &image));
  EXPECT_EQ(blocks, Pool().LiveBlocks());  // the section read was released
  EXPECT_EQ(EFI_WARN_RESET_REQUIRED, BootServices()->StartImage(image, nullptr, nullptr));
  EXPECT_EQ(blocks, Pool().LiveBlocks());  // exit data nobody asked for is freed
  // The device handle is that of the volume the file was read from, not of the volume in the
  // registered path.
  EXPECT_EQ(secondHandle_, gSeen.loaded.DeviceHandle);
  EXPECT_EQ(Boot().DriverImageHandle(), gSeen.loaded.ParentHandle);
}

}  // namespace
