// The ex commands that change text by pattern: substitute with its short forms and "&", substitute
// in every open document, and global/vglobal with their fast paths for "s" and "delete".
#include <algorithm>
#include <cstdio>
#include <memory>
#include <string>

#include "platform/base/messages.h"
#include "platform/ui/input/input_hold.h"
#include "platform/ui/paint/deferred_paint.h"
#include "platform/ui/window/uitypes.h"
#include "zkfind/zkfind.h"
#include "zkutil/zkutil.h"
#include "zuka/shell/app_core.h"
#include "zuka/document/doc.h"
#include "zuka/document/undo_records.h"
#include "zuka/shell/search_shared.h"
#include "zuka/shell/shell_services.h"
#include "zuka/shell/substitute_loop.h"
#include "zuka/view/view.h"
#include "zuka/vi/ex.h"
#include "zuka/vi/ex_files.h"
#include "zuka/vi/vi.h"
#include "zuka/vi/vi_internal.h"
#include "zuka/vi/vi_messages.h"

namespace {

using vi::InsideGlobal;
using vi::IsAsciiLetter;
using vi::ShowStatus;

// 構文に誤りがあります。 :[x,y]s/<pat>/<rep>/[2-9][g][c]
constexpr const char* kSubstSyntax = "\x8d\x5c\x95\xb6\x82\xc9\x8c\xeb\x82\xe8\x82\xaa\x82\xa0\x82\xe8\x82\xdc\x82\xb7\x81\x42 :[x,y]s/<pat>/<rep>/[2-9][g][c]";
// 構文に誤りがあります。 :gsubst/<pat>/<rep>/[2-9][g][c]
constexpr const char* kGsubstSyntax = "\x8d\x5c\x95\xb6\x82\xc9\x8c\xeb\x82\xe8\x82\xaa\x82\xa0\x82\xe8\x82\xdc\x82\xb7\x81\x42 :gsubst/<pat>/<rep>/[2-9][g][c]";
// 置換しますか？ [y/n/Esc]
constexpr const char* kAskReplace = "\x92\x75\x8a\xb7\x82\xb5\x82\xdc\x82\xb7\x82\xa9\x81\x48 [y/n/Esc]";
// (g|v) コマンドで gsubst コマンドは指定できません。
constexpr const char* kGsubstInGlobal = "(g|v) \x83\x52\x83\x7d\x83\x93\x83\x68\x82\xc5 gsubst \x83\x52\x83\x7d\x83\x93\x83\x68\x82\xcd\x8e\x77\x92\xe8\x82\xc5\x82\xab\x82\xdc\x82\xb9\x82\xf1\x81\x42";
// (g|v) コマンドで (g|v) コマンドは指定できません。
constexpr const char* kGlobalInGlobal = "(g|v) \x83\x52\x83\x7d\x83\x93\x83\x68\x82\xc5 (g|v) \x83\x52\x83\x7d\x83\x93\x83\x68\x82\xcd\x8e\x77\x92\xe8\x82\xc5\x82\xab\x82\xdc\x82\xb9\x82\xf1\x81\x42";
// 構文に誤りがあります。:(g|v)/regexp/ex-command
constexpr const char* kGlobalSyntax = "\x8d\x5c\x95\xb6\x82\xc9\x8c\xeb\x82\xe8\x82\xaa\x82\xa0\x82\xe8\x82\xdc\x82\xb7\x81\x42:(g|v)/regexp/ex-command";
// 正規表現が不正です。
constexpr const char* kBadRegex = "\x90\xb3\x8b\x4b\x95\x5c\x8c\xbb\x82\xaa\x95\x73\x90\xb3\x82\xc5\x82\xb7\x81\x42";
// '%s': このドキュメントは編集禁止です。\n
constexpr const char* kSkippedNoEdit = "'%s': \x82\xb1\x82\xcc\x83\x68\x83\x4c\x83\x85\x83\x81\x83\x93\x83\x67\x82\xcd\x95\xd2\x8f\x57\x8b\xd6\x8e\x7e\x82\xc5\x82\xb7\x81\x42\n";

constexpr DWORD kSubstConfirm = 0x20;
constexpr UINT kCommandDelete = 3;
constexpr UINT kCommandPrintNumbered = 47;
constexpr UINT kCommandSubstitute = 15;
constexpr UINT kCommandJoin = 19;

DWORD FindOptions() { return ZukaAppCore().m_pOptions ? ZukaAppCore().m_pOptions->findOptions : 0; }

int TextLength(std::string_view line) { return static_cast<int>(EndWithoutNewline(line) - line.data()); }

// The command ended with its message shown already: the rest of the error exit without a second one.
ExExit EndedWithMessage(CZukaView* view) {
    ZukaAppCore().EmptyCmdLineText();
    if (CZukaDoc* doc = view ? view->GetDocument() : nullptr) doc->m_file.m_partialFrom = -1;
    return ExExit::kError;
}

// A 1-based range line as a logical position at the start of its line (display rows converted).
TextPos RangeStart(CZukaView& v, int line) {
    const int rows = vi::LineCount(&v);
    CZukaDoc* doc = v.GetDocument();
    if (line >= rows) return TextPos{doc->m_lines.GetLineCount(), 0};
    if (v.IsLayoutMode() && !v.IsLogicalNumbering()) return v.LayoutToLogicalPos(DisplayPos{line, 0});
    return TextPos{line, 0};
}

DWORD SubstituteFindFlags(bool viGrouping) {
    DWORD flags = FIND_REGEX | FIND_SUBMATCH;
    if (FindOptions() & kFindOptionIgnoreCase) flags |= FIND_IGNORE_CASE;
    if (viGrouping && (FindOptions() & kFindOptionViGroups)) flags |= FIND_VI_GROUPING;
    return flags;
}

// A key-down message queued for the window, taken out; 0 when none.
WPARAM TakeKeyDown(HWND window) {
    MSG msg;
    if (!window || !CInputHold::Peek(&msg, window, WM_KEYDOWN, WM_KEYDOWN, PM_REMOVE)) return 0;
    return msg.wParam;
}

}  // namespace

void vi::ShowStatus(const std::string& text) { ViewServices().SetStatusText(text); }

bool ParseSubstituteArgs(const char* text, std::string* pattern, std::string* replacement, DWORD* flags) {
    *flags = 0;
    const char* p = text ? text : "";
    std::string pat, rep;
    if (*p != '\0' && !IsAsciiLetter(*p)) {
        const char delimiter = *p++;
        if (!ScanDelimitedText(&p, delimiter, &pat)) return false;
        if (!ScanDelimitedText(&p, delimiter, &rep)) p = "";  // the text ended in the replacement
    } else {
        if (LastExPattern().empty()) return false;
        pat = LastExPattern();
        rep = ExState().lastReplacement;
    }
    for (; *p; ++p) {
        if (*p == 'g') {
            *flags |= kSubstituteEvery;
        } else if (*p == 'c') {
            *flags |= kSubstConfirm;
        } else if (*p >= '0' && *p <= '9') {
            const DWORD digit = static_cast<DWORD>(*p - '0');
            if ((*flags & kSubstituteCountMask) == 0) *flags |= digit;
            else if (digit != 0) return false;
        } else {
            return false;
        }
    }
    if (pat.empty()) pat = LastExPattern();
    else LastExPattern() = pat;
    *pattern = pat;
    *replacement = rep;
    ExState().lastReplacement = rep;
    return true;
}

bool MarkMatchingLines(CZukaDoc* doc, bool wanted, const char* pattern, int first, int last, std::string* error) {
    if (!doc) return false;
    int flags = FIND_REGEX;
    if (FindOptions() & kFindOptionIgnoreCase) flags |= FIND_IGNORE_CASE;
    CZkFind finder;
    if (!finder.setup(pattern, flags)) {
        if (error) *error = finder.m_errorMessage.empty() ? kMsgBadPattern : finder.m_errorMessage;
        return false;
    }
    CLineList& lines = doc->m_lines;
    const int end = std::min(last, lines.GetLineCount() - 1);
    for (int i = std::max(first, 0); i <= end; ++i) {
        CLineRecord* node = lines.GetLineNode(i);
        // Each line is judged on its own text: its line end is no character of it, so a negated set
        // ("[^a]") cannot match there and mark a line that holds nothing else.
        const std::string_view text = lines.GetLineText(i);
        const bool hit = finder.doSearch(text.data(), EndWithoutNewline(text), text.data());
        const std::uint16_t bits = node->GetMarkBits();
        node->SetMarkBits(hit == wanted ? (bits | kMarkBitSearchMatch) : (bits & ~kMarkBitSearchMatch));
    }
    return true;
}

int CZukaView::AskReplace() {
    ShowStatus(kAskReplace);
    // Keys reach the loop as queued messages; nothing else is dispatched while it waits.
    CInputHold hold;
    for (;;) {
        switch (TakeKeyDown(GetSafeHwnd())) {
        case 0: WaitMessageTimeout(100); break;
        case VK_RETURN:
        case 'Y': return IDYES;
        case 'N':
        case VK_SPACE: return IDNO;
        case VK_ESCAPE: return IDCANCEL;
        default: break;  // any other key is taken out and ignored
        }
    }
}

namespace {

// The verbose substitution's steps: with "c" each match is selected and asked about, and the view
// follows each replacement; without it each changed line is shown, and a key pressed in the view stops
// the run.
class CVerboseSubstitute final : public CSubstituteSteps {
public:
    CVerboseSubstitute(CZukaView& view, bool ask) : m_view(view), m_ask(ask) {}

    SubstituteAnswer BeforeReplace(const TextPos& from, const TextPos& to) override {
        if (!m_ask) return SubstituteAnswer::kReplace;
        const DisplayPos a = m_view.LogicalToDisplay(from), b = m_view.LogicalToDisplay(to);
        m_view.SelectRange(&a, &b, false);
        m_view.EnsureCursorVisible(false);
        m_view.RedrawNow();
        const int answer = m_view.AskReplace();
        m_view.ClearSelection();
        if (answer == IDCANCEL) return SubstituteAnswer::kStop;
        return answer == IDNO ? SubstituteAnswer::kSkip : SubstituteAnswer::kReplace;
    }
    void AfterReplace(const TextPos& newEnd, int linesBefore) override {
        if (!m_ask) return;
        CatchUpWithLines(m_view, newEnd, linesBefore);
        m_view.RedrawNow();
    }
    bool AfterChangedLine(const TextPos& lastEnd, int linesAtStart) override {
        if (m_ask) return false;
        CatchUpWithLines(m_view, lastEnd, linesAtStart);
        m_view.RedrawNow();
        MSG msg;
        return CInputHold::Peek(&msg, m_view.GetSafeHwnd(), WM_KEYDOWN, WM_KEYDOWN, PM_REMOVE) != 0;
    }

private:
    CZukaView& m_view;
    const bool m_ask;
    CInputHold m_hold;  // the keys that answer or stop it are read from the held input
};

}  // namespace

bool CZukaView::ConfirmSubstitute(int firstLine, int endLine, bool markedOnly, const char* pattern,
                                  const char* replacement, DWORD findFlags, DWORD flags) {
    CVerboseSubstitute steps(*this, (flags & kSubstConfirm) != 0);
    const SubstituteRequest request{TextPos{firstLine, 0}, TextPos{endLine, 0}, pattern, replacement,
                                    findFlags, flags, markedOnly, false};
    return RunSubstitute(*this, request, &steps) >= 0;
}

bool CZukaView::Substitute(const char* globalPattern, const char* text, int first, int last) {
    if (first > last) return false;
    std::string pattern, replacement;
    DWORD flags = 0;
    if (!ParseSubstituteArgs(text, &pattern, &replacement, &flags)) {
        ExError(this, kSubstSyntax);
        return false;
    }
    CZukaDoc* doc = GetDocument();
    // Under :g the lines the global pattern marks are the lines the same pattern matches: marking them
    // first adds nothing. Under :v (and :g!) the marked lines are the others, and the substitute keeps
    // its own test on them, so the global pattern stays.
    if (globalPattern && pattern == globalPattern && ExState().globalSense != 0) globalPattern = nullptr;
    TextPos start = RangeStart(*this, first - 1);
    TextPos end = RangeStart(*this, last);
    const int logicalLines = doc->m_lines.GetLineCount();
    if (start.line < 0 || start.line > logicalLines - 1 || end.line < 0 || end.line > logicalLines) {
        ExError(this, exmsg::kBadLine);
        return false;
    }
    if (globalPattern) {
        std::string error;
        const int lastLogical = end.line - 1;
        doc->m_lines.AndMarkBits(static_cast<std::uint16_t>(~kMarkBitSearchMatch));
        if (!MarkMatchingLines(doc, ExState().globalSense != 0, globalPattern, start.line, lastLogical, &error)) {
            ExError(this, error.c_str());
            return false;
        }
    }
    const DWORD options = FindOptions();
    if (!globalPattern && (options & kFindOptionRegex) && !(options & kFindOptionReplaceEscapes) &&
        (pattern == "^" || pattern == "$")) {
        // Text put at the start or the end of every line: one insertion a line, whatever the count says.
        ShellServices().SubstituteInView(this, &start, &end, pattern.c_str(), replacement.c_str(), FIND_REGEX, 0,
                                         false);
        return !g_bPatternError;
    }
    const DWORD findFlags = SubstituteFindFlags(true);
    if (!(flags & kSubstConfirm) && !(options & kFindOptionVerboseSubst)) {
        ShellServices().SubstituteInView(this, &start, &end, pattern.c_str(), replacement.c_str(), findFlags, flags,
                                         globalPattern != nullptr);
        return !g_bPatternError && CanEdit();
    }
    return ConfirmSubstitute(start.line, end.line, globalPattern != nullptr, pattern.c_str(), replacement.c_str(),
                             findFlags, flags);
}

void CZukaView::GlobalDeleteMarkedLines(int firstLine, int lastLine) {
    CZukaDoc* doc = GetDocument();
    if (!doc) return;
    CLineList& lines = doc->m_lines;
    const int count = lines.GetLineCount();
    lastLine = std::min(lastLine, count - 1);
    int firstMarked = -1, lastMarked = -1, deleted = 0;
    for (int i = std::max(firstLine, 0); i <= lastLine; ++i) {
        if (lines.GetLineNode(i)->GetMarkBits() & kMarkBitSearchMatch) {
            if (firstMarked < 0) firstMarked = i;
            lastMarked = i;
            ++deleted;
        }
    }
    if (deleted == 0) {
        ShowStatus("no matched.");
        return;
    }
    // Each run of marked lines goes in one deletion, from the last run to the first: the line list
    // moves its records only between neighbouring runs, and only the deleted text is copied (into the
    // undo records), never the lines that stay.
    OpenUndoGroup();
    bool done = true;
    std::string removed;
    for (int end = lastMarked; done && end >= firstMarked;) {
        if (!(lines.GetLineNode(end)->GetMarkBits() & kMarkBitSearchMatch)) {
            --end;
            continue;
        }
        int start = end;
        while (start > firstMarked && (lines.GetLineNode(start - 1)->GetMarkBits() & kMarkBitSearchMatch)) --start;
        for (int i = start; i <= end; ++i) {
            CLineRecord* node = lines.GetLineNode(i);
            node->SetMarkBits(node->GetMarkBits() & ~kMarkBitSearchMatch);
        }
        const int linesNow = lines.GetLineCount();
        const TextPos from{start, 0};
        // The document's last line has no line end to take: its text is emptied instead of the line removed.
        const TextPos to = end + 1 < linesNow ? TextPos{end + 1, 0} : TextPos{end, TextLength(lines.GetLineText(end))};
        TextPos newEnd;
        done = lines.ReplaceText(from, to, &newEnd, std::string_view(), &removed);
        if (done) doc->m_undo.AddUndo(std::make_unique<CUndoReplace>(0, from, to, newEnd, std::move(removed)));
        removed.clear();
        end = start - 1;
    }
    CloseUndoGroup();
    lines.ResetCache();
    doc->BumpEditGeneration();
    // The cursor goes to the line that followed the last deleted one (the last line when none did).
    int at = std::min(lastMarked - deleted + 1, lines.GetLineCount() - 1);
    if (at > 0 && lines.GetLineText(at).empty() && at == lines.GetLineCount() - 1) --at;  // not the empty row after the end
    CatchUpWithLines(*this, TextPos{at, 0}, count);
    SetModified(true);
    doc->UpdateAllViews(nullptr);
    RedrawNow();
    char report[64];
    std::snprintf(report, sizeof report, "%d line%s deleted.", deleted, deleted > 1 ? "s" : "");
    ShowStatus(report);
}

ExExit ex::Substitute(ExCommandArgs& a) {
    CZukaView& v = *a.view;
    std::string text = a.argument;
    if (a.def->id == 33) text.insert(0, "g");
    else if (a.def->id == 34) text.insert(0, "gc");
    if (!v.Substitute(nullptr, text.c_str(), a.first, a.last)) return EndedWithMessage(&v);
    ZukaAppCore().m_vi.m_viLastSubstCmd = a.line;
    return ExSuccess(&v);
}

ExExit ex::RepeatSubstitute(ExCommandArgs& a) {
    const std::string line = ZukaAppCore().m_vi.m_viLastSubstCmd;
    if (line.empty()) return ExError(a.view, vi::kNoSubst);
    ExExit exit = ExExit::kSuccess;
    a.view->ExecuteExCommand(line.c_str(), a.result, &exit);
    return exit;
}

ExExit ex::GlobalSubstitute(ExCommandArgs& a) {
    CZukaView& v = *a.view;
    if (InsideGlobal()) return ExError(&v, kGsubstInGlobal);
    std::string pattern, replacement;
    DWORD flags = 0;
    if (!ParseSubstituteArgs(a.argument, &pattern, &replacement, &flags)) return ExError(&v, kGsubstSyntax);
    if ((flags & kSubstConfirm) || (FindOptions() & kFindOptionVerboseSubst)) return ExError(&v, exmsg::kNotBuilt);
    const DWORD findFlags = SubstituteFindFlags(false);
    std::vector<CZukaView*> views;
    ZukaAppCore().CollectViews(views);
    for (CZukaView* each : views) {
        CZukaDoc* doc = each ? each->GetDocument() : nullptr;
        if (!doc) continue;
        if (!each->CanEdit()) {
            // Said in the Output window, which lists every document it passed over.
            std::string name = doc->GetPathName();
            if (name.empty()) doc->GetPlainTitle(&name);
            char line[600];
            std::snprintf(line, sizeof line, kSkippedNoEdit, name.c_str());
            ShowOutput(false);
            AppendOutput(line, 0);
            continue;
        }
        TextPos start{0, 0}, end{doc->m_lines.GetLineCount(), 0};
        ShellServices().SubstituteInView(each, &start, &end, pattern.c_str(), replacement.c_str(), findFlags, flags,
                                         false);
        if (g_bPatternError) return EndedWithMessage(&v);
    }
    return ExSuccess(&v);
}

ExExit ex::Global(ExCommandArgs& a) {
    CZukaView& v = *a.view;
    if (InsideGlobal()) return ExError(&v, kGlobalInGlobal);
    const char* p = a.argument;
    if (*p == '\0') return ExError(&v, kGlobalSyntax);
    const BYTE sense = (a.def->id == 37 || a.bang) ? 0 : 1;
    const char delimiter = *p++;
    std::string pattern;
    if (!ScanDelimitedText(&p, delimiter, &pattern)) return ExError(&v, kBadRegex);
    if (*p == '\0') return ExError(&v, kGlobalSyntax);
    const char* command = p;
    bool bang = false;
    std::string word;
    const char* q = command;
    const ExCommandDef* def = LookUpExCommand(&q, &bang, &word);
    if (def && (def->flags & kExEdits) && !v.CanEdit()) return ExError(&v, exmsg::kDocNoEdit);
    // An empty pattern is the last one, as in every other place that takes a pattern.
    if (pattern.empty()) pattern = LastExPattern();
    if (pattern.empty()) return ExError(&v, exmsg::kNoPattern);
    LastExPattern() = pattern;
    ExState().globalSense = sense;

    if (def && def->id == kCommandSubstitute && command[0] == 's' && !IsAsciiLetter(command[1])) {
        if (!v.Substitute(pattern.c_str(), command + 1, a.first, a.last)) return EndedWithMessage(&v);
        return ExSuccess(&v);
    }
    CZukaDoc* doc = v.GetDocument();
    CLineList& lines = doc->m_lines;
    // Bits left by an earlier global command that ended early would let this one act outside its range.
    lines.AndMarkBits(static_cast<std::uint16_t>(~kMarkBitSearchMatch));
    std::string error;
    if (!MarkMatchingLines(doc, sense != 0, pattern.c_str(), a.firstLogical, a.lastLogical, &error))
        return ExError(&v, error.c_str());
    const char* rest = q;
    while (*rest == ' ' || *rest == '\t') ++rest;
    if (def && def->id == kCommandDelete && *rest == '\0' && !bang) {
        v.GlobalDeleteMarkedLines(a.firstLogical, a.lastLogical);
        return ExSuccess(&v);
    }
    if (def && def->id == kCommandPrintNumbered && !doc->GetPathName().empty()) {
        ShowOutput(false);
        const std::string head = doc->GetPathName() + ":\n\n";
        AppendOutput(head.c_str(), static_cast<int>(head.size()));
    }

    const HWND viewWindow = v.GetSafeHwnd();
    v.OpenUndoGroup();
    ZukaAppCore().m_vi.m_quiet = true;
    // The window is painted once, when the loop is done: every command of it would otherwise scroll to
    // and paint the line it changed, and windows the commands write to (the Output window) are painted
    // once too.
    CDeferredPaint paintOnce;
    const bool stopsDrawing = !v.m_bNoRedraw;
    if (stopsDrawing) v.SendMessage(UM_STOPDRAW, 0, 0);
    ZukaAppCore().BeginWaitCursor();
    bool alive = true;
    {
        CInputHold hold;
        for (int i = 0; i < lines.GetLineCount();) {
            CLineRecord* node = lines.GetLineNode(i);
            if (!(node->GetMarkBits() & kMarkBitSearchMatch)) {
                ++i;
                continue;
            }
            node->SetMarkBits(node->GetMarkBits() & ~kMarkBitSearchMatch);
            v.ClearSelection();
            v.m_cursor = DisplayPos{v.IsLayoutMode() ? v.LogicalToLayoutLine(i) : i, 0};
            ExExit exit = ExExit::kSuccess;
            int result = 0;
            v.ExecuteExCommand(command, &result, &exit);
            if (!vi::ViewAlive(&v)) {
                alive = false;
                break;
            }
            // Only an error ends the loop: a report ("3 lines shifted.") is no failure.
            if (exit == ExExit::kError) break;
            const WPARAM key = TakeKeyDown(viewWindow);
            if (key == VK_ESCAPE || key == VK_SPACE) break;
            if (CZukaView* output = ZukaAppCore().GetOutputView()) {
                const WPARAM outKey = TakeKeyDown(output->GetSafeHwnd());
                if (outKey == VK_ESCAPE || (outKey == 'C' && (GetKeyState(VK_CONTROL) & 0x8000))) break;
            }
        }
    }
    ZukaAppCore().m_vi.m_quiet = false;
    if (!alive) return ExExit::kSuccess;  // the command closed the view: nothing of it is touched
    v.CloseUndoGroup();
    v.UpdateDesiredColumn();
    v.UpdateCaret(false);
    v.EnsureCursorVisible(false);
    if (stopsDrawing) v.SendMessage(UM_STARTDRAW, 0, 0);
    ZukaAppCore().EndWaitCursor();
    return ExSuccess(&v);
}
