// File path utilities over the local file system, through the OS boundary of platform/base.
#include "zuka/settings/file_path.h"

#include <sys/stat.h>

#include <cstring>
#include <string_view>

#include "platform/base/osboundary.h"
#include "zkutil/zkutil.h"
#include "zuka/settings/app_settings.h"

namespace {

// Neither '/' nor the wildcards are ever the trail byte of a double-byte character, so plain byte
// searches for them are safe in Shift-JIS.
std::string_view FolderPart(std::string_view path) {
    const size_t slash = path.rfind('/');
    return slash == std::string_view::npos ? std::string_view() : path.substr(0, slash + 1);
}

// The characters of a Shift-JIS string, a double-byte character as one unit (lead * 256 + trail).
std::vector<unsigned> CharUnits(std::string_view s) {
    std::vector<unsigned> units;
    for (size_t i = 0; i < s.size(); ++i) {
        const auto c = static_cast<unsigned char>(s[i]);
        if (isDBCSLeadByte(c) && i + 1 < s.size()) {
            units.push_back(c << 8 | static_cast<unsigned char>(s[i + 1]));
            ++i;
        } else {
            units.push_back(c);
        }
    }
    return units;
}

// '*' matches any run of characters, '?' exactly one character; everything else matches itself,
// case-sensitively. Backtracks only to the last '*', so it never takes more than length squared steps.
bool MatchWildcard(std::string_view pattern, std::string_view name) {
    const std::vector<unsigned> p = CharUnits(pattern);
    const std::vector<unsigned> n = CharUnits(name);
    size_t pi = 0, ni = 0, starP = std::string_view::npos, starN = 0;
    while (ni < n.size()) {
        if (pi < p.size() && (p[pi] == '?' || p[pi] == n[ni])) {
            ++pi;
            ++ni;
        } else if (pi < p.size() && p[pi] == '*') {
            starP = pi++;
            starN = ni;
        } else if (starP != std::string_view::npos) {
            pi = starP + 1;
            ni = ++starN;
        } else {
            return false;
        }
    }
    while (pi < p.size() && p[pi] == '*') ++pi;
    return pi == p.size();
}

bool IsAsciiAlnum(char c) {
    return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
}

bool HasWildcard(std::string_view name) {
    return name.find_first_of("*?") != std::string_view::npos;
}

bool StatPath(const char* path, struct stat& st) {
    std::string os;
    if (path == nullptr || *path == '\0' || !SjisToOs(path, os)) return false;
    return ::stat(os.c_str(), &st) == 0;
}

// The names, in the file system's order, that a search for the path's last component finds (at most
// `limit` of them; 0 for all).
// A name without wildcards is looked up directly; the entry itself counts, even a dangling link.
std::vector<std::string> SearchNames(std::string_view path, size_t limit) {
    std::vector<std::string> names;
    const std::string_view folder = FolderPart(path);
    const std::string_view last = path.substr(folder.size());
    if (last.empty()) return names;
    if (!HasWildcard(last)) {
        std::string os;
        struct stat st;
        if (SjisToOs(std::string(path), os) && ::lstat(os.c_str(), &st) == 0) names.emplace_back(last);
        return names;
    }
    std::vector<DirEntry> entries;
    if (!ListDirectory(folder.empty() ? std::string(".") : std::string(folder), entries)) return names;
    for (const DirEntry& e : entries) {
        if (e.name == "." || e.name == ".." || !MatchWildcard(last, e.name)) continue;
        names.push_back(e.name);
        if (names.size() == limit) break;
    }
    return names;
}

}  // namespace

bool FileExists(const char* path) {
    struct stat st;
    return StatPath(path, st);
}

int IsDirectory(const char* path) {
    struct stat st;
    if (!StatPath(path, st)) return -1;
    return S_ISDIR(st.st_mode) ? 1 : 0;
}

bool GetTrueFileName(const char* path, std::string& out) {
    if (path == nullptr) return false;
    const std::vector<std::string> names = SearchNames(path, 1);
    if (names.empty()) return false;
    out.assign(FolderPart(path));
    out += names.front();
    return true;
}

bool FixFileNameCase(const char* path, std::string& out, DWORD appOptions) {
    if (!(appOptions & kAppOptionTrueFileName)) return false;
    return GetTrueFileName(path, out);
}

void ExpandWildcards(std::vector<std::string>& list, const char* pattern) {
    if (pattern == nullptr) return;
    const std::string prefix(FolderPart(pattern));
    for (const std::string& name : SearchNames(pattern, 0)) list.push_back(prefix + name);
}

void RemoveQuotes(std::string& s) {
    std::erase(s, '"');
}

void GetFolderPath(std::string& out, const char* path) {
    out.assign(FolderPart(path ? path : ""));
}

void GetFileNamePart(std::string& out, const char* path) {
    const std::string_view p(path ? path : "");
    out.assign(p.substr(FolderPart(p).size()));
}

bool IsSamePath(const char* a, const char* b) {
    return std::strcmp(a ? a : "", b ? b : "") == 0;
}

void MakeFullPath(std::string& out, const char* name, const char* dir) {
    std::string_view p(name ? name : "");
    std::string base(dir ? dir : "");
    if (p.starts_with("./")) p.remove_prefix(2);
    if (p.starts_with("../")) {
        p.remove_prefix(3);
        // The parent of the directory: without its trailing '/', cut after its last '/'; the root is
        // its own parent.
        std::string_view trimmed(base);
        if (trimmed.size() > 1 && trimmed.back() == '/') trimmed.remove_suffix(1);
        const size_t slash = trimmed.rfind('/');
        base = slash == std::string_view::npos ? std::string() : std::string(trimmed.substr(0, slash + 1));
    }
    out.clear();
    if (!p.starts_with('/') && !base.empty()) {
        out = base;
        if (out.back() != '/') out += '/';
    }
    out += p;
}

void AddDefaultExtension(std::string& path, const char* ext) {
    std::string_view e(ext ? ext : "");
    if (e.starts_with('.')) e.remove_prefix(1);
    if (e.empty()) return;
    const std::string_view fileName = std::string_view(path).substr(FolderPart(path).size());
    if (fileName.find('.') != std::string_view::npos) return;
    path.append(".").append(e);
}

void ExpandDirAlias(std::string& path, const CAppSettings& settings) {
    if (!path.starts_with('~')) return;
    size_t end = 1;
    while (end < path.size() && IsAsciiAlnum(path[end])) ++end;
    if (end < path.size() && path[end] != '/') return;
    const std::string name = path.substr(1, end - 1);
    std::string dir;
    if (name.empty()) {
        dir = settings.options.homeDir;
    } else if (name == "zs") {
        dir = settings.options.scriptDir;
    } else {
        settings.ResolveDirAlias(name.c_str(), dir);
    }
    if (dir.empty()) return;
    path.replace(0, end, dir);
}

bool HasPrefix(const char* text, const char* prefix) {
    return std::string_view(text ? text : "").starts_with(prefix ? prefix : "");
}
