// Colouring rules of a file type (keyword_rule.h): a rule's text form parsed and written, its pattern
// compiled and its word set bound, the list of a type's rules, and the comma lists with their look-ups.
#include "zuka/settings/keyword_rule.h"

#include <algorithm>
#include <cstdio>

#include "zkfind/zkfind.h"
#include "zkutil/zkutil.h"
#include "zuka/settings/res_word_set.h"

namespace {

bool IsHexDigit(char c) { return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F'); }

bool IsBlank(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\v' || c == '\f'; }

// A hexadecimal number as "%x" reads it: blanks, an optional "0x", at least one digit; the low 32 bits.
bool ReadHex(std::string_view text, std::size_t& pos, DWORD& value) {
    while (pos < text.size() && IsBlank(text[pos])) ++pos;
    std::size_t i = pos;
    // The "0x" is skipped only when a digit follows it, so a bare "0x" reads as the number 0 and
    // leaves pos at the 'x'.
    if (i + 1 < text.size() && text[i] == '0' && (text[i + 1] == 'x' || text[i + 1] == 'X') && i + 2 < text.size() &&
        IsHexDigit(text[i + 2]))
        i += 2;
    const std::size_t digits = i;
    DWORD v = 0;
    for (; i < text.size() && IsHexDigit(text[i]); ++i)
        v = v << 4 | static_cast<DWORD>(toHexVal(static_cast<unsigned char>(text[i])));
    if (i == digits) return false;
    pos = i;
    value = v;
    return true;
}

// One item of a comma list from pos: its level, where its stored bytes begin and end, and where the
// next item begins (npos after the last item).
struct ListItem {
    int level = 1;
    std::size_t begin = 0;
    std::size_t end = 0;
    std::size_t next = std::string_view::npos;
};

// Reading "2:ab,c" from 0 gives level 3, begin 2, end 4 and next 5; the caller passes next back as
// pos until it is npos.
ListItem ReadListItem(std::string_view list, std::size_t pos) {
    ListItem item;
    // Just one digit counts as a prefix: "12:a" has no ':' at its second byte, so it is a level 1
    // item whose text is "12:a".
    if (pos + 1 < list.size() && list[pos] >= '0' && list[pos] <= '9' && list[pos + 1] == ':') {
        item.level = list[pos] == '0' ? 0 : list[pos] - '0' + 1;
        pos += 2;
    }
    item.begin = pos;
    // A backslash or lead byte takes the byte after it along; when it is the list's last byte the
    // step stops at the list's end, so end never lies outside the list.
    while (pos < list.size() && list[pos] != ',') {
        // A two-byte character's trail byte may be ',' or '\' in value; it is neither here.
        if (isDBCSLeadByte(static_cast<unsigned char>(list[pos])) || list[pos] == '\\')
            pos = pos + 2 <= list.size() ? pos + 2 : list.size();
        else
            ++pos;
    }
    item.end = pos;
    if (pos < list.size()) item.next = pos + 1;
    return item;
}

// Calls visit(item, number) for each non-empty item, number counting only those, until visit says stop.
template <typename Visit>
void ForEachListItem(std::string_view list, Visit visit) {
    if (list.empty()) return;
    int number = 0;
    for (std::size_t pos = 0;;) {
        const ListItem item = ReadListItem(list, pos);
        // The number rises only for a non-empty item, as && tests that first: "a,,b" numbers a as
        // 0 and b as 1. An item that is nothing but a prefix, such as "2:", is empty too.
        if (item.end > item.begin && !visit(item, number++)) return;
        if (item.next == std::string_view::npos) return;
        pos = item.next;
    }
}

}  // namespace

bool PositionClassAllows(BYTE posClass, DWORD state) {
    // Being in a string outranks the block around it: with KWSTATE_SCRIPT_BLOCK and
    // KWSTATE_DQ_STRING both set, class 1 applies and class 3 does not.
    const bool inString = (state & (KWSTATE_DQ_STRING | KWSTATE_SQ_STRING)) != 0;
    switch (posClass) {
    case 0:
        return (state & (KWSTATE_HTML_TAG | KWSTATE_DQ_STRING | KWSTATE_SQ_STRING | KWSTATE_PHP_BLOCK |
                         KWSTATE_SCRIPT_BLOCK | KWSTATE_ASP_BLOCK)) == 0;
    case 1:
        return inString;
    case 2:
        return (state & KWSTATE_HTML_TAG) && !inString;
    case 3:
        return (state & KWSTATE_SCRIPT_BLOCK) && !inString;
    case 4:
        return (state & KWSTATE_PHP_BLOCK) && !inString;
    case 5:
        return (state & KWSTATE_ASP_BLOCK) && !inString;
    default:
        return true;
    }
}

CKeywordRule::CKeywordRule() = default;

// The compiled pattern has a single owner and cannot be shared, so the copy leaves compiled at 0
// and lets CompilePattern set both.
CKeywordRule::CKeywordRule(const CKeywordRule& other)
    : isRegexp(other.isRegexp),
      flags(other.flags),
      posClass(other.posClass),
      color(other.color),
      pattern(other.pattern),
      setName(other.setName),
      boundSet(other.boundSet) {
    CompilePattern();
}

CKeywordRule& CKeywordRule::operator=(const CKeywordRule& other) {
    if (this == &other) return *this;
    isRegexp = other.isRegexp;
    flags = other.flags;
    posClass = other.posClass;
    color = other.color;
    pattern = other.pattern;
    setName = other.setName;
    boundSet = other.boundSet;
    // CompilePattern returns at once for a word-set rule, so the old automaton must be dropped
    // here, or a former regular-expression rule would keep it.
    compiled = 0;
    m_find.reset();
    CompilePattern();
    return *this;
}

// Moves hand the compiled pattern over, so a growing rule vector recompiles nothing. They and the
// destructor are defined here because the header only declares CZkFind, and destroying m_find
// needs the full type. The source of a move keeps compiled but loses m_find.
CKeywordRule::CKeywordRule(CKeywordRule&& other) noexcept = default;
CKeywordRule& CKeywordRule::operator=(CKeywordRule&& other) noexcept = default;
CKeywordRule::~CKeywordRule() = default;

void CKeywordRule::Format(std::string& out) const {
    char numbers[32];
    // Colour 0xff0000, class 1 and flags 3 give a tab, 00ff0000, a tab and 0103: 14 characters,
    // which the buffer holds with room to spare.
    std::snprintf(numbers, sizeof numbers, "\t%08x\t%02x%02x", color, posClass, flags);
    out = isRegexp ? "regexp\t" : "keyword\t";
    out += isRegexp ? pattern : setName;
    out += numbers;
}

bool CKeywordRule::Parse(std::string_view text, const CResWordSetMap* sets) {
    const std::size_t firstTab = text.find('\t');
    if (firstTab == std::string_view::npos) return false;
    const std::size_t secondTab = text.find('\t', firstTab + 1);
    if (secondTab == std::string_view::npos) return false;

    // A tab was found, so text[0] exists. Only this first letter is looked at: whatever does not
    // begin with 'k' becomes a regular expression.
    isRegexp = text[0] == 'k' ? 0 : 1;
    const std::string_view field = text.substr(firstTab + 1, secondTab - firstTab - 1);
    // One of the two strings is emptied, so a reused rule keeps no name or pattern of its former
    // kind.
    pattern.assign(isRegexp ? field : std::string_view());
    setName.assign(isRegexp ? std::string_view() : field);

    // The colour, then the class and flags word; without both numbers both are 0.
    const std::string_view rest = text.substr(secondTab + 1);
    std::size_t pos = 0;
    DWORD colour = 0, word = 0;
    if (!ReadHex(rest, pos, colour) || !ReadHex(rest, pos, word)) colour = word = 0;
    color = colour;
    flags = static_cast<BYTE>(word & 0xFF);
    posClass = static_cast<BYTE>(word >> 8 & 0xFF);

    compiled = 0;
    m_find.reset();
    CompilePattern();
    BindWordSet(sets);
    return true;
}

void CKeywordRule::CompilePattern() {
    if (!isRegexp) return;
    m_find = std::make_unique<CZkFind>();
    // The case flag is built into the automaton, so a change to flags or pattern takes effect only
    // after another call here.
    const int findFlags = FIND_REGEX | (flags & KWRULE_IGNORE_CASE ? FIND_IGNORE_CASE : 0);
    compiled = m_find->setup(pattern.c_str(), findFlags) ? 1 : 0;
    if (!compiled) m_find.reset();  // a rule that never matches needs no automaton
}

void CKeywordRule::BindWordSet(const CResWordSetMap* sets) {
    boundSet = !isRegexp && !setName.empty() && sets ? sets->Lookup(setName) : nullptr;
}

bool CKeywordRule::Match(const char* p, int left, DWORD state, int offset, int& length, COLORREF& colour,
                         bool& bold) const {
    if (!PositionClassAllows(posClass, state) || left < 0) return false;
    int found = 0;
    if (isRegexp) {
        // Both are tested because a moved-from rule still has compiled set while its m_find is
        // gone.
        if (!compiled || !m_find) return false;
        // The finder gets p as the start of its text and is not told of the bytes before it; only
        // offset says that p is not the line's beginning.
        if (m_find->m_beginLine && offset != 0) return false;
        if (!m_find->isMatch(p, p + left)) return false;
        found = static_cast<int>(m_find->m_matchEnd - m_find->m_matchBegin);
    } else {
        if (!boundSet) return false;
        if (!boundSet->Match(p, static_cast<std::size_t>(left), found, (flags & KWRULE_IGNORE_CASE) != 0))
            return false;
    }
    // An empty match colours nothing, and a caller stepping by the match length would never move on.
    if (found <= 0) return false;
    length = found;
    colour = color;
    bold = (flags & KWRULE_BOLD) != 0;
    return true;
}

bool CKeywordRuleList::AddFromText(std::string_view text, const CResWordSetMap* sets) {
    // Parsing into a local rule leaves the list as it was when the text is refused; the move then
    // keeps the pattern Parse compiled.
    CKeywordRule rule;
    if (!rule.Parse(text, sets)) return false;
    m_rules.push_back(std::move(rule));
    return true;
}

void CKeywordRuleList::GetTexts(std::vector<std::string>& texts) const {
    for (const CKeywordRule& rule : m_rules) {
        texts.emplace_back();
        rule.Format(texts.back());
    }
}

void CKeywordRuleList::SetTexts(const std::vector<std::string>& texts, const CResWordSetMap* sets) {
    m_rules.clear();
    for (const std::string& text : texts) AddFromText(text, sets);
}

void CKeywordRuleList::BindWordSets(const CResWordSetMap* sets) {
    for (CKeywordRule& rule : m_rules) rule.BindWordSet(sets);
}

bool CKeywordRuleList::Match(const char* p, int left, DWORD state, int offset, int& length, COLORREF& colour,
                             bool& bold) const {
    for (const CKeywordRule& rule : m_rules)
        if (rule.Match(p, left, state, offset, length, colour, bold)) return true;
    return false;
}

int CKeywordRuleList::Reach() const {
    std::size_t reach = 0;
    for (const CKeywordRule& rule : m_rules) {
        if (rule.isRegexp) {
            if (rule.compiled) return -1;
        } else if (rule.boundSet) {
            // A longest word of 8 bytes gives 9, for the byte after it; a rule without a bound set
            // adds nothing.
            reach = std::max(reach, rule.boundSet->LongestWord() + 1);
        }
    }
    return static_cast<int>(std::min<std::size_t>(reach, 0x7FFFFFFF));
}

int CountListItems(std::string_view list) {
    if (list.empty()) return 0;
    int count = 1;
    ForEachListItem(list, [&](const ListItem& item, int) {
        // So "a,,b" gives 2: the comma after a counts, while the empty item is not visited. "a,"
        // also gives 2, though GetListItem finds only item 0.
        if (item.next != std::string_view::npos) ++count;  // ended by a comma
        return true;
    });
    return count;
}

bool GetListItem(std::string_view list, int n, std::string& item) {
    // The result is emptied before list is read, so list must not be a view of item.
    item.clear();
    bool found = false;
    ForEachListItem(list, [&](const ListItem& at, int number) {
        if (number != n) return true;
        for (std::size_t i = at.begin; i < at.end; ++i) {
            const auto c = static_cast<unsigned char>(list[i]);
            if (isDBCSLeadByte(c) && i + 1 < at.end) {
                item.append(list.substr(i, 2));
                ++i;
            } else if (c == '\\') {
                // Thus "a\,b" gives "a,b"; a backslash that ends the item stands for nothing and
                // is dropped.
                if (++i < at.end) item.push_back(list[i]);
            } else {
                item.push_back(static_cast<char>(c));
            }
        }
        found = true;
        return false;
    });
    return found;
}

bool FindListItem(std::string_view list, std::string_view text, int& length, int& index, int& level) {
    bool found = false;
    ForEachListItem(list, [&](const ListItem& item, int number) {
        const std::string_view stored = list.substr(item.begin, item.end - item.begin);
        // The first item in list order wins, not the longest: with "a,ab" the text "abc" finds
        // "a". Escapes are not resolved for the comparison, and a text shorter than the item
        // cannot match.
        if (text.substr(0, stored.size()) != stored) return true;
        length = static_cast<int>(stored.size());
        index = number;
        level = item.level;
        found = true;
        return false;
    });
    return found;
}

CParsedList::CParsedList(std::string_view list) {
    ForEachListItem(list, [&](const ListItem& item, int number) {
        Entry entry;
        entry.stored.assign(list.substr(item.begin, item.end - item.begin));
        GetListItem(list, number, entry.text);
        entry.level = item.level;
        // Empty items are not visited, so stored[0] exists.
        m_firstBytes[static_cast<unsigned char>(entry.stored[0])] = true;
        m_items.push_back(std::move(entry));
        return true;
    });
}

bool CParsedList::Find(std::string_view text, int& length, int& index, int& level) const {
    // A text whose first byte starts no item is refused without walking the items. The cast keeps
    // bytes from 0x80 up from becoming negative indexes.
    if (text.empty() || !m_firstBytes[static_cast<unsigned char>(text[0])]) return false;
    for (std::size_t n = 0; n < m_items.size(); ++n) {
        const Entry& entry = m_items[n];
        if (text.substr(0, entry.stored.size()) != entry.stored) continue;
        length = static_cast<int>(entry.stored.size());
        index = static_cast<int>(n);
        level = entry.level;
        return true;
    }
    return false;
}

const std::string& CParsedList::Item(int n) const {
    // Static, so that the returned reference stays valid when there is no item n.
    static const std::string none;
    return n >= 0 && static_cast<std::size_t>(n) < m_items.size() ? m_items[static_cast<std::size_t>(n)].text : none;
}
