// vi keys replayed over the corpus by the real application's view against Vim in its silent mode. The
// 100,000 keys are recorded once from a fixed seed: motions (hjkl, words, line starts and ends,
// paragraphs, counts) and small edits (x, r, ~, J, a short insert, dd with p, and u). zuka opens the
// corpus in vi command mode and takes the keys as the interpreter takes typed keys, with painting
// stopped (UM_STOPDRAW, as Vim -es draws nothing) and, beside it, with painting on; Vim gets the same
// commands, each through its own `:normal`. Neither figure counts the open: Vim's is less its time for the open
// and quit alone. Vim's open is most of its run, so one noisy open could outweigh the keys: the open
// alone and the whole run are each timed several times, in turns, and the best of each is taken; Vim
// also times the keys itself (reltime around the sourced keys), and that figure, free of any open,
// is the one the ratios use. The painted replay takes the keys as queued keys (all of them known
// before the first runs, as with keys typed ahead, a paste of keys or a register): the window is
// painted when they are done, by the loop, for real (Qt's offscreen platform, its paint events
// handled), and the number of paints is printed beside the time. The same keys then reach the view's
// window as key events, 256 in each pass of the loop, as the window system delivers a held-down key
// that repeats faster than the view paints: each pass is handled, then painted once.
// Then "$" and "100b" on one long line of words, 32 KB and 128 KB, repeated, against Vim timing the
// same keys itself (reltime), the cursor of each printed. (Vim's own "b" over a long Shift-JIS line
// takes minutes: no row of Japanese text has a peer to be set against.)
//   zuka_vi_bench CORPUS [--stopped | --each-pass | --long-lines]
//     --stopped: zuka with painting stopped alone, for a profile
//     --each-pass: also the replay painted at every pass of the loop (every 64 commands), as keys
//                  that arrive one command at a time would be
//     --long-lines: the long-line rows alone
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <optional>
#include <random>
#include <string>
#include <vector>

#include <QCoreApplication>
#include <QKeyEvent>
#include <QWidget>

#include "bench_util.h"
#include "platform/base/messages.h"
#include "platform/ui/frames/doctemplate.h"
#include "platform/ui/paint/deferred_paint.h"
#include "zuka/app/app.h"
#include "zuka/app/main_frame.h"
#include "zuka/document/doc.h"
#include "zuka/view/input/queued_keys.h"
#include "zuka/view/view.h"

namespace {

constexpr int kKeys = 100000;

// The recorded keys, command by command; the last is cut so that there are exactly kKeys.
std::vector<std::string> RecordCommands() {
    std::mt19937 rng(19);
    static constexpr const char* kCommands[] = {
        "j", "k", "h", "l", "w", "b", "e", "0", "$", "^", "}", "{", "3j", "2k", "5l", "4w", "+", "-",
        "x", "rq", "~", "J", "ixy\x1b", "ddp", "u", "aZ\x1b", "2x", "W", "B", "E",
    };
    std::vector<std::string> commands;
    std::size_t count = 0;
    while (count < static_cast<std::size_t>(kKeys)) {
        std::string c = kCommands[rng() % (sizeof kCommands / sizeof *kCommands)];
        if (count + c.size() > static_cast<std::size_t>(kKeys)) c = std::string(kKeys - count, 'l');
        count += c.size();
        commands.push_back(c);
    }
    return commands;
}

void Pump() {
    for (int i = 0; i < 2; ++i) QCoreApplication::processEvents();
}

void WriteBytes(const std::string& path, const std::string& bytes) {
    FILE* f = std::fopen(path.c_str(), "wb");
    if (!f) return;
    std::fwrite(bytes.data(), 1, bytes.size(), f);
    std::fclose(f);
}

// One line of `bytes` bytes and its line end: ASCII words of one to eight letters between blanks, or
// Shift-JIS kanji, hiragana and katakana runs with a comma or a full stop now and then and no blank.
std::string LongLine(std::size_t bytes, bool japanese) {
    std::mt19937 rng(7);
    std::string line;
    while (line.size() < bytes) {
        if (!japanese) {
            for (unsigned n = 1 + rng() % 8; n > 0; --n) line.push_back(static_cast<char>('a' + rng() % 26));
            line.push_back(' ');
            continue;
        }
        for (unsigned n = 1 + rng() % 6; n > 0; --n) {
            unsigned code;
            switch (rng() % 3) {
                case 0: code = 0x889F + (rng() % 0x5D); break;  // kanji of the first row
                case 1: code = 0x829F + (rng() % 0x53); break;  // hiragana
                default: code = 0x8340 + (rng() % 0x3F); break;  // katakana
            }
            line.push_back(static_cast<char>(code >> 8));
            line.push_back(static_cast<char>(code & 0xFF));
        }
        if (rng() % 4 == 0) line += rng() % 2 ? "\x81\x41" : "\x81\x42";  // 、 。
    }
    return line + "\n";
}

struct LongLineRow {
    const char* what;
    std::size_t bytes;
    bool japanese;
};

constexpr LongLineRow kLongLineRows[] = {
    {"$ 100b, 32 KB line of words", 32 * 1024, false},
    {"$ 100b, 128 KB line of words", 128 * 1024, false},
};
constexpr int kLongLineRepeats = 50;

// Vim's own time for the repeats of "$100b" over `path` (the best of three runs) and where it left
// the cursor (a byte offset).
double VimLongLine(const std::string& home, const std::string& path, int* offset) {
    const std::string script = home + "/long.vim", out = home + "/long-out.txt";
    std::string keys = "let g:start = reltime()\n";
    for (int i = 0; i < kLongLineRepeats; ++i) keys += "exe \"normal! $100b\"\n";
    keys += "call writefile([reltimestr(reltime(g:start)), col('.') - 1], '" + out + "')\n";
    WriteBytes(script, keys);
    double best = 0;
    for (int run = 0; run < 3; ++run) {
        bench::Run({"vim", "-u", "NONE", "-i", "NONE", "-n", "-N", "-es", "--cmd", "set enc=cp932 fencs=cp932", "-c",
                    "source " + script, "-c", "q!", path});
        const std::string result = bench::ReadFile(out.c_str());
        const double seconds = std::atof(result.c_str());
        *offset = std::atoi(result.c_str() + result.find('\n') + 1);
        if (run == 0 || seconds < best) best = seconds;
    }
    return best;
}

// zuka's time for the same repeats in a view of `path`, painting stopped, the best of three; the
// cursor's offset where they end.
double ZukaLongLine(const std::string& path, int* offset) {
    CZukaDoc* doc = theApp.OpenDocumentFile(path.c_str());
    Pump();
    CMDIChildWnd* child = doc && theApp.GetMainFrame() ? theApp.GetMainFrame()->MDIGetActive() : nullptr;
    CZukaView* view = child ? dynamic_cast<CZukaView*>(child->GetActiveView()) : nullptr;
    if (!view || view->GetDocument() != doc) return -1;
    view->SendMessage(UM_STOPDRAW, 0, 0);
    double best = 0;
    for (int run = 0; run < 3; ++run) {
        view->m_cursor = DisplayPos{0, 0};
        const auto start = std::chrono::steady_clock::now();
        for (int i = 0; i < kLongLineRepeats; ++i) view->ExecuteViKeys("$100b");
        const double seconds = bench::Seconds(start);
        if (run == 0 || seconds < best) best = seconds;
    }
    *offset = view->m_cursor.offset;
    view->SendMessage(UM_STARTDRAW, 0, 0);
    doc->SetModifiedFlag(FALSE);
    doc->OnCloseDocument();
    Pump();
    return best;
}

// The commands as the interpreter runs key strings (an insert ends at its Escape), the window's
// events handled between them as they come. `queued`: the keys stand queued before the first is
// handled, as typed-ahead keys, a paste of keys or a register's do, so the window is painted when
// they are all done (the loop's last pass below paints it for real, Qt's paint events included);
// otherwise each pass of the loop paints what the commands before it changed.
double Replay(CZukaView* view, const std::vector<std::string>& commands, bool queued) {
    view->m_cursor = DisplayPos{999, 0};  // line 1,000, where Vim starts too
    const auto start = std::chrono::steady_clock::now();
    {
        std::optional<CQueuedKeys> batch;
        if (queued) batch.emplace();
        for (std::size_t i = 0; i < commands.size(); ++i) {
            view->ExecuteViKeys(commands[i].c_str());
            if (i % 64 == 63) Pump();
        }
    }
    Pump();
    return bench::Seconds(start);
}

// The keys as key events that reach the view's window `perPass` at a time, as the window system
// delivers a held-down key repeating faster than the view paints, or keys typed ahead: each pass of
// the loop handles its keys through the window's whole key path, then paints once.
double Deliver(CZukaView* view, const std::vector<std::string>& commands, int perPass) {
    view->m_cursor = DisplayPos{999, 0};
    QWidget* widget = view->GetWidget();
    const auto start = std::chrono::steady_clock::now();
    int delivered = 0;
    for (const std::string& command : commands)
        for (const char c : command) {
            const int key = c == '\x1b' ? Qt::Key_Escape : 0;
            const QString text = c == '\x1b' ? QString() : QString(QChar(c));
            QCoreApplication::postEvent(widget, new QKeyEvent(QEvent::KeyPress, key, Qt::NoModifier, text, true));
            QCoreApplication::postEvent(widget, new QKeyEvent(QEvent::KeyRelease, key, Qt::NoModifier, QString(), true));
            if (++delivered % perPass == 0) Pump();
        }
    Pump();
    return bench::Seconds(start);
}

}  // namespace

int main(int argc, char** argv) {
    setenv("QT_QPA_PLATFORM", "offscreen", 0);
    if (argc < 2) {
        std::fprintf(stderr, "usage: zuka_vi_bench CORPUS\n");
        return 2;
    }
    const std::string corpus = argv[1];
    const bool stoppedOnly = argc > 2 && std::string(argv[2]) == "--stopped";
    const bool eachPass = argc > 2 && std::string(argv[2]) == "--each-pass";
    const bool longLinesOnly = argc > 2 && std::string(argv[2]) == "--long-lines";
    char home[] = "/tmp/zuka-vi-bench-XXXXXX";
    if (!mkdtemp(home)) return 1;
    setenv("ZUKA_HOME", home, 1);
    setenv("ZUKA_NO_STARTUP_DIALOGS", "1", 1);  // no first-start dialog waits for an answer
    const std::vector<std::string> commands = RecordCommands();

    // Vim: each command through its own :normal, so that one that fails (a motion at the end of its
    // line) does not drop the keys after it; less the open and quit.
    const std::string keyFile = std::string(home) + "/keys.vim";
    const std::string vimTimeFile = std::string(home) + "/vim-keys-time.txt";
    {
        // Vim also times the keys itself, a figure with no open in it to set beside the difference.
        std::string script = "let g:keysStart = reltime()\n";
        for (const std::string& command : commands) {
            script += "exe \"normal! ";
            for (const char c : command) script += c == '\x1b' ? std::string("\\<Esc>") : std::string(1, c);
            script += "\"\n";
        }
        script += "call writefile([reltimestr(reltime(g:keysStart))], '" + vimTimeFile + "')\n";
        FILE* f = std::fopen(keyFile.c_str(), "wb");
        if (!f) return 1;
        std::fwrite(script.data(), 1, script.size(), f);
        std::fclose(f);
    }
    const std::vector<std::string> vimBase = {"vim", "-u", "NONE", "-i", "NONE", "-n", "-N", "-es", "+1000"};
    std::vector<std::string> vimOpen = vimBase, vimRun = vimBase;
    vimOpen.insert(vimOpen.end(), {"-c", "q!", corpus});
    vimRun.insert(vimRun.end(), {"-c", "source " + keyFile, "-c", "q!", corpus});
    // The two kinds of run take turns, so that a change of the machine's load meets both alike.
    constexpr int kVimRepeats = 5;
    bench::RunResult open, run;
    double vimOwn = 0;
    if (!stoppedOnly && !longLinesOnly) {
        for (int i = 0; i < kVimRepeats; ++i) {
            const bench::RunResult o = bench::BestOf(1, vimOpen), r = bench::BestOf(1, vimRun);
            if (i == 0 || o.seconds < open.seconds) open = o;
            if (i == 0 || r.seconds < run.seconds) run = r;
            const double own = std::atof(bench::ReadFile(vimTimeFile.c_str()).c_str());
            if (i == 0 || own < vimOwn) vimOwn = own;
        }
        std::printf("vim -es: open and quit %.3f s, with the keys %.3f s (each the best of %d runs); "
                    "the keys as Vim times them %.3f s (best)\n",
                    open.seconds, run.seconds, kVimRepeats, vimOwn);
    }
    // On a loaded machine the open of the corpus varies by more than the keys take, so the difference
    // is shown but the ratio uses Vim's own timing of the keys, which holds no open at all.
    const double vim = vimOwn;
    if (!stoppedOnly && !longLinesOnly)
        std::printf("vim -es: with the keys less the open %.3f s; the ratios below use Vim's own timing\n",
                    run.seconds - open.seconds);

    AfxInitUi(argc, argv);
    theApp.SetStartArguments({corpus});
    ZukaApp().noDelayedRead = true;
    if (!theApp.InitInstance()) {
        std::fprintf(stderr, "zuka_vi_bench: the application did not start\n");
        return 1;
    }
    Pump();
    CMDIChildWnd* child = theApp.GetMainFrame() ? theApp.GetMainFrame()->MDIGetActive() : nullptr;
    CZukaView* view = child ? dynamic_cast<CZukaView*>(child->GetActiveView()) : nullptr;
    if (!view) {
        std::fprintf(stderr, "zuka_vi_bench: no view\n");
        return 1;
    }
    theApp.m_pOptions->viOptions |= kViOptionAvailable;
    theApp.m_state |= kViStateCommandMode;
    if (!longLinesOnly) {
        view->SendMessage(UM_STOPDRAW, 0, 0);
        const double stopped = Replay(view, commands, true);
        view->SendMessage(UM_STARTDRAW, 0, 0);
        Pump();
        unsigned paints = PaintCountOf(view);
        const double painted = stoppedOnly ? 0 : Replay(view, commands, true);
        const unsigned queuedPaints = PaintCountOf(view) - paints;
        paints = PaintCountOf(view);
        constexpr int kPerPass = 256;
        const double delivered = stoppedOnly ? 0 : Deliver(view, commands, kPerPass);
        const unsigned deliveredPaints = PaintCountOf(view) - paints;
        paints = PaintCountOf(view);
        const double everyPass = stoppedOnly || !eachPass ? 0 : Replay(view, commands, false);
        const unsigned passPaints = PaintCountOf(view) - paints;

        bench::PrintRatio("vi keys, 100,000, painting stopped", stopped, vim, "vim -es", "s");
        if (!stoppedOnly) {
            bench::PrintRatio("vi keys, 100,000, painted", painted, vim, "vim -es", "s");
            std::printf("vi keys, 100,000, painted / painting stopped: ratio %.2f (target 1.5); the view was "
                        "painted %u time%s\n",
                        stopped > 0 ? painted / stopped : 0.0, queuedPaints, queuedPaints == 1 ? "" : "s");
        }
        if (!stoppedOnly) {
            bench::PrintRatio("vi keys, 100,000, key events delivered 256 a pass, painted", delivered, vim, "vim -es", "s");
            std::printf("vi keys as key events, 256 a pass / painting stopped: ratio %.2f; the view was painted %u "
                        "times (%d passes)\n",
                        stopped > 0 ? delivered / stopped : 0.0, deliveredPaints, (kKeys + kPerPass - 1) / kPerPass);
        }
        if (eachPass && !stoppedOnly) {
            bench::PrintRatio("vi keys, 100,000, painted per pass", everyPass, vim, "vim -es", "s");
            std::printf("vi keys, painted at each pass of the loop (every 64 commands) / painting stopped: "
                        "ratio %.2f; the view was painted %u times\n",
                        stopped > 0 ? everyPass / stopped : 0.0, passPaints);
        }
    }
    if (!stoppedOnly) {
        for (const LongLineRow& row : kLongLineRows) {
            const std::string path = std::string(home) + "/long.txt";
            WriteBytes(path, LongLine(row.bytes, row.japanese));
            int vimOffset = 0, zukaOffset = 0;
            const double vimSeconds = VimLongLine(home, path, &vimOffset);
            const double zukaSeconds = ZukaLongLine(path, &zukaOffset);
            char what[96];
            std::snprintf(what, sizeof what, "%s, %d times", row.what, kLongLineRepeats);
            bench::PrintRatio(what, zukaSeconds, vimSeconds, "vim -es", "s");
            std::printf("  the cursor ends at byte %d in zuka, %d in Vim%s\n", zukaOffset, vimOffset,
                        row.japanese ? " (Vim's word classes of Japanese are its own)" : "");
        }
    }
    if (theApp.m_pDocTemplate)
        for (CDocument* doc : theApp.m_pDocTemplate->GetDocuments()) doc->SetModifiedFlag(FALSE);
    if (CWnd* main = theApp.m_pMainWnd) main->DestroyWindow();
    Pump();
    theApp.ReleaseResources();
    std::system((std::string("rm -rf ") + home).c_str());
    return stoppedOnly || longLinesOnly || run.status == 0 ? 0 : 1;
}
