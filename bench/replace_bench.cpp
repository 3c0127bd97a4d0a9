// Replace-all of a common word over the corpus: the substitution engine on the opened document (one
// undo group, one record per replacement), against `LC_ALL=C sed -e 's/w/x/g'` on the same file and
// against Vim in its peer form with `-c '%s/w/x/g'` before `-c 'q!'`. Each figure is without its open
// time: zuka's is the substitution alone (the load is timed apart), Vim's is the run less the same run
// with only `-c 'q!'`. One run each.
//   zuka_replace_bench CORPUS [WORD [REPLACEMENT]]     (default: int -> long)
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>

#include <gtest/gtest.h>

#include "bench_util.h"
#include "zkfind/zkfind.h"
#include "zuka/app/app.h"
#include "zuka/app/tests/app_harness.h"
#include "zuka/view/view.h"

namespace {

double Seconds(std::chrono::steady_clock::time_point since) {
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - since).count();
}

std::string g_corpus, g_word = "int", g_replacement = "long";

}  // namespace

// The application needs the user-interface environment of the test programs (Qt's application
// object, fresh folders), which the test framework sets up.
TEST(ReplaceBench, ReplaceAllAgainstSedAndVim) {
    const std::string& corpus = g_corpus;
    const std::string& word = g_word;
    const std::string& replacement = g_replacement;
    ASSERT_TRUE(apptest::StartApp({}));

    ZukaApp().noDelayedRead = true;
    const auto loadStart = std::chrono::steady_clock::now();
    CZukaDoc* doc = theApp.OpenDocumentFile(corpus.c_str());
    apptest::Pump();
    const double load = Seconds(loadStart);
    CZukaView* view = apptest::ActiveView();
    ASSERT_TRUE(doc && view);
    TextPos start{0, 0}, end{doc->m_lines.GetLineCount(), 0};
    const int groupsBefore = doc->m_undo.GetRecordCount();
    const auto replaceStart = std::chrono::steady_clock::now();
    const int count = view->FastSubstitute(&start, &end, word.c_str(), replacement.c_str(), FIND_REGEX | FIND_SUBMATCH,
                                           0x10, false);
    const double zuka = Seconds(replaceStart);
    const int groups = doc->m_undo.GetRecordCount() - groupsBefore;
    doc->SetModifiedFlag(FALSE);

    const std::string command = "s/" + word + "/" + replacement + "/g";
    setenv("LC_ALL", "C", 1);
    const bench::RunResult sed = bench::BestOf(1, {"sed", "-e", command, corpus});
    const std::string vimSet = "set enc=cp932 fencs=cp932";
    const bench::RunResult vimOpen =
        bench::BestOf(1, {"vim", "-u", "NONE", "-i", "NONE", "-n", "-N", "-es", "--cmd", vimSet, "-c", "q!", corpus});
    const bench::RunResult vimRun = bench::BestOf(1, {"vim", "-u", "NONE", "-i", "NONE", "-n", "-N", "-es", "--cmd", vimSet,
                                                      "-c", "%" + command, "-c", "q!", corpus});
    const double vim = vimRun.seconds - vimOpen.seconds;

    std::printf("replace all '%s' -> '%s': %d replacements in %d undo group(s)\n", word.c_str(), replacement.c_str(),
                count, groups);
    std::printf("zuka   %8.3f s   (load %.3f s not counted)\n", zuka, load);
    std::printf("sed    %8.3f s\n", sed.seconds);
    std::printf("vim    %8.3f s   (%.3f s run less %.3f s open)\n", vim, vimRun.seconds, vimOpen.seconds);
    std::printf("ratio zuka/sed %.2f   zuka/vim %.2f   (target: at most Vim's time)\n", zuka / sed.seconds,
                vim > 0 ? zuka / vim : 0.0);
    apptest::StopApp();
}

int main(int argc, char** argv) {
    setenv("QT_QPA_PLATFORM", "offscreen", 1);
    ::testing::InitGoogleTest(&argc, argv);
    if (argc < 2) {
        std::fprintf(stderr, "usage: zuka_replace_bench CORPUS [WORD [REPLACEMENT]]\n");
        return 2;
    }
    g_corpus = argv[1];
    if (argc > 2) g_word = argv[2];
    if (argc > 3) g_replacement = argv[3];
    return RUN_ALL_TESTS();
}
