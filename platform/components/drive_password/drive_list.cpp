// The exported package list is data of the database: every length is
// checked against the buffer before an opcode is read.
#include "platform/components/drive_password/drive_list.h"

#include "platform/components/support/line_text.h"
#include "platform/components/support/memory.h"
#include "uefi/hii/ifr.h"
#include "uefi/platform/formset_handle_protocol.h"
#include "uefi/protocol/hii_database.h"
#include "uefi/protocol/hii_string.h"

namespace platform {
namespace {

constexpr UINTN kLanguagesMax = 512;

struct HiiServices {
  EFI_HII_DATABASE_PROTOCOL *Database;
  EFI_HII_STRING_PROTOCOL *Strings;
  EFI_HII_HANDLE Handle;
};

BOOLEAN Locate(EFI_BOOT_SERVICES *bs, HiiServices *hii) {
  VOID *formsets = nullptr;
  VOID *database = nullptr;
  VOID *strings = nullptr;
  if (EFI_ERROR(bs->LocateProtocol(&kFormsetHandleProtocolGuid, nullptr, &formsets)) || formsets == nullptr ||
      EFI_ERROR(bs->LocateProtocol(&EFI_HII_DATABASE_PROTOCOL_GUID, nullptr, &database)) || database == nullptr ||
      EFI_ERROR(bs->LocateProtocol(&EFI_HII_STRING_PROTOCOL_GUID, nullptr, &strings)) || strings == nullptr) {
    return FALSE;
  }
  hii->Database = static_cast<EFI_HII_DATABASE_PROTOCOL *>(database);
  hii->Strings = static_cast<EFI_HII_STRING_PROTOCOL *>(strings);
  hii->Handle = static_cast<FormsetHandleProtocol *>(formsets)->GetFormsetHiiHandle(&kSecurityFormsetGuid);
  return hii->Handle != nullptr;
}

// A new string with Text in every language of the list: NewString in the
// first language, then SetString in each other one. 0 when it failed.
EFI_STRING_ID NewStringAllLanguages(const HiiServices &hii, const CHAR8 *languages, const CHAR16 *text) {
  CHAR8 one[64];
  EFI_STRING_ID id = 0;
  BOOLEAN first = TRUE;
  for (UINTN i = 0; languages[i] != 0;) {
    UINTN n = 0;
    while (languages[i] != 0 && languages[i] != ';') {
      if (n + 1 < sizeof(one)) one[n++] = languages[i];
      ++i;
    }
    if (languages[i] == ';') ++i;
    one[n] = 0;
    if (n == 0) continue;
    if (first) {
      if (EFI_ERROR(hii.Strings->NewString(hii.Strings, hii.Handle, &id, one, nullptr, text, nullptr))) return 0;
      first = FALSE;
    } else {
      hii.Strings->SetString(hii.Strings, hii.Handle, id, one, text, nullptr);
    }
  }
  return id;
}

UINT32 PackageLength(const UINT8 *p) { return p[0] | p[1] << 8 | p[2] << 16; }

// The opcodes of one entry, written at Out (room for every kind).
constexpr UINTN kEntryMax = sizeof(EFI_IFR_REF);
static_assert(sizeof(EFI_IFR_ACTION) <= kEntryMax && sizeof(EFI_IFR_TEXT) <= kEntryMax);

// A question entry (a REF to Layout's form, or an ACTION without one) for a
// drive with the feature, a TEXT line otherwise.
UINTN WriteEntry(UINT8 *out, const DriveListLayout &layout, BOOLEAN question, UINTN index, EFI_STRING_ID prompt,
                 EFI_STRING_ID help) {
  if (question) {
    EFI_IFR_QUESTION_HEADER header;
    ZeroBytes(&header, sizeof(header));
    header.Header.Prompt = prompt;
    header.Header.Help = help;
    header.QuestionId = static_cast<EFI_QUESTION_ID>(layout.FirstQuestion + index);
    header.Flags = EFI_IFR_FLAG_CALLBACK;
    if (layout.TargetForm != 0) {
      EFI_IFR_REF ref;
      ZeroBytes(&ref, sizeof(ref));
      ref.Header.OpCode = EFI_IFR_REF_OP;
      ref.Header.LengthAndScope = sizeof(ref);
      ref.Question = header;
      ref.FormId = layout.TargetForm;
      CopyBytes(out, &ref, sizeof(ref));
      return sizeof(ref);
    }
    EFI_IFR_ACTION action;
    ZeroBytes(&action, sizeof(action));
    action.Header.OpCode = EFI_IFR_ACTION_OP;
    action.Header.LengthAndScope = sizeof(action);
    action.Question = header;
    CopyBytes(out, &action, sizeof(action));
    return sizeof(action);
  }
  EFI_IFR_TEXT text;
  ZeroBytes(&text, sizeof(text));
  text.Header.OpCode = EFI_IFR_TEXT_OP;
  text.Header.LengthAndScope = sizeof(text);
  text.Statement.Prompt = prompt;
  text.Statement.Help = help;
  CopyBytes(out, &text, sizeof(text));
  return sizeof(text);
}

BOOLEAN IsLabel(const UINT8 *op, UINTN room, UINT16 *number) {
  if (room < sizeof(EFI_IFR_GUID_LABEL) || op[0] != EFI_IFR_GUID_OP ||
      IfrOpLength(reinterpret_cast<const EFI_IFR_OP_HEADER *>(op)) != sizeof(EFI_IFR_GUID_LABEL)) {
    return FALSE;
  }
  EFI_IFR_GUID_LABEL label;
  CopyBytes(&label, op, sizeof(label));
  const UINT8 *want = reinterpret_cast<const UINT8 *>(&EFI_IFR_TIANO_GUID);
  const UINT8 *have = reinterpret_cast<const UINT8 *>(&label.Guid);
  for (UINTN i = 0; i < sizeof(EFI_GUID); ++i) {
    if (want[i] != have[i]) return FALSE;
  }
  if (label.ExtendOpCode != EFI_IFR_EXTEND_OP_LABEL) return FALSE;
  *number = label.Number;
  return TRUE;
}

// Where the list goes in a forms package: after label Label and before the
// next label. FALSE when the package has no such place.
BOOLEAN FindPlace(const UINT8 *package, UINTN size, UINT16 label, UINTN *after, UINTN *before) {
  UINTN at = sizeof(EFI_HII_PACKAGE_HEADER);
  BOOLEAN inside = FALSE;
  while (at + sizeof(EFI_IFR_OP_HEADER) <= size) {
    UINTN length = IfrOpLength(reinterpret_cast<const EFI_IFR_OP_HEADER *>(package + at));
    if (length < sizeof(EFI_IFR_OP_HEADER) || at + length > size) return FALSE;
    UINT16 number = 0;
    if (IsLabel(package + at, size - at, &number)) {
      if (inside) {
        *before = at;
        return TRUE;
      }
      if (number == label) {
        inside = TRUE;
        *after = at + length;
      }
    }
    at += length;
  }
  return FALSE;
}

}  // namespace

VOID AddDriveName(LineText *Line, UINTN Index, const DriveSecurityInfo &Info) {
  CHAR16 model[kDriveModelChars + 1];
  CopyBytes(model, Info.Model, sizeof(model));
  model[kDriveModelChars] = 0;
  Line->Add(u"Drive ").AddNumber(Index + 1).Add(u": ").Add(model[0] != 0 ? model : u"(no model name)");
}

DriveSecurityProtocol *LocateDrives(EFI_BOOT_SERVICES *BootServices) {
  VOID *p = nullptr;
  if (EFI_ERROR(BootServices->LocateProtocol(&kDriveSecurityProtocolGuid, nullptr, &p))) return nullptr;
  return static_cast<DriveSecurityProtocol *>(p);
}

BOOLEAN ListedDrive(EFI_BOOT_SERVICES *BootServices, EFI_QUESTION_ID FirstQuestion, EFI_QUESTION_ID Question,
                    DriveSecurityProtocol **Drives, UINTN *Index, DriveSecurityInfo *Info) {
  *Drives = LocateDrives(BootServices);
  *Index = static_cast<UINTN>(Question - FirstQuestion);
  return *Drives != nullptr && (*Drives)->GetDriveInfo(*Drives, *Index, Info) == EFI_SUCCESS &&
         (Info->State & kDriveSecuritySupported) != 0;
}

EFI_STATUS ShowDriveList(EFI_BOOT_SERVICES *BootServices, DriveSecurityProtocol *Drives) {
  if (Drives == nullptr) return EFI_INVALID_PARAMETER;
  DriveListLayout layout;
  layout.Label = kDriveListLabel;
  layout.FirstQuestion = kFirstDriveQuestion;
  layout.TargetForm = kDriveOptionsForm;
  layout.EntryHelp = u"Shows and changes the drive passwords of this drive.";
  layout.NoFeatureSuffix = u" (no drive password feature)";
  layout.NoFeatureHelp = u"This drive has no drive password feature: Diskward cannot protect it.";
  layout.NoDriveLine = nullptr;
  return InsertDriveList(BootServices, Drives, layout);
}

EFI_STATUS InsertDriveList(EFI_BOOT_SERVICES *BootServices, DriveSecurityProtocol *Drives,
                           const DriveListLayout &Layout) {
  if (BootServices == nullptr) return EFI_INVALID_PARAMETER;
  EFI_BOOT_SERVICES *bs = BootServices;
  HiiServices hii;
  if (!Locate(bs, &hii)) return EFI_NOT_FOUND;

  UINTN size = 0;
  EFI_HII_PACKAGE_LIST_HEADER probe;
  EFI_STATUS status = hii.Database->ExportPackageLists(hii.Database, hii.Handle, &size, &probe);
  if (status != EFI_BUFFER_TOO_SMALL || size < sizeof(EFI_HII_PACKAGE_LIST_HEADER)) return EFI_NOT_FOUND;
  auto *list = static_cast<UINT8 *>(AllocateZeroed(bs, size));
  auto *languages = static_cast<CHAR8 *>(AllocateZeroed(bs, kLanguagesMax + 1));
  if (list == nullptr || languages == nullptr) {
    FreeIfSet(bs, list);
    FreeIfSet(bs, languages);
    return EFI_OUT_OF_RESOURCES;
  }
  UINTN languagesSize = kLanguagesMax;
  status = hii.Database->ExportPackageLists(hii.Database, hii.Handle, &size,
                                            reinterpret_cast<EFI_HII_PACKAGE_LIST_HEADER *>(list));
  if (!EFI_ERROR(status)) status = hii.Strings->GetLanguages(hii.Strings, hii.Handle, languages, &languagesSize);

  // The forms package and the place of the list in it.
  const UINT8 *forms = nullptr;
  UINTN formsSize = 0, after = 0, before = 0;
  for (UINTN at = sizeof(EFI_HII_PACKAGE_LIST_HEADER); !EFI_ERROR(status) && at + 4 <= size;) {
    UINT32 length = PackageLength(list + at);
    if (length < 4 || at + length > size) break;
    if (list[at + 3] == EFI_HII_PACKAGE_FORMS && FindPlace(list + at, length, Layout.Label, &after, &before)) {
      forms = list + at;
      formsSize = length;
      break;
    }
    at += length;
  }
  if (!EFI_ERROR(status) && forms == nullptr) status = EFI_NOT_FOUND;

  UINT8 *update = nullptr;
  if (!EFI_ERROR(status)) {
    UINTN updateMax = sizeof(EFI_HII_PACKAGE_LIST_HEADER) + formsSize + (kMaxListedDrives + 1) * kEntryMax + 4;
    update = static_cast<UINT8 *>(AllocateZeroed(bs, updateMax));
    if (update == nullptr) status = EFI_OUT_OF_RESOURCES;
  }
  if (!EFI_ERROR(status)) {
    UINT8 *package = update + sizeof(EFI_HII_PACKAGE_LIST_HEADER);
    CopyBytes(package, forms, after);
    UINTN used = after;
    UINTN listed = 0;
    for (UINTN i = 0; Drives != nullptr && i < kMaxListedDrives && !EFI_ERROR(status); ++i) {
      DriveSecurityInfo info;
      if (Drives->GetDriveInfo(Drives, i, &info) != EFI_SUCCESS) break;
      BOOLEAN supported = (info.State & kDriveSecuritySupported) != 0;
      LineText prompt;
      AddDriveName(&prompt, i, info);
      if (!supported) prompt.Add(Layout.NoFeatureSuffix);
      EFI_STRING_ID promptId = NewStringAllLanguages(hii, languages, prompt.Text);
      EFI_STRING_ID helpId = NewStringAllLanguages(hii, languages, supported ? Layout.EntryHelp : Layout.NoFeatureHelp);
      if (promptId == 0 || helpId == 0) {
        status = EFI_OUT_OF_RESOURCES;
        break;
      }
      used += WriteEntry(package + used, Layout, supported, i, promptId, helpId);
      ++listed;
    }
    if (!EFI_ERROR(status) && listed == 0 && Layout.NoDriveLine != nullptr) {
      EFI_STRING_ID lineId = NewStringAllLanguages(hii, languages, Layout.NoDriveLine);
      EFI_STRING_ID helpId = NewStringAllLanguages(hii, languages, Layout.NoFeatureHelp);
      if (lineId == 0 || helpId == 0) {
        status = EFI_OUT_OF_RESOURCES;
      } else {
        used += WriteEntry(package + used, Layout, FALSE, 0, lineId, helpId);
      }
    }
    CopyBytes(package + used, forms + before, formsSize - before);
    used += formsSize - before;
    UINT32 typed = static_cast<UINT32>(used) | static_cast<UINT32>(EFI_HII_PACKAGE_FORMS) << 24;
    CopyBytes(package, &typed, sizeof(typed));
    UINT8 *end = package + used;
    UINT32 endPackage = 4u | static_cast<UINT32>(EFI_HII_PACKAGE_END) << 24;
    CopyBytes(end, &endPackage, sizeof(endPackage));
    EFI_HII_PACKAGE_LIST_HEADER header;
    CopyBytes(&header, list, sizeof(header));
    header.PackageLength = static_cast<UINT32>(sizeof(header) + used + 4);
    CopyBytes(update, &header, sizeof(header));
    if (!EFI_ERROR(status)) {
      status = hii.Database->UpdatePackageList(hii.Database, hii.Handle,
                                               reinterpret_cast<EFI_HII_PACKAGE_LIST_HEADER *>(update));
    }
  }
  FreeIfSet(bs, update);
  FreeIfSet(bs, list);
  FreeIfSet(bs, languages);
  return status;
}

}  // namespace platform
