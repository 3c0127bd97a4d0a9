// Input assists of the view: the indentation a new line starts with (copied blanks, the C brace,
// control-statement and label rules, the next bullet or heading number, hanging indents), the search
// for the brace line that a closing brace and the new line align with, and the small text tests they
// share with typing and the paragraph fill.
#include <algorithm>
#include <string_view>

#include "zuka/settings/type_prop.h"
#include "zuka/text/sjis.h"
#include "zuka/view/assist/heading.h"
#include "zuka/view/pane/view_internal.h"
#include "zuka/view/view.h"

namespace {

using view_internal::IsBlank;

// More blanks than this are not copied to a new line.
constexpr int kMaxCopiedBlanks = 255;

constexpr std::string_view kControlKeywords[] = {"if", "else", "for", "while", "do"};

int LeadingBlanks(std::string_view text) {
    int n = 0;
    while (n < static_cast<int>(text.size()) && IsBlank(text[n])) ++n;
    return n;
}

// The text without a "//" comment, or else a "/*" one, and without the blanks before it.
std::string_view WithoutComment(std::string_view text) {
    std::size_t end = text.find("//");
    if (end == std::string_view::npos) end = text.find("/*");
    if (end != std::string_view::npos) text = text.substr(0, end);
    while (!text.empty() && IsBlank(text.back())) text.remove_suffix(1);
    return text;
}

// The last byte of a trimmed text as a single-byte character; 0 when it is empty or the byte is the
// second byte of a double-byte character (0x7B and 0x7D are trail bytes too).
char LastSingleByte(std::string_view text) {
    if (text.empty()) return 0;
    const int last = static_cast<int>(text.size()) - 1;
    if (GetByteKind(text.data(), last) == kByteTrail) return 0;
    return text[last];
}

std::string_view TextOf(const char* text, int length) {
    return text && length > 0 ? std::string_view(text, static_cast<std::size_t>(length)) : std::string_view();
}

}  // namespace

// ---- The character tests ------------------------------------------------------------------------------

bool CZukaView::IsAlphaOrUnderscore(unsigned char c) {
    return c < 0x80 && ((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || c == '_');
}

bool CZukaView::IsAlnumOrUnderscore(unsigned char c) { return IsAlphaOrUnderscore(c) || (c >= '0' && c <= '9'); }

bool CZukaView::IsIdentifier(const char* begin, const char* end) {
    if (!begin || begin >= end || !IsAlphaOrUnderscore(static_cast<unsigned char>(*begin))) return false;
    return std::all_of(begin + 1, end, [](char c) { return IsAlnumOrUnderscore(static_cast<unsigned char>(c)); });
}

bool CZukaView::IsCaseOrDefault(const char* text, const char* end) {
    if (!text || text >= end) return false;
    const std::string_view view(text, static_cast<std::size_t>(end - text));
    for (const std::string_view word : {std::string_view("case"), std::string_view("default")}) {
        if (view.substr(0, word.size()) != word) continue;
        return view.size() == word.size() || !IsAlnumOrUnderscore(static_cast<unsigned char>(view[word.size()]));
    }
    return false;
}

bool CZukaView::SkipControlKeyword(const char*& p, const char* end) {
    if (!p || p >= end) return false;
    const char* q = p;
    if (*q == '}') {
        ++q;
        while (q < end && IsBlank(*q)) ++q;
    }
    const std::string_view rest(q, static_cast<std::size_t>(end - q));
    for (const std::string_view word : kControlKeywords) {
        if (rest.substr(0, word.size()) != word) continue;
        if (rest.size() > word.size() && IsAlnumOrUnderscore(static_cast<unsigned char>(rest[word.size()]))) continue;
        p = q + word.size();
        return true;
    }
    if (!rest.empty() && rest[0] == '{') {
        p = q + 1;
        return true;
    }
    return false;
}

bool CZukaView::IsBracelessControlLine(const char* text, int length, int& indentEnd) {
    const std::string_view line = TextOf(text, length);
    indentEnd = LeadingBlanks(line);
    const char* p = line.data() + indentEnd;
    if (!SkipControlKeyword(p, line.data() + line.size())) return false;
    const char last = LastSingleByte(WithoutComment(line.substr(indentEnd)));
    return last != '{' && last != '}';
}

bool CZukaView::IsLabelLine(const char* text, int length) {
    const std::string_view line = TextOf(text, length);
    if (line.empty()) return false;
    const std::string_view body = WithoutComment(line);
    if (body.size() < 2 || body.back() != ':') return false;
    const char* colon = body.data() + body.size() - 1;
    return IsCaseOrDefault(body.data(), body.data() + body.size()) || std::all_of(body.data(), colon, [](char ch) { return IsAlnumOrUnderscore(static_cast<unsigned char>(ch)); });
}

int CZukaView::CountRepeats(const char* text, int length, const std::string& unit) {
    if (unit.empty()) return 0;
    std::string_view rest = TextOf(text, length);
    int n = 0;
    while (rest.substr(0, unit.size()) == unit) {
        rest.remove_prefix(unit.size());
        ++n;
    }
    return n;
}

// ---- Auto indent --------------------------------------------------------------------------------------

bool CZukaView::IndentAfterBraceOrControl(const char* text, int length, std::string& out) const {
    const CTypeProp* type = m_pTypeProp;
    if (!type) return false;
    const std::string_view line = TextOf(text, length);
    const char* p = line.data();
    const bool control =
        (type->editOption & kTypeEditControlIndent) && SkipControlKeyword(p, line.data() + line.size());
    if (!control && !(type->editOption & kTypeEditBraceIndent)) return false;
    const char last = LastSingleByte(WithoutComment(line));
    if (!control && last != '{') return false;
    if (control && (last == ';' || last == '}' || last == ',')) return false;
    if (type->option & kTypeOptSoftTabs) {
        int width = type->TabStop();
        // With explicit tab positions a level is as wide as the first of them.
        if (width == kTabStopExplicit) {
            const std::vector<int>& positions = type->GetTabPositions();
            width = !positions.empty() && positions[0] > 0 ? positions[0] : kDefaultTabStop;
        }
        out.append(static_cast<std::size_t>(width), ' ');
    } else {
        out += '\t';
    }
    return true;
}

bool CZukaView::GetNextHeadingText(std::string& out, const char* text, const char* end, int& length, int delta,
                                   const char* limit) const {
    return NextHeadingText(out, text, end, length, delta, m_pTypeProp, limit);
}

void CZukaView::GetCursorAutoIndent(std::string& out, bool plain, bool hanging, bool above, int mode,
                                    bool newlineAfter) const {
    GetAutoIndent(m_cursor.line, m_cursor.offset, out, plain, hanging, above, mode, newlineAfter);
}

void CZukaView::GetAutoIndent(int line, int offset, std::string& out, bool plain, bool hanging, bool above,
                              int mode, bool newlineAfter) const {
    out = newlineAfter ? "" : "\n";
    const CZukaDoc* doc = GetDocument();
    const CTypeProp* type = m_pTypeProp;
    if (!doc || !type || doc->m_lines.GetLineCount() == 0 || m_displayLineCount <= 0) {
        out = "\n";
        return;
    }
    const auto textOf = [doc](int logical) {
        if (logical < 0 || logical >= doc->m_lines.GetLineCount()) return std::string_view();
        const std::string_view text = doc->m_lines.GetLineText(logical);
        return text.substr(0, static_cast<std::size_t>(LengthWithoutNewline(text.data(), static_cast<int>(text.size()))));
    };
    const auto finish = [&out, newlineAfter] {
        if (newlineAfter) out += '\n';
    };

    std::string_view source, s;
    int c = 0, copied = 0;
    // A label or directive line takes the indentation that a new line after the nearest earlier non-empty
    // line would get; that line may be one too, so the rule walks up line by line instead of recursing.
    for (;;) {
        out = newlineAfter ? "" : "\n";
        line = std::clamp(line, 0, m_displayLineCount - 1);
        const DisplayPos shown{line, offset};
        const TextPos at = IsLayoutMode() ? LayoutToLogicalPos(shown) : UnwrappedLogicalPos(shown);
        const int logical = at.line;
        c = at.offset;
        const std::string_view thisLine = textOf(logical);
        const std::string_view previous = textOf(logical - 1);
        c = std::clamp(c, 0, static_cast<int>(thisLine.size()));

        source = thisLine;
        const int firstNonBlank = LeadingBlanks(thisLine);
        if ((mode == 2 || above) && (type->editOption & kTypeEditBraceIndent) &&
            firstNonBlank < static_cast<int>(thisLine.size()) && thisLine[firstNonBlank] == '}') {
            source = previous;
            mode = 1;
        }

        const int k = LeadingBlanks(source);
        const bool copy = (type->option & kTypeOptAutoIndent) && !(plain && hanging && mode == 0);
        copied = copy ? std::min(k, kMaxCopiedBlanks) : 0;
        out.append(source.substr(0, static_cast<std::size_t>(copied)));
        s = source.substr(static_cast<std::size_t>(k));
        const std::string_view r =
            c > k ? source.substr(k, std::min<std::size_t>(c, source.size()) - k) : std::string_view();

        if (plain || hanging) break;
        if (mode != 2 && (type->editOption & (kTypeEditBraceIndent | kTypeEditControlIndent)) &&
            IndentAfterBraceOrControl(r.data(), static_cast<int>(r.size()), out)) {
            finish();
            return;
        }
        if ((type->editOption & (kTypeEditCaseIndent | kTypeEditLabelIndent)) &&
            (IsLabelLine(r.data(), static_cast<int>(r.size())) || (!r.empty() && r[0] == '#')) && line > 0) {
            int earlier = line - 1;
            while (earlier >= 0 && IsDisplayLineEmpty(earlier)) --earlier;
            if (earlier < 0) {
                // No rule adds anything, but the caller's text still ends its line.
                finish();
                return;
            }
            line = earlier;
            offset = GetDisplayLineLengthNoEol(earlier);
            above = false;
            mode = mode != 0 ? 1 : 0;
            continue;
        }
        int indentEnd = 0;
        if (mode != 2 && !(!s.empty() && s[0] == '}') && !previous.empty() &&
            (type->editOption & kTypeEditControlIndent) &&
            IsBracelessControlLine(previous.data(), static_cast<int>(previous.size()), indentEnd)) {
            // The line after the single statement of a brace-less if, else, for, while or do returns to
            // the indentation of that statement.
            const std::string indent(previous.substr(0, static_cast<std::size_t>(indentEnd)));
            out = newlineAfter ? indent + "\n" : "\n" + indent;
            return;
        }
        break;
    }

    if (mode != 0) {
        finish();
        return;
    }
    if (c < copied) {
        // The cursor stands inside the indentation: the blanks after it go down with the text.
        out = newlineAfter ? out + "\n" : "\n";
        return;
    }
    const char* const sourceEnd = source.data() + source.size();
    if (!plain && (type->option & kTypeOptAutoText) && c > 0) {
        const int delta = (hanging ? 0 : 1) * (above ? -1 : 1);
        std::string heading;
        int length = 0;
        // The text after the heading may start no further from the symbol than the cursor offset.
        const char* bound = s.data() + std::min<std::size_t>(static_cast<std::size_t>(c), s.size());
        if (GetNextHeadingText(heading, s.data(), bound, length, delta, sourceEnd)) {
            if (hanging)
                out.append(heading.size(), ' ');
            else
                out += heading;
            finish();
            return;
        }
        int bulletLength = 0, index = 0, level = 0;
        if (FindListItem(type->blsString, s, bulletLength, index, level) && bulletLength <= static_cast<int>(s.size())) {
            std::size_t spaces = 0;
            while (bulletLength + spaces < s.size() && s[bulletLength + spaces] == ' ') ++spaces;
            if (hanging)
                out.append(bulletLength + spaces, ' ');
            else
                out.append(s.substr(0, bulletLength + spaces));
            finish();
            return;
        }
    }
    if (hanging && !plain && (type->option & kTypeOptHangingIndent)) {
        // The continuation line aligns with the text after the first word.
        const std::size_t blank = s.find_first_of(" \t");
        if (blank != std::string_view::npos) {
            std::size_t run = blank;
            while (run < s.size() && IsBlank(s[run])) ++run;
            out.append(blank, ' ');
            out.append(s.substr(blank, run - blank));
        }
    }
    finish();
}

// ---- The brace line -----------------------------------------------------------------------------------

bool CZukaView::GetBraceIndent(std::string& indent) {
    indent.clear();
    if (!GetDocument() || m_displayLineCount <= 0) return false;
    const int line = std::clamp(m_cursor.line, 0, m_displayLineCount - 1);
    DisplayPos found{line, m_cursor.offset};
    bool have = false;
    if (m_cursor.offset > 0) {
        int length;
        const char* text = GetDisplayLineTextLen(line, length);
        const int before = std::min(m_cursor.offset, length) - 1;
        const int at = before > 0 && GetByteKind(text, before) == kByteTrail ? before - 1 : before;
        if (text && at >= 0 && text[at] == '{' && at == before) {
            // The cursor stands right after it: this is the brace that encloses it.
            found = DisplayPos{line, at};
            have = true;
        } else {
            // From the character before the cursor, which a '}' just typed is: it is the brace being
            // matched, not one more level.
            found = DisplayPos{line, std::max(at, 0)};
            have = at >= 0 && FindMatchingBracket('}', '{', true, found);
        }
    } else if (line > 0) {
        found = DisplayPos{line - 1, GetDisplayLineLength(line - 1)};
        have = FindMatchingBracket('}', '{', true, found);
    }
    if (!have) return false;
    int row = found.line;
    if (IsLayoutMode()) row = LogicalToLayoutLine(LayoutToLogicalLine(row));
    int length, rest, rowIndent;
    const char* text = GetDisplayLine(row, length, rest, rowIndent);
    const std::string_view start = TextOf(text, rest);
    indent.assign(start.substr(0, static_cast<std::size_t>(LeadingBlanks(start))));
    return true;
}
