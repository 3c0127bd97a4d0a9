// The common dialogs of the class library on Qt's own dialogs (never the desktop's, so tests can drive
// them): the file dialog with filter strings, multiple selection and extra controls under the file
// list, the folder browser, and the enumeration of installed fonts. Paths and texts are Shift-JIS; a
// chosen name that Shift-JIS cannot hold is refused with a message, never turned into another name.
#pragma once

#include <map>
#include <memory>
#include <string>
#include <vector>

#include "platform/base/hooks.h"
#include "platform/base/types.h"

class CWnd;
class QWidget;
class QFileDialog;
struct HDC__;

inline constexpr int MAX_PATH = 260;

struct POSITION__;
using POSITION = POSITION__*;

// ---- Extra controls --------------------------------------------------------------------------------
// The controls a child template adds under the file list, in order. Radio buttons after a group label
// form one group (one of them chosen); a combo box shows its items and keeps the chosen index.
enum class FileDlgCtl { Group, Radio, Check, Combo, Static };

struct FileDlgControl {
    int id;
    FileDlgCtl kind;
    const char* label;                // Shift-JIS; may be null
    std::vector<const char*> items;   // a combo box's items (Shift-JIS)
};

inline constexpr UINT BN_CLICKED_CODE = 0;  // the notification of a clicked button in WM_COMMAND's wParam

struct OPENFILENAME_LITE {
    DWORD Flags = 0;                  // OFN_*
    const char* lpstrTitle = nullptr;      // Shift-JIS; null for the dialog's own title
    const char* lpstrInitialDir = nullptr; // Shift-JIS; null for the current folder
    int nFilterIndex = 1;             // 1-based; the chosen filter after IDOK
};

// ---- The file dialog ---------------------------------------------------------------------------------
class CFileDialog {
public:
    // The open dialog when `openFileDialog`, else the save dialog. `filter` is "Name|*.a;*.b|...||".
    CFileDialog(BOOL openFileDialog, const char* defExt = nullptr, const char* fileName = nullptr,
                DWORD flags = OFN_HIDEREADONLY | OFN_OVERWRITEPROMPT, const char* filter = nullptr,
                CWnd* parent = nullptr);
    virtual ~CFileDialog();
    CFileDialog(const CFileDialog&) = delete;
    CFileDialog& operator=(const CFileDialog&) = delete;

    // The controls added under the file list (the child template).
    void SetExtraControls(std::vector<FileDlgControl> controls);

    // IDOK with a chosen file, else IDCANCEL.
    virtual INT_PTR DoModal();

    std::string GetPathName() const;   // the (first) chosen path
    std::string GetFileName() const;   // its last component
    std::string GetFileExt() const;    // its extension without the dot
    std::string GetFileTitle() const;  // its last component without the extension
    // Every chosen path: the first position, then each path in turn; null after the last.
    POSITION GetStartPosition() const;
    std::string GetNextPathName(POSITION& pos) const;

    // The extra controls, while the dialog runs and, with their last state, after it ended. A check
    // state is 1 (BST_CHECKED) or 0.
    void CheckDlgButton(int id, UINT check);
    UINT IsDlgButtonChecked(int id) const;
    // Checks `id` and unchecks the other radio buttons from `first` to `last`.
    void CheckRadioButton(int first, int last, int id);
    void EnableDlgItem(int id, BOOL enable);
    BOOL IsDlgItemEnabled(int id) const;
    int GetComboCurSel(int id) const;
    void SetComboCurSel(int id, int index);

    // The Qt dialog while DoModal runs; null otherwise.
    QFileDialog* GetQtDialog() const { return m_dialog; }

    OPENFILENAME_LITE m_ofn;

protected:
    // Once the controls exist and before the dialog shows.
    virtual BOOL OnInitDialog() { return TRUE; }
    // A click of an extra button: WM_COMMAND with BN_CLICKED_CODE in the high word and the id.
    virtual BOOL OnCommand(WPARAM wParam, LPARAM lParam) { return FALSE; }
    // The dialog closes (OK or Cancel alike), its controls still there.
    virtual void OnDestroy() {}

private:
    struct Control;
    Control* find(int id) const;
    void buildExtras(QWidget* host);
    void snapshot();

    bool m_open;
    std::string m_defExt, m_fileName, m_filter;
    CWnd* m_parent;
    std::vector<FileDlgControl> m_extraDesc;
    std::vector<std::unique_ptr<Control>> m_controls;
    std::vector<std::string> m_chosen;
    QFileDialog* m_dialog = nullptr;
};

// ---- The folder browser ------------------------------------------------------------------------------
inline constexpr UINT BIF_RETURNONLYFSDIRS = 0x0001;
inline constexpr UINT BIF_RETURNFSANCESTORS = 0x0008;

struct ITEMIDLIST {
    std::string path;  // Shift-JIS
};
using LPITEMIDLIST = ITEMIDLIST*;
using LPCITEMIDLIST = const ITEMIDLIST*;

struct BROWSEINFO {
    HWND hwndOwner = nullptr;
    LPCITEMIDLIST pidlRoot = nullptr;  // the folder to start in; null for the user's home
    char* pszDisplayName = nullptr;    // MAX_PATH bytes for the chosen folder's name; may be null
    const char* lpszTitle = nullptr;   // Shift-JIS
    UINT ulFlags = 0;
    void* lpfn = nullptr;              // no callbacks are made
    LPARAM lParam = 0;
    int iImage = 0;
};

// The chosen folder (release with CoTaskMemFree), or null when cancelled.
LPITEMIDLIST SHBrowseForFolder(BROWSEINFO* info);
// The folder's path into MAX_PATH bytes; FALSE when it does not fit (nothing is written then).
BOOL SHGetPathFromIDList(LPCITEMIDLIST pidl, char* path);
void CoTaskMemFree(void* pidl);

// ---- Installed fonts ---------------------------------------------------------------------------------
inline constexpr DWORD TRUETYPE_FONTTYPE = 0x0004;

// Called once per face and character set; return 0 to stop.
using FONTENUMPROC = int (*)(const LOGFONT* font, const TEXTMETRIC* metrics, DWORD fontType, LPARAM lParam);

// Every installed face (Shift-JIS names) in each character set it covers: SHIFTJIS_CHARSET for faces
// with Japanese, ANSI_CHARSET for faces with Latin. `font` selects: lfCharSet (DEFAULT_CHARSET for all)
// and lfFaceName (empty for every face). Whether a face is fixed-pitch comes from measuring it, in the
// metrics' tmPitchAndFamily and the record's lfPitchAndFamily. The last callback's answer.
int EnumFontFamiliesEx(HDC__* hdc, const LOGFONT* font, FONTENUMPROC proc, LPARAM lParam, DWORD flags = 0);
// The installed face (Shift-JIS) that text in the stored face `face` is drawn with: the face itself when
// it is installed, else the face the fonts map the name to; empty when that face's name cannot be
// carried in Shift-JIS.
std::string InstalledFaceOf(const std::string& face);
