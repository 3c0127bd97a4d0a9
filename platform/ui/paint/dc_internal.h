// What the drawing and the window-painting parts of the device contexts share.
#pragma once

#include <array>
#include <cmath>
#include <cstdint>
#include <memory>
#include <string>

#include <QFont>
#include <QImage>
#include <QPainter>
#include <QPointer>
#include <QRawFont>
#include <QRegion>

#include "platform/ui/paint/dc.h"

// How a face draws one character of the cell grid, learnt the first time the character is drawn.
enum class GlyphWay : unsigned char {
    kUnknown,  // not drawn yet
    kBlank,    // it leaves no ink: the cells' background is all there is to draw
    kInRun,    // its ink lies inside its cells, and a glyph run draws it exactly as drawing it alone does
    kAlone,    // drawn by itself and clipped to its cells (ink beyond them, another font's glyph, a decoration)
};

struct GlyphInfo {
    quint32 glyph = 0;  // in the face's raw font, for kInRun
    GlyphWay way = GlyphWay::kUnknown;
};

// The glyphs of one face by Shift-JIS code. It holds no images (Qt's glyph cache keeps those), only
// what each character is, so it is bounded by the code space: a table of the single-byte codes and
// one table of trail bytes for each lead byte met, at most some 125 KB for a face.
//
// What a face learnt is kept between runs in a file of the runtime folder, named by what the learning
// depends on: Qt's version and platform, the font asked for and the face it gave, the face's cell
// metrics, the size and time of every file of the face's family and of every font configuration
// file. A file whose name or contents do not match, or that fails its checksum, is ignored and
// learnt anew; and a character the file names is drawn again on load, which must give the pixels and
// the answer the file keeps, so a rendering setting that changed without a file changing is caught
// too. The table is written back when the program ends (SaveGlyphTables) or the face goes, if it
// learnt anything new.
class GlyphTable {
public:
    GlyphTable();
    ~GlyphTable();
    GlyphTable(const GlyphTable&) = delete;
    GlyphTable& operator=(const GlyphTable&) = delete;

    // The character of `code` (a byte, or lead × 256 + trail) that stands for `ch` and takes `bytes` cells.
    const GlyphInfo& Find(const CFont::Face& face, unsigned code, char32_t ch, int bytes);
    // The face's font as the glyph runs draw it; invalid when Qt has none, and then every character
    // is drawn alone.
    const QRawFont& RawFont(const CFont::Face& face);

    // What Find learns of a character the first time, drawing it into one scratch image; with `alone`,
    // also a digest of its two drawings alone, for a kept table's check.
    GlyphInfo Learn(const CFont::Face& face, char32_t ch, int bytes, std::uint64_t* alone = nullptr);
    // The same drawn into an image of its own for each drawing, the plain way, for the tests to hold
    // Learn to.
    GlyphInfo LearnApart(const CFont::Face& face, char32_t ch, int bytes);

    // The kept table's file for this face and what its contents must begin with (empty when the face
    // cannot be told apart from others); made on the first Find.
    static bool CacheNameOf(const CFont::Face& face, const QRawFont& raw, std::string& path, std::string& key);
    // Writes what was learnt to the kept file if anything new was; true when there was nothing to write
    // or it was written.
    bool Save();

private:
    GlyphInfo* Slot(unsigned code);
    void LoadKept(const CFont::Face& face);

    std::array<GlyphInfo, 256> m_single{};
    std::array<std::unique_ptr<std::array<GlyphInfo, 256>>, 256> m_double;
    QRawFont m_raw;
    bool m_rawMade = false;
    bool m_keptTried = false;
    bool m_learntNew = false;
    std::string m_keptPath, m_keptKey;
    // A character learnt drawn in runs, the check a kept table carries: drawn again when it is loaded.
    struct Probe {
        bool made = false;
        unsigned code = 0;
        char32_t ch = 0;
        int bytes = 0;
        std::uint64_t alone = 0;
    } m_probe;
};

// Writes the glyph tables of the faces still in use that learnt something (at the program's end).
void SaveGlyphTables();

struct CFont::Face {
    QFont font;
    TEXTMETRIC metrics{};
    int cell = 0;  // the width of a single-byte character's cell, whole pixels
    // Filled while text is drawn, on the user-interface thread; it goes with the face.
    mutable GlyphTable glyphs;
};

struct CDC::State {
    // A window DC draws into the window's backing image while its owner (the window's backing object)
    // lives; a memory DC into its selected bitmap.
    QPointer<QObject> owner;
    bool window = false;
    CBitmap* bitmap = nullptr;
    bool clipped = false;
    QRegion clip;
    CFont* font = nullptr;
    CPen* pen = nullptr;
    CBrush* brush = nullptr;
    CPen defaultPen{PS_SOLID, 1, RGB(0, 0, 0)};
    CBrush defaultBrush{RGB(255, 255, 255)};
};

// ---- Device pixels -----------------------------------------------------------------------------------
// On a screen of a scale factor above 1 a window's image and the bitmaps made for it hold the screen's
// own pixels (their device pixel ratio says how many to a unit), so that text and lines are drawn in
// them rather than drawn small and enlarged; their callers still speak in the window's units. A unit
// edge x lies at device pixel floor(x × ratio + ½), the edge Qt's own fills take, so that rectangles
// side by side share their device edge at any ratio and what a painter draws lines up with them. At a
// ratio of 1 nothing is mapped at all.
namespace device {

// The device pixels to a unit of the image: 1 for an image of units (below 1 too: such an image is
// never made in device pixels).
inline qreal RatioOf(const QImage& image) { return image.devicePixelRatio(); }
inline bool Scaled(const QImage& image) { return image.devicePixelRatio() != 1.0; }

inline int Edge(int x, qreal ratio) { return static_cast<int>(std::floor(x * ratio + 0.5)); }

// The device pixels that a rectangle of units covers.
inline QRect Rect(const QRect& r, qreal ratio) {
    if (r.isEmpty()) return QRect();
    const int left = Edge(r.left(), ratio), top = Edge(r.top(), ratio);
    return QRect(left, top, Edge(r.left() + r.width(), ratio) - left, Edge(r.top() + r.height(), ratio) - top);
}

inline QRegion Region(const QRegion& units, qreal ratio) {
    QRegion out;
    for (const QRect& r : units) out += Rect(r, ratio);
    return out;
}

// The device pixels a count of units takes; as many as there are units at 1.
inline int Size(int units, qreal ratio) { return std::max(1, Edge(units, ratio)); }

// The image's extent in units: its device size over its ratio, to the nearest unit (the device size
// is the unit size mapped by Edge, which lies within half a device pixel of it).
inline QRect UnitRect(const QImage& image) {
    const qreal ratio = image.devicePixelRatio();
    if (ratio == 1.0) return image.rect();
    return QRect(0, 0, qRound(image.width() / ratio), qRound(image.height() / ratio));
}

// An image of the size in units, in the device pixels of the ratio.
inline QImage MakeImage(int width, int height, QImage::Format format, qreal ratio) {
    if (ratio <= 1.0) return QImage(width, height, format);
    QImage image(Size(width, ratio), Size(height, ratio), format);
    image.setDevicePixelRatio(ratio);
    return image;
}

// Clips a painter on the image, which goes on drawing in units, to the region of units taken to
// device pixels by Edge (not by the painter's own rounding, which rounds a rectangle's corner and its
// size apart, so that a clip could reach a device pixel into the cell beside it).
inline void ClipTo(QPainter& p, const QImage& image, const QRegion& units) {
    const qreal ratio = image.devicePixelRatio();
    if (ratio == 1.0) {
        if (units.rectCount() == 1) p.setClipRect(units.boundingRect());
        else p.setClipRegion(units);
        return;
    }
    // The clip is set in device pixels: the unit transform undone for the moment.
    const QTransform world = p.worldTransform();
    p.setWorldTransform(QTransform::fromScale(1.0 / ratio, 1.0 / ratio));
    p.setClipRegion(Region(units, ratio));
    p.setWorldTransform(world);
}

// A small picture (a toolbar's, a menu's, a tree item's) for a screen of the ratio, in its device pixels: doubled
// with its edges kept sharp until it is as large, then smoothed down to the size, once, rather than
// blown up into blocks each time it is drawn. The picture itself at a ratio of 1 or below.
QImage PictureAt(const QImage& picture, qreal ratio);

}  // namespace device
