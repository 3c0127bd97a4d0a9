// The crossing between Shift-JIS inside and UTF-8 outside (osboundary.h): the escaped form of what does
// not survive the trip, names and paths both ways, the environment, files opened and folders listed by
// Shift-JIS names, and the private runtime, configuration and temporary folders.
#include "platform/base/osboundary.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <mutex>
#include <string_view>
#include <vector>

#include "zkutil/zkutil.h"

namespace {

void setError(std::string* error, const std::string& sjis) {
    if (error) *error = sjis;
}

// The errno name ("ENOENT"), which unlike strerror does not depend on the locale.
std::string errnoName(int e) {
    const char* name = strerrorname_np(e);
    return name ? name : std::to_string(e);
}

// A name of the OS form shown in a Shift-JIS message, with '?' for what cannot be shown.
std::string shownName(const std::string& os) {
    std::string sjis;
    zk::utf8ToSjis(os.data(), os.size(), sjis);
    return sjis;
}

std::string notConvertible(const std::string& sjisName) {
    return SjisText("「") + sjisName +
           SjisText("」は Shift-JIS と UTF-8 の間で変わらずに変換できないため、扱えません。");
}

std::string folderFailed(const std::string& os, const char* what, int e) {
    return SjisText("フォルダ ") + shownName(os) + SjisText(what) + " (" + errnoName(e) + ")";
}

bool mkdirParents(const std::string& os, int& failedErrno) {
    for (size_t pos = 1; pos <= os.size(); ++pos) {
        if (pos != os.size() && os[pos] != '/') continue;
        std::string part = os.substr(0, pos);
        if (mkdir(part.c_str(), 0700) != 0 && errno != EEXIST) {
            failedErrno = errno;
            return false;
        }
    }
    return true;
}

size_t completeUtf8Prefix(const std::string& s) {
    // Looks back at most three bytes for a sequence cut at the end.
    size_t n = s.size();
    for (size_t back = 1; back <= 3 && back <= n; ++back) {
        unsigned char c = static_cast<unsigned char>(s[n - back]);
        if ((c & 0xC0) == 0x80) continue;  // a continuation byte: look further back
        size_t need = c >= 0xF0 ? 4 : c >= 0xE0 ? 3 : c >= 0xC0 ? 2 : 1;
        return need > back ? n - back : n;
    }
    return n;
}

}  // namespace

std::string SjisText(const char* utf8) {
    std::string out;
    zk::utf8ToSjis(utf8, std::strlen(utf8), out);
    return out;
}

namespace {

// The escaped form. A character of an OS name that Shift-JIS cannot carry both ways unchanged, or a
// byte that is not UTF-8, is written as two codes of the user-defined area (leads 0xF0-0xF9, 188
// trails each: 1880 codes, numbered in code order). The pair spells v = first * 1880 + second: a code
// point below 0x110000, or 0x110000 plus a raw byte. The user-defined characters of a real name are
// escaped the same way, so that every code of that area in a name is half of a pair and a name has
// exactly one Shift-JIS form.
constexpr unsigned kEscapeCodes = 1880;
constexpr unsigned kEscapeRawByte = 0x110000;

bool isEscapeLead(unsigned char c) { return c >= 0xF0 && c <= 0xF9; }

// The number of the user-defined code at `p` (a valid trail after an escape lead), or -1.
int escapeCodeAt(const unsigned char* p, std::size_t left) {
    if (left < 2 || !isEscapeLead(p[0])) return -1;
    const unsigned char t = p[1];
    int trail;
    if (t >= 0x40 && t <= 0x7E) trail = t - 0x40;
    else if (t >= 0x80 && t <= 0xFC) trail = t - 0x80 + 63;
    else return -1;
    return (p[0] - 0xF0) * 188 + trail;
}

void appendEscapeCode(std::string& out, unsigned code) {
    const unsigned trail = code % 188;
    out.push_back(static_cast<char>(0xF0 + code / 188));
    out.push_back(static_cast<char>(trail < 63 ? 0x40 + trail : 0x80 + trail - 63));
}

void appendEscape(std::string& out, unsigned value) {
    appendEscapeCode(out, value / kEscapeCodes);
    appendEscapeCode(out, value % kEscapeCodes);
}

// The value the escape pair at `p` spells, or -1 when no valid pair starts there.
long escapeValueAt(const unsigned char* p, std::size_t left) {
    const int first = escapeCodeAt(p, left);
    const int second = first < 0 ? -1 : escapeCodeAt(p + 2, left - 2);
    if (second < 0) return -1;
    const unsigned value = static_cast<unsigned>(first) * kEscapeCodes + static_cast<unsigned>(second);
    if (value >= kEscapeRawByte + 0x100 || (value >= 0xD800 && value <= 0xDFFF)) return -1;
    return static_cast<long>(value);
}

// One strict UTF-8 sequence at `p`: its code point and length, or -1 (no overlong forms, no
// surrogates, nothing above U+10FFFF).
long utf8At(const unsigned char* p, std::size_t left, std::size_t& length) {
    const unsigned char c = p[0];
    length = 1;
    if (c < 0x80) return c;
    std::size_t need;
    unsigned long cp;
    unsigned char lo = 0x80, hi = 0xBF;
    if (c >= 0xC2 && c <= 0xDF) need = 1, cp = c & 0x1F;
    else if (c >= 0xE0 && c <= 0xEF) {
        need = 2, cp = c & 0x0F;
        if (c == 0xE0) lo = 0xA0;
        if (c == 0xED) hi = 0x9F;
    } else if (c >= 0xF0 && c <= 0xF4) {
        need = 3, cp = c & 0x07;
        if (c == 0xF0) lo = 0x90;
        if (c == 0xF4) hi = 0x8F;
    } else {
        return -1;
    }
    if (left < need + 1) return -1;
    for (std::size_t k = 1; k <= need; ++k) {
        const unsigned char b = p[k];
        if (b < (k == 1 ? lo : 0x80) || b > (k == 1 ? hi : 0xBF)) return -1;
        cp = cp << 6 | (b & 0x3F);
    }
    length = need + 1;
    return static_cast<long>(cp);
}

void appendUtf8(std::string& out, unsigned long cp) {
    if (cp < 0x80) {
        out.push_back(static_cast<char>(cp));
    } else if (cp < 0x800) {
        out.push_back(static_cast<char>(0xC0 | cp >> 6));
        out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
    } else if (cp < 0x10000) {
        out.push_back(static_cast<char>(0xE0 | cp >> 12));
        out.push_back(static_cast<char>(0x80 | (cp >> 6 & 0x3F)));
        out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
    } else {
        out.push_back(static_cast<char>(0xF0 | cp >> 18));
        out.push_back(static_cast<char>(0x80 | (cp >> 12 & 0x3F)));
        out.push_back(static_cast<char>(0x80 | (cp >> 6 & 0x3F)));
        out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
    }
}

// The code that carries the character both ways unchanged, or -1: none, a one-way mapping, a code
// that decodes to another character, or a user-defined code (that area spells escapes).
int carryingCode(unsigned long cp) {
    if (cp == 0 || cp > 0xFFFF) return -1;
    bool oneWay = false;
    const int code = zk::unicodeToCp932(static_cast<char32_t>(cp), &oneWay);
    if (code < 0 || oneWay || zk::cp932ToUnicode(static_cast<unsigned>(code)) != static_cast<int>(cp)) return -1;
    if (code > 0xFF && isEscapeLead(static_cast<unsigned char>(code >> 8))) return -1;
    return code;
}

// The bytes that are characters standing for themselves both ways (the ASCII ones but NUL): most of
// every name is made of them (a thousand files opened at once convert their names several times
// each), and they cross without the look-ups in the codec, which give the same.
using SameBytes = std::array<bool, 0x80>;
const SameBytes& bytesAsThemselves() {
    static const SameBytes same = [] {
        SameBytes table{};
        for (unsigned ch = 1; ch < 0x80; ++ch)
            table[ch] = carryingCode(ch) == static_cast<int>(ch) && zk::cp932ToUnicode(ch) == static_cast<int>(ch);
        return table;
    }();
    return same;
}
bool crossesAsItself(const SameBytes& same, unsigned char c) { return c < 0x80 && same[c]; }

// The OS bytes to the system's text, escaping what does not cross.
std::string escapedSjisOf(const std::string& os) {
    std::string out;
    out.reserve(os.size());
    const auto* p = reinterpret_cast<const unsigned char*>(os.data());
    const SameBytes& same = bytesAsThemselves();
    for (std::size_t i = 0; i < os.size();) {
        if (crossesAsItself(same, p[i])) {
            out.push_back(static_cast<char>(p[i++]));
            continue;
        }
        std::size_t length;
        const long cp = utf8At(p + i, os.size() - i, length);
        if (cp < 0) {
            appendEscape(out, kEscapeRawByte + p[i]);
            ++i;
            continue;
        }
        const int code = carryingCode(static_cast<unsigned long>(cp));
        if (code < 0) appendEscape(out, static_cast<unsigned>(cp));
        else if (code > 0xFF) out.push_back(static_cast<char>(code >> 8)), out.push_back(static_cast<char>(code));
        else out.push_back(static_cast<char>(code));
        i += length;
    }
    return out;
}

// The system's text back to OS bytes; false for what no OS name's escaped form holds. `shown` turns
// a raw byte into U+FFFD, for showing.
bool osBytesOf(const std::string& sjis, std::string& os, bool shown) {
    os.clear();
    const auto* p = reinterpret_cast<const unsigned char*>(sjis.data());
    const std::size_t n = sjis.size();
    const SameBytes& same = bytesAsThemselves();
    for (std::size_t i = 0; i < n;) {
        const unsigned char c = p[i];
        if (crossesAsItself(same, c)) {
            os.push_back(static_cast<char>(c));
            ++i;
            continue;
        }
        if (isEscapeLead(c)) {
            const long value = escapeValueAt(p + i, n - i);
            if (value < 0) return false;
            if (value < kEscapeRawByte) appendUtf8(os, static_cast<unsigned long>(value));
            else if (shown) os += "\xef\xbf\xbd";
            else os.push_back(static_cast<char>(value - kEscapeRawByte));
            i += 4;
            continue;
        }
        unsigned code = c;
        std::size_t width = 1;
        if (::isDBCSLeadByte(c)) {
            if (i + 1 >= n || !::isDBCSSecondByte(p[i + 1])) return false;
            code = static_cast<unsigned>(c) << 8 | p[i + 1];
            width = 2;
        }
        const int cp = code == 0 ? -1 : zk::cp932ToUnicode(code);
        if (cp < 0) return false;
        appendUtf8(os, static_cast<unsigned long>(cp));
        i += width;
    }
    return true;
}

}  // namespace

bool SjisToOs(const std::string& sjis, std::string& os, std::string* error) {
    std::string out;
    // Only the one form OsToSjis gives: a code that decodes to another code's character, or an escape
    // of what crosses unescaped, would make two names of one file.
    if (!osBytesOf(sjis, out, false) || escapedSjisOf(out) != sjis) {
        setError(error, notConvertible(sjis));
        return false;
    }
    os = std::move(out);
    return true;
}

bool OsToSjis(const std::string& os, std::string& sjis, std::string* error) {
    if (os.find('\0') != std::string::npos) {
        setError(error, notConvertible(shownName(os)));
        return false;
    }
    sjis = escapedSjisOf(os);
    return true;
}

std::string ShownNameUtf8(const std::string& sjis) {
    std::string os;
    if (osBytesOf(sjis, os, true) && !os.empty()) return os;
    zk::sjisToUtf8(sjis.data(), sjis.size(), os);
    return os;
}

std::string NameRefusedMessage(const std::string& os) { return notConvertible(shownName(os)); }

bool IsUtf8(const std::string& bytes) {
    const auto* p = reinterpret_cast<const unsigned char*>(bytes.data());
    for (std::size_t i = 0, length = 0; i < bytes.size(); i += length)
        if (utf8At(p + i, bytes.size() - i, length) < 0) return false;
    return true;
}

long EscapedCharacterAt(const char* text, std::size_t length) {
    const long value = escapeValueAt(reinterpret_cast<const unsigned char*>(text), length);
    return value < 0 || value < kEscapeRawByte ? value : 0xFFFD;
}

bool HoldsEscapes(const std::string& sjis) {
    const auto* p = reinterpret_cast<const unsigned char*>(sjis.data());
    for (std::size_t i = 0; i < sjis.size(); i += ::dbcsCharSize(p[i]))
        if (escapeValueAt(p + i, sjis.size() - i) >= 0) return true;
    return false;
}

std::string TextFormOf(const std::string& sjis, unsigned* status) {
    std::string out;
    const auto* p = reinterpret_cast<const unsigned char*>(sjis.data());
    const std::size_t n = sjis.size();
    for (std::size_t i = 0; i < n;) {
        const long value = escapeValueAt(p + i, n - i);
        if (value >= 0) {
            // The code the codec gives the character (a one-way one such as U+301C's, a user-defined
            // one), else '?'; a byte that was no character is '?' too.
            bool oneWay = false;
            const int code = value > 0xFFFF ? -1 : zk::unicodeToCp932(static_cast<char32_t>(value), &oneWay);
            if (code > 0xFF) out.push_back(static_cast<char>(code >> 8));
            out.push_back(code < 0 ? '?' : static_cast<char>(code));
            if (status) *status |= code < 0 ? ZK_CONV_LOST : oneWay ? ZK_CONV_SUBSTITUTED : ZK_CONV_EXACT;
            i += 4;
            continue;
        }
        const std::size_t width = ::isDBCSLeadByte(p[i]) && i + 1 < n ? 2 : 1;
        out.append(sjis, i, width);
        i += width;
    }
    return out;
}

std::string CurrentDirectorySjis() {
    char* cwd = getcwd(nullptr, 0);
    std::string sjis;
    if (!cwd || !OsToSjis(cwd, sjis)) sjis.clear();
    std::free(cwd);
    return sjis;
}

std::string AbsolutePathIn(const std::string& name, const std::string& folder) {
    if (name.empty() || (name[0] != '/' && (folder.empty() || folder[0] != '/'))) return name;
    // The components kept; those of the folder are real folders (no links: the current folder reads
    // that way), so a ".." may take one of them away.
    std::vector<std::string_view> parts;
    auto split = [&](std::string_view text, bool fromFolder) {
        bool leading = true;  // no name of `text` kept yet
        for (std::size_t start = 0; start <= text.size();) {
            std::size_t end = text.find('/', start);
            if (end == std::string_view::npos) end = text.size();
            const std::string_view part = text.substr(start, end - start);
            start = end + 1;
            if (part.empty() || part == ".") continue;
            if (part == ".." && (fromFolder || leading)) {
                if (!parts.empty()) parts.pop_back();
                continue;
            }
            leading = false;
            parts.push_back(part);
        }
    };
    if (name[0] != '/') split(folder, true);
    split(name, false);
    std::string out;
    for (std::string_view part : parts) out.append("/").append(part);
    return out.empty() ? "/" : out;
}

std::string AbsolutePath(const std::string& name) {
    if (name.empty() || name[0] == '/') return AbsolutePathIn(name, "/");
    return AbsolutePathIn(name, CurrentDirectorySjis());
}

bool ChangeDirectorySjis(const std::string& path) {
    std::string os;
    return !path.empty() && SjisToOs(path, os) && chdir(os.c_str()) == 0;
}

bool ArgumentsToSjis(int argc, const char* const* argv, std::vector<std::string>& out,
                     std::vector<std::string>* errors) {
    std::vector<std::string> result;
    bool all = true;
    for (int i = 0; i < argc; ++i) {
        std::string sjis, error;
        if (!OsToSjis(argv[i], sjis, &error)) {
            all = false;
            if (errors) errors->push_back(std::move(error));
            continue;
        }
        result.push_back(std::move(sjis));
    }
    out = std::move(result);
    return all;
}

bool GetEnvironmentSjis(const char* name, std::string& value, std::string* error) {
    const char* v = std::getenv(name);
    if (!v) {
        setError(error, "");
        return false;
    }
    return OsToSjis(v, value, error);
}

std::string COutputDecoder::Feed(const char* data, size_t length) {
    m_pending.append(data, length);
    size_t complete = completeUtf8Prefix(m_pending);
    std::string out;
    m_status |= zk::utf8ToSjis(m_pending.data(), complete, out);
    m_pending.erase(0, complete);
    return out;
}

std::string COutputDecoder::Finish() {
    std::string out;
    if (!m_pending.empty()) {
        m_status |= zk::utf8ToSjis(m_pending.data(), m_pending.size(), out);
        m_pending.clear();
    }
    return out;
}

int OpenFile(const std::string& sjisPath, int flags, unsigned mode, std::string* error) {
    std::string os;
    if (!SjisToOs(sjisPath, os, error)) return -1;
    int fd = open(os.c_str(), flags | O_CLOEXEC, mode);
    if (fd < 0) setError(error, SjisText("ファイル ") + sjisPath + SjisText(" を開けません。") + " (" +
                                    errnoName(errno) + ")");
    return fd;
}

FILETIME FileTimeFromTimespec(const timespec& ts) {
    // 1601-01-01 to 1970-01-01 in 100-nanosecond intervals.
    constexpr ULONGLONG kEpochDelta = 116444736000000000ULL;
    ULONGLONG t = kEpochDelta + static_cast<ULONGLONG>(ts.tv_sec) * 10000000ULL +
                  static_cast<ULONGLONG>(ts.tv_nsec) / 100;
    return FILETIME{static_cast<DWORD>(t), static_cast<DWORD>(t >> 32)};
}

namespace {

bool listDirectory(const std::string& sjisFolder, std::vector<DirEntry>& entries, std::string* error,
                   bool notUtf8Only) {
    entries.clear();
    std::string os;
    if (!SjisToOs(sjisFolder, os, error)) return false;
    int fd = open(os.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0) {
        setError(error, folderFailed(os, " を読めません。", errno));
        return false;
    }
    std::unique_ptr<DIR, int (*)(DIR*)> dir(fdopendir(fd), closedir);
    if (!dir) {
        close(fd);
        setError(error, folderFailed(os, " を読めません。", errno));
        return false;
    }
    while (dirent* e = readdir(dir.get())) {
        if (!std::strcmp(e->d_name, ".") || !std::strcmp(e->d_name, "..")) continue;
        if (notUtf8Only && IsUtf8(e->d_name)) continue;
        DirEntry entry;
        entry.name = escapedSjisOf(e->d_name);
        struct stat st;
        if (fstatat(dirfd(dir.get()), e->d_name, &st, 0) != 0 &&
            fstatat(dirfd(dir.get()), e->d_name, &st, AT_SYMLINK_NOFOLLOW) != 0)
            continue;  // gone meanwhile
        entry.isDirectory = S_ISDIR(st.st_mode);
        entry.size = static_cast<ULONGLONG>(st.st_size);
        entry.modified = FileTimeFromTimespec(st.st_mtim);
        entries.push_back(std::move(entry));
    }
    return true;
}

}  // namespace

bool ListDirectory(const std::string& sjisFolder, std::vector<DirEntry>& entries, std::string* error) {
    return listDirectory(sjisFolder, entries, error, false);
}

bool ListEntriesNotUtf8(const std::string& sjisFolder, std::vector<DirEntry>& entries, std::string* error) {
    return listDirectory(sjisFolder, entries, error, true);
}

bool EnsurePrivateFolder(const std::string& os, std::string* error) {
    if (os.empty() || os[0] != '/') {
        setError(error, folderFailed(os, " は絶対パスではありません。", EINVAL));
        return false;
    }
    int e = 0;
    if (!mkdirParents(os, e)) {
        setError(error, folderFailed(os, " を作成できません。", e));
        return false;
    }
    int fd = open(os.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    struct stat st;
    if (fd < 0 || fstat(fd, &st) != 0) {
        setError(error, folderFailed(os, " を開けません。", errno));
        if (fd >= 0) close(fd);
        return false;
    }
    // Made private without being made writable: a folder the user made read-only stays so.
    bool ok = true;
    if (st.st_uid != geteuid()) {
        setError(error, SjisText("フォルダ ") + shownName(os) +
                            SjisText(" は別のユーザーが所有しているため、使えません。"));
        ok = false;
    } else if ((st.st_mode & 077) != 0 && fchmod(fd, st.st_mode & 0700) != 0) {
        setError(error, folderFailed(os, " を非公開にできません。", errno));
        ok = false;
    }
    close(fd);
    return ok;
}

namespace {

// The runtime folder in /tmp, where any user may have put something at its name first. It is taken
// only as this user's own real folder of mode 0700, checked on a descriptor opened without following
// a link, and used from then on through that descriptor, so that whatever later comes to stand at the
// name is never written into. Descriptors are kept for the run: a path given out through one stays valid.
struct SharedRuntimeFolder {
    std::mutex lock;
    int fd = -1;
    std::string use;  // the path through the descriptor, or the name where /proc cannot show it
};

bool UsableSharedFolder(int fd, struct stat& st) {
    // A folder removed meanwhile has no links left: it is made anew.
    return fstat(fd, &st) == 0 && S_ISDIR(st.st_mode) && st.st_nlink > 0 && st.st_uid == geteuid() &&
           (st.st_mode & 07777) == 0700;
}

bool OpenSharedRuntimeFolder(const std::string& os, std::string& use, std::string* error) {
    static SharedRuntimeFolder shared;
    std::lock_guard<std::mutex> guard(shared.lock);
    struct stat st;
    if (shared.fd >= 0 && UsableSharedFolder(shared.fd, st)) {
        use = shared.use;
        return true;
    }
    const bool made = mkdir(os.c_str(), 0700) == 0;
    if (!made && errno != EEXIST) {
        setError(error, folderFailed(os, " を作成できません。", errno));
        return false;
    }
    struct stat named;
    if (lstat(os.c_str(), &named) != 0) {
        setError(error, folderFailed(os, " を開けません。", errno));
        return false;
    }
    const auto refuse = [&](const char* why) {
        setError(error, SjisText("フォルダ ") + shownName(os) + SjisText(why));
        return false;
    };
    if (S_ISLNK(named.st_mode)) return refuse(" はシンボリックリンクのため、使えません。");
    if (!S_ISDIR(named.st_mode)) return refuse(" はフォルダではないため、使えません。");
    const int fd = open(os.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    if (fd < 0) {
        setError(error, folderFailed(os, " を開けません。", errno));
        return false;
    }
    // A folder made just now takes its mode from the umask as well.
    if (made) fchmod(fd, 0700);
    bool ok = fstat(fd, &st) == 0 && st.st_dev == named.st_dev && st.st_ino == named.st_ino;
    if (!ok) refuse(" は確認中に置き換えられたため、使えません。");
    else if (st.st_uid != geteuid()) ok = refuse(" は別のユーザーが所有しているため、使えません。");
    else if ((st.st_mode & 07777) != 0700) ok = refuse(" のアクセス許可が 0700 ではないため、使えません。");
    if (!ok) {
        close(fd);
        return false;
    }
    std::string through = "/proc/self/fd/" + std::to_string(fd);
    struct stat seen;
    if (stat(through.c_str(), &seen) != 0 || seen.st_dev != st.st_dev || seen.st_ino != st.st_ino) through = os;
    // An earlier descriptor stays open: paths given out through it must not come to name another file.
    shared.fd = fd;
    shared.use = through;
    use = through;
    return true;
}

}  // namespace

bool RuntimeFolder(std::string& os, std::string* error) {
    const char* xdg = std::getenv("XDG_RUNTIME_DIR");
    if (xdg && xdg[0] == '/') {
        os = std::string(xdg) + "/zuka";
        return EnsurePrivateFolder(os, error);
    }
    return OpenSharedRuntimeFolder("/tmp/zuka-" + std::to_string(geteuid()), os, error);
}

bool ConfigFolder(std::string& os, std::string* error) {
    const char* home = std::getenv("ZUKA_HOME");
    const char* xdg = std::getenv("XDG_CONFIG_HOME");
    const char* user = std::getenv("HOME");
    if (home && home[0] == '/') {
        os = home;
    } else if (xdg && xdg[0] == '/') {
        os = std::string(xdg) + "/zuka";
    } else if (user && user[0] == '/') {
        os = std::string(user) + "/.config/zuka";
    } else {
        setError(error, SjisText("設定フォルダが決まりません (ZUKA_HOME も HOME もありません)。"));
        return false;
    }
    while (os.size() > 1 && os.back() == '/') os.pop_back();
    return EnsurePrivateFolder(os, error);
}

bool TempFolder(std::string& os, std::string* error) {
    std::string config;
    if (!ConfigFolder(config, error)) return false;
    os = config + "/tmp";
    return EnsurePrivateFolder(os, error);
}

DWORD GetTempPath(DWORD size, char* buffer) {
    std::string os, sjis;
    if (!TempFolder(os) || !OsToSjis(os + "/", sjis)) return 0;
    if (sjis.size() + 1 > size || !buffer) return static_cast<DWORD>(sjis.size() + 1);
    std::memcpy(buffer, sjis.c_str(), sjis.size() + 1);
    return static_cast<DWORD>(sjis.size());
}

int CreateFixedTempFile(const char* name, std::string& os, std::string* error) {
    std::string folder, osName;
    std::string sjisName = name ? name : "";
    if (sjisName.empty() || sjisName == "." || sjisName == ".." || sjisName.find('/') != std::string::npos) {
        setError(error, notConvertible(sjisName));
        return -1;
    }
    if (!TempFolder(folder, error) || !SjisToOs(sjisName, osName, error)) return -1;
    os = folder + "/" + osName;
    // The folder is this user's alone, so a file of that name is a leftover of ours.
    if (unlink(os.c_str()) != 0 && errno != ENOENT) {
        setError(error, SjisText("一時ファイル ") + sjisName + SjisText(" を作り直せません。") + " (" +
                            errnoName(errno) + ")");
        return -1;
    }
    int fd = open(os.c_str(), O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
    if (fd < 0)
        setError(error, SjisText("一時ファイル ") + sjisName + SjisText(" を作成できません。") + " (" +
                            errnoName(errno) + ")");
    return fd;
}

int CreateUniqueTempFile(const char* prefix, std::string& os, std::string* error) {
    std::string folder;
    if (!TempFolder(folder, error)) return -1;
    std::string osPrefix;
    if (!SjisToOs(prefix ? prefix : "zuka", osPrefix, error)) return -1;
    std::string pattern = folder + "/" + osPrefix + "XXXXXX";
    std::vector<char> buf(pattern.begin(), pattern.end());
    buf.push_back('\0');
    int fd = mkostemp(buf.data(), O_CLOEXEC);
    if (fd < 0) {
        setError(error, SjisText("一時ファイルを作成できません。") + " (" + errnoName(errno) + ")");
        return -1;
    }
    os = buf.data();
    return fd;
}

DWORD GetModuleFileName(HINSTANCE, char* buffer, DWORD size) {
    char path[4096];
    ssize_t n = readlink("/proc/self/exe", path, sizeof path - 1);
    if (n <= 0 || !buffer || size == 0) return 0;
    std::string sjis;
    if (!OsToSjis(std::string(path, static_cast<size_t>(n)), sjis)) return 0;
    // As on Windows: a name that does not fit is cut and the buffer's size returned.
    size_t copied = sjis.size() < size ? sjis.size() : size - 1;
    std::memcpy(buffer, sjis.data(), copied);
    buffer[copied] = '\0';
    return sjis.size() < size ? static_cast<DWORD>(copied) : size;
}
