// Named mutexes and file mappings across processes (a helper program holds the other side).
#include <signal.h>
#include <unistd.h>

#include <cstring>
#include <filesystem>
#include <latch>
#include <memory>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "platform/base/named.h"
#include "test_support.h"

namespace {

using testsupport::Helper;

// Checks named mutexes and mappings from two sides: the test calls the API itself and, through
// ask, has helper processes do the same, one command line for one answer line. Because ask blocks
// until the answer comes, the two sides take turns in a known order; a test that wants them to
// overlap writes the command and reads the answer later. Killing a helper with SIGKILL stands for
// a crash, and Wait follows so that the process is gone before the test looks at the names it
// held.
std::string ask(Helper& h, const std::string& command) {
    h.WriteLine(command);
    return h.ReadLine();
}

TEST(NamedMutex, TheFirstInstanceCreatesItAndLaterOnesFindItExisting) {
    Helper first(NAMED_HELPER, {});
    EXPECT_EQ(ask(first, "mutex zuka1121_instance"), "created");
    HANDLE mine = CreateMutex(nullptr, FALSE, "zuka1121_instance");
    ASSERT_NE(mine, nullptr);
    // CreateMutex still hands out a working handle when the name exists; only the last error, read
    // before another call can change it, tells the later instance apart.
    EXPECT_EQ(GetLastError(), ERROR_ALREADY_EXISTS);
    HANDLE opened = OpenMutex(SYNCHRONIZE, FALSE, "zuka1121_instance");
    EXPECT_NE(opened, nullptr);
    EXPECT_TRUE(CloseHandle(opened));
    EXPECT_TRUE(CloseHandle(mine));
    EXPECT_FALSE(CloseHandle(mine)) << "a handle closes once";

    // Once nobody holds it, it is gone: opening fails and the next creator is first again.
    EXPECT_EQ(ask(first, "close"), "closed");
    EXPECT_EQ(OpenMutex(SYNCHRONIZE, FALSE, "zuka1121_instance"), nullptr);
    EXPECT_EQ(GetLastError(), ERROR_FILE_NOT_FOUND);
    Helper second(NAMED_HELPER, {});
    EXPECT_EQ(ask(second, "mutex zuka1121_instance"), "created");
    // A holder that is killed lets it go as well.
    second.Kill(SIGKILL);
    second.Wait();
    EXPECT_EQ(OpenMutex(SYNCHRONIZE, FALSE, "zuka1121_instance"), nullptr);
}

TEST(NamedMutex, CopiesStartedTogetherCannotBothCreateIt) {
    std::vector<std::unique_ptr<Helper>> copies;
    for (int i = 0; i < 6; ++i) copies.push_back(std::make_unique<Helper>(NAMED_HELPER, std::vector<std::string>{}));
    // All commands are written before any answer is read, so the six creations can overlap; asking
    // one by one would put them in order.
    for (auto& c : copies) c->WriteLine("mutex together");
    int created = 0, existed = 0;
    for (auto& c : copies) {
        std::string answer = c->ReadLine();
        created += answer == "created";
        existed += answer == "existed";
    }
    EXPECT_EQ(created, 1);
    // A failed creation would count on neither side, so 1 + 5 = 6 accounts for each copy.
    EXPECT_EQ(existed, 5);
}

TEST(NamedMutex, OwnershipWaitsWithATimeOutAndAKilledOwnerLeavesItAbandoned) {
    Helper holder(NAMED_HELPER, {});
    ASSERT_EQ(ask(holder, "mutex docmgr"), "created");
    ASSERT_EQ(ask(holder, "own 0"), "wait 0");
    HANDLE mine = CreateMutex(nullptr, FALSE, "docmgr");
    ASSERT_NE(mine, nullptr);
    EXPECT_EQ(WaitForSingleObject(mine, 10), WAIT_TIMEOUT);

    holder.Kill(SIGKILL);
    holder.Wait();
    // WAIT_ABANDONED still gives ownership, with word that the last owner ended without releasing;
    // that is why the release below succeeds.
    EXPECT_EQ(WaitForSingleObject(mine, 60000), WAIT_ABANDONED);
    EXPECT_TRUE(ReleaseMutex(mine));
    EXPECT_EQ(WaitForSingleObject(mine, 0), WAIT_OBJECT_0) << "released properly, it is not abandoned again";

    // Another process waits while this one owns it, and gets it when it is released.
    Helper waiter(NAMED_HELPER, {});
    ASSERT_EQ(ask(waiter, "open docmgr"), "opened");
    // 258 is WAIT_TIMEOUT (0x102): this thread has owned the mutex since the wait that returned
    // WAIT_OBJECT_0.
    EXPECT_EQ(ask(waiter, "own 10"), "wait 258");
    // Sent without reading the answer: the helper may now block in its wait, and asking here would
    // stop the test before it could release.
    waiter.WriteLine("own 60000");
    EXPECT_TRUE(ReleaseMutex(mine));
    EXPECT_EQ(waiter.ReadLine(), "wait 0");
    EXPECT_EQ(ask(waiter, "release"), "released");
    CloseHandle(mine);
}

TEST(NamedMutex, OwnershipIsRecursivePerThread) {
    // TRUE makes this thread the first owner, so the wait through b brings the count to two and
    // two releases are due, through either handle.
    HANDLE a = CreateMutex(nullptr, TRUE, "recursive");
    ASSERT_NE(a, nullptr);
    HANDLE b = OpenMutex(SYNCHRONIZE, FALSE, "recursive");  // a second handle is the same mutex
    ASSERT_NE(b, nullptr);
    EXPECT_EQ(WaitForSingleObject(b, 0), WAIT_OBJECT_0);
    DWORD otherWait = 0;
    BOOL otherRelease = TRUE;
    std::thread([&] {
        otherRelease = ReleaseMutex(a);
        otherWait = WaitForSingleObject(a, 10);
    }).join();
    EXPECT_FALSE(otherRelease) << "only the owner releases";
    EXPECT_EQ(otherWait, WAIT_TIMEOUT);
    EXPECT_TRUE(ReleaseMutex(a));
    std::latch waiting(1);
    DWORD laterWait = 0;
    std::thread later([&] {
        waiting.count_down();
        laterWait = WaitForSingleObject(b, INFINITE);
        ReleaseMutex(b);
    });
    waiting.wait();
    EXPECT_TRUE(ReleaseMutex(b));  // the second release frees it
    later.join();
    EXPECT_EQ(laterWait, WAIT_OBJECT_0);
    // Both levels have been given back, so a third release finds this thread owning nothing.
    EXPECT_FALSE(ReleaseMutex(a));
    CloseHandle(a);
    CloseHandle(b);
}

TEST(NamedMutex, ANameStaysInsideTheRuntimeFolder) {
    HANDLE h = CreateMutex(nullptr, FALSE, "../../escape");
    ASSERT_NE(h, nullptr);
    EXPECT_FALSE(std::filesystem::exists(testsupport::TestRoot() + "/escape.exist"));
    EXPECT_FALSE(std::filesystem::exists(testsupport::RuntimeBase() + "/escape.exist"));
    CloseHandle(h);
}

TEST(NamedMapping, CreationIsExclusiveAndTheCreatorsCloseRemovesTheName) {
    EXPECT_EQ(OpenFileMapping(FILE_MAP_READ, FALSE, "zukaMemMappedFile7"), nullptr);
    EXPECT_EQ(GetLastError(), ERROR_FILE_NOT_FOUND);

    Helper creator(NAMED_HELPER, {});
    ASSERT_EQ(ask(creator, "map zukaMemMappedFile7 hello"), "created");
    // Unlike CreateMutex above, creating a mapping whose name exists gives no handle at all; the
    // last error tells this case from other failures.
    EXPECT_EQ(CreateFileMapping(INVALID_HANDLE_VALUE, nullptr, PAGE_READWRITE, 0, 64, "zukaMemMappedFile7"), nullptr);
    EXPECT_EQ(GetLastError(), ERROR_ALREADY_EXISTS);

    HANDLE reader = OpenFileMapping(FILE_MAP_READ, FALSE, "zukaMemMappedFile7");
    ASSERT_NE(reader, nullptr);
    EXPECT_EQ(MapViewOfFile(reader, FILE_MAP_WRITE, 0, 0, 0), nullptr) << "opened read-only";
    const char* view = static_cast<const char*>(MapViewOfFile(reader, FILE_MAP_READ, 0, 0, 0));
    ASSERT_NE(view, nullptr);
    EXPECT_STREQ(view, "hello");

    EXPECT_EQ(ask(creator, "close"), "closed");
    // reader is still open, yet the name is gone: it lasts as long as its creator's handle, not as
    // long as the memory.
    EXPECT_EQ(OpenFileMapping(FILE_MAP_READ, FALSE, "zukaMemMappedFile7"), nullptr);
    EXPECT_STREQ(view, "hello") << "a view mapped before stays readable";
    UnmapViewOfFile(view);
    CloseHandle(reader);

    // The name is free again for a new creator.
    HANDLE again = CreateFileMapping(INVALID_HANDLE_VALUE, nullptr, PAGE_READWRITE, 0, 16, "zukaMemMappedFile7");
    EXPECT_NE(again, nullptr);
    CloseHandle(again);
}

TEST(NamedMapping, ALeftoverOfACrashedCreatorIsMissingAndReplaced) {
    Helper crashed(NAMED_HELPER, {});
    ASSERT_EQ(ask(crashed, "map zukaMemMappedFile stale"), "created");
    crashed.Kill(SIGKILL);
    crashed.Wait();
    // The killed helper could not close its handle, so whatever it left behind must be recognised
    // as having no living creator.
    EXPECT_EQ(OpenFileMapping(FILE_MAP_READ, FALSE, "zukaMemMappedFile"), nullptr);
    HANDLE fresh = CreateFileMapping(INVALID_HANDLE_VALUE, nullptr, PAGE_READWRITE, 0, 8, "zukaMemMappedFile");
    ASSERT_NE(fresh, nullptr);
    char* view = static_cast<char*>(MapViewOfFile(fresh, FILE_MAP_WRITE, 0, 0, 0));
    ASSERT_NE(view, nullptr);
    std::strcpy(view, "fresh");
    Helper reader(NAMED_HELPER, {});
    EXPECT_EQ(ask(reader, "read zukaMemMappedFile"), "text fresh");
    UnmapViewOfFile(view);
    CloseHandle(fresh);
}

}  // namespace
