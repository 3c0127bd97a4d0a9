#include "zuka/document/command_output.h"

#include <sched.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <condition_variable>
#include <cstring>
#include <mutex>
#include <new>
#include <string>
#include <system_error>
#include <thread>

#include "zkutil/zkutil.h"
#include "zuka/text/sjis.h"

namespace {

// A piece of about this much text is converted at a time: large enough that a thread's start and the
// write of the piece cost little beside it, small enough that the threads share a text of a few
// megabytes and that the pieces in flight take little memory.
constexpr std::size_t kPieceBytes = std::size_t{8} << 20;

bool ReadAllAt(int fd, char* data, std::size_t size, off_t at)
{
    while (size > 0) {
        const ssize_t n = pread(fd, data, size, at);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            return false;
        data += n;
        size -= static_cast<std::size_t>(n);
        at += n;
    }
    return true;
}

// Runs work(0..count-1) on up to `threads` threads (this one among them); a thread that cannot be
// had leaves its share to the others.
template <typename Work>
void RunOnThreads(int threads, Work work)
{
    std::vector<std::thread> helpers;
    for (int i = 1; i < threads; ++i) {
        try {
            helpers.emplace_back(work);
        } catch (const std::system_error&) {
            break;
        }
    }
    work();
    for (std::thread& t : helpers)
        t.join();
}

}  // namespace

int ConversionThreads()
{
    cpu_set_t set;
    CPU_ZERO(&set);
    int count = sched_getaffinity(0, sizeof set, &set) == 0 ? CPU_COUNT(&set) : 1;
    return std::clamp(count, 1, 8);
}

// ---- The input ------------------------------------------------------------------------------------

bool WriteLinesAsUtf8(const Utf8Sink& write, const CLineList& lines, int first, int last, std::mutex* hold)
{
    if (first > last)
        return true;
    auto reading = [hold] { return hold ? std::unique_lock<std::mutex>(*hold) : std::unique_lock<std::mutex>(); };
    // The pieces: runs of lines of about kPieceBytes, each converted into a buffer of its own with room
    // for the longest form (three bytes for each byte, and the "\n").
    struct Piece {
        int first = 0, last = 0;
        std::size_t room = 0;
        std::unique_ptr<char[]> bytes;
        std::size_t size = 0;
        bool done = false, failed = false;
    };
    std::vector<Piece> pieces;
    {
        const auto held = reading();
        Piece piece;
        piece.first = first;
        std::size_t text = 0;
        for (int i = first; i <= last; ++i) {
            const std::string_view line = lines.GetLineText(i);
            const std::size_t bytes = static_cast<std::size_t>(EndWithoutNewline(line) - line.data());
            piece.room += 3 * bytes + 4;
            text += bytes;
            if (text >= kPieceBytes || i == last) {
                piece.last = i;
                pieces.push_back(std::move(piece));
                piece = Piece{};
                piece.first = i + 1;
                text = 0;
            }
        }
    }
    const std::size_t count = pieces.size();
    const int threads = std::max(1, std::min(ConversionThreads(), static_cast<int>(count)));
    // At most this many pieces are converted ahead of the one being written.
    const std::size_t window = static_cast<std::size_t>(threads) * 2;
    std::mutex lock;
    std::condition_variable changed;
    std::size_t next = 0, written = 0;
    bool stop = false, ok = true;

    auto convert = [&](Piece& piece) {
        try {
            piece.bytes.reset(new char[piece.room]);
            const auto held = reading();
            char* out = piece.bytes.get();
            unsigned status = 0;
            for (int i = piece.first; i <= piece.last; ++i) {
                const std::string_view line = lines.GetLineText(i);
                out = zk::sjisToUtf8Buffer(line.data(), static_cast<std::size_t>(EndWithoutNewline(line) - line.data()),
                                           out, status);
                *out++ = '\n';
            }
            piece.size = static_cast<std::size_t>(out - piece.bytes.get());
        } catch (const std::bad_alloc&) {
            piece.failed = true;
        }
    };
    // The converting threads take the pieces in order; this thread writes each as it is done.
    auto work = [&] {
        std::unique_lock<std::mutex> hold(lock);
        for (;;) {
            changed.wait(hold, [&] { return stop || next >= count || next < written + window; });
            if (stop || next >= count)
                return;
            Piece& piece = pieces[next++];
            hold.unlock();
            convert(piece);
            hold.lock();
            piece.done = true;
            changed.notify_all();
        }
    };
    std::vector<std::thread> helpers;
    for (int i = 0; i < threads; ++i) {
        try {
            helpers.emplace_back(work);
        } catch (const std::system_error&) {
            break;
        }
    }
    if (helpers.empty()) {
        for (Piece& piece : pieces) {
            convert(piece);
            ok = !piece.failed && write(piece.bytes.get(), piece.size);
            piece.bytes.reset();
            if (!ok)
                break;
        }
        return ok;
    }
    for (std::size_t i = 0; i < count && ok; ++i) {
        Piece& piece = pieces[i];
        {
            std::unique_lock<std::mutex> hold(lock);
            changed.wait(hold, [&] { return piece.done; });
        }
        ok = !piece.failed && write(piece.bytes.get(), piece.size);
        piece.bytes.reset();
        std::lock_guard<std::mutex> hold(lock);
        written = i + 1;
        if (!ok)
            stop = true;
        changed.notify_all();
    }
    {
        std::lock_guard<std::mutex> hold(lock);
        stop = true;
        changed.notify_all();
    }
    for (std::thread& t : helpers)
        t.join();
    return ok;
}

// ---- The output -----------------------------------------------------------------------------------

namespace {

// Where a piece starting near `at` starts: just after the first LF at or after at - 1, so that every
// piece but the last ends with an LF, which ends a line break however it began. 0 and the size stand.
bool PieceStart(int fd, std::int64_t size, std::int64_t at, std::int64_t& start)
{
    if (at <= 0 || at >= size) {
        start = std::clamp<std::int64_t>(at, 0, size);
        return true;
    }
    char buffer[64 * 1024];
    for (std::int64_t from = at - 1; from < size;) {
        const std::size_t want = static_cast<std::size_t>(std::min<std::int64_t>(sizeof buffer, size - from));
        if (!ReadAllAt(fd, buffer, want, from))
            return false;
        if (const void* nl = std::memchr(buffer, '\n', want)) {
            start = from + (static_cast<const char*>(nl) - buffer) + 1;
            return true;
        }
        from += static_cast<std::int64_t>(want);
    }
    start = size;
    return true;
}

struct OutputPiece {
    std::unique_ptr<CLineList> lines;
    unsigned status = 0;
    std::uint8_t firstLineEnd = kNewlineUnknown;
    bool endsText = false;  // the end-of-text byte is in it
    bool failed = false;
};

// Splits the Shift-JIS text into lines as a file is read: CR CR LF, CR LF, a lone CR and a lone LF are
// one line break each.
void BuildLines(std::string_view text, std::string_view lineEnd, OutputPiece& out)
{
    auto lines = std::make_unique<CLineList>();
    lines->RemoveAll();
    std::size_t breaks = 0;
    for (const char* p = text.data(), *end = p + text.size(); (p = static_cast<const char*>(std::memchr(p, '\n', end - p)));
         ++p)
        ++breaks;
    lines->ReserveLines(breaks + 2);
    lines->ReserveText(text.size() + (breaks + 1) * (lineEnd.size() + 1) + 16);
    std::string joined;
    const char* const begin = text.data();
    const std::size_t size = text.size();
    std::size_t start = 0;
    for (;;) {
        // The line ends at the first CR before its LF, else at the LF.
        const char* nl = static_cast<const char*>(std::memchr(begin + start, '\n', size - start));
        const std::size_t lf = nl ? static_cast<std::size_t>(nl - begin) : size;
        const char* cr = static_cast<const char*>(std::memchr(begin + start, '\r', lf - start));
        const std::size_t stop = cr ? static_cast<std::size_t>(cr - begin) : lf;
        if (stop == size) {
            // The text after the last line break: the last line, empty when the text ends with a break.
            if (!lines->AppendLine(std::string_view(begin + start, size - start))) {
                out.failed = true;
                return;
            }
            break;
        }
        std::size_t breakLength = 1;
        if (begin[stop] == '\r') {
            if (stop + 2 < size && begin[stop + 1] == '\r' && begin[stop + 2] == '\n')
                breakLength = 3;
            else if (stop + 1 < size && begin[stop + 1] == '\n')
                breakLength = 2;
        }
        if (out.firstLineEnd == kNewlineUnknown) {
            out.firstLineEnd = breakLength == 3 ? kNewlineCrCrLf
                               : breakLength == 2 ? kNewlineCrLf
                               : begin[stop] == '\r' ? kNewlineCr
                                                     : kNewlineLf;
        }
        const std::string_view read(begin + start, stop + breakLength - start);
        CLineRecord* record;
        if (lineEnd.empty() || read.substr(stop - start) == lineEnd) {
            record = lines->AppendLine(read);
        } else {
            joined.assign(begin + start, stop - start);
            joined.append(lineEnd);
            record = lines->AppendLine(joined);
        }
        if (!record) {
            out.failed = true;
            return;
        }
        start = stop + breakLength;
    }
    out.lines = std::move(lines);
}

}  // namespace

CommandOutputLines ReadCommandOutput(int fd, std::string_view lineEnd, bool endOfText)
{
    CommandOutputLines result;
    struct stat st {};
    if (fstat(fd, &st) != 0) {
        result.failed = true;
        return result;
    }
    const std::int64_t size = st.st_size;
    if (size <= 0)
        return result;
    const int threads = ConversionThreads();
    const std::int64_t share = std::max<std::int64_t>(
        std::int64_t{1} << 20, std::min<std::int64_t>(static_cast<std::int64_t>(kPieceBytes), size / (threads * 2) + 1));
    const std::size_t count = static_cast<std::size_t>((size + share - 1) / share);
    std::vector<OutputPiece> pieces(count);
    std::atomic<std::size_t> next{0};
    RunOnThreads(std::min<int>(threads, static_cast<int>(count)), [&] {
        for (std::size_t k; (k = next.fetch_add(1)) < count;) {
            OutputPiece& piece = pieces[k];
            try {
                std::int64_t from = 0, to = 0;
                if (!PieceStart(fd, size, static_cast<std::int64_t>(k) * share, from) ||
                    !PieceStart(fd, size, static_cast<std::int64_t>(k + 1) * share, to)) {
                    piece.failed = true;
                    continue;
                }
                if (from >= to)
                    continue;  // within a line that began in an earlier piece
                std::string utf8;
                utf8.resize(static_cast<std::size_t>(to - from));
                if (!ReadAllAt(fd, utf8.data(), utf8.size(), from)) {
                    piece.failed = true;
                    continue;
                }
                if (endOfText) {
                    if (const void* eot = std::memchr(utf8.data(), 0x1A, utf8.size())) {
                        utf8.resize(static_cast<std::size_t>(static_cast<const char*>(eot) - utf8.data()));
                        piece.endsText = true;
                    }
                }
                // In place: Shift-JIS never takes more bytes than the UTF-8 it comes from.
                piece.status = zk::utf8ToSjis(utf8.data(), utf8.size(), utf8);
                BuildLines(utf8, lineEnd, piece);
            } catch (const std::bad_alloc&) {
                piece.failed = true;
                piece.lines.reset();
            } catch (const std::length_error&) {
                piece.failed = true;
                piece.lines.reset();
            }
        }
    });
    for (OutputPiece& piece : pieces) {
        if (piece.failed) {
            result.failed = true;
            result.pieces.clear();
            return result;
        }
        result.status |= piece.status;
        if (result.firstLineEnd == kNewlineUnknown)
            result.firstLineEnd = piece.firstLineEnd;
        if (piece.lines)
            result.pieces.push_back(std::move(piece.lines));
        if (piece.endsText)
            break;
    }
    return result;
}
