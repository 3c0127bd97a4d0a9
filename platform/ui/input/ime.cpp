// The input-method context of each window, fed by Qt's input-method events.
#include "platform/ui/input/ime.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <string>
#include <unordered_map>
#include <utility>
#include <vector>

#include <QGuiApplication>
#include <QInputMethod>
#include <QInputMethodEvent>
#include <QInputMethodQueryEvent>
#include <QKeyEvent>
#include <QTextCharFormat>
#include <QWindow>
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
};

// By window handle value; the context handle is the window's handle value, so a context outliving
// its window is simply not found.
thread_local std::unordered_map<DWORD, Context> t_contexts;

// Whether the input method's conversion was last seen on: it delivered text, or was handed its own
// key to turn it on. Closing the input method for a window only takes the window's keys away from it;
// its own on and off state is the user's, which the program can neither read nor set. A guess that is
// wrong costs the user one more press of the key.
thread_local bool t_conversionOn = false;
// The native code of an input-method key handed on to the input method, until it comes back unused.
thread_local quint32 t_keyHandedOn = 0;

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

// The key sent again to the window's own X window, now that the input method takes its keys: the
// input method sees it as pressed there. Only on X; elsewhere the user presses it once more.
bool handKeyToInputMethod(QWidget* widget, const QKeyEvent& key) {
    auto* x11 = qGuiApp->nativeInterface<QNativeInterface::QX11Application>();
    QWindow* window = widget->window()->windowHandle();
    if (!x11 || !x11->connection() || !window || key.nativeScanCode() == 0) return false;
    xcb_connection_t* connection = x11->connection();
    const xcb_screen_t* screen = xcb_setup_roots_iterator(xcb_get_setup(connection)).data;
    if (!screen) return false;
    const auto target = static_cast<xcb_window_t>(window->winId());
    for (const bool press : {true, false}) {
        xcb_key_press_event_t event{};
        event.response_type = press ? XCB_KEY_PRESS : XCB_KEY_RELEASE;
        event.detail = static_cast<xcb_keycode_t>(key.nativeScanCode());
        event.time = XCB_CURRENT_TIME;
        event.root = screen->root;
        event.event = target;
        event.child = XCB_NONE;
        event.state = static_cast<uint16_t>(key.nativeModifiers());
        event.same_screen = 1;
        xcb_send_event(connection, 0, target, press ? XCB_EVENT_MASK_KEY_PRESS : XCB_EVENT_MASK_KEY_RELEASE,
                       reinterpret_cast<const char*>(&event));
    }
    xcb_flush(connection);
    return true;
}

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
    // A key handed on comes back next, or never when the input method took it.
    const quint32 handedOn = std::exchange(t_keyHandedOn, 0);
    if (!isInputMethodKey(key.key())) return false;
    // Handed on and not taken: there is no input method to take it, and the window has had it.
    if (handedOn && key.nativeScanCode() == handedOn) return true;
    const HIMC himc = reinterpret_cast<HIMC>(hwnd);
    if (!contextOf(himc) || widget->testAttribute(Qt::WA_InputMethodEnabled)) return false;
    const bool conversionWasOn = t_conversionOn;
    ImmSetOpenStatus(himc, TRUE);
    // Opened with its conversion off, the input method gets the key, which turns the conversion on.
    QWidget* w = widgetOf(himc);
    if (!conversionWasOn && w && w->testAttribute(Qt::WA_InputMethodEnabled) && handKeyToInputMethod(w, key)) {
        t_keyHandedOn = key.nativeScanCode();
        t_conversionOn = true;
    }
    return true;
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
    t_keyHandedOn = 0;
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
    QWidget* w = contextOf(himc) ? widgetOf(himc) : nullptr;
    return w && w->testAttribute(Qt::WA_InputMethodEnabled) ? TRUE : FALSE;
}

BOOL ImmSetOpenStatus(HIMC himc, BOOL open) {
    Context* ctx = contextOf(himc);
    QWidget* w = ctx ? widgetOf(himc) : nullptr;
    if (!w) return FALSE;
    const bool now = open != FALSE;
    if (w->testAttribute(Qt::WA_InputMethodEnabled) == now) return TRUE;
    const HWND hwnd = windowOf(himc);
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
