// The bytes of a varstore's variable as the configuration functions work on
// them. Variables are outside input of any size: one shorter than its
// varstore's layout is read within its size and the missing bytes count as
// 0. The varstores that hold only UCS-2 texts (FactoryConfig, BuildId,
// VO_MUD, VO_TAGS) lose a last odd byte: it is half a character and no part
// of a text.
#pragma once

#include "uefi/base.h"

// TRUE for the varstores whose merged data goes to the SMM side as a text
// (FactoryConfig, BuildId) rather than to SetVariable.
BOOLEAN IsFactoryTextVarstore(const CHAR16 *Name);

// Bytes a buffer needs to hold Size bytes of data and a whole NUL character
// after them at an even offset, so that a text read from it ends inside it.
UINTN TextBufferSize(UINTN Size);

// The size the configuration functions give the variable's data: its own
// size, or the varstore's layout when the variable is shorter.
UINTN VarstoreImageSize(const EFI_GUID *Guid, const CHAR16 *Name, UINTN VariableSize);

// Zeroes the half character a text variable of odd size ends with.
VOID DropHalfCharacter(const CHAR16 *Name, UINT8 *Data, UINTN VariableSize);
