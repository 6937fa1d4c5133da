/*
 * Finds the file system of a USB stick or other removable medium, and reads or replaces one whole
 * file in its root. FindRemovableVolume yields a protocol pointer that the caller hands to
 * ReadVolumeFile or WriteVolumeFile; nothing is kept between calls. Both open the root anew, open
 * the file through it and close the root once that open has returned. By the time either returns,
 * the handles it opened are closed, and a read hands over its buffer only on success.
 */
#include "platform/components/replicated_setup/removable_volume.h"

#include "platform/components/support/memory.h"
#include "uefi/protocol/block_io.h"
#include "uefi/protocol/device_path.h"

namespace platform {
namespace {

// Device paths are walked at most this far: a sound one is much shorter.
constexpr UINTN kMaxDevicePathNodes = 64;

BOOLEAN PassesUsb(const EFI_DEVICE_PATH_PROTOCOL *path) {
  for (UINTN n = 0; path != nullptr && n < kMaxDevicePathNodes; ++n) {
    if (path->Type == END_DEVICE_PATH_TYPE && path->SubType == END_ENTIRE_DEVICE_PATH_SUBTYPE) return FALSE;
    if (path->Type == MESSAGING_DEVICE_PATH && path->SubType == MSG_USB_DP) return TRUE;
    UINT16 length = DevicePathNodeLength(path);
    // A node is at least its 4-byte header. A length of 0 would keep path on the same node and 1
    // to 3 would land inside the header, so either ends the walk as not USB.
    if (length < sizeof(EFI_DEVICE_PATH_PROTOCOL)) return FALSE;
    path = reinterpret_cast<const EFI_DEVICE_PATH_PROTOCOL *>(reinterpret_cast<const UINT8 *>(path) + length);
  }
  return FALSE;
}

BOOLEAN IsRemovable(EFI_BOOT_SERVICES *bs, EFI_HANDLE handle) {
  VOID *blockIo = nullptr;
  if (!EFI_ERROR(bs->HandleProtocol(handle, &EFI_BLOCK_IO_PROTOCOL_GUID, &blockIo)) && blockIo != nullptr) {
    const EFI_BLOCK_IO_MEDIA *media = static_cast<EFI_BLOCK_IO_PROTOCOL *>(blockIo)->Media;
    if (media != nullptr && media->RemovableMedia && media->MediaPresent) return TRUE;
  }
  // USB hard disks commonly report a fixed medium, so a handle that fails the block device test
  // still counts when its path has a USB node.
  VOID *path = nullptr;
  if (!EFI_ERROR(bs->HandleProtocol(handle, &EFI_DEVICE_PATH_PROTOCOL_GUID, &path)) && path != nullptr) {
    return PassesUsb(static_cast<const EFI_DEVICE_PATH_PROTOCOL *>(path));
  }
  return FALSE;
}

}  // namespace

EFI_STATUS FindRemovableVolume(EFI_BOOT_SERVICES *BootServices, EFI_SIMPLE_FILE_SYSTEM_PROTOCOL **Volume) {
  if (BootServices == nullptr || Volume == nullptr) return EFI_INVALID_PARAMETER;
  *Volume = nullptr;
  UINTN count = 0;
  EFI_HANDLE *handles = nullptr;
  EFI_STATUS status =
      BootServices->LocateHandleBuffer(ByProtocol, &EFI_SIMPLE_FILE_SYSTEM_PROTOCOL_GUID, nullptr, &count, &handles);
  if (EFI_ERROR(status) || handles == nullptr) return EFI_NOT_FOUND;
  for (UINTN i = 0; i < count && *Volume == nullptr; ++i) {
    if (!IsRemovable(BootServices, handles[i])) continue;
    VOID *fs = nullptr;
    if (!EFI_ERROR(BootServices->HandleProtocol(handles[i], &EFI_SIMPLE_FILE_SYSTEM_PROTOCOL_GUID, &fs))) {
      *Volume = static_cast<EFI_SIMPLE_FILE_SYSTEM_PROTOCOL *>(fs);
    }
  }
  // Only the handle array is freed; the protocol in *Volume belongs to its driver.
  BootServices->FreePool(handles);
  return *Volume != nullptr ? EFI_SUCCESS : EFI_NOT_FOUND;
}

EFI_STATUS ReadVolumeFile(EFI_BOOT_SERVICES *BootServices, EFI_SIMPLE_FILE_SYSTEM_PROTOCOL *Volume, const CHAR16 *Name,
                          UINTN MaxSize, UINT8 **Data, UINTN *Size) {
  if (BootServices == nullptr || Volume == nullptr || Name == nullptr || Data == nullptr || Size == nullptr) {
    return EFI_INVALID_PARAMETER;
  }
  *Data = nullptr;
  *Size = 0;
  EFI_FILE_PROTOCOL *root = nullptr;
  EFI_STATUS status = Volume->OpenVolume(Volume, &root);
  if (EFI_ERROR(status)) return status;
  EFI_FILE_PROTOCOL *file = nullptr;
  status = root->Open(root, &file, Name, EFI_FILE_MODE_READ, 0);
  // An open file does not depend on the root's handle, so the root is closed before the result is
  // looked at and no later exit has to do it.
  root->Close(root);
  if (EFI_ERROR(status)) return status;

  // One byte more than allowed tells a file that is too large.
  UINT8 *buffer = static_cast<UINT8 *>(AllocateZeroed(BootServices, MaxSize + 1));
  if (buffer == nullptr) {
    file->Close(file);
    return EFI_OUT_OF_RESOURCES;
  }
  UINTN used = 0;
  for (;;) {
    // With MaxSize 1048576 the buffer holds 1048577 bytes. A file of exactly 1048576 bytes leaves
    // a chunk of 1, the next read returns 0 bytes and the loop ends in success; a longer file
    // fills the last byte and is refused.
    UINTN chunk = MaxSize + 1 - used;
    status = file->Read(file, &chunk, buffer + used);
    if (EFI_ERROR(status) || chunk == 0) break;
    used += chunk;
    if (used > MaxSize) {
      status = EFI_BAD_BUFFER_SIZE;
      break;
    }
  }
  file->Close(file);
  if (EFI_ERROR(status)) {
    BootServices->FreePool(buffer);
    return status;
  }
  *Data = buffer;
  *Size = used;
  return EFI_SUCCESS;
}

EFI_STATUS WriteVolumeFile(EFI_SIMPLE_FILE_SYSTEM_PROTOCOL *Volume, const CHAR16 *Name, const UINT8 *Data, UINTN Size) {
  if (Volume == nullptr || Name == nullptr || (Size != 0 && Data == nullptr)) return EFI_INVALID_PARAMETER;
  EFI_FILE_PROTOCOL *root = nullptr;
  EFI_STATUS status = Volume->OpenVolume(Volume, &root);
  if (EFI_ERROR(status)) return status;
  // A file already there is deleted first, so that no old bytes stay
  // beyond the new end.
  EFI_FILE_PROTOCOL *file = nullptr;
  if (!EFI_ERROR(root->Open(root, &file, Name, EFI_FILE_MODE_READ | EFI_FILE_MODE_WRITE, 0))) {
    status = file->Delete(file);
    // Delete closes the handle whatever its result. A file that could not be deleted comes back as
    // a warning, which EFI_ERROR does not catch, hence the comparison with EFI_SUCCESS.
    if (status != EFI_SUCCESS) {
      root->Close(root);
      return EFI_ERROR(status) ? status : EFI_WRITE_PROTECTED;
    }
  }
  file = nullptr;
  status =
      root->Open(root, &file, Name, EFI_FILE_MODE_READ | EFI_FILE_MODE_WRITE | EFI_FILE_MODE_CREATE, EFI_FILE_ARCHIVE);
  root->Close(root);
  if (EFI_ERROR(status)) return status;
  UINTN written = Size;
  status = file->Write(file, &written, Data);
  if (!EFI_ERROR(status) && written != Size) status = EFI_VOLUME_FULL;
  if (!EFI_ERROR(status)) status = file->Flush(file);
  // Close runs after a failed write too; its own error counts only when nothing failed before it.
  EFI_STATUS closed = file->Close(file);
  if (!EFI_ERROR(status) && EFI_ERROR(closed)) status = closed;
  return status;
}

}  // namespace platform
