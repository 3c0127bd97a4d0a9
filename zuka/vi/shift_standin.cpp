// Stand-in for the view's line shifter, which the editing area builds (zuka/view/shift.cpp); this
// file goes when that lands. Until then "<" and ">" shift nothing and say so with 0 lines.
#include "zuka/view/view.h"
#include "zuka/vi/vi_internal.h"

int CZukaView::ShiftLines(bool, int, int, int, bool) { return 0; }

int vi::ViShift(CZukaView* view, bool left, int first, int last, int firstDisplay) {
    return view->ShiftLines(left, first, last, firstDisplay, false);
}
