// The document's lifecycle: a new document's type, line end and byte-order mark; the type scripts posted
// as copies the view owns; reloading a file changed on disk with and without a question; a reload that
// fails keeps the text; the save point moves only after a save succeeded; a lossy read is not written
// over its file unasked; a change on disk restores the main window before it asks; Save As through
// the program's dialog or the plain prompt; a too-large file is refused; Save As under a new extension changes the type;
// the line states follow the type; the modeline; the Output document; editing permission and the
// commands' update-UI rules; the file list of project documents.
#include "zuka/document/tests/doc_fixture.h"

#include <unistd.h>

#include <cstdio>
#include <map>
#include <utility>

#include "platform/base/testhooks.h"
#include "zuka/document/file_reader.h"
#include "zuka/document/undo_records.h"
#include "zuka/settings/file_path.h"

namespace {

using doctest::DocTest;
using doctest::ShiftFileTime;
using doctest::TestView;
using doctest::Text;

// A new document, an empty file and a missing one take UTF-8, the system's code, with LF, unless their
// type fixes a code; the BOM flag is uuBom's.
TEST_F(DocTest, NewDocumentTakesDefaultOrForcedTypeUtf8OrTheTypesCodeWithLfAndBomOption)
{
    std::string cType = "c";
    ASSERT_NE(types.GetTypeProp(cType, true), nullptr);
    types.GetTypeProp(cType, false)->charCode = kCharCodeEuc;
    const std::string empty = Write("empty.txt", "");
    const std::string emptyC = Write("empty.c", "");
    struct Case {
        const char* forcedType;
        BYTE uuBom;
        const char* type;
        std::uint8_t fixed;
        std::uint8_t code;
    };
    for (const Case& c : {Case{"", 0, "Default", 0, kCharCodeUtf8}, Case{"c", 1, "c", 1, kCharCodeEuc}}) {
        SCOPED_TRACE(c.type);
        ZukaApp().forcedTypeName = c.forcedType;
        options.uuBom = c.uuBom;
        for (const std::string& path : {std::string(), empty, emptyC, dir.file("missing.txt")}) {
            SCOPED_TRACE(path);
            auto file = NewDoc();
            ASSERT_TRUE(path.empty() ? file->OnNewDocument() : file->OnOpenDocument(path.c_str()));
            const bool typed = *c.forcedType || path == emptyC;
            EXPECT_EQ(file->m_file.m_charCode, typed ? kCharCodeEuc : kCharCodeUtf8);
            EXPECT_EQ(file->m_file.m_lineEnd, kNewlineLf);
            EXPECT_EQ(file->m_file.m_bBom, c.uuBom);
        }
        auto doc = NewDoc();
        ASSERT_TRUE(doc->OnNewDocument());
        EXPECT_EQ(doc->m_typeName, c.type);
        EXPECT_EQ(doc->m_bTypeFixed, c.fixed);
        EXPECT_EQ(doc->m_file.m_charCode, c.code);
        EXPECT_NE(doc->GetTypeProp(), nullptr);
        EXPECT_EQ(doc->m_lines.GetLineCount(), 1);
    }
}

TEST_F(DocTest, TypeScriptArrivesAsACopyTheViewOwns)
{
    std::string name = "Default";
    CTypeProp* type = types.GetTypeProp(name, false);
    ASSERT_NE(type, nullptr);
    type->scriptAtNew = "#dd";
    auto doc = NewDoc();
    TestView view;
    doc->AddView(&view);
    ASSERT_TRUE(doc->OnNewDocument());
    // The record changes before the view handles the message: the view still gets what was posted.
    type->scriptAtNew = "#yy";
    PumpMessages();
    ASSERT_EQ(view.scripts.size(), 1u);
    EXPECT_EQ(view.scripts[0], "#dd");
    doc->RemoveView(&view);
}

TEST_F(DocTest, OpenMissingFileGivesEmptyDocumentThatRunsTheNewScript)
{
    std::string name = "Default";
    types.GetTypeProp(name, false)->scriptAtNew = "#new";
    auto doc = NewDoc();
    TestView view;
    doc->AddView(&view);
    ASSERT_TRUE(doc->OnOpenDocument(dir.file("missing.txt").c_str()));
    PumpMessages();
    EXPECT_EQ(Text(doc->m_lines), "");
    EXPECT_FALSE(doc->IsModified());
    EXPECT_EQ(view.scripts, std::vector<std::string>{"#new"});
    doc->RemoveView(&view);
}

// A file changed by another program: reloaded silently when nothing would be lost and the options do
// not ask, after a question otherwise; the question comes once per change.
TEST_F(DocTest, FileChangedOnDiskIsReloadedAsTheOptionsAndModifiedStateSay)
{
    struct Case {
        bool askOption;
        bool modified;
        int answer;
        bool asks;
        bool reloads;
    };
    const Case cases[] = {
        {false, false, IDOK, false, true},
        {true, false, IDYES, true, true},
        {true, false, IDNO, true, false},
        {false, true, IDYES, true, true},
        {false, true, IDCANCEL, true, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.askOption << c.modified << c.answer);
        options.appOptions = c.askOption ? kAppOptionAskBeforeReload : 0;
        services.messages.clear();
        services.answers = {c.answer};
        // EUC-JP with LF; the new text has CR LF, which detection alone would take for Shift-JIS.
        const std::string path = Write("changed.txt", "\xa4\xa2\n" /* あ */);
        auto doc = NewDoc();
        ASSERT_TRUE(doc->OnOpenDocument(path.c_str()));
        ASSERT_EQ(doc->m_file.m_charCode, kCharCodeEuc);
        EXPECT_FALSE(doc->CheckModifiedOnDisk());  // unchanged

        if (c.modified) {
            TextPos at{0, 0};
            doc->m_lines.InsertText(&at, "x");
            doc->SetModifiedFlag(TRUE);
        }
        const std::string before = Text(doc->m_lines);
        Write("changed.txt", "\xa4\xa4\r\n" /* い */);
        ShiftFileTime(path, 10);

        EXPECT_EQ(doc->CheckModifiedOnDisk(), c.reloads);
        EXPECT_EQ(services.messages.size(), c.asks ? 1u : 0u);
        if (c.reloads) {
            EXPECT_EQ(Text(doc->m_lines), "\x82\xa2\r\n" /* い */);
            EXPECT_EQ(doc->m_file.m_charCode, kCharCodeEuc);
            EXPECT_FALSE(doc->IsModified());
        } else {
            EXPECT_EQ(Text(doc->m_lines), before);
            EXPECT_EQ(doc->IsModified(), c.modified);
        }
        EXPECT_EQ(ZukaApp().forcedCharCode, kCharCodeNone);
        // The same change is not offered again.
        EXPECT_FALSE(doc->CheckModifiedOnDisk());
        EXPECT_EQ(services.messages.size(), c.asks ? 1u : 0u);
    }
}

TEST_F(DocTest, FailingReloadKeepsTheTextAndTheModifiedState)
{
    const std::string path = Write("big.txt", "line\n");
    auto doc = NewDoc();
    ASSERT_TRUE(doc->OnOpenDocument(path.c_str()));
    TextPos at{0, 0};
    doc->m_lines.InsertText(&at, "edited ");
    doc->SetModifiedFlag(TRUE);

    // The file grows past the memory a file may take: the reload is refused.
    Write("big.txt", std::string(4096, 'a'));
    ShiftFileTime(path, 10);
    ZukaApp().memoryLimit = 1024;
    services.answers = {IDYES};
    EXPECT_FALSE(doc->CheckModifiedOnDisk());
    EXPECT_EQ(services.messages.size(), 2u);  // the question, then the refusal
    EXPECT_EQ(Text(doc->m_lines), "edited line\n");
    EXPECT_TRUE(doc->IsModified());
    EXPECT_EQ(doc->GetPathName(), path);
}

TEST_F(DocTest, AChangeOnDiskRestoresTheMinimisedMainWindowBeforeItAsksAndReadsUnderTheWaitCursor)
{
    const std::string path = Write("seen.txt", "one\n");
    auto doc = NewDoc();
    ASSERT_TRUE(doc->OnOpenDocument(path.c_str()));
    EXPECT_EQ(services.events, (std::vector<std::string>{"wait", "done"}));
    services.events.clear();
    doc->SetModifiedFlag(TRUE);
    Write("seen.txt", "two\n");
    ShiftFileTime(path, 10);
    services.answers = {IDYES};
    ASSERT_TRUE(doc->CheckModifiedOnDisk());
    EXPECT_EQ(services.events, (std::vector<std::string>{"restore", "ask", "wait", "done"}));
}

// Save As through the program's dialog: the dialog starts with the document's codes; what it chose
// is written and kept only after OK, and a save that fails gives the document its codes back.
TEST_F(DocTest, SaveAsTakesThePathAndCodesTheDialogGivesOnlyAfterOk)
{
    const std::string text = "\x93\xfa\x96\x7b\r\nabc\r\n" /* 日本 abc */;
    struct Case {
        const char* name;
        SaveDialogResult result;
        const char* target;  // under the test folder
        bool saved;
    };
    const Case cases[] = {
        {"cancelled", SaveDialogResult::Cancelled, "euc.txt", false},
        {"chosen", SaveDialogResult::Chosen, "euc.txt", true},
        {"failing", SaveDialogResult::Chosen, "no/such/euc.txt", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string source = Write("source.txt", text);
        const std::string target = dir.file(c.target);
        std::remove(target.c_str());
        auto doc = NewDoc();
        ASSERT_TRUE(doc->OnOpenDocument(source.c_str()));
        ASSERT_EQ(doc->m_file.m_charCode, kCharCodeSjis);
        ASSERT_EQ(doc->m_file.m_lineEnd, kNewlineCrLf);
        services.dialogs.clear();
        services.events.clear();
        services.dialogResult = c.result;
        services.dialogAnswer = SaveDialogRequest{};
        services.dialogAnswer.fileName = target;
        services.dialogAnswer.charCode = kCharCodeEuc;
        services.dialogAnswer.lineEnd = kNewlineLf;
        services.dialogAnswer.rewriteLineEnds = 1;
        services.dialogAnswer.bom = 0;
        CScriptedHooks ui;

        EXPECT_EQ(doc->DoSave(nullptr, TRUE), c.saved ? TRUE : FALSE);
        ASSERT_EQ(services.dialogs.size(), 1u);
        EXPECT_EQ(services.dialogs[0].fileName, source);
        EXPECT_EQ(services.dialogs[0].charCode, kCharCodeSjis);
        EXPECT_EQ(services.dialogs[0].lineEnd, kNewlineCrLf);
        EXPECT_TRUE(ui.FileNamePrompts().empty()) << "the plain prompt is not asked as well";
        if (c.saved) {
            const zk::oracle::Result euc =
                zk::oracle::runOnInput({"iconv", "-f", "UTF-8", "-t", "EUC-JP"}, "日本\nabc\n");
            ASSERT_EQ(euc.status, 0);
            EXPECT_EQ(zk::oracle::readFile(target), euc.out);
            EXPECT_EQ(doc->GetPathName(), target);
            EXPECT_EQ(doc->m_file.m_charCode, kCharCodeEuc);
            EXPECT_EQ(doc->m_file.m_lineEnd, kNewlineLf);
            EXPECT_EQ(services.events, (std::vector<std::string>{"wait", "done"}));
        } else {
            EXPECT_NE(access(target.c_str(), F_OK), 0);
            EXPECT_EQ(doc->GetPathName(), source);
            EXPECT_EQ(doc->m_file.m_charCode, kCharCodeSjis);
            EXPECT_EQ(doc->m_file.m_lineEnd, kNewlineCrLf);
            EXPECT_EQ(doc->m_file.m_bRewriteLineEnds, 0);
        }
        EXPECT_EQ(zk::oracle::readFile(source), text);
    }
}

TEST_F(DocTest, SaveAsWithoutTheProgramsDialogAsksThePlainPrompt)
{
    const std::string source = Write("plain.txt", "abc\n");
    auto doc = NewDoc();
    ASSERT_TRUE(doc->OnOpenDocument(source.c_str()));
    const std::string target = dir.file("plain-copy.txt");
    CScriptedHooks ui;
    ui.AnswerFileName(std::vector<std::string>{target});
    EXPECT_TRUE(doc->DoSave(nullptr, TRUE));
    EXPECT_EQ(services.dialogs.size(), 1u) << "the program's dialog was offered first";
    ASSERT_EQ(ui.FileNamePrompts().size(), 1u);
    EXPECT_FALSE(ui.FileNamePrompts()[0].open);
    EXPECT_EQ(zk::oracle::readFile(target), "abc\n");
    EXPECT_EQ(doc->GetPathName(), target);
}

TEST_F(DocTest, TheSaveQuestionsAreBoxesOfTheMainWindow)
{
    const std::string path = Write("kept.txt", "abc\n");
    auto doc = NewDoc();
    ASSERT_TRUE(doc->OnOpenDocument(path.c_str()));
    doc->SetModifiedFlag(TRUE);
    doc->m_file.m_protect |= kProtectReadOnlyRequest;
    const HWND main = CreateWindowHandle([](HWND, UINT, WPARAM, LPARAM) -> LRESULT { return 0; });
    ZukaApp().mainWindow = main;
    ZukaApp().services = nullptr;  // the services' own box
    std::vector<HWND> owners;
    UiHooks hooks;
    hooks.messageBox = [&owners](HWND owner, const std::string&, const std::string&, UINT) {
        owners.push_back(owner);
        return IDNO;
    };
    const UiHooks previous = InstallUiHooks(hooks);
    EXPECT_FALSE(doc->DoFileSave()) << "No to saving under another name";
    InstallUiHooks(previous);
    DestroyWindowHandle(main);
    EXPECT_EQ(owners, std::vector<HWND>{main});
    EXPECT_EQ(zk::oracle::readFile(path), "abc\n");
}

TEST_F(DocTest, TooLargeFileIsRefusedWithAMessage)
{
    const std::string path = Write("large.txt", std::string(8192, 'a'));
    ZukaApp().memoryLimit = 4096;
    auto doc = NewDoc();
    EXPECT_FALSE(doc->OnOpenDocument(path.c_str()));
    EXPECT_EQ(services.messages.size(), 1u);
    EXPECT_EQ(Text(doc->m_lines), "");
}

TEST_F(DocTest, SavePointMovesOnlyAfterASuccessfulSave)
{
    const std::string path = Write("save.txt", "one\n");
    auto doc = NewDoc();
    ASSERT_TRUE(doc->OnOpenDocument(path.c_str()));
    TextPos start{0, 0}, end{0, 0};
    end = start;
    ASSERT_TRUE(doc->m_lines.InsertText(&end, "new "));
    doc->m_undo.AddUndo(std::make_unique<CUndoInsert>(0, start, end));
    doc->SetModifiedFlag(TRUE);
    auto savedAtLast = [&] { return doc->m_undo.GetRecord(0)->HasFlags(kUndoRedoesToSaved); };

    // A folder that does not exist cannot take the file.
    EXPECT_FALSE(doc->DoSave(dir.file("no/such/folder.txt").c_str(), TRUE));
    EXPECT_TRUE(doc->IsModified());
    EXPECT_FALSE(savedAtLast());
    EXPECT_EQ(doc->GetPathName(), path);

    EXPECT_TRUE(doc->DoFileSave());
    EXPECT_FALSE(doc->IsModified());
    EXPECT_TRUE(savedAtLast());
    EXPECT_EQ(zk::oracle::readFile(path), "new one\n");
    // Saving made the file time current: no change on disk is seen.
    EXPECT_FALSE(doc->CheckModifiedOnDisk());
}

TEST_F(DocTest, LossyReadIsNotWrittenOverItsFileUnlessTheUserAgrees)
{
    // UTF-8 with a byte-order mark; U+00E9 has no Shift-JIS code.
    const std::string original = "\xef\xbb\xbf" "caf\xc3\xa9\n";
    const std::string path = Write("lossy.txt", original);
    auto doc = NewDoc();
    ASSERT_TRUE(doc->OnOpenDocument(path.c_str()));
    EXPECT_EQ(services.messages.size(), 1u);  // the warning
    EXPECT_TRUE(doc->m_file.m_bReadLossy);
    doc->SetModifiedFlag(TRUE);

    services.answers = {IDNO};
    EXPECT_FALSE(doc->DoFileSave());
    EXPECT_TRUE(doc->IsModified());
    EXPECT_EQ(zk::oracle::readFile(path), original);

    services.answers = {IDYES};
    EXPECT_TRUE(doc->DoFileSave());
    EXPECT_FALSE(doc->IsModified());
    EXPECT_EQ(zk::oracle::readFile(path), "\xef\xbb\xbf" "caf?\n");
}

// Characters read from UTF-8 under a near one's code (U+301C WAVE DASH as the code of U+FF5E, U+2212 as
// that of U+FF0D): where the file used the near one alone, its save gives it back; where it held both
// characters of one code, saving back in a Unicode code would change some of them, so it asks, naming
// those.
TEST_F(DocTest, SubstitutedReadAsksBeforeItIsSavedBackInAUnicodeCode)
{
    const std::string original = "\xe3\x80\x9c \xe2\x88\x92 \xe3\x80\x9c\n\xef\xbd\x9e\n";  // 〜 − 〜, ～
    const std::string path = Write("wave.txt", original);
    auto doc = NewDoc();
    ASSERT_TRUE(doc->OnOpenDocument(path.c_str()));
    EXPECT_TRUE(services.messages.empty()) << "a substitution is told in the status bar only";
    EXPECT_EQ(doc->m_file.m_readSubstituted, (std::vector<char32_t>{0x301C}));
    doc->SetModifiedFlag(TRUE);

    services.answers = {IDNO};
    EXPECT_FALSE(doc->DoFileSave());
    EXPECT_EQ(zk::oracle::readFile(path), original);
    ASSERT_EQ(services.messages.size(), 1u);
    EXPECT_NE(services.messages[0].find("U+301C \x81\xa8 \x81\x60"), std::string::npos) << "〜 → ～";
    EXPECT_EQ(services.messages[0].find("U+2212"), std::string::npos) << "− alone goes back as it was";

    services.answers = {IDYES};
    EXPECT_TRUE(doc->DoFileSave());
    EXPECT_EQ(zk::oracle::readFile(path), "\xef\xbd\x9e \xe2\x88\x92 \xef\xbd\x9e\n\xef\xbd\x9e\n");
    // Asked once: what the file holds now is what the document holds.
    doc->SetModifiedFlag(TRUE);
    EXPECT_TRUE(doc->DoFileSave());
    EXPECT_EQ(services.messages.size(), 2u);

    // The near ones alone: nothing to ask, and an unedited save gives the file back.
    const std::string alone = "\xe3\x80\x9c \xe2\x88\x92 \xe3\x80\x9c\n";
    const std::string alonePath = Write("wave1.txt", alone);
    auto near = NewDoc();
    ASSERT_TRUE(near->OnOpenDocument(alonePath.c_str()));
    EXPECT_TRUE(near->m_file.m_readSubstituted.empty());
    near->SetModifiedFlag(TRUE);
    EXPECT_TRUE(near->DoFileSave());
    EXPECT_EQ(zk::oracle::readFile(alonePath), alone);
    EXPECT_EQ(services.messages.size(), 2u);

    // Saved in Shift-JIS the near ones are all Shift-JIS has: nothing to ask.
    const std::string again = Write("wave2.txt", original);
    auto sjis = NewDoc();
    ASSERT_TRUE(sjis->OnOpenDocument(again.c_str()));
    sjis->m_file.m_charCode = kCharCodeSjis;
    sjis->SetModifiedFlag(TRUE);
    EXPECT_TRUE(sjis->DoFileSave());
    EXPECT_EQ(services.messages.size(), 2u);
}

TEST_F(DocTest, SavingUnderANewExtensionSwitchesTheTypeUnlessItWasGiven)
{
    std::string c = "c";
    ASSERT_NE(types.GetTypeProp(c, true), nullptr);
    options.appOptions = kAppOptionTypeFromNewExtension;
    for (const char* forced : {"", "txt"}) {
        SCOPED_TRACE(forced);
        ZukaApp().forcedTypeName = forced;
        const std::string path = Write("a.txt", "int x;\n");
        auto doc = NewDoc();
        ASSERT_TRUE(doc->OnOpenDocument(path.c_str()));
        ASSERT_EQ(doc->m_typeName, "txt");
        const std::uint32_t generation = doc->m_generation;
        ASSERT_TRUE(doc->DoSave(dir.file("a.c").c_str(), TRUE));
        EXPECT_EQ(doc->GetPathName(), dir.file("a.c"));
        if (*forced) {
            EXPECT_EQ(doc->m_typeName, "txt");
        } else {
            EXPECT_EQ(doc->m_typeName, "c");
            EXPECT_EQ(doc->GetTypeProp(), types.GetTypeProp(c, false));
            EXPECT_GT(doc->m_generation, generation);
        }
    }
}

// The line records' states follow the document's type record: computed with the type chosen on open
// and on a reload, and again over all lines when the type changes, also below a line whose state
// happens to stay the same.
TEST_F(DocTest, LineStatesFollowTheDocumentsType)
{
    // A type created here stays stored for later runs: "dat" is one no other test opens files of.
    std::string c = "c", dat = "dat";
    CTypeProp* cType = types.GetTypeProp(c, true);
    CTypeProp* plain = types.GetTypeProp(dat, true);
    ASSERT_NE(cType, nullptr);
    ASSERT_NE(plain, nullptr);
    ASSERT_EQ(cType->openCmntStr, "/*");
    ASSERT_EQ(cType->closeCmntStr, "*/");
    plain->openCmntStr.clear();
    plain->closeCmntStr.clear();
    plain->option &= ~kTypeOptionHtml;
    options.appOptions = kAppOptionTypeFromNewExtension;
    const auto states = [](const CZukaDoc& doc) {
        std::vector<int> out;
        for (int i = 0; i < doc.m_lines.GetLineCount(); ++i)
            out.push_back(doc.m_lines.GetLineNode(i)->GetState());
        return out;
    };

    const std::string path = Write("a.c", "/* a\nb */ c");
    auto doc = NewDoc();
    ASSERT_TRUE(doc->OnOpenDocument(path.c_str()));
    EXPECT_EQ(doc->GetTypeRules(), cType);
    EXPECT_EQ(states(*doc), (std::vector<int>{0, kLexBlockComment}));
    doc->SelectTypeByExtension(dir.file("a.dat").c_str());
    EXPECT_EQ(doc->GetTypeRules(), plain);
    EXPECT_EQ(states(*doc), (std::vector<int>{0, 0}));

    // A reload takes the type from the path again, and the states with it.
    Write("a.c", "x\n/* a\nb */ c\n");
    ShiftFileTime(path, 10);
    ASSERT_TRUE(doc->CheckModifiedOnDisk());
    EXPECT_EQ(doc->GetTypeRules(), cType);
    EXPECT_EQ(states(*doc), (std::vector<int>{0, 0, kLexBlockComment, 0}));

    // Line 1 starts in state 0 under either type; line 2 must still change.
    doc->SelectTypeByExtension(dir.file("a.dat").c_str());
    EXPECT_EQ(states(*doc), (std::vector<int>{0, 0, 0, 0}));
    doc->SelectTypeByExtension(dir.file("a.c").c_str());
    EXPECT_EQ(states(*doc), (std::vector<int>{0, 0, kLexBlockComment, 0}));

    // A large file read whole after its first lines (no delayed-read table): the lines read after the
    // first ones are inside the comment too.
    ZukaApp().delayedReads = nullptr;
    options.delayedRdLimit = 2;
    std::string large = "/* open\n";
    while (large.size() < (std::size_t{2} << 20))
        large += "still inside the comment\n";
    auto big = NewDoc();
    ASSERT_TRUE(big->OnOpenDocument(Write("big.c", large).c_str()));
    const int last = big->m_lines.GetLineCount() - 1;
    ASSERT_GT(last, kDelayedFirstLines);
    EXPECT_EQ(big->m_lines.GetLineNode(kDelayedFirstLines + 1)->GetState(), kLexBlockComment);
    EXPECT_EQ(big->m_lines.GetLineNode(last)->GetState(), kLexBlockComment);
}

TEST_F(DocTest, ModelineGivesTheDocumentItsOwnTabPositions)
{
    std::string c = "c";
    CTypeProp* shared = types.GetTypeProp(c, true);
    ASSERT_NE(shared, nullptr);
    shared->lineCmntStr = "//";
    ASSERT_TRUE(shared->SaveToRegistry());
    const std::string path = Write("m.c", "// zuka::tabpos = 4, +8\nint x;\n");
    auto doc = NewDoc();
    ASSERT_TRUE(doc->OnOpenDocument(path.c_str()));
    ASSERT_TRUE(doc->m_bOwnsTypeProp);
    ASSERT_NE(doc->GetTypeProp(), shared);
    EXPECT_EQ(doc->GetTypeProp()->GetTabPositions(), (std::vector<int>{3, 11}));
    EXPECT_EQ(doc->GetTypeProp()->tabStop, kTabStopExplicit);
    EXPECT_TRUE(shared->GetTabPositions().empty());  // the shared record is left alone
}

TEST_F(DocTest, ClosingTheOutputDocumentClearsTheApplicationsOutputDocument)
{
    CZukaAppState& app = ZukaApp();
    app.creatingOutput = true;
    CZukaDoc* output = new CZukaDoc;  // closing deletes it
    ASSERT_TRUE(output->OnNewDocument());
    app.creatingOutput = false;
    EXPECT_EQ(app.outputDoc, output);
    EXPECT_EQ(output->m_typeName, "Output");
    EXPECT_EQ(output->GetTitle(), "output");
    EXPECT_EQ(output->m_file.m_protect, kProtectNotWritable | kProtectSpecial);
    EXPECT_FALSE(output->NeedsSaveQuery());
    output->OnCloseDocument();
    EXPECT_EQ(app.outputDoc, nullptr);
}

TEST_F(DocTest, EditingIsRefusedInBrowseModeAndForProtectedDocumentsWhenTheOptionSaysSo)
{
    struct Case {
        DWORD state;
        DWORD editOptions;
        std::uint8_t protect;
        bool canEdit;
    };
    const Case cases[] = {
        {0, 0, 0, true},
        {kAppStateBrowse, 0, 0, false},
        {0, 0, kProtectNotWritable, true},
        {0, kEditOptionReadOnlyNoEdit, kProtectNotWritable, false},
        {0, kEditOptionReadOnlyNoEdit, kProtectReadOnlyRequest, false},
        {0, kEditOptionReadOnlyNoEdit, 0, true},
    };
    auto doc = NewDoc();
    for (const Case& c : cases) {
        ZukaApp().state = c.state;
        options.editOptions = c.editOptions;
        doc->m_file.m_protect = c.protect;
        EXPECT_EQ(doc->CanEditDocument(), c.canEdit) << c.state << " " << c.editOptions << " " << int(c.protect);
    }
}

TEST_F(DocTest, UndoRedoAndSaveFollowTheUndoStateAndEditingPermission)
{
    auto doc = NewDoc();
    auto state = [&] {
        return std::vector<bool>{doc->CanUndoCommand(), doc->CanRedoCommand(), doc->CanSaveCommand()};
    };
    using V = std::vector<bool>;
    EXPECT_EQ(state(), (V{false, false, true}));

    TextPos start{0, 0}, end{0, 0};
    ASSERT_TRUE(doc->m_lines.InsertText(&end, "abc"));
    doc->m_undo.AddUndo(std::make_unique<CUndoInsert>(0, start, end));
    doc->SetModifiedFlag(TRUE);
    EXPECT_EQ(state(), (V{true, false, true}));

    TextPos caret, from, to;
    std::uint32_t fullRedraw = 0, selfUpdating = 0;
    doc->m_undo.Undo(&doc->m_lines, &caret, &from, &to, &fullRedraw, &selfUpdating);
    EXPECT_EQ(state(), (V{false, true, true}));
    std::uint32_t insertOrReplace = 0;
    doc->m_undo.Redo(&doc->m_lines, &caret, &from, &to, &fullRedraw, &selfUpdating, &insertOrReplace);
    EXPECT_EQ(state(), (V{true, false, true}));

    // A document that may not be edited enables none of them, whatever its history holds.
    ZukaApp().state = kAppStateBrowse;
    EXPECT_EQ(state(), (V{false, false, false}));
    ZukaApp().state = 0;
    options.editOptions = kEditOptionReadOnlyNoEdit;
    doc->m_file.m_protect = kProtectNotWritable;
    EXPECT_EQ(state(), (V{false, false, false}));
}

// Opens the listed files as documents it owns, and records what the walk asked of the application.
class ListServices : public doctest::ScriptedServices {
public:
    CZukaDoc* OpenDocumentAtLine(const std::string& path, int line) override
    {
        EXPECT_TRUE(ZukaApp().listWalkRunning);
        EXPECT_TRUE(outlineLocked);
        opened.emplace_back(path, line);
        if (path.ends_with("missing.txt"))
            return nullptr;
        auto& doc = docs[path];
        if (!doc) {
            doc = std::make_unique<CZukaDoc>();
            doc->m_bAutoDelete = FALSE;
            doc->SetPathName(path.c_str(), FALSE);
        }
        return doc.get();
    }
    CZukaDoc* FindOpenDocument(const std::string& path) override
    {
        auto found = docs.find(path);
        return found == docs.end() ? nullptr : found->second.get();
    }
    void DocMgrRemoveDocument(const std::string& path) override { closed.push_back(path); }
    void LockOutlineUpdates(bool locked) override { outlineLocked = locked; }

    std::vector<std::pair<std::string, int>> opened;
    std::map<std::string, std::unique_ptr<CZukaDoc>> docs;
    std::vector<std::string> closed;
    bool outlineLocked = false;
};

TEST_F(DocTest, ProjectFileOpensItsListedFilesAtTheirLinesAndRecordsWhereTheyWereLeft)
{
    std::string prj = "prj";
    CTypeProp* type = types.GetTypeProp(prj, true);
    ASSERT_NE(type, nullptr);
    type->option |= kTypeOptProject;
    type->charCode = kCharCodeAuto;
    ListServices list;
    ZukaApp().services = &list;

    const std::string project =
        "notes\n"
        "[files]\n"
        "* a.txt::12\n"            // open last time, at line 12
        "b.txt\n"                  // not yet opened
        "  closed.txt::3\n"        // closed: skipped
        "\n"
        "x\n"                      // too short for an entry
        "$(touch pwned).txt\n"     // a name, never a command
        "../up.txt\n"
        "missing.txt\n"            // the application opens nothing: no mark
        "[other]\n"
        "d.txt\n";
    const std::string path = Write("p.prj", project);
    auto doc = NewDoc();
    ASSERT_TRUE(doc->OnOpenDocument(path.c_str()));

    std::string parent = dir.path();
    parent.erase(parent.rfind('/') + 1);
    const std::vector<std::pair<std::string, int>> expected = {
        {dir.file("a.txt"), 12},
        {dir.file("b.txt"), -1},
        {dir.file("$(touch pwned).txt"), -1},
        {parent + "up.txt", -1},
        {dir.file("missing.txt"), -1},
    };
    EXPECT_EQ(list.opened, expected);
    EXPECT_FALSE(FileExists(dir.file("pwned").c_str()));
    for (const auto& [name, opened] : list.docs)
        EXPECT_TRUE(opened->m_bOpenedFromList) << name;
    EXPECT_EQ(Text(doc->m_lines),
              "notes\n[files]\n* a.txt::12\n* b.txt\n  closed.txt::3\n\nx\n* $(touch pwned).txt\n* ../up.txt\n"
              "missing.txt\n[other]\nd.txt\n");
    // The marks are not edits the user could undo; the walk is over.
    EXPECT_EQ(doc->m_undo.GetRecordCount(), 0);
    EXPECT_FALSE(ZukaApp().listWalkRunning);
    EXPECT_FALSE(list.outlineLocked);

    // A listed file closed at line 30: its entry drops the open mark and takes the line, as one edit.
    doc->OpenListedFiles(nullptr, dir.file("a.txt").c_str(), 30, false);
    // A file that is not listed as open changes nothing.
    doc->OpenListedFiles(nullptr, dir.file("d.txt").c_str(), 5, false);
    EXPECT_EQ(std::string(doc->m_lines.GetLineText(2)), "  a.txt::30\n");
    EXPECT_EQ(doc->m_undo.GetRecordCount(), 1);
    EXPECT_TRUE(doc->IsModified());
    TextPos caret, from, to;
    std::uint32_t fullRedraw = 0, selfUpdating = 0;
    doc->m_undo.Undo(&doc->m_lines, &caret, &from, &to, &fullRedraw, &selfUpdating);
    EXPECT_EQ(std::string(doc->m_lines.GetLineText(2)), "* a.txt::12\n");

    // Closing the project closes what it opened from its list, and nothing else.
    list.docs[dir.file("b.txt")]->m_bOpenedFromList = 0;
    doc->OpenListedFiles(nullptr, nullptr, -1, true);
    EXPECT_EQ(list.closed,
              (std::vector<std::string>{dir.file("a.txt"), dir.file("$(touch pwned).txt"), parent + "up.txt"}));
    doc->SetModifiedFlag(FALSE);
    ZukaApp().services = &services;
}

}  // namespace
