// Tag jump from a line of text, definition jump through tags files, the walk over several matches and
// the stack of the positions jumps left.
#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "platform/base/hooks.h"
#include "platform/base/osboundary.h"
#include "platform/ui/commands/cmdtarget.h"
#include "platform/ui/frames/frame.h"
#include "zuka/shell/app_core.h"
#include "zuka/document/doc.h"
#include "zuka/search/search.h"
#include "zuka/search/grep.h"
#include "zuka/search/tags.h"
#include "zuka/search/format_text.h"
#include "zuka/settings/file_path.h"
#include "zuka/settings/option_bits.h"
#include "zuka/settings/type_prop.h"
#include "zuka/text/sjis.h"
#include "zuka/view/child_frame.h"
#include "zuka/view/view.h"

namespace {

// The tags file that ctags writes by default.
constexpr const char* kCtagsFileName = "tags";

// A status text that the idle prompt must not replace at once.
void ShowKeptStatus(const std::string& text) {
    ZukaAppCore().SetStatusText(text);
    ShellServices().DiscardPendingMessageString();
}

void Box(const std::string& text) { AfxMessageBox(text.c_str(), MB_OK | MB_ICONEXCLAMATION); }

// 指定されたファイル（'%s'）はオープン出来ませんでした。
void ReportTagFileCannotOpen(const std::string& path) {
    Box(FormatText("\x8e\x77\x92\xe8\x82\xb3\x82\xea\x82\xbd\x83\x74\x83\x40\x83\x43\x83\x8b\x81\x69'%s'\x81\x6a\x82\xcd"
               "\x83\x49\x81\x5b\x83\x76\x83\x93\x8f\x6f\x97\x88\x82\xdc\x82\xb9\x82\xf1\x82\xc5\x82\xb5\x82\xbd\x81\x42",
               path.c_str()));
}

// Null for a null document and for a main pane that holds another kind of view.
CZukaView* MainViewOf(CZukaDoc* doc) {
    return doc ? dynamic_cast<CZukaView*>(doc->GetMainPaneView()) : nullptr;
}

// The document's main view made the active document window's view and focused.
CZukaView* ActivateDocument(CZukaDoc* doc) {
    CZukaView* view = MainViewOf(doc);
    if (!view) return nullptr;
    CChildFrame* child = view->GetChildFrame();
    auto* frame = dynamic_cast<CMDIFrameWnd*>(ZukaAppCore().m_pMainWnd);
    // Without an MDI main window or its client the activation is left out, but the view still gets
    // the focus.
    if (child && frame && frame->m_hWndMDIClient) {
        // A minimized window is restored first, since activation alone would leave it an icon.
        if (child->IsIconic()) child->ShowWindow(SW_RESTORE);
        ::SendMessage(frame->m_hWndMDIClient, WM_MDIACTIVATE, reinterpret_cast<WPARAM>(child->GetSafeHwnd()), 0);
    }
    view->SetFocus();
    return view;
}

// Null when no child window is active or when its active view is not a CZukaView, so callers have
// to test the result.
CZukaView* ActiveDocumentView() {
    auto* frame = dynamic_cast<CMDIFrameWnd*>(ZukaAppCore().m_pMainWnd);
    CMDIChildWnd* child = frame && frame->GetSafeHwnd() ? frame->MDIGetActive() : nullptr;
    return child ? dynamic_cast<CZukaView*>(child->GetActiveView()) : nullptr;
}

// The cursor as a logical position.
TextPos LogicalCursor(const CZukaView* view) {
    TextPos logical = view->DisplayToLogical(view->m_cursor);
    return logical;
}

// A line outside the document gives an empty string, the same as an empty line does.
std::string LogicalLineText(CZukaDoc* doc, int line) {
    if (!doc || line < 0 || line >= doc->m_lines.GetLineCount()) return {};
    const CLineRecord* node = doc->m_lines.GetLineNode(line);
    return node ? std::string(node->TextWithoutNewline()) : std::string();
}

// The system's bytes are converted to Shift-JIS, the form in which paths are kept here. A failed
// conversion, or a folder too long for the buffer, gives an empty string.
std::string CurrentFolder() {
    char buffer[4096];
    if (!::getcwd(buffer, sizeof buffer)) return {};
    std::string sjis;
    return OsToSjis(buffer, sjis) ? sjis : std::string();
}

// The file's whole contents; false when it cannot be opened or read.
bool ReadWholeFile(const std::string& path, std::string* bytes) {
    // The bytes are appended to what the caller's string holds, and after a read error the part
    // read so far stays in it. The result therefore has to be tested before the bytes are used.
    const int fd = OpenFile(path, O_RDONLY);
    if (fd < 0) return false;
    char buffer[65536];
    bool ok = true;
    for (;;) {
        const ssize_t n = ::read(fd, buffer, sizeof buffer);
        if (n < 0) {
            ok = false;
            break;
        }
        if (n == 0) break;
        bytes->append(buffer, static_cast<size_t>(n));
    }
    ::close(fd);
    return ok;
}

// The names of a comma-separated list, blanks after each comma skipped.
std::vector<std::string> SplitFileList(const char* files) {
    std::vector<std::string> names;
    const std::string list = files ? files : "";
    std::size_t pos = 0;
    while (pos <= list.size()) {
        while (pos < list.size() && list[pos] == ' ') ++pos;
        // "tags, ../tags" gives "tags" and "../tags". Empty entries are dropped, so "a,,b" and a
        // trailing comma do no harm, but a blank before a comma stays part of the name.
        const std::size_t comma = list.find(',', pos);
        const std::string name = list.substr(pos, comma == std::string::npos ? std::string::npos : comma - pos);
        if (!name.empty()) names.push_back(name);
        if (comma == std::string::npos) break;
        pos = comma + 1;
    }
    return names;
}

// Letters, '_', the '~' of a destructor and double-byte characters may start a tag; a digit may
// not.
bool IsTagStartByte(unsigned char c) {
    return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || c == '_' || c == '~' || IsSjisLeadByte(c);
}

bool IsWordByte(unsigned char c) {
    return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '_';
}

// The word under the cursor, on its display line: from its start to its end; empty when none.
std::string WordAtCursor(const CZukaView* view) {
    int length = 0;
    const char* text = view->GetDisplayLineTextLen(view->m_cursor.line, length);
    if (!text) return {};
    // An offset beyond the text is brought back to its end, where no word is found.
    const int at = std::min(view->m_cursor.offset, length);
    // Walk the line by characters, so that a trail byte is never taken for a letter.
    int start = -1, end = -1;
    for (int i = 0; i < length;) {
        const auto c = static_cast<unsigned char>(text[i]);
        const int size = IsSjisLeadByte(c) && i + 1 < length ? 2 : 1;
        const bool word = size == 2 || IsWordByte(c);
        // Double-byte characters and ASCII word characters form separate words, so a run ends
        // where one kind meets the other.
        const bool kanjiRun = size == 2;
        int j = i + size;
        while (word && j < length) {
            const auto d = static_cast<unsigned char>(text[j]);
            const int dsize = IsSjisLeadByte(d) && j + 1 < length ? 2 : 1;
            if ((dsize == 2) != kanjiRun || (dsize == 1 && !IsWordByte(d))) break;
            j += dsize;
        }
        // The cursor has to stand on a character of the word, not just behind it. In "foo(bar"
        // offset 3 is the parenthesis and gives nothing, while offset 4 gives "bar".
        if (word && at >= i && at < j) {
            start = i;
            end = j;
            break;
        }
        i = word ? j : i + size;
    }
    if (start < 0) return {};
    return std::string(text + start, static_cast<size_t>(end - start));
}

}  // namespace

// ---- The view's side ----------------------------------------------------------------------------

void CZukaView::OnTagJump() {
    // The true asks for the cursor to move down a line before the jump, so the next call takes the
    // next line of the list.
    TagJumpAtLine(m_cursor.line, true);
}

// Finds the file for a grep hit that shows just its line number, by walking up to the nearest line
// that is a name and a colon. The result includes kTagLine although no number is set here, because
// the caller already has it from the hit itself.
std::uint32_t CZukaView::FindGrepFileHeader(int line, std::string* file) {
    CZukaDoc* doc = GetDocument();
    if (!doc) return 0;
    // Starts one line above the hit, and within the document even when line is too large.
    for (int i = std::min(line, doc->m_lines.GetLineCount()) - 1; i >= 0; --i) {
        std::string text = LogicalLineText(doc, i);
        while (!text.empty() && static_cast<unsigned char>(text.back()) < 0x20) text.pop_back();
        if (text.size() < 2 || text.back() != ':' || text[0] == '(') continue;
        text.pop_back();
        // grep shows a name with control characters, quotes or backslashes escaped.
        if (!IsReadablePath(text)) UnescapeReportedName(text, &text);
        // A header ":Zuka1:" has lost its last colon here and gives ":Zuka1", which stands for a
        // document without a file. TagJumpAtLine sees the leading colon and looks up the title
        // "Zuka1" instead of a path.
        const bool unsaved = text.size() > 5 && strncasecmp(text.c_str(), ":Zuka", 5) == 0 &&
                             text[5] >= '0' && text[5] <= '9';
        if (unsaved || IsReadablePath(text)) {
            if (file) *file = text;
            return kTagFile | kTagLine;
        }
    }
    return 0;
}

// Takes a display line, lets ParseTagLine read it and follows the flags it returns: a tags entry
// goes to JumpToTagLocation, a file is opened or found by title, and an anchor alone stays in this
// document. The line and the anchor are then applied to the target's view. False means that no
// jump was made.
bool CZukaView::TagJumpAtLine(int line, bool moveDown) {
    if (line < 0 || line >= m_displayLineCount) return false;
    CZukaDoc* doc = GetDocument();
    if (!doc) return false;
    // Taken before the line is marked, the cursor moves down or another document becomes active;
    // this is the place that OnTagJumpBack returns to.
    const TextPos left = LogicalCursor(this);
    // In layout mode one logical line can cover several display lines, and the text is parsed by
    // logical line.
    const int logical = IsLayoutMode() ? LayoutToLogicalLine(line) : line;
    const bool fileList = m_pTypeProp && (m_pTypeProp->option & kTypeOptProject);
    // List mode lets ParseTagLine accept a line that is nothing but a readable name, a form too
    // loose for ordinary text.
    const bool listMode = IsOutputView() || fileList;
    const std::string text = LogicalLineText(doc, logical);
    std::string file, anchor, command;
    int number = 0;
    std::uint32_t flags = ParseTagLine(text.c_str(), &file, &number, &anchor, &command, doc, listMode);
    // A number without a file is a hit below a grep header. If no header stands above it the flags
    // become 0 and there is no jump.
    if (flags == kTagLine) flags = FindGrepFileHeader(logical, &file) ? kTagFile | kTagLine : 0;
    if (flags == 0) return false;

    if (flags & kTagEntry) {
        if (moveDown) GotoNextLine();
        // Returns at once because JumpToTagLocation records the position on the stack itself;
        // going on would push a second entry.
        return ZukaAppCore().JumpToTagLocation(file.c_str(), command.c_str());
    }
    CZukaDoc* target = nullptr;
    if (flags & kTagFile) {
        if (fileList && CanEdit()) {
            // The line is marked as opened.
            const DisplayPos saved = m_cursor;
            // "  a.c" becomes "* a.c" by replacing one blank, so the name keeps its column; "a.c"
            // gets "* " put in front. A line that already starts with '*' is left alone.
            // ParseTagLine drops the mark, so a marked line can be jumped from again.
            if (text.size() >= 2 && text[0] == ' ' && text[1] == ' ') {
                ReplaceLogicalText("*", 1, TextPos{logical, 0}, TextPos{logical, 1}, 1, 1, 0);
            } else if (text.empty() || text[0] != '*') {
                JumpTo(DisplayPos{LogicalToLayoutLine(logical), 0}, true);
                InsertAtCursor("* ", 2, 1, 0);
            }
            // Puts the cursor back where it was before the marking moved it.
            JumpTo(saved, true);
        }
        if (moveDown) GotoNextLine();
        if (file[0] == ':') {
            target = ZukaAppCore().FindDocumentByTitle(file.c_str() + 1);
            if (!target) return false;
        } else {
            if (!FileExists(file.c_str())) return false;
            // A folder becomes the current folder instead of being opened, and nothing goes on the
            // stack because the view stays where it is.
            if (IsDirectory(file.c_str()) == 1) {
                return ViewServices().SetCurrentFolder(file);
            }
            // When another instance takes the file, this one has not moved, so there is no
            // position to record. A line number of 0 tells it that none was given.
            if (ZukaAppCore().IsOption(kAppOptionOtherInstance) &&
                ZukaAppCore().OpenInNewInstance(file.c_str(), (flags & kTagLine) ? number : 0))
                return true;
            target = ZukaAppCore().OpenDocumentFile(file.c_str());
            if (!target) {
                ReportTagFileCannotOpen(file);
                return false;
            }
        }
    } else {
        target = doc;  // an anchor alone: a place in this document
    }
    // The document that holds the list is not flagged when the line leads back into it.
    if (fileList && target != doc) target->m_bOpenedFromList = 1;
    CZukaView* view = ActivateDocument(target);
    if (!view) return false;
    // Numbers in the text count from 1 and GotoLine from 0, so 12 becomes 11; 0 goes to the first
    // line.
    if (flags & kTagLine) view->GotoLine(number > 0 ? number - 1 : 0, 0, 0, false);
    if (flags & kTagAnchor) {
        // For "top" this looks for <a name="top" including the closing quote, so that "topic" does
        // not match. If the search finds nothing, the jump still counts as done.
        const std::string pattern = "<a name=\"" + anchor + "\"";
        TextPos from, start, end;
        view->SearchText(pattern.c_str(), false, kOriginDocStart, kSearchPlainText | kSearchWrapSilently, &from,
                         &start, &end);
    }
    // Recorded after the jump has worked, and just for a document with a path, since the way back
    // opens the file by its path.
    if (!doc->GetPathName().empty()) ZukaAppCore().PushTagStack(doc->GetPathName(), left.line, left.offset);
    return true;
}

// A selection is preferred to the word under the cursor, which allows names that WordAtCursor
// would split, such as "~Foo".
void CZukaView::OnJumpToDefinition() {
    std::string word;
    if (HasSelection()) GetSelectedText(word);
    else word = WordAtCursor(this);
    if (word.empty()) {
        ViewServices().ViBeep();
        return;
    }
    ZukaAppCore().JumpToTag(word);
}

// ---- The application's side ---------------------------------------------------------------------

bool CZukaAppCore::TagJumpAtLine(CZukaView* view, int line) { return view && view->TagJumpAtLine(line, false); }

void CZukaAppCore::PushTagStack(const std::string& path, int line, int offset) {
    // The newest entry is at the back; past kTagStackMax the oldest are dropped from the front.
    m_tagStack.push_back(TagStackEntry{path, line, offset});
    while (m_tagStack.size() > kTagStackMax) m_tagStack.pop_front();
}

bool CZukaAppCore::JumpToTag(const std::string& tag) { return JumpToTagIn(tag, m_pOptions->tagsFiles.c_str()); }

// Looks the tag up, jumps to the first match and keeps the whole list for OnNextDefinition and
// OnPrevDefinition. The members change after the jump has worked, so a failed lookup leaves the
// earlier walk as it was.
bool CZukaAppCore::JumpToTagIn(const std::string& tag, const char* files) {
    std::vector<std::string> matches;
    int count = 0;
    if (!FindTagInFiles(&matches, &count, tag, files, false)) return false;
    // Without names the list holds two strings per match, the file and then the command.
    if (matches.size() < 2 || !JumpToTagLocation(matches[0].c_str(), matches[1].c_str())) return false;
    m_tagMatches = std::move(matches);
    m_lastTag = tag;
    // Six strings are three matches. The cap keeps the count within a WORD.
    m_tagMatchCount = static_cast<WORD>(std::min<std::size_t>(m_tagMatches.size() / 2, 0xFFFF));
    m_tagMatchIndex = 0;
    ShowKeptStatus(FormatText("#1/%d %s", static_cast<int>(m_tagMatchCount), tag.c_str()));
    return true;
}

// Opens the file and goes to the line its tags command names. The file has to exist before it is
// opened, so a stale tags entry ends in a message.
bool CZukaAppCore::JumpToTagLocation(const char* file, const char* command) {
    std::string leftPath;
    TextPos left;
    // Read before OpenDocumentFile, which can make another view the active one.
    if (CZukaView* active = ActiveDocumentView()) {
        if (CZukaDoc* doc = active->GetDocument()) leftPath = doc->GetPathName();
        left = LogicalCursor(active);
    }
    const std::string path = file ? file : "";
    if (!FileExists(path.c_str())) {
        ReportTagFileCannotOpen(path);
        return false;
    }
    CZukaDoc* doc = OpenDocumentFile(path.c_str());
    if (!doc) return false;
    // FindTagCommandLine returns a line counted from 0, -2 for a command that is neither a number
    // nor a pattern, and -1 for a pattern that is not in the document.
    int line = FindTagCommandLine(doc, command ? command : "");
    if (line == -2) {
        // tags ファイルの ex command 指定が不正です。
        Box("tags \x83\x74\x83\x40\x83\x43\x83\x8b\x82\xcc ex command \x8e\x77\x92\xe8\x82\xaa\x95\x73\x90\xb3\x82\xc5"
            "\x82\xb7\x81\x42");
        return false;
    }
    if (line == -1) {
        // 検索パターンが発見できませんでした。
        Box("\x8c\x9f\x8d\xf5\x83\x70\x83\x5e\x81\x5b\x83\x93\x82\xaa\x94\xad\x8c\xa9\x82\xc5\x82\xab\x82\xdc\x82\xb9"
            "\x82\xf1\x82\xc5\x82\xb5\x82\xbd\x81\x42");
        // A pattern that is not found still leads to the first line of the file, and the jump
        // counts as done, so the way back is recorded.
        line = 0;
    }
    CZukaView* view = ActivateDocument(doc);
    if (view) view->GotoLine(line, 0, 0, false);
    if (!leftPath.empty()) PushTagStack(leftPath, left.line, left.offset);
    return true;
}

namespace {

// The file field of a tags line. ctags writes a name in the system's bytes; a tags file of the
// Shift-JIS world holds it in Shift-JIS. Bytes that are UTF-8 beyond ASCII are the system's name, and
// so are other bytes unless, read as Shift-JIS, they name a file that is there.
std::string TagFileName(const std::string& field, const std::string& folder) {
    bool ascii = true;
    for (char c : field) ascii = ascii && static_cast<unsigned char>(c) < 0x80;
    std::string sjis;
    // ASCII bytes are the same in both encodings and need no choice. A field that cannot be
    // converted is also kept as it is.
    if (ascii || !OsToSjis(field, sjis)) return field;
    if (!IsUtf8(field)) {
        std::string full;
        // The test needs the full path, because the field is relative to the folder of the tags
        // file and not to the current one.
        MakeFullPath(full, field.c_str(), folder.c_str());
        if (IsReadablePath(full)) return field;
    }
    return sjis;
}

}  // namespace

// Appends what it finds, so the caller can collect matches from several files in one list: file
// and command for each match, with the tag's name in front when withNames is set. True means that
// the file was read, even without a match; false is an unreadable file or a malformed matching
// line.
bool CZukaAppCore::ReadTagsFile(std::vector<std::string>* out, int* count, const std::string& tag, const char* path,
                            bool withNames) {
    std::string bytes;
    if (!ReadWholeFile(path, &bytes)) return false;
    std::string folder;
    GetFolderPath(folder, path);
    // A bare name such as "tags" has no folder part, so its entries are resolved against the
    // current folder.
    if (folder.empty()) folder = CurrentFolder();
    // Lines of any length are read whole.
    std::size_t pos = 0;
    while (pos < bytes.size()) {
        std::size_t end = bytes.find('\n', pos);
        // The last line may lack a line end and is still read.
        if (end == std::string::npos) end = bytes.size();
        std::string line = bytes.substr(pos, end - pos);
        pos = end + 1;
        // Lets a tags file with CR LF line ends match like one with LF.
        if (!line.empty() && line.back() == '\r') line.pop_back();
        const std::size_t tab1 = line.find('\t');
        // Lines without the tag are passed over before their form is checked, so just a matching
        // line without a second tab is reported as malformed.
        if (tab1 == std::string::npos || !TagNameMatches(line.c_str(), tag)) continue;
        const std::size_t tab2 = line.find('\t', tab1 + 1);
        if (tab2 == std::string::npos) {
            // '%s' の内容が不正です。
            Box(FormatText("'%s' \x82\xcc\x93\xe0\x97\x65\x82\xaa\x95\x73\x90\xb3\x82\xc5\x82\xb7\x81\x42", path));
            return false;
        }
        std::string full;
        // File names are relative to the folder of the tags file, so the result does not depend on
        // the current folder.
        MakeFullPath(full, TagFileName(line.substr(tab1 + 1, tab2 - tab1 - 1), folder).c_str(), folder.c_str());
        if (withNames) out->push_back(line.substr(0, tab1));
        out->push_back(full);
        // All that follows the second tab is kept, with any extension fields; FindTagCommandLine
        // reads just the digits at its start or the pattern up to the closing slash.
        out->push_back(line.substr(tab2 + 1));
        if (count) *count += withNames ? 3 : 2;
    }
    return true;
}

// Collects the matches from each readable file of the list. Each way to fail shows its own message
// box, so callers return without adding one. The list in out has to come in empty, as an empty
// list at the end is what counts as "not registered".
bool CZukaAppCore::FindTagInFiles(std::vector<std::string>* out, int* count, const std::string& tag, const char* files,
                              bool withNames) {
    if (tag.empty() || !IsTagStartByte(static_cast<unsigned char>(tag[0]))) {
        // 英字で始まる英数字列、または日本語を指定してください。
        Box("\x89\x70\x8e\x9a\x82\xc5\x8e\x6e\x82\xdc\x82\xe9\x89\x70\x90\x94\x8e\x9a\x97\xf1\x81\x41\x82\xdc\x82\xbd"
            "\x82\xcd\x93\xfa\x96\x7b\x8c\xea\x82\xf0\x8e\x77\x92\xe8\x82\xb5\x82\xc4\x82\xad\x82\xbe\x82\xb3\x82\xa2"
            "\x81\x42");
        return false;
    }
    std::vector<std::string> names = SplitFileList(files);
    // The configured list is followed by the name ctags writes, so that a folder indexed with
    // "ctags -R" is found as it is.
    if (m_pOptions && m_pOptions->tagsFiles == files &&
        std::find(names.begin(), names.end(), kCtagsFileName) == names.end())
        names.push_back(kCtagsFileName);
    bool anyReadable = false;
    for (const std::string& name : names) {
        // A folder can be opened for reading and passes IsReadablePath, so it has to be ruled out
        // separately.
        if (!IsReadablePath(name) || IsDirectory(name.c_str()) == 1) continue;
        anyReadable = true;
        // One malformed file ends the whole lookup, even when an earlier file had matches.
        if (!ReadTagsFile(out, count, tag, name.c_str(), withNames)) return false;
    }
    if (!anyReadable) {
        // tags ファイルが存在しません。 and, a line below, each file looked for.
        std::string looked;
        const std::string folder = CurrentFolder();
        for (const std::string& name : names) {
            std::string full;
            // The full paths show which folder the relative names were looked up in.
            MakeFullPath(full, name.c_str(), folder.c_str());
            looked += (looked.empty() ? "\n'" : ", '") + full + "'";
        }
        Box("tags \x83\x74\x83\x40\x83\x43\x83\x8b\x82\xaa\x91\xb6\x8d\xdd\x82\xb5\x82\xdc\x82\xb9\x82\xf1\x81\x42" + looked);
        return false;
    }
    if (out->empty()) {
        // '%s' は tags ファイルに登録されていません。
        Box(FormatText("'%s' \x82\xcd tags \x83\x74\x83\x40\x83\x43\x83\x8b\x82\xc9\x93\x6f\x98\x5e\x82\xb3\x82\xea\x82\xc4"
                   "\x82\xa2\x82\xdc\x82\xb9\x82\xf1\x81\x42",
                   tag.c_str()));
        return false;
    }
    return true;
}

void CZukaAppCore::OnNextDefinition() {
    // The index counts from 0, so with three matches 2 is the last. With no matches 0 + 1 is not
    // below 0, and the method returns here as well.
    if (m_tagMatchIndex + 1 >= m_tagMatchCount) return;
    ++m_tagMatchIndex;
    // Each match takes two strings: index 2 uses strings 4 and 5.
    const std::size_t i = 2u * m_tagMatchIndex;
    if (i + 1 < m_tagMatches.size()) JumpToTagLocation(m_tagMatches[i].c_str(), m_tagMatches[i + 1].c_str());
    ShowKeptStatus(FormatText("#%d/%d %s", m_tagMatchIndex + 1, static_cast<int>(m_tagMatchCount), m_lastTag.c_str()));
}

void CZukaAppCore::OnPrevDefinition() {
    // Index 0 is the first match and also the state without matches, so neither goes further back.
    if (m_tagMatchIndex == 0) return;
    --m_tagMatchIndex;
    const std::size_t i = 2u * m_tagMatchIndex;
    if (i + 1 < m_tagMatches.size()) JumpToTagLocation(m_tagMatches[i].c_str(), m_tagMatches[i + 1].c_str());
    // Shown after the jump, so that opening the file does not leave another text in its place. The
    // number shown counts from 1.
    ShowKeptStatus(FormatText("#%d/%d %s", m_tagMatchIndex + 1, static_cast<int>(m_tagMatchCount), m_lastTag.c_str()));
}

// The same test as in OnNextDefinition, so the command is enabled exactly when it would move.
void CZukaAppCore::OnUpdateNextDefinition(CCmdUI* cmdUI) { cmdUI->Enable(m_tagMatchIndex + 1 < m_tagMatchCount); }

void CZukaAppCore::OnUpdatePrevDefinition(CCmdUI* cmdUI) { cmdUI->Enable(m_tagMatchIndex > 0); }

void CZukaAppCore::OnTagJumpBack() {
    if (m_tagStack.empty()) return;
    // A copy, so the entry stays usable if the stack changes while the document is opened.
    const TagStackEntry entry = m_tagStack.back();
    CZukaDoc* doc = OpenDocumentFile(entry.path.c_str());
    if (!doc) return;
    if (CZukaView* view = ActivateDocument(doc)) view->GotoLine(entry.line, 0, entry.offset, false);
    // Removed after the document was opened; if that fails, the entry stays and can be tried
    // again. Nothing is pushed for the place left here, so repeated calls walk back through the
    // older jumps.
    m_tagStack.pop_back();
}

void CZukaAppCore::OnUpdateTagJumpBack(CCmdUI* cmdUI) { cmdUI->Enable(!m_tagStack.empty()); }

// A null files means the configured list. The lookup runs before the output view is cleared, so a
// tag that is not found leaves the earlier output in place.
void CZukaAppCore::ListTags(const std::string& tag, const char* files) {
    std::vector<std::string> matches;
    int count = 0;
    if (!FindTagInFiles(&matches, &count, tag, files ? files : m_pOptions->tagsFiles.c_str(), true)) return;
    ShowOutput(false);
    CZukaView* output = GetOutputView();
    if (!output) return;
    output->ClearContents(false);
    std::string text;
    // With names each match takes three strings. The line "tag: name, tab, file, tab, command" is
    // the form that ParseTagLine reads as a tags entry, so a tag jump works from each listed line.
    for (std::size_t i = 0; i + 2 < matches.size(); i += 3) {
        text += "tag: " + matches[i] + "\t" + matches[i + 1] + "\t" + matches[i + 2] + "\n";
    }
    AppendOutput(text.data(), static_cast<int>(text.size()));
}

// ---- ex commands --------------------------------------------------------------------------------

namespace {

// The first word of the argument and what follows it (blanks between skipped).
void SplitArgument(const char* argument, std::string* word, std::string* rest) {
    // A null argument gives two empty strings. "main  tags,../tags " gives "main" and
    // "tags,../tags"; blanks inside the rest are kept.
    const char* p = argument ? argument : "";
    while (*p == ' ' || *p == '\t') ++p;
    const char* end = p;
    while (*end && *end != ' ' && *end != '\t') ++end;
    *word = std::string(p, end);
    while (*end == ' ' || *end == '\t') ++end;
    *rest = end;
    while (!rest->empty() && (rest->back() == ' ' || rest->back() == '\t')) rest->pop_back();
}

}  // namespace

ExExit ex::Tag(ExCommandArgs& args) {
    std::string tag, files;
    SplitArgument(args.argument, &tag, &files);
    // Files named in the argument replace the configured list for this one lookup.
    const std::string list = files.empty() ? ZukaAppCore().m_pOptions->tagsFiles : files;
    // A failed lookup has said why in its message box; the line still ends as not done.
    if (!ZukaAppCore().JumpToTagIn(tag, list.c_str())) return ExReport(args.view, "");
    return ExSuccess(args.view);
}

ExExit ex::TagList(ExCommandArgs& args) {
    std::string tag, files;
    SplitArgument(args.argument, &tag, &files);
    // ListTags returns nothing, so the command ends as done even when the tag was not found; the
    // message box has told the user.
    ZukaAppCore().ListTags(tag, files.empty() ? nullptr : files.c_str());
    return ExSuccess(args.view);
}
