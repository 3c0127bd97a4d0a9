// The text that crosses to a shell command and back (command_output.h): a document's lines converted to
// the command's input, and the command's output converted into line lists, each on several threads.
#include "zuka/document/command_output.h"

#include <sched.h>

#include <algorithm>
#include <condition_variable>
#include <cstring>
#include <mutex>
#include <new>
#include <shared_mutex>
#include <string>
#include <system_error>
#include <thread>
#include <utility>

#include "zkutil/zkutil.h"
#include "zuka/text/sjis.h"

namespace {

// A piece of about this much text is converted at a time: large enough that a thread's start and the
// write of the piece cost little beside it, small enough that the threads share a text of a few
// megabytes and that the pieces in flight take little memory.
constexpr std::size_t kPieceBytes = std::size_t{8} << 20;
// The output is read in pieces of about this much: smaller, as the last one is converted only once
// the command has ended.
constexpr std::size_t kOutputPieceBytes = std::size_t{4} << 20;

// Up to `count` threads running `work`: fewer, or none, when the system will not start more.
template <typename Work>
std::vector<std::thread> StartHelpers(int count, const Work& work)
{
    std::vector<std::thread> helpers;
    for (int i = 0; i < count; ++i) {
        try {
            helpers.emplace_back(work);
        } catch (const std::system_error&) {
            break;
        }
    }
    return helpers;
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

bool WriteLinesAsUtf8(const Utf8Sink& write, const CLineList& lines, int first, int last, CLineList::Lock* hold,
                      std::shared_mutex* quiet)
{
    if (first > last)
        return true;
    struct Reading {
        std::shared_lock<std::shared_mutex> quiet;
        std::unique_lock<CLineList::Lock> hold;
    };
    auto reading = [hold, quiet] {
        Reading held;
        if (quiet) held.quiet = std::shared_lock<std::shared_mutex>(*quiet);
        if (hold) held.hold = std::unique_lock<CLineList::Lock>(*hold);
        return held;
    };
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

    // The buffers of pieces written are used again: fresh memory costs more than the conversion.
    std::vector<std::pair<std::unique_ptr<char[]>, std::size_t>> spare;
    auto convert = [&](Piece& piece) {
        try {
            const auto linesHeld = reading();
            // The room the lines take now: what the list held when the pieces were cut may have changed
            // since.
            std::size_t need = 0;
            for (int i = piece.first; i <= piece.last; ++i) {
                const std::string_view line = lines.GetLineText(i);
                need += 3 * static_cast<std::size_t>(EndWithoutNewline(line) - line.data()) + 4;
            }
            piece.room = need;
            {
                std::lock_guard<std::mutex> held(lock);
                for (auto it = spare.begin(); it != spare.end(); ++it)
                    if (it->second >= piece.room) {
                        piece.bytes = std::move(it->first);
                        piece.room = it->second;
                        spare.erase(it);
                        break;
                    }
            }
            if (!piece.bytes) {
                // With room to spare, so that the next pieces fit it too; pages never written cost nothing.
                piece.room += piece.room / 4;
                piece.bytes.reset(new char[piece.room]);
            }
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
    std::vector<std::thread> helpers = StartHelpers(threads, work);
    if (helpers.empty()) {
        for (Piece& piece : pieces) {
            convert(piece);
            ok = !piece.failed && write(piece.bytes.get(), piece.size);
            if (piece.bytes)
                spare.emplace_back(std::move(piece.bytes), piece.room);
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
        std::lock_guard<std::mutex> hold(lock);
        if (piece.bytes)
            spare.emplace_back(std::move(piece.bytes), piece.room);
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
    lines->ReserveText(CLineList::TextRoom(text.size() + (breaks + 1) * lineEnd.size(), breaks + 1) + 16);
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

CommandOutputLines ReadCommandOutput(const Utf8Source& read, std::string_view lineEnd, bool endOfText)
{
    CommandOutputLines result;
    // The text is cut into pieces after a line feed as it is read; helpers convert them while the
    // rest is read, at most a few pieces ahead of them waiting. A piece is converted in the buffer it
    // was read into, and the buffers of pieces done are read into again: fresh memory costs more
    // than the conversion, and a buffer read into is never filled first.
    struct Buffer {
        std::unique_ptr<char[]> bytes;
        std::size_t room = 0;
    };
    struct Job {
        Buffer buffer;
        std::size_t size = 0;
        OutputPiece piece;
    };
    std::vector<std::unique_ptr<Job>> jobs;
    std::vector<Buffer> spare;  // under lock
    std::mutex lock;
    std::condition_variable changed;
    std::size_t next = 0, done = 0;
    bool finished = false;
    const int threads = ConversionThreads();
    const std::size_t window = static_cast<std::size_t>(threads) * 2;
    auto convert = [&](Job& job) {
        OutputPiece& piece = job.piece;
        char* const text = job.buffer.bytes.get();
        std::size_t size = job.size;
        try {
            if (endOfText) {
                if (const void* eot = std::memchr(text, 0x1A, size)) {
                    size = static_cast<std::size_t>(static_cast<const char*>(eot) - text);
                    piece.endsText = true;
                }
            }
            // In place: Shift-JIS never takes more bytes than the UTF-8 it comes from.
            size = static_cast<std::size_t>(zk::utf8ToSjisBuffer(text, size, text, piece.status) - text);
            BuildLines(std::string_view(text, size), lineEnd, piece);
        } catch (const std::bad_alloc&) {
            piece.failed = true;
            piece.lines.reset();
        } catch (const std::length_error&) {
            piece.failed = true;
            piece.lines.reset();
        }
    };
    // A buffer of at least `room` bytes: a spare one, else a new one.
    auto take = [&](std::size_t room) {
        {
            std::lock_guard<std::mutex> hold(lock);
            for (auto it = spare.begin(); it != spare.end(); ++it)
                if (it->room >= room) {
                    Buffer buffer = std::move(*it);
                    spare.erase(it);
                    return buffer;
                }
        }
        Buffer buffer;
        buffer.bytes.reset(new char[room]);
        buffer.room = room;
        return buffer;
    };
    auto work = [&] {
        std::unique_lock<std::mutex> hold(lock);
        for (;;) {
            changed.wait(hold, [&] { return next < jobs.size() || finished; });
            if (next >= jobs.size())
                return;
            Job& job = *jobs[next++];
            hold.unlock();
            convert(job);
            hold.lock();
            spare.push_back(std::move(job.buffer));
            ++done;
            changed.notify_all();
        }
    };
    std::vector<std::thread> helpers = StartHelpers(threads, work);
    // Hands a piece to the helpers, or converts it here when there are none; false when memory ran out.
    auto hand = [&](Buffer&& buffer, std::size_t size) {
        std::unique_ptr<Job> job;
        try {
            job = std::make_unique<Job>();
            job->buffer = std::move(buffer);
            job->size = size;
            if (helpers.empty()) {
                convert(*job);
                spare.push_back(std::move(job->buffer));
                jobs.push_back(std::move(job));
                return true;
            }
            std::unique_lock<std::mutex> hold(lock);
            changed.wait(hold, [&] { return jobs.size() < done + window; });
            jobs.push_back(std::move(job));
        } catch (const std::bad_alloc&) {
            return false;
        }
        changed.notify_all();
        return true;
    };
    bool ok = true;
    try {
        Buffer buffer = take(kOutputPieceBytes);
        std::size_t have = 0;
        for (;;) {
            if (have == buffer.room) {
                // A line longer than a piece.
                Buffer larger = take(buffer.room * 2);
                std::memcpy(larger.bytes.get(), buffer.bytes.get(), have);
                std::swap(buffer, larger);
                std::lock_guard<std::mutex> hold(lock);
                spare.push_back(std::move(larger));
            }
            const std::ptrdiff_t n = read(buffer.bytes.get() + have, buffer.room - have);
            if (n < 0) {
                ok = false;
                break;
            }
            have += static_cast<std::size_t>(n);
            if (n == 0 || have >= kOutputPieceBytes) {
                // Every piece but the last ends after a line feed, which ends any line break.
                const void* nl = n == 0 ? nullptr : memrchr(buffer.bytes.get(), '\n', have);
                const std::size_t cut =
                    n == 0 ? have : nl ? static_cast<std::size_t>(static_cast<const char*>(nl) - buffer.bytes.get()) + 1 : 0;
                if (cut > 0) {
                    Buffer rest = take(std::max(kOutputPieceBytes, (have - cut) * 2));
                    std::memcpy(rest.bytes.get(), buffer.bytes.get() + cut, have - cut);
                    if (!hand(std::move(buffer), cut)) {
                        ok = false;
                        break;
                    }
                    buffer = std::move(rest);
                    have -= cut;
                }
            }
            if (n == 0)
                break;
        }
    } catch (const std::bad_alloc&) {
        ok = false;
    }
    {
        std::lock_guard<std::mutex> hold(lock);
        finished = true;
        changed.notify_all();
    }
    for (std::thread& t : helpers)
        t.join();
    if (!ok) {
        result.failed = true;
        return result;
    }
    for (std::unique_ptr<Job>& job : jobs) {
        OutputPiece& piece = job->piece;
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
