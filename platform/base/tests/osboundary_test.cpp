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

std::string slurp(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// What iconv makes of Shift-JIS bytes: the oracle for the names that do cross.
std::string iconvToUtf8(const std::string& sjis) {
    std::string in = testsupport::TestRoot() + "/iconv.in", out = testsupport::TestRoot() + "/iconv.out";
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

TEST(OsBoundary, NamesThatWouldComeBackChangedAreRefusedWithAMessage) {
    const std::string kSjis[] = {"\x87\x90" /* a duplicate of 0x81E0 */, "lone\x82", std::string("nul\0in", 6)};
    for (const std::string& name : kSjis) {
        std::string os, error;
        EXPECT_FALSE(SjisToOs(name, os, &error)) << name;
        EXPECT_FALSE(error.empty());
    }
    const char* kUtf8[] = {"\xe3\x80\x9c" /* U+301C, one way only */, "\xf0\x9f\x98\x80" /* outside the BMP */,
                           "bad\xff", "\xe2\x82\xac" /* € has no code */};
    for (const char* name : kUtf8) {
        std::string sjis, error;
        EXPECT_FALSE(OsToSjis(name, sjis, &error)) << name;
        EXPECT_FALSE(error.empty());
    }
    // An argument that cannot be carried is left out with its message; those around it stay.
    const char* argv[] = {"zuka", "r\xc3\xa9sum\xc3\xa9.txt", "\xe6\x97\xa5", "\xf0\x9f\x98\x80"};
    std::vector<std::string> args;
    std::vector<std::string> errors;
    EXPECT_FALSE(ArgumentsToSjis(4, argv, args, &errors));
    EXPECT_EQ(args, (std::vector<std::string>{"zuka", "\x93\xfa"}));
    ASSERT_EQ(errors.size(), 2u);
    EXPECT_FALSE(errors[0].empty());
    errors.clear();
    EXPECT_TRUE(ArgumentsToSjis(1, argv + 2, args, &errors));
    EXPECT_EQ(args, (std::vector<std::string>{"\x93\xfa"}));
    EXPECT_TRUE(errors.empty());
}

TEST(OsBoundary, TheEnvironmentCrossesAsShiftJis) {
    setenv("ZUKA_TEST_VALUE", "\xe6\x97\xa5\xe6\x9c\xac", 1);
    std::string value;
    EXPECT_TRUE(GetEnvironmentSjis("ZUKA_TEST_VALUE", value));
    EXPECT_EQ(value, "\x93\xfa\x96\x7b");
    setenv("ZUKA_TEST_VALUE", "\xf0\x9f\x98\x80", 1);
    EXPECT_FALSE(GetEnvironmentSjis("ZUKA_TEST_VALUE", value));
    unsetenv("ZUKA_TEST_VALUE");
    EXPECT_FALSE(GetEnvironmentSjis("ZUKA_TEST_VALUE", value));
}

TEST(OsBoundary, OutputCutInsideACharacterWaitsForTheRest) {
    COutputDecoder decoder;
    EXPECT_EQ(decoder.Feed("a\xe6", 2), "a");
    EXPECT_EQ(decoder.Feed("\x97\xa5\n", 3), "\x93\xfa\n");
    EXPECT_EQ(decoder.Status(), 0u);
    EXPECT_EQ(decoder.Feed("\xe6\x97", 2), "");
    EXPECT_EQ(decoder.Finish(), "?") << "a character that never completed is reported, not dropped";
    EXPECT_NE(decoder.Status() & ZK_CONV_LOST, 0u);
}

TEST(OsBoundary, ListingsCarryTheNamesThatConvertAndReportTheOthers) {
    fs::path dir = fs::path(testsupport::TestRoot()) / "listing";
    fs::create_directories(dir / "sub");
    std::ofstream(dir / "\xe6\x97\xa5\xe6\x9c\xac.txt") << "12345";
    std::ofstream(dir / "plain") << "";
    std::ofstream(dir / "bad\xff") << "";
    std::ofstream(dir / "\xf0\x9f\x98\x80") << "";
    std::string sjisDir;
    ASSERT_TRUE(OsToSjis(dir.string(), sjisDir));
    std::vector<DirEntry> entries;
    std::vector<std::string> refused;
    ASSERT_TRUE(ListDirectory(sjisDir, entries, &refused));
    std::set<std::string> names;
    for (const DirEntry& e : entries) {
        names.insert(e.name);
        if (e.name == "sub") {
            EXPECT_TRUE(e.isDirectory);
        }
        if (e.name == "\x93\xfa\x96\x7b.txt") {
            EXPECT_EQ(e.size, 5u);
        }
    }
    EXPECT_EQ(names, (std::set<std::string>{"sub", "plain", "\x93\xfa\x96\x7b.txt"}));
    EXPECT_EQ(std::set<std::string>(refused.begin(), refused.end()),
              (std::set<std::string>{"bad\xff", "\xf0\x9f\x98\x80"}));
    std::string error;
    EXPECT_FALSE(ListDirectory(sjisDir + "/none", entries, nullptr, &error));
    EXPECT_FALSE(error.empty());
}

TEST(OsBoundary, PrivateFoldersAreMadeOwnerOnly) {
    std::string runtime;
    ASSERT_TRUE(RuntimeFolder(runtime));
    EXPECT_EQ(runtime, testsupport::RuntimeBase() + "/zuka");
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
    const uid_t user = 40000 + static_cast<uid_t>(getpid() % 20000);
    const std::string name = "/tmp/zuka-" + std::to_string(user);
    char pattern[] = "/tmp/zuka-victim-XXXXXX";
    ASSERT_NE(mkdtemp(pattern), nullptr);
    const std::string victim = pattern;  // a folder of the user's own, open to others
    ASSERT_EQ(chown(victim.c_str(), user, user), 0);
    ASSERT_EQ(chmod(victim.c_str(), 0755), 0);
    const auto clear = [&] {
        std::error_code ec;
        fs::remove_all(name, ec);
        fs::remove_all(name + ".moved", ec);
    };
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
    EXPECT_EQ(slurp(outside), "keep");
    EXPECT_EQ(slurp(path), "new");
    struct stat st;
    ASSERT_EQ(lstat(path.c_str(), &st), 0);
    EXPECT_TRUE(S_ISREG(st.st_mode));
    EXPECT_EQ(st.st_mode & 0777, 0600u);
    fd = CreateFixedTempFile("zukaShell.tmp", path, &error);  // a leftover of ours is replaced
    ASSERT_GE(fd, 0);
    close(fd);
    EXPECT_EQ(slurp(path), "");
    EXPECT_LT(CreateFixedTempFile("../escape", path, &error), 0);
}

}  // namespace
