// Reading a text file into a line list (file_reader.h): the line reader, the read of a whole file or
// its first lines, the detection of the character code, the file's protection and times, the
// directives of the first line, and the file list of project files.
#include "zuka/document/file_reader.h"

#include <fcntl.h>
#include <linux/fs.h>
#include <sys/file.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <unistd.h>
#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <iterator>
#include <limits>
#include <new>
#include <stdexcept>
#include <utility>

#include "platform/base/osboundary.h"
#include "zkutil/zkutil.h"
#include "zuka/document/alloc_seam.h"
#include "zuka/document/doc_internal.h"
#include "zuka/document/doc_services.h"
#include "zuka/settings/file_path.h"
#include "zuka/text/charcode.h"
#include "zuka/text/line_list.h"
#include "zuka/text/sjis.h"

namespace {

constexpr std::size_t kChunkBytes = kFileReadPieceBytes;
// Bytes at the start of a file whose line ends give the estimate of its lines.
constexpr std::size_t kSampleBytes = std::size_t{1} << 20;

constexpr const char* kTooLarge =
    "'%s'\x82\xcd\x8b\xf3\x82\xab\x83\x81\x83\x82\x83\x8a\x82\xe6\x82\xe8\x91\xe5\x82\xab\x82\xa2\x82\xbd\x82\xdf"
    "\x93\xc7\x82\xdd\x8d\x9e\x82\xdf\x82\xdc\x82\xb9\x82\xf1\x81\x42" /* '%s'は空きメモリより大きいため読み込めません。 */;
constexpr const char* kLossyRead =
    "'%s'\x82\xc9\x82\xcdShift-JIS\x82\xc5\x95\x5c\x82\xb9\x82\xc8\x82\xa2\x95\xb6\x8e\x9a\x82\xaa\x82\xa0\x82\xe8"
    "\x81\x41'?'\x82\xc9\x92\x75\x82\xab\x8a\xb7\x82\xa6\x82\xdc\x82\xb5\x82\xbd\x81\x42\n"
    "\x8f\xe3\x8f\x91\x82\xab\x95\xdb\x91\xb6\x82\xb7\x82\xe9\x82\xc6\x82\xab\x82\xcd\x8a\x6d\x94\x46\x82\xb5\x82\xdc"
    "\x82\xb7\x81\x42"
    /* '%s'にはShift-JISで表せない文字があり、'?'に置き換えました。\n上書き保存するときは確認します。 */;
constexpr const char* kChangedWhileRead =
    "'%s'"
    "\x82\xcd\x93\xc7\x82\xdd\x8d\x9e\x82\xdd\x92\x86\x82\xc9\x95\xcf\x8d\x58\x82\xb3\x82\xea\x82\xdc\x82\xb5\x82\xbd\x81\x42\n"
    "\x93\xc7\x82\xdd\x8d\x9e\x82\xf1\x82\xbe\x93\xe0\x97\x65\x82\xcd\x95\x73\x8a\xae\x91\x53\x82\xc8\x89\xc2\x94\x5c\x90\xab\x82\xaa\x82\xa0"
    "\x82\xe9\x82\xbd\x82\xdf\x81\x41\x8f\xe3\x8f\x91\x82\xab\x95\xdb\x91\xb6\x82\xc5\x82\xab\x82\xc8\x82\xa2\x82\xe6\x82\xa4\x82\xc9\x82\xb5"
    "\x82\xdc\x82\xb5\x82\xbd\x81\x42"
    /* '%s'は読み込み中に変更されました。\n読み込んだ内容は不完全な可能性があるため、上書き保存できないようにしました。 */;
constexpr const char* kSubstitutedRead =
    "\x88\xea\x95\x94\x82\xcc\x95\xb6\x8e\x9a\x82\xf0\x8b\xdf\x82\xa2\x95\xb6\x8e\x9a\x82\xc9\x92\x75\x82\xab\x8a\xb7"
    "\x82\xa6\x82\xc4\x93\xc7\x82\xdd\x8d\x9e\x82\xdd\x82\xdc\x82\xb5\x82\xbd\x81\x42"
    /* 一部の文字を近い文字に置き換えて読み込みました。 */;

bool IsFileCode(std::uint8_t code)
{
    return code == kCharCodeSjis || code == kCharCodeEuc || code == kCharCodeJis || code == kCharCodeUtf16Le ||
           code == kCharCodeUtf8;
}

// pread until the count is read, the end of the file or an error (-1).
ssize_t ReadAt(int fd, char* buffer, std::size_t count, std::int64_t offset)
{
    std::size_t done = 0;
    while (done < count) {
        const ssize_t n = pread(fd, buffer + done, count - done, static_cast<off_t>(offset + done));
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0)
            return -1;
        if (n == 0)
            break;
        done += static_cast<std::size_t>(n);
    }
    return static_cast<ssize_t>(done);
}

// Line ends in a piece of a file: LF, and CR not followed by LF (CR CR LF counts one too many, which
// the estimate can bear).
std::uint64_t CountLineEnds(const char* p, std::size_t length)
{
    std::uint64_t ends = 0;
    const char* end = p + length;
    for (const char* q = p; (q = static_cast<const char*>(std::memchr(q, '\n', static_cast<std::size_t>(end - q))));
         ++q)
        ++ends;
    for (const char* q = p; (q = static_cast<const char*>(std::memchr(q, '\r', static_cast<std::size_t>(end - q))));
         ++q)
        if (q + 1 == end || q[1] != '\n')
            ++ends;
    return ends;
}

// The lines a whole file is likely to hold, scaled from its first piece.
std::uint64_t ExpectedLines(std::uint64_t ends, std::size_t sampled, std::int64_t size)
{
    if (sampled == 0)
        return 1;
    return static_cast<std::uint64_t>(static_cast<double>(ends) * static_cast<double>(size) /
                                      static_cast<double>(sampled)) + 1;
}

// Records reserved for this many expected lines: a tenth to spare, so that the list grows its records
// once instead of doubling (and copying) them over and over.
std::size_t LinesToReserve(std::uint64_t lines)
{
    return static_cast<std::size_t>(lines + lines / 10 + 16);
}

WriteBlock WriteBlockOfOs(const std::string& os)
{
    // Read-only: a lock needs no write access, and the mount, the file's flags and the user's rights
    // are asked for, not tried.
    const int fd = open(os.c_str(), O_RDONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK);
    if (fd < 0)
        return errno == ENOENT ? WriteBlock::None : WriteBlock::Permission;
    WriteBlock why = WriteBlock::None;
    struct statvfs mount {};
    int flags = 0;
    if (fstatvfs(fd, &mount) == 0 && (mount.f_flag & ST_RDONLY))
        why = WriteBlock::ReadOnlyFileSystem;
    else if (ioctl(fd, FS_IOC_GETFLAGS, &flags) == 0 && (flags & (FS_IMMUTABLE_FL | FS_APPEND_FL)))
        why = WriteBlock::Immutable;
    else if (faccessat(AT_FDCWD, os.c_str(), W_OK, AT_EACCESS) != 0 && errno != ENOENT)
        why = WriteBlock::Permission;
    else if (flock(fd, LOCK_EX | LOCK_NB) != 0)
        why = WriteBlock::LockedByOther;
    close(fd);
    return why;
}

// Line-end code of a line end of this many bytes; a one-byte end is LF or CR as the byte says.
std::uint8_t NewlineCodeOfEnd(int length, bool lone_cr)
{
    switch (length) {
    case 3: return kNewlineCrCrLf;
    case 2: return kNewlineCrLf;
    default: return lone_cr ? kNewlineCr : kNewlineLf;
    }
}

#if !defined(__SSE2__)
// True when one of the eight bytes at p is below 0x20: every byte that ends a line or the text is.
bool HasControlByte(const char* p)
{
    std::uint64_t word;
    std::memcpy(&word, p, 8);
    return ((word - 0x2020202020202020ull) & ~word & 0x8080808080808080ull) != 0;
}
#endif

// The first CR, LF or (with `endOfText`) end-of-text byte in [at, end), or end.
std::size_t FindStop(const char* data, std::size_t at, std::size_t end, bool endOfText)
{
#if defined(__SSE2__)
    // Sixteen bytes a step: a line of a text file is a few of them.
    const __m128i cr = _mm_set1_epi8('\r');
    const __m128i lf = _mm_set1_epi8('\n');
    const __m128i eot = _mm_set1_epi8(endOfText ? '\x1a' : '\n');
    for (; end - at >= 16; at += 16) {
        const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(data + at));
        const __m128i hit = _mm_or_si128(_mm_or_si128(_mm_cmpeq_epi8(v, cr), _mm_cmpeq_epi8(v, lf)), _mm_cmpeq_epi8(v, eot));
        if (const unsigned mask = static_cast<unsigned>(_mm_movemask_epi8(hit)); mask != 0)
            return at + static_cast<std::size_t>(__builtin_ctz(mask));
    }
#endif
    auto isStop = [endOfText](char c) { return c == '\r' || c == '\n' || (endOfText && c == '\x1a'); };
#if !defined(__SSE2__)
    // Eight bytes a step while none of them is a control byte; a word with one is looked at bytewise.
    while (end - at >= 8) {
        if (HasControlByte(data + at)) {
            for (const std::size_t limit = at + 8; at < limit; ++at)
                if (isStop(data[at]))
                    return at;
        } else {
            at += 8;
        }
    }
#endif
    for (; at < end; ++at)
        if (isStop(data[at]))
            return at;
    return end;
}

using Decoder = unsigned (*)(std::string&);

Decoder DecoderOf(std::uint8_t code)
{
    switch (code) {
    case kCharCodeEuc: return EucToSjis;
    case kCharCodeJis: return JisToSjis;
    case kCharCodeUtf16Le: return Utf16ToSjis;
    case kCharCodeUtf8: return Utf8ToSjis;
    default: return nullptr;
    }
}

// Tells the user what decoding had to do; a loss protects the document against overwriting its file.
void ReportConversion(const CFileLineReader& reader, const std::string& path, CDocFileState& state,
                      bool insertOnly, CDocServices& services)
{
    const unsigned status = reader.ConvStatus();
    if (!insertOnly) {
        state.m_bReadLossy = (status & ZK_CONV_LOST) ? 1 : 0;
        state.m_eucThreeByte = reader.EucThreeByte();
        state.m_jisSymbols = static_cast<std::uint8_t>(reader.JisSymbols());
        // A JIS X 0208 character of the six that the file used alone goes back as it was: only one whose
        // code the file also held as the code page's character is still asked about.
        state.m_readSubstituted.clear();
        for (char32_t ch : reader.Substituted())
            if (!(JisSymbolBit(ch) & state.m_jisSymbols))
                state.m_readSubstituted.push_back(ch);
    }
    // JIS whose escapes a save writes otherwise (ZK_CONV_RESHAPED) reads the same characters: nothing
    // to tell.
    if (status & ZK_CONV_LOST)
        services.ShowMessage(WithPath(kLossyRead, path), MB_OK | MB_ICONEXCLAMATION);
    else if (status & ZK_CONV_SUBSTITUTED)
        services.SetStatusText(kSubstitutedRead);
}

// A file whose size changed while it was read: the text is a part of it, or a mix of two states. The
// document is not taken for the file (saving it over the file would cut the file or undo the change),
// and the user is told why. An insert only tells.
void ReportChangeWhileRead(const CFileLineReader& reader, const std::string& path, CDocFileState& state,
                           bool insertOnly, CDocServices& services)
{
    if (!reader.Changed())
        return;
    if (!insertOnly) {
        state.m_bReadLossy = 1;
        state.m_protect |= kProtectNotWritable;
    }
    services.ShowMessage(WithPath(kChangedWhileRead, path), MB_OK | MB_ICONEXCLAMATION);
}

// The read's descriptor after the whole text is in: the document's lock when the options ask for one and
// the file may be written, otherwise closed.
void KeepOrCloseLock(int fd, const std::string& path, CDocFileState& state, const FileReadSettings& settings)
{
    if (!settings.insertOnly && (settings.appOptions & kAppOptionLockFiles) && !(state.m_protect & kProtectNotWritable)) {
        // Other instances see the file as write-locked while we hold it (IsWriteLocked).
        flock(fd, LOCK_SH | LOCK_NB);
        state.m_lockFd = fd;
        state.m_lockPath = path;
        return;
    }
    close(fd);
}

bool IsBlank(char c) { return c == ' ' || c == '\t'; }

std::string_view WithoutNewline(std::string_view line)
{
    while (!line.empty() && (line.back() == '\n' || line.back() == '\r'))
        line.remove_suffix(1);
    return line;
}

// Digits after an optional sign, as atoi reads them, clamped to int.
int ParseInt(std::string_view s)
{
    std::size_t i = 0;
    while (i < s.size() && IsBlank(s[i]))
        ++i;
    bool negative = false;
    if (i < s.size() && (s[i] == '-' || s[i] == '+'))
        negative = s[i++] == '-';
    long long value = 0;
    for (; i < s.size() && s[i] >= '0' && s[i] <= '9'; ++i)
        value = std::min<long long>(value * 10 + (s[i] - '0'), std::numeric_limits<int>::max() + 1LL);
    if (negative)
        value = -value;
    return static_cast<int>(std::clamp<long long>(value, std::numeric_limits<int>::min(),
                                                  std::numeric_limits<int>::max()));
}

}  // namespace

std::uint64_t AvailableMemory()
{
    const int fd = open("/proc/meminfo", O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        return 0;
    char text[8192];
    const ssize_t n = ReadAt(fd, text, sizeof text - 1, 0);
    close(fd);
    if (n <= 0)
        return 0;
    text[n] = '\0';
    const char* p = std::strstr(text, "MemAvailable:");
    if (!p)
        return 0;
    p += std::strlen("MemAvailable:");
    while (*p == ' ' || *p == '\t')
        ++p;
    std::uint64_t kib = 0;
    for (; *p >= '0' && *p <= '9'; ++p)
        kib = kib * 10 + static_cast<unsigned>(*p - '0');
    return kib * 1024;
}

// ---- CFileLineReader ------------------------------------------------------------------------------

CFileLineReader::CFileLineReader(int fd, std::int64_t offset, std::int64_t size, std::uint8_t charCode,
                                 bool endOfText, std::string buffer)
    : m_fd(fd), m_offset(offset), m_size(size), m_charCode(charCode), m_endOfText(endOfText),
      m_buffer(std::move(buffer))
{
    // All of the allocation is room to read into; its bytes are written by the reads before they are
    // looked at, so none is cleared first.
    m_buffer.resize(m_buffer.capacity());
}

CFileLineReader::~CFileLineReader()
{
    if (m_fd >= 0)
        close(m_fd);
}

int CFileLineReader::ReleaseFd()
{
    const int fd = m_fd;
    m_fd = -1;
    return fd;
}

bool CFileLineReader::Fill()
{
    if (m_eof)
        return false;
    if (m_start > 0) {
        // The part of a line carried over goes to the front.
        std::memmove(m_buffer.data(), m_buffer.data() + m_start, m_end - m_start);
        m_end -= m_start;
        m_start = 0;
    }
    // The file is read up to the size it had when it was opened: a file that grows while it is read
    // (a log) cannot keep the reader going for ever.
    const std::int64_t left = m_size - m_offset;
    if (left <= 0) {
        m_eof = true;
        // The end the open saw is reached; a file that has grown since has text this read leaves out.
        struct stat st;
        if (m_fd >= 0 && fstat(m_fd, &st) == 0 && st.st_size != m_size)
            m_changed = true;
    } else {
        if (!CheckMemory()) {
            m_errno = ENOMEM;
            m_failed = true;
            m_eof = true;
            return false;
        }
        // The read fills the room the buffer has: it keeps one allocation through the whole file. A
        // buffer grown on for the part of a line carried over would be a second one, taken while the
        // first one's pages are still held. Only a line that takes half of it or more makes it grow.
        const std::size_t old = m_end;
        std::size_t room = m_buffer.size() - old;
        if (room < kChunkBytes / 2 && static_cast<std::int64_t>(room) < left) {
            room = static_cast<std::size_t>(std::min(left, static_cast<std::int64_t>(std::max(old, kChunkBytes))));
            NoteAllocation(old + room);
            m_buffer.resize(old + room);
        }
        const std::size_t want = static_cast<std::size_t>(std::min(left, static_cast<std::int64_t>(room)));
        const ssize_t n = ReadAt(m_fd, m_buffer.data() + old, want, m_offset);
        if (n < 0) {
            m_errno = errno;
            m_failed = true;
            m_eof = true;
            return false;
        }
        m_end = old + static_cast<std::size_t>(n);
        m_offset += n;
        if (m_lineEstimate == 0 && n > 0)
            EstimateLines(old);
        if (n > 0)
            return true;
        // Nothing where the open saw bytes: the file was cut short while it was read. This is not its
        // end, and the text is not the file.
        m_eof = true;
        m_changed = true;
    }
    // A UTF-16 file of odd length reads as if a zero byte followed its last byte. That byte was half a
    // unit: saving writes the whole unit, so the file would not come back as it was.
    if (m_charCode == kCharCodeUtf16Le && (m_end - m_start) % 2 != 0) {
        if (m_end == m_buffer.size())
            m_buffer.push_back('\0');
        else
            m_buffer[m_end] = '\0';
        ++m_end;
        m_convStatus |= ZK_CONV_LOST;
        return true;
    }
    return false;
}

void CFileLineReader::EstimateLines(std::size_t from)
{
    const std::size_t length = m_end - from;
    m_lineEstimate = ExpectedLines(CountLineEnds(m_buffer.data() + from, length), length, m_size);
}

void CFileLineReader::GuardMemory(std::uint64_t limit, std::uint64_t expectedLines)
{
    m_memoryLimit = limit;
    m_lineEstimate = static_cast<std::size_t>(expectedLines);
}

bool CFileLineReader::CheckMemory()
{
    // The lines of the text split off so far, scaled to the whole file: a file whose first piece held
    // few line ends may hold many later.
    const std::int64_t done = Position();
    if (done <= 0 || m_linesRead == 0)
        return true;
    const std::uint64_t projected = ExpectedLines(m_linesRead, static_cast<std::size_t>(done), m_size);
    if (projected > m_lineEstimate)
        m_lineEstimate = static_cast<std::size_t>(projected);
    return m_memoryLimit == 0 || ReadMemoryCost(m_size, m_lineEstimate) <= m_memoryLimit;
}

void CFileLineReader::ReserveLines(CLineList& target)
{
    const std::size_t count = static_cast<std::size_t>(target.GetLineCount());
    if (count < m_reservedLines || m_lineEstimate == 0)
        return;
    // Room for the lines still expected, and at least half as many again as there are: the estimate
    // may have been short.
    const std::size_t left = m_lineEstimate > m_linesRead ? m_lineEstimate - m_linesRead : 0;
    const std::size_t more = std::max(LinesToReserve(left), count / 2 + 16);
    NoteAllocation((count + more) * sizeof(CLineRecord));
    target.ReserveLines(count + more);
    m_reservedLines = count + more;
}

namespace {

// Counts the six codes of kJisSymbols in a Shift-JIS line.
void CountJisSymbolCodes(std::string_view sjis, std::uint64_t counts[6])
{
    const auto* p = reinterpret_cast<const unsigned char*>(sjis.data());
    const std::size_t n = sjis.size();
    for (std::size_t i = 0; i < n; ++i) {
        if (!IsSjisLeadByte(p[i]) || i + 1 >= n)
            continue;
        const unsigned code = p[i] << 8 | p[i + 1];
        for (std::size_t k = 0; k < std::size(kJisSymbols); ++k)
            counts[k] += kJisSymbols[k].sjis == code;
        ++i;
    }
}

// Adds the characters of a UTF-8 or UTF-16LE line that code page 932 holds only under a near one's code,
// counting those of them that are JIS X 0208's characters of the six codes.
void NoteSubstitutions(std::string_view bytes, std::uint8_t code, std::vector<char32_t>& noted,
                       std::uint64_t jisReads[6])
{
    const auto* p = reinterpret_cast<const unsigned char*>(bytes.data());
    const std::size_t n = bytes.size();
    for (std::size_t i = 0; i < n;) {
        char32_t ch = 0;
        if (code == kCharCodeUtf16Le) {
            ch = i + 1 < n ? static_cast<char32_t>(p[i] | p[i + 1] << 8) : 0;
            i += 2;
        } else if (p[i] < 0x80) {
            ch = p[i++];
        } else if ((p[i] & 0xE0) == 0xC0 && i + 1 < n) {
            ch = static_cast<char32_t>((p[i] & 0x1F) << 6 | (p[i + 1] & 0x3F));
            i += 2;
        } else if ((p[i] & 0xF0) == 0xE0 && i + 2 < n) {
            ch = static_cast<char32_t>((p[i] & 0x0F) << 12 | (p[i + 1] & 0x3F) << 6 | (p[i + 2] & 0x3F));
            i += 3;
        } else {
            ++i;  // outside the BMP, or broken: never a near one
            continue;
        }
        bool oneWay = false;
        if (ch < 0x80 || zk::unicodeToCp932(ch, &oneWay) < 0 || !oneWay)
            continue;
        if (const unsigned bit = JisSymbolBit(ch))
            ++jisReads[__builtin_ctz(bit)];
        if (std::find(noted.begin(), noted.end(), ch) == noted.end())
            noted.push_back(ch);
    }
}

}  // namespace

unsigned CFileLineReader::JisSymbols() const
{
    if (m_charCode == kCharCodeEuc || m_charCode == kCharCodeJis) {
        // JIS X 0208's mapping throughout, but where the file wrote the code page's tilde in three bytes.
        const bool tilde = std::binary_search(m_eucThreeByte.begin(), m_eucThreeByte.end(), std::uint16_t{0xA2B7});
        return kAllJisSymbols & ~(tilde ? 1u : 0u);
    }
    unsigned bits = 0;
    for (std::size_t k = 0; k < std::size(kJisSymbols); ++k)
        if (m_jisSymbolReads[k] > 0 && m_jisSymbolReads[k] == m_jisSymbolCodes[k])
            bits |= 1u << k;
    return bits;
}

bool CFileLineReader::EmitLine(CLineList& target, std::string_view bytes)
{
    NoteAllocation(bytes.size() + 1);
    const Decoder decoder = DecoderOf(m_charCode);
    std::string_view line = bytes;
    unsigned status = 0;
    if (m_charCode == kCharCodeUtf8) {
        // Decoded straight from the bytes read, into a line kept from call to call: no copy first.
        status = zk::utf8ToSjis(bytes.data(), bytes.size(), m_line);
        line = m_line;
    } else if (m_charCode == kCharCodeJis) {
        // The set in force goes on from line to line, as in the file: a line end does not end it.
        m_line.assign(bytes);
        status = JisToSjis(m_line, &m_jisShift);
        line = m_line;
    } else if (m_charCode == kCharCodeEuc) {
        status = EucToSjis(bytes, m_line, m_eucThreeByte);
        line = m_line;
    } else if (decoder) {
        m_line.assign(bytes);
        status = decoder(m_line);
        line = m_line;
    }
    if ((status & ZK_CONV_SUBSTITUTED) && (m_charCode == kCharCodeUtf8 || m_charCode == kCharCodeUtf16Le)) {
        NoteSubstitutions(bytes, m_charCode, m_substituted, m_jisSymbolReads);
        if (!m_countingJisSymbols &&
            std::any_of(std::begin(m_jisSymbolReads), std::end(m_jisSymbolReads), [](std::uint64_t n) { return n > 0; })) {
            // The first JIS X 0208 character of the six: the codes in the lines already read are what
            // the file held of the code page's characters so far.
            m_countingJisSymbols = true;
            for (int n = 0; n + 1 < target.GetLineCount(); ++n)
                CountJisSymbolCodes(target.GetLineText(n), m_jisSymbolCodes);
        }
    }
    if (m_countingJisSymbols)
        CountJisSymbolCodes(line, m_jisSymbolCodes);
    m_convStatus |= status;
    CLineRecord* record = target.InsertLineBeforeLast(line);
    if (!record) {
        // A line longer than a line record can hold: the file cannot be read faithfully.
        m_failed = true;
        m_errno = EFBIG;
        return false;
    }
    ++m_linesRead;
    return true;
}

bool CFileLineReader::ReadLines(CLineList& target, int maxLines, std::uint8_t* lineEnd)
{
    try {
        return ReadLinesUnguarded(target, maxLines, lineEnd);
    } catch (const std::bad_alloc&) {
    } catch (const std::length_error&) {
    }
    // The list is as it was before the line that could not be added; the read ends there.
    m_failed = true;
    m_errno = ENOMEM;
    m_done = true;
    return true;
}

bool CFileLineReader::ReadLinesUnguarded(CLineList& target, int maxLines, std::uint8_t* lineEnd)
{
    if (m_done)
        return true;
    const bool wide = m_charCode == kCharCodeUtf16Le;
    const std::size_t unit = wide ? 2 : 1;
    // The bytes that stop the scan: CR, LF and, with the option, the end-of-text byte.
    bool stops[256] = {};
    stops['\r'] = stops['\n'] = true;
    if (m_endOfText)
        stops[0x1A] = true;

    int lines = 0;
    std::size_t scan = m_start;  // where the scan for the next stop goes on
    while (maxLines < 0 || lines < maxLines) {
        const char* data = m_buffer.data();
        const std::size_t end = m_end;
        // Whole units only: in UTF-16 the high byte of a stop unit must be 0.
        std::size_t stop = scan;
        bool found;
        if (wide) {
            while (stop + 1 < end && !(stops[static_cast<unsigned char>(data[stop])] && data[stop + 1] == '\0'))
                stop += 2;
            found = stop + 1 < end;
        } else {
            stop = FindStop(data, stop, end, m_endOfText);
            found = stop < end;
        }
        // A stop whose look-ahead (up to two more units) lies past the bytes read yet waits for more.
        if ((!found || (data[stop] == '\r' && stop + 3 * unit > end)) && !m_eof) {
            const std::size_t dropped = m_start;  // Fill drops the bytes before m_start
            if (!Fill() && m_failed) {
                m_done = true;
                return true;
            }
            scan = stop - dropped;  // a CR is scanned again, now with its look-ahead
            continue;
        }
        if (!found)
            stop = end;

        auto unitIs = [&](std::size_t at, char c) {
            return at + unit <= end && data[at] == c && (!wide || data[at + 1] == '\0');
        };
        int newline = 0;      // line-end length in units
        bool textEnds = false;
        if (!found) {
            textEnds = true;
        } else if (data[stop] == '\r') {
            if (unitIs(stop + unit, '\r') && unitIs(stop + 2 * unit, '\n'))
                newline = 3;
            else if (unitIs(stop + unit, '\n'))
                newline = 2;
            else
                newline = 1;
        } else if (data[stop] == '\n') {
            newline = 1;
        } else {
            textEnds = true;  // the end-of-text byte
        }
        if (newline > 0 && lineEnd && *lineEnd == kNewlineUnknown)
            *lineEnd = NewlineCodeOfEnd(newline, data[stop] == '\r');

        const std::size_t lineEndAt = stop + static_cast<std::size_t>(newline) * unit;
        const std::string_view bytes(data + m_start, lineEndAt - m_start);
        if (bytes.empty() && textEnds) {
            m_done = true;
            return true;
        }
        ReserveLines(target);
        if (!EmitLine(target, bytes)) {
            m_done = true;
            return true;
        }
        ++lines;
        m_start = lineEndAt;
        scan = m_start;
        if (textEnds) {
            // The last line has no line end: it replaces the list's empty last line.
            target.RemoveLastLine();
            m_done = true;
            return true;
        }
    }
    return false;
}

// ---- Reading a file -------------------------------------------------------------------------------

std::uint64_t ReadMemoryCost(std::int64_t size, std::uint64_t lines)
{
    const std::uint64_t bytes = size > 0 ? static_cast<std::uint64_t>(size) : 0;
    // The text once (its first block reserved with 4 KiB to spare) with each line's length prefix and
    // zero byte, the records reserved for the lines, and the buffer the file is read through.
    return CLineList::TextRoom(bytes, lines) + 4096 + LinesToReserve(lines) * sizeof(CLineRecord) +
           std::min<std::uint64_t>(bytes, kChunkBytes);
}

namespace {

// A descriptor closed on every way out, until a reader takes it.
struct FdOwner {
    int fd = -1;
    ~FdOwner()
    {
        if (fd >= 0)
            close(fd);
    }
    int Release()
    {
        const int taken = fd;
        fd = -1;
        return taken;
    }
};

// The refusal of a file that does not fit in memory; the target gets its one empty line back, freeing
// what the read had taken.
void RefuseTooLarge(const std::string& path, CLineList& target, CDocServices& services)
{
    try {
        target.Reset();
        services.ShowMessage(WithPath(kTooLarge, path), MB_OK | MB_ICONEXCLAMATION);
    } catch (const std::bad_alloc&) {
        // Even the message did not fit: the result still says that the file was not read.
    }
}

FileReadResult ReadFileUnguarded(const std::string& path, CLineList& target, CDocFileState& state,
                                 const FileReadSettings& settings, CDocServices& services)
{
    FileReadResult out;
    std::string os;
    std::string error;
    if (!SjisToOs(path, os, &error)) {
        services.ShowMessage(error, MB_OK | MB_ICONEXCLAMATION);
        return out;
    }
    struct stat st;
    if (stat(os.c_str(), &st) != 0) {
        out.result = kReadMissing;
        return out;
    }
    if (S_ISDIR(st.st_mode) || !(st.st_mode & S_IRUSR))
        return out;
    const bool insertOnly = settings.insertOnly;
    // Only regular files: a pipe or a device would never end, or block the reader.
    FdOwner file;
    if (S_ISREG(st.st_mode))
        file.fd = open(os.c_str(), O_RDONLY | O_CLOEXEC | O_NOCTTY);
    if (file.fd < 0 && errno == EACCES && S_ISREG(st.st_mode)) {
        out.result = kReadMissing;
        return out;
    }
    if (file.fd < 0 || fstat(file.fd, &st) != 0 || !S_ISREG(st.st_mode)) {
        services.ShowMessage(WithPath(kCannotOpen, path), MB_OK | MB_ICONEXCLAMATION);
        return out;
    }
    const int fd = file.fd;
    const std::int64_t size = st.st_size;

    // The guard: the text and a record per line, the lines counted in the first kSampleBytes and scaled
    // to the file. They are read a piece at a time, the first piece last: detection starts from it.
    std::string chunk;
    NoteAllocation(static_cast<std::size_t>(std::min<std::int64_t>(size, kChunkBytes)));
    chunk.resize(static_cast<std::size_t>(std::min<std::int64_t>(size, kChunkBytes)));
    std::uint64_t ends = 0;
    std::size_t sampled = 0;
    const std::int64_t sampleEnd = std::min<std::int64_t>(size, kSampleBytes);
    for (std::int64_t at = static_cast<std::int64_t>(chunk.size()); at < sampleEnd;) {
        const std::size_t want = std::min<std::size_t>(chunk.size(), static_cast<std::size_t>(sampleEnd - at));
        const ssize_t n = ReadAt(fd, chunk.data(), want, at);
        if (n <= 0)
            break;  // an error shows at the first piece, or in the read itself
        ends += CountLineEnds(chunk.data(), static_cast<std::size_t>(n));
        sampled += static_cast<std::size_t>(n);
        at += n;
    }
    const ssize_t first = ReadAt(fd, chunk.data(), chunk.size(), 0);
    if (first < 0) {
        services.ShowMessage(WithPath(kCannotOpen, path), MB_OK | MB_ICONEXCLAMATION);
        return out;
    }
    chunk.resize(static_cast<std::size_t>(first));
    ends += CountLineEnds(chunk.data(), chunk.size());
    const std::uint64_t expectedLines = ExpectedLines(ends, sampled + chunk.size(), size);
    const std::uint64_t limit = settings.memoryLimit ? settings.memoryLimit : AvailableMemory();
    out.memoryEstimate = ReadMemoryCost(size, expectedLines);
    if (limit != 0 && out.memoryEstimate > limit) {
        RefuseTooLarge(path, target, services);
        return out;
    }

    if (!insertOnly) {
        // The document's file is read anew: its old lock goes first, or the check below would find it.
        if (state.m_lockFd >= 0) {
            close(state.m_lockFd);
            state.m_lockFd = -1;
            state.m_lockPath.clear();
        }
        if (settings.openReadOnly)
            state.m_protect |= kProtectReadOnlyRequest | kProtectNotWritable;
        else if (!(st.st_mode & S_IWUSR))
            state.m_protect |= kProtectNotWritable;
        else if (const WriteBlock why = WriteBlockOfOs(os); why != WriteBlock::None) {
            state.m_protect |= kProtectNotWritable;
            services.NoteNotWritable(why);
        }
    }

    std::string folder;
    GetFolderPath(folder, path.c_str());
    services.AddToRecentDirs(folder);

    if (!insertOnly) {
        state.m_bFileTimeKnown = 1;
        state.m_modTime = st.st_mtim.tv_sec;
        state.m_lastWriteTime = FileTimeFromTimespec(st.st_mtim);
        state.m_fileSize = size;
        state.m_stamp = {1, state.m_lastWriteTime, static_cast<std::int64_t>(st.st_size), st.st_dev, st.st_ino, path};
    }

    std::unique_ptr<CFileLineReader> reader;
    if (size == 0) {
        reader = std::make_unique<CFileLineReader>(file.Release(), 0, 0, state.m_charCode, false);
    } else {
        const bool delay = settings.mayDelay && !settings.noDelay && settings.delayedRdLimit != 0 &&
                           size >= (std::int64_t{settings.delayedRdLimit} << 20);
        std::uint8_t code;
        const auto* opening = reinterpret_cast<const unsigned char*>(chunk.data());
        if (IsFileCode(settings.forcedCharCode)) {
            code = settings.forcedCharCode;
        } else if (chunk.size() >= 2 && IsUtf16LeBom(opening)) {
            // A byte-order mark names the file's code whatever the type says: a UTF-8 or UTF-16 file
            // read as Shift-JIS would come out garbled and be saved garbled.
            code = kCharCodeUtf16Le;
        } else if (chunk.size() >= 3 && IsUtf8Bom(opening)) {
            code = kCharCodeUtf8;
        } else if (IsFileCode(settings.typeCharCode)) {
            code = settings.typeCharCode;
        } else {
            CCharsetDetector detector;
            detector.Feed(reinterpret_cast<const unsigned char*>(chunk.data()), chunk.size());
            for (std::int64_t at = first; at < size && !detector.Decided();) {
                const ssize_t n = ReadAt(fd, chunk.data(), chunk.size(), at);
                if (n < 0) {
                    services.ShowMessage(WithPath(kCannotOpen, path), MB_OK | MB_ICONEXCLAMATION);
                    return out;
                }
                if (n == 0)
                    break;
                detector.Feed(reinterpret_cast<const unsigned char*>(chunk.data()), static_cast<std::size_t>(n));
                at += n;
            }
            code = detector.Finish();
        }
        // The piece's allocation becomes the reader's buffer: given back and taken again, it would come
        // back from the heap, which keeps its pages once freed.
        chunk.clear();
        state.m_charCode = code;
        state.m_bBom = 0;
        std::int64_t start = 0;
        unsigned char head[3] = {};
        const ssize_t headBytes = ReadAt(fd, reinterpret_cast<char*>(head), 3, 0);
        if (code == kCharCodeUtf16Le && headBytes >= 2 && IsUtf16LeBom(head)) {
            start = 2;
            state.m_bBom = 1;
        } else if (code == kCharCodeUtf8 && headBytes >= 3 && IsUtf8Bom(head)) {
            start = 3;
            state.m_bBom = 1;
        }
        const bool endOfText = (settings.appOptions & kAppOptionEndOfText) != 0;
        reader = std::make_unique<CFileLineReader>(file.Release(), start, size, code, endOfText, std::move(chunk));
        reader->GuardMemory(limit, expectedLines);
        // Room for the whole text in one block, a delayed read too: its pages are taken only as lines
        // are written into them, so what is reserved costs nothing until it is read, whereas blocks
        // grown along the read would leave the unused end of each one taken. No code decodes into
        // more bytes than the file holds; each line adds its length prefix and zero byte.
        const std::uint64_t lineCount = std::min<std::uint64_t>(expectedLines, static_cast<std::uint64_t>(size));
        const std::size_t textBytes =
            CLineList::TextRoom(static_cast<std::size_t>(size), static_cast<std::size_t>(lineCount)) + 4096;
        NoteAllocation(textBytes);
        target.ReserveText(textBytes);
        if (!reader->ReadLines(target, delay ? kDelayedFirstLines : -1, &state.m_lineEnd)) {
            out.result = kReadPartial;
            out.convStatus = reader->ConvStatus();
            out.rest = std::move(reader);
            return out;
        }
        if (reader->Failed()) {
            if (reader->Errno() == ENOMEM) {
                RefuseTooLarge(path, target, services);
            } else {
                target.Reset();
                services.ShowMessage(WithPath(kCannotOpen, path), MB_OK | MB_ICONEXCLAMATION);
            }
            return out;
        }
    }
    out.convStatus = reader->ConvStatus();
    ReportConversion(*reader, path, state, insertOnly, services);
    ReportChangeWhileRead(*reader, path, state, insertOnly, services);
    KeepOrCloseLock(reader->ReleaseFd(), path, state, settings);
    out.result = kReadComplete;
    return out;
}

}  // namespace

FileReadResult ReadFile(const std::string& path, CLineList& target, CDocFileState& state,
                        const FileReadSettings& settings, CDocServices& services)
{
    try {
        return ReadFileUnguarded(path, target, state, settings, services);
    } catch (const std::bad_alloc&) {
    } catch (const std::length_error&) {
    }
    // Memory ran out on the way: the file is refused as one that does not fit, and the process and its
    // other documents go on.
    RefuseTooLarge(path, target, services);
    return FileReadResult{};
}

bool FinishDelayedRead(std::unique_ptr<CFileLineReader> reader, const std::string& path, CDocFileState& state,
                       const FileReadSettings& settings, CDocServices& services)
{
    if (!reader)
        return false;
    if (reader->Failed()) {
        // The text stops short of the file's end: saving it over the file would cut the file.
        state.m_bReadLossy = 1;
        state.m_protect |= kProtectNotWritable;
        services.ShowMessage(WithPath(reader->Errno() == ENOMEM ? kTooLarge : kCannotOpen, path),
                             MB_OK | MB_ICONEXCLAMATION);
        return false;
    }
    ReportConversion(*reader, path, state, settings.insertOnly, services);
    ReportChangeWhileRead(*reader, path, state, settings.insertOnly, services);
    KeepOrCloseLock(reader->ReleaseFd(), path, state, settings);
    return true;
}

// ---- Detection ------------------------------------------------------------------------------------

std::uint8_t DetectCharset(const unsigned char* begin, const unsigned char* end)
{
    CCharsetDetector detector;
    if (end > begin)
        detector.Feed(begin, static_cast<std::size_t>(end - begin));
    return detector.Finish();
}

namespace {

// A lead this wide (about sixty kana or kanji) between the Shift-JIS and the EUC-JP readings decides:
// the text is then only checked to be readable in the winner.
constexpr std::int64_t kDecidingLead = 256;

// What one double-byte character of a reading is worth, by its JIS row and its Shift-JIS code: kana,
// the first level of kanji and the common punctuation are text; the extension rows of Windows-made
// texts, then symbols and the second level less; a cell with no character, or the user area, counts
// against the reading.
int CellWeight(unsigned row, unsigned sjis)
{
    if ((sjis >> 8) >= 0xF0 && (sjis >> 8) <= 0xF9)
        return -4;
    if (zk::cp932ToUnicode(sjis) < 0)
        return -4;
    if (row == 4 || row == 5 || (row >= 16 && row <= 47))
        return 4;
    if (row == 1)
        return 3;
    if (row == 13 || row >= 89)
        return 2;
    return 1;
}

int SjisPairWeight(unsigned sjis)
{
    const unsigned lead = sjis >> 8, trail = sjis & 0xFF;
    const unsigned row = (lead - (lead >= 0xE0 ? 0xB0u : 0x70u)) * 2 - (trail < 0x9F ? 1u : 0u) - 0x20;
    return CellWeight(row, sjis);
}

int EucPairWeight(unsigned first, unsigned second)
{
    // The JIS row and cell back to their Shift-JIS code, by the standard arithmetic.
    const unsigned j1 = first & 0x7F, j2 = second & 0x7F;
    const unsigned s1 = ((j1 + 1) >> 1) + (j1 <= 0x5E ? 0x70 : 0xB0);
    const unsigned s2 = j2 + ((j1 & 1) ? (j2 >= 0x60 ? 0x20 : 0x1F) : 0x7E);
    return CellWeight(j1 - 0x20, s1 << 8 | s2);
}

// The fast walks' ASCII step: eight bytes at once while they and the look-ahead the walk keeps fit,
// else one; false, with i where it was, at a byte of 0x80 or more.
inline bool SkipAscii(const unsigned char* data, std::size_t length, std::size_t& i)
{
    if (i + 11 < length) {
        std::uint64_t word;
        std::memcpy(&word, data + i, 8);
        if ((word & 0x8080808080808080ull) == 0) {
            i += 8;
            return true;
        }
    }
    if (data[i] >= 0x80)
        return false;
    i += 1;
    return true;
}

}  // namespace

bool CCharsetDetector::Fall(int candidate)
{
    static constexpr std::uint8_t kCodes[3] = {kCharCodeSjis, kCharCodeEuc, kCharCodeUtf8};
    m_possible[candidate] = false;
    int left = 0;
    int last = 0;
    for (int i = 0; i < 3; ++i) {
        if (m_possible[i]) {
            ++left;
            last = i;
        }
    }
    if (left == 1) {
        // The last one standing, as long as the rest of the bytes allow it. Shift-JIS is the answer
        // even when it falls later, so the walk ends there, unless the text may still be JIS.
        m_code = kCodes[last];
        m_single = true;
        m_decided = m_code == kCharCodeSjis && !m_jisPossible;
    } else if (left == 0) {
        // No code can decode the bytes: Shift-JIS keeps each of them as it is.
        m_code = kCharCodeSjis;
        m_decided = true;
    }
    return m_decided;
}

bool CCharsetDetector::RuleOutJis()
{
    m_jisPossible = false;
    if (m_single && m_code == kCharCodeSjis)
        m_decided = true;
    return m_decided;
}

bool CCharsetDetector::Score(int candidate, int weight)
{
    m_score[candidate] += weight;
    // Decided early only when no third reading is left to check and no escape points to JIS.
    if (m_possible[2] || m_jisSeen)
        return false;
    const std::int64_t lead = m_score[0] - m_score[1];
    if (lead >= kDecidingLead)
        return Fall(1);
    if (lead <= -kDecidingLead) {
        // A text that reads as this much EUC-JP is no JIS file with raw half-width kana.
        m_jisPossible = false;
        return Fall(0);
    }
    return false;
}

bool CCharsetDetector::Step(unsigned char b, unsigned char next1, unsigned char next2, int ahead)
{
    if (!m_started) {
        m_started = true;
        if (b == 0xFF && next1 == 0xFE) {
            m_code = kCharCodeUtf16Le;
            return m_decided = true;
        }
        if (b == 0xEF && next1 == 0xBB && next2 == 0xBF) {
            m_code = kCharCodeUtf8;
            return m_decided = true;
        }
    }
    if (b < 0x80) {
        if (b == '\n') {
            ++m_lfCount;
        } else if (b == '\r') {
            if (next1 == '\n')
                ++m_crLfCount;
        } else if (m_jisPossible && b == 0x1B && ((next1 == '(' && (next2 == 'B' || next2 == 'J')) ||
                                                  (next1 == '$' && (next2 == 'B' || next2 == '@')))) {
            m_jisSeen = true;
        }
        m_sjisTrail = false;  // the trail byte of a Shift-JIS character, when one was expected
        if (m_utf8Left > 0) {
            // Only the last byte of a four-byte sequence goes unchecked at its start.
            m_utf8Left = 0;
            if (m_possible[2] && Fall(2))
                return true;
        }
        return false;
    }
    // JIS holds 8-bit bytes only as half-width kana, as zuka's own saves once wrote them.
    if (m_jisPossible && !(b >= 0xA1 && b <= 0xDF) && RuleOutJis())
        return true;
    // A character that the end of the text cuts short counts against no code it could begin: what
    // `head -c` or a broken download leaves is still text of its code.
    const bool cut1 = ahead < 1, cut2 = ahead < 2;
    const bool scoring = m_possible[0] && m_possible[1];
    if (m_possible[0]) {
        if (m_sjisTrail) {
            m_sjisTrail = false;
        } else if (IsSjisLeadByte(b) && IsSjisTrailByte(next1)) {
            m_sjisTrail = true;
            if (scoring && Score(0, SjisPairWeight(static_cast<unsigned>(b) << 8 | next1)))
                return true;
        } else if (!(b >= 0xA1 && b <= 0xDF) && !(cut1 && IsSjisLeadByte(b)) && Fall(0)) {
            return true;
        }
    }
    // Every form of EUC-JP is read while EUC-JP is possible: the two-byte characters, half-width kana
    // (0x8E) and the three-byte characters of the supplementary set (0x8F), which EUC-JP-MS writes for
    // the IBM extension kanji.
    if (m_possible[1]) {
        auto euc = [](unsigned char c) { return c >= 0xA1 && c <= 0xFE; };
        if (m_eucLeft > 0) {
            --m_eucLeft;
        } else if (euc(b) && (euc(next1) || cut1)) {
            m_eucLeft = 1;
            if (scoring && m_possible[0] && !cut1 && Score(1, EucPairWeight(b, next1)))
                return true;
        } else if (b == 0x8E && ((next1 >= 0xA1 && next1 <= 0xDF) || cut1)) {
            m_eucLeft = 1;
            // Half-width kana are kana: as much text as the kanji the Shift-JIS reading makes of them.
            if (scoring && m_possible[0] && Score(1, 4))
                return true;
        } else if (b == 0x8F && (cut1 || (euc(next1) && (cut2 || euc(next2))))) {
            m_eucLeft = 2;
            // A kanji or symbol the code page holds too (the IBM extension) is text like any kanji;
            // the rest of the supplementary set is rare.
            const int weight = !cut2 && eucThreeByteToSjis(next1 << 8 | next2) != 0 ? 4 : 2;
            if (scoring && m_possible[0] && Score(1, weight))
                return true;
        } else if (Fall(1)) {
            return true;
        }
    }
    if (m_possible[2]) {
        auto continuation = [](unsigned char c) { return (c & 0xC0) == 0x80; };
        if (m_utf8Left > 0) {
            --m_utf8Left;
            // Checked at the start, but for the last byte of a four-byte sequence.
            if (!continuation(b) && Fall(2))
                return true;
        } else if (b >= 0xC2 && b <= 0xDF && (cut1 || continuation(next1))) {  // 0xC0, 0xC1 begin no character
            m_utf8Left = 1;
        } else if ((b & 0xF0) == 0xE0 && (cut1 || (continuation(next1) && (cut2 || continuation(next2))))) {
            m_utf8Left = 2;
        } else if (b >= 0xF0 && b <= 0xF4 && (cut1 || (continuation(next1) && (cut2 || continuation(next2))))) {
            m_utf8Left = 3;
        } else if (Fall(2)) {
            return true;
        }
    }
    return false;
}

bool CCharsetDetector::Feed(const unsigned char* data, std::size_t length)
{
    if (m_decided)
        return true;
    // Bytes held from the last piece first, with their look-ahead taken from this one.
    std::size_t i = 0;
    if (m_heldCount > 0) {
        unsigned char joined[6] = {};
        int count = m_heldCount;
        std::memcpy(joined, m_held, static_cast<std::size_t>(m_heldCount));
        for (std::size_t k = 0; k < length && k < 2; ++k)
            joined[count++] = data[k];
        int done = 0;
        while (done < m_heldCount && done + 2 < count) {
            if (Step(joined[done], joined[done + 1], joined[done + 2]))
                return true;
            ++done;
        }
        if (done < m_heldCount) {
            // Still short of look-ahead: everything waits for the next piece.
            const int keep = count - done;
            std::memmove(m_held, joined + done, static_cast<std::size_t>(keep));
            m_heldCount = keep;
            return false;
        }
        m_heldCount = 0;
    }
    while (i + 2 < length) {
        // One code left: only whether its decoder can read the bytes is asked, many bytes at a time.
        if (m_single && m_code != kCharCodeSjis && (m_possible[2] ? m_utf8Left == 0 : m_eucLeft == 0)) {
            const std::size_t from = i;
            if (!(m_possible[2] ? SkipValidUtf8(data, length, i) : SkipValidEuc(data, length, i)))
                return true;
            if (i != from)
                continue;
        }
#if defined(__SSE2__)
        // Sixteen bytes below 0x80 (with no escape while JIS can still be found) step as the single bytes
        // below would: only their line ends are counted. The byte after them is the look-ahead of a CR.
        if (m_started && m_utf8Left == 0 && i + 16 < length) {
            const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(data + i));
            if (_mm_movemask_epi8(v) == 0 &&
                (!m_jisPossible || m_jisSeen || _mm_movemask_epi8(_mm_cmpeq_epi8(v, _mm_set1_epi8(0x1B))) == 0)) {
                const unsigned lf = static_cast<unsigned>(_mm_movemask_epi8(_mm_cmpeq_epi8(v, _mm_set1_epi8('\n'))));
                const unsigned cr = static_cast<unsigned>(_mm_movemask_epi8(_mm_cmpeq_epi8(v, _mm_set1_epi8('\r'))));
                m_lfCount += static_cast<unsigned>(__builtin_popcount(lf));
                if (cr) {
                    const unsigned lfAfter = lf >> 1 | (data[i + 16] == '\n' ? 0x8000u : 0u);
                    m_crLfCount += static_cast<unsigned>(__builtin_popcount(cr & lfAfter));
                }
                m_sjisTrail = false;
                i += 16;
                continue;
            }
        }
#endif
        const unsigned char b = data[i];
        // The common case: a byte below 0x80 that is no line end or escape and no trail byte.
        if (b < 0x80 && b != '\n' && b != '\r' && b != 0x1B && m_started && m_utf8Left == 0) {
            m_sjisTrail = false;
            ++i;
            continue;
        }
        if (Step(b, data[i + 1], data[i + 2]))
            return true;
        ++i;
    }
    for (; i < length; ++i)
        m_held[m_heldCount++] = data[i];
    return false;
}

bool CCharsetDetector::SkipValidUtf8(const unsigned char* data, std::size_t length, std::size_t& i)
{
    // UTF-8 alone is left: whole sequences are checked here, ASCII eight bytes at a time, and the last
    // few bytes go the ordinary way, with their look-ahead from the next piece.
    if (m_utf8Left > 0)
        return true;
    auto continuation = [&](std::size_t at) { return (data[at] & 0xC0) == 0x80; };
#if defined(__SSE2__)
    // Five three-byte sequences in a row (kana and kanji text) are checked sixteen bytes at a time.
    const __m128i tripleMask = _mm_setr_epi8(static_cast<char>(0xF0), static_cast<char>(0xC0), static_cast<char>(0xC0),
                                             static_cast<char>(0xF0), static_cast<char>(0xC0), static_cast<char>(0xC0),
                                             static_cast<char>(0xF0), static_cast<char>(0xC0), static_cast<char>(0xC0),
                                             static_cast<char>(0xF0), static_cast<char>(0xC0), static_cast<char>(0xC0),
                                             static_cast<char>(0xF0), static_cast<char>(0xC0), static_cast<char>(0xC0), 0);
    const __m128i tripleWant = _mm_setr_epi8(static_cast<char>(0xE0), static_cast<char>(0x80), static_cast<char>(0x80),
                                             static_cast<char>(0xE0), static_cast<char>(0x80), static_cast<char>(0x80),
                                             static_cast<char>(0xE0), static_cast<char>(0x80), static_cast<char>(0x80),
                                             static_cast<char>(0xE0), static_cast<char>(0x80), static_cast<char>(0x80),
                                             static_cast<char>(0xE0), static_cast<char>(0x80), static_cast<char>(0x80), 0);
#endif
    while (i + 3 < length) {
#if defined(__SSE2__)
        if (i + 19 < length) {
            const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(data + i));
            if (_mm_movemask_epi8(_mm_cmpeq_epi8(_mm_and_si128(v, tripleMask), tripleWant)) == 0xFFFF) {
                i += 15;
                continue;
            }
            if (_mm_movemask_epi8(v) == 0) {
                i += 16;
                continue;
            }
            // ASCII mixed with three-byte sequences (Japanese text with its blanks, digits and
            // punctuation): every continuation byte must be one of the two after a lead byte, and every
            // byte after a lead one. A sequence begun in the last two bytes waits for the next block.
            const unsigned lead = static_cast<unsigned>(
                _mm_movemask_epi8(_mm_cmpeq_epi8(_mm_and_si128(v, _mm_set1_epi8(static_cast<char>(0xF0))),
                                                 _mm_set1_epi8(static_cast<char>(0xE0)))));
            const unsigned cont = static_cast<unsigned>(
                _mm_movemask_epi8(_mm_cmpeq_epi8(_mm_and_si128(v, _mm_set1_epi8(static_cast<char>(0xC0))),
                                                 _mm_set1_epi8(static_cast<char>(0x80)))));
            const unsigned ascii = ~static_cast<unsigned>(_mm_movemask_epi8(v)) & 0xFFFF;
            const unsigned late = lead & 0xC000;
            const unsigned limit = late ? static_cast<unsigned>(__builtin_ctz(late)) : 16;
            const unsigned within = (1u << limit) - 1;
            const unsigned expected = ((lead & within) << 1 | (lead & within) << 2);
            if (((ascii | lead | cont) & within) == within && (cont & within) == expected && (expected & ~within) == 0) {
                i += limit;
                continue;
            }
        }
#endif
        if (SkipAscii(data, length, i))
            continue;
        const unsigned char b = data[i];
        if (b >= 0xC2 && b <= 0xDF && continuation(i + 1))
            i += 2;
        else if ((b & 0xF0) == 0xE0 && continuation(i + 1) && continuation(i + 2))
            i += 3;
        else if (b >= 0xF0 && b <= 0xF4 && continuation(i + 1) && continuation(i + 2) && continuation(i + 3))
            i += 4;
        else
            return !Fall(2);
    }
    return true;
}

bool CCharsetDetector::SkipValidEuc(const unsigned char* data, std::size_t length, std::size_t& i)
{
    // EUC-JP alone is left: its two- and three-byte characters are checked here, ASCII eight bytes at a
    // time, and the last few bytes go the ordinary way, with their look-ahead from the next piece.
    if (m_eucLeft > 0)
        return true;
    auto euc = [&](std::size_t at) { return data[at] >= 0xA1 && data[at] <= 0xFE; };
#if defined(__SSE2__)
    // Sixteen bytes of 0xA1-0xFE are eight two-byte characters; sixteen below 0x80 sixteen single ones.
    const __m128i low = _mm_set1_epi8(static_cast<char>(0xA1)), high = _mm_set1_epi8(static_cast<char>(0xFE));
#endif
    while (i + 3 < length) {
#if defined(__SSE2__)
        if (i + 19 < length) {
            const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(data + i));
            const __m128i in = _mm_and_si128(_mm_cmpeq_epi8(_mm_max_epu8(v, low), v), _mm_cmpeq_epi8(_mm_min_epu8(v, high), v));
            const unsigned high = static_cast<unsigned>(_mm_movemask_epi8(in));
            if (high == 0xFFFF || _mm_movemask_epi8(v) == 0) {
                i += 16;
                continue;
            }
            // ASCII mixed with two-byte characters: each run of bytes 0xA1-0xFE is whole characters
            // when its length is even. A run reaching the block's end waits for the next block.
            if ((high | (~static_cast<unsigned>(_mm_movemask_epi8(v)) & 0xFFFF)) == 0xFFFF) {
                unsigned runs = high, advance = 16;
                bool whole = true;
                while (runs) {
                    const unsigned start = static_cast<unsigned>(__builtin_ctz(runs));
                    const unsigned run = static_cast<unsigned>(__builtin_ctz(~(runs >> start)));
                    if (start + run >= 16) {
                        advance = start;
                        break;
                    }
                    if (run & 1) {
                        whole = false;
                        break;
                    }
                    runs &= ~(((1u << run) - 1) << start);
                }
                if (whole) {
                    i += advance;
                    continue;
                }
            }
        }
#endif
        if (SkipAscii(data, length, i))
            continue;
        const unsigned char b = data[i];
        if ((euc(i) && euc(i + 1)) || (b == 0x8E && data[i + 1] >= 0xA1 && data[i + 1] <= 0xDF))
            i += 2;
        else if (b == 0x8F && euc(i + 1) && euc(i + 2))
            i += 3;
        else
            return !Fall(1);
    }
    return true;
}

std::uint8_t CCharsetDetector::Finish()
{
    for (int k = 0; !m_decided && k < m_heldCount; ++k) {
        const unsigned char next1 = k + 1 < m_heldCount ? m_held[k + 1] : 0;
        const unsigned char next2 = k + 2 < m_heldCount ? m_held[k + 2] : 0;
        // The text ends here: the bytes after the last ones are not there to be looked at.
        Step(m_held[k], next1, next2, std::min(2, m_heldCount - k - 1));
    }
    m_heldCount = 0;
    const bool decided = m_decided;
    m_decided = true;
    if (decided)
        return m_code;
    if (m_jisSeen && m_jisPossible)
        return m_code = kCharCodeJis;
    if (m_single)
        return m_code;
    // Valid UTF-8 throughout: Shift-JIS and EUC-JP Japanese text practically never is, and a text of no
    // 8-bit byte at all takes the system's code, so that what is typed into it is saved in UTF-8.
    if (m_possible[2])
        return m_code = kCharCodeUtf8;
    // Shift-JIS and EUC-JP both: the reading that gives text. Only a tie goes by the line ends, an LF
    // without a CR before it pointing to EUC-JP, CR LF to Shift-JIS.
    if (m_score[0] != m_score[1])
        return m_code = m_score[0] > m_score[1] ? kCharCodeSjis : kCharCodeEuc;
    return m_code = m_lfCount > m_crLfCount ? kCharCodeEuc : kCharCodeSjis;
}

// ---- Files ----------------------------------------------------------------------------------------

WriteBlock WriteBlockOf(const char* path)
{
    std::string os;
    if (!SjisToOs(path, os))
        return WriteBlock::Permission;
    return WriteBlockOfOs(os);
}

bool IsWriteLocked(const char* path) { return WriteBlockOf(path) != WriteBlock::None; }

void GetLowerExtension(const char* path, std::string& ext)
{
    ext.clear();
    const unsigned char* p = reinterpret_cast<const unsigned char*>(path);
    const unsigned char* dot = nullptr;
    for (; *p; ++p) {
        if (IsSjisLeadByte(*p) && p[1] != 0) {
            ++p;
            continue;
        }
        if (*p == '/')
            dot = nullptr;
        else if (*p == '.')
            dot = p;
    }
    if (!dot)
        return;
    for (const unsigned char* q = dot + 1; *q; ++q) {
        if (IsSjisLeadByte(*q) && q[1] != 0) {
            ext.push_back(static_cast<char>(*q++));
            ext.push_back(static_cast<char>(*q));
            continue;
        }
        ext.push_back(static_cast<char>(*q >= 'A' && *q <= 'Z' ? *q - 'A' + 'a' : *q));
    }
}

// ---- Directives of the first line ----------------------------------------------------------------

bool ParseOnSaveDirective(std::string_view firstLine, std::string_view ext, std::string& keys)
{
    std::string_view opener;
    if (ext == "htm" || ext == "html")
        opener = "<!--";
    else if (ext == "c" || ext == "cpp" || ext == "h")
        opener = "//";
    else
        return false;
    std::string_view line = WithoutNewline(firstLine);
    if (!line.starts_with(opener))
        return false;
    std::size_t i = opener.size();
    while (i < line.size() && IsBlank(line[i]))
        ++i;
    constexpr std::string_view kDirective = "zuka::onSave=\"";
    if (line.substr(i).substr(0, kDirective.size()) != kDirective)
        return false;
    keys.clear();
    for (i += kDirective.size(); i < line.size() && line[i] != '"'; ++i) {
        const unsigned char c = static_cast<unsigned char>(line[i]);
        if (IsSjisLeadByte(c) && i + 1 < line.size()) {
            keys.append(line.substr(i, 2));
            ++i;
        } else if (c == '\\') {
            if (++i >= line.size())
                break;
            switch (line[i]) {
            case 'b': keys.push_back('\x08'); break;
            case 'n': keys.push_back('\n'); break;
            case 't': keys.push_back('\t'); break;
            default:
                // An escaped double-byte character stands for itself, both bytes.
                if (IsSjisLeadByte(static_cast<unsigned char>(line[i])) && i + 1 < line.size())
                    keys.push_back(line[i++]);
                keys.push_back(line[i]);
                break;
            }
        } else {
            keys.push_back(static_cast<char>(c));
        }
    }
    return true;
}

bool ParseModeline(std::string_view firstLine, std::string_view lineCmntStr, std::string_view lineCmntStr2,
                   std::string& tabPositions)
{
    const std::string_view line = WithoutNewline(firstLine);
    auto after = [&](std::string_view opener, std::string& out) {
        // A type without a comment opener has no modeline.
        if (opener.empty() || !line.starts_with(opener))
            return false;
        std::size_t i = opener.size();
        while (i < line.size() && IsBlank(line[i]))
            ++i;
        constexpr std::string_view kName = "zuka::tabpos";
        if (line.substr(i).substr(0, kName.size()) != kName)
            return false;
        i += kName.size();
        while (i < line.size() && line[i] == ' ')
            ++i;
        if (i >= line.size() || line[i] != '=')
            return false;
        ++i;
        while (i < line.size() && IsBlank(line[i]))
            ++i;
        out.assign(line.substr(i));
        return true;
    };
    return after(lineCmntStr, tabPositions) || after(lineCmntStr2, tabPositions);
}

// ---- The file list of project files ---------------------------------------------------------------

void StripTrailingNewlines(std::string& s)
{
    while (!s.empty() && (s.back() == '\r' || s.back() == '\n'))
        s.pop_back();
}

int SplitLineSuffix(std::string& name)
{
    const std::size_t at = name.find("::");
    if (at == std::string::npos || at == 0)
        return -1;
    const int number = ParseInt(std::string_view(name).substr(at + 2));
    name.erase(at);
    return number;
}

std::vector<ListedFile> ParseFileList(const CLineList& lines)
{
    std::vector<ListedFile> entries;
    bool inSection = false;
    const int count = lines.GetLineCount();
    for (int n = 0; n < count; ++n) {
        std::string text(lines.GetLineText(n));
        StripTrailingNewlines(text);
        if (text.empty())
            continue;
        if (!inSection) {
            inSection = text == "[files]";
            continue;
        }
        if (text[0] == '[')
            break;
        if (text.size() < 3)
            continue;
        ListedFile entry;
        entry.line = n;
        if (text.starts_with("* ")) {
            entry.mark = ListedFileMark::kOpen;
            text.erase(0, 2);
        } else if (text.starts_with("  ")) {
            continue;  // a file that was closed
        }
        entry.lineNumber = SplitLineSuffix(text);
        entry.name = std::move(text);
        entries.push_back(std::move(entry));
    }
    return entries;
}
