// The glyph table of a face: for each character, whether text drawing may put it into one glyph run
// with its neighbours. A run draws many characters in one call through Qt's own glyph cache, so the
// pixels are Qt's (its antialiasing and gamma included) and the same as drawing each character alone,
// provided the glyph is the one Qt picks for the character alone and its ink stays inside its cells.
// Both are checked on pixels the first time a character is drawn, rather than assumed of a font.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <vector>

#include <fontconfig/fontconfig.h>

#include <QGlyphRun>
#include <QGuiApplication>
#include <QPainter>

#include "platform/base/osboundary.h"
#include "platform/ui/paint/dc_internal.h"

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

// FNV-1a, over the kept file's bytes and over the pixels of a probe's drawings.
constexpr std::uint64_t kFnvStart = 0xcbf29ce484222325ull;
std::uint64_t fnv(const void* data, size_t size, std::uint64_t h = kFnvStart) {
    const auto* p = static_cast<const unsigned char*>(data);
    for (size_t i = 0; i < size; ++i) h = (h ^ p[i]) * 0x100000001b3ull;
    return h;
}

// The pixels of two drawings of one colour each (the two alone, or the two runs), with the room's
// size. For a character drawn in runs both pairs are the same pixels, so either gives the same digest.
std::uint64_t drawingsDigest(const Room& r, const QImage* const images[kDrawings], const QPoint at[kDrawings],
                             int white) {
    const int size[2] = {r.size.width(), r.size.height()};
    std::uint64_t h = fnv(size, sizeof size);
    const size_t rowBytes = sizeof(QRgb) * static_cast<size_t>(r.size.width());
    for (int d : {white, white + 1})
        for (int y = 0; y < r.size.height(); ++y) h = fnv(rowOf(*images[d], at[d], y), rowBytes, h);
    return h;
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

// Draws the drawings from `first` on, each into an image of its own at the room's size on its paper,
// and points `images` at them (those before `first` at empty images).
void drawApart(const CFont::Face& face, const Room& r, const QGlyphRun& run, int first, QImage own[kDrawings],
               const QImage* images[kDrawings]) {
    for (int d = 0; d < kDrawings; ++d) {
        images[d] = &own[d];
        if (d < first) continue;
        own[d] = QImage(r.size, QImage::Format_RGB32);
        own[d].fill(paperOf(d));
        QPainter p(&own[d]);
        p.setFont(face.font);
        drawInto(p, face, r, run, d, QPoint(0, 0));
        p.end();
    }
}

// A kept table's check: the glyph of a character drawn in runs and the digest of its two run
// drawings, which must be the pixels its drawings alone gave when it was learnt. Runs need no text
// layout, so the check costs a start little more than the glyph's own pixels.
bool runDigestOf(const CFont::Face& face, const QRawFont& raw, char32_t ch, int bytes, quint32& glyph,
                 std::uint64_t& digest) {
    Room r;
    if (!roomOf(face, raw, ch, bytes, r)) return false;
    const QGlyphRun run = runOf(raw, r.glyph);
    QImage own[kDrawings];
    const QImage* images[kDrawings];
    QPoint at[kDrawings];
    drawApart(face, r, run, kWhiteRun, own, images);
    glyph = r.glyph;
    digest = drawingsDigest(r, images, at, kWhiteRun);
    return true;
}

}  // namespace

GlyphTable::GlyphTable() = default;
// A face that goes keeps what it learnt; nothing here needs Qt, so it may go after Qt has.
GlyphTable::~GlyphTable() { Save(); }

const QRawFont& GlyphTable::RawFont(const CFont::Face& face) {
    if (!m_rawMade) {
        m_rawMade = true;
        // The face's own font engine, not a copy: a run and a character drawn alone share its glyphs.
        m_raw = QRawFont::fromFont(face.font);
    }
    return m_raw;
}

GlyphInfo* GlyphTable::Slot(unsigned code) {
    if (code < 0x100) return &m_single[code];
    auto& trails = m_double[(code >> 8) & 0xFF];
    if (!trails) trails = std::make_unique<std::array<GlyphInfo, 256>>();
    return &(*trails)[code & 0xFF];
}

const GlyphInfo& GlyphTable::Find(const CFont::Face& face, unsigned code, char32_t ch, int bytes) {
    if (!m_keptTried) {
        m_keptTried = true;
        LoadKept(face);
    }
    GlyphInfo* info = Slot(code);
    if (info->way == GlyphWay::kUnknown) {
        std::uint64_t alone = 0;
        *info = Learn(face, ch, bytes, m_probe.made ? nullptr : &alone);
        m_learntNew = true;
        if (!m_probe.made && info->way == GlyphWay::kInRun) m_probe = Probe{true, code, ch, bytes, alone};
    }
    return *info;
}

GlyphInfo GlyphTable::Learn(const CFont::Face& face, char32_t ch, int bytes, std::uint64_t* alone) {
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
    if (alone) *alone = drawingsDigest(r, images, at, kWhiteAlone);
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
    drawApart(face, r, run, 0, own, images);
    GlyphWay way = inkOf(r, images, at);
    if (way == GlyphWay::kInRun && !runsAgree(r, images, at)) way = GlyphWay::kAlone;
    return infoOf(way, r);
}

// ---- The kept tables ----------------------------------------------------------------------------------

namespace {

constexpr char kMagic[] = "zuka glyph table 1\n";
constexpr size_t kMagicSize = sizeof kMagic - 1;
// A table has at most one entry for each code: anything longer is no table of ours.
constexpr size_t kMaxKeptBytes = 4u << 20;

void putU32(std::string& out, std::uint32_t v) {
    for (int i = 0; i < 4; ++i) out.push_back(static_cast<char>(v >> (8 * i)));
}
void putU64(std::string& out, std::uint64_t v) {
    for (int i = 0; i < 8; ++i) out.push_back(static_cast<char>(v >> (8 * i)));
}

// Reads the kept file's fields in order; any read past its end fails every later one too.
struct Reader {
    const std::string& data;
    size_t at = 0;
    bool ok = true;
    std::uint64_t Int(int bytes) {
        if (!ok || data.size() - at < static_cast<size_t>(bytes)) {
            ok = false;
            return 0;
        }
        std::uint64_t v = 0;
        for (int i = 0; i < bytes; ++i) v |= std::uint64_t(static_cast<unsigned char>(data[at + i])) << (8 * i);
        at += static_cast<size_t>(bytes);
        return v;
    }
};

// "path size mtime" of a file, or "path -" when it cannot be looked at.
void stampOf(const char* path, std::string& key) {
    struct stat st {};
    char line[64];
    if (stat(path, &st) == 0)
        std::snprintf(line, sizeof line, " %lld %lld.%09ld\n", static_cast<long long>(st.st_size),
                      static_cast<long long>(st.st_mtim.tv_sec), st.st_mtim.tv_nsec);
    else
        std::snprintf(line, sizeof line, " -\n");
    key += path;
    key += line;
}

bool readAll(const std::string& path, std::string& out) {
    const int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW);
    if (fd < 0) return false;
    struct stat st {};
    bool ok = fstat(fd, &st) == 0 && S_ISREG(st.st_mode) && st.st_size > 0 &&
              static_cast<std::uint64_t>(st.st_size) <= kMaxKeptBytes;
    if (ok) {
        out.resize(static_cast<size_t>(st.st_size));
        size_t done = 0;
        while (ok && done < out.size()) {
            const ssize_t n = read(fd, out.data() + done, out.size() - done);
            if (n < 0 && errno == EINTR) continue;
            if (n <= 0) ok = false;
            else done += static_cast<size_t>(n);
        }
    }
    close(fd);
    return ok;
}

}  // namespace

bool GlyphTable::CacheNameOf(const CFont::Face& face, const QRawFont& raw, std::string& path, std::string& key) {
    path.clear();
    key.clear();
    if (!raw.isValid()) return false;
    std::string folder;
    if (!RuntimeFolder(folder)) return false;
    const QFont& font = face.font;
    key = "qt " + std::string(qVersion()) + "\nplatform " +
          (qApp ? QGuiApplication::platformName().toStdString() : std::string()) + "\nfont " +
          font.key().toStdString() + "\nface " + raw.familyName().toStdString() + "/" +
          raw.styleName().toStdString() + " " + std::to_string(raw.pixelSize()) + " " +
          std::to_string(raw.weight()) + " " + std::to_string(static_cast<int>(raw.style())) + "\ncells " +
          std::to_string(face.metrics.tmHeight) + " " + std::to_string(face.metrics.tmAscent) + " " +
          std::to_string(face.cell) + "\n";
    // Every file of the face's family (which of them Qt took is its own business) and every file of
    // the font configuration, which says how glyphs are hinted and smoothed.
    const QByteArray family = raw.familyName().toUtf8();
    std::vector<std::string> files;
    FcPattern* pattern = FcPatternCreate();
    FcObjectSet* objects = FcObjectSetBuild(FC_FILE, static_cast<char*>(nullptr));
    if (pattern) FcPatternAddString(pattern, FC_FAMILY, reinterpret_cast<const FcChar8*>(family.constData()));
    FcFontSet* set = pattern && objects ? FcFontList(nullptr, pattern, objects) : nullptr;
    for (int i = 0; set && i < set->nfont; ++i) {
        FcChar8* file = nullptr;
        if (FcPatternGetString(set->fonts[i], FC_FILE, 0, &file) == FcResultMatch)
            files.emplace_back(reinterpret_cast<const char*>(file));
    }
    if (set) FcFontSetDestroy(set);
    if (objects) FcObjectSetDestroy(objects);
    if (pattern) FcPatternDestroy(pattern);
    // A family fontconfig does not list is not one whose files can be watched.
    if (files.empty()) {
        key.clear();
        return false;
    }
    std::sort(files.begin(), files.end());
    for (const std::string& file : files) {
        key += "file ";
        stampOf(file.c_str(), key);
    }
    if (FcStrList* configs = FcConfigGetConfigFiles(nullptr)) {
        for (FcChar8* file; (file = FcStrListNext(configs)) != nullptr;) {
            key += "config ";
            stampOf(reinterpret_cast<const char*>(file), key);
        }
        FcStrListDone(configs);
    }
    char name[40];
    std::snprintf(name, sizeof name, "/glyphs-%016llx.table", static_cast<unsigned long long>(fnv(key.data(), key.size())));
    path = folder + name;
    return true;
}

void GlyphTable::LoadKept(const CFont::Face& face) {
    if (!CacheNameOf(face, RawFont(face), m_keptPath, m_keptKey)) return;
    std::string data;
    if (!readAll(m_keptPath, data) || data.size() < kMagicSize + 8) return;
    const size_t body = data.size() - 8;
    Reader in{data, body};
    if (in.Int(8) != fnv(data.data(), body) || data.compare(0, kMagicSize, kMagic) != 0) return;
    Reader r{data, kMagicSize};
    const std::uint64_t keySize = r.Int(4);
    if (!r.ok || keySize != m_keptKey.size() || body - r.at < keySize ||
        data.compare(r.at, keySize, m_keptKey) != 0)
        return;
    r.at += keySize;
    Probe probe;
    probe.code = static_cast<unsigned>(r.Int(4));
    probe.ch = static_cast<char32_t>(r.Int(4));
    probe.bytes = static_cast<int>(r.Int(4));
    probe.alone = r.Int(8);
    const std::uint64_t count = r.Int(4);
    if (!r.ok || count > 0x10000 || (body - r.at) != count * 9) return;
    struct Entry {
        unsigned code;
        GlyphInfo info;
    };
    std::vector<Entry> entries;
    entries.reserve(static_cast<size_t>(count));
    bool probeSeen = false;
    for (std::uint64_t i = 0; i < count; ++i) {
        const auto code = static_cast<unsigned>(r.Int(4));
        const auto glyph = static_cast<quint32>(r.Int(4));
        const auto way = static_cast<GlyphWay>(r.Int(1));
        if (code > 0xFFFF || (way != GlyphWay::kBlank && way != GlyphWay::kInRun && way != GlyphWay::kAlone) ||
            (way != GlyphWay::kInRun && glyph != 0))
            return;
        if (code == probe.code) {
            if (way != GlyphWay::kInRun) return;
            probeSeen = true;
        }
        entries.push_back(Entry{code, GlyphInfo{glyph, way}});
    }
    if (!r.ok || !probeSeen || (probe.bytes != 1 && probe.bytes != 2)) return;
    // The probe drawn now must give the glyph and the pixels it gave when the table was learnt.
    const auto kept = std::find_if(entries.begin(), entries.end(), [&](const Entry& e) { return e.code == probe.code; });
    quint32 glyph = 0;
    std::uint64_t digest = 0;
    if (!runDigestOf(face, RawFont(face), probe.ch, probe.bytes, glyph, digest) || glyph != kept->info.glyph ||
        digest != probe.alone)
        return;
    for (const Entry& e : entries) *Slot(e.code) = e.info;
    probe.made = true;
    m_probe = probe;
}

bool GlyphTable::Save() {
    if (!m_learntNew || m_keptPath.empty() || !m_probe.made) return true;
    std::string out(kMagic, kMagicSize);
    putU32(out, static_cast<std::uint32_t>(m_keptKey.size()));
    out += m_keptKey;
    putU32(out, m_probe.code);
    putU32(out, static_cast<std::uint32_t>(m_probe.ch));
    putU32(out, static_cast<std::uint32_t>(m_probe.bytes));
    putU64(out, m_probe.alone);
    const size_t countAt = out.size();
    putU32(out, 0);
    std::uint32_t count = 0;
    auto put = [&](unsigned code, const GlyphInfo& info) {
        if (info.way == GlyphWay::kUnknown) return;
        putU32(out, code);
        putU32(out, info.glyph);
        out.push_back(static_cast<char>(info.way));
        ++count;
    };
    for (unsigned c = 0; c < 0x100; ++c) put(c, m_single[c]);
    for (unsigned lead = 0; lead < 0x100; ++lead)
        if (m_double[lead])
            for (unsigned trail = 0; trail < 0x100; ++trail) put(lead << 8 | trail, (*m_double[lead])[trail]);
    for (int i = 0; i < 4; ++i) out[countAt + i] = static_cast<char>(count >> (8 * i));
    putU64(out, fnv(out.data(), out.size()));
    // Written beside its name and moved over it, so that a reader never sees half a table.
    const std::string temp = m_keptPath + ".new-" + std::to_string(getpid());
    const int fd = open(temp.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC | O_NOFOLLOW, 0600);
    if (fd < 0) return false;
    size_t done = 0;
    bool ok = true;
    while (ok && done < out.size()) {
        const ssize_t n = write(fd, out.data() + done, out.size() - done);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) ok = false;
        else done += static_cast<size_t>(n);
    }
    ok = close(fd) == 0 && ok;
    if (!ok || rename(temp.c_str(), m_keptPath.c_str()) != 0) {
        unlink(temp.c_str());
        return false;
    }
    m_learntNew = false;
    return true;
}
