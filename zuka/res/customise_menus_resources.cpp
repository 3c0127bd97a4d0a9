// The customise sheet's toolbar and menus pages and the menu-item dialog: templates 113, 114 and 165,
// menu 152 (the menu tree's context menu), bitmap 200 (the trees' images, drawn in code) and the
// cursors 132 (a command may drop here) and 169 (it may not).
#include <QColor>
#include <QImage>
#include <QPainter>

#include "platform/ui/commands/menu.h"
#include "platform/ui/input/input.h"
#include "zuka/app/customise/menu_customize_page.h"
#include "zuka/app/customise/menu_item_dialog.h"
#include "zuka/app/customise/toolbar_customize_page.h"
#include "zuka/app/frame/picture_colours.h"

namespace {

constexpr DlgControl kToolbarPageControls[] = {
    {kTbpReset, CtlKind::Button, "\x83\x8a\x83\x5a\x83\x62\x83\x67" /* リセット */, 0, 0},
    {kTbpSave, CtlKind::Button, "\xcc\xa7\xb2\xd9\x95\xdb\x91\xb6" /* ﾌｧｲﾙ保存 */, 0, 0},
    {kTbpLoad, CtlKind::Button, "\xcc\xa7\xb2\xd9\x93\xc7\x8d\x9e" /* ﾌｧｲﾙ読込 */, 0, 0},
};

// The menus page's trees, one dragged onto the other, show about twelve rows to aim at (dialog units).
constexpr int kMenuPageTreeHeight = 100;

constexpr DlgControl kMenuPageControls[] = {
    {-1, CtlKind::Static, "\x83\x81\x83\x6a\x83\x85\x81\x5b" /* メニュー */, 0, 0},
    {kMcpMenuTree, CtlKind::Tree, nullptr, 0, 0, 0, kMenuPageTreeHeight},
    {kMcpAdd, CtlKind::Button, "\x92\xc7\x89\xc1 (&<)" /* 追加 (&<) */, 0, 0},
    {kMcpDelete, CtlKind::Button, "\x8d\xed\x8f\x9c" /* 削除 */, 0, 0},
    {kMcpSeparator, CtlKind::Button, "\x83\x5a\x83\x70\x83\x8c\x81\x5b\x83\x5e" /* セパレータ */, 0, 0},
    {kMcpPopup, CtlKind::Button, "\x83\x7c\x83\x62\x83\x76\x83\x41\x83\x62\x83\x76" /* ポップアップ */, 0, 0},
    {kMcpMoveUp, CtlKind::Button, "\x8f\xe3\x88\xda\x93\xae" /* 上移動 */, 0, 0},
    {kMcpMoveDown, CtlKind::Button, "\x89\xba\x88\xda\x93\xae" /* 下移動 */, 0, 0},
    {kMcpProperties, CtlKind::Button, "\x83\x76\x83\x8d\x83\x70\x83\x65\x83\x42" /* プロパティ */, 0, 0},
    {-1, CtlKind::Static, "\x83\x52\x83\x7d\x83\x93\x83\x68" /* コマンド */, 0, 0},
    {kMcpCommandTree, CtlKind::Tree, nullptr, 0, 0, 0, kMenuPageTreeHeight},
    {-1, CtlKind::Static, "\x83\x52\x83\x7d\x83\x93\x83\x68\x82\xcc\x8a\x54\x97\x76" /* コマンドの概要 */, 0, 0},
    {kMcpPrompt, CtlKind::Edit, nullptr, 0, CTL_READONLY},
    {kMcpHalfWidthKana, CtlKind::Check, "\x94\xbc\x8a\x70\x83\x4a\x83\x69" /* 半角カナ */, 0, 0},
    {kMcpReset, CtlKind::Button, "\x83\x8a\x83\x5a\x83\x62\x83\x67" /* リセット */, 0, 0},
    {kMcpSave, CtlKind::Button, "\xcc\xa7\xb2\xd9\x95\xdb\x91\xb6" /* ﾌｧｲﾙ保存 */, 0, 0},
    {kMcpLoad, CtlKind::Button, "\xcc\xa7\xb2\xd9\x93\xc7\x8d\x9e" /* ﾌｧｲﾙ読込 */, 0, 0},
};

constexpr DlgControl kMenuItemControls[] = {
    {-1, CtlKind::Static, "\xd2\xc6\xad\xb0\x95\xb6\x8e\x9a\x97\xf1\x81\x46" /* ﾒﾆｭｰ文字列： */, 0, 0},
    {kMidText, CtlKind::Edit, nullptr, 0, 0},
    {-1, CtlKind::Static, "\xb1\xb8\xbe\xbd\xb7\xb0\x81\x46" /* ｱｸｾｽｷｰ： */, 0, 0},
    {kMidAccessKey, CtlKind::Edit, nullptr, 0, 0},
    {-1, CtlKind::Static, "\xd2\xc6\xad\xb0\x81\x46" /* ﾒﾆｭｰ： */, 0, 0},
    {kMidCommand, CtlKind::Edit, nullptr, 0, CTL_READONLY},
    {IDOK, CtlKind::Button, "OK", 0, CTL_DEFAULT},
    {IDCANCEL, CtlKind::Button, "\xb7\xac\xdd\xbe\xd9" /* ｷｬﾝｾﾙ */, 0, 0},
};

struct ContextRow {
    UINT id;
    const char* text;  // Shift-JIS
};

constexpr ContextRow kContextRows[] = {
    {kMcmDelete, "\x8d\xed\x8f\x9c" /* 削除 */},
    {kMcmMoveUp, "\x8f\xe3\x88\xda\x93\xae" /* 上移動 */},
    {kMcmMoveDown, "\x89\xba\x88\xda\x93\xae" /* 下移動 */},
    {0, nullptr},
    {kMcmPopup, "\x83\x7c\x83\x62\x83\x76\x83\x41\x83\x62\x83\x76" /* ポップアップ */},
    {kMcmSeparator, "\x83\x5a\x83\x70\x83\x8c\x81\x5b\x83\x5e" /* セパレータ */},
    {0, nullptr},
    {kMcmProperties, "\x83\x76\x83\x8d\x83\x70\x83\x65\x83\x42" /* プロパティ */},
};

const QColor kMask(0, 0, 255);
const QColor kFolder(224, 184, 64);
const QColor kFolderDark(160, 120, 0);
const QColor kMenuBlue(40, 100, 200);

void Folder(QPainter& p, int x, bool open, const QColor& body, const QColor& edge) {
    p.fillRect(x + 1, 3, 6, 2, edge);
    p.fillRect(x + 1, 4, 14, 10, edge);
    p.fillRect(x + 2, 5, 12, 8, body);
    if (open) p.fillRect(x + 3, 7, 12, 6, body.lighter(130));
}

void Key(QPainter& p, int x, const QColor& face) {
    p.fillRect(x + 2, 3, 12, 10, kInk);
    p.fillRect(x + 3, 4, 10, 8, face);
    p.fillRect(x + 3, 10, 10, 2, kShade);
}

}  // namespace

const DlgTemplate g_toolbarPageTemplate{kToolbarPageTemplate, "\xc2\xb0\xd9\xca\xde\xb0" /* ﾂｰﾙﾊﾞｰ */,
                                        kToolbarPageControls};
const DlgTemplate g_menuPageTemplate{kMenuPageTemplate, "\xd2\xc6\xad\xb0" /* ﾒﾆｭｰ */, kMenuPageControls};
const DlgTemplate g_menuItemDlgTemplate{kMenuItemDlgTemplate,
                                        "\x83\x81\x83\x6a\x83\x85\x81\x5b\x83\x76\x83\x8d\x83\x70\x83\x65\x83\x42" /* メニュープロパティ */,
                                        kMenuItemControls};

BOOL LoadCustomiseTreeBitmap(CBitmap& bitmap) {
    constexpr int kCount = kCustomiseTreeImageCount;
    CDC dc;
    if (!dc.CreateCompatibleDC(nullptr) || !bitmap.CreateCompatibleBitmap(&dc, 16 * kCount, 16)) return FALSE;
    QImage& image = *bitmap.image();
    image.fill(kMask);
    QPainter p(&image);
    Folder(p, 0, false, kFolder, kFolderDark);         // 0 a group or menu
    Folder(p, 16, true, kFolder, kFolderDark);         // 1 the same unfolded
    p.fillRect(32 + 3, 2, 10, 12, kInk);               // 2 a command: a page with a mark
    p.fillRect(32 + 4, 3, 8, 10, kPaper);
    p.fillRect(32 + 6, 6, 4, 4, kGreen);
    Key(p, 48, kPaper);                                // 3 a key
    p.fillRect(64 + 2, 4, 12, 8, kInk);                // 4 a menu command: an item bar
    p.fillRect(64 + 3, 5, 10, 6, kPaper);
    p.fillRect(64 + 4, 7, 8, 2, kMenuBlue);
    p.fillRect(80 + 4, 4, 8, 8, kShade);               // 5 the end marker: a grey square
    p.fillRect(80 + 6, 6, 4, 4, kPaper);
    p.fillRect(96 + 1, 7, 14, 2, kInk);                // 6 a separator: a line
    Folder(p, 112, false, kMenuBlue.lighter(160), kMenuBlue);  // 7 a nested popup
    Folder(p, 128, true, kMenuBlue.lighter(160), kMenuBlue);   // 8 the same unfolded
    p.fillRect(144 + 7, 1, 2, 14, kRed);               // 9 a bar break: an upright line
    Key(p, 160, QColor(255, 230, 120));                // 10 a bound key
    return TRUE;
}

BOOL LoadMenuCustomizeContextMenu(CMenu& popup) {
    if (!popup.CreatePopupMenu()) return FALSE;
    for (const ContextRow& row : kContextRows) {
        if (!row.text) popup.AppendMenu(MF_SEPARATOR);
        else popup.AppendMenu(MF_STRING, row.id, row.text);
    }
    return TRUE;
}
