// The report lines of the firmware probes ("PREFIX: <name> <answer>" on
// ConOut, one per finding, then "PREFIX: END"), and the entry point they
// share: the probe's record comes zeroed from the pool and is freed when it
// has run.
#pragma once

#include "uefi/protocol/simple_text.h"
#include "uefi/system_table.h"

// One report line, built in a fixed buffer (cut when it is full) and
// written on End.
struct ProbeLine {
  EFI_SIMPLE_TEXT_OUTPUT_PROTOCOL *Out;
  const char *Prefix;  // "HIIPROBE", say
  CHAR16 Text[400];
  UINTN Length;

  void Put(const CHAR16 *s) {
    for (; *s != 0 && Length + 1 < sizeof(Text) / sizeof(CHAR16); ++s) Text[Length++] = *s;
    Text[Length] = 0;
  }
  void Ascii(const char *s) {
    CHAR16 c[2] = {0, 0};
    for (; *s != 0; ++s) {
      c[0] = static_cast<CHAR16>(static_cast<UINT8>(*s));
      Put(c);
    }
  }
  // Lower-case digits without 0x or leading zeros.
  void Hex(UINT64 v) {
    CHAR16 d[17];
    int n = 0;
    do {
      unsigned x = static_cast<unsigned>(v & 0xF);
      d[n++] = static_cast<CHAR16>(x < 10 ? u'0' + x : u'a' + x - 10);
      v >>= 4;
    } while (v != 0);
    CHAR16 out[17];
    for (int i = 0; i < n; ++i) out[i] = d[n - 1 - i];
    out[n] = 0;
    Put(out);
  }
  // "ok", or E / W and the status without its error bit.
  void Status(EFI_STATUS s) {
    if (s == EFI_SUCCESS) return Ascii("ok");
    Ascii(EFI_ERROR(s) ? "E" : "W");
    Hex(s & ~kEfiErrorBit);
  }
  // Two lower-case digits a byte.
  void Bytes(const UINT8 *b, UINTN n) {
    for (UINTN i = 0; i < n; ++i) {
      if (b[i] < 16) Ascii("0");
      Hex(b[i]);
    }
  }
  void Begin(const char *name) {
    Length = 0;
    Text[0] = 0;
    Ascii(Prefix);
    Ascii(": ");
    Ascii(name);
    Ascii(" ");
  }
  void End() {
    Put(u"\r\n");
    Out->OutputString(Out, Text);
  }
};

// The entry point of a probe whose record has `St` and a ProbeLine `Out`:
// `current` points at the record while `run` runs (for callbacks that get
// no context), and the report ends with "PREFIX: END".
template <class Probe>
EFI_STATUS RunProbe(EFI_SYSTEM_TABLE *st, const char *prefix, Probe *&current, void (*run)(Probe &)) {
  VOID *memory = nullptr;
  if (EFI_ERROR(st->BootServices->AllocatePool(EfiBootServicesData, sizeof(Probe), &memory))) {
    return EFI_OUT_OF_RESOURCES;
  }
  for (UINTN i = 0; i < sizeof(Probe); ++i) static_cast<UINT8 *>(memory)[i] = 0;
  Probe &p = *static_cast<Probe *>(memory);
  p.St = st;
  p.Out.Out = st->ConOut;
  p.Out.Prefix = prefix;
  current = &p;
  run(p);
  p.Out.Begin("END");
  p.Out.End();
  current = nullptr;
  st->BootServices->FreePool(memory);
  return EFI_SUCCESS;
}
