// The file-type collection finds records through aliases and "Default", makes and stores new types, keeps
// its alias map in the registry and the settings text, and never lets a name write into another key.
#include "zuka/settings/type_prop_array.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "fresh_hive.h"
#include "platform/base/profile.h"
#include "platform/base/registry.h"
#include "platform/base/testhooks.h"
#include "zuka/settings/app_options.h"
#include "zuka/settings/type_prop.h"

namespace {

using settingstest::FreshKeyTest;

// The handle is closed before returning, so a probe leaves no key open that could affect later
// steps of a test.
bool HasSubkey(HKEY settings, const char* name) {
    HKEY sub = nullptr;
    if (RegOpenKey(settings, name, &sub) != ERROR_SUCCESS) return false;
    RegCloseKey(sub);
    return true;
}

// Writes the type through a record of its own, so a collection under test meets it purely as
// registry content. The ASSERT_TRUE leaves only this helper when it fails; the calling test
// records the failure but carries on.
void StoreType(const char* name, DWORD lineLength) {
    CTypeProp record(name);
    record.SetDefaults();
    record.lineLength = lineLength;
    ASSERT_TRUE(record.SaveToRegistry());
}

TEST_F(FreshKeyTest, LookUpFollowsAliasesAndFallsBackToDefault) {
    StoreType("cpp", 120);
    CTypePropArray types;
    types.aliases["c"] = "cpp";
    // A document asks for "Default" first, which makes and stores it on an empty hive.
    std::string name = "Default";
    // The name is an in/out argument: a lookup rewrites it to the name of the record it returns.
    // Passing false still makes "Default", since every fallback needs it.
    CTypeProp* record = types.GetTypeProp(name, false);
    ASSERT_NE(record, nullptr);
    EXPECT_EQ(name, "Default");
    EXPECT_TRUE(HasSubkey(key(), "Default"));
    name = "txt";
    // Comparing pointers shows that the unknown "txt" shares the one "Default" record instead of
    // getting a copy.
    EXPECT_EQ(types.GetTypeProp(name, false), record);
    EXPECT_EQ(name, "Default");
    EXPECT_FALSE(HasSubkey(key(), "txt"));

    name = "c";
    CTypeProp* cpp = types.GetTypeProp(name, false);
    ASSERT_NE(cpp, nullptr);
    EXPECT_EQ(name, "cpp");
    EXPECT_EQ(cpp->lineLength, 120u);
    // An empty name, an unknown one, one with a backslash and one with a control character all end
    // at "Default" without an error when nothing is to be created.
    for (const char* shared : {"", "txt", "a\\b", "x\x01"}) {
        name = shared;
        EXPECT_EQ(types.GetTypeProp(name, false), record) << shared;
        EXPECT_EQ(name, "Default");
    }
    // Only "Default" and "cpp" are held; neither the alias nor the fallback lookups add a record.
    EXPECT_EQ(types.GetCount(), 2);
    EXPECT_TRUE(types.Contains("cpp"));
    EXPECT_FALSE(types.Contains("c"));
    // Had "a\b" been used as a registry path, a subkey "a" would be left behind.
    EXPECT_FALSE(HasSubkey(key(), "a"));
}

TEST_F(FreshKeyTest, CreateCopiesTheStoredDefaultAndStoresTheNewType) {
    // 132 is stored before the collection exists, so a new type showing 132 must have taken it
    // from the stored "Default".
    StoreType("Default", 132);
    CTypePropArray types;
    std::string name = "txt";
    CTypeProp* txt = types.GetTypeProp(name, true);
    ASSERT_NE(txt, nullptr);
    EXPECT_EQ(txt->GetName(), "txt");
    EXPECT_EQ(txt->lineLength, 132u);
    EXPECT_TRUE(HasSubkey(key(), "txt"));
    EXPECT_TRUE(txt->lineCmntStr.empty());

    // A C-family type gets the comment delimiters, in memory and in its stored values.
    name = "hxx";
    CTypeProp* hxx = types.GetTypeProp(name, true);
    ASSERT_NE(hxx, nullptr);
    EXPECT_EQ(hxx->openCmntStr, "/*");
    EXPECT_EQ(hxx->closeCmntStr, "*/");
    EXPECT_EQ(hxx->lineCmntStr, "//");
    EXPECT_EQ(hxx->editOption, 31u);
    // Reading into a separate record proves that the C-family values reached the registry and were
    // not just set on the held record.
    CTypeProp stored("hxx");
    ASSERT_TRUE(stored.LoadFromRegistry("hxx"));
    EXPECT_EQ(stored.lineCmntStr, "//");
    EXPECT_EQ(stored.editOption, 31u);
}

TEST_F(FreshKeyTest, OutputIsMadeFromTheDefaultValues) {
    StoreType("Default", 132);
    CTypePropArray types;
    std::string name = "Output";
    CTypeProp* output = types.GetTypeProp(name, false);
    ASSERT_NE(output, nullptr);
    EXPECT_EQ(name, "Output");
    // The stored "Default" says 132, so 80 shows that "Output" does not copy it, unlike types made
    // on request. It is also made although the create flag is false.
    EXPECT_EQ(output->lineLength, 80u);
    EXPECT_TRUE(HasSubkey(key(), "Output"));
}

TEST_F(FreshKeyTest, CreateRefusesNamesThatAreNoKeyOfTheirOwn) {
    CTypePropArray types;
    for (const char* bad : {"", " ", "a\\b", "a/b", "x\x01y"}) {
        // Fresh hooks for each name keep the message count at one per refusal instead of adding up
        // over the loop.
        CScriptedHooks hooks;
        std::string name = bad;
        EXPECT_EQ(types.GetTypeProp(name, true), nullptr) << bad;
        EXPECT_EQ(name, bad);
        EXPECT_EQ(hooks.MessageBoxes().size(), 1u) << bad;
    }
    EXPECT_EQ(types.GetCount(), 0);
    DWORD size = 0;
    // A record saved under an empty name could put its values straight into the parent key, so
    // "option" must be absent there.
    EXPECT_NE(RegQueryValueEx(key(), "option", nullptr, nullptr, nullptr, &size), ERROR_SUCCESS);
    char sub[256];
    DWORD length = sizeof sub;
    // Index 0 already reports the end, so a refused name leaves no subkey at all, not even
    // "Default".
    EXPECT_EQ(RegEnumKeyEx(key(), 0, sub, &length, nullptr, nullptr, nullptr, nullptr), ERROR_NO_MORE_ITEMS);
}

TEST_F(FreshKeyTest, FullCollectionGivesNullAndRemoveKeepsOrder) {
    CTypePropArray types;
    for (int i = 0; i < kMaxTypeProps; ++i) {
        std::string name = "t" + std::to_string(i);
        ASSERT_NE(types.GetTypeProp(name, true), nullptr);
    }
    // When full, a create request returns null and leaves the name alone; it does not fall back to
    // "Default".
    std::string name = "one-more";
    EXPECT_EQ(types.GetTypeProp(name, true), nullptr);
    EXPECT_EQ(name, "one-more");
    name = "t5";
    EXPECT_NE(types.GetTypeProp(name, false), nullptr);  // held records are still found

    types.Remove(types.GetAt(1));
    // The stranger has the same name as a held record, so this fails if Remove matches by name
    // instead of by pointer.
    CTypeProp stranger("t2");
    types.Remove(&stranger);  // not held: nothing happens
    ASSERT_EQ(types.GetCount(), kMaxTypeProps - 1);
    EXPECT_EQ(types.GetAt(0)->GetName(), "t0");
    EXPECT_EQ(types.GetAt(1)->GetName(), "t2");
    // With "t1" gone, each later record moves down one place. "t63" at index kMaxTypeProps - 2 =
    // 62 also ties this check to a limit of 64.
    EXPECT_EQ(types.GetAt(kMaxTypeProps - 2)->GetName(), "t63");
}

TEST_F(FreshKeyTest, ReloadTakesWhatAnotherInstanceStored) {
    StoreType("cpp", 100);
    StoreType("txt", 100);
    CTypePropArray types;
    for (const char* n : {"cpp", "txt"}) {
        std::string name = n;
        ASSERT_NE(types.GetTypeProp(name, false), nullptr);
    }
    // The held record still has 100 here; only ReloadAll brings in the 140 written behind its
    // back.
    StoreType("cpp", 140);
    ASSERT_EQ(RegDeleteKey(key(), "txt"), ERROR_SUCCESS);
    types.ReloadAll();
    EXPECT_EQ(types.GetAt(0)->lineLength, 140u);
    EXPECT_EQ(types.GetAt(1)->lineLength, 100u);  // its subkey has gone: it keeps its values
}

TEST(TypeAliasEntries, ParseAsTheRegistryFormSays) {
    struct Case {
        const char* text;
        std::vector<std::pair<std::string, std::string>> pairs;
    };
    // An entry counts only once its comma is seen, so the first text yields "c" alone. Leading
    // blanks and commas are skipped, but blanks before "=" or the closing comma stay part of the
    // alias or type. An empty type ends the parse.
    const Case cases[] = {
        {"c=cpp,h=cpp", {{"c", "cpp"}}},  // the last entry lacks its comma
        {"c=cpp,h=cpp,", {{"c", "cpp"}, {"h", "cpp"}}},
        {" ,, a b =x y ,", {{"a b ", "x y "}}},
        {"c=", {}},
        {"c", {}},
        {"", {}},
    };
    for (const Case& c : cases) {
        std::vector<std::pair<std::string, std::string>> got;
        std::string alias, type;
        // The loop has no step of its own: ParseAliasEntry must move p past each entry it accepts,
        // and its false return ends the loop.
        for (const char* p = c.text; ParseAliasEntry(p, alias, type);) got.emplace_back(alias, type);
        EXPECT_EQ(got, c.pairs) << c.text;
    }
    EXPECT_TRUE(IsCFamilyExtension("cxx"));
    EXPECT_FALSE(IsCFamilyExtension("CPP"));
}

TEST_F(FreshKeyTest, AliasMapRoundTripsThroughTheRegistryAndLosesAliasesOfTypes) {
    CTypePropArray types;
    types.aliases = {{"c", "cpp"}, {"h", "cpp"}, {"htm", "html"}};
    ASSERT_TRUE(types.SaveAliasMap(key()));
    DWORD length = 0, size = sizeof length;
    ASSERT_EQ(RegQueryValueEx(key(), "typeMapLength", nullptr, nullptr, reinterpret_cast<BYTE*>(&length), &size),
              ERROR_SUCCESS);
    // The entries take 6 + 6 + 9 = 21 characters, and the stored length is 22, one more for the
    // terminating null.
    EXPECT_EQ(length, std::string("c=cpp,h=cpp,htm=html,").size() + 1);

    StoreType("h", 80);  // a type wins over an alias of its name
    CTypePropArray loaded;
    loaded.aliases["keep"] = "txt";  // loading adds to what the map holds
    ASSERT_TRUE(loaded.LoadAliasMap(key()));
    // "h" is dropped although this collection never loaded that type, so the stored subkey is
    // enough to beat the alias.
    EXPECT_EQ(loaded.aliases, (std::map<std::string, std::string>{{"c", "cpp"}, {"htm", "html"}, {"keep", "txt"}}));

    HKEY other = nullptr;
    ASSERT_EQ(RegCreateKey(key(), "h", &other), ERROR_SUCCESS);
    EXPECT_FALSE(loaded.LoadAliasMap(other));  // no "typeMap" there
    RegCloseKey(other);
}

TEST_F(FreshKeyTest, AliasSectionEndsAtTheNextHeadAndRefusesUnstorablePairs) {
    CScriptedHooks hooks;
    CTypePropArray types;
    types.aliases["stale"] = "x";
    CSettingsTextReader reader(
        "c = cpp\n"
        "no separator\n"
        "a,b = cpp\n"
        "h = cpp\n"
        "[typeprop cpp]\n"
        "option = 1\n");
    // Unlike LoadAliasMap, this replaces the map, so "stale" goes. The line without a separator is
    // passed over silently, while "a,b" is reported because a comma would split the entry in the
    // registry form.
    types.ReadAliasSection(reader);
    EXPECT_EQ(types.aliases, (std::map<std::string, std::string>{{"c", "cpp"}, {"h", "cpp"}}));
    std::string line;
    // The section head that stopped the reading must still be there for whoever reads the next
    // section.
    ASSERT_TRUE(reader.ReadLine(line));
    EXPECT_EQ(line, "[typeprop cpp]");
    ASSERT_EQ(hooks.MessageBoxes().size(), 1u);
    EXPECT_NE(hooks.MessageBoxes()[0].text.find("a,b = cpp"), std::string::npos);

    std::string section;
    types.WriteAliasSection(section);
    EXPECT_EQ(section, "[typeAlias]\nc = cpp\nh = cpp\n");
    CTypePropArray again;
    // ReadAliasSection expects the text after its head line, so that line is cut off. The view
    // does not copy, so section has to outlive it.
    CSettingsTextReader back(std::string_view(section).substr(section.find('\n') + 1));
    again.ReadAliasSection(back);
    EXPECT_EQ(again.aliases, types.aliases);
}

TEST_F(FreshKeyTest, ExportImportExportIsByteIdentical) {
    std::string exported;
    {
        CTypePropArray types;
        for (const char* name : {"Default", "cpp", "txt"}) {
            std::string n = name;
            CTypeProp* record = types.GetTypeProp(n, true);
            ASSERT_NE(record, nullptr);
            // The line break has to survive a text format that is read line by line.
            record->shortText[2] = std::string("line\nend of ") + name;
            // 2147483648 does not fit a signed 32-bit integer, so a signed conversion on either
            // path would show up.
            record->lineLength = 0x80000000u;
            record->SetTabPositions("+3, 2, +2");
        }
        types.WriteSections(exported);
    }
    // Into a hive that holds nothing yet.
    SetProfileKey("Software\\SettingsTests\\TypeImport");
    std::string imported;
    {
        CTypePropArray types;
        CSettingsTextReader reader(exported);
        std::string head;
        while (reader.ReadLine(head)) {
            ASSERT_EQ(head.rfind("[typeprop ", 0), 0u) << head;
            // The prefix is 10 characters and the closing bracket one: "[typeprop cpp]" has 14, so
            // 14 - 11 = 3 gives "cpp".
            std::string name = head.substr(10, head.size() - 11);
            CTypeProp* record = types.GetTypeProp(name, true);
            ASSERT_NE(record, nullptr);
            // ReadSection has to stop before the next head, or the prefix check at the top of the
            // loop fails.
            record->ReadSection(reader);
        }
        ASSERT_EQ(types.GetCount(), 3);
        types.WriteSections(imported);
    }
    EXPECT_EQ(imported, exported);
    // And what was stored reads back the same.
    CTypePropArray reloaded;
    std::string fromRegistry;
    for (const char* name : {"Default", "cpp", "txt"}) {
        std::string n = name;
        ASSERT_NE(reloaded.GetTypeProp(n, false), nullptr);
        // Without this check a type that was never stored would quietly resolve to "Default".
        ASSERT_EQ(n, name);
    }
    reloaded.WriteSections(fromRegistry);
    EXPECT_EQ(fromRegistry, exported);
}

}  // namespace
