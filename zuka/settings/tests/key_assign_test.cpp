// The key-assignment table: its growth and edits, the arrow-key map, the key found for a command and the
// sort order; and its stored forms in a fresh hive: the registry, the key file byte for byte, and the
// lines of a settings text with bad lines all listed and nothing changed.
#include "zuka/settings/key_assign.h"
#include "zuka/settings/menu_def.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <string>
#include <vector>

#include "fresh_hive.h"
#include "platform/base/registry.h"
#include "settings_samples.h"
#include "platform/base/testhooks.h"
#include "zuka/settings/app_options.h"
#include "zuka/settings/command_catalogue.h"

// Entries compare by their fields; the pad byte is never set.
static bool operator==(const ACCEL& a, const ACCEL& b) {
    return a.fVirt == b.fVirt && a.key == b.key && a.cmd == b.cmd;
}

namespace {

using settingstest::FreshKeyTest;
using settingstest::HomePath;
using settingstest::ReadFile;
using settingstest::WriteFile;

// Names are written as Shift-JIS bytes. In the key files below, kHelp is the name of command 33155
// and kFind that of 57636.
constexpr const char* kHelp = "\x83\x77\x83\x8b\x83\x76" /* ヘルプ */;
constexpr const char* kBadContents = "\x95\x73\x90\xb3\x82\xc8\x93\xe0\x97\x65\x82\xc5\x82\xb7\x81\x42" /* 不正な内容です。 */;
constexpr const char* kNotKeyFile =
    "\x5a\x75\x6b\x61\x82\xcc\x83\x4c\x81\x5b\x92\xe8\x8b\x60\x83\x74\x83\x40\x83\x43\x83\x8b\x82\xc5\x82\xcd"
    "\x82\xa0\x82\xe8\x82\xdc\x82\xb9\x82\xf1\x81\x42" /* Zukaのキー定義ファイルではありません。 */;
constexpr const char* kFind = "\x8c\x9f\x8d\xf5..." /* 検索... */;
// An entry for this command makes its key act as VK_LEFT in the arrow-key map; 32911 and 32912
// below give VK_RIGHT and VK_UP.
constexpr WORD kCursorLeft = 32910;

// Copies in table order, so comparing two results checks the order of the entries as well as their
// contents.
std::vector<ACCEL> EntriesOf(const CKeyAssignTable& table) {
    return std::vector<ACCEL>(table.Entries(), table.Entries() + table.Count());
}

// The default table carries no count: it ends at the first entry whose three fields are all zero.
// An entry with any one field set still counts.
int DefaultCount() {
    int n = 0;
    while (g_defaultAccelTable[n].fVirt || g_defaultAccelTable[n].key || g_defaultAccelTable[n].cmd) ++n;
    return n;
}

std::string KeyFile(const std::string& body) {
    return std::string(kKeyFileHeader) + "\r\n# Created: 26/01/02 03:04:05\r\n\r\n" + body;
}

TEST(KeyAssignTable, GrowsByEightAndAssignMakesRoomForEightMore) {
    CKeyAssignTable table(16);
    for (WORD k = 0; k < 16; ++k) table.Add(kVirt, 0x41 + k, 33155);
    EXPECT_EQ(table.Capacity(), 16);
    // The seventeenth entry finds all 16 places taken, and the array grows by 8 to 24.
    table.Add(kVirt, 0x70, 33155);
    EXPECT_EQ(table.Capacity(), 24);
    EXPECT_EQ(table.Count(), 17);

    CKeyAssignTable other(16);
    std::vector<ACCEL> twenty(20, ACCEL{kVirt, 0x70, 33155});
    // Assign sizes the new array from the incoming count, not from the old capacity: 20 + 8 = 28.
    other.Assign(twenty.data(), 20);
    EXPECT_EQ(other.Capacity(), 28);
    EXPECT_EQ(other.Count(), 20);

    // Assigning a table its own entries while the array is replaced must not read the freed array.
    CKeyAssignTable self(2);
    self.Add(kVirt, 0x70, 33155);
    self.Add(kVirt, 0x71, 57636);
    // The two entries would fit the present capacity of 2, yet the array is replaced by one of 2 +
    // 8 = 10. The source pointer lies in the old array, so the entries must be copied out before
    // it goes.
    self.Assign(self.Entries(), self.Count());
    EXPECT_EQ(self.Capacity(), 10);
    ASSERT_EQ(self.Count(), 2);
    EXPECT_EQ(self[1].cmd, 57636);
}

TEST(KeyAssignTable, EditsTouchOnlyTheEntryForTheKey) {
    CKeyAssignTable table(16);
    table.Add(kVirt, 0x70, 33155);
    table.Add(kVirt | FCONTROL, 0x70, 57636);
    // Flags and key together identify an entry. Plain F1 is already there and gets a new command
    // in place, while Shift+F1 below matches nothing and is appended as a third entry.
    table.SetKey(kVirt, 0x70, 57636);
    EXPECT_EQ(table.Count(), 2);
    EXPECT_EQ(table.GetCommandForKey(kVirt, 0x70), 57636);
    EXPECT_EQ(table.GetCommandForKey(kVirt | FCONTROL, 0x70), 57636);
    table.SetKey(kVirt | FSHIFT, 0x70, 33155);
    EXPECT_EQ(table.Count(), 3);

    // The result is the index the removed entry had, or -1 when no entry has exactly these flags
    // and this key. Alt+F1 is not bound, so plain F1 must stay.
    EXPECT_EQ(table.RemoveKey(kVirt | FALT, 0x70), -1);
    EXPECT_EQ(table.Count(), 3);
    EXPECT_EQ(table.RemoveKey(kVirt, 0x70), 0);
    ASSERT_EQ(table.Count(), 2);
    // The later entries move down to close the gap: Ctrl+F1 is now at 0 and Shift+F1 at 1. The
    // checks below rely on these positions.
    EXPECT_EQ(table[0].fVirt, kVirt | FCONTROL);
    EXPECT_EQ(table.FindKey(kVirt, 0x70), -1);
    // An unbound key gives command 0, the same value an entry without a command carries.
    EXPECT_EQ(table.GetCommandForKey(kVirt, 0x70), 0);

    std::vector<std::string> keys{"kept"};
    // Key texts are appended to what the list held, and the result counts just the new ones. Plain
    // F1 also had this command but is gone, so one text is added.
    EXPECT_EQ(table.GetKeysForCommand(57636, keys), 1);
    EXPECT_EQ(keys.size(), 2u);
    EXPECT_EQ(keys[0], "kept");
    std::string ctrlF1;
    GetAccelText(table[0], ctrlF1);
    EXPECT_EQ(keys[1], ctrlF1);
    EXPECT_EQ(table.GetKeysForCommand(1, keys), 0);

    int index = -1;
    EXPECT_EQ(table.FindCommandEntry(33155, &index), &table[1]);
    EXPECT_EQ(index, 1);
    EXPECT_EQ(table.FindCommandEntry(1, &index), nullptr);
    // After a failed search the index is the entry count, one past the last entry, and not -1 as
    // with FindKey.
    EXPECT_EQ(index, table.Count());
}

TEST(KeyAssignTable, ArrowKeyMapFollowsAssignNotSingleEdits) {
    CKeyAssignTable table(16);
    const ACCEL entries[] = {{FVIRTKEY | FCONTROL | FNOINVERT, 0x48, kCursorLeft},
                             {kVirt, 0x126, 32912},  // only the low byte of the key counts
                             {kVirt, 0x27, kCursorLeft},
                             {kVirt | FSHIFT, 0x27, 32911}};  // a later entry wins
    // The map is indexed by the low byte of the key, whatever the modifiers: 0x126 lands at 0x26.
    // Key 0x27 is first set to VK_LEFT by the third entry and then overwritten with VK_RIGHT by
    // the fourth.
    table.Assign(entries, 4);
    EXPECT_EQ(table.arrowKeyMap[0x48], VK_LEFT);
    EXPECT_EQ(table.arrowKeyMap[0x26], VK_UP);
    EXPECT_EQ(table.arrowKeyMap[0x27], VK_RIGHT);
    table.RemoveAt(0);
    EXPECT_EQ(table.arrowKeyMap[0x48], VK_LEFT);   // left for the next Assign
    // Rebuilding starts from a cleared map; without that, the place of the removed 0x48 entry
    // would keep VK_LEFT.
    table.RebuildArrowKeyMap();
    EXPECT_EQ(table.arrowKeyMap[0x48], 0);
}

// The key text shown beside a command in menus and tool commands: the first entry bound to it wins.
// Command 0, which entries whose stored command has gone carry, and numbers beyond 16 bits have none.
TEST(KeyAssignTable, FindKeyForCommandGivesTheFirstBoundKeysText) {
    // The entry for command 0 is there to be passed over: a search for 0 must give nothing
    // although an entry carries that number.
    CKeyAssignTable table(16);
    table.Add(kVirt, 0x41, 0);
    table.Add(kVirt | FCONTROL, 0x53, 57603);
    table.Add(kVirt, 0x71, 57603);
    table.Add(kVirt | FSHIFT | FCONTROL | FALT, 0x70, 33155);
    // Without FVIRTKEY the key is a character, so its text is the character itself behind the
    // modifiers.
    table.Add(FCONTROL | FNOINVERT, '!', 32802);
    // The last row has 57603 in its low 16 bits. Comparing after a cut to WORD would wrongly find
    // Ctrl+S. The second row shows that the text puts the modifiers in the order Shift, Ctrl, Alt.
    const struct {
        DWORD cmd;
        const ACCEL* entry;
        const char* text;
    } cases[] = {
        {57603, &table[1], "Ctrl+S"},
        {33155, &table[3], "Shift+Ctrl+Alt+F1"},
        {32802, &table[4], "Ctrl+!"},
        {32803, nullptr, ""},
        {0, nullptr, ""},
        {0x10000 + 57603, nullptr, ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.cmd);
        EXPECT_EQ(FindKeyForCommand(&table, c.cmd), c.entry);
        // The old text must be replaced on a miss too, so a caller that ignores the result shows
        // no key rather than the previous one.
        std::string text = "stale";
        EXPECT_EQ(FindKeyTextForCommand(&table, c.cmd, text), c.entry != nullptr);
        EXPECT_EQ(text, c.text);
    }
    std::string text = "stale";
    EXPECT_EQ(FindKeyForCommand(nullptr, 57603), nullptr);
    EXPECT_FALSE(FindKeyTextForCommand(nullptr, 57603, text));
    EXPECT_EQ(text, "");
}

TEST(KeyAssignTable, SortIsByFlagsThenKeyAndKeepsEqualKeysInOrder) {
    CKeyAssignTable table(16);
    table.Add(kVirt | FCONTROL, 0xBC, 33188);
    table.Add(kVirt, 0x71, 1);
    table.Add(kVirt | FCONTROL, 0xBC, 33251);
    table.Add(kVirt, 0x70, 2);
    table.Sort();
    // Flags come first, so both plain keys stand before the Ctrl ones although one of those was
    // added first. The two entries for Ctrl and 0xBC keep the order in which they were added, so
    // the same one is still found first.
    const std::vector<ACCEL> expected = {
        {kVirt, 0x70, 2}, {kVirt, 0x71, 1}, {kVirt | FCONTROL, 0xBC, 33188}, {kVirt | FCONTROL, 0xBC, 33251}};
    EXPECT_EQ(EntriesOf(table), expected);
}

TEST(KeyAssignTable, ParseKeyModifiersTakesPrefixesOnceInOrder) {
    // Alt, Ctrl and Shift are each tried once, in that order. In "Ctrl+Alt+F1" the turn of Alt has
    // passed when Ctrl is taken, so "Alt+F1" is left over. For all three the bits add up to 0x10 +
    // 0x08 + 0x04 = 0x1C.
    const struct {
        const char* text;
        BYTE mods;
        const char* rest;
    } cases[] = {
        {"Alt+Ctrl+Shift+F1", 0x1C, "F1"}, {"Ctrl+Alt+F1", 0x08, "Alt+F1"}, {"Shift+Shift+A", 0x04, "Shift+A"},
        {"ctrl+A", 0, "ctrl+A"},           {"Ctrl+", 0x08, ""},
    };
    for (const auto& c : cases) {
        std::string text = c.text;
        // Starting from 0xFF shows that the modifiers are set afresh and not merged into the
        // caller's value, even when the text has none.
        BYTE mods = 0xFF;
        ParseKeyModifiers(text, mods);
        EXPECT_EQ(mods, c.mods) << c.text;
        EXPECT_EQ(text, c.rest) << c.text;
    }
}

class KeyAssignStoreTest : public FreshKeyTest {};

TEST_F(KeyAssignStoreTest, EmptyHiveGivesTheDefaultTable) {
    CKeyAssignTable table(16);
    table.Add(kVirt, 0x70, 33155);
    // The load itself reports that nothing is stored and leaves the table alone; falling back to
    // the defaults is the work of LoadKeyAssignTable.
    EXPECT_FALSE(table.LoadFromRegistry(0));
    EXPECT_EQ(table.Count(), 1);  // unchanged

    CKeyAssignTable app(16);
    LoadKeyAssignTable(app);
    ASSERT_EQ(app.Count(), DefaultCount());
    EXPECT_EQ(EntriesOf(app), std::vector<ACCEL>(g_defaultAccelTable, g_defaultAccelTable + DefaultCount()));
}

TEST_F(KeyAssignStoreTest, RegistryRoundTripKeepsEveryCataloguedEntry) {
    CKeyAssignTable table(16);
    table.Assign(g_defaultAccelTable, DefaultCount());
    table.Add(kVirt, 0x87, 1);  // no catalogue row: stored as no command
    ASSERT_TRUE(table.SaveToRegistry(0));

    CKeyAssignTable loaded(16);
    ASSERT_TRUE(loaded.LoadFromRegistry(0));
    std::vector<ACCEL> expected = EntriesOf(table);
    // The key survives a command the catalogue does not know: the entry comes back with command 0
    // instead of being dropped, so the count stays the same.
    expected.back().cmd = 0;
    EXPECT_EQ(EntriesOf(loaded), expected);
    EXPECT_FALSE(loaded.LoadFromRegistry(1));  // another table was never stored

    CKeyAssignTable empty(16);
    // A stored table without entries differs from one never stored: loading it succeeds and clears
    // what the table held, so a user who removed all keys does not get the defaults back.
    ASSERT_TRUE(empty.SaveToRegistry(2));
    ASSERT_TRUE(loaded.LoadFromRegistry(2));
    EXPECT_EQ(loaded.Count(), 0);

    // A count larger than the list, or a list cut inside a record, loads the whole records there are.
    const DWORD count = 0xFFFFFFFF;
    ASSERT_EQ(RegSetValueEx(key(), "key0", 0, REG_DWORD, reinterpret_cast<const BYTE*>(&count), 4), ERROR_SUCCESS);
    // A record takes six bytes: flags, a pad byte, then key and command as two-byte values, low
    // byte first. These nine bytes hold one whole record and three bytes of a second, which are
    // dropped. The command 0xFFFF comes back as 0.
    const BYTE list[] = {kVirt, 0, 0x70, 0, 0xFF, 0xFF, kVirt, 0, 0x71};
    ASSERT_EQ(RegSetValueEx(key(), "keyList0", 0, REG_BINARY, list, sizeof list), ERROR_SUCCESS);
    ASSERT_TRUE(loaded.LoadFromRegistry(0));
    ASSERT_EQ(loaded.Count(), 1);
    EXPECT_EQ(loaded[0], (ACCEL{kVirt, 0x70, 0}));
}

TEST_F(KeyAssignStoreTest, KeyFileExportImportExportIsByteIdentical) {
    // The creation time is written as local time, so the zone is fixed to make the expected header
    // text the same on any machine.
    setenv("TZ", "UTC", 1);
    tzset();
    CScriptedHooks hooks;
    CKeyAssignTable table(16);
    table.Assign(g_defaultAccelTable, DefaultCount());
    const std::time_t created = 1797302096;  // 2026-12-15 02:34:56 UTC
    const std::string first = HomePath("first.key"), second = HomePath("second.key");
    ASSERT_TRUE(table.SaveToFile(first.c_str(), created));

    CKeyAssignTable loaded(16);
    ASSERT_TRUE(loaded.LoadFromFile(first.c_str()));
    ASSERT_TRUE(loaded.SaveToFile(second.c_str(), created));
    const std::string bytes = ReadFile(first);
    EXPECT_EQ(ReadFile(second), bytes);
    // The added 4 keeps the blank line's own line end, so the comparison covers the complete head
    // of the file, up to the first entry.
    EXPECT_EQ(bytes.substr(0, bytes.find("\r\n\r\n") + 4),
              std::string(kKeyFileHeader) + "\r\n# Created: 26/12/15 02:34:56\r\n\r\n");
    // The line ends on both sides make this a match of a whole line; "Shift+F1 = " would not
    // satisfy it.
    EXPECT_NE(bytes.find("\r\nF1 = " + std::string(kHelp) + "\r\n"), std::string::npos);
    EXPECT_TRUE(hooks.MessageBoxes().empty());

    // The same entries come back, sorted by flags and key.
    EXPECT_EQ(EntriesOf(loaded), EntriesOf(table));
    for (int i = 1; i < loaded.Count(); ++i)
        EXPECT_TRUE(loaded[i - 1].fVirt < loaded[i].fVirt ||
                    (loaded[i - 1].fVirt == loaded[i].fVirt && loaded[i - 1].key <= loaded[i].key));
}

TEST_F(KeyAssignStoreTest, EntriesThatCouldNotBeReadBackAreNotWritten) {
    CKeyAssignTable table(16);
    table.Add(kVirt | FCONTROL, 0xFF, 33155);  // a key without a name
    table.Add(kVirt, 0x70, 1);                 // a command the catalogue does not list
    table.Add(kVirt, 0x71, 33155);
    std::string lines;
    // Leaving entries out is no failure: the result is still true, and of the three entries just
    // the last gives a line.
    ASSERT_TRUE(table.WriteLines(lines));
    EXPECT_EQ(lines, "F2 = " + std::string(kHelp) + "\r\n");
}

TEST_F(KeyAssignStoreTest, LinesReadAsKeysWithModifiersAndCommands) {
    CScriptedHooks hooks;
    const std::string path = HomePath("lines.key");
    // A line that starts with ';' or '/' is passed over when it does not bind that key itself:
    // ";F2 = " plus a name is a comment, whereas "; = " plus a name would be an entry.
    WriteFile(path, KeyFile("Alt+Ctrl+Shift+F1 = " + std::string(kHelp) + "\r\n" +
                            "Ctrl+! = " + kFind + "\r\n" +
                            "\r\n; comment\r\n/ comment\r\n// F2 = " + kHelp + "\r\n;F2 = " + kHelp + "\r\n" +
                            "F3 = \x81\x5e\x8c\x72\x90\xfc\x8f\xe3\x95\x60\x89\xe6" /* ／罫線上描画 */ "\r\n"));
    CKeyAssignTable table(16);
    ASSERT_TRUE(table.LoadFromFile(path.c_str()));
    // The F3 line holds just the part of this name from the full-width slash on, and must still
    // lead to the same command.
    const CommandDef* scrollUp = FindCommandByName(
        "\x8f\xe3\x83\x58\x83\x4e\x83\x8d\x81\x5b\x83\x8b\x81\x5e\x8c\x72\x90\xfc\x8f\xe3\x95\x60\x89\xe6"
        /* 上スクロール／罫線上描画 */);
    ASSERT_NE(scrollUp, nullptr);
    // 0x1F is the three modifiers 0x1C plus FVIRTKEY and FNOINVERT. '!' is a character and not a
    // virtual key, so its flags are FCONTROL and FNOINVERT, 0x08 + 0x02 = 0x0A.
    const std::vector<ACCEL> expected = {{0x1F, 0x70, 33155}, {0x0A, 0x21, 57636},
                                         {kVirt, 0x72, static_cast<WORD>(scrollUp->id)}};
    EXPECT_EQ(EntriesOf(table), expected);
    EXPECT_TRUE(hooks.MessageBoxes().empty());
}

// A file with bad lines is read to its end: every bad line is listed in one message, and nothing of the
// file is taken, the good lines included.
TEST_F(KeyAssignStoreTest, BadLinesAreAllListedAndNothingChanges) {
    CScriptedHooks hooks;
    const std::string path = HomePath("bad.key");
    // The NUL is added as a std::string of length one, since a plain character pointer would end
    // the text there and lose the rest of the line.
    WriteFile(path, KeyFile("Alt+Ctrl+Shift+F1 = " + std::string(kHelp) + "\r\n" +  // line 4, good
                            " = " + kHelp + "\r\n" +                             // line 5, a key without name
                            "Ctrl+Alt+F1 = " + kHelp + "\r\n" +                  // line 6, bad order
                            "F2 = " + kHelp + "\r\n" +                           // line 7, good
                            "F4 = No Such Command\r\n" +                         // line 8
                            "F5 = " + kHelp + std::string(1, '\0') + "x\r\n" +   // line 9, a NUL byte
                            "just words\r\n"));                                  // line 10
    CKeyAssignTable table(16);
    // An entry that no line of the file has, so a table that was cleared, replaced or added to
    // would show.
    table.Add(kVirt, 0x7B, 57636);
    EXPECT_FALSE(table.LoadFromFile(path.c_str()));
    EXPECT_EQ(EntriesOf(table), (std::vector<ACCEL>{{kVirt, 0x7B, 57636}}));
    const auto boxes = hooks.MessageBoxes();
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_EQ(boxes[0].text, std::string(kBadContents) + "\n line 5:  = " + kHelp +
                                 "\n line 6: Ctrl+Alt+F1 = " + kHelp +
                                 "\n line 8: F4 = No Such Command"
                                 "\n line 9: F5 = " + kHelp + "\\x00x"
                                 "\n line 10: just words");
}

// One bad line among good ones, in a key file and in a section: the table keeps its entries, the message
// names the line, and the result is false.
TEST_F(KeyAssignStoreTest, OneBadLineChangesNothingAndIsListed) {
    const std::string good = "F1 = " + std::string(kHelp) + "\r\n";
    const struct {
        std::string line;
        bool inSection;  // read as the body of "[keysetting]" rather than a key file
    } cases[] = {
        {"NoSuchKey = " + std::string(kHelp), false},
        {"F2 = " + std::string(kHelp) + " ", false},  // the command name holds its blanks
        {"Ctrl+Alt+F2 = " + std::string(kHelp), false},
        {"Ctrl+ = " + std::string(kHelp), false},
        {"F2 =" + std::string(kHelp), false},
        {"[keysetting]", false},  // a key file has no sections
        {"; = No Such Command", false},  // the ';' key bound to nothing known
        {"\\x5b = No Such Command", true},
        {"NoSuchKey = " + std::string(kHelp), true},
    };
    for (const auto& c : cases) {
        // New hooks for each case, so the list of message boxes starts empty and must hold exactly
        // one at the end.
        CScriptedHooks hooks;
        CKeyAssignTable table(16);
        table.Add(kVirt, 0x7B, 57636);
        bool read;
        if (c.inSection) {
            // The bad line stands between two good ones, so neither stopping at the error nor
            // keeping what was read before it would pass.
            const std::string body = good + c.line + "\r\n" + good;
            CSettingsTextReader reader(body);
            // The second argument is the number of the first line the reader will give. With 10
            // for the good line, the bad one is reported as 11; in a key file the three head lines
            // make it 5.
            read = table.ReadLines(reader, 10);
        } else {
            const std::string path = HomePath("one.key");
            WriteFile(path, KeyFile(good + c.line + "\r\n" + good));
            read = table.LoadFromFile(path.c_str());
        }
        EXPECT_FALSE(read) << c.line;
        EXPECT_EQ(EntriesOf(table), (std::vector<ACCEL>{{kVirt, 0x7B, 57636}})) << c.line;
        const auto boxes = hooks.MessageBoxes();
        ASSERT_EQ(boxes.size(), 1u) << c.line;
        std::string shown;  // as the message shows a line: on one line, backslashes doubled
        // The expected text goes through the same escaping as the message, so the row written with
        // \x5b is shown with two backslashes.
        EscapeControlChars(shown, c.line);
        EXPECT_EQ(boxes[0].text, std::string(kBadContents) + "\n line " + (c.inSection ? "11" : "5") + ": " + shown);
    }
}

// The keys '[', ';', '/' and '#' begin their lines as section heads and comments do. A key file has no
// sections and takes a line that binds one of them as an entry; the settings section gets the '[' line
// escaped.
TEST_F(KeyAssignStoreTest, LinesOfKeysThatLookLikeHeadsOrCommentsReadBack) {
    CScriptedHooks hooks;
    CKeyAssignTable table(16);
    table.Assign(g_defaultAccelTable, DefaultCount());
    table.SetKey(kVirt, 0xDB /* [ */, 33096);
    table.SetKey(kVirt, 0xBB /* ; */, 57636);
    table.SetKey(kVirt, 0xBF /* / */, 57636);
    // No FVIRTKEY here: '#' is bound as a character, unlike the three virtual keys above.
    table.SetKey(FNOINVERT, '#', 33155);
    const std::string path = HomePath("lookalike.key");
    ASSERT_TRUE(table.SaveToFile(path.c_str(), 0));
    const std::string text = ReadFile(path);
    // In a key file the '[' key is written as it is, since no section head can occur there.
    EXPECT_NE(text.find("\r\n[ = "), std::string::npos);
    EXPECT_NE(text.find("\r\n; = "), std::string::npos);
    CKeyAssignTable loaded(16);
    ASSERT_TRUE(loaded.LoadFromFile(path.c_str()));
    // None of the four keys is bound in the default table, so each SetKey appended an entry. A
    // line taken for a comment or a head would make the count fall short.
    EXPECT_EQ(loaded.Count(), DefaultCount() + 4);
    EXPECT_EQ(EntriesOf(loaded), EntriesOf(table));

    std::string section;
    table.WriteLines(section);
    // A raw '[' at the start of a line would end the section for the reader and lose the entries
    // after it, hence the escaped form \x5b.
    EXPECT_EQ(section.find("\n["), std::string::npos);
    EXPECT_NE(section.find("\n\\x5b = "), std::string::npos);
    CSettingsTextReader reader(section);
    // The table still holds the entries from the file. Equality afterwards shows that ReadLines
    // replaces them and does not append.
    ASSERT_TRUE(loaded.ReadLines(reader));
    EXPECT_EQ(EntriesOf(loaded), EntriesOf(table));
    EXPECT_TRUE(hooks.MessageBoxes().empty());
}

// Random tables hold every key of the key-name table with every set of modifiers; the key file and the
// section each give them back whole.
TEST_F(KeyAssignStoreTest, RandomTablesRoundTripThroughTheKeyFileAndASection) {
    CScriptedHooks hooks;
    // A fixed seed gives the same tables on each run, so the round number in a failure is enough
    // to find the table again.
    std::mt19937 random(20260114);
    const std::string path = HomePath("random.key");
    for (int round = 0; round < 6; ++round) {
        CKeyAssignTable table(16);
        const std::vector<ACCEL> entries = settingstest::RandomKeyEntries(random, round == 0 ? 1.0 : 0.2);
        table.Assign(entries.data(), static_cast<int>(entries.size()));
        ASSERT_TRUE(table.SaveToFile(path.c_str(), 0));
        // Saving sorts the table but must not drop or merge entries; otherwise the comparisons
        // below could pass with entries missing on both sides.
        ASSERT_EQ(table.Count(), static_cast<int>(entries.size()));
        CKeyAssignTable fromFile(16);
        ASSERT_TRUE(fromFile.LoadFromFile(path.c_str())) << round;
        EXPECT_EQ(EntriesOf(fromFile), EntriesOf(table)) << round;

        std::string section;
        table.WriteLines(section);
        const std::string text = "[keysetting]\n" + section + "\n[next]\n";
        CSettingsTextReader reader(text);
        std::string head;
        reader.ReadLine(head);
        CKeyAssignTable fromSection(16);
        ASSERT_TRUE(fromSection.ReadLines(reader, 2)) << round;
        EXPECT_EQ(EntriesOf(fromSection), EntriesOf(table)) << round;
        // The head that ended the section is not used up: the next ReadLine must still give it, so
        // that whoever reads on finds the next section.
        ASSERT_TRUE(reader.ReadLine(head));
        EXPECT_EQ(head, "[next]");
    }
    EXPECT_TRUE(hooks.MessageBoxes().empty());
}

// A damaged key file either reads every line it still has whole, or lists its bad lines (never a good
// one), keeps the table as it was and gives false.
TEST_F(KeyAssignStoreTest, DamagedKeyFilesListTheirBadLinesOrReadEveryGoodLine) {
    CScriptedHooks hooks;
    std::mt19937 random(20260115);
    CKeyAssignTable source(16);
    const std::vector<ACCEL> entries = settingstest::RandomKeyEntries(random, 0.05);
    source.Assign(entries.data(), static_cast<int>(entries.size()));
    const std::string path = HomePath("damaged.key");
    ASSERT_TRUE(source.SaveToFile(path.c_str(), 0));  // sorts the source: line 4 + i holds entry i
    const std::vector<std::string> lines = settingstest::SplitLines(ReadFile(path));
    // Three head lines and then one line per entry. Were an entry left out of the file, the step
    // from line to entry below would be off.
    ASSERT_EQ(lines.size(), static_cast<std::size_t>(source.Count()) + 3);
    const ACCEL before{kVirt, 0x7B, 57636};
    int failed = 0;
    for (int round = 0; round < 200; ++round) {
        bool lastLineEnd;
        // The predicate accepts any line, so the head lines can be damaged as well as the entries.
        const auto variant =
            settingstest::DamageLines(lines, random, [](const std::string&) { return true; }, lastLineEnd);
        WriteFile(path, settingstest::JoinLines(variant, lastLineEnd));
        CKeyAssignTable table(16);
        table.Add(before.fVirt, before.key, before.cmd);
        // The hooks collect the boxes of all rounds, so a round is judged by how many were added
        // since this point.
        const std::size_t shown = hooks.MessageBoxes().size();
        const bool read = table.LoadFromFile(path.c_str());
        const auto boxes = hooks.MessageBoxes();
        if (read) {
            EXPECT_EQ(boxes.size(), shown) << round;
            std::vector<ACCEL> missing;
            std::vector<ACCEL> got = EntriesOf(table);
            for (const auto& line : variant) {
                // Origins count from 0 in the undamaged file, so 0 to 2 are the head and origin 3
                // is entry 0 of the sorted source. Damaged lines are skipped, since nothing
                // certain can be expected of them.
                if (!line.Intact() || line.origin < 3) continue;
                const ACCEL want = source[line.origin - 3];
                const auto it = std::find(got.begin(), got.end(), want);
                if (it == got.end())
                    missing.push_back(want);
                else
                    got.erase(it);
            }
            EXPECT_TRUE(missing.empty()) << round << ": " << missing.size() << " good lines not read";
            continue;
        }
        ++failed;
        EXPECT_EQ(EntriesOf(table), std::vector<ACCEL>{before}) << round;
        ASSERT_EQ(boxes.size(), shown + 1) << round;
        const std::string& message = boxes.back().text;
        // A failed load has two possible messages. If it is not the list of bad lines, the file
        // was refused as no key file, which is right just when the original header is not the
        // first line.
        if (message.rfind(kBadContents, 0) != 0) {
            EXPECT_EQ(message, kNotKeyFile) << round;
            EXPECT_TRUE(variant.empty() || variant[0].origin != 0) << round;
            continue;
        }
        const std::vector<int> listed = settingstest::ListedLines(message);
        EXPECT_FALSE(listed.empty()) << round;
        for (int n : listed) {
            // Listed numbers count from 1. The range is checked first because the number is then
            // used as an index into the variant.
            ASSERT_TRUE(n >= 1 && n <= static_cast<int>(variant.size())) << round << ": line " << n;
            EXPECT_FALSE(variant[n - 1].Intact()) << round << ": a good line was listed: " << variant[n - 1].text;
        }
    }
    // Both outcomes were seen.
    EXPECT_GT(failed, 20);
    EXPECT_LT(failed, 180);
}

TEST_F(KeyAssignStoreTest, OtherFilesAreRefusedAndLeaveTheTable) {
    CScriptedHooks hooks;
    CKeyAssignTable table(16);
    table.Add(kVirt, 0x70, 33155);
    const std::string other = HomePath("other.key"), missing = HomePath("missing.key");
    // It starts with '#' and holds a good entry, but its first line is not the key file header, so
    // the entry must not be read.
    WriteFile(other, "# Zuka\r\nF1 = " + std::string(kHelp) + "\r\n");
    EXPECT_FALSE(table.LoadFromFile(other.c_str()));
    EXPECT_FALSE(table.LoadFromFile(missing.c_str()));
    // The path leads through a file that does not exist, so opening it for writing fails and the
    // message carries the system's reason.
    EXPECT_FALSE(table.SaveToFile((missing + "/no/folder.key").c_str(), 0));
    EXPECT_EQ(table.Count(), 1);
    // One box per failed call, in the order of the calls.
    const auto boxes = hooks.MessageBoxes();
    ASSERT_EQ(boxes.size(), 3u);
    EXPECT_EQ(boxes[0].text, "\x5a\x75\x6b\x61\x82\xcc\x83\x4c\x81\x5b\x92\xe8\x8b\x60\x83\x74\x83\x40\x83\x43"
                             "\x83\x8b\x82\xc5\x82\xcd\x82\xa0\x82\xe8\x82\xdc\x82\xb9\x82\xf1\x81\x42"
                             /* Zukaのキー定義ファイルではありません。 */);
    EXPECT_EQ(boxes[1].text, "can't open '" + missing + "'");
    EXPECT_EQ(boxes[2].text, "can't write '" + missing + "/no/folder.key' (No such file or directory)");
}

TEST_F(KeyAssignStoreTest, SectionLinesEndAtTheNextSectionHead) {
    const std::string text = "F1 = " + std::string(kHelp) + "\r\n[menu]\r\nF2 = " + kHelp + "\r\n";
    CSettingsTextReader file(text);
    CKeyAssignTable table(16);
    // The F2 line would be a good entry but belongs to the next section; the count of 1 shows that
    // it was not taken.
    ASSERT_TRUE(table.ReadLines(file));
    EXPECT_EQ(table.Count(), 1);
    std::string line;
    ASSERT_TRUE(file.ReadLine(line));
    EXPECT_EQ(line, "[menu]");
}

TEST_F(KeyAssignStoreTest, DialogsUseTheKeyExtensionAndTheChosenPath) {
    CScriptedHooks hooks;
    const std::string path = HomePath("chosen.key");
    // Answers are used up in order: the path goes to the save dialog, and the empty answer makes
    // the load dialog act as cancelled.
    hooks.AnswerFileName(std::vector<std::string>{path});
    hooks.AnswerFileName(std::nullopt);
    CKeyAssignTable table(16);
    table.Add(kVirt, 0x70, 33155);
    EXPECT_TRUE(table.SaveToFileDlg());
    EXPECT_FALSE(table.LoadFromFileDlg());  // cancelled
    const auto prompts = hooks.FileNamePrompts();
    ASSERT_EQ(prompts.size(), 2u);
    EXPECT_FALSE(prompts[0].open);
    EXPECT_EQ(prompts[0].defaultExt, "key");
    EXPECT_NE(prompts[0].flags & OFN_OVERWRITEPROMPT, 0u);
    EXPECT_TRUE(prompts[1].open);
    EXPECT_NE(ReadFile(path).find("F1 = " + std::string(kHelp)), std::string::npos);
}

// Truncated, bit-flipped and binary key files load what they can and never read out of bounds.
TEST_F(KeyAssignStoreTest, DamagedKeyFilesNeverCrash) {
    CScriptedHooks hooks;
    CKeyAssignTable source(16);
    source.Assign(g_defaultAccelTable, DefaultCount());
    const std::string path = HomePath("damaged.key");
    ASSERT_TRUE(source.SaveToFile(path.c_str(), 0));
    const std::string good = ReadFile(path);
    std::mt19937 random(20261215);
    for (int round = 0; round < 200; ++round) {
        std::string bytes = good;
        switch (round % 3) {
        case 0:
            // The cut may fall anywhere, from an empty file to the whole one, so the header itself
            // can be incomplete.
            bytes.resize(std::uniform_int_distribution<std::size_t>(0, good.size())(random));
            break;
        case 1:
            for (int i = 0; i < 20; ++i)
                bytes[std::uniform_int_distribution<std::size_t>(0, bytes.size() - 1)(random)] =
                    static_cast<char>(random());
            break;
        default:
            // The header is kept whole so that the file is accepted as a key file and the random
            // bytes reach the code that reads the lines.
            bytes = std::string(kKeyFileHeader) + "\r\n";
            for (int i = 0; i < 2000; ++i) bytes += static_cast<char>(random());
        }
        WriteFile(path, bytes);
        CKeyAssignTable table(16);
        // The result is ignored, since success and failure are both allowed here; what counts is
        // that the call returns.
        table.LoadFromFile(path.c_str());
        // A cut file has no more lines than the source has entries, so this bound holds. For
        // random bytes no such bound is claimed.
        if (round % 3 == 0) {
            EXPECT_LE(table.Count(), source.Count());
        }
    }
}

}  // namespace
