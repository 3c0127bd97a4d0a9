// The input-method context of each window, fed by Qt's input-method events.
#include "platform/ui/input/ime.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <string>
#include <unordered_map>
#include <utility>
#include <vector>

#include <QAbstractNativeEventFilter>
#include <QApplication>
#include <QByteArray>
#include <QGuiApplication>
#include <QInputMethod>
#include <QInputMethodEvent>
#include <QInputMethodQueryEvent>
#include <QKeyEvent>
#include <QTextCharFormat>
#include <xcb/xcb.h>

#include "platform/ui/window/ui_internal.h"
#include "zkutil/zkutil.h"

namespace {

// A string of the context in Shift-JIS, with the byte offset where each UTF-16 unit of its source
// starts (one more entry for the end), so that Qt's positions map onto bytes.
struct SjisText {
    std::string bytes;
    std::vector<size_t> offsetOfUnit;
    LONG lost = 0;  // characters that became '?'
    std::string asName;  // the text as a name: what does not cross both ways in the escaped form of names
};

SjisText toSjis(const QString& text) {
    SjisText out;
    const auto* units = reinterpret_cast<const char16_t*>(text.utf16());
    const qsizetype n = text.size();
    out.offsetOfUnit.reserve(static_cast<size_t>(n) + 1);
    for (qsizetype i = 0; i < n;) {
        const qsizetype width = QChar::isHighSurrogate(text[i].unicode()) && i + 1 < n &&
                                        QChar::isLowSurrogate(text[i + 1].unicode())
                                    ? 2
                                    : 1;
        std::string encoded;
        if (zk::utf16ToSjis(units + i, static_cast<size_t>(width), encoded) & ZK_CONV_LOST) ++out.lost;
        for (qsizetype k = 0; k < width; ++k) out.offsetOfUnit.push_back(out.bytes.size());
        out.bytes += encoded;
        i += width;
    }
    out.offsetOfUnit.push_back(out.bytes.size());
    OsToSjis(text.toStdString(), out.asName);
    return out;
}

struct Context {
    SjisText composition;
    std::vector<BYTE> attributes;  // one per byte of the composition
    LONG cursor = 0;               // byte offset in the composition
    SjisText result;
    bool composing = false;
    COMPOSITIONFORM form{CFS_DEFAULT, POINT{0, 0}, RECT{0, 0, 0, 0}};
    LOGFONT font{};
    bool hasFont = false;
    QString reconvert;  // offered to the input method as the surrounding text, all of it selected
    // Opened by the input method's own key for the keys that come after it, and not yet said to the
    // window: the keys before it still reach the window as typed while it was closed.
    bool opening = false;
};

// By window handle value; the context handle is the window's handle value, so a context outliving
// its window is simply not found.
thread_local std::unordered_map<DWORD, Context> t_contexts;

// Whether the input method's conversion was last seen on: it delivered text, or was handed its own
// key to turn it on. Closing the input method for a window only takes the window's keys away from it;
// its own on and off state is the user's, which the program can neither read nor set. A guess that is
// wrong costs the user one more press of the key.
thread_local bool t_conversionOn = false;

// An input-method key that opened the input method and went on to it: should it come back unused
// (no input method took it), the window has had it. Told apart by its code and its time.
struct HandedKey {
    quint32 code = 0;
    ulong time = 0;
};
thread_local HandedKey t_keyHandedOn;

bool isInputMethodKey(int key) {
    switch (key) {
    case Qt::Key_Zenkaku_Hankaku:
    case Qt::Key_Zenkaku:
    case Qt::Key_Hankaku:
    case Qt::Key_Kanji:
    case Qt::Key_Henkan:
    case Qt::Key_Hiragana_Katakana:
    case Qt::Key_Hiragana:
    case Qt::Key_Katakana:
    case Qt::Key_Eisu_toggle: return true;
    default: return false;
    }
}

// The same keys as X names them (Kanji, Henkan_Mode, Hiragana, Katakana, Hiragana_Katakana, Zenkaku,
// Hankaku, Zenkaku_Hankaku, Eisu_toggle).
bool isInputMethodSymbol(xcb_keysym_t symbol) {
    switch (symbol) {
    case 0xff21:
    case 0xff23:
    case 0xff25:
    case 0xff26:
    case 0xff27:
    case 0xff28:
    case 0xff29:
    case 0xff2a:
    case 0xff30: return true;
    default: return false;
    }
}

Context* contextOf(HIMC himc);
void openForKeysAfter(HWND hwnd);

// The X server's keyboard map, fetched when first needed and again after it changed: which symbol
// each key gives.
struct KeyboardMap {
    bool valid = false;
    bool extensionAsked = false;
    uint8_t keyboardEvent = 0;  // the first event of the keyboard extension; 0 without it
    xcb_keycode_t first = 0;
    uint8_t perKey = 0;
    std::vector<xcb_keysym_t> symbols;
};
thread_local KeyboardMap t_keyboardMap;

void fetchKeyboardMap(xcb_connection_t* connection, KeyboardMap& map) {
    if (!map.extensionAsked) {
        map.extensionAsked = true;
        static const char name[] = "XKEYBOARD";
        if (auto* reply = xcb_query_extension_reply(
                connection, xcb_query_extension(connection, sizeof name - 1, name), nullptr)) {
            if (reply->present) map.keyboardEvent = reply->first_event;
            std::free(reply);
        }
    }
    map.valid = true;
    map.symbols.clear();
    map.perKey = 0;
    const xcb_setup_t* setup = xcb_get_setup(connection);
    map.first = setup->min_keycode;
    const auto count = static_cast<uint8_t>(setup->max_keycode - setup->min_keycode + 1);
    auto* reply = xcb_get_keyboard_mapping_reply(
        connection, xcb_get_keyboard_mapping(connection, setup->min_keycode, count), nullptr);
    if (!reply) return;
    const xcb_keysym_t* symbols = xcb_get_keyboard_mapping_keysyms(reply);
    map.symbols.assign(symbols, symbols + xcb_get_keyboard_mapping_keysyms_length(reply));
    map.perKey = reply->keysyms_per_keycode;
    std::free(reply);
}

// The symbol of a key in the group and at the level its modifiers choose, as far as the X server's
// map tells them: the first two columns of each group, Shift for the second.
xcb_keysym_t symbolOf(const KeyboardMap& map, xcb_keycode_t code, uint16_t state) {
    if (code < map.first || map.perKey == 0) return 0;
    const size_t row = static_cast<size_t>(code - map.first) * map.perKey;
    if (row + map.perKey > map.symbols.size()) return 0;
    const unsigned group = (state >> 13) & 3u, level = (state & XCB_MOD_MASK_SHIFT) ? 1u : 0u;
    for (const unsigned column : {group * 2 + level, group * 2, level, 0u})
        if (column < map.perKey && map.symbols[row + column]) return map.symbols[row + column];
    return 0;
}

// The input method's own key, pressed while the program has the input method closed for the window
// with the focus, opens it before Qt's input context sees the key: the key itself and every key after
// it then go to the input method in the order typed. (A key handed on to the input method only after
// the window had it would come after keys typed next, which Qt already gave the window as letters.)
class InputMethodKeyFilter : public QAbstractNativeEventFilter {
public:
    bool nativeEventFilter(const QByteArray& type, void* message, qintptr*) override {
        if (type != "xcb_generic_event_t") return false;
        const auto* event = static_cast<const xcb_generic_event_t*>(message);
        const uint8_t kind = event->response_type & 0x7f;
        // The keyboard extension's new keyboard (0) and new map (1), or the core map changed.
        if (kind == XCB_MAPPING_NOTIFY ||
            (t_keyboardMap.keyboardEvent && kind == t_keyboardMap.keyboardEvent && event->pad0 <= 1)) {
            t_keyboardMap.valid = false;
            return false;
        }
        if (kind == XCB_KEY_RELEASE) {
            const auto* key = reinterpret_cast<const xcb_key_release_event_t*>(event);
            if (!m_swallowRelease || key->detail != m_swallowRelease) return false;
            m_swallowRelease = 0;
            return true;
        }
        // An open menu takes the keys itself.
        if (kind != XCB_KEY_PRESS || QApplication::activePopupWidget()) return false;
        const auto* key = reinterpret_cast<const xcb_key_press_event_t*>(event);
        auto* widget = dynamic_cast<ui_internal::WndWidget*>(QApplication::focusWidget());
        if (!widget || !widget->m_wnd || widget->testAttribute(Qt::WA_InputMethodEnabled)) return false;
        const HWND hwnd = widget->m_wnd->m_hWnd;
        if (!contextOf(reinterpret_cast<HIMC>(hwnd))) return false;
        auto* x11 = qGuiApp->nativeInterface<QNativeInterface::QX11Application>();
        if (!x11 || !x11->connection()) return false;
        if (!t_keyboardMap.valid) fetchKeyboardMap(x11->connection(), t_keyboardMap);
        if (!isInputMethodSymbol(symbolOf(t_keyboardMap, key->detail, key->state))) return false;
        const bool conversionWasOn = t_conversionOn;
        openForKeysAfter(hwnd);
        if (conversionWasOn) {
            // The input method is back as the user left it: the key has done its work.
            m_swallowRelease = key->detail;
            return true;
        }
        // Opened with its conversion off, the input method gets the key, which turns the conversion on.
        t_conversionOn = true;
        t_keyHandedOn = HandedKey{key->detail, key->time};
        return false;
    }

private:
    xcb_keycode_t m_swallowRelease = 0;
};

Context* contextOf(HIMC himc) {
    const DWORD key = HandleToULong(himc);
    if (!IsWindowOfThisThread(ULongToHandle(key)) || !CWnd::FromHandle(ULongToHandle(key))) return nullptr;
    return &t_contexts[key];
}

HWND windowOf(HIMC himc) { return ULongToHandle(HandleToULong(himc)); }
QWidget* widgetOf(HIMC himc) {
    CWnd* w = CWnd::FromHandle(windowOf(himc));
    return w ? w->GetWidget() : nullptr;
}

void updateInputMethod(QWidget* widget, Qt::InputMethodQueries queries) {
    if (widget && widget->hasFocus()) QGuiApplication::inputMethod()->update(queries);
}

// The window told that its input method opened, if it opened by its own key and the window has not
// yet been told.
void sayOpened(HWND hwnd) {
    Context* ctx = contextOf(reinterpret_cast<HIMC>(hwnd));
    if (!ctx || !std::exchange(ctx->opening, false)) return;
    ::SendMessage(hwnd, WM_IME_NOTIFY, IMN_SETOPENSTATUS, 0);
}

// The input method opened for the key being read and those after it; the window hears of it once the
// keys read before have reached it, which Qt delivers before the posted call.
void openForKeysAfter(HWND hwnd) {
    const HIMC himc = reinterpret_cast<HIMC>(hwnd);
    Context* ctx = contextOf(himc);
    QWidget* w = ctx ? widgetOf(himc) : nullptr;
    if (!w) return;
    ctx->opening = true;
    w->setAttribute(Qt::WA_InputMethodEnabled, true);
    updateInputMethod(w, Qt::ImEnabled);
    QMetaObject::invokeMethod(qApp, [hwnd] { sayOpened(hwnd); }, Qt::QueuedConnection);
}

// The code of the last character of a string, as WM_IME_COMPOSITION's wParam carries it.
WPARAM lastCharacter(const std::string& s) {
    size_t i = 0, last = 0;
    while (i < s.size()) {
        last = i;
        const bool pair = isDBCSLeadByte(static_cast<BYTE>(s[i])) && i + 1 < s.size() &&
                          isDBCSSecondByte(static_cast<BYTE>(s[i + 1]));
        i += pair ? 2 : 1;
    }
    if (s.empty()) return 0;
    if (s.size() - last == 2) return static_cast<WPARAM>(static_cast<BYTE>(s[last]) << 8 | static_cast<BYTE>(s[last + 1]));
    return static_cast<BYTE>(s[last]);
}

// A clause the input method shows highlighted is the one being converted; everything else counts as
// input still being typed (Qt does not tell converted clauses apart).
BYTE attributeOf(const QTextCharFormat& format) {
    return format.hasProperty(QTextFormat::BackgroundBrush) ? ATTR_TARGET_CONVERTED : ATTR_INPUT;
}

void endComposition(HWND hwnd, Context& ctx, bool cancelled) {
    if (!ctx.composing) return;
    ctx.composition = SjisText{};
    ctx.attributes.clear();
    ctx.cursor = 0;
    ctx.composing = false;
    if (cancelled) ::SendMessage(hwnd, WM_IME_COMPOSITION, 0, 0);
    if (IsWindow(hwnd)) ::SendMessage(hwnd, WM_IME_ENDCOMPOSITION, 0, 0);
}

void startComposition(HWND hwnd, Context& ctx) {
    if (ctx.composing) return;
    ctx.composing = true;
    ::SendMessage(hwnd, WM_IME_STARTCOMPOSITION, 0, 0);
}

void commit(HWND hwnd, const QString& text) {
    Context* ctx = contextOf(reinterpret_cast<HIMC>(hwnd));
    if (!ctx || text.isEmpty()) return;
    startComposition(hwnd, *ctx);
    if (!(ctx = contextOf(reinterpret_cast<HIMC>(hwnd)))) return;
    if (!ctx->composition.bytes.empty()) {
        // The result replaces the composition: the composition is emptied, and said to be, before the
        // result arrives, so that the window repaints the row without it and types the result into
        // a row that holds no room for it any more.
        ctx->composition = SjisText{};
        ctx->attributes.clear();
        ctx->cursor = 0;
        ::SendMessage(hwnd, WM_IME_COMPOSITION, 0, 0);
        if (!(ctx = contextOf(reinterpret_cast<HIMC>(hwnd)))) return;
    }
    ctx->result = toSjis(text);
    ::SendMessage(hwnd, WM_IME_COMPOSITION, lastCharacter(ctx->result.bytes), static_cast<LPARAM>(GCS_RESULTSTR));
}

LONG copyOut(const void* data, size_t size, void* buffer, DWORD length) {
    if (length == 0) return static_cast<LONG>(size);
    if (!buffer) return IMM_ERROR_GENERAL;
    const size_t n = std::min<size_t>(size, length);
    if (n) std::memcpy(buffer, data, n);
    return static_cast<LONG>(n);
}

// A block whose offsets and lengths all lie inside it and inside what the caller handed over.
bool validReconvertBlock(const void* comp, DWORD compLength) {
    if (!comp || compLength < sizeof(RECONVERTSTRING)) return false;
    RECONVERTSTRING rs;
    std::memcpy(&rs, comp, sizeof rs);
    if (rs.dwSize < sizeof rs || rs.dwSize > compLength) return false;
    const auto inside = [&](DWORD offset, DWORD len) {
        return offset <= rs.dwSize && len <= rs.dwSize - offset;
    };
    if (!inside(rs.dwStrOffset, rs.dwStrLen)) return false;
    // The composition and target parts are offsets into the string.
    return rs.dwCompStrOffset <= rs.dwStrLen && rs.dwCompStrLen <= rs.dwStrLen - rs.dwCompStrOffset &&
           rs.dwTargetStrOffset <= rs.dwStrLen && rs.dwTargetStrLen <= rs.dwStrLen - rs.dwTargetStrOffset;
}

}  // namespace

namespace ui_internal {

void DeliverCommittedText(HWND hwnd, const QString& text) {
    Context* ctx = contextOf(reinterpret_cast<HIMC>(hwnd));
    if (!ctx) return;
    const bool wasComposing = ctx->composing;
    commit(hwnd, text);
    ctx = contextOf(reinterpret_cast<HIMC>(hwnd));
    if (ctx && !wasComposing) endComposition(hwnd, *ctx, false);
}

void ForgetImeContext(HWND hwnd) { t_contexts.erase(HandleToULong(hwnd)); }

bool OpenInputMethodByItsKey(HWND hwnd, QWidget* widget, const QKeyEvent& key) {
    if (!isInputMethodKey(key.key())) return false;
    // Opened by it and handed on, and not taken: there is no input method to take it, and the window
    // has had it.
    if (t_keyHandedOn.code && key.nativeScanCode() == t_keyHandedOn.code && key.timestamp() == t_keyHandedOn.time)
        return true;
    // Where the key could not open the input method before it came here (no X server), it opens it
    // now, for the keys typed after it.
    const HIMC himc = reinterpret_cast<HIMC>(hwnd);
    if (!contextOf(himc) || widget->testAttribute(Qt::WA_InputMethodEnabled)) return false;
    ImmSetOpenStatus(himc, TRUE);
    return true;
}

void InstallInputMethodKeyFilter() {
    static InputMethodKeyFilter* filter = nullptr;
    if (filter || !qApp || !qGuiApp->nativeInterface<QNativeInterface::QX11Application>()) return;
    filter = new InputMethodKeyFilter;  // for the life of the program, as the application is
    qApp->installNativeEventFilter(filter);
}

bool IsComposing(HWND hwnd) {
    auto it = t_contexts.find(HandleToULong(hwnd));
    return it != t_contexts.end() && it->second.composing;
}

bool WndWidget::imeEvent(QEvent* e) {
    if (!m_wnd) return false;
    const HWND hwnd = m_wnd->m_hWnd;
    const HIMC himc = reinterpret_cast<HIMC>(hwnd);
    if (e->type() == QEvent::InputMethodQuery) {
        auto* q = static_cast<QInputMethodQueryEvent*>(e);
        Context* ctx = contextOf(himc);
        if (!ctx) return false;
        const Qt::InputMethodQueries asked = q->queries();
        if (asked & Qt::ImEnabled) q->setValue(Qt::ImEnabled, testAttribute(Qt::WA_InputMethodEnabled));
        if (asked & Qt::ImCursorRectangle) {
            const int height = ctx->hasFont && ctx->font.lfHeight ? std::abs(ctx->font.lfHeight) : fontMetrics().height();
            QRect r(0, 0, 1, height);
            if (ctx->form.dwStyle & CFS_RECT)
                r = QRect(QPoint(ctx->form.rcArea.left, ctx->form.rcArea.top),
                          QPoint(ctx->form.rcArea.right - 1, ctx->form.rcArea.bottom - 1));
            else if (ctx->form.dwStyle & (CFS_POINT | CFS_FORCE_POSITION))
                r = QRect(ctx->form.ptCurrentPos.x, ctx->form.ptCurrentPos.y, 1, height);
            q->setValue(Qt::ImCursorRectangle, r);
        }
        if (asked & Qt::ImFont) q->setValue(Qt::ImFont, ctx->hasFont ? FontFromLogFont(ctx->font) : font());
        if (asked & Qt::ImSurroundingText) q->setValue(Qt::ImSurroundingText, ctx->reconvert);
        if (asked & Qt::ImCurrentSelection) q->setValue(Qt::ImCurrentSelection, ctx->reconvert);
        if (asked & Qt::ImCursorPosition) q->setValue(Qt::ImCursorPosition, static_cast<int>(ctx->reconvert.size()));
        if (asked & Qt::ImAnchorPosition) q->setValue(Qt::ImAnchorPosition, 0);
        if (asked & Qt::ImHints) q->setValue(Qt::ImHints, static_cast<int>(Qt::ImhMultiLine));
        q->accept();
        return true;
    }
    if (e->type() != QEvent::InputMethod) return false;
    auto* ime = static_cast<QInputMethodEvent*>(e);
    e->accept();
    Context* ctx = contextOf(himc);
    if (!ctx || !testAttribute(Qt::WA_InputMethodEnabled)) return true;
    // What the input method makes of the keys after its own key comes after the window heard it open.
    if (ctx->opening) {
        sayOpened(hwnd);
        if (!(ctx = contextOf(himc)) || !testAttribute(Qt::WA_InputMethodEnabled)) return true;
    }
    if (!ime->commitString().isEmpty() || !ime->preeditString().isEmpty()) t_conversionOn = true;
    // Whatever the input method commits replaces the text it was offered for reconversion.
    if (!ime->commitString().isEmpty()) ctx->reconvert.clear();
    commit(hwnd, ime->commitString());
    if (!(ctx = contextOf(himc))) return true;

    const QString preedit = ime->preeditString();
    if (preedit.isEmpty()) {
        // A commit ends the composition; an empty event without a commit cancels it.
        const bool cancelled = ime->commitString().isEmpty() && ctx->composing;
        endComposition(hwnd, *ctx, ime->commitString().isEmpty());
        // Qt's input context may keep its own copy of a composition the input method dropped, and
        // commit it when the focus moves: a cancelled composition is forgotten there too.
        if (cancelled && hasFocus()) QGuiApplication::inputMethod()->reset();
        return true;
    }
    startComposition(hwnd, *ctx);
    if (!(ctx = contextOf(himc))) return true;
    ctx->composition = toSjis(preedit);
    ctx->attributes.assign(ctx->composition.bytes.size(), ATTR_INPUT);
    ctx->cursor = static_cast<LONG>(ctx->composition.bytes.size());
    const auto byteAt = [&](int unit) {
        return ctx->composition.offsetOfUnit[static_cast<size_t>(std::clamp<qsizetype>(unit, 0, preedit.size()))];
    };
    for (const QInputMethodEvent::Attribute& a : ime->attributes()) {
        if (a.type == QInputMethodEvent::Cursor) {
            ctx->cursor = static_cast<LONG>(byteAt(a.start));
        } else if (a.type == QInputMethodEvent::TextFormat) {
            const size_t from = byteAt(a.start), to = byteAt(a.start + std::max(0, a.length));
            const BYTE attr = attributeOf(a.value.value<QTextFormat>().toCharFormat());
            std::fill(ctx->attributes.begin() + static_cast<std::ptrdiff_t>(from),
                      ctx->attributes.begin() + static_cast<std::ptrdiff_t>(to), attr);
        }
    }
    ::SendMessage(hwnd, WM_IME_COMPOSITION, lastCharacter(ctx->composition.bytes),
                  static_cast<LPARAM>(GCS_COMPSTR | GCS_COMPATTR | GCS_CURSORPOS));
    return true;
}

}  // namespace ui_internal

HIMC ImmGetContext(HWND hwnd) { return contextOf(reinterpret_cast<HIMC>(hwnd)) ? reinterpret_cast<HIMC>(hwnd) : nullptr; }

BOOL ImmReleaseContext(HWND hwnd, HIMC himc) { return hwnd && HandleToULong(hwnd) == HandleToULong(himc); }

LONG ImmGetCompositionString(HIMC himc, DWORD index, void* buffer, DWORD length) {
    Context* ctx = contextOf(himc);
    if (!ctx) return IMM_ERROR_GENERAL;
    switch (index) {
    case GCS_COMPSTR: return copyOut(ctx->composition.bytes.data(), ctx->composition.bytes.size(), buffer, length);
    case GCS_COMPATTR: return copyOut(ctx->attributes.data(), ctx->attributes.size(), buffer, length);
    case GCS_CURSORPOS: return ctx->cursor;
    case GCS_RESULTSTR: return copyOut(ctx->result.bytes.data(), ctx->result.bytes.size(), buffer, length);
    case GCS_RESULTNAMESTR: return copyOut(ctx->result.asName.data(), ctx->result.asName.size(), buffer, length);
    // The input methods of Linux hand over no reading.
    case GCS_COMPREADSTR:
    case GCS_COMPREADATTR:
    case GCS_RESULTREADSTR: return 0;
    default: return IMM_ERROR_GENERAL;
    }
}

LONG ImmGetLostCharacterCount(HIMC himc, DWORD index) {
    Context* ctx = contextOf(himc);
    if (!ctx) return IMM_ERROR_GENERAL;
    if (index == GCS_COMPSTR) return ctx->composition.lost;
    if (index == GCS_RESULTSTR) return ctx->result.lost;
    return IMM_ERROR_GENERAL;
}

BOOL ImmSetCompositionString(HIMC himc, DWORD index, const void* comp, DWORD compLength, const void*, DWORD) {
    Context* ctx = contextOf(himc);
    if (!ctx) return FALSE;
    if (index != SCS_SETRECONVERTSTRING && index != SCS_QUERYRECONVERTSTRING) return FALSE;
    if (!validReconvertBlock(comp, compLength)) return FALSE;
    if (index == SCS_QUERYRECONVERTSTRING) return TRUE;
    RECONVERTSTRING rs;
    std::memcpy(&rs, comp, sizeof rs);
    const char* text = static_cast<const char*>(comp) + rs.dwStrOffset;
    std::u16string units;
    zk::sjisToUtf16(text, rs.dwStrLen, units);
    ctx->reconvert = QString::fromUtf16(units.data(), static_cast<qsizetype>(units.size()));
    updateInputMethod(widgetOf(himc), Qt::ImQueryInput);
    return TRUE;
}

BOOL ImmSetCompositionWindow(HIMC himc, const COMPOSITIONFORM* form) {
    Context* ctx = contextOf(himc);
    if (!ctx || !form) return FALSE;
    ctx->form = *form;
    updateInputMethod(widgetOf(himc), Qt::ImCursorRectangle);
    return TRUE;
}

BOOL ImmGetCompositionWindow(HIMC himc, COMPOSITIONFORM* form) {
    Context* ctx = contextOf(himc);
    if (!ctx || !form) return FALSE;
    *form = ctx->form;
    return TRUE;
}

BOOL ImmSetCompositionFont(HIMC himc, const LOGFONT* font) {
    Context* ctx = contextOf(himc);
    if (!ctx || !font) return FALSE;
    ctx->font = *font;
    ctx->hasFont = true;
    updateInputMethod(widgetOf(himc), Qt::ImFont | Qt::ImCursorRectangle);
    return TRUE;
}

BOOL ImmGetCompositionFont(HIMC himc, LOGFONT* font) {
    Context* ctx = contextOf(himc);
    if (!ctx || !font || !ctx->hasFont) return FALSE;
    *font = ctx->font;
    return TRUE;
}

BOOL ImmGetOpenStatus(HIMC himc) {
    Context* ctx = contextOf(himc);
    QWidget* w = ctx ? widgetOf(himc) : nullptr;
    return w && w->testAttribute(Qt::WA_InputMethodEnabled) && !ctx->opening ? TRUE : FALSE;
}

BOOL ImmSetOpenStatus(HIMC himc, BOOL open) {
    Context* ctx = contextOf(himc);
    QWidget* w = ctx ? widgetOf(himc) : nullptr;
    if (!w) return FALSE;
    const bool now = open != FALSE;
    const HWND hwnd = windowOf(himc);
    // Opened by its own key and not yet said: opened now, or closed again before the window knew.
    if (ctx->opening) {
        if (now) {
            sayOpened(hwnd);
            return TRUE;
        }
        ctx->opening = false;
    }
    if (w->testAttribute(Qt::WA_InputMethodEnabled) == now) return TRUE;
    if (!now) {
        if (w->hasFocus()) QGuiApplication::inputMethod()->reset();
        if ((ctx = contextOf(himc))) endComposition(hwnd, *ctx, true);
        if (!(w = widgetOf(himc))) return TRUE;
    }
    w->setAttribute(Qt::WA_InputMethodEnabled, now);
    updateInputMethod(w, Qt::ImEnabled);
    ::SendMessage(hwnd, WM_IME_NOTIFY, IMN_SETOPENSTATUS, 0);
    return TRUE;
}
