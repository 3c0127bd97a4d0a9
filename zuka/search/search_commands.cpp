// The view's search commands: their rows, each handler acting on the view the command came to; and
// search's ex commands registered into the ex handler table.
#include "zuka/shell/view_commands.h"

#include <cstdio>
#include <ctime>
#include <string>

#include "zuka/shell/app_core.h"
#include "zuka/shell/ex_command.h"
#include "zuka/search/grep.h"
#include "zuka/search/search.h"
#include "zuka/search/tags.h"
#include "zuka/search/telnet.h"
#include "zuka/settings/app_options.h"
#include "zuka/view/view.h"
#include "zuka/view/view_services.h"

namespace {

// "grep(&G)..." of the search menu, also the application's (CZukaAppCore::kIdGrep) when no view is open.
constexpr UINT kIdGrep = 32810;
// The view's insert commands (zuka/view/edit): the date commands format through the replacement's date formatter.
// The fixed formats of 32845-32847.
constexpr const char* kFixedDateFormats[] = {"%y/%m/%d", "%m/%d", "%d-%b-%Y"};

// Builds the text for one date command: the id picks a strftime-style format, which is applied to
// the current local time. Both the insert command and the menu captions come through here, so a
// caption shows the text its command would insert at that moment.
std::string DateText(UINT id) {
    // The time comes from the clock that DateClock() hands back, hence the second call, and not
    // straight from the system.
    const std::time_t now = static_cast<std::time_t>(CZukaView::DateClock()());
    std::tm local{};
    localtime_r(&now, &local);
    const CAppOptions* options = ZukaAppCore().m_pOptions;
    std::string format;
    // Without an options object the date and time commands fall back on these literal formats.
    if (id == CZukaView::kIdDate) format = options ? options->dateFormat : "%y/%m/%d";
    else if (id == CZukaView::kIdTime) format = options ? options->timeFormat : "%H:%M:%S";
    else format = kFixedDateFormats[id - CZukaView::kIdDateFormat1];
    return FormatTimeSafely(format, local);
}

// Holds no state of its own: the handlers forward to m_view, which therefore has to be set before
// a command is dispatched.
class CSearchViewCommands : public CViewCommandTarget {
public:
    void OnFind() { m_view->OnFind(); }
    void OnFindNext() { m_view->OnFindNext(); }
    void OnFindPrevious() { m_view->OnFindPrevious(); }
    // The flag means backward, here and in RecallImeReading.
    void OnFindWordForward() { m_view->FindWordAtCursor(false); }
    void OnFindWordBackward() { m_view->FindWordAtCursor(true); }
    void OnImeReadingBack() { m_view->RecallImeReading(true); }
    void OnImeReadingForward() { m_view->RecallImeReading(false); }
    void OnEditReplace() { m_view->OnEditReplace(); }
    void OnUpdateEditReplace(CCmdUI* cmdUI) { m_view->OnUpdateEditReplace(cmdUI); }
    // Tag jump (tags area).
    void OnTagJump() { m_view->OnTagJump(); }
    void OnJumpToDefinition() { m_view->OnJumpToDefinition(); }
    void OnGrep() { ViewServices().RunGrepDialog(m_view); }
    void OnUpdateGrep(CCmdUI* cmdUI) { cmdUI->Enable(TRUE); }
    // editing commands (zuka/view/edit)
    void OnDate(UINT id) { m_view->InsertDateText(DateText(id)); }
    // Runs for each fixed-format item and rewrites its caption with a sample and a mnemonic digit
    // counted from 1, so the second item could read "03/09" (&2).
    void OnUpdateFixedDate(CCmdUI* cmdUI) {
        const UINT id = cmdUI->m_nID;
        char text[256];
        // A longer caption is cut to fit the buffer, terminator included.
        std::snprintf(text, sizeof text, "  \"%s\" (&%u)", DateText(id).c_str(), id - CZukaView::kIdDateFormat1 + 1);
        cmdUI->SetText(text);
        cmdUI->Enable(m_view->CanEdit() ? TRUE : FALSE);
    }
    DECLARE_MESSAGE_MAP()
};

// The date rows are ranges, so their handlers tell the commands apart by id; the + 2 is the last
// index of kFixedDateFormats and must change with it.
BEGIN_MESSAGE_MAP(CSearchViewCommands, CViewCommandTarget)
// search area
ON_COMMAND(CZukaView::kIdFind, &CSearchViewCommands::OnFind)
ON_COMMAND(CZukaView::kIdFindNext, &CSearchViewCommands::OnFindNext)
ON_COMMAND(CZukaView::kIdFindPrevious, &CSearchViewCommands::OnFindPrevious)
ON_COMMAND(CZukaView::kIdFindWordForward, &CSearchViewCommands::OnFindWordForward)
ON_COMMAND(CZukaView::kIdFindWordBackward, &CSearchViewCommands::OnFindWordBackward)
ON_COMMAND(CZukaView::kIdImeReadingBack, &CSearchViewCommands::OnImeReadingBack)
ON_COMMAND(CZukaView::kIdImeReadingForward, &CSearchViewCommands::OnImeReadingForward)
ON_COMMAND(CZukaView::kIdReplace, &CSearchViewCommands::OnEditReplace)
ON_UPDATE_COMMAND_UI(CZukaView::kIdReplace, &CSearchViewCommands::OnUpdateEditReplace)
// output area
// dialogs area
// editing commands (zuka/view/edit)
ON_COMMAND_RANGE(CZukaView::kIdDate, CZukaView::kIdDateFormat1 + 2, &CSearchViewCommands::OnDate)
ON_UPDATE_COMMAND_UI_RANGE(CZukaView::kIdDateFormat1, CZukaView::kIdDateFormat1 + 2, &CSearchViewCommands::OnUpdateFixedDate)
// grep area
ON_COMMAND(kIdGrep, &CSearchViewCommands::OnGrep)
ON_UPDATE_COMMAND_UI(kIdGrep, &CSearchViewCommands::OnUpdateGrep)
// tags area
ON_COMMAND(CZukaView::kIdTagJump, &CSearchViewCommands::OnTagJump)
ON_COMMAND(CZukaView::kIdJumpToDefinition, &CSearchViewCommands::OnJumpToDefinition)
END_MESSAGE_MAP()

}  // namespace

// The table is built on the first call and the same object is returned from then on.
CViewCommandTarget& SearchViewCommands() {
    static CSearchViewCommands table;
    return table;
}

void InstallSearchExCommands() {
    // Taken by reference, so the assignments land in the shared table; each index is an ex command
    // id and must stay below kExCommandIds.
    std::array<ExHandler, kExCommandIds>& rows = ExHandlers();
    rows[40] = ex::Tag;
    rows[41] = ex::TagList;
    rows[71] = ex::Telnet;
    rows[74] = ExGrepCommand;
}
