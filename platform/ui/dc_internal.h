// What the drawing and the window-painting parts of the device contexts share.
#pragma once

#include <array>
#include <memory>

#include <QFont>
#include <QImage>
#include <QPointer>
#include <QRawFont>
#include <QRegion>

#include "platform/ui/dc.h"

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

    // What Find learns of a character the first time, drawing it into one scratch image.
    GlyphInfo Learn(const CFont::Face& face, char32_t ch, int bytes);
    // The same drawn into an image of its own for each drawing, the plain way, for the tests to hold
    // Learn to.
    GlyphInfo LearnApart(const CFont::Face& face, char32_t ch, int bytes);

private:
    std::array<GlyphInfo, 256> m_single{};
    std::array<std::unique_ptr<std::array<GlyphInfo, 256>>, 256> m_double;
    QRawFont m_raw;
    bool m_rawMade = false;
};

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
    QImage* image = nullptr;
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
