// LOGFONT records as Qt fonts, and their metrics. The Windows face names that stored settings hold map
// to installed fonts; whether a font is fixed-pitch is decided by measuring its advances, since font
// databases often say so wrongly.
#include <fcntl.h>
#include <fontconfig/fontconfig.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <utility>

#include <QFontMetrics>
#include <QString>

#include "platform/base/hooks.h"
#include "platform/ui/window/ui_internal.h"
#include "zkutil/zkutil.h"

namespace ui_internal {

namespace {

struct FaceRow {
    const char* windowsFace;  // Shift-JIS
    const char* installed;
};

constexpr FaceRow kFaces[] = {
    {"\x82\x6c\x82\x72 \x83\x53\x83\x56\x83\x62\x83\x4e" /* ＭＳ ゴシック */, "Noto Sans Mono CJK JP"},
    {"MS Gothic", "Noto Sans Mono CJK JP"},
    {"\x82\x6c\x82\x72 \x96\xbe\x92\xa9" /* ＭＳ 明朝 */, "Noto Sans Mono CJK JP"},
    {"MS Mincho", "Noto Sans Mono CJK JP"},
    {"FixedSys", "Noto Sans Mono CJK JP"},
    {"Terminal", "Noto Sans Mono CJK JP"},
    {"Courier New", "Noto Sans Mono CJK JP"},
    {"Courier", "Noto Sans Mono CJK JP"},
    {"\x82\x6c\x82\x72 \x82\x6f\x83\x53\x83\x56\x83\x62\x83\x4e" /* ＭＳ Ｐゴシック */, "Noto Sans CJK JP"},
    {"MS PGothic", "Noto Sans CJK JP"},
    {"MS UI Gothic", "Noto Sans CJK JP"},
    {"\x83\x81\x83\x43\x83\x8a\x83\x49" /* メイリオ */, "Noto Sans CJK JP"},
    {"Meiryo", "Noto Sans CJK JP"},
    {"\x82\x6c\x82\x72 \x82\x6f\x96\xbe\x92\xa9" /* ＭＳ Ｐ明朝 */, "Noto Serif CJK JP"},
    {"MS PMincho", "Noto Serif CJK JP"},
    {"System", "Noto Sans CJK JP"},
};

// The face the record names, bounded by the field even when it lacks its terminating zero.
std::string faceNameOf(const LOGFONT& font) {
    return std::string(font.lfFaceName, strnlen(font.lfFaceName, LF_FACESIZE));
}


}  // namespace

// The characters whose advances tell a fixed-pitch face.
constexpr char kPitchChars[] = {'i', 'W', 'm', '1', ' ', '.'};

bool MeasuredFixedPitch(const QFontMetrics& fm) {
    const int advance = fm.horizontalAdvance(QLatin1Char(kPitchChars[0]));
    for (char c : kPitchChars)
        if (fm.horizontalAdvance(QLatin1Char(c)) != advance) return false;
    return advance > 0;
}

namespace {

// A font file read for its tables, a block at a time as the reads reach it (a face's tables are a few
// blocks of a file that can hold many faces of many megabytes). Every read is bounds-checked; a short
// or damaged file reads as zeros and is refused by the checks that follow.
struct FontFile {
    static constexpr size_t kBlock = 4096;
    int fd = -1;
    size_t size = 0;
    mutable std::map<size_t, std::unique_ptr<unsigned char[]>> blocks;
    explicit FontFile(const char* path) {
        fd = open(path, O_RDONLY | O_CLOEXEC);
        struct stat st {};
        if (fd >= 0 && fstat(fd, &st) == 0 && st.st_size > 0) size = static_cast<size_t>(st.st_size);
    }
    ~FontFile() {
        if (fd >= 0) close(fd);
    }
    FontFile(const FontFile&) = delete;
    FontFile& operator=(const FontFile&) = delete;
    bool Has(size_t at, size_t n) const { return size > 0 && at <= size && n <= size - at; }
    uint32_t U8(size_t at) const {
        if (!Has(at, 1)) return 0;
        auto& block = blocks[at / kBlock];
        if (!block) {
            block = std::make_unique<unsigned char[]>(kBlock);
            if (pread(fd, block.get(), kBlock, static_cast<off_t>(at / kBlock * kBlock)) < 0)
                std::memset(block.get(), 0, kBlock);
        }
        return block[at % kBlock];
    }
    uint32_t U16(size_t at) const { return Has(at, 2) ? (U8(at) << 8) | U8(at + 1) : 0; }
    uint32_t U32(size_t at) const { return Has(at, 4) ? (U16(at) << 16) | U16(at + 2) : 0; }
};

struct SfntTable {
    size_t offset = 0, length = 0;
};

// The table of one face (the index-th of a collection) by its tag; false when it is not there.
bool FindTable(const FontFile& f, uint32_t index, uint32_t tag, SfntTable& table) {
    size_t face = 0;
    if (f.U32(0) == 0x74746366u) {  // 'ttcf': a collection of faces
        if (index >= f.U32(8)) return false;
        face = f.U32(12 + 4 * static_cast<size_t>(index));
    } else if (index != 0) {
        return false;
    }
    const uint32_t version = f.U32(face);
    if (version != 0x00010000u && version != 0x4f54544fu /* 'OTTO' */ && version != 0x74727565u /* 'true' */)
        return false;
    const uint32_t tables = f.U16(face + 4);
    for (uint32_t i = 0; i < tables; ++i) {
        const size_t record = face + 12 + 16 * static_cast<size_t>(i);
        if (!f.Has(record, 16)) return false;
        if (f.U32(record) != tag) continue;
        table.offset = f.U32(record + 8);
        table.length = f.U32(record + 12);
        return f.Has(table.offset, table.length);
    }
    return false;
}

// The glyph of a character through a Unicode subtable of the character map (format 4 or 12); 0 when
// it has none.
uint32_t GlyphOf(const FontFile& f, size_t sub, uint32_t ch) {
    const uint32_t format = f.U16(sub);
    if (format == 4) {
        const uint32_t segments = f.U16(sub + 6) / 2;
        const size_t ends = sub + 14, starts = ends + 2 * segments + 2, deltas = starts + 2 * segments,
                     ranges = deltas + 2 * segments;
        for (uint32_t s = 0; s < segments; ++s) {
            if (ch > f.U16(ends + 2 * s)) continue;
            if (ch < f.U16(starts + 2 * s)) return 0;
            const uint32_t delta = f.U16(deltas + 2 * s), range = f.U16(ranges + 2 * s);
            if (range == 0) return (ch + delta) & 0xFFFF;
            const size_t at = ranges + 2 * s + range + 2 * (ch - f.U16(starts + 2 * s));
            const uint32_t glyph = f.U16(at);
            return glyph == 0 ? 0 : (glyph + delta) & 0xFFFF;
        }
        return 0;
    }
    if (format == 12) {
        const uint32_t groups = f.U32(sub + 12);
        for (uint32_t g = 0; g < groups; ++g) {
            const size_t at = sub + 16 + 12 * static_cast<size_t>(g);
            if (!f.Has(at, 12)) return 0;
            if (ch >= f.U32(at) && ch <= f.U32(at + 4)) return f.U32(at + 8) + (ch - f.U32(at));
        }
    }
    return 0;
}

// The face of each family fontconfig lists nearest to upright regular (the one a plain font of the
// family opens), by every name of the family: its file and index. One listing of the whole font set,
// made once per process, as the font database of the user interface is.
struct ListedFace {
    std::string file;
    uint32_t index = 0;
    int distance = 0;
};

const std::map<std::string, ListedFace>& RegularFaces() {
    static const std::map<std::string, ListedFace> faces = [] {
        std::map<std::string, ListedFace> map;
        FcPattern* pattern = FcPatternCreate();
        FcObjectSet* objects =
            FcObjectSetBuild(FC_FAMILY, FC_FILE, FC_INDEX, FC_WEIGHT, FC_SLANT, static_cast<char*>(nullptr));
        FcFontSet* set = pattern && objects ? FcFontList(nullptr, pattern, objects) : nullptr;
        for (int i = 0; set && i < set->nfont; ++i) {
            FcChar8* path = nullptr;
            int at = 0, weight = FC_WEIGHT_REGULAR, slant = FC_SLANT_ROMAN;
            if (FcPatternGetString(set->fonts[i], FC_FILE, 0, &path) != FcResultMatch ||
                FcPatternGetInteger(set->fonts[i], FC_INDEX, 0, &at) != FcResultMatch)
                continue;
            FcPatternGetInteger(set->fonts[i], FC_WEIGHT, 0, &weight);
            FcPatternGetInteger(set->fonts[i], FC_SLANT, 0, &slant);
            const int distance = std::abs(weight - FC_WEIGHT_REGULAR) + (slant == FC_SLANT_ROMAN ? 0 : 1000);
            FcChar8* family = nullptr;
            for (int n = 0; FcPatternGetString(set->fonts[i], FC_FAMILY, n, &family) == FcResultMatch; ++n) {
                const std::string name = QString::fromUtf8(reinterpret_cast<const char*>(family)).toCaseFolded().toStdString();
                auto found = map.find(name);
                if (found != map.end() && found->second.distance <= distance) continue;
                map[name] = ListedFace{reinterpret_cast<const char*>(path), static_cast<uint32_t>(at), distance};
            }
        }
        if (set) FcFontSetDestroy(set);
        if (objects) FcObjectSetDestroy(objects);
        if (pattern) FcPatternDestroy(pattern);
        return map;
    }();
    return faces;
}

bool RegularFaceOf(const QString& family, std::string& file, uint32_t& index) {
    const auto& faces = RegularFaces();
    const auto found = faces.find(family.toCaseFolded().toStdString());
    if (found == faces.end()) return false;
    file = found->second.file;
    index = found->second.index;
    return true;
}

constexpr uint32_t Tag(const char (&t)[5]) {
    return (uint32_t(uint8_t(t[0])) << 24) | (uint32_t(uint8_t(t[1])) << 16) | (uint32_t(uint8_t(t[2])) << 8) |
           uint32_t(uint8_t(t[3]));
}

bool ReadFilePitch(const QString& family, int pixelSize, FilePitch& out) {
    std::string path;
    uint32_t index = 0;
    if (pixelSize <= 0 || !RegularFaceOf(family, path, index)) return false;
    // A named instance of a variable face has advances of its own the plain tables do not give.
    if (index >> 16) return false;
    const FontFile f(path.c_str());
    SfntTable head, hhea, hmtx, cmap, os2, fvar;
    if (!FindTable(f, index, Tag("head"), head) || !FindTable(f, index, Tag("hhea"), hhea) ||
        !FindTable(f, index, Tag("hmtx"), hmtx) || !FindTable(f, index, Tag("cmap"), cmap) ||
        FindTable(f, index, Tag("fvar"), fvar) || head.length < 54 || hhea.length < 36)
        return false;
    const uint32_t unitsPerEm = f.U16(head.offset + 18);
    const uint32_t metrics = f.U16(hhea.offset + 34);
    if (unitsPerEm == 0 || metrics == 0 || hmtx.length < 4 * size_t{metrics}) return false;
    // A Unicode subtable: Windows full repertoire or BMP, else a Unicode platform one.
    size_t sub = 0;
    int rank = 0;
    const uint32_t encodings = f.U16(cmap.offset + 2);
    for (uint32_t i = 0; i < encodings; ++i) {
        const size_t record = cmap.offset + 4 + 8 * static_cast<size_t>(i);
        const uint32_t platform = f.U16(record), encoding = f.U16(record + 2);
        const int r = platform == 3 && encoding == 10 ? 4 : platform == 0 ? 3 : platform == 3 && encoding == 1 ? 2 : 0;
        const size_t at = cmap.offset + f.U32(record + 4);
        const uint32_t format = f.U16(at);
        if (r > rank && (format == 4 || format == 12) && f.Has(at, 8)) {
            rank = r;
            sub = at;
        }
    }
    if (rank == 0) return false;
    auto pixels = [&](uint32_t units) {
        return static_cast<int>((static_cast<long long>(units) * pixelSize * 2 + unitsPerEm) / (2 * unitsPerEm));
    };
    int first = -1;
    out.fixed = true;
    for (char c : kPitchChars) {
        const uint32_t glyph = GlyphOf(f, sub, static_cast<unsigned char>(c));
        // A character the face lacks is drawn by another font: only measuring tells then.
        if (glyph == 0) return false;
        const uint32_t advance = f.U16(hmtx.offset + 4 * size_t{std::min(glyph, metrics - 1)});
        const int px = pixels(advance);
        if (first < 0) first = px;
        if (px != first) out.fixed = false;
    }
    if (first <= 0) out.fixed = false;
    const int16_t ascender = static_cast<int16_t>(f.U16(hhea.offset + 4));
    const int16_t descender = static_cast<int16_t>(f.U16(hhea.offset + 6));
    out.ascent = pixels(static_cast<uint32_t>(std::max<int>(ascender, 0)));
    out.descent = pixels(static_cast<uint32_t>(std::max<int>(-descender, 0)));
    out.maxWidth = pixels(f.U16(hhea.offset + 10));
    out.aveWidth = FindTable(f, index, Tag("OS/2"), os2) && os2.length >= 4
                       ? pixels(static_cast<uint32_t>(std::max<int>(static_cast<int16_t>(f.U16(os2.offset + 2)), 0)))
                       : first;
    return true;
}

}  // namespace

bool FileFixedPitch(const QString& family, int pixelSize, FilePitch& out) {
    // What a face's file told is kept for the process, as the loaded faces are.
    static std::mutex lock;
    static std::map<std::pair<std::string, int>, std::optional<FilePitch>> told;
    const auto key = std::make_pair(family.toStdString(), pixelSize);
    std::lock_guard<std::mutex> hold(lock);
    auto found = told.find(key);
    if (found == told.end()) {
        FilePitch pitch;
        found = told.emplace(key, ReadFilePitch(family, pixelSize, pitch) ? std::optional<FilePitch>(pitch)
                                                                          : std::nullopt).first;
    }
    if (!found->second) return false;
    out = *found->second;
    return true;
}

QFont FontFromLogFont(const LOGFONT& font) {
    const std::string face = faceNameOf(font);
    QString family;
    for (const FaceRow& row : kFaces)
        if (face == row.windowsFace) family = QString::fromLatin1(row.installed);
    if (family.isEmpty()) {
        std::u16string units;
        zk::sjisToUtf16(face.data(), face.size(), units);
        family = QString::fromUtf16(units.data(), static_cast<qsizetype>(units.size()));
    }
    if (family.isEmpty())
        family = QString::fromLatin1((font.lfPitchAndFamily & 0x3) == FIXED_PITCH ? "Noto Sans Mono CJK JP"
                                                                                   : "Noto Sans CJK JP");
    QFont qfont(family);
    // A negative height is the character height, a positive one the cell height; whole pixels either way.
    const LONG height = font.lfHeight == 0 ? 16 : std::labs(font.lfHeight);
    qfont.setPixelSize(static_cast<int>(height));
    qfont.setWeight(font.lfWeight >= FW_BOLD ? QFont::Bold : QFont::Normal);
    qfont.setItalic(font.lfItalic != 0);
    qfont.setUnderline(font.lfUnderline != 0);
    qfont.setStrikeOut(font.lfStrikeOut != 0);
    qfont.setHintingPreference(QFont::PreferFullHinting);
    qfont.setStyleStrategy(QFont::NoSubpixelAntialias);
    return qfont;
}

bool FontMetricsOf(const LOGFONT& font, TEXTMETRIC& tm) {
    const QFont qfont = FontFromLogFont(font);
    const QFontMetrics fm(qfont);
    tm = TEXTMETRIC{};
    tm.tmAscent = fm.ascent();
    tm.tmDescent = fm.descent();
    if (qfont.family().contains(QLatin1String("CJK"))) {
        // The Japanese faces stored settings name have a cell exactly one em high, and the views lay
        // their rows on that pitch. The CJK faces' line metrics add a Latin line gap of almost half an
        // em, which would push every glyph out of its row; their own em box (880 above the baseline and
        // 120 below, of 1000) is the cell instead.
        tm.tmAscent = (qfont.pixelSize() * 880 + 500) / 1000;
        tm.tmDescent = qfont.pixelSize() - tm.tmAscent;
    }
    tm.tmHeight = tm.tmAscent + tm.tmDescent;
    tm.tmInternalLeading = std::max<LONG>(0, tm.tmHeight - qfont.pixelSize());
    tm.tmExternalLeading = std::max(0, fm.leading());
    const bool fixed = MeasuredFixedPitch(fm);
    tm.tmAveCharWidth = fixed ? fm.horizontalAdvance(QLatin1Char('x')) : fm.averageCharWidth();
    tm.tmMaxCharWidth = fm.maxWidth();
    tm.tmWeight = font.lfWeight >= FW_BOLD ? FW_BOLD : FW_NORMAL;
    tm.tmItalic = font.lfItalic;
    tm.tmUnderlined = font.lfUnderline;
    tm.tmStruckOut = font.lfStrikeOut;
    // As in Windows, the bit is set for a variable-pitch font.
    tm.tmPitchAndFamily = fixed ? 0 : TMPF_FIXED_PITCH;
    tm.tmCharSet = font.lfCharSet;
    return tm.tmHeight > 0;
}

}  // namespace ui_internal
