// The source reader: holds the script text and cuts it into tokens for the parser. Token codes are
// also the node codes of the parser and, for break, continue and return, completion codes.
#pragma once

#include <cstdint>
#include <string>

#include "platform/base/types.h"

enum TokenCode : uint8_t {
    TK_END = 0,
    TK_INTEGER = 1,
    TK_STRING = 2,
    TK_IDENTIFIER = 3,
    TK_ERROR = 99,
    TK_LBRACE = 100,
    TK_RBRACE = 101,
    TK_LPAREN = 102,
    TK_RPAREN = 103,
    TK_LBRACKET = 104,
    TK_RBRACKET = 105,
    TK_NOT = 106,
    TK_COMPLEMENT = 107,
    TK_INCREMENT = 108,
    TK_POST_INCREMENT = 109,
    TK_DECREMENT = 110,
    TK_POST_DECREMENT = 111,
    TK_MINUS = 112,
    TK_SUBTRACT = 113,
    TK_PLUS = 114,
    TK_ADD = 115,
    TK_MULTIPLY = 116,
    TK_DIVIDE = 117,
    TK_MODULO = 118,
    TK_SHIFT_LEFT = 119,
    TK_SHIFT_RIGHT = 120,
    TK_SHIFT_RIGHT_UNSIGNED = 121,
    TK_LESS = 122,
    TK_LESS_EQUAL = 123,
    TK_GREATER = 124,
    TK_GREATER_EQUAL = 125,
    TK_EQUAL = 126,
    TK_NOT_EQUAL = 127,
    TK_AND = 128,
    TK_XOR = 129,
    TK_OR = 130,
    TK_LOGICAL_AND = 131,
    TK_LOGICAL_OR = 132,
    TK_QUESTION = 133,
    TK_COLON = 134,
    TK_ASSIGN = 135,
    TK_ADD_ASSIGN = 136,
    TK_OR_ASSIGN = 146,
    TK_COMMA = 147,
    TK_SEMICOLON = 148,
    TK_DOT = 149,
    TK_BREAK = 200,
    TK_CONTINUE = 201,
    TK_ELSE = 202,
    TK_FOR = 203,
    TK_FUNCTION = 204,
    TK_IF = 205,
    TK_IN = 206,
    TK_RETURN = 208,
    TK_THIS = 209,
    TK_VAR = 210,
    TK_WHILE = 211,
    TK_WITH = 212,
};

// Why the last token is the error token.
enum LexError : uint8_t {
    LEX_UNEXPECTED_CHARACTER = 1,
    LEX_LINE_END_IN_STRING = 2,
    LEX_STRING_TOO_LONG = 4,
    LEX_IDENTIFIER_TOO_LONG = 5,
};

inline constexpr int kMaxStringLiteral = 1022;
inline constexpr int kMaxIdentifier = 1023;

class SourceReader {
public:
    uint8_t m_token = TK_END;
    uint8_t m_error = 0;
    int32_t m_value = 0;
    int16_t m_length = 0;
    char m_text[1025] = {};
    const char* m_lineStart = nullptr;
    const char* m_position = nullptr;
    int32_t m_lineNumber = 0;
    const char* m_end = nullptr;
    int32_t m_current = -1;
    HANDLE m_mapping = nullptr;
    const char* m_view = nullptr;
    // The end was read: the read position stands one byte beyond where it stays.
    bool m_pastEnd = false;

    // With a mapping, its first `length` bytes are the text (the reader closes the mapping); without
    // one the named file is read whole. False, with the message box shown, when the file cannot be
    // opened; the reader is then closed.
    bool open(HANDLE mapping, int32_t length, const char* name);
    // Only for the tests of the reader: the text is used where it lies, and not freed.
    void openText(const char* text, size_t length);
    void close();
    uint8_t scanToken();
    void skipBlanks();

private:
    void start(const char* text, size_t length);
    void readChar();
    int peek() const { return m_position < m_end ? static_cast<unsigned char>(*m_position) : -1; }
    uint8_t scanString(int quote);
    uint8_t scanIdentifier();
    uint8_t scanOperator();

    std::string m_fileText;  // a file read whole, followed by its zero
};
