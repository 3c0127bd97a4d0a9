// Input-method text, activation, the wheel, context menus, the pointer and capture, driven by
// synthesised Qt events the way the user's typing, clicks and input method deliver them.
#include <cstring>
#include <string>
#include <vector>

#include <QContextMenuEvent>
#include <QCursor>
#include <QGuiApplication>
#include <QInputMethodEvent>
#include <QInputMethodQueryEvent>
#include <QTextCharFormat>
#include <QWheelEvent>

#include <gtest/gtest.h>

#include "platform/ui/input/ime.h"
#include "platform/ui/input/input.h"
#include "platform/ui/input/placement.h"
#include "platform/ui/tests/wnd_support.h"

namespace {

// WM_CHAR is in the filter on purpose: text delivered a second time as plain characters would then
// spoil the size checks in the tests.
std::vector<Seen> imeMessages(const RecordingWnd& w) {
    return w.only({WM_IME_STARTCOMPOSITION, WM_IME_COMPOSITION, WM_IME_ENDCOMPOSITION, WM_IME_CHAR, WM_CHAR});
}

// Reads in two calls: a null buffer asks for the length in bytes, then a buffer of that size is
// filled. An error and an empty string both come back as "", so a test that must tell them apart
// calls ImmGetCompositionString itself.
std::string compositionString(HWND hwnd, DWORD index) {
    const HIMC himc = ImmGetContext(hwnd);
    const LONG n = ImmGetCompositionString(himc, index, nullptr, 0);
    // IMM error codes are negative, so the test has to come before the cast to size_t; cast first,
    // an error would become a huge allocation.
    if (n <= 0) return {};
    // The length, not a terminator, bounds the string: attribute data read through here contains
    // zero bytes.
    std::string s(static_cast<size_t>(n), '\0');
    EXPECT_EQ(ImmGetCompositionString(himc, index, s.data(), static_cast<DWORD>(n)), n);
    ImmReleaseContext(hwnd, himc);
    return s;
}

// Delivers the event synchronously, so the window's messages are recorded when this returns. The
// two strings choose the case: preedit alone is a composition in progress, commit text is a
// result, and both empty is a cancel.
void sendInputMethod(QWidget* w, const QString& preedit, const QString& commit,
                     const QList<QInputMethodEvent::Attribute>& attributes = {}) {
    QInputMethodEvent e(preedit, attributes);
    if (!commit.isEmpty()) e.setCommitString(commit);
    QCoreApplication::sendEvent(w, &e);
}

// Fixture for the input-method tests. `results` gains one entry per WM_IME_COMPOSITION, in step
// with the recorded messages, so a test that indexes it after clearing wnd.seen must clear
// `results` as well.
class InputTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(wnd.Create("input", RECT{10, 20, 210, 120}));
        // What the window's procedure reads while the message is being handled.
        wnd.onMessage = [this](UINT message, WPARAM, LPARAM lParam) {
            // The text is read inside the handler because that is when a real window procedure
            // reads it; by the end of the event the composition may have changed. Without the
            // result flag, as when lParam is 0 for a cancel, the composition string is read and
            // gives "".
            if (message == WM_IME_COMPOSITION) {
                results.push_back(lParam & GCS_RESULTSTR ? compositionString(wnd.GetSafeHwnd(), GCS_RESULTSTR)
                                                         : compositionString(wnd.GetSafeHwnd(), GCS_COMPSTR));
            }
            // False leaves the message to the default handling, which is what turns an unread
            // result into WM_IME_CHAR messages.
            return false;
        };
    }
    void TearDown() override { wnd.DestroyWindow(); }
    QWidget* widget() { return wnd.GetWidget(); }
    RecordingWnd wnd;
    std::vector<std::string> results;
};

TEST_F(InputTest, CommittedTextArrivesAsCompositionAndReadsBackInShiftJis) {
    sendInputMethod(widget(), QString(), QString::fromUtf8("日本語"));
    auto msgs = imeMessages(wnd);
    // One start, one composition, three WM_IME_CHAR and one end. A WM_CHAR made from any of them
    // would raise the count.
    ASSERT_EQ(msgs.size(), 6u);
    EXPECT_EQ(msgs[0].message, WM_IME_STARTCOMPOSITION);
    EXPECT_EQ(msgs[1].message, WM_IME_COMPOSITION);
    // The mask checks two flags together: the result flag must be set and the composition flag
    // must not. Other flags are left open.
    EXPECT_EQ(msgs[1].lParam & (GCS_RESULTSTR | GCS_COMPSTR), static_cast<LPARAM>(GCS_RESULTSTR));
    // What the default window procedure makes of an unread result: one WM_IME_CHAR per character.
    const WPARAM chars[] = {0x93FA /* 日 */, 0x967B /* 本 */, 0x8CEA /* 語 */};
    // A double-byte character travels in one wParam with its lead byte high: 0x93FA is the byte
    // pair 93 FA that begins the string checked below.
    for (size_t i = 0; i < 3; ++i) {
        EXPECT_EQ(msgs[2 + i].message, WM_IME_CHAR) << i;
        EXPECT_EQ(msgs[2 + i].wParam, chars[i]) << i;
    }
    EXPECT_EQ(msgs[5].message, WM_IME_ENDCOMPOSITION);
    ASSERT_EQ(results.size(), 1u);
    EXPECT_EQ(results[0], "\x93\xfa\x96\x7b\x8c\xea" /* 日本語 */);
    EXPECT_EQ(ImmGetLostCharacterCount(ImmGetContext(wnd.GetSafeHwnd()), GCS_RESULTSTR), 0);
}

TEST_F(InputTest, TextWithoutAShiftJisCodeBecomesQuestionMarksAndIsCounted) {
    sendInputMethod(widget(), QString(), QString::fromUtf8("a\U0001F600\u0E01\xE3\x81\x82") /* a, emoji, Thai, あ */);
    ASSERT_EQ(results.size(), 1u);
    // Replacement goes by character, not by UTF-16 unit: the emoji is two units in the QString but
    // gives one question mark. So 'a' is one byte, the emoji and the Thai letter one '?' each, and
    // あ two bytes, five in all with two characters lost.
    EXPECT_EQ(results[0], "a??\x82\xa0");
    EXPECT_EQ(ImmGetLostCharacterCount(ImmGetContext(wnd.GetSafeHwnd()), GCS_RESULTSTR), 2);
}

TEST_F(InputTest, KeyTextThatIsNotSingleByteArrivesAsInputMethodText) {
    // A kana keyboard gives あ from a key: not a WM_CHAR, which only carries single bytes.
    sendKey(widget(), QEvent::KeyPress, Qt::Key_3, Qt::NoModifier, QString::fromUtf8("あ"));
    auto msgs = wnd.only({WM_KEYDOWN, WM_CHAR, WM_IME_STARTCOMPOSITION, WM_IME_COMPOSITION, WM_IME_ENDCOMPOSITION});
    // The key message still comes first, and the text follows only as a composition. The filter
    // leaves WM_IME_CHAR out, so the default handling's message for あ is not part of the four.
    ASSERT_EQ(msgs.size(), 4u);
    EXPECT_EQ(msgs[0].message, WM_KEYDOWN);
    EXPECT_EQ(msgs[1].message, WM_IME_STARTCOMPOSITION);
    EXPECT_EQ(msgs[2].message, WM_IME_COMPOSITION);
    EXPECT_EQ(msgs[3].message, WM_IME_ENDCOMPOSITION);
    ASSERT_EQ(results.size(), 1u);
    EXPECT_EQ(results[0], "\x82\xa0" /* あ */);
}

// The third row repeats the colon with empty text, so the virtual key has to come from the Qt key
// and not from the text. The size of 1 shows that the text of the other rows produces neither
// WM_CHAR nor a composition.
TEST_F(InputTest, CtrlColonAndCtrlCommaGiveTheirKeyCodesAndNoText) {
    const struct {
        int key;
        const char* text;
        WPARAM vk;
    } rows[] = {{Qt::Key_Colon, ":", VK_OEM_1}, {Qt::Key_Comma, ",", VK_OEM_COMMA}, {Qt::Key_Colon, "", VK_OEM_1}};
    for (const auto& row : rows) {
        wnd.seen.clear();
        sendKey(widget(), QEvent::KeyPress, row.key, Qt::ControlModifier, QString::fromLatin1(row.text));
        auto msgs = wnd.only({WM_KEYDOWN, WM_CHAR, WM_IME_STARTCOMPOSITION, WM_IME_COMPOSITION});
        ASSERT_EQ(msgs.size(), 1u) << row.vk;
        EXPECT_EQ(msgs[0].message, WM_KEYDOWN);
        EXPECT_EQ(msgs[0].wParam, row.vk);
        // The colon is pressed in two rows, so each press gets its release before the next row
        // begins.
        sendKey(widget(), QEvent::KeyRelease, row.key, Qt::ControlModifier, QString::fromLatin1(row.text));
    }
}

TEST_F(InputTest, CompositionInProgressIsReadableWithItsAttributesUntilCancelled) {
    QTextCharFormat target;
    target.setBackground(Qt::darkBlue);
    QTextCharFormat typed;
    typed.setFontUnderline(true);
    // Starts and lengths count characters of the preedit: the first two carry the background, the
    // last two the underline, and the cursor stands at 2, between them.
    const QList<QInputMethodEvent::Attribute> attributes{
        {QInputMethodEvent::TextFormat, 0, 2, target},
        {QInputMethodEvent::TextFormat, 2, 2, typed},
        {QInputMethodEvent::Cursor, 2, 1, QVariant()},
    };
    sendInputMethod(widget(), QString::fromUtf8("にほんご"), QString(), attributes);
    auto msgs = imeMessages(wnd);
    ASSERT_EQ(msgs.size(), 2u);
    EXPECT_EQ(msgs[0].message, WM_IME_STARTCOMPOSITION);
    EXPECT_EQ(msgs[1].message, WM_IME_COMPOSITION);
    // Compared whole, not masked: a composition in progress must not carry the result flag.
    EXPECT_EQ(msgs[1].lParam, static_cast<LPARAM>(GCS_COMPSTR | GCS_COMPATTR | GCS_CURSORPOS));
    const HWND hwnd = wnd.GetSafeHwnd();
    EXPECT_EQ(compositionString(hwnd, GCS_COMPSTR), "\x82\xc9\x82\xd9\x82\xf1\x82\xb2" /* にほんご */);
    // There is one attribute byte per Shift_JIS byte, not per character: two characters with a
    // background give four bytes of 1, two underlined ones four bytes of 0. The explicit length 8
    // is needed because the literal contains zeros.
    EXPECT_EQ(compositionString(hwnd, GCS_COMPATTR), std::string("\x01\x01\x01\x01\x00\x00\x00\x00", 8));
    // The cursor position is the return value itself, so no buffer is passed. It is converted from
    // characters to Shift_JIS bytes: position 2 after two double-byte characters becomes 4.
    EXPECT_EQ(ImmGetCompositionString(ImmGetContext(hwnd), GCS_CURSORPOS, nullptr, 0), 4);  // bytes, after ほ
    // Qt's event carries no reading of the text, so the answer is an empty string, 0, and not an
    // error.
    EXPECT_EQ(ImmGetCompositionString(ImmGetContext(hwnd), GCS_COMPREADSTR, nullptr, 0), 0);
    // A short buffer gets what fits.
    char two[2];
    // The return value is the number of bytes copied, 2 of the 8, and no terminator is written;
    // hence the string below is built with a length.
    EXPECT_EQ(ImmGetCompositionString(ImmGetContext(hwnd), GCS_COMPSTR, two, 2), 2);
    EXPECT_EQ(std::string(two, 2), "\x82\xc9");

    // The input method cancels: the composition ends without a result.
    wnd.seen.clear();
    sendInputMethod(widget(), QString(), QString());
    msgs = imeMessages(wnd);
    ASSERT_EQ(msgs.size(), 2u);
    EXPECT_EQ(msgs[0].message, WM_IME_COMPOSITION);
    // An lParam of 0 names no changed part, which tells the window that the composition has gone
    // without a result.
    EXPECT_EQ(msgs[0].lParam, 0);
    EXPECT_EQ(msgs[1].message, WM_IME_ENDCOMPOSITION);
    EXPECT_EQ(compositionString(hwnd, GCS_COMPSTR), "");
}

TEST_F(InputTest, ClosingTheInputMethodDisablesItsInputAndNotifies) {
    const HWND hwnd = wnd.GetSafeHwnd();
    const HIMC himc = ImmGetContext(hwnd);
    ASSERT_NE(himc, nullptr);
    EXPECT_TRUE(ImmGetOpenStatus(himc));
    EXPECT_TRUE(widget()->testAttribute(Qt::WA_InputMethodEnabled));

    // Leaves a composition open, so that closing has something to cancel; the start message is
    // then cleared away.
    sendInputMethod(widget(), QString::fromUtf8("か"), QString());
    wnd.seen.clear();
    EXPECT_TRUE(ImmSetOpenStatus(himc, FALSE));
    EXPECT_FALSE(ImmGetOpenStatus(himc));
    // The open status is mirrored in the widget's attribute, which is how Qt learns whether to
    // offer input-method events to it.
    EXPECT_FALSE(widget()->testAttribute(Qt::WA_InputMethodEnabled));
    auto msgs = wnd.only({WM_IME_COMPOSITION, WM_IME_ENDCOMPOSITION, WM_IME_NOTIFY});
    ASSERT_EQ(msgs.size(), 3u);  // the composition in progress is cancelled first
    EXPECT_EQ(msgs[0].lParam, 0);
    EXPECT_EQ(msgs[1].message, WM_IME_ENDCOMPOSITION);
    EXPECT_EQ(msgs[2].message, WM_IME_NOTIFY);
    EXPECT_EQ(msgs[2].wParam, IMN_SETOPENSTATUS);

    // Closed: nothing the input method sends reaches the window, and closing again notifies nobody.
    wnd.seen.clear();
    sendInputMethod(widget(), QString(), QString::fromUtf8("語"));
    // Closing what is already closed succeeds; only the notification is left out.
    EXPECT_TRUE(ImmSetOpenStatus(himc, FALSE));
    EXPECT_TRUE(wnd.only({WM_IME_STARTCOMPOSITION, WM_IME_COMPOSITION, WM_IME_NOTIFY}).empty());

    EXPECT_TRUE(ImmSetOpenStatus(himc, TRUE));
    EXPECT_TRUE(ImmGetOpenStatus(himc));
    // Nothing has been cleared since the second close, so the single notification is the one for
    // opening.
    EXPECT_EQ(wnd.only({WM_IME_NOTIFY}).size(), 1u);

    // A dead window's context answers nothing.
    RecordingWnd gone;
    ASSERT_TRUE(gone.Create("gone", RECT{0, 0, 10, 10}));
    // The handle is fetched while the window lives and used after it is destroyed. Both calls have
    // to notice that: the status reads as closed, and the string read gives the error code, which
    // differs from the 0 of an empty string.
    const HIMC goneContext = ImmGetContext(gone.GetSafeHwnd());
    gone.DestroyWindow();
    EXPECT_FALSE(ImmGetOpenStatus(goneContext));
    EXPECT_EQ(ImmGetCompositionString(goneContext, GCS_RESULTSTR, nullptr, 0), IMM_ERROR_GENERAL);
}

TEST_F(InputTest, AResultEmptiesTheCompositionBeforeItArrives) {
    sendInputMethod(widget(), QString::fromUtf8("にほんご"), QString());
    wnd.seen.clear();
    // The preedit above already added an entry, so without this results[0] would be the old
    // composition text.
    results.clear();
    sendInputMethod(widget(), QString(), QString::fromUtf8("日本語"));
    auto msgs = wnd.only({WM_IME_COMPOSITION, WM_IME_ENDCOMPOSITION});
    ASSERT_EQ(msgs.size(), 3u);
    // First the composition is said to be empty, so the window repaints its row without it...
    EXPECT_EQ(msgs[0].lParam, 0);
    // The handler read this during the message with lParam 0. Empty here means the stored
    // composition was cleared before the message went out, not after it.
    EXPECT_EQ(results[0], "");
    // ...then the result arrives while the composition reads empty.
    EXPECT_EQ(msgs[1].lParam & GCS_RESULTSTR, static_cast<LPARAM>(GCS_RESULTSTR));
    EXPECT_EQ(results[1], "\x93\xfa\x96\x7b\x8c\xea" /* 日本語 */);
    EXPECT_EQ(msgs[2].message, WM_IME_ENDCOMPOSITION);
}

TEST_F(InputTest, TheInputMethodsOwnKeyOpensItWhenTheProgramClosedIt) {
    const HIMC himc = ImmGetContext(wnd.GetSafeHwnd());
    // Open, the key is the input method's: the window sees it as any key.
    sendKey(widget(), QEvent::KeyPress, Qt::Key_Zenkaku_Hankaku, Qt::NoModifier, QString());
    EXPECT_TRUE(wnd.only({WM_IME_NOTIFY}).empty());
    ASSERT_TRUE(ImmSetOpenStatus(himc, FALSE));
    // Closed, other keys reach the window as keys and leave it closed.
    wnd.seen.clear();
    sendKey(widget(), QEvent::KeyPress, Qt::Key_A, Qt::NoModifier, "a");
    EXPECT_EQ(wnd.only({WM_CHAR}).size(), 1u);
    EXPECT_FALSE(ImmGetOpenStatus(himc));
    const int keys[] = {Qt::Key_Zenkaku_Hankaku, Qt::Key_Kanji, Qt::Key_Henkan, Qt::Key_Hiragana_Katakana};
    for (const int key : keys) {
        // The key of the previous pass opened the input method, so each pass closes it again. The
        // recorder is cleared only afterwards, because closing sends a WM_IME_NOTIFY of its own.
        ASSERT_TRUE(ImmSetOpenStatus(himc, FALSE));
        wnd.seen.clear();
        sendKey(widget(), QEvent::KeyPress, key, Qt::NoModifier, QString());
        EXPECT_TRUE(ImmGetOpenStatus(himc)) << key;
        EXPECT_TRUE(widget()->testAttribute(Qt::WA_InputMethodEnabled)) << key;
        const auto msgs = wnd.only({WM_IME_NOTIFY, WM_KEYDOWN});
        ASSERT_EQ(msgs.size(), 1u) << key;  // the key opened it and went no further
        EXPECT_EQ(msgs[0].message, WM_IME_NOTIFY);
        EXPECT_EQ(msgs[0].wParam, IMN_SETOPENSTATUS);
    }
}

// Builds a RECONVERTSTRING in the layout the IMM call expects: the header, then the text, then a
// zero byte. For the four bytes of 日本 that is 32 + 4 + 1 = 37 bytes.
std::vector<char> reconvertBlock(const std::string& text) {
    std::vector<char> block(sizeof(RECONVERTSTRING) + text.size() + 1, '\0');
    const DWORD n = static_cast<DWORD>(text.size());
    // The string offset counts from the start of the block, while the composition and target
    // offsets count from the start of the string. Both are 0 with length n, so the whole text is
    // offered for conversion.
    RECONVERTSTRING rs{static_cast<DWORD>(block.size()), 0, n, sizeof(RECONVERTSTRING), n, 0, n, 0};
    std::memcpy(block.data(), &rs, sizeof rs);
    std::memcpy(block.data() + sizeof rs, text.data(), text.size());
    return block;
}

TEST_F(InputTest, ReconversionOffersTheTextAndTheConversionKeyAsksForIt) {
    const HWND hwnd = wnd.GetSafeHwnd();
    const HIMC himc = ImmGetContext(hwnd);
    std::vector<char> block = reconvertBlock("\x93\xfa\x96\x7b" /* 日本 */);
    EXPECT_TRUE(ImmSetCompositionString(himc, SCS_SETRECONVERTSTRING, block.data(), static_cast<DWORD>(block.size()),
                                        nullptr, 0));
    // The constructor names the properties wanted, and the widget's handler fills in their values
    // during sendEvent.
    QInputMethodQueryEvent query(Qt::ImSurroundingText | Qt::ImCurrentSelection | Qt::ImEnabled);
    QCoreApplication::sendEvent(widget(), &query);
    EXPECT_EQ(query.value(Qt::ImSurroundingText).toString(), QString::fromUtf8("日本"));
    // The selection is the composition part of the block, which here covers the whole text; the
    // two answers would differ for a block that marks only a part.
    EXPECT_EQ(query.value(Qt::ImCurrentSelection).toString(), QString::fromUtf8("日本"));
    EXPECT_TRUE(query.value(Qt::ImEnabled).toBool());

    // Blocks whose lengths reach outside what was handed over are refused.
    std::vector<char> bad = block;
    // Only the length inside the block is wrong; the size passed to the call is right, so the
    // check has to compare the two.
    reinterpret_cast<RECONVERTSTRING*>(bad.data())->dwStrLen = 1000;
    EXPECT_FALSE(ImmSetCompositionString(himc, SCS_SETRECONVERTSTRING, bad.data(), static_cast<DWORD>(bad.size()),
                                         nullptr, 0));
    // The block is intact, but 16 bytes do not even hold its 32-byte header. The size argument
    // must limit what is read, not the dwSize inside the block.
    EXPECT_FALSE(ImmSetCompositionString(himc, SCS_SETRECONVERTSTRING, block.data(), 16, nullptr, 0));
    bad = block;
    // Offset 3 lies inside the four-byte string, yet 3 + 4 = 7 reaches past its end, so offset and
    // length must be checked as a sum. The query command is used here to show that it checks
    // blocks too.
    reinterpret_cast<RECONVERTSTRING*>(bad.data())->dwCompStrOffset = 3;  // past the string with its length
    EXPECT_FALSE(ImmSetCompositionString(himc, SCS_QUERYRECONVERTSTRING, bad.data(), static_cast<DWORD>(bad.size()),
                                         nullptr, 0));

    wnd.seen.clear();
    sendKey(widget(), QEvent::KeyPress, Qt::Key_Henkan, Qt::NoModifier, QString());
    auto msgs = wnd.only({WM_KEYDOWN, WM_IME_REQUEST});
    // The input method is open here, so the conversion key reaches the window first and the
    // request follows. While it is closed, the same key opens it and sends no WM_KEYDOWN.
    ASSERT_EQ(msgs.size(), 2u);
    EXPECT_EQ(msgs[0].wParam, VK_CONVERT);
    EXPECT_EQ(msgs[1].message, WM_IME_REQUEST);
    EXPECT_EQ(msgs[1].wParam, IMR_RECONVERTSTRING);
}

TEST_F(InputTest, CompositionWindowAndFontReachTheInputMethod) {
    const HIMC himc = ImmGetContext(wnd.GetSafeHwnd());
    COMPOSITIONFORM form{CFS_POINT, POINT{30, 40}, RECT{}};
    EXPECT_TRUE(ImmSetCompositionWindow(himc, &form));
    LOGFONT font{};
    // A negative LOGFONT height is the character height itself, so this asks for 18 pixels.
    font.lfHeight = -18;
    EXPECT_TRUE(ImmSetCompositionFont(himc, &font));
    QInputMethodQueryEvent query(Qt::ImCursorRectangle);
    QCoreApplication::sendEvent(widget(), &query);
    // The rectangle joins both calls: its corner comes from the composition window, its height
    // from the font, and it is one pixel wide like a caret.
    EXPECT_EQ(query.value(Qt::ImCursorRectangle).toRect(), QRect(30, 40, 1, 18));
    COMPOSITIONFORM back{};
    EXPECT_TRUE(ImmGetCompositionWindow(himc, &back));
    EXPECT_EQ(back.ptCurrentPos.y, 40);
}

// ---- Mouse, wheel, context menu, pointer ---------------------------------------------------------

class MouseTest : public ::testing::Test {
protected:
    // The positions are chosen for the sums in the tests: `top` begins at screen (100, 100), so a
    // point in `a` is 100 further on the screen in both directions, and `b` begins 60 to the right
    // of `a`.
    void SetUp() override {
        ASSERT_TRUE(top.Create("top", RECT{100, 100, 300, 200}));
        ASSERT_TRUE(a.Create("a", RECT{0, 0, 50, 50}, &top));
        ASSERT_TRUE(b.Create("b", RECT{60, 0, 110, 50}, &top));
        a.ShowWindow(SW_SHOW);
        b.ShowWindow(SW_SHOW);
        top.ShowWindow(SW_SHOW);
        QApplication::setActiveWindow(top.GetWidget());
    }
    void TearDown() override {
        // The capture belongs to the program, not to a window, and a test may end while `b` still
        // holds it; left alone, it could reach into the next test.
        ReleaseCapture();
        // `a` and `b` are child windows of `top` and are destroyed with it.
        top.DestroyWindow();
    }
    RecordingWnd top, a, b;
};

TEST_F(MouseTest, ADragWithCaptureKeepsReachingTheWindowOutsideIt) {
    a.onMessage = [this](UINT message, WPARAM, LPARAM) {
        if (message == WM_LBUTTONDOWN) a.SetCapture();
        if (message == WM_LBUTTONUP) ReleaseCapture();
        return false;
    };
    sendMouse(a.GetWidget(), QEvent::MouseButtonPress, QPoint(10, 10), Qt::LeftButton, Qt::LeftButton);
    EXPECT_EQ(GetCapture(), a.GetSafeHwnd());
    EXPECT_EQ(CWnd::GetCapture(), &a);
    // Over b, then over nothing of ours but b's own coordinates far beyond it.
    sendMouse(b.GetWidget(), QEvent::MouseMove, QPoint(5, 5), Qt::NoButton, Qt::LeftButton);
    sendMouse(b.GetWidget(), QEvent::MouseMove, QPoint(300, -20), Qt::NoButton, Qt::LeftButton);
    sendMouse(b.GetWidget(), QEvent::MouseButtonRelease, QPoint(300, -20), Qt::LeftButton, Qt::NoButton);
    // Not even WM_SETCURSOR may reach `b`: while the capture is held, the window under the pointer
    // takes no part.
    EXPECT_TRUE(b.only({WM_MOUSEMOVE, WM_LBUTTONUP, WM_SETCURSOR}).empty());
    auto msgs = a.only({WM_MOUSEMOVE, WM_LBUTTONUP, WM_CAPTURECHANGED});
    ASSERT_EQ(msgs.size(), 4u);
    EXPECT_EQ(msgs[0].message, WM_MOUSEMOVE);
    // The event was sent to `b` at (5, 5); in the coordinates of `a` that is 5 + 60 = 65 across
    // and 5 down.
    EXPECT_EQ(GET_X_LPARAM(msgs[0].lParam), 65);
    EXPECT_EQ(GET_Y_LPARAM(msgs[0].lParam), 5);
    EXPECT_EQ(msgs[0].wParam, MK_LBUTTON);
    EXPECT_EQ(GET_X_LPARAM(msgs[1].lParam), 360);
    // Positions outside the window may be negative, so the words must be read as signed: 300 + 60
    // = 360 across, but -20 stays -20.
    EXPECT_EQ(GET_Y_LPARAM(msgs[1].lParam), -20);
    EXPECT_EQ(msgs[2].message, WM_LBUTTONUP);
    // The handler releases the capture while WM_LBUTTONUP is being handled, so the change is
    // recorded after it. Its lParam is 0 because no window takes over.
    EXPECT_EQ(msgs[3].message, WM_CAPTURECHANGED);
    EXPECT_EQ(msgs[3].lParam, 0);
    EXPECT_EQ(GetCapture(), nullptr);

    // Released: b's pointer messages are b's again, each announced with WM_SETCURSOR.
    sendMouse(b.GetWidget(), QEvent::MouseMove, QPoint(5, 6), Qt::NoButton, Qt::NoButton);
    auto own = b.only({WM_SETCURSOR, WM_MOUSEMOVE});
    ASSERT_EQ(own.size(), 2u);
    EXPECT_EQ(own[0].message, WM_SETCURSOR);
    EXPECT_EQ(reinterpret_cast<HWND>(own[0].wParam), b.GetSafeHwnd());
    // The low word is the hit-test code, the high word the mouse message that caused the question.
    EXPECT_EQ(own[0].lParam, MAKELPARAM(HTCLIENT, WM_MOUSEMOVE));

    // Taking the capture from another window tells that window who took it.
    a.SetCapture();
    b.SetCapture();
    auto changed = a.only({WM_CAPTURECHANGED});
    // `a.seen` is never cleared in this test, so the first entry is the release at the end of the
    // drag and the second is the one that names `b`.
    ASSERT_EQ(changed.size(), 2u);
    EXPECT_EQ(reinterpret_cast<HWND>(changed[1].lParam), b.GetSafeHwnd());
}

TEST_F(MouseTest, WheelCarriesItsDeltaKeysAndScreenPointAndGoesUpToTheParent) {
    const QPoint local(12, 7);
    const QPoint global = a.GetWidget()->mapToGlobal(local);
    // One step forward and two back: the negative delta shows that the high word of wParam is read
    // as signed.
    for (int delta : {WHEEL_DELTA, -2 * WHEEL_DELTA}) {
        QWheelEvent e(QPointF(local), QPointF(global), QPoint(), QPoint(0, delta), Qt::NoButton, Qt::ControlModifier,
                      Qt::NoScrollPhase, false);
        QCoreApplication::sendEvent(a.GetWidget(), &e);
    }
    auto msgs = a.only({WM_MOUSEWHEEL});
    ASSERT_EQ(msgs.size(), 2u);
    EXPECT_EQ(GET_KEYSTATE_WPARAM(msgs[0].wParam), MK_CONTROL);
    EXPECT_EQ(GET_WHEEL_DELTA_WPARAM(msgs[0].wParam), WHEEL_DELTA);
    EXPECT_EQ(GET_WHEEL_DELTA_WPARAM(msgs[1].wParam), -2 * WHEEL_DELTA);
    // The wheel carries screen coordinates, unlike the button and move messages, which carry
    // client ones. Here (12, 7) becomes (112, 107).
    EXPECT_EQ(GET_X_LPARAM(msgs[0].lParam), global.x());
    EXPECT_EQ(GET_Y_LPARAM(msgs[0].lParam), global.y());
    EXPECT_EQ(global, QPoint(112, 107));
    // Not handled by the child: the default procedure hands it to the parent.
    EXPECT_EQ(top.only({WM_MOUSEWHEEL}).size(), 2u);
}

TEST_F(MouseTest, ContextMenuComesFromTheRightButtonAndTheMenuKey) {
    sendMouse(a.GetWidget(), QEvent::MouseButtonPress, QPoint(7, 8), Qt::RightButton, Qt::RightButton);
    sendMouse(a.GetWidget(), QEvent::MouseButtonRelease, QPoint(7, 8), Qt::RightButton, Qt::NoButton);
    QContextMenuEvent qtOwn(QContextMenuEvent::Mouse, QPoint(7, 8), a.GetWidget()->mapToGlobal(QPoint(7, 8)));
    QCoreApplication::sendEvent(a.GetWidget(), &qtOwn);  // no second menu from Qt's own event
    auto menus = a.only({WM_CONTEXTMENU});
    ASSERT_EQ(menus.size(), 1u);
    EXPECT_EQ(reinterpret_cast<HWND>(menus[0].wParam), a.GetSafeHwnd());
    EXPECT_EQ(GET_X_LPARAM(menus[0].lParam), 107);
    EXPECT_EQ(GET_Y_LPARAM(menus[0].lParam), 108);
    EXPECT_EQ(top.only({WM_CONTEXTMENU}).size(), 1u);  // unhandled: the parent is asked

    a.seen.clear();
    sendKey(a.GetWidget(), QEvent::KeyPress, Qt::Key_Menu, Qt::NoModifier, QString());
    sendKey(a.GetWidget(), QEvent::KeyRelease, Qt::Key_Menu, Qt::NoModifier, QString());
    menus = a.only({WM_CONTEXTMENU});
    ASSERT_EQ(menus.size(), 1u);
    // A menu asked for from the keyboard has no pointer position, which -1, -1 tells the window.
    // Press and release together ask only once.
    EXPECT_EQ(GET_X_LPARAM(menus[0].lParam), -1);
    EXPECT_EQ(GET_Y_LPARAM(menus[0].lParam), -1);
}

TEST_F(MouseTest, SetCursorGivesTheWindowItsShapeAndShowCursorCounts) {
    EXPECT_NE(LoadCursor(nullptr, IDC_IBEAM), nullptr);
    EXPECT_EQ(LoadCursor(nullptr, "NOSUCHCURSOR"), nullptr);
    // Returning true ends the handling of WM_SETCURSOR; passed on, the default would put the arrow
    // back, as it does for `b` below.
    a.onMessage = [](UINT message, WPARAM, LPARAM lParam) {
        if (message != WM_SETCURSOR || LOWORD(lParam) != HTCLIENT) return false;
        SetCursor(LoadCursor(nullptr, IDC_IBEAM));
        return true;
    };
    sendMouse(a.GetWidget(), QEvent::MouseMove, QPoint(3, 3), Qt::NoButton, Qt::NoButton);
    EXPECT_EQ(a.GetWidget()->cursor().shape(), Qt::IBeamCursor);
    // The handles can be compared because loading the same predefined cursor again gives the same
    // handle.
    EXPECT_EQ(GetCursor(), LoadCursor(nullptr, IDC_IBEAM));
    sendMouse(b.GetWidget(), QEvent::MouseMove, QPoint(3, 3), Qt::NoButton, Qt::NoButton);
    EXPECT_EQ(b.GetWidget()->cursor().shape(), Qt::ArrowCursor);  // the default: the arrow

    // ShowCursor returns a running count, and the pointer shows only while that is 0 or more. Two
    // hides reach -2, so the first show gives -1 and the pointer stays hidden until the second.
    EXPECT_EQ(ShowCursor(FALSE), -1);
    ASSERT_NE(QGuiApplication::overrideCursor(), nullptr);
    EXPECT_EQ(QGuiApplication::overrideCursor()->shape(), Qt::BlankCursor);
    EXPECT_EQ(ShowCursor(FALSE), -2);
    EXPECT_EQ(ShowCursor(TRUE), -1);
    EXPECT_NE(QGuiApplication::overrideCursor(), nullptr);
    EXPECT_EQ(ShowCursor(TRUE), 0);
    EXPECT_EQ(QGuiApplication::overrideCursor(), nullptr);

    ASSERT_TRUE(SetCursorPos(150, 160));
    POINT p{};
    ASSERT_TRUE(GetCursorPos(&p));
    EXPECT_EQ(p.x, 150);
    EXPECT_EQ(p.y, 160);
}

TEST_F(MouseTest, TheWaitCursorShowsWhileAnyWaitCursorLivesAndTheWindowsShapeComesBackAfterTheLast) {
    a.onMessage = [](UINT message, WPARAM, LPARAM lParam) {
        if (message != WM_SETCURSOR || LOWORD(lParam) != HTCLIENT) return false;
        SetCursor(LoadCursor(nullptr, IDC_IBEAM));
        return true;
    };
    // Gives the widget its I-beam before any wait begins, so the check after the last wait has a
    // shape to find again.
    sendMouse(a.GetWidget(), QEvent::MouseMove, QPoint(3, 3), Qt::NoButton, Qt::NoButton);
    auto shown = [] {
        const QCursor* c = QGuiApplication::overrideCursor();
        return c ? c->shape() : Qt::LastCursor;  // LastCursor: no shape over the windows' own
    };
    ASSERT_EQ(shown(), Qt::LastCursor);
    {
        CWaitCursor outer;
        EXPECT_EQ(shown(), Qt::WaitCursor);
        {
            CWaitCursor inner;
            a.BeginWaitCursor();
            // Three waits are open at this point: outer, inner and the explicit begin. The end
            // below and the inner destructor bring that down to one, which must still show the
            // hourglass.
            EXPECT_EQ(shown(), Qt::WaitCursor);
            a.EndWaitCursor();
        }
        EXPECT_EQ(shown(), Qt::WaitCursor) << "the outer one still lives";
        // A hidden pointer stays hidden; shown again, it is the hourglass again.
        ShowCursor(FALSE);
        EXPECT_EQ(shown(), Qt::BlankCursor);
        ShowCursor(TRUE);
        EXPECT_EQ(shown(), Qt::WaitCursor);
        // Restoring only shows the shape again and does not count as another wait; otherwise the
        // pointer would not come back when `outer` goes.
        outer.Restore();
        EXPECT_EQ(shown(), Qt::WaitCursor);
    }
    EXPECT_EQ(shown(), Qt::LastCursor) << "the pointer comes back when the last one goes";
    // The wait shape lies over the widget's own cursor as Qt's override and leaves that cursor
    // unchanged.
    EXPECT_EQ(a.GetWidget()->cursor().shape(), Qt::IBeamCursor);

    // An end without a begin is ignored, so the next wait still shows and ends.
    a.EndWaitCursor();
    EXPECT_EQ(shown(), Qt::LastCursor);
    a.BeginWaitCursor();
    EXPECT_EQ(shown(), Qt::WaitCursor);
    a.RestoreWaitCursor();
    a.EndWaitCursor();
    EXPECT_EQ(shown(), Qt::LastCursor);
}

// ---- Activation ------------------------------------------------------------------------------------

// Answers WM_MOUSEACTIVATE as a test row says.
class ClickWnd : public RecordingWnd {
public:
    LRESULT answer = MA_ACTIVATE;

protected:
    // `answer` is read at each click, so a test can change it between clicks on the same window.
    int OnMouseActivate(CWnd*, UINT, UINT) override { return static_cast<int>(answer); }
};

// Starts with `one` active and `two` inactive. Both recorders are cleared after that, so the
// messages of showing and activating the windows do not enter the counts.
class ActivationTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(one.Create("one", RECT{0, 0, 100, 100}));
        ASSERT_TRUE(two.Create("two", RECT{200, 0, 300, 100}));
        one.ShowWindow(SW_SHOW);
        two.ShowWindow(SW_SHOW);
        QApplication::setActiveWindow(one.GetWidget());
        one.seen.clear();
        two.seen.clear();
    }
    void TearDown() override {
        one.DestroyWindow();
        two.DestroyWindow();
    }
    static std::vector<Seen> activations(const RecordingWnd& w) {
        return w.only({WM_ACTIVATE, WM_NCACTIVATE, WM_ACTIVATEAPP, WM_MOUSEACTIVATE, WM_LBUTTONDOWN});
    }
    RecordingWnd one;
    ClickWnd two;
};

TEST_F(ActivationTest, SwitchingWindowsNamesTheOtherWindowOnBothSides) {
    QApplication::setActiveWindow(two.GetWidget());
    auto lost = activations(one);
    // The filter also takes WM_ACTIVATEAPP, so a size of 2 shows that a switch between the
    // program's own windows does not send it.
    ASSERT_EQ(lost.size(), 2u);
    EXPECT_EQ(lost[0].message, WM_NCACTIVATE);
    EXPECT_EQ(lost[0].wParam, static_cast<WPARAM>(FALSE));
    EXPECT_EQ(lost[1].message, WM_ACTIVATE);
    EXPECT_EQ(LOWORD(lost[1].wParam), WA_INACTIVE);
    EXPECT_EQ(reinterpret_cast<HWND>(lost[1].lParam), two.GetSafeHwnd());
    auto got = activations(two);
    ASSERT_EQ(got.size(), 2u);
    EXPECT_EQ(got[0].message, WM_NCACTIVATE);
    EXPECT_EQ(got[0].wParam, static_cast<WPARAM>(TRUE));
    EXPECT_EQ(LOWORD(got[1].wParam), WA_ACTIVE);
    EXPECT_EQ(reinterpret_cast<HWND>(got[1].lParam), one.GetSafeHwnd());

    // The program loses the activation to another one: every top-level window hears it.
    one.seen.clear();
    two.seen.clear();
    // No active window stands for another program having taken the activation.
    QApplication::setActiveWindow(nullptr);
    ASSERT_EQ(one.only({WM_ACTIVATEAPP}).size(), 1u);
    EXPECT_EQ(one.only({WM_ACTIVATEAPP})[0].wParam, static_cast<WPARAM>(FALSE));
    got = two.only({WM_ACTIVATE, WM_ACTIVATEAPP});
    // `two` was the active window, so it is deactivated first and only then hears of the program.
    // The lParam is 0 because the window taking over is not one of the program's.
    ASSERT_EQ(got.size(), 2u);
    EXPECT_EQ(LOWORD(got[0].wParam), WA_INACTIVE);
    EXPECT_EQ(got[0].lParam, 0);
    EXPECT_EQ(got[1].message, WM_ACTIVATEAPP);

    // And gets it back: WM_ACTIVATEAPP first, then the window, whose other window is none of ours.
    one.seen.clear();
    two.seen.clear();
    QApplication::setActiveWindow(one.GetWidget());
    got = one.only({WM_ACTIVATEAPP, WM_ACTIVATE});
    ASSERT_EQ(got.size(), 2u);
    EXPECT_EQ(got[0].message, WM_ACTIVATEAPP);
    EXPECT_EQ(got[0].wParam, static_cast<WPARAM>(TRUE));
    EXPECT_EQ(LOWORD(got[1].wParam), WA_ACTIVE);
    EXPECT_EQ(got[1].lParam, 0);
    // `two` is told that the program is active again although it is not the window being
    // activated.
    EXPECT_EQ(two.only({WM_ACTIVATEAPP}).size(), 1u);
}

TEST_F(ActivationTest, AClickOnAnInactiveWindowAsksWhetherItActivatesAndCounts) {
    struct Row {
        LRESULT answer;
        bool activates;
        bool clickArrives;
    };
    // The four answers combine two separate questions: whether the click activates the window, and
    // whether the press is still delivered afterwards.
    const Row rows[] = {
        {MA_ACTIVATE, true, true},
        {MA_ACTIVATEANDEAT, true, false},
        {MA_NOACTIVATE, false, true},
        {MA_NOACTIVATEANDEAT, false, false},
    };
    for (const Row& row : rows) {
        // A row that activated `two` would leave it active and the next click would ask nothing,
        // so `one` is made active again. The recorder is cleared after this because the switch
        // itself sends messages to `two`.
        QApplication::setActiveWindow(one.GetWidget());
        two.seen.clear();
        two.answer = row.answer;
        sendMouse(two.GetWidget(), QEvent::MouseButtonPress, QPoint(5, 5), Qt::LeftButton, Qt::LeftButton);
        sendMouse(two.GetWidget(), QEvent::MouseButtonRelease, QPoint(5, 5), Qt::LeftButton, Qt::NoButton);
        auto msgs = activations(two);
        ASSERT_FALSE(msgs.empty()) << row.answer;
        // The question has to come before any activation message, since its answer decides whether
        // there is one.
        EXPECT_EQ(msgs[0].message, WM_MOUSEACTIVATE) << row.answer;
        EXPECT_EQ(reinterpret_cast<HWND>(msgs[0].wParam), two.GetSafeHwnd());
        EXPECT_EQ(msgs[0].lParam, MAKELPARAM(HTCLIENT, WM_LBUTTONDOWN));
        auto act = two.only({WM_ACTIVATE});
        EXPECT_EQ(act.size(), row.activates ? 1u : 0u) << row.answer;
        if (row.activates && !act.empty()) {
            // A click is told apart from other ways of activating, which give WA_ACTIVE.
            EXPECT_EQ(LOWORD(act[0].wParam), WA_CLICKACTIVE);
            EXPECT_EQ(reinterpret_cast<HWND>(act[0].lParam), one.GetSafeHwnd());
        }
        EXPECT_EQ(two.only({WM_LBUTTONDOWN}).size(), row.clickArrives ? 1u : 0u) << row.answer;
    }
}

}  // namespace
