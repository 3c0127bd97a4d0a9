// The grep engine: the walk over a folder mask by mask and then its subfolders, the block reader of one
// file, the conversion of each block of complete lines to Shift-JIS and the search line by line.
#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <new>
#include <utility>
#include <vector>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif
#if defined(__x86_64__) && defined(__GNUC__)
#include <immintrin.h>
#endif

#include "platform/base/osboundary.h"
#include "zkfind/zkfind.h"
#include "zkutil/cpu.h"
#include "zkutil/zkutil.h"
#include "zuka/document/file_reader.h"
#include "zuka/search/grep.h"
#include "zuka/text/charcode.h"
#include "zuka/text/sjis.h"

std::string g_grepDir;
bool g_grepHasDir = true;
std::string g_grepMasks;
bool g_grepRecurse = false;
std::string g_grepPattern;
BYTE g_grepCharCode = kGrepSjis;
bool g_grepHideErrors = false;
GrepMatchCallback g_grepMatchCallback = nullptr;
GrepFolderCallback g_grepFolderCallback = nullptr;
GrepSkipCallback g_grepSkipCallback = nullptr;
std::string g_patternErrorText;
std::unique_ptr<CZkFind> g_grepFind;
std::atomic<bool> g_grepCancel{false};
std::atomic<bool> g_grepRunning{false};
std::atomic<bool> g_grepAborted{false};
std::atomic<int> g_grepMatchCount{0};
std::atomic<HWND> g_hGrepProgressDlg{nullptr};

namespace {

// The plain pattern in EUC-JP and in UTF-8 bytes, when lines of such files that lack those bytes cannot
// match once converted (see RawPatternFor); empty when they could.
std::string g_grepRawPattern[2];
// The plain pattern when its bytes are the same in Shift-JIS, EUC-JP and UTF-8 (ASCII with both raw
// forms above) and no word boundary is asked for: a count of its lines may then need no code at all
// (CountLinesAlikeInEveryCode). Empty otherwise.
std::string g_grepAnyCodePattern;
// The pattern is no regular expression and holds no CR or LF: its matching lines can be counted in
// Shift-JIS lines as read, their line ends not made LF (CountLinesAsRead).
bool g_grepCountAsRead = false;

// The folders the walk is inside, by device and inode: a folder met again below itself (a link back up
// the tree) is not entered, so a loop of links ends.
std::vector<std::pair<dev_t, ino_t>> g_walkAncestors;

void ReportGrepCannotOpen(const std::string& path) {
    if (g_grepHideErrors || !g_grepSkipCallback) return;
    g_grepSkipCallback(path.c_str());
}

bool StatSjis(const std::string& sjisPath, struct stat* st) {
    std::string os;
    return SjisToOs(sjisPath, os) && ::stat(os.c_str(), st) == 0;
}

bool IsLeadByte(unsigned char c) { return (c >= 0x81 && c <= 0x9F) || (c >= 0xE0 && c <= 0xFC); }

// One character of a name: two bytes for a lead byte followed by a byte, else one.
size_t CharLength(const char* p) {
    return IsLeadByte(static_cast<unsigned char>(p[0])) && p[1] != '\0' ? 2 : 1;
}

// A bracket set at mask (just after '['); the length of the set through its ']' in *setLength, 0 when
// it is not closed (then '[' is an ordinary character).
bool MatchSet(const char* mask, const char* name, size_t nameChar, size_t* setLength) {
    const char* p = mask;
    const bool negate = *p == '!' || *p == '^';
    if (negate) ++p;
    bool matched = false;
    bool first = true;
    while (*p && (first || *p != ']')) {
        first = false;
        const size_t n = CharLength(p);
        const char* lo = p;
        p += n;
        if (p[0] == '-' && p[1] && p[1] != ']') {
            const char* hi = p + 1;
            const size_t m = CharLength(hi);
            p = hi + m;
            if (n == 1 && m == 1 && nameChar == 1) {
                const unsigned char c = static_cast<unsigned char>(*name);
                if (c >= static_cast<unsigned char>(*lo) && c <= static_cast<unsigned char>(*hi)) matched = true;
            }
        } else if (n == nameChar && std::memcmp(lo, name, n) == 0) {
            matched = true;
        }
    }
    if (*p != ']') {
        *setLength = 0;
        return false;
    }
    *setLength = static_cast<size_t>(p + 1 - mask);
    return matched != negate;
}

// Complete lines of the file's code made Shift-JIS, in place of the bytes.
void ConvertLines(BYTE code, std::string& text) {
    switch (code) {
        case kGrepEuc: EucToSjis(text); break;
        case kGrepJis: JisToSjis(text); break;
        case kGrepUtf16: Utf16ToSjis(text); break;
        case kGrepUtf8: Utf8ToSjis(text); break;
        default: break;
    }
}

// How many characters of EUC-JP or UTF-8 become each Shift-JIS character (two meaning two or more),
// worked out once from the converters themselves, a character a line; '?' stands for every character
// Shift-JIS lacks. `usable` is false when some character became other than one character, a line end
// in particular: then lines are never passed over.
struct Preimages {
    std::vector<uint8_t> count = std::vector<uint8_t>(65536);
    bool usable = true;
};

Preimages MeasurePreimages(BYTE code) {
    Preimages result;
    std::string text;
    for (unsigned c = 1; c < 0x80; ++c)
        if (c != '\r' && c != '\n') (text += static_cast<char>(c)) += '\n';
    if (code == kGrepUtf8) {
        for (unsigned ch = 0x80; ch <= 0xFFFF; ++ch) {
            if (ch >= 0xD800 && ch <= 0xDFFF) continue;
            if (ch < 0x800) {
                text += static_cast<char>(0xC0 | ch >> 6);
            } else {
                text += static_cast<char>(0xE0 | ch >> 12);
                text += static_cast<char>(0x80 | ((ch >> 6) & 0x3F));
            }
            text += static_cast<char>(0x80 | (ch & 0x3F));
            text += '\n';
        }
    } else {
        for (unsigned lead = 0xA1; lead <= 0xFE; ++lead)
            for (unsigned second = 0xA1; second <= 0xFE; ++second) {
                text += static_cast<char>(lead);
                text += static_cast<char>(second);
                text += '\n';
            }
        for (unsigned kana = 0xA1; kana <= 0xDF; ++kana) {
            text += '\x8e';
            text += static_cast<char>(kana);
            text += '\n';
        }
        // The three-byte characters read as the code page's codes too: a code with such a form as well
        // as a two-byte one (～, №) has two preimages.
        for (unsigned first = 0xA1; first <= 0xFE; ++first)
            for (unsigned second = 0xA1; second <= 0xFE; ++second) {
                text += '\x8f';
                text += static_cast<char>(first);
                text += static_cast<char>(second);
                text += '\n';
            }
    }
    const size_t lines = static_cast<size_t>(std::count(text.begin(), text.end(), '\n'));
    ConvertLines(code, text);
    if (static_cast<size_t>(std::count(text.begin(), text.end(), '\n')) != lines || text.find('\r') != std::string::npos) {
        result.usable = false;
        return result;
    }
    for (size_t start = 0; start < text.size();) {
        const size_t end = text.find('\n', start);
        const auto* u = reinterpret_cast<const unsigned char*>(text.data() + start);
        unsigned sjis = 0;
        if (end - start == 1 && !IsLeadByte(u[0])) sjis = u[0];
        else if (end - start == 2 && IsLeadByte(u[0]) && u[1] >= 0x40) sjis = u[0] << 8 | u[1];
        else result.usable = false;
        if (result.count[sjis] < 2) ++result.count[sjis];
        start = end + 1;
    }
    result.count['?'] = 2;
    return result;
}

// The pattern's bytes in the code, when every converted match comes from exactly those bytes: each of
// its characters is the conversion of one character alone, and the pattern converts back to itself.
std::string RawPatternFor(BYTE code, const char* pattern) {
    static const Preimages kEuc = MeasurePreimages(kGrepEuc), kUtf8 = MeasurePreimages(kGrepUtf8);
    const Preimages& preimages = code == kGrepEuc ? kEuc : kUtf8;
    const std::string sjis = pattern ? pattern : "";
    if (!preimages.usable || sjis.empty()) return {};
    for (size_t i = 0; i < sjis.size();) {
        const auto* u = reinterpret_cast<const unsigned char*>(sjis.data() + i);
        const bool pair = IsLeadByte(u[0]) && i + 1 < sjis.size() && u[1] >= 0x40;
        if (IsLeadByte(u[0]) && !pair) return {};
        if (preimages.count[pair ? (u[0] << 8 | u[1]) : u[0]] != 1) return {};
        i += pair ? 2 : 1;
    }
    std::string raw = sjis;
    if (code == kGrepEuc) SjisToEuc(raw);
    else SjisToUtf8(raw);
    std::string back = raw;
    ConvertLines(code, back);
    if (back != sjis || raw.find_first_of("\r\n") != std::string::npos) return {};
    return raw;
}

}  // namespace

// A double-byte character is one unit. "*.*" matches every name, as it does on the file system the
// masks come from.
bool GrepMaskMatches(const char* mask, const char* name) {
    if (std::strcmp(mask, "*.*") == 0) return true;
    // Backtracking over the last '*' only: linear enough for file names.
    const char* starMask = nullptr;
    const char* starName = nullptr;
    while (*name) {
        const size_t n = CharLength(name);
        if (*mask == '*') {
            while (*mask == '*') ++mask;
            starMask = mask;
            starName = name;
            continue;
        }
        bool step = false;
        size_t maskLength = 0;
        if (*mask == '?') {
            step = true;
            maskLength = 1;
        } else if (*mask == '[') {
            size_t setLength = 0;
            const bool in = MatchSet(mask + 1, name, n, &setLength);
            if (setLength) {
                step = in;
                maskLength = setLength + 1;
            } else {
                step = name[0] == '[';
                maskLength = 1;
            }
        } else if (*mask) {
            const char* literal = mask[0] == '\\' && mask[1] ? mask + 1 : mask;
            const size_t m = CharLength(literal);
            step = m == n && std::memcmp(literal, name, n) == 0;
            maskLength = static_cast<size_t>(literal - mask) + m;
        }
        if (step) {
            mask += maskLength;
            name += n;
        } else if (starMask) {
            mask = starMask;
            starName += CharLength(starName);
            name = starName;
        } else {
            return false;
        }
    }
    while (*mask == '*') ++mask;
    return *mask == '\0';
}

BOOL SetUpGrepSearch(const char* pattern, int flags, GrepMatchCallback matchCallback,
                     GrepFolderCallback folderCallback) {
    g_grepMatchCallback = matchCallback;
    g_grepFolderCallback = folderCallback;
    g_patternErrorText.clear();
    for (std::string& raw : g_grepRawPattern) raw.clear();
    g_grepAnyCodePattern.clear();
    g_grepCountAsRead = false;
    g_grepFind = std::make_unique<CZkFind>();
    if (!g_grepFind->setup(pattern ? pattern : "", flags)) {
        g_patternErrorText = g_grepFind->m_errorMessage;
        g_grepFind.reset();
        return FALSE;
    }
    if (!(flags & (FIND_REGEX | FIND_FUZZY_MASK))) {
        g_grepRawPattern[0] = RawPatternFor(kGrepEuc, pattern);
        g_grepRawPattern[1] = RawPatternFor(kGrepUtf8, pattern);
        if (!g_grepRawPattern[0].empty() && g_grepRawPattern[0] == pattern && g_grepRawPattern[1] == pattern &&
            !(flags & (FIND_WORD_START | FIND_WORD_END)))
            g_grepAnyCodePattern = pattern;
    }
    g_grepCountAsRead = !(flags & FIND_REGEX) && !std::strpbrk(pattern ? pattern : "", "\r\n");
    return TRUE;
}

void ReportGrepMatch(const char* path, int line, const char* lineStart, const char* lineEnd) {
    if (g_grepCancel.load() || !g_grepMatchCallback) return;
    g_grepMatchCallback(path, line, lineStart, lineEnd);
}

void ResetGrepWalk() { g_walkAncestors.clear(); }

// ---- Line helpers -------------------------------------------------------------------------------

namespace {

bool IsLineEndUnit(const char* p, bool wide) {
    return (p[0] == '\r' || p[0] == '\n') && (!wide || p[1] == '\0');
}

// The first run of CR and LF: its last unit in *last, and whether it reaches the end of the block (then
// the next block may continue it). False when there is no CR or LF.
bool FindSeparatorRun(const char* block, size_t length, bool wide, char* last, bool* reachesEnd) {
    const size_t unit = wide ? 2 : 1;
    const size_t usable = length - length % unit;
    size_t i = 0;
    while (i < usable && !IsLineEndUnit(block + i, wide)) i += unit;
    if (i >= usable) return false;
    while (i + unit < usable && IsLineEndUnit(block + i + unit, wide)) i += unit;
    *last = block[i];
    *reachesEnd = i + unit >= usable;
    return true;
}

}  // namespace

char DetectLineSeparator(const char* block, size_t length, bool wide) {
    char last = 0;
    bool reachesEnd = false;
    return FindSeparatorRun(block, length, wide, &last, &reachesEnd) ? last : 0;
}

const char* FindLastLineStart(const char* begin, const char* end, char separator, bool wide) {
    if (!wide) {
        for (const char* p = end; p > begin; --p)
            if (p[-1] == separator) return p;
        return begin;
    }
    const size_t units = static_cast<size_t>(end - begin) / 2;
    for (size_t i = units; i > 0; --i) {
        const char* u = begin + (i - 1) * 2;
        if (u[0] == separator && u[1] == '\0') return u + 2;
    }
    return begin;
}

const char* FindByte(const char* p, const char* end, char c) {
    const void* hit = p < end ? std::memchr(p, static_cast<unsigned char>(c), static_cast<size_t>(end - p)) : nullptr;
    return hit ? static_cast<const char*>(hit) : end;
}

// ---- The block reader ---------------------------------------------------------------------------

namespace {

// A line without a line end this long (in the file's bytes) is searched in pieces of about this size,
// so that a file without line ends costs no more memory than this whatever its size. Its report shows
// its first piece, with kCutLineMark after it.
constexpr size_t kLongLine = size_t{1} << 20;
// The end of each piece is searched again at the start of the next one: a match up to this long that
// lies across a cut is found.
constexpr size_t kPieceOverlap = 4096;
// A hole of a sparse file longer than this reads as this many zero bytes: the bytes it stands for hold
// no line end and nothing but zeros, so the lines and their numbers stay; a line holding such a hole is
// shown with this many zeros in its place.
constexpr off_t kHoleKept = 65536;

class GrepReadBuffer {
public:
    // The storage is the worker's, kept from file to file: a large block is neither allocated nor
    // cleared again for every file. A block grown far beyond the usual size is given back at the end.
    GrepReadBuffer(int fd, const struct stat& st, std::vector<char>& storage)
        : m_fd(fd), m_size(st.st_size), m_sparse(static_cast<off_t>(st.st_blocks) * 512 < st.st_size),
          m_buffer(storage) {}
    ~GrepReadBuffer() {
        if (m_buffer.size() > kKeptStorage) std::vector<char>().swap(m_buffer);
    }
    GrepReadBuffer(const GrepReadBuffer&) = delete;
    GrepReadBuffer& operator=(const GrepReadBuffer&) = delete;

    // The last `keep` bytes moved to the start and a block read after them; at the end of the file
    // nothing is added and atEnd() turns true. False when a read fails or the buffer cannot grow. The
    // buffer always has room for one byte after its data.
    bool Refill(size_t keep) {
        if (m_bulk && m_readSize < kBulkReadSize) {
            m_readSize = kBulkReadSize;
            m_capacity = std::max(m_capacity, kBulkReadSize + kBulkReadSize / 2);
        }
        if (m_capacity - keep <= m_readSize) {
            while (m_capacity - keep <= m_readSize) {
                m_capacity *= 2;
                m_readSize *= 2;
            }
        }
        try {
            if (m_buffer.size() < m_capacity) m_buffer.resize(m_capacity);
        } catch (const std::bad_alloc&) {
            return false;
        }
        if (keep && keep != m_length) std::memmove(m_buffer.data(), m_buffer.data() + m_length - keep, keep);
        m_length = keep;
        m_droppedCtrlZ = false;
        if (m_atEnd) return true;
        if (m_sparse && m_zerosLeft == 0 && m_offset < m_size) {
            off_t data = ::lseek(m_fd, m_offset, SEEK_DATA);
            if (data < 0) data = errno == ENXIO ? m_size : m_offset;
            if (data - m_offset > kHoleKept) {
                m_zerosLeft = static_cast<size_t>(kHoleKept);
                m_offset = data;
            }
        }
        if (m_zerosLeft) {
            const size_t n = std::min(m_zerosLeft, m_readSize);
            std::memset(m_buffer.data() + keep, 0, n);
            m_zerosLeft -= n;
            m_length += n;
            return true;
        }
        ssize_t n;
        do n = ::pread(m_fd, m_buffer.data() + keep, m_readSize, m_offset);
        while (n < 0 && errno == EINTR);
        if (n < 0) return false;
        if (n == 0) {
            m_atEnd = true;
            return true;
        }
        m_offset += n;
        // A short read that reached the size the file had when opened is its end: no read more to learn
        // that nothing follows (most files are read whole in one block).
        const bool last = static_cast<size_t>(n) < m_readSize && m_offset >= m_size;
        // The file's last byte, a Ctrl+Z, ends the text in the byte codes (never half a UTF-16 unit).
        if (!m_wide && (static_cast<size_t>(n) < m_readSize || m_offset >= m_size) && m_buffer[keep + n - 1] == 0x1A) {
            --n;
            m_droppedCtrlZ = true;
        }
        m_length += static_cast<size_t>(n);
        if (last) m_atEnd = true;
        return true;
    }

    // The file turned out to be UTF-16: a Ctrl+Z dropped from the block is taken back.
    void UndoCtrlZ() {
        if (m_droppedCtrlZ) ++m_length;
        m_droppedCtrlZ = false;
    }
    bool DroppedCtrlZ() const { return m_droppedCtrlZ; }
    bool Sparse() const { return m_sparse; }
    off_t Offset() const { return m_offset; }  // the file's bytes read so far
    // The first bytes (a byte-order mark) taken out of the block.
    void DropFront(size_t n) {
        std::memmove(m_buffer.data(), m_buffer.data() + n, m_length - n);
        m_length -= n;
    }

    // The file is UTF-16: its last byte is never taken for a Ctrl+Z.
    void SetWide(bool wide) { m_wide = wide; }
    // From the next refill on, blocks are read in large pieces.
    void ReadInBulk() { m_bulk = true; }

    char* data() { return m_buffer.data(); }
    size_t length() const { return m_length; }
    bool atEnd() const { return m_atEnd; }

private:
    int m_fd;
    off_t m_size;
    bool m_sparse;
    off_t m_offset = 0;
    std::vector<char>& m_buffer;
    size_t m_capacity = 12288;
    size_t m_readSize = 8192;
    size_t m_length = 0;
    size_t m_zerosLeft = 0;  // zero bytes still to give for a hole passed over
    bool m_atEnd = false;
    bool m_wide = false;
    bool m_droppedCtrlZ = false;
    bool m_bulk = false;
    // Most files are read whole in one piece; a tenth of the reads of 8,192 bytes, and as many fewer
    // searches started.
    static constexpr size_t kBulkReadSize = 128 * 1024;
    static constexpr size_t kKeptStorage = 4 * kBulkReadSize;
};

// The bytes c in [p, end): sixteen at a time, counters summed every 255 blocks.
size_t CountByte(const char* p, const char* end, char c) {
    size_t n = 0;
#if defined(__SSE2__)
    const __m128i wanted = _mm_set1_epi8(c);
    const __m128i zero = _mm_setzero_si128();
    while (end - p >= 16) {
        __m128i counts = zero;
        for (int blocks = 0; blocks < 255 && end - p >= 16; ++blocks, p += 16)
            counts = _mm_sub_epi8(counts, _mm_cmpeq_epi8(_mm_loadu_si128(reinterpret_cast<const __m128i*>(p)), wanted));
        const __m128i sums = _mm_sad_epu8(counts, zero);
        n += static_cast<size_t>(_mm_cvtsi128_si32(sums)) + static_cast<size_t>(_mm_cvtsi128_si32(_mm_srli_si128(sums, 8)));
    }
#endif
    for (; p < end; ++p) n += *p == c;
    return n;
}

#if defined(ZK_AVX2_SCANS)
// FindBytes thirty-two windows at a time, p moved past the windows looked at: the first place, or null
// where fewer than length - 1 + 32 bytes remain.
__attribute__((target("avx2"))) const char* FindBytes32(const char*& p, const char* end, const std::string& pattern) {
    const size_t length = pattern.size();
    const __m256i first = _mm256_set1_epi8(pattern[0]), last = _mm256_set1_epi8(pattern[length - 1]);
    while (static_cast<size_t>(end - p) >= length - 1 + 32) {
        const __m256i a = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(p));
        const __m256i b = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(p + length - 1));
        for (unsigned mask = static_cast<unsigned>(
                 _mm256_movemask_epi8(_mm256_and_si256(_mm256_cmpeq_epi8(a, first), _mm256_cmpeq_epi8(b, last))));
             mask; mask &= mask - 1) {
            const char* at = p + __builtin_ctz(mask);
            if (std::memcmp(at, pattern.data(), length) == 0) return at;
        }
        p += 32;
    }
    return nullptr;
}
#endif

// The first place of the bytes of `pattern` in [p, end), or null: windows whose first and last bytes
// agree are compared whole, sixteen windows at a time (thirty-two with AVX2).
const char* FindBytes(const char* p, const char* end, const std::string& pattern) {
    const size_t length = pattern.size();
    if (length == 0 || static_cast<size_t>(end - p) < length) return nullptr;
#if defined(ZK_AVX2_SCANS)
    if (zk::hasAvx2)
        if (const char* at = FindBytes32(p, end, pattern)) return at;
#endif
#if defined(__SSE2__)
    const __m128i first = _mm_set1_epi8(pattern[0]), last = _mm_set1_epi8(pattern[length - 1]);
    while (static_cast<size_t>(end - p) >= length - 1 + 16) {
        const __m128i a = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
        const __m128i b = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + length - 1));
        for (unsigned mask = static_cast<unsigned>(_mm_movemask_epi8(_mm_and_si128(_mm_cmpeq_epi8(a, first),
                                                                                   _mm_cmpeq_epi8(b, last))));
             mask; mask &= mask - 1) {
            const char* at = p + __builtin_ctz(mask);
            if (std::memcmp(at, pattern.data(), length) == 0) return at;
        }
        p += 16;
    }
#endif
    const void* hit = memmem(p, static_cast<size_t>(end - p), pattern.data(), length);
    return static_cast<const char*>(hit);
}

// ---- Line ends, as the reader takes them ---------------------------------------------------------

bool IsUnit(const char* data, size_t at, char c, bool wide) {
    return data[at] == c && (!wide || data[at + 1] == '\0');
}

// The end of the last line end of [0, length) that the bytes read decide: every LF, and every CR with
// the two units after it read (or at the end of the file); 0 when there is none. Line ends before
// `from` are known to be absent.
size_t CompleteLinesEnd(const char* data, size_t from, size_t length, bool wide, bool atEnd) {
    const size_t unit = wide ? 2 : 1;
    const size_t units = length / unit;
    size_t i = units;
    const size_t first = from / unit;
    auto decided = [&](size_t u) {
        const char c = data[u * unit];
        if (!IsUnit(data, u * unit, c, wide)) return false;
        if (c == '\n') return true;
        return c == '\r' && (atEnd || u + 3 <= units);
    };
#if defined(__SSE2__)
    if (!wide) {
        const __m128i cr = _mm_set1_epi8('\r'), lf = _mm_set1_epi8('\n');
        while (i >= first + 16) {
            const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(data + i - 16));
            unsigned mask = static_cast<unsigned>(_mm_movemask_epi8(_mm_or_si128(_mm_cmpeq_epi8(v, cr), _mm_cmpeq_epi8(v, lf))));
            while (mask) {
                const int top = 31 - __builtin_clz(mask);
                if (decided(i - 16 + static_cast<size_t>(top))) return i - 16 + static_cast<size_t>(top) + 1;
                mask &= ~(1u << top);
            }
            i -= 16;
        }
    }
#endif
    while (i > first) {
        --i;
        if (decided(i)) return (i + 1) * unit;
    }
    return 0;
}

// The first line end of [0, length) in units (its start, and its length in *units): CR CR LF, CR LF, a
// lone CR or LF, as the reader takes them. length when there is none.
size_t FirstLineEnd(const char* data, size_t length, bool wide, size_t* units) {
    const size_t unit = wide ? 2 : 1;
    for (size_t i = 0; i + unit <= length; i += unit) {
        if (IsUnit(data, i, '\n', wide)) {
            *units = 1;
            return i;
        }
        if (IsUnit(data, i, '\r', wide)) {
            if (i + 3 * unit <= length && IsUnit(data, i + unit, '\r', wide) && IsUnit(data, i + 2 * unit, '\n', wide))
                *units = 3;
            else if (i + 2 * unit <= length && IsUnit(data, i + unit, '\n', wide))
                *units = 2;
            else
                *units = 1;
            return i;
        }
    }
    *units = 0;
    return length;
}

#if defined(ZK_AVX2_SCANS)
// MakeLinesEndInLf thirty-two bytes at a time: each CR not followed by LF is handed to `lone`, which makes
// it an LF when it ends a line alone. The bytes up to the returned place are done.
template <typename Lone>
__attribute__((target("avx2"))) size_t LoneCrCandidates32(char* text, size_t length, Lone& lone) {
    const __m256i cr = _mm256_set1_epi8('\r'), lf = _mm256_set1_epi8('\n');
    size_t i = 0;
    for (; i + 33 <= length; i += 32) {
        const __m256i a = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(text + i));
        const __m256i b = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(text + i + 1));
        for (unsigned mask = static_cast<unsigned>(
                 _mm256_movemask_epi8(_mm256_andnot_si256(_mm256_cmpeq_epi8(b, lf), _mm256_cmpeq_epi8(a, cr))));
             mask; mask &= mask - 1) {
            const size_t at = i + static_cast<size_t>(__builtin_ctz(mask));
            if (lone(at)) text[at] = '\n';
        }
    }
    return i;
}
#endif

// Shift-JIS text whose line ends are the reader's: each CR that is neither followed by LF nor begins
// CR CR LF ends a line alone and becomes an LF, so that LF alone separates the lines searched; the CRs
// of CR LF and CR CR LF stay, part of their lines.
void MakeLinesEndInLf(char* text, size_t length) {
    auto lone = [&](size_t i) {
        const size_t left = length - i;
        return !((left >= 2 && text[i + 1] == '\n') || (left >= 3 && text[i + 1] == '\r' && text[i + 2] == '\n'));
    };
    size_t i = 0;
#if defined(ZK_AVX2_SCANS)
    if (zk::hasAvx2) i = LoneCrCandidates32(text, length, lone);
#endif
#if defined(__SSE2__)
    // CR LF text has no CR without an LF after it: sixteen bytes at a time, the CRs that are not looked at.
    const __m128i cr = _mm_set1_epi8('\r'), lf = _mm_set1_epi8('\n');
    for (; i + 17 <= length; i += 16) {
        const __m128i a = _mm_loadu_si128(reinterpret_cast<const __m128i*>(text + i));
        const __m128i b = _mm_loadu_si128(reinterpret_cast<const __m128i*>(text + i + 1));
        for (unsigned mask = static_cast<unsigned>(_mm_movemask_epi8(_mm_andnot_si128(_mm_cmpeq_epi8(b, lf), _mm_cmpeq_epi8(a, cr))));
             mask; mask &= mask - 1) {
            const size_t at = i + static_cast<size_t>(__builtin_ctz(mask));
            if (lone(at)) text[at] = '\n';
        }
    }
#endif
    for (; i < length; ++i)
        if (text[i] == '\r' && lone(i)) text[i] = '\n';
}

// Whether bytes of [p, end) may read differently in the codes detection can give: a byte of 0x80 or
// above, or ESC. Text without them is the same in all of them.
bool HasCodedBytes(const char* p, const char* end) {
#if defined(__SSE2__)
    const __m128i esc = _mm_set1_epi8(0x1B);
    while (end - p >= 16) {
        const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
        if (_mm_movemask_epi8(_mm_or_si128(v, _mm_cmpeq_epi8(v, esc)))) return true;
        p += 16;
    }
#endif
    for (; p < end; ++p)
        if (static_cast<unsigned char>(*p) >= 0x80 || *p == 0x1B) return true;
    return false;
}

// The code of the whole file as the reader detects it: the detection walk over the file from its
// first byte until it decides, or to the end. The file's first bytes may be at hand where they were read:
// `headLength` of them in `head`, then a Ctrl+Z the reader took off their end (`ctrlZ`); the rest is read
// from `from` on.
BYTE DetectFileCode(int fd, const char* head, size_t headLength, bool ctrlZ, off_t from) {
    thread_local std::vector<unsigned char> chunk(64 * 1024);
    CCharsetDetector detector;
    if (headLength) detector.Feed(reinterpret_cast<const unsigned char*>(head), headLength);
    if (headLength && ctrlZ) {
        static const unsigned char kCtrlZ = 0x1A;
        detector.Feed(&kCtrlZ, 1);
    }
    for (off_t at = headLength ? from : 0; !detector.Decided();) {
        ssize_t n;
        do n = ::pread(fd, chunk.data(), chunk.size(), at);
        while (n < 0 && errno == EINTR);
        if (n <= 0) break;
        detector.Feed(chunk.data(), static_cast<size_t>(n));
        at += n;
    }
    return detector.Finish();
}

// Complete lines of the file's code made Shift-JIS. JIS is converted a line at a time: every line
// begins in one-byte mode (the document reader carries a set that runs on past a line end; a search
// line by line does not).
void ConvertText(BYTE code, std::string& text) {
    if (code != kGrepJis) {
        ConvertLines(code, text);
        return;
    }
    std::string out, line;
    out.reserve(text.size());
    for (size_t start = 0; start < text.size();) {
        size_t end = text.find_first_of("\r\n", start);
        end = end == std::string::npos ? text.size() : end + 1;
        if (end < text.size() && text[end - 1] == '\r' && text[end] == '\n') ++end;
        line.assign(text, start, end - start);
        JisToSjis(line);
        out += line;
        start = end;
    }
    text.swap(out);
}

// ---- Character boundaries, for the cut of a long line ----------------------------------------------

// The last character boundary at or before pos in Shift-JIS text that begins on one.
size_t SjisBoundary(const char* text, size_t pos) {
    if (pos == 0) return 0;
    size_t k = 0;
    for (size_t i = pos; i > 0 && IsSjisLeadByte(static_cast<unsigned char>(text[i - 1])); --i) ++k;
    return k % 2 ? pos - 1 : pos;
}

// The same in the file's code, of bytes read up to limit; *jisMode takes the escape sequence in force
// at the boundary (it holds the one in force at the start). Bytes from 0 begin on a boundary.
size_t CodeBoundary(BYTE code, const char* data, size_t pos, size_t limit, std::string* jisMode) {
    const auto* u = reinterpret_cast<const unsigned char*>(data);
    switch (code) {
        case kGrepUtf16: {
            pos -= pos % 2;
            if (pos >= 2 && u[pos - 1] >= 0xD8 && u[pos - 1] <= 0xDB) pos -= 2;
            return pos;
        }
        case kGrepUtf8: {
            for (int back = 0; back < 3 && pos > 0 && (u[pos] & 0xC0) == 0x80; ++back) --pos;
            return pos;
        }
        case kGrepEuc: {
            size_t i = 0, last = 0;
            while (i < pos) {
                last = i;
                i += u[i] == 0x8F ? 3 : u[i] >= 0x80 ? 2 : 1;
            }
            return i == pos ? pos : last;
        }
        case kGrepJis: {
            bool pairs = jisMode->size() == 3 && (*jisMode)[1] == '$';
            size_t i = 0, last = 0;
            std::string lastMode = *jisMode;
            while (i < pos) {
                last = i;
                lastMode = *jisMode;
                if (u[i] == 0x1B && i + 2 < limit &&
                    ((u[i + 1] == '$' && (u[i + 2] == 'B' || u[i + 2] == '@')) ||
                     (u[i + 1] == '(' && (u[i + 2] == 'B' || u[i + 2] == 'J' || u[i + 2] == 'I')))) {
                    jisMode->assign(data + i, 3);
                    pairs = u[i + 1] == '$';
                    i += 3;
                } else {
                    i += pairs && u[i] >= 0x21 && u[i] < 0x7F ? 2 : 1;
                }
            }
            if (i == pos) return pos;
            *jisMode = lastMode;
            return last;
        }
        default: return SjisBoundary(data, pos);
    }
}

// ---- UTF-8 as the file is read ---------------------------------------------------------------------

// Whether a detected file's bytes, fed in the order they are read, are UTF-8 as the detection takes it:
// every byte of 0xC2-0xDF, 0xE0-0xEF or 0xF0-0xF4 followed by one, two or three bytes of 0x80-0xBF, every
// other byte below 0x80, and no ESC (a file with one is left to the detection, which may find JIS in it).
// Such a file is UTF-8 to the detection whatever else its bytes hold, so the walk decides as the scan
// reads; a character the file's end cuts short counts against nothing, as there.
class Utf8Walk {
public:
    void Feed(const char* data, size_t length) {
        if (m_failed) return;
        const auto* u = reinterpret_cast<const unsigned char*>(data);
        size_t i = 0;
        // The first bytes after those fed before one by one, then sixteen (or thirty-two) at a time with
        // the three bytes before each block (all in this piece) telling which of its bytes must continue
        // a character.
        for (; i < length && i < 3; ++i)
            if (!Step(u[i])) return;
#if defined(__SSE2__)
        size_t simdEnd = i + (length - i) / 16 * 16;
#if defined(ZK_AVX2_SCANS)
        if (zk::hasAvx2) simdEnd = i + (length - i) / 32 * 32;
#endif
        if (i < simdEnd) {
            bool valid;
#if defined(ZK_AVX2_SCANS)
            if (zk::hasAvx2) valid = Blocks32(u, i, simdEnd);
            else
#endif
                valid = Blocks(u, i, simdEnd);
            if (!valid) {
                m_failed = true;
                return;
            }
            // What the last three bytes leave open.
            m_pending = 0;
            for (int back = 3; back >= 1; --back) {
                const unsigned char b = u[simdEnd - back];
                const int wants = b >= 0xF0 ? 3 : b >= 0xE0 ? 2 : b >= 0xC2 ? 1 : 0;
                if (wants >= back) m_pending = wants - back + 1;
            }
            i = simdEnd;
        }
#endif
        for (; i < length; ++i)
            if (!Step(u[i])) return;
    }
    bool Failed() const { return m_failed; }

private:
    bool Step(unsigned char b) {
        if (m_pending) {
            if ((b & 0xC0) != 0x80) return Fail();
            --m_pending;
            return true;
        }
        if (b < 0x80) return b != 0x1B || Fail();
        if (b >= 0xC2 && b <= 0xDF) m_pending = 1;
        else if ((b & 0xF0) == 0xE0) m_pending = 2;
        else if (b >= 0xF0 && b <= 0xF4) m_pending = 3;
        else return Fail();
        return true;
    }
    bool Fail() {
        m_failed = true;
        return false;
    }
#if defined(__SSE2__)
    // Bytes [from, to) in blocks of sixteen, with three readable bytes before `from`.
    static bool Blocks(const unsigned char* u, size_t from, size_t to) {
        const __m128i zero = _mm_setzero_si128();
        // x within [lo, lo + span], as unsigned bytes.
        auto within = [zero](__m128i x, char lo, char span) {
            return _mm_cmpeq_epi8(_mm_subs_epu8(_mm_sub_epi8(x, _mm_set1_epi8(lo)), _mm_set1_epi8(span)), zero);
        };
        for (size_t i = from; i < to; i += 16) {
            const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(u + i));
            const __m128i back3 = _mm_loadu_si128(reinterpret_cast<const __m128i*>(u + i - 3));
            if (_mm_movemask_epi8(_mm_or_si128(v, back3)) == 0) {
                // Nothing but bytes below 0x80 from three before the block: only an ESC can fail.
                if (_mm_movemask_epi8(_mm_cmpeq_epi8(v, _mm_set1_epi8(0x1B)))) return false;
                continue;
            }
            const __m128i back1 = _mm_loadu_si128(reinterpret_cast<const __m128i*>(u + i - 1));
            const __m128i back2 = _mm_loadu_si128(reinterpret_cast<const __m128i*>(u + i - 2));
            const __m128i wanted = _mm_or_si128(
                _mm_or_si128(within(back1, static_cast<char>(0xC2), 0xF4 - 0xC2), within(back2, static_cast<char>(0xE0), 0xF4 - 0xE0)),
                within(back3, static_cast<char>(0xF0), 0xF4 - 0xF0));
            const __m128i continuation =
                _mm_cmpeq_epi8(_mm_and_si128(v, _mm_set1_epi8(static_cast<char>(0xC0))), _mm_set1_epi8(static_cast<char>(0x80)));
            const __m128i never = _mm_or_si128(_mm_or_si128(within(v, static_cast<char>(0xC0), 1),
                                                            _mm_xor_si128(_mm_cmpeq_epi8(_mm_subs_epu8(v, _mm_set1_epi8(static_cast<char>(0xF4))), zero),
                                                                          _mm_set1_epi8(-1))),
                                               _mm_cmpeq_epi8(v, _mm_set1_epi8(0x1B)));
            if (_mm_movemask_epi8(_mm_or_si128(_mm_xor_si128(wanted, continuation), never))) return false;
        }
        return true;
    }
#endif
#if defined(ZK_AVX2_SCANS)
    __attribute__((target("avx2"))) static __m256i AtLeast(__m256i x, int k) {
        return _mm256_subs_epu8(x, _mm256_set1_epi8(static_cast<char>(k - 0x80)));
    }
    // Blocks thirty-two at a time. A byte of 0xC0 and above owes continuations here whatever it is: one
    // that begins no character (0xC0, 0xC1, 0xF5 and above) fails where it stands anyway.
    __attribute__((target("avx2"))) static bool Blocks32(const unsigned char* u, size_t from, size_t to) {
        const __m256i esc = _mm256_set1_epi8(0x1B);
        for (size_t i = from; i < to; i += 32) {
            const __m256i v = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(u + i));
            const __m256i back3 = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(u + i - 3));
            if (_mm256_movemask_epi8(_mm256_or_si256(v, back3)) == 0) {
                if (_mm256_movemask_epi8(_mm256_cmpeq_epi8(v, esc))) return false;
                continue;
            }
            const __m256i back1 = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(u + i - 1));
            const __m256i back2 = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(u + i - 2));
            // The high bit of each lane holds the answer: a byte at least k + 0x80 keeps it after k is
            // taken away (saturating at 0); one of 0x80-0xBF is below -64 as a signed byte.
            const __m256i wanted = _mm256_or_si256(_mm256_or_si256(AtLeast(back1, 0xC0), AtLeast(back2, 0xE0)), AtLeast(back3, 0xF0));
            const __m256i continuation = _mm256_cmpgt_epi8(_mm256_set1_epi8(-64), v);
            const __m256i never = _mm256_or_si256(
                _mm256_or_si256(AtLeast(v, 0xF5), _mm256_cmpeq_epi8(_mm256_and_si256(v, _mm256_set1_epi8(static_cast<char>(0xFE))),
                                                                    _mm256_set1_epi8(static_cast<char>(0xC0)))),
                _mm256_cmpeq_epi8(v, esc));
            if (_mm256_movemask_epi8(_mm256_or_si256(_mm256_xor_si256(wanted, continuation), never))) return false;
        }
        return true;
    }
#endif
    int m_pending = 0;  // continuation bytes still owed by the last character begun
    bool m_failed = false;
};

// The reports of a file searched as UTF-8 before its last bytes were known to be: held until they are,
// then made in their order, or dropped when the file is searched again in the code it turns out to be in.
struct HeldReports {
    std::vector<std::pair<int, size_t>> lines;  // line number, end of its text in `text`
    std::string text;
    void Add(int line, const char* start, const char* end) {
        text.append(start, static_cast<size_t>(end - start));
        lines.emplace_back(line, text.size());
    }
    void Release(const char* path) {
        size_t from = 0;
        for (const auto& [line, to] : lines) {
            ReportGrepMatch(path, line, text.data() + from, text.data() + to);
            from = to;
        }
        Clear();
    }
    void Clear() {
        lines.clear();
        text.clear();
        if (text.capacity() > (1u << 20)) std::string().swap(text);
    }
};
// Beyond this much held text the rest of the file is walked ahead, so that the reports can go.
constexpr size_t kHeldReportsBound = size_t{8} << 20;
// Where the scan's reports go while they are held; null: straight to ReportGrepMatch.
thread_local HeldReports* t_heldReports = nullptr;

void Report(const char* path, int line, const char* start, const char* end) {
    if (t_heldReports) t_heldReports->Add(line, start, end);
    else ReportGrepMatch(path, line, start, end);
}

// ---- The search ----------------------------------------------------------------------------------

// Complete lines of a file that is not JIS (no ESC) nor UTF-16 (no mark), as they were read, and a pattern
// whose bytes are the same in every code: how many lines hold it, or -1 when that may depend on the code.
// A place of the pattern right after a byte below 0x80 (or at a line's start) begins a character in
// Shift-JIS, where that byte is a character or the last byte of one, and in EUC-JP and UTF-8, where an
// ASCII byte is always a character of its own; their lines then match in each of them. Only the first
// place in each line is looked at: after a byte of 0x80 or above it may be a Shift-JIS trail byte, and
// the count is left to the search of the detected code.
int CountLinesAlikeInEveryCode(const char* begin, const char* end, const std::string& pattern) {
    int count = 0;
    for (const char* p = begin; p < end;) {
        const char* at = FindBytes(p, end, pattern);
        if (!at) break;
        if (at > begin && static_cast<unsigned char>(at[-1]) >= 0x80) return -1;
        ++count;
        // The line ends at its first CR or LF: a CR alone ends a line too.
        const char* lf = FindByte(at, end, '\n');
        const char* cr = FindByte(at, lf, '\r');
        p = cr + 1;
    }
    return count;
}

// The matching lines of [begin, end), complete lines in Shift-JIS ending in LF, with a readable byte
// at end. Every search starts at a line start, which is where ^ matches. Unless `numbered`, the lines
// between matches are not counted (the run wants only how many lines match).
// A matching line reported, cut after its first kLongLine bytes (with the mark) when it is longer.
void ReportLine(const char* path, int line, const char* start, const char* end) {
    if (static_cast<size_t>(end - start) <= kLongLine) {
        Report(path, line, start, end);
        return;
    }
    std::string cut(start, SjisBoundary(start, kLongLine));
    cut += kCutLineMark;
    Report(path, line, cut.data(), cut.data() + cut.size());
}

int SearchLines(CZkFind& find, const char* path, const char* begin, const char* end, bool numbered) {
    find.m_countLines = numbered;
    int count = 0;
    const char* p = begin;
    while (p < end) {
        if (!find.doSearch(p, end, p)) break;
        const char* lineEnd = FindByte(find.m_matchBegin, end, '\n');
        // A hit is a line that holds a match: one that took the line end (a negated set does) is looked
        // for again in its line alone, as the editor's search judges each line.
        if (find.m_matchEnd > lineEnd && lineEnd < end) {
            const char* lineStart = FindLastLineStart(p, find.m_matchBegin, '\n', false);
            if (!find.doSearch(lineStart, lineEnd, lineStart)) {
                p = lineEnd + 1;
                ++find.m_lineCount;
                continue;
            }
        }
        if (numbered)
            ReportLine(path, find.m_lineCount, FindLastLineStart(p, find.m_matchBegin, '\n', false), lineEnd);
        ++count;
        p = lineEnd + 1;
        ++find.m_lineCount;
    }
    find.m_countLines = true;
    return count;
}

// Only counted: the matching lines of [begin, end), complete Shift-JIS lines as read, their line ends
// not made LF, for a pattern that is no regular expression and holds no CR or LF (g_grepCountAsRead).
// No place of such a pattern takes a CR or an LF, nor skips or folds one, and a CR begins no character,
// ends a run of lead bytes and bounds a word as an LF does: every match is found as it would be with each
// lone CR made LF. Only where its line ends is looked at: at the first LF after it, or at a lone CR before
// that LF (one followed neither by LF nor by CR LF, as MakeLinesEndInLf takes it).
int CountLinesAsRead(CZkFind& find, const char* begin, const char* end) {
    find.m_countLines = false;
    int count = 0;
    for (const char* p = begin; p < end;) {
        if (!find.doSearch(p, end, p)) break;
        const char* lineEnd = FindByte(find.m_matchBegin, end, '\n');
        for (const char* cr = find.m_matchBegin; (cr = FindByte(cr, lineEnd, '\r')) < lineEnd; ++cr) {
            const size_t left = static_cast<size_t>(end - cr);
            if (!((left >= 2 && cr[1] == '\n') || (left >= 3 && cr[1] == '\r' && cr[2] == '\n'))) {
                lineEnd = cr;
                break;
            }
        }
        ++count;
        p = lineEnd + 1;
    }
    find.m_countLines = true;
    return count;
}

// Complete lines of EUC-JP or UTF-8 with the pattern's bytes in that code (RawPatternFor): only the
// lines holding them are converted and searched; the others count their line ends. What is found and
// numbered is what the search of the whole converted block finds, as conversion keeps every line end.
int SearchRawLines(CZkFind& find, const char* path, BYTE code, const std::string& pattern, const char* begin,
                   const char* end, std::string& line, bool numbered) {
    int count = 0;
    const char* p = begin;
    while (p < end) {
        const char* at = FindBytes(p, end, pattern);
        if (!at) {
            if (numbered) find.m_lineCount += static_cast<int>(CountByte(p, end, '\n'));
            break;
        }
        const char* lineStart = FindLastLineStart(p, at, '\n', false);
        const char* lineEnd = FindByte(at, end, '\n');
        const char* next = lineEnd < end ? lineEnd + 1 : end;
        if (numbered) find.m_lineCount += static_cast<int>(CountByte(p, lineStart, '\n'));
        line.assign(lineStart, static_cast<size_t>(next - lineStart));
        ConvertLines(code, line);
        count += SearchLines(find, path, line.data(), line.data() + line.size(), numbered);
        p = next;
    }
    return count;
}

// One piece of a long line (Shift-JIS, no line end in it, a readable byte at its end): whether the
// pattern matches in it. ^ matches only where the piece begins the line, $ only where it ends it.
bool PieceMatches(CZkFind& find, const char* text, size_t length, bool beginsLine, bool endsLine) {
    if (find.m_beginLine && !beginsLine) return false;
    find.m_countLines = false;
    const bool found = find.doSearch(text, text + length, text);
    find.m_countLines = true;
    if (!found) return false;
    return endsLine || !find.m_endLine || find.m_matchEnd < text + length;
}

// A long line's report: its first piece, cut on a character boundary, and the mark of a cut line.
void SetLongLineHead(std::string& head, const char* text, size_t length) {
    head.assign(text, SjisBoundary(text, std::min(length, kLongLine)));
    head += kCutLineMark;
}

// The detection's code of the whole file, read from its first byte; UTF-16 never without a mark.
BYTE DetectedCodeOfFile(int fd) {
    const BYTE code = DetectFileCode(fd, nullptr, 0, false, 0);
    return code == kGrepUtf16 ? kGrepSjis : code;
}

// The block buffer every scan of this thread reads into, kept for the next file.
std::vector<char>& ScanStorage() {
    thread_local std::vector<char> storage;
    return storage;
}

// One scan of a file. knownCode: the code detection gives the file, found by a scan before (-1: none).
// A file searched as UTF-8 before its last bytes were read, which turn out to be no UTF-8, is left with
// its detected code in *restartCode, to be scanned again in it; the count is then of no use.
// The scan's state is the struct's, so that each part of the walk over the blocks is a function of its
// own: the byte-order mark, the code decided, a piece of a long line, a long line's end, complete lines.
struct FileScan {
    FileScan(int fd, const struct stat& st, const std::string& path, int knownCode);
    int Run(int* restartCode);

    // The code a byte-order mark at the file's start names, the mark dropped.
    void TakeByteOrderMark();
    // The block's bytes from `from` on walked as UTF-8, while the file is watched.
    void Feed(size_t from);
    // The rest of the file walked ahead of the scan: the held reports can go. False when it is no UTF-8.
    bool WalkAhead();
    void StopHolding();
    // The reader's refill, its new bytes walked; false too when the file searched as UTF-8 is none.
    bool Refill(size_t keep);
    // Detection over the whole file, as the reader detects, once bytes whose reading depends on the
    // code are to be searched; until then the text reads the same in every code.
    void Decide(const char* raw, size_t n);
    // Searched where it lies: Shift-JIS, or a text that reads the same in every code so far.
    bool InPlace() const { return undecided || code == kGrepSjis; }
    // A converted code's Shift-JIS text of raw bytes [0, n) in `converted`, after `prefix`.
    void Convert(const char* raw, size_t n, const std::string& prefix);
    // A piece of a line longer than kLongLine, the block's bytes but undecidedTail: searched (unless the
    // line was reported); the number of the block's last bytes to keep.
    size_t ScanLongLinePiece(char* data, size_t length, size_t undecidedTail);
    // The end of a long line and its line end, ahead of complete: where the next line starts.
    size_t ScanLongLineEnd(char* data, size_t complete);
    // Complete lines, each with its line end, searched or counted.
    void SearchCompleteLines(char* lines, size_t n);

    CZkFind& find;
    const int fd;
    const struct stat& st;
    const std::string& path;
    const int knownCode;
    GrepReadBuffer reader;
    BYTE code;
    bool wide;
    // Detection waits for the first byte whose reading depends on the code.
    bool undecided;
    int count = 0;
    // Without a match callback only the count is wanted: no line is numbered or reported.
    const bool numbered;
    std::string& converted;
    std::string head;     // a long line's report
    std::string carry;    // a long line in a converted code: the end of its last piece, searched again
    std::string jisMode;  // a long line in JIS: the escape sequence in force where its next piece begins
    bool inLongLine = false;    // the bytes at the block's start continue a line begun in an earlier piece
    bool longLineDone = false;  // that line was reported: the rest of it is only passed over
    size_t unit = 1;            // the bytes of a code unit: 2 in UTF-16
    // Detection folded into the scan: a file whose bytes are UTF-8 as far as read is searched as UTF-8
    // once it must be decided, its reports held until the rest has been read and walked too (a sparse
    // file reads its holes shortened, and is left to the detection's own walk).
    Utf8Walk walk;
    bool watching = false;
    bool speculative = false;  // searched as UTF-8 with bytes still to be read
    bool restart = false;      // and those turned out to be no UTF-8
    HeldReports& held;
    // Only counted, with a pattern the same in every code, and the whole file in the block without an
    // ESC: its lines may be counted without knowing the code (CountLinesAlikeInEveryCode).
    bool anyCode = false;
    // Such a file is walked only when its code turns out to matter: it lies whole in the block.
    bool watchLater = false;
    bool atFileStart = true;  // the block holds the file's bytes from its first one, as read
};

HeldReports& ThreadHeldReports() {
    thread_local HeldReports held;
    return held;
}

std::string& ThreadConverted() {
    thread_local std::string converted;
    return converted;
}

FileScan::FileScan(int fd, const struct stat& st, const std::string& path, int knownCode)
    : find(*g_grepFind), fd(fd), st(st), path(path), knownCode(knownCode), reader(fd, st, ScanStorage()),
      code(g_grepCharCode), wide(code == kGrepUtf16), undecided(code == kGrepDetect),
      numbered(g_grepMatchCallback != nullptr), converted(ThreadConverted()), held(ThreadHeldReports()) {
    find.m_lineCount = 1;
    find.m_lineSeparator = '\n';
}

void FileScan::TakeByteOrderMark() {
    if (reader.length() == 0) return;
    const auto* u = reinterpret_cast<const unsigned char*>(reader.data());
    const size_t n = reader.length();
    if ((code == kGrepDetect && n >= 2 && IsUtf16LeBom(u)) || code == kGrepUtf16) {
        reader.UndoCtrlZ();
        code = kGrepUtf16;
        wide = true;
        undecided = false;
        if (n >= 2 && IsUtf16LeBom(u)) reader.DropFront(2);
    } else if ((code == kGrepDetect && n >= 3 && IsUtf8Bom(u)) || code == kGrepUtf8) {
        code = kGrepUtf8;
        undecided = false;
        if (n >= 3 && IsUtf8Bom(u)) reader.DropFront(3);
    }
}

void FileScan::Feed(size_t from) {
    if (!watching) return;
    walk.Feed(reader.data() + from, reader.length() - from);
    if (reader.DroppedCtrlZ()) walk.Feed("\x1a", 1);
}

bool FileScan::WalkAhead() {
    thread_local std::vector<char> chunk(64 * 1024);
    for (off_t at = reader.Offset(); !walk.Failed();) {
        ssize_t n;
        do n = ::pread(fd, chunk.data(), chunk.size(), at);
        while (n < 0 && errno == EINTR);
        if (n <= 0) break;
        walk.Feed(chunk.data(), static_cast<size_t>(n));
        at += n;
    }
    return !walk.Failed();
}

void FileScan::StopHolding() {
    speculative = watching = false;
    t_heldReports = nullptr;
    held.Release(path.c_str());
}

bool FileScan::Refill(size_t keep) {
    if (speculative && held.text.size() > kHeldReportsBound) {
        if (!WalkAhead()) {
            restart = true;
            return false;
        }
        StopHolding();
    }
    if (!reader.Refill(keep)) return false;
    Feed(keep);
    if (speculative && walk.Failed()) {
        restart = true;
        return false;
    }
    return true;
}

void FileScan::Decide(const char* raw, size_t n) {
    if (!undecided || !HasCodedBytes(raw, raw + n)) return;
    // Walked whole while the block still holds the file as read; later, left to the detection.
    if (watchLater && atFileStart) {
        watching = true;
        Feed(0);
    }
    watchLater = false;
    if (knownCode >= 0) {
        code = static_cast<BYTE>(knownCode);
    } else if (watching && !walk.Failed()) {
        // UTF-8 so far: the file is UTF-8 if the rest is, which the reads still to come tell.
        code = kGrepUtf8;
        speculative = !reader.atEnd();
        if (speculative) t_heldReports = &held;
        watching = speculative;
    } else {
        watching = false;
        // The block read first is walked where it lies; a Ctrl+Z taken off its end is the file's too.
        if (atFileStart && !reader.Sparse()) {
            code = DetectFileCode(fd, reader.data(), reader.length(), reader.DroppedCtrlZ(), reader.Offset());
            if (code == kGrepUtf16) code = kGrepSjis;  // never without a mark
        } else {
            code = DetectedCodeOfFile(fd);
        }
    }
    undecided = false;
}

void FileScan::Convert(const char* raw, size_t n, const std::string& prefix) {
    converted.assign(jisMode).append(raw, n);
    ConvertText(code, converted);
    if (!prefix.empty()) converted.insert(0, prefix);
}

size_t FileScan::ScanLongLinePiece(char* data, size_t length, size_t undecidedTail) {
    size_t cut = length - undecidedTail;
    size_t keep = length - cut;
    if (!longLineDone) {
        Decide(data, cut);
        std::string nextJisMode = jisMode;
        cut = CodeBoundary(InPlace() ? kGrepSjis : code, data, cut, length, &nextJisMode);
        const char* text = data;
        size_t textLength = cut;
        const char saved = data[cut];
        if (InPlace()) {
            data[cut] = '\0';
        } else {
            Convert(data, cut, carry);
            text = converted.data();
            textLength = converted.size();
        }
        if (!inLongLine) SetLongLineHead(head, text, textLength);
        if (PieceMatches(find, text, textLength, !inLongLine, false)) {
            if (numbered) Report(path.c_str(), find.m_lineCount, head.data(), head.data() + head.size());
            ++count;
            longLineDone = true;
            carry.clear();
            keep = length - cut;
        } else if (InPlace()) {
            keep = length - SjisBoundary(data, cut > kPieceOverlap ? cut - kPieceOverlap : 0);
        } else {
            const size_t from = SjisBoundary(text, textLength > kPieceOverlap ? textLength - kPieceOverlap : 0);
            carry.assign(text + from, textLength - from);
            keep = length - cut;
        }
        data[cut] = saved;
        jisMode = nextJisMode;
    }
    inLongLine = true;
    return keep;
}

size_t FileScan::ScanLongLineEnd(char* data, size_t complete) {
    size_t endUnits = 0;
    const size_t tail = FirstLineEnd(data, complete, wide, &endUnits);
    if (!longLineDone) {
        Decide(data, tail);
        const char saved = data[tail];
        const char* text = data;
        size_t textLength = tail;
        if (InPlace()) {
            data[tail] = '\0';
        } else {
            Convert(data, tail, carry);
            text = converted.data();
            textLength = converted.size();
        }
        if (PieceMatches(find, text, textLength, false, true)) {
            if (numbered) Report(path.c_str(), find.m_lineCount, head.data(), head.data() + head.size());
            ++count;
        }
        data[tail] = saved;
    }
    ++find.m_lineCount;
    inLongLine = longLineDone = false;
    carry.clear();
    jisMode.clear();
    return tail + endUnits * unit;
}

void FileScan::SearchCompleteLines(char* lines, size_t n) {
    const int alike = anyCode ? CountLinesAlikeInEveryCode(lines, lines + n, g_grepAnyCodePattern) : -1;
    if (alike >= 0) {
        count += alike;
        return;
    }
    // Detection reads the line ends as the file has them: first, then they are made LF.
    Decide(lines, n);
    // A count in Shift-JIS may need no line end made LF (CountLinesAsRead).
    const bool asRead = InPlace() && !numbered && g_grepCountAsRead;
    if (!wide && !asRead) MakeLinesEndInLf(lines, n);
    if (InPlace()) {
        const char saved = lines[n];
        lines[n] = '\0';
        count += asRead ? CountLinesAsRead(find, lines, lines + n)
                        : SearchLines(find, path.c_str(), lines, lines + n, numbered);
        lines[n] = saved;
    } else if ((code == kGrepEuc || code == kGrepUtf8) && !g_grepRawPattern[code == kGrepUtf8].empty()) {
        count += SearchRawLines(find, path.c_str(), code, g_grepRawPattern[code == kGrepUtf8], lines, lines + n,
                                converted, numbered);
    } else {
        Convert(lines, n, std::string());
        if (wide) MakeLinesEndInLf(converted.data(), converted.size());
        count += SearchLines(find, path.c_str(), converted.data(), converted.data() + converted.size(), numbered);
    }
}

int FileScan::Run(int* restartCode) {
    reader.ReadInBulk();
    if (!reader.Refill(0)) return 0;
    TakeByteOrderMark();
    reader.SetWide(wide);
    unit = wide ? 2 : 1;
    watching = undecided && knownCode < 0 && !reader.Sparse();
    anyCode = undecided && !numbered && !g_grepAnyCodePattern.empty() && !reader.Sparse() &&
              reader.Offset() >= st.st_size && !std::memchr(reader.data(), 0x1B, reader.length());
    watchLater = watching && anyCode;
    if (watchLater) watching = false;
    Feed(0);
    size_t scanFrom = 0;  // bytes at the block's start known to hold no decided line end
    while (reader.length() > 0) {
        char* data = reader.data();
        const size_t length = reader.length();
        size_t complete = CompleteLinesEnd(data, scanFrom, length, wide, reader.atEnd());
        if (complete == 0 && reader.atEnd()) complete = length;  // the last line, without a line end
        if (complete == 0) {
            const size_t undecidedTail = std::min(length, 2 * unit);
            if (length < kLongLine + undecidedTail) {
                scanFrom = length - undecidedTail;
                if (!Refill(length)) break;  // all kept: still the file's bytes from its start
                continue;
            }
            const size_t keep = ScanLongLinePiece(data, length, undecidedTail);
            scanFrom = 0;
            atFileStart = false;
            if (!Refill(keep)) break;
            continue;
        }
        const size_t start = inLongLine ? ScanLongLineEnd(data, complete) : 0;
        if (start < complete) SearchCompleteLines(data + start, complete - start);
        // A last line without a line end was searched whole: the file ends there.
        if (complete == length && reader.atEnd()) break;
        scanFrom = 0;
        atFileStart = false;
        if (!Refill(length - complete)) break;
    }
    if (converted.capacity() > (1u << 20)) std::string().swap(converted);
    if (restart) {
        t_heldReports = nullptr;
        held.Clear();
        *restartCode = DetectedCodeOfFile(fd);
        return 0;
    }
    if (speculative) StopHolding();
    return count;
}

int ScanFileLines(int fd, const struct stat& st, const std::string& path) {
    int restartCode = -1;
    const int count = FileScan(fd, st, path, -1).Run(&restartCode);
    return restartCode < 0 ? count : FileScan(fd, st, path, restartCode).Run(nullptr);
}

}  // namespace

int GrepFile(const std::string& path) {
    if (!g_grepFind) return 0;
    // Only regular files: a named pipe would hold the walk, a device is not text (and opening one may act
    // on it). The check comes before the open and again on what was opened.
    struct stat st;
    if (StatSjis(path, &st) && !S_ISREG(st.st_mode)) return 0;
    const int fd = OpenFile(path, O_RDONLY | O_NONBLOCK);
    if (fd < 0) {
        ReportGrepCannotOpen(path);
        return 0;
    }
    int count = 0;
    if (::fstat(fd, &st) == 0 && S_ISREG(st.st_mode)) count = ScanFileLines(fd, st, path);
    ::close(fd);
    return count;
}

namespace {

// One name of a folder's listing. The kind comes from the listing itself where the file system gives
// it, so a regular file costs no stat before its open; a link is followed to learn what it names.
struct GrepEntry {
    enum Kind : unsigned char { kRegular, kDirectory, kOther, kUnknown };
    std::string name;  // Shift-JIS
    std::string os;    // as the folder holds it, for opening relative to the folder
    Kind kind;
};

// A folder listed once for all its passes, read on the first pass (after its folder callback) and held
// open while the files are grepped, so each file is opened relative to it.
class GrepListing {
public:
    explicit GrepListing(const std::string& base) : m_base(base) {}
    ~GrepListing() { Close(); }
    GrepListing(const GrepListing&) = delete;
    GrepListing& operator=(const GrepListing&) = delete;

    // Opens the folder (its identity in *id); false when it cannot be opened.
    bool Open(std::pair<dev_t, ino_t>* id) {
        std::string os;
        if (!SjisToOs(m_base.empty() ? "/" : m_base, os)) return false;
        const int fd = ::open(os.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
        if (fd < 0) return false;
        struct stat st;
        if (::fstat(fd, &st) != 0 || !(m_dir = ::fdopendir(fd))) {
            ::close(fd);
            return false;
        }
        *id = std::make_pair(st.st_dev, st.st_ino);
        return true;
    }
    // The entries except "." and "..", in the order the file system gives; false when it cannot be read.
    bool Read() {
        if (m_read) return m_ok;
        m_read = true;
        if (!m_dir) return m_ok = false;
        const int fd = ::dirfd(m_dir);
        while (dirent* e = ::readdir(m_dir)) {
            if (!std::strcmp(e->d_name, ".") || !std::strcmp(e->d_name, "..")) continue;
            GrepEntry entry{{}, e->d_name, GrepEntry::kUnknown};
            if (!OsToSjis(entry.os, entry.name)) {
                m_refused.push_back(std::move(entry.os));
                continue;
            }
            switch (e->d_type) {
                case DT_REG: entry.kind = GrepEntry::kRegular; break;
                case DT_DIR: entry.kind = GrepEntry::kDirectory; break;
                case DT_LNK:
                case DT_UNKNOWN: {
                    struct stat st;
                    if (::fstatat(fd, e->d_name, &st, 0) == 0)
                        entry.kind = S_ISDIR(st.st_mode)   ? GrepEntry::kDirectory
                                     : S_ISREG(st.st_mode) ? GrepEntry::kRegular
                                                           : GrepEntry::kOther;
                    else if (::fstatat(fd, e->d_name, &st, AT_SYMLINK_NOFOLLOW) != 0)
                        continue;  // gone meanwhile
                    // else a dangling link: a file that cannot be opened
                    break;
                }
                default: entry.kind = GrepEntry::kOther; break;
            }
            m_entries.push_back(std::move(entry));
        }
        return m_ok = true;
    }
    void Close() {
        if (m_dir) ::closedir(m_dir);
        m_dir = nullptr;
    }
    int fd() const { return m_dir ? ::dirfd(m_dir) : -1; }
    const std::string& base() const { return m_base; }
    const std::vector<GrepEntry>& entries() const { return m_entries; }
    const std::vector<std::string>& refused() const { return m_refused; }

private:
    std::string m_base;  // the folder without a trailing "/"
    DIR* m_dir = nullptr;
    bool m_read = false;
    bool m_ok = false;
    std::vector<GrepEntry> m_entries;
    std::vector<std::string> m_refused;
};

// A listed file, opened relative to its folder: as GrepFile, without a stat or a path walk before it.
int GrepListedFile(const GrepListing& listing, const GrepEntry& entry, const std::string& path) {
    if (entry.kind == GrepEntry::kOther) return 0;
    const int fd = ::openat(listing.fd(), entry.os.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) {
        ReportGrepCannotOpen(path);
        return 0;
    }
    int count = 0;
    struct stat st;
    if (::fstat(fd, &st) == 0 && S_ISREG(st.st_mode)) count = ScanFileLines(fd, st, path);
    ::close(fd);
    return count;
}

// One pass over the folder: the files matching the mask, or (no mask) the subfolders.
int GrepDirectoryPass(const char* mask, const std::string& dir, GrepListing& listing) {
    if (g_grepCancel.load()) return 0;
    if (g_grepFolderCallback) g_grepFolderCallback(dir.c_str());
    if (!listing.Read()) return 0;
    const std::string& base = listing.base();
    int count = 0;
    // A name that cannot become Shift-JIS cannot be opened by its name here: said like a file that
    // cannot be opened.
    if (mask)
        for (const std::string& name : listing.refused()) {
            if (g_grepCancel.load()) return count;
            // Shown in Shift-JIS as far as it goes: the name's bytes as they are would be another name.
            std::string shown;
            zk::utf8ToSjis(name.data(), name.size(), shown);
            ReportGrepCannotOpen(base + "/" + shown);
        }
    std::string path;
    for (const GrepEntry& entry : listing.entries()) {
        if (g_grepCancel.load()) break;
        if (!mask) {
            if (entry.kind == GrepEntry::kDirectory && entry.name[0] != '.' && g_grepRecurse)
                count += GrepDirectory(base + "/" + entry.name);
        } else if (entry.kind != GrepEntry::kDirectory && GrepMaskMatches(mask, entry.name.c_str())) {
            path.assign(base).append(1, '/').append(entry.name);
            count += GrepListedFile(listing, entry, path);
        }
    }
    return count;
}

}  // namespace

int GrepDirectory(const std::string& dir) {
    std::string base = dir;
    if (!base.empty() && base.back() == '/') base.pop_back();
    GrepListing listing(base);
    std::pair<dev_t, ino_t> id;
    const bool known = listing.Open(&id);
    // A folder that cannot be read (no permission, gone meanwhile) is skipped like a file: said.
    if (!known) ReportGrepCannotOpen(base);
    if (known) {
        if (std::find(g_walkAncestors.begin(), g_walkAncestors.end(), id) != g_walkAncestors.end()) return 0;
        g_walkAncestors.push_back(id);
    }
    int count = 0;
    const std::string& masks = g_grepMasks;
    size_t start = 0;
    for (size_t semi; (semi = masks.find(';', start)) != std::string::npos; start = semi + 1) {
        if (g_grepCancel.load()) {
            if (known) g_walkAncestors.pop_back();
            return count;
        }
        count += GrepDirectoryPass(masks.substr(start, semi - start).c_str(), dir, listing);
    }
    count += GrepDirectoryPass(masks.substr(start).c_str(), dir, listing);
    // The subfolders are opened by their paths: the walk holds one folder open at a time, however deep.
    listing.Close();
    if (g_grepRecurse) count += GrepDirectoryPass(nullptr, dir, listing);
    if (known) g_walkAncestors.pop_back();
    return count;
}
