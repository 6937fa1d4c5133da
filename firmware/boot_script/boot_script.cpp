// Runs the startup.nsh next to it, line by line, for a firmware that starts
// no shell (the secure-boot build): the shell's own subset the firmware
// tests use.
//   fs0:                      (a volume change: ignored, all files are here)
//   load <image>              loads and starts a driver
//   <image> [arguments]       loads and starts an application with the whole
//                             line as its load options, as the shell does
//   reset / reset -s          resets / shuts the machine down
// Each load prints "BOOTSCRIPT: load <image> status=<hex> <word>" so that a
// test sees what the firmware's image verification said.
#include "firmware/runtime/console_writer.h"
#include "uefi/protocol/device_path.h"
#include "uefi/protocol/loaded_image.h"
#include "uefi/protocol/simple_file_system.h"
#include "uefi/system_table.h"

namespace {

constexpr CHAR16 kPrefix[] = u"BOOTSCRIPT: ";
constexpr UINTN kScriptLimit = 4096;
constexpr UINTN kLineLimit = 256;

struct Context {
  EFI_HANDLE Image;
  EFI_SYSTEM_TABLE *SystemTable;
  EFI_HANDLE Device;
  ConsoleWriter Out;
};

const CHAR16 *StatusWord(EFI_STATUS status) {
  if (status == EFI_SUCCESS) return u"Success";
  if (status == EFI_SECURITY_VIOLATION) return u"Security Violation";
  if (status == EFI_ACCESS_DENIED) return u"Access Denied";
  if (status == EFI_NOT_FOUND) return u"Not Found";
  return u"Error";
}

bool Equal(const CHAR16 *a, const CHAR16 *b) {
  for (; *a == *b; ++a, ++b) {
    if (*a == 0) return true;
  }
  return false;
}

// The volume's device path with a file node "\<name>"; null when it cannot
// be built. The caller frees it.
EFI_DEVICE_PATH_PROTOCOL *FilePath(const Context &c, const CHAR16 *name, UINTN nameLength) {
  EFI_BOOT_SERVICES *bs = c.SystemTable->BootServices;
  VOID *interface = nullptr;
  if (EFI_ERROR(bs->HandleProtocol(c.Device, &EFI_DEVICE_PATH_PROTOCOL_GUID, &interface))) return nullptr;
  const auto *volume = static_cast<const UINT8 *>(interface);
  UINTN volumeSize = 0;
  for (UINTN nodes = 0; nodes < 32; ++nodes) {
    const auto *node = reinterpret_cast<const EFI_DEVICE_PATH_PROTOCOL *>(volume + volumeSize);
    const UINT16 length = DevicePathNodeLength(node);
    if (node->Type == END_DEVICE_PATH_TYPE || length < 4) break;
    volumeSize += length;
  }
  const UINTN fileNode = 4 + (nameLength + 2) * sizeof(CHAR16);  // '\', the name, NUL
  VOID *buffer = nullptr;
  if (EFI_ERROR(bs->AllocatePool(EfiBootServicesData, volumeSize + fileNode + 4, &buffer))) return nullptr;
  auto *out = static_cast<UINT8 *>(buffer);
  for (UINTN i = 0; i < volumeSize; ++i) out[i] = volume[i];
  UINT8 *node = out + volumeSize;
  node[0] = MEDIA_DEVICE_PATH;
  node[1] = 4;  // file path
  node[2] = static_cast<UINT8>(fileNode);
  node[3] = static_cast<UINT8>(fileNode >> 8);
  auto *text = reinterpret_cast<CHAR16 *>(node + 4);
  text[0] = u'\\';
  for (UINTN i = 0; i < nameLength; ++i) text[1 + i] = name[i];
  text[1 + nameLength] = 0;
  UINT8 *end = node + fileNode;
  end[0] = END_DEVICE_PATH_TYPE;
  end[1] = END_ENTIRE_DEVICE_PATH_SUBTYPE;
  end[2] = 4;
  end[3] = 0;
  return static_cast<EFI_DEVICE_PATH_PROTOCOL *>(buffer);
}

// Loads the image named by the first word of line and starts it; an
// application gets the line as its load options.
VOID Run(const Context &c, CHAR16 *line, bool driver) {
  EFI_BOOT_SERVICES *bs = c.SystemTable->BootServices;
  UINTN nameLength = 0;
  while (line[nameLength] != 0 && line[nameLength] != u' ') ++nameLength;
  EFI_DEVICE_PATH_PROTOCOL *path = FilePath(c, line, nameLength);
  EFI_HANDLE loaded = nullptr;
  EFI_STATUS status = path == nullptr ? EFI_OUT_OF_RESOURCES : bs->LoadImage(FALSE, c.Image, path, nullptr, 0, &loaded);
  if (path != nullptr) bs->FreePool(path);
  if (driver || EFI_ERROR(status)) {
    const CHAR16 saved = line[nameLength];
    line[nameLength] = 0;
    c.Out.Text(kPrefix);
    c.Out.Text(u"load ");
    c.Out.Text(line);
    c.Out.Text(u" status=");
    c.Out.Hex(status);
    c.Out.Text(u" ");
    c.Out.Text(StatusWord(status));
    c.Out.Text(u"\r\n");
    line[nameLength] = saved;
  }
  if (EFI_ERROR(status)) return;
  if (!driver) {
    VOID *interface = nullptr;
    if (!EFI_ERROR(bs->HandleProtocol(loaded, &EFI_LOADED_IMAGE_PROTOCOL_GUID, &interface))) {
      auto *image = static_cast<EFI_LOADED_IMAGE_PROTOCOL *>(interface);
      UINTN length = 0;
      while (line[length] != 0) ++length;
      image->LoadOptions = line;
      image->LoadOptionsSize = static_cast<UINT32>((length + 1) * sizeof(CHAR16));
    }
  }
  bs->StartImage(loaded, nullptr, nullptr);
}

VOID RunLine(const Context &c, CHAR16 *line) {
  UINTN length = 0;
  while (line[length] != 0) ++length;
  while (length > 0 && line[length - 1] == u' ') line[--length] = 0;
  while (*line == u' ') ++line, --length;
  if (length == 0 || line[length - 1] == u':') return;
  if (Equal(line, u"reset") || Equal(line, u"reset -s")) {
    c.SystemTable->RuntimeServices->ResetSystem(line[length - 1] == u's' ? EfiResetShutdown : EfiResetCold, EFI_SUCCESS,
                                                0, nullptr);
    return;
  }
  if (length > 5 && line[0] == u'l' && line[1] == u'o' && line[2] == u'a' && line[3] == u'd' && line[4] == u' ') {
    Run(c, line + 5, true);
    return;
  }
  Run(c, line, false);
}

// The script's 8-bit text, NUL-terminated; null when there is none.
CHAR8 *ReadScript(const Context &c) {
  EFI_BOOT_SERVICES *bs = c.SystemTable->BootServices;
  VOID *interface = nullptr;
  if (EFI_ERROR(bs->HandleProtocol(c.Device, &EFI_SIMPLE_FILE_SYSTEM_PROTOCOL_GUID, &interface))) return nullptr;
  auto *fs = static_cast<EFI_SIMPLE_FILE_SYSTEM_PROTOCOL *>(interface);
  EFI_FILE_PROTOCOL *root = nullptr;
  EFI_FILE_PROTOCOL *file = nullptr;
  if (EFI_ERROR(fs->OpenVolume(fs, &root))) return nullptr;
  EFI_STATUS status = root->Open(root, &file, u"\\startup.nsh", EFI_FILE_MODE_READ, 0);
  root->Close(root);
  if (EFI_ERROR(status)) return nullptr;
  VOID *buffer = nullptr;
  UINTN size = kScriptLimit - 1;
  if (EFI_ERROR(bs->AllocatePool(EfiBootServicesData, kScriptLimit, &buffer)) ||
      EFI_ERROR(file->Read(file, &size, buffer))) {
    if (buffer != nullptr) bs->FreePool(buffer);
    file->Close(file);
    return nullptr;
  }
  file->Close(file);
  auto *text = static_cast<CHAR8 *>(buffer);
  text[size < kScriptLimit ? size : kScriptLimit - 1] = 0;
  return text;
}

}  // namespace

extern "C" EFI_STATUS EFIAPI BootScriptEntry(EFI_HANDLE ImageHandle, EFI_SYSTEM_TABLE *SystemTable) {
  Context c{ImageHandle, SystemTable, nullptr, ConsoleWriter{SystemTable->ConOut}};
  VOID *interface = nullptr;
  if (EFI_ERROR(SystemTable->BootServices->HandleProtocol(ImageHandle, &EFI_LOADED_IMAGE_PROTOCOL_GUID, &interface))) {
    return EFI_NOT_FOUND;
  }
  c.Device = static_cast<EFI_LOADED_IMAGE_PROTOCOL *>(interface)->DeviceHandle;
  CHAR8 *script = ReadScript(c);
  if (script == nullptr) {
    c.Out.Text(kPrefix);
    c.Out.Text(u"no startup.nsh\r\n");
    return EFI_NOT_FOUND;
  }
  // Each line is widened into a buffer of its own: an application keeps a
  // pointer to its load options while it runs.
  static CHAR16 line[kLineLimit];
  UINTN n = 0;
  for (const CHAR8 *p = script;; ++p) {
    if (*p == '\r' || *p == '\n' || *p == 0) {
      line[n] = 0;
      RunLine(c, line);
      n = 0;
      if (*p == 0) break;
    } else if (n + 1 < kLineLimit) {
      line[n++] = static_cast<UINT8>(*p);
    }
  }
  SystemTable->BootServices->FreePool(script);
  return EFI_SUCCESS;
}
