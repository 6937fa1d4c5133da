// CallbackRegistryProtocol: the platform service that maps question ids to
// question handlers. The Setup driver registers its handlers here and asks for
// them at every callback; other components may register handlers for the same
// ids, and all of them run in registration order.
#pragma once

#include "uefi/protocol/hii_config_access.h"

constexpr EFI_GUID kCallbackRegistryProtocolGuid = {
    0xee63ce96, 0xb809, 0x41d5, {0xab, 0x97, 0xfc, 0x97, 0x8d, 0xa5, 0x26, 0xf0}};

// What one browser callback hands to a question handler. The layout is an
// interface shared by every component that registers handlers: packed, 35
// bytes, zeroed before it is filled. The record lives for one callback; a
// handler may write through Value and ActionRequest and must not keep it.
#pragma pack(push, 1)
struct HandlerArgs {
  EFI_HII_CONFIG_ACCESS_PROTOCOL *This;
  EFI_BROWSER_ACTION Action;
  EFI_QUESTION_ID QuestionId;
  UINT8 Type;  // EFI_IFR_TYPE of *Value
  EFI_IFR_TYPE_VALUE *Value;
  EFI_BROWSER_ACTION_REQUEST *ActionRequest;
};
#pragma pack(pop)
static_assert(sizeof(HandlerArgs) == 35);
static_assert(offsetof(HandlerArgs, Action) == 8);
static_assert(offsetof(HandlerArgs, QuestionId) == 16);
static_assert(offsetof(HandlerArgs, Type) == 18);
static_assert(offsetof(HandlerArgs, Value) == 19);
static_assert(offsetof(HandlerArgs, ActionRequest) == 27);

typedef EFI_STATUS(EFIAPI *QuestionHandler)(HandlerArgs *Args);

struct CallbackRegistryProtocol {
  // Slot 0. Adds Handler for QuestionId after the handlers already there.
  // EFI_INVALID_PARAMETER for a null handler, EFI_ALREADY_STARTED when this
  // handler is already registered for the id, EFI_OUT_OF_RESOURCES when the
  // registry cannot grow.
  EFI_STATUS(EFIAPI *RegisterQuestionHandler)(UINTN QuestionId, QuestionHandler Handler);

  // Slot 1. Removes Handler from QuestionId; EFI_NOT_FOUND when it is not
  // registered there. A lookup in progress starts again from the first handler.
  EFI_STATUS(EFIAPI *UnregisterQuestionHandler)(UINTN QuestionId, QuestionHandler Handler);

  // Slot 2. Returns the handlers of QuestionId one per call, in registration
  // order: EFI_VOLUME_FULL with a handler when more follow (the next call
  // returns the next one), EFI_SUCCESS with the last one, EFI_NOT_FOUND (and
  // a null handler) when the id has none. The registry keeps the position
  // itself; a lookup of another id starts that id from its first handler.
  // EFI_INVALID_PARAMETER when Handler is null.
  EFI_STATUS(EFIAPI *FindQuestionHandler)(UINTN QuestionId, QuestionHandler *Handler);
};
static_assert(sizeof(CallbackRegistryProtocol) == 24);
static_assert(offsetof(CallbackRegistryProtocol, FindQuestionHandler) == 16);
