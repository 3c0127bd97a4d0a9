// The line forms of tag jump, tried in a fixed order: the first that matches decides. Paths follow
// Linux: '/' separates and there are no drive letters, so "a:12: ..." names the file "a".
#include <fcntl.h>
#include <unistd.h>

#include <cctype>
#include <cstdlib>
#include <cstring>
#include <string>

#include "platform/base/hooks.h"
#include "platform/base/osboundary.h"
#include "zkfind/zkfind.h"
#include "zuka/shell/app_core.h"
#include "zuka/document/doc.h"
#include "zuka/search/grep.h"
#include "zuka/search/search_internal.h"
#include "zuka/search/tags.h"
#include "zuka/settings/file_path.h"
#include "zuka/text/sjis.h"

namespace {

using search_internal::IsBlank;

bool IsDigit(char c) { return c >= '0' && c <= '9'; }
// The digits at p, their value in *value; the end of the run (p itself when there are none).
const char* ReadNumber(const char* p, int* value) {
    long n = 0;
    const char* q = p;
    while (IsDigit(*q)) {
        if (n < 100000000) n = n * 10 + (*q - '0');
        ++q;
    }
    if (q != p && value) *value = static_cast<int>(n);
    return q;
}

bool IsAllDigits(const std::string& text) {
    for (char c : text)
        if (!IsDigit(c)) return false;
    return true;
}

bool StartsWithNoCase(const char* text, const char* prefix) {
    for (; *prefix; ++text, ++prefix)
        if (std::tolower(static_cast<unsigned char>(*text)) != std::tolower(static_cast<unsigned char>(*prefix)))
            return false;
    return true;
}

// ASCII letters lowered, double-byte characters left whole (a trail byte is never folded).
std::string LowerAscii(const std::string& text) {
    std::string out = text;
    for (std::size_t i = 0; i < out.size(); ++i) {
        const auto c = static_cast<unsigned char>(out[i]);
        if (IsSjisLeadByte(c) && i + 1 < out.size()) {
            ++i;
            continue;
        }
        if (c >= 'A' && c <= 'Z') out[i] = static_cast<char>(c + 32);
    }
    return out;
}

// "error " or "エラー " forms: the file, a blank and digits; a readable file gives 3, or 1 without
// digits.
std::uint32_t FileBlankNumber(const char* p, std::string* file, int* line) {
    const char* end = p;
    while (*end && *end != ' ') ++end;
    if (end == p) return 0;
    const std::string name(p, end);
    if (!IsReadablePath(name)) return 0;
    *file = name;
    if (*end == ' ' && IsDigit(end[1])) {
        ReadNumber(end + 1, line);
        return kTagFile | kTagLine;
    }
    return kTagFile;
}

// The user's own message form: the last to the first recorded group, digits being the line and a
// readable path the file.
std::uint32_t ParseUserForm(const std::string& text, std::string* file, int* line) {
    const std::string& format = ZukaAppCore().m_pOptions ? ZukaAppCore().m_pOptions->tagjumpErrFmt : std::string();
    if (format.empty()) return 0;
    CZkFind finder;
    if (!finder.setup(format.c_str(), FIND_REGEX | FIND_SUBMATCH)) {
        // タグジャンプエラー書式の正規表現に誤りがあります。
        AfxMessageBox("\x83\x5e\x83\x4f\x83\x57\x83\x83\x83\x93\x83\x76\x83\x47\x83\x89\x81\x5b\x8f\x91\x8e\xae"
                      "\x82\xcc\x90\xb3\x8b\x4b\x95\x5c\x8c\xbb\x82\xc9\x8c\xeb\x82\xe8\x82\xaa\x82\xa0\x82\xe8"
                      "\x82\xdc\x82\xb7\x81\x42",
                      MB_OK | MB_ICONEXCLAMATION);
        return 0;
    }
    const char* begin = text.c_str();
    if (!finder.doSearch(begin, begin + text.size(), begin)) return 0;
    std::uint32_t flags = 0;
    for (int g = finder.m_groupFound - 1; g >= 0; --g) {
        const std::string& group = finder.m_groupText[g];
        if (IsAllDigits(group)) {
            *line = std::atoi(group.c_str());
            flags |= kTagLine;
        } else if (IsReadablePath(group)) {
            *file = group;
            flags |= kTagFile;
        }
    }
    return flags;
}

// HTML links: "<a href=" or "<frame src=", the link up to the next quote, "#" starting the anchor.
std::uint32_t ParseHtmlLink(const std::string& text, std::string* file, std::string* anchor, CZukaDoc* doc) {
    const std::string lowered = LowerAscii(text);
    std::size_t at = lowered.find("<a href=\"");
    std::size_t skip = 9;
    if (at == std::string::npos) {
        at = lowered.find("<frame src=\"");
        skip = 12;
    }
    if (at == std::string::npos) return 0;
    const std::size_t start = at + skip;
    const std::size_t close = text.find('"', start);
    std::string link = text.substr(start, close == std::string::npos ? std::string::npos : close - start);
    std::string name = link;
    std::string mark;
    bool hasAnchor = false;
    if (const std::size_t hash = link.find('#'); hash != std::string::npos) {
        name = link.substr(0, hash);
        mark = link.substr(hash + 1);
        hasAnchor = true;
    }
    if (name.empty()) {
        if (!hasAnchor) return 0;
        *anchor = mark;
        return kTagAnchor;
    }
    const std::size_t dot = name.rfind('.');
    const std::size_t slash = name.rfind('/');
    const std::string ext = dot == std::string::npos || (slash != std::string::npos && dot < slash)
                                ? std::string()
                                : LowerAscii(name.substr(dot));
    if (ext != ".htm" && ext != ".html" && ext != ".txt") return 0;
    if (name[0] != '/') {
        std::string folder;
        if (doc && !doc->GetPathName().empty()) GetFolderPath(folder, doc->GetPathName().c_str());
        if (!folder.empty()) {
            std::string full;
            MakeFullPath(full, name.c_str(), folder.c_str());
            name = full;
        }
    }
    *file = name;
    if (!hasAnchor) return kTagFile;
    *anchor = mark;
    return kTagFile | kTagAnchor;
}

// The parenthesis and colon forms of compilers and grep.
std::uint32_t ParseColonForm(const std::string& text, std::string* file, int* line) {
    if (text.empty()) return 0;
    if (text.back() == '/') {
        const std::string dir = text.size() > 1 ? text.substr(0, text.size() - 1) : text;
        if (IsReadablePath(dir)) {
            *file = dir;
            return kTagFile;
        }
        return 0;
    }
    const std::size_t colon = text.find(':');
    if (colon != std::string::npos && colon + 1 == text.size()) {
        std::string name = text.substr(0, colon);
        // A grep file header shows its name escaped.
        if (!IsReadablePath(name)) UnescapeReportedName(name, &name);
        if (!name.empty() && IsReadablePath(name)) {
            *file = name;
            return kTagFile;
        }
    }
    std::size_t sep = text.find('(');
    if (colon != std::string::npos && (sep == std::string::npos || colon < sep)) sep = colon;
    if (sep == std::string::npos) return 0;
    const char closing = text[sep] == '(' ? ')' : ':';
    int number = 0;
    const char* digits = text.c_str() + sep + 1;
    const char* after = ReadNumber(digits, &number);
    if (after == digits || *after != closing) return 0;
    *line = number;
    if (sep == 0) return kTagLine;
    const std::string name = text.substr(0, sep);
    if (!IsReadablePath(name)) return 0;
    *file = name;
    return kTagFile | kTagLine;
}

}  // namespace

bool IsReadablePath(const std::string& path) {
    if (path.empty()) return false;
    std::string os;
    if (!SjisToOs(path, os)) return false;
    const int fd = ::open(os.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
    if (fd < 0) return false;
    ::close(fd);
    return true;
}

bool ParseDirListingLine(const char* text, std::string* file) {
    if (!text || std::strlen(text) < 40) return false;
    static constexpr int kDigitColumns[] = {0, 1, 3, 4, 6, 7, 10, 11, 13, 14};
    for (int column : kDigitColumns)
        if (!IsDigit(text[column])) return false;
    if (text[2] != '/' || text[5] != '/' || text[12] != ':') return false;
    if (file) *file = text + 39;
    return true;
}

bool TagNameMatches(const char* line, const std::string& tag) {
    if (!line || tag.empty()) return false;
    if (tag.back() == '*') return std::strncmp(line, tag.c_str(), tag.size() - 1) == 0;
    return std::strncmp(line, tag.c_str(), tag.size()) == 0 && line[tag.size()] == '\t';
}

std::uint32_t ParseTagLine(const char* textIn, std::string* file, int* line, std::string* anchor,
                           std::string* searchCommand, CZukaDoc* doc, bool listMode) {
    std::string fileStore, anchorStore, commandStore;
    int lineStore = 0;
    if (!file) file = &fileStore;
    if (!line) line = &lineStore;
    if (!anchor) anchor = &anchorStore;
    if (!searchCommand) searchCommand = &commandStore;
    std::string text = textIn ? textIn : "";

    // The forms are tried in this order; the first that fits names the place.
    // "file::digits"; a "::" without digits ends the text for the forms below.
    if (const std::size_t dc = text.find("::"); dc != std::string::npos) {
        if (IsDigit(text[dc + 2])) {
            *file = text.substr(0, dc);
            ReadNumber(text.c_str() + dc + 2, line);
            return kTagFile | kTagLine;
        }
        text.resize(dc);
    }
    // The mark of an opened file-list line.
    if (!text.empty() && text[0] == '*') {
        std::size_t i = 1;
        while (i < text.size() && IsBlank(text[i])) ++i;
        text.erase(0, i);
    }
    // A quoted name, with "(digits):" or ", line digits:" after it.
    // The name ends at the first quote that no backslash escapes (grep writes a quote in a name as \");
    // what it shows escaped is the name unescaped, so a name is never taken apart.
    if (!text.empty() && text[0] == '"') {
        std::size_t close = 1;
        while (close < text.size() && text[close] != '"') {
            const auto c = static_cast<unsigned char>(text[close]);
            close += (IsSjisLeadByte(c) || c == '\\') && close + 1 < text.size() ? 2 : 1;
        }
        if (close < text.size()) {
            *file = text.substr(1, close - 1);
            UnescapeReportedName(*file, file);
            const char* p = text.c_str() + close + 1;
            if (*p == '(') {
                const char* q = ReadNumber(p + 1, line);
                if (q != p + 1 && q[0] == ')' && q[1] == ':') return kTagFile | kTagLine;
            } else if (std::strncmp(p, ", line ", 7) == 0) {
                const char* q = ReadNumber(p + 7, line);
                if (q != p + 7 && *q == ':') return kTagFile | kTagLine;
            }
        }
    }
    const char* s = text.c_str();
    // The tag-list form.
    if (std::strncmp(s, "tag: ", 5) == 0) {
        const char* tab1 = std::strchr(s + 5, '\t');
        const char* tab2 = tab1 ? std::strchr(tab1 + 1, '\t') : nullptr;
        if (tab2) {
            *file = std::string(tab1 + 1, tab2);
            *searchCommand = tab2 + 1;
            return kTagFile | kTagEntry;
        }
    }
    // "error file digits".
    if (StartsWithNoCase(s, "error ")) {
        if (const std::uint32_t r = FileBlankNumber(s + 6, file, line)) return r;
    }
    // "エラー word file digits".
    if (std::strncmp(s, "\x83\x47\x83\x89\x81\x5b ", 7) == 0) {
        const char* word = s + 7;
        const char* blank = std::strchr(word, ' ');
        if (blank && blank != word)
            if (const std::uint32_t r = FileBlankNumber(blank + 1, file, line)) return r;
    }
    // A directory-listing line, tried before the blank-and-digits form: its "hh:mm" columns would
    // otherwise read as that form's line number.
    if (ParseDirListingLine(s, file)) return kTagFile;
    // "file  digits[ digits...]:".
    if (const char* blank = std::strchr(s, ' '); blank && blank != s) {
        const char* p = blank;
        while (*p == ' ') ++p;
        int number = 0;
        const char* q = ReadNumber(p, &number);
        if (q != p) {
            while (*q == ' ' || IsDigit(*q)) ++q;
            if (*q == ':') {
                *file = std::string(s, blank);
                *line = number;
                return kTagFile | kTagLine;
            }
        }
    }
    // A grep hit under a file header: " digits: ".
    if (s[0] == ' ' && IsDigit(s[1])) {
        int number = 0;
        const char* q = ReadNumber(s + 1, &number);
        if (q[0] == ':' && q[1] == ' ') {
            *line = number;
            return kTagLine;
        }
    }
    // Parenthesis and colon forms.
    if (text.empty()) return 0;
    if (const std::uint32_t r = ParseColonForm(text, file, line)) return r;
    // HTML links.
    if (const std::uint32_t r = ParseHtmlLink(text, file, anchor, doc)) return r;
    // The user's message form.
    if (const std::uint32_t r = ParseUserForm(text, file, line)) return r;
    // A plain name in a list.
    if (listMode && !IsBlank(text[0]) && IsReadablePath(text)) {
        *file = text;
        return kTagFile;
    }
    return 0;
}

bool TagPatternText(const std::string& command, std::string* text) {
    if (command.empty() || command[0] != '/') return false;
    std::size_t i = 1;
    if (i < command.size() && command[i] == '^') ++i;
    std::string out;
    for (; i < command.size(); ++i) {
        const char c = command[i];
        if (c == '\\' && i + 1 < command.size() && (command[i + 1] == '/' || command[i + 1] == '\\')) {
            out += command[++i];
            continue;
        }
        if (c == '/') break;
        // A '$' just before the closing slash anchors the end; elsewhere it is text.
        if (c == '$' && i + 1 < command.size() && command[i + 1] == '/') continue;
        out += c;
    }
    *text = out;
    return true;
}

int FindTagCommandLine(CZukaDoc* doc, const std::string& command) {
    if (!doc) return -1;
    if (!command.empty() && IsDigit(command[0])) {
        int number = 0;
        ReadNumber(command.c_str(), &number);
        return number > 0 ? number - 1 : 0;
    }
    std::string pattern;
    if (!TagPatternText(command, &pattern)) return -2;
    int found = doc->FindLineByText(pattern, true);
    if (found >= 0) return found;
    // The line may have changed since the tags file was made: its start without comments, then up to
    // its first parenthesis.
    std::string bare = pattern;
    if (const std::size_t slashes = bare.find("//"); slashes != std::string::npos) bare.resize(slashes);
    for (std::size_t open = bare.find("/*"); open != std::string::npos; open = bare.find("/*", open)) {
        const std::size_t close = bare.find("*/", open + 2);
        bare.erase(open, close == std::string::npos ? std::string::npos : close + 2 - open);
    }
    if (!bare.empty()) {
        found = doc->FindLineByText(bare, false);
        if (found >= 0) return found;
    }
    if (const std::size_t paren = pattern.find('('); paren != std::string::npos && paren > 0) {
        found = doc->FindLineByText(pattern.substr(0, paren + 1), false);
        if (found >= 0) return found;
    }
    return -1;
}
