// Command tables, routing through a chain of targets, CCmdUI checks before a command runs, and
// accelerator tables turning keys into WM_COMMAND.
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "platform/ui/commands/cmdtarget.h"
#include "platform/ui/commands/menu.h"
#include "platform/ui/tests/wnd_support.h"

namespace {

constexpr UINT kFileSave = 57603;
constexpr UINT kFileClose = 57602;

// ---- Routing through a chain of plain targets ---------------------------------------------------

// A target that asks its own table first and then passes the command on, as views, documents and
// frames do.
class Link : public CCmdTarget {
public:
    Link(std::string name, std::vector<std::string>* log) : m_name(std::move(name)), m_log(log) {}
    Link* next = nullptr;
    BOOL OnCmdMsg(UINT nID, int nCode, void* pExtra, AFX_CMDHANDLERINFO* pHandlerInfo) override {
        if (CCmdTarget::OnCmdMsg(nID, nCode, pExtra, pHandlerInfo)) return TRUE;
        return next ? next->OnCmdMsg(nID, nCode, pExtra, pHandlerInfo) : FALSE;
    }

protected:
    void Ran(UINT id) { m_log->push_back(m_name + ":" + std::to_string(id)); }
    std::string m_name;
    std::vector<std::string>* m_log;
};

class ViewTarget : public Link {
public:
    using Link::Link;
    void OnCommon() { Ran(100); }
    BOOL OnDeclined(UINT id) {
        Ran(id);
        return FALSE;  // not this view's business after all
    }
    void OnUpdatePassOn(CCmdUI* ui) { ui->ContinueRouting(); }
    DECLARE_MESSAGE_MAP()
};
BEGIN_MESSAGE_MAP(ViewTarget, Link)
    ON_COMMAND(100, &ViewTarget::OnCommon)
    ON_COMMAND_EX(104, &ViewTarget::OnDeclined)
    ON_UPDATE_COMMAND_UI(105, &ViewTarget::OnUpdatePassOn)
END_MESSAGE_MAP()

class DocTarget : public Link {
public:
    using Link::Link;
    void OnCommon() { Ran(100); }
    void OnDocOnly() { Ran(101); }
    void OnUpdateDisable(CCmdUI* ui) { ui->Enable(FALSE); }
    DECLARE_MESSAGE_MAP()
};
BEGIN_MESSAGE_MAP(DocTarget, Link)
    ON_COMMAND(100, &DocTarget::OnCommon)
    ON_COMMAND(101, &DocTarget::OnDocOnly)
    ON_UPDATE_COMMAND_UI(105, &DocTarget::OnUpdateDisable)
END_MESSAGE_MAP()

// A class without a table of its own uses its base's.
class FrameTarget : public DocTarget {
public:
    using DocTarget::DocTarget;
};

class AppTarget : public Link {
public:
    using Link::Link;
    void OnAny(UINT id) { Ran(id); }
    DECLARE_MESSAGE_MAP()
};
BEGIN_MESSAGE_MAP(AppTarget, Link)
    ON_COMMAND_RANGE(100, 104, &AppTarget::OnAny)
END_MESSAGE_MAP()

TEST(CommandRouting, TheFirstTargetInLineWithAHandlerRunsTheCommand) {
    std::vector<std::string> log;
    ViewTarget view("view", &log);
    DocTarget doc("doc", &log);
    Link child("child", &log);
    FrameTarget main("main", &log);
    AppTarget app("app", &log);
    view.next = &doc;
    doc.next = &child;
    child.next = &main;
    main.next = &app;

    struct Case {
        UINT id;
        BOOL handled;
        std::vector<std::string> ran;
    };
    const Case cases[] = {
        {100, TRUE, {"view:100"}},                // the view comes before the document
        {101, TRUE, {"doc:101"}},                 // the document before the frames and the application
        {102, TRUE, {"app:102"}},                 // only the application's range has it
        {104, TRUE, {"view:104", "app:104"}},     // a handler that declines passes it on
        {200, FALSE, {}},                         // nobody has it
    };
    for (const Case& c : cases) {
        log.clear();
        EXPECT_EQ(view.OnCmdMsg(c.id, CN_COMMAND, nullptr, nullptr), c.handled) << c.id;
        EXPECT_EQ(log, c.ran) << c.id;
    }

    // Asking who has a handler runs nothing.
    log.clear();
    AFX_CMDHANDLERINFO info;
    EXPECT_TRUE(view.OnCmdMsg(101, CN_COMMAND, nullptr, &info));
    EXPECT_EQ(info.pTarget, &doc);
    EXPECT_TRUE(log.empty());

    // An update-UI handler that continues routing lets the next one decide.
    CTestCmdUI state;
    state.m_nID = 105;
    EXPECT_TRUE(view.OnCmdMsg(105, CN_UPDATE_COMMAND_UI, &state, nullptr));
    EXPECT_FALSE(state.m_bEnabled);
}

// ---- Windows: WM_COMMAND and accelerators ---------------------------------------------------------

class EditorView : public CWnd {
public:
    int saves = 0;
    int closes = 0;
    BOOL saveEnabled = TRUE;
    void OnFileSave() { ++saves; }
    void OnFileClose() { ++closes; }
    void OnUpdateFileSave(CCmdUI* ui) { ui->Enable(saveEnabled); }
    int keys = 0;
    int chars = 0;

protected:
    void OnKeyDown(UINT, UINT, UINT) override { ++keys; }
    void OnChar(UINT, UINT, UINT) override { ++chars; }
    DECLARE_MESSAGE_MAP()
};
BEGIN_MESSAGE_MAP(EditorView, CWnd)
    ON_COMMAND(kFileSave, &EditorView::OnFileSave)
    ON_UPDATE_COMMAND_UI(kFileSave, &EditorView::OnUpdateFileSave)
    ON_COMMAND(kFileClose, &EditorView::OnFileClose)
END_MESSAGE_MAP()

// A top-level window that gives commands to its view first and keys to its accelerator table.
class FrameWnd : public RecordingWnd {
public:
    EditorView* view = nullptr;
    BOOL OnCmdMsg(UINT nID, int nCode, void* pExtra, AFX_CMDHANDLERINFO* pHandlerInfo) override {
        if (view && view->OnCmdMsg(nID, nCode, pExtra, pHandlerInfo)) return TRUE;
        return RecordingWnd::OnCmdMsg(nID, nCode, pExtra, pHandlerInfo);
    }
};

class AcceleratorTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(frame.Create("frame", RECT{0, 0, 300, 200}));
        ASSERT_TRUE(view.Create("view", RECT{0, 0, 300, 200}, &frame));
        frame.view = &view;
        const ACCEL keys[] = {
            {FVIRTKEY | FCONTROL, 'S', static_cast<WORD>(kFileSave)},
            {FVIRTKEY | FCONTROL | FSHIFT, 'W', static_cast<WORD>(kFileClose)},
            {0, '!', static_cast<WORD>(kFileClose)},  // a character row
        };
        accel = CreateAcceleratorTable(keys, 3);
        ASSERT_NE(accel, nullptr);
        frame.onPreTranslate = [this](MSG* msg) { return TranslateAccelerator(frame.m_hWnd, accel, msg); };
        frame.ShowWindow(SW_SHOW);
        view.ShowWindow(SW_SHOW);
        view.SetFocus();
    }
    void TearDown() override {
        EXPECT_TRUE(DestroyAcceleratorTable(accel));
        frame.DestroyWindow();
    }
    // A key press and release on the view, as Qt delivers them.
    void press(int qtKey, Qt::KeyboardModifiers mods, const QString& text) {
        sendKey(view.GetWidget(), QEvent::KeyPress, qtKey, mods, text);
        sendKey(view.GetWidget(), QEvent::KeyRelease, qtKey, mods, text);
    }
    std::vector<Seen> commands() const { return frame.only({WM_COMMAND}); }

    FrameWnd frame;
    EditorView view;
    HACCEL accel = nullptr;
};

TEST_F(AcceleratorTest, CtrlSBecomesTheSaveCommandRunByTheView) {
    press(Qt::Key_S, Qt::ControlModifier, QString(QChar(0x13)));
    ASSERT_EQ(commands().size(), 1u);
    EXPECT_EQ(commands()[0].wParam, MAKEWPARAM(kFileSave, 1));  // 1: from an accelerator
    EXPECT_EQ(commands()[0].lParam, 0);
    EXPECT_EQ(view.saves, 1);

    // The key was the accelerator's: the view saw neither the key nor its control character.
    EXPECT_EQ(view.keys, 0);
    EXPECT_EQ(view.chars, 0);
    // Exactly the modifiers of the row: Ctrl+Shift+S is no accelerator here, plain S neither.
    press(Qt::Key_S, Qt::ControlModifier | Qt::ShiftModifier, QString(QChar(0x13)));
    press(Qt::Key_S, Qt::NoModifier, "s");
    EXPECT_EQ(view.saves, 1);
    press(Qt::Key_W, Qt::ControlModifier | Qt::ShiftModifier, QString(QChar(0x17)));
    EXPECT_EQ(view.closes, 1);
}

TEST_F(AcceleratorTest, ADisabledCommandIsNotRunFromAKeyOrAMessage) {
    view.saveEnabled = FALSE;
    press(Qt::Key_S, Qt::ControlModifier, QString(QChar(0x13)));
    EXPECT_TRUE(commands().empty());  // not even sent
    EXPECT_EQ(view.saves, 0);

    // A menu command that was disabled after the menu was drawn is checked again.
    frame.SendMessage(WM_COMMAND, MAKEWPARAM(kFileSave, 0), 0);
    EXPECT_EQ(view.saves, 0);
    view.saveEnabled = TRUE;
    frame.SendMessage(WM_COMMAND, MAKEWPARAM(kFileSave, 0), 0);
    EXPECT_EQ(view.saves, 1);
}

TEST_F(AcceleratorTest, CharacterRowsAndTheTableItself) {
    MSG msg{};
    msg.hwnd = view.m_hWnd;
    msg.message = WM_CHAR;
    msg.wParam = '!';
    EXPECT_TRUE(TranslateAccelerator(frame.m_hWnd, accel, &msg));
    EXPECT_EQ(view.closes, 1);
    msg.message = WM_KEYUP;  // releases are never accelerators
    msg.wParam = 'S';
    EXPECT_FALSE(TranslateAccelerator(frame.m_hWnd, accel, &msg));

    ACCEL rows[3]{};
    EXPECT_EQ(CopyAcceleratorTable(accel, nullptr, 0), 3);
    EXPECT_EQ(CopyAcceleratorTable(accel, rows, 2), 2);
    EXPECT_EQ(rows[1].key, 'W');
    EXPECT_EQ(CreateAcceleratorTable(rows, 0), nullptr);
    EXPECT_FALSE(TranslateAccelerator(frame.m_hWnd, nullptr, &msg));
}

// A key written with a punctuation character is that character, whatever Shift the keyboard took to
// make it: ':' needs Shift on a US keyboard and is still Ctrl+:, while the row that names Shift is the
// key's shifted character ('*').
TEST_F(AcceleratorTest, APunctuationKeyIsItsCharacterWhateverShiftTheKeyboardTookForIt) {
    const ACCEL keys[] = {
        {FVIRTKEY | FCONTROL, VK_OEM_1, static_cast<WORD>(kFileSave)},
        {FVIRTKEY | FCONTROL | FSHIFT, VK_OEM_1, static_cast<WORD>(kFileClose)},
    };
    EXPECT_TRUE(DestroyAcceleratorTable(accel));
    accel = CreateAcceleratorTable(keys, 2);
    press(Qt::Key_Colon, Qt::ControlModifier | Qt::ShiftModifier, "");  // US: Ctrl+Shift+;
    EXPECT_EQ(view.saves, 1);
    EXPECT_EQ(view.closes, 0);
    press(Qt::Key_Colon, Qt::ControlModifier, "");  // Japanese: Ctrl+:
    EXPECT_EQ(view.saves, 2);
    press(Qt::Key_Asterisk, Qt::ControlModifier | Qt::ShiftModifier, "");  // Ctrl+* on either
    EXPECT_EQ(view.saves, 2);
    EXPECT_EQ(view.closes, 1);
}

}  // namespace
