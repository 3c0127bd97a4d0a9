// The search front end through the real application: F3 and Shift+F3 against GNU grep, the wrap
// questions, the vi calls, the flags table, the replacement escapes against sed, and replace-all over
// the line list against sed with its undo.
#include <algorithm>
#include <climits>
#include <cstring>
#include <cstdio>
#include <functional>
#include <random>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

#include "platform/base/hooks.h"
#include "zkfind/tests/grep_patterns.h"
#include "zkfind/zkfind.h"
#include "zuka/app/app.h"
#include "zuka/app/main_frame.h"
#include "zuka/app/tests/app_harness.h"
#include "zuka/search/search.h"
#include "zuka/text/sjis.h"
#include "zuka/view/view.h"

using namespace apptest;

namespace {

// Removes the three locale variables from the inherited environment and then sets LC_ALL alone, so
// a tool's idea of a character comes from the caller and not from the machine running the tests.
// Under "C" the tools count bytes; under "C.UTF-8" they count characters.
ProcessResult RunTool(const std::vector<std::string>& argv, const char* locale, const std::string& input = {}) {
    std::vector<std::string> env = EnvironmentWithout({"LC_ALL", "LANG", "LC_CTYPE"});
    env.push_back(std::string("LC_ALL=") + locale);
    return RunProcess(argv, env, input);
}

// Lets expected texts stay readable as UTF-8 in the source while the document holds Shift-JIS.
// iconv fails on a broken byte pair, so a replacement that landed inside a character can show up
// here as a non-zero status.
std::string FromSjis(const std::string& sjis) {
    const ProcessResult r = RunTool({"iconv", "-f", "SHIFT_JIS", "-t", "UTF-8"}, "C", sjis);
    EXPECT_EQ(r.status, 0);
    return r.output;
}

// The whole document as one string, line ends included, so it can be compared byte for byte with a
// file or with sed's output. The end line INT_MAX lies past any real last line, which spares the
// callers a line count.
std::string DocText(CZukaDoc* doc) {
    std::string out;
    doc->m_lines.GetText(TextPos{0, 0}, TextPos{INT_MAX, 0}, &out, true);
    return out;
}

using Matches = std::vector<std::pair<long, long>>;  // byte offset in the file, length

// Reads the "offset:match" lines that grep -o -b prints. The first colon ends the offset, and
// later colons belong to the match: "12:abc" has its colon at 2 and its end at 6, which gives
// offset 12 and length 6 - 2 - 1 = 3. Lengths are in bytes.
Matches GrepMatches(const std::string& output) {
    Matches out;
    std::size_t pos = 0;
    while (pos < output.size()) {
        std::size_t nl = output.find('\n', pos);
        // An output that does not end in a line feed still gives its last line; pos then moves
        // past the size and the loop ends.
        if (nl == std::string::npos) nl = output.size();
        const std::size_t colon = output.find(':', pos);
        // The search for the colon runs over the whole rest of the output, so a colon beyond nl
        // belongs to a later line and must not be taken for this one.
        if (colon != std::string::npos && colon < nl)
            out.emplace_back(std::stol(output.substr(pos, colon - pos)), static_cast<long>(nl - colon - 1));
        pos = nl + 1;
    }
    return out;
}

// All tests of the suite share one running application, so whatever a test changes in theApp
// reaches the next one. SetUp saves and resets the find options and TearDown puts them back; a
// test that changes other state has to undo that itself.
class SearchTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        s_folder = TestFolder("search");
        s_started = StartApp({});
    }
    static void TearDownTestSuite() { StopApp(); }
    void SetUp() override {
        // A fatal failure in SetUp keeps the test body from running, so no test works on an
        // application that did not start.
        ASSERT_TRUE(s_started);
        m_savedOptions = theApp.m_pOptions->findOptions;
        m_savedLoop = theApp.m_pOptions->findLoop;
        theApp.m_pOptions->findOptions = 0;
        // With this value a find that runs out of matches reports it in a message box instead of
        // starting over. Visit depends on that box as its signal to stop.
        theApp.m_pOptions->findLoop = 2;
        // This bit overrules the regular expression option (see the rows of GetFindFlagsTable), so
        // a leftover one would quietly turn the pattern tests into plain searches.
        theApp.m_state &= ~kAppStatePlainSearch;
    }
    void TearDown() override {
        theApp.m_pOptions->findOptions = m_savedOptions;
        theApp.m_pOptions->findLoop = m_savedLoop;
        for (CZukaDoc* doc : m_opened) {
            // The flag is cleared first so that a document edited by the test no longer counts as
            // modified when it is closed.
            doc->SetModifiedFlag(FALSE);
            doc->OnCloseDocument();
        }
        Pump();
    }

    // A document of the bytes, opened whole (no delayed read), its view focused.
    CZukaView* Open(const std::string& name, const std::string& bytes) {
        const std::string path = s_folder + "/" + name;
        WriteFile(path, bytes);
        // The tests read line counts and line texts right after opening, so the lines must all be
        // in the list by then.
        ZukaApp().noDelayedRead = true;
        CZukaDoc* doc = theApp.OpenDocumentFile(path.c_str());
        EXPECT_NE(doc, nullptr);
        if (!doc) return nullptr;
        // Opening a path that is already open can return the same document again. It is listed
        // once, or TearDown would close it twice.
        if (std::find(m_opened.begin(), m_opened.end(), doc) == m_opened.end()) m_opened.push_back(doc);
        Pump();
        CZukaView* view = FocusView();
        // Command works on the active view, so the tests would drive the wrong document if the
        // focus were elsewhere.
        EXPECT_EQ(view->GetDocument(), doc);
        // The helpers below use one line number both for the view's positions and for the line
        // list. This check holds them to views outside layout mode.
        EXPECT_FALSE(view->IsLayoutMode());
        return view;
    }
    // Sets the cursor directly, without key strokes. The offset counts bytes within the line; the
    // column is computed from it and the desired column is updated last, so the three agree before
    // the next command reads them.
    static void PutCursor(CZukaView* view, int line, int offset) {
        view->ClearSelection();
        view->m_cursor = DisplayPos{line, offset};
        view->m_cursorColumn = view->OffsetToColumn(line, offset);
        view->UpdateDesiredColumn();
    }
    static long FileOffset(CZukaView* view, int line, int offset) {
        long at = 0;
        for (int i = 0; i < line; ++i) at += static_cast<long>(view->GetDocument()->m_lines.GetLineText(i).size());
        return at + offset;
    }
    // The matches a key visits, one press at a time until it finds nothing (findLoop 2: stop).
    static Matches Visit(CZukaView* view, int key, Qt::KeyboardModifiers mods) {
        // Collects the matches as file offsets and lengths, ready to compare with GrepMatches. The
        // direction comes from the Shift modifier alone; the key itself plays no part.
        Matches out;
        MessageBoxScript boxes([](const std::string&, UINT) { return IDOK; });
        // The first message box ends the walk. The bound of 2000 presses stops a search that
        // circles or stays in place, and the check after the loop then fails because no box came.
        for (int i = 0; i < 2000 && boxes.texts.empty(); ++i) {
            if (mods & Qt::ShiftModifier)
                Command(CZukaView::kIdFindPrevious);
            else
                Command(CZukaView::kIdFindNext);
            (void)key;
            // The press that brought up the box found nothing, so whatever is selected now is not
            // a new match and must not be recorded.
            if (!boxes.texts.empty()) break;
            if (!view->HasSelection()) break;
            const long start = FileOffset(view, view->m_selStartLine, view->m_selStartOffset);
            const long end = FileOffset(view, view->m_selEndLine, view->m_selEndOffset);
            // Empty matches are left out because grep -o prints none; with them the two lists
            // could not agree.
            if (end > start) out.emplace_back(start, end - start);
        }
        // Exactly one box, carrying the not-found text: the walk ended because the matches ran out
        // and not through a question or an error message.
        EXPECT_EQ(boxes.texts.size(), 1u);
        if (!boxes.texts.empty()) EXPECT_EQ(boxes.texts[0], kMsgNotFoundStatus);
        return out;
    }

    static inline std::string s_folder;
    static inline bool s_started = false;
    DWORD m_savedOptions = 0;
    BYTE m_savedLoop = 0;
    // The documents this test opened, for TearDown to close. A test that closes them earlier must
    // clear the list, or TearDown would use pointers to closed documents.
    std::vector<CZukaDoc*> m_opened;
};

// ---- F3 and Shift+F3 against grep ---------------------------------------------------------------

TEST_F(SearchTest, FindNextAndPreviousVisitWhatGrepFindsPlainIgnoreCaseAndWords) {
    // A fixed seed gives the same text on each run, so a failure can be repeated.
    std::mt19937 rng(7);
    std::string text;
    for (int i = 0; i < 40; ++i) {
        std::string line = zkfind_test::makeLine(rng);
        // Upper-case letters for the case-blind search, words for the word search.
        for (char& c : line)
            if (c >= 'a' && c <= 'z' && rng() % 3 == 0) c = static_cast<char>(c - 'a' + 'A');
        // Food for the word search: of these four, just the second and the last "abc" are whole
        // words, since an underscore and a digit continue a word as letters do and the x is joined
        // to the third.
        if (i % 4 == 0) line += " abc_1 abc xabc abc";
        text += line + "\n";
    }
    CZukaView* view = Open("plain.txt", text);
    ASSERT_NE(view, nullptr);
    const std::string path = s_folder + "/plain.txt";
    struct Case {
        const char* pattern;
        DWORD options;
        std::vector<std::string> grepFlags;
    };
    const Case cases[] = {
        {"abc", 0, {"-F"}},
        {"ab", 0, {"-F"}},
        {"bC", kFindOptionIgnoreCase, {"-F", "-i"}},
        {"x", kFindOptionIgnoreCase, {"-F", "-i"}},
        {"abc", kFindOptionWholeWord, {"-F", "-w"}},
        {"abc", kFindOptionWholeWord | kFindOptionIgnoreCase, {"-F", "-w", "-i"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.pattern);
        theApp.m_pOptions->findOptions = c.options;
        // The find commands take the pattern from here and the options from findOptions, so both
        // must be set before Visit runs.
        theApp.m_vi.m_lastSearchPattern = c.pattern;
        // -o gives each match a line of its own and -b puts its byte offset in front, which is the
        // form GrepMatches reads.
        std::vector<std::string> argv{"grep", "-o", "-b"};
        argv.insert(argv.end(), c.grepFlags.begin(), c.grepFlags.end());
        argv.insert(argv.end(), {"-e", c.pattern, path});
        const ProcessResult grep = RunTool(argv, "C");
        // grep exits with 1 when nothing matched and with 2 on an error, so 1 is a valid answer
        // here.
        ASSERT_TRUE(grep.status == 0 || grep.status == 1);
        const Matches expected = GrepMatches(grep.output);
        // Without this, a pattern that occurs nowhere would let two empty lists pass as agreement.
        ASSERT_FALSE(expected.empty());

        PutCursor(view, 0, 0);
        EXPECT_EQ(Visit(view, VK_F3, Qt::NoModifier), expected);

        // The backward walk starts behind the last byte of the last line, so no match lies after
        // the cursor and gets missed.
        const int last = view->GetDocument()->m_lines.GetLineCount() - 1;
        PutCursor(view, last, static_cast<int>(view->GetDocument()->m_lines.GetLineText(last).size()));
        // Backward equals forward reversed because none of these patterns can overlap itself. A
        // pattern like "aa" could not be added: in "aaa" it is found at 0 going forward but at 1
        // going backward.
        Matches reversed(expected.rbegin(), expected.rend());
        EXPECT_EQ(Visit(view, VK_F3, Qt::ShiftModifier), reversed);
    }
}

// The generator of zkfind's grep test: each pattern from the document's start (the find dialog's
// choice), then F3, visits grep -E -o -b's matches.
TEST_F(SearchTest, FindNextVisitsWhatGrepFindsForRegularExpressions) {
    std::mt19937 rng(20241215);
    std::string text;
    for (int i = 0; i < 30; ++i) text += zkfind_test::makeLine(rng) + "\n";
    CZukaView* view = Open("regex.txt", text);
    ASSERT_NE(view, nullptr);
    const std::string path = s_folder + "/regex.txt";
    theApp.m_pOptions->findOptions = kFindOptionRegex;
    // The maker starts from the generator as the 30 lines above left it, so changing the text
    // changes the patterns as well.
    zkfind_test::PatternMaker maker(rng);
    int compared = 0;
    for (int round = 0; round < 60; ++round) {
        const std::string pattern = maker.make();
        CZkFind probe;
        // Patterns that are too long or that the engine does not accept are passed over, not
        // counted as failures. The count after the loop keeps this from hiding a run that compares
        // next to nothing.
        if (pattern.size() > 128 || !probe.setup(pattern.c_str(), FIND_REGEX)) continue;
        SCOPED_TRACE(pattern);
        const ProcessResult grep = RunTool({"grep", "-E", "-o", "-b", "-e", pattern, path}, "C");
        ASSERT_TRUE(grep.status == 0 || grep.status == 1) << grep.output;
        const Matches expected = GrepMatches(grep.output);
        theApp.m_vi.m_lastSearchPattern = pattern;
        PutCursor(view, 0, 0);
        Matches visited;
        MessageBoxScript boxes([](const std::string&, UINT) { return IDOK; });
        // The first match needs its own call from the document start: a search from the cursor
        // passes over the cursor's line for a pattern with ^, so F3 from {0, 0} would miss a match
        // at the start of the first line.
        int result = view->SearchText(pattern.c_str(), false, kOriginDocStart, kSearchNeverWrap, nullptr, nullptr,
                                      nullptr);
        // The selection is recorded before the next press, so the match of the call above counts
        // too. result keeps its first value; from then on the message box ends the loop.
        for (int i = 0; result == kSearchFound && i < 2000; ++i) {
            const long start = FileOffset(view, view->m_selStartLine, view->m_selStartOffset);
            const long end = FileOffset(view, view->m_selEndLine, view->m_selEndOffset);
            if (end > start) visited.emplace_back(start, end - start);
            Command(CZukaView::kIdFindNext);
            if (!boxes.texts.empty()) break;
        }
        EXPECT_EQ(visited, expected);
        // Counts just the patterns grep found somewhere, since agreement on nothing proves little.
        // More than 20 of the 60 rounds must be of that kind.
        compared += !expected.empty();
    }
    EXPECT_GT(compared, 20);
}

TEST_F(SearchTest, ShiftJisLinesFoundEqualGrepOnTheUtf8CopyAndNoMatchStartsOnATrailByte) {
    // ア ッ ピ ボ end in the bytes 'A', 'b', 's', '{': a search that forgets the lead byte finds them.
    const std::string utf8 =
        "日本語 abc\nアッピボ\nbits アbs\nABC ッ\n漢字だけ\nsab ピs\nボ{b}\n";
    const std::string sjis = Iconv(utf8);
    CZukaView* view = Open("sjis.txt", sjis);
    ASSERT_NE(view, nullptr);
    // grep gets the same lines in UTF-8, where it knows the characters. Byte offsets differ
    // between the two encodings but line numbers do not, so this test compares lines.
    WriteFile(s_folder + "/sjis-utf8.txt", utf8);
    struct Case {
        const char* pattern;
        DWORD options;
        const char* grepFlag;
    };
    for (const Case& c : {Case{"b", kFindOptionIgnoreCase, "-i"}, Case{"s", 0, "-F"}, Case{"a", kFindOptionIgnoreCase, "-i"},
                          Case{"[{s]", kFindOptionRegex, "-E"}}) {
        SCOPED_TRACE(c.pattern);
        theApp.m_pOptions->findOptions = c.options;
        theApp.m_vi.m_lastSearchPattern = c.pattern;
        const ProcessResult grep = RunTool({"grep", "-n", c.grepFlag, "-e", c.pattern, s_folder + "/sjis-utf8.txt"}, "C.UTF-8");
        std::set<int> expected;
        // stoi stops at the colon behind the line number, and grep's numbers start at 1 where the
        // line list starts at 0. grep ends its last line with a line feed, so the final step lands
        // on the size and ends the loop.
        for (std::size_t pos = 0; pos < grep.output.size(); pos = grep.output.find('\n', pos) + 1)
            expected.insert(std::stoi(grep.output.substr(pos)) - 1);
        // A set, because F3 stops at each match of a line while grep -n prints that line once.
        std::set<int> found;
        PutCursor(view, 0, 0);
        MessageBoxScript boxes([](const std::string&, UINT) { return IDOK; });
        for (int i = 0; i < 200 && boxes.texts.empty(); ++i) {
            Command(CZukaView::kIdFindNext);
            if (!boxes.texts.empty()) break;
            const std::string_view line = view->GetDocument()->m_lines.GetLineText(view->m_selStartLine);
            // Checked at each stop, since a false match on a line that also holds a true one would
            // not show in the set of lines.
            EXPECT_NE(GetByteKind(reinterpret_cast<const unsigned char*>(line.data()), view->m_selStartOffset), kByteTrail);
            found.insert(view->m_selStartLine);
        }
        EXPECT_EQ(found, expected);
    }
}

// ---- The wrap, the anchors and the backward rule -------------------------------------------------

TEST_F(SearchTest, WrapBehavioursReportAskOrStop) {
    CZukaView* view = Open("wrap.txt", "abc one\nxyz\nabc two\n");
    ASSERT_NE(view, nullptr);
    // Empties the status bar so that the wrap text checked below can come from this search alone.
    Frame()->SetStatusMessage("");
    // 1: wraps silently and says so after the match.
    PutCursor(view, 2, 4);
    EXPECT_EQ(view->SearchText("abc", false, kOriginCursor, 1, nullptr, nullptr, nullptr), kSearchFound);
    EXPECT_EQ(view->m_selStartLine, 0);
    EXPECT_TRUE(g_searchWrapped);
    EXPECT_EQ(Frame()->m_lastStatusText, kMsgWrapped);
    // 2: both questions; Cancel keeps the cursor (result 1), Yes wraps.
    for (bool backward : {false, true}) {
        // Each direction starts where nothing is left on its way: forward behind the last match,
        // backward at the very start of the document.
        PutCursor(view, backward ? 0 : 2, backward ? 0 : 4);
        const DisplayPos before = view->m_cursor;
        {
            MessageBoxScript boxes([](const std::string&, UINT type) {
                // The low four bits of a message box type hold its set of buttons; the mask leaves
                // icon and default-button bits out of the comparison.
                EXPECT_EQ(type & 0xF, static_cast<UINT>(MB_YESNOCANCEL));
                return IDCANCEL;
            });
            EXPECT_EQ(view->SearchText("abc", backward, kOriginCursor, 2, nullptr, nullptr, nullptr), kSearchDeclined);
            ASSERT_EQ(boxes.texts.size(), 1u);
            EXPECT_EQ(boxes.texts[0], backward ? kMsgAskWrapBackward : kMsgAskWrapForward);
        }
        EXPECT_EQ(view->m_cursor, before);
        EXPECT_FALSE(view->HasSelection());
        MessageBoxScript yes([](const std::string&, UINT) { return IDYES; });
        EXPECT_EQ(view->SearchText("abc", backward, kOriginCursor, 2, nullptr, nullptr, nullptr), kSearchFound);
        EXPECT_EQ(view->m_selStartLine, backward ? 2 : 0);
    }
    // 4: stops at the end.
    PutCursor(view, 2, 4);
    EXPECT_EQ(view->SearchText("abc", false, kOriginCursor, 4, nullptr, nullptr, nullptr), kSearchNotFound);
    // A wrapped search covers the origin line whole: the match before the cursor on it is found.
    PutCursor(view, 0, 2);
    EXPECT_EQ(view->SearchText("abc", false, kOriginCursor, 1, nullptr, nullptr, nullptr), kSearchFound);
    EXPECT_EQ(view->m_selStartLine, 2);
    EXPECT_EQ(view->SearchText("abc", false, kOriginCursor, 1, nullptr, nullptr, nullptr), kSearchFound);
    EXPECT_EQ(view->m_selStartLine, 0);
}

TEST_F(SearchTest, CaretPatternSkipsTheCursorLineAndBackwardNeverFindsTheMatchAtTheCursor) {
    CZukaView* view = Open("anchor.txt", "abc 1\nzabc\nabc 3\nabc abc\n");
    ASSERT_NE(view, nullptr);
    theApp.m_pOptions->findOptions = kFindOptionRegex;
    PutCursor(view, 0, 0);
    TextPos start, end;
    EXPECT_EQ(view->SearchText("^abc", false, kOriginCursor, 4, nullptr, &start, &end), kSearchFound);
    EXPECT_EQ(start, (TextPos{2, 0}));
    EXPECT_EQ(end, (TextPos{2, 3}));
    // Backward from the start of the match at {3, 4}: the match there is not the answer.
    PutCursor(view, 3, 4);
    EXPECT_EQ(view->SearchText("abc", true, kOriginCursor, 4, nullptr, &start, nullptr), kSearchFound);
    EXPECT_EQ(start, (TextPos{3, 0}));
    EXPECT_EQ(view->SearchText("abc", true, kOriginCursor, 4, nullptr, &start, nullptr), kSearchFound);
    EXPECT_EQ(start, (TextPos{2, 0}));
    // An empty selection steps one character, over both bytes of a double-byte one.
    CZukaView* sjis = Open("step.txt", Iconv("あ\xef\xbd\x81x\n"));  // あａx: no match may start inside あ
    ASSERT_NE(sjis, nullptr);
    // The two characters before the x take two bytes each in Shift-JIS, so it stands at offset 4.
    EXPECT_EQ(sjis->SearchText("x", false, kOriginDocStart, 4, nullptr, &start, nullptr), kSearchFound);
    EXPECT_EQ(start, (TextPos{0, 4}));
}

// ^ and $ at every line of a document, whatever its line ends: the find over the lines, ex :g and :s.
TEST_F(SearchTest, AnchorsMatchAtEveryLineInFindAndExGlobalAndSubstituteWhateverTheLineEnd) {
    theApp.m_pOptions->findOptions = kFindOptionRegex;
    // The empty fourth line is there for ^$, and the last line gets no line end, so $ is also
    // tried at the plain end of the file.
    const std::vector<std::string> lines = {"#a", "#b", "c #d", "", "#e"};
    const struct {
        const char* name;
        std::vector<const char*> ends;  // after each line but the last
    } files[] = {
        {"lf", {"\n", "\n", "\n", "\n"}},
        {"crlf", {"\r\n", "\r\n", "\r\n", "\r\n"}},
        {"cr", {"\r", "\r", "\r", "\r"}},
        {"crcrlf", {"\r\r\n", "\r\r\n", "\r\r\n", "\r\r\n"}},
        {"mixed", {"\r", "\r\n", "\n", "\r"}},
    };
    for (const auto& f : files) {
        SCOPED_TRACE(f.name);
        std::string bytes;
        for (size_t i = 0; i < lines.size(); ++i) bytes += lines[i] + (i + 1 < lines.size() ? f.ends[i] : "");
        // Positions are line and byte offset within the line, so one table serves each kind of
        // line end. A $ that matched behind the CR, or a ^ between CR and LF, would shift them.
        const struct {
            const char* pattern;
            std::vector<std::pair<TextPos, TextPos>> found;
        } finds[] = {
            {"^#", {{{0, 0}, {0, 1}}, {{1, 0}, {1, 1}}, {{4, 0}, {4, 1}}}},
            {"[a-e]$", {{{0, 1}, {0, 2}}, {{1, 1}, {1, 2}}, {{2, 3}, {2, 4}}, {{4, 1}, {4, 2}}}},
            {"^$", {{{3, 0}, {3, 0}}}},
            {"^c #d$", {{{2, 0}, {2, 4}}}},
        };
        CZukaView* view = Open(std::string("anchors-") + f.name + ".txt", bytes);
        ASSERT_NE(view, nullptr);
        for (const auto& find : finds) {
            SCOPED_TRACE(find.pattern);
            std::vector<std::pair<TextPos, TextPos>> got;
            TextPos start, end;
            MessageBoxScript boxes([](const std::string&, UINT) { return IDOK; });
            int origin = kOriginDocStart;
            // Wrap mode 4 ends the walk at the end of the document, and the bound of 10 stops a
            // search that does not move on. No pattern here has more than four matches.
            for (int i = 0; i < 10 && view->SearchText(find.pattern, false, origin, 4, nullptr, &start, &end) == kSearchFound; ++i) {
                got.push_back({start, end});
                // On from the match's end; from the next line after an empty match.
                if (end.offset > start.offset)
                    PutCursor(view, end.line, end.offset);
                else
                    PutCursor(view, start.line + 1, 0);
                origin = kOriginCursor;
            }
            EXPECT_EQ(got, find.found);
        }
        const struct {
            const char* command;
            std::vector<std::string> after;
        } commands[] = {
            {"g/^#/d", {"c #d", ""}},
            {"g/[b-d]$/d", {"#a", "", "#e"}},
            {"g/^$/d", {"#a", "#b", "c #d", "#e"}},
            {"%s/^#/X/", {"Xa", "Xb", "c #d", "", "Xe"}},
            {"%s/[a-e]$/Y/", {"#Y", "#Y", "c #Y", "", "#Y"}},
            {"%s/^$/E/", {"#a", "#b", "c #d", "E", "#e"}},
        };
        // Each command needs the document with its first contents, but opening a path that is
        // still open could give back the edited one. So the documents are closed, except the
        // Output document, and m_opened is emptied to leave TearDown no stale pointers.
        const auto closeAll = [this] {
            for (CZukaDoc* doc : theApp.Documents()) {
                doc->SetModifiedFlag(FALSE);
                if (doc != theApp.m_pOutputDoc) doc->OnCloseDocument();
            }
            Pump();
            m_opened.clear();
        };
        for (const auto& c : commands) {
            SCOPED_TRACE(c.command);
            closeAll();
            CZukaView* v = Open(std::string("anchors-") + f.name + ".txt", bytes);
            ASSERT_NE(v, nullptr);
            v->ExecuteExCommand(c.command, nullptr);
            Pump();
            std::vector<std::string> after;
            const CLineList& list = v->GetDocument()->m_lines;
            for (int i = 0; i < list.GetLineCount(); ++i) {
                std::string text(list.GetLineText(i));
                while (!text.empty() && (text.back() == '\r' || text.back() == '\n')) text.pop_back();
                after.push_back(text);
            }
            // The empty line after a final line end (the last line deleted leaves one) is no text line.
            if (after.size() > 1 && list.GetLineText(list.GetLineCount() - 1).empty()) after.pop_back();
            EXPECT_EQ(after, c.after);
        }
        closeAll();
    }
}

// vi's "/" and "n" as the interpreter calls them: mode 0x50, the cursor at the match start, no
// selection, the status bar for a failure.
TEST_F(SearchTest, ViStyleSearchTextAndFindNext) {
    CZukaView* view = Open("vi.txt", "foo bar\nbar foo foo\n");
    ASSERT_NE(view, nullptr);
    PutCursor(view, 0, 0);
    // "fo+" works as a regular expression although SetUp cleared the options, because the vi mode
    // brings that flag itself. The "foo" under the cursor is passed over and the answer is the one
    // at {1, 4}.
    EXPECT_EQ(view->SearchText("fo+", false, kOriginCursor, 0x50 | 4, nullptr, nullptr, nullptr), kSearchFound);
    EXPECT_EQ(view->m_cursor, (DisplayPos{1, 4}));
    EXPECT_FALSE(view->HasSelection());
    theApp.m_vi.m_lastSearchPattern = "fo+";
    EXPECT_TRUE(view->FindNext(1, 0x50));
    EXPECT_EQ(view->m_cursor, (DisplayPos{1, 8}));
    MessageBoxScript boxes([](const std::string&, UINT) { return IDOK; });
    // No "foo" follows {1, 8}, so the call fails and, in vi mode, reports it without a box. The
    // cursor stays, as the backward search below starts from it and gets {1, 4}.
    EXPECT_FALSE(view->FindNext(1, 0x50));
    EXPECT_TRUE(boxes.texts.empty());
    EXPECT_EQ(Frame()->m_lastStatusText, kMsgNotFoundStatus);
    EXPECT_TRUE(view->FindPrevious(1, 0x50));
    EXPECT_EQ(view->m_cursor, (DisplayPos{1, 4}));
    // A pattern that does not compile: -1, reported once, not as "not found".
    EXPECT_EQ(view->SearchText("a(", false, kOriginCursor, 0x50 | 4, nullptr, nullptr, nullptr), kSearchBadPattern);
    EXPECT_TRUE(g_bPatternError);
    // The same script has been recording since before the failed FindNext and was still empty
    // then, so this one box belongs to the bad pattern.
    EXPECT_EQ(boxes.texts.size(), 1u);
}

// ---- Tables ----------------------------------------------------------------------------------------

TEST_F(SearchTest, GetFindFlagsTable) {
    // More bits than a fuzzy search may take from this setting. The rows expect just the kana and
    // blank bits from it; case and width have to come from their own options.
    constexpr DWORD kFuzzyWord = FIND_FOLD_KANA | FIND_SKIP_BLANK | FIND_IGNORE_CASE | FIND_FOLD_WIDTH;
    struct Row {
        DWORD options;
        DWORD state;
        DWORD mode;
        const char* pattern;
        DWORD flags;
    };
    // With the lower-case rule the pattern decides: "abc" ignores case, "aBc" does not even with
    // ignore-case on, and a pattern without a letter gets no flag. A request for plain text beats
    // both the regular expression option and the vi mode, and a regular expression drops the fuzzy
    // bits and, in vi mode, the word bits.
    const Row rows[] = {
        {0, 0, 0, "abc", 0},
        {kFindOptionIgnoreCase, 0, 0, "aBc", FIND_IGNORE_CASE},
        {kFindOptionLowerCaseRule, 0, 0, "abc", FIND_IGNORE_CASE},
        {kFindOptionLowerCaseRule | kFindOptionIgnoreCase, 0, 0, "aBc", 0},
        {kFindOptionLowerCaseRule, 0, 0, "\x82\xa0" /* あ */, 0},
        {kFindOptionLowerCaseRule, 0, 0, "\x83\x41x" /* アx: the trail byte is no letter */, FIND_IGNORE_CASE},
        {kFindOptionRegex, 0, 0, "a.c", FIND_REGEX},
        {0, 0, kSearchViStyle, "a.c", FIND_REGEX},
        {kFindOptionRegex, kAppStatePlainSearch, 0, "a.c", 0},
        {kFindOptionRegex, 0, kSearchPlainText, "a.c", 0},
        {0, 0, kSearchViStyle | kSearchPlainText, "a.c", 0},
        {kFindOptionWholeWord, 0, 0, "abc", FIND_WORD_START | FIND_WORD_END},
        {kFindOptionWholeWord, 0, kSearchViStyle, "abc", FIND_REGEX},
        {kFindOptionViGroups | kFindOptionFoldWidth, 0, kSearchSubmatch, "a", FIND_VI_GROUPING | FIND_FOLD_WIDTH | FIND_SUBMATCH},
        {kFindOptionFuzzy, 0, 0, "a", FIND_FOLD_KANA | FIND_SKIP_BLANK},
        {kFindOptionFuzzy | kFindOptionIgnoreCase, 0, 0, "a", FIND_FOLD_KANA | FIND_SKIP_BLANK | FIND_IGNORE_CASE},
        {kFindOptionFuzzy | kFindOptionRegex, 0, 0, "a", FIND_REGEX},
    };
    theApp.m_pOptions->fazyOptions = kFuzzyWord;
    for (const Row& row : rows) {
        SCOPED_TRACE(testing::Message() << std::hex << row.options << " " << row.state << " " << row.mode << " " << row.pattern);
        theApp.m_pOptions->findOptions = row.options;
        // Clears the bit before adding the row's own, so that a row with plain search set does not
        // affect the rows after it.
        theApp.m_state = (theApp.m_state & ~kAppStatePlainSearch) | row.state;
        EXPECT_EQ(theApp.GetFindFlags(row.mode, row.pattern), row.flags);
    }
    theApp.m_state &= ~kAppStatePlainSearch;
    // The case modes of the dialogs.
    theApp.m_pOptions->findOptions = kFindOptionIgnoreCase;
    // Starting from ignore-case alone, mode 1 leaves both case bits set, mode 2 takes the
    // lower-case rule away again and mode 0 clears both.
    theApp.SetCaseMode(1);
    EXPECT_EQ(theApp.m_pOptions->findOptions, kFindOptionIgnoreCase | kFindOptionLowerCaseRule);
    theApp.SetCaseMode(2);
    EXPECT_EQ(theApp.m_pOptions->findOptions, kFindOptionIgnoreCase);
    theApp.SetCaseMode(0);
    EXPECT_EQ(theApp.m_pOptions->findOptions, 0u);
}

TEST_F(SearchTest, ExpandReplacementGroupsAgreeWithSed) {
    struct Case {
        const char* line;
        const char* pattern;  // ours and sed -E's
        const char* replacement;
    };
    // First row: the groups are "aaa" and "bb" and & is "aaabb", so the replacement becomes
    // "<bb-aaaaaabb>". Patterns and replacements must not contain a slash, since they are pasted
    // into sed's s/// command.
    const Case cases[] = {
        {"xx aaabb yy", "(a+)(b+)", "<\\2-\\1&>"},
        {"abcdefghi!", "(a)(b)(c)(d)(e)(f)(g)(h)(i)", "\\9\\8\\7\\6\\5\\4\\3\\2\\1&"},
        {"say hello", "h(el)lo", "[&][\\&][\\1]"},
        {"one two", "t(w)o", "&&\\1\\1"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.pattern);
        CZkFind finder;
        // The submatch flag is needed for \1 to \9: ExpandReplacement reads the groups from this
        // finder.
        ASSERT_TRUE(finder.setup(c.pattern, FIND_REGEX | FIND_SUBMATCH));
        // The finder's match pointers point into this string, so it must stay alive and unchanged
        // until the result has been put together.
        const std::string line = c.line;
        ASSERT_TRUE(finder.doSearch(line.c_str(), line.c_str() + line.size(), line.c_str()));
        const std::string matched(finder.m_matchBegin, finder.m_matchEnd);
        std::string expanded;
        ExpandReplacement(&expanded, c.replacement, matched.c_str(), nullptr, &finder);
        // Text before the match, the expansion, then the rest of the line, read from the end of
        // the match to the terminating NUL. One match is replaced, as sed does without the g flag.
        const std::string ours = line.substr(0, static_cast<std::size_t>(finder.m_matchBegin - line.c_str())) + expanded +
                                 std::string(finder.m_matchEnd);
        const ProcessResult sed = RunTool({"sed", "-E", "-e", std::string("s/") + c.pattern + "/" + c.replacement + "/"}, "C",
                                          line + "\n");
        ASSERT_EQ(sed.status, 0);
        EXPECT_EQ(ours + "\n", sed.output);
    }
}

TEST_F(SearchTest, ExpandReplacementEscapesTable) {
    CZukaView* view = Open("title.txt", "x\n");
    ASSERT_NE(view, nullptr);
    // An unknown conversion and a lone % at the end must come through as they stand, while %% in
    // the time format becomes a single %.
    theApp.m_pOptions->dateFormat = "%Y|%Q|%";
    theApp.m_pOptions->timeFormat = "%H%%";
    std::time_t now = std::time(nullptr);
    std::tm local{};
    localtime_r(&now, &local);
    char year[8], hour[8];
    std::strftime(year, sizeof year, "%Y", &local);
    std::strftime(hour, sizeof hour, "%H", &local);
    struct Row {
        const char* replacement;
        std::string expected;
        // The expected return value: the number of line feeds that \n put into the result. A CR
        // from \r does not count.
        int lineFeeds;
    };
    const Row rows[] = {
        {"<&>", "<abc>", 0},
        {"\\1", "1", 0},  // no finder: the digit itself
        {"\\x\\&\\\\", "x&\\", 0},
        {"a\\nb\\n", "a\nb\n", 2},
        {"\\r\\t\\b\\f", "\r\t\b\f", 0},
        {"end\\", "end\\", 0},  // a backslash at the very end stands for itself
        {"\\\x82\xa0\x82\xa0&", "\x82\xa0\x82\xa0" "abc", 0},  // \あ あ
        {"\\D", std::string(year) + "|%Q|%", 0},
        {"\\T", std::string(hour) + "%", 0},
        {"\\F", "title.txt", 0},
        {"\\P", s_folder + "/title.txt", 0},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.replacement);
        std::string out;
        // The view supplies the file name and path for \F and \P. Without a finder there are no
        // groups, so a digit after a backslash is ordinary text.
        EXPECT_EQ(ExpandReplacement(&out, row.replacement, "abc", view, nullptr), row.lineFeeds);
        EXPECT_EQ(out, row.expected);
    }
    // A format the user typed is never cut, however long.
    const std::string longFormat(3000, 'y');
    EXPECT_EQ(FormatTimeSafely(longFormat + "%", local), longFormat + "%");
}

// ---- Replace all over the line list ---------------------------------------------------------------

TEST_F(SearchTest, ReplaceAllOfAHundredThousandWordsAgreesWithSedAndUndoesInOneStep) {
    std::string ascii;
    // Both kinds of line hold two "foo", so 50000 lines give 100000, just the bound asserted
    // below. "foofoo" tries matches that touch each other.
    for (int i = 0; i < 50000; ++i) ascii += (i % 7 ? "a foo line foo\n" : "foofoo\n");
    // 57,143 lines hold two and 7,143 hold three... count them instead of trusting the arithmetic.
    std::size_t words = 0;
    for (std::size_t p = ascii.find("foo"); p != std::string::npos; p = ascii.find("foo", p + 3)) ++words;
    ASSERT_GE(words, 100000u);
    const ProcessResult sed = RunTool({"sed", "-e", "s/foo/barbaz/g"}, "C", ascii);
    ASSERT_EQ(sed.status, 0);

    const std::string utf8 = "日本語 foo ふぉお foo\nアfoo\n";
    const std::string sjis = Iconv(utf8);
    // sed works on the UTF-8 text and its result is converted afterwards, so the expected
    // Shift-JIS bytes do not depend on sed knowing that encoding.
    const ProcessResult sedUtf8 = RunTool({"sed", "-e", "s/foo/バズ/g"}, "C.UTF-8", utf8);
    ASSERT_EQ(sedUtf8.status, 0);

    struct Case {
        const char* name;
        std::string text;
        std::string replacement;
        std::string expected;
    };
    const Case cases[] = {
        {"ascii.txt", ascii, "barbaz", sed.output},
        {"sjis-replace.txt", sjis, Iconv("バズ"), Iconv(sedUtf8.output)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        CZukaView* view = Open(c.name, c.text);
        ASSERT_NE(view, nullptr);
        CZukaDoc* doc = view->GetDocument();
        // The range ends at offset 0 of the line after the last, which takes in the last line
        // whole.
        TextPos start{0, 0}, end{doc->m_lines.GetLineCount(), 0};
        const int records = doc->m_undo.GetRecordCount();
        // The low digit of 0x10 names the match of a line to begin with and the 0x10 bit means to
        // go on from there, so this replaces them all. ReplaceAllFromTheNthMatchAndOnMarkedLines
        // shows the other combinations.
        const int count = view->FastSubstitute(&start, &end, "foo", c.replacement.c_str(), FIND_REGEX | FIND_SUBMATCH, 0x10, false);
        EXPECT_EQ(DocText(doc), c.expected);
        EXPECT_EQ(doc->m_undo.GetRecordCount(), records + 1);  // one group
        EXPECT_NE(Frame()->m_lastStatusText.find(std::to_string(count) + " \x89\xd3\x8f\x8a"), std::string::npos);
        TextPos caret, rangeStart, rangeEnd;
        std::uint32_t full = 0, self = 0, insert = 0;
        // Undo and Redo are called on the undo list itself, which changes the line list and hands
        // back positions and redraw values. The test needs none of those, just the text.
        doc->m_undo.Undo(&doc->m_lines, &caret, &rangeStart, &rangeEnd, &full, &self);
        EXPECT_EQ(DocText(doc), c.text);
        doc->m_undo.Redo(&doc->m_lines, &caret, &rangeStart, &rangeEnd, &full, &self, &insert);
        EXPECT_EQ(DocText(doc), c.expected);
    }
}

// sed steps bytes after an empty match even under a UTF-8 locale, so the expected texts are written
// out: one step is one character, and nothing lands between the two bytes of a character.
TEST_F(SearchTest, EmptyMatchesEndOnDoubleByteText) {
    // ア ッ ボ: trail bytes 'A', 'b', '{'; x* may match nowhere inside them.
    const std::string utf8 = "アxッxxボ\nxx\n\n日本b\n";
    struct Case {
        const char* replacement;
        const char* expected;
    };
    // In "アxッxxボ" x* matches empty before ア, then "x", then "xx", then empty at the line end. A
    // match that took characters is not followed by an empty one at the same place, so "xx" gives
    // a single "-" and the empty line gives one too.
    for (const Case& c : {Case{"", "アッボ\n\n\n日本b\n"}, Case{"-", "-ア-ッ-ボ-\n-\n-\n-日-本-b-\n"},
                          Case{"<&>", "<>ア<x>ッ<xx>ボ<>\n<xx>\n<>\n<>日<>本<>b<>\n"}}) {
        SCOPED_TRACE(c.replacement);
        // The replacements are 0, 1 and 3 bytes long, so each case gets a file name of its own and
        // with it a fresh document.
        CZukaView* view = Open(std::string("empty") + std::to_string(std::strlen(c.replacement)) + ".txt", Iconv(utf8));
        ASSERT_NE(view, nullptr);
        // SetUp cleared the options; this one is set for the row whose & must become the matched
        // text.
        theApp.m_pOptions->findOptions = kFindOptionReplaceEscapes;
        CZukaDoc* doc = view->GetDocument();
        TextPos start{0, 0}, end{doc->m_lines.GetLineCount(), 0};
        view->FastSubstitute(&start, &end, "x*", c.replacement, FIND_REGEX | FIND_SUBMATCH, 0x10, false);
        EXPECT_EQ(FromSjis(DocText(doc)), c.expected);
    }
}

TEST_F(SearchTest, ReplaceAllFromTheNthMatchAndOnMarkedLines) {
    CZukaView* view = Open("nth.txt", "a a a a\na a a a\na a\n");
    ASSERT_NE(view, nullptr);
    CZukaDoc* doc = view->GetDocument();
    TextPos start{0, 0}, end{3, 0};
    // 3 without the 0x10 bit replaces the third match of a line and no other. The first two lines
    // have four each and the last has two, so the count is 2.
    EXPECT_EQ(view->FastSubstitute(&start, &end, "a", "b", FIND_REGEX, 3, false), 2);  // the third, once a line
    EXPECT_EQ(DocText(doc), "a a b a\na a b a\na a\n");
    // Marks the middle line alone; the true passed below limits the replacement to marked lines,
    // so the first line keeps its text.
    doc->m_lines.GetLineNode(1)->SetMarkBits(kMarkBitSearchMatch);
    // Both positions are handed over by address, so they are set anew before they are used again.
    start = TextPos{0, 0};
    end = TextPos{3, 0};
    // The marked line is now "a a b a" with matches at 0, 2 and 6. Starting from the second, those
    // at 2 and 6 are replaced, which gives "a c b c" and the count 2.
    EXPECT_EQ(view->FastSubstitute(&start, &end, "a", "c", FIND_REGEX, 0x12, true), 2);  // from the second on
    EXPECT_EQ(DocText(doc), "a a b a\na c b c\na a\n");
}

TEST_F(SearchTest, ReplaceAllRefusesADocumentThatMayNotBeEdited) {
    CZukaView* view = Open("browse.txt", "foo\n");
    ASSERT_NE(view, nullptr);
    theApp.m_state |= kAppStateBrowse;
    TextPos start{0, 0}, end{1, 0};
    EXPECT_EQ(view->FastSubstitute(&start, &end, "foo", "bar", FIND_REGEX, 0x10, false), 0);
    // Taken back right after the call, since the application is shared and SetUp does not reset
    // this bit; left set, it would refuse the edits of later tests.
    theApp.m_state &= ~kAppStateBrowse;
    EXPECT_EQ(Frame()->m_lastStatusText, kMsgNoEdit);
    EXPECT_EQ(DocText(view->GetDocument()), "foo\n");
}

// The incremental search reaches the real search through the view's services.
TEST_F(SearchTest, ViewServicesSearchTextSelectsTheMatch) {
    CZukaView* view = Open("services.txt", "one a.c abc\n");
    ASSERT_NE(view, nullptr);
    theApp.m_pOptions->findOptions = kFindOptionRegex;
    PutCursor(view, 0, 0);
    // The plain-text bit overrules the regular expression option, so the dot stands for itself.
    // The match covers bytes 4 up to 7, and the 4 in the mode forbids wrapping.
    EXPECT_TRUE(ViewServices().SearchText(view, "a.c", true, kOriginSelectionStart, 4 | kSearchPlainText));
    EXPECT_EQ(view->m_selStartOffset, 4);
    EXPECT_EQ(view->m_selEndOffset, 7);
    EXPECT_FALSE(ViewServices().SearchText(view, "zzz", true, kOriginSelectionStart, 4));
}

}  // namespace
