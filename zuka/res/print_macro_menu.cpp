// Menu 168, the header and footer macros of the per-type sheet's print page.
#include "zuka/app/sheets/type_sheet.h"

const PrintMacroItem g_printMacroMenu[14] = {
    {32965, "&f", "&&f\t\x83t\x83@\x83\x43\x83\x8b\x96\xbc" /* &&f\tファイル名 */},
    {32966, "&F", "&&F\t\x83t\x83\x8b\x83p\x83X" /* &&F\tフルパス */},
    {32975, "&u", "&&u\t\x83t\x83@\x83\x43\x83\x8b\x8dX\x90V\x93\xfa\x95t\x81iyy/mm/dd\x81j" /* &&u\tファイル更新日付（yy/mm/dd） */},
    {32976, "&U", "&&U\t\x83t\x83@\x83\x43\x83\x8b\x8dX\x90V\x93\xfa\x95t\x81iyyyy/mm/dd\x81j" /* &&U\tファイル更新日付（yyyy/mm/dd） */},
    {32977, "&v", "&&v\t\x83t\x83@\x83\x43\x83\x8b\x8dX\x90V\x8e\x9e\x8d\x8f\x81iHH:MM:SS\x81j" /* &&v\tファイル更新時刻（HH:MM:SS） */},
    {32967, "&d", "&&d\t\x88\xf3\x8d\xfc\x93\xfa\x95t\x81iyy/mm/dd\x81j" /* &&d\t印刷日付（yy/mm/dd） */},
    {32968, "&D", "&&D\t\x88\xf3\x8d\xfc\x93\xfa\x95t\x81iyyyy/mm/dd\x81j" /* &&D\t印刷日付（yyyy/mm/dd） */},
    {32969, "&t", "&&t\t\x88\xf3\x8d\xfc\x8e\x9e\x8d\x8f\x81iHH:MM:SS\x81j" /* &&t\t印刷時刻（HH:MM:SS） */},
    {32970, "&p", "&&p\t\x83y\x81[\x83W\x94\xd4\x8d\x86" /* &&p\tページ番号 */},
    {32974, "&P", "&&P\t\x91\x8d\x83y\x81[\x83V\x90\x94" /* &&P\t総ペーシ数 */},
    {0, nullptr, nullptr},
    {32971, "&l", "&&l\t\x8d\xb6\x8a\xf1\x82\xb9" /* &&l\t左寄せ */},
    {32972, "&c", "&&c\t\x92\x86\x89\x9b" /* &&c\t中央 */},
    {32973, "&r", "&&r\t\x89\x45\x8a\xf1\x82\xb9" /* &&r\t右寄せ */},
};
