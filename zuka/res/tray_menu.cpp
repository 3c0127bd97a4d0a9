// Menu 169, the menu of the notification-area icon: new document, another copy, open, reopening,
// grep, the recent files, the favourite files, the favourite and recent folders, and leaving.
#include "zuka/app/main_frame.h"

namespace {

enum class TrayItemKind { Item, Separator, Popup };

struct TrayMenuRow {
    TrayItemKind kind;
    UINT id;           // the command; for a popup the command of the list its code fills in
    const char* text;  // Shift-JIS
};

constexpr TrayMenuRow kTrayMenuRows[] = {
    {TrayItemKind::Item, 33003, "\x90\x56\x8b\x4b\x95\xb6\x8f\x91\x8d\xec\x90\xac" /* 新規文書作成 */},
    {TrayItemKind::Item, 33049, "\x95\xca\x82\xccZuka\x82\xf0\x8b\x4e\x93\xae" /* 別のZukaを起動 */},
    {TrayItemKind::Item, 33004, "\x95\xb6\x8f\x91\x82\xf0\x8a\x4a\x82\xad..." /* 文書を開く... */},
    {TrayItemKind::Item, 33026, "\x8f\x49\x97\xb9\x8e\x9e\x83\x68\x83\x4c\x83\x85\x83\x81\x83\x93\x83\x67\x82\xf0\x83\x49\x81\x5b\x83\x76\x83\x93" /* 終了時ドキュメントをオープン */},
    {TrayItemKind::Item, 33005, "grep..." /* grep... */},
    {TrayItemKind::Separator, 0, nullptr},
    {TrayItemKind::Item, 57616, "\x8d\xc5\x8b\xdf\x8e\x67\x82\xc1\x82\xbd\x83\x74\x83\x40\x83\x43\x83\x8b" /* 最近使ったファイル */},
    {TrayItemKind::Separator, 0, nullptr},
    {TrayItemKind::Item, 32885, "\x82\xa8\x8b\x43\x82\xc9\x93\xfc\x82\xe8\xcc\xa7\xb2\xd9" /* お気に入りﾌｧｲﾙ */},
    {TrayItemKind::Separator, 0, nullptr},
    {TrayItemKind::Popup, 33233, "\x82\xa8\x8b\x43\x82\xc9\x93\xfc\x82\xe8\x82\xcc\xc3\xde\xa8\xda\xb8\xc4\xd8" /* お気に入りのﾃﾞｨﾚｸﾄﾘ */},
    {TrayItemKind::Popup, 33027, "\x8d\xc5\x8b\xdf\x82\xcc\x83\x66\x83\x42\x83\x8c\x83\x4e\x83\x67\x83\x8a" /* 最近のディレクトリ */},
    {TrayItemKind::Separator, 0, nullptr},
    {TrayItemKind::Item, 33098, "\x82\xb7\x82\xd7\x82\xc4\x82\xccZuka\x82\xf0\x8f\x49\x97\xb9" /* すべてのZukaを終了 */},
    {TrayItemKind::Item, 33001, "Zuka\x82\xf0\x83\x67\x83\x8c\x83\x43\x82\xa9\x82\xe7\x8d\xed\x8f\x9c" /* Zukaをトレイから削除 */},
};

}  // namespace

BOOL LoadTrayMenu(CMenu& menu) {
    std::vector<MenuItemEntry> items;
    for (const TrayMenuRow& row : kTrayMenuRows) {
        MenuItemEntry item;
        if (row.kind == TrayItemKind::Separator) {
            item.flags = MF_SEPARATOR;
        } else if (row.kind == TrayItemKind::Popup) {
            // The folder lists fill the popup in from the item that stands for them.
            item.flags = MF_POPUP;
            item.text = row.text;
            MenuItemEntry placeholder;
            placeholder.id = row.id;
            placeholder.text = row.text;
            item.submenu.push_back(std::move(placeholder));
        } else {
            item.id = row.id;
            item.text = row.text;
            item.image = CommandImageIndex(row.id);
        }
        items.push_back(std::move(item));
    }
    return menu.CreateFromEntries(items, false);
}
