// Line-head symbols: the bullets of a file type's list and numbered headings (1., 1.2.3, 第3章, ①,
// Ⅳ, 三, ii, b)). The layout indents wrapped rows under the text after the symbol; the line-head
// commands and the outline analysis step, renumber and borrow symbols with the same parser.
#pragma once

#include <cstdint>
#include <string>

class CTypeProp;

// Number styles; 0 is no number.
inline constexpr std::uint8_t kHeadNumberDecimal = 1;     // 12, 007
inline constexpr std::uint8_t kHeadNumberFullWidth = 2;   // full-width digits
inline constexpr std::uint8_t kHeadNumberCircled = 3;     // ① .. ⑳
inline constexpr std::uint8_t kHeadNumberRoman = 4;       // Ⅰ .. Ⅹ
inline constexpr std::uint8_t kHeadNumberKanji = 5;       // 一 .. 十
inline constexpr std::uint8_t kHeadNumberSmallRoman = 6;  // i .. xx
inline constexpr std::uint8_t kHeadNumberSmallLetter = 7; // a = 0 .. z
inline constexpr std::uint8_t kHeadNumberLetter = 8;      // A = 0 .. Z

// 一 二 三 四 五 六 七 八 九 十, as the double-byte codes of the numbers 1 .. 10.
inline constexpr unsigned kKanjiNumerals[] = {0x88EA, 0x93F1, 0x8E4F, 0x8E6C, 0x8CDC, 0x985A, 0x8EB5, 0x94AA, 0x8BE3, 0x8F5C};

inline constexpr int kHeadKindNone = -1;
inline constexpr int kHeadKindNumbered = -2;

// The parsed head of one line. The pointers point into the parsed text.
struct HeadSymbolInfo {
    std::uint32_t indentLength = 0;  // bytes of leading spaces and tabs
    int kind = kHeadKindNone;        // kHeadKindNone, kHeadKindNumbered, or the bullet's index in the list
    std::uint32_t symbolLength = 0;  // the bullet, or a heading from its prefix to its suffix
    std::uint32_t blanksAfter = 0;   // spaces after the symbol
    std::string indentText;
    std::string prefix;              // the number prefix found (escapes resolved), or empty
    std::string suffix;              // the number suffix found, or empty
    const char* lineStart = nullptr;
    const char* textStart = nullptr;  // after the symbol and its spaces
    std::uint8_t style = 0;
    std::uint8_t width = 0;           // digits of a zero-padded decimal number, else 0
    const char* numberStart = nullptr;  // the last number component
    std::uint32_t number = 0;
    const char* separatorPos = nullptr;  // after the last component: its separator, or the component's end
    std::uint32_t separatorLength = 0;   // 0 none, 1 for '.' or '-', 2 for the full-width ones
    const char* prevSeparatorPos = nullptr;  // the separator before the last component, or null
    std::uint32_t prevSeparatorLength = 0;
};

// The style and the number of the last formatted head number, which the parser reads to tell the
// letters i, v and x of lettered numbering from Roman numerals. One record for the process; the
// formatter sets it.
struct LastHeadNumber {
    std::uint8_t style = 0;
    std::uint32_t number = 0;
};
LastHeadNumber GetLastHeadNumber();
void SetLastHeadNumber(std::uint8_t style, std::uint32_t number);

// Reads one number component at p (no further than `limit`); p moves past it. Returns the style, or
// 0, with p unchanged, when no number stands there; more than nine digits set `overflow` and give 0.
int ParseHeadNumber(const char*& p, const char* limit, std::uint32_t& number, std::uint8_t& width, bool& overflow);

// Reads '.', '-', "．" or "－" at p; p moves past it.
bool ParseNumberSeparator(const char*& p, const char* limit, int& length);

// A numbered heading from the symbol start p: prefix, number components, suffix, the spaces after
// them. Returns the style, 0 when the text is no numbered heading. `end` is the end bound that
// textStart may not pass; the text is read no further than `limit` (end when null), which lets a
// caller bound the heading at the cursor while the number itself may run on.
int ParseHeadSymbol(const char* p, const char* end, HeadSymbolInfo& info, const CTypeProp* type,
                    const char* limit = nullptr);
// The same with the type's number prefix and suffix lists read once ahead (CParsedList of numPrefix
// and numSuffix; null for an empty list): for a caller that parses every line of a document.
class CParsedList;
struct HeadSymbolLists {
    const CParsedList* prefixes = nullptr;
    const CParsedList* suffixes = nullptr;
};
int ParseHeadSymbol(const char* p, const char* end, HeadSymbolInfo& info, const HeadSymbolLists& lists,
                    const char* limit = nullptr);

// The head of the line [line, end): leading blanks, then a numbered heading or a bullet of the type's
// list. Returns info.kind.
int ParseLineHead(const char* line, const char* end, HeadSymbolInfo& info, const CTypeProp* type);
