// The clipboard as the views use it: formats registered by name, box text under its own format,
// Shift-JIS text for other programs as UTF-8, and the box-drag payload.
#include <cstring>
#include <string>

#include <QClipboard>
#include <QGuiApplication>
#include <QMimeData>

#include <gtest/gtest.h>

#include "platform/ui/clipboard/clipboard.h"
#include "platform/ui/window/winapp.h"
#include "zkutil/zkutil.h"

namespace {

HGLOBAL blockOf(const std::string& bytes) { return GlobalFromBytes(bytes.c_str(), bytes.size() + 1); }

// Puts the text on the clipboard as CF_TEXT and gives what other programs read of it.
QByteArray CopiedForOtherPrograms(const std::string& text) {
    if (!OpenClipboard(nullptr)) return "not opened";
    EmptyClipboard();
    const bool given = SetClipboardData(CF_TEXT, blockOf(text)) != nullptr;
    CloseClipboard();
    const QMimeData* data = QGuiApplication::clipboard()->mimeData();
    if (!given || !data) return "not given";
    return data->data("text/plain;charset=utf-8");
}

std::string textOf(HANDLE block) {
    const auto* p = static_cast<const char*>(GlobalLock(block));
    return p ? std::string(p, strnlen(p, GlobalSize(block))) : std::string("<none>");
}

TEST(ClipboardFormats, NamesMapToTheirMimeTypesAndKeepTheirNumbers) {
    const UINT box = RegisterClipboardFormat("CF_BOX_TEXT");
    const UINT logical = RegisterClipboardFormat("CF_LOGICAL_TEXT");
    EXPECT_GE(box, 0xC000u);
    EXPECT_NE(box, logical);
    EXPECT_EQ(RegisterClipboardFormat("cf_box_text"), box);
    EXPECT_EQ(ClipboardFormatMimeType(box), "application/x-zuka-cf-box-text");
    EXPECT_EQ(ClipboardFormatMimeType(logical), "application/x-zuka-cf-logical-text");
    EXPECT_EQ(ClipboardFormatMimeType(CF_TEXT), "text/plain;charset=utf-8");
    // A name that cannot be a MIME type is no format.
    for (const char* bad : {"", "a b", "x/y", "\x82\xa0" /* あ */, "a;charset=x"})
        EXPECT_EQ(RegisterClipboardFormat(bad), 0u) << bad;
}

TEST(Clipboard, BoxTextUnderItsRegisteredFormatReadsBack) {
    const UINT box = RegisterClipboardFormat("CF_BOX_TEXT");
    const std::string text = "ab\r\n\x82\xa0\x82\xa2\r\n" /* あい */;
    ASSERT_TRUE(OpenClipboard(nullptr));
    ASSERT_TRUE(EmptyClipboard());
    EXPECT_NE(SetClipboardData(CF_TEXT, blockOf(text)), nullptr);
    EXPECT_NE(SetClipboardData(box, blockOf(text)), nullptr);
    ASSERT_TRUE(CloseClipboard());

    // Other programs see the text as UTF-8 with the line ends of this system; the box keeps its bytes.
    const QMimeData* data = QGuiApplication::clipboard()->mimeData();
    ASSERT_NE(data, nullptr);
    EXPECT_EQ(data->text(), QStringLiteral("ab\nあい\n"));
    EXPECT_EQ(data->data("text/plain;charset=utf-8"), QByteArray("ab\n\xe3\x81\x82\xe3\x81\x84\n"));
    EXPECT_EQ(data->data("text/plain"), QByteArray("ab\n\xe3\x81\x82\xe3\x81\x84\n"));
    EXPECT_EQ(data->data("application/x-zuka-cf-box-text"), QByteArray::fromStdString(text + '\0'));

    EXPECT_TRUE(IsClipboardFormatAvailable(box));
    EXPECT_TRUE(IsClipboardFormatAvailable(CF_TEXT));
    ASSERT_TRUE(OpenClipboard(nullptr));
    EXPECT_EQ(textOf(GetClipboardData(box)), text);
    EXPECT_EQ(textOf(GetClipboardData(CF_TEXT)), "ab\n\x82\xa0\x82\xa2\n");
    EXPECT_EQ(ClipboardTextStatus(), ZK_CONV_EXACT);
    ASSERT_TRUE(CloseClipboard());

    // Plain text from another program carries no box mark.
    QGuiApplication::clipboard()->setText(QStringLiteral("x"));
    EXPECT_FALSE(IsClipboardFormatAvailable(box));
}

TEST(Clipboard, TextAnotherProgramSetArrivesAsShiftJis) {
    struct Row {
        const char* utf8;
        const char* sjis;
        unsigned status;
    };
    const Row rows[] = {
        {"\xe3\x81\x82\xef\xbd\xb1z", "\x82\xa0\xb1z" /* あｱz */, ZK_CONV_EXACT},
        {"\xe3\x80\x9c", "\x81\x60" /* U+301C WAVE DASH to 〜 */, ZK_CONV_SUBSTITUTED},
        {"a\xc3\xa9" "b", "a?b" /* é has no code */, ZK_CONV_LOST},
    };
    for (const Row& row : rows) {
        for (bool rawMime : {false, true}) {
            if (rawMime) {
                auto* data = new QMimeData;
                data->setData("text/plain;charset=utf-8", QByteArray(row.utf8));
                QGuiApplication::clipboard()->setMimeData(data);
            } else {
                QGuiApplication::clipboard()->setText(QString::fromUtf8(row.utf8));
            }
            ASSERT_TRUE(IsClipboardFormatAvailable(CF_TEXT));
            ASSERT_TRUE(OpenClipboard(nullptr));
            EXPECT_EQ(textOf(GetClipboardData(CF_TEXT)), row.sjis) << row.utf8;
            EXPECT_EQ(ClipboardTextStatus(), row.status) << row.utf8;
            CloseClipboard();
        }
    }
}

// The request that clipboard histories leave a text alone goes out also in the desktop's form, which
// its clipboard managers read, and that form alone, set by another program (a password manager), is
// the request too. Other text carries neither.
TEST(Clipboard, TheRequestToLeaveATextOutOfHistoriesTakesTheDesktopsFormToo) {
    const UINT ignore = RegisterClipboardFormat("ClipboardViewerIgnore");
    const char* const hint = "x-kde-passwordManagerHint";
    for (const bool secret : {true, false}) {
        ASSERT_TRUE(OpenClipboard(nullptr));
        ASSERT_TRUE(EmptyClipboard());
        ASSERT_NE(SetClipboardData(CF_TEXT, blockOf("text")), nullptr);
        if (secret) ASSERT_NE(SetClipboardData(ignore, blockOf("")), nullptr);
        CloseClipboard();
        const QMimeData* data = QGuiApplication::clipboard()->mimeData();
        EXPECT_EQ(data->hasFormat(hint), secret);
        if (secret) EXPECT_EQ(data->data(hint), QByteArray("secret"));
        EXPECT_EQ(IsClipboardFormatAvailable(ignore), secret ? TRUE : FALSE);
    }
    struct Row {
        const char* value;
        bool ignored;
    };
    for (const Row& row : {Row{"secret", true}, Row{"public", false}}) {
        auto* data = new QMimeData;
        data->setText("a password");
        data->setData(hint, QByteArray(row.value));
        QGuiApplication::clipboard()->setMimeData(data);
        EXPECT_EQ(IsClipboardFormatAvailable(ignore), row.ignored ? TRUE : FALSE) << row.value;
    }
    QGuiApplication::clipboard()->clear();
}

TEST(Clipboard, OpeningRulesAreKept) {
    EXPECT_EQ(GetClipboardData(CF_TEXT), nullptr);  // not open
    ASSERT_TRUE(OpenClipboard(nullptr));
    EXPECT_FALSE(OpenClipboard(nullptr));  // open already
    // Setting needs the clipboard emptied first; the block is the clipboard's either way.
    EXPECT_EQ(SetClipboardData(CF_TEXT, blockOf("a")), nullptr);
    ASSERT_TRUE(EmptyClipboard());
    EXPECT_EQ(SetClipboardData(0x7777, blockOf("a")), nullptr);  // no such format
    int notABlock = 0;
    EXPECT_EQ(SetClipboardData(CF_TEXT, &notABlock), nullptr);
    EXPECT_TRUE(CloseClipboard());
    EXPECT_FALSE(CloseClipboard());
    EXPECT_FALSE(IsClipboardFormatAvailable(CF_TEXT));
}

TEST(BoxDragPayload, HeaderAndTextReadBack) {
    const BoxDragHeader header{3, 2, 1, 0x01020304};
    const std::string text = "ab\n\x82\xa0\n" /* あ */;
    HGLOBAL block = MakeBoxDragBlock(header, text);
    ASSERT_EQ(GlobalSize(block), text.size() + 17);
    const auto* bytes = static_cast<const unsigned char*>(GlobalLock(block));
    EXPECT_EQ(bytes[0], 3);
    EXPECT_EQ(bytes[12], 0x04);  // little-endian
    EXPECT_EQ(bytes[15], 0x01);
    EXPECT_EQ(bytes[16 + text.size()], 0);
    BoxDragHeader read{};
    std::string readText;
    ASSERT_TRUE(ReadBoxDragBlock(block, read, readText));
    EXPECT_EQ(read.width, 3u);
    EXPECT_EQ(read.height, 2u);
    EXPECT_EQ(read.grabColumn, 1u);
    EXPECT_EQ(read.grabLine, 0x01020304u);
    EXPECT_EQ(readText, text);
    GlobalFree(block);

    // A block too short for the header is refused; one without its NUL ends at the block's end.
    HGLOBAL shortBlock = GlobalFromBytes("0123456789", 10);
    EXPECT_FALSE(ReadBoxDragBlock(shortBlock, read, readText));
    GlobalFree(shortBlock);
    HGLOBAL noNul = GlobalFromBytes("0123456789abcdefxy", 18);
    ASSERT_TRUE(ReadBoxDragBlock(noNul, read, readText));
    EXPECT_EQ(readText, "xy");
    EXPECT_EQ(GlobalFree(noNul), nullptr);
    EXPECT_EQ(GlobalFree(noNul), noNul);  // freed already

    // NUL bytes inside the text stay; only the final one is no text.
    const std::string withNul("a\0b\n", 4);
    HGLOBAL nul = MakeBoxDragBlock(header, withNul);
    ASSERT_TRUE(ReadBoxDragBlock(nul, read, readText));
    EXPECT_EQ(readText, withNul);
    GlobalFree(nul);
}

TEST(Clipboard, TextWithNulBytesCrossesWhole) {
    // A lone CR is text, and so is a CR before another CR: only CR LF is a line end.
    const std::string text("a\0\x82\xa0" /* あ */ "\rb\r\r\nb", 10);
    EXPECT_EQ(CopiedForOtherPrograms(text), QByteArray("a\0\xe3\x81\x82\rb\r\nb", 10));
    ASSERT_TRUE(OpenClipboard(nullptr));
    HANDLE back = GetClipboardData(CF_TEXT);
    ASSERT_NE(back, nullptr);
    const std::string read("a\0\x82\xa0\rb\r\nb", 9);
    EXPECT_EQ(GlobalSize(back), read.size() + 1);
    EXPECT_EQ(std::string(static_cast<const char*>(GlobalLock(back)), read.size()), read);
    EXPECT_TRUE(EmptyClipboard());  // the blocks given are let go
    ASSERT_TRUE(CloseClipboard());
}

TEST(Clipboard, ALargeTextReachesOtherProgramsAsOneConversionWithLfLineEnds) {
    // Megabytes are converted a piece at a time: line ends, lone CRs and CR CR LF fall at every place
    // of a piece's end, and the last line ends in a lone CR.
    const std::string unit = "a\x82\xa0\r\n\rb\r\r\n";  // aあ CR LF, CR b CR CR LF
    const std::string utf8Unit = "a\xe3\x81\x82\n\rb\r\n";
    std::string text, expected;
    while (text.size() < (std::size_t{3} << 20)) {
        text += unit;
        expected += utf8Unit;
    }
    text += "\x82\xa0\r";
    expected += "\xe3\x81\x82\r";
    const QByteArray utf8 = CopiedForOtherPrograms(text);
    EXPECT_TRUE(utf8 == QByteArray(expected.data(), static_cast<qsizetype>(expected.size())))
        << utf8.size() << " bytes, expected " << expected.size();
    ASSERT_TRUE(OpenClipboard(nullptr));
    EXPECT_TRUE(EmptyClipboard());  // the block given is let go
    ASSERT_TRUE(CloseClipboard());
}

}  // namespace
