#include "platform/host/image_loader.h"

#include <algorithm>
#include <cstring>

#include "platform/host/handle_database.h"
#include "platform/host/pool.h"
#include "platform/host/reset.h"
#include "uefi/protocol/firmware_volume2.h"

namespace host {

// The handle database receives pointers to `loaded` and into `fullPath`, and `loaded.FilePath`
// points into `filePath`. The record therefore must not move, and neither vector may change once
// the protocols are installed.
struct ImageLoader::Image {
  EFI_LOADED_IMAGE_PROTOCOL loaded;
  EFI_HANDLE handle = nullptr;
  std::string name;
  EFI_IMAGE_ENTRY_POINT entry;
  bool application;
  bool startable = true;
  bool started = false;
  std::vector<UINT8> fullPath;  // empty: none
  std::vector<UINT8> filePath;
};

ImageLoader::ImageLoader(Machine &machine, HandleDatabase &handles, Pool &pool, EFI_SYSTEM_TABLE *systemTable)
    : machine_(machine), handles_(handles), pool_(pool), systemTable_(systemTable) {}

ImageLoader::~ImageLoader() = default;

ImageLoader::Image *ImageLoader::Find(EFI_HANDLE handle) const {
  for (const auto &image : images_) {
    // Removed records have a null handle, so without the null test a null argument would find one
    // of them.
    if (image->handle == handle && handle != nullptr) return image.get();
  }
  return nullptr;
}

// Shared by Load and LoadEntry. The path is copied, so the caller's buffer may go away afterwards.
// `*handle` is written only on success.
EFI_STATUS ImageLoader::Create(const RegisteredImage &source, EFI_HANDLE parent, const UINT8 *path, size_t pathSize,
                               EFI_HANDLE *handle) {
  if (!pool_.ChargeService()) return EFI_OUT_OF_RESOURCES;
  auto image = std::make_unique<Image>();
  image->name = source.name;
  image->entry = source.entry;
  image->application = source.application;
  if (path != nullptr) image->fullPath.assign(path, path + pathSize);
  std::memset(&image->loaded, 0, sizeof(image->loaded));
  image->loaded.Revision = EFI_LOADED_IMAGE_PROTOCOL_REVISION;
  image->loaded.ParentHandle = parent;
  image->loaded.SystemTable = systemTable_;
  image->loaded.ImageCodeType = image->application ? EfiLoaderCode : EfiBootServicesCode;
  image->loaded.ImageDataType = image->application ? EfiLoaderData : EfiBootServicesData;
  // The code already lives in this process, so the entry point's address stands in for a load
  // address; the size is that of the registered file bytes.
  image->loaded.ImageBase = reinterpret_cast<VOID *>(source.entry);
  image->loaded.ImageSize = source.fileBytes.size();
  if (!image->fullPath.empty()) {
    // Split the path at the device that holds the file, as firmware does.
    auto *remaining = reinterpret_cast<EFI_DEVICE_PATH_PROTOCOL *>(image->fullPath.data());
    EFI_HANDLE device = nullptr;
    if (handles_.LocateDevicePath(&EFI_DEVICE_PATH_PROTOCOL_GUID, &remaining, &device) == EFI_SUCCESS) {
      image->loaded.DeviceHandle = device;
      const UINT8 *start = reinterpret_cast<const UINT8 *>(remaining);
      // LocateDevicePath has moved `remaining` past the device's part, so this copies the rest up
      // to the end of the full path. Without a matching device the whole path is kept and
      // DeviceHandle stays null.
      image->filePath.assign(start, static_cast<const UINT8 *>(image->fullPath.data() + image->fullPath.size()));
    } else {
      image->filePath = image->fullPath;
    }
    image->loaded.FilePath = reinterpret_cast<EFI_DEVICE_PATH_PROTOCOL *>(image->filePath.data());
  }
  EFI_HANDLE h = nullptr;
  EFI_STATUS status = handles_.InstallMultiple(
      &h, {{&EFI_LOADED_IMAGE_PROTOCOL_GUID, &image->loaded},
           {&EFI_LOADED_IMAGE_DEVICE_PATH_PROTOCOL_GUID, image->fullPath.empty() ? nullptr : image->fullPath.data()}});
  // The record is not in the list yet, so a failed install frees it on return and leaves nothing
  // behind.
  if (EFI_ERROR(status)) return status;
  image->handle = h;
  *handle = h;
  images_.push_back(std::move(image));
  return EFI_SUCCESS;
}

EFI_STATUS ImageLoader::Load(BOOLEAN bootPolicy, EFI_HANDLE parent, EFI_DEVICE_PATH_PROTOCOL *devicePath,
                             VOID *sourceBuffer, UINTN sourceSize, EFI_HANDLE *image) {
  // The parent must be an image handle that has not been removed; a null parent is refused here
  // and is possible only through LoadEntry.
  if (image == nullptr || Find(parent) == nullptr) return EFI_INVALID_PARAMETER;
  if (devicePath == nullptr && sourceBuffer == nullptr) return EFI_NOT_FOUND;
  size_t pathSize = devicePath != nullptr ? DevicePathSize(devicePath) : 0;
  if (devicePath != nullptr && pathSize == 0 && sourceBuffer == nullptr) return EFI_NOT_FOUND;
  const auto &images = machine_.Images();
  auto match = images.end();
  std::vector<UINT8> fileBytes;
  // A buffer from the caller takes precedence and the volume is not asked. Otherwise the file's
  // bytes are matched as if the caller had passed them, and `fileBytes` lives outside this block
  // because `sourceBuffer` points into it.
  if (sourceBuffer == nullptr && pathSize != 0) {
    EFI_STATUS status = ReadFromVolume(devicePath, &fileBytes);
    if (status == EFI_SUCCESS) {
      sourceBuffer = fileBytes.data();
      sourceSize = fileBytes.size();
    } else if (status != EFI_UNSUPPORTED) {
      return status;
    }
  }
  if (sourceBuffer != nullptr) {
    // The first match in registration order wins when two images have the same bytes.
    match = std::find_if(images.begin(), images.end(), [&](const RegisteredImage &r) {
      return r.fileBytes.size() == sourceSize && std::memcmp(r.fileBytes.data(), sourceBuffer, sourceSize) == 0;
    });
    if (match == images.end()) return EFI_LOAD_ERROR;
  } else {
    match = std::find_if(images.begin(), images.end(), [&](const RegisteredImage &r) {
      return r.devicePath.size() == pathSize && std::memcmp(r.devicePath.data(), devicePath, pathSize) == 0;
    });
    if (match == images.end()) return EFI_NOT_FOUND;
  }
  // Other load errors end here without a handle. A security violation goes on, because its caller
  // receives a handle together with the error.
  if (EFI_ERROR(match->loadStatus) && match->loadStatus != EFI_SECURITY_VIOLATION) return match->loadStatus;
  EFI_STATUS status =
      Create(*match, parent, pathSize != 0 ? reinterpret_cast<const UINT8 *>(devicePath) : nullptr, pathSize, image);
  if (EFI_ERROR(status)) return status;
  if (match->loadStatus == EFI_SECURITY_VIOLATION) {
    // Loaded but refused to run: the caller gets the handle and must unload it.
    Find(*image)->startable = false;
    return EFI_SECURITY_VIOLATION;
  }
  return EFI_SUCCESS;
}

EFI_STATUS ImageLoader::ReadFromVolume(EFI_DEVICE_PATH_PROTOCOL *devicePath, std::vector<UINT8> *bytes) {
  // EFI_UNSUPPORTED: the path does not lead into a volume, try the registry.
  EFI_DEVICE_PATH_PROTOCOL *remaining = devicePath;
  EFI_HANDLE volume = nullptr;
  if (handles_.LocateDevicePath(&EFI_FIRMWARE_VOLUME2_PROTOCOL_GUID, &remaining, &volume) != EFI_SUCCESS) {
    return EFI_UNSUPPORTED;
  }
  if (remaining->Type != MEDIA_DEVICE_PATH || remaining->SubType != MEDIA_PIWG_FW_FILE_DP ||
      DevicePathNodeLength(remaining) != sizeof(MEDIA_FW_VOL_FILEPATH_DEVICE_PATH)) {
    return EFI_UNSUPPORTED;
  }
  EFI_GUID file;
  std::memcpy(&file, reinterpret_cast<const UINT8 *>(remaining) + sizeof(EFI_DEVICE_PATH_PROTOCOL), sizeof(file));
  auto *fv =
      static_cast<EFI_FIRMWARE_VOLUME2_PROTOCOL *>(handles_.Interface(volume, EFI_FIRMWARE_VOLUME2_PROTOCOL_GUID));
  if (fv == nullptr || fv->ReadSection == nullptr) return EFI_NOT_FOUND;
  VOID *buffer = nullptr;
  UINTN size = 0;
  UINT32 authentication = 0;
  EFI_STATUS status = fv->ReadSection(fv, &file, EFI_SECTION_PE32, 0, &buffer, &size, &authentication);
  if (status == EFI_OUT_OF_RESOURCES) return status;
  if (EFI_ERROR(status) || buffer == nullptr) return EFI_NOT_FOUND;
  const UINT8 *start = static_cast<const UINT8 *>(buffer);
  bytes->assign(start, start + size);
  pool_.Free(buffer);
  return EFI_SUCCESS;
}

EFI_STATUS ImageLoader::LoadEntry(EFI_IMAGE_ENTRY_POINT entry, const std::vector<UINT8> &devicePath, bool application,
                                  EFI_HANDLE *image) {
  RegisteredImage source;
  source.name = "entry";
  source.entry = entry;
  source.application = application;
  return Create(source, nullptr, devicePath.empty() ? nullptr : devicePath.data(), devicePath.size(), image);
}

void ImageLoader::Remove(Image *image) {
  handles_.Uninstall(image->handle, &EFI_LOADED_IMAGE_PROTOCOL_GUID, &image->loaded);
  handles_.Uninstall(image->handle, &EFI_LOADED_IMAGE_DEVICE_PATH_PROTOCOL_GUID,
                     image->fullPath.empty() ? nullptr : image->fullPath.data());
  // The record stays (its memory may still be referenced) but no longer
  // answers to the handle.
  image->handle = nullptr;
}

// An image can be started once: `started` is never reset, so a second call is refused. A driver
// that returns success stays installed until it is unloaded.
EFI_STATUS ImageLoader::Start(EFI_HANDLE handle, UINTN *exitDataSize, CHAR16 **exitData) {
  Image *image = Find(handle);
  if (image == nullptr || image->started || image->entry == nullptr) return EFI_INVALID_PARAMETER;
  if (!image->startable) return EFI_SECURITY_VIOLATION;
  image->started = true;
  started_.push_back(image->name);
  // Entry points can start further images, so this is a stack. Each way out of the try block pops
  // exactly once, which keeps the innermost running image on top for Exit.
  running_.push_back(image);
  EFI_STATUS status;
  UINTN dataSize = 0;
  CHAR16 *data = nullptr;
  try {
    status = image->entry(handle, systemTable_);
  } catch (const ImageExit &exit) {
    // An exit meant for another image is passed outwards after this one is taken off the stack.
    if (exit.image != handle) {
      running_.pop_back();
      throw;
    }
    status = exit.status;
    dataSize = exit.dataSize;
    data = exit.data;
  } catch (...) {
    running_.pop_back();
    throw;
  }
  running_.pop_back();
  if (exitDataSize != nullptr) *exitDataSize = dataSize;
  // Exit data nobody asked for is freed, as firmware does.
  if (exitData != nullptr) {
    *exitData = data;
  } else if (data != nullptr) {
    pool_.Free(data);
  }
  if (image->application || EFI_ERROR(status)) Remove(image);
  return status;
}

EFI_STATUS ImageLoader::Exit(EFI_HANDLE handle, EFI_STATUS status, UINTN exitDataSize, CHAR16 *exitData) {
  Image *image = Find(handle);
  if (image == nullptr) return EFI_INVALID_PARAMETER;
  // An image that never ran has nothing to unwind, so exiting it amounts to unloading it.
  if (!image->started) {
    Remove(image);
    return EFI_SUCCESS;
  }
  // Only the innermost running image may exit. A driver whose entry point has already returned is
  // no longer on the stack and is refused too.
  if (running_.empty() || running_.back() != image) return EFI_INVALID_PARAMETER;
  throw ImageExit{handle, status, exitDataSize, exitData};
}

// A started image must supply an Unload handler, and an error from it keeps the image installed.
// One that never started is removed directly, including one refused for a security violation.
EFI_STATUS ImageLoader::Unload(EFI_HANDLE handle) {
  Image *image = Find(handle);
  if (image == nullptr) return EFI_INVALID_PARAMETER;
  if (image->started) {
    if (image->loaded.Unload == nullptr) return EFI_UNSUPPORTED;
    EFI_STATUS status = image->loaded.Unload(handle);
    if (EFI_ERROR(status)) return status;
  }
  Remove(image);
  return EFI_SUCCESS;
}

}  // namespace host
