// The real application started with three files: the start-up order, opening a file already open or
// missing, lookups by canonical path, the recent-file menu and its registry list, the list of documents
// for the next start, save-all and exit stopped by a save that fails, closing the untouched documents,
// the delete-list dialog and the folder picker, the flat scroll bar following its option, files dropped
// on the main window.
#include <signal.h>
#include <sys/resource.h>
#include <unistd.h>

#include <QAbstractButton>
#include <QApplication>
#include <QDropEvent>
#include <QFileDialog>
#include <QImage>
#include <QMimeData>
#include <QPainter>
#include <QTextDocument>
#include <QTimer>
#include <QTreeWidget>
#include <QUrl>
#include <QWidget>

#include <stdlib.h>

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <list>
#include <functional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "platform/base/hooks.h"
#include "platform/base/messages.h"
#include "platform/base/osboundary.h"
#include "platform/base/profile.h"
#include "platform/base/window.h"
#include "platform/ui/commands/menu.h"
#include "platform/ui/frames/doctemplate.h"
#include "platform/ui/scrolling/scroll.h"
#include "zuka/app/app.h"
#include "zuka/app/commands/browse_folder.h"
#include "zuka/app/commands/delete_list_dialog.h"
#include "zuka/app/customise/customise_sheet.h"
#include "zuka/app/main_frame.h"
#include "zuka/app/sheets/app_sheet.h"
#include "zuka/app/sheets/type_sheet.h"
#include "zuka/app/tests/app_harness.h"
#include "zuka/document/doc.h"
#include "zuka/search/grep.h"
#include "zuka/settings/app_options.h"
#include "zuka/settings/app_settings.h"
#include "zuka/settings/command_catalogue.h"
#include "zuka/settings/type_prop.h"
#include "zuka/text/sjis.h"
#include "zuka/text/text_pos.h"
#include "zuka/view/child_frame.h"
#include "zuka/view/view.h"

using namespace apptest;

namespace {

bool PeekCloseUnused(CZukaDoc** doc) {
    MSG msg{};
    if (!PeekMessage(&msg, Frame()->GetSafeHwnd(), UM_CLOSEUNUSEDDOCS, UM_CLOSEUNUSEDDOCS, PM_REMOVE)) return false;
    if (doc) *doc = reinterpret_cast<CZukaDoc*>(msg.wParam);
    return true;
}

CZukaDoc* ActiveDoc() {
    CZukaView* view = ActiveView();
    return view ? view->GetDocument() : nullptr;
}

class OpenTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        s_folder = TestFolder("open-files");
        for (const char* name : {"a.txt", "b.txt", "c.txt"}) WriteFile(s_folder + "/" + name, std::string(name) + "\r\n");
        s_started = StartApp({s_folder + "/a.txt", s_folder + "/b.txt", s_folder + "/c.txt"});
    }
    static void TearDownTestSuite() { StopApp(); }
    void SetUp() override { ASSERT_TRUE(s_started); }
    static std::string P(const std::string& name) { return s_folder + "/" + name; }

    static inline std::string s_folder;
    static inline bool s_started = false;
};

TEST_F(OpenTest, CommandLineFilesOpenFromTheLastSoTheFirstIsActive) {
    const std::vector<CZukaDoc*> docs = theApp.Documents();
    ASSERT_EQ(docs.size(), 3u);
    EXPECT_EQ(docs[0]->GetPathName(), P("c.txt"));
    EXPECT_EQ(docs[1]->GetPathName(), P("b.txt"));
    EXPECT_EQ(docs[2]->GetPathName(), P("a.txt"));
    ASSERT_NE(ActiveDoc(), nullptr);
    EXPECT_EQ(ActiveDoc()->GetPathName(), P("a.txt"));
    EXPECT_EQ(theApp.FindDocumentByTitle("b.txt"), docs[1]);
    EXPECT_EQ(theApp.FindDocumentByTitle("B.txt"), nullptr);
}

TEST_F(OpenTest, LookupsCompareCanonicalPathsExactly) {
    namespace fs = std::filesystem;
    WriteFile(P("B.txt"), "another file\r\n");
    std::error_code ec;
    fs::remove(P("link-to-b.txt"), ec);
    fs::create_symlink(P("b.txt"), P("link-to-b.txt"));
    fs::create_directories(P("sub"));
    CZukaDoc* b = theApp.FindDocument(P("b.txt").c_str());
    ASSERT_NE(b, nullptr);
    char cwd[4096];
    ASSERT_NE(getcwd(cwd, sizeof cwd), nullptr);
    ASSERT_EQ(chdir(s_folder.c_str()), 0);
    const struct {
        std::string asked;
        CZukaDoc* expected;
    } cases[] = {
        {P("b.txt"), b},
        {P("link-to-b.txt"), b},        // a link names the file it points to
        {P("sub/../b.txt"), b},
        {s_folder + "//./b.txt", b},
        {"b.txt", b},                   // relative to the current folder
        {P("B.txt"), nullptr},          // another file: names keep their case
        {s_folder + "\\b.txt", nullptr},  // '\' is a character of the name, not a separator
        {P("missing.txt"), nullptr},
        {"", nullptr},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(theApp.FindDocument(c.asked.c_str()), c.expected) << c.asked;
        EXPECT_EQ(theApp.IsDocumentOpen(c.asked.c_str()), c.expected ? TRUE : FALSE) << c.asked;
    }
    ASSERT_EQ(chdir(cwd), 0);
}

TEST_F(OpenTest, AFileAlreadyOpenIsActivatedAndClosesNothing) {
    theApp.SetOption(0x40000);  // opening closes the untouched documents
    while (PeekCloseUnused(nullptr)) {
    }
    CZukaDoc* c = theApp.FindDocument(P("c.txt").c_str());
    ASSERT_NE(c, nullptr);
    const std::size_t before = theApp.Documents().size();
    // Through a link too: the document that has the file is the one activated.
    EXPECT_EQ(theApp.OpenDocumentFile(P("c.txt").c_str()), c);
    EXPECT_EQ(ActiveDoc(), c);
    EXPECT_EQ(theApp.Documents().size(), before);
    EXPECT_FALSE(PeekCloseUnused(nullptr));

    // A file opened anew asks for the untouched documents to be closed.
    WriteFile(P("d.txt"), "d\r\n");
    CZukaDoc* d = theApp.OpenDocumentFile(P("d.txt").c_str());
    ASSERT_NE(d, nullptr);
    EXPECT_EQ(ActiveDoc(), d);
    CZukaDoc* posted = nullptr;
    EXPECT_TRUE(PeekCloseUnused(&posted));
    EXPECT_EQ(posted, d);
    theApp.ClearOption(0x40000);
    ASSERT_TRUE(theApp.m_pDocTemplate->CloseDocument(d));
    Pump();
}

TEST_F(OpenTest, ABatchOfOpensAsksOnceAtItsEndForTheUntouchedDocumentsToClose) {
    theApp.SetOption(0x40000);  // opening closes the untouched documents
    while (PeekCloseUnused(nullptr)) {
    }
    CZukaDoc* untouched = theApp.CreateNewDocument();
    ASSERT_NE(untouched, nullptr);
    std::vector<CZukaDoc*> opened;
    {
        CZukaApp::COpenBatch batch;
        for (const char* name : {"asked1.txt", "asked2.txt", "asked3.txt"}) {
            WriteFile(P(name), "x\r\n");
            opened.push_back(theApp.OpenDocumentFile(P(name).c_str()));
        }
        EXPECT_FALSE(PeekCloseUnused(nullptr)) << "not for each file";
    }
    CZukaDoc* posted = nullptr;
    ASSERT_TRUE(PeekCloseUnused(&posted));
    EXPECT_EQ(posted, opened.back());
    EXPECT_FALSE(PeekCloseUnused(nullptr));
    theApp.CloseUnusedDocuments(posted);
    Pump();
    const std::vector<CZukaDoc*> docs = theApp.Documents();
    EXPECT_EQ(std::find(docs.begin(), docs.end(), untouched), docs.end());
    theApp.ClearOption(0x40000);
    for (CZukaDoc* doc : opened) ASSERT_TRUE(doc && theApp.m_pDocTemplate->CloseDocument(doc));
    Pump();
}

TEST_F(OpenTest, BadNamesAndMissingFiles) {
    const std::string missing = P("new-file.txt");
    std::filesystem::remove(missing);
    const std::size_t before = theApp.Documents().size();
    const struct {
        std::string path;
        int answer;
        bool quiet;
        bool opens;
        const char* message;  // the start of the box's text, null for none
    } cases[] = {
        {"", IDOK, false, false, "\x83\x74\x83\x40\x83\x43\x83\x8b\x96\xbc" /* ファイル名 */},
        {P("no-such-folder/x.txt"), IDOK, false, false, nullptr},
        {missing, IDNO, false, false, "\x8e\x77\x92\xe8" /* 指定 */},
        {missing, IDCANCEL, false, false, "\x8e\x77\x92\xe8"},
        {missing, IDYES, false, true, "\x8e\x77\x92\xe8"},
        {missing, IDNO, true, true, nullptr},
    };
    for (const auto& c : cases) {
        MessageBoxScript boxes([&](const std::string&, UINT) { return c.answer; });
        g_quietCreate = c.quiet ? TRUE : FALSE;
        CZukaDoc* doc = theApp.OpenDocumentFile(c.path.c_str());
        g_quietCreate = FALSE;
        EXPECT_EQ(doc != nullptr, c.opens) << c.path << " answered " << c.answer;
        if (c.message) {
            ASSERT_EQ(boxes.texts.size(), 1u) << c.path;
            EXPECT_EQ(boxes.texts[0].rfind(c.message, 0), 0u) << boxes.texts[0];
        } else {
            EXPECT_TRUE(boxes.texts.empty()) << c.path;
        }
        if (doc) {
            EXPECT_EQ(doc->GetPathName(), missing);
            EXPECT_FALSE(std::filesystem::exists(missing)) << "created only when saved";
            ASSERT_TRUE(theApp.m_pDocTemplate->CloseDocument(doc));
            Pump();
        }
        EXPECT_EQ(theApp.Documents().size(), before);
    }
    // The missing folder is said in the status line.
    theApp.OpenDocumentFile(P("no-such-folder/x.txt").c_str());
    EXPECT_EQ(Frame()->m_lastStatusText.rfind("\x83\x70\x83\x58\x96\xbc" /* パス名 */, 0), 0u);
}

TEST_F(OpenTest, RecentFileMenuNumbersOneToNineThenZeroAndTheRegistryHasItAtOnce) {
    CAppSettings::TrimProfileList("Recent File List", "File%d", 0);
    theApp.CreateRecentFileList(16);
    std::vector<std::string> names;
    for (int i = 1; i <= 12; ++i) names.push_back(i == 12 ? "R&D 12.txt" : "recent" + std::to_string(i) + ".txt");
    for (const std::string& name : names) {
        theApp.AddToRecentFileList(P(name).c_str());
        // Written at once: another instance reads it straight away.
        EXPECT_EQ(GetProfileString("Recent File List", "File1", ""), P(name));
    }
    EXPECT_EQ(GetProfileString("Recent File List", "File12", ""), P("recent1.txt"));

    CMenu popup;
    ASSERT_TRUE(popup.CreatePopupMenu());
    popup.AppendMenu(MF_STRING, 57601, "open");
    popup.AppendMenu(MF_STRING, kIdFileMruFirst, "\x8d\xc5\x90\x56" /* 最新 */);
    popup.AppendMenu(MF_SEPARATOR);
    popup.AppendMenu(MF_STRING, kIdAppExit, "exit");
    char cwd[4096];
    ASSERT_NE(getcwd(cwd, sizeof cwd), nullptr);
    ASSERT_EQ(chdir(s_folder.c_str()), 0);  // files of the current folder show by name alone
    Frame()->SendMessage(WM_INITMENUPOPUP, reinterpret_cast<WPARAM>(popup.GetSafeHmenu()), 0);
    ASSERT_EQ(chdir(cwd), 0);
    ASSERT_EQ(popup.GetMenuItemCount(), 1 + 12 + 2);
    const char* expected[] = {"&1 R&&D 12.txt", "&2 recent11.txt", "&3 recent10.txt", "&4 recent9.txt",
                              "&5 recent8.txt", "&6 recent7.txt", "&7 recent6.txt",   "&8 recent5.txt",
                              "&9 recent4.txt", "&0 recent3.txt", "&0 recent2.txt",   "&0 recent1.txt"};
    for (int i = 0; i < 12; ++i) {
        std::string text;
        popup.GetMenuString(static_cast<UINT>(i + 1), text, MF_BYPOSITION);
        EXPECT_EQ(text, expected[i]);
        EXPECT_EQ(popup.GetMenuItemID(i + 1), kIdFileMruFirst + static_cast<UINT>(i));
        EXPECT_EQ(popup.GetMenuState(static_cast<UINT>(i + 1), MF_BYPOSITION) & MF_GRAYED, 0u);
    }
    EXPECT_EQ(popup.GetMenuItemID(14), kIdAppExit);
    // Opened again: the same items, not twice.
    Frame()->SendMessage(WM_INITMENUPOPUP, reinterpret_cast<WPARAM>(popup.GetSafeHmenu()), 0);
    EXPECT_EQ(popup.GetMenuItemCount(), 1 + 12 + 2);

    // Elsewhere a long path is shortened in its middle; a short one stays whole.
    CRecentFileMenuList list(kIdFileMruFirst, "x", "f%d", 4, 30);
    list.Add("/home/user/projects/zuka/src/deep/name.txt");
    list.Add("/home/user/projects/zuka/source/folder/deeper/name.txt");
    list.Add("/tmp/short.txt");
    EXPECT_EQ(list.GetDisplayName(0, "/elsewhere"), "/tmp/short.txt");
    EXPECT_EQ(list.GetDisplayName(1, "/elsewhere"), "/home/.../deeper/name.txt");
    EXPECT_EQ(list.GetDisplayName(2, "/elsewhere"), "/home/.../src/deep/name.txt");
    EXPECT_EQ(list.GetDisplayName(2, "/home/user/projects/zuka/src/deep"), "name.txt");
    EXPECT_EQ(EscapeMenuAmpersands("\x83\x26&" /* a double-byte character ending in the byte of "&" */), "\x83\x26&&");
}

TEST_F(OpenTest, AClickedRecentFileOpensAndOneThatFailsLeavesTheList) {
    theApp.CreateRecentFileList(16);
    theApp.AddToRecentFileList(P("gone/file.txt").c_str());  // its folder is not there: it cannot open
    theApp.AddToRecentFileList(P("b.txt").c_str());
    Command(kIdFileMruFirst);
    EXPECT_EQ(ActiveDoc(), theApp.FindDocument(P("b.txt").c_str()));
    Command(kIdFileMruFirst + 1);
    EXPECT_EQ(GetProfileString("Recent File List", "File1", ""), P("b.txt"));
    EXPECT_NE(GetProfileString("Recent File List", "File2", ""), P("gone/file.txt"));
}

TEST_F(OpenTest, ABatchOfOpensWritesTheRecentListsOnceAtItsEndInTheOrderOpenedKeepingOtherInstancesEntries) {
    const std::vector<std::string> names{"batch1.txt", "batch2.txt", "batch3.txt"};
    for (const std::string& name : names) WriteFile(P(name), name + "\r\n");
    CAppSettings::TrimProfileList("Recent File List", "File%d", 0);
    CAppSettings::TrimProfileList("MRUdirectory", "dir%d", 0);
    theApp.CreateRecentFileList(16);
    std::vector<CZukaDoc*> opened;
    {
        CZukaApp::COpenBatch batch;
        for (const std::string& name : names) opened.push_back(theApp.OpenDocumentFile(P(name).c_str()));
        EXPECT_EQ(GetProfileString("Recent File List", "File1", ""), "") << "written at the end, not for each file";
        EXPECT_EQ(GetProfileString("MRUdirectory", "dir1", ""), "") << "the folders' list too";
        // Another instance adds a file meanwhile: the batch's files go on top of it.
        WriteProfileString("Recent File List", "File1", P("other.txt").c_str());
    }
    int i = 1;
    for (const char* name : {"batch3.txt", "batch2.txt", "batch1.txt", "other.txt"})
        EXPECT_EQ(GetProfileString("Recent File List", ("File" + std::to_string(i++)).c_str(), ""), P(name));
    EXPECT_EQ(GetProfileString("MRUdirectory", "dir1", ""), s_folder);
    for (CZukaDoc* doc : opened) ASSERT_TRUE(doc && theApp.m_pDocTemplate->CloseDocument(doc));
    Pump();
}

TEST_F(OpenTest, UnderABatchAFileNamedTwoWaysIsOneDocumentAndOneClosedIsFoundNoMore) {
    WriteFile(P("batch-one.txt"), "one\r\n");
    std::filesystem::remove(P("batch-link.txt"));
    std::filesystem::create_symlink(P("batch-one.txt"), P("batch-link.txt"));
    CZukaApp::COpenBatch batch;
    CZukaDoc* doc = theApp.OpenDocumentFile(P("batch-one.txt").c_str());
    ASSERT_NE(doc, nullptr);
    EXPECT_EQ(theApp.OpenDocumentFile(P("batch-link.txt").c_str()), doc);
    EXPECT_EQ(theApp.FindDocument(P("b.txt").c_str()), theApp.FindDocument((s_folder + "/./b.txt").c_str()));
    ASSERT_TRUE(theApp.m_pDocTemplate->CloseDocument(doc));
    EXPECT_EQ(theApp.FindDocument(P("batch-one.txt").c_str()), nullptr);
    CZukaDoc* again = theApp.OpenDocumentFile(P("batch-link.txt").c_str());
    ASSERT_NE(again, nullptr);
    EXPECT_EQ(theApp.FindDocument(P("batch-one.txt").c_str()), again);
    ASSERT_TRUE(theApp.m_pDocTemplate->CloseDocument(again));
}

TEST_F(OpenTest, OpenedDocumentsListHoldsTheNamedDocumentsAndDropsOlderEntries) {
    // Left from an earlier exit with more documents.
    for (int i = 1; i <= 5; ++i)
        WriteProfileString("openedDocumnts", ("file" + std::to_string(i)).c_str(), "/old/path.txt");
    WriteProfileInt("openedDocumnts", "count", 5);
    CZukaDoc* untitled = theApp.CreateNewDocument();
    ASSERT_NE(untitled, nullptr);
    theApp.SaveOpenDocumentList();
    EXPECT_EQ(GetProfileInt("openedDocumnts", "count", 0), 3u);
    EXPECT_EQ(GetProfileString("openedDocumnts", "file1", ""), P("c.txt"));
    EXPECT_EQ(GetProfileString("openedDocumnts", "file2", ""), P("b.txt"));
    EXPECT_EQ(GetProfileString("openedDocumnts", "file3", ""), P("a.txt"));
    for (const char* gone : {"file4", "file5"}) EXPECT_EQ(GetProfileString("openedDocumnts", gone, "-"), "-") << gone;
    ASSERT_TRUE(theApp.m_pDocTemplate->CloseDocument(untitled));
    Pump();

    // Read back: every path opens (here all are open already: nothing new).
    theApp.ReopenDocuments();
    EXPECT_EQ(theApp.Documents().size(), 3u);
}

// A box shown while a document opens runs a nested loop. The close of untouched documents that an
// earlier open asked for finds the document being opened not named yet, and leaves it; a close of the
// document itself asked meanwhile (its window's close box, a script's close) comes once the open has
// ended. ASan shows a document freed under its open.
TEST_F(OpenTest, BoxesOfAnOpenNeitherCloseNorFreeTheDocumentBeingOpened) {
    // U+2013, which Shift-JIS lacks: the reader warns with a box.
    WriteFile(P("lossy.txt"), "dash \xe2\x80\x93 here\n");
    CZukaDoc* earlier = ActiveDoc();
    ASSERT_NE(earlier, nullptr);
    const std::size_t count = theApp.Documents().size();
    for (const bool closeItself : {false, true}) {
        SCOPED_TRACE(closeItself);
        int boxes = 0;
        MessageBoxScript box([&](const std::string&, UINT) {
            ++boxes;
            CZukaDoc* opening = nullptr;
            for (CZukaDoc* doc : theApp.Documents())
                if (doc->IsInUse()) opening = doc;
            EXPECT_NE(opening, nullptr);
            const HWND frame = Frame()->GetSafeHwnd();
            PostMessage(frame, UM_CLOSEUNUSEDDOCS, reinterpret_cast<WPARAM>(earlier), 0);
            if (closeItself && opening) {
                PostMessage(frame, UM_CLOSEDOCUMENT, reinterpret_cast<WPARAM>(opening), 0);
                for (CFrameWnd* child : CDocTemplate::FramesOf(opening)) child->PostMessage(WM_CLOSE);
            }
            Pump();  // as the box's own loop serves the queue
            return IDOK;
        });
        CZukaDoc* doc = theApp.OpenDocumentFile(P("lossy.txt").c_str());
        ASSERT_NE(doc, nullptr);
        EXPECT_EQ(boxes, 1);
        EXPECT_EQ(doc->GetPathName(), P("lossy.txt"));
        EXPECT_FALSE(doc->IsInUse());
        Pump();
        const std::vector<CZukaDoc*> docs = theApp.Documents();
        EXPECT_EQ(std::find(docs.begin(), docs.end(), doc) != docs.end(), !closeItself);
        EXPECT_EQ(std::find(docs.begin(), docs.end(), earlier) != docs.end(), true);
        if (!closeItself) ASSERT_TRUE(theApp.m_pDocTemplate->CloseDocument(doc));
        Pump();
        EXPECT_EQ(theApp.Documents().size(), count);
    }
}

TEST_F(OpenTest, UnusedDocumentsCloseExceptTheKeptNamedModifiedAndOutput) {
    CZukaDoc* keep = theApp.CreateNewDocument();
    CZukaDoc* spare = theApp.CreateNewDocument();
    CZukaDoc* typed = theApp.CreateNewDocument();
    CZukaDoc* output = theApp.CreateNewDocument();
    ASSERT_TRUE(keep && spare && typed && output);
    typed->SetModifiedFlag(TRUE);
    ZukaApp().outputDoc = output;
    EXPECT_FALSE(theApp.AreAllDocumentsUntouched());
    theApp.CloseUnusedDocuments(keep);
    Pump();
    const std::vector<CZukaDoc*> docs = theApp.Documents();
    auto open = [&](CZukaDoc* d) { return std::find(docs.begin(), docs.end(), d) != docs.end(); };
    EXPECT_TRUE(open(keep));
    EXPECT_FALSE(open(spare));
    EXPECT_TRUE(open(typed));
    EXPECT_TRUE(open(output));
    EXPECT_EQ(docs.size(), 3u + 3u);
    ZukaApp().outputDoc = nullptr;
    typed->SetModifiedFlag(FALSE);
    for (CZukaDoc* d : {keep, typed, output}) ASSERT_TRUE(theApp.m_pDocTemplate->CloseDocument(d));
    Pump();
    EXPECT_EQ(theApp.Documents().size(), 3u);
}

// Saving under a file-size limit: a write past it fails with EFBIG (SIGXFSZ ignored meanwhile).
class FileSizeLimit {
public:
    explicit FileSizeLimit(rlim_t bytes) {
        m_oldHandler = signal(SIGXFSZ, SIG_IGN);
        getrlimit(RLIMIT_FSIZE, &m_old);
        rlimit limit = m_old;
        limit.rlim_cur = bytes;
        setrlimit(RLIMIT_FSIZE, &limit);
    }
    ~FileSizeLimit() {
        setrlimit(RLIMIT_FSIZE, &m_old);
        signal(SIGXFSZ, m_oldHandler);
    }

private:
    rlimit m_old{};
    void (*m_oldHandler)(int) = nullptr;
};

TEST_F(OpenTest, ASaveThatFailsStopsSaveAllExitAndExit) {
    CZukaDoc* big = theApp.FindDocument(P("c.txt").c_str());
    CZukaDoc* small = theApp.FindDocument(P("b.txt").c_str());
    ASSERT_TRUE(big && small);
    // The failing one comes first in the list: the other is still saved.
    ASSERT_EQ(theApp.Documents()[0], big);
    const std::string line(200, 'x');
    std::string text;
    for (int i = 0; i < 400; ++i) text += line + "\r\n";
    TextPos top;
    ASSERT_TRUE(big->m_lines.InsertText(&top, text));
    big->SetModifiedFlag(TRUE);
    TextPos start;
    ASSERT_TRUE(small->m_lines.InsertText(&start, "more\r\n"));
    small->SetModifiedFlag(TRUE);
    {
        MessageBoxScript boxes([](const std::string&, UINT type) { return (type & 0xF) == MB_YESNOCANCEL ? IDYES : IDOK; });
        FileSizeLimit limit(4096);
        EXPECT_FALSE(theApp.OnFileSaveAll());
        EXPECT_TRUE(big->IsModified());
        EXPECT_FALSE(small->IsModified());
        EXPECT_EQ(ReadFile(P("b.txt")), "more\r\nb.txt\r\n");
        EXPECT_EQ(ReadFile(P("c.txt")), "c.txt\r\n");

        Command(kIdFileSaveAllExit);
        Pump();
        ASSERT_NE(theApp.m_pMainWnd, nullptr) << "the exit went on after a failed save";
        EXPECT_TRUE(Frame()->IsWindowVisible());
        EXPECT_TRUE(big->IsModified());

        Command(kIdAppExit);
        Pump();
        ASSERT_NE(theApp.m_pMainWnd, nullptr) << "the exit went on after a failed save";
        EXPECT_EQ(theApp.Documents().size(), 3u);
        EXPECT_TRUE(big->IsModified());
        EXPECT_EQ(ReadFile(P("c.txt")), "c.txt\r\n");
        EXPECT_FALSE(boxes.texts.empty());
        EXPECT_FALSE(theApp.m_state & kAppStateExiting);
    }
    // Without the limit the same save goes through.
    EXPECT_TRUE(theApp.OnFileSaveAll());
    EXPECT_FALSE(big->IsModified());
    EXPECT_EQ(ReadFile(P("c.txt")).size(), 400 * 202 + 7u);
}

// ---- Names given relative to the current folder ----------------------------------------------------

// The current folder for a while, the old one back afterwards.
class CurrentFolder {
public:
    explicit CurrentFolder(const std::string& folder) : m_saved(getcwd(nullptr, 0)) { EXPECT_EQ(chdir(folder.c_str()), 0); }
    ~CurrentFolder() {
        EXPECT_EQ(chdir(m_saved), 0);
        std::free(m_saved);
    }
    CurrentFolder(const CurrentFolder&) = delete;
    CurrentFolder& operator=(const CurrentFolder&) = delete;

private:
    char* m_saved;
};

// A document opened by a relative name and saved after the current folder changed, by each way of
// saving: it is written over its own file, and the file of that name in the new folder keeps its bytes.
TEST_F(OpenTest, ARelativeNameIsSavedWhereItWasOpenedWhateverFolderIsCurrentThen) {
    const std::string x = P("rel-x"), y = P("rel-y");
    for (const std::string& folder : {x, y}) ASSERT_TRUE(std::filesystem::create_directories(folder));
    struct Way {
        const char* name;
        std::function<void(CZukaDoc*)> save;
    };
    const Way ways[] = {
        {"Ctrl+S", [](CZukaDoc*) { Press(FocusView(), Qt::Key_S, Qt::ControlModifier); }},
        {"Save All", [](CZukaDoc*) { EXPECT_TRUE(theApp.OnFileSaveAll()); }},
        {"the auto-save timer", [](CZukaDoc*) { Frame()->SendMessage(WM_TIMER, CMainFrame::kAutoSaveTimer, 0); }},
        {"ex :w", [](CZukaDoc*) { FocusView()->ExecuteExCommand("w", nullptr); }},
    };
    for (const Way& way : ways) {
        SCOPED_TRACE(way.name);
        WriteFile(x + "/a.txt", "x\r\n");
        WriteFile(y + "/a.txt", "y\r\n");
        CZukaDoc* doc = nullptr;
        {
            CurrentFolder inX(x);
            doc = theApp.OpenDocumentFile("a.txt");
        }
        ASSERT_NE(doc, nullptr);
        EXPECT_EQ(doc->GetPathName(), x + "/a.txt");
        CurrentFolder inY(y);
        TextPos top;
        ASSERT_TRUE(doc->m_lines.InsertText(&top, "edited\r\n"));
        doc->SetModifiedFlag(TRUE);
        way.save(doc);
        Pump();
        EXPECT_FALSE(doc->IsModified());
        EXPECT_EQ(ReadFile(x + "/a.txt"), "edited\r\nx\r\n");
        EXPECT_EQ(ReadFile(y + "/a.txt"), "y\r\n") << "the file of the same name in the current folder";
        ASSERT_TRUE(theApp.m_pDocTemplate->CloseDocument(doc));
        Pump();
    }

    // Files of the command line, with the option to enter each opened file's folder: every name is
    // taken against the folder the program started in, though opening one changes the folder.
    const DWORD options = theApp.m_pOptions->appOptions;
    theApp.m_pOptions->appOptions |= kAppOptionEnterFileFolder;
    ASSERT_TRUE(std::filesystem::create_directories(x + "/sub"));
    WriteFile(x + "/sub/b.txt", "b\r\n");
    WriteFile(x + "/sub/a.txt", "other a\r\n");
    WriteFile(x + "/a.txt", "x\r\n");
    {
        CurrentFolder inX(x);
        CZukaCommandLineInfo info;
        info.m_nShellCommand = CZukaCommandLineInfo::FileOpen;
        info.files = {"a.txt", "sub/b.txt"};  // opened from the last
        EXPECT_TRUE(theApp.ProcessStartupFiles(info));
    }
    theApp.m_pOptions->appOptions = options;
    CZukaDoc* a = theApp.FindDocument((x + "/a.txt").c_str());
    CZukaDoc* b = theApp.FindDocument((x + "/sub/b.txt").c_str());
    ASSERT_TRUE(a && b);
    EXPECT_EQ(DocumentText(a), "x\r\n");
    EXPECT_EQ(theApp.FindDocument((x + "/sub/a.txt").c_str()), nullptr);
    for (CZukaDoc* doc : {a, b}) ASSERT_TRUE(theApp.m_pDocTemplate->CloseDocument(doc));
    Pump();
}

// Names of every kind Linux can hold, in folders of the same kind, opened from the command line by a
// relative and by an absolute name, by the recent-file list after a restart, by a hand-over, from the
// crash file, by a tag jump from grep's Output and from a tags file, by the file dialog, with the
// current folder moved elsewhere before each save, and saved once with backups on: each opens and
// saves its own file, and no save makes or changes any other name.
TEST_F(OpenTest, NamesOfAnyBytesOpenAndSaveTheExactFileByEveryRoute) {
    const std::string kNames[] = {
        "caf\xc3\xa9.txt",                                   // é, NFC
        "cafe\xcc\x81.txt",                                  // NFD
        "\xe7\xac\xac" "1\xe7\xab\xa0\xe3\x80\x9c" "3.txt",  // 〜 U+301C
        "\xe7\xac\xac" "1\xe7\xab\xa0\xef\xbd\x9e" "3.txt",  // ～ U+FF5E, beside it
        "\xed\x95\x9c\xea\xb8\x80.txt",                      // Hangul
        "\xf0\x9f\x98\x80.txt",                              // emoji
        "\xc6\xfc\xcb\xdc.txt",                              // EUC-JP bytes
        "\x93\xfa\x96\x7b.txt",                              // Shift-JIS bytes
        "bad\xff\xfe.txt",                                   // not UTF-8
        "\xee\x80\x80.txt",                                  // a user-defined character
        "line\nbreak.txt", "-dash.txt", std::string(255, 'n'),
    };
    const std::string other = P("names-elsewhere");
    std::filesystem::create_directories(other);
    theApp.CreateRecentFileList(16);
    // No route asks anything.
    MessageBoxScript boxes([](const std::string&, UINT) { return IDCANCEL; });
    const auto listing = [](const std::string& folder) {
        std::vector<std::string> names;
        for (const auto& e : std::filesystem::directory_iterator(folder)) names.push_back(e.path().filename().string());
        std::sort(names.begin(), names.end());
        return names;
    };
    const auto sjisOf = [](const std::string& os) {
        std::string sjis;
        EXPECT_TRUE(OsToSjis(os, sjis));
        return sjis;
    };
    const auto editAndSave = [&](CZukaDoc* doc, const std::string& os, const std::string& folder) {
        CurrentFolder elsewhere(other);
        TextPos top;
        ASSERT_TRUE(doc->m_lines.InsertText(&top, "edited\r\n"));
        doc->SetModifiedFlag(TRUE);
        ASSERT_TRUE(doc->DoFileSave());
        EXPECT_EQ(ReadFile(os), "edited\r\norig\r\n");
        EXPECT_EQ(listing(folder), std::vector<std::string>{os.substr(folder.size() + 1)});
        EXPECT_TRUE(listing(other).empty());
        WriteFile(os, "orig\r\n");
    };
    // The crash file written while the document holds an edit, the document then gone as with the
    // crash; the crash file opened where the message says it is, and the name its header for the
    // document holds opened.
    const auto crashFileJump = [&](const std::string& sjis) -> CZukaDoc* {
        CZukaDoc* edited = theApp.OpenDocumentFile(sjis.c_str());
        if (!edited) return nullptr;
        edited->SetModifiedFlag(TRUE);
        std::string temp;
        EXPECT_TRUE(TempFolder(temp));
        const std::string crashFile = temp + "/zukacrsh.out";
        {
            MessageBoxScript boxes([](const std::string&, UINT) { return IDOK; });
            theApp.WriteCrashFile();
            EXPECT_EQ(boxes.texts.size(), 1u);
        }
        edited->SetModifiedFlag(FALSE);
        EXPECT_TRUE(theApp.m_pDocTemplate->CloseDocument(edited));
        Pump();
        const std::string header = "\x81\xa1 " + sjis + "\r\n";  // ■ and the name
        EXPECT_NE(ReadFile(crashFile).find(header), std::string::npos);
        std::string crashSjis;
        EXPECT_TRUE(OsToSjis(crashFile, crashSjis));
        CZukaDoc* crash = theApp.OpenDocumentFile(crashSjis.c_str());
        if (!crash) return nullptr;
        // The name runs from the square to the CR LF of its header (a name's own line feed, LF alone,
        // breaks its line in the text but not the name).
        const std::string text = DocumentText(crash);
        const size_t at = text.find("\x81\xa1 /");
        const size_t end = at == std::string::npos ? at : text.find("\r\n", at);
        const std::string named = end == std::string::npos ? std::string() : text.substr(at + 3, end - at - 3);
        EXPECT_EQ(named, sjis) << ShownNameUtf8(named);
        EXPECT_TRUE(theApp.m_pDocTemplate->CloseDocument(crash));
        Pump();
        std::filesystem::remove(crashFile);
        return named != sjis ? nullptr : theApp.OpenDocumentFile(named.c_str());
    };
    // ":grep" over the folder, and a tag jump from its Output line.
    const auto grepJump = [&](const std::string& sjisFolder) -> CZukaDoc* {
        const DWORD find = theApp.m_pOptions->findOptions;
        theApp.m_pOptions->findOptions = kFindOptionClearOutput;
        CZukaView* view = ActiveView();
        EXPECT_NE(view, nullptr);
        if (view) view->ExecuteExCommand(("grep orig " + sjisFolder + " *").c_str(), nullptr, nullptr);
        theApp.m_pOptions->findOptions = find;
        CZukaDoc* out = theApp.m_pOutputDoc;
        int row = -1;
        for (int i = 0; out && i < out->m_lines.GetLineCount() && row < 0; ++i)
            if (std::string(out->m_lines.GetLineText(i)).find("\"(1):orig") != std::string::npos) row = i;
        EXPECT_GE(row, 0);
        CZukaDoc* jumped = nullptr;
        if (row >= 0 && theApp.TagJumpAtLine(theApp.GetOutputView(), row))
            if (auto* active = dynamic_cast<CZukaView*>(Frame()->GetActiveFrame()->GetActiveView()))
                jumped = active->GetDocument();
        return jumped;
    };
    const std::string tags = P("names-tags");
    std::filesystem::create_directories(tags);
    for (const std::string& name : kNames) {
        SCOPED_TRACE(ShownNameUtf8(sjisOf(name)));
        const std::string folder = P(name.size() > 200 ? name : name + ".d");
        std::filesystem::create_directories(folder);
        const std::string os = folder + "/" + name;
        WriteFile(os, "orig\r\n");
        const std::string sjis = sjisOf(os);
        // The command line, relative: the name as the arguments carry it, against a current folder of
        // the same kind.
        {
            CurrentFolder inside(folder);
            CZukaCommandLineInfo info;
            info.m_nShellCommand = CZukaCommandLineInfo::FileOpen;
            info.files = {sjisOf(name)};
            EXPECT_TRUE(theApp.ProcessStartupFiles(info));
        }
        CZukaDoc* doc = theApp.FindDocument(sjis.c_str());
        ASSERT_NE(doc, nullptr);
        EXPECT_EQ(doc->GetPathName(), sjis);
        EXPECT_EQ(DocumentText(doc), "orig\r\n");
        editAndSave(doc, os, folder);
        ASSERT_TRUE(theApp.m_pDocTemplate->CloseDocument(doc));
        Pump();
        // The command line, absolute; the recent-file list that the close left it in, made anew from the
        // registry as the next start makes it; a copy started in the folder handing the relative name
        // over; the crash file's line naming the document, a tag jump from it.
        for (const std::string route : {"absolute", "recent", "hand-over", "crash file", "grep", "tag", "dialog"}) {
            SCOPED_TRACE(route);
            // A tags file's line cannot hold a name with a line feed; the file dialog cannot enter a
            // folder whose name is not UTF-8 (such names are chosen in a folder it can show, in the
            // dialog's own test).
            if (route == "tag" && name.find('\n') != std::string::npos) continue;
            if (route == "dialog" && !IsUtf8(folder)) continue;
            if (route == "absolute") {
                CurrentFolder elsewhere(other);
                doc = theApp.OpenDocumentFile(sjis.c_str());
            } else if (route == "recent") {
                CurrentFolder elsewhere(other);
                ASSERT_EQ(GetProfileString("Recent File List", "File1", ""), sjis);
                theApp.CreateRecentFileList(16);
                Command(kIdFileMruFirst);
                doc = theApp.FindDocument(sjis.c_str());
            } else if (route == "hand-over") {
                CurrentFolder inside(folder);
                ASSERT_TRUE(theApp.HandOverFile(Frame()->GetSafeHwnd(), sjisOf(name).c_str(), 0));
                Pump();
                doc = theApp.FindDocument(sjis.c_str());
            } else if (route == "crash file") {
                doc = crashFileJump(sjis);
            } else if (route == "dialog") {
                CurrentFolder elsewhere(other);
                FileDialogDriver driver([&](QFileDialog* d) {
                    d->selectFile(QString::fromStdString(ShownNameUtf8(sjis)));
                    static_cast<QDialog*>(d)->accept();
                });
                doc = theApp.OpenFilesByDialog();
                EXPECT_EQ(driver.shown, 1);
            } else if (route == "grep") {
                doc = grepJump(sjisOf(folder));
            } else {
                // The name field in the system's bytes, as ctags writes it.
                WriteFile(tags + "/tags", "the_tag\t" + os + "\t1\n");
                std::string tagsSjis;
                ASSERT_TRUE(OsToSjis(tags + "/tags", tagsSjis));
                ASSERT_TRUE(theApp.JumpToTagIn("the_tag", tagsSjis.c_str()));
                doc = theApp.FindDocument(sjis.c_str());
            }
            ASSERT_NE(doc, nullptr);
            EXPECT_EQ(DocumentText(doc), "orig\r\n");
            editAndSave(doc, os, folder);
            ASSERT_TRUE(theApp.m_pDocTemplate->CloseDocument(doc));
            Pump();
            EXPECT_TRUE(boxes.texts.empty()) << boxes.texts.front();
            boxes.texts.clear();
        }
        // A save with backups on (beside the file, ".bak" after the name) copies the old text to the
        // backup name of this file, and to no other name; a name with no room for ".bak" has no backup,
        // and the save says so and goes on.
        {
            SCOPED_TRACE("backup");
            const BYTE backup = theApp.m_pOptions->backup;
            const DWORD options = theApp.m_pOptions->appOptions;
            theApp.m_pOptions->backup = 1;
            theApp.m_pOptions->appOptions |= kAppOptionLongFileNames;
            doc = theApp.OpenDocumentFile(sjis.c_str());
            ASSERT_NE(doc, nullptr);
            CurrentFolder elsewhere(other);
            TextPos top;
            ASSERT_TRUE(doc->m_lines.InsertText(&top, "edited\r\n"));
            doc->SetModifiedFlag(TRUE);
            EXPECT_TRUE(doc->DoFileSave());
            theApp.m_pOptions->backup = backup;
            theApp.m_pOptions->appOptions = options;
            const std::string backupName = name + ".bak";
            const bool fits = backupName.size() <= 255;
            EXPECT_EQ(ReadFile(os), "edited\r\norig\r\n");
            std::vector<std::string> expected{name};
            if (fits) expected.push_back(backupName);
            std::sort(expected.begin(), expected.end());
            EXPECT_EQ(listing(folder), expected);
            if (fits) EXPECT_EQ(ReadFile(folder + "/" + backupName), "orig\r\n");
            EXPECT_EQ(boxes.texts.size(), fits ? 0u : 1u);
            boxes.texts.clear();
            EXPECT_TRUE(listing(other).empty());
            if (fits) std::filesystem::remove(folder + "/" + backupName);
            WriteFile(os, "orig\r\n");
            ASSERT_TRUE(theApp.m_pDocTemplate->CloseDocument(doc));
            Pump();
        }
    }
}

// ---- A file another program changed -----------------------------------------------------------------

// A file that another program writes after the document read it: every way of saving asks before it
// overwrites that program's text. No leaves the file and the document modified, and the next save
// asks again (so does one after No to the question of activation); Yes overwrites. The auto-save timer
// never overwrites it and says so once.
TEST_F(OpenTest, AFileAnotherProgramChangedIsOverwrittenOnlyAfterTheUserSaysSo) {
    const std::string path = P("changed.txt"), script = P("save.zks");
    WriteFile(script, "thisView.viCommand(\":w\\n\");\n");
    struct Way {
        const char* name;
        std::function<void()> save;
        bool unattended = false;
    };
    const Way ways[] = {
        {"Ctrl+S", [] { Press(FocusView(), Qt::Key_S, Qt::ControlModifier); }},
        {"Save All, and the save before a command", [] { theApp.OnFileSaveAll(); }},
        {"ex :w", [] { FocusView()->ExecuteExCommand("w", nullptr); }},
        {"a script", [&] {
             ActiveView()->RunScriptFile(script, FALSE);
             ASSERT_TRUE(PumpUntil([] { return theApp.m_runningScripts.load() == 0; }));
         }},
        {"the auto-save timer", [] { Frame()->SendMessage(WM_TIMER, CMainFrame::kAutoSaveTimer, 0); }, true},
    };
    const std::string changed = Sjis("は他のアプリケーションにより\n変更されています。\n");
    for (const Way& way : ways) {
        SCOPED_TRACE(way.name);
        WriteFile(path, "x\r\n");
        CZukaDoc* doc = theApp.OpenDocumentFile(path.c_str());
        ASSERT_NE(doc, nullptr);
        TextPos top;
        ASSERT_TRUE(doc->m_lines.InsertText(&top, "edited\r\n"));
        doc->SetModifiedFlag(TRUE);
        // Another program writes the file, as a build step or a second editor does.
        ASSERT_EQ(RunProcess({"/bin/sh", "-c", "printf 'other\\r\\n' > '" + path + "'"}, {}).status, 0);
        int answer = IDNO;
        MessageBoxScript boxes([&](const std::string&, UINT type) {
            const UINT buttons = type & 0xF;
            return buttons == MB_YESNO ? answer : buttons == MB_YESNOCANCEL ? IDNO : IDOK;
        });
        if (std::string(way.name) == "Ctrl+S") {
            // Not reloaded at activation: the save still asks.
            theApp.CheckModifiedDocuments();
            ASSERT_EQ(boxes.texts.size(), 1u);
            boxes.texts.clear();
        }
        way.save();
        Pump();
        EXPECT_EQ(ReadFile(path), "other\r\n") << "the other program's text is kept";
        EXPECT_TRUE(doc->IsModified());
        ASSERT_EQ(boxes.texts.size(), 1u);
        EXPECT_EQ(boxes.texts[0].find("'" + path + "' " + changed), 0u) << Utf8(boxes.texts[0]);
        if (way.unattended) {
            EXPECT_NE(boxes.texts[0].find(Sjis("自動保存では上書きしません。")), std::string::npos) << Utf8(boxes.texts[0]);
            way.save();
            Pump();
            EXPECT_EQ(boxes.texts.size(), 1u) << "said once";
            EXPECT_EQ(ReadFile(path), "other\r\n");
            answer = IDYES;
            Press(FocusView(), Qt::Key_S, Qt::ControlModifier);
            Pump();
        } else {
            EXPECT_NE(boxes.texts[0].find(Sjis("上書き保存しますか？")), std::string::npos) << Utf8(boxes.texts[0]);
            answer = IDYES;
            way.save();
            Pump();
        }
        ASSERT_EQ(boxes.texts.size(), 2u) << "asked again at the next save";
        EXPECT_EQ(ReadFile(path), "edited\r\nx\r\n");
        EXPECT_FALSE(doc->IsModified());
        ASSERT_TRUE(theApp.m_pDocTemplate->CloseDocument(doc));
        Pump();
    }
}

// ---- The delete-list dialog and the folder picker ------------------------------------------------------

void WhileRunning(std::function<void()> step) { QTimer::singleShot(0, std::move(step)); }

CTreeCtrl* TreeOf(CDeleteListDlg& dlg) { return static_cast<CTreeCtrl*>(dlg.GetDlgItem(kDeleteListTree)); }

HTREEITEM NthItem(CTreeCtrl* tree, int n) {
    HTREEITEM item = tree->GetRootItem();
    while (item && n-- > 0) item = tree->GetNextSiblingItem(item);
    return item;
}

void Press(CDeleteListDlg& dlg, int id) { dlg.SendMessage(WM_COMMAND, MAKEWPARAM(id, BN_CLICKED), 0); }

TEST_F(OpenTest, DeleteListDialogDeletesTheFirstEqualEntryAndTheSelectedItem) {
    CDeleteListDlg dlg;
    dlg.m_list = {"x", "y", "x", ""};
    bool startedDisabled = false, enabledBySelection = false, disabledAfter = false;
    std::vector<std::string> shown;
    WhileRunning([&] {
        CTreeCtrl* tree = TreeOf(dlg);
        for (HTREEITEM i = tree->GetRootItem(); i; i = tree->GetNextSiblingItem(i)) shown.push_back(tree->GetItemText(i));
        startedDisabled = !dlg.GetDlgItem(kDeleteListDeleteButton)->IsWindowEnabled();
        tree->SelectItem(NthItem(tree, 2));  // the second "x"
        enabledBySelection = dlg.GetDlgItem(kDeleteListDeleteButton)->IsWindowEnabled();
        Press(dlg, kDeleteListDeleteButton);
        disabledAfter = !dlg.GetDlgItem(kDeleteListDeleteButton)->IsWindowEnabled();
        Press(dlg, IDOK);
    });
    ASSERT_EQ(dlg.DoModal(), IDOK);
    EXPECT_EQ(shown, (std::vector<std::string>{"x", "y", "x", CDeleteListDlg::kEmptyItemText}));
    EXPECT_TRUE(startedDisabled);
    EXPECT_TRUE(enabledBySelection);
    EXPECT_TRUE(disabledAfter);
    EXPECT_EQ(dlg.m_list, (std::list<std::string>{"y", "x", ""}));
}

TEST_F(OpenTest, DeleteListDialogWithAllDeletedGivesAnEmptyList) {
    CDeleteListDlg dlg;
    dlg.m_list = {"a", "", "b"};
    int left = -1;
    WhileRunning([&] {
        CTreeCtrl* tree = TreeOf(dlg);
        while (HTREEITEM item = tree->GetRootItem()) {
            tree->SelectItem(item);
            Press(dlg, kDeleteListDeleteButton);
        }
        left = static_cast<int>(dlg.m_list.size());
        Press(dlg, IDOK);
    });
    ASSERT_EQ(dlg.DoModal(), IDOK);
    EXPECT_EQ(left, 0);
    EXPECT_TRUE(dlg.m_list.empty());
}

TEST_F(OpenTest, FavouriteFoldersAreAddedByThePickerAndDeletedByTheDialog) {
    std::string title;
    std::string answer = "/srv/one";
    bool chooses = true;
    UiHooks saved = InstallUiHooks(UiHooks{});
    UiHooks hooks = saved;
    hooks.folderPrompt = [&](HWND, FolderPrompt& prompt) {
        title = prompt.title;
        prompt.chosen = answer;
        return chooses;
    };
    InstallUiHooks(hooks);
    // The picker alone: chosen, cancelled, a choice without a path.
    const struct {
        bool chooses;
        std::string answer;
        bool result;
        std::string path;
    } cases[] = {{true, "/srv/one", true, "/srv/one"}, {false, "/srv/two", false, "before"}, {true, "", false, "before"}};
    for (const auto& c : cases) {
        chooses = c.chooses;
        answer = c.answer;
        std::string path = "before";
        EXPECT_EQ(BrowseForFolder(nullptr, path, nullptr), c.result) << c.answer;
        EXPECT_EQ(path, c.path);
        EXPECT_EQ(title, "\x83\x66\x83\x42\x83\x8c\x83\x4e\x83\x67\x83\x8a\x82\xf0\x91\x49\x91\xf0\x82\xb5\x82\xc4\x82\xad"
                         "\x82\xbe\x82\xb3\x82\xa2" /* ディレクトリを選択してください */);
    }
    chooses = true;
    for (const char* folder : {"/srv/c", "/srv/b", "/srv/a"}) {
        answer = folder;
        Command(kIdAddFavoriteDir);
    }
    InstallUiHooks(saved);
    EXPECT_EQ(GetProfileString("FavoriteDirs", "fvdir1", ""), "/srv/a");
    EXPECT_EQ(GetProfileString("FavoriteDirs", "fvdir3", ""), "/srv/c");

    // The dialog shows all sixteen slotCount; deleting "/srv/b" keeps the others in their order.
    std::size_t slotCount = 0;
    WhileRunning([&] {
        // As a user does it: the second item chosen, the delete button, then OK.
        QWidget* dialog = QApplication::activeModalWidget();
        auto* tree = dialog ? dialog->findChild<QTreeWidget*>() : nullptr;
        if (!tree) {
            ADD_FAILURE() << "no dialog with a tree";
            if (dialog) dialog->close();
            return;
        }
        slotCount = static_cast<std::size_t>(tree->topLevelItemCount());
        tree->setCurrentItem(tree->topLevelItem(1));
        for (QAbstractButton* b : dialog->findChildren<QAbstractButton*>())
            if (b->text() == QString::fromUtf8("削除(&D)")) b->click();
        for (QAbstractButton* b : dialog->findChildren<QAbstractButton*>())
            if (b->text() == "OK") b->click();
    });
    Command(kIdDeleteFavoriteDirs);
    EXPECT_EQ(slotCount, 16u);
    EXPECT_EQ(GetProfileString("FavoriteDirs", "fvdir1", ""), "/srv/a");
    EXPECT_EQ(GetProfileString("FavoriteDirs", "fvdir2", ""), "/srv/c");
    EXPECT_EQ(GetProfileString("FavoriteDirs", "fvdir3", ""), "");
}

TEST_F(OpenTest, TheFlatScrollBarFollowsItsOptionInEveryOpenDocumentWindow) {
    const DWORD saved = theApp.m_pOptions->appOptions;
    const int cxBar = GetSystemMetrics(SM_CXVSCROLL), cyBar = GetSystemMetrics(SM_CYHSCROLL);
    for (const bool flat : {true, false, true, false}) {
        SCOPED_TRACE(flat);
        if (flat) theApp.m_pOptions->appOptions |= kAppOptionHScrollBar;
        else theApp.m_pOptions->appOptions &= ~kAppOptionHScrollBar;
        theApp.ApplyScrollBarOption();
        std::vector<CZukaView*> views;
        theApp.CollectViews(views);
        ASSERT_GE(views.size(), 3u);
        for (CZukaView* view : views) {
            CChildSplitterWnd* splitter = view->GetSplitter();
            ASSERT_NE(splitter, nullptr);
            EXPECT_EQ(splitter->GetScrollStyle(), flat ? WS_VSCROLL | WS_HSCROLL : WS_VSCROLL);
            CScrollBar* bar = view->GetScrollBarCtrl(SB_HORZ);
            ASSERT_NE(bar, nullptr);
            EXPECT_EQ(bar->GetWidget()->isVisibleTo(splitter->GetWidget()), flat);
            // The pane gives the shown bars their room and has none of its own.
            RECT area, pane;
            splitter->GetClientRect(&area);
            view->GetClientRect(&pane);
            EXPECT_EQ(pane.right, area.right - cxBar);
            EXPECT_EQ(pane.bottom, area.bottom - (flat ? cyBar : 0));
        }
    }
    theApp.m_pOptions->appOptions = saved;
    theApp.ApplyScrollBarOption();
}

// ---- A fresh configuration folder: files in every code, saved in their code -------------------------

struct CodedFile {
    const char* name;
    const char* iconv;  // the code's name for iconv
    std::string bom;
    BYTE code;
};

const CodedFile kCodedFiles[] = {
    {"utf8.txt", "UTF-8", "", kCharCodeUtf8},
    {"utf8-bom.txt", "UTF-8", "\xef\xbb\xbf", kCharCodeUtf8},
    {"utf16-bom.txt", "UTF-16LE", "\xff\xfe", kCharCodeUtf16Le},
    {"euc.txt", "EUC-JP", "", kCharCodeEuc},
    {"jis.txt", "ISO-2022-JP", "", kCharCodeJis},
    {"sjis.txt", "SHIFT_JIS", "", kCharCodeSjis},
};

// Japanese prose of two lines (UTF-8), LF line ends as files here have them.
const std::string kProse =
    "\xe6\x97\xa5\xe6\x9c\xac\xe8\xaa\x9e\xe3\x81\xae\xe6\x96\x87\xe6\x9b\xb8\xe3\x81\xa7\xe3\x81\x99\xe3\x80\x82\n"  // 日本語の文書です。
    "\xe4\xba\x8c\xe8\xa1\x8c\xe7\x9b\xae\xef\xbc\x9a\xe3\x81\x8b\xe3\x81\xaa\xe3\x80\x81\xe3\x82\xab\xe3\x83\x8a\xe3"
    "\x80\x81\xe6\xbc\xa2\xe5\xad\x97\xe3\x80\x82\n";  // 二行目：かな、カナ、漢字。
const std::string kTyped = "\xe8\xbf\xbd\xe5\x8a\xa0";  // 追加

CTypeProp* DefaultType() {
    std::string name = "Default";
    return theApp.m_settingArray.GetTypeProp(name, false);
}

TEST_F(OpenTest, AFreshStartReadsEveryCodeAsItIsAndSavesInIt) {
    CTypeProp* type = DefaultType();
    ASSERT_NE(type, nullptr);
    EXPECT_EQ(type->charCode, kCharCodeAuto) << "the first start's types detect the code";
    // JIS as iconv writes it, back to ASCII with ESC ( B, as a first start saves it.
    CAppOptions& options = *theApp.m_pOptions;
    const DWORD savedOptions = options.appOptions;
    EXPECT_EQ(options.appOptions & kAppOptionJisRomanEscape, 0u);
    TestDocuments docs;
    for (const CodedFile& file : kCodedFiles) {
        SCOPED_TRACE(file.name);
        CZukaView* view = docs.Open(s_folder, file.name, file.bom + Iconv(kProse, file.iconv));
        ASSERT_NE(view, nullptr);
        CZukaDoc* doc = view->GetDocument();
        EXPECT_EQ(doc->m_file.m_charCode, file.code);
        EXPECT_EQ(doc->m_file.m_bBom, file.bom.empty() ? 0 : 1);
        EXPECT_EQ(DocumentText(doc), Iconv(kProse));
        Commit(view, kTyped);
        ASSERT_TRUE(doc->DoFileSave());
        EXPECT_EQ(ReadFile(P(file.name)), file.bom + Iconv(kTyped + kProse, file.iconv));
    }
    docs.CloseAll();
    options.appOptions = savedOptions;
}

// A file no byte of which decides its code takes UTF-8, the system's, and keeps its line ends: what is
// typed into it is saved as UTF-8 that iconv reads.
TEST_F(OpenTest, AnAsciiFileTypedIntoIsSavedInUtf8WithItsLineEnds) {
    TestDocuments docs;
    for (const char* newline : {"\n", "\r\n"}) {
        SCOPED_TRACE(newline[0] == '\r' ? "CR LF" : "LF");
        const std::string ascii = std::string("int x;") + newline + "return x;" + newline;
        CZukaView* view = docs.Open(s_folder, "ascii.txt", ascii);
        ASSERT_NE(view, nullptr);
        CZukaDoc* doc = view->GetDocument();
        EXPECT_EQ(doc->m_file.m_charCode, kCharCodeUtf8);
        Commit(view, "\xe6\x97\xa5\xe6\x9c\xac\xe8\xaa\x9e");  // 日本語
        ASSERT_TRUE(doc->DoFileSave());
        const std::string saved = ReadFile(P("ascii.txt"));
        EXPECT_EQ(saved, "\xe6\x97\xa5\xe6\x9c\xac\xe8\xaa\x9e" + ascii);
        const ProcessResult iconv = RunProcess({"iconv", "-f", "UTF-8", "-t", "UTF-8", P("ascii.txt")}, {});
        EXPECT_EQ(iconv.status, 0) << iconv.output;
        EXPECT_EQ(iconv.output, saved);
        docs.CloseAll();
    }
}

// A JIS save that begins with half-width kana and holds backslashes: 7-bit, the kana under ESC ( I and
// ASCII under ESC ( B, so that a reader of JIS with kana escapes (glibc's ISO-2022-JP-3 reads them as
// code page 50221 does) gives the text back, backslashes as backslashes; zuka reads it back as JIS.
TEST_F(OpenTest, AJisSaveWithHalfWidthKanaAndBackslashesReadsBackThroughIconv) {
    const std::string text = "\xef\xbd\xb6\xef\xbe\x85 C:\\dir\\file ~\n"  // ｶﾅ C:\dir\file ~
                             "\xe6\x97\xa5\xe6\x9c\xac\xef\xbd\xb1\\n\n";   // 日本ｱ\n
    TestDocuments docs;
    CZukaView* view = docs.Open(s_folder, "kana.txt", Sjis(text));
    ASSERT_NE(view, nullptr);
    CZukaDoc* doc = view->GetDocument();
    EXPECT_EQ(doc->m_file.m_charCode, kCharCodeSjis);
    doc->m_file.m_charCode = kCharCodeJis;
    doc->SetModifiedFlag(TRUE);
    ASSERT_TRUE(doc->DoFileSave());
    const std::string saved = ReadFile(P("kana.txt"));
    EXPECT_TRUE(std::all_of(saved.begin(), saved.end(), [](char b) { return static_cast<unsigned char>(b) < 0x80; }));
    const ProcessResult iconv = RunProcess({"iconv", "-f", "ISO-2022-JP-3", "-t", "UTF-8", P("kana.txt")}, {});
    EXPECT_EQ(iconv.status, 0) << iconv.output;
    EXPECT_EQ(iconv.output, text);
    docs.CloseAll();
    CZukaView* again = docs.Open(s_folder, "kana.txt", saved);
    ASSERT_NE(again, nullptr);
    EXPECT_EQ(again->GetDocument()->m_file.m_charCode, kCharCodeJis);
    EXPECT_EQ(DocumentText(again->GetDocument()), Sjis(text));
    docs.CloseAll();
}

TEST_F(OpenTest, AByteOrderMarkNamesTheCodeUnderATypeFixedToShiftJis) {
    CTypeProp* type = DefaultType();
    ASSERT_NE(type, nullptr);
    const BYTE saved = type->charCode;
    type->charCode = kCharCodeSjis;
    TestDocuments docs;
    for (const CodedFile& file : kCodedFiles) {
        SCOPED_TRACE(file.name);
        CZukaView* view = docs.Open(s_folder, file.name, file.bom + Iconv(kProse, file.iconv));
        ASSERT_NE(view, nullptr);
        CZukaDoc* doc = view->GetDocument();
        if (file.bom.empty()) {
            EXPECT_EQ(doc->m_file.m_charCode, kCharCodeSjis) << "the user's fixed code is kept";
        } else {
            EXPECT_EQ(doc->m_file.m_charCode, file.code);
            EXPECT_EQ(DocumentText(doc), Iconv(kProse));
        }
    }
    docs.CloseAll();
    type->charCode = saved;
}

TEST_F(OpenTest, NecRow13ReadsAndSavesThroughEucJpAsEucJpMsHasIt) {
    // ①-⑳ Ⅰ-Ⅹ ㍉ ㈱ № ℡, each in the NEC row 13 of code page 932.
    std::string row13;
    for (char32_t c = 0x2460; c <= 0x2473; ++c) row13 += QString::fromUcs4(&c, 1).toStdString();
    for (char32_t c = 0x2160; c <= 0x2169; ++c) row13 += QString::fromUcs4(&c, 1).toStdString();
    row13 += "\xe3\x8d\x89\xe3\x88\xb1\xe2\x84\x96\xe2\x84\xa1\n";  // ㍉㈱№℡
    TestDocuments docs;
    CZukaView* view = docs.Open(s_folder, "nec.txt", Iconv(row13, "EUC-JP-MS"));
    ASSERT_NE(view, nullptr);
    CZukaDoc* doc = view->GetDocument();
    EXPECT_EQ(doc->m_file.m_charCode, kCharCodeEuc);
    EXPECT_EQ(DocumentText(doc), Iconv(row13, "CP932"));
    EXPECT_EQ(doc->m_file.m_protect & 0x2, 0u) << "nothing was lost, the file may be saved";
    Commit(view, kTyped);
    ASSERT_TRUE(doc->DoFileSave());
    EXPECT_EQ(ReadFile(P("nec.txt")), Iconv(kTyped + row13, "EUC-JP-MS"));
    docs.CloseAll();
}

// ---- Help in the desktop's browser -------------------------------------------------------------------

// A stand-in for the desktop's opener, first in PATH while it lives: it writes the path it was given
// to a file and ends with the exit status given.
class StandInOpener {
public:
    StandInOpener(const std::string& folder, int status) : m_folder(folder) {
        std::filesystem::create_directories(folder);
        const std::string script = folder + "/xdg-open";
        WriteFile(script, "#!/bin/sh\nprintf '%s' \"$1\" > '" + folder + "/opened.tmp'\nmv '" + folder +
                              "/opened.tmp' '" + folder + "/opened'\nexit " + std::to_string(status) + "\n");
        chmod(script.c_str(), 0755);
        std::filesystem::remove(folder + "/opened");
        m_path = getenv("PATH") ? getenv("PATH") : "";
        setenv("PATH", (folder + ":" + m_path).c_str(), 1);
    }
    ~StandInOpener() { setenv("PATH", m_path.c_str(), 1); }
    // What the opener was given, once it has run; the record taken, so that a second run shows anew.
    std::string Opened() const {
        const std::string file = m_folder + "/opened";
        if (!PumpUntil([&] { return std::filesystem::exists(file); })) return "<not run>";
        std::string opened = ReadFile(file);
        std::filesystem::remove(file);
        return opened;
    }

private:
    std::string m_folder, m_path;
};

std::string StatusText() { return Frame()->m_lastStatusText; }

TEST_F(OpenTest, F1OpensTheHelpIndexInTheBrowserAndEveryAreaHasItsPage) {
    theApp.m_programDir = ZUKA_BUILD_DIR "/zuka/";
    const std::string help = theApp.m_programDir + "help/";
    {
        StandInOpener opener(TestFolder("opener"), 0);
        CZukaView* view = FocusView();
        ASSERT_NE(view, nullptr);
        apptest::Press(view, static_cast<WORD>(VK_F1));
        EXPECT_EQ(opener.Opened(), help + "index.html");
        // Shift+F1 with no settings sheet open: the index too.
        apptest::Press(view, static_cast<WORD>(VK_F1), Qt::ShiftModifier);
        EXPECT_EQ(opener.Opened(), help + "index.html");
    }
    const std::string index = ReadFile(help + "index.html");
    for (const char* area : {"commands.html", "ex.html", "set.html", "script.html", "tips.html"}) {
        EXPECT_NE(index.find(std::string("href=\"") + area + "\""), std::string::npos) << area;
        EXPECT_TRUE(std::filesystem::exists(help + area)) << area;
    }
    // Every command of the catalogue, under its name, with its menu place and key where it has them.
    const std::string commands = ReadFile(help + "commands.html");
    int count = 0;
    for (const CommandGroupDef* group = g_commandGroups; group->rows; ++group) {
        for (const CommandDef* command = group->rows; command->name; ++command) {
            ++count;
            std::string name = Utf8(command->name);
            for (auto [from, to] : {std::pair<const char*, const char*>{"&", "&amp;"}, {"<", "&lt;"}, {">", "&gt;"}})
                for (std::size_t at = 0; (at = name.find(from, at)) != std::string::npos; at += std::strlen(to))
                    name.replace(at, 1, to);
            const std::string row = "<tr id=\"c" + std::to_string(command->id) + "\"><td>" + name + "</td>";
            EXPECT_NE(commands.find(row), std::string::npos) << command->id;
        }
    }
    EXPECT_GT(count, 300);
    const std::size_t save = commands.find("<tr id=\"c57603\">");
    ASSERT_NE(save, std::string::npos);
    const std::string saveRow = commands.substr(save, commands.find("</tr>", save) - save);
    EXPECT_NE(saveRow.find("<kbd>Ctrl+S</kbd>"), std::string::npos) << saveRow;
    EXPECT_NE(saveRow.find("\xe3\x83\x95\xe3\x82\xa1\xe3\x82\xa4\xe3\x83\xab"), std::string::npos) << saveRow;  // ファイル
    // A page the help has is opened itself; a topic without one, and one reaching out of the help's
    // folder, come to the index.
    EXPECT_EQ(CMainFrame::HelpPagePath("ruravedu/start_tab.html"), help + "start_tab.html");
    EXPECT_EQ(CMainFrame::HelpPagePath("ex.html"), help + "ex.html");
    EXPECT_EQ(CMainFrame::HelpPagePath("ruravedu/no_such_tab.html"), help + "index.html");
    EXPECT_EQ(CMainFrame::HelpPagePath("../index.html"), help + "index.html");

    // An opener that cannot open the page, and no opener at all: the status bar says so with the path.
    {
        StandInOpener failing(TestFolder("failing-opener"), 3);
        Command(33155);
        EXPECT_EQ(failing.Opened(), help + "index.html");
        EXPECT_TRUE(PumpUntil([] { return StatusText().find("index.html") != std::string::npos; }));
        EXPECT_NE(StatusText().find(help + "index.html"), std::string::npos) << StatusText();
    }
    theApp.SetStatusText("");
    const std::string path = getenv("PATH") ? getenv("PATH") : "";
    setenv("PATH", TestFolder("no-opener").c_str(), 1);
    Command(33155);
    setenv("PATH", path.c_str(), 1);
    EXPECT_NE(StatusText().find(help + "index.html"), std::string::npos) << StatusText();
}

// A control's label as the help writes it: the access key's "(&X)" and "&" marks gone, a trailing
// colon dropped, and escaped for HTML.
std::string HelpLabel(const char* sjis) {
    std::string text = Utf8(sjis);
    for (std::size_t at; (at = text.find("(&")) != std::string::npos && at + 3 < text.size() && text[at + 3] == ')';)
        text.erase(at, 4);
    std::string out;
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (text[i] == '&' && i + 1 < text.size() && text[i + 1] == '&') out += "&amp;", ++i;
        else if (text[i] == '&') continue;
        else if (text[i] == '<') out += "&lt;";
        else if (text[i] == '>') out += "&gt;";
        else if (text[i] == '"') out += "&quot;";
        else if (text[i] == '\'') out += "&#x27;";
        else out += text[i];
    }
    auto trim = [&out] {
        while (!out.empty() && out.back() == ' ') out.pop_back();
        while (!out.empty() && out.front() == ' ') out.erase(0, 1);
    };
    trim();
    for (bool cut = true; cut;) {
        cut = false;
        for (const std::string colon : {"\xef\xbc\x9a", ":"})  // ：
            if (out.ends_with(colon)) out.erase(out.size() - colon.size()), cut = true;
    }
    trim();
    return out;
}

TEST_F(OpenTest, EachSettingsTabsHelpButtonOpensThePageOfThatTab) {
    theApp.m_programDir = ZUKA_BUILD_DIR "/zuka/";
    const std::string help = theApp.m_programDir + "help/";
    const std::string index = ReadFile(help + "index.html");
    StandInOpener opener(TestFolder("sheet-opener"), 0);
    ASSERT_NE(FocusView(), nullptr);
    struct Sheet {
        UINT command;
        const char* const* topics;
        int count;
    } sheets[] = {
        {CMainFrame::kIdAppProperties, CAppPropertySheet::kHelpTopics, CAppPropertySheet::kPageCount},
        {CMainFrame::kIdTypeProperties, CZukaPropertySheet::kHelpTopics, CZukaPropertySheet::kPageCount},
        {CZukaApp::kIdCustomize, CCustomizePropertySheet::kHelpTopics, CCustomizePropertySheet::kHelpTopicCount},
    };
    for (const Sheet& s : sheets) {
        SCOPED_TRACE(s.command);
        int tabs = -1;
        WhenModal([&](CDialog* dialog) {
            auto* sheet = dynamic_cast<CPropertySheet*>(dialog);
            if (!sheet) {
                ADD_FAILURE() << "no property sheet";
                dialog->EndDialog(IDCANCEL);
                return;
            }
            tabs = sheet->GetPageCount();
            for (int i = 0; i < tabs && i < s.count; ++i) {
                SCOPED_TRACE(i);
                sheet->SetActivePage(i);
                PressButton(*sheet, IDHELP);
                std::string file = s.topics[i];
                file.erase(0, file.rfind('/') + 1);
                if (opener.Opened() != help + file) {
                    ADD_FAILURE() << "the help button of the tab did not open " << help + file;
                    continue;
                }
                // The page is the tab's: its caption heads a section, with every check box of the tab.
                CPropertyPage* tab = sheet->GetPage(i);
                const std::string page = ReadFile(help + file);
                std::string caption = Utf8(tab->GetCaption());
                while (!caption.empty() && caption.front() == ' ') caption.erase(0, 1);
                EXPECT_NE(page.find("<h2>" + caption + "</h2>"), std::string::npos) << file << " " << caption;
                for (const DlgControl& control : tab->GetTemplate()->controls)
                    if (control.kind == CtlKind::Check && control.label)
                        EXPECT_NE(page.find(HelpLabel(control.label) + "\xef\xbc\x88"), std::string::npos)  // （
                            << file << ": " << HelpLabel(control.label);
                EXPECT_NE(index.find("href=\"" + file + "\""), std::string::npos) << file;
            }
            // Shift+F1 while the sheet runs: the help of its current tab.
            sheet->SetActivePage(0);
            Frame()->SendMessage(WM_COMMAND, 57669, 0);
            std::string first = s.topics[0];
            EXPECT_EQ(opener.Opened(), help + first.erase(0, first.rfind('/') + 1));
            sheet->EndDialog(IDCANCEL);
        });
        Command(s.command);
        EXPECT_EQ(tabs, s.count) << "a help topic for each tab";
        EXPECT_EQ(ModalDialog(), nullptr);
    }
    // Pictures of a few pages as a plain HTML renderer lays them out, to be looked at.
    const std::string shots = ZUKA_BUILD_DIR "/screenshots";
    std::filesystem::create_directories(shots);
    for (const char* name : {"index", "start_tab", "print_tab", "customize_keys"}) {
        QTextDocument document;
        document.setHtml(QString::fromStdString(ReadFile(help + name + ".html")));
        document.setTextWidth(800);
        QImage image(800, static_cast<int>(std::min(document.size().height(), 1600.0)), QImage::Format_RGB32);
        image.fill(Qt::white);
        QPainter painter(&image);
        document.drawContents(&painter);
        painter.end();
        EXPECT_TRUE(image.save(QString::fromStdString(shots + "/help-" + name + ".png"))) << name;
    }
}

TEST_F(OpenTest, ExHelpOpensTheExCommandsPageAndShowsItsText) {
    theApp.m_programDir = ZUKA_BUILD_DIR "/zuka/";
    StandInOpener opener(TestFolder("ex-opener"), 0);
    CZukaView* view = FocusView();
    ASSERT_NE(view, nullptr);
    view->ExecuteExCommand("help", nullptr);
    EXPECT_EQ(opener.Opened(), theApp.m_programDir + "help/ex.html");
    const std::string page = ReadFile(theApp.m_programDir + "help/ex.html");
    for (const char* ex : {"<code>:help</code>", "<code>:set</code>", "<code>:write</code>"})
        EXPECT_NE(page.find(ex), std::string::npos) << ex;
    // The short text beside the program, in the Output window as before.
    const std::string text = ReadFile(theApp.m_programDir + "vihelp.txt");
    ASSERT_FALSE(text.empty());
    const std::string first = text.substr(0, text.find_first_of("\r\n"));
    EXPECT_NE(OutputText().find(first), std::string::npos);
    if (CZukaView* source = FocusView()) source->GetParentFrame()->ActivateFrame();
}

TEST_F(OpenTest, TwoFilesDroppedOnTheMainWindowBothOpen) {
    const std::string first = P("dropped.txt");
    const std::string second = P("\xe8\xa1\xa8.txt");  // 表.txt
    WriteFile(first, "one\r\n");
    WriteFile(second, "two\r\n");
    QMimeData data;
    data.setUrls({QUrl::fromLocalFile(QString::fromUtf8(first)), QUrl::fromLocalFile(QString::fromUtf8(second))});
    QWidget* widget = Frame()->GetWidget();
    QDragEnterEvent enter(QPoint(100, 100), Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
    enter.ignore();
    QApplication::sendEvent(widget, &enter);
    ASSERT_TRUE(enter.isAccepted());
    QDropEvent drop(QPointF(100, 100), Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
    drop.ignore();
    QApplication::sendEvent(widget, &drop);
    EXPECT_TRUE(drop.isAccepted());
    const std::string sjisSecond = s_folder + "/" + Iconv("\xe8\xa1\xa8.txt");  // 表.txt
    ASSERT_TRUE(PumpUntil([&] { return theApp.FindDocument(first.c_str()) && theApp.FindDocument(sjisSecond.c_str()); }));
    CZukaDoc* one = theApp.FindDocument(first.c_str());
    CZukaDoc* two = theApp.FindDocument(sjisSecond.c_str());
    EXPECT_EQ(two->GetPathName(), sjisSecond);
    // The one dropped last is where the user goes on.
    EXPECT_EQ(ActiveDoc(), two);
    ASSERT_TRUE(theApp.m_pDocTemplate->CloseDocument(one));
    ASSERT_TRUE(theApp.m_pDocTemplate->CloseDocument(two));
    Pump();
}

}  // namespace
