// The character classes that word motion tells apart over Shift-JIS text, decided by code ranges of
// code page 932 alone (never the C library's locale), and the tests every motion asks of a byte.
#pragma once

#include <cstdint>

enum class WordClass : std::uint8_t {
    kBlank,             // space, tab
    kAsciiWord,         // letters, digits, '_'
    kHalfWidthKana,     // single bytes 0xA1-0xDF
    kAsciiSymbol,       // the rest below 0x80 but CR and LF (control bytes too), and 0xFE, 0xFF
    kLineEnd,           // CR, LF
    kOtherSingle,       // any other single byte, a lead byte without a legal trail byte among them
    kJisSymbol,         // 0x8141-0x81AC but 0x817F: the long-vowel mark and the iteration marks too
    kHiragana,
    kKatakana,
    kKanji,
    kFullWidthLatin,
    kFullWidthDigit,
    kIdeographicSpace,
    kOtherDouble,       // Greek, Cyrillic, box drawing...: each one is a word by itself
};

inline constexpr unsigned kLongVowelMark = 0x815B;      // ー continues a katakana run
inline constexpr unsigned kIterationMarkFirst = 0x8152;  // ヽ ヾ ゝ ゞ 〃 仝 々 continue kana and kanji runs
inline constexpr unsigned kIterationMarkLast = 0x8158;
inline constexpr unsigned kKanjiTeki = 0x9349;           // 的, which may end a kanji run

// appOptions bits of the word rules.
inline constexpr std::uint32_t kAppOptionWordEndsAfterTeki = 0x200000;
inline constexpr std::uint32_t kAppOptionWordTakesOkurigana = 0x10000000;
inline constexpr std::uint32_t kAppOptionWordTakesSymbols = 0x20000000;

// Lead 0x81-0x9F or 0xE0-0xFC with trail 0x40-0x7E or 0x80-0xFC.
bool IsLegalDoubleByte(unsigned char lead, unsigned char trail);
// The class of a legal double-byte character given as lead byte * 256 + trail byte.
WordClass DoubleByteWordClass(unsigned code);
// The class of a byte taken as a single-byte character.
WordClass SingleByteWordClass(unsigned char c);

bool IsWordStartChar(unsigned char c);   // a letter, '_' or a digit
bool IsWordChar(unsigned char c);        // a letter, a digit or '_'
bool IsWordSymbolChar(unsigned char c);  // an ASCII symbol of word motion
bool IsBlankOrLineEnd(unsigned char c);  // space, tab, CR, LF
bool IsKanji(unsigned code);             // JIS levels 1 and 2 with a legal trail byte
inline bool IsIterationMark(unsigned code) { return code >= kIterationMarkFirst && code <= kIterationMarkLast; }
