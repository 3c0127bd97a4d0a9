// The user-interface thread against a delayed read of a large file: idle passes, ex commands and their
// ranges, saves, searches, :%s and :g, a script asking for lines, grep over the open documents, and the
// close of a document still being read, while the worker appends. Built and run under ThreadSanitizer
// too, where any read of the line list outside its lock is a failure.
#include <atomic>
#include <chrono>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "platform/base/hooks.h"
#include "platform/base/messages.h"
#include "platform/ui/frames/doctemplate.h"
#include "zuka/app/app.h"
#include "zuka/app/main_frame.h"
#include "zuka/app/tests/app_harness.h"
#include "zuka/document/delayed_read.h"
#include "zuka/document/doc.h"
#include "zuka/search/grep.h"
#include "zuka/search/output.h"
#include "zuka/view/view.h"

using namespace apptest;

namespace {

// The worker of `g_held` stops at 90 percent until released (or cancelled): the round of commands
// below runs while it appends, whatever the machine's speed, and never after the read has ended.
std::atomic<CZukaDoc*> g_held{nullptr};
std::atomic<bool> g_release{false};

void HoldAtNinety(CZukaDoc* doc, int percent) {
    if (doc != g_held.load() || percent != 90) return;
    while (!g_release.load() && !doc->m_bCancelDelayed.load()) std::this_thread::sleep_for(std::chrono::milliseconds(1));
}

class DelayedReadRaceTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        s_folder = TestFolder("delayed-race");
        // Far over the limit of the delayed read (2 MB by default), so that the read outlasts the
        // round of commands below: each message holds the worker off for its length.
        const std::string text = WordText(std::size_t{6} << 20, 11);
        WriteFile(P("large.txt"), text);
        WriteFile(P("other.txt"), text);
        WriteFile(P("lines.zks"),
                  "var n = thisDocument.getLineCount();\n"
                  "for (var i = 0; i < 40; i++) {\n"
                  "    var s = thisDocument.getLineString(i * 50);\n"
                  "    var m = thisView.getLineCount();\n"
                  "}\n"
                  "console.writeln(\"read\");\n");
        s_started = StartApp({P("large.txt")});
    }
    static void TearDownTestSuite() {
        SetDelayedReadProgressHook(nullptr);
        StopApp();
    }
    void SetUp() override { ASSERT_TRUE(s_started); }
    static std::string P(const std::string& name) { return s_folder + "/" + name; }

    // The idle passes of a quiet moment: the commands' update handlers, and the start of waiting reads.
    static void Idle() {
        for (LONG count : {0, 1, 2, 3, 100, 101}) theApp.OnIdle(count);
    }
    static void Keys(CZukaView* view, const std::string& keys) {
        Frame()->SendMessage(UM_EXECVIKEYS, reinterpret_cast<WPARAM>(view), reinterpret_cast<LPARAM>(keys.c_str()));
        Pump();
    }

    static inline std::string s_folder;
    static inline bool s_started = false;
};

TEST_F(DelayedReadRaceTest, EveryReaderOfTheLinesOnThisThreadHoldsThemWhileTheRestArrives) {
    MessageBoxScript boxes([](const std::string&, UINT) { return IDOK; });
    CZukaView* view = FocusView();
    ASSERT_NE(view, nullptr);
    CZukaDoc* doc = view->GetDocument();
    ASSERT_NE(doc->GetDelayState(), kDelayNone);
    g_held = doc;
    SetDelayedReadProgressHook(HoldAtNinety);
    Idle();
    ASSERT_EQ(doc->GetDelayState(), kDelayReading);

    const std::vector<std::string> commands = {
        ":$\r", ":w! " + P("whole.txt") + "\r", ":w\r", "/gamma\r", "?xray\r", "n",
        ":%s/alpha/beta/g\r", ":g/taxi/\r", ":1,20w! " + P("part.txt") + "\r", "G", "gg",
        ":run " + P("lines.zks") + "\r"};
    for (const std::string& keys : commands) {
        Idle();
        Keys(view, keys);
        if (keys.starts_with(":run")) ASSERT_TRUE(PumpUntil([] { return theApp.m_runningScripts.load() == 0; }));
        ASSERT_NE(doc->GetDelayState(), kDelayNone);
    }

    // Grep over the open documents waits for the read to end, serving messages meanwhile.
    g_release = true;
    theApp.m_pOptions->findOptions |= kFindOptionClearOutput;
    ASSERT_TRUE(SetUpGrepSearch("taxi", 0, WriteGrepMatch, ShowGrepProgress));
    theApp.RunGrep("taxi", nullptr, nullptr);
    EXPECT_TRUE(PumpUntil([&] { return doc->GetDelayState() == kDelayNone; }));
    EXPECT_NE(OutputText().find("taxi"), std::string::npos);
    EXPECT_FALSE(doc->IsModified()) << "editing is refused while the read runs";

    // A second document closed while its worker runs (held at 90 percent if it gets there): the close
    // waits for it, the hold let go.
    g_release = false;
    CZukaDoc* other = theApp.OpenDocumentFile(P("other.txt").c_str());
    ASSERT_NE(other, nullptr);
    g_held = other;
    Idle();
    ASSERT_NE(other->GetDelayState(), kDelayNone);
    CZukaView* otherView = ActiveView();
    ASSERT_TRUE(otherView && otherView->GetDocument() == other);
    Keys(otherView, ":$\r");
    ASSERT_TRUE(theApp.m_pDocTemplate->CloseDocument(other));
    Pump();
    EXPECT_EQ(theApp.FindDocument(P("other.txt").c_str()), nullptr);
}

}  // namespace
