// File association: the program registered with the desktop as the handler of a verb ("open", "edit",
// "print") for a file extension, the dialog that offers it for six common extensions (template 218),
// and the first start's offer of that dialog.
//
// On this system the classes root is the desktop's own database: the desktop entry "zuka.desktop" in
// $XDG_DATA_HOME/applications lists the MIME types the program takes (with an action "print" that
// starts it with -p); the type of "*.E" comes from the shared MIME database, or from a user MIME
// package of our own ("E file") made known with update-mime-database; "open" also makes the program
// the type's default (xdg-mime default). Nothing is written outside the user's XDG folders.
#pragma once

#include <string>

#include "platform/ui/dialogs/dialog.h"

inline constexpr UINT kFileAssocDialogTemplate = 218;
inline constexpr int kFileAssocIconBox = 1291;
// The longest extension that is associated at all.
inline constexpr std::size_t kFileAssocExtensionMax = 64;
// The name of the desktop entry the program writes.
inline constexpr const char* kDesktopEntryName = "zuka.desktop";

extern const DlgTemplate g_fileAssocDialogTemplate;

// One extension of the dialog: its three boxes and the one ticked when the dialog opens.
struct FileAssocRow {
    const char* extension;
    int openBox, editBox, printBox;
    int ticked;  // 0 open, 1 edit
};
inline constexpr FileAssocRow kFileAssocRows[] = {
    {"txt", 1123, 1124, 1125, 0}, {"cpp", 1126, 1127, 1128, 0}, {"c", 1129, 1130, 1131, 0},
    {"h", 1132, 1133, 1134, 0},   {"html", 1135, 1136, 1137, 1}, {"htm", 1138, 1139, 1140, 1},
};
inline constexpr int kFileAssocRowCount = static_cast<int>(sizeof kFileAssocRows / sizeof kFileAssocRows[0]);

class CFileAssocDlg : public CDialog {
public:
    explicit CFileAssocDlg(CWnd* parent = nullptr);
    void DoDataExchange(CDataExchange* dx) override;

    // Box v (0 open, 1 edit, 2 print) of row r; all 0 at construction.
    int m_box[kFileAssocRowCount][3] = {};
    int m_setIcon = 0;
};

// True for an extension that may name files and globs: not empty, at most 64 bytes, and no '/',
// blank, control byte or glob character ("*?[") in it.
bool IsAssociableExtension(const std::string& extension);
// The MIME type the shared MIME database gives "*.E" (OS form), from the user's folder and the
// system's; empty when none does. `dataHome` and `dataDirs` as the XDG variables name them.
std::string SharedMimeTypeOf(const std::string& extensionOs, const std::string& dataHome,
                             const std::string& dataDirs);
// The Exec value of a desktop entry that starts the program at the path (OS form) with the arguments
// after it: the path quoted by the desktop-entry rules; false for a path no entry can hold.
bool DesktopExecValue(const std::string& programOs, const std::string& arguments, std::string& value);
