// File-name macros and directory aliases in ex arguments, the splitting of an argument into the files
// its wildcards name, and the opening of those files with the previous file remembered.
#include <glob.h>
#include <limits.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "platform/base/osboundary.h"
#include "zuka/shell/app_core.h"
#include "zuka/document/doc.h"
#include "zuka/settings/file_path.h"
#include "zuka/vi/vi_messages.h"
#include "zuka/view/view.h"
#include "zuka/vi/ex.h"
#include "zuka/vi/ex_files.h"

namespace {

using vi::kNoHomeDir;

// 現ドキュメントはファイル名を持っていません。
constexpr const char* kNoDocName = "\x8c\xbb\x83\x68\x83\x4c\x83\x85\x83\x81\x83\x93\x83\x67\x82\xcd\x83\x74\x83\x40\x83\x43\x83\x8b\x96\xbc\x82\xf0\x8e\x9d\x82\xc1\x82\xc4\x82\xa2\x82\xdc\x82\xb9\x82\xf1\x81\x42";
// 代替ファイル名が設定されていません。
constexpr const char* kNoAltName = "\x91\xe3\x91\xd6\x83\x74\x83\x40\x83\x43\x83\x8b\x96\xbc\x82\xaa\x90\xdd\x92\xe8\x82\xb3\x82\xea\x82\xc4\x82\xa2\x82\xdc\x82\xb9\x82\xf1\x81\x42";
// スクリプトディレクトリが設定されていません。
constexpr const char* kNoScriptDir = "\x83\x58\x83\x4e\x83\x8a\x83\x76\x83\x67\x83\x66\x83\x42\x83\x8c\x83\x4e\x83\x67\x83\x8a\x82\xaa\x90\xdd\x92\xe8\x82\xb3\x82\xea\x82\xc4\x82\xa2\x82\xdc\x82\xb9\x82\xf1\x81\x42";
// '%s': ファイル名が長すぎます。
constexpr const char* kNameTooLong = "'%s': \x83\x74\x83\x40\x83\x43\x83\x8b\x96\xbc\x82\xaa\x92\xb7\x82\xb7\x82\xac\x82\xdc\x82\xb7\x81\x42";

// Plain ASCII ranges, so the result doesn't depend on the locale and a Shift-JIS lead byte ends a
// directory alias.
bool IsLetterOrDigit(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9'); }

// One word for /bin/sh: single quotes around it, a quote inside as '\''.
std::string ShellWord(const std::string& text) {
    // Inside single quotes the shell expands nothing, so blanks, `$` and wildcards stay literal:
    // `it's` becomes `'it'\''s'`. An empty text gives `''`, which the shell still counts as an
    // argument.
    std::string out = "'";
    for (const char c : text) {
        if (c == '\'') out += "'\\''";
        else out.push_back(c);
    }
    out.push_back('\'');
    return out;
}

// Joined in order, dir, name and ext give back the path that was split; the macros that swap the
// extension rely on this.
struct PathParts {
    std::string dir;   // with its trailing '/', empty for a bare name
    std::string name;  // without the extension
    std::string ext;   // with its dot
};

PathParts Split(const std::string& path) {
    PathParts parts;
    const std::size_t slash = path.rfind('/');
    std::string file = path;
    if (slash != std::string::npos) {
        parts.dir = path.substr(0, slash + 1);
        file = path.substr(slash + 1);
    }
    // Only the last dot of the last component counts, and not one in front: "/u/a.tar.gz" gives
    // "/u/", "a.tar" and ".gz", while ".profile" is all name with no extension.
    const std::size_t dot = file.rfind('.');
    if (dot != std::string::npos && dot > 0) {
        parts.name = file.substr(0, dot);
        parts.ext = file.substr(dot);
    } else {
        parts.name = file;
    }
    return parts;
}

// The letters that make a macro after "&".
bool IsMacroLetter(char c) { return c && std::string_view("fnedvp.ch").find(c) != std::string_view::npos; }

// Takes the path in the system's encoding, since the limits count those bytes and not the
// Shift-JIS ones. PATH_MAX includes the closing NUL, hence `>=`, whereas NAME_MAX does not, hence
// `>` for each component between slashes.
bool NameFitsSystem(const std::string& path) {
    if (path.size() >= PATH_MAX) return false;
    std::size_t start = 0;
    while (start <= path.size()) {
        const std::size_t slash = path.find('/', start);
        const std::size_t end = slash == std::string::npos ? path.size() : slash;
        if (end - start > NAME_MAX) return false;
        if (slash == std::string::npos) break;
        start = slash + 1;
    }
    return true;
}

}  // namespace


bool PathExists(const std::string& path, bool* isDirectory) {
    std::string os;
    struct stat st;
    // An empty name, one that cannot be converted and one that stat refuses all count as not
    // there. stat follows symbolic links, so a link whose target is gone is absent too.
    // *isDirectory is written only on success; the caller's value stays otherwise.
    if (path.empty() || !SjisToOs(path, os) || stat(os.c_str(), &st) != 0) return false;
    if (isDirectory) *isDirectory = S_ISDIR(st.st_mode);
    return true;
}

// Expands in one pass from left to right; what an expansion inserts is not scanned again, so a `%`
// inside a file name stays as it is. With the document /u/a.c, `%.bak &n` gives `/u/a.c.bak a`, or
// `'/u/a.c'.bak 'a'` for the shell. *out is cleared first, so `text` must not point into it, and
// after a failure it may hold a partial result.
bool CZukaView::ExpandFileMacros(std::string* out, const char* text, std::string* error, bool forShell) {
    out->clear();
    const CZukaDoc* doc = GetDocument();
    const std::string path = doc ? doc->GetPathName() : std::string();
    const PathParts parts = Split(path);
    // Tells whether the previous character belongs to the current word; `~` is a directory alias
    // only where this is false.
    bool inWord = false;
    // The quotes of the user's own line that are open where a macro stands: a name put there must
    // stay inside them, or its characters would reach the shell as syntax.
    char quote = 0;
    const char* p = text ? text : "";
    // Appends an expansion: as it is, or for the shell as one quoted word, or escaped for the quotes
    // it stands in.
    auto expansion = [&](const std::string& value) {
        if (!forShell) {
            *out += value;
        } else if (quote == '\'') {
            // A single quote can't be escaped inside single quotes, so the user's quote is closed,
            // an escaped one added and the quote opened again.
            for (const char v : value) *out += v == '\'' ? std::string("'\\''") : std::string(1, v);
        } else if (quote == '"') {
            for (const char v : value) {
                // These four characters keep a meaning for the shell inside double quotes. In `"x
                // %"` a file a$b comes out as `"x a\$b"`.
                if (v == '$' || v == '`' || v == '"' || v == '\\') out->push_back('\\');
                out->push_back(v);
            }
        } else {
            *out += ShellWord(value);
        }
        inWord = true;
    };
    while (*p) {
        // A lone macro in the user's double quotes: the quotes go, the quoted word stands for them.
        if (forShell && quote == 0 && p[0] == '"') {
            const char* m = p + 1;
            std::size_t length = 0;
            // The length of the macro after the quote: 1 for `%` or `#`, 2 for `&` and its letter.
            // A doubled `%%` or `##` stands for the character itself and is left to the ordinary
            // path below.
            if ((*m == '%' && m[1] != '%') || (*m == '#' && m[1] != '#')) length = 1;
            else if (*m == '&' && IsMacroLetter(m[1])) length = 2;
            if (length && m[length] == '"') {
                // The recursive call clears its output, so it gets a string of its own. It starts
                // with no quote open and therefore returns one single-quoted word; the user's
                // closing quote is skipped with the macro, and `quote` stays 0.
                std::string inner;
                if (!ExpandFileMacros(&inner, std::string(m, length).c_str(), error, true)) return false;
                *out += inner;
                inWord = true;
                p = m + length + 1;
                continue;
            }
        }
        const char c = *p;
        if (c == '%') {
            if (p[1] == '%') {
                out->push_back('%');
                p += 2;
                inWord = true;
                continue;
            }
            // Only `%` insists on a file name here; the `&` macros of a document without one
            // expand from empty parts.
            if (path.empty()) {
                *error = kNoDocName;
                return false;
            }
            expansion(path);
            ++p;
        } else if (c == '#') {
            if (p[1] == '#') {
                out->push_back('#');
                p += 2;
                inWord = true;
                continue;
            }
            if (ZukaAppCore().m_previousFile.empty()) {
                *error = kNoAltName;
                return false;
            }
            expansion(ZukaAppCore().m_previousFile);
            ++p;
        } else if (c == '&') {
            const char m = p[1];
            // A `&` at the very end has no letter to select a macro and stays as typed.
            if (m == '\0') {
                out->push_back('&');
                ++p;
                inWord = true;
                continue;
            }
            std::string dir = parts.dir;
            // The directory without its trailing '/', unless that would leave nothing of the root.
            if (dir.size() > 2 && dir.back() == '/') dir.pop_back();
            switch (m) {
            case 'f': expansion(parts.name + parts.ext); break;
            case 'n': expansion(parts.name); break;
            // The extension goes in without its dot: ".cpp" gives "cpp".
            case 'e': expansion(parts.ext.empty() ? std::string() : parts.ext.substr(1)); break;
            case 'd': expansion(dir); break;
            case 'v': expansion(std::string()); break;  // no drives here
            case 'p': expansion(path); break;
            // Ends in the dot so that the user can type another extension right behind it: for
            // /u/a.c, `&.txt` gives /u/a.txt.
            case '.': expansion(parts.dir + parts.name + "."); break;
            case 'c': expansion(parts.dir + parts.name + ".cpp"); break;
            case 'h': expansion(parts.dir + parts.name + ".h"); break;
            default:
                // Any other character loses the `&` in front of it, which makes `&&` the way to
                // write a single `&`.
                out->push_back(m);
                inWord = true;
                break;
            }
            p += 2;
        } else if (c == '~' && !inWord) {
            const char* q = p + 1;
            while (IsLetterOrDigit(*q)) ++q;
            // An alias must run up to a slash, a backslash or the end of the text. In `~ x` or
            // `~a.c` the tilde is therefore an ordinary character, and the rest is read on from
            // there.
            if (*q != '\0' && *q != '/' && *q != '\\') {
                out->push_back('~');
                ++p;
                inWord = true;
                continue;
            }
            const std::string alias(p + 1, q);
            std::string dir;
            if (alias.empty()) {
                dir = ZukaAppCore().m_pOptions->homeDir;
                if (dir.empty()) {
                    *error = kNoHomeDir;
                    return false;
                }
            } else if (alias == "zs") {
                dir = ZukaAppCore().m_pOptions->scriptDir;
                if (dir.empty()) {
                    *error = kNoScriptDir;
                    return false;
                }
            } else {
                ZukaAppCore().m_settings.ResolveDirAlias(alias.c_str(), dir);
            }
            expansion(dir);
            // Stops at the separator, which the next round copies: with the home directory
            // /home/u, `~/x` gives /home/u/x.
            p = q;
        } else {
            // A double quote counts as a word start like a blank, so `"~/my file"` still has its
            // tilde expanded. A single quote does not, and `'~/x'` keeps it.
            inWord = !(c == ' ' || c == '\t' || c == '"');
            if (forShell) {
                // Both characters are copied at once, so `\"` doesn't change the quote state and
                // `\%` doesn't start a macro. Within single quotes a backslash is an ordinary
                // character to the shell and gets no such treatment.
                if (c == '\\' && quote != '\'' && p[1]) {
                    // An escaped character is the user's, quote or not.
                    out->push_back(c);
                    out->push_back(p[1]);
                    p += 2;
                    continue;
                }
                // A quote of the other kind inside an open one is plain text: the apostrophe in
                // `"it's %"` leaves the double quote open, and the path is escaped for that.
                if ((c == '\'' || c == '"') && (quote == 0 || quote == c)) quote = quote ? 0 : c;
            }
            out->push_back(c);
            ++p;
        }
    }
    if (!forShell && out->size() > 2 && out->front() == '"' && out->back() == '"')
        *out = out->substr(1, out->size() - 2);
    return true;
}

bool ExpandFileArguments(std::vector<std::string>* out, const char* text, std::string* error) {
    out->clear();
    std::vector<std::string> words;
    std::string word;
    // `any` records that a word has begun, even if only by a quote. Quotes group but are dropped:
    // `a.c "b c.h"` gives the words `a.c` and `b c.h`. A quote left open runs to the end of the
    // text.
    bool quoted = false, any = false;
    for (const char* p = text ? text : ""; ; ++p) {
        const char c = *p;
        if (c == '\0' || (!quoted && (c == ' ' || c == '\t'))) {
            if (any) words.push_back(word);
            word.clear();
            any = false;
            if (c == '\0') break;
            continue;
        }
        if (c == '"') {
            quoted = !quoted;
            any = true;
            continue;
        }
        word.push_back(c);
        any = true;
    }
    const std::string cwd = CurrentDirectorySjis();
    for (const std::string& w : words) {
        // A pair of quotes with nothing between them makes an empty word, which names no file.
        if (w.empty()) continue;
        std::string os;
        if (!SjisToOs(w, os, error)) return false;
        if (!NameFitsSystem(os)) {
            // Refused whole: a cut name would be another file's.
            char message[PATH_MAX + 128];
            std::snprintf(message, sizeof message, kNameTooLong, w.substr(0, 200).c_str());
            *error = message;
            return false;
        }
        // Relative names are joined to the folder read once above, so the paths handed out don't
        // depend on a later change of directory. The name must not be empty, as its first
        // character is read.
        auto full = [&](const std::string& name) { return name[0] == '/' ? name : cwd + "/" + name; };
        struct stat st;
        // A name that is there is taken byte for byte, whatever wildcard characters it holds.
        if (lstat(os.c_str(), &st) == 0) {
            out->push_back(full(w));
            continue;
        }
        glob_t found{};
        // Without flags, glob returns its matches sorted and reports a pattern that matches
        // nothing as an error, so such a word adds no path. The caller tells this from a failure
        // by the true result with an empty list.
        if (glob(os.c_str(), 0, nullptr, &found) == 0) {
            for (std::size_t i = 0; i < found.gl_pathc; ++i) {
                std::string name;
                if (!OsToSjis(found.gl_pathv[i], name)) continue;  // a name Shift-JIS cannot hold
                const std::size_t slash = name.rfind('/');
                const std::string last = slash == std::string::npos ? name : name.substr(slash + 1);
                // A pattern such as `.*` also matches the folder itself and its parent, which are
                // not files to open.
                if (last == "." || last == "..") continue;
                out->push_back(full(name));
            }
        }
        globfree(&found);
    }
    return true;
}

void CZukaAppCore::EditFiles(const char* text, const std::string& currentFile) {
    // A copy first: the previous-file command hands in the previous file's own text, which the next
    // line replaces.
    const std::string name = text ? text : "";
    // Replaced before the arguments are examined, so the current file becomes the previous one
    // even if nothing is opened below.
    m_previousFile = currentFile;
    std::vector<std::string> files;
    std::string error;
    if (!ExpandFileArguments(&files, name.c_str(), &error)) {
        SetStatusText(error);
        return;
    }
    for (const std::string& file : files) OpenDocumentFile(file.c_str());
    if (!files.empty()) return;
    char report[PATH_MAX + 64];
    // Nothing matched. With `*` or `?` the text was meant as a pattern, and opening it would start
    // a document of that literal name; any other text is taken whole as the name of a new file.
    if (name.find_first_of("*?") != std::string::npos) {
        std::snprintf(report, sizeof report, "'%s': no such file.", name.c_str());
        SetStatusText(report);
        return;
    }
    if (name.empty()) return;
    // Asked before the open, so the answer can't be affected by anything the open does to the
    // file. The report appears only if the open succeeded.
    const bool there = PathExists(name);
    if (OpenDocumentFile(name.c_str()) && !there) {
        std::snprintf(report, sizeof report, "'%s': new file.", name.c_str());
        SetStatusText(report);
    }
}

void InstallExFileSeams() {
    // The seam takes its output parameters last and the method takes them first, so the order
    // changes here. Read and its file-name helper test this pointer and use the argument
    // unexpanded while it is empty. Without a view the call fails and leaves *error untouched.
    ExServices().expandFileMacros = [](CZukaView* view, const char* text, bool forShell, std::string* out,
                                       std::string* error) {
        return view ? view->ExpandFileMacros(out, text, error, forShell) : false;
    };
}
