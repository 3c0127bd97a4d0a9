// Random inserts, deletes and replacements applied both to a line list and to a plain vector of
// strings; after every step the two must hold the same lines. The same for the gap array that holds
// the line records, against a vector of the same values.
#include <gtest/gtest.h>

#include <random>

#include "text_doubles.h"
#include "zuka/text/gap_array.h"

namespace {

// The content and its line end are kept apart because positions count within the content, while
// the list is fed and compared with the two joined.
struct ModelLine {
    std::string content;
    std::string newline;
    std::string Text() const { return content + newline; }
};

// The reference the list is checked against, written plainly enough to be trusted by reading. Its
// last line has an empty newline and the lines before it have a line end; both Insert and Delete
// keep that.
class Model {
public:
    std::vector<ModelLine> lines;

    // Splits at CR CR LF, CR LF, lone CR and lone LF.
    static std::vector<std::string> Pieces(const std::string& text)
    {
        // Starts with one empty piece, so the result is never empty and holds one more piece than
        // the text has line ends: "a\r\n" gives "a" and "".
        std::vector<std::string> pieces(1);
        for (std::size_t i = 0; i < text.size(); ++i) {
            if (text[i] != '\r' && text[i] != '\n') {
                pieces.back().push_back(text[i]);
                continue;
            }
            // The longest line end is tried first, since CR CR LF would otherwise count as a lone
            // CR and a CR LF. "\r\r" without an LF is two line ends. Near the end of the text
            // compare takes just the characters left, so it cannot read past it.
            if (text.compare(i, 3, "\r\r\n") == 0)
                i += 2;
            else if (text.compare(i, 2, "\r\n") == 0)
                i += 1;
            pieces.emplace_back();
        }
        return pieces;
    }

    TextPos Insert(TextPos at, const std::string& text, const std::string& newline)
    {
        ModelLine& line = lines[static_cast<std::size_t>(at.line)];
        const std::string prefix = line.content.substr(0, static_cast<std::size_t>(at.offset));
        const std::string suffix = line.content.substr(static_cast<std::size_t>(at.offset));
        const std::vector<std::string> pieces = Pieces(text);
        // No line end in the text: the line keeps its own newline and only the content grows.
        if (pieces.size() == 1) {
            line.content = prefix + text + suffix;
            return {at.line, at.offset + static_cast<int>(text.size())};
        }
        std::vector<ModelLine> added;
        // Whatever line end the text had at this place, the new line gets the list's configured
        // one.
        added.push_back({prefix + pieces.front(), newline});
        for (std::size_t i = 1; i + 1 < pieces.size(); ++i)
            added.push_back({pieces[i], newline});
        // The tail of the split line keeps the old line end, so splitting the last line leaves the
        // new last line without one. It has to be read here, because `line` refers into the vector
        // and the erase below ends its life.
        added.push_back({pieces.back() + suffix, line.newline});
        lines.erase(lines.begin() + at.line);
        lines.insert(lines.begin() + at.line, added.begin(), added.end());
        return {at.line + static_cast<int>(pieces.size()) - 1, static_cast<int>(pieces.back().size())};
    }

    // `end` lies inside a line's text or just after its line end.
    std::string Delete(TextPos start, TextPos end)
    {
        if (end.line + 1 < static_cast<int>(lines.size()) &&
            end.offset == static_cast<int>(lines[static_cast<std::size_t>(end.line)].Text().size()) && end.offset != 0)
            end = {end.line + 1, 0};
        // Tested only after the end has been moved, so an empty or reversed range removes nothing.
        if (!(start < end))
            return {};
        ModelLine& first = lines[static_cast<std::size_t>(start.line)];
        // Both offsets now lie within the content, so the line end is not touched.
        if (start.line == end.line) {
            std::string removed = first.content.substr(static_cast<std::size_t>(start.offset),
                                                       static_cast<std::size_t>(end.offset - start.offset));
            first.content.erase(static_cast<std::size_t>(start.offset), removed.size());
            return removed;
        }
        // Each line end removed is reported as a single "\n", whatever bytes the line held.
        std::string removed = first.content.substr(static_cast<std::size_t>(start.offset)) + "\n";
        for (int i = start.line + 1; i < end.line; ++i)
            removed += lines[static_cast<std::size_t>(i)].content + "\n";
        const ModelLine& last = lines[static_cast<std::size_t>(end.line)];
        removed += last.content.substr(0, static_cast<std::size_t>(end.offset));
        ModelLine joined{first.content.substr(0, static_cast<std::size_t>(start.offset)) +
                             last.content.substr(static_cast<std::size_t>(end.offset)),
                         last.newline};
        // The start line survives the erase and keeps its index, so it can be overwritten next.
        lines.erase(lines.begin() + start.line + 1, lines.begin() + end.line + 1);
        lines[static_cast<std::size_t>(start.line)] = joined;
        return removed;
    }

    // Both offsets must lie within the content and start must not come after end; unlike Delete,
    // it does not move an end that lies past a line end.
    std::string Range(TextPos start, TextPos end) const
    {
        if (start.line == end.line)
            return lines[static_cast<std::size_t>(start.line)].content.substr(
                static_cast<std::size_t>(start.offset), static_cast<std::size_t>(end.offset - start.offset));
        std::string out = lines[static_cast<std::size_t>(start.line)].content.substr(static_cast<std::size_t>(start.offset)) + "\n";
        for (int i = start.line + 1; i < end.line; ++i)
            out += lines[static_cast<std::size_t>(i)].content + "\n";
        return out + lines[static_cast<std::size_t>(end.line)].content.substr(0, static_cast<std::size_t>(end.offset));
    }

    // Includes each line's own line end bytes, so the comparison also catches a wrong kind of line
    // end.
    std::vector<std::string> Texts() const
    {
        std::vector<std::string> texts;
        for (const ModelLine& line : lines)
            texts.push_back(line.Text());
        return texts;
    }
};

class RandomEdits {
public:
    explicit RandomEdits(unsigned seed) : m_rng(seed) {}

    // Uniform over 0 to n - 1; n must be at least 1.
    int Below(int n) { return std::uniform_int_distribution<int>(0, n - 1)(m_rng); }

    std::string Text(int maxPieces)
    {
        // Neighbouring pieces can merge: "\r" followed by "\r\n" makes one CR CR LF. The two-byte
        // characters count as two offsets, so an edit can fall between their bytes, and the second
        // byte of the last one is an ASCII backslash.
        static const char* const kPieces[] = {"a", "b", "xyz", " ", "\t", "\r", "\n", "\r\n", "\r\r\n",
                                              "\x82\xa0" /* あ */, "\x83\x5c" /* ソ */};
        std::string text;
        const int count = Below(maxPieces + 1);
        for (int i = 0; i < count; ++i)
            text += kPieces[Below(static_cast<int>(std::size(kPieces)))];
        return text;
    }

    // A place inside a line's text (before its line end).
    TextPos InsidePos(const Model& model)
    {
        const int line = Below(static_cast<int>(model.lines.size()));
        // The added 1 lets the offset be the end of the content, and gives an empty line its one
        // place, 0.
        return {line, Below(static_cast<int>(model.lines[static_cast<std::size_t>(line)].content.size()) + 1)};
    }

    // A range whose end may also lie just after a line end.
    std::pair<TextPos, TextPos> Range(const Model& model)
    {
        TextPos a = InsidePos(model);
        TextPos b = InsidePos(model);
        // Done before the ordering, so the moved position may turn out to be the start of the
        // range.
        if (Below(4) == 0)
            b.offset = static_cast<int>(model.lines[static_cast<std::size_t>(b.line)].Text().size());
        if (b < a)
            std::swap(a, b);
        if (a.offset > static_cast<int>(model.lines[static_cast<std::size_t>(a.line)].content.size()))
            a.offset = static_cast<int>(model.lines[static_cast<std::size_t>(a.line)].content.size());
        return {a, b};
    }

private:
    std::mt19937 m_rng;
};

TEST(LineListRandom, AgreesWithAPlainModel)
{
    const std::uint8_t codes[] = {kNewlineCrLf, kNewlineLf, kNewlineCrCrLf, kNewlineCr};
    for (unsigned seed = 1; seed <= 4; ++seed) {
        RandomEdits random(seed);
        ListFixture f;
        // Seeds 1 to 4 pick indexes 1, 2, 3 and 0, so each code gets one run.
        f.owner.newlineCode = codes[seed % 4];
        const std::string newline(NewlineBytesOf(f.owner.newlineCode));
        Model model;
        // Starts with all four line ends side by side, an empty line, and a last line without a
        // line end.
        model.lines = {{"first", "\r\n"}, {"second", "\n"}, {"third", "\r"}, {"", "\r\r\n"}, {"last", ""}};
        f.list.RemoveAll();
        for (const ModelLine& line : model.lines)
            f.list.AppendLine(line.Text());

        for (int step = 0; step < 3000; ++step) {
            // Of ten steps, on average four insert, four delete, one replaces and one only reads.
            const int kind = random.Below(10);
            if (kind < 4) {
                const TextPos at = random.InsidePos(model);
                const std::string text = random.Text(random.Below(20) == 0 ? 40 : 6);
                // Goes in as the place to insert and comes back as the end of the inserted text.
                TextPos pos = at;
                ASSERT_TRUE(f.list.InsertText(&pos, text));
                const TextPos expected = text.empty() ? at : model.Insert(at, text, newline);
                ASSERT_EQ(pos, expected) << "step " << step;
            } else if (kind < 8) {
                const auto [start, end] = random.Range(model);
                std::string removed;
                ASSERT_TRUE(f.list.DeleteText(start, end, &removed));
                // The model's own deletion happens inside this check, so removing the check would
                // let the two drift apart.
                ASSERT_EQ(removed, model.Delete(start, end)) << "step " << step;
            } else if (kind < 9) {
                const auto [start, end] = random.Range(model);
                const std::string text = random.Text(4);
                std::string removed;
                TextPos newEnd;
                ASSERT_TRUE(f.list.ReplaceText(start, end, &newEnd, text, &removed));
                ASSERT_EQ(removed, model.Delete(start, end)) << "step " << step;
                // Must follow the model's deletion, since the text goes into the joined line. The
                // start stays valid because nothing before it changes.
                ASSERT_EQ(newEnd, text.empty() ? start : model.Insert(start, text, newline)) << "step " << step;
            } else {
                auto [start, end] = random.Range(model);
                // Range takes no position past the content, so such an end is pulled back first.
                end.offset = std::min(end.offset, static_cast<int>(model.lines[static_cast<std::size_t>(end.line)].content.size()));
                if (end < start)
                    end = start;
                std::string out;
                f.list.GetText(start, end, &out, false);
                ASSERT_EQ(out, model.Range(start, end)) << "step " << step;
            }
            ASSERT_EQ(Lines(f.list), model.Texts()) << "step " << step;
            ASSERT_TRUE(model.lines.back().newline.empty());
        }
        EXPECT_TRUE(AllViewsZeroTerminated(f.list));
        // Equal bytes do not show where a record takes its line end to begin, so its length is
        // compared as well.
        for (int i = 0; i < f.list.GetLineCount(); ++i)
            EXPECT_EQ(f.list.GetLineNode(i)->NewlineLength(),
                      static_cast<int>(model.lines[static_cast<std::size_t>(i)].newline.size()));
    }
}

// A value of the size of a line record whose every field shows where it came from.
struct Slot16 {
    // Counted from 1, so a fresh value differs from an empty Slot16{}.
    std::uint64_t id;
    std::uint32_t step;
    std::uint32_t check;
    bool operator==(const Slot16&) const = default;
};

void ExpectSame(const GapArray<Slot16>& array, const std::vector<Slot16>& model, int step)
{
    ASSERT_EQ(array.size(), model.size()) << "step " << step;
    ASSERT_GE(array.capacity(), array.size());
    for (std::size_t i = 0; i < model.size(); ++i)
        ASSERT_EQ(array[i], model[i]) << "step " << step << " index " << i;
    // Walks the array again by iterator, as indexing and iteration each have to get across the
    // gap.
    std::vector<Slot16> walked;
    for (const Slot16& value : array)
        walked.push_back(value);
    ASSERT_EQ(walked, model) << "step " << step;
    if (!model.empty()) {
        ASSERT_EQ(array.back(), model.back());
    }
}

TEST(GapArray, AgreesWithAVectorUnderRandomEdits)
{
    for (unsigned seed = 1; seed <= 6; ++seed) {
        std::mt19937 rng(seed);
        // n must not be 0.
        auto below = [&rng](std::size_t n) { return static_cast<std::size_t>(rng() % n); };
        GapArray<Slot16> array, spare;
        std::vector<Slot16> model, spareModel;
        std::uint64_t next = 0;
        auto fresh = [&](int step) {
            ++next;
            // The check follows from the id, cut to 32 bits: id 1 gives 2654435761 and id 2 gives
            // 1013904226.
            return Slot16{next, static_cast<std::uint32_t>(step), static_cast<std::uint32_t>(next * 2654435761u)};
        };
        for (int step = 0; step < 4000; ++step) {
            const std::size_t size = model.size();
            // Branches that need a value are passed over when the array is empty: kinds 8 to 11
            // then append, and 15 and 16 swap with the spare.
            const std::size_t kind = below(20);
            if (kind < 6) {
                // 1..n copies at any place, the ends included; now and then many at once, past the gap.
                const std::size_t at = below(size + 1);
                const std::size_t count = 1 + below(below(10) == 0 ? 200 : 4);
                const Slot16 value = fresh(step);
                array.insert(at, count, value);
                model.insert(model.begin() + static_cast<std::ptrdiff_t>(at), count, value);
            } else if (kind < 8) {
                // One value, written through the reference handed back.
                const std::size_t at = below(size + 1);
                Slot16& placed = array.insert(at, Slot16{});
                // If the reference did not lead to the new slot, the array would still hold zeros
                // there and the comparison would fail.
                placed = fresh(step);
                model.insert(model.begin() + static_cast<std::ptrdiff_t>(at), placed);
            } else if (kind < 12 && size > 0) {
                const std::size_t first = below(size + 1);
                // Removes up to 30 values and never goes past the end; when first equals size the
                // range is empty, which must change nothing.
                const std::size_t last = first + below(std::min<std::size_t>(size - first, 30) + 1);
                array.erase(first, last);
                model.erase(model.begin() + static_cast<std::ptrdiff_t>(first), model.begin() + static_cast<std::ptrdiff_t>(last));
            } else if (kind < 15) {
                for (std::size_t n = 1 + below(8); n > 0; --n) {
                    const Slot16 value = fresh(step);
                    array.push_back(value);
                    model.push_back(value);
                }
            } else if (kind < 16 && size > 0) {
                array.pop_back();
                model.pop_back();
            } else if (kind < 17 && size > 0) {
                // Writes through the index land on the value the model has there.
                const std::size_t at = below(size);
                array[at].check ^= 0x5a5a;
                model[at].check ^= 0x5a5a;
            } else if (kind < 18) {
                // The spare is not compared while set aside, so damage to it shows after a later
                // swap or in the check after the loop.
                array.swap(spare);
                model.swap(spareModel);
            } else if (kind < 19) {
                // May ask for less than the present capacity; either way the values must stay as
                // they are.
                array.reserve(size + below(100));
            } else if (below(8) == 0) {
                // Reached in about one step of 160, so the arrays have time to grow between
                // clears.
                array.clear();
                model.clear();
            }
            ExpectSame(array, model, step);
        }
        ExpectSame(spare, spareModel, -1);
        GapArray<Slot16> moved = std::move(array);
        ExpectSame(moved, model, -1);
        // The source of a move must be left empty, with an empty range to iterate.
        EXPECT_EQ(array.size(), 0u);
        EXPECT_EQ(array.begin(), array.end());
    }
}

TEST(GapArray, AppendsGrowGeometricallyAndReserveHoldsTheBuffer)
{
    // The reader's appends: a million values in a few dozen reallocations at most.
    GapArray<Slot16> array;
    int regrowths = 0;
    std::size_t capacity = array.capacity();
    for (std::uint32_t i = 0; i < 1'000'000; ++i) {
        array.push_back(Slot16{i, i, i});
        if (array.capacity() != capacity) {
            ++regrowths;
            capacity = array.capacity();
        }
    }
    // Doubling from a first buffer of 16 would take 17 changes, as 16 * 65536 is 1,048,576;
    // growing by a fixed 1000 values would take 1000.
    EXPECT_LE(regrowths, 20);
    EXPECT_EQ(array[999'999].id, 999'999u);

    // After a reserve the appends up to it, and an insertion before the last value as the reader
    // makes, keep the buffer where it is.
    GapArray<Slot16> reserved;
    // This zero value stays last while the others are inserted before it.
    reserved.push_back(Slot16{});
    reserved.reserve(5000);
    const Slot16* first = &reserved[0];
    // Adds 4999 values to the one there, filling the reserved 5000 exactly. Value i lands at index
    // i - 1, hence id 4999 at index 4998.
    for (std::uint32_t i = 1; i < 5000; ++i)
        reserved.insert(reserved.size() - 1, Slot16{i, 0, 0});
    EXPECT_EQ(&reserved[0], first);
    EXPECT_EQ(reserved.capacity(), 5000u);
    EXPECT_EQ(reserved[4998].id, 4999u);
    EXPECT_EQ(reserved.back().id, 0u);

    // A reserve of many megabytes holds at least what was asked (whole 2 MiB pages), and the whole capacity takes values without a reallocation.
    GapArray<Slot16> large;
    large.push_back(Slot16{0, 0, 0});
    large.reserve(300'000);
    ASSERT_GE(large.capacity(), 300'000u);
    const Slot16* start = &large[0];
    // Read back rather than assumed: 300,000 values of 16 bytes are 4,800,000 bytes, not a whole
    // number of 2 MiB pages, so there may be more room than asked for.
    const std::size_t room = large.capacity();
    for (std::uint32_t i = 1; i < room; ++i)
        large.insert(large.size() - 1, Slot16{i, i, ~i});
    EXPECT_EQ(&large[0], start);
    EXPECT_EQ(large.capacity(), room);
    for (std::uint32_t i = 1; i < room; ++i)
        ASSERT_EQ(large[i - 1], (Slot16{i, i, ~i}));
    EXPECT_EQ(large.back().id, 0u);

    // Swapping with an empty array gives the memory back.
    GapArray<Slot16>().swap(array);
    // The temporary took over the buffer and was destroyed at the end of the statement, leaving
    // the array with the temporary's empty state.
    EXPECT_EQ(array.capacity(), 0u);
}

}  // namespace
