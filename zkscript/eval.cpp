// The evaluator: walks the node tree, writes each node's value into a result value the caller owns,
// and returns the completion code that tells enclosing statements how to go on.
#include <climits>
#include <cstring>
#include <string>
#include <vector>

#include "zkscript/internal.h"

namespace {

inline constexpr int32_t kDivisionByZero = 2147483647;

const ScriptNode& nodeAt(uint16_t index) { return lib().nodeData[index]; }

// A variable node's value (the global bit picks the scope); null when there is none yet. A local is
// read in its frame slot, which holds null until it is made.
[[gnu::always_inline]] inline const ScriptValue* variableValue(int32_t index) {
    ScriptLibrary& l = lib();
    if (index & kGlobalBit) return l.globalScope.items().at(index & ~kGlobalBit);
    return &l.frame[index];
}

// Makes the locals up to `index` of the running frame, as storing into a scope item makes the items
// up to it: the new one holds integer 0, the ones between null (as they already do).
[[gnu::noinline]] ScriptValue* makeLocal(int32_t index) {
    ScriptLibrary& l = lib();
    l.frameCount = static_cast<uint32_t>(index) + 1;
    ScriptValue* slot = &l.frame[index];
    slot->setInt(0);
    return slot;
}

// A variable's slot for a store, a local made (as 0) when it has none yet; null for a global past
// the scope. The common target of assignments and steps, found without building a path.
[[gnu::always_inline]] inline ScriptValue* variableSlot(int32_t index) {
    ScriptLibrary& l = lib();
    if (index & kGlobalBit) return l.globalScope.items().at(index & ~kGlobalBit);
    if (static_cast<uint32_t>(index) < l.frameCount) return &l.frame[index];
    return makeLocal(index);
}

// Where an assignment stores: a variable or the receiver, and the members and items below it. The
// path is kept rather than the slot's address, because evaluating the value to store (or a for-in
// body) may grow or copy the arrays on the way, and the store must still reach its target.
struct Target {
    enum Base : uint8_t { kNone, kGlobal, kLocal, kReceiver };
    struct Step {
        bool byName;
        bool throughDot;  // a member by name, which is written in place when it is the receiver's
        int32_t index;
        std::string name;
    };

    Base base = kNone;
    int32_t index = 0;
    std::vector<Step> steps;

    ScriptValue* walk();
};

ScriptValue* Target::walk() {
    ScriptLibrary& l = lib();
    ScriptValue* slot = nullptr;
    switch (base) {
    case kNone:
        return nullptr;
    case kGlobal:
        slot = variableSlot(index | kGlobalBit);
        break;
    case kLocal:
        slot = variableSlot(index);
        if (!slot) return nullptr;
        break;
    case kReceiver:
        slot = &l.receiver;
        break;
    }
    for (const Step& step : steps) {
        if (!slot) return nullptr;
        const bool inPlace = step.throughDot && slot == &l.receiver;
        if (!inPlace) slot->separate();
        if (step.byName) {
            ScriptValue* member = slot->findMember(step.name.c_str());
            if (!member) {
                if (inPlace) {
                    if (!slot->isObject()) slot->makeObject();
                    member = slot->object()->set(step.name, ScriptValue::Integer(0));
                } else {
                    member = slot->setMember(step.name, ScriptValue::Integer(0));
                }
            }
            slot = member;
        } else {
            ScriptValue* item = slot->itemAt(step.index);
            slot = item ? item : slot->setItem(step.index, ScriptValue::Integer(0));
        }
    }
    return slot;
}

bool buildTarget(uint16_t node, Target& target) {
    if (node == 0) return false;
    const ScriptNode& n = nodeAt(node);
    switch (n.op) {
    case 6: {
        const int32_t index = n.value();
        if (index & kGlobalBit) {
            target.base = Target::kGlobal;
            target.index = index & ~kGlobalBit;
            return target.index < lib().globalScope.items().count();
        }
        target.base = Target::kLocal;
        target.index = index;
        return true;
    }
    case 209:
        target.base = Target::kReceiver;
        return true;
    case 5:
        if (!buildTarget(n.a, target)) return false;
        target.steps.push_back({false, false, n.value(), {}});
        return true;
    case 149:
        if (!buildTarget(n.a, target)) return false;
        target.steps.push_back({true, true, 0, reinterpret_cast<const char*>(&lib().nodeData[n.b])});
        return true;
    case 104: {
        if (!buildTarget(n.a, target)) return false;
        ScriptValue index;
        if (evaluate(n.b, index) == CC_STOP) return false;
        if (index.isInteger())
            target.steps.push_back({false, false, index.intValue(), {}});
        else if (index.isString())
            target.steps.push_back({true, false, 0, index.string()});
        else
            return false;
        return true;
    }
    default:
        return false;
    }
}

// The slot an assignment writes, made ready as the first store would make it; null when the node is
// not assignable.
ScriptValue* resolveTarget(uint16_t node, Target& target) {
    if (!buildTarget(node, target)) {
        target.base = Target::kNone;
        return nullptr;
    }
    return target.walk();
}

uint8_t evaluateValue(uint16_t node, ScriptValue& result);

bool checkTextLength(size_t length) {
    if (length <= kMaxTextLength) return true;
    reportRunError(kMessageTextTooLong);
    return false;
}

// `+` and `+=` of a text to a value that is no string: the value's text form, then the text.
[[gnu::noinline]] void appendToOtherValue(ScriptValue& left, std::string_view right) {
    std::string text;
    left.toText(text);
    if (!checkTextLength(text.size() + right.size())) return;
    text += right;
    left.setText(text);
}

// `+` and `+=` of texts: the left text grows in place when it is a string already.
inline void appendToText(ScriptValue& left, std::string_view right) {
    if (!left.isString()) {
        appendToOtherValue(left, right);
        return;
    }
    if (checkTextLength(left.string().size() + right.size())) left.appendText(right);
}

// A string on the right is read where it stands: `right` holds its own reference, so the bytes stay
// while the left one, sharing them or not, is written.
void appendTexts(ScriptValue& left, const ScriptValue& right) {
    if (right.isString()) {
        appendToText(left, right.string());
        return;
    }
    std::string rightText;
    right.toText(rightText);
    appendToText(left, rightText);
}

[[gnu::always_inline]] inline int32_t integerOperation(uint16_t op, int32_t left, int32_t right) {
    const uint32_t l = static_cast<uint32_t>(left), r = static_cast<uint32_t>(right);
    // The commonest operators, ahead of the jump through the table.
    if (op == 113) return static_cast<int32_t>(l - r);
    if (op == 115) return static_cast<int32_t>(l + r);
    if (op == 122) return left < right;
    switch (op) {
    case 113: case 137: return static_cast<int32_t>(l - r);
    case 115: case 136: return static_cast<int32_t>(l + r);
    case 116: case 138: return static_cast<int32_t>(l * r);
    case 117: case 139:
        if (right == 0) return kDivisionByZero;
        if (left == INT32_MIN && right == -1) return INT32_MIN;
        return left / right;
    case 118: case 140:
        if (right == 0) return kDivisionByZero;
        if (right == -1) return 0;
        return left % right;
    case 119: case 141: return static_cast<int32_t>(l << (r & 31));
    case 120: case 142: return left >> (r & 31);
    case 121: case 143: return static_cast<int32_t>(l >> (r & 31));
    case 122: return left < right;
    case 123: return left <= right;
    case 124: return left > right;
    case 125: return left >= right;
    case 126: return left == right;
    case 127: return left != right;
    case 128: case 144: return static_cast<int32_t>(l & r);
    case 129: case 145: return static_cast<int32_t>(l ^ r);
    case 130: case 146: return static_cast<int32_t>(l | r);
    default: return 0;
    }
}

bool textsEqual(const ScriptValue& left, const ScriptValue& right) {
    std::string a, b;
    left.toText(a);
    right.toText(b);
    return std::strcmp(a.c_str(), b.c_str()) == 0;
}

// A loop body's code: true when the loop goes on; `code` is what the loop then returns.
bool loopContinues(uint8_t& code) {
    if (code == CC_BREAK) {
        code = CC_NORMAL;
        return false;
    }
    if (code == CC_RETURN || code == CC_STOP) return false;
    if (stopRequested()) {
        code = CC_STOP;
        return false;
    }
    code = CC_NORMAL;
    return true;
}

// ---- Integer expressions ----------------------------------------------------------------------------
// Each node's integer rule values it as an integer expression: integer constants, variables holding
// integers and the operators on them, computed without values, completion codes or stop checks. Such
// an expression has no effect of its own, so when a rule meets anything else (a call, a text, a
// variable holding another kind) it says so, and the caller evaluates the node the ordinary way and
// gets the same value. The rule of an operator is chosen when its function is compiled, by the
// operator and by what its operands are (a constant or a variable is read in the rule itself, any
// other operand through its own rule), so that valuing it takes no decision the compile already made.
// The recursion is bounded by the height the parser allows a node tree.

inline constexpr IntegerValue kNotInteger{~uint64_t(0)};
[[gnu::always_inline]] inline IntegerValue integerValue(int32_t v) { return {static_cast<uint32_t>(v)}; }

IntegerValue noInteger(uint16_t) { return kNotInteger; }

enum OperandKind : uint8_t { kRuleOperand, kConstantOperand, kGlobalOperand, kLocalOperand };

// An operand's value from what the plan holds of it (see IntegerPlan).
template <int Kind>
[[gnu::always_inline]] inline IntegerValue operandValue(int32_t operand) {
    if constexpr (Kind == kConstantOperand) {
        return integerValue(operand);
    } else if constexpr (Kind == kRuleOperand) {
        const uint16_t node = static_cast<uint16_t>(operand);
        return lib().integerRules[node].rule(node);
    } else {
        ScriptLibrary& l = lib();
        const int32_t index = operand;
        const ScriptValue* item;
        if constexpr (Kind == kGlobalOperand) {
            const ValueArray& items = l.globalScope.items();
            const uint32_t at = static_cast<uint32_t>(index);
            if (at >= static_cast<uint32_t>(items.count())) return kNotInteger;
            item = &items.data()[at];
        } else {
            // Every local of the running function has its slot in the frame.
            item = &l.frame[index];
        }
        if (!item->isInteger()) return kNotInteger;
        return integerValue(item->intValue());
    }
}

template <int Kind>
IntegerValue leafRule(uint16_t node) {
    return operandValue<Kind>(lib().integerRules[node].operands.a);
}

template <uint16_t Op, int A>
IntegerValue unaryRule(uint16_t node) {
    const IntegerValue v = operandValue<A>(lib().integerRules[node].operands.a);
    if (!v.ok()) return v;
    if constexpr (Op == 106) return integerValue(v.value() == 0);
    else if constexpr (Op == 107) return integerValue(~v.value());
    else return integerValue(static_cast<int32_t>(0u - static_cast<uint32_t>(v.value())));
}

template <uint16_t Op, int A, int B>
IntegerValue binaryRule(uint16_t node) {
    const IntegerPlan& plan = lib().integerRules[node];
    const IntegerValue a = operandValue<A>(plan.operands.a);
    if (!a.ok()) return a;
    const IntegerValue b = operandValue<B>(plan.operands.b);
    if (!b.ok()) return b;
    return integerValue(integerOperation(Op, a.value(), b.value()));
}

// `&&` and `||`: the value of the operand that decides, as the ordinary path gives it.
template <uint16_t Op>
IntegerValue logicalRule(uint16_t node) {
    const ScriptNode& n = nodeAt(node);
    const IntegerValue a = operandValue<kRuleOperand>(n.a);
    if (!a.ok() || (a.value() != 0) != (Op == 131)) return a;
    return operandValue<kRuleOperand>(n.b);
}

IntegerValue conditionalRule(uint16_t node) {
    const ScriptNode& n = nodeAt(node);
    const IntegerValue condition = operandValue<kRuleOperand>(n.a);
    if (!condition.ok()) return condition;
    return operandValue<kRuleOperand>(condition.value() != 0 ? n.b : n.c);
}

template <uint16_t Op>
IntegerRule unaryRuleOf(uint8_t a) {
    static constexpr IntegerRule rules[4] = {unaryRule<Op, 0>, unaryRule<Op, 1>, unaryRule<Op, 2>, unaryRule<Op, 3>};
    return rules[a];
}

template <uint16_t Op, int A>
inline constexpr IntegerRule kBinaryRow[4] = {binaryRule<Op, A, 0>, binaryRule<Op, A, 1>, binaryRule<Op, A, 2>,
                                               binaryRule<Op, A, 3>};

template <uint16_t Op>
IntegerRule binaryRuleOf(uint8_t a, uint8_t b) {
    static constexpr const IntegerRule* rows[4] = {kBinaryRow<Op, 0>, kBinaryRow<Op, 1>, kBinaryRow<Op, 2>,
                                                   kBinaryRow<Op, 3>};
    return rows[a][b];
}

IntegerRule binaryRuleFor(uint16_t op, uint8_t a, uint8_t b) {
    switch (op) {
    case 113: return binaryRuleOf<113>(a, b);
    case 115: return binaryRuleOf<115>(a, b);
    case 116: return binaryRuleOf<116>(a, b);
    case 117: return binaryRuleOf<117>(a, b);
    case 118: return binaryRuleOf<118>(a, b);
    case 119: return binaryRuleOf<119>(a, b);
    case 120: return binaryRuleOf<120>(a, b);
    case 121: return binaryRuleOf<121>(a, b);
    case 122: return binaryRuleOf<122>(a, b);
    case 123: return binaryRuleOf<123>(a, b);
    case 124: return binaryRuleOf<124>(a, b);
    case 125: return binaryRuleOf<125>(a, b);
    case 126: return binaryRuleOf<126>(a, b);
    case 127: return binaryRuleOf<127>(a, b);
    case 128: return binaryRuleOf<128>(a, b);
    case 129: return binaryRuleOf<129>(a, b);
    case 130: return binaryRuleOf<130>(a, b);
    default: return noInteger;
    }
}

// An expression's integer value by its rule.
[[gnu::always_inline]] inline bool pureInteger(uint16_t node, int32_t& out) {
    const IntegerValue v = lib().integerRules[node].rule(node);
    out = v.value();
    return v.ok();
}

// The operators that have rules of their own: unary, binary, logical and conditional.
inline bool isOperator(uint16_t op) { return (op >= 106 && op <= 107) || (op >= 112 && op <= 133); }

uint8_t evaluateOperator(const ScriptNode& n, ScriptValue& result);
uint8_t evaluateBinary(const ScriptNode& n, ScriptValue& result);
void combineOperands(uint16_t op, ScriptValue& result, const ScriptValue& right);

uint8_t evaluateCall(const ScriptNode& n, ScriptValue& result);

// An operand's value as evaluate gives it; a call, the common operand that is no integer expression,
// without the dispatch.
[[gnu::always_inline]] inline uint8_t evaluateOperand(uint16_t node, ScriptValue& result) {
    if (node != 0) {
        const ScriptNode& n = nodeAt(node);
        // evaluateCall looks at the stop request before anything has an effect: its callee's
        // evaluation or the called function's statements do.
        if (n.op == 204) return evaluateCall(n, result);
    }
    return evaluate(node, result);
}

// A binary operator that is not an integer expression as a whole (its rule was tried). The left
// operand's value is made in `result`, which nothing else reads meanwhile; two integers, the common
// case, are operated on at once.
[[gnu::always_inline]] inline uint8_t binaryValue(const ScriptNode& n, ScriptValue& result) {
    ScriptValue right;
    result.setNull();
    if (evaluateOperand(n.a, result) == CC_STOP || evaluateOperand(n.b, right) == CC_STOP) return CC_STOP;
    if (result.isInteger() && right.isInteger()) {
        result.setInt(integerOperation(n.op, result.intValue(), right.intValue()));
        return CC_NORMAL;
    }
    combineOperands(n.op, result, right);
    return CC_NORMAL;
}

// An expression's value as evaluate gives it when its integer rule failed: an operator goes to the
// operator path at once, where evaluate would try the rule again.
[[gnu::always_inline]] inline uint8_t evaluateNotInteger(uint16_t node, ScriptValue& result) {
    if (node == 0) return CC_NORMAL;
    if (stopRequested()) return CC_STOP;
    const ScriptNode& n = nodeAt(node);
    if (static_cast<uint16_t>(n.op - 113) <= 130 - 113) return evaluateBinary(n, result);
    if (isOperator(n.op)) return evaluateOperator(n, result);
    return evaluate(node, result);
}

// An expression's value as evaluate gives it, with its integer rule tried once.
[[gnu::always_inline]] inline uint8_t evaluateValue(uint16_t node, ScriptValue& result) {
    int32_t v;
    if (node != 0 && !stopRequested() && pureInteger(node, v)) {
        result.setInt(v);
        return CC_NORMAL;
    }
    return evaluateNotInteger(node, result);
}

// ---- The value stack --------------------------------------------------------------------------------
// A user function's call runs in a frame on one stack of values: its arguments, pushed as they are
// evaluated, then null slots up to its count of locals, read and written by the index the compile gave
// each name. The stack lies in blocks that never move, so a frame's slots keep their places while the
// calls it makes run (a store's slot stays valid while its value is evaluated); a frame that outgrows
// the rest of its block is moved whole to the next block. Every slot at and above the top holds null,
// so a push or a frame's locals need no making.
struct StackBlock {
    ScriptValue* begin;
    ScriptValue* end;
};
struct ValueStack {
    std::vector<StackBlock> blocks;
    size_t current = 0;  // the block of the top
};
ValueStack g_valueStack;
inline constexpr size_t kStackBlockValues = 4096;

StackBlock makeStackBlock(size_t count) {
    auto* values = static_cast<ScriptValue*>(::operator new(count * sizeof(ScriptValue)));
    for (size_t i = 0; i < count; ++i) new (&values[i]) ScriptValue();
    return {values, values + count};
}

void freeStackBlock(StackBlock& block) {
    for (ScriptValue* v = block.begin; v != block.end; ++v) v->~ScriptValue();
    ::operator delete(block.begin);
    block = {nullptr, nullptr};
}

// The stack of a run: its first block, the top at its start.
void prepareValueStack() {
    ScriptLibrary& l = lib();
    ValueStack& s = g_valueStack;
    if (l.stackTop) return;
    if (s.blocks.empty()) s.blocks.push_back(makeStackBlock(kStackBlockValues));
    s.current = 0;
    l.stackTop = s.blocks[0].begin;
    l.stackEnd = s.blocks[0].end;
}

// Moves the frame at `base` (its values up to the top) to the start of the next block, which is made
// or grown to hold `room` values; the frame's new place.
[[gnu::noinline]] ScriptValue* moveFrame(ScriptValue* base, size_t room) {
    ScriptLibrary& l = lib();
    ValueStack& s = g_valueStack;
    const size_t next = s.current + 1;
    const size_t size = std::max(kStackBlockValues, room * 2);
    if (next == s.blocks.size()) {
        s.blocks.push_back(makeStackBlock(size));
    } else if (static_cast<size_t>(s.blocks[next].end - s.blocks[next].begin) < room) {
        // The blocks above the top hold only nulls.
        freeStackBlock(s.blocks[next]);
        s.blocks[next] = makeStackBlock(size);
    }
    ScriptValue* moved = s.blocks[next].begin;
    const size_t count = static_cast<size_t>(l.stackTop - base);
    for (size_t i = 0; i < count; ++i) moved[i] = std::move(base[i]);
    s.current = next;
    l.stackTop = moved + count;
    l.stackEnd = s.blocks[next].end;
    return moved;
}

// Makes the block of `top`, a caller's top, the top's block again, once a frame moved past it has
// gone. A top lies past the start of its block (a frame moves only with values to hold), but for the
// first block's.
[[gnu::noinline]] void returnToBlock(ScriptValue* top) {
    ScriptLibrary& l = lib();
    ValueStack& s = g_valueStack;
    while (s.current > 0 && !(s.blocks[s.current].begin < top && top <= s.blocks[s.current].end)) --s.current;
    l.stackTop = top;
    l.stackEnd = s.blocks[s.current].end;
}

// A new slot on top of the frame at `base` (null), the frame moved first when its block is full.
[[gnu::always_inline]] inline ScriptValue* pushSlot(ScriptValue*& base) {
    ScriptLibrary& l = lib();
    if (l.stackTop == l.stackEnd) base = moveFrame(base, static_cast<size_t>(l.stackTop - base) * 2 + 8);
    return l.stackTop++;
}

// Lets go of the values of the frame at `base`, which leaves the stack.
[[gnu::always_inline]] inline void dropFrame(ScriptValue* base) {
    ScriptValue* const top = lib().stackTop;
    for (ScriptValue* v = base; v != top; ++v) v->setNull();
}

// Pushes the arguments of a call onto the frame at `base`, each evaluated in its slot: false when one
// stopped the run. A comma node (147) gives its left side's arguments first, then its right side as
// one.
bool pushArgumentList(uint16_t node, ScriptValue*& base) {
    const ScriptNode& n = nodeAt(node);
    uint16_t single = node;
    if (n.op == 147) {
        if (n.a != 0 && !pushArgumentList(n.a, base)) return false;
        single = n.b;
    }
    ScriptValue* slot = pushSlot(base);
    return evaluateValue(single, *slot) != CC_STOP;
}

// pushArgumentList with the frame's place given back (it moves when its block fills): null when an
// argument stopped the run, the values pushed let go and the top back at `base`.
[[gnu::noinline]] ScriptValue* pushArguments(uint16_t node, ScriptValue* base) {
    ScriptValue* const callerTop = base;
    if (pushArgumentList(node, base)) return base;
    dropFrame(base);
    lib().stackTop = callerTop;
    if (base != callerTop) returnToBlock(callerTop);
    return nullptr;
}

// The arguments of a call on top of the stack, the common one (one argument, an integer expression)
// without a dispatch: the frame's place, or null when an argument stopped the run.
[[gnu::always_inline]] inline ScriptValue* pushCallArguments(uint16_t node) {
    // No stop request is looked at here: the called function's statements look at it before anything
    // has an effect.
    ScriptLibrary& l = lib();
    ScriptValue* const base = l.stackTop;
    if (node == 0) return base;
    int32_t v;
    if (pureInteger(node, v)) {
        if (base == l.stackEnd) return pushArguments(node, base);
        // The slot holds null, as every one above the top does.
        new (base) ScriptValue(ScriptValue::Integer(v));
        l.stackTop = base + 1;
        return base;
    }
    return pushArguments(node, base);
}

// The scopes of the running calls of built-ins, one per depth, kept from call to call: a call's
// arguments go into the scope of its depth, which is emptied rather than freed when the call returns.
struct CallFrames {
    std::vector<ScriptObject*> scopes;
    size_t depth = 0;
};
CallFrames g_callFrames;
// A scope whose items grew past this is freed on return, so that a large one does not stay.
inline constexpr size_t kKeptScopeRoom = 64;

// The scope of a new call: empty, since a call's scope is emptied or replaced by an empty one when
// it returns.
inline ScriptObject* enterFrame() {
    CallFrames& f = g_callFrames;
    if (f.depth == f.scopes.size()) f.scopes.push_back(ScriptObject::make());
    return f.scopes[f.depth++];
}

inline void leaveFrame(ScriptObject* scope) {
    CallFrames& f = g_callFrames;
    --f.depth;
    if (scope->m_references == 1 && !scope->hasNames() && scope->items().room() <= kKeptScopeRoom) {
        // Objects among the items are released by releaseRef's own loop, not by recursion.
        scope->items().clear();
        return;
    }
    ScriptObject::releaseRef(scope);
    f.scopes[f.depth] = ScriptObject::make();
}

// The arguments of a built-in's call, collected into its scope object.
bool collectArguments(uint16_t node, ScriptObject& arguments) {
    if (node == 0) return true;
    const ScriptNode& n = nodeAt(node);
    uint16_t single = node;
    if (n.op == 147) {
        if (!collectArguments(n.a, arguments)) return false;
        single = n.b;
    }
    ScriptValue value;
    if (evaluateValue(single, value) == CC_STOP) return false;
    return arguments.items().append(std::move(value)) != nullptr;
}

// What a condition gives: false, true, or the run stopped. One register, not a flag in memory, so
// that the branch it decides waits for nothing more than the condition.
enum ConditionTruth : int { kConditionFalse = 0, kConditionTrue = 1, kConditionStopped = 2 };

// conditionTruth for a condition that is no integer expression.
[[gnu::noinline]] int conditionOfValue(uint16_t node) {
    ScriptValue condition;
    evaluateNotInteger(node, condition);
    if (stopRequested()) return kConditionStopped;
    return condition.toInt() != 0 ? kConditionTrue : kConditionFalse;
}

// A condition's truth, or kConditionStopped when the run stops. An integer expression has no effect,
// so the stop request is left to what runs next: the branch's evaluation (or the call's return) and
// the loop's turn look at it.
[[gnu::always_inline]] inline int conditionTruth(uint16_t node) {
    int32_t v;
    if (node != 0 && pureInteger(node, v)) return v != 0 ? kConditionTrue : kConditionFalse;
    return conditionOfValue(node);
}

[[gnu::noinline]] uint8_t evaluateSequence(uint16_t node, ScriptValue& result) {
    // Two statements, the body of many a small function.
    const ScriptNode& top = nodeAt(node);
    if (top.a != 0 && nodeAt(top.a).op != 8) {
        const uint8_t code = evaluate(top.a, result);
        return code == CC_NORMAL ? evaluate(top.b, result) : code;
    }
    // A chain {previous, new} leans left one level per statement: walk it with a loop.
    uint16_t inlineStack[64];
    std::vector<uint16_t> more;
    size_t depth = 0;
    uint16_t first = node;
    while (first != 0 && nodeAt(first).op == 8) {
        const uint16_t second = nodeAt(first).b;
        if (depth < std::size(inlineStack))
            inlineStack[depth] = second;
        else
            more.push_back(second);
        ++depth;
        first = nodeAt(first).a;
    }
    uint8_t code = evaluate(first, result);
    while (code == CC_NORMAL && depth > 0) {
        --depth;
        const uint16_t next = depth < std::size(inlineStack) ? inlineStack[depth] : more[depth - std::size(inlineStack)];
        code = evaluate(next, result);
    }
    return code;
}

// A statement of a function's body as evaluate runs it; an if and a return, the statements of a small
// function, without the dispatch, and a branch that returns (`if (n < 2) return n;`) with them.
// The stop request is looked at before anything has an effect: by the condition, by evaluate, and
// by the return's value unless it is an integer expression, which has none (the call that ran this
// statement looks at the request when it returns).
[[gnu::always_inline]] inline uint8_t runStatement(uint16_t node, ScriptValue& result) {
    if (node == 0) return CC_NORMAL;
    const ScriptNode* n = &nodeAt(node);
    if (n->op == 205) {
        const int truth = conditionTruth(n->a);
        if (truth == kConditionStopped) return CC_STOP;
        const uint16_t branch = truth == kConditionTrue ? n->b : n->c;
        if (branch == 0) return CC_NORMAL;
        n = &nodeAt(branch);
        if (n->op != 208) return evaluate(branch, result);
    } else if (n->op != 208) {
        return evaluate(node, result);
    }
    if (n->a == 0) {
        result.setInt(0);
        return CC_RETURN;
    }
    // A local is copied from its slot as it stands, whatever it holds: reading it has no effect, as
    // an integer expression has none.
    const ScriptNode& value = nodeAt(n->a);
    if (value.op == 6 && !(value.value() & kGlobalBit)) {
        const ScriptValue& local = lib().frame[value.value()];
        if (local.isInteger())
            result.setInt(local.intValue());
        else
            result = local;
        return CC_RETURN;
    }
    int32_t v;
    const IntegerRule rule = lib().integerRules[n->a].rule;
    if (rule == noInteger && static_cast<uint16_t>(value.op - 113) <= 130 - 113) {
        // An operator on calls (`f(n - 1) + f(n - 2)`), evaluated here as evaluate would.
        if (stopRequested() || binaryValue(value, result) == CC_STOP) return CC_STOP;
    } else if (rule != noInteger && pureInteger(n->a, v)) {
        result.setInt(v);
    } else if (evaluateNotInteger(n->a, result) == CC_STOP) {
        return CC_STOP;
    }
    return CC_RETURN;
}

// The same out of line, for evaluate's if and return.
[[gnu::noinline]] uint8_t evaluateStatement(uint16_t node, ScriptValue& result) { return runStatement(node, result); }

// A user function's body in the frame at `frame`, whose first `count` slots exist (the arguments), as
// evaluate runs it; a body of one or two statements, the common small function, runs them here, as
// the function's compile found them. `Unread`: neither the function nor its caller reads `this`, so
// the flag that says so stays as it is.
template <bool Unread = false>
[[gnu::always_inline]] inline uint8_t runFunction(UserFunction* fn, ScriptValue& result, ScriptValue* frame,
                                                  uint32_t count) {
    ScriptLibrary& l = lib();
    if (!stackHasRoom()) {
        // A call made after a stop request reports nothing (its caller did not look at the request).
        if (!stopRequested()) reportRunError(kMessageCallsTooDeep);
        return CC_STOP;
    }
    ScriptValue* const previousFrame = l.frame;
    const uint32_t previousCount = l.frameCount;
    const ScriptNode* previousNodes = l.nodeData;
    IntegerPlan* const previousRules = l.integerRules;
    const bool previousReads = l.runningReadsReceiver;
    l.frame = frame;
    l.frameCount = count;
    l.nodeData = fn->m_nodes.data();
    l.integerRules = fn->m_integerRules.data();
    if (!Unread) l.runningReadsReceiver = fn->m_readsReceiver;
    uint8_t code;
    if (fn->m_longBody) {
        code = evaluate(fn->m_body, result);
    } else {
        code = runStatement(fn->m_statements[0], result);
        if (code == CC_NORMAL) code = runStatement(fn->m_statements[1], result);
    }
    l.frame = previousFrame;
    l.frameCount = previousCount;
    l.nodeData = previousNodes;
    l.integerRules = previousRules;
    if (!Unread) l.runningReadsReceiver = previousReads;
    return code;
}

// A user function's call with the arguments of `arguments` (a node): its frame on top of the stack,
// the arguments pushed, room made for its locals, the body run, the frame dropped. False when an
// argument stopped the run; the body's completion code is the caller's business (a call drops it).
template <bool Unread = false>
[[gnu::always_inline]] inline bool callInFrame(UserFunction* fn, uint16_t arguments, ScriptValue& result,
                                               uint8_t* code = nullptr) {
    ScriptLibrary& l = lib();
    ScriptValue* const callerTop = l.stackTop;
    ScriptValue* base = pushCallArguments(arguments);
    if (!base) return false;
    const uint32_t count = static_cast<uint32_t>(l.stackTop - base);
    const uint32_t locals = fn->m_localCount;
    if (count < locals) {
        if (static_cast<size_t>(l.stackEnd - base) < locals) base = moveFrame(base, locals);
        l.stackTop = base + locals;
    }
    const uint8_t c = runFunction<Unread>(fn, result, base, count);
    if (code) *code = c;
    dropFrame(base);
    l.stackTop = callerTop;
    // A frame moved to a later block leaves the caller's block to return to.
    if (base != callerTop) returnToBlock(callerTop);
    return true;
}

// callFunctionOfVariable when the callee or the caller reads `this`: the arguments are collected with
// the receiver the call gives, as the callee's `this` reads it.
[[gnu::noinline]] uint8_t callFunctionGivingReceiver(const ScriptNode& n, UserFunction* fn, ScriptValue& result) {
    ScriptLibrary& l = lib();
    ScriptValue saved = std::move(l.receiver);
    l.receiver = l.pendingReceiver;
    const bool collected = callInFrame(fn, n.b, result);
    l.receiver = std::move(saved);
    if (!collected) return CC_STOP;
    return stopRequested() ? CC_STOP : CC_NORMAL;
}

// The call of a user function held by a variable, the common call: the function is read in place
// rather than copied. The compile's reference keeps its nodes alive until the run ends, though the
// call may redefine the variable. When neither side reads `this`, the receiver is left as it is.
[[gnu::always_inline]] inline uint8_t callFunctionOfVariable(const ScriptNode& n, UserFunction* fn, ScriptValue& result) {
    if (fn->m_readsReceiver | lib().runningReadsReceiver) return callFunctionGivingReceiver(n, fn, result);
    if (!callInFrame<true>(fn, n.b, result)) return CC_STOP;
    return stopRequested() ? CC_STOP : CC_NORMAL;
}

// A call whose callee is evaluated: a built-in, a member, a function in an item, or no function.
[[gnu::noinline]] uint8_t evaluateCallOfValue(const ScriptNode& n, ScriptValue& result) {
    ScriptLibrary& l = lib();
    // Only this path reads the name: a call through a variable holding a function evaluates no member.
    l.lastMemberName.clear();
    ScriptValue callee;
    if (evaluate(n.a, callee) == CC_STOP) return CC_STOP;
    if (callee.kind() != VK_FUNCTION && callee.kind() != VK_BUILTIN) {
        if (l.lastMemberName.empty()) {
            reportRunError(kMessageNotAFunction);
        } else {
            std::string message = kMessageNotAMethod;
            message.replace(message.find("%s"), 2, l.lastMemberName);
            reportRunError(message.c_str());
        }
        return CC_STOP;
    }
    ScriptValue saved = std::move(l.receiver);
    l.receiver = l.pendingReceiver;
    bool collected;
    if (callee.kind() == VK_FUNCTION) {
        // The callee value holds the function for the call.
        collected = callInFrame(callee.function(), n.b, result);
    } else {
        ScriptObject* arguments = enterFrame();
        collected = collectArguments(n.b, *arguments);
        if (collected) callee.builtin()(result, arguments->items());
        leaveFrame(arguments);
    }
    l.receiver = std::move(saved);
    if (!collected) return CC_STOP;
    return stopRequested() ? CC_STOP : CC_NORMAL;
}

// callFunctionOfVariable when the call's plan holds another function than its variable: the plan
// is given the variable's one for the next time.
[[gnu::noinline]] uint8_t callNewCallee(const ScriptNode& n, IntegerPlan& plan, UserFunction* fn, ScriptValue& result) {
    plan.callee = fn;
    return callFunctionOfVariable(n, fn, result);
}

// Kept out of evaluate, so that the frame of the simple nodes' evaluation stays small.
[[gnu::noinline]] uint8_t evaluateCall(const ScriptNode& n, ScriptValue& result) {
    ScriptLibrary& l = lib();
    if (n.a != 0) {
        const ScriptNode& head = nodeAt(n.a);
        if (head.op == 6) {
            const int32_t index = head.value();
            const ScriptValue* item;
            if (index & kGlobalBit) {
                item = l.globalScope.items().at(index & ~kGlobalBit);
                if (!item) return evaluateCallOfValue(n, result);
            } else {
                item = &l.frame[index];
            }
            if (item->kind() == VK_FUNCTION) {
                // The call runs the function its plan holds, which it reaches in fewer steps than the
                // variable's, once the two are found to be one: what the function runs first need not
                // wait for the variable.
                IntegerPlan& plan = l.integerRules[&n - l.nodeData];
                UserFunction* const fn = plan.callee;
                if (item->function() != fn) return callNewCallee(n, plan, item->function(), result);
                return callFunctionOfVariable(n, fn, result);
            }
        }
    }
    return evaluateCallOfValue(n, result);
}

uint8_t evaluateForIn(const ScriptNode& n, ScriptValue& result) {
    Target target;
    if (!resolveTarget(n.a, target)) return CC_NORMAL;
    ScriptValue collection;
    if (evaluate(n.b, collection) == CC_STOP) return CC_STOP;
    if (!collection.isObject()) return CC_NORMAL;
    const int32_t count = collection.object()->items().count();
    std::string name;
    for (int32_t i = 0; i < count; ++i) {
        collection.object()->nameOfIndex(i, name);
        ScriptValue* slot = target.walk();
        if (!slot) break;
        slot->setText(name);
        uint8_t code = evaluate(n.c, result);
        if (!loopContinues(code)) return code;
    }
    return CC_NORMAL;
}

bool isVariable(uint16_t node) { return node != 0 && nodeAt(node).op == 6; }

// A variable given an integer: the value stored, and the assignment's value (0 when the variable has
// no slot).
[[gnu::always_inline]] inline void assignInteger(int32_t variable, int32_t v, ScriptValue& result) {
    ScriptValue* slot = variableSlot(variable);
    if (!slot) {
        result.setInt(0);
        return;
    }
    slot->setInt(v);
    result.setInt(v);
}

uint8_t evaluateAssignment(const ScriptNode& n, ScriptValue& result) {
    const bool variable = isVariable(n.a);
    // A text constant stored in or appended to a variable (`s = 'ab'`, `s += 'ab'`): the constant's
    // bytes are taken from the nodes, with no value made for them, and a text that only the variable
    // holds keeps its block. The constant has no effect of its own, so this is the order below less
    // its copies.
    if (variable && (n.op == 135 || n.op == 136) && n.b != 0 && nodeAt(n.b).op == 2 && !stopRequested()) {
        ScriptValue* slot = variableSlot(nodeAt(n.a).value());
        if (!slot) {
            result.setInt(0);
            return CC_NORMAL;
        }
        result.release();
        const char* text = reinterpret_cast<const char*>(&lib().nodeData[nodeAt(n.b).a]);
        if (n.op == 135)
            slot->setText(text);
        else
            appendToText(*slot, text);
        result = *slot;
        return CC_NORMAL;
    }
    // A variable given an integer expression: the value stored as it stands. The expression has no
    // effect of its own, so computing it before the slot is made gives what the order below gives.
    int32_t pure;
    if (variable && n.op == 135 && n.b != 0 && !stopRequested() && pureInteger(n.b, pure)) {
        assignInteger(nodeAt(n.a).value(), pure, result);
        return CC_NORMAL;
    }
    Target target;
    if (variable ? !variableSlot(nodeAt(n.a).value()) : !resolveTarget(n.a, target)) {
        result.setInt(0);
        return CC_NORMAL;
    }
    ScriptValue value;
    uint8_t code = CC_NORMAL;
    if (n.b != 0 && !stopRequested() && pureInteger(n.b, pure))
        value.setInt(pure);
    else
        code = evaluate(n.b, value);
    if (n.op == 135 && code != CC_NORMAL) return code;
    if (code == CC_STOP) return code;
    // The value's evaluation may have moved the slot: find it again by its path.
    ScriptValue* slot = variable ? variableSlot(nodeAt(n.a).value()) : target.walk();
    if (!slot) {
        result.setInt(0);
        return CC_NORMAL;
    }
    // The result is written below anyway; dropping it first lets `+=` append to an unshared text.
    result.release();
    if (n.op == 135)
        *slot = std::move(value);
    else if (n.op == 136 && (slot->isString() || value.isString()))
        appendTexts(*slot, value);
    else
        slot->setInt(integerOperation(n.op, slot->toInt(), value.toInt()));
    result = *slot;
    return CC_NORMAL;
}

// Kept out of evaluateStep, whose common case (a variable) needs no path.
[[gnu::noinline]] ScriptValue* resolveStepTarget(uint16_t node, Target& target) { return resolveTarget(node, target); }

uint8_t evaluateStep(const ScriptNode& n, ScriptValue& result) {
    ScriptValue* slot;
    if (isVariable(n.a)) {
        slot = variableSlot(nodeAt(n.a).value());
    } else {
        Target target;
        slot = resolveStepTarget(n.a, target);
    }
    if (!slot) {
        result.setInt(0);
        return CC_NORMAL;
    }
    const int32_t delta = (n.op == 108 || n.op == 109) ? 1 : -1;
    const int32_t stepped = static_cast<int32_t>(static_cast<uint32_t>(slot->toInt()) + static_cast<uint32_t>(delta));
    if (n.op == 108 || n.op == 110) {
        slot->setInt(stepped);
        result = *slot;
    } else {
        result = std::move(*slot);
        slot->setInt(stepped);
    }
    return CC_NORMAL;
}

// A loop body's value as evaluate gives it; an assignment, the common body, without the dispatch.
inline uint8_t evaluateBody(uint16_t node, ScriptValue& result) {
    if (node != 0) {
        const ScriptNode& n = nodeAt(node);
        if (n.op >= 135 && n.op <= 146) {
            if (stopRequested()) return CC_STOP;
            return evaluateAssignment(n, result);
        }
    }
    return evaluate(node, result);
}

// A loop's body and step, looked at once when the loop starts rather than on every turn: a variable
// given an integer expression (the common body) and a variable stepped by one (the common step) are
// then run by what was found, without the dispatch and the tests that find them. Either one runs as
// evaluate runs it when it is something else, or when its values are no integers at that turn.
struct LoopPlan {
    // The body's expression and its integer rule; null when the body is no such assignment.
    IntegerRule bodyRule = nullptr;
    uint16_t bodyValue = 0;
    int32_t bodyVariable = 0;
    // The step's variable; stepDelta 0 when the step is no such step.
    int32_t stepVariable = 0;
    uint32_t stepDelta = 0;
    // The step's value is the variable's new one (++i), not its old one (i++).
    bool stepGivesNew = false;

    LoopPlan(uint16_t body, uint16_t step) {
        if (body != 0) {
            const ScriptNode& n = nodeAt(body);
            if (n.op == 135 && isVariable(n.a) && n.b != 0 && lib().integerRules[n.b].rule != noInteger) {
                bodyRule = lib().integerRules[n.b].rule;
                bodyValue = n.b;
                bodyVariable = nodeAt(n.a).value();
            }
        }
        if (step != 0) {
            const ScriptNode& n = nodeAt(step);
            if (n.op >= 108 && n.op <= 111 && isVariable(n.a)) {
                stepVariable = nodeAt(n.a).value();
                stepDelta = (n.op == 108 || n.op == 109) ? 1u : ~0u;
                stepGivesNew = n.op == 108 || n.op == 110;
            }
        }
    }

    // The body as evaluateBody runs it.
    [[gnu::always_inline]] uint8_t runBody(uint16_t body, ScriptValue& result) const {
        if (!bodyRule) return evaluateBody(body, result);
        if (stopRequested()) return CC_STOP;
        const IntegerValue v = bodyRule(bodyValue);
        if (!v.ok()) return evaluateAssignment(nodeAt(body), result);
        assignInteger(bodyVariable, v.value(), result);
        return CC_NORMAL;
    }

    // The step as evaluate runs it, right after loopContinues looked at the stop request: looking
    // again would find what it found.
    [[gnu::always_inline]] void runStep(uint16_t step, ScriptValue& result) const {
        if (stepDelta != 0) {
            ScriptValue* slot = variableSlot(stepVariable);
            if (slot && slot->isInteger()) {
                const int32_t before = slot->intValue();
                const int32_t stepped = static_cast<int32_t>(static_cast<uint32_t>(before) + stepDelta);
                slot->setInt(stepped);
                result.setInt(stepGivesNew ? stepped : before);
                return;
            }
        }
        evaluate(step, result);
    }
};

[[gnu::noinline]] uint8_t evaluateFor(const ScriptNode& n, ScriptValue& result) {
    {
        ScriptValue initialiser;
        evaluate(n.a, initialiser);
    }
    const ScriptNode loop = nodeAt(n.b);
    const LoopPlan plan(loop.c, loop.b);
    for (;;) {
        if (loop.a != 0) {
            const int truth = conditionTruth(loop.a);
            if (truth == kConditionStopped) return CC_STOP;
            if (truth == kConditionFalse) return CC_NORMAL;
        }
        uint8_t code = plan.runBody(loop.c, result);
        if (!loopContinues(code)) return code;
        plan.runStep(loop.b, result);
    }
}

[[gnu::noinline]] uint8_t evaluateWhile(const ScriptNode& n, ScriptValue& result) {
    const LoopPlan plan(n.b, 0);
    for (;;) {
        const int truth = conditionTruth(n.a);
        if (truth == kConditionStopped) return CC_STOP;
        if (truth == kConditionFalse) return CC_NORMAL;
        uint8_t code = plan.runBody(n.b, result);
        if (!loopContinues(code)) return code;
    }
}

// The operators, when they are not an integer expression as a whole (see pureInteger).
[[gnu::noinline]] uint8_t evaluateOperator(const ScriptNode& n, ScriptValue& result) {
    switch (n.op) {
    case 106:
    case 107:
    case 112: {
        ScriptValue operand;
        if (evaluate(n.a, operand) == CC_STOP) return CC_STOP;
        const int32_t v = operand.toInt();
        result.setInt(n.op == 106 ? (v == 0) : n.op == 107 ? ~v : static_cast<int32_t>(0u - static_cast<uint32_t>(v)));
        return CC_NORMAL;
    }
    case 131:
    case 132: {
        evaluate(n.a, result);
        if ((result.toInt() != 0) == (n.op == 131)) evaluate(n.b, result);
        return CC_NORMAL;
    }
    case 133: {
        ScriptValue condition;
        evaluate(n.a, condition);
        evaluate(condition.toInt() != 0 ? n.b : n.c, result);
        return CC_NORMAL;
    }
    default:
        break;
    }
    return evaluateBinary(n, result);
}

// binaryValue out of line.
[[gnu::noinline]] uint8_t evaluateBinary(const ScriptNode& n, ScriptValue& result) { return binaryValue(n, result); }

// A binary operator's values when they are not two integers: texts joined or compared, the rest as
// integers.
[[gnu::noinline]] void combineOperands(uint16_t op, ScriptValue& result, const ScriptValue& right) {
    if (op == 115 && (result.isString() || right.isString())) {
        appendTexts(result, right);
    } else if (op == 126 || op == 127) {
        const bool equal = (result.isString() || right.isString()) ? textsEqual(result, right)
                                                                   : result.toInt() == right.toInt();
        result.setInt(equal == (op == 126));
    } else if (op == 128 && result.isString() && right.isString()) {
        appendTexts(result, right);
    } else {
        result.setInt(integerOperation(op, result.toInt(), right.toInt()));
    }
}

// The nodes the hot cases of evaluate leave to others: members, items, loops and the rest, kept out
// of evaluate so that its own frame stays small.
[[gnu::noinline]] uint8_t evaluateOther(const ScriptNode& n, ScriptValue& result) {
    ScriptLibrary& l = lib();
    switch (n.op) {
    case 2:
        result.setText(reinterpret_cast<const char*>(&l.nodeData[n.a]));
        return CC_NORMAL;
    case 5: {
        ScriptValue object;
        if (evaluate(n.a, object) == CC_STOP) return CC_STOP;
        object.getItem(n.value(), result);
        return CC_NORMAL;
    }
    case 149: {
        ScriptValue object;
        if (evaluate(n.a, object) == CC_STOP) return CC_STOP;
        const char* name = reinterpret_cast<const char*>(&l.nodeData[n.b]);
        l.lastMemberName = name;
        object.getMember(name, result);
        l.pendingReceiver = std::move(object);
        return CC_NORMAL;
    }
    case 104: {
        ScriptValue object, index;
        if (evaluate(n.a, object) == CC_STOP || evaluate(n.b, index) == CC_STOP) return CC_STOP;
        if (index.isInteger())
            object.getItem(index.intValue(), result);
        else if (index.isString())
            object.getMember(index.string().c_str(), result);
        else
            result.setInt(0);
        return CC_NORMAL;
    }
    case 147:
        evaluate(n.a, result);
        evaluate(n.b, result);
        return CC_NORMAL;
    case 200:
    case 201:
        result.setInt(0);
        return static_cast<uint8_t>(n.op);
    case 209:
        result = l.receiver;
        return CC_NORMAL;
    case 211:
        return evaluateWhile(n, result);
    case 203:
        return evaluateFor(n, result);
    case 9:
        return evaluateForIn(n, result);
    default:
        break;
    }
    if (n.op >= 135 && n.op <= 146) return evaluateAssignment(n, result);
    // 0, 3 and anything else.
    result.setInt(0);
    return CC_NORMAL;
}

}  // namespace

void freeCallFrames() {
    ScriptLibrary& l = lib();
    CallFrames& f = g_callFrames;
    for (ScriptObject* scope : f.scopes) ScriptObject::releaseRef(scope);
    f.scopes.clear();
    f.depth = 0;
    // A run ended by a failed allocation leaves values on the stack: freeing a block releases them.
    for (StackBlock& block : g_valueStack.blocks) freeStackBlock(block);
    g_valueStack.blocks.clear();
    g_valueStack.current = 0;
    l.stackTop = l.stackEnd = nullptr;
    l.frame = nullptr;
    l.frameCount = 0;
    for (UserFunction* fn : l.functions) UserFunction::releaseRef(fn);
    l.functions.clear();
}

std::vector<IntegerPlan> planIntegerRules(const NodeBuffer& nodes) {
    const uint32_t used = nodes.used();
    std::vector<IntegerPlan> plans(used, IntegerPlan{noInteger, {0, 0}});
    // A leaf's kind and what its rule reads of it: a constant's value, a variable's place in its scope.
    auto leafKind = [](const ScriptNode& c, uint8_t& kind, int32_t& operand) {
        if (c.op == 1) {
            kind = kConstantOperand;
            operand = c.value();
        } else if (c.op == 6) {
            const int32_t index = c.value();
            kind = (index & kGlobalBit) ? kGlobalOperand : kLocalOperand;
            operand = index & ~kGlobalBit;
        } else {
            return false;
        }
        return true;
    };
    // The kind of an operand; false for one that is never an integer expression (a call, a text, an
    // assignment, an operator on one of them). Children are made before their parents, so their rules
    // are known; a child that is not (none is) is read through its rule when it runs. Indexes past the
    // buffer belong to a compile that failed, which never runs.
    auto operandKind = [&](uint32_t parent, uint16_t child, uint8_t& kind, int32_t& operand) {
        if (child == 0 || child >= used) return false;
        if (leafKind(nodes.node(child), kind, operand)) return true;
        if (child < parent && plans[child].rule == noInteger) return false;
        kind = kRuleOperand;
        operand = child;
        return true;
    };
    // String runs lie among the nodes; the rules their bytes get are never run.
    for (uint32_t i = 1; i < used; ++i) {
        const ScriptNode& n = nodes.node(static_cast<uint16_t>(i));
        IntegerPlan& plan = plans[i];
        uint8_t a = 0, b = 0;
        switch (n.op) {
        case 1:
        case 6:
            leafKind(n, a, plan.operands.a);
            plan.rule = a == kConstantOperand ? leafRule<kConstantOperand>
                        : a == kGlobalOperand ? leafRule<kGlobalOperand>
                                              : leafRule<kLocalOperand>;
            break;
        case 106:
            if (operandKind(i, n.a, a, plan.operands.a)) plan.rule = unaryRuleOf<106>(a);
            break;
        case 107:
            if (operandKind(i, n.a, a, plan.operands.a)) plan.rule = unaryRuleOf<107>(a);
            break;
        case 112:
            if (operandKind(i, n.a, a, plan.operands.a)) plan.rule = unaryRuleOf<112>(a);
            break;
        case 204:
            plan.callee = nullptr;
            break;
        case 131:
            plan.rule = logicalRule<131>;
            break;
        case 132:
            plan.rule = logicalRule<132>;
            break;
        case 133:
            plan.rule = conditionalRule;
            break;
        default:
            if (n.op >= 113 && n.op <= 130 && operandKind(i, n.a, a, plan.operands.a) && operandKind(i, n.b, b, plan.operands.b))
                plan.rule = binaryRuleFor(n.op, a, b);
            break;
        }
    }
    return plans;
}

uint8_t callUserFunction(UserFunction* fn, ScriptValue& result) {
    prepareValueStack();
    uint8_t code = CC_NORMAL;
    callInFrame(fn, 0, result, &code);
    return code;
}

uint8_t evaluate(uint16_t node, ScriptValue& result) {
    if (node == 0) return CC_NORMAL;
    if (stopRequested()) return CC_STOP;
    const ScriptNode& n = nodeAt(node);
    switch (n.op) {
    case 1:
        result.setInt(n.value());
        return CC_NORMAL;
    case 6: {
        const ScriptValue* item = variableValue(n.value());
        if (item)
            result = *item;
        else
            result.release();
        return CC_NORMAL;
    }
    case 108:
    case 109:
    case 110:
    case 111:
        return evaluateStep(n, result);
    case 135:
    case 136:
    case 137:
    case 138:
    case 139:
    case 140:
    case 141:
    case 142:
    case 143:
    case 144:
    case 145:
    case 146:
        return evaluateAssignment(n, result);
    case 8:
        return evaluateSequence(node, result);
    case 204:
        return evaluateCall(n, result);
    case 205:
    case 208:
        return evaluateStatement(node, result);
    default:
        break;
    }
    if (isOperator(n.op)) {
        int32_t v;
        if (pureInteger(node, v)) {
            result.setInt(v);
            return CC_NORMAL;
        }
        return evaluateOperator(n, result);
    }
    return evaluateOther(n, result);
}
