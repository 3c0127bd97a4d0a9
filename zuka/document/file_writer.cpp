#include "zuka/document/file_writer.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstdio>
#include <random>

#include "platform/base/osboundary.h"
#include "zkutil/zkutil.h"
#include "zuka/document/doc_file_state.h"
#include "zuka/document/doc_services.h"
#include "zuka/settings/app_options.h"
#include "zuka/settings/file_path.h"
#include "zuka/text/charcode.h"
#include "zuka/text/line_list.h"
#include "zuka/text/sjis.h"

namespace {

FileOpObserver g_observer = nullptr;

void Observe(FileOp op) {
    if (g_observer) g_observer(op);
}

constexpr std::size_t kWriteChunk = 64 * 1024;

// Shown before characters the file's code cannot hold would be written as '?'.
constexpr const char* kLossyQuestion =
    "\x82\xb1\x82\xcc\x95\xb6\x8e\x9a\x83\x52\x81\x5b\x83\x68\x82\xc5\x82\xcd\x95\xdb\x91\xb6\x82\xc5\x82\xab"
    "\x82\xc8\x82\xa2\x95\xb6\x8e\x9a\x82\xaa\x82\xa0\x82\xe8\x82\xdc\x82\xb7\x81\x42" /* この文字コードでは保存できない文字があります。 */
    "\n'?' \x82\xc9\x92\x75\x82\xab\x8a\xb7\x82\xa6\x82\xc4\x95\xdb\x91\xb6\x82\xb5\x82\xdc\x82\xb7\x82\xa9"
    "\x81\x48" /* に置き換えて保存しますか？ */;

// Start of the last component of a path ('/' is never a trail byte).
std::size_t NameStart(const std::string& path) {
    std::size_t slash = path.rfind('/');
    return slash == std::string::npos ? 0 : slash + 1;
}

// Replaces the extension of the last component by `suffix`, or appends it when there is none.
void ReplaceExtension(std::string& path, const char* suffix) {
    std::size_t dot = path.rfind('.');
    if (dot != std::string::npos && dot > NameStart(path)) path.erase(dot);
    path += suffix;
}

// The real file a path names: symbolic links followed (a dangling one to the name it points to).
std::string ResolveLinks(std::string path) {
    for (int hops = 0; hops < 40; ++hops) {
        struct stat st;
        if (lstat(path.c_str(), &st) != 0 || !S_ISLNK(st.st_mode)) break;
        std::string link(PATH_MAX, '\0');
        ssize_t n = readlink(path.c_str(), link.data(), link.size());
        if (n <= 0) break;
        link.resize(static_cast<std::size_t>(n));
        if (link[0] != '/') link = path.substr(0, NameStart(path)) + link;
        path = std::move(link);
    }
    return path;
}

bool FullWrite(int fd, const char* data, std::size_t size, int* err) {
    while (size > 0) {
        Observe(FileOp::kWrite);
        ssize_t n = ::write(fd, data, size);
        if (n < 0) {
            if (errno == EINTR) continue;
            *err = errno;
            return false;
        }
        data += n;
        size -= static_cast<std::size_t>(n);
    }
    return true;
}

bool FsyncFolderOf(const std::string& path) {
    std::string folder = path.substr(0, NameStart(path));
    int fd = ::open(folder.empty() ? "." : folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0) return false;
    Observe(FileOp::kFsync);
    bool ok = ::fsync(fd) == 0;
    ::close(fd);
    return ok;
}

typedef unsigned (*Encoder)(std::string&);

Encoder EncoderFor(std::uint8_t code) {
    switch (code) {
    case kCharCodeEuc: return SjisToEuc;
    case kCharCodeJis: return SjisToJis;
    case kCharCodeUtf16Le: return SjisToUtf16;
    case kCharCodeUtf8: return SjisToUtf8;
    default: return nullptr;
    }
}

const char* LineEndString(std::uint8_t code) {
    switch (code) {
    case kNewlineLf: return "\n";
    case kNewlineCrCrLf: return "\r\r\n";
    case kNewlineCr: return "\r";
    default: return "\r\n";
    }
}

}  // namespace

std::string UpdateFailedMessage(const std::string& tempPath) {
    return "\x83\x74\x83\x40\x83\x43\x83\x8b\x82\xcc\x8d\x58\x90\x56\x82\xc9\x8e\xb8\x94\x73\x82\xb5\x82\xdc"
           "\x82\xb5\x82\xbd\x81\x42" /* ファイルの更新に失敗しました。 */ "\n\x81\x69" /* （ */
           "\x83\x65\x83\x93\x83\x7c\x83\x89\x83\x8a\x83\x74\x83\x40\x83\x43\x83\x8b" /* テンポラリファイル */
           " '" + tempPath + "' " "\x82\xf0\x8d\xec\x90\xac\x82\xb5\x82\xdc\x82\xb5\x82\xbd\x81\x42\x81\x6a" /* を作成しました。） */;
}

FileOpObserver SetFileOpObserver(FileOpObserver observer) {
    FileOpObserver previous = g_observer;
    g_observer = observer;
    return previous;
}

// ---- Names -----------------------------------------------------------------------------------------

void StripTrailingBlanks(std::string& line) {
    // Trail bytes of Shift-JIS are 0x40 and above, so a blank or tab byte is always a character.
    std::size_t end = static_cast<std::size_t>(EndWithoutNewline(line) - line.data());
    std::size_t cut = end;
    while (cut > 0 && (line[cut - 1] == ' ' || line[cut - 1] == '\t')) --cut;
    line.erase(cut, end - cut);
}

bool DeleteFileIfExists(const char* path) {
    std::string os;
    if (!SjisToOs(path, os)) return false;
    struct stat st;
    if (lstat(os.c_str(), &st) != 0) return errno == ENOENT;
    return ::unlink(os.c_str()) == 0;
}

bool MoveFileIfExists(const char* from, const char* to) {
    std::string osFrom, osTo;
    if (!SjisToOs(from, osFrom) || !SjisToOs(to, osTo)) return false;
    struct stat st;
    if (lstat(osFrom.c_str(), &st) != 0) return errno == ENOENT;
    Observe(FileOp::kRename);
    return ::rename(osFrom.c_str(), osTo.c_str()) == 0;
}

void MakeTempFileName(std::string& path, DWORD appOptions) {
    if (appOptions & kAppOptionLongFileNames)
        path += ".$$$";
    else
        ReplaceExtension(path, ".$$$");
}

void GetBackupPath(std::string& out, const char* path, const CAppOptions& options) {
    std::string source = path;
    std::string name = source.substr(NameStart(source));
    std::string dir = options.backupDir;
    while (dir.size() > 1 && dir.back() == '/') dir.pop_back();
    int kind = options.backup;
    // Without a backup folder the folder kinds would write beside the program's current folder.
    if ((kind == 3 || kind == 4) && dir.empty()) kind = 1;
    switch (kind) {
    case 2:
        out = source.substr(0, NameStart(source)) + "backup/" + name;
        break;
    case 3:
    case 4:
        out = dir + (dir == "/" ? "" : "/") + name + (kind == 4 ? ".bak" : "");
        break;
    default:
        out = source;
        if (options.appOptions & kAppOptionLongFileNames)
            out += ".bak";
        else
            ReplaceExtension(out, ".bak");
        break;
    }
}

bool MakeBackupFolder(const std::string& backupPath) {
    std::string folder = backupPath.substr(0, NameStart(backupPath));
    if (folder.empty()) return true;
    std::string os;
    if (!SjisToOs(folder, os)) return false;
    struct stat st;
    if (stat(os.c_str(), &st) == 0) return S_ISDIR(st.st_mode);
    return ::mkdir(os.c_str(), 0777) == 0 || errno == EEXIST;
}

// ---- Replacing a file ----------------------------------------------------------------------------

CFileReplacement::~CFileReplacement() {
    if (!m_committed && !m_keep) Discard();
    if (m_fd >= 0) ::close(m_fd);
}

bool CFileReplacement::Begin(const std::string& target, DWORD appOptions, std::string* error) {
    std::string os;
    if (!SjisToOs(target, os, error)) return false;
    m_targetOs = ResolveLinks(os);
    std::string targetSjis;
    if (!OsToSjis(m_targetOs, targetSjis, error)) return false;

    struct stat st;
    bool exists = stat(m_targetOs.c_str(), &st) == 0;
    if (exists && S_ISREG(st.st_mode) && st.st_nlink > 1) {
        // A rename would cut the file off from its other names: it is rewritten in place instead,
        // after its old text has been copied to its backup name.
        m_inPlaceBackupOs = m_targetOs;
        if (appOptions & kAppOptionLongFileNames)
            m_inPlaceBackupOs += ".bak";
        else
            ReplaceExtension(m_inPlaceBackupOs, ".bak");
        if (m_inPlaceBackupOs == m_targetOs) m_inPlaceBackupOs.clear();  // a backup itself is renamed
    }
    // A new file gets the umask's bits; an existing one its own, set in Finish, and none before.
    unsigned mode = exists ? 0600 : 0666;
    std::string base = targetSjis;
    MakeTempFileName(base, appOptions);
    std::random_device random;
    for (int attempt = 0; attempt < 100; ++attempt) {
        std::string candidate = base;
        if (attempt > 0) {
            char suffix[16];
            std::snprintf(suffix, sizeof suffix, ".%06x", static_cast<unsigned>(random() & 0xFFFFFF));
            candidate += suffix;
        }
        std::string candidateOs;
        if (!SjisToOs(candidate, candidateOs, error)) return false;
        int fd = ::open(candidateOs.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, mode);
        if (fd >= 0) {
            m_fd = fd;
            m_tempOs = std::move(candidateOs);
            m_tempSjis = std::move(candidate);
            m_buffer.reserve(kWriteChunk);
            return true;
        }
        if (errno != EEXIST) break;
    }
    m_errno = errno;
    if (error) *error = "can't open '" + target + "'";
    return false;
}

bool CFileReplacement::Flush() {
    if (m_failed) return false;
    if (!m_buffer.empty() && !FullWrite(m_fd, m_buffer.data(), m_buffer.size(), &m_errno)) m_failed = true;
    m_buffer.clear();
    return !m_failed;
}

bool CFileReplacement::Write(std::string_view bytes) {
    if (m_failed || m_fd < 0) return false;
    if (m_buffer.size() + bytes.size() > kWriteChunk && !Flush()) return false;
    if (bytes.size() >= kWriteChunk) {
        if (!FullWrite(m_fd, bytes.data(), bytes.size(), &m_errno)) m_failed = true;
        return !m_failed;
    }
    m_buffer.append(bytes);
    return true;
}

bool CFileReplacement::CopyFrom(const std::string& sjisPath) {
    int fd = OpenFile(sjisPath, O_RDONLY);
    if (fd < 0) {
        m_errno = errno;
        m_failed = true;
        return false;
    }
    std::string chunk(kWriteChunk, '\0');
    bool ok = true;
    for (;;) {
        ssize_t n = ::read(fd, chunk.data(), chunk.size());
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) {
            m_errno = errno;
            m_failed = true;
            ok = false;
            break;
        }
        if (n == 0) break;
        if (!Write(std::string_view(chunk.data(), static_cast<std::size_t>(n)))) {
            ok = false;
            break;
        }
    }
    ::close(fd);
    return ok;
}

bool CFileReplacement::Finish() {
    if (m_fd < 0) return false;
    bool ok = Flush();
    struct stat st;
    if (ok && stat(m_targetOs.c_str(), &st) == 0) {
        // The replacement keeps the file's permission bits and, where we may, its owner.
        if (fchmod(m_fd, st.st_mode & 07777) != 0) ok = false;
        if (ok && fchown(m_fd, st.st_uid, st.st_gid) != 0 && errno != EPERM) ok = false;
        if (!ok) m_errno = errno;
    }
    if (ok) {
        Observe(FileOp::kFsync);
        if (::fsync(m_fd) != 0) {
            m_errno = errno;
            ok = false;
        }
    }
    if (::close(m_fd) != 0 && ok) {
        m_errno = errno;
        ok = false;
    }
    m_fd = -1;
    if (!ok) m_failed = true;
    return ok;
}

bool CFileReplacement::CopyInPlace() {
    std::string backupSjis, targetSjis;
    if (!OsToSjis(m_inPlaceBackupOs, backupSjis) || !OsToSjis(m_targetOs, targetSjis)) return false;
    {
        CFileReplacement backup;
        if (!backup.Begin(backupSjis, 0, nullptr) || !backup.CopyFrom(targetSjis) || !backup.Finish() ||
            !backup.Commit())
            return false;
    }
    int in = ::open(m_tempOs.c_str(), O_RDONLY | O_CLOEXEC);
    int out = in < 0 ? -1 : ::open(m_targetOs.c_str(), O_WRONLY | O_CLOEXEC);
    bool ok = in >= 0 && out >= 0;
    std::string chunk(kWriteChunk, '\0');
    off_t size = 0;
    while (ok) {
        ssize_t n = ::read(in, chunk.data(), chunk.size());
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) {
            ok = n == 0;
            break;
        }
        ok = FullWrite(out, chunk.data(), static_cast<std::size_t>(n), &m_errno);
        size += n;
    }
    if (ok) {
        Observe(FileOp::kFsync);
        ok = ::ftruncate(out, size) == 0 && ::fsync(out) == 0;
    }
    if (out >= 0 && ::close(out) != 0) ok = false;
    if (in >= 0) ::close(in);
    if (!ok) {
        if (!m_errno) m_errno = errno;
        return false;
    }
    m_committed = true;
    ::unlink(m_tempOs.c_str());
    return true;
}

bool CFileReplacement::Commit() {
    if (m_failed || m_fd >= 0 || m_tempOs.empty()) return false;
    if (!m_inPlaceBackupOs.empty()) return CopyInPlace();
    Observe(FileOp::kRename);
    if (::rename(m_tempOs.c_str(), m_targetOs.c_str()) != 0) {
        m_errno = errno;
        return false;
    }
    m_committed = true;
    // The rename is made durable; the new file itself already is, so a failure here loses nothing.
    FsyncFolderOf(m_targetOs);
    return true;
}

void CFileReplacement::Discard() {
    if (m_fd >= 0) {
        ::close(m_fd);
        m_fd = -1;
    }
    if (!m_tempOs.empty() && !m_committed) ::unlink(m_tempOs.c_str());
    m_tempOs.clear();
}

// ---- Encoding lines --------------------------------------------------------------------------------

WriteStatus EncodeLines(const WriteRequest& request, CFileReplacement& out, int* lineCount, bool atFileStart) {
    const CLineList& lines = *request.lines;
    CDocFileState& file = *request.file;
    int first = 0, last = lines.GetLineCount() - 1;
    if (file.m_partialFrom >= 0) {
        first = file.m_partialFrom;
        last = std::min(file.m_partialTo, last);
    }
    if (file.m_lineEnd == kNewlineUnknown) file.m_lineEnd = kNewlineCrLf;
    const char* lineEnd = LineEndString(file.m_lineEnd);
    Encoder encode = EncoderFor(file.m_charCode);
    bool bom = file.m_bBom && atFileStart;
    if (bom && file.m_charCode == kCharCodeUtf16Le && !out.Write("\xff\xfe")) return WriteStatus::kWriteFailed;
    if (bom && file.m_charCode == kCharCodeUtf8 && !out.Write("\xef\xbb\xbf")) return WriteStatus::kWriteFailed;
    bool strip = (request.options && (request.options->appOptions & kAppOptionStripBlanks)) ||
                 request.typeStripsBlanks;
    bool asked = false;
    int count = 0;
    std::string text;
    for (int line = first; line <= last; ++line) {
        text.assign(lines.GetLineText(line));
        if (strip) StripTrailingBlanks(text);
        if (file.m_bRewriteLineEnds && line != lines.GetLineCount() - 1) {
            text.erase(static_cast<std::size_t>(EndWithoutNewline(text) - text.data()));
            text += lineEnd;
        }
        if (encode && (encode(text) & ZK_CONV_LOST) && !asked) {
            // Characters the code cannot hold would become '?': the user decides before any is written.
            asked = true;
            int answer = request.services ? request.services->ShowMessage(kLossyQuestion, MB_YESNO | MB_ICONWARNING)
                                          : IDNO;
            if (answer != IDYES) return WriteStatus::kCancelled;
        }
        if (!out.Write(text)) return WriteStatus::kWriteFailed;
        ++count;
    }
    if (lineCount) *lineCount = count;
    return WriteStatus::kOk;
}

bool ReleaseLockOn(CDocFileState& file, const char* path) {
    if (file.m_lockFd < 0 || !IsSamePath(file.m_lockPath.c_str(), path)) return false;
    ::close(file.m_lockFd);
    file.m_lockFd = -1;
    return true;
}

void TakeLockOn(CDocFileState& file, const char* path) {
    if (file.m_lockFd >= 0) ::close(file.m_lockFd);
    file.m_lockFd = OpenFile(path, O_RDONLY);
    // The same lock the reader takes, so that other instances see the file as write-locked.
    if (file.m_lockFd >= 0) flock(file.m_lockFd, LOCK_SH | LOCK_NB);
    file.m_lockPath = file.m_lockFd >= 0 ? path : "";
}

WriteStatus WriteDocumentFile(const WriteRequest& request, const char* path, const char* prefixFile,
                              std::string* tempPath, int* lineCount) {
    CDocFileState& file = *request.file;
    DWORD appOptions = request.options ? request.options->appOptions : 0;
    bool relock = ReleaseLockOn(file, path);
    WriteStatus status = WriteStatus::kOk;
    CFileReplacement out;
    std::string error;
    if (!out.Begin(path, appOptions, &error)) {
        // Nothing under the target's name is removed: the old file is still the user's.
        if (request.services) request.services->ShowMessage(error, MB_OK | MB_ICONEXCLAMATION);
        status = WriteStatus::kCannotCreate;
    } else {
        if (prefixFile && !out.CopyFrom(prefixFile)) status = WriteStatus::kWriteFailed;
        if (status == WriteStatus::kOk) status = EncodeLines(request, out, lineCount, !prefixFile);
        if (status == WriteStatus::kOk && !out.Finish()) status = WriteStatus::kWriteFailed;
        if (status == WriteStatus::kWriteFailed && request.services)
            request.services->ShowMessage(std::string("can't write '") + path + "'", MB_OK | MB_ICONEXCLAMATION);
        if (status == WriteStatus::kOk && !out.Commit()) {
            status = WriteStatus::kReplaceFailed;
            out.Keep();
            if (tempPath) *tempPath = out.TempPath();
            if (request.services) request.services->ShowMessage(UpdateFailedMessage(out.TempPath()), MB_OK | MB_ICONEXCLAMATION);
        }
    }
    if (relock || request.takeLock) TakeLockOn(file, path);
    file.m_partialFrom = -1;
    file.m_partialTo = -1;
    return status;
}
