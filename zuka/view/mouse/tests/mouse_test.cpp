// The mouse as a user works it, through synthesised Qt events on a real view: clicks, Shift+click,
// drags (plain, Alt for a box, from the line-number margin), double clicks by character class with the
// word drag after them, auto-scroll with the timer's ticks delivered by the test, links and tag jumps;
// drag and drop through the replaceable drag loop; the folder listing against ls; the reconversion
// block and the end of a display line.
#include <QApplication>
#include <QCursor>
#include <QInputMethodQueryEvent>
#include <QDropEvent>
#include <QMimeData>
#include <QUrl>
#include <QWidget>

#include <cstdio>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "platform/ui/bars/desktop.h"
#include "platform/ui/clipboard/dragdrop.h"
#include "platform/ui/input/ime.h"
#include "platform/ui/paint/dc.h"
#include "platform/ui/tests/wnd_support.h"
#include "zuka/view/layout/layout.h"
#include "zuka/view/mouse/mouse.h"
#include "zuka/view/tests/view_harness.h"

using namespace viewtest;

namespace {

// Takes the place of the application's services for the view under test: what the view asks for is
// recorded instead of carried out. Two members work the other way, as inputs a test sets
// beforehand: mmcp answers the middle-button question, and commandText is what the command dialog
// returns.
class MouseServices : public HarnessServices {
public:
    // Keeps the display line of each jump and reports success, so the view behaves as if the jump
    // had worked.
    bool TagJumpAtLine(CZukaView*, int line) override {
        tagJumps.push_back(line);
        return true;
    }
    bool IsMiddleButtonPasteOn() override { return mmcp; }
    void CopyToClipboard(CZukaView*) override { ++copies; }
    void Paste(CZukaView*) override { ++pastes; }
    void ShowOutput(bool) override { ++outputShown; }
    void AppendOutput(const std::string& text) override { output += text; }
    void ExecuteViKeys(CZukaView*, const std::string& keys, bool) override { viKeys.push_back(keys); }
    // Stands for a user who typed commandText and pressed OK. Empty text is confirmed with IDOK
    // too, so the view itself has to cope with an empty command.
    int ExternalCommandDialog(CZukaView*, UINT, std::string* text) override {
        *text = commandText;
        return IDOK;
    }
    // The records grow for as long as the fixture lives. A test either compares the whole
    // sequence, as with the jumps {1, 0}, or clears a list before the step it checks.
    std::vector<int> tagJumps;
    std::vector<std::string> viKeys;
    std::string output, commandText;
    bool mmcp = false;
    int copies = 0, pastes = 0, outputShown = 0;
};

// The output of a shell command line (the oracle tools).
std::string Shell(const std::string& command) {
    std::string out;
    if (FILE* p = popen(command.c_str(), "r")) {
        char buffer[4096];
        // With an element size of 1, fread returns a byte count, so a short last block is appended
        // at its true length and 0 ends the loop.
        for (size_t n; (n = fread(buffer, 1, sizeof buffer, p)) > 0;) out.append(buffer, n);
        pclose(p);
    }
    return out;
}

// The points are widget coordinates for the enter, the move and the drop. Entering and moving at
// different points makes the target follow the pointer; equal points test the landing alone.
struct DragPath {
    QPoint enter, over, drop;
    Qt::KeyboardModifiers modifiers = Qt::NoModifier;
    Qt::MouseButtons buttons = Qt::LeftButton;
    // When false, delivery stops after the move and no leave event is sent, so the target stays in
    // its hovering state and a test can look at its flags or its drawn frame.
    bool dropIt = true;
};

// Delivers a drag over one widget as Qt's loop does, and gives the drop's effect.
DROPEFFECT DeliverDrag(QWidget* target, const QMimeData* data, DROPEFFECT ok, const DragPath& path) {
    // The effects the source permits, as Qt actions. The same set goes into all three events, as
    // the offer does not change during one drag.
    const Qt::DropActions actions(QtDropActionsFrom(ok));
    QDragEnterEvent enter(path.enter, actions, data, path.buttons, path.modifiers);
    QApplication::sendEvent(target, &enter);
    QDragMoveEvent move(path.over, actions, data, path.buttons, path.modifiers);
    QApplication::sendEvent(target, &move);
    // Without a drop, the result is the target's answer to the move: the effect it would apply if
    // the button were let go here.
    if (!path.dropIt) return move.isAccepted() ? DropEffectFromQt(move.dropAction()) : DROPEFFECT_NONE;
    QDropEvent drop(QPointF(path.drop), actions, data, path.buttons, path.modifiers);
    // The event starts out refused, so finding it accepted after delivery means that the target
    // itself took the drop.
    drop.ignore();
    QApplication::sendEvent(target, &drop);
    return drop.isAccepted() ? DropEffectFromQt(drop.dropAction()) : DROPEFFECT_NONE;
}

// A window that stands for the main frame and keeps the file drops it is sent.
class FrameStandIn : public CWnd {
public:
    std::vector<std::string> files;
    void OnDropFiles(HDROP drop) override {
        // The index 0xFFFFFFFF asks DragQueryFile for the number of files instead of a name.
        for (UINT i = 0, n = DragQueryFile(drop, 0xFFFFFFFF, nullptr, 0); i < n; ++i) {
            // A null buffer makes the call return the length without the final NUL. The string
            // gets exactly that length, and the next call passes one more, so the NUL falls on the
            // string's own terminator.
            std::string path(DragQueryFile(drop, i, nullptr, 0), '\0');
            DragQueryFile(drop, i, path.data(), static_cast<UINT>(path.size() + 1));
            files.push_back(path);
        }
        // Frees the drop's memory, so it has to come after the last name has been copied out.
        DragFinish(drop);
    }
};

// Fixture for the mouse tests: it puts its recording services in the application's place, prepares
// a document type with ruler and line numbers, and offers helpers that turn cells into pixels and
// gestures into event sequences. Selections and boxes are read back as short strings, so that a
// whole expectation fits in a table row.
class MouseTest : public ViewHarness {
protected:
    MouseTest() {
        ZukaApp().services = &shell;
        CTypeProp* type = Type("Mouse");
        // Clicks in the ruler and in the margin need both areas to exist. The layout option is off
        // so that lines do not wrap and a text line has the same number as its display line.
        type->option = (type->option | kTypeOptRuler | kTypeOptLineNumbers) & ~kTypeOptLayout;
    }
    ~MouseTest() override {
        // The loops and launchers that tests install refer to locals of the test body, which are
        // gone by now, so both hooks are removed before the documents close.
        SetDragLoop(nullptr);
        SetDesktopLauncher(nullptr);
        // The views close while shell is still the application's services. The pointer then goes
        // back to the harness's services, because shell is destroyed right after this body.
        tmpl->CloseAllDocuments();
        ZukaApp().services = &services;
    }

    // Opens a further document and leaves earlier ones open: the tests that drag between documents
    // call it twice and keep both views. Tests that loop over cases close the documents
    // themselves.
    CZukaView* Show(const std::string& text, const std::string& type = "Mouse", const std::string& file = "mouse.txt") {
        Open(text, type, file);
        return FocusActiveView();
    }
    // The middle of a cell of a display line.
    static QPoint Cell(CZukaView* v, int line, int column) {
        // Columns are screen columns, in which a double-byte character takes two, so a column may
        // name the second half of a character. Half a character and half a row inward keeps the
        // point clear of rounding at the cell borders.
        return QPoint(v->ColumnToX(column) + v->m_charWidth / 2, v->LineToY(line) + v->LinePitch() / 2);
    }
    // The left edge of a cell: a drag to it ends a stream selection before that column.
    static QPoint Edge(CZukaView* v, int line, int column) {
        // One pixel inside the cell is enough to belong to it while staying at its left border: a
        // drag from column 1 to Edge column 3 selects offsets 1 up to 3.
        return QPoint(v->ColumnToX(column) + 1, v->LineToY(line) + v->LinePitch() / 2);
    }
    // Half of the text's left edge lies in the line-number margin; the height is that of the row's
    // cells.
    static QPoint Margin(CZukaView* v, int line) { return QPoint(v->GetTextLeft() / 2, Cell(v, line, 0).y()); }
    static void Mouse(CZukaView* v, QEvent::Type type, QPoint p, Qt::MouseButton button = Qt::LeftButton,
                      Qt::KeyboardModifiers mods = Qt::NoModifier) {
        // The held buttons follow Qt's convention: a press counts its own button, a release no
        // longer does, and a move reports the left button as held while naming no button as its
        // cause.
        const Qt::MouseButtons held = type == QEvent::MouseButtonRelease ? Qt::NoButton
                                      : type == QEvent::MouseMove         ? Qt::MouseButtons(Qt::LeftButton)
                                                                          : Qt::MouseButtons(button);
        sendMouse(v->GetWidget(), type, p, type == QEvent::MouseMove ? Qt::NoButton : button, held, mods);
    }
    // One move is enough to go from the press to the end point; tests that need stops on the way
    // send their moves themselves.
    static void Drag(CZukaView* v, QPoint from, QPoint to, Qt::KeyboardModifiers mods = Qt::NoModifier) {
        Mouse(v, QEvent::MouseButtonPress, from, Qt::LeftButton, mods);
        Mouse(v, QEvent::MouseMove, to, Qt::LeftButton, mods);
        Mouse(v, QEvent::MouseButtonRelease, to, Qt::LeftButton, mods);
    }
    // Qt replaces the second press of a double click with the double-click event, so the sequence
    // is press, release, double click, release. The first press therefore acts as an ordinary
    // click before the word logic runs.
    static void DoubleClick(CZukaView* v, QPoint p, Qt::KeyboardModifiers mods = Qt::NoModifier,
                            Qt::MouseButton button = Qt::LeftButton) {
        Mouse(v, QEvent::MouseButtonPress, p, button, mods);
        Mouse(v, QEvent::MouseButtonRelease, p, button, mods);
        Mouse(v, QEvent::MouseButtonDblClick, p, button, mods);
        Mouse(v, QEvent::MouseButtonRelease, p, button, mods);
    }
    // Gives an empty string when nothing is selected. Selected text comes with plain LF line ends,
    // even though the documents are opened with CRLF.
    static std::string Selected(CZukaView* v) {
        std::string text;
        if (v->HasSelection()) v->GetSelectedText(text);
        return text;
    }
    // "line,offset-line,offset" of the stream selection, "" without one.
    static std::string Sel(CZukaView* v) {
        if (!v->HasSelection()) return "";
        char b[64];
        std::snprintf(b, sizeof b, "%d,%d-%d,%d", v->m_selStartLine, v->m_selStartOffset, v->m_selEndLine,
                      v->m_selEndOffset);
        return b;
    }
    // Prints top,left-bottom,right, whereas GetBoxBounds fills top, bottom, left, right. Both ends
    // are inclusive: "2,1-3,3" is rows 2 and 3, columns 1 to 3.
    static std::string Box(CZukaView* v) {
        int top, bottom, left, right;
        v->GetBoxBounds(top, bottom, left, right);
        char b[64];
        std::snprintf(b, sizeof b, "%d,%d-%d,%d", top, left, bottom, right);
        return b;
    }

    MouseServices shell;
};

// ---- Clicks ---------------------------------------------------------------------------------------------

TEST_F(MouseTest, ClicksPlaceTheCursorOrSelectLines) {
    struct Case {
        const char* name;
        int scroll;           // columns scrolled sideways first
        bool ruler, below, margin;
        int line, column;     // the clicked cell
        const char* where;    // the cursor afterwards
        const char* selection;
    };
    const Case cases[] = {
        {"text", 0, false, false, false, 1, 2, "abc\nde|fgh\nij", ""},
        {"ruler: the cursor stays", 0, true, false, false, 0, 0, "|abc\ndefgh\nij", ""},
        {"below the last line, scrolled", 1, false, true, false, 0, 1, "abc\ndefgh\nij|", ""},
        {"margin of a line", 0, false, false, true, 0, 0, "abc\n|defgh\nij", "0,0-1,0"},
        {"margin of the last line", 0, false, false, true, 2, 0, "abc\ndefgh\n|ij", "2,0-2,2"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // A fresh document for each case, so that neither the sideways scroll nor the selection of
        // the case before carries over.
        tmpl->CloseAllDocuments();
        CZukaView* v = Show("abc\r\ndefgh\r\nij");
        ASSERT_TRUE(v);
        // A selection to drop first.
        Drag(v, Cell(v, 0, 0), Edge(v, 0, 2));
        ASSERT_EQ(Sel(v), "0,0-0,2");
        // Puts the cursor at the start of the text, which is where the ruler case expects to find
        // it unmoved.
        v->SendMessage(WM_COMMAND, CZukaView::kIdTextStart);
        // The scroll comes before the point is computed, so that the point is taken from the view
        // as it then stands.
        if (c.scroll) v->ScrollRight(c.scroll);
        QPoint p = c.margin ? Margin(v, c.line) : Cell(v, c.line, c.column);
        if (c.ruler) p.setY(v->RulerHeight() / 2);
        if (c.below) p.setY(v->LineToY(2) + v->LinePitch() * 5);
        Mouse(v, QEvent::MouseButtonPress, p);
        Mouse(v, QEvent::MouseButtonRelease, p);
        EXPECT_EQ(Where(v), c.where);
        EXPECT_EQ(Sel(v), c.selection);
    }
}

// The plain click sets the fixed end at 0,1; the Shift press then moves the other end to 1,3 and
// keeps the first one.
TEST_F(MouseTest, ShiftClickExtendsFromTheCursor) {
    CZukaView* v = Show("abc\r\ndefgh\r\nij");
    Mouse(v, QEvent::MouseButtonPress, Cell(v, 0, 1));
    Mouse(v, QEvent::MouseButtonRelease, Cell(v, 0, 1));
    Mouse(v, QEvent::MouseButtonPress, Edge(v, 1, 3), Qt::LeftButton, Qt::ShiftModifier);
    Mouse(v, QEvent::MouseButtonRelease, Edge(v, 1, 3), Qt::LeftButton, Qt::ShiftModifier);
    EXPECT_EQ(Sel(v), "0,1-1,3");
    EXPECT_EQ(Selected(v), "bc\ndef");
}

TEST_F(MouseTest, DragsSelectStreamsBoxesAndLines) {
    // Text 0-4: "line0".."line4".
    const std::string text = "line0\r\nline1\r\nline2\r\nline3\r\nline4";
    CZukaView* v = Show(text);
    Drag(v, Cell(v, 0, 1), Edge(v, 1, 3));
    EXPECT_EQ(Sel(v), "0,1-1,3") << "plain";
    EXPECT_FALSE(v->m_bBoxSelection);

    // Alt: a box whose right edge is the column just left of the pointer.
    sendKey(v->GetWidget(), QEvent::KeyPress, Qt::Key_Alt, Qt::AltModifier, QString());
    // The modifier travels with the mouse events as well as with the separate key press, so the
    // view sees Alt whichever of the two it consults.
    Drag(v, Cell(v, 2, 1), Cell(v, 3, 4), Qt::AltModifier);
    sendKey(v->GetWidget(), QEvent::KeyRelease, Qt::Key_Alt, Qt::NoModifier, QString());
    ASSERT_TRUE(v->m_bBoxSelection);
    // The pointer ends in column 4 and the inclusive right edge is 3, so the box covers three
    // columns, 1 to 3, in rows 2 and 3.
    EXPECT_EQ(Box(v), "2,1-3,3");
    // Box text ends each row with LF, the last one included. WriteBoxLines relies on this, as it
    // stops at a row that lacks its LF.
    EXPECT_EQ(Selected(v), "ine\nine\n");

    // Box-select mode does the same without Alt.
    ZukaApp().state |= kAppStateBoxSelect;
    Drag(v, Cell(v, 0, 0), Cell(v, 1, 2));
    // The mode lives in the application's state, which outlasts the view, so it is taken back
    // right after the drag.
    ZukaApp().state &= ~kAppStateBoxSelect;
    EXPECT_EQ(Box(v), "0,0-1,1");

    // From the margin of line 3 up past it: the anchor line stays whole in the selection.
    Mouse(v, QEvent::MouseButtonPress, Margin(v, 3));
    EXPECT_EQ(Sel(v), "3,0-4,0");
    Mouse(v, QEvent::MouseMove, Margin(v, 4));
    Mouse(v, QEvent::MouseMove, Margin(v, 1));
    Mouse(v, QEvent::MouseButtonRelease, Margin(v, 1));
    EXPECT_EQ(Sel(v), "1,0-4,0");
    // After the upward drag the cursor sits at the start of the selection, and this flag records
    // which end it is on.
    EXPECT_TRUE(v->m_state & kViewCursorAtStart);
    EXPECT_EQ(Selected(v), "line1\nline2\nline3\n");
}

TEST_F(MouseTest, ADragWhoseEndStaysPutRepaintsNothing) {
    CZukaView* v = Show("abcdef\r\nghijkl");
    Mouse(v, QEvent::MouseButtonPress, Cell(v, 0, 1));
    Mouse(v, QEvent::MouseMove, Edge(v, 0, 4));
    // Lets the pending repaint happen, so that the window has no update region left and a later
    // one can come only from the next move.
    Pump();
    RECT r{};
    ASSERT_FALSE(GetUpdateRect(v->m_hWnd, &r, FALSE));
    // Another point of the same cell: the dragging end does not move.
    Mouse(v, QEvent::MouseMove, Edge(v, 0, 4) + QPoint(1, 1));
    // There is no pump between the move and this check: painting would empty the update region and
    // hide an unwanted invalidation.
    EXPECT_FALSE(GetUpdateRect(v->m_hWnd, &r, FALSE));
    // The next column does repaint: the check above can see an invalidation.
    Mouse(v, QEvent::MouseMove, Edge(v, 1, 2));
    EXPECT_TRUE(GetUpdateRect(v->m_hWnd, &r, FALSE));
    Mouse(v, QEvent::MouseButtonRelease, Edge(v, 1, 2));
    EXPECT_EQ(Sel(v), "0,1-1,2");
}

// ---- Double clicks ---------------------------------------------------------------------------------------

TEST_F(MouseTest, DoubleClickSelectsByCharacterClassAndDragExtendsByWords) {
    // 漢字 かな カタカナー abc １２３, one run of each class.
    const std::string text = "\x8a\xbf\x8e\x9a\x82\xa9\x82\xc8\x83\x4a\x83\x5e\x83\x4a\x83\x69\x81\x5b"
                             "abc\x82\x50\x82\x51\x82\x52";
    struct Case {
        const char* name;
        // Screen columns: kanji 0-3, hiragana 4-7, katakana 8-17, "abc" 18-20, digits 21-26.
        // Columns 5 and 17 are second halves of double-byte characters, so those clicks also test
        // that a hit there counts for the whole character.
        int column;
        std::string word;
    } const cases[] = {
        {"kanji", 2, "\x8a\xbf\x8e\x9a"},
        {"hiragana", 5, "\x82\xa9\x82\xc8"},
        {"katakana with its long vowel", 17, "\x83\x4a\x83\x5e\x83\x4a\x83\x69\x81\x5b"},
        {"ASCII", 19, "abc"},
        {"full-width digits", 23, "\x82\x50\x82\x51\x82\x52"},
    };
    CZukaView* v = Show(text);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        DoubleClick(v, Cell(v, 0, c.column));
        EXPECT_EQ(Selected(v), c.word);
    }
    // Double click on かな, then drag right to abc and back left to 漢字: whole words, the clicked one kept.
    Mouse(v, QEvent::MouseButtonPress, Cell(v, 0, 5));
    Mouse(v, QEvent::MouseButtonRelease, Cell(v, 0, 5));
    Mouse(v, QEvent::MouseButtonDblClick, Cell(v, 0, 5));
    // No release has followed the double click, so the button still counts as held and the move
    // extends the selection by words.
    Mouse(v, QEvent::MouseMove, Cell(v, 0, 19));
    // Seventeen bytes from offset 4: four of hiragana, ten of katakana and three of "abc".
    EXPECT_EQ(Selected(v), text.substr(4, 17));
    Mouse(v, QEvent::MouseMove, Cell(v, 0, 1));
    // Left of the clicked word the selection turns round and runs from the start of the kanji to
    // the end of the hiragana, eight bytes. The clicked word stays in whichever way the drag goes.
    EXPECT_EQ(Selected(v), text.substr(0, 8));
    Mouse(v, QEvent::MouseButtonRelease, Cell(v, 0, 1));
    EXPECT_EQ(Selected(v), text.substr(0, 8));
}

TEST_F(MouseTest, ATripleClicksThirdPressIsAPlainButtonDown) {
    CZukaView* v = Show("one two three");
    int drags = 0;
    // Replaces the platform's drag loop: it counts the drags and reports that nobody took the
    // data.
    SetDragLoop([&](QObject*, std::unique_ptr<QMimeData>, DROPEFFECT) {
        ++drags;
        return DROPEFFECT_NONE;
    });
    DoubleClick(v, Cell(v, 0, 5));
    ASSERT_EQ(Selected(v), "two");
    // The third press lands inside the selected word: a drag of it starts, goes nowhere, and the
    // selection is dropped with the text unchanged.
    Mouse(v, QEvent::MouseButtonPress, Cell(v, 0, 5));
    Mouse(v, QEvent::MouseButtonRelease, Cell(v, 0, 5));
    // The press alone starts the drag; no mouse move was sent.
    EXPECT_EQ(drags, 1);
    // Nothing was dropped into the source view, so StartStreamDrag clears the selection; the
    // effect was none, so it deletes no text.
    EXPECT_EQ(Sel(v), "");
    EXPECT_EQ(Text(v->GetDocument()->m_lines), "one two three");
}

TEST_F(MouseTest, DoubleClicksJumpToTagsOpenLinksCopyAndInsertWords) {
    std::vector<std::vector<std::string>> launched;
    bool launcherStarts = true;
    // Records the argument list instead of starting a program. Setting launcherStarts to false
    // plays a start that fails.
    SetDesktopLauncher([&](const std::vector<std::string>& args) {
        launched.push_back(args);
        return launcherStarts;
    });
    // The link holds characters a shell would interpret, such as $, ;, quotes, & and |. They have
    // to arrive unchanged.
    const std::string link = "http://example.org/a?b=$HOME;c='d'&e|f";
    CZukaView* v = Show("go " + link + " now\r\nword here");

    DoubleClick(v, Margin(v, 1));
    EXPECT_EQ(shell.tagJumps, std::vector<int>{1}) << "the margin jumps to a tag";

    DoubleClick(v, Cell(v, 0, 10));
    ASSERT_EQ(launched.size(), 1u);
    // The link is one element of the argument list, so no shell gets to split or expand it.
    EXPECT_EQ(launched[0], (std::vector<std::string>{"xdg-open", link}));
    EXPECT_TRUE(shell.messages.empty());
    launcherStarts = false;
    DoubleClick(v, Cell(v, 0, 10));
    ASSERT_EQ(shell.messages.size(), 1u);
    EXPECT_EQ(shell.messages[0], "\x83\x75\x83\x89\x83\x45\x83\x55\x82\xcc\x8b\x4e\x93\xae\x82\xc9\x8e\xb8\x94\x73"
                                 "\x82\xb5\x82\xc4\x82\xb5\x82\xdc\x82\xa2\x82\xdc\x82\xb5\x82\xbd\x81\x42");

    // With Ctrl the word is selected (and copied, as Ctrl asks), the link not followed.
    DoubleClick(v, Cell(v, 0, 4), Qt::ControlModifier);
    // Still the two launches from before: the Ctrl double click started none. Column 4 lies in
    // "http", which occupies columns 3 to 6, and the word ends at the colon.
    EXPECT_EQ(launched.size(), 2u);
    EXPECT_EQ(Selected(v), "http");
    EXPECT_EQ(shell.copies, 1);

    shell.mmcp = true;
    DoubleClick(v, Cell(v, 1, 1));
    EXPECT_EQ(Selected(v), "word");
    EXPECT_EQ(shell.copies, 2) << "mmcp copies the word";
    shell.mmcp = false;

    // Ctrl and a right double click put the word under the pointer in at the cursor.
    v->SendMessage(WM_COMMAND, CZukaView::kIdTextEnd);
    DoubleClick(v, Cell(v, 1, 6), Qt::ControlModifier, Qt::RightButton);
    EXPECT_EQ(Text(v->GetDocument()->m_lines), "go " + link + " now\r\nword herehere");

    // The Output window jumps from any double-clicked line.
    v->m_viewFlags |= kViewFlagOutput;
    DoubleClick(v, Cell(v, 0, 1));
    v->m_viewFlags &= ~kViewFlagOutput;
    EXPECT_EQ(shell.tagJumps, (std::vector<int>{1, 0}));
}

// ---- Auto-scroll ---------------------------------------------------------------------------------------------

TEST_F(MouseTest, AutoScrollStepsOneLineATickThenFourAndStops) {
    std::string text;
    for (int i = 0; i < 200; ++i) text += "line " + std::to_string(i) + "\r\n";
    CZukaView* v = Show(text);
    // The 200 lines must exceed a page by far, or the scroll would reach the end of the text
    // before the counted steps are over.
    ASSERT_LT(v->m_linesPerPage, 100);
    QWidget* w = v->GetWidget();
    const QPoint below(Cell(v, 0, 2).x(), v->m_clientHeight + 20);
    Mouse(v, QEvent::MouseButtonPress, Cell(v, 2, 2));
    // A tick is handed no pointer position, so the real cursor is placed at the same point the
    // move event names.
    QCursor::setPos(w->mapToGlobal(below));
    Mouse(v, QEvent::MouseMove, below);
    ASSERT_TRUE(v->m_state & CZukaView::kViewAutoScroll);
    EXPECT_EQ(g_autoScrollView, v);
    // The move that leaves the window scrolls one line at once, before the first tick.
    EXPECT_EQ(v->m_topLine, 1);
    // Calls the timer procedure directly, so the number of ticks is exact and does not depend on
    // the clock.
    const auto tick = [] { CZukaView::AutoScrollTimerProc(nullptr, WM_TIMER, CZukaView::kAutoScrollTimer, 0); };
    for (int i = 0; i < 16; ++i) tick();
    // One line from the move and sixteen from the ticks: 1 + 16 = 17. The next tick scrolls by
    // four, giving 21.
    EXPECT_EQ(v->m_topLine, 17) << "one line a tick for 16 ticks";
    tick();
    EXPECT_EQ(v->m_topLine, 21) << "then four";
    // The moving end of the selection stays on the bottom row of the page while the text scrolls
    // under it.
    EXPECT_EQ(v->m_cursor.line, v->m_topLine + v->m_linesPerPage - 1);

    // Back into the window: the timer stops; out again it starts at one line; the button up stops it.
    Mouse(v, QEvent::MouseMove, Cell(v, 22, 1));
    EXPECT_FALSE(v->m_state & CZukaView::kViewAutoScroll);
    EXPECT_EQ(g_autoScrollView, nullptr);
    Mouse(v, QEvent::MouseMove, below);
    // Leaving the window again starts over at one line a step, not at the four reached before, so
    // the top line goes from 21 to 22.
    EXPECT_EQ(g_autoScrollStep, 1u);
    EXPECT_EQ(v->m_topLine, 22);
    Mouse(v, QEvent::MouseButtonRelease, below);
    EXPECT_FALSE(v->m_state & CZukaView::kViewAutoScroll);
    EXPECT_EQ(g_autoScrollView, nullptr);
    // The line of the first press is still the fixed end, although it has long scrolled out of
    // sight.
    EXPECT_EQ(v->m_selStartLine, 2);

    // Upward: above the text rows.
    v->SetTopLine(50);
    Mouse(v, QEvent::MouseButtonPress, Cell(v, 55, 1));
    // One pixel from the top lies in the ruler, above the first text row, which is enough to
    // scroll upward.
    const QPoint above(Cell(v, 50, 1).x(), 1);
    QCursor::setPos(w->mapToGlobal(above));
    Mouse(v, QEvent::MouseMove, above);
    // Read after the move, because leaving the text rows may itself scroll; the difference below
    // then belongs to the single tick.
    const int top = v->m_topLine;
    tick();
    EXPECT_EQ(v->m_topLine, top - 1);
    Mouse(v, QEvent::MouseButtonRelease, above);
    EXPECT_EQ(g_autoScrollView, nullptr);
}

TEST_F(MouseTest, AViewThatEndsLeavesNoAutoScrollBehind) {
    std::string text;
    for (int i = 0; i < 200; ++i) text += "line\r\n";
    CZukaView* v = Show(text);
    const QPoint below(Cell(v, 0, 2).x(), v->m_clientHeight + 20);
    Mouse(v, QEvent::MouseButtonPress, Cell(v, 2, 2));
    Mouse(v, QEvent::MouseMove, below);
    ASSERT_EQ(g_autoScrollView, v);
    // The view goes away in mid-drag, with the button never released, so its own end has to stop
    // the scrolling and clear the shared pointer.
    tmpl->CloseAllDocuments();
    Pump();
    EXPECT_EQ(g_autoScrollView, nullptr);
    // A tick that still comes does nothing.
    CZukaView::AutoScrollTimerProc(nullptr, WM_TIMER, CZukaView::kAutoScrollTimer, 0);
}

// ---- Drag and drop ------------------------------------------------------------------------------------------

class DropTest : public MouseTest {
protected:
    // The drag loop delivers the drag to a view at the given cells.
    void Route(CZukaView* target, QPoint enter, QPoint drop, Qt::KeyboardModifiers mods = Qt::NoModifier) {
        // Captures the target and the points by value, since Route has returned by the time a
        // press starts the loop. The data belongs to this function and lives until the delivery is
        // over.
        SetDragLoop([=, this](QObject*, std::unique_ptr<QMimeData> data, DROPEFFECT ok) {
            lastEffect = DeliverDrag(target->GetWidget(), data.get(), ok, DragPath{enter, drop, drop, mods});
            // This value is what the source's DoDragDrop returns, so the target's answer decides
            // what the source then does to its own text.
            return lastEffect;
        });
    }
    // The effect of the latest routed drag, kept because the source uses it internally and a test
    // could not see it otherwise.
    DROPEFFECT lastEffect = DROPEFFECT_NONE;
};

TEST_F(DropTest, TextMovesAndCopiesWithinADocument) {
    // The drop point refers to the text before the move. With "bc" taken out of "abcdef", a drop
    // at column 5 lands between e and f and gives "adebcf". A copy at either edge of the selection
    // is accepted, while a move into the selection leaves the text alone and ends with nothing
    // selected.
    struct Case {
        const char* name;
        const char* text;
        int fromLine, fromColumn, toLine, toColumn;  // the selection, with Edge cells
        int dropLine, dropColumn;
        bool ctrl;
        const char* result;
        const char* selected;
    } const cases[] = {
        {"move down the same line", "abcdef", 0, 1, 0, 3, 0, 5, false, "adebcf", "bc"},
        {"move across lines", "ab\r\ncd\r\nef", 0, 1, 1, 1, 2, 1, false, "ad\r\neb\r\ncf", "b\nc"},
        {"copy at the selection's end", "abcdef", 0, 1, 0, 3, 0, 3, true, "abcbcdef", "bc"},
        {"copy at the selection's start", "abcdef", 0, 1, 0, 3, 0, 1, true, "abcbcdef", "bc"},
        {"move onto itself", "abcdef", 0, 1, 0, 4, 0, 2, false, "abcdef", ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        tmpl->CloseAllDocuments();
        CZukaView* v = Show(c.text);
        Drag(v, Edge(v, c.fromLine, c.fromColumn), Edge(v, c.toLine, c.toColumn));
        const QPoint at = Edge(v, c.dropLine, c.dropColumn);
        Route(v, at, at, c.ctrl ? Qt::ControlModifier : Qt::NoModifier);
        // The press falls on the first selected character and so begins a drag. The replaced loop
        // runs inside this call, which means the drop is finished before the release below is
        // sent.
        Mouse(v, QEvent::MouseButtonPress, Cell(v, c.fromLine, c.fromColumn));
        Mouse(v, QEvent::MouseButtonRelease, Cell(v, c.fromLine, c.fromColumn));
        EXPECT_EQ(Text(v->GetDocument()->m_lines), c.result);
        EXPECT_EQ(Selected(v), c.selected);
        // While a drag runs, the document names its source view; StartStreamDrag has to clear that
        // again once it is over.
        EXPECT_EQ(v->GetDocument()->m_pDragSourceView, nullptr);
    }
}

TEST_F(DropTest, AMoveIntoAnotherDocumentDeletesOrBlanksTheSource) {
    for (const bool blanks : {false, true}) {
        SCOPED_TRACE(blanks ? "overwrite with editOptions 0x40" : "plain");
        tmpl->CloseAllDocuments();
        CZukaView* target = Show("xy", "Mouse", "target.txt");
        CZukaView* source = Show("ab\x82\xa0" "cd\r\nef", "Mouse", "source.txt");
        if (blanks) {
            // StartStreamDrag blanks instead of deleting when both the overwrite mode and this
            // option are on; either one alone would still delete.
            ZukaApp().state |= kAppStateOverwrite;
            options.editOptions |= kDragMoveLeavesBlanks;
        }
        Drag(source, Edge(source, 0, 1), Edge(source, 1, 1));
        Route(target, Edge(target, 0, 1), Edge(target, 0, 1));
        Mouse(source, QEvent::MouseButtonPress, Cell(source, 0, 2));
        Mouse(source, QEvent::MouseButtonRelease, Cell(source, 0, 2));
        // Both settings outlive the documents, so they go back before the checks and the next pass
        // starts clean.
        ZukaApp().state &= ~kAppStateOverwrite;
        options.editOptions &= ~kDragMoveLeavesBlanks;
        EXPECT_EQ(Text(target->GetDocument()->m_lines), "xb\x82\xa0" "cd\r\ney");
        // Blanks replace bytes and line ends stay: b, the two bytes of the double-byte character,
        // c and d make five blanks, and e on the second line makes one. Without the option the
        // selection closes up to "af".
        EXPECT_EQ(Text(source->GetDocument()->m_lines), blanks ? "a     \r\n f" : "af");
    }
}

TEST_F(DropTest, ASourceEditedDuringItsDragKeepsItsText) {
    CZukaView* target = Show("xy", "Mouse", "target.txt");
    CZukaView* source = Show("abcdef", "Mouse", "source.txt");
    Drag(source, Edge(source, 0, 1), Edge(source, 0, 3));
    // A script's send edits the source while the drag's loop serves it; the drop then moves "bc".
    SetDragLoop([&](QObject*, std::unique_ptr<QMimeData> data, DROPEFFECT ok) {
        // Raising the number alone is enough to play an edit: StartStreamDrag notes it before the
        // drag and compares it afterwards, without looking at the text.
        source->GetDocument()->m_generation++;
        return DeliverDrag(target->GetWidget(), data.get(), ok, DragPath{Edge(target, 0, 1), Edge(target, 0, 1), Edge(target, 0, 1)});
    });
    Mouse(source, QEvent::MouseButtonPress, Cell(source, 0, 2));
    Mouse(source, QEvent::MouseButtonRelease, Cell(source, 0, 2));
    // The target has its copy by now, so keeping the source text turns the move into a copy; the
    // status line says so.
    EXPECT_EQ(Text(target->GetDocument()->m_lines), "xbcy");
    EXPECT_EQ(Text(source->GetDocument()->m_lines), "abcdef");
    ASSERT_FALSE(shell.status.empty());
    EXPECT_EQ(shell.status.back(), "\x83\x68\x83\x89\x83\x62\x83\x4f\x92\x86\x82\xc9\x95\xb6\x8f\x91\x82\xaa\x95\xcf"
                                   "\x82\xed\x82\xc1\x82\xbd\x82\xbd\x82\xdf\x81\x41\x8c\xb3\x82\xcc\x95\xb6\x8e\x9a"
                                   "\x97\xf1\x82\xcd\x8f\xc1\x82\xb5\x82\xdc\x82\xb9\x82\xf1\x82\xc5\x82\xb5\x82\xbd"
                                   "\x81\x42");
}

TEST_F(DropTest, BoxesMoveInOneUndoStepAndRefuseTheirOwnCorner) {
    CZukaView* v = Show("abcd\r\nefgh\r\nijkl");
    sendKey(v->GetWidget(), QEvent::KeyPress, Qt::Key_Alt, Qt::AltModifier, QString());
    Drag(v, Cell(v, 0, 0), Cell(v, 1, 2), Qt::AltModifier);
    sendKey(v->GetWidget(), QEvent::KeyRelease, Qt::Key_Alt, Qt::NoModifier, QString());
    ASSERT_EQ(Box(v), "0,0-1,1");

    // Onto its own corner: nothing.
    Route(v, Cell(v, 0, 0), Cell(v, 0, 0));
    Mouse(v, QEvent::MouseButtonPress, Cell(v, 0, 0));
    // The box was grabbed at its top left cell and let go on the same cell, so it would land
    // exactly where it is; that is refused.
    EXPECT_EQ(lastEffect, DROPEFFECT_NONE);
    EXPECT_EQ(Text(v->GetDocument()->m_lines), "abcd\r\nefgh\r\nijkl");

    // Right by two.
    Drag(v, Cell(v, 0, 0), Cell(v, 1, 2), Qt::AltModifier);
    // The box is written into the fields directly, so that the next press finds rows 0 to 1,
    // columns 0 to 1 selected whatever the drag above left behind.
    v->m_bBoxSelection = 1;
    v->m_boxAnchorLine = 0, v->m_boxAnchorColumn = 0, v->m_boxLine = 1, v->m_boxColumn = 1;
    v->m_state |= kViewSelection;
    Route(v, Cell(v, 0, 0), Cell(v, 0, 2));
    Mouse(v, QEvent::MouseButtonPress, Cell(v, 0, 0));
    // The box overwrites and does not insert: columns 0 and 1 become blanks, and "ab" and "ef"
    // replace "cd" and "gh".
    EXPECT_EQ(Text(v->GetDocument()->m_lines), "  ab\r\n  ef\r\nijkl");
    EXPECT_TRUE(v->m_bBoxSelection);
    EXPECT_EQ(Box(v), "0,2-1,3");
    CZukaDoc* doc = v->GetDocument();
    TextPos caret, a, b;
    std::uint32_t full = 0, self = 0;
    // A single undo has to bring back both halves of the move, the blanked source and the
    // overwritten target. The positions and flags it returns are not looked at.
    doc->m_undo.Undo(&doc->m_lines, &caret, &a, &b, &full, &self);
    EXPECT_EQ(Text(doc->m_lines), "abcd\r\nefgh\r\nijkl") << "one undo step";
}

// Text of another program with characters Shift-JIS cannot hold (ü, an emoji): they land as '?', and the
// drop says so once.
TEST_F(DropTest, TextOfAnotherProgramWithCharactersShiftJisLacksSaysSoOnce) {
    CZukaView* v = Show("ab");
    QMimeData data;
    // A two-byte and a four-byte UTF-8 character around a hyphen. Each must give one '?', whatever
    // number of bytes or UTF-16 units it takes.
    data.setData("text/plain;charset=utf-8", QByteArray("\xc3\xbc-\xf0\x9f\x98\x80"));
    shell.messages.clear();
    const DROPEFFECT effect = DeliverDrag(v->GetWidget(), &data, DROPEFFECT_COPY | DROPEFFECT_MOVE,
                                          DragPath{Cell(v, 0, 1), Cell(v, 0, 1), Cell(v, 0, 1)});
    EXPECT_NE(effect, DROPEFFECT_NONE);
    EXPECT_EQ(Text(v->GetDocument()->m_lines), "a?-?b");
    // Comparing the whole list also fails on a second message, although two characters were lost.
    EXPECT_EQ(shell.messages, std::vector<std::string>{kPastedLostChars});
}

TEST_F(DropTest, AnotherInstancesBoxLandsWithTheSizeOfItsLines) {
    CZukaView* v = Show("abcd\r\nefgh\r\nijkl");
    QMimeData data;
    // A header that claims far more than its payload holds.
    std::string block("\xff\xff\xff\x7f\xff\xff\xff\x7f\x00\x00\x00\x00\x00\x00\x00\x00", 16);
    // Two rows of payload, each ended by LF; the widest has two columns.
    block += "XY\nZ\n";
    data.setData("application/x-zuka-cf-box-text", QByteArray(block.data(), static_cast<int>(block.size())));
    const DROPEFFECT effect =
        DeliverDrag(v->GetWidget(), &data, DROPEFFECT_COPY | DROPEFFECT_MOVE, DragPath{Cell(v, 1, 1), Cell(v, 1, 1), Cell(v, 1, 1)});
    EXPECT_EQ(effect, DROPEFFECT_MOVE) << "the other instance blanks its own box";
    // From row 1, column 1, "XY" replaces "fg" and "Z" replaces "j". The shorter row is not padded
    // to the width of the box, so "k" stays.
    EXPECT_EQ(Text(v->GetDocument()->m_lines), "abcd\r\neXYh\r\niZkl");
    // Height and width come from the rows written, 2 by 2, and not from the numbers in the header.
    EXPECT_EQ(Box(v), "1,1-2,2");

    // Too short to hold a header: refused.
    QMimeData shortData;
    // Four bytes, where the header alone takes sixteen.
    shortData.setData("application/x-zuka-cf-box-text", QByteArray("\x01\x00\x00\x00", 4));
    EXPECT_EQ(DeliverDrag(v->GetWidget(), &shortData, DROPEFFECT_COPY, DragPath{Cell(v, 0, 0), Cell(v, 0, 0), Cell(v, 0, 0)}),
              DROPEFFECT_NONE);
    EXPECT_EQ(Text(v->GetDocument()->m_lines), "abcd\r\neXYh\r\niZkl");
}

TEST_F(DropTest, TextAndBoxesAreRefusedWhereTheTextMayNotChange) {
    struct Case {
        const char* name;
        DWORD appState;
        bool protect, output;
    } const cases[] = {
        {"read-only", 0, true, false},
        {"browse mode", kAppStateBrowse, false, false},
        {"Output window", 0, false, true},
    };
    QMimeData text;
    text.setText("new");
    QMimeData box;
    // A header for a box of one column and one row, held at its first cell. The length is passed
    // explicitly because the bytes contain NULs.
    std::string block("\x01\x00\x00\x00\x01\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00", 16);
    block += "Q\n";
    box.setData("application/x-zuka-cf-box-text", QByteArray(block.data(), static_cast<int>(block.size())));
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        tmpl->CloseAllDocuments();
        CZukaView* v = Show("abc");
        ZukaApp().state |= c.appState;
        // The protection belongs to the document and ends with it, while the application state set
        // above must be taken back by hand at the end of the pass.
        if (c.protect) v->GetDocument()->m_file.m_protect |= kProtectReadOnlyRequest;
        if (c.output) v->m_viewFlags |= kViewFlagOutput;
        const DragPath path{Cell(v, 0, 1), Cell(v, 0, 1), Cell(v, 0, 1)};
        EXPECT_EQ(DeliverDrag(v->GetWidget(), &text, DROPEFFECT_COPY | DROPEFFECT_MOVE, path), DROPEFFECT_NONE);
        EXPECT_EQ(DeliverDrag(v->GetWidget(), &box, DROPEFFECT_COPY | DROPEFFECT_MOVE, path), DROPEFFECT_NONE);
        EXPECT_EQ(Text(v->GetDocument()->m_lines), "abc");
        ZukaApp().state &= ~c.appState;
        v->m_viewFlags &= ~kViewFlagOutput;
    }
}

TEST_F(DropTest, DroppedFilesReachTheFrameAndTheRightButtonIsNoted) {
    FrameStandIn frame;
    ASSERT_TRUE(frame.Create("frame", RECT{0, 0, 10, 10}));
    ZukaApp().mainWindow = frame.m_hWnd;
    CZukaView* v = Show("abc");
    const std::string file = folder + "/dropped.txt";
    {
        FILE* f = std::fopen(file.c_str(), "w");
        ASSERT_TRUE(f);
        std::fputs("x", f);
        std::fclose(f);
    }
    QMimeData data;
    data.setUrls({QUrl::fromLocalFile(QString::fromStdString(file))});
    for (const bool right : {true, false}) {
        SCOPED_TRACE(right ? "right button" : "left button");
        DragPath path{Cell(v, 0, 1), Cell(v, 0, 2), Cell(v, 0, 2)};
        path.buttons = right ? Qt::RightButton : Qt::LeftButton;
        // Entering and moving are enough to set or clear the right-button flag, so it is checked
        // without a drop. The left-button pass comes second and shows that the flag also goes off
        // again.
        path.dropIt = false;
        EXPECT_EQ(DeliverDrag(v->GetWidget(), &data, DROPEFFECT_COPY, path), DROPEFFECT_COPY);
        EXPECT_EQ((ZukaApp().state & kAppStateRightDrag) != 0, right);
    }
    EXPECT_EQ(DeliverDrag(v->GetWidget(), &data, DROPEFFECT_COPY, DragPath{Cell(v, 0, 1), Cell(v, 0, 2), Cell(v, 0, 2)}),
              DROPEFFECT_COPY);
    // The frame's list is read after a pump, so that a drop notice sent through the message queue
    // has arrived.
    Pump();
    EXPECT_EQ(frame.files, std::vector<std::string>{file});
    EXPECT_EQ(Text(v->GetDocument()->m_lines), "abc");
    // The handle is cleared before the window is destroyed, so that the application never holds
    // the handle of a dead window.
    ZukaApp().mainWindow = 0;
    frame.DestroyWindow();
}

TEST_F(DropTest, ABoxDragShowsItsFrame) {
    CZukaView* v = Show("abcd\r\nefgh\r\nijkl\r\nmnop");
    QMimeData box;
    // Two columns by two rows, held at the top left cell, so the frame begins exactly at the cell
    // under the pointer.
    std::string block("\x02\x00\x00\x00\x02\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00", 16);
    block += "QR\nST\n";
    box.setData("application/x-zuka-cf-box-text", QByteArray(block.data(), static_cast<int>(block.size())));
    Pump();
    // The picture without a frame, taken once painting has settled; the pixels below are compared
    // with it.
    const QImage before = Shot(v);
    // The drag enters at one cell and moves to another, so the frame has to follow the pointer to
    // its second place.
    DragPath path{Cell(v, 0, 1), Cell(v, 1, 2), Cell(v, 1, 2)};
    path.dropIt = false;
    EXPECT_EQ(DeliverDrag(v->GetWidget(), &box, DROPEFFECT_COPY | DROPEFFECT_MOVE, path), DROPEFFECT_MOVE);
    QImage* during = BackingImageOf(v);
    ASSERT_TRUE(during);
    // A copy, because the backing image itself changes when the frame is taken off again.
    const QImage shot = during->copy();
    Save(shot, "mouse_box_drag_frame");
    // The frame's corner pixel is inverted, the middle of the box is not.
    const RECT& r = v->m_dragFeedbackRect;
    // The pointer is at row 1, column 2. Adding the size of 2 by 2 puts the right and bottom edges
    // at column 4 and row 3, one past the last cell of the box.
    EXPECT_EQ(r.left, v->ColumnToX(2));
    EXPECT_EQ(r.top, v->LineToY(1));
    EXPECT_EQ(r.right, v->ColumnToX(4));
    EXPECT_EQ(r.bottom, v->LineToY(3));
    EXPECT_NE(shot.pixel(r.left, r.top), before.pixel(r.left, r.top));
    EXPECT_EQ(shot.pixel((r.left + r.right) / 2, (r.top + r.bottom) / 2),
              before.pixel((r.left + r.right) / 2, (r.top + r.bottom) / 2));
    QDragLeaveEvent leave;
    // Ends the hover that the missing drop left open; the view has to take its inverted frame off
    // the screen.
    QApplication::sendEvent(v->GetWidget(), &leave);
    EXPECT_EQ(BackingImageOf(v)->pixel(r.left, r.top), before.pixel(r.left, r.top));
}

// ---- The folder listing -------------------------------------------------------------------------------------

TEST_F(MouseTest, ListDirectoryMatchesLs) {
    namespace fs = std::filesystem;
    const std::string dir = folder + "/listing";
    // Removes what an earlier run may have left, since any extra name would change the listing.
    fs::remove_all(dir);
    fs::create_directories(dir + "/sub dir");
    fs::create_directories(dir + "/Adir");
    fs::create_directories(dir + "/adir");
    // Names chosen for their traps: a space, upper against lower case, a backslash, characters
    // beyond ASCII and a leading dot.
    for (const char* name : {"b.txt", "a b", "A", "a\\x", "\xe6\x97\xa5\xe6\x9c\xac.txt", ".hidden", "Zed"}) {
        FILE* f = std::fopen((dir + "/" + name).c_str(), "w");
        ASSERT_TRUE(f);
        std::fclose(f);
    }
    CZukaView* v = Show("x");
    // The oracle: ls -a in byte order without ".", folders (test -d) first with '/', then files.
    const auto expected = [&](const std::string& argument, const std::string& prefix, const std::string& grep) {
        // The C locale makes ls sort by bytes, so "Zed" comes before "a b". The first grep drops
        // the entry "." but keeps ".."; an empty second pattern lets every name through.
        const std::string list = "cd '" + dir + "' && LC_ALL=C ls -a | grep -v '^\\.$' | grep '" + grep + "'";
        // An empty IFS and read -r keep spaces and backslashes in the names as they are.
        const std::string folders = Shell(list + " | while IFS= read -r n; do [ -d \"$n\" ] && printf '%s%s/\\n' '" +
                                        prefix + "' \"$n\"; done");
        const std::string files = Shell(list + " | while IFS= read -r n; do [ -d \"$n\" ] || printf '%s%s\\n' '" +
                                      prefix + "' \"$n\"; done");
        // The names go through printf as data, not as its format, and are converted to code page
        // 932, since the view writes its output in that encoding.
        return "\n:ls " + argument + "\n\n" + Shell("printf '%s' '" + folders + files + "' | iconv -f UTF-8 -t CP932") + "\n";
    };
    struct Case {
        // The argument given to the listing, the path expected before each name, and a regular
        // expression that picks the names the wildcard should match: "a*" becomes "^a", while
        // "*.*" matches names without a dot too, so its expression is empty.
        std::string argument, prefix, grep;
    } const cases[] = {
        {dir, dir + "/", ""},
        {dir + "/", dir + "/", ""},
        {dir + "/a*", dir + "/", "^a"},
        {dir + "/*.*", dir + "/", ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.argument);
        // AppendOutput adds to what is there, so the text of the case before has to go first.
        shell.output.clear();
        v->ListDirectory(c.argument.c_str());
        EXPECT_EQ(shell.output, expected(c.argument, c.prefix, c.grep));
    }
    shell.output.clear();
    v->ListDirectory((dir + "/nothing*").c_str());
    EXPECT_EQ(shell.output, "") << "a pattern that matches nothing writes nothing";
    v->ListDirectory(("\"" + dir + "/b.txt\"").c_str());
    // The quotes around the path are not part of the name, and a path to one file gives a listing
    // with that single entry.
    EXPECT_EQ(shell.output, "\n:ls " + dir + "/b.txt\n\n" + dir + "/b.txt\n\n");
}

// ---- Reconversion and line ends --------------------------------------------------------------------------

TEST_F(MouseTest, ReconversionBlockAndTheTextItOffers) {
    const std::string block = CZukaView::MakeReconvertBlock("ab\x82\xa0");
    // Eight 4-byte fields make a 32-byte head, then come four bytes of text and the final NUL: 37.
    ASSERT_EQ(block.size(), 37u);
    RECONVERTSTRING head{};
    std::memcpy(&head, block.data(), sizeof head);
    EXPECT_EQ(head.dwSize, 37u);
    EXPECT_EQ(head.dwVersion, 0u);
    EXPECT_EQ(head.dwStrLen, 4u);
    EXPECT_EQ(head.dwStrOffset, 32u);
    // The composition and the target both cover the whole string. Their offsets count from the
    // start of the string and not of the block, hence 0 beside a string offset of 32.
    EXPECT_EQ(head.dwCompStrLen, 4u);
    EXPECT_EQ(head.dwCompStrOffset, 0u);
    EXPECT_EQ(head.dwTargetStrLen, 4u);
    EXPECT_EQ(head.dwTargetStrOffset, 0u);
    EXPECT_EQ(block.substr(32), std::string("ab\x82\xa0\0", 5));

    struct Case {
        const char* name;
        const char* type;
        int fromLine, fromColumn, toLine, toColumn;  // -1: no selection
        // Used for the click when there is no selection. In the other rows the drag itself leaves
        // the cursor at its end point, and the numbers just state where that is.
        int cursorLine, cursorColumn;
        const char* offered;
    } const cases[] = {
        {"a selection on one line", "Mouse", 0, 1, 0, 3, 0, 3, "lp"},
        {"over two lines: the word at the cursor", "Mouse", 0, 1, 1, 2, 1, 2, "beta"},
        {"no selection: the word at the cursor", "Mouse", -1, 0, 0, 0, 1, 1, "beta"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        tmpl->CloseAllDocuments();
        CZukaView* v = Show("alpha one\r\nbeta two", c.type);
        if (c.fromLine >= 0) Drag(v, Edge(v, c.fromLine, c.fromColumn), Edge(v, c.toLine, c.toColumn));
        if (c.fromLine < 0) {
            Mouse(v, QEvent::MouseButtonPress, Cell(v, c.cursorLine, c.cursorColumn));
            Mouse(v, QEvent::MouseButtonRelease, Cell(v, c.cursorLine, c.cursorColumn));
        }
        // The command selects the text it offers, so a selection over two lines shrinks to the
        // word at the cursor.
        v->SendMessage(WM_COMMAND, CZukaView::kIdReconvert);
        EXPECT_EQ(Selected(v), c.offered);
        QInputMethodQueryEvent query(Qt::ImSurroundingText);
        QApplication::sendEvent(v->GetWidget(), &query);
        // The input method asks for the surrounding text separately and must get the same string
        // as the selection, or it would convert something else.
        EXPECT_EQ(query.value(Qt::ImSurroundingText).toString().toStdString(), c.offered);
    }
}

TEST_F(MouseTest, LineEndPositionWithAndWithoutLogicalNumbering) {
    CTypeProp* wrap = Type("Wrap");
    wrap->option = (wrap->option | kTypeOptLayout) & ~(kTypeOptRuler | kTypeOptLineNumbers | kTypeOptLogicalNumbers);
    std::string longLine(300, 'x');
    CZukaView* v = Show(longLine + "\r\nend", "Wrap");
    ASSERT_GT(v->m_displayLineCount, 3) << "the first line wraps";
    DisplayPos pos;
    v->GetLineEndPos(&pos, 0);
    EXPECT_EQ(pos.line, 0);
    EXPECT_EQ(pos.offset, v->GetDisplayLineLengthNoEol(0));
    wrap->option |= kTypeOptLogicalNumbers;
    v->GetLineEndPos(&pos, 0);
    const int lastRow = v->GetLayout()->CountSegmentsAfter(0);
    EXPECT_GT(lastRow, 0);
    EXPECT_EQ(pos.line, lastRow);
    EXPECT_EQ(pos.offset, v->GetDisplayLineLengthNoEol(lastRow));
    wrap->option &= ~kTypeOptLogicalNumbers;
}

// ---- The small commands ---------------------------------------------------------------------------------

TEST_F(MouseTest, FileLineViCommandAndTheCharacterAbove) {
    std::string text;
    // The last line gets no line end; with one, the document would count 201 lines and the
    // percentage below would be off.
    for (int i = 0; i < 200; ++i) text += "l" + std::to_string(i) + (i + 1 < 200 ? "\r\n" : "");
    CZukaView* v = Show(text);
    v->GotoLine(49, 0, 0, false);
    v->SendMessage(WM_COMMAND, CZukaView::kIdFileInfo);
    ASSERT_FALSE(shell.status.empty());
    // GotoLine counts from 0 and the message from 1, so 49 shows as 50, and 50 of 200 is 25%.
    EXPECT_EQ(shell.status.back(), "\"" + folder + "/mouse.txt\" line 50 of 200 --25%--");

    // Commands that begin with ':' or '/' get a line feed to run them, other keys go through as
    // typed, and an empty command sends nothing.
    for (const auto& [typed, run] : std::vector<std::pair<std::string, std::string>>{
             {":w", ":w\n"}, {"/x", "/x\n"}, {"dd", "dd"}, {"", ""}}) {
        shell.commandText = typed;
        shell.viKeys.clear();
        v->SendMessage(WM_COMMAND, CZukaView::kIdViCommand);
        EXPECT_EQ(shell.viKeys, run.empty() ? std::vector<std::string>{} : std::vector<std::string>{run});
    }

    tmpl->CloseAllDocuments();
    v = Show("a\x82\xa0z\r\nb");
    v->GotoLine(1, 0, 1, false);
    // The column is set by hand to match offset 1, because the command looks for the character
    // above by column.
    v->m_cursorColumn = 1;
    v->SendMessage(WM_COMMAND, CZukaView::kIdPrevLineChar);
    // Column 1 of the line above holds a double-byte character, which is inserted whole, with both
    // its bytes.
    EXPECT_EQ(Text(v->GetDocument()->m_lines), "a\x82\xa0z\r\nb\x82\xa0");
    v->SendMessage(WM_COMMAND, CZukaView::kIdControlCodeInput);
    EXPECT_TRUE(ZukaApp().state & kAppStateNextCharAsIs);
    EXPECT_EQ(shell.status.back(), "\x82\x50\x95\xb6\x8e\x9a\x93\xfc\x97\xcd\x82\xb5\x82\xc4\x82\xad\x82\xbe\x82\xb3\x82\xa2\x81\x42");
    // The flag waits for the next typed character and lives in the application's state, so it is
    // cleared here for the tests that follow.
    ZukaApp().state &= ~kAppStateNextCharAsIs;
}

}  // namespace
