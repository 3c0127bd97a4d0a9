// Printing a 1,000-page text to PDF against the text-to-PostScript tools. The corpus' first 60,000
// lines (60 lines a sheet, the print settings' defaults: one column, line numbers) are opened in a
// view under Qt's offscreen platform and printed as one job to a PDF file; the same lines in UTF-8 go
// through `paps` at 60 lines a page, and ASCII text of the same size through `enscript`. Seconds and
// bytes per page of each, and zuka's time per page against paps'.
//   zuka_print_bench CORPUS
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include <QCoreApplication>

#include "bench_util.h"
#include "view_bench.h"
#include "platform/base/osboundary.h"
#include "platform/ui/print/print.h"
#include "platform/ui/window/winapp.h"
#include "zuka/settings/type_prop.h"
#include "zuka/view/print/print.h"
#include "zuka/view/view.h"
#include "zuka/view/view_services.h"
#include "zkutil/zkutil.h"

namespace {

constexpr int kPages = 1000;
constexpr int kLinesPerPage = 60;
// 1000 * 60 = 60,000 lines, which should fill exactly kPages sheets. The exit status rests on
// that, so the line count set for the job has to stay equal to kLinesPerPage.
constexpr int kLines = kPages * kLinesPerPage;

// A4 for the job, as the application's printer settings give it.
class PrintServices : public CViewServices {
public:
    // The sizes are in tenths of a millimetre: A4 is 210 x 297 mm, hence 2100 and 2970.
    BOOL GetPaperSize(int& width, int& length) override {
        width = 2100;
        length = 2970;
        return TRUE;
    }
};

// Matches don't overlap, as each search resumes behind the last hit: "aa" is found twice in
// "aaaa". `what` must not be empty, or the position would never advance.
int CountOf(const std::string& text, const std::string& what) {
    int n = 0;
    for (std::size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + what.size())) ++n;
    return n;
}

void WriteFile(const std::string& path, const std::string& bytes) {
    FILE* f = std::fopen(path.c_str(), "wb");
    if (!f) return;
    std::fwrite(bytes.data(), 1, bytes.size(), f);
    std::fclose(f);
}

// With no pages the per-page figures print as 0 instead of dividing by zero. 2.5 s over 1000 pages
// prints as 2.50 ms/page.
void Report(const char* who, double seconds, int pages, std::uintmax_t bytes) {
    std::printf("%-10s %4d pages  %.3f s  %.2f ms/page  %.0f bytes/page\n", who, pages, seconds,
                pages > 0 ? seconds * 1000 / pages : 0.0, pages > 0 ? static_cast<double>(bytes) / pages : 0.0);
}

}  // namespace

int main(int argc, char** argv) {
    // The last argument 0 keeps a platform the caller has already chosen. Qt reads the variable
    // when its application object is created, so it has to be set before the user interface
    // starts.
    setenv("QT_QPA_PLATFORM", "offscreen", 0);
    if (argc < 2) {
        std::fprintf(stderr, "usage: zuka_print_bench CORPUS\n");
        return 2;
    }
    AfxInitUi(argc, argv);
    // The process id keeps runs at the same time out of each other's files.
    const std::string dir = std::filesystem::temp_directory_path() / ("zuka-print-bench-" + std::to_string(getpid()));
    std::filesystem::create_directories(dir);
    const std::string sjisPath = dir + "/text.txt", utf8Path = dir + "/text-utf8.txt", asciiPath = dir + "/text-ascii.txt";
    {
        const std::string text = bench::ReadFile(argv[1]);
        std::string lines;
        std::size_t from = 0;
        // Only lines closed by '\n' count, so an unterminated last line doesn't help a corpus
        // reach kLines.
        for (int line = 0; line < kLines; ++line) {
            const std::size_t nl = text.find('\n', from);
            if (nl == std::string::npos) {
                std::fprintf(stderr, "zuka_print_bench: the corpus must have %d lines\n", kLines);
                return 1;
            }
            // Drops the '\r' of a CRLF ending: for "ab\r\n" from 0, nl is 3 and end is 2, leaving
            // "ab". On an empty line nl equals from, and the first test keeps nl - 1 from reaching
            // back before the line, or below 0 at the start of the text.
            const std::size_t end = nl > from && text[nl - 1] == '\r' ? nl - 1 : nl;
            lines.append(text, from, end - from);
            lines.push_back('\n');
            from = nl + 1;
        }
        WriteFile(sjisPath, lines);
        std::string utf8;
        if (!SjisToOs(lines, utf8)) {
            // Characters without a Unicode form: the peer reads what converts.
            std::u16string units;
            zk::sjisToUtf16(lines.data(), lines.size(), units);
            utf8 = QString::fromUtf16(units.data(), static_cast<qsizetype>(units.size())).toStdString();
        }
        WriteFile(utf8Path, utf8);
        std::string ascii = lines;
        // Replacing byte for byte keeps the size and the line breaks, so a double-byte character
        // becomes two ASCII characters. Without the cast, a signed char would never compare as
        // 0x80 or more.
        for (char& c : ascii)
            if (static_cast<unsigned char>(c) >= 0x80) c = 'x';
        WriteFile(asciiPath, ascii);
    }

    CWinApp app;
    bench::ViewWorld world;
    PrintServices services;
    if (!world.PlainType("Plain") || !world.Start(app)) {
        std::fprintf(stderr, "zuka_print_bench: no main frame\n");
        return 1;
    }
    ZukaApp().services = &services;
    bench::ViewWorld::OpenAs as;
    as.wholeRead = true;
    CZukaView* view = world.Open(sjisPath.c_str(), as);
    if (!view || !view->m_pTypeProp) {
        std::fprintf(stderr, "zuka_print_bench: the text did not load\n");
        return 1;
    }
    // A reference to the view's own settings, so these assignments take effect on the open view
    // and must come before the print call.
    CTypeProp& type = *view->m_pTypeProp;
    type.fs_lc_cc = 1;
    type.printLineSpace = 10;
    type.printLineCount = kLinesPerPage;
    type.printHeadLines = 2;
    type.printFootLines = 2;
    type.printTopMargin = 2;
    type.printBottomMargin = 0;
    type.printLeftMargin = 2;
    type.printRightMargin = 2;
    type.lineNumWidth = 6;
    type.prtOption = kPrintPortrait | kPrintLineNumbers;
    type.printHeader = " &f &rpage &p ";
    PrinterSettings& printer = AppPrinterSettings();
    printer.printerName.clear();
    printer.known = true;
    printer.outputFile = dir + "/zuka.pdf";

    // The clock starts once the text is loaded and the settings are made, so the figure holds the
    // print call alone.
    auto start = std::chrono::steady_clock::now();
    view->OnFilePrintDirect();
    const double zukaSeconds = bench::Seconds(start);
    const bench::RunResult info = bench::Run({"pdfinfo", printer.outputFile}, (dir + "/info.txt").c_str());
    const std::string infoText = bench::ReadFile((dir + "/info.txt").c_str());
    const std::size_t at = infoText.find("Pages:");
    // Skips the 6 characters of "Pages:", and atoi passes over the padding before the number.
    // Without the label the count is 0, which makes the run fail.
    const int zukaPages = at == std::string::npos ? 0 : std::atoi(infoText.c_str() + at + 6);
    Report("zuka", zukaSeconds, zukaPages, std::filesystem::file_size(printer.outputFile));
    // Only zuka's page count decides the exit status; a peer that isn't installed leaves it alone.
    int status = zukaPages == kPages ? 0 : 1;
    (void)info;

    // paps at 60 lines a page: the text area of 770 points is 10.69 inches.
    const std::string papsOut = dir + "/paps.ps";
    // 60 lines over 10.69 inches gives about 5.61 lines an inch.
    const bench::RunResult paps = bench::Run({"paps", "--paper=a4", "--lpi=5.61", "--font=Monospace 10", utf8Path}, papsOut.c_str());
    // PostScript output marks each page with a "%%Page: " comment. The colon and space keep the
    // "%%Pages:" total from being counted.
    const int papsPages = CountOf(bench::ReadFile(papsOut.c_str()), "%%Page: ");
    if (papsPages > 0) Report("paps", paps.seconds, papsPages, std::filesystem::file_size(papsOut));
    else std::printf("paps: not run (install it with bench/install-peers.sh)\n");

    const std::string enscriptOut = dir + "/enscript.ps";
    // enscript writes its file itself through -p, so no output path is passed to Run as it is for
    // paps.
    const bench::RunResult enscript =
        bench::Run({"enscript", "-q", "-B", "-L", std::to_string(kLinesPerPage), "-M", "A4", "-p", enscriptOut, asciiPath});
    const int enscriptPages = CountOf(bench::ReadFile(enscriptOut.c_str()), "%%Page: ");
    if (enscriptPages > 0) Report("enscript", enscript.seconds, enscriptPages, std::filesystem::file_size(enscriptOut));
    else std::printf("enscript: not run (install it with bench/install-peers.sh)\n");

    // Compared per page because the peers may break the text into a different number of pages. The
    // guards also keep both divisors above zero.
    if (papsPages > 0 && zukaPages > 0)
        bench::PrintRatio("print to PDF, seconds a page", zukaSeconds / zukaPages, paps.seconds / papsPages, "paps", "s");
    if (enscriptPages > 0 && zukaPages > 0)
        bench::PrintRatio("print to PDF, seconds a page (ASCII peer)", zukaSeconds / zukaPages,
                          enscript.seconds / enscriptPages, "enscript", "s");

    // The view's text was opened from this directory, so the world stops before the files are
    // removed.
    world.Stop(app);
    std::filesystem::remove_all(dir);
    return status;
}
