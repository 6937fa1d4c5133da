// The runtime-services table of a host boot: variables and clock of the
// current boot's machine, and ResetSystem, which ends the boot.
#include "platform/host/boot.h"

namespace host {
namespace {

// The service functions get no context pointer, so the machine is looked up through the current
// boot at each call. They can be used only while a boot is current.
Machine &M() { return Boot::Current().GetMachine(); }

bool IsLeapYear(unsigned year) { return (year % 4 == 0 && year % 100 != 0) || year % 400 == 0; }

bool IsValidTime(const EFI_TIME &t) {
  static const UINT8 kDays[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
  // The month must be checked before it indexes kDays on the next line.
  if (t.Year < 1900 || t.Year > 9999 || t.Month < 1 || t.Month > 12) return false;
  // February gains a day in leap years: 2024 and 2000 give 29, 1900 gives 28.
  unsigned days = kDays[t.Month - 1] + (t.Month == 2 && IsLeapYear(t.Year) ? 1 : 0);
  if (t.Day < 1 || t.Day > days || t.Hour > 23 || t.Minute > 59 || t.Second > 59) return false;
  if (t.Nanosecond > 999999999) return false;
  // 2047 is UEFI's value for an unspecified time zone. Otherwise the field is an offset in minutes
  // of at most a day either way (24 * 60 = 1440).
  if (t.TimeZone != 2047 && (t.TimeZone < -1440 || t.TimeZone > 1440)) return false;
  // Only the two low bits, UEFI's daylight flags, may be set: 0 to 3 pass, 4 is refused.
  return (t.Daylight & ~3) == 0;
}

EFI_STATUS EFIAPI GetTime(EFI_TIME *Time, EFI_TIME_CAPABILITIES *Capabilities) {
  if (Time == nullptr) return EFI_INVALID_PARAMETER;
  // A machine can be given a clock that fails; its status is then the answer, and Time is left
  // untouched.
  if (M().ClockFailure() != EFI_SUCCESS) return M().ClockFailure();
  *Time = M().Clock();
  // Resolution is one count per second. Accuracy is in millionths of a part per million, so
  // 50000000 means 50 ppm. FALSE says that setting the time does not clear the part below a
  // second.
  if (Capabilities != nullptr) *Capabilities = EFI_TIME_CAPABILITIES{1, 50000000, FALSE};
  return EFI_SUCCESS;
}
EFI_STATUS EFIAPI SetTime(EFI_TIME *Time) {
  // The time is checked before the clock's own failure, so a malformed time gets
  // EFI_INVALID_PARAMETER even when the clock is failing, and it never reaches SetClock.
  if (Time == nullptr || !IsValidTime(*Time)) return EFI_INVALID_PARAMETER;
  if (M().ClockFailure() != EFI_SUCCESS) return M().ClockFailure();
  M().SetClock(*Time);
  return EFI_SUCCESS;
}
EFI_STATUS EFIAPI GetWakeupTime(BOOLEAN *, BOOLEAN *, EFI_TIME *) { return EFI_UNSUPPORTED; }
EFI_STATUS EFIAPI SetWakeupTime(BOOLEAN, EFI_TIME *) { return EFI_UNSUPPORTED; }
EFI_STATUS EFIAPI SetVirtualAddressMap(UINTN, UINTN, UINT32, EFI_MEMORY_DESCRIPTOR *) { return EFI_UNSUPPORTED; }
EFI_STATUS EFIAPI ConvertPointer(UINTN, VOID **) { return EFI_UNSUPPORTED; }

EFI_STATUS EFIAPI GetVariable(const CHAR16 *VariableName, const EFI_GUID *VendorGuid, UINT32 *Attributes,
                              UINTN *DataSize, VOID *Data) {
  return M().Variables().GetVariable(VariableName, VendorGuid, Attributes, DataSize, Data);
}
EFI_STATUS EFIAPI GetNextVariableName(UINTN *VariableNameSize, CHAR16 *VariableName, EFI_GUID *VendorGuid) {
  return M().Variables().GetNextVariableName(VariableNameSize, VariableName, VendorGuid);
}
EFI_STATUS EFIAPI SetVariable(const CHAR16 *VariableName, const EFI_GUID *VendorGuid, UINT32 Attributes, UINTN DataSize,
                              const VOID *Data) {
  return M().Variables().SetVariable(VariableName, VendorGuid, Attributes, DataSize, Data);
}

EFI_STATUS EFIAPI GetNextHighMonotonicCount(UINT32 *HighCount) {
  // The machine's reset count, cut to 32 bits, serves as the high half of UEFI's 64-bit monotonic
  // count.
  if (HighCount == nullptr) return EFI_INVALID_PARAMETER;
  *HighCount = static_cast<UINT32>(M().ResetCount());
  return EFI_SUCCESS;
}
VOID EFIAPI ResetSystem(EFI_RESET_TYPE ResetType, EFI_STATUS ResetStatus, UINTN DataSize, const VOID *ResetData) {
  // Control leaves by an exception here, so a statement after this call would not run.
  Boot::Current().Reset(ResetType, ResetStatus, DataSize, ResetData);
}
EFI_STATUS EFIAPI UpdateCapsule(EFI_CAPSULE_HEADER **, UINTN, EFI_PHYSICAL_ADDRESS) { return EFI_UNSUPPORTED; }
EFI_STATUS EFIAPI QueryCapsuleCapabilities(EFI_CAPSULE_HEADER **, UINTN, UINT64 *, EFI_RESET_TYPE *) {
  return EFI_UNSUPPORTED;
}
EFI_STATUS EFIAPI QueryVariableInfo(UINT32 Attributes, UINT64 *MaximumVariableStorageSize,
                                    UINT64 *RemainingVariableStorageSize, UINT64 *MaximumVariableSize) {
  return M().Variables().QueryVariableInfo(Attributes, MaximumVariableStorageSize, RemainingVariableStorageSize,
                                           MaximumVariableSize);
}

}  // namespace

// Sets the service pointers and nothing else; the table's header stays as the caller has it.
// Services the host does not offer still get a function, so a driver calling one receives
// EFI_UNSUPPORTED instead of jumping through a null pointer.
void FillRuntimeServices(EFI_RUNTIME_SERVICES *t) {
  t->GetTime = &GetTime;
  t->SetTime = &SetTime;
  t->GetWakeupTime = &GetWakeupTime;
  t->SetWakeupTime = &SetWakeupTime;
  t->SetVirtualAddressMap = &SetVirtualAddressMap;
  t->ConvertPointer = &ConvertPointer;
  t->GetVariable = &GetVariable;
  t->GetNextVariableName = &GetNextVariableName;
  t->SetVariable = &SetVariable;
  t->GetNextHighMonotonicCount = &GetNextHighMonotonicCount;
  t->ResetSystem = &ResetSystem;
  t->UpdateCapsule = &UpdateCapsule;
  t->QueryCapsuleCapabilities = &QueryCapsuleCapabilities;
  t->QueryVariableInfo = &QueryVariableInfo;
}

}  // namespace host
