// The factory variables that the SMM side stores on the Setup driver's behalf.
#pragma once

#include "uefi/base.h"

namespace platform {

constexpr EFI_GUID kFactoryVariableGuid = {
    0x20ab3eb1, 0x3c8f, 0x4a4c, {0xb8, 0x7e, 0x37, 0x24, 0x26, 0x06, 0x6d, 0x97}};

// Both are non-volatile settings (NV | BS | RT).
constexpr UINT32 kFactoryVariableAttributes = 7;

// FactoryConfig: the feature-byte text, UCS-2 with its NUL, zero-padded; the
// text slot is the whole variable (at most 249 characters and the NUL).
constexpr UINTN kFactoryConfigSize = 500;

// BuildId: the build-ID text, UCS-2 with its NUL, zero-padded within a slot
// of 55 characters (at most 54 and the NUL); the last two bytes of the
// variable lie outside the slot and are kept as they are.
constexpr UINTN kBuildIdSize = 112;
constexpr UINTN kBuildIdSlotSize = 110;
constexpr UINTN kBuildIdMaxLength = 54;

}  // namespace platform
