// The demonstration window driven as a user would: typed characters, committed input-method text and
// the scroll bar. It leaves a screenshot in the build folder for a person to look at.
#include <cstdio>
#include <string>

#include <QCoreApplication>
#include <QImage>
#include <QInputMethodEvent>
#include <QScrollBar>

#include <gtest/gtest.h>

#include "platform/ui/demo/demo_wnd.h"
#include "platform/ui/scrolling/caret.h"
#include "platform/ui/scrolling/tests/scrollbar_support.h"
#include "platform/ui/tests/wnd_support.h"

namespace {

// True when the row band holds dark pixels: something was written there.
bool hasInk(const QImage& image, int top, int height) {
    for (int y = top; y < top + height && y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x)
            if (qGray(image.pixel(x, y)) < 100) return true;
    return false;
}

TEST(DemoTest, ShowsJapaneseTextWithACaretTakesTypingAndInputMethodTextAndScrolls) {
    CDemoWnd wnd;
    ASSERT_TRUE(wnd.CreateDemo(RECT{0, 0, 480, 240}, false));
    wnd.ShowWindow(SW_SHOW);
    QWidget* widget = wnd.GetWidget();
    widget->activateWindow();
    wnd.SetFocus();
    QCoreApplication::processEvents();
    ASSERT_EQ(CWnd::GetFocus(), &wnd);
    SetCaretBlinkTime(INFINITE);  // the screenshot shows the caret, not a blink phase

    // Typed characters arrive as WM_CHAR and land at the end of the text.
    sendKey(widget, QEvent::KeyPress, Qt::Key_A, Qt::ShiftModifier, QStringLiteral("A"));
    sendKey(widget, QEvent::KeyPress, Qt::Key_Z, Qt::NoModifier, QStringLiteral("z"));
    sendKey(widget, QEvent::KeyPress, Qt::Key_Backspace, Qt::NoModifier, QStringLiteral("\b"));
    sendKey(widget, QEvent::KeyPress, Qt::Key_Space, Qt::NoModifier, QStringLiteral(" "));
    EXPECT_EQ(wnd.lines().back().substr(wnd.lines().back().size() - 2), "A ");
    // The keys' pass of the loop ends: what they changed is painted now.
    QCoreApplication::sendPostedEvents();

    // Committed input-method text arrives as a composition result in Shift-JIS.
    QInputMethodEvent commit;
    commit.setCommitString(QString::fromUtf8("\xe5\x85\xa5\xe5\x8a\x9b" /* 入力 */));
    QCoreApplication::sendEvent(widget, &commit);
    const std::string& last = wnd.lines().back();
    ASSERT_GE(last.size(), 4u);
    EXPECT_EQ(last.substr(last.size() - 4), "\x93\xfc\x97\xcd" /* 入力 */);

    // The scroll bar moves the text by lines through ScrollWindowEx.
    QScrollBar* bar = widget->findChild<QScrollBar*>();
    ASSERT_NE(bar, nullptr);
    const int top = wnd.topLine();
    ASSERT_GT(top, 0) << "typing at the end scrolled the last line into view";
    auto click = [&](QStyle::SubControl arrow) {
        sendMouse(bar, QEvent::MouseButtonPress, partOf(bar, arrow), Qt::LeftButton, Qt::LeftButton);
        sendMouse(bar, QEvent::MouseButtonRelease, partOf(bar, arrow), Qt::LeftButton, Qt::NoButton);
    };
    const QImage& image = *BackingImageOf(&wnd);
    const int pitch = wnd.linePitch();
    const QImage before = image.copy();
    click(QStyle::SC_ScrollBarSubLine);
    EXPECT_EQ(wnd.topLine(), top - 1);
    EXPECT_EQ(bar->value(), top - 1);
    // The rows moved down by one pitch, and the line above them was painted into the uncovered row.
    EXPECT_EQ(image.copy(0, pitch, image.width(), 3 * pitch), before.copy(0, 0, image.width(), 3 * pitch));
    EXPECT_NE(image.copy(0, 0, image.width(), pitch), before.copy(0, 0, image.width(), pitch));
    click(QStyle::SC_ScrollBarAddLine);
    click(QStyle::SC_ScrollBarAddLine);
    EXPECT_EQ(wnd.topLine(), top) << "not beyond the end";
    EXPECT_EQ(image, before);
    sendKey(widget, QEvent::KeyPress, Qt::Key_Return, Qt::NoModifier, QStringLiteral("\r"));
    sendKey(widget, QEvent::KeyPress, Qt::Key_O, Qt::NoModifier, QStringLiteral("o"));
    sendKey(widget, QEvent::KeyPress, Qt::Key_K, Qt::NoModifier, QStringLiteral("k"));
    EXPECT_EQ(wnd.lines().back(), "ok");
    EXPECT_EQ(wnd.topLine(), top + 1);
    UpdateWindow(wnd.GetSafeHwnd());

    // What Qt shows: text in every row, and the caret inverted after the last character.
    const QImage shot = widget->grab().toImage().convertToFormat(QImage::Format_RGB32);
    for (int row = 0; row + wnd.linePitch() <= image.height(); row += wnd.linePitch())
        EXPECT_TRUE(hasInk(image, row, wnd.linePitch())) << row;
    const POINT caret = wnd.caretPoint();
    EXPECT_EQ(CWnd::GetCaretPos().x, caret.x);
    EXPECT_EQ(CWnd::GetCaretPos().y, caret.y);
    EXPECT_EQ(shot.pixel(caret.x, caret.y + 2) & 0xFFFFFF, ~image.pixel(caret.x, caret.y + 2) & 0xFFFFFF);

    const std::string path = std::string(ZUKA_DEMO_SHOT_DIR) + "/ui_demo.png";
    ASSERT_TRUE(shot.save(QString::fromStdString(path)));
    std::printf("screenshot of the demonstration window: %s\n", path.c_str());
    wnd.DestroyWindow();
}

}  // namespace
