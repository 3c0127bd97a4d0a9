// Delayed reading of large files: the first lines are there before any worker starts, the rest arrives
// while the user-interface thread reads the list under its lock, progress counts up once per percent,
// cancelling joins the worker and nothing is appended after it, a document beyond the table's slots is
// read whole, CR-only files keep their line ends in the delayed part too, and a save before the read
// has ended writes nothing.
#include "zuka/document/tests/doc_fixture.h"
#include "zuka/document/file_reader.h"

#include <algorithm>
#include <condition_variable>
#include <cstdio>
#include <functional>
#include <mutex>
#include <numeric>
#include <thread>

namespace {

using doctest::DocTest;
using doctest::TestView;
using doctest::Text;

// A one-way gate between the worker and the test thread.
struct Gate {
    std::mutex mutex;
    std::condition_variable changed;
    bool open = false;
    void Open()
    {
        {
            std::lock_guard<std::mutex> lock(mutex);
            open = true;
        }
        changed.notify_all();
    }
    void Wait()
    {
        std::unique_lock<std::mutex> lock(mutex);
        changed.wait(lock, [this] { return open; });
    }
};

// What the progress hook does at one percentage: open `reached`, then wait for `resume` (or, with
// untilCancelled, until the document is asked to stop).
struct HookPlan {
    int percent = -1;
    bool untilCancelled = false;
    Gate reached;
    Gate resume;
};
HookPlan* g_plan = nullptr;

void PlannedHook(CZukaDoc* doc, int percent)
{
    if (!g_plan || percent != g_plan->percent)
        return;
    g_plan->reached.Open();
    if (g_plan->untilCancelled) {
        while (!doc->m_bCancelDelayed.load())
            std::this_thread::yield();
    } else {
        g_plan->resume.Wait();
    }
}

std::string LineOf(int n)
{
    char line[64];
    std::snprintf(line, sizeof line, "%08d \x82\xa0\x82\xa2\x82\xa4 the quick brown fox\r\n" /* あいう */, n);
    return line;
}

class DelayedTest : public DocTest {
protected:
    DelayedTest()
    {
        options.delayedRdLimit = 2;
        m_mainWindow = CreateWindowHandle([this](HWND, UINT message, WPARAM wParam, LPARAM) -> LRESULT {
            if (message == UM_SETSTATUSTEXT) {
                char* text = reinterpret_cast<char*>(wParam);
                progress.emplace_back(text);
                delete[] text;
                OnProgress();
            } else if (message == UM_DELAYEDREADDONE) {
                for (CZukaDoc* doc : docs)
                    if (doc->GetDelayState() == kDelayFinishing)
                        doc->FinishDelayedRead();
                ++done;
            }
            return 0;
        });
        ZukaApp().mainWindow = m_mainWindow;
        SetDelayedReadProgressHook(PlannedHook);
    }
    ~DelayedTest() override
    {
        SetDelayedReadProgressHook(nullptr);
        g_plan = nullptr;
        PumpMessages();
        DestroyWindowHandle(m_mainWindow);
    }

    // Handles messages until `count` workers have ended.
    void RunUntilDone(int count)
    {
        while (done < count) {
            ASSERT_TRUE(WaitMessageTimeout(120000)) << "no worker ended";
            PumpMessages();
        }
    }

    std::unique_ptr<CZukaDoc> Open(const std::string& path)
    {
        auto doc = NewDoc();
        EXPECT_TRUE(doc->OnOpenDocument(path.c_str()));
        docs.push_back(doc.get());
        return doc;
    }

    std::function<void()> OnProgress = [] {};
    std::vector<std::string> progress;
    std::vector<CZukaDoc*> docs;
    int done = 0;
    HWND m_mainWindow = 0;
};

TEST_F(DelayedTest, LargeFileArrivesWhileTheUserInterfaceReadsItsLines)
{
    std::string bytes;
    int total = 0;
    while (bytes.size() < (std::size_t{64} << 20))
        bytes += LineOf(total++);
    const std::string path = Write("large.txt", bytes);

    auto doc = Open(path);
    TestView view;
    doc->AddView(&view);
    // Only the first lines are in, and no worker runs before the idle step starts one.
    ASSERT_EQ(doc->GetDelayState(), kDelayWaiting);
    ASSERT_TRUE(table.Contains(doc.get()));
    ASSERT_EQ(doc->m_lines.GetLineCount(), kDelayedFirstLines + 1);
    EXPECT_EQ(doc->m_lines.GetLineText(99), LineOf(99));
    EXPECT_FALSE(doc->m_delayedThread.joinable());

    // Every progress message: the lines read so far are whole and in order.
    int seen = kDelayedFirstLines;
    OnProgress = [&] {
        std::lock_guard<CLineList::Lock> lock(doc->m_lines.GetLock());
        const int count = doc->m_lines.GetLineCount() - 1;
        ASSERT_GE(count, seen);
        seen = count;
        ASSERT_EQ(doc->m_lines.GetLineText(count - 1), LineOf(count - 1));
    };

    HookPlan plan;
    plan.percent = 50;
    g_plan = &plan;
    table.StartPending(m_mainWindow);
    EXPECT_EQ(doc->GetDelayState(), kDelayReading);
    plan.reached.Wait();
    {
        // Halfway: the worker holds back while this thread reads under the lock.
        std::lock_guard<CLineList::Lock> lock(doc->m_lines.GetLock());
        const int count = doc->m_lines.GetLineCount() - 1;
        EXPECT_GT(count, kDelayedFirstLines);
        EXPECT_LT(count, total);
        EXPECT_EQ(doc->m_lines.GetLineText(count - 1), LineOf(count - 1));
        EXPECT_EQ(doc->m_lines.GetLineText(count), "");
    }
    plan.resume.Open();
    RunUntilDone(1);

    EXPECT_EQ(doc->GetDelayState(), kDelayNone);
    EXPECT_FALSE(table.Contains(doc.get()));
    EXPECT_FALSE(doc->m_delayedThread.joinable());
    EXPECT_EQ(view.appended, 1);
    EXPECT_EQ(doc->m_lines.GetLineCount(), total + 1);  // with the empty line after the last line end
    EXPECT_TRUE(Text(doc->m_lines) == bytes);
    EXPECT_FALSE(doc->IsModified());

    // Progress counts 1 to 99, each once; 100 is never shown.
    std::vector<std::string> expected;
    for (int p = 1; p <= 99; ++p) {
        char text[128];
        std::snprintf(text, sizeof text,
                      "\x92x\x89\x84\x83\x8a\x81[\x83h\x8e\xc0\x8ds\x92\x86\x82\xc5\x82\xb7...(%2d%%)"
                      /* 遅延リード実行中です...(%2d%%) */, p);
        expected.emplace_back(text);
    }
    EXPECT_EQ(progress, expected);
    doc->RemoveView(&view);
}

TEST_F(DelayedTest, ClosingDuringTheReadJoinsTheWorkerAndNothingIsAppendedAfterwards)
{
    std::string bytes;
    int total = 0;
    while (bytes.size() < (std::size_t{8} << 20))
        bytes += LineOf(total++);
    const std::string path = Write("close.txt", bytes);
    auto doc = Open(path);
    ASSERT_EQ(doc->GetDelayState(), kDelayWaiting);

    HookPlan plan;
    plan.percent = 10;
    plan.untilCancelled = true;
    g_plan = &plan;
    table.StartPending(m_mainWindow);
    plan.reached.Wait();

    table.CancelAndWait(doc.get());
    EXPECT_EQ(doc->GetDelayState(), kDelayNone);
    EXPECT_FALSE(doc->m_delayedThread.joinable());
    EXPECT_FALSE(table.Contains(doc.get()));
    const int count = doc->m_lines.GetLineCount();
    EXPECT_LT(count, total / 2);
    RunUntilDone(1);  // the worker's last message still arrives, and changes nothing
    EXPECT_EQ(doc->m_lines.GetLineCount(), count);

    doc->OnCloseDocument();
    EXPECT_EQ(doc->m_lines.GetLineCount(), 1);
}

TEST_F(DelayedTest, DocumentBeyondTheTableIsReadWholeAtOnce)
{
    std::string bytes;
    for (int n = 0; bytes.size() < (std::size_t{2} << 20); ++n)
        bytes += LineOf(n);
    std::vector<std::unique_ptr<CZukaDoc>> opened;
    for (int i = 0; i < CDelayedReadTable::kSlotCount + 1; ++i)
        opened.push_back(Open(Write("f" + std::to_string(i) + ".txt", bytes)));
    EXPECT_EQ(table.GetCount(), CDelayedReadTable::kSlotCount);
    for (int i = 0; i < CDelayedReadTable::kSlotCount; ++i)
        EXPECT_EQ(opened[i]->GetDelayState(), kDelayWaiting);
    CZukaDoc* last = opened.back().get();
    EXPECT_EQ(last->GetDelayState(), kDelayNone);
    EXPECT_TRUE(Text(last->m_lines) == bytes);

    // A read that has not started is dropped at once by a reload, which starts a new one.
    ASSERT_TRUE(opened[0]->LoadFile(opened[0]->GetPathName().c_str()));
    EXPECT_EQ(opened[0]->GetDelayState(), kDelayWaiting);
    EXPECT_EQ(table.GetCount(), CDelayedReadTable::kSlotCount);

    table.StartPending(m_mainWindow);
    RunUntilDone(CDelayedReadTable::kSlotCount);
    EXPECT_EQ(table.GetCount(), 0);
    for (const auto& doc : opened) {
        EXPECT_EQ(doc->GetDelayState(), kDelayNone);
        EXPECT_TRUE(Text(doc->m_lines) == bytes);
    }
}

TEST_F(DelayedTest, CrOnlyFileKeepsItsLineEndsAndItsLastLine)
{
    for (bool finalLineEnd : {true, false}) {
        SCOPED_TRACE(finalLineEnd);
        std::string bytes;
        int lines = 0;
        while (bytes.size() < (std::size_t{3} << 20)) {
            bytes += "line " + std::to_string(lines++) + "\r";
        }
        if (!finalLineEnd)
            bytes += "last";
        const std::string path = Write("cr.txt", bytes);
        done = 0;
        docs.clear();
        auto doc = Open(path);
        ASSERT_EQ(doc->GetDelayState(), kDelayWaiting);
        table.StartPending(m_mainWindow);
        RunUntilDone(1);
        ASSERT_EQ(doc->GetDelayState(), kDelayNone);
        EXPECT_EQ(doc->m_file.m_lineEnd, kNewlineCr);
        EXPECT_TRUE(Text(doc->m_lines) == bytes);
        const int count = doc->m_lines.GetLineCount();
        ASSERT_EQ(count, lines + 1);
        for (int i = 0; i < count - 1; ++i)
            ASSERT_EQ(doc->m_lines.GetLineNode(i)->NewlineLength(), 1) << i;
        EXPECT_EQ(doc->m_lines.GetLineText(count - 1), finalLineEnd ? "" : "last");
    }
}

// Saving a document whose rest is still to come would put its first part in place of the whole file:
// every save, over the file itself or to another name, is refused, whether the worker waits or runs.
TEST_F(DelayedTest, SaveBeforeTheReadHasEndedWritesNothing)
{
    constexpr DWORD kQuerySaveUnmodified = 0x80000000;  // an unmodified document is saved too
    options.appOptions |= kQuerySaveUnmodified;
    std::string bytes;
    for (int n = 0; bytes.size() < (std::size_t{3} << 20); ++n)
        bytes += LineOf(n);
    struct Case {
        const char* name;
        bool running;  // the worker has started and stands halfway
        bool saveAs;   // to another name, else over the file itself
    };
    const Case cases[] = {
        {"save, waiting", false, false},
        {"save, reading", true, false},
        {"save as, waiting", false, true},
        {"save as, reading", true, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string path = Write("big.txt", bytes);
        const std::string copy = dir.file("copy.txt");
        std::remove(copy.c_str());
        done = 0;
        docs.clear();
        services.messages.clear();
        auto doc = Open(path);
        ASSERT_EQ(doc->GetDelayState(), kDelayWaiting);
        HookPlan plan;
        plan.percent = 50;
        g_plan = &plan;
        if (c.running) {
            table.StartPending(m_mainWindow);
            plan.reached.Wait();
        }

        EXPECT_FALSE(c.saveAs ? doc->DoSave(copy.c_str(), TRUE) : doc->DoFileSave());
        EXPECT_EQ(services.messages, std::vector<std::string>{"'" + path +
                  "'\x82\xcd\x93\xc7\x82\xdd\x8d\x9e\x82\xdd\x92\x86\x82\xcc\x82\xbd\x82\xdf\x95\xdb"
                  "\x91\xb6\x82\xc5\x82\xab\x82\xdc\x82\xb9\x82\xf1\x81\x42" /* は読み込み中のため保存できません。 */});
        EXPECT_TRUE(zk::oracle::readFile(path) == bytes);
        struct stat st;
        EXPECT_NE(stat(copy.c_str(), &st), 0);
        EXPECT_EQ(doc->GetPathName(), path);
        EXPECT_FALSE(doc->IsModified());

        // The read goes on to the end, and then the whole text is saved.
        if (!c.running)
            table.StartPending(m_mainWindow);
        plan.resume.Open();
        RunUntilDone(1);
        g_plan = nullptr;
        ASSERT_EQ(doc->GetDelayState(), kDelayNone);
        ASSERT_TRUE(c.saveAs ? doc->DoSave(copy.c_str(), TRUE) : doc->DoFileSave());
        EXPECT_TRUE(zk::oracle::readFile(c.saveAs ? copy : path) == bytes);
    }
}

}  // namespace
