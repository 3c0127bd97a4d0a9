// A save that dies at any moment leaves the target whole: the helper saves and kills itself right
// before its k-th write, fsync or rename, for every k, and the target then holds the old text or the
// new one, never a mix or nothing. A write that fails (the file-size limit) leaves the old text too.
#include <dirent.h>
#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>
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
};

HelperRun RunHelper(const std::string& mode, long stopAt, const std::string& target, const std::string& source,
              long fileSizeLimit) {
    std::vector<std::string> args = {SAVE_HELPER, mode, std::to_string(stopAt), target, source,
                                     std::to_string(fileSizeLimit)};
    std::vector<char*> argv;
    for (auto& a : args) argv.push_back(a.data());
    argv.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
    pid_t pid;
    HelperRun run;
    int rc = posix_spawn(&pid, SAVE_HELPER, &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    if (rc != 0) return run;
    int status = 0;
    if (waitpid(pid, &status, 0) != pid) return run;
    run.killed = WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL;
    if (WIFEXITED(status)) run.exitCode = WEXITSTATUS(status);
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
    void TearDown() override { ASSERT_EQ(std::system(("rm -rf '" + dir + "'").c_str()), 0); }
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

    std::string dir, target, source;
};

TEST_F(CrashTest, TargetHoldsOldOrNewTextWhereverTheSaveDies) {
    // Several write chunks, so that a death between writes would show a partial file.
    const std::string oldText = Text("old", 4000), newText = Text("new", 9000);
    for (const char* mode : {"direct", "safe", "append"}) {
        SCOPED_TRACE(mode);
        const bool append = std::string(mode) == "append";
        const std::string after = append ? oldText + newText : newText;
        WriteBytes(source, newText);
        bool sawOld = false, sawNew = false;
        long k = 1;
        for (;; ++k) {
            ASSERT_LT(k, 1000) << "the helper never finished";
            Clean();
            WriteBytes(target, oldText);
            HelperRun run = RunHelper(mode, k, target, source, 0);
            std::string now = ReadBytes(target);
            ASSERT_TRUE(now == oldText || now == after) << "after a death at call " << k << " the target holds "
                                                        << now.size() << " bytes";
            if (!append) {
                std::string backup = dir + "/doc.bak";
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

}  // namespace
