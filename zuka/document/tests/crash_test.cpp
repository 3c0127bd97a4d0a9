// A save that dies at any moment leaves the target whole: the helper saves and kills itself right
// before its k-th write, fsync or rename, for every k, or is killed at a random moment of its save, and
// the target then holds the old text or the new one, never a mix or nothing; a file with a second hard
// link, rewritten in place, has its old text whole in its backup copy and its new text in the temporary
// file meanwhile. A later save removes what the killed ones left. A write that fails (the file-size
// limit, a full device) leaves the old text too.
#include <dirent.h>
#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/mount.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <random>
#include <set>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

extern char** environ;

namespace {

std::string ReadBytes(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream s;
    s << in.rdbuf();
    return s.str();
}

void WriteBytes(const std::string& path, const std::string& bytes) {
    std::ofstream(path, std::ios::binary | std::ios::trunc) << bytes;
}

// Lines of distinct text, so that a mix of two versions or a cut shows.
std::string Text(const char* tag, int lines) {
    std::string text;
    for (int i = 0; i < lines; ++i) text += std::string(tag) + " line " + std::to_string(i) + " of the text\n";
    return text;
}

struct HelperRun {
    bool killed = false;
    int exitCode = -1;
    std::string out;  // what the helper printed
};

// Starts the helper with its standard output in `outPath`; with `readyFd`, the write end of a pipe
// becomes its descriptor 3, on which it tells when its save begins and ends.
pid_t SpawnHelper(const std::vector<std::string>& args, const std::string& outPath, int readyFd) {
    std::vector<std::string> all = {SAVE_HELPER};
    all.insert(all.end(), args.begin(), args.end());
    if (readyFd >= 0) all.push_back("ready=3");
    std::vector<char*> argv;
    for (auto& a : all) argv.push_back(a.data());
    argv.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 1, outPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
    if (readyFd >= 0) posix_spawn_file_actions_adddup2(&actions, readyFd, 3);
    pid_t pid = -1;
    int rc = posix_spawn(&pid, SAVE_HELPER, &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    return rc == 0 ? pid : -1;
}

HelperRun WaitHelper(pid_t pid, const std::string& outPath) {
    HelperRun run;
    int status = 0;
    if (pid < 0 || waitpid(pid, &status, 0) != pid) return run;
    run.killed = WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL;
    if (WIFEXITED(status)) run.exitCode = WEXITSTATUS(status);
    run.out = ReadBytes(outPath);
    return run;
}

HelperRun RunHelper(const std::string& mode, long stopAt, const std::string& target, const std::string& source,
                    long fileSizeLimit, const std::vector<std::string>& flags = {}) {
    std::vector<std::string> args = {mode, std::to_string(stopAt), target, source, std::to_string(fileSizeLimit)};
    args.insert(args.end(), flags.begin(), flags.end());
    const std::string outPath = target + ".helper-out";
    HelperRun run = WaitHelper(SpawnHelper(args, outPath, -1), outPath);
    unlink(outPath.c_str());
    return run;
}

class CrashTest : public ::testing::Test {
protected:
    void SetUp() override {
        char pattern[] = "/tmp/zuka-crash-XXXXXX";
        ASSERT_NE(mkdtemp(pattern), nullptr);
        dir = pattern;
        target = dir + "/doc.txt";
        source = dir + "/source";
    }
    void TearDown() override {
        if (!mounted.empty()) umount2(mounted.c_str(), MNT_DETACH);
        ASSERT_EQ(std::system(("rm -rf '" + dir + "'").c_str()), 0);
    }
    // Everything in the folder but the target and the source goes (backups, temporary files).
    void Clean() {
        ASSERT_EQ(std::system(("cd '" + dir + "' && find . -mindepth 1 ! -name doc.txt ! -name source -delete").c_str()),
                  0);
    }
    int FileCount() {
        int count = 0;
        if (DIR* d = opendir(dir.c_str())) {
            while (dirent* e = readdir(d)) count += e->d_name[0] != '.';
            closedir(d);
        }
        return count;
    }

    // The temporary files in a folder: the names the writer's naming rule makes.
    static std::set<std::string> TempNames(const std::string& folder) {
        std::set<std::string> names;
        if (DIR* d = opendir(folder.c_str())) {
            while (dirent* e = readdir(d))
                if (std::string(e->d_name).find(".$$$") != std::string::npos) names.insert(e->d_name);
            closedir(d);
        }
        return names;
    }

    std::set<std::string> AllNames() const {
        std::set<std::string> names;
        if (DIR* d = opendir(dir.c_str())) {
            while (dirent* e = readdir(d))
                if (e->d_name[0] != '.') names.insert(e->d_name);
            closedir(d);
        }
        return names;
    }

    std::string dir, target, source;
    std::string mounted;  // a file system the test mounted, unmounted afterwards
};

TEST_F(CrashTest, TargetHoldsOldOrNewTextWhereverTheSaveDies) {
    // Several write chunks, so that a death between writes would show a partial file.
    const std::string oldText = Text("old", 4000), newText = Text("new", 9000);
    const std::string other = dir + "/other-name.txt", backup = dir + "/doc.bak";
    for (const char* mode : {"direct", "safe", "append", "linked"}) {
        SCOPED_TRACE(mode);
        const bool append = std::string(mode) == "append", linked = std::string(mode) == "linked";
        const std::string after = append ? oldText + newText : newText;
        WriteBytes(source, newText);
        bool sawOld = false, sawNew = false;
        int sawTorn = 0;
        long k = 1;
        for (;; ++k) {
            ASSERT_LT(k, 1000) << "the helper never finished";
            Clean();
            unlink(other.c_str());
            WriteBytes(target, oldText);
            if (linked) {
                ASSERT_EQ(link(target.c_str(), other.c_str()), 0);
            }
            HelperRun run = RunHelper(linked ? "direct" : mode, k, target, source, 0);
            std::string now = ReadBytes(target);
            if (linked && now != oldText && now != after) {
                // Died while the file was rewritten in place: both texts are whole elsewhere.
                ++sawTorn;
                EXPECT_TRUE(run.killed);
                EXPECT_EQ(ReadBytes(backup), oldText) << "at call " << k;
                EXPECT_EQ(ReadBytes(dir + "/doc.$$$"), newText) << "at call " << k;
                continue;
            }
            ASSERT_TRUE(now == oldText || now == after) << "after a death at call " << k << " the target holds "
                                                        << now.size() << " bytes";
            if (!append) {
                std::string held = ReadBytes(backup);
                EXPECT_TRUE(held.empty() || held == oldText) << "a backup is whole too, at call " << k;
            }
            sawOld |= now == oldText;
            sawNew |= now == after;
            if (!run.killed) {
                ASSERT_EQ(run.exitCode, 0);
                EXPECT_EQ(now, after);
                break;
            }
        }
        EXPECT_TRUE(sawOld && sawNew);
        EXPECT_GT(k, 5) << "the save makes several calls that a crash can hit";
        if (linked) {
            EXPECT_GE(sawTorn, 3) << "the rewrite in place makes several writes";
        }
    }
}

TEST_F(CrashTest, WriteFailureLeavesTheOriginalAndIsReported) {
    const std::string oldText = Text("old", 100), newText = Text("new", 9000);
    WriteBytes(source, newText);
    for (const char* mode : {"direct", "safe", "append"}) {
        SCOPED_TRACE(mode);
        Clean();
        WriteBytes(target, oldText);
        HelperRun run = RunHelper(mode, 0, target, source, 50000);
        EXPECT_FALSE(run.killed);
        EXPECT_EQ(run.exitCode, 3) << "the failure is reported as one";
        EXPECT_EQ(ReadBytes(target), oldText);
        // The partial temporary file is gone; a backup may stand beside the target.
        int expected = std::string(mode) == "append" ? 2 : 3;
        EXPECT_LE(FileCount(), expected);
        std::string tempPath = dir + "/doc.$$$";
        EXPECT_NE(access(tempPath.c_str(), F_OK), 0);
    }
}

// Kills at random moments of a save, timed from the moment the helper starts its save (it says so
// through a pipe), so that they land inside it; seeded, so a failure can be run again.
TEST_F(CrashTest, KillsAtRandomMomentsOfASaveLeaveATextWholeAndALaterSaveCleansUp) {
    constexpr int kKills = 30;
    std::string oldText, newText;
    for (int i = 0; oldText.size() < 500 * 1024; ++i) oldText += "old line " + std::to_string(i) + " of the text\n";
    for (int i = 0; newText.size() < 800 * 1024; ++i) newText += "new line " + std::to_string(i) + " of the text\n";
    WriteBytes(source, newText);
    struct Variant {
        const char* name;
        const char* mode;
        bool backup;
        bool hardLink;
    };
    const Variant variants[] = {
        {"direct", "direct", false, false},
        {"safe with a backup", "safe", true, false},
        {"second hard link", "direct", false, true},
    };
    const std::string backup = dir + "/doc.bak", other = dir + "/other-name.txt";
    std::mt19937 random(20240613);
    for (const Variant& v : variants) {
        SCOPED_TRACE(v.name);
        Clean();
        WriteBytes(target, oldText);
        unlink(other.c_str());
        if (v.hardLink) {
            ASSERT_EQ(link(target.c_str(), other.c_str()), 0);
        }
        std::vector<std::string> args = {v.mode, "0", target, source, "0"};
        if (!v.backup) args.push_back("nobackup");
        const std::string outPath = dir + "/helper-out";

        // A save, killed `delay` after it began or (kill false) left to end; *took is how long it ran
        // from its start to its end, or zero when the kill came first.
        auto runOnce = [&](bool kill, std::chrono::nanoseconds delay, std::chrono::nanoseconds* took) -> HelperRun {
            int fds[2];
            EXPECT_EQ(pipe2(fds, O_CLOEXEC), 0);
            pid_t pid = SpawnHelper(args, outPath, fds[1]);
            close(fds[1]);
            char c = 0;
            EXPECT_EQ(read(fds[0], &c, 1), 1) << "the helper never began its save";
            EXPECT_EQ(c, 'S');
            const auto began = std::chrono::steady_clock::now();
            if (kill) {
                std::this_thread::sleep_for(delay);
                ::kill(pid, SIGKILL);
            }
            const bool ended = read(fds[0], &c, 1) == 1 && c == 'E';
            *took = ended ? std::chrono::steady_clock::now() - began : std::chrono::nanoseconds(0);
            HelperRun run = WaitHelper(pid, outPath);
            close(fds[0]);
            return run;
        };
        std::chrono::nanoseconds saveTime{0}, took{0};
        HelperRun clean = runOnce(false, {}, &saveTime);
        ASSERT_EQ(clean.exitCode, 0);
        ASSERT_EQ(ReadBytes(target), newText);
        ASSERT_GT(saveTime.count(), 0);

        int inside = 0, sawOld = 0, sawTorn = 0;
        // The copies of every torn rewrite, named by the open after it: the new texts' names hold
        // ".$$$", so they are among TempNames, and nothing ever removes them.
        std::set<std::string> kept;
        std::vector<std::string> keptOld;
        // The kills are spread over the time a save takes; one that came only after the save ended
        // (a busy machine wakes the killer late) narrows the spread, so that enough of them land inside.
        long long spread = saveTime.count();
        for (int kill = 0; inside < kKills && kill < kKills * 8; ++kill) {
            WriteBytes(target, oldText);  // in place: a second name stays a second name
            const std::set<std::string> before = TempNames(dir);
            std::uniform_int_distribution<long long> delays(0, spread);
            HelperRun run = runOnce(true, std::chrono::nanoseconds(delays(random)), &took);
            const bool landedInside = run.killed && took.count() == 0;
            inside += landedInside;
            if (!landedInside) spread = spread * 3 / 4;
            const std::string now = ReadBytes(target);
            if (v.hardLink) {
                EXPECT_EQ(ReadBytes(other), now) << "one file under two names";
            }
            if (!v.hardLink) {
                ASSERT_TRUE(now == oldText || now == newText)
                    << "after kill " << kill << " the target holds " << now.size() << " bytes";
                sawOld += now == oldText;
                continue;
            }
            // The user opens the file, before the next save: a torn one is told of, its copies moved aside
            // under names the message gives; a whole one opens quietly, and what the killed save left is
            // for the clean-up.
            const std::set<std::string> allBefore = AllNames();
            // Copies of an earlier tear stay listed until a save of the file completes; a kill that came
            // before the save's end leaves them listed, and the open tells of them again.
            const bool stillListed = access((target + ".$$$.told").c_str(), F_OK) == 0;
            HelperRun opened = WaitHelper(SpawnHelper({"open", target}, outPath, -1), outPath);
            ASSERT_EQ(opened.exitCode, 0) << opened.out;
            if (now == oldText || now == newText) {
                sawOld += now == oldText;
                if (stillListed) {
                    EXPECT_NE(opened.out.find("message"), std::string::npos) << "kill " << kill << ": " << opened.out;
                    EXPECT_NE(opened.out.find("modified 1"), std::string::npos) << opened.out;
                } else {
                    EXPECT_EQ(opened.out.find("message"), std::string::npos) << "kill " << kill << ": " << opened.out;
                    EXPECT_NE(opened.out.find("modified 0"), std::string::npos) << opened.out;
                }
                continue;
            }
            // Rewritten in place when it died: the old text is whole in the backup copy, the new one in
            // the temporary file this save made; the open names both where they now are.
            ++sawTorn;
            EXPECT_NE(opened.out.find("modified 1"), std::string::npos) << "the torn text is no clean file";
            int oldCopies = 0, newCopies = 0;
            for (const std::string& name : AllNames()) {
                if (allBefore.count(name) || name.find(".interrupted") == std::string::npos) continue;
                const std::string bytes = ReadBytes(dir + "/" + name);
                EXPECT_NE(opened.out.find("'" + dir + "/" + name + "'"), std::string::npos) << name << " is named";
                if (bytes == oldText) {
                    ++oldCopies;
                    keptOld.push_back(name);
                } else if (bytes == newText) {
                    ++newCopies;
                    kept.insert(name);
                }
            }
            EXPECT_EQ(oldCopies, 1) << "kill " << kill;
            EXPECT_EQ(newCopies, 1) << "kill " << kill;
        }
        EXPECT_GE(inside, kKills / 2) << "the kills land inside the save";
        EXPECT_GT(sawOld + sawTorn, 0);

        // The next save that succeeds removes every other temporary file the killed ones left; the
        // copies of the torn rewrites stay, whole.
        WriteBytes(target, oldText);
        ASSERT_EQ(RunHelper(args[0], 0, target, source, 0, v.backup ? std::vector<std::string>{}
                                                                   : std::vector<std::string>{"nobackup"})
                      .exitCode,
                  0);
        EXPECT_EQ(ReadBytes(target), newText);
        std::set<std::string> copies = kept;
        copies.insert(keptOld.begin(), keptOld.end());
        EXPECT_EQ(TempNames(dir), copies);
        for (const std::string& name : kept) EXPECT_EQ(ReadBytes(dir + "/" + name), newText) << name;
        for (const std::string& name : keptOld) EXPECT_EQ(ReadBytes(dir + "/" + name), oldText) << name;
        if (v.backup) {
            EXPECT_EQ(ReadBytes(backup), oldText);
        } else {
            EXPECT_NE(access(backup.c_str(), F_OK), 0) << "without the backup option the copy of the old text goes";
        }
    }
}

// "'%s' の前回の保存は途中で中断されました。ファイルは途中まで書き換えられています。\n元の内容は '%s'
// に、\n新しい内容は '%s' にあります。" as the helper prints it (a line end as \n).
std::string InterruptedLine(const std::string& target, const std::string& oldPath, const std::string& newPath) {
    return "message '" + target + "' "
           "\x82\xcc\x91\x4f\x89\xf1\x82\xcc\x95\xdb\x91\xb6\x82\xcd\x93\x72\x92\x86\x82\xc5\x92\x86\x92\x66\x82\xb3"
           "\x82\xea\x82\xdc\x82\xb5\x82\xbd\x81\x42"
           "\x83\x74\x83\x40\x83\x43\x83\x8b\x82\xcd\x93\x72\x92\x86\x82\xdc\x82\xc5\x8f\x91\x82\xab\x8a\xb7\x82\xa6"
           "\x82\xe7\x82\xea\x82\xc4\x82\xa2\x82\xdc\x82\xb7\x81\x42" "\\n"
           "\x8c\xb3\x82\xcc\x93\xe0\x97\x65\x82\xcd '" + oldPath + "' \x82\xc9\x81\x41" "\\n"
           "\x90\x56\x82\xb5\x82\xa2\x93\xe0\x97\x65\x82\xcd '" + newPath + "' "
           "\x82\xc9\x82\xa0\x82\xe8\x82\xdc\x82\xb7\x81\x42\n";
}

// A save of a file with a second hard link killed 100 times, each time right before another of its
// writes, fsyncs, renames and reservations in turn: whenever it left the target torn, the next open of
// the file says that the last save was interrupted and where the old and the new text are, both are
// whole there, and the document is the torn text, modified; an open of a file that did not tear says
// nothing. Nothing removes the copies: after two saves of the file they are still there under the names
// the message gave, and the file opens quietly again.
TEST_F(CrashTest, EveryTornRewriteOfAHardLinkedFileIsReportedAtTheNextOpen) {
    // Two write chunks of new text: the rewrite makes a few calls among the save's.
    const std::string oldText = Text("old", 2500), newText = Text("new", 4500);
    WriteBytes(source, newText);
    const std::string other = dir + "/other-name.txt";
    // With long names the temporary file is "doc.txt.$$$" and its moved copy "doc.txt.$$$.interrupted",
    // what the list of told rewrites was once called.
    for (bool longNames : {false, true}) {
        SCOPED_TRACE(longNames ? "long names" : "short names");
        const int kKills = longNames ? 40 : 100;
        const std::vector<std::string> flags = longNames ? std::vector<std::string>{"nobackup", "long"}
                                                         : std::vector<std::string>{"nobackup"};
        const std::string movedOld = dir + "/doc.txt.$$$.old.interrupted";
        const std::string movedNew = dir + (longNames ? "/doc.txt.$$$.interrupted" : "/doc.$$$.interrupted");
        auto reset = [&] {
            Clean();
            unlink(other.c_str());
            WriteBytes(target, oldText);
            ASSERT_EQ(link(target.c_str(), other.c_str()), 0);
        };
        auto open = [&] {
            const std::string openOut = dir + "/open-out";
            HelperRun run = WaitHelper(SpawnHelper({"open", target}, openOut, -1), openOut);
            unlink(openOut.c_str());
            return run;
        };
        reset();
        HelperRun clean = RunHelper("direct", 0, target, source, 0, flags);
        ASSERT_EQ(clean.exitCode, 0);
        ASSERT_EQ(clean.out.rfind("calls ", 0), 0u) << clean.out;
        const long calls = std::atol(clean.out.c_str() + 6);
        ASSERT_GT(calls, 8);

        int torn = 0, whole = 0;
        long tearingCall = 0;
        for (int kill = 0; kill < kKills; ++kill) {
            const long at = 1 + kill % calls;
            SCOPED_TRACE(testing::Message() << "kill " << kill << " at call " << at << " of " << calls);
            reset();
            HelperRun run = RunHelper("direct", at, target, source, 0, flags);
            EXPECT_TRUE(run.killed);
            const std::string now = ReadBytes(target);
            HelperRun opened = open();
            ASSERT_EQ(opened.exitCode, 0) << opened.out;
            if (now == oldText || now == newText) {
                ++whole;
                EXPECT_EQ(opened.out.find("message"), std::string::npos) << "a whole file is opened quietly: " << opened.out;
                EXPECT_NE(access((target + ".$$$.rewrite").c_str(), F_OK), 0) << "no record is left";
                continue;
            }
            ++torn;
            tearingCall = at;
            EXPECT_EQ(opened.out.find(InterruptedLine(target, movedOld, movedNew)), 0u) << opened.out;
            EXPECT_NE(opened.out.find("modified 1"), std::string::npos) << opened.out;
            EXPECT_EQ(ReadBytes(movedOld), oldText);
            EXPECT_EQ(ReadBytes(movedNew), newText);
            EXPECT_EQ(ReadBytes(other), now) << "one file under two names";
            // Told again at every open until a save completes.
            if (torn == 1) {
                EXPECT_EQ(open().out.find(InterruptedLine(target, movedOld, movedNew)), 0u);
            }
            // Two saves: the first completes quietly (the user was told at the open), the second too, and
            // both copies stay where the message said.
            for (int save = 0; save < 2; ++save) {
                HelperRun saved = RunHelper("direct", 0, target, source, 0, flags);
                EXPECT_EQ(saved.exitCode, 0) << "save " << save;
                EXPECT_EQ(saved.out.find("message"), std::string::npos) << "save " << save << ": " << saved.out;
                EXPECT_EQ(ReadBytes(target), newText);
                EXPECT_EQ(ReadBytes(other), newText);
                EXPECT_EQ(ReadBytes(movedOld), oldText) << "save " << save;
                EXPECT_EQ(ReadBytes(movedNew), newText) << "save " << save;
            }
            HelperRun reopened = open();
            EXPECT_EQ(reopened.out.find("message"), std::string::npos) << reopened.out;
            EXPECT_NE(reopened.out.find("modified 0"), std::string::npos) << reopened.out;
        }
        std::printf("%d of %d kills tore the file, %d left it whole\n", torn, kKills, whole);
        EXPECT_GE(torn, 3) << "the rewrite in place makes several writes";
        EXPECT_GT(whole, 0);
        ASSERT_NE(tearingCall, 0);

        // Torn, and saved before anyone opened it: the save tells, moves both copies aside, and completes.
        reset();
        EXPECT_TRUE(RunHelper("direct", tearingCall, target, source, 0, flags).killed);
        HelperRun first = RunHelper("direct", 0, target, source, 0, flags);
        EXPECT_EQ(first.exitCode, 0);
        EXPECT_EQ(first.out.find(InterruptedLine(target, movedOld, movedNew)), 0u) << first.out;
        EXPECT_EQ(ReadBytes(target), newText);
        EXPECT_EQ(ReadBytes(other), newText);
        EXPECT_EQ(ReadBytes(movedOld), oldText);
        EXPECT_EQ(ReadBytes(movedNew), newText);
        // The next save completes after the user was told: only the list goes, the copies stay.
        HelperRun second = RunHelper("direct", 0, target, source, 0, flags);
        EXPECT_EQ(second.exitCode, 0);
        EXPECT_EQ(second.out.find("message"), std::string::npos) << second.out;
        for (const std::string& gone : {target + ".$$$.rewrite", target + ".$$$.told"})
            EXPECT_NE(access(gone.c_str(), F_OK), 0) << gone;
        EXPECT_EQ(ReadBytes(movedOld), oldText);
        EXPECT_EQ(ReadBytes(movedNew), newText);
        EXPECT_EQ(ReadBytes(other), newText);
    }
}

// A device too full for the new text of a file with a second hard link: the save fails before the old
// text is touched, both names keep it, and the document stays modified. A small tmpfs is the real
// thing; the file-size limit makes the writes fail where the test may not mount.
TEST_F(CrashTest, AFullDeviceFailsTheSaveOfAHardLinkedFileAndBothNamesKeepTheOldText) {
    std::string oldText, newText;
    for (int i = 0; oldText.size() < 200 * 1024; ++i) oldText += "old line " + std::to_string(i) + " of the text\n";
    for (int i = 0; newText.size() < 600 * 1024; ++i) newText += "new line " + std::to_string(i) + " of the text\n";
    WriteBytes(source, newText);
    for (bool tmpfs : {false, true}) {
        SCOPED_TRACE(tmpfs ? "a small tmpfs" : "the file-size limit");
        std::string folder = dir;
        long limit = 0;
        if (tmpfs) {
            // Room for the old text, the new one in the temporary file and the copy of the old one,
            // not for the target to grow to the new size as well.
            folder = dir + "/small";
            ASSERT_EQ(mkdir(folder.c_str(), 0755), 0);
            if (geteuid() != 0 || mount("tmpfs", folder.c_str(), "tmpfs", 0, "size=1200k") != 0) {
                GTEST_SKIP() << "mounting a tmpfs needs root and mount rights; the file-size limit variant ran";
            }
            mounted = folder;
        } else {
            limit = 400 * 1024;  // past the old text, short of the new
        }
        const std::string file = folder + "/doc.txt", other = folder + "/other-name.txt";
        WriteBytes(file, oldText);
        ASSERT_EQ(link(file.c_str(), other.c_str()), 0);
        HelperRun run = RunHelper("direct", 0, file, source, limit, {"nobackup", "doc"});
        EXPECT_FALSE(run.killed);
        EXPECT_EQ(run.exitCode, 3) << run.out;
        EXPECT_EQ(ReadBytes(file), oldText);
        EXPECT_EQ(ReadBytes(other), oldText);
        EXPECT_NE(run.out.find("modified 1"), std::string::npos) << run.out;
        EXPECT_NE(run.out.find("message "), std::string::npos) << "the failure is reported";
        if (tmpfs) {
            // Nothing was overwritten: the copy of the old text made for the rewrite is gone again, and
            // the message says where the new text is.
            EXPECT_NE(run.out.find("'" + folder + "/doc.$$$'"), std::string::npos) << run.out;
            EXPECT_NE(access((folder + "/doc.txt.$$$.old").c_str(), F_OK), 0);
            EXPECT_EQ(ReadBytes(folder + "/doc.$$$"), newText);
            EXPECT_EQ(umount2(folder.c_str(), MNT_DETACH), 0);
            mounted.clear();
        }
    }
}

}  // namespace
