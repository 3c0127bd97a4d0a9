// Text on the cell grid against each character drawn alone by Qt, clipped to its cells, over what was
// there: the pixels ExtTextOut must give whatever way it draws them. Fonts whose glyphs keep to their
// cells and fonts whose glyphs do not, decorations, both background modes over a patterned image,
// ETO_CLIPPED and ETO_OPAQUE, advances that leave gaps or overlap, and a paint DC's clip region.
#include <fcntl.h>
#include <sys/stat.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>
#include <vector>

#include <fontconfig/fontconfig.h>

#include <QImage>
#include <QPainter>

#include <gtest/gtest.h>

#include "platform/ui/paint/dc.h"
#include "platform/ui/paint/dc_internal.h"
#include "platform/ui/tests/wnd_support.h"
#include "platform/ui/window/ui_internal.h"
#include "zkutil/zkutil.h"

namespace {

constexpr const char* kGothic = "\x82\x6c\x82\x72 \x83\x53\x83\x56\x83\x62\x83\x4e" /* ＭＳ ゴシック */;
constexpr const char* kPGothic = "\x82\x6c\x82\x72 \x82\x6f\x83\x53\x83\x56\x83\x62\x83\x4e" /* ＭＳ Ｐゴシック */;

LOGFONT logFont(const char* face, LONG height, LONG weight = FW_NORMAL, BYTE italic = 0, BYTE underline = 0) {
    LOGFONT lf{};
    lf.lfHeight = height;
    lf.lfWeight = weight;
    lf.lfItalic = italic;
    lf.lfUnderline = underline;
    lf.lfCharSet = SHIFTJIS_CHARSET;
    std::strcpy(lf.lfFaceName, face);
    return lf;
}

// ASCII, half-width katakana, control bytes, double-byte characters from every kind of row (symbols,
// kana, both kanji levels, NEC and IBM extensions, the user-defined area), an invalid pair and a lead
// byte at the end.
std::string sampleText() {
    std::string s;
    for (int b = 0x20; b < 0x7F; ++b) s.push_back(static_cast<char>(b));
    for (int b = 0xA1; b < 0xE0; ++b) s.push_back(static_cast<char>(b));
    s += "\x09\x01\x7F";
    for (int lead : {0x81, 0x82, 0x83, 0x84, 0x87, 0x88, 0x89, 0x93, 0x98, 0x99, 0x9F, 0xE0, 0xEA, 0xED, 0xF0, 0xFA}) {
        for (int trail = 0x40; trail <= 0xFC; trail += 5) {
            if (trail == 0x7F) continue;
            s.push_back(static_cast<char>(lead));
            s.push_back(static_cast<char>(trail));
            // Two user-defined characters side by side may spell an escaped character of a name, which
            // is drawn as that character: here each stands alone.
            if (lead >= 0xF0 && lead <= 0xF9) s.push_back(' ');
        }
    }
    s += "\x81\x20" "A\x88";
    return s;
}

// The text cut into rows of at most `width` bytes, never inside a character.
std::vector<std::string> rowsOf(const std::string& text, size_t width) {
    std::vector<std::string> rows(1);
    for (size_t i = 0; i < text.size();) {
        const auto lead = static_cast<unsigned char>(text[i]);
        const size_t n = isDBCSLeadByte(lead) && i + 1 < text.size() &&
                                 isDBCSSecondByte(static_cast<unsigned char>(text[i + 1]))
                             ? 2
                             : 1;
        if (rows.back().size() + n > width) rows.emplace_back();
        rows.back().append(text, i, n);
        i += n;
    }
    return rows;
}

// A pattern under the text, so that a transparent background shows what it blends onto.
void fillPattern(QImage& image) {
    constexpr QRgb kColours[] = {0xFFFFFFFFu, 0xFF20A040u, 0xFF402080u, 0xFFF0E0A0u};
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x) image.setPixel(x, y, kColours[(x / 3 + y / 2) % 4]);
}

QRect qrectOf(const RECT& r) { return QRect(QPoint(r.left, r.top), QPoint(r.right - 1, r.bottom - 1)); }

struct Pen {
    QRgb ink, paper;
};

// Every character drawn by itself with Qt, each in its own cells, as the cell grid defines the text.
void drawAlone(QImage& image, const QRegion& dcClip, const QFont& font, const TEXTMETRIC& tm, int x, int y,
               UINT options, const RECT* rect, const std::string& text, const int* dx, Pen pen, bool opaque) {
    QPainter p(&image);
    if ((options & ETO_OPAQUE) && rect) {
        p.setClipRegion(dcClip);
        p.fillRect(qrectOf(*rect), QColor::fromRgb(pen.paper));
    }
    QRegion clip = dcClip;
    if ((options & ETO_CLIPPED) && rect) clip &= QRegion(qrectOf(*rect));
    p.setFont(font);
    p.setPen(QColor::fromRgb(pen.ink));
    const int length = static_cast<int>(text.size());
    int left = x;
    for (int i = 0; i < length;) {
        const auto lead = static_cast<unsigned char>(text[i]);
        int bytes = 1, u;
        if (isDBCSLeadByte(lead) && i + 1 < length && isDBCSSecondByte(static_cast<unsigned char>(text[i + 1]))) {
            bytes = 2;
            u = zk::cp932ToUnicode(lead << 8 | static_cast<unsigned char>(text[i + 1]));
        } else {
            u = isDBCSLeadByte(lead) ? -1 : zk::cp932ToUnicode(lead);
        }
        const char32_t ch = u < 0 ? U'?' : static_cast<char32_t>(u);
        int advance = bytes * tm.tmAveCharWidth;
        if (dx) advance = bytes == 2 ? dx[i] + dx[i + 1] : dx[i];
        const QRect cells(left, y, bytes * tm.tmAveCharWidth, tm.tmHeight);
        p.setClipRegion(clip & QRegion(cells));
        if (opaque) p.fillRect(cells, QColor::fromRgb(pen.paper));
        p.drawText(left, y + tm.tmAscent, QString::fromUcs4(&ch, 1));
        left += advance;
        i += bytes;
    }
}

// The first pixels that differ, for the failure message.
std::string differences(const QImage& got, const QImage& want) {
    std::string out;
    long count = 0;
    for (int y = 0; y < want.height(); ++y)
        for (int x = 0; x < want.width(); ++x)
            if ((got.pixel(x, y) & 0xFFFFFF) != (want.pixel(x, y) & 0xFFFFFF) && count++ < 5)
                out += "(" + std::to_string(x) + "," + std::to_string(y) + ") ";
    return std::to_string(count) + " pixels differ: " + out;
}

constexpr Pen kPens[] = {{0xFF000000u, 0xFFFFFFFFu}, {0xFF0000FFu, 0xFFFFFFC8u}, {0xFFC81E1Eu, 0xFF000040u},
                         {0xFFFFFFFFu, 0xFF000000u}, {0xFF008000u, 0xFFE0E0E0u}};

struct FontCase {
    const char* name;
    LOGFONT lf;
    size_t sampleBytes;  // of the sample text; large glyphs are slow to draw alone
};

struct ModeCase {
    const char* name;
    int bkMode;
    UINT options;  // with a rectangle cutting into the row's first and last characters and its top and bottom
    int dxExtra;   // added to each byte's cell width as its advance; 0 for no advances
};

constexpr ModeCase kModes[] = {
    {"opaque", OPAQUE, 0, 0},
    {"transparent", TRANSPARENT, 0, 0},
    {"clipped and filled", TRANSPARENT, ETO_CLIPPED | ETO_OPAQUE, 0},
    {"clipped, opaque", OPAQUE, ETO_CLIPPED, 0},
    {"advances with gaps", OPAQUE, 0, 3},
    {"overlapping advances, transparent", TRANSPARENT, 0, -3},
    {"overlapping advances, opaque", OPAQUE, ETO_CLIPPED, -2},
};

TEST(TextOutTest, EveryCharacterEqualsTheCharacterDrawnAloneInItsCellsInEveryFontAndMode) {
    const FontCase fonts[] = {
        {"fixed", logFont(kGothic, -16), std::string::npos},
        {"fixed bold", logFont(kGothic, -16, FW_BOLD), std::string::npos},
        {"fixed small", logFont(kGothic, -9), std::string::npos},
        {"proportional, glyphs beyond their cells", logFont(kPGothic, -16), std::string::npos},
        {"italic", logFont(kGothic, -20, FW_NORMAL, 1), 400},
        {"underlined", logFont(kGothic, -16, FW_NORMAL, 0, 1), 400},
        {"large, drawn as outlines", logFont(kGothic, -80), 160},
    };
    const std::string sample = sampleText();
    for (const FontCase& fc : fonts) {
        SCOPED_TRACE(fc.name);
        CFont font;
        ASSERT_TRUE(font.CreateFontIndirect(&fc.lf));
        const QFont qfont = ui_internal::FontFromLogFont(fc.lf);
        const std::vector<std::string> rows = rowsOf(sample.substr(0, fc.sampleBytes), 40);
        for (const ModeCase& mode : kModes) {
            SCOPED_TRACE(mode.name);
            CDC dc;
            ASSERT_TRUE(dc.CreateCompatibleDC(nullptr));
            ASSERT_NE(dc.SelectObject(&font), nullptr);
            TEXTMETRIC tm;
            ASSERT_TRUE(dc.GetTextMetrics(&tm));
            const int cell = tm.tmAveCharWidth, pitch = tm.tmHeight + 3;
            CBitmap bitmap;
            ASSERT_TRUE(bitmap.CreateCompatibleBitmap(&dc, 40 * (cell + 3) + 2 * cell, static_cast<int>(rows.size()) * pitch + 4));
            dc.SelectObject(&bitmap);
            QImage& image = *bitmap.image();
            fillPattern(image);
            QImage want = image.copy();
            dc.SetBkMode(mode.bkMode);
            for (size_t r = 0; r < rows.size(); ++r) {
                const std::string& row = rows[r];
                const Pen pen = kPens[r % std::size(kPens)];
                const int x = cell / 2 + 1, y = static_cast<int>(r) * pitch + 2;
                std::vector<int> dx(row.size(), cell + mode.dxExtra);
                const int* advances = mode.dxExtra ? dx.data() : nullptr;
                const int extent = mode.dxExtra ? static_cast<int>(row.size()) * (cell + mode.dxExtra)
                                                : dc.GetTextExtent(row.data(), static_cast<int>(row.size())).cx;
                const RECT cut{x + cell / 2 + 1, y + 3, x + extent - cell / 2 - 1, y + tm.tmHeight - 2};
                dc.SetTextColor(RGB(qRed(pen.ink), qGreen(pen.ink), qBlue(pen.ink)));
                dc.SetBkColor(RGB(qRed(pen.paper), qGreen(pen.paper), qBlue(pen.paper)));
                ASSERT_TRUE(dc.ExtTextOut(x, y, mode.options, &cut, row.data(), static_cast<int>(row.size()), advances));
                drawAlone(want, QRegion(want.rect()), qfont, tm, x, y, mode.options, &cut, row, advances, pen,
                          mode.bkMode == OPAQUE);
            }
            EXPECT_TRUE(image == want) << differences(image, want);
        }
    }
}

// Each character of the sample as Find takes it: its code, the character and its cells.
struct SampleChar {
    unsigned code;
    char32_t ch;
    int bytes;
};
std::vector<SampleChar> sampleChars() {
    const std::string sample = sampleText();
    std::vector<SampleChar> out;
    for (size_t i = 0; i < sample.size();) {
        const auto lead = static_cast<unsigned char>(sample[i]);
        const bool pair = isDBCSLeadByte(lead) && i + 1 < sample.size() &&
                          isDBCSSecondByte(static_cast<unsigned char>(sample[i + 1]));
        const unsigned code = pair ? lead << 8 | static_cast<unsigned char>(sample[i + 1]) : lead;
        const int u = zk::cp932ToUnicode(code);
        out.push_back({code, u < 0 ? U'?' : static_cast<char32_t>(u), pair ? 2 : 1});
        i += pair ? 2 : 1;
    }
    return out;
}

// What a face learns of each character, drawn into the one scratch image, against the same drawn into
// an image of its own for each drawing. The large face comes before the small ones, so that they are
// drawn into a scratch image bigger than they need, over what the large glyphs left there.
TEST(TextOutTest, TheScratchImageLearnsWhatImagesOfTheirOwnLearnForEveryCharacter) {
    const std::pair<const char*, LOGFONT> fonts[] = {
        {"large, drawn as outlines", logFont(kGothic, -80)},
        {"fixed", logFont(kGothic, -16)},
        {"fixed bold", logFont(kGothic, -16, FW_BOLD)},
        {"fixed small", logFont(kGothic, -9)},
        {"proportional, glyphs beyond their cells", logFont(kPGothic, -16)},
        {"proportional small", logFont(kPGothic, -11)},
        {"italic", logFont(kGothic, -20, FW_NORMAL, 1)},
        {"underlined", logFont(kGothic, -16, FW_NORMAL, 0, 1)},
    };
    const std::vector<SampleChar> chars = sampleChars();
    int seen[4] = {};
    for (const auto& [name, lf] : fonts) {
        SCOPED_TRACE(name);
        CFont font;
        ASSERT_TRUE(font.CreateFontIndirect(&lf));
        const CFont::Face& face = font.face();
        for (const SampleChar& c : chars) {
            const GlyphInfo learnt = face.glyphs.Learn(face, c.ch, c.bytes);
            const GlyphInfo apart = face.glyphs.LearnApart(face, c.ch, c.bytes);
            EXPECT_EQ(static_cast<int>(learnt.way), static_cast<int>(apart.way)) << "U+" << std::hex << int(c.ch);
            EXPECT_EQ(learnt.glyph, apart.glyph) << "U+" << std::hex << int(c.ch);
            ++seen[static_cast<int>(learnt.way)];
        }
    }
    // The sample has characters of every kind, or the comparison would show little.
    EXPECT_GT(seen[static_cast<int>(GlyphWay::kBlank)], 0);
    EXPECT_GT(seen[static_cast<int>(GlyphWay::kInRun)], 0);
    EXPECT_GT(seen[static_cast<int>(GlyphWay::kAlone)], 0);
}

// A face of its own with what a font's face holds, its glyph table empty: as a later start makes it.
std::unique_ptr<CFont::Face> freshFace(const CFont::Face& like) {
    auto face = std::make_unique<CFont::Face>();
    face->font = like.font;
    face->metrics = like.metrics;
    face->cell = like.cell;
    return face;
}

std::string fileBytes(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}
void writeBytes(const std::string& path, const std::string& bytes) {
    std::ofstream(path, std::ios::binary | std::ios::trunc) << bytes;
}
std::uint64_t fnv(const std::string& bytes) {
    std::uint64_t h = 0xcbf29ce484222325ull;
    for (unsigned char c : bytes) h = (h ^ c) * 0x100000001b3ull;
    return h;
}

// What a face learnt is kept for the next start: a later face of the same font takes it from the file
// and answers as learning would; a file that is damaged, whose check drawing no longer matches, or
// that was kept for other font files is not taken, and the table is learnt and kept anew.
TEST(TextOutTest, AKeptGlyphTableIsTakenOnlyWhileItsFontAndItsCheckMatch) {
    const LOGFONT lf = logFont(kGothic, -16);
    CFont font;
    ASSERT_TRUE(font.CreateFontIndirect(&lf));
    const std::vector<SampleChar> chars = sampleChars();

    // What each character is, learnt without any kept table.
    std::vector<GlyphInfo> learnt;
    auto first = freshFace(font.face());
    std::string path, key;
    ASSERT_TRUE(GlyphTable::CacheNameOf(*first, first->glyphs.RawFont(*first), path, key));
    std::filesystem::remove(path);
    for (const SampleChar& c : chars) learnt.push_back(first->glyphs.Find(*first, c.code, c.ch, c.bytes));
    for (size_t i = 0; i < chars.size(); ++i) {
        const GlyphInfo apart = first->glyphs.LearnApart(*first, chars[i].ch, chars[i].bytes);
        ASSERT_EQ(static_cast<int>(learnt[i].way), static_cast<int>(apart.way)) << i;
        ASSERT_EQ(learnt[i].glyph, apart.glyph) << i;
    }
    ASSERT_TRUE(first->glyphs.Save());
    const std::string kept = fileBytes(path);
    ASSERT_FALSE(kept.empty()) << path;

    // Whether a new face took the kept file: it answers as learning did, and has nothing new to keep
    // (the file, removed, is not written again) only if it took it.
    auto answersAsLearnt = [&](bool expectTaken) {
        auto face = freshFace(font.face());
        for (size_t i = 0; i < chars.size(); ++i) {
            const GlyphInfo got = face->glyphs.Find(*face, chars[i].code, chars[i].ch, chars[i].bytes);
            EXPECT_EQ(static_cast<int>(got.way), static_cast<int>(learnt[i].way)) << i;
            EXPECT_EQ(got.glyph, learnt[i].glyph) << i;
        }
        std::filesystem::remove(path);
        EXPECT_TRUE(face->glyphs.Save());
        EXPECT_EQ(std::filesystem::exists(path), !expectTaken) << (expectTaken ? "taken" : "learnt anew");
        if (!expectTaken) EXPECT_EQ(fileBytes(path), kept) << "learnt and kept anew, the same";
        writeBytes(path, kept);
    };
    {
        SCOPED_TRACE("kept");
        answersAsLearnt(true);
    }

    // The probe's digest sits after the magic, the key and three numbers.
    const size_t digestAt = std::strlen("zuka glyph table 1\n") + 4 + key.size() + 12;
    auto resealed = [](std::string bytes) {
        const std::uint64_t sum = fnv(bytes.substr(0, bytes.size() - 8));
        for (int i = 0; i < 8; ++i) bytes[bytes.size() - 8 + i] = static_cast<char>(sum >> (8 * i));
        return bytes;
    };
    struct Damage {
        const char* name;
        std::string bytes;
    };
    std::vector<Damage> damages = {
        {"a byte changed", kept},
        {"cut short", kept.substr(0, kept.size() / 2)},
        {"empty", ""},
        {"the check drawing's digest changed, resealed", kept},
        {"another key, resealed", kept},
        {"an entry's way out of range, resealed", kept},
    };
    damages[0].bytes[kept.size() / 2] ^= 0x20;
    damages[3].bytes[digestAt] ^= 0x01;
    damages[3].bytes = resealed(damages[3].bytes);
    damages[4].bytes[std::strlen("zuka glyph table 1\n") + 4] ^= 0x01;
    damages[4].bytes = resealed(damages[4].bytes);
    damages[5].bytes[kept.size() - 9] = 9;
    damages[5].bytes = resealed(damages[5].bytes);
    for (const Damage& d : damages) {
        SCOPED_TRACE(d.name);
        writeBytes(path, d.bytes);
        answersAsLearnt(false);
    }

    // A file of the face's family that changes names another kept file: the old one is not taken. A
    // copy of the family's file stands for it, added to the font configuration's application fonts.
    const QRawFont& raw = first->glyphs.RawFont(*first);
    std::string familyFile;
    {
        const QByteArray family = raw.familyName().toUtf8();
        FcPattern* pattern = FcPatternCreate();
        FcPatternAddString(pattern, FC_FAMILY, reinterpret_cast<const FcChar8*>(family.constData()));
        FcObjectSet* objects = FcObjectSetBuild(FC_FILE, static_cast<char*>(nullptr));
        FcFontSet* set = FcFontList(nullptr, pattern, objects);
        FcChar8* file = nullptr;
        if (set && set->nfont > 0 && FcPatternGetString(set->fonts[0], FC_FILE, 0, &file) == FcResultMatch)
            familyFile = reinterpret_cast<const char*>(file);
        if (set) FcFontSetDestroy(set);
        FcObjectSetDestroy(objects);
        FcPatternDestroy(pattern);
    }
    ASSERT_FALSE(familyFile.empty()) << raw.familyName().toStdString();
    const std::string copy = path + ".font-copy";
    std::filesystem::copy_file(familyFile, copy, std::filesystem::copy_options::overwrite_existing);
    ASSERT_TRUE(FcConfigAppFontAddFile(nullptr, reinterpret_cast<const FcChar8*>(copy.c_str())));
    std::string withCopy, keyWithCopy;
    ASSERT_TRUE(GlyphTable::CacheNameOf(*first, raw, withCopy, keyWithCopy));
    EXPECT_NE(withCopy, path);
    EXPECT_NE(keyWithCopy.find(copy), std::string::npos);
    auto second = freshFace(font.face());
    for (const SampleChar& c : chars) second->glyphs.Find(*second, c.code, c.ch, c.bytes);
    ASSERT_TRUE(second->glyphs.Save());
    ASSERT_TRUE(std::filesystem::exists(withCopy));
    // The copy changed (its time moved on): a name of its own again.
    struct timespec times[2] = {{0, UTIME_OMIT}, {1234567, 0}};
    ASSERT_EQ(utimensat(AT_FDCWD, copy.c_str(), times, 0), 0);
    std::string afterTouch, keyAfterTouch;
    ASSERT_TRUE(GlyphTable::CacheNameOf(*first, raw, afterTouch, keyAfterTouch));
    EXPECT_NE(afterTouch, withCopy);
    EXPECT_NE(keyAfterTouch, keyWithCopy);
    FcConfigAppFontClear(nullptr);
    std::filesystem::remove(copy);
}

TEST(TextOutTest, APaintDcDrawsTextOnlyInsideItsRegionWithSeveralFontsInTurn) {
    CFont fixed, bold;
    const LOGFONT lfFixed = logFont(kGothic, -16), lfBold = logFont(kGothic, -16, FW_BOLD);
    ASSERT_TRUE(fixed.CreateFontIndirect(&lfFixed));
    ASSERT_TRUE(bold.CreateFontIndirect(&lfBold));
    const QFont qfonts[] = {ui_internal::FontFromLogFont(lfFixed), ui_internal::FontFromLogFont(lfBold)};
    const std::vector<std::string> rows = rowsOf(sampleText(), 40);

    for (int bkMode : {OPAQUE, TRANSPARENT}) {
        SCOPED_TRACE(bkMode);
        RecordingWnd wnd;
        ASSERT_TRUE(wnd.Create("text", RECT{0, 0, 400, 300}));
        QImage& image = *BackingImageOf(&wnd);
        fillPattern(image);
        QImage want = image.copy();
        // Two areas to paint: the region has two rectangles, each cutting through characters.
        const RECT first{13, 5, 170, 130}, second{101, 150, 397, 291};
        ValidateRect(wnd.GetSafeHwnd(), nullptr);
        InvalidateRect(wnd.GetSafeHwnd(), &first, FALSE);
        InvalidateRect(wnd.GetSafeHwnd(), &second, FALSE);
        TEXTMETRIC tm[2];
        wnd.onMessage = [&](UINT message, WPARAM, LPARAM) {
            if (message != WM_PAINT) return false;
            CPaintDC dc(&wnd);
            dc.SetBkMode(bkMode);
            CFont* initial = dc.SelectObject(&fixed);
            dc.GetTextMetrics(&tm[0]);
            dc.SelectObject(&bold);
            dc.GetTextMetrics(&tm[1]);
            for (size_t r = 0; r < rows.size() && r * 20 < 300; ++r) {
                dc.SelectObject(r % 2 ? &bold : &fixed);
                dc.SetTextColor(r % 3 ? RGB(0, 0, 160) : RGB(0, 0, 0));
                dc.TextOut(static_cast<int>(r % 5), static_cast<int>(r) * 20, rows[r].data(), static_cast<int>(rows[r].size()));
            }
            dc.SelectObject(initial);
            return true;
        };
        UpdateWindow(wnd.GetSafeHwnd());
        const QRegion area = QRegion(qrectOf(first)) | QRegion(qrectOf(second));
        for (size_t r = 0; r < rows.size() && r * 20 < 300; ++r) {
            const Pen pen{r % 3 ? 0xFF0000A0u : 0xFF000000u, 0xFFFFFFFFu};
            drawAlone(want, area, qfonts[r % 2], tm[r % 2], static_cast<int>(r % 5), static_cast<int>(r) * 20, 0,
                      nullptr, rows[r], nullptr, pen, bkMode == OPAQUE);
        }
        EXPECT_TRUE(image == want) << differences(image, want);
        wnd.DestroyWindow();
    }
}

TEST(TextOutTest, ABlitReadingBeyondItsSourceBitmapGivesBlackThere) {
    CDC src, dst;
    src.CreateCompatibleDC(nullptr);
    dst.CreateCompatibleDC(nullptr);
    CBitmap from, to;
    ASSERT_TRUE(from.CreateCompatibleBitmap(&src, 8, 8));
    ASSERT_TRUE(to.CreateCompatibleBitmap(&dst, 16, 16));
    src.SelectObject(&from);
    dst.SelectObject(&to);
    src.FillSolidRect(0, 0, 8, 8, RGB(255, 0, 0));
    ASSERT_TRUE(dst.BitBlt(0, 0, 16, 16, &src, -4, 0, SRCCOPY));
    for (int y = 0; y < 16; ++y)
        for (int x = 0; x < 16; ++x) {
            SCOPED_TRACE(std::to_string(x) + "," + std::to_string(y));
            EXPECT_EQ(dst.GetPixel(x, y), x >= 4 && x < 12 && y < 8 ? RGB(255, 0, 0) : RGB(0, 0, 0));
        }
}

}  // namespace
