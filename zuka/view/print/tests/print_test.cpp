// Printing of the editor view in the running application, to a PDF-file printer judged by poppler's
// tools: the page geometry of the three modes, the sheet count against pdfinfo, the header and footer
// codes, the text in order (pdftotext -layout), overstrike and ruled-line segments through a recording
// DC, jobs refused before any page, the layout given back, and pictures of sheets (pdftoppm) that are
// looked at and checked to hold no colour.
#include <QImage>
#include <QLabel>
#include <QWidget>
#include <QString>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <filesystem>
#include <string>
#include <vector>

#include <QPainter>

#include <gtest/gtest.h>

#include "platform/ui/dialogs/dialog.h"
#include "platform/ui/frames/doctemplate.h"
#include "platform/ui/print/print.h"
#include "zuka/app/app.h"
#include "zuka/app/main_frame.h"
#include "zuka/app/tests/app_harness.h"
#include "zuka/document/doc.h"
#include "zuka/settings/option_bits.h"
#include "zuka/settings/type_prop.h"
#include "zuka/view/child_frame.h"
#include "zuka/view/print/preview_view.h"
#include "zuka/view/print/print.h"
#include "zuka/view/view.h"

using namespace apptest;

namespace {

// Shift_JIS bytes like the document text the tests write: the recorded message box text is
// compared with it byte for byte, so a UTF-8 literal would not match.
constexpr const char* kStopped =
    "\x88\xf3\x8d\xfc\x82\xf0\x92\x86\x8e\x7e\x82\xb5\x82\xdc\x82\xb5\x82\xbd\x81\x42" /* 印刷を中止しました。 */;

// Only the output comes back and the exit status is dropped, so a tool that fails shows up as text
// without the expected words. Callers have to assert on something that must be there.
std::string RunTool(const std::vector<std::string>& argv) {
    return RunProcess(argv, EnvironmentWithout({})).output;
}

// pdftotext's text without blanks, in compatibility-normalised form: the serif face's Latin letters
// are narrower than their cells, which pdftotext may take for blanks, and the Kangxi radicals the
// face shares glyphs with come back as their ideographs.
std::string Plain(const std::string& utf8) {
    // Normalising comes first because it also turns an ideographic blank into the plain one
    // removed next. Line breaks and form feeds stay, so tests can still tell rows and pages apart,
    // and every expected text must be written without blanks: "page 1" is looked for as "page1".
    QString text = QString::fromUtf8(utf8.data(), static_cast<qsizetype>(utf8.size())).normalized(QString::NormalizationForm_KC);
    text.remove(QLatin1Char(' '));
    return text.toStdString();
}

// Returns -1 when pdfinfo gave no page count, which keeps an unreadable PDF apart from the 0 that
// PrintToPdf returns for a job that wrote no file. The 6 is the length of "Pages:", and atoi skips
// the blanks after it.
int PdfPages(const std::string& pdf) {
    const std::string info = RunTool({"pdfinfo", pdf});
    const std::size_t at = info.find("Pages:");
    return at == std::string::npos ? -1 : std::atoi(info.c_str() + at + 6);
}

// Numbers start at 1 and every line ends in CR LF, so the document also has an empty line after
// the last one. Lines(60) still fills exactly one sheet of 60, as the sheet count test checks.
std::string Lines(int count, const char* prefix = "line ") {
    std::string text;
    for (int i = 1; i <= count; ++i) text += prefix + std::to_string(i) + "\r\n";
    return text;
}

// The usual print settings: mode 1, 60 lines, 10 % spacing, header and footer 2 lines,
// top margin 2, left and right 2, line numbers of 6 digits, portrait.
void DefaultPrintSettings(CTypeProp& type) {
    // Chooses what the sheet is laid out from: 0 takes the font size, 1 the number of lines and 2
    // the number of characters. The geometry test works each of them out in numbers.
    type.fs_lc_cc = 1;
    type.printFontSize = 10;
    type.printLineSpace = 10;
    type.printLineCount = 60;
    type.printCharCount = 80;
    type.printHeadLines = 2;
    type.printFootLines = 2;
    type.printTopMargin = 2;
    type.printBottomMargin = 0;
    type.printLeftMargin = 2;
    type.printRightMargin = 2;
    type.printCenterMargin = 2;
    type.lineNumWidth = 6;
    // The print options are replaced as a whole, so bits a test has set do not survive, while the
    // type's other options lose just the two bits named below.
    type.prtOption = kPrintPortrait | kPrintLineNumbers;
    type.printHeader.clear();
    type.printFooter.clear();
    type.option &= ~(kTypeOptLayout | kTypeOptOverstrike);
}

// One application runs for the whole suite, and each test opens its own documents in it through
// Open. The printer settings are set afresh before each test, the type's settings on each Open,
// and the documents and the clock are given back afterwards.
class PrintTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        // Set before the application starts, since the header codes are expected as UTC. In
        // another zone the file time 23:59:58 of 2021-12-31 could move to another day and year.
        setenv("TZ", "UTC", 1);
        tzset();
        s_folder = TestFolder("print");
        s_started = StartApp({});
    }
    static void TearDownTestSuite() { StopApp(); }

    void SetUp() override {
        // A fatal failure here keeps the test body from running, so no test touches an application
        // that did not start.
        ASSERT_TRUE(s_started);
        PrinterSettings& printer = AppPrinterSettings();
        printer.printerName.clear();
        // Paper sizes are in tenths of a millimetre: 2100 by 2970 is A4 upright. The output file
        // is not set here, because PrintToPdf names one for each job.
        printer.paperWidth = 2100;
        printer.paperLength = 2970;
        printer.known = true;
        theApp.m_bPrinterDefaults = 1;
    }
    void TearDown() override {
        for (CZukaDoc* doc : m_docs) {
            // Cleared before closing, so that a document changed by typing closes as one with
            // nothing to save.
            doc->SetModifiedFlag(FALSE);
            doc->OnCloseDocument();
        }
        Pump();
        // Gives the system's clock back, or a fixed time set by one test would show in the headers
        // of the next.
        SetPrintClock(nullptr);
    }

    // Writes the bytes to a file of the suite's folder, opens it and returns the active view, or
    // null if a step fails. The type's settings are put back to the defaults after the opening, so
    // a test changes them only after its last Open.
    CZukaView* Open(const std::string& name, const std::string& bytes, std::time_t fileTime = 0) {
        const std::string path = s_folder + "/" + name;
        WriteFile(path, bytes);
        // The time is set after the write, which would stamp the file with the present, and before
        // the opening, so the document meets the file with its final time. A fileTime of 0 leaves
        // the time of the write.
        if (fileTime) {
            const timespec times[2] = {{fileTime, 0}, {fileTime, 0}};
            if (::utimensat(AT_FDCWD, path.c_str(), times, 0) != 0) return nullptr;
        }
        CZukaDoc* doc = theApp.OpenDocumentFile(path.c_str());
        if (!doc) return nullptr;
        // Noted for TearDown, which closes each document listed here. A test must therefore not
        // close by itself a document it got through Open.
        m_docs.push_back(doc);
        Pump();
        CZukaView* view = ActiveView();
        if (view && view->m_pTypeProp) DefaultPrintSettings(*view->m_pTypeProp);
        return view;
    }

    // A direct job (no dialog) into a PDF file of this test's folder; its page count by pdfinfo.
    int PrintToPdf(CZukaView* view, const std::string& name) {
        const std::string pdf = s_folder + "/" + name + ".pdf";
        // An older PDF is removed first, so one that exists afterwards can only come from this
        // job. The check follows the print call without pumping messages, so the job has to be
        // finished when the call returns.
        std::filesystem::remove(pdf);
        AppPrinterSettings().outputFile = pdf;
        view->OnFilePrintDirect();
        return std::filesystem::exists(pdf) ? PdfPages(pdf) : 0;
    }
    // With layout, pdftotext keeps what stands side by side on one row, which holds a line number
    // and its text together. Without it the text comes in reading order. Both go through Plain and
    // so have no blanks.
    std::string PdfText(const std::string& name, bool layout = true) {
        const std::string pdf = s_folder + "/" + name + ".pdf";
        return Plain(layout ? RunTool({"pdftotext", "-layout", pdf, "-"}) : RunTool({"pdftotext", pdf, "-"}));
    }

    static std::string s_folder;
    static bool s_started;
    std::vector<CZukaDoc*> m_docs;
};

std::string PrintTest::s_folder;
bool PrintTest::s_started = false;

// Totals count the whole sheet, margins included; the per-page values count what is left for text.
// In mode 1 the 66 lines are 60 + 2 head + 2 foot + 2 top margin, and 110 is 100 plus the line
// spacing of 10. Divisions drop the remainder. Two columns share what remains: 102 − 2 − 2 − 2 −
// 16 = 80, so 40 each.
TEST_F(PrintTest, GeometryOfTheThreeModes) {
    struct Case {
        const char* name;
        int mode, fontSize, lineCount, charCount;
        DWORD options;
        int totalLines, totalChars, linesPerPage, charsPerLine;
    } cases[] = {
        // 110 × 66 × 2100 / (2970 × 50) = 102; 102 − 2 − 2 − 8 = 90.
        {"mode 1 defaults", 1, 10, 60, 80, kPrintPortrait | kPrintLineNumbers, 66, 102, 60, 90},
        {"mode 1 without numbers", 1, 10, 60, 80, kPrintPortrait, 66, 102, 60, 98},
        {"mode 1 two columns", 1, 10, 60, 80, kPrintPortrait | kPrintLineNumbers | kPrintTwoColumns, 66, 102, 60, 40},
        // 110 × 66 × 2970 / (2100 × 50) = 205 across a landscape sheet.
        {"mode 1 landscape", 1, 10, 60, 80, kPrintLineNumbers, 66, 205, 60, 193},
        // Pitch 110 × 10 × 254 / 7200 = 38; (2970 − 6 × 38) / 38 = 72 lines; 110 × 78 × 2100 / 148500 = 121.
        {"mode 0", 0, 10, 60, 80, kPrintPortrait | kPrintLineNumbers, 78, 121, 72, 109},
        // 80 + 2 + 2 + 8 = 92; 2970 × 92 × 50 / (110 × 2100) = 59; 59 − 6 = 53.
        {"mode 2", 2, 10, 60, 80, kPrintPortrait | kPrintLineNumbers, 59, 92, 53, 80},
        // 2 × 80 + 2 + 2 + 2 + 16 = 182; 2970 × 182 × 50 / 231000 = 117.
        {"mode 2 two columns", 2, 10, 60, 80, kPrintPortrait | kPrintLineNumbers | kPrintTwoColumns, 117, 182, 111, 80},
    };
    CZukaView* view = Open("geometry.txt", Lines(10));
    ASSERT_NE(view, nullptr);
    CTypeProp& type = *view->m_pTypeProp;
    for (const Case& c : cases) {
        type.fs_lc_cc = static_cast<BYTE>(c.mode);
        type.printFontSize = static_cast<BYTE>(c.fontSize);
        type.printLineCount = static_cast<BYTE>(c.lineCount);
        type.printCharCount = static_cast<BYTE>(c.charCount);
        type.prtOption = c.options;
        CPrintInfo info;
        // Prepared as a preview, the view works out its geometry and the test reads it from the
        // members without drawing a page.
        info.m_bPreview = TRUE;
        ASSERT_TRUE(view->OnPreparePrinting(&info)) << c.name;
        EXPECT_EQ(view->m_printTotalLineCount, c.totalLines) << c.name;
        EXPECT_EQ(view->m_printTotalCharCount, c.totalChars) << c.name;
        EXPECT_EQ(static_cast<int>(view->m_printLinesPerPage), c.linesPerPage) << c.name;
        EXPECT_EQ(static_cast<int>(view->m_printCharsPerLine), c.charsPerLine) << c.name;
        // Each prepared job is ended before the next case, so that every case starts from a view
        // that is not printing.
        view->OnEndPrinting(nullptr, nullptr);
    }
}

// Each case leaves no room for text or nothing to divide by. Font size 0 gives a pitch of 110 × 0
// × 254 / 7200 = 0. Margins of 255 + 255 exceed the 102 characters of the sheet. In mode 2 the 92
// characters give 59 lines, fewer than the 255 + 2 + 2 of head, foot and top margin.
TEST_F(PrintTest, JobsThatCannotLayOutASheetStopBeforeAnyPage) {
    struct Case {
        const char* name;
        int mode, fontSize, lineCount, leftMargin, rightMargin;
    } cases[] = {
        {"font size 0", 0, 0, 60, 2, 2},
        {"no lines", 1, 10, 0, 2, 2},
        {"margins wider than the sheet", 1, 10, 60, 255, 255},
        {"mode 2 with more lines of margins than the sheet", 2, 10, 60, 2, 2},
    };
    CZukaView* view = Open("stop.txt", Lines(5));
    ASSERT_NE(view, nullptr);
    CTypeProp& type = *view->m_pTypeProp;
    for (const Case& c : cases) {
        type.fs_lc_cc = static_cast<BYTE>(c.mode);
        type.printFontSize = static_cast<BYTE>(c.fontSize);
        type.printLineCount = static_cast<BYTE>(c.lineCount);
        type.printLeftMargin = static_cast<BYTE>(c.leftMargin);
        type.printRightMargin = static_cast<BYTE>(c.rightMargin);
        // Mode 2 on a sheet too wide for its few lines: 255 lines of head and margins.
        type.printHeadLines = c.mode == 2 ? 255 : 2;
        type.printCharCount = 80;
        // Answers the message box, which would otherwise wait for a user, and keeps its text. A
        // new one for each case makes the expected count of one hold per job.
        MessageBoxScript boxes([](const std::string&, UINT) { return IDOK; });
        EXPECT_EQ(PrintToPdf(view, "stop"), 0) << c.name;
        ASSERT_EQ(boxes.texts.size(), 1u) << c.name;
        EXPECT_EQ(boxes.texts[0], kStopped) << c.name;
        // A refused job has to leave the printing state as well, not just write no file.
        EXPECT_EQ(view->m_bPrinting, 0);
        DefaultPrintSettings(type);
    }
}

// Sheets hold 60 lines. Of the form feeds, one before "b" and one after "c" give the sheets a, b c
// and d. A feed alone on its line ends the page without opening an empty one. 300 lines fill five
// page columns, and two columns to a sheet make three sheets.
TEST_F(PrintTest, SheetCountsMatchThePdf) {
    struct Case {
        const char* name;
        std::string text;
        DWORD extraOptions;
        int selStart, selStartOffset, selEnd, selEndOffset;  // selStart -1: no selection
        int sheets;
    } cases[] = {
        {"120 lines", Lines(120), 0, -1, 0, 0, 0, 2},
        {"a last line alone", Lines(61), 0, -1, 0, 0, 0, 2},
        {"the empty last line is not printed", Lines(60), 0, -1, 0, 0, 0, 1},
        {"one empty line", "", 0, -1, 0, 0, 0, 1},
        {"form feeds", "a\r\n\x0c" "b\r\nc\x0c\r\nd\r\n", kPrintFormFeeds, -1, 0, 0, 0, 3},
        {"form feeds off", "a\r\n\x0c" "b\r\nc\x0c\r\nd\r\n", 0, -1, 0, 0, 0, 1},
        {"a feed alone ends its page", "a\r\n\x0c\r\nb\r\n", kPrintFormFeeds, -1, 0, 0, 0, 2},
        {"whole lines selected", Lines(200), 0, 10, 0, 70, 0, 1},
        {"a selection inside a line prints all", Lines(200), 0, 10, 1, 70, 0, 4},
        {"five page columns on three sheets", Lines(300), kPrintTwoColumns, -1, 0, 0, 0, 3},
    };
    int n = 0;
    for (const Case& c : cases) {
        CZukaView* view = Open("count" + std::to_string(n) + ".txt", c.text);
        ASSERT_NE(view, nullptr) << c.name;
        view->m_pTypeProp->prtOption |= c.extraOptions;
        if (c.selStart >= 0) {
            // The selection is put straight into the view's members. The state bit is what makes
            // the four positions count, so it is cleared again after the job.
            view->m_state |= kViewSelection;
            view->m_selStartLine = c.selStart;
            view->m_selStartOffset = c.selStartOffset;
            view->m_selEndLine = c.selEnd;
            view->m_selEndOffset = c.selEndOffset;
        }
        EXPECT_EQ(PrintToPdf(view, "count" + std::to_string(n)), c.sheets) << c.name;
        view->m_state &= ~kViewSelection;
        ++n;
    }
}

TEST_F(PrintTest, TextComesOutInOrderWithLineNumbersAndAFormFeedIsNotPrinted) {
    CZukaView* view = Open("order.txt", "alpha\r\nbeta\r\n\x0cgamma\r\n\x93\xfa\x96\x7b\x8c\xea\r\n" /* 日本語 */);
    ASSERT_NE(view, nullptr);
    ASSERT_EQ(PrintToPdf(view, "order"), 1);
    const std::string text = PdfText("order");
    const char* expected[] = {"1:alpha", "2:beta", "3:gamma", "4:\xe6\x97\xa5\xe6\x9c\xac\xe8\xaa\x9e"};
    // Each search starts where the last line was found, so the lines must come in this order and
    // not merely be present somewhere.
    std::size_t at = 0;
    for (const char* line : expected) {
        const std::size_t found = text.find(line, at);
        ASSERT_NE(found, std::string::npos) << line << "\n" << text;
        at = found;
    }
    // pdftotext ends each page with a form feed, so the one sheet has exactly one, as the last
    // character. An earlier one would be the feed before "gamma" carried into the PDF.
    EXPECT_EQ(text.find('\x0c'), text.size() - 1) << "only the page end";
    // The default Japanese print face is the serif CJK face.
    EXPECT_NE(RunTool({"pdffonts", s_folder + "/order.pdf"}).find("NotoSerifCJK"), std::string::npos);
}

// Where the words stand on the first page, as pdftotext -bbox measures them: the page width and the
// left and right edge of every word, in points.
struct WordBoxes {
    double pageWidth = 0;
    std::vector<std::pair<double, double>> words;  // xMin, xMax
};
// Measures the first page only. The edges are in the same points as the page width, so a caller
// can turn them into cells by dividing by the width of one cell.
WordBoxes MeasureWords(const std::string& pdf) {
    WordBoxes boxes;
    const std::string html = RunTool({"pdftotext", "-bbox", "-f", "1", "-l", "1", pdf, "-"});
    // Reads the number that follows the first such attribute after the given place, or gives -1 if
    // there is none. A search that starts from npos also ends there, so output without a page
    // element gives a width of -1, which the caller's check rejects.
    auto number = [&](std::size_t from, const char* name) {
        const std::size_t at = html.find(name, from);
        return at == std::string::npos ? -1.0 : std::atof(html.c_str() + at + std::strlen(name));
    };
    boxes.pageWidth = number(html.find("<page"), "width=\"");
    // Stepping on by one finds the next word element, and each word reads the attributes that
    // follow its own start, so their order within the element does not matter.
    for (std::size_t at = html.find("<word"); at != std::string::npos; at = html.find("<word", at + 1))
        boxes.words.emplace_back(number(at, "xMin=\""), number(at, "xMax=\""));
    return boxes;
}

// 左余白文字数 and 右余白文字数 hold for every line of the sheet, the header and the footer as well as
// the text: nothing stands in the margins.
TEST_F(PrintTest, NothingIsPrintedInTheLeftAndRightMargins) {
    struct Case {
        int left, right;
        const char* header;
        const char* footer;
    };
    const Case cases[] = {
        {2, 2, " &f &rpage &p (&d &t) ", "&cpage &p"},
        {5, 3, "&f&rright", "left&r&p"},
        {0, 0, "&f&r&p", ""},
    };
    int n = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.left) + " " + std::to_string(c.right) + " " + c.header);
        CZukaView* view = Open("margin" + std::to_string(n) + ".txt", Lines(30, "wordy line "));
        ASSERT_NE(view, nullptr);
        view->m_pTypeProp->printLeftMargin = static_cast<BYTE>(c.left);
        view->m_pTypeProp->printRightMargin = static_cast<BYTE>(c.right);
        view->m_pTypeProp->printHeader = c.header;
        view->m_pTypeProp->printFooter = c.footer;
        const std::string name = "margin" + std::to_string(n++);
        ASSERT_EQ(PrintToPdf(view, name), 1);
        const WordBoxes boxes = MeasureWords(s_folder + "/" + name + ".pdf");
        // A4 upright is about 595 points wide, so this mostly catches a measurement that failed.
        // Without it a bad width would make the cell and both bounds meaningless.
        ASSERT_GT(boxes.pageWidth, 500);
        ASSERT_FALSE(boxes.words.empty());
        // The character count is read from the view after the job and is the one this sheet was
        // laid out with. With margins of 2 it is 102, so a cell is about 5.8 points and the left
        // margin about 11.7.
        const double cell = boxes.pageWidth / view->m_printTotalCharCount;
        // Both start at the opposite edge, so the first word already replaces them.
        double leftmost = boxes.pageWidth, rightmost = 0;
        for (const auto& [x0, x1] : boxes.words) {
            leftmost = std::min(leftmost, x0);
            rightmost = std::max(rightmost, x1);
        }
        // A glyph keeps a little of its cell on each side.
        EXPECT_GE(leftmost, c.left * cell - 0.5);
        EXPECT_LE(rightmost, boxes.pageWidth - c.right * cell + 0.5);
        // The bounds above would also hold for a sheet whose content sits too far to the right.
        // This one limits it from the other side.
        if (c.left == 2) {
            // The header's title after its blank: the third cell from the edge.
            EXPECT_LT(leftmost, (c.left + 1) * cell + cell / 2);
        }
    }
}

// Text before any position code goes to the left part, and &l, &c and &r choose the part for what
// follows. Capital D and U give the year in four digits. "&&" gives one ampersand, while an
// unknown code or an ampersand at the end stays as written.
TEST_F(PrintTest, HeaderAndFooterCodes) {
    // 2024-03-05 06:07:08 UTC by the injected clock; the file's time 2021-12-31 23:59:58 by utimensat.
    SetPrintClock([] { return static_cast<std::time_t>(1709618828); });
    CZukaView* view = Open("codes.txt", Lines(70), 1640995198);
    ASSERT_NE(view, nullptr);
    CZukaDoc* doc = view->GetDocument();
    const std::string path = doc->GetPathName();
    // The expected &u, &U and &v texts rest on this flag, so the test stops here if the document
    // did not take the file's time.
    ASSERT_EQ(doc->m_file.m_bFileTimeKnown, 1);
    struct Case {
        const char* tmpl;
        const char* left;
        const char* centre;
        const char* right;
    } cases[] = {
        {"&f", "codes.txt", "", ""},
        {"&l[&p/&P]&c&d&r&t", "[2/2]", "24/03/05", "06:07:08"},
        {"&D &u &U &v", "2024/03/05 21/12/31 2021/12/31 23:59:58", "", ""},
        {"a&&b&", "a&b&", "", ""},
        {"&x&", "x&", "", ""},
        {"", "", "", ""},
    };
    CPrintInfo info;
    // Both the current page and the last page are 2, which is where "[2/2]" for "[&p/&P]" comes
    // from.
    info.SetMaxPage(2);
    info.m_nCurPage = 2;
    for (const Case& c : cases) {
        std::string left, centre, right;
        ExpandPrintTemplate(doc, &info, c.tmpl, left, centre, right);
        EXPECT_EQ(left, c.left) << c.tmpl;
        EXPECT_EQ(centre, c.centre) << c.tmpl;
        EXPECT_EQ(right, c.right) << c.tmpl;
    }
    // The path depends on the test folder, so this code cannot stand in the constant table above.
    std::string left, centre, right;
    ExpandPrintTemplate(doc, &info, "&F", left, centre, right);
    EXPECT_EQ(left, path);
    // Without a known file time the file's codes give nothing.
    doc->m_file.m_bFileTimeKnown = 0;
    ExpandPrintTemplate(doc, &info, "<&u&U&v>", left, centre, right);
    EXPECT_EQ(left, "<>");
    doc->m_file.m_bFileTimeKnown = 1;

    // On the sheets: the default header and a footer of page numbers.
    view->m_pTypeProp->printHeader = " &f &rpage &p (&d &t) ";
    view->m_pTypeProp->printFooter = "&c- &p / &P -";
    // 70 lines at 60 a sheet make two sheets, enough to show the page number changing in both
    // header and footer.
    ASSERT_EQ(PrintToPdf(view, "codes"), 2);
    const std::string text = PdfText("codes");
    EXPECT_NE(text.find("codes.txt"), std::string::npos) << text;
    EXPECT_NE(text.find("page1(24/03/0506:07:08)"), std::string::npos) << text;
    EXPECT_NE(text.find("page2(24/03/0506:07:08)"), std::string::npos) << text;
    EXPECT_NE(text.find("-1/2-"), std::string::npos) << text;
    EXPECT_NE(text.find("-2/2-"), std::string::npos) << text;
    EXPECT_LT(text.find("page1"), text.find("-1/2-"));
}

// A DC that records its calls, on an image as large as an A4 sheet at 100 dpi.
struct RecordingSheet {
    // The order of the members matters: the painter is built on the image and the DC on the
    // painter. They are destroyed in reverse, so the painter ends before its image goes. A4 at 100
    // dpi is 210 / 25.4 × 100 ≈ 827 pixels by 1169.
    QImage image{827, 1169, QImage::Format_RGB32};
    QPainter painter;
    CPrinterDC dc;
    std::vector<std::string> record;
    RecordingSheet() : painter(&image), dc(&painter, 827, 1169, 100) {
        image.fill(Qt::white);
        dc.m_pRecord = &record;
    }
};

// PrintLine gets a regular and a bold font for single-byte and for double-byte text, and the
// weight in the record tells which was used. The line starts at x 100 with cells 10 wide, so
// column 2 is at 120.
TEST_F(PrintTest, OverstrikeColumns) {
    CZukaView* view = Open("over.txt", "x");
    ASSERT_NE(view, nullptr);
    CTypeProp& type = *view->m_pTypeProp;
    LOGFONT lf{};
    lf.lfHeight = 20;
    lf.lfWidth = 10;
    CFont en, jn, eb, jb;
    // One LOGFONT serves all four fonts, and each creation takes the face and weight it holds at
    // that moment. Moving a line here would give a font the wrong weight, which the 400 and 700 in
    // the records would show.
    std::strcpy(lf.lfFaceName, "Courier New");
    lf.lfWeight = 400;
    en.CreateFontIndirect(&lf);
    lf.lfWeight = 700;
    eb.CreateFontIndirect(&lf);
    std::strcpy(lf.lfFaceName, "MS Mincho");
    jb.CreateFontIndirect(&lf);
    lf.lfWeight = 400;
    jn.CreateFontIndirect(&lf);
    struct Case {
        const char* name;
        std::string text;
        bool overstrike;
        // In "ab_\bc" the backspace returns to column 2, so c is drawn at 100 + 2 × 10 = 120 over
        // the underscore. A character struck over itself comes again in bold. Under a double-byte
        // character a second call draws two underscores, so the line spans both cells. After a tab
        // stop of 8, b stands at 100 + 8 × 10 = 180.
        std::vector<std::string> record;  // x, weight, bytes of each text call
    } cases[] = {
        {"underline", "ab_\bc", true, {"100 400 ab_", "120 400 c"}},
        {"bold", "x\bx", true, {"100 400 x", "100 700 x"}},
        {"bold double-byte", "\x82\xa0\b\x82\xa0" /* あ */, true, {"100 400 \x82\xa0", "100 700 \x82\xa0"}},
        {"underlined double-byte", "_\b\x82\xa0" "z", true, {"100 400 _", "100 400 __", "100 400 \x82\xa0", "120 400 z"}},
        {"a backspace first is a character", "\bx", true, {"100 400 \bx"}},
        {"overstrike off", "x\bx", false, {"100 400 x\bx"}},
        {"tab", "a\tb", true, {"100 400 a", "180 400 b"}},
    };
    type.tabStop = 8;
    for (const Case& c : cases) {
        if (c.overstrike) type.option |= kTypeOptOverstrike;
        else type.option &= ~kTypeOptOverstrike;
        RecordingSheet sheet;
        view->PrintLine(&sheet.dc, 100, 50, c.text.data(), static_cast<int>(c.text.size()), 0, &en, &jn, &eb, &jb, 10, 0);
        std::vector<std::string> got;
        for (const std::string& line : sheet.record) {
            // "text x y height cell weight colour bytes"
            char x[16], y[16], h[16], w[16], weight[16], colour[16];
            int used = 0;
            // %n is not counted in the result, so six fields mean success, and used is then the
            // place where the text bytes begin. The blank before %n skips white space, so no
            // expected text may begin with a blank. Only x, weight and bytes are compared.
            ASSERT_EQ(std::sscanf(line.c_str(), "text %15s %15s %15s %15s %15s %15s %n", x, y, h, w, weight, colour, &used), 6)
                << line;
            got.push_back(std::string(x) + " " + weight + " " + line.substr(static_cast<std::size_t>(used)));
        }
        EXPECT_EQ(got, c.record) << c.name;
    }
    type.option &= ~kTypeOptOverstrike;
}

// Two rows of pointers carry vertical lines from row to row, so that the side of a frame becomes
// one segment and not one per row. Segments are owned by the first vector; the other two merely
// point into it. The right corner is a double-byte character in cells 4 and 5, hence column 4.
TEST_F(PrintTest, AFrameGivesFourSegmentsAndPrintsAsBlanks) {
    // ┌─┐ / │  │ / └─┘
    const std::string rows[] = {"\x84\xa1\x84\x9f\x84\xa2", "\x84\xa0  \x84\xa0", "\x84\xa4\x84\x9f\x84\xa3"};
    CZukaView* view = Open("frame.txt", rows[0] + "\r\n" + rows[1] + "\r\n" + rows[2] + "\r\n");
    ASSERT_NE(view, nullptr);
    view->m_pTypeProp->prtOption |= kPrintRuledLines;
    std::vector<std::unique_ptr<RuleSegment>> segments;
    std::vector<RuleSegment*> previous, current;
    for (int r = 0; r < 3; ++r) {
        std::string text = rows[r] + "\r\n";
        view->ExtractRuleSegments(segments, previous, current, text, 0, r);
        // Six bytes of ruled-line characters become six blanks, so any text after them keeps its
        // column. The line end is left alone.
        EXPECT_EQ(text, "      \r\n") << r;
        // What this row left open becomes the previous row of the next call. The emptied vector
        // then takes the new row; without the clear, segments from two rows above would still be
        // offered for joining.
        previous.swap(current);
        current.clear();
    }
    struct Seg {
        int flags, startColumn, startRow, endColumn, endRow;
        bool operator==(const Seg&) const = default;
    };
    std::vector<Seg> got;
    for (const auto& s : segments) got.push_back({s->flags, s->startColumn, s->startRow, s->endColumn, s->endRow});
    const std::vector<Seg> expected = {
        {0x4 | 0x8, 0, 0, 4, 0},        // top, centre to centre
        {0x1 | 0x4 | 0x8, 0, 0, 0, 2},  // left
        {0x1 | 0x4 | 0x8, 4, 0, 4, 2},  // right
        {0x4 | 0x8, 0, 2, 4, 2},        // bottom
    };
    EXPECT_EQ(got, expected);
    // Drawn: from the centres of the corner cells (cell 20 wide, rows 40 high, text 36 high, base 4 rows).
    RecordingSheet sheet;
    // Column 0 has its centre at 100 + 10 = 110 and column 4 at 100 + 4 × 10 + 10 = 150. Row 0
    // lies at 4 × 40 + 36 / 2 = 178, and row 2 at 178 + 2 × 40 = 258. The call empties the vector
    // that owned the segments, so previous must not be read afterwards.
    view->DrawRuleSegments(&sheet.dc, 100, segments, 10, 36, 40);
    EXPECT_TRUE(segments.empty());
    const std::vector<std::string> lines = {"line 110 178 150 178 1", "line 110 178 110 258 1",
                                            "line 150 178 150 258 1", "line 110 258 150 258 1"};
    EXPECT_EQ(sheet.record, lines);
}

TEST_F(PrintTest, LayoutIsGivenBackAfterARewrappedJob) {
    std::string text;
    for (int i = 0; i < 20; ++i) text += std::string(150, 'a' + i % 26) + "\r\n";
    CZukaView* view = Open("rewrap.txt", text);
    ASSERT_NE(view, nullptr);
    view->m_pTypeProp->prtOption |= kPrintRewrap;
    view->m_cursor = DisplayPos{7, 3};
    const int linesBefore = view->m_displayLineCount;
    // 90 characters a line: each 150-byte line takes two rows, 40 rows on one sheet.
    EXPECT_EQ(PrintToPdf(view, "rewrap"), 1);
    EXPECT_EQ(view->m_displayLineCount, linesBefore);
    EXPECT_FALSE(view->IsLayoutMode());
    EXPECT_EQ(view->m_cursor.line, 7);
    EXPECT_EQ(view->m_bPrinting, 0);
    const std::string printed = PdfText("rewrap", false);
    // A run of 90 that is not also a run of 91 proves the break is at exactly 90, since the line
    // break between the rows stays in the text.
    EXPECT_NE(printed.find(std::string(90, 'a')), std::string::npos);
    EXPECT_EQ(printed.find(std::string(91, 'a')), std::string::npos);

    // Whole lines selected on the screen print those lines, re-wrapped: the lines 2 and 3 only.
    view->m_state |= kViewSelection;
    view->m_selStartLine = 2;
    view->m_selStartOffset = 0;
    view->m_selEndLine = 4;
    view->m_selEndOffset = 0;
    EXPECT_EQ(PrintToPdf(view, "rewrap-selection"), 1);
    const std::string selected = PdfText("rewrap-selection", false);
    EXPECT_NE(selected.find(std::string(90, 'c')), std::string::npos) << selected;
    EXPECT_NE(selected.find(std::string(60, 'd')), std::string::npos) << selected;
    EXPECT_EQ(selected.find("bbb"), std::string::npos) << selected;
    EXPECT_EQ(selected.find("eee"), std::string::npos) << selected;
    EXPECT_EQ(view->m_selStartLine, 2);
    EXPECT_EQ(view->m_selEndLine, 4);
    view->m_state &= ~kViewSelection;
}

TEST_F(PrintTest, ThePrintDialogChoosesFileAndPages) {
    CZukaView* view = Open("dialog.txt", Lines(150));
    ASSERT_NE(view, nullptr);
    const std::string pdf = s_folder + "/dialog.pdf";
    std::filesystem::remove(pdf);
    // Set up before the command, because the command does not return until the modal dialog has
    // closed.
    WhenModal([&](CDialog* dlg) {
        dlg->SetDlgItemText(CPrintDialog::kFile, pdf.c_str());
        // CheckDlgButton changes one button only and leaves the rest of its group alone, so the
        // button that was on has to be switched off by hand.
        dlg->CheckDlgButton(CPrintDialog::kAll, BST_UNCHECKED);
        dlg->CheckDlgButton(CPrintDialog::kPages, BST_CHECKED);
        dlg->SetDlgItemText(CPrintDialog::kFrom, "2");
        dlg->SetDlgItemText(CPrintDialog::kTo, "9");
        Pump();
        EXPECT_TRUE(Shot("print_dialog", dlg));
        // The page range reads as one line of labels and fields, none over another.
        std::vector<QRect> shown;
        // The order puts the From field at index 1 and the To field at index 2, which the label
        // check below relies on. Labels are added only after these three.
        for (int id : {static_cast<int>(CPrintDialog::kPages), static_cast<int>(CPrintDialog::kFrom),
                       static_cast<int>(CPrintDialog::kTo)}) {
            // Positions are mapped to the dialog window, since widgets with different parents
            // cannot be compared in their own coordinates.
            QWidget* w = dlg->GetDlgItem(id)->GetInputWidget();
            shown.emplace_back(w->mapTo(w->window(), QPoint(0, 0)), w->size());
        }
        for (QLabel* label : dlg->GetWidget()->findChildren<QLabel*>())
            if (label->isVisible() && !label->text().isEmpty())
                shown.emplace_back(label->mapTo(label->window(), QPoint(0, 0)), label->size());
        for (std::size_t i = 0; i < shown.size(); ++i)
            for (std::size_t j = i + 1; j < shown.size(); ++j)
                EXPECT_FALSE(shown[i].intersects(shown[j])) << i << " " << j;
        // Each page number stands on the row of its label, after it.
        for (const auto& [id, label] : {std::pair<int, const char*>{CPrintDialog::kFrom, "開始ページ"},
                                        {CPrintDialog::kTo, "終了ページ"}}) {
            const QRect field(shown[id == CPrintDialog::kFrom ? 1 : 2]);
            bool found = false;
            for (QLabel* l : dlg->GetWidget()->findChildren<QLabel*>())
                if (l->text() == QString::fromUtf8(label)) {
                    const QRect r(l->mapTo(l->window(), QPoint(0, 0)), l->size());
                    found = true;
                    EXPECT_LT(r.right(), field.left()) << label;
                    EXPECT_LT(std::abs(r.center().y() - field.center().y()), 4) << label;
                }
            EXPECT_TRUE(found) << label;
        }
        // Posted and not sent, so this handler returns before the dialog acts on OK and closes.
        dlg->PostMessage(WM_COMMAND, IDOK, 0);
    });
    Command(57607);
    ASSERT_TRUE(PumpUntil([&] { return std::filesystem::exists(pdf); }));
    // Pages 2 to 3 of 3: the last is brought into the job's range.
    EXPECT_EQ(PdfPages(pdf), 2);
    EXPECT_NE(Plain(RunTool({"pdftotext", "-f", "1", "-l", "1", pdf, "-"})).find("line61"), std::string::npos);
}

// Orientation 1 is upright and 2 landscape, where width and length come back exchanged. The stored
// paper size itself stays upright.
TEST_F(PrintTest, PrinterSetupAndThePaperSizeHelpers) {
    struct Case {
        int orientation, paperWidth, paperLength;
        int width, length;
        BOOL landscape;
    } cases[] = {
        {1, 2100, 2970, 2100, 2970, FALSE},
        {2, 2100, 2970, 2970, 2100, TRUE},
        {1, 0, 0, 2100, 2970, FALSE},  // a printer that does not say its size prints on A4
        {2, 0, 0, 2970, 2100, TRUE},
        {1, 1480, 2100, 1480, 2100, FALSE},
    };
    for (const Case& c : cases) {
        AppPrinterSettings().paperWidth = c.paperWidth;
        AppPrinterSettings().paperLength = c.paperLength;
        theApp.SetPrintOrientation(c.orientation);
        int width = 0, length = 0;
        EXPECT_TRUE(theApp.GetPaperSize(width, length));
        EXPECT_EQ(width, c.width);
        EXPECT_EQ(length, c.length);
        EXPECT_EQ(theApp.IsLandscape(), c.landscape);
    }
    // 57606: the setup dialog (with its output file, as no printer exists) sets the type's orientation.
    CZukaView* view = Open("setup.txt", Lines(3));
    ASSERT_NE(view, nullptr);
    // The table above leaves a smaller paper behind, so A4 upright is put back before the dialog
    // is tried.
    AppPrinterSettings().orientation = DMORIENT_PORTRAIT;
    AppPrinterSettings().paperWidth = 2100;
    AppPrinterSettings().paperLength = 2970;
    const std::string pdf = s_folder + "/setup.pdf";
    WhenModal([&](CDialog* dlg) {
        ASSERT_NE(dlg->GetDlgItem(CPrintDialog::kFile), nullptr);
        dlg->SetDlgItemText(CPrintDialog::kFile, pdf.c_str());
        dlg->CheckDlgButton(CPrintDialog::kPortrait, BST_UNCHECKED);
        dlg->CheckDlgButton(CPrintDialog::kLandscape, BST_CHECKED);
        dlg->PostMessage(WM_COMMAND, IDOK, 0);
    });
    Command(57606);
    EXPECT_EQ(view->m_pTypeProp->prtOption & kPrintPortrait, 0u);
    EXPECT_EQ(AppPrinterSettings().outputFile, pdf);
    // Called directly and not through PrintToPdf, which would replace the output file the dialog
    // has just set. The page size of 842 by 595 points then shows that the landscape choice
    // reached the job.
    view->OnFilePrintDirect();
    EXPECT_NE(RunTool({"pdfinfo", pdf}).find("842 x 595 pts (A4)"), std::string::npos);
}

TEST_F(PrintTest, PrinterSetupWithoutADocumentIsTheApplications) {
    // With no document open, 57606 reaches the application, whose set-up changes the printer
    // settings and no type's.
    const DWORD options = theApp.m_pOptions->appOptions;
    // The option is taken off while the documents close, so that none is kept open, and is given
    // back right after. The assertion below makes sure the command really meets an application
    // without documents.
    theApp.m_pOptions->appOptions &= ~kAppOptionKeepDocumentOpen;
    for (CZukaDoc* doc : theApp.Documents()) doc->SetModifiedFlag(FALSE);
    theApp.m_pDocTemplate->CloseAllDocuments();
    Pump();
    theApp.m_pOptions->appOptions = options;
    ASSERT_TRUE(theApp.Documents().empty());
    AppPrinterSettings().orientation = DMORIENT_PORTRAIT;
    const std::string pdf = s_folder + "/app-setup.pdf";
    int shown = 0;
    WhenModal([&](CDialog* dlg) {
        ++shown;
        dlg->SetDlgItemText(CPrintDialog::kFile, pdf.c_str());
        dlg->CheckDlgButton(CPrintDialog::kPortrait, BST_UNCHECKED);
        dlg->CheckDlgButton(CPrintDialog::kLandscape, BST_CHECKED);
        dlg->PostMessage(WM_COMMAND, IDOK, 0);
    });
    Command(57606);
    // The dialog handler holds no check of its own, so the count is what shows that the command
    // opened the dialog, and opened it once.
    EXPECT_EQ(shown, 1);
    EXPECT_EQ(AppPrinterSettings().orientation, DMORIENT_LANDSCAPE);
    EXPECT_EQ(AppPrinterSettings().outputFile, pdf);
}

TEST_F(PrintTest, SheetPicturesAreBlackOnWhite) {
    // Japanese text, ruled lines, line numbers, two columns with the separator, re-wrapping and
    // compare marks on one job.
    std::string text =
        "\x93\xfa\x96\x7b\x8c\xea\x82\xcc\x83\x65\x83\x4c\x83\x58\x83\x67\r\n" /* 日本語のテキスト */
        "\x84\xa1\x84\x9f\x84\x9f\x84\xa2\r\n\x84\xa0    \x84\xa0\r\n\x84\xa4\x84\x9f\x84\x9f\x84\xa3\r\n";
    text += std::string(120, 'w') + "\r\n";
    text += Lines(100, "row ");
    CZukaView* view = Open("picture.txt", text);
    ASSERT_NE(view, nullptr);
    CZukaView* other = Open("picture-other.txt", "\x93\xfa\x96\x7b\x8c\xea\r\nchanged\r\n" + Lines(70, "row "));
    ASSERT_NE(other, nullptr);
    view->GetDocument()->CompareWith(other->GetDocument(), false);
    // Set after both documents are open, since each Open puts the defaults back. 40 lines and 6 of
    // margins give 110 × 46 × 2100 / 148500 = 71 characters, so (71 − 22) / 2 = 24 a column. The
    // 120 letters take five rows, 109 rows in all: three columns of 40, on two sheets.
    CTypeProp& type = *view->m_pTypeProp;
    type.prtOption = kPrintPortrait | kPrintLineNumbers | kPrintTwoColumns | kPrintSeparator | kPrintRuledLines | kPrintRewrap;
    type.printHeader = " &f &rpage &p";
    type.fs_lc_cc = 1;
    type.printLineCount = 40;
    ASSERT_EQ(PrintToPdf(view, "picture"), 2);
    view->GetDocument()->EndCompare();
    const std::string pdf = s_folder + "/picture.pdf";
    const std::string png = std::string(ZUKA_PRINT_SHOT_DIR) + "/screenshots/print-sheet";
    std::filesystem::create_directories(std::string(ZUKA_PRINT_SHOT_DIR) + "/screenshots");
    // With -singlefile pdftoppm puts no page number in the name and adds only ".png" to the one
    // given, which is how the picture is found below.
    RunTool({"pdftoppm", "-png", "-r", "100", "-f", "1", "-l", "1", "-singlefile", pdf, png});
    QImage image(QString::fromStdString(png + ".png"));
    ASSERT_FALSE(image.isNull());
    int ink = 0;
    bool colour = false;
    for (int y = 0; y < image.height(); ++y) {
        for (int x = 0; x < image.width(); ++x) {
            const QRgb p = image.pixel(x, y);
            // A pixel is grey when its three parts are equal, so smoothed edges of letters pass
            // and any tint fails. The ink count is needed beside it, because an empty sheet would
            // have no colour either.
            colour = colour || qRed(p) != qGreen(p) || qGreen(p) != qBlue(p);
            ink += qGray(p) < 128;
        }
    }
    EXPECT_FALSE(colour);
    EXPECT_GT(ink, 1000);
}

// "-p" on a first start with no printer: no dialog of the start holds the program up, the PDF goes
// beside the file, its path is written on the standard output, and the program ends with the job.
TEST(PrintAtStart, PrintsTheFileBesideItAndExits) {
    // Uses none of the suite's application: the program runs as a process of its own, and the test
    // is skipped where the build has none.
    const std::string program = ProgramPath();
    if (program.empty()) GTEST_SKIP() << "no program in this build";
    ProgramRun run;
    ASSERT_FALSE(run.Root().empty());
    std::filesystem::create_directories(run.Root() + "/docs");
    const std::string file = run.Root() + "/docs/start.txt";
    WriteFile(file, Lines(100));
    std::vector<std::string> env;
    // The switch that keeps the start dialogs away is dropped, so the run shows that "-p" gets by
    // without it. HOME is replaced by the run's own folder, so no settings of the user's home are
    // read.
    for (const std::string& entry : run.Environment(true))
        if (entry.rfind("HOME=", 0) != 0 && entry.rfind("ZUKA_NO_STARTUP_DIALOGS=", 0) != 0) env.push_back(entry);
    env.push_back("HOME=" + run.Root());
    // Returns with the status of the ended process, so a start that stopped at a dialog could not
    // get past this line with status 0.
    const ProcessResult result = RunProcess({program, "-p", file}, env);
    EXPECT_EQ(result.status, 0) << result.output;
    const std::string pdf = file + ".pdf";
    EXPECT_NE(result.output.find(pdf + "\n"), std::string::npos) << result.output;
    EXPECT_FALSE(std::filesystem::exists(run.Root() + "/start.txt.pdf"));
    ASSERT_EQ(PdfPages(pdf), 2) << result.output;
    const std::string text = Plain(RunTool({"pdftotext", pdf, "-"}));
    EXPECT_NE(text.find("line1"), std::string::npos) << text;
    EXPECT_NE(text.find("line100"), std::string::npos) << text;
}

std::string StatusText() { return Frame()->m_wndStatusBar.GetPaneText(0); }

// The upright bar takes its width from the client area while it shows.
bool PageBarShown(CWnd* wnd) {
    RECT client{}, window{};
    wnd->GetClientRect(&client);
    wnd->GetWindowRect(&window);
    return client.right - client.left < window.right - window.left;
}

// Sent and not posted, so the page has changed by the time the caller reads the status bar. The
// position goes in the high word and matters only for the thumb codes.
void ScrollPreview(CWnd* preview, UINT code, UINT pos = 0) {
    ::SendMessage(preview->GetSafeHwnd(), WM_VSCROLL, MAKEWPARAM(code, pos), 0);
}

TEST_F(PrintTest, PreviewPagesZoomSettingsAndKeys) {
    CZukaView* view = Open("preview.txt", Lines(300));
    ASSERT_NE(view, nullptr);
    // Copied now, because the end of the test types into the document and compares its first line
    // with this text.
    const std::string before = view->GetDocument()->m_lines.GetLineText(0).data();
    Command(57609);
    CPreviewView* preview = ActivePreview();
    ASSERT_NE(preview, nullptr);
    ASSERT_NE(dynamic_cast<CZkPreviewView*>(preview), nullptr);
    EXPECT_EQ(view->m_bPrinting, 1);
    EXPECT_EQ(StatusText(), "page 1 / 5");
    EXPECT_EQ(Frame()->GetDefaultAccelerator(), PreviewAccelerators());

    // The upright bar pages through the five sheets.
    EXPECT_TRUE(PageBarShown(preview));
    SCROLLINFO bar{};
    // The size has to be filled in before the call, and SIF_ALL asks for range, page and position
    // together. With nMax 5 and a page of 1 the thumb can reach 5 − 1 + 1 = 5, the last sheet.
    bar.cbSize = sizeof bar;
    bar.fMask = SIF_ALL;
    ASSERT_TRUE(preview->GetScrollInfo(SB_VERT, &bar));
    EXPECT_EQ(bar.nMin, 1);
    EXPECT_EQ(bar.nMax, 5);
    EXPECT_EQ(bar.nPage, 1u);
    EXPECT_EQ(bar.nPos, 1);
    ScrollPreview(preview, SB_LINEDOWN);
    EXPECT_EQ(StatusText(), "page 2 / 5");
    ScrollPreview(preview, SB_THUMBPOSITION, 5);
    EXPECT_EQ(StatusText(), "page 5 / 5");
    // Paging down on the last sheet has to leave both the page and the thumb at 5.
    ScrollPreview(preview, SB_PAGEDOWN);
    EXPECT_EQ(preview->GetCurrentPage(), 5u);
    EXPECT_EQ(preview->GetScrollPos(SB_VERT), 5);
    ScrollPreview(preview, SB_TOP);
    EXPECT_EQ(StatusText(), "page 1 / 5");

    // The same calls draw a preview sheet and a printed one, in the printer's units.
    std::vector<std::string> shown, printed;
    preview->m_pRecord = &shown;
    ::InvalidateRect(preview->GetSafeHwnd(), nullptr, FALSE);
    // Paints at once, so the recorder is filled here and can be taken off again before later
    // paints write to it.
    UpdateWindow(preview->GetSafeHwnd());
    preview->m_pRecord = nullptr;
    ASSERT_FALSE(shown.empty());
    {
        QImage image(preview->m_sheetWidth / 8, preview->m_sheetHeight / 8, QImage::Format_RGB32);
        QPainter painter(&image);
        // The image is an eighth of the sheet, and the scale lets the view draw in full printer
        // units on it. The record is taken in those units, so it can be compared with the
        // preview's although the picture is smaller.
        painter.scale(0.125, 0.125);
        CPrinterDC dc(&painter, preview->m_sheetWidth, preview->m_sheetHeight, preview->m_sheetDpi);
        dc.m_pRecord = &printed;
        CPrintInfo* info = preview->m_pPreviewInfo;
        info->m_nCurPage = 1;
        info->m_rectDraw = RECT{0, 0, preview->m_sheetWidth, preview->m_sheetHeight};
        view->OnPrint(&dc, info);
    }
    EXPECT_EQ(shown, printed);
    EXPECT_TRUE(Shot("print-preview"));

    // Two pages, zoom, the keys of table 221.
    Command(58113);
    EXPECT_EQ(StatusText(), "page 1-2 / 5");
    Command(58118);
    EXPECT_EQ(preview->GetZoomState(), ZOOM_OUT) << "zoom out when fully out does nothing";
    Command(58117);
    EXPECT_EQ(preview->GetZoomState(), ZOOM_MIDDLE);
    Command(58118);
    EXPECT_EQ(preview->GetZoomState(), ZOOM_OUT);
    // The same command as above, which now goes back to one page, so the next key moves from page
    // 1 to page 2.
    Command(58113);
    Press(preview, VK_NEXT);
    EXPECT_EQ(preview->GetCurrentPage(), 2u);
    EXPECT_EQ(StatusText(), "page 2 / 5");
    Press(preview, VK_PRIOR);
    EXPECT_EQ(preview->GetCurrentPage(), 1u);

    // The settings change the sheet count in place (120 lines a sheet: 3 sheets).
    view->m_pTypeProp->printLineCount = 120;
    // The settings button opens the type's sheet on its print page; the pages are laid out again
    // however it closes.
    int sheets = 0;
    WhenModal([&](CDialog* dlg) {
        ++sheets;
        dlg->PostMessage(WM_COMMAND, IDCANCEL, 0);
    });
    Press(preview, VK_F8);
    EXPECT_EQ(sheets, 1);
    EXPECT_EQ(ActivePreview(), preview);
    EXPECT_EQ(StatusText(), "page 1 / 3");
    ASSERT_TRUE(preview->GetScrollInfo(SB_VERT, &bar));
    EXPECT_EQ(bar.nMax, 3) << "the bar's range follows the new sheet count";
    // A computation that cannot lay out a sheet keeps the pages there were.
    view->m_pTypeProp->printLineCount = 0;
    {
        // Two handlers are at work: this one answers the message of the refused layout, and the
        // next closes the settings sheet.
        MessageBoxScript boxes([](const std::string&, UINT) { return IDOK; });
        WhenModal([](CDialog* dlg) { dlg->PostMessage(WM_COMMAND, IDCANCEL, 0); });
        Command(58119);
        EXPECT_EQ(boxes.texts, std::vector<std::string>{kStopped});
    }
    EXPECT_EQ(preview->m_pPreviewInfo->GetMaxPage(), 3u);
    // Put back so that the type is not left with a line count no sheet can be laid out from.
    view->m_pTypeProp->printLineCount = 60;

    // Esc closes; the frame's keys and the editor's come back.
    Press(preview, VK_ESCAPE);
    EXPECT_EQ(ActivePreview(), nullptr);
    EXPECT_EQ(view->m_bPrinting, 0);
    EXPECT_EQ(Frame()->GetDefaultAccelerator(), theApp.m_hAccel);
    Pump();
    CZukaView* focused = FocusView();
    ASSERT_EQ(focused, view);
    Type(focused, "x");
    Pump();
    // The typed letter reaches the text, which shows that keyboard and editing belong to the
    // editor again once the preview has closed.
    EXPECT_EQ(std::string(view->GetDocument()->m_lines.GetLineText(0).data()), "x" + before);
}

// The bar depends on the zoom as well as on the sheet count: with one sheet there is nothing to
// page through, but a zoomed sheet is taller than the window and has to scroll. Zooming out must
// take the bar away again.
TEST_F(PrintTest, PreviewOfOneSheet) {
    CZukaView* view = Open("preview1.txt", Lines(10));
    ASSERT_NE(view, nullptr);
    Command(57609);
    ASSERT_NE(ActivePreview(), nullptr);
    EXPECT_EQ(StatusText(), "page 1 / 1");
    EXPECT_FALSE(PageBarShown(ActivePreview())) << "fully zoomed out, one sheet has no bar";
    Command(58117);
    EXPECT_TRUE(PageBarShown(ActivePreview())) << "zoomed in, it has";
    Command(58118);
    EXPECT_FALSE(PageBarShown(ActivePreview()));
    Command(58114);
    EXPECT_EQ(StatusText(), "page 1 / 1");
    Command(58112);
    EXPECT_EQ(ActivePreview(), nullptr);
    Pump();
}

}  // namespace
