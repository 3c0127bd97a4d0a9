// Dialogs built from a template and driven through control numbers while their modal loop runs: the
// controls are filled from the members, changed as the user changes them and read back; a failed range
// check keeps the dialog open with the focus on the control; sends from a worker thread and from another
// instance are answered meanwhile.
#include <fcntl.h>
#include <poll.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <cstdio>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include <QAbstractButton>
#include <QApplication>
#include <QBoxLayout>
#include <QCheckBox>
#include <QComboBox>
#include <QImage>
#include <QLineEdit>
#include <QScreen>
#include <QScrollArea>
#include <QTimer>
#include <QToolButton>

#include <gtest/gtest.h>

#include "dialog_templates.h"
#include "platform/base/messages.h"
#include "platform/base/testhooks.h"
#include "platform/ui/dialogs/ddx.h"
#include "platform/ui/paint/dc.h"
#include "platform/ui/tests/wnd_support.h"

extern char** environ;

namespace {

using namespace test_templates;

// Runs `step` once the dialog's loop is running.
void whileRunning(std::function<void()> step) { QTimer::singleShot(0, std::move(step)); }

void typeInto(QWidget* w, const QString& text) {
    for (QChar c : text) sendKey(w, QEvent::KeyPress, c.unicode(), Qt::NoModifier, QString(c));
}

class JumpDialog : public CDialog {
public:
    JumpDialog() : CDialog(kFullDialog) {}
    int m_line = 12;
    int m_kind = 1;
    int m_wrap = 1;
    int m_code = 1;
    std::string m_name = "beta";
    int m_type = -1;
    std::string m_title = "\x8a\xbf\x8e\x9a" /* 漢字 */;
    std::vector<std::pair<int, UINT>> commands;  // (control, notification)
    std::vector<std::pair<int, UINT>> notices;
    std::function<void()> onInit;

    BOOL OnInitDialog() override {
        auto* codes = static_cast<CComboBox*>(GetDlgItem(kCodes));
        for (const char* s : {"SJIS", "EUC", "JIS"}) codes->AddString(s);
        auto* names = static_cast<CComboBox*>(GetDlgItem(kNames));
        for (const char* s : {"alpha", "beta"}) names->AddString(s);
        auto* types = static_cast<CListBox*>(GetDlgItem(kTypes));
        for (const char* s : {"C", "Perl", "HTML"}) types->AddString(s);
        CDialog::OnInitDialog();
        if (onInit) onInit();
        return TRUE;
    }
    void DoDataExchange(CDataExchange* dx) override {
        DDX_Text(dx, kLine, m_line);
        DDV_MinMaxInt(dx, m_line, 1, 100);
        DDX_Radio(dx, kLayout, m_kind);
        DDX_Check(dx, kWrap, m_wrap);
        DDX_CBIndex(dx, kCodes, m_code);
        DDX_CBString(dx, kNames, m_name);
        DDX_LBIndex(dx, kTypes, m_type);
        DDX_Text(dx, kTitle, m_title);
        DDV_MaxChars(dx, m_title, 6);
    }

protected:
    BOOL OnCommand(WPARAM wParam, LPARAM lParam) override {
        commands.emplace_back(LOWORD(wParam), HIWORD(wParam));
        return CDialog::OnCommand(wParam, lParam);
    }
    BOOL OnNotify(WPARAM wParam, LPARAM lParam, LRESULT* result) override {
        notices.emplace_back(static_cast<int>(wParam), reinterpret_cast<NMHDR*>(lParam)->code);
        return FALSE;
    }
};

bool saw(const std::vector<std::pair<int, UINT>>& list, int id, UINT code) {
    for (const auto& [i, c] : list)
        if (i == id && c == code) return true;
    return false;
}

TEST(Dialog, TemplateDialogIsFilledChangedAndReadBackByNumber) {
    JumpDialog dlg;
    whileRunning([&] {
        // The members arrived in the controls.
        std::string text;
        dlg.GetDlgItemText(kLine, text);
        EXPECT_EQ(text, "12");
        EXPECT_EQ(dlg.GetCheckedRadioButton(kLayout, kLogical), kLogical);
        EXPECT_EQ(dlg.IsDlgButtonChecked(kWrap), BST_CHECKED);
        dlg.GetDlgItemText(kCodes, text);
        EXPECT_EQ(text, "EUC");
        dlg.GetDlgItemText(kTitle, text);
        EXPECT_EQ(text, "\x8a\xbf\x8e\x9a" /* 漢字 */);
        // Filling the controls is not the user's doing: only an edit's text change is announced.
        for (const auto& [id, code] : dlg.commands) EXPECT_EQ(code, EN_CHANGE) << id;

        // The user changes them: a number edit takes digits only.
        auto* line = static_cast<QLineEdit*>(dlg.GetDlgItem(kLine)->GetInputWidget());
        line->selectAll();
        typeInto(line, "4x2");
        static_cast<QAbstractButton*>(dlg.GetDlgItem(kLayout)->GetInputWidget())->click();
        static_cast<QAbstractButton*>(dlg.GetDlgItem(kWrap)->GetInputWidget())->click();
        QWidget* codes = dlg.GetDlgItem(kCodes)->GetInputWidget();
        sendKey(codes, QEvent::KeyPress, Qt::Key_Down, Qt::NoModifier, QString());
        dlg.SetDlgItemText(kNames, "gamma");
        static_cast<CListBox*>(dlg.GetDlgItem(kTypes))->SetCurSel(2);
        EXPECT_FALSE(saw(dlg.commands, kTypes, LBN_SELCHANGE)) << "a selection by the program is not announced";
        static_cast<QAbstractButton*>(dlg.GetDlgItem(IDOK)->GetInputWidget())->click();
    });
    ASSERT_EQ(dlg.DoModal(), IDOK);
    EXPECT_EQ(dlg.GetSafeHwnd(), nullptr) << "the window is gone once the dialog ends";
    EXPECT_EQ(dlg.m_line, 42);
    EXPECT_EQ(dlg.m_kind, 0);
    EXPECT_EQ(dlg.m_wrap, 0);
    EXPECT_EQ(dlg.m_code, 2);
    EXPECT_EQ(dlg.m_name, "gamma");
    EXPECT_EQ(dlg.m_type, 2);
    EXPECT_TRUE(saw(dlg.commands, kLine, EN_CHANGE));
    EXPECT_TRUE(saw(dlg.commands, kLayout, BN_CLICKED));
    EXPECT_TRUE(saw(dlg.commands, kWrap, BN_CLICKED));
    EXPECT_TRUE(saw(dlg.commands, kCodes, CBN_SELCHANGE));
    EXPECT_TRUE(saw(dlg.commands, IDOK, BN_CLICKED));
}

TEST(Dialog, FailedCheckShowsItsMessageAndKeepsTheFocusOnTheControl) {
    struct Case {
        int control;
        const char* text;
        const char* message;
    };
    const Case cases[] = {
        {kLine, "500", "1 \x82\xa9\x82\xe7 100 \x82\xdc\x82\xc5\x82\xcc\x90\xae\x90\x94\x82\xf0\x93\xfc\x97\xcd\x82\xb5"
                       "\x82\xc4\x82\xad\x82\xbe\x82\xb3\x82\xa2\x81\x42" /* 1 から 100 までの整数を入力してください。 */},
        {kLine, " ", "\x90\xae\x90\x94\x82\xf0\x93\xfc\x97\xcd\x82\xb5\x82\xc4\x82\xad\x82\xbe\x82\xb3\x82\xa2"
                     "\x81\x42" /* 整数を入力してください。 */},
        {kTitle, "\x8a\xbf\x8e\x9a\x8a\xbf" /* 漢字漢 (7 bytes with the x below) */ "x",
         "6 \x95\xb6\x8e\x9a\x88\xc8\x93\xe0\x82\xc5\x93\xfc\x97\xcd\x82\xb5\x82\xc4\x82\xad\x82\xbe\x82\xb3\x82\xa2"
         "\x81\x42" /* 6 文字以内で入力してください。 */},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        CScriptedHooks hooks;
        JumpDialog dlg;
        int focusAfterFailure = 0;
        bool stillRunning = false;
        whileRunning([&] {
            dlg.SetDlgItemText(c.control, c.text);
            // Enter in an edit presses the default button.
            sendKey(dlg.GetDlgItem(kLine)->GetInputWidget(), QEvent::KeyPress, Qt::Key_Return, Qt::NoModifier, "\r");
            focusAfterFailure = dlg.GetFocusedControlId();
            stillRunning = dlg.IsWindowVisible();
            dlg.SetDlgItemText(kLine, "50");
            dlg.SetDlgItemText(kTitle, "ok");
            static_cast<QAbstractButton*>(dlg.GetDlgItem(IDOK)->GetInputWidget())->click();
        });
        ASSERT_EQ(dlg.DoModal(), IDOK);
        const auto boxes = hooks.MessageBoxes();
        ASSERT_EQ(boxes.size(), 1u);
        EXPECT_EQ(boxes[0].text, c.message);
        EXPECT_EQ(focusAfterFailure, c.control);
        EXPECT_TRUE(stillRunning);
        EXPECT_EQ(dlg.m_line, 50);
    }
}

TEST(Dialog, EscapeAndClosingCancelAndLeaveTheMembersAlone) {
    JumpDialog dlg;
    whileRunning([&] {
        dlg.SetDlgItemText(kLine, "77");
        sendKey(dlg.GetDlgItem(kLine)->GetInputWidget(), QEvent::KeyPress, Qt::Key_Escape, Qt::NoModifier, "\x1b");
    });
    EXPECT_EQ(dlg.DoModal(), IDCANCEL);
    EXPECT_EQ(dlg.m_line, 12);

    JumpDialog closed;
    whileRunning([&] { closed.GetWidget()->close(); });
    EXPECT_EQ(closed.DoModal(), IDCANCEL);
}

// An editable drop-down box with earlier entries (a find box's history) keeps what is typed: the
// entries are offered in the drop-down list only, never completed into the text, and Return adds
// nothing to the list.
TEST(Dialog, EditableComboKeepsTheTypedTextWithoutCompletingFromItsList) {
    JumpDialog dlg;
    dlg.m_name = "";
    dlg.onInit = [&] {
        auto* names = static_cast<CComboBox*>(dlg.GetDlgItem(kNames));
        names->InsertString(0, "lineline");
        names->SetWindowText("");
    };
    whileRunning([&] {
        QWidget* box = dlg.GetDlgItem(kNames)->GetInputWidget();
        auto* combo = qobject_cast<QComboBox*>(box);
        ASSERT_NE(combo, nullptr);
        ASSERT_NE(combo->lineEdit(), nullptr);
        combo->lineEdit()->setFocus();
        typeInto(combo->lineEdit(), "line");
        std::string text;
        dlg.GetDlgItemText(kNames, text);
        EXPECT_EQ(text, "line");
        sendKey(combo->lineEdit(), QEvent::KeyPress, Qt::Key_Return, Qt::NoModifier, "\r");
    });
    ASSERT_EQ(dlg.DoModal(), IDOK);
    EXPECT_EQ(dlg.m_name, "line");
}

// A dialog taller than the screen and an owner near the screen's corner: the dialog opens inside the
// screen's available area, its content scrolls, and OK and Cancel lie inside the window. A small one
// is centred on its owner.
TEST(Dialog, OpensInsideTheScreenCentredOnItsOwnerAndScrollsWhenTooTall) {
#if defined(__SANITIZE_THREAD__)
    // A window this tall is converted by Qt's own pooled threads, whose locks the thread checker cannot
    // see in the uninstrumented Qt; the placement is checked in the other builds.
    GTEST_SKIP() << "Qt's image threads are invisible to the thread checker";
#endif
    static std::vector<DlgControl> tall;
    if (tall.empty()) {
        for (int i = 0; i < 60; ++i) tall.push_back({4000 + i, CtlKind::Check, "Option", 0, 0});
        tall.push_back({IDOK, CtlKind::Button, "OK", 0, CTL_DEFAULT});
        tall.push_back({IDCANCEL, CtlKind::Button, "Cancel", 0, 0});
    }
    static const DlgTemplate tallTemplate{4999, "Tall", tall};
    const QRect avail = QGuiApplication::primaryScreen()->availableGeometry();
    RecordingWnd owner;
    ASSERT_TRUE(owner.CreateEx(0, "owner", RECT{0, 0, 300, 200}, nullptr));
    owner.GetWidget()->setGeometry(avail.right() - 320, avail.bottom() - 220, 300, 200);
    owner.ShowWindow(SW_SHOW);

    CDialog dlg(tallTemplate, &owner);
    whileRunning([&] {
        QWidget* w = dlg.GetWidget();
        EXPECT_TRUE(avail.contains(w->geometry())) << "dialog at " << w->x() << "," << w->y() << " size "
                                                   << w->width() << "x" << w->height();
        EXPECT_FALSE(w->findChildren<QScrollArea*>().isEmpty()) << "the content scrolls";
        for (int id : {IDOK, IDCANCEL}) {
            QWidget* b = dlg.GetDlgItem(id)->GetWidget();
            const QRect inWindow(b->mapTo(w, QPoint(0, 0)), b->size());
            EXPECT_TRUE(w->rect().contains(inWindow)) << id;
            EXPECT_TRUE(b->isVisible()) << id;
        }
        dlg.EndDialog(IDCANCEL);
    });
    EXPECT_EQ(dlg.DoModal(), IDCANCEL);

    CDialog small(kPageA, &owner);
    owner.GetWidget()->setGeometry(avail.left() + 200, avail.top() + 150, 300, 200);
    whileRunning([&] {
        QWidget* w = small.GetWidget();
        EXPECT_TRUE(avail.contains(w->geometry()));
        EXPECT_TRUE(w->findChildren<QScrollArea*>().isEmpty()) << "a dialog that fits does not scroll";
        const QPoint c = w->geometry().center(), oc = owner.GetWidget()->geometry().center();
        if (w->height() < avail.height() - 100) EXPECT_LE(std::abs(c.y() - oc.y()), 30);
        small.EndDialog(IDCANCEL);
    });
    EXPECT_EQ(small.DoModal(), IDCANCEL);
    owner.DestroyWindow();
}

// A template that gives the dialog's size in dialog units: the dialog opens at that size in its font
// (MapDialogRect's pixels), whether its controls need less room or more; what does not fit scrolls, with
// OK and Cancel in view.
TEST(Dialog, ATemplateSizeInDialogUnitsIsTheDialogsSizeAndWhatDoesNotFitScrolls) {
#if defined(__SANITIZE_THREAD__)
    GTEST_SKIP() << "Qt's image threads are invisible to the thread checker";
#endif
    static std::vector<DlgControl> many, few;
    if (many.empty()) {
        for (int i = 0; i < 40; ++i) many.push_back({4100 + i, CtlKind::Check, "Option", 0, 0});
        few.push_back({4200, CtlKind::Check, "Option", 0, 0});
        for (auto* list : {&many, &few}) {
            list->push_back({IDOK, CtlKind::Button, "OK", 0, CTL_DEFAULT});
            list->push_back({IDCANCEL, CtlKind::Button, "Cancel", 0, 0});
        }
    }
    static const DlgTemplate crowded{4198, "Crowded", many, 160, 100};
    static const DlgTemplate roomy{4199, "Roomy", few, 260, 140};
    for (const DlgTemplate* t : {&crowded, &roomy}) {
        CDialog dlg(*t);
        whileRunning([&] {
            QWidget* w = dlg.GetWidget();
            RECT r{0, 0, t->cx, t->cy};
            dlg.MapDialogRect(&r);
            EXPECT_EQ(w->size(), QSize(r.right, r.bottom)) << t->caption;
            EXPECT_EQ(w->findChildren<QScrollArea*>().isEmpty(), t == &roomy) << t->caption;
            for (int id : {IDOK, IDCANCEL}) {
                QWidget* b = dlg.GetDlgItem(id)->GetWidget();
                EXPECT_TRUE(w->rect().contains(QRect(b->mapTo(w, QPoint(0, 0)), b->size()))) << t->caption << id;
            }
            dlg.EndDialog(IDCANCEL);
        });
        EXPECT_EQ(dlg.DoModal(), IDCANCEL);
    }
}

// A dialog that its layout grows beyond the screen after it showed (a page laid out as it shows) is
// placed inside the screen again, its content scrolling.
TEST(Dialog, ADialogGrownPastTheScreenAfterItShowsIsPlacedInsideAgain) {
#if defined(__SANITIZE_THREAD__)
    GTEST_SKIP() << "Qt's image threads are invisible to the thread checker";
#endif
    const QRect avail = QGuiApplication::primaryScreen()->availableGeometry();
    CDialog dlg(kPageA);
    whileRunning([&] {
        QWidget* w = dlg.GetWidget();
        auto* top = qobject_cast<QBoxLayout*>(w->layout());
        ASSERT_NE(top, nullptr);
        for (int i = 0; i < 80; ++i) top->insertWidget(0, new QCheckBox("Grown", w));
        QTimer::singleShot(300, [&] {
            QWidget* w = dlg.GetWidget();
            EXPECT_TRUE(avail.contains(w->geometry())) << "dialog at " << w->x() << "," << w->y() << " size "
                                                       << w->width() << "x" << w->height();
            EXPECT_FALSE(w->findChildren<QScrollArea*>().isEmpty()) << "the content scrolls";
            dlg.EndDialog(IDCANCEL);
        });
    });
    EXPECT_EQ(dlg.DoModal(), IDCANCEL);
}

// A control marked to stand on the row before it does, in the dialog and inside a group box; the
// controls after it start rows of their own again.
TEST(Dialog, ControlsMarkedForTheSameRowStandBesideTheControlBefore) {
    static const DlgControl controls[] = {
        {4100, CtlKind::GroupBox, "Box", 0, 0},
        {4101, CtlKind::Check, "One", 4100, 0},
        {4102, CtlKind::Check, "Two", 4100, CTL_SAMEROW},
        {4103, CtlKind::Check, "Three", 4100, CTL_SAMEROW},
        {4104, CtlKind::Check, "Four", 4100, 0},
        {4105, CtlKind::Check, "Five", 0, 0},
        {4106, CtlKind::Check, "Six", 0, CTL_SAMEROW},
        {IDOK, CtlKind::Button, "OK", 0, CTL_DEFAULT},
    };
    static const DlgTemplate rowTemplate{4199, "Rows", controls};
    CDialog dlg(rowTemplate);
    ASSERT_TRUE(dlg.Create());
    QWidget* w = dlg.GetWidget();
    w->show();
    QCoreApplication::processEvents();
    auto at = [&](int id) { return dlg.GetDlgItem(id)->GetWidget()->mapTo(w, QPoint(0, 0)); };
    EXPECT_EQ(at(4102).y(), at(4101).y());
    EXPECT_EQ(at(4103).y(), at(4101).y());
    EXPECT_LT(at(4101).x(), at(4102).x());
    EXPECT_LT(at(4102).x(), at(4103).x());
    EXPECT_GT(at(4104).y(), at(4101).y());
    EXPECT_EQ(at(4106).y(), at(4105).y());
    EXPECT_LT(at(4105).x(), at(4106).x());
    dlg.DestroyWindow();
}

// Keys typed into a control pass the dialog's PreTranslateMessage first, as the queued messages
// addressed to the control: this one eats Ctrl+N (its character), 'q' and Home (its key).
class KeyEatingDialog : public JumpDialog {
public:
    struct Seen {
        HWND hwnd;
        UINT message;
        WPARAM wParam;
        bool operator==(const Seen&) const = default;
    };
    std::vector<Seen> seen;
    BOOL PreTranslateMessage(MSG* pMsg) override {
        if (pMsg->message == WM_KEYDOWN || pMsg->message == WM_CHAR) {
            seen.push_back({pMsg->hwnd, pMsg->message, pMsg->wParam});
            if (pMsg->message == WM_CHAR && (pMsg->wParam == 0x0E || pMsg->wParam == 'q')) return TRUE;
            if (pMsg->message == WM_KEYDOWN && pMsg->wParam == VK_HOME) return TRUE;
        }
        return JumpDialog::PreTranslateMessage(pMsg);
    }
};

TEST(Dialog, KeysInAControlPassPreTranslateMessageFirst) {
    struct Case {
        int key;
        Qt::KeyboardModifiers mods;
        const char* utf8;           // the key's text
        const char* expected;       // the edit afterwards (Shift-JIS)
        std::vector<std::pair<UINT, WPARAM>> offered;
    };
    const Case cases[] = {
        {Qt::Key_A, Qt::NoModifier, "a", "\x8a\xbf\x8e\x9a" "a", {{WM_KEYDOWN, 'A'}, {WM_CHAR, 'a'}}},
        {Qt::Key_Q, Qt::NoModifier, "q", "\x8a\xbf\x8e\x9a" "a", {{WM_KEYDOWN, 'Q'}, {WM_CHAR, 'q'}}},
        {Qt::Key_N, Qt::ControlModifier, "\x0e", "\x8a\xbf\x8e\x9a" "a", {{WM_KEYDOWN, 'N'}, {WM_CHAR, 0x0E}}},
        // A key taken as WM_KEYDOWN types nothing: no character follows, the caret stays at the end.
        {Qt::Key_Home, Qt::NoModifier, "", "\x8a\xbf\x8e\x9a" "a", {{WM_KEYDOWN, VK_HOME}}},
        {Qt::Key_B, Qt::NoModifier, "b", "\x8a\xbf\x8e\x9a" "ab", {{WM_KEYDOWN, 'B'}, {WM_CHAR, 'b'}}},
        // Not taken: the edit selects all, and the next character replaces it.
        {Qt::Key_A, Qt::ControlModifier, "\x01", "\x8a\xbf\x8e\x9a" "ab", {{WM_KEYDOWN, 'A'}, {WM_CHAR, 0x01}}},
        // A double-byte character is its two Shift-JIS bytes.
        {0, Qt::NoModifier, "漢", "\x8a\xbf" /* 漢 */, {{WM_CHAR, 0x8A}, {WM_CHAR, 0xBF}}},
        {Qt::Key_Backspace, Qt::NoModifier, "\b", "", {{WM_KEYDOWN, VK_BACK}, {WM_CHAR, 0x08}}},
    };
    KeyEatingDialog dlg;
    int focusAfterTab = 0;
    whileRunning([&] {
        dlg.GotoDlgCtrl(dlg.GetDlgItem(kTitle));
        QWidget* edit = dlg.GetDlgItem(kTitle)->GetInputWidget();
        static_cast<QLineEdit*>(edit)->end(false);
        const HWND hwnd = dlg.GetDlgItem(kTitle)->GetSafeHwnd();
        for (const Case& c : cases) {
            SCOPED_TRACE(c.utf8);
            EXPECT_EQ(dlg.GetWidget()->focusWidget(), edit);
            dlg.seen.clear();
            sendKey(edit, QEvent::KeyPress, c.key, c.mods, QString::fromUtf8(c.utf8));
            sendKey(edit, QEvent::KeyRelease, c.key, c.mods, QString());
            std::string text;
            dlg.GetDlgItemText(kTitle, text);
            EXPECT_EQ(text, c.expected);
            std::vector<KeyEatingDialog::Seen> expected;
            for (const auto& [message, wParam] : c.offered) expected.push_back({hwnd, message, wParam});
            EXPECT_EQ(dlg.seen, expected) << "each message once, addressed to the control";
        }
        // Tab is offered and, not taken, moves the focus on as before.
        sendKey(edit, QEvent::KeyPress, Qt::Key_Tab, Qt::NoModifier, "\t");
        focusAfterTab = dlg.GetFocusedControlId();
        sendKey(dlg.GetWidget()->focusWidget(), QEvent::KeyPress, Qt::Key_Escape, Qt::NoModifier, "\x1b");
    });
    EXPECT_EQ(dlg.DoModal(), IDCANCEL);
    EXPECT_EQ(focusAfterTab, IDOK);
}

TEST(Dialog, MultiLineEditKeepsEnterAndEscapeStillCancels) {
    static constexpr DlgControl controls[] = {
        {100, CtlKind::Edit, "Notes", 0, CTL_MULTILINE},
        {IDOK, CtlKind::Button, "OK", 0, CTL_DEFAULT},
        {IDCANCEL, CtlKind::Button, "Cancel", 0, 0},
    };
    static constexpr DlgTemplate notes{4001, "Notes", controls};
    CDialog dlg(notes);
    std::string text;
    bool running = false;
    whileRunning([&] {
        QWidget* edit = dlg.GetDlgItem(100)->GetInputWidget();
        EXPECT_EQ(dlg.GetWidget()->focusWidget(), edit);
        for (auto [key, t] : {std::pair{Qt::Key_X, "x"}, {Qt::Key_Return, "\r"}, {Qt::Key_Y, "y"}})
            sendKey(edit, QEvent::KeyPress, key, Qt::NoModifier, t);
        dlg.GetDlgItemText(100, text);
        running = dlg.IsWindowVisible();
        sendKey(edit, QEvent::KeyPress, Qt::Key_Escape, Qt::NoModifier, "\x1b");
    });
    EXPECT_EQ(dlg.DoModal(), IDCANCEL);
    EXPECT_EQ(text, "x\ny");
    EXPECT_TRUE(running);
}

// Alt and a letter, as the dialog manager takes it: the control whose label underlines the letter
// acts, and the letter is never typed into the focused edit. The edit that gets the first focus shows
// its text selected, so that the first key typed replaces it.
TEST(Dialog, MnemonicsActOnTheirControlAndTheFirstEditIsSelected) {
    static constexpr DlgControl controls[] = {
        {200, CtlKind::Static, "&Name:", 0, 0},
        {201, CtlKind::Edit, nullptr, 0, 0},
        {202, CtlKind::Edit, "&Other", 0, 0},
        {203, CtlKind::GroupBox, "&Box", 0, 0},
        {204, CtlKind::Radio, "One", 203, CTL_GROUP},
        {205, CtlKind::Radio, "&Two", 203, 0},
        {206, CtlKind::Check, "&Wrap", 0, 0},
        {207, CtlKind::Button, "&Press", 0, 0},
        {208, CtlKind::Check, "&Hidden", 0, CTL_HIDDEN},
        {IDOK, CtlKind::Button, "OK", 0, CTL_DEFAULT},
        {IDCANCEL, CtlKind::Button, "Cancel", 0, 0},
    };
    static constexpr DlgTemplate keys{4002, "Keys", controls};
    struct Recording : CDialog {
        Recording() : CDialog(keys) {}
        std::vector<std::pair<int, UINT>> commands;
        BOOL OnInitDialog() override {
            SetDlgItemText(201, "old");
            SetDlgItemText(202, "other");
            return CDialog::OnInitDialog();
        }
        BOOL OnCommand(WPARAM wParam, LPARAM lParam) override {
            if (HIWORD(wParam) == BN_CLICKED) commands.emplace_back(LOWORD(wParam), HIWORD(wParam));
            return CDialog::OnCommand(wParam, lParam);
        }
    } dlg;
    struct Case {
        int key;
        const char* text;
        int focus;      // the control with the focus afterwards
        int clicked;    // the control whose click the dialog saw; 0 none
    };
    const Case cases[] = {
        {Qt::Key_O, "o", 202, 0},    // an edit's own label
        {Qt::Key_N, "n", 201, 0},    // a label: the control after it
        {Qt::Key_W, "w", 206, 206},  // a check box is checked
        {Qt::Key_B, "b", 204, 0},    // a group box: its first control
        {Qt::Key_T, "t", 205, 205},  // a radio button is chosen
        {Qt::Key_P, "p", 205, 207},  // a push button is pressed, the focus stays
        {Qt::Key_H, "h", 205, 0},    // a hidden control has no mnemonic
        {Qt::Key_Z, "z", 205, 0},    // no control has it
    };
    std::string first, other;
    whileRunning([&] {
        QWidget* edit = dlg.GetDlgItem(201)->GetInputWidget();
        EXPECT_EQ(dlg.GetWidget()->focusWidget(), edit);
        typeInto(edit, "x");
        dlg.GetDlgItemText(201, first);
        for (const Case& c : cases) {
            SCOPED_TRACE(c.text);
            dlg.commands.clear();
            sendKey(dlg.GetWidget()->focusWidget(), QEvent::KeyPress, c.key, Qt::AltModifier, c.text);
            sendKey(dlg.GetWidget()->focusWidget(), QEvent::KeyRelease, c.key, Qt::AltModifier, QString());
            EXPECT_EQ(dlg.GetFocusedControlId(), c.focus);
            std::vector<std::pair<int, UINT>> clicked;
            if (c.clicked) clicked.emplace_back(c.clicked, BN_CLICKED);
            EXPECT_EQ(dlg.commands, clicked);
        }
        EXPECT_EQ(dlg.IsDlgButtonChecked(206), BST_CHECKED);
        EXPECT_EQ(dlg.GetCheckedRadioButton(204, 205), 205);
        dlg.GetDlgItemText(202, other);
        // Once the loop has served what the keys left it (the paint they held back).
        whileRunning([&] { dlg.EndDialog(IDCANCEL); });
    });
    dlg.DoModal();
    EXPECT_EQ(first, "x");
    EXPECT_EQ(other, "other");
}

// A swatch as the colour buttons are: it takes the control over and paints itself.
class Swatch : public CButton {
public:
    COLORREF m_color = RGB(0, 0, 255);
    int draws = 0;
    void DrawItem(DRAWITEMSTRUCT* dis) override {
        ++draws;
        CDC* dc = CDC::FromHandle(dis->hDC);
        CBrush brush(m_color);
        dc->FillRect(&dis->rcItem, &brush);
    }
};

TEST(Dialog, ControlOperationsAndTheirNotifications) {
    JumpDialog dlg;
    ASSERT_TRUE(dlg.Create());

    auto* files = static_cast<CListBox*>(dlg.GetDlgItem(kFiles));
    files->AddString("b.txt");
    files->InsertString(0, "A.TXT");
    files->AddString("c.txt");
    files->SetItemData(2, 77);
    EXPECT_EQ(files->FindStringExact(-1, "a.txt"), 0) << "single-byte letters match in either case";
    EXPECT_EQ(files->FindStringExact(-1, "a.tx"), LB_ERR);
    EXPECT_EQ(files->GetItemData(2), 77u);
    files->SetSel(0);
    files->SetSel(2);
    int picked[4] = {};
    ASSERT_EQ(files->GetSelItems(4, picked), 2);
    EXPECT_EQ(picked[0], 0);
    EXPECT_EQ(picked[1], 2);
    EXPECT_EQ(files->DeleteString(0), 2);
    std::string text;
    files->GetText(0, text);
    EXPECT_EQ(text, "b.txt");

    auto* tree = static_cast<CTreeCtrl*>(dlg.GetDlgItem(kOutline));
    HTREEITEM root = tree->InsertItem("root");
    HTREEITEM leaf = tree->InsertItem("leaf", root);
    tree->SetItemData(leaf, 5);
    EXPECT_TRUE(tree->Expand(root, TVE_EXPAND));
    EXPECT_TRUE(tree->IsExpanded(root));
    EXPECT_TRUE(tree->SelectItem(leaf));
    EXPECT_EQ(tree->GetSelectedItem(), leaf);
    EXPECT_EQ(tree->GetItemData(tree->GetChildItem(root)), 5u);
    EXPECT_TRUE(saw(dlg.notices, kOutline, TVN_SELCHANGED));
    tree->DeleteItem(root);
    EXPECT_EQ(tree->GetItemData(leaf), 0u) << "a handle of a deleted item is refused, not followed";

    auto* hits = static_cast<CListCtrl*>(dlg.GetDlgItem(kHits));
    hits->InsertColumn(0, "File");
    hits->InsertColumn(1, "Line");
    for (int i = 0; i < 3; ++i) {
        hits->InsertItem(i, ("f" + std::to_string(i)).c_str());
        hits->SetItemText(i, 1, std::to_string(10 * i).c_str());
        hits->SetItemData(i, 100 + i);
    }
    hits->SetItemState(1, LVIS_SELECTED, LVIS_SELECTED);
    EXPECT_EQ(hits->GetNextItem(-1, LVNI_SELECTED), 1);
    EXPECT_EQ(hits->GetNextItem(1, LVNI_SELECTED), -1);
    EXPECT_EQ(hits->GetItemText(1, 1), "10");
    EXPECT_EQ(hits->GetItemData(hits->GetNextItem(-1, LVNI_SELECTED)), 101u);
    EXPECT_TRUE(saw(dlg.notices, kHits, LVN_ITEMCHANGED));

    auto* spin = static_cast<CSpinButtonCtrl*>(dlg.GetDlgItem(kCountSpin));
    spin->SetRange(1, 5);
    spin->SetPos(5);
    dlg.GetDlgItemText(kCount, text);
    EXPECT_EQ(text, "5") << "the buddy shows the position";
    spin->SetPos(4);
    static_cast<QToolButton*>(spin->GetInputWidget())->click();
    EXPECT_TRUE(saw(dlg.notices, kCountSpin, UDN_DELTAPOS));
    EXPECT_EQ(spin->GetPos(), 5);
    static_cast<QToolButton*>(spin->GetInputWidget())->click();
    EXPECT_EQ(spin->GetPos(), 5) << "the position stays in its range";

    auto* zoom = static_cast<CSliderCtrl*>(dlg.GetDlgItem(kZoom));
    zoom->SetRange(-3, 3);
    zoom->SetPos(9);
    EXPECT_EQ(zoom->GetPos(), 3);

    // Enabling and showing by number.
    CDlgCtrl* wrap = dlg.GetDlgItem(kWrap);
    wrap->EnableWindow(FALSE);
    EXPECT_FALSE(wrap->IsWindowEnabled());
    wrap->ShowWindow(SW_HIDE);
    EXPECT_FALSE(wrap->GetInputWidget()->isVisibleTo(dlg.GetWidget()));
    EXPECT_EQ(dlg.GetDlgItem(4242), nullptr);
    dlg.DestroyWindow();
}

TEST(Dialog, OwnerDrawnButtonPaintsThroughItsDeviceContextAndClicks) {
    JumpDialog dlg;
    Swatch swatch;
    ASSERT_TRUE(dlg.Create());
    CDlgCtrl* host = dlg.GetDlgItem(kSwatch);
    ASSERT_TRUE(swatch.SubclassDlgItem(kSwatch, &dlg));
    EXPECT_EQ(dlg.GetDlgItem(kSwatch), &swatch);
    InvalidateRect(host->GetSafeHwnd(), nullptr, FALSE);
    UpdateWindow(host->GetSafeHwnd());
    EXPECT_GE(swatch.draws, 1);
    QImage* image = BackingImageOf(host);
    ASSERT_NE(image, nullptr);
    EXPECT_EQ(image->pixel(5, 5) & 0xFFFFFF, 0x0000FFu);

    QWidget* w = host->GetWidget();
    sendMouse(w, QEvent::MouseButtonPress, QPoint(3, 3), Qt::LeftButton, Qt::LeftButton);
    sendMouse(w, QEvent::MouseButtonRelease, QPoint(3, 3), Qt::LeftButton, Qt::NoButton);
    EXPECT_TRUE(saw(dlg.commands, kSwatch, BN_CLICKED));
    dlg.DestroyWindow();
}

// ---- Sends while a modal dialog runs -------------------------------------------------------------------

constexpr UINT UM_ASK = WM_USER + 20;

class MainWnd : public RecordingWnd {
public:
    CDialog* dialog = nullptr;
    LRESULT WindowProc(UINT message, WPARAM wParam, LPARAM lParam) override {
        if (message == UM_ASK || message == UM_CURSORDOWN) {
            if (dialog) dialog->EndDialog(IDOK);
            return static_cast<LRESULT>(wParam) * 2;
        }
        return RecordingWnd::WindowProc(message, wParam, lParam);
    }
};

TEST(Dialog, WorkerSendIsAnsweredWhileModal) {
    MainWnd main;
    ASSERT_TRUE(main.Create("main", RECT{0, 0, 200, 100}));
    JumpDialog dlg;
    main.dialog = &dlg;
    std::atomic<LRESULT> answer{0};
    std::thread worker;
    const HWND hwnd = main.GetSafeHwnd();
    dlg.onInit = [&] { worker = std::thread([&] { answer = ::SendMessage(hwnd, UM_ASK, 21, 0); }); };
    EXPECT_EQ(dlg.DoModal(), IDOK);
    worker.join();
    EXPECT_EQ(answer.load(), 42);
    main.DestroyWindow();
}

TEST(Dialog, SendFromAnotherInstanceIsAnsweredWhileModal) {
    MainWnd main;
    ASSERT_TRUE(main.Create("main", RECT{0, 0, 200, 100}));
    JumpDialog dlg;
    main.dialog = &dlg;
    int out[2];
    ASSERT_EQ(pipe2(out, O_CLOEXEC), 0);
    pid_t pid = -1;
    char hwndText[16];
    std::snprintf(hwndText, sizeof hwndText, "%08x", HandleToULong(main.GetSafeHwnd()));
    const std::string message = std::to_string(UM_CURSORDOWN);
    dlg.onInit = [&] {
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_adddup2(&actions, out[1], 1);
        char* argv[] = {const_cast<char*>(DIALOG_SEND_HELPER), hwndText, const_cast<char*>(message.c_str()),
                        const_cast<char*>("21"), nullptr};
        ASSERT_EQ(posix_spawn(&pid, DIALOG_SEND_HELPER, &actions, nullptr, argv, environ), 0);
        posix_spawn_file_actions_destroy(&actions);
    };
    EXPECT_EQ(dlg.DoModal(), IDOK) << "the helper's send ended the dialog";
    close(out[1]);
    std::string reply;
    char buf[64];
    for (ssize_t n; (n = read(out[0], buf, sizeof buf)) > 0;) reply.append(buf, static_cast<size_t>(n));
    close(out[0]);
    int status = 0;
    ASSERT_EQ(waitpid(pid, &status, 0), pid);
    EXPECT_EQ(reply, "ok 42\n");
    main.DestroyWindow();
}

}  // namespace
