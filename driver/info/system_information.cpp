// The System Information fill: SMBIOS lines and the cache lines, then the
// lines from variables and the memory-slot lines, then the BIOS
// installation date.
#include "driver/info/system_information.h"

#include "driver/base/locate.h"
#include "driver/base/services.h"
#include "driver/content/setup_variables.h"
#include "driver/info/factory_lines.h"
#include "driver/info/info_string_map.h"
#include "driver/info/memory_slots.h"
#include "driver/info/smbios_fill.h"

VOID EFIAPI FillSystemInformation(EFI_EVENT Event, VOID *Context) {
  SmbiosFill fill = {};
  EFI_BOOT_SERVICES *bs = gServices.BootServices;
  VOID *smbios = LocateInterface(&EFI_SMBIOS_PROTOCOL_GUID);
  VOID *service = smbios != nullptr ? LocateInterface(&kInfoStringServiceProtocolGuid) : nullptr;
  if (service != nullptr) {
    fill.Service = static_cast<InfoStringServiceProtocol *>(service);
    // The service finds each line through LocateInfoString: the lists are
    // looked up once for all of them.
    FindInfoLists();
    WalkSmbiosRecords(static_cast<EFI_SMBIOS_PROTOCOL *>(smbios), &fill);
    gServices.RuntimeServices->SetVariable(u"VoCpuFlags", &SetupVariableGuid,
                                           EFI_VARIABLE_BOOTSERVICE_ACCESS | EFI_VARIABLE_RUNTIME_ACCESS,
                                           sizeof(fill.CpuFlags), fill.CpuFlags);
    FillCacheLines(fill.Service, fill.Processors, &fill.Caches, fill.CpuFlags);
    FillFeatureByte(fill.Service);
    FillBuildId(fill.Service);
    FillBornOnDate(fill.Service);
    FillMemorySlotLines(fill.Service);
    FillBiosInstallDate(fill.Service);
    ForgetInfoLists();
  }
  bs->CloseEvent(Event);
}
