// Drawing into a window's backing image through device contexts, checked pixel by pixel: colours,
// fills, inversion, blits, text on the cell grid, WM_PAINT with its clip, and a window that draws
// nothing.
#include <chrono>
#include <cmath>
#include <cstring>

#include <QCoreApplication>
#include <QEventLoop>
#include <QImage>
#include <QKeyEvent>
#include <QPixmap>
#include <QTimer>
#include <QWidget>

#include <gtest/gtest.h>

#include "platform/ui/paint/dc.h"
#include "platform/ui/paint/deferred_paint.h"
#include "platform/ui/scrolling/scroll.h"
#include "platform/ui/tests/wnd_support.h"

namespace {

constexpr COLORREF kWhite = RGB(255, 255, 255);

class PaintTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(wnd.Create("paint", RECT{0, 0, 160, 80}));
        image = BackingImageOf(&wnd);
        ASSERT_NE(image, nullptr);
        ASSERT_EQ(image->size(), QSize(160, 80));
    }
    void TearDown() override { wnd.DestroyWindow(); }

    COLORREF at(int x, int y) const {
        const QRgb c = image->pixel(x, y);
        return RGB(static_cast<BYTE>(qRed(c)), static_cast<BYTE>(qGreen(c)), static_cast<BYTE>(qBlue(c)));
    }
    // True when every pixel of the box has the colour.
    bool boxIs(const RECT& r, COLORREF color) const {
        for (LONG y = r.top; y < r.bottom; ++y)
            for (LONG x = r.left; x < r.right; ++x)
                if (at(x, y) != color) return false;
        return true;
    }

    RecordingWnd wnd;
    QImage* image = nullptr;
};

TEST_F(PaintTest, ColourReferencesAreBlueGreenRedAndPaletteIndexesTakeTheSystemPalette) {
    struct Case {
        COLORREF color;
        DWORD rgb;
    } cases[] = {
        {RGB(0xFF, 0, 0), 0xFF0000},      {RGB(0, 0, 0xFF), 0x0000FF},       {RGB(0x12, 0x34, 0x56), 0x123456},
        {PALETTEINDEX(0), 0x000000},      {PALETTEINDEX(13), 0xFF0000},      {PALETTEINDEX(19), 0xFFFFFF},
        {PALETTEINDEX(500), 0x000000},  // beyond the palette: its first entry
    };
    CClientDC dc(&wnd);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.color);
        EXPECT_EQ(ColorRefToRgb(c.color), c.rgb);
        dc.FillSolidRect(10, 10, 20, 5, c.color);
        EXPECT_EQ(image->pixel(10, 10) & 0xFFFFFF, c.rgb);
        EXPECT_EQ(image->pixel(29, 14) & 0xFFFFFF, c.rgb);
        EXPECT_EQ(image->pixel(30, 14) & 0xFFFFFF, 0xFFFFFFu) << "the right edge is outside";
        EXPECT_EQ(image->pixel(29, 15) & 0xFFFFFF, 0xFFFFFFu) << "the bottom edge is outside";
    }
    // The class library's FillSolidRect leaves the background colour set.
    EXPECT_EQ(dc.GetBkColor(), PALETTEINDEX(500));
}

TEST_F(PaintTest, FillsInversionAndBlitsChangeExactlyTheirBoxes) {
    CClientDC dc(&wnd);
    CBrush red(RGB(200, 0, 0));
    const RECT box{20, 10, 60, 30};
    dc.FillRect(&box, &red);
    EXPECT_TRUE(boxIs(box, RGB(200, 0, 0)));
    EXPECT_EQ(at(19, 10), kWhite);

    const RECT inverted{40, 20, 80, 40};  // half over the red box, half over white
    dc.InvertRect(&inverted);
    EXPECT_TRUE(boxIs(RECT{40, 20, 60, 30}, RGB(55, 255, 255)));
    EXPECT_TRUE(boxIs(RECT{60, 30, 80, 40}, RGB(0, 0, 0)));
    EXPECT_TRUE(boxIs(RECT{20, 10, 40, 30}, RGB(200, 0, 0)));
    dc.InvertRect(&inverted);
    EXPECT_TRUE(boxIs(box, RGB(200, 0, 0))) << "inverting twice restores the pixels";

    // A memory bitmap drawn off the screen and copied in, then XORed onto itself.
    CDC mem;
    ASSERT_TRUE(mem.CreateCompatibleDC(&dc));
    CBitmap bitmap;
    ASSERT_TRUE(bitmap.CreateCompatibleBitmap(&dc, 16, 8));
    EXPECT_EQ(mem.SelectObject(&bitmap), nullptr);
    mem.FillSolidRect(0, 0, 8, 8, RGB(0, 0, 255));
    ASSERT_TRUE(dc.BitBlt(100, 50, 16, 8, &mem, 0, 0, SRCCOPY));
    EXPECT_TRUE(boxIs(RECT{100, 50, 108, 58}, RGB(0, 0, 255)));
    EXPECT_TRUE(boxIs(RECT{108, 50, 116, 58}, kWhite));
    EXPECT_EQ(at(99, 50), kWhite);
    ASSERT_TRUE(dc.BitBlt(100, 50, 16, 8, &mem, 0, 0, SRCINVERT));
    EXPECT_TRUE(boxIs(RECT{100, 50, 116, 58}, RGB(0, 0, 0)));

    // A blit within one image that overlaps itself moves the pixels as a scroll does.
    dc.FillSolidRect(0, 60, 160, 20, kWhite);
    dc.FillSolidRect(0, 60, 10, 10, RGB(0, 128, 0));
    ASSERT_TRUE(dc.BitBlt(5, 60, 30, 10, &dc, 0, 60, SRCCOPY));
    EXPECT_TRUE(boxIs(RECT{0, 60, 15, 70}, RGB(0, 128, 0)));
    EXPECT_TRUE(boxIs(RECT{15, 60, 35, 70}, kWhite));

    // A memory DC without a bitmap draws nowhere.
    CDC empty;
    empty.CreateCompatibleDC(&dc);
    EXPECT_FALSE(dc.BitBlt(0, 0, 4, 4, &empty, 0, 0, SRCCOPY));
}

TEST_F(PaintTest, LinesStopBeforeTheirEndAndRectanglesFillInsideTheirOutline) {
    CClientDC dc(&wnd);
    CPen blue(PS_SOLID, 1, RGB(0, 0, 255));
    CPen* old = dc.SelectObject(&blue);
    dc.MoveTo(10, 5);
    dc.LineTo(30, 5);
    EXPECT_EQ(at(10, 5), RGB(0, 0, 255));
    EXPECT_EQ(at(29, 5), RGB(0, 0, 255));
    EXPECT_EQ(at(30, 5), kWhite);
    dc.SelectObject(old);

    CBrush yellow(RGB(255, 255, 0));
    dc.SelectObject(&yellow);
    dc.Rectangle(40, 20, 60, 30);
    EXPECT_EQ(at(40, 20), RGB(0, 0, 0));  // the DC's own black pen
    EXPECT_EQ(at(59, 29), RGB(0, 0, 0));
    EXPECT_EQ(at(60, 29), kWhite);
    EXPECT_TRUE(boxIs(RECT{41, 21, 59, 29}, RGB(255, 255, 0)));
}

// The glyph of one character drawn alone at the origin of a fresh bitmap, as the cells of the given width.
QImage alone(const char* sjis, int bytes, CFont& font, int cellWidth, int height) {
    CDC mem;
    mem.CreateCompatibleDC(nullptr);
    CBitmap bitmap;
    bitmap.CreateCompatibleBitmap(&mem, cellWidth * 2, height);
    mem.SelectObject(&bitmap);
    mem.SelectObject(&font);
    mem.SetTextColor(RGB(0, 0, 0));
    mem.SetBkColor(RGB(255, 255, 255));
    mem.TextOut(0, 0, sjis, bytes);
    return bitmap.image()->copy(0, 0, cellWidth * bytes, height);
}

TEST_F(PaintTest, ShiftJisTextPutsEachCharacterInItsCellsAndADoubleByteCharacterTakesTwo) {
    LOGFONT lf{};
    lf.lfHeight = -16;
    lf.lfCharSet = SHIFTJIS_CHARSET;
    std::strcpy(lf.lfFaceName, "\x82\x6c\x82\x72 \x83\x53\x83\x56\x83\x62\x83\x4e" /* ＭＳ ゴシック */);
    CFont font;
    ASSERT_TRUE(font.CreateFontIndirect(&lf));

    CClientDC dc(&wnd);
    CFont* initial = dc.SelectObject(&font);
    ASSERT_NE(initial, nullptr) << "the DC's own font, to select back";
    TEXTMETRIC tm;
    ASSERT_TRUE(dc.GetTextMetrics(&tm));
    const int cell = tm.tmAveCharWidth;
    ASSERT_GT(cell, 0);

    const char text[] = "W\x82\xa0" /* あ */ "\xb1" /* ｱ */ "\x8a\xbf" /* 漢 */ "g";
    const int length = static_cast<int>(sizeof text - 1);
    const SIZE extent = dc.GetTextExtent(text, length);
    EXPECT_EQ(extent.cx, 7 * cell);
    EXPECT_EQ(extent.cy, tm.tmHeight);

    dc.SetTextColor(RGB(0, 0, 0));
    dc.SetBkColor(RGB(255, 255, 255));
    const int x0 = 3, y0 = 2;
    ASSERT_TRUE(dc.TextOut(x0, y0, text, length));

    struct Char {
        int offset, bytes, firstCell;
    } chars[] = {{0, 1, 0}, {1, 2, 1}, {3, 1, 3}, {4, 2, 4}, {6, 1, 6}};
    for (const Char& c : chars) {
        SCOPED_TRACE(c.offset);
        const QImage expected = alone(text + c.offset, c.bytes, font, cell, tm.tmHeight);
        const QImage drawn = image->copy(x0 + c.firstCell * cell, y0, cell * c.bytes, tm.tmHeight);
        EXPECT_EQ(drawn, expected);
        if (c.bytes == 2) {
            // The glyph reaches into the second cell: it is one character two cells wide.
            const QImage right = drawn.copy(cell, 0, cell, tm.tmHeight);
            QImage blank(right.size(), right.format());
            blank.fill(0xFFFFFFFFu);
            EXPECT_NE(right, blank);
        }
    }

    // A transparent background leaves what was under the text; an opaque one fills the cells.
    dc.FillSolidRect(0, 40, 160, 40, RGB(0, 255, 0));
    ASSERT_LE(tm.tmHeight, 40);
    dc.SetBkColor(RGB(255, 255, 255));
    dc.SetBkMode(TRANSPARENT);
    dc.TextOut(0, 40, "\x81\x40" /* full-width space */, 2);
    EXPECT_TRUE(boxIs(RECT{0, 40, 2 * cell, 40 + tm.tmHeight}, RGB(0, 255, 0)));
    dc.SetBkMode(OPAQUE);
    dc.TextOut(0, 40, "\x81\x40" /* full-width space */, 2);
    EXPECT_TRUE(boxIs(RECT{0, 40, 2 * cell, 40 + tm.tmHeight}, kWhite));
    EXPECT_EQ(at(2 * cell, 40), RGB(0, 255, 0));
    EXPECT_EQ(dc.SelectObject(initial), &font);
}

// A window on a screen of a scale factor above 1: its image holds the screen's device pixels, while the
// DC's calls, its clip and its bitmaps' sizes stay in units. Fills side by side share their device
// edge, a row bitmap copied to a row starting on a half pixel leaves no seam, a one-pixel line is the
// device pixels of its unit row, text is drawn at the device size, and a scroll moves device pixels
// only by a whole number of them.
TEST_F(PaintTest, AtAScaleFactorTheImageHoldsDevicePixelsAndTheCallsStayInUnits) {
    LOGFONT lf{};
    lf.lfHeight = -16;
    lf.lfCharSet = SHIFTJIS_CHARSET;
    CFont font;
    ASSERT_TRUE(font.CreateFontIndirect(&lf));
    for (const qreal ratio : {1.5, 2.0}) {
        SCOPED_TRACE(ratio);
        const auto edge = [ratio](int x) { return static_cast<int>(std::floor(x * ratio + 0.5)); };
        *image = QImage(edge(160), edge(80), QImage::Format_RGB32);
        image->setDevicePixelRatio(ratio);
        image->fill(0xFFFFFFFFu);
        const auto device = [&](int x, int y) { return image->pixel(x, y) & 0xFFFFFF; };
        CClientDC dc(&wnd);
        RECT box{};
        EXPECT_EQ(dc.GetClipBox(&box), SIMPLEREGION);
        EXPECT_EQ(box.right, 160);
        EXPECT_EQ(box.bottom, 80);

        // One-unit fills of two colours in turn: every device column between is one of them.
        for (int x = 10; x < 21; ++x) dc.FillSolidRect(x, 2, 1, 5, x % 2 ? RGB(255, 0, 0) : RGB(0, 0, 255));
        for (int px = edge(10); px < edge(21); ++px) {
            int unit = 10;
            while (edge(unit + 1) <= px) ++unit;
            EXPECT_EQ(device(px, edge(3)), unit % 2 ? 0xFF0000u : 0x0000FFu) << px;
        }
        EXPECT_EQ(device(edge(21), edge(3)), 0xFFFFFFu);
        EXPECT_EQ(dc.GetPixel(11, 3), RGB(255, 0, 0));

        // A row bitmap of the DC's ratio, copied to an odd row.
        CDC mem;
        ASSERT_TRUE(mem.CreateCompatibleDC(&dc));
        CBitmap row;
        ASSERT_TRUE(row.CreateCompatibleBitmap(&dc, 40, 7));
        EXPECT_EQ(row.GetSize().cx, 40);
        EXPECT_EQ(row.GetSize().cy, 7);
        EXPECT_EQ(row.image()->devicePixelRatio(), ratio);
        mem.SelectObject(&row);
        mem.FillSolidRect(0, 0, 40, 7, RGB(0, 128, 0));
        ASSERT_TRUE(dc.BitBlt(20, 31, 40, 7, &mem, 0, 0, SRCCOPY));
        for (int py = edge(31); py < edge(38); ++py) EXPECT_EQ(device(edge(59) , py), 0x008000u) << py;
        EXPECT_EQ(device(edge(30), edge(30)), 0xFFFFFFu);
        EXPECT_EQ(device(edge(30), edge(38)), 0xFFFFFFu);

        // A one-pixel line: the device rows of its unit row, no others.
        CPen pen(PS_SOLID, 1, RGB(0, 0, 0));
        CPen* old = dc.SelectObject(&pen);
        dc.MoveTo(70, 45);
        dc.LineTo(100, 45);
        dc.SelectObject(old);
        for (int py = edge(44); py < edge(47); ++py)
            EXPECT_EQ(device(edge(80), py), py >= edge(45) && py < edge(46) ? 0u : 0xFFFFFFu) << py;
        EXPECT_EQ(device(edge(100), edge(45)), 0xFFFFFFu) << "the end point is not drawn";
        // Lines of one and two pixels each way along both axes cover the units they cover at 1.
        CDC plain;
        plain.CreateCompatibleDC(nullptr);
        CBitmap units1;
        units1.CreateCompatibleBitmap(nullptr, 160, 80);
        plain.SelectObject(&units1);
        for (const int width : {1, 2}) {
            CPen wide(PS_SOLID, width, RGB(0, 0, 0));
            for (CDC* onto : {static_cast<CDC*>(&dc), &plain}) {
                CPen* was = onto->SelectObject(&wide);
                onto->FillSolidRect(0, 60, 160, 20, kWhite);
                const POINT ends[][2] = {{{10, 65}, {20, 65}}, {{40, 65}, {30, 65}}, {{50, 62}, {50, 72}}, {{60, 72}, {60, 62}}};
                for (const auto& e : ends) {
                    onto->MoveTo(e[0].x, e[0].y);
                    onto->LineTo(e[1].x, e[1].y);
                }
                onto->SelectObject(was);
            }
            for (int y = 60; y < 80; ++y)
                for (int x = 0; x < 70; ++x)
                    ASSERT_EQ(dc.GetPixel(x, y), plain.GetPixel(x, y)) << "width " << width << " at " << x << ", " << y;
        }

        // Text at the device size: not the glyph of units enlarged.
        dc.SelectObject(&font);
        dc.SetTextColor(RGB(0, 0, 0));
        dc.SetBkColor(RGB(255, 255, 255));
        dc.TextOut(110, 50, "\x8a\xbf" /* 漢 */, 2);
        TEXTMETRIC tm{};
        dc.GetTextMetrics(&tm);
        const QImage units = alone("\x8a\xbf", 2, font, tm.tmAveCharWidth, tm.tmHeight);
        const QRect cells = QRect(edge(110), edge(50), edge(110 + units.width()) - edge(110), edge(50 + units.height()) - edge(50));
        const QImage drawn = image->copy(cells);
        QImage enlarged = units.scaled(cells.size(), Qt::IgnoreAspectRatio, Qt::FastTransformation);
        ASSERT_EQ(drawn.size(), enlarged.size());
        int ink = 0;
        for (int py = 0; py < drawn.height(); ++py)
            for (int px = 0; px < drawn.width(); ++px) ink += (drawn.pixel(px, py) & 0xFFFFFF) != 0xFFFFFFu;
        EXPECT_GT(ink, 20);
        EXPECT_NE(drawn.convertToFormat(QImage::Format_RGB32), enlarged.convertToFormat(QImage::Format_RGB32));

        // Scrolling by a whole number of device pixels moves them; by less, the area is painted again.
        ValidateRect(wnd.m_hWnd, nullptr);
        image->fill(0xFFFFFFFFu);
        dc.FillSolidRect(0, 10, 160, 1, RGB(0, 0, 0));
        const RECT all{0, 0, 160, 80};
        ScrollWindowEx(wnd.m_hWnd, 0, 2, &all, &all, nullptr, nullptr, SW_INVALIDATE);
        for (int py = edge(11); py < edge(14); ++py)
            EXPECT_EQ(device(5, py), py >= edge(12) && py < edge(13) ? 0u : 0xFFFFFFu) << py;
        RECT update{};
        ASSERT_TRUE(GetUpdateRect(wnd.m_hWnd, &update, FALSE));
        EXPECT_EQ(update.bottom, 2) << "only the rows uncovered";
        ValidateRect(wnd.m_hWnd, nullptr);
        ScrollWindowEx(wnd.m_hWnd, 0, 1, &all, &all, nullptr, nullptr, SW_INVALIDATE);
        ASSERT_TRUE(GetUpdateRect(wnd.m_hWnd, &update, FALSE));
        if (ratio == 2.0) EXPECT_EQ(update.bottom, 1);
        else EXPECT_EQ(update.bottom, 80) << "half a device pixel is painted, not moved";
        ValidateRect(wnd.m_hWnd, nullptr);
    }
}

TEST_F(PaintTest, PaintingDrawsOnlyTheInvalidAreaAndValidatesIt) {
    RECT painted{};
    BOOL erased = FALSE;
    int paints = 0;
    wnd.onMessage = [&](UINT message, WPARAM, LPARAM) {
        if (message != WM_PAINT) return false;
        ++paints;
        CPaintDC dc(&wnd);
        painted = dc.m_ps.rcPaint;
        erased = dc.m_ps.fErase;
        RECT all;
        wnd.GetClientRect(&all);
        dc.FillSolidRect(&all, RGB(0, 0, 128));
        return true;
    };
    ValidateRect(wnd.GetSafeHwnd(), nullptr);
    UpdateWindow(wnd.GetSafeHwnd());
    EXPECT_EQ(paints, 0) << "nothing to paint";

    const RECT area{10, 10, 30, 20};
    ASSERT_TRUE(InvalidateRect(wnd.GetSafeHwnd(), &area, FALSE));
    RECT update{};
    EXPECT_TRUE(GetUpdateRect(wnd.GetSafeHwnd(), &update, FALSE));
    EXPECT_EQ(update.right, 30);
    UpdateWindow(wnd.GetSafeHwnd());
    ASSERT_EQ(paints, 1);
    EXPECT_EQ(painted.left, 10);
    EXPECT_EQ(painted.top, 10);
    EXPECT_EQ(painted.right, 30);
    EXPECT_EQ(painted.bottom, 20);
    EXPECT_FALSE(erased);
    EXPECT_TRUE(boxIs(area, RGB(0, 0, 128)));
    EXPECT_EQ(at(30, 10), kWhite) << "the paint DC is clipped to the invalid area";
    EXPECT_EQ(at(9, 9), kWhite);
    EXPECT_FALSE(GetUpdateRect(wnd.GetSafeHwnd(), &update, FALSE));
    UpdateWindow(wnd.GetSafeHwnd());
    EXPECT_EQ(paints, 1) << "the area is valid after painting";

    // The erase flag is accepted and reported.
    InvalidateRect(wnd.GetSafeHwnd(), nullptr, TRUE);
    UpdateWindow(wnd.GetSafeHwnd());
    EXPECT_EQ(paints, 2);
    EXPECT_TRUE(erased);
    EXPECT_EQ(painted.right, 160);
    EXPECT_TRUE(boxIs(RECT{0, 0, 160, 80}, RGB(0, 0, 128)));
}

TEST_F(PaintTest, TheLoopSendsPaintToAShownWindowAndAHandleDcDrawsLikeAPaintDc) {
    int paints = 0;
    wnd.onMessage = [&](UINT message, WPARAM, LPARAM) {
        if (message != WM_PAINT) return false;
        ++paints;
        PAINTSTRUCT ps;
        HDC hdc = BeginPaint(wnd.GetSafeHwnd(), &ps);
        CDC::FromHandle(hdc)->FillSolidRect(&ps.rcPaint, RGB(128, 0, 128));
        EXPECT_TRUE(EndPaint(wnd.GetSafeHwnd(), &ps));
        EXPECT_FALSE(EndPaint(wnd.GetSafeHwnd(), &ps)) << "a second EndPaint frees nothing twice";
        return true;
    };
    wnd.ShowWindow(SW_SHOW);
    const RECT area{50, 40, 70, 60};
    ValidateRect(wnd.GetSafeHwnd(), nullptr);
    InvalidateRect(wnd.GetSafeHwnd(), &area, FALSE);
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    while (paints == 0 && std::chrono::steady_clock::now() < deadline)
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 100);
    ASSERT_GE(paints, 1);
    EXPECT_TRUE(boxIs(area, RGB(128, 0, 128)));
    EXPECT_EQ(at(49, 40), kWhite);
}

// While painting is deferred, UpdateWindow and the loop paint nothing; after the hold the loop paints
// what was invalidated meanwhile in one paint, scrolls included. A modal loop inside the hold paints.
TEST_F(PaintTest, DeferredPaintingWaitsForTheEndOfTheHoldAndThenPaintsOnce) {
    int paints = 0;
    COLORREF fill = RGB(0, 128, 0);
    wnd.onMessage = [&](UINT message, WPARAM, LPARAM) {
        if (message != WM_PAINT) return false;
        ++paints;
        CPaintDC dc(&wnd);
        dc.FillSolidRect(&dc.m_ps.rcPaint, fill);
        return true;
    };
    wnd.ShowWindow(SW_SHOW);
    const auto pump = [] {
        for (int i = 0; i < 4; ++i) QCoreApplication::processEvents();
    };
    pump();
    InvalidateRect(wnd.GetSafeHwnd(), nullptr, FALSE);
    UpdateWindow(wnd.GetSafeHwnd());
    const unsigned counted = PaintCountOf(&wnd);
    paints = 0;
    {
        const CDeferredPaint outer;
        EXPECT_TRUE(IsPaintDeferred());
        for (int i = 0; i < 20; ++i) {
            const RECT row{0, i * 4, 160, i * 4 + 4};
            InvalidateRect(wnd.GetSafeHwnd(), &row, FALSE);
            EXPECT_TRUE(ScrollWindow(wnd.GetSafeHwnd(), 0, -4, nullptr, nullptr));
            {
                const CDeferredPaint inner;
                UpdateWindow(wnd.GetSafeHwnd());
            }
            UpdateWindow(wnd.GetSafeHwnd());
            pump();
        }
        EXPECT_EQ(paints, 0) << "nothing is painted while the hold lives, the loop's passes included";
        // A modal loop inside the hold is painted as usual.
        QEventLoop modal;
        bool paintedInside = false;
        QTimer::singleShot(0, [&] {
            EXPECT_FALSE(IsPaintDeferred());
            InvalidateRect(wnd.GetSafeHwnd(), nullptr, FALSE);
            UpdateWindow(wnd.GetSafeHwnd());
            paintedInside = paints == 1;
            modal.quit();
        });
        modal.exec();
        EXPECT_TRUE(paintedInside);
        EXPECT_TRUE(IsPaintDeferred());
        fill = RGB(0, 0, 200);
        const RECT corner{0, 0, 10, 10};
        InvalidateRect(wnd.GetSafeHwnd(), &corner, FALSE);
        ScrollWindow(wnd.GetSafeHwnd(), 0, 20, nullptr, nullptr);
        UpdateWindow(wnd.GetSafeHwnd());
        EXPECT_EQ(paints, 1);
    }
    EXPECT_FALSE(IsPaintDeferred());
    EXPECT_EQ(paints, 1) << "the end of the hold leaves the paint to the loop";
    pump();
    EXPECT_EQ(paints, 2) << "one paint for all that the hold held back";
    EXPECT_EQ(PaintCountOf(&wnd) - counted, 2u);
    // The corner was scrolled down by 20 rows with its invalid area: it was painted there.
    EXPECT_TRUE(boxIs(RECT{0, 20, 10, 30}, RGB(0, 0, 200)));
    EXPECT_EQ(at(50, 50), RGB(0, 128, 0)) << "the rest was painted inside the modal loop";
}

namespace input_hold {
int keys = 0, paints = 0, keysAtEnd = -1, paintsAtEnd = -1;
void atEnd() {
    keysAtEnd = keys;
    paintsAtEnd = paints;
}
}  // namespace input_hold

// Keys the window system delivers in one pass (a held-down key repeating faster than a paint): each
// invalidates and asks for its paint at once, yet the window is painted once, after the last, with
// what a paint request made among them (an expose) asked for too; what waits for the end of the hold
// runs after the last key and before that paint. A lone key is painted as soon as its pass is over,
// before any timer of the loop runs; a modal loop run by a key paints as usual.
TEST_F(PaintTest, KeysDeliveredTogetherArePaintedOnceAfterTheLast) {
    using namespace input_hold;
    std::function<void()> onKey;
    wnd.onMessage = [&](UINT message, WPARAM, LPARAM) {
        if (message == WM_KEYDOWN) {
            const RECT row{0, keys % 20 * 4, 160, keys % 20 * 4 + 4};
            ++keys;
            InvalidateRect(wnd.GetSafeHwnd(), &row, FALSE);
            UpdateWindow(wnd.GetSafeHwnd());
            AtEndOfPaintHold(atEnd);
            if (onKey) onKey();
            return true;
        }
        if (message != WM_PAINT) return false;
        ++paints;
        CPaintDC dc(&wnd);
        dc.FillSolidRect(&dc.m_ps.rcPaint, RGB(0, 0, keys % 256));
        return true;
    };
    wnd.ShowWindow(SW_SHOW);
    const auto pump = [] {
        for (int i = 0; i < 4; ++i) QCoreApplication::processEvents();
    };
    pump();
    QWidget* widget = wnd.GetWidget();
    const auto post = [&](int count) {
        for (int i = 0; i < count; ++i) {
            QCoreApplication::postEvent(widget, new QKeyEvent(QEvent::KeyPress, Qt::Key_J, Qt::NoModifier, "j", i > 0));
            QCoreApplication::postEvent(widget, new QKeyEvent(QEvent::KeyRelease, Qt::Key_J, Qt::NoModifier, "j", i > 0));
        }
    };
    keys = paints = 0;
    post(15);
    // An expose among the keys: the whole window asks to be painted.
    QMetaObject::invokeMethod(qApp, [&] { InvalidateRect(wnd.GetSafeHwnd(), nullptr, FALSE); }, Qt::QueuedConnection);
    post(15);
    pump();
    EXPECT_EQ(keys, 30);
    EXPECT_EQ(paints, 1) << "one paint for the keys delivered together";
    EXPECT_EQ(keysAtEnd, 30);
    EXPECT_EQ(paintsAtEnd, 0) << "the end of the hold comes before its paint";
    EXPECT_TRUE(boxIs(RECT{0, 0, 160, 80}, RGB(0, 0, 30))) << "the expose and every key's row, as the last key left them";
    EXPECT_FALSE(IsPaintDeferred());

    // A key alone: held while it is handled, painted with the events posted meanwhile, no timer needed.
    paints = 0;
    keysAtEnd = -1;
    QKeyEvent press(QEvent::KeyPress, Qt::Key_J, Qt::NoModifier, "j");
    QCoreApplication::sendEvent(widget, &press);
    EXPECT_TRUE(IsPaintDeferred());
    EXPECT_EQ(paints, 0);
    QCoreApplication::sendPostedEvents();
    EXPECT_EQ(paints, 1);
    EXPECT_EQ(keysAtEnd, 31);
    EXPECT_FALSE(IsPaintDeferred());
    EXPECT_TRUE(boxIs(RECT{0, 40, 160, 44}, RGB(0, 0, 31)));

    // A key that runs a modal loop, behind another of its pass: the loop paints at once, what the key
    // before it left included (the modal loop gets to the end of the pass's hold).
    paints = 0;
    int paintedInside = -1;
    onKey = [&] {
        if (keys != 33) return;
        QEventLoop modal;
        QTimer::singleShot(0, [&] {
            EXPECT_FALSE(IsPaintDeferred());
            InvalidateRect(wnd.GetSafeHwnd(), nullptr, FALSE);
            UpdateWindow(wnd.GetSafeHwnd());
            paintedInside = paints;
            modal.quit();
        });
        modal.exec();
    };
    post(1);
    QCoreApplication::postEvent(widget, new QKeyEvent(QEvent::KeyPress, Qt::Key_J, Qt::NoModifier, "j", true));
    pump();
    EXPECT_EQ(keys, 33);
    EXPECT_GE(paintedInside, 1) << "the modal loop paints at once";
    EXPECT_EQ(paints, paintedInside) << "the modal loop painted all the keys left: nothing waits after it";
    EXPECT_FALSE(IsPaintDeferred());
    EXPECT_TRUE(boxIs(RECT{0, 0, 160, 80}, RGB(0, 0, 33)));
}

// A window whose paint draws nothing, measured through a DC only and resized, shows white as a window
// drawn white would; drawn in after that, it keeps what is drawn and is white elsewhere, at its size.
TEST(PaintWithoutDrawing, AWindowNeverDrawnInShowsWhiteAndDrawsAtItsSizeLater) {
    RecordingWnd bare;
    ASSERT_TRUE(bare.Create("bare", RECT{0, 0, 120, 60}));
    bare.ShowWindow(SW_SHOW);
    InvalidateRect(bare.GetSafeHwnd(), nullptr, TRUE);
    UpdateWindow(bare.GetSafeHwnd());
    {
        CClientDC measure(&bare);
        TEXTMETRIC tm{};
        EXPECT_TRUE(measure.GetTextMetrics(&tm));
        EXPECT_GT(measure.GetDeviceCaps(LOGPIXELSY), 0);
    }
    bare.MoveWindow(0, 0, 150, 70);
    auto allWhite = [](const QImage& shown) {
        for (int y = 0; y < shown.height(); ++y)
            for (int x = 0; x < shown.width(); ++x)
                if ((shown.pixel(x, y) & 0xFFFFFFu) != 0xFFFFFFu) return false;
        return true;
    };
    const QImage shown = bare.GetWidget()->grab().toImage();
    ASSERT_FALSE(shown.isNull());
    EXPECT_TRUE(allWhite(shown));
    RECT client{};
    bare.GetClientRect(&client);
    ASSERT_GT(client.right, 100);
    {
        CClientDC dc(&bare);
        dc.FillSolidRect(client.right - 10, client.bottom - 10, 10, 10, RGB(0, 0, 255));
    }
    const QImage* image = BackingImageOf(&bare);
    ASSERT_NE(image, nullptr);
    EXPECT_EQ(image->size(), QSize(client.right, client.bottom));
    EXPECT_EQ(image->pixel(client.right - 5, client.bottom - 5) & 0xFFFFFFu, 0x0000FFu);
    EXPECT_TRUE(allWhite(image->copy(0, 0, client.right - 10, client.bottom)));
    const QImage drawn = bare.GetWidget()->grab().toImage();
    EXPECT_EQ(drawn.pixel(client.right - 5, client.bottom - 5) & 0xFFFFFFu, 0x0000FFu);
    EXPECT_EQ(drawn.pixel(10, 10) & 0xFFFFFFu, 0xFFFFFFu);
    bare.DestroyWindow();
}

TEST_F(PaintTest, AWindowDestroyedWhilePaintingIsSafe) {
    wnd.onMessage = [&](UINT message, WPARAM, LPARAM) {
        if (message != WM_PAINT) return false;
        CClientDC dc(&wnd);
        wnd.DestroyWindow();
        dc.FillSolidRect(0, 0, 10, 10, RGB(1, 2, 3));  // the image is gone: nothing is drawn
        return true;
    };
    InvalidateRect(wnd.GetSafeHwnd(), nullptr, FALSE);
    UpdateWindow(wnd.GetSafeHwnd());
    EXPECT_EQ(wnd.GetSafeHwnd(), nullptr);
}

}  // namespace
