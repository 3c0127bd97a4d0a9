// The view's exchange of text with the clipboard: copy, append and quote copy, cut (blanking in
// overwrite mode), paste, quote paste and box paste, and the text forms they share with drag and drop.
// Every block the view writes carries the text's exact length and a NUL, so a text holding NUL bytes
// comes back whole; a block from elsewhere is read up to its size and never past it.
#include <algorithm>
#include <cstring>
#include <string>
#include <string_view>

#include "platform/ui/clipboard/clipboard.h"
#include "zkutil/zkutil.h"
#include "zuka/settings/app_options.h"
#include "zuka/settings/option_bits.h"
#include "zuka/text/sjis.h"
#include "zuka/view/edit/editcmd_text.h"
#include "zuka/view/layout/layout.h"
#include "zuka/view/mouse/mouse.h"
#include "zuka/view/pane/view_internal.h"
#include "zuka/view/view.h"
#include "zuka/view/view_services.h"

namespace {

using view_internal::EditOptions;
using view_internal::kOpenFailed;
using view_internal::kEmptyFailed;
using view_internal::kSetFailed;

constexpr DWORD kEditOptionCursorBeforePaste = 0x1;   // a paste leaves the cursor before its text
constexpr DWORD kEditOptionOverwriteBlanks = 0x40;    // overwrite mode: cut blanks, box paste overwrites
constexpr DWORD kEditOptionOverwritePaste = 0x80;     // overwrite mode: a paste overwrites
constexpr DWORD kEditOptionLogicalClipboard = 0x1000; // layout mode: the logical text beside the rows
constexpr DWORD kEditOptionBoxFromClipboard = 0x20000;  // a box on the clipboard pastes as a box
constexpr std::size_t kCmdLinePasteLimit = 128;

const char kPasteOpenFailed[] = "can't open the clipboard.";
const char kTooLong[] = "\x83N\x83\x8a\x83" "b\x83v\x83{\x81[\x83h\x93\xe0\x82\xcc\x83" "e\x83L\x83X\x83g\x82\xaa\x92\xb7\x82\xb7\x82\xac\x82\xdc\x82\xb7\x81" "B" /* クリップボード内のテキストが長すぎます。 */;
const char kLoneLeadByte[] = "\x93\\\x82\xe8\x95t\x82\xaf\x82\xbd\x83" "e\x83L\x83X\x83g\x82\xcc\x96\x96\x94\xf6\x82\xcc\x94\xbc\x92[\x82\xc8 1 \x83o\x83" "C\x83g\x82\xf0 ? \x82\xc9\x82\xb5\x82\xdc\x82\xb5\x82\xbd\x81" "B" /* 貼り付けたテキストの末尾の半端な 1 バイトを ? にしました。 */;
const char kLostChars[] = "Shift-JIS \x82\xc9\x82\xc8\x82\xa2\x95\xb6\x8e\x9a\x82\xf0 ? \x82\xc9\x82\xb5\x82\xdc\x82\xb5\x82\xbd\x81" "B" /* Shift-JIS にない文字を ? にしました。 */;

std::string QuotePrefix() { return ZukaApp().options ? ZukaApp().options->quoteStr : std::string("> "); }

// The text of a block the clipboard lent: its bytes up to its size, taken over rather than copied
// (a pasted text may run to many megabytes), less the final NUL when there is one.
std::string BlockText(HANDLE block) {
    std::string text = GlobalTakeBytes(block);
    if (!text.empty() && text.back() == '\0') text.pop_back();
    return text;
}

}  // namespace

// ---- Text helpers ------------------------------------------------------------------------------------

std::string QuoteText(const std::string& text, const std::string& prefix) {
    std::string out;
    out.reserve(text.size() + prefix.size() * 4);
    out += prefix;
    for (std::size_t i = 0; i < text.size(); ++i) {
        const char c = text[i];
        if (c == '\r') continue;  // CR LF becomes LF; a lone CR goes
        out += c;
        if (c == '\n' && i + 1 < text.size()) out += prefix;
    }
    return out;
}

void BlankOutText(std::string& text) {
    for (char& c : text)
        if (c != '\n') c = ' ';
}

namespace {

// Appends the text with each LF as CR LF, a run up to each LF at a time; the prefix (when given)
// after each LF that more text follows.
void AppendClipboardForm(std::string& out, std::string_view text, const std::string* prefix) {
    const char* p = text.data();
    const char* const end = p + text.size();
    while (p < end) {
        const auto* lf = static_cast<const char*>(std::memchr(p, '\n', static_cast<std::size_t>(end - p)));
        if (!lf) {
            out.append(p, end);
            break;
        }
        out.append(p, lf);
        out += "\r\n";
        p = lf + 1;
        if (prefix && p < end) out += *prefix;
    }
}

}  // namespace

std::string ClipboardTextForm(const std::string& previous, const std::string& selection, bool quote,
                              const std::string& prefix) {
    std::string out;
    std::size_t breaks = static_cast<std::size_t>(std::count(selection.begin(), selection.end(), '\n'));
    // Room for the NUL a block adds after the text, too.
    out.reserve(previous.size() + selection.size() + breaks * (1 + (quote ? prefix.size() : 0)) + prefix.size() + 1);
    out += previous;
    if (quote) out += prefix;
    AppendClipboardForm(out, selection, quote ? &prefix : nullptr);
    return out;
}

// ---- Formats -----------------------------------------------------------------------------------------

UINT CZukaView::LogicalTextFormat() {
    static const UINT format = RegisterClipboardFormat("CF_LOGICAL_TEXT");
    return format;
}

UINT CZukaView::BoxTextFormat() {
    static const UINT format = RegisterClipboardFormat("CF_BOX_TEXT");
    return format;
}

HANDLE CZukaView::MakeClipboardBlock(const std::string* previous, bool quote, bool layoutText) const {
    const CZukaDoc* doc = GetDocument();
    if (!doc) return nullptr;
    if (!layoutText && !quote && !m_bBoxSelection) {
        // A stream goes into the block's form straight from the line list, some lines at a time: the
        // selection is never copied whole on its way (the same bytes as the form of the whole text).
        const CLineList& lines = doc->m_lines;
        TextPos from = DisplayToLogical(DisplayPos{m_selStartLine, m_selStartOffset});
        TextPos to = DisplayToLogical(DisplayPos{m_selEndLine, m_selEndOffset});
        if (to < from) std::swap(from, to);
        const int last = std::min(to.line, lines.GetLineCount() - 1);
        std::size_t room = (previous ? previous->size() : 0) + 2;
        for (int line = std::max(from.line, 0); line <= last; ++line)
            room += lines.GetLineNode(line)->Length() + 1;
        std::string text;
        text.reserve(room);
        PopulateLargeBuffer(text.data(), room - 2);
        if (previous) text += *previous;
        constexpr int kLinesAPiece = 4096;
        std::string piece;
        for (TextPos at = from; at < to;) {
            const TextPos next = to.line - at.line > kLinesAPiece ? TextPos{at.line + kLinesAPiece, 0} : to;
            lines.GetText(at, next, &piece, false);
            AppendClipboardForm(text, piece, nullptr);
            at = next;
        }
        text.push_back('\0');
        return GlobalFromString(std::move(text));
    }
    std::string selection;
    if (layoutText)
        GetLayoutSelectionText(&doc->m_lines, GetLayout(), selection);
    else
        GetSelectionText(&doc->m_lines, GetLayout(), selection, 0);
    std::string text = ClipboardTextForm(previous ? *previous : std::string(), selection, quote, QuotePrefix());
    text.push_back('\0');
    return GlobalFromString(std::move(text));
}

// ---- Copy and cut ------------------------------------------------------------------------------------

bool CZukaView::CopyToClipboard(bool append, bool quote) {
    CViewServices& shell = ViewServices();
    if (!HasSelection() || !GetDocument()) return false;
    if (!OpenClipboard(m_hWnd)) {
        shell.ShowMessage(kOpenFailed, MB_OK);
        return false;
    }
    const bool logical = (EditOptions() & kEditOptionLogicalClipboard) && IsLayoutMode() && !m_bBoxSelection;
    std::string previousLogical, previousText;
    bool hasLogical = false, hasText = false;
    if (append) {
        if (logical) {
            if (HANDLE h = GetClipboardData(LogicalTextFormat())) {
                previousLogical = BlockText(h);
                hasLogical = true;
            }
        }
        if (HANDLE h = GetClipboardData(CF_TEXT)) {
            previousText = BlockText(h);
            hasText = true;
        }
    }
    if (!EmptyClipboard()) {
        shell.ShowMessage(kEmptyFailed, MB_OK);
        CloseClipboard();
        return false;
    }
    // Each block given belongs to the clipboard, also when it is refused.
    struct Put {
        UINT format;
        HANDLE block;
    } blocks[3] = {};
    if (!logical) {
        HANDLE text = MakeClipboardBlock(hasText ? &previousText : nullptr, quote, false);
        blocks[0] = {CF_TEXT, text};
        if (m_bBoxSelection && text) {
            const auto* bytes = static_cast<const char*>(GlobalLock(text));
            blocks[1] = {BoxTextFormat(), GlobalFromBytes(bytes, GlobalSize(text))};
        }
    } else {
        blocks[0] = {LogicalTextFormat(), MakeClipboardBlock(hasLogical ? &previousLogical : nullptr, quote, false)};
        blocks[1] = {CF_TEXT, MakeClipboardBlock(hasText ? &previousText : nullptr, quote, true)};
    }
    // Copied from a deciphered text: marked so that the clipboard history leaves it alone, and the
    // copy lasts only as long as the clipboard holds it.
    if (GetDocument()->m_bDeciphered)
        if (const UINT ignore = RegisterClipboardFormat("ClipboardViewerIgnore"))
            blocks[2] = {ignore, GlobalFromBytes("", 1)};
    bool ok = true;
    for (const Put& put : blocks) {
        if (!put.format) continue;
        if (!put.block || !SetClipboardData(put.format, put.block)) {
            shell.ShowMessage(kSetFailed, MB_OK);
            ok = false;
            break;
        }
    }
    CloseClipboard();
    if (ok && (ClipboardTextStatus() & ZK_CONV_LOST)) shell.SetStatusText(kLostChars);
    return ok;
}

void CZukaView::CutToClipboard(bool append) {
    CZukaDoc* doc = GetDocument();
    if (!doc || !HasSelection() || !CanEdit()) return;
    // The selection goes only once it is on the clipboard: a failed copy keeps the text.
    if (!CopyToClipboard(append, false)) return;
    const bool blank = (ZukaApp().state & kAppStateOverwrite) && (EditOptions() & kEditOptionOverwriteBlanks);
    if (!blank) {
        DeleteSelection(0, 0);
        return;
    }
    if (m_bBoxSelection) {
        int top, bottom, left, right;
        GetBoxBounds(top, bottom, left, right);
        ClearSelection();
        bottom = std::min(bottom, std::max(m_displayLineCount - 1, 0));
        doc->m_undo.BeginUndoGroup(0);
        for (int row = top; row <= bottom; ++row) {
            int leftColumn = left, rightColumn = right + 1;
            const int from = ColumnToOffset(row, leftColumn);
            const int to = ColumnToOffset(row, rightColumn);
            if (to <= from) continue;
            // As many blanks as the columns cut: a short line gains no blanks past its end.
            const std::string blanks(static_cast<std::size_t>(std::max(rightColumn - leftColumn, 0)), ' ');
            ReplaceText(blanks.data(), static_cast<int>(blanks.size()), DisplayPos{row, from}, DisplayPos{row, to}, 0,
                        1, 0);
        }
        int column = left;
        m_cursor = DisplayPos{top, ColumnToOffset(top, column)};
        m_cursorColumn = column;
        UpdateDesiredColumn();
        EnsureCursorVisible(false);
        RedrawWindow(nullptr, nullptr, RDW_INVALIDATE | RDW_UPDATENOW);
        doc->m_undo.EndUndoGroup();
        UpdateCaret(false);
        return;
    }
    std::string text;
    GetSelectionText(&doc->m_lines, GetLayout(), text, 0);
    BlankOutText(text);
    DisplayPos start{m_selStartLine, m_selStartOffset}, end{m_selEndLine, m_selEndOffset};
    if (end < start) std::swap(start, end);
    ClearSelection();
    ReplaceText(text.data(), static_cast<int>(text.size()), start, end, 1, 1, 0);
}

// ---- Paste -------------------------------------------------------------------------------------------

void CZukaView::Paste(bool quote, bool box) {
    CViewServices& shell = ViewServices();
    const DWORD state = ZukaApp().state;
    CZukaDoc* doc = GetDocument();
    if (!doc) return;
    const bool toHost = IsOutputView() && shell.IsTelnetConnected() && !(state & kAppStateCmdLine);
    if (!toHost && !CanEdit() && !(state & kAppStateCmdLine)) return;
    if (!OpenClipboard(m_hWnd)) {
        shell.ShowMessage(kPasteOpenFailed, MB_OK);
        return;
    }
    // A paste into the Output window of a connection goes to the host, as typed text does.
    if (toHost) {
        if (HANDLE h = GetClipboardData(CF_TEXT)) shell.SendToTelnet(BlockText(h));
        CloseClipboard();
        return;
    }
    if (state & kAppStateCmdLine) {
        // The command line takes file names: a character Shift-JIS does not carry both ways stays
        // itself (the command makes it what document text holds where its text is no name).
        if (HANDLE h = GetClipboardData(CF_NAMETEXT)) {
            std::string text = BlockText(h);
            text.resize(std::min(text.find_first_of("\r\n"), text.size()));
            if (text.size() <= kCmdLinePasteLimit)
                shell.CmdLineInsertText(text);
            else
                shell.ShowMessage(kTooLong, MB_OK);
        }
        UpdateImeWindow();
        CloseClipboard();
        return;
    }
    const DWORD edit = EditOptions();
    HANDLE block = nullptr;
    bool boxPaste = box;
    if (!box) {
        if (edit & kEditOptionBoxFromClipboard) {
            block = GetClipboardData(BoxTextFormat());
            boxPaste = block != nullptr;
        } else {
            boxPaste = (state & kAppStateBoxSelect) != 0;
        }
    }
    if (!block && IsLayoutMode()) block = GetClipboardData(LogicalTextFormat());
    if (!block) block = GetClipboardData(CF_TEXT);
    if (!block) {
        CloseClipboard();
        return;
    }
    std::string text = BlockText(block);
    const bool lost = (ClipboardTextStatus() & ZK_CONV_LOST) != 0;
    CloseClipboard();

    // A lead byte without its trail would take the document's next byte as its own.
    bool lone = false;
    if (!text.empty() && GetByteKind(text.data(), static_cast<int>(text.size()) - 1) == kByteLead &&
        g_sjisCharSize[static_cast<unsigned char>(text.back())] == 2) {
        text.back() = '?';
        lone = true;
    }
    if (lone) shell.SetStatusText(kLoneLeadByte);
    if (lost) shell.ShowMessage(kPastedLostChars, MB_OK | MB_ICONEXCLAMATION);

    if (IsOutputView()) {
        if (shell.IsTelnetConnected()) {
            shell.SendToTelnet(text);
            return;
        }
        if (shell.IsShellCommandRunning() || shell.GetRunningScriptCount() != 0) QueueInput(text.c_str(), false);
    }
    if (quote && !QuotePrefix().empty()) text = QuoteText(text, QuotePrefix());
    if (text.empty()) return;
    const int length = static_cast<int>(std::min<std::size_t>(text.size(), INT32_MAX));
    const int cursorMode = (edit & kEditOptionCursorBeforePaste) ? 1 : 0;
    if (!boxPaste) {
        if (std::string* viText = shell.GetViInsertText()) *viText += text;
        if (HasSelection() && m_bBoxSelection) {
            doc->m_undo.BeginUndoGroup(0);
            DeleteSelection(0, 1);
            InsertKeepingRules(text.data(), length, 1, cursorMode);
            doc->m_undo.EndUndoGroup();
        } else if (HasSelection()) {
            DisplayPos start{m_selStartLine, m_selStartOffset}, end{m_selEndLine, m_selEndOffset};
            if (end < start) std::swap(start, end);
            ClearSelection();
            ReplaceText(text.data(), length, start, end, 1, cursorMode, 0);
        } else if ((state & kAppStateOverwrite) && (edit & kEditOptionOverwritePaste)) {
            OverwriteText(text.data(), length);
        } else {
            InsertKeepingRules(text.data(), length, 1, cursorMode);
        }
        return;
    }
    if (!((state & kAppStateOverwrite) && (edit & kEditOptionOverwriteBlanks))) {
        InsertBoxText(text.data(), length);
        return;
    }
    // Box overwrite: each line written over the rows from the cursor's, in one undo step.
    doc->m_undo.BeginUndoGroup(0);
    if (HasSelection() && m_bBoxSelection) {
        int top, bottom, left, right;
        GetBoxBounds(top, bottom, left, right);
        m_cursor.line = top;
        int column = left;
        m_cursor.offset = ColumnToOffset(top, column);
        m_cursorColumn = column;
    }
    ClearSelection();
    const DisplayPos cursor = m_cursor;
    const int column = m_cursorColumn;
    int line = m_cursor.line;
    for (std::size_t at = 0; at <= text.size();) {
        std::size_t end = text.find_first_of("\r\n", at);
        if (end == std::string::npos) end = text.size();
        if (end > at) OverwriteLineAt(text.data() + at, static_cast<int>(end - at), line, column);
        if (end == text.size()) break;
        at = end + ((text[end] == '\r' && end + 1 < text.size() && text[end + 1] == '\n') ? 2 : 1);
        ++line;
        if (at == text.size()) break;
    }
    doc->m_undo.EndUndoGroup();
    m_cursor = cursor;
    m_cursor.line = std::min(m_cursor.line, std::max(m_displayLineCount - 1, 0));
    m_cursor.offset = std::min(m_cursor.offset, GetDisplayLineLengthNoEol(m_cursor.line));
    m_cursorColumn = OffsetToColumn(m_cursor.line, m_cursor.offset);
    UpdateDesiredColumn();
    UpdateCaret(false);
    RedrawWindow(nullptr, nullptr, RDW_INVALIDATE | RDW_UPDATENOW);
}

void CZukaView::OverwriteLineAt(const char* text, int length, int line, int column) {
    if (length <= 0) return;
    if (line < m_displayLineCount) {
        const int width = GetDisplayLineWidth(line);
        if (width >= column) {
            int from = column, to = column + length;
            const int start = ColumnToOffset(line, from);
            const int end = ColumnToOffset(line, to);
            ReplaceText(text, length, DisplayPos{line, start}, DisplayPos{line, end}, 0, 1, 0);
            return;
        }
        std::string appended(static_cast<std::size_t>(column - width), ' ');
        appended.append(text, static_cast<std::size_t>(length));
        m_cursor = DisplayPos{line, GetDisplayLineLengthNoEol(line)};
        m_cursorColumn = width;
        InsertAtCursor(appended.data(), static_cast<int>(appended.size()), 0, 0);
        return;
    }
    const int last = std::max(m_displayLineCount - 1, 0);
    std::string appended(static_cast<std::size_t>(line - last), '\n');
    appended.append(static_cast<std::size_t>(column), ' ');
    appended.append(text, static_cast<std::size_t>(length));
    m_cursor = DisplayPos{last, GetDisplayLineLengthNoEol(last)};
    m_cursorColumn = OffsetToColumn(last, m_cursor.offset);
    InsertAtCursor(appended.data(), static_cast<int>(appended.size()), 0, 0);
}

// ---- Update rules ------------------------------------------------------------------------------------

void CZukaView::OnUpdateCopy(CCmdUI* cmdUI) { cmdUI->Enable(HasSelection() ? TRUE : FALSE); }

void CZukaView::OnUpdateCut(CCmdUI* cmdUI) { cmdUI->Enable(HasSelection() && CanEdit() ? TRUE : FALSE); }

void CZukaView::OnUpdatePaste(CCmdUI* cmdUI) {
    const bool target = CanEdit() || (ZukaApp().state & kAppStateCmdLine);
    cmdUI->Enable(target && IsClipboardFormatAvailable(CF_TEXT) ? TRUE : FALSE);
}

// ---- The private messages' operations ----------------------------------------------------------------

void CViewServices::SelectAll(CZukaView* view) { view->SelectAll(); }
void CViewServices::LayoutBreaksToLineEnds(CZukaView* view) { view->LayoutBreaksToLineEnds(); }
void CViewServices::CutToClipboard(CZukaView* view) { view->CutToClipboard(false); }
void CViewServices::CopyToClipboard(CZukaView* view) { view->CopyToClipboard(false, false); }
void CViewServices::Paste(CZukaView* view) { view->Paste(false, false); }
