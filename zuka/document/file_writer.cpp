// How a document's text reaches its file (file_writer.h says why it goes this way): the names a save
// makes for itself beside its target, the replacement of a file through a temporary one (every write
// checked, fsync'ed, renamed over the target, the folder fsync'ed), the owner, group, attributes and mode
// the new file takes over, the rewrite in place with its record for the files a replacement cannot
// reach (and the clean-up of a rewrite a crash tore), and the encoding of the lines into the file's
// character code. The system calls that decide crash safety are announced to file_op_seam.h first.
#include "zuka/document/file_writer.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <sys/xattr.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstring>
#include <new>
#include <random>
#include <stdexcept>
#include <vector>

#include "platform/base/osboundary.h"
#include "zkutil/zkutil.h"
#include "zuka/document/alloc_seam.h"
#include "zuka/document/doc_file_state.h"
#include "zuka/document/doc_services.h"
#include "zuka/document/file_op_seam.h"
#include "zuka/settings/app_options.h"
#include "zuka/settings/file_path.h"
#include "zuka/text/charcode.h"
#include "zuka/text/line_list.h"
#include "zuka/text/sjis.h"

namespace {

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

// The folder part of a path as a message shows it: no trailing slash, "." for none.
std::string FolderForMessage(const std::string& path) {
    std::size_t start = NameStart(path);
    if (start == 0) return ".";
    return start == 1 ? "/" : path.substr(0, start - 1);
}

// The system's wording of an error, the same whatever the locale.
std::string SystemWording(int e) {
    const char* text = strerrordesc_np(e);
    return text ? text : "error " + std::to_string(e);
}

// The real file a path names: symbolic links followed (a dangling one to the name it points to).
// False with *err set when the links do not end (a loop, or more than the system follows).
bool ResolveLinks(std::string& path, int* err) {
    for (int hops = 0;; ++hops) {
        struct stat st;
        if (lstat(path.c_str(), &st) != 0 || !S_ISLNK(st.st_mode)) return true;
        if (hops == 40) break;
        std::string link(PATH_MAX, '\0');
        ssize_t n = readlink(path.c_str(), link.data(), link.size());
        if (n <= 0) {
            *err = n < 0 ? errno : ENOENT;
            return false;
        }
        link.resize(static_cast<std::size_t>(n));
        if (link[0] != '/') link = path.substr(0, NameStart(path)) + link;
        path = std::move(link);
    }
    *err = ELOOP;
    return false;
}

// ---- The save's own files ------------------------------------------------------------------------
// Every file a save makes for itself beside its target (the temporary file, the copy of the old text
// of a rewrite in place, the record's temporary file) carries this attribute with the target's name
// from the moment it has a name. The clean-up after a later save of that target removes only files
// that carry its mark and that no writer holds; a file named to the user loses the mark first, so that
// no clean-up ever takes it. Where the file system keeps no attributes nothing is marked and nothing
// is cleaned up.
constexpr const char* kOwnMark = "user.zuka.save-of";

// The longest name the folder of `pathOs` takes.
std::size_t NameMaxBeside(const std::string& pathOs) {
    const std::string folder = pathOs.substr(0, NameStart(pathOs));
    const long n = ::pathconf(folder.empty() ? "." : folder.c_str(), _PC_NAME_MAX);
    return n > 0 ? static_cast<std::size_t>(n) : NAME_MAX;
}

// A name of the save's own beside `pathOs`: its name and `suffix`, with room for `reserve` more bytes
// (a counter or a random part added later). Where that is longer than the folder takes, as much of the
// name as fits (whole characters), "~" and eight hex digits of the whole name take its place, so that
// the same path always gets the same name and two long names sharing their start get different ones.
std::string OwnName(const std::string& pathOs, const std::string& suffix, std::size_t reserve = 0) {
    const std::size_t start = NameStart(pathOs);
    const std::string name = pathOs.substr(start);
    const std::size_t max = NameMaxBeside(pathOs);
    if (name.size() + suffix.size() + reserve <= max) return pathOs + suffix;
    std::uint32_t hash = 2166136261u;
    for (unsigned char c : name) hash = (hash ^ c) * 16777619u;
    char hex[16];
    std::snprintf(hex, sizeof hex, "~%08x", hash);
    const std::size_t room = max > suffix.size() + reserve + 9 ? max - suffix.size() - reserve - 9 : 0;
    std::size_t keep = std::min(room, name.size());
    while (keep > 0 && (static_cast<unsigned char>(name[keep]) & 0xC0) == 0x80) --keep;  // inside a UTF-8 character
    return pathOs.substr(0, start) + name.substr(0, keep) + hex + suffix;
}

// Creates a file of the save's own under `pathOs`, which must not exist yet (never through a link):
// marked for the target named `targetName` and locked before it gets its name, so that no clean-up can
// take it while it is written. The descriptor, or -1 with errno set (EEXIST when the name is taken).
int CreateOwnFile(const std::string& pathOs, unsigned mode, const std::string& targetName) {
    const std::string folder = pathOs.substr(0, NameStart(pathOs));
    int fd = ::open(folder.empty() ? "." : folder.c_str(), O_TMPFILE | O_WRONLY | O_CLOEXEC, mode);
    if (fd >= 0) {
        ::fsetxattr(fd, kOwnMark, targetName.data(), targetName.size(), 0);
        flock(fd, LOCK_EX | LOCK_NB);
        char self[64];
        std::snprintf(self, sizeof self, "/proc/self/fd/%d", fd);
        if (::linkat(AT_FDCWD, self, AT_FDCWD, pathOs.c_str(), AT_SYMLINK_FOLLOW) == 0) return fd;
        const int err = errno;
        ::close(fd);
        // Without /proc the name is made the ordinary way below.
        if (err != ENOENT || ::access("/proc/self/fd", F_OK) == 0) {
            errno = err;
            return -1;
        }
    } else if (errno != EOPNOTSUPP && errno != EISDIR && errno != EINVAL) {
        return -1;
    }
    // A file system without unnamed files: the name first, then the mark and the lock.
    fd = ::open(pathOs.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, mode);
    if (fd < 0) return -1;
    ::fsetxattr(fd, kOwnMark, targetName.data(), targetName.size(), 0);
    flock(fd, LOCK_EX | LOCK_NB);
    return fd;
}

// The file under the name is the user's from now on: no clean-up takes it.
void Unmark(const std::string& pathOs) {
    if (!pathOs.empty()) ::lremovexattr(pathOs.c_str(), kOwnMark);
}

bool FullWrite(int fd, const char* data, std::size_t size, int* err) {
    while (size > 0) {
        if (int injected = ObserveFileOp(FileOp::kWrite)) {
            *err = injected;
            return false;
        }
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
    bool ok = ObserveFileOp(FileOp::kFsync) == 0 && ::fsync(fd) == 0;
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

std::string SystemReason(int err) {
    return err ? " (" + SystemWording(err) + ")" : std::string();
}

std::string CantWriteMessage(const std::string& path, int err) {
    return "can't write '" + path + "'" + SystemReason(err);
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
    if (int injected = ObserveFileOp(FileOp::kRename)) {
        errno = injected;
        return false;
    }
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
    // A relative backup folder lies beside the document, never in whatever folder is current.
    if (!dir.empty() && dir[0] != '/') dir = AbsolutePathIn(dir, source.substr(0, NameStart(source)));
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
    if (!SjisToOs(folder, os)) {
        errno = EILSEQ;
        return false;
    }
    struct stat st;
    if (stat(os.c_str(), &st) == 0) {
        if (!S_ISDIR(st.st_mode)) errno = ENOTDIR;
        return S_ISDIR(st.st_mode);
    }
    return ::mkdir(os.c_str(), 0777) == 0 || errno == EEXIST;
}

// ---- Replacing a file ----------------------------------------------------------------------------

namespace {

// "ファイルの更新に失敗しました。\n元の内容は '%s' とバックアップファイル '%s' に、\n新しい内容は
// テンポラリファイル '%s' にあります。": a file rewritten in place that holds its old text again.
std::string InPlaceKeptMessage(const std::string& target, const std::string& backup, const std::string& temp) {
    return "\x83\x74\x83\x40\x83\x43\x83\x8b\x82\xcc\x8d\x58\x90\x56\x82\xc9\x8e\xb8\x94\x73\x82\xb5\x82\xdc"
           "\x82\xb5\x82\xbd\x81\x42" /* ファイルの更新に失敗しました。 */ "\n"
           "\x8c\xb3\x82\xcc\x93\xe0\x97\x65\x82\xcd" /* 元の内容は */ " '" + target + "' "
           "\x82\xc6\x83\x6f\x83\x62\x83\x4e\x83\x41\x83\x62\x83\x76\x83\x74\x83\x40\x83\x43\x83\x8b" /* とバックアップファイル */
           " '" + backup + "' \x82\xc9\x81\x41" /* に、 */ "\n"
           "\x90\x56\x82\xb5\x82\xa2\x93\xe0\x97\x65\x82\xcd\x83\x65\x83\x93\x83\x7c\x83\x89\x83\x8a\x83\x74\x83\x40"
           "\x83\x43\x83\x8b" /* 新しい内容はテンポラリファイル */ " '" + temp + "' "
           "\x82\xc9\x82\xa0\x82\xe8\x82\xdc\x82\xb7\x81\x42" /* にあります。 */;
}

// "ファイルの更新に失敗しました。'%s' は途中まで書き換えられています。\n元の内容はバックアップファイル
// '%s' に、\n新しい内容はテンポラリファイル '%s' にあります。": the old bytes could not be put back.
std::string InPlaceTornMessage(const std::string& target, const std::string& backup, const std::string& temp) {
    return "\x83\x74\x83\x40\x83\x43\x83\x8b\x82\xcc\x8d\x58\x90\x56\x82\xc9\x8e\xb8\x94\x73\x82\xb5\x82\xdc"
           "\x82\xb5\x82\xbd\x81\x42" /* ファイルの更新に失敗しました。 */ "'" + target + "' "
           "\x82\xcd\x93\x72\x92\x86\x82\xdc\x82\xc5\x8f\x91\x82\xab\x8a\xb7\x82\xa6\x82\xe7\x82\xea\x82\xc4\x82\xa2"
           "\x82\xdc\x82\xb7\x81\x42" /* は途中まで書き換えられています。 */ "\n"
           "\x8c\xb3\x82\xcc\x93\xe0\x97\x65\x82\xcd\x83\x6f\x83\x62\x83\x4e\x83\x41\x83\x62\x83\x76\x83\x74\x83\x40"
           "\x83\x43\x83\x8b" /* 元の内容はバックアップファイル */ " '" + backup + "' \x82\xc9\x81\x41" /* に、 */ "\n"
           "\x90\x56\x82\xb5\x82\xa2\x93\xe0\x97\x65\x82\xcd\x83\x65\x83\x93\x83\x7c\x83\x89\x83\x8a\x83\x74\x83\x40"
           "\x83\x43\x83\x8b" /* 新しい内容はテンポラリファイル */ " '" + temp + "' "
           "\x82\xc9\x82\xa0\x82\xe8\x82\xdc\x82\xb7\x81\x42" /* にあります。 */;
}

// Copies a whole file from the start of one descriptor to the start of another.
bool CopyBytes(int in, int out, std::string& chunk, int* err) {
    for (;;) {
        ssize_t n = ::read(in, chunk.data(), chunk.size());
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) {
            *err = errno;
            return false;
        }
        if (n == 0) return true;
        if (!FullWrite(out, chunk.data(), static_cast<std::size_t>(n), err)) return false;
    }
}

// Cuts the file to its text's size and makes it durable.
bool TruncateAndSync(int fd, off_t size, int* err) {
    int injected = ObserveFileOp(FileOp::kFsync);
    if (injected || ::ftruncate(fd, size) != 0 || ::fsync(fd) != 0) {
        *err = injected ? injected : errno;
        return false;
    }
    return true;
}

// Reserves the blocks for `size` bytes without changing the file's size. A file system that cannot
// reserve is written without: the old text is still whole in the backup copy.
bool ReserveSpace(int fd, off_t size, int* err) {
    if (size == 0) return true;
    if (int injected = ObserveFileOp(FileOp::kAllocate)) {
        *err = injected;
        return false;
    }
    if (::fallocate(fd, FALLOC_FL_KEEP_SIZE, 0, size) == 0) return true;
    if (errno != EOPNOTSUPP && errno != ENOSYS) {
        *err = errno;
        return false;
    }
    // glibc's fallback writes zero bytes only past the end and where a block reads as zero.
    int rc = ::posix_fallocate(fd, 0, size);
    if (rc == 0 || rc == EOPNOTSUPP || rc == ENOSYS || rc == EINVAL) return true;
    *err = rc;
    return false;
}

// ---- Owner, group, extended attributes and mode --------------------------------------------------

// The names of a file's extended attributes (the access ACL is one, "system.posix_acl_access"), by
// descriptor or by path; none on a file system without them.
bool AttributeNames(int fd, const std::string& path, std::vector<std::string>& names, int* err) {
    std::vector<char> list(1024);
    for (int attempt = 0; attempt < 8; ++attempt) {
        const ssize_t n = fd >= 0 ? ::flistxattr(fd, list.data(), list.size())
                                  : ::listxattr(path.c_str(), list.data(), list.size());
        if (n >= 0) {
            names.clear();
            for (std::size_t at = 0; at < static_cast<std::size_t>(n);) {
                names.emplace_back(list.data() + at);
                at += names.back().size() + 1;
            }
            return true;
        }
        if (errno == ENOTSUP) {
            names.clear();
            return true;
        }
        if (errno != ERANGE) break;
        list.resize(list.size() * 4);
    }
    *err = errno;
    return false;
}

bool AttributeValue(int fd, const std::string& path, const std::string& name, std::string& value, int* err) {
    value.assign(256, '\0');
    for (int attempt = 0; attempt < 8; ++attempt) {
        const ssize_t n = fd >= 0 ? ::fgetxattr(fd, name.c_str(), value.data(), value.size())
                                  : ::getxattr(path.c_str(), name.c_str(), value.data(), value.size());
        if (n >= 0) {
            value.resize(static_cast<std::size_t>(n));
            return true;
        }
        if (errno != ERANGE) break;
        value.assign(value.size() * 8, '\0');
    }
    *err = errno;
    return false;
}

// Gives the new file the extended attributes of `fromOs`, and takes away those it has that the other
// has not (an access ACL inherited from the folder's default one). The labels the system gives every
// new file ("security.") are left as they are when the other has none. The save's own mark is neither
// given nor taken away.
bool CopyAttributes(int fd, const std::string& fromOs, int* err) {
    std::vector<std::string> wanted, present;
    if (!AttributeNames(-1, fromOs, wanted, err) || !AttributeNames(fd, std::string(), present, err)) return false;
    std::erase(wanted, std::string(kOwnMark));
    for (const std::string& name : present) {
        if (std::find(wanted.begin(), wanted.end(), name) != wanted.end() || name.rfind("security.", 0) == 0 ||
            name == kOwnMark)
            continue;
        if (::fremovexattr(fd, name.c_str()) != 0 && errno != ENODATA) {
            *err = errno;
            return false;
        }
    }
    std::string value, now;
    for (const std::string& name : wanted) {
        if (!AttributeValue(-1, fromOs, name, value, err)) return false;
        int ignored = 0;
        if (AttributeValue(fd, std::string(), name, now, &ignored) && now == value) continue;
        if (::fsetxattr(fd, name.c_str(), value.data(), value.size(), 0) != 0) {
            *err = errno;
            return false;
        }
    }
    return true;
}

// A replacement becomes the file it replaces in all but its inode: owner and group first (a change of
// owner clears the set-ID bits), then the attributes, then the mode. False with *err set when any of
// them cannot be given, checked on the file afterwards: the system drops a set-group-ID bit silently.
bool GiveAttributesOf(int fd, const std::string& fromOs, const struct stat& from, int* err) {
    struct stat now;
    if (fstat(fd, &now) != 0 ||
        ((now.st_uid != from.st_uid || now.st_gid != from.st_gid) && fchown(fd, from.st_uid, from.st_gid) != 0) ||
        !CopyAttributes(fd, fromOs, err) || fchmod(fd, from.st_mode & 07777) != 0 || fstat(fd, &now) != 0) {
        if (errno && !*err) *err = errno;
        if (!*err) *err = EPERM;
        return false;
    }
    if (now.st_uid == from.st_uid && now.st_gid == from.st_gid && (now.st_mode & 07777) == (from.st_mode & 07777))
        return true;
    *err = EPERM;
    return false;
}

// A copy of a file (a backup) is readable by no one the file was not readable by: it takes the file's
// permission bits, with no access for its group where the group or the ACL could not be kept, and
// never a set-ID bit.
bool GiveCopyAttributesOf(int fd, const std::string& fromOs, const struct stat& from, int* err) {
    struct stat now;
    if (fstat(fd, &now) != 0) {
        *err = errno;
        return false;
    }
    bool groupKept = now.st_gid == from.st_gid;
    if (now.st_uid != from.st_uid || !groupKept) {
        if (fchown(fd, from.st_uid, from.st_gid) == 0 || fchown(fd, static_cast<uid_t>(-1), from.st_gid) == 0)
            groupKept = true;
    }
    int ignored = 0;
    const bool attributesKept = CopyAttributes(fd, fromOs, &ignored);
    mode_t mode = from.st_mode & 0777;
    if (!groupKept || !attributesKept) mode &= ~static_cast<mode_t>(070);
    if (fchmod(fd, mode) != 0) {
        *err = errno;
        return false;
    }
    return true;
}

// ---- The record of a rewrite in place --------------------------------------------------------------

// The writer's mark while it rewrites the target, and the list of torn rewrites the user was told of.
// The copies a torn rewrite leaves are moved to names ending in kMovedSuffix (and a counter), which
// neither of these ever does. Builds before kept the list under kOldToldSuffix, which is also what the
// temporary file "<name>.$$$" became when it was moved aside: such a list is read once and moved.
constexpr const char* kRecordSuffix = ".$$$.rewrite";
constexpr const char* kToldSuffix = ".$$$.told";
constexpr const char* kMovedSuffix = ".interrupted";
constexpr const char* kOldToldSuffix = ".$$$.interrupted";
// Room for the random part a name of the save's own gets when the first one is taken (".%06x").
constexpr std::size_t kRandomPart = 7;

std::string RecordPath(const std::string& targetOs) { return OwnName(targetOs, kRecordSuffix); }
std::string ToldPath(const std::string& targetOs) { return OwnName(targetOs, kToldSuffix); }

// `base` or, after the first attempt, `base` with "." and six random hex digits.
std::string Attempt(const std::string& base, int attempt, std::random_device& random) {
    if (attempt == 0) return base;
    char suffix[16];
    std::snprintf(suffix, sizeof suffix, ".%06x", static_cast<unsigned>(random() & 0xFFFFFF));
    return base + suffix;
}

// A new file of the save's own for the target: OwnName(target, suffix), or one with a random part
// when that is taken. The descriptor and *path, or -1 with errno set.
int CreateOwnFileFor(const std::string& targetOs, const char* suffix, unsigned mode, std::string* path) {
    const std::string base = OwnName(targetOs, suffix, kRandomPart);
    const std::string targetName = targetOs.substr(NameStart(targetOs));
    std::random_device random;
    for (int attempt = 0; attempt < 100; ++attempt) {
        *path = Attempt(base, attempt, random);
        const int fd = CreateOwnFile(*path, mode, targetName);
        if (fd >= 0 || errno != EEXIST) return fd;
    }
    return -1;
}

struct RewriteCopies {
    std::string oldPath, newPath;  // Shift-JIS
};

struct RewriteRecord {
    std::vector<RewriteCopies> copies;
    bool keepOld = false;  // the copy of the old text is the user's backup
};

// Writes a record of the target whole and durable: a new file beside it renamed over it, so that a
// record is either the old one or the new one, never a part.
bool WriteRecordFile(const std::string& targetOs, const std::string& recordOs, const RewriteRecord& r) {
    std::string text = "zuka rewrite\n";
    for (const RewriteCopies& c : r.copies) text += "old\t" + c.oldPath + "\nnew\t" + c.newPath + "\n";
    text += std::string("keep\t") + (r.keepOld ? "1" : "0") + "\nend\n";
    // Plain system calls: the record is no part of the text's own writes that tests fail or count.
    std::string temp;
    const int fd = CreateOwnFileFor(targetOs, ".$$$.rewrite.new", 0600, &temp);
    if (fd < 0) return false;
    bool ok = true;
    for (std::size_t done = 0; ok && done < text.size();) {
        const ssize_t n = ::write(fd, text.data() + done, text.size() - done);
        if (n < 0 && errno == EINTR) continue;
        ok = n > 0;
        if (ok) done += static_cast<std::size_t>(n);
    }
    ok = ok && ::fsync(fd) == 0;
    int err = ok ? 0 : (errno ? errno : EIO);
    if (::close(fd) != 0 && ok) ok = false, err = errno;
    if (ok && ::rename(temp.c_str(), recordOs.c_str()) != 0) ok = false, err = errno;
    if (!ok) {
        ::unlink(temp.c_str());
        errno = err;
        return false;
    }
    const std::string folder = recordOs.substr(0, NameStart(recordOs));
    if (const int dir = ::open(folder.empty() ? "." : folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC); dir >= 0) {
        ::fsync(dir);
        ::close(dir);
    }
    return true;
}

// False when there is no record, or only one that no writer of ours made.
bool ReadRecordFile(const std::string& recordOs, RewriteRecord& r) {
    const int fd = ::open(recordOs.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) return false;
    std::string text;
    char buffer[4096];
    for (;;) {
        const ssize_t n = ::read(fd, buffer, sizeof buffer);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0 || text.size() > 256 * 1024) break;
        text.append(buffer, static_cast<std::size_t>(n));
    }
    ::close(fd);
    if (text.rfind("zuka rewrite\n", 0) != 0 || text.size() < 4 || text.compare(text.size() - 4, 4, "end\n") != 0)
        return false;
    for (std::size_t start = 0; start < text.size();) {
        const std::size_t end = text.find('\n', start);
        const std::string line = text.substr(start, end - start);
        start = end + 1;
        if (line.rfind("old\t", 0) == 0) r.copies.push_back({line.substr(4), {}});
        else if (line.rfind("new\t", 0) == 0 && !r.copies.empty()) r.copies.back().newPath = line.substr(4);
        else if (line == "keep\t1") r.keepOld = true;
    }
    for (const RewriteCopies& c : r.copies)
        if (c.oldPath.empty() || c.newPath.empty()) return false;
    return !r.copies.empty();
}

// Whether two files hold the same bytes; false when either cannot be read.
bool SameBytes(const std::string& aOs, const std::string& bOs) {
    struct stat sa, sb;
    if (stat(aOs.c_str(), &sa) != 0 || stat(bOs.c_str(), &sb) != 0 || sa.st_size != sb.st_size) return false;
    const int a = ::open(aOs.c_str(), O_RDONLY | O_CLOEXEC);
    const int b = a < 0 ? -1 : ::open(bOs.c_str(), O_RDONLY | O_CLOEXEC);
    bool same = b >= 0;
    std::vector<char> ca(kWriteChunk), cb(kWriteChunk);
    while (same) {
        const ssize_t na = ::read(a, ca.data(), ca.size());
        if (na <= 0) {
            same = na == 0;
            break;
        }
        std::size_t got = 0;
        while (got < static_cast<std::size_t>(na)) {
            const ssize_t nb = ::read(b, cb.data() + got, static_cast<std::size_t>(na) - got);
            if (nb <= 0) break;
            got += static_cast<std::size_t>(nb);
        }
        same = got == static_cast<std::size_t>(na) && std::memcmp(ca.data(), cb.data(), got) == 0;
    }
    if (a >= 0) ::close(a);
    if (b >= 0) ::close(b);
    return same;
}

// Moves a file to a name that no save, backup or clean-up uses, never over another file; the name it
// has afterwards (its old one when it cannot be moved). Either way it is the user's now.
std::string MoveAside(const std::string& os) {
    Unmark(os);
    const std::string base = OwnName(os, kMovedSuffix, 3);
    std::string candidate = base;
    for (int n = 1; n < 100; ++n) {
        if (::renameat2(AT_FDCWD, os.c_str(), AT_FDCWD, candidate.c_str(), RENAME_NOREPLACE) == 0) return candidate;
        if (errno == EINVAL || errno == ENOSYS) {
            // A file system without the flag: a second name, then the first one goes.
            if (::link(os.c_str(), candidate.c_str()) == 0) {
                ::unlink(os.c_str());
                return candidate;
            }
        }
        if (errno != EEXIST) break;
        candidate = base + "." + std::to_string(n);
    }
    return os;
}

}  // namespace

std::string InterruptedRewriteMessage(const std::string& target, const std::string& oldPath,
                                      const std::string& newPath) {
    return "'" + target + "' "
           "\x82\xcc\x91\x4f\x89\xf1\x82\xcc\x95\xdb\x91\xb6\x82\xcd\x93\x72\x92\x86\x82\xc5\x92\x86\x92\x66\x82\xb3"
           "\x82\xea\x82\xdc\x82\xb5\x82\xbd\x81\x42" /* の前回の保存は途中で中断されました。 */
           "\x83\x74\x83\x40\x83\x43\x83\x8b\x82\xcd\x93\x72\x92\x86\x82\xdc\x82\xc5\x8f\x91\x82\xab\x8a\xb7\x82\xa6"
           "\x82\xe7\x82\xea\x82\xc4\x82\xa2\x82\xdc\x82\xb7\x81\x42" /* ファイルは途中まで書き換えられています。 */ "\n"
           "\x8c\xb3\x82\xcc\x93\xe0\x97\x65\x82\xcd" /* 元の内容は */ " '" + oldPath + "' \x82\xc9\x81\x41" /* に、 */ "\n"
           "\x90\x56\x82\xb5\x82\xa2\x93\xe0\x97\x65\x82\xcd" /* 新しい内容は */ " '" + newPath + "' "
           "\x82\xc9\x82\xa0\x82\xe8\x82\xdc\x82\xb7\x81\x42" /* にあります。 */;
}

InterruptedRewrite CheckInterruptedRewrite(const std::string& target, CDocServices* services, bool tellAgain) {
    InterruptedRewrite result;
    std::string os;
    int err = 0;
    if (!SjisToOs(target, os) || !ResolveLinks(os, &err)) return result;
    const std::string record = RecordPath(os), toldRecord = ToldPath(os);
    RewriteRecord told;
    result.toldBefore = ReadRecordFile(toldRecord, told);
    // A list an earlier build kept under the name a moved copy may have now: taken over when it is one.
    const std::string oldTold = os + kOldToldSuffix;
    if (RewriteRecord legacy; ReadRecordFile(oldTold, legacy)) {
        told.copies.insert(told.copies.end(), legacy.copies.begin(), legacy.copies.end());
        if (WriteRecordFile(os, toldRecord, told)) ::unlink(oldTold.c_str());
        result.toldBefore = true;
    }
    for (const RewriteCopies& c : told.copies) result.toldCopies.push_back({c.oldPath, c.newPath});

    RewriteRecord r;
    std::vector<RewriteCopies> tell;
    if (ReadRecordFile(record, r)) {
        const RewriteCopies c = r.copies.front();
        std::string oldOs, newOs;
        if (SjisToOs(c.oldPath, oldOs) && SjisToOs(c.newPath, newOs)) {
            // The record goes before any copy it names: a death in between must not leave a record
            // whose copy is gone, which would make the whole file look torn.
            if (SameBytes(os, newOs)) {
                // The rewrite ended; only the record's removal did not happen.
                if (::unlink(record.c_str()) == 0) {
                    ::unlink(newOs.c_str());
                    if (!r.keepOld) ::unlink(oldOs.c_str());
                }
            } else if (SameBytes(os, oldOs)) {
                // It never began: as any save that died, it leaves only a temporary file for the clean-up.
                if (::unlink(record.c_str()) == 0 && !r.keepOld) ::unlink(oldOs.c_str());
            } else {
                // Torn: both texts go where nothing of ours writes or cleans up, and stay until the user
                // removes them.
                RewriteCopies moved;
                if (OsToSjis(MoveAside(oldOs), moved.oldPath) && OsToSjis(MoveAside(newOs), moved.newPath)) {
                    told.copies.push_back(moved);
                    if (!WriteRecordFile(os, toldRecord, told)) return result;  // the mark stays for the next look
                    tell.push_back(moved);
                }
            }
        }
        ::unlink(record.c_str());
    } else {
        // Not one of ours, or none: a record is written whole before the target is touched.
        struct stat st;
        if (lstat(record.c_str(), &st) == 0 && S_ISREG(st.st_mode)) ::unlink(record.c_str());
    }
    if (tell.empty() && tellAgain) tell = told.copies;
    result.found = !told.copies.empty();
    if (result.found) {
        result.oldPath = told.copies.back().oldPath;
        result.newPath = told.copies.back().newPath;
    }
    if (services)
        for (const RewriteCopies& c : tell)
            services->ShowMessage(InterruptedRewriteMessage(target, c.oldPath, c.newPath), MB_OK | MB_ICONEXCLAMATION);
    return result;
}

void ForgetInterruptedRewrite(const std::string& target, const InterruptedRewrite& rewrite) {
    if (!rewrite.toldBefore || rewrite.toldCopies.empty()) return;
    std::string os;
    int err = 0;
    if (!SjisToOs(target, os) || !ResolveLinks(os, &err)) return;
    // The copies the user knew of before the save that completed leave the list; one told of since stays.
    const std::string toldRecord = ToldPath(os);
    RewriteRecord told, rest;
    ReadRecordFile(toldRecord, told);
    for (const RewriteCopies& c : told.copies) {
        const bool known = std::any_of(rewrite.toldCopies.begin(), rewrite.toldCopies.end(),
                                       [&](const auto& k) { return k.first == c.oldPath && k.second == c.newPath; });
        if (!known) rest.copies.push_back(c);
    }
    if (rest.copies.empty())
        ::unlink(toldRecord.c_str());
    else
        WriteRecordFile(os, toldRecord, rest);
}

CFileReplacement::~CFileReplacement() {
    if (!m_committed && !m_keep) Discard();
    if (m_fd >= 0) ::close(m_fd);
    CloseDirect();
    Unlock();
}

void CFileReplacement::Unlock() {
    if (m_lockFd >= 0) ::close(m_lockFd);
    if (m_oldLockFd >= 0) ::close(m_oldLockFd);
    m_lockFd = m_oldLockFd = -1;
}

void CFileReplacement::Keep() {
    m_keep = true;
    if (m_committed) return;
    Unmark(m_tempOs);
    // The copy of the old text is named to the user only while it is not the user's backup anyway.
    if (!m_inPlaceKeep) Unmark(m_inPlaceBackupOs);
}

void CFileReplacement::CloseDirect() {
    if (m_memFd >= 0) ::close(m_memFd);
    if (m_targetFd >= 0) ::close(m_targetFd);
    m_memFd = m_targetFd = -1;
    // A file this save made empty holds no one's text unless the save completed.
    if (m_createdTarget && !m_committed) ::unlink(m_targetOs.c_str());
    m_createdTarget = false;
}

bool CFileReplacement::RewriteInPlace() {
    // The old text's copy is made only when the rewrite comes (CopyOldText), under a name of its own.
    m_rewriteInPlace = true;
    return true;
}

bool CFileReplacement::Begin(const std::string& target, DWORD appOptions, std::string* error) {
    std::string os;
    if (!SjisToOs(target, os, error)) return false;
    m_targetSjis = target;
    m_targetOs = os;
    int linkError = 0;
    if (!ResolveLinks(m_targetOs, &linkError)) {
        // A file written beside the last link would replace that link: refused as a file that cannot be opened.
        m_errno = linkError;
        if (error) *error = "can't open '" + target + "' (" + SystemWording(linkError) + ")";
        return false;
    }
    std::string targetSjis;
    if (!OsToSjis(m_targetOs, targetSjis, error)) return false;

    struct stat st;
    bool exists = stat(m_targetOs.c_str(), &st) == 0;
    // A rename would cut the file off from its other names: it is rewritten in place instead, after its
    // old text has been copied to its backup name.
    if (exists && S_ISREG(st.st_mode) && st.st_nlink > 1) RewriteInPlace();
    // A new file gets the umask's bits; an existing one its own, set in Finish, and none before.
    unsigned mode = exists ? 0600 : 0666;
    std::string base = targetSjis;
    MakeTempFileName(base, appOptions);
    const std::string targetName = m_markName.empty() ? m_targetOs.substr(NameStart(m_targetOs)) : m_markName;
    std::random_device random;
    for (int attempt = 0; attempt < 100; ++attempt) {
        std::string candidate = Attempt(base, attempt, random);
        std::string candidateOs;
        if (!SjisToOs(candidate, candidateOs, error)) return false;
        if (candidateOs.size() - NameStart(candidateOs) > NameMaxBeside(candidateOs)) {
            // Longer than a name may be: a shorter form of the target's name takes its place.
            candidateOs = Attempt(OwnName(m_targetOs, ".$$$", kRandomPart), attempt, random);
            if (!OsToSjis(candidateOs, candidate, error)) return false;
        }
        int fd = CreateOwnFile(candidateOs, mode, targetName);
        if (fd >= 0) {
            m_fd = fd;
            m_tempOs = std::move(candidateOs);
            m_tempSjis = std::move(candidate);
            // The lock says that the file is being written; a second descriptor keeps it once Finish has
            // closed the first, until the file is renamed or removed.
            m_lockFd = fcntl(fd, F_DUPFD_CLOEXEC, 0);
            NoteAllocation(kWriteChunk);
            m_buffer.reserve(kWriteChunk);
            return true;
        }
        if (errno != EEXIST) break;
    }
    m_errno = errno;
    const int tempError = m_errno;
    if (exists ? S_ISREG(st.st_mode) && BeginDirect(true) : BeginDirect(false)) return true;
    if (error) {
        if (exists && S_ISREG(st.st_mode))
            *error = CantWriteMessage(target, m_errno);
        else
            *error = "can't create a temporary file in '" + FolderForMessage(base) + "' (" + SystemWording(tempError) + ")";
    }
    if (!exists) m_errno = tempError;
    return false;
}

bool CFileReplacement::BeginDirect(bool exists) {
    // An existing file is opened as it is; a new one is made only here, empty, and removed again
    // unless the save completes.
    const int target = exists ? ::open(m_targetOs.c_str(), O_WRONLY | O_CLOEXEC | O_NOCTTY)
                              : ::open(m_targetOs.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
    if (target < 0) {
        m_errno = errno;
        return false;
    }
    const int memory = ::memfd_create("zuka-save", MFD_CLOEXEC);
    if (memory < 0) {
        m_errno = errno;
        ::close(target);
        if (!exists) ::unlink(m_targetOs.c_str());
        return false;
    }
    m_targetFd = target;
    m_memFd = memory;
    m_fd = ::fcntl(memory, F_DUPFD_CLOEXEC, 0);
    m_createdTarget = !exists;
    m_rewriteInPlace = false;
    m_inPlaceBackupOs.clear();
    m_inPlaceBackupSjis.clear();
    m_errno = 0;
    NoteAllocation(kWriteChunk);
    m_buffer.reserve(kWriteChunk);
    return m_fd >= 0;
}

void CFileReplacement::SetInPlaceBackup(const std::string& sjisPath, bool keep) {
    m_chosenBackupSjis = sjisPath;
    m_chosenBackupKeep = keep;
}

void CFileReplacement::TakeAttributesOf(const std::string& sjisPath) {
    std::string os;
    int err = 0;
    if (!SjisToOs(sjisPath, os) || !ResolveLinks(os, &err)) return;
    // A copy of the file (its backup) is made for that file's save: what a killed one leaves beside
    // the file is that save's to clean up.
    m_markName = os.substr(NameStart(os));
    m_attributesOs = std::move(os);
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
    std::string chunk;
    bool ok = true;
    try {
        NoteAllocation(kWriteChunk);
        chunk.resize(kWriteChunk);
    } catch (...) {
        ::close(fd);
        throw;
    }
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
    if (WritesDirectly()) {
        // The text waits in memory for Commit; the target keeps everything it has.
        ::close(m_fd);
        m_fd = -1;
        if (!ok) m_failed = true;
        return ok;
    }
    struct stat st;
    if (ok && !m_attributesOs.empty() && stat(m_attributesOs.c_str(), &st) == 0) {
        ok = GiveCopyAttributesOf(m_fd, m_attributesOs, st, &m_errno);
    } else if (ok && !m_rewriteInPlace && stat(m_targetOs.c_str(), &st) == 0) {
        // After the writes, which clear the set-ID bits of a file written by a user other than root.
        int err = 0;
        if (!GiveAttributesOf(m_fd, m_targetOs, st, &err)) RewriteInPlace();
    }
    if (ok) {
        if (int injected = ObserveFileOp(FileOp::kFsync)) {
            m_errno = injected;
            ok = false;
        } else if (::fsync(m_fd) != 0) {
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
    // Everything that allocates comes first: once the target is touched only system calls follow, so
    // a failure can always try to put the old text back.
    NoteAllocation(kWriteChunk);
    std::string chunk(kWriteChunk, '\0');
    std::string targetSjis;
    if (!OsToSjis(m_targetOs, targetSjis)) return false;
    if (!CopyOldText(targetSjis, chunk)) return false;
    m_inPlace = InPlace::kUntouched;
    int in = ::open(m_tempOs.c_str(), O_RDONLY | O_CLOEXEC);
    int out = in < 0 ? -1 : ::open(m_targetOs.c_str(), O_WRONLY | O_CLOEXEC);
    struct stat st, before;
    bool ok = out >= 0 && fstat(in, &st) == 0 && fstat(out, &before) == 0;
    if (!ok) m_errno = errno;
    const bool opened = ok;
    // Room for the new size before the first byte is overwritten: a full device fails here, with the
    // old text still in place.
    ok = ok && ReserveSpace(out, st.st_size, &m_errno);
    // The mark that says where both texts are, before the first byte of the target is overwritten.
    ok = ok && WriteRewriteRecord();
    if (!ok) {
        // The reservation changed the file's time, not its text: the next save must not take the file
        // for one that another program changed.
        if (opened) {
            const timespec times[2] = {{0, UTIME_OMIT}, before.st_mtim};
            ::futimens(out, times);
        }
        if (out >= 0) ::close(out);
        if (in >= 0) ::close(in);
        // The target is untouched and whole: a copy of its old text made for this rewrite alone goes.
        if (!m_inPlaceKeep) {
            ::unlink(m_inPlaceBackupOs.c_str());
            m_inPlace = InPlace::kNotStarted;
        }
        return false;
    }
    m_inPlace = InPlace::kTorn;
    ok = CopyBytes(in, out, chunk, &m_errno) && TruncateAndSync(out, st.st_size, &m_errno);
    if (::close(out) != 0 && ok) {
        m_errno = errno;
        ok = false;
    }
    ::close(in);
    if (!ok) {
        if (RestoreInPlace(chunk)) {
            m_inPlace = InPlace::kRestored;
            ::unlink(RecordPath(m_targetOs).c_str());
        }
        return false;
    }
    m_inPlace = InPlace::kDone;
    m_committed = true;
    // The record first: without it a copy that is gone could make a whole file look torn.
    ::unlink(RecordPath(m_targetOs).c_str());
    ::unlink(m_tempOs.c_str());
    // The copy of the old text is needed no longer, unless it is the backup the user asked for.
    if (!m_inPlaceKeep) ::unlink(m_inPlaceBackupOs.c_str());
    Unlock();
    return true;
}

// The old text of a target rewritten in place goes to the user's backup when there is one (the
// `backup` option), else, or when that cannot take it, to a new file of the save's own that no
// other file was under ("<name>.$$$.old", never the backup name, never through a link).
bool CFileReplacement::CopyOldText(const std::string& targetSjis, std::string& chunk) {
    std::string chosenOs;
    if (!m_chosenBackupSjis.empty() && SjisToOs(m_chosenBackupSjis, chosenOs) && chosenOs != m_targetOs) {
        CFileReplacement backup;
        backup.TakeAttributesOf(targetSjis);
        if (backup.Begin(m_chosenBackupSjis, 0, nullptr) && backup.CopyFrom(targetSjis) && backup.Finish() &&
            backup.Commit()) {
            m_inPlaceBackupOs = chosenOs;
            m_inPlaceBackupSjis = m_chosenBackupSjis;
            m_inPlaceKeep = m_chosenBackupKeep;
            return true;
        }
    }
    m_inPlaceKeep = false;
    std::string copyOs, copySjis;
    const int fd = CreateOwnFileFor(m_targetOs, ".$$$.old", 0600, &copyOs);
    if (fd < 0) {
        m_errno = errno;
        return false;
    }
    const int in = ::open(m_targetOs.c_str(), O_RDONLY | O_CLOEXEC);
    struct stat st;
    int err = 0;
    bool ok = in >= 0 && fstat(in, &st) == 0;
    if (!ok) err = errno;
    ok = ok && CopyBytes(in, fd, chunk, &err) && GiveCopyAttributesOf(fd, m_targetOs, st, &err);
    if (ok) {
        const int injected = ObserveFileOp(FileOp::kFsync);
        if (injected || ::fsync(fd) != 0) ok = false, err = injected ? injected : errno;
    }
    if (in >= 0) ::close(in);
    try {
        ok = ok && OsToSjis(copyOs, copySjis);
    } catch (...) {
        ::unlink(copyOs.c_str());
        ::close(fd);
        throw;
    }
    if (!ok) {
        ::unlink(copyOs.c_str());
        ::close(fd);
        m_errno = err ? err : EIO;
        return false;
    }
    // The descriptor keeps the copy locked for as long as the rewrite needs it.
    m_oldLockFd = fd;
    m_inPlaceBackupOs = std::move(copyOs);
    m_inPlaceBackupSjis = std::move(copySjis);
    return true;
}

bool CFileReplacement::WriteRewriteRecord() {
    RewriteRecord r;
    r.copies.push_back({m_inPlaceBackupSjis, m_tempSjis});
    r.keepOld = m_inPlaceKeep;
    if (WriteRecordFile(m_targetOs, RecordPath(m_targetOs), r)) return true;
    m_errno = errno ? errno : EIO;
    return false;
}

bool CFileReplacement::RestoreInPlace(std::string& chunk) {
    int err = 0;
    int in = ::open(m_inPlaceBackupOs.c_str(), O_RDONLY | O_CLOEXEC);
    int out = in < 0 ? -1 : ::open(m_targetOs.c_str(), O_WRONLY | O_CLOEXEC);
    struct stat st;
    bool ok = out >= 0 && fstat(in, &st) == 0 && CopyBytes(in, out, chunk, &err) &&
              TruncateAndSync(out, st.st_size, &err);
    if (out >= 0 && ::close(out) != 0) ok = false;
    if (in >= 0) ::close(in);
    return ok;
}

bool CFileReplacement::Commit() {
    if (m_failed || m_fd >= 0) return false;
    if (!WritesDirectly() && !m_rewriteInPlace) {
        if (m_tempOs.empty()) return false;
        const int injected = ObserveFileOp(FileOp::kRename);
        if (!injected && ::rename(m_tempOs.c_str(), m_targetOs.c_str()) == 0) {
            m_committed = true;
            // The new file is the target now, no file of the save's own any more.
            if (m_lockFd >= 0) ::fremovexattr(m_lockFd, kOwnMark);
            Unlock();
            // The rename is made durable; the new file itself already is, so a failure here loses nothing.
            FsyncFolderOf(m_targetOs);
            return true;
        }
        m_errno = injected ? injected : errno;
        // A name that no rename can replace (a file that is itself a mount point: EBUSY, or EXDEV where
        // what is mounted there comes from another file system) is rewritten in place as a hard-linked
        // file is.
        if (m_errno != EBUSY && m_errno != EXDEV) return false;
        m_rewriteInPlace = true;
    }
    try {
        return WritesDirectly() ? CommitDirect() : CopyInPlace();
    } catch (const std::bad_alloc&) {
    } catch (const std::length_error&) {
    }
    // Thrown only before the target was touched.
    m_errno = ENOMEM;
    return false;
}

bool CFileReplacement::CommitDirect() {
    NoteAllocation(kWriteChunk);
    std::string chunk(kWriteChunk, '\0');
    struct stat st;
    if (fstat(m_memFd, &st) != 0 || ::lseek(m_memFd, 0, SEEK_SET) != 0) {
        m_errno = errno;
        return false;
    }
    // A full device fails at the reservation, with the old text still in place.
    bool ok = ReserveSpace(m_targetFd, st.st_size, &m_errno) && CopyBytes(m_memFd, m_targetFd, chunk, &m_errno) &&
              TruncateAndSync(m_targetFd, st.st_size, &m_errno);
    if (::close(m_targetFd) != 0 && ok) {
        m_errno = errno;
        ok = false;
    }
    m_targetFd = -1;
    if (!ok) return false;
    m_committed = true;
    const bool created = m_createdTarget;
    CloseDirect();
    if (created) FsyncFolderOf(m_targetOs);
    return true;
}

void CFileReplacement::Discard() {
    if (m_fd >= 0) {
        ::close(m_fd);
        m_fd = -1;
    }
    if (!m_tempOs.empty() && !m_committed) ::unlink(m_tempOs.c_str());
    m_tempOs.clear();
    CloseDirect();
    Unlock();
}

std::string CFileReplacement::FailureMessage() const {
    std::string where;
    if (m_tempOs.empty()) return CantWriteMessage(m_targetSjis, m_errno);
    switch (m_inPlace) {
    case InPlace::kUntouched:
    case InPlace::kRestored: where = InPlaceKeptMessage(m_targetSjis, m_inPlaceBackupSjis, m_tempSjis); break;
    case InPlace::kTorn: where = InPlaceTornMessage(m_targetSjis, m_inPlaceBackupSjis, m_tempSjis); break;
    default: where = UpdateFailedMessage(m_tempSjis); break;
    }
    return m_errno ? where + "\n" + CantWriteMessage(m_targetSjis, m_errno) : where;
}

void RemoveLeftoverTempFiles(const std::string& target) {
    std::string os;
    int err = 0;
    if (!SjisToOs(target, os) || !ResolveLinks(os, &err)) return;
    const std::string name = os.substr(NameStart(os));
    const std::string folder = os.substr(0, NameStart(os));
    // The record and the list of told rewrites are no leftovers: the check of interrupted rewrites
    // looks after them.
    const std::string record = RecordPath(os).substr(NameStart(os)), told = ToldPath(os).substr(NameStart(os));
    DIR* dir = opendir(folder.empty() ? "." : folder.c_str());
    if (!dir) return;
    // Every name the save makes for itself holds "$$$"; only the mark says for which target.
    std::vector<std::string> found;
    while (dirent* entry = readdir(dir)) {
        std::string entryName = entry->d_name;
        if (entryName != name && entryName != record && entryName != told && entryName.find("$$$") != std::string::npos)
            found.push_back(std::move(entryName));
    }
    const int dirFd = dirfd(dir);
    std::string mark(name.size() + 1, '\0');
    for (const std::string& entryName : found) {
        int fd = ::openat(dirFd, entryName.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY);
        if (fd < 0) continue;
        // Made by a save of this very target and never named to the user.
        const ssize_t n = ::fgetxattr(fd, kOwnMark, mark.data(), mark.size());
        // A writer holds its file locked until it is renamed or removed: a free lock means that nobody
        // writes it any more. The name must still be the file that was locked.
        struct stat locked, now;
        if (n == static_cast<ssize_t>(name.size()) && mark.compare(0, name.size(), name) == 0 &&
            fstat(fd, &locked) == 0 && S_ISREG(locked.st_mode) && flock(fd, LOCK_EX | LOCK_NB) == 0 &&
            fstatat(dirFd, entryName.c_str(), &now, AT_SYMLINK_NOFOLLOW) == 0 && now.st_ino == locked.st_ino &&
            now.st_dev == locked.st_dev)
            ::unlinkat(dirFd, entryName.c_str(), 0);
        ::close(fd);
    }
    closedir(dir);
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
    // What the document's file held goes back in its form: the three-byte characters of EUC-JP, and
    // JIS X 0208's characters of the six codes both mappings know.
    auto encodeLine = [&](std::string& t) {
        if (file.m_charCode == kCharCodeEuc && !file.m_eucThreeByte.empty()) return SjisToEuc(t, file.m_eucThreeByte);
        if (file.m_charCode == kCharCodeUtf8 && file.m_jisSymbols) return SjisToUtf8(t, file.m_jisSymbols);
        if (file.m_charCode == kCharCodeUtf16Le && file.m_jisSymbols) return SjisToUtf16(t, file.m_jisSymbols);
        return encode(t);
    };
    bool bom = file.m_bBom && atFileStart;
    if (bom && file.m_charCode == kCharCodeUtf16Le && !out.Write("\xff\xfe")) return WriteStatus::kWriteFailed;
    if (bom && file.m_charCode == kCharCodeUtf8 && !out.Write("\xef\xbb\xbf")) return WriteStatus::kWriteFailed;
    bool strip = (request.options && (request.options->appOptions & kAppOptionStripBlanks)) ||
                 request.typeStripsBlanks;
    bool asked = false;
    int count = 0;
    std::string text;
    bool afterLoneCr = false;
    for (int line = first; line <= last; ++line) {
        NoteAllocation(lines.GetLineText(line).size() + 3);
        text.assign(lines.GetLineText(line));
        if (strip) StripTrailingBlanks(text);
        if (file.m_bRewriteLineEnds && line != lines.GetLineCount() - 1) {
            text.erase(static_cast<std::size_t>(EndWithoutNewline(text) - text.data()));
            text += lineEnd;
        }
        // A JIS file read with an escape between CR and LF holds a line ending in CR before an empty
        // line ending in LF (or CR LF): written together they are one line end, a line fewer at the next
        // open. Like a character JIS cannot hold, the split becomes '?' once the user agrees.
        const bool joinsLineEnds = file.m_charCode == kCharCodeJis && afterLoneCr &&
                                   (text.starts_with('\n') || text.starts_with("\r\n"));
        afterLoneCr = text.ends_with('\r');
        unsigned status = encode ? encodeLine(text) : ZK_CONV_EXACT;
        if (joinsLineEnds) {
            text.insert(0, 1, '?');
            status |= ZK_CONV_LOST;
        }
        if ((status & ZK_CONV_LOST) && !asked) {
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

void UseBackupForInPlace(CFileReplacement& out, const WriteRequest& request, const char* path) {
    if (!request.options || request.options->backup == 0) return;
    std::string backup;
    GetBackupPath(backup, path, *request.options);
    if (MakeBackupFolder(backup)) out.SetInPlaceBackup(backup, true);
}

void TellOutOfMemory(CDocServices* services, const char* path) {
    if (!services) return;
    try {
        services->ShowMessage(CantWriteMessage(path, ENOMEM), MB_OK | MB_ICONEXCLAMATION);
    } catch (const std::bad_alloc&) {
        // Too little memory left even for the message: the caller's result says it.
    }
}

WriteStatus WriteDocumentFile(const WriteRequest& request, const char* path, const char* prefixFile,
                              std::string* tempPath, int* lineCount) {
    CDocFileState& file = *request.file;
    DWORD appOptions = request.options ? request.options->appOptions : 0;
    bool relock = ReleaseLockOn(file, path);
    WriteStatus status = WriteStatus::kOk;
    try {
        CFileReplacement out;
        std::string error;
        if (request.attributesFrom) out.TakeAttributesOf(request.attributesFrom);
        if (!out.Begin(path, appOptions, &error)) {
            // Nothing under the target's name is removed: the old file is still the user's.
            if (request.services) request.services->ShowMessage(error, MB_OK | MB_ICONEXCLAMATION);
            status = WriteStatus::kCannotCreate;
        } else {
            UseBackupForInPlace(out, request, path);
            if (prefixFile && !out.CopyFrom(prefixFile)) status = WriteStatus::kWriteFailed;
            if (status == WriteStatus::kOk) status = EncodeLines(request, out, lineCount, !prefixFile);
            if (status == WriteStatus::kOk && !out.Finish()) status = WriteStatus::kWriteFailed;
            if (status == WriteStatus::kWriteFailed && request.services)
                request.services->ShowMessage(CantWriteMessage(path, out.Error()), MB_OK | MB_ICONEXCLAMATION);
            if (status == WriteStatus::kOk && !out.Commit()) {
                status = WriteStatus::kReplaceFailed;
                out.Keep();
                if (tempPath) *tempPath = out.TempPath();
                if (request.services) request.services->ShowMessage(out.FailureMessage(), MB_OK | MB_ICONEXCLAMATION);
            }
        }
    } catch (const std::bad_alloc&) {
        // The unfinished temporary file went with `out`; the target is untouched.
        status = WriteStatus::kWriteFailed;
        TellOutOfMemory(request.services, path);
    } catch (const std::length_error&) {
        status = WriteStatus::kWriteFailed;
        TellOutOfMemory(request.services, path);
    }
    if (relock || request.takeLock) TakeLockOn(file, path);
    file.m_partialFrom = -1;
    file.m_partialTo = -1;
    return status;
}

