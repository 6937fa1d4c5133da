#include "platform/host/removable_volume/removable_volume.h"

#include <algorithm>
#include <cctype>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <memory>
#include <vector>

#include "uefi/protocol/block_io.h"
#include "uefi/protocol/device_path.h"
#include "uefi/protocol/simple_file_system.h"

namespace host {
namespace {

namespace fs = std::filesystem;

struct Volume;

// One open file or the root folder; the protocol comes first so that This
// leads back to the record.
struct OpenFile {
  EFI_FILE_PROTOCOL Protocol;
  Volume *Owner;
  bool IsRoot;
  bool Writable;
  fs::path Path;
  std::vector<UINT8> Bytes;
  UINT64 Position = 0;
  bool Dirty = false;
};

#pragma pack(push, 1)
struct UsbStickPath {
  EFI_DEVICE_PATH_PROTOCOL Pci;
  UINT8 PciFunction;
  UINT8 PciDevice;
  EFI_DEVICE_PATH_PROTOCOL Usb;
  UINT8 ParentPort;
  UINT8 Interface;
  EFI_DEVICE_PATH_PROTOCOL End;
};
#pragma pack(pop)

struct Volume {
  EFI_SIMPLE_FILE_SYSTEM_PROTOCOL FileSystem;
  EFI_BLOCK_IO_PROTOCOL BlockIo;
  EFI_BLOCK_IO_MEDIA Media;
  UsbStickPath DevicePath;
  fs::path Folder;
  RemovableVolumeOptions Options;
  std::map<OpenFile *, std::unique_ptr<OpenFile>> Open;
};

struct Volumes {
  std::vector<std::unique_ptr<Volume>> List;
};

OpenFile *FileOf(EFI_FILE_PROTOCOL *This) { return reinterpret_cast<OpenFile *>(This); }

std::string Lower(std::string s) {
  std::transform(s.begin(), s.end(), s.begin(), [](unsigned char c) { return std::tolower(c); });
  return s;
}

EFI_STATUS WriteBack(OpenFile *file) {
  if (!file->Dirty) return EFI_SUCCESS;
  std::ofstream out(file->Path, std::ios::binary | std::ios::trunc);
  out.write(reinterpret_cast<const char *>(file->Bytes.data()), static_cast<std::streamsize>(file->Bytes.size()));
  if (!out) return EFI_DEVICE_ERROR;
  file->Dirty = false;
  return EFI_SUCCESS;
}

EFI_STATUS EFIAPI FileOpen(EFI_FILE_PROTOCOL *This, EFI_FILE_PROTOCOL **NewHandle, const CHAR16 *FileName,
                           UINT64 OpenMode, UINT64) {
  OpenFile *self = FileOf(This);
  if (NewHandle == nullptr || FileName == nullptr) return EFI_INVALID_PARAMETER;
  if (!self->IsRoot) return EFI_NOT_FOUND;  // files hold no files
  std::string name;
  for (const CHAR16 *p = FileName; *p != 0; ++p) {
    if (*p > 0x7E || *p < 0x20) return EFI_NOT_FOUND;
    name.push_back(static_cast<char>(*p));
  }
  while (!name.empty() && name.front() == '\\') name.erase(name.begin());
  if (name.empty() || name.find('\\') != std::string::npos || name == "." || name == "..") return EFI_NOT_FOUND;
  Volume *volume = self->Owner;
  bool write = (OpenMode & EFI_FILE_MODE_WRITE) != 0;
  bool create = (OpenMode & EFI_FILE_MODE_CREATE) != 0;
  if (write && volume->Options.writeProtected) return EFI_WRITE_PROTECTED;

  fs::path found;
  std::error_code ec;
  for (const fs::directory_entry &e : fs::directory_iterator(volume->Folder, ec)) {
    if (e.is_regular_file() && Lower(e.path().filename().string()) == Lower(name)) found = e.path();
  }
  auto file = std::make_unique<OpenFile>();
  file->Protocol = *This;
  file->Owner = volume;
  file->IsRoot = false;
  file->Writable = write;
  if (found.empty()) {
    if (!create) return EFI_NOT_FOUND;
    file->Path = volume->Folder / name;
    file->Dirty = true;  // Close creates it
  } else {
    file->Path = found;
    std::ifstream in(found, std::ios::binary);
    file->Bytes.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
  }
  OpenFile *raw = file.get();
  volume->Open[raw] = std::move(file);
  *NewHandle = &raw->Protocol;
  return EFI_SUCCESS;
}

EFI_STATUS EFIAPI FileClose(EFI_FILE_PROTOCOL *This) {
  OpenFile *self = FileOf(This);
  EFI_STATUS status = self->IsRoot ? EFI_SUCCESS : WriteBack(self);
  self->Owner->Open.erase(self);
  return status;
}

EFI_STATUS EFIAPI FileDelete(EFI_FILE_PROTOCOL *This) {
  OpenFile *self = FileOf(This);
  bool removed = false;
  if (!self->IsRoot && self->Writable) {
    std::error_code ec;
    removed = fs::remove(self->Path, ec) || !fs::exists(self->Path);
  }
  self->Owner->Open.erase(self);
  return removed ? EFI_SUCCESS : EFI_WARN_DELETE_FAILURE;
}

EFI_STATUS EFIAPI FileRead(EFI_FILE_PROTOCOL *This, UINTN *BufferSize, VOID *Buffer) {
  OpenFile *self = FileOf(This);
  if (BufferSize == nullptr || (*BufferSize != 0 && Buffer == nullptr)) return EFI_INVALID_PARAMETER;
  if (self->IsRoot) return EFI_UNSUPPORTED;
  UINT64 left = self->Position < self->Bytes.size() ? self->Bytes.size() - self->Position : 0;
  UINTN n = static_cast<UINTN>(std::min<UINT64>(left, *BufferSize));
  if (n != 0) std::memcpy(Buffer, self->Bytes.data() + self->Position, n);
  self->Position += n;
  *BufferSize = n;
  return EFI_SUCCESS;
}

EFI_STATUS EFIAPI FileWrite(EFI_FILE_PROTOCOL *This, UINTN *BufferSize, const VOID *Buffer) {
  OpenFile *self = FileOf(This);
  if (BufferSize == nullptr || (*BufferSize != 0 && Buffer == nullptr)) return EFI_INVALID_PARAMETER;
  if (self->IsRoot) return EFI_UNSUPPORTED;
  if (!self->Writable) return EFI_ACCESS_DENIED;
  uint64_t capacity = self->Owner->Options.capacity;
  UINT64 end = self->Position + *BufferSize;
  if (capacity != 0 && end > capacity) {
    *BufferSize = 0;
    return EFI_VOLUME_FULL;
  }
  if (end > self->Bytes.size()) self->Bytes.resize(end);
  if (*BufferSize != 0) std::memcpy(self->Bytes.data() + self->Position, Buffer, *BufferSize);
  self->Position = end;
  self->Dirty = true;
  return EFI_SUCCESS;
}

EFI_STATUS EFIAPI FileGetPosition(EFI_FILE_PROTOCOL *This, UINT64 *Position) {
  if (Position == nullptr) return EFI_INVALID_PARAMETER;
  *Position = FileOf(This)->Position;
  return EFI_SUCCESS;
}

EFI_STATUS EFIAPI FileSetPosition(EFI_FILE_PROTOCOL *This, UINT64 Position) {
  OpenFile *self = FileOf(This);
  self->Position = Position == ~UINT64(0) ? self->Bytes.size() : Position;
  return EFI_SUCCESS;
}

EFI_STATUS EFIAPI FileGetInfo(EFI_FILE_PROTOCOL *, const EFI_GUID *, UINTN *, VOID *) { return EFI_UNSUPPORTED; }
EFI_STATUS EFIAPI FileSetInfo(EFI_FILE_PROTOCOL *, const EFI_GUID *, UINTN, const VOID *) { return EFI_UNSUPPORTED; }

EFI_STATUS EFIAPI FileFlush(EFI_FILE_PROTOCOL *This) {
  OpenFile *self = FileOf(This);
  return self->IsRoot ? EFI_SUCCESS : WriteBack(self);
}

EFI_STATUS EFIAPI OpenVolume(EFI_SIMPLE_FILE_SYSTEM_PROTOCOL *This, EFI_FILE_PROTOCOL **Root) {
  if (This == nullptr || Root == nullptr) return EFI_INVALID_PARAMETER;
  Volume *volume = reinterpret_cast<Volume *>(This);
  std::error_code ec;
  if (!fs::is_directory(volume->Folder, ec)) return EFI_NO_MEDIA;
  auto root = std::make_unique<OpenFile>();
  // clang-format off
  root->Protocol = {EFI_FILE_PROTOCOL_REVISION, FileOpen,        FileClose,   FileDelete,  FileRead,  FileWrite,
                    FileGetPosition,            FileSetPosition, FileGetInfo, FileSetInfo, FileFlush};
  // clang-format on
  root->Owner = volume;
  root->IsRoot = true;
  root->Writable = false;
  OpenFile *raw = root.get();
  volume->Open[raw] = std::move(root);
  *Root = &raw->Protocol;
  return EFI_SUCCESS;
}

EFI_STATUS EFIAPI BlockReset(EFI_BLOCK_IO_PROTOCOL *, BOOLEAN) { return EFI_SUCCESS; }
EFI_STATUS EFIAPI BlockRead(EFI_BLOCK_IO_PROTOCOL *, UINT32, UINT64, UINTN, VOID *) { return EFI_UNSUPPORTED; }
EFI_STATUS EFIAPI BlockWrite(EFI_BLOCK_IO_PROTOCOL *, UINT32, UINT64, UINTN, const VOID *) { return EFI_UNSUPPORTED; }
EFI_STATUS EFIAPI BlockFlush(EFI_BLOCK_IO_PROTOCOL *) { return EFI_SUCCESS; }

}  // namespace

EFI_HANDLE InstallRemovableVolume(Boot &boot, const std::string &folder, RemovableVolumeOptions options) {
  std::error_code ec;
  if (!fs::is_directory(folder, ec)) return nullptr;
  static_assert(offsetof(Volume, FileSystem) == 0);
  auto volume = std::make_unique<Volume>();
  volume->FileSystem = {EFI_SIMPLE_FILE_SYSTEM_PROTOCOL_REVISION, OpenVolume};
  volume->Media = {};
  volume->Media.MediaId = 1;
  volume->Media.RemovableMedia = TRUE;
  volume->Media.MediaPresent = TRUE;
  volume->Media.LogicalPartition = TRUE;
  volume->Media.ReadOnly = options.writeProtected ? TRUE : FALSE;
  volume->Media.BlockSize = 512;
  volume->BlockIo = {0x00010000, &volume->Media, BlockReset, BlockRead, BlockWrite, BlockFlush};
  // clang-format off
  volume->DevicePath = {{HARDWARE_DEVICE_PATH, HW_PCI_DP, {6, 0}}, 0, 0x14,
                        {MESSAGING_DEVICE_PATH, MSG_USB_DP, {6, 0}}, 1, 0,
                        // clang-format on
                        {END_DEVICE_PATH_TYPE, END_ENTIRE_DEVICE_PATH_SUBTYPE, {4, 0}}};
  volume->Folder = folder;
  volume->Options = options;
  // Kept for the whole boot, whatever the installs do.
  Volume *v = volume.get();
  boot.State<Volumes>().List.push_back(std::move(volume));
  EFI_HANDLE handle = nullptr;
  EFI_BOOT_SERVICES *bs = boot.BootServices();
  if (EFI_ERROR(bs->InstallProtocolInterface(&handle, &EFI_DEVICE_PATH_PROTOCOL_GUID, EFI_NATIVE_INTERFACE,
                                             &v->DevicePath)) ||
      EFI_ERROR(
          bs->InstallProtocolInterface(&handle, &EFI_BLOCK_IO_PROTOCOL_GUID, EFI_NATIVE_INTERFACE, &v->BlockIo)) ||
      EFI_ERROR(bs->InstallProtocolInterface(&handle, &EFI_SIMPLE_FILE_SYSTEM_PROTOCOL_GUID, EFI_NATIVE_INTERFACE,
                                             &v->FileSystem))) {
    boot.RecordError("removable volume not installed");
    return nullptr;
  }
  return handle;
}

void AddRemovableVolume(Machine &machine, std::string folder, RemovableVolumeOptions options) {
  machine.AddSetupStep("usb", [folder, options](Boot &boot) { InstallRemovableVolume(boot, folder, options); });
}

}  // namespace host
