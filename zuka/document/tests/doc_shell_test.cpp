// The document's members the shell calls: finding a line by its text, the last line, the plain title,
// the untouched test, the names of the codes, the user's file lock (seen as another instance sees it),
// inserting a file with its undo step and marks, the insert prompt, and the close command of a file list.
#include "zuka/document/tests/doc_fixture.h"

#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <optional>

#include "platform/base/testhooks.h"
#include "zuka/document/file_reader.h"

namespace {

using doctest::DocTest;
using doctest::Text;

// What iconv makes of UTF-8 text in a code.
std::string Iconv(const std::string& utf8, const char* code)
{
    // The expected text comes from a separate iconv process, so a mistake in the document's own
    // conversion cannot hide in the expectation. A failed run is recorded with EXPECT, as ASSERT
    // cannot be used in a function that returns a value, and the output so far is still returned.
    const zk::oracle::Result r = zk::oracle::runOnInput({"iconv", "-f", "UTF-8", "-t", code}, utf8);
    EXPECT_EQ(r.status, 0) << code;
    return r.out;
}

class ShellDocTest : public DocTest {
protected:
    // A failed open marks the test as failed but the document is still handed back, so callers
    // that need its text must check that themselves. The caller owns the document.
    std::unique_ptr<CZukaDoc> Open(const std::string& name, const std::string& bytes)
    {
        auto doc = NewDoc();
        EXPECT_TRUE(doc->OnOpenDocument(Write(name, bytes).c_str()));
        return doc;
    }
    // Works on the undo records directly, without the document's undo command. The positions and
    // redraw flags are results that Undo has to deliver somewhere; these tests ignore them. The
    // ASSERT leaves just this helper, so the calling test goes on after it.
    void UndoOnce(CZukaDoc& doc)
    {
        TextPos caret, from, to;
        std::uint32_t fullRedraw = 0, selfUpdating = 0;
        ASSERT_TRUE(doc.m_undo.CanUndo());
        doc.m_undo.Undo(&doc.m_lines, &caret, &from, &to, &fullRedraw, &selfUpdating);
    }
};

TEST_F(ShellDocTest, LinesAreFoundByTheirTextWithoutTheLineEnd)
{
    // "日本" in Shift-JIS, and a line whose trail byte is '\\'.
    const std::string nihon = "\x93\xfa\x96\x7b";
    const std::string so = "\x83\x5c";
    auto doc = Open("find.txt", "abc\r\nabcd\nab\n" + nihon + "\n" + so + "\n");
    struct Case {
        std::string text;
        bool exact;
        int line;
    };
    const Case cases[] = {
        {"abc", true, 0},     // the CR LF is not part of the text
        {"abc", false, 0},
        {"abcd", false, 1},
        {"ab", true, 2},
        {"ab", false, 0},
        {"abc\r\n", true, -1},
        {"abcde", false, -1},
        {nihon.substr(0, 2), false, 3},
        {nihon, true, 3},
        {so, true, 4},
        {"", true, 5},        // the empty last line
        {"", false, 0},
        {"x", false, -1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text + (c.exact ? " exact" : " prefix"));
        EXPECT_EQ(doc->FindLineByText(c.text, c.exact), c.line);
    }
}

TEST_F(ShellDocTest, LastLineTitleAndUntouchedFollowTheDocument)
{
    // A text that ends with a break has an empty line after it, and an empty document consists of
    // one empty line. In "a\r\n\r\nb" the empty line is in the middle and does not count.
    for (const auto& [bytes, empty] : {std::pair<std::string, bool>{"a\n", true}, {"a", false}, {"", true},
                                       {"a\r\n\r\nb", false}}) {
        SCOPED_TRACE(bytes);
        EXPECT_EQ(Open("last.txt", bytes)->IsLastLineEmpty(), empty);
    }

    struct TitleCase {
        const char* title;
        const char* plain;
    };
    // One trailing space and star is removed, and only when something stands before it: "a * *"
    // becomes "a *", " *" stays whole, and "a*" has no space and is part of the name.
    for (const TitleCase& c : {TitleCase{"a.txt *", "a.txt"}, TitleCase{"a *", "a"}, TitleCase{" *", " *"},
                               TitleCase{"a.txt", "a.txt"}, TitleCase{"a*", "a*"}, TitleCase{"a * *", "a *"}}) {
        auto doc = NewDoc();
        doc->SetTitle(c.title);
        // Filled beforehand to show that GetPlainTitle replaces the caller's string and does not
        // append to it.
        std::string plain = "left over";
        doc->GetPlainTitle(&plain);
        EXPECT_EQ(plain, c.plain) << c.title;
    }

    // An untouched document is new, unmodified, without a path and not the Output document; the
    // checks below break one of these conditions at a time.
    auto fresh = NewDoc();
    ASSERT_TRUE(fresh->OnNewDocument());
    EXPECT_TRUE(fresh->IsUntouched());
    fresh->SetModifiedFlag(TRUE);
    EXPECT_FALSE(fresh->IsUntouched()) << "modified";
    EXPECT_FALSE(Open("named.txt", "x")->IsUntouched()) << "has a path";
    // The flag is up only while the document is constructed, so that is when it becomes the Output
    // document. It must come down at once, or the documents made next would be taken for output as
    // well.
    ZukaApp().creatingOutput = true;
    auto output = NewDoc();
    ZukaApp().creatingOutput = false;
    EXPECT_FALSE(output->IsUntouched()) << "the Output document";
}

// The save question names the document by its title without the modified mark, which belongs to the
// window's title; an untitled document is "無題".
TEST_F(ShellDocTest, TheSaveQuestionNamesTheDocumentWithoutTheModifiedMark)
{
    struct Case {
        const char* title;
        const char* name;  // UTF-8
    };
    for (const Case& c : {Case{"u16_crlf.txt *", "u16_crlf.txt"}, Case{"a.txt", "a.txt"}, Case{"", "無題"}}) {
        SCOPED_TRACE(c.title);
        // Made anew for each title, so the count of one box below belongs to this case alone.
        CScriptedHooks hooks;
        auto doc = NewDoc();
        doc->SetTitle(c.title);
        doc->SetModifiedFlag(TRUE);
        // The answer has to be queued before SaveModified asks. No means going on without saving,
        // which is why SaveModified still returns TRUE.
        hooks.AnswerMessageBox(IDNO);
        EXPECT_TRUE(doc->SaveModified());
        ASSERT_EQ(hooks.MessageBoxes().size(), 1u);
        // The box gets its text in Shift-JIS while this source is UTF-8, hence the conversion
        // before comparing.
        EXPECT_EQ(hooks.MessageBoxes()[0].text, Iconv(std::string(c.name) + " への変更を保存しますか?", "SHIFT_JIS"));
        doc->SetModifiedFlag(FALSE);
    }
}

TEST_F(ShellDocTest, CodeNamesReadAndSetAsTheTablesSay)
{
    auto doc = NewDoc();
    struct NewlineCase {
        std::uint8_t code;
        const char* name;
    };
    // An unknown line end is also named "CRLF", so the name alone does not tell it from a real CR
    // LF.
    for (const NewlineCase& c : {NewlineCase{kNewlineCrLf, "CRLF"}, NewlineCase{kNewlineLf, "LF"},
                                 NewlineCase{kNewlineCrCrLf, "CRCRLF"}, NewlineCase{kNewlineCr, "CR"},
                                 NewlineCase{kNewlineUnknown, "CRLF"}}) {
        doc->m_file.m_lineEnd = c.code;
        std::string name = "?";
        doc->GetNewlineName(name);
        EXPECT_EQ(name, c.name) << int(c.code);
    }
    // Used for the line ends here and for the character codes further down; there the field starts
    // from kCharCodeSjis instead.
    struct SetCase {
        const char* name;
        bool ok;
        std::uint8_t code;  // what the field holds afterwards, from kNewlineCr
    };
    // Names must match exactly: lower case, a trailing space and the empty name are refused, and a
    // refusal leaves the field as it was.
    for (const SetCase& c : {SetCase{"CRLF", true, kNewlineCrLf}, SetCase{"LF", true, kNewlineLf},
                             SetCase{"CRCRLF", true, kNewlineCrCrLf}, SetCase{"crlf", false, kNewlineCr},
                             SetCase{"CRLF ", false, kNewlineCr}, SetCase{"", false, kNewlineCr}}) {
        // None of the accepted names in the table gives kNewlineCr, so finding it afterwards
        // proves that the field was not written.
        doc->m_file.m_lineEnd = kNewlineCr;
        EXPECT_EQ(doc->SetNewlineByName(c.name), c.ok) << c.name;
        EXPECT_EQ(doc->m_file.m_lineEnd, c.code) << c.name;
    }
    EXPECT_FALSE(doc->SetNewlineByName(nullptr));

    struct CharsetCase {
        std::uint8_t code;
        const char* name;  // "kept" when the caller's text stays
    };
    // The automatic code has no name, and GetCharsetName then leaves the string alone, so a caller
    // has to give it a sensible value first.
    for (const CharsetCase& c : {CharsetCase{kCharCodeSjis, "SJIS"}, CharsetCase{kCharCodeEuc, "EUC"},
                                 CharsetCase{kCharCodeJis, "JIS"}, CharsetCase{kCharCodeAuto, "kept"},
                                 CharsetCase{kCharCodeUtf16Le, "Unicode"}, CharsetCase{kCharCodeUtf8, "UTF-8"}}) {
        doc->m_file.m_charCode = c.code;
        std::string name = "kept";
        doc->GetCharsetName(name);
        EXPECT_EQ(name, c.name) << int(c.code);
    }
    // "UTF-16" and "Unicode" set the same code, which GetCharsetName reads back as "Unicode".
    // "UTF8" without the hyphen is not accepted.
    for (const SetCase& c : {SetCase{"SJIS", true, kCharCodeSjis}, SetCase{"EUC", true, kCharCodeEuc},
                             SetCase{"JIS", true, kCharCodeJis}, SetCase{"sjis", false, kCharCodeSjis},
                             SetCase{"UTF-8", true, kCharCodeUtf8}, SetCase{"UTF-16", true, kCharCodeUtf16Le},
                             SetCase{"Unicode", true, kCharCodeUtf16Le}, SetCase{"UTF8", false, kCharCodeSjis}}) {
        doc->m_file.m_charCode = kCharCodeSjis;
        EXPECT_EQ(doc->SetCharsetByName(c.name), c.ok) << c.name;
        EXPECT_EQ(doc->m_file.m_charCode, c.code) << c.name;
    }
}

TEST_F(ShellDocTest, TheUserLockIsSeenByOtherInstancesAndLastsUntilUnlockedOrClosed)
{
    // The four texts, as Shift-JIS bytes, tell the refusals apart: no path at all, a lock already
    // held by this document, a lock that could not be taken, and an unlock without a lock.
    const std::string noFile = "\x83\x68\x83\x4c\x83\x85\x83\x81\x83\x93\x83\x67\x82\xc9\x83\x74\x83\x40\x83\x43"
                               "\x83\x8b\x96\xbc\x82\xaa\x90\xdd\x92\xe8\x82\xb3\x82\xea\x82\xc4\x82\xa2\x82\xdc"
                               "\x82\xb9\x82\xf1\x81\x42";
    const std::string already = "\x83\x74\x83\x40\x83\x43\x83\x8b\x82\xcd\x8a\xf9\x82\xc9\x83\x8d\x83\x62\x83\x4e"
                                "\x82\xb3\x82\xea\x82\xc4\x82\xa2\x82\xdc\x82\xb7\x81\x42";
    const std::string cannot = "\x83\x8d\x83\x62\x83\x4e\x8f\x6f\x97\x88\x82\xdc\x82\xb9\x82\xf1\x82\xc5\x82\xb5"
                               "\x82\xbd\x81\x42";
    const std::string notLocked = "\x83\x74\x83\x40\x83\x43\x83\x8b\x82\xcd\x83\x8d\x83\x62\x83\x4e\x82\xb3\x82\xea"
                                  "\x82\xc4\x82\xa2\x82\xdc\x82\xb9\x82\xf1\x81\x42";
    std::string message;
    auto unnamed = NewDoc();
    EXPECT_FALSE(unnamed->LockFile(&message));
    EXPECT_EQ(message, noFile);

    // Names that are no lockable file: gone, a folder, a pipe (which must not hang the open).
    const std::string fifo = dir.file("pipe");
    // Opening a pipe for reading normally blocks until a writer comes, and no writer comes here,
    // so a plain blocking open would stop the test run.
    ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
    for (const std::string& path : {dir.file("gone.txt"), dir.path(), fifo}) {
        auto doc = NewDoc();
        // The path is set without opening the document, so LockFile is what has to cope with these
        // names.
        doc->SetPathName(path.c_str(), FALSE);
        // Emptied so that the comparison cannot succeed on the text left by the previous path.
        message.clear();
        EXPECT_FALSE(doc->LockFile(&message)) << path;
        EXPECT_EQ(message, cannot) << path;
        // The system can open a folder or a pipe, so a refusal must also give up the descriptor; a
        // negative m_lockFd says none is held.
        EXPECT_LT(doc->m_file.m_lockFd, 0);
    }

    // A file being written (a writer's exclusive lock) cannot be locked.
    options.appOptions &= ~kAppOptionLockFiles;  // only the user's lock
    const std::string path = Write("locked.txt", "abc\n");
    {
        // A flock belongs to the open file description, not to the process. This second open
        // therefore conflicts with the document's lock just as another program's would.
        const int writer = open(path.c_str(), O_RDWR | O_CLOEXEC);
        ASSERT_GE(writer, 0);
        ASSERT_EQ(flock(writer, LOCK_EX), 0);
        auto doc = NewDoc();
        doc->SetPathName(path.c_str(), FALSE);
        EXPECT_FALSE(doc->LockFile(&message));
        EXPECT_EQ(message, cannot);
        // Closing the descriptor releases the writer's lock; the same file must be free for the
        // document opened next.
        close(writer);
    }

    auto doc = NewDoc();
    ASSERT_TRUE(doc->OnOpenDocument(path.c_str()));
    // Shows that opening took no lock, so the one seen after LockFile is the user's.
    ASSERT_FALSE(IsWriteLocked(path.c_str()));
    EXPECT_TRUE(doc->LockFile(&message));
    EXPECT_TRUE(IsWriteLocked(path.c_str()));
    // Locks are not counted: a second call is refused while the first lock holds, and a single
    // UnlockFile further down releases it.
    EXPECT_FALSE(doc->LockFile(&message));
    EXPECT_EQ(message, already);
    // Saving over the file keeps the lock on the new file.
    TextPos start{0, 0};
    doc->m_lines.InsertText(&start, "x");
    // A flock stays with the file that was opened, not with its name. When a save puts a new file
    // under the name, the old descriptor no longer protects it and the lock has to be taken on the
    // new one.
    ASSERT_TRUE(doc->DoSave(path.c_str()));
    EXPECT_EQ(zk::oracle::readFile(path), "xabc\n");
    EXPECT_TRUE(IsWriteLocked(path.c_str()));
    EXPECT_TRUE(doc->UnlockFile(&message));
    EXPECT_FALSE(IsWriteLocked(path.c_str()));
    EXPECT_FALSE(doc->UnlockFile(&message));
    EXPECT_EQ(message, notLocked);

    // The document's end lets the lock go.
    EXPECT_TRUE(doc->LockFile(nullptr));
    doc.reset();
    EXPECT_FALSE(IsWriteLocked(path.c_str()));
}

TEST_F(ShellDocTest, InsertingAFileIsOneUndoStepThatMovesTheMarks)
{
    struct Case {
        const char* name;
        std::string document;  // null text: a new document, whose line end is not yet known
        bool isNew;
        std::string file;
        TextPos at;
        std::string expected;
        int breaks;
        bool added;
        std::uint8_t lineEnd;  // the document's afterwards
    };
    // The result counts the breaks in the file, a lone CR included: "a\r\nb\rc" gives 2. A line
    // past the end first gets a break after "z"; this is reported through the added flag and not
    // counted, so "q\n" gives 1, and the offset 5 has no effect. An offset past an existing line's
    // end is taken as its end, so {0, 9} puts "q" after "xy".
    const Case cases[] = {
        // Mixed line ends: the first break becomes the document's, the middle line keeps its CR.
        {"middle of a line", "xy\nz", false, "a\r\nb\rc", {0, 1}, "xa\nb\rcy\nz", 2, false, kNewlineLf},
        {"one line", "xy\nz", false, "abc", {1, 0}, "xy\nabcz", 0, false, kNewlineLf},
        {"ends with a break", "xy\nz", false, "a\nb\n", {0, 2}, "xya\nb\n\nz", 2, false, kNewlineLf},
        {"past the last line", "xy\nz", false, "q\n", {2, 5}, "xy\nz\nq\n", 1, true, kNewlineLf},
        {"offset past the line", "xy\nz", false, "q", {0, 9}, "xyq\nz", 0, false, kNewlineLf},
        // A new document has the system's line end already: the file's lines take it.
        {"new document", "", true, "a\r\nb", {0, 0}, "a\nb", 1, false, kNewlineLf},
        {"empty file", "xy", false, "", {0, 1}, "xy", 0, false, kNewlineUnknown},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::unique_ptr<CZukaDoc> doc;
        if (c.isNew) {
            doc = NewDoc();
            ASSERT_TRUE(doc->OnNewDocument());
        } else {
            doc = Open("doc.txt", c.document);
        }
        const std::string before = Text(doc->m_lines);
        // Starts as the opposite of the expected value, so the check fails if InsertFile does not
        // write it.
        bool added = !c.added;
        const std::string file = Write("insert.txt", c.file);
        EXPECT_EQ(doc->InsertFile(file.c_str(), c.at.line, c.at.offset, &added, false), c.breaks);
        EXPECT_EQ(Text(doc->m_lines), c.expected);
        EXPECT_EQ(added, c.added);
        EXPECT_EQ(doc->m_file.m_lineEnd, c.lineEnd);
        // An empty file leaves the text as it was, so the document must not become modified, and
        // the undo checks are skipped.
        const bool changed = c.expected != before;
        EXPECT_EQ(doc->IsModified() != FALSE, changed);
        if (!changed)
            continue;
        UndoOnce(*doc);
        EXPECT_EQ(Text(doc->m_lines), before) << "one undo takes the whole file back";
        // The insertion left a single step, even where it also added a line.
        EXPECT_FALSE(doc->m_undo.CanUndo());
        doc->SetModifiedFlag(FALSE);
    }

    // A mark after the insertion point moves with the text after it.
    auto doc = Open("doc.txt", "xy\nz");
    doc->m_lines.SetMark(1, TextPos{1, 0});
    const std::string file = Write("insert.txt", "a\r\nb\rc");
    ASSERT_EQ(doc->InsertFile(file.c_str(), 0, 1, nullptr, true), 2);
    EXPECT_EQ(doc->m_lines.GetMark(1), (TextPos{3, 0}));
}

TEST_F(ShellDocTest, InsertedFilesAreDecodedAndUnreadableOnesChangeNothing)
{
    // UTF-8 text goes in as Shift-JIS; the file's code becomes the document's, for the view to restore.
    const std::string utf8 = "\xe6\x97\xa5\xe6\x9c\xac\xe8\xaa\x9e\n\xe3\x81\x8b\xe3\x81\xaa";  // 日本語 / かな
    auto doc = Open("sjis.txt", "x\n");
    // Set by hand so that the change to UTF-8 caused by the insertion is visible below.
    doc->m_file.m_charCode = kCharCodeSjis;
    // The byte-order mark belongs to the file, not to its text, and must not turn up in the
    // document.
    const std::string file = Write("utf8.txt", "\xef\xbb\xbf" + utf8);
    EXPECT_EQ(doc->InsertFile(file.c_str(), 0, 0, nullptr, true), 1);
    EXPECT_EQ(Text(doc->m_lines), Iconv(utf8, "SHIFT_JIS") + "x\n");
    EXPECT_EQ(doc->m_file.m_charCode, kCharCodeUtf8);
    EXPECT_FALSE(doc->IsModified()) << "told not to mark it";

    const std::string missing = dir.file("missing.txt");
    services.messages.clear();
    const std::string text = Text(doc->m_lines);
    bool added = true;
    EXPECT_EQ(doc->InsertFile(missing.c_str(), 9, 0, &added, false), -1);
    EXPECT_FALSE(added);
    EXPECT_EQ(Text(doc->m_lines), text);
    EXPECT_FALSE(doc->IsModified());
    ASSERT_EQ(services.messages.size(), 1u);
    EXPECT_EQ(services.messages[0], "'" + missing +
                                        "' \x82\xaa\x83\x49\x81\x5b\x83\x76\x83\x93\x82\xc5\x82\xab\x82\xdc\x82\xb9"
                                        "\x82\xf1\x82\xc5\x82\xb5\x82\xbd\x81\x42");
}

TEST_F(ShellDocTest, WriteToAppendsTheRangeAndAnUnnamedDocumentHasNoBackup)
{
    auto doc = Open("doc.txt", "a\nb\nc\n");
    const std::string log = Write("log.txt", "old\n");
    // The range counts lines from 0 and includes both ends, so 1 to 1 is just "b\n".
    doc->m_file.m_partialFrom = 1;
    doc->m_file.m_partialTo = 1;
    EXPECT_TRUE(doc->WriteTo(log.c_str()));
    EXPECT_EQ(zk::oracle::readFile(log), "old\nb\n");
    // A negative start switches the range off and the whole document is written, although
    // m_partialTo still holds 1.
    doc->m_file.m_partialFrom = -1;
    EXPECT_TRUE(doc->WriteTo(log.c_str()));
    EXPECT_EQ(zk::oracle::readFile(log), "old\nb\na\nb\nc\n");
    EXPECT_FALSE(doc->IsModified());

    auto unnamed = NewDoc();
    ASSERT_TRUE(unnamed->OnNewDocument());
    // Without a path there is no file to back up, so the call reports failure.
    EXPECT_FALSE(unnamed->WriteBackup());
}

// Stands in for the program's file dialog: it keeps what was asked and gives the prepared answer.
// An unset answer plays the user's Cancel.
class PromptServices : public doctest::ScriptedServices {
public:
    bool PromptOpenFileName(FileNamePrompt& prompt) override
    {
        // Copied before the name is filled in, so the record shows the prompt as the document made
        // it.
        prompts.push_back(prompt);
        if (!answer)
            return false;
        prompt.fileName = *answer;
        return true;
    }
    std::vector<FileNamePrompt> prompts;
    std::optional<std::string> answer;
};

TEST_F(ShellDocTest, TheInsertPromptAsksForAnExistingFileAndCancelChangesNothing)
{
    PromptServices prompt;
    // The application holds a plain pointer to this local object, so the fixture's services have
    // to be put back before the test ends.
    ZukaApp().services = &prompt;
    auto doc = Open("doc.txt", "xy");
    prompt.answer = Write("in.txt", "ab");
    // 0 is a success here, as "ab" contains no break; Cancel gives -1.
    EXPECT_EQ(doc->PromptInsertFile(0, 1, nullptr, false), 0);
    EXPECT_EQ(Text(doc->m_lines), "xaby");
    ASSERT_EQ(prompt.prompts.size(), 1u);
    EXPECT_TRUE(prompt.prompts[0].open);
    EXPECT_EQ(prompt.prompts[0].title, "\xb6\xb0\xbf\xd9\x88\xca\x92\x75\x82\xc9\x91\x7d\x93\xfc");
    EXPECT_EQ(prompt.prompts[0].flags, OFN_HIDEREADONLY | OFN_FILEMUSTEXIST);

    prompt.answer.reset();
    bool added = true;
    EXPECT_EQ(doc->PromptInsertFile(0, 0, &added, false), -1);
    EXPECT_FALSE(added);
    // Where the program has no dialog, no file is chosen.
    ZukaApp().services = &services;
    EXPECT_EQ(doc->PromptInsertFile(0, 0, nullptr, false), -1);
    EXPECT_EQ(Text(doc->m_lines), "xaby");
    doc->SetModifiedFlag(FALSE);
}

// Knows one open document and merely notes the close requests. Nothing is really closed, so the
// test can call OnFileClose on the same project twice.
class CloseServices : public doctest::ScriptedServices {
public:
    CZukaDoc* FindOpenDocument(const std::string& path) override { return path == listed ? listedDoc : nullptr; }
    void DocMgrRemoveDocument(const std::string& path) override { closed.push_back(path); }
    std::string listed;
    CZukaDoc* listedDoc = nullptr;
    std::vector<std::string> closed;
};

TEST_F(ShellDocTest, ClosingAFileListClosesWhatItOpenedFirstAndCancelKeepsTheDocument)
{
    std::string prj = "prj";
    CTypeProp* type = types.GetTypeProp(prj, true);
    ASSERT_NE(type, nullptr);
    // This option makes documents of the type file lists, whose entries are closed along with
    // them.
    type->option |= kTypeOptProject;
    type->charCode = kCharCodeAuto;
    CloseServices close;
    ZukaApp().services = &close;
    CScriptedHooks hooks;

    auto listed = Open("a.txt", "a\n");
    // Set by hand, as the test opens this document itself; closing a list leaves alone documents
    // without this mark.
    listed->m_bOpenedFromList = 1;
    close.listed = listed->GetPathName();
    close.listedDoc = listed.get();
    // The star marks the entry as open, so closing the project looks for a.txt.
    auto project = Open("p.prj", "[files]\n* a.txt\n");
    project->SetModifiedFlag(TRUE);

    // Cancel at the project's own question: what it opened is closed, the project stays.
    hooks.AnswerMessageBox(IDCANCEL);
    project->OnFileClose();
    // The listed file is closed although the question was cancelled, so the list is handled before
    // the answer counts.
    EXPECT_EQ(close.closed, std::vector<std::string>{close.listed});
    EXPECT_EQ(project->GetPathName(), dir.file("p.prj"));

    // No to saving: it closes without writing.
    close.listedDoc = nullptr;
    hooks.AnswerMessageBox(IDNO);
    project->OnFileClose();
    EXPECT_EQ(close.closed, (std::vector<std::string>{close.listed, dir.file("p.prj")}));
    EXPECT_EQ(zk::oracle::readFile(dir.file("p.prj")), "[files]\n* a.txt\n");
    // One question for each of the two closes; closing the listed file asked nothing.
    EXPECT_EQ(hooks.MessageBoxes().size(), 2u);
    ZukaApp().services = &services;
}

}  // namespace
