// Device contexts and the drawing objects they select. Every window has a backing image; a window's DC
// draws into it with GDI semantics and Qt shows the image. Text is Shift-JIS and is laid out on a grid
// of whole-pixel cells: a single-byte character takes one cell, a double-byte character two, so the
// views' column arithmetic holds in pixels.
#pragma once

#include <memory>

#include "platform/base/types.h"
#include "platform/ui/window/wnd.h"

class CDC;
class QImage;
class QRegion;
struct HDC__;
using HDC = HDC__*;

// ---- Constants of the drawing calls -----------------------------------------------------------------
inline constexpr UINT WM_ERASEBKGND = 0x0014;

inline constexpr int TRANSPARENT = 1;
inline constexpr int OPAQUE = 2;

inline constexpr int PS_SOLID = 0, PS_DASH = 1, PS_DOT = 2, PS_NULL = 5;

inline constexpr UINT ETO_OPAQUE = 0x0002;
inline constexpr UINT ETO_CLIPPED = 0x0004;

inline constexpr DWORD SRCCOPY = 0x00CC0020;
inline constexpr DWORD SRCPAINT = 0x00EE0086;
inline constexpr DWORD SRCAND = 0x008800C6;
inline constexpr DWORD SRCINVERT = 0x00660046;
inline constexpr DWORD NOTSRCCOPY = 0x00330008;
inline constexpr DWORD PATCOPY = 0x00F00021;
inline constexpr DWORD PATINVERT = 0x005A0049;
inline constexpr DWORD DSTINVERT = 0x00550009;
inline constexpr DWORD BLACKNESS = 0x00000042;
inline constexpr DWORD WHITENESS = 0x00FF0062;

// GetDeviceCaps.
inline constexpr int TECHNOLOGY = 2, HORZSIZE = 4, VERTSIZE = 6, HORZRES = 8, VERTRES = 10, BITSPIXEL = 12;
inline constexpr int PLANES = 14, NUMCOLORS = 24, LOGPIXELSX = 88, LOGPIXELSY = 90;
inline constexpr int DT_RASDISPLAY = 1;

// The colour a COLORREF stands for, as 0x00RRGGBB: the palette-index form 0x010000ii takes the entry of
// the default system palette (an index beyond it takes entry 0, as GDI does).
DWORD ColorRefToRgb(COLORREF color);

// ---- Drawing objects ---------------------------------------------------------------------------------
class CFont {
public:
    CFont();
    ~CFont();
    CFont(const CFont&) = delete;
    CFont& operator=(const CFont&) = delete;
    BOOL CreateFontIndirect(const LOGFONT* font);
    int GetLogFont(LOGFONT* font) const;
    BOOL DeleteObject();
    bool IsValid() const { return m_valid; }

    struct Face;
    const Face& face() const { return *m_face; }

private:
    LOGFONT m_logFont{};
    // Fonts made from the same record share one face, and with it what the face learnt of its glyphs.
    std::shared_ptr<Face> m_face;
    bool m_valid = false;
};

class CPen {
public:
    CPen() = default;
    CPen(int style, int width, COLORREF color) { CreatePen(style, width, color); }
    BOOL CreatePen(int style, int width, COLORREF color);
    int m_style = PS_SOLID;
    int m_width = 1;
    COLORREF m_color = 0;
};

class CBrush {
public:
    CBrush() = default;
    explicit CBrush(COLORREF color) { CreateSolidBrush(color); }
    BOOL CreateSolidBrush(COLORREF color);
    bool m_null = true;  // draws nothing, as the hollow stock brush
    COLORREF m_color = 0;
};

// A bitmap for a memory DC. It may be selected into one DC at a time.
class CBitmap {
public:
    CBitmap();
    ~CBitmap();
    CBitmap(const CBitmap&) = delete;
    CBitmap& operator=(const CBitmap&) = delete;
    // A bitmap of the size, white, for drawing off the screen and copying with BitBlt.
    BOOL CreateCompatibleBitmap(CDC* dc, int width, int height);
    SIZE GetSize() const;
    QImage* image() const { return m_image.get(); }

private:
    std::unique_ptr<QImage> m_image;
};

// ---- Device contexts ---------------------------------------------------------------------------------
class CDC {
public:
    CDC();
    virtual ~CDC();
    CDC(const CDC&) = delete;
    CDC& operator=(const CDC&) = delete;

    HDC GetSafeHdc() const { return reinterpret_cast<HDC>(const_cast<CDC*>(this)); }
    static CDC* FromHandle(HDC hdc) { return reinterpret_cast<CDC*>(hdc); }

    // A memory DC: it draws into the bitmap selected into it, and into nothing before that.
    BOOL CreateCompatibleDC(CDC* dc);

    // The previously selected object, for selecting it back (the DC's own default pen, brush and font at
    // first; null for a memory DC's first bitmap). A font that was never created is refused with null.
    CFont* SelectObject(CFont* font);
    CPen* SelectObject(CPen* pen);
    CBrush* SelectObject(CBrush* brush);
    CBitmap* SelectObject(CBitmap* bitmap);

    COLORREF SetTextColor(COLORREF color);
    COLORREF GetTextColor() const { return m_textColor; }
    COLORREF SetBkColor(COLORREF color);
    COLORREF GetBkColor() const { return m_bkColor; }
    int SetBkMode(int mode);
    int GetBkMode() const { return m_bkMode; }

    // The drawing calls below are virtual so that a printer DC (print.h) can draw them as vectors on a
    // page instead of into an image.
    virtual BOOL GetTextMetrics(TEXTMETRIC* metrics) const;
    // The cells of the text times the cell width, and the font's height.
    virtual SIZE GetTextExtent(const char* text, int length) const;
    virtual BOOL TextOut(int x, int y, const char* text, int length);
    // `dx`, when given, holds one advance per byte; a double-byte character advances by the sum of its
    // two. ETO_OPAQUE fills `rect` with the background colour first, ETO_CLIPPED keeps the text in it.
    virtual BOOL ExtTextOut(int x, int y, UINT options, const RECT* rect, const char* text, int length,
                            const int* dx);

    void FillRect(const RECT* rect, CBrush* brush);
    // As the class library does, this leaves the background colour set to `color`.
    void FillSolidRect(const RECT* rect, COLORREF color);
    virtual void FillSolidRect(int x, int y, int cx, int cy, COLORREF color);
    void InvertRect(const RECT* rect);
    // The frame of a rectangle dragged about: its border (size.cx wide at the sides, size.cy at top and
    // bottom) inverted inside the rectangle, after the frame of lastRect (when given) was inverted back
    // away. Drawing the same frame twice leaves the picture as it was.
    void DrawDragRect(const RECT* rect, SIZE size, const RECT* lastRect, SIZE lastSize);
    BOOL PatBlt(int x, int y, int width, int height, DWORD rop);
    BOOL BitBlt(int x, int y, int width, int height, CDC* src, int xSrc, int ySrc, DWORD rop);

    POINT MoveTo(int x, int y);
    // A line from the current position up to, not including, the end point, which becomes current.
    virtual BOOL LineTo(int x, int y);
    // The outline with the pen, the inside with the brush; right and bottom are outside, as in GDI.
    virtual BOOL Rectangle(int left, int top, int right, int bottom);
    // A closed figure: the inside with the brush (alternate filling), the outline with the pen.
    virtual BOOL Polygon(const POINT* points, int count);

    // What the screen offers: its size in pixels and millimetres, its colour depth and its logical
    // pixels per inch, the resolution Qt converts font point sizes with. A memory DC answers as the
    // screen does, as a compatible DC would.
    virtual int GetDeviceCaps(int index) const;

    // What is selected now (the DC's defaults before anything was), and the current position.
    CFont* GetCurrentFont() const;
    CPen* GetCurrentPen() const;
    CBrush* GetCurrentBrush() const;
    POINT GetCurrentPosition() const { return m_pos; }

    COLORREF GetPixel(int x, int y) const;
    // The bounds of what drawing may reach: the clip of a paint (its invalid area) or the whole image.
    // NULLREGION when nothing can be drawn, SIMPLEREGION for one rectangle, COMPLEXREGION for more.
    int GetClipBox(RECT* rect) const;

    // The image being drawn into; null for a memory DC without a bitmap.
    QImage* target() const;

protected:
    // A DC on a window's backing image, clipped to `clip` when one is given.
    void AttachWindow(CWnd* wnd, const QRegion* clip);
    void DetachWindow();
    CWnd* m_pWnd = nullptr;

private:
    struct State;
    std::unique_ptr<State> m_state;
    COLORREF m_textColor = 0;
    COLORREF m_bkColor = RGB(255, 255, 255);
    int m_bkMode = OPAQUE;
    POINT m_pos{0, 0};
};

struct PAINTSTRUCT {
    HDC hdc;
    BOOL fErase;
    RECT rcPaint;
};

// The DC of a WM_PAINT handler: BeginPaint on construction, EndPaint on destruction.
class CPaintDC : public CDC {
public:
    explicit CPaintDC(CWnd* wnd);
    ~CPaintDC() override;
    PAINTSTRUCT m_ps{};
};

// Drawing in a window outside WM_PAINT (the caret, a box selection): the whole client area, unclipped.
class CClientDC : public CDC {
public:
    explicit CClientDC(CWnd* wnd);
    ~CClientDC() override;
};

// ---- Invalidation and painting -----------------------------------------------------------------------
// The area (the whole client area for null) needs painting: WM_PAINT follows once the window is shown
// and the loop runs, or at once through UpdateWindow. The window keeps no background brush, so the erase
// flag is only reported to BeginPaint as fErase.
BOOL InvalidateRect(HWND hwnd, const RECT* rect, BOOL erase);
BOOL ValidateRect(HWND hwnd, const RECT* rect);
BOOL GetUpdateRect(HWND hwnd, RECT* rect, BOOL erase);
// Sends WM_PAINT now when part of the window needs painting.
BOOL UpdateWindow(HWND hwnd);
HDC BeginPaint(HWND hwnd, PAINTSTRUCT* ps);
BOOL EndPaint(HWND hwnd, const PAINTSTRUCT* ps);

int GetDeviceCaps(HDC hdc, int index);

// The window's backing image, made at the client size on first use; null for a handle of no window of
// this thread.
QImage* BackingImageOf(CWnd* wnd);
