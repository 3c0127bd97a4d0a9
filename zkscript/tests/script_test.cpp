// Scripts run end to end: the test thread owns a console and a frame window (platform/base windows
// that record what they are sent), the script runs on a thread of its own as in the editor, and the
// console text, the message boxes and the frame's messages are compared with what the rules give.
#include <gtest/gtest.h>
#include <sys/utsname.h>
#include <unistd.h>

#include <atomic>
#include <climits>
#include <cstring>
#include <deque>
#include <fstream>
#include <functional>
#include <map>
#include <mutex>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "platform/base/hooks.h"
#include "platform/base/messages.h"
#include "platform/base/named.h"
#include "platform/base/process.h"
#include "platform/base/testhooks.h"
#include "platform/base/window.h"
#include "zkscript/zkscript.h"

namespace {

// The script thread posts this to the frame after setting its done flag, purely to wake the
// waiting test thread. The frame handler drops it before recording, so it does not appear among
// the messages a test compares.
constexpr UINT kRunEnded = 0xBF00;

// "正常に終了しました。", "実行は中断されました。", "不正な break 文を実行しました。"
const std::string kNormal = "\n\x90\xb3\x8f\xed\x82\xc9\x8fI\x97\xb9\x82\xb5\x82\xdc\x82\xb5\x82\xbd\x81\x42\n";
// Like the other two outcome lines it begins and ends with a newline, so a test can append it
// straight to what the script wrote, as in "a" + kStopped. The text is Shift_JIS bytes. A trail
// byte that is also a hexadecimal digit has to be written as an escape: the \x66 here stands for
// 'f', and "\x92f" would be read as one longer escape.
const std::string kStopped = "\n\x8e\xc0\x8ds\x82\xcd\x92\x86\x92\x66\x82\xb3\x82\xea\x82\xdc\x82\xb5\x82\xbd\x81\x42\n";
const std::string kBadBreak =
    "\n\x95s\x90\xb3\x82\xc8 break \x95\xb6\x82\xf0\x8e\xc0\x8ds\x82\xb5\x82\xdc\x82\xb5\x82\xbd\x81\x42\n";
// "関数呼び出しが深すぎます。"
const std::string kCallsTooDeep = "\x8a\xd6\x90\x94\x8c\xc4\x82\xd1\x8fo\x82\xb5\x82\xaa\x90[\x82\xb7\x82\xac\x82\xdc\x82\xb7\x81\x42";
// "入れ子が深すぎます。"
const std::string kNestingTooDeep = "\x93\xfc\x82\xea\x8eq\x82\xaa\x90[\x82\xb7\x82\xac\x82\xdc\x82\xb7\x81\x42";
// "format() の引数が不正です。"
const std::string kFormatBox = "format() \x82\xcc\x88\xf8\x90\x94\x82\xaa\x95s\x90\xb3\x82\xc5\x82\xb7\x81\x42";

// One message as the frame received it. For messages that carry a pointer, wParam is just the
// address and may be dead once the handler has returned, so tests look at text for those and at
// wParam for plain values such as a command id.
struct FrameMessage {
    UINT message;
    WPARAM wParam;
    std::string text;
};

// What one run left behind. The output begins with "(no header) " instead when the console text
// did not start with the script's name, which is how a run that failed before writing its header
// shows up.
struct ScriptRun {
    std::string output;  // the console text after the "name:\n" header
    std::vector<CScriptedHooks::MessageBoxCall> boxes;
    // In order of arrival, counted from the start of this run; kRunEnded is left out.
    std::vector<FrameMessage> frame;
};

// The window handlers change the members below without a lock. That holds because they run on the
// test thread while RunWith pumps messages; the script thread shares just the stop flag, the
// windows and RunWith's own locals. A test steers a run through m_typed, m_boxAnswers and the two
// callbacks, which keep their values from one run to the next within a test.
class ScriptTest : public ::testing::Test {
protected:
    void SetUp() override {
        m_console = CreateWindowHandle([this](HWND, UINT message, WPARAM wParam, LPARAM) -> LRESULT {
            if (message == UM_APPENDOUTPUT) {
                // Copied first, because the text belongs to the sender and the callback and
                // m_output need it on their own terms.
                const std::string text = reinterpret_cast<const char*>(wParam);
                m_output += text;
                // Called once for each message, with exactly the piece that was sent. Tests rely
                // on that division: one waits for "go" as a whole piece, another for "t.zks",
                // which arrives apart from the ":\n" that completes the header.
                if (m_onText) m_onText(text);
            } else if (message == UM_READCONSOLELINE) {
                // Runs before the queue is looked at, so a test can raise the stop flag at the
                // very moment the script asks for input.
                if (m_onRead) m_onRead();
                // 0 tells the script that no line has been typed yet. With the queue empty it goes
                // on waiting until the stop flag ends it, which the stop tests depend on.
                if (m_typed.empty()) return 0;
                *reinterpret_cast<std::string*>(wParam) = m_typed.front();
                m_typed.pop_front();
                // 1 says that the caller's string, reached through wParam, now holds the line. The
                // sender must therefore wait for the answer, and its string has to stay alive
                // until then.
                return 1;
            }
            return 0;
        });
        m_frame = CreateWindowHandle([this](HWND, UINT message, WPARAM wParam, LPARAM) -> LRESULT {
            if (message == kRunEnded) return 0;
            // Handlers that answer with something other than 0 return early and push this record
            // themselves; the rest fall through to the push at the end. A new case that returns
            // early must do the same or its message goes missing from the run.
            FrameMessage record{message, wParam, {}};
            switch (message) {
            case UM_SETSTATUSTEXT:
                // The frame owns this text: the sender allocated it with new[] and gives it up. It
                // is copied into the record before it is released on the next line.
                record.text = reinterpret_cast<char*>(wParam);
                delete[] reinterpret_cast<char*>(wParam);
                break;
            // The answer is written into a vector of the sender's, so nothing has to be released
            // here. Two paths are given so that a script can also read one past the end and get
            // null.
            case UM_GETOPENDOCPATHS:
                *reinterpret_cast<std::vector<std::string>*>(wParam) = {"/a/one.txt", "/b/two.c"};
                break;
            // The middle entry has no '=' and has to be skipped by getSettings(); the others have
            // spaces around it that must be trimmed. The script then sees tab=4 and wrap=on.
            case UM_GETSETTINGS:
                *reinterpret_cast<std::vector<std::string>*>(wParam) = {"tab = 4", "no equals here", "wrap = on"};
                break;
            case UM_NEWDOCUMENT:
            case UM_OPENDOCUMENT:
                // A null wParam is what openDocument() sends without an argument; it is recorded
                // as "(none)" to tell it from an empty name.
                record.text = wParam ? reinterpret_cast<const char*>(wParam) : "(none)";
                m_frameMessages.push_back(record);
                return record.text == "missing" ? 0 : 0x1234;
            case UM_ISBOXSELECTMODE:
                m_frameMessages.push_back(record);
                return 1;
            default:
                break;
            }
            m_frameMessages.push_back(record);
            return 0;
        });
    }

    // g_args is global to the process, so arguments left by one test would reach the next one's
    // scripts and break the case that expects __argv to be null.
    void TearDown() override {
        DestroyWindowHandle(m_console);
        DestroyWindowHandle(m_frame);
        g_args.clear();
    }

    // Puts the text into a file mapping, the form in which zks_compile takes a script held in
    // memory, and runs it. The view is unmapped before the run; the contents stay with the mapping
    // handle, which is passed on and not closed here.
    ScriptRun RunScript(const std::string& text, const char* name = "t.zks") {
        // A mapping of size 0 with no file behind it cannot be created, so an empty script still
        // gets one byte. The true length goes to RunWith separately, and that byte does not count
        // as text.
        HANDLE mapping = CreateFileMapping(INVALID_HANDLE_VALUE, nullptr, PAGE_READWRITE, 0,
                                           static_cast<DWORD>(std::max<size_t>(text.size(), 1)), nullptr);
        // EXPECT and not ASSERT, since the ASSERT macros return without a value and cannot be used
        // in a function that returns one.
        EXPECT_NE(mapping, nullptr);
        void* view = MapViewOfFile(mapping, FILE_MAP_WRITE, 0, 0, 0);
        std::memcpy(view, text.data(), text.size());
        UnmapViewOfFile(view);
        return RunWith(mapping, name, static_cast<int>(text.size()));
    }

    // Runs one script on its own thread and gathers what it sent. A null mapping with length 0
    // makes zks_compile read the file called name instead. While the script runs, this thread must
    // keep pumping: the script's requests to the console and frame are answered here, so joining
    // at once would leave both threads waiting for each other.
    ScriptRun RunWith(HANDLE mapping, const char* name, int length) {
        CScriptedHooks hooks;
        // Answers are queued in order before the script thread exists, so its first message box
        // already finds one.
        for (int answer : m_boxAnswers) hooks.AnswerMessageBox(answer);
        // A test may run many scripts on one fixture; without clearing, the header check below
        // would look at the text of an earlier run.
        m_output.clear();
        m_frameMessages.clear();
        // Set by the script thread before it posts kRunEnded. In the opposite order this thread
        // could wake, still see false, and then wait out the timeout with nothing left to wake it.
        std::atomic<bool> done{false};
        // Cleared at the launch, as the editor's runner does: a request from then on counts.
        m_abort = 0;
        std::thread script([&] {
            // zks_init and zks_compile are called on the same thread, in this order. m_abort is
            // passed by address, so a value stored by a test callback is seen by the running
            // script.
            zks_init(&m_abort, m_frame, m_console);
            zks_compile(mapping, name, length, nullptr, nullptr, nullptr);
            done = true;
            PostMessage(m_frame, kRunEnded, 0, 0);
        });
        while (!done) {
            // The 30000 milliseconds bound a single wait and not the run: after a timeout the loop
            // pumps, looks at done again and goes on waiting.
            WaitMessageTimeout(30000);
            PumpMessages();
        }
        script.join();
        // The loop can end as soon as done is set, with messages still queued. This last pump
        // delivers them to the current run, kRunEnded included, so that they do not show up in the
        // next one.
        PumpMessages();
        ScriptRun run;
        // The console text of a run starts with the script's name, a colon and a newline. It is
        // checked here once and cut off, so the expected texts in the tests begin with the
        // script's own output.
        const std::string header = std::string(name) + ":\n";
        if (m_output.compare(0, header.size(), header) == 0)
            run.output = m_output.substr(header.size());
        else
            run.output = "(no header) " + m_output;
        run.boxes = hooks.MessageBoxes();
        run.frame = m_frameMessages;
        return run;
    }

    // For tests that compare just the console text. Message boxes are dropped here, so a test that
    // expects one has to call RunScript and look at the boxes itself.
    std::string Output(const std::string& text) { return RunScript(text).output; }

    HWND m_console = nullptr;
    HWND m_frame = nullptr;
    // Nonzero asks the script to stop. RunWith sets it to 0 before the thread starts, so a request
    // made from any callback during the run, even while the script is being compiled, is kept.
    CAtomicFlag m_abort{0};
    std::string m_output;
    // Lines for console.input(), handed out front first, one for each request that finds the queue
    // filled.
    std::deque<std::string> m_typed;
    std::vector<int> m_boxAnswers;
    // Stays installed across runs. A test that sets it to raise m_abort has to reset it to nullptr
    // before a run that should finish normally.
    std::function<void(const std::string&)> m_onText;
    std::function<void()> m_onRead;
    std::vector<FrameMessage> m_frameMessages;
};

// printed is what console.writeln shows for the expression, without its newline.
struct ExpressionCase {
    const char* expression;
    const char* printed;
};

TEST_F(ScriptTest, OperatorsAndConversionsGiveTheirValues) {
    // Integers are 32 bits and wrap. Shift counts use their low five bits, so 1 << 33 is 1 << 1 =
    // 2, and -8 >>> 28 shifts 0xFFFFFFF8 down to 15. Division and remainder by 0 give 2147483647.
    // Two texts compare as texts but a text and a number under < as numbers, so '010' < 11 holds.
    // A + with a text on either side joins, left to right: 1 + 2 + 'x' is "3x". 6 & 3 ^ 1 | 8 goes
    // 2, 3, 11.
    const ExpressionCase cases[] = {
        {"7 / 0", "2147483647"}, {"7 % 0", "2147483647"}, {"-7 / 2", "-3"}, {"-7 % 2", "-1"},
        {"(-2147483647 - 1) / -1", "-2147483648"}, {"(-2147483647 - 1) % -1", "0"},
        {"2147483647 + 1", "-2147483648"}, {"65536 * 65536", "0"}, {"4294967295", "-1"},
        {"0xFFFFFFFF", "-1"}, {"0x100000001", "1"}, {"- (-2147483647 - 1)", "-2147483648"},
        {"'1' + 2", "12"}, {"1 + 2", "3"}, {"'3' - 1", "2"}, {"'abc' - 1", "-1"}, {"1 + 'x' + 2", "1x2"},
        {"1 + 2 + 'x'", "3x"}, {"'ab' & 'cd'", "abcd"}, {"'ab' & 3", "0"}, {"'10' == 10", "1"},
        {"'010' == 10", "0"}, {"'010' < 11", "1"}, {"'a' != 'b'", "1"}, {"'0x1a' - 0", "26"},
        {"'0X1A' - 0", "26"}, {"'12abc' - 0", "12"}, {"'-3' - 0", "0"}, {"' 5' - 0", "0"},
        {"1 && 'x'", "x"}, {"0 || 0", "0"}, {"'' || 5", "5"}, {"0 && 5", "0"}, {"3 || 4", "3"},
        {"1 << 33", "2"}, {"-8 >> 1", "-4"}, {"-8 >>> 28", "15"}, {"-1 >>> 0", "-1"}, {"~5", "-6"},
        {"!0", "1"}, {"!'a'", "1"}, {"1 + 2 * 3", "7"}, {"(1 + 2) * 3", "9"}, {"1 < 2 == 1", "1"},
        {"6 & 3 ^ 1 | 8", "11"}, {"1 ? 2 : 3", "2"}, {"0 ? 2 : 0 ? 3 : 4", "4"}, {"1 - 2 - 3", "-4"},
        {"2 + + 3", "5"}, {"- - 3", "3"}, {"double(3) + 1", "1"}, {"'[' + double(3) + ']'", "[]"},
        {"string(5) + 1", "51"}, {"buildNumber()", "1121"}, {"'' + currentTime()", "(time)"},
        {"console", "???"}, {"'' + console", "(object)"}, {"'' + main0", "(function)"},
        {"'' + rand", "(blt in function)"}, {"TRANS_TOLOWER", "11"}, {"TRANS_EUC_SJIS", "21"},
    };
    // main0 gives the table a function to convert to text. It is not called main, so nothing runs
    // it after the top level.
    std::string script = "function main0() {}\n";
    std::string expected;
    // The table becomes a single script, one writeln for each case. A case that fails to compile
    // therefore spoils the whole comparison and not just its own line.
    for (const ExpressionCase& c : cases) {
        script += std::string("console.writeln(") + c.expression + ");\n";
        expected += std::string(c.printed) + "\n";
    }
    EXPECT_EQ(Output(script), expected + kNormal);
}

// One script with the text it writes and a pointer to the outcome line that follows. The pointer
// may be null for a case its test checks by other means, so a loop over such a table has to test
// it before use.
struct ScriptCase {
    const char* name;
    const char* script;
    const char* output;  // before the outcome line
    const std::string* outcome;
};

// Most of these fix behaviour that differs from JavaScript. A function without a return gives the
// value of its last statement. A break outside a loop ends just the function it stands in, but at
// the top level or in main it ends the run with its own message. A top-level return or continue
// ends the run normally and main does not run. Assigning to something not assignable gives 0.
TEST_F(ScriptTest, StatementsAndFunctionsRunAsTheRulesSay) {
    // In the first case a goes 10, 15, 12, 24, 4, 1, 16, 8, 9, 1, 3. The prefix and postfix case
    // goes: ++i gives 2, i++ gives 2 and leaves 3, i is 3, --i gives 2, i-- gives 2 and leaves 1.
    // In "a store that moves its own slot" the right side grows the items while the target is
    // already chosen, so a target kept as a plain address into them would be stale.
    const ScriptCase cases[] = {
        {"compound assignments",
         "var a = 10; a += 5; a -= 3; a *= 2; a /= 5; a %= 3; a <<= 4; a >>= 1; a |= 1; a &= 7; a ^= 2;"
         "var b = 7; b /= 0; var c = 7; c %= 0; var d = -16; d >>>= 28; var e = -16; e >>= 2;"
         "var m = -2147483647 - 1; m /= -1; var r = -2147483647 - 1; r %= -1;"
         "console.write(a, ' ', b, ' ', c, ' ', d, ' ', e, ' ', m, ' ', r);",
         "3 2147483647 2147483647 15 -4 -2147483648 0", &kNormal},
        {"text +=", "var s = 'a'; s += 1; s += 'b'; var n = 1; n += 'x'; console.write(s, ' ', n);", "a1b 1x", &kNormal},
        {"assignment yields the stored value", "var a, b; a = b = 'v'; console.write(a, b, (a += 1));", "vvv1", &kNormal},
        {"postfix on a text", "var x = '5'; var y = x++; console.write(y, ' ', x, ' ', y + 1, ' ', x + 1);", "5 6 51 7", &kNormal},
        {"prefix and postfix", "var i = 1; console.write(++i, i++, i, --i, i--, i);", "223221", &kNormal},
        {"not assignable", "function f() { return 1; } var r = (f() = 5); var q = (f().x = 3); console.write(r, q, 3 = 4);", "000", &kNormal},
        {"missing and extra arguments",
         "function f(a, b) { var c; return a + ',' + b + ',' + c; } console.write(f(1), ' ', f(1, 2, 3));", "1,, 1,2,3", &kNormal},
        {"recursion", "function fib(n) { if (n < 2) return n; return fib(n - 1) + fib(n - 2); } console.write(fib(15));", "610", &kNormal},
        {"forward declaration",
         "function g(x); function f(x) { return g(x) * 2; } function g(x) { return x + 1; } console.write(f(3));", "8", &kNormal},
        {"redefinition", "function f() { return 1; } function h() { return f(); } function f() { return 2; } console.write(h());", "2", &kNormal},
        {"shadowing", "var x = 'global'; function f() { var x = 'local'; return x; } console.write(f(), x);", "localglobal", &kNormal},
        {"value of the last statement", "function f() { 5; } function g() { } console.write(f(), '|', g());", "5|(null)", &kNormal},
        {"this by name writes the caller's object",
         "function inc() { this.n = this.n + 1; return this.n; } var c; c.n = 0; c.inc = inc; c.inc(); c.inc(); console.write(c.n);",
         "2", &kNormal},
        {"this by index writes a copy",
         "function set0() { this[0] = 9; return this[0]; } var d; d[0] = 1; d.f = set0; console.write(d.f(), d[0]);", "91", &kNormal},
        {"copy on write", "var a; a[0] = 1; var b = a; b[0] = 2; a.x.y = 1; var c = a; c.x.y = 2; console.write(a[0], b[0], a.x.y, c.x.y);",
         "1212", &kNormal},
        {"member of an integer", "var v = 5; v.m = 3; console.write(v.m, v[0], v[1]);", "33(null)", &kNormal},
        {"items in between are null", "var a; a[100] = 1; console.write(a[99], a[100], a[101], a['x'], a[console]);", "(null)1(null)00", &kNormal},
        {"a store that moves its own slot", "var a; a[0] = (a[100] = 7); a.x = (a.y = 1, a[200] = 'z'); console.write(a[0], a[100], a.x);",
         "77z", &kNormal},
        {"for", "for (var i = 0; i < 3; i++) console.write(i); for (;;) { break; } console.write('.');", "012.", &kNormal},
        {"for-in over names", "var o, k; o.a = 1; o.b = 2; for (k in o) console.write(k, '=', o[k], ' ');", "a=1 b=2 ", &kNormal},
        {"for-in over items", "var a, k; a[0] = 1; a[1] = 2; a[2] = 3; for (k in a) console.write('[', k, ']'); for (k in 5) console.write('no');",
         "[][][]", &kNormal},
        {"for-in target through container and index",
         "var t, o; o.a = 1; o.b = 2; o.c = 3; for (t[0] in o) { t[50] = 1; console.write(t[0]); if (t[0] == 'b') continue; }"
         "console.write(t[0]);",
         "abcc", &kNormal},
        {"while, break and continue",
         "var i = 0; while (1) { i++; if (i == 2) continue; if (i > 4) break; console.write(i); }", "134", &kNormal},
        {"if and else", "if (0) console.write('a'); else if ('') console.write('b'); else console.write('c'); if (1) {}", "c", &kNormal},
        {"break at top level", "console.write(1); break; console.write(2);", "1", &kBadBreak},
        {"continue at top level", "console.write(1); continue; function main() { console.write(2); }", "1", &kNormal},
        {"return at top level", "console.write(1); return 5; function main() { console.write(2); }", "1", &kNormal},
        {"main runs after the top level", "var x = 'm'; function main() { console.write(x); }", "m", &kNormal},
        {"break in main", "function main() { break; }", "", &kBadBreak},
        {"return in main", "function main() { return; console.write('no'); }", "", &kNormal},
        {"break in a function ends only the function",
         "function f() { console.write('a'); break; console.write('b'); } f(); console.write('c');", "ac", &kNormal},
        {"return inside loops", "function f() { while (1) { for (;;) { return 'r'; } } } console.write(f());", "r", &kNormal},
        {"a main that is no function", "var main = 5; console.write(1);", "1", &kNormal},
        {"main sees the top level's locals", "var g = 1; function main() { console.write(g); }", "1", &kNormal},
        {"__argv is null without arguments", "console.write(__argv);", "(null)", &kNormal},
    };
    // Each case is a run of its own, so variables and functions of one cannot be seen by the next,
    // and the name tells which case failed.
    for (const ScriptCase& c : cases) EXPECT_EQ(Output(c.script), c.output + *c.outcome) << c.name;
}

// A string grows in place when no other value holds it: what that could get wrong is a copy, an
// item or the loop's name changed with it.
TEST_F(ScriptTest, AppendedTextsStayValues) {
    // The expected text of the for-loop case is built from 321, 024, 012, 123 and 01. The four
    // functions then return the value of the last step: i++ gives the old 2, ++i gives 3, i--
    // gives 1 and --i gives 0. In the for-in case k is changed inside the body, yet the next turn
    // still gets the right name and o keeps its members ab and cd, so o['ab!'] gives 0.
    const ScriptCase cases[] = {
        {"an append leaves the copies", "var s = 'a'; var t = s; s += 'b'; t += 'c'; console.write(s, ' ', t);", "ab ac", &kNormal},
        {"the value of an append is a copy",
         "var s = 'x'; var r = (s += 'y'); s += 'z'; r += '!'; function f() { var u = 'f'; u += 'g'; } console.write(r, ' ', s, ' ', f());",
         "xy! xyz fg", &kNormal},
        {"a constant stored over a shared text",
         "var s = 'a', t = s; s = 'b'; var r = (s = 'c'); s = 'd'; var a; a[0] = 1; var b = a; a = 'z';"
         "for (var i = 0; i < 3; i++) { s = 'e'; s += i; t = s; } console.write(s, r, b[0], a, ' ', t);",
         "e2c1z e2", &kNormal},
        {"a copy taken in the loop", "var s = '', keep; for (var i = 0; i < 4; i++) { s += 'ab'; if (i == 1) keep = s; } console.write(keep, ' ', s);",
         "abab abababab", &kNormal},
        {"a text appended to itself", "var s = 'ab'; s += s; s += s; var t = s; t += t; console.write(s, ' ', t, ' ', s + s);",
         "abababab abababababababab abababababababab", &kNormal},
        {"short, empty and long constants",
         "var s = ''; s += 'abcdefghijklmnop'; s += ''; s += '12345678'; s += '123456789'; var n; n += 'x'; console.write(s, ' ', s.length(), ' ', n);",
         "abcdefghijklmnop12345678123456789 33 x", &kNormal},
        {"items and members of a shared object",
         "var a; a[0] = 'p'; a.m = 'q'; var b = a; a[0] += 'r'; b.m += 's'; var c = a[0]; a[0] += 't';"
         "console.write(a[0], ' ', b[0], ' ', a.m, ' ', b.m, ' ', c);",
         "prt p q qs pr", &kNormal},
        {"the name of a for-in",
         "var o, k, was, seen = '', t; o.ab = 1; o.cd = 2; for (k in o) { was = k; k += '!'; seen += was + k + ' '; }"
         "for (t[0] in o) t[0] += '?'; console.write(seen, o.ab, o.cd, ' ', k, ' ', t[0], ' ', o['ab'], o['ab!']);",
         "abab! cdcd! 12 cd! cd? 10", &kNormal},
        {"the steps of for loops",
         "var s = ''; for (var i = 3; i > 0; i--) s += i; for (var j = 0; j < 6; j += 2) s += j; for (var k = 0; k < 3; ++k) s += k;"
         "for (var m = '1'; m < 4; m++) s += m; var o; o.n = 0; for (; o.n < 2; o.n++) s += o.n;"
         "function f() { for (var i = 0; i < 3; i++) ; } function g() { for (var i = 0; i < 3; ++i) ; }"
         "function h() { for (var i = 3; i > 0; i--) {} } function e() { for (var i = 3; i > 0; --i) {} }"
         "console.write(s, ' ', f(), g(), h(), e(), ' ', m, o.n);",
         "32102401212301 2310 42", &kNormal},
    };
    for (const ScriptCase& c : cases) EXPECT_EQ(Output(c.script), c.output + *c.outcome) << c.name;
}

// Integer expressions are computed apart from other values, and a call of a function held by a
// variable reads it in place: what either could get wrong, against what the rules give.
TEST_F(ScriptTest, IntegerExpressionsAndCallsOfVariablesGiveWhatTheRulesSay) {
    // "One call of functions that change" adds 0, 10, 2 and 30 to get 42. There self(3) replaces
    // self with b during its own call, so the inner call is b(2), giving 20 + 1 = 21; the second
    // self(3) is then b(3) = 30. In the wrapping case m * m is 1 because 2147483647 squared leaves
    // 1 in its low 32 bits. In the receiver case o.arg() gives 9, the v of p, and not the 5 of o.
    const ScriptCase cases[] = {
        {"other kinds in integer expressions",
         "var s = '5', n, o; o.x = 1; console.write(s * 2, ' ', n + 1, ' ', s + 1, ' ', -s, ' ', !n, ' ', ~n, ' ', s < 10,"
         "' ', s == 5, ' ', o + 1, ' ', o == 0, ' ', s == '05');",
         "10 1 51 -5 1 -1 1 1 1 1 0", &kNormal},
        {"logical operators give an operand",
         "var a = 0, b = 7, n; console.write(a || b, ' ', a && b, ' ', b || a, ' ', b && a, ' ', n || n, '|', n && 1, '|',"
         "a ? 1 : b, ' ', b ? a : 1, ' ', a || 's', ' ', b && 's');",
         "7 0 7 0 (null)|(null)|7 0 s s", &kNormal},
        {"wrapping through variables",
         "var m = 2147483647, z = 0, k = -1; var lo = -m - 1;"
         "console.write(m + 1, ' ', m * m, ' ', lo / k, ' ', lo % k, ' ', m / z, ' ', m % z, ' ', lo - 1, ' ', -lo, ' ', k >>> 1);"
         "var x = m; x += 1; var y = lo; y /= k; var w = 5; w %= z; var i; for (i = m - 2; i > 0; i++) {}"
         "console.write(' ', x, ' ', y, ' ', w, ' ', i);",
         "-2147483648 1 -2147483648 0 2147483647 2147483647 2147483647 -2147483648 2147483647 -2147483648 -2147483648 "
         "2147483647 -2147483648",
         &kNormal},
        {"a local made by its own assignment", "function f() { var y; y = y + 1; y = y * 3; return y; } console.write(f(), f());", "33",
         &kNormal},
        {"a function redefined by its own call",
         "function f() { f = 'gone'; return 'ran'; } console.write(f(), ' ', f);", "ran gone", &kNormal},
        {"the function a variable holds at each call",
         "function a(n) { return n; } function b(n) { return n * 10; } var g = a; var r = g(1); g = b; r += g(2);"
         "function h() { var k = b; return k(3); } console.write(r, ' ', h());",
         "21 30", &kNormal},
        // A call keeps the function it found last and runs it while its variable still holds it.
        {"one call of functions that change between its runs",
         "function a(n) { return n; } function b(n) { return n * 10; } var g, r = 0; for (var i = 0; i < 4; i++) { g = i % 2 ? b : a; r = r + g(i); }"
         "function call(f, x) { return f(x); } function self(n) { if (n) self = b; return n ? self(n - 1) + 1 : 100; }"
         "console.write(r, ' ', call(a, 1) + call(b, 2) + call(a, 3), ' ', self(3), ' ', self(3));",
         "42 24 21 30", &kNormal},
        {"locals shadowing functions", "function f() { return 1; } function g() { var f = 5; return f; } function h(f) { return f + 1; }"
         "console.write(g(), f(), h(2));",
         "513", &kNormal},
        {"recursion with computed arguments",
         "function odd(n); function even(n) { return n == 0 ? 1 : odd(n - 1); } function odd(n) { return n == 0 ? 0 : even(n - 1); }"
         "function sum(n) { return n == 0 ? 0 : n + sum(n - 1); } console.write(sum(100), even(10), odd(7), even(7));",
         "5050110", &kNormal},
        {"each call starts with fresh locals",
         "function f(x) { var y; if (x) y = 5; return y; } function g() { var o; o.a = 1; return o.a; }"
         "console.write(f(1), f(0), g(), f(0));",
         "5(null)1(null)", &kNormal},
        {"an if whose branch returns",
         "function f(a, b) { if (a) return a - b; if (b) return b; return; } function g(v) { if (v) return v + 1; return v; }"
         "var k = 7; function h() { if (k) return k; } console.write(f(5, 2), f(0, '2s'), f(0, 0), g('5'), g(3), g(0), h());",
         "32s051407", &kNormal},
        {"operators on calls",
         "function t() { return 'x'; } function d() { return '3'; } function u() { return t() + 1; } function w() { return 2 * d(); }"
         "function v(n) { return n; } console.write(u(), ' ', w(), ' ', v(t() + d()), ' ', v(d() - 1), ' ', d() + v(1) == '31');",
         "x1 6 x3 2 1", &kNormal},
        {"an operand that is a call starts from null",
         "function g() { } function t() { return 'a'; } function k() { var x = 7; return g() + 1; }"
         "function u() { var x = 'z'; return t() + 'b' + g(); } console.write(k(), ' ', u());",
         "1 ab", &kNormal},
        {"the receiver around calls of functions without this",
         "function plain(x) { return x; } function get() { var p; p.v = 9; p.v; plain(1); return this.v; }"
         "function arg() { var p; p.v = 9; p.v; return plain(this.v); } var o; o.v = 5; o.get = get; o.arg = arg;"
         "console.write(o.get(), ' ', o.arg());",
         "5 9", &kNormal},
        {"a variable that changes kind between runs of one expression",
         "var v, r = ''; for (var i = 0; i < 4; i++) { v = i % 2 ? 'a' : i; r += v + 1; r += ','; } console.write(r);",
         "1,a1,3,a1,", &kNormal},
        {"a call with more arguments than a scope starts with room for",
         "function f(a, b, c, d, e, g, h, i, j, k) { var l = 'x'; return a + k + l; }"
         "console.write(f(1, 2, 3, 4, 5, 6, 7, 8, 9, 10), f('s', 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12), f(1));",
         "11xs10x1x", &kNormal},
        {"an object passed to a call outlives it",
         "var kept; function keep(o) { kept = o; o.v = 'changed'; return o.v; } var p; p.v = 'x';"
         "console.write(keep(p), ' ', kept.v, ' ', p.v);",
         "changed x x", &kNormal},
    };
    for (const ScriptCase& c : cases) EXPECT_EQ(Output(c.script), c.output + *c.outcome) << c.name;
}

// Each call's locals lie in a frame of its own on the value stack: what that could get wrong is a
// local made by its first store, a frame too large for the rest of its block or one moved while an
// outer call's arguments were still being pushed, and the values a frame holds when a call ends the run.
TEST_F(ScriptTest, CallFramesHoldTheirLocalsAtEveryDepth) {
    // In the first case f gives "0a" because x is made by the += itself, while in h the store to
    // b, declared after a, comes first and the same append gives "q". In the argument case the
    // trailing '/' of "900/1100/2/3/" comes from the missing third argument, which joins as empty
    // text. The deep calls stand between arguments already pushed and those still to come.
    const ScriptCase cases[] = {
        {"a local made by its first store holds 0 first",
         "function f() { var x; x += 'a'; return x; } function g() { var x; var y = x++; return y + '|' + x; }"
         "function h() { var a, b; b = 1; a += 'q'; return a; } function k(p) { var a; p += 1; a -= 2; return p + ',' + a; }"
         "function m() { var a; for (a in 5) ; a[3] = 1; return a[3]; }"
         "console.write(f(), ' ', g(), ' ', h(), ' ', k(), ' ', k(4), ' ', m());",
         "0a |1 q 1,-2 5,-2 1", &kNormal},
        // Frames of five slots, a thousand deep, fill more than a block.
        {"deep frames holding texts",
         "function d(n, s) { var x = s + n, a, b; if (n == 0) return x; return d(n - 1, s) + (n % 300 == 0 ? x : ''); }"
         "console.write(d(1200, 'z'));",
         "z0z300z600z900z1200", &kNormal},
        {"arguments pushed around deep calls",
         "function deep(n) { var a, b, c, e; if (n == 0) return 0; return deep(n - 1) + 1; }"
         "function args(a, b, c) { return a + '/' + b + '/' + c; }"
         "console.write(args(1, deep(1000), 'x' + deep(3)), ' ', args(deep(900), args(deep(1100), 2, 3)));",
         "1/1000/x3 900/1100/2/3/", &kNormal},
    };
    for (const ScriptCase& c : cases) EXPECT_EQ(Output(c.script), c.output + *c.outcome) << c.name;

    // Five thousand locals, v0 to v4999, make a single frame much larger than those of the cases
    // above.
    std::string names;
    for (int i = 0; i < 5000; ++i) names += (i ? ", v" : "v") + std::to_string(i);
    // v4999 is stored first, so the call uses its frame up to the far end at once, and v0 then
    // holds a text at the near end. Both are read after the inner call has returned. big(3) gives
    // 's3' + 3 = "s33", which fails if a deeper call disturbed an outer frame.
    const std::string big = "function big(n) { var " + names +
                            "; v4999 = n; v0 = 's' + n; if (n > 0) big(n - 1); return v0 + v4999; } function small(a) { return a; }";
    // The last call passes three arguments to a function with one parameter. The extra ones, a
    // call with a huge frame among them, are still evaluated and then dropped, so the result is 1.
    EXPECT_EQ(Output(big + "console.write(big(3), ' ', small(big(2)), ' ', small(1, big(1), 'x'));"), "s33 s22 1" + kNormal);
    // A call that stops the run among the arguments: the values pushed before it are let go.
    const ScriptRun run = RunScript(big + "function t(x) { return x + 'y'; } var q = 5; console.write(small('keep', t('a'), big(2), q(1)));");
    // Nothing precedes the outcome: q is 5, so calling it stops the run while console.write is
    // still waiting for its argument.
    EXPECT_EQ(run.output, kStopped);
    ASSERT_EQ(run.boxes.size(), 1u);
}

// A loop looks once, when it starts, at whether its body gives a variable an integer expression and
// whether its step steps a variable by one, and runs those without the dispatch: what that could get
// wrong is a turn at which the values are no longer integers, a local first made by the loop, the
// loop's own value, and wrapping.
TEST_F(ScriptTest, LoopsWithIntegerBodiesAndStepsGiveWhatTheRulesSay) {
    // In the division case x goes -6, -18, then 2147483647 - 18 = 2147483629, then 2147483641. In
    // the wrapping case the three turns add -6, -4 and -2 to n before i wraps to -2147483648 and
    // ends the loop. "A body that steps the loop's variable" goes 0, 3, 6, 9, 12. The nested loops
    // append the base-three digits 0 1 2 1 2 3 2 3 4, which makes 4162.
    const ScriptCase cases[] = {
        {"a body's value that stops being an integer",
         "var s = 0; for (var i = 0; i < 4; i++) s = i == 2 ? 'x' : s + i; console.write(s);", "x3", &kNormal},
        {"a step on a text", "var r = ''; for (var i = '0'; i < 3; i++) r += i; console.write(r, ' ', i);", "012 3", &kNormal},
        {"a body that steps the loop's variable", "for (var i = 0; i < 10; i++) i = i + 2; console.write(i);", "12", &kNormal},
        {"locals first made by the body and the step",
         "function f() { var n, i; for (; n < 3; i++) n = n + 1; return n + ',' + i; }"
         "function g() { var acc; for (var i = 0; i < 4; i++) acc = acc + i; return acc; } console.write(f(), ' ', g());",
         "3,3 6", &kNormal},
        {"the loop's value is its last step's or body's",
         "function a() { var x; for (var i = 0; i < 3; i++) x = i * 5; } function b() { var x; for (var i = 0; i < 3; ++i) x = i * 5; }"
         "function c() { var x; for (var i = 3; i > 0; i--) x = i; } function d() { var x; for (var i = 0; i < 9; i++) { x = i; if (i == 4) break; } }"
         "function e() { var x; for (var i = 0; i < 3; i++) x = i + 'z'; } function w() { var x = 0; while (x < 7) x = x + 3; }"
         "function v() { var x; for (var i = 5; i < 3; i++) x = 1; } function u() { for (var i = 0; i < 2; --i) if (i < -2) break; }"
         "console.write(a(), ' ', b(), ' ', c(), ' ', d(), ' ', e(), ' ', w(), ' ', v(), ' ', u());",
         "2 3 1 0 2 9 (null) 0", &kNormal},
        {"wrapping in a body and a step",
         "var n = 0, i; for (i = 2147483645; i > 0; i++) n = n + i * 2; var k = 0, j; for (j = -2147483647; j < 0; j--) k = k - j;"
         "console.write(n, ' ', i, ' ', k, ' ', j);",
         "-12 -2147483648 -1 2147483647", &kNormal},
        {"division by zero in a body",
         "var x; for (var i = 0; i < 4; i++) x = 12 / (i - 2) + x; var y = 0; for (var k = 0; k < 4; k++) y = y + 7 % (k - 1);"
         "console.write(x, ' ', y);",
         "2147483641 -2147483648", &kNormal},
        {"loops in calls from loops",
         "var t = 0; function f(k) { var s = 0; for (var j = 0; j < k; j++) s = s + j; return s; }"
         "for (var i = 0; i < 6; i++) t = t + f(i); var s = 0; for (var a = 0; a < 3; a++) for (var b = 0; b < 3; b++) s = s * 3 + b + a;"
         "console.write(t, ' ', s);",
         "20 4162", &kNormal},
        {"a while whose body stops being an integer",
         "var i = 0; while (i < 5) i = i + 2; var j = 0; while (j != 'done') j = j < 2 ? j + 1 : 'done'; console.write(i, ' ', j);",
         "6 done", &kNormal},
    };
    for (const ScriptCase& c : cases) EXPECT_EQ(Output(c.script), c.output + *c.outcome) << c.name;
}

// Calling something that is no function shows one message box and then ends the whole run, not
// just the function it happened in: neither 'in f' nor 'after' is written below. A failed member
// call has a text of its own that names the member.
TEST_F(ScriptTest, CallingWhatIsNoFunctionStopsWithItsBox) {
    ScriptRun run = RunScript("var x = 1; console.write('a'); x(); console.write('b');");
    EXPECT_EQ(run.output, "a" + kStopped);
    // ASSERT because the next check reads boxes[0], which does not exist when no box was shown.
    ASSERT_EQ(run.boxes.size(), 1u);
    // "関数以外をコールしようとしました。"
    EXPECT_EQ(run.boxes[0].text,
              "\x8a\xd6\x90\x94\x88\xc8\x8aO\x82\xf0\x83R\x81[\x83\x8b\x82\xb5\x82\xe6\x82\xa4\x82\xc6\x82\xb5\x82\xdc\x82\xb5\x82\xbd\x81\x42");
    run = RunScript("function f() { var o; o.nothing(); console.write('in f'); } f(); console.write('after');");
    EXPECT_EQ(run.output, kStopped);
    ASSERT_EQ(run.boxes.size(), 1u);
    // "'nothing' はオブジェクトのメソッドではありません。"
    EXPECT_EQ(run.boxes[0].text, "'nothing' \x82\xcd\x83I\x83u\x83W\x83\x46\x83N\x83g\x82\xcc\x83\x81\x83\x5c\x83\x62\x83h\x82\xc5\x82\xcd"
                                 "\x82\xa0\x82\xe8\x82\xdc\x82\xb9\x82\xf1\x81\x42");
    // A failure inside an operand, an argument, a returning branch or a short body stops the run there:
    // one box, and nothing after it runs.
    const char* const failing[] = {
        "var r = bad() || 5; console.write(r);",
        "var r = bad() + bad(); console.write(r);",
        "var r = two(bad()); console.write(r);",
        "console.write(ret(1));",
        "two(1);",
    };
    // bad() calls a variable holding 1, so it fails at its return. Each statement puts that call
    // somewhere else. The 'a' written beforehand shows that the script had started, and a second
    // box would mean the run carried on after the first failure.
    for (const char* statement : failing) {
        run = RunScript(std::string("function bad() { var x = 1; return x(); } function two(a) { bad(); console.write('no'); }"
                                    "function ret(n) { if (n) return bad(); return 0; } console.write('a');") +
                        statement + "console.write('b');");
        EXPECT_EQ(run.output, "a" + kStopped) << statement;
        EXPECT_EQ(run.boxes.size(), 1u) << statement;
    }
}

// The caret line of an error message, with '^' right-aligned in a field: Caret(12) is eleven
// spaces, the caret and a newline. The width must be at least 1, since 0 would make the space
// count -1 and turn it into a huge unsigned number.
std::string Caret(int width) { return std::string(static_cast<size_t>(width - 1), ' ') + "^\n"; }

// A script with an error prints its messages and no outcome line, because nothing is run.
// Compilation goes on after an error, so one mistake can give several messages, each with its own
// line and caret.
TEST_F(ScriptTest, CompileErrorsShowLineAndCaretAndNothingRuns) {
    struct ErrorCase {
        const char* script;
        std::string output;
    };
    // "'%s' は宣言されていません。", "'%s' は既に宣言されています。", "変数名が指定されていません。",
    // "'%s' が２重定義です。", "for in 内では変数宣言はできません。"
    const std::string undeclared = "' \x82\xcd\x90\xe9\x8c\xbe\x82\xb3\x82\xea\x82\xc4\x82\xa2\x82\xdc\x82\xb9\x82\xf1\x81\x42\n";
    const std::string declared = "' \x82\xcd\x8a\xf9\x82\xc9\x90\xe9\x8c\xbe\x82\xb3\x82\xea\x82\xc4\x82\xa2\x82\xdc\x82\xb7\x81\x42\n";
    const std::string noName = "\x95\xcf\x90\x94\x96\xbc\x82\xaa\x8ew\x92\xe8\x82\xb3\x82\xea\x82\xc4\x82\xa2\x82\xdc\x82\xb9\x82\xf1\x81\x42\n";
    const std::string twice = "' \x82\xaa\x82Q\x8f\x64\x92\xe8\x8b`\x82\xc5\x82\xb7\x81\x42\n";
    const std::string forInVar =
        "for in \x93\xe0\x82\xc5\x82\xcd\x95\xcf\x90\x94\x90\xe9\x8c\xbe\x82\xcd\x82\xc5\x82\xab\x82\xdc\x82\xb9\x82\xf1\x81\x42\n";
    const ErrorCase cases[] = {
        // The read position 5 bytes into the line: the caret's field is 12 wide.
        {"abc = 1;", "'abc" + undeclared + "(1): abc = 1;\n" + Caret(12)},
        {"console.write(1);\nvar a = 1;\nvar a = 2; foo;\n",
         "'a" + declared + "(3): var a = 2; foo;\n" + Caret(19) + "'foo" + undeclared + "(3): var a = 2; foo;\n" + Caret(22)},
        {"var;", noName + "(1): var;\n" + Caret(12)},
        {"function f(a, a) {}", "'a" + twice + "(1): function f(a, a) {}\n" + Caret(23)},
        {"var o, k;\nfor (var k2 in o) ;", forInVar + "(2): for (var k2 in o) ;\n" + Caret(27)},
        {"if (1 {}", "')' expected.\n(1): if (1 {}\n" + Caret(15)},
        // The initialiser stops before '?'; what follows reports on its own.
        {"var x = 1 ? 2 : 3;", "';' expected.\n(1): var x = 1 ? 2 : 3;\n" + Caret(20) + "term expected.\n(1): var x = 1 ? 2 : 3;\n" +
                                   Caret(20) + "';' expected.\n(1): var x = 1 ? 2 : 3;\n" + Caret(22) +
                                   "';' expected.\n(1): var x = 1 ? 2 : 3;\n" + Caret(24) + "term expected.\n(1): var x = 1 ? 2 : 3;\n" +
                                   Caret(24) + "';' expected.\n(1): var x = 1 ? 2 : 3;\n" + Caret(25)},
        {"var x = (1 ? 2 : 3);", ""},
        {"else x;", "term expected.\n(1): else x;\n" + Caret(13) + "';' expected.\n(1): else x;\n" + Caret(14) + "'x" + undeclared +
                        "(1): else x;\n" + Caret(14)},
        {"function (a) {}", "term expected.\n(1): function (a) {}\n" + Caret(18) + "'a" + undeclared +
                                "(1): function (a) {}\n" + Caret(19) + "';' expected.\n(1): function (a) {}\n" + Caret(21) +
                                "term expected.\n(1): function (a) {}\n" + Caret(21) + "';' expected.\n(1): function (a) {}\n" + Caret(22)},
        {"var o; o.;", "property name expected.\n\n(1): var o; o.;\n" + Caret(18)},
        {"function f(p) { function g() { return p; } }", "'p" + undeclared + "(1): function f(p) { function g() { return p; } }\n" + Caret(47)},
        {"var s = 'open\nx;", "term expected.\n(1): var s = 'open\n" + Caret(21) + "';' expected.\n(1): var s = 'open\n" + Caret(21)},
        {"console.write(1);\rfoo;", "'foo" + undeclared + "(1): console.write(1);\n" + Caret(29)},
    };
    for (const ErrorCase& c : cases) {
        // An empty expected output stands for a script that compiles, runs and writes nothing,
        // which leaves the normal outcome line.
        std::string expected = c.output.empty() ? kNormal : c.output;
        EXPECT_EQ(Output(c.script), expected) << c.script;
    }
}

TEST_F(ScriptTest, LexerCasesScanAsTheRulesSay) {
    // \x needs two hexadecimal digits, so '\x4' comes out as x4 while '\x41' is A; the backslash
    // before any other character, as in \q, is just dropped. The byte 0x5C after a lead byte is
    // part of its character and does not start an escape. A character that starts no token, like
    // an unclosed block comment, ends the script there without an error.
    const ScriptCase cases[] = {
        {"shifts", "var a = -16, b = 2; console.write(a>>b, ' ', a >> b, ' ', a>>>b, ' ', a<<b); a>>=b; console.write(' ', a);",
         "-4 -4 1073741820 -64 -4", &kNormal},
        {"hexadecimal", "console.write(0x, ' ', 0xfF, ' ', 0X10);", "0 255 16", &kNormal},
        {"escapes", "console.write('\\x4', '|', '\\x41', '|', '\\q', '|', 'a\\tb', '|', \"\\\"'\", '|', '\\\\');",
         "x4|A|q|a\tb|\"'|\\", &kNormal},
        {"double-byte text", "console.write('\x95\\\x83\x5c');", "\x95\\\x83\x5c", &kNormal},  // 表ソ: trail bytes 0x5C
        {"a comment on the last line", "console.write(1); // end", "1", &kNormal},
        {"an open block comment", "console.write(1); /* open\n console.write(2);", "1", &kNormal},
        {"a character no token starts", "console.write(1);\n@ console.write(2);", "1", &kNormal},
        {"1.5 is three tokens", "var o; o[1] = 'x'; console.write(o[1.5]);", "", nullptr},
    };
    // The last entry has no outcome and is skipped here; the check after the loop looks at the
    // start of its message instead. That check takes the table's last element, so a new case has
    // to go before it.
    for (const ScriptCase& c : cases)
        if (c.outcome) EXPECT_EQ(Output(c.script), c.output + *c.outcome) << c.name;
    // "1.5" is 1, '.', 5: a member name is expected after the dot.
    EXPECT_EQ(Output(cases[std::size(cases) - 1].script).rfind("property name expected.\n", 0), 0u);
    // Keywords and constants are case-sensitive.
    EXPECT_NE(Output("var x = trans_tolower;").find("'trans_tolower' "), std::string::npos);
    // With a capital the word is an ordinary name, and the error quotes it as undeclared.
    EXPECT_NE(Output("If (1) x;").find("'If' "), std::string::npos);
}

TEST_F(ScriptTest, LiteralsAndNamesUpToTheirLimits) {
    // The limits differ by one: a literal may hold 1022 bytes, a name 1023. Each is tested at its
    // limit, where it works, and one byte beyond, where the script is refused.
    const std::string text1022(1022, 'a'), text1023(1023, 'a');
    EXPECT_EQ(Output("console.write('" + text1022 + "');"), text1022 + kNormal);
    // rfind with position 0 can match at the start alone, so this asks whether the output begins
    // with the message.
    EXPECT_EQ(Output("console.write('" + text1023 + "');").rfind("term expected.\n", 0), 0u);
    const std::string name1023(1023, 'n'), name1024(1024, 'n');
    EXPECT_EQ(Output("var " + name1023 + " = 5; console.write(" + name1023 + ");"), "5" + kNormal);
    // "変数名が指定されていません。"
    EXPECT_EQ(Output("var " + name1024 + " = 5;").rfind("\x95\xcf\x90\x94\x96\xbc", 0), 0u);
}

// Reading a single byte past the given length would touch memory outside the one-page mapping.
// Each tail stops the scanner inside a different kind of token: a text, a name, a number and the
// two kinds of comment.
TEST_F(ScriptTest, TextEndingOnAPageBoundaryEndsThere) {
    const size_t page = static_cast<size_t>(sysconf(_SC_PAGESIZE));
    const std::string head = "console.write(1);\n";
    for (const std::string tail : {"var s = 'aaaa", "var xxxx", "1234", "// note", "/* open"}) {
        // Spaces fill the gap, so that the last byte of the tail is the last byte of the page.
        std::string text = head + std::string(page - head.size() - tail.size(), ' ') + tail;
        ASSERT_EQ(text.size(), page);
        // A mapping of exactly one page, with no zero after the text.
        HANDLE mapping = CreateFileMapping(INVALID_HANDLE_VALUE, nullptr, PAGE_READWRITE, 0, static_cast<DWORD>(page), nullptr);
        char* view = static_cast<char*>(MapViewOfFile(mapping, FILE_MAP_WRITE, 0, 0, 0));
        std::memcpy(view, text.data(), page);
        UnmapViewOfFile(view);
        const ScriptRun run = RunWith(mapping, "page.zks", static_cast<int>(page));
        if (tail == "// note" || tail == "/* open")
            EXPECT_EQ(run.output, "1" + kNormal) << tail;
        else
            EXPECT_NE(run.output.find("(2): "), std::string::npos) << tail << run.output;
    }
}

TEST_F(ScriptTest, AScriptFileIsReadWholeAndAMissingOneIsABox) {
    char folder[] = "/tmp/zkscriptXXXXXX";
    ASSERT_NE(mkdtemp(folder), nullptr);
    const std::string path = std::string(folder) + "/s.zks";
    // The stream is a temporary, so it is flushed and closed at the end of this statement and the
    // file is complete before the script is run.
    std::ofstream(path) << "console.write(__argv[0], '|', __argv[1], '|', __argv[2]);";
    // The arguments become __argv in the script, with the script's own path as item 0. The last
    // one contains a space to show that it stays a single item.
    g_args = {path, "a", "b c"};
    ScriptRun run = RunWith(nullptr, path.c_str(), 0);
    EXPECT_EQ(run.output, path + "|a|b c" + kNormal);
    const std::string missing = std::string(folder) + "/none.zks";
    run = RunWith(nullptr, missing.c_str(), 0);
    // The file is opened before the header is written, so a failure leaves the console empty and
    // RunWith's marker is all there is.
    EXPECT_EQ(run.output, "(no header) ");
    ASSERT_EQ(run.boxes.size(), 1u);
    // "'%s' がオープンできません。"
    EXPECT_EQ(run.boxes[0].text, "'" + missing + "' \x82\xaa\x83\x49\x81\x5b\x83\x76\x83\x93\x82\xc5\x82\xab\x82\xdc\x82\xb9\x82\xf1\x81\x42");
    std::remove(path.c_str());
    rmdir(folder);
}

// ---- Depth, size and the other faults --------------------------------------------------------------

TEST_F(ScriptTest, DeepRecursionEndsWithItsBox) {
    // The recursion has no end of its own, so the run must be stopped by the limit on calls with a
    // message box and not by running out of the thread's stack. The 'b' after it is not reached.
    ScriptRun run = RunScript("var depth = 0; function r(n) { depth = n; return r(n + 1) + 1; } console.write('a'); r(0); console.write('b');");
    EXPECT_EQ(run.output, "a" + kStopped);
    ASSERT_EQ(run.boxes.size(), 1u);
    EXPECT_EQ(run.boxes[0].text, kCallsTooDeep);
    // Deep enough for real work: a thousand levels.
    EXPECT_EQ(Output("function r(n) { if (n == 0) return 0; return r(n - 1) + 1; } console.write(r(1000));"), "1000" + kNormal);
}

TEST_F(ScriptTest, DeepNestingIsACompileError) {
    // Four ways to build a deep tree: brackets, unary operators, a chain of additions and blocks.
    // The chain 1 + 1 + ... is not nested in the source, but additions group to the left, so each
    // one adds a level to the tree.
    for (const std::string& script : {std::string(5000, '(') + "1" + std::string(5000, ')') + ";",
                                      std::string(5000, '!') + "1;", "var x = 1" + [] {
                                          std::string s;
                                          for (int i = 0; i < 5000; ++i) s += " + 1";
                                          return s;
                                      }() + ";", std::string(5000, '{') + std::string(5000, '}')}) {
        // The message must stand at the very start of the output. Searching again from position 1
        // then shows that it is not repeated on the way out of the remaining levels.
        const std::string output = Output(script);
        EXPECT_EQ(output.rfind(kNestingTooDeep + "\n(1): ", 0), 0u) << script.substr(0, 20);
        // Reported once, and nothing runs.
        EXPECT_EQ(output.find(kNestingTooDeep, 1), std::string::npos);
        EXPECT_EQ(output.find(kNormal), std::string::npos);
    }
}

TEST_F(ScriptTest, AScriptTooLargeForItsNodesIsACompileError) {
    // Both scripts start with the same declaration. 15000 increments must still compile and run,
    // leaving x at 15000, while 20000 assignments must be refused; the limit lies somewhere
    // between the two and is not pinned down here.
    std::string fits = "var x = 0;\n", tooLarge = fits;
    for (int i = 0; i < 15000; ++i) fits += "x++;\n";
    EXPECT_EQ(Output(fits + "console.write(x);"), "15000" + kNormal);
    for (int i = 0; i < 20000; ++i) tooLarge += "x = 1;\n";
    const std::string output = Output(tooLarge);
    // "スクリプトが大きすぎます。"
    EXPECT_EQ(output.rfind("\x83X\x83N\x83\x8a\x83v\x83g\x82\xaa\x91\xe5\x82\xab\x82\xb7\x82\xac\x82\xdc\x82\xb7\x81\x42\n", 0), 0u);
    EXPECT_EQ(output.find(kNormal), std::string::npos);
}

TEST_F(ScriptTest, LargeAndDeepDataAreReleasedWithoutRecursion) {
    // A million items in one object, filled one at a time, so each store can make the container
    // grow.
    EXPECT_EQ(Output("var a; for (var i = 0; i < 1000000; i++) a[i] = i; console.write(a[999999]);"), "999999" + kNormal);
    // Each turn puts the previous value of a inside b and then stores b in a, which builds a chain
    // 200000 objects deep. Releasing it with one nested call for each level would need that many
    // stack frames.
    EXPECT_EQ(Output("var a, b; for (var i = 0; i < 200000; i++) { b[0] = a; a = b; } console.write('done');"), "done" + kNormal);
    // The index is refused with a box before any room for two billion items is asked for.
    const ScriptRun run = RunScript("var a; a[2000000000] = 1; console.write('no');");
    EXPECT_EQ(run.output, kStopped);
    ASSERT_EQ(run.boxes.size(), 1u);
    // "配列の要素番号が大きすぎます。"
    EXPECT_EQ(run.boxes[0].text, "\x94z\x97\xf1\x82\xcc\x97v\x91\x66\x94\xd4\x8d\x86\x82\xaa\x91\xe5\x82\xab\x82\xb7\x82\xac\x82\xdc\x82\xb7\x81\x42");
}

TEST_F(ScriptTest, AStopRequestEndsLoopsAndWaits) {
    // None of these would finish in any useful time by itself. They cover an empty loop, loops
    // with integer bodies and steps, a sleep, a wait for a key and a recursion that doubles at
    // every level, each of which has to look at the flag on its own. spin writes 'go' the first
    // time n reaches 50, well before its calls become few.
    for (const char* script : {"console.write('go'); for (;;) ;", "console.write('go'); while (1) {}",
                               "console.write('go'); var x; for (var i = 0; ; i++) x = i % 7;",
                               "console.write('go'); var k = 0; while (1) k = k + 1;",
                               "console.write('go'); sleep(100000000); console.write('no');",
                               "console.write('go'); console.getchar(); console.write('no');",
                               "function spin(n) { if (n == 50) console.write('go'); if (n < 1) return 0; return spin(n - 1) + spin(n - 1); }"
                               "spin(60); console.write('no');"}) {
        // Runs on the test thread as soon as the text arrives, while the script goes on. The stop
        // must come soon enough that neither a second 'go' nor a 'no' is written.
        m_onText = [this](const std::string& text) { if (text == "go") m_abort = 1; };
        EXPECT_EQ(Output(script), "go" + kStopped) << script;
    }
    // A request made while the script is still being compiled (its header is written first) counts too.
    m_onText = [this](const std::string& text) { if (text == "t.zks") m_abort = 1; };
    // 'no' is missing although it is the first statement: a request made before the script starts
    // to run stops it before anything is executed. This works because RunWith clears the flag
    // before the thread is started and not after.
    EXPECT_EQ(Output("console.write('no'); var i = 0; while (i < 300000) i = i + 1; console.write('end');"), kStopped);
    m_onText = nullptr;
    // The next run's launch clears the flag.
    EXPECT_EQ(Output("sleep(-1); sleep(0); console.write(1);"), "1" + kNormal);
}

TEST_F(ScriptTest, ConsoleInputReadsATypedLineOrEndsOnAStop) {
    // The text holds a double-byte character and spaces, which must come back unchanged. The
    // prompt "\n> " is written by console.input() itself and so belongs to the output.
    m_typed = {"typed \x82\xa0 line"};  // あ
    EXPECT_EQ(Output("var s = console.input(); console.write('[', s, ']');"), "\n> [typed \x82\xa0 line]" + kNormal);
    // The queue is empty again after the first run, so the read finds no line and the stop raised
    // here is what ends the wait.
    m_onRead = [this] { m_abort = 1; };
    EXPECT_EQ(Output("var s = console.input(); console.write(s);"), "\n> " + kStopped);
    m_onRead = nullptr;
}

// ---- Built-ins ------------------------------------------------------------------------------------

TEST_F(ScriptTest, ConsoleStatusBarAndAppSendTheirMessages) {
    EXPECT_EQ(Output("var n; var o; o.x = 1; console.write(1, 'a', n); console.write(); console.writeln(o, rand);"),
              "1a(null)??????\n" + kNormal);
    ScriptRun run = RunScript("var o; o.x = 1; statusBar.write(); statusBar.write(o); statusBar.write('\x82\xa0', 2); console.open();"
                        "console.clear(); console.close(); theApp.exit();");
    // There are seven calls after the variable is set up but six messages: statusBar.write()
    // without arguments sends nothing, so the first record already belongs to write(o). The second
    // argument of the third write does not change the text that arrives.
    ASSERT_EQ(run.frame.size(), 6u);
    EXPECT_EQ(run.frame[0].message, UM_SETSTATUSTEXT);
    EXPECT_EQ(run.frame[0].text, "???");
    EXPECT_EQ(run.frame[1].text, "\x82\xa0");
    EXPECT_EQ(run.frame[2].message, UM_OPENCONSOLE);
    EXPECT_EQ(run.frame[3].message, UM_CLEARCONSOLE);
    EXPECT_EQ(run.frame[4].message, UM_CLOSECONSOLE);
    EXPECT_EQ(run.frame[5].message, WM_COMMAND);
    EXPECT_EQ(run.frame[5].wParam, 57665u);
}

TEST_F(ScriptTest, FrameFunctionsReadTheFramesAnswers) {
    ScriptRun run = RunScript(
        "var p = getOpenDocPath(); console.write(p[0], ' ', p[1], ' ', p[2]);"
        "var s = getSettings(); var k; for (k in s) console.write(' ', k, '=', s[k]);"
        "console.write(' ', isBoxSelectMode(), ' ', newDocument('n.txt') == -1, ' ', openDocument('missing'), ' ', openDocument());");
    EXPECT_EQ(run.output, "/a/one.txt /b/two.c (null) tab=4 wrap=on 1 0 -1 ???" + kNormal);
    // Just the names are collected, in the order they were sent, since the other requests of this
    // script reach the frame as well.
    std::vector<std::string> opened;
    for (const FrameMessage& m : run.frame)
        if (m.message == UM_NEWDOCUMENT || m.message == UM_OPENDOCUMENT) opened.push_back(m.text);
    EXPECT_EQ(opened, (std::vector<std::string>{"n.txt", "missing", "(none)"}));
}

TEST_F(ScriptTest, MessageBoxGetsTextAndStyle) {
    // IDYES is 6, the number the script then prints. The style 4 is passed through to the box
    // unchanged.
    m_boxAnswers = {IDYES};
    const ScriptRun run = RunScript("console.write(messageBox('ask', 4));");
    EXPECT_EQ(run.output, "6" + kNormal);
    ASSERT_EQ(run.boxes.size(), 1u);
    EXPECT_EQ(run.boxes[0].text, "ask");
    EXPECT_EQ(run.boxes[0].type, 4u);
}

// Runs the system's printf program with the given arguments and returns what it wrote. A failure
// gives a text in brackets, which cannot match the script's output and so shows up in the
// comparison.
std::string PrintfOutput(const std::vector<std::string>& args) {
    char folder[] = "/tmp/zkprintfXXXXXX";
    if (!mkdtemp(folder)) return "(no folder)";
    const std::string out = std::string(folder) + "/out";
    std::vector<std::string> argv = {"printf"};
    argv.insert(argv.end(), args.begin(), args.end());
    ProcessOptions options;
    options.outputPath = out;
    HANDLE process = StartProcess(argv, options);
    if (!process) return "(no printf)";
    // The file is complete only once the process has ended, so reading has to wait for that.
    WaitForSingleObject(process, INFINITE);
    CloseHandle(process);
    std::ifstream in(out, std::ios::binary);
    // The extra brackets around the first iterator keep this from being read as the declaration of
    // a function.
    std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    std::remove(out.c_str());
    rmdir(folder);
    return text;
}

TEST_F(ScriptTest, FormatAgreesWithPrintf) {
    // {format, arguments as script literals, the same arguments for printf(1)}
    struct FormatCase {
        const char* format;
        std::vector<std::string> scriptArgs;
        std::vector<std::string> printfArgs;
    };
    // The arguments are written twice because the two sides take them differently: a script text
    // needs quotes, and for %u the script's 32-bit -1 has to be given to printf as 4294967295. A
    // '*' takes its width or precision from an argument of its own, so %.*s uses 1 and 'xyz' and
    // prints x.
    const FormatCase cases[] = {
        {"%d-%s", {"5", "'x'"}, {"5", "x"}},
        {"[%5d|%-5d|%05d|%+d|% d]", {"42", "42", "42", "42", "42"}, {"42", "42", "42", "42", "42"}},
        {"%x %X %o %u %#x %#o", {"255", "255", "8", "-1", "255", "8"}, {"255", "255", "8", "4294967295", "255", "8"}},
        {"[%10s|%-10s|%.2s|%*d|%-*d|%.*s]", {"'ab'", "'ab'", "'abc'", "4", "7", "4", "7", "1", "'xyz'"},
         {"ab", "ab", "abc", "4", "7", "4", "7", "1", "xyz"}},
        {"%.3d %i %%", {"7", "-12"}, {"7", "-12"}},
        {"no directive", {}, {}},
    };
    for (const FormatCase& c : cases) {
        // The format goes between single quotes as it stands, so a format in the table must not
        // contain a quote or a backslash.
        std::string call = std::string("console.write(format('") + c.format + "'";
        for (const std::string& a : c.scriptArgs) call += ", " + a;
        call += "));";
        std::vector<std::string> printfArgs = {c.format};
        printfArgs.insert(printfArgs.end(), c.printfArgs.begin(), c.printfArgs.end());
        EXPECT_EQ(Output(call), PrintfOutput(printfArgs) + kNormal) << c.format;
    }
}

TEST_F(ScriptTest, FormatChecksEachArgument) {
    // format() stops at the first directive it cannot serve, shows one box and returns what it has
    // made so far: '%d %d' with one argument gives "1 ". Types must match the directive, so %s
    // refuses 5 and %d refuses 'x'. Ten values are accepted and the eleventh is refused.
    const struct {
        const char* script;
        const char* text;
    } cases[] = {
        {"format('%s', 5)", ""},          {"format('a%db', 'x')", "a"},  {"format('%d %d', 1)", "1 "},
        {"format('x%n', 1)", "x"},        {"format('%f', 1)", ""},       {"format('%p', 1)", ""},
        {"format('%lld', 1)", ""},        {"format('%99999999d', 1)", ""}, {"format('%*d', 'w', 1)", ""},
        {"format('%d%d%d%d%d%d%d%d%d%d%d', 1,2,3,4,5,6,7,8,9,0,1)", "1234567890"},
    };
    // The brackets around the call show that the script goes on after the box and that the partial
    // text is really the function's result.
    for (const auto& c : cases) {
        const ScriptRun run = RunScript(std::string("console.write('[', ") + c.script + ", ']');");
        EXPECT_EQ(run.output, std::string("[") + c.text + "]" + kNormal) << c.script;
        ASSERT_EQ(run.boxes.size(), 1u) << c.script;
        EXPECT_EQ(run.boxes[0].text, kFormatBox);
    }
    // Without a usable format the result is empty, and an object given for %s prints as nothing,
    // so the last call gives "|x".
    EXPECT_EQ(Output("console.write(format(), '|', format(5), '|', format('%s|%s', console, 'x'));"), "|||x" + kNormal);
}

TEST_F(ScriptTest, SplitPathAndMakePathRoundTrip) {
    // Just the last dot starts the extension: a.tar.gz splits into a.tar and .gz. The directory
    // keeps its closing slash, and the drive is there but empty.
    EXPECT_EQ(Output("var p = splitPath('/home/u/a.tar.gz'); var k; for (k in p) console.write(k, '=', p[k], ';');"),
              "drive=;dir=/home/u/;fname=a.tar;ext=.gz;" + kNormal);
    EXPECT_EQ(Output("console.write(splitPath(5), ' ', makePath('', '/d', 'f', 'txt'), ' ', makePath('', 'd/', 'f', '.c'), ' [', makePath(1), ']');"),
              "-1 /d/f.txt d/f.c []" + kNormal);
    // Splitting and joining must give back the same bytes, including for names with a leading dot,
    // a trailing dot, no extension or no file part at all.
    for (const char* path : {"/home/u/a.txt", "a.tar.gz", "/etc/", ".profile", "dir/.profile", "noext", "/x/y.z/w", "/",
                             "/home/\x95\\/\x83\x5c.txt" /* 表/ソ.txt */, "trailing."}) {
        std::string escaped;
        // Every 0x5C byte is doubled, also one that is the second half of a double-byte character.
        // There the script takes the first one as part of the character, and the added one then
        // escapes the character after it, '/' or '.', which stays as it is. The path comes out
        // right either way.
        for (const char* c = path; *c; ++c) escaped += (*c == '\\') ? std::string("\\\\") : std::string(1, *c);
        // makePath is tried both with the object from splitPath and with the four parts given one
        // by one.
        const std::string scriptEscaped = std::string("var p = splitPath('") + escaped +
                                          "'); console.write(makePath(p), '|', makePath(p.drive, p.dir, p.fname, p.ext));";
        EXPECT_EQ(Output(scriptEscaped), std::string(path) + "|" + path + kNormal) << path;
    }
}

TEST_F(ScriptTest, RandRepeatsItsSequenceInEveryRun) {
    // Every run starts from the same seed, so without srand the same script gives the same line
    // twice. The limits 0 and -1 are there to show that they are accepted and do not give a
    // negative number.
    const char* script = "console.write(rand(), ',', rand(100), ',', rand(0), ',', rand(-1) >= 0);";
    const std::string first = Output(script);
    EXPECT_EQ(Output(script), first);
    EXPECT_NE(Output("srand(7); console.write(rand(), ',', rand(100), ',', rand(0), ',', rand(-1) >= 0);"), first);
    EXPECT_EQ(Output("srand(7); var a = rand(); srand(7); console.write(a == rand());"), "1" + kNormal);
}

TEST_F(ScriptTest, OsVersionClockAndWinExec) {
    utsname name{};
    ASSERT_EQ(uname(&name), 0);
    // atoi stops at the first character that is no digit, so a release such as 5.15.0 gives 5, and
    // 15 after the first dot. platformId is expected to be 2.
    EXPECT_EQ(Output("var v = getOsVersion(); console.write(v.majorVersion, '.', v.minorVersion, ' ', v.platformId);"),
              std::to_string(std::atoi(name.release)) + "." + std::to_string(std::atoi(std::strchr(name.release, '.') + 1)) + " 2" + kNormal);
    EXPECT_EQ(Output("var a = clock(); var b = clock(); console.write(b >= a, a >= 0);"), "11" + kNormal);

    char folder[] = "/tmp/zkexecXXXXXX";
    ASSERT_NE(mkdtemp(folder), nullptr);
    const std::string f = folder;
    // Quotes group, and '$(...)' and ';' reach the program as they stand: no shell runs the line.
    EXPECT_EQ(Output("console.write(winExec('touch \"" + f + "/x y\" " + f + "/$(z);'), ' ', winExec('/no/such/program'), ' ', winExec(5));"),
              "33 2 -1" + kNormal);
    const std::string made[] = {f + "/x y", f + "/$(z);"};
    // winExec returns 33 without waiting for the program, so the files may not exist yet. Each is
    // looked for up to 3000 times at 10 milliseconds, about 30 seconds, and the loop ends as soon
    // as it appears.
    for (const std::string& path : made) {
        for (int i = 0; i < 3000 && access(path.c_str(), F_OK) != 0; ++i) WaitMessageTimeout(10);
        EXPECT_EQ(access(path.c_str(), F_OK), 0) << path;
        std::remove(path.c_str());
    }
    rmdir(folder);
}

// ---- Random integer expressions -------------------------------------------------------------------

struct Expr {
    // The code is the index into kOps, and Value switches on the same numbers.
    int op = 0;  // 0 literal; else an operator code below
    // Unsigned, so that it prints without a sign. 4294967295 is a literal the script accepts and
    // reads as -1, whereas a minus sign would be an operator of its own.
    uint32_t literal = 0;
    // Both are null for a literal, and right is null for a unary operator; Print and Value test op
    // before following them.
    std::unique_ptr<Expr> left, right;
};

struct OpInfo {
    const char* text;
    int precedence;  // higher binds tighter; 20 unary
};
// The order is fixed: Expr::op, kFirstUnary and the cases in Value all refer to positions in this
// table. An operator put in the middle would shift every code after it.
const OpInfo kOps[] = {{"", 0},     {"||", 1},  {"&&", 2}, {"|", 3},  {"^", 4},  {"&", 5},  {"==", 6}, {"!=", 6},
                       {"<", 7},    {"<=", 7},  {">", 7},  {">=", 7}, {"<<", 8}, {">>", 8}, {">>>", 8}, {"+", 9},
                       {"-", 9},    {"*", 10},  {"/", 10}, {"%", 10}, {"-", 20}, {"~", 20}, {"!", 20}};
// Serves in two roles that have the same number: the position of the first unary operator in kOps,
// and the precedence of the unary operators, against which Print compares an operand.
constexpr int kFirstUnary = 20;

// Builds a tree of at most depth operators from top to bottom. Left is made before right in
// separate statements, so the order in which random numbers are drawn is fixed and a given seed
// always gives the same expressions.
std::unique_ptr<Expr> RandomExpr(std::mt19937& random, int depth) {
    auto e = std::make_unique<Expr>();
    if (depth == 0 || random() % 4 == 0) {
        // Values at which the rules change: 0 for division and logic, 31 to 33 around the shift
        // mask, and the two largest signed and unsigned numbers for wrapping. About two literals
        // in three are taken from here.
        static const uint32_t edges[] = {0, 1, 2, 3, 7, 31, 32, 33, 255, 65536, 2147483647u, 4294967295u};
        e->literal = random() % 3 == 0 ? static_cast<uint32_t>(random()) : edges[random() % std::size(edges)];
        return e;
    }
    // Gives 1 to 22: entry 0 stands for a literal and is left out.
    e->op = 1 + static_cast<int>(random() % (std::size(kOps) - 1));
    e->left = RandomExpr(random, depth - 1);
    if (e->op < kFirstUnary) e->right = RandomExpr(random, depth - 1);
    return e;
}

// A literal gets 30, above every operator, so it is not put in brackets.
int Precedence(const Expr& e) { return e.op == 0 ? 30 : kOps[e.op].precedence; }

// A literal as the script writes it: the number, or a term that evaluates to it.
using LeafForm = std::function<std::string(uint32_t)>;

// Writes the tree with as few brackets as the precedences allow, so that the script's parser has
// to rebuild the same tree from its own rules. With full brackets a wrong precedence would go
// unnoticed.
std::string Print(const Expr& e, const LeafForm& leaf) {
    if (e.op == 0) return leaf(e.literal);
    auto wrap = [&](const Expr& child, bool parens) { return parens ? "(" + Print(child, leaf) + ")" : Print(child, leaf); };
    // The space after the operator matters: two minus signs in a row would otherwise read as a
    // decrement.
    if (e.op >= kFirstUnary) return std::string(kOps[e.op].text) + " " + wrap(*e.left, Precedence(*e.left) < kFirstUnary);
    const int p = Precedence(e);
    // An operand on the right is bracketed already at equal precedence, one on the left only at
    // lower. Operators group to the left, so 1 - (2 - 3) needs its brackets while (1 - 2) - 3 is
    // written 1 - 2 - 3.
    return wrap(*e.left, Precedence(*e.left) < p) + " " + kOps[e.op].text + " " + wrap(*e.right, Precedence(*e.right) <= p);
}

std::string Print(const Expr& e) {
    return Print(e, [](uint32_t literal) { return std::to_string(literal); });
}

// The rules themselves, computed independently of the script engine. Arithmetic is done on
// unsigned values, where wrapping is defined in C++; the same sums on int32_t would be undefined
// on overflow, and the compiler could then make the expected value wrong.
int32_t Value(const Expr& e) {
    if (e.op == 0) return static_cast<int32_t>(e.literal);
    const int32_t l = Value(*e.left);
    const uint32_t ul = static_cast<uint32_t>(l);
    if (e.op == 20) return static_cast<int32_t>(0u - ul);
    if (e.op == 21) return ~l;
    if (e.op == 22) return l == 0;
    // || and && give one of their operands, not 0 or 1: 3 || 4 is 3, and 0 && 5 is 0.
    if (e.op == 1) return l != 0 ? l : Value(*e.right);
    if (e.op == 2) return l == 0 ? l : Value(*e.right);
    const int32_t r = Value(*e.right);
    const uint32_t ur = static_cast<uint32_t>(r);
    switch (e.op) {
    case 3: return static_cast<int32_t>(ul | ur);
    case 4: return static_cast<int32_t>(ul ^ ur);
    case 5: return static_cast<int32_t>(ul & ur);
    case 6: return l == r;
    case 7: return l != r;
    case 8: return l < r;
    case 9: return l <= r;
    case 10: return l > r;
    case 11: return l >= r;
    case 12: return static_cast<int32_t>(ul << (ur & 31));
    // Masking keeps the count below 32, since a larger shift is undefined in C++; it also gives
    // the script's result, so 33 shifts by 1.
    case 13: return l >> (ur & 31);
    case 14: return static_cast<int32_t>(ul >> (ur & 31));
    case 15: return static_cast<int32_t>(ul + ur);
    case 16: return static_cast<int32_t>(ul - ur);
    case 17: return static_cast<int32_t>(ul * ur);
    case 18: return r == 0 ? INT32_MAX : (l == INT32_MIN && r == -1) ? INT32_MIN : l / r;
    // The two special cases come before the division because C++ leaves both undefined. The
    // smallest number divided by -1 wraps back to itself, and on the next line the remainder by -1
    // is 0 for every number.
    case 19: return r == 0 ? INT32_MAX : r == -1 ? 0 : l % r;
    default: return 0;
    }
}

TEST_F(ScriptTest, RandomIntegerExpressionsAgreeWithTheRules) {
    // A fixed seed, so a failure comes back with the same expressions on the next run.
    std::mt19937 random(20241);
    std::string script, expected;
    for (int i = 0; i < 400; ++i) {
        const auto e = RandomExpr(random, 5);
        script += "console.writeln(" + Print(*e) + ");\n";
        expected += std::to_string(Value(*e)) + "\n";
    }
    const std::string output = Output(script);
    EXPECT_EQ(output, expected + kNormal);
    if (output != expected + kNormal) {
        // The first line that differs, with its expression.
        size_t line = 0, at = 0;
        while (at < output.size() && at < expected.size() && output[at] == expected[at]) line += output[at++] == '\n';
        // The number of newlines before the first difference, plus one. Since each expression
        // prints one line, it is also the number of the expression that went wrong.
        ADD_FAILURE() << "line " << line + 1;
    }
}

// The same expressions with their numbers read from integer variables, and returned by a call: the
// first is computed as an integer expression as a whole, the second operator by operator on values.
TEST_F(ScriptTest, RandomIntegerExpressionsOfVariablesAndCallsAgreeWithTheRules) {
    std::mt19937 random(77);
    std::vector<std::unique_ptr<Expr>> expressions;
    std::string expected;
    for (int i = 0; i < 150; ++i) {
        expressions.push_back(RandomExpr(random, 5));
        expected += std::to_string(Value(*expressions.back())) + "\n";
    }
    // One variable for each distinct literal. The map is filled while the expressions are printed
    // and outlives the loop below, so a later form finds the names already given.
    std::map<uint32_t, std::string> names;
    // The size is read before the entry is added, so the names count up from n0. A literal seen
    // before gets its old name back.
    const LeafForm variable = [&](uint32_t literal) {
        auto it = names.find(literal);
        if (it == names.end()) it = names.emplace(literal, "n" + std::to_string(names.size())).first;
        return it->second;
    };
    const LeafForm call = [](uint32_t literal) { return "id(" + std::to_string(literal) + ")"; };
    // Numbers and variables mixed, so that an operator meets each pairing of the two.
    const LeafForm mixed = [&](uint32_t literal) { return literal % 2 ? std::to_string(literal) : variable(literal); };
    for (const LeafForm* leaf : {&variable, &call, &mixed}) {
        // The body has to be printed before the declarations are put together, because printing is
        // what enters the variables into names. In the other order a variable could be used
        // without being declared.
        std::string body;
        for (const auto& e : expressions) body += "console.writeln(" + Print(*e, *leaf) + ");\n";
        std::string declarations;
        // In the pass with calls the declarations from the first pass are still written out,
        // though its expressions do not use them.
        for (const auto& [literal, name] : names) declarations += "var " + name + " = " + std::to_string(literal) + ";\n";
        const char* what = leaf == &call ? "calls" : leaf == &variable ? "variables" : "numbers and variables";
        // Integer variables as locals of main, the way a program holds them, and as globals.
        EXPECT_EQ(Output("function id(x) { return x; }\nfunction main() {\n" + declarations + body + "}\n"), expected + kNormal)
            << what << " in main";
        EXPECT_EQ(Output("function id(x) { return x; }\n" + declarations + body), expected + kNormal) << what << " at top level";
    }
}

}  // namespace
