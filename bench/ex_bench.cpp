// Two ex commands over the whole corpus by the real application's view against Vim in its silent mode:
// the global delete `g/return/d` and the substitute `%s/value/VALUE/g`. zuka opens the corpus (and a
// copy of it, so that the second command starts from the loaded text too) and runs each line through
// the view's ex interpreter as the command line does; Vim gets each as one `-c` before `-c 'q!'` on the
// same file. Neither figure counts the open: zuka's starts after the load, Vim's is less the same run
// with only `-c 'q!'`. The texts both leave are compared byte for byte (Vim writes its buffer in a run
// of its own, which is not timed).
//   zuka_ex_bench CORPUS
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

// The view of the open document read from `path`, null when there is none.
CZukaView* ViewOf(const std::string& path) {
    if (!theApp.m_pDocTemplate) return nullptr;
    for (CDocument* doc : theApp.m_pDocTemplate->GetDocuments()) {
        if (doc->GetPathName() != path) continue;
        for (CViewObserver* observer : doc->GetViews())
            if (auto* view = dynamic_cast<CZukaView*>(observer)) return view;
    }
    return nullptr;
}

// The document's text as a file write would give it: each line with its own line end.
std::string TextOf(CZukaView* view) {
    const CLineList& lines = view->GetDocument()->m_lines;
    std::string out;
    for (int i = 0; i < lines.GetLineCount(); ++i) {
        const std::string_view t = lines.GetLineText(i);
        out.append(t.data(), t.size());
    }
    return out;
}

struct Case {
    const char* what;
    const char* command;
};

}  // namespace

int main(int argc, char** argv) {
    setenv("QT_QPA_PLATFORM", "offscreen", 0);
    if (argc < 2) {
        std::fprintf(stderr, "usage: zuka_ex_bench CORPUS\n");
        return 2;
    }
    const std::string corpus = argv[1];
    char home[] = "/tmp/zuka-ex-bench-XXXXXX";
    if (!mkdtemp(home)) return 1;
    setenv("ZUKA_HOME", home, 1);
    setenv("ZUKA_NO_STARTUP_DIALOGS", "1", 1);  // nobody answers the first start's questions
    const std::string copy = std::string(home) + "/copy.txt";
    {
        const std::string text = bench::ReadFile(corpus.c_str());
        FILE* f = std::fopen(copy.c_str(), "wb");
        if (!f || std::fwrite(text.data(), 1, text.size(), f) != text.size()) return 1;
        std::fclose(f);
    }
    static constexpr Case kCases[] = {
        {":g/return/d, 100 MiB", "g/return/d"},
        {":%s/value/VALUE/g, 100 MiB", "%s/value/VALUE/g"},
    };

    // Vim in the peer form: the command as one -c before the quit, less the open and quit alone; then,
    // untimed, the same with a write of the buffer for the comparison.
    const std::vector<std::string> vimBase = {"vim", "-u", "NONE", "-i", "NONE", "-n", "-N", "-es",
                                              "--cmd", "set enc=cp932 fencs=cp932"};
    auto vimWith = [&](const std::vector<std::string>& commands) {
        std::vector<std::string> args = vimBase;
        for (const std::string& c : commands) args.insert(args.end(), {"-c", c});
        args.insert(args.end(), {"-c", "q!", corpus});
        return args;
    };
    const bench::RunResult open = bench::Run(vimWith({}));
    double vim[2] = {};
    std::string vimText[2];
    int status = open.status == 0 ? 0 : 1;
    for (int i = 0; i < 2; ++i) {
        const bench::RunResult run = bench::Run(vimWith({kCases[i].command}));
        if (run.status != 0) status = 1;
        vim[i] = run.seconds - open.seconds;
        const std::string out = std::string(home) + "/vim-out.txt";
        bench::Run(vimWith({kCases[i].command, "w! " + out}));
        vimText[i] = bench::ReadFile(out.c_str());
        std::remove(out.c_str());
    }

    AfxInitUi(argc, argv);
    theApp.SetStartArguments({corpus, copy});
    ZukaApp().noDelayedRead = true;
    if (!theApp.InitInstance()) {
        std::fprintf(stderr, "zuka_ex_bench: the application did not start\n");
        return 1;
    }
    Pump();
    CZukaView* views[2] = {ViewOf(corpus), ViewOf(copy)};
    if (!views[0] || !views[1]) {
        std::fprintf(stderr, "zuka_ex_bench: the corpus did not open\n");
        return 1;
    }
    theApp.m_pOptions->viOptions |= kViOptionAvailable;
    double zuka[2] = {};
    for (int i = 0; i < 2; ++i) {
        int result = 0;
        const auto start = std::chrono::steady_clock::now();
        views[i]->ExecuteExCommand(kCases[i].command, &result);
        Pump();
        zuka[i] = bench::Seconds(start);
        const std::string ours = TextOf(views[i]);
        if (ours != vimText[i]) {
            std::fprintf(stderr, "zuka_ex_bench: %s differs from Vim's buffer (%zu and %zu bytes)\n",
                         kCases[i].command, ours.size(), vimText[i].size());
            status = 1;
        }
    }
    for (int i = 0; i < 2; ++i) bench::PrintRatio(kCases[i].what, zuka[i], vim[i], "vim -es", "s");

    if (theApp.m_pDocTemplate)
        for (CDocument* doc : theApp.m_pDocTemplate->GetDocuments()) doc->SetModifiedFlag(FALSE);
    if (CWnd* main = theApp.m_pMainWnd) main->DestroyWindow();
    Pump();
    theApp.ReleaseResources();
    std::system((std::string("rm -rf ") + home).c_str());
    return status;
}
