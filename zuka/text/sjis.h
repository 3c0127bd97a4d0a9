// Shift-JIS byte tables, the position test every text walker uses, the character classes that word
// boundaries compare, and the two value sets the whole program shares: the character code of a file and
// its line-end convention, with their name tables.
//
// The tables are fixed (never the C library's locale): 0xFD counts as a lead byte, and no byte of 0x80
// and above is a letter, so half-width katakana are class 15 whatever locale the process runs in.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <string_view>

namespace sjis_detail {

constexpr bool InLeadRange(unsigned b) { return (b >= 0x81 && b <= 0x9F) || (b >= 0xE0 && b <= 0xFD); }
constexpr bool InTrailRange(unsigned b) { return (b >= 0x40 && b <= 0x7E) || (b >= 0x80 && b <= 0xFD); }

template <typename Rule>
constexpr std::array<unsigned char, 256> MakeTable(Rule rule)
{
    std::array<unsigned char, 256> table{};
    for (unsigned b = 0; b < 256; ++b)
        table[b] = rule(b);
    return table;
}

}  // namespace sjis_detail

// 1 for a lead byte (0x81-0x9F, 0xE0-0xFD), else 0.
inline constexpr std::array<unsigned char, 256> g_sjisLeadTable =
    sjis_detail::MakeTable([](unsigned b) -> unsigned char { return sjis_detail::InLeadRange(b) ? 1 : 0; });
// 1 for a byte that may follow a lead byte (0x40-0x7E, 0x80-0xFD), else 0.
inline constexpr std::array<unsigned char, 256> g_sjisTrailTable =
    sjis_detail::MakeTable([](unsigned b) -> unsigned char { return sjis_detail::InTrailRange(b) ? 1 : 0; });
// Bytes a character takes when it starts with this byte: 2 for a lead byte, else 1.
inline constexpr std::array<unsigned char, 256> g_sjisCharSize =
    sjis_detail::MakeTable([](unsigned b) -> unsigned char { return sjis_detail::InLeadRange(b) ? 2 : 1; });

inline bool IsSjisLeadByte(unsigned char c) { return g_sjisLeadTable[c] != 0; }
inline bool IsSjisTrailByte(unsigned char c) { return g_sjisTrailTable[c] != 0; }

// Kinds of byte that GetByteKind reports.
enum : int {
    kByteInvalidTrail = -1,  // follows a lead byte but cannot be its trail byte
    kByteSingle = 0,
    kByteLead = 1,
    kByteTrail = 2,
};

// The kind of the byte at `pos` of a text that begins on a character boundary. Looks neither before
// `text` nor past `pos`; a lead byte at the end of a line is still kind 1.
int GetByteKind(const unsigned char* text, int pos);
inline int GetByteKind(const char* text, int pos)
{
    return GetByteKind(reinterpret_cast<const unsigned char*>(text), pos);
}

// The byte at `pos` begins a two-byte character: in a run of lead-range bytes the bytes pair off from the
// start of the run, so the answer follows from the parity of the run up to `pos`.
bool IsLeadByteAt(const unsigned char* text, int pos);
inline bool IsLeadByteAt(const char* text, int pos)
{
    return IsLeadByteAt(reinterpret_cast<const unsigned char*>(text), pos);
}

// Character classes. A caller finds a boundary between runs by comparing classes for equality; the
// double-byte classes (1-9) never coincide with the single-byte ones (10-15).
enum : std::uint8_t {
    kClassDoubleOther = 1,      // symbols, full-width digits and the rest below the letters
    kClassFullWidthLatin = 3,
    kClassHiragana = 4,
    kClassKatakana = 5,
    kClassGreek = 6,
    kClassCyrillic = 7,
    kClassBoxDrawing = 8,
    kClassKanji = 9,
    kClassControl = 10,
    kClassBlank = 11,
    kClassSymbol = 12,
    kClassDigit = 13,
    kClassWord = 14,            // ASCII letters and '_'
    kClassSingleOther = 15,     // every byte of 0x80 and above
};

// The class of a two-byte character given as lead byte * 256 + trail byte.
std::uint8_t GetDoubleByteClass(unsigned code);
// The class of a one-byte character.
std::uint8_t GetSingleByteClass(unsigned char c);

// The text with every control byte c (below 0x20) written as '^' and c + 0x40 ("deleted: ^I"). Trail
// bytes are never below 0x40, so a double-byte character passes whole.
void MakeCaretNotation(std::string& out, std::string_view text);

// ---- Character codes of files ---------------------------------------------------------------------
inline constexpr std::uint8_t kCharCodeSjis = 0;
inline constexpr std::uint8_t kCharCodeEuc = 1;
inline constexpr std::uint8_t kCharCodeJis = 2;
inline constexpr std::uint8_t kCharCodeAuto = 3;      // only as a file type's setting: detect on loading
inline constexpr std::uint8_t kCharCodeUtf16Le = 4;
inline constexpr std::uint8_t kCharCodeUtf8 = 5;
inline constexpr std::uint8_t kCharCodeNone = 255;    // not forced: detect

// ---- Line-end codes -------------------------------------------------------------------------------
inline constexpr std::uint8_t kNewlineCrLf = 0;
inline constexpr std::uint8_t kNewlineLf = 1;
inline constexpr std::uint8_t kNewlineCrCrLf = 2;
inline constexpr std::uint8_t kNewlineCr = 3;
inline constexpr std::uint8_t kNewlineUnknown = 255;  // no line end seen yet; written as CR LF

// The bytes written for a line-end code; CR LF for 255 and for any code outside the table.
std::string_view NewlineBytesOf(std::uint8_t code);

// ---- Name tables ----------------------------------------------------------------------------------
// Rows in a fixed order, ended by a row whose name is null: look-ups take the first match, so line end
// 255 reads as "CRLF" while the name "CRLF" sets 0.
struct CodeNameRow {
    const char* name;
    std::uint32_t code;
};

inline constexpr CodeNameRow g_newlineNameTable[] = {
    {"LF", kNewlineLf},  {"CRLF", kNewlineCrLf},      {"CRCRLF", kNewlineCrCrLf},
    {"CR", kNewlineCr},  {"CRLF", kNewlineUnknown},   {nullptr, 0},
};

// The Unicode codes by the names the status bar shows them by, UTF-16 also by its own name.
inline constexpr CodeNameRow g_charsetNameTable[] = {
    {"SJIS", kCharCodeSjis},
    {"JIS", kCharCodeJis},
    {"EUC", kCharCodeEuc},
    {"UTF-8", kCharCodeUtf8},
    {"Unicode", kCharCodeUtf16Le},
    {"UTF-16", kCharCodeUtf16Le},
    {nullptr, 0},
};

// Sets `name` to the name of a line-end code; false, and `name` untouched, when no row has the code.
bool NewlineNameOf(std::uint8_t code, std::string& name);
// Sets `*code` from a name compared byte for byte (case-sensitively); false and no change otherwise.
bool NewlineCodeOf(const char* name, std::uint8_t* code);
// The same for character codes; code 3 (detection) has no name row.
bool CharsetNameOf(std::uint8_t code, std::string& name);
bool CharsetCodeOf(const char* name, std::uint8_t* code);

// The text a character code is shown as in titles and lists ("Unicode" for UTF-16LE); null for 3 and
// 255, which name no code of a file.
const char* CharCodeShownName(std::uint8_t code);

// ---- Choice order ---------------------------------------------------------------------------------
// Lists of choices present the codes as SJIS, EUC, JIS, Unicode, UTF-8, automatic.
inline constexpr std::uint8_t g_charCodeOfChoice[6] = {kCharCodeSjis,    kCharCodeEuc,  kCharCodeJis,
                                                       kCharCodeUtf16Le, kCharCodeUtf8, kCharCodeAuto};
// Indexed by code 0..5.
inline constexpr std::uint8_t g_choiceOfCharCode[6] = {0, 1, 2, 5, 3, 4};
