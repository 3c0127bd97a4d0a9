// Shift-JIS byte tests, character classes and hexadecimal digits.
#include "zkutil/zkutil.h"

bool isDBCSLeadByte(unsigned char c) { return (c >= 0x81 && c <= 0x9F) || (c >= 0xE0 && c <= 0xFC); }

bool isDBCSSecondByte(unsigned char c) { return (c >= 0x40 && c <= 0x7E) || (c >= 0x80 && c <= 0xFC); }

int dbcsCharSize(unsigned char c) { return isDBCSLeadByte(c) ? 2 : 1; }

bool dbcs_iscsym(unsigned char c) {
    return (c >= '0' && c <= '9') || (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || c == '_';
}

// Walks from the base character by character. A lead byte pairs only with a valid trail byte, so a
// line end after a lone lead byte stays a one-byte character; the walk reads no byte after `index`.
int getCharType(const char* base, int index) {
    if (index < 0) return 0;
    const auto* text = reinterpret_cast<const unsigned char*>(base);
    int i = 0;
    while (i < index) {
        if (isDBCSLeadByte(text[i]) && isDBCSSecondByte(text[i + 1])) {
            if (i + 1 == index) return 2;
            i += 2;
        } else {
            i += 1;
        }
    }
    return isDBCSLeadByte(text[index]) ? 1 : 0;
}

namespace {

struct DBClassRow {
    unsigned first;  // the row holds the codes from here up to the next row's first
    int type;
};

// Rows of JIS X 0208 in Shift-JIS; the classes only need to differ between scripts.
constexpr DBClassRow kDBClassRows[] = {
    {0x0000, 1},  // symbols, full-width digits included
    {0x8260, 3},  // full-width Latin letters
    {0x829F, 4},  // hiragana
    {0x8340, 5},  // katakana
    {0x839F, 6},  // Greek
    {0x8440, 7},  // Cyrillic
    {0x849F, 8},  // box-drawing characters
    {0x84BF, 1},  // other
    {0x889F, 9},  // kanji
};

}  // namespace

int getDBcharType(unsigned code) {
    int type = kDBClassRows[0].type;
    for (const DBClassRow& row : kDBClassRows) {
        if (code < row.first) break;
        type = row.type;
    }
    return type;
}

bool isHexChar(int c) { return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F'); }

int toHexVal(int c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return 0;
}

char toHexStr(int v) { return "0123456789ABCDEF"[v & 0xF]; }
