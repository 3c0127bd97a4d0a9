// The mouse module's process-wide state and the helpers its drop side and drag sources share: the
// view whose auto-scroll runs, the step it scrolls by, the drop-into-the-source flag, the box header
// of the drag over a view, and the readers of dropped blocks.
#pragma once

#include <cstdint>
#include <string>

#include "platform/ui/clipboard/clipboard.h"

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
// Told once for a paste or a drop whose text held characters Shift-JIS cannot hold, as the reading of
// such a file tells it: they became '?'.
inline constexpr char kPastedLostChars[] =
    "\x93\\\x82\xe8\x95t\x82\xaf\x82\xbd\x83" "e\x83L\x83X\x83g\x82\xc9\x82\xcdShift-JIS\x82\xc5\x95\x5c\x82\xb9\x82\xc8\x82\xa2\x95\xb6\x8e\x9a\x82\xaa\x82\xa0\x82\xe8\x81\x41'?'\x82\xc9\x92\x75\x82\xab\x8a\xb7\x82\xa6\x82\xdc\x82\xb5\x82\xbd\x81\x42" /* 貼り付けたテキストにはShift-JISで表せない文字があり、'?'に置き換えました。 */;
