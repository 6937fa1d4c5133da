#include "firmware/companion/tpm_ppi.h"

namespace {

// QEMU's fw_cfg interface: a 16-bit selector port and a data port read a
// byte at a time; the file directory lists named items.
constexpr UINT16 kFwCfgSelector = 0x510;
constexpr UINT16 kFwCfgData = 0x511;
constexpr UINT16 kFwCfgSignature = 0x0000;
constexpr UINT16 kFwCfgFileDirectory = 0x0019;
constexpr UINTN kFwCfgNameSize = 56;

// etc/tpm/config: the region's address (little-endian), the TPM's version
// (2: TPM 2.0) and the interface's version.
constexpr char kTpmConfigName[] = "etc/tpm/config";
constexpr UINT8 kTpm20 = 2;

// The region, as the firmware was seen to use it: one flag byte per
// operation (the firmware fills them at start), then packed 32-bit fields.
constexpr UINTN kFlags = 0x000;
constexpr UINTN kResponse = 0x105;     // answer to the last request taken
constexpr UINTN kRequest = 0x109;      // the request waiting for the restart
constexpr UINTN kParameter = 0x10D;    // its parameter
constexpr UINTN kLastRequest = 0x111;  // the last request taken
// Flag values 3 and 4: the firmware carries the operation out (3 asks the
// user to confirm it first; that is what this firmware marks for a clear).
constexpr UINT8 kFlagMask = 0x7;
constexpr UINT8 kFlagAllowed = 3;

VOID Select(UINT16 item) { __asm__ __volatile__("outw %w0, %w1" : : "a"(item), "Nd"(kFwCfgSelector) : "memory"); }

UINT8 ReadByte() {
  UINT8 value = 0;
  __asm__ __volatile__("inb %w1, %b0" : "=a"(value) : "Nd"(kFwCfgData) : "memory");
  return value;
}

VOID Read(UINT8 *data, UINTN size) {
  for (UINTN i = 0; i < size; ++i) data[i] = ReadByte();
}

UINT32 BigEndian(const UINT8 *p) {
  return (static_cast<UINT32>(p[0]) << 24) | (static_cast<UINT32>(p[1]) << 16) | (static_cast<UINT32>(p[2]) << 8) |
         p[3];
}

UINT32 Field(const TpmPpi &ppi, UINTN offset) {
  UINT32 value = 0;
  for (UINTN i = 0; i < 4; ++i) value |= static_cast<UINT32>(ppi.Region[offset + i]) << (8 * i);
  return value;
}

VOID PutField(const TpmPpi &ppi, UINTN offset, UINT32 value) {
  for (UINTN i = 0; i < 4; ++i) ppi.Region[offset + i] = static_cast<UINT8>(value >> (8 * i));
}

bool NameIs(const UINT8 *name, const char *expected) {
  for (UINTN i = 0; i < kFwCfgNameSize; ++i) {
    if (name[i] != static_cast<UINT8>(expected[i])) return false;
    if (expected[i] == 0) return true;
  }
  return false;
}

}  // namespace

bool FindTpmPpi(TpmPpi *Ppi) {
  UINT8 signature[4] = {};
  Select(kFwCfgSignature);
  Read(signature, sizeof signature);
  if (signature[0] != 'Q' || signature[1] != 'E' || signature[2] != 'M' || signature[3] != 'U') return false;
  UINT8 count[4] = {};
  Select(kFwCfgFileDirectory);
  Read(count, sizeof count);
  for (UINT32 i = BigEndian(count); i > 0; --i) {
    UINT8 entry[8 + kFwCfgNameSize] = {};  // size, selector, reserved, name
    Read(entry, sizeof entry);
    if (!NameIs(entry + 8, kTpmConfigName) || BigEndian(entry) < 6) continue;
    UINT8 config[6] = {};
    Select(static_cast<UINT16>((entry[4] << 8) | entry[5]));
    Read(config, sizeof config);
    const UINT32 address = config[0] | (config[1] << 8) | (config[2] << 16) | (static_cast<UINT32>(config[3]) << 24);
    if (address == 0 || config[4] != kTpm20) return false;
    Ppi->Region = reinterpret_cast<volatile UINT8 *>(static_cast<UINTN>(address));
    return true;
  }
  return false;
}

bool TpmPpiOffers(const TpmPpi &Ppi, UINT32 Operation) {
  if (Operation > 0xFF) return false;
  const UINT8 flag = Ppi.Region[kFlags + Operation] & kFlagMask;
  return flag == kFlagAllowed || flag == kFlagAllowed + 1;
}

VOID TpmPpiRequest(const TpmPpi &Ppi, UINT32 Operation) {
  PutField(Ppi, kParameter, 0);
  PutField(Ppi, kRequest, Operation);
}

bool TpmPpiLastResult(const TpmPpi &Ppi, UINT32 *Operation, UINT32 *Response) {
  if (Field(Ppi, kRequest) != 0 || Field(Ppi, kLastRequest) == 0) return false;
  *Operation = Field(Ppi, kLastRequest);
  *Response = Field(Ppi, kResponse);
  return true;
}
