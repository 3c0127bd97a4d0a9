// zkfind: the search engine. One CZkFind holds one compiled pattern: plain (double-byte aware
// Boyer-Moore-Horspool), regular expression (an automaton of at most 64 states) or fuzzy (Japanese
// normalisation over a bit-parallel search). Text is Shift-JIS; the byte at `end` must be readable
// (normally the zero that ends a std::string), since the word-end and $ tests look at it.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#define ZKFIND_API __attribute__((visibility("default")))

// Flags of CZkFind::setup.
constexpr int FIND_REGEX = 0x00001;            // the pattern is a regular expression
constexpr int FIND_IGNORE_CASE = 0x00002;      // letters compare without case
constexpr int FIND_FOLD_WIDTH = 0x00004;       // half-width characters equal their full-width forms
constexpr int FIND_FOLD_KANA = 0x00008;        // hiragana equal katakana
constexpr int FIND_FOLD_DASH = 0x00010;        // the full-width minus equals the long-vowel mark
constexpr int FIND_FOLD_KANJI = 0x00020;       // five kanji variants equal their common forms
constexpr int FIND_FOLD_SMALL_KANA = 0x00040;  // selects the fuzzy engine and has no other effect
constexpr int FIND_FOLD_DIJI = 0x00080;        // voiced chi and tsu equal voiced shi and su
constexpr int FIND_FOLD_VA = 0x00100;          // vu with a small vowel equals the ba row
constexpr int FIND_FOLD_TI = 0x00200;          // te or tsu with a small i equals chi
constexpr int FIND_FOLD_DI = 0x00400;          // de with a small i equals ji
constexpr int FIND_SKIP_LONG_VOWEL = 0x00800;  // long-vowel marks in the text are ignored
constexpr int FIND_SKIP_PUNCT = 0x01000;       // the separators . - _ / and the middle dot are ignored
constexpr int FIND_SKIP_BLANK = 0x02000;       // blanks are ignored
constexpr int FIND_REPEAT_MARK = 0x04000;      // repetition marks stand for the character before them
constexpr int FIND_SUBMATCH = 0x10000;         // record the texts of groups 1 to 9
constexpr int FIND_WORD_START = 0x20000;       // matches must begin at a word boundary
constexpr int FIND_WORD_END = 0x40000;         // matches must end at a word boundary
constexpr int FIND_VI_GROUPING = 0x80000;      // \( \) group and ( ) are literal

// The bits that select the fuzzy engine when FIND_REGEX is not given.
constexpr int FIND_FUZZY_MASK = 0x7FFE;

class CRegexp;
class CRegexpItem;
class CRegexpList;
struct SNFAitem;

class ZKFIND_API CZkFind {
public:
    CZkFind();
    ~CZkFind();
    CZkFind(const CZkFind&) = delete;
    CZkFind& operator=(const CZkFind&) = delete;

    // Compiles a pattern of 1 to 128 bytes; false with m_errorCode / m_errorMessage on failure.
    bool setup(const char* pattern, int flags);
    // The first match that starts at or after `from` within [begin, end). Adds to m_lineCount the
    // separator bytes between `from` and the match start (up to `end` when there is none).
    bool doSearch(const char* begin, const char* end, const char* from);
    bool doSearch(const char* text, int length, int position);
    // The last match that starts before `from`.
    bool doSearchBackward(const char* begin, const char* end, const char* from);
    bool doSearchBackward(const char* text, int length, int position);
    // Regular expressions only: a match that begins exactly at p.
    bool isMatch(const char* p, const char* end);

    int32_t m_errorCode = 0;
    std::string m_errorMessage;
    const char* m_matchBegin = nullptr;
    const char* m_matchEnd = nullptr;
    bool m_beginLine = false;
    bool m_endLine = false;
    bool m_wordBegin = false;
    bool m_wordEnd = false;
    char m_lineSeparator = 0;
    // Off where only matches are wanted: the search then counts no line ends on its way.
    bool m_countLines = true;
    int32_t m_lineCount = 0;
    int32_t m_groupFound = 0;

protected:
    // Per group, while recording: inside-flag, start and end offsets.
    bool m_groupInside[9] = {};
    int32_t m_groupStart[9] = {};
    int32_t m_groupEnd[9] = {};

public:
    std::string m_groupText[9];

protected:
    using StrstrFn = const char* (CZkFind::*)(const char* begin, const char* end, const char* from);

    int32_t m_skipTable[256] = {};
    int32_t m_rareFirst = 0;   // plain search: the two pattern bytes least likely in text, that
    int32_t m_rareSecond = 0;  // the scan looks for sixteen windows at a time
    uint32_t m_flags = 0;
    int32_t m_patternLength = 0;
    StrstrFn m_strstr = nullptr;
    int32_t m_positionCount = 0;  // regular expression: last state; fuzzy search: positions
    uint64_t m_acceptMask = 0;
    int32_t m_stateCount = 0;
    char m_pattern[129] = {};
    bool m_repeatFlags[64] = {};
    bool m_skipCode00[256] = {};
    bool m_skipCode81[256] = {};
    int32_t m_positionCodes[64] = {};
    // Fuzzy search, per byte: 1 a one-byte character and 2 a lead byte whose character folds to
    // itself, alone; 0 one the full folding must read.
    uint8_t m_foldPlain[256] = {};
    // Fuzzy search: the bytes that locate a character folding to the first position (a one-byte form
    // itself, the second byte of a double-byte form), at most eight; none when the scan may not skip.
    int32_t m_startKeyCount = 0;
    uint8_t m_startKeys[8] = {};
    // Per byte: 1 a one-byte form starts at it, 2 it ends a double-byte form (with a lead byte of
    // m_startLeads before it), both or 0; 4 and 8 the same of the second position's forms, with no set
    // of lead bytes (a first form is worth the full scan only before one of them).
    uint8_t m_startKeyKind[256] = {};
    uint64_t m_startLeads[4] = {};
    // Per byte: the states (fuzzy search: the positions, inverted) a one-byte character fits.
    uint64_t m_sbClass[256] = {};
    // Double-byte classes, compactly: lead rows (0x80-0x9F, 0xE0-0xFF) that hold the same 192
    // entries (second bytes 0x40-0xFF) share one row of m_dbRows; m_dbRowIndex picks it.
    uint8_t m_dbRowIndex[64] = {};
    std::vector<uint64_t> m_dbRows;
    // Lexer state.
    uint8_t m_token = 0;
    uint16_t m_tokenValue = 0;
    uint8_t m_currentByte = 0;
    const char* m_nextByte = nullptr;
    const char* m_patternEnd = nullptr;
    bool m_escaped = false;
    int32_t m_groupCount = 0;
    uint64_t m_groupMask[9] = {};
    std::unique_ptr<CRegexp> m_regexp;
    std::unique_ptr<SNFAitem[]> m_states;  // 65 states, index 0 the start state
    uint64_t m_startSet = 0;               // closure of the start state
    // Per byte, while only the start set is live: 0 a one-byte character that starts nothing, 1 a
    // lead byte whose characters start nothing, 2 a character that must be stepped.
    uint8_t m_idleStep[256] = {};
    // The bytes m_idleStep marks 2, the ones an idle scan must stop at; when there are few, the scan
    // looks for them directly.
    int32_t m_idleStopCount = 0;
    uint8_t m_idleStops[4] = {};
    // When every character that can begin a match is the one stop, a lead byte, with one of a few second
    // bytes, the idle scan looks for those pairs: in Japanese text the lead alone is met at every kana.
    int32_t m_idlePairCount = 0;
    uint8_t m_idlePairSeconds[3] = {};
    bool m_anchorsOnly = false;            // a regular expression of anchors alone
    int32_t m_ejBytes = 0;                 // bytes of a state set the epsilon tables need
    uint64_t m_ejTable[8][256] = {};
    uint64_t m_rejTable[8][256] = {};

    // Engine selection and shared tests.
    void countSeparators(const char* from, const char* to);
    bool isWordStart(const char* base, const char* p, const char* end) const;
    bool isWordEnd(const char* base, const char* p, const char* end) const;
    bool wordBoundary(const char* base, const char* p, const char* end, bool atEnd) const;
    uint64_t classOf(const char*& p, const char* end) const;
    uint64_t classAt(const char* p, int size) const;
    void clearDbClasses(uint64_t fill);
    void storeDbRow(int row, const uint64_t* entries);

    // Plain search.
    void bmh_setup();
    const char* bmh_strstr(const char* from, const char* end);
    const char* bmh_dbcs_strstr(const char* begin, const char* end, const char* from);

    // Regular-expression parser.
    void yylex();
    bool yyparse(CRegexp& sequence, bool topLevel);
    bool yyparse_item(CRegexp& sequence, bool& lastWasChar);
    bool yyparse_charset(CRegexpItem& item);
    bool yyparse_list(CRegexpItem& item);
    bool parseFailed(int code);

    // Automaton construction.
    bool regexp_setup(const char* pattern);
    bool translateToNFA();
    bool toNFA(const CRegexp& sequence, int& last);
    bool toNFA(const CRegexpItem& item, int& last);
    bool toNFA(const CRegexpList& list, int& last, int groupStart);
    bool newState(int& last, uint8_t kind);
    void toRevNFA();
    void mergeEpsilonJump();
    void mergeREpsilonJump();
    void regexp_nfa_setup();
    void ejtable_setup();
    void rejtable_setup();
    static int leadbyteToDbcscv(unsigned char lead);
    bool stateAccepts(const SNFAitem& state, unsigned normalised, unsigned code) const;
    uint64_t ejump(uint64_t set) const;
    uint64_t rejump(uint64_t set) const;
    bool tooManyStates();
    bool anchorsOnlySetup();

    // Matching.
    uint64_t acceptBits() const;
    const char* skipIdle(const char* p, const char* end) const;
    const char* regexp_strstr(const char* begin, const char* end, const char* from);
    const char* regexp_begline_strstr(const char* begin, const char* end, const char* from);
    const char* regexp_endline_strstr(const char* begin, const char* end, const char* from);
    const char* earliestStart(const char* from, const char* q, uint64_t states) const;
    const char* leftmostBySimulation(const char* lowest, const char* known, const char* end) const;
    const char* longestFrom(const char* start, const char* end, const char* base, bool needLineEnd,
                            uint64_t* history, int& steps);
    void checkSubmatch(const char* base, const char* start, const uint64_t* history, int steps);
    void checkSubmatch2(const char* start, const char* end, const uint64_t* history, int steps);
    void storeGroupTexts(const char* base, bool countFound);
    void clearGroupTexts();

    // Fuzzy search.
    unsigned normalize(unsigned code) const;
    void setup_skipCodeTable();
    bool isSkipCode00(unsigned char c) const;
    bool isSkipCode81(unsigned code) const;
    int normHyoukiyure(unsigned char lead, unsigned char second, const char*& cursor, const char* end) const;
    int normHyoukiyure(unsigned char c, const char*& cursor, const char* end, bool& mark) const;
    int normDiJi(unsigned char c, const char*& cursor, const char* end) const;
    unsigned char normDiJi(unsigned char second) const;
    unsigned char toZenkakuDakutenKana(unsigned char kana, unsigned char mark) const;
    int foldNext(const char*& p, const char* end, unsigned codes[2]) const;
    bool bitmap_dbcs_setup(const char* pattern);
    const char* bitmap_dbcs_strstr(const char* begin, const char* end, const char* from);
    void startKeysSetup();
    const char* nextStartCandidate(const char* p, const char* end) const;
};
