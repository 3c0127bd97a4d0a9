// zkutil: Shift-JIS character tests, case and width tables, and text conversions shared by the editor,
// the search engine and the script engine. Text is Shift-JIS (code page 932) unless a name says otherwise.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

// ---- What a code conversion had to do beyond a faithful copy -------------------------------------
// Nothing vanishes silently: a conversion that could not carry a character writes '?' and reports
// ZK_CONV_LOST; one that used a one-way mapping (U+301C to 0x8160 and the like) reports
// ZK_CONV_SUBSTITUTED. Both bits may be set.
enum : unsigned {
    ZK_CONV_EXACT = 0,
    ZK_CONV_SUBSTITUTED = 1u,
    ZK_CONV_LOST = 2u,
    // Every character came through, but the text converted back gives other bytes than it came from:
    // JIS whose escapes are not the ones the JIS encoder writes (another set's escape for a character
    // Shift-JIS holds, a redundant or missing escape, a line left in two-byte mode).
    ZK_CONV_RESHAPED = 4u,
};

// ---- Classification ------------------------------------------------------------------------------
bool isDBCSLeadByte(unsigned char c);    // 0x81-0x9F, 0xE0-0xFC
bool isDBCSSecondByte(unsigned char c);  // 0x40-0x7E, 0x80-0xFC
int dbcsCharSize(unsigned char c);       // 2 for a lead byte, else 1
bool dbcs_iscsym(unsigned char c);       // ASCII letter, digit or '_'
// The kind of the byte at `index` of a text that starts on a character boundary at `base`:
// 0 a one-byte character, 1 the first and 2 the second byte of a double-byte character. A lead
// byte pairs only with a valid trail byte (a line end after a lone lead byte is 0); no byte after
// `index` is read, and an index below 0 reads nothing and gives 0.
int getCharType(const char* base, int index);
// A class of the double-byte character lead*256+trail, compared only for equality.
int getDBcharType(unsigned code);

// ---- Hexadecimal ---------------------------------------------------------------------------------
bool isHexChar(int c);
int toHexVal(int c);   // value 0-15 of a hexadecimal digit, 0 for anything else
char toHexStr(int v);  // upper-case digit of the low four bits

// ---- Tables (256 entries each) -------------------------------------------------------------------
extern const unsigned char toLowerTable[256];            // lower case of a byte (ASCII letters only)
extern const unsigned char DBCStoLowerTable[256];        // by trail of lead 0x82: full-width a-z for A-Z,
                                                         // every other trail byte itself
extern const unsigned char DBCStoUpperTable[256];        // by trail of lead 0x82: full-width A-Z for a-z,
                                                         // every other trail byte itself
extern const unsigned char DBCS_hiraganaToKanaTable[256];// by trail of lead 0x82: katakana trail (lead 0x83), 0 none
extern const unsigned short toZenkakuTable[256];         // full-width code of a one-byte character, 0 none
extern const unsigned char toHankakuTable81[256];        // by trail of lead 0x81: half-width byte, 0 none
extern const unsigned short toHankakuTable83[256];       // by trail of lead 0x83: kana byte, or kana | mark << 8
extern const unsigned char kanaDakutenTable[256];        // by half-width kana: voiced katakana trail (0x83), 0 none
extern const unsigned char kanaHanDakutenTable[256];     // by half-width kana: semi-voiced katakana trail, 0 none
extern const unsigned char dbcsBaVaTable[256];           // by trail of a lead-0x83 small vowel: trail of the
                                                         // ba-row katakana equal to vu plus it, 0 none

// ---- Range conversions ---------------------------------------------------------------------------
// Each converts [begin, end) into `out` and returns true when anything changed; only then is `out`
// meant to be used. A range conversion never reads outside [begin, end).
bool transToZenkaku(const char* begin, const char* end, std::string& out);
bool transToHankaku(const char* begin, const char* end, std::string& out);
bool transToZenkakuKana(const char* begin, const char* end, std::string& out);
bool transToHankakuKana(const char* begin, const char* end, std::string& out);
bool transToZenkakuAlnum(const char* begin, const char* end, std::string& out);
bool transToHankakuAlnum(const char* begin, const char* end, std::string& out);
bool transToZenkakuDigit(const char* begin, const char* end, std::string& out);
bool transToHankakuDigit(const char* begin, const char* end, std::string& out);
bool transHiraKana(const char* begin, const char* end, std::string& out);
bool transKanaHira(const char* begin, const char* end, std::string& out);
bool transToUpper(const char* begin, const char* end, std::string& out);
bool transToLower(const char* begin, const char* end, std::string& out);
bool transTextHtml(const char* begin, const char* end, std::string& out);
bool transHtmlText(const char* begin, const char* end, std::string& out);
bool transSpaceZenHan(const char* begin, const char* end, std::string& out);
bool transSpaceHanZen(const char* begin, const char* end, std::string& out);
// Tabs to blanks and back, with tab stops every `tabWidth` columns from `begin` and from each line
// end inside the range.
bool transTabSpace(const char* begin, const char* end, std::string& out, int tabWidth = 8);
bool transSpaceTab(const char* begin, const char* end, std::string& out, int tabWidth = 8);

// Code conversions of a range. `status`, when given, receives ZK_CONV_* bits. EUC-JP and JIS carry
// JIS X 0208 and half-width kana (in JIS as 8-bit bytes); the NEC and IBM rows and the user area of
// code page 932 have no place there and become '?'.
//
// EUC-JP's three-byte characters (0x8F and two bytes 0xA1-0xFE) read as the code page's codes where it
// holds the character (the IBM extension kanji and symbols that EUC-JP-MS writes so), else as '?'.
// Reading notes in `threeByte` (when given; kept sorted, each once) the two bytes after 0x8F of each
// such character it read; writing gives a code that has a three-byte form noted there that form, so
// that a text read from a file goes back as the file had it. Other codes of the IBM rows go out as
// their twins in the arithmetic rows.
bool trans_SJIS_EUC(const char* begin, const char* end, std::string& out, unsigned* status = nullptr,
                    const std::vector<std::uint16_t>* threeByte = nullptr);
bool trans_EUC_SJIS(const char* begin, const char* end, std::string& out, unsigned* status = nullptr);
// EUC-JP to Shift-JIS into a buffer of the caller's with room for `length` bytes, which may be `text`
// itself (the output never runs ahead of the input); returns the end of the output. A character cut at
// the very end is a broken one.
char* eucToSjisBuffer(const char* text, std::size_t length, char* out, unsigned& status,
                      std::vector<std::uint16_t>* threeByte = nullptr);
// The code page 932 code of a three-byte character of EUC-JP (the two bytes after 0x8F), 0 when the
// code page does not hold it.
unsigned eucThreeByteToSjis(unsigned twoBytes);
// JIS also reads the JIS X 0213 planes (ESC $ ( O, Q and P) for the characters code page 932 holds.
// Every escape is taken out; one this library cannot read, and a stray ESC, is a lost character, and
// so is each character of a set it does not carry. `shiftState`, when given, is the set in force at
// `begin` (0, one-byte, at the start of a text) and receives the one in force at `end`, so that a text
// read a line at a time keeps a set that runs on past a line end.
bool trans_JIS_SJIS(const char* begin, const char* end, std::string& out, unsigned* status = nullptr,
                    int* shiftState = nullptr);
// A raw ESC in the Shift-JIS text is a lost character: written as it is it would begin an escape.
// `romanLetter` ends the escapes back to one-byte characters inside the text (ESC ( B or ESC ( J);
// the escape that closes a text still in two-byte mode is always ESC ( B. Callers mostly pass 'B'.
bool trans_SJIS_JIS(const char* begin, const char* end, std::string& out, char romanLetter,
                    unsigned* status = nullptr);

// ---- In-place conversions ------------------------------------------------------------------------
// Each returns ZK_CONV_* bits.
unsigned trans_SJIS_EUC(std::string& text);
unsigned trans_SJIS_JIS(std::string& text);
unsigned trans_EUC_SJIS(std::string& text);
unsigned trans_JIS_SJIS(std::string& text);
unsigned trans_SJIS_Unicode(std::string& text);  // afterwards UTF-16LE bytes; size() counts bytes

// The selection conversions by code 0-21 (tabs and blanks, kana, width, case, HTML, JIS, EUC); a code
// above 21 converts nothing. True when the text changed.
bool doTranslate(int code, std::string& text);

// ---- The code-page-932 codec ---------------------------------------------------------------------
namespace zk {

// The character of a one-byte code (below 0x100) or of the pair lead*256+trail; -1 when the code has
// no character.
int cp932ToUnicode(unsigned code);
// The code of a BMP character: a byte (below 0x100) or lead*256+trail; -1 when code page 932 has no
// code for it. `oneWay` is set when the code does not decode back to the same character.
int unicodeToCp932(char32_t ch, bool* oneWay = nullptr);

// Whole strings. Shift-JIS to UTF-16 (units) and back; ZK_CONV_* bits. An invalid pair or a lone lead
// byte becomes '?'; a lead byte is paired only with a valid trail byte, so the byte after a lone
// lead byte (a line end in particular) is decoded on its own.
unsigned sjisToUtf16(const char* text, std::size_t length, std::u16string& out);
unsigned utf16ToSjis(const char16_t* units, std::size_t count, std::string& out);
// UTF-8 to Shift-JIS and back for the operating system and the window system. A character outside the
// BMP or without a code becomes '?' (ZK_CONV_LOST); a broken sequence is one '?' and never swallows
// the bytes after it.
// `out` may be the string that holds `text`.
unsigned sjisToUtf8(const char* text, std::size_t length, std::string& out);
// The same conversion into a buffer of the caller's with room for 3 * length + 3 bytes, for a caller
// that builds a large text of its own a piece at a time; returns the end of the output. A lead byte
// at the very end is a lone one: a piece should end where no character continues.
char* sjisToUtf8Buffer(const char* text, std::size_t length, char* out, unsigned& status);
unsigned utf8ToSjis(const char* text, std::size_t length, std::string& out);
// The same conversion into a buffer of the caller's with room for `length` bytes, which may be `text`
// itself (the output never runs ahead of the input); returns the end of the output. A sequence cut at
// the very end is a broken one: a piece should end where no character continues.
char* utf8ToSjisBuffer(const char* text, std::size_t length, char* out, unsigned& status);
// UTF-16LE units to UTF-8 and back. A surrogate pair becomes one four-byte sequence; a lone surrogate,
// a broken sequence, or a four-byte sequence (outside the BMP, which the UTF-16 side of Shift-JIS
// never needs) on the way back becomes '?' with ZK_CONV_LOST, and never swallows the bytes after it.
unsigned utf16ToUtf8(const char16_t* units, std::size_t count, std::string& out);
unsigned utf8ToUtf16(const char* text, std::size_t length, std::u16string& out);
// True when the Shift-JIS text survives the trip to UTF-8 and back unchanged (names for the OS).
bool sjisRoundTrips(const std::string& text);

}  // namespace zk
