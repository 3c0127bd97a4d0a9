// The recursive-descent parser: tokens to 8-byte nodes, one node buffer for the top-level code and
// one for each user function. Every name becomes a scope index while compiling.
#include <algorithm>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "zkscript/internal.h"
#include "zkscript/lexer.h"

namespace {

// Marks a parse that yielded no usable node. It differs from 0, which means that there is
// legitimately nothing, such as an empty statement, a missing `else` or a call without arguments.
inline constexpr uint16_t kFailed = 0xFFFF;
// Nesting the parser follows by recursion (parentheses, blocks, unary operators) and the height of a
// node tree, which the evaluator walks by recursion: both bounded so that neither stack overflows.
inline constexpr int kMaxParseDepth = 200;
// This limit is needed beside the depth limit because loops build tall trees without recursing: in
// `1 + 1 + 1` each further term adds one to the height while the parse depth stays the same. A sum
// of 600 integers has height 600 and fits; one more term gives 601 and ends the compile.
inline constexpr int kMaxNodeHeight = 600;

// Pairs the token that is read with the operation code stored in the node.
struct BinaryRow {
    uint8_t token;
    uint8_t op;
};
// The binary levels from `||` up to `*`, each left-associative.
constexpr BinaryRow kLogicalOr[] = {{132, 132}};
constexpr BinaryRow kLogicalAnd[] = {{131, 131}};
constexpr BinaryRow kBitOr[] = {{130, 130}};
constexpr BinaryRow kBitXor[] = {{129, 129}};
constexpr BinaryRow kBitAnd[] = {{128, 128}};
constexpr BinaryRow kEquality[] = {{126, 126}, {127, 127}};
constexpr BinaryRow kRelational[] = {{122, 122}, {123, 123}, {124, 124}, {125, 125}};
constexpr BinaryRow kShift[] = {{119, 119}, {120, 120}, {121, 121}};
// These rows alone store a code other than the token's own: token 114 becomes operation 115, and
// token 112 becomes 113.
constexpr BinaryRow kAdditive[] = {{114, 115}, {112, 113}};
constexpr BinaryRow kMultiplicative[] = {{116, 116}, {117, 117}, {118, 118}};

struct BinaryLevel {
    const BinaryRow* rows;
    size_t count;
};
// The position in this table is the precedence: parseBinary() starts at row 0 and recurses towards
// the end, so later rows bind tighter. Moving a row changes how scripts are grouped.
constexpr BinaryLevel kBinaryLevels[] = {
    {kLogicalOr, std::size(kLogicalOr)},   {kLogicalAnd, std::size(kLogicalAnd)},
    {kBitOr, std::size(kBitOr)},           {kBitXor, std::size(kBitXor)},
    {kBitAnd, std::size(kBitAnd)},         {kEquality, std::size(kEquality)},
    {kRelational, std::size(kRelational)}, {kShift, std::size(kShift)},
    {kAdditive, std::size(kAdditive)},     {kMultiplicative, std::size(kMultiplicative)},
};
constexpr size_t kBinaryLevelCount = std::size(kBinaryLevels);

// Replaces the first `%s` of the pattern with the name by plain appending, so percent signs within
// the name have no effect. The pattern must contain `%s`, since the result of the search is used
// directly.
std::string formatName(const char* pattern, const char* name) {
    std::string out;
    const char* at = std::strstr(pattern, "%s");
    out.append(pattern, static_cast<size_t>(at - pattern));
    out += name;
    out += at + 2;
    return out;
}

// Works with one token of lookahead: each parse method starts on the first token of its construct
// and returns the index of the node it built. Operands are parsed before their parent is made,
// because the parent stores their indices. Names are resolved against the scopes as they stand at
// that moment, so a variable must be declared before the text that uses it.
class Parser {
public:
    explicit Parser(SourceReader& reader) : m_reader(reader) {}

    void compileTop();
    void report(const char* message);

private:
    uint8_t token() const { return m_reader.m_token; }
    void scan() { m_reader.scanToken(); }
    bool expectToken(uint8_t code, const char* text);
    // Ends the compile after an error that would only repeat: no further messages, no further tokens.
    void abandon(const char* message);

    // Counts a missing or failed operand as height 0. Slots that hold string text were never given
    // a height and also count as 0.
    uint16_t heightOf(uint16_t node) const {
        return node != 0 && node != kFailed && node < m_heights.size() ? m_heights[node] : 0;
    }
    uint16_t makeNode(uint16_t op, uint16_t a, uint16_t b, uint16_t c, uint16_t height);
    // Use this only where the operands are node indices or string runs, as it derives the height
    // from all three.
    uint16_t nodeA(uint16_t op, uint16_t a = 0, uint16_t b = 0, uint16_t c = 0) {
        return makeNode(op, a, b, c, static_cast<uint16_t>(1 + std::max({heightOf(a), heightOf(b), heightOf(c)})));
    }
    // Splits a 32-bit value over the last two operands, low half first: 0x00012345 is stored as
    // 0x2345 and 0x0001. The caller passes the height, because these halves are not node indices
    // and heightOf() would misread them.
    uint16_t nodeB(uint16_t op, uint16_t a, int32_t value, uint16_t height) {
        return makeNode(op, a, static_cast<uint16_t>(value & 0xFFFF),
                        static_cast<uint16_t>((static_cast<uint32_t>(value) >> 16) & 0xFFFF), height);
    }
    // A chain of statements is walked by a loop, so only the newest statement adds to its height.
    uint16_t chain(uint16_t first, uint16_t second) {
        if (first == 0) return second;
        if (second == 0) return first;
        // For statements of heights 3, 5 and 2 the chain grows from 3 to max(3, 6) = 6 and then
        // stays at max(6, 3) = 6, so a long script of flat statements does not reach the height
        // limit.
        return makeNode(8, first, second, 0,
                        std::max<uint16_t>(heightOf(first), static_cast<uint16_t>(heightOf(second) + 1)));
    }
    uint16_t stringNode(uint8_t op, uint16_t a, const char* text, size_t length);

    bool enter();
    void leave() { --m_depth; }

    uint16_t parseStatement();
    uint16_t parseStatementBody();
    uint16_t parseBlock();
    uint16_t parseFor();
    uint16_t parseFunction();
    uint16_t parseVarList(bool wantSemicolon);
    uint16_t parseExpression();
    uint16_t parseAssignment();
    uint16_t parseConditional();
    uint16_t parseBinary(size_t level);
    uint16_t parseUnary();
    uint16_t parsePostfix();
    uint16_t parsePrimary();
    bool lookUp(const char* name, int32_t& index) const;

    SourceReader& m_reader;
    // The function whose body is being parsed (the top level outside any).
    UserFunction* m_function = nullptr;
    // Heights of the nodes in the current node buffer, indexed like that buffer, so it has to be
    // switched whenever `lib().nodes` is.
    std::vector<uint16_t> m_heights;
    int m_depth = 0;
    bool m_abandoned = false;
};

// Set only while compileProgram() is parsing, so that reportError() can reach the parser and its
// source position.
Parser* g_parser = nullptr;

// Prints the message, the current source line behind its line number, and a caret below it, then
// counts the error. After abandon() it does nothing, so neither output nor count grows.
void Parser::report(const char* message) {
    if (m_abandoned) return;
    SourceReader& r = m_reader;
    std::string out = message;
    out += "\n";
    const char* lineEnd = r.m_lineStart;
    while (lineEnd < r.m_end && *lineEnd != '\r' && *lineEnd != '\n') ++lineEnd;
    out += "(" + std::to_string(r.m_lineNumber + 1) + "): ";
    out.append(r.m_lineStart, static_cast<size_t>(lineEnd - r.m_lineStart));
    out += "\n";
    const long width = static_cast<long>(r.m_position - r.m_lineStart) + (r.m_pastEnd ? 1 : 0) + 7;
    out.append(static_cast<size_t>(std::max(width - 1, 0L)), ' ');
    out += "^\n";
    consoleWrite(out);
    ++lib().errorCount;
}

// The message has to go out first, because report() is silent once the flag is set. The end token
// then stops the loops that collect statements.
void Parser::abandon(const char* message) {
    report(message);
    m_abandoned = true;
    m_reader.m_token = TK_END;
}

// On a mismatch the token stays where it is and parsing goes on as if the expected one had been
// there. The callers here ignore the result and rely on the reported error.
bool Parser::expectToken(uint8_t code, const char* text) {
    if (token() == code) {
        scan();
        return true;
    }
    report(formatName(kMessageExpected, text).c_str());
    return false;
}

// Each successful call needs one leave(). A failed call has already taken its own count back, so
// the caller must return without calling leave().
bool Parser::enter() {
    if (++m_depth > kMaxParseDepth || !stackHasRoom()) {
        abandon(kMessageNestingTooDeep);
        --m_depth;
        return false;
    }
    return true;
}

// The single place where nodes are stored and their heights recorded. After the compile is
// abandoned it returns kFailed without touching the buffer, which lets callers pass failed
// operands on without checking them.
uint16_t Parser::makeNode(uint16_t op, uint16_t a, uint16_t b, uint16_t c, uint16_t height) {
    if (m_abandoned) return kFailed;
    if (height > kMaxNodeHeight) {
        abandon(kMessageNestingTooDeep);
        return kFailed;
    }
    NodeBuffer& nodes = *lib().nodes;
    const uint16_t at = nodes.allocate(1);
    // Index 0 signals that the buffer has no room, which is also why 0 is free to mean "no node"
    // elsewhere.
    if (at == 0) {
        abandon(kMessageScriptTooLarge);
        return kFailed;
    }
    nodes.node(at) = ScriptNode{op, a, b, c};
    // String runs take indices from the same buffer without passing through here, so the vector
    // may have to grow by more than one entry; the gap is filled with 0.
    if (m_heights.size() <= at) m_heights.resize(static_cast<size_t>(at) + 1, 0);
    m_heights[at] = height;
    return at;
}

// Stores the text as a run in the node buffer and refers to it by index. A string literal (2)
// keeps the run in the first operand; for other codes the first operand is the node `a` and the
// run goes second.
uint16_t Parser::stringNode(uint8_t op, uint16_t a, const char* text, size_t length) {
    if (m_abandoned) return kFailed;
    const uint16_t run = lib().nodes->addString(text, length);
    if (run == 0) {
        abandon(kMessageScriptTooLarge);
        return kFailed;
    }
    return op == 2 ? nodeA(2, run) : makeNode(op, a, run, 0, static_cast<uint16_t>(1 + heightOf(a)));
}

// Reads the current token before scanning anything, so the reader must already stand on the first
// one. If the compile was abandoned while a body was being chained, that body is kFailed and an
// empty one is stored instead.
void Parser::compileTop() {
    m_function = lib().topLevel;
    uint16_t body = 0;
    while (token() != TK_END && token() != TK_ERROR) body = chain(body, parseStatement());
    lib().topLevel->setBody(body == kFailed ? 0 : body);
}

// Counts one nesting level per statement, so nested blocks, loops and `if` branches are bounded
// here and parseStatementBody() needs no check of its own.
uint16_t Parser::parseStatement() {
    if (!enter()) return kFailed;
    const uint16_t result = parseStatementBody();
    leave();
    return result;
}

// Returns 0 for statements that leave nothing to run, such as `;`, a function definition or a
// `var` without initialisers; chain() then drops them.
uint16_t Parser::parseStatementBody() {
    switch (token()) {
    case TK_LBRACE:
        return parseBlock();
    case TK_SEMICOLON:
        scan();
        return 0;
    case TK_BREAK:
    case TK_CONTINUE: {
        const uint8_t op = token();
        scan();
        expectToken(TK_SEMICOLON, ";");
        return nodeA(op);
    }
    case TK_FOR:
        return parseFor();
    case TK_FUNCTION:
        return parseFunction();
    case TK_IF: {
        scan();
        expectToken(TK_LPAREN, "(");
        const uint16_t condition = parseExpression();
        expectToken(TK_RPAREN, ")");
        const uint16_t then = parseStatement();
        uint16_t otherwise = 0;
        // An `else` is taken by the innermost `if` still open, since that call sees the token
        // first.
        if (token() == TK_ELSE) {
            scan();
            otherwise = parseStatement();
        }
        return nodeA(205, condition, then, otherwise);
    }
    case TK_RETURN: {
        scan();
        uint16_t value = 0;
        if (token() != TK_SEMICOLON) value = parseExpression();
        expectToken(TK_SEMICOLON, ";");
        return nodeA(208, value);
    }
    case TK_VAR:
        scan();
        return parseVarList(true);
    case TK_WHILE: {
        scan();
        expectToken(TK_LPAREN, "(");
        const uint16_t condition = parseExpression();
        expectToken(TK_RPAREN, ")");
        const uint16_t body = parseStatement();
        return nodeA(211, condition, body);
    }
    default: {
        const uint16_t expression = parseExpression();
        expectToken(TK_SEMICOLON, ";");
        return expression;
    }
    }
}

// A block opens no scope of its own: a `var` inside it joins the scope of the enclosing function,
// or the global one.
uint16_t Parser::parseBlock() {
    scan();
    uint16_t body = 0;
    while (token() != TK_RBRACE && token() != TK_END && token() != TK_ERROR) {
        const uint16_t statement = parseStatement();
        if (statement == kFailed) return kFailed;
        body = chain(body, statement);
    }
    expectToken(TK_RBRACE, "}");
    return body;
}

// Handles both loop forms, which can be told apart only after the first clause has been parsed:
// `in` selects the collection form, anything else the three-clause form.
uint16_t Parser::parseFor() {
    scan();
    expectToken(TK_LPAREN, "(");
    bool declaration = false;
    uint16_t initialiser = 0;
    if (token() == TK_VAR) {
        scan();
        declaration = true;
        initialiser = parseVarList(false);
    } else if (token() != TK_SEMICOLON) {
        initialiser = parseExpression();
    }
    if (token() == TK_IN) {
        scan();
        const uint16_t collection = parseExpression();
        expectToken(TK_RPAREN, ")");
        const uint16_t body = parseStatement();
        // The `var` form with `in` is rejected only after the whole loop has been parsed, so that
        // the parser stands behind it and can go on with the next statement.
        if (declaration) {
            report(kMessageForInVar);
            return 0;
        }
        return body == kFailed ? kFailed : nodeA(9, initialiser, collection, body);
    }
    expectToken(TK_SEMICOLON, ";");
    uint16_t condition = 0;
    if (token() == TK_SEMICOLON) {
        scan();
    } else {
        condition = parseExpression();
        expectToken(TK_SEMICOLON, ";");
    }
    uint16_t step = 0;
    if (token() == TK_RPAREN) {
        scan();
    } else {
        step = parseExpression();
        expectToken(TK_RPAREN, ")");
    }
    const uint16_t body = parseStatement();
    if (body == kFailed) return kFailed;
    // The loop has four parts but a node has three operands, so condition, step and body go into a
    // helper node with operation 0. A clause left out, as in `for (;;)`, is stored as 0.
    return nodeA(203, initialiser, nodeA(0, condition, step, body));
}

// Functions are entered in the global scope even when defined inside another function. The
// definition compiles into the function's own node buffer and returns 0, so it adds no node to the
// surrounding code.
uint16_t Parser::parseFunction() {
    scan();
    if (token() != TK_IDENTIFIER) {
        // Anything else as a name would define a function nobody can call.
        report(kMessageTermExpected);
        scan();
        return kFailed;
    }
    ScriptLibrary& l = lib();
    // Stored before the body is parsed, so that the body can call it; held here as well, since a
    // definition inside the body with the same name replaces it in the scope.
    const ScriptValue function = ScriptValue::Function(new UserFunction);
    l.globalScope.set(m_reader.m_text, function);
    // Counts the plain pointer that is added to `l.functions` next.
    ++function.function()->m_references;
    l.functions.push_back(function.function());
    scan();
    expectToken(TK_LPAREN, "(");
    ScriptObject* previousScope = l.localScope;
    auto scope = std::make_unique<ScriptObject>();
    // Replaces the outer function's scope instead of linking to it, so a nested function can name
    // its own locals and the globals, but not the locals around it.
    l.localScope = scope.get();
    for (;;) {
        bool marked = false;
        if (token() == TK_AND) {
            marked = true;
            scan();
        }
        if (token() != TK_IDENTIFIER) break;
        int32_t index = 0;
        if (scope->indexOf(m_reader.m_text, &index))
            report(formatName(kMessageDuplicateParameter, m_reader.m_text).c_str());
        else
            scope->set(m_reader.m_text, ScriptValue::Integer(marked ? 1 : 0));
        scan();
        if (token() != TK_COMMA) break;
        scan();
    }
    expectToken(TK_RPAREN, ")");
    if (token() != TK_SEMICOLON) {
        expectToken(TK_LBRACE, "{");
        NodeBuffer* previousNodes = l.nodes;
        std::vector<uint16_t> previousHeights;
        // Each buffer numbers its nodes separately, so the recorded heights are set aside together
        // with the outer buffer and both are put back after the body. Mixing them would give nodes
        // the heights of unrelated ones.
        previousHeights.swap(m_heights);
        l.nodes = &function.function()->m_nodes;
        UserFunction* previousFunction = m_function;
        m_function = function.function();
        uint16_t body = 0;
        while (token() != TK_RBRACE && token() != TK_END && token() != TK_ERROR) {
            const uint16_t statement = parseStatement();
            if (statement == kFailed) break;
            body = chain(body, statement);
        }
        function.function()->setBody(body == kFailed ? 0 : body);
        m_function = previousFunction;
        l.nodes = previousNodes;
        m_heights.swap(previousHeights);
    }
    // Taken after the body because each `var` there adds to the scope. `function f(a, b) { var c;
    // }` gives a and b slots 0 and 1, c slot 2, and a count of 3.
    function.function()->m_localCount = static_cast<uint32_t>(scope->items().count());
    l.localScope = previousScope;
    // Consumes the closing brace, or the semicolon of a definition without a body.
    scan();
    return 0;
}

uint16_t Parser::parseVarList(bool wantSemicolon) {
    ScriptLibrary& l = lib();
    if (token() != TK_IDENTIFIER) {
        report(kMessageNoVariableName);
        return 0;
    }
    uint16_t result = 0;
    while (token() == TK_IDENTIFIER) {
        // Copied because the reader's text belongs to the current token, and the name is still
        // needed after the scans that follow.
        const std::string name = m_reader.m_text;
        scan();
        uint16_t initialiser = 0;
        if (token() == TK_ASSIGN) {
            scan();
            // Parsed below the comma, assignment and conditional levels, so the comma in `var a =
            // 1, b = 2` separates two variables. The name is not declared yet at this point:
            // inside a function, `var x = x` reads the global x.
            initialiser = parseBinary(0);
        }
        ScriptObject& scope = l.localScope ? *l.localScope : l.globalScope;
        int32_t index = 0;
        if (scope.indexOf(name, &index)) {
            report(formatName(kMessageAlreadyDeclared, name.c_str()).c_str());
        } else {
            // The number of existing entries is the slot the new name gets, so it must be read
            // before set(). Globals carry kGlobalBit on top, which keeps global slot 3 apart from
            // local slot 3.
            index = scope.items().count();
            scope.set(name, ScriptValue());
            if (!l.localScope) index |= kGlobalBit;
            if (initialiser != 0) {
                const uint16_t variable = nodeB(6, 0, index, 1);
                result = chain(result, nodeA(135, variable, initialiser));
            }
        }
        if (token() != TK_COMMA) break;
        scan();
    }
    if (wantSemicolon) expectToken(TK_SEMICOLON, ";");
    return result;
}

// The comma builds a tree leaning left, and call arguments use the same nodes: `f(a, b, c)` passes
// 147(147(a, b), c).
uint16_t Parser::parseExpression() {
    uint16_t left = parseAssignment();
    while (token() == TK_COMMA) {
        scan();
        left = nodeA(147, left, parseAssignment());
    }
    return left;
}

uint16_t Parser::parseAssignment() {
    if (!enter()) return kFailed;
    const uint16_t target = parseConditional();
    uint16_t result = target;
    const uint8_t op = token();
    // The range test needs the assignment token codes to be contiguous; the token code also serves
    // as the operation. The right side calls this method again, so `a = b = 3` groups as `a = (b =
    // 3)`.
    if (op >= TK_ASSIGN && op <= TK_OR_ASSIGN) {
        scan();
        result = nodeA(op, target, parseAssignment());
    }
    leave();
    return result;
}

// Groups to the right: `a ? b : c ? d : e` becomes 133(a, b, 133(c, d, e)). Both branches stop
// before an assignment, which therefore needs parentheses there.
uint16_t Parser::parseConditional() {
    const uint16_t condition = parseBinary(0);
    if (token() != TK_QUESTION) return condition;
    scan();
    const uint16_t then = parseConditional();
    expectToken(TK_COLON, ":");
    const uint16_t otherwise = parseConditional();
    return nodeA(133, condition, then, otherwise);
}

// Parses one operand at the next tighter level, then loops over the operators of its own level. `a
// || b && c` takes `b && c` whole as the right operand, while `a - b - c` becomes `(a - b) - c`
// because each result turns into the next left operand.
uint16_t Parser::parseBinary(size_t level) {
    if (level == kBinaryLevelCount) return parseUnary();
    uint16_t left = parseBinary(level + 1);
    for (;;) {
        const BinaryLevel& rows = kBinaryLevels[level];
        const BinaryRow* row = std::find_if(rows.rows, rows.rows + rows.count,
                                            [this](const BinaryRow& r) { return r.token == token(); });
        if (row == rows.rows + rows.count) return left;
        scan();
        left = nodeA(row->op, left, parseBinary(level + 1));
    }
}

// A leading plus is skipped and leaves no node. The other prefix operators store their token code
// as the operation and nest by recursion, each using one depth level.
uint16_t Parser::parseUnary() {
    while (token() == TK_PLUS) scan();
    const uint8_t op = token();
    if (op != TK_NOT && op != TK_COMPLEMENT && op != TK_INCREMENT && op != TK_DECREMENT && op != TK_MINUS)
        return parsePostfix();
    if (!enter()) return kFailed;
    scan();
    const uint16_t result = nodeA(op, parseUnary());
    leave();
    return result;
}

// Wraps the primary in one node per suffix, from left to right, so `a.b(c)[d]` indexes the result
// of the call.
uint16_t Parser::parsePostfix() {
    ScriptLibrary& l = lib();
    const uint16_t head = parsePrimary();
    uint16_t result = head;
    for (;;) {
        switch (token()) {
        case TK_LPAREN: {
            scan();
            uint16_t arguments = 0;
            if (token() == TK_RPAREN) {
                scan();
            } else {
                arguments = parseExpression();
                expectToken(TK_RPAREN, ")");
            }
            result = nodeA(204, result, arguments);
            break;
        }
        case TK_LBRACKET: {
            scan();
            const uint16_t index = parseExpression();
            expectToken(TK_RBRACKET, "]");
            result = nodeA(104, result, index);
            break;
        }
        case TK_INCREMENT:
        case TK_DECREMENT:
            // The code must be chosen before scan() replaces the token. Postfix forms use 109 and
            // 111, while parseUnary() stores the token's own code for the prefix forms.
            result = nodeA(token() == TK_INCREMENT ? 109 : 111, result);
            scan();
            break;
        case TK_DOT: {
            scan();
            if (token() != TK_IDENTIFIER) {
                report(kMessagePropertyName);
                return kFailed;
            }
            // A member of a built-in object is found by its slot at compile time.
            int32_t slot = -1;
            // A slot is looked up only for the first suffix, directly on a global variable,
            // because only then is there a value to ask while compiling. In `a.b.c` just `.b` can
            // qualify; the remaining names are stored as text in a 149 node.
            if (result == head && head != kFailed && head != 0 && l.nodes->node(head).op == 6) {
                const int32_t index = l.nodes->node(head).value();
                if (index & kGlobalBit) {
                    const ScriptValue* value = l.globalScope.items().at(index & ~kGlobalBit);
                    int member = 0;
                    if (value && value->hasMember(m_reader.m_text, &member)) slot = member;
                }
            }
            if (slot >= 0)
                result = nodeB(5, result, slot, static_cast<uint16_t>(1 + heightOf(result)));
            else
                result = stringNode(149, result, m_reader.m_text, static_cast<size_t>(m_reader.m_length));
            scan();
            break;
        }
        default:
            return result;
        }
    }
}

// Locals hide globals of the same name. The returned index carries kGlobalBit when it refers to
// the global scope, so one number tells both scope and slot.
bool Parser::lookUp(const char* name, int32_t& index) const {
    ScriptLibrary& l = lib();
    if (l.localScope && l.localScope->indexOf(name, &index)) return true;
    if (!l.globalScope.indexOf(name, &index)) return false;
    index |= kGlobalBit;
    return true;
}

uint16_t Parser::parsePrimary() {
    switch (token()) {
    case TK_INTEGER: {
        const uint16_t node = nodeB(1, 0, m_reader.m_value, 1);
        scan();
        return node;
    }
    case TK_STRING: {
        const uint16_t node = stringNode(2, 0, m_reader.m_text, static_cast<size_t>(m_reader.m_length));
        scan();
        return node;
    }
    case TK_IDENTIFIER: {
        int32_t index = 0;
        uint16_t node;
        if (lookUp(m_reader.m_text, index)) {
            node = nodeB(6, 0, index, 1);
        } else {
            report(formatName(kMessageUndeclared, m_reader.m_text).c_str());
            // Stands in for the unknown variable, so that the rest of the expression still parses
            // without follow-on errors.
            node = nodeB(3, 0, 0, 1);
        }
        scan();
        return node;
    }
    case TK_LPAREN: {
        scan();
        const uint16_t node = parseExpression();
        expectToken(TK_RPAREN, ")");
        return node;
    }
    case TK_THIS:
        scan();
        // Marks the innermost function being compiled; for code outside functions that is the
        // top-level one.
        if (m_function) m_function->m_readsReceiver = true;
        return nodeB(209, 0, 0, 1);
    default:
        report(kMessageTermExpected);
        // The unexpected token has to be skipped: expectToken() does not advance on a mismatch, so
        // a stray `)` would otherwise hold the statement loop in compileTop() on the same token.
        scan();
        return kFailed;
    }
}

}  // namespace

// Lets code outside the parser report an error at the current source position; without a running
// compile the message is dropped.
void reportError(const char* message) {
    if (g_parser) g_parser->report(message);
}

// Rebuilds the global scope before parsing, since built-ins have to be present for names and
// member slots to resolve. It expects `l.reader` and `l.topLevel` to be set up by the caller.
void compileProgram() {
    ScriptLibrary& l = lib();
    l.globalScope.clear();
    registerBuiltins();
    l.localScope = nullptr;
    l.nodes = &l.topLevel->m_nodes;
    Parser parser(*l.reader);
    g_parser = &parser;
    parser.compileTop();
    // The parser lives on this function's stack, so the pointer must be cleared before returning.
    g_parser = nullptr;
    l.localScope = nullptr;
}
