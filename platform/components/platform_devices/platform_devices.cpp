// The handler carries no context: it reaches the runtime services through
// the one pointer InstallPlatformDevices sets (each boot on the host
// replaces it).
#include "platform/components/platform_devices/platform_devices.h"

#include "content/question_ids.h"
#include "platform/components/support/memory.h"
#include "platform/components/support/platform_state.h"
#include "platform/components/support/popup.h"
#include "platform/components/support/question_registry.h"
#include "platform/components/support/setup_ready_notify.h"

namespace platform {
namespace {

constexpr CHAR16 kBattery[] = u"DeviceBattery";
constexpr CHAR16 kBacklight[] = u"DeviceKeyboardBacklight";
constexpr CHAR16 kSmartCardReader[] = u"DeviceSmartCardReader";
constexpr CHAR16 kPowerControlDevice[] = u"DevicePowerControl";
constexpr CHAR16 kSystemMac[] = u"SystemMacAddress";
constexpr CHAR16 kEmbeddedLanMac[] = u"EmbeddedLanMacAddress";
constexpr CHAR16 kCustomMac[] = u"CustomMacAddress";
constexpr CHAR16 kTpmDevice[] = u"DeviceTpm";

constexpr CHAR16 kBatteryDisconnected[] = u"BatteryDisconnected";
constexpr CHAR16 kBacklightTimeout[] = u"KeyboardBacklightTimeout";
constexpr CHAR16 kSmartCardPower[] = u"SmartCardReaderPower";
constexpr CHAR16 kPowerControlState[] = u"PowerControlState";
constexpr CHAR16 kPassThroughMac[] = u"PassThroughMacAddress";
constexpr CHAR16 kTpmVisible[] = u"TpmVisible";
constexpr CHAR16 kTpmEnabled[] = u"TpmEnabled";
constexpr CHAR16 kTpmClearCount[] = u"TpmClearCount";

// Seconds of the "Backlit keyboard timeout" options 0 to 5; 0 is "Never".
constexpr UINT16 kBacklightSeconds[] = {5, 15, 30, 60, 300, 0};
constexpr UINT8 kBacklightDefaultOption = 1;

// The questions whose choice a machine may lack the device for while the
// forms still show them; the other three are hidden without their device
// and need no handler (their choice is carried out at the next start).
constexpr EFI_QUESTION_ID kQuestions[] = {question_id::kDisableBattery, question_id::kHostBasedMac,
                                          question_id::kReuseEmbeddedLan};

// Setup varstores are read up to this size (the largest here is 7 bytes).
constexpr UINTN kStoreMax = 64;

struct Devices {
  EFI_SYSTEM_TABLE *SystemTable;
  EFI_EVENT ReadyEvent;
  VOID *ReadyRegistration;
};

Devices *gDevices = nullptr;

// A platform variable of exactly Size bytes (Data may be null to probe).
BOOLEAN ReadDevice(EFI_RUNTIME_SERVICES *rt, const CHAR16 *name, UINTN size, UINT8 *data) {
  UINT8 local[kMacAddressSize];
  if (size > sizeof(local)) return FALSE;
  UINTN got = sizeof(local);
  EFI_GUID guid = kPlatformStateGuid;
  if (rt->GetVariable(name, &guid, nullptr, &got, local) != EFI_SUCCESS || got != size) return FALSE;
  if (data != nullptr) CopyBytes(data, local, size);
  return TRUE;
}

BOOLEAN HasDevice(EFI_RUNTIME_SERVICES *rt, const CHAR16 *name) {
  UINT8 present = 0;
  return ReadDevice(rt, name, 1, &present) && present != 0 ? TRUE : FALSE;
}

VOID WriteState(EFI_RUNTIME_SERVICES *rt, const CHAR16 *name, UINTN size, const VOID *data) {
  EFI_GUID guid = kPlatformStateGuid;
  rt->SetVariable(name, &guid, data != nullptr ? kPlatformStateAttributes : 0, data != nullptr ? size : 0,
                  const_cast<VOID *>(data));
}

struct Store {
  UINT8 Bytes[kStoreMax];
  UINTN Size;
  UINT32 Attributes;
};

BOOLEAN ReadStore(EFI_RUNTIME_SERVICES *rt, const CHAR16 *name, Store &store) {
  store.Size = sizeof(store.Bytes);
  EFI_GUID guid = kSetupVariableGuid;
  return rt->GetVariable(name, &guid, &store.Attributes, &store.Size, store.Bytes) == EFI_SUCCESS && store.Size > 0
             ? TRUE
             : FALSE;
}

// Byte Offset of a Setup varstore, or Fallback when the store is missing.
UINT8 StoreByte(EFI_RUNTIME_SERVICES *rt, const CHAR16 *name, UINTN offset, UINT8 fallback) {
  Store store;
  return ReadStore(rt, name, store) && offset < store.Size ? store.Bytes[offset] : fallback;
}

// Sets byte Offset of an existing Setup varstore when it differs.
VOID PutStoreByte(EFI_RUNTIME_SERVICES *rt, const CHAR16 *name, UINTN offset, UINT8 value) {
  Store store;
  if (!ReadStore(rt, name, store) || offset >= store.Size || store.Bytes[offset] == value) return;
  store.Bytes[offset] = value;
  EFI_GUID guid = kSetupVariableGuid;
  rt->SetVariable(name, &guid, store.Attributes, store.Size, store.Bytes);
}

VOID ApplyBattery(EFI_RUNTIME_SERVICES *rt) {
  if (StoreByte(rt, u"DisableBatteryOnNextBoot", 0, 0) != 1) return;
  if (HasDevice(rt, kBattery)) {
    UINT8 disconnected = 1;
    WriteState(rt, kBatteryDisconnected, sizeof(disconnected), &disconnected);
  }
  PutStoreByte(rt, u"DisableBatteryOnNextBoot", 0, 0);
}

VOID ApplyBacklight(EFI_RUNTIME_SERVICES *rt) {
  if (!HasDevice(rt, kBacklight)) {
    WriteState(rt, kBacklightTimeout, 0, nullptr);
    return;
  }
  UINT8 option = StoreByte(rt, u"MiscMobileKBCBuiltInConfig", 2, kBacklightDefaultOption);
  if (option >= sizeof(kBacklightSeconds) / sizeof(kBacklightSeconds[0])) option = kBacklightDefaultOption;
  UINT16 seconds = kBacklightSeconds[option];
  WriteState(rt, kBacklightTimeout, sizeof(seconds), &seconds);
}

VOID ApplySmartCard(EFI_RUNTIME_SERVICES *rt) {
  if (!HasDevice(rt, kSmartCardReader)) {
    WriteState(rt, kSmartCardPower, 0, nullptr);
    return;
  }
  UINT8 power = 0;
  if (StoreByte(rt, u"SmartCard", 0, 0) != 0) power = StoreByte(rt, u"SmartCard", 1, 0) != 0 ? 2 : 1;
  WriteState(rt, kSmartCardPower, sizeof(power), &power);
}

VOID ApplyPowerControl(EFI_RUNTIME_SERVICES *rt) {
  if (!HasDevice(rt, kPowerControlDevice)) {
    WriteState(rt, kPowerControlState, 0, nullptr);
    return;
  }
  UINT8 state = StoreByte(rt, u"PowerControl", 0, 0) != 0 ? 1 : 0;
  WriteState(rt, kPowerControlState, sizeof(state), &state);
}

VOID ApplyPassThroughMac(EFI_RUNTIME_SERVICES *rt) {
  UINT8 source = StoreByte(rt, u"VoHostBaseMacAddress", 0, kMacSourceDisabled);
  UINT8 reuse = StoreByte(rt, u"VoHBMAEmbeddedLanConfig", 0, 0);
  UINT8 address[kMacAddressSize];
  BOOLEAN found = FALSE;
  if (source != kMacSourceDisabled) {
    if (reuse != 0) found = ReadDevice(rt, kEmbeddedLanMac, kMacAddressSize, address);
    if (!found && source == kMacSourceSystem) found = ReadDevice(rt, kSystemMac, kMacAddressSize, address);
    if (!found && source == kMacSourceCustom) found = ReadDevice(rt, kCustomMac, kMacAddressSize, address);
  }
  WriteState(rt, kPassThroughMac, kMacAddressSize, found ? address : nullptr);
}

// The profile's TPM takes the saved "TPM Device" and "TPM State" and a
// "Clear TPM: On next boot" at this start; the clear is a one-shot request
// and is taken back. A hidden TPM cannot be cleared (the form grays that).
VOID ApplyTpm(EFI_RUNTIME_SERVICES *rt) {
  if (!HasDevice(rt, kTpmDevice)) return;  // not described: the firmware's TPM, if any, is left alone
  UINT8 visible = StoreByte(rt, u"TpmOptions", 0, 1) != 0 ? 1 : 0;
  UINT8 enabled = visible != 0 && StoreByte(rt, u"TpmOptions", 1, 0) != 0 ? 1 : 0;
  // What is in force this start, worked out again at every start: volatile,
  // so a start costs no write of the non-volatile store.
  EFI_GUID guid = kPlatformStateGuid;
  rt->SetVariable(kTpmVisible, &guid, EFI_VARIABLE_BOOTSERVICE_ACCESS, sizeof(visible), &visible);
  rt->SetVariable(kTpmEnabled, &guid, EFI_VARIABLE_BOOTSERVICE_ACCESS, sizeof(enabled), &enabled);
  if (StoreByte(rt, u"TpmOptions", 2, 0) != 1) return;
  if (visible != 0) {
    UINT32 count = 0;
    ReadDevice(rt, kTpmClearCount, sizeof(count), reinterpret_cast<UINT8 *>(&count));
    ++count;
    WriteState(rt, kTpmClearCount, sizeof(count), &count);
  }
  PutStoreByte(rt, u"TpmOptions", 2, 0);
}

// The forms show what the machine has.
VOID EFIAPI UpdatePresence(EFI_EVENT, VOID *Context) {
  EFI_RUNTIME_SERVICES *rt = static_cast<Devices *>(Context)->SystemTable->RuntimeServices;
  UINT8 tpm = 0;
  if (ReadDevice(rt, kTpmDevice, 1, &tpm)) {
    // The feature record shows the TPM page; a machine without a TPM hides
    // it. "TPM State" and "Clear TPM" are open while the TPM is not hidden.
    if (tpm == 0) PutStoreByte(rt, u"PlatformSupport", 24, 0);
    PutStoreByte(rt, u"SecurtiyMemFlags", 0, tpm != 0 && StoreByte(rt, u"TpmOptions", 0, 1) != 0 ? 1 : 0);
  }
  PutStoreByte(rt, u"MiscMobileKBCBuiltInConfig", 5, HasDevice(rt, kBacklight));
  PutStoreByte(rt, u"SmartCard", 2, HasDevice(rt, kSmartCardReader));
  PutStoreByte(rt, u"PlatformSupport", 13, HasDevice(rt, kPowerControlDevice));
  PutStoreByte(rt, u"VoHostBaseMacAddress", 1, ReadDevice(rt, kSystemMac, kMacAddressSize, nullptr));
}

// Why the machine cannot take Value for Question, or null when it can.
const CHAR16 *Refusal(EFI_RUNTIME_SERVICES *rt, EFI_QUESTION_ID question, UINT64 value) {
  switch (question) {
    case question_id::kDisableBattery:
      return value == 1 && !HasDevice(rt, kBattery) ? u"This machine has no battery to disconnect." : nullptr;
    case question_id::kHostBasedMac:
      if (value == kMacSourceSystem && !ReadDevice(rt, kSystemMac, kMacAddressSize, nullptr)) {
        return u"This machine records no system MAC address.";
      }
      if (value == kMacSourceCustom && !ReadDevice(rt, kCustomMac, kMacAddressSize, nullptr)) {
        return u"This machine records no custom MAC address.";
      }
      return nullptr;
    case question_id::kReuseEmbeddedLan:
      return value != 0 && !ReadDevice(rt, kEmbeddedLanMac, kMacAddressSize, nullptr)
                 ? u"This machine has no embedded LAN address to reuse."
                 : nullptr;
    default: return nullptr;
  }
}

const CHAR16 *Title(EFI_QUESTION_ID question) {
  switch (question) {
    case question_id::kDisableBattery: return u"Disable battery on next shut down";
    case question_id::kHostBasedMac: return u"Host Based MAC Address";
    default: return u"Reuse Embedded LAN Address";
  }
}

BOOLEAN OneOfOurs(EFI_QUESTION_ID question) {
  for (EFI_QUESTION_ID q : kQuestions) {
    if (q == question) return TRUE;
  }
  return FALSE;
}

}  // namespace

EFI_STATUS EFIAPI PlatformDeviceHandler(HandlerArgs *Args) {
  if (Args == nullptr || gDevices == nullptr || !OneOfOurs(Args->QuestionId)) return EFI_INVALID_PARAMETER;
  if (Args->Action != EFI_BROWSER_ACTION_CHANGING || Args->Value == nullptr) return EFI_SUCCESS;
  UINT64 value = Args->Type == EFI_IFR_TYPE_BOOLEAN ? Args->Value->b : Args->Value->u8;
  const CHAR16 *why = Refusal(gDevices->SystemTable->RuntimeServices, Args->QuestionId, value);
  if (why == nullptr) return EFI_SUCCESS;
  const CHAR16 *lines[] = {why, u"The setting was not changed.", nullptr};
  ShowMessage(gDevices->SystemTable->BootServices, Title(Args->QuestionId), lines);
  return EFI_ABORTED;  // the browser keeps the value it had
}

EFI_STATUS InstallPlatformDevices(EFI_SYSTEM_TABLE *SystemTable) {
  CallbackRegistryProtocol *registry = nullptr;
  EFI_STATUS status = LocateQuestionRegistry(SystemTable, &registry);
  if (EFI_ERROR(status)) return status;
  EFI_BOOT_SERVICES *bs = SystemTable->BootServices;
  auto *devices = static_cast<Devices *>(AllocateZeroed(bs, sizeof(Devices)));
  if (devices == nullptr) return EFI_OUT_OF_RESOURCES;
  devices->SystemTable = SystemTable;
  status = NotifyOnSetupInfoReady(bs, UpdatePresence, devices, &devices->ReadyEvent, &devices->ReadyRegistration);
  if (EFI_ERROR(status)) {
    bs->FreePool(devices);
    return status;
  }
  const QuestionHandlerSet handlers[] = {QuestionList(kQuestions, PlatformDeviceHandler)};
  status = RegisterQuestionHandlers(registry, handlers);
  if (EFI_ERROR(status)) {
    bs->CloseEvent(devices->ReadyEvent);
    bs->FreePool(devices);
    return status;
  }
  EFI_RUNTIME_SERVICES *rt = SystemTable->RuntimeServices;
  ApplyBattery(rt);
  ApplyBacklight(rt);
  ApplySmartCard(rt);
  ApplyPowerControl(rt);
  ApplyPassThroughMac(rt);
  ApplyTpm(rt);
  gDevices = devices;
  return EFI_SUCCESS;
}

}  // namespace platform
