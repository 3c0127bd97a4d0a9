// The ex commands on whole lines: copy and move, delete, yank and put through the registers, join,
// shifts, marks, go to line, print, fill, the sorts and reverse, and reading a file or a command's
// output into the document.
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "zuka/shell/app_core.h"
#include "zuka/document/doc.h"
#include "zuka/shell/shell_services.h"
#include "zuka/view/view.h"
#include "zuka/vi/ex.h"
#include "zuka/vi/ex_internal.h"
#include "zuka/vi/vi_internal.h"

namespace {

// a-z を指定してください。
constexpr const char* kNeedLetter =
    "a-z \x82\xf0\x8e\x77\x92\xe8\x82\xb5\x82\xc4\x82\xad\x82\xbe\x82\xb3\x82\xa2\x81\x42";
// usage:  b[r]sort ブロック開始文字列
constexpr const char* kBlockSortUsage =
    "usage:  b[r]sort \x83\x75\x83\x8d\x83\x62\x83\x4e\x8a\x4a\x8e\x6e\x95\xb6\x8e\x9a\x97\xf1";

const char* SuffixUnlessOne(int n) { return n == 1 ? "" : "s"; }

std::string Format(const char* format, int n, const char* suffix) {
    char text[96];
    std::snprintf(text, sizeof text, format, n, suffix);
    return text;
}

int LogicalCount(const CZukaView& v) {
    const CZukaDoc* doc = v.GetDocument();
    return doc ? std::max(doc->m_lines.GetLineCount(), 1) : 1;
}


// The register an argument names, with its kind made line-wise.
int ChooseRegister(const char* argument, bool* append) {
    while (*argument == ' ' || *argument == '\t') ++argument;
    const int n = ParseRegisterName(argument, append);
    ZukaAppCore().m_settings.yankLineWise[n] = 1;
    return n;
}

// The cursor goes where the text lands after display row `row` (-1: before the first line); true
// when the text needs a line end in front (the row is the last one).
bool PlaceAfterRow(CZukaView& v, int row) {
    const int rows = vi::LineCount(&v);
    if (row >= rows - 1) {
        const int last = rows - 1;
        v.m_cursor = DisplayPos{last, v.GetDisplayLineLengthNoEol(last)};
        return true;
    }
    int next = row + 1;
    if (v.IsLogicalNumbering() && row >= 0) {
        const int logical = v.LayoutToLogicalLine(row);
        if (logical + 1 >= LogicalCount(v)) {
            const int last = rows - 1;
            v.m_cursor = DisplayPos{last, v.GetDisplayLineLengthNoEol(last)};
            return true;
        }
        next = v.LogicalToLayoutLine(logical + 1);
    }
    v.m_cursor = DisplayPos{std::max(next, 0), 0};
    return false;
}

// Inserts whole lines at the cursor PlaceAfterRow chose. A text that holds the document's last line
// may lack its line end: it gets one, so it never joins the line it lands in front of; at the end of
// the document the line end goes in front instead.
void InsertLines(CZukaView& v, std::string text, bool lineEndInFront) {
    if (text.empty()) return;
    const bool endsLine = text.back() == '\n';
    if (lineEndInFront) {
        if (endsLine) text.pop_back();
        text.insert(text.begin(), '\n');
    } else if (!endsLine) {
        text.push_back('\n');
    }
    v.InsertAtCursor(text.data(), static_cast<int>(text.size()), 1, 0);
}

// After lines were put in with InsertLines, the cursor goes to the last of them, at its first
// non-blank: the last line the command touched, as vi has it, never the empty row behind a final
// line end that the insertion leaves the cursor on.
void GoToLastInsertedLine(CZukaView& v, bool lineEndInFront) {
    int row = std::max(lineEndInFront ? v.m_cursor.line : v.m_cursor.line - 1, 0);
    if (v.IsLayoutMode()) row = v.LogicalToLayoutLine(v.LayoutToLogicalLine(row));
    v.m_cursor = DisplayPos{row, 0};
    // Inside a global command the loop shows the cursor once, at its end.
    v.MoveToFirstNonBlank(vi::InsideGlobal());
}

// The destination of copy and move as a 0-based display row (-1 before the first line).
bool ParseDestination(CZukaView& v, const char* argument, int* dest) {
    const char* p = argument;
    while (*p == ' ' || *p == '\t') ++p;
    if (*p == '\0') return false;  // the destination is required
    BYTE status = 0;
    int line = 0;
    v.ParseExAddress(&status, 0, &p, &line, v.ExCurrentLine(), v.ExLastLine());
    if (status != 0 || line < 0 || line > vi::LineCount(&v)) return false;
    *dest = line - 1;
    if (v.IsLogicalNumbering()) {
        if (*dest >= LogicalCount(v)) return false;
        if (*dest >= 0) *dest = v.LogicalToLayoutLine(*dest);
    }
    return true;
}

ExExit CopyOrMove(ExCommandArgs& a, bool move) {
    CZukaView& v = *a.view;
    v.ClearSelection();
    int first = a.first, last = a.last;
    if (!v.NormalizeExLineRange(&first, &last)) return ExError(&v, exmsg::kBadLine);
    const DisplayPos start{first, 0};
    DisplayPos end;
    v.GetLineRangeEnd(&end, last);
    int dest = 0;
    if (!ParseDestination(v, a.argument, &dest)) return ExError(&v, exmsg::kBadLine);
    if (move) {
        if (dest == first - 1 || dest == last) return ExSuccess(&v);
        if (dest >= first && dest <= last - 1) return ExError(&v, exmsg::kBadLine);
    } else if (dest > first - 1 && dest < last) {
        return ExError(&v, exmsg::kBadLine);
    }
    std::string text;
    v.GetRangeText(start, end, text, 0);
    CZukaDoc* doc = v.GetDocument();
    // A move is one undo step; inside a group already open (a global command's) it is part of that one.
    const bool ownGroup = move && !doc->m_undo.GetOpenGroup();
    if (ownGroup) doc->m_undo.BeginUndoGroup(0x4000);
    if (move) {
        const int rowsBefore = vi::LineCount(&v);
        v.DeleteRange(start, end, 0, 0);
        if (dest > last) dest -= rowsBefore - vi::LineCount(&v);
    }
    const bool inFront = PlaceAfterRow(v, dest);
    InsertLines(v, text, inFront);
    if (ownGroup) doc->m_undo.EndUndoGroup();
    GoToLastInsertedLine(v, inFront);
    return ExSuccess(&v);
}

ExExit ShiftBy(ExCommandArgs& a, bool left) {
    CZukaView& v = *a.view;
    v.ClearSelection();
    const int firstRow = v.LogicalToLayoutLine(a.firstLogical);
    const int shifted = v.ShiftLines(left, a.firstLogical, a.lastLogical, firstRow, false);
    v.m_cursor = DisplayPos{firstRow, 0};
    v.MoveToFirstNonBlank(false);
    return ExReport(&v, Format("%d line%s shifted.", shifted, shifted > 1 ? "s" : "").c_str());
}

// The file name of "read": macros expanded when the file commands are there, quotes around it removed.
bool ExpandLinesFileName(CZukaView& v, const char* argument, std::string* name, std::string* error) {
    *name = argument;
    if (ExServices().expandFileMacros && !ExServices().expandFileMacros(&v, argument, false, name, error))
        return false;
    while (!name->empty() && (name->back() == ' ' || name->back() == '\t')) name->pop_back();
    if (name->size() >= 2 && name->front() == '"' && name->back() == '"') *name = name->substr(1, name->size() - 2);
    return true;
}

// The views of a document whose lines changed under them catch up.
void RefreshAfterDocumentChange(CZukaView& v) {
    v.SyncLayoutGeneration();
    v.UpdateScrollBars();
    v.RedrawWindow(nullptr, nullptr, RDW_INVALIDATE);
    if (CZukaDoc* doc = v.GetDocument()) doc->UpdateAllViews(nullptr);
}

}  // namespace

ExExit ex::Copy(ExCommandArgs& a) { return CopyOrMove(a, false); }
ExExit ex::Move(ExCommandArgs& a) { return CopyOrMove(a, true); }

ExExit ex::Delete(ExCommandArgs& a) {
    CZukaView& v = *a.view;
    int first = a.first, last = a.last;
    if (!v.NormalizeExLineRange(&first, &last)) return ExError(&v, exmsg::kBadLine);
    const DisplayPos start{first, 0};
    DisplayPos end;
    v.GetLineRangeEnd(&end, last);
    if (!(start < end)) return ExSuccess(&v);
    bool append = false;
    const int n = ChooseRegister(a.argument, &append);
    CViState& st = ZukaAppCore().m_vi;
    st.m_curRegister = &ZukaAppCore().m_settings.yankText[n];
    st.m_curRegisterKind = &ZukaAppCore().m_settings.yankLineWise[n];
    st.m_curRegisterNumber = static_cast<BYTE>(n);
    const std::string old = append ? ZukaAppCore().m_settings.yankText[n] : std::string();
    v.DeleteRange(start, end, 0, 1);
    if (append) ZukaAppCore().m_settings.yankText[n].insert(0, old);
    // The cursor stays on the line that took the deleted lines' place, or on the new last line when
    // they were the last ones, at its first non-blank.
    vi::StepOffEmptyLastRow(&v);
    v.MoveToFirstNonBlank(false);
    return ExSuccess(&v);
}

ExExit ex::Yank(ExCommandArgs& a) {
    CZukaView& v = *a.view;
    bool append = false;
    const int n = ChooseRegister(a.argument, &append);
    const CZukaDoc* doc = v.GetDocument();
    const int count = LogicalCount(v);
    const int firstLine = std::clamp(a.firstLogical, 0, count - 1);
    const int lastLine = std::clamp(a.lastLogical, firstLine, count - 1);
    const int lines = lastLine - firstLine + 1;
    // A range that ends on the last line stops at the end of the text.
    const TextPos end = lastLine + 1 < count
                            ? TextPos{lastLine + 1, 0}
                            : TextPos{lastLine, static_cast<int>(doc->m_lines.GetLineText(lastLine).size())};
    std::string text;
    doc->m_lines.GetText(TextPos{firstLine, 0}, end, &text, false);
    std::string& reg = ZukaAppCore().m_settings.yankText[n];
    if (append) {
        reg += text;
        return ExReport(&v, Format("appended %d line%s to the yank buffer.", lines, SuffixUnlessOne(lines)).c_str());
    }
    reg = text;
    return ExReport(&v, Format("%d line%s yanked.", lines, SuffixUnlessOne(lines)).c_str());
}

ExExit ex::Put(ExCommandArgs& a) {
    CZukaView& v = *a.view;
    const char* p = a.argument;
    while (*p == ' ' || *p == '\t') ++p;
    bool append = false;
    const std::string text = ZukaAppCore().m_settings.yankText[ParseRegisterName(p, &append)];
    if (text.empty()) return ExSuccess(&v);
    int row;
    if (v.IsLogicalNumbering()) {
        if (a.lastLogical >= LogicalCount(v)) return ExError(&v, exmsg::kBadLine);
        row = v.LogicalToLayoutLine(a.lastLogical);
    } else {
        row = a.last - 1;
    }
    const bool inFront = PlaceAfterRow(v, row);
    InsertLines(v, text, inFront);
    GoToLastInsertedLine(v, inFront);
    return ExSuccess(&v);
}

ExExit ex::Join(ExCommandArgs& a) {
    CZukaView& v = *a.view;
    int first = a.first, last = a.last;
    if (!v.NormalizeExLineRange(&first, &last)) return ExError(&v, exmsg::kBadLine);
    v.m_cursor = DisplayPos{first, 0};
    int count = last - first + 1;
    if (v.IsLayoutMode()) count = v.LayoutToLogicalLine(last) - v.LayoutToLogicalLine(first) + 1;
    v.JoinLines(static_cast<UINT>(count));
    return ExSuccess(&v);
}

ExExit ex::ShiftRight(ExCommandArgs& a) { return ShiftBy(a, false); }
ExExit ex::ShiftLeft(ExCommandArgs& a) { return ShiftBy(a, true); }

ExExit ex::Mark(ExCommandArgs& a) {
    CZukaView& v = *a.view;
    const char c = *a.argument;
    if (!((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'))) return ExError(&v, kNeedLetter);
    const char letter = static_cast<char>(c | 0x20);
    v.GetDocument()->m_lines.SetMark(letter - 'a' + 1, TextPos{a.lastLogical, 0});
    char text[32];
    std::snprintf(text, sizeof text, "marked as '%c'.", letter);
    return ExReport(&v, text);
}

ExExit ex::GoToLine(ExCommandArgs& a) {
    CZukaView& v = *a.view;
    v.SetMark(0);
    v.GotoLine(a.first - 1, 0, 0, false);
    return ExSuccess(&v);
}

ExExit ex::Print(ExCommandArgs& a) {
    CZukaView& v = *a.view;
    const bool numbered = a.def->id == 47;
    CZukaDoc* doc = v.GetDocument();
    std::string text;
    for (int i = a.firstLogical; i <= a.lastLogical && i < doc->m_lines.GetLineCount(); ++i) {
        if (numbered) {
            char number[24];
            std::snprintf(number, sizeof number, "(%d):", i + 1);
            text += number;
        }
        text += doc->m_lines.GetLineText(i);
    }
    ShowOutput(false);
    if (!text.empty()) AppendOutput(text.data(), static_cast<int>(text.size()));
    return ExSuccess(&v);
}

ExExit ex::Fill(ExCommandArgs& a) {
    CZukaView& v = *a.view;
    if (!a.hasAddress) {
        v.FormatParagraphs(v.m_cursor.line, -1);
    } else if (v.IsLayoutMode()) {
        // The fill counts display rows: the logical lines of the range become their first rows.
        v.FormatParagraphs(v.LogicalToLayoutLine(a.firstLogical), v.LogicalToLayoutLine(a.lastLogical) + 1);
    } else {
        v.FormatParagraphs(a.firstLogical, a.lastLogical + 1);
    }
    return ExSuccess(&v);
}

ExExit ex::Sort(ExCommandArgs& a) {
    CZukaView& v = *a.view;
    if (!ExServices().sortLines) return ExError(&v, exmsg::kNotBuilt);
    int column = std::atoi(a.argument);
    if (column > 0) --column;
    ExServices().sortLines(&v, a.firstLogical, a.lastLogical, column, a.def->id == 51);
    return ExSuccess(&v);
}

ExExit ex::BlockSort(ExCommandArgs& a) {
    CZukaView& v = *a.view;
    if (!*a.argument) return ExError(&v, kBlockSortUsage);
    if (!ExServices().blockSort) return ExError(&v, exmsg::kNotBuilt);
    ExServices().blockSort(&v, a.argument, 1, a.def->id == 61, a.firstLogical, a.lastLogical);
    return ExSuccess(&v);
}

ExExit ex::Reverse(ExCommandArgs& a) {
    CZukaView& v = *a.view;
    if (!ExServices().reverseLines) return ExError(&v, exmsg::kNotBuilt);
    ExServices().reverseLines(&v, a.first - 1, a.last - 1);
    return ExSuccess(&v);
}

void InstallSortExSeams() {
    ExSeams& seams = ExServices();
    seams.sortLines = [](CZukaView* v, int first, int last, int column, bool descending) {
        v->SortLines(descending, first, last, column);
    };
    seams.blockSort = [](CZukaView* v, const char* pattern, int flags, bool descending, int first, int last) {
        v->BlockSort(pattern, flags, descending, first, last);
    };
    seams.reverseLines = [](CZukaView* v, int firstRow, int lastRow) { v->ReverseLines(firstRow, lastRow); };
}

ExExit ex::Read(ExCommandArgs& a) {
    CZukaView& v = *a.view;
    ExSeams& seams = ExServices();
    if (a.bang) {
        if (!seams.readShellOutput) return ExError(&v, exmsg::kNotBuilt);
        std::string command = a.argument, error;
        if (seams.expandFileMacros && !seams.expandFileMacros(&v, a.argument, true, &command, &error))
            return ExError(&v, error.c_str());
        if (!ConsentToShell(command)) return ExError(&v, "");
        seams.readShellOutput(&v, command, a.last);
        return ExSuccess(&v);
    }
    if (a.first != a.last) return ExError(&v, exmsg::kBadLine);
    int row = a.last - 1;
    if (v.IsLogicalNumbering() && a.last > 0) {
        if (row >= LogicalCount(v)) return ExError(&v, exmsg::kBadLine);
        row = v.LogicalToLayoutLine(row);
    }
    if (row < -1 || row > vi::LineCount(&v) - 1) return ExError(&v, exmsg::kBadLine);
    std::string name, error;
    if (!ExpandLinesFileName(v, a.argument, &name, &error)) return ExError(&v, error.c_str());
    // The file goes in at the start of the row after the insertion row, as a logical position.
    CZukaDoc* doc = v.GetDocument();
    const TextPos at = row + 1 >= vi::LineCount(&v) ? TextPos{doc->m_lines.GetLineCount(), 0}
                                                    : v.DisplayToLogical(DisplayPos{row + 1, 0});
    bool added = false;
    const int breaks = name.empty() ? doc->PromptInsertFile(at.line, at.offset, &added, false)
                                    : doc->InsertFile(name.c_str(), at.line, at.offset, &added, false);
    if (breaks >= 0) RefreshAfterDocumentChange(v);
    return ExSuccess(&v);
}

void CZukaView::PutCommandOutput(int first, int last, std::vector<std::unique_ptr<CLineList>>& pieces) {
    CZukaDoc* doc = GetDocument();
    if (!doc) return;
    OpenUndoGroup();
    const int rows = vi::LineCount(this);
    DisplayPos at;
    if (last != 0) {
        DisplayPos end;
        GetLineRangeEnd(&end, last - 1);
        at = DisplayPos{std::max(first - 1, 0), 0};
        if (at < end) DeleteRange(at, end, 0, 1);
    } else {
        // After the 1-based line first: the start of the 0-based row first, the end past the last row.
        at = DisplayPos{std::clamp(first, 0, rows), 0};
    }
    const TextPos logical =
        at.line < vi::LineCount(this) ? DisplayToLogical(at) : TextPos{doc->m_lines.GetLineCount(), 0};
    bool added = false;
    if (doc->InsertLinePieces(pieces, logical.line, logical.offset, &added, false) >= 0)
        RefreshAfterDocumentChange(*this);
    CloseUndoGroup();
}
