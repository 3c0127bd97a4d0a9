// The tree window's children sorted by a caller's comparison.
#include <algorithm>
#include <string>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

#include "platform/ui/tests/wnd_support.h"
#include "platform/ui/tree/treewnd.h"

namespace {

// Items compare by their data divided by ten, so that 11 and 15 are equal and keep their order.
int ByTens(LPARAM a, LPARAM b, LPARAM) { return static_cast<int>(a / 10) - static_cast<int>(b / 10); }

std::vector<DWORD_PTR> Children(CTreeWnd& tree, HTREEITEM parent) {
    std::vector<DWORD_PTR> data;
    for (HTREEITEM child = tree.GetChildItem(parent); child; child = tree.GetNextSiblingItem(child))
        data.push_back(tree.GetItemData(child));
    return data;
}

// Whatever the order before, the children come out as a stable sort leaves them: children in order,
// one out of place either way (the case a single renamed or added item makes, handled in one pass),
// ties among them, and no order at all.
TEST(TreeSort, ChildrenSortedByACallersComparisonEndAsAStableSortLeavesThem) {
    RecordingWnd frame;
    ASSERT_TRUE(frame.Create("frame", RECT{0, 0, 200, 200}));
    CTreeWnd tree;
    ASSERT_TRUE(tree.Create(WS_CHILD | WS_VISIBLE, RECT{0, 0, 200, 200}, &frame, 1));
    const std::vector<std::vector<DWORD_PTR>> cases = {
        {},
        {30},
        {10, 20, 30, 40},
        {10, 20, 30, 40, 5},
        {45, 10, 20, 30, 40},
        {10, 30, 20, 40, 50},
        {10, 20, 50, 30, 40},
        {11, 21, 22, 12, 31},
        {21, 11, 22, 23, 31},
        {11, 12, 25, 13, 14},
        {40, 30, 20, 10, 0},
        {33, 12, 31, 14, 32, 11},
    };
    for (const std::vector<DWORD_PTR>& order : cases) {
        HTREEITEM parent = tree.InsertItem("parent", 0, 0);
        for (DWORD_PTR data : order) tree.SetItemData(tree.InsertItem(std::to_string(data), 0, 0, parent), data);
        std::vector<DWORD_PTR> expected = order;
        std::stable_sort(expected.begin(), expected.end(),
                         [](DWORD_PTR a, DWORD_PTR b) { return ByTens(static_cast<LPARAM>(a), static_cast<LPARAM>(b), 0) < 0; });
        EXPECT_TRUE(tree.SortChildrenCB(parent, &ByTens, 0));
        EXPECT_EQ(Children(tree, parent), expected) << ::testing::PrintToString(order);
        tree.DeleteItem(parent);
    }
    tree.DestroyWindow();
    frame.DestroyWindow();
}

// One child placed among siblings in order lands where the stable sort of them all would put it,
// also at either end, among ties and under the root.
TEST(TreeSort, AChildPlacedAmongOrderedSiblingsLandsWhereTheSortPutsIt) {
    RecordingWnd frame;
    ASSERT_TRUE(frame.Create("frame", RECT{0, 0, 200, 200}));
    CTreeWnd tree;
    ASSERT_TRUE(tree.Create(WS_CHILD | WS_VISIBLE, RECT{0, 0, 200, 200}, &frame, 1));
    // The children's data, and which of them is out of place.
    const std::vector<std::pair<std::vector<DWORD_PTR>, std::size_t>> rows = {
        {{30}, 0},
        {{50, 10, 20, 30}, 0},
        {{10, 20, 30, 5}, 3},
        {{10, 35, 20, 30, 40}, 1},
        {{11, 12, 15, 13, 21}, 2},
        {{11, 21, 12, 13, 22}, 1},
        {{10, 20, 30, 40}, 2},
    };
    for (const bool root : {false, true}) {
        for (const auto& [order, moved] : rows) {
            HTREEITEM parent = root ? TVI_ROOT : tree.InsertItem("parent", 0, 0);
            std::vector<HTREEITEM> items;
            for (DWORD_PTR data : order) {
                items.push_back(tree.InsertItem(std::to_string(data), 0, 0, parent));
                tree.SetItemData(items.back(), data);
            }
            std::vector<DWORD_PTR> expected = order;
            std::stable_sort(expected.begin(), expected.end(), [](DWORD_PTR a, DWORD_PTR b) {
                return ByTens(static_cast<LPARAM>(a), static_cast<LPARAM>(b), 0) < 0;
            });
            EXPECT_TRUE(tree.PlaceChildCB(items[moved], &ByTens, 0));
            std::vector<DWORD_PTR> got;
            for (HTREEITEM child = root ? tree.GetRootItem() : tree.GetChildItem(parent); child;
                 child = tree.GetNextSiblingItem(child))
                got.push_back(tree.GetItemData(child));
            EXPECT_EQ(got, expected) << ::testing::PrintToString(order) << " root " << root;
            if (root)
                for (HTREEITEM item : items) tree.DeleteItem(item);
            else
                tree.DeleteItem(parent);
        }
    }
    tree.DestroyWindow();
    frame.DestroyWindow();
}

}  // namespace

// Made visible, an item stands in the rows shown, the view scrolled just as far as the item's place in
// the list of every shown row asks: items at each level, under expanded and folded parents (which
// it unfolds), and before, among and after the rows in view, taken in an order that scrolls both ways.
TEST(TreeScroll, AnItemMadeVisibleIsScrolledToItsPlaceAmongTheShownRows) {
    RecordingWnd frame;
    ASSERT_TRUE(frame.Create("frame", RECT{0, 0, 200, 200}));
    CTreeWnd tree;
    // Room for four rows.
    ASSERT_TRUE(tree.Create(WS_CHILD | WS_VISIBLE, RECT{0, 0, 200, 4 * tree.GetItemHeight() + 5}, &frame, 1));
    const int fit = static_cast<int>(tree.GetVisibleCount());
    ASSERT_GE(fit, 1);
    std::vector<HTREEITEM> items;
    for (int top = 0; top < 4; ++top) {
        HTREEITEM parent = tree.InsertItem("top " + std::to_string(top), 0, 0);
        items.push_back(parent);
        for (int child = 0; child < 3; ++child) {
            HTREEITEM item = tree.InsertItem("child", 0, 0, parent);
            items.push_back(item);
            for (int leaf = 0; leaf < child; ++leaf) items.push_back(tree.InsertItem("leaf", 0, 0, item));
            if (child == 1) tree.Expand(item, TVE_EXPAND);
        }
        if (top % 2 == 0) tree.Expand(parent, TVE_EXPAND);
    }
    for (const std::size_t at : {std::size_t{0}, items.size() - 1, std::size_t{5}, std::size_t{1}, std::size_t{12},
                                 std::size_t{20}, std::size_t{3}, std::size_t{17}, std::size_t{8}}) {
        const int before = tree.GetTopRow();
        ASSERT_TRUE(tree.EnsureVisible(items[at]));
        const std::vector<HTREEITEM> rows = tree.VisibleItems();
        const int row = static_cast<int>(std::find(rows.begin(), rows.end(), items[at]) - rows.begin());
        ASSERT_LT(row, static_cast<int>(rows.size())) << "item " << at << " is not shown";
        const int expected = row < before ? row : row >= before + fit ? row - fit + 1 : before;
        EXPECT_EQ(tree.GetTopRow(), expected) << "item " << at;
    }
    tree.DestroyWindow();
    frame.DestroyWindow();
}
