// The regular-expression lexer and the recursive-descent parser that builds the parse tree.
#include "zkfind/internal.h"
#include "zkutil/zkutil.h"

using namespace zkfind;

namespace zkfind {

void CharSet::addRange(unsigned low, unsigned high)
{
    if (high < low)
        return;
    const unsigned firstRow = low >> 8, lastRow = high >> 8;
    for (unsigned row = firstRow; row <= lastRow; ++row) {
        // A lead byte's row never starts below 0x40, the lowest second byte.
        const unsigned from = row == firstRow ? (low & 0xFF) : 0x40;
        const unsigned to = row == lastRow ? (high & 0xFF) : 0xFF;
        std::bitset<256>& bits = rows[row];
        for (unsigned v = from; v <= to; ++v)
            bits.set(v);
    }
}

}  // namespace zkfind

namespace {

bool isAsciiUpper(unsigned c) { return c >= 'A' && c <= 'Z'; }
bool isAsciiLower(unsigned c) { return c >= 'a' && c <= 'z'; }

void addClass(CharSet& set, uint8_t token)
{
    if (token == TK_ALNUM || token == TK_DIGIT || token == TK_WORD)
        set.addRange('0', '9');
    if (token != TK_DIGIT) {
        set.addRange('A', 'Z');
        set.addRange('a', 'z');
    }
    if (token == TK_WORD)
        set.add('_');
}

}  // namespace

// Reads the next token into m_token and m_tokenValue; m_escaped tells whether a backslash made it.
void CZkFind::yylex()
{
    m_escaped = false;
    if (m_nextByte >= m_patternEnd) {
        m_token = TK_END;
        m_tokenValue = 0;
        return;
    }
    const char* p = m_nextByte;
    m_currentByte = byteAt(p);
    const bool vi = (m_flags & FIND_VI_GROUPING) != 0;
    if (m_currentByte == '\\') {
        if (p + 1 >= m_patternEnd) {  // a backslash as the last byte ends the pattern
            m_nextByte = m_patternEnd;
            m_token = TK_END;
            m_tokenValue = 0;
            return;
        }
        m_escaped = true;
        const unsigned char c = byteAt(p + 1);
        m_nextByte = p + 2;
        m_token = TK_CHAR;
        m_tokenValue = c;
        switch (c) {
        case '(': if (vi) m_token = TK_GROUPOPEN; return;
        case ')': if (vi) m_token = TK_GROUPCLOSE; return;
        case 'a': m_token = TK_ALNUM; return;
        case 'c': m_token = TK_ALPHA; return;
        case 'd': m_token = TK_DIGIT; return;
        case 'w': m_token = TK_WORD; return;
        case 'b': m_tokenValue = 8; return;
        case 'n': m_tokenValue = 10; return;
        case 'r': m_tokenValue = 13; return;
        case 't': m_tokenValue = 9; return;
        case 'x':
        case 'X': {
            unsigned value = 0;
            for (int digits = 0; digits < 4 && m_nextByte < m_patternEnd && isHexChar(byteAt(m_nextByte)); ++digits)
                value = value << 4 | static_cast<unsigned>(toHexVal(byteAt(m_nextByte++)));
            m_tokenValue = static_cast<uint16_t>(value);
            return;
        }
        default:
            if (charSize(p + 1, m_patternEnd) == 2) {
                m_tokenValue = static_cast<uint16_t>(charCode(p + 1, 2));
                m_nextByte = p + 3;
            }
            return;
        }
    }
    m_nextByte = p + 1;
    m_tokenValue = m_currentByte;
    switch (m_currentByte) {
    case '.': m_token = TK_ANY; return;
    case '[': m_token = TK_SETOPEN; return;
    case ']': m_token = TK_SETCLOSE; return;
    case '*': m_token = TK_STAR; return;
    case '+': m_token = TK_PLUS; return;
    case '?': m_token = TK_QUESTION; return;
    case '|': m_token = TK_ALT; return;
    case '(': m_token = vi ? TK_CHAR : TK_GROUPOPEN; return;
    case ')': m_token = vi ? TK_CHAR : TK_GROUPCLOSE; return;
    default:
        m_token = TK_CHAR;
        if (charSize(p, m_patternEnd) == 2) {
            m_tokenValue = static_cast<uint16_t>(charCode(p, 2));
            m_nextByte = p + 2;
        }
        return;
    }
}

bool CZkFind::parseFailed(int code)
{
    if (m_errorCode == 0)
        m_errorCode = code;
    return false;
}

// A sequence, from the current token up to the end of the pattern, a ) or a | (left as the current
// token for the group that called), or, at the top level, a stray ] that ends the expression.
bool CZkFind::yyparse(CRegexp& sequence, bool topLevel)
{
    bool lastWasChar = false;
    for (;;) {
        switch (m_token) {
        case TK_END:
            return topLevel ? true : parseFailed(6);
        case TK_GROUPCLOSE:
        case TK_ALT:
            return topLevel ? parseFailed(5) : true;
        case TK_SETCLOSE:
            if (topLevel)
                return true;  // what follows a stray ] is ignored
            m_token = TK_CHAR;  // inside a group it is the character ]
            break;
        default:
            break;
        }
        if (!yyparse_item(sequence, lastWasChar))
            return false;
    }
}

// One item at the current token, or a repeat of the item before it; reads the token after it.
bool CZkFind::yyparse_item(CRegexp& sequence, bool& lastWasChar)
{
    const uint8_t token = m_token;
    switch (token) {
    case TK_CHAR:
        if (!lastWasChar) {
            auto item = std::make_unique<CRegexpItem>();
            item->kind = RE_STRING;
            sequence.items.push_back(std::move(item));
        }
        sequence.items.back()->chars.push_back(m_tokenValue);
        lastWasChar = true;
        yylex();
        return true;
    case TK_STAR:
    case TK_PLUS:
    case TK_QUESTION: {
        if (sequence.items.empty())
            return parseFailed(7);
        std::unique_ptr<CRegexpItem>& last = sequence.items.back();
        if (last->kind == RE_STRING && last->chars.size() > 1) {
            // Only the last character of a string is repeated.
            auto tail = std::make_unique<CRegexpItem>();
            tail->kind = RE_STRING;
            tail->chars.push_back(last->chars.back());
            last->chars.pop_back();
            sequence.items.push_back(std::move(tail));
        }
        auto repeat = std::make_unique<CRegexpItem>();
        repeat->kind = token == TK_STAR ? RE_STAR : token == TK_PLUS ? RE_PLUS : RE_QUESTION;
        repeat->operand = std::move(sequence.items.back());
        sequence.items.back() = std::move(repeat);
        lastWasChar = false;
        yylex();
        return true;
    }
    default:
        break;
    }
    auto item = std::make_unique<CRegexpItem>();
    lastWasChar = false;
    switch (token) {
    case TK_ANY: item->kind = RE_ANY; yylex(); break;
    case TK_ALNUM: item->kind = RE_ALNUM; yylex(); break;
    case TK_ALPHA: item->kind = RE_ALPHA; yylex(); break;
    case TK_DIGIT: item->kind = RE_DIGIT; yylex(); break;
    case TK_WORD: item->kind = RE_WORD; yylex(); break;
    case TK_SETOPEN:
        if (!yyparse_charset(*item))
            return false;
        break;
    case TK_GROUPOPEN:
        if (!yyparse_list(*item))
            return false;
        break;
    default:
        return parseFailed(5);
    }
    sequence.items.push_back(std::move(item));
    return true;
}

// A set after its [, up to and including its ]; reads the token after it.
bool CZkFind::yyparse_charset(CRegexpItem& item)
{
    auto set = std::make_unique<CharSet>();
    const bool ignoreCase = (m_flags & FIND_IGNORE_CASE) != 0;
    auto addOne = [&](unsigned c) {
        set->add(c);
        if (ignoreCase && isAsciiUpper(c))
            set->add(c + 0x20);
        else if (ignoreCase && isAsciiLower(c))
            set->add(c - 0x20);
    };
    item.kind = RE_SET;
    yylex();
    if (m_token == TK_CHAR && m_tokenValue == '^') {
        item.kind = RE_NOTSET;
        yylex();
    }
    for (;;) {
        if (m_token == TK_END)
            return parseFailed(4);
        if (m_token == TK_SETCLOSE)
            break;
        const uint8_t token = m_token;
        const unsigned low = m_tokenValue;
        yylex();
        if (m_token == TK_CHAR && m_tokenValue == '-' && !m_escaped) {
            yylex();  // the range end, whatever its kind
            if (m_token == TK_END)
                return parseFailed(4);
            const unsigned high = m_tokenValue;
            set->addRange(low, high);
            if (ignoreCase && isAsciiUpper(low) && isAsciiUpper(high))
                set->addRange(low + 0x20, high + 0x20);
            else if (ignoreCase && isAsciiLower(low) && isAsciiLower(high))
                set->addRange(low - 0x20, high - 0x20);
            yylex();
            continue;
        }
        if (token >= TK_ALNUM && token <= TK_WORD)
            addClass(*set, token);
        else
            addOne(low);
    }
    item.set = std::move(set);
    yylex();
    return true;
}

// A group after its (: alternatives separated by |, up to and including the ); reads the token after.
bool CZkFind::yyparse_list(CRegexpItem& item)
{
    item.kind = RE_GROUP;
    item.alternatives = std::make_unique<CRegexpList>();
    do {
        yylex();
        auto sequence = std::make_unique<CRegexp>();
        CRegexp& alternative = *sequence;
        item.alternatives->sequences.push_back(std::move(sequence));
        if (!yyparse(alternative, false))
            return false;
    } while (m_token == TK_ALT);
    // yyparse stops only at the end (an error), | or ).
    yylex();
    return true;
}
