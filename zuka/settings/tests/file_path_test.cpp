// File path utilities on a real folder: existence and kind, the spelling a search finds, wildcard
// expansion (whole characters, case-sensitive), the string helpers under the Linux path rules, and
// full paths, default extensions, directory aliases and prefixes.
#include "zuka/settings/file_path.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <utility>
#include <vector>

#include "platform/base/osboundary.h"
#include "zuka/settings/app_settings.h"

namespace {

class FilePathTest : public testing::Test {
protected:
    void SetUp() override {
        std::string tmpl = (std::filesystem::temp_directory_path() / "zuka-path-XXXXXX").string();
        ASSERT_NE(mkdtemp(tmpl.data()), nullptr);
        m_root = tmpl + "/";  // ASCII, so the same in both encodings
    }
    void TearDown() override { std::filesystem::remove_all(m_root); }

    // A file or folder under the test folder, named in Shift-JIS.
    void Make(const std::string& sjisName, bool folder = false) {
        std::string os;
        ASSERT_TRUE(SjisToOs(m_root + sjisName, os));
        if (folder) {
            ASSERT_EQ(mkdir(os.c_str(), 0700), 0);
        } else {
            const int fd = open(os.c_str(), O_CREAT | O_WRONLY | O_CLOEXEC, 0600);
            ASSERT_GE(fd, 0);
            close(fd);
        }
    }
    std::string Path(const std::string& name) const { return m_root + name; }

    std::string m_root;
};

TEST_F(FilePathTest, ExistenceAndKind) {
    Make("sub", true);
    Make("file.txt");
    ASSERT_EQ(symlink(Path("sub").c_str(), Path("to-sub").c_str()), 0);
    ASSERT_EQ(symlink(Path("gone").c_str(), Path("dangling").c_str()), 0);
    struct Case {
        std::string path;
        bool exists;
        int directory;
    };
    const Case cases[] = {
        {Path("sub"), true, 1},
        {Path("sub/"), true, 1},
        {Path("file.txt"), true, 0},
        {Path("to-sub"), true, 1},        // links are followed
        {Path("dangling"), false, -1},
        {Path("missing"), false, -1},
        {Path("file.txt/x"), false, -1},  // a file is no folder to look into
        {Path("\x82"), false, -1},        // a cut double-byte character cannot name a file
        {"", false, -1},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(FileExists(c.path.c_str()), c.exists) << c.path;
        EXPECT_EQ(IsDirectory(c.path.c_str()), c.directory) << c.path;
    }
    EXPECT_FALSE(FileExists(nullptr));
    EXPECT_EQ(IsDirectory(nullptr), -1);
}

TEST_F(FilePathTest, TrueFileNameKeepsTheFolderAsWrittenAndIsCaseSensitive) {
    Make("Work", true);
    Make("Work/ReadMe.txt");
    std::string out = "untouched";
    // Names are case-sensitive: another spelling is another, missing, file.
    EXPECT_FALSE(GetTrueFileName(Path("Work/readme.TXT").c_str(), out));
    EXPECT_FALSE(GetTrueFileName(Path("Work/").c_str(), out));
    EXPECT_EQ(out, "untouched");
    ASSERT_TRUE(GetTrueFileName(Path("Work/./ReadMe.txt").c_str(), out));
    EXPECT_EQ(out, Path("Work/./ReadMe.txt"));
    ASSERT_TRUE(GetTrueFileName(Path("Work/../Work/Read*").c_str(), out));
    EXPECT_EQ(out, Path("Work/../Work/ReadMe.txt"));

    out = "untouched";
    EXPECT_FALSE(FixFileNameCase(Path("Work/ReadMe.txt").c_str(), out, ~kAppOptionTrueFileName));
    EXPECT_EQ(out, "untouched");
    ASSERT_TRUE(FixFileNameCase(Path("Work/Read?e.txt").c_str(), out, kAppOptionTrueFileName));
    EXPECT_EQ(out, Path("Work/ReadMe.txt"));
}

TEST_F(FilePathTest, WildcardsMatchWholeCharactersCaseSensitively) {
    Make("d", true);
    Make("d/a.c");
    Make("d/b.C");
    Make("d/ab.c");
    Make("d/.hidden.c");
    Make("d/\x83\x41.c" /* ア.c: its trail byte is 'A' */);
    Make("d/\x95\x5c.c" /* 表.c: its trail byte is '\' */);
    Make("d/sub.c", true);
    struct Case {
        const char* pattern;
        std::vector<std::string> names;
    };
    const Case cases[] = {
        {"*", {"a.c", "b.C", "ab.c", ".hidden.c", "\x83\x41.c", "\x95\x5c.c", "sub.c"}},
        {"*.c", {"a.c", "ab.c", ".hidden.c", "\x83\x41.c", "\x95\x5c.c", "sub.c"}},
        {"?.c", {"a.c", "\x83\x41.c", "\x95\x5c.c"}},  // a double-byte character is one character
        {"*A*", {}},                                   // never half of a character
        {"*\\*", {}},
        {"\x83\x41*", {"\x83\x41.c"}},
        {"a*c", {"a.c", "ab.c"}},
        {"b.C", {"b.C"}},
        {"B.c", {}},
        {"**?b*.?", {"ab.c", "sub.c"}},
        {"nothing*", {}},
    };
    for (const Case& c : cases) {
        std::vector<std::string> list = {"kept"};
        const std::string pattern = Path("d/") + c.pattern;
        ExpandWildcards(list, pattern.c_str());
        ASSERT_FALSE(list.empty());
        EXPECT_EQ(list.front(), "kept") << c.pattern;  // appended behind what the list held
        list.erase(list.begin());
        std::vector<std::string> expected;
        for (const std::string& n : c.names) expected.push_back(Path("d/") + n);
        std::sort(list.begin(), list.end());
        std::sort(expected.begin(), expected.end());
        EXPECT_EQ(list, expected) << c.pattern;
    }
    std::vector<std::string> list;
    ExpandWildcards(list, Path("no-such-folder/*").c_str());
    ExpandWildcards(list, Path("d/a.c/*").c_str());
    ExpandWildcards(list, nullptr);
    EXPECT_TRUE(list.empty());
}

TEST(FilePath, FolderAndNameParts) {
    struct Case {
        const char* path;
        const char* folder;
        const char* name;
    };
    const Case cases[] = {
        {"/x/y/z.txt", "/x/y/", "z.txt"},
        {"z.txt", "", "z.txt"},
        {"/a.c", "/", "a.c"},
        {"dir/", "dir/", ""},
        {"", "", ""},
        {"C:\\x\\z.txt", "", "C:\\x\\z.txt"},           // '\' is an ordinary byte of a name
        {"/d/\x95\x5c\\a.c" /* 表 */, "/d/", "\x95\x5c\\a.c"},
        {"./.profile", "./", ".profile"},
    };
    for (const Case& c : cases) {
        std::string folder = "stale", name = "stale";
        GetFolderPath(folder, c.path);
        GetFileNamePart(name, c.path);
        EXPECT_EQ(folder, c.folder) << c.path;
        EXPECT_EQ(name, c.name) << c.path;
    }
}

TEST(FilePath, RemoveQuotesKeepsEverythingElseInOrder) {
    const std::pair<std::string, std::string> cases[] = {
        {"\"a b\"\"c\"", "a bc"},
        {"abc", "abc"},
        {"\"\"\"", ""},
        {"", ""},
        {"\x82\xa0\"\x82\xa0" /* あ"あ */, "\x82\xa0\x82\xa0"},
    };
    for (auto [in, expected] : cases) {
        RemoveQuotes(in);
        EXPECT_EQ(in, expected);
    }
}

TEST(FilePath, SamePathIsExactEquality) {
    struct Case {
        const char* a;
        const char* b;
        bool same;
    };
    const Case cases[] = {
        {"/work/a.txt", "/work/a.txt", true},
        {"/Work/A.txt", "/work/a.TXT", false},  // names are case-sensitive
        {"/work/a", "/work/ab", false},         // not a prefix test
        {"/work/ab", "/work/a", false},
        {"work/a", "work\\a", false},           // only '/' separates
        {"\x82\x60", "\x82\x81", false},        // full-width A and a
        {"", "", true},
    };
    for (const Case& c : cases) EXPECT_EQ(IsSamePath(c.a, c.b), c.same) << c.a << " " << c.b;
}

TEST(FilePath, FullPathResolvesOneLeadingDotAndDotDot) {
    const std::string deep = "/a/" + std::string(600, 'd') + "/" + std::string(600, 'e');  // past any buffer
    struct Case {
        std::string name;
        std::string dir;
        std::string full;
    };
    const Case cases[] = {
        {"../x.txt", "/top/mid", "/top/x.txt"},
        {"../x.txt", "/top/mid/", "/top/x.txt"},
        {"./../x.txt", "/top/mid", "/top/x.txt"},
        {"./x.txt", "/top", "/top/x.txt"},
        {"x.txt", "/", "/x.txt"},          // the root gets no second '/'
        {"../x.txt", "/", "/x.txt"},       // the root is its own parent
        {"../x.txt", "/top", "/x.txt"},
        {"../x.txt", "rel/dir", "rel/x.txt"},
        {"../x.txt", "rel", "x.txt"},
        {"sub/x.txt", "/top", "/top/sub/x.txt"},
        {"../../x.txt", "/a/b/c", "/a/b/../x.txt"},  // only one "../" is resolved
        {"sub/./x", "/top", "/top/sub/./x"},
        {"..x", "/top", "/top/..x"},
        {"/abs/x.txt", "/top", "/abs/x.txt"},  // absolute names stay as they are
        {"x.txt", "", "x.txt"},                // no folder: the name stays relative
        {"\x95\x5c.txt", "/\x83\x5c", "/\x83\x5c/\x95\x5c.txt"},  // 表.txt in ソ: trail bytes 0x5c are no separator
        {"../" + std::string(700, 'n'), deep, "/a/" + std::string(600, 'd') + "/" + std::string(700, 'n')},
    };
    for (const Case& c : cases) {
        std::string out = "stale";
        MakeFullPath(out, c.name.c_str(), c.dir.c_str());
        EXPECT_EQ(out, c.full) << c.name.substr(0, 40) << " in " << c.dir.substr(0, 40);
    }
}

TEST(FilePath, AbsolutePathsAreMadeOnceAgainstTheFolderTheNameWasGivenIn) {
    struct Case {
        const char* name;
        const char* folder;
        const char* absolute;
    };
    const Case cases[] = {
        {"a.txt", "/x/y", "/x/y/a.txt"},
        {"./a.txt", "/x/y", "/x/y/a.txt"},
        {"sub//./a.txt", "/x/y/", "/x/y/sub/a.txt"},
        {"../a.txt", "/x/y", "/x/a.txt"},
        {"../../../a.txt", "/x/y", "/a.txt"},  // the root is its own parent
        {"./.././a.txt", "/x/y", "/x/a.txt"},
        // After a name the system decides, through a link maybe: the ".." stays.
        {"link/../a.txt", "/x", "/x/link/../a.txt"},
        {"/abs/./b//c.txt", "/x", "/abs/b/c.txt"},
        {"/../a.txt", "/x", "/a.txt"},
        {"\x83\x5c/a.txt", "/\x95\x5c", "/\x95\x5c/\x83\x5c/a.txt"},  // ソ in 表: trail bytes are never '/'
        {"", "/x", ""},
        {"a.txt", "", "a.txt"},       // no folder known: left as it is
        {"a.txt", "rel", "a.txt"},
    };
    for (const Case& c : cases) EXPECT_EQ(AbsolutePathIn(c.name, c.folder), c.absolute) << c.name << " in " << c.folder;

    // Against the folder current now; a later change of folder changes nothing of a name made so.
    char pattern[] = "/tmp/zuka-abs-XXXXXX";
    ASSERT_NE(mkdtemp(pattern), nullptr);
    char* saved = getcwd(nullptr, 0);
    ASSERT_EQ(chdir(pattern), 0);
    const std::string made = AbsolutePath("a.txt");
    ASSERT_EQ(chdir("/"), 0);
    EXPECT_EQ(made, std::string(pattern) + "/a.txt");
    EXPECT_EQ(AbsolutePath("a.txt"), "/a.txt");
    EXPECT_EQ(AbsolutePath("/b/./c"), "/b/c");
    ASSERT_EQ(chdir(saved), 0);
    std::free(saved);
    rmdir(pattern);
}

TEST(FilePath, DefaultExtensionOnlyWhenTheNameHasNone) {
    struct Case {
        const char* path;
        const char* ext;
        const char* result;
    };
    const Case cases[] = {
        {"script", "zks", "script.zks"},
        {"script", ".zks", "script.zks"},
        {"script.js", "zks", "script.js"},
        {"dir.d/script", "zks", "dir.d/script.zks"},  // a dot in the folder is no extension
        {"/x/.hidden", "zks", "/x/.hidden"},
        {"script", "", "script"},
        {"\x83\x5c", "zks", "\x83\x5c.zks"},  // ソ
    };
    for (const Case& c : cases) {
        std::string path = c.path;
        AddDefaultExtension(path, c.ext);
        EXPECT_EQ(path, c.result) << c.path << " + " << c.ext;
    }
}

TEST(FilePath, DirAliasesExpandAtTheStart) {
    CAppSettings settings;
    settings.options.homeDir = "/home/u";
    settings.options.scriptDir = "/home/u/scripts";
    settings.dirAliases["w"] = "/work";
    struct Case {
        const char* path;
        const char* result;
    };
    const Case cases[] = {
        {"~", "/home/u"},
        {"~/a.txt", "/home/u/a.txt"},
        {"~zs/run.zks", "/home/u/scripts/run.zks"},
        {"~w/src", "/work/src"},
        {"~w", "/work"},
        {"~nope/x", "nope/x"},      // no alias: the name itself
        {"~w.d/x", "~w.d/x"},       // a dot ends the name without a separator
        {"~w\\x", "~w\\x"},         // only '/' separates
        {"a/~w", "a/~w"},
        {"", ""},
    };
    for (const Case& c : cases) {
        std::string path = c.path;
        ExpandDirAlias(path, settings);
        EXPECT_EQ(path, c.result) << c.path;
    }
    // A folder option that is not set would turn "~/a" into "/a" at the root: the path is left alone.
    CAppSettings unset;
    for (const char* path : {"~/a.txt", "~zs/a.zks"}) {
        std::string p = path;
        ExpandDirAlias(p, unset);
        EXPECT_EQ(p, path);
    }
}

TEST(FilePath, PrefixIsByteExact) {
    EXPECT_TRUE(HasPrefix("abc", ""));
    EXPECT_TRUE(HasPrefix("", ""));
    EXPECT_TRUE(HasPrefix("abc", "ab"));
    EXPECT_TRUE(HasPrefix("abc", "abc"));
    EXPECT_FALSE(HasPrefix("abc", "abcd"));
    EXPECT_FALSE(HasPrefix("abc", "AB"));
    EXPECT_FALSE(HasPrefix("\x82\xa0", "\x82\xa1"));  // あ, ぃ
}

}  // namespace
