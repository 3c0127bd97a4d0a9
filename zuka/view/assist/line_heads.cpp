// Line-head symbols of the view: the head of a line as far as it lies before the cursor, the next or
// previous bullet of the type's list, a numbered heading demoted or promoted (1.3 and 1.2.1), and
// the head of another line borrowed with its number counted on, cycling through the document.
#include <algorithm>
#include <cstring>
#include <string>
#include <string_view>

#include "platform/ui/frames/frame.h"
#include "zuka/settings/keyword_rule.h"
#include "zuka/settings/type_prop.h"
#include "zuka/view/assist/heading.h"
#include "zuka/view/assist/heads.h"
#include "zuka/view/child_frame.h"
#include "zuka/view/view.h"
#include "zuka/view/view_services.h"

namespace {

constexpr DWORD kTypeOptReferenceInput = 0x800;  // the line-head and word reference commands are on

// m_headRefState: where the run of reference commands started, the line its search reached, and the
// initial head of the start line (its indentation is m_headRefText).
enum : int { kRunStartLine, kRunSearchLine, kRunKind, kRunSymbolLength, kRunBlanksAfter };

std::string BulletText(const CTypeProp& type, int index) {
    std::string bullet;
    GetListItem(type.blsString, index, bullet);
    return bullet;
}

// [start, end) of the logical line replaced by the new head, as one edit. A cursor that stood after
// the old head stays on its character; otherwise it goes after the new head.
void ReplaceHead(CZukaView& view, int line, int start, int end, int cursorOffset, const std::string& head) {
    if (start == end && head.empty()) return;
    view.ReplaceLogicalText(head.data(), static_cast<int>(head.size()), TextPos{line, start}, TextPos{line, end}, 1, 0,
                            0);
    if (cursorOffset > end) {
        view.m_cursor =
            view.LogicalToDisplay(TextPos{line, cursorOffset + static_cast<int>(head.size()) - (end - start)});
        view.m_cursorColumn = view.OffsetToColumn(view.m_cursor.line, view.m_cursor.offset);
        view.UpdateDesiredColumn();
        view.UpdateCaret(false);
    }
    view.SetModified(true);
}

// A numbered heading's text up to its last number, that number plus delta, its trailing separator,
// its suffix and the spaces that followed it.
std::string CountedHeading(const HeadSymbolInfo& info, int delta) {
    std::string head(info.lineStart, info.numberStart);
    std::string number;
    FormatHeadNumber(number, info.style, static_cast<int>(info.number) + delta, info.width);
    head += number;
    head.append(info.separatorPos, info.separatorLength);
    head += info.suffix;
    AppendBlanks(head, static_cast<int>(info.blanksAfter));
    return head;
}

}  // namespace

// ---- Text helpers -------------------------------------------------------------------------------------

std::string_view LogicalLineText(const CZukaView& view, int line) {
    const CZukaDoc* doc = view.GetDocument();
    if (!doc || line < 0 || line >= doc->m_lines.GetLineCount()) return {};
    const std::string_view text = doc->m_lines.GetLineText(line);
    return text.substr(0, static_cast<std::size_t>(LengthWithoutNewline(text.data(), static_cast<int>(text.size()))));
}

TextPos LogicalCursorPos(const CZukaView& view) {
    return view.DisplayToLogical(view.m_cursor);
}

void AppendBlanks(std::string& text, int n) {
    if (n > 0) text.append(static_cast<std::size_t>(n), ' ');
}

bool MakeHeadingLevelText(std::string& out, const char* line, const HeadSymbolInfo& info, const CTypeProp* type,
                          bool higher) {
    out.clear();
    if (!line || info.style == 0 || !info.numberStart) return false;
    const char* const symbol = line + info.indentLength;
    std::string number;
    if (!higher) {
        // One level down: the last number less one, then a first child.
        out.assign(symbol, info.numberStart);
        FormatHeadNumber(number, info.style, static_cast<int>(info.number) - 1, info.width);
        out += number;
        if (info.separatorLength)
            out.append(info.separatorPos, info.separatorLength);
        else if (info.prevSeparatorLength)
            out.append(info.prevSeparatorPos, info.prevSeparatorLength);
        else
            out += '.';
        FormatHeadNumber(number, info.style, 1, info.width);
        out += number;
        out += info.suffix;
        return true;
    }
    // A heading of one level has no parent to count on: its number goes.
    if (!info.prevSeparatorPos || info.prevSeparatorLength == 0) return true;
    std::string parent(symbol, info.prevSeparatorPos);
    parent.append(info.separatorPos, info.separatorLength);
    HeadSymbolInfo parsed;
    if (ParseHeadSymbol(parent.data(), parent.data() + parent.size(), parsed, type) == 0) return false;
    out.assign(parent.c_str(), parsed.numberStart);
    FormatHeadNumber(number, parsed.style, static_cast<int>(parsed.number) + 1, parsed.width);
    out += number;
    out += info.suffix;
    return true;
}

bool IsSameHeadingSeries(const HeadSymbolInfo& a, const HeadSymbolInfo& b) {
    if (a.kind != kHeadKindNumbered || b.kind != kHeadKindNumbered) return false;
    if (!a.lineStart || !b.lineStart || !a.numberStart || !b.numberStart) return false;
    if (a.indentLength != b.indentLength || a.indentText != b.indentText || a.suffix != b.suffix) return false;
    const std::size_t length = static_cast<std::size_t>(a.numberStart - a.lineStart);
    return length == static_cast<std::size_t>(b.numberStart - b.lineStart) &&
           std::memcmp(a.lineStart, b.lineStart, length) == 0;
}

// ---- Parsing the cursor's head ------------------------------------------------------------------------

int CZukaView::ParseLineHeadAt(const char* line, const char* end, HeadSymbolInfo& info) const {
    return ParseLineHead(line, end, info, m_pTypeProp);
}

bool CZukaView::ParseHeadBeforeCursor(const char* text, int length, int offset, bool& found,
                                      HeadSymbolInfo& info) const {
    info = HeadSymbolInfo{};
    found = false;
    if (!text) length = 0;
    const int c = std::clamp(offset, 0, std::max(length, 0));
    const char* const end = text + std::max(length, 0);
    const char* const cursor = text + c;
    const char* p = text;
    while (p < cursor && (*p == ' ' || *p == '\t')) ++p;
    info.lineStart = text;
    info.indentLength = static_cast<std::uint32_t>(p - text);
    info.indentText.assign(text, p);
    info.textStart = p;
    if (p == cursor) return true;

    const CTypeProp* type = m_pTypeProp;
    int bulletLength = 0, index = 0, level = 0;
    if (type && FindListItem(type->blsString, std::string_view(p, static_cast<std::size_t>(cursor - p)), bulletLength,
                             index, level)) {
        const char* q = p + bulletLength;
        while (q < cursor && *q == ' ') ++q;
        if (q != cursor) return false;
        info.kind = index;
        info.symbolLength = static_cast<std::uint32_t>(bulletLength);
        info.blanksAfter = static_cast<std::uint32_t>(q - (p + bulletLength));
        info.textStart = q;
        found = true;
        return true;
    }
    // The text after the heading may start no further from the symbol than the cursor offset.
    const char* bound = p + c < end ? p + c : end;
    if (ParseHeadSymbol(p, bound, info, type, end) == 0) return false;
    info.kind = kHeadKindNumbered;
    found = true;
    return true;
}

bool CZukaView::ParseCursorLineHead(bool& found, HeadSymbolInfo& info) const {
    found = false;
    info = HeadSymbolInfo{};
    if (!m_pTypeProp || !(m_pTypeProp->option & kTypeOptReferenceInput) || HasSelection()) return false;
    if (!GetDocument() || m_cursor.line < 0 || m_cursor.line >= m_displayLineCount) return false;
    int length = 0;
    const char* text = GetDisplayLineTextLen(m_cursor.line, length);
    if (!text) {
        text = "";
        length = 0;
    }
    return ParseHeadBeforeCursor(text, LengthWithoutNewline(text, length), m_cursor.offset, found, info);
}

// ---- Next and previous head symbol --------------------------------------------------------------------

void CZukaView::OnHeadSymbol(UINT id) {
    const bool next = id == kIdNextHeadSymbol;
    CViewServices& shell = ViewServices();
    if (shell.OutlineHasFocus()) {
        // In the outline pane the keys step through the documents instead.
        CChildFrame* child = GetChildFrame();
        CMDIFrameWnd* main = child ? child->GetMDIFrame() : nullptr;
        if (main && main->m_hWndMDIClient) ::SendMessage(main->m_hWndMDIClient, WM_MDINEXT, 0, next ? 1 : 0);
        if (CWnd* pane = CWnd::FromHandle(shell.GetOutlineBarWindow())) pane->SetFocus();
        return;
    }
    bool found = false;
    HeadSymbolInfo before;
    CZukaDoc* doc = GetDocument();
    CTypeProp* type = m_pTypeProp;
    if (!doc || !type || !CanEdit() || !ParseCursorLineHead(found, before)) return;
    if (!found) {
        const int count = CountListItems(type->blsString);
        if (count <= 0) return;
        std::string bullet = BulletText(*type, next ? 0 : count - 1);
        AppendBlanks(bullet, type->blsSpaceCount);
        InsertAtCursor(bullet.data(), static_cast<int>(bullet.size()), 1, 0);
        SetModified(true);
        return;
    }

    const TextPos cursor = LogicalCursorPos(*this);
    const std::string_view line = LogicalLineText(*this, cursor.line);
    HeadSymbolInfo info;
    if (!ParseHeadBeforeCursor(line.data(), static_cast<int>(line.size()), cursor.offset, found, info) || !found)
        return;
    int indentEnd = static_cast<int>(info.indentLength);
    std::string head;
    if (info.kind >= 0) {
        const int count = CountListItems(type->blsString);
        if (count <= 0) return;
        head = BulletText(*type, next ? (info.kind + 1) % count : (info.kind + count - 1) % count);
    } else {
        // Only decimal numbers have levels.
        if (info.style != kHeadNumberDecimal && info.style != kHeadNumberFullWidth) return;
        if (!MakeHeadingLevelText(head, line.data(), info, type, !next)) return;
        const int step = type->seqnumIndent;
        if (step > 0 && next) {
            head.insert(0, static_cast<std::size_t>(step), ' ');
        } else if (step > 0) {
            // Only spaces at the end of the indentation give way.
            int k = 0;
            while (k < step && indentEnd - k > 0 && line[static_cast<std::size_t>(indentEnd - k - 1)] == ' ') ++k;
            indentEnd -= k;
        }
    }
    AppendBlanks(head, static_cast<int>(info.blanksAfter));
    ReplaceHead(*this, cursor.line, indentEnd, static_cast<int>(info.textStart - line.data()), cursor.offset, head);
}

void CZukaView::OnUpdateHeadSymbol(CCmdUI* cmdUI) {
    bool found = false;
    HeadSymbolInfo info;
    cmdUI->Enable(ViewServices().OutlineHasFocus() || (CanEdit() && ParseCursorLineHead(found, info)));
}

// ---- The heads of other lines -------------------------------------------------------------------------

void CZukaView::OnHeadReference(UINT id) {
    const bool backward = id == kIdHeadSymbolBackward || id == kIdLineHeadBackward;
    const bool anyHead = id == kIdLineHeadBackward || id == kIdLineHeadForward;
    CZukaDoc* doc = GetDocument();
    CTypeProp* type = m_pTypeProp;
    if (!doc || !type || !CanEdit()) return;
    const int lineCount = doc->m_lines.GetLineCount();
    bool found = false;
    HeadSymbolInfo probe;
    if (lineCount <= 1 || !ParseCursorLineHead(found, probe)) return;

    const TextPos cursor = LogicalCursorPos(*this);
    const std::string_view line = LogicalLineText(*this, cursor.line);
    HeadSymbolInfo current;
    if (!ParseHeadBeforeCursor(line.data(), static_cast<int>(line.size()), cursor.offset, found, current)) return;
    int replaceEnd = static_cast<int>(current.indentLength);
    if (found && current.kind == kHeadKindNumbered)
        replaceEnd = static_cast<int>(current.textStart - line.data());
    else if (found)
        replaceEnd += static_cast<int>(current.symbolLength + current.blanksAfter);
    else
        current.kind = kHeadKindNone;

    int* run = m_headRefState;
    if (cursor.line != run[kRunStartLine]) {
        run[kRunStartLine] = run[kRunSearchLine] = cursor.line;
        m_headRefText = current.indentText;
        run[kRunKind] = current.kind;
        run[kRunSymbolLength] = found ? static_cast<int>(current.symbolLength) : 0;
        run[kRunBlanksAfter] = found ? static_cast<int>(current.blanksAfter) : 0;
    }
    const int start = run[kRunStartLine];
    const auto step = [&](int at) { return backward ? (at <= 0 ? lineCount - 1 : at - 1) : (at + 1 >= lineCount ? 0 : at + 1); };
    // The far side of the start line: the search went round the end of the document.
    const auto wrapped = [&](int at) { return backward ? at > start : at < start; };

    std::string head;
    bool have = false;
    int at = std::clamp(run[kRunSearchLine], 0, lineCount - 1);
    for (int n = 0; n < lineCount && !have; ++n) {
        at = step(at);
        if (at == start) {
            // Round to the start: its own head again (a heading as its indentation only).
            head = m_headRefText;
            if (run[kRunKind] >= 0) {
                head += BulletText(*type, run[kRunKind]);
                AppendBlanks(head, run[kRunBlanksAfter]);
            }
            have = true;
            break;
        }
        const std::string_view other = LogicalLineText(*this, at);
        HeadSymbolInfo info;
        ParseLineHeadAt(other.data(), other.data() + other.size(), info);
        if (info.kind == kHeadKindNumbered && !IsSameHeadingSeries(info, current)) {
            if (wrapped(at)) {
                // Of a series met round the end, the member nearest the start line counts on.
                for (int further = step(at); further != start; further = step(further)) {
                    const std::string_view text = LogicalLineText(*this, further);
                    HeadSymbolInfo next;
                    ParseLineHeadAt(text.data(), text.data() + text.size(), next);
                    if (next.kind != kHeadKindNumbered || !IsSameHeadingSeries(next, info)) break;
                    at = further;
                    info = next;
                }
            }
            head = CountedHeading(info, at < cursor.line ? 1 : -1);
            have = true;
            break;
        }
        if (info.indentText == current.indentText && info.kind == current.kind) continue;
        if (info.kind >= 0) {
            head.assign(other.substr(0, info.indentLength + info.symbolLength));
            AppendBlanks(head, static_cast<int>(info.blanksAfter));
            have = true;
        } else if (anyHead) {
            head = info.indentText;
            have = true;
        }
    }
    run[kRunSearchLine] = at;
    if (!have) return;
    ReplaceHead(*this, cursor.line, 0, replaceEnd, cursor.offset, head);
}

void CZukaView::OnUpdateHeadSymbolReference(CCmdUI* cmdUI) {
    bool found = false;
    HeadSymbolInfo info;
    cmdUI->Enable(CanEdit() && ParseCursorLineHead(found, info) && !ViewServices().OutlineHasFocus());
}

void CZukaView::OnUpdateLineHeadReference(CCmdUI* cmdUI) {
    bool found = false;
    HeadSymbolInfo info;
    cmdUI->Enable(CanEdit() && ParseCursorLineHead(found, info));
}
