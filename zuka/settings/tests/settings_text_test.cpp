// The settings text file in a fresh hive: what each choice writes, sections read by their names, bad
// lines reported while the rest loads, round trips of random settings and of a whole export, and file
// errors reported with the old file kept.
#include "zuka/settings/settings_text_file.h"

#include <fcntl.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "fresh_hive.h"
#include "platform/base/profile.h"
#include "platform/base/registry.h"
#include "platform/base/testhooks.h"
#include "settings_samples.h"
#include "zuka/settings/app_settings.h"
#include "zuka/settings/command_catalogue.h"
#include "zuka/settings/key_assign.h"
#include "zuka/settings/menu_def.h"
#include "zuka/settings/res_word_set.h"
#include "zuka/settings/type_prop.h"
#include "zuka/settings/type_prop_array.h"
#include "zuka/settings/vi_key_map.h"

namespace {

using settingstest::FreshKeyTest;
using settingstest::HomePath;
using settingstest::ReadFile;
using settingstest::WriteFile;

// A command name in its Shift-JIS bytes, used on the right of the "=" in key lines. Spelled as
// byte escapes, it reaches the reader unchanged whatever the encoding of the source.
constexpr const char* kHelp = "\x83\x77\x83\x8b\x83\x76" /* ヘルプ */;
// The first line of the message the settings reader shows for lines it could not use; a "\n line
// N: text" part follows for each. The key table opens its own message with other words, so tests
// can tell the two apart.
constexpr const char* kBadFile =
    "\x83\x74\x83\x40\x83\x43\x83\x8b\x82\xcc\x93\xe0\x97\x65\x82\xaa\x95\x73\x90\xb3\x82\xc5\x82\xb7\x81\x42"
    /* ファイルの内容が不正です。 */;

// The application's settings members as they are after a start on the current hive.
struct App {
    // Loads the members from the hive as it stands, so a second App made later in a test acts as a
    // restart. The context gets plain pointers to the members and the callbacks capture this, so
    // an App must stay where it was built.
    App() {
        settings.LoadSettings();
        LoadKeyAssignTable(keys);
        // Menus fall back to the default rows when none can be loaded, so a test on an empty hive
        // still starts with a filled menu set to compare against.
        if (!menus.LoadFromRegistry()) menus.ResetToDefaults(g_defaultMenuRows);
        viKeyMap.LoadFromProfile();
        // When the settings key cannot be opened the aliases stay empty. An opened key is closed
        // here, after its one use.
        if (HKEY key = OpenSettingsKey()) {
            types.LoadAliasMap(key);
            RegCloseKey(key);
        }
        context.types = &types;
        context.settings = &settings;
        context.keys = &keys;
        context.menus = &menus;
        context.viKeyMap = &viKeyMap;
        // RECT takes left, top, right, bottom, while the text file writes left, right, top,
        // bottom. Four different numbers make any mix-up of the two orders show.
        context.mainWindowRect = RECT{10, 20, 810, 620};
        // The callbacks only count their calls, so a test can tell from the counters which
        // follow-up work a load asked for.
        context.rebuildMenus = [this] { ++menuRebuilds; };
        context.reapplyTypeSettings = [this] { ++typeReapplies; };
        context.applyStatusBarFont = [this] { ++fontRebuilds; };
    }
    // Dumps the options as text, so that two states of the whole set can be compared with one
    // string comparison.
    std::string Options() const {
        std::string text;
        settings.options.DumpText(text);
        return text;
    }
    // Returns a copy, so a list taken before a load still shows the old entries after the table
    // has changed.
    std::vector<ACCEL> Keys() const { return std::vector<ACCEL>(keys.Entries(), keys.Entries() + keys.Count()); }

    CAppSettings settings;
    CKeyAssignTable keys{16};
    CMenuDefSet menus;
    CViKeyMap viKeyMap;
    CTypePropArray types;
    // Declared after the members it points to, so it is destroyed before them.
    SettingsTextContext context;
    int menuRebuilds = 0, typeReapplies = 0, fontRebuilds = 0;
};

// Compares position by position, so both lists must be in the same order. The members are compared
// one at a time because ACCEL has no comparison of its own and may hold padding bytes.
bool SameKeys(const std::vector<ACCEL>& a, const std::vector<ACCEL>& b) {
    if (a.size() != b.size()) return false;
    for (std::size_t i = 0; i < a.size(); ++i)
        if (a[i].fVirt != b[i].fVirt || a[i].key != b[i].key || a[i].cmd != b[i].cmd) return false;
    return true;
}

// The key map has no choice here, since it is written with any set of choices. kSaveStoredTypes
// takes in the types that are only in the registry as well as the held ones.
SettingsSaveChoices Everything() {
    SettingsSaveChoices choices;
    choices.commonProperties = choices.resWords = choices.keySettings = choices.menuSettings = true;
    choices.types = kSaveStoredTypes;
    choices.typeAliases = true;
    return choices;
}

// Saves under the test's home folder and returns the bytes read back from disk. A failed save is
// noted with EXPECT, because ASSERT can only be used in functions that return nothing.
std::string Export(App& app, const SettingsSaveChoices& choices, const char* name) {
    const std::string path = HomePath(name);
    EXPECT_TRUE(OnSaveSettingsFile(app.context, choices, path));
    return ReadFile(path);
}

// Builds a set on the heap and returns its ownership, in the form in which the tests hand sets to
// resWordSets.SetAt.
std::unique_ptr<CResWordSet> WordSet(std::vector<std::string> words) {
    auto set = std::make_unique<CResWordSet>();
    set->SetWords(std::move(words));
    return set;
}

// With no buffer and no size passed, the query copies no data and its result only tells whether
// the value exists.
bool ValueStored(HKEY key, const char* name) {
    return RegQueryValueEx(key, name, nullptr, nullptr, nullptr, nullptr) == ERROR_SUCCESS;
}

TEST_F(FreshKeyTest, SavingWithNoChoiceWritesOnlyTheKeyMap) {
    // Records the message boxes for the checks to read. It stands before the App, so it is already
    // there when the App loads its settings and still there when the App is destroyed.
    CScriptedHooks hooks;
    App app;
    app.viKeyMap.Add("dw", "dd");
    app.viKeyMap.Add("Q", "o\n");  // a line end is kept in the stored escapes
    // The line feed comes out as ^J, the letter 0x40 above its code 0x0A, so an entry keeps to one
    // line of the file. The entry added second is written first: the file does not follow the
    // order of adding.
    EXPECT_EQ(Export(app, SettingsSaveChoices{}, "none.stg"), "[map]\r\n^Q ^= o^J\r\ndw = dd\r\n");
    app.viKeyMap.RemoveAll();
    // With no entries left the head is still written.
    EXPECT_EQ(Export(app, SettingsSaveChoices{}, "empty.stg"), "[map]\r\n");
    EXPECT_TRUE(hooks.MessageBoxes().empty());
}

TEST_F(FreshKeyTest, CommonPropertiesEndWithTheWindowRectangleLeftRightTopBottom) {
    CScriptedHooks hooks;
    App app;
    app.settings.SetDirAlias("src", "/home/u/src");
    SettingsSaveChoices choices;
    choices.commonProperties = true;
    const std::string text = Export(app, choices, "common.stg");
    // Searching backwards from position 0 can only match at the very start, so this asks whether
    // the text begins with the head.
    EXPECT_EQ(text.rfind("[appprop]\r\n", 0), 0u);
    // The context's rectangle 10, 20, 810, 620 becomes "10 810 20 620". The expected text runs on
    // into the next heads, which also pins the rectangle as the last line of its section and the
    // key map as following the aliases.
    EXPECT_NE(text.find("\r\nDefaultWinRect = 10 810 20 620\r\n\r\n[dirAlias]\r\n~src = /home/u/src\r\n\r\n[map]\r\n"),
              std::string::npos);
    // Text mode throughout: no line feed without its carriage return.
    for (std::size_t i = 0; i < text.size(); ++i) {
        // The test for i > 0 comes first because a line feed at the very start has no byte before
        // it; the offset is printed on failure.
        if (text[i] == '\n') {
            ASSERT_TRUE(i > 0 && text[i - 1] == '\r') << i;
        }
    }
}

TEST_F(FreshKeyTest, DefaultWinRectIsStoredAsLeftTopRightBottom) {
    CScriptedHooks hooks;
    App app;
    // Fewer than four numbers would store a half-filled rectangle: the line is ignored.
    WriteFile(HomePath("short.stg"), "[appprop]\r\nDefaultWinRect = 10 810 20\r\n\r\n");
    // The load still succeeds, because one unusable line does not fail the file. The missing value
    // below shows that the line was dropped.
    ASSERT_TRUE(OnLoadSettingsFile(app.context, HomePath("short.stg")));
    EXPECT_FALSE(ValueStored(key(), "DefaultWinRect"));
    WriteFile(HomePath("rect.stg"), "[appprop]\r\nDefaultWinRect = 10 810 20 620\r\n\r\n");
    ASSERT_TRUE(OnLoadSettingsFile(app.context, HomePath("rect.stg")));
    std::int32_t rect[4] = {};
    // The size goes in as the room in the buffer, 16 bytes, and comes back as the size of the
    // stored value, so the check below also proves that exactly four 32-bit numbers were stored.
    DWORD size = sizeof rect;
    ASSERT_EQ(RegQueryValueEx(key(), "DefaultWinRect", nullptr, nullptr, reinterpret_cast<BYTE*>(rect), &size),
              ERROR_SUCCESS);
    EXPECT_EQ(size, sizeof rect);
    EXPECT_EQ(rect[0], 10);   // left
    EXPECT_EQ(rect[1], 20);   // top
    EXPECT_EQ(rect[2], 810);  // right
    EXPECT_EQ(rect[3], 620);  // bottom
    // Both loads count, the one with the ignored rectangle too, since each file has an "[appprop]"
    // section.
    EXPECT_EQ(app.typeReapplies, 2);  // the options were loaded, so settings were saved and reapplied
    EXPECT_TRUE(ValueStored(key(), "appOptions"));
}

TEST_F(FreshKeyTest, AFileWithOnlyKeySettingsChangesOnlyTheKeys) {
    CScriptedHooks hooks;
    App app;
    // Held in memory only, so the checks below can tell an untouched map (still one entry) from
    // one that the load wrote out (a stored "map" value).
    app.viKeyMap.Add("dw", "dd");
    const std::string options = app.Options();
    // Menu sets are compared by their written text, which takes in captions, access keys and
    // nesting at once.
    const std::string menus = [&] {
        std::string text;
        app.menus.WriteText(text);
        return text;
    }();
    // These lines end in a bare LF, unlike the CR LF the save writes; the reader has to take both.
    WriteFile(HomePath("keys.stg"), "[keysetting]\nAlt+Ctrl+Shift+F1 = " + std::string(kHelp) + "\n\n");
    ASSERT_TRUE(OnLoadSettingsFile(app.context, HomePath("keys.stg")));

    ASSERT_EQ(app.keys.Count(), 1);
    // The modifiers are named in the order Alt, Ctrl, Shift but end up as bits of one flag byte,
    // so their order in the line does not matter to this check. kVirt is set as well because F1 is
    // given as a virtual key.
    EXPECT_EQ(app.keys[0].fVirt, kVirt | FALT | FCONTROL | FSHIFT);
    EXPECT_EQ(app.keys[0].key, VK_F1);
    // A second table read from the registry shows what was stored; looking at app.keys again would
    // only show what is in memory.
    CKeyAssignTable stored(16);
    ASSERT_TRUE(stored.LoadFromRegistry(0));  // stored at once
    EXPECT_TRUE(SameKeys(app.Keys(), std::vector<ACCEL>(stored.Entries(), stored.Entries() + stored.Count())));

    EXPECT_EQ(app.Options(), options);
    std::string menusAfter;
    app.menus.WriteText(menusAfter);
    EXPECT_EQ(menusAfter, menus);
    EXPECT_EQ(app.viKeyMap.Count(), 1u);
    EXPECT_FALSE(ValueStored(key(), "appOptions"));  // nothing for SaveSettings to store
    EXPECT_FALSE(ValueStored(key(), "map"));
    EXPECT_EQ(app.menuRebuilds, 0);
    EXPECT_EQ(app.typeReapplies, 0);
    EXPECT_EQ(app.fontRebuilds, 1);  // in every case
    EXPECT_TRUE(hooks.MessageBoxes().empty());
}

TEST_F(FreshKeyTest, AResWordsHeadWithoutBracketIsPassedOverWithItsBody) {
    CScriptedHooks hooks;
    App app;
    const std::string text = "[reswords c\r\nint\r\nchar\r\n[map]\r\ndw = dd\r\n";
    // The result is false although the map line loads, while texts with bad lines elsewhere in
    // these tests give true. So it must not be read as a sign of whether lines were at fault.
    EXPECT_FALSE(ReadSettingsText(app.context, text));
    EXPECT_EQ(app.viKeyMap.Count(), 1u);
    const auto boxes = hooks.MessageBoxes();
    ASSERT_EQ(boxes.size(), 1u);
    // Only the head is named. The two words under it are passed over silently, so one broken head
    // does not fill the message with its whole body.
    EXPECT_EQ(boxes[0].text, std::string(kBadFile) + "\n line 1: [reswords c");
}

TEST_F(FreshKeyTest, MalformedLinesAreReportedAndTheRestLoads) {
    CScriptedHooks hooks;
    App app;
    const std::string text =
        "stray line before any section\n"                      // 1
        "# a comment is no fault\n"                            // 2
        "[appprop]\n"                                          // 3
        "findLoop = 2\n"                                       // 4
        "no separator here\n"                                  // 5
        "\n"                                                   // 6
        "[nonsense]\n"                                         // 7
        "findLoop = 3\n"                                       // 8
        "[keysetting]\n"                                       // 9
        "NoSuchKey = " + std::string(kHelp) + "\n"             // 10
        "F1 = " + kHelp + "\n"                                 // 11
        "[dirAlias]\n"                                         // 12
        "~w = /work\n"                                         // 13
        "~broken\n"                                            // 14
        "[map]\n"                                              // 15
        "dw = dd\n"                                            // 16
        "dw\n"                                                 // 17
        "d = a prefix of dw\n";                                // 18
    // The table as it was loaded at the start, to show afterwards that the good F1 line was not
    // taken either.
    const std::vector<ACCEL> keys = app.Keys();
    EXPECT_TRUE(ReadSettingsText(app.context, text));
    EXPECT_EQ(app.settings.options.findLoop, 2);
    EXPECT_TRUE(SameKeys(app.Keys(), keys));  // a bad line in the section: none of it is taken
    EXPECT_FALSE(ValueStored(key(), "key0"));
    // The count is checked before the look-up by name, because operator[] would add an empty entry
    // for a missing name.
    EXPECT_EQ(app.settings.dirAliases.size(), 1u);
    EXPECT_EQ(app.settings.dirAliases["w"], "/work");
    EXPECT_EQ(app.viKeyMap.Count(), 1u);
    const auto boxes = hooks.MessageBoxes();
    ASSERT_EQ(boxes.size(), 2u);
    // The key table reports its own lines; the file's own message lists the rest.
    EXPECT_EQ(boxes[0].text, "\x95\x73\x90\xb3\x82\xc8\x93\xe0\x97\x65\x82\xc5\x82\xb7\x81\x42" /* 不正な内容です。 */
                             "\n line 10: NoSuchKey = " + std::string(kHelp));
    EXPECT_EQ(boxes[1].text, std::string(kBadFile) +
                                 "\n line 1: stray line before any section"
                                 "\n line 5: no separator here"
                                 "\n line 7: [nonsense]"
                                 "\n line 14: ~broken"
                                 "\n line 17: dw"
                                 "\n line 18: d = a prefix of dw");
}

// A "[keysetting]" or "[menusetting]" section with a bad line changes nothing of its own (nothing is
// stored, the menus are not rebuilt) and says so with the line; the other sections load.
TEST_F(FreshKeyTest, ABadKeyOrMenuSectionChangesNothingOfItsOwn) {
    CScriptedHooks hooks;
    App app;
    const std::vector<ACCEL> keys = app.Keys();
    std::string menus;
    app.menus.WriteText(menus);
    const std::string text =
        "[appprop]\n"                                   // 1
        "findLoop = 2\n"                                // 2
        "[keysetting]\n"                                // 3
        "F1 = " + std::string(kHelp) + "\n"             // 4
        "F2 = No Such Command\n"                        // 5
        "\\x5b = " + kHelp + "\n"                        // 6, the escaped '[' key
        "\n"                                            // 7
        "[menusetting]\n"                               // 8
        "(\n"                                           // 9
        "    (POPUP 'A' \"one\"\n"                      // 10
        "        (SEPARATOR)\n"                         // 11
        "        )\n"                                   // 12, a stray ")"
        "    )\n"                                       // 13
        "    (POPUP 'B' \"two\"\n"                      // 14
        "    )\n"                                       // 15
        ")\n"                                           // 16
        "\n"                                            // 17
        "[reswords sh]\n"                               // 18
        "\\x5b[\n"                                      // 19
        "\\x3b;\n"                                      // 20
        "\n"                                            // 21
        "[map]\n"                                       // 22
        "dw = dd\n";                                    // 23
    // Both bad sections are followed by good ones, so this also shows that the reader finds the
    // next head again after a refused section.
    EXPECT_TRUE(ReadSettingsText(app.context, text));
    EXPECT_EQ(app.settings.options.findLoop, 2);
    EXPECT_TRUE(SameKeys(app.Keys(), keys));
    EXPECT_FALSE(ValueStored(key(), "key0"));
    std::string menusAfter;
    app.menus.WriteText(menusAfter);
    EXPECT_EQ(menusAfter, menus);
    EXPECT_EQ(app.menuRebuilds, 0);
    EXPECT_FALSE(ValueStored(key(), "menu1.2"));
    ASSERT_NE(app.settings.options.resWordSets.Lookup("sh"), nullptr);
    // An escape stands for the first character only: \x5b[ gives "[[" and \x3b; gives ";;".
    // Unescaped, the lines would begin with '[' or ';' and look like a head or a comment.
    EXPECT_EQ(app.settings.options.resWordSets.Lookup("sh")->Words(), (std::vector<std::string>{"[[", ";;"}));
    EXPECT_EQ(app.viKeyMap.Count(), 1u);
    const auto boxes = hooks.MessageBoxes();
    ASSERT_EQ(boxes.size(), 2u);
    EXPECT_EQ(boxes[0].text, "\x95\x73\x90\xb3\x82\xc8\x93\xe0\x97\x65\x82\xc5\x82\xb7\x81\x42" /* 不正な内容です。 */
                             "\n line 5: F2 = No Such Command");
    EXPECT_EQ(boxes[1].text, std::string(kBadFile) + "\n line 14:     (POPUP 'B' \"two\"\n line 16: )");

    // The same sections without their faults load, and are stored at once.
    const std::string good = "[keysetting]\nF1 = " + std::string(kHelp) + "\n\\x5b = " + kHelp +
                             "\n\n[menusetting]\n(\n    (POPUP 'A' \"one\"\n        (SEPARATOR)\n    )\n)\n";
    ReadSettingsText(app.context, good);
    // Still the two boxes from before, so the corrected text was read without a new message.
    EXPECT_EQ(hooks.MessageBoxes().size(), 2u);
    ASSERT_EQ(app.keys.Count(), 2);
    // 0xDB is the virtual-key code VK_OEM_4, the '[' key, so the escape was decoded before the key
    // name was looked up.
    EXPECT_EQ(app.keys[1].key, 0xDB);
    EXPECT_TRUE(ValueStored(key(), "key0"));
    EXPECT_EQ(app.menus.Root()->Count(), 1);
    EXPECT_EQ(app.menuRebuilds, 1);
    // The same value name was absent after the refused section, so its presence now comes from
    // this load.
    EXPECT_TRUE(ValueStored(key(), "menu1.2"));
}

// Random key tables (every key with every set of modifiers, '[' and ';' among them), random menu
// definitions and random reserved-word sets come back equal through the settings file.
TEST_F(FreshKeyTest, RandomKeysMenusAndWordsRoundTripThroughTheSettingsFile) {
    CScriptedHooks hooks;
    // A fixed seed makes a failing round come back on the next run. The rounds share one engine,
    // so a round can only be repeated by running those before it.
    std::mt19937 random(20260120);
    SettingsSaveChoices choices;
    choices.resWords = choices.keySettings = choices.menuSettings = true;
    for (int round = 0; round < 6; ++round) {
        App source;
        // Round 0 keeps each key with each set of modifiers; the later rounds keep about a fifth
        // of them, for tables with gaps.
        const std::vector<ACCEL> entries = settingstest::RandomKeyEntries(random, round == 0 ? 1.0 : 0.2);
        source.keys.Assign(entries.data(), static_cast<int>(entries.size()));
        // The save writes the stored menus.
        CMenuDefSet menus;
        // This set is filled and stored apart from source.menus, which the save does not read, and
        // is kept to compare the result with.
        settingstest::RandomMenuSet(menus, random);
        ASSERT_TRUE(menus.SaveToRegistry());
        source.settings.options.resWordSets.SetAt("c", WordSet(settingstest::RandomWords(random)));
        // A name holding ']' needs the head "[reswords x]y]" to be read up to its last bracket;
        // stopping at the first would give the name "x".
        source.settings.options.resWordSets.SetAt("x]y", WordSet(settingstest::RandomWords(random)));
        const std::string text = Export(source, choices, "random.stg");
        // The entries were assigned in shuffled order and SameKeys compares by position, so the
        // source has to be sorted before it is compared with the table that was read.
        source.keys.Sort();

        App target;
        // The target App was built on a hive that already holds the random menus stored above.
        // Default menus are put back both in the registry and in memory; without this the
        // comparison would pass even if the menu section were never read.
        const CMenuDefSet defaults = [] {
            CMenuDefSet set;
            set.ResetToDefaults(g_defaultMenuRows);
            return set;
        }();
        ASSERT_TRUE(defaults.SaveToRegistry());
        target.menus.ResetToDefaults(g_defaultMenuRows);
        EXPECT_TRUE(ReadSettingsText(target.context, text));
        EXPECT_TRUE(SameKeys(target.Keys(), source.Keys())) << round;
        std::string want, got;
        menus.WriteText(want);
        target.menus.WriteText(got);
        EXPECT_EQ(got, want) << round;
        // Each name is looked up with ASSERT before it is used, since the next line follows the
        // pointer.
        for (const char* name : {"c", "x]y"}) {
            ASSERT_NE(target.settings.options.resWordSets.Lookup(name), nullptr);
            EXPECT_EQ(target.settings.options.resWordSets.Lookup(name)->Words(),
                      source.settings.options.resWordSets.Lookup(name)->Words())
                << round << " " << name;
        }
    }
    EXPECT_TRUE(hooks.MessageBoxes().empty());
}

// A damaged settings file, its section heads left whole: a key or menu section whose lines are not all
// read names a bad line and changes nothing; otherwise it reads every line it still has whole, and so
// does a reserved-word section. A line that damage turned into a head is named too.
TEST_F(FreshKeyTest, DamagedSettingsFilesNameABadLineOrReadEveryGoodLine) {
    CScriptedHooks hooks;
    std::mt19937 random(20260121);
    SettingsSaveChoices choices;
    choices.resWords = choices.keySettings = choices.menuSettings = true;
    std::string text;
    std::vector<ACCEL> sourceKeys;
    std::vector<std::string> sourceWords;
    {
        // The source lives only in this block. What is needed later, the text, the keys and the
        // words, is copied out of it.
        App source;
        // A low chance keeps the table small, so that one to three changes leave a good part of
        // the rounds with their key lines unhurt.
        const std::vector<ACCEL> entries = settingstest::RandomKeyEntries(random, 0.03);
        source.keys.Assign(entries.data(), static_cast<int>(entries.size()));
        CMenuDefSet menus;
        settingstest::RandomMenuSet(menus, random);
        menus.Root()->DeleteItem(menus.Root()->At(12));  // fewer lines: a fault hits the keys as often
        ASSERT_TRUE(menus.SaveToRegistry());
        sourceWords = settingstest::RandomWords(random);
        source.settings.options.resWordSets.SetAt("c", WordSet(sourceWords));
        text = Export(source, choices, "whole.stg");
        sourceKeys = source.Keys();  // sorted by the save, in the order of the lines
    }
    const std::vector<std::string> lines = settingstest::SplitLines(text);
    // What each line of the file is: the key entry or word it gives, by its section.
    std::vector<std::string> sectionOf(lines.size());
    // The place of a non-blank line within its section, used as index into sourceKeys or
    // sourceWords; heads and blank lines keep -1. For a head, a line, a blank and another line the
    // values are -1, 0, -1, 1.
    std::vector<int> indexIn(lines.size(), -1);
    for (std::size_t i = 0, n = 0; i < lines.size(); ++i) {
        // An unescaped '[' at the start of a line can only be a head here, because the save
        // escapes it in keys and words. The count starts again at each head.
        if (!lines[i].empty() && lines[i][0] == '[') {
            sectionOf[i] = lines[i];
            n = 0;
            continue;
        }
        sectionOf[i] = i ? sectionOf[i - 1] : "";
        if (!lines[i].empty()) indexIn[i] = static_cast<int>(n++);
    }
    const char* const kBadContents =
        "\x95\x73\x90\xb3\x82\xc8\x93\xe0\x97\x65\x82\xc5\x82\xb7\x81\x42" /* 不正な内容です。 */;
    auto isHead = [](const std::string& line) { return !line.empty() && line[0] == '['; };
    // Counts the rounds in which each section was refused. The bounds at the end make sure that
    // neither the refusing nor the accepting branch below went nearly untested.
    int keyFaults = 0, menuFaults = 0;
    for (int round = 0; round < 80; ++round) {
        bool lastLineEnd;
        const auto variant = settingstest::DamageLines(
            lines, random, [&](const std::string& line) { return !isHead(line); }, lastLineEnd);
        // The rounds share a hive, so a new App starts with what earlier rounds stored. The state
        // before the read is therefore taken again in each round.
        App app;
        const std::vector<ACCEL> keysBefore = app.Keys();
        std::string menusBefore;
        app.menus.WriteText(menusBefore);
        // The hooks keep the boxes of earlier rounds; those from this index on belong to this
        // round.
        const std::size_t shown = hooks.MessageBoxes().size();
        ReadSettingsText(app.context, settingstest::JoinLines(variant, lastLineEnd));
        // Kept in one local list so that both iterators of the range below come from the same
        // vector.
        const auto all = hooks.MessageBoxes();
        const std::vector<CScriptedHooks::MessageBoxCall> boxes(all.begin() + static_cast<std::ptrdiff_t>(shown),
                                                                all.end());
        // Gathers the numbers of both kinds of message, as a menu or head fault is in the reader's
        // own message and a key fault in the key table's.
        std::vector<int> listed;  // every line any message names
        // Stays null when the key section was accepted. Otherwise it points into boxes, which is
        // not changed for the rest of the round.
        const CScriptedHooks::MessageBoxCall* keyMessage = nullptr;
        for (const auto& box : boxes) {
            if (box.text.rfind(kBadContents, 0) == 0) keyMessage = &box;
            for (int n : settingstest::ListedLines(box.text)) listed.push_back(n);
        }
        // Both ends are included, and the numbers count from 1 like those in the messages.
        auto isListed = [&](int first, int last) {
            return std::any_of(listed.begin(), listed.end(), [&](int n) { return n >= first && n <= last; });
        };
        // The sections of the copy, as its reader splits it.
        for (std::size_t head = 0; head < variant.size(); ++head) {
            if (!isHead(variant[head].text)) continue;
            std::size_t end = head + 1;
            while (end < variant.size() && !isHead(variant[end].text)) ++end;
            // With a head at index 4 and the next head at index 9 the range is 5 to 10. It reaches
            // one line past the body, so a fault noticed only where the section ends is accepted
            // too.
            const int firstLine = static_cast<int>(head) + 1, lastLine = static_cast<int>(end) + 1;
            // Damage or junk produced this head, so it names no known section and must be reported
            // itself. The lines under it no longer belong to a known section and are not checked.
            if (!variant[head].Intact()) {
                EXPECT_TRUE(isListed(firstLine, firstLine)) << round << ": a head made by damage was not named";
                continue;
            }
            const std::string& name = variant[head].text;
            if (name == "[keysetting]") {
                // A message from the key table means that the section was refused as a whole: the
                // table must be unchanged and a line of this section named.
                if (keyMessage) {
                    ++keyFaults;
                    EXPECT_TRUE(SameKeys(app.Keys(), keysBefore)) << round;
                    EXPECT_TRUE(isListed(firstLine + 1, lastLine)) << round;
                    continue;
                }
                std::vector<ACCEL> got = app.Keys();
                for (std::size_t i = head + 1; i < end; ++i) {
                    // Changed or added lines have no known meaning, and blank lines give no entry,
                    // so neither says what to expect.
                    if (!variant[i].Intact() || indexIn[variant[i].origin] < 0) continue;
                    const ACCEL want = sourceKeys[indexIn[variant[i].origin]];
                    const auto it = std::find_if(got.begin(), got.end(), [&](const ACCEL& e) {
                        return e.fVirt == want.fVirt && e.key == want.key && e.cmd == want.cmd;
                    });
                    EXPECT_NE(it, got.end()) << round << ": a good key line was not read: " << variant[i].text;
                    // Each match is used up, so a line that was doubled must have given two
                    // entries and not just one.
                    if (it != got.end()) got.erase(it);
                }
            } else if (name == "[menusetting]") {
                std::string menusAfter;
                app.menus.WriteText(menusAfter);
                // The App is new in this round, so a count of zero means that the menu section was
                // not taken. Menu faults share the reader's message with others and could not be
                // told from its text alone.
                if (app.menuRebuilds == 0) {
                    ++menuFaults;
                    EXPECT_EQ(menusAfter, menusBefore) << round;
                    EXPECT_TRUE(isListed(firstLine + 1, lastLine)) << round;
                    continue;
                }
                // The nodes are compared without their indentation, because it shows the depth,
                // and a bracket lost or added elsewhere in the section can move an unchanged node
                // to another depth.
                std::vector<std::string> got;
                for (const std::string& line : settingstest::SplitLines(menusAfter))
                    got.push_back(line.substr(std::min(line.find_first_not_of(' '), line.size())));
                for (std::size_t i = head + 1; i < end; ++i) {
                    const std::string& line = variant[i].text;
                    // For a line of nothing but blanks the search gives npos; taking the smaller
                    // of it and the size makes the result empty instead of letting substr throw.
                    const std::string node = line.substr(std::min(line.find_first_not_of(' '), line.size()));
                    if (!variant[i].Intact() || node.empty()) continue;
                    const auto it = std::find(got.begin(), got.end(), node);
                    EXPECT_NE(it, got.end()) << round << ": a good menu line was not read: " << node;
                    if (it != got.end()) got.erase(it);
                }
            } else if (name == "[reswords c]") {
                const CResWordSet* set = app.settings.options.resWordSets.Lookup("c");
                ASSERT_NE(set, nullptr) << round;
                // The search moves forward only, so the unchanged words must come in the order of
                // their lines. Words made from damaged lines may stand in between and are stepped
                // over.
                auto next = set->Words().begin();
                for (std::size_t i = head + 1; i < end; ++i) {
                    if (!variant[i].Intact() || indexIn[variant[i].origin] < 0) continue;
                    next = std::find(next, set->Words().end(), sourceWords[indexIn[variant[i].origin]]);
                    ASSERT_NE(next, set->Words().end()) << round << ": a good word was not read: " << variant[i].text;
                    // Moving past the match makes a doubled line need two words in the set.
                    ++next;
                }
            }
        }
    }
    // Both outcomes were seen for both sections.
    EXPECT_GT(keyFaults, 5);
    EXPECT_LT(keyFaults, 75);
    EXPECT_GT(menuFaults, 5);
    EXPECT_LT(menuFaults, 75);
}

TEST_F(FreshKeyTest, ExportImportIntoAFreshHiveExportsTheSameBytes) {
    CScriptedHooks hooks;
    std::string first;
    std::vector<ACCEL> keys;
    std::string options;
    {
        App app;
        app.settings.options.findLoop = 4;
        // Has the highest and the lowest of 32 bits set, so a number that lost its top bit or was
        // cut off on the way through the text would show.
        app.settings.options.appOptions = 0x80000001;
        app.settings.options.homeDir = "/home/u";
        // A line end inside a value would split it over two lines of the file, so it has to be
        // written in another form and restored by the read.
        app.settings.options.regscrBody[0] = "line one\nline two";
        app.settings.SetDirAlias("src", "/home/u/src");
        app.keys.SetKey(kVirt | FCONTROL, 'Q', 33155);
        // Together with the key set above, the table now differs from the loaded one by a change
        // and a removal; the removed entry must not come back with the import.
        app.keys.RemoveAt(0);
        // The save writes the stored menus: change one caption and store it.
        app.menus.Root()->At(0)->children->At(0)->text = "File \"one\"";
        ASSERT_TRUE(app.menus.SaveToRegistry());
        app.viKeyMap.Add("dw", "dd");
        // This key begins with '[' like a section head, and the next entry holds a caret, an
        // escape character and a line end, which must stay distinct in the caret notation.
        app.viKeyMap.Add("[[", "gg");
        app.viKeyMap.Add("q", "^\x1b\n");
        // Reserved words are stored in files of the folder the imported options name.
        app.settings.options.rwxDirectory = HomePath("");
        app.settings.options.resWordSets.SetAt("c", WordSet({"int", "char"}));
        // One type held, one only stored; an alias.
        std::string name = "cpp";
        CTypeProp* cpp = app.types.GetTypeProp(name, true);
        ASSERT_NE(cpp, nullptr);
        cpp->tabStop = 4;
        cpp->keyWords = "if,else";
        ASSERT_TRUE(cpp->SaveToRegistry());
        name = "text";
        CTypeProp* text = app.types.GetTypeProp(name, true);
        ASSERT_NE(text, nullptr);
        text->lineLength = 72;
        ASSERT_TRUE(text->SaveToRegistry());
        // The type was stored first, so it is now only in the registry and the export has to load
        // it from there.
        app.types.Remove(text);
        app.types.aliases["cc"] = "cpp";
        first = Export(app, Everything(), "first.stg");
        EXPECT_NE(first.find("[reswords c]\r\nint\r\nchar\r\n"), std::string::npos);
        EXPECT_NE(first.find("[typeprop cpp]\r\n"), std::string::npos);
        EXPECT_NE(first.find("[typeprop text]\r\n"), std::string::npos);
        EXPECT_NE(first.find("[typeAlias]\r\ncc = cpp\r\n[map]\r\n"), std::string::npos);
        EXPECT_FALSE(app.types.Contains("text"));  // read for the save only
        keys = app.Keys();
        options = app.Options();
    }
    // Another profile key gives the next App a hive without the settings made above, while the
    // exported file stays where it is. What it holds after the load can only come from the file or
    // the defaults.
    SetProfileKey((GetProfileKey() + ".fresh").c_str());
    App fresh;
    ASSERT_TRUE(OnLoadSettingsFile(fresh.context, HomePath("first.stg")));
    EXPECT_EQ(fresh.menuRebuilds, 1);
    EXPECT_EQ(fresh.typeReapplies, 1);
    EXPECT_TRUE(SameKeys(fresh.Keys(), keys));
    EXPECT_EQ(fresh.Options(), options);
    EXPECT_EQ(fresh.settings.dirAliases["src"], "/home/u/src");
    ASSERT_NE(fresh.settings.options.resWordSets.Lookup("c"), nullptr);
    EXPECT_EQ(fresh.settings.options.resWordSets.Lookup("c")->Words(), (std::vector<std::string>{"int", "char"}));
    EXPECT_EQ(fresh.types.aliases["cc"], "cpp");
    // Comparing the bytes of a second export also covers sections that have no check of their own
    // here, such as the type properties.
    EXPECT_EQ(Export(fresh, Everything(), "second.stg"), first);
    // What was imported is there on the next start of the fresh installation too, the run-only
    // directory aliases aside.
    App restarted;
    EXPECT_TRUE(SameKeys(restarted.Keys(), keys));
    EXPECT_EQ(restarted.Options(), options);
    EXPECT_EQ(restarted.viKeyMap.Count(), 3u);
    // Directory aliases are not stored, so they are set again by hand; otherwise the third export
    // would lack that line and differ.
    restarted.settings.SetDirAlias("src", "/home/u/src");
    EXPECT_EQ(Export(restarted, Everything(), "third.stg"), first);
    EXPECT_TRUE(hooks.MessageBoxes().empty());
}

TEST_F(FreshKeyTest, TheTypeChoiceSelectsTheTypeSections) {
    CScriptedHooks hooks;
    App app;
    std::string name = "cpp";
    CTypeProp* cpp = app.types.GetTypeProp(name, true);
    name = "text";
    CTypeProp* text = app.types.GetTypeProp(name, true);
    ASSERT_TRUE(cpp && text);
    app.types.Remove(text);  // stored, no longer held
    // Returns the type heads of a save, joined in file order. It writes to a string and sets the
    // active type on each call, so no call depends on the one before.
    auto heads = [&app](int types, const CTypeProp* active) {
        SettingsSaveChoices choices;
        choices.types = types;
        app.context.activeType = active;
        std::string file, found;
        WriteSettingsText(app.context, choices, file);
        for (std::size_t at = file.find("[typeprop "); at != std::string::npos; at = file.find("[typeprop ", at + 1))
            found += file.substr(at, file.find(']', at) - at + 1);
        return found;
    };
    EXPECT_EQ(heads(kSaveNoTypes, cpp), "");
    EXPECT_EQ(heads(kSaveActiveType, nullptr), "");  // no view is active
    EXPECT_EQ(heads(kSaveActiveType, cpp), "[typeprop cpp]");
    EXPECT_EQ(heads(kSaveHeldTypes, nullptr), "[typeprop cpp]");
    // The held type comes first and the one that is only stored follows it.
    EXPECT_EQ(heads(kSaveStoredTypes, nullptr), "[typeprop cpp][typeprop text]");
    EXPECT_EQ(app.types.GetCount(), 1);  // what was read for the save is dropped again
    EXPECT_TRUE(hooks.MessageBoxes().empty());
}

TEST_F(FreshKeyTest, ResWordAndTypeSectionsLoadByTheirNames) {
    CScriptedHooks hooks;
    App app;
    const std::string text =
        "[reswords c]\n"
        "int\n"
        "char\n"
        "\n"
        "[reswords ]\n"  // no name to make a file of
        "lost\n"
        "[typeprop a/b]\n"  // would reach another key
        "tabStop = 2\n"
        "[typeprop cpp]\n"
        "tabStop = 2\n"
        "[reswords x]y]\n"  // a name holding ']' is read whole
        "w\n"
        "[typeprop t]1]\n"
        "tabStop = 3\n"
        "[typeAlias]\n"
        "cc = cpp\n";
    // True although two of the sections are refused for their names.
    EXPECT_TRUE(ReadSettingsText(app.context, text));
    ASSERT_NE(app.settings.options.resWordSets.Lookup("c"), nullptr);
    EXPECT_EQ(app.settings.options.resWordSets.Lookup("c")->Words(), (std::vector<std::string>{"int", "char"}));
    ASSERT_NE(app.settings.options.resWordSets.Lookup("x]y"), nullptr);
    // Two sets, "c" and "x]y": the section without a name left none behind.
    EXPECT_EQ(app.settings.options.resWordSets.GetCount(), 2u);
    ASSERT_TRUE(app.types.Contains("t]1"));
    // Reading the head only up to its first ']' would have made a type "t" instead.
    EXPECT_FALSE(app.types.Contains("t"));
    ASSERT_TRUE(app.types.Contains("cpp"));
    EXPECT_FALSE(app.types.Contains("a/b"));
    std::string name = "cpp";
    EXPECT_EQ(app.types.GetTypeProp(name, false)->tabStop, 2);
    // A separate object that loads straight from the registry, so the value cannot come from the
    // type held in app.types.
    CTypeProp stored("cpp");
    ASSERT_TRUE(stored.LoadFromRegistry("cpp"));  // the section is stored with the type
    EXPECT_EQ(stored.tabStop, 2);
    EXPECT_EQ(app.types.aliases["cc"], "cpp");
    CTypePropArray restarted;
    ASSERT_TRUE(restarted.LoadAliasMap(key()));
    EXPECT_EQ(restarted.aliases["cc"], "cpp");
    // Each refused name is reported by its owner.
    EXPECT_EQ(hooks.MessageBoxes().size(), 2u);
}

TEST_F(FreshKeyTest, FileErrorsAreReportedAsFailures) {
    CScriptedHooks hooks;
    App app;
    // An empty path gives false without a message, since a user who cancelled has nothing to be
    // told.
    EXPECT_FALSE(OnSaveSettingsFile(app.context, Everything(), ""));  // a cancelled dialog
    EXPECT_FALSE(OnLoadSettingsFile(app.context, ""));
    EXPECT_TRUE(hooks.MessageBoxes().empty());

    // A write names the file and the system's reason; a read the file.
    const struct {
        bool save;
        std::string path;
        std::string message;
    } cases[] = {
        // Opens, but every write fails; a device is written in place, never replaced.
        {true, "/dev/full", "can't write '/dev/full' (No space left on device)"},
        {true, HomePath("no such folder/zuka.stg"),
         "can't write '" + HomePath("no such folder/zuka.stg") + "' (No such file or directory)"},
        {false, HomePath("missing.stg"), "can't open '" + HomePath("missing.stg") + "'"},
        {false, HomePath(""), "can't open '" + HomePath("") + "'"},  // a folder reads as no file
    };
    for (const auto& c : cases) {
        // Boxes add up over the cases, so each case is held to exactly one more than before it.
        const std::size_t before = hooks.MessageBoxes().size();
        EXPECT_FALSE(c.save ? OnSaveSettingsFile(app.context, Everything(), c.path)
                            : OnLoadSettingsFile(app.context, c.path))
            << c.path;
        const auto boxes = hooks.MessageBoxes();
        ASSERT_EQ(boxes.size(), before + 1) << c.path;
        EXPECT_EQ(boxes.back().text, c.message);
    }
    // A successful load calls this once whatever its contents, so zero shows that the failed loads
    // stopped before their follow-up work.
    EXPECT_EQ(app.fontRebuilds, 0);
}

// A settings file written over an old one on a full device or a read-only file system: the save
// fails with the file's path and the system's reason, and the old file stays whole.
TEST_F(FreshKeyTest, AFullOrReadOnlyDeviceKeepsTheOldFileAndSaysWhy) {
    CScriptedHooks hooks;
    App app;
    const std::string folder = HomePath("small");
    ASSERT_EQ(mkdir(folder.c_str(), 0755), 0);
    // The user id is tested first, so a mount is only tried as root. The small size lets the
    // device be filled quickly.
    if (geteuid() != 0 || mount("tmpfs", folder.c_str(), "tmpfs", 0, "size=64k") != 0) {
        GTEST_SKIP() << "mounting a tmpfs needs root and mount rights";
    }
    // Unmounts at the end of the test, also when an ASSERT leaves it early. It is created only
    // after the mount succeeded, and MNT_DETACH lets the unmount go through even while something
    // is still open there.
    struct Unmount {
        std::string folder;
        ~Unmount() { umount2(folder.c_str(), MNT_DETACH); }
    } unmount{folder};
    const std::string path = folder + "/zuka.stg", old = "[map]\r\nold = 1\r\n";
    WriteFile(path, old);
    // Filled to the last block.
    const int filler = open((folder + "/filler").c_str(), O_WRONLY | O_CREAT | O_CLOEXEC, 0600);
    ASSERT_GE(filler, 0);
    const std::string block(4096, 'x');
    // Ends at the first write that stores nothing. The old file was written before this, so it is
    // whole while no room is left for a new one.
    while (write(filler, block.data(), block.size()) > 0) {
    }
    // Must be closed before the remount below, because the system refuses to make a file system
    // read-only while a file on it is open for writing.
    close(filler);
    EXPECT_FALSE(OnSaveSettingsFile(app.context, Everything(), path));
    ASSERT_FALSE(hooks.MessageBoxes().empty());
    EXPECT_EQ(hooks.MessageBoxes().back().text, "can't write '" + path + "' (No space left on device)");
    // The failed save wrote neither over nor into the old file, which a save that emptied it
    // before writing would have lost.
    EXPECT_EQ(ReadFile(path), old);

    ASSERT_EQ(mount(nullptr, folder.c_str(), nullptr, MS_REMOUNT | MS_RDONLY, nullptr), 0);
    EXPECT_FALSE(OnSaveSettingsFile(app.context, SettingsSaveChoices{}, path));
    EXPECT_EQ(hooks.MessageBoxes().back().text, "can't write '" + path + "' (Read-only file system)");
    EXPECT_EQ(ReadFile(path), old);
}

TEST_F(FreshKeyTest, ARelativeNameIsTakenFromTheStartFolder) {
    CScriptedHooks hooks;
    App app;
    // The file is saved by its bare name and read back by its full path, which shows that the name
    // was joined to the context's start folder.
    app.context.startDirectory = HomePath("");
    ASSERT_TRUE(OnSaveSettingsFile(app.context, SettingsSaveChoices{}, "relative.stg"));
    EXPECT_EQ(ReadFile(HomePath("relative.stg")), "[map]\r\n");
}

TEST_F(FreshKeyTest, TruncatedAndBinaryFilesNeverCrash) {
    CScriptedHooks hooks;
    App app;
    app.viKeyMap.Add("dw", "dd");
    app.settings.options.resWordSets.SetAt("c", WordSet({"int", "char"}));
    app.types.aliases["cc"] = "cpp";
    std::string name = "cpp";
    ASSERT_NE(app.types.GetTypeProp(name, true), nullptr);
    const std::string whole = Export(app, Everything(), "whole.stg");
    ASSERT_NE(whole.find("[typeprop cpp]"), std::string::npos);
    std::mt19937 random(20261215);
    // The three kinds of text take turns, 50 rounds each. Nothing is expected of the results: the
    // test passes when each read returns.
    for (int round = 0; round < 150; ++round) {
        std::string text;
        switch (round % 3) {
        case 0:  // cut anywhere
            // The length runs from 0 to the whole size, so both an empty text and the undamaged
            // one can occur.
            text = whole.substr(0, random() % (whole.size() + 1));
            break;
        case 1:  // damaged bytes
            text = whole;
            for (int n = 0; n < 20; ++n) text[random() % text.size()] = static_cast<char>(random());
            break;
        default:  // noise, with section heads now and then
            // About one byte in seven is a '[', so heads turn up in the noise; the length is 0 to
            // 1999 bytes.
            for (int n = random() % 2000; n > 0; --n) text += static_cast<char>(random() % 7 == 0 ? '[' : random());
            break;
        }
        // A new App each round also loads whatever earlier damaged texts led to being stored in
        // the hive.
        App target;
        ReadSettingsText(target.context, text);
    }
}

}  // namespace
