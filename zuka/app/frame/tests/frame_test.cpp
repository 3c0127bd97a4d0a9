// The main frame's placement at start, its toolbars from the stored layouts and their customisation,
// the command pictures, the notification area and the current folder across activation, run against
// real frames of the started application (a second frame made after the first is gone is a restart).
#include <unistd.h>

#include <QApplication>
#include <QImage>
#include <QMenu>
#include <QScreen>
#include <QTimer>

#include <algorithm>
#include <climits>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <set>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "platform/base/hooks.h"
#include "platform/base/messages.h"
#include "platform/base/window.h"
#include "platform/base/registry.h"
#include "platform/ui/paint/dc.h"
#include "platform/ui/commands/menu.h"
#include "platform/ui/input/placement.h"
#include "platform/ui/tests/wnd_support.h"
#include "zuka/app/app.h"
#include "zuka/app/main_frame.h"
#include "zuka/app/tests/app_harness.h"
#include "zuka/document/doc.h"
#include "zuka/settings/app_settings.h"
#include "zuka/settings/command_catalogue.h"

using namespace apptest;

namespace {

// Where a window lands when no stored value is used for it: 900 wide and 680 high. The sides of
// all these rectangles are left, top, right, bottom.
constexpr RECT kDefaultRect{0, 0, 900, 680};
constexpr RECT kSavedRect{100, 50, 700, 450};   // "defaultWinRect": 600 × 400
constexpr RECT kExitRect{30, 40, 530, 340};     // "restoreWinRect": 500 × 300
// Marks for a side no real window could have, put in both ends of that side in a row of the table.
// They differ so that the test can tell a maximised height from a maximised width.
constexpr int kVertMax = INT_MIN;               // the rectangle's side comes from the maximising
constexpr int kHorzMax = INT_MIN + 1;

// A stored rectangle as the window takes it: cut to the screen's work area and moved into it, room
// left for a window manager's frame (thin borders and a title bar), as a high scale factor needs.
RECT InsideTheWorkArea(RECT rc) {
    const QRect work = QGuiApplication::primaryScreen()->availableGeometry();
    const int width = std::min<int>(rc.right - rc.left, work.width() - 8);
    const int height = std::min<int>(rc.bottom - rc.top, work.height() - 32);
    // QRect::right() is the last column inside, so 1 is added to get the edge. With a work area of
    // 0 to 1023 and a width of 900, left may go up to 1024 - 8 - 900 = 116. The width was cut to
    // the work area less 8 first, which keeps the upper bound of the clamp from falling below the
    // lower one.
    const int left = std::clamp<int>(rc.left, work.left(), work.right() + 1 - 8 - width);
    const int top = std::clamp<int>(rc.top, work.top(), work.bottom() + 1 - 32 - height);
    return RECT{left, top, left + width, top + height};
}

// Stores the four sides as 16 bytes, each side as 32 bits with the low byte first: i / 4 picks the
// side and i % 4 the byte. A right side of 700 (0x2BC) becomes BC 02 00 00 at bytes 8 to 11. The
// cast to unsigned comes before the shift so that a negative side gives its plain bit pattern.
void PutRect(HKEY key, const char* name, const RECT& rc) {
    const std::int32_t v[4] = {rc.left, rc.top, rc.right, rc.bottom};
    BYTE data[16];
    for (int i = 0; i < 16; ++i) data[i] = static_cast<BYTE>(static_cast<std::uint32_t>(v[i / 4]) >> (8 * (i % 4)));
    RegSetValueEx(key, name, 0, REG_BINARY, data, sizeof data);
}

void PutDword(HKEY key, const char* name, DWORD value) {
    RegSetValueEx(key, name, 0, REG_DWORD, reinterpret_cast<const BYTE*>(&value), sizeof value);
}

// Writes each reference as two bytes, low byte first, so 0xFE01 is stored as 01 FE. The number of
// buttons is a value of its own, written separately, which lets a test store a count that
// disagrees with the data.
void PutRefs(HKEY key, const char* name, const std::vector<std::uint16_t>& refs) {
    std::vector<BYTE> data;
    for (std::uint16_t r : refs) {
        data.push_back(static_cast<BYTE>(r & 0xFF));
        data.push_back(static_cast<BYTE>(r >> 8));
    }
    RegSetValueEx(key, name, 0, REG_BINARY, data.data(), static_cast<DWORD>(data.size()));
}

// Asks for the size first, then reads into a buffer of that size. A missing value and an empty one
// both give an empty vector, so callers check the size before they index the bytes.
std::vector<BYTE> ReadBinary(HKEY key, const char* name) {
    DWORD size = 0, type = 0;
    if (RegQueryValueEx(key, name, nullptr, &type, nullptr, &size) != ERROR_SUCCESS) return {};
    std::vector<BYTE> data(size);
    if (size) RegQueryValueEx(key, name, nullptr, &type, data.data(), &size);
    return data;
}

// The result of a deletion is ignored: a name that is not there is no failure, and tests can clear
// values without knowing which were written.
void Remove(HKEY key, std::initializer_list<const char*> names) {
    for (const char* n : names) RegDeleteValue(key, n);
}

// The buttons of a bar as command numbers, 0 for a separator; and their pictures.
std::vector<UINT> Buttons(CToolBar& bar) {
    std::vector<UINT> ids;
    for (int i = 0; i < bar.GetCount(); ++i) ids.push_back(bar.GetItemID(i));
    return ids;
}

std::vector<UINT> Defaults(const UINT* list, int count) { return std::vector<UINT>(list, list + count); }

// The entries expected in the settings for a row of buttons. A separator has the number 0 and is
// stored as kNoCommandRef, without asking the catalogue.
std::vector<std::uint16_t> RefsOf(const std::vector<UINT>& ids) {
    std::vector<std::uint16_t> refs;
    for (UINT id : ids) refs.push_back(id ? GetCommandRef(id) : kNoCommandRef);
    return refs;
}

// Rectangles are compared as text, such as "100,50,700,450", so that a failed check prints all
// four sides.
std::string Show(const RECT& rc) {
    return std::to_string(rc.left) + "," + std::to_string(rc.top) + "," + std::to_string(rc.right) + "," +
           std::to_string(rc.bottom);
}

// Starts the application once for the whole suite; the tests then make and end further frames
// beside its own. What one such frame leaves for the next goes through the settings key and the
// options in theApp, which is what makes a second frame count as a restart. Both are put back
// after each test.
class FrameTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() { s_started = StartApp({}); }
    static void TearDownTestSuite() { StopApp(); }
    void SetUp() override {
        ASSERT_TRUE(s_started);
        m_key = OpenSettingsKey();
        ASSERT_NE(m_key, nullptr);
        const CAppOptions& o = *theApp.m_pOptions;
        // Only these four options are kept here. A test that changes anything else in theApp has
        // to put it back itself, as the folder test does with homeDir.
        m_saved = Saved{o.windowPos, o.windowWidth, o.windowHeight, o.appOptions};
    }
    void TearDown() override {
        // Settings of a row must not reach the next test.
        theApp.m_pOptions->windowPos = m_saved.windowPos;
        theApp.m_pOptions->windowWidth = m_saved.windowWidth;
        theApp.m_pOptions->windowHeight = m_saved.windowHeight;
        theApp.m_pOptions->appOptions = m_saved.appOptions;
        theApp.m_bStartMaximized = 0;
        // Without these values the next frame finds no stored rectangle and no stored buttons, and
        // starts from the defaults. This also runs after a failed ASSERT, so a test that stops
        // halfway does not leave its layout behind.
        Remove(m_key, {"DefaultWinRect", "restoreWinRect", "winMaximized", "ToolBarButtonCount1", "ToolBar1",
                       "ToolBarButtonCount2", "ToolBar2", "statusBar"});
        RegCloseKey(m_key);
    }

    // A frame made as the application makes its own (not shown), for one start of the program.
    static CMainFrame* MakeFrame() {
        // Gives nullptr when the window cannot be created. The settings and options that shape the
        // frame must be in place before this call, since placement and toolbars are read while it
        // is made. The caller passes the frame to EndFrame and does not use the pointer
        // afterwards.
        auto* frame = new CMainFrame;
        frame->SetTitle("Zuka");
        if (!frame->LoadFrame(128, WS_OVERLAPPEDWINDOW, nullptr, nullptr)) return nullptr;
        return frame;
    }
    // Its end, as at exit: the bar records written, the window gone.
    static void EndFrame(CMainFrame* frame) {
        // The main window is noted before the destruction and put back after it, and the exiting
        // flag is cleared, so that whatever the end of this frame does to them, the application's
        // own frame stays the main one and the next test does not run in an application that is
        // closing.
        CWnd* main = theApp.m_pMainWnd;
        frame->DestroyWindow();
        theApp.m_pMainWnd = main;
        theApp.m_state &= ~kAppStateExiting;
    }

    HKEY m_key = nullptr;
    struct Saved {
        BYTE windowPos, windowWidth, windowHeight;
        DWORD appOptions;
    } m_saved{};
    static inline bool s_started = false;
};

// ---- Placement at start ---------------------------------------------------------------------------

struct PlacementCase {
    // The values given to windowPos, windowWidth and windowHeight. In the table 0 takes the
    // default, 1 the saved rectangle, 2 the one of the last exit, and for the sizes 3 is the
    // maximum. So 1, 2, 1 gives the saved corner 100,50 with the exit width 500 and the saved
    // height 400: 100,50,600,450.
    BYTE pos, width, height;
    bool storeSaved, storeExit;  // "defaultWinRect", "restoreWinRect" present
    RECT expected;               // with "winMaximized" 0; kVertMax/kHorzMax where maximising decides
    bool alwaysMaximized;        // starts maximised whatever "winMaximized" says
    bool readsWinMaximized;      // "winMaximized" 1 makes it start maximised without moving
};

// Makes a new frame for each row twice, with "winMaximized" 0 and then 1. A row that neither reads
// that value nor is always maximised expects the same rectangle both times, which shows that the
// value has no effect there.
TEST_F(FrameTest, RestoreBarLayoutPlacesTheWindowFromTheStoredRectangles) {
    const int maxH = GetSystemMetrics(SM_CYMAXIMIZED), maxW = GetSystemMetrics(SM_CXMAXIMIZED);
    const PlacementCase cases[] = {
        {0, 0, 0, true, true, kDefaultRect, false, false},
        {1, 0, 0, true, true, kSavedRect, false, false},
        {2, 0, 0, true, true, kExitRect, false, false},
        // Default position, the width saved at the last exit.
        {0, 2, 0, true, true, {0, 0, 500, 680}, false, false},
        {0, 1, 0, true, true, {0, 0, 600, 680}, false, false},
        {0, 0, 1, true, true, {0, 0, 900, 400}, false, false},
        {1, 2, 1, true, true, {100, 50, 600, 450}, false, false},
        {1, 1, 1, true, true, kSavedRect, false, true},
        {2, 2, 2, true, true, kExitRect, false, true},
        {0, 1, 1, true, true, {0, 0, 600, 400}, false, true},
        // Width saved, height at exit: "winMaximized" is never read.
        {1, 1, 2, true, true, {100, 50, 700, 350}, false, false},
        {2, 2, 1, true, true, {30, 40, 530, 440}, false, false},
        // Missing values stand for the current rectangle.
        {1, 1, 1, false, false, kDefaultRect, false, true},
        {2, 2, 0, true, false, kDefaultRect, false, false},
        {1, 0, 2, false, true, {0, 0, 900, 300}, false, false},
        // Maximum: both maximise the window at start; one maximises that side.
        {0, 3, 3, true, true, kDefaultRect, true, false},
        {1, 3, 3, true, true, kDefaultRect, true, false},
        {0, 0, 3, true, true, {0, kVertMax, 900, kVertMax}, false, false},
        {1, 3, 1, true, true, {kHorzMax, 50, kHorzMax, 450}, false, false},
    };
    for (const PlacementCase& c : cases) {
        for (DWORD stored : {0u, 1u}) {
            SCOPED_TRACE(testing::Message() << "pos " << int(c.pos) << " width " << int(c.width) << " height "
                                            << int(c.height) << " saved " << c.storeSaved << " exit " << c.storeExit
                                            << " winMaximized " << stored);
            // Cleared for each start, because the row before may have stored both rectangles and a
            // frame can write the exit rectangle when it ends. A row with missing values would
            // otherwise find them.
            Remove(m_key, {"DefaultWinRect", "restoreWinRect", "winMaximized"});
            if (c.storeSaved) PutRect(m_key, "DefaultWinRect", kSavedRect);  // read as "defaultWinRect"
            if (c.storeExit) PutRect(m_key, "restoreWinRect", kExitRect);
            PutDword(m_key, "winMaximized", stored);
            theApp.m_pOptions->windowPos = c.pos;
            theApp.m_pOptions->windowWidth = c.width;
            theApp.m_pOptions->windowHeight = c.height;
            // Neither 0 nor 1, so the check below passes only if making the frame has set the
            // flag.
            theApp.m_bStartMaximized = 0xEE;

            CMainFrame* frame = MakeFrame();
            ASSERT_NE(frame, nullptr);
            // For 1, 1, 1 with both rectangles stored, "winMaximized" 0 expects the saved
            // rectangle and flag 0, while 1 expects the default rectangle and flag 1. A maximised
            // start is only noted in the flag at this point and the window is not moved, so the
            // default rectangle is compared without fitting it to the work area.
            const bool maximized = c.alwaysMaximized || (c.readsWinMaximized && stored);
            RECT want = maximized ? kDefaultRect : c.expected;
            // A maximised side comes from the maximising, whatever the work area.
            if (!maximized) {
                const bool across = want.left == kHorzMax, down = want.top == kVertMax;
                // The maximised side goes in as 0 to 1, a length that needs no cutting, and its
                // result is dropped by the two conditions below. For {0, kVertMax, 900, kVertMax}
                // the call gets {0, 0, 900, 1}, and only left and right are taken from it.
                const RECT fit = InsideTheWorkArea(RECT{across ? 0 : want.left, down ? 0 : want.top,
                                                        across ? 1 : want.right, down ? 1 : want.bottom});
                if (!across) want.left = fit.left, want.right = fit.right;
                if (!down) want.top = fit.top, want.bottom = fit.bottom;
            }
            // A maximised side begins at -3, just outside the screen, and has the full length the
            // system reports, so it ends at maxH - 3. The other side keeps the values fitted
            // above.
            if (want.top == kVertMax) want = RECT{want.left, -3, want.right, -3 + maxH};
            if (want.left == kHorzMax) want = RECT{-3, want.top, -3 + maxW, want.bottom};
            RECT got{};
            frame->GetWindowRect(&got);
            EXPECT_EQ(Show(got), Show(want));
            EXPECT_EQ(theApp.m_bStartMaximized, maximized ? 1 : 0);
            EndFrame(frame);
        }
    }
}

// Follows two rectangles from the window to the settings and back: one stored by a command while
// the frame lives, the other written as the frame ends. A second frame is then placed from a mix
// of both.
TEST_F(FrameTest, SaveWindowPlacementAndTheExitRecordsWriteWhatTheNextStartReads) {
    CMainFrame* frame = MakeFrame();
    ASSERT_NE(frame, nullptr);
    frame->MoveWindow(20, 30, 640, 420);
    frame->SendMessage(WM_COMMAND, 33000, 0);
    RECT want{};
    // Read back from the window, not computed from the numbers of the move, since the window may
    // not take exactly the rectangle it was asked for.
    frame->GetWindowRect(&want);
    // At exit with a choice "at exit", the exit rectangle too; the toolbar records always.
    theApp.m_pOptions->windowWidth = 2;
    // Moved again after the command so that the two stored rectangles differ. Had the exit
    // overwritten "defaultWinRect", the first comparison below would fail.
    frame->MoveWindow(10, 10, 300, 200);
    RECT exitRect{};
    frame->GetWindowRect(&exitRect);
    EndFrame(frame);

    std::vector<BYTE> bytes = ReadBinary(m_key, "defaultWinRect");
    ASSERT_EQ(bytes.size(), 16u);
    const std::int32_t* v = reinterpret_cast<const std::int32_t*>(bytes.data());
    EXPECT_EQ(Show(RECT{v[0], v[1], v[2], v[3]}), Show(want));
    bytes = ReadBinary(m_key, "restoreWinRect");
    ASSERT_EQ(bytes.size(), 16u);
    // Assigning to bytes may have moved its storage, so the pointer has to be taken anew before
    // the second rectangle is read.
    v = reinterpret_cast<const std::int32_t*>(bytes.data());
    EXPECT_EQ(Show(RECT{v[0], v[1], v[2], v[3]}), Show(exitRect));
    // Starts at 7 so that the 0 expected below can only have come from the settings.
    DWORD maximized = 7, size = sizeof maximized;
    EXPECT_EQ(RegQueryValueEx(m_key, "winMaximized", nullptr, nullptr, reinterpret_cast<BYTE*>(&maximized), &size),
              ERROR_SUCCESS);
    EXPECT_EQ(maximized, 0u);
    for (const char* name : {"toolBarState1", "toolBarState2"}) {
        bytes = ReadBinary(m_key, name);
        ASSERT_EQ(bytes.size(), 20u) << name;
        // Visible and docked at the top.
        EXPECT_EQ(bytes[0], 0x21) << name;
    }

    // The next start: the exit width, the saved position.
    theApp.m_pOptions->windowPos = 1;
    frame = MakeFrame();
    ASSERT_NE(frame, nullptr);
    RECT got{};
    frame->GetWindowRect(&got);
    // If the window took the rectangles as asked, the saved one is 20,30,660,450 and the exit one
    // 300 wide, so the new frame is expected at 20,30,320,450. The height option is not set in
    // this test; the expected bottom relies on its value from the start choosing the saved height.
    EXPECT_EQ(Show(got), Show(RECT{want.left, want.top, want.left + (exitRect.right - exitRect.left), want.bottom}));
    EndFrame(frame);
}

// The bar is hidden in the first frame, its state is written when that frame ends, and the second
// frame has to come up without it.
TEST_F(FrameTest, AHiddenStatusBarStaysHiddenAtTheNextStart) {
    CMainFrame* frame = MakeFrame();
    ASSERT_NE(frame, nullptr);
    frame->ShowControlBar(&frame->m_wndStatusBar, FALSE, FALSE);
    EndFrame(frame);
    // The result of the query is not checked. If the value is missing, status stays 7 and the
    // comparison fails.
    DWORD status = 7, size = sizeof status;
    RegQueryValueEx(m_key, "statusBar", nullptr, nullptr, reinterpret_cast<BYTE*>(&status), &size);
    EXPECT_EQ(status, 0u);
    frame = MakeFrame();
    ASSERT_NE(frame, nullptr);
    EXPECT_FALSE(frame->m_wndStatusBar.IsVisible());
    // Shown again before the frame ends, so that this exit does not record a hidden bar once more.
    frame->ShowControlBar(&frame->m_wndStatusBar, TRUE, FALSE);
    EndFrame(frame);
}

// ---- Toolbar layouts -------------------------------------------------------------------------------

// Presses a button with Shift held and lets go at a point of the bar's client area.
void ShiftDrag(CToolBar& bar, int index, QPoint to) {
    RECT rc;
    bar.GetItemRect(index, &rc);
    // The press lands in the middle of the button. Both points are in the bar's own coordinates,
    // so a negative one such as -40,-40 lies outside the bar. The release names the left button as
    // the one that changed but no longer as held.
    const QPoint at((rc.left + rc.right) / 2, (rc.top + rc.bottom) / 2);
    sendMouse(bar.GetWidget(), QEvent::MouseButtonPress, at, Qt::LeftButton, Qt::LeftButton, Qt::ShiftModifier);
    sendMouse(bar.GetWidget(), QEvent::MouseButtonRelease, to, Qt::LeftButton, Qt::NoButton, Qt::ShiftModifier);
}

// The expected list is changed in step with each drag and compared straight away, so a failure
// points to the drag that caused it. The same list then serves for the stored bytes and for the
// buttons of the restarted frame.
TEST_F(FrameTest, ButtonsTheUserMovesAndRemovesComeBackAfterARestart) {
    CMainFrame* frame = MakeFrame();
    ASSERT_NE(frame, nullptr);
    std::vector<UINT> expected = Defaults(g_defaultToolBar1, g_defaultToolBar1Count);
    ASSERT_EQ(Buttons(frame->m_wndToolBar1), expected);
    EXPECT_EQ(Buttons(frame->m_wndToolBar2), Defaults(g_defaultToolBar2, g_defaultToolBar2Count));

    // Open dragged off the bar, then New dragged after Save.
    ShiftDrag(frame->m_wndToolBar1, 1, QPoint(-40, -40));
    expected.erase(expected.begin() + 1);
    ASSERT_EQ(Buttons(frame->m_wndToolBar1), expected);
    // Measured only now, because removing Open has moved Save from index 2 to index 1 and changed
    // its place on the bar.
    RECT save;
    frame->m_wndToolBar1.GetItemRect(1, &save);
    // Let go 2 units inside Save's right edge, which puts New behind Save and not before it.
    ShiftDrag(frame->m_wndToolBar1, 0, QPoint(save.right - 2, (save.top + save.bottom) / 2));
    std::swap(expected[0], expected[1]);
    ASSERT_EQ(Buttons(frame->m_wndToolBar1), expected);

    // Both layouts were written at the change.
    DWORD count = 0, size = sizeof count;
    // Read while the frame is still alive, so these values cannot come from the records written at
    // exit.
    RegQueryValueEx(m_key, "ToolBarButtonCount1", nullptr, nullptr, reinterpret_cast<BYTE*>(&count), &size);
    EXPECT_EQ(count, expected.size());
    std::vector<BYTE> bytes = ReadBinary(m_key, "ToolBar1");
    ASSERT_EQ(bytes.size(), expected.size() * 2);
    const std::vector<std::uint16_t> refs = RefsOf(expected);
    // Two bytes make one entry, low byte first, matching PutRefs.
    for (size_t i = 0; i < refs.size(); ++i) EXPECT_EQ(bytes[2 * i] | (bytes[2 * i + 1] << 8), refs[i]) << i;
    EXPECT_EQ(ReadBinary(m_key, "ToolBar2").size(), static_cast<size_t>(g_defaultToolBar2Count) * 2);
    EndFrame(frame);

    // The restart shows the stored buttons with their pictures.
    frame = MakeFrame();
    ASSERT_NE(frame, nullptr);
    EXPECT_EQ(Buttons(frame->m_wndToolBar1), expected);
    // Only the references are stored, two bytes a button, so the restarted frame has to find each
    // picture again from the command. Separators have no command and are passed over.
    for (int i = 0; i < frame->m_wndToolBar1.GetCount(); ++i) {
        UINT id, style;
        int image;
        frame->m_wndToolBar1.GetButtonInfo(i, id, style, image);
        if (id) {
            EXPECT_EQ(image, CommandImageIndex(id)) << id;
        }
    }
    EXPECT_EQ(Buttons(frame->m_wndToolBar2), Defaults(g_defaultToolBar2, g_defaultToolBar2Count));

    // Resetting gives the default buttons back and stores them.
    frame->ReloadDefaultToolBars();
    EXPECT_EQ(Buttons(frame->m_wndToolBar1), Defaults(g_defaultToolBar1, g_defaultToolBar1Count));
    // Also read before the frame ends: the reset itself writes the layout, not the exit.
    EXPECT_EQ(ReadBinary(m_key, "ToolBar1").size(), static_cast<size_t>(g_defaultToolBar1Count) * 2);
    EndFrame(frame);
}

// One stored state of the first toolbar. The count and the entries are given apart so that they
// can contradict each other or be missing singly.
struct StoredLayoutCase {
    const char* what;
    int count;                          // -1: no "ToolBarButtonCount1"
    bool storeData;                     // "ToolBar1" present
    std::vector<std::uint16_t> refs;    // its entries
    std::vector<UINT> expected;         // empty: the default toolbar
};

TEST_F(FrameTest, StoredLayoutsGiveTheirButtonsOrTheDefaultToolbar) {
    const std::uint16_t open = GetCommandRef(57601), find = GetCommandRef(57636), fresh = GetCommandRef(57600),
                        save = GetCommandRef(57603);
    ASSERT_NE(open, kNoCommandRef);
    const std::uint16_t nothing = 0xFE01;  // a group the catalogue does not have
    // Makes sure the reference really leads nowhere; if the catalogue gained such an entry, the
    // row that uses it would test something else.
    ASSERT_EQ(GetCommandEntryByRef(nothing), nullptr);
    const StoredLayoutCase cases[] = {
        {"buttons and a separator", 3, true, {open, kNoCommandRef, find}, {57601, 0, 57636}},
        {"a reference to nothing is lost", 3, true, {fresh, nothing, save}, {57600, 57603}},
        {"longer than its count", 2, true, {open, find, save}, {}},
        {"shorter than its count", 4, true, {open, find}, {}},
        {"no count", -1, true, {open}, {}},
        {"no data", 2, false, {}, {}},
    };
    // A count that differs from the number of entries throws the whole layout away: three entries
    // with a count of 2 give the default toolbar, not the first two buttons. An unknown reference
    // costs only its own button, so three entries with a count of 3 leave two.
    for (const StoredLayoutCase& c : cases) {
        SCOPED_TRACE(c.what);
        Remove(m_key, {"ToolBarButtonCount1", "ToolBar1"});
        if (c.count >= 0) PutDword(m_key, "ToolBarButtonCount1", static_cast<DWORD>(c.count));
        if (c.storeData) PutRefs(m_key, "ToolBar1", c.refs);
        CMainFrame* frame = MakeFrame();
        ASSERT_NE(frame, nullptr);
        EXPECT_EQ(Buttons(frame->m_wndToolBar1),
                  c.expected.empty() ? Defaults(g_defaultToolBar1, g_defaultToolBar1Count) : c.expected);
        EndFrame(frame);
    }
}

// ---- Pictures ----------------------------------------------------------------------------------------

TEST_F(FrameTest, EveryCommandPictureIsDrawnAndTellsItsCommandApart) {
    CBitmap strip;
    ASSERT_TRUE(LoadCommandImageStrip(strip));
    const QImage& image = *strip.image();
    ASSERT_EQ(image.width(), kCommandImageCount * kToolImageWidth);
    ASSERT_EQ(image.height(), kToolImageHeight);
    std::set<QByteArray> seen;
    // Picture i starts at i times the picture width in the strip. Picture 0 is left out of the
    // check. The conversion to RGB32 gives all copies the same pixel layout, so that equal
    // pictures have equal bytes.
    for (int i = 1; i < kCommandImageCount; ++i) {
        const QImage one = image.copy(i * kToolImageWidth, 0, kToolImageWidth, kToolImageHeight)
                               .convertToFormat(QImage::Format_RGB32);
        int drawn = 0;
        // Counts the pixels that differ from the grey 0xC0C0C0; the mask drops the top byte, which
        // holds no colour. A picture left blank would count 0.
        for (int y = 0; y < one.height(); ++y)
            for (int x = 0; x < one.width(); ++x) drawn += (one.pixel(x, y) & 0xFFFFFF) != 0xC0C0C0;
        EXPECT_GE(drawn, 12) << "image " << i;
        // The byte array takes a copy of the pixels, which it must, as the picture is gone after
        // this round while the set lives on. The insertion reports false when an earlier picture
        // had the same bytes.
        EXPECT_TRUE(seen.insert(QByteArray(reinterpret_cast<const char*>(one.constBits()),
                                           static_cast<int>(one.sizeInBytes())))
                        .second)
            << "image " << i << " repeats another";
    }
    // The menus show the same pictures beside their items.
    EXPECT_EQ(CommandImageIndex(57603), 3);
    // A command without a picture gives -1.
    EXPECT_EQ(CommandImageIndex(57604), -1);
    ASSERT_NE(Frame(), nullptr);
    EXPECT_TRUE(Shot("frame_main"));
}

// ---- The notification area and activation ----------------------------------------------------------

TEST_F(FrameTest, ATrayResidentFrameHasItsMenuAndStaysOnScreenWithoutAnIcon) {
    // The flag is needed only while the frame is made. It is cleared before the first check, so a
    // failure cannot leave it set for later tests.
    theApp.m_state |= kAppStateTrayResident;
    CMainFrame* frame = MakeFrame();
    theApp.m_state &= ~kAppStateTrayResident;
    ASSERT_NE(frame, nullptr);
    CMenu* menu = frame->GetTrayMenu();
    // The menu's items in order: 0 is a separator and UINT(-1) an item that opens a submenu. Those
    // two stand at positions 10 and 11, where the submenus are fetched below.
    const std::vector<UINT> ids = {33003, 33049, 33004, 33026, 33005, 0, 57616, 0, 32885, 0, UINT(-1), UINT(-1),
                                   0, 33098, 33001};
    ASSERT_EQ(menu->GetMenuItemCount(), static_cast<int>(ids.size()));
    for (int i = 0; i < menu->GetMenuItemCount(); ++i) EXPECT_EQ(menu->GetMenuItemID(i), ids[i]) << i;
    EXPECT_EQ(menu->GetSubMenu(10)->GetMenuItemID(0), 33233u);
    EXPECT_EQ(menu->GetSubMenu(11)->GetMenuItemID(0), 33027u);
    EXPECT_EQ(frame->m_trayIcon.GetMenuID(), kTrayMenuResource);
    // A double click on the icon runs the menu's first item; the right button shows the menu.
    MSG posted{};
    // Empties the queue of commands posted earlier, so that the one found after the double click
    // can only come from it.
    while (PeekMessage(&posted, frame->GetSafeHwnd(), WM_COMMAND, WM_COMMAND, PM_REMOVE)) {
    }
    frame->SendMessage(UM_TRAYNOTIFY, kTrayIconId, WM_LBUTTONDBLCLK);
    // The command is posted, not run at once. Taking it off the queue here both proves that it
    // came and keeps it from being carried out.
    ASSERT_TRUE(PeekMessage(&posted, frame->GetSafeHwnd(), WM_COMMAND, WM_COMMAND, PM_REMOVE));
    EXPECT_EQ(LOWORD(posted.wParam), 33003);
    frame->SendMessage(UM_TRAYNOTIFY, kTrayIconId + 1, WM_LBUTTONDBLCLK);  // another icon's: not ours
    EXPECT_FALSE(PeekMessage(&posted, frame->GetSafeHwnd(), WM_COMMAND, WM_COMMAND, PM_REMOVE));
    QString firstShown;
    // Set up before the message is sent, because showing the menu holds up the SendMessage until
    // the popup closes. The timer fires while the popup is open, notes its first item and closes
    // it. If no menu appears, the text stays empty and the comparison fails.
    QTimer::singleShot(0, [&] {
        if (auto* popup = qobject_cast<QMenu*>(QApplication::activePopupWidget())) {
            if (!popup->actions().isEmpty()) firstShown = popup->actions()[0]->text();
            popup->close();
        }
    });
    frame->SendMessage(UM_TRAYNOTIFY, kTrayIconId, WM_RBUTTONUP);
    EXPECT_EQ(firstShown, QString::fromUtf8("新規文書作成"));

    // Offscreen there is no notification area: hiding would lose the window, so it stays.
    frame->ShowWindow(SW_SHOW);
    EXPECT_EQ(frame->m_trayIcon.IsIconShown(), AfxHasNotificationArea());
    if (!AfxHasNotificationArea()) {
        // The refusal has to leave the window visible and the flag 0, and a restore then has
        // nothing to do and says so.
        EXPECT_FALSE(frame->HideToTray());
        EXPECT_TRUE(::IsWindowVisible(frame->GetSafeHwnd()));
        EXPECT_EQ(frame->m_bHiddenToTray, 0);
        EXPECT_FALSE(frame->RestoreFromTray());
    }
    EndFrame(frame);
}

TEST_F(FrameTest, DeactivationKeepsTheCurrentFolderUnlessAFileDialogIsUp) {
    // The folders are made canonical because getcwd gives a path without symbolic links, and the
    // comparison below is by text.
    const std::string home = std::filesystem::canonical(TestFolder("frame-home")).string();
    const std::string work = std::filesystem::canonical(TestFolder("frame-work")).string();
    char* start = getcwd(nullptr, 0);
    const std::string savedHome = theApp.m_pOptions->homeDir;
    theApp.m_pOptions->homeDir = home;
    // getcwd allocates the buffer when given none, so it is freed here after the copy. A failure
    // gives an empty string, which matches neither folder.
    auto cwd = [] {
        char* c = getcwd(nullptr, 0);
        std::string s = c ? c : "";
        std::free(c);
        return s;
    };
    struct Case {
        BYTE dialogUp;
        bool movesToHome;
    } cases[] = {{0, true}, {1, false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(int(c.dialogUp));
        // Each row starts from the work folder. Without a dialog, deactivation moves to the home
        // folder and activation comes back to the folder left; with a dialog up, the folder stays
        // the same through both.
        ASSERT_EQ(::chdir(work.c_str()), 0);
        theApp.m_bFileDialogUp = c.dialogUp;
        Frame()->SendMessage(WM_ACTIVATE, WA_INACTIVE, 0);
        EXPECT_EQ(cwd(), c.movesToHome ? home : work);
        Frame()->SendMessage(WM_ACTIVATE, WA_ACTIVE, 0);
        EXPECT_EQ(cwd(), work);
    }
    // Put back by hand, since TearDown covers neither these two settings nor the folder of the
    // process, which the tests after this one share.
    theApp.m_bFileDialogUp = 0;
    theApp.m_pOptions->homeDir = savedHome;
    // The first getcwd may have failed and given null; then there is no folder to return to.
    if (start) ::chdir(start);
    std::free(start);
}

}  // namespace
