// Comparing documents: line equality in every blank and case mode, the outcomes of a comparison with
// their marks and status texts, the partner look-ups, taking the partner's lines, ending, and the marks
// and diff text of generated pairs of texts against GNU diff; the diff text reaching the Output window.
#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "zkutil/tests/oracle.h"
#include "zuka/document/compare.h"
#include "zuka/document/doc.h"
#include "zuka/document/doc_services.h"
#include "zuka/text/line_list.h"
#include "zuka/settings/app_options.h"
#include "zuka/text/line_list_owner.h"

namespace {

// The status texts in Shift-JIS, as the status bar takes them.
const std::string kNoDifference =  // 不一致個所はありません。
    "\x95s\x88\xea\x92v\x8c\xc2\x8f\x8a\x82\xcd\x82\xa0\x82\xe8\x82\xdc\x82\xb9\x82\xf1\x81\x42";
// Where a trail byte is a letter that is no hex digit, it stands in the literal as itself: in
// "\x8ar" the escape ends at 8a and 'r' is the second byte of the character. A trail byte that is
// a hex digit would be swallowed by the escape and needs a split literal.
const std::string kSelfCompare =  // 同一文書の比較はできません。
    "\x93\xaf\x88\xea\x95\xb6\x8f\x91\x82\xcc\x94\xe4\x8ar\x82\xcd\x82\xc5\x82\xab\x82\xdc\x82\xb9\x82\xf1\x81\x42";
// Shown before the lines are compared, so it comes ahead of the result in the recorded status
// list.
const std::string kComparing =  // 文書比較中です。。。
    "\x95\xb6\x8f\x91\x94\xe4\x8ar\x92\x86\x82\xc5\x82\xb7\x81\x42\x81\x42\x81\x42";
const std::string kOneDifference =  // 1 個所の差違があります。
    "1 \x8c\xc2\x8f\x8a\x82\xcc\x8d\xb7\x88\xe1\x82\xaa\x82\xa0\x82\xe8\x82\xdc\x82\xb7\x81\x42";
// Goes with a difference count of -1, not with a high count.
const std::string kNothingCommon =  // 一致個所がまったくありません。
    "\x88\xea\x92v\x8c\xc2\x8f\x8a\x82\xaa\x82\xdc\x82\xc1\x82\xbd\x82\xad\x82\xa0\x82\xe8\x82\xdc\x82\xb9\x82\xf1\x81\x42";

// Keeps texts in call order, so a test can check either the last one with back() or the whole
// sequence.
class RecordingServices : public CDocServices {
public:
    // Answers IDOK whatever buttons were asked for, so a yes/no question put through here would
    // not count as answered with yes.
    int ShowMessage(const std::string& text, UINT) override {
        messages.push_back(text);
        return IDOK;
    }
    void SetStatusText(const std::string& text) override { status.push_back(text); }

    std::vector<std::string> messages;
    std::vector<std::string> status;
};

// A document as the comparison sees it: its lines (with LF line ends), its path and what it showed.
class TestDoc : public CCompareHost, public CLineListOwner {
public:
    // The parameter hides the member of the same name, so the move empties the parameter and the
    // body must not read `path`. The owner is set before any line goes in, so the list has it from
    // its first line on.
    TestDoc(std::string path, const std::string& text) : path(std::move(path)) {
        lines.SetOwner(this);
        SetText(text);
    }

    // 1 stands for LF here, in step with the '\n' that SetText leaves on the lines.
    std::uint8_t GetNewlineCode() const override { return 1; }
    void BumpEditGeneration() override {}
    const CTextTypeRules* GetTypeRules() const override { return nullptr; }

    CLineList& GetCompareLines() override { return lines; }
    const std::string& GetComparePath() const override { return path; }
    CDocServices& GetCompareServices() override { return services; }
    void RedrawCompare() override { ++redraws; }
    void WriteCompareOutput(const std::string& text) override { output += text; }

    // The lines as a file holds them: each with its line end, the last one without.
    void SetText(const std::string& text) {
        // The piece after the last '\n' is appended even when empty, so "x\ny\n" becomes three
        // lines: "x\n", "y\n" and "". The mark vectors and line counts below include that empty
        // last line.
        lines.RemoveAll();
        std::size_t start = 0;
        // The length end + 1 - start takes the line feed along: for "x\ny" the first find gives 1,
        // so bytes 0 and 1 form the first line and the next starts at 2.
        for (std::size_t end; (end = text.find('\n', start)) != std::string::npos; start = end + 1) {
            lines.AppendLine(std::string_view(text).substr(start, end + 1 - start));
        }
        lines.AppendLine(std::string_view(text).substr(start));
    }
    std::string Text() const {
        std::string out;
        // The end position is column 0 of the line after the last, so the last line is included
        // without knowing its length.
        lines.GetText({0, 0}, {lines.GetLineCount(), 0}, &out, true);
        return out;
    }
    std::vector<std::uint16_t> Marks() const {
        std::vector<std::uint16_t> marks;
        for (int i = 0; i < lines.GetLineCount(); ++i) marks.push_back(lines.GetLineNode(i)->GetMarkBits());
        return marks;
    }
    // Counts lines, not bits: a line carrying several of the asked bits counts once. This lets a
    // test add up kinds of marks that exclude each other.
    int CountMarked(std::uint16_t bits) const {
        auto marks = Marks();
        return static_cast<int>(std::count_if(marks.begin(), marks.end(), [&](std::uint16_t m) { return m & bits; }));
    }

    CLineList lines;
    std::string path;
    RecordingServices services;
    std::string output;
    int redraws = 0;
    // Declared last, so it is built after the members it works on and destroyed before them:
    // ending a comparison on destruction still finds the lines whose marks it clears.
    CDocCompare compare{*this};
};

// kBefore sits on a line in front of which the partner has lines that are missing here. It comes
// on top of the line's own mark, as in kCommon | kBefore.
constexpr std::uint16_t kCommon = kMarkBitCommon, kChanged = kMarkBitChanged, kOnly = kMarkBitOnlyHere,
                        kBefore = kMarkBitPartnerBefore;

TEST(CompareLines, EqualityAndHashFollowTheFindOptions) {
    const DWORD blanks = kFindCompareIgnoreBlanks, runs = kFindCompareBlankRuns, nocase = kFindCompareIgnoreCase;
    struct Case {
        DWORD options;
        const char* a;
        const char* b;
        bool equal;
    } cases[] = {
        {0, "abc", "abc", true},
        {0, "abc", "abC", false},
        {0, "a b", "a  b", false},
        {nocase, "ABC", "abc", true},
        {nocase, "ab", "abc", false},
        {nocase, "\x82\x60", /* Ａ */ "\x82\x81", /* ａ */ false},
        // A trail byte that looks like a capital letter is never folded.
        {nocase, "\x83\x41", /* ア */ "\x83\x61", /* ヂ */ false},
        {nocase, "\x83\x41" /* ア */ "X", "\x83\x41" /* ア */ "x", true},
        {blanks, "a b", "ab", true},
        {blanks, "a\t b ", "ab", true},
        {blanks, "a b", "ac", false},
        {blanks, "  ", "", true},
        {runs, "a  b", "a b", true},
        {runs, "a \t b", "a b", true},
        {runs, "a\tb", "a b", false},
        {runs, "a b", "ab", false},
        {runs, "ab ", "ab", false},
        {blanks | runs, "a b", "ab", true},
        {runs | nocase, "A  B", "a b", true},
        {runs | nocase, "A\tB", "a b", false},
        {blanks | nocase, "A B\t", "ab", true},
        {blanks | nocase, "A B", "ac", false},
    };
    // Each pair is tried both ways round, since equality must not depend on which document asks.
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.a) + " | " + c.b + " | " + std::to_string(c.options));
        LineCompareMode mode = LineCompareMode::FromFindOptions(c.options);
        EXPECT_EQ(CompareLinesEqual(c.a, c.b, mode), c.equal);
        EXPECT_EQ(CompareLinesEqual(c.b, c.a, mode), c.equal);
        // Equal lines must hash alike, or a look-up by hash would miss them. Unequal lines may
        // collide, so nothing is asked of their hashes.
        if (c.equal) {
            EXPECT_EQ(CompareLineHash(c.a, mode), CompareLineHash(c.b, mode));
        }
    }
    // Pins the hash formula: each byte is added after multiplying the sum so far by 8353, in
    // 32-bit unsigned arithmetic. For "ab" that is 97 * 8353 + 98 = 810339.
    EXPECT_EQ(CompareLineHash("ab", {}), std::uint32_t{'a'} * 8353 + 'b');
}

TEST(Compare, IdenticalDocumentsHaveNoDifferenceAndNoMarks) {
    TestDoc a("a.txt", "x\ny\n"), b("b.txt", "x\ny\n");
    // The second argument asks for the diff text to be written out, the third gives the find
    // options. Even with output asked for, equal texts write nothing.
    a.compare.CompareWith(b.compare, true, 0);
    EXPECT_EQ(a.compare.GetPartner(), &b.compare);
    EXPECT_EQ(b.compare.GetPartner(), &a.compare);
    EXPECT_EQ(a.services.status.back(), kNoDifference);
    // Equal documents do not even get the common mark, unlike the matching lines of documents that
    // differ somewhere.
    EXPECT_EQ(a.Marks(), std::vector<std::uint16_t>(3, 0));
    EXPECT_EQ(b.Marks(), std::vector<std::uint16_t>(3, 0));
    ASSERT_EQ(a.compare.GetBlocks().size(), 1u);
    // The block spans the empty line after the last line feed too, hence 3 and not 2.
    EXPECT_EQ(a.compare.GetBlocks()[0].lineCount, 3);
    EXPECT_EQ(a.output, "");
}

TEST(Compare, RefusesItselfAndSkipsABlankDocument) {
    TestDoc a("a.txt", "x\n"), blank("b.txt", "");
    a.compare.CompareWith(a.compare, false, 0);
    // The whole list is compared, so the refusal must come before the "comparing" text is shown.
    EXPECT_EQ(a.services.status, std::vector<std::string>{kSelfCompare});
    EXPECT_FALSE(a.compare.IsComparing());
    // The status bar takes Shift-JIS: iconv reads the text back as the Japanese it is.
    ASSERT_EQ(a.services.status.size(), 1u);
    const zk::oracle::Result back =
        zk::oracle::runOnInput({"iconv", "-f", "SHIFT_JIS", "-t", "UTF-8"}, a.services.status[0]);
    EXPECT_EQ(back.status, 0);
    EXPECT_EQ(back.out, "同一文書の比較はできません。");  // iconv speaks UTF-8

    // The blank document holds one empty line. It is passed over from either side and without a
    // word, so its status list stays empty.
    a.compare.CompareWith(blank.compare, false, 0);
    blank.compare.CompareWith(a.compare, false, 0);
    EXPECT_FALSE(a.compare.IsComparing());
    EXPECT_FALSE(blank.compare.IsComparing());
    EXPECT_TRUE(blank.services.status.empty());
}

TEST(Compare, ChangedLastLineIsOneChange) {
    TestDoc a("a.txt", "x\ny"), b("b.txt", "x\nz");
    a.compare.CompareWith(b.compare, true, 0);
    EXPECT_EQ(a.compare.GetHeadCount(), 1);
    EXPECT_EQ(a.services.status, (std::vector<std::string>{kComparing, kOneDifference}));
    EXPECT_EQ(a.Marks(), (std::vector<std::uint16_t>{kCommon, kChanged}));
    EXPECT_EQ(b.Marks(), (std::vector<std::uint16_t>{kCommon, kChanged}));
    // "2c2" counts lines from 1, while the API counts from 0. A last line without a line end is
    // written with [EOF] behind it.
    EXPECT_EQ(a.output, "diff a.txt b.txt\n\n2c2\n< y[EOF]\n---\n> z[EOF]\n\n");
    // Both sides must be repainted, but how often is left open.
    EXPECT_GE(a.redraws, 1);
    EXPECT_GE(b.redraws, 1);
}

TEST(Compare, PrefixMarksTheExtraLinesAndWhereTheyAreMissing) {
    TestDoc a("a.txt", "x\ny\n"), b("b.txt", "x\ny\nz\nw\n");
    a.compare.CompareWith(b.compare, true, 0);
    // The partner's "z" and "w" stand between "y" and the empty last line, so the gap is noted on
    // that last line, which is itself common.
    EXPECT_EQ(a.Marks(), (std::vector<std::uint16_t>{kCommon, kCommon, kCommon | kBefore}));
    EXPECT_EQ(b.Marks(), (std::vector<std::uint16_t>{kCommon, kCommon, kOnly, kOnly, kCommon}));
    EXPECT_EQ(a.services.status.back(), kOneDifference);
    EXPECT_EQ(a.output, "diff a.txt b.txt\n\n2a3,4\n> z\n> w\n\n");
}

TEST(Compare, NoCommonLineMarksEverythingChanged) {
    TestDoc a("a.txt", "a\nb"), b("b.txt", "c\nd");
    a.compare.CompareWith(b.compare, true, 0);
    EXPECT_TRUE(a.compare.GetBlocks().empty());
    // -1 sets "nothing in common" apart from 0, which would mean no difference.
    EXPECT_EQ(a.compare.CountDifferences(), -1);
    EXPECT_EQ(a.Marks(), (std::vector<std::uint16_t>{kChanged, kChanged}));
    EXPECT_EQ(b.Marks(), (std::vector<std::uint16_t>{kChanged, kChanged}));
    EXPECT_EQ(a.services.status.back(), kNothingCommon);
    EXPECT_EQ(a.output, "diff a.txt b.txt\n\n1,2c1,2\n< a\n< b[EOF]\n---\n> c\n> d[EOF]\n\n");
    EXPECT_TRUE(a.compare.GetMatchingBlocks().empty());
}

TEST(Compare, PartnerLinesAndRangesFollowTheBlocks) {
    TestDoc a("a.txt", "1\n2\nX\nY\n5\n6\n"), b("b.txt", "1\n2\nZ\n5\n6\n");
    // Without a comparison there is no partner line, and -1 says so.
    EXPECT_EQ(a.compare.GetPartnerLine(0), -1);
    a.compare.CompareWith(b.compare, false, 0);
    ASSERT_EQ(a.compare.GetMatchingBlocks().size(), 2u);
    EXPECT_EQ(a.compare.GetMatchingBlocks()[1].firstHere, 4);
    EXPECT_EQ(a.compare.GetMatchingBlocks()[1].firstThere, 3);
    // The partner sees the same blocks with the two sides swapped.
    EXPECT_EQ(b.compare.GetMatchingBlocks()[1].firstHere, 3);

    EXPECT_EQ(a.compare.GetPartnerLine(1), 1);
    // Inside the change: the partner line right after the common block before it.
    EXPECT_EQ(a.compare.GetPartnerLine(2), 2);
    EXPECT_EQ(a.compare.GetPartnerLine(3), 2);
    EXPECT_EQ(a.compare.GetPartnerLine(5), 4);
    EXPECT_EQ(b.compare.GetPartnerLine(3), 4);

    DiffRange range;
    // The ranges count from 0 and their ends are exclusive: 2 to 4 holds X and Y, 2 to 3 holds
    // only Z.
    ASSERT_TRUE(a.compare.GetDiffRange(3, &range));
    EXPECT_EQ(range.startHere, 2);
    EXPECT_EQ(range.endHere, 4);
    EXPECT_EQ(range.startThere, 2);
    EXPECT_EQ(range.endThere, 3);
}

TEST(Compare, EndingClearsBothSidesAndKeepsTheOtherMark) {
    TestDoc a("a.txt", "x\ny\n"), b("b.txt", "x\nz\n");
    // Two kinds of earlier marks are planted: the kept bits must outlive the comparison, while the
    // search mark is wiped when it starts.
    a.lines.GetLineNode(0)->SetMarkBits(kCompareKeptMarkBits | kMarkBitSearchMatch);
    a.compare.CompareWith(b.compare, false, 0);
    EXPECT_EQ(a.Marks()[0], kCompareKeptMarkBits | kCommon);
    // Ending from the partner's side works as well, and the call returns the other document so
    // that its caller can reach it.
    EXPECT_EQ(b.compare.EndCompare(), &a.compare);
    EXPECT_FALSE(a.compare.IsComparing());
    EXPECT_FALSE(b.compare.IsComparing());
    EXPECT_TRUE(a.compare.GetBlocks().empty());
    EXPECT_TRUE(b.compare.GetBlocks().empty());
    EXPECT_EQ(a.Marks(), (std::vector<std::uint16_t>{kCompareKeptMarkBits, 0, 0}));
    EXPECT_EQ(b.Marks(), std::vector<std::uint16_t>(3, 0));
    // Ending twice is harmless and returns null.
    EXPECT_EQ(a.compare.EndCompare(), nullptr);

    // A new comparison of either document ends the one it is in.
    TestDoc c("c.txt", "x\nw\n");
    a.compare.CompareWith(b.compare, false, 0);
    // Here b is the one taken away from a, though c starts the comparison and b is only its
    // argument.
    c.compare.CompareWith(b.compare, false, 0);
    EXPECT_FALSE(a.compare.IsComparing());
    EXPECT_EQ(a.CountMarked(0xff), 0);
    EXPECT_EQ(b.compare.GetPartner(), &c.compare);
}

TEST(Compare, ClosingADocumentEndsThePartnersSide) {
    TestDoc a("a.txt", "x\ny\n");
    {
        TestDoc b("b.txt", "x\nz\n");
        a.compare.CompareWith(b.compare, false, 0);
        // Shows that there were marks to clear, without which the zero after the scope would prove
        // nothing.
        EXPECT_GT(a.CountMarked(0xff), 0);
    }
    // The destroyed partner must have let go of this side, or the look-up below would follow a
    // dangling pointer.
    EXPECT_FALSE(a.compare.IsComparing());
    EXPECT_EQ(a.CountMarked(0xff), 0);
    EXPECT_EQ(a.compare.GetPartnerLine(0), -1);
}

TEST(Compare, TakingThePartnersLinesMakesTheTextsEqual) {
    struct Case {
        const char* here;
        const char* there;
        int line;  // a line of the difference here
        // start and end bound the taken lines in the new text, end exclusive, so they are equal
        // when lines were only removed. delta is lines taken less lines replaced: b giving way to
        // X and Y makes 2 - 1 = 1.
        int start, end, delta;
        // The text that was removed. When the last line goes, the line feed before it goes too:
        // "a\nb" taking "a" gives back "\nb".
        const char* replaced;
    } cases[] = {
        {"a\nb\nc\nd\n", "a\nX\nY\nd\n", 1, 1, 3, 0, "b\nc\n"},
        {"a\nb\nd\n", "a\nX\nY\nd\n", 1, 1, 3, 1, "b\n"},
        {"a\nb\nc\nd\n", "a\nd\n", 1, 1, 1, -2, "b\nc\n"},
        {"a\nd\n", "a\nb\nc\nd\n", 1, 1, 3, 2, ""},
        {"a", "a\nb", 1, 1, 2, 1, ""},
        {"a\nb", "a", 1, 1, 1, -1, "\nb"},
        {"a\nb", "a\nc", 1, 1, 2, 0, "b"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.here) + " <- " + c.there);
        TestDoc a("a.txt", c.here), b("b.txt", c.there);
        a.compare.CompareWith(b.compare, false, 0);
        // The starting values are ones no case expects, so an output left unset fails the test.
        int start = -1, end = -1, delta = 99;
        std::string replaced;
        ASSERT_TRUE(a.compare.TakeFromPartner(c.line, &start, &end, &delta, &replaced));
        EXPECT_EQ(a.Text(), c.there);
        EXPECT_EQ(start, c.start);
        EXPECT_EQ(end, c.end);
        EXPECT_EQ(delta, c.delta);
        EXPECT_EQ(replaced, c.replaced);
        // Once the lines are taken nothing is missing there, so the gap mark must be gone.
        // Removing the last line leaves start past the end (1 in a text of one line), hence the
        // clamp to the last line.
        EXPECT_EQ(a.Marks()[static_cast<std::size_t>(std::min(start, a.lines.GetLineCount() - 1))] & kBefore, 0);
        // The blocks after the gap moved with the text.
        for (const MatchingBlock& block : a.compare.GetMatchingBlocks()) {
            for (int i = 0; i < block.lineCount; ++i) {
                EXPECT_EQ(a.lines.GetLineNode(block.firstHere + i)->Text(),
                          b.lines.GetLineNode(block.firstThere + i)->Text());
            }
        }
    }
}

TEST(Compare, DocumentsCompareAsTheFindOptionsSay) {
    CAppOptions options;
    options.findOptions = kFindCompareIgnoreCase;
    RecordingServices services;
    CZukaAppState& app = ZukaApp();
    // A copy of the state, put back at the end, since the application object is shared by the
    // tests in this process.
    const CZukaAppState saved = app;
    app.options = &options;
    app.services = &services;
    {
        // The inner scope destroys both documents while the application state still points to this
        // test's options and services.
        CZukaDoc a, b;
        a.m_lines.RemoveAll();
        a.m_lines.AppendLine("X\n");
        a.m_lines.AppendLine("y");
        b.m_lines.RemoveAll();
        b.m_lines.AppendLine("x\n");
        b.m_lines.AppendLine("Y");
        // No find options are passed: the document takes them from the application's options, so X
        // matches x and Y matches y.
        a.CompareWith(&b, false);
        EXPECT_EQ(a.GetComparePartner(), &b);
        EXPECT_EQ(b.GetComparePartner(), &a);
        EXPECT_EQ(services.status.back(), kNoDifference);
        EXPECT_EQ(b.GetPartnerLine(1), 1);
        EXPECT_EQ(b.EndCompare(), &a);
        EXPECT_EQ(a.GetComparePartner(), nullptr);
    }
    app = saved;
}

// ---- Generated pairs against GNU diff ----

std::vector<std::string> SplitLines(const std::string& text) {
    // Line ends are dropped, and so is any text after the last one. The generated texts end with a
    // line feed, so they lose nothing.
    std::vector<std::string> lines;
    std::size_t start = 0;
    for (std::size_t end; (end = text.find('\n', start)) != std::string::npos; start = end + 1) {
        lines.push_back(text.substr(start, end - start));
    }
    return lines;
}

// Whether the two texts have exactly one set of matched line pairs of greatest size; then every minimal
// difference script shows the same hunks.
bool HasUniqueLongestMatching(const std::vector<std::string>& a, const std::vector<std::string>& b,
                              LineCompareMode mode) {
    // The longest common subsequence by dynamic programming, with a second table that counts how
    // many matchings reach each length.
    const std::size_t m = a.size(), n = b.size();
    std::vector<std::vector<int>> len(m + 1, std::vector<int>(n + 1, 0));
    // An empty prefix has exactly one matching, the empty one, so the borders start at 1.
    std::vector<std::vector<int>> ways(m + 1, std::vector<int>(n + 1, 1));  // capped at 2
    for (std::size_t i = 1; i <= m; ++i) {
        for (std::size_t j = 1; j <= n; ++j) {
            const bool match = CompareLinesEqual(a[i - 1], b[j - 1], mode);
            int best = std::max(len[i - 1][j], len[i][j - 1]);
            if (match) best = std::max(best, len[i - 1][j - 1] + 1);
            len[i][j] = best;
            // Adds the best matchings that leave out the line of a and those that leave out the
            // line of b, takes off those leaving out both, which were counted twice, then adds
            // those pairing the two lines. For "x" against "x", "x" the last cell gets 1 from the
            // left and 1 from the pair, so 2: not unique.
            long long count = 0;
            if (len[i - 1][j] == best) count += ways[i - 1][j];
            if (len[i][j - 1] == best) count += ways[i][j - 1];
            if (len[i - 1][j - 1] == best) count -= ways[i - 1][j - 1];
            if (match && len[i - 1][j - 1] + 1 == best) count += ways[i - 1][j - 1];
            // Only "one" or "more than one" matters, and the cap keeps the counts from growing
            // without bound. It loses nothing, because the matchings taken off are contained in
            // both of those added.
            ways[i][j] = static_cast<int>(std::min<long long>(count, 2));
        }
    }
    return ways[m][n] == 1;
}

// Lines from a small pool, so that repeats are common; some differ only in case or blanks.
const char* const kPool[] = {"", "a", "b", "c", "ab", "a b", "A B", "a\tb", " ab", "AB", "x  y", "x y", "X\tY",
                             "\x82\xa0" /* あ */, "\x82\xa0 " /* あ */};

std::string RandomLine(std::mt19937& rng) {
    // The distribution includes its upper bound, so the size less one is the last valid index.
    return kPool[std::uniform_int_distribution<std::size_t>(0, std::size(kPool) - 1)(rng)];
}

// A base text and a second text made from it by insertions, deletions and changes (or unrelated, or
// the same), both ending with a line end.
std::pair<std::string, std::string> GeneratePair(unsigned seed) {
    // The generator depends on the seed alone, so a failing seed from the trace can be run again
    // by itself.
    std::mt19937 rng(seed);
    auto chance = [&](int percent) { return std::uniform_int_distribution<int>(0, 99)(rng) < percent; };
    // Seeds divisible by 25 may give long texts; the others stay at 30 lines or fewer so that the
    // run remains quick.
    const int maxLines = seed % 25 == 0 ? 300 : 30;
    const int count = std::uniform_int_distribution<int>(1, maxLines)(rng);
    std::vector<std::string> base;
    for (int i = 0; i < count; ++i) base.push_back(RandomLine(rng));
    std::vector<std::string> other;
    // The last digit of the seed picks the kind: 0 gives the same text, 1 an unrelated one, and 2
    // to 9 an edited copy.
    const int kind = static_cast<int>(seed % 10);
    if (kind == 0) {
        other = base;
    } else if (kind == 1) {
        const int otherCount = std::uniform_int_distribution<int>(1, maxLines)(rng);
        for (int i = 0; i < otherCount; ++i) other.push_back(RandomLine(rng));
    } else {
        for (const std::string& line : base) {
            while (chance(10)) other.push_back(RandomLine(rng));
            // A dropped line skips the replacement below; a line that stays has a 12 percent
            // chance of being swapped for a random one, which may happen to be the same.
            if (chance(12)) continue;
            other.push_back(chance(12) ? RandomLine(rng) : line);
        }
        while (chance(15)) other.push_back(RandomLine(rng));
        // Every line may have been dropped, and a blank document is not compared at all. "z" is
        // not in the pool, so it matches no line of the base.
        if (other.empty()) other.push_back("z");
    }
    auto join = [](const std::vector<std::string>& lines) {
        std::string text;
        // With a line feed on every line, neither side yields an [EOF] note, which diff has no
        // equal for.
        for (const std::string& line : lines) text += line + "\n";
        return text;
    };
    return {join(base), join(other)};
}

// One way of comparing said twice: as find options for the comparison, and as the switches that
// make diff ignore the same things.
struct OracleMode {
    DWORD findOptions;
    std::vector<std::string> diffOptions;
};

class CompareAgainstDiff : public ::testing::TestWithParam<OracleMode> {};

TEST_P(CompareAgainstDiff, MarksAndTextMatchAMinimalDiff) {
    if (!zk::oracle::available("diff")) GTEST_SKIP() << "GNU diff is not installed";
    setenv("LC_ALL", "C", 1);  // diff folds case and blanks byte by byte, as the comparison does
    const OracleMode& oracleMode = GetParam();
    const LineCompareMode mode = LineCompareMode::FromFindOptions(oracleMode.findOptions);
    zk::oracle::TempDir dir;
    const std::string pathA = dir.file("a.txt"), pathB = dir.file("b.txt");
    int uniqueCases = 0;
    for (unsigned seed = 1; seed <= 250; ++seed) {
        auto [textA, textB] = GeneratePair(seed);
        SCOPED_TRACE("seed " + std::to_string(seed));
        zk::oracle::writeFile(pathA, textA);
        zk::oracle::writeFile(pathB, textB);
        // Without --minimal diff may settle for a longer script, and its counts could then exceed
        // those of a best matching.
        std::vector<std::string> argv{"diff", "--minimal"};
        argv.insert(argv.end(), oracleMode.diffOptions.begin(), oracleMode.diffOptions.end());
        argv.push_back(pathA);
        argv.push_back(pathB);
        zk::oracle::Result diff = zk::oracle::run(argv);
        // diff exits with 0 for equal files and 1 for different ones; anything higher means that
        // it failed.
        ASSERT_LE(diff.status, 1) << diff.err;
        int removed = 0, added = 0;
        for (const std::string& line : SplitLines(diff.out)) {
            // The blank after the sign is printed for empty lines too, so those are counted, while
            // "---" and the hunk heads are not.
            if (line.starts_with("< ")) ++removed;
            if (line.starts_with("> ")) ++added;
        }

        TestDoc a(pathA, textA), b(pathB, textB);
        a.compare.CompareWith(b.compare, false, oracleMode.findOptions);
        ASSERT_TRUE(a.compare.IsComparing());
        if (diff.out.empty()) {
            // Equal texts are reported without marking any line.
            EXPECT_EQ(a.services.status.back(), kNoDifference);
            EXPECT_EQ(a.CountMarked(0xff) + b.CountMarked(0xff), 0);
            continue;
        }
        // Different minimal scripts may pick different lines, but they remove and add equally
        // many, so the counts can be checked for every seed.
        EXPECT_EQ(a.CountMarked(kOnly | kChanged), removed);
        EXPECT_EQ(b.CountMarked(kOnly | kChanged), added);
        // Every line is either common or part of a difference.
        EXPECT_EQ(a.CountMarked(kCommon) + removed, a.lines.GetLineCount());
        // The document's empty last line is in no file line diff sees. It is common on both sides,
        // which keeps the sum right.
        EXPECT_EQ(b.CountMarked(kCommon) + added, b.lines.GetLineCount());

        // With several best matchings diff may rightly choose another one, so the texts are
        // compared only where there is no choice.
        if (HasUniqueLongestMatching(SplitLines(textA), SplitLines(textB), mode)) {
            ++uniqueCases;
            std::string text = a.compare.MakeDiffText();
            const std::string header = "diff " + pathA + " " + pathB + "\n\n";
            ASSERT_TRUE(text.starts_with(header));
            ASSERT_TRUE(text.ends_with("\n"));
            // Cuts off the header with the file names and the one line feed that closes the diff
            // text; what is left must equal diff's output byte for byte.
            EXPECT_EQ(text.substr(header.size(), text.size() - header.size() - 1), diff.out);
        }
        a.compare.EndCompare();
        EXPECT_EQ(a.CountMarked(0xff), 0);
        EXPECT_EQ(b.CountMarked(0xff), 0);
    }
    // The texts must have been checked in a fair share of the cases, not only the counts.
    EXPECT_GT(uniqueCases, 25);
}

INSTANTIATE_TEST_SUITE_P(Modes, CompareAgainstDiff,
                         ::testing::Values(OracleMode{0, {}}, OracleMode{kFindCompareIgnoreCase, {"-i"}},
                                           OracleMode{kFindCompareIgnoreBlanks, {"-w"}},
                                           OracleMode{kFindCompareIgnoreBlanks | kFindCompareIgnoreCase,
                                                      {"-w", "-i"}}));

// The Output window as the application serves it: shown, then the text appended, in that order.
class OutputServices : public RecordingServices {
public:
    // The two ways of showing are recorded differently, so a call that toggles, and might hide an
    // open window, does not pass for a plain show.
    void ShowOutput(bool toggle) override { calls.push_back(toggle ? "show toggle" : "show"); }
    void AppendOutput(const std::string& text) override { calls.push_back("append " + text); }
    std::vector<std::string> calls;
};

TEST(DocumentCompare, DiffTextOfTwoDocumentsGoesToTheOutputWindowOnlyWhenAsked) {
    OutputServices services;
    // Starts from a default state, so that options left by another test cannot change the
    // comparison.
    ZukaApp() = CZukaAppState{};
    ZukaApp().services = &services;
    auto makeDoc = [](const char* path, const char* text) {
        auto doc = std::make_unique<CZukaDoc>();
        // The unique_ptr owns the document, which therefore must not delete itself.
        doc->m_bAutoDelete = FALSE;
        doc->m_file.m_lineEnd = 1;  // LF
        doc->SetPathName(path, FALSE);
        TextPos at{0, 0};
        // EXPECT rather than ASSERT, because ASSERT returns without a value and cannot be used in
        // a lambda that returns the document.
        EXPECT_TRUE(doc->m_lines.InsertText(&at, text));
        return doc;
    };
    auto a = makeDoc("/work/a.txt", "x\ny\n");
    auto b = makeDoc("/work/b.txt", "x\nz\n");

    a->CompareWith(b.get(), false);
    EXPECT_TRUE(services.calls.empty());

    // Comparing the same pair again is allowed and starts afresh, this time with output.
    a->CompareWith(b.get(), true);
    const std::string text = a->m_compare.MakeDiffText();
    EXPECT_TRUE(text.starts_with("diff /work/a.txt /work/b.txt\n\n2c2\n< y\n---\n> z\n")) << text;
    // The window is shown before the text goes in, and the text arrives whole in a single call.
    EXPECT_EQ(services.calls, (std::vector<std::string>{"show", "append " + text}));
    a->EndCompare();
    // The services live on this test's stack, so the application state must drop its pointer to
    // them before the test returns.
    ZukaApp() = CZukaAppState{};
}

}  // namespace
