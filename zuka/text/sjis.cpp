// The Shift-JIS byte tables and the shared value sets (sjis.h): the byte kinds and character classes,
// the position test, and the names of the character codes and line ends.
#include "zuka/text/sjis.h"

#include <cstring>
#include <iterator>

namespace {

// Letters and '_' are word characters, digits digits, as the "C" locale has them; nothing of 0x80 and
// above is a letter.
constexpr std::array<unsigned char, 256> kSingleByteClass = sjis_detail::MakeTable([](unsigned b) -> unsigned char {
    if (b < 0x20)
        return kClassControl;
    if (b == 0x20)
        return kClassBlank;
    if (b < 0x30)
        return kClassSymbol;
    if ((b >= 'A' && b <= 'Z') || (b >= 'a' && b <= 'z') || b == '_')
        return kClassWord;
    if (b >= '0' && b <= '9')
        return kClassDigit;
    return b < 0x80 ? kClassSymbol : kClassSingleOther;
});

// Lower bounds of the double-byte ranges, highest first; the first bound at or below the code wins.
struct DoubleByteRange {
    unsigned from;
    std::uint8_t cls;
};
constexpr DoubleByteRange kDoubleByteRanges[] = {
    {0x889F, kClassKanji},        {0x84BF, kClassDoubleOther}, {0x849F, kClassBoxDrawing},
    {0x8440, kClassCyrillic},     {0x839F, kClassGreek},       {0x8340, kClassKatakana},
    {0x829F, kClassHiragana},     {0x8260, kClassFullWidthLatin},
};

// Indexed by line-end code 0..3.
constexpr std::string_view kNewlineBytes[] = {"\r\n", "\n", "\r\r\n", "\r"};

// Indexed by character code 0..5.
constexpr const char* kShownNames[] = {"SJIS", "EUC", "JIS", nullptr, "Unicode", "UTF-8"};

template <std::size_t N>
bool NameOf(const CodeNameRow (&table)[N], std::uint8_t code, std::string& name)
{
    for (const CodeNameRow& row : table) {
        if (row.name != nullptr && row.code == code) {
            name = row.name;
            return true;
        }
    }
    return false;
}

template <std::size_t N>
bool CodeOf(const CodeNameRow (&table)[N], const char* name, std::uint8_t* code)
{
    if (name == nullptr)
        return false;
    for (const CodeNameRow& row : table) {
        if (row.name != nullptr && std::strcmp(row.name, name) == 0) {
            *code = static_cast<std::uint8_t>(row.code);
            return true;
        }
    }
    return false;
}

}  // namespace

bool IsLeadByteAt(const unsigned char* text, int pos)
{
    if (!IsSjisLeadByte(text[pos]))
        return false;
    int start = pos - 1;
    while (start >= 0 && IsSjisLeadByte(text[start]))
        --start;
    return (pos - start) % 2 == 1;
}

int GetByteKind(const unsigned char* text, int pos)
{
    if (pos > 0 && IsLeadByteAt(text, pos - 1))
        return IsSjisTrailByte(text[pos]) ? kByteTrail : kByteInvalidTrail;
    return IsSjisLeadByte(text[pos]) ? kByteLead : kByteSingle;
}

std::uint8_t GetDoubleByteClass(unsigned code)
{
    for (const DoubleByteRange& range : kDoubleByteRanges) {
        if (code >= range.from)
            return range.cls;
    }
    return kClassDoubleOther;
}

std::uint8_t GetSingleByteClass(unsigned char c)
{
    return kSingleByteClass[c];
}

std::string_view NewlineBytesOf(std::uint8_t code)
{
    return code < std::size(kNewlineBytes) ? kNewlineBytes[code] : kNewlineBytes[kNewlineCrLf];
}

bool NewlineNameOf(std::uint8_t code, std::string& name)
{
    return NameOf(g_newlineNameTable, code, name);
}

bool NewlineCodeOf(const char* name, std::uint8_t* code)
{
    return CodeOf(g_newlineNameTable, name, code);
}

bool CharsetNameOf(std::uint8_t code, std::string& name)
{
    return NameOf(g_charsetNameTable, code, name);
}

bool CharsetCodeOf(const char* name, std::uint8_t* code)
{
    return CodeOf(g_charsetNameTable, name, code);
}

const char* CharCodeShownName(std::uint8_t code)
{
    return code < std::size(kShownNames) ? kShownNames[code] : nullptr;
}

void MakeCaretNotation(std::string& out, std::string_view text)
{
    out.clear();
    out.reserve(text.size());
    for (const char c : text) {
        const auto b = static_cast<unsigned char>(c);
        if (b < 0x20) {
            out += '^';
            out += static_cast<char>(b + 0x40);
        } else {
            out += c;
        }
    }
}
