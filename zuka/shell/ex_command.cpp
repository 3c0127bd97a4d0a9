// The ex handler table and the three exits every handler ends through.
#include "zuka/shell/ex_command.h"

#include "zuka/document/doc.h"
#include "zuka/shell/app_core.h"
#include "zuka/shell/vi_state.h"
#include "zuka/view/view.h"

namespace {

// A null view, or one without a document, is passed over, so the exits accept either.
void ResetPartialRange(CZukaView* view) {
    if (CZukaDoc* doc = view ? view->GetDocument() : nullptr) doc->m_file.m_partialFrom = -1;
}

}  // namespace

std::array<ExHandler, kExCommandIds>& ExHandlers() {
    // Built on the first call, so registration can come at any point in startup; the braces start
    // every entry as null.
    static std::array<ExHandler, kExCommandIds> table{};
    return table;
}

ExExit ExError(CZukaView* view, const char* message) {
    ViBeep();
    ZukaAppCore().EmptyCmdLineText();
    ZukaAppCore().SetStatusText(message);
    ResetPartialRange(view);
    return ExExit::kError;
}

ExExit ExReport(CZukaView* view, const char* message) {
    ZukaAppCore().EmptyCmdLineText();
    ZukaAppCore().SetStatusText(message);
    ResetPartialRange(view);
    return ExExit::kReport;
}

ExExit ExSuccess(CZukaView* view, bool resetPartialRange) {
    // Passing false keeps m_partialFrom for after the command; the error and report exits offer no
    // such choice.
    if (resetPartialRange) ResetPartialRange(view);
    return ExExit::kSuccess;
}
