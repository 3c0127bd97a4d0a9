// The glyph table of a face: for each character, whether text drawing may put it into one glyph run
// with its neighbours. A run draws many characters in one call through Qt's own glyph cache, so the
// pixels are Qt's (its antialiasing and gamma included) and the same as drawing each character alone,
// provided the glyph is the one Qt picks for the character alone and its ink stays inside its cells.
// Both are checked on pixels the first time a character is drawn, rather than assumed of a font.
#include <QGlyphRun>
#include <QPainter>

#include "platform/ui/dc_internal.h"

namespace {

// Beyond this size of ink a glyph is drawn alone without measuring it.
constexpr int kMaxInkCells = 8;

QImage blankImage(const QSize& size, QRgb paper) {
    QImage image(size, QImage::Format_RGB32);
    image.fill(paper);
    return image;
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
    const GlyphInfo alone{0, GlyphWay::kAlone};
    const QFont& font = face.font;
    // A decoration runs along the whole advance of a run, not of one character.
    if (font.underline() || font.strikeOut() || font.overline()) return alone;
    const QRawFont& raw = RawFont(face);
    if (!raw.isValid()) return alone;
    const QString text = QString::fromUcs4(&ch, 1);
    const QList<quint32> indexes = raw.glyphIndexesForString(text);
    // No glyph of its own in the face: drawing it alone takes another font's.
    if (indexes.size() != 1 || indexes[0] == 0) return alone;
    const quint32 glyph = indexes[0];

    const int width = bytes * face.cell, height = face.metrics.tmHeight, ascent = face.metrics.tmAscent;
    const QRectF ink = raw.boundingRect(glyph).translated(0, ascent);
    if (ink.width() > kMaxInkCells * width || ink.height() > kMaxInkCells * height) return alone;
    // Room around the cells for all the ink, and more for antialiasing and hinting to spill into.
    const int margin = 2 + face.cell;
    const QRect cells(0, 0, width, height);
    const QRect room = cells.united(ink.toAlignedRect()).adjusted(-margin, -margin, margin, margin);
    const QPoint origin(-room.left(), -room.top());

    QGlyphRun run;
    run.setRawFont(raw);
    run.setGlyphIndexes({glyph});
    run.setPositions({QPointF(0, 0)});
    // The glyph in one colour on another, drawn alone as text or as a run of one.
    auto draw = [&](QRgb ink, QRgb paper, bool asRun) {
        QImage image = blankImage(room.size(), paper);
        QPainter p(&image);
        p.setPen(QColor::fromRgb(ink));
        if (asRun) {
            p.drawGlyphRun(QPointF(origin.x(), origin.y() + ascent), run);
        } else {
            p.setFont(font);
            p.drawText(origin.x(), origin.y() + ascent, text);
        }
        p.end();
        return image;
    };
    // White on black shows every pixel the glyph touches; black on white, the other end of the blend.
    const QImage whiteAlone = draw(0xFFFFFFFFu, 0xFF000000u, false);
    const QImage blackAlone = draw(0xFF000000u, 0xFFFFFFFFu, false);
    const QRect inside = cells.translated(origin);
    bool blank = true;
    for (int y = 0; y < whiteAlone.height(); ++y) {
        const QRgb* white = reinterpret_cast<const QRgb*>(whiteAlone.constScanLine(y));
        const QRgb* black = reinterpret_cast<const QRgb*>(blackAlone.constScanLine(y));
        for (int x = 0; x < whiteAlone.width(); ++x) {
            if ((white[x] & 0xFFFFFF) == 0 && (black[x] & 0xFFFFFF) == 0xFFFFFF) continue;
            if (!inside.contains(x, y)) return alone;
            blank = false;
        }
    }
    if (blank) return GlyphInfo{0, GlyphWay::kBlank};
    if (draw(0xFFFFFFFFu, 0xFF000000u, true) != whiteAlone || draw(0xFF000000u, 0xFFFFFFFFu, true) != blackAlone)
        return alone;
    return GlyphInfo{glyph, GlyphWay::kInRun};
}
