// FillFontCombo for the Shift-JIS fixed-pitch faces, as the settings pages fill their screen-font
// combo, against `fc-list ':lang=ja' family`, which lists the Japanese faces of the font database. The
// peer only sets the pace: it does not measure the faces, and ':lang=ja:spacing=mono' can print nothing,
// so its answer is no oracle of ours. Both are timed once from a cold start of their font database
// (the first fill of this process loads it, as fc-list's run does); a second, warm fill is shown too.
//   zuka_sheetdlgs_bench
#include <chrono>
#include <cstdio>
#include <cstdlib>

#include "bench_util.h"
#include "platform/ui/dialogs/dialog.h"
#include "platform/ui/window/winapp.h"
#include "zuka/app/sheets/font_list.h"

namespace {

constexpr DlgControl kControls[] = {{100, CtlKind::Combo, nullptr, 0, CTL_DROPDOWNLIST}};
const DlgTemplate kTemplate{9100, "fonts", kControls};

}  // namespace

int main(int argc, char** argv) {
    setenv("QT_QPA_PLATFORM", "offscreen", 0);
    AfxInitUi(argc, argv);
    CDialog page(kTemplate);
    if (!page.Create()) {
        std::fprintf(stderr, "zuka_sheetdlgs_bench: no dialog\n");
        return 1;
    }
    auto* combo = static_cast<CComboBox*>(page.GetDlgItem(100));
    auto start = std::chrono::steady_clock::now();
    FillFontCombo(combo, SHIFTJIS_CHARSET, "Noto Sans Mono CJK JP", true);
    const double cold = bench::Seconds(start);
    const int faces = combo->GetCount();
    start = std::chrono::steady_clock::now();
    FillFontCombo(combo, SHIFTJIS_CHARSET, "Noto Sans Mono CJK JP", true);
    const double warm = bench::Seconds(start);
    const bench::RunResult peer = bench::Run({"fc-list", ":lang=ja", "family"});
    if (peer.status != 0) {
        std::fprintf(stderr, "zuka_sheetdlgs_bench: fc-list failed\n");
        return 1;
    }
    std::printf("FillFontCombo: %d Shift-JIS fixed-pitch faces\n", faces);
    bench::PrintRatio("FillFontCombo, first fill", cold * 1000, peer.seconds * 1000, "fc-list", "ms");
    bench::PrintRatio("FillFontCombo, second fill", warm * 1000, peer.seconds * 1000, "fc-list", "ms");
    page.DestroyWindow();
    return 0;
}
