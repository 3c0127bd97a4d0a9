// Comparing two documents line by line (compare.h): the lines' equality and hashes under the compare
// options, the shared runs found between the two, the marks of every line, the count and text of the
// differences, and the look-ups and take-overs of the view's navigation.
#include "zuka/document/compare.h"

#include <algorithm>
#include <cstdio>

#include "zuka/document/doc_services.h"
#include "zuka/text/line_list.h"
#include "zuka/text/sjis.h"

namespace {

// The bytes are Shift-JIS, written as hex escapes. An escape takes in every hex digit that follows
// it, so a plain trail character such as the "r" after \x8a may stand unescaped only because it is
// no hex digit.
constexpr char kMsgSelfCompare[] =  // 同一文書の比較はできません。
    "\x93\xaf\x88\xea\x95\xb6\x8f\x91\x82\xcc\x94\xe4\x8ar\x82\xcd\x82\xc5\x82\xab\x82\xdc\x82\xb9\x82\xf1\x81\x42";
constexpr char kMsgComparing[] =  // 文書比較中です。。。
    "\x95\xb6\x8f\x91\x94\xe4\x8ar\x92\x86\x82\xc5\x82\xb7\x81\x42\x81\x42\x81\x42";
constexpr char kMsgNoDifference[] =  // 不一致個所はありません。
    "\x95s\x88\xea\x92v\x8c\xc2\x8f\x8a\x82\xcd\x82\xa0\x82\xe8\x82\xdc\x82\xb9\x82\xf1\x81\x42";
// Used as a snprintf format with one int, so the single %d has to stay. CompareWith formats it
// into 64 bytes, which a longer text must still fit.
constexpr char kMsgDifferences[] =  // %d 個所の差違があります。
    "%d \x8c\xc2\x8f\x8a\x82\xcc\x8d\xb7\x88\xe1\x82\xaa\x82\xa0\x82\xe8\x82\xdc\x82\xb7\x81\x42";
constexpr char kMsgNothingCommon[] =  // 一致個所がまったくありません。
    "\x88\xea\x92v\x8c\xc2\x8f\x8a\x82\xaa\x82\xdc\x82\xc1\x82\xbd\x82\xad\x82\xa0\x82\xe8\x82\xdc\x82\xb9\x82\xf1\x81\x42";
constexpr char kMsgTooManyDifferences[] =  // 差違が多すぎて処理できません。
    "\x8d\xb7\x88\xe1\x82\xaa\x91\xbd\x82\xb7\x82\xac\x82\xc4\x8f\x88\x97\x9d\x82\xc5\x82\xab\x82\xdc\x82\xb9\x82\xf1\x81\x42";

// The path record of the second pass may take at most this many bytes.
constexpr long long kMaxPathRecordBytes = 100'000'000;

// Multiplier of the line hash: "ab" gives 97 * 8353 + 98 = 810339. Both documents are hashed
// afresh in each comparison, so the value matters only within a run.
constexpr std::uint32_t kHashFactor = 8353;

// Yields a line as the comparison sees it, one byte value at a time: blanks skipped or folded, single
// bytes lower-cased, a double-byte character as its two bytes unchanged. Hashing reads a tab as a blank
// where a run of blanks counts as one, so that lines equal in that mode hash alike.
class CompareUnits {
public:
    // Keeps only a view of the text, which must outlive the object. tabAsBlank has an effect only
    // in the kRunsAsOne mode.
    CompareUnits(std::string_view text, LineCompareMode mode, bool tabAsBlank)
        : m_text(text), m_mode(mode), m_tabAsBlank(tabAsBlank) {}

    // Returns false once the text is used up, leaving *unit unset. In the kIgnore mode a line of
    // blanks alone therefore yields nothing, just like an empty line.
    bool Next(unsigned char* unit) {
        // A held trail byte goes out before anything else is read, and untouched: 0x83 0x41 keeps
        // its 0x41, which taken alone would be lower-cased to 0x61.
        if (m_pendingTrail >= 0) {
            *unit = static_cast<unsigned char>(m_pendingTrail);
            m_pendingTrail = -1;
            return true;
        }
        while (m_pos < m_text.size()) {
            auto c = static_cast<unsigned char>(m_text[m_pos++]);
            if (c == ' ' || c == '\t') {
                if (m_mode.blanks == LineCompareMode::kIgnore) continue;
                if (m_mode.blanks == LineCompareMode::kRunsAsOne) {
                    // A run is represented by its first blank, so "a  b" equals "a b". Blanks at
                    // the start or end of a line still count as one unit, so " a" differs from
                    // "a".
                    if (m_afterBlank) continue;
                    m_afterBlank = true;
                    *unit = m_tabAsBlank ? ' ' : c;
                    return true;
                }
                *unit = c;
                return true;
            }
            m_afterBlank = false;
            if (m_mode.ignoreCase) {
                // A lead byte at the end of the text, or before a zero byte, has no trail to
                // protect and goes out as a single unit.
                if (IsSjisLeadByte(c) && m_pos < m_text.size() && m_text[m_pos] != 0) {
                    m_pendingTrail = static_cast<unsigned char>(m_text[m_pos++]);
                } else if (c >= 'A' && c <= 'Z') {
                    c = static_cast<unsigned char>(c - 'A' + 'a');
                }
            }
            *unit = c;
            return true;
        }
        return false;
    }

private:
    std::string_view m_text;
    LineCompareMode m_mode;
    bool m_tabAsBlank;
    std::size_t m_pos = 0;
    // An int, so that -1 can mean "none" beside all 256 byte values.
    int m_pendingTrail = -1;
    bool m_afterBlank = false;
};

bool IsExact(LineCompareMode mode) { return mode.blanks == LineCompareMode::kExact && !mode.ignoreCase; }

// A line number without a record reads as an empty text, so callers need no null check.
std::string_view LineText(const CLineList& lines, int line) {
    const CLineRecord* record = lines.GetLineNode(line);
    return record ? record->TextWithoutNewline() : std::string_view();
}

// A document of one empty line has nothing to compare.
bool IsBlankDocument(const CLineList& lines) { return lines.GetLineCount() < 2 && LineText(lines, 0).empty(); }

// Adds bits to the lines of a half-open range and keeps those already set. Lines without a record
// are skipped, which lets MarkLines name the line just past the end of a text.
void OrMarkBits(CLineList& lines, int first, int end, std::uint16_t bits) {
    for (int line = first; line < end; ++line) {
        if (CLineRecord* record = lines.GetLineNode(line)) {
            record->SetMarkBits(static_cast<std::uint16_t>(record->GetMarkBits() | bits));
        }
    }
}

// Turns a 0-based half-open range into the 1-based inclusive form of diff: 4 to 5 gives "5", 4 to
// 7 gives "5,7". The range must not be empty.
std::string RangeText(int first, int end) {
    char buffer[32];
    if (end - first == 1) {
        std::snprintf(buffer, sizeof buffer, "%d", first + 1);
    } else {
        std::snprintf(buffer, sizeof buffer, "%d,%d", first + 1, end);
    }
    return buffer;
}

// The document's last line carries no line end of its own, so "[EOF]" and a newline are put after
// it; otherwise the next diff line would run on from it.
void AppendLines(std::string& out, const CLineList& lines, int first, int end, const char* prefix) {
    int count = lines.GetLineCount();
    for (int line = first; line < end && line < count; ++line) {
        out += prefix;
        out += lines.GetLineNode(line)->Text();
        if (line == count - 1) out += "[EOF]\n";
    }
}

// The two middles as sequences A (the shorter) and B, with the hashes of their lines; element x of a
// sequence is line head + x of its document.
class MiddleSequences {
public:
    // Hashes each line once up front, as the search compares the same lines many times. The lists
    // are held by reference and must not change while the object is in use, or the hashes go
    // stale.
    MiddleSequences(const CLineList& a, const CLineList& b, int head, int m, int n, LineCompareMode mode)
        : m_a(a), m_b(b), m_head(head), m_mode(mode) {
        m_hashA.reserve(static_cast<std::size_t>(m));
        m_hashB.reserve(static_cast<std::size_t>(n));
        for (int x = 0; x < m; ++x) m_hashA.push_back(CompareLineHash(LineText(a, head + x), mode));
        for (int y = 0; y < n; ++y) m_hashB.push_back(CompareLineHash(LineText(b, head + y), mode));
    }

    // Unequal hashes settle most pairs without touching the text; equal ones may be a collision,
    // so the lines themselves decide. This relies on equal lines always hashing alike under the
    // mode.
    bool Equal(int x, int y) const {
        return m_hashA[static_cast<std::size_t>(x)] == m_hashB[static_cast<std::size_t>(y)] &&
               CompareLinesEqual(LineText(m_a, m_head + x), LineText(m_b, m_head + y), m_mode);
    }

private:
    const CLineList& m_a;
    const CLineList& m_b;
    int m_head;
    LineCompareMode m_mode;
    std::vector<std::uint32_t> m_hashA, m_hashB;
};

// One run found by the walk back: its start in A and in B.
struct Snake {
    // x and y are indices into the middles, not document lines; CompareMiddle adds the head back.
    int x, y, count;
};

// The O(NP) algorithm over A (length m) and B (length n >= m). Returns false when the path record would
// be too large; otherwise the runs of one shortest edit script, last run first.
bool FindRuns(const MiddleSequences& seq, int m, int n, std::vector<Snake>* runs) {
    // Diagonal k holds the points with y - x = k, and the end point (m, n) lies on diagonal delta.
    // The steps read k from -m - 1 to n + 1, which the offset maps to 0 .. m + n + 2, hence the m
    // + n + 3 entries.
    const int delta = n - m;
    const int offset = m + 1;
    std::vector<int> fp(static_cast<std::size_t>(m + n + 3), -1);
    auto at = [&](int k) -> int& { return fp[static_cast<std::size_t>(k + offset)]; };
    // Follows equal lines from (y - k, y) as far as they go and stores the y reached; x need not
    // be stored, being y - k.
    auto slide = [&](int k, int y) {
        int x = y - k;
        while (x < m && y < n && seq.Equal(x, y)) ++x, ++y;
        at(k) = y;
    };

    // First pass: only the furthest points, to learn P.
    int p = -1;
    // P is the number of lines of A left unpaired, so it is at most m and the loop ends. With A =
    // a b and B = a c b, delta is 1: diagonal 0 slides to y = 1, diagonal 1 starts at y = 2 and
    // slides to 3 = n, so P is 0.
    do {
        ++p;
        // The order matters: each diagonal needs its neighbour farther from delta already moved in
        // this step and the one nearer delta still from the step before. Diagonal delta goes last,
        // as it needs both neighbours from this step.
        for (int k = -p; k < delta; ++k) slide(k, std::max(at(k - 1) + 1, at(k + 1)));
        for (int k = delta + p; k > delta; --k) slide(k, std::max(at(k - 1) + 1, at(k + 1)));
        slide(delta, std::max(at(delta - 1) + 1, at(delta + 1)));
    } while (at(delta) != n);
    const int bigP = p;

    // Diagonals -P - 1 to delta + P + 1, one more on each side than the steps write. The product
    // is taken in 64 bits, as it can exceed an int for large texts.
    const long long diagonals = static_cast<long long>(delta) + 2LL * bigP + 3;
    if ((static_cast<long long>(bigP) + 7) / 8 * diagonals > kMaxPathRecordBytes) return false;

    // Second pass: the same steps, recording for every step p and diagonal k whether the furthest point
    // came from diagonal k + 1.
    const std::size_t rowBytes = static_cast<std::size_t>(bigP / 8 + 1);
    std::vector<std::uint8_t> fromAbove(static_cast<std::size_t>(diagonals) * rowBytes, 0);
    // Gives the index of the byte; the bit within it is step % 8. With P = 10 a diagonal has 2
    // bytes, so k = 0 at step 9 is byte 11 * 2 + 1 = 23, bit 1.
    auto bitIndex = [&](int k, int step) {
        return static_cast<std::size_t>(k + bigP + 1) * rowBytes + static_cast<std::size_t>(step / 8);
    };
    // The second pass has to start from the same state as the first, or its choices would not
    // belong to the path that led to P.
    std::fill(fp.begin(), fp.end(), -1);
    auto step = [&](int k, int stepP) {
        int fromBelow = at(k - 1) + 1, above = at(k + 1);
        // On a tie the point counts as coming from below. The y is the same either way, but the
        // walk back must follow the choice recorded here.
        if (above > fromBelow) {
            fromAbove[bitIndex(k, stepP)] |= static_cast<std::uint8_t>(1u << (stepP % 8));
            slide(k, above);
        } else {
            slide(k, fromBelow);
        }
    };
    for (p = 0; p <= bigP; ++p) {
        for (int k = -p; k < delta; ++k) step(k, p);
        for (int k = delta + p; k > delta; --k) step(k, p);
        step(delta, p);
    }

    // Walk back from the end along the recorded choices.
    int k = delta, y = n;
    p = bigP;
    // At y = 0 no line of B is left to pair, so whatever remains of A lies before the first run.
    // In the example of A = a b, B = a c b, the walk yields {1, 2, 1} and then {0, 0, 1}.
    while (p >= 0 && y >= 1) {
        if (k < -bigP - 1 || k > delta + bigP + 1) break;  // never off the recorded diagonals
        int x = y - k;
        if (x < 0) break;
        int count = 0;
        while (x >= 1 && y >= 1 && seq.Equal(x - 1, y - 1)) --x, --y, ++count;
        if (count > 0) runs->push_back({x, y, count});
        if (y < 1) break;
        bool above = (fromAbove[bitIndex(k, p)] >> (p % 8)) & 1u;
        // Coming from k + 1 leaves y alone and lowers x by one: a line of A without a partner.
        // Below delta that neighbour dates from the step before, so p drops; at or above delta it
        // belongs to the same step.
        if (above) {
            if (k < delta) --p;
            ++k;
        } else {
            // Coming from k - 1 lowers y by one and leaves x alone: a line of B without a partner.
            // Here p drops only above delta, mirroring the order in which the diagonals were
            // filled.
            if (k > delta) --p;
            --k;
            --y;
        }
    }
    return true;
}

}  // namespace

// When both blank options are set, ignoring blanks wins over counting runs as one.
LineCompareMode LineCompareMode::FromFindOptions(DWORD findOptions) {
    LineCompareMode mode;
    if (findOptions & kFindCompareIgnoreBlanks) {
        mode.blanks = kIgnore;
    } else if (findOptions & kFindCompareBlankRuns) {
        mode.blanks = kRunsAsOne;
    }
    mode.ignoreCase = (findOptions & kFindCompareIgnoreCase) != 0;
    return mode;
}

bool CompareLinesEqual(std::string_view a, std::string_view b, LineCompareMode mode) {
    if (IsExact(mode)) return a == b;
    // Lower-casing keeps the length, so with blanks exact a different length already means
    // different lines. In the other blank modes lengths say nothing.
    if (mode.blanks == LineCompareMode::kExact && a.size() != b.size()) return false;
    CompareUnits left(a, mode, false), right(b, mode, false);
    for (;;) {
        unsigned char u = 0, v = 0;
        bool more = left.Next(&u);
        // Both lines must run out at the same unit; one ending early makes them different even if
        // all units so far agreed.
        if (more != right.Next(&v)) return false;
        if (!more) return true;
        if (u != v) return false;
    }
}

// Hashes the same units that CompareLinesEqual compares, apart from the tab folding, which can
// only make more lines hash alike, never fewer. The sum wraps at 32 bits, which is harmless as it
// does so alike for both documents.
std::uint32_t CompareLineHash(std::string_view line, LineCompareMode mode) {
    std::uint32_t h = 0;
    if (IsExact(mode)) {
        for (char c : line) h = h * kHashFactor + static_cast<unsigned char>(c);
        return h;
    }
    CompareUnits units(line, mode, true);
    unsigned char u = 0;
    while (units.Next(&u)) h = h * kHashFactor + u;
    return h;
}

// Only the partner's side is cleared, so that it keeps no pointer to this object. A partner that
// no longer points back is left alone.
CDocCompare::~CDocCompare() {
    if (m_partner && m_partner->m_partner == this) m_partner->ClearSide();
}

// Undoes the comparison for this side only; unpairing both is up to the caller. Marks outside
// kCompareKeptMarkBits go, so the view has to be redrawn.
void CDocCompare::ClearSide() {
    m_partner = nullptr;
    m_blocks.clear();
    m_headCount = m_tailCount = 0;
    m_host.GetCompareLines().AndMarkBits(kCompareKeptMarkBits);
    m_host.RedrawCompare();
}

// Returns the former partner, or null when there was none. The pointer is saved first, as
// ClearSide resets it.
CDocCompare* CDocCompare::EndCompare() {
    CDocCompare* former = m_partner;
    if (!former) return nullptr;
    if (former->m_partner == this) former->ClearSide();
    ClearSide();
    return former;
}

// Entry i of the one side's list always pairs with entry i of the other's, and the look-ups index
// both alike. Empty runs are therefore dropped from both at once. The partner must be set before
// the call.
void CDocCompare::SetBlocks(const std::vector<MatchingBlock>& runs) {
    m_blocks.clear();
    m_partner->m_blocks.clear();
    for (const MatchingBlock& run : runs) {
        if (run.lineCount <= 0) continue;
        m_blocks.push_back({run.firstHere, run.lineCount});
        m_partner->m_blocks.push_back({run.firstThere, run.lineCount});
    }
}

void CDocCompare::CompareWith(CDocCompare& partner, bool writeText, DWORD findOptions) {
    CLineList& here = m_host.GetCompareLines();
    CLineList& there = partner.m_host.GetCompareLines();
    // Leaves before anything is ended or cleared, so an earlier comparison of either document
    // stays as it is.
    if (IsBlankDocument(here) || IsBlankDocument(there)) return;
    CDocServices& services = m_host.GetCompareServices();
    if (&partner == this) {
        services.SetStatusText(kMsgSelfCompare);
        return;
    }
    // Either document may be paired with a third one; ending both comparisons first frees that one
    // from its marks and its pointer.
    EndCompare();
    partner.EndCompare();
    services.SetStatusText(kMsgComparing);
    const LineCompareMode mode = LineCompareMode::FromFindOptions(findOptions);
    m_partner = &partner;
    partner.m_partner = this;
    // EndCompare clears marks only where there was a partner, so both lists are cleaned here in
    // any case.
    here.AndMarkBits(kCompareKeptMarkBits);
    there.AndMarkBits(kCompareKeptMarkBits);

    const int n1 = here.GetLineCount(), n2 = there.GetLineCount();
    auto equal = [&](int lineHere, int lineThere) {
        return CompareLinesEqual(LineText(here, lineHere), LineText(there, lineThere), mode);
    };

    // The head stops before an empty last line: it stands for the end of a text that ends with a line
    // end, which the tail then pairs with the other end.
    int head = 0;
    while (head < n1 && head < n2) {
        if ((head == n1 - 1 && LineText(here, head).empty()) || (head == n2 - 1 && LineText(there, head).empty())) {
            break;
        }
        if (!equal(head, head)) break;
        ++head;
    }
    m_headCount = partner.m_headCount = head;
    m_tailCount = partner.m_tailCount = 0;

    // Equal texts end in one of two ways: the head took every line, or it stopped before a last
    // line that is the same in both, as with two texts that end with a line end. No marks are set
    // and no diff text is written.
    if ((head == n1 && head == n2) ||
        (n1 == head + 1 && n2 == head + 1 && here.GetLineNode(head)->Text() == there.GetLineNode(head)->Text())) {
        // The one run takes in the equal last line too, so that no gap is left for navigation to find.
        SetBlocks({{0, 0, n1}});
        m_host.RedrawCompare();
        partner.m_host.RedrawCompare();
        services.SetStatusText(kMsgNoDifference);
        return;
    }

    // The runs are gathered in ascending order, head, middle, tail; the binary searches of
    // GetPartnerLine and GetDiffRange depend on it.
    std::vector<MatchingBlock> runs;
    if (head > 0) runs.push_back({0, 0, head});
    if (head != n1 && head != n2) {
        int tail = 0;
        // Limited to what the head left in the shorter text, so that no line falls into both runs.
        const int maxTail = std::min(n1 - head, n2 - head);
        while (tail < maxTail && equal(n1 - 1 - tail, n2 - 1 - tail)) ++tail;
        // Set before CompareMiddle, which takes the bounds of the middle from these members.
        m_tailCount = partner.m_tailCount = tail;
        std::vector<MatchingBlock> middle = CompareMiddle(mode);
        runs.insert(runs.end(), middle.begin(), middle.end());
        if (tail > 0) runs.push_back({n1 - tail, n2 - tail, tail});
    }
    SetBlocks(runs);
    MarkLines();
    if (writeText) m_host.WriteCompareOutput(MakeDiffText());
    m_host.RedrawCompare();
    partner.m_host.RedrawCompare();

    const int count = CountDifferences();
    if (count > 0) {
        char text[64];
        std::snprintf(text, sizeof text, kMsgDifferences, count);
        services.SetStatusText(text);
    } else {
        // A negative count means there is no run at all, that is, no common line was recorded.
        services.SetStatusText(count < 0 ? kMsgNothingCommon : "");
    }
}

// Returns the runs between head and tail in document lines, ascending. It needs the partner and
// both counts in place, and gives an empty list when one of the middles has no lines.
std::vector<MatchingBlock> CDocCompare::CompareMiddle(LineCompareMode mode) const {
    const CLineList& here = m_host.GetCompareLines();
    const CLineList& there = m_partner->m_host.GetCompareLines();
    const int head = m_headCount, tail = m_tailCount;
    const int m1 = here.GetLineCount() - head - tail, m2 = there.GetLineCount() - head - tail;
    std::vector<MatchingBlock> blocks;
    if (m1 <= 0 || m2 <= 0) return blocks;

    // A is the shorter middle; `swapped` when that is the partner's.
    const bool swapped = m1 > m2;
    const int m = std::min(m1, m2), n = std::max(m1, m2);
    MiddleSequences seq(swapped ? there : here, swapped ? here : there, head, m, n, mode);
    std::vector<Snake> runs;
    // After the message the comparison goes on without middle runs: everything between head and
    // tail then counts as one difference.
    if (!FindRuns(seq, m, n, &runs)) {
        m_host.GetCompareServices().ShowMessage(kMsgTooManyDifferences, MB_OK | MB_ICONEXCLAMATION);
        return blocks;
    }
    // The walk back delivers the last run first, so the list is read in reverse, and the swap is
    // undone for each run.
    for (auto run = runs.rbegin(); run != runs.rend(); ++run) {
        int inA = head + run->x, inB = head + run->y;
        blocks.push_back({swapped ? inB : inA, swapped ? inA : inB, run->count});
    }
    return blocks;
}

// Gives one gap more than there are runs: before the first, between neighbours and after the last.
// Gaps empty on both sides are included, so callers test each side. Without runs the single gap
// spans both documents.
std::vector<DiffRange> CDocCompare::GetGaps() const {
    std::vector<DiffRange> gaps;
    if (!m_partner) return gaps;
    const std::vector<CompareBlock>& theirs = m_partner->m_blocks;
    const int n1 = m_host.GetCompareLines().GetLineCount();
    const int n2 = m_partner->m_host.GetCompareLines().GetLineCount();
    const std::size_t count = m_blocks.size();
    for (std::size_t i = 0; i <= count; ++i) {
        DiffRange gap;
        gap.startHere = i == 0 ? 0 : m_blocks[i - 1].End();
        gap.startThere = i == 0 ? 0 : theirs[i - 1].End();
        gap.endHere = i == count ? n1 : m_blocks[i].firstLine;
        gap.endThere = i == count ? n2 : theirs[i].firstLine;
        gaps.push_back(gap);
    }
    return gaps;
}

void CDocCompare::MarkLines() {
    CLineList& here = m_host.GetCompareLines();
    CLineList& there = m_partner->m_host.GetCompareLines();
    for (std::size_t i = 0; i < m_blocks.size(); ++i) {
        OrMarkBits(here, m_blocks[i].firstLine, m_blocks[i].End(), kMarkBitCommon);
        const CompareBlock& theirs = m_partner->m_blocks[i];
        OrMarkBits(there, theirs.firstLine, theirs.End(), kMarkBitCommon);
    }
    for (const DiffRange& gap : GetGaps()) {
        // Lines on both sides are a change. Lines on one side only are marked there, while the
        // other side gets a mark on the line before which they would stand; at the end of the text
        // there is no such line and nothing is marked.
        const bool linesHere = gap.startHere < gap.endHere, linesThere = gap.startThere < gap.endThere;
        if (linesHere && linesThere) {
            OrMarkBits(here, gap.startHere, gap.endHere, kMarkBitChanged);
            OrMarkBits(there, gap.startThere, gap.endThere, kMarkBitChanged);
        } else if (linesHere) {
            OrMarkBits(here, gap.startHere, gap.endHere, kMarkBitOnlyHere);
            OrMarkBits(there, gap.startThere, gap.startThere + 1, kMarkBitPartnerBefore);
        } else if (linesThere) {
            OrMarkBits(there, gap.startThere, gap.endThere, kMarkBitOnlyHere);
            OrMarkBits(here, gap.startHere, gap.startHere + 1, kMarkBitPartnerBefore);
        }
    }
}

int CDocCompare::CountDifferences() const {
    if (!m_partner || m_blocks.empty()) return -1;
    const std::vector<CompareBlock>& theirs = m_partner->m_blocks;
    int count = static_cast<int>(m_blocks.size());
    if (m_blocks.front().firstLine > 0 || theirs.front().firstLine > 0) ++count;
    const bool gapAfter = m_blocks.back().End() < m_host.GetCompareLines().GetLineCount() ||
                          theirs.back().End() < m_partner->m_host.GetCompareLines().GetLineCount();
    if (!gapAfter) --count;
    return count;
}

// Builds the text in the normal diff format, with this document as the old side and the partner as
// the new.
std::string CDocCompare::MakeDiffText() const {
    std::string out;
    if (!m_partner) return out;
    const CLineList& here = m_host.GetCompareLines();
    const CLineList& there = m_partner->m_host.GetCompareLines();
    out = "diff " + m_host.GetComparePath() + " " + m_partner->m_host.GetComparePath() + "\n\n";
    for (const DiffRange& gap : GetGaps()) {
        const bool linesHere = gap.startHere < gap.endHere, linesThere = gap.startThere < gap.endThere;
        if (linesHere && linesThere) {
            out += RangeText(gap.startHere, gap.endHere) + "c" + RangeText(gap.startThere, gap.endThere) + "\n";
            AppendLines(out, here, gap.startHere, gap.endHere, "< ");
            out += "---\n";
            AppendLines(out, there, gap.startThere, gap.endThere, "> ");
        } else if (linesHere) {
            out += RangeText(gap.startHere, gap.endHere) + "d" + std::to_string(gap.startThere) + "\n";
            AppendLines(out, here, gap.startHere, gap.endHere, "< ");
        } else if (linesThere) {
            out += std::to_string(gap.startHere) + "a" + RangeText(gap.startThere, gap.endThere) + "\n";
            AppendLines(out, there, gap.startThere, gap.endThere, "> ");
        }
    }
    out += "\n";
    return out;
}

int CDocCompare::GetPartnerLine(int n) const {
    if (!m_partner) return -1;
    const std::vector<CompareBlock>& theirs = m_partner->m_blocks;
    auto after = std::upper_bound(m_blocks.begin(), m_blocks.end(), n,
                                  [](int line, const CompareBlock& block) { return line < block.firstLine; });
    int line = 0;
    if (after != m_blocks.begin()) {
        const std::size_t i = static_cast<std::size_t>(after - m_blocks.begin()) - 1;
        const CompareBlock& block = m_blocks[i];
        line = n < block.End() ? theirs[i].firstLine + (n - block.firstLine) : theirs[i].End();
    }
    const int last = m_partner->m_host.GetCompareLines().GetLineCount() - 1;
    // A gap at the end of the partner's text starts past its last line, so the result is held to a
    // line that exists.
    return std::max(0, std::min(line, last));
}

bool CDocCompare::GetDiffRange(int n, DiffRange* range) const {
    if (!m_partner) return false;
    const std::vector<CompareBlock>& theirs = m_partner->m_blocks;
    const auto next = std::lower_bound(m_blocks.begin(), m_blocks.end(), n,
                                       [](const CompareBlock& block, int line) { return block.firstLine < line; });
    const std::size_t i = static_cast<std::size_t>(next - m_blocks.begin());
    range->startHere = i == 0 ? 0 : m_blocks[i - 1].End();
    range->startThere = i == 0 ? 0 : theirs[i - 1].End();
    range->endHere = i == m_blocks.size() ? m_host.GetCompareLines().GetLineCount() : m_blocks[i].firstLine;
    range->endThere = i == theirs.size() ? m_partner->m_host.GetCompareLines().GetLineCount() : theirs[i].firstLine;
    return true;
}

// Replaces the lines of the gap found for n with the partner's. On success *start and *end bound
// the new lines, end exclusive, and *lineDelta is the change in line count. On failure the outputs
// for the range and the runs stay untouched.
bool CDocCompare::TakeFromPartner(int n, int* start, int* end, int* lineDelta, std::string* replaced) {
    DiffRange gap;
    if (!GetDiffRange(n, &gap)) return false;
    CLineList& here = m_host.GetCompareLines();
    const CLineList& there = m_partner->m_host.GetCompareLines();
    const int countHere = here.GetLineCount(), countThere = there.GetLineCount();
    // The runs hold line numbers from earlier, so the range is held to the lines both texts have
    // now before any record is read.
    gap.endHere = std::min(gap.endHere, countHere);
    gap.startHere = std::min(gap.startHere, gap.endHere);
    gap.endThere = std::min(gap.endThere, countThere);
    gap.startThere = std::min(gap.startThere, gap.endThere);

    std::string text;
    for (int line = gap.startThere; line < gap.endThere; ++line) text += there.GetLineNode(line)->Text();

    // In the middle of a text whole lines are exchanged: from the start of the gap's first line to
    // the start of the line after it.
    TextPos from{gap.startHere, 0}, to{gap.endHere, 0};
    if (gap.endHere >= countHere) {
        // The gap runs to the end of the text, which holds no line end: the line before the gap is the
        // one that gains or loses its line end, so that both texts end alike.
        const int last = countHere - 1;
        to = {last, static_cast<int>(here.GetLineNode(last)->Length())};
        if (gap.startThere >= gap.endThere && gap.startHere > 0) {
            const int before = gap.startHere - 1;
            from = {before, static_cast<int>(here.GetLineNode(before)->TextWithoutNewline().size())};
        } else if (gap.startHere >= countHere) {
            // The gap lies past the last line, so nothing is removed and the text is appended with
            // a newline in front: "b" plus "c" becomes two lines, not "bc".
            from = to;
            text.insert(0, "\n");
        }
    }
    TextPos newEnd;
    if (!here.ReplaceText(from, to, &newEnd, text, replaced)) return false;

    const int lengthThere = gap.endThere - gap.startThere;
    const int delta = lengthThere - (gap.endHere - gap.startHere);
    // The lines that this mark announced are now in this text, so it no longer applies.
    if (CLineRecord* first = here.GetLineNode(gap.startHere)) {
        first->SetMarkBits(static_cast<std::uint16_t>(first->GetMarkBits() & ~kMarkBitPartnerBefore));
    }
    // The runs after the gap moved with the text.
    for (CompareBlock& block : m_blocks) {
        if (block.firstLine >= gap.endHere) block.firstLine += delta;
    }
    // Removing the end of the text can leave the gap's start past the last line, so the start is
    // held to a line that exists.
    here.UpdateLineStates(std::min(gap.startHere, here.GetLineCount() - 1));
    *start = gap.startHere;
    *end = gap.startHere + lengthThere;
    *lineDelta = delta;
    return true;
}

// Joins the two lists back into pairs by index, the reverse of SetBlocks; the length is the same
// on both sides and is taken from this one.
std::vector<MatchingBlock> CDocCompare::GetMatchingBlocks() const {
    std::vector<MatchingBlock> list;
    if (!m_partner || m_blocks.empty() || m_partner->m_blocks.empty()) return list;
    for (std::size_t i = 0; i < m_blocks.size(); ++i) {
        list.push_back({m_blocks[i].firstLine, m_partner->m_blocks[i].firstLine, m_blocks[i].lineCount});
    }
    return list;
}
