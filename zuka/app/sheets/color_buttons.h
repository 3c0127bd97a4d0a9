// The colour controls of the settings pages: the swatch button CColorButton, the 20-colour dialog
// CColorPaletteDlg (template 141), the 216-colour dialog CWebColorDlg (template 185) with its picker
// window CColorCubeWnd, and the choice among them and the system colour dialog by palette mode.
#pragma once

#include "platform/ui/dialogs/dialog.h"

inline constexpr UINT kColorPaletteTemplate = 141;
inline constexpr UINT kWebColorTemplate = 185;
extern const DlgTemplate g_colorPaletteTemplate;
extern const DlgTemplate g_webColorTemplate;

// A palette-index colour: entry i of the system palette's 20 static colours. Stored and painted as it is.
inline constexpr COLORREF kPaletteIndexColor = 0x01000000;

// An owner-drawn push button showing a colour, attached to its control with SubclassDlgItem after the
// dialog is initialised. The owner sets and reads m_color and repaints the button after a change.
class CColorButton : public CButton {
public:
    // Takes over the dialog's owner-drawn control of that number; FALSE when it has none.
    BOOL Attach(UINT id, CDialog* dialog);
    void DrawItem(DRAWITEMSTRUCT* dis) override;
    // Repaints the swatch (after m_color changed); nothing while the button is not attached.
    void Redraw();
    COLORREF m_color = 0;

private:
    HWND m_controlWnd = nullptr;  // the control's own window, which the painting goes to
};

// The swatch drawing on any DC: bevel lines, the colour inside, and with `focused` a dotted frame in
// the colour's complement.
void DrawColorSwatch(CDC& dc, const RECT& item, COLORREF color, bool focused);

// The 20 palette colours; a click on one ends the dialog with IDOK and that colour in m_color.
class CColorPaletteDlg : public CDialog {
public:
    explicit CColorPaletteDlg(CWnd* parent = nullptr);
    BOOL OnInitDialog() override;
    COLORREF m_color = 0;
    static constexpr int kButtonCount = 20;
    // The control numbers of the buttons, button i showing kPaletteIndexColor + i.
    static const int kButtonIds[kButtonCount];
    CColorButton m_buttons[kButtonCount];

protected:
    BOOL OnCommand(WPARAM wParam, LPARAM lParam) override;
};

// The cube of 216 colours in 12 columns and 18 rows; cell k = row × 12 + column, blue changing fastest.
class CColorCubeWnd : public CWnd {
public:
    static constexpr int kColumns = 12, kRows = 18;
    static COLORREF CellColor(int cell);
    // The cell of a plain RGB colour, each component rounded to a step of 51; -1 for a palette-index
    // (or other non-RGB) value, which selects nothing.
    static int CellOf(COLORREF color);
    // Selects the colour's cell; a value CellOf refuses leaves the selection as it is.
    void SelectColor(COLORREF color);
    void SelectCell(int column, int row);
    int m_column = 0;
    int m_row = 0;
    COLORREF m_color = RGB(255, 255, 255);

protected:
    LRESULT WindowProc(UINT message, WPARAM wParam, LPARAM lParam) override;
    void OnLButtonDown(UINT flags, POINT point) override;

private:
    void Paint();
};

class CWebColorDlg : public CDialog {
public:
    explicit CWebColorDlg(CWnd* parent = nullptr);
    BOOL OnInitDialog() override;
    BOOL DestroyWindow() override;
    COLORREF m_color = RGB(255, 255, 255);
    CColorCubeWnd m_cube;
};

// The colour of a swatch chosen by the page's palette mode: 0 the 20-colour dialog, 1 the 216-colour
// dialog, 2 the system colour dialog preset with it. True with `color` changed when the user chose OK.
bool PickColor(CWnd* parent, int paletteMode, COLORREF& color);
