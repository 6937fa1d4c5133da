// ExtractConfig and RouteConfig. The requests come from the form browser
// through the routing protocol: outside input, parsed by ReadConfigHeader.
#include "driver/core/config_access.h"

#include "driver/base/bounded_string.h"
#include "driver/base/format.h"
#include "driver/base/memory.h"
#include "driver/base/pool.h"
#include "driver/base/services.h"
#include "driver/base/variable.h"
#include "driver/content/setup_variables.h"
#include "driver/core/globals.h"
#include "driver/core/pending_changes.h"
#include "driver/core/pending_mark.h"
#include "driver/core/setting_store.h"
#include "driver/core/varstore_image.h"
#include "driver/hii/config_string.h"
#include "uefi/protocol/hii_config_routing.h"

namespace {

// Variables up to this size are read into the stack in one call (no
// setting of the forms is larger).
constexpr UINTN kInlineVariableSize = 512;

// The request completed with one element over the whole varstore: a
// request of the header alone asks for every byte, and BlockToConfig
// answers the header alone with the header and nothing else. Trailing "&"
// of the request are dropped. Null when the pool is exhausted.
CHAR16 *WholeStoreRequest(const CHAR16 *request, UINTN size) {
  constexpr UINTN kElementCharacters = 32;  // "&OFFSET=0&WIDTH=" and up to 16 digits
  UINTN length = StrLength(request);
  while (length > 0 && request[length - 1] == u'&') --length;
  auto *whole = static_cast<CHAR16 *>(PoolAllocZero((length + kElementCharacters) * sizeof(CHAR16)));
  if (whole == nullptr) return nullptr;
  MemCopy(whole, request, length * sizeof(CHAR16));
  FormatWide(whole + length, kElementCharacters * sizeof(CHAR16), u"&OFFSET=0&WIDTH=%Lx", static_cast<UINT64>(size));
  return whole;
}

}  // namespace

EFI_STATUS EFIAPI SetupExtractConfig(const EFI_HII_CONFIG_ACCESS_PROTOCOL *This, const CHAR16 *Request,
                                     CHAR16 **Progress, CHAR16 **Results) {
  if (Progress == nullptr || Results == nullptr) return EFI_INVALID_PARAMETER;
  if (Request == nullptr) return EFI_NOT_FOUND;
  *Progress = const_cast<CHAR16 *>(Request);

  EFI_GUID guid;
  ConfigHeaderName header;
  EFI_STATUS status = ReadConfigHeader(Request, &guid, &header);
  if (EFI_ERROR(status)) return status;
  const CHAR16 *name = header.Text();

  // A variable that fits is read in one call into the stack; a larger one
  // is read into the pool.
  UINT8 inlineData[kInlineVariableSize];
  UINT8 *data = inlineData;
  PoolBuffer<UINT8> pooled;
  UINTN size = sizeof(inlineData);
  status = gServices.RuntimeServices->GetVariable(name, &guid, nullptr, &size, inlineData);
  if (status == EFI_BUFFER_TOO_SMALL) {
    status = ReadVariableAlloc(name, &guid, &pooled, &size);
    data = pooled.Get();
  }
  if (!EFI_ERROR(status)) {
    // A variable shorter than its varstore's layout is answered with zeros
    // for the missing bytes, a text varstore without the half character an
    // odd size ends with (see varstore_image.h). Every layout fits the
    // stack block; a pooled variable is longer than any.
    UINTN imageSize = VarstoreImageSize(&guid, name, size);
    DropHalfCharacter(name, data, size);
    if (data == inlineData && imageSize <= sizeof(inlineData)) {
      MemZero(inlineData + size, imageSize - size);
      size = imageSize;
    }
  }
  if (EFI_ERROR(status)) return status;

  // The browser loads its stores when it opens a formset; the Callback that
  // follows tells whether a session begins (see pending_changes.h).
  gDriver.StoresLoaded = TRUE;
  EFI_HII_CONFIG_ROUTING_PROTOCOL *routing = gServices.HiiConfigRouting;
  if (FindOffsetKeyword(Request) != nullptr) {
    return routing->BlockToConfig(routing, Request, data, size, Results, Progress);
  }

  PoolBuffer<CHAR16> whole(WholeStoreRequest(Request, size));
  if (!whole) return EFI_OUT_OF_RESOURCES;
  CHAR16 *wholeProgress = nullptr;
  status = routing->BlockToConfig(routing, whole.Get(), data, size, Results, &wholeProgress);
  // Progress points into the caller's request, never into the completed copy.
  if (status == EFI_SUCCESS) *Progress = const_cast<CHAR16 *>(Request) + StrLength(Request);
  return status;
}

EFI_STATUS EFIAPI SetupRouteConfig(const EFI_HII_CONFIG_ACCESS_PROTOCOL *This, const CHAR16 *Configuration,
                                   CHAR16 **Progress) {
  if (Configuration == nullptr || Progress == nullptr) return EFI_INVALID_PARAMETER;
  *Progress = const_cast<CHAR16 *>(Configuration);

  EFI_GUID guid;
  ConfigHeaderName header;
  EFI_STATUS status = ReadConfigHeader(Configuration, &guid, &header);
  if (EFI_ERROR(status)) return status;
  const CHAR16 *name = header.Text();
  if (StrEqual(name, u"FactoryConfigFlags")) return EFI_SUCCESS;

  // Read the variable with its attributes; a missing one is not created.
  // One block holds the data to merge, a zero character after it at an even
  // offset, then the unchanged copy that tells whether anything has to be
  // written: on the stack when the variable fits (one read), else from the
  // pool. The factory texts go to SMM as texts, not as the variable's bytes:
  // they are merged over their whole layout (a shorter variable counts as
  // zeros beyond its size, half a character at an odd end as none), so that
  // the text handed on ends inside the block whatever the variable's size.
  const BOOLEAN factoryText = IsFactoryTextVarstore(name);
  UINT8 inlineBlock[2 * kInlineVariableSize + 2 * sizeof(CHAR16)];
  UINT8 *data = inlineBlock;
  PoolBuffer<UINT8> pooled;
  UINT32 attributes = 0;
  UINTN size = kInlineVariableSize;
  status = gServices.RuntimeServices->GetVariable(name, &guid, &attributes, &size, inlineBlock);
  if (status == EFI_BUFFER_TOO_SMALL) {
    UINTN merged = factoryText ? VarstoreImageSize(&guid, name, size) : size;
    if (merged > (~static_cast<UINTN>(0) - 2 * sizeof(CHAR16)) / 2) return EFI_OUT_OF_RESOURCES;
    pooled.Reset(static_cast<UINT8 *>(PoolAllocZero(TextBufferSize(merged) + merged)));
    if (!pooled) return EFI_OUT_OF_RESOURCES;
    data = pooled.Get();
    UINTN readSize = size;
    status = gServices.RuntimeServices->GetVariable(name, &guid, &attributes, &readSize, data);
  } else if (status == EFI_SUCCESS && size == 0) {
    status = EFI_NOT_FOUND;
  }
  if (EFI_ERROR(status)) return status;
  const UINTN mergedSize = factoryText ? VarstoreImageSize(&guid, name, size) : size;
  const UINTN textBlock = TextBufferSize(mergedSize);
  MemZero(data + size, textBlock - size);
  if (factoryText) DropHalfCharacter(name, data, size);
  UINT8 *original = data + textBlock;
  MemCopy(original, data, mergedSize);

  UINTN blockSize = mergedSize;
  status =
      gServices.HiiConfigRouting->ConfigToBlock(gServices.HiiConfigRouting, Configuration, data, &blockSize, Progress);
  // The mark of pending changes (pending_mark.h) is never stored.
  BOOLEAN unmarkable = FALSE;
  const UINT8 marks = EFI_ERROR(status) ? 0 : TakePendingMark(name, &guid, data, mergedSize, &unmarkable);
  BOOLEAN changed = EFI_ERROR(status) || MemCompare(original, data, mergedSize) != 0;

  // The factory texts are stored over their merged layout (the SMM side
  // takes them as texts); every other setting keeps its own size.
  if (!EFI_ERROR(status) && changed) status = StoreSettingVariable(name, &guid, attributes, mergedSize, data);

  // A save reached the driver: what it holds pending is stored with it, when
  // the session kept the mark (a save that carries the marked store), or
  // when the browser never held the mark. A failure there is shown to the
  // user and stays pending; the varstore itself was saved.
  const BOOLEAN carriesMark = (marks & gDriver.PendingMarkBit) != 0 ? TRUE : FALSE;
  if (status == EFI_SUCCESS && carriesMark) gDriver.PendingMarkSaved = TRUE;
  // A marked store that can hold no mark now (F9 gave it 0) no longer tells
  // a save from a discard: any save commits, as without a mark.
  if (status == EFI_SUCCESS && unmarkable) gDriver.PendingMarked = FALSE;
  if (status == EFI_SUCCESS && (carriesMark || !gDriver.PendingMarked)) CommitPendingChanges();
  return status;
}
