// The source reader (lexer.h): the tables of keywords, constants and operators, the script text taken
// from its mapping, and the scan that cuts blanks, comments, strings, names and operators into tokens.
#include "zkscript/lexer.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <string_view>

#include "platform/base/hooks.h"
#include "platform/base/named.h"
#include "platform/base/osboundary.h"
#include "zkscript/internal.h"
#include "zkutil/zkutil.h"

namespace {

// Cuts the bytes of a script into tokens, one per call, with the token left in the reader's own
// fields. Opening a source attaches the text, loads one byte and scans the first token, so the
// caller finds it waiting in m_token. From then on m_current is the byte being looked at and
// m_position stands just behind it, which is what lets peek see one byte ahead. scanToken drops
// comments, reads numbers itself and hands strings, names and operators to their own scanners,
// which share m_text and m_error. End and error tokens are final until a new start, and scanning
// has to stop before close, since the text lies in the view or in m_fileText.
struct NamedCode {
    const char* name;
    int32_t code;
};

// Names are compared whole and by case, so `Break` is an ordinary identifier. scanIdentifier
// narrows the code to a byte, so a new keyword code must not exceed 255.
constexpr NamedCode kKeywords[] = {
    {"break", TK_BREAK},   {"continue", TK_CONTINUE}, {"else", TK_ELSE}, {"for", TK_FOR},
    {"function", TK_FUNCTION}, {"if", TK_IF},     {"in", TK_IN},     {"return", TK_RETURN},
    {"this", TK_THIS},     {"var", TK_VAR},           {"while", TK_WHILE}, {"with", TK_WITH},
};

// The conversion codes of the translate method and of the view's selection conversion.
constexpr NamedCode kTransConstants[] = {
    {"TRANS_TAB_SPACE", 0},          {"TRANS_SPACE_TAB", 1},          {"TRANS_KANA_HIRA", 2},
    {"TRANS_HIRA_KANA", 3},          {"TRANS_HANKANA_ZENKANA", 4},    {"TRANS_ZENKANA_HANKANA", 5},
    {"TRANS_HANALNUM_ZENALNUM", 6},  {"TRANS_ZENALNUM_HANALNUM", 7},  {"TRANS_HANNUM_ZENNUM", 8},
    {"TRANS_ZENNUM_HANNUM", 9},      {"TRANS_TOUPPER", 10},           {"TRANS_TOLOWER", 11},
    {"TRANS_TEXT_HTML", 12},         {"TRANS_HTML_TEXT", 13},         {"TRANS_SPACE_ZEN_HAN", 14},
    {"TRANS_SPACE_HAN_ZEN", 15},     {"TRANS_HANKAKU_ZENKAKU", 16},   {"TRANS_ZENKAKU_HANKAKU", 17},
    {"TRANS_SJIS_JIS", 18},          {"TRANS_JIS_SJIS", 19},          {"TRANS_SJIS_EUC", 20},
    {"TRANS_EUC_SJIS", 21},
};

// Punctuation and operators, longest first where one is the start of another.
struct OperatorToken {
    std::string_view text;
    // A TokenCode value written as a number: 137 to 145, the assignments between `+=` and `|=`,
    // have no enumerator, so renumbering there means editing this table too.
    uint8_t code;
};
// The first row that fits wins: with `>` at the top, the text `>>>=` would come out as three `>`
// and one `=`.
constexpr OperatorToken kOperators[] = {
    {">>>=", 143}, {"<<=", 141}, {">>=", 142}, {">>>", 121}, {"++", 108}, {"--", 110}, {"<<", 119},
    {">>", 120},   {"<=", 123},  {">=", 125},  {"==", 126},  {"!=", 127}, {"&&", 131}, {"||", 132},
    {"+=", 136},   {"-=", 137},  {"*=", 138},  {"/=", 139},  {"%=", 140}, {"&=", 144}, {"^=", 145},
    {"|=", 146},   {"{", 100},   {"}", 101},   {"(", 102},   {")", 103},  {"[", 104},  {"]", 105},
    {"!", 106},    {"~", 107},   {"-", 112},   {"+", 114},   {"*", 116},  {"/", 117},  {"%", 118},
    {"<", 122},    {">", 124},   {"&", 128},   {"^", 129},   {"|", 130},  {"?", 133},  {":", 134},
    {"=", 135},    {",", 147},   {";", 148},   {".", 149},
};

// Plain ranges rather than isalpha, which depends on the locale and is undefined for most negative
// values; m_current is negative for bytes from 0x80 up.
bool isAsciiAlpha(int c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }
bool isAsciiDigit(int c) { return c >= '0' && c <= '9'; }

}  // namespace

bool SourceReader::open(HANDLE mapping, int32_t length, const char* name) {
    if (mapping) {
        // Stored before anything can fail, so that close releases the handle on the failing path
        // as well.
        m_mapping = mapping;
        const SIZE_T size = GetMappingSize(mapping);
        const char* view = static_cast<const char*>(MapViewOfFile(mapping, FILE_MAP_READ, 0, 0, 0));
        if (!view) {
            close();
            return false;
        }
        m_view = view;
        // Never more than the mapping holds, whatever length the caller gave.
        size_t bytes = length > 0 ? static_cast<size_t>(length) : 0;
        if (bytes > size) bytes = size;
        start(view, bytes);
        return true;
    }
    std::string error;
    // A null name takes the same path as a file that cannot be opened, and the message then shows
    // an empty name.
    int fd = name ? OpenFile(name, O_RDONLY, 0, &error) : -1;
    // Read whole, in chunks: a mapped file that another program truncates would kill the editor.
    char chunk[65536];
    while (fd >= 0) {
        const ssize_t got = ::read(fd, chunk, sizeof chunk);
        // A signal that interrupts the read has delivered nothing; the same read is simply tried
        // again.
        if (got < 0 && errno == EINTR) continue;
        if (got < 0) {  // a folder, or a read error: as a file that cannot be opened
            ::close(fd);
            fd = -1;
        }
        if (got <= 0) break;
        m_fileText.append(chunk, static_cast<size_t>(got));
    }
    if (fd < 0) {
        // "'%s' がオープンできません。"
        const std::string message = std::string("'") + (name ? name : "") +
            "' \x82\xaa\x83\x49\x81\x5b\x83\x76\x83\x93\x82\xc5\x82\xab\x82\xdc\x82\xb9\x82\xf1\x81\x42";
        AfxMessageBox(message.c_str(), MB_OK | MB_ICONEXCLAMATION);
        close();
        return false;
    }
    ::close(fd);
    // The token pointers lead straight into this string, so m_fileText must not change again until
    // close.
    start(m_fileText.c_str(), m_fileText.size());
    return true;
}

void SourceReader::openText(const char* text, size_t length) { start(text, length); }

void SourceReader::start(const char* text, size_t length) {
    m_position = text;
    m_lineStart = text;
    m_end = text + length;
    m_lineNumber = 0;
    m_pastEnd = false;
    m_token = TK_IDENTIFIER;  // neither final token, so that the first scan runs
    // This order matters: skipBlanks and scanToken look at m_current, so one byte has to be loaded
    // before either runs.
    readChar();
    skipBlanks();
    scanToken();
}

// Each handle is tested and then cleared, so a second call does nothing more. m_position and m_end
// keep their old values and must not be read through afterwards.
void SourceReader::close() {
    if (m_view) UnmapViewOfFile(m_view);
    if (m_mapping) CloseHandle(m_mapping);
    m_view = nullptr;
    m_mapping = nullptr;
    m_fileText.clear();
    m_fileText.shrink_to_fit();
}

// Every read is bounded by the end of the text, which reads as -1.
void SourceReader::readChar() {
    if (m_position < m_end) {
        // Sign-extended: the byte 0x82 is held as -126. Code that needs the byte's own value casts
        // it back to unsigned char, as scanString does.
        m_current = static_cast<signed char>(*m_position);
        ++m_position;
    } else {
        m_current = -1;
        // The position does not move here, so the byte before it is the last one of the text and
        // no longer the current one; the flag tells these two states apart.
        m_pastEnd = true;
    }
}

void SourceReader::skipBlanks() {
    for (;;) {
        if (m_current == '\t' || m_current == '\r' || m_current == ' ') {
            readChar();
        } else if (m_current == '\n') {
            // A line feed that is the very last byte opens no new line: for "a\n" the line number
            // stays 0.
            if (m_position >= m_end) {
                m_current = -1;
                return;
            }
            ++m_lineNumber;
            // The position already stands behind the line feed, so it has to be noted before
            // readChar moves it on.
            m_lineStart = m_position;
            readChar();
        } else {
            return;
        }
    }
}

uint8_t SourceReader::scanToken() {
    // A parser that keeps asking after the end or an error gets the same answer and moves nothing.
    if (m_token == TK_END || m_token == TK_ERROR) return m_token;
    m_length = 0;
    m_text[0] = 0;
    for (;;) {
        const int c = m_current;
        if (c == -1) return m_token = TK_END;
        if (c == '/' && (peek() == '/' || peek() == '*')) {
            readChar();
            if (m_current == '/') {
                while (m_current != '\n' && m_current != -1) readChar();
            } else {
                readChar();
                for (;;) {
                    // A block comment left open ends the text quietly, as the end token and not as
                    // an error.
                    if (m_current == -1) return m_token = TK_END;
                    if (m_current == '*' && peek() == '/') {
                        readChar();
                        readChar();
                        break;
                    }
                    if (m_current == '\n') {
                        if (m_position >= m_end) return m_token = TK_END;
                        ++m_lineNumber;
                        m_lineStart = m_position;
                    }
                    readChar();
                }
            }
            skipBlanks();
            continue;
        }
        uint8_t token;
        if (c == '0' && (peek() == 'x' || peek() == 'X')) {
            readChar();
            readChar();
            uint32_t v = 0;
            while (m_current >= 0 && isHexChar(m_current)) {
                v = v * 16 + static_cast<uint32_t>(toHexVal(m_current));
                readChar();
            }
            // Only the last 32 bits are kept: 0xFFFFFFFF becomes -1. `0x` with no digit behind it
            // is 0.
            m_value = static_cast<int32_t>(v);
            token = TK_INTEGER;
        } else if (isAsciiDigit(c)) {
            uint32_t v = 0;
            while (isAsciiDigit(m_current)) {
                v = v * 10 + static_cast<uint32_t>(m_current - '0');
                readChar();
            }
            // Wraps in the same way, so 2147483648 becomes -2147483648. A leading zero means
            // nothing here: 010 is ten.
            m_value = static_cast<int32_t>(v);
            token = TK_INTEGER;
        } else if (c == '"' || c == '\'') {
            token = scanString(c);
        } else if (isAsciiAlpha(c) || c == '_') {
            token = scanIdentifier();
        } else {
            token = scanOperator();
        }
        m_token = token;
        // Blanks go at once, so after `a` in "a\nb" the line number is already 1. After an error
        // the position stays where the scan stopped.
        if (token != TK_ERROR) skipBlanks();
        return token;
    }
}

uint8_t SourceReader::scanString(int quote) {
    int length = 0;
    readChar();
    for (;;) {
        int c = m_current;
        if (c == quote) break;
        // A string that runs to the end of the text ends there, as one that meets a line end.
        if (c == '\n' || c == -1) {
            m_error = LEX_LINE_END_IN_STRING;
            return TK_ERROR;
        }
        const int next = peek();
        int bytes = 1;
        unsigned char stored[2] = {static_cast<unsigned char>(c), 0};
        // The pair is taken together, so a second byte with the value of a backslash or a quote
        // neither starts an escape nor ends the string.
        if (isDBCSLeadByte(static_cast<unsigned char>(c)) && next > 0) {
            stored[1] = static_cast<unsigned char>(next);
            bytes = 2;
            readChar();
        } else if (c == '\\' && next > 0) {
            readChar();
            switch (m_current) {
            case 'n': stored[0] = 10; break;
            case 'r': stored[0] = 13; break;
            case 't': stored[0] = 9; break;
            case 'b': stored[0] = 8; break;
            case 'f': stored[0] = 12; break;
            case '[': stored[0] = 27; break;
            case 'x':
            case 'X': {
                const int first = peek();
                const int second = m_position + 1 < m_end ? static_cast<unsigned char>(m_position[1]) : -1;
                // Both digits are needed: `\x41` stores 65, while `\x4g` stores `x` and leaves
                // `4g` to be read as ordinary text.
                if (first >= 0 && second >= 0 && isHexChar(first) && isHexChar(second)) {
                    stored[0] = static_cast<unsigned char>(toHexVal(first) * 16 + toHexVal(second));
                    readChar();
                    readChar();
                } else {
                    stored[0] = static_cast<unsigned char>(m_current);
                }
                break;
            }
            // Any other character stands for itself, which is how `\\` and an escaped quote get
            // into a string.
            default: stored[0] = static_cast<unsigned char>(m_current); break;
            }
        }
        // Tested before the copy and for the whole character: with 1021 bytes stored, a
        // double-byte character is refused rather than halved.
        if (length + bytes > kMaxStringLiteral) {
            m_error = LEX_STRING_TOO_LONG;
            return TK_ERROR;
        }
        std::memcpy(m_text + length, stored, static_cast<size_t>(bytes));
        length += bytes;
        readChar();
    }
    readChar();
    m_text[length] = 0;
    m_length = static_cast<int16_t>(length);
    return TK_STRING;
}

uint8_t SourceReader::scanIdentifier() {
    int length = 0;
    while (isAsciiAlpha(m_current) || isAsciiDigit(m_current) || m_current == '_') {
        // The 1023rd character still fits, with its zero, into m_text; the 1024th makes the error.
        if (length >= kMaxIdentifier) {
            m_error = LEX_IDENTIFIER_TOO_LONG;
            return TK_ERROR;
        }
        m_text[length++] = static_cast<char>(m_current);
        readChar();
    }
    m_text[length] = 0;
    m_length = static_cast<int16_t>(length);
    for (const NamedCode& keyword : kKeywords)
        if (std::strcmp(keyword.name, m_text) == 0) return static_cast<uint8_t>(keyword.code);
    for (const NamedCode& constant : kTransConstants)
        if (std::strcmp(constant.name, m_text) == 0) {
            // The parser sees a plain integer: TRANS_TOUPPER arrives as 10, so these names cannot
            // serve as variables.
            m_value = constant.code;
            return TK_INTEGER;
        }
    return TK_IDENTIFIER;
}

uint8_t SourceReader::scanOperator() {
    // The current character is one byte before the position; compare up to four bytes from it.
    const char* from = m_position - 1;
    // At least 1, because scanToken has already dealt with the end. Near the end it keeps longer
    // operators from being compared beyond the text.
    const size_t available = static_cast<size_t>(m_end - from);
    for (const OperatorToken& op : kOperators) {
        if (op.text.size() > available || std::string_view(from, op.text.size()) != op.text) continue;
        // Advancing through readChar keeps m_current, m_position and m_pastEnd in step, which a
        // plain jump of the position would not.
        for (size_t i = 0; i < op.text.size(); ++i) readChar();
        m_length = static_cast<int16_t>(op.text.size());
        return op.code;
    }
    m_error = LEX_UNEXPECTED_CHARACTER;
    return TK_ERROR;
}
