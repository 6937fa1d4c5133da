#include "driver/info/info_lines.h"

#include "driver/base/pool.h"

EFI_STATUS SetLineAndFree(InfoStringServiceProtocol *Service, UINTN Id, CHAR16 *Text) {
  if (Text == nullptr) return EFI_NOT_FOUND;
  EFI_STATUS status = Service->SetInfoString(Id, Text);
  PoolFree(Text);
  return status;
}
