// Outline analysis (outline_analysis.h): the rules that classify one line as a heading, the records of a
// document's headings, and the branch of tree nodes built from them.
#include "zuka/outline/outline_analysis.h"

#include <algorithm>
#include <array>
#include <deque>
#include <functional>

#include "zkfind/zkfind.h"
#include "zkutil/zkutil.h"
#include "zuka/settings/keyword_rule.h"
#include "zuka/settings/type_prop.h"
#include "zuka/text/line_list.h"
#include "zuka/view/layout/head_symbol.h"

namespace {

bool IsIdentStart(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || c == '_'; }
bool IsIdentChar(char c) { return IsIdentStart(c) || (c >= '0' && c <= '9'); }
bool IsBlank(char c) { return c == ' ' || c == '\t'; }

// A small cursor over one text; reading past its end gives a zero byte.
struct Text {
    std::string_view s;
    char At(std::size_t i) const { return i < s.size() ? s[i] : '\0'; }
    std::size_t SkipBlanks(std::size_t i) const {
        while (i < s.size() && IsBlank(s[i])) ++i;
        return i;
    }
    std::size_t SkipIdent(std::size_t i) const {
        while (i < s.size() && IsIdentChar(s[i])) ++i;
        return i;
    }
    // s begins at i with the word w, not followed by an identifier character.
    bool WordAt(std::size_t i, std::string_view w) const {
        return s.substr(i, w.size()) == w && !IsIdentChar(At(i + w.size()));
    }
    bool StartsWithNoCase(std::size_t i, std::string_view w) const {
        if (s.size() < i + w.size()) return false;
        for (std::size_t k = 0; k < w.size(); ++k) {
            char c = s[i + k];
            if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
            if (c != w[k]) return false;
        }
        return true;
    }
};

// The line without its block comments, each with the blanks and tabs after it; an unclosed "/*"
// keeps the rest of the line.
std::string RemoveBlockComments(std::string_view s) {
    std::string out;
    out.reserve(s.size());
    std::size_t i = 0;
    while (i < s.size()) {
        const std::size_t open = s.find("/*", i);
        if (open == std::string_view::npos) break;
        const std::size_t close = s.find("*/", open + 2);
        if (close == std::string_view::npos) break;
        out.append(s.substr(i, open - i));
        i = close + 2;
        while (i < s.size() && IsBlank(s[i])) ++i;
    }
    out.append(s.substr(i));
    return out;
}

// Rule 3: class, struct or typedef.
bool MatchCppClass(Text t, std::string_view& label) {
    if (t.WordAt(0, "typedef")) {
        std::size_t i = 0;
        while (i < t.s.size() && t.s[i] != '\r' && t.s[i] != '\n' && t.s[i] != '\0' && t.s[i] != '{' &&
               t.s[i] != ';')
            ++i;
        label = t.s.substr(0, i);
        return true;
    }
    std::size_t i = 0;
    if (t.WordAt(0, "template")) {
        i = t.SkipBlanks(8);
        if (t.At(i) == '<') {
            const std::size_t close = t.s.find('>', i);
            if (close == std::string_view::npos) return false;
            i = t.SkipBlanks(close + 1);
        }
    }
    const std::size_t keyword = i;
    if (t.WordAt(i, "class"))
        i += 5;
    else if (t.WordAt(i, "struct"))
        i += 6;
    else
        return false;
    i = t.SkipBlanks(i);
    const std::size_t nameEnd = t.SkipIdent(i);
    i = t.SkipBlanks(nameEnd);
    if (t.At(i) == ';') return false;
    std::size_t labelEnd = nameEnd;
    while (labelEnd > keyword && IsBlank(t.s[labelEnd - 1])) --labelEnd;
    label = t.s.substr(keyword, labelEnd - keyword);
    return true;
}

constexpr std::array<std::string_view, 7> kControlWords = {"while", "for", "if", "else", "switch", "throw", "catch"};

// Rule 4: a C function or C++ member-function definition. Gives the kind, 0 for none.
std::uint32_t MatchCFunction(Text t, std::string_view& label, std::string_view& className) {
    if (t.s.empty() || !IsIdentStart(t.s[0]) || t.s.substr(0, 6) == "extern") return 0;
    std::size_t i = 0;
    if (t.s.substr(0, 10) == "__declspec") {
        i = 10;
        if (t.At(i) == '(') {
            const std::size_t close = t.s.find(')', i);
            i = close == std::string_view::npos ? t.s.size() : close + 1;
        }
        i = t.SkipBlanks(i);
    }
    const std::size_t labelStart = i;
    std::string_view word;
    while (i < t.s.size()) {
        if (IsIdentStart(t.s[i])) {
            const std::size_t end = t.SkipIdent(i);
            word = t.s.substr(i, end - i);
            if (std::find(kControlWords.begin(), kControlWords.end(), word) != kControlWords.end()) return 0;
            i = end;
            while (i < t.s.size() && (IsBlank(t.s[i]) || t.s[i] == '*' || t.s[i] == '&')) ++i;
        } else if (t.s[i] == '"') {
            const std::size_t close = t.s.find('"', i + 1);
            if (close == std::string_view::npos) return 0;
            word = {};
            i = t.SkipBlanks(close + 1);
        } else {
            break;
        }
    }
    i = t.SkipBlanks(i);
    std::string_view cls;
    if (t.s.substr(i, 2) == "::") {
        cls = word;
        i = t.SkipBlanks(i + 2);
        if (t.At(i) == '~') ++i;
        if (!IsIdentStart(t.At(i))) return 0;
        const std::size_t end = t.SkipIdent(i);
        word = t.s.substr(i, end - i);
        i = t.SkipBlanks(end);
    }
    if (t.At(i) != '(' && !(word == "operator" && t.s.find('(', i) != std::string_view::npos)) return 0;
    const std::size_t close = t.s.find(')', i);
    if (close == std::string_view::npos) {
        label = t.s.substr(labelStart);
    } else {
        const char next = t.At(close + 1);
        if (next == ';' || next == ',') return 0;
        label = t.s.substr(labelStart, close + 1 - labelStart);
    }
    className = cls;
    return cls.empty() ? kHeadingCFunction : kHeadingCppMember;
}

// Rule 5: "name:" followed by white space or the end.
bool MatchLabel(Text t, std::string_view& label) {
    if (t.s.empty() || !IsIdentStart(t.s[0])) return false;
    const std::size_t end = t.SkipIdent(0);
    if (t.At(end) != ':') return false;
    const char after = t.At(end + 1);
    if (end + 1 < t.s.size() && !(after == ' ' || after == '\t' || after == '\r' || after == '\n' ||
                                  after == '\f' || after == '\v'))
        return false;
    label = t.s.substr(0, end + 1);
    return true;
}

// Rule 6: a Java method, on the line from its first non-blank byte p.
bool MatchJavaMethod(Text line, std::size_t p, bool nameOnly, std::string_view& label) {
    const std::size_t firstClose = line.s.find(')');
    if (firstClose != std::string_view::npos && line.At(firstClose + 1) == ';') return false;
    if (!IsIdentStart(line.At(p))) return false;
    std::size_t i = p;
    int words = 0;
    std::size_t lastWord = p;
    while (IsIdentStart(line.At(i))) {
        const std::size_t end = line.SkipIdent(i);
        const std::string_view w = line.s.substr(i, end - i);
        if (w == "return" || w == "throw" || w == "else") return false;
        ++words;
        lastWord = i;
        i = line.SkipBlanks(end);
        while (line.s.substr(i, 2) == "[]") i += 2;
        i = line.SkipBlanks(i);
    }
    if (words < 2 || line.At(i) == '[' || line.At(i) != '(') return false;
    if (nameOnly) {
        label = line.s.substr(lastWord, i - lastWord);
    } else if (firstClose != std::string_view::npos && firstClose >= p) {
        label = line.s.substr(p, firstClose + 1 - p);
    } else {
        std::size_t end = p;
        while (end < line.s.size() && static_cast<unsigned char>(line.s[end]) >= 0x20) ++end;
        label = line.s.substr(p, end - p);
    }
    return true;
}

// Rule 7: a Java class or interface.
bool MatchJavaClass(Text line, std::size_t p, std::string_view& label) {
    if (!IsIdentStart(line.At(p))) return false;
    std::size_t i = p;
    bool keyword = false;
    while (IsIdentStart(line.At(i))) {
        const std::size_t end = line.SkipIdent(i);
        const std::string_view w = line.s.substr(i, end - i);
        if (w == "class" || w == "interface") keyword = true;
        i = line.SkipBlanks(end);
    }
    if (!keyword || line.At(i) == ';') return false;
    label = line.s.substr(p, i - p);
    return true;
}

// The element text of the tag at p (of "<hN>", "<li>" and "<dt>"); false when there is none. `text` is
// the stored line with its line end.
bool ElementText(std::string_view text, std::size_t p, std::string_view& out) {
    std::size_t gt = text.find('>', p);
    if (gt == std::string_view::npos) return false;
    while (gt + 1 < text.size() && text[gt + 1] == '<') {
        const std::size_t next = text.find('>', gt + 1);
        if (next == std::string_view::npos) break;
        gt = next;
    }
    const std::size_t from = gt + 1;
    if (from >= text.size() || text[from] == '\r' || text[from] == '\n') return false;
    std::size_t to = text.find('<', from);
    if (to == std::string_view::npos) {
        to = text.size();
        while (to > from && (text[to - 1] == '\r' || text[to - 1] == '\n')) --to;
    }
    out = text.substr(from, to - from);
    return true;
}

}  // namespace

int ParseOutlineHeadSymbol(const CTypeProp* type, const char* p, const char* end, HeadSymbolInfo& info) {
    return ParseHeadSymbol(p, end, info, type);
}

namespace {

// One bit per pair of bytes (b0 << 8 | b1).
using PairSet = std::array<std::uint64_t, 1024>;
bool HasPair(const PairSet& set, unsigned pair) { return (set[pair >> 6] >> (pair & 63)) & 1; }

// What an analysis of many lines reads from its type once instead of at every line: the bullet and
// number lists, and every pair of first bytes a bullet of the list begins with, so that other lines
// skip the list.
struct RulesAhead {
    explicit RulesAhead(const CTypeProp& type)
        : bullets(type.blsString), prefixes(type.numPrefix), suffixes(type.numSuffix),
          heads{prefixes.Empty() ? nullptr : &prefixes, suffixes.Empty() ? nullptr : &suffixes} {}
    CParsedList bullets, prefixes, suffixes;
    HeadSymbolLists heads;
    const PairSet* bulletStarts = nullptr;
};

// ClassifyOutlineLine with views for results: `label` and `className` point into `line`, or into
// `scratch` (the line without its block comments) for the C rules. `ahead`, when given, answers for
// the type's lists.
bool Classify(const CTypeProp* type, std::string_view line, HeadingInfo& info, std::string_view& label,
              std::string_view& className, std::string& scratch, const RulesAhead* ahead);

}  // namespace

bool ClassifyOutlineLine(const CTypeProp* type, std::string_view line, HeadingInfo& info, std::string& label,
                         std::string& className) {
    std::string_view labelView, classView;
    std::string scratch;
    const bool heading = Classify(type, line, info, labelView, classView, scratch, nullptr);
    label.assign(labelView);
    className.assign(classView);
    return heading;
}

namespace {

bool Classify(const CTypeProp* type, std::string_view line, HeadingInfo& info, std::string_view& label,
              std::string_view& className, std::string& scratch, const RulesAhead* ahead) {
    info = HeadingInfo{};
    label = {};
    className = {};
    if (!type) return false;
    const DWORD options = type->olOption;
    std::size_t endIndex = line.size();
    while (endIndex > 0 && (line[endIndex - 1] == '\r' || line[endIndex - 1] == '\n')) --endIndex;
    const std::string_view body = line.substr(0, endIndex);
    const Text whole{line};
    std::size_t p = Text{body}.SkipBlanks(0);

    // The kinds are tried in this order, each only when the type's outline options ask for it; the
    // first that matches is the line's heading.
    // Bullet.
    if (options & kOlBullet) {
        int length = 0, index = 0, level = 0;
        const bool found =
            ahead ? (!ahead->bulletStarts ||
                     HasPair(*ahead->bulletStarts,
                             (p < line.size() ? static_cast<unsigned char>(line[p]) << 8 : 0u) |
                                 (p + 1 < line.size() ? static_cast<unsigned char>(line[p + 1]) : 0u))) &&
                        ahead->bullets.Find(line.substr(p), length, index, level)
                  : FindListItem(type->blsString, line.substr(p), length, index, level);
        if (found) {
            info.kind = kHeadingBullet;
            info.symbol.assign(line.substr(p, static_cast<std::size_t>(length)));
            info.level = static_cast<std::uint8_t>(level);
            std::size_t q = p;
            if (!(options & kOlKeepBullet)) {
                q += static_cast<std::size_t>(length);
                while (q < body.size() && body[q] == ' ') ++q;
            }
            if (q < body.size()) label = body.substr(q);
            return true;
        }
    }

    // The C rules read the line without block comments, from its first column.
    std::string_view code = body;
    if ((options & (kOlCppClass | kOlCFunction | kOlLabel)) && body.find("/*") != std::string_view::npos) {
        scratch = RemoveBlockComments(body);
        code = scratch;
    }
    if ((options & kOlCppClass) && MatchCppClass(Text{code}, label)) {
        info.kind = kHeadingCppClass;
        return true;
    }
    label = {};
    if (options & kOlCFunction) {
        if (const std::uint32_t kind = MatchCFunction(Text{code}, label, className)) {
            info.kind = kind;
            return true;
        }
        label = {};
        className = {};
    }
    if ((options & kOlLabel) && MatchLabel(Text{code}, label)) {
        info.kind = kHeadingLabel;
        return true;
    }
    label = {};
    if ((options & kOlJavaMethod) && MatchJavaMethod(Text{body}, p, (options & kOlJavaNameOnly) != 0, label)) {
        info.kind = kHeadingJavaMethod;
        return true;
    }
    label = {};
    if ((options & kOlJavaClass) && MatchJavaClass(Text{body}, p, label)) {
        info.kind = kHeadingJavaClass;
        return true;
    }
    label = {};

    // Numbered heading, parsed to the end of the stored line.
    if ((options & kOlNumbered) && p < body.size()) {
        const char* const symbol = line.data() + p;
        HeadSymbolInfo head;
        const char* const lineEnd = line.data() + line.size();
        const int style = ahead ? ParseHeadSymbol(symbol, lineEnd, head, ahead->heads)
                                : ParseOutlineHeadSymbol(type, symbol, lineEnd, head);
        const bool dashWithoutBlank =
            head.separatorLength == 1 && head.separatorPos && *head.separatorPos == '-' && head.blanksAfter == 0;
        const bool bareLetter = style >= kHeadNumberSmallRoman && head.suffix.empty();
        if (style != 0 && !dashWithoutBlank && !bareLetter) {
            info.kind = kHeadingNumbered;
            info.style = head.style;
            info.open = head.prefix;
            info.close = head.suffix;
            // The prefix as it stands in the line (the list's escapes make it longer in the list).
            int prefixLength = 0, index = 0, level = 0;
            if (!head.prefix.empty()) {
                const std::string_view at(symbol, line.size() - p);
                if (ahead)
                    ahead->prefixes.Find(at, prefixLength, index, level);
                else
                    FindListItem(type->numPrefix, at, prefixLength, index, level);
            }
            const char* const first = symbol + prefixLength;
            if (head.numberStart && head.numberStart > first) info.lead.assign(first, head.numberStart);
            label = body.substr(p);
            return true;
        }
    }

    // HTML: "<hN>", "<li>" and the list tags, "<dt>", "<a name=">.
    if ((options & kOlHtmlHeading) && whole.At(p) == '<' && (whole.At(p + 1) == 'h' || whole.At(p + 1) == 'H')) {
        const char digit = whole.At(p + 2);
        const char after = whole.At(p + 3);
        if (digit >= '0' && digit <= '9' && !(after >= '0' && after <= '9') && ElementText(line, p, label)) {
            info.kind = kHeadingHtmlH;
            info.level = static_cast<std::uint8_t>(digit - '0');
            return true;
        }
        label = {};
    }
    if (options & kOlHtmlList) {
        if (whole.StartsWithNoCase(p, "<li>") && ElementText(line, p, label)) {
            info.kind = kHeadingHtmlLi;
            return true;
        }
        label = {};
        if (whole.StartsWithNoCase(p, "<ul>") || whole.StartsWithNoCase(p, "<ol>")) {
            info.kind = kHeadingHtmlListStart;
            return true;
        }
        if (whole.StartsWithNoCase(p, "</ul>") || whole.StartsWithNoCase(p, "</ol>")) {
            info.kind = kHeadingHtmlListEnd;
            return true;
        }
    }
    if ((options & kOlHtmlDt) && whole.StartsWithNoCase(p, "<dt>")) {
        if (ElementText(line, p, label)) {
            info.kind = kHeadingHtmlDt;
            return true;
        }
        label = {};
    }
    if ((options & kOlHtmlAnchor) && whole.StartsWithNoCase(p, "<a name=\"")) {
        const std::size_t open = p + 8;
        const std::size_t close = line.find('"', open + 1);
        if (close != std::string_view::npos && whole.At(close + 1) == '>') {
            info.kind = kHeadingHtmlAnchor;
            label = line.substr(open, close + 1 - open);
            return true;
        }
    }

    // The type's outline pattern, anywhere in the line.
    if (options & kOlRegexp) {
        if (CZkFind* pattern = type->GetOutlinePattern()) {
            const char* const begin = line.data();
            if (pattern->doSearch(begin, begin + line.size(), begin) && pattern->m_matchBegin &&
                pattern->m_matchEnd >= pattern->m_matchBegin) {
                info.kind = kHeadingBullet;
                info.level = 1;
                label = std::string_view(pattern->m_matchBegin,
                                         static_cast<std::size_t>(pattern->m_matchEnd - pattern->m_matchBegin));
                return true;
            }
        }
    }
    return false;
}

}  // namespace

namespace {

// A C function's label from its name on: at "operator" when it stands before the first '(', else at
// the identifier in front of the '('.
std::string_view CutToFunctionName(std::string_view label) {
    const std::size_t paren = label.find('(');
    if (paren == std::string_view::npos) return label;
    const std::size_t op = label.find("operator");
    if (op != std::string_view::npos && op < paren) return label.substr(op);
    std::size_t i = paren;
    while (i > 0 && IsBlank(label[i - 1])) --i;
    while (i > 0 && IsIdentChar(label[i - 1])) --i;
    return label.substr(i);
}

bool IsAsciiLetter(unsigned c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }
bool IsRomanLetter(unsigned c) { return c == 'i' || c == 'v' || c == 'x'; }

// The pairs of bytes (b0 << 8 | b1) at which a number of a numbered heading can begin: what the
// head-number parser takes, probed once over every pair (b1 0 stands for the end of the line). Numbers
// in letters are left to CHeadingGate, which knows the type's suffixes they need.
class CNumberStarts {
public:
    CNumberStarts() {
        for (unsigned pair = 0; pair < 65536; ++pair) {
            if (IsAsciiLetter(pair >> 8)) continue;
            const char bytes[3] = {static_cast<char>(pair >> 8), static_cast<char>(pair & 0xFF), '\0'};
            const char* p = bytes;
            std::uint32_t number = 0;
            std::uint8_t width = 0;
            bool overflow = false;
            const char* const limit = bytes + ((pair & 0xFF) ? 2 : 1);
            if (ParseHeadNumber(p, limit, number, width, overflow) != 0 || overflow)
                m_bits[pair >> 6] |= std::uint64_t{1} << (pair & 63);
        }
    }
    std::uint64_t Word(std::size_t i) const { return m_bits[i]; }

private:
    std::array<std::uint64_t, 1024> m_bits{};
};

const CNumberStarts& NumberStarts() {
    static const CNumberStarts starts;
    return starts;
}

// A conservative test ahead of the classification: a line whose first two bytes after its blanks (and
// whose first byte, for the C rules) no rule of the type can begin with is no heading, so that most
// lines of a text are passed over after one table look-up. Every line that may be one still goes
// through ClassifyOutlineLine, which alone decides.
class CHeadingGate {
public:
    explicit CHeadingGate(const CTypeProp* type) {
        if (!type) return;
        const DWORD options = type->olOption;
        if ((options & kOlRegexp) && type->GetOutlinePattern()) {
            m_all = true;  // the pattern may match anywhere in any line
            return;
        }
        m_column0 = (options & (kOlCppClass | kOlCFunction | kOlLabel)) != 0;
        if (options & kOlBullet) {
            AddListStarts(type->blsString, m_bullets);
            for (std::size_t i = 0; i < m_bits.size(); ++i) m_bits[i] |= m_bullets[i];
        }
        if (options & kOlNumbered) {
            AddListStarts(type->numPrefix, m_bits);
            const CNumberStarts& starts = NumberStarts();
            for (std::size_t i = 0; i < m_bits.size(); ++i) m_bits[i] |= starts.Word(i);
            // A number in letters (a, B, iv) is a heading only with a suffix after it ("a)"), so the
            // letter is followed by a suffix's first byte, or by a further Roman letter.
            std::array<bool, 256> suffixStarts{};
            ForEachListStart(type->numSuffix, [&](unsigned first, unsigned, bool) { suffixStarts[first] = true; });
            for (unsigned letter = 0; letter < 256; ++letter) {
                if (!IsAsciiLetter(letter)) continue;
                for (unsigned second = 0; second < 256; ++second)
                    if (suffixStarts[second] || (IsRomanLetter(letter) && IsRomanLetter(second)))
                        AddPair(letter << 8 | second);
            }
        }
        if (options & (kOlJavaMethod | kOlJavaClass))
            for (unsigned c = 0; c < 256; ++c)
                if (IsIdentStart(static_cast<char>(c))) AddRow(c);
        if (options & (kOlHtmlHeading | kOlHtmlList | kOlHtmlDt | kOlHtmlAnchor)) AddRow('<');
    }

    // `line` as ClassifyOutlineLine takes it.
    bool MayBeHeading(std::string_view line) const {
        if (m_all) return true;
        const auto* s = reinterpret_cast<const unsigned char*>(line.data());
        const std::size_t n = line.size();
        // The C rules read the line from its first column, block comments removed.
        if (m_column0 && n && (IsIdentStart(static_cast<char>(s[0])) || s[0] == '/')) return true;
        std::size_t p = 0;
        while (p < n && (s[p] == ' ' || s[p] == '\t')) ++p;
        const unsigned pair = (p < n ? s[p] << 8 : 0) | (p + 1 < n ? s[p + 1] : 0);
        return HasPair(m_bits, pair);
    }
    // Null when every line is taken: the bullet pairs are then not gathered.
    const PairSet* BulletStarts() const { return m_all ? nullptr : &m_bullets; }

private:
    void AddPair(unsigned pair) { AddPair(m_bits, pair); }
    void AddRow(unsigned first) { AddRow(m_bits, first); }
    static void AddPair(PairSet& set, unsigned pair) { set[pair >> 6] |= std::uint64_t{1} << (pair & 63); }
    static void AddRow(PairSet& set, unsigned first) {
        for (unsigned second = 0; second < 256; ++second) AddPair(set, first << 8 | second);
    }
    // The first stored bytes of each non-empty item of a comma list, as a row or a pair.
    static void AddListStarts(std::string_view list, PairSet& set) {
        ForEachListStart(list, [&](unsigned first, unsigned second, bool single) {
            if (single)
                AddRow(set, first);
            else
                AddPair(set, first << 8 | second);
        });
    }
    // visit(first, second, single) for the stored bytes of each non-empty item of a comma list (as
    // FindListItem compares them): a level prefix "N:" is no part of them; a two-byte character or an
    // escape is taken whole; `single` for an item of one byte.
    template <typename Visit>
    static void ForEachListStart(std::string_view list, Visit visit) {
        std::size_t pos = 0;
        while (pos <= list.size() && !list.empty()) {
            if (pos + 1 < list.size() && list[pos] >= '0' && list[pos] <= '9' && list[pos + 1] == ':') pos += 2;
            const std::size_t begin = pos;
            while (pos < list.size() && list[pos] != ',') {
                if (isDBCSLeadByte(static_cast<unsigned char>(list[pos])) || list[pos] == '\\')
                    pos = pos + 2 <= list.size() ? pos + 2 : list.size();
                else
                    ++pos;
            }
            if (pos > begin) {
                const auto first = static_cast<unsigned char>(list[begin]);
                const bool single = pos - begin < 2;
                visit(first, single ? 0u : static_cast<unsigned char>(list[begin + 1]), single);
            }
            if (pos >= list.size()) break;
            ++pos;
        }
    }

    bool m_all = false;
    bool m_column0 = false;
    PairSet m_bits{};     // where any rule may begin
    PairSet m_bullets{};  // where a bullet may begin
};

// Whether `part` is a piece of `whole` (a view the records may keep as long as the lines).
bool IsPartOf(std::string_view part, std::string_view whole) {
    return part.empty() || (std::less_equal<const char*>()(whole.data(), part.data()) &&
                            std::less_equal<const char*>()(part.data() + part.size(), whole.data() + whole.size()));
}

// The records of the lines [first, last), iterators whose Text() gives a stored line.
template <typename LineIt>
void BuildRecords(const CTypeProp* type, LineIt first, LineIt last, std::size_t count, OutlineRecordList& list) {
    list.clear();
    if (!type) return;
    // Room for a heading every 16 lines at once: a large document's records then fill one buffer
    // instead of being copied into each larger one.
    list.Reserve(count / 16);
    const CHeadingGate gate(type);
    RulesAhead ahead(*type);
    ahead.bulletStarts = gate.BulletStarts();
    HeadingInfo info;
    std::string_view label, className;
    std::string scratch, remembered;
    std::uint32_t n = 0;
    for (LineIt it = first; it != last; ++it, ++n) {
        const std::string_view text = it->Text();
        if (!gate.MayBeHeading(text)) continue;
        if (!Classify(type, text, info, label, className, scratch, &ahead)) continue;
        if (className.empty()) {
            if (info.kind == kHeadingCFunction) label = CutToFunctionName(label);
            if (info.kind != kHeadingLabel) remembered.clear();
        } else {
            if (remembered.empty() || remembered != className) {
                remembered.assign(className);
                list.Append(kHeadingClassGroup, n,
                            IsPartOf(className, text) ? className : list.KeepLabel(className), text);
            }
            const std::size_t colons = label.find("::");
            if (colons != std::string_view::npos) {
                std::size_t i = colons + 2;
                while (i < label.size() && IsBlank(label[i])) ++i;
                label.remove_prefix(i);
            }
        }
        // The label as it stands in the line, unless it holds tabs (shown as blanks) or comes from
        // the line without its comments.
        if (label.find('\t') != std::string_view::npos || !IsPartOf(label, text)) label = list.KeepLabel(label);
        list.Append(info.kind, n, label, text);
    }
}

// A plain string as a line record.
struct StringLine {
    const std::string* s;
    std::string_view Text() const { return *s; }
};
struct StringLineIt {
    std::vector<std::string>::const_iterator at;
    StringLine line{};
    const StringLine* operator->() {
        line.s = &*at;
        return &line;
    }
    StringLineIt& operator++() {
        ++at;
        return *this;
    }
    bool operator!=(const StringLineIt& other) const { return at != other.at; }
};

}  // namespace

void OutlineRecordList::clear() {
    m_records.clear();
    m_chunks.clear();
    m_free = nullptr;
    m_freeSize = 0;
}

void OutlineRecordList::Reserve(std::size_t count) {
    if (count <= m_records.capacity()) return;
    m_records.reserve(count);
}

std::string_view OutlineRecordList::KeepLabel(std::string_view text) {
    if (text.empty()) return {};
    if (text.size() > m_freeSize) {
        constexpr std::size_t kChunk = 64 * 1024;
        const std::size_t size = std::max(kChunk, text.size());
        m_chunks.push_back(std::make_unique<char[]>(size));
        m_free = m_chunks.back().get();
        m_freeSize = size;
    }
    char* const copy = m_free;
    std::replace_copy(text.begin(), text.end(), copy, '\t', ' ');
    m_free += text.size();
    m_freeSize -= text.size();
    return {copy, text.size()};
}

void BuildOutlineRecords(const CTypeProp* type, const CLineList& lines, OutlineRecordList& list) {
    BuildRecords(type, lines.RecordsBegin(), lines.RecordsEnd(), static_cast<std::size_t>(lines.GetLineCount()), list);
}

void BuildOutlineRecords(const CTypeProp* type, const std::vector<std::string>& lines, OutlineRecordList& list) {
    BuildRecords(type, StringLineIt{lines.begin()}, StringLineIt{lines.end()}, lines.size(), list);
}

std::string OutlineRulesOf(const CTypeProp* type) {
    if (!type) return {};
    // The pane's own bits (folding, following the caret, analysing at the open) make no heading.
    constexpr DWORD kRuleBits = 0x00001FFF | kOlJavaNameOnly;
    std::string rules = std::to_string(type->olOption & kRuleBits);
    // Each part with its length first, so that no two settings give one value.
    for (const std::string* part : {&type->blsString, &type->numPrefix, &type->numSuffix, &type->olRegexpPat}) {
        rules += ' ' + std::to_string(part->size()) + ':';
        rules += *part;
    }
    return rules;
}

bool IsSameHeadingClass(const HeadingInfo& a, const HeadingInfo& b) {
    if (a.kind != b.kind) return false;
    switch (a.kind) {
    case kHeadingBullet:
    case kHeadingHtmlLi: return (a.level > 1 && a.level == b.level) || a.symbol == b.symbol;
    case kHeadingNumbered: return a.style == b.style && a.open == b.open && a.close == b.close && a.lead == b.lead;
    case kHeadingHtmlH: return a.level == b.level;
    case kHeadingHtmlDt:
    case kHeadingHtmlAnchor:
    case kHeadingLabel:
    case kHeadingJavaClass:
    case kHeadingJavaMethod: return true;
    default: return false;
    }
}

std::vector<OutlineNode> CollectDescendants(const COutlineTreeOps& tree, OutlineNode node) {
    std::vector<OutlineNode> out;
    std::vector<OutlineNode> pending;  // next siblings still to visit, innermost last
    OutlineNode at = tree.GetFirstChild(node);
    while (at || !pending.empty()) {
        if (!at) {
            at = pending.back();
            pending.pop_back();
            continue;
        }
        out.push_back(at);
        if (const OutlineNode next = tree.GetNextSibling(at)) pending.push_back(next);
        at = tree.GetFirstChild(at);
    }
    return out;
}

namespace {

// The text up to the first blank.
std::string_view FirstWord(std::string_view text) { return text.substr(0, text.find(' ')); }

bool MakesNode(std::uint32_t kind) { return kind != kHeadingHtmlListStart && kind != kHeadingHtmlListEnd; }

bool QuickUpdate(COutlineTreeOps& tree, OutlineNode docNode, const OutlineRecordList& records) {
    const std::vector<OutlineNode> nodes = CollectDescendants(tree, docNode);
    // List starts and ends make no nodes, so they take no part in the comparison.
    std::vector<const OutlineRecord*> placed;
    placed.reserve(records.size());
    for (const OutlineRecord& record : records)
        if (MakesNode(record.kind)) placed.push_back(&record);
    if (nodes.size() != placed.size()) return false;
    // The texts as compared: a tree that keeps its own hands out views that stay valid until that node
    // changes, so they are looked up once; another copies each into scratch.
    std::string scratch;
    std::deque<std::string> copies;  // stay in place as they are added
    std::vector<std::string_view> texts(nodes.size());
    for (std::size_t i = 0; i < nodes.size(); ++i) {
        std::string_view text = tree.TextView(nodes[i], scratch);
        if (text.data() == scratch.data() && !text.empty()) text = copies.emplace_back(std::move(scratch));
        if (FirstWord(text) != FirstWord(placed[i]->label)) return false;
        texts[i] = text;
    }
    tree.BeginFill(0);
    for (std::size_t i = 0; i < nodes.size(); ++i) {
        tree.SetData(nodes[i], placed[i]->line);
        if (texts[i] != placed[i]->label) tree.SetText(nodes[i], placed[i]->label);
    }
    tree.EndFill();
    return true;
}

void Rebuild(COutlineTreeOps& tree, OutlineNode docNode, const OutlineRecordList& records, const CTypeProp* type) {
    tree.DeleteChildren(docNode);
    tree.BeginFill(records.size());
    std::array<HeadingInfo, kOutlineStackSize> stack{};
    constexpr int kTop = kOutlineStackSize - 1;
    stack[0].node = docNode;
    int depth = 0;
    bool bulletsAtTop = false;
    std::unique_ptr<RulesAhead> ahead = type ? std::make_unique<RulesAhead>(*type) : nullptr;
    HeadingInfo fresh;
    std::string label, scratch;
    std::string_view freshLabel, className;
    for (const OutlineRecord& record : records) {
        const std::uint32_t kind = record.kind;
        OutlineNode parent = 0;
        bool leaf = false;
        if (kind == kHeadingHtmlListStart) {
            if (depth < kTop) {
                ++depth;
                stack[depth] = HeadingInfo{};
                stack[depth].kind = kHeadingHtmlListStart;
                stack[depth].node = stack[depth - 1].node;
            }
            continue;
        }
        if (kind == kHeadingHtmlListEnd) {
            for (int i = depth; i >= 1; --i)
                if (stack[i].kind == kHeadingHtmlListStart) {
                    depth = i - 1;
                    break;
                }
            continue;
        }
        if (kind == kHeadingClassGroup) {
            int found = -1;
            for (int i = depth; i >= 0; --i)
                if (stack[i].kind == kHeadingClassGroup && tree.TextView(stack[i].node, label) == record.label) {
                    found = i;
                    break;
                }
            if (found >= 0) {
                depth = found;
                continue;
            }
        }
        if (kind == kHeadingClassGroup || kind == kHeadingCppClass || kind == kHeadingCFunction) {
            depth = bulletsAtTop && depth > 0 ? 2 : 1;
            parent = stack[depth - 1].node;
            stack[depth] = HeadingInfo{};
        } else if (kind == kHeadingCppMember) {
            depth = bulletsAtTop && depth > 1 ? 3 : 2;
            parent = stack[depth - 1].node;
            stack[depth] = HeadingInfo{};
        } else {
            if (kind == kHeadingBullet && depth == 0) bulletsAtTop = true;
            // The classification the records were built with, else the line classified again.
            Classify(type, record.text, fresh, freshLabel, className, scratch, ahead.get());
            if (fresh.kind == kHeadingBullet && fresh.level == 0) {
                parent = stack[depth].node;
                leaf = true;
            } else {
                int found = -1;
                for (int i = depth; i >= 1; --i) {
                    if (stack[i].kind == kHeadingHtmlListStart) break;
                    if (IsSameHeadingClass(fresh, stack[i])) {
                        found = i;
                        break;
                    }
                }
                if (found >= 0) {
                    depth = found;
                    parent = stack[found - 1].node;
                } else {
                    parent = stack[depth].node;
                    if (depth < kTop) {
                        ++depth;
                        stack[depth] = fresh;
                    }
                }
            }
        }
        const bool classImage =
            kind == kHeadingClassGroup || kind == kHeadingCppClass || kind == kHeadingJavaClass;
        const OutlineNode node = tree.InsertChild(parent, record.label,
                                                  classImage ? kOutlineImageClass : kOutlineImageHeading,
                                                  classImage ? kOutlineImageClassSelected : kOutlineImageHeadingSelected,
                                                  record.line);
        // A level-0 bullet is a leaf: the level it stands in stays open for what follows.
        if (leaf) continue;
        stack[depth].node = node;
        stack[depth].kind = kind;
    }
    tree.Expand(docNode);
    tree.EndFill();
}

}  // namespace

bool UpdateOutlineBranch(COutlineTreeOps& tree, OutlineNode docNode, const OutlineRecordList& records,
                         const CTypeProp* type) {
    if (QuickUpdate(tree, docNode, records)) return true;
    Rebuild(tree, docNode, records, type);
    return false;
}
