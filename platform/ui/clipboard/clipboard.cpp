// The clipboard on Qt's (clipboard.h): the global memory blocks the calls hand over, the registered
// formats as MIME types, CF_TEXT converted between Shift-JIS with CR LF and UTF-8 with LF, and the
// payload of a box drag.
#include "platform/ui/clipboard/clipboard.h"

#include <algorithm>
#include <cstring>
#include <map>
#include <memory>
#include <mutex>
#include <unordered_set>

#include <QClipboard>
#include <QFile>
#include <QGuiApplication>
#include <QMimeData>
#include <QThread>
#include <QUrl>

#include "platform/base/osboundary.h"
#include "platform/ui/window/helpers_internal.h"
#include "zkutil/large_buffer.h"
#include "zkutil/zkutil.h"

// ---- Global memory blocks ----------------------------------------------------------------------------

namespace {

struct Block {
    std::string bytes;
};

// The live blocks: a handle that is none of them is refused rather than followed.
std::mutex g_blockLock;
std::unordered_set<Block*> g_blocks;

Block* liveBlock(HGLOBAL handle) {
    std::lock_guard lock(g_blockLock);
    auto* b = static_cast<Block*>(handle);
    return g_blocks.count(b) ? b : nullptr;
}

}  // namespace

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

std::string GlobalTakeBytes(HGLOBAL handle) {
    std::string bytes;
    if (Block* b = liveBlock(handle)) bytes.swap(b->bytes);
    return bytes;
}

void* GlobalLock(HGLOBAL handle) {
    Block* b = liveBlock(handle);
    // A block of no bytes still gives a pointer the caller may compare, never one to write through.
    static char empty[1];
    return b ? (b->bytes.empty() ? empty : b->bytes.data()) : nullptr;
}

BOOL GlobalUnlock(HGLOBAL handle) { return liveBlock(handle) ? TRUE : FALSE; }

SIZE_T GlobalSize(HGLOBAL handle) {
    Block* b = liveBlock(handle);
    return b ? b->bytes.size() : 0;
}

HGLOBAL GlobalFree(HGLOBAL handle) {
    auto* b = static_cast<Block*>(handle);
    {
        std::lock_guard lock(g_blockLock);
        if (!g_blocks.erase(b)) return handle;
    }
    delete b;
    return nullptr;
}

HGLOBAL GlobalFromBytes(const void* data, size_t size) {
    HGLOBAL h = GlobalAlloc(GMEM_MOVEABLE, size);
    if (h && size) std::memcpy(GlobalLock(h), data, size);
    return h;
}

void PopulateLargeBuffer(void* data, size_t size) { zk::populateLargeBuffer(data, size); }

HGLOBAL GlobalFromString(std::string&& bytes) {
    auto block = std::make_unique<Block>();
    block->bytes = std::move(bytes);
    std::lock_guard lock(g_blockLock);
    return *g_blocks.insert(block.release()).first;
}

namespace {

std::string blockBytes(HGLOBAL handle) {
    Block* b = liveBlock(handle);
    return b ? b->bytes : std::string();
}

// ---- Formats -----------------------------------------------------------------------------------------

constexpr UINT kFirstRegistered = 0xC000;
constexpr char kUtf8Text[] = "text/plain;charset=utf-8";
constexpr char kTextPlain[] = "text/plain";
constexpr char kUriList[] = "text/uri-list";
constexpr char kEmf[] = "image/emf";
constexpr char kEmfOther[] = "image/x-emf";
// The window system's request that clipboard viewers and histories leave a text alone, and the
// desktop's form of it, which the clipboard managers here read.
constexpr char kViewerIgnoreMime[] = "application/x-zuka-clipboardviewerignore";
constexpr char kPasswordHintMime[] = "x-kde-passwordManagerHint";
constexpr char kPasswordHintSecret[] = "secret";

std::mutex g_formatLock;
std::vector<std::string> g_formatMimes;  // by number - kFirstRegistered

// A block's text: its bytes less the final NUL. A NUL inside the text is part of it (the blocks
// carry their length).
std::string blockTextBytes(const std::string& bytes) {
    return !bytes.empty() && bytes.back() == '\0' ? bytes.substr(0, bytes.size() - 1) : bytes;
}

// Drops each CR that a LF follows from [begin, end), in place; the new end. A lone CR is text and stays.
char* dropCrBeforeLf(char* begin, char* end) {
    char* out = begin;
    const char* in = begin;
    while (const auto* cr = static_cast<const char*>(std::memchr(in, '\r', static_cast<size_t>(end - in)))) {
        const bool pair = cr + 1 < end && cr[1] == '\n';
        const char* runEnd = pair ? cr : cr + 1;
        if (out != in) std::memmove(out, in, static_cast<size_t>(runEnd - in));
        out += runEnd - in;
        in = cr + 1;
    }
    if (out != in) std::memmove(out, in, static_cast<size_t>(end - in));
    return out + (end - in);
}

// Shift-JIS as the UTF-8 other programs read, each CR LF as LF as text files on this system end their
// lines, converted straight into the array a piece at a time: a whole text of many megabytes is
// neither copied whole first nor converted into a string that is copied again, and the line ends go
// while the piece just written is still in the cache, not in a second pass over the whole array.
// Pieces end just after a LF, which is never part of a double-byte character, so a pair (and a CR LF)
// is never cut and the bytes are those of one conversion of the whole text.
QByteArray sjisToUtf8Text(const char* text, size_t length, unsigned& status) {
    constexpr size_t kPiece = size_t{1} << 20;
    QByteArray out;
    // Japanese text takes about one and a half times its bytes, and a piece room for three times its
    // own; the array grows on from there.
    out.reserve(static_cast<qsizetype>(length + length / 2 + 3 * std::min(length, kPiece) + 3));
    // At least as many bytes as the Shift-JIS text are written.
    PopulateLargeBuffer(out.data(), length);
    status = ZK_CONV_EXACT;
    const char* p = text;
    const char* const end = text + length;
    while (p < end) {
        size_t take = static_cast<size_t>(end - p);
        if (take > kPiece) {
            if (const void* lf = memrchr(p, '\n', kPiece)) {
                take = static_cast<size_t>(static_cast<const char*>(lf) - p) + 1;
            } else if (const void* next = std::memchr(p + kPiece, '\n', take - kPiece)) {
                take = static_cast<size_t>(static_cast<const char*>(next) - p) + 1;
            }
        }
        const qsizetype done = out.size();
        out.resize(done + static_cast<qsizetype>(3 * take + 3));  // new bytes are not cleared
        char* const base = out.data();
        char* written = zk::sjisToUtf8Buffer(p, take, base + done, status);
        written = dropCrBeforeLf(base + done, written);
        out.resize(static_cast<qsizetype>(written - base));
        p += take;
    }
    return out;
}

// Puts a format's bytes (`size` of them at `bytes`) into Qt data; see MimeSetFormat.
bool mimeSetFormatBytes(QMimeData* data, UINT format, const char* bytes, size_t size, unsigned* status);

}  // namespace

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
    if (format == CF_TEXT || format == CF_NAMETEXT) return data->hasFormat(kUtf8Text) || data->hasText();
    if (format == CF_HDROP) {
        for (const QUrl& url : data->urls())
            if (url.isLocalFile()) return true;
        return false;
    }
    if (format == CF_ENHMETAFILE) return data->hasFormat(kEmf) || data->hasFormat(kEmfOther);
    const std::string mime = ClipboardFormatMimeType(format);
    if (mime == kViewerIgnoreMime && data->data(kPasswordHintMime) == kPasswordHintSecret) return true;
    return !mime.empty() && data->hasFormat(QString::fromStdString(mime));
}

bool MimeFormatBytes(const QMimeData* data, UINT format, std::string& bytes, unsigned* status,
                     std::vector<std::string>* refused) {
    bytes.clear();
    if (!MimeHasFormat(data, format)) return false;
    if (format == CF_TEXT) {
        unsigned bits;
        if (data->hasFormat(kUtf8Text)) {
            const QByteArray utf8 = data->data(kUtf8Text);
            // Never longer than the UTF-8, and the final NUL.
            bytes.reserve(static_cast<size_t>(utf8.size()) + 1);
            // About two thirds of the UTF-8 are written for Japanese text (three bytes become two).
            PopulateLargeBuffer(bytes.data(), static_cast<size_t>(utf8.size()) / 3 * 2);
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
    if (format == CF_NAMETEXT) {
        const QByteArray utf8 = data->hasFormat(kUtf8Text) ? data->data(kUtf8Text) : data->text().toUtf8();
        std::string text(utf8.constData(), static_cast<size_t>(utf8.size()));
        // A NUL ends the text there, as it ends a name.
        text.resize(std::min(text.find('\0'), text.size()));
        OsToSjis(text, bytes);
        bytes.push_back('\0');
        if (status) *status = ZK_CONV_EXACT;
        return true;
    }
    if (format == CF_HDROP) {
        // Each path with its NUL, and one more NUL after the last.
        for (const QUrl& url : data->urls()) {
            if (!url.isLocalFile()) continue;
            std::string sjis, error;
            if (!ui_internal::sjisOfChosenPath(url.toLocalFile(), sjis, error)) {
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
    return mimeSetFormatBytes(data, format, bytes.data(), bytes.size(), status);
}

namespace {

bool mimeSetFormatBytes(QMimeData* data, UINT format, const char* bytes, size_t size, unsigned* status) {
    if (format == CF_TEXT) {
        const size_t length = size && bytes[size - 1] == '\0' ? size - 1 : size;
        unsigned bits;
        QByteArray utf8 = sjisToUtf8Text(bytes, length, bits);
        if (status) *status = bits;
        // Both types share the one array. Plain text as UTF-8 bytes is what Qt makes of a text set
        // as a string, without the string (two bytes a character, converted back on every read).
        data->setData(kUtf8Text, utf8);
        data->setData(kTextPlain, utf8);
        return true;
    }
    if (format == CF_HDROP) {
        const std::string list(bytes, size);
        QList<QUrl> urls;
        for (size_t at = 0; at < list.size() && list[at];) {
            const size_t end = std::min(list.find('\0', at), list.size());
            std::string os;
            if (SjisToOs(list.substr(at, end - at), os)) urls << QUrl::fromLocalFile(QString::fromStdString(os));
            at = end + 1;
        }
        data->setUrls(urls);
        return true;
    }
    const std::string mime = ClipboardFormatMimeType(format);
    if (mime.empty()) return false;
    data->setData(QString::fromStdString(mime), QByteArray(bytes, static_cast<qsizetype>(size)));
    if (mime == kViewerIgnoreMime) data->setData(kPasswordHintMime, QByteArray(kPasswordHintSecret));
    return true;
}

}  // namespace

// ---- The clipboard -----------------------------------------------------------------------------------

namespace {

struct ClipboardState {
    bool open = false;
    bool emptied = false;  // by the opener: it may set data
    HWND owner = nullptr;
    // What the opener set since emptying, as Qt data: each format's types and their bytes, converted
    // once when set (a further format only adds its own).
    std::map<UINT, std::vector<std::pair<QString, QByteArray>>> set;
    std::vector<HGLOBAL> given;       // blocks given to the clipboard
    std::vector<HGLOBAL> lent;        // blocks read out, valid until close
    unsigned textStatus = 0;
};

ClipboardState g_clip;

using ui_internal::onUiThread;

void freeAll(std::vector<HGLOBAL>& blocks) {
    for (HGLOBAL h : blocks) GlobalFree(h);
    blocks.clear();
}

}  // namespace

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
        if (liveBlock(block)) GlobalFree(block);
        return nullptr;
    }
    g_clip.given.push_back(block);
    {
        // The block is read where it lies: it belongs to the clipboard until the next emptying.
        const Block* b = liveBlock(block);
        QMimeData converted;
        unsigned bits = 0;
        mimeSetFormatBytes(&converted, format, b->bytes.data(), b->bytes.size(), &bits);
        if (format == CF_TEXT) g_clip.textStatus = bits;
        auto& types = g_clip.set[format];
        types.clear();
        for (const QString& type : converted.formats()) types.emplace_back(type, converted.data(type));
    }
    // Each format shows at once, as on the window system: the whole set goes to Qt again, each type's
    // bytes shared with those kept.
    auto data = std::make_unique<QMimeData>();
    for (const auto& [f, types] : g_clip.set)
        for (const auto& [type, bytes] : types) data->setData(type, bytes);
    QGuiApplication::clipboard()->setMimeData(data.release());
    return block;
}

HANDLE GetClipboardData(UINT format) {
    if (!g_clip.open) return nullptr;
    std::string bytes;
    unsigned bits = 0;
    if (!MimeFormatBytes(QGuiApplication::clipboard()->mimeData(), format, bytes, &bits)) return nullptr;
    if (format == CF_TEXT) g_clip.textStatus = bits;
    HGLOBAL h = GlobalFromString(std::move(bytes));
    if (h) g_clip.lent.push_back(h);
    return h;
}

BOOL IsClipboardFormatAvailable(UINT format) {
    if (!onUiThread()) return FALSE;
    return MimeHasFormat(QGuiApplication::clipboard()->mimeData(), format) ? TRUE : FALSE;
}

unsigned ClipboardTextStatus() { return g_clip.textStatus; }

// ---- The box-drag payload ----------------------------------------------------------------------------

HGLOBAL MakeBoxDragBlock(const BoxDragHeader& header, const std::string& text) {
    std::string bytes;
    for (DWORD v : {header.width, header.height, header.grabColumn, header.grabLine})
        for (int shift = 0; shift < 32; shift += 8) bytes.push_back(static_cast<char>((v >> shift) & 0xFF));
    bytes += text;
    bytes.push_back('\0');
    return GlobalFromBytes(bytes.data(), bytes.size());
}

BOOL ReadBoxDragBlock(HGLOBAL block, BoxDragHeader& header, std::string& text) {
    const std::string bytes = blockBytes(block);
    if (bytes.size() < kBoxDragHeaderSize) return FALSE;
    DWORD v[4];
    for (int i = 0; i < 4; ++i) {
        v[i] = 0;
        for (int b = 0; b < 4; ++b) v[i] |= static_cast<DWORD>(static_cast<unsigned char>(bytes[i * 4 + b])) << (8 * b);
    }
    header = BoxDragHeader{v[0], v[1], v[2], v[3]};
    // Read up to the block's size, never past it; the final NUL is not text.
    text = blockTextBytes(bytes.substr(kBoxDragHeaderSize));
    return TRUE;
}
