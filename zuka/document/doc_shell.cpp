// The document's members that the application shell, the ex commands and tag jump call: line lookups,
// the plain title, the close command, the names of the codes, the user's file lock, inserting a file,
// and the backup and append writes.
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "platform/base/hooks.h"
#include "platform/base/osboundary.h"
#include "zuka/document/doc.h"
#include "zuka/document/doc_services.h"
#include "zuka/document/file_reader.h"
#include "zuka/document/save.h"
#include "zuka/document/undo_records.h"
#include "zuka/settings/app_options.h"
#include "zuka/settings/type_prop.h"
#include "zuka/settings/type_prop_array.h"
#include "zuka/text/sjis.h"

namespace {

constexpr const char* kNoFileName =
    "\x83\x68\x83\x4c\x83\x85\x83\x81\x83\x93\x83\x67\x82\xc9\x83\x74\x83\x40\x83\x43\x83\x8b\x96\xbc\x82\xaa"
    "\x90\xdd\x92\xe8\x82\xb3\x82\xea\x82\xc4\x82\xa2\x82\xdc\x82\xb9\x82\xf1\x81\x42"
    /* ドキュメントにファイル名が設定されていません。 */;
constexpr const char* kAlreadyLocked =
    "\x83\x74\x83\x40\x83\x43\x83\x8b\x82\xcd\x8a\xf9\x82\xc9\x83\x8d\x83\x62\x83\x4e\x82\xb3\x82\xea\x82\xc4"
    "\x82\xa2\x82\xdc\x82\xb7\x81\x42" /* ファイルは既にロックされています。 */;
constexpr const char* kCannotLock =
    "\x83\x8d\x83\x62\x83\x4e\x8f\x6f\x97\x88\x82\xdc\x82\xb9\x82\xf1\x82\xc5\x82\xb5\x82\xbd\x81\x42"
    /* ロック出来ませんでした。 */;
constexpr const char* kNotLocked =
    "\x83\x74\x83\x40\x83\x43\x83\x8b\x82\xcd\x83\x8d\x83\x62\x83\x4e\x82\xb3\x82\xea\x82\xc4\x82\xa2\x82\xdc"
    "\x82\xb9\x82\xf1\x81\x42" /* ファイルはロックされていません。 */;
constexpr const char* kInsertTitle = "\xb6\xb0\xbf\xd9\x88\xca\x92\x75\x82\xc9\x91\x7d\x93\xfc" /* ｶｰｿﾙ位置に挿入 */;
constexpr const char* kCannotOpenInsert =
    "' \x82\xaa\x83\x49\x81\x5b\x83\x76\x83\x93\x82\xc5\x82\xab\x82\xdc\x82\xb9\x82\xf1\x82\xc5\x82\xb5\x82\xbd"
    "\x81\x42" /* ' がオープンできませんでした。 */;

constexpr const char kModifiedMark[] = " *";

void SetMessage(std::string* message, const char* text)
{
    if (message)
        *message = text;
}

// The document's lines, held against a delayed read that may still append to them.
std::unique_lock<CLineList::Lock> HoldLines(CZukaDoc& doc)
{
    std::unique_lock<CLineList::Lock> lock(doc.m_lines.GetLock(), std::defer_lock);
    if (doc.GetDelayState() != kDelayNone)
        lock.lock();
    return lock;
}

}  // namespace

// ---- Lookups ------------------------------------------------------------------------------------

int CZukaDoc::FindLineByText(const std::string& text, bool exact)
{
    const auto hold = HoldLines(*this);
    const int count = m_lines.GetLineCount();
    for (int line = 0; line < count; ++line) {
        const std::string_view body = m_lines.GetLineNode(line)->TextWithoutNewline();
        if (exact ? body == text : body.starts_with(text))
            return line;
    }
    return -1;
}

bool CZukaDoc::IsLastLineEmpty()
{
    const auto hold = HoldLines(*this);
    const int count = m_lines.GetLineCount();
    return count == 0 || m_lines.GetLineText(count - 1).empty();
}

void CZukaDoc::GetPlainTitle(std::string* out) const
{
    if (!out)
        return;
    *out = GetTitle();
    if (out->size() > 2 && out->ends_with(kModifiedMark))
        out->resize(out->size() - 2);
}

std::string CZukaDoc::GetPromptName() const
{
    std::string name;
    GetPlainTitle(&name);
    return name.empty() ? CDocument::GetPromptName() : name;
}

bool CZukaDoc::IsUntouched() const
{
    return !IsModified() && GetPathName().empty() && !(m_file.m_protect & kProtectSpecial);
}

// ---- The close command --------------------------------------------------------------------------

void CZukaDoc::OnFileClose()
{
    // Only a file list closes the documents it opened; any other type returns at once.
    OpenListedFiles(nullptr, nullptr, -1, true);
    if (!SaveModified())
        return;
    OnCloseDocument();
}

// ---- Names of the codes -------------------------------------------------------------------------

void CZukaDoc::GetNewlineName(std::string& name) const
{
    NewlineNameOf(m_file.m_lineEnd, name);
}

bool CZukaDoc::SetNewlineByName(const char* name)
{
    return NewlineCodeOf(name, &m_file.m_lineEnd);
}

void CZukaDoc::GetCharsetName(std::string& name) const
{
    CharsetNameOf(m_file.m_charCode, name);
}

bool CZukaDoc::SetCharsetByName(const char* name)
{
    return CharsetCodeOf(name, &m_file.m_charCode);
}

// ---- The user's file lock -----------------------------------------------------------------------

bool CZukaDoc::LockFile(std::string* message)
{
    const std::string path = GetPathName();
    if (path.empty()) {
        SetMessage(message, kNoFileName);
        return false;
    }
    if (m_file.m_lockFd >= 0) {
        SetMessage(message, kAlreadyLocked);
        return false;
    }
    // Not blocking: a name that has become a pipe must not hang the editor in open().
    const int fd = OpenFile(path, O_RDONLY | O_NOCTTY | O_NONBLOCK);
    struct stat st;
    // Only an existing regular file is locked; a writer holding it (an exclusive lock) refuses the
    // shared one, as a file open for writing refuses a read shared for reading only.
    if (fd < 0 || fstat(fd, &st) != 0 || !S_ISREG(st.st_mode) || flock(fd, LOCK_SH | LOCK_NB) != 0) {
        if (fd >= 0)
            close(fd);
        SetMessage(message, kCannotLock);
        return false;
    }
    m_file.m_lockFd = fd;
    m_file.m_lockPath = path;
    return true;
}

bool CZukaDoc::UnlockFile(std::string* message)
{
    if (m_file.m_lockFd < 0) {
        SetMessage(message, kNotLocked);
        return false;
    }
    close(m_file.m_lockFd);
    m_file.m_lockFd = -1;
    m_file.m_lockPath.clear();
    return true;
}

// ---- Inserting a file ---------------------------------------------------------------------------

int CZukaDoc::InsertFile(const char* path, int line, int offset, bool* addedLineBreak, bool noModify)
{
    if (addedLineBreak)
        *addedLineBreak = false;
    // Lines still arriving from a delayed read would move under the insertion.
    if (!path || !*path || GetDelayState() != kDelayNone)
        return -1;
    const std::string file = path;
    CZukaAppState& app = ZukaApp();
    CDocServices& services = Services();

    FileReadSettings settings;
    settings.appOptions = AppOptions();
    settings.typeCharCode = m_pTypeProp ? m_pTypeProp->charCode : kCharCodeAuto;
    settings.noDelay = true;
    settings.insertOnly = true;
    settings.memoryLimit = app.memoryLimit;
    auto inserted = std::make_unique<CLineList>();
    FileReadResult read;
    {
        CDocWaitScope wait(services);
        read = ReadFile(file, *inserted, m_file, settings, services);
    }
    if (read.result == kReadMissing)
        services.ShowMessage("'" + file + kCannotOpenInsert, MB_OK | MB_ICONEXCLAMATION);
    // A failed read has told the user why already.
    if (read.result != kReadComplete)
        return -1;
    std::vector<std::unique_ptr<CLineList>> pieces;
    pieces.push_back(std::move(inserted));
    return InsertLinePieces(pieces, line, offset, addedLineBreak, noModify);
}

int CZukaDoc::InsertLinePieces(std::vector<std::unique_ptr<CLineList>>& pieces, int line, int offset,
                               bool* addedLineBreak, bool noModify)
{
    if (addedLineBreak)
        *addedLineBreak = false;
    // Lines still arriving from a delayed read would move under the insertion.
    if (GetDelayState() != kDelayNone)
        return -1;
    int breaks = 0;
    bool empty = true;
    for (const std::unique_ptr<CLineList>& piece : pieces) {
        const int n = piece ? piece->GetLineCount() : 0;
        if (n > 0)
            breaks += n - 1;
        if (n > 1 || (n == 1 && !piece->GetLineText(0).empty()))
            empty = false;
    }

    const int count = m_lines.GetLineCount();
    const int last = count - 1;
    TextPos undoStart;
    TextPos at;
    bool added = false;
    if (line >= count) {
        // Past the last line: the last line gets a line end first, and the undo step starts there.
        undoStart = TextPos{last, static_cast<int>(m_lines.GetLineNode(last)->TextWithoutNewline().size())};
        at = undoStart;
        if (!m_lines.InsertText(&at, "\n"))
            return -1;
        added = true;
        at.offset = 0;
    } else {
        at.line = line < 0 ? 0 : line;
        const int length = static_cast<int>(m_lines.GetLineNode(at.line)->TextWithoutNewline().size());
        at.offset = offset < 0 ? 0 : (offset > length ? length : offset);
        undoStart = at;
    }
    if (empty && !added)
        return 0;  // an empty file: nothing to insert, nothing to undo
    // The first line break of a piece becomes the document's line end; the lines between its first and
    // its last keep the line ends they were read with. The read records go in as they are; lines that
    // would not split again as read take the joined text, and the lines between are set back
    // afterwards.
    for (std::unique_ptr<CLineList>& piece : pieces) {
        if (!piece)
            continue;
        const TextPos pieceStart = at;
        const int n = piece->GetLineCount();
        if (m_lines.InsertLines(&at, *piece))
            continue;
        std::string text;
        for (int i = 0; i < n; ++i)
            text.append(piece->GetLineText(i));
        if (!m_lines.InsertText(&at, text)) {
            // A line would pass the length limit: nothing of the file stays in, the line end neither.
            if (undoStart < at)
                m_lines.DeleteText(undoStart, at, nullptr);
            return -1;
        }
        for (int i = 1; i + 1 < n; ++i)
            m_lines.SetLineText(pieceStart.line + i, piece->GetLineText(i));
    }
    pieces.clear();
    m_undo.AddUndo(std::make_unique<CUndoInsert>(0, undoStart, at));
    if (addedLineBreak)
        *addedLineBreak = added;
    if (!noModify) {
        if (CEditorView* view = GetFirstView())
            view->SetModified(true);
        else
            SetModifiedFlag(TRUE);
    }
    return breaks;
}

int CZukaDoc::PromptInsertFile(int line, int offset, bool* addedLineBreak, bool noModify)
{
    if (addedLineBreak)
        *addedLineBreak = false;
    FileNamePrompt prompt;
    prompt.open = true;
    prompt.title = kInsertTitle;
    prompt.flags = OFN_HIDEREADONLY | OFN_FILEMUSTEXIST;
    if (!Services().PromptOpenFileName(prompt) || prompt.fileName.empty())
        return -1;
    return InsertFile(prompt.fileName.c_str(), line, offset, addedLineBreak, noModify);
}

// ---- Backup and append --------------------------------------------------------------------------

// Both refuse a document whose file is still being read: its part would stand for the whole text.

bool CZukaDoc::WriteBackup()
{
    const std::string path = GetPathName();
    if (path.empty() || GetDelayState() != kDelayNone)
        return false;
    WriteRequest request;
    request.lines = &m_lines;
    request.file = &m_file;
    request.options = ZukaApp().options;
    request.services = &Services();
    request.typeStripsBlanks = m_pTypeProp && (m_pTypeProp->option & 0x1000000);
    request.documentPath = path.c_str();
    CDocWaitScope wait(*request.services);
    return ::WriteBackup(request, path);
}

bool CZukaDoc::WriteTo(const char* path)
{
    if (!path || !*path || GetDelayState() != kDelayNone)
        return false;
    const std::string documentPath = GetPathName();
    WriteRequest request;
    request.lines = &m_lines;
    request.file = &m_file;
    request.options = ZukaApp().options;
    request.services = &Services();
    request.typeStripsBlanks = m_pTypeProp && (m_pTypeProp->option & 0x1000000);
    request.documentPath = documentPath.empty() ? nullptr : documentPath.c_str();
    CDocWaitScope wait(*request.services);
    return ::WriteTo(request, path);
}
