// Histories keep at most 16 distinct entries, newest first, and come back from the registry in the same
// order; registers, aliases and the favourite lists round-trip, and a list saved shorter stays short.
#include "zuka/settings/app_settings.h"

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "fresh_hive.h"
#include "platform/base/profile.h"
#include "platform/base/registry.h"
#include "platform/base/testhooks.h"
#include "zuka/settings/type_prop_array.h"
#include "zuka/settings/vi_key_map.h"

namespace {

using settingstest::FreshKeyTest;

std::vector<std::string> Entries(const CHistoryList& list) {
    std::vector<std::string> out;
    for (int n = 0; n < list.GetCount(); ++n) out.push_back(list.GetAt(n));
    return out;
}

TEST(HistoryList, KeepsDistinctEntriesNewestFirstUpToItsSize) {
    CHistoryList list;
    // These three adds leave x, abc, y. Adding abc again moves it to the front instead of making a
    // fourth entry, which gives abc, x, y.
    for (const char* text : {"y", "abc", "x"}) list.Add(text);
    list.Add("abc");
    EXPECT_EQ(Entries(list), (std::vector<std::string>{"abc", "x", "y"}));
    list.Add("ABC");  // entries compare exactly
    EXPECT_EQ(list.GetCount(), 4);

    CHistoryList full;
    // After the loop the list is full, with e16 in front and e1 last. Adding e1 again only moves
    // it, so e2 becomes the last entry. The new e17 then needs a place and pushes e2 out, which
    // leaves e3 at index 15.
    for (int i = 1; i <= 16; ++i) full.Add("e" + std::to_string(i));
    full.Add("e1");  // present: moves, nothing dropped
    EXPECT_EQ(full.GetCount(), 16);
    EXPECT_EQ(full.GetAt(0), "e1");
    EXPECT_EQ(full.GetAt(15), "e2");
    full.Add("e17");
    EXPECT_EQ(full.GetCount(), 16);
    EXPECT_EQ(full.GetAt(0), "e17");
    EXPECT_EQ(full.GetAt(15), "e3");
    // Position 0 means "not found", so a found entry must have a position other than 0.
    EXPECT_EQ(full.Find("e2"), 0u);
    // The indexes of a full list run from 0 to 15. One outside them, negative or too large, gives
    // an empty string, so a caller cannot tell it from a stored empty entry.
    for (int n : {16, -1, 1000}) EXPECT_EQ(full.GetAt(n), "") << n;
}

TEST(HistoryList, WalksFromAFoundEntryTowardsOlderAndNewer) {
    CHistoryList list;
    for (const char* text : {"c", "b", "a"}) list.Add(text);  // a, b, c
    CHistoryList::POSITION pos = list.Find("b");
    ASSERT_NE(pos, 0u);
    std::string text = "start";
    // The call steps first and then writes the text of the entry it reached, so starting at b
    // gives c and not b. With nothing older left, it sets the position to 0 and leaves the text
    // alone; a loop must therefore test the position, not the text.
    list.GetOlder(pos, text);
    EXPECT_EQ(text, "c");
    list.GetOlder(pos, text);
    EXPECT_EQ(pos, 0u);
    EXPECT_EQ(text, "c");  // unchanged at the end
    // The walk above ended with position 0, so the way back needs a fresh look-up.
    pos = list.Find("b");
    list.GetNewer(pos, text);
    EXPECT_EQ(text, "a");
    list.GetNewer(pos, text);
    EXPECT_EQ(pos, 0u);
    EXPECT_EQ(text, "a");
    EXPECT_EQ(list.Find("zz"), 0u);
}

// The expectations below need a key without stored values at the start of each test; one of them
// counts exactly two aliases after a restart.
class AppSettingsTest : public FreshKeyTest {};

TEST_F(AppSettingsTest, HistoriesComeBackInTheirOrder) {
    CAppSettings saved;
    // Added oldest first, so that "first" ends up in front and is stored under number 1.
    for (const char* text : {"third", "second", "first"}) saved.findHistory.Add(text);
    for (const char* text : {"g2", "g1"}) saved.grepPathHistory.Add(text);
    saved.exCommandHistory.Add("s/a/b/");
    ASSERT_TRUE(saved.SaveSettings());
    // The ex command history is saved through a call of its own here, yet LoadSettings below
    // brings it back together with the others.
    saved.SaveExCommandHistory();
    // Stored values are numbered from 1, newest first. Each history has its own section and its
    // own value prefix, such as str or path.
    EXPECT_EQ(GetProfileString("RecentFindStr", "str1"), "first");
    EXPECT_EQ(GetProfileString("RecentFindStr", "str3"), "third");
    EXPECT_EQ(GetProfileString("RecentGrepPathStr", "path2"), "g2");

    CAppSettings loaded;
    ASSERT_TRUE(loaded.LoadSettings());
    EXPECT_EQ(Entries(loaded.findHistory), Entries(saved.findHistory));
    EXPECT_EQ(Entries(loaded.grepPathHistory), Entries(saved.grepPathHistory));
    EXPECT_EQ(Entries(loaded.exCommandHistory), std::vector<std::string>{"s/a/b/"});
    // Loading adds: another instance's entries join what this one holds, the registry's newest first.
    loaded.findHistory.Add("mine");
    // Before this call the list holds mine, first, second, third. The stored entries go to the
    // front in their own order and none is doubled, so mine ends up last.
    loaded.LoadFindHistory();
    EXPECT_EQ(Entries(loaded.findHistory), (std::vector<std::string>{"first", "second", "third", "mine"}));
}

TEST_F(AppSettingsTest, AListSavedShorterDoesNotBringBackOldEntries) {
    CAppSettings settings;
    for (const char* text : {"c", "b", "a"}) settings.replaceHistory.Add(text);
    // Stores a, b and c as str1 to str3, so that the shorter save below has old values to get rid
    // of.
    settings.SaveSettings();
    CAppSettings shorter;
    // Newest first, the list becomes hidden, the empty entry, only. Writing stops at the empty
    // one, so just str1 is stored and "only" never reaches the registry.
    shorter.replaceHistory.Add("only");
    shorter.replaceHistory.Add("");  // an empty entry ends what is written
    shorter.replaceHistory.Add("hidden");
    shorter.SaveSettings();
    EXPECT_EQ(GetProfileString("RecentReplaceStr", "str1"), "hidden");
    // The default "none" tells a deleted value from one that is stored but empty.
    for (const char* gone : {"str2", "str3"}) EXPECT_EQ(GetProfileString("RecentReplaceStr", gone, "none"), "none");
    CAppSettings loaded;
    loaded.LoadSettings();
    EXPECT_EQ(Entries(loaded.replaceHistory), std::vector<std::string>{"hidden"});

    // The favourite lists too.
    loaded.favoriteFiles->Add("/a");
    loaded.favoriteFiles->Add("/b");
    loaded.recentDirs->Add("/d");
    loaded.SaveSettings();
    // Index 0 is the entry added last, /b, so /a stays. The list shrinks from two entries to one,
    // and the save must delete file2 or the next load would find a stale entry.
    loaded.favoriteFiles->Remove(0);
    loaded.SaveSettings();
    CAppSettings again;
    again.LoadSettings();
    EXPECT_EQ(again.favoriteFiles->entries(), std::vector<std::string>{"/a"});
    EXPECT_EQ(again.recentDirs->entries(), std::vector<std::string>{"/d"});
    EXPECT_EQ(GetProfileString("FavoriteFiles", "file2", "none"), "none");
}

TEST_F(AppSettingsTest, TrimProfileListDeletesUpToTheFirstGap) {
    for (int n = 1; n <= 5; ++n) WriteProfileString("Recent File List", ("File" + std::to_string(n)).c_str(), "f");
    WriteProfileString("Recent File List", "File7", "beyond the gap");
    // The last argument is how many values to keep. With 2, deletion starts at File3 and goes on
    // to File5; File6 does not exist, so it stops there and never reaches File7.
    CAppSettings::TrimProfileList("Recent File List", "File%d", 2);
    EXPECT_EQ(GetProfileString("Recent File List", "File2"), "f");
    for (const char* gone : {"File3", "File4", "File5"})
        EXPECT_EQ(GetProfileString("Recent File List", gone, "none"), "none");
    EXPECT_EQ(GetProfileString("Recent File List", "File7"), "beyond the gap");
}

TEST_F(AppSettingsTest, YankRegistersStoreTheirKindBeforeTheText) {
    CAppSettings saved;
    // Index 0 is the register stored as "(default)"; the letters follow from 1, so a register's
    // index is its letter minus 96, and b (98) is 2.
    saved.yankText[2] = "xyz";  // register b
    saved.yankLineWise[2] = 1;
    saved.yankText[0] = "plain\ntext";
    saved.SaveYankRegisters();
    // The first character of the value is the kind, l for line-wise and c for the rest. The text
    // follows unchanged, line breaks included.
    EXPECT_EQ(GetProfileString("yankedText", "b"), "lxyz");
    EXPECT_EQ(GetProfileString("yankedText", "(default)"), "cplain\ntext");
    // A register that was never filled is written too, as a kind with no text after it.
    EXPECT_EQ(GetProfileString("yankedText", "z"), "c");
    // An unknown kind letter does not spoil the register: it is still cut off as the kind, and the
    // text loads as not line-wise.
    WriteProfileString("yankedText", "q", "qxyz");
    CAppSettings loaded;
    loaded.LoadYankRegisters();
    EXPECT_EQ(loaded.yankText[2], "xyz");
    EXPECT_EQ(loaded.yankLineWise[2], 1);
    EXPECT_EQ(loaded.yankText[0], "plain\ntext");
    EXPECT_EQ(loaded.yankLineWise[0], 0);
    EXPECT_EQ(loaded.yankText['q' - 96], "xyz");
    EXPECT_EQ(loaded.yankLineWise['q' - 96], 0);
}

// A register over the bound keeps only its size, which a later run reads back as an empty register
// that says it was too big; one at the bound is kept; a register that did not change is not written
// again (another instance's value stays).
TEST_F(AppSettingsTest, BigYankRegistersAreNotKeptAndUnchangedOnesNotRewritten) {
    // The limit itself is still kept, so these two registers stand on either side of it.
    CAppSettings saved;
    saved.yankText[1] = std::string(kYankRegisterKeepLimit + 1, 'x');  // register a
    saved.yankText[2] = std::string(kYankRegisterKeepLimit, 'y');      // b
    saved.yankText[3] = "small";                                       // c
    saved.SaveYankRegisters();
    // In place of kind and text the value holds n and the size in decimal.
    EXPECT_EQ(GetProfileString("yankedText", "a"), "n" + std::to_string(kYankRegisterKeepLimit + 1));
    EXPECT_EQ(GetProfileString("yankedText", "b"), "c" + saved.yankText[2]);
    EXPECT_EQ(GetProfileString("yankedText", "c"), "csmall");
    // Changes the value behind the object's back. Register c still holds what this object last
    // wrote, so the second save must skip it.
    WriteProfileString("yankedText", "c", "canother instance's");
    saved.SaveYankRegisters();
    EXPECT_EQ(GetProfileString("yankedText", "c"), "canother instance's");

    CAppSettings loaded;
    loaded.LoadYankRegisters();
    EXPECT_EQ(loaded.yankText[1], "");
    EXPECT_EQ(loaded.yankNotKept[1], kYankRegisterKeepLimit + 1);
    EXPECT_EQ(loaded.yankText[2], saved.yankText[2]);
    EXPECT_EQ(loaded.yankNotKept[2], 0u);
    // Loading also sets what counts as unchanged: a save right after a load writes neither b nor
    // a. Register a must keep its size note although its text in memory is empty.
    WriteProfileString("yankedText", "b", "cchanged meanwhile");
    loaded.SaveYankRegisters();
    EXPECT_EQ(GetProfileString("yankedText", "a"), "n" + std::to_string(kYankRegisterKeepLimit + 1));
    EXPECT_EQ(GetProfileString("yankedText", "b"), "cchanged meanwhile");
    // New text in a register that was not kept counts as a change, so the size note gives way to
    // an ordinary value.
    loaded.yankText[1] = "new";
    loaded.SaveYankRegisters();
    EXPECT_EQ(GetProfileString("yankedText", "a"), "cnew");
}

TEST_F(AppSettingsTest, DirAliasesLiveInTheRegistryAndSectionAliasesOnlyForTheRun) {
    CAppSettings settings;
    const std::string longDir = "/" + std::string(600, 'd');  // longer than a fixed path buffer
    // SetDirAlias stores the alias at once; no save is called before a second object loads it
    // below.
    settings.SetDirAlias("src", "/work/src");
    settings.SetDirAlias("deep", longDir.c_str());
    settings.SetDirAlias("old", "/old");
    EXPECT_TRUE(settings.RemoveDirAlias("old"));
    EXPECT_FALSE(settings.RemoveDirAlias("old"));
    std::string dir;
    // An unknown name returns false but still fills the result with the name itself.
    EXPECT_FALSE(settings.ResolveDirAlias("nope", dir));
    EXPECT_EQ(dir, "nope");

    std::string section;
    settings.WriteDirAliasSection(section);
    // The entries come in name order, each led by a tilde, and a blank line closes the section.
    // The removed alias is gone from it.
    EXPECT_EQ(section, "[dirAlias]\n~deep = " + longDir + "\n~src = /work/src\n\n");

    CAppSettings restarted;
    restarted.LoadDirAliases();
    EXPECT_TRUE(restarted.ResolveDirAlias("deep", dir));
    EXPECT_EQ(dir, longDir);
    EXPECT_EQ(restarted.dirAliases.size(), 2u);

    const char* text = "[dirAlias]\n~tmp = /tmp/x\nplain = /p\n\n[next]\n";
    CSettingsTextReader reader(text);
    std::string head;
    // The heading must be read before ReadDirAliasSection gets the reader. That call takes the
    // lines up to and including the blank one, so the next ReadLine returns the following heading.
    reader.ReadLine(head);
    restarted.ReadDirAliasSection(reader);
    // The section replaces the held aliases instead of joining them: deep and src are gone. The
    // tilde before a name is optional and is not part of the name.
    EXPECT_EQ(restarted.dirAliases, (std::map<std::string, std::string>{{"plain", "/p"}, {"tmp", "/tmp/x"}}));
    reader.ReadLine(head);
    EXPECT_EQ(head, "[next]");
    // The home directory heads the listing under a bare tilde, though it comes from the options
    // and is no entry of dirAliases.
    restarted.options.homeDir = "/home/u";
    std::string listing;
    restarted.ListDirAliases(listing);
    EXPECT_EQ(listing, "  ~=/home/u\n  ~plain=/p\n  ~tmp=/tmp/x\n");

    // Reading the section changed only the object that read it. A fresh load still finds src and
    // knows nothing of tmp.
    CAppSettings next;
    next.LoadDirAliases();
    EXPECT_EQ(next.dirAliases.count("tmp"), 0u);
    EXPECT_EQ(next.dirAliases.count("src"), 1u);
}

TEST_F(AppSettingsTest, SettingsRoundTripThroughTheWholeSequence) {
    CAppSettings saved;
    saved.LoadSettings();
    // Only the top bit is set, the one that suffers if the value passes through a signed number on
    // its way.
    saved.options.appOptions = 0x80000000;
    // Long enough to show a value that is cut off at some fixed length.
    saved.options.regscrBody[0] = std::string(3000, 'b');
    saved.keisenString = "-|";
    saved.beep = false;
    saved.mmcp = true;
    saved.SaveSettings();
    CAppSettings loaded;
    ASSERT_TRUE(loaded.LoadSettings());
    EXPECT_EQ(loaded.options.appOptions, 0x80000000u);
    EXPECT_EQ(loaded.options.regscrBody[0], saved.options.regscrBody[0]);
    EXPECT_EQ(loaded.keisenString, "-|");
    EXPECT_FALSE(loaded.beep);
    EXPECT_TRUE(loaded.mmcp);
    // ClearOption must act on the options this object holds; on a copy the bit would stay set.
    loaded.optionTests.ClearOption(0x80000000);
    EXPECT_EQ(loaded.options.appOptions, 0u);
}

// The right side of every mapping in expected, byte for byte, and nothing more.
void ExpectSameMappings(CViKeyMap& actual, const std::map<std::string, std::string>& expected) {
    // The loop below looks up expected mappings only, so this count is what catches an extra one.
    EXPECT_EQ(actual.Count(), expected.size());
    for (const auto& [lhs, rhs] : expected) {
        CViKeyMapEntry* entry = nullptr;
        ASSERT_TRUE(actual.Lookup(lhs, &entry)) << lhs;
        EXPECT_EQ(entry->rhs, rhs) << lhs;
    }
}

// File-type aliases and vi mappings come back after a restart: saved by one set of objects, loaded by
// fresh ones. The vi key map is stored by the commands that change it, not by SaveSettings, so that one
// instance's save leaves the mappings another instance has stored since; loading replaces the held map.
TEST_F(AppSettingsTest, TypeAliasesAndViMappingsSurviveARestart) {
    const std::map<std::string, std::string> aliases = {
        {"c", "cpp"}, {"h", "cpp"}, {"\x83\x65\x83\x4c", "txt"} /* テキ */, {"htm", "html"}};
    // The right sides hold control characters, a plain caret and a caret that is the second byte
    // of a character. Storage that treats bytes one by one could take that last one for a mark of
    // its own.
    const std::map<std::string, std::string> mappings = {
        {"gg", "1G"},
        {"Q", "\x1b:wq\r"},
        {"\x83\x5e", "^\x1e\x83\x5e\n"} /* タ, whose trail byte is a caret */,
    };
    {
        // Declared before the settings object, which is given their addresses, so that they are
        // destroyed after it.
        CTypePropArray types;
        CViKeyMap viKeys;
        CAppSettings saved;
        saved.types = &types;
        saved.viKeyMap = &viKeys;
        ASSERT_TRUE(saved.LoadSettings());
        types.aliases = aliases;
        for (const auto& [lhs, rhs] : mappings) ASSERT_TRUE(viKeys.Add(lhs, rhs));
        ASSERT_TRUE(saved.SaveSettings());
        EXPECT_EQ(GetProfileString("Settings", "map", "none"), "none");
        viKeys.SaveToProfile();  // what ":map" does
        // Added after the map was stored, so if the SaveSettings below wrote the map, the count in
        // ExpectSameMappings would be one too high.
        viKeys.Add("zz", "dd");  // held here only
        ASSERT_TRUE(saved.SaveSettings());
    }
    CTypePropArray types;
    CViKeyMap viKeys;
    // A mapping that is not in the registry, there to show that loading drops it.
    viKeys.Add("old", "x");
    CAppSettings loaded;
    loaded.types = &types;
    loaded.viKeyMap = &viKeys;
    ASSERT_TRUE(loaded.LoadSettings());
    EXPECT_EQ(types.aliases, aliases);
    ExpectSameMappings(viKeys, mappings);
    // GetTypeProp takes the name by reference and puts the alias's target in it, so h comes back
    // as cpp.
    std::string name = "h";
    ASSERT_NE(types.GetTypeProp(name, false), nullptr);
    EXPECT_EQ(name, "cpp");  // the alias is in force
}

TEST_F(AppSettingsTest, DeleteRegistrySettingsOnlyOnYes) {
    CScriptedHooks hooks;
    CAppSettings settings;
    settings.SaveSettings();
    HKEY sub = nullptr;
    // Gives the key a subkey, so that the deletion below has to deal with a key that has children.
    ASSERT_EQ(RegCreateKey(key(), "C++", &sub), ERROR_SUCCESS);  // a file type's subkey
    RegCloseKey(sub);
    hooks.AnswerMessageBox(IDNO);
    EXPECT_EQ(CAppSettings::DeleteRegistrySettings(), IDNO);
    // The default 7 is neither on nor off, so it shows whether the value is still stored: 1 after
    // a No, 7 after the deletion.
    EXPECT_EQ(GetProfileInt("Settings", "beep", 7), 1u);

    // The histories lie in sections of their own and must outlive the deletion of the settings.
    WriteProfileString("RecentFindStr", "str1", "kept");
    // Answers are queued before the call and used in order: Yes for the question, OK for the
    // notice after it. The result is the answer to the notice.
    hooks.AnswerMessageBox(IDYES);
    hooks.AnswerMessageBox(IDOK);
    EXPECT_EQ(CAppSettings::DeleteRegistrySettings(), IDOK);
    EXPECT_EQ(GetProfileInt("Settings", "beep", 7), 7u);
    EXPECT_EQ(GetProfileString("RecentFindStr", "str1"), "kept");
    const auto boxes = hooks.MessageBoxes();
    // One box from the refused call and two from the accepted one; index 2 is the closing notice.
    ASSERT_EQ(boxes.size(), 3u);
    EXPECT_EQ(boxes[2].text, "\x83\x5a\x83\x62\x83\x65\x83\x42\x83\x93\x83\x4f\x8f\xee\x95\xf1\x82\xf0\x8d\xed\x8f\x9c"
                             "\x82\xb5\x82\xdc\x82\xb5\x82\xbd\x81\x42" /* セッティング情報を削除しました。 */);
}

}  // namespace

// A hive whose file refused a write goes on in memory: every later save keeps its settings for the run
// only, and says so; the hive itself told of its file once, at the first.
TEST(AppSettingsSave, ASaveIntoAHiveThatTakesNoWriteIsNotReportedAsSaved) {
    // Copied into a string, because the setenv below may overwrite the storage that getenv points
    // to.
    const std::string previousHome = std::getenv("ZUKA_HOME");
    // mkdtemp writes the final name over the X's, so this must be a writable array and not a
    // pointer to a literal.
    char pattern[] = "/tmp/zuka-settings-unwritable-XXXXXX";
    ASSERT_NE(mkdtemp(pattern), nullptr);
    const std::string home = pattern;
    setenv("ZUKA_HOME", home.c_str(), 1);
    // Drops the hive that is open, so that the next access opens one under the new home.
    RegCloseHive();
    CAppSettings settings;
    // This save creates the file, which must exist before its mode can be changed.
    ASSERT_TRUE(settings.SaveSettings());
    ASSERT_EQ(chmod((home + "/registry.sqlite").c_str(), 0444), 0);
    {
        CScriptedHooks ui;
        settings.findHistory.Add("first");
        // The hive reports its file itself at the first refused write, and SaveSettingsAndSay adds
        // no second box.
        EXPECT_FALSE(settings.SaveSettingsAndSay());
        ASSERT_EQ(ui.MessageBoxes().size(), 1u);
        EXPECT_NE(ui.MessageBoxes()[0].text.find(home + "/registry.sqlite"), std::string::npos) << "the hive's own word";
        settings.findHistory.Add("second");
        // SaveSettings reports failure by its result alone. The hive is silent by now, so the call
        // after it shows its own message, and the total is two boxes.
        EXPECT_FALSE(settings.SaveSettings()) << "kept in memory only";
        EXPECT_FALSE(settings.SaveSettingsAndSay());
        ASSERT_EQ(ui.MessageBoxes().size(), 2u);
        EXPECT_EQ(ui.MessageBoxes()[1].text, kRegistryWriteFailed);
    }
    // The hive must be closed before the home is put back, or later tests would go on with the one
    // kept in memory.
    RegCloseHive();
    chmod((home + "/registry.sqlite").c_str(), 0600);
    setenv("ZUKA_HOME", previousHome.c_str(), 1);
    std::filesystem::remove_all(home);
}
