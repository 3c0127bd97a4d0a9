// The clipboard with large texts, the editor view in a main frame under Qt's offscreen platform.
//   Paste: the first 200,000 lines of the corpus (about 10 MiB of Shift-JIS) put on the clipboard as
//   another program puts text (UTF-8), pasted into an empty document and the paste undone (the
//   view's paste and undo commands), against Vim reading the same file into an empty buffer and
//   undoing it. Neither figure holds a start or an open: zuka's clock runs from the paste to the
//   end of the undo, and Vim times its own `:r` and `:undo` (reltime around them in a sourced
//   script). Each side runs in a fresh process each time, as a user's first large paste would, and
//   the best of several runs, taken in turns, is compared; Vim's whole run less its run without the
//   two commands is shown beside it. zuka's paste draws the window at its end, the characters it
//   shows drawn for the first time in the process; as Vim -es draws nothing, zuka with drawing
//   stopped (UM_STOPDRAW) is shown too.
//   Copy: the whole corpus selected and copied to the clipboard as text for other programs (UTF-8)
//   against iconv -f CP932 -t UTF-8 of the same bytes, each the best of three.
//   zuka_clipboard_bench CORPUS
//   zuka_clipboard_bench --paste PIECE TIMES [N [--stopped]]   (the paste and undo of the file PIECE, N times
//       in one process, drawing stopped or not, each time's seconds written to TIMES; for a profile too)
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <unistd.h>
#include <vector>

#include <QClipboard>
#include <QCoreApplication>
#include <QGuiApplication>
#include <QMimeData>

#include "bench_util.h"
#include "platform/base/messages.h"
#include "platform/ui/clipboard/clipboard.h"
#include "platform/ui/frames/doctemplate.h"
#include "platform/ui/frames/frame.h"
#include "platform/ui/window/winapp.h"
#include "view_bench.h"
#include "zkutil/zkutil.h"
#include "zuka/document/undo.h"
#include "zuka/settings/app_options.h"
#include "zuka/settings/option_bits.h"
#include "zuka/settings/type_prop.h"
#include "zuka/settings/type_prop_array.h"
#include "zuka/view/child_frame.h"
#include "zuka/view/view.h"
#include "zuka/view/view_services.h"

namespace {

struct Editor {
    CWinApp app;
    bench::ViewWorld world;

    bool Start() {
        world.options.editOptions |= kEditOptionNoRuledProtect;
        return world.PlainType("Plain") && world.Start(app);
    }

    CZukaView* Open(const char* path) { return world.Open(path, {}); }

    void Stop() {
        if (OpenClipboard(nullptr)) {
            EmptyClipboard();
            CloseClipboard();
        }
        world.Stop(app);
    }
};

bool WriteFile(const char* path, const std::string& bytes) {
    FILE* f = std::fopen(path, "wb");
    if (!f) return false;
    const bool ok = std::fwrite(bytes.data(), 1, bytes.size(), f) == bytes.size();
    return std::fclose(f) == 0 && ok;
}

std::vector<std::string> VimArgs(const std::string& file, const std::string& empty, const std::string& script,
                                 bool work) {
    std::vector<std::string> args = {"vim", "-u", "NONE", "-i", "NONE", "-n", "-N", "-es",
                                     "--cmd", "set enc=cp932 fencs=cp932"};
    if (work) {
        if (!script.empty())
            args.insert(args.end(), {"-c", "source " + script});
        else
            args.insert(args.end(), {"-c", "r " + file, "-c", "undo"});
    }
    args.insert(args.end(), {"-c", "q!", empty});
    return args;
}

// Puts the Shift-JIS text on the clipboard as another program would: UTF-8 text.
void PutOnClipboard(const std::string& sjis) {
    std::string utf8;
    zk::sjisToUtf8(sjis.data(), sjis.size(), utf8);
    auto* data = new QMimeData;
    data->setData("text/plain;charset=utf-8", QByteArray(utf8.data(), static_cast<qsizetype>(utf8.size())));
    QGuiApplication::clipboard()->setMimeData(data);
}

// One paste of the clipboard's text into the view's empty document and its undo, through the view's
// commands; the seconds they took, or a negative figure when the paste or the undo went wrong. The
// text pasted and the document after the undo are compared with what they must be outside the clock.
double PasteAndUndo(CZukaView* view, const std::string& lfText) {
    CZukaDoc* doc = view->GetDocument();
    const auto start = std::chrono::steady_clock::now();
    view->SendMessage(WM_COMMAND, CZukaView::kIdPaste, 0);
    const int pasted = doc->m_lines.GetLineCount();
    const bool undone = view->Undo();
    view->RelayoutNow();
    const double seconds = bench::Seconds(start);
    const int left = doc->m_lines.GetLineCount();
    bool same = undone && left == 1 && doc->m_lines.GetLineNode(0)->Length() == 0;
    if (same && view->Redo()) {
        // The redone text, its lines joined by LF (the document gives each line its own line end).
        std::string text;
        doc->m_lines.GetText(TextPos{0, 0}, TextPos{doc->m_lines.GetLineCount(), 0}, &text, false);
        same = text == lfText && view->Undo() && doc->m_lines.GetLineCount() == 1;
    }
    if (pasted < 200000 || !same) {
        std::fprintf(stderr, "zuka_clipboard_bench: the paste gave %d lines, the undo %d, the text %s\n", pasted, left,
                     same ? "the same" : "not the pasted one");
        return -1;
    }
    return seconds;
}

// The child run: one editor, the piece on the clipboard, `repeats` pastes and undos, each one's
// seconds written to `timesFile` on a line of its own.
int PasteRuns(const char* pieceFile, const char* timesFile, int repeats, bool stopped) {
    const std::string piece = bench::ReadFile(pieceFile);
    std::string lfText;
    lfText.reserve(piece.size());
    for (std::size_t i = 0; i < piece.size(); ++i)
        if (piece[i] != '\r' || i + 1 >= piece.size() || piece[i + 1] != '\n') lfText += piece[i];
    char emptyFile[] = "/tmp/zuka-clip-empty-XXXXXX.txt";
    close(mkstemps(emptyFile, 4));
    Editor editor;
    if (!editor.Start()) {
        std::fprintf(stderr, "zuka_clipboard_bench: no main frame\n");
        return 1;
    }
    int failures = 0;
    std::string times;
    if (CZukaView* view = editor.Open(emptyFile)) {
        // The window drawn once, as an open window has been before anything is pasted into it.
        view->RedrawWindow(nullptr, nullptr, RDW_INVALIDATE | RDW_UPDATENOW);
        if (stopped) view->SendMessage(UM_STOPDRAW, 0, 0);
        PutOnClipboard(piece);
        for (int i = 0; i < repeats; ++i) {
            const double seconds = PasteAndUndo(view, lfText);
            if (seconds < 0) ++failures;
            times += std::to_string(seconds) + "\n";
        }
    } else {
        ++failures;
    }
    editor.Stop();
    unlink(emptyFile);
    return WriteFile(timesFile, times) && !failures ? 0 : 1;
}

}  // namespace

int main(int argc, char** argv) {
    setenv("QT_QPA_PLATFORM", "offscreen", 0);
    if (argc >= 4 && std::strcmp(argv[1], "--paste") == 0) {
        const int repeats = argc >= 5 ? std::max(std::atoi(argv[4]), 1) : 1;
        const bool stopped = argc >= 6 && std::strcmp(argv[5], "--stopped") == 0;
        AfxInitUi(argc, argv);
        return PasteRuns(argv[2], argv[3], repeats, stopped);
    }
    if (argc < 2) {
        std::fprintf(stderr, "usage: zuka_clipboard_bench CORPUS\n");
        return 2;
    }
    const char* corpus = argv[1];
    const std::string text = bench::ReadFile(corpus);

    // The paste text: the corpus's first 200,000 lines.
    std::size_t end = 0;
    for (int line = 0; line < 200000 && end != std::string::npos; ++line) {
        end = text.find('\n', end);
        if (end != std::string::npos) ++end;
    }
    const std::string piece = text.substr(0, end == std::string::npos ? text.size() : end);
    char pieceFile[] = "/tmp/zuka-clip-bench-XXXXXX.txt";
    char emptyFile[] = "/tmp/zuka-clip-empty-XXXXXX.txt";
    char scriptFile[] = "/tmp/zuka-clip-vim-XXXXXX.vim";
    char timeFile[] = "/tmp/zuka-clip-time-XXXXXX.txt";
    close(mkstemps(pieceFile, 4));
    close(mkstemps(emptyFile, 4));
    close(mkstemps(scriptFile, 4));
    close(mkstemps(timeFile, 4));
    // Vim times its read and undo itself, so that its start, its open of the empty file and its quit
    // (which vary by more than the work on a loaded machine) are in neither figure.
    const std::string script = std::string("let g:pasteStart = reltime()\n") + "r " + pieceFile +
                               "\nundo\n"
                               "call writefile([reltimestr(reltime(g:pasteStart)), line('$')], '" +
                               timeFile + "')\n";
    if (!WriteFile(pieceFile, piece) || !WriteFile(emptyFile, "") || !WriteFile(scriptFile, script)) {
        std::fprintf(stderr, "zuka_clipboard_bench: cannot write the temporary files\n");
        return 1;
    }
    int failures = 0;
    {
        // zuka in a fresh process each time, as Vim is; the runs of both take turns, so that a change of
        // the machine's load meets both alike.
        constexpr int kRuns = 5;
        char self[4096];
        const ssize_t selfLength = readlink("/proc/self/exe", self, sizeof self - 1);
        if (selfLength <= 0) return 1;
        const std::vector<std::string> zukaArgs = {std::string(self, static_cast<std::size_t>(selfLength)), "--paste",
                                                   pieceFile, timeFile, "1"};
        std::vector<std::string> stoppedArgs = zukaArgs;
        stoppedArgs.push_back("--stopped");
        double zuka = 0, zukaStopped = 0, vim = 0;
        bench::RunResult with, without;
        for (int i = 0; i < kRuns; ++i) {
            for (const bool stopped : {false, true}) {
                const bench::RunResult run = bench::Run(stopped ? stoppedArgs : zukaArgs);
                const double seconds = std::atof(bench::ReadFile(timeFile).c_str());
                if (run.status != 0 || seconds <= 0) {
                    std::fprintf(stderr, "zuka_clipboard_bench: the paste run failed\n");
                    return 1;
                }
                double& best = stopped ? zukaStopped : zuka;
                if (i == 0 || seconds < best) best = seconds;
            }
            const bench::RunResult w = bench::BestOf(1, VimArgs(pieceFile, emptyFile, scriptFile, true));
            const std::string times = bench::ReadFile(timeFile);
            const double own = std::atof(times.c_str());
            if (times.find("\n1\n") == std::string::npos) {
                std::fprintf(stderr, "zuka_clipboard_bench: Vim's undo left more than one line\n");
                ++failures;
            }
            if (i == 0 || own < vim) vim = own;
            if (i == 0 || w.seconds < with.seconds) with = w;
            const bench::RunResult wo = bench::BestOf(1, VimArgs(pieceFile, emptyFile, "", false));
            if (i == 0 || wo.seconds < without.seconds) without = wo;
        }
        std::printf("paste %zu bytes, 200000 lines, and undo (each the best of %d runs)\n", piece.size(), kRuns);
        std::printf("vim -es: with :r and :undo %.3f s, without %.3f s, the difference %.3f s; "
                    "the two as Vim times them %.3f s, which the ratio uses\n",
                    with.seconds, without.seconds, with.seconds - without.seconds, vim);
        // vim -es draws nothing: the paste with drawing stopped is the like-for-like figure, the drawn
        // one (the first paint of characters new to the process included) is reported beside it.
        bench::PrintRatio("paste and undo, drawing stopped (as vim -es)", zukaStopped, vim, "vim", "s");
        bench::PrintRatio("paste and undo, drawn (reported)", zuka, vim, "vim", "s");
    }
    AfxInitUi(argc, argv);
    Editor editor;
    if (!editor.Start()) {
        std::fprintf(stderr, "zuka_clipboard_bench: no main frame\n");
        return 1;
    }
    {
        CZukaView* view = editor.Open(corpus);
        if (!view) return 1;
        view->SendMessage(WM_COMMAND, CZukaView::kIdSelectAll, 0);
        // The best of three copies, as iconv's figure is the best of three runs; their medians beside.
        std::vector<double> copies;
        for (int i = 0; i < 3; ++i) {
            const auto start = std::chrono::steady_clock::now();
            view->SendMessage(WM_COMMAND, CZukaView::kIdCopy, 0);
            copies.push_back(bench::Seconds(start));
        }
        const QMimeData* data = QGuiApplication::clipboard()->mimeData();
        const qsizetype size = data ? data->data("text/plain;charset=utf-8").size() : 0;
        const bench::RunResult iconv = bench::BestOf(3, {"iconv", "-f", "CP932", "-t", "UTF-8", corpus});
        std::printf("copy %zu bytes to %lld bytes of UTF-8\n", text.size(), static_cast<long long>(size));
        if (size < static_cast<qsizetype>(text.size())) ++failures;
        bench::PrintRatio("copy to the clipboard", *std::min_element(copies.begin(), copies.end()), iconv.seconds,
                          "iconv", "s");
        bench::PrintRatio("  median of the runs", bench::Median(copies), iconv.medianSeconds, "iconv", "s");
    }
    editor.Stop();
    unlink(pieceFile);
    unlink(emptyFile);
    unlink(scriptFile);
    unlink(timeFile);
    return failures ? 1 : 0;
}
