/*
 * Implements handle-based memory blocks and a clipboard with open, empty, set and close steps on
 * top of Qt's clipboard. Data going out is copied from a block, converted to MIME types and
 * published; data coming in is converted to bytes and lent out as a new block. The format
 * functions in between work on plain QMimeData and need no open clipboard. Writing needs
 * OpenClipboard, then EmptyClipboard, then SetClipboardData for each format. The state is one
 * global object without a lock, and opening is limited to the UI thread; the block and format
 * tables have locks of their own.
 */
#include "platform/ui/clipboard.h"

#include <cstring>
#include <map>
#include <memory>
#include <mutex>
#include <unordered_set>

#include <QClipboard>
#include <QGuiApplication>
#include <QMimeData>
#include <QThread>
#include <QUrl>

#include "platform/base/osboundary.h"
#include "zkutil/zkutil.h"

// ---- Global memory blocks ----------------------------------------------------------------------------

namespace {

// A handle is the address of one of these. The vector is not resized after allocation, so the
// pointer from GlobalLock holds until the block is freed.
struct Block {
    std::vector<char> bytes;
};

// The live blocks: a handle that is none of them is refused rather than followed.
std::mutex g_blockLock;
std::unordered_set<Block*> g_blocks;

// The handle is only compared as an address, not read, until it is found in the set. The lock
// covers the lookup alone, so the caller must see to it that nobody frees the block while the
// result is in use.
Block* liveBlock(HGLOBAL handle) {
    std::lock_guard lock(g_blockLock);
    auto* b = static_cast<Block*>(handle);
    return g_blocks.count(b) ? b : nullptr;
}

}  // namespace

// The flags are ignored; the memory is zeroed whatever they say.
HGLOBAL GlobalAlloc(UINT, SIZE_T bytes) {
    auto block = std::make_unique<Block>();
    try {
        block->bytes.assign(bytes, '\0');
    } catch (const std::bad_alloc&) {
        return nullptr;
    }
    std::lock_guard lock(g_blockLock);
    return *g_blocks.insert(block.release()).first;
}

void* GlobalLock(HGLOBAL handle) {
    Block* b = liveBlock(handle);
    // A block of no bytes still gives a pointer the caller may compare, never one to write through.
    static char empty[1];
    return b ? (b->bytes.empty() ? empty : b->bytes.data()) : nullptr;
}

// Blocks do not move and no lock count is kept, so this only reports whether the handle is live.
BOOL GlobalUnlock(HGLOBAL handle) { return liveBlock(handle) ? TRUE : FALSE; }

// 0 means either an empty block or an unknown handle.
SIZE_T GlobalSize(HGLOBAL handle) {
    Block* b = liveBlock(handle);
    return b ? b->bytes.size() : 0;
}

HGLOBAL GlobalFree(HGLOBAL handle) {
    auto* b = static_cast<Block*>(handle);
    {
        std::lock_guard lock(g_blockLock);
        // Removal from the set decides who deletes: a second free of the same handle finds nothing
        // and gets the handle back as the sign of failure. Success returns null.
        if (!g_blocks.erase(b)) return handle;
    }
    delete b;
    return nullptr;
}

HGLOBAL GlobalFromBytes(const void* data, size_t size) {
    HGLOBAL h = GlobalAlloc(GMEM_MOVEABLE, size);
    // The copy is skipped for size 0, so `data` may be null then.
    if (h && size) std::memcpy(GlobalLock(h), data, size);
    return h;
}

namespace {

std::string blockBytes(HGLOBAL handle) {
    Block* b = liveBlock(handle);
    return b ? std::string(b->bytes.begin(), b->bytes.end()) : std::string();
}

// ---- Formats -----------------------------------------------------------------------------------------

constexpr UINT kFirstRegistered = 0xC000;
constexpr char kUtf8Text[] = "text/plain;charset=utf-8";
constexpr char kUriList[] = "text/uri-list";
constexpr char kEmf[] = "image/emf";
constexpr char kEmfOther[] = "image/x-emf";

std::mutex g_formatLock;
// Only ever appended to, so a number once given out keeps its meaning while the program runs.
std::vector<std::string> g_formatMimes;  // by number - kFirstRegistered

// A block's text: its bytes less the final NUL. A NUL inside the text is part of it (the blocks
// carry their length).
std::string blockTextBytes(const std::string& bytes) {
    return !bytes.empty() && bytes.back() == '\0' ? bytes.substr(0, bytes.size() - 1) : bytes;
}

}  // namespace

// Names that differ only in case, or in "_" against "-", share a number: "My_Data" and "my-data"
// both become "application/x-zuka-my-data". The first name registered gets 0xC000, the next new
// one 0xC001. A character outside letters, digits, "-", "." and "_" makes the result 0.
UINT RegisterClipboardFormat(const char* name) {
    if (!name || !*name) return 0;
    std::string mime = "application/x-zuka-";
    for (const char* p = name; *p; ++p) {
        const char c = *p;
        if (c >= 'A' && c <= 'Z') mime += static_cast<char>(c - 'A' + 'a');
        else if ((c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-' || c == '.') mime += c;
        else if (c == '_') mime += '-';
        else return 0;
    }
    std::lock_guard lock(g_formatLock);
    for (size_t i = 0; i < g_formatMimes.size(); ++i)
        if (g_formatMimes[i] == mime) return kFirstRegistered + static_cast<UINT>(i);
    g_formatMimes.push_back(mime);
    return kFirstRegistered + static_cast<UINT>(g_formatMimes.size() - 1);
}

// An empty result means the number is unknown; SetClipboardData and MimeSetFormat refuse a format
// on that sign.
std::string ClipboardFormatMimeType(UINT format) {
    if (format == CF_TEXT) return kUtf8Text;
    if (format == CF_HDROP) return kUriList;
    if (format == CF_ENHMETAFILE) return kEmf;
    std::lock_guard lock(g_formatLock);
    if (format < kFirstRegistered || format - kFirstRegistered >= g_formatMimes.size()) return std::string();
    return g_formatMimes[format - kFirstRegistered];
}

// ---- Qt data -----------------------------------------------------------------------------------------

bool MimeHasFormat(const QMimeData* data, UINT format) {
    if (!data) return false;
    if (format == CF_TEXT) return data->hasFormat(kUtf8Text) || data->hasText();
    if (format == CF_HDROP) {
        // One local file is enough. A list of web links alone does not count as files.
        for (const QUrl& url : data->urls())
            if (url.isLocalFile()) return true;
        return false;
    }
    if (format == CF_ENHMETAFILE) return data->hasFormat(kEmf) || data->hasFormat(kEmfOther);
    const std::string mime = ClipboardFormatMimeType(format);
    return !mime.empty() && data->hasFormat(QString::fromStdString(mime));
}

bool MimeFormatBytes(const QMimeData* data, UINT format, std::string& bytes, unsigned* status,
                     std::vector<std::string>* refused) {
    // Cleared before the check, so a false result leaves no old bytes. `status` is written for
    // CF_TEXT only, and `refused` collects the errors of file paths that could not be converted.
    bytes.clear();
    if (!MimeHasFormat(data, format)) return false;
    if (format == CF_TEXT) {
        unsigned bits;
        if (data->hasFormat(kUtf8Text)) {
            const QByteArray utf8 = data->data(kUtf8Text);
            bits = zk::utf8ToSjis(utf8.constData(), static_cast<size_t>(utf8.size()), bytes);
        } else {
            const QString text = data->text();
            bits = zk::utf16ToSjis(reinterpret_cast<const char16_t*>(text.utf16()), static_cast<size_t>(text.size()),
                                   bytes);
        }
        // The block holds the whole text, NUL bytes included, and a final NUL.
        bytes.push_back('\0');
        if (status) *status = bits;
        return true;
    }
    if (format == CF_HDROP) {
        // Each path with its NUL, and one more NUL after the last.
        for (const QUrl& url : data->urls()) {
            if (!url.isLocalFile()) continue;
            const std::string os = url.toLocalFile().toStdString();
            std::string sjis, error;
            // One path that has no Shift-JIS form does not spoil the rest. If all are refused, the
            // result is still true and the bytes are a single NUL, an empty list.
            if (!OsToSjis(os, sjis, &error)) {
                if (refused) refused->push_back(error);
                continue;
            }
            bytes += sjis;
            bytes.push_back('\0');
        }
        bytes.push_back('\0');
        return true;
    }
    if (format == CF_ENHMETAFILE) {
        const QByteArray raw = data->data(data->hasFormat(kEmf) ? kEmf : kEmfOther);
        bytes.assign(raw.constData(), static_cast<size_t>(raw.size()));
        return true;
    }
    const QByteArray raw = data->data(QString::fromStdString(ClipboardFormatMimeType(format)));
    bytes.assign(raw.constData(), static_cast<size_t>(raw.size()));
    return true;
}

bool MimeSetFormat(QMimeData* data, UINT format, const std::string& bytes, unsigned* status) {
    if (format == CF_TEXT) {
        std::string utf8;
        const std::string text = blockTextBytes(bytes);
        const unsigned bits = zk::sjisToUtf8(text.data(), text.size(), utf8);
        if (status) *status = bits;
        data->setText(QString::fromUtf8(utf8.data(), static_cast<qsizetype>(utf8.size())));
        // The same text is stored under the type that MimeFormatBytes looks for first, so reading
        // it back takes the UTF-8 branch.
        data->setData(kUtf8Text, QByteArray(utf8.data(), static_cast<qsizetype>(utf8.size())));
        return true;
    }
    if (format == CF_HDROP) {
        QList<QUrl> urls;
        // For "a", NUL, "b", NUL, NUL the paths start at 0 and 2, and the NUL at 4 ends the loop.
        // When the last path has no NUL, find gives npos, min turns it into the size, and the loop
        // ends after that path. Paths that SjisToOs refuses are left out.
        for (size_t at = 0; at < bytes.size() && bytes[at];) {
            const size_t end = std::min(bytes.find('\0', at), bytes.size());
            std::string os;
            if (SjisToOs(bytes.substr(at, end - at), os)) urls << QUrl::fromLocalFile(QString::fromStdString(os));
            at = end + 1;
        }
        data->setUrls(urls);
        return true;
    }
    const std::string mime = ClipboardFormatMimeType(format);
    if (mime.empty()) return false;
    data->setData(QString::fromStdString(mime), QByteArray(bytes.data(), static_cast<qsizetype>(bytes.size())));
    return true;
}

// ---- The clipboard -----------------------------------------------------------------------------------

namespace {

// `set` and `given` outlast closing and are dropped at the next EmptyClipboard, whereas `lent`
// ends with the close.
struct ClipboardState {
    bool open = false;
    bool emptied = false;  // by the opener: it may set data
    HWND owner = nullptr;
    std::map<UINT, std::string> set;  // what the opener set since emptying
    std::vector<HGLOBAL> given;       // blocks given to the clipboard
    std::vector<HGLOBAL> lent;        // blocks read out, valid until close
    unsigned textStatus = 0;
};

ClipboardState g_clip;

bool onUiThread() { return qApp && QThread::currentThread() == qApp->thread(); }

// A handle that the caller already freed is harmless here, because GlobalFree refuses it.
void freeAll(std::vector<HGLOBAL>& blocks) {
    for (HGLOBAL h : blocks) GlobalFree(h);
    blocks.clear();
}

}  // namespace

// A second open fails until the close, even for the same owner. Each opener starts with `emptied`
// false and so cannot add to what an earlier one set.
BOOL OpenClipboard(HWND owner) {
    if (!onUiThread() || g_clip.open) return FALSE;
    g_clip.open = true;
    g_clip.emptied = false;
    g_clip.owner = owner;
    return TRUE;
}

BOOL CloseClipboard() {
    if (!g_clip.open) return FALSE;
    g_clip.open = false;
    g_clip.emptied = false;
    // Handles from GetClipboardData die here, so their bytes must be copied out before closing.
    freeAll(g_clip.lent);
    return TRUE;
}

BOOL EmptyClipboard() {
    if (!g_clip.open) return FALSE;
    g_clip.emptied = true;
    g_clip.set.clear();
    freeAll(g_clip.given);
    freeAll(g_clip.lent);
    QGuiApplication::clipboard()->clear();
    return TRUE;
}

HANDLE SetClipboardData(UINT format, HANDLE block) {
    if (!g_clip.open || !g_clip.emptied || !liveBlock(block) || ClipboardFormatMimeType(format).empty()) {
        // A live block is freed on refusal too, so the caller gives it up with the call whatever
        // the result and must not use or free it afterwards.
        if (liveBlock(block)) GlobalFree(block);
        return nullptr;
    }
    g_clip.given.push_back(block);
    // Setting a format again replaces its bytes, while both blocks stay in `given` until the next
    // emptying.
    g_clip.set[format] = blockBytes(block);
    // Each format shows at once, as on the window system: the whole set goes to Qt again.
    auto data = std::make_unique<QMimeData>();
    // setMimeData replaces the whole contents, so an object with just the new format would drop
    // those set before it.
    for (const auto& [f, bytes] : g_clip.set) {
        unsigned bits = 0;
        MimeSetFormat(data.get(), f, bytes, &bits);
        if (f == CF_TEXT) g_clip.textStatus = bits;
    }
    QGuiApplication::clipboard()->setMimeData(data.release());
    return block;
}

// Each call converts afresh and returns a new block. It belongs to the clipboard, so the caller
// does not free it.
HANDLE GetClipboardData(UINT format) {
    if (!g_clip.open) return nullptr;
    std::string bytes;
    unsigned bits = 0;
    if (!MimeFormatBytes(QGuiApplication::clipboard()->mimeData(), format, bytes, &bits)) return nullptr;
    if (format == CF_TEXT) g_clip.textStatus = bits;
    HGLOBAL h = GlobalFromBytes(bytes.data(), bytes.size());
    if (h) g_clip.lent.push_back(h);
    return h;
}

BOOL IsClipboardFormatAvailable(UINT format) {
    if (!onUiThread()) return FALSE;
    return MimeHasFormat(QGuiApplication::clipboard()->mimeData(), format) ? TRUE : FALSE;
}

// Tells of the latest CF_TEXT conversion in either direction; opening or emptying the clipboard
// does not reset it.
unsigned ClipboardTextStatus() { return g_clip.textStatus; }

// ---- The box-drag payload ----------------------------------------------------------------------------

HGLOBAL MakeBoxDragBlock(const BoxDragHeader& header, const std::string& text) {
    // The four numbers go out lowest byte first whatever the machine's byte order: a width of 258
    // becomes 02 01 00 00. The text and a final NUL follow.
    std::string bytes;
    for (DWORD v : {header.width, header.height, header.grabColumn, header.grabLine})
        for (int shift = 0; shift < 32; shift += 8) bytes.push_back(static_cast<char>((v >> shift) & 0xFF));
    bytes += text;
    bytes.push_back('\0');
    return GlobalFromBytes(bytes.data(), bytes.size());
}

BOOL ReadBoxDragBlock(HGLOBAL block, BoxDragHeader& header, std::string& text) {
    const std::string bytes = blockBytes(block);
    // An unknown handle gives no bytes and fails here as well. `header` and `text` are not touched
    // on failure.
    if (bytes.size() < kBoxDragHeaderSize) return FALSE;
    DWORD v[4];
    for (int i = 0; i < 4; ++i) {
        v[i] = 0;
        // The cast to unsigned char matters where char is signed: byte F0 would otherwise widen to
        // FFFFFFF0 and overwrite the higher bytes of the number.
        for (int b = 0; b < 4; ++b) v[i] |= static_cast<DWORD>(static_cast<unsigned char>(bytes[i * 4 + b])) << (8 * b);
    }
    header = BoxDragHeader{v[0], v[1], v[2], v[3]};
    // Read up to the block's size, never past it; the final NUL is not text.
    text = blockTextBytes(bytes.substr(kBoxDragHeaderSize));
    return TRUE;
}
