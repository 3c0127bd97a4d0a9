// The customise sheet's toolbar page: a reset of both toolbars to their built-in buttons.
#pragma once

#include "platform/ui/dialogs/propsheet.h"

inline constexpr UINT kToolbarPageTemplate = 113;
inline constexpr int kTbpReset = 1087;
inline constexpr int kTbpSave = 1102;
inline constexpr int kTbpLoad = 1103;

extern const DlgTemplate g_toolbarPageTemplate;

class CToolbarCustomizePage : public CPropertyPage {
public:
    CToolbarCustomizePage();

protected:
    BOOL OnCommand(WPARAM wParam, LPARAM lParam) override;
};
