// Colouring rules of a file type: each names a reserved-word set or holds a regular expression, with a
// colour, a bold flag, a case rule and the kind of place in the text where it applies. A type tries its
// rules in list order at each word start; the first that matches wins. Also the comma lists with
// backslash escapes that the settings share (bullets, heading prefixes, key words).
// User-interface thread only.
#pragma once

#include <array>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "platform/base/types.h"

class CResWordSet;
class CResWordSetMap;
class CZkFind;

// Bits of CKeywordRule::flags.
inline constexpr BYTE KWRULE_BOLD = 0x1;
inline constexpr BYTE KWRULE_IGNORE_CASE = 0x2;

// Bits of the colouring state word that decide where a rule applies.
inline constexpr DWORD KWSTATE_HTML_TAG = 0x1;
inline constexpr DWORD KWSTATE_DQ_STRING = 0x10;
inline constexpr DWORD KWSTATE_SQ_STRING = 0x20;
inline constexpr DWORD KWSTATE_PHP_BLOCK = 0x1000;     // inside "<?"
inline constexpr DWORD KWSTATE_SCRIPT_BLOCK = 0x2000;  // inside "<script"
inline constexpr DWORD KWSTATE_ASP_BLOCK = 0x4000;     // inside "<%"

// Position classes: 0 plain text, 1 inside a string, 2 an HTML tag, 3 a script block, 4 a "<?" block,
// 5 a "<%" block (2 to 5 outside strings), 6 and above everywhere.
bool PositionClassAllows(BYTE posClass, DWORD state);

class CKeywordRule {
public:
    // An empty word-set rule: no flags, class 0, colour 0, no set, no pattern.
    CKeywordRule();
    // A copy compiles its own pattern and shares the (unowned) bound set.
    CKeywordRule(const CKeywordRule& other);
    CKeywordRule& operator=(const CKeywordRule& other);
    CKeywordRule(CKeywordRule&& other) noexcept;
    CKeywordRule& operator=(CKeywordRule&& other) noexcept;
    ~CKeywordRule();

    // The one-line text form: "keyword" or "regexp", a tab, the set name or the pattern, a tab, the
    // colour as %08x, a tab, the position class and the flags as %02x%02x.
    void Format(std::string& out) const;
    // Fills the rule from a text form and binds it to sets (none when null). False, with the rule
    // unchanged, for a text without two tabs.
    bool Parse(std::string_view text, const CResWordSetMap* sets = nullptr);
    // Regular-expression rules: compiles the pattern; compiled tells whether it could be.
    void CompilePattern();
    // Word-set rules with a name: the set of that name in sets (or none); otherwise none.
    void BindWordSet(const CResWordSetMap* sets);

    // Whether the rule matches at p, with left bytes to the line end (the byte at p + left readable),
    // state the colouring state word and offset the position in its line. On a match, length takes the
    // match's byte count, colour the rule's colour and bold the bold flag.
    bool Match(const char* p, int left, DWORD state, int offset, int& length, COLORREF& colour, bool& bold) const;

    BYTE isRegexp = 0;
    BYTE flags = 0;       // KWRULE_*
    BYTE posClass = 0;
    BYTE compiled = 0;
    COLORREF color = 0;
    std::string pattern;   // regular-expression rules
    std::string setName;   // word-set rules
    CResWordSet* boundSet = nullptr;  // not owned: the map owns it; rebound before each paint

private:
    std::unique_ptr<CZkFind> m_find;  // the compiled pattern
};

// The rules of a type in priority order.
class CKeywordRuleList {
public:
    using Rules = std::vector<CKeywordRule>;

    // Parses text and appends the rule; false, adding nothing, when the text is not a rule.
    bool AddFromText(std::string_view text, const CResWordSetMap* sets = nullptr);
    void Add(const CKeywordRule& rule) { m_rules.push_back(rule); }
    // One text form per rule, in order, appended.
    void GetTexts(std::vector<std::string>& texts) const;
    // Replaces the rules by those the lines give; lines that are no rule are passed over.
    void SetTexts(const std::vector<std::string>& texts, const CResWordSetMap* sets = nullptr);
    void BindWordSets(const CResWordSetMap* sets);
    // The first rule that matches, as CKeywordRule::Match.
    bool Match(const char* p, int left, DWORD state, int offset, int& length, COLORREF& colour, bool& bold) const;

    void RemoveAll() { m_rules.clear(); }
    bool IsEmpty() const { return m_rules.empty(); }
    std::size_t GetCount() const { return m_rules.size(); }
    Rules& rules() { return m_rules; }
    const Rules& rules() const { return m_rules; }
    // The most bytes from a place that Match reads there (the byte after a word included); -1 when a
    // regular expression may read on to the end of the line.
    int Reach() const;

private:
    Rules m_rules;
};

// Comma lists: items separated by ','; a backslash makes the next byte part of the item; two-byte
// characters are taken whole. An item may begin with a level prefix, a digit and ':' (0 gives level 0,
// 1..9 give 2..10; no prefix is level 1), which is not part of its text.

// 0 for an empty list, else 1 plus one for each comma that ends a non-empty item.
int CountListItems(std::string_view list);
// Item n (0-based, empty items not counted) without its level prefix, escapes resolved; false, with
// item empty, when there is no such item.
bool GetListItem(std::string_view list, int n, std::string& item);
// The first non-empty item whose stored bytes begin text: its stored length, its number among the
// non-empty items and its level.
bool FindListItem(std::string_view list, std::string_view text, int& length, int& index, int& level);

// A comma list read once, for callers that look many texts up in the same list (an analysis of a
// whole document): Find and Item answer as FindListItem and GetListItem on the list it was made of.
class CParsedList {
public:
    CParsedList() = default;
    explicit CParsedList(std::string_view list);
    bool Find(std::string_view text, int& length, int& index, int& level) const;
    // Item n with its escapes resolved; empty for no such item.
    const std::string& Item(int n) const;
    bool Empty() const { return m_items.empty(); }

private:
    struct Entry {
        std::string stored;  // the bytes as the list holds them
        std::string text;    // escapes resolved
        int level = 1;
    };
    std::vector<Entry> m_items;
    std::array<bool, 256> m_firstBytes{};  // bytes some item's stored text begins with
};
