// Qt's file dialog, for every name Linux can hold. Qt's listing leaves out a name that is not UTF-8 (its
// text could not give the bytes back); the entries of the folder shown that it leaves out are added to
// the dialog's list under the names the platform shows for them, and a choice of one is its exact bytes.
// A chosen name whose bytes Qt's text lost (U+FFFD) is refused with the name message, so that a choice
// never becomes another name.
#pragma once

#include <string>
#include <vector>

#include <QFileDialog>

#include "platform/base/types.h"

namespace ui_internal {

class OtherNamesModel;
struct OtherNameEntry;

class AnyNameFileDialog : public QFileDialog {
public:
    // `sjisFolder` is where the dialog opens: the nearest folder above it that Qt can name, where it
    // cannot name that one.
    AnyNameFileDialog(QWidget* parent, const QString& title, const std::string& sjisFolder, HWND owner);

    // The chosen paths in Shift-JIS once the dialog was accepted; false, with the message shown, for a
    // name that cannot be carried.
    bool Chosen(std::vector<std::string>& sjisPaths) const;

    void accept() override;

protected:
    void showEvent(QShowEvent* e) override;
    bool eventFilter(QObject* watched, QEvent* e) override;

private:
    std::vector<std::string> otherNamesChosen() const;
    void showSelection();
    void updateOkButton();
    bool activate(const QModelIndex& index);

    HWND m_owner;
    OtherNamesModel* m_model;
    QString m_selectionText;                // what showSelection put into the name box
    std::vector<std::string> m_chosenOs;    // the choice of entries Qt leaves out, as the system's bytes
    std::vector<const OtherNameEntry*> m_held;  // such entries selected while the source sorts its rows
    const OtherNameEntry* m_heldCurrent = nullptr;
};

}  // namespace ui_internal
