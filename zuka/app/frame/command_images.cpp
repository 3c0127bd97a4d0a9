// The image strip of the command pictures (resource 145): one 16 × 15 picture for each image number of
// the command catalogue, drawn here in code. The toolbars cut their buttons from it and the menus show
// the same pictures beside their items. RGB(192, 192, 192) is the strip's transparent colour.
#include <QColor>
#include <QImage>
#include <QPainter>
#include <QPainterPath>
#include <QPolygon>

#include "platform/ui/paint/dc.h"
#include "zuka/app/frame/picture_colours.h"
#include "zuka/app/main_frame.h"
#include "zuka/settings/command_catalogue.h"

namespace {

// A few colours of the pictures.
const QColor kNavy(0, 0, 128);
const QColor kBlue(0, 90, 200);
const QColor kYellow(255, 208, 64);
const QColor kBrown(160, 112, 0);
const QColor kTeal(0, 128, 128);
const QColor kPurple(112, 48, 160);

// One picture: the painter's origin is the picture's top-left corner; pixels are drawn one by one
// (no smoothing), so that the small shapes stay sharp.
class Pen {
public:
    explicit Pen(QPainter& p) : m_p(p) {}
    void Box(int x, int y, int w, int h, const QColor& fill, const QColor& edge) const {
        m_p.fillRect(x, y, w, h, edge);
        if (w > 2 && h > 2) m_p.fillRect(x + 1, y + 1, w - 2, h - 2, fill);
    }
    void Fill(int x, int y, int w, int h, const QColor& c) const { m_p.fillRect(x, y, w, h, c); }
    void Dot(int x, int y, const QColor& c) const { m_p.fillRect(x, y, 1, 1, c); }
    void HLine(int x, int y, int w, const QColor& c) const { m_p.fillRect(x, y, w, 1, c); }
    void VLine(int x, int y, int h, const QColor& c) const { m_p.fillRect(x, y, 1, h, c); }
    void Line(int x1, int y1, int x2, int y2, const QColor& c, int width = 1) const {
        m_p.setPen(QPen(c, width, Qt::SolidLine, Qt::SquareCap, Qt::MiterJoin));
        m_p.drawLine(x1, y1, x2, y2);
        m_p.setPen(Qt::NoPen);
    }
    void Polygon(std::initializer_list<QPoint> points, const QColor& fill, const QColor& edge) const {
        m_p.setPen(QPen(edge, 1));
        m_p.setBrush(fill);
        m_p.drawPolygon(QPolygon(QList<QPoint>(points)));
        m_p.setPen(Qt::NoPen);
        m_p.setBrush(Qt::NoBrush);
    }
    void Ellipse(int x, int y, int w, int h, const QColor& fill, const QColor& edge) const {
        m_p.setPen(QPen(edge, 1));
        m_p.setBrush(fill);
        m_p.drawEllipse(x, y, w, h);
        m_p.setPen(Qt::NoPen);
        m_p.setBrush(Qt::NoBrush);
    }
    void Arc(int x, int y, int w, int h, int startDeg, int spanDeg, const QColor& c, int width = 2) const {
        m_p.setPen(QPen(c, width, Qt::SolidLine, Qt::FlatCap));
        m_p.drawArc(x, y, w, h, startDeg * 16, spanDeg * 16);
        m_p.setPen(Qt::NoPen);
    }

    // A sheet of paper with its top-right corner folded.
    void Page(int x, int y, int w, int h) const {
        Polygon({{x, y}, {x + w - 4, y}, {x + w - 1, y + 3}, {x + w - 1, y + h - 1}, {x, y + h - 1}}, kPaper, kInk);
        Line(x + w - 4, y, x + w - 4, y + 3, kInk);
        Line(x + w - 4, y + 3, x + w - 1, y + 3, kInk);
    }
    // Lines of text on a page.
    void TextLines(int x, int y, int w, int rows, const QColor& c) const {
        for (int i = 0; i < rows; ++i) HLine(x, y + 2 * i, w - (i % 2) * 2, c);
    }
    // A floppy disk.
    void Disk(int x, int y, int size) const {
        Box(x, y, size, size, kNavy, kInk);
        Fill(x + 2, y + 1, size - 4, size / 2 - 1, kPaper);
        Fill(x + 3, y + size - 4, size - 6, 3, kShade);
        Fill(x + size - 5, y + size - 4, 1, 2, kNavy);
    }
    // A magnifying glass, its lens at (x, y).
    void Lens(int x, int y) const {
        Ellipse(x, y, 7, 7, QColor(200, 230, 255), kInk);
        Line(x + 7, y + 7, x + 10, y + 10, kBrown, 2);
    }
    // A small triangle pointing down (or up).
    void Arrow(int x, int y, bool down, const QColor& c) const {
        for (int i = 0; i < 4; ++i) HLine(x + i, down ? y + i : y + 3 - i, 7 - 2 * i, c);
    }
    // A globe.
    void Globe(int x, int y, int size) const {
        Ellipse(x, y, size, size, QColor(90, 170, 255), kNavy);
        Fill(x + 3, y + 3, 3, 2, kGreen);
        Fill(x + size - 5, y + size / 2, 3, 3, kGreen);
    }
    // The horizontal and vertical strokes of a ruled-line cross.
    void Cross(int width, const QColor& c) const {
        const int mid = 7 - width / 2;
        Fill(1, mid, 14, width, c);
        Fill(mid + 1, 1, width, 13, c);
    }
    QPainter& painter() const { return m_p; }

private:
    QPainter& m_p;
};

void DrawAlign(const Pen& pen, int where) {
    const int widths[] = {12, 8, 12, 6, 10};
    for (int i = 0; i < 5; ++i) {
        const int w = widths[i];
        const int x = where == 0 ? 2 : where == 1 ? (16 - w) / 2 : 14 - w;
        pen.HLine(x, 2 + 2 * i + (i > 0 ? i : 0) / 2, w, kInk);
    }
}

void DrawShift(const Pen& pen, bool left) {
    for (int i = 0; i < 5; ++i) pen.HLine(left ? 2 : 6, 2 + 2 * i + 1, 8, kInk);
    const int x = left ? 11 : 1;
    for (int i = 0; i < 4; ++i) pen.VLine(left ? x + i : x + 3 - i, 7 - i, 2 * i + 1, kBlue);
}

// The picture of each image number.
void DrawImage(const Pen& pen, int index) {
    switch (index) {
    case 0:  // commands without a picture of their own
        break;
    case 1:  // new
        pen.Page(3, 1, 10, 13);
        break;
    case 2:  // open: an opened folder
        pen.Polygon({{1, 4}, {5, 4}, {6, 5}, {12, 5}, {12, 13}, {1, 13}}, kYellow, kInk);
        pen.Polygon({{3, 8}, {15, 8}, {12, 13}, {1, 13}}, QColor(255, 236, 150), kInk);
        pen.Line(10, 1, 13, 1, kBlue);
        pen.Line(13, 1, 13, 4, kBlue);
        break;
    case 3:  // save
        pen.Disk(2, 1, 13);
        break;
    case 4:  // save all
        pen.Disk(5, 0, 10);
        pen.Disk(1, 4, 10);
        break;
    case 5:  // a browser's page: a page and a globe
        pen.Page(1, 1, 9, 12);
        pen.Globe(7, 6, 8);
        break;
    case 6:  // another browser's page: a page and an "e"
        pen.Page(1, 1, 9, 12);
        pen.Ellipse(7, 6, 8, 8, kPaper, kBlue);
        pen.HLine(8, 10, 7, kBlue);
        pen.Line(9, 8, 13, 8, kBlue);
        break;
    case 7:  // HTML in the browser: a globe and tag brackets
        pen.Globe(1, 1, 10);
        pen.Line(11, 8, 9, 10, kRed);
        pen.Line(9, 10, 11, 12, kRed);
        pen.Line(13, 8, 15, 10, kRed);
        pen.Line(15, 10, 13, 12, kRed);
        break;
    case 8:  // cut: scissors
        pen.Line(4, 1, 9, 9, kInk);
        pen.Line(11, 1, 6, 9, kInk);
        pen.Ellipse(2, 9, 4, 4, kPaper, kNavy);
        pen.Ellipse(9, 9, 4, 4, kPaper, kNavy);
        break;
    case 9:  // copy: two pages
        pen.Page(1, 0, 9, 10);
        pen.Page(6, 4, 9, 10);
        pen.TextLines(8, 7, 5, 3, kNavy);
        break;
    case 10:  // paste: a clipboard with a page
        pen.Box(1, 2, 10, 12, kBrown, kInk);
        pen.Fill(4, 1, 4, 3, kShade);
        pen.Page(6, 5, 9, 10);
        pen.TextLines(8, 9, 5, 2, kNavy);
        break;
    case 11:  // undo: an arrow turning back to the left
        pen.Arc(3, 3, 10, 9, -90, 230, kNavy);
        pen.Polygon({{1, 3}, {6, 3}, {3, 7}}, kNavy, kNavy);
        break;
    case 12:  // redo: an arrow turning on to the right
        pen.Arc(3, 3, 10, 9, 40, 230, kNavy);
        pen.Polygon({{14, 3}, {9, 3}, {12, 7}}, kNavy, kNavy);
        break;
    case 13:
    case 14:
    case 15:  // align left, centre, right
        DrawAlign(pen, index - 13);
        break;
    case 16:  // shift left
    case 17:  // shift right
        DrawShift(pen, index == 16);
        break;
    case 18:  // find
        pen.Lens(2, 1);
        break;
    case 19:  // find forward
        pen.Lens(1, 0);
        pen.Arrow(8, 10, true, kBlue);
        break;
    case 20:  // find backward
        pen.Lens(1, 0);
        pen.Arrow(8, 10, false, kBlue);
        break;
    case 21:  // replace: a lens and two letters with an arrow between
        pen.Lens(0, 0);
        pen.Fill(10, 2, 4, 4, kRed);
        pen.Fill(10, 10, 4, 4, kBlue);
        pen.Line(5, 12, 8, 12, kInk);
        pen.Dot(7, 11, kInk);
        pen.Dot(7, 13, kInk);
        break;
    case 22:  // grep: a lens over a stack of pages
        pen.Page(4, 0, 9, 10);
        pen.Page(1, 3, 9, 10);
        pen.Lens(6, 5);
        break;
    case 23:  // box selection: a dashed rectangle
        for (int x = 1; x < 15; x += 2) {
            pen.Dot(x, 2, kInk);
            pen.Dot(x, 12, kInk);
        }
        for (int y = 2; y < 13; y += 2) {
            pen.Dot(1, y, kInk);
            pen.Dot(14, y, kInk);
        }
        pen.Fill(4, 5, 8, 5, kBlue);
        break;
    case 24:  // ruled-line mode: a grid of rules
        pen.Box(1, 1, 14, 13, kPaper, kInk);
        pen.HLine(1, 7, 14, kInk);
        pen.VLine(7, 1, 13, kInk);
        pen.Fill(2, 2, 5, 5, kTeal);
        break;
    case 25:  // print: a printer with a sheet
        pen.Page(4, 0, 8, 7);
        pen.Box(1, 6, 14, 6, QColor(200, 200, 200), kInk);
        pen.Fill(3, 11, 10, 3, kPaper);
        pen.Dot(12, 8, kGreen);
        break;
    case 26:  // version: an "i" in a circle
        pen.Ellipse(1, 0, 13, 13, kBlue, kNavy);
        pen.Fill(7, 3, 2, 2, kPaper);
        pen.Fill(7, 6, 2, 5, kPaper);
        break;
    case 27:  // a number no command uses: a plain grey tile
        pen.Box(3, 3, 10, 9, QColor(160, 160, 160), kShade);
        break;
    case 28:  // print preview: a page and a lens
        pen.Page(1, 0, 10, 13);
        pen.TextLines(3, 4, 5, 4, kShade);
        pen.Lens(6, 5);
        break;
    case 29:  // a development studio: a window with braces
        pen.Box(1, 1, 14, 13, kPaper, kInk);
        pen.Fill(2, 2, 12, 2, kPurple);
        pen.Line(6, 6, 4, 9, kPurple);
        pen.Line(4, 9, 6, 12, kPurple);
        pen.Line(9, 6, 11, 9, kPurple);
        pen.Line(11, 9, 9, 12, kPurple);
        break;
    case 30:  // outline bar: a tree of headings
        pen.Fill(1, 1, 4, 3, kYellow);
        pen.VLine(2, 4, 9, kShade);
        pen.HLine(3, 7, 3, kShade);
        pen.HLine(3, 12, 3, kShade);
        pen.Fill(6, 6, 8, 3, kBlue);
        pen.Fill(6, 11, 8, 3, kBlue);
        break;
    case 31:  // binding to the dictionary tool: two links of a chain
        pen.Ellipse(1, 4, 8, 6, Qt::transparent, kInk);
        pen.Ellipse(7, 4, 8, 6, Qt::transparent, kTeal);
        break;
    case 32:  // thin rules
        pen.Cross(1, kInk);
        break;
    case 33:  // thick rules
        pen.Cross(3, kInk);
        break;
    default:
        break;
    }
}

}  // namespace

BOOL LoadCommandImageStrip(CBitmap& strip) {
    if (!strip.CreateCompatibleBitmap(nullptr, kCommandImageCount * kToolImageWidth, kToolImageHeight)) return FALSE;
    strip.image()->fill(QColor(192, 192, 192));
    QPainter painter(strip.image());
    painter.setRenderHint(QPainter::Antialiasing, false);
    painter.setPen(Qt::NoPen);
    for (int i = 0; i < kCommandImageCount; ++i) {
        painter.save();
        painter.setClipRect(i * kToolImageWidth, 0, kToolImageWidth, kToolImageHeight);
        painter.translate(i * kToolImageWidth, 0);
        DrawImage(Pen(painter), i);
        painter.restore();
    }
    return TRUE;
}

int CommandImageIndex(UINT id) {
    int group = 0;
    const CommandDef* row = FindCommand(static_cast<std::uint16_t>(id), group);
    return row && row->imageIndex > 0 ? static_cast<int>(row->imageIndex) : -1;
}
