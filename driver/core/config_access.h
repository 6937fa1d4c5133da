// ExtractConfig and RouteConfig of the config-access instance on every
// formset handle. Each request names a varstore by GUID and name; the UEFI
// variable of that name is read or rewritten directly.
#pragma once

#include "uefi/protocol/hii_config_access.h"

// Returns the variable named by Request's header as configuration text.
// EFI_INVALID_PARAMETER for null Progress or Results, EFI_NOT_FOUND for a
// null Request or a missing variable; other failures as the routing protocol
// reports them. *Results belongs to the caller.
EFI_STATUS EFIAPI SetupExtractConfig(const EFI_HII_CONFIG_ACCESS_PROTOCOL *This, const CHAR16 *Request,
                                     CHAR16 **Progress, CHAR16 **Results);

// Merges Configuration into the variable it names and stores it under its
// old attributes; FactoryConfigFlags is never written, FactoryConfig and
// BuildId go to the SMM side. Commits pending password changes after every
// successful save.
EFI_STATUS EFIAPI SetupRouteConfig(const EFI_HII_CONFIG_ACCESS_PROTOCOL *This, const CHAR16 *Configuration,
                                   CHAR16 **Progress);
