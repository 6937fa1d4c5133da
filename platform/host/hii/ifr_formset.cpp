// IFR parser and expression evaluator of the form browser. Parses outside
// input: see ifr_formset.h.
#include "platform/host/hii/ifr_formset.h"

#include <cstring>

namespace host {
namespace {

// Turns the raw bytes of an HII forms package into formsets, forms and statements, and computes
// the expressions found in them. ParseFormsPackage first has CheckFormsPackage prove that the
// opcode lengths fit the package, then walks the opcodes once, with a stack of open scopes telling
// which form, question and conditions an opcode belongs to. Expressions are copied as raw opcodes
// during parsing; EvaluateExpression runs them later on a stack of 64-bit numbers and asks the
// ExpressionContext for question values. Field zero-fills what a short opcode lacks, which spares
// its callers a length test.
UINT16 Rd16(const UINT8 *p) { return static_cast<UINT16>(p[0] | (p[1] << 8)); }
// Little-endian read of `n` bytes, at most 8, with no alignment needed. It starts at the highest
// byte: for 34 12 the value goes 0x12, then 0x1234. With n = 0 the result is 0.
UINT64 RdN(const UINT8 *p, size_t n) {
  UINT64 v = 0;
  for (size_t i = n; i-- > 0;) v = (v << 8) | p[i];
  return v;
}

// Reads `n` bytes at `at` of an opcode of length `len`; missing bytes read 0.
UINT64 Field(const UINT8 *op, size_t len, size_t at, size_t n) {
  // The buffer holds 8 bytes and RdN reads `n` of them, so `n` must not exceed 8. An opcode that
  // ends inside a field still yields its low bytes.
  UINT8 tmp[8] = {};
  for (size_t i = 0; i < n && i < 8; ++i) tmp[i] = at + i < len ? op[at + i] : 0;
  return RdN(tmp, n);
}

// Bytes that a value of this type takes in an option and in storage. A string counts 2 because its
// value is a 16-bit string id. 0 means the type has no fixed size here, and callers then get the
// value 0.
size_t ValueTypeSize(UINT8 type) {
  switch (type) {
    case EFI_IFR_TYPE_NUM_SIZE_8: return 1;
    case EFI_IFR_TYPE_NUM_SIZE_16: return 2;
    case EFI_IFR_TYPE_NUM_SIZE_32: return 4;
    case EFI_IFR_TYPE_NUM_SIZE_64: return 8;
    case EFI_IFR_TYPE_BOOLEAN: return 1;
    case EFI_IFR_TYPE_TIME: return 3;
    case EFI_IFR_TYPE_DATE: return 4;
    case EFI_IFR_TYPE_STRING: return 2;
    default: return 0;
  }
}

// The conditions that are recorded on statements and options. Other opcodes that carry an
// expression, such as inconsistent-if, are not matched here, so the parser tracks just their
// scope.
bool IsConditionOp(UINT8 op) {
  return op == EFI_IFR_SUPPRESS_IF_OP || op == EFI_IFR_GRAY_OUT_IF_OP || op == EFI_IFR_DISABLE_IF_OP;
}

bool IsQuestionOp(UINT8 op) {
  switch (op) {
    case EFI_IFR_ONE_OF_OP:
    case EFI_IFR_CHECKBOX_OP:
    case EFI_IFR_NUMERIC_OP:
    case EFI_IFR_PASSWORD_OP:
    case EFI_IFR_ACTION_OP:
    case EFI_IFR_REF_OP:
    case EFI_IFR_DATE_OP:
    case EFI_IFR_TIME_OP:
    case EFI_IFR_STRING_OP:
    case EFI_IFR_ORDERED_LIST_OP: return true;
    default: return false;
  }
}

// Opcodes that become an IfrStatement of the current form. The three added to the questions have
// just a prompt and a help id in common with them.
bool IsStatementOp(UINT8 op) {
  return IsQuestionOp(op) || op == EFI_IFR_SUBTITLE_OP || op == EFI_IFR_TEXT_OP || op == EFI_IFR_RESET_BUTTON_OP;
}

// Other stands for a scope the parser has no use for. It still needs a stack entry, or its END
// would close the scope around it.
enum class ScopeKind { Formset, Form, Statement, Condition, Other };

// An open scope. Statements are found again by index and checked against
// the vectors, so unbalanced scopes in foreign IFR cannot reach a stale one.
struct Scope {
  ScopeKind Kind;
  size_t Set = 0;    // formset index
  size_t Form = 0;   // form index in that formset
  size_t Index = 0;  // statement index in that form
  // Set for Condition scopes alone. It points into the formset's ConditionStore, whose entries are
  // heap objects and so keep their address while the vectors grow.
  const IfrCondition *Cond = nullptr;
};

}  // namespace

bool IsExpressionOpCode(UINT8 op) {
  switch (op) {
    case EFI_IFR_EQ_ID_VAL_OP:
    case EFI_IFR_EQ_ID_ID_OP:
    case EFI_IFR_EQ_ID_VAL_LIST_OP:
    case EFI_IFR_AND_OP:
    case EFI_IFR_OR_OP:
    case EFI_IFR_NOT_OP:
    case EFI_IFR_TO_LOWER_OP:
    case EFI_IFR_TO_UPPER_OP:
    case EFI_IFR_MAP_OP:
    case EFI_IFR_VERSION_OP:
    case EFI_IFR_MATCH_OP:
    case EFI_IFR_MATCH2_OP:
    case EFI_IFR_GET_OP:
    case EFI_IFR_SET_OP:
    case EFI_IFR_SECURITY_OP:
    case EFI_IFR_RULE_REF_OP:
    case EFI_IFR_QUESTION_REF1_OP:
    case EFI_IFR_QUESTION_REF2_OP:
    case EFI_IFR_QUESTION_REF3_OP:
    case EFI_IFR_UINT8_OP:
    case EFI_IFR_UINT16_OP:
    case EFI_IFR_UINT32_OP:
    case EFI_IFR_UINT64_OP:
    case EFI_IFR_TRUE_OP:
    case EFI_IFR_FALSE_OP:
    case EFI_IFR_TO_UINT_OP:
    case EFI_IFR_TO_STRING_OP:
    case EFI_IFR_TO_BOOLEAN_OP:
    case EFI_IFR_MID_OP:
    case EFI_IFR_FIND_OP:
    case EFI_IFR_TOKEN_OP:
    case EFI_IFR_STRING_REF1_OP:
    case EFI_IFR_STRING_REF2_OP:
    case EFI_IFR_CONDITIONAL_OP:
    case EFI_IFR_ZERO_OP:
    case EFI_IFR_ONE_OP:
    case EFI_IFR_ONES_OP:
    case EFI_IFR_UNDEFINED_OP:
    case EFI_IFR_LENGTH_OP:
    case EFI_IFR_DUP_OP:
    case EFI_IFR_THIS_OP:
    case EFI_IFR_SPAN_OP:
    case EFI_IFR_CATENATE_OP: return true;
    default: return op >= EFI_IFR_EQUAL_OP && op <= EFI_IFR_MODULO_OP;
  }
}

const IfrVarstore *IfrFormset::FindVarstore(EFI_VARSTORE_ID id) const {
  for (const IfrVarstore &v : Varstores) {
    if (v.Id == id) return &v;
  }
  return nullptr;
}

// Searches all forms of the formset; with a duplicate id the first in package order wins. The
// pointer refers into the Statements vector and is invalid once that vector changes.
const IfrStatement *IfrFormset::FindQuestion(EFI_QUESTION_ID id) const {
  for (const IfrForm &f : Forms) {
    for (const IfrStatement &s : f.Statements) {
      // Subtitles, texts and reset buttons carry no question id, so they are skipped before the
      // ids are compared.
      if (s.IsQuestion && s.QuestionId == id) return &s;
    }
  }
  return nullptr;
}

const IfrForm *IfrFormset::FindForm(EFI_FORM_ID id) const {
  for (const IfrForm &f : Forms) {
    if (f.Id == id) return &f;
  }
  return nullptr;
}

// Checks the opcode framing, not the meaning or the balance of scopes. Opcodes start after the
// 4-byte package header, and a package of just that header passes.
EFI_STATUS CheckFormsPackage(const UINT8 *package, size_t size) {
  if (package == nullptr || size < 4) return EFI_INVALID_PARAMETER;
  for (size_t pos = 4; pos < size;) {
    if (size - pos < 2) return EFI_INVALID_PARAMETER;
    // The second byte holds the length in its low 7 bits and the scope flag in the top bit: 0x8E
    // is an opcode of 14 bytes that opens a scope. A length below 2 would not cover the opcode's
    // own header, and 0 would loop forever.
    size_t len = package[pos + 1] & 0x7F;
    if (len < 2 || len > size - pos) return EFI_INVALID_PARAMETER;
    pos += len;
  }
  return EFI_SUCCESS;
}

namespace {

// One pass over a forms package: the scopes open at the current opcode and
// the formset, form and expression that opcodes land in.
class FormsPackageParser {
 public:
  explicit FormsPackageParser(std::vector<IfrFormset> &formsets) : formsets_(formsets) {}

  void Read(const UINT8 *op, size_t len, bool scope) {
    UINT8 code = op[0];
    if (CollectExpression(op, len, scope)) return;
    if (code == EFI_IFR_END_OP) return EndScope();
    if (code == EFI_IFR_FORM_SET_OP) return OpenFormset(op, len, scope);
    if (formset_ == nullptr) {
      if (scope) stack_.push_back({ScopeKind::Other});
      return;
    }
    if (IsConditionOp(code)) return OpenCondition(code, scope);
    if (code == EFI_IFR_FORM_OP || code == EFI_IFR_FORM_MAP_OP) return OpenForm(op, len, scope);
    ReadFormsetData(op, len);
    ReadQuestionDetail(op, len, scope);
    if (IsStatementOp(code) && form_ != nullptr) return AddStatement(op, len, scope);
    if (scope) stack_.push_back({ScopeKind::Other});
  }

 private:
  // Opcodes of an expression being collected go into it, scopes and all.
  bool CollectExpression(const UINT8 *op, size_t len, bool scope) {
    if (expr_ == nullptr) return false;
    UINT8 code = op[0];
    if (exprNesting_ > 0 || IsExpressionOpCode(code)) {
      expr_->insert(expr_->end(), op, op + len);
      if (scope) ++exprNesting_;
      if (code == EFI_IFR_END_OP && exprNesting_ > 0) --exprNesting_;
      return true;
    }
    expr_ = nullptr;
    return false;
  }

  void EndScope() {
    if (stack_.empty()) return;
    Scope top = stack_.back();
    stack_.pop_back();
    if (top.Kind == ScopeKind::Form) form_ = nullptr;
    if (top.Kind == ScopeKind::Formset) {
      formset_ = nullptr;
      form_ = nullptr;
    }
    IfrStatement *st = top.Kind == ScopeKind::Statement ? StatementAt(top) : nullptr;
    if (st != nullptr && st->OpCode == EFI_IFR_ORDERED_LIST_OP && !st->Options.empty()) {
      st->Width = static_cast<UINT16>(st->MaxContainers * ValueTypeSize(st->Options.front().Type));
    }
  }

  void OpenFormset(const UINT8 *op, size_t len, bool scope) {
    formsets_.emplace_back();
    formset_ = &formsets_.back();
    form_ = nullptr;
    if (len >= 16 + 2) std::memcpy(&formset_->Guid, op + 2, 16);
    formset_->Title = static_cast<EFI_STRING_ID>(Field(op, len, 18, 2));
    formset_->Help = static_cast<EFI_STRING_ID>(Field(op, len, 20, 2));
    size_t classes = Field(op, len, 22, 1) & 0x3;
    for (size_t i = 0; i < classes && 23 + 16 * (i + 1) <= len; ++i) {
      EFI_GUID g;
      std::memcpy(&g, op + 23 + 16 * i, 16);
      formset_->ClassGuids.push_back(g);
    }
    if (scope) stack_.push_back({ScopeKind::Formset});
  }

  void OpenCondition(UINT8 code, bool scope) {
    auto cond = std::make_unique<IfrCondition>();
    cond->Kind = code == EFI_IFR_SUPPRESS_IF_OP   ? ConditionKind::Suppress
                 : code == EFI_IFR_GRAY_OUT_IF_OP ? ConditionKind::GrayOut
                                                  : ConditionKind::Disable;
    expr_ = &cond->Expression;
    exprNesting_ = 0;
    Scope sc{ScopeKind::Condition};
    sc.Cond = cond.get();
    formset_->ConditionStore.push_back(std::move(cond));
    if (scope) stack_.push_back(sc);
  }

  void OpenForm(const UINT8 *op, size_t len, bool scope) {
    formset_->Forms.emplace_back();
    form_ = &formset_->Forms.back();
    form_->Id = static_cast<EFI_FORM_ID>(Field(op, len, 2, 2));
    form_->Title = static_cast<EFI_STRING_ID>(Field(op, len, 4, 2));
    if (scope) stack_.push_back({ScopeKind::Form});
  }

  // Default stores, varstores and the class extensions: data of the formset.
  void ReadFormsetData(const UINT8 *op, size_t len) {
    UINT8 code = op[0];
    IfrFormset *formset = formset_;
    switch (code) {
      case EFI_IFR_DEFAULTSTORE_OP:
        formset->DefaultStores.push_back(
            {static_cast<EFI_STRING_ID>(Field(op, len, 2, 2)), static_cast<EFI_DEFAULT_ID>(Field(op, len, 4, 2))});
        break;
      case EFI_IFR_VARSTORE_OP:
      case EFI_IFR_VARSTORE_EFI_OP:
      case EFI_IFR_VARSTORE_NAME_VALUE_OP: {
        IfrVarstore v;
        size_t nameAt = 0;
        if (code == EFI_IFR_VARSTORE_OP) {
          if (len >= 18) std::memcpy(&v.Guid, op + 2, 16);
          v.Id = static_cast<EFI_VARSTORE_ID>(Field(op, len, 18, 2));
          v.Size = static_cast<UINT16>(Field(op, len, 20, 2));
          nameAt = 22;
        } else {
          v.Kind = code == EFI_IFR_VARSTORE_EFI_OP ? VarstoreKind::Efi : VarstoreKind::NameValue;
          v.Id = static_cast<EFI_VARSTORE_ID>(Field(op, len, 2, 2));
          if (len >= 20) std::memcpy(&v.Guid, op + 4, 16);
          if (code == EFI_IFR_VARSTORE_EFI_OP) {
            v.Attributes = static_cast<UINT32>(Field(op, len, 20, 4));
            v.Size = static_cast<UINT16>(Field(op, len, 24, 2));
            nameAt = 26;
          }
        }
        for (size_t i = nameAt; nameAt != 0 && i < len && op[i] != 0; ++i) v.Name.push_back(static_cast<char>(op[i]));
        formset->Varstores.push_back(v);
        break;
      }
      case EFI_IFR_GUID_OP: {
        EFI_GUID extension;  // copied: opcodes are not aligned
        if (len >= 19) std::memcpy(&extension, op + 2, sizeof extension);
        if (len >= 19 && GuidEquals(extension, EFI_IFR_TIANO_GUID)) {
          UINT8 ext = op[18];
          if (ext == EFI_IFR_EXTEND_OP_CLASS) formset->Class = static_cast<UINT16>(Field(op, len, 19, 2));
          if (ext == EFI_IFR_EXTEND_OP_SUBCLASS) formset->SubClass = static_cast<UINT16>(Field(op, len, 19, 2));
        }
        break;
      }
      default: break;
    }
  }

  // Options and defaults: details of the question whose scope is open.
  void ReadQuestionDetail(const UINT8 *op, size_t len, bool scope) {
    UINT8 code = op[0];
    if (code != EFI_IFR_ONE_OF_OPTION_OP && code != EFI_IFR_DEFAULT_OP) return;
    IfrStatement *st = StatementScope();
    if (st == nullptr) return;
    if (code == EFI_IFR_ONE_OF_OPTION_OP) {
      IfrOption o;
      o.Text = static_cast<EFI_STRING_ID>(Field(op, len, 2, 2));
      o.Flags = static_cast<UINT8>(Field(op, len, 4, 1));
      o.Type = static_cast<UINT8>(Field(op, len, 5, 1));
      size_t n = ValueTypeSize(o.Type);
      o.Value = Field(op, len, 6, n == 0 ? 0 : (n > 8 ? 8 : n));
      o.Conditions = ActiveConditions(true);
      st->Options.push_back(std::move(o));
      return;
    }
    IfrDefault d;
    d.DefaultId = static_cast<EFI_DEFAULT_ID>(Field(op, len, 2, 2));
    d.Type = static_cast<UINT8>(Field(op, len, 4, 1));
    if (len > 5) d.Value.assign(op + 5, op + len);
    st->Defaults.push_back(std::move(d));
    if (scope && len <= 5) {
      expr_ = &st->Defaults.back().Expression;
      exprNesting_ = 0;
    }
  }

  void AddStatement(const UINT8 *op, size_t len, bool scope) {
    UINT8 code = op[0];
    IfrStatement st;
    st.OpCode = code;
    st.Prompt = static_cast<EFI_STRING_ID>(Field(op, len, 2, 2));
    st.Help = static_cast<EFI_STRING_ID>(Field(op, len, 4, 2));
    st.Conditions = ActiveConditions(false);
    if (IsQuestionOp(code)) {
      st.IsQuestion = true;
      st.QuestionId = static_cast<EFI_QUESTION_ID>(Field(op, len, 6, 2));
      st.VarStoreId = static_cast<EFI_VARSTORE_ID>(Field(op, len, 8, 2));
      st.VarOffset = static_cast<UINT16>(Field(op, len, 10, 2));
      st.QuestionFlags = static_cast<UINT8>(Field(op, len, 12, 1));
    }
    ReadStatementFields(op, len, st);
    form_->Statements.push_back(std::move(st));
    if (scope) {
      Scope sc{ScopeKind::Statement};
      sc.Set = formsets_.size() - 1;
      sc.Form = formset_->Forms.size() - 1;
      sc.Index = form_->Statements.size() - 1;
      stack_.push_back(sc);
    }
  }

  // The fields each kind of statement carries after its header.
  static void ReadStatementFields(const UINT8 *op, size_t len, IfrStatement &st) {
    UINT8 code = op[0];
    switch (code) {
      case EFI_IFR_SUBTITLE_OP: st.Flags = static_cast<UINT8>(Field(op, len, 6, 1)); break;
      case EFI_IFR_TEXT_OP: st.TextTwo = static_cast<EFI_STRING_ID>(Field(op, len, 6, 2)); break;
      case EFI_IFR_RESET_BUTTON_OP: st.ResetDefaultId = static_cast<EFI_DEFAULT_ID>(Field(op, len, 6, 2)); break;
      case EFI_IFR_ONE_OF_OP:
      case EFI_IFR_NUMERIC_OP: {
        st.Flags = static_cast<UINT8>(Field(op, len, 13, 1));
        size_t w = size_t{1} << (st.Flags & EFI_IFR_NUMERIC_SIZE);
        st.Width = static_cast<UINT16>(w);
        st.Minimum = Field(op, len, 14, w);
        st.Maximum = Field(op, len, 14 + w, w);
        st.Step = Field(op, len, 14 + 2 * w, w);
        break;
      }
      case EFI_IFR_CHECKBOX_OP:
        st.Flags = static_cast<UINT8>(Field(op, len, 13, 1));
        st.Width = 1;
        break;
      case EFI_IFR_DATE_OP:
        st.Flags = static_cast<UINT8>(Field(op, len, 13, 1));
        st.Width = (st.Flags & EFI_QF_DATE_STORAGE) == QF_DATE_STORAGE_NORMAL ? 4 : 0;
        break;
      case EFI_IFR_TIME_OP:
        st.Flags = static_cast<UINT8>(Field(op, len, 13, 1));
        st.Width = (st.Flags & QF_TIME_STORAGE) == QF_TIME_STORAGE_NORMAL ? 3 : 0;
        break;
      case EFI_IFR_STRING_OP:
        st.MinSize = static_cast<UINT16>(Field(op, len, 13, 1));
        st.MaxSize = static_cast<UINT16>(Field(op, len, 14, 1));
        st.Flags = static_cast<UINT8>(Field(op, len, 15, 1));
        st.Width = static_cast<UINT16>(st.MaxSize * 2);
        break;
      case EFI_IFR_PASSWORD_OP:
        st.MinSize = static_cast<UINT16>(Field(op, len, 13, 2));
        st.MaxSize = static_cast<UINT16>(Field(op, len, 15, 2));
        st.Width = static_cast<UINT16>(st.MaxSize * 2);
        break;
      case EFI_IFR_ORDERED_LIST_OP:
        st.MaxContainers = static_cast<UINT8>(Field(op, len, 13, 1));
        st.Flags = static_cast<UINT8>(Field(op, len, 14, 1));
        break;
      case EFI_IFR_ACTION_OP: st.QuestionConfig = static_cast<EFI_STRING_ID>(Field(op, len, 13, 2)); break;
      case EFI_IFR_REF_OP:
        if (len >= 15) st.RefFormId = Rd16(op + 13);
        if (len >= 17) st.RefQuestionId = Rd16(op + 15);
        if (len >= 33) {
          st.HasRefFormSet = true;
          std::memcpy(&st.RefFormSetGuid, op + 17, 16);
        }
        if (len >= 35) st.RefDevicePath = Rd16(op + 33);
        break;
      default: break;
    }
  }

  IfrStatement *StatementAt(const Scope &sc) {
    if (sc.Set >= formsets_.size() || sc.Form >= formsets_[sc.Set].Forms.size()) return nullptr;
    std::vector<IfrStatement> &list = formsets_[sc.Set].Forms[sc.Form].Statements;
    return sc.Index < list.size() ? &list[sc.Index] : nullptr;
  }

  IfrStatement *StatementScope() {
    if (form_ == nullptr) return nullptr;
    for (size_t i = stack_.size(); i-- > 0;) {
      if (stack_[i].Kind == ScopeKind::Statement) return StatementAt(stack_[i]);
      if (stack_[i].Kind == ScopeKind::Form) return nullptr;
    }
    return nullptr;
  }

  // Conditions open on the stack; with `insideQuestion`, only those opened
  // inside the innermost question scope.
  std::vector<const IfrCondition *> ActiveConditions(bool insideQuestion) const {
    std::vector<const IfrCondition *> out;
    size_t from = 0;
    if (insideQuestion) {
      for (size_t i = stack_.size(); i-- > 0;) {
        if (stack_[i].Kind == ScopeKind::Statement) {
          from = i + 1;
          break;
        }
      }
    }
    for (size_t i = from; i < stack_.size(); ++i) {
      if (stack_[i].Kind == ScopeKind::Condition) out.push_back(stack_[i].Cond);
    }
    return out;
  }

  std::vector<IfrFormset> &formsets_;
  std::vector<Scope> stack_;
  IfrFormset *formset_ = nullptr;
  IfrForm *form_ = nullptr;
  std::vector<UINT8> *expr_ = nullptr;  // expression being collected
  int exprNesting_ = 0;                 // scopes opened inside that expression
};

}  // namespace

EFI_STATUS ParseFormsPackage(const UINT8 *package, size_t size, std::vector<IfrFormset> &formsets) {
  if (EFI_STATUS s = CheckFormsPackage(package, size); EFI_ERROR(s)) return s;
  FormsPackageParser parser(formsets);
  for (size_t pos = 4; pos < size;) {
    const UINT8 *op = package + pos;
    size_t len = op[1] & 0x7F;
    pos += len;
    parser.Read(op, len, (op[1] & 0x80) != 0);
  }
  return EFI_SUCCESS;
}

namespace {

// The stack machine of EvaluateExpression: one function per group of
// opcodes, each false when its opcode cannot be evaluated.
class ExpressionStack {
 public:
  explicit ExpressionStack(const ExpressionContext &context) : context_(context) {}

  // One opcode of `len` bytes (at least its header, inside the expression).
  bool Step(const UINT8 *op, size_t len) {
    switch (op[0]) {
      case EFI_IFR_EQ_ID_VAL_OP:
      case EFI_IFR_EQ_ID_ID_OP:
      case EFI_IFR_EQ_ID_VAL_LIST_OP:
      case EFI_IFR_QUESTION_REF1_OP: return Question(op, len);
      case EFI_IFR_TRUE_OP:
      case EFI_IFR_ONE_OP:
      case EFI_IFR_FALSE_OP:
      case EFI_IFR_ZERO_OP:
      case EFI_IFR_ONES_OP:
      case EFI_IFR_UINT8_OP:
      case EFI_IFR_UINT16_OP:
      case EFI_IFR_UINT32_OP:
      case EFI_IFR_UINT64_OP: return Constant(op, len);
      case EFI_IFR_NOT_OP:
      case EFI_IFR_TO_BOOLEAN_OP:
      case EFI_IFR_BITWISE_NOT_OP:
      case EFI_IFR_DUP_OP: return Unary(op[0]);
      case EFI_IFR_TO_UINT_OP:
      case EFI_IFR_END_OP: return true;  // values are unsigned already; END closes a scope
      case EFI_IFR_CONDITIONAL_OP: return Conditional();
      default: return IsBinary(op[0]) && Binary(op[0]);  // else an opcode this browser does not evaluate
    }
  }

  // The one value left when the expression is done.
  bool Result(UINT64 &result) const {
    if (stack_.size() != 1) return false;
    result = stack_.back();
    return true;
  }

 private:
  static bool IsBinary(UINT8 code) {
    return code == EFI_IFR_AND_OP || code == EFI_IFR_OR_OP || (code >= EFI_IFR_EQUAL_OP && code <= EFI_IFR_MODULO_OP);
  }

  bool Pop(UINT64 &v) {
    if (stack_.empty()) return false;
    v = stack_.back();
    stack_.pop_back();
    return true;
  }

  void Push(UINT64 v) { stack_.push_back(v); }

  // Opcodes that read question values.
  bool Question(const UINT8 *op, size_t len) {
    UINT64 a = 0, b = 0, v = 0;
    switch (op[0]) {
      case EFI_IFR_EQ_ID_VAL_OP:
        if (len < 6 || !context_.QuestionValue(Rd16(op + 2), v)) return false;
        Push(v == Rd16(op + 4));
        return true;
      case EFI_IFR_EQ_ID_ID_OP:
        if (len < 6 || !context_.QuestionValue(Rd16(op + 2), a) || !context_.QuestionValue(Rd16(op + 4), b)) {
          return false;
        }
        Push(a == b);
        return true;
      case EFI_IFR_EQ_ID_VAL_LIST_OP: {
        if (len < 6 || !context_.QuestionValue(Rd16(op + 2), v)) return false;
        size_t count = Rd16(op + 4);
        bool found = false;
        for (size_t i = 0; i < count && 6 + 2 * i + 2 <= len; ++i) found |= (v == Rd16(op + 6 + 2 * i));
        Push(found);
        return true;
      }
      default:  // EFI_IFR_QUESTION_REF1_OP
        if (len < 4 || !context_.QuestionValue(Rd16(op + 2), v)) return false;
        Push(v);
        return true;
    }
  }

  bool Constant(const UINT8 *op, size_t len) {
    switch (op[0]) {
      case EFI_IFR_TRUE_OP:
      case EFI_IFR_ONE_OP: Push(1); return true;
      case EFI_IFR_FALSE_OP:
      case EFI_IFR_ZERO_OP: Push(0); return true;
      case EFI_IFR_ONES_OP: Push(~UINT64{0}); return true;
      default: {  // EFI_IFR_UINT8_OP to EFI_IFR_UINT64_OP: 1, 2, 4 or 8 bytes of value
        size_t n = size_t{1} << (op[0] - EFI_IFR_UINT8_OP);
        if (len < 2 + n) return false;
        Push(RdN(op + 2, n));
        return true;
      }
    }
  }

  bool Unary(UINT8 code) {
    UINT64 a = 0;
    if (!Pop(a)) return false;
    switch (code) {
      case EFI_IFR_NOT_OP: Push(a == 0); break;
      case EFI_IFR_TO_BOOLEAN_OP: Push(a != 0); break;
      case EFI_IFR_BITWISE_NOT_OP: Push(~a); break;
      default:  // EFI_IFR_DUP_OP
        Push(a);
        Push(a);
        break;
    }
    return true;
  }

  // Pushed in the order condition, value if true, value if false.
  bool Conditional() {
    UINT64 a = 0, b = 0, c = 0;
    if (!Pop(c) || !Pop(b) || !Pop(a)) return false;
    Push(a != 0 ? b : c);
    return true;
  }

  bool Binary(UINT8 code) {
    UINT64 a = 0, b = 0, v = 0;
    if (!Pop(b) || !Pop(a)) return false;
    switch (code) {
      case EFI_IFR_AND_OP: v = (a != 0 && b != 0); break;
      case EFI_IFR_OR_OP: v = (a != 0 || b != 0); break;
      case EFI_IFR_EQUAL_OP: v = a == b; break;
      case EFI_IFR_NOT_EQUAL_OP: v = a != b; break;
      case EFI_IFR_GREATER_THAN_OP: v = a > b; break;
      case EFI_IFR_GREATER_EQUAL_OP: v = a >= b; break;
      case EFI_IFR_LESS_THAN_OP: v = a < b; break;
      case EFI_IFR_LESS_EQUAL_OP: v = a <= b; break;
      case EFI_IFR_BITWISE_AND_OP: v = a & b; break;
      case EFI_IFR_BITWISE_OR_OP: v = a | b; break;
      case EFI_IFR_SHIFT_LEFT_OP: v = b >= 64 ? 0 : a << b; break;
      case EFI_IFR_SHIFT_RIGHT_OP: v = b >= 64 ? 0 : a >> b; break;
      case EFI_IFR_ADD_OP: v = a + b; break;
      case EFI_IFR_SUBTRACT_OP: v = a - b; break;
      case EFI_IFR_MULTIPLY_OP: v = a * b; break;
      case EFI_IFR_DIVIDE_OP:
        if (b == 0) return false;
        v = a / b;
        break;
      case EFI_IFR_MODULO_OP:
        if (b == 0) return false;
        v = a % b;
        break;
      default: return false;
    }
    Push(v);
    return true;
  }

  const ExpressionContext &context_;
  std::vector<UINT64> stack_;
};

}  // namespace

bool EvaluateExpression(const std::vector<UINT8> &expression, const ExpressionContext &context, UINT64 &result) {
  ExpressionStack stack(context);
  const UINT8 *p = expression.data();
  size_t size = expression.size();
  for (size_t pos = 0; pos < size;) {
    const UINT8 *op = p + pos;
    if (size - pos < 2) return false;
    size_t len = op[1] & 0x7F;
    if (len < 2 || len > size - pos) return false;
    pos += len;
    if (!stack.Step(op, len)) return false;
  }
  return stack.Result(result);
}

}  // namespace host
