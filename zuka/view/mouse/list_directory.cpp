// The listing of a folder into the Output window (":ls" and a tag jump onto a folder line): folders
// first, each with '/', then files, each list in byte order.
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "platform/base/osboundary.h"
#include "zuka/settings/file_path.h"
#include "zuka/text/sjis.h"
#include "zuka/view/mouse/mouse.h"
#include "zuka/view/view.h"
#include "zuka/view/view_services.h"

int CompareNames(const void* a, const void* b) {
    return std::strcmp(*static_cast<const char* const*>(a), *static_cast<const char* const*>(b));
}

namespace {

// A name against a wildcard pattern: '*' any run, '?' one character (both bytes of a double-byte
// one), the rest byte for byte, letter case kept as Linux keeps it; "*.*" is every name.
bool MatchesPattern(const char* pattern, const char* name) {
    if (std::strcmp(pattern, "*.*") == 0) return true;
    const char* star = nullptr;
    const char* resume = nullptr;
    while (*name) {
        if (*pattern == '*') {
            star = pattern++;
            resume = name;
        } else if (*pattern == '?') {
            ++pattern;
            name += (IsSjisLeadByte(static_cast<unsigned char>(*name)) && name[1]) ? 2 : 1;
        } else if (*pattern && *pattern == *name) {
            ++pattern;
            ++name;
        } else if (star) {
            pattern = star + 1;
            resume += (IsSjisLeadByte(static_cast<unsigned char>(*resume)) && resume[1]) ? 2 : 1;
            name = resume;
        } else {
            return false;
        }
    }
    while (*pattern == '*') ++pattern;
    return *pattern == '\0';
}

}  // namespace

void CZukaView::ListDirectory(const char* argument) {
    CViewServices& services = ViewServices();
    services.ShowOutput(false);
    std::string path;
    for (const char* p = argument ? argument : ""; *p; ++p)
        if (*p != '"') path += *p;

    std::string text = "\n:ls " + path + "\n\n";
    std::string prefix, folder, namePattern;
    if (path.empty()) {
        folder = ".";
        namePattern = "*.*";
    } else if (path.back() == '/') {
        prefix = path;
        folder = path;
        namePattern = "*.*";
    } else if (IsDirectory(path.c_str()) == 1) {
        prefix = path + "/";
        folder = path;
        namePattern = "*.*";
    } else {
        // A file name or a wildcard pattern: its folder is the prefix of every name written.
        const std::size_t slash = path.rfind('/');
        prefix = slash == std::string::npos ? std::string() : path.substr(0, slash + 1);
        folder = slash == std::string::npos ? "." : (slash == 0 ? "/" : path.substr(0, slash));
        namePattern = slash == std::string::npos ? path : path.substr(slash + 1);
    }

    std::vector<DirEntry> entries;
    if (!::ListDirectory(folder, entries)) return;  // nothing written, not even the header
    // The folder's parent is listed as the system's own enumeration gives it; the folder itself not.
    entries.push_back(DirEntry{"..", true});
    std::vector<const char*> folders, files;
    for (const DirEntry& entry : entries) {
        if (!MatchesPattern(namePattern.c_str(), entry.name.c_str())) continue;
        (entry.isDirectory ? folders : files).push_back(entry.name.c_str());
    }
    if (folders.empty() && files.empty()) return;
    if (!folders.empty()) std::qsort(folders.data(), folders.size(), sizeof(const char*), CompareNames);
    if (!files.empty()) std::qsort(files.data(), files.size(), sizeof(const char*), CompareNames);
    for (const char* name : folders) text += prefix + name + "/\n";
    for (const char* name : files) text += prefix + name + "\n";
    text += "\n";
    services.AppendOutput(text);
}
