#include "platform/components/start_delay/start_delay.h"

#include "platform/components/support/platform_state.h"

namespace platform {
namespace {

constexpr UINT64 kOneSecond = 10000000;  // in the timer's 100 ns units

// The first rows of the console: the seconds left, then the keys.
constexpr UINTN kWaitRow = 1;
constexpr UINTN kKeysRow = 2;

VOID Put(EFI_SIMPLE_TEXT_OUTPUT_PROTOCOL *out, const CHAR16 *text) { out->OutputString(out, text); }

VOID PutNumber(EFI_SIMPLE_TEXT_OUTPUT_PROTOCOL *out, UINTN value) {
  CHAR16 digits[21];
  UINTN at = 20;
  digits[at] = 0;
  do {
    digits[--at] = static_cast<CHAR16>(u'0' + value % 10);
    value /= 10;
  } while (value != 0 && at > 0);
  Put(out, digits + at);
}

VOID ShowLeft(EFI_SIMPLE_TEXT_OUTPUT_PROTOCOL *out, UINTN seconds) {
  out->SetCursorPosition(out, 2, kWaitRow);
  Put(out, start_delay_text::kWaiting);
  PutNumber(out, seconds);
  Put(out, seconds == 1 ? start_delay_text::kSecond : start_delay_text::kSeconds);
  Put(out, u" ");  // wipes the last digit of a longer count
}

VOID ShowKeys(EFI_SIMPLE_TEXT_OUTPUT_PROTOCOL *out, const StartKey *keys, UINTN count) {
  out->SetCursorPosition(out, 2, kKeysRow);
  Put(out, start_delay_text::kPress);
  for (UINTN i = 0; i < count; ++i) {
    if (i > 0) Put(out, u"   ");
    Put(out, keys[i].Label);
    Put(out, u" ");
    Put(out, keys[i].Name);
  }
}

const StartKey *FindKey(const StartKey *keys, UINTN count, const EFI_INPUT_KEY &key) {
  if (key.ScanCode == SCAN_NULL) return nullptr;
  for (UINTN i = 0; i < count; ++i) {
    if (keys[i].ScanCode == key.ScanCode) return &keys[i];
  }
  return nullptr;
}

}  // namespace

UINTN StartupDelaySeconds(const UINT8 *BootOptions, UINTN Size) {
  if (BootOptions == nullptr || Size != kBootOptionsSize) return 0;
  UINT8 option = BootOptions[kStartupDelayByte];
  return option <= kStartupDelayLastOption ? option * kStartupDelayStepSeconds : 0;
}

UINTN ReadStartupDelaySeconds(EFI_SYSTEM_TABLE *SystemTable) {
  if (SystemTable == nullptr || SystemTable->RuntimeServices == nullptr) return 0;
  UINT8 bytes[kBootOptionsSize] = {};
  UINTN size = sizeof(bytes);
  if (SystemTable->RuntimeServices->GetVariable(u"VO_BootOptions", &kSetupVariableGuid, nullptr, &size, bytes) !=
      EFI_SUCCESS) {
    return 0;  // missing, or larger than the forms' store
  }
  return StartupDelaySeconds(bytes, size);
}

EFI_STATUS WaitStartupDelay(EFI_SYSTEM_TABLE *SystemTable, UINTN Seconds, const StartKey *Keys, UINTN KeyCount,
                            EFI_INPUT_KEY *Taken) {
  if (SystemTable == nullptr || SystemTable->BootServices == nullptr || SystemTable->ConIn == nullptr ||
      SystemTable->ConOut == nullptr || Taken == nullptr || (Keys == nullptr && KeyCount != 0)) {
    return EFI_INVALID_PARAMETER;
  }
  Taken->ScanCode = SCAN_NULL;
  Taken->UnicodeChar = CHAR_NULL;
  if (Seconds == 0) return EFI_TIMEOUT;
  EFI_BOOT_SERVICES *bs = SystemTable->BootServices;
  EFI_SIMPLE_TEXT_OUTPUT_PROTOCOL *out = SystemTable->ConOut;
  EFI_EVENT tick = nullptr;
  EFI_STATUS status = bs->CreateEvent(EVT_TIMER, TPL_CALLBACK, nullptr, nullptr, &tick);
  if (EFI_ERROR(status)) return status;
  status = bs->SetTimer(tick, TimerPeriodic, kOneSecond);
  if (EFI_ERROR(status)) {
    bs->CloseEvent(tick);
    return status;
  }
  out->ClearScreen(out);
  ShowLeft(out, Seconds);
  ShowKeys(out, Keys, KeyCount);
  UINTN left = Seconds;
  status = EFI_TIMEOUT;
  while (left > 0) {
    EFI_EVENT events[2] = {SystemTable->ConIn->WaitForKey, tick};
    UINTN index = 0;
    if (EFI_ERROR(bs->WaitForEvent(2, events, &index))) break;  // nothing can end it: go on
    if (index == 1) {
      if (--left > 0) ShowLeft(out, left);
      continue;
    }
    EFI_INPUT_KEY key = {SCAN_NULL, CHAR_NULL};
    if (EFI_ERROR(SystemTable->ConIn->ReadKeyStroke(SystemTable->ConIn, &key))) continue;
    if (FindKey(Keys, KeyCount, key) != nullptr) {
      *Taken = key;
      status = EFI_SUCCESS;
      break;
    }
  }
  bs->SetTimer(tick, TimerCancel, 0);
  bs->CloseEvent(tick);
  out->ClearScreen(out);
  return status;
}

}  // namespace platform
