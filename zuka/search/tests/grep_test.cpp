// grep through the real application started offscreen: the engine against GNU grep over a generated
// tree of every character code and line end (given UTF-8 copies made by iconv), the scan's edge cases,
// the exact run text in the Output window, the open-documents grep, stopping a held run, the dialog,
// the folder and drive lists, the file-type list and the ex command's arguments.
#include <QAbstractButton>
#include <QComboBox>
#include <QCoreApplication>
#include <QImage>
#include <QKeyEvent>
#include <QPixmap>
#include <QWidget>

#include <fnmatch.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cstdio>
#include <filesystem>
#include <functional>
#include <map>
#include <random>
#include <regex>
#include <set>
#include <string>
#include <tuple>
#include <vector>

#include <gtest/gtest.h>

#include "platform/base/hooks.h"
#include "platform/base/osboundary.h"
#include "platform/ui/dialogs/dialog.h"
#include "zkfind/zkfind.h"
#include "zuka/app/app.h"
#include "zuka/app/main_frame.h"
#include "zuka/app/tests/app_harness.h"
#include "zuka/document/doc.h"
#include "zuka/document/file_reader.h"
#include "zuka/search/folder_list.h"
#include "zuka/search/grep.h"
#include "zuka/search/grep_dialog.h"
#include "zuka/search/output.h"
#include "zuka/search/search.h"
#include "zuka/settings/app_options.h"
#include "zuka/settings/res_word_set.h"
#include "zuka/view/view.h"

using namespace apptest;
namespace fs = std::filesystem;

namespace {

// ---- Helpers -------------------------------------------------------------------------------------------

ProcessResult RunTool(const std::vector<std::string>& argv, const std::string& input = {}, const char* locale = "C") {
    std::vector<std::string> env = EnvironmentWithout({"LC_ALL", "LANG", "LC_CTYPE"});
    env.push_back(std::string("LC_ALL=") + locale);
    return RunProcess(argv, env, input);
}

std::string IconvTool(const std::string& bytes, const char* from, const char* to) {
    const ProcessResult r = RunTool({"iconv", "-f", from, "-t", to}, bytes);
    EXPECT_EQ(r.status, 0) << from << " -> " << to;
    return r.output;
}

std::string RepeatText(const std::string& text, int times) {
    std::string out;
    for (int i = 0; i < times; ++i) out += text;
    return out;
}

// Shift-JIS of a UTF-8 text, by iconv.
std::string Sj(const std::string& utf8) { return IconvTool(utf8, "UTF-8", "CP932"); }


// A text as the Output document holds it: each line end CR LF.
std::string InDocument(const std::string& text) {
    std::string out;
    for (size_t i = 0; i < text.size(); ++i) {
        if (text[i] == '\n' && (i == 0 || text[i - 1] != '\r')) out += '\r';
        out += text[i];
    }
    return out;
}

std::string MaskTime(const std::string& text) {
    return std::regex_replace(text, std::regex(R"(\( *[0-9]+\.[0-9][0-9] sec\.\))"), "(T sec.)");
}

void Click(CDialog* dlg, int id) {
    ASSERT_NE(dlg->GetDlgItem(id), nullptr) << id;
    static_cast<QAbstractButton*>(dlg->GetDlgItem(id)->GetInputWidget())->click();
}
// A key at a control's input widget, as the user's key arrives.
void PressIn(CDialog* dlg, int id, int key) {
    QWidget* input = dlg->GetDlgItem(id)->GetInputWidget();
    input->setFocus();
    QKeyEvent press(QEvent::KeyPress, key, Qt::NoModifier);
    QCoreApplication::sendEvent(input, &press);
    QKeyEvent release(QEvent::KeyRelease, key, Qt::NoModifier);
    QCoreApplication::sendEvent(input, &release);
    Pump();
}
bool Shows(const QImage& image, QRgb color) {
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x)
            if ((image.pixel(x, y) & 0xFFFFFF) == (color & 0xFFFFFF)) return true;
    return false;
}
bool Checked(CDialog* dlg, int id) { return dlg->IsDlgButtonChecked(id) == BST_CHECKED; }
bool Enabled(CDialog* dlg, int id) { return dlg->GetDlgItem(id)->IsWindowEnabled(); }
std::string Text(CDialog* dlg, int id) {
    std::string text;
    dlg->GetDlgItemText(id, text);
    return text;
}

// The matches of a grep: path relative to the folder grepped, line number, line text (Shift-JIS).
using Match = std::tuple<std::string, int, std::string>;
using Matches = std::multiset<Match>;

Matches g_collected;
std::string g_collectRoot;
std::vector<std::string> g_skipped;
void CollectSkipped(const char* path) { g_skipped.push_back(path); }
void Collect(const char* path, int line, const char* start, const char* end) {
    std::string p = path;
    if (p.compare(0, g_collectRoot.size(), g_collectRoot) == 0) p = p.substr(g_collectRoot.size());
    g_collected.insert({p, line, std::string(start, end)});
}

// The engine on the calling thread over a folder, its matches collected.
Matches OurGrep(const std::string& dir, BYTE code, const std::string& pattern, int flags, const std::string& masks,
                bool recurse) {
    g_collected.clear();
    g_collectRoot = dir + "/";
    g_grepMasks = masks;
    g_grepRecurse = recurse;
    g_grepCharCode = code;
    g_grepHideErrors = false;
    g_grepCancel = false;
    g_grepSkipCallback = CollectSkipped;
    ResetGrepWalk();
    EXPECT_TRUE(SetUpGrepSearch(pattern.c_str(), flags, Collect, nullptr)) << pattern;
    const int count = GrepDirectory(dir);
    g_grepFind.reset();
    EXPECT_EQ(count, static_cast<int>(g_collected.size()));
    // Without a callback the run only counts: the same number of lines.
    ResetGrepWalk();
    EXPECT_TRUE(SetUpGrepSearch(pattern.c_str(), flags, nullptr, nullptr));
    EXPECT_EQ(GrepDirectory(dir), count);
    g_grepFind.reset();
    return g_collected;
}

// GNU grep's lines: "path\0number:text" per line.
Matches ParseGrep(const std::string& output, const std::string& root) {
    Matches out;
    size_t pos = 0;
    while (pos < output.size()) {
        size_t nl = output.find('\n', pos);
        if (nl == std::string::npos) nl = output.size();
        const std::string line = output.substr(pos, nl - pos);
        pos = nl + 1;
        const size_t nul = line.find('\0');
        if (nul == std::string::npos) continue;
        std::string path = line.substr(0, nul);
        if (path.compare(0, root.size(), root) == 0) path = path.substr(root.size());
        const size_t colon = line.find(':', nul);
        out.insert({path, std::stoi(line.substr(nul + 1, colon - nul - 1)), line.substr(colon + 1)});
    }
    return out;
}

// Matches shown short: line number, length and the start and end of the text.
std::string Brief(const Matches& m) {
    std::string text;
    for (const auto& [path, line, t] : m) {
        text += "{" + std::to_string(line) + ", " + std::to_string(t.size()) + " bytes \"";
        text += t.size() <= 40 ? t : t.substr(0, 16) + "..." + t.substr(t.size() - 16);
        text += "\"} ";
    }
    return text.empty() ? "none" : text;
}

std::string Describe(const Matches& a, const Matches& b) {
    std::string text;
    int shown = 0;
    for (const Match& m : a)
        if (!b.count(m) && shown++ < 5) text += "  only ours: " + std::get<0>(m) + ":" + std::to_string(std::get<1>(m)) + "\n";
    shown = 0;
    for (const Match& m : b)
        if (!a.count(m) && shown++ < 5)
            text += "  only grep's: " + std::get<0>(m) + ":" + std::to_string(std::get<1>(m)) + "\n";
    return text;
}

// ---- The generated tree --------------------------------------------------------------------------------

struct CodeDir {
    const char* name;     // folder under text/
    const char* iconv;    // the code iconv writes
    BYTE code;            // the grep's code option
    const char* mark;     // a byte-order mark written first
};
constexpr CodeDir kCodeDirs[] = {
    {"sjis", "CP932", kGrepSjis, ""},      {"euc", "EUC-JP", kGrepEuc, ""},
    {"jis", "ISO-2022-JP", kGrepJis, ""},  {"utf8", "UTF-8", kGrepUtf8, ""},
    {"utf8bom", "UTF-8", kGrepUtf8, "\xEF\xBB\xBF"}, {"utf16", "UTF-16LE", kGrepUtf16, "\xFF\xFE"},
};

// Words with trail bytes 0x5C (表, ソ, 能) and kana, kanji and ASCII.
const char* const kWords[] = {"東京", "日本語", "検索", "テスト", "apple", "banana", "line", "データ",
                              "表示", "ソース", "能力", "grep", "12", "345", "かな"};

void Write(const std::string& path, const std::string& bytes) {
    fs::create_directories(fs::path(path).parent_path());
    WriteFile(path, bytes);
}

class Tree {
public:
    static Tree& Get() {
        static Tree tree;
        return tree;
    }
    std::string root, text, copy, bin;

private:
    Tree() {
        root = TestFolder("grep-tree");
        fs::remove_all(root);
        text = root + "/text";
        copy = root + "/copy";
        bin = root + "/bin";
        std::mt19937 rng(20261216);
        int serial = 0;
        for (const CodeDir& c : kCodeDirs) {
            for (int i = 0; i < 24; ++i) {
                const char* ext = i % 3 == 0 ? ".c" : i % 3 == 1 ? ".h" : ".txt";
                const std::string name = (i % 4 == 0 ? "日本語" : "f") + std::to_string(i) + ext;
                const std::string sub = i < 8 ? "" : i < 16 ? "/d1" : "/d1/d2";
                const int lines = i == 5 ? 3000 : 5 + static_cast<int>(rng() % 60);
                AddFile(std::string(c.name) + sub + "/" + name, c, Lines(rng, lines, i == 7), serial++);
            }
            // Files of one line, in each line end and without one; an empty file.
            for (int i = 0; i < 4; ++i) {
                std::vector<std::string> one = Lines(rng, 1, false);
                // "あ " rules Shift-JIS out for the UTF-8 copies, as detection must decide as iconv wrote.
                one[0] = "grep あ 東京 line " + one[0];
                AddFile(std::string(c.name) + "/one" + std::to_string(i) + ".txt", c, one, i);
            }
            AddFile(std::string(c.name) + "/empty.txt", c, {}, 0);
            // Lines astride the edges of 8 KiB blocks: lines of 8,191 to 8,193 bytes and short ones.
            std::vector<std::string> wide;
            for (int n = 0; n < 12; ++n) {
                std::string line = n % 3 == 0 ? "東京 " : n % 3 == 1 ? "apple " : "";
                while (line.size() < static_cast<size_t>(8188 + n % 4)) line += "abc ";
                wide.push_back(line + (n % 2 ? "line" : "grep"));
                wide.push_back(n % 2 ? "" : "12 検索");
            }
            AddFile(std::string(c.name) + "/blocks.txt", c, wide, serial++);
        }
        // Top-level files of the mixed tree: a file greppable only with no subfolders, a dot file.
        AddFile("top.txt", kCodeDirs[0], Lines(rng, 20, false), 1);
        AddFile(".dotfile.txt", kCodeDirs[3], Lines(rng, 20, false), 2);
        AddFile(".hidden/inside.txt", kCodeDirs[0], Lines(rng, 20, false), 3);
        // Links: to a file, back up the tree (a loop), to nothing; and a named pipe.
        for (const std::string& base : {text, copy}) {
            fs::create_directories(base + "/links");
            fs::create_symlink("../sjis/f1.h", base + "/links/tofile.txt");
            fs::create_directory_symlink("..", base + "/links/loop");
            fs::create_symlink("nowhere.txt", base + "/links/dangling.txt");
            EXPECT_EQ(::mkfifo((base + "/links/fifo.txt").c_str(), 0600), 0);
        }
        // Binary files: random bytes without CR, LF kept, the pattern after a byte that leads nothing.
        for (int i = 0; i < 6; ++i) {
            std::string bytes;
            for (int n = 0; n < 20000 + i * 3000; ++n) {
                unsigned char b = static_cast<unsigned char>(rng() % 256);
                if (b == '\r' || b == 0x1A) b = '\n';
                bytes += static_cast<char>(b);
                if (rng() % 700 == 0) bytes += "aQZXJWK";
            }
            Write(bin + "/b" + std::to_string(i) + ".bin", bytes);
        }
    }

    std::vector<std::string> Lines(std::mt19937& rng, int count, bool longLine) {
        std::vector<std::string> lines;
        for (int n = 0; n < count; ++n) {
            std::string line;
            const int words = static_cast<int>(rng() % 8);
            for (int w = 0; w < words; ++w) {
                if (w) line += ' ';
                line += kWords[rng() % std::size(kWords)];
            }
            lines.push_back(line);
        }
        if (longLine) {
            std::string big;
            while (big.size() < 100000) big += "abcdefghij";
            lines.push_back(big + "東京");
        }
        return lines;
    }

    // The file in its code, line end and ending, and its UTF-8 copy made by iconv.
    void AddFile(const std::string& rel, const CodeDir& c, const std::vector<std::string>& lines, int serial) {
        static constexpr const char* kEnds[] = {"\n", "\r\n", "\r"};
        const char* end = kEnds[serial % 3];
        std::string utf8;
        for (size_t i = 0; i < lines.size(); ++i) {
            utf8 += lines[i];
            if (i + 1 < lines.size() || serial % 4 != 1) utf8 += end;  // some files lack the final line end
        }
        const bool ctrlZ = c.code != kGrepUtf16 && serial % 5 == 2;
        std::string native = c.mark + IconvTool(utf8, "UTF-8", c.iconv) + (ctrlZ ? "\x1a" : "");
        Write(text + "/" + rel, native);
        // The copy: from the native bytes without mark and Ctrl+Z, each line end an LF, so that its
        // lines are the lines the editor shows (GNU grep's $ never matches before a CR).
        std::string body = native.substr(std::strlen(c.mark), native.size() - std::strlen(c.mark) - (ctrlZ ? 1 : 0));
        std::string back = IconvTool(body, c.iconv, "UTF-8");
        if (std::string(end) == "\r\n") back = std::regex_replace(back, std::regex("\r\n"), "\n");
        if (std::string(end) == "\r")
            for (char& ch : back)
                if (ch == '\r') ch = '\n';
        Write(copy + "/" + rel, back);
    }
};

Matches GnuGrep(const std::string& dir, const std::string& pattern, bool regex, const std::string& masks,
                bool recurse, bool binary, bool ignoreCase = false, const char* locale = "C") {
    std::vector<std::string> argv{"grep", "-n", "-Z", "-s", "-D", "skip"};
    if (binary) argv.push_back("-a");
    if (ignoreCase) argv.push_back("-i");
    argv.push_back(regex ? "-E" : "-F");
    argv.push_back("-e");
    argv.push_back(pattern);
    std::vector<std::string> maskList;
    for (size_t s = 0; s <= masks.size();) {
        size_t semi = masks.find(';', s);
        if (semi == std::string::npos) semi = masks.size();
        maskList.push_back(masks.substr(s, semi - s));
        s = semi + 1;
    }
    if (recurse) {
        argv.insert(argv.begin() + 1, {"-R", "--exclude-dir=.*"});
        for (const std::string& m : maskList)
            if (m != "*") argv.push_back("--include=" + m);
        argv.push_back(dir);
    } else {
        argv.insert(argv.begin() + 1, {"-H", "-d", "skip"});
        for (const auto& e : fs::directory_iterator(dir)) {
            const std::string name = e.path().filename().string();
            for (const std::string& m : maskList)
                if (fnmatch(m.c_str(), name.c_str(), 0) == 0) {
                    argv.push_back(e.path().string());
                    break;
                }
        }
    }
    const ProcessResult r = RunTool(argv, {}, locale);
    EXPECT_TRUE(r.status == 0 || r.status == 1 || r.status == 2) << r.status;
    return ParseGrep(binary ? r.output : IconvTool(r.output, "UTF-8", "CP932"), dir + "/");
}

// Our lines of CR LF text keep their CR; the copy's lines end in LF alone.
Matches WithoutCr(const Matches& m) {
    Matches out;
    for (auto [path, line, text] : m) {
        if (!text.empty() && text.back() == '\r') text.pop_back();
        out.insert({path, line, text});
    }
    return out;
}

class GrepTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        s_started = StartApp({});
        char cwd[4096];
        s_cwd = ::getcwd(cwd, sizeof cwd) ? cwd : "/";
    }
    static void TearDownTestSuite() { StopApp(); }
    void SetUp() override {
        ASSERT_TRUE(s_started);
        // Saving the settings asks for the reserved-word folder when none is set: cancelled.
        UiHooks hooks = InstallUiHooks(UiHooks{});
        m_hooks = hooks;
        hooks.folderPrompt = [](HWND, FolderPrompt&) { return false; };
        InstallUiHooks(hooks);
        const CAppOptions& o = *theApp.m_pOptions;
        m_saved = {o.findOptions, o.fazyOptions, o.grepCharCode};
    }
    void TearDown() override {
        InstallUiHooks(m_hooks);
        CAppOptions& o = *theApp.m_pOptions;
        o.findOptions = m_saved.findOptions;
        o.fazyOptions = m_saved.fazyOptions;
        o.grepCharCode = m_saved.grepCharCode;
        if (::chdir(s_cwd.c_str()) != 0) ADD_FAILURE() << "chdir back";
    }
    static CZukaView* Open(const std::string& path, const std::string& bytes) {
        WriteFile(path, bytes);
        ZukaApp().noDelayedRead = true;
        CZukaDoc* doc = theApp.OpenDocumentFile(path.c_str());
        EXPECT_NE(doc, nullptr);
        Pump();
        return doc ? dynamic_cast<CZukaView*>(doc->GetFirstView()) : nullptr;
    }
    static void CloseAll() {
        for (CZukaDoc* doc : theApp.Documents()) {
            doc->SetModifiedFlag(FALSE);
            if (doc != theApp.m_pOutputDoc) doc->OnCloseDocument();
        }
        Pump();
    }
    // A grep run as the dialog and the ex command start it.
    static void Run(const std::string& pattern, int flags, const char* dir, const char* masks) {
        ASSERT_TRUE(SetUpGrepSearch(pattern.c_str(), flags, WriteGrepMatch, ShowGrepProgress));
        theApp.RunGrep(pattern, dir, masks);
    }
    static inline bool s_started = false;
    static inline std::string s_cwd;
    struct {
        DWORD findOptions, fazyOptions;
        BYTE grepCharCode;
    } m_saved{};
    UiHooks m_hooks;
};

// ---- Against GNU grep ----------------------------------------------------------------------------------

TEST_F(GrepTest, MatchingLinesEqualGnuGrepOverEveryCodeLineEndAndLink) {
    Tree& t = Tree::Get();
    MessageBoxScript boxes([](const std::string&, UINT) { return IDOK; });
    g_skipped.clear();
    struct Case {
        std::string sub;  // folder under text/ (empty: the whole mixed tree)
        BYTE code;
        const char* pattern;  // UTF-8
        bool regex;
        const char* masks;
        bool recurse;
        bool ignoreCase = false;
    };
    std::vector<Case> cases = {
        {"", kGrepDetect, "東京", false, "*", true},
        {"", kGrepDetect, "[0-9][0-9] (apple|line)", true, "*.c;*.h", true},
        {"", kGrepDetect, "表示", false, "*.txt", false},
        {"", kGrepDetect, "ソース 能力", false, "日本語*", true},
        // Anchors at every line start and end, whatever the line end; empty lines; case folding.
        {"", kGrepDetect, "^東京", true, "*", true},
        {"", kGrepDetect, "(apple|line|grep)$", true, "*", true},
        {"", kGrepDetect, "^$", true, "*", true},
        {"", kGrepDetect, "^(grep|12|[0-9]+) ", true, "*", true},
        {"", kGrepDetect, "^[a-z]+ (東京|データ)$", true, "*", true},
        {"", kGrepDetect, "(APPLE|Banana)", true, "*", true, true},
        {"", kGrepDetect, "GREP あ 東京", false, "*", true, true},
    };
    for (const CodeDir& c : kCodeDirs) {
        cases.push_back({c.name, c.code, "検索", false, "*", true});
        cases.push_back({c.name, c.code, "(line|grep) [0-9]+", true, "*.txt;*.c", true});
        cases.push_back({c.name, c.code, "データ", false, "*", false});
        cases.push_back({c.name, c.code, "^(東京|apple) ", true, "*", true});
        cases.push_back({c.name, c.code, "^$", true, "*", true});
        cases.push_back({c.name, c.code, "[0-9]$", true, "*", true});
    }
    for (const Case& c : cases) {
        SCOPED_TRACE(c.sub + " " + c.pattern + " " + c.masks);
        const std::string ours = c.sub.empty() ? t.text : t.text + "/" + c.sub;
        const std::string theirs = c.sub.empty() ? t.copy : t.copy + "/" + c.sub;
        const int flags = (c.regex ? FIND_REGEX : 0) | (c.ignoreCase ? FIND_IGNORE_CASE : 0);
        const Matches a = WithoutCr(OurGrep(ours, c.code, Sj(c.pattern), flags, Sj(c.masks), c.recurse));
        const Matches b = GnuGrep(theirs, c.pattern, c.regex, c.masks, c.recurse, false, c.ignoreCase);
        EXPECT_FALSE(b.empty());
        EXPECT_TRUE(a == b) << a.size() << " against " << b.size() << "\n" << Describe(a, b);
    }
    // The dangling link was the one file that could not be opened: told to the run, never in a box.
    EXPECT_TRUE(boxes.texts.empty());
    bool dangling = false;
    for (const std::string& path : g_skipped) {
        EXPECT_NE(path.find("links/dangling.txt"), std::string::npos) << path;
        dangling = true;
    }
    EXPECT_TRUE(dangling);

    // Binary files in the Shift-JIS code against grep -a.
    const Matches a = OurGrep(t.bin, kGrepSjis, "QZXJWK", 0, "*.bin", false);
    const Matches b = GnuGrep(t.bin, "QZXJWK", false, "*.bin", false, true);
    EXPECT_FALSE(b.empty());
    EXPECT_TRUE(a == b) << a.size() << " against " << b.size() << "\n" << Describe(a, b);
}

// Each line is judged alone: a negated set never takes the line end, and an escaped backslash before $
// is a backslash with the anchor after it. In every code, against GNU grep of the UTF-8 copy.
TEST_F(GrepTest, EachLineIsJudgedAloneAndAnEscapedBackslashKeepsTheAnchor) {
    const std::string utf8 =
        "a\na\nx \\\ny \\\\\nz \\$\n\xe3\x80\x8c\xe9\x96\x8b\xe3\x81\x8d\n\xe9\x96\x89\xe3\x81\x98\xe3\x80\x8d\n"
        "\xe3\x80\x8c\xe4\xb8\x80\xe8\xa1\x8c\xe3\x80\x8d\xe3\x81\xa7\xe3\x81\x99\n\xe8\xa1\xa8\\\n";
    /* a, a, x \, y \\, z \$, 「開き, 閉じ」, 「一行」です, 表\ (its trail byte 0x5C in Shift-JIS) */
    const std::string theirs = TestFolder("grep-lines-utf8");
    WriteFile(theirs + "/t.txt", utf8);
    struct Code {
        const char* sub;
        const char* iconv;
        BYTE code;
    };
    for (const Code& c : {Code{"sjis", "CP932", kGrepSjis}, Code{"euc", "EUC-JP", kGrepEuc}, Code{"utf8", "UTF-8", kGrepUtf8},
                          Code{"detect", "EUC-JP", kGrepDetect}}) {
        const std::string dir = TestFolder(std::string("grep-lines-") + c.sub);
        WriteFile(dir + "/t.txt", IconvTool(utf8, "UTF-8", c.iconv));
        for (const char* pattern : {"[^a]", "\\\\$", "[\\\\]$", "\\$", "\xe3\x80\x8c[^\xe3\x80\x8d]*\xe3\x80\x8d", "a$"}) {
            SCOPED_TRACE(std::string(c.sub) + " " + pattern);
            const Matches a = OurGrep(dir, c.code, Sj(pattern), FIND_REGEX, "*", false);
            // GNU grep reads the UTF-8 copy by characters only in a UTF-8 locale.
            const Matches b = GnuGrep(theirs, pattern, true, "*", false, false, false, "C.UTF-8");
            EXPECT_TRUE(a == b) << a.size() << " against " << b.size() << "\n" << Describe(a, b);
        }
    }
}

// EUC-JP's three-byte characters that the code page holds are found as the code page's characters: 髙
// as EUC-JP-MS writes it, and ～ in both of its EUC-JP forms (0xA1C1, and 0x8FA2B7 as EUC-JP writes U+FF5E).
TEST_F(GrepTest, ThreeByteCharactersOfEucJpAreFoundAsTheirCodes) {
    const std::string dir = TestFolder("grep-euc3");
    WriteFile(dir + "/ms.txt", IconvTool("a\n\xe9\xab\x99\xe6\xa9\x8b\n" /* 髙橋 */ "b\n", "UTF-8", "EUC-JP-MS"));
    WriteFile(dir + "/tilde.txt", "\xa1\xc1 x\n-\n\x8f\xa2\xb7 y\n");
    for (BYTE code : {kGrepEuc, kGrepDetect}) {
        SCOPED_TRACE(int(code));
        const Matches kanji = OurGrep(dir, code, Sj("\xe9\xab\x99") /* 髙 */, 0, "ms.txt", false);
        EXPECT_EQ(kanji, (Matches{{"ms.txt", 2, Sj("\xe9\xab\x99\xe6\xa9\x8b")}}));
        const Matches tilde = OurGrep(dir, code, "\x81\x60" /* ～ */, 0, "tilde.txt", false);
        EXPECT_EQ(tilde, (Matches{{"tilde.txt", 1, "\x81\x60 x"}, {"tilde.txt", 3, "\x81\x60 y"}}));
    }
}

// A fresh profile greps each file in the code it is in: over the UTF-8 files the hits are GNU grep's.
TEST_F(GrepTest, AFreshProfileGrepsUtf8FilesHitForHitAsGnuGrep) {
    const BYTE code = theApp.m_pOptions->grepCharCode;
    EXPECT_EQ(code, kGrepDetect);
    Tree& t = Tree::Get();
    for (const char* pattern : {"東京", "データ"}) {
        SCOPED_TRACE(pattern);
        const Matches a = WithoutCr(OurGrep(t.text + "/utf8", code, Sj(pattern), 0, "*", true));
        const Matches b = GnuGrep(t.copy + "/utf8", pattern, false, "*", true, false);
        EXPECT_FALSE(b.empty());
        EXPECT_TRUE(a == b) << a.size() << " against " << b.size() << "\n" << Describe(a, b);
    }
}

// ---- The scan's own cases ------------------------------------------------------------------------------

TEST_F(GrepTest, ScanReportsEachLineOnceWithItsNumberAndText) {
    const std::string dir = TestFolder("grep-scan");
    const std::string kTokyoUtf8 = "\xE6\x9D\xB1\xE4\xBA\xAC\n";  // 東京 and LF
    struct Case {
        const char* name;
        std::string bytes;
        BYTE code;
        const char* pattern;
        int flags;
        std::vector<std::pair<int, std::string>> expected;
    };
    std::string big(100000, 'x');
    std::string manyLines;
    for (int i = 1; i <= 2000; ++i) manyLines += (i % 250 == 0 ? "hit " : "line ") + std::to_string(i) + "\n";
    std::vector<std::pair<int, std::string>> manyHits;
    for (int i = 250; i <= 2000; i += 250) manyHits.push_back({i, "hit " + std::to_string(i)});
    // Lines of every length from 2 to 42 bytes parted by lone CRs, so that a CR falls on each place of the
    // blocks the line ends are looked at in; the last ends in CR LF.
    const std::string pad(40, '-');  // more than one block of the scans before what follows
    std::string loneCrs;
    std::vector<std::pair<int, std::string>> loneCrLines;
    for (int n = 0; n <= 40; ++n) {
        const std::string line = "kk" + std::string(n, 'a');
        loneCrs += line + (n < 40 ? "\r" : "\r\n");
        loneCrLines.push_back({n + 1, n < 40 ? line : line + "\r"});
    }
    const std::vector<Case> cases = {
        {"no final line end", "a\nxyz b", kGrepSjis, "xyz", 0, {{2, "xyz b"}}},
        {"trailing Ctrl+Z", "a\nxyz\x1a", kGrepSjis, "xyz", 0, {{2, "xyz"}}},
        {"Ctrl+Z inside stays", "x\x1az\n", kGrepSjis, "z", 0, {{1, "x\x1az"}}},
        {"CR ends", "a\rxyz\rb\r", kGrepSjis, "xyz", 0, {{2, "xyz"}}},
        {"CR LF ends keep the CR", "a\r\nxyz\r\n", kGrepSjis, "xyz", 0, {{2, "xyz\r"}}},
        {"CR CR LF ends", "a\r\r\nxyz\r\r\n", kGrepSjis, "xyz", 0, {{2, "xyz\r\r"}}},
        {"two matches, one report", "xyz xyz\n", kGrepSjis, "xyz", 0, {{1, "xyz xyz"}}},
        // A file's lines are the lines the editor shows, no more: none past the last line end, none in
        // an empty file.
        {"no empty line past the last", "a\nb\n", kGrepSjis, "^$", FIND_REGEX, {}},
        {"an empty file has no line", "", kGrepSjis, "^$", FIND_REGEX, {}},
        {"x* matches each line once", "a\n\nb\n", kGrepSjis, "x*", FIND_REGEX, {{1, "a"}, {2, ""}, {3, "b"}}},
        {"empty lines inside", "a\n\n\nb", kGrepSjis, "^$", FIND_REGEX, {{2, ""}, {3, ""}}},
        // ^ at every line start and $ at every line end, whatever came before in the block.
        {"^ at each line start", "#a\n#b\nc #d\n#e", kGrepSjis, "^#", FIND_REGEX, {{1, "#a"}, {2, "#b"}, {4, "#e"}}},
        {"$ before each LF", "ab\ncb\nbc\nb", kGrepSjis, "b$", FIND_REGEX, {{1, "ab"}, {2, "cb"}, {4, "b"}}},
        {"$ before each CR LF", "ab\r\ncb\r\nbc\r\n", kGrepSjis, "b$", FIND_REGEX, {{1, "ab\r"}, {2, "cb\r"}}},
        {"^...$ on each line", "ab\nab\nxab\n", kGrepSjis, "^ab$", FIND_REGEX, {{1, "ab"}, {2, "ab"}}},
        // CR-only files: lines end at each CR, which is no part of them.
        {"^ after each CR", "x1\rx2\ry3\rx4", kGrepSjis, "^x", FIND_REGEX, {{1, "x1"}, {2, "x2"}, {4, "x4"}}},
        {"$ before each CR", "a1\ra2\r", kGrepSjis, "[0-9]$", FIND_REGEX, {{1, "a1"}, {2, "a2"}}},
        {"a final CR the only line end", "only line\r", kGrepSjis, "line$", FIND_REGEX, {{1, "only line"}}},
        {"^$ between CRs", "a\r\rb\r", kGrepSjis, "^$", FIND_REGEX, {{2, ""}}},
        // Each line end as the reader takes it, also where the kinds mix.
        {"a lone CR in CR LF text", "a\rb\r\nc\r\n", kGrepSjis, "^[bc]", FIND_REGEX, {{2, "b\r"}, {3, "c\r"}}},
        {"an LF in CR text", "a\rb\nc\r", kGrepSjis, "^c", FIND_REGEX, {{3, "c"}}},
        {"CR CR CR LF", "a\r\r\r\nb\n", kGrepSjis, "^b", FIND_REGEX, {{3, "b"}}},
        {"CR LF across the first read", std::string(131071, 'a') + "\r\nxyz\r\n", kGrepSjis, "^xyz", FIND_REGEX,
         {{2, "xyz\r"}}},
        {"CR CR LF across the first read", std::string(131070, 'a') + "\r\r\nxyz", kGrepSjis, "^$", FIND_REGEX, {}},
        // Lines longer than a megabyte are searched in pieces and reported by their first megabyte
        // and the cut mark; ^ and $ still only at the line's start and end.
        {"a 3 MiB line without a line end", std::string(3 << 20, 'x') + "END", kGrepSjis, "END", 0,
         {{1, std::string(1 << 20, 'x') + kCutLineMark}}},
        {"a long line, then short ones", std::string(2 << 20, 'x') + "\nEND\nx\n", kGrepSjis, "^x", FIND_REGEX,
         {{1, std::string(1 << 20, 'x') + kCutLineMark}, {3, "x"}}},
        {"$ at a long line's end only", std::string(3 << 20, 'y') + "z\r\nyz\r\n", kGrepSjis, "yz$", FIND_REGEX,
         {{1, std::string(1 << 20, 'y') + kCutLineMark}, {2, "yz\r"}}},
        {"^ at a long line's start only", "ab" + std::string(3 << 20, 'x') + "\nxy", kGrepSjis, "^x", FIND_REGEX,
         {{2, "xy"}}},
        {"a long EUC-JP line", RepeatText("\xA4\xA2", 3 << 19) + "END\n", kGrepEuc, "END", 0,
         {{1, RepeatText("\x82\xa0", 1 << 19) + kCutLineMark}}},
        // The code as the reader detects it, over the whole file.
        {"EUC-JP after an ASCII line with CR LF", "abc\r\n\xC5\xEC\xB5\xFE", kGrepDetect, "\x93\x8c\x8b\x9e" /* 東京 */, 0,
         {{2, "\x93\x8c\x8b\x9e"}}},
        {"UTF-8 after 9,000 bytes of ASCII", std::string(900, 'a').append("bcdefghi\r\n").append(std::string(8900, 'z')) +
                                               "\r\n\xE6\x9D\xB1\xE4\xBA\xAC\xE3\x81\x82\r\n",
         kGrepDetect, "\x93\x8c\x8b\x9e", 0, {{3, "\x93\x8c\x8b\x9e\x82\xa0\r"}}},
        {"EUC-JP after 12,000 bytes of ASCII lines", RepeatText("abcd\r\n", 2000) + "\xA4\xA2\r\n\xC5\xEC\xB5\xFE\r\n",
         kGrepDetect, "\x93\x8c\x8b\x9e", 0, {{2002, "\x93\x8c\x8b\x9e\r"}}},
        // Read as EUC-JP, 亜 twice, rather than as half-width kana: the reading that gives text.
        {"CR-only text either code could read: line ends as the file has them", "\xB0\xA1\r\xB0\xA1\r", kGrepDetect,
         "^\x88\x9f$", FIND_REGEX, {{1, "\x88\x9f"}, {2, "\x88\x9f"}}},
        {"JIS two-byte mode ends with its line", "\x1b$B5~\n5~\x1b(B\n", kGrepDetect, "5~", 0, {{2, "5~"}}},
        {"one 100,000-byte line", big + "END\n", kGrepSjis, "END", 0, {{1, big + "END"}}},
        {"numbers across blocks", manyLines, kGrepSjis, "hit", 0, manyHits},
        {"UTF-8 mark found by detection", "\xEF\xBB\xBF\xE6\x9D\xB1\n", kGrepDetect, "\x93\x8c" /* 東 */, 0,
         {{1, "\x93\x8c"}}},
        {"UTF-16 without a mark is not detected", std::string("x\0y\0z\0\n\0", 8), kGrepDetect, "xyz", 0, {}},
        {"UTF-16 with a mark", std::string("\xFF\xFEx\0y\0z\0\r\0\n\0", 12), kGrepDetect, "xyz", 0, {{1, "xyz\r"}}},
        // An ASCII pattern counted without a callback needs the code only where it follows a byte of 0x80
        // or above: after a Shift-JIS lead byte it is no match, after an EUC-JP character it is one.
        {"ASCII after a Shift-JIS lead byte", "\x83return(\r\n\x82\xa0 return(\r\n", kGrepDetect, "return(", 0,
         {{2, "\x82\xa0 return(\r"}}},
        {"ASCII after an EUC-JP character", "\xA4\xA2return(\n", kGrepDetect, "return(", 0,
         {{1, "\x82\xa0return("}}},
        {"ASCII twice on lines parted by a lone CR", "x return(\ry return( \x83return(\n\x82\xa0\n", kGrepDetect,
         "return(", 0, {{1, "x return("}, {2, "y return( \x83return("}}},
        {"ASCII in JIS beside an escape", "\x1b$B5~\x1b(B return(\n", kGrepDetect, "return(", 0,
         {{1, "\x8b\x9e return("}}},
        // Counted without a callback, a pattern that is no regular expression is looked for in the lines as
        // read: a lone CR still ends a line, CR LF and CR CR LF end theirs, a match never spans a CR.
        {"lone CRs part matching lines", "xyz a\rxyz b\r\nxyz c\r\r\nq\rxyz\r", kGrepSjis, "xyz", 0,
         {{1, "xyz a"}, {2, "xyz b\r"}, {3, "xyz c\r\r"}, {5, "xyz"}}},
        {"lone CRs at every place of a block", loneCrs, kGrepSjis, "kk", 0, loneCrLines},
        {"no match across a lone CR", "xy\rz\n", kGrepSjis, "xyz", 0, {}},
        {"a fuzzy pattern beside lone CRs", "\x83\x6d\x83\x6e\r\x82\xcc\r\x82\xcd\r\x82\xcc\x82\xcd\r\n", kGrepSjis,
         "\x82\xcc\x82\xcd" /* のは */, FIND_FOLD_KANA, {{1, "\x83\x6d\x83\x6e"}, {4, "\x82\xcc\x82\xcd\r"}}},
        // A form of the fuzzy pattern's first character as a second byte begins no match: ﾉ (0xC9) in に,
        // after a kana and after a kanji whose second byte is a lead byte; ﾉﾊ itself matches.
        {"a fuzzy form as a second byte",
         pad + "\x82\xc9\xca\n" + pad + "\x88\xea\x82\xc9\xca\n" + pad + "\xc9\xca\n" + pad + "\n", kGrepSjis,
         "\x82\xcc\x82\xcd", FIND_FOLD_KANA | FIND_FOLD_WIDTH, {{3, pad + "\xc9\xca"}}},
        // A file of exactly one read is at its end only when the next read gives nothing; a Ctrl+Z as its
        // last byte is still dropped.
        {"a file of exactly one read", std::string(131068, 'a') + "\nxyz", kGrepSjis, "xyz", 0, {{2, "xyz"}}},
        {"a file of one read ending in Ctrl+Z", std::string(131067, 'a') + "\nxyz\x1a", kGrepSjis, "xyz", 0,
         {{2, "xyz"}}},
        {"UTF-16 keeps a last unit of 0x1A", std::string("\xFF\xFEx\0y\0z\0\x1a\0", 10), kGrepUtf16, "xyz", 0,
         {{1, "xyz\x1a"}}},
        // Detection decides as the file is read: UTF-8 up to its last byte is searched as UTF-8 from the
        // first read; bytes past the first read that are no UTF-8 make the file what detection finds,
        // the hits of its UTF-8 reading gone (東京 in UTF-8 read as Shift-JIS is no 東京).
        {"UTF-8 to the end past the first read", kTokyoUtf8 + RepeatText("abc\n", 40000) + kTokyoUtf8, kGrepDetect,
         "\x93\x8c\x8b\x9e", 0, {{1, "\x93\x8c\x8b\x9e"}, {40002, "\x93\x8c\x8b\x9e"}}},
        {"UTF-8 cut short by the file's end", kTokyoUtf8 + RepeatText("abc\n", 40000) + "\xE6", kGrepDetect,
         "\x93\x8c\x8b\x9e", 0, {{1, "\x93\x8c\x8b\x9e"}}},
        {"UTF-8 cut short by a last Ctrl+Z", kTokyoUtf8 + RepeatText("abc\n", 40000) + "\xE6\x1a", kGrepDetect,
         "\x93\x8c\x8b\x9e", 0, {}},
        {"UTF-8, then Shift-JIS past the first read", "a\n" + RepeatText(kTokyoUtf8, 30000) + "\x93\x8c\x8b\x9e\n",
         kGrepDetect, "\x93\x8c\x8b\x9e", 0, {{30002, "\x93\x8c\x8b\x9e"}}},
        {"UTF-8 with more hits than are held, then Shift-JIS", RepeatText(kTokyoUtf8, 2200000) + "\x93\x8c\x8b\x9e\n",
         kGrepDetect, "\x93\x8c\x8b\x9e", 0, {{2200001, "\x93\x8c\x8b\x9e"}}},
        // Counted alike in every code until the last line, where the code matters: a file of Shift-JIS
        // (its first line no UTF-8), whose last line alone reads as UTF-8 あreturn( but in Shift-JIS has
        // the r as a second byte.
        {"the code decided on a last line counted alone", "\x82\xa0 x\n\xE3\x81\x82return(", kGrepDetect, "return(", 0,
         {}},
        {"UTF-8, then an escape past the first read", kTokyoUtf8 + RepeatText("abc\n", 40000) + "\x1b(Bx\n", kGrepDetect,
         "x", 0, {{40002, "\x1b(Bx"}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string sub = dir + "/" + std::to_string(&c - cases.data());
        fs::remove_all(sub);
        Write(sub + "/f.txt", c.bytes);
        const Matches got = OurGrep(sub, c.code, c.pattern, c.flags, "*", false);
        Matches want;
        for (const auto& [line, text] : c.expected) want.insert({"f.txt", line, text});
        EXPECT_TRUE(got == want) << Brief(got) << " against " << Brief(want);
    }
}

// Files are read in large blocks once their code is known, and lines of EUC-JP and UTF-8 without the
// bytes of an ASCII pattern are passed over unconverted: neither may change a line or its number. Lines
// lie astride the first block's edge (8,192 bytes) and the later ones; "アB" holds "AB" only as a second
// byte and an ASCII byte, "アB AB" holds it as well; "x😀y" becomes "x?y" in Shift-JIS.
TEST_F(GrepTest, LargeBlocksAndUnconvertedLinesKeepEveryLineAndNumber) {
    const std::string dir = TestFolder("grep-blocks");
    std::vector<std::string> lines, sjisLines;
    std::string utf8, sjis, eucText;
    // The first line's length is chosen so that in every code a matching line lies astride each edge of
    // the reads: 8,192 bytes and then 131,072 at a time once the code is known, or from the start.
    const auto astride = [](const std::string& bytes) {
        for (const size_t edge : {size_t{8192}, size_t{131072}, size_t{8192 + 131072}, size_t{2 * 131072}}) {
            const size_t start = bytes.rfind('\n', edge - 1) + 1;
            if (bytes.compare(start, 7, "return(") != 0 || bytes.find('\n', start) <= edge) return false;
        }
        return true;
    };
    for (int pad = 0; pad < 200; ++pad) {
        lines.clear();
        utf8.clear();
        for (int i = 1; i <= 12000; ++i) {
            std::string line;
            if (i % 97 == 0) line = i % 2 ? "\xE3\x82\xA2" "B" : "\xE3\x82\xA2" "B AB";
            else if (i % 211 == 0) line = "x\xF0\x9F\x98\x80y";
            else line = "return(" + std::to_string(i) + (i % 3 ? ") \xE3\x81\xB2\xE3\x82\x89\xE3\x81\x8C\xE3\x81\xAA\xE3\x81\xAE\xE6\x96\x87"  // ひらがなの文
                                                           : ") \xE3\x81\xAE\xE3\x81\xAF");                          // のは
            if (i == 1) line += std::string(pad, ' ');
            lines.push_back(line);
            utf8 += line + "\n";
        }
        // Shift-JIS by iconv, the emoji line as conversion leaves it.
        std::string plain;
        for (const std::string& line : lines) plain += (line[0] == 'x' ? std::string("x?y") : line) + "\n";
        sjis = Sj(plain);
        eucText = IconvTool(sjis, "CP932", "EUC-JP");
        if (astride(utf8) && astride(sjis) && astride(eucText)) break;
    }
    ASSERT_TRUE(astride(utf8) && astride(sjis) && astride(eucText));
    for (size_t start = 0; start < sjis.size();) {
        const size_t end = sjis.find('\n', start);
        sjisLines.push_back(sjis.substr(start, end - start));
        start = end + 1;
    }
    ASSERT_EQ(sjisLines.size(), lines.size());
    struct File {
        const char* name;
        std::string bytes;
        std::vector<BYTE> codes;
    };
    const File files[] = {{"sjis", sjis, {kGrepSjis, kGrepDetect}},
                          {"euc", eucText, {kGrepEuc, kGrepDetect}},
                          {"utf8", utf8, {kGrepUtf8, kGrepDetect}}};
    const struct {
        std::string pattern;
        int flags;
        std::function<bool(int, const std::string&)> matches;  // line number and Shift-JIS text
    } patterns[] = {
        {"return(", 0, [](int, const std::string& t) { return t.compare(0, 7, "return(") == 0; }},
        {"AB", 0, [](int i, const std::string&) { return i % 97 == 0 && i % 2 == 0; }},
        {"x?y", 0, [](int i, const std::string&) { return i % 211 == 0 && i % 97 != 0; }},
        {Sj("\xE3\x81\xAE\xE3\x81\xAF"), 0, [](int i, const std::string&) { return i % 97 && i % 211 && i % 3 == 0; }},
        {"n\\(", FIND_REGEX, [](int, const std::string& t) { return t.compare(0, 7, "return(") == 0; }},
    };
    for (const File& f : files) {
        const std::string sub = dir + "/" + f.name;
        fs::remove_all(sub);
        Write(sub + "/f.txt", f.bytes);
        for (const BYTE code : f.codes)
            for (const auto& p : patterns) {
                SCOPED_TRACE(std::string(f.name) + " code " + std::to_string(code) + " pattern " + p.pattern);
                Matches want;
                for (size_t i = 0; i < sjisLines.size(); ++i)
                    if (p.matches(static_cast<int>(i + 1), sjisLines[i])) want.insert({"f.txt", static_cast<int>(i + 1), sjisLines[i]});
                const Matches got = OurGrep(sub, code, p.pattern, p.flags, "*", false);
                EXPECT_EQ(got.size(), want.size());
                EXPECT_TRUE(got == want) << Describe(got, want);
            }
    }
}

TEST_F(GrepTest, MasksRunInTheirOrderThenSubfoldersAndAFileMatchingTwoIsReportedTwice) {
    const std::string dir = TestFolder("grep-masks");
    fs::remove_all(dir);
    Write(dir + "/a.c", "hit\n");
    Write(dir + "/b.h", "hit\n");
    Write(dir + "/c.c", "hit\n");
    Write(dir + "/sub/d.c", "hit\n");
    Write(dir + "/.dot/e.c", "hit\n");
    Write(dir + "/.f.c", "hit\n");
    std::vector<std::string> order;
    static std::vector<std::string>* s_order = &order;
    g_grepMasks = "*.c;*.h;a.*";
    g_grepRecurse = true;
    g_grepCharCode = kGrepSjis;
    g_grepCancel = false;
    ResetGrepWalk();
    ASSERT_TRUE(SetUpGrepSearch("hit", 0, [](const char* path, int, const char*, const char*) {
        s_order->push_back(fs::path(path).filename().string());
    }, nullptr));
    EXPECT_EQ(GrepDirectory(dir), 6);
    g_grepFind.reset();
    ASSERT_EQ(order.size(), 6u);
    // The .c files (in the folder's order) first, then the .h, then a.c again, then the subfolder.
    const std::set<std::string> firstPass(order.begin(), order.begin() + 3);
    EXPECT_EQ(firstPass, (std::set<std::string>{"a.c", "c.c", ".f.c"}));
    EXPECT_EQ(order[3], "b.h");
    EXPECT_EQ(order[4], "a.c");
    EXPECT_EQ(order[5], "d.c");

    const struct {
        const char* mask;
        const char* name;
        bool match;
    } masks[] = {{"*.*", "noext", true}, {"*", ".hidden", true},  {"*.c", "x.C", false},
                 {"f?.h", "f1.h", true}, {"[a-c]*", "b.x", true}, {"[!a]*", "a.x", false},
                 {"\x95\\*.txt" /* 表*.txt */, "\x95\\x.txt", true}, {"?.c", "\x95\\.c", true}};
    for (const auto& m : masks) EXPECT_EQ(GrepMaskMatches(m.mask, m.name), m.match) << m.mask << " " << m.name;
}

// ---- The run in the Output window --------------------------------------------------------------------------

TEST_F(GrepTest, OutputHoldsTheExactRunTextInBothLayouts) {
    const std::string dir = TestFolder("grep-run");
    fs::remove_all(dir);
    Write(dir + "/one.txt", "x alpha\r\nbeta\r\nalpha z\r\n");
    Write(dir + "/sub/two.c", "alpha\n");
    for (bool grouped : {false, true}) {
        SCOPED_TRACE(grouped ? "grouped" : "plain");
        theApp.m_pOptions->findOptions = kFindOptionRecurse | kFindOptionClearOutput | (grouped ? kFindOptionGroupByFile : 0);
        Run("alpha", 0, dir.c_str(), "*.txt;*.c");
        std::string want = Sj("■ 'alpha' を '" + dir + "' 以下の '*.txt;*.c' から検索中...\n");
        if (!grouped)
            want += "\n\"" + dir + "/one.txt\"(1):x alpha\r\n\"" + dir + "/one.txt\"(3):alpha z\r\n\"" + dir +
                    "/sub/two.c\"(1):alpha\n";
        else
            want += "\n" + dir + "/one.txt:\n 1: x alpha\r\n 3: alpha z\r\n\n" + dir + "/sub/two.c:\n 1: alpha\n";
        want += Sj("\n3 行がマッチしました。 (T sec.)\n\n");
        EXPECT_EQ(MaskTime(OutputText()), InDocument(want));
        EXPECT_FALSE(IsGrepWorkerJoinable());
        EXPECT_EQ(g_grepFind, nullptr);
    }
    // Nothing found: the other summary.
    theApp.m_pOptions->findOptions = kFindOptionClearOutput;
    Run("nothing here", 0, dir.c_str(), "*.txt");
    EXPECT_EQ(MaskTime(OutputText()),
              InDocument(Sj("■ 'nothing here' を '" + dir + "' の '*.txt' から検索中...\n\n\nパターンは検索されませんでした。 (T sec.)\n\n")));
}

TEST_F(GrepTest, APathThatIsNoFolderGetsTheNotADirectoryLineAndNothingRuns) {
    const std::string dir = TestFolder("grep-nodir");
    Write(dir + "/file.txt", "alpha\n");
    for (const std::string& path : {dir + "/missing", dir + "/file.txt"}) {
        theApp.m_pOptions->findOptions = kFindOptionClearOutput;
        Run("alpha", 0, path.c_str(), "*.txt");
        EXPECT_EQ(OutputText(), InDocument(Sj("■ 'alpha' を '" + path + "' の '*.txt' から検索中...\n\n'" + path +
                                               "' はディレクトリではありません。\n")));
        EXPECT_EQ(g_grepFind, nullptr);
        EXPECT_FALSE(IsGrepWorkerJoinable());
    }
    // The ex command: a folder that cannot be made current is reported the same way.
    CZukaView* view = Open(dir + "/file.txt", "alpha\n");
    ASSERT_NE(view, nullptr);
    theApp.m_pOptions->findOptions = kFindOptionClearOutput;
    view->ExecuteExCommand(("grep alpha " + dir + "/missing *.txt").c_str(), nullptr, nullptr);
    EXPECT_EQ(OutputText(), InDocument(Sj("■ 'alpha' を '" + dir + "/missing' の '*.txt' から検索中...\n\n'" + dir +
                                           "/missing' はディレクトリではありません。\n")));
    CloseAll();
}

// Each file the run could not open, or name, is a line of the run in the Output window, its name in
// Shift-JIS ('?' for a character Shift-JIS lacks) and escaped like a match's; no box, the run goes on.
// Root opens any file whatever its mode: links that lead nowhere (or to themselves) fail for every user,
// a file and a folder without read permission only for others.
TEST_F(GrepTest, FilesThatCannotBeOpenedAreLinesOfTheRunAndNoBox) {
    const std::string dir = TestFolder("grep-skipped");
    fs::remove_all(dir);
    Write(dir + "/one.txt", "alpha one\n");
    Write(dir + "/two.txt", "alpha two\n");
    Write(dir + "/caf\xc3\xa9.txt", "alpha caf\n");  // é has no Shift-JIS code: the name is carried escaped
    fs::create_symlink("nowhere.txt", dir + "/dangling.txt");
    fs::create_symlink("loop.txt", dir + "/loop.txt");
    fs::create_symlink("nowhere.txt", dir + "/two\nlines.txt");
    const bool root = ::geteuid() == 0;
    if (!root) {
        Write(dir + "/secret.txt", "alpha secret\n");
        Write(dir + "/locked/inside.txt", "alpha inside\n");
        fs::permissions(dir + "/secret.txt", fs::perms::none);
        fs::permissions(dir + "/locked", fs::perms::none);
    }
    MessageBoxScript boxes([](const std::string&, UINT) { return IDOK; });
    theApp.m_pOptions->findOptions = kFindOptionClearOutput | kFindOptionRecurse;
    Run("alpha", 0, dir.c_str(), "*.txt");
    const std::string text = OutputText();
    std::vector<std::string> skipped = {dir + "/dangling.txt", dir + "/loop.txt", dir + "/two\\nlines.txt"};
    if (!root) skipped.insert(skipped.end(), {dir + "/secret.txt", dir + "/locked"});
    for (const std::string& name : skipped)
        EXPECT_NE(text.find("\r\ncan't open '" + name + "'.\r\n"), std::string::npos) << name << "\n" << text;
    EXPECT_EQ(std::count(text.begin(), text.end(), '\n'), static_cast<long>(skipped.size()) + 8) << text;
    EXPECT_NE(text.find("\"" + dir + "/one.txt\"(1):alpha one"), std::string::npos) << text;
    EXPECT_NE(text.find("\"" + dir + "/two.txt\"(1):alpha two"), std::string::npos) << text;
    EXPECT_EQ(text.find("caf?"), std::string::npos) << text;
    EXPECT_NE(text.find(Sj("3 行がマッチしました。")), std::string::npos) << text;
    EXPECT_TRUE(boxes.texts.empty()) << boxes.texts.front();

    // Errors hidden: the matches alone.
    theApp.m_pOptions->findOptions = kFindOptionClearOutput | kFindOptionRecurse | kFindOptionHideErrors;
    Run("alpha", 0, dir.c_str(), "*.txt");
    EXPECT_EQ(OutputText().find("can't open"), std::string::npos) << OutputText();
    EXPECT_TRUE(boxes.texts.empty());
    if (!root) {
        fs::permissions(dir + "/secret.txt", fs::perms::owner_all);
        fs::permissions(dir + "/locked", fs::perms::owner_all);
    }
}

TEST_F(GrepTest, OpenDocumentsAreGreppedWithoutTheOutputWindowAndAnUnsavedOneByItsTitle) {
    const std::string dir = TestFolder("grep-docs");
    Open(dir + "/saved.txt", "one alpha\nzz\nalpha two\n");
    Command(kIdFileNew);
    Pump();
    CZukaView* unsaved = FocusView();
    ASSERT_NE(unsaved, nullptr);
    Type(unsaved, "x alpha y");
    Pump();
    std::string title = unsaved->GetDocument()->GetTitle();
    if (title.size() > 2 && title.compare(title.size() - 2, 2, " *") == 0) title.resize(title.size() - 2);
    theApp.m_pOptions->findOptions = kFindOptionClearOutput;
    Run("alpha", 0, nullptr, nullptr);
    const std::string out = MaskTime(OutputText());
    EXPECT_EQ(out.rfind(InDocument(Sj("■ 'alpha' を検索中...\n\n"))), 0u) << out;
    EXPECT_NE(out.find("\"" + dir + "/saved.txt\"(1):one alpha\r\n\"" + dir + "/saved.txt\"(3):alpha two\r\n"),
              std::string::npos) << out;
    EXPECT_NE(out.find("\":" + title + "\"(1):x alpha y\r\n"), std::string::npos) << out;
    EXPECT_NE(out.find(InDocument(Sj("\n3 行がマッチしました。"))), std::string::npos) << out;
    // The Output window's own header, which holds the pattern, is not among the matches.
    EXPECT_EQ(out.find("output"), std::string::npos) << out;
    CloseAll();
}

// ---- Stopping -------------------------------------------------------------------------------------------

std::atomic<int> g_folderCalls{0};
std::atomic<bool> g_held{false};
// The second folder pass waits until the grep is cancelled.
void HoldingFolderCallback(const char* dir) {
    ShowGrepProgress(dir);
    if (++g_folderCalls == 2) {
        g_held = true;
        g_grepCancel.wait(false);
    }
}

TEST_F(GrepTest, StopButtonEscAndEnterStopAHeldRunWithTheCountSoFar) {
    const std::string dir = TestFolder("grep-stop");
    Write(dir + "/a.txt", "alpha\nalpha\nalpha\n");
    Write(dir + "/sub/b.txt", "alpha\n");
    CZukaView* view = Open(TestFolder("grep-stop-doc") + "/needle.txt", "hay needle hay\n");
    ASSERT_NE(view, nullptr);
    enum class Stop { Button, Esc, Enter };
    for (Stop stop : {Stop::Button, Stop::Esc, Stop::Enter}) {
        SCOPED_TRACE(static_cast<int>(stop));
        theApp.m_pOptions->findOptions = kFindOptionRecurse | kFindOptionClearOutput;
        g_folderCalls = 0;
        g_held = false;
        ASSERT_TRUE(SetUpGrepSearch("alpha", 0, WriteGrepMatch, HoldingFolderCallback));
        bool searched = false;
        CZkFind* shared = nullptr;
        WhenModal([&](CDialog*) {
            // The worker is held only once this run's dialog has started it; the dialog is taken then,
            // since the one of the run before may still be on its way out when the step first runs.
            ASSERT_TRUE(PumpUntil([] { return g_held.load(); }));
            CDialog* dlg = ModalDialog();
            ASSERT_NE(dlg, nullptr);
            ASSERT_EQ(dlg->m_hWnd, g_hGrepProgressDlg.load());
            // A search on this thread meanwhile builds its own search object.
            searched = theApp.SearchText(view, "needle", true, kOriginDocStart, kSearchWrapSilently);
            shared = g_pActiveFind;
            if (stop == Stop::Button) Click(dlg, kGrepProgressStop);
            else PressIn(dlg, kGrepProgressStop, stop == Stop::Esc ? Qt::Key_Escape : Qt::Key_Return);
        });
        theApp.RunGrep("alpha", dir.c_str(), "*.txt");
        EXPECT_TRUE(searched);
        EXPECT_EQ(shared, nullptr);
        EXPECT_FALSE(g_grepRunning.load());
        EXPECT_FALSE(IsGrepWorkerJoinable());
        EXPECT_EQ(g_grepFind, nullptr);
        const std::string out = MaskTime(OutputText());
        EXPECT_NE(out.find(InDocument(Sj("\ngrep を中断しました。\n3 行がマッチしました。 (T sec.)\n\n"))), std::string::npos)
            << out;
        EXPECT_EQ(out.find("sub/b.txt"), std::string::npos);
    }
    CloseAll();
}

// ---- The dialog -----------------------------------------------------------------------------------------

// On a fresh configuration folder the first grep asks for no folder: the reserved-word sets that
// saving the settings writes go to the configuration folder.
TEST_F(GrepTest, TheFirstGrepAsksForNoFolderAndTheSetsGoToTheConfigurationFolder) {
    const std::string dir = TestFolder("grep-first");
    WriteFile(dir + "/a.txt", "alpha\n");
    int prompts = 0;
    UiHooks hooks = InstallUiHooks(UiHooks{});
    const UiHooks saved = hooks;
    hooks.folderPrompt = [&prompts](HWND, FolderPrompt&) {
        ++prompts;
        return false;
    };
    InstallUiHooks(hooks);
    CAppOptions& o = *theApp.m_pOptions;
    const std::string savedFolder = o.rwxDirectory;
    o.rwxDirectory.clear();
    auto set = std::make_unique<CResWordSet>();
    set->SetWords({"alpha"});
    o.resWordSets.SetAt("first", std::move(set));
    o.findOptions = 0;
    WhenModal([&](CDialog* dlg) {
        dlg->SetDlgItemText(kGrepPattern, "alpha");
        dlg->SetDlgItemText(kGrepMasks, "*.txt");
        dlg->SetDlgItemText(kGrepDirectory, dir.c_str());
        Click(dlg, IDOK);
    });
    theApp.RunGrepDialog(dir.c_str(), false);
    EXPECT_TRUE(PumpUntil([] { return !g_grepRunning.load(); }));
    InstallUiHooks(saved);
    std::string config;
    ASSERT_TRUE(ConfigFolder(config));
    EXPECT_EQ(prompts, 0);
    EXPECT_EQ(ReadFile(config + "/rwx/first.rwx"), "alpha\r\n\r\n");
    EXPECT_NE(OutputText().find("alpha"), std::string::npos);
    o.resWordSets.RemoveKey("first");
    o.rwxDirectory = savedFolder;
    CloseAll();
}

TEST_F(GrepTest, DialogShowsTheOptionsAndStoresWhatWasChosen) {
    const std::string dir = TestFolder("grep-dialog");
    fs::create_directories(dir + "/Beta");
    fs::create_directories(dir + "/alpha");
    fs::create_directories(dir + "/.hid");
    CAppOptions& o = *theApp.m_pOptions;
    // Each box alone, then all, with each character code.
    for (size_t row = 0; row <= std::size(kGrepFlagRows); ++row) {
        const DWORD bits = row < std::size(kGrepFlagRows) ? kGrepFlagRows[row].option : 0x80 | 0x40 | 0x4 | 0x100;
        for (BYTE code : {kGrepSjis, kGrepEuc, kGrepJis, kGrepUtf16, kGrepUtf8, kGrepDetect}) {
            o.findOptions = bits;
            o.grepCharCode = code;
            theApp.m_vi.m_lastSearchPattern = "pat";
            theApp.m_grepMasks = "*.c;*.h";
            WhenModal([&](CDialog* dlg) {
                EXPECT_EQ(Text(dlg, kGrepPattern), "pat");
                EXPECT_EQ(Text(dlg, kGrepMasks), "*.c;*.h");
                EXPECT_EQ(Text(dlg, kGrepDirectory), dir);
                for (const GrepFlagRow& r : kGrepFlagRows) {
                    static const std::map<DWORD, int> kControl = {
                        {0x20, kGrepFoldWidth}, {0x80, kGrepRecurse},      {0x40, kGrepRegex},
                        {0x4000, kGrepWholeWord}, {0x8, kGrepFuzzy},       {0x4, kGrepGroupByFile},
                        {0x100, kGrepHideErrors}, {0x2000, kGrepOpenFiles}};
                    EXPECT_EQ(Checked(dlg, kControl.at(r.option)), (bits & r.option) != 0) << r.option;
                }
                static const std::map<BYTE, int> kRadio = {{0, 1121}, {1, 1123}, {2, 1122}, {4, 1125}, {5, 1126}, {3, 1124}};
                EXPECT_TRUE(Checked(dlg, kRadio.at(code))) << int(code);
                const bool open = (bits & kFindOptionOpenFiles) != 0;
                for (int id : {kGrepMasks, kGrepDirectory, kGrepFolderList, kGrepDriveCombo, kGrepRecurse})
                    EXPECT_EQ(Enabled(dlg, id), !open) << id;
                EXPECT_EQ(Enabled(dlg, kGrepFuzzy), (bits & 0x40) == 0);
                EXPECT_EQ(Enabled(dlg, kGrepDetail), (bits & 0x8) != 0 && (bits & 0x40) == 0);
                Click(dlg, IDCANCEL);
            });
            theApp.RunGrepDialog(dir.c_str(), false);
        }
    }

    // Read back: the open-documents grep leaves the folder history alone and stores the choices.
    Open(dir + "/doc.txt", "alpha\n");
    o.findOptions = 0;
    o.grepCharCode = kGrepSjis;
    const int paths = theApp.m_settings.grepPathHistory.GetCount();
    bool shot = false;
    WhenModal([&](CDialog* dlg) {
        // The folder list: root, the path's folders, then the sorted subfolders; opening entries.
        auto* grep = static_cast<CGrepDlg*>(dlg);
        std::list<std::string> expected;
        const int current = BuildFolderList(dir, expected);
        EXPECT_EQ(grep->folderList.GetCount(), static_cast<int>(expected.size()));
        EXPECT_EQ(grep->folderList.GetCurSel(), current);
        const int alpha = grep->folderList.GetCount() - 2;
        grep->folderList.SetCurSel(alpha);
        dlg->SendMessage(WM_COMMAND, MAKEWPARAM(kGrepFolderList, LBN_DBLCLK), 0);
        EXPECT_EQ(Text(dlg, kGrepDirectory), dir + "/alpha");
        grep->folderList.SetCurSel(current);
        dlg->SendMessage(WM_COMMAND, MAKEWPARAM(kGrepFolderList, LBN_DBLCLK), 0);
        EXPECT_EQ(Text(dlg, kGrepDirectory), dir);
        shot = Shot("grep_dialog", dlg);
        // Both lists paint their entries' pictures: the open and the closed folder, the drive's light.
        // A dialog fitted to a small screen shows few rows: the closed folder is brought into view first.
        const QImage folders = grep->folderList.GetInputWidget()->grab().toImage();
        EXPECT_TRUE(Shows(folders, qRgb(255, 224, 96)));
        grep->folderList.SetCurSel(alpha);
        EXPECT_TRUE(Shows(grep->folderList.GetInputWidget()->grab().toImage(), qRgb(240, 200, 64)));
        grep->folderList.SetCurSel(current);
        EXPECT_TRUE(Shows(grep->driveCombo.GetInputWidget()->grab().toImage(), qRgb(0, 200, 0)));
        dlg->SetDlgItemText(kGrepPattern, "alpha");
        Click(dlg, kGrepRegex);
        Click(dlg, kGrepGroupByFile);
        Click(dlg, kGrepOpenFiles);
        Click(dlg, 1123);  // EUC
        EXPECT_FALSE(Enabled(dlg, kGrepDirectory));
        Click(dlg, IDOK);
    });
    theApp.RunGrepDialog(dir.c_str(), false);
    EXPECT_TRUE(shot);
    EXPECT_EQ(o.findOptions & (0x40 | 0x4 | 0x2000), 0x40u | 0x4u | 0x2000u);
    EXPECT_EQ(o.grepCharCode, kGrepEuc);
    EXPECT_EQ(theApp.m_settings.grepPathHistory.GetCount(), paths);
    EXPECT_EQ(theApp.m_vi.m_lastSearchPattern, "alpha");
    EXPECT_NE(OutputText().find(InDocument(Sj("■ 'alpha' を検索中...\n"))), std::string::npos);
    CloseAll();
}

TEST_F(GrepTest, MenuCommandAndExGrepAloneOpenTheDialogWithTheOneLineSelection) {
    CZukaView* view = Open(TestFolder("grep-entry") + "/sel.txt", "find needle here\nsecond\n");
    ASSERT_NE(view, nullptr);
    ASSERT_EQ(FocusView(), view);
    const auto run = [&](const std::function<void()>& open, const std::string& selected) {
        DisplayPos a{0, 5}, b{0, 11};
        view->SelectRange(&a, &b, false);
        theApp.m_vi.m_lastSearchPattern = "old";
        std::string shown;
        WhenModal([&](CDialog* dlg) {
            shown = Text(dlg, kGrepPattern);
            Click(dlg, IDCANCEL);
        });
        open();
        EXPECT_EQ(shown, selected);
    };
    run([] { Command(CZukaApp::kIdGrep); }, "needle");
    run([&] { view->ExecuteExCommand("grep", nullptr, nullptr); }, "needle");
    // A selection over two lines is not taken.
    DisplayPos a{0, 5}, b{1, 2};
    view->SelectRange(&a, &b, false);
    theApp.m_vi.m_lastSearchPattern = "old";
    std::string shown;
    WhenModal([&](CDialog* dlg) {
        shown = Text(dlg, kGrepPattern);
        Click(dlg, IDCANCEL);
    });
    Command(CZukaApp::kIdGrep);
    EXPECT_EQ(shown, "old");
    CloseAll();
}

// The notification area's "grep..." (33005): a main window hidden there stays hidden while the dialog
// shows and after Cancel or an empty pattern, and comes back for a run. The start-up switch "grep"
// posts the same command from the first paint, so the dialog opens after the paint, once.
TEST_F(GrepTest, TrayGrepKeepsTheHiddenWindowHiddenUnlessItRuns) {
    const std::string dir = TestFolder("grep-tray");
    fs::create_directories(dir);
    CMainFrame* frame = Frame();
    ASSERT_NE(frame, nullptr);
    theApp.m_pOptions->findOptions = 0;
    theApp.m_pOptions->appOptions &= ~0x100u;  // no new document after Cancel: the window is left alone
    const auto hideToTray = [&] {
        frame->ShowWindow(SW_HIDE);
        frame->m_bHiddenToTray = 1;
    };
    const struct {
        const char* what;
        const char* pattern;
        int button;
        bool visibleAfter;
    } cases[] = {{"Cancel", "x", IDCANCEL, false}, {"OK, empty pattern", "", IDOK, false}, {"OK, a run", "zz-none", IDOK, true}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        hideToTray();
        bool shown = false, hiddenMeanwhile = false;
        WhenModal([&](CDialog* dlg) {
            shown = true;
            hiddenMeanwhile = !frame->IsWindowVisible();
            dlg->SetDlgItemText(kGrepPattern, c.pattern);
            dlg->SetDlgItemText(kGrepDirectory, dir.c_str());
            Click(dlg, c.button);
        });
        Command(CZukaApp::kIdTrayGrep);
        EXPECT_TRUE(shown);
        EXPECT_TRUE(hiddenMeanwhile);
        EXPECT_EQ(frame->IsWindowVisible() != FALSE, c.visibleAfter);
        EXPECT_EQ(frame->m_bHiddenToTray != 0, !c.visibleAfter);
    }
    // Not hidden in the tray: the window stays as it is.
    frame->RestoreFromTray();
    ASSERT_TRUE(frame->IsWindowVisible());
    bool visibleMeanwhile = false;
    WhenModal([&](CDialog* dlg) {
        visibleMeanwhile = frame->IsWindowVisible() != FALSE;
        Click(dlg, IDCANCEL);
    });
    Command(CZukaApp::kIdTrayGrep);
    EXPECT_TRUE(visibleMeanwhile);
    EXPECT_TRUE(frame->IsWindowVisible());

    theApp.m_bGrepAtStart = 1;
    bool shown = false;
    WhenModal([&](CDialog* dlg) {
        shown = true;
        Click(dlg, IDCANCEL);
    });
    theApp.StartGrep();
    EXPECT_FALSE(shown);
    EXPECT_EQ(theApp.m_bGrepAtStart, 0);
    EXPECT_TRUE(PumpUntil([&] { return shown; }));
}

TEST_F(GrepTest, FlagsComposeFromTheDialogsChoices) {
    CGrepDlg dlg;
    dlg.fuzzyBits = FIND_FOLD_KANA | 0x2 | 0x4;
    const struct {
        BOOL fuzzy, regex, word, width;
        bool ignoreCase;
        int flags;
    } cases[] = {
        {FALSE, FALSE, FALSE, FALSE, false, 0},
        {TRUE, FALSE, FALSE, FALSE, false, FIND_FOLD_KANA},
        {TRUE, TRUE, TRUE, FALSE, false, FIND_FOLD_KANA | FIND_REGEX | FIND_WORD_START | FIND_WORD_END},
        {FALSE, FALSE, FALSE, TRUE, true, FIND_FOLD_WIDTH | FIND_IGNORE_CASE},
    };
    for (const auto& c : cases) {
        dlg.fuzzy = c.fuzzy;
        dlg.regex = c.regex;
        dlg.wholeWord = c.word;
        dlg.foldWidth = c.width;
        EXPECT_EQ(ComposeGrepFlags(dlg, c.ignoreCase), c.flags);
    }
}

TEST_F(GrepTest, FolderListHoldsRootPathAndSortedSubfolders) {
    const std::string dir = TestFolder("grep-folders") + "/work";
    fs::remove_all(dir);
    for (const char* sub : {"b", "A", "c", ".hid"}) fs::create_directories(dir + "/" + sub);
    Write(dir + "/file.txt", "");
    std::list<std::string> list;
    const int current = BuildFolderList(dir, list);
    std::vector<std::string> want{"00o/"};
    int depth = 0;
    for (const auto& part : fs::path(dir).relative_path()) {
        char prefix[16];
        std::snprintf(prefix, sizeof prefix, "%02do", ++depth);
        want.push_back(prefix + part.string());
    }
    EXPECT_EQ(current, depth);
    char c[16];
    std::snprintf(c, sizeof c, "%02dc", depth + 1);
    for (const char* sub : {"A", "b", "c"}) want.push_back(c + std::string(sub));
    EXPECT_EQ(std::vector<std::string>(list.begin(), list.end()), want);
    // Opening an entry on the path and a subfolder.
    EXPECT_EQ(FolderEntryPath(list, 0, dir), "/");
    EXPECT_EQ(FolderEntryPath(list, current, dir), dir);
    EXPECT_EQ(FolderEntryPath(list, current + 1, dir), dir + "/A");
    EXPECT_EQ(FolderEntryPath(list, 1, dir), "/" + fs::path(dir).relative_path().begin()->string());
    // A path that is not absolute leaves the list alone.
    EXPECT_EQ(BuildFolderList("relative/path", list), -1);
    EXPECT_EQ(list.size(), want.size());
}

TEST_F(GrepTest, DriveEntriesComeFromTheMountsWithTheirTypes) {
    const std::string mountinfo =
        "22 1 8:1 / / rw,relatime - ext4 /dev/sda1 rw\n"
        "23 22 0:5 / /proc rw - proc proc rw\n"
        "24 22 0:6 / /sys rw - sysfs sysfs rw\n"
        "25 22 0:7 / /dev/pts rw - devpts devpts rw\n"
        "26 22 8:17 / /media/usb rw - vfat /dev/sdb1 rw\n"
        "27 22 0:40 / /mnt/nfs rw - nfs4 server:/export rw\n"
        "28 22 11:0 / /mnt/cd ro - iso9660 /dev/sr0 ro\n"
        "29 22 0:30 / /tmp rw shared:5 - tmpfs tmpfs rw\n"
        "30 22 8:2 / /mnt/with\\040space rw - ext4 /dev/sda2 rw\n"
        "31 22 0:31 / /run/user/0 rw - tmpfs tmpfs rw\n"
        "32 22 0:32 / /sys/fs/cgroup rw - cgroup2 cgroup2 rw\n";
    const std::vector<DriveEntry> entries = ParseMountInfo(mountinfo);
    std::vector<std::pair<std::string, std::string>> got;
    for (const DriveEntry& e : entries) got.push_back({e.text, e.mountPoint});
    const std::vector<std::pair<std::string, std::string>> want = {
        {"1/ /dev/sda1", "/"},
        {"0/media/usb /dev/sdb1", "/media/usb"},
        {"2/mnt/nfs server:/export", "/mnt/nfs"},
        {"3/mnt/cd /dev/sr0", "/mnt/cd"},
        {"4/tmp tmpfs", "/tmp"},
        {"1/mnt/with space /dev/sda2", "/mnt/with space"},
    };
    EXPECT_EQ(got, want);
    const struct {
        const char* path;
        const char* mount;
    } lookups[] = {{"/mnt/nfs/a/b", "/mnt/nfs"}, {"/mnt/nfsx", "/"}, {"/media/usb", "/media/usb"}, {"/etc", "/"}};
    for (const auto& l : lookups) {
        const int i = DriveEntryForPath(entries, l.path);
        ASSERT_GE(i, 0) << l.path;
        EXPECT_EQ(entries[static_cast<size_t>(i)].mountPoint, l.mount) << l.path;
    }
    // The real list starts with the root, then the home folder.
    const std::vector<DriveEntry> real = BuildDriveEntries();
    ASSERT_GE(real.size(), 1u);
    EXPECT_EQ(real[0].mountPoint, "/");
    std::string home;
    if (GetEnvironmentSjis("HOME", home) && home.size() > 1) {
        EXPECT_TRUE(std::any_of(real.begin(), real.end(), [&](const DriveEntry& e) { return e.mountPoint == home; }));
    }
    for (const DriveEntry& e : real) {
        EXPECT_TRUE(e.text[0] >= '0' && e.text[0] <= '4') << e.text;
        EXPECT_EQ(e.text.compare(1, e.mountPoint.size(), e.mountPoint), 0) << e.text;
    }
}

TEST_F(GrepTest, FileTypeListRoundTripsThroughItsEditor) {
    const struct {
        const char* option;
        const char* text;
    } cases[] = {
        {"*.cpp;*.c;*.h,*.txt,*.*", "*.cpp;*.c;*.h\r\n*.txt\r\n*.*"},
        {"one", "one"},
        {"", ""},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(GrepExtListToText(c.option), c.text);
        EXPECT_EQ(GrepExtListFromText(c.text), c.option);
    }
    // Line breaks at the end and before empty lines do not make entries.
    EXPECT_EQ(GrepExtListFromText("a\r\nb\r\n"), "a,b");
    EXPECT_EQ(GrepExtListFromText("a\r\n\r\nb"), "a,b");
    // The dialog carries the text both ways.
    WhenModal([](CDialog* dlg) {
        EXPECT_EQ(GrepExtListFromText(Text(dlg, kGrepExtListEdit)), "x,y");
        dlg->SetDlgItemText(kGrepExtListEdit, "p\r\nq\r\n");
        Click(dlg, IDOK);
    });
    CGrepExtListDlg dlg;
    dlg.m_text = GrepExtListToText("x,y");
    EXPECT_EQ(dlg.DoModal(), IDOK);
    EXPECT_EQ(GrepExtListFromText(dlg.m_text), "p,q");
}

// ---- The ex command ------------------------------------------------------------------------------------

TEST_F(GrepTest, ExArgumentsSplitIntoPatternFolderAndMasks) {
    const struct {
        const char* args;
        const char* pattern;
        const char* dir;
        const char* masks;
        bool blank;
    } cases[] = {
        {"x", "x", "", "", false},
        {"  x", "x", "", "", false},
        {"\"a b\" src *.c", "a b", "src", "*.c", true},
        {"x dir", "x", "dir", "", true},
        {"x dir *.c;*.h  more", "x", "dir", "*.c;*.h  more", true},
        {"\"a\\\"b\" d", "a\"b", "d", "", true},
        {"\"ab c d", "\"ab", "c", "d", true},
        {"\"\" d", "\"\"", "d", "", true},
        {"\"\x95\\\" d" /* "表" */, "\x95\\", "d", "", true},
    };
    for (const auto& c : cases) {
        const GrepExArguments a = SplitGrepExArguments(c.args);
        EXPECT_EQ(a.pattern, c.pattern) << c.args;
        EXPECT_EQ(a.directory, c.dir) << c.args;
        EXPECT_EQ(a.masks, c.masks) << c.args;
        EXPECT_EQ(a.blankAfterPattern, c.blank) << c.args;
    }
    std::string word;
    EXPECT_EQ(ParseQuotedArgument("\"a\\\"b\" rest", &word), 6u);
    EXPECT_EQ(word, "\"a\\\"b\"");

    // Run: a quoted pattern with a blank, a folder and a mask; the folder becomes current.
    const std::string dir = TestFolder("grep-ex");
    Write(dir + "/hit.c", "say a b here\n");
    Write(dir + "/miss.txt", "a b\n");
    CZukaView* view = Open(dir + "/hit.c", "say a b here\n");
    ASSERT_NE(view, nullptr);
    theApp.m_pOptions->findOptions = kFindOptionClearOutput;
    view->ExecuteExCommand(("grep \"a b\" " + dir + " *.c").c_str(), nullptr, nullptr);
    EXPECT_EQ(MaskTime(OutputText()), InDocument(Sj("■ 'a b' を '" + dir + "' の '*.c' から検索中...\n\n\"" + dir +
                                                     "/hit.c\"(1):say a b here\n\n1 行がマッチしました。 (T sec.)\n\n")));
    EXPECT_EQ(theApp.m_vi.m_lastSearchPattern, "a b");
    EXPECT_EQ(theApp.m_settings.findHistory.GetAt(0), "a b");
    CloseAll();
}


// ":grep" over a folder Shift-JIS cannot name, holding files of such names: each Output line holds the
// name in the escaped form, its tag jump opens that exact file in both layouts, and a save from there
// changes that file alone.
TEST_F(GrepTest, OutputLinesOfNamesOfAnyBytesJumpToTheExactFile) {
    const std::string dir = TestFolder("grep-names") + "/M\xc3\xbcller";
    fs::remove_all(dir);
    const std::string kNames[] = {"caf\xc3\xa9.txt", "cafe\xcc\x81.txt", "\xe3\x80\x9c.txt", "\xef\xbd\x9e.txt",
                                  "\xf0\x9f\x98\x80.txt", "\xc6\xfc\xcb\xdc.txt", "bad\xff.txt", "\xee\x80\x80.txt"};
    for (const std::string& name : kNames) Write(dir + "/" + name, "one\nkeep\n");
    Write(dir + "/cafe.txt", "keep decoy\n");
    std::string sjisDir;
    ASSERT_TRUE(OsToSjis(dir, sjisDir));
    MessageBoxScript boxes([](const std::string&, UINT) { return IDCANCEL; });
    CZukaView* view = Open(TestFolder("grep-names") + "/start.txt", "x\n");
    ASSERT_NE(view, nullptr);
    for (bool grouped : {false, true}) {
        SCOPED_TRACE(grouped ? "grouped" : "plain");
        theApp.m_pOptions->findOptions = kFindOptionClearOutput | (grouped ? kFindOptionGroupByFile : 0);
        view->ExecuteExCommand(("grep keep " + sjisDir + " *.txt").c_str(), nullptr, nullptr);
        CZukaView* output = theApp.GetOutputView();
        ASSERT_NE(output, nullptr);
        CZukaDoc* out = theApp.m_pOutputDoc;
        int jumped = 0;
        for (int row = 0; row < out->m_lines.GetLineCount(); ++row) {
            const std::string line(out->m_lines.GetLineText(row));
            // The hits on line 2 (the decoy's is on line 1).
            if (line.find(grouped ? " 2: keep" : "\"(2):keep") == std::string::npos) continue;
            ASSERT_TRUE(theApp.TagJumpAtLine(output, row)) << ShownNameUtf8(line);
            CZukaView* active = dynamic_cast<CZukaView*>(Frame()->GetActiveFrame()->GetActiveView());
            ASSERT_NE(active, nullptr);
            CZukaDoc* doc = active->GetDocument();
            std::string os;
            ASSERT_TRUE(SjisToOs(doc->GetPathName(), os)) << line;
            EXPECT_EQ(ReadFile(os), "one\nkeep\n");
            EXPECT_EQ(active->m_cursor.line, 1) << line;
            if (!grouped) {
                EXPECT_NE(line.find(doc->GetPathName().substr(sjisDir.size())), std::string::npos)
                    << "the line holds the name as the program does";
                TextPos top;
                ASSERT_TRUE(doc->m_lines.InsertText(&top, "saved\n"));
                doc->SetModifiedFlag(TRUE);
                ASSERT_TRUE(doc->DoFileSave());
                EXPECT_EQ(ReadFile(os), "saved\none\nkeep\n");
                ASSERT_TRUE(doc->m_lines.DeleteText(TextPos{0, 0}, TextPos{1, 0}, nullptr));
                doc->SetModifiedFlag(TRUE);
                ASSERT_TRUE(doc->DoFileSave());
                EXPECT_EQ(ReadFile(os), "one\nkeep\n");
            }
            ++jumped;
        }
        EXPECT_EQ(jumped, static_cast<int>(std::size(kNames)));
        std::set<std::string> listed;
        for (const auto& e : fs::directory_iterator(dir)) listed.insert(e.path().filename().string());
        std::set<std::string> expected(std::begin(kNames), std::end(kNames));
        expected.insert("cafe.txt");
        EXPECT_EQ(listed, expected);
        EXPECT_TRUE(boxes.texts.empty()) << ShownNameUtf8(boxes.texts.front());
        for (CZukaDoc* doc : theApp.Documents())
            if (doc != theApp.m_pOutputDoc && doc != view->GetDocument()) doc->OnCloseDocument();
        Pump();
    }
    CloseAll();
}


// A folder typed into the dialog's folder box with a character Shift-JIS lacks is that folder: the
// run searches it, and its Output lines name its files.
TEST_F(GrepTest, TheDialogsFolderBoxTakesATypedNameShiftJisCannotHold) {
    const std::string dir = TestFolder("grep-dialog-names") + "/M\xc3\xbcller";
    fs::remove_all(dir);
    Write(dir + "/x.txt", "alpha\n");
    Write(TestFolder("grep-dialog-names") + "/M?ller/x.txt", "alpha decoy\n");
    std::string sjisDir;
    ASSERT_TRUE(OsToSjis(dir, sjisDir));
    theApp.m_pOptions->findOptions = kFindOptionClearOutput;
    theApp.m_grepMasks = "*.txt";
    WhenModal([&](CDialog* dlg) {
        auto* folder = static_cast<CComboBox*>(dlg->GetDlgItem(kGrepDirectory));
        ASSERT_NE(folder, nullptr);
        auto* box = qobject_cast<QComboBox*>(folder->GetInputWidget());
        ASSERT_NE(box, nullptr);
        box->setEditText(QString::fromUtf8(dir.c_str()));
        EXPECT_EQ(Text(dlg, kGrepDirectory), sjisDir);
        dlg->SetDlgItemText(kGrepPattern, "alpha");
        Click(dlg, IDOK);
    });
    theApp.RunGrepDialog(TestFolder("grep-dialog-names").c_str(), false);
    const std::string output = OutputText();
    EXPECT_NE(output.find("\"" + sjisDir + "/x.txt\"(1):alpha"), std::string::npos) << ShownNameUtf8(output);
    EXPECT_EQ(output.find("decoy"), std::string::npos) << ShownNameUtf8(output);
    CloseAll();
}

}  // namespace
