// "Startup Delay (sec.)" (VO_BootOptions byte 3, options 0..12 for 0..60
// seconds in steps of 5): at each start the platform waits that long before
// it goes its way, and says on the console that it waits and which start
// keys it takes. One of those keys ends the wait and is handed back, so the
// start takes it as it takes a key held at power-on; other keys are read
// and passed over. A missing VO_BootOptions, one of another size than the
// forms' six bytes, or an option past the last counts as no delay.
//
// The wait is the firmware's: a periodic one-second timer and
// ConIn->WaitForKey in one WaitForEvent, so the host emulation runs it on
// its virtual clock.
#pragma once

#include "uefi/protocol/simple_text.h"
#include "uefi/system_table.h"

namespace platform {

constexpr UINTN kBootOptionsSize = 6;
constexpr UINTN kStartupDelayByte = 3;
constexpr UINT8 kStartupDelayLastOption = 12;
constexpr UINTN kStartupDelayStepSeconds = 5;

// The seconds the saved option stands for (null, short or odd store: 0).
UINTN StartupDelaySeconds(const UINT8 *BootOptions, UINTN Size);
// The same from the Setup variable.
UINTN ReadStartupDelaySeconds(EFI_SYSTEM_TABLE *SystemTable);

// A key the wait takes, with the name it shows for it ("Boot Menu").
struct StartKey {
  UINT16 ScanCode;
  const CHAR16 *Label;  // the key as shown: "F9"
  const CHAR16 *Name;   // what it starts
};

// Waits Seconds, clearing the console and showing the seconds left and the
// keys. EFI_SUCCESS with *Taken when one of Keys ended the wait,
// EFI_TIMEOUT when the time ran out (at once for 0), EFI_INVALID_PARAMETER
// for missing arguments, or the status of a timer that could not be made.
EFI_STATUS WaitStartupDelay(EFI_SYSTEM_TABLE *SystemTable, UINTN Seconds, const StartKey *Keys, UINTN KeyCount,
                            EFI_INPUT_KEY *Taken);

namespace start_delay_text {
constexpr const CHAR16 *kWaiting = u"The machine starts in ";
constexpr const CHAR16 *kSeconds = u" seconds.";
constexpr const CHAR16 *kSecond = u" second.";
constexpr const CHAR16 *kPress = u"Press ";
}  // namespace start_delay_text

}  // namespace platform
