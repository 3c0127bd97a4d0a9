// The colour dialog of the class library on Qt's own (never the desktop's), with the sixteen custom
// colours the caller keeps. Colours are COLORREF (0x00BBGGRR).
#pragma once

#include "platform/base/types.h"

class CWnd;
class QColorDialog;

inline constexpr DWORD CC_RGBINIT = 0x0001;
inline constexpr DWORD CC_FULLOPEN = 0x0002;
inline constexpr DWORD CC_PREVENTFULLOPEN = 0x0004;
inline constexpr DWORD CC_ANYCOLOR = 0x0100;
inline constexpr DWORD CC_SOLIDCOLOR = 0x0080;

struct CHOOSECOLOR {
    COLORREF rgbResult = 0;
    COLORREF* lpCustColors = nullptr;  // 16 colours, read before and written after the dialog; may be null
    DWORD Flags = 0;
};

class CColorDialog {
public:
    // With CC_RGBINIT in `flags` the dialog starts on `initial`.
    explicit CColorDialog(COLORREF initial = 0, DWORD flags = 0, CWnd* parent = nullptr);
    virtual ~CColorDialog() = default;
    CColorDialog(const CColorDialog&) = delete;
    CColorDialog& operator=(const CColorDialog&) = delete;

    // IDOK with the chosen colour in m_cc.rgbResult, else IDCANCEL with rgbResult unchanged. The custom
    // colours are written back either way, as the window system does.
    virtual INT_PTR DoModal();
    COLORREF GetColor() const { return m_cc.rgbResult; }
    // The Qt dialog while DoModal runs; null otherwise.
    QColorDialog* GetQtDialog() const { return m_dialog; }

    CHOOSECOLOR m_cc;

private:
    CWnd* m_parent;
    QColorDialog* m_dialog = nullptr;
};
