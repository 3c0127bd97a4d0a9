// Commands that move, copy or join many lines, and a motion with a huge count, by the real application's
// view against Vim in its silent mode: `:g/x/m0`, `:g/x/t0` and `:g/x/j` on the first megabyte of the
// corpus, `:%j` and `99999J` on its first 20,000 lines, `2147483647W` on the megabyte. Each zuka case
// runs on a document of its own, opened before the clock starts, through the view's ex interpreter or
// its vi key interpreter, the window's events handled after it. Vim times each command itself
// (reltime around it), so no open is in either figure; it writes its buffer afterwards in the same
// run, untimed, and the texts both leave are compared byte for byte (a join's blanks between
// double-byte characters follow the options here, not Vim's rule, so those rows may differ).
//   zuka_lines_bench CORPUS [ROW]     ROW: only the rows whose name holds it, for a profile
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include <QCoreApplication>

#include "bench_util.h"
#include "platform/base/messages.h"
#include "platform/ui/frames/doctemplate.h"
#include "zuka/app/app.h"
#include "zuka/app/main_frame.h"
#include "zuka/document/doc.h"
#include "zuka/view/view.h"

namespace {

void Pump() {
    for (int i = 0; i < 2; ++i) QCoreApplication::processEvents();
}

CZukaView* ViewOf(const std::string& path) {
    if (!theApp.m_pDocTemplate) return nullptr;
    for (CDocument* doc : theApp.m_pDocTemplate->GetDocuments()) {
        if (doc->GetPathName() != path) continue;
        for (CViewObserver* observer : doc->GetViews())
            if (auto* view = dynamic_cast<CZukaView*>(observer)) return view;
    }
    return nullptr;
}

std::string TextOf(CZukaView* view) {
    const CLineList& lines = view->GetDocument()->m_lines;
    std::string out;
    for (int i = 0; i < lines.GetLineCount(); ++i) {
        const std::string_view t = lines.GetLineText(i);
        out.append(t.data(), t.size());
    }
    return out;
}

// The whole lines at the head of `text`: up to `bytes` bytes, or `lines` lines.
std::string Head(const std::string& text, std::size_t bytes, int lines) {
    std::size_t end = 0;
    for (int n = 0; end < text.size() && end < bytes && n < lines; ++n) {
        const std::size_t eol = text.find('\n', end);
        if (eol == std::string::npos || eol + 1 > bytes) break;
        end = eol + 1;
    }
    return text.substr(0, end);
}

void WriteBytes(const std::string& path, const std::string& bytes) {
    FILE* f = std::fopen(path.c_str(), "wb");
    if (!f || std::fwrite(bytes.data(), 1, bytes.size(), f) != bytes.size()) std::exit(1);
    std::fclose(f);
}

struct Case {
    const char* what;
    bool megabyte;      // the first megabyte, else the first 20,000 lines
    bool keys;          // vi keys, else an ex command
    const char* command;
};

constexpr Case kCases[] = {
    {":g/x/m0, 1 MB", true, false, "g/x/m0"},
    {":g/x/t0, 1 MB", true, false, "g/x/t0"},
    {":g/x/j, 1 MB", true, false, "g/x/j"},
    {":%j, 20,000 lines", false, false, "%j"},
    {"99999J, 20,000 lines", false, true, "99999J"},
    {"2147483647W, 1 MB", true, true, "2147483647W"},
};

}  // namespace

int main(int argc, char** argv) {
    setenv("QT_QPA_PLATFORM", "offscreen", 0);
    if (argc < 2) {
        std::fprintf(stderr, "usage: zuka_lines_bench CORPUS\n");
        return 2;
    }
    char home[] = "/tmp/zuka-lines-bench-XXXXXX";
    if (!mkdtemp(home)) return 1;
    setenv("ZUKA_HOME", home, 1);
    setenv("ZUKA_NO_STARTUP_DIALOGS", "1", 1);  // nobody answers the first start's questions
    const std::string corpus = bench::ReadFile(argv[1]);
    const std::string megabyte = Head(corpus, 1 << 20, 1 << 30);
    const std::string lines20k = Head(corpus, corpus.size(), 20000);
    constexpr int kCount = sizeof kCases / sizeof kCases[0];
    std::vector<std::string> files;
    const char* only = argc > 2 ? argv[2] : "";
    auto wanted = [&](int i) { return std::string(kCases[i].what).find(only) != std::string::npos; };
    for (int i = 0; i < kCount; ++i) {
        files.push_back(std::string(home) + "/case" + std::to_string(i) + ".txt");
        WriteBytes(files.back(), kCases[i].megabyte ? megabyte : lines20k);
    }

    int status = 0;
    double vim[kCount] = {};
    std::string vimText[kCount];
    for (int i = 0; i < kCount; ++i) {
        if (!wanted(i)) continue;
        const std::string script = std::string(home) + "/case.vim";
        const std::string timeFile = std::string(home) + "/vim-time.txt";
        const std::string out = std::string(home) + "/vim-out.txt";
        std::string body = "let g:start = reltime()\n";
        // Vim's silent mode starts on the last line; zuka's view on the first, where the keys start.
        body += kCases[i].keys ? "exe \"normal! gg" + std::string(kCases[i].command) + "\"\n"
                               : std::string(kCases[i].command) + "\n";
        body += "call writefile([reltimestr(reltime(g:start))], '" + timeFile + "')\n";
        WriteBytes(script, body);
        const bench::RunResult run =
            bench::Run({"vim", "-u", "NONE", "-i", "NONE", "-n", "-N", "-es", "--cmd", "set enc=cp932 fencs=cp932",
                        "-c", "source " + script, "-c", "w! " + out, "-c", "q!", files[i]});
        if (run.status != 0) status = 1;
        vim[i] = std::atof(bench::ReadFile(timeFile.c_str()).c_str());
        vimText[i] = bench::ReadFile(out.c_str());
        std::remove(out.c_str());
    }

    AfxInitUi(argc, argv);
    theApp.SetStartArguments(files);
    ZukaApp().noDelayedRead = true;
    if (!theApp.InitInstance()) {
        std::fprintf(stderr, "zuka_lines_bench: the application did not start\n");
        return 1;
    }
    Pump();
    theApp.m_pOptions->viOptions |= kViOptionAvailable;
    theApp.m_state |= kViStateCommandMode;
    double zuka[kCount] = {};
    for (int i = 0; i < kCount; ++i) {
        if (!wanted(i)) continue;
        CZukaView* view = ViewOf(files[i]);
        if (!view) {
            std::fprintf(stderr, "zuka_lines_bench: %s did not open\n", files[i].c_str());
            return 1;
        }
        int result = 0;
        const auto start = std::chrono::steady_clock::now();
        if (kCases[i].keys) view->ExecuteViKeys(kCases[i].command);
        else view->ExecuteExCommand(kCases[i].command, &result);
        Pump();
        zuka[i] = bench::Seconds(start);
        const std::string ours = TextOf(view);
        if (ours != vimText[i])
            std::printf("  (%s: the text differs from Vim's, %zu and %zu bytes)\n", kCases[i].what, ours.size(),
                        vimText[i].size());
    }
    for (int i = 0; i < kCount; ++i)
        if (wanted(i)) bench::PrintRatio(kCases[i].what, zuka[i], vim[i], "vim -es", "s");

    if (theApp.m_pDocTemplate)
        for (CDocument* doc : theApp.m_pDocTemplate->GetDocuments()) doc->SetModifiedFlag(FALSE);
    if (CWnd* main = theApp.m_pMainWnd) main->DestroyWindow();
    Pump();
    theApp.ReleaseResources();
    std::system((std::string("rm -rf ") + home).c_str());
    return status;
}
