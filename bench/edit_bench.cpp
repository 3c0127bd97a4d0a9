// Typing in a large document against typing in a small one, and paging through it. The editor view
// opened in a main frame under Qt's offscreen platform; each key is a synthesised Qt key event that
// goes through the accelerators of the default key assignments, as a user's would, and is timed until
// the window has painted what the key changed.
//   A typed character, Backspace and Enter at line 1,000,000 of the corpus against the same key at
//   line 5 of a 10-line document, plain and wrapped at 80 columns (the small document is the peer).
//   Page Down through the corpus against a full repaint of the same window at the same place.
//   zuka_edit_bench CORPUS [--profile char|enter N]   (repeats the key and Backspace N times in the large
//                                                      plain document, for a profiler)
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <unistd.h>
#include <string>
#include <vector>

#include <QCoreApplication>
#include <QKeyEvent>
#include <QWidget>

#include "bench_util.h"
#include "view_bench.h"
#include "platform/base/registry.h"
#include "platform/ui/paint/dc.h"
#include "platform/ui/frames/doctemplate.h"
#include "platform/ui/frames/frame.h"
#include "platform/ui/commands/menu.h"
#include "platform/ui/window/winapp.h"
#include "platform/ui/window/wnd.h"
#include "zuka/settings/app_options.h"
#include "zuka/settings/app_settings.h"
#include "zuka/settings/key_assign.h"
#include "zuka/settings/type_prop.h"
#include "zuka/settings/type_prop_array.h"
#include "zuka/view/child_frame.h"
#include "zuka/view/view.h"
#include "zuka/view/view_services.h"

namespace {

// Keys bound to commands become WM_COMMAND for the main frame, as the program's accelerators do.
class BenchApp : public CWinApp {
public:
    BOOL PreTranslateMessage(MSG* msg) override {
        if (accelerators && m_pMainWnd && TranslateAccelerator(m_pMainWnd->m_hWnd, accelerators, msg)) return TRUE;
        return CWinApp::PreTranslateMessage(msg);
    }
    HACCEL accelerators = nullptr;
};

void Pump() { bench::PumpViews(); }

struct Editor {
    BenchApp app;
    bench::ViewWorld world;
    CKeyAssignTable keys{16};

    bool Start() {
        ZukaApp().options = &world.options;
        ZukaApp().types = &world.types;
        CAppOptions& options = world.options;
        if (HKEY settings = OpenSettingsKey()) {
            options.LoadFromRegistry(settings);
            RegCloseKey(settings);
        }
        // Backspace at a line start joins the lines, so that Enter and Backspace leave the text as it was;
        // no ruled-line protection.
        options.editOptions |= 0x4000 | 0x4;
        LoadKeyAssignTable(keys);
        app.accelerators = CreateAcceleratorTable(keys.Entries(), keys.Count());
        if (!world.PlainType("Plain")) return false;
        CTypeProp* wrapped = world.PlainType("Wrapped");
        if (!wrapped) return false;
        wrapped->option |= kTypeOptLayout;
        wrapped->lineLength = 80;
        if (!world.Start(app)) return false;
        ZukaApp().state |= 0x200;
        return true;
    }

    CZukaView* Open(const char* path, const char* typeName) {
        bench::ViewWorld::OpenAs as;
        as.typeName = typeName;
        as.focus = true;
        return world.Open(path, as);
    }

    void Stop() {
        world.Stop(app);
        if (app.accelerators) DestroyAcceleratorTable(app.accelerators);
    }
};

void SendKey(QWidget* w, QEvent::Type type, int key, const QString& text) {
    QKeyEvent e(type, key, Qt::NoModifier, 0, 0, 0, text);
    QCoreApplication::sendEvent(w, &e);
}

// One key through to the finished repaint; its time in seconds.
double TimedKey(CZukaView* view, int key, const QString& text = QString()) {
    const auto start = std::chrono::steady_clock::now();
    SendKey(view->GetWidget(), QEvent::KeyPress, key, text);
    SendKey(view->GetWidget(), QEvent::KeyRelease, key, text);
    UpdateWindow(view->GetSafeHwnd());
    return bench::Seconds(start);
}

double Median(std::vector<double> v) {
    std::sort(v.begin(), v.end());
    return v.empty() ? 0 : v[v.size() / 2];
}

struct KeyTimes {
    double character = 0, backspace = 0, enter = 0;
    bool typed = false;
};

// The three keys at the cursor's place, repeated; the text ends as it began (a, Backspace, Enter,
// Backspace joining the line again).
KeyTimes TimeKeys(CZukaView* view, int line, int repeats) {
    view->GotoLine(line, 0, 0, false);
    Pump();
    UpdateWindow(view->GetSafeHwnd());
    const CLineList& lines = view->GetDocument()->m_lines;
    const int count = lines.GetLineCount();
    std::vector<double> ch, bs, en;
    bool typed = true;
    for (int i = 0; i < repeats; ++i) {
        const std::size_t before = lines.GetLineText(line).size();
        ch.push_back(TimedKey(view, Qt::Key_A, QStringLiteral("a")));
        typed = typed && lines.GetLineText(line).size() == before + 1;
        bs.push_back(TimedKey(view, Qt::Key_Backspace));
        typed = typed && lines.GetLineText(line).size() == before;
        en.push_back(TimedKey(view, Qt::Key_Return, QStringLiteral("\r")));
        typed = typed && lines.GetLineCount() == count + 1;
        TimedKey(view, Qt::Key_Backspace);
        typed = typed && lines.GetLineCount() == count;
        Pump();
    }
    if (!typed) std::fprintf(stderr, "zuka_edit_bench: a key did not change the text as it should\n");
    return {Median(ch), Median(bs), Median(en), typed};
}

bool TextIsBack(CZukaView* view, int lines) { return view->GetDocument()->m_lines.GetLineCount() == lines; }

}  // namespace

int main(int argc, char** argv) {
    setenv("QT_QPA_PLATFORM", "offscreen", 0);
    if (argc < 2) {
        std::fprintf(stderr, "usage: zuka_edit_bench CORPUS [--profile char|enter N]\n");
        return 2;
    }
    const char* corpus = argv[1];
    const bool profiling = argc >= 5 && std::strcmp(argv[2], "--profile") == 0;
    const bool profileEnter = profiling && std::strcmp(argv[3], "enter") == 0;
    const int enterOnly = profiling ? std::atoi(argv[4]) : 0;
    AfxInitUi(argc, argv);

    // The small document holds the corpus's own lines 999,996 to 1,000,005, so that both keys meet the
    // same text: its line 5 is line 1,000,000 of the corpus.
    char small[] = "/tmp/zuka-edit-bench-XXXXXX.txt";
    {
        const std::string text = bench::ReadFile(corpus);
        std::size_t from = 0;
        for (int line = 0; line < 999995 && from != std::string::npos; ++line) {
            from = text.find('\n', from);
            if (from != std::string::npos) ++from;
        }
        std::size_t to = from;
        for (int line = 0; line < 10 && to != std::string::npos; ++line) {
            to = text.find('\n', to);
            if (to != std::string::npos) ++to;
        }
        if (from == std::string::npos || to == std::string::npos) {
            std::fprintf(stderr, "zuka_edit_bench: the corpus must have more than 1,000,005 lines\n");
            return 1;
        }
        const int fd = mkstemps(small, 4);
        if (fd < 0 || write(fd, text.data() + from, to - from) != static_cast<ssize_t>(to - from)) return 1;
        close(fd);
    }

    Editor ed;
    if (!ed.Start()) {
        std::fprintf(stderr, "zuka_edit_bench: no main frame\n");
        return 1;
    }
    constexpr int kLine = 999999;  // line 1,000,000
    constexpr int kRepeats = 40;
    int status = 0;
    for (const char* type : {"Plain", "Wrapped"}) {
        const auto opening = std::chrono::steady_clock::now();
        CZukaView* big = ed.Open(corpus, type);
        if (!big || big->GetDocument()->m_lines.GetLineCount() <= kLine) {
            std::fprintf(stderr, "zuka_edit_bench: the corpus must have more than 1,000,000 lines\n");
            return 1;
        }
        const int bigLines = big->GetDocument()->m_lines.GetLineCount();
        std::printf("%s: %d lines, %d rows, opened in %.2f s\n", type, bigLines, big->m_displayLineCount,
                    bench::Seconds(opening));
        if (enterOnly) {
            big->GotoLine(kLine, 0, 0, false);
            std::vector<double> en;
            for (int i = 0; i < enterOnly; ++i) {
                en.push_back(profileEnter ? TimedKey(big, Qt::Key_Return, QStringLiteral("\r"))
                                          : TimedKey(big, Qt::Key_A, QStringLiteral("a")));
                TimedKey(big, Qt::Key_Backspace);
            }
            std::printf("%s at line 1,000,000: %.1f us\n", profileEnter ? "Enter" : "a", Median(en) * 1e6);
            ed.Stop();
            return 0;
        }
        const KeyTimes large = TimeKeys(big, kLine, kRepeats);
        if (!large.typed || !TextIsBack(big, bigLines)) {
            std::fprintf(stderr, "zuka_edit_bench: the keys did not leave the text as it was\n");
            status = 1;
        }

        // Page Down from the top through the corpus, against a full repaint at the same place.
        big->GotoLine(0, 0, 0, false);
        Pump();
        UpdateWindow(big->GetSafeHwnd());
        constexpr int kPages = 300;
        std::vector<double> page, repaint;
        for (int i = 0; i < kPages; ++i) {
            page.push_back(TimedKey(big, Qt::Key_PageDown));
            const auto start = std::chrono::steady_clock::now();
            InvalidateRect(big->GetSafeHwnd(), nullptr, FALSE);
            UpdateWindow(big->GetSafeHwnd());
            repaint.push_back(bench::Seconds(start));
        }
        const int pagedTo = big->m_topLine;
        ed.world.tmpl->CloseAllDocuments();
        Pump();

        CZukaView* little = ed.Open(small, type);
        if (!little) return 1;
        const KeyTimes peer = TimeKeys(little, 4, kRepeats);  // line 1,000,000 of the corpus
        if (!peer.typed) status = 1;
        ed.world.tmpl->CloseAllDocuments();
        Pump();

        std::printf("-- %s (the peer: the same key on the same line, line 5 of a 10-line document)\n", type);
        bench::PrintRatio("typed character at line 1,000,000", large.character * 1e6, peer.character * 1e6,
                          "10 lines", "us");
        bench::PrintRatio("Backspace at line 1,000,000", large.backspace * 1e6, peer.backspace * 1e6, "10 lines",
                          "us");
        bench::PrintRatio("Enter at line 1,000,000", large.enter * 1e6, peer.enter * 1e6, "10 lines", "us");
        std::printf("-- %s: %d pages down to row %d (the peer: a full repaint of the window there)\n", type, kPages,
                    pagedTo);
        bench::PrintRatio("Page Down through the repaint", Median(page) * 1e3, Median(repaint) * 1e3, "repaint",
                          "ms");
    }
    unlink(small);
    ed.Stop();
    return status;
}
