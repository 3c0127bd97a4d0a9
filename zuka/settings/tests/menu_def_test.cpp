// The menu definitions: the built-in set, the menus built from it (captions, access keys, key texts),
// the node lists, and the registry and file forms with their older and damaged variants.
#include "zuka/settings/menu_def.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <iterator>
#include <random>
#include <string>
#include <vector>

#include "fresh_hive.h"
#include "platform/base/registry.h"
#include "settings_samples.h"
#include "platform/base/testhooks.h"
#include "zuka/settings/app_options.h"
#include "zuka/settings/command_catalogue.h"
#include "zuka/settings/key_assign.h"

namespace {

using settingstest::FreshKeyTest;
using settingstest::HomePath;
using settingstest::ReadFile;
using settingstest::WriteFile;

constexpr const char* kFile = "\x83\x74\x83\x40\x83\x43\x83\x8b" /* ファイル */;
// Messages about damaged contents begin with this sentence; where bad lines are known, they follow
// it, one to a line. Tests therefore mostly compare it as a prefix.
constexpr const char* kBadFile =
    "\x83\x74\x83\x40\x83\x43\x83\x8b\x82\xcc\x93\xe0\x97\x65\x82\xaa\x95\x73\x90\xb3\x82\xc5\x82\xb7\x81\x42"
    /* ファイルの内容が不正です。 */;
// Both exports in a comparison must get the same time, or the files would differ in that line.
constexpr std::time_t kClock = 1767322245;  // a fixed "Created" time

// The registry form of a set, used as a snapshot to show that a failed load changed nothing. A set
// without a root gives no bytes, so two unloaded sets compare equal.
std::vector<BYTE> BytesOf(const CMenuDefSet& set) {
    std::vector<BYTE> bytes;
    if (set.Root()) set.Root()->AppendBytes(bytes);
    return bytes;
}

// The definitions alone, without the file header, so the result can go straight back into Parse.
std::string TextOf(const CMenuDefSet& set) {
    std::string text;
    set.WriteText(text);
    return text;
}

CMenuDefSet DefaultSet() {
    CMenuDefSet set;
    set.ResetToDefaults(g_defaultMenuRows);
    return set;
}

std::string MenuFile(const std::string& body, const char* version = "1.1") {
    return std::string(kMenuFileHeader) + version + "\r\n# Created: 26/01/02 03:04:05\r\n\r\n" + body;
}

// A set parsed from a definition text, as a menu file or the settings file gives it.
bool Parse(CMenuDefSet& set, const std::string& text, const char* version = "1.1") {
    // The reader works on a view of the text, so the text must live until ParseText returns. No
    // header is read here, and line numbers in messages count from the first line of the text
    // itself.
    CSettingsTextReader reader{std::string_view(text)};
    return set.ParseText(reader, version);
}

TEST(MenuDefSet, DefaultsHoldThirteenDefinitionsWithTheirCaptions) {
    const CMenuDefSet set = DefaultSet();
    ASSERT_NE(set.Root(), nullptr);
    ASSERT_EQ(set.Root()->Count(), kMenuDefCount);
    for (int d = 0; d < kMenuDefCount; ++d) {
        const CMenuDefItem* def = set.Root()->At(d);
        EXPECT_EQ(def->type, kMenuPopup);
        EXPECT_EQ(def->text, std::string(g_defaultMenuRows[d].text));
        // The owner of a node is the list it stands in, for definitions the root list.
        EXPECT_EQ(def->owner, set.Root());
    }
    // The main menu bar's first popup is "ファイル" with access key F, and its items show catalogue names.
    const CMenuDefItem* file = set.Root()->At(0)->children->At(0);
    EXPECT_EQ(file->text, std::string(kFile));
    EXPECT_EQ(file->accessKey, 'F');
    const CMenuDefItem* first = file->children->At(0);
    // An absent text is different from an empty one: it means the caption is looked up by the
    // command's id.
    EXPECT_FALSE(first->text.has_value());
    EXPECT_NE(GetCommandName(first->id), nullptr);
}

TEST(MenuDefSet, BuildsDefinitionsThatHaveItemsOnly) {
    CMenuDefSet set;
    std::vector<MenuEntry> menu;
    // A set that was never loaded has no root; BuildMenu must answer FALSE instead of reaching
    // into it.
    EXPECT_FALSE(set.BuildMenu(0, menu, FALSE, {}));  // nothing loaded
    set = DefaultSet();
    EXPECT_TRUE(set.BuildMenu(0, menu, FALSE, {}));
    ASSERT_EQ(menu.size(), 9u);
    EXPECT_EQ(menu[0].flags, kMenuPopup);
    EXPECT_EQ(menu[0].caption, std::string(kFile) + "(&F)");
    EXPECT_TRUE(menu[0].hasSubmenu);
    menu.clear();
    EXPECT_FALSE(set.BuildMenu(5, menu, FALSE, {}));  // user menu 3 has no items
    // Definitions are numbered from 0, so kMenuDefCount is the first index past the end.
    EXPECT_FALSE(set.BuildMenu(kMenuDefCount, menu, FALSE, {}));
    EXPECT_FALSE(set.BuildMenu(-1, menu, FALSE, {}));
}

TEST(MenuDefBuild, CaptionsCarryTheAccessKeyAndAmpersandsShowAsThemselves) {
    struct Case {
        const char* caption;
        WORD key;
        const char* built;
    } cases[] = {
        {kFile, 'F', "\x83\x74\x83\x40\x83\x43\x83\x8b(&F)" /* ファイル(&F) */},
        {"\x83\x4a\x83\x62\x83\x67" /* カット */, 'T', "\x83\x4a\x83\x62\x83\x67(&T)" /* カット(&T) */},
        {"grep...", 'G', "grep(&G)..."},  // the search is case-sensitive
        {"grep...", 'g', "&grep..."},
        {"\x8c\x9f\x8d\xf5..." /* 検索... */, 'F', "\x8c\x9f\x8d\xf5(&F)..." /* 検索(&F)... */},
        {"...", 'X', "...(&X)"},  // not longer than "...": appended
        // 0x5c is the trail byte of 表 and never taken for the key '\'.
        {"\x95\x5c\\" /* 表\ */, '\\', "\x95\x5c&\\"},
        {"a&b", 0, "a&&b"},
    };
    // A key found in the caption gets "&" in front of it; one not found is added in brackets,
    // before a closing "...", so "grep..." with 'G' becomes "grep(&G)...". An "&" that belongs to
    // the caption is doubled, because Windows menus take a single one as the mark of an access
    // key.
    for (const Case& c : cases) {
        CMenuDefItem node;
        node.accessKey = c.key;
        std::string caption = c.caption;
        ConvertMenuText(caption, 0);
        AddMnemonic(node, caption);
        EXPECT_EQ(caption, c.built) << c.caption;
    }
    std::string kana = "\x83\x4a\x83\x62\x83\x67\x81\x5b" /* カットー */;
    // Bit 0x1 asks for half-width katakana: four characters of two bytes each become four single
    // bytes.
    ConvertMenuText(kana, 0x1);
    EXPECT_EQ(kana, "\xb6\xaf\xc4\xb0" /* ｶｯﾄｰ */);
    std::string voiced = "\x83\x4b" /* ガ */;
    // A voiced character has no single half-width form and becomes two characters, the base and
    // the voicing mark, so the number of characters may grow.
    ConvertMenuText(voiced, 0x1);
    EXPECT_EQ(voiced, "\xb6\xde" /* ｶﾞ */);
}

TEST(MenuDefBuild, KeyTextsNameTheModifiersInTheirOrder) {
    // The modifiers come out as Shift, Ctrl, Alt, whichever was set. Without kVirt the key is a
    // character and not a virtual key code: 'q' is 0x71, which would be F2 as a virtual key, but
    // the text must be "Ctrl+q".
    struct Case {
        ACCEL entry;
        const char* text;
    } cases[] = {
        {{kVirt | FCONTROL | FSHIFT, 0x72, 0}, "Shift+Ctrl+F3"},
        {{kVirt | FSHIFT | FCONTROL | FALT, 0x41, 0}, "Shift+Ctrl+Alt+A"},
        {{kVirt, 0x87, 0}, "F24"},
        {{kVirt, 0x65, 0}, "TK_5"},
        {{kVirt, 0x25, 0}, "\x81\xa9" /* ← */},
        {{kVirt, 0xDC, 0}, "\\"},
        {{kVirt, 0xE2, 0}, "\x81\x5f" /* ＼ */},
        {{kVirt, 0x07, 0}, "???"},
        {{FCONTROL, 'q', 0}, "Ctrl+q"},  // a character entry
    };
    for (const Case& c : cases) {
        std::string text;
        GetAccelText(c.entry, text);
        EXPECT_EQ(text, c.text);
    }
}

TEST(MenuDefBuild, ItemsWithoutOwnTextShowTheFirstKeyUnlessAskedNotTo) {
    // Taken from the built-in rows, so that the command is sure to be in the catalogue and to have
    // a name.
    const DWORD cmd = g_defaultMenuRows[0].rows[0].rows[0].id;
    CKeyAssignTable keys(4);
    // The command gets two keys; the menu shows the one added first, Shift+Ctrl+F3, and not F1.
    keys.Add(kVirt | FCONTROL | FSHIFT, 0x72, static_cast<WORD>(cmd));
    keys.Add(kVirt, 0x70, static_cast<WORD>(cmd));
    CMenuDefList list;
    // The list takes over the nodes given to AddItem. A node made from a catalogue entry has no
    // text of its own, which is what lets it show a key.
    list.AddItem(new CMenuDefItem(FindCommandByName(GetCommandName(cmd)), nullptr));
    auto* own = new CMenuDefItem();
    own->id = cmd;
    own->text = "mine";
    list.AddItem(own);
    std::vector<MenuEntry> menu;
    list.BuildMenu(menu, FALSE, {0, &keys});
    ASSERT_EQ(menu.size(), 2u);
    EXPECT_EQ(menu[0].caption, std::string(GetCommandName(cmd)) + "\tShift+Ctrl+F3");
    EXPECT_EQ(menu[0].id, cmd);
    EXPECT_EQ(menu[1].caption, "mine");  // an own caption carries no key text
    menu.clear();
    // TRUE leaves the key texts out although the key table is passed just as before.
    list.BuildMenu(menu, TRUE, {0, &keys});
    EXPECT_EQ(menu[0].caption, GetCommandName(cmd));
}

TEST(MenuDefList, EditingKeepsOwnersAndOrder) {
    CMenuDefList list;
    CMenuDefItem* a = new CMenuDefItem();
    CMenuDefItem* b = new CMenuDefItem();
    CMenuDefItem* c = new CMenuDefItem();
    list.AddItem(a);
    list.AddItem(c);
    // Inserting gives a, b, c and makes the list the owner of b.
    EXPECT_TRUE(list.InsertItemBefore(c, b));
    EXPECT_EQ(b->owner, &list);
    CMenuDefItem stranger;
    CMenuDefItem* d = new CMenuDefItem();
    // When the reference node is not in the list, nothing is inserted and the new node still
    // belongs to the caller, who must delete it.
    EXPECT_FALSE(list.InsertItemBefore(&stranger, d));
    delete d;
    EXPECT_TRUE(list.IsFirst(a));
    EXPECT_TRUE(list.IsLast(c));
    // From a, b, c the first move gives b, a, c and the second b, c, a.
    list.MoveDown(a);
    list.MoveUp(c);
    EXPECT_EQ(list.At(0), b);
    EXPECT_EQ(list.At(1), c);
    EXPECT_EQ(list.At(2), a);
    // DeleteItem returns the node that now stands in the deleted one's place. It gives null after
    // the last node, and also for a node that is not in the list, so the return value alone does
    // not tell whether something was deleted.
    EXPECT_EQ(list.DeleteItem(c), a);
    EXPECT_EQ(list.DeleteItem(a), nullptr);
    // This node lives on the stack; the list must leave it alone and not free it.
    EXPECT_EQ(list.DeleteItem(&stranger), nullptr);
    EXPECT_EQ(list.Count(), 1);
}

class MenuDefRegistry : public FreshKeyTest {
protected:
    // Collects the message boxes raised during a test, so a test can check their text or that
    // there were none.
    CScriptedHooks hooks;
};

TEST_F(MenuDefRegistry, RoundTripsAndEveryItemKeepsItsCaption) {
    const CMenuDefSet defaults = DefaultSet();
    ASSERT_TRUE(defaults.SaveToRegistry());
    CMenuDefSet loaded;
    ASSERT_TRUE(loaded.LoadFromRegistry());
    EXPECT_EQ(BytesOf(loaded), BytesOf(defaults));
    // A field that AppendBytes left out would be missing from both byte forms and go unnoticed
    // above; the text form is written separately and would show the difference.
    EXPECT_EQ(TextOf(loaded), TextOf(defaults));
    EXPECT_TRUE(hooks.MessageBoxes().empty());
}

TEST_F(MenuDefRegistry, NothingStoredLeavesTheSetAsItIs) {
    CMenuDefSet set = DefaultSet();
    EXPECT_FALSE(set.LoadFromRegistry());
    // FALSE here means only that there was nothing to load. The caller's definitions stay in use.
    EXPECT_EQ(set.Root()->Count(), kMenuDefCount);
    CMenuDefSet empty;
    // Without a root there is nothing to store, and saving reports that instead of writing an
    // empty value.
    EXPECT_FALSE(empty.SaveToRegistry());
}

TEST_F(MenuDefRegistry, OlderFormsWithoutCaptionsAndWithoutTheNoDocumentMenu) {
    // "menu": 12 definitions, command items without captions. One popup with one item and a separator.
    std::vector<BYTE> old;
    for (int d = 0; d < 12; ++d) {
        const BYTE popup[] = {1, 0, 1, 'M', 3, 'a', 0x80, 0x63, 4, 2};
        old.insert(old.end(), std::begin(popup), std::end(popup));
    }
    // The older form has a value name of its own, "menu", while captions are stored under
    // "menu1.2". With only the old value present, loading must fall back to it.
    ASSERT_EQ(RegSetValueEx(key(), "menu", 0, REG_BINARY, old.data(), static_cast<DWORD>(old.size())),
              ERROR_SUCCESS);
    CMenuDefSet set;
    ASSERT_TRUE(set.LoadFromRegistry());
    // Twelve definitions were stored and thirteen come out: the missing one is put in at index 1
    // from the built-in rows.
    ASSERT_EQ(set.Root()->Count(), kMenuDefCount);
    EXPECT_EQ(set.Root()->At(1)->text, std::string(g_defaultMenuRows[1].text));
    const CMenuDefItem* item = set.Root()->At(0)->children->At(0);
    // The id is stored with its high byte first: 0x80, 0x63 reads as 0x8063.
    EXPECT_EQ(item->id, 0x8063u);
    EXPECT_EQ(item->accessKey, 'a');
    EXPECT_FALSE(item->text.has_value());
    EXPECT_EQ(set.Root()->At(0)->children->At(1)->type, kMenuSeparator);
}

TEST_F(MenuDefRegistry, DamagedValuesAreRefusedWhole) {
    const std::vector<std::vector<BYTE>> values = {
        {3, 'a', 0x80},             // an item cut short
        {3, 'a', 0x80, 0x63, 9},    // a caption longer than the value
        {1, 0, 1, 'M', 3, 'a'},     // a popup never closed
        std::vector<BYTE>(3000, 1),  // nesting no menu needs
    };
    for (const auto& value : values) {
        ASSERT_EQ(RegSetValueEx(key(), "menu1.2", 0, REG_BINARY, value.data(), static_cast<DWORD>(value.size())),
                  ERROR_SUCCESS);
        // The set starts with the built-in definitions, so a partly loaded value would show up as
        // a difference in the bytes.
        CMenuDefSet set = DefaultSet();
        EXPECT_FALSE(set.LoadFromRegistry());
        EXPECT_EQ(BytesOf(set), BytesOf(DefaultSet()));
    }
}

TEST_F(MenuDefRegistry, LongCaptionsAreCutAtACharacterBoundary) {
    CMenuDefSet set;
    std::string text = "(\r\n(POPUP 0x00 \"x\"\r\n(STRING 0x00 0x8063 \"ab";
    // Makes a caption of 2 + 200 * 2 = 402 bytes, well above what the registry form can hold for
    // one caption. The text form takes it whole.
    for (int i = 0; i < 200; ++i) text += "\x82\xa0" /* あ */;
    text += "\")\r\n)\r\n)\r\n";
    ASSERT_TRUE(Parse(set, text));
    ASSERT_TRUE(set.SaveToRegistry());
    CMenuDefSet loaded;
    ASSERT_TRUE(loaded.LoadFromRegistry());
    const std::string caption = *loaded.Root()->At(0)->children->At(0)->text;
    EXPECT_EQ(caption.size(), 254u);  // "ab" and 126 whole characters; 255 bytes would split one
    // The last byte is the second half of the character, so the cut did not leave a lone lead byte
    // behind.
    EXPECT_EQ(caption.back(), '\xa0');
}

class MenuDefFile : public FreshKeyTest {
protected:
    CScriptedHooks hooks;
};

TEST_F(MenuDefFile, ExportImportExportIsByteIdentical) {
    const std::string first = HomePath("first.mnu"), second = HomePath("second.mnu");
    // Writing, reading and writing again must give the same file; a difference points to something
    // the text form loses or changes on the way.
    ASSERT_TRUE(DefaultSet().SaveToFile(first.c_str(), kClock));
    const std::string written = ReadFile(first);
    EXPECT_EQ(written.substr(0, written.find("\r\n")), std::string(kMenuFileHeader) + "1.1");
    // The definitions open with a bracket on a line of its own, and each definition below it is
    // indented by four spaces.
    EXPECT_NE(written.find("\r\n(\r\n    (POPUP 0x00 \""), std::string::npos);
    CMenuDefSet imported;
    ASSERT_TRUE(imported.LoadFromFile(first.c_str()));
    ASSERT_TRUE(imported.SaveToFile(second.c_str(), kClock));
    EXPECT_EQ(ReadFile(second), written);
    EXPECT_TRUE(hooks.MessageBoxes().empty());
    // Read back, the text form gives the byte form of the built-in set with its captions.
    EXPECT_EQ(BytesOf(imported), BytesOf(DefaultSet()));
}

TEST_F(MenuDefFile, CaptionsWithQuotesBackslashesAndLineEndsStayReadable) {
    CMenuDefSet set;
    ASSERT_TRUE(Parse(set, "(\r\n(POPUP 'P' \"p\"\r\n)\r\n)\r\n"));
    auto* item = new CMenuDefItem();
    item->id = 0x8063;
    // One caption with everything that needs care in a quoted text: quotes, a backslash, a
    // character whose second byte is 0x5c and a line end. The reader goes line by line, so a line
    // end written as it is would break the node in two.
    item->text = std::string("say \"hi\" \\ \x95\x5c" /* 表 */ "\r\nnext");
    // A popup read without items has no child list, so one must be made before an item can be
    // added.
    set.Root()->At(0)->children = std::make_unique<CMenuDefList>();
    set.Root()->At(0)->children->AddItem(item);
    const std::string path = HomePath("quote.mnu");
    ASSERT_TRUE(set.SaveToFile(path.c_str(), kClock));
    CMenuDefSet loaded;
    ASSERT_TRUE(loaded.LoadFromFile(path.c_str()));
    EXPECT_EQ(loaded.Root()->At(0)->children->At(0)->text, item->text);
    EXPECT_TRUE(hooks.MessageBoxes().empty());
}

TEST_F(MenuDefFile, TextFormReadingRules) {
    CMenuDefSet set;
    const std::string text =
        "# a comment\r\n"
        "(\r\n"
        "  (POPUP 'A' \"top\"   // the rest of the line is a comment\r\n"
        "    (STRING 0x00 0x1234 \"unknown command keeps its number\")\r\n"
        "    (SEPARATOR)\r\n"
        "    (POPUP 0x00 empty)\r\n"
        "    (MENUBARBREAK)\r\n"
        "    (STRING 'x' 0X8063 \"not closed\r\n"
        "    )\r\n"
        "  )\r\n"
        ")\r\n"
        "text after the end is not read\r\n";
    ASSERT_TRUE(Parse(set, text));
    EXPECT_TRUE(hooks.MessageBoxes().empty());
    ASSERT_EQ(set.Root()->Count(), 1);
    const CMenuDefList* items = set.Root()->At(0)->children.get();
    ASSERT_EQ(items->Count(), 5);
    // 0x1234 need not be a known command: the number is kept, together with the caption that
    // stands beside it.
    EXPECT_EQ(items->At(0)->id, 0x1234u);
    EXPECT_EQ(items->At(0)->text, std::string("unknown command keeps its number"));
    EXPECT_EQ(items->At(1)->type, kMenuSeparator);
    EXPECT_EQ(items->At(2)->type, kMenuPopup);
    // A popup without items has a null list, not an empty one; code that walks the children must
    // check for that.
    EXPECT_EQ(items->At(2)->children, nullptr);
    // The caption was written without quotes and is still read, up to the closing bracket.
    EXPECT_EQ(items->At(2)->text, std::string("empty"));
    EXPECT_EQ(items->At(3)->type, kMenuBarBreak);
    // A quote that is never closed ends with its line. The bracket on the following line then
    // closes the node as usual.
    EXPECT_EQ(items->At(4)->text, std::string("not closed"));
    EXPECT_EQ(items->At(4)->accessKey, 'x');
    // A popup written with no children reads back as one.
    CMenuDefSet again;
    // Written out and read again, to show that the writer keeps the null list too.
    ASSERT_TRUE(Parse(again, TextOf(set)));
    EXPECT_EQ(again.Root()->At(0)->children->At(2)->children, nullptr);
    // A caption without a number names its command; the node shows the catalogue name.
    const char* name = GetCommandName(0x8063);
    ASSERT_NE(name, nullptr);
    // The same set is used again: a text that parses replaces the former definitions.
    ASSERT_TRUE(Parse(set, std::string("(\r\n(POPUP 0x00 \"p\"\r\n(STRING 0x00 \"") + name + "\")\r\n)\r\n)\r\n"));
    EXPECT_EQ(set.Root()->At(0)->children->At(0)->id, 0x8063u);
    // The name served only to find the id and is not kept as an own caption.
    EXPECT_FALSE(set.Root()->At(0)->children->At(0)->text.has_value());
}

// In the settings file the definitions are one section; the next section's head is left for its reader,
// also when the definitions lack their closing parenthesis (which is a fault of the section).
TEST_F(MenuDefFile, ReadingStopsInFrontOfTheNextSection) {
    const struct {
        const char* text;
        bool read;
    } cases[] = {{"(\r\n(POPUP 0x00 \"p\"\r\n(SEPARATOR)\r\n)\r\n)\r\n[next]\r\nx = 1\r\n", true},
                 {"(\r\n(POPUP 0x00 \"p\"\r\n(SEPARATOR)\r\n)\r\n[next]\r\nx = 1\r\n", false}};
    for (const auto& c : cases) {
        // The reader is made here and not by the Parse helper, because the test goes on reading
        // from it after ParseText has stopped.
        CSettingsTextReader reader(c.text);
        CMenuDefSet set = DefaultSet();
        EXPECT_EQ(set.ParseText(reader, "1.1"), c.read ? TRUE : FALSE);
        // The good text gives its single definition; the faulty one leaves all the built-in ones
        // in place.
        EXPECT_EQ(set.Root()->Count(), c.read ? 1 : kMenuDefCount);
        std::string line;
        // Whether it succeeds or fails, ParseText must leave the section head unread, or the next
        // section would be lost to its own reader.
        ASSERT_TRUE(reader.ReadLine(line));
        EXPECT_EQ(line, "[next]");
    }
    ASSERT_EQ(hooks.MessageBoxes().size(), 1u);
    EXPECT_EQ(hooks.MessageBoxes()[0].text, std::string(kBadFile) + "\n line 4: )");
}

TEST_F(MenuDefFile, VersionOneZeroGainsTheNoDocumentMenu) {
    std::string body = "(\r\n";
    // Definitions m0 to m11, one fewer than the current form has.
    for (int d = 0; d < 12; ++d) body += "(POPUP 0x00 \"m" + std::to_string(d) + "\"\r\n(SEPARATOR)\r\n)\r\n";
    body += ")\r\n";
    const std::string path = HomePath("old.mnu");
    WriteFile(path, MenuFile(body, "1.0"));
    CMenuDefSet set;
    ASSERT_TRUE(set.LoadFromFile(path.c_str()));
    ASSERT_EQ(set.Root()->Count(), kMenuDefCount);
    EXPECT_EQ(set.Root()->At(0)->text, std::string("m0"));
    // The added definition goes in at index 1 and not at the end, so m0 stays where it is and m1
    // moves to index 2.
    EXPECT_EQ(set.Root()->At(1)->text, std::string(g_defaultMenuRows[1].text));
    EXPECT_EQ(set.Root()->At(2)->text, std::string("m1"));
}

TEST_F(MenuDefFile, WrongHeaderVersionOrEmptyTextChangesNothing) {
    struct Case {
        std::string file;
        const char* message;
    } cases[] = {
        {"# something else\r\n(\r\n)\r\n",
         "\x5a\x75\x6b\x61\x82\xcc\x83\x81\x83\x6a\x83\x85\x81\x5b\x92\xe8\x8b\x60\x83\x74\x83\x40\x83\x43\x83\x8b"
         "\x82\xc5\x82\xcd\x82\xa0\x82\xe8\x82\xdc\x82\xb9\x82\xf1\x81\x42" /* Zukaのメニュー定義ファイルではありません。 */},
        {MenuFile("(\r\n)\r\n", "2.0"),
         "\x83\x6f\x81\x5b\x83\x57\x83\x87\x83\x93\x94\xd4\x8d\x86\x82\xaa\x95\x73\x90\xb3\x82\xc5\x82\xb7\x81\x42"
         /* バージョン番号が不正です。 */},
        {MenuFile("(\r\n)\r\n"), kBadFile},
        {MenuFile("no parenthesis\r\n"), "\x83\x74\x83\x40\x83\x43\x83\x8b\x82\xcc\x93\xe0\x97\x65\x82\xaa\x95\x73\x90\xb3\x82\xc5\x82\xb7"
                                           "\x81\x42\n line 4: no parenthesis" /* ファイルの内容が不正です。 */},
    };
    const std::string path = HomePath("bad.mnu");
    // The hooks collect over the whole test, so the expected number grows by exactly one with each
    // case.
    int boxes = 0;
    for (const Case& c : cases) {
        WriteFile(path, c.file);
        CMenuDefSet set = DefaultSet();
        EXPECT_FALSE(set.LoadFromFile(path.c_str()));
        EXPECT_EQ(BytesOf(set), BytesOf(DefaultSet()));
        const auto shown = hooks.MessageBoxes();
        ASSERT_EQ(shown.size(), static_cast<std::size_t>(++boxes));
        EXPECT_EQ(shown.back().text, c.message);
    }
    CMenuDefSet set;
    EXPECT_FALSE(set.LoadFromFile(HomePath("missing.mnu").c_str()));
    // A file that cannot be opened gets its own message with the path, apart from the messages
    // about contents.
    EXPECT_EQ(hooks.MessageBoxes().back().text, "can't open '" + HomePath("missing.mnu") + "'");
}

// A damaged text is read to its end for the message, which lists every bad line; nothing of it is taken.
TEST_F(MenuDefFile, BadLinesAreAllListedAndNothingChanges) {
    const std::string body =
        "(\r\n"
        "(POPUP 'A' \"first\"\r\n"
        "    (STRING 0x00 \"no such command\")\r\n"
        "    (STRING 0x00 0x8063 \"kept\")\r\n"
        "    (BOGUS 1 2\r\n"
        "        (STRING 0x00 0x8064 \"inside the bogus node\")\r\n"
        "    )\r\n"
        "    (STRING 0x00 0x8065 \"lost its parenthesis\"\r\n"
        "    (STRING 0x00\r\n"
        "    (SEPARATOR)\r\n"
        ")\r\n"
        "(POPUP 'B' \"second\"\r\n"
        "    (STRING 0x00 0x8066 \"cut off\")\r\n";
    const std::string path = HomePath("damaged.mnu");
    WriteFile(path, MenuFile(body));
    // Some nodes of the text are good, such as the item "kept"; none of them may reach this set.
    CMenuDefSet set = DefaultSet();
    EXPECT_FALSE(set.LoadFromFile(path.c_str()));
    EXPECT_EQ(BytesOf(set), BytesOf(DefaultSet()));
    const auto shown = hooks.MessageBoxes();
    ASSERT_EQ(shown.size(), 1u);
    const std::string& message = shown[0].text;
    // Searching backwards from position 0 can only find the text at the very start, so this is a
    // prefix test.
    EXPECT_EQ(message.rfind(kBadFile, 0), 0u) << message;
    EXPECT_NE(message.find("line 6: 'no such command'"), std::string::npos) << message;
    EXPECT_NE(message.find("line 8: "), std::string::npos) << message;
    EXPECT_NE(message.find("line 11: "), std::string::npos) << message;
    EXPECT_NE(message.find("line 12: "), std::string::npos) << message;
    // The brackets still open at the end are reported at the last line read, 16, although that
    // line itself holds a complete item.
    EXPECT_NE(message.find("line 16: )"), std::string::npos) << message;  // the file ends too soon
}

// The brackets of a definition text must balance. A ")" too many, or a "(" too few (a node commented
// out), closes the definitions early; the text that follows their end is then the fault, and so is the
// ")" left over at the end. A ")" too few lets the text end inside the definitions.
TEST_F(MenuDefFile, UnbalancedBracketsChangeNothingAndNameTheirLines) {
    const struct {
        const char* name;
        std::string text;
        std::vector<int> lines;
    } cases[] = {
        {"a stray )",
         "(\r\n"
         "    (POPUP 'A' \"one\"\r\n"
         "        (STRING 'x' 0x8063 \"a\")\r\n"
         "        )\r\n"
         "        (STRING 'y' 0x8064 \"b\")\r\n"
         "    )\r\n"
         "    (POPUP 'B' \"two\"\r\n"  // line 7: after the end
         "        (SEPARATOR)\r\n"
         "    )\r\n"
         ")\r\n",  // line 10: left over
         {7, 10}},
        {"a commented-out (POPUP",
         "(\r\n"
         "    (POPUP 'A' \"one\"\r\n"
         "#       (POPUP 'S' \"sub\"\r\n"
         "            (STRING 'x' 0x8063 \"a\")\r\n"
         "        )\r\n"
         "        (STRING 'y' 0x8064 \"b\")\r\n"
         "    )\r\n"
         "    (POPUP 'B' \"two\"\r\n"
         "    )\r\n"
         ")\r\n",
         {8, 10}},
        {"a popup without its )",
         "(\r\n"
         "    (POPUP 'A' \"one\"\r\n"
         "        (STRING 'x' 0x8063 \"a\")\r\n"
         "    (POPUP 'B' \"two\"\r\n"
         "    )\r\n"
         ")\r\n",
         {6}},
        {"a ( too many",
         "(\r\n"
         "    (POPUP 'A' \"one\"\r\n"
         "        ((SEPARATOR)\r\n"
         "    )\r\n"
         ")\r\n",
         {3, 5}},
        {"more after a whole text",
         "(\r\n(POPUP 'A' \"one\"\r\n)\r\n)\r\n\r\n(POPUP 'B' \"two\"\r\n)\r\n)\r\n",
         {6, 8}},
    };
    for (const auto& c : cases) {
        // Each case gets its own hooks, so its count of boxes starts at zero. They end with the
        // loop body, and the check after the loop reads the fixture's hooks again.
        CScriptedHooks caseHooks;
        CMenuDefSet set = DefaultSet();
        EXPECT_FALSE(Parse(set, c.text)) << c.name;
        EXPECT_EQ(BytesOf(set), BytesOf(DefaultSet())) << c.name;
        const auto shown = caseHooks.MessageBoxes();
        ASSERT_EQ(shown.size(), 1u) << c.name;
        EXPECT_EQ(shown[0].text.rfind(kBadFile, 0), 0u) << c.name;
        // The numbers are taken out of the message and compared as a whole list, so a line named
        // without need fails the test as well as a missing one.
        EXPECT_EQ(settingstest::ListedLines(shown[0].text), c.lines) << c.name << ": " << shown[0].text;
    }

    // The built-in text with a stray ")" before definition 9 once loaded 9 definitions and reported
    // success; now it loads nothing and names the lines around the fault.
    std::string text = TextOf(DefaultSet());
    std::size_t at = 0;
    // Ten finds, for definitions 0 to 9. Four spaces select the definitions, since nested popups
    // are indented further. Adding 2 steps over the line end to the start of the line found, so
    // the next search cannot find the same one again.
    for (int d = 0; d <= 9; ++d) at = text.find("\r\n    (POPUP ", at) + 2;
    text.insert(at, "    )\r\n");
    // The line ends in front of the insertion point, plus one, give the number of the inserted
    // line.
    const int strayLine = static_cast<int>(std::count(text.begin(), text.begin() + at, '\n')) + 1;
    // The text ends with a line end, so counting them gives the number of the last line.
    const int lastLine = static_cast<int>(std::count(text.begin(), text.end(), '\n'));
    CMenuDefSet set = DefaultSet();
    EXPECT_FALSE(Parse(set, text));
    EXPECT_EQ(BytesOf(set), BytesOf(DefaultSet()));
    // The stray bracket closes the definitions early. The next line, the start of definition 9, is
    // then the first text behind the end, and the bracket on the last line is left over.
    EXPECT_EQ(settingstest::ListedLines(hooks.MessageBoxes().back().text),
              (std::vector<int>{strayLine + 1, lastLine}));
}

// Random definitions (nested popups, popups without children, separators, breaks, captions of brackets,
// quotes, backslashes and double-byte characters with the trail byte 0x5c) come back equal from the
// menu file and from the registry.
TEST_F(MenuDefFile, RandomDefinitionsRoundTripThroughTheMenuFileAndTheRegistry) {
    // A fixed seed makes a failing round come back in the next run; the round number in the output
    // tells which one it was.
    std::mt19937 random(20260116);
    const std::string path = HomePath("random.mnu");
    for (int round = 0; round < 25; ++round) {
        CMenuDefSet set;
        settingstest::RandomMenuSet(set, random);
        ASSERT_TRUE(set.SaveToFile(path.c_str(), kClock));
        CMenuDefSet fromFile;
        ASSERT_TRUE(fromFile.LoadFromFile(path.c_str())) << round;
        EXPECT_EQ(TextOf(fromFile), TextOf(set)) << round;
        EXPECT_EQ(BytesOf(fromFile), BytesOf(set)) << round;
        // Each round writes over the value of the round before, so what is loaded must be this
        // round's set and hold nothing of an older one.
        ASSERT_TRUE(set.SaveToRegistry());
        CMenuDefSet fromRegistry;
        ASSERT_TRUE(fromRegistry.LoadFromRegistry());
        EXPECT_EQ(TextOf(fromRegistry), TextOf(set)) << round;
    }
    // Checked once for all rounds: no valid set may raise a message on its way out or in.
    EXPECT_TRUE(hooks.MessageBoxes().empty());
}

// The lines of a definition text without their indentation, empty lines left out.
std::vector<std::string> NodeLines(const std::vector<std::string>& lines) {
    std::vector<std::string> nodes;
    for (const std::string& line : lines) {
        const std::size_t start = line.find_first_not_of(' ');
        // A line of nothing but spaces has no start and is dropped like an empty one.
        if (start != std::string::npos) nodes.push_back(line.substr(start));
    }
    return nodes;
}

// A damaged menu file either reads every node line it still has whole, or says why with a line number,
// keeps the set as it was and gives false.
TEST_F(MenuDefFile, DamagedMenuFilesNameABadLineOrReadEveryGoodLine) {
    std::mt19937 random(20260117);
    CMenuDefSet source;
    settingstest::RandomMenuSet(source, random);
    const std::string path = HomePath("damaged.mnu");
    ASSERT_TRUE(source.SaveToFile(path.c_str(), kClock));
    // The undamaged lines, header included. Each variant is made afresh from them, so damage does
    // not add up over the rounds.
    const std::vector<std::string> lines = settingstest::SplitLines(ReadFile(path));
    const std::vector<BYTE> before = BytesOf(DefaultSet());
    int failed = 0;
    for (int round = 0; round < 200; ++round) {
        bool lastLineEnd;
        // DamageLines may change any line here, as the condition is true for all. Each resulting
        // line keeps its origin, the index in the undamaged file, and knows whether it is still
        // intact. lastLineEnd is filled by the call and tells JoinLines whether the last line ends
        // with a line end.
        const auto variant =
            settingstest::DamageLines(lines, random, [](const std::string&) { return true; }, lastLineEnd);
        WriteFile(path, settingstest::JoinLines(variant, lastLineEnd));
        CMenuDefSet set = DefaultSet();
        // The hooks keep the boxes of all rounds, so each round compares with the number before
        // its own load.
        const std::size_t shown = hooks.MessageBoxes().size();
        const BOOL read = set.LoadFromFile(path.c_str());
        const auto boxes = hooks.MessageBoxes();
        if (read) {
            EXPECT_EQ(boxes.size(), shown) << round;
            std::vector<std::string> got = NodeLines(settingstest::SplitLines(TextOf(set)));
            for (const auto& line : variant) {
                // Only intact lines must be found again. Origins 0 to 2 are the header, the
                // creation time and the empty line, which are no nodes.
                if (!line.Intact() || line.origin < 3) continue;
                for (const std::string& node : NodeLines({line.text})) {
                    const auto it = std::find(got.begin(), got.end(), node);
                    EXPECT_NE(it, got.end()) << round << ": a good line was not read: " << node;
                    // Each line found is taken out, so a line that occurs twice in the file must
                    // also be found twice. Indentation is left out of the comparison because
                    // damage to the brackets can move a node to another depth.
                    if (it != got.end()) got.erase(it);
                }
            }
            continue;
        }
        ++failed;
        EXPECT_EQ(BytesOf(set), before) << round;
        ASSERT_EQ(boxes.size(), shown + 1) << round;
        const std::string& message = boxes.back().text;
        // If the first line is no longer the original header, the file is refused for that reason,
        // with another message and without a list of lines.
        if (variant.empty() || variant[0].origin != 0) continue;  // the header says why
        ASSERT_EQ(message.rfind(kBadFile, 0), 0u) << round << ": " << message;
        const std::vector<int> listed = settingstest::ListedLines(message);
        // Only a text that holds nothing but comments has no line to name.
        if (listed.empty()) {
            for (std::size_t i = 1; i < variant.size(); ++i)
                EXPECT_TRUE(variant[i].text.empty() || variant[i].text[0] == '#') << round << ": " << variant[i].text;
        }
        // Numbers count from 1 and may not go past the damaged file, which can have fewer or more
        // lines than the undamaged one.
        for (int n : listed) EXPECT_TRUE(n >= 1 && n <= static_cast<int>(variant.size())) << round << ": " << n;
    }
    // Both outcomes were seen (most damage breaks a node or the brackets).
    EXPECT_GT(failed, 20);
    EXPECT_LT(failed, 195);
}

// Damaged files and values of every kind load what they can or fail, and never read out of bounds
// (the sanitizers watch).
TEST_F(MenuDefFile, RandomDamageNeverCrashes) {
    std::string good;
    DefaultSet().WriteText(good);
    std::vector<BYTE> bytes = BytesOf(DefaultSet());
    std::mt19937 random(20261215);
    // Mostly the characters the text form gives a meaning to, and letters of its node names. The
    // two bytes of a double-byte character can be inserted one without the other.
    const std::string alphabet = "()\"'\\0x \r\n/#[\x82\xa0SETRINGPOUAB";
    for (int round = 0; round < 300; ++round) {
        // The remainder is smaller than the size, so the text always loses at least its last byte
        // and may even be empty.
        std::string text = good.substr(0, random() % good.size());
        for (int k = random() % 8; k > 0; --k) {
            const std::size_t at = random() % (text.size() + 1);
            // Half of the inserted bytes come from the alphabet, to hit the syntax, and half may
            // have any value.
            text.insert(at, 1, random() % 2 ? alphabet[random() % alphabet.size()] : static_cast<char>(random()));
        }
        CMenuDefSet set;
        // The result is ignored: reading may succeed or fail, and the menus are built in either
        // case to walk whatever was taken.
        Parse(set, text, round % 2 ? "1.0" : "1.1");
        std::vector<MenuEntry> menu;
        for (int d = 0; d < kMenuDefCount; ++d) set.BuildMenu(d, menu, FALSE, {0x1, nullptr});

        std::vector<BYTE> value(bytes.begin(), bytes.begin() + random() % bytes.size());
        // Cutting may leave no bytes at all; the check for an empty value keeps the remainder from
        // dividing by zero.
        for (int k = random() % 4; k > 0 && !value.empty(); --k) value[random() % value.size()] = random();
        CMenuDefList list;
        const BYTE* cursor = value.data();
        list.ParseBytes(cursor, value.data() + value.size(), round % 2);
        // ParseBytes moves the cursor as it reads. Even for damaged bytes it may stop at the end
        // of the value at the latest.
        EXPECT_LE(cursor, value.data() + value.size());
    }
    std::string binary(4096, '\0');
    for (char& c : binary) c = static_cast<char>(random());
    CMenuDefSet set;
    // The leading bracket gets the reader into the definitions; without it the bytes could be
    // refused at the first line. The random bytes can include zeros, so the text must not be
    // handled as if a zero ended it.
    Parse(set, "(" + binary);
    // A reader that went one call deeper for each bracket without a limit would run out of stack
    // here.
    Parse(set, std::string(100000, '('));
}

}  // namespace
