// The Output window in the real application started offscreen: made on demand, shown and toggled,
// appended to from the user-interface thread and from many threads at once, emptied; and the exact
// texts of a grep run.
#include <atomic>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "platform/base/messages.h"
#include "platform/ui/frames/frame.h"
#include "platform/ui/paint/deferred_paint.h"
#include "zuka/app/app.h"
#include "zuka/app/main_frame.h"
#include "zuka/app/tests/app_harness.h"
#include "zuka/document/doc.h"
#include "zuka/search/output.h"
#include "zuka/view/child_frame.h"
#include "zuka/view/view.h"

using namespace apptest;

namespace {


// A text as the Output document holds it: each line end in the document's own form, CR LF.
std::string InDocument(const std::string& text) {
    std::string out;
    for (size_t i = 0; i < text.size(); ++i) {
        if (text[i] == '\n' && (i == 0 || text[i - 1] != '\r')) out += '\r';
        out += text[i];
    }
    return out;
}


void CloseOutput() {
    if (CZukaDoc* doc = theApp.m_pOutputDoc) doc->OnCloseDocument();
    Pump();
    ASSERT_EQ(theApp.m_pOutputDoc, nullptr);
    ASSERT_EQ(theApp.GetOutputView(), nullptr);
}

// What printf(1) makes of one number.
std::string Printf(const char* format, const char* number) {
    const ProcessResult r = RunProcess({"/usr/bin/printf", format, number}, EnvironmentWithout({}));
    EXPECT_EQ(r.status, 0) << r.output;
    return r.output;
}

class OutputTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        s_path = TestFolder("output-files") + "/file.txt";
        WriteFile(s_path, "first line\r\n");
        s_started = StartApp({s_path});
    }
    static void TearDownTestSuite() { StopApp(); }
    void SetUp() override {
        ASSERT_TRUE(s_started);
        ASSERT_NE(FileView(), nullptr);
    }
    // The view of the document of the command line.
    static CZukaView* FileView() {
        CZukaDoc* doc = theApp.FindDocument(s_path.c_str());
        return doc ? dynamic_cast<CZukaView*>(doc->GetFirstView()) : nullptr;
    }
    static void ActivateFile() {
        ::SendMessage(Frame()->m_hWndMDIClient, WM_MDIACTIVATE,
                      reinterpret_cast<WPARAM>(FileView()->GetChildFrame()->GetSafeHwnd()), 0);
        Pump();
        ASSERT_EQ(ActiveView(), FileView());
    }
    static inline std::string s_path;
    static inline bool s_started = false;
};

TEST_F(OutputTest, SendOutputTextDropsTheTextWhenThereIsNoOutputWindow) {
    CloseOutput();
    const size_t documents = theApp.Documents().size();
    theApp.SendOutputText("lost\n", 0);
    std::thread worker([] { theApp.SendOutputText("lost too\n", 9); });
    worker.join();
    Pump();
    EXPECT_EQ(theApp.m_pOutputDoc, nullptr);
    EXPECT_EQ(theApp.Documents().size(), documents);
    EXPECT_EQ(ActiveView(), FileView());
}

TEST_F(OutputTest, AppendOutputMakesTheOutputWindowAndClearingEmptiesIt) {
    CloseOutput();
    AppendOutput("abc\n", 0);
    CZukaDoc* doc = theApp.m_pOutputDoc;
    CZukaView* view = theApp.GetOutputView();
    ASSERT_NE(doc, nullptr);
    ASSERT_NE(view, nullptr);
    EXPECT_EQ(view->GetDocument(), doc);
    EXPECT_TRUE(view->IsOutputView());
    EXPECT_EQ(doc->GetTitle().rfind("output", 0), 0u) << doc->GetTitle();
    EXPECT_EQ(doc->m_typeName, "Output");
    EXPECT_EQ(doc->m_file.m_protect, 6);
    EXPECT_EQ(ActiveView(), view);
    EXPECT_FALSE(theApp.m_bCreatingOutput);
    // Appending again goes to the same window; a text with its length keeps its NUL.
    theApp.AppendOutput(std::string("d\0e\n", 4));
    EXPECT_EQ(theApp.m_pOutputDoc, doc);
    EXPECT_EQ(OutputText(), InDocument(std::string("abc\nd\0e\n", 8)));
    EXPECT_FALSE(doc->IsModified());

    // The console message of scripts empties it and marks the view focused.
    Frame()->SendMessage(UM_CLEARCONSOLE, 0, 0);
    EXPECT_EQ(OutputText(), "");
    EXPECT_EQ(doc->m_lines.GetLineCount(), 1);
    EXPECT_TRUE(view->m_state & kViewFocus);
}

TEST_F(OutputTest, ViewOutputTogglesAndEnsureLeavesTheActiveWindowActive) {
    CloseOutput();
    ActivateFile();
    // Made without taking the place of the active window.
    theApp.EnsureOutputWindow();
    CZukaView* output = theApp.GetOutputView();
    ASSERT_NE(output, nullptr);
    EXPECT_EQ(ActiveView(), FileView());
    theApp.EnsureOutputWindow();
    EXPECT_EQ(theApp.GetOutputView(), output);
    EXPECT_EQ(ActiveView(), FileView());

    // The menu command shows the Output window; a second time, with it active, it goes to the previous
    // file (that command comes with the ex file commands and does nothing yet): nothing is made anew.
    const size_t documents = theApp.Documents().size();
    Command(CZukaApp::kIdViewOutput);
    EXPECT_EQ(ActiveView(), output);
    Command(CZukaApp::kIdViewOutput);
    EXPECT_EQ(theApp.GetOutputView(), output);
    EXPECT_EQ(theApp.Documents().size(), documents);
    // Without toggling an active Output window stays active; from another window it is activated.
    ShowOutput(false);
    EXPECT_EQ(ActiveView(), output);
    ActivateFile();
    ShowOutput(false);
    EXPECT_EQ(ActiveView(), output);
    // The script console message shows it too.
    ActivateFile();
    Frame()->SendMessage(UM_OPENCONSOLE, 0, 0);
    EXPECT_EQ(ActiveView(), output);
    EXPECT_EQ(theApp.Documents().size(), documents);
}

// Texts of thread t, number n: a header that names them and their body's length, then a body of
// varied length with Shift-JIS, CR LF and (every seventh) a NUL.
std::string NumberedText(int t, int n) {
    std::string body;
    const int parts = (n * 7 + t * 3) % 23;
    for (int i = 0; i < parts; ++i) {
        switch ((n + i) % 5) {
        case 0: body += "\x93\xfa\x96\x7b\x8c\xea"; break;  // 日本語
        case 1: body += "abc "; break;
        case 2: body += "\r\n"; break;
        case 3: body += "\x83\x5c\x95\x5c"; break;  // ソ表 (a backslash as trail byte)
        default: body += std::to_string(n); break;
        }
    }
    if (n % 7 == 0) body += std::string("\0nul", 4);
    return std::to_string(t) + ":" + std::to_string(n) + ":" + std::to_string(body.size()) + "|" + body + "\r\n";
}

TEST_F(OutputTest, EightThreadsAppendEveryTextOnceWholeAndInTheirOrder) {
    CloseOutput();
    ShowOutput(false);
    ASSERT_NE(theApp.GetOutputView(), nullptr);
    ActivateFile();
    constexpr int kThreads = 8, kTexts = 1000;
    std::atomic<int> finished{0};
    std::vector<std::thread> threads;
    size_t expectedBytes = 0;
    for (int t = 0; t < kThreads; ++t)
        for (int n = 0; n < kTexts; ++n) expectedBytes += NumberedText(t, n).size();
    for (int t = 0; t < kThreads; ++t) {
        threads.emplace_back([t, &finished] {
            for (int n = 0; n < kTexts; ++n) {
                std::string text = NumberedText(t, n);
                // Texts without a NUL also go the NUL-terminated way; the sender frees each at once.
                const bool counted = n % 7 == 0 || n % 2 == 0;
                theApp.SendOutputText(text.c_str(), counted ? static_cast<int>(text.size()) : 0);
                text.assign(text.size(), 'X');
            }
            finished.fetch_add(1);
        });
    }
    // The user-interface thread runs meanwhile, serving the sends.
    EXPECT_TRUE(PumpUntil([&] { return finished.load() == kThreads; }));
    for (std::thread& th : threads) th.join();
    // The last texts come with the window's next repaint.
    EXPECT_TRUE(PumpUntil([&] { return OutputText().size() >= expectedBytes; }));
    // The worker never moved the focus: the file's window is still the active one.
    EXPECT_EQ(ActiveView(), FileView());

    const std::string all = OutputText();
    EXPECT_EQ(all.size(), expectedBytes);
    int next[kThreads] = {};
    size_t at = 0;
    int texts = 0;
    while (at < all.size()) {
        const size_t colon1 = all.find(':', at), colon2 = all.find(':', colon1 + 1), bar = all.find('|', colon2 + 1);
        ASSERT_NE(bar, std::string::npos) << "at byte " << at;
        const int t = std::stoi(all.substr(at, colon1 - at));
        const int n = std::stoi(all.substr(colon1 + 1, colon2 - colon1 - 1));
        ASSERT_TRUE(t >= 0 && t < kThreads) << "at byte " << at;
        ASSERT_EQ(n, next[t]) << "thread " << t << " out of order at byte " << at;
        const std::string expected = NumberedText(t, n);
        ASSERT_EQ(all.compare(at, expected.size(), expected), 0) << "text " << t << ":" << n << " not whole";
        at += expected.size();
        ++next[t];
        ++texts;
    }
    EXPECT_EQ(texts, kThreads * kTexts);
    for (int t = 0; t < kThreads; ++t) EXPECT_EQ(next[t], kTexts) << "thread " << t;
}

// A worker's texts gather while the window is busy and are taken a batch at a time, so the window is
// painted a few times for thousands of texts; the worker waits for no window, and what it gave comes
// before what the user-interface thread appends after it, even before the window has taken it.
TEST_F(OutputTest, WorkerTextsArriveInBatchesAheadOfTheUserInterfaceThreadsOwn) {
    CloseOutput();
    ShowOutput(false);
    CZukaView* output = theApp.GetOutputView();
    ASSERT_NE(output, nullptr);
    Pump();
    constexpr int kTexts = 3000;
    std::string expected;
    for (int n = 0; n < kTexts; ++n) expected += NumberedText(0, n);
    const unsigned paints = PaintCountOf(output);
    std::atomic<bool> done{false};
    std::thread worker([&] {
        for (int n = 0; n < kTexts; ++n) {
            const std::string text = NumberedText(0, n);
            theApp.SendOutputText(text.data(), static_cast<int>(text.size()));
        }
        done = true;
    });
    EXPECT_TRUE(PumpUntil([&] { return done.load(); }));
    worker.join();
    EXPECT_TRUE(PumpUntil([&] { return OutputText() == InDocument(expected); }));
    EXPECT_LT(PaintCountOf(output) - paints, 30u);

    std::thread quick([] { theApp.SendOutputText("from the worker\n", 0); });
    quick.join();
    theApp.AppendOutput("then the window's own\n", 0);
    EXPECT_EQ(OutputText(), InDocument(expected + "from the worker\nthen the window's own\n"));
}

TEST_F(OutputTest, GrepTextsAreExact) {
    // ■ 'pat' を '/src' 以下の '*.c *.h' から検索中...
    EXPECT_EQ(GrepDirectoryHeader("pat", "/src", true, "*.c *.h", false),
              "\x81\xa1 'pat' \x82\xf0 '/src' \x88\xc8\x89\xba\x82\xcc '*.c *.h' \x82\xa9\x82\xe7\x8c\x9f\x8d\xf5\x92\x86...\n\n");
    // ■ 'pat' を '/src' の '*' から検索中... (grouped: no empty line)
    EXPECT_EQ(GrepDirectoryHeader("pat", "/src", false, "*", true),
              "\x81\xa1 'pat' \x82\xf0 '/src' \x82\xcc '*' \x82\xa9\x82\xe7\x8c\x9f\x8d\xf5\x92\x86...\n");
    // ■ 'pat' を検索中...
    EXPECT_EQ(GrepDocumentsHeader("pat", false), "\x81\xa1 'pat' \x82\xf0\x8c\x9f\x8d\xf5\x92\x86...\n\n");
    EXPECT_EQ(GrepDocumentsHeader("pat", true), "\x81\xa1 'pat' \x82\xf0\x8c\x9f\x8d\xf5\x92\x86...\n");
    // 'x' はディレクトリではありません。
    EXPECT_EQ(GrepNotDirectoryText("x"), "\n'x' \x82\xcd\x83\x66\x83\x42\x83\x8c\x83\x4e\x83\x67\x83\x8a\x82\xc5\x82\xcd\x82"
                                         "\xa0\x82\xe8\x82\xdc\x82\xb9\x82\xf1\x81\x42\n");
    EXPECT_EQ(GrepInterruptedText(), "\ngrep \x82\xf0\x92\x86\x92\x66\x82\xb5\x82\xdc\x82\xb5\x82\xbd\x81\x42");

    // Matches of three files, the first coming back after the second (two masks over one file); a CR LF
    // line still ends in CR; an empty line gives nothing of its own.
    const std::string crlf = "int a;\r\n", plain = "\x93\xfa\x96\x7b\n", empty = "\n";
    struct Match {
        const char* path;
        int line;
        const std::string* text;
    };
    const Match matches[] = {{"/s/a.c", 3, &crlf}, {"/s/a.c", 9, &plain}, {"/s/b.c", 1, &empty}, {"/s/a.c", 12, &crlf}};
    const struct {
        bool grouped;
        std::string expected;
    } cases[] = {
        {true, "\n/s/a.c:\n 3: int a;\r\n 9: \x93\xfa\x96\x7b\n\n/s/b.c:\n 1: \n\n/s/a.c:\n 12: int a;\r\n"},
        {false, "\"/s/a.c\"(3):int a;\r\n\"/s/a.c\"(9):\x93\xfa\x96\x7b\n\"/s/b.c\"(1):\n\"/s/a.c\"(12):int a;\r\n"},
    };
    for (const auto& c : cases) {
        std::string last, text;
        for (const Match& m : matches) {
            const std::string& line = *m.text;
            // The engine passes the line up to its separator, LF.
            text += GrepMatchText(m.path, m.line, line.data(), line.data() + line.size() - 1, c.grouped, last);
        }
        EXPECT_EQ(text, c.expected) << "grouped " << c.grouped;
    }

    // The summary: the count or that nothing matched, and the time as printf's "%5.2f" gives it.
    const struct {
        int lines;
        double seconds;
        const char* number;
        const char* shown;
    } summaries[] = {{0, 0.5, "0.5", " 0.50"}, {12, 12.3456, "12.3456", "12.35"}, {1, 0.004, "0.004", " 0.00"},
                     {3, 123.456, "123.456", "123.46"}};
    for (const auto& s : summaries) {
        const std::string time = Printf("%5.2f", s.number);
        EXPECT_EQ(time, s.shown);
        const std::string head =
            s.lines ? "\n" + std::to_string(s.lines) + " \x8d\x73\x82\xaa\x83\x7d\x83\x62\x83\x60\x82\xb5\x82\xdc\x82\xb5\x82\xbd\x81\x42"
                    : std::string("\n\x83\x70\x83\x5e\x81\x5b\x83\x93\x82\xcd\x8c\x9f\x8d\xf5\x82\xb3\x82\xea\x82\xdc\x82"
                                  "\xb9\x82\xf1\x82\xc5\x82\xb5\x82\xbd\x81\x42");
        EXPECT_EQ(GrepSummaryText(s.lines, s.seconds), head + " (" + time + " sec.)\n\n") << s.number;
    }
}

TEST_F(OutputTest, GrepMatchesFromAWorkerArriveAsOneTextEach) {
    CloseOutput();
    ShowOutput(false);
    BeginGrepOutput(true);
    g_lastGrepFile = "stale";
    BeginGrepOutput(true);
    EXPECT_EQ(g_lastGrepFile, "");
    const std::string line = std::string("x\0y\r\n", 5);
    std::atomic<bool> done{false};
    std::thread worker([&] {
        WriteGrepMatch("/d/f.txt", 2, line.data(), line.data() + 4);
        WriteGrepMatch("/d/f.txt", 5, line.data(), line.data() + 4);
        done = true;
    });
    EXPECT_TRUE(PumpUntil([&] { return done.load(); }));
    worker.join();
    const char expected[] = "\n/d/f.txt:\n 2: x\0y\r\n 5: x\0y\r\n";
    EXPECT_TRUE(PumpUntil([&] { return OutputText() == InDocument(std::string(expected, sizeof expected - 1)); }));
}

TEST_F(OutputTest, ScreenshotOfTheOutputWindow) {
    CloseOutput();
    std::string last;
    AppendOutput(GrepDirectoryHeader("\x93\xfa\x96\x7b" /* 日本 */, "/home/user/src", true, "*.txt", true).c_str(), 0);
    const std::string lines[] = {"\x93\xfa\x96\x7b\x8c\xea\x82\xcc\x83\x65\x83\x4c\x83\x58\x83\x67",  // 日本語のテキスト
                                 "int \x93\xfa\x96\x7b = 1;"};
    for (int i = 0; i < 2; ++i)
        AppendOutput(GrepMatchText("/home/user/src/a.txt", 10 * (i + 1), lines[i].data(), lines[i].data() + lines[i].size(),
                                   true, last)
                         .c_str(),
                     0);
    AppendOutput(GrepSummaryText(2, 0.5).c_str(), 0);
    Pump();
    Frame()->SendMessage(WM_IDLEUPDATECMDUI, TRUE);
    EXPECT_TRUE(Shot("output_window", theApp.GetOutputView()->GetChildFrame()));
}

}  // namespace
