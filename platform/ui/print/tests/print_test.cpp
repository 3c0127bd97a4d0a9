// The printer DC on a PDF-file printer, judged by poppler's tools: the pages a job makes and their
// size and orientation (pdfinfo), the text of each page in its order (pdftotext), each TextOut of a
// run drawn as one glyph run, and the record of the calls that lets two DCs be compared.
#include <QPainter>
#include <QString>
#include <QPrinter>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <unistd.h>

#include <gtest/gtest.h>

#include "platform/ui/print/print.h"

namespace {

// A command that cannot start or prints nothing gives an empty string, and the exit status is
// dropped, so failures surface in the callers' expectations on the text.
std::string RunTool(const std::string& command) {
    std::string out;
    FILE* pipe = ::popen(command.c_str(), "r");
    if (!pipe) return out;
    char buffer[4096];
    std::size_t n;
    while ((n = std::fread(buffer, 1, sizeof buffer, pipe)) > 0) out.append(buffer, n);
    ::pclose(pipe);
    return out;
}

// A field of pdfinfo's report.
std::string InfoField(const std::string& info, const std::string& name) {
    // The leading newline ties the name to the start of a line, so a name inside another field's
    // value is not taken.
    const std::size_t at = info.find("\n" + name + ":");
    if (at == std::string::npos) return {};
    // Steps over the newline, the name and the colon: for "Pages" that is 5 + 2 characters.
    std::size_t from = at + name.size() + 2;
    while (from < info.size() && info[from] == ' ') ++from;
    // On a last line without a newline, find gives npos and the huge count makes substr take the
    // rest.
    return info.substr(from, info.find('\n', from) - from);
}

// pdftotext's text without blanks, in compatibility-normalised form.
std::string Plain(const std::string& utf8) {
    // Normalising comes first because it turns the ideographic space into a plain one, which the
    // removal then catches. Line breaks stay, so a match cannot span two lines.
    QString text = QString::fromUtf8(utf8.data(), static_cast<qsizetype>(utf8.size())).normalized(QString::NormalizationForm_KC);
    text.remove(QLatin1Char(' '));
    return text.toStdString();
}

// The process id in the directory name keeps test processes running at the same time from
// overwriting each other's files.
std::string PdfPath(const char* name) {
    const std::string dir = std::filesystem::temp_directory_path() / ("zuka-print-" + std::to_string(::getpid()));
    std::filesystem::create_directories(dir);
    return dir + "/" + name;
}

LOGFONT Font(const char* face, LONG height, LONG width, LONG weight = 400) {
    LOGFONT lf{};
    lf.lfHeight = height;
    lf.lfWidth = width;
    lf.lfWeight = weight;
    // Copies at most LF_FACESIZE - 1 bytes; the zeroed structure supplies the terminator.
    std::strncpy(lf.lfFaceName, face, LF_FACESIZE - 1);
    return lf;
}

constexpr const char* kMincho = "\x82\x6c\x82\x72 \x96\xbe\x92\xa9" /* ＭＳ 明朝 */;

}  // namespace

TEST(PrinterDC, PagesTextAndGlyphRunsOnAPdfPrinter) {
    PrinterSettings settings;
    settings.outputFile = PdfPath("dc.pdf");
    std::unique_ptr<QPrinter> printer = MakePrinter(settings, "dc");
    QPainter painter;
    ASSERT_TRUE(painter.begin(printer.get()));
    // The full sheet, margins included, in device pixels; the DC is expected to report it below as
    // 210 x 297 millimetres.
    const QRect page = printer->pageLayout().fullRectPixels(printer->resolution());
    CPrinterDC dc(&painter, page.width(), page.height(), printer->resolution());
    EXPECT_EQ(dc.GetDeviceCaps(LOGPIXELSX), 600);
    EXPECT_EQ(dc.GetDeviceCaps(HORZSIZE), 210);
    EXPECT_EQ(dc.GetDeviceCaps(VERTSIZE), 297);
    CFont jn, en;
    LOGFONT lf = Font(kMincho, 100, 50);
    jn.CreateFontIndirect(&lf);
    lf = Font("Courier New", 100, 50);
    en.CreateFontIndirect(&lf);
    dc.SelectObject(&jn);
    dc.SetBkMode(TRANSPARENT);
    const std::string lines[] = {"first line abc", "\x93\xfa\x96\x7b\x8c\xea\x82\xcc\x95\xb6" /* 日本語の文 */, "third"};
    // Lines start at y = 300, 420 and 540; with cells 100 high they do not overlap. Lengths are in
    // bytes, not characters.
    for (int i = 0; i < 3; ++i) dc.TextOut(200, 300 + i * 120, lines[i].data(), static_cast<int>(lines[i].size()));
    dc.SelectObject(&en);
    dc.TextOut(200, 800, "western", 7);
    // Three lines in the first font and one in the second: a run split by character or by fallback
    // font would raise the count.
    EXPECT_EQ(dc.m_glyphRuns, 4);
    // Width goes by bytes: two single-byte letters and one double-byte character fill 1 + 1 + 2
    // cells of 50, giving 200.
    SIZE extent = dc.GetTextExtent("ab\x93\xfa", 4);
    EXPECT_EQ(extent.cx, 4 * 50);
    // The page is changed on the printer while the same painter and DC stay in use.
    printer->newPage();
    dc.SelectObject(&jn);
    dc.TextOut(200, 300, "second page", 11);
    // Ending the painter completes the PDF, so it must come before the tools read the file.
    painter.end();

    const std::string info = RunTool("pdfinfo '" + settings.outputFile + "'");
    EXPECT_EQ(InfoField(info, "Pages"), "2") << info;
    EXPECT_EQ(InfoField(info, "Page size"), "595 x 842 pts (A4)") << info;
    // The serif face's Latin letters are narrower than their cells, which pdftotext may take for
    // blanks; the Kangxi radicals the face shares glyphs with come back as their ideographs.
    const std::string first = Plain(RunTool("pdftotext -layout -f 1 -l 1 '" + settings.outputFile + "' -"));
    const std::size_t a = first.find("firstlineabc"), b = first.find("\xe6\x97\xa5\xe6\x9c\xac\xe8\xaa\x9e\xe3\x81\xae\xe6\x96\x87");
    const std::size_t c = first.find("third"), d = first.find("western");
    // These checks must precede the order test: npos is the largest value, so a missing "western"
    // would still satisfy c < d.
    ASSERT_NE(a, std::string::npos) << first;
    ASSERT_NE(b, std::string::npos) << first;
    ASSERT_NE(c, std::string::npos) << first;
    ASSERT_NE(d, std::string::npos) << first;
    EXPECT_TRUE(a < b && b < c && c < d) << first;
    EXPECT_NE(Plain(RunTool("pdftotext -f 2 -l 2 '" + settings.outputFile + "' -")).find("secondpage"), std::string::npos);
}

// Paper sizes are in tenths of a millimetre: 1480 is 148 mm, or about 420 points. The landscape
// case keeps the upright 2100 x 2970 and lets the orientation swap the sides.
TEST(PrinterDC, LandscapeAndPaperSizeFollowTheSettings) {
    struct Case {
        short orientation;
        int width, length;
        const char* pdfinfoSize;
    } cases[] = {
        {DMORIENT_LANDSCAPE, 2100, 2970, "842 x 595 pts (A4)"},
        {DMORIENT_PORTRAIT, 1480, 2100, "420 x 595 pts (A5)"},
    };
    for (const Case& c : cases) {
        PrinterSettings settings;
        settings.orientation = c.orientation;
        settings.paperWidth = c.width;
        settings.paperLength = c.length;
        // Both cases reuse this file, so its report is read before the next pass overwrites it.
        settings.outputFile = PdfPath("paper.pdf");
        std::unique_ptr<QPrinter> printer = MakePrinter(settings, "paper");
        QPainter painter;
        ASSERT_TRUE(painter.begin(printer.get()));
        const QRect page = printer->pageLayout().fullRectPixels(printer->resolution());
        EXPECT_EQ(page.width() > page.height(), c.orientation == DMORIENT_LANDSCAPE);
        painter.end();
        const std::string info = RunTool("pdfinfo '" + settings.outputFile + "'");
        EXPECT_EQ(InfoField(info, "Page size"), c.pdfinfoSize) << info;
    }
}

TEST(PrinterDC, RecordsEveryDrawingCallInDeviceUnits) {
    QImage image(400, 400, QImage::Format_RGB32);
    image.fill(Qt::white);
    QPainter painter(&image);
    CPrinterDC dc(&painter, 400, 400, 600);
    std::vector<std::string> record;
    // Set before the first drawing call, since the comparison below expects the record to start
    // with the text.
    dc.m_pRecord = &record;
    CFont font;
    LOGFONT lf = Font(kMincho, 40, 20, 700);
    font.CreateFontIndirect(&lf);
    dc.SelectObject(&font);
    dc.TextOut(10, 20, "ab", 2);
    dc.MoveTo(5, 6);
    dc.LineTo(50, 6);
    const POINT triangle[3] = {{1, 2}, {3, 4}, {5, 2}};
    dc.Polygon(triangle, 3);
    painter.end();
    // The text entry holds the position 10 20, then the font's height 40, width 20 and weight 700.
    // MoveTo adds no entry of its own; its point appears as the start of the line.
    const std::vector<std::string> expected = {"text 10 20 40 20 700 0 ab", "line 5 6 50 6 1", "polygon 1,2 3,4 5,2"};
    EXPECT_EQ(record, expected);
    // The text left ink in its cells, black on white.
    bool ink = false;
    // Two cells of 20 x 40 from (10, 20) cover x 10 to 49 and y 20 to 59. The line at y = 6 and
    // the polygon lie above, so they cannot supply the ink.
    for (int y = 20; y < 60; ++y)
        for (int x = 10; x < 50; ++x) ink = ink || qGray(image.pixel(x, y)) < 128;
    EXPECT_TRUE(ink);
}
