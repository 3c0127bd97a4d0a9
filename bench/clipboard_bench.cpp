// The clipboard with large texts, the editor view in a main frame under Qt's offscreen platform.
//   Paste: the first 200,000 lines of the corpus (about 10 MiB of Shift-JIS) pasted into an empty
//   document from the clipboard, and the paste undone, against Vim reading the same file into an
//   empty buffer and undoing it (less Vim's run without the two commands).
//   Copy: the whole corpus selected and copied to the clipboard as text for other programs (UTF-8)
//   against iconv -f CP932 -t UTF-8 of the same bytes.
//   zuka_clipboard_bench CORPUS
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
#include "view_bench.h"
#include "platform/ui/clipboard.h"
#include "zkutil/zkutil.h"
#include "platform/ui/doctemplate.h"
#include "platform/ui/frame.h"
#include "platform/ui/winapp.h"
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

std::vector<std::string> VimArgs(const std::string& file, const std::string& empty, bool work) {
    std::vector<std::string> args = {"vim", "-u", "NONE", "-i", "NONE", "-n", "-N", "-es",
                                     "--cmd", "set enc=cp932 fencs=cp932"};
    if (work) {
        args.insert(args.end(), {"-c", "r " + file, "-c", "undo"});
    }
    args.insert(args.end(), {"-c", "q!", empty});
    return args;
}

}  // namespace

int main(int argc, char** argv) {
    setenv("QT_QPA_PLATFORM", "offscreen", 0);
    if (argc < 2) {
        std::fprintf(stderr, "usage: zuka_clipboard_bench CORPUS\n");
        return 2;
    }
    const char* corpus = argv[1];
    AfxInitUi(argc, argv);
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
    close(mkstemps(pieceFile, 4));
    close(mkstemps(emptyFile, 4));
    if (!WriteFile(pieceFile, piece) || !WriteFile(emptyFile, "")) {
        std::fprintf(stderr, "zuka_clipboard_bench: cannot write the temporary files\n");
        return 1;
    }

    Editor editor;
    if (!editor.Start()) {
        std::fprintf(stderr, "zuka_clipboard_bench: no main frame\n");
        return 1;
    }
    int failures = 0;
    {
        CZukaView* view = editor.Open(emptyFile);
        if (!view) return 1;
        // Put on the clipboard as another program would: UTF-8 text.
        std::string utf8;
        zk::sjisToUtf8(piece.data(), piece.size(), utf8);
        auto* data = new QMimeData;
        data->setData("text/plain;charset=utf-8", QByteArray(utf8.data(), static_cast<qsizetype>(utf8.size())));
        QGuiApplication::clipboard()->setMimeData(data);
        CZukaDoc* doc = view->GetDocument();
        const auto start = std::chrono::steady_clock::now();
        view->SendMessage(WM_COMMAND, CZukaView::kIdPaste, 0);
        const int pasted = doc->m_lines.GetLineCount();
        TextPos caret, from, to;
        std::uint32_t full = 0, self = 0;
        doc->m_undo.Undo(&doc->m_lines, &caret, &from, &to, &full, &self);
        view->RelayoutNow();
        const double zuka = bench::Seconds(start);
        if (pasted < 200000 || doc->m_lines.GetLineCount() != 1) {
            std::fprintf(stderr, "zuka_clipboard_bench: the paste gave %d lines, the undo %d\n", pasted,
                         doc->m_lines.GetLineCount());
            ++failures;
        }
        const bench::RunResult with = bench::BestOf(3, VimArgs(pieceFile, emptyFile, true));
        const bench::RunResult without = bench::BestOf(3, VimArgs(pieceFile, emptyFile, false));
        std::printf("paste %zu bytes, %d lines, and undo\n", piece.size(), pasted - 1);
        bench::PrintRatio("paste and undo", zuka, with.seconds - without.seconds, "vim", "s");
    }
    {
        CZukaView* view = editor.Open(corpus);
        if (!view) return 1;
        view->SendMessage(WM_COMMAND, CZukaView::kIdSelectAll, 0);
        const auto start = std::chrono::steady_clock::now();
        view->SendMessage(WM_COMMAND, CZukaView::kIdCopy, 0);
        const double zuka = bench::Seconds(start);
        const QMimeData* data = QGuiApplication::clipboard()->mimeData();
        const qsizetype size = data ? data->data("text/plain;charset=utf-8").size() : 0;
        const bench::RunResult iconv = bench::BestOf(3, {"iconv", "-f", "CP932", "-t", "UTF-8", corpus});
        std::printf("copy %zu bytes to %lld bytes of UTF-8\n", text.size(), static_cast<long long>(size));
        if (size < static_cast<qsizetype>(text.size())) ++failures;
        bench::PrintRatio("copy to the clipboard", zuka, iconv.seconds, "iconv", "s");
    }
    editor.Stop();
    unlink(pieceFile);
    unlink(emptyFile);
    return failures ? 1 : 0;
}
