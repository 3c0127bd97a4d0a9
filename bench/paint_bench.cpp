// A full repaint of a 200 x 60 character window of coloured C text. zuka's editor view paints it: the
// document opened in a document window of a main frame, coloured by its file type, each row drawn into
// a one-row bitmap and copied. The peer is QPainter::drawText of the same rows' runs, font and colours
// into an image of the window's size. A second line times the rows painted as the view paints them,
// without the view (the window layer's share). Qt's offscreen platform: no display is needed.
//   zuka_paint_bench [CORPUS]       (bench/run.sh passes its corpus; this benchmark makes its own text)
//   zuka_paint_bench --png PREFIX   also writes both pictures, PREFIX-zuka.png and PREFIX-peer.png
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <unistd.h>

#include <QCoreApplication>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include <QFont>
#include <QFontMetrics>
#include <QImage>
#include <QPainter>
#include <QString>

#include "bench_util.h"
#include "platform/base/instance.h"
#include "platform/base/registry.h"
#include "platform/ui/frames/doctemplate.h"
#include "platform/ui/frames/frame.h"
#include "platform/ui/paint/dc.h"
#include "platform/ui/window/winapp.h"
#include "platform/ui/window/wnd.h"
#include "zkutil/zkutil.h"
#include "zuka/settings/app_options.h"
#include "zuka/settings/app_settings.h"
#include "zuka/settings/res_word_set.h"
#include "zuka/settings/type_prop.h"
#include "zuka/settings/type_prop_array.h"
#include "zuka/view/child_frame.h"
#include "zuka/view/view.h"

namespace {

constexpr int kColumns = 200;
constexpr int kRows = 60;

// The colour classes a C file's syntax colouring gives, with their ink on a white page.
enum Kind { kText, kKeyword, kNumber, kString, kComment, kDirective, kKinds };
constexpr COLORREF kInk[kKinds] = {RGB(0, 0, 0),     RGB(0, 0, 255),  RGB(192, 0, 0),
                                   RGB(128, 0, 64),  RGB(0, 128, 0),  RGB(128, 0, 128)};
constexpr COLORREF kPaper = RGB(255, 255, 255);

// One colour run of a screen row; a byte is a column, so a double-byte character takes two.
struct ScreenRun {
    int column;
    int bytes;
    Kind kind;
};

struct ScreenRow {
    std::string text;  // Shift-JIS
    std::vector<ScreenRun> runs;
};

struct SplitMix64 {
    unsigned long long state;
    unsigned long long Next()
    {
        unsigned long long z = (state += 0x9E3779B97F4A7C15ull);
        z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
        z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
        return z ^ (z >> 31);
    }
    unsigned Below(unsigned n) { return static_cast<unsigned>(Next() % n); }
};

constexpr const char* kKeywords[] = {"static const int", "return", "if", "for", "while", "unsigned char",
                                     "const char*", "switch", "case", "else if", "struct", "size_t"};
constexpr const char* kNames[] = {"buffer", "count", "index", "line", "pos", "node->next", "m_topLine",
                                  "length", "GetLineCount()", "text[i]", "pView", "rc.right", "offset"};
constexpr const char* kOperators[] = {" = ", " + ", " - ", " < ", " == ", " && ", ", ", "->", " * ", " != "};
constexpr const char* kWords[] = {"the", "row", "cursor", "width", "cells", "paint", "next", "line"};

// A Shift-JIS word of hiragana and level-1 kanji.
std::string JapaneseWord(SplitMix64& rng)
{
    std::string word;
    for (unsigned n = 2 + rng.Below(4); n > 0; --n) {
        unsigned code;
        if (rng.Below(2) == 0) {
            code = 0x829F + rng.Below(0x82F1 - 0x829F + 1);
        } else {
            const unsigned trail = rng.Below(188);
            code = (0x89 + rng.Below(8)) << 8 | (trail < 63 ? 0x40 + trail : 0x80 + (trail - 63));
        }
        word.push_back(static_cast<char>(code >> 8));
        word.push_back(static_cast<char>(code & 0xFF));
    }
    return word;
}

// Builds one row of at most `width` columns, merging neighbouring pieces of one colour into a run.
class RowMaker {
public:
    explicit RowMaker(int width) : m_width(width) {}

    int Room() const { return m_width - static_cast<int>(m_row.text.size()); }

    // Appends what fits of `s`, never half of a double-byte character.
    void Put(Kind kind, std::string_view s)
    {
        int take = 0;
        while (take < static_cast<int>(s.size())) {
            const int size = isDBCSLeadByte(static_cast<unsigned char>(s[take])) ? 2 : 1;
            if (take + size > Room())
                break;
            take += size;
        }
        if (take == 0)
            return;
        if (!m_row.runs.empty() && m_row.runs.back().kind == kind)
            m_row.runs.back().bytes += take;
        else
            m_row.runs.push_back(ScreenRun{static_cast<int>(m_row.text.size()), take, kind});
        m_row.text.append(s.substr(0, take));
    }

    ScreenRow Take() { return std::move(m_row); }

private:
    int m_width;
    ScreenRow m_row;
};

std::string Expression(SplitMix64& rng, int columns)
{
    std::string e = kNames[rng.Below(std::size(kNames))];
    while (static_cast<int>(e.size()) < columns) {
        e += kOperators[rng.Below(std::size(kOperators))];
        e += kNames[rng.Below(std::size(kNames))];
    }
    return e;
}

// A row as a wrapped C file shows it: indent, a keyword, expressions, perhaps a number and a string,
// and a comment to the row's end; about six colour runs.
ScreenRow MakeRow(SplitMix64& rng)
{
    RowMaker row(kColumns - static_cast<int>(rng.Below(kColumns / 4)));
    if (rng.Below(12) == 0) {
        row.Put(kDirective, rng.Below(2) ? "#include <zuka/view/layout_list.h>" : "#define MAX_WRAP_COLUMN 10240");
        row.Put(kText, "  ");
    } else {
        row.Put(kText, std::string(4 * rng.Below(4), ' '));
        if (rng.Below(4) != 0) {
            row.Put(kKeyword, kKeywords[rng.Below(std::size(kKeywords))]);
            row.Put(kText, " (");
        }
        row.Put(kText, Expression(rng, 20 + static_cast<int>(rng.Below(30))));
        if (rng.Below(4) != 0) {
            row.Put(kText, " + ");
            row.Put(kNumber, std::to_string(rng.Below(100000)));
        }
        row.Put(kText, ", " + Expression(rng, 10 + static_cast<int>(rng.Below(20))) + ", ");
        if (rng.Below(3) != 0) {
            std::string s = "\"";
            for (unsigned n = 1 + rng.Below(4); n > 0; --n)
                s += (rng.Below(2) ? JapaneseWord(rng) : std::string(kWords[rng.Below(std::size(kWords))])) + " ";
            s.back() = '"';
            row.Put(kString, s);
        }
        row.Put(kText, ");  ");
    }
    std::string comment = "/* ";
    while (static_cast<int>(comment.size()) + 9 < row.Room())
        comment += (rng.Below(3) ? JapaneseWord(rng) : std::string(kWords[rng.Below(std::size(kWords))])) + " ";
    row.Put(kComment, comment + "*/");
    return row.Take();
}

// Paints the rows the way the editor view does: each row's bitmap filled with the page colour, its
// runs written over it with TextOut in their colours on a transparent background, and the row copied
// into the window with BitBlt.
void PaintRowsLikeTheView(CDC& dc, const std::vector<ScreenRow>& rows, CFont& font, int cell, int rowHeight,
                          int width)
{
    CDC row;
    row.CreateCompatibleDC(&dc);
    CBitmap bitmap;
    bitmap.CreateCompatibleBitmap(&dc, width, rowHeight);
    CBitmap* oldBitmap = row.SelectObject(&bitmap);
    CFont* oldFont = row.SelectObject(&font);
    row.SetBkMode(TRANSPARENT);
    for (size_t i = 0; i < rows.size(); ++i) {
        const ScreenRow& r = rows[i];
        row.FillSolidRect(0, 0, width, rowHeight, kPaper);
        for (const ScreenRun& run : r.runs) {
            row.SetTextColor(kInk[run.kind]);
            row.TextOut(run.column * cell, 0, r.text.data() + run.column, run.bytes);
        }
        dc.BitBlt(0, static_cast<int>(i) * rowHeight, width, rowHeight, &row, 0, 0, SRCCOPY);
    }
    row.SelectObject(oldFont);
    row.SelectObject(oldBitmap);
}

// The window the rows are painted in, through WM_PAINT as a view is.
class PaintedWnd : public CWnd {
public:
    std::function<void(CDC&)> paint;

    LRESULT WindowProc(UINT message, WPARAM wParam, LPARAM lParam) override
    {
        if (message != WM_PAINT)
            return CWnd::WindowProc(message, wParam, lParam);
        CPaintDC dc(this);
        paint(dc);
        return 0;
    }
};

// The peer's rows: the same runs as UTF-16 text, converted before timing.
struct QtRun {
    int column;
    QString text;
    QColor ink;
};

void PaintRowsWithQt(QImage& image, const std::vector<std::vector<QtRun>>& rows, const QFont& font, int cell,
                     int rowHeight, int ascent)
{
    QPainter p(&image);
    p.setFont(font);
    const QColor paper(GetRValue(kPaper), GetGValue(kPaper), GetBValue(kPaper));
    for (size_t i = 0; i < rows.size(); ++i) {
        const int y = static_cast<int>(i) * rowHeight;
        p.fillRect(QRect(0, y, image.width(), rowHeight), paper);
        for (const QtRun& run : rows[i]) {
            p.setPen(run.ink);
            p.drawText(run.column * cell, y + ascent, run.text);
        }
    }
}

// Seconds per call: the best mean of several batches, after one call that fills the caches.
double PerCall(const std::function<void()>& fn)
{
    constexpr int kBatches = 5, kCalls = 20;
    fn();
    double best = 1e9;
    for (int b = 0; b < kBatches; ++b) {
        const auto start = std::chrono::steady_clock::now();
        for (int i = 0; i < kCalls; ++i)
            fn();
        best = std::min(best, bench::Seconds(start) / kCalls);
    }
    return best;
}

// The editor's own repaint: the rows as one C document in a document window. The type colours what
// the rows' runs colour (keywords, numbers, strings, comments, directives) in the same inks.
struct ViewBench {
    CWinApp app;
    CAppOptions options;
    CTypePropArray types;
    CMDIFrameWnd* main = nullptr;
    std::unique_ptr<CMultiDocTemplate> tmpl;
    CZukaView* view = nullptr;

    bool Open(const std::vector<ScreenRow>& rows, int cell, int rowHeight) {
        CZukaAppState& state = ZukaApp();
        state.options = &options;
        state.types = &types;
        if (HKEY settings = OpenSettingsKey()) {
            options.LoadFromRegistry(settings);
            RegCloseKey(settings);
        }
        std::string name = "C";
        CTypeProp* type = types.GetTypeProp(name, true);
        if (!type) return false;
        type->option &= ~(kTypeOptRuler | kTypeOptLineNumbers | kTypeOptMarkColumn | kTypeOptLayout |
                          kTypeOptLineEndMarks | kTypeOptTabMarks);
        type->SetCCommentDefaults();
        type->charCode = kCharCodeSjis;
        type->fontHeightPnt = static_cast<BYTE>(rowHeight * 72 / 96);
        type->lineSpace = 0;
        type->lineHeight = type->fontHeightPnt;
        type->jFontFace = "\x82\x6c\x82\x72 \x83\x53\x83\x56\x83\x62\x83\x4e" /* ＭＳ ゴシック */;
        type->SetupLogFont();
        type->colors[1 - 1] = kInk[kText];
        type->colors[3 - 1] = kPaper;
        type->colors[17 - 1] = kInk[kComment];
        type->colors[26 - 1] = kInk[kString];
        auto words = std::make_unique<CResWordSet>();
        words->SetWords({"static", "const", "int", "return", "if", "for", "while", "unsigned", "char", "switch",
                         "case", "else", "struct", "size_t"});
        options.resWordSets.SetAt("C", std::move(words));
        char keyword[64], number[64], directive[64];
        std::snprintf(keyword, sizeof keyword, "keyword\tC\t%08x\t0000", static_cast<unsigned>(kInk[kKeyword]));
        std::snprintf(number, sizeof number, "regexp\t[0-9]+\t%08x\t0000", static_cast<unsigned>(kInk[kNumber]));
        std::snprintf(directive, sizeof directive, "regexp\t^#[a-z]+ .*$\t%08x\t0000",
                      static_cast<unsigned>(kInk[kDirective]));
        type->SetKeywordRuleTexts({directive, keyword, number});

        std::string text;
        for (const ScreenRow& row : rows) text += row.text + "\r\n";
        char path[] = "/tmp/zuka-paint-bench-XXXXXX.c";
        const int fd = mkstemps(path, 2);
        if (fd < 0 || write(fd, text.data(), text.size()) != static_cast<ssize_t>(text.size())) return false;
        close(fd);

        main = new CMDIFrameWnd;
        if (!main->LoadFrame(0, WS_OVERLAPPEDWINDOW, nullptr, nullptr)) return false;
        main->MoveWindow(0, 0, kColumns * cell + 200, kRows * rowHeight + 200);
        main->ShowWindow(SW_SHOW);
        app.m_pMainWnd = main;
        tmpl = std::make_unique<CMultiDocTemplate>(
            "\nZuka\nZuka", [] { return new CZukaDoc; }, [] { return new CChildFrame; }, [] { return new CZukaView; });
        state.forcedTypeName = "C";
        CDocument* doc = tmpl->OpenDocumentFile(path);
        state.forcedTypeName.clear();
        unlink(path);
        if (!doc) return false;
        for (int i = 0; i < 8; ++i) QCoreApplication::processEvents();
        auto* frame = dynamic_cast<CChildFrame*>(main->MDIGetActive());
        view = frame ? dynamic_cast<CZukaView*>(frame->GetActiveView()) : nullptr;
        if (!view) return false;
        // The main frame sized so that the view's text area is exactly the benchmark's window.
        RECT rc;
        main->GetWindowRect(&rc);
        const int dx = (kColumns - view->m_columnsPerPage) * cell, dy = (kRows - view->m_linesPerPage) * rowHeight;
        main->MoveWindow(0, 0, rc.right - rc.left + dx, rc.bottom - rc.top + dy);
        for (int i = 0; i < 8; ++i) QCoreApplication::processEvents();
        return view->m_columnsPerPage == kColumns && view->m_linesPerPage == kRows;
    }
    void Close() {
        if (tmpl) tmpl->CloseAllDocuments();
        tmpl.reset();
        app.m_pMainWnd = nullptr;
        if (main) main->DestroyWindow();
        ZukaApp() = CZukaAppState{};
    }
};

}  // namespace

int main(int argc, char** argv)
{
    setenv("QT_QPA_PLATFORM", "offscreen", 0);
    AfxInitUi(argc, argv);

    LOGFONT lf{};
    lf.lfHeight = -16;
    lf.lfCharSet = SHIFTJIS_CHARSET;
    std::strcpy(lf.lfFaceName, "\x82\x6c\x82\x72 \x83\x53\x83\x56\x83\x62\x83\x4e" /* ＭＳ ゴシック */);
    CFont font;
    if (!font.CreateFontIndirect(&lf)) {
        std::fprintf(stderr, "zuka_paint_bench: no font\n");
        return 1;
    }
    TEXTMETRIC tm{};
    {
        CDC probe;
        probe.CreateCompatibleDC(nullptr);
        probe.SelectObject(&font);
        probe.GetTextMetrics(&tm);
    }
    const int cell = tm.tmAveCharWidth, rowHeight = tm.tmHeight;
    const int width = kColumns * cell, height = kRows * rowHeight;

    // The peer's font is the Qt font the record maps to, hinted and antialiased alike.
    QFont qfont(QString::fromLatin1("Noto Sans Mono CJK JP"));
    qfont.setPixelSize(16);
    qfont.setHintingPreference(QFont::PreferFullHinting);
    qfont.setStyleStrategy(QFont::NoSubpixelAntialias);
    const QFontMetrics fm(qfont);
    if (fm.horizontalAdvance(QLatin1Char('x')) != cell) {
        std::fprintf(stderr, "zuka_paint_bench: the peer's font measures %d wide, zuka's %d\n",
                     fm.horizontalAdvance(QLatin1Char('x')), cell);
        return 1;
    }

    SplitMix64 rng{15};
    std::vector<ScreenRow> rows;
    std::vector<std::vector<QtRun>> qtRows;
    size_t runs = 0;
    for (int i = 0; i < kRows; ++i) {
        rows.push_back(MakeRow(rng));
        std::vector<QtRun>& q = qtRows.emplace_back();
        for (const ScreenRun& run : rows.back().runs) {
            std::u16string units;
            zk::sjisToUtf16(rows.back().text.data() + run.column, run.bytes, units);
            const COLORREF ink = kInk[run.kind];
            q.push_back(QtRun{run.column, QString::fromUtf16(units.data(), static_cast<qsizetype>(units.size())),
                              QColor(GetRValue(ink), GetGValue(ink), GetBValue(ink))});
        }
        runs += rows.back().runs.size();
    }

    PaintedWnd wnd;
    if (!wnd.Create("paint bench", RECT{0, 0, width, height}) || BackingImageOf(&wnd)->size() != QSize(width, height)) {
        std::fprintf(stderr, "zuka_paint_bench: no window of %dx%d\n", width, height);
        return 1;
    }
    wnd.paint = [&](CDC& dc) { PaintRowsLikeTheView(dc, rows, font, cell, rowHeight, width); };
    const double zuka = PerCall([&] {
        InvalidateRect(wnd.GetSafeHwnd(), nullptr, FALSE);
        UpdateWindow(wnd.GetSafeHwnd());
    });

    QImage peerImage(width, height, QImage::Format_RGB32);
    const double peer = PerCall([&] { PaintRowsWithQt(peerImage, qtRows, qfont, cell, rowHeight, tm.tmAscent); });

    // The two pictures differ only where a glyph reaches beyond its cells, which zuka clips.
    const QImage& zukaImage = *BackingImageOf(&wnd);
    long differing = 0;
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x)
            differing += (zukaImage.pixel(x, y) & 0xFFFFFF) != (peerImage.pixel(x, y) & 0xFFFFFF);

    ViewBench editor;
    if (!editor.Open(rows, cell, rowHeight)) {
        std::fprintf(stderr, "zuka_paint_bench: the editor view did not open at %d x %d cells\n", kColumns, kRows);
        return 1;
    }
    CZukaView* view = editor.view;
    const double viewTime = PerCall([&] { view->RedrawWindow(nullptr, nullptr, RDW_INVALIDATE | RDW_UPDATENOW); });
    std::printf("Full repaint of %d x %d cells (%d x %d pixels, cell %d x %d), %d rows, %.1f colour runs a row\n",
                kColumns, kRows, width, height, cell, rowHeight, kRows, static_cast<double>(runs) / kRows);
    std::printf("(the view's window shows %d x %d cells)\n", view->m_columnsPerPage, view->m_linesPerPage);
    bench::PrintRatio("view repaint", viewTime * 1e3, peer * 1e3, "drawText", "ms");
    std::printf("%-34s %.2f (target at most 2.00)\n", "zuka view / drawText", viewTime / peer);
    bench::PrintRatio("rows as the view paints them", zuka * 1e3, peer * 1e3, "drawText", "ms");
    if (argc == 3 && std::strcmp(argv[1], "--png") == 0)
        BackingImageOf(view)->save(QString::fromLocal8Bit(argv[2]) + QStringLiteral("-view.png"));
    editor.Close();
    std::printf("%-34s %.3f %%\n", "pixels unlike the peer's", 100.0 * differing / (static_cast<double>(width) * height));
    if (argc == 3 && std::strcmp(argv[1], "--png") == 0) {
        zukaImage.save(QString::fromLocal8Bit(argv[2]) + QStringLiteral("-zuka.png"));
        peerImage.save(QString::fromLocal8Bit(argv[2]) + QStringLiteral("-peer.png"));
    }
    wnd.DestroyWindow();
    InstanceShutdown();
    return 0;
}
