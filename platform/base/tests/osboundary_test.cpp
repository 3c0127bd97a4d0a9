// The operating system boundary: name conversions (against iconv), listings, private folders and
// temporary files.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <set>

#include <gtest/gtest.h>

#include "platform/base/named.h"
#include "platform/base/osboundary.h"
#include "platform/base/process.h"
#include "test_support.h"
#include "zkutil/zkutil.h"

namespace fs = std::filesystem;

namespace {

// Checks how names, paths, arguments, environment values and program output pass between the bytes
// Linux holds and the Shift-JIS used inside, and how private folders and temporary files are made.
// Name tests go through OsToSjis and SjisToOs and ask for the exact bytes back; what Shift-JIS
// cannot hold travels as escapes, which HoldsEscapes detects. The folder tests plant links, wrong
// owners and wrong modes first and then look at the disk. Environment variables and the current
// folder belong to the whole process, so tests that change them put them back. slurp gives an
// empty string for a file it cannot open.
std::string slurp(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// What iconv makes of Shift-JIS bytes: the oracle for the names that do cross.
std::string iconvToUtf8(const std::string& sjis) {
    std::string in = testsupport::TestRoot() + "/iconv.in", out = testsupport::TestRoot() + "/iconv.out";
    // The temporary stream closes at the end of this statement, so the bytes are in the file
    // before iconv opens it.
    std::ofstream(in, std::ios::binary) << sjis;
    ProcessOptions options;
    options.inputPath = in;
    options.outputPath = out;
    HANDLE p = StartProcess({"iconv", "-f", "CP932", "-t", "UTF-8"}, options);
    if (!p) return "(iconv missing)";
    WaitForSingleObject(p, INFINITE);
    CloseHandle(p);
    return slurp(out);
}

TEST(OsBoundary, NamesThatSurviveTheTripCrossAsIconvConvertsThem) {
    // 表 ends in 0x5C, the code of a backslash, so a conversion that looked at single bytes would
    // trip on it; ｶﾅ are single-byte characters; 0x8160 is U+FF5E in CP932, where other Shift-JIS
    // tables have U+301C.
    const char* kNames[] = {"plain.txt", "\x93\xfa\x96\x7b\x8c\xea.txt" /* 日本語.txt */,
                            "\x95\x5c\x8e\xa6" /* 表示 */, "\xb6\xc5" /* ｶﾅ */, "\x81\x60" /* ～ */};
    for (const char* name : kNames) {
        std::string os, back;
        ASSERT_TRUE(SjisToOs(name, os)) << name;
        EXPECT_EQ(os, iconvToUtf8(name)) << name;
        ASSERT_TRUE(OsToSjis(os, back));
        EXPECT_EQ(back, name);
    }
}

// Names Linux can hold that Shift-JIS cannot: each has one Shift-JIS form, made of plain codes and
// user-defined pairs, that comes back as its exact bytes, and no two names share a form.
TEST(OsBoundary, EveryNameCrossesBothWaysInOneFormOfItsOwn) {
    // Literals are split before a digit because a hex escape takes every hex digit that follows:
    // \xac followed directly by 1 would be read as one number.
    const std::string kNames[] = {
        "caf\xc3\xa9.txt",                                  // é (NFC)
        "cafe\xcc\x81.txt",                                 // e + U+0301 (NFD)
        "\xe7\xac\xac" "1\xe7\xab\xa0\xe3\x80\x9c" "3.txt", // 第1章〜3 with U+301C, one way only
        "\xe7\xac\xac" "1\xe7\xab\xa0\xef\xbd\x9e" "3.txt", // 第1章～3 with U+FF5E, which crosses
        "\xed\x95\x9c\xea\xb8\x80",                         // Hangul
        "\xf0\x9f\x98\x80",                                 // outside the BMP
        "\xc6\xfc\xcb\xdc.txt",                             // EUC-JP bytes
        "\x93\xfa\x96\x7b.txt",                             // Shift-JIS bytes
        "bad\xff\xc3",                                      // not UTF-8, a cut sequence at the end
        "\xee\x80\x80",                                     // U+E000, a user-defined character
        "line\nbreak", "-dash", "\xc2\xa5\xe2\x80\xbe\xc2\xa2\xe2\x80\x96\xe2\x88\x92",  // ¥‾¢‖−
        std::string(255, 'x'),
        "\xed\xa0\x80",                                     // an encoded surrogate: raw bytes
        "\xc0\xaf",                                         // an overlong '/': raw bytes
    };
    std::set<std::string> forms;
    for (const std::string& name : kNames) {
        std::string sjis, back;
        ASSERT_TRUE(OsToSjis(name, sjis)) << name;
        EXPECT_TRUE(forms.insert(sjis).second) << name;
        ASSERT_TRUE(SjisToOs(sjis, back)) << name;
        EXPECT_EQ(back, name);
        // Escapes may be absent where nothing needed them: an ASCII name equals its form, and the
        // name with U+FF5E has a plain code for each character. The name made of Shift-JIS bytes
        // is exempt from this check.
        EXPECT_TRUE(HoldsEscapes(sjis) || sjis == name || name == "\x93\xfa\x96\x7b.txt" ||
                    name.find("\xef\xbd\x9e") != std::string::npos)
            << name;
        EXPECT_EQ(sjis.find('?'), std::string::npos) << "never a lost character: " << name;
        // The overlong bytes 0xC0 0xAF would become '/' in a lax decoder, and a slash in the form
        // would split one name into two parts of a path.
        EXPECT_EQ(sjis.find('/'), std::string::npos) << "never a folder's separator: " << name;
    }
    // What converts plainly is held as plain Shift-JIS, exactly as before.
    std::string sjis;
    ASSERT_TRUE(OsToSjis("\xe7\xac\xac" "1\xe7\xab\xa0\xef\xbd\x9e.txt", sjis));
    EXPECT_EQ(sjis, "\x91\xe6" "1\x8f\xcd\x81\x60.txt");
    EXPECT_FALSE(HoldsEscapes(sjis));
    // How a name is shown: its characters, a byte that is no character as U+FFFD.
    ASSERT_TRUE(OsToSjis("caf\xc3\xa9\xff", sjis));
    EXPECT_EQ(ShownNameUtf8(sjis), "caf\xc3\xa9\xef\xbf\xbd");
    unsigned status = 0;
    EXPECT_EQ(TextFormOf(sjis, &status), "caf??");
    EXPECT_EQ(status, unsigned{ZK_CONV_LOST});
    // As document text takes them: 〜 by its one-way code, a user-defined character by its own.
    ASSERT_TRUE(OsToSjis("\xe3\x80\x9c\xee\x80\x80", sjis));
    status = 0;
    // U+301C takes 0x8160, the code that reads back as U+FF5E, hence the substituted status;
    // U+E000 is 0xF040, the first user-defined code.
    EXPECT_EQ(TextFormOf(sjis, &status), "\x81\x60\xf0\x40");
    EXPECT_EQ(status, unsigned{ZK_CONV_SUBSTITUTED});
    // A path escapes inside its own folder names; the separators stay.
    ASSERT_TRUE(OsToSjis("/tmp/M\xc3\xbcller/a.txt", sjis));
    EXPECT_EQ(sjis.substr(0, 6), "/tmp/M");
    EXPECT_EQ(sjis.substr(sjis.size() - 6), "/a.txt");
}

TEST(OsBoundary, TextThatIsNoNamesFormIsRefusedWithAMessage) {
    std::string escapedE;
    ASSERT_TRUE(OsToSjis("\xc3\xa9", escapedE));
    // Each pair is a digit in base 1880: lead bytes 0xF0 to 0xF9 with 188 trail bytes each. Digit
    // 0 is 0xF040; 233 = 1 * 188 + 45 gives lead 0xF0 + 1 and trail 0x40 + 45 = 0x6D.
    ASSERT_EQ(escapedE, "\xf0\x40\xf1\x6d");  // 0xE9 = 0 * 1880 + 233, code 233 = 0xF1 0x6D
    // 'a' is 97, whose trail is 0x40 + 97 + 1 = 0xA2 because 0x7F is skipped. Accepting this would
    // give the name a second form beside the plain letter.
    const std::string escapedA = "\xf0\x40\xf0\xa2";  // 'a', which crosses plainly
    // Each of these is either incomplete or would not come back as itself: 0x8790 would return as
    // 0x81E0, a lone lead byte lacks its trail, and two 0xF9FC digits make 1879 * 1880 + 1879 =
    // 3534399, far above 0x10FFFF.
    const std::string kSjis[] = {"\x87\x90" /* a duplicate of 0x81E0 */, "lone\x82", std::string("nul\0in", 6),
                                 "\xf0\x40" /* half a pair */, escapedE.substr(0, 3), escapedA,
                                 "\xf9\xfc\xf9\xfc" /* beyond every value */};
    for (const std::string& name : kSjis) {
        std::string os, error;
        EXPECT_FALSE(SjisToOs(name, os, &error)) << name;
        EXPECT_FALSE(error.empty());
    }
    std::string sjis, error;
    // A NUL ends a string for the system's calls, so such a name is refused rather than cut short.
    EXPECT_FALSE(OsToSjis(std::string("nul\0in", 6), sjis, &error));
    EXPECT_FALSE(error.empty());
    // Every argument is carried.
    const char* argv[] = {"zuka", "r\xc3\xa9sum\xc3\xa9.txt", "\xe6\x97\xa5", "\xf0\x9f\x98\x80"};
    std::vector<std::string> args;
    std::vector<std::string> errors;
    EXPECT_TRUE(ArgumentsToSjis(4, argv, args, &errors));
    ASSERT_EQ(args.size(), 4u);
    EXPECT_EQ(args[2], "\x93\xfa");
    std::string os;
    ASSERT_TRUE(SjisToOs(args[1], os));
    EXPECT_EQ(os, argv[1]);
    EXPECT_TRUE(errors.empty());
}

TEST(OsBoundary, TheEnvironmentCrossesAsShiftJis) {
    setenv("ZUKA_TEST_VALUE", "\xe6\x97\xa5\xe6\x9c\xac", 1);
    std::string value;
    EXPECT_TRUE(GetEnvironmentSjis("ZUKA_TEST_VALUE", value));
    EXPECT_EQ(value, "\x93\xfa\x96\x7b");
    setenv("ZUKA_TEST_VALUE", "\xf0\x9f\x98\x80", 1);
    EXPECT_TRUE(GetEnvironmentSjis("ZUKA_TEST_VALUE", value));
    EXPECT_TRUE(HoldsEscapes(value));
    unsetenv("ZUKA_TEST_VALUE");
    EXPECT_FALSE(GetEnvironmentSjis("ZUKA_TEST_VALUE", value));
}

TEST(OsBoundary, OutputCutInsideACharacterWaitsForTheRest) {
    COutputDecoder decoder;
    // 0xE6 opens a three-byte character, so it is held back and only the a comes out; the next two
    // bytes complete 日 as 0x93 0xFA.
    EXPECT_EQ(decoder.Feed("a\xe6", 2), "a");
    EXPECT_EQ(decoder.Feed("\x97\xa5\n", 3), "\x93\xfa\n");
    EXPECT_EQ(decoder.Status(), 0u);
    EXPECT_EQ(decoder.Feed("\xe6\x97", 2), "");
    // Only Finish can tell that the missing third byte will not come; until then the two bytes are
    // not an error.
    EXPECT_EQ(decoder.Finish(), "?") << "a character that never completed is reported, not dropped";
    EXPECT_NE(decoder.Status() & ZK_CONV_LOST, 0u);
}

TEST(OsBoundary, ListingsCarryEveryName) {
    fs::path dir = fs::path(testsupport::TestRoot()) / "listing";
    fs::create_directories(dir / "sub");
    std::ofstream(dir / "\xe6\x97\xa5\xe6\x9c\xac.txt") << "12345";
    std::ofstream(dir / "plain") << "";
    std::ofstream(dir / "bad\xff") << "abc";
    std::ofstream(dir / "\xf0\x9f\x98\x80") << "";
    std::string sjisDir;
    ASSERT_TRUE(OsToSjis(dir.string(), sjisDir));
    std::vector<DirEntry> entries;
    ASSERT_TRUE(ListDirectory(sjisDir, entries));
    std::set<std::string> names;
    for (const DirEntry& e : entries) {
        std::string os;
        ASSERT_TRUE(SjisToOs(e.name, os));
        names.insert(os);
        if (os == "sub") {
            EXPECT_TRUE(e.isDirectory);
        }
        if (e.name == "\x93\xfa\x96\x7b.txt") {
            EXPECT_EQ(e.size, 5u);
        }
        if (os == "bad\xff") {
            EXPECT_EQ(e.size, 3u);
        }
    }
    // The checks inside the loop run only for names that turned up; this comparison proves that
    // each did, and that . and .. are left out.
    EXPECT_EQ(names, (std::set<std::string>{"sub", "plain", "\xe6\x97\xa5\xe6\x9c\xac.txt", "bad\xff",
                                            "\xf0\x9f\x98\x80"}));
    // Those a listing in Unicode leaves out, alone.
    ASSERT_TRUE(ListEntriesNotUtf8(sjisDir, entries));
    // entries still held the full listing, so a size of one also shows that the call replaces the
    // list instead of adding to it.
    ASSERT_EQ(entries.size(), 1u);
    std::string os;
    EXPECT_TRUE(SjisToOs(entries[0].name, os));
    EXPECT_EQ(os, "bad\xff");
    EXPECT_EQ(entries[0].size, 3u);
    std::string error;
    EXPECT_FALSE(ListDirectory(sjisDir + "/none", entries, &error));
    EXPECT_FALSE(error.empty());
}

// The current folder of any name, and names made absolute against it, name the one real folder.
TEST(OsBoundary, TheCurrentFolderOfAnyNameIsCarried) {
    const fs::path dir = fs::path(testsupport::TestRoot()) / "M\xc3\xbcller\xff";
    fs::create_directories(dir);
    // The current folder is put back before the assertions below, since an ASSERT that fails
    // leaves the test at once and later tests would start elsewhere.
    const fs::path was = fs::current_path();
    fs::current_path(dir);
    const std::string cwd = CurrentDirectorySjis();
    const std::string absolute = AbsolutePath("a.txt");
    fs::current_path(was);
    ASSERT_FALSE(cwd.empty());
    std::string os;
    ASSERT_TRUE(SjisToOs(absolute, os));
    EXPECT_EQ(os, (dir / "a.txt").string());
    EXPECT_TRUE(ChangeDirectorySjis(cwd));
    EXPECT_EQ(fs::current_path(), dir);
    fs::current_path(was);
}

TEST(OsBoundary, PrivateFoldersAreMadeOwnerOnly) {
    std::string runtime;
    ASSERT_TRUE(RuntimeFolder(runtime));
    EXPECT_EQ(runtime, testsupport::RuntimeBase() + "/zuka");
    // Loosened by hand to show that a later call tightens a folder that already exists, not just
    // one it has created.
    chmod(runtime.c_str(), 0755);
    ASSERT_TRUE(RuntimeFolder(runtime));
    struct stat st;
    ASSERT_EQ(stat(runtime.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0700u);
    std::string config, temp;
    ASSERT_TRUE(ConfigFolder(config));
    EXPECT_EQ(config, testsupport::ConfigHome());
    ASSERT_TRUE(TempFolder(temp));
    char buffer[512];
    DWORD n = GetTempPath(sizeof buffer, buffer);
    ASSERT_GT(n, 0u);
    EXPECT_EQ(std::string(buffer, n), temp + "/");
    // n leaves out the terminator, as GetTempPath does in Win32, and the size needed includes it,
    // hence n + 1.
    EXPECT_EQ(GetTempPath(2, buffer), n + 1) << "a buffer too small gets the size it needs";
}

TEST(OsBoundary, ARuntimeFolderOwnedBySomeoneElseIsRefused) {
    if (geteuid() != 0) GTEST_SKIP() << "needs root to give a folder to another user; running as uid " << geteuid();
    fs::path base = fs::path(testsupport::TestRoot()) / "foreign";
    fs::create_directories(base / "zuka");
    ASSERT_EQ(chown((base / "zuka").c_str(), 65534, 65534), 0);
    std::string saved = std::getenv("XDG_RUNTIME_DIR");
    setenv("XDG_RUNTIME_DIR", base.c_str(), 1);
    std::string folder, error;
    EXPECT_FALSE(RuntimeFolder(folder, &error));
    EXPECT_FALSE(error.empty());
    EXPECT_EQ(CreateMutex(nullptr, FALSE, "refused"), nullptr) << "nothing of ours goes into it";
    setenv("XDG_RUNTIME_DIR", saved.c_str(), 1);
}

// Without XDG_RUNTIME_DIR the runtime folder is /tmp/zuka-<uid>, whose name any user can take first.
// A helper runs as a user of its own (the test plays the other user) and creates a named mutex, which
// lives in the runtime folder.
TEST(OsBoundary, TheRuntimeFolderInTmpIsUsedOnlyAsTheUsersOwnPrivateFolderThroughTheCheckedDescriptor) {
    if (geteuid() != 0) GTEST_SKIP() << "needs root to run a helper as a user of its own; running as uid " << geteuid();
    if (access("/usr/bin/setpriv", X_OK) != 0) GTEST_SKIP() << "setpriv is not installed";
    // A pid of 12345 gives uid 52345; the range 40000 to 59999 keeps runs at the same time mostly
    // on different folder names.
    const uid_t user = 40000 + static_cast<uid_t>(getpid() % 20000);
    const std::string name = "/tmp/zuka-" + std::to_string(user);
    char pattern[] = "/tmp/zuka-victim-XXXXXX";
    ASSERT_NE(mkdtemp(pattern), nullptr);
    const std::string victim = pattern;  // a folder of the user's own, open to others
    ASSERT_EQ(chown(victim.c_str(), user, user), 0);
    // 0755 serves as a marker: code that followed the link and tightened its target would turn it
    // into 0700.
    ASSERT_EQ(chmod(victim.c_str(), 0755), 0);
    const auto clear = [&] {
        std::error_code ec;
        // On a link, remove_all takes away the link and leaves victim alone; the error code lets
        // it pass when nothing is there.
        fs::remove_all(name, ec);
        fs::remove_all(name + ".moved", ec);
    };
    // setpriv drops root's uid, gid and groups, and env removes XDG_RUNTIME_DIR, which sends the
    // helper to the folder in /tmp.
    const auto asUser = [&] {
        const std::string id = std::to_string(user);
        return std::make_unique<testsupport::Helper>(
            "/usr/bin/setpriv", std::vector<std::string>{"--reuid=" + id, "--regid=" + id, "--clear-groups", "env",
                                                         "-u", "XDG_RUNTIME_DIR", NAMED_HELPER});
    };
    const auto ask = [](testsupport::Helper& h, const std::string& command) {
        h.WriteLine(command);
        return h.ReadLine();
    };
    struct Row {
        const char* what;
        std::function<void()> plant;
        bool used;
    };
    const std::vector<Row> rows = {
        {"a link to the user's own folder", [&] { ASSERT_EQ(symlink(victim.c_str(), name.c_str()), 0); }, false},
        {"a file", [&] { std::ofstream(name) << "x"; ASSERT_EQ(chown(name.c_str(), user, user), 0); }, false},
        {"another user's folder", [&] { ASSERT_EQ(mkdir(name.c_str(), 0700), 0); }, false},
        {"the user's folder open to others",
         [&] {
             ASSERT_EQ(mkdir(name.c_str(), 0700), 0);
             ASSERT_EQ(chown(name.c_str(), user, user), 0);
             ASSERT_EQ(chmod(name.c_str(), 0755), 0);
         },
         false},
        {"the user's private folder",
         [&] {
             ASSERT_EQ(mkdir(name.c_str(), 0700), 0);
             ASSERT_EQ(chown(name.c_str(), user, user), 0);
         },
         true},
        {"nothing", [] {}, true},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.what);
        clear();
        row.plant();
        struct stat before{};
        // lstat, so that a planted link is looked at itself and not its target. In the row that
        // plants nothing it fails and before stays zero, which no check uses.
        lstat(name.c_str(), &before);
        auto helper = asUser();
        ASSERT_TRUE(helper->started());
        EXPECT_EQ(ask(*helper, "mutex first"), row.used ? "created" : "failed");
        ask(*helper, "quit");
        helper->Wait();
        struct stat after{};
        ASSERT_EQ(lstat(name.c_str(), &after), 0);
        if (row.used) {
            EXPECT_TRUE(S_ISDIR(after.st_mode));
            EXPECT_EQ(after.st_mode & 07777, 0700u);
            EXPECT_EQ(after.st_uid, user);
        } else {
            EXPECT_EQ(after.st_mode, before.st_mode) << "left as it was";
        }
        struct stat victimSt{};
        ASSERT_EQ(stat(victim.c_str(), &victimSt), 0);
        EXPECT_EQ(victimSt.st_mode & 07777, 0755u) << "the folder a link points to keeps its mode";
        EXPECT_TRUE(fs::is_empty(victim)) << "and takes nothing of ours";
    }
    // The checked folder stays the one used when something else comes to stand at its name.
    clear();
    auto helper = asUser();
    ASSERT_EQ(ask(*helper, "mutex first"), "created");
    // The helper already uses the folder, which now loses its name to a link to victim. A second
    // mutex that went by path would land in victim; one that goes by the open descriptor lands in
    // the moved folder.
    ASSERT_EQ(rename(name.c_str(), (name + ".moved").c_str()), 0);
    ASSERT_EQ(symlink(victim.c_str(), name.c_str()), 0);
    EXPECT_EQ(ask(*helper, "mutex second"), "created");
    EXPECT_TRUE(fs::exists(name + ".moved/mutex-second.exist"));
    EXPECT_TRUE(fs::is_empty(victim));
    ask(*helper, "quit");
    helper->Wait();
    clear();
    fs::remove_all(victim);
}

TEST(OsBoundary, FixedTemporaryFilesAreCreatedAnewAndNeverFollowALink) {
    std::string temp, path, error;
    ASSERT_TRUE(TempFolder(temp));
    fs::path outside = fs::path(testsupport::TestRoot()) / "outside.txt";
    std::ofstream(outside) << "keep";
    fs::create_symlink(outside, fs::path(temp) / "zukaShell.tmp");
    int fd = CreateFixedTempFile("zukaShell.tmp", path, &error);
    ASSERT_GE(fd, 0) << error;
    EXPECT_EQ(write(fd, "new", 3), 3);
    close(fd);
    // The link was replaced, not written through: the new text is in the file at path alone.
    EXPECT_EQ(slurp(outside), "keep");
    EXPECT_EQ(slurp(path), "new");
    struct stat st;
    ASSERT_EQ(lstat(path.c_str(), &st), 0);
    EXPECT_TRUE(S_ISREG(st.st_mode));
    EXPECT_EQ(st.st_mode & 0777, 0600u);
    fd = CreateFixedTempFile("zukaShell.tmp", path, &error);  // a leftover of ours is replaced
    ASSERT_GE(fd, 0);
    close(fd);
    // Empty, because the second call made a new file rather than opening the one that held the
    // earlier text.
    EXPECT_EQ(slurp(path), "");
    EXPECT_LT(CreateFixedTempFile("../escape", path, &error), 0);
}

}  // namespace
