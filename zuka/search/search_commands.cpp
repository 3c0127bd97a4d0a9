// The view's search commands: their rows, each handler acting on the view the command came to.
#include "zuka/app/view_commands.h"

#include "zuka/view/view.h"

namespace {

class CSearchViewCommands : public CViewCommandTarget {
public:
    DECLARE_MESSAGE_MAP()
};

BEGIN_MESSAGE_MAP(CSearchViewCommands, CViewCommandTarget)
// search area
// output area
END_MESSAGE_MAP()

}  // namespace

CViewCommandTarget& SearchViewCommands() {
    static CSearchViewCommands table;
    return table;
}
