// What dialog.cpp, controls.cpp, ddx.cpp and propsheet.cpp share: one control of a built dialog, the
// Qt widgets behind it, and the conversions of its text.
#pragma once

#include <memory>
#include <set>
#include <string>
#include <vector>

#include <QPointer>
#include <QString>

#include "platform/ui/dialogs/dialog.h"

class QAbstractButton;
class QBoxLayout;
class QComboBox;
class QGroupBox;
class QLabel;
class QLineEdit;
class QListWidget;
class QPlainTextEdit;
class QSlider;
class QToolButton;
class QTreeWidget;
class QTreeWidgetItem;
class QWidget;

namespace ui_internal {

QString QtText(const char* sjis);
inline QString QtText(const std::string& sjis) { return QtText(sjis.c_str()); }
std::string SjisText(const QString& text);
// The character a label's single '&' underlines, in lower case ("&&" is an ampersand); null for none.
QChar MnemonicOf(const QString& label);
// The edit of a control the focus went to shows its whole text selected (a drop-down box's too).
void SelectAllOf(DialogControl* c);

struct DialogControl {
    DialogControl(CDialog* dialog, const DlgControl& def) : dialog(dialog), def(def) {}
    ~DialogControl();
    DialogControl(const DialogControl&) = delete;
    DialogControl& operator=(const DialogControl&) = delete;

    // Makes the control's window as a child of the dialog and its Qt widgets; false on failure.
    bool Build();
    // The parts of Build: the widgets of each kind in the control's row `row` of its window `h`, the
    // steps they take, and the focus and keys of the widget that takes the focus.
    void AddLabelBefore(QWidget* h, QBoxLayout* row);
    void BuildEdit(QWidget* h);
    void BuildButton(QWidget* h);  // push button, check box or radio button
    void BuildCombo(QWidget* h);
    void BuildTree(QWidget* h);  // tree or report list
    // A report list's selection changed: LVN_ITEMCHANGED for each item that changed, in item order.
    void NotifyReportSelection();
    void BuildSpin(QWidget* h, QBoxLayout* row);
    // An arrow of a spin control: the dialog may refuse the step, else the position moves within the range.
    void StepSpin(int delta);
    void ConnectInput(QWidget* h, QBoxLayout* row, bool hasLabel);
    CDlgCtrl* wnd() const { return subclass ? subclass : host.get(); }
    HWND hwnd() const { return host ? host->GetSafeHwnd() : nullptr; }
    // WM_COMMAND and WM_NOTIFY to the dialog, unless the change came from the program itself where
    // the window system sends nothing for it.
    void Command(UINT code);
    LRESULT Notify(UINT code, NMHDR* hdr = nullptr);

    std::string Text() const;
    // A text of the control in Shift-JIS: as a name for a control of CTL_NAME, else as text.
    std::string SjisOf(const QString& text) const;
    void SetText(const QString& text);
    // The control's text limit in Shift-JIS bytes (0: none) and the digits-only rule of number edits.
    void ApplyInputRules();
    // Owner-drawn buttons: paints through WM_DRAWITEM to the dialog.
    void DrawOwnerButton();
    // A radio button the user clicked: it is checked and the rest of its group cleared.
    void CheckInGroup();

    // The control of a number in a dialog; null when it has none.
    static DialogControl* Find(const CDialog* dialog, int id);
    // The radio buttons of the group that the button of that number belongs to, in template order: a
    // group runs from the control marked CTL_GROUP at or before the button to the next control so
    // marked (from the first control when none is), other kinds of controls between its buttons
    // included.
    static std::vector<DialogControl*> RadioGroup(const CDialog* dialog, int id);

    CDialog* dialog;
    DlgControl def;
    std::unique_ptr<CDlgCtrl> host;
    CDlgCtrl* subclass = nullptr;  // the caller's object after SubclassDlgItem; not owned

    QWidget* input = nullptr;  // the widget that takes the focus
    QBoxLayout* inner = nullptr;  // a group box's own rows
    QLabel* label = nullptr;
    QLineEdit* line = nullptr;
    QPlainTextEdit* multi = nullptr;
    QAbstractButton* button = nullptr;
    QComboBox* combo = nullptr;
    QListWidget* list = nullptr;
    QTreeWidget* tree = nullptr;  // tree and report list controls
    QSlider* slider = nullptr;
    QGroupBox* box = nullptr;
    QToolButton* spinUp = nullptr;
    QToolButton* spinDown = nullptr;
    DialogControl* buddy = nullptr;
    int spinLower = 0, spinUpper = 100, spinPos = 0;
    int limit = 0;
    bool pressed = false;
    int quiet = 0;  // > 0 while the program changes the control
    QChar mnemonic;  // the character its label underlines, in lower case; null for none
    QPointer<QObject> keys;  // the filter that offers the control's keys to PreTranslateMessage; its widget owns it
    QPointer<QObject> ownerDraw;  // the painter of owner-drawn items (SetOwnerDrawItems); its widget owns it
    std::set<int> reportSelection;
};

// The typed object of a control's kind, for its window.
std::unique_ptr<CDlgCtrl> MakeControlObject(CtlKind kind, DialogControl* control);

}  // namespace ui_internal
