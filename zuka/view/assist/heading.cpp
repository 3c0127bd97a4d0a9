// Heading numbers written in their styles (heading.h): decimal and full-width digits, circled numbers,
// Roman numerals, kanji numerals and letters.
#include "zuka/view/assist/heading.h"

#include <cstdio>
#include <iterator>

namespace {

// Writes a number in a heading style and, on top of that, rebuilds a parsed heading with its last
// number shifted. NextHeadingText takes the pieces from ParseHeadSymbol and has FormatHeadNumber
// write the new number between them. Styles with a limited set of characters start over when it
// runs out.
constexpr const char* kSmallRomanNumerals[] = {"i", "ii", "iii", "iv", "v", "vi", "vii", "viii", "ix", "x"};

void AppendDoubleByte(std::string& out, unsigned char lead, unsigned char trail) {
    out += static_cast<char>(lead);
    out += static_cast<char>(trail);
}

}  // namespace

void FormatHeadNumber(std::string& out, int style, int n, int width) {
    if (n < 0) n = 0;
    SetLastHeadNumber(static_cast<std::uint8_t>(style), static_cast<std::uint32_t>(n));
    out.clear();
    const unsigned value = static_cast<unsigned>(n);
    switch (style) {
    case kHeadNumberDecimal: {
        // A width comes from the digits of a parsed number; no more than a line can hold is written.
        if (width < 0) width = 0;
        if (width > 255) width = 255;
        char buffer[300];
        // Width 3 turns 7 into 007; 255 digits and the terminator fit the buffer.
        std::snprintf(buffer, sizeof buffer, "%0*u", width, value);
        out = buffer;
        break;
    }
    case kHeadNumberFullWidth: {
        char digits[16];
        std::snprintf(digits, sizeof digits, "%u", value);
        // Adding 0x1F maps '0' (0x30) to 0x4F, so 12 becomes 82 50 82 51.
        for (const char* d = digits; *d; ++d) AppendDoubleByte(out, 0x82, static_cast<unsigned char>(*d + 0x1F));
        break;
    }
    case kHeadNumberCircled:
        // 1 gives 0x40, 19 gives 0x52, 20 and 0 give 0x53, and 21 is back at 0x40.
        AppendDoubleByte(out, 0x87, static_cast<unsigned char>(value % 20 == 0 ? 0x53 : 0x3F + value % 20));
        break;
    case kHeadNumberRoman:
        AppendDoubleByte(out, 0x87, static_cast<unsigned char>(value % 10 == 0 ? 0x5D : 0x53 + value % 10));
        break;
    case kHeadNumberKanji: {
        // 1 takes entry 0, while 10 and 0 take entry 9.
        const unsigned kanji = kKanjiNumerals[value % 10 == 0 ? 9 : value % 10 - 1];
        AppendDoubleByte(out, static_cast<unsigned char>(kanji >> 8), static_cast<unsigned char>(kanji & 0xFF));
        break;
    }
    case kHeadNumberSmallRoman: {
        // 1 .. 20 and round again; 0 has no numeral.
        int m = n == 0 ? 0 : (n - 1) % 20 + 1;
        // 14 becomes x and then iv; 20 becomes x and then x.
        if (m > 10) {
            out += 'x';
            m -= 10;
        }
        if (m > 0) out += kSmallRomanNumerals[m - 1];
        break;
    }
    // Letters count from 0: 0 is a, 25 is z, 26 is a again.
    case kHeadNumberSmallLetter: out += static_cast<char>('a' + value % 26); break;
    case kHeadNumberLetter: out += static_cast<char>('A' + value % 26); break;
    default: break;
    }
}

bool NextHeadingText(std::string& out, const char* text, const char* end, int& length, int delta,
                     const CTypeProp* type, const char* limit) {
    length = 0;
    if (!text || !end) return false;
    if (limit && end > limit) end = limit;
    HeadSymbolInfo info;
    const int style = ParseHeadSymbol(text, end, info, type, limit);
    if (style == 0) return false;
    if (style >= kHeadNumberSmallRoman && info.prefix.empty() && info.suffix.empty()) return false;
    // 3 with a delta of -5 gives -2, which is written as 0.
    long long next = static_cast<long long>(info.number) + delta;
    if (next < 0) next = 0;
    std::string number;
    FormatHeadNumber(number, style, static_cast<int>(next), info.width);
    // Parent levels are copied unchanged: 1.3. with delta 1 keeps "1.", writes 4 and adds the
    // separator again.
    out.assign(text, info.numberStart);
    out += number;
    out.append(info.separatorPos, info.separatorLength);
    out += info.suffix;
    out.append(info.blanksAfter, ' ');
    // Measures the old heading, which may differ from out: "9. " takes 3 bytes, "10. " takes 4.
    length = static_cast<int>(info.textStart - text);
    return true;
}
