// The form browser's model of a formset, read from IFR.
//
// Parses outside input (forms packages of any driver): every opcode is walked
// by the length in its header; an opcode shorter than its header or running
// past the package ends the walk with EFI_INVALID_PARAMETER, and a record
// shorter than the fields it is read for is taken as far as it goes.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "uefi/hii/ifr.h"

namespace host {

enum class ConditionKind { Suppress, GrayOut, Disable };

// A condition opcode with the postfix expression that follows it.
struct IfrCondition {
  ConditionKind Kind = ConditionKind::Suppress;
  std::vector<UINT8> Expression;  // the expression's opcodes, as in the IFR
};

struct IfrDefault {
  EFI_DEFAULT_ID DefaultId = 0;
  UINT8 Type = 0;
  std::vector<UINT8> Value;       // the value bytes of the opcode, if it carries one
  std::vector<UINT8> Expression;  // or an expression inside its scope
};

struct IfrOption {
  EFI_STRING_ID Text = 0;
  UINT8 Flags = 0;
  UINT8 Type = 0;
  UINT64 Value = 0;
  std::vector<const IfrCondition *> Conditions;  // conditions inside the question's scope
};

struct IfrStatement {
  UINT8 OpCode = 0;
  EFI_STRING_ID Prompt = 0;
  EFI_STRING_ID Help = 0;
  EFI_STRING_ID TextTwo = 0;  // text opcode
  UINT8 Flags = 0;            // opcode-specific flags (subtitle, one-of, numeric, checkbox, date, time, string)
  bool IsQuestion = false;
  EFI_QUESTION_ID QuestionId = 0;
  EFI_VARSTORE_ID VarStoreId = 0;
  UINT16 VarOffset = 0;  // or the name string id of a name/value varstore
  UINT8 QuestionFlags = 0;
  UINT16 Width = 0;  // bytes the question's value takes in its varstore
  UINT64 Minimum = 0, Maximum = 0, Step = 0;
  std::vector<IfrOption> Options;
  std::vector<IfrDefault> Defaults;
  std::vector<const IfrCondition *> Conditions;  // innermost last
  // Reference targets.
  EFI_FORM_ID RefFormId = 0;
  EFI_QUESTION_ID RefQuestionId = 0;
  bool HasRefFormSet = false;
  EFI_GUID RefFormSetGuid{};
  EFI_STRING_ID RefDevicePath = 0;
  EFI_STRING_ID QuestionConfig = 0;   // action
  UINT16 MinSize = 0, MaxSize = 0;    // string and password
  UINT8 MaxContainers = 0;            // ordered list
  EFI_DEFAULT_ID ResetDefaultId = 0;  // reset button
};

enum class VarstoreKind { Buffer, Efi, NameValue };

struct IfrVarstore {
  VarstoreKind Kind = VarstoreKind::Buffer;
  EFI_VARSTORE_ID Id = 0;
  EFI_GUID Guid{};
  std::string Name;  // ASCII, as declared
  UINT16 Size = 0;
  UINT32 Attributes = 0;  // EFI varstores
};

struct IfrDefaultStore {
  EFI_STRING_ID Name = 0;
  EFI_DEFAULT_ID Id = 0;
};

struct IfrForm {
  EFI_FORM_ID Id = 0;
  EFI_STRING_ID Title = 0;
  std::vector<IfrStatement> Statements;
};

struct IfrFormset {
  EFI_GUID Guid{};
  EFI_STRING_ID Title = 0;
  EFI_STRING_ID Help = 0;
  std::vector<EFI_GUID> ClassGuids;
  UINT16 Class = 0;
  UINT16 SubClass = 0;
  std::vector<IfrDefaultStore> DefaultStores;
  std::vector<IfrVarstore> Varstores;
  std::vector<IfrForm> Forms;
  std::vector<std::unique_ptr<IfrCondition>> ConditionStore;  // owns what statements point to

  const IfrVarstore *FindVarstore(EFI_VARSTORE_ID id) const;
  const IfrStatement *FindQuestion(EFI_QUESTION_ID id) const;
  const IfrForm *FindForm(EFI_FORM_ID id) const;
};

// Walks the opcodes of one forms package (its 4-byte header included) and
// checks only that every opcode length is sound.
EFI_STATUS CheckFormsPackage(const UINT8 *package, size_t size);

// Parses every formset of a forms package into `formsets` (appended).
EFI_STATUS ParseFormsPackage(const UINT8 *package, size_t size, std::vector<IfrFormset> &formsets);

// True for the opcodes that make up expressions.
bool IsExpressionOpCode(UINT8 op);

// Evaluation of a postfix expression. `questionValue` gives the current
// value of a question (false when it has none). The result is false when an
// opcode cannot be evaluated: a condition that cannot be evaluated holds
// nothing back.
struct ExpressionContext {
  virtual ~ExpressionContext() = default;
  virtual bool QuestionValue(EFI_QUESTION_ID id, UINT64 &value) const = 0;
};
bool EvaluateExpression(const std::vector<UINT8> &expression, const ExpressionContext &context, UINT64 &result);

}  // namespace host
