// The interpreter's members of the application object, on the application's part below the shell
// alone: no application, a stub of the shell services in its place. And the view's undo and redo as a
// program driving views calls them, with no application object made at all.
#include <string>

#include <QClipboard>
#include <QGuiApplication>
#include <QMimeData>

#include <gtest/gtest.h>

#include "zuka/shell/app_core.h"
#include "zuka/shell/shell_services.h"
#include "zuka/shell/tests/without_app.h"
#include "zuka/view/tests/view_harness.h"
#include "zuka/vi/vi_internal.h"

namespace {

class StubShell : public CShellServices {
public:
    void Beep() override { ++beeps; }
    int beeps = 0;
};

class ViWithoutApp : public CoreWithoutApp<StubShell> {
protected:
    ViWithoutApp() : CoreWithoutApp("zuka_vi_shell_test") {}
};

TEST_F(ViWithoutApp, RegistersAreTheSettingsYankSlots) {
    // Until a command chooses one, the unnamed register (slot 0) is current.
    EXPECT_EQ(app.GetCurrentYankRegister(), &app.m_settings.yankText[0]);
    struct Case {
        BYTE key;
        bool taken;
        int slot;  // the slot current afterwards
        bool append;
    };
    // A digit names a short text of the active view's type: with no view there is none to take.
    for (const Case& c : {Case{'a', true, 1, false}, Case{'z', true, 26, false}, Case{'C', true, 3, true},
                          Case{'"', false, 0, false}, Case{'1', false, 0, false}}) {
        SCOPED_TRACE(c.key);
        app.ResetYankRegister();
        EXPECT_EQ(app.SelectYankRegister(c.key), c.taken);
        EXPECT_EQ(app.GetCurrentYankRegister(), &app.m_settings.yankText[c.slot]);
        EXPECT_EQ(app.m_vi.m_curRegisterKind, &app.m_settings.yankLineWise[c.slot]);
        EXPECT_EQ((app.m_state & kViStateAppendRegister) != 0, c.append);
    }
    // The number a register records is the one that chooses it again (the replay of a put).
    for (BYTE number = 0; number <= 26; ++number) {
        ASSERT_TRUE(app.SelectYankRegisterNumber(number));
        EXPECT_EQ(app.m_vi.m_curRegisterNumber, number);
        EXPECT_EQ(app.GetCurrentYankRegister(), &app.m_settings.yankText[number]);
    }
    EXPECT_FALSE(app.SelectYankRegisterNumber(27));
    EXPECT_FALSE(app.SelectYankRegisterNumber(CZukaAppCore::kShortTextRegister + 1));
}

TEST_F(ViWithoutApp, BeepsReachTheShellButNotDuringAGlobalCommand) {
    app.ViBeep();
    EXPECT_EQ(shell.beeps, 1);
    EXPECT_EQ(app.m_vi.m_beepCount, 1u);
    app.m_vi.m_quiet = true;
    app.ViBeep();
    EXPECT_EQ(shell.beeps, 1);
    EXPECT_EQ(app.m_vi.m_beepCount, 1u);
    // Without a shell the beep is not heard, but it is still counted.
    app.m_vi.m_quiet = false;
    ZukaApp().services = nullptr;
    app.ViBeep();
    EXPECT_EQ(shell.beeps, 1);
    EXPECT_EQ(app.m_vi.m_beepCount, 2u);
}

TEST_F(ViWithoutApp, PendingCommandsWaitingForACharacter) {
    struct Case {
        BYTE op, motion;
        bool waits;
    };
    for (const Case& c : {Case{'r', 0, true}, Case{'d', 'f', true}, Case{'c', 'T', true}, Case{'d', 0, false},
                          Case{0, 'w', false}, Case{0, 0, false}}) {
        SCOPED_TRACE(std::string(1, static_cast<char>(c.op ? c.op : '-')) + static_cast<char>(c.motion ? c.motion : '-'));
        vi::PendingOp() = c.op;
        vi::MotionKey() = c.motion;
        EXPECT_EQ(app.ViWaitsForCharacter(), c.waits);
        EXPECT_EQ(app.GetPendingViCommand(), static_cast<char>(c.op));
    }
    vi::PendingOp() = 0;
    vi::MotionKey() = 0;
    // The input method's switch flag is taken once.
    app.m_vi.m_imeReopened = true;
    EXPECT_TRUE(app.TakeViImeSwitchFlag());
    EXPECT_FALSE(app.TakeViImeSwitchFlag());
}

// A benchmark or a script host opens views in a frame of its own and sends them commands: the paste
// goes through the view's command, the undo and redo through the view's calls, in and out of vi
// command mode (which moves the cursor back from a line's end).
class ViewUndoWithoutApp : public viewtest::ViewHarness {};

TEST_F(ViewUndoWithoutApp, APasteSentAsACommandIsUndoneAndRedoneByTheViewsCalls) {
    ASSERT_EQ(app_core_detail::current, nullptr);
    CZukaDoc* doc = Open("first\r\n");
    CZukaView* view = ActiveView();
    ASSERT_NE(view, nullptr);
    const std::string before = viewtest::Text(doc->m_lines);
    const std::string pasted = "\x82\xa0\r\n\x82\xa2x\r\n" /* あ, いx */ + before;
    for (const DWORD mode : {DWORD{0}, kViStateCommandMode}) {
        SCOPED_TRACE(mode ? "command mode" : "not in command mode");
        ZukaApp().state = (ZukaApp().state & ~kViStateCommandMode) | mode;
        // Put on the clipboard as another program puts text: UTF-8 with LF line ends.
        auto* data = new QMimeData;
        data->setData("text/plain;charset=utf-8", "\xe3\x81\x82\n\xe3\x81\x84x\n");
        QGuiApplication::clipboard()->setMimeData(data);
        view->SendMessage(WM_COMMAND, CZukaView::kIdPaste, 0);
        ASSERT_EQ(viewtest::Text(doc->m_lines), pasted);
        ASSERT_TRUE(view->Undo());
        EXPECT_EQ(viewtest::Text(doc->m_lines), before);
        EXPECT_FALSE(view->Undo());
        ASSERT_TRUE(view->Redo());
        EXPECT_EQ(viewtest::Text(doc->m_lines), pasted);
        ASSERT_TRUE(view->Undo());
        EXPECT_EQ(viewtest::Text(doc->m_lines), before);
    }
}

}  // namespace
