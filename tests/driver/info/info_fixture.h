// Fixture of the System Information tests: the whole host platform, with
// helpers to replace the SMBIOS records before the fill runs and to read
// the lines it wrote.
#pragma once

#include <initializer_list>
#include <map>
#include <string>
#include <vector>

#include "driver/info/info_string_map.h"
#include "platform/host/profile/profile_setup.h"
#include "platform/host/profile/smbios_record_builder.h"
#include "platform/host/smbios/smbios_table.h"
#include "tests/support/setup_fixture.h"
#include "uefi/platform/info_string_service_protocol.h"

// A service in place of the platform's that records what the fill hands it
// (and refuses the ids in Refused) without touching HII.
struct RecordingService {
  InfoStringServiceProtocol Protocol;
  std::map<UINTN, std::u16string> Lines;
  std::vector<UINTN> Refused;

  // The text last set for information id Id, "<unset>" when none was.
  std::u16string Line(UINTN id) const {
    auto it = Lines.find(id);
    return it == Lines.end() ? u"<unset>" : it->second;
  }

  static RecordingService *&Current() {
    static RecordingService *current = nullptr;
    return current;
  }
  static EFI_STATUS EFIAPI SetInfoString(UINTN Id, const CHAR16 *String) {
    RecordingService *self = Current();
    if (self == nullptr || String == nullptr) return EFI_INVALID_PARAMETER;
    for (UINTN id : self->Refused) {
      if (id == Id) return EFI_ACCESS_DENIED;
    }
    self->Lines[Id] = String;
    return EFI_SUCCESS;
  }
};

using Record = host::SmbiosRecordBuilder;

class InfoTest : public SetupTest {
 protected:
  // The text of the line of information id Id in Language, or "<none>".
  std::u16string Line(UINT32 id, const std::string &language = "en-US") {
    EFI_HII_HANDLE handle = nullptr;
    EFI_STRING_ID stringId = 0;
    if (LocateInfoString(id, &handle, &stringId) != EFI_SUCCESS) return u"<no line>";
    const host::PackageListRecord *list = Hii().Database().Find(handle);
    std::u16string text;
    if (list == nullptr || !Hii().Database().LookUpString(*list, language, stringId, text)) return u"<none>";
    return text;
  }

  host::SmbiosTable &Smbios() { return *host::SmbiosTable::Of(Boot()); }
  // Replaces every record of the table.
  void SetRecords(const std::vector<host::SmbiosRecord> &records) {
    EFI_SMBIOS_HANDLE handle = SMBIOS_HANDLE_PI_RESERVED;
    EFI_SMBIOS_TABLE_HEADER *header = nullptr;
    std::vector<EFI_SMBIOS_HANDLE> handles;
    while (Smbios().GetNext(&handle, nullptr, &header, nullptr) == EFI_SUCCESS) handles.push_back(handle);
    for (EFI_SMBIOS_HANDLE h : handles) ASSERT_EQ(EFI_SUCCESS, Smbios().Remove(h));
    for (const host::SmbiosRecord &r : records) {
      EFI_SMBIOS_HANDLE h = r.handle;
      ASSERT_EQ(EFI_SUCCESS, Smbios().AddRaw(r.Bytes(), &h));
    }
  }

  // Uninstalls the platform's information string service.
  void RemoveService() {
    EFI_HANDLE *handles = nullptr;
    UINTN count = 0;
    ASSERT_EQ(EFI_SUCCESS, BootServices()->LocateHandleBuffer(ByProtocol, &kInfoStringServiceProtocolGuid, nullptr,
                                                              &count, &handles));
    VOID *old = nullptr;
    EFI_HANDLE handle = handles[0];
    BootServices()->FreePool(handles);
    ASSERT_EQ(EFI_SUCCESS, BootServices()->HandleProtocol(handle, &kInfoStringServiceProtocolGuid, &old));
    ASSERT_EQ(EFI_SUCCESS, BootServices()->UninstallProtocolInterface(handle, &kInfoStringServiceProtocolGuid, old));
  }
  // Replaces the platform's information string service by Service.
  void UseService(RecordingService &service) {
    RemoveService();
    service.Protocol.SetInfoString = RecordingService::SetInfoString;
    RecordingService::Current() = &service;
    EFI_HANDLE handle = nullptr;
    ASSERT_EQ(EFI_SUCCESS, BootServices()->InstallProtocolInterface(&handle, &kInfoStringServiceProtocolGuid,
                                                                    EFI_NATIVE_INTERFACE, &service.Protocol));
  }
  void TearDown() override {
    RecordingService::Current() = nullptr;
    SetupTest::TearDown();
  }

  // The platform's signal: the fill runs.
  void Fill() { ASSERT_EQ(EFI_SUCCESS, host::SignalSetupInfoReady(Boot())); }

  std::vector<UINT8> Variable(const std::u16string &name, const EFI_GUID &guid) {
    return GetVariable(name, guid).value_or(std::vector<UINT8>{});
  }
};

// The driver started, with the lines of its fill recorded.
class RecordedInfoTest : public InfoTest {
 protected:
  void SetUp() override {
    InfoTest::SetUp();
    ASSERT_EQ(EFI_SUCCESS, StartDriver());
    UseService(service_);
  }
  std::u16string Got(UINTN id) { return service_.Line(id); }
  RecordingService service_;
};
