// The editor's print preview: the class library's preview with a settings button that opens the file
// type's print settings and lays the pages out again in place, the page numbers in the status bar,
// and key presses kept away from the editor while it is shown.
#pragma once

#include "platform/ui/dialogs/dialog.h"
#include "platform/ui/print/preview.h"

inline constexpr UINT kPreviewBarId = 220;
inline constexpr UINT kPreviewAccelId = 221;
inline constexpr int kPreviewAccelCount = 4;
extern const DlgTemplate kPreviewBarTemplate;
extern const ACCEL kPreviewAccelTable[kPreviewAccelCount];

class CZkPreviewView : public CPreviewView {
public:
    static constexpr const char* kClassName = "CZkPreviewView";

    // 58118: one zoom state out; nothing when fully out.
    void OnZoomOut();
    // 58119: the file type's property sheet at its print page, then the pages laid out again.
    void OnPrintSettings();
    // The print view's pages computed again on the preview's job, from the type's settings as they are.
    void RecalcPages(CView* printView);
    // "page %d / %d" or "page %d-%d / %d" in the main window's status bar.
    void OnDisplayPageNumber(UINT page, UINT pagesDisplayed) override;
    // Every key-down aimed at the preview stops here.
    BOOL PreTranslateMessage(MSG* msg) override;

    DECLARE_MESSAGE_MAP()
};
