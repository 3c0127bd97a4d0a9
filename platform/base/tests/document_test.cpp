// The document base: views as observers, and the save prompts through the user-interface hooks.
#include <sys/stat.h>

#include <cstring>
#include <fstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "platform/base/document.h"
#include "platform/base/osboundary.h"
#include "platform/base/testhooks.h"
#include "test_support.h"

namespace {

// Checks that a document tells its views of changes, asks before modified text is given up, and
// prompts for a name when its path cannot be used. The view logs each notice as a string and the
// document logs each save path without writing a file, so the tests compare plain vectors.
// CScriptedHooks plays the user, which means an answer has to be queued before the call that asks
// for it. The last test drives the hooks alone, with no document.
class RecordingView : public CViewObserver {
public:
    std::vector<std::string> events;
    void OnUpdate(CViewObserver*, LPARAM hint, void*) override { events.push_back("update " + std::to_string(hint)); }
    void OnTitleChanged() override { events.push_back("title"); }
    void OnModifiedChanged() override { events.push_back("modified"); }
    void OnDocumentClosing() override { events.push_back("closing"); }
};

class SavingDoc : public CDocument {
public:
    std::vector<std::string> saves;
    bool succeed = true;
    // Set by a test to learn of the destruction; the flag pointed to must outlive the document.
    bool* deleted = nullptr;
    ~SavingDoc() override {
        if (deleted) *deleted = true;
    }
    BOOL OnSaveDocument(const char* path) override {
        saves.push_back(path);
        // Cleared only on success, so after a failed save IsModified() still reports the change.
        if (succeed) SetModifiedFlag(FALSE);
        return succeed;
    }
};

// Shift-JIS bytes, compared exactly with the box text; the name in front has to match the file
// that the SaveModified test uses.
const std::string kPrompt = "a.txt\x20\x82\xd6\x82\xcc\x95\xcf\x8d\x58\x82\xf0\x95\xdb\x91\xb6\x82\xb5\x82\xdc\x82\xb7\x82\xa9?"
    /* a.txt への変更を保存しますか? */;

TEST(Document, ViewsHearOfTitleModificationUpdatesAndClosing) {
    SavingDoc doc;
    // The document is on the stack, and OnCloseDocument() below would otherwise delete it.
    doc.m_bAutoDelete = FALSE;
    RecordingView a, b;
    doc.AddView(&a);
    doc.AddView(&b);
    EXPECT_EQ(a.GetDocument(), &doc);
    doc.SetPathName("/home/user/\x93\xfa\x96\x7b.txt");
    EXPECT_EQ(doc.GetTitle(), "\x93\xfa\x96\x7b.txt");
    doc.SetModifiedFlag();
    doc.SetModifiedFlag();  // no change, no news
    // Passing &a as the sender leaves that view out, so only b logs "update 7".
    doc.UpdateAllViews(&a, 7);
    doc.OnCloseDocument();
    EXPECT_EQ(a.events, (std::vector<std::string>{"title", "modified", "closing"}));
    EXPECT_EQ(b.events, (std::vector<std::string>{"title", "modified", "update 7", "closing"}));
    EXPECT_EQ(a.GetDocument(), nullptr);
    EXPECT_TRUE(doc.GetViews().empty());

    bool deleted = false;
    // Keeps the default m_bAutoDelete, so closing frees it and the test must not.
    auto* heap = new SavingDoc;
    heap->deleted = &deleted;
    heap->OnCloseDocument();
    EXPECT_TRUE(deleted) << "an auto-deleting document deletes itself on close";
}

TEST(Document, SaveModifiedAsksAndActsOnTheAnswer) {
    struct Case {
        int answer;
        BOOL result;
        size_t saves;
    };
    // IDNO returns TRUE without a save: the caller may go on and the changes are dropped. Only
    // IDCANCEL stops the caller.
    const Case kCases[] = {{IDYES, TRUE, 1}, {IDNO, TRUE, 0}, {IDCANCEL, FALSE, 0}};
    std::string path = testsupport::TestRoot() + "/a.txt";
    // The file exists and is writable, so IDYES can save straight to it; a name prompt would find
    // no scripted answer and come back cancelled.
    std::ofstream(path) << "text";
    for (const Case& c : kCases) {
        CScriptedHooks ui;
        SavingDoc doc;
        doc.m_bAutoDelete = FALSE;
        doc.SetPathName(path.c_str());
        EXPECT_TRUE(doc.SaveModified()) << "nothing to ask while unmodified";
        doc.SetModifiedFlag();
        ui.AnswerMessageBox(c.answer);
        EXPECT_EQ(doc.SaveModified(), c.result);
        // Exactly one box after two SaveModified() calls shows that the first, made while
        // unmodified, asked nothing.
        ASSERT_EQ(ui.MessageBoxes().size(), 1u);
        EXPECT_EQ(ui.MessageBoxes()[0].text, kPrompt);
        EXPECT_EQ(ui.MessageBoxes()[0].type & MB_TYPEMASK, MB_YESNOCANCEL);
        EXPECT_EQ(doc.saves.size(), c.saves);
    }
}

TEST(Document, SavingWithoutAUsablePathAsksForAName) {
    CScriptedHooks ui;
    SavingDoc doc;
    doc.m_bAutoDelete = FALSE;
    // Gives a title but no path, so DoFileSave() has nowhere to write and must prompt.
    doc.SetTitle("untitled");
    doc.SetModifiedFlag();
    ui.AnswerFileName(std::nullopt);
    EXPECT_FALSE(doc.DoFileSave());
    EXPECT_TRUE(doc.IsModified()) << "a cancelled save leaves the document modified";
    ASSERT_EQ(ui.FileNamePrompts().size(), 1u);
    EXPECT_FALSE(ui.FileNamePrompts()[0].open);

    std::string chosen = testsupport::TestRoot() + "/chosen.txt";
    ui.AnswerFileName(std::vector<std::string>{chosen});
    EXPECT_TRUE(doc.DoFileSave());
    EXPECT_EQ(doc.GetPathName(), chosen);
    EXPECT_EQ(doc.GetTitle(), "chosen.txt");

    // A read-only file (by its permission bits, even for root) is not overwritten without asking.
    std::ofstream(chosen) << "x";
    // SavingDoc writes nothing itself, which is why the test creates the file before changing its
    // mode.
    chmod(chosen.c_str(), 0444);
    EXPECT_TRUE(IsFileReadOnly(chosen));
    ui.AnswerFileName(std::nullopt);
    EXPECT_FALSE(doc.DoFileSave());
    // Three prompts by now: the cancelled one, the one that chose the file, and the one caused by
    // the read-only file.
    EXPECT_EQ(ui.FileNamePrompts().size(), 3u);
    EXPECT_EQ(doc.saves, std::vector<std::string>{chosen});

    doc.succeed = false;
    // Writable again, so the save reaches OnSaveDocument() and the failure comes from there, not
    // from a cancelled prompt.
    chmod(chosen.c_str(), 0644);
    // Needed because the successful save above cleared the flag.
    doc.SetModifiedFlag();
    EXPECT_FALSE(doc.DoFileSave()) << "a failed write is reported";
    EXPECT_TRUE(doc.IsModified());
}

TEST(Hooks, DoublesRecordAndAnswerAsScriptedAndDefaultsStandIn) {
    EXPECT_EQ(GetSystemMetrics(SM_CXSCREEN), 1920);
    EXPECT_EQ(GetSysColor(COLOR_WINDOW), RGB(255, 255, 255));
    // With MB_YESNO the second button is No, hence IDNO.
    EXPECT_EQ(MessageBox(nullptr, "x", "y", MB_YESNO | MB_DEFBUTTON2), IDNO) << "an unseen box gives its default";
    LOGFONT font{};
    TEXTMETRIC tm{};
    EXPECT_FALSE(GetFontMetrics(font, tm));
    {
        CScriptedHooks ui;
        ui.SetSystemMetric(SM_CXSCREEN, 640);
        TEXTMETRIC scripted{};
        scripted.tmHeight = 16;
        scripted.tmAveCharWidth = 8;
        ui.SetFontMetrics(scripted);
        EXPECT_EQ(GetSystemMetrics(SM_CXSCREEN), 640);
        // Only the width was scripted; an index missing from the map falls through to the default.
        EXPECT_EQ(GetSystemMetrics(SM_CYSCREEN), 1080);
        std::strcpy(font.lfFaceName, "\x82\x6c\x82\x72 \x83\x53\x83\x56\x83\x62\x83\x4e" /* ＭＳ ゴシック */);
        ASSERT_TRUE(GetFontMetrics(font, tm));
        EXPECT_EQ(tm.tmAveCharWidth, 8);
        ASSERT_EQ(ui.FontQueries().size(), 1u);
        EXPECT_STREQ(ui.FontQueries()[0].lfFaceName, font.lfFaceName);
        ui.AnswerFolder(std::string("/home"));
        FolderPrompt folder;
        EXPECT_TRUE(PromptForFolder(nullptr, folder));
        EXPECT_EQ(folder.chosen, "/home");
        // The single folder answer was used up above, and an empty queue acts as a cancel.
        EXPECT_FALSE(PromptForFolder(nullptr, folder));
    }
    EXPECT_EQ(GetSystemMetrics(SM_CXSCREEN), 1920) << "the double's hooks go with it";
}

}  // namespace
