// Host emulation of LoadImage, StartImage, Exit and UnloadImage for images
// that run in this process.
//
// The machine registers the images that exist (Machine::RegisterImage:
// name, device path, file bytes, entry point). LoadImage finds one
//   - by SourceBuffer: the bytes equal its file bytes;
//   - else, as firmware does, through a firmware volume: when DevicePath is
//     the device path of a handle with EFI_FIRMWARE_VOLUME2_PROTOCOL followed
//     by a firmware file node, the volume's ReadSection of the file's first
//     PE32 section gives the bytes, matched as a SourceBuffer; a file the
//     volume does not hold is EFI_NOT_FOUND;
//   - else by DevicePath: its bytes, end node included, equal the image's.
// EFI_NOT_FOUND when nothing names an image, EFI_LOAD_ERROR for bytes that
// are no registered image. The new image
// handle carries EFI_LOADED_IMAGE_PROTOCOL (DeviceHandle and FilePath split
// at the longest device path installed on a handle) and
// EFI_LOADED_IMAGE_DEVICE_PATH_PROTOCOL. StartImage calls the entry point;
// Exit from inside it unwinds to StartImage (see reset.h). An application,
// and any image that returns an error, is unloaded when it returns.
#pragma once

#include <memory>
#include <vector>

#include "platform/host/machine.h"
#include "uefi/protocol/loaded_image.h"

namespace host {

class HandleDatabase;
class Pool;

class ImageLoader {
 public:
  ImageLoader(Machine &machine, HandleDatabase &handles, Pool &pool, EFI_SYSTEM_TABLE *systemTable);
  ImageLoader(const ImageLoader &) = delete;
  ImageLoader &operator=(const ImageLoader &) = delete;
  ~ImageLoader();

  EFI_STATUS Load(BOOLEAN bootPolicy, EFI_HANDLE parent, EFI_DEVICE_PATH_PROTOCOL *devicePath, VOID *sourceBuffer,
                  UINTN sourceSize, EFI_HANDLE *image);
  EFI_STATUS Start(EFI_HANDLE image, UINTN *exitDataSize, CHAR16 **exitData);
  EFI_STATUS Exit(EFI_HANDLE image, EFI_STATUS status, UINTN exitDataSize, CHAR16 *exitData);
  EFI_STATUS Unload(EFI_HANDLE image);

  // Makes an image handle for an entry point the host calls directly (the
  // driver under test); parent null. FilePath is the given path or none.
  EFI_STATUS LoadEntry(EFI_IMAGE_ENTRY_POINT entry, const std::vector<UINT8> &devicePath, bool application,
                       EFI_HANDLE *image);

  // Names of the registered images started so far this boot, in order.
  const std::vector<std::string> &Started() const { return started_; }

 private:
  struct Image;
  Image *Find(EFI_HANDLE handle) const;
  EFI_STATUS Create(const RegisteredImage &source, EFI_HANDLE parent, const UINT8 *path, size_t pathSize,
                    EFI_HANDLE *handle);
  void Remove(Image *image);
  // EFI_NOT_FOUND when the path does not lead into a firmware volume.
  EFI_STATUS ReadFromVolume(EFI_DEVICE_PATH_PROTOCOL *devicePath, std::vector<UINT8> *bytes);

  Machine &machine_;
  HandleDatabase &handles_;
  Pool &pool_;
  EFI_SYSTEM_TABLE *systemTable_;
  std::vector<std::unique_ptr<Image>> images_;
  std::vector<Image *> running_;
  std::vector<std::string> started_;
};

}  // namespace host
