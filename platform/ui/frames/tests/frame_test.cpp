// Documents opened from the template in document windows of the main frame, the MDI client's
// messages, window numbers in titles, the command routing through the windows, and files dropped on
// the frame.
#include <chrono>
#include <functional>
#include <optional>

#include <QApplication>
#include <QDropEvent>
#include <QEventLoop>
#include <QImage>
#include <QMenu>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QMimeData>
#include <QUrl>
#include <QWidget>

#include <gtest/gtest.h>

#include "frame_support.h"
#include "platform/ui/clipboard/dragdrop.h"
#include "platform/ui/commands/menu.h"
#include "platform/ui/paint/dc.h"
#include "platform/ui/paint/deferred_paint.h"

ZUKA_TEST_COMMAND_MAPS

// A document window that counts its activations, with a view that fills its window with a colour of
// its own and counts the times it takes the keyboard.
class CountingChildFrame : public TestChildFrame {
public:
    static inline int activations = 0;

protected:
    void OnMDIActivate(BOOL activate, CWnd* activateWnd, CWnd* deactivateWnd) override {
        if (activate) ++activations;
        TestChildFrame::OnMDIActivate(activate, activateWnd, deactivateWnd);
    }
};

class ColourView : public TestView {
public:
    static inline int made = 0;
    static inline int focusIns = 0;
    const COLORREF colour = RGB(0, 0, static_cast<BYTE>(++made));
    void OnDraw(CDC* dc) override {
        RECT all;
        GetClientRect(&all);
        dc->FillSolidRect(&all, colour);
    }
    void OnSetFocus(CWnd* old) override {
        ++focusIns;
        TestView::OnSetFocus(old);
    }
};

namespace {

using FrameTest = FrameFixture;

TEST_F(FrameTest, DocumentsOpenInTheirOwnDocumentWindowsFromTheTemplate) {
    CDocument* first = tmpl->OpenDocumentFile(nullptr);
    ASSERT_NE(first, nullptr);
    CDocument* second = tmpl->OpenDocumentFile("/tmp/zuka-frame-test.txt");
    ASSERT_NE(second, nullptr);
    EXPECT_EQ(first->GetTitle(), "Test1");
    EXPECT_EQ(second->GetTitle(), "zuka-frame-test.txt");
    EXPECT_EQ(tmpl->GetDocuments().size(), 2u);

    // The document opened last is the active one, shown by a view inside a document window.
    TestChildFrame* child = activeChild();
    ASSERT_NE(child, nullptr);
    EXPECT_EQ(main->GetActiveDocument(), second);
    EXPECT_EQ(activeView()->GetDocument(), second);
    EXPECT_EQ(activeView()->initialUpdates, 1);
    EXPECT_EQ(activeView()->GetParentFrame(), child);
    EXPECT_EQ(child->GetWindowText(), "zuka-frame-test.txt");
    EXPECT_EQ(main->GetWindowText(), "zuka - zuka-frame-test.txt");

    // A document that cannot be read leaves neither a window nor a document behind.
    TestDoc::failOpen = true;
    EXPECT_EQ(tmpl->OpenDocumentFile("/tmp/unreadable"), nullptr);
    TestDoc::failOpen = false;
    EXPECT_EQ(tmpl->GetDocuments().size(), 2u);
    EXPECT_EQ(TestDoc::live, 2);
    EXPECT_EQ(main->MDIGetActive(), child);

    // Closing a document's only window closes the document; the other window becomes active.
    child->SendMessage(WM_CLOSE);
    EXPECT_EQ(TestDoc::live, 1);
    EXPECT_EQ(tmpl->GetDocuments().size(), 1u);
    EXPECT_EQ(main->GetActiveDocument(), first);
    EXPECT_EQ(main->GetWindowText(), "zuka - Test1");
}

TEST_F(FrameTest, MdiNextCyclesTheWindowsAndTitlesCarryWindowNumbers) {
    CDocument* docs[3];
    for (CDocument*& d : docs) ASSERT_NE(d = tmpl->OpenDocumentFile(nullptr), nullptr);
    const HWND client = main->m_hWndMDIClient;
    ASSERT_EQ(main->GetActiveDocument(), docs[2]);

    // Forwards and backwards, wrapping round.
    const struct {
        LPARAM previous;
        int expected;
    } steps[] = {{0, 0}, {0, 1}, {0, 2}, {1, 1}, {1, 0}, {1, 2}};
    for (const auto& step : steps) {
        ::SendMessage(client, WM_MDINEXT, 0, step.previous);
        EXPECT_EQ(main->GetActiveDocument(), docs[step.expected]) << "previous " << step.previous;
    }

    // A second window on the first document numbers both.
    CFrameWnd* other = tmpl->CreateNewFrame(docs[0], nullptr);
    ASSERT_NE(other, nullptr);
    tmpl->InitialUpdateFrame(other, docs[0]);
    std::vector<CFrameWnd*> frames = CDocTemplate::FramesOf(docs[0]);
    ASSERT_EQ(frames.size(), 2u);
    EXPECT_EQ(frames[0]->GetWindowText(), "Test1:1");
    EXPECT_EQ(frames[1]->GetWindowText(), "Test1:2");
    EXPECT_EQ(main->MDIGetActive(), frames[1]);

    // WM_MDIACTIVATE picks a window; WM_MDIGETACTIVE reports it and whether it is maximised.
    ::SendMessage(client, WM_MDIACTIVATE, reinterpret_cast<WPARAM>(frames[0]->m_hWnd), 0);
    BOOL maximized = TRUE;
    EXPECT_EQ(reinterpret_cast<HWND>(::SendMessage(client, WM_MDIGETACTIVE, 0, reinterpret_cast<LPARAM>(&maximized))),
              frames[0]->m_hWnd);
    EXPECT_FALSE(maximized);
    main->MDIMaximize(frames[0]);
    EXPECT_EQ(main->MDIGetActive(&maximized), frames[0]);
    EXPECT_TRUE(maximized);
    main->MDIRestore(frames[0]);
    main->MDIGetActive(&maximized);
    EXPECT_FALSE(maximized);

    // Closing one of the two windows keeps the document and drops the number.
    frames[1]->SendMessage(WM_CLOSE);
    EXPECT_EQ(TestDoc::live, 3);
    EXPECT_EQ(frames[0]->GetWindowText(), "Test1");
}

TEST_F(FrameTest, ACommandGoesToTheViewDocumentChildFrameMainFrameAndApplicationInTurn) {
    ASSERT_NE(tmpl->OpenDocumentFile(nullptr), nullptr);
    const struct {
        UINT command;
        const char* takenBy;
    } cases[] = {{100, "view"}, {101, "document"}, {102, "child frame"}, {103, "main frame"}, {104, "application"}};
    for (const auto& c : cases) {
        commandLog().clear();
        main->SendMessage(WM_COMMAND, c.command, 0);
        ASSERT_EQ(commandLog().size(), 1u) << c.command;
        EXPECT_EQ(commandLog()[0], c.takenBy);
    }
    // No one takes 105.
    commandLog().clear();
    main->SendMessage(WM_COMMAND, 105, 0);
    EXPECT_TRUE(commandLog().empty());
}

TEST_F(FrameTest, ClosingTheMainFrameClosesEveryDocument) {
    ASSERT_NE(tmpl->OpenDocumentFile(nullptr), nullptr);
    ASSERT_NE(tmpl->OpenDocumentFile(nullptr), nullptr);
    app.m_pMainWnd = nullptr;
    main->SendMessage(WM_CLOSE);
    main = nullptr;
    EXPECT_EQ(TestDoc::live, 0);
    EXPECT_TRUE(tmpl->GetDocuments().empty());
}

TEST_F(FrameTest, TheMenuBarSwapsWhenTheFirstDocumentOpensAndTheLastCloses) {
    CMenu frameMenu, documentMenu;
    ASSERT_TRUE(frameMenu.CreateMenu());
    ASSERT_TRUE(documentMenu.CreateMenu());
    tmpl->SetSharedMenu(&documentMenu);
    main->SetDefaultMenu(&frameMenu);
    EXPECT_EQ(main->GetMenu(), &frameMenu);
    ASSERT_NE(tmpl->OpenDocumentFile(nullptr), nullptr);
    EXPECT_EQ(main->GetMenu(), &documentMenu);
    activeChild()->SendMessage(WM_CLOSE);
    EXPECT_EQ(main->GetMenu(), &frameMenu);
    main->SetMenu(nullptr);
}

// An application that opens what it is asked to through the test's template, and says what it was asked.
class OpeningApp : public TestApp {
public:
    explicit OpeningApp(CDocTemplate* tmpl) : m_tmpl(tmpl) {}
    CDocument* OpenDocumentFile(const char* path) override {
        asked.push_back(path);
        return m_tmpl->OpenDocumentFile(path);
    }
    std::vector<std::string> asked;

private:
    CDocTemplate* m_tmpl;
};

// Enter, move and drop over the widget as Qt's drag loop delivers them: whether the enter and the drop
// were taken.
std::pair<bool, bool> dropOn(QWidget* widget, const QMimeData& data, Qt::DropActions actions = Qt::CopyAction) {
    QDragEnterEvent enter(QPoint(40, 40), actions, &data, Qt::LeftButton, Qt::NoModifier);
    enter.ignore();
    QApplication::sendEvent(widget, &enter);
    if (!enter.isAccepted()) return {false, false};
    QDragMoveEvent move(QPoint(50, 50), actions, &data, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(widget, &move);
    QDropEvent drop(QPointF(50, 50), actions, &data, Qt::LeftButton, Qt::NoModifier);
    drop.ignore();
    QApplication::sendEvent(widget, &drop);
    return {true, drop.isAccepted() && drop.dropAction() == Qt::CopyAction};
}

TEST_F(FrameTest, FilesDroppedOnTheFrameOpenThroughTheApplicationOnceTheDragIsOver) {
    OpeningApp opener(tmpl.get());
    opener.m_pMainWnd = main;
    QMimeData files;
    files.setUrls({QUrl::fromLocalFile(QString::fromUtf8("/tmp/\xe3\x81\x82.txt")),  // あ.txt
                   QUrl(QStringLiteral("https://example.invalid/x")),
                   QUrl::fromLocalFile(QString::fromUtf8("/tmp/\xe8\xa1\xa8 b.txt"))});  // 表 b.txt
    QMimeData web;
    web.setUrls({QUrl(QStringLiteral("https://example.invalid/x"))});
    QMimeData text;
    text.setText(QStringLiteral("not a file"));

    // A frame that was not told to accept files takes no drag.
    EXPECT_EQ(dropOn(main->GetWidget(), files), std::make_pair(false, false));
    main->DragAcceptFiles(TRUE);
    EXPECT_EQ(dropOn(main->GetWidget(), text), std::make_pair(false, false));
    EXPECT_EQ(dropOn(main->GetWidget(), files, Qt::MoveAction), std::make_pair(false, false));
    EXPECT_EQ(dropOn(main->GetWidget(), web), std::make_pair(false, false));
    EXPECT_EQ(dropOn(main->GetWidget(), files), std::make_pair(true, true));
    // The files open once the drop's message is handled, not inside the drag.
    EXPECT_TRUE(tmpl->GetDocuments().empty());
    MSG msg;
    while (tmpl->GetDocuments().size() < 2 && PeekMessage(&msg, nullptr, 0, 0, PM_REMOVE)) AfxDispatchQueued(msg);
    // Local files only, their names in Shift-JIS, in the order dropped; the last one is the active one.
    const std::vector<std::string> expected{"/tmp/\x82\xa0.txt" /* あ.txt */, "/tmp/\x95\x5c b.txt" /* 表 b.txt */};
    EXPECT_EQ(opener.asked, expected);
    ASSERT_EQ(tmpl->GetDocuments().size(), 2u);
    EXPECT_EQ(tmpl->GetDocuments()[0]->GetPathName(), expected[0]);
    EXPECT_EQ(main->GetActiveDocument(), tmpl->GetDocuments()[1]);

    main->DragAcceptFiles(FALSE);
    EXPECT_EQ(dropOn(main->GetWidget(), files), std::make_pair(false, false));
    opener.m_pMainWnd = nullptr;
}

// Files opened one after another under a hold: no window is activated (by the frame or by Qt, which
// activates every sub-window it shows), none takes the keyboard, none is painted; the window asked for
// last becomes the active one once, maximised as the first was, and only it paints. A window left
// behind it paints its own colour once it is brought to the front, and so does one that was covered or
// minimised after it had painted.
TEST_F(FrameTest, WindowsOpenedUnderAHoldStackInOrderStayOnTopOfNothingAndHaveTheirTitlesWhenItEnds) {
    QMdiArea* area = main->GetWidget()->findChild<QMdiArea*>();
    ASSERT_NE(area, nullptr);
    std::vector<CFrameWnd*> frames;
    {
        CMDIFrameWnd::CActivationHold hold(main);
        for (int i = 0; i < 5; ++i) frames.push_back(CDocTemplate::FramesOf(tmpl->OpenDocumentFile(nullptr))[0]);
        // Each one made is raised above those before it.
        const QList<QMdiSubWindow*> stacked = area->subWindowList(QMdiArea::StackingOrder);
        ASSERT_EQ(stacked.size(), 5);
        for (int i = 0; i < 5; ++i) EXPECT_EQ(stacked[i]->widget(), frames[i]->GetWidget()) << i;
    }
    const QList<QMdiSubWindow*> subs = area->subWindowList(QMdiArea::CreationOrder);
    ASSERT_EQ(subs.size(), 5);
    for (int i = 0; i < 5; ++i) {
        EXPECT_EQ(subs[i]->windowTitle().toStdString(), "Test" + std::to_string(i + 1));
        EXPECT_FALSE(subs[i]->windowFlags() & Qt::WindowStaysOnTopHint);
        for (QAction* action : subs[i]->systemMenu()->actions()) EXPECT_FALSE(action->isChecked()) << i;
    }
    // Their titles follow their documents' again.
    CDocTemplate::FramesOf(tmpl->GetDocuments()[2])[0]->GetActiveDocument()->SetTitle("renamed");
    EXPECT_EQ(subs[2]->windowTitle().toStdString(), "renamed");
}

TEST_F(FrameTest, UnderAnActivationHoldWindowsOpenWithoutActivationAndCoveredOnesPaintOnceUncovered) {
    CMultiDocTemplate colours("\nTest\nTest", [] { return new TestDoc; }, [] { return new CountingChildFrame; },
                              [] { return new ColourView; });
    QMdiArea* area = main->GetWidget()->findChild<QMdiArea*>();
    ASSERT_NE(area, nullptr);
    int qtActivations = 0;
    const QMetaObject::Connection counting =
        QObject::connect(area, &QMdiArea::subWindowActivated, [&](QMdiSubWindow* sub) { qtActivations += sub ? 1 : 0; });
    auto viewOf = [](CDocument* doc) { return dynamic_cast<ColourView*>(CDocTemplate::FramesOf(doc)[0]->GetActiveView()); };
    auto pumpUntil = [](const std::function<bool()>& done) {
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
        while (!done() && std::chrono::steady_clock::now() < deadline)
            QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 50);
        return done();
    };
    auto shows = [](CWnd* wnd, COLORREF colour) {
        const QImage shown = wnd->GetWidget()->grab().toImage();
        const QRgb c = shown.pixel(shown.width() / 2, shown.height() / 2);
        return RGB(qRed(c), qGreen(c), qBlue(c)) == colour;
    };

    CDocument* first = colours.OpenDocumentFile(nullptr);
    ASSERT_NE(first, nullptr);
    CFrameWnd* firstFrame = CDocTemplate::FramesOf(first)[0];
    main->MDIMaximize(firstFrame);
    ASSERT_TRUE(pumpUntil([&] { return PaintCountOf(viewOf(first)) > 0; }));

    constexpr int kOpened = 20;
    std::vector<CDocument*> docs;
    CountingChildFrame::activations = 0;
    ColourView::focusIns = 0;
    qtActivations = 0;
    {
        CMDIFrameWnd::CActivationHold hold(main);
        for (int i = 0; i < kOpened; ++i) docs.push_back(colours.OpenDocumentFile(nullptr));
        EXPECT_EQ(CountingChildFrame::activations, 0);
        EXPECT_EQ(qtActivations, 0);
        EXPECT_EQ(main->MDIGetActive(), firstFrame) << "the active window stays until the hold ends";
        // The last but one is asked for last.
        main->MDIActivate(CDocTemplate::FramesOf(docs[kOpened - 2])[0]);
        EXPECT_EQ(CountingChildFrame::activations, 0);
    }
    CDocument* chosen = docs[kOpened - 2];
    CFrameWnd* chosenFrame = CDocTemplate::FramesOf(chosen)[0];
    EXPECT_EQ(CountingChildFrame::activations, 1);
    EXPECT_EQ(qtActivations, 1);
    EXPECT_EQ(ColourView::focusIns, 1);
    BOOL maximized = FALSE;
    EXPECT_EQ(main->MDIGetActive(&maximized), chosenFrame);
    EXPECT_TRUE(maximized);
    ASSERT_NE(area->activeSubWindow(), nullptr);
    EXPECT_EQ(area->activeSubWindow()->widget(), chosenFrame->GetWidget());
    for (QMdiSubWindow* sub : area->subWindowList()) EXPECT_TRUE(sub->isEnabled());

    const unsigned firstPaints = PaintCountOf(viewOf(first));
    ASSERT_TRUE(pumpUntil([&] { return PaintCountOf(viewOf(chosen)) > 0; }));
    EXPECT_TRUE(shows(viewOf(chosen), viewOf(chosen)->colour));
    for (int i = 0; i < kOpened; ++i)
        if (docs[i] != chosen) EXPECT_EQ(PaintCountOf(viewOf(docs[i])), 0u) << "covered window " << i << " was painted";
    EXPECT_EQ(PaintCountOf(viewOf(first)), firstPaints);

    // One of those never painted, brought to the front, paints itself whole.
    ColourView* behind = viewOf(docs[3]);
    main->MDIActivate(behind->GetParentFrame());
    ASSERT_TRUE(pumpUntil([&] { return PaintCountOf(behind) > 0; }));
    EXPECT_TRUE(shows(behind, behind->colour));

    // A window covered or minimised gives its image up: brought back, it paints itself whole again.
    ColourView* chosenView = viewOf(chosen);
    unsigned paints = PaintCountOf(chosenView);
    main->MDIActivate(chosenFrame);
    ASSERT_TRUE(pumpUntil([&] { return PaintCountOf(chosenView) > paints; })) << "brought to the front";
    EXPECT_TRUE(shows(chosenView, chosenView->colour));
    QMdiSubWindow* sub = area->activeSubWindow();
    ASSERT_NE(sub, nullptr);
    sub->showMinimized();
    QCoreApplication::processEvents();
    paints = PaintCountOf(chosenView);
    sub->showMaximized();
    ASSERT_TRUE(pumpUntil([&] { return PaintCountOf(chosenView) > paints; })) << "restored";
    EXPECT_TRUE(shows(chosenView, chosenView->colour));
    QObject::disconnect(counting);
    colours.CloseAllDocuments();
}

// Document windows stand where Qt's own placement puts sub-windows added and shown the same way: a
// plain area beside the frame's is given the same windows in the same order, shown or hidden while
// they are added, with the first maximised or not, opened one by one or under a hold.
TEST_F(FrameTest, DocumentWindowsArePlacedWhereQtPlacesThem) {
    class Sized : public QWidget {
    public:
        Sized(QSize hint, QSize least) : m_hint(hint), m_least(least) {}
        QSize sizeHint() const override { return m_hint; }
        QSize minimumSizeHint() const override { return m_least; }

    private:
        QSize m_hint, m_least;
    };
    QMdiArea* area = main->GetWidget()->findChild<QMdiArea*>();
    ASSERT_NE(area, nullptr);
    constexpr Qt::WindowFlags kFlags = Qt::SubWindow | Qt::WindowTitleHint | Qt::WindowSystemMenuHint |
                                       Qt::WindowMinMaxButtonsHint | Qt::WindowCloseButtonHint;
    for (const int n : {1, 2, 10, 30})
        for (const bool hidden : {false, true})
            for (const bool maximizeFirst : {false, true})
                for (const bool held : {false, true}) {
                    const std::string what = std::to_string(n) + (hidden ? " hidden" : " shown") +
                                             (maximizeFirst ? " maximised" : "") + (held ? " held" : "");
                    if (hidden) main->ShowWindow(SW_HIDE);
                    std::vector<CFrameWnd*> frames;
                    frames.push_back(CDocTemplate::FramesOf(tmpl->OpenDocumentFile(nullptr))[0]);
                    if (maximizeFirst) main->MDIMaximize(frames[0]);
                    {
                        std::optional<CMDIFrameWnd::CActivationHold> hold;
                        if (held) hold.emplace(main);
                        while (static_cast<int>(frames.size()) < n)
                            frames.push_back(CDocTemplate::FramesOf(tmpl->OpenDocumentFile(nullptr))[0]);
                    }
                    if (hidden) main->ShowWindow(SW_SHOW);

                    QMdiArea plain;
                    plain.resize(area->size());
                    if (!hidden) plain.show();
                    std::vector<QMdiSubWindow*> theirs;
                    for (int i = 0; i < n; ++i) {
                        const QWidget* widget = frames[i]->GetWidget();
                        QMdiSubWindow* sub =
                            plain.addSubWindow(new Sized(widget->sizeHint(), widget->minimumSizeHint()), kFlags);
                        sub->resize(std::max(200, plain.width() * 3 / 4), std::max(150, plain.height() * 3 / 4));
                        if (held && i > 0) sub->setEnabled(false);
                        sub->show();
                        if (i == 0 && maximizeFirst) sub->showMaximized();
                        theirs.push_back(sub);
                    }
                    for (QMdiSubWindow* sub : theirs) sub->setEnabled(true);
                    if (hidden) plain.show();
                    const QList<QMdiSubWindow*> ours = area->subWindowList(QMdiArea::CreationOrder);
                    ASSERT_EQ(ours.size(), n) << what;
                    for (int i = 0; i < n; ++i)
                        if (!ours[i]->isMaximized() && !theirs[i]->isMaximized())
                            EXPECT_EQ(ours[i]->geometry(), theirs[i]->geometry()) << what << ", window " << i;
                    // Shown, they stand apart: the placement has had windows to measure.
                    if (n >= 10 && !hidden) EXPECT_NE(ours[2]->pos(), ours[1]->pos()) << what;
                    tmpl->CloseAllDocuments();
                    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
                }
}

}  // namespace
