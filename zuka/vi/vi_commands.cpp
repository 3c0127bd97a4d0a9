// The view's vi commands: their rows, each handler acting on the view the command came to.
#include "zuka/app/view_commands.h"

#include "zuka/view/view.h"

namespace {

class CViViewCommands : public CViewCommandTarget {
public:
    DECLARE_MESSAGE_MAP()
};

BEGIN_MESSAGE_MAP(CViViewCommands, CViewCommandTarget)
// interpreter area
// editing area
END_MESSAGE_MAP()

}  // namespace

CViewCommandTarget& ViViewCommands() {
    static CViViewCommands table;
    return table;
}
