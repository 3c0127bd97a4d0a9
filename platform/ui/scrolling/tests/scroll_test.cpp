// Scroll bars driven by synthesised clicks and drags, the window system's clamping of their numbers,
// scrolling and redrawing a window's backing image, the caret over the image, device capabilities and
// polygons.
#include <chrono>
#include <cstring>

#include <QCoreApplication>
#include <QFontInfo>
#include <QImage>
#include <QPointer>
#include <QScrollBar>

#include <gtest/gtest.h>

#include "platform/base/hooks.h"
#include "platform/ui/paint/dc.h"
#include "platform/ui/scrolling/caret.h"
#include "platform/ui/scrolling/scroll.h"
#include "platform/ui/tests/wnd_support.h"
#include "scrollbar_support.h"

namespace {

constexpr COLORREF kWhite = RGB(255, 255, 255);

// Returns the first bar of that orientation, or null when the window has none. Only direct
// children are searched, so a bar inside a child window is not picked up. A hidden bar is still
// found, which lets the tests ask it isHidden().
QScrollBar* barOf(CWnd& wnd, Qt::Orientation orientation) {
    for (QScrollBar* b : wnd.GetWidget()->findChildren<QScrollBar*>(Qt::FindDirectChildrenOnly))
        if (b->orientation() == orientation) return b;
    return nullptr;
}

// The last argument is the set of buttons held after the event, so the press passes the left
// button and the release passes none.
void click(QWidget* w, QPoint p) {
    sendMouse(w, QEvent::MouseButtonPress, p, Qt::LeftButton, Qt::LeftButton);
    sendMouse(w, QEvent::MouseButtonRelease, p, Qt::LeftButton, Qt::NoButton);
}

struct ScrollSeen {
    UINT code;
    // The high word of wParam. It carries a position only for SB_THUMBTRACK and SB_THUMBPOSITION.
    UINT pos;
    int trackPos;  // what GetScrollInfo said while the message was handled
};

// Makes a 200 by 150 window with both bars and records each scroll message by bar. The handler
// also plays the part of a view that answers some requests and ignores others, so the tests can
// tell what the bar reports from what the window then sets.
class ScrollBarTest : public ::testing::Test {
protected:
    void SetUp() override {
        // The handler writes to vert and horz through `this`. They are declared after wnd and so
        // are destroyed before it, and TearDown destroys the window while they still exist.
        wnd.onMessage = [this](UINT message, WPARAM wParam, LPARAM lParam) {
            if (message != WM_VSCROLL && message != WM_HSCROLL) return false;
            EXPECT_EQ(lParam, 0) << "a window's own bar sends no control handle";
            const int bar = message == WM_VSCROLL ? SB_VERT : SB_HORZ;
            SCROLLINFO info{sizeof info, SIF_ALL, 0, 0, 0, 0, 0};
            // Read before any SetScrollPos below, so that nTrackPos is the thumb's place as the
            // message arrived and nPos is the position before the request is carried out.
            wnd.GetScrollInfo(bar, &info);
            (message == WM_VSCROLL ? vert : horz).push_back(
                ScrollSeen{LOWORD(wParam), HIWORD(wParam), info.nTrackPos});
            // As a view does: the lines move the position, the thumb's release sets it.
            const UINT code = LOWORD(wParam);
            // No limit is checked here, because SetScrollPos clamps the position. SB_LINEUP has no
            // branch on purpose: a later test needs a request that the window ignores.
            // SB_LINERIGHT and SB_PAGERIGHT have the same values as the codes tested here, so
            // these lines serve both bars.
            if (code == SB_LINEDOWN) wnd.SetScrollPos(bar, info.nPos + 1);
            if (code == SB_PAGEDOWN) wnd.SetScrollPos(bar, info.nPos + static_cast<int>(info.nPage));
            // The high word has 16 bits, which is enough for the 0 to 99 range used with this
            // handler. Larger positions would have to come from nTrackPos.
            if (code == SB_THUMBPOSITION) wnd.SetScrollPos(bar, HIWORD(wParam));
            return true;
        };
        ASSERT_TRUE(wnd.CreateEx(WS_VSCROLL | WS_HSCROLL, "scroll", RECT{0, 0, 200, 150}));
        wnd.ShowWindow(SW_SHOW);
    }
    void TearDown() override { wnd.DestroyWindow(); }

    std::vector<UINT> codes(const std::vector<ScrollSeen>& seen) const {
        std::vector<UINT> out;
        for (const ScrollSeen& s : seen) out.push_back(s.code);
        return out;
    }

    RecordingWnd wnd;
    std::vector<ScrollSeen> vert, horz;
};

TEST_F(ScrollBarTest, TheBarsStandOutsideTheClientAreaAndTheirNumbersAreClampedAsTheWindowSystemDoes) {
    // One thickness serves for both bars: it is taken off the width for the upright bar and off
    // the height for the flat one.
    const int e = GetSystemMetrics(SM_CXVSCROLL);
    RECT client;
    wnd.GetClientRect(&client);
    EXPECT_EQ(client.right, 200 - e);
    EXPECT_EQ(client.bottom, 150 - e);
    EXPECT_EQ(BackingImageOf(&wnd)->size(), QSize(200 - e, 150 - e));

    // Each row gives the numbers set, then those expected back. For the first, the highest
    // position is 99 - 10 + 1 = 90, so 95 becomes 90. A page of 200 is cut to 99 - 0 + 1 = 100,
    // which leaves 0 as the only position. In the last row the range holds 0x80000000 values, one
    // more than an int can count, so the page limit must be worked out unsigned; the highest
    // position is then nMin itself.
    struct Case {
        int nMin, nMax;
        UINT nPage;
        int nPos;
        int wantMin, wantMax;
        UINT wantPage;
        int wantPos;
        bool shown;
    } cases[] = {
        {0, 99, 10, 95, 0, 99, 10, 90, true},      // the last page ends at nMax: nMax - nPage + 1
        {0, 99, 10, -5, 0, 99, 10, 0, true},
        {0, 99, 0, 99, 0, 99, 0, 99, true},        // no page: nMax itself
        {5, 50, 1, 50, 5, 50, 1, 50, true},
        {0, 99, 200, 50, 0, 99, 100, 0, false},   // the page is cut to the range, which it then holds whole
        {0, 9, 10, 3, 0, 9, 10, 0, false},
        {10, 5, 0, 7, 0, 0, 0, 0, false},         // a reversed range is empty
        {-0x40000000, 0x3FFFFFFF, 0xFFFFFFFFu, 5, -0x40000000, 0x3FFFFFFF, 0x80000000u, -0x40000000, false},
    };
    for (const Case& c : cases) {
        // The pointer difference is the row's index, which a failure prints.
        SCOPED_TRACE(&c - cases);
        // Range, page and position are all set, so no row depends on the numbers left by the one
        // before. SIF_DISABLENOSCROLL is left out, so a bar with nothing to scroll is hidden and
        // not merely disabled.
        SCROLLINFO info{sizeof info, SIF_RANGE | SIF_PAGE | SIF_POS, c.nMin, c.nMax, c.nPage, c.nPos, 0};
        EXPECT_EQ(wnd.SetScrollInfo(SB_VERT, &info), c.wantPos);
        // fMask is left at 0: the fields wanted are named by the mask argument of the member call.
        SCROLLINFO got{sizeof got, 0, 0, 0, 0, 0, 0};
        ASSERT_TRUE(wnd.GetScrollInfo(SB_VERT, &got, SIF_ALL));
        EXPECT_EQ(got.nMin, c.wantMin);
        EXPECT_EQ(got.nMax, c.wantMax);
        EXPECT_EQ(got.nPage, c.wantPage);
        EXPECT_EQ(got.nPos, c.wantPos);
        // With no drag under way, the track position equals the position.
        EXPECT_EQ(got.nTrackPos, c.wantPos);
        EXPECT_EQ(!barOf(wnd, Qt::Vertical)->isHidden(), c.shown);
        wnd.GetClientRect(&client);
        EXPECT_EQ(client.right, c.shown ? 200 - e : 200) << "a hidden bar gives its room to the client area";
    }

    // The hidden bar's room went to the window, which heard of it as WM_SIZE.
    const std::vector<Seen> sizes = wnd.only({WM_SIZE});
    // The last row leaves the bar hidden, so the newest WM_SIZE must carry the full width of 200
    // in its low word, and the backing image must have grown to match.
    ASSERT_FALSE(sizes.empty());
    EXPECT_EQ(LOWORD(sizes.back().lParam), 200);
    EXPECT_EQ(BackingImageOf(&wnd)->width(), 200);

    // With SIF_DISABLENOSCROLL a bar with nothing to scroll stays, disabled; a range that needs it
    // enables it again.
    SCROLLINFO info{sizeof info, SIF_RANGE | SIF_PAGE | SIF_DISABLENOSCROLL, 0, 99, 10, 0, 0};
    // SIF_POS is not in the mask, so the position left by the last row, -0x40000000, is kept and
    // then clamped into the new range. It becomes 0, the previous position that SetScrollPos
    // returns further down.
    wnd.SetScrollInfo(SB_VERT, &info);
    EXPECT_FALSE(barOf(wnd, Qt::Vertical)->isHidden());
    EXPECT_TRUE(barOf(wnd, Qt::Vertical)->isEnabled());
    // A page of 100 covers the whole range of 0 to 99, so nothing is left to scroll.
    info.nPage = 100;
    wnd.SetScrollInfo(SB_VERT, &info);
    EXPECT_FALSE(barOf(wnd, Qt::Vertical)->isHidden());
    EXPECT_FALSE(barOf(wnd, Qt::Vertical)->isEnabled());
    info.nPage = 10;
    wnd.SetScrollInfo(SB_VERT, &info);
    EXPECT_TRUE(barOf(wnd, Qt::Vertical)->isEnabled());

    // The older calls, and the bar's own switches.
    EXPECT_EQ(wnd.SetScrollPos(SB_VERT, 500), 0);
    EXPECT_EQ(wnd.GetScrollPos(SB_VERT), 90);
    // The page of 10 stays in force when only the range changes, so the position drops from 90 to
    // 49 - 10 + 1 = 40.
    wnd.SetScrollRange(SB_VERT, 0, 49);
    EXPECT_EQ(wnd.GetScrollPos(SB_VERT), 40);
    int lo = -1, hi = -1;
    EXPECT_TRUE(GetScrollRange(wnd.GetSafeHwnd(), SB_VERT, &lo, &hi));
    EXPECT_EQ(hi, 49);
    // The distance between these ends is 0xFFFFFFFE, too large for an int, and the call refuses
    // it.
    EXPECT_FALSE(SetScrollRange(wnd.GetSafeHwnd(), SB_VERT, -0x7FFFFFFF, 0x7FFFFFFF, TRUE));
    EXPECT_TRUE(wnd.EnableScrollBar(SB_VERT, ESB_DISABLE_BOTH));
    EXPECT_FALSE(barOf(wnd, Qt::Vertical)->isEnabled());
    EXPECT_FALSE(wnd.EnableScrollBar(SB_VERT, ESB_DISABLE_BOTH)) << "already disabled";
    wnd.EnableScrollBar(SB_VERT, ESB_ENABLE_BOTH);
    wnd.ShowScrollBar(SB_BOTH, FALSE);
    wnd.GetClientRect(&client);
    EXPECT_EQ(client.right, 200);
    EXPECT_EQ(client.bottom, 150);
    wnd.ShowScrollBar(SB_HORZ, TRUE);
    wnd.GetClientRect(&client);
    EXPECT_EQ(client.bottom, 150 - e);
}

TEST_F(ScrollBarTest, ClicksAndDragsArriveAsScrollMessagesAndTheWindowDecidesThePosition) {
    // The highest position is 90, so the steps from 20 below are not clamped.
    SCROLLINFO info{sizeof info, SIF_RANGE | SIF_PAGE | SIF_POS, 0, 99, 10, 20, 0};
    wnd.SetScrollInfo(SB_VERT, &info);
    wnd.SetScrollInfo(SB_HORZ, &info);
    QScrollBar* v = barOf(wnd, Qt::Vertical);
    QScrollBar* h = barOf(wnd, Qt::Horizontal);
    ASSERT_TRUE(v && h);
    ASSERT_EQ(v->value(), 20);

    click(v, partOf(v, QStyle::SC_ScrollBarAddLine));
    EXPECT_EQ(codes(vert), (std::vector<UINT>{SB_LINEDOWN, SB_ENDSCROLL}));
    EXPECT_EQ(wnd.GetScrollPos(SB_VERT), 21);
    EXPECT_EQ(v->value(), 21) << "the bar shows what the window set";

    // A request the window ignores leaves the bar where it was.
    vert.clear();
    // The fixture's handler does nothing for SB_LINEUP, so the bar must not keep a step it took by
    // itself.
    click(v, partOf(v, QStyle::SC_ScrollBarSubLine));
    EXPECT_EQ(codes(vert), (std::vector<UINT>{SB_LINEUP, SB_ENDSCROLL}));
    EXPECT_EQ(v->value(), 21);

    vert.clear();
    click(v, partOf(v, QStyle::SC_ScrollBarAddPage, 2));
    EXPECT_EQ(codes(vert), (std::vector<UINT>{SB_PAGEDOWN, SB_ENDSCROLL}));
    // A page on from 21 is 21 + 10 = 31.
    EXPECT_EQ(wnd.GetScrollPos(SB_VERT), 31);

    // Dragging the thumb tracks with positions; the release gives the last one.
    vert.clear();
    const QPoint thumb = partOf(v, QStyle::SC_ScrollBarSlider);
    sendMouse(v, QEvent::MouseButtonPress, thumb, Qt::LeftButton, Qt::LeftButton);
    // A move is caused by no button, but the left one is still held, and that is what makes it a
    // drag.
    sendMouse(v, QEvent::MouseMove, thumb + QPoint(0, 10), Qt::NoButton, Qt::LeftButton);
    sendMouse(v, QEvent::MouseMove, thumb + QPoint(0, 25), Qt::NoButton, Qt::LeftButton);
    EXPECT_EQ(wnd.GetScrollPos(SB_VERT), 31) << "tracking does not set the position";
    sendMouse(v, QEvent::MouseButtonRelease, thumb + QPoint(0, 25), Qt::LeftButton, Qt::NoButton);
    // At least one SB_THUMBTRACK for each of the two moves, then SB_THUMBPOSITION and
    // SB_ENDSCROLL. The checks count from the end because a move may report more than once.
    ASSERT_GE(vert.size(), 4u);
    EXPECT_EQ(vert[0].code, SB_THUMBTRACK);
    EXPECT_GT(vert[0].pos, 31u);
    EXPECT_EQ(vert[0].trackPos, static_cast<int>(vert[0].pos)) << "SIF_TRACKPOS reads the thumb while it moves";
    // Third from the end: the final tracking message, just before the two that the release sends.
    const ScrollSeen& last = vert[vert.size() - 3];
    EXPECT_EQ(last.code, SB_THUMBTRACK);
    EXPECT_GT(last.pos, vert[0].pos);
    EXPECT_EQ(vert[vert.size() - 2].code, SB_THUMBPOSITION);
    EXPECT_EQ(vert[vert.size() - 2].pos, last.pos);
    EXPECT_EQ(vert.back().code, SB_ENDSCROLL);
    // The handler set this on SB_THUMBPOSITION. Without that answer the window would still be at
    // 31.
    EXPECT_EQ(wnd.GetScrollPos(SB_VERT), static_cast<int>(last.pos));
    EXPECT_EQ(v->value(), static_cast<int>(last.pos));

    // The horizontal bar reports as WM_HSCROLL.
    click(h, partOf(h, QStyle::SC_ScrollBarAddLine));
    EXPECT_EQ(codes(horz), (std::vector<UINT>{SB_LINEDOWN, SB_ENDSCROLL}));
    // From 20 to 21: the vertical bar's moves have not touched the horizontal bar's numbers.
    EXPECT_EQ(wnd.GetScrollPos(SB_HORZ), 21);
}

// The handler destroys the window while the bar is still inside its own mouse event. click() then
// sends the release to the same pointer, so the bar has to outlive the window until its deferred
// deletion runs.
TEST(ScrollBarDestroyTest, AWindowDestroyedByItsScrollHandlerIsSafe) {
    RecordingWnd wnd;
    wnd.onMessage = [&](UINT message, WPARAM, LPARAM) {
        if (message == WM_VSCROLL) wnd.DestroyWindow();
        return message == WM_VSCROLL;
    };
    ASSERT_TRUE(wnd.CreateEx(WS_VSCROLL, "scroll", RECT{0, 0, 100, 100}));
    wnd.ShowWindow(SW_SHOW);
    // A QPointer turns null when its object is deleted, which is how the end of the test sees that
    // the bar is really gone.
    QPointer<QScrollBar> bar = barOf(wnd, Qt::Vertical);
    click(bar, partOf(bar, QStyle::SC_ScrollBarAddLine));
    EXPECT_EQ(wnd.GetSafeHwnd(), nullptr);
    // No event loop runs here, so the pending deletions are carried out by hand.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_TRUE(bar.isNull());
}

TEST(ScrollBarControlTest, AControlReportsToItsParentWithItsOwnHandle) {
    struct Parent : RecordingWnd {
        CScrollBar* from = nullptr;
        // 99 matches no request code, so a message that never arrives cannot pass for SB_LINEUP,
        // which is 0.
        UINT code = 99;
        void OnVScroll(UINT c, UINT, CScrollBar* bar) override {
            // SB_ENDSCROLL follows every click and would overwrite the request, so it leaves the
            // code as it was.
            code = c == SB_ENDSCROLL ? code : c;
            from = bar;
        }
    } parent;
    ASSERT_TRUE(parent.Create("parent", RECT{0, 0, 100, 100}));
    CScrollBar control;
    ASSERT_TRUE(control.Create(SBS_VERT | WS_VISIBLE, RECT{80, 0, 100, 100}, &parent, 7));
    SCROLLINFO info{sizeof info, SIF_RANGE | SIF_PAGE, 0, 50, 5, 0, 0};
    control.SetScrollInfo(&info);
    parent.ShowWindow(SW_SHOW);
    auto* bar = control.GetWidget()->findChild<QScrollBar*>();
    ASSERT_NE(bar, nullptr);
    click(bar, partOf(bar, QStyle::SC_ScrollBarAddLine));
    EXPECT_EQ(parent.code, SB_LINEDOWN);
    // The parent is handed the very CScrollBar object the test made, found from the handle in
    // lParam.
    EXPECT_EQ(parent.from, &control);
    RECT client;
    parent.GetClientRect(&client);
    EXPECT_EQ(client.right, 100) << "a control takes no room from its parent's client area";
    parent.DestroyWindow();
}

// A 160 by 80 window whose image is filled with coloured bands, so that a moved row can be
// recognised by its colour. The paint handler draws nothing and only records what it was asked to
// paint, leaving the scrolled pixels as they are for the checks.
class ScrollWindowTest : public ::testing::Test {
protected:
    void SetUp() override {
        wnd.onMessage = [this](UINT message, WPARAM, LPARAM) {
            if (message != WM_PAINT) return false;
            // Constructing the paint DC begins the paint, which also validates the update area.
            // Without it the area would stay pending and spoil the next check.
            CPaintDC dc(&wnd);
            painted.push_back(dc.m_ps.rcPaint);
            // Overwritten by each paint, so it tells about the latest one only.
            erased = dc.m_ps.fErase;
            return true;
        };
        ASSERT_TRUE(wnd.Create("scroll", RECT{0, 0, 160, 80}));
        image = BackingImageOf(&wnd);
        // Eight bands of ten rows, each its own colour.
        CClientDC dc(&wnd);
        for (int band = 0; band < 8; ++band) dc.FillSolidRect(0, band * 10, 160, 10, bandColor(band));
        // Drops whatever creating the window left to paint, so that update() starts out empty.
        ValidateRect(wnd.GetSafeHwnd(), nullptr);
    }
    void TearDown() override { wnd.DestroyWindow(); }

    static COLORREF bandColor(int band) { return RGB(band * 30, 255 - band * 30, 100); }
    // QRgb and COLORREF keep red and blue at opposite ends, so the pixel is rebuilt channel by
    // channel before it is compared.
    COLORREF at(int x, int y) const {
        const QRgb c = image->pixel(x, y);
        return RGB(static_cast<BYTE>(qRed(c)), static_cast<BYTE>(qGreen(c)), static_cast<BYTE>(qBlue(c)));
    }
    // Gives only the bounds: separate pending areas come back as one rectangle around them, and no
    // pending area as an empty one.
    RECT update() const {
        RECT r{};
        GetUpdateRect(wnd.GetSafeHwnd(), &r, FALSE);
        return r;
    }

    RecordingWnd wnd;
    QImage* image = nullptr;
    std::vector<RECT> painted;
    BOOL erased = FALSE;
};

bool same(const RECT& a, const RECT& b) {
    return a.left == b.left && a.top == b.top && a.right == b.right && a.bottom == b.bottom;
}

TEST_F(ScrollWindowTest, ScrollingMovesThePixelsAndInvalidatesExactlyTheUncoveredStrip) {
    // Up by one band below a fixed first band, as a view scrolls its text under the ruler.
    const RECT area{0, 10, 160, 80};
    RECT uncovered{};
    EXPECT_EQ(wnd.ScrollWindowEx(0, -10, &area, &area, nullptr, &uncovered, SW_INVALIDATE), SIMPLEREGION);
    EXPECT_TRUE(same(uncovered, RECT{0, 70, 160, 80}));
    EXPECT_EQ(at(0, 0), bandColor(0)) << "outside the scrolled area nothing moves";
    // Row 15 now shows band 2, row 25 band 3, and so on up to row 65 with band 7. The uncovered
    // rows from 70 are not checked, since their content is for the painter to supply.
    for (int band = 1; band < 7; ++band) EXPECT_EQ(at(80, band * 10 + 5), bandColor(band + 1)) << band;
    EXPECT_TRUE(same(update(), RECT{0, 70, 160, 80}));
    // Paints at once, which also clears the update area before the next scroll.
    UpdateWindow(wnd.GetSafeHwnd());
    ASSERT_EQ(painted.size(), 1u);
    EXPECT_TRUE(same(painted[0], RECT{0, 70, 160, 80}));
    EXPECT_FALSE(erased);

    // Right by eight pixels within a clip: the pixels crossing the clip's edge are cut off, the strip
    // on the left is what needs painting, and SW_ERASE asks for the erase.
    const RECT clip{0, 0, 100, 80};
    EXPECT_EQ(wnd.ScrollWindowEx(8, 0, nullptr, &clip, nullptr, &uncovered, SW_INVALIDATE | SW_ERASE), SIMPLEREGION);
    EXPECT_TRUE(same(uncovered, RECT{0, 0, 8, 80}));
    EXPECT_EQ(at(8, 0), bandColor(0));
    // Row 15 holds band 2 since the first scroll.
    EXPECT_EQ(at(99, 15), bandColor(2));
    EXPECT_EQ(at(100, 15), bandColor(2)) << "beyond the clip nothing changes";
    EXPECT_TRUE(same(update(), RECT{0, 0, 8, 80}));
    UpdateWindow(wnd.GetSafeHwnd());
    EXPECT_TRUE(erased);

    // Without SW_INVALIDATE the strip is only reported; an area that still waited for paint moves with
    // its pixels and is still waiting there.
    painted.clear();
    const RECT waiting{0, 40, 160, 50};
    InvalidateRect(wnd.GetSafeHwnd(), &waiting, FALSE);
    EXPECT_EQ(wnd.ScrollWindowEx(0, -10, nullptr, nullptr, nullptr, &uncovered, 0), SIMPLEREGION);
    EXPECT_TRUE(same(uncovered, RECT{0, 70, 160, 80}));
    // The bounds reach from the moved area at 30 to 40 down to the old place at 40 to 50, which
    // stays pending too. The uncovered strip at 70 is not included, as SW_INVALIDATE was not
    // given.
    EXPECT_TRUE(same(update(), RECT{0, 30, 160, 50}));

    // Down and left, the pixels move over their own old places in the other order.
    const RECT lower{0, 10, 160, 80};
    // Read from the image, not worked out, so the check does not depend on the scrolls before it.
    // If the rows were copied from the top down, row 15 would overwrite row 25 before that was
    // moved, and row 35 would show `first`.
    const COLORREF first = at(80, 15), second = at(80, 25);
    EXPECT_EQ(wnd.ScrollWindowEx(0, 10, &lower, &lower, nullptr, &uncovered, 0), SIMPLEREGION);
    EXPECT_TRUE(same(uncovered, RECT{0, 10, 160, 20}));
    EXPECT_EQ(at(80, 25), first);
    EXPECT_EQ(at(80, 35), second);
    const COLORREF edge = RGB(1, 2, 3);
    {
        CClientDC dc(&wnd);
        dc.FillSolidRect(140, 0, 20, 80, edge);
    }
    EXPECT_EQ(wnd.ScrollWindowEx(-8, 0, nullptr, nullptr, nullptr, &uncovered, 0), SIMPLEREGION);
    EXPECT_TRUE(same(uncovered, RECT{152, 0, 160, 80}));
    // The coloured strip from 140 to 160 moved 8 to the left, so its edge is now at 132.
    EXPECT_EQ(at(132, 45), edge);
    EXPECT_NE(at(131, 45), edge);

    // Scrolled right out of its area, nothing stays; a bad call says so.
    EXPECT_EQ(wnd.ScrollWindowEx(0, 200, nullptr, nullptr, nullptr, &uncovered, SW_INVALIDATE), SIMPLEREGION);
    EXPECT_TRUE(same(uncovered, RECT{0, 0, 160, 80}));
    EXPECT_EQ(ScrollWindowEx(nullptr, 0, 1, nullptr, nullptr, nullptr, nullptr, SW_INVALIDATE), ERROR);
}

TEST_F(ScrollWindowTest, RedrawWindowPaintsAtOnceAndReachesTheChildrenWhenAsked) {
    const RECT area{20, 20, 40, 30};
    ASSERT_TRUE(wnd.RedrawWindow(&area, nullptr, RDW_INVALIDATE | RDW_UPDATENOW));
    ASSERT_EQ(painted.size(), 1u) << "painted before the call returned";
    EXPECT_TRUE(same(painted[0], area));
    EXPECT_FALSE(erased);

    ASSERT_TRUE(wnd.RedrawWindow(nullptr, nullptr, RDW_INVALIDATE));
    EXPECT_EQ(painted.size(), 1u) << "without RDW_UPDATENOW only invalidated";
    wnd.RedrawWindow(nullptr, nullptr, RDW_INVALIDATE | RDW_ERASE | RDW_UPDATENOW);
    ASSERT_EQ(painted.size(), 2u);
    EXPECT_TRUE(same(painted[1], RECT{0, 0, 160, 80}));
    EXPECT_TRUE(erased);

    RecordingWnd child;
    ASSERT_TRUE(child.Create("child", RECT{100, 40, 140, 70}, &wnd));
    // Clears the paint left from creating the child, so that any WM_PAINT seen later comes from
    // RedrawWindow.
    ValidateRect(child.GetSafeHwnd(), nullptr);
    // Overlaps the child from x 100 to 120 and hangs over its left edge by 10.
    const RECT overChild{90, 50, 120, 60};
    wnd.RedrawWindow(&overChild, nullptr, RDW_INVALIDATE | RDW_UPDATENOW);
    EXPECT_TRUE(child.only({WM_PAINT}).empty()) << "children only with RDW_ALLCHILDREN";
    ValidateRect(child.GetSafeHwnd(), nullptr);
    wnd.RedrawWindow(&overChild, nullptr, RDW_INVALIDATE | RDW_UPDATENOW | RDW_ALLCHILDREN);
    EXPECT_EQ(child.only({WM_PAINT}).size(), 1u);
    EXPECT_FALSE(RedrawWindow(nullptr, nullptr, nullptr, RDW_INVALIDATE));
}

class CaretTest : public ScrollWindowTest {
protected:
    // What Qt shows of the window: the image with the caret over it.
    QImage shown() const { return wnd.GetWidget()->grab().toImage().convertToFormat(QImage::Format_RGB32); }
    // True only if the box is inverted and every other pixel matches the image, so a trace left at
    // an old caret position fails too.
    bool boxInverted(const QImage& screen, const QRect& box) const {
        for (int y = 0; y < image->height(); ++y)
            for (int x = 0; x < image->width(); ++x) {
                // Inverting also turns the opaque alpha of 0xFF to 0, so it is put back:
                // 0xFF0000C8 becomes 0x00FFFF37 and then 0xFFFFFF37.
                const QRgb want = box.contains(x, y) ? (~image->pixel(x, y) | 0xFF000000u) : image->pixel(x, y);
                if (screen.pixel(x, y) != want) return false;
            }
        return true;
    }
};

TEST_F(CaretTest, TheCaretShowsAndHidesOverTheImageWithoutChangingIt) {
    wnd.ShowWindow(SW_SHOW);
    // Stops the blinking, so that what is grabbed does not depend on the moment.
    SetCaretBlinkTime(INFINITE);
    // A deep copy, because `image` points at the live backing image.
    const QImage before = image->copy();
    wnd.CreateSolidCaret(2, 16);
    CWnd::SetCaretPos(POINT{10, 5});
    EXPECT_EQ(CWnd::GetCaretPos().x, 10);
    EXPECT_EQ(shown(), *image) << "a new caret is hidden until ShowCaret";
    wnd.ShowCaret();
    const QRect box(10, 5, 2, 16);
    EXPECT_TRUE(boxInverted(shown(), box));
    EXPECT_EQ(*image, before) << "the caret is never drawn into the image";

    // Hiding counts: two hides need two shows.
    wnd.HideCaret();
    wnd.HideCaret();
    EXPECT_EQ(shown(), *image);
    wnd.ShowCaret();
    EXPECT_EQ(shown(), *image);
    wnd.ShowCaret();
    EXPECT_TRUE(boxInverted(shown(), box));

    // Drawing under the caret and moving it leave no trace of the old box.
    CClientDC dc(&wnd);
    // Covers the caret's old box at 10, 5. The check after the move compares with the image as it
    // is now, fill included.
    dc.FillSolidRect(0, 0, 30, 30, RGB(10, 20, 30));
    CWnd::SetCaretPos(POINT{50, 40});
    EXPECT_TRUE(boxInverted(shown(), QRect(50, 40, 2, 16)));
    RecordingWnd other;
    ASSERT_TRUE(other.Create("other", RECT{0, 0, 10, 10}));
    EXPECT_FALSE(HideCaret(other.GetSafeHwnd())) << "only the owner hides it";
    other.DestroyWindow();
    EXPECT_TRUE(DestroyCaret());
    EXPECT_EQ(shown(), *image);
    EXPECT_FALSE(ShowCaret(nullptr));
}

TEST_F(CaretTest, TheCaretBlinksAtTheBlinkTime) {
    wnd.ShowWindow(SW_SHOW);
    ASSERT_TRUE(SetCaretBlinkTime(20));
    EXPECT_EQ(GetCaretBlinkTime(), 20u);
    wnd.CreateSolidCaret(4, 10);
    wnd.ShowCaret();
    // No position was set, so the new caret stands at the origin.
    const QRect box(0, 0, 4, 10);
    // Both phases come by while the loop runs.
    bool sawOn = false, sawOff = false;
    // Only a limit for failure: the loop ends as soon as both phases were seen. The steady clock
    // is not moved by changes to the system time.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    while (!(sawOn && sawOff) && std::chrono::steady_clock::now() < deadline) {
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 50);
        // One grab serves both checks, so they judge the same moment.
        const QImage screen = shown();
        sawOn |= boxInverted(screen, box);
        sawOff |= screen == *image;
    }
    EXPECT_TRUE(sawOn);
    EXPECT_TRUE(sawOff);
    DestroyCaret();
    // The blink time belongs to no window and would carry over into later tests.
    SetCaretBlinkTime(INFINITE);
}

TEST_F(ScrollWindowTest, DeviceCapabilitiesAgreeWithTheScreenAndTheFonts) {
    CClientDC dc(&wnd);
    const int dpi = dc.GetDeviceCaps(LOGPIXELSY);
    ASSERT_GT(dpi, 0);
    EXPECT_EQ(GetDeviceCaps(dc.GetSafeHdc(), LOGPIXELSX), dc.GetDeviceCaps(LOGPIXELSX));
    EXPECT_EQ(dc.GetDeviceCaps(HORZRES), GetSystemMetrics(SM_CXSCREEN));
    EXPECT_EQ(dc.GetDeviceCaps(VERTRES), GetSystemMetrics(SM_CYSCREEN));
    EXPECT_GE(dc.GetDeviceCaps(BITSPIXEL), 24);
    EXPECT_EQ(dc.GetDeviceCaps(NUMCOLORS), -1);
    EXPECT_EQ(dc.GetDeviceCaps(TECHNOLOGY), DT_RASDISPLAY);

    // Points become pixels with this resolution as Qt's own fonts do, and a LOGFONT of that many
    // pixels has that character height.
    for (int points : {9, 10, 12, 16}) {
        SCOPED_TRACE(points);
        QFont qfont(QStringLiteral("Noto Sans Mono CJK JP"));
        qfont.setPointSize(points);
        // A point is 1/72 inch. The division drops the fraction: at 96 dpi, 10 points are 13.33
        // and become 13, hence the tolerance of one pixel below.
        const int pixels = points * dpi / 72;
        EXPECT_NEAR(QFontInfo(qfont).pixelSize(), points * dpi / 72.0, 1.0);
        LOGFONT lf{};
        // A negative height asks for the character height, without the internal leading; a
        // positive one would mean the whole cell. The metrics check below subtracts the leading
        // for the same reason.
        lf.lfHeight = -pixels;
        lf.lfCharSet = SHIFTJIS_CHARSET;
        std::strcpy(lf.lfFaceName, "\x82\x6c\x82\x72 \x83\x53\x83\x56\x83\x62\x83\x4e" /* ＭＳ ゴシック */);
        CFont font;
        ASSERT_TRUE(font.CreateFontIndirect(&lf));
        CFont* old = dc.SelectObject(&font);
        TEXTMETRIC tm;
        dc.GetTextMetrics(&tm);
        EXPECT_EQ(tm.tmHeight - tm.tmInternalLeading, pixels);
        // The font is destroyed at the end of each round, so it must be out of the DC by then.
        dc.SelectObject(old);
    }
    CDC screen;  // a DC of no window answers for the screen
    EXPECT_EQ(screen.GetDeviceCaps(LOGPIXELSY), dpi);
}

TEST_F(ScrollWindowTest, APolygonIsFilledWithTheBrushInsideItsOutline) {
    CClientDC dc(&wnd);
    // Replaces the fixture's bands with one known colour, so untouched pixels can be told apart.
    dc.FillSolidRect(0, 0, 160, 80, kWhite);
    CBrush brush(RGB(0, 0, 200));
    CPen pen(PS_SOLID, 1, RGB(200, 0, 0));
    dc.SelectObject(&brush);
    dc.SelectObject(&pen);
    // The last point is joined to the first by the call itself. The slanted edge is near x 39 in
    // row 18, so 20 is inside; in row 35 it is near x 17, so 45 is outside.
    const POINT triangle[] = {{10, 10}, {50, 10}, {10, 40}};
    ASSERT_TRUE(dc.Polygon(triangle, 3));
    EXPECT_EQ(at(20, 18), RGB(0, 0, 200));
    EXPECT_EQ(at(30, 10), RGB(200, 0, 0)) << "the outline";
    EXPECT_EQ(at(45, 35), kWhite) << "beyond the slanted edge";
    EXPECT_EQ(at(5, 20), kWhite);
    // One point makes no polygon, and the call fails.
    EXPECT_FALSE(dc.Polygon(triangle, 1));
}

}  // namespace
