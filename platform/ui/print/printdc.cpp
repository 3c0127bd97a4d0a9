// The printer DC: GDI drawing in device units on a painter, as vectors and glyph runs, for printer
// pages (a PDF file where no printer exists) and for the sheets of the preview. A font's LOGFONT is
// taken as the printer takes it: its height in device units, its width (or half its height) the cell
// of the text grid.
#include <QColor>
#include <QFontDatabase>
#include <QGlyphRun>
#include <QPainter>
#include <QPainterPath>
#include <QPolygon>
#include <QRawFont>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <map>
#include <tuple>

#include "platform/ui/print/print.h"
#include "zkutil/zkutil.h"

namespace {

// Names are compared byte for byte, case included; "ms gothic" misses the table and is looked up
// among the installed fonts instead.
struct PrintFaceRow {
    const char* windowsFace;  // Shift-JIS
    const char* installed;
};

// The faces stored print settings name, on the installed fonts: the Mincho faces, the print default
// for Japanese, on the serif CJK face; the rest on the fixed-pitch CJK face.
constexpr PrintFaceRow kPrintFaces[] = {
    {"\x82\x6c\x82\x72 \x96\xbe\x92\xa9" /* ＭＳ 明朝 */, "Noto Serif CJK JP"},
    {"MS Mincho", "Noto Serif CJK JP"},
    {"\x82\x6c\x82\x72 \x82\x6f\x96\xbe\x92\xa9" /* ＭＳ Ｐ明朝 */, "Noto Serif CJK JP"},
    {"MS PMincho", "Noto Serif CJK JP"},
    {"\x82\x6c\x82\x72 \x83\x53\x83\x56\x83\x62\x83\x4e" /* ＭＳ ゴシック */, "Noto Sans Mono CJK JP"},
    {"MS Gothic", "Noto Sans Mono CJK JP"},
    {"Courier New", "Noto Sans Mono CJK JP"},
    {"Courier", "Noto Sans Mono CJK JP"},
};

// Tries the table first, then an installed font of that very name, and last the serif face, so
// there is a family name for every LOGFONT. The length is bounded because a face that fills the
// whole array has no terminator.
QString FamilyOf(const LOGFONT& font) {
    const std::string face(font.lfFaceName, strnlen(font.lfFaceName, LF_FACESIZE));
    for (const PrintFaceRow& row : kPrintFaces)
        if (face == row.windowsFace) return QString::fromLatin1(row.installed);
    if (!face.empty()) {
        std::u16string units;
        zk::sjisToUtf16(face.data(), face.size(), units);
        const QString family = QString::fromUtf16(units.data(), static_cast<qsizetype>(units.size()));
        if (QFontDatabase::hasFamily(family)) return family;
    }
    return QStringLiteral("Noto Serif CJK JP");
}

}  // namespace

std::string InstalledPrintFaceOf(const std::string& face) {
    LOGFONT lf{};
    // Copies one byte less than the array holds, so the zeroed last byte ends the name; longer
    // names are cut.
    std::memcpy(lf.lfFaceName, face.data(), std::min<std::size_t>(face.size(), LF_FACESIZE - 1));
    const QString family = FamilyOf(lf);
    const std::u16string units(reinterpret_cast<const char16_t*>(family.utf16()), static_cast<size_t>(family.size()));
    std::string sjis;
    // Anything but an exact conversion is refused, since a name with replaced characters would no
    // longer identify the font.
    if (zk::utf16ToSjis(units.data(), units.size(), sjis) != ZK_CONV_EXACT) return {};
    return sjis;
}

namespace {

QColor ColorOf(COLORREF color) { return QColor::fromRgb(static_cast<QRgb>(ColorRefToRgb(color) | 0xFF000000u)); }

}  // namespace

// One printer font: the raw font glyph runs draw with, its baseline and its cell.
struct PrintFont {
    QRawFont raw;
    // Distance from the top of the text to its baseline in device units. GDI's y is the top while
    // Qt places glyphs by baseline, so ExtTextOut adds this to y.
    double ascent = 0;
    // Width of a single-byte character; a double-byte one takes two.
    int cell = 1;
    int height = 1;
};

// Caches the fonts for the life of the DC. Entries of a std::map stay in place when others are
// added, so the references Get returns remain valid. The key holds the LOGFONT fields that shape
// the result; another field that comes to matter in Get must join it, or different fonts would
// share an entry.
struct CPrinterDC::Fonts {
    std::map<std::tuple<std::string, LONG, LONG, LONG>, PrintFont> byRecord;

    // With no font selected the LOGFONT is all zero, which gives the serif fallback, a height of
    // 12 and a cell of 6.
    const PrintFont& Get(const CFont* font) {
        LOGFONT lf{};
        if (font) font->GetLogFont(&lf);
        const std::string face(lf.lfFaceName, strnlen(lf.lfFaceName, LF_FACESIZE));
        auto key = std::make_tuple(face, lf.lfHeight, lf.lfWidth, lf.lfWeight);
        auto found = byRecord.find(key);
        if (found != byRecord.end()) return found->second;
        PrintFont& made = byRecord[key];
        QFont qfont(FamilyOf(lf));
        // Only two weights are drawn: 600 and above is bold, the rest normal.
        qfont.setWeight(lf.lfWeight >= 600 ? QFont::Bold : QFont::Normal);
        qfont.setStyleStrategy(QFont::NoFontMerging);
        // A positive height is the cell's (ascent and descent), a negative one the character's, as GDI
        // takes them; the em follows from the face's proportions.
        const int height = lf.lfHeight == 0 ? 12 : (lf.lfHeight < 0 ? -lf.lfHeight : lf.lfHeight);
        // The face is measured at 100 pixels to learn its proportions. If ascent and descent come
        // to 145 there, a cell height of 29 needs an em of 29 * 100 / 145 = 20.
        qfont.setPixelSize(100);
        QRawFont probe = QRawFont::fromFont(qfont);
        double em = height;
        if (lf.lfHeight > 0 && probe.isValid() && probe.ascent() + probe.descent() > 0)
            em = height * 100.0 / (probe.ascent() + probe.descent());
        made.raw = QRawFont::fromFont(qfont);
        // The raw font takes a fractional size, so the em computed above is not rounded to whole
        // pixels as QFont's own pixel size would be.
        made.raw.setPixelSize(em);
        made.ascent = made.raw.isValid() ? made.raw.ascent() : em * 0.88;
        // A negative height fixes the em, so the line height has to be read from the font: -20 in
        // a face of the same proportions gives 29. A positive height is already the line height.
        if (lf.lfHeight < 0) made.height = static_cast<int>(made.raw.ascent() + made.raw.descent() + 0.5);
        else made.height = height;
        // Half the height is rounded up: 21 gives a cell of 11.
        made.cell = lf.lfWidth > 0 ? lf.lfWidth : (height + 1) / 2;
        return made;
    }
};

// The size and resolution are only reported through GetDeviceCaps; they neither scale nor clip the
// drawing, so the caller must set up the painter to match.
CPrinterDC::CPrinterDC(QPainter* painter, int width, int height, int dpi)
    : m_painter(painter), m_width(width), m_height(height), m_dpi(dpi), m_fonts(std::make_unique<Fonts>()) {}

CPrinterDC::~CPrinterDC() = default;

int CPrinterDC::GetDeviceCaps(int index) const {
    switch (index) {
    case TECHNOLOGY: return 2;  // a raster printer
    case HORZRES: return m_width;
    case VERTRES: return m_height;
    // Units become millimetres, rounded to the nearest: 4961 units at 600 dpi give 210. The long
    // long factors keep the product from overflowing an int.
    case HORZSIZE: return static_cast<int>((m_width * 254LL + m_dpi * 5LL) / (m_dpi * 10LL));
    case VERTSIZE: return static_cast<int>((m_height * 254LL + m_dpi * 5LL) / (m_dpi * 10LL));
    case LOGPIXELSX:
    case LOGPIXELSY: return m_dpi;
    case BITSPIXEL: return 24;
    case PLANES: return 1;
    case NUMCOLORS: return -1;
    default: return 0;
    }
}

BOOL CPrinterDC::GetTextMetrics(TEXTMETRIC* metrics) const {
    if (!metrics) return FALSE;
    const PrintFont& font = m_fonts->Get(GetCurrentFont());
    *metrics = TEXTMETRIC{};
    metrics->tmHeight = font.height;
    metrics->tmAscent = static_cast<LONG>(font.ascent + 0.5);
    // Taken from the rounded ascent, so that ascent and descent add up to tmHeight exactly.
    metrics->tmDescent = font.height - metrics->tmAscent;
    metrics->tmAveCharWidth = font.cell;
    metrics->tmMaxCharWidth = 2 * font.cell;
    return TRUE;
}

// Counts cells by the same walk as ExtTextOut without dx, and the two must agree or text aligned
// by this extent would be misplaced. One single-byte and one double-byte character make 3 cells,
// 30 units with a cell of 10. A lead byte at the very end counts as one cell.
SIZE CPrinterDC::GetTextExtent(const char* text, int length) const {
    const PrintFont& font = m_fonts->Get(GetCurrentFont());
    int cells = 0;
    for (int i = 0; text && i < length;) {
        const int bytes = isDBCSLeadByte(static_cast<unsigned char>(text[i])) && i + 1 < length ? 2 : 1;
        cells += bytes;
        i += bytes;
    }
    return SIZE{cells * font.cell, font.height};
}

BOOL CPrinterDC::TextOut(int x, int y, const char* text, int length) {
    return ExtTextOut(x, y, 0, nullptr, text, length, nullptr);
}

// Paints an opaque rectangle if asked, then walks the Shift-JIS text to give each character its
// place on the grid, and finally draws the visible glyphs as one run. Backgrounds come before
// glyphs, as they would otherwise cover them.
BOOL CPrinterDC::ExtTextOut(int x, int y, UINT options, const RECT* rect, const char* text, int length,
                            const int* dx) {
    // Null text is accepted with a length of zero, which is how FillSolidRect asks for the
    // rectangle alone.
    if (length < 0 || (length > 0 && !text)) return FALSE;
    if ((options & ETO_OPAQUE) && rect) {
        m_painter->fillRect(QRect(rect->left, rect->top, rect->right - rect->left, rect->bottom - rect->top),
                            ColorOf(GetBkColor()));
        if (m_pRecord) {
            char line[96];
            std::snprintf(line, sizeof line, "fill %ld %ld %ld %ld %06lx", static_cast<long>(rect->left),
                          static_cast<long>(rect->top), static_cast<long>(rect->right), static_cast<long>(rect->bottom),
                          static_cast<unsigned long>(GetBkColor()));
            m_pRecord->push_back(line);
        }
    }
    if (length == 0) return TRUE;
    CFont* selected = GetCurrentFont();
    const PrintFont& font = m_fonts->Get(selected);
    // The characters and the cells they start at.
    QString chars;
    // Both vectors run parallel to chars, one entry per UTF-16 unit, so the drawing loop can read
    // all three with one index.
    std::vector<int> starts;
    std::vector<int> widths;
    int position = 0;
    for (int i = 0; i < length;) {
        const unsigned char lead = static_cast<unsigned char>(text[i]);
        const int bytes = isDBCSLeadByte(lead) && i + 1 < length ? 2 : 1;
        std::u16string units;
        zk::sjisToUtf16(text + i, static_cast<std::size_t>(bytes), units);
        int width = bytes * font.cell;
        // dx has one entry per byte, so a double-byte character adds up two: with dx 8, 8, 9, a
        // single-byte and then a double-byte character are 8 and 17 wide.
        if (dx) width = dx[i] + (bytes == 2 ? dx[i + 1] : 0);
        for (char16_t unit : units) {
            chars.append(QChar(unit));
            starts.push_back(position);
            widths.push_back(width);
        }
        position += width;
        i += bytes;
    }
    // By now position is the full width of the text, which makes it the width of the background.
    // With ETO_OPAQUE the caller's rectangle serves as the background instead.
    if (GetBkMode() == OPAQUE && !(options & ETO_OPAQUE))
        m_painter->fillRect(QRect(x, y, position, font.height), ColorOf(GetBkColor()));
    if (m_pRecord) {
        LOGFONT lf{};
        if (selected) selected->GetLogFont(&lf);
        // The fields are x, y, the LOGFONT's height, the cell, the weight, the text colour and
        // then the text's own Shift-JIS bytes. It is recorded before any drawing, so text of
        // blanks alone appears in the record too.
        std::string line = "text " + std::to_string(x) + " " + std::to_string(y) + " " + std::to_string(lf.lfHeight) +
                           " " + std::to_string(font.cell) + " " + std::to_string(lf.lfWeight) + " " +
                           std::to_string(GetTextColor()) + " ";
        line.append(text, static_cast<std::size_t>(length));
        m_pRecord->push_back(line);
    }
    // Without a usable raw font the painter's current font draws the text, with that font's own
    // advances in place of the cells.
    if (!font.raw.isValid()) {
        m_painter->setPen(ColorOf(GetTextColor()));
        m_painter->drawText(QPointF(x, y + font.ascent), chars);
        ++m_glyphRuns;
        return TRUE;
    }
    // One glyph run on the grid: each character in the middle of its cells.
    QVector<quint32> glyphs = font.raw.glyphIndexesForString(chars);
    QVector<QPointF> advances = font.raw.advancesForGlyphIndexes(glyphs);
    QVector<QPointF> positions;
    QVector<quint32> drawn;
    positions.reserve(glyphs.size());
    drawn.reserve(glyphs.size());
    for (qsizetype i = 0; i < glyphs.size() && i < static_cast<qsizetype>(starts.size()); ++i) {
        const QChar c = chars.at(i);
        // Blanks and control characters need no glyph. Leaving them out does not shift the others,
        // whose places come from starts.
        if (c == QLatin1Char(' ') || c == QChar(0x3000) || c.category() == QChar::Other_Control) continue;
        // A glyph 14 wide in a width of 20 moves 3 to the right. One wider than its cells would
        // get a negative offset and starts at the left edge instead.
        const double offset = (widths[static_cast<std::size_t>(i)] - advances[i].x()) / 2;
        positions.push_back(QPointF(x + starts[static_cast<std::size_t>(i)] + (offset > 0 ? offset : 0), y + font.ascent));
        drawn.push_back(glyphs[i]);
    }
    if (drawn.isEmpty()) return TRUE;
    QGlyphRun run;
    run.setRawFont(font.raw);
    run.setGlyphIndexes(drawn);
    run.setPositions(positions);
    m_painter->setPen(ColorOf(GetTextColor()));
    // The positions are already absolute, so the run is drawn from the origin.
    m_painter->drawGlyphRun(QPointF(0, 0), run);
    ++m_glyphRuns;
    return TRUE;
}

// The background colour stays set to this colour afterwards, as with the class library's function
// of this name. The fill is recorded by ExtTextOut, so it needs no record of its own.
void CPrinterDC::FillSolidRect(int x, int y, int cx, int cy, COLORREF color) {
    SetBkColor(color);
    const RECT r{x, y, x + cx, y + cy};
    ExtTextOut(0, 0, ETO_OPAQUE, &r, nullptr, 0, nullptr);
}

namespace {

QPen PenOf(const CPen& pen) {
    if (pen.m_style == PS_NULL) return QPen(Qt::NoPen);
    QPen qpen(ColorOf(pen.m_color));
    // A GDI width of 0 still means a line one unit wide, while Qt would take 0 as one device pixel
    // at any scale, which differs on a scaled painter.
    qpen.setWidth(pen.m_width < 1 ? 1 : pen.m_width);
    // Flat caps end a line at its end points; Qt's default square cap would lengthen it by half
    // the pen's width at each end.
    qpen.setCapStyle(Qt::FlatCap);
    if (pen.m_style == PS_DOT) qpen.setStyle(Qt::DotLine);
    else if (pen.m_style == PS_DASH) qpen.setStyle(Qt::DashLine);
    return qpen;
}

}  // namespace

BOOL CPrinterDC::LineTo(int x, int y) {
    // Fetched before MoveTo replaces it; the other way round, each line would start at its own
    // end. Moving on lets a chain of LineTo calls draw connected segments.
    const POINT from = GetCurrentPosition();
    MoveTo(x, y);
    const CPen* pen = GetCurrentPen();
    if (m_pRecord) {
        m_pRecord->push_back("line " + std::to_string(from.x) + " " + std::to_string(from.y) + " " + std::to_string(x) +
                             " " + std::to_string(y) + " " + std::to_string(pen->m_width));
    }
    m_painter->setPen(PenOf(*pen));
    m_painter->drawLine(QPoint(from.x, from.y), QPoint(x, y));
    return TRUE;
}

BOOL CPrinterDC::Rectangle(int left, int top, int right, int bottom) {
    const CBrush* brush = GetCurrentBrush();
    if (m_pRecord)
        m_pRecord->push_back("rect " + std::to_string(left) + " " + std::to_string(top) + " " + std::to_string(right) +
                             " " + std::to_string(bottom));
    m_painter->setPen(PenOf(*GetCurrentPen()));
    m_painter->setBrush(brush->m_null ? QBrush(Qt::NoBrush) : QBrush(ColorOf(brush->m_color)));
    // GDI leaves out the right and bottom edges, while Qt's outline reaches one unit past the
    // width it is given. For 0 to 10 a width of 9 puts the outline on 0 and 9.
    m_painter->drawRect(QRect(left, top, right - left - 1, bottom - top - 1));
    return TRUE;
}

// Fewer than two points fail before anything is recorded or drawn. The outline is closed by Qt, so
// the first point need not be repeated at the end.
BOOL CPrinterDC::Polygon(const POINT* points, int count) {
    if (!points || count < 2) return FALSE;
    QPolygon polygon;
    std::string line = "polygon";
    for (int i = 0; i < count; ++i) {
        polygon << QPoint(points[i].x, points[i].y);
        line += " " + std::to_string(points[i].x) + "," + std::to_string(points[i].y);
    }
    if (m_pRecord) m_pRecord->push_back(line);
    const CBrush* brush = GetCurrentBrush();
    m_painter->setPen(PenOf(*GetCurrentPen()));
    m_painter->setBrush(brush->m_null ? QBrush(Qt::NoBrush) : QBrush(ColorOf(brush->m_color)));
    // With the odd-even rule, areas a self-crossing outline encloses twice stay empty, such as the
    // middle of a five-pointed star drawn in one stroke.
    m_painter->drawPolygon(polygon, Qt::OddEvenFill);
    return TRUE;
}
