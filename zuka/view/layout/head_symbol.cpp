// Line-head symbols (head_symbol.h): the list items, Roman numerals and numbers with their separators
// that a line may start with, parsed once for the layout, the line-head commands and the outline.
#include "zuka/view/layout/head_symbol.h"

#include <string_view>

#include "zuka/settings/keyword_rule.h"
#include "zuka/settings/type_prop.h"
#include "zuka/text/sjis.h"

namespace {

// Starts with style 0, so i, v and x read as Roman numerals until SetLastHeadNumber records
// lettered numbering. The layout's build threads read this record through ParseLineHead, so it
// must not be written while a build runs.
LastHeadNumber g_lastHeadNumber;

struct RomanNumeral {
    std::string_view text;
    std::uint32_t value;
};
// Longest first where one numeral begins another, so that the first match is the whole numeral.
constexpr RomanNumeral kRomanNumerals[] = {
    {"x", 10}, {"ix", 9}, {"viii", 8}, {"vii", 7}, {"vi", 6}, {"v", 5}, {"iv", 4}, {"iii", 3}, {"ii", 2}, {"i", 1},
};

// These codes are lead byte << 8 | trail byte, as DoubleByteAt returns them. Each range is
// contiguous, so subtracting its first code gives the value: 0x8251 - 0x824F is 2.
constexpr unsigned kFullWidthZero = 0x824F;
constexpr unsigned kFullWidthNine = 0x8258;
constexpr unsigned kCircledFirst = 0x8740;  // ① .. ⑳
constexpr unsigned kCircledLast = 0x8753;
constexpr unsigned kRomanFirst = 0x8754;    // Ⅰ .. Ⅹ
constexpr unsigned kRomanLast = 0x875D;
constexpr unsigned kFullWidthPeriod = 0x8144;  // ．
constexpr unsigned kFullWidthMinus = 0x817C;   // －
// Nine digits fit a 32-bit value whatever they are; ten may not.
constexpr int kMaxNumberDigits = 9;

// Plain char may be signed; without the cast a lead byte would turn negative in comparisons and
// shifts.
unsigned char ByteAt(const char* p) { return static_cast<unsigned char>(*p); }

// The two-byte code at p, 0 when no whole double-byte character stands there.
unsigned DoubleByteAt(const char* p, const char* limit) {
    // 0 can stand for "none" because a lead byte is never 0. The trail byte is not checked, only
    // that it lies before the limit.
    if (limit - p < 2 || !IsSjisLeadByte(ByteAt(p))) return 0;
    return ByteAt(p) << 8 | ByteAt(p + 1);
}

const RomanNumeral* RomanAt(const char* p, const char* limit) {
    const std::string_view text(p, static_cast<std::size_t>(limit - p));
    // substr stops at the end of the text, so a numeral longer than what is left compares unequal
    // and nothing past the limit is read.
    for (const RomanNumeral& numeral : kRomanNumerals)
        if (text.substr(0, numeral.text.size()) == numeral.text) return &numeral;
    return nullptr;
}

// The item of a comma list that stands at p: its text goes to `item` and p moves past it.
bool TakeListItem(const std::string& list, const char*& p, const char* limit, std::string& item) {
    int length = 0, index = 0, level = 0;
    if (list.empty() ||
        !FindListItem(list, std::string_view(p, static_cast<std::size_t>(limit - p)), length, index, level))
        return false;
    GetListItem(list, index, item);
    // p advances by the length matched in the text, not by item.size(), since a stored item may be
    // written with escapes. Without a match p stays where it was.
    p += length;
    return true;
}

bool TakeListItem(const CParsedList* list, const char*& p, const char* limit, std::string& item) {
    int length = 0, index = 0, level = 0;
    if (!list || !list->Find(std::string_view(p, static_cast<std::size_t>(limit - p)), length, index, level))
        return false;
    item = list->Item(index);
    p += length;
    return true;
}

}  // namespace

LastHeadNumber GetLastHeadNumber() { return g_lastHeadNumber; }

void SetLastHeadNumber(std::uint8_t style, std::uint32_t number) { g_lastHeadNumber = {style, number}; }

// The first byte picks the branch: an ASCII digit, another single byte (Roman numeral, then
// letter), or a double-byte code. The three outputs are reset on every call, even a failing one,
// so a caller keeping an earlier component must copy it first.
int ParseHeadNumber(const char*& p, const char* limit, std::uint32_t& number, std::uint8_t& width, bool& overflow) {
    number = 0;
    width = 0;
    overflow = false;
    if (p >= limit) return 0;
    const unsigned char c = ByteAt(p);

    if (c >= '0' && c <= '9') {
        const char* q = p;
        std::uint32_t value = 0;
        int digits = 0;
        // Every digit is counted but only the first nine are accumulated, so a long run cannot
        // wrap the value and is still recognised as too long.
        for (; q < limit && *q >= '0' && *q <= '9'; ++q, ++digits)
            if (digits < kMaxNumberDigits) value = value * 10 + static_cast<std::uint32_t>(*q - '0');
        if (digits > kMaxNumberDigits) {
            overflow = true;
            return 0;
        }
        number = value;
        // Only a leading zero records a width: "007" gives number 7 and width 3, "12" gives width
        // 0.
        width = c == '0' ? static_cast<std::uint8_t>(digits) : 0;
        p = q;
        return kHeadNumberDecimal;
    }

    if (!IsSjisLeadByte(c)) {
        // Roman numerals go before letters, or i, v and x could never be numerals. A word such as
        // "index" also yields i here; ParseHeadSymbolWith turns it down later because nothing sets
        // the i off from the text.
        if (const RomanNumeral* first = RomanAt(p, limit)) {
            std::uint32_t value = first->value;
            const char* q = p + first->text.size();
            // Tens come first: every further x adds ten, any other numeral ends the number.
            if (first->value == 10) {
                // "xiv" is 10, then iv adds 4 and ends it at 14; "xxi" is 10, 20, 21.
                while (const RomanNumeral* more = RomanAt(q, limit)) {
                    value += more->value;
                    q += more->text.size();
                    if (more->value != 10) break;
                }
            }
            // After lettered numbering has reached i, v or x, that letter continues the series.
            const LastHeadNumber last = g_lastHeadNumber;
            // Letters count from 0, so 8, 21 and 23 are i, v and x themselves and last.number is
            // already the letter's number. Only a single character qualifies: "ii" stays Roman.
            if (q - p == 1 && last.style == kHeadNumberSmallLetter &&
                ((c == 'i' && last.number == 8) || (c == 'v' && last.number == 21) || (c == 'x' && last.number == 23))) {
                number = last.number;
                p += 1;
                return kHeadNumberSmallLetter;
            }
            number = value;
            p = q;
            return kHeadNumberSmallRoman;
        }
        if (c >= 'A' && c <= 'Z') {
            // Lettered styles count from 0 (C is 2), unlike circled, Roman and kanji numbers,
            // which start at 1. One letter is taken; a second is left to the caller.
            number = c - 'A';
            p += 1;
            return kHeadNumberLetter;
        }
        if (c >= 'a' && c <= 'z') {
            number = c - 'a';
            p += 1;
            return kHeadNumberSmallLetter;
        }
        return 0;
    }

    const unsigned code = DoubleByteAt(p, limit);
    if (code == 0) return 0;
    if (code >= kCircledFirst && code <= kCircledLast) {
        number = code - kCircledFirst + 1;
        p += 2;
        return kHeadNumberCircled;
    }
    if (code >= kRomanFirst && code <= kRomanLast) {
        number = code - kRomanFirst + 1;
        p += 2;
        return kHeadNumberRoman;
    }
    if (code >= kFullWidthZero && code <= kFullWidthNine) {
        const char* q = p;
        std::uint32_t value = 0;
        int digits = 0;
        // DoubleByteAt gives 0 at the limit or at a single-byte character, which ends the run.
        // Width stays 0 here, so leading full-width zeros are not recorded.
        for (unsigned d; (d = DoubleByteAt(q, limit)) >= kFullWidthZero && d <= kFullWidthNine; q += 2, ++digits)
            if (digits < kMaxNumberDigits) value = value * 10 + (d - kFullWidthZero);
        if (digits > kMaxNumberDigits) {
            overflow = true;
            return 0;
        }
        number = value;
        p = q;
        return kHeadNumberFullWidth;
    }
    // The kanji codes are not contiguous, so the position in the table gives the number: 0x8E4F is
    // third, hence 3. Only one character is read.
    for (std::uint32_t i = 0; i < std::size(kKanjiNumerals); ++i) {
        if (code == kKanjiNumerals[i]) {
            number = i + 1;
            p += 2;
            return kHeadNumberKanji;
        }
    }
    return 0;
}

bool ParseNumberSeparator(const char*& p, const char* limit, int& length) {
    if (p >= limit) return false;
    if (*p == '.' || *p == '-') {
        length = 1;
    } else {
        const unsigned code = DoubleByteAt(p, limit);
        if (code != kFullWidthPeriod && code != kFullWidthMinus) return false;
        length = 2;
    }
    p += length;
    return true;
}

namespace {

// ParseHeadSymbol with the prefix and suffix lists looked up by takePrefix(p, limit, item) and
// takeSuffix(p, limit, item), each moving p past the item it finds.
template <typename TakePrefix, typename TakeSuffix>
int ParseHeadSymbolWith(const char* p, const char* end, HeadSymbolInfo& info, TakePrefix takePrefix,
                        TakeSuffix takeSuffix, const char* limit) {
    // From here limit is never before end; it can only extend the reading beyond it.
    if (!limit || limit < end) limit = end;
    const char* const start = p;
    // The indent fields, kind and lineStart are left to the caller. A failed parse may leave other
    // fields partly filled, so they count only when a style is returned.
    info.separatorPos = nullptr;
    info.separatorLength = 0;
    info.prevSeparatorPos = nullptr;
    info.prevSeparatorLength = 0;
    info.prefix.clear();
    info.suffix.clear();
    info.style = 0;
    info.width = 0;
    info.number = 0;

    if (!takePrefix(p, limit, info.prefix)) info.prefix.clear();
    info.numberStart = p;
    std::uint32_t number = 0;
    std::uint8_t width = 0;
    bool overflow = false;
    const int style = ParseHeadNumber(p, limit, number, width, overflow);
    if (style == 0) return 0;
    info.number = number;
    info.width = width;

    // Only digit styles have components and separators. After a letter or Roman numeral, a "."
    // counts only if the suffix list holds it.
    if (style == kHeadNumberDecimal || style == kHeadNumberFullWidth) {
        // For "1.2.3 x" the last round finds no separator: number is 3, prevSeparatorPos is the
        // second dot, and separatorPos is the end of the 3 with length 0. For "1.2. x"
        // separatorPos is the second dot and prevSeparatorPos the first.
        for (;;) {
            info.prevSeparatorPos = info.separatorPos;
            info.prevSeparatorLength = info.separatorLength;
            const char* const separator = p;
            int separatorLength = 0;
            if (!ParseNumberSeparator(p, limit, separatorLength)) {
                info.separatorPos = p;
                info.separatorLength = 0;
                break;
            }
            info.separatorPos = separator;
            info.separatorLength = static_cast<std::uint32_t>(separatorLength);
            const char* const component = p;
            // A failed or foreign component overwrites number and width too, so info takes them
            // only when the style matches. "1.a" thus stays number 1 with a trailing dot and the
            // text "a".
            const int next = ParseHeadNumber(p, limit, number, width, overflow);
            if (next == style) {
                info.numberStart = component;
                info.number = number;
                info.width = width;
                continue;
            }
            // A number of another style is text after a trailing separator.
            p = component;
            if (overflow) {
                // Too long to be a component: the separator belongs to the text, not to the heading.
                info.separatorLength = 0;
                p = separator;
            }
            break;
        }
    }

    if (!takeSuffix(p, limit, info.suffix)) info.suffix.clear();
    // Counts prefix, components, trailing separator and suffix, but not the spaces: "(1) x" with
    // "(" and ")" listed gives 3, and blanksAfter 1.
    info.symbolLength = static_cast<std::uint32_t>(p - start);
    info.blanksAfter = 0;
    while (p < limit && *p == ' ') {
        ++p;
        ++info.blanksAfter;
    }
    info.textStart = p;
    // Can only happen when the caller's limit lies beyond end.
    if (p > end) return 0;
    // "1st" and "3kg" are no headings: something must set the number off from the text.
    const bool textFollows = p < limit && *p != '\0';
    // A number alone on its line passes, as no text follows. A tab does not count as a blank here,
    // so "1", a tab and text is no heading without a separator or suffix.
    if (textFollows && info.separatorLength == 0 && info.blanksAfter == 0 && info.suffix.empty()) return 0;
    info.style = static_cast<std::uint8_t>(style);
    return style;
}

}  // namespace

int ParseHeadSymbol(const char* p, const char* end, HeadSymbolInfo& info, const CTypeProp* type, const char* limit) {
    // A null type only means that no prefix or suffix is found; the number is still parsed.
    return ParseHeadSymbolWith(
        p, end, info,
        [type](const char*& at, const char* to, std::string& item) {
            return type && TakeListItem(type->numPrefix, at, to, item);
        },
        [type](const char*& at, const char* to, std::string& item) {
            return type && TakeListItem(type->numSuffix, at, to, item);
        },
        limit);
}

int ParseHeadSymbol(const char* p, const char* end, HeadSymbolInfo& info, const HeadSymbolLists& lists,
                    const char* limit) {
    return ParseHeadSymbolWith(
        p, end, info,
        [&lists](const char*& at, const char* to, std::string& item) {
            return TakeListItem(lists.prefixes, at, to, item);
        },
        [&lists](const char*& at, const char* to, std::string& item) {
            return TakeListItem(lists.suffixes, at, to, item);
        },
        limit);
}

int ParseLineHead(const char* line, const char* end, HeadSymbolInfo& info, const CTypeProp* type) {
    info = HeadSymbolInfo{};
    info.lineStart = line;
    const char* p = line;
    while (p < end && (*p == ' ' || *p == '\t')) ++p;
    info.indentLength = static_cast<std::uint32_t>(p - line);
    info.indentText.assign(line, p);
    info.textStart = p;
    if (p >= end) return info.kind;

    // Numbering is tried before bullets, so a line that fits both is numbered.
    if (ParseHeadSymbol(p, end, info, type) != 0) {
        info.kind = kHeadKindNumbered;
        return info.kind;
    }
    // Not a heading after all: nothing of the attempt stays.
    HeadSymbolInfo plain;
    // The failed attempt may have set prefix, number or separator fields, so a fresh record takes
    // over only the indent. indentText has to be moved out before info is overwritten.
    plain.indentLength = info.indentLength;
    plain.indentText = std::move(info.indentText);
    plain.lineStart = line;
    plain.textStart = p;
    info = std::move(plain);
    int length = 0, index = 0, level = 0;
    if (type && FindListItem(type->blsString, std::string_view(p, static_cast<std::size_t>(end - p)), length, index,
                             level)) {
        // The list index tells which bullet it is; the kinds for none and numbered are negative,
        // so they cannot collide with it.
        info.kind = index;
        info.symbolLength = static_cast<std::uint32_t>(length);
        const char* q = p + length;
        while (q < end && *q == ' ') ++q;
        info.blanksAfter = static_cast<std::uint32_t>(q - (p + length));
        info.textStart = q;
    }
    return info.kind;
}
