// The type management dialog (template 196 "タイプ別プロパティ管理"): the registered file types with
// their aliases in a tree, the file extensions of the shared MIME database in a list, and the buttons
// that register an extension as a type, make it an alias, delete a type or an alias, open the per-type
// sheet, and copy a type's settings to the clipboard ("CF_TYPEPROP") and paste them onto another type.
// Every change is made at once; "閉じる" only ends the dialog.
//
// Beside it: the guard of the scripts that a pasted block or an imported settings file would change
// (start-up scripts of a type and of the application, registered scripts), which run by themselves
// later: one question lists them first, and No keeps the current scripts while the rest is taken.
#pragma once

#include <map>
#include <string>
#include <string_view>
#include <vector>

#include "platform/ui/dialogs/dialog.h"

class CAppOptions;
class CTypeProp;
class CTypePropArray;

inline constexpr UINT kTypeManagerTemplate = 196;
inline constexpr int kTmTypeTree = 1269;
inline constexpr int kTmExtList = 1249;
inline constexpr int kTmExtEdit = 1274;
inline constexpr int kTmRegister = 1248;
inline constexpr int kTmAlias = 1250;
inline constexpr int kTmDelete = 1094;
inline constexpr int kTmCopy = 1096;
inline constexpr int kTmPaste = 1097;
inline constexpr int kTmChangeSettings = 1095;

extern const DlgTemplate g_typeManagerDialogTemplate;

// The clipboard format of a type's settings text.
UINT TypePropClipboardFormat();

// The "*.ext" globs of the shared MIME database ("mime/globs2" under $XDG_DATA_HOME and each folder
// of $XDG_DATA_DIRS, in that order), each extension once, without the "*.".
std::vector<std::string> SystemFileExtensions();

// ---- Scripts taken from outside ----------------------------------------------------------------------
struct ScriptFieldChange {
    std::string owner;  // the type's name, or the application's
    std::string field;  // "scriptAtOpen", "regscrBody3", ...
    std::string text;   // the new text
};

bool IsTypeScriptField(std::string_view name);
bool IsAppScriptField(std::string_view name);
// The script fields whose value in the "name = value" map differs from the record's.
void CollectTypeScriptChanges(const CTypeProp& record, const std::map<std::string, std::string>& values,
                              std::vector<ScriptFieldChange>& changes);
void CollectAppScriptChanges(const CAppOptions& options, const std::map<std::string, std::string>& values,
                             std::vector<ScriptFieldChange>& changes);
// One question listing each change, No the default: true for Yes, and when nothing changes.
bool ConfirmScriptChanges(const std::vector<ScriptFieldChange>& changes);
// The "name = value" lines of a type's clipboard text with the script lines left out.
std::string DropTypeScriptLines(std::string_view text);
// A settings text as it should be read: when its type or application sections would change scripts
// and the user answers No, without those lines; else as it is.
std::string GuardImportedScripts(std::string_view text, const CAppOptions& options, const CTypePropArray& types);

class CTypeManagerDlg : public CDialog {
public:
    explicit CTypeManagerDlg(CWnd* parent = nullptr);

    BOOL OnInitDialog() override;

    std::map<std::string, std::string>* m_pAliasMap = nullptr;  // the collection's; edited in place
    CTypePropArray* m_pTypes = nullptr;                           // the application's; not owned

protected:
    BOOL OnCommand(WPARAM wParam, LPARAM lParam) override;
    BOOL OnNotify(WPARAM wParam, LPARAM lParam, LRESULT* result) override;

private:
    CTreeCtrl* Tree() const { return static_cast<CTreeCtrl*>(GetDlgItem(kTmTypeTree)); }
    CListBox* List() const { return static_cast<CListBox*>(GetDlgItem(kTmExtList)); }
    std::string EditText() const;
    void SetEditText(const std::string& text);
    HTREEITEM FindRoot(const std::string& name) const;
    HTREEITEM FindAlias(const std::string& name) const;
    HTREEITEM InsertSorted(const std::string& text, HTREEITEM parent);
    bool IsKnown(const std::string& name) const;
    // The type item of the selection (an alias's parent); null for none.
    HTREEITEM SelectedType() const;
    void OnListSelChange();
    void OnTreeSelChange();
    void OnEditChange();
    void OnRegister();
    void OnAlias();
    void OnDelete();
    void OnChangeSettings();
    void OnCopy();
    void OnPaste();

    bool m_bEditDriving = false;  // the edit selects in the list: the list does not write the edit
    bool m_bListWriting = false;  // the list writes the edit: the edit does not drive the list
};
