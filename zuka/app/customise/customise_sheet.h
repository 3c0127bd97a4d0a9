// The customise sheet (command 32902): the keys, toolbar and menu pages. The command fills the sheet from the application
// before it runs; on OK the application takes the key table, the menu set and the half-width-kana box
// (CZukaApp::ApplyCustomize); on Cancel all of it is dropped.
#pragma once

#include <memory>
#include <vector>

#include "platform/ui/dialogs/propsheet.h"
#include "zuka/app/customise/key_customize_page.h"
#include "zuka/app/customise/menu_customize_page.h"
#include "zuka/app/customise/toolbar_customize_page.h"
#include "zuka/settings/menu_def.h"

// String 111 and what the sheet adds to it while it runs.
inline constexpr const char* kCustomizeSheetCaption = "\xb6\xbd\xc0\xcf\xb2\xbd\xde" /* ｶｽﾀﾏｲｽﾞ */;
inline constexpr const char* kCustomizeSheetDropHint =
    "\x20\x28\xba\xcf\xdd\xc4\xde\x82\xf0\xb7\xb0\x82\xdc\x82\xbd\x82\xcd\xd2\xc6\xad\xb0\x82\xc9\xc4\xde\xdb\xaf\xcc"
    "\xdf\x82\xb5\x82\xdc\x82\xb7\x29" /*  (ｺﾏﾝﾄﾞをｷｰまたはﾒﾆｭｰにﾄﾞﾛｯﾌﾟします) */;

class CCustomizePropertySheet : public CPropertySheet {
public:
    explicit CCustomizePropertySheet(CWnd* parent = nullptr);
    ~CCustomizePropertySheet() override;

    // The menus the sheet edits and the half-width-kana box (appOptions 0x1).
    CMenuDefSet m_menus;
    BOOL m_halfWidthKana = FALSE;
    CKeyCustomizePage m_keys;
    CToolbarCustomizePage m_toolbars;
    // Edits m_menus; its half-width-kana box starts from m_halfWidthKana and is what OK applies.
    CMenuCustomizePage m_menuPage;

    // The help topic of each page, by index: keys, toolbars, menus.
    static constexpr int kHelpTopicCount = 3;
    static const char* const kHelpTopics[kHelpTopicCount];

protected:
    BOOL OnInitDialog() override;
    void OnHelp() override;
};
