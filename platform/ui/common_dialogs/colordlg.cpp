// The colour dialog (colordlg.h) on Qt's own, with the caller's sixteen custom colours.
#include "platform/ui/common_dialogs/colordlg.h"

#include <QColorDialog>

#include "platform/ui/window/wnd.h"

namespace {

QColor qColorOf(COLORREF c) { return QColor(GetRValue(c), GetGValue(c), GetBValue(c)); }

COLORREF colorRefOf(const QColor& c) {
    return RGB(static_cast<BYTE>(c.red()), static_cast<BYTE>(c.green()), static_cast<BYTE>(c.blue()));
}

}  // namespace

CColorDialog::CColorDialog(COLORREF initial, DWORD flags, CWnd* parent) : m_parent(parent) {
    m_cc.rgbResult = initial;
    m_cc.Flags = flags | (initial ? CC_RGBINIT : 0);
}

INT_PTR CColorDialog::DoModal() {
    // Qt keeps one set of custom colours for the process; the caller's set is put in before and read
    // back after, so each caller sees its own.
    if (m_cc.lpCustColors)
        for (int i = 0; i < 16 && i < QColorDialog::customCount(); ++i)
            QColorDialog::setCustomColor(i, qColorOf(m_cc.lpCustColors[i]));
    // A palette-index colour names no colour of its own; the dialog starts from black then.
    const bool usable = (m_cc.Flags & CC_RGBINIT) && (m_cc.rgbResult & 0xFF000000u) == 0;
    QColorDialog dialog(usable ? qColorOf(m_cc.rgbResult) : QColor(Qt::black), m_parent ? m_parent->GetWidget() : nullptr);
    dialog.setOption(QColorDialog::DontUseNativeDialog);
    m_dialog = &dialog;
    const int result = dialog.exec();
    m_dialog = nullptr;
    if (m_cc.lpCustColors)
        for (int i = 0; i < 16 && i < QColorDialog::customCount(); ++i)
            m_cc.lpCustColors[i] = colorRefOf(QColorDialog::customColor(i));
    if (result != QDialog::Accepted) return IDCANCEL;
    m_cc.rgbResult = colorRefOf(dialog.selectedColor());
    return IDOK;
}
