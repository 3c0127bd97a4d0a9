// The constant command, key-name, default-key and menu tables hang together, and the look-ups over
// them find what the key and menu definition files and the customisation sheet ask for.
#include "zuka/settings/command_catalogue.h"

#include <gtest/gtest.h>

#include <functional>
#include <map>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "zkutil/zkutil.h"

namespace {

// Every lead byte is followed by a valid trail byte: a lost or split escape would break this.
bool IsWholeShiftJis(const char* s) {
    // If a lead byte stands last, the step inside the condition lands on the closing zero, which
    // is no valid trail byte, so the function returns before the loop can run past the end. The
    // bytes are read as unsigned because lead bytes lie above 0x7F.
    for (const unsigned char* p = reinterpret_cast<const unsigned char*>(s); *p; ++p) {
        if (isDBCSLeadByte(*p) && !isDBCSSecondByte(*++p)) return false;
    }
    return true;
}

// The table carries no length; it ends at a row whose three fields are all zero. A row with just
// one or two zero fields still counts.
int CountAccel() {
    int n = 0;
    while (g_defaultAccelTable[n].fVirt != 0 || g_defaultAccelTable[n].key != 0 || g_defaultAccelTable[n].cmd != 0) ++n;
    return n;
}

// Visits a popup's own row first and then the rows inside it, so callers see the whole tree in
// table order. A null table is an empty menu.
void WalkMenu(const MenuDefRow* rows, const std::function<void(const MenuDefRow&)>& visit) {
    // A separator has neither id nor access key, so the end test has to look at the type as well.
    for (; rows && (rows->type != 0 || rows->id != 0 || rows->accessKey != 0); ++rows) {
        visit(*rows);
        if (rows->type == kMenuPopup) WalkMenu(rows->rows, visit);
    }
}

TEST(CommandCatalogue, GroupsHoldTheirRowsAndEveryNameFindsItsRow) {
    // Adding or removing a command means changing its group's number here and the total of 337
    // below. The numbers also fix the valid row references: a group of 3 has rows 0 to 2.
    const int rowCounts[kCommandGroupCount] = {37, 42, 21, 36, 10, 27, 16, 15, 16, 31, 27, 3, 36, 20};
    std::map<std::uint32_t, int> seen;  // id -> occurrences
    int total = 0;
    for (int g = 0; g < kCommandGroupCount; ++g) {
        SCOPED_TRACE(g);
        ASSERT_NE(g_commandGroups[g].rows, nullptr);
        ASSERT_NE(g_commandGroups[g].name, nullptr);
        EXPECT_TRUE(IsWholeShiftJis(g_commandGroups[g].name));
        int n = 0;
        // Catches an id repeated within one group, while seen counts across all groups.
        std::set<std::uint32_t> inGroup;
        for (const CommandDef* row = g_commandGroups[g].rows; row->id != 0; ++row, ++n) {
            EXPECT_TRUE(inGroup.insert(row->id).second) << "id twice in one group: " << row->id;
            EXPECT_LE(row->imageIndex, 33u) << row->id;
            ASSERT_NE(row->name, nullptr);
            EXPECT_NE(row->name[0], '\0') << row->id;
            EXPECT_TRUE(IsWholeShiftJis(row->name)) << row->id;
            // Names are how key and menu files refer to commands, so each must lead back to its id.
            const CommandDef* byName = FindCommandByName(row->name);
            ASSERT_NE(byName, nullptr) << row->id;
            // Compares ids and not row addresses, because a command listed in two groups is found
            // at its first place from both.
            EXPECT_EQ(byName->id, row->id) << row->name;
            ++seen[row->id];
        }
        EXPECT_EQ(n, rowCounts[g]);
        // After counting, n is the index of the end row, which must have no name either.
        EXPECT_EQ(g_commandGroups[g].rows[n].name, nullptr);
        total += n;
    }
    // The group table has one entry more than the count, with null pointers, for loops that run
    // without the count.
    EXPECT_EQ(g_commandGroups[kCommandGroupCount].rows, nullptr);
    EXPECT_EQ(g_commandGroups[kCommandGroupCount].name, nullptr);
    EXPECT_EQ(total, 337);
    // The command list stands both with the menus and scripts and with the other commands.
    for (const auto& [id, count] : seen) EXPECT_EQ(count, id == 32949 ? 2 : 1) << id;
}

TEST(CommandCatalogue, ReferencesAndIdsLookUpTheFirstRow) {
    // A reference holds the group in its high byte and the row in its low byte: 0x0D13 is group
    // 13, row 19. Reference 0 is valid, group 0 and row 0, so a failed look-up needs kNoCommandRef
    // instead.
    const std::pair<std::uint32_t, std::uint16_t> refs[] = {
        {57600, 0x0000}, {33230, 0x0D13}, {32949, 0x0C00}, {205, 0x0D10}, {1, kNoCommandRef}, {0, kNoCommandRef}};
    for (const auto& [id, ref] : refs) EXPECT_EQ(GetCommandRef(id), ref) << id;

    EXPECT_EQ(GetCommandIdByRef(0x0D13), 33230u);
    EXPECT_EQ(GetCommandIdByRef(0x0B02), 32873u);
    // 0x0E00 names group 14, one past the last. 0x0B03, 0x0D14 and 0x0025 name the end rows of
    // groups with 3, 20 and 37 commands, which must not pass for commands. The other two lie far
    // outside.
    for (std::uint16_t bad : {0x0E00, 0xFF00, 0xFFFF, 0x0B03, 0x0D14, 0x0025}) {
        EXPECT_EQ(GetCommandIdByRef(bad), 0u) << std::hex << bad;
        EXPECT_EQ(GetCommandEntryByRef(bad), nullptr) << std::hex << bad;
    }
    // Every valid reference round-trips, except the second place of a command listed twice.
    for (int g = 0; g < kCommandGroupCount; ++g) {
        for (int r = 0; g_commandGroups[g].rows[r].id != 0; ++r) {
            const auto ref = static_cast<std::uint16_t>(g << 8 | r);
            // Compares addresses: the look-up must hand out the table's own row.
            ASSERT_EQ(GetCommandEntryByRef(ref), &g_commandGroups[g].rows[r]);
            // From its second place this command's id leads back to 0x0C00, its first place, so
            // the round trip cannot hold there.
            if (GetCommandIdByRef(ref) != 32949) {
                EXPECT_EQ(GetCommandRef(GetCommandIdByRef(ref)), ref);
            }
        }
    }

    // Starts at a value that is no group, so that both results below must have been written by the
    // call. A miss sets the group to -1.
    int group = 99;
    const CommandDef* def = FindCommand(32949, group);
    ASSERT_NE(def, nullptr);
    EXPECT_EQ(group, 12);
    EXPECT_STREQ(def->name, "\x83\x52\x83\x7d\x83\x93\x83\x68\x88\xea\x97\x97" /* コマンド一覧 */);
    EXPECT_EQ(FindCommand(1, group), nullptr);
    EXPECT_EQ(group, -1);
    // Both sides are pointers, so this checks that the name comes from the table itself, at the
    // place 0x0D13 refers to.
    EXPECT_EQ(GetCommandName(33230), g_commandGroups[13].rows[19].name);
    EXPECT_EQ(GetCommandName(2), nullptr);
}

TEST(CommandCatalogue, NamesMatchWholeAndExactly) {
    const CommandDef* def = FindCommandByName("\x90\x56\x8b\x4b\x8d\xec\x90\xac" /* 新規作成 */);
    ASSERT_NE(def, nullptr);
    EXPECT_EQ(def->id, 57600u);
    EXPECT_EQ(def->imageIndex, 1u);
    // A trailing blank, a leading part of a name and a different case must each miss; a looser
    // match could bind a key to the wrong command.
    EXPECT_EQ(FindCommandByName("\x90\x56\x8b\x4b\x8d\xec\x90\xac " /* 新規作成 + blank */), nullptr);
    EXPECT_EQ(FindCommandByName("\x90\x56\x8b\x4b" /* 新規 */), nullptr);
    EXPECT_EQ(FindCommandByName("one point tips"), nullptr);
    ASSERT_NE(FindCommandByName("One Point Tips"), nullptr);
    EXPECT_EQ(FindCommandByName("One Point Tips")->id, 205u);
    EXPECT_EQ(FindCommandByName(""), nullptr);
    EXPECT_EQ(FindCommandByName(nullptr), nullptr);
}

TEST(KeyNames, GroupsHoldDistinctKeysAndNames) {
    const int rowCounts[kKeyNameGroupCount] = {12, 15, 26, 10, 32, 15};
    // A key is known by flag and code together, since one code can stand for two keys: 0x21 is "!"
    // with flag 0 and PageUp with flag 1.
    std::set<std::pair<int, int>> keys;
    int total = 0;
    for (int g = 0; g < kKeyNameGroupCount; ++g) {
        SCOPED_TRACE(g);
        ASSERT_NE(g_keyNameGroups[g].rows, nullptr);
        EXPECT_TRUE(IsWholeShiftJis(g_keyNameGroups[g].name));
        int n = 0;
        for (const KeyNameDef* row = g_keyNameGroups[g].rows; row->code != 0; ++row, ++n) {
            EXPECT_LE(row->flag, 1);
            EXPECT_TRUE(keys.insert({row->flag, row->code}).second) << row->name;
            // Key files name keys by these texts, so each must lead back to its own row.
            EXPECT_EQ(FindKeyByName(row->name), row) << row->name;
        }
        EXPECT_EQ(n, rowCounts[g]);
        total += n;
    }
    EXPECT_EQ(g_keyNameGroups[kKeyNameGroupCount].rows, nullptr);
    EXPECT_EQ(total, 110);
}

TEST(KeyNames, LookUpsByCodeAndByName) {
    EXPECT_STREQ(FindKeyName(0, 0x21), "!");
    EXPECT_STREQ(FindKeyName(1, 0x21), "PageUp");
    EXPECT_STREQ(FindKeyName(0, 0x22), "\"");
    // Two keys that could both be called backslash: the second has the full-width character as its
    // name, so that each name still leads to one key.
    EXPECT_STREQ(FindKeyName(1, 0xDC), "\\");
    EXPECT_STREQ(FindKeyName(1, 0xE2), "\x81\x5f" /* ＼ */);
    EXPECT_STREQ(FindKeyName(1, 0x6A), "TK_*");
    EXPECT_EQ(FindKeyName(1, 0x07), nullptr);
    // Code 0 marks the end of a group's rows and must not be found as a key.
    EXPECT_EQ(FindKeyName(0, 0), nullptr);
    ASSERT_NE(FindKeyByName("F12"), nullptr);
    EXPECT_EQ(FindKeyByName("F12")->code, 0x7B);
    EXPECT_EQ(FindKeyByName("f12"), nullptr);
    EXPECT_EQ(FindKeyByName(nullptr), nullptr);

    struct Case {
        std::uint8_t fVirt;
        std::uint16_t key;
        const char* text;
    };
    // Bit 0x10 gives Alt, 8 gives Ctrl and 4 gives Shift, written in that order. Bit 1 selects the
    // virtual keys, and bit 2 adds nothing to the text. So 0x13 with 0x41 is 0x10 + 2 + 1,
    // "Alt+A". A key without a name still gets its modifiers, as the last row shows.
    const Case cases[] = {
        {0x1F, 0x70, "Alt+Ctrl+Shift+F1"},
        {0x0B, 0xBC, "Ctrl+,"},
        {0x13, 0x41, "Alt+A"},
        {0x08, 0x21, "Ctrl+!"},        // a character key: the virtual-key flag is clear
        {0x03, 0x07, ""},              // a key without a name
        {0x07, 0x07, "Shift+"},
    };
    for (const Case& c : cases) {
        // Filled beforehand to show that the call replaces the text instead of adding to it, even
        // when the result is empty.
        std::string text = "stale";
        GetKeyName(c.fVirt, c.key, text);
        EXPECT_EQ(text, c.text) << std::hex << int(c.fVirt) << " " << c.key;
    }
}

TEST(DefaultKeys, EveryEntryIsAnamedVirtualKeyBoundOnceToACataloguedCommand) {
    // 185 rows were given; a second "Ctrl+," row (to 33251) lost its key name and is left out.
    EXPECT_EQ(CountAccel(), 184);
    // Keyed by modifiers and key together, so the same key may be bound again with other
    // modifiers.
    std::map<std::pair<int, int>, int> bound;
    for (int i = 0; i < CountAccel(); ++i) {
        const ACCEL& a = g_defaultAccelTable[i];
        SCOPED_TRACE(i);
        EXPECT_EQ(a.fVirt & kVirt, kVirt);
        // No bit beyond the virtual-key ones and the three modifiers may be set.
        EXPECT_EQ(a.fVirt & ~(kVirt | FSHIFT | FCONTROL | FALT), 0);
        EXPECT_NE(FindKeyName(1, a.key), nullptr) << std::hex << a.key;
        EXPECT_NE(GetCommandName(a.cmd), nullptr) << a.cmd;
        // One command per key, so that sorting by key gives the same table whatever the sort.
        EXPECT_TRUE(bound.emplace(std::make_pair(a.fVirt, a.key), a.cmd).second)
            << std::hex << int(a.fVirt) << " " << a.key;
    }
    EXPECT_EQ(bound.at({kVirt | FCONTROL, 0xBC}), 33188);
    for (const auto& [key, cmd] : bound) EXPECT_NE(cmd, 33251);
    EXPECT_EQ(bound.at({kVirt | FCONTROL, 0x41}), 32790);               // Ctrl+A: select all
    EXPECT_EQ(bound.at({kVirt | FALT | FCONTROL | FSHIFT, 0x75}), 33149);  // Alt+Ctrl+Shift+F6
    EXPECT_EQ(bound.at({kVirt, 0x22}), 32924);                          // PageDown
    // Pins the last row too, so that a table cut short or reordered at its end shows up.
    const ACCEL& last = g_defaultAccelTable[CountAccel() - 1];
    EXPECT_EQ(last.fVirt, kVirt | FSHIFT);
    EXPECT_EQ(last.key, 0x21);
    EXPECT_EQ(last.cmd, 33059);
}

TEST(DefaultMenus, ThirteenDefinitionsOfCataloguedCommands) {
    // Five definitions have rows; the other eight are empty and must have a null pointer for their
    // rows, as the check below the count demands.
    const int topCounts[kMenuDefCount] = {9, 3, 22, 15, 20, 0, 0, 0, 0, 0, 0, 0, 0};
    for (int d = 0; d < kMenuDefCount; ++d) {
        SCOPED_TRACE(d);
        const MenuDefRow& def = g_defaultMenuRows[d];
        EXPECT_EQ(def.type, kMenuPopup);
        ASSERT_NE(def.text, nullptr);
        EXPECT_TRUE(IsWholeShiftJis(def.text));
        int n = 0;
        // The bitwise "or" binds tighter than "&&", so the loop runs while the pointer is set and
        // the row is not all zero.
        for (const MenuDefRow* r = def.rows; r && r->type | r->id | r->accessKey; ++r) ++n;
        EXPECT_EQ(n, topCounts[d]);
        EXPECT_EQ(def.rows == nullptr, topCounts[d] == 0);
        WalkMenu(def.rows, [](const MenuDefRow& row) {
            // An item has only an id, which must have a name in the catalogue, and no text. A
            // popup is the reverse: its own text and no id.
            switch (row.type) {
                case kMenuItem:
                    EXPECT_NE(GetCommandName(row.id), nullptr) << row.id;
                    EXPECT_EQ(row.text, nullptr);
                    break;
                case kMenuPopup:
                    ASSERT_NE(row.text, nullptr);
                    EXPECT_TRUE(IsWholeShiftJis(row.text));
                    EXPECT_EQ(row.id, 0u);
                    break;
                case kMenuSeparator:
                    EXPECT_EQ(row.id | row.accessKey, 0u);
                    break;
                default:
                    ADD_FAILURE() << "row type " << row.type;
            }
            // Access keys stay in the ASCII range, so one never equals the lead byte of a
            // double-byte character.
            EXPECT_LT(row.accessKey, 0x80);
        });
    }
    const MenuDefRow& end = g_defaultMenuRows[kMenuDefCount];
    EXPECT_EQ(end.type | end.accessKey | end.id, 0u);
    EXPECT_EQ(end.rows, nullptr);

    // The main menu's file menu opens with "new" on N; its reload popup holds six codes.
    const MenuDefRow* file = &g_defaultMenuRows[0].rows[0];
    EXPECT_EQ(file->accessKey, 'F');
    EXPECT_EQ(file->rows[0].accessKey, 'N');
    EXPECT_EQ(file->rows[0].id, 57600u);
    // The index counts each row of the file menu, so a row put in above the popup moves it and
    // this number must follow.
    const MenuDefRow& reload = file->rows[10];
    ASSERT_EQ(reload.type, kMenuPopup);
    EXPECT_EQ(reload.accessKey, 'R');
    std::vector<std::uint32_t> ids;
    // The walk keeps the table's order, so the comparison below checks the order of the ids too. A
    // separator would show up in the list as 0.
    WalkMenu(reload.rows, [&](const MenuDefRow& r) { ids.push_back(r.id); });
    EXPECT_EQ(ids, (std::vector<std::uint32_t>{33104, 33105, 33106, 33107, 33220, 33226}));
    // Access keys may be brackets and backslashes: the edit menu's jumps use them.
    std::vector<std::uint16_t> keys;
    // Popups and separators have id 0 and fall outside this range. The keys are collected in menu
    // order, which need not be the order of the ids.
    WalkMenu(g_defaultMenuRows[0].rows[1].rows, [&](const MenuDefRow& r) {
        if (r.id >= 33118 && r.id <= 33121) keys.push_back(r.accessKey);
    });
    EXPECT_EQ(keys, (std::vector<std::uint16_t>{']', '^', '\\', '['}));
}

}  // namespace
