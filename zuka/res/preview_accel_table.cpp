// Accelerator table 221, the keys of the print preview: Esc closes, F8 the print settings, PgDn and
// PgUp the next and previous page.
#include "zuka/view/print/preview_view.h"

const ACCEL kPreviewAccelTable[kPreviewAccelCount] = {
    {FVIRTKEY, VK_ESCAPE, 58112},
    {FVIRTKEY, VK_F8, 58119},
    {FVIRTKEY, VK_NEXT, 58114},
    {FVIRTKEY, VK_PRIOR, 58115},
};
