// The built-in methods against recording windows: the test thread owns a console, a frame, a view, an
// outline bar and its tree (platform/base windows that record what they are sent and answer as the
// editor would); the script runs on a thread of its own. String methods on Shift-JIS fixtures, time
// methods against date(1), the view, document and outline-bar bridge with its messages and answers,
// closed handles and bogus outline ids.
#include <gtest/gtest.h>

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <string>
#include <thread>
#include <vector>

#include "platform/base/hooks.h"
#include "platform/base/messages.h"
#include "platform/base/named.h"
#include "platform/base/testhooks.h"
#include "platform/base/window.h"
#include "zkscript/zkscript.h"

namespace {

// Posted to the frame by the script thread as its last act, to wake the waiting loop in Run. The
// frame's handler drops it before recording, so it never shows up in m_frameSent.
constexpr UINT kRunEnded = 0xBF01;
// The tail of each run that ends normally, which the tests append to the output they expect. It
// opens with a newline of its own, so a blank line follows a script whose last write ended its
// line.
const std::string kNormal = "\n\x90\xb3\x8f\xed\x82\xc9\x8fI\x97\xb9\x82\xb5\x82\xdc\x82\xb5\x82\xbd\x81\x42\n";
// Printed once for each refused call on a view. A trail byte that is also a hex digit, such as
// 0x62, is written as an escape, because a plain b would be read as part of the \x83 before it.
const std::string kInvalidView =
    "\nZukaScript: \x96\xb3\x8c\xf8\x82\xc8\x83r\x83\x85\x81[\x82\xcc\x83\x81\x83\x5c\x83\x62\x83h\x82\xf0\x83R\x81[\x83\x8b"
    "\x82\xb5\x82\xc4\x82\xa2\x82\xdc\x82\xb7\x81\x42\n";
const std::string kInvalidDocument =
    "\nZukaScript: \x96\xb3\x8c\xf8\x82\xc8\x83h\x83L\x83\x85\x83\x81\x83\x93\x83g\x82\xcc\x83\x81\x83\x5c\x83\x62\x83h\x82\xf0"
    "\x83R\x81[\x83\x8b\x82\xb5\x82\xc4\x82\xa2\x82\xdc\x82\xb7\x81\x42\n";

// The records the editor's windows fill, as the library passes them.
struct LineRequest {
    // Set by the caller before the message goes out; the frame only reads it and fills in text.
    // The layout has to match what the library passes, since the handler reaches the record
    // through a cast.
    int32_t line;
    std::string text;
};
// UM_SELECTALL passes one of these through each parameter, start and end. The handler casts to it,
// so the order and size of the fields must match the sender's.
struct Position {
    int line, offset;
};

// One recorded message. The text is copied while the message is being handled, because a pointer
// in wParam or lParam may no longer be valid when the test looks at the record.
struct Sent {
    UINT message;
    WPARAM wParam;
    LPARAM lParam;
    std::string text;
};

// An invented address that serves only as an identity. The frame compares it and nothing here
// dereferences it.
CZukaDoc* const kDocument = reinterpret_cast<CZukaDoc*>(0x5000);

class MethodsTest : public ::testing::Test {
protected:
    // The handlers read m_view, m_tree and the flags when a message arrives, not when they are
    // created. That is why the frame can refer to a view created after it, and why a test can
    // change an answer between runs.
    void SetUp() override {
        m_console = CreateWindowHandle([this](HWND, UINT message, WPARAM wParam, LPARAM) -> LRESULT {
            if (message == UM_APPENDOUTPUT) m_output += reinterpret_cast<const char*>(wParam);
            return 0;
        });
        m_frame = CreateWindowHandle([this](HWND, UINT message, WPARAM wParam, LPARAM lParam) -> LRESULT {
            if (message == kRunEnded) return 0;
            m_frameSent.push_back({message, wParam, lParam, {}});
            // Worked out before the switch, so UM_CLOSEDOCUMENT affects only the messages after
            // it. Any pointer other than kDocument counts as unknown even while the document is
            // open.
            const bool known = reinterpret_cast<CZukaDoc*>(wParam) == kDocument && m_documentOpen;
            switch (message) {
            case UM_ISDOCUMENT: return known ? 1 : 0;
            // The answer carries a trailing mark, \"doc.txt *\", while the document test expects
            // getTitle to print plain doc.txt.
            case UM_GETDOCTITLE:
                if (!known) return 0;
                *reinterpret_cast<std::string*>(lParam) = "doc.txt *";
                return 1;
            case UM_ISDOCMODIFIED: return known ? 1 : 0;
            // The result is 0 either way; the path travels only through the string, which stays
            // untouched for an unknown document.
            case UM_GETDOCPATH:
                if (known) *reinterpret_cast<std::string*>(lParam) = "/d/doc.txt";
                return 0;
            // A closed document would give 0 here, yet the script is expected to print -1, so that
            // value cannot come from this answer.
            case UM_GETLINECOUNT: return known ? 12 : 0;
            case UM_GETDOCVIEW: return known ? reinterpret_cast<LRESULT>(m_view) : 0;
            case UM_GETDOCLINE: {
                // Answers without looking at known. The empty string expected after close
                // therefore shows that this text did not reach the script.
                auto* request = reinterpret_cast<LineRequest*>(lParam);
                request->text = "doc line " + std::to_string(request->line);
                return 0;
            }
            case UM_CLOSEDOCUMENT: m_documentOpen = false; return 0;
            default: return 0;
            }
        });
        m_view = CreateWindowHandle([this](HWND, UINT message, WPARAM wParam, LPARAM lParam) -> LRESULT {
            // A live view: asked before every call, never recorded.
            if (message == UM_ISVIEW) return 1;
            Sent sent{message, wParam, lParam, {}};
            // Both messages carry a C string in wParam. The null check matters because assigning a
            // null pointer to a std::string is undefined.
            if ((message == UM_INSERTTEXT || message == UM_EXECVIKEYS) && wParam)
                sent.text = reinterpret_cast<const char*>(wParam);
            // Flattens both positions to text such as 0,0-7,0, so the test can compare them after
            // the pointed-to records are gone.
            if (message == UM_SELECTALL) {
                const auto* from = reinterpret_cast<const Position*>(wParam);
                const auto* to = reinterpret_cast<const Position*>(lParam);
                sent.text = std::to_string(from->line) + "," + std::to_string(from->offset) + "-" +
                            std::to_string(to->line) + "," + std::to_string(to->offset);
            }
            m_viewSent.push_back(sent);
            switch (message) {
            case UM_GETCURSORLINE: return 2;
            case UM_GETCURSOROFFSET: return 5;
            case UM_GETDISPLAYLINECOUNT: return 7;
            // This would answer \"view line -1\" for line -1, so the empty string the test expects
            // for that argument is not this window's doing.
            case UM_GETLINESTRING:
                *reinterpret_cast<std::string*>(lParam) = "view line " + std::to_string(static_cast<int>(wParam));
                return 0;
            case UM_HASSELECTION: return m_hasSelection ? 1 : 0;
            case UM_GETSELECTION: {
                auto* v = reinterpret_cast<int32_t*>(wParam);
                // Four distinct numbers show which slot ends up under which name. A plain
                // selection reads them as line1, offset1, line2, offset2; a box selection as
                // line1, line2, column1, column2.
                v[0] = 1, v[1] = 2, v[2] = 3, v[3] = 4;
                // The return value tells the caller which of the two layouts the four numbers
                // have.
                return m_boxSelection ? 1 : 0;
            }
            case UM_ISLAYOUTMODE: return 1;
            case UM_ISBOXSELECTED: return m_boxSelection ? 1 : 0;
            case UM_LAYOUTTOLOGICALLINE: return static_cast<LRESULT>(wParam) + 100;
            case UM_LOGICALTOLAYOUTLINE: return static_cast<LRESULT>(wParam) + 200;
            // The two conversions use different factors and treat their parameters unequally, so
            // mixed-up messages or arguments show. For (3, 4) this gives 3 * 10 + 4 = 34 and the
            // next one 3 * 20 + 4 = 64; swapped arguments would give 43 here.
            case UM_COLUMNTOOFFSET: return static_cast<LRESULT>(wParam) * 10 + lParam;
            case UM_OFFSETTOCOLUMN: return static_cast<LRESULT>(wParam) * 20 + lParam;
            case UM_GETOUTLINENODE: return 77;
            case UM_GETSETTINGS:
                *reinterpret_cast<std::vector<std::string>*>(wParam) = {"tab = 4", "wrap = 80"};
                return 0;
            default: return 0;
            }
        });
        // A tree of three items: 1 the root, 2 and 3 its children; 0 for any other question.
        m_tree = CreateWindowHandle([](HWND, UINT message, WPARAM wParam, LPARAM lParam) -> LRESULT {
            if (message == TVM_GETNEXTITEM) {
                // Narrowed to unsigned, a negative id such as -5 becomes a huge number that
                // matches no item, so the answer is 0.
                const unsigned item = static_cast<unsigned>(lParam);
                switch (wParam) {
                case TVGN_ROOT: return 1;
                case TVGN_CHILD: return item == 1 ? 2 : 0;
                case TVGN_NEXT: return item == 2 ? 3 : 0;
                case TVGN_PREVIOUS: return item == 3 ? 2 : 0;
                case TVGN_PARENT: return item == 2 || item == 3 ? 1 : 0;
                default: return 0;
                }
            }
            if (message == TVM_GETITEMA) {
                auto* request = reinterpret_cast<TVITEM*>(lParam);
                // Rejects ids outside 1 to 3 and requests that do not ask for text, leaving the
                // caller's buffer as it was.
                if (request->hItem < 1 || request->hItem > 3 || !(request->mask & TVIF_TEXT)) return 0;
                // cchTextMax bounds the write; a longer text would be cut and still end in a null.
                std::snprintf(request->pszText, static_cast<size_t>(request->cchTextMax), "item %u", request->hItem);
                return 1;
            }
            return 0;
        });
        // The bar hands out the tree's handle and answers for item kinds and keys itself, while
        // the walk between items and their texts goes to the tree.
        m_bar = CreateWindowHandle([this](HWND, UINT message, WPARAM wParam, LPARAM) -> LRESULT {
            if (message == UM_GETOUTLINETREE) return reinterpret_cast<LRESULT>(m_tree);
            if (message == UM_GETOUTLINEITEMKIND) return static_cast<LRESULT>(wParam % 3);
            // Copied at once, as the pointer belongs to the sender. Run does not clear this
            // string, so it holds the last keys sent during the whole test.
            if (message == UM_OUTLINEKEYS) m_outlineKeys = reinterpret_cast<const char*>(wParam);
            return 0;
        });
    }

    void TearDown() override {
        // A handle is still null if SetUp stopped early. Destroying the windows here ends the
        // handlers' use of the fixture before its members go away.
        for (HWND w : {m_console, m_frame, m_view, m_bar, m_tree})
            if (w) DestroyWindowHandle(w);
    }

    // Runs one script to its end and returns what it printed, without the header. The script gets
    // its own thread because this one has to keep pumping to answer the messages sent to its
    // windows.
    std::string Run(const std::string& text) {
        // Room for the text and its terminating null; zks_compile is later given the length
        // without the null.
        HANDLE mapping = CreateFileMapping(INVALID_HANDLE_VALUE, nullptr, PAGE_READWRITE, 0,
                                           static_cast<DWORD>(text.size() + 1), nullptr);
        void* view = MapViewOfFile(mapping, FILE_MAP_WRITE, 0, 0, 0);
        std::memcpy(view, text.c_str(), text.size() + 1);
        UnmapViewOfFile(view);
        // Cleared before the thread starts, so a second Run in the same test sees only its own
        // output and messages. The flags, such as m_documentOpen, keep their values.
        m_output.clear();
        m_viewSent.clear();
        m_frameSent.clear();
        std::atomic<bool> done{false};
        // Capturing locals by reference is sound only because Run joins the thread before it
        // returns.
        std::thread script([&] {
            zks_init(&m_abort, m_frame, m_console);
            zks_compile(mapping, "m.zks", static_cast<int>(text.size()), m_view, m_bar, kDocument);
            // Set before the post. The other way round, the loop could consume the wake-up, still
            // see done as false and sit through a full wait.
            done = true;
            PostMessage(m_frame, kRunEnded, 0, 0);
        });
        while (!done) {
            // The timeout limits a single wait, not the run: when it expires the loop pumps,
            // checks done and waits again.
            WaitMessageTimeout(30000);
            PumpMessages();
        }
        script.join();
        // Handles whatever was still queued when the loop saw done, so late output is in m_output
        // before it is read.
        PumpMessages();
        const std::string header = "m.zks:\n";
        // Output without the header is returned whole behind a marker, so the comparison in the
        // test fails and shows what was really printed.
        return m_output.compare(0, header.size(), header) == 0 ? m_output.substr(header.size()) : "(no header)" + m_output;
    }

    std::vector<UINT> ViewMessages() const {
        std::vector<UINT> out;
        for (const Sent& s : m_viewSent) out.push_back(s.message);
        return out;
    }

    HWND m_console = nullptr, m_frame = nullptr, m_view = nullptr, m_bar = nullptr, m_tree = nullptr;
    // Passed by address to zks_init, so it has to outlive the run. It starts at zero and no test
    // raises it.
    CAtomicFlag m_abort{0};
    std::string m_output, m_outlineKeys;
    std::vector<Sent> m_viewSent, m_frameSent;
    // Switches the handlers consult on the spot. Each test gets a new fixture and so starts from
    // these defaults.
    bool m_documentOpen = true, m_hasSelection = true, m_boxSelection = false;
};

struct Case {
    const char* expression;
    const char* printed;
};

// Builds one writeln per case, so line n of the output belongs to case n. Expected lines are
// appended to the caller's string, not assigned.
std::string Program(const Case* cases, size_t n, std::string& expected) {
    std::string script;
    for (size_t i = 0; i < n; ++i) {
        script += std::string("console.writeln(") + cases[i].expression + ");\n";
        expected += std::string(cases[i].printed) + "\n";
    }
    return script;
}

// 日本語 in Shift-JIS; "a日b" is a, 93 fa, b.
#define NIHON "\x93\xfa\x96\x7b\x8c\xea"

TEST_F(MethodsTest, StringMethodsCountBytesAndKeepDoubleByteCharactersWhole) {
    // Numbers are joined through '' so that + concatenates: charType gives 012, not the sum 3. The
    // long repeats stop at whole copies: 32768 * 2 = 65536 bytes and 21845 * 3 = 65535. toInteger
    // wraps at 32 bits: 99999999999 - 23 * 4294967296 = 1215752191.
    const Case cases[] = {
        {"'" NIHON "'.length()", "6"},
        {"'a" NIHON "'.charAt(2)", "\x93\xfa"},  // the trail byte: the whole character from one byte earlier
        {"'a" NIHON "'.charAt(1)", "\x93\xfa"},
        {"'a" NIHON "'.charAt(7)", ""},
        {"'abc'.charAt(-1)", ""},
        {"'a" NIHON "'.charType(0) + '' + 'a" NIHON "'.charType(1) + 'a" NIHON "'.charType(2)", "012"},
        {"'abc'.charType(3)", "-1"},
        {"'a" NIHON "'.charCode(1)", "147"},
        {"'abc'.charCode('1')", "-1"},
        {"'ab'.compare('ab') + ',' + ('ab'.compare('b') < 0) + ',' + ('b'.compare('a') > 0) + ',' + 'a'.compare(1)", "0,1,1,-1"},
        // "\x96\x7b" holds the byte 0x7b ('{') as a trail byte: find never matches inside a character.
        {"'" NIHON "{'.find('{')", "6"},
        {"'" NIHON "{'.find(123)", "6"},
        {"'abcabc'.find('ca')", "2"},
        {"'abc'.find('z')", "-1"},
        {"'abc'.find('')", "0"},
        {"'abc'.find(console)", "-1"},
        {"'" NIHON "{'.findOneOf('{x')", "6"},
        {"'ab" NIHON "'.findOneOf('\x96\x7b')", "4"},
        {"'abc'.findOneOf('xyz')", "-1"},
        {"'a1_ '.isalpha(0) + '' + 'a1_ '.isdigit(1) + 'a1_ '.iscsym(2) + 'a1_ '.iscsymf(1) + 'a'.isalpha(5)", "11100"},
        // Bytes 2 and 3 form one character: left 3 takes four bytes.
        {"'ab" NIHON "'.left(3)", "ab\x93\xfa"},
        {"'abc'.left(10)", "abc"},
        {"'abc'.left(0) + '|' + 'abc'.left(-2)", "|"},
        {"'" NIHON "'.right(3)", "\x96\x7b\x8c\xea"},
        {"'abc'.right(10)", "abc"},
        {"'abc'.right(-1)", ""},
        {"'" NIHON "'.mid(3)", "\x96\x7b\x8c\xea"},
        {"'" NIHON "'.mid(1, 2)", "\x93\xfa\x96\x7b"},
        {"'abcdef'.mid(2, 100)", "cdef"},
        {"'abc'.mid(5) + '|' + 'abc'.mid(-3, 2) + '|' + 'abc'.mid(1, 0)", "|ab|"},
        {"'abcdef'.substring(4, 1) + '|' + 'abcdef'.substring(-5, 99) + '|' + 'abc'.substring(2, 2)", "bcd|abcdef|"},
        {"'ab'.repeat(3)", "ababab"},
        {"'ab'.repeat(1073741824).length()", "65536"},
        {"'abc'.repeat(30000).length()", "65535"},
        {"''.repeat(5) + '|' + 'a'.repeat(0)", "|"},
        {"'  -12x'.toInteger() + 1", "-11"},
        {"'99999999999'.toInteger()", "1215752191"},
        {"'aB" NIHON "'.toUpper()", "AB" NIHON},
        // 0x83 0x41 is one character whose trail byte 'A' must not change.
        {"'A\x83\x41z'.toLower()", "a\x83\x41z"},
        {"'abc'.translate(TRANS_TOUPPER) + 'a<b'.translate(TRANS_TEXT_HTML)", "ABCa&lt;b"},
        {"five.length() + '|' + five.charAt(0) + '|' + five.left(1) + '|' + five.toLower()", "0|||0"},
        {"'abc'.isSelected() + '' + 'abc'.isLayoutedMode()", "10"},
        {"'abc'.regexpFind('b+c') + ',' + 'abc'.regexpFind('b+c') + ',' + 'abc'.regexpFind('z') + ',' + 'abc'.regexpFind('(')",
         "1,1,-1,-1"},
        {"'abc'.getCount() + ',' + 'abc'.getYear() + ',' + 'abc'.strftime('%Y')", "-1,-1,"},
    };
    std::string expected;
    // The first line checks that toUpper returns a new string and leaves s alone, hence KeepKEEP.
    // The variable five holds a number, for the case that calls string methods on something that
    // is not a string.
    const std::string script = "var five = 5; var s = 'Keep'; var t = s.toUpper(); console.writeln(s, t);\n" +
                               Program(cases, std::size(cases), expected);
    EXPECT_EQ(Run(script), "KeepKEEP\n" + expected + kNormal);
}

TEST_F(MethodsTest, ObjectAndGeneralMethods) {
    // The object has members a, b and 2, so the count is 3 whatever the numeric key. In the
    // isKindOf rows each value is asked for its own kind number, so every digit printed is 1.
    const Case cases[] = {
        {"o.getCount()", "3"},
        {"o.isMember('a') + '' + o.isMember('z') + 'x'.isMember('a')", "100"},
        {"o.isKindOf(3) + '' + 'x'.isKindOf(2) + (5).isKindOf(1) + double(3).isKindOf(10) + currentTime().isKindOf(8)", "11111"},
        {"thisView.isKindOf(6) + '' + thisDocument.isKindOf(7) + outlineBar.isKindOf(9)", "111"},
        {"o.setSetting(1, 2)", "(null)"},
    };
    std::string expected;
    const std::string script = "var o; o.a = 1; o.b = 2; o[2] = 3;\n" + Program(cases, std::size(cases), expected);
    EXPECT_EQ(Run(script), expected + kNormal);
}

// Returns the command's standard output with its newlines, or an empty string if the command could
// not be started.
std::string Shell(const std::string& command) {
    std::string out;
    if (FILE* p = popen(command.c_str(), "r")) {
        char buffer[256];
        while (std::fgets(buffer, sizeof buffer, p)) out += buffer;
        pclose(p);
    }
    return out;
}

TEST_F(MethodsTest, TimeMethodsAgreeWithDateInTheZone) {
    // Set before Run, so the script thread converts its time in the same zone that the date
    // commands name for themselves.
    setenv("TZ", "Asia/Tokyo", 1);
    tzset();
    const std::string format = "%Y-%m-%d %H:%M:%S";
    // The clock is read on both sides of the run, so a second that ticks over in between still
    // leaves one reading to match.
    const std::string before = Shell("TZ=Asia/Tokyo date '+" + format + "'");
    const std::string output = Run(
        "var t = currentTime();\n"
        "console.writeln(t.strftime('" + format + "'));\n"
        "console.writeln(t.getYear(), '-', t.getMonth(), '-', t.getDay(), ' ', t.getHour(), ':', t.getMinute(), ':', t.getSecond());\n");
    const std::string after = Shell("TZ=Asia/Tokyo date '+" + format + "'");
    // Keeps the newline, since the output of date ends in one too. With no newline at all, npos +
    // 1 wraps to 0 and the stamp is empty, which fails the comparison.
    const std::string stamp = output.substr(0, output.find('\n') + 1);
    EXPECT_TRUE(stamp == before || stamp == after) << stamp << before << after;
    // The fields as numbers, without leading zeros.
    int y, mo, d, h, mi, s;
    // Has to stop the test on failure, as the six variables would otherwise be used without a
    // value.
    ASSERT_EQ(std::sscanf(stamp.c_str(), "%d-%d-%d %d:%d:%d", &y, &mo, &d, &h, &mi, &s), 6);
    char fields[64];
    std::snprintf(fields, sizeof fields, "%d-%d-%d %d:%d:%d\n", y, mo, d, h, mi, s);
    EXPECT_EQ(output, stamp + fields + kNormal);
    // The environment belongs to the whole process, so the zone is removed again and tzset makes
    // the C library notice.
    unsetenv("TZ");
    tzset();
}

TEST_F(MethodsTest, ViewMethodsSendTheirMessagesAndReadTheAnswers) {
    const std::string output = Run(
        "thisView.insertText('ins'); thisView.viCommand('dd'); thisView.curDown(); thisView.curRight('3');\n"
        "thisView.copy(); thisView.cut(); thisView.paste(); thisView.clearSelected(); thisView.stopDraw(); thisView.startDraw();\n"
        "thisView.translate(12); thisView.layoutRetToLogicalRet(); thisView.setSelect();\n"
        "var p = thisView.getCursorPos(); console.writeln(p.line, ',', p.offset, ',', p.getCount());\n"
        "console.writeln(thisView.getLineString(), '|', thisView.getLineString(4), '|', thisView.getLineString(-1), '|',"
        " thisView.getLineString('x'));\n"
        "console.writeln(thisView.getLineCount(), ',', thisView.isSelected(), ',', thisView.isBoxSelected(), ',',"
        " thisView.isLayoutedMode(), ',', thisView.getOutlineItem());\n"
        "var k, r = thisView.getSelectedRange(); for (k in r) console.write(k, '=', r[k], ' '); console.writeln();\n"
        "console.writeln(thisView.layoutedToLogical(5), ',', thisView.logicalToLayouted(5), ',', thisView.layoutedToLogical(),"
        " ',', thisView.columnToOffset(3, 4), ',', thisView.offsetToColumn(3, 4), ',', thisView.columnToOffset(3));\n"
        "var g = thisView.getSettings(); console.writeln(g.tab, ',', g.wrap);\n"
        "console.writeln(thisView.isMatched());\n");
    // The third line is the display line count 7, selected, not a box, layout mode, and outline
    // node 77. In the conversions, 5 becomes 105 and 205, and each call with a missing argument
    // yields -1.
    EXPECT_EQ(output,
              "2,5,2\nview line 2|view line 4||\n7,1,0,1,77\nline1=1 offset1=2 line2=3 offset2=4 \n105,205,-1,34,64,-1\n4,80\n0\n" +
                  kNormal);
    const std::vector<UINT> all = ViewMessages();
    // Guards the iterator arithmetic below, which would run past the end of a shorter list.
    ASSERT_GE(all.size(), 15u);
    const std::vector<UINT> first(all.begin(), all.begin() + 15);
    // The view is activated before the script's first call, so insertText sits at index 1.
    // setSelect accounts for the last two entries: it asks for the display line count, then
    // selects.
    EXPECT_EQ(first, (std::vector<UINT>{UM_ACTIVATEVIEW, UM_INSERTTEXT, UM_EXECVIKEYS, UM_CURSORDOWN, UM_CURSORRIGHT, UM_COPY,
                                        UM_CUT, UM_PASTE, UM_CLEARSELECTION, UM_STOPDRAW, UM_STARTDRAW,
                                        UM_CONVERTSELECTION, UM_LAYOUTRETTOLOGICALRET, UM_GETDISPLAYLINECOUNT, UM_SELECTALL}));
    EXPECT_EQ(m_viewSent[1].text, "ins");
    EXPECT_EQ(m_viewSent[2].text, "dd");
    // curDown without an argument moves by 1, while the string '3' given to curRight arrives as
    // the number 3.
    EXPECT_EQ(m_viewSent[3].wParam, 1u);
    EXPECT_EQ(m_viewSent[4].wParam, 3u);
    EXPECT_EQ(m_viewSent[11].wParam, 12u);
    EXPECT_EQ(m_viewSent[14].text, "0,0-7,0");
    // A box selection: lines first and second, columns third and fourth.
    m_boxSelection = true;
    EXPECT_EQ(Run("var k, r = thisView.getSelectedRange(); for (k in r) console.write(k, '=', r[k], ' ');"),
              "line1=1 column1=3 line2=2 column2=4 " + kNormal);
    // Without a selection the script gets the number -1 instead of an object, even though the box
    // flag is still set.
    m_hasSelection = false;
    EXPECT_EQ(Run("console.write(thisView.getSelectedRange());"), "-1" + kNormal);
}

TEST_F(MethodsTest, DocumentMethodsAskTheFrameAndAClosedDocumentAnswersNeutrally) {
    // The 17 is isKindOf's 1 followed by the view's 7 lines. After close, the line count, title,
    // path, line string and view each print the message once. The final copy and getCursorPos
    // print none and give just 0 and -1.
    const std::string output = Run(
        "console.writeln(thisDocument.getTitle(), '|', thisDocument.getPathName(), '|', thisDocument.getLineCount());\n"
        "console.writeln(thisDocument.getLineString(3), '|', thisDocument.getLineString());\n"
        "var v = thisDocument.getView(); console.writeln(v.isKindOf(6), v.getLineCount());\n"
        "thisDocument.close();\n"
        "console.writeln(thisDocument.getLineCount());\n"
        "console.writeln('[', thisDocument.getTitle(), thisDocument.getPathName(), thisDocument.getLineString(1), ']');\n"
        "console.writeln(thisDocument.getView());\n"
        "console.writeln(thisDocument.copy(), thisDocument.getCursorPos());\n");
    // Arguments are evaluated before the line is written: their messages come first.
    EXPECT_EQ(output, "doc.txt|/d/doc.txt|12\ndoc line 3|doc line 2\n17\n" + kInvalidDocument + "-1\n" + kInvalidDocument +
                          kInvalidDocument + kInvalidDocument + "[]\n" + kInvalidDocument + "-1\n0-1\n" + kNormal);
}

TEST_F(MethodsTest, AClosedViewAnswersWithItsMessageAndTheNeutralValue) {
    DestroyWindowHandle(m_view);
    m_view = CreateWindowHandle([](HWND, UINT, WPARAM, LPARAM) -> LRESULT { return 0; });
    // Keeps the real handle while m_view holds an invented one, which Run passes to the script as
    // its view.
    const HWND open = m_view;
    // The run's view handle is closed before the script asks it anything.
    m_view = reinterpret_cast<HWND>(static_cast<uintptr_t>(0x7654321));
    const std::string output = Run("console.writeln(thisView.getLineCount(), '|', thisView.getLineString(), '|', thisView.copy());\n");
    // Put back before the check, so TearDown destroys the real window and not the invented number.
    m_view = open;
    // All three messages come before the line itself because the arguments are evaluated first.
    // The neutral values are -1 for the count, an empty string for the text and 0 for copy.
    EXPECT_EQ(output, kInvalidView + kInvalidView + kInvalidView + "-1||0\n" + kNormal);
}

TEST_F(MethodsTest, OutlineMethodsWalkTheTreeByIdsAndBogusIdsAnswerNothing) {
    // From root 1 the walk goes to child 2, its sibling 3, back to 2 and up to 1, which prints
    // 12321. The kind of item 3 is 3 % 3 = 0. Ids such as 123456789 fall outside the tree, so they
    // give 0 or an empty text.
    const std::string output = Run(
        "var root = outlineBar.getRootItem();\n"
        "var child = outlineBar.getChildItem(root);\n"
        "var next = outlineBar.getNextSiblingItem(child);\n"
        "console.writeln(root, child, next, outlineBar.getPrevSiblingItem(next), outlineBar.getParentItem(next));\n"
        "console.writeln(outlineBar.getItemText(root), '|', outlineBar.getItemText(next), '|', outlineBar.getItemType(next));\n"
        "console.writeln(outlineBar.getChildItem(0), outlineBar.getNextSiblingItem(-5), outlineBar.getParentItem(123456789),"
        " '[', outlineBar.getItemText(-1), outlineBar.getItemText(0x7fffffff), ']', outlineBar.getItemType(0));\n"
        "console.writeln(outlineBar.execCommand('jk'));\n"
        "console.writeln('x'.getRootItem(), 'x'.getItemText(1), 'x'.execCommand('q'));\n");
    EXPECT_EQ(output, "12321\nitem 1|item 3|0\n000[]0\n0\n0-10\n" + kNormal);
    // The later execCommand('q') on a string must not reach the bar, or its keys would have
    // replaced these.
    EXPECT_EQ(m_outlineKeys, "jk");
}

}  // namespace
