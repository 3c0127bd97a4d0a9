// The glyph table of a face: for each character, whether text drawing may put it into one glyph run
// with its neighbours. A run draws many characters in one call through Qt's own glyph cache, so the
// pixels are Qt's (its antialiasing and gamma included) and the same as drawing each character alone,
// provided the glyph is the one Qt picks for the character alone and its ink stays inside its cells.
// Both are checked on pixels the first time a character is drawn, rather than assumed of a font.
#include <cstring>

#include <QGlyphRun>
#include <QPainter>

#include "platform/ui/dc_internal.h"

namespace {

// Beyond this size of ink a glyph is drawn alone without measuring it.
constexpr int kMaxInkCells = 8;

// Where the drawings of one character are made and compared: its cells, and room around them for all
// its ink and more for antialiasing and hinting to spill into.
struct Room {
    QString text;
    quint32 glyph = 0;
    QRect cells;
    QSize size;
    QPoint origin;  // of the cells in the room
};

// False when the character is drawn alone whatever its pixels would say.
bool roomOf(const CFont::Face& face, const QRawFont& raw, char32_t ch, int bytes, Room& out) {
    const QFont& font = face.font;
    // A decoration runs along the whole advance of a run, not of one character.
    if (font.underline() || font.strikeOut() || font.overline()) return false;
    if (!raw.isValid()) return false;
    out.text = QString::fromUcs4(&ch, 1);
    const QList<quint32> indexes = raw.glyphIndexesForString(out.text);
    // No glyph of its own in the face: drawing it alone takes another font's.
    if (indexes.size() != 1 || indexes[0] == 0) return false;
    out.glyph = indexes[0];

    const int width = bytes * face.cell, height = face.metrics.tmHeight, ascent = face.metrics.tmAscent;
    const QRectF ink = raw.boundingRect(out.glyph).translated(0, ascent);
    if (ink.width() > kMaxInkCells * width || ink.height() > kMaxInkCells * height) return false;
    const int margin = 2 + face.cell;
    out.cells = QRect(0, 0, width, height);
    const QRect room = out.cells.united(ink.toAlignedRect()).adjusted(-margin, -margin, margin, margin);
    out.size = room.size();
    out.origin = QPoint(-room.left(), -room.top());
    return true;
}

// One drawing of the character: white on black shows every pixel the glyph touches; black on white,
// the other end of the blend. Drawn alone as text, or as a run of one glyph.
enum Drawing { kWhiteAlone, kBlackAlone, kWhiteRun, kBlackRun, kDrawings };

QRgb inkOf(int drawing) { return drawing % 2 == 0 ? 0xFFFFFFFFu : 0xFF000000u; }
QRgb paperOf(int drawing) { return drawing % 2 == 0 ? 0xFF000000u : 0xFFFFFFFFu; }

// Draws one drawing with its room's top left at `at`; the pen's colour is set here, the font before.
void drawInto(QPainter& p, const CFont::Face& face, const Room& r, const QGlyphRun& run, int drawing,
              QPoint at) {
    p.setPen(QColor::fromRgb(inkOf(drawing)));
    const int x = at.x() + r.origin.x(), y = at.y() + r.origin.y() + face.metrics.tmAscent;
    if (drawing >= kWhiteRun)
        p.drawGlyphRun(QPointF(x, y), run);
    else
        p.drawText(x, y, r.text);
}

// A row of one drawing's room.
const QRgb* rowOf(const QImage& image, QPoint at, int y) {
    return reinterpret_cast<const QRgb*>(image.constScanLine(at.y() + y)) + at.x();
}

// What the two drawings alone say: ink beyond the cells (kAlone), none (kBlank), or ink inside them
// only (kInRun, if the runs agree). Each drawing is given as its image and where its room lies in it.
GlyphWay inkOf(const Room& r, const QImage* const images[kDrawings], const QPoint at[kDrawings]) {
    const QRect inside = r.cells.translated(r.origin);
    const int width = r.size.width();
    // Whether a pixel from `from` to before `to` has ink: the white drawing's is not black or the black
    // drawing's not white. Gathered over the whole span, which the compiler does many pixels at a time.
    auto inked = [](const QRgb* white, const QRgb* black, int from, int to) {
        QRgb any = 0;
        for (int x = from; x < to; ++x) any |= white[x] | ~black[x];
        return (any & 0xFFFFFF) != 0;
    };
    bool blank = true;
    for (int y = 0; y < r.size.height(); ++y) {
        const QRgb* white = rowOf(*images[kWhiteAlone], at[kWhiteAlone], y);
        const QRgb* black = rowOf(*images[kBlackAlone], at[kBlackAlone], y);
        if (y < inside.top() || y > inside.bottom()) {
            if (inked(white, black, 0, width)) return GlyphWay::kAlone;
            continue;
        }
        if (inked(white, black, 0, inside.left()) || inked(white, black, inside.right() + 1, width))
            return GlyphWay::kAlone;
        if (blank && inked(white, black, inside.left(), inside.right() + 1)) blank = false;
    }
    return blank ? GlyphWay::kBlank : GlyphWay::kInRun;
}

// Whether each run drawing gives the pixels of the same colours drawn alone.
bool runsAgree(const Room& r, const QImage* const images[kDrawings], const QPoint at[kDrawings]) {
    const size_t rowBytes = sizeof(QRgb) * static_cast<size_t>(r.size.width());
    for (int y = 0; y < r.size.height(); ++y)
        for (int alone : {kWhiteAlone, kBlackAlone})
            if (std::memcmp(rowOf(*images[alone], at[alone], y), rowOf(*images[alone + 2], at[alone + 2], y),
                            rowBytes) != 0)
                return false;
    return true;
}

GlyphInfo infoOf(GlyphWay way, const Room& r) {
    return way == GlyphWay::kInRun ? GlyphInfo{r.glyph, way} : GlyphInfo{0, way};
}

QGlyphRun runOf(const QRawFont& raw, quint32 glyph) {
    QGlyphRun run;
    run.setRawFont(raw);
    run.setGlyphIndexes({glyph});
    run.setPositions({QPointF(0, 0)});
    return run;
}

}  // namespace

GlyphTable::GlyphTable() = default;
GlyphTable::~GlyphTable() = default;

const QRawFont& GlyphTable::RawFont(const CFont::Face& face) {
    if (!m_rawMade) {
        m_rawMade = true;
        // The face's own font engine, not a copy: a run and a character drawn alone share its glyphs.
        m_raw = QRawFont::fromFont(face.font);
    }
    return m_raw;
}

const GlyphInfo& GlyphTable::Find(const CFont::Face& face, unsigned code, char32_t ch, int bytes) {
    GlyphInfo* info;
    if (code < 0x100) {
        info = &m_single[code];
    } else {
        auto& trails = m_double[(code >> 8) & 0xFF];
        if (!trails) trails = std::make_unique<std::array<GlyphInfo, 256>>();
        info = &(*trails)[code & 0xFF];
    }
    if (info->way == GlyphWay::kUnknown) *info = Learn(face, ch, bytes);
    return *info;
}

GlyphInfo GlyphTable::Learn(const CFont::Face& face, char32_t ch, int bytes) {
    const QRawFont& raw = RawFont(face);
    Room r;
    if (!roomOf(face, raw, ch, bytes, r)) return GlyphInfo{0, GlyphWay::kAlone};
    // The four drawings side by side in one image kept from one character to the next, so that its
    // raster engine is made once rather than four times a character, and compared row by row. Each is
    // clipped to its own band, as it was to an image of its own.
    thread_local QImage scratch;
    const QSize size(kDrawings * r.size.width(), r.size.height());
    if (scratch.width() < size.width() || scratch.height() < size.height())
        scratch = QImage(size.expandedTo(scratch.size()), QImage::Format_RGB32);
    const QImage* images[kDrawings];
    QPoint at[kDrawings];
    for (int d = 0; d < kDrawings; ++d) {
        images[d] = &scratch;
        at[d] = QPoint(d * r.size.width(), 0);
    }
    const QGlyphRun run = runOf(raw, r.glyph);
    QPainter p(&scratch);
    p.setFont(face.font);
    // The runs only once the drawings alone have found the ink inside the cells.
    auto draw = [&](int first, int last) {
        for (int d = first; d <= last; ++d) {
            p.setClipRect(QRect(at[d], r.size));
            p.fillRect(QRect(at[d], r.size), QColor::fromRgb(paperOf(d)));
            drawInto(p, face, r, run, d, at[d]);
        }
    };
    draw(kWhiteAlone, kBlackAlone);
    GlyphWay way = inkOf(r, images, at);
    if (way == GlyphWay::kInRun) {
        draw(kWhiteRun, kBlackRun);
        if (!runsAgree(r, images, at)) way = GlyphWay::kAlone;
    }
    p.end();
    return infoOf(way, r);
}

GlyphInfo GlyphTable::LearnApart(const CFont::Face& face, char32_t ch, int bytes) {
    const QRawFont& raw = RawFont(face);
    Room r;
    if (!roomOf(face, raw, ch, bytes, r)) return GlyphInfo{0, GlyphWay::kAlone};
    const QGlyphRun run = runOf(raw, r.glyph);
    QImage own[kDrawings];
    const QImage* images[kDrawings];
    QPoint at[kDrawings];
    for (int d = 0; d < kDrawings; ++d) {
        own[d] = QImage(r.size, QImage::Format_RGB32);
        own[d].fill(paperOf(d));
        QPainter p(&own[d]);
        p.setFont(face.font);
        drawInto(p, face, r, run, d, QPoint(0, 0));
        p.end();
        images[d] = &own[d];
    }
    GlyphWay way = inkOf(r, images, at);
    if (way == GlyphWay::kInRun && !runsAgree(r, images, at)) way = GlyphWay::kAlone;
    return infoOf(way, r);
}
