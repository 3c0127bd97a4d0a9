// Drawing through a device context: colours, the drawing objects, text on the cell grid, fills, raster
// operations and lines. Fills and raster operations work on the pixels themselves so that their results
// are exact (no smoothing); text and slanted lines go through QPainter.
#include "platform/ui/paint/dc.h"

#include "platform/base/osboundary.h"
#include "platform/ui/scrolling/scrolltypes.h"

#include <algorithm>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <vector>

#include <QFontMetrics>
#include <QGlyphRun>
#include <QPainter>

#include "platform/ui/paint/dc_internal.h"
#include "platform/ui/window/helpers_internal.h"
#include "platform/ui/window/ui_internal.h"
#include "zkutil/zkutil.h"

namespace {

using ui_internal::qrectOf;

// The default system palette, as 0x00RRGGBB.
constexpr DWORD kSystemPalette[] = {
    0x000000, 0x800000, 0x008000, 0x808000, 0x000080, 0x800080, 0x008080, 0xC0C0C0, 0xC0DCC0, 0xA6CAF0,
    0xFFFBF0, 0xA0A0A4, 0x808080, 0xFF0000, 0x00FF00, 0xFFFF00, 0x0000FF, 0xFF00FF, 0x00FFFF, 0xFFFFFF,
};

constexpr COLORREF CLR_INVALID = 0xFFFFFFFF;

QRgb qrgbOf(COLORREF color) { return 0xFF000000u | ColorRefToRgb(color); }

// The ternary raster operation's result for destination, source and pattern bits: the operation's
// code (bits 16-23) is the truth table indexed by pattern, source and destination.
DWORD rop3(DWORD rop, DWORD d, DWORD s, DWORD p) {
    const unsigned code = (rop >> 16) & 0xFF;
    DWORD result = 0;
    for (unsigned i = 0; i < 8; ++i) {
        if (!((code >> i) & 1)) continue;
        result |= ((i & 4) ? p : ~p) & ((i & 2) ? s : ~s) & ((i & 1) ? d : ~d);
    }
    return result & 0x00FFFFFF;
}

bool ropUsesSource(DWORD rop) {
    const unsigned code = (rop >> 16) & 0xFF;
    return ((code >> 2) & 0x33) != (code & 0x33);
}

bool ropUsesPattern(DWORD rop) {
    const unsigned code = (rop >> 16) & 0xFF;
    return ((code >> 4) & 0x0F) != (code & 0x0F);
}

const CFont& defaultFont() {
    // Made once and kept for the process's life: fonts must not be torn down after Qt's application.
    static CFont* font = [] {
        auto* f = new CFont;
        LOGFONT lf{};
        lf.lfHeight = -16;
        lf.lfWeight = FW_NORMAL;
        lf.lfCharSet = SHIFTJIS_CHARSET;
        lf.lfPitchAndFamily = FIXED_PITCH | FF_MODERN;
        f->CreateFontIndirect(&lf);
        return f;
    }();
    return *font;
}

// One character of Shift-JIS text: its bytes and its Unicode character ('?' when it has none).
struct Glyph {
    int bytes;
    char32_t ch;
};

Glyph glyphAt(const char* text, int length, int i) {
    const auto lead = static_cast<unsigned char>(text[i]);
    if (isDBCSLeadByte(lead) && i + 1 < length && isDBCSSecondByte(static_cast<unsigned char>(text[i + 1]))) {
        int u = zk::cp932ToUnicode(lead << 8 | static_cast<unsigned char>(text[i + 1]));
        return Glyph{2, u < 0 ? U'?' : static_cast<char32_t>(u)};
    }
    int u = isDBCSLeadByte(lead) ? -1 : zk::cp932ToUnicode(lead);
    return Glyph{1, u < 0 ? U'?' : static_cast<char32_t>(u)};
}

}  // namespace

DWORD ColorRefToRgb(COLORREF color) {
    if ((color >> 24) == 0x01) {
        const unsigned index = color & 0xFFFF;
        return kSystemPalette[index < std::size(kSystemPalette) ? index : 0];
    }
    return static_cast<DWORD>(GetRValue(color)) << 16 | static_cast<DWORD>(GetGValue(color)) << 8 |
           GetBValue(color);
}

// ---- Drawing objects ---------------------------------------------------------------------------------

CFont::CFont() = default;
CFont::~CFont() = default;

namespace {

// The faces of the fonts made last, newest first. A window that makes its font anew for every paint
// (as the views do) finds its face here with the glyphs it has learnt, instead of measuring them all
// again. User-interface thread only, as every font is.
constexpr std::size_t kRecentFaces = 16;
struct RecentFace {
    LOGFONT logFont;
    std::shared_ptr<CFont::Face> face;
};
// Kept to the end of the process, never destroyed: a Qt font must not outlive Qt's font database,
// which goes before static objects do.
std::vector<RecentFace>& RecentFaces() {
    static auto* faces = new std::vector<RecentFace>;
    return *faces;
}

}  // namespace

void SaveGlyphTables() {
    for (RecentFace& recent : RecentFaces()) recent.face->glyphs.Save();
}

namespace {

bool SameLogFont(const LOGFONT& a, const LOGFONT& b) {
    return a.lfHeight == b.lfHeight && a.lfWidth == b.lfWidth && a.lfEscapement == b.lfEscapement &&
           a.lfOrientation == b.lfOrientation && a.lfWeight == b.lfWeight && a.lfItalic == b.lfItalic &&
           a.lfUnderline == b.lfUnderline && a.lfStrikeOut == b.lfStrikeOut && a.lfCharSet == b.lfCharSet &&
           a.lfOutPrecision == b.lfOutPrecision && a.lfClipPrecision == b.lfClipPrecision &&
           a.lfQuality == b.lfQuality && a.lfPitchAndFamily == b.lfPitchAndFamily &&
           strncmp(a.lfFaceName, b.lfFaceName, LF_FACESIZE) == 0;
}

}  // namespace

BOOL CFont::CreateFontIndirect(const LOGFONT* font) {
    if (!font) return FALSE;
    std::vector<RecentFace>& recent = RecentFaces();
    for (std::size_t i = 0; i < recent.size(); ++i) {
        if (!SameLogFont(recent[i].logFont, *font)) continue;
        std::rotate(recent.begin(), recent.begin() + static_cast<std::ptrdiff_t>(i), recent.begin() + static_cast<std::ptrdiff_t>(i) + 1);
        m_logFont = *font;
        m_face = recent.front().face;
        m_valid = true;
        return TRUE;
    }
    auto face = std::make_shared<Face>();
    face->font = ui_internal::FontFromLogFont(*font);
    if (!ui_internal::FontMetricsOf(*font, face->metrics)) return FALSE;
    // Cells are whole pixels: the advance of a single-byte character, rounded, never below one.
    face->cell = std::max<int>(1, face->metrics.tmAveCharWidth);
    face->metrics.tmAveCharWidth = face->cell;
    m_logFont = *font;
    m_face = face;
    m_valid = true;
    recent.insert(recent.begin(), RecentFace{*font, std::move(face)});
    if (recent.size() > kRecentFaces) recent.pop_back();
    return TRUE;
}

int CFont::GetLogFont(LOGFONT* font) const {
    if (!m_valid || !font) return 0;
    *font = m_logFont;
    return static_cast<int>(sizeof(LOGFONT));
}

BOOL CFont::DeleteObject() {
    if (!m_valid) return FALSE;
    m_face.reset();
    m_valid = false;
    return TRUE;
}

BOOL CPen::CreatePen(int style, int width, COLORREF color) {
    m_style = style;
    m_width = std::max(1, width);
    m_color = color;
    return TRUE;
}

BOOL CBrush::CreateSolidBrush(COLORREF color) {
    m_null = false;
    m_color = color;
    return TRUE;
}

CBitmap::CBitmap() = default;
CBitmap::~CBitmap() = default;

BOOL CBitmap::CreateCompatibleBitmap(CDC* dc, int width, int height) {
    if (width <= 0 || height <= 0 || width > 0x7FFF || height > 0x7FFF) return FALSE;
    // In the device pixels of the DC's image, so that copying it there moves pixels one for one.
    const QImage* like = dc ? dc->target() : nullptr;
    const qreal ratio = like ? device::RatioOf(*like) : 1.0;
    auto image = std::make_unique<QImage>(device::MakeImage(width, height, QImage::Format_RGB32, ratio));
    if (image->isNull()) return FALSE;
    image->fill(0xFFFFFFFFu);
    m_image = std::move(image);
    return TRUE;
}

SIZE CBitmap::GetSize() const {
    if (!m_image) return SIZE{0, 0};
    const QRect units = device::UnitRect(*m_image);
    return SIZE{units.width(), units.height()};
}

// ---- CDC -----------------------------------------------------------------------------------------------

CDC::CDC() : m_state(std::make_unique<State>()) {}
CDC::~CDC() = default;

BOOL CDC::CreateCompatibleDC(CDC*) {
    if (m_state->window || m_state->bitmap) return FALSE;
    return TRUE;
}

int CDC::GetClipBox(RECT* rect) const {
    const QImage* image = target();
    const QRect whole = image ? device::UnitRect(*image) : QRect();
    const QRegion region = m_state->clipped ? m_state->clip.intersected(whole) : QRegion(whole);
    const QRect box = region.boundingRect();
    if (rect) *rect = RECT{box.left(), box.top(), box.left() + box.width(), box.top() + box.height()};
    if (region.isEmpty()) return NULLREGION;
    return region.rectCount() == 1 ? SIMPLEREGION : COMPLEXREGION;
}

QImage* CDC::target() const {
    if (m_state->window) return m_state->owner ? ui_internal::WindowImageOf(m_state->owner) : nullptr;
    return m_state->bitmap ? m_state->bitmap->image() : nullptr;
}

CFont* CDC::SelectObject(CFont* font) {
    if (!font || !font->IsValid()) return nullptr;
    CFont* old = m_state->font ? m_state->font : const_cast<CFont*>(&defaultFont());
    m_state->font = font;
    return old;
}

CPen* CDC::SelectObject(CPen* pen) {
    if (!pen) return nullptr;
    CPen* old = m_state->pen ? m_state->pen : &m_state->defaultPen;
    m_state->pen = pen;
    return old;
}

CBrush* CDC::SelectObject(CBrush* brush) {
    if (!brush) return nullptr;
    CBrush* old = m_state->brush ? m_state->brush : &m_state->defaultBrush;
    m_state->brush = brush;
    return old;
}

CBitmap* CDC::SelectObject(CBitmap* bitmap) {
    // Null takes the bitmap out again, which is how a DC that started without one is restored.
    if ((bitmap && !bitmap->image()) || m_state->window) return nullptr;
    CBitmap* old = m_state->bitmap;
    m_state->bitmap = bitmap;
    return old;
}

CFont* CDC::GetCurrentFont() const {
    return m_state->font ? m_state->font : const_cast<CFont*>(&defaultFont());
}
CPen* CDC::GetCurrentPen() const { return m_state->pen ? m_state->pen : &m_state->defaultPen; }
CBrush* CDC::GetCurrentBrush() const { return m_state->brush ? m_state->brush : &m_state->defaultBrush; }

COLORREF CDC::SetTextColor(COLORREF color) { return std::exchange(m_textColor, color); }
COLORREF CDC::SetBkColor(COLORREF color) { return std::exchange(m_bkColor, color); }

int CDC::SetBkMode(int mode) {
    if (mode != TRANSPARENT && mode != OPAQUE) return 0;
    return std::exchange(m_bkMode, mode);
}

namespace {

const CFont::Face& faceOf(const CFont* font) { return (font && font->IsValid() ? *font : defaultFont()).face(); }

// A rectangle of one colour, already inside the image: its first row is filled and the others are
// copied from it, so that a view's background costs a copy per row rather than a store per pixel.
void fillSolid(QImage& image, const QRect& r, QRgb color) {
    if (r.isEmpty()) return;
    QRgb* first = reinterpret_cast<QRgb*>(image.scanLine(r.top())) + r.left();
    std::fill_n(first, r.width(), color);
    const std::size_t bytes = static_cast<std::size_t>(r.width()) * sizeof(QRgb);
    for (int py = r.top() + 1; py <= r.bottom(); ++py)
        std::memcpy(reinterpret_cast<QRgb*>(image.scanLine(py)) + r.left(), first, bytes);
}

// The same for a rectangle of units, inside the image's units.
void fillUnits(QImage& image, const QRect& r, QRgb color) {
    if (!device::Scaled(image)) return fillSolid(image, r, color);
    fillSolid(image, device::Rect(r, device::RatioOf(image)) & image.rect(), color);
}

// Calls `fn` with each part of `r` that lies in the image and the DC's clip region, in units.
template <typename Fn>
void eachClipped(const QImage& image, bool clipped, const QRegion& clip, const QRect& r, Fn fn) {
    const QRect bounded = r & device::UnitRect(image);
    if (bounded.isEmpty()) return;
    if (!clipped) {
        fn(bounded);
        return;
    }
    for (const QRect& part : clip) {
        const QRect piece = bounded & part;
        if (!piece.isEmpty()) fn(piece);
    }
}

}  // namespace

BOOL CDC::GetTextMetrics(TEXTMETRIC* metrics) const {
    if (!metrics) return FALSE;
    *metrics = faceOf(m_state->font).metrics;
    return TRUE;
}

SIZE CDC::GetTextExtent(const char* text, int length) const {
    const CFont::Face& face = faceOf(m_state->font);
    int cells = 0;
    for (int i = 0; text && i < length;) {
        const Glyph g = glyphAt(text, length, i);
        cells += g.bytes;
        i += g.bytes;
    }
    return SIZE{cells * face.cell, face.metrics.tmHeight};
}

BOOL CDC::TextOut(int x, int y, const char* text, int length) {
    return ExtTextOut(x, y, 0, nullptr, text, length, nullptr);
}

namespace {

// One character of a text being drawn, and its cells.
struct TextCell {
    QRect cells;
    const GlyphInfo* info;
    char32_t ch;
};

// Fills the part of `r` that lies in `area`.
void fillIn(QImage& image, const QRegion& area, const QRect& r, QRgb color) {
    for (const QRect& part : area) fillUnits(image, part & r, color);
}

// A character drawn by itself, clipped to its cells: what every character once was.
void drawAlone(QPainter& p, const QImage& image, const CFont::Face& face, const QRegion& area, const TextCell& c) {
    device::ClipTo(p, image, area & QRegion(c.cells));
    p.setFont(face.font);
    p.drawText(c.cells.left(), c.cells.top() + face.metrics.tmAscent, QString::fromUcs4(&c.ch, 1));
}

}  // namespace

BOOL CDC::ExtTextOut(int x, int y, UINT options, const RECT* rect, const char* text, int length, const int* dx) {
    QImage* image = target();
    if (!image || length < 0 || (length > 0 && !text)) return FALSE;
    if ((options & ETO_OPAQUE) && rect) {
        const QRgb bk = qrgbOf(m_bkColor);
        eachClipped(*image, m_state->clipped, m_state->clip, qrectOf(*rect),
                    [&](const QRect& r) { fillUnits(*image, r, bk); });
    }
    if (length == 0) return TRUE;
    const CFont::Face& face = faceOf(m_state->font);
    QRect bounds = device::UnitRect(*image);
    if ((options & ETO_CLIPPED) && rect) {
        // A rectangle whose right or bottom edge does not lie beyond the other keeps nothing.
        const QRect r = qrectOf(*rect);
        bounds = r.isValid() ? bounds & r : QRect();
    }
    // Where the text may draw: each character further only in its own cells, so that neighbours never
    // overlap one another.
    const QRegion area = m_state->clipped ? m_state->clip & QRegion(bounds) : QRegion(bounds);
    const QRect box = area.boundingRect();
    const int height = face.metrics.tmHeight;
    if (area.isEmpty() || y > box.bottom() || y + height <= box.top()) return TRUE;

    // The characters that show, in order, and whether each starts where the one before ended or
    // beyond, as they do without advances narrower than their cells.
    thread_local std::vector<TextCell> shown;
    shown.clear();
    bool apart = true;
    int left = x, lastRight = INT_MIN;
    // A character of a name in the escaped form of names shows as itself over its pair's cells.
    static const GlyphInfo kDrawnAlone{0, GlyphWay::kAlone};
    for (int i = 0; i < length;) {
        const long escaped = EscapedCharacterAt(text + i, static_cast<std::size_t>(length - i));
        const Glyph g = escaped >= 0 ? Glyph{4, static_cast<char32_t>(escaped)} : glyphAt(text, length, i);
        int advance = g.bytes * face.cell;
        if (dx) {
            advance = 0;
            for (int k = 0; k < g.bytes; ++k) advance += dx[i + k];
        }
        const QRect cells(left, y, g.bytes * face.cell, height);
        if (cells.intersects(box)) {
            const auto* bytes = reinterpret_cast<const unsigned char*>(text + i);
            const unsigned code = g.bytes == 2 ? bytes[0] << 8 | bytes[1] : bytes[0];
            if (left < lastRight) apart = false;
            lastRight = cells.left() + cells.width();
            shown.push_back(TextCell{cells, escaped >= 0 ? &kDrawnAlone : &face.glyphs.Find(face, code, g.ch, g.bytes), g.ch});
        }
        left += advance;
        i += g.bytes;
    }
    if (shown.empty()) return TRUE;
    const QRgb bk = qrgbOf(m_bkColor);
    const QColor ink = QColor::fromRgb(qrgbOf(m_textColor));

    if (!apart) {
        // Cells that overlap are drawn one after the other, each over what the one before left.
        QPainter p(image);
        p.setPen(ink);
        for (const TextCell& c : shown) {
            if (m_bkMode == OPAQUE) {
                device::ClipTo(p, *image, area & QRegion(c.cells));
                p.fillRect(c.cells, QColor::fromRgb(bk));
            }
            if (c.info->way != GlyphWay::kBlank) drawAlone(p, *image, face, area, c);
        }
        return TRUE;
    }

    // Cells apart: the backgrounds first, then every glyph that keeps to its cells in one run, then
    // the others one by one, clipped to their cells.
    if (m_bkMode == OPAQUE) {
        // Neighbouring cells are filled as one span.
        QRect span;
        for (const TextCell& c : shown) {
            if (!span.isNull() && c.cells.left() == span.right() + 1) {
                span.setRight(c.cells.right());
                continue;
            }
            if (!span.isNull()) fillIn(*image, area, span, bk);
            span = c.cells;
        }
        fillIn(*image, area, span, bk);
    }
    QList<quint32> glyphs;
    QList<QPointF> positions;
    bool others = false;
    for (const TextCell& c : shown) {
        if (c.info->way == GlyphWay::kInRun) {
            glyphs.push_back(c.info->glyph);
            positions.push_back(QPointF(c.cells.left(), 0));
        } else {
            others = others || c.info->way == GlyphWay::kAlone;
        }
    }
    if (glyphs.isEmpty() && !others) return TRUE;
    QPainter p(image);
    p.setPen(ink);
    if (!glyphs.isEmpty()) {
        QGlyphRun run;
        run.setRawFont(face.glyphs.RawFont(face));
        run.setGlyphIndexes(glyphs);
        run.setPositions(positions);
        device::ClipTo(p, *image, area);
        p.drawGlyphRun(QPointF(0, y + face.metrics.tmAscent), run);
    }
    if (others)
        for (const TextCell& c : shown)
            if (c.info->way == GlyphWay::kAlone) drawAlone(p, *image, face, area, c);
    return TRUE;
}

namespace {

// Part of a scan line through the raster operation: the operations that views use most without the
// truth table. `in` is the source's pixels, or null when the operation takes none.
void ropLine(QRgb* line, const QRgb* in, int count, DWORD rop, DWORD pattern) {
    switch (rop) {
    case SRCCOPY:
        for (int i = 0; i < count; ++i) line[i] = 0xFF000000u | in[i];
        return;
    case PATCOPY: std::fill_n(line, count, 0xFF000000u | pattern); return;
    case BLACKNESS: std::fill_n(line, count, 0xFF000000u); return;
    case WHITENESS: std::fill_n(line, count, 0xFFFFFFFFu); return;
    case DSTINVERT:
        for (int i = 0; i < count; ++i) line[i] = 0xFF000000u | ~line[i];
        return;
    default:
        for (int i = 0; i < count; ++i) line[i] = 0xFF000000u | rop3(rop, line[i], in ? in[i] : 0, pattern);
    }
}

}  // namespace

BOOL CDC::PatBlt(int x, int y, int width, int height, DWORD rop) {
    QImage* image = target();
    if (!image || ropUsesSource(rop)) return FALSE;
    const CBrush& brush = m_state->brush ? *m_state->brush : m_state->defaultBrush;
    if (ropUsesPattern(rop) && brush.m_null) return TRUE;
    const DWORD pattern = ColorRefToRgb(brush.m_color);
    // The operations that give every pixel one colour fill the rectangle as one.
    const bool solid = rop == PATCOPY || rop == BLACKNESS || rop == WHITENESS;
    const QRgb color = rop == PATCOPY ? 0xFF000000u | pattern : rop == BLACKNESS ? 0xFF000000u : 0xFFFFFFFFu;
    const bool scaled = device::Scaled(*image);
    const qreal ratio = device::RatioOf(*image);
    eachClipped(*image, m_state->clipped, m_state->clip, QRect(x, y, width, height), [&](const QRect& units) {
        const QRect r = scaled ? device::Rect(units, ratio) & image->rect() : units;
        if (solid) {
            fillSolid(*image, r, color);
            return;
        }
        for (int py = r.top(); py <= r.bottom(); ++py)
            ropLine(reinterpret_cast<QRgb*>(image->scanLine(py)) + r.left(), nullptr, r.width(), rop, pattern);
    });
    return TRUE;
}

namespace {

// BitBlt where either image holds device pixels. Each device pixel of the destination takes the source
// pixel under its centre: with both images at one ratio that is one shift for the whole rectangle, so a
// row bitmap copied to its row moves pixels one for one. A source at another ratio is first taken to
// the destination's, nearest pixel. A rectangle of units inside the source may still cover a device
// row or column more at the destination than at the source (at 1.5, a row of units starting on a
// half pixel): that row takes the source's edge, not the black that lies beyond a source.
void bitBltDevice(QImage& image, const QImage& from, bool clipped, const QRegion& clip, const QRect& units,
                  QPoint unitsFrom, DWORD rop, DWORD pattern) {
    const qreal ratio = device::RatioOf(image);
    const QRect whole = device::Rect(units, ratio);
    const QRect wanted(unitsFrom, units.size());
    // The pixels read, and where the destination's device pixel (0, 0) lies in them.
    QImage copy;
    const QImage* source = &from;
    QPoint shift(static_cast<int>(std::floor(0.5 + (unitsFrom.x() - units.x()) * ratio)),
                 static_cast<int>(std::floor(0.5 + (unitsFrom.y() - units.y()) * ratio)));
    if (device::RatioOf(from) != ratio || !device::UnitRect(from).contains(wanted)) {
        copy = from.copy(device::Rect(wanted, device::RatioOf(from)))
                   .scaled(whole.size(), Qt::IgnoreAspectRatio, Qt::FastTransformation);
        source = &copy;
        shift = -whole.topLeft();
    } else if (&from == &image) {
        const QRect read = whole.translated(shift) & from.rect();
        copy = from.copy(read);
        source = &copy;
        shift -= read.topLeft();
    }
    const int lastRow = source->height() - 1, lastColumn = source->width() - 1;
    if (lastRow < 0 || lastColumn < 0) return;
    thread_local std::vector<QRgb> edged;
    const bool plain = rop == SRCCOPY && source->format() == QImage::Format_RGB32;
    eachClipped(image, clipped, clip, units, [&](const QRect& part) {
        const QRect r = device::Rect(part, ratio) & whole & image.rect();
        const int first = r.left() + shift.x(), end = first + r.width();
        for (int py = r.top(); py <= r.bottom(); ++py) {
            const auto* row = reinterpret_cast<const QRgb*>(source->constScanLine(std::clamp(py + shift.y(), 0, lastRow)));
            const QRgb* in = row + first;
            if (first < 0 || end > lastColumn + 1) {
                edged.resize(static_cast<std::size_t>(r.width()));
                for (int i = 0; i < r.width(); ++i) edged[static_cast<std::size_t>(i)] = row[std::clamp(first + i, 0, lastColumn)];
                in = edged.data();
            }
            QRgb* line = reinterpret_cast<QRgb*>(image.scanLine(py)) + r.left();
            if (plain)
                std::memcpy(line, in, static_cast<std::size_t>(r.width()) * sizeof(QRgb));
            else
                ropLine(line, in, r.width(), rop, pattern);
        }
    });
}

}  // namespace

BOOL CDC::BitBlt(int x, int y, int width, int height, CDC* src, int xSrc, int ySrc, DWORD rop) {
    if (!ropUsesSource(rop)) return PatBlt(x, y, width, height, rop);
    QImage* image = target();
    QImage* from = src ? src->target() : nullptr;
    if (!image || !from || width <= 0 || height <= 0) return FALSE;
    if (device::Scaled(*image) || device::Scaled(*from)) {
        const CBrush& brush = m_state->brush ? *m_state->brush : m_state->defaultBrush;
        bitBltDevice(*image, *from, m_state->clipped, m_state->clip, QRect(x, y, width, height), QPoint(xSrc, ySrc),
                     rop, ColorRefToRgb(brush.m_color));
        return TRUE;
    }
    // The source is read in place unless it is the destination itself, which may overlap, or reaches
    // beyond its image, whose pixels there count as black: then from a copy of it.
    const QRect wanted(xSrc, ySrc, width, height);
    QImage copy;
    const QImage* source = from;
    QPoint shift(xSrc - x, ySrc - y);
    if (from == image || !from->rect().contains(wanted)) {
        copy = from->copy(wanted);
        source = &copy;
        shift = QPoint(-x, -y);
    }
    const CBrush& brush = m_state->brush ? *m_state->brush : m_state->defaultBrush;
    const DWORD pattern = ColorRefToRgb(brush.m_color);
    // A plain copy from an opaque image (whose pixels are 0xffRRGGBB by its format) is a copy of its rows.
    const bool plain = rop == SRCCOPY && source->format() == QImage::Format_RGB32;
    eachClipped(*image, m_state->clipped, m_state->clip, QRect(x, y, width, height), [&](const QRect& r) {
        for (int py = r.top(); py <= r.bottom(); ++py) {
            const QRgb* in = reinterpret_cast<const QRgb*>(source->constScanLine(py + shift.y())) + r.left() + shift.x();
            QRgb* line = reinterpret_cast<QRgb*>(image->scanLine(py)) + r.left();
            if (plain)
                std::memcpy(line, in, static_cast<std::size_t>(r.width()) * sizeof(QRgb));
            else
                ropLine(line, in, r.width(), rop, pattern);
        }
    });
    return TRUE;
}

void CDC::FillRect(const RECT* rect, CBrush* brush) {
    if (!rect || !brush || brush->m_null) return;
    CBrush* old = m_state->brush;
    m_state->brush = brush;
    PatBlt(rect->left, rect->top, rect->right - rect->left, rect->bottom - rect->top, PATCOPY);
    m_state->brush = old;
}

void CDC::FillSolidRect(const RECT* rect, COLORREF color) {
    if (!rect) return;
    SetBkColor(color);
    ExtTextOut(0, 0, ETO_OPAQUE, rect, nullptr, 0, nullptr);
}

void CDC::FillSolidRect(int x, int y, int cx, int cy, COLORREF color) {
    const RECT r{x, y, x + cx, y + cy};
    FillSolidRect(&r, color);
}

void CDC::InvertRect(const RECT* rect) {
    if (rect) PatBlt(rect->left, rect->top, rect->right - rect->left, rect->bottom - rect->top, DSTINVERT);
}

void CDC::DrawDragRect(const RECT* rect, SIZE size, const RECT* lastRect, SIZE lastSize) {
    const auto frame = [this](const RECT& r, SIZE border) {
        const int width = r.right - r.left, height = r.bottom - r.top;
        if (width <= 0 || height <= 0) return;
        const int cx = std::min<int>(std::max<int>(border.cx, 0), width), cy = std::min<int>(std::max<int>(border.cy, 0), height);
        PatBlt(r.left, r.top, width, cy, DSTINVERT);
        if (height > cy) PatBlt(r.left, r.bottom - std::min(cy, height - cy), width, std::min(cy, height - cy), DSTINVERT);
        const int inner = height - 2 * cy;
        if (inner > 0) {
            PatBlt(r.left, r.top + cy, cx, inner, DSTINVERT);
            if (width > cx) PatBlt(r.right - std::min(cx, width - cx), r.top + cy, std::min(cx, width - cx), inner, DSTINVERT);
        }
    };
    if (lastRect) frame(*lastRect, lastSize);
    if (rect) frame(*rect, size);
}

POINT CDC::MoveTo(int x, int y) { return std::exchange(m_pos, POINT{x, y}); }

BOOL CDC::LineTo(int x, int y) {
    QImage* image = target();
    if (!image) return FALSE;
    const POINT from = std::exchange(m_pos, POINT{x, y});
    const CPen& pen = m_state->pen ? *m_state->pen : m_state->defaultPen;
    const int steps = std::max(std::abs(x - from.x), std::abs(y - from.y));
    if (pen.m_style == PS_NULL || steps == 0) return TRUE;
    // The end point is not drawn: stop one step short along the longer axis.
    const QPoint last(from.x + (x - from.x) * (steps - 1) / steps, from.y + (y - from.y) * (steps - 1) / steps);
    if (device::Scaled(*image) && pen.m_style == PS_SOLID && (from.x == x || from.y == y)) {
        // Along an axis a solid line is the rectangle of its pixels, filled in the device pixels
        // those cover, so that it lines up with the fills beside it: as the painter draws it in
        // units, a one-pixel line through its last point, a wider one centred and ending before it.
        const int half = pen.m_width / 2;
        const QPoint end = pen.m_width > 1 ? QPoint(last.x() - (x > from.x), last.y() - (y > from.y)) : last;
        const QPoint start = pen.m_width > 1 ? QPoint(from.x - (x < from.x), from.y - (y < from.y))
                                             : QPoint(from.x, from.y);
        const QRect line = from.y == y ? QRect(QPoint(std::min(start.x(), end.x()), y - half),
                                               QPoint(std::max(start.x(), end.x()), y - half + pen.m_width - 1))
                                       : QRect(QPoint(x - half, std::min(start.y(), end.y())),
                                               QPoint(x - half + pen.m_width - 1, std::max(start.y(), end.y())));
        const QRgb color = qrgbOf(pen.m_color);
        eachClipped(*image, m_state->clipped, m_state->clip, line, [&](const QRect& r) { fillUnits(*image, r, color); });
        return TRUE;
    }
    QPainter p(image);
    if (m_state->clipped) device::ClipTo(p, *image, m_state->clip);
    QPen qpen(QColor::fromRgb(qrgbOf(pen.m_color)));
    qpen.setWidth(pen.m_width);
    // A one-pixel line reaches its last point only with a square cap; wider ones end flat.
    qpen.setCapStyle(pen.m_width > 1 ? Qt::FlatCap : Qt::SquareCap);
    if (pen.m_style == PS_DOT) qpen.setStyle(Qt::DotLine);
    else if (pen.m_style == PS_DASH) qpen.setStyle(Qt::DashLine);
    p.setPen(qpen);
    p.drawLine(QPoint(from.x, from.y), last);
    return TRUE;
}

BOOL CDC::Rectangle(int left, int top, int right, int bottom) {
    if (!target()) return FALSE;
    if (right < left) std::swap(left, right);
    if (bottom < top) std::swap(top, bottom);
    const CBrush& brush = m_state->brush ? *m_state->brush : m_state->defaultBrush;
    const CPen& pen = m_state->pen ? *m_state->pen : m_state->defaultPen;
    CBrush* old = m_state->brush;
    if (!brush.m_null) PatBlt(left, top, right - left, bottom - top, PATCOPY);
    if (pen.m_style != PS_NULL) {
        // The outline lies inside the rectangle, the pen's width thick.
        CBrush outline(pen.m_color);
        m_state->brush = &outline;
        const int w = std::min({pen.m_width, (right - left + 1) / 2, (bottom - top + 1) / 2});
        PatBlt(left, top, right - left, w, PATCOPY);
        PatBlt(left, bottom - w, right - left, w, PATCOPY);
        PatBlt(left, top, w, bottom - top, PATCOPY);
        PatBlt(right - w, top, w, bottom - top, PATCOPY);
        m_state->brush = old;
    }
    return TRUE;
}

COLORREF CDC::GetPixel(int x, int y) const {
    const QImage* image = target();
    if (!image || !device::UnitRect(*image).contains(x, y)) return CLR_INVALID;
    const qreal ratio = device::RatioOf(*image);
    const QRgb c = ratio == 1.0 ? image->pixel(x, y) : image->pixel(device::Edge(x, ratio), device::Edge(y, ratio));
    return RGB(static_cast<BYTE>(qRed(c)), static_cast<BYTE>(qGreen(c)), static_cast<BYTE>(qBlue(c)));
}
