#include "platform/components/setup_defaults/standard_defaults.h"

#include "platform/components/setup_defaults/ifr_value.h"
#include "platform/components/support/memory.h"
#include "uefi/hii/ifr.h"

namespace platform {
namespace {

constexpr UINTN kMaxDepth = 32;  // deeper scopes hold no questions worth a default here

// Question header: op header (2), prompt (2), help (2), question id (2),
// varstore id (2), offset (2), question flags (1); own fields follow.
constexpr UINTN kQuestionEnd = 13;
constexpr UINTN kNotDisabled = ~static_cast<UINTN>(0);

UINT16 ReadU16(const UINT8 *p) { return static_cast<UINT16>(p[0] | p[1] << 8); }

// A question of the target varstore whose scope is open.
struct OpenQuestion {
  BOOLEAN Valid;
  UINT8 OpCode;
  UINT16 StoreId;  // the formset's varstore id it is bound to
  UINT16 Offset;
  UINTN Width;       // storage width of one value; 0 when only DEFAULT sets it
  UINTN Containers;  // ordered list: values that fit
  UINTN Placed;      // ordered list: options written so far
  BOOLEAN DefaultOpSeen;
  BOOLEAN OptionSeen;   // one-of: an option came (the first one is the default of last resort)
  BOOLEAN DefaultSeen;  // one-of: an option flag or DEFAULT opcode gave the default
};

// Which defaults a walk writes.
enum class DefaultsKind {
  Browser,   // what a browser's F9 gives
  Declared,  // only those the forms declare, whatever the conditions around them
};

class DefaultsWriter {
 public:
  DefaultsWriter(DefaultsKind kind, const EFI_GUID *formset, DefaultsTarget *targets, UINTN count,
                 DefaultsStoreId *pairs)
      : kind_(kind), formset_(formset), targets_(targets), count_(count), pairs_(pairs) {}

  BOOLEAN Visit(const IfrOpcode &op) {
    if (op.Op[0] == EFI_IFR_FORM_SET_OP) {  // varstore ids are the formset's own
      pairCount_ = 0;
      for (UINTN t = 0; t < count_; ++t) targets_[t].IdsInFormset = 0;
      for (OpenQuestion &q : open_) q.Valid = FALSE;
      disabledDepth_ = kNotDisabled;
      disableIf_ = kNotDisabled;
    }
    // An END at depth d closes the scope whose opcodes sit at depth d + 1.
    if (op.Op[0] == EFI_IFR_END_OP && op.Depth + 1 < kMaxDepth) open_[op.Depth + 1].Valid = FALSE;
    if (op.Op[0] == EFI_IFR_END_OP && op.Depth + 1 == disabledDepth_) disabledDepth_ = kNotDisabled;
    if (kind_ == DefaultsKind::Browser) TrackDisableIf(op);
    if (formset_ != nullptr && (op.Formset == nullptr || !GuidEquals(*op.Formset, *formset_))) return TRUE;
    if (op.Depth + 1 >= kMaxDepth) return TRUE;

    switch (op.Op[0]) {
      case EFI_IFR_VARSTORE_OP: Varstore(op); break;
      case EFI_IFR_CHECKBOX_OP:
      case EFI_IFR_ONE_OF_OP:
      case EFI_IFR_NUMERIC_OP:
      case EFI_IFR_ORDERED_LIST_OP:
      case EFI_IFR_STRING_OP:
      case EFI_IFR_PASSWORD_OP:
      case EFI_IFR_DATE_OP:
      case EFI_IFR_TIME_OP: Question(op); break;
      case EFI_IFR_ONE_OF_OPTION_OP: Option(op, open_[op.Depth]); break;
      case EFI_IFR_DEFAULT_OP: Default(op, open_[op.Depth]); break;
      default: break;
    }
    return TRUE;
  }

 private:
  // Writes the value into every target the formset bound to the id.
  void Put(UINT16 storeId, UINTN at, const UINT8 *value, UINTN width) {
    for (UINTN i = 0; i < pairCount_; ++i) {
      if (pairs_[i].StoreId != storeId) continue;
      DefaultsTarget &t = targets_[pairs_[i].Target];
      if (width == 0 || at > t.Size || width > t.Size - at) continue;
      CopyBytes(t.Data + at, value, width);
    }
  }

  void Varstore(const IfrOpcode &op) {
    VarstoreDeclaration d;
    if (!ReadVarstoreDeclaration(op, &d)) return;
    for (UINTN t = 0; t < count_; ++t) {
      DefaultsTarget &target = targets_[t];
      if (!GuidEquals(d.Guid, target.Guid) || !AsciiNameEquals(d.Name, d.NameLength, target.Name)) continue;
      if (target.IdsInFormset < kDefaultsStoreIdsPerTarget) {
        pairs_[pairCount_++] = {d.Id, t};
        ++target.IdsInFormset;
      }
    }
  }

  BOOLEAN IsTarget(UINT16 id) const {
    for (UINTN i = 0; i < pairCount_; ++i) {
      if (pairs_[i].StoreId == id) return TRUE;
    }
    return FALSE;
  }

  // A question under "disable if true" keeps its value, as a browser's F9
  // leaves it: the scope's condition is the one TRUE opcode, followed by
  // the statements it disables.
  void TrackDisableIf(const IfrOpcode &op) {
    if (disableIf_ != kNotDisabled && op.Depth == disableIf_ + 1) {
      if (trueSeen_) {
        if (IsStatementOpcode(op.Op[0]) && disabledDepth_ == kNotDisabled) { disabledDepth_ = op.Depth; }
        disableIf_ = kNotDisabled;
      } else if (op.Op[0] == EFI_IFR_TRUE_OP) {
        trueSeen_ = TRUE;
      } else {
        disableIf_ = kNotDisabled;
      }
    }
    if (op.Op[0] == EFI_IFR_DISABLE_IF_OP && (op.Op[1] & 0x80) != 0) {
      disableIf_ = op.Depth;
      trueSeen_ = FALSE;
    }
  }

  // Statements and the scopes around them: what follows a condition.
  static BOOLEAN IsStatementOpcode(UINT8 code) {
    switch (code) {
      case EFI_IFR_SUBTITLE_OP:
      case EFI_IFR_TEXT_OP:
      case EFI_IFR_ONE_OF_OP:
      case EFI_IFR_CHECKBOX_OP:
      case EFI_IFR_NUMERIC_OP:
      case EFI_IFR_PASSWORD_OP:
      case EFI_IFR_ACTION_OP:
      case EFI_IFR_RESET_BUTTON_OP:
      case EFI_IFR_REF_OP:
      case EFI_IFR_DATE_OP:
      case EFI_IFR_TIME_OP:
      case EFI_IFR_STRING_OP:
      case EFI_IFR_ORDERED_LIST_OP:
      case EFI_IFR_SUPPRESS_IF_OP:
      case EFI_IFR_GRAY_OUT_IF_OP:
      case EFI_IFR_DISABLE_IF_OP:
      case EFI_IFR_GUID_OP: return TRUE;
      default: return FALSE;
    }
  }

  void Question(const IfrOpcode &op) {
    if (op.Length < kQuestionEnd || !IsTarget(ReadU16(op.Op + 8))) return;
    if (op.Depth >= disabledDepth_) return;
    OpenQuestion q{TRUE, op.Op[0], ReadU16(op.Op + 8), ReadU16(op.Op + 10), 0, 0, 0, FALSE, FALSE, FALSE};
    switch (op.Op[0]) {
      case EFI_IFR_CHECKBOX_OP: {
        if (op.Length < kQuestionEnd + 1) return;
        q.Width = 1;
        UINT8 value = (op.Op[kQuestionEnd] & EFI_IFR_CHECKBOX_DEFAULT) ? 1 : 0;
        Put(q.StoreId, q.Offset, &value, 1);
        break;
      }
      case EFI_IFR_ONE_OF_OP:
      case EFI_IFR_NUMERIC_OP: {
        if (op.Length < kQuestionEnd + 1) return;
        static constexpr UINTN kWidths[] = {1, 2, 4, 8};
        q.Width = kWidths[op.Op[kQuestionEnd] & 0x03];
        // For a browser a numeric's default of last resort is its minimum,
        // which a DEFAULT opcode in its scope overwrites.
        if (kind_ == DefaultsKind::Browser && op.Op[0] == EFI_IFR_NUMERIC_OP &&
            op.Length >= kQuestionEnd + 1 + 3 * q.Width) {
          Put(q.StoreId, q.Offset, op.Op + kQuestionEnd + 1, q.Width);
        }
        break;
      }
      case EFI_IFR_ORDERED_LIST_OP:
        if (op.Length < kQuestionEnd + 2) return;
        q.Containers = op.Op[kQuestionEnd];
        break;
      default: break;
    }
    if ((op.Op[1] & 0x80) != 0) open_[op.Depth + 1] = q;
  }

  void Option(const IfrOpcode &op, OpenQuestion &q) {
    // Header, option string (2), flags (1), type (1), value.
    if (!q.Valid || op.Length < 6) return;
    UINTN width = IfrValueWidth(op.Op[5]);
    if (width == 0 || 6 + width > op.Length) return;
    if (q.OpCode == EFI_IFR_ORDERED_LIST_OP) {
      if (q.Width == 0) q.Width = width;
      if (width != q.Width || q.Placed >= q.Containers) return;
      Put(q.StoreId, q.Offset + q.Placed * width, op.Op + 6, width);
      ++q.Placed;
      return;
    }
    if (q.OpCode != EFI_IFR_ONE_OF_OP) return;
    const BOOLEAN flagged = (op.Op[4] & EFI_IFR_OPTION_DEFAULT) != 0;
    // For a browser the first option stands in until a flag or a DEFAULT
    // opcode says otherwise.
    const BOOLEAN firstStandsIn = kind_ == DefaultsKind::Browser && !q.OptionSeen && !q.DefaultSeen;
    if ((flagged && !q.DefaultOpSeen) || firstStandsIn) {
      Put(q.StoreId, q.Offset, op.Op + 6, width < q.Width ? width : q.Width);
    }
    q.OptionSeen = TRUE;
    if (flagged) q.DefaultSeen = TRUE;
  }

  void Default(const IfrOpcode &op, OpenQuestion &q) {
    // Header, default id (2), type (1), value.
    if (!q.Valid || op.Length < 5 || ReadU16(op.Op + 2) != EFI_HII_DEFAULT_CLASS_STANDARD) return;
    UINTN width = IfrValueWidth(op.Op[4]);
    if (width == 0 || 5 + width > op.Length) return;
    if (q.OpCode == EFI_IFR_ORDERED_LIST_OP) return;  // an ordered list's default is its option order
    if (q.Width != 0 && width > q.Width) width = q.Width;
    Put(q.StoreId, q.Offset, op.Op + 5, width);
    q.DefaultOpSeen = TRUE;
    q.DefaultSeen = TRUE;
  }

  const DefaultsKind kind_;
  const EFI_GUID *formset_;
  DefaultsTarget *targets_;
  UINTN count_;
  DefaultsStoreId *pairs_;  // room for kDefaultsStoreIdsPerTarget per target
  UINTN pairCount_ = 0;
  OpenQuestion open_[kMaxDepth] = {};
  UINTN disableIf_ = kNotDisabled;      // depth of a DISABLE_IF whose condition is being read
  BOOLEAN trueSeen_ = FALSE;            // its condition began with TRUE
  UINTN disabledDepth_ = kNotDisabled;  // opcodes at this depth and deeper are disabled
};

}  // namespace

VOID ApplyStandardDefaults(const FormsSnapshot &Snapshot, const EFI_GUID *FormsetGuid, const EFI_GUID &Guid,
                           const CHAR16 *Name, UINT8 *Data, UINTN Size) {
  if (Name == nullptr || Data == nullptr) return;
  DefaultsTarget target = {Guid, Name, Data, Size, 0};
  DefaultsStoreId pairs[kDefaultsStoreIdsPerTarget];
  DefaultsWriter writer(DefaultsKind::Browser, FormsetGuid, &target, 1, pairs);
  ForEachOpcode(Snapshot, [&](const IfrOpcode &op) { return writer.Visit(op); });
}

VOID ApplyDeclaredDefaultsToEach(const FormsSnapshot &Snapshot, DefaultsTarget *Targets, UINTN Count,
                                 DefaultsStoreId *StoreIds) {
  if (Targets == nullptr || StoreIds == nullptr) return;
  for (UINTN t = 0; t < Count; ++t) {
    if (Targets[t].Name == nullptr || Targets[t].Data == nullptr) return;
  }
  DefaultsWriter writer(DefaultsKind::Declared, nullptr, Targets, Count, StoreIds);
  ForEachOpcode(Snapshot, [&](const IfrOpcode &op) { return writer.Visit(op); });
}

EFI_STATUS ApplyStandardDefaultsToEach(const FormsSnapshot &Snapshot, const EFI_GUID *FormsetGuid,
                                       DefaultsTarget *Targets, UINTN Count) {
  if (Count == 0) return EFI_SUCCESS;
  constexpr UINTN kTableBytes = kDefaultsStoreIdsPerTarget * sizeof(DefaultsStoreId);  // a target's
  if (Targets == nullptr || Count > ~static_cast<UINTN>(0) / kTableBytes) { return EFI_INVALID_PARAMETER; }
  for (UINTN t = 0; t < Count; ++t) {
    if (Targets[t].Name == nullptr || Targets[t].Data == nullptr) return EFI_INVALID_PARAMETER;
  }
  auto *pairs = static_cast<DefaultsStoreId *>(AllocateZeroed(Snapshot.BootServices, Count * kTableBytes));
  if (pairs == nullptr) return EFI_OUT_OF_RESOURCES;
  DefaultsWriter writer(DefaultsKind::Browser, FormsetGuid, Targets, Count, pairs);
  ForEachOpcode(Snapshot, [&](const IfrOpcode &op) { return writer.Visit(op); });
  Snapshot.BootServices->FreePool(pairs);
  return EFI_SUCCESS;
}

}  // namespace platform
