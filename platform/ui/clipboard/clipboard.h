// The clipboard of the window system on Qt's, and the global memory blocks the system hands it.
// A registered format name is the MIME type "application/x-zuka-" + the name in lower case with '_' as
// '-'; CF_TEXT is Shift-JIS inside and "text/plain;charset=utf-8" for other programs, with LF for each
// CR LF as text files on this system have them (the registered formats keep their bytes). The format
// "ClipboardViewerIgnore" (clipboard histories leave the text alone) also carries the desktop's form of
// that request, "x-kde-passwordManagerHint" with the bytes "secret", and is taken to be there when
// another program set only that. The same mapping
// serves drag and drop (dragdrop.h). Only the user-interface thread uses the clipboard.
#pragma once

#include <string>
#include <vector>

#include "platform/base/types.h"

class QMimeData;
class QString;

// ---- Global memory blocks ----------------------------------------------------------------------------
using HGLOBAL = HANDLE;
inline constexpr UINT GMEM_FIXED = 0x0000;
inline constexpr UINT GMEM_MOVEABLE = 0x0002;
inline constexpr UINT GMEM_ZEROINIT = 0x0040;
inline constexpr UINT GHND = GMEM_MOVEABLE | GMEM_ZEROINIT;

// A block of `bytes` bytes, always zeroed; null when it cannot be had.
HGLOBAL GlobalAlloc(UINT flags, SIZE_T bytes);
// The block's bytes, or null for a handle that is no live block.
void* GlobalLock(HGLOBAL block);
BOOL GlobalUnlock(HGLOBAL block);
SIZE_T GlobalSize(HGLOBAL block);
// Null when freed; the handle itself when it was no live block.
HGLOBAL GlobalFree(HGLOBAL block);
// A new block holding the bytes.
HGLOBAL GlobalFromBytes(const void* data, size_t size);
// Takes the pages of the first `size` bytes of a large buffer that are about to be written, in one
// call rather than a fault per page; nothing for less than a few megabytes. Only a speed-up: the
// buffer works the same either way.
void PopulateLargeBuffer(void* data, size_t size);
// A new block that takes the string's bytes as they are, without copying them.
HGLOBAL GlobalFromString(std::string&& bytes);
// Moves the bytes out of a block, which is left empty: for the reader of a block the clipboard lent
// it (each read lends a fresh one), which keeps the text rather than copying it. Empty for a handle
// that is no live block.
std::string GlobalTakeBytes(HGLOBAL block);

// ---- Formats -----------------------------------------------------------------------------------------
inline constexpr UINT CF_TEXT = 1;
inline constexpr UINT CF_HDROP = 15;
// Of the private range: the clipboard's text as file names take it, each character that does not
// cross Shift-JIS both ways in the escaped form of names (platform/base/osboundary.h). Read only.
inline constexpr UINT CF_NAMETEXT = 0x0200;
// An enhanced metafile: the bytes of "image/emf" (or "image/x-emf", which some programs offer instead).
inline constexpr UINT CF_ENHMETAFILE = 14;

// The format's number: the same name, without regard to the case of ASCII letters, always gives the
// same number. 0 for an empty name or one with other than ASCII letters, digits, '_', '-' and '.'.
UINT RegisterClipboardFormat(const char* name);
// The MIME type of a format; empty for an unknown number.
std::string ClipboardFormatMimeType(UINT format);

// ---- The clipboard -----------------------------------------------------------------------------------
// FALSE when the clipboard is already open (for another window) or off the user-interface thread.
BOOL OpenClipboard(HWND owner);
BOOL CloseClipboard();
// Takes the clipboard for the window that opened it; what follows replaces what was there.
BOOL EmptyClipboard();
// The block belongs to the clipboard from then on, also on failure. The block; null on failure (the
// clipboard not opened and emptied by the caller, or an unknown format).
HANDLE SetClipboardData(UINT format, HANDLE block);
// The clipboard's block of the format, valid until the clipboard closes; null when it has none. CF_TEXT
// also takes the text of other programs: UTF-8 as Shift-JIS, a character without a code as '?',
// reported by ClipboardTextStatus.
HANDLE GetClipboardData(UINT format);
BOOL IsClipboardFormatAvailable(UINT format);
// The ZK_CONV_* bits of the last CF_TEXT crossing between Shift-JIS and the clipboard's UTF-8.
unsigned ClipboardTextStatus();

// ---- The box-drag payload ----------------------------------------------------------------------------
// The box a view drags: header and text, each box line followed by LF, no CR.
struct BoxDragHeader {
    DWORD width;       // display columns
    DWORD height;      // lines
    DWORD grabColumn;  // of the pointer when the drag started, from the box's left column
    DWORD grabLine;    // of the pointer, from the box's top line
};
inline constexpr size_t kBoxDragHeaderSize = 16;

// The "CF_BOX_TEXT" block of a drag: the header as four little-endian 32-bit numbers, the text, a NUL.
HGLOBAL MakeBoxDragBlock(const BoxDragHeader& header, const std::string& text);
// Reads such a block; FALSE for one too short to hold the header. The text runs to the block's end,
// less a final NUL: NUL bytes inside it are kept.
BOOL ReadBoxDragBlock(HGLOBAL block, BoxDragHeader& header, std::string& text);

// ---- Shared with drag and drop -----------------------------------------------------------------------
// Whether Qt data offers a format, and the format's bytes from it as a clipboard block would hold them
// (CF_TEXT Shift-JIS, NUL bytes inside kept, and a final NUL; CF_HDROP the file list). `status` takes the ZK_CONV_* bits of a
// text conversion; `refused` the messages (Shift-JIS) for files whose names Shift-JIS cannot carry,
// which are left out of the list.
bool MimeHasFormat(const QMimeData* data, UINT format);
bool MimeFormatBytes(const QMimeData* data, UINT format, std::string& bytes, unsigned* status = nullptr,
                     std::vector<std::string>* refused = nullptr);
// Puts a format's bytes into Qt data in the form other programs read.
bool MimeSetFormat(QMimeData* data, UINT format, const std::string& bytes, unsigned* status = nullptr);
