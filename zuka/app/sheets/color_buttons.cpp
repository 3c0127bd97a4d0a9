// The colour controls of the settings pages (color_buttons.h): the swatch button, the 20-colour dialog,
// the 216-colour dialog with its picker window, and the choice among them by palette mode.
#include "zuka/app/sheets/color_buttons.h"

#include <QWidget>

#include "platform/base/hooks.h"
#include "platform/ui/common_dialogs/colordlg.h"
#include "platform/ui/paint/dc.h"

namespace {

// Draws colour swatches and lets the user choose a colour from 20 palette entries, a 216-cell cube
// or the system dialog. PickColor is the way in: it runs one modal dialog on the caller's colour
// and writes the result back only after IDOK. The palette dialog takes the colour of the clicked
// swatch and ends at once. The cube window keeps a selection of its own, which CWebColorDlg sets
// on opening and reads back in DestroyWindow.
constexpr int kCubeControl = 1174;
// Pixels per cell: the cube window becomes 12 × 20 = 240 wide and 18 × 14 = 252 high.
constexpr int kCellWidth = 20, kCellHeight = 14;
// 255 / 5, which gives a component the six values 0, 51, 102, 153, 204 and 255.
constexpr int kStep = 51;

}  // namespace

// ---- CColorButton ------------------------------------------------------------------------------------

void DrawColorSwatch(CDC& dc, const RECT& item, COLORREF color, bool focused) {
    const int l = item.left, t = item.top, r = item.right, b = item.bottom;
    CPen light(PS_SOLID, 1, GetSysColor(COLOR_BTNHIGHLIGHT));
    CPen dark(PS_SOLID, 1, GetSysColor(COLOR_3DDKSHADOW));
    CPen shadow(PS_SOLID, 1, GetSysColor(COLOR_BTNSHADOW));
    CPen* old = dc.SelectObject(&light);
    dc.MoveTo(l, b);
    dc.LineTo(l, t);
    dc.LineTo(r, t);
    dc.SelectObject(&dark);
    // Drawn after the light lines, so the dark pen takes the bottom left and top right corners
    // they share. LineTo leaves out its end point, hence the end at t - 1: it gets the pixel at t
    // painted.
    dc.MoveTo(l, b - 1);
    dc.LineTo(r - 1, b - 1);
    dc.LineTo(r - 1, t - 1);
    dc.SelectObject(&shadow);
    dc.MoveTo(l + 1, b - 2);
    dc.LineTo(r - 2, b - 2);
    dc.LineTo(r - 2, t);
    const RECT inner{l + 3, t + 3, r - 3, b - 3};
    dc.FillSolidRect(&inner, color);
    if (focused) {
        // The complement of each colour byte keeps the frame visible on any swatch.
        // The frame as four lines: they keep the pen's dots, and nothing is filled inside.
        CPen dotted(PS_DOT, 1, color ^ 0x00FFFFFF);
        dc.SelectObject(&dotted);
        // The right and bottom edges of a RECT lie outside it, hence the - 1. Each line omits its
        // end point, which the next line then draws as its start.
        dc.MoveTo(inner.left, inner.top);
        dc.LineTo(inner.right - 1, inner.top);
        dc.LineTo(inner.right - 1, inner.bottom - 1);
        dc.LineTo(inner.left, inner.bottom - 1);
        dc.LineTo(inner.left, inner.top);
    }
    dc.SelectObject(old);
}

BOOL CColorButton::Attach(UINT id, CDialog* dialog) {
    CDlgCtrl* control = dialog ? dialog->GetDlgItem(static_cast<int>(id)) : nullptr;
    if (!control) return FALSE;
    // Redraw needs this handle, so it is stored before the Redraw call below.
    m_controlWnd = control->GetSafeHwnd();
    if (!SubclassDlgItem(id, dialog)) return FALSE;
    Redraw();
    return TRUE;
}

void CColorButton::DrawItem(DRAWITEMSTRUCT* dis) {
    if (!dis || !dis->hDC) return;
    DrawColorSwatch(*CDC::FromHandle(dis->hDC), dis->rcItem, m_color, (dis->itemState & ODS_FOCUS) != 0);
}

void CColorButton::Redraw() {
    if (m_controlWnd && m_control) InvalidateRect(m_controlWnd, nullptr, FALSE);
}

// ---- CColorPaletteDlg --------------------------------------------------------------------------------

const int CColorPaletteDlg::kButtonIds[kButtonCount] = {1061, 1068, 1069, 1070, 1071, 1072, 1073,
                                                        1074, 1075, 1076, 1077, 1078, 1079, 1080,
                                                        1081, 1082, 1083, 1084, 1085, 1086};

CColorPaletteDlg::CColorPaletteDlg(CWnd* parent) : CDialog(g_colorPaletteTemplate, parent) {}

BOOL CColorPaletteDlg::OnInitDialog() {
    CDialog::OnInitDialog();
    for (int i = 0; i < kButtonCount; ++i) {
        // The colour is set before Attach, whose Redraw then already asks for the right swatch.
        // Button 3 gets 0x01000003.
        m_buttons[i].m_color = kPaletteIndexColor + static_cast<COLORREF>(i);
        m_buttons[i].Attach(static_cast<UINT>(kButtonIds[i]), this);
    }
    return TRUE;
}

BOOL CColorPaletteDlg::OnCommand(WPARAM wParam, LPARAM lParam) {
    const int id = LOWORD(static_cast<DWORD_PTR>(wParam));
    if (HIWORD(static_cast<DWORD_PTR>(wParam)) == BN_CLICKED) {
        // The numbers jump from 1061 to 1068, so the button is found by searching the table and
        // not by subtracting a first number.
        for (int i = 0; i < kButtonCount; ++i) {
            if (kButtonIds[i] != id) continue;
            m_color = m_buttons[i].m_color;
            EndDialog(IDOK);
            return TRUE;
        }
    }
    return CDialog::OnCommand(wParam, lParam);
}

// ---- CColorCubeWnd -----------------------------------------------------------------------------------

COLORREF CColorCubeWnd::CellColor(int cell) {
    // Cell 0 is white and cell 215 black. Cell 17 gives red 255 - 51 × 0 = 255, green 255 - 51 × 2
    // = 153 and blue 255 - 51 × 5 = 0.
    const int r = 255 - kStep * (cell / 36), g = 255 - kStep * ((cell / 6) % 6), b = 255 - kStep * (cell % 6);
    return RGB(static_cast<BYTE>(r), static_cast<BYTE>(g), static_cast<BYTE>(b));
}

int CColorCubeWnd::CellOf(COLORREF color) {
    if (color >> 24) return -1;
    // Adding 25 before the division rounds to the nearest step: 25 becomes 0 and 26 becomes 1.
    // RGB(255, 128, 0) gives 5, 3 and 0, so cell 215 - 198 = 17, whose colour is RGB(255, 153, 0).
    const int r = (GetRValue(color) + 25) / kStep, g = (GetGValue(color) + 25) / kStep, b = (GetBValue(color) + 25) / kStep;
    return 215 - (36 * r + 6 * g + b);
}

void CColorCubeWnd::SelectColor(COLORREF color) {
    const int cell = CellOf(color);
    if (cell >= 0) SelectCell(cell % kColumns, cell / kColumns);
}

void CColorCubeWnd::SelectCell(int column, int row) {
    m_column = column;
    m_row = row;
    m_color = CellColor(row * kColumns + column);
    // A selection made before the window exists is kept in the members and shows at the first
    // paint.
    if (m_hWnd) InvalidateRect(m_hWnd, nullptr, FALSE);
}

LRESULT CColorCubeWnd::WindowProc(UINT message, WPARAM wParam, LPARAM lParam) {
    if (message == WM_PAINT) {
        Paint();
        return 0;
    }
    return CWnd::WindowProc(message, wParam, lParam);
}

void CColorCubeWnd::Paint() {
    CPaintDC dc(this);
    RECT client;
    GetClientRect(&client);
    const int w = client.right, h = client.bottom;
    dc.FillSolidRect(&client, RGB(255, 255, 255));
    CPen black(PS_SOLID, 1, RGB(0, 0, 0));
    CBrush none;
    CPen* oldPen = dc.SelectObject(&black);
    CBrush* oldBrush = dc.SelectObject(&none);
    // The mark reaches one pixel beyond the cell's bounds while cells are drawn two pixels inside
    // theirs, so a black band three pixels wide stays visible around the selected cell. It must be
    // painted before the cells, which cover its middle.
    const RECT mark{m_column * w / kColumns - 1, m_row * h / kRows - 1, (m_column + 1) * w / kColumns + 1,
                    (m_row + 1) * h / kRows + 1};
    dc.FillSolidRect(&mark, RGB(0, 0, 0));
    for (int row = 0; row < kRows; ++row) {
        for (int column = 0; column < kColumns; ++column) {
            const RECT cell{column * w / kColumns + 2, row * h / kRows + 2, (column + 1) * w / kColumns - 2,
                            (row + 1) * h / kRows - 2};
            dc.FillSolidRect(&cell, CellColor(row * kColumns + column));
            dc.Rectangle(cell.left, cell.top, cell.right, cell.bottom);
        }
    }
    dc.SelectObject(oldBrush);
    dc.SelectObject(oldPen);
}

void CColorCubeWnd::OnLButtonDown(UINT /*flags*/, POINT point) {
    RECT client;
    GetClientRect(&client);
    // Besides keeping the cell in range, this rules out a zero width or height in the divisions
    // below. At 240 × 252 a click at (45, 30) selects column 2, row 2.
    if (point.x < 0 || point.y < 0 || point.x >= client.right || point.y >= client.bottom) return;
    SelectCell(point.x * kColumns / client.right, point.y * kRows / client.bottom);
}

// ---- CWebColorDlg ------------------------------------------------------------------------------------

CWebColorDlg::CWebColorDlg(CWnd* parent) : CDialog(g_webColorTemplate, parent) {}

BOOL CWebColorDlg::OnInitDialog() {
    CDialog::OnInitDialog();
    // The cube is a window of its own inside the static control, which gives it its room.
    if (CDlgCtrl* place = GetDlgItem(kCubeControl)) {
        const int w = CColorCubeWnd::kColumns * kCellWidth, h = CColorCubeWnd::kRows * kCellHeight;
        if (QWidget* widget = place->GetWidget()) widget->setMinimumSize(w, h);
        if (m_cube.Create("", RECT{0, 0, w, h}, place)) {
            m_cube.ShowWindow(SW_SHOW);
            InvalidateRect(m_cube.GetSafeHwnd(), nullptr, FALSE);
        }
    }
    // A plain colour moves to its nearest cube colour here, so OK without a click returns that one
    // and not the exact starting colour.
    m_cube.SelectColor(m_color);
    return TRUE;
}

BOOL CWebColorDlg::DestroyWindow() {
    // OK and Cancel alike: the callers look at the colour only after IDOK.
    m_color = m_cube.m_color;
    if (m_cube.GetSafeHwnd()) m_cube.DestroyWindow();
    return CDialog::DestroyWindow();
}

bool PickColor(CWnd* parent, int paletteMode, COLORREF& color) {
    switch (paletteMode) {
    case 0: {
        CColorPaletteDlg dialog(parent);
        // Preset so that an IDOK that comes from no swatch hands back the caller's colour.
        dialog.m_color = color;
        if (dialog.DoModal() != IDOK) return false;
        color = dialog.m_color;
        return true;
    }
    case 1: {
        CWebColorDlg dialog(parent);
        dialog.m_color = color;
        if (dialog.DoModal() != IDOK) return false;
        color = dialog.m_color;
        return true;
    }
    // Any mode other than 0 and 1 ends up here.
    default: {
        CColorDialog dialog(color, CC_RGBINIT | CC_FULLOPEN, parent);
        if (dialog.DoModal() != IDOK) return false;
        color = dialog.GetColor();
        return true;
    }
    }
}
