// The mouse module's process-wide state and the helpers its drop side and drag sources share: the
// view whose auto-scroll runs, the step it scrolls by, the drop-into-the-source flag, the box header
// of the drag over a view, and the readers of dropped blocks.
#pragma once

#include <cstdint>
#include <string>

#include "platform/ui/clipboard.h"

class CZukaView;

extern CZukaView* g_autoScrollView;
extern std::uint32_t g_autoScrollStep;
extern std::uint32_t g_autoScrollTicks;
extern bool g_dropInSourceView;
// The header of the box being dragged, read once on entering a view.
extern BoxDragHeader g_dragBoxHeader;

// editOptions: in overwrite mode a drag-move leaves blanks of the moved bytes.
inline constexpr std::uint32_t kDragMoveLeavesBlanks = 0x40;
// Application state: the files of the running drag are dragged with the right button.
inline constexpr std::uint32_t kAppStateRightDrag = 0x08000000;

// qsort comparator of two name pointers: byte order, as strcmp on unsigned bytes.
int CompareNames(const void* a, const void* b);

// The text of a block that another program or instance gave, read no further than its size: the
// final NUL (when it is the last byte) left off, NUL bytes inside kept. A lead byte without its trail
// byte at the end would fuse with the next byte of the document: it becomes '?' and *cutLead says so.
std::string BlockText(HGLOBAL block, std::size_t skip, bool* cutLead);
