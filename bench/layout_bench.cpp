// Laying out a loaded document in display rows (wrapped at 80 columns with kinsoku and word wrap)
// against fold breaking the same file at 80 columns, the file in the page cache and fold's output
// going to /dev/null. Also the table's memory per row and one edit far down the document.
//   zuka_layout_bench CORPUS
#include <cstdio>
#include <string>

#include "bench_util.h"
#include "zuka/document/doc.h"
#include "zuka/document/doc_file_state.h"
#include "zuka/document/doc_services.h"
#include "zuka/document/file_reader.h"
#include "zuka/settings/app_options.h"
#include "zuka/settings/type_prop.h"
#include "zuka/text/line_list.h"
#include "zuka/view/layout/columns.h"
#include "zuka/view/layout/layout.h"

namespace {

constexpr int kWrapColumn = 80;
constexpr int kRepeats = 3;

void UseDefaultKinsoku(CAppOptions& options)
{
    for (const AppOptionStringDef* row = g_appOptionStringDefs; row->key; ++row) {
        const std::string key = row->key;
        if (key == "burasageChras" || key == "gyoutouKinsokuChras" || key == "gyoumatsuKinsokuChras")
            options.*row->field = row->defaultValue;
    }
    options.BuildKinsokuTables();
    ZukaApp().options = &options;
}

}  // namespace

int main(int argc, char** argv)
{
    if (argc != 2) {
        std::fprintf(stderr, "usage: zuka_layout_bench CORPUS\n");
        return 2;
    }
    const char* path = argv[1];

    CAppOptions options;
    UseDefaultKinsoku(options);
    CTypeProp type("Text");
    type.SetDefaults();
    type.option |= kTypeOptWordWrap;
    type.kinsoku = 1;

    CDocServices services;
    CDocFileState state;
    CLineList lines;
    FileReadSettings settings;
    if (ReadFile(path, lines, state, settings, services).result != kReadComplete) {
        std::fprintf(stderr, "zuka_layout_bench: %s was not read whole\n", path);
        return 1;
    }

    // fold once first, so that both read the file from the page cache.
    const std::vector<std::string> fold = {"fold", "-w", std::to_string(kWrapColumn), path};
    bench::Run(fold);
    const bench::RunResult peer = bench::BestOf(kRepeats, fold);

    // The first build allocates the table; later ones (a change of width, a bulk change) reuse it.
    CLayoutList layout;
    double first = 0, best = 0;
    for (int i = 0; i < kRepeats + 1; ++i) {
        const auto start = std::chrono::steady_clock::now();
        BuildLayoutRows(lines, &type, kWrapColumn, layout);
        const double seconds = bench::Seconds(start);
        if (i == 0)
            first = seconds;
        else if (i == 1 || seconds < best)
            best = seconds;
    }
    const int rows = layout.GetCount();
    const double bytesPerRow = rows > 0 ? static_cast<double>(layout.GetMemoryBytes()) / rows : 0;

    // Enter in the middle of line 1,000,000 (or of the middle line of a smaller file), as typing does.
    const int line = lines.GetLineCount() > 1000000 ? 1000000 : lines.GetLineCount() / 2;
    TextPos cursor{line, static_cast<int>(lines.GetLineText(line).size() / 2)};
    const int firstRow = layout.ToLayoutPos(cursor).line;
    const int lineCount = lines.GetLineCount();
    lines.InsertText(&cursor, "\r\n");
    int replaced = 0, written = 0;
    DisplayPos shown;
    const auto editStart = std::chrono::steady_clock::now();
    layout.UpdateRows(lines, &type, kWrapColumn, firstRow, cursor.line, cursor, lines.GetLineCount() - lineCount,
                      replaced, written, &shown);
    const double editSeconds = bench::Seconds(editStart);

    std::printf("Laying out %d lines of %s in %d rows at %d columns (kinsoku, word wrap), %d parts\n", lineCount,
                path, rows, kWrapColumn, GetLayoutBuildParts(lineCount));
    bench::PrintRatio("layout build, first", first, peer.seconds, "fold", "s");
    bench::PrintRatio("layout build, again", best, peer.seconds, "fold", "s");
    std::printf("%-34s %.2f bytes per row (target at most 32)\n", "layout table memory", bytesPerRow);
    std::printf("%-34s %.1f us (line %d, %d rows written, %d replaced)\n", "update after Enter", editSeconds * 1e6,
                line, written, replaced);
    return 0;
}
