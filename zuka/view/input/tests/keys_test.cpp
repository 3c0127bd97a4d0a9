// Keys and the mouse pointer as a user meets them: keys pressed and let go on the view's window, the
// pointer moved over it, the update state of the editing commands as the menus ask for it, and the
// cursor carried across a switch of the layout.
#include <QCoreApplication>
#include <QCursor>
#include <QKeyEvent>
#include <QWidget>

#include <string>
#include <vector>

#include "platform/ui/input/input.h"
#include "platform/ui/tests/wnd_support.h"
#include "zuka/view/layout/layout.h"
#include "zuka/view/tests/view_harness.h"

using namespace viewtest;

namespace {

// Drives a real view with synthetic key and mouse events and reads back the pointer shape, repeat
// state, command state and cursor. The fixture puts its own services object into the application
// and sets up the type "Keys"; a test then calls Show for a focused view, feeds it through
// PointAt, Press and Release, and looks at the view's own fields. Selections, drags and cursor
// positions are written straight into those fields, so the bounds and the m_state bits have to be
// set together. Application state and options are shared with the view, and the command test puts
// them back after its rows.
class KeysServices : public HarnessServices {
public:
    const CKeyAssignTable* GetKeyAssignTable() override { return keys; }
    const CKeyAssignTable* keys = nullptr;
};

constexpr DWORD kOwnKeyRepeat = 0x2000;         // appOptions: the program repeats held cursor keys
constexpr std::uint32_t kDragSource = 0x10000000;  // m_state: the view's selection is being dragged

class KeysTest : public ViewHarness {
protected:
    // The harness base is built first, so its key table and services exist by now. The type is set
    // up before a document is opened; with layout off, a display line in these tests is a logical
    // line unless a test turns layout on.
    KeysTest() {
        shell.keys = keys.get();
        ZukaApp().services = &shell;
        CTypeProp* type = Type("Keys");
        // Ruler and line numbers, so that the pointer has both strips to be over.
        type->option = (type->option | kTypeOptRuler | kTypeOptLineNumbers) & ~kTypeOptLayout;
    }
    ~KeysTest() override {
        // The documents close while shell is still installed, because closing views may ask for
        // services. Then the pointer goes back to the harness's object: shell is a member here and
        // is destroyed before the base class destructor runs.
        tmpl->CloseAllDocuments();
        ZukaApp().services = &services;
    }

    // Opens the text as the single document and gives its focused view, or null when no view
    // became active, which the tests assert on. Documents of an earlier Show are closed first, so
    // a view pointer taken from it must not be used afterwards.
    CZukaView* Show(const std::string& text, const std::string& type = "Keys") {
        tmpl->CloseAllDocuments();
        Open(text, type, "keys.txt");
        CZukaView* view = FocusActiveView();
        if (!view) return nullptr;
        return view;
    }

    // The client point in the middle of a display line's cell at a column.
    static QPoint CellPoint(CZukaView* view, int line, int column) {
        // Half a character and half a line are added so that the point lies well inside the cell
        // and not on the edge it shares with a neighbour. Columns past the end of the text work
        // too, since the point is computed from the column alone.
        return QPoint(view->ColumnToX(column) + view->m_charWidth / 2, view->LineToY(line) + view->LinePitch() / 2);
    }

    // The pointer moved to a client point of the view, as the mouse moves it; the shape it takes there.
    static HCURSOR PointAt(CZukaView* view, QPoint p, Qt::KeyboardModifiers mods = Qt::NoModifier) {
        QWidget* w = view->GetWidget();
        // The real pointer is moved as well as the event sent. A key event carries no position, so
        // a test that presses Ctrl afterwards without a mouse move needs the pointer to be
        // standing at this point.
        QCursor::setPos(w->mapToGlobal(p));
        sendMouse(w, QEvent::MouseMove, p, Qt::NoButton, Qt::NoButton, mods);
        return GetCursor();
    }

    static void Press(CZukaView* view, int key, Qt::KeyboardModifiers mods = Qt::NoModifier) {
        // One press with no text and no release, so the key counts as held until Release is
        // called. The tests pass the modifiers as they stand after the event: Ctrl's press comes
        // with ControlModifier, its release without.
        sendKey(view->GetWidget(), QEvent::KeyPress, key, mods, QString());
    }
    static void Release(CZukaView* view, int key, Qt::KeyboardModifiers mods = Qt::NoModifier) {
        sendKey(view->GetWidget(), QEvent::KeyRelease, key, mods, QString());
    }

    KeysServices shell;
};

// Tells shapes apart by comparing handles, which works as long as loading the same cursor twice
// gives the same handle. The null test on the resource cursors keeps a null cursor from passing
// for a resource that failed to load.
std::string ShapeName(HCURSOR c) {
    if (c == LoadCursor(nullptr, IDC_IBEAM)) return "text";
    if (c == LoadCursor(nullptr, IDC_ARROW)) return "arrow";
    if (c && c == LoadCursorResource(CZukaView::kCursorLink)) return "link";
    if (c && c == LoadCursorResource(CZukaView::kCursorDragMove)) return "drag move";
    return "other";
}

// ---- Pointer shape -----------------------------------------------------------------------------------

TEST_F(KeysTest, PointerShapeOverTextMarginsAndLinks) {
    // Line 0: "see http://ex.jp/a,b. (x)"; line 3: ポ (0x83 0x7C, a trail byte that is a URL byte)
    // right before a scheme.
    CZukaView* view = Show(
        "see http://ex.jp/a,b. (x)\r\n"
        "plain xhttp://no\r\n"
        "mailto:a@b https://c\r\n"
        "\x83\x7chttp://d\t x\r\n");
    ASSERT_NE(view, nullptr);
    struct Row {
        const char* what;
        int line, column;
        const char* shape;
    };
    const std::vector<Row> rows = {
        {"plain text", 0, 1, "text"},
        {"the scheme's first letter", 0, 4, "link"},
        {"inside the address", 0, 12, "link"},
        {"a comma belongs to the run", 0, 18, "link"},
        {"so does a closing full stop", 0, 20, "link"},
        {"a blank ends the run", 0, 21, "text"},
        {"a parenthesis is no URL character", 0, 22, "text"},
        {"past the line's end", 0, 40, "text"},
        {"a run that starts before the scheme is no link", 1, 10, "text"},
        {"mailto", 2, 3, "link"},
        {"https", 2, 15, "link"},
        {"a trail byte is not the start of the run", 3, 6, "link"},
        {"the double-byte character itself", 3, 0, "text"},
        {"a tab", 3, 10, "text"},
        {"past the last line", 6, 2, "text"},
    };
    for (const Row& row : rows) {
        EXPECT_EQ(ShapeName(PointAt(view, CellPoint(view, row.line, row.column))), row.shape) << row.what;
    }
    // The last row pointed below the text, so the widget has to show the I-beam again. The Qt
    // cursor is checked apart from GetCursor because it is what the user sees.
    EXPECT_EQ(view->GetWidget()->cursor().shape(), Qt::IBeamCursor);
    PointAt(view, CellPoint(view, 0, 5));
    EXPECT_EQ(view->GetWidget()->cursor().shape(), Qt::PointingHandCursor) << "the link resource's look";

    // Without a line number strip the point two pixels left of the text would fall outside the
    // client area, and without a ruler y = 1 would be text; the two checks after these would then
    // prove nothing.
    ASSERT_GT(view->GetTextLeft(), 0);
    ASSERT_GT(view->RulerHeight(), 0);
    EXPECT_EQ(ShapeName(PointAt(view, QPoint(view->GetTextLeft() - 2, CellPoint(view, 0, 5).y()))), "arrow")
        << "over the line numbers";
    EXPECT_EQ(ShapeName(PointAt(view, QPoint(CellPoint(view, 0, 5).x(), 1))), "arrow") << "over the ruler";
}

TEST_F(KeysTest, PointerOverASelectionIsTheArrow) {
    CZukaView* view = Show("abcdef\r\nghijkl\r\nmnopqr\r\n");
    ASSERT_NE(view, nullptr);
    // A stream selection from line 0 column 3 to line 1 column 2.
    view->m_selStartLine = 0, view->m_selStartOffset = 3, view->m_selStartColumn = 3;
    view->m_selEndLine = 1, view->m_selEndOffset = 2, view->m_selEndColumn = 2;
    // The bounds above take effect as a selection through this bit; the fields alone are just
    // numbers left in the view.
    view->m_state |= kViewSelection;
    struct Row {
        const char* what;
        int line, column;
        const char* shape;
    };
    const std::vector<Row> stream = {
        {"before the start", 0, 2, "text"},  {"at the start", 0, 3, "arrow"},
        {"on the line end", 0, 7, "arrow"},   {"past the line end", 0, 9, "text"},
        {"before the end", 1, 1, "arrow"},    {"at the end column", 1, 2, "text"},
        {"below the selection", 2, 0, "text"},
    };
    for (const Row& row : stream)
        EXPECT_EQ(ShapeName(PointAt(view, CellPoint(view, row.line, row.column))), row.shape) << "stream: " << row.what;

    // A box from (2, 4) to (1, 1), corners in either order; both edges belong to it.
    view->m_bBoxSelection = 1;
    view->m_boxAnchorLine = 2, view->m_boxAnchorColumn = 4, view->m_boxLine = 1, view->m_boxColumn = 1;
    const std::vector<Row> box = {
        {"left edge", 1, 1, "arrow"}, {"right edge", 2, 4, "arrow"}, {"right of it", 2, 5, "text"},
        {"above it", 0, 2, "text"},
    };
    for (const Row& row : box)
        EXPECT_EQ(ShapeName(PointAt(view, CellPoint(view, row.line, row.column))), row.shape) << "box: " << row.what;

    // With the line cut to its width and a not strict end, the end column itself is inside.
    view->m_bBoxSelection = 0;
    const QPoint end = CellPoint(view, 1, 2);
    // The third argument cuts the point back to the line's width, the fourth makes the end strict.
    // The end column is inside just for the pair true, false.
    EXPECT_FALSE(view->IsInSelection(end.x(), end.y(), false, false));
    EXPECT_TRUE(view->IsInSelection(end.x(), end.y(), true, false));
    EXPECT_FALSE(view->IsInSelection(end.x(), end.y(), true, true));
    const QPoint far = CellPoint(view, 0, 30);
    EXPECT_TRUE(view->IsInSelection(far.x(), far.y(), true, false)) << "cut back to the line's width";
}

TEST_F(KeysTest, CtrlShowsTheTextPointerOverALinkUntilItGoesUp) {
    CZukaView* view = Show("go http://ex.jp/ now\r\n");
    ASSERT_NE(view, nullptr);
    EXPECT_EQ(ShapeName(PointAt(view, CellPoint(view, 0, 6))), "link");
    Press(view, Qt::Key_Control, Qt::ControlModifier);
    // No mouse event came between, so the key handler itself has to choose the shape anew. The
    // same holds for the release below, which must find the link again under a pointer that has
    // not moved.
    EXPECT_EQ(ShapeName(GetCursor()), "text") << "Ctrl going down";
    EXPECT_EQ(ShapeName(PointAt(view, CellPoint(view, 0, 7), Qt::ControlModifier)), "text") << "moving with Ctrl held";
    Release(view, Qt::Key_Control);
    EXPECT_EQ(ShapeName(GetCursor()), "link") << "back without the mouse moving";

    // Off a link, letting Ctrl go leaves the text pointer.
    PointAt(view, CellPoint(view, 0, 1));
    Press(view, Qt::Key_Control, Qt::ControlModifier);
    Release(view, Qt::Key_Control);
    EXPECT_EQ(ShapeName(GetCursor()), "text");

    // While the selection is dragged, letting Ctrl go turns a copy into a move.
    view->m_state |= kDragSource;
    Press(view, Qt::Key_Control, Qt::ControlModifier);
    Release(view, Qt::Key_Control);
    EXPECT_EQ(ShapeName(GetCursor()), "drag move");
    EXPECT_EQ(view->GetWidget()->cursor().shape(), Qt::DragMoveCursor);
    // Taken off again so that the view is not closed while still marked as a drag source.
    view->m_state &= ~kDragSource;
}

// ---- URLs over wrapped rows --------------------------------------------------------------------------

TEST_F(KeysTest, UrlIsFoundFromItsContinuationRows) {
    CTypeProp* type = Type("Wrap");
    // Wrapping at the window and word wrap are off so that lineLength alone cuts the rows, at
    // exactly 10 columns. A type of its own leaves "Keys" as the fixture set it up.
    type->option = (type->option | kTypeOptLayout) & ~(kTypeOptWrapAtWindow | kTypeOptRuler | kTypeOptLineNumbers |
                                                       kTypeOptLogicalNumbers | kTypeOptWordWrap);
    type->lineLength = 10;
    // Rows at width 10: "go http://", "ex.jp/long", "/path x", then "(http://a)".
    const std::string line0 = "go http://ex.jp/long/path x";
    CZukaView* view = Show(line0 + "\r\n(http://a)\r\n", "Wrap");
    ASSERT_NE(view, nullptr);
    ASSERT_TRUE(view->IsLayoutMode());
    CLayoutList* layout = view->GetLayout();
    ASSERT_NE(layout, nullptr);
    ASSERT_GE(layout->GetCount(), 4);
    // The table below counts on these cuts. If the rows broke elsewhere, its points would hit
    // other characters, so the test stops here.
    ASSERT_EQ(layout->GetEntry(1).startOffset, 10u);
    ASSERT_EQ(layout->GetEntry(2).startOffset, 20u);
    struct Row {
        const char* what;
        int row, column;
        int line, start;  // where the URL found starts: logical line and offset; start -1 none
    };
    const std::vector<Row> rows = {
        {"on the first row", 0, 5, 0, 3},
        {"on the continuation row", 1, 0, 0, 3},
        {"two rows down", 2, 3, 0, 3},
        {"the blank after it", 2, 5, 0, -1},
        {"a line of its own: the parenthesis before the scheme ends the run", 3, 4, 1, 1},
        {"the closing parenthesis", 3, 9, 1, -1},
    };
    for (const Row& row : rows) {
        const QPoint p = CellPoint(view, row.row, row.column);
        const char* start = nullptr;
        const bool found = view->GetUrlAt(p.x(), p.y(), start);
        EXPECT_EQ(found, row.start >= 0) << row.what;
        if (found && row.start >= 0) {
            // GetUrlAt hands back a pointer into the document's own line text, so the addresses
            // are compared, not the characters. The condition above skips this when nothing was
            // found and start may still be null.
            EXPECT_EQ(start, view->GetDocument()->m_lines.GetLineText(row.line).data() + row.start) << row.what;
        }
        EXPECT_EQ(ShapeName(PointAt(view, p)), row.start >= 0 ? "link" : "text") << row.what;
    }
}

// ---- Key-up and the own key repeat -------------------------------------------------------------------

TEST_F(KeysTest, KeyUpEndsTheHeldCursorKeysRepeatButCtrlDoesNot) {
    // With this option the view runs a timer of its own for a held cursor key; m_repeatTimer and
    // m_repeatKey, which the test watches, belong to that timer.
    options.appOptions |= kOwnKeyRepeat;
    // Long periods keep the real timers from firing while the test drives the ticks.
    options.curTillRepeat = 255;
    options.curRepeatInt = 255;
    CZukaView* view = Show(std::string(100, 'x'));
    ASSERT_NE(view, nullptr);
    view->m_cursor = DisplayPos{0, 50};
    view->m_cursorColumn = 50;
    // Calls the timer procedure by hand, reading the timer's id at the moment of the call, since
    // the id changes as repeats start and end.
    const auto tick = [view] { CZukaView::CursorRepeatTimerProc(view->m_hWnd, WM_TIMER, view->m_repeatTimer, 0); };

    // The press itself moves the cursor from 50 to 49, and the first tick from 49 to 48. Ctrl goes
    // down and up in between and must not cost that step.
    Press(view, Qt::Key_Left);
    ASSERT_NE(view->m_repeatTimer, 0u);
    ASSERT_EQ(view->m_repeatKey, VK_LEFT);
    Press(view, Qt::Key_Control, Qt::ControlModifier);
    Release(view, Qt::Key_Control);
    EXPECT_EQ(view->m_repeatKey, VK_LEFT) << "Ctrl's release leaves the repeat running";
    tick();
    EXPECT_EQ(view->m_cursor.offset, 48) << "the tick still moves";

    Press(view, Qt::Key_Shift, Qt::ShiftModifier);
    Release(view, Qt::Key_Shift);
    // Releasing Shift clears the key but leaves the timer. The next tick finds no key to repeat,
    // ends the timer and leaves the cursor at 48.
    EXPECT_EQ(view->m_repeatKey, 0) << "another key's release";
    EXPECT_NE(view->m_repeatTimer, 0u) << "the timer runs to its next tick";
    tick();
    EXPECT_EQ(view->m_repeatTimer, 0u);
    EXPECT_EQ(view->m_cursor.offset, 48) << "and that tick does not move";

    // The held key's own release stops it at once.
    Press(view, Qt::Key_Right);
    ASSERT_NE(view->m_repeatTimer, 0u);
    Release(view, Qt::Key_Right);
    EXPECT_EQ(view->m_repeatTimer, 0u);
    EXPECT_EQ(view->m_repeatKey, 0);
    // One step from 48, made by the press alone; no tick ran before the release ended the timer.
    EXPECT_EQ(view->m_cursor.offset, 49);
}

// ---- The update rule of the editing commands ---------------------------------------------------------

TEST_F(KeysTest, EditCommandsAreEnabledExactlyWhenTheViewMayBeEdited) {
    CZukaView* view = Show("abc\r\n");
    ASSERT_NE(view, nullptr);
    CZukaDoc* doc = view->GetDocument();
    constexpr UINT kCommands[] = {32818, 32819, 32843, 32844, 32927, 32928, 32930, 33060, 33069, 33070, 33091, 33167};
    struct Row {
        const char* what;
        DWORD appState;
        std::uint8_t protect;
        DWORD editOptions;
        bool selection;
        std::uint8_t delay;
        bool enabled;
    };
    // A protection bit alone leaves the commands enabled; it takes kEditOptionReadOnlyNoEdit as
    // well to turn them off. The row with a selection and protection shows that a selection does
    // not bring them back.
    const std::vector<Row> rows = {
        {"an ordinary document", 0, 0, 0, false, kDelayNone, true},
        {"with a selection", 0, 0, 0, true, kDelayNone, true},
        {"browse mode", kAppStateBrowse, 0, 0, false, kDelayNone, false},
        {"read-only, not protected by the option", 0, kProtectReadOnlyRequest, 0, false, kDelayNone, true},
        {"read-only and protected", 0, kProtectReadOnlyRequest, kEditOptionReadOnlyNoEdit, false, kDelayNone, false},
        {"not writable and protected", 0, kProtectNotWritable, kEditOptionReadOnlyNoEdit, true, kDelayNone, false},
        {"still being read", 0, 0, 0, false, static_cast<std::uint8_t>(kDelayNone + 1), false},
    };
    // Every row is built from these saved values, so what one row sets cannot leak into the next.
    const DWORD state = ZukaApp().state;
    const DWORD editOptions = options.editOptions;
    for (const Row& row : rows) {
        ZukaApp().state = state | row.appState;
        doc->m_file.m_protect = row.protect;
        options.editOptions = (editOptions & ~kEditOptionReadOnlyNoEdit) | row.editOptions;
        doc->m_delayState = row.delay;
        if (row.selection) {
            view->m_selStartLine = view->m_selEndLine = 0;
            view->m_selStartOffset = view->m_selStartColumn = 0;
            view->m_selEndOffset = view->m_selEndColumn = 2;
            view->m_state |= kViewSelection;
        } else {
            // A selection made by an earlier row would otherwise still be in force here.
            view->m_state &= ~kViewSelection;
        }
        for (UINT id : kCommands) {
            // Asked of the main frame, as a menu asks: routing reaches the active view.
            CTestCmdUI ui;
            ui.m_nID = id;
            // The call must report that something on the route handled the command. As in MFC,
            // FALSE keeps DoUpdate from disabling a command that has no handler, so a disabled
            // state comes from an update handler.
            EXPECT_TRUE(ui.DoUpdate(main, FALSE)) << row.what << " " << id;
            EXPECT_EQ(ui.m_bEnabled != FALSE, row.enabled) << row.what << " " << id;
        }
    }
    // The checks in the loop are EXPECTs, so this point is reached even when some fail, and the
    // shared state does not stay in browse mode for later tests.
    ZukaApp().state = state;
    doc->m_file.m_protect = 0;
    doc->m_delayState = kDelayNone;
    options.editOptions = editOptions;
}

// ---- The cursor across a switch of the layout --------------------------------------------------------

TEST_F(KeysTest, CursorStaysOnItsCharacterWhenTheLayoutChanges) {
    CTypeProp* type = Type("Keys");
    type->option &= ~kTypeOptWrapAtWindow;
    // Every character is its own: the cursor's character says where it is.
    std::string line0;
    // Sixty characters from '!' upwards, none twice. Offset 37 holds '!' + 37, which is 'F', so a
    // cursor off by one shows a different character.
    for (int i = 0; i < 60; ++i) line0 += static_cast<char>('!' + i);
    CZukaView* view = Show("ab\r\n" + line0 + "\r\n\x8a\xbf\x8e\x9a\r\n");
    ASSERT_NE(view, nullptr);
    CZukaDoc* doc = view->GetDocument();
    const auto under = [view] { return view->GetCharAt(view->m_cursor.line, view->m_cursor.offset); };
    const auto logical = [view] {
        TextPos pos = view->DisplayToLogical(view->m_cursor);
        return pos;
    };
    // Does by hand what a layout switch does, in the order the conversion needs: width and flag
    // first, then the new rows, then the cursor. The generation value marks the list as out of
    // date before it is recalculated. Switching off leaves the list alone, so the rows the cursor
    // stood on are still in it while the cursor is converted.
    const auto switchLayout = [view, doc](bool on, int width) {
        view->GetTypeRecord()->lineLength = width;
        view->m_bForceLayout = on ? 1 : 0;
        if (on) {
            view->GetLayout()->m_generation = 0xFFFFFFFF;
            view->RecalcLayout(doc);
            view->m_displayLineCount = view->GetLayout()->GetCount();
        }
        view->ConvertCursorForLayoutChange();
        if (!on) view->m_displayLineCount = doc->m_lines.GetLineCount();
    };
    view->m_cursor = DisplayPos{1, 37};
    view->m_cursorColumn = 37;
    const unsigned char c = under();

    struct Step {
        bool on;
        int width;
    };
    // Each step starts from the cursor the step before left behind, so a small error in one
    // conversion would carry on into the later ones.
    for (const Step step : {Step{true, 10}, Step{false, 10}, Step{true, 25}, Step{false, 25}, Step{true, 7}}) {
        switchLayout(step.on, step.width);
        EXPECT_EQ(under(), c) << (step.on ? "on at width " : "off after width ") << step.width;
        EXPECT_EQ(logical(), (TextPos{1, 37}));
        // Offset and column must be converted together, and the wanted column must follow, or the
        // next Up or Down would aim for a column from the old layout.
        EXPECT_EQ(view->m_cursorColumn, view->OffsetToColumn(view->m_cursor.line, view->m_cursor.offset));
        EXPECT_EQ(view->m_wantedColumn, view->m_cursorColumn);
    }
    EXPECT_GT(view->m_cursor.line, 3) << "a later row of the line at width 7";
}

}  // namespace
