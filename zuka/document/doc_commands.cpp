// The document's own commands and services: counts, the whole-text code conversions with their undo
// step, reloading in a chosen code, the file's folder made current and the hand-over to tofa.
#include <algorithm>
#include <cctype>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/base/hooks.h"
#include "platform/base/named.h"
#include "platform/base/process.h"
#include "platform/base/registry.h"
#include "zuka/document/doc.h"
#include "zuka/document/doc_internal.h"
#include "zuka/document/doc_services.h"
#include "zuka/document/file_reader.h"
#include "zuka/settings/app_options.h"
#include "zuka/settings/file_path.h"
#include "zuka/settings/option_bits.h"
#include "zuka/settings/type_prop.h"
#include "zuka/text/charcode.h"
#include "zuka/text/sjis.h"

namespace {

// Counts and converts the line list held in m_lines, and reloads, saves under a new name or hands
// the document's file to another program. ConvertCharCode and ConvertWholeText both run
// ConvertLines and then OnConvertedLinesRestored, which brings views and the modified flag into
// step; only the second records an undo step. Messages, dialogs and folder changes go through
// Services(), so nothing here talks to the main window's code directly, apart from the plain name
// prompt. Reload and Save As set fields of the shared application state around a single call and
// reset them straight after it, whether or not that call succeeded.
constexpr const char* kNoPathToReload =
    "\x82\xb1\x82\xcc\x83h\x83L\x83\x85\x83\x81\x83\x93\x83g\x82\xcd\x83t\x83@\x83\x43\x83\x8b\x96\xbc\x82\xf0"
    "\x8e\x9d\x82\xc1\x82\xc4\x82\xa2\x82\xdc\x82\xb9\x82\xf1\x81\x42" /* このドキュメントはファイル名を持っていません。 */;
constexpr const char* kReloadDropsEdits =
    "\x82\xb1\x82\xcc\x83h\x83L\x83\x85\x83\x81\x83\x93\x83g\x82\xcd\x95\xd2\x8fW\x82\xb3\x82\xea\x82\xc4\x82\xa2"
    "\x82\xdc\x82\xb7\x81\x42\r\n\x95\xd2\x8fW\x82\xaa\x96\xb3\x8c\xf8\x82\xc9\x82\xc8\x82\xe8\x82\xdc\x82\xb7\x82"
    "\xaa\x81\x41\x82\xa2\x82\xa2\x82\xc5\x82\xb7\x82\xa9" /* このドキュメントは編集されています。\r\n編集が無効になりますが、いいですか */;

constexpr const char* kAlreadyOpen =
    "\x8ew\x92\xe8\x82\xb3\x82\xea\x82\xbd\x83t\x83@\x83\x43\x83\x8b\x96\xbc\x82\xcd\x8a\xf9\x82\xc9\x83I\x81["
    "\x83v\x83\x93\x82\xb3\x82\xea\x82\xc4\x82\xa2\x82\xdc\x82\xb7\x81\x42\x82\xe6\x82\xeb\x82\xb5\x82\xa2\x82\xc5"
    "\x82\xb7\x82\xa9\x81H" /* 指定されたファイル名は既にオープンされています。よろしいですか？ */;
// Pairs of label and pattern separated by '|', the list ending in "||"; several patterns for one
// label are joined by ';'.
constexpr const char* kSaveAsFilter =
    "All File(*.*)|*.*|Text File(*.txt)|*.txt|HTML File(*.htm *.html)|*.htm;*.html|C/C++ File(*.c *.cpp *.h)|"
    "*.c;*.cpp;*.h|ZukaScript File(*.zks)|*.zks|TeX File(*.tex)|*.tex|Java File(*.java)|*.java||";
constexpr const char* kBrowserFailed =
    "\x83u\x83\x89\x83\x45\x83U\x82\xc5\x8aJ\x82\xad\x82\xb1\x82\xc6\x82\xaa\x8fo\x97\x88\x82\xdc\x82\xb9\x82\xf1"
    "\x82\xc5\x82\xb5\x82\xbd\x81\x42" /* ブラウザで開くことが出来ませんでした。 */;
constexpr const char* kNotForBrowser =
    "\x83u\x83\x89\x83\x45\x83U\x82\xc5\x8aJ\x82\xad\x82\xb1\x82\xc6\x82\xcd\x8fo\x97\x88\x82\xdc\x82\xb9\x82\xf1"
    "\x81\x42\r\n\x83^\x83\x43\x83v\x95\xca\x83v\x83\x8d\x83p\x83\x65\x83\x42\x82\xcc\x82\xbb\x82\xcc\x91\xbc\x83^"
    "\x83u\x82\xc5\x81w\x83u\x83\x89\x83\x45\x83U\x82\xc5\x95\x5c\x8e\xa6\x97L\x8c\xf8\x81x\x82\xf0ON\x82\xc9\x82\xb5"
    "\x82\xc4\x82\xad\x82\xbe\x82\xb3\x82\xa2\x81\x42"
    /* ブラウザで開くことは出来ません。\r\nタイプ別プロパティのその他タブで『ブラウザで表示有効』をONにしてください。 */;

constexpr DWORD kTypeOptShowInBrowser = 0x40;
constexpr DWORD kAppOptionEnterFolderAfterSave = 0x80000;
// Kept in lower case, because IsHtmlDocument lowers the path before it compares.
constexpr const char* kHtmlExtensions[] = {".htm", ".html", ".wrl", ".xml", ".sht", ".shtml"};
constexpr const char* kTofaKey = "Software\\ZukaWorks\\tofa\\Data";
constexpr const char* kTofaValue = "tofaBinary";

// The in-place converter of a whole-text code; null for another code.
unsigned (*WholeTextConverter(std::uint32_t code))(std::string&) {
    // 18 and 19 convert in opposite directions, as do 20 and 21. The null for other codes also
    // serves ConvertWholeText as its test of whether a code is valid at all.
    switch (code) {
    case 18: return SjisToJis;
    case 19: return JisToSjis;
    case 20: return SjisToEuc;
    case 21: return EucToSjis;
    default: return nullptr;
    }
}

// Converts every line; the old bytes of each changed line go to `keep` when given.
void ConvertLines(CLineList& lines, std::uint32_t code, CUndoConvert* keep) {
    auto convert = WholeTextConverter(code);
    if (!convert) return;
    std::string text;
    for (int i = 0; i < lines.GetLineCount(); ++i) {
        // This is a view of the list's own text, so the comparison and the copy for `keep` must
        // both come before SetLineText replaces that text.
        const std::string_view old = lines.GetLineText(i);
        text.assign(old);
        convert(text);
        // Lines the converter leaves identical are neither stored nor rewritten: if only the
        // second of three lines changes, `keep` receives index 1 and its old bytes, nothing more.
        if (text == old) continue;
        if (keep) keep->KeepOldLine(i, std::string(old));
        lines.SetLineText(i, text);
    }
    // Set after the whole pass, even when no line changed, so the mark means that the record is
    // complete rather than that it holds something.
    if (keep) keep->SetOldLinesKept();
}

}  // namespace

int CZukaDoc::GetLineCount() const { return m_lines.GetLineCount(); }

// Counts a Shift-JIS double-byte character as one and leaves newlines out: the bytes 41 82 A0 give
// 2. The sum is kept in 64 bits and capped at 0x7fffffff, so it cannot turn negative in the int
// result.
int CZukaDoc::GetCharCount() const {
    long long count = 0;
    for (int i = 0; i < m_lines.GetLineCount(); ++i) {
        const CLineRecord* record = m_lines.GetLineNode(i);
        if (!record) continue;
        const std::string_view text = record->TextWithoutNewline();
        for (std::size_t k = 0; k < text.size(); ++k) {
            // The trail byte is skipped only if there is one; a lone lead byte at the end of a
            // line still counts as one character.
            if (IsSjisLeadByte(static_cast<unsigned char>(text[k])) && k + 1 < text.size()) ++k;
            ++count;
        }
    }
    return static_cast<int>(std::min<long long>(count, 0x7fffffff));
}

// Sums in 64 bits and caps the result at 0xffffffff, since a plain 32-bit sum would wrap round to
// a small number for a very large text.
std::uint32_t CZukaDoc::GetByteCount() const {
    std::uint64_t bytes = 0;
    for (int i = 0; i < m_lines.GetLineCount(); ++i)
        if (const CLineRecord* record = m_lines.GetLineNode(i)) bytes += record->Length();
    return static_cast<std::uint32_t>(std::min<std::uint64_t>(bytes, 0xffffffffu));
}

// The type's browser option decides first, whatever the file is called; otherwise the extension
// does, so "INDEX.HTM" matches ".htm". An unnamed document has an empty path, which ends in none
// of the extensions.
bool CZukaDoc::IsHtmlDocument() const {
    if (m_pTypeProp && (m_pTypeProp->option & kTypeOptShowInBrowser)) return true;
    // A local copy, so lowering may also alter the trail byte of a Shift-JIS character without
    // harm. '.' is never a trail byte, so a match begins at a real dot.
    std::string path = GetPathName();
    for (char& c : path)
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    for (const char* ext : kHtmlExtensions)
        if (path.ends_with(ext)) return true;
    return false;
}

// ---- Whole-text code conversions ---------------------------------------------------------------------

void CZukaDoc::ConvertCharCode(std::uint32_t code) {
    CDocWaitScope wait(Services());
    ConvertLines(m_lines, code, nullptr);
    OnConvertedLinesRestored();
}

void CZukaDoc::OnConvertedLinesRestored() {
    const bool wraps = m_pTypeProp && (m_pTypeProp->option & kTypeOptLayout);
    // Converted lines can differ in length, so old wrap positions no longer hold. The generation
    // moves on before the views are laid out again.
    if (wraps) ++m_generation;
    for (CViewObserver* observer : GetViews())
        if (auto* view = dynamic_cast<CEditorView*>(observer)) {
            if (wraps) view->RelayoutNow();
        }
    // With a main pane view the modified state is set through that view; a document without one
    // sets its own flag.
    if (CEditorView* main = GetMainPaneView()) {
        main->OnWholeTextConverted();
        main->SetModified(true);
    } else {
        SetModifiedFlag(TRUE);
    }
    UpdateAllViews(nullptr);
}

bool CZukaDoc::CanConvertWholeText() const {
    // A running delayed read still appends lines the conversion would not see.
    return CanEditDocument() && m_delayState.load() == kDelayNone;
}

bool CZukaDoc::ConvertWholeText(std::uint32_t code) {
    // Both tests come before the record is made, so a refused call changes neither the text nor
    // the undo history.
    if (!WholeTextConverter(code) || !CanConvertWholeText()) return false;
    // Only codes 18 to 21 get this far, so the cast to 16 bits loses nothing. The record is filled
    // while the lines are converted and joins the history, which takes ownership, only once it is
    // complete.
    auto record = std::make_unique<CUndoConvert>(static_cast<std::uint16_t>(code), this);
    {
        CDocWaitScope wait(Services());
        ConvertLines(m_lines, code, record.get());
    }
    m_undo.AddUndo(std::move(record));
    OnConvertedLinesRestored();
    return true;
}

// ---- Reload, folder, tofa --------------------------------------------------------------------------

bool CZukaDoc::ReloadWithCode(BYTE code) {
    CDocServices& services = Services();
    const std::string path = GetPathName();
    if (path.empty()) {
        services.ShowMessage(kNoPathToReload, MB_OK | MB_ICONEXCLAMATION);
        return false;
    }
    // An unmodified document is reloaded without a question. No and Cancel both stop here, before
    // anything has been touched.
    if (IsModified() && services.ShowMessage(kReloadDropsEdits, MB_YESNOCANCEL | MB_ICONQUESTION) != IDYES)
        return false;
    // The file is read beside the text, which it replaces only once the read succeeded; a file that
    // cannot be read leaves the document, its views and its undo history as they were.
    CZukaAppState& app = ZukaApp();
    // The option is switched off for the read alone, and switched on again only if it was on
    // before.
    const bool keptCode = app.options && (app.options->appOptions & kAppOptionKeepDocumentOpen);
    if (keptCode) app.options->appOptions &= ~kAppOptionKeepDocumentOpen;
    // Holds just for this LoadFile. It is reset before the result is tested, because the early
    // return on failure would otherwise leave the code forced on later reads.
    app.forcedCharCode = code;
    const int loaded = LoadFile(path.c_str());
    app.forcedCharCode = kCharCodeNone;
    if (keptCode) app.options->appOptions |= kAppOptionKeepDocumentOpen;
    if (!loaded) return false;
    // Each editor view still has the layout of the replaced text, so it is rebuilt before the view
    // is told of the new content.
    for (CViewObserver* observer : GetViews())
        if (auto* view = dynamic_cast<CEditorView*>(observer)) {
            view->RebuildLayout();
            view->OnWholeTextConverted();
        }
    if (CEditorView* view = GetFirstView())
        view->SetModified(false);
    else
        SetModifiedFlag(FALSE);
    UpdateAllViews(nullptr);
    return true;
}

void CZukaDoc::EnterFileFolder() {
    const std::string path = GetPathName();
    if (path.empty()) return;
    std::string folder;
    // Trailing slashes are stripped, but a single character is kept: "/home/a/" becomes "/home/a",
    // while "/" stays the root.
    GetFolderPath(folder, path.c_str());
    while (folder.size() > 1 && folder.back() == '/') folder.pop_back();
    // The status bar names the folder, as in "[/home/a]", only when it really became the current
    // one.
    if (Services().SetCurrentFolder(folder)) Services().SetStatusText("[" + folder + "]");
}

bool CZukaDoc::ReadTofaBinary(std::string* program) {
    HKEY key = nullptr;
    if (RegOpenKeyEx(HKEY_CURRENT_USER, kTofaKey, 0, KEY_READ, &key) != ERROR_SUCCESS) return false;
    char buffer[1024];
    // One byte less than the buffer is offered, because a registry string may be stored without
    // its terminating null; the terminator added below then lands at index 1023 at the latest.
    DWORD type = 0, size = sizeof buffer - 1;
    const LONG result = RegQueryValueEx(key, kTofaValue, nullptr, &type, reinterpret_cast<LPBYTE>(buffer), &size);
    // Closed before the result is looked at, so the failure return does not leak the key.
    RegCloseKey(key);
    if (result != ERROR_SUCCESS || type != REG_SZ) return false;
    buffer[std::min<DWORD>(size, sizeof buffer - 1)] = '\0';
    program->assign(buffer);
    return !program->empty();
}

// Asks for the same two things OnBindTofa needs, a path and a registered program. OnBindTofa reads
// both again, as either may have changed in between.
bool CZukaDoc::CanBindTofa() const {
    std::string program;
    return !GetPathName().empty() && ReadTofaBinary(&program);
}

void CZukaDoc::OnBindTofa() {
    const std::string path = GetPathName();
    std::string program;
    if (path.empty() || !ReadTofaBinary(&program)) return;
    // An argument vector: a path with quotes, blanks or a leading '-' stays one argument.
    HANDLE process = StartProcess({program, "-b", path});
    // Closing the handle does not end the program; it runs on and is not waited for.
    if (process) CloseHandle(process);
}

// ---- Save As and the browser -------------------------------------------------------------------------

bool CZukaDoc::OnFileSaveAs() {
    CDocServices& services = Services();
    CZukaAppState& app = ZukaApp();
    SaveDialogRequest dialog;
    dialog.title = kSaveAsTitle;
    dialog.fileName = GetPathName();
    if (app.options) {
        std::string ext = app.options->saveExt;
        // "*.txt" gives "txt", and "*.*" is cut to "*", which the next line turns into no default
        // extension.
        if (ext.starts_with("*.")) ext.erase(0, 2);
        dialog.defaultExt = ext == "*" ? std::string() : ext;
    }
    dialog.filter = kSaveAsFilter;
    dialog.flags = OFN_HIDEREADONLY | OFN_OVERWRITEPROMPT;
    dialog.charCode = m_file.m_charCode;
    dialog.lineEnd = m_file.m_lineEnd;
    dialog.rewriteLineEnds = m_file.m_bRewriteLineEnds;
    dialog.bom = 0;
    std::string target;
    std::optional<SaveDialogRequest> chosen;
    for (;;) {
        // The dialog works on a copy, so each round starts from `dialog`, which changes only when
        // the user answers No below.
        SaveDialogRequest request = dialog;
        const SaveDialogResult result = services.PromptSaveFile(request);
        if (result == SaveDialogResult::Cancelled) return false;
        // The plain prompt yields a path only. `chosen` stays empty, and the document keeps its
        // present codes and line ends.
        if (result == SaveDialogResult::NotThere) {
            FileNamePrompt prompt;
            prompt.open = false;
            prompt.title = dialog.title;
            prompt.fileName = dialog.fileName;
            prompt.defaultExt = dialog.defaultExt;
            prompt.filter = dialog.filter;
            prompt.flags = dialog.flags;
            if (!PromptForFileName(app.mainWindow, prompt) || prompt.fileName.empty()) return false;
            target = prompt.fileName;
            break;
        }
        if (request.fileName.empty()) return false;
        CZukaDoc* other = services.FindOpenDocument(request.fileName);
        // Choosing the document's own path is not a clash. For another open document Yes goes on,
        // No shows the dialog again with the choices just made, and anything else abandons the
        // save.
        if (other && other != this) {
            const int answer = services.ShowMessage(kAlreadyOpen, MB_YESNOCANCEL | MB_ICONQUESTION);
            if (answer == IDNO) {
                dialog = request;  // offered again as chosen
                continue;
            }
            if (answer != IDYES) return false;
        }
        target = request.fileName;
        chosen = request;
        break;
    }

    const CDocFileState before = m_file;
    // These two bits describe the old file, not the target. They are cleared before writing;
    // kProtectSpecial stays, because it belongs to the document itself.
    m_file.m_protect &= static_cast<std::uint8_t>(~(kProtectReadOnlyRequest | kProtectNotWritable));
    if (chosen) {
        m_file.m_charCode = chosen->charCode;
        m_file.m_lineEnd = chosen->lineEnd;
        m_file.m_bRewriteLineEnds = chosen->rewriteLineEnds;
        m_file.m_bBom = chosen->bom;
    }
    // The user's lock moves to the file written.
    bool movedLock = false;
    if (m_file.m_lockFd >= 0 && (AppOptions() & kAppOptionLockFiles) && !GetPathName().empty()) {
        std::string message;
        movedLock = UnlockFile(&message);
        // Requested only if the old lock was really released, and withdrawn right after DoSave, so
        // that no later write picks it up.
        app.takeLockOnWrite = movedLock;
    }
    const bool special = (m_file.m_protect & kProtectSpecial) != 0;
    const BOOL saved = DoSave(target.c_str(), special ? FALSE : TRUE);
    app.takeLockOnWrite = false;
    if (!saved) {
        // A failed save leaves the document as it was: its codes, protection and lock.
        m_file.m_protect = before.m_protect;
        // Fields are put back one by one instead of assigning `before` whole: that would also
        // restore m_lockFd, a descriptor UnlockFile may already have closed.
        m_file.m_charCode = before.m_charCode;
        m_file.m_lineEnd = before.m_lineEnd;
        m_file.m_bRewriteLineEnds = before.m_bRewriteLineEnds;
        m_file.m_bBom = before.m_bBom;
        // The old file is locked again only if this call released it.
        if (movedLock) {
            std::string message;
            LockFile(&message);
        }
        return false;
    }
    if (AppOptions() & kAppOptionEnterFolderAfterSave) EnterFileFolder();
    return true;
}

// Looks at the type option alone, whereas IsHtmlDocument, which OnShowInBrowser asks, also accepts
// a known extension.
bool CZukaDoc::CanShowInBrowser() const { return m_pTypeProp && (m_pTypeProp->option & kTypeOptShowInBrowser); }

void CZukaDoc::OnShowInBrowser() {
    // Saving comes first because the browser reads the file, not the text in memory; if the save
    // fails or is cancelled, nothing is opened.
    if (!DoFileSave()) return;
    CDocServices& services = Services();
    if (!IsHtmlDocument()) {
        services.ShowMessage(kNotForBrowser, MB_OK | MB_ICONEXCLAMATION);
        return;
    }
    const std::string path = GetPathName();
    if (path.empty()) return;
    // An argument vector: the path reaches the opener as one argument, whatever it holds.
    std::string error;
    HANDLE process = StartProcess({"xdg-open", path}, {}, &error);
    if (!process) {
        services.ShowMessage(kBrowserFailed, MB_OK | MB_ICONEXCLAMATION);
        return;
    }
    CloseHandle(process);
}
