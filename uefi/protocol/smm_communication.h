// SMM communication: the protocol that passes a message buffer to the
// handlers in SMM, the header every message starts with, and the table of
// communication regions (memory SMM accepts message buffers from) that the
// platform publishes in the system configuration table.
#pragma once

#include "uefi/system_table.h"

constexpr EFI_GUID EFI_SMM_COMMUNICATION_PROTOCOL_GUID = {
    0xc68ed8e2, 0x9dc6, 0x4cbd, {0x9d, 0x94, 0xdb, 0x65, 0xac, 0xc5, 0xc3, 0x32}};

// Header of every message. MessageLength counts the bytes of Data.
struct EFI_SMM_COMMUNICATE_HEADER {
  EFI_GUID HeaderGuid;  // selects the SMM handler
  UINTN MessageLength;
  UINT8 Data[1];
};
static_assert(offsetof(EFI_SMM_COMMUNICATE_HEADER, MessageLength) == 16);
static_assert(offsetof(EFI_SMM_COMMUNICATE_HEADER, Data) == 24);

struct EFI_SMM_COMMUNICATION_PROTOCOL {
  // Passes CommBuffer (an EFI_SMM_COMMUNICATE_HEADER and its data) to the
  // handler named by HeaderGuid; the handler answers in the same buffer.
  // CommSize, when given, is the buffer size in bytes; without it the size is
  // the header plus MessageLength. EFI_BAD_BUFFER_SIZE when the message does
  // not fit, EFI_ACCESS_DENIED when the buffer is not in memory that SMM
  // accepts, EFI_NOT_FOUND when no handler has the GUID.
  EFI_STATUS(EFIAPI *Communicate)(const EFI_SMM_COMMUNICATION_PROTOCOL *This, VOID *CommBuffer, UINTN *CommSize);
};
static_assert(sizeof(EFI_SMM_COMMUNICATION_PROTOCOL) == 8);

// Configuration table of the memory regions a message buffer may be taken
// from. NumberOfEntries EFI_MEMORY_DESCRIPTORs follow the header, each
// DescriptorSize bytes apart.
constexpr EFI_GUID SMM_COMMUNICATION_REGION_TABLE_GUID = {
    0x4e28ca50, 0xd582, 0x44ac, {0xa1, 0x1f, 0xe3, 0xd5, 0x65, 0x26, 0xdb, 0x34}};

constexpr UINT32 SMM_COMMUNICATION_REGION_TABLE_VERSION = 1;

struct SMM_COMMUNICATION_REGION_TABLE {
  UINT32 Version;
  UINT32 NumberOfEntries;
  UINT32 DescriptorSize;
  UINT32 Reserved;
  // EFI_MEMORY_DESCRIPTOR Entry[NumberOfEntries] follows.
};
static_assert(sizeof(SMM_COMMUNICATION_REGION_TABLE) == 16);
static_assert(offsetof(SMM_COMMUNICATION_REGION_TABLE, NumberOfEntries) == 4);
