// The repeat count typed before a command, and the command line typed into pane 0 of the status bar
// (":", "/" and "?" lines): its text, caret, editing, history recall and file-name completion. The
// status bar draws the text and the caret from the members kept here. User-interface thread only.
#include "zuka/app/app.h"

#include <algorithm>
#include <cctype>

#include "platform/base/osboundary.h"
#include "zkutil/zkutil.h"
#include "zuka/app/frame/word_select_dialog.h"
#include "zuka/app/main_frame.h"
#include "zuka/app/startup/app_internal.h"
#include "zuka/document/doc.h"
#include "zuka/settings/file_path.h"
#include "zuka/text/sjis.h"

namespace {

using app_internal::IsLead;
using app_internal::HasBlank;
using app_internal::StatusBar;

// Keeps the line as one Shift-JIS byte string, its first character the prompt, with the caret as a
// byte offset into it. The editing calls change text and caret and then go through ShowCmdLine,
// which works out the caret's column and passes the text on to the status bar. History recall and
// completion replace the line whole through SetCmdLine, which cuts it to the limit and puts the
// caret at the end. The typed repeat count is separate state: it is kept until a command takes it,
// which also resets it.
constexpr DWORD kAppStateCountShown = 0x8 | 0x10;
constexpr const char* kPathChoiceCaption = "\x83\x70\x83\x58\x91\x49\x91\xf0" /* パス選択 */;

// The length of the character at i: two for a lead byte with its trail byte there.
std::size_t CharLengthAt(const std::string& text, std::size_t i) {
    // A lead byte that ends the text counts as one byte, so a walk by this length stops exactly at
    // the text's size.
    return IsLead(text[i]) && i + 1 < text.size() ? 2 : 1;
}

// The start of the character that ends just before `end`.
std::size_t PreviousCharStart(const std::string& text, std::size_t end) {
    // Walks from the front because a trail byte can have the value of a lead byte, so looking back
    // from `end` is ambiguous. For the bytes 83 83 41 and end 2, the walk goes from 0 to 2 and
    // returns 0.
    std::size_t start = 0;
    for (std::size_t i = 0; i < end; i += CharLengthAt(text, i)) start = i;
    return start;
}

void InvalidateStatusCaret() {
    if (CCmdLineStatusBar* bar = StatusBar()) bar->InvalidateCaret();
}

bool IsWordStop(unsigned char c) {
    return c <= 0x20 || c == '<' || c == '>' || c == ';' || c == '*' || c == '?' || c == '|';
}

// Folds single-byte letters only; a double-byte character compares as its bytes.
bool LessIgnoringCase(const std::string& a, const std::string& b) {
    const std::size_t n = std::min(a.size(), b.size());
    for (std::size_t i = 0; i < n; ++i) {
        const int x = std::tolower(static_cast<unsigned char>(a[i]));
        const int y = std::tolower(static_cast<unsigned char>(b[i]));
        if (x != y) return x < y;
        // Trail bytes are compared unfolded: some have the values of letters, and folding 41 and
        // 61 together would make two different characters equal.
        if (IsLead(a[i]) && i + 1 < n) {
            ++i;
            if (a[i] != b[i]) return static_cast<unsigned char>(a[i]) < static_cast<unsigned char>(b[i]);
        }
    }
    if (a.size() != b.size()) return a.size() < b.size();
    return a < b;  // names that differ only in case keep one order
}

// "&" escapes "&", "%" and "#" on the command line (they are file-name macros otherwise).
std::string RemoveMacroEscapes(const std::string& word) {
    // An escaped pair is consumed in one step, so its second character cannot start another
    // escape: "&&#" gives "&#". An "&" before anything else stays as it is.
    std::string out;
    for (std::size_t i = 0; i < word.size();) {
        if (word[i] == '&' && i + 1 < word.size() &&
            (word[i + 1] == '&' || word[i + 1] == '%' || word[i + 1] == '#')) {
            out.push_back(word[i + 1]);
            i += 2;
            continue;
        }
        const std::size_t len = CharLengthAt(word, i);
        out.append(word, i, len);
        i += len;
    }
    return out;
}

// The reverse of RemoveMacroEscapes, for names taken from the disk: "50%#1" becomes "50&%&#1".
std::string AddMacroEscapes(const std::string& text) {
    std::string out;
    for (std::size_t i = 0; i < text.size();) {
        const std::size_t len = CharLengthAt(text, i);
        if (len == 1 && (text[i] == '#' || text[i] == '%' || text[i] == '&')) out.push_back('&');
        out.append(text, i, len);
        i += len;
    }
    return out;
}

}  // namespace

// Null while there is no main frame or its status bar has no window yet, so callers test the
// result before they draw.
CCmdLineStatusBar* app_internal::StatusBar() {
    CMainFrame* frame = theApp.GetMainFrame();
    return frame && frame->m_wndStatusBar.GetSafeHwnd() ? &frame->m_wndStatusBar : nullptr;
}

// ---- Repeat count ------------------------------------------------------------------------------------

void CZukaApp::ResetRepeatCount() {
    m_viTypedCount = m_viFirstCount = m_viCount = 0;
    m_viTypedDigits = 0;
    // The status text is emptied only if a count was marked as shown; otherwise a message there
    // would be wiped by each reset.
    if (m_state & kAppStateCountShown) {
        m_state &= ~kAppStateCountShown;
        SetStatusText(std::string());
    }
}

unsigned CZukaApp::TakeRepeatCount() {
    // No typed count means once, so callers get at least 1. The count is used up: a second call
    // returns 1 until another is typed.
    const unsigned count = m_viTypedCount ? m_viTypedCount : 1;
    ResetRepeatCount();
    return count;
}

unsigned CZukaApp::TakeRepeatCountAndClear() {
    const unsigned count = TakeRepeatCount();
    // While a command line is being typed, its text and the pending operator must survive the
    // taking of a count, so they are cleared only outside that state.
    if (!(m_state & kAppStateCmdLine)) {
        EmptyCmdLineText();
        m_viPendingOperator[0] = m_viPendingOperator[1] = 0;
        SetStatusText(std::string());
    }
    return count;
}

unsigned CZukaApp::GetTypedRepeatCount(int* digits) {
    if (digits) *digits = m_viTypedCount ? m_viTypedDigits : 0;
    return m_viTypedCount;
}

void CZukaApp::SetTypedRepeatCount(unsigned count, int digits) {
    m_viTypedCount = count;
    // A count of zero means none typed, so its digits are zeroed too, matching what
    // GetTypedRepeatCount reports.
    m_viTypedDigits = count ? digits : 0;
}

// ---- The line ----------------------------------------------------------------------------------------

void CZukaApp::BeginCmdLine(const char* prompt) {
    SetCmdLine(prompt ? prompt : "");
    m_state |= kAppStateCmdLine;
    m_cmdLineCut.clear();
    m_cmdLineEdited = false;
}

void CZukaApp::SetCmdLine(const std::string& text) {
    InvalidateStatusCaret();
    m_cmdLineText = text;
    // The line never holds more than the limit, and never half a character.
    if (m_cmdLineText.size() > kCmdLineMax) {
        // `keep` is the end of the last whole character that fits. If a double-byte character has
        // its lead byte in the last allowed place, it would end one past the limit, so the cut
        // falls before it.
        std::size_t keep = 0;
        for (std::size_t i = 0; i < m_cmdLineText.size(); i += CharLengthAt(m_cmdLineText, i)) {
            if (i + CharLengthAt(m_cmdLineText, i) > kCmdLineMax) break;
            keep = i + CharLengthAt(m_cmdLineText, i);
        }
        m_cmdLineText.resize(keep);
    }
    m_cmdLineCaret = static_cast<WORD>(m_cmdLineText.size());
    ShowCmdLine(m_cmdLineText);
}

void CZukaApp::ShowCmdLine(const std::string& text) {
    // Invalidated here while m_cmdLineColumn still holds the old column, and again at the end with
    // the new one, so that both places are repainted.
    InvalidateStatusCaret();
    std::size_t controls = 0;
    for (std::size_t i = 0; i < std::min<std::size_t>(m_cmdLineCaret, m_cmdLineText.size()); ++i)
        if (static_cast<unsigned char>(m_cmdLineText[i]) < 0x20) ++controls;
    // A control character is shown as two characters, such as ^A, so each one before the caret
    // adds a column. With "/", byte 01 and "a" before the caret, the offset is 3 and the column 4.
    // The count comes from m_cmdLineText, not from the argument.
    m_cmdLineColumn = static_cast<WORD>(m_cmdLineCaret + controls);
    MakeCaretNotation(m_cmdLineShown, text);
    m_state &= ~kAppStateOtherMessage;
    SetStatusText(m_cmdLineShown);
    InvalidateStatusCaret();
}

char CZukaApp::GetCmdLinePrompt() {
    // Zero when no line is being typed, even if text is still held.
    return (m_state & kAppStateCmdLine) && !m_cmdLineText.empty() ? m_cmdLineText[0] : 0;
}

bool CZukaApp::GetCmdLineCaretPoint(POINT* point) {
    CCmdLineStatusBar* bar = StatusBar();
    RECT caret;
    if (!point || !(m_state & kAppStateCmdLine) || !bar || !bar->GetCaretRect(&caret)) return false;
    *point = POINT{caret.left, caret.top};
    bar->ClientToScreen(point);
    return true;
}

void CZukaApp::ClearCmdLine() {
    DropRecordOfPendingSearch();
    InvalidateStatusCaret();
    EmptyCmdLineText();
    m_cmdLineShown.clear();
    m_cmdLineColumn = 0;
    m_viPendingOperator[0] = m_viPendingOperator[1] = 0;
    m_viTypedCount = m_viFirstCount = m_viCount = 0;
    m_viTypedDigits = 0;
    m_state &= ~kAppStateCmdLine;
}

// ---- Editing -----------------------------------------------------------------------------------------

void CZukaApp::CmdLineCursorLeft() {
    // Offset 1 is the place just after the prompt; the caret does not move left of it.
    if (m_cmdLineCaret <= 1) return;
    const std::size_t to = std::max<std::size_t>(1, PreviousCharStart(m_cmdLineText, m_cmdLineCaret));
    InvalidateStatusCaret();
    m_cmdLineCaret = static_cast<WORD>(to);
    ShowCmdLine(m_cmdLineText);
}

void CZukaApp::CmdLineCursorRight() {
    if (m_cmdLineCaret >= m_cmdLineText.size()) return;
    InvalidateStatusCaret();
    m_cmdLineCaret = static_cast<WORD>(m_cmdLineCaret + CharLengthAt(m_cmdLineText, m_cmdLineCaret));
    ShowCmdLine(m_cmdLineText);
}

void CZukaApp::CmdLineCursorHome() {
    InvalidateStatusCaret();
    m_cmdLineCaret = static_cast<WORD>(std::min<std::size_t>(1, m_cmdLineText.size()));
    ShowCmdLine(m_cmdLineText);
}

void CZukaApp::CmdLineCursorEnd() {
    InvalidateStatusCaret();
    m_cmdLineCaret = static_cast<WORD>(m_cmdLineText.size());
    ShowCmdLine(m_cmdLineText);
}

void CZukaApp::CmdLineInsertChar(char c) {
    if (m_cmdLineText.size() >= kCmdLineMax) return;
    // The caret is clamped first, since an insert position past the end of the string would throw.
    const std::size_t caret = std::min<std::size_t>(m_cmdLineCaret, m_cmdLineText.size());
    m_cmdLineText.insert(caret, 1, c);
    m_cmdLineCaret = static_cast<WORD>(caret + 1);
    m_cmdLineEdited = true;
    ShowCmdLine(m_cmdLineText);
}

void CZukaApp::ShowCmdLineComposition(const std::string& text) {
    // The composition goes to the bar alone; m_cmdLineText and the caret stay as they are until
    // text is inserted.
    if (CCmdLineStatusBar* bar = StatusBar()) bar->SetComposition(text);
}

void CZukaApp::CmdLineInsertText(const std::string& text) {
    // A paste that does not fit is refused whole.
    if (text.empty() || m_cmdLineText.size() + text.size() > kCmdLineMax) return;
    const std::size_t caret = std::min<std::size_t>(m_cmdLineCaret, m_cmdLineText.size());
    m_cmdLineText.insert(caret, text);
    m_cmdLineCaret = static_cast<WORD>(caret + text.size());
    m_cmdLineEdited = true;
    ShowCmdLine(m_cmdLineText);
}

void CZukaApp::CmdLineBackspace() {
    const std::size_t caret = std::min<std::size_t>(m_cmdLineCaret, m_cmdLineText.size());
    // The prompt can be erased only when it stands alone. With ":w" and the caret at 1 nothing
    // happens; with ":" the line becomes empty, though kAppStateCmdLine stays set.
    if (caret == 0 || (caret == 1 && m_cmdLineText.size() > 1)) return;
    const std::size_t start = PreviousCharStart(m_cmdLineText, caret);
    m_cmdLineText.erase(start, caret - start);
    m_cmdLineCaret = static_cast<WORD>(start);
    ShowCmdLine(m_cmdLineText);
}

void CZukaApp::CmdLineDelete() {
    if (m_cmdLineCaret >= m_cmdLineText.size()) return;
    m_cmdLineText.erase(m_cmdLineCaret, CharLengthAt(m_cmdLineText, m_cmdLineCaret));
    ShowCmdLine(m_cmdLineText);
}

// ---- History recall ----------------------------------------------------------------------------------

namespace {

// One step through a history list from the shared position; the line takes the entry found.
void RecallHistory(CZukaApp& app, const CHistoryList& list, char prompt, bool older) {
    const int count = list.GetCount();
    if (count == 0) return;
    // Index -1 stands for the typed text and higher numbers are older entries. The first older
    // step after typing saves the line without its prompt as the filter. Given "q", "wq", "w a"
    // and the line ":w", older steps show ":wq" and then ":w a"; newer steps go back to ":wq" and
    // then to ":w".
    if (older && app.m_cmdLineEdited) {
        app.m_historyIndex = -1;
        app.m_cmdLineTyped = app.m_cmdLineText.size() > 1 ? app.m_cmdLineText.substr(1) : std::string();
    }
    const int from = app.m_historyIndex;
    if (older) {
        for (int i = std::max(from + 1, 0); i < count; ++i)
            if (HasPrefix(list.GetAt(i).c_str(), app.m_cmdLineTyped.c_str())) {
                app.m_cmdLineEdited = false;
                app.m_historyIndex = static_cast<signed char>(i);
                app.SetCmdLine(std::string(1, prompt) + list.GetAt(i));
                return;
            }
        return;
    }
    // The find and ex lists share one position, so it may lie past the end of this list: from 10
    // in a list of 3, the search starts at 2.
    for (int i = std::min(from - 1, count - 1); i >= 0; --i)
        if (HasPrefix(list.GetAt(i).c_str(), app.m_cmdLineTyped.c_str())) {
            app.m_cmdLineEdited = false;
            app.m_historyIndex = static_cast<signed char>(i);
            app.SetCmdLine(std::string(1, prompt) + list.GetAt(i));
            return;
        }
    // Past the newest match the typed text returns. It counts as edited again, so the next older
    // step takes its filter afresh from the line.
    app.m_historyIndex = -1;
    app.m_cmdLineEdited = true;
    app.SetCmdLine(std::string(1, prompt) + app.m_cmdLineTyped);
}

char FindPrompt(const std::string& line) { return !line.empty() && line[0] == '?' ? '?' : '/'; }

}  // namespace

void CZukaApp::CmdLineFindHistoryOlder() { RecallHistory(*this, m_settings.findHistory, FindPrompt(m_cmdLineText), true); }
void CZukaApp::CmdLineFindHistoryNewer() { RecallHistory(*this, m_settings.findHistory, FindPrompt(m_cmdLineText), false); }
void CZukaApp::CmdLineExHistoryOlder() { RecallHistory(*this, m_settings.exCommandHistory, ':', true); }
void CZukaApp::CmdLineExHistoryNewer() { RecallHistory(*this, m_settings.exCommandHistory, ':', false); }

// ---- File-name completion ----------------------------------------------------------------------------

BOOL CZukaApp::CompleteCmdLinePath() {
    const std::size_t caret = std::min<std::size_t>(m_cmdLineCaret, m_cmdLineText.size());
    if (caret == 0) return FALSE;
    // The word before the caret: quotes hold blanks and separators; the prompt is never part of it.
    // A word whose quote is still open at the caret starts inside quotes.
    std::size_t start = caret;
    bool inQuotes = false;
    for (std::size_t i = 0; i < caret; i += CharLengthAt(m_cmdLineText, i))
        if (m_cmdLineText[i] == '"') inQuotes = !inQuotes;
    // In `:e "my fi` the forward pass finds one open quote, so going back the blank after "my"
    // does not stop the word. The quote itself closes that state, and the blank before it ends the
    // word, which starts at offset 3.
    while (start > 1) {
        const std::size_t prev = PreviousCharStart(m_cmdLineText, start);
        const auto c = static_cast<unsigned char>(m_cmdLineText[prev]);
        if (start - prev == 1) {
            if (c == '"') inQuotes = !inQuotes;
            else if (!inQuotes && IsWordStop(c)) break;
        }
        start = prev;
    }
    if (start == caret) return FALSE;
    std::string path = m_cmdLineText.substr(start, caret - start);
    ExpandDirAlias(path, m_settings);
    RemoveQuotes(path);
    // Escapes must be off before the name is compared, because directory entries carry plain "&",
    // "%" and "#".
    path = RemoveMacroEscapes(path);

    // The folder's entries whose names begin with the typed name, folders marked with "/". The folder
    // is listed as it is, never through a shell pattern.
    std::string folder, name;
    GetFolderPath(folder, path.c_str());
    GetFileNamePart(name, path.c_str());
    std::vector<DirEntry> entries;
    // An empty folder part lists the current directory, but `folder` stays empty, so no "./"
    // appears in the completed line.
    if (!ListDirectory(folder.empty() ? std::string(".") : folder, entries)) return FALSE;
    std::vector<std::string> names;
    for (const DirEntry& entry : entries)
        if (HasPrefix(entry.name.c_str(), name.c_str())) names.push_back(entry.name + (entry.isDirectory ? "/" : ""));
    if (names.empty()) return FALSE;
    std::string chosen;
    if (names.size() == 1) {
        chosen = names[0];
    } else {
        std::sort(names.begin(), names.end(), LessIgnoringCase);
        if (m_choosePath) {
            // A chooser set in m_choosePath takes the place of the dialog. Cancelling either one
            // returns before the line is touched.
            if (!m_choosePath(names, chosen)) return FALSE;
        } else {
            CResWordSelectDlg picker(m_pMainWnd);
            picker.m_caption = kPathChoiceCaption;
            picker.m_pWords = &names;
            picker.m_text = name;
            if (picker.DoModal() != IDOK) return FALSE;
            chosen = picker.m_text;
        }
    }
    // The name goes back in command-line form: "docs/" and "a b#1" give "docs/a b&#1", then quotes
    // around it all because of the blank.
    std::string result = AddMacroEscapes(folder + chosen);
    if (HasBlank(result)) result = "\"" + result + "\"";
    // Only the text before the word is kept; whatever followed the caret is dropped, and
    // SetCmdLine leaves the caret after the completed path.
    const std::string line = m_cmdLineText.substr(0, start) + result;
    // The line's limit holds for a completion too: one that does not fit changes nothing.
    if (line.size() > kCmdLineMax) return FALSE;
    SetCmdLine(line);
    return TRUE;
}
