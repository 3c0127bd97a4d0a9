// Tag jump and telnet in the real application started offscreen: the line forms against real gcc and
// grep output and the Output window's grep lines, definition jumps over tags files that
// ctags-universal makes for a generated C tree (every tag landing where `ctags-universal -x` says),
// the walk over several matches, the return stack and :taglist; and the telnet connection against a
// loopback server of the test's own.
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <QByteArray>
#include <QClipboard>
#include <QGuiApplication>
#include <QHostAddress>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTimer>

#include <malloc.h>
#include <poll.h>
#if defined(__SANITIZE_ADDRESS__)
extern "C" size_t __sanitizer_get_current_allocated_bytes();
#endif

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <thread>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

#include "platform/base/hooks.h"
#include "platform/base/osboundary.h"
#include "zuka/app/app.h"
#include "zuka/app/main_frame.h"
#include "zuka/app/tests/app_harness.h"
#include "zuka/document/doc.h"
#include "zuka/search/format_text.h"
#include "zuka/search/output.h"
#include "zuka/search/tags.h"
#include "zuka/search/telnet.h"
#include "zuka/text/sjis.h"
#include "zuka/view/view.h"

using namespace apptest;

namespace {

constexpr UINT kIdEditPaste = 57637;

std::string Folder() { return TestFolder("tags"); }

std::string Sh(const std::string& script, int* status = nullptr) {
    const ProcessResult r = RunProcess({"/bin/sh", "-c", script}, EnvironmentWithout({"LC_ALL", "LANG"}));
    if (status) *status = r.status;
    return r.output;
}

std::vector<std::string> Lines(const std::string& text) {
    std::vector<std::string> out;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);) out.push_back(line);
    return out;
}

std::string LineOf(CZukaDoc* doc, int line) {
    return std::string(doc->m_lines.GetLineNode(line)->TextWithoutNewline());
}

std::vector<std::string> DocLines(CZukaDoc* doc) {
    std::vector<std::string> out;
    for (int i = 0; i < doc->m_lines.GetLineCount(); ++i) out.push_back(LineOf(doc, i));
    return out;
}

// Where the active view stands: its document's path and its logical line (1-based).
std::pair<std::string, int> Where() {
    CZukaView* view = ActiveView();
    if (!view || !view->GetDocument()) return {"", 0};
    TextPos pos = view->DisplayToLogical(view->m_cursor);
    return {view->GetDocument()->GetPathName(), pos.line + 1};
}

std::string Status() { return Frame() ? Frame()->m_lastStatusText : std::string(); }

class TagsTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() { s_started = StartApp({}); }
    static void TearDownTestSuite() { StopApp(); }
    void SetUp() override { ASSERT_TRUE(s_started); }
    static inline bool s_started = false;
};

// ---- Line forms ----------------------------------------------------------------------------------

struct LineCase {
    std::string text;
    bool listMode;
    std::uint32_t flags;
    std::string file;
    int line;
    std::string anchor;
};

TEST_F(TagsTest, ParseTagLineRecognisesEachFormInItsOrder) {
    const std::string dir = Folder() + "/forms";
    Sh("mkdir -p '" + dir + "/site/doc' && : > '" + dir + "/main.c' && : > '" + dir + "/a'");
    const std::string main = dir + "/main.c";
    CZukaDoc page;
    page.SetPathName((dir + "/site/index.htm").c_str(), false);
    const std::string listing = "26/12/16  04:08" + std::string(24, ' ') + main;
    const LineCase cases[] = {
        {"\"" + main + "\"(12): warning C4101", false, 3, main, 12, ""},
        {"\"" + main + "\", line 7: syntax error", false, 3, main, 7, ""},
        {main + "::5", false, 3, main, 5, ""},
        {"*  " + main, true, 1, main, 0, ""},
        {"* " + main + ":", false, 1, main, 0, ""},
        {"tag: main\t" + main + "\t/^int main$/", false, 9, main, 0, ""},
        {"Error " + main + " 12: bad thing", false, 3, main, 12, ""},
        // エラー E2001 main.c 31
        {"\x83\x47\x83\x89\x81\x5b E2001 " + main + " 31", false, 3, main, 31, ""},
        {"nowhere.c 44: missing ;", false, 3, "nowhere.c", 44, ""},
        {listing, false, 1, main, 0, ""},
        {" 12: int x;", false, 2, "", 12, ""},
        {dir + "/site/", false, 1, dir + "/site", 0, ""},
        {main + ":", false, 1, main, 0, ""},
        {"(12):", false, 2, "", 12, ""},
        {main + ":33:5: error: expected", false, 3, main, 33, ""},
        {main + "(8): error", false, 3, main, 8, ""},
        // Linux has no drives: "a:12:" names the file "a" (here a missing one) and nothing else.
        {"nofile:12: text", false, 0, "", 0, ""},
        {"<p><A HREF=\"doc/intro.HTML#top\">x</a>", false, 5, dir + "/site/doc/intro.HTML", 0, "top"},
        {"<a href=\"#here\">", false, 4, "", 0, "here"},
        {"<frame src=\"/abs/page.htm\">", false, 1, "/abs/page.htm", 0, ""},
        {"<a href=\"picture.png\">", false, 0, "", 0, ""},
        {"plain words", false, 0, "", 0, ""},
        {"", true, 0, "", 0, ""},
        {main, true, 1, main, 0, ""},
        {main, false, 0, "", 0, ""},
    };
    for (const LineCase& c : cases) {
        std::string file, anchor, command;
        int line = 0;
        EXPECT_EQ(ParseTagLine(c.text.c_str(), &file, &line, &anchor, &command, &page, c.listMode), c.flags) << c.text;
        if (c.flags & kTagFile) EXPECT_EQ(file, c.file) << c.text;
        if (c.flags & kTagLine) EXPECT_EQ(line, c.line) << c.text;
        if (c.flags & kTagAnchor) EXPECT_EQ(anchor, c.anchor) << c.text;
    }
    // A relative name is readable from the current folder: "a:12:" then names the file "a".
    char saved[4096];
    ASSERT_NE(getcwd(saved, sizeof saved), nullptr);
    ASSERT_EQ(chdir(dir.c_str()), 0);
    std::string file;
    int line = 0;
    EXPECT_EQ(ParseTagLine("a:12: text", &file, &line, nullptr, nullptr, nullptr, false), 3u);
    EXPECT_EQ(file, "a");
    EXPECT_EQ(line, 12);
    ASSERT_EQ(chdir(saved), 0);
}

TEST_F(TagsTest, ParseTagLineReadsRealGccAndGrepOutput) {
    const std::string dir = Folder() + "/gcc";
    Sh("mkdir -p '" + dir + "'");
    // Errors planted on known lines.
    const std::string source = dir + "/broken.c";
    WriteFile(source, "int ok(void) { return 0; }\n"
                      "int bad1(void) { return x1; }\n"
                      "\n"
                      "int bad2(void) { return x2; }\n"
                      "int fine = 1;\n"
                      "int bad3(void) { return x3; }\n");
    const std::string errors = Sh("gcc -fsyntax-only '" + source + "' 2>&1");
    std::vector<int> found;
    for (const std::string& text : Lines(errors)) {
        if (text.find(": error: ") == std::string::npos) continue;
        std::string file;
        int line = 0;
        EXPECT_EQ(ParseTagLine(text.c_str(), &file, &line, nullptr, nullptr, nullptr, false), 3u) << text;
        EXPECT_EQ(file, source) << text;
        found.push_back(line);
    }
    EXPECT_EQ(found, (std::vector<int>{2, 4, 6})) << errors;

    // grep -n over several files: each line names its file and the line grep numbered.
    WriteFile(dir + "/one.txt", "alpha\nneedle one\nbeta\n");
    WriteFile(dir + "/two.txt", "needle two\n\n\nneedle again\n");
    const std::string hits = Sh("grep -n needle '" + dir + "/one.txt' '" + dir + "/two.txt'");
    std::vector<std::pair<std::string, int>> got;
    for (const std::string& text : Lines(hits)) {
        std::string file;
        int line = 0;
        EXPECT_EQ(ParseTagLine(text.c_str(), &file, &line, nullptr, nullptr, nullptr, false), 3u) << text;
        got.emplace_back(file, line);
    }
    const std::vector<std::pair<std::string, int>> want = {
        {dir + "/one.txt", 2}, {dir + "/two.txt", 1}, {dir + "/two.txt", 4}};
    EXPECT_EQ(got, want) << hits;
}

TEST_F(TagsTest, TagJumpFollowsTheOutputWindowsGrepLinesInBothLayouts) {
    const std::string dir = Folder() + "/grep";
    Sh("mkdir -p '" + dir + "'");
    const std::string target = dir + "/target.txt";
    WriteFile(target, "one\ntwo\nthree\nfour\nfive\n");
    for (bool grouped : {false, true}) {
        if (theApp.m_pOutputDoc) theApp.m_pOutputDoc->OnCloseDocument();
        Pump();
        std::string lastFile;
        std::string text = GrepDirectoryHeader("f", dir, false, "*.*", grouped);
        const char* four = "four";
        const char* two = "two";
        text += GrepMatchText(target, 4, four, four + 4, grouped, lastFile);
        text += GrepMatchText(target, 2, two, two + 3, grouped, lastFile);
        text += GrepSummaryText(2, 0.5);
        theApp.AppendOutput(text);
        CZukaView* output = theApp.GetOutputView();
        ASSERT_NE(output, nullptr);
        const std::vector<std::string> lines = DocLines(theApp.m_pOutputDoc);
        for (int want : {4, 2}) {
            int row = -1;
            const std::string needle = want == 4 ? "four" : "two";
            for (int i = 0; i < static_cast<int>(lines.size()); ++i)
                if (lines[i].size() >= needle.size() && lines[i].compare(lines[i].size() - needle.size(), needle.size(), needle) == 0)
                    row = i;
            ASSERT_GE(row, 0);
            // The double click's seam: the clicked line, the cursor not moved down.
            EXPECT_TRUE(theApp.TagJumpAtLine(output, row)) << lines[row];
            EXPECT_EQ(Where(), std::make_pair(target, want)) << lines[row] << (grouped ? " grouped" : "");
        }
    }
    // An unsaved document's header (":title") opens that document.
    CZukaDoc* unsaved = theApp.CreateNewDocument();
    ASSERT_NE(unsaved, nullptr);
    CZukaView* unsavedView = dynamic_cast<CZukaView*>(unsaved->GetFirstView());
    unsavedView->InsertAtCursor("a\nb\nc\n", 6, 1, 0);
    std::string title;
    unsaved->GetPlainTitle(&title);
    std::string lastFile;
    const char* b = "b";
    theApp.AppendOutput(GrepMatchText(":" + title, 2, b, b + 1, true, lastFile));
    CZukaView* output = theApp.GetOutputView();
    const int last = theApp.m_pOutputDoc->m_lines.GetLineCount() - 2;
    ASSERT_EQ(LineOf(theApp.m_pOutputDoc, last), " 2: b");
    ASSERT_EQ(ParseTagLine((":" + title + ":").c_str(), nullptr, nullptr, nullptr, nullptr, nullptr, false), 0u);
    ASSERT_EQ(title.rfind("Zuka", 0), 0u) << title;
    EXPECT_TRUE(theApp.TagJumpAtLine(output, last));
    EXPECT_EQ(ActiveView(), unsavedView);
    EXPECT_EQ(unsavedView->m_cursor.line, 1);
    unsaved->SetModifiedFlag(FALSE);
}

// Control characters, quotes and backslashes in a reported name are shown escaped: the Output holds one
// line per match, none of them reads as a hit in another file, and tag jump opens the file the line names.
TEST_F(TagsTest, GrepNamesWithLineEndsQuotesAndControlsStayOneLineAndJumpToTheirFile) {
    const std::string dir = Folder() + "/names";
    Sh("rm -rf '" + dir + "' && mkdir -p '" + dir + "'");
    WriteFile(dir + "/plain.txt", "decoy\n");
    const struct {
        std::string name;
        std::string shown;
    } cases[] = {
        {"evil\nplain.txt(1): spoofed", "evil\\nplain.txt(1): spoofed"},
        {"tab\there.txt", "tab\\there.txt"},
        {"esc\x1b[31m.txt", "esc\\x1b[31m.txt"},
        {"cr\rplain.txt(1):x", "cr\\rplain.txt(1):x"},
        {"quote\"(1):plain.txt", "quote\\\"(1):plain.txt"},
        {"back\\slash.txt", "back\\\\slash.txt"},
        {"\x95\x5c" "\n.txt", "\x95\x5c" "\\n.txt"},  // 表: its second byte is no backslash
    };
    for (bool grouped : {false, true}) {
        for (const auto& c : cases) {
            SCOPED_TRACE(c.shown + (grouped ? " grouped" : ""));
            const std::string path = dir + "/" + c.name;
            std::string os;
            ASSERT_TRUE(SjisToOs(path, os));
            WriteFile(os, "one\ntwo\nthree\n");
            if (theApp.m_pOutputDoc) theApp.m_pOutputDoc->OnCloseDocument();
            Pump();
            std::string lastFile;
            const char* two = "two";
            const std::string text = GrepMatchText(path, 2, two, two + 3, grouped, lastFile);
            EXPECT_EQ(text, grouped ? "\n" + dir + "/" + c.shown + ":\n 2: two\n" : "\"" + dir + "/" + c.shown + "\"(2):two\n");
            theApp.AppendOutput(text);
            CZukaView* output = theApp.GetOutputView();
            ASSERT_NE(output, nullptr);
            const std::vector<std::string> lines = DocLines(theApp.m_pOutputDoc);
            const int row = grouped ? 2 : 0;
            ASSERT_GT(static_cast<int>(lines.size()), row);
            EXPECT_EQ(lines.size(), grouped ? 4u : 2u);
            EXPECT_TRUE(theApp.TagJumpAtLine(output, row)) << lines[row];
            EXPECT_EQ(Where(), std::make_pair(path, 2)) << lines[row];
            for (CZukaDoc* doc : theApp.Documents())
                if (doc != theApp.m_pOutputDoc) doc->OnCloseDocument();
            Pump();
        }
    }
}

TEST_F(TagsTest, HtmlLinksOpenTheFileAndSearchTheAnchor) {
    const std::string dir = Folder() + "/site";
    Sh("mkdir -p '" + dir + "/doc'");
    WriteFile(dir + "/index.htm", "<html>\n<a href=\"doc/intro.html#top\">intro</a>\n<a href=\"#here\">down</a>\n"
                                  "text\n<a name=\"here\">here</a>\n");
    WriteFile(dir + "/doc/intro.html", "<html>\n<p>first</p>\n<a name=\"top\">top</a>\n");
    CZukaDoc* index = theApp.OpenDocumentFile((dir + "/index.htm").c_str());
    ASSERT_NE(index, nullptr);
    CZukaView* view = dynamic_cast<CZukaView*>(index->GetFirstView());
    ASSERT_NE(view, nullptr);
    view->GotoLine(1, 0, 0, false);
    view->OnTagJump();
    EXPECT_EQ(Where(), std::make_pair(dir + "/doc/intro.html", 3));
    // A link to an anchor alone searches the same document.
    ASSERT_TRUE(view->TagJumpAtLine(2, false));
    EXPECT_EQ(Where(), std::make_pair(dir + "/index.htm", 5));
}

TEST_F(TagsTest, UserMessageFormTakesItsGroupsAndABadPatternSaysSo) {
    const std::string main = Folder() + "/forms/main.c";
    Sh("mkdir -p '" + Folder() + "/forms' && : > '" + main + "'");
    std::string& format = theApp.m_pOptions->tagjumpErrFmt;
    const std::string saved = format;
    format = "^At ([^ ]+) line ([0-9]+)";
    std::string file;
    int line = 0;
    EXPECT_EQ(ParseTagLine(("At " + main + " line 42").c_str(), &file, &line, nullptr, nullptr, nullptr, false), 3u);
    EXPECT_EQ(file, main);
    EXPECT_EQ(line, 42);
    EXPECT_EQ(ParseTagLine("At /no/such/file line x", &file, &line, nullptr, nullptr, nullptr, false), 0u);
    {
        MessageBoxScript boxes([](const std::string&, UINT) { return IDOK; });
        format = "(unclosed";
        EXPECT_EQ(ParseTagLine("At x line 1", nullptr, nullptr, nullptr, nullptr, nullptr, false), 0u);
        ASSERT_EQ(boxes.texts.size(), 1u);
        // タグジャンプエラー書式の正規表現に誤りがあります。
        EXPECT_EQ(boxes.texts[0], Iconv("タグジャンプエラー書式の正規表現に誤りがあります。"));
    }
    format = saved;
}

TEST_F(TagsTest, TagPatternsAreUnescapedAndEndAtTheFirstUnescapedSlash) {
    const struct {
        const char* command;
        const char* text;
    } cases[] = {
        {"/^int main(void)$/;\"\tf", "int main(void)"},
        {"/^int a = 1; \\/* a\\/b *\\/$/", "int a = 1; /* a/b */"},
        {"/^#define Q \"\\\\\"$/", "#define Q \"\\\""},
        {"/^char *s = \"x$\";$/", "char *s = \"x$\";"},
        {"/^no end anchor", "no end anchor"},
    };
    for (const auto& c : cases) {
        std::string text;
        EXPECT_TRUE(TagPatternText(c.command, &text)) << c.command;
        EXPECT_EQ(text, c.text) << c.command;
    }
    std::string text;
    EXPECT_FALSE(TagPatternText("12;\"\tv", &text));
}

// ---- Definition jumps over ctags-universal's tags files -------------------------------------------

struct CtagsTree {
    std::string root;
    struct Tag {
        std::string name, file;
        int line;
    };
    std::vector<Tag> tags;  // as `ctags-universal -x` lists them
};

const CtagsTree& Tree() {
    static CtagsTree tree = [] {
        CtagsTree t;
        t.root = Folder() + "/ctree";
        const char* files[] = {"src/core/mod0.c", "src/core/deep/mod1.c", "src/util/mod2.c", "include/mod3.h"};
        for (int n = 0; n < 4; ++n) {
            const std::string path = t.root + "/" + files[n];
            Sh("mkdir -p \"$(dirname '" + path + "')\"");
            std::string text = "/* module " + std::to_string(n) + " */\n#include <stdio.h>\n";
            const std::string id = std::to_string(n);
            text += "#define LIMIT_" + id + " 10\n";
            text += "struct rec_" + id + " { int field_" + id + "; };\n";
            text += "typedef int type_" + id + ";\n";
            text += "int ratio_" + id + " = 6 / 3; /* a/b and a \\ too */\n";
            for (int k = 0; k < 4; ++k)
                text += "static int get_" + id + "_" + std::to_string(k) + "(int x) { return x + " + std::to_string(k) + "; }\n";
            // A definition line longer than the patterns ctags keeps whole.
            text += "int long_" + id + " = 1" + std::string(0, ' ');
            for (int k = 0; k < 30; ++k) text += " + 1";
            text += ";\n";
            text += "int calc_" + id + "(int a, int b)\n{\n    return a * b;\n}\n";
            WriteFile(path, text);
        }
        const std::string x = Sh("cd '" + t.root + "' && ctags-universal -x -R --kinds-C=+p-m .");
        for (const std::string& line : Lines(x)) {
            std::istringstream in(line);
            CtagsTree::Tag tag;
            std::string kind;
            in >> tag.name >> kind >> tag.line >> tag.file;
            if (tag.file.rfind("./", 0) == 0) tag.file.erase(0, 2);
            tag.file = t.root + "/" + tag.file;
            t.tags.push_back(tag);
        }
        return t;
    }();
    return tree;
}

TEST_F(TagsTest, EveryTagLandsOnTheLineCtagsListsInEachFormat) {
    const CtagsTree& tree = Tree();
    ASSERT_GE(tree.tags.size(), 40u);
    const struct {
        const char* name;
        const char* options;
    } formats[] = {{"default", ""}, {"format1", "--format=1"}, {"number", "--excmd=number"}};
    MessageBoxScript boxes([](const std::string&, UINT) { return IDOK; });
    for (const auto& format : formats) {
        const std::string tags = tree.root + "/tags." + format.name;
        int status = -1;
        Sh("cd '" + tree.root + "' && ctags-universal -R --kinds-C=+p-m " + format.options + " -f '" + tags + "' src include",
           &status);
        ASSERT_EQ(status, 0);
        for (const CtagsTree::Tag& tag : tree.tags) {
            ASSERT_TRUE(theApp.JumpToTagIn(tag.name, tags.c_str())) << tag.name << " " << format.name;
            EXPECT_EQ(Where(), std::make_pair(tag.file, tag.line)) << tag.name << " " << format.name;
        }
    }
    EXPECT_TRUE(boxes.texts.empty()) << boxes.texts.front();
}

TEST_F(TagsTest, GetStarWalksEveryMatchForwardAndBackWithItsCount) {
    const CtagsTree& tree = Tree();
    const std::string tags = tree.root + "/tags.walk";
    Sh("cd '" + tree.root + "' && ctags-universal -R -f '" + tags + "' src include");
    // The matches in the tags file's order, read back from it with grep as the oracle.
    std::map<std::string, std::pair<std::string, int>> where;
    for (const CtagsTree::Tag& tag : tree.tags) where[tag.name] = {tag.file, tag.line};
    std::vector<std::string> names;
    for (const std::string& line : Lines(Sh("grep '^get' '" + tags + "'"))) names.push_back(line.substr(0, line.find('\t')));
    ASSERT_EQ(names.size(), 16u);

    ASSERT_TRUE(theApp.JumpToTagIn("get*", tags.c_str()));
    EXPECT_EQ(theApp.m_tagMatchCount, 16);
    EXPECT_EQ(Status(), "#1/16 get*");
    EXPECT_EQ(Where(), where[names[0]]);
    for (int i = 1; i < 16; ++i) {
        Command(CZukaApp::kIdNextDefinition);
        EXPECT_EQ(Status(), "#" + std::to_string(i + 1) + "/16 get*");
        EXPECT_EQ(Where(), where[names[i]]) << names[i];
    }
    Command(CZukaApp::kIdNextDefinition);  // at the last match: nothing moves
    EXPECT_EQ(theApp.m_tagMatchIndex, 15);
    for (int i = 14; i >= 0; --i) {
        Command(CZukaApp::kIdPrevDefinition);
        EXPECT_EQ(Status(), "#" + std::to_string(i + 1) + "/16 get*");
        EXPECT_EQ(Where(), where[names[i]]) << names[i];
    }
    Command(CZukaApp::kIdPrevDefinition);
    EXPECT_EQ(theApp.m_tagMatchIndex, 0);

    // A tag no file has keeps the earlier matches.
    MessageBoxScript boxes([](const std::string&, UINT) { return IDOK; });
    EXPECT_FALSE(theApp.JumpToTagIn("nothing_like_it", tags.c_str()));
    EXPECT_FALSE(theApp.JumpToTagIn("9bad", tags.c_str()));
    EXPECT_FALSE(theApp.JumpToTagIn("get*", (tree.root + "/no-such-tags").c_str()));
    ASSERT_EQ(boxes.texts.size(), 3u);
    EXPECT_EQ(boxes.texts[0], Iconv("'nothing_like_it' は tags ファイルに登録されていません。"));
    EXPECT_EQ(boxes.texts[1], Iconv("英字で始まる英数字列、または日本語を指定してください。"));
    EXPECT_EQ(boxes.texts[2], Iconv("tags ファイルが存在しません。\n'" + tree.root + "/no-such-tags'"));
    EXPECT_EQ(theApp.m_tagMatchCount, 16);
}

// A folder indexed with "ctags -R" has its "tags": the configured name is looked for first, then
// that one; with neither, the message names both as they were looked for.
TEST_F(TagsTest, CtagsOwnFileIsFoundAfterTheConfiguredName) {
    const CtagsTree& tree = Tree();
    const std::string dir = Folder() + "/ctags-default";
    Sh("rm -rf '" + dir + "' && mkdir -p '" + dir + "' && cp -r '" + tree.root + "/src' '" + tree.root + "/include' '" + dir + "'");
    char saved[4096];
    ASSERT_NE(getcwd(saved, sizeof saved), nullptr);
    ASSERT_EQ(chdir(dir.c_str()), 0);
    const std::string configured = theApp.m_pOptions->tagsFiles;
    ASSERT_EQ(configured, "zktags.tag");
    MessageBoxScript boxes([](const std::string&, UINT) { return IDOK; });
    const CtagsTree::Tag& tag = tree.tags.front();
    EXPECT_FALSE(theApp.JumpToTag(tag.name));
    Sh("cd '" + dir + "' && ctags-universal -R src include");
    EXPECT_TRUE(theApp.JumpToTag(tag.name));
    EXPECT_EQ(Where(), std::make_pair(dir + tag.file.substr(tree.root.size()), tag.line));
    ASSERT_EQ(chdir(saved), 0);
    ASSERT_EQ(boxes.texts.size(), 1u);
    EXPECT_EQ(boxes.texts[0], Iconv("tags ファイルが存在しません。\n'" + dir + "/zktags.tag', '" + dir + "/tags'"));
}

TEST_F(TagsTest, ReturnStackKeepsThirtyTwoAndPopsTheNewest) {
    const CtagsTree& tree = Tree();
    const std::string tags = tree.root + "/tags.stack";
    Sh("cd '" + tree.root + "' && ctags-universal -R -f '" + tags + "' src include");
    theApp.m_tagStack.clear();
    std::vector<std::pair<std::string, int>> left;
    for (int i = 0; i < 33; ++i) {
        const CtagsTree::Tag& tag = tree.tags[static_cast<size_t>(i) % tree.tags.size()];
        left.push_back(Where());
        ASSERT_TRUE(theApp.JumpToTagIn(tag.name, tags.c_str()));
    }
    ASSERT_EQ(theApp.m_tagStack.size(), 32u);
    // The oldest went: the head is what the second jump left.
    EXPECT_EQ(theApp.m_tagStack.front().path, left[1].first);
    EXPECT_EQ(theApp.m_tagStack.front().line + 1, left[1].second);
    for (int i = 32; i >= 30; --i) {
        Command(CZukaApp::kIdTagJumpBack);
        EXPECT_EQ(Where(), left[static_cast<size_t>(i)]) << i;
    }
    EXPECT_EQ(theApp.m_tagStack.size(), 29u);
}

TEST_F(TagsTest, TaglistWritesTheMatchesAndItsLinesJumpBack) {
    const CtagsTree& tree = Tree();
    const std::string tags = tree.root + "/tags.list";
    Sh("cd '" + tree.root + "' && ctags-universal -R -f '" + tags + "' src include");
    CZukaView* view = ActiveView();
    ASSERT_NE(view, nullptr);
    int result = 0;
    view->ExecuteExCommand(("taglist calc_* " + tags).c_str(), &result);
    ASSERT_NE(theApp.m_pOutputDoc, nullptr);
    std::vector<std::string> want;
    for (const std::string& line : Lines(Sh("grep '^calc_' '" + tags + "'"))) {
        const size_t t1 = line.find('\t'), t2 = line.find('\t', t1 + 1);
        want.push_back("tag: " + line.substr(0, t1) + "\t" + tree.root + "/" + line.substr(t1 + 1, t2 - t1 - 1) + "\t" +
                       line.substr(t2 + 1));
    }
    std::vector<std::string> got = DocLines(theApp.m_pOutputDoc);
    while (!got.empty() && got.back().empty()) got.pop_back();
    EXPECT_EQ(got, want);
    // F9 on the second entry jumps there and walks on.
    CZukaView* output = theApp.GetOutputView();
    ASSERT_NE(output, nullptr);
    theApp.ActivateOutputWindow();
    output->GotoLine(1, 0, 0, false);
    output->OnTagJump();
    std::map<std::string, std::pair<std::string, int>> where;
    for (const CtagsTree::Tag& tag : tree.tags) where[tag.name] = {tag.file, tag.line};
    EXPECT_EQ(Where(), where["calc_" + want[1].substr(10, 1)]);
    EXPECT_EQ(output->m_cursor.line, 2);
    // ":tag" does the same as the definition jump.
    view->ExecuteExCommand(("tag type_2 " + tags).c_str(), &result);
    EXPECT_EQ(Where(), where["type_2"]);
}

TEST_F(TagsTest, TagsLinesOfAnyLengthAndChangedDefinitionsStillFound) {
    const std::string dir = Folder() + "/long";
    Sh("mkdir -p '" + dir + "'");
    const std::string body = "int huge = " + std::string(5000, '1') + ";";
    WriteFile(dir + "/huge.c", "/* top */\n" + body + "\nint main(int argc, char **argv) /* new */\n{\n}\n");
    // A 5,000-byte pattern, and a pattern for a line that has changed since.
    WriteFile(dir + "/tags", "huge\thuge.c\t/^" + body + "$/;\"\tv\n" +
                                 "main\thuge.c\t/^int main(int argc)$/;\"\tf\n" + "twelve\thuge.c\t3;\"\tf\n" +
                                 "broken\thuge.c\n");
    MessageBoxScript boxes([](const std::string&, UINT) { return IDOK; });
    ASSERT_TRUE(theApp.JumpToTagIn("huge", (dir + "/tags").c_str()));
    EXPECT_EQ(Where(), std::make_pair(dir + "/huge.c", 2));
    ASSERT_TRUE(theApp.JumpToTagIn("main", (dir + "/tags").c_str()));
    EXPECT_EQ(Where(), std::make_pair(dir + "/huge.c", 3));
    ASSERT_TRUE(theApp.JumpToTagIn("twelve", (dir + "/tags").c_str()));
    EXPECT_EQ(Where(), std::make_pair(dir + "/huge.c", 3));
    EXPECT_TRUE(boxes.texts.empty());
    EXPECT_FALSE(theApp.JumpToTagIn("broken", (dir + "/tags").c_str()));
    ASSERT_EQ(boxes.texts.size(), 1u);
    EXPECT_EQ(boxes.texts[0], "'" + dir + "/tags' " + Iconv("の内容が不正です。"));
}

// A tags file that ctags writes in a folder Shift-JIS cannot name, over sources of such names: each
// tag lands in its own file. A tags file of the Shift-JIS world names its file in Shift-JIS.
TEST_F(TagsTest, TagsOfFilesOfAnyNameLandInTheirOwnFile) {
    const std::string dir = Folder() + "/M\xc3\xbcller";
    Sh("rm -rf '" + dir + "' && mkdir -p '" + dir + "'");
    const struct {
        std::string file, tag;
    } kSources[] = {{"caf\xc3\xa9.c", "cafe_fn"}, {"cafe\xcc\x81.c", "nfd_fn"}, {"\xe3\x80\x9c.c", "wave_fn"},
                    {"\xef\xbd\x9e.c", "tilde_fn"}, {"\xc6\xfc\xcb\xdc.c", "euc_fn"}, {"\xf0\x9f\x98\x80.c", "emoji_fn"},
                    {"cafe.c", "plain_fn"}};
    for (const auto& source : kSources) WriteFile(dir + "/" + source.file, "/* x */\nint " + source.tag + "(void) { return 0; }\n");
    int status = -1;
    Sh("cd '" + dir + "' && ctags-universal -f tags *.c", &status);
    ASSERT_EQ(status, 0);
    std::string sjisDir;
    ASSERT_TRUE(OsToSjis(dir, sjisDir));
    MessageBoxScript boxes([](const std::string&, UINT) { return IDOK; });
    for (const auto& source : kSources) {
        SCOPED_TRACE(source.tag);
        std::string sjis;
        ASSERT_TRUE(OsToSjis(dir + "/" + source.file, sjis));
        ASSERT_TRUE(theApp.JumpToTagIn(source.tag, (sjisDir + "/tags").c_str()));
        EXPECT_EQ(Where(), std::make_pair(sjis, 2));
    }
    // Shift-JIS in the tags file, naming a file of that name here.
    const std::string hyouji = "\x95\x5c\x8e\xa6.c";  // 表示.c
    std::string os;
    ASSERT_TRUE(SjisToOs(sjisDir + "/" + hyouji, os));
    WriteFile(os, "int shown;\n");
    WriteFile(dir + "/tags.sjis", "shown\t" + hyouji + "\t1\n");
    ASSERT_TRUE(theApp.JumpToTagIn("shown", (sjisDir + "/tags.sjis").c_str()));
    EXPECT_EQ(Where(), std::make_pair(sjisDir + "/" + hyouji, 1));
    EXPECT_TRUE(boxes.texts.empty()) << boxes.texts.front();
    for (CZukaDoc* doc : theApp.Documents())
        if (doc != theApp.m_pOutputDoc) doc->OnCloseDocument();
    Pump();
}

// ---- Telnet: the receive parser -----------------------------------------------------------------

// A one-screen terminal the parser's actions are played on: what a split of the bytes must not change.
struct ScreenSink : CTelnetStream::Sink {
    std::vector<std::string> rows{""};
    size_t row = 0, column = 0;
    std::vector<std::string> texts;
    void Text(const std::string& text) override {
        texts.push_back(text);
        for (char c : text) {
            if (c == '\n') {
                rows.insert(rows.begin() + static_cast<long>(row) + 1, rows[row].substr(column));
                rows[row].resize(column);
                ++row;
                column = 0;
            } else {
                rows[row].insert(column++, 1, c);
            }
        }
    }
    void DeleteBackward() override {
        if (column > 0) rows[row].erase(--column, 1);
    }
    void Cursor(char final, int count) override {
        const auto n = static_cast<size_t>(count);
        if (final == 'D') column = column > n ? column - n : 0;
        if (final == 'C') column = std::min(rows[row].size(), column + n);
        if (final == 'A') row = row > n ? row - n : 0;
        if (final == 'B') row = std::min(rows.size() - 1, row + n);
        if (final == 'K') rows[row].resize(std::min(column, rows[row].size()));
        column = std::min(column, rows[row].size());
    }
    std::string Screen() const {
        std::string out;
        for (size_t i = 0; i < rows.size(); ++i) out += (i ? "|" : "") + rows[i];
        return out;
    }
};

TEST_F(TagsTest, TelnetParserGivesTheSameResultWhereverTheBytesAreSplit) {
    const std::string sjis = Iconv("日本語の文字");
    const std::string euc = Iconv("日本語の文字", "EUC-JP");
    const struct {
        std::string bytes;
        bool euc;
        bool telmon;
        std::string screen;  // rows joined with "|"
        std::string reply;
    } cases[] = {
        {"\xff\xfb\x01" "ok\r\n", false, false, "ok|", "\xff\xfd\x01"},
        {"\xff\xfd\x18\xff\xfa\x18" "z", false, false, "z", "\xff\xfc\x18"},
        {"ab" + sjis + "\r\n\tc", false, false, "ab" + sjis + "|\tc", ""},
        {euc + "\n", true, false, euc + "|", ""},
        {"abc\x08 \x08" "d", false, false, "abd", ""},
        {"abc\x08x", false, false, "abx", ""},
        {"abcdef\x1b[3D\x1b[K" "z", false, false, "abcz", ""},
        {"one\r\ntwo\x1b[A\x1b[0D!\x1b[B?", false, false, "on!e|two?", ""},
        {"a\x1bZb\x07" "c", false, false, "aZbc", ""},
        {"\xff\xfb\x01\r\x08", false, true, "(ff fb 01)(0d)(08)", "\xff\xfd\x01"},
        // Only a request that changes an option's state is answered: a repeated one gets nothing.
        {"\xff\xfb\x01\xff\xfd\x18\xff\xfb\x01\xff\xfd\x18" "a", false, false, "a", "\xff\xfd\x01\xff\xfc\x18"},
        {"\xff\xfb\x01\xff\xfc\x01\xff\xfc\x01\xff\xfb\x01", false, false, "", "\xff\xfd\x01\xff\xfe\x01\xff\xfd\x01"},
        {"\xff\xfc\x05\xff\xfe\x05\xff\xfe\x18", false, false, "", ""},
    };
    for (const auto& c : cases) {
        const auto* data = reinterpret_cast<const unsigned char*>(c.bytes.data());
        for (size_t split = 0; split <= c.bytes.size(); ++split) {
            CTelnetStream stream;
            ScreenSink sink;
            std::string reply;
            stream.Feed(data, split, c.telmon, c.euc, reply, sink);
            stream.Feed(data + split, c.bytes.size() - split, c.telmon, c.euc, reply, sink);
            EXPECT_EQ(sink.Screen(), c.screen) << "split " << split << " of " << c.bytes;
            EXPECT_EQ(reply, c.reply) << "split " << split;
            // Nothing shown ends inside a double-byte character: every piece is whole on its own.
            for (const std::string& text : sink.texts) {
                size_t i = 0;
                while (i < text.size()) {
                    const auto b = static_cast<unsigned char>(text[i]);
                    i += c.euc ? ((b >= 0xa1 && b <= 0xfe) || b == 0x8e ? 2 : 1) : (IsSjisLeadByte(b) ? 2 : 1);
                }
                EXPECT_EQ(i, text.size()) << "split " << split;
            }
        }
    }
}

// ---- Telnet: against a loopback server ----------------------------------------------------------

class TelnetServer {
public:
    TelnetServer() { EXPECT_TRUE(m_server.listen(QHostAddress::LocalHost, 0)); }
    quint16 Port() const { return m_server.serverPort(); }
    // The connection the client made; waits for it.
    QTcpSocket* Peer() {
        if (!m_peer) {
            EXPECT_TRUE(PumpUntil([this] { return m_server.hasPendingConnections(); }));
            m_peer = m_server.nextPendingConnection();
        }
        return m_peer;
    }
    void Write(const std::string& bytes) {
        Peer()->write(bytes.data(), static_cast<qint64>(bytes.size()));
        Peer()->flush();
    }
    // Waits until `count` bytes from the client have come, and takes them.
    std::string Read(size_t count) {
        EXPECT_TRUE(PumpUntil([&] { return m_received.size() + static_cast<size_t>(Peer()->bytesAvailable()) >= count; }))
            << m_received.size();
        const QByteArray bytes = Peer()->readAll();
        m_received.append(bytes.constData(), static_cast<size_t>(bytes.size()));
        std::string out = m_received.substr(0, count);
        m_received.erase(0, count);
        return out;
    }
    void Reset() {
        // A linger time of 0 makes the close a reset.
        const linger l{1, 0};
        ::setsockopt(static_cast<int>(Peer()->socketDescriptor()), SOL_SOCKET, SO_LINGER, &l, sizeof l);
        ::close(static_cast<int>(Peer()->socketDescriptor()));
        Peer()->abort();
    }

private:
    QTcpServer m_server;
    QTcpSocket* m_peer = nullptr;
    std::string m_received;
};

std::string OutputJoined() {
    std::string text;
    if (!theApp.m_pOutputDoc) return text;
    const std::vector<std::string> lines = DocLines(theApp.m_pOutputDoc);
    for (size_t i = 0; i < lines.size(); ++i) text += (i ? "\n" : "") + lines[i];
    return text;
}

void CloseOutputWindow() {
    if (theApp.m_pOutputDoc) theApp.m_pOutputDoc->OnCloseDocument();
    Pump();
}

// An ex line run in the active view, as typed after ":".
void Ex(const std::string& command) {
    CZukaView* view = ActiveView();
    ASSERT_NE(view, nullptr);
    int result = 0;
    view->ExecuteExCommand(command.c_str(), &result);
}

void Connect(TelnetServer& server, const std::string& form) {
    Ex(form);
    server.Peer();
    ASSERT_TRUE(PumpUntil([] { return theApp.m_telnetConnected != 0; }));
}

void Disconnect() {
    Ex("telnet");
    Pump();
}

TEST_F(TagsTest, TelnetNegotiatesShowsTextAndSendsTypedKeys) {
    CloseOutputWindow();
    TelnetServer server;
    const std::string host = "127.0.0.1";
    Connect(server, "telnet " + host + " " + std::to_string(server.Port()));
    EXPECT_EQ(Status(), host + " connected.");
    CZukaView* output = theApp.GetOutputView();
    ASSERT_NE(output, nullptr);
    EXPECT_EQ(ActiveView(), output);
    EXPECT_TRUE(theApp.IsTelnetConnected());

    server.Write("\xff\xfb\x01");
    EXPECT_EQ(server.Read(3), "\xff\xfd\x01");
    server.Write("\xff\xfd\x18");
    EXPECT_EQ(server.Read(3), "\xff\xfc\x18");

    // Shift-JIS text, CR LF as one break, a line of 5,000 bytes, erase and cursor controls.
    const std::string sjis = Iconv("こんにちは");
    const std::string longLine(5000, 'x');
    server.Write("login: " + sjis + "\r\n" + longLine + "\r\nabc\x08 \x08" "d\r\nwxyz\x1b[2D\x1b[K!\r\n");
    const std::string want = "login: " + sjis + "\n" + longLine + "\nabd\nwx!\n";
    EXPECT_TRUE(PumpUntil([&] { return OutputJoined() == want; })) << OutputJoined().size();

    // Typed keys go to the host instead of into the text.
    FocusView();
    Type(output, "ls");
    Press(output, VK_RETURN);
    Press(output, VK_BACK);
    Press(output, VK_DELETE);
    EXPECT_EQ(server.Read(6), "ls\r\n\x08\x7f");
    // Escape and a paste reach the host too, the paste as the clipboard's text.
    Press(output, VK_ESCAPE);
    EXPECT_EQ(server.Read(1), "\x1b");
    QGuiApplication::clipboard()->setText(QStringLiteral("echo hi"));
    Command(kIdEditPaste);
    EXPECT_EQ(server.Read(7), "echo hi");
    EXPECT_EQ(OutputJoined(), want);
    Disconnect();
    EXPECT_FALSE(theApp.IsTelnetConnected());
    EXPECT_EQ(Status(), host + " closed.");
}

TEST_F(TagsTest, TelnetControlsActTheSameOnTextOfTheSameReadAndOnTextShownBefore) {
    CloseOutputWindow();
    TelnetServer server;
    Connect(server, "telnet 127.0.0.1 " + std::to_string(server.Port()));
    const std::string a = Iconv("あ"), i = Iconv("い"), u = Iconv("う"), ka = Iconv("カ");
    std::string want;
    const auto check = [&](const std::string& sent, const std::string& line) {
        server.Write(sent);
        want += line + "\n";
        EXPECT_TRUE(PumpUntil([&] { return OutputJoined() == want; })) << "[" << OutputJoined() << "] want [" << want << "]";
    };
    // Within one read: a Backspace, cursor moves left and an erase to the line end act on the text
    // that came with them, insertion at the host's cursor included.
    check("abc\x08\x08X\r\n", "aX");
    check("12345\x1b[3DAB\x1b[K\r\n", "12AB");
    // A move right is the view's: the line end goes in at the host's cursor, the rest after it.
    server.Write("123456\x1b[4DAB\x1b[1CC\r\n");
    want += "12AB3C\n456";
    EXPECT_TRUE(PumpUntil([&] { return OutputJoined() == want; })) << "[" << OutputJoined() << "]";
    want.erase(want.size() - 3);
    check("\x1b[K\r\n", "");
    check("12345\x1b[3D\x1b[KAB\r\n", "12AB");
    check(a + i + "\x08" + u + "\r\n", a + u);
    check("x" + a + ka + "y\x1b[2D\x1b[K!\r\n", "x" + a + "!");
    // A lead-byte-like byte as a trail: "\x82\x61" is one character before "a".
    check("\x82\x61" "a\x08\x08Q\r\n", "Q");
    // Text shown by an earlier read: the controls reach into it.
    server.Write("prompt> abc");
    want += "prompt> abc";
    ASSERT_TRUE(PumpUntil([&] { return OutputJoined() == want; })) << OutputJoined();
    want.erase(want.size() - 3);
    check("\x08\x08\x1b[K\x1b[1DZ\x1b[K\r\n", "Z");
    server.Write("tail\x1b[2D\x1b[K");
    want += "ta";
    EXPECT_TRUE(PumpUntil([&] { return OutputJoined() == want; })) << "[" << OutputJoined() << "]";
    Disconnect();
    EXPECT_EQ(OutputJoined(), want);
}

TEST_F(TagsTest, TelnetEucTextWithDashEAndTelmonAndTheColonPortForm) {
    CloseOutputWindow();
    TelnetServer server;
    Connect(server, "telnet -e 127.0.0.1:" + std::to_string(server.Port()));
    EXPECT_EQ(theApp.m_telnetEuc, 1);
    const std::string euc = Iconv("日本語のテキスト", "EUC-JP");
    // Each byte its own packet: the client reads it before the next is sent.
    const std::string bytes = euc + "\r\n";
    for (char c : bytes) {
        server.Write(std::string(1, c));
        Pump();
    }
    const std::string want = Iconv("日本語のテキスト") + "\n";
    EXPECT_TRUE(PumpUntil([&] { return OutputJoined() == want; })) << OutputJoined();
    Disconnect();

    // telmon shows the commands and control bytes.
    theApp.m_pOptions->viOptions |= 0x80000000;
    if (theApp.m_pOutputDoc) theApp.m_pOutputDoc->OnCloseDocument();
    TelnetServer second;
    Connect(second, "telnet 127.0.0.1 " + std::to_string(second.Port()));
    second.Write("\xff\xfb\x01\r\n");
    EXPECT_EQ(second.Read(3), "\xff\xfd\x01");
    EXPECT_TRUE(PumpUntil([&] { return OutputJoined() == "(ff fb 01)(0d)\n"; })) << OutputJoined();
    theApp.m_pOptions->viOptions &= ~0x80000000u;
    Disconnect();
}

TEST_F(TagsTest, TelnetARefusedConnectSaysSoWithTheSystemsNumber) {
    CloseOutputWindow();
    quint16 port = 0;
    {
        QTcpServer probe;
        ASSERT_TRUE(probe.listen(QHostAddress::LocalHost, 0));
        port = probe.serverPort();
    }
    MessageBoxScript boxes([](const std::string&, UINT) { return IDOK; });
    Ex("telnet 127.0.0.1 " + std::to_string(port));
    EXPECT_EQ(Status(), "127.0.0.1 " + std::to_string(port) + " connecting...");
    ASSERT_TRUE(PumpUntil([&] { return !boxes.texts.empty(); }));
    EXPECT_EQ(boxes.texts[0], "127.0.0.1 " + Iconv("と接続できませんでした．") + "(" + std::to_string(ECONNREFUSED) + ")");
    EXPECT_EQ(theApp.m_telnetSocket, nullptr);
    EXPECT_FALSE(theApp.IsTelnetConnected());
}

TEST_F(TagsTest, TelnetADroppedConnectionRestoresTheModesAndANewOneWorks) {
    CloseOutputWindow();
    for (bool reset : {false, true}) {
        theApp.EnsureOutputWindow();
        CZukaDoc* doc = theApp.m_pOutputDoc;
        ASSERT_NE(doc, nullptr);
        const std::uint8_t protect = doc->m_file.m_protect;
        const DWORD viBefore = theApp.m_state & kAppStateViCommand;
        TelnetServer server;
        Connect(server, "telnet 127.0.0.1 " + std::to_string(server.Port()));
        // Received text can be added while connected.
        EXPECT_EQ(theApp.GetOutputView()->GetReadOnlyState(), 0);
        server.Write("bye\r\n");
        ASSERT_TRUE(PumpUntil([] { return OutputJoined().find("bye") != std::string::npos; }));
        if (reset) server.Reset();
        else server.Peer()->disconnectFromHost();
        ASSERT_TRUE(PumpUntil([] { return theApp.m_telnetConnected == 0; })) << reset;
        EXPECT_EQ(Status(), "127.0.0.1 closed.");
        EXPECT_EQ(theApp.m_telnetSocket, nullptr);
        EXPECT_EQ(doc->m_file.m_protect, protect);
        EXPECT_EQ(theApp.m_state & kAppStateViCommand, viBefore);
    }
    TelnetServer again;
    Connect(again, "telnet 127.0.0.1 " + std::to_string(again.Port()));
    again.Write("hello\r\n");
    EXPECT_TRUE(PumpUntil([] { return OutputJoined().find("hello") != std::string::npos; }));
    Disconnect();
}

// The bytes the program holds allocated, large blocks mapped of their own included; the sanitizer's
// count where it keeps freed memory back.
size_t HeldBytes() {
#if defined(__SANITIZE_ADDRESS__)
    return __sanitizer_get_current_allocated_bytes();
#else
    const struct mallinfo2 held = mallinfo2();
    return held.uordblks + held.hblkhd;
#endif
}

TEST_F(TagsTest, TelnetAHostSendingWithoutPauseIsHeldBackAndItsLastLinesStayInOrder) {
    CloseOutputWindow();
    TelnetServer server;  // only for its port's listener; the flood comes from a thread of its own
    const int listener = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof a;
    ASSERT_EQ(::bind(listener, reinterpret_cast<sockaddr*>(&a), sizeof a), 0);
    ASSERT_EQ(::listen(listener, 1), 0);
    ASSERT_EQ(::getsockname(listener, reinterpret_cast<sockaddr*>(&a), &length), 0);

    // Numbered lines, sent as fast as the connection takes them for half a second, then a close.
    std::atomic<size_t> lines{0};
    std::thread host([&] {
        const int peer = ::accept4(listener, nullptr, nullptr, SOCK_CLOEXEC);
        if (peer < 0) return;
        const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(500);
        constexpr size_t kLine = 15;  // "flood 0000000\r\n"
        std::string pending;
        size_t made = 0, sent = 0;
        auto more = [&] {
            while (pending.size() < 4096) {
                char line[32];
                std::snprintf(line, sizeof line, "flood %07zu\r\n", made++);
                pending += line;
            }
        };
        while (std::chrono::steady_clock::now() < end) {
            more();
            pollfd p{peer, POLLOUT, 0};
            if (::poll(&p, 1, 100) <= 0) continue;
            const ssize_t w = ::send(peer, pending.data(), pending.size(), MSG_NOSIGNAL | MSG_DONTWAIT);
            if (w < 0) break;
            pending.erase(0, static_cast<size_t>(w));
            sent += static_cast<size_t>(w);
        }
        // A line cut by the last send is finished, so that whole lines were sent.
        if (sent % kLine) {
            const size_t rest = kLine - sent % kLine;
            if (::send(peer, pending.data(), rest, MSG_NOSIGNAL) == static_cast<ssize_t>(rest)) sent += rest;
        }
        lines = sent / kLine;
        ::close(peer);
    });
    const size_t before = HeldBytes();
    size_t peak = before;
    Ex("telnet 127.0.0.1 " + std::to_string(ntohs(a.sin_port)));
    size_t shown = 0;
    for (int round = 0; round < 8; ++round) {
        const bool closed = PumpUntil([&] {
            peak = std::max(peak, HeldBytes());
            return theApp.m_telnetConnected == 0 && theApp.m_telnetSocket == nullptr;
        });
        if (closed) break;
        const size_t now = theApp.m_pOutputDoc ? DocLines(theApp.m_pOutputDoc).size() : 0;
        ASSERT_GT(now, shown) << "the flood stopped arriving";
        shown = now;
    }
    host.join();
    ::close(listener);
    // The window keeps the last lines (the oldest go past a bound), each in its place.
    const std::vector<std::string> got = DocLines(theApp.m_pOutputDoc);
    ASSERT_GE(got.size(), 2u);
    EXPECT_LE(got.size(), static_cast<size_t>(kTelnetKeepLines + kTelnetKeepLines / 8 + 1));
    size_t first = 0;
    ASSERT_EQ(std::sscanf(got[0].c_str(), "flood %zu", &first), 1) << got[0];
    ASSERT_LE(first, lines.load());
    ASSERT_GE(got.size(), lines.load() - first);
    size_t wrong = 0;
    for (size_t i = first; i < lines.load(); ++i) {
        char want[32];
        std::snprintf(want, sizeof want, "flood %07zu", i);
        wrong += got[i - first] != want;
    }
    EXPECT_EQ(wrong, 0u) << lines.load() << " lines from " << first;
    EXPECT_LT(peak, before + (size_t{64} << 20)) << "the program kept what the host sent faster than it was shown; " << lines.load() << " lines";
}

TEST_F(TagsTest, TelnetKeepsTheLastLinesOfItsOutputTellsSoOnceAndGoesOnAtItsCursor) {
    CloseOutputWindow();
    TelnetServer server;
    Connect(server, "telnet 127.0.0.1 " + std::to_string(server.Port()));
    // More lines than the window keeps, then a line without its end where the host's cursor stands.
    const auto send = [&](int from, int count) {
        std::string text;
        for (int i = from; i < from + count; ++i) text += "line " + std::to_string(i) + "\r\n";
        server.Write(text + "tail");
    };
    const int sent = kTelnetKeepLines * 2;
    send(0, sent);
    EXPECT_TRUE(PumpUntil([&] {
        const std::vector<std::string> got = DocLines(theApp.m_pOutputDoc);
        return !got.empty() && got.back() == "tail" && got[got.size() - 2] == "line " + std::to_string(sent - 1);
    }));
    std::vector<std::string> got = DocLines(theApp.m_pOutputDoc);
    ASSERT_GE(got.size(), static_cast<size_t>(kTelnetKeepLines));
    EXPECT_LE(got.size(), static_cast<size_t>(kTelnetKeepLines + kTelnetKeepLines / 8));
    for (size_t i = 0; i + 1 < got.size(); ++i)
        ASSERT_EQ(got[i], "line " + std::to_string(sent - static_cast<int>(got.size() - 1) + static_cast<int>(i)));
    // 出力ウィンドウは最後の %d 行までを残し、それより古い行は消します。
    EXPECT_EQ(Status(), FormatText("\x8f\x6f\x97\xcd\x83\x45\x83\x42\x83\x93\x83\x68\x83\x45\x82\xcd\x8d\xc5\x8c"
                                   "\xe3\x82\xcc\x20%d\x20\x8d\x73\x82\xdc\x82\xc5\x82\xf0\x8e\x63\x82\xb5\x81\x41"
                                   "\x82\xbb\x82\xea\x82\xe6\x82\xe8\x8c\xc3\x82\xa2\x8d\x73\x82\xcd\x8f\xc1\x82"
                                   "\xb5\x82\xdc\x82\xb7\x81\x42",
                                   kTelnetKeepLines));
    // The host's controls act where its cursor is, on the text that stayed; more lines again take the
    // oldest out, and the user is not told a second time.
    server.Write("\x08X\r\n");
    EXPECT_TRUE(PumpUntil([&] {
        const std::vector<std::string> now = DocLines(theApp.m_pOutputDoc);
        return now.size() >= 2 && now[now.size() - 2] == "taiX";
    })) << DocLines(theApp.m_pOutputDoc).back();
    theApp.SetStatusText("other");
    send(sent, sent);
    EXPECT_TRUE(PumpUntil([&] {
        const std::vector<std::string> now = DocLines(theApp.m_pOutputDoc);
        return !now.empty() && now.back() == "tail" && now[now.size() - 2] == "line " + std::to_string(2 * sent - 1);
    }));
    got = DocLines(theApp.m_pOutputDoc);
    EXPECT_LE(got.size(), static_cast<size_t>(kTelnetKeepLines + kTelnetKeepLines / 8));
    EXPECT_EQ(Status(), "other");
    CZukaView* output = theApp.GetOutputView();
    ASSERT_NE(output, nullptr);
    EXPECT_EQ(output->m_cursor.line, static_cast<int>(got.size()) - 1);
    EXPECT_EQ(output->m_cursor.offset, 4);
    EXPECT_LE(output->m_topLine, output->m_cursor.line);
    EXPECT_GT(output->m_topLine + output->m_linesPerPage, output->m_cursor.line);
    Disconnect();
}

// A host on a loopback port served by a thread of its own: it sends `total` bytes of a pattern as fast
// as the connection takes them and then its tail, never reading what it is sent; it closes after the
// tail when `closes`, else keeps the connection until Stop. What it sends is made before it listens.
class HostileHost {
public:
    HostileHost(std::string pattern, size_t total, std::string tail, bool closes)
        : m_total(total), m_tail(std::move(tail)), m_closes(closes) {
        while (m_chunk.size() < (size_t{64} << 10)) m_chunk += pattern;
        m_listener = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        sockaddr_in a{};
        a.sin_family = AF_INET;
        a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        socklen_t length = sizeof a;
        EXPECT_EQ(::bind(m_listener, reinterpret_cast<sockaddr*>(&a), sizeof a), 0);
        EXPECT_EQ(::listen(m_listener, 1), 0);
        EXPECT_EQ(::getsockname(m_listener, reinterpret_cast<sockaddr*>(&a), &length), 0);
        m_port = ntohs(a.sin_port);
        m_thread = std::thread([this] { Serve(); });
    }
    ~HostileHost() {
        Stop();
        m_thread.join();
        ::close(m_listener);
    }
    int Port() const { return m_port; }
    void Stop() { m_stop = true; }
    // The bytes the connection has taken so far.
    size_t Sent() const { return m_sent; }

private:
    // Sends the bytes whole unless stopped or the connection ends; false then.
    bool SendAll(int peer, const char* data, size_t size) {
        while (size > 0 && !m_stop) {
            pollfd p{peer, POLLOUT, 0};
            if (::poll(&p, 1, 20) <= 0) continue;
            const ssize_t w = ::send(peer, data, size, MSG_NOSIGNAL | MSG_DONTWAIT);
            if (w < 0 && (errno == EAGAIN || errno == EINTR)) continue;
            if (w <= 0) return false;
            data += w;
            size -= static_cast<size_t>(w);
            m_sent += static_cast<size_t>(w);
        }
        return size == 0;
    }
    void Serve() {
        pollfd l{m_listener, POLLIN, 0};
        while (!m_stop && ::poll(&l, 1, 20) <= 0) {
        }
        if (m_stop) return;
        const int peer = ::accept4(m_listener, nullptr, nullptr, SOCK_CLOEXEC);
        if (peer < 0) return;
        bool up = true;
        for (size_t sent = 0; up && sent < m_total; sent += m_chunk.size())
            up = SendAll(peer, m_chunk.data(), std::min(m_chunk.size(), m_total - sent));
        if (up) up = SendAll(peer, m_tail.data(), m_tail.size());
        while (up && !m_closes && !m_stop) {
            pollfd p{peer, POLLRDHUP, 0};
            if (::poll(&p, 1, 20) > 0) break;
        }
        // A close with the client's answers unread would be a reset, which drops what the client has
        // not read yet: the answers are read now, until the client closes too.
        if (up && m_closes) {
            ::shutdown(peer, SHUT_WR);
            char sink[4096];
            while (!m_stop) {
                pollfd p{peer, POLLIN, 0};
                if (::poll(&p, 1, 20) <= 0) continue;
                if (::recv(peer, sink, sizeof sink, 0) <= 0) break;
            }
        }
        ::close(peer);
    }

    std::string m_chunk;  // the pattern, as often as makes 64 KiB at least
    size_t m_total;
    std::string m_tail;
    bool m_closes;
    int m_listener = -1;
    int m_port = 0;
    std::atomic<bool> m_stop{false};
    std::atomic<size_t> m_sent{0};
    std::thread m_thread;
};

// What a hostile host does to the window: floods of option requests, read or never read, a long line,
// 64 KiB runs without a line end, bursts of escape sequences, erasing and cursor controls at the end
// of a long line. The window is to answer within half a
// second whatever comes: a 10 ms timer of its loop measures the longest time it did not, and a
// request to end the session, queued while the host still sends as a typed command would be, is to
// be carried out within as long. Each host is let send its whole (where it reads the answers) and,
// anew, ended while it sends without end. The figures and the peak of held bytes are printed; the
// bounds are twice the half second (a sanitizer on a loaded machine) and, for memory, three times
// the text shown (its bytes, room for a growing line to grow by half, a copy while it moves) and
// 16 MiB for the window's own: a flood of 32 MiB kept in any buffer would pass them.
TEST_F(TagsTest, TelnetAHostileHostNeitherFreezesTheWindowNorFillsItsMemory) {
    const char* mib = std::getenv("ZUKA_TELNET_LINE_MIB");
    const size_t longLine = mib ? std::strtoul(mib, nullptr, 10) << 20 : size_t{10} << 20;
    const std::string run64k(64 << 10, 'y');
    std::string escapes;
    while (escapes.size() < (size_t{32} << 10)) escapes += "abc\x1b[2D\x1b[1C\x1b[K\x1b[31m\x1b[A\x1b[B" "d\x08 \x08\r\n";
    // Two characters added, one erased, the cursor back and forth and the rest of the line cut: the
    // line stays as long as it was.
    std::string erasing(longLine, 'x');
    while (erasing.size() < longLine + (size_t{256} << 10)) erasing += "yz\x08\x1b[3D\x1b[2C\x1b[K";
    constexpr double kAnswerMs = 1000;
    const struct {
        const char* name;
        std::string pattern;
        size_t total;         // sent whole, then a tail and a close; 0: the host never reads, so not sent whole
        size_t longestLine;   // of the text shown; 0 not checked
    } attacks[] = {
        {"IAC WILL 1 IAC DO 24 flood", "\xff\xfb\x01\xff\xfd\x18", size_t{32} << 20, 0},
        {"IAC WILL 1 IAC WONT 1 flood, never read", "\xff\xfb\x01\xff\xfc\x01", 0, 0},
        {"a long line", "x", longLine, longLine},
        {"64 KiB runs without a line end", run64k + "\r\n", size_t{512} << 10, run64k.size()},
        {"escape bursts", escapes, escapes.size(), 0},
        {"a long line, then erasing and cursor controls at its end", erasing, erasing.size(), longLine},
    };
    const auto ended = [] { return theApp.m_telnetConnected == 0 && theApp.m_telnetSocket == nullptr; };
    const auto shownBytes = [] {
        return theApp.m_pOutputDoc ? theApp.m_pOutputDoc->m_lines.GetStorageStats().liveBytes : size_t{0};
    };
    for (const auto& attack : attacks) {
        for (const bool whole : {true, false}) {
            if (whole && attack.total == 0) continue;
            CloseOutputWindow();
            HostileHost host(attack.pattern, whole ? attack.total : ~size_t{0}, "\r\nend\r\n", whole);
            const size_t before = HeldBytes();
            size_t peak = before;
            double longest = 0, endMs = -1;
            int floodTicks = 0;  // ticks since the host began to send
            bool requested = false;
            auto last = std::chrono::steady_clock::now();
            QTimer timer;
            QObject::connect(&timer, &QTimer::timeout, [&] {
                const auto now = std::chrono::steady_clock::now();
                longest = std::max(longest, std::chrono::duration<double, std::milli>(now - last).count());
                last = now;
                peak = std::max(peak, HeldBytes());
                // After 300 ms of the flood, the request to end the session.
                if (host.Sent() > 0) ++floodTicks;
                if (floodTicks >= 30 && !whole && !requested && theApp.m_telnetConnected) {
                    requested = true;
                    QMetaObject::invokeMethod(
                        &timer,
                        [&, asked = now] {
                            Ex("telnet");
                            if (ended())
                                endMs = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - asked)
                                            .count();
                        },
                        Qt::QueuedConnection);
                }
            });
            timer.start(10);
            Ex("telnet 127.0.0.1 " + std::to_string(host.Port()));
            if (whole) {
                // Rounds of the safety net while the host's bytes are still taken or the text still
                // changes; the host's close ends the session.
                const auto progress = [&] {
                    return std::pair(host.Sent(), theApp.m_pOutputDoc ? theApp.m_pOutputDoc->m_generation : 0u);
                };
                auto was = progress();
                for (int round = 0; round < 20 && !PumpUntil(ended); ++round) {
                    ASSERT_NE(progress(), was) << attack.name << ": the host's bytes stopped arriving";
                    was = progress();
                }
                ASSERT_TRUE(ended()) << attack.name;
                const std::vector<std::string> lines = DocLines(theApp.m_pOutputDoc);
                ASSERT_GE(lines.size(), 2u) << attack.name;
                EXPECT_EQ(lines[lines.size() - 2], "end") << attack.name;
                size_t widest = 0;
                for (const std::string& line : lines) widest = std::max(widest, line.size());
                if (attack.longestLine) EXPECT_EQ(widest, attack.longestLine) << attack.name;
            } else {
                ASSERT_TRUE(PumpUntil([&] { return endMs >= 0; })) << attack.name << ": the session did not end";
                // Nothing the host sends shows any more: what was queued for the socket finds it gone.
                const size_t shown = shownBytes();
                Pump();
                EXPECT_EQ(shownBytes(), shown) << attack.name;
            }
            timer.stop();
            const size_t shown = shownBytes();
            const auto mib = [](size_t bytes) { return static_cast<double>(bytes) / (1 << 20); };
            std::printf("telnet, %s, %s: longest gap of a 10 ms timer %.0f ms, peak memory %.1f MiB over the start "
                        "with %.1f MiB shown",
                        attack.name, whole ? "sent whole" : "ended while sent", longest, mib(peak - before), mib(shown));
            if (!whole) std::printf(", ended %.0f ms after the request", endMs);
            std::printf("\n");
            EXPECT_LT(longest, kAnswerMs) << attack.name << ": the window froze";
            EXPECT_LT(endMs, kAnswerMs) << attack.name << ": the session ended late";
            EXPECT_LT(peak - before, 3 * shown + (size_t{16} << 20)) << attack.name;
            // Nor does the undo history keep what the host did.
            ASSERT_NE(theApp.m_pOutputDoc, nullptr);
            EXPECT_EQ(theApp.m_pOutputDoc->m_undo.GetRecordCount(), 0) << attack.name;
            host.Stop();
        }
    }
    CloseOutputWindow();
}

}  // namespace
