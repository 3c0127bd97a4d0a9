// The fallback context menu of the view, used when menu definition 2 gives none: its first (only)
// pop-up's items in order.
#include "zuka/view/commands/reserved_words.h"

namespace {

// A row of the pop-up: kSub marks an item of the sub-menu opened by the MF_POPUP row above, kEnd
// closes that sub-menu.
constexpr UINT kSub = 0x10000;
constexpr UINT kEnd = 0x20000;

struct ContextMenuRow {
    UINT flags;
    UINT id;
    const char* text;  // Shift-JIS
};

constexpr ContextMenuRow kContextMenuRows[] = {
    {MF_STRING, 57635, "\x90\xd8\x82\xe8\x8e\xe6\x82\xe8" /* 切り取り */},
    {MF_STRING, 32901, "\x92\xc7\x89\xc1\x90\xd8\x82\xe8\x8e\xe6\x82\xe8" /* 追加切り取り */},
    {MF_STRING, 57634, "\xba\xcb\xdf\xb0" /* ｺﾋﾟｰ */},
    {MF_STRING, 32881, "\x92\xc7\x89\xc1\xba\xcb\xdf\xb0" /* 追加ｺﾋﾟｰ */},
    {MF_STRING, 57637, "\x93\x5c\x82\xe8\x95\x74\x82\xaf" /* 貼り付け */},
    {MF_STRING, 33212, "tofa emf img \x92\xa3\x82\xe8\x95\x74\x82\xaf" /* tofa emf img 張り付け */},
    {MF_SEPARATOR, 0, nullptr},
    {MF_STRING, 33252, "\x8d\xc4\x95\xcf\x8a\xb7" /* 再変換 */},
    {MF_POPUP, 0, "\x95\xb6\x8e\x9a\x95\xcf\x8a\xb7(&X)" /* 文字変換(&X) */},
    {kSub | MF_STRING, 32820, "\x83\x5e\x83\x75 \x81\xa8 \x94\xbc\x8a\x70\x83\x58\x83\x79\x81\x5b\x83\x58(&S)" /* タブ → 半角スペース(&S) */},
    {kSub | MF_STRING, 32821, "\x94\xbc\x8a\x70\x83\x58\x83\x79\x81\x5b\x83\x58 \x81\xa8 \x83\x5e\x83\x75(&T)" /* 半角スペース → タブ(&T) */},
    {kSub | MF_STRING, 32834, "\x91\x53\x8a\x70\x83\x58\x83\x79\x81\x5b\x83\x58 \x81\xa8 \x94\xbc\x8a\x70\x83\x58\x83\x79\x81\x5b\x83\x58(&A)" /* 全角スペース → 半角スペース(&A) */},
    {kSub | MF_STRING, 32835, "\x94\xbc\x8a\x70\x83\x58\x83\x79\x81\x5b\x83\x58 \x81\xa8 \x91\x53\x8a\x70\x83\x58\x83\x79\x81\x5b\x83\x58(&E)" /* 半角スペース → 全角スペース(&E) */},
    {kSub | MF_SEPARATOR, 0, nullptr},
    {kSub | MF_STRING, 32824, "\x94\xbc\x8a\x70\x83\x4a\x83\x5e\x83\x4a\x83\x69 \x81\xa8 \x91\x53\x8a\x70\x83\x4a\x83\x5e\x83\x4a\x83\x69(&B)" /* 半角カタカナ → 全角カタカナ(&B) */},
    {kSub | MF_STRING, 32825, "\x91\x53\x8a\x70\x83\x4a\x83\x5e\x83\x4a\x83\x69 \x81\xa8 \x94\xbc\x8a\x70\x83\x4a\x83\x5e\x83\x4a\x83\x69(&C)" /* 全角カタカナ → 半角カタカナ(&C) */},
    {kSub | MF_STRING, 32822, "\x83\x4a\x83\x5e\x83\x4a\x83\x69 \x81\xa8 \x82\xd0\x82\xe7\x82\xaa\x82\xc8(&H)" /* カタカナ → ひらがな(&H) */},
    {kSub | MF_STRING, 32823, "\x82\xd0\x82\xe7\x82\xaa\x82\xc8 \x81\xa8 \x83\x4a\x83\x5e\x83\x4a\x83\x69(&K)" /* ひらがな → カタカナ(&K) */},
    {kSub | MF_STRING, 32836, "\x94\xbc\x8a\x70\x95\xb6\x8e\x9a \x81\xa8 \x91\x53\x8a\x70\x95\xb6\x8e\x9a(&Z)" /* 半角文字 → 全角文字(&Z) */},
    {kSub | MF_STRING, 32837, "\x91\x53\x8a\x70\x95\xb6\x8e\x9a \x81\xa8 \x94\xbc\x8a\x70\x95\xb6\x8e\x9a(&H)" /* 全角文字 → 半角文字(&H) */},
    {kSub | MF_STRING, 32830, "\x89\x70\x8f\xac\x95\xb6\x8e\x9a \x81\xa8 \x89\x70\x91\xe5\x95\xb6\x8e\x9a(&U)" /* 英小文字 → 英大文字(&U) */},
    {kSub | MF_STRING, 32831, "\x89\x70\x91\xe5\x95\xb6\x8e\x9a \x81\xa8 \x89\x70\x8f\xac\x95\xb6\x8e\x9a(&L)" /* 英大文字 → 英小文字(&L) */},
    {kSub | MF_SEPARATOR, 0, nullptr},
    {kSub | MF_STRING, 32832, "< > && \x81\xa8 &&lt; &&gt; &&amp; (&M)" /* < > && → &&lt; &&gt; &&amp; (&M) */},
    {kSub | MF_STRING, 32833, "&&lt; &&gt; &&amp; \x81\xa8 < > && (&N)" /* &&lt; &&gt; &&amp; → < > && (&N) */},
    {kEnd, 0, nullptr},
    {MF_POPUP, 0, "\x93\xfc\x97\xcd(&I)" /* 入力(&I) */},
    {kSub | MF_STRING, 32817, "\x91\x53\x8a\x70\x8b\xf3\x94\x92(&S)\tF11" /* 全角空白(&S)\tF11 */},
    {kSub | MF_STRING, 32872, "\x94\xbc\x8a\x70\x8b\xf3\x94\x92(&S)\tShift+F11" /* 半角空白(&S)\tShift+F11 */},
    {kSub | MF_STRING, 32818, "\x8d\x73\x93\xaa\x82\xc9\x95\xb6\x8e\x9a\x93\xfc\x97\xcd(&B)" /* 行頭に文字入力(&B) */},
    {kSub | MF_STRING, 32819, "\x8d\x73\x96\x96\x82\xc9\x95\xb6\x8e\x9a\x93\xfc\x97\xcd(&E)" /* 行末に文字入力(&E) */},
    {kSub | MF_SEPARATOR, 0, nullptr},
    {kSub | MF_STRING, 32843, "\x8d\xa1\x93\xfa\x82\xcc\x93\xfa\x95\x74(&D)" /* 今日の日付(&D) */},
    {kSub | MF_STRING, 32845, "1" /* 1 */},
    {kSub | MF_STRING, 32846, "2" /* 2 */},
    {kSub | MF_STRING, 32847, "3" /* 3 */},
    {kSub | MF_STRING, 32844, "\x8c\xbb\x8d\xdd\x82\xcc\x8e\x9e\x8d\x8f(&T)" /* 現在の時刻(&T) */},
    {kEnd, 0, nullptr},
    {MF_POPUP, 0, "\x92\x5a\x95\xb6(&S)" /* 短文(&S) */},
    {kSub | MF_STRING, 32853, "1\tAlt+1" /* 1\tAlt+1 */},
    {kSub | MF_STRING, 32854, "2\tAlt+2" /* 2\tAlt+2 */},
    {kSub | MF_STRING, 32855, "3\tAlt+3" /* 3\tAlt+3 */},
    {kSub | MF_STRING, 32856, "4\tAlt+4" /* 4\tAlt+4 */},
    {kSub | MF_STRING, 32857, "5\tAlt+5" /* 5\tAlt+5 */},
    {kSub | MF_STRING, 32858, "6\tAlt+6" /* 6\tAlt+6 */},
    {kSub | MF_STRING, 32859, "7\tAlt+7" /* 7\tAlt+7 */},
    {kSub | MF_STRING, 32860, "8\tAlt+8" /* 8\tAlt+8 */},
    {kSub | MF_STRING, 32861, "9\tAlt+9" /* 9\tAlt+9 */},
    {kSub | MF_STRING, 32862, "0\tAlt+0" /* 0\tAlt+0 */},
    {kEnd, 0, nullptr},
    {MF_POPUP, 0, "\x8d\x73\x8f\x87\x8f\x98(&O)" /* 行順序(&O) */},
    {kSub | MF_STRING, 32848, "\x8f\xb8\x8f\x87\x82\xc9\x83\x5c\x81\x5b\x83\x67(&S)" /* 昇順にソート(&S) */},
    {kSub | MF_STRING, 32849, "\x8d\x7e\x8f\x87\x82\xc9\x83\x5c\x81\x5b\x83\x67(&D)" /* 降順にソート(&D) */},
    {kSub | MF_STRING, 32850, "\x94\xbd\x93\x5d(&R)" /* 反転(&R) */},
    {kEnd, 0, nullptr},
    {MF_SEPARATOR, 0, nullptr},
    {MF_STRING, 33154, "\x8a\x4f\x95\x94\x83\x77\x83\x8b\x83\x76" /* 外部ヘルプ */},
    {MF_STRING, 32783, "\x95\xb6\x8e\x9a\x83\x52\x81\x5b\x83\x68\x83\x5f\x83\x93\x83\x76..." /* 文字コードダンプ... */},
    {MF_STRING, 32791, "\x83\x76\x83\x8d\x83\x70\x83\x65\x83\x42\x83\x56\x81\x5b\x83\x67...\tF8" /* プロパティシート...\tF8 */},
};

}  // namespace

const std::vector<MenuItemEntry>& FallbackContextMenu() {
    static const std::vector<MenuItemEntry> items = [] {
        std::vector<MenuItemEntry> out;
        for (const ContextMenuRow& row : kContextMenuRows) {
            if (row.flags & kEnd) continue;
            MenuItemEntry item;
            item.flags = row.flags & ~kSub;
            item.id = row.id;
            if (row.text) item.text = row.text;
            if (row.flags & kSub) out.back().submenu.push_back(item);
            else out.push_back(item);
        }
        return out;
    }();
    return items;
}
