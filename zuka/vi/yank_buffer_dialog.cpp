// The yank-buffer dialog (yank_buffer_dialog.h): a row per register with its kind and text, and the put
// of the focused row's register.
#include "zuka/vi/yank_buffer_dialog.h"

#include "zuka/shell/app_core.h"
#include "zuka/view/view.h"

namespace {

// The column formats of the report list.
constexpr int kFormatLeft = 0, kFormatCentre = 2;

}  // namespace

std::string YankBufferRowText(const std::string& text) {
    std::string out = "\"";
    for (char c : text) {
        // The cast matters where char is signed: bytes from 0x80 up would compare as negative and
        // be taken for control characters. A tab, 0x09, becomes "^I" (0x09 + 0x40 = 0x49).
        const unsigned char b = static_cast<unsigned char>(c);
        if (b < 0x20) {
            out += '^';
            out += static_cast<char>(b + 0x40);
        } else {
            out += c;
        }
    }
    out += '"';
    return out;
}

CYankBufferDlg::CYankBufferDlg(CZukaView* view, CWnd* parent)
    : CDialog(g_yankBufferDialogTemplate, parent), m_view(view) {}

BOOL CYankBufferDlg::OnInitDialog() {
    CDialog::OnInitDialog();
    CListCtrl* list = List();
    if (!list) return TRUE;
    list->InsertColumn(0, "id", kFormatCentre, 32);
    list->InsertColumn(1, "t", kFormatCentre, 32);
    list->InsertColumn(2, "buffer", kFormatLeft, 512);
    for (int i = 0; i < kYankRegisterCount; ++i) {
        // Row 0, the unnamed register, gets an empty name; row 1 is 'a' + 1 - 1 = 'a', and row 26
        // would be 'z'.
        const char name[2] = {i == 0 ? '\0' : static_cast<char>('a' + i - 1), '\0'};
        const int row = list->InsertItem(i, name);
        list->SetItemText(row, 1, ZukaAppCore().m_settings.yankLineWise[static_cast<std::size_t>(i)] ? "l" : "c");
        const CAppSettings& settings = ZukaAppCore().m_settings;
        const std::size_t n = static_cast<std::size_t>(i);
        // An empty register shows as a bare pair of quotes, unless its yankNotKept count is
        // nonzero; then that count and a note, in parentheses, replace them.
        std::string shown = YankBufferRowText(settings.yankText[n]);
        // 〜 バイト: 大きすぎるため終了時に保存しませんでした
        if (settings.yankText[n].empty() && settings.yankNotKept[n])
            shown = "(" + std::to_string(settings.yankNotKept[n]) +
                    "\x20\x83\x6f\x83\x43\x83\x67\x3a\x20\x91\xe5\x82\xab\x82\xb7\x82\xac\x82\xe9\x82\xbd\x82\xdf"
                    "\x8f\x49\x97\xb9\x8e\x9e\x82\xc9\x95\xdb\x91\xb6\x82\xb5\x82\xdc\x82\xb9\x82\xf1\x82\xc5\x82\xb5\x82\xbd)";
        list->SetItemText(row, 2, shown.c_str());
        // The register index travels with the row, and PutFocusedRow reads it back instead of
        // relying on the row's position.
        list->SetItemData(row, static_cast<DWORD_PTR>(i));
    }
    GotoDlgCtrl(list);
    // FALSE tells the dialog manager that the focus is already set; TRUE would let it move the
    // focus to its default control.
    return FALSE;
}

BOOL CYankBufferDlg::OnCommand(WPARAM wParam, LPARAM lParam) {
    const int id = LOWORD(wParam);
    if ((id == kYankBufferPutBefore || id == kYankBufferPutAfter) && HIWORD(wParam) == BN_CLICKED) {
        // With no row selected this puts nothing, yet the dialog still closes with the button's
        // id.
        PutFocusedRow(id == kYankBufferPutBefore);
        EndDialog(id);
        return TRUE;
    }
    return CDialog::OnCommand(wParam, lParam);
}

void CYankBufferDlg::PutFocusedRow(bool before) {
    CListCtrl* list = List();
    // The platform's list reports the row the user picked as its selected row.
    const int row = list ? list->GetNextItem(-1, LVNI_SELECTED) : -1;
    if (row < 0 || !m_view) return;
    const std::size_t index = static_cast<std::size_t>(list->GetItemData(row));
    if (index >= static_cast<std::size_t>(kYankRegisterCount)) return;
    // Text and kind are set from the same index, so a line-wise register is put as lines. Both
    // point into the settings, not at copies.
    ZukaAppCore().m_vi.m_curRegister = &ZukaAppCore().m_settings.yankText[index];
    ZukaAppCore().m_vi.m_curRegisterKind = &ZukaAppCore().m_settings.yankLineWise[index];
    if (before)
        m_view->PutBefore(1);
    else
        m_view->PutAfter(1);
    ZukaAppCore().ResetYankRegister();
}
