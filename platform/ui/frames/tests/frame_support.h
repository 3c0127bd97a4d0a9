// A document, view and document window for the frame and splitter tests, and an application with a
// main frame to open them in.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include <QCoreApplication>

#include "platform/base/document.h"
#include "platform/ui/frames/doctemplate.h"
#include "platform/ui/frames/frame.h"
#include "platform/ui/frames/splitter.h"
#include "platform/ui/frames/view.h"
#include "platform/ui/scrolling/scroll.h"
#include "platform/ui/window/winapp.h"

// Who ran a command, in order.
inline std::vector<std::string>& commandLog() {
    // One log serves the whole program and outlives each test, so SetUp clears it, and a test that
    // sends several commands must clear it before each one to see who took that one alone.
    static std::vector<std::string> log;
    return log;
}

class TestDoc : public CDocument {
public:
    // Up in the constructor, down in the destructor: it carries over between tests, so a document
    // leaked by one test fails TearDown's check for zero.
    static inline int live = 0;
    // Shared by all documents and not reset by the fixture; a test that sets it must set it back,
    // or later opens with a path fail too.
    static inline bool failOpen = false;
    TestDoc() { ++live; }
    ~TestDoc() override { --live; }
    BOOL OnOpenDocument(const char* path) override { return failOpen ? FALSE : CDocument::OnOpenDocument(path); }
};

class TestView : public CView {
public:
    int initialUpdates = 0;
    int hscrolls = 0;
    void OnDraw(CDC*) override {}
    // Both bars get the range 0 to 100, a page of 10 and position 0, so that the scroll tests have
    // room to move, as to 30 and 7.
    void OnInitialUpdate() override {
        ++initialUpdates;
        SCROLLINFO si{sizeof si, SIF_RANGE | SIF_PAGE | SIF_POS, 0, 100, 10, 0, 0};
        SetScrollInfo(SB_HORZ, &si);
        SetScrollInfo(SB_VERT, &si);
        CView::OnInitialUpdate();
    }
    // The step starts from the position read at that moment. Two panes sharing one bar both get
    // the message: if each reads 0, the bar ends at 1, but if the second read the first one's
    // result it would end at 2.
    void OnHScroll(UINT code, UINT, CScrollBar*) override {
        ++hscrolls;
        if (code == SB_LINERIGHT) SetScrollPos(SB_HORZ, GetScrollPos(SB_HORZ) + 1);
    }
    void OnView() { commandLog().push_back("view"); }
    // Only declared here: ZUKA_TEST_COMMAND_MAPS defines the maps, and has to be expanded at
    // global scope in a source file of the test program.
    DECLARE_MESSAGE_MAP()
};

class TestDocCommands : public CDocCmdTarget {
public:
    using CDocCmdTarget::CDocCmdTarget;
    void OnDoc() { commandLog().push_back("document"); }
    DECLARE_MESSAGE_MAP()
};

// A document window whose client is a two-row splitter, as the editor's are.
class TestChildFrame : public CMDIChildWnd {
public:
    CSplitterWnd m_wndSplitter;
    void OnChild() { commandLog().push_back("child frame"); }

protected:
    // Two rows and one column are the most it can split into; it starts with a single pane. The 10
    // by 10 minimum is why a split at 5 is refused and one at 80 is accepted.
    BOOL OnCreateClient(CREATESTRUCT*, CCreateContext* context) override {
        return m_wndSplitter.Create(this, 2, 1, SIZE{10, 10}, context,
                                    WS_CHILD | WS_VISIBLE | WS_VSCROLL | WS_HSCROLL | SPLS_DYNAMIC_SPLIT);
    }
    DECLARE_MESSAGE_MAP()
};

class TestMainFrame : public CMDIFrameWnd {
public:
    void OnMain() { commandLog().push_back("main frame"); }
    DECLARE_MESSAGE_MAP()
};

class TestApp : public CWinApp {
public:
    void OnApp() { commandLog().push_back("application"); }
    DECLARE_MESSAGE_MAP()
};

// Commands 100..104: each target in line takes those from its own number on, so the first in line
// that has one shows the order.
#define ZUKA_TEST_COMMAND_MAPS                                         \
    BEGIN_MESSAGE_MAP(TestView, CView)                                 \
    ON_COMMAND(100, &TestView::OnView)                                 \
    END_MESSAGE_MAP()                                                  \
    BEGIN_MESSAGE_MAP(TestDocCommands, CDocCmdTarget)                  \
    ON_COMMAND_RANGE(100, 101, &TestDocCommands::OnDoc)                \
    END_MESSAGE_MAP()                                                  \
    BEGIN_MESSAGE_MAP(TestChildFrame, CMDIChildWnd)                    \
    ON_COMMAND_RANGE(100, 102, &TestChildFrame::OnChild)               \
    END_MESSAGE_MAP()                                                  \
    BEGIN_MESSAGE_MAP(TestMainFrame, CMDIFrameWnd)                     \
    ON_COMMAND_RANGE(100, 103, &TestMainFrame::OnMain)                 \
    END_MESSAGE_MAP()                                                  \
    BEGIN_MESSAGE_MAP(TestApp, CWinApp)                                \
    ON_COMMAND_RANGE(100, 104, &TestApp::OnApp)                        \
    END_MESSAGE_MAP()

class FrameFixture : public ::testing::Test {
protected:
    void SetUp() override {
        main = new TestMainFrame;
        main->SetTitle("zuka");
        ASSERT_TRUE(main->LoadFrame(0, WS_OVERLAPPEDWINDOW, nullptr, nullptr));
        main->MoveWindow(0, 0, 800, 600);
        main->ShowWindow(SW_SHOW);
        app.m_pMainWnd = main;
        tmpl = std::make_unique<CMultiDocTemplate>(
            "\nTest\nTest", [] { return new TestDoc; }, [] { return new TestChildFrame; },
            [] { return new TestView; });
        // Gives each document its own command target, which stands between the view and the
        // document window in the routing.
        tmpl->SetCommandsFactory([](CDocument* d) { return std::make_unique<TestDocCommands>(d); });
        commandLog().clear();
    }
    void TearDown() override {
        tmpl.reset();
        // Not the program's end: the loop of later tests must not see a quit.
        app.m_pMainWnd = nullptr;
        // A test that closes the main frame itself must set main to null, or the window would be
        // destroyed a second time here.
        if (main) main->DestroyWindow();
        // Qt holds back deleteLater deletions until an event loop runs; this carries them out now,
        // before the count is checked and the next test starts.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        EXPECT_EQ(TestDoc::live, 0);
    }
    TestChildFrame* activeChild() { return dynamic_cast<TestChildFrame*>(main->MDIGetActive()); }
    // Needs an open document window: with none active, activeChild() is null and is dereferenced
    // here.
    TestView* activeView() { return dynamic_cast<TestView*>(activeChild()->GetActiveView()); }

    // Declared first, so it is destroyed after the template.
    TestApp app;
    TestMainFrame* main = nullptr;  // deletes itself
    std::unique_ptr<CMultiDocTemplate> tmpl;
};
