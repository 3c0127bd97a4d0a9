// The ex commands that open, save, close and compare files and arrange document windows, with the
// lists of recent and open files, the ex help text and the menu commands that open the command line.
#include <sys/stat.h>
#include <unistd.h>

#include <climits>
#include <cstdio>
#include <fstream>
#include <string>
#include <vector>

#include "platform/base/osboundary.h"
#include "platform/ui/frames/frame.h"
#include "zuka/shell/app_core.h"
#include "zuka/document/doc.h"
#include "zuka/document/save.h"
#include "zuka/shell/shell_services.h"
#include "zuka/settings/type_prop.h"
#include "zuka/vi/vi_messages.h"
#include "zuka/view/child_frame.h"
#include "zuka/view/view.h"
#include "zuka/view/view_services.h"
#include "zuka/vi/ex.h"
#include "zuka/vi/ex_files.h"
#include "zuka/vi/vi.h"
#include "zuka/vi/vi_internal.h"

namespace {

using vi::InsideGlobal;
using vi::kNoHomeDir;
using vi::ShowStatus;

// 無効なディレクトリです。
constexpr const char* kBadDirectory = "\x96\xb3\x8c\xf8\x82\xc8\x83\x66\x83\x42\x83\x8c\x83\x4e\x83\x67\x83\x8a\x82\xc5\x82\xb7\x81\x42";
// このドキュメントはファイル名を持っていません。
constexpr const char* kDocHasNoName = "\x82\xb1\x82\xcc\x83\x68\x83\x4c\x83\x85\x83\x81\x83\x93\x83\x67\x82\xcd\x83\x74\x83\x40\x83\x43\x83\x8b\x96\xbc\x82\xf0\x8e\x9d\x82\xc1\x82\xc4\x82\xa2\x82\xdc\x82\xb9\x82\xf1\x81\x42";
// ! は指定できません。
constexpr const char* kNoBang = "! \x82\xcd\x8e\x77\x92\xe8\x82\xc5\x82\xab\x82\xdc\x82\xb9\x82\xf1\x81\x42";
// ファイルが既に存在します。\n上書きしますか？
constexpr const char* kAskOverwrite = "\x83\x74\x83\x40\x83\x43\x83\x8b\x82\xaa\x8a\xf9\x82\xc9\x91\xb6\x8d\xdd\x82\xb5\x82\xdc\x82\xb7\x81\x42\n\x8f\xe3\x8f\x91\x82\xab\x82\xb5\x82\xdc\x82\xb7\x82\xa9\x81\x48";
// ファイル名を指定してください。
constexpr const char* kNeedFileName = "\x83\x74\x83\x40\x83\x43\x83\x8b\x96\xbc\x82\xf0\x8e\x77\x92\xe8\x82\xb5\x82\xc4\x82\xad\x82\xbe\x82\xb3\x82\xa2\x81\x42";
// (g|v) コマンドで quit コマンドは指定できません。
constexpr const char* kQuitInGlobal = "(g|v) \x83\x52\x83\x7d\x83\x93\x83\x68\x82\xc5 quit \x83\x52\x83\x7d\x83\x93\x83\x68\x82\xcd\x8e\x77\x92\xe8\x82\xc5\x82\xab\x82\xdc\x82\xb9\x82\xf1\x81\x42";
// /cmd=ex-cmd で quit コマンドは指定できません。
constexpr const char* kQuitAtStartup = "/cmd=ex-cmd \x82\xc5 quit \x83\x52\x83\x7d\x83\x93\x83\x68\x82\xcd\x8e\x77\x92\xe8\x82\xc5\x82\xab\x82\xdc\x82\xb9\x82\xf1\x81\x42";
// マーク '%c' が設定されていません。
constexpr const char* kMarkNotSet = "\x83\x7d\x81\x5b\x83\x4e '%c' \x82\xaa\x90\xdd\x92\xe8\x82\xb3\x82\xea\x82\xc4\x82\xa2\x82\xdc\x82\xb9\x82\xf1\x81\x42";
// ■ 最近利用したファイル：\n\n
constexpr const char* kRecentHeader = "\x81\xa1 \x8d\xc5\x8b\xdf\x97\x98\x97\x70\x82\xb5\x82\xbd\x83\x74\x83\x40\x83\x43\x83\x8b\x81\x46\n\n";
// ■ オープンしているファイル：\n\n
constexpr const char* kOpenHeader = "\x81\xa1 \x83\x49\x81\x5b\x83\x76\x83\x93\x82\xb5\x82\xc4\x82\xa2\x82\xe9\x83\x74\x83\x40\x83\x43\x83\x8b\x81\x46\n\n";
// '%s' がオープンできません。
constexpr const char* kCannotOpenHelp = "'%s' \x82\xaa\x83\x49\x81\x5b\x83\x76\x83\x93\x82\xc5\x82\xab\x82\xdc\x82\xb9\x82\xf1\x81\x42";
// ヘルプが起動されていないようです．
constexpr const char* kNoHelpViewer = "\x83\x77\x83\x8b\x83\x76\x82\xaa\x8b\x4e\x93\xae\x82\xb3\x82\xea\x82\xc4\x82\xa2\x82\xc8\x82\xa2\x82\xe6\x82\xa4\x82\xc5\x82\xb7\x81\x44";
// 存在しないファイル／ディレクトリです。
constexpr const char* kNoSuchFile = "\x91\xb6\x8d\xdd\x82\xb5\x82\xc8\x82\xa2\x83\x74\x83\x40\x83\x43\x83\x8b\x81\x5e\x83\x66\x83\x42\x83\x8c\x83\x4e\x83\x67\x83\x8a\x82\xc5\x82\xb7\x81\x42";
// '%s' をオープンできませんでした。
constexpr const char* kCannotOpen = "'%s' \x82\xf0\x83\x49\x81\x5b\x83\x76\x83\x93\x82\xc5\x82\xab\x82\xdc\x82\xb9\x82\xf1\x82\xc5\x82\xb5\x82\xbd\x81\x42";
// ファイル名が取得できませんでした。
constexpr const char* kNoListedName = "\x83\x74\x83\x40\x83\x43\x83\x8b\x96\xbc\x82\xaa\x8e\xe6\x93\xbe\x82\xc5\x82\xab\x82\xdc\x82\xb9\x82\xf1\x82\xc5\x82\xb5\x82\xbd\x81\x42";

// Bit in viOptions read by QuitOption. Set, it lets the quit commands end the program once no
// document is left; clear, they close windows only.
constexpr DWORD kViOptionQuitWithLastDocument = 0x80;

std::string CurrentDirectory() { return CurrentDirectorySjis(); }

bool IsDirectory(const std::string& path) {
    bool directory = false;
    return PathExists(path, &directory) && directory;
}

bool Exists(const std::string& path) { return PathExists(path); }

// A null argument gives an empty string, so callers can test for "no argument" with empty() alone.
// Blanks and tabs go from both ends, while those inside the text stay.
std::string Trimmed(const char* text) {
    std::string s = text ? text : "";
    while (!s.empty() && (s.back() == ' ' || s.back() == '\t')) s.pop_back();
    std::size_t start = 0;
    while (start < s.size() && (s[start] == ' ' || s[start] == '\t')) ++start;
    return s.substr(start);
}

// The argument through the file-name macros, surrounding double quotes removed; false with the
// message shown through the error exit.
bool ExpandFileArgument(CZukaView& v, const char* argument, std::string* name, ExExit* failed) {
    // The macros run before the quotes come off, so a name that a macro puts in quotes is
    // unwrapped too. The argument "a b.txt" in quotes gives a b.txt with its blank kept. The size
    // test keeps a lone quote character from being taken as both the opening and the closing one.
    std::string error;
    if (!v.ExpandFileMacros(name, Trimmed(argument).c_str(), &error)) {
        *failed = ExError(&v, error.c_str());
        return false;
    }
    if (name->size() >= 2 && name->front() == '"' && name->back() == '"') *name = name->substr(1, name->size() - 2);
    return true;
}

// Ending for the line reports: 1 gives "written 1 line.", 3 gives "written 3 lines.".
std::string SuffixAboveOne(int n) { return n > 1 ? "s" : ""; }

// Looks for the pointer among the open documents and compares addresses only. It must never read
// through doc, because AfterClose asks about a document that its close may already have destroyed.
bool DocumentOpen(const CZukaDoc* doc) {
    for (CZukaDoc* each : ZukaAppCore().Documents())
        if (each == doc) return true;
    return false;
}

// The view of the active document window; null when none.
CZukaView* ActiveView() {
    // A dynamic_cast of null gives null, so a missing main window, a main window of another kind,
    // no active child and a view of another class all end as a null result that callers must test.
    auto* frame = dynamic_cast<CMDIFrameWnd*>(ZukaAppCore().m_pMainWnd);
    CMDIChildWnd* child = frame ? frame->MDIGetActive() : nullptr;
    return child ? dynamic_cast<CZukaView*>(child->GetActiveView()) : nullptr;
}

// The partial-save range from the command's range, as logical lines.
void SetPartialRange(ExCommandArgs& a) {
    CZukaDoc* doc = a.view->GetDocument();
    doc->m_file.m_partialFrom = std::max(a.firstLogical, 0);
    doc->m_file.m_partialTo = std::max(a.lastLogical, a.firstLogical);
}

// Tells whether the range takes in all the text, so that the save can be treated as a full one.
// Text that ends in a newline has an empty last line, which need not be covered: three lines with
// their newlines count as 4, last starts at 3, drops to 2, and a range of 0 to 2 is whole.
bool IsWholeDocument(ExCommandArgs& a) {
    const CZukaDoc* doc = a.view->GetDocument();
    const int count = doc->m_lines.GetLineCount();
    int last = count - 1;
    if (last > 0 && doc->m_lines.GetLineText(last).empty()) --last;
    return a.firstLogical <= 0 && a.lastLogical >= last;
}

// Writes the partial-save range to the path without touching the document's own file record.
bool SaveCopy(CZukaDoc* doc, const std::string& path) {
    if (doc->RefusesSaveWhileReading()) return false;
    // The writer gets a copy of the file record, so whatever it changes there is lost on return
    // and the document keeps its own name, code and state. The copy already holds the partial
    // range, which is why SetPartialRange has to run before this function.
    CDocFileState file = doc->m_file;
    WriteRequest request;
    request.lines = &doc->m_lines;
    request.file = &file;
    request.options = ZukaAppCore().m_pOptions;
    request.services = &ShellServices();
    request.typeStripsBlanks = doc->GetTypeProp() && (doc->GetTypeProp()->option & 0x1000000);
    // The path is held in a local string because the request keeps only a pointer into it; the
    // string must live until SaveFile returns. A document without a name passes null rather than
    // an empty string.
    const std::string documentPath = doc->GetPathName();
    request.documentPath = documentPath.empty() ? nullptr : documentPath.c_str();
    return SaveFile(request, path.c_str());
}

// The directory becomes current and the open-file dialog opens there; a cancelled dialog gives the old
// directory back.
ExExit OpenDialogIn(CZukaView& v, const std::string& dir, bool inNewInstance) {
    // Read before the change, since it is the only record of where to go back to. If it could not
    // be read it is empty, and a cancelled dialog then leaves the new directory in place.
    const std::string old = CurrentDirectory();
    if (!ChangeDirectorySjis(dir)) return ExError(&v, kBadDirectory);
    ZukaAppCore().m_previousFile = v.GetDocument()->GetPathName();
    if (!ZukaAppCore().OpenFilesByDialog(inNewInstance ? TRUE : FALSE) && !old.empty()) {
        ChangeDirectorySjis(old);
    }
    return ExExit::kSuccess;
}

// Shared by Edit and by Next with an argument. A directory leads to the open-file dialog in it;
// anything else goes to EditFiles together with the current document's path.
ExExit EditWithArgument(CZukaView& v, const char* argument) {
    std::string name;
    ExExit failed;
    if (!ExpandFileArgument(v, argument, &name, &failed)) return failed;
    if (IsDirectory(name)) return OpenDialogIn(v, name, false);
    const std::string current = v.GetDocument()->GetPathName();
    // The flag is global, so it is raised for this one call and lowered straight after; left on,
    // it would also apply to files opened later by other commands.
    g_quietCreate = TRUE;
    ZukaAppCore().EditFiles(name.c_str(), current);
    g_quietCreate = FALSE;
    return ExExit::kSuccess;
}

// e!: the file read again in the code the argument names; the document stays as it was when the read
// fails, and no question is asked about its edits.
ExExit Reload(CZukaView& v, const char* argument) {
    CZukaDoc* doc = v.GetDocument();
    if (doc->GetPathName().empty()) return ExError(&v, kDocHasNoName);
    // The argument is a code letter here and not a file name: e, j, and m or s choose a code,
    // nothing leaves kCharCodeNone, and any other text is refused before the document is touched.
    const std::string code = Trimmed(argument);
    BYTE charCode = kCharCodeNone;
    if (code == "e") charCode = kCharCodeEuc;
    else if (code == "j") charCode = kCharCodeJis;
    else if (code == "m" || code == "s") charCode = kCharCodeSjis;
    else if (!code.empty()) return ExError(&v, exmsg::kBadCommand);
    // The flag is cleared before the read and its old value kept, because a failed read leaves the
    // edited text in place and that text must count as unsaved again.
    const bool modified = doc->IsModified();
    doc->SetModifiedFlag(FALSE);
    if (!doc->ReloadWithCode(charCode)) {
        doc->SetModifiedFlag(modified ? TRUE : FALSE);
        return ExExit::kError;  // the reader has said why
    }
    return ExExit::kSuccess;
}

// What follows every command of the quit family: the view is remembered as the last one, and with the
// option to quit with the last document the result tells the caller whether the program goes.
ExExit AfterClose(ExCommandArgs& a, CZukaDoc* doc, bool quitOption, bool keepOpenWas) {
    ExState().lastView = a.view;
    // Put back ahead of every return, the cancelled close included, so the user's setting is not
    // lost through a quit command.
    if (keepOpenWas) ZukaAppCore().m_pOptions->appOptions |= kAppOptionKeepDocumentOpen;
    if (DocumentOpen(doc)) return ExExit::kSuccess;  // the close was cancelled
    ZukaAppCore().m_vi.m_closedView = a.view;
    if (!quitOption) return ExExit::kSuccess;
    if (ZukaAppCore().HasNoDocuments(TRUE)) {
        *a.result = 2;
        ZukaAppCore().OnAppExit();
    } else {
        *a.result = 1;
    }
    return ExExit::kSuccess;
}

bool QuitOption() { return (ZukaAppCore().m_pOptions->viOptions & kViOptionQuitWithLastDocument) != 0; }

// Clears the option that keeps an empty document after the last one, when quitting may end the program.
bool HoldKeepOpen(bool quitOption) {
    const bool was = (ZukaAppCore().m_pOptions->appOptions & kAppOptionKeepDocumentOpen) != 0;
    if (quitOption) ZukaAppCore().m_pOptions->appOptions &= ~kAppOptionKeepDocumentOpen;
    return quitOption && was;
}

}  // namespace

ExExit ex::ChangeDirectory(ExCommandArgs& a) {
    CZukaView& v = *a.view;
    std::string dir;
    if (Trimmed(a.argument).empty()) {
        // Without an argument the command goes to the home directory from the options; if none is
        // set there, it is an error and the current directory stays.
        dir = ZukaAppCore().m_pOptions->homeDir;
        if (dir.empty()) return ExError(&v, kNoHomeDir);
    } else {
        ExExit failed;
        if (!ExpandFileArgument(v, a.argument, &dir, &failed)) return failed;
    }
    if (!ChangeDirectorySjis(dir)) return ExError(&v, kBadDirectory);
    return ExSuccess(&v);
}

ExExit ex::PrintDirectory(ExCommandArgs& a) { return ExReport(a.view, CurrentDirectory().c_str()); }

ExExit ex::Edit(ExCommandArgs& a) {
    CZukaView& v = *a.view;
    // With the bang the argument is read as a character code by Reload, so a file name given there
    // ends as a bad command.
    if (a.bang) return Reload(v, a.argument);
    if (Trimmed(a.argument).empty()) {
        // The current path is remembered before the dialog opens, so that EditPreviousFile and a
        // compare without a name can come back to it.
        ZukaAppCore().m_previousFile = v.GetDocument()->GetPathName();
        ZukaAppCore().OpenFilesByDialog();
        return ExExit::kSuccess;
    }
    return EditWithArgument(v, a.argument);
}

ExExit ex::EditReadOnly(ExCommandArgs& a) {
    CZukaView& v = *a.view;
    if (Trimmed(a.argument).empty()) {
        ZukaAppCore().OpenFilesByDialog(FALSE, nullptr, TRUE);
        return ExExit::kSuccess;
    }
    std::string name;
    ExExit failed;
    if (!ExpandFileArgument(v, a.argument, &name, &failed)) return failed;
    const std::string current = v.GetDocument()->GetPathName();
    // EditFiles has no read-only argument in this call, so the wish travels as an application
    // state bit. It is cleared right after the call, or later opens would be read-only as well.
    // The dialog branch above passes TRUE instead and leaves the bit alone.
    ZukaAppCore().m_state |= kAppStateOpenReadOnly;
    ZukaAppCore().EditFiles(name.c_str(), current);
    ZukaAppCore().m_state &= ~kAppStateOpenReadOnly;
    return ExExit::kSuccess;
}

ExExit ex::EditElsewhere(ExCommandArgs& a) {
    CZukaView& v = *a.view;
    if (a.bang) return ExError(&v, kNoBang);
    if (Trimmed(a.argument).empty()) {
        ZukaAppCore().OpenFilesByDialog(TRUE);
        return ExExit::kSuccess;
    }
    std::string name;
    ExExit failed;
    if (!ExpandFileArgument(v, a.argument, &name, &failed)) return failed;
    std::vector<std::string> files;
    std::string error;
    // ExpandFileArgument has taken the quotes off, so they are put round the name again before
    // this second expansion, which fills a list: one argument may open several files.
    if (!ExpandFileArguments(&files, ("\"" + name + "\"").c_str(), &error)) return ExError(&v, error.c_str());
    for (const std::string& file : files) {
        // Each directory gets its own dialog, and the loop goes on with the next file after it. A
        // directory that cannot be entered ends the command, leaving the files after it unopened.
        if (IsDirectory(file)) {
            const ExExit exit = OpenDialogIn(v, file, true);
            if (exit != ExExit::kSuccess) return exit;
            continue;
        }
        // A full path: the new copy cannot take it for one of its options.
        ZukaAppCore().OpenInNewInstance(file.c_str(), 0);
    }
    return ExExit::kSuccess;
}

ExExit ex::Open(ExCommandArgs& a) {
    CZukaView& v = *a.view;
    ZukaAppCore().m_previousFile = v.GetDocument()->GetPathName();
    // The name goes to the dialog as typed, without macro expansion or the removal of quotes; an
    // empty one becomes null.
    const std::string name = Trimmed(a.argument);
    ZukaAppCore().OpenFilesByDialog(FALSE, name.empty() ? nullptr : name.c_str());
    return ExExit::kSuccess;
}

ExExit ex::Next(ExCommandArgs& a) {
    // With an argument the command is the same as editing that file; without one it only moves to
    // the next document window.
    if (!Trimmed(a.argument).empty()) return EditWithArgument(*a.view, a.argument);
    if (auto* frame = dynamic_cast<CMDIFrameWnd*>(ZukaAppCore().m_pMainWnd)) frame->MDINext();
    return ExExit::kSuccess;
}

ExExit ex::Previous(ExCommandArgs& a) {
    if (auto* frame = dynamic_cast<CMDIFrameWnd*>(ZukaAppCore().m_pMainWnd)) frame->MDIPrev();
    return ExExit::kSuccess;
}

ExExit ex::File(ExCommandArgs& a) {
    CZukaView& v = *a.view;
    CZukaDoc* doc = v.GetDocument();
    if (Trimmed(a.argument).empty()) {
        // Without an argument nothing changes: the command reports the path and the document type.
        std::string text = "fileName = '" + doc->GetPathName() + "',  docType = '" + doc->m_typeName + "'";
        return ExReport(&v, text.c_str());
    }
    std::string name;
    ExExit failed;
    if (!ExpandFileArgument(v, a.argument, &name, &failed)) return failed;
    // A relative name is made absolute against the current directory, since a later change of
    // directory would otherwise make the stored path point elsewhere. With /home/u current, a.txt
    // becomes /home/u/a.txt.
    if (!name.empty() && name[0] != '/') name = CurrentDirectory() + "/" + name;
    doc->SetPathName(name.c_str(), TRUE);
    ZukaAppCore().AddToRecentFileList(name.c_str());  // the document's own setter keeps no list
    doc->SelectTypeByExtension(name.c_str());
    // Nothing has been written under the new name yet, so the text counts as unsaved.
    v.SetModified(true);
    return ExSuccess(&v);
}

// Takes one of several ways: ">>" passes on to WriteAppend, no name saves to the document's own
// file, and a name either saves a nameless document as a whole or writes a copy. The range decides
// between a full and a partial save in each of the last ones.
ExExit ex::Write(ExCommandArgs& a) {
    CZukaView& v = *a.view;
    CZukaDoc* doc = v.GetDocument();
    const char* p = a.argument;
    while (*p == ' ' || *p == '\t') ++p;
    if (p[0] == '>' && p[1] == '>') {
        // The arguments are copied so that only the copy's pointer moves past the ">>"; the line
        // range goes along unchanged. For ">> log.txt" the append sees " log.txt" and trims it
        // itself.
        ExCommandArgs append = a;
        append.argument = p + 2;
        return WriteAppend(append);
    }
    const int lines = a.lastLogical - a.firstLogical + 1;
    const std::string report = "written " + std::to_string(lines) + " line" + SuffixAboveOne(lines) + ".";
    const bool whole = IsWholeDocument(a);
    if (*p == '\0') {
        SetPartialRange(a);
        // With nothing to save, the command succeeds without writing and without a report. The
        // range set just above has to be taken back first, or it would stay in the document's file
        // record.
        if (!doc->NeedsSaveQuery()) {
            doc->m_file.m_partialFrom = -1;
            return ExSuccess(&v);
        }
        if (whole) doc->m_file.m_partialFrom = -1;
        if (!doc->DoFileSave()) return ExExit::kError;  // the save has said why
        // The file holds a part of the text now: the document is not saved for that.
        if (!whole) v.SetModified(true);
        return ExReport(&v, report.c_str());
    }
    std::string name;
    ExExit failed;
    if (!ExpandFileArgument(v, p, &name, &failed)) return failed;
    // The question comes only for an existing file and without the bang. Any answer but Yes ends
    // the command without writing, and counts as success because the user chose it.
    if (!a.bang && Exists(name) &&
        ViewServices().ShowMessage(kAskOverwrite, MB_YESNOCANCEL | MB_ICONQUESTION) != IDYES)
        return ExSuccess(&v);
    // Set before the write, so the name becomes the previous file even when the save then fails.
    // It is made absolute so that it outlives a change of directory.
    ZukaAppCore().m_previousFile = AbsolutePath(name);
    bool saved;
    // A nameless document written as a whole is saved through DoSave under the given name. In all
    // other cases the text goes out through SaveCopy, and the document keeps its own name and its
    // unsaved state.
    if (doc->GetPathName().empty() && whole) {
        doc->m_file.m_partialFrom = -1;
        saved = doc->DoSave(name.c_str(), TRUE);
    } else {
        SetPartialRange(a);
        if (whole) doc->m_file.m_partialFrom = -1;
        saved = SaveCopy(doc, name);
    }
    // Reset before the result is looked at, so that a failed write also leaves no range behind.
    doc->m_file.m_partialFrom = -1;
    if (!saved) return ExExit::kError;  // the writer has said why
    return ExReport(&v, report.c_str());
}

ExExit ex::WriteAppend(ExCommandArgs& a) {
    CZukaView& v = *a.view;
    CZukaDoc* doc = v.GetDocument();
    if (Trimmed(a.argument).empty()) return ExError(&v, kNeedFileName);
    std::string name;
    ExExit failed;
    if (!ExpandFileArgument(v, a.argument, &name, &failed)) return failed;
    ZukaAppCore().m_previousFile = AbsolutePath(name);
    SetPartialRange(a);
    const bool written = doc->WriteTo(name.c_str());
    // The range is needed only while WriteTo runs and is removed whether or not the write worked.
    doc->m_file.m_partialFrom = -1;
    if (!written) return ExExit::kError;
    const int lines = a.lastLogical - a.firstLogical + 1;
    return ExReport(&v, ("append " + std::to_string(lines) + " lines.").c_str());
}

ExExit ex::Quit(ExCommandArgs& a) {
    CZukaView& v = *a.view;
    // The global command still has lines of this document to visit, so closing it in the middle is
    // refused.
    if (InsideGlobal()) return ExError(&v, kQuitInGlobal);
    CZukaDoc* doc = v.GetDocument();
    const bool quitOption = QuitOption();
    const bool keepOpenWas = HoldKeepOpen(quitOption);
    // The bang goes straight to OnCloseDocument, past the question about unsaved text; the plain
    // form goes through OnFileClose, which can be cancelled. AfterClose therefore has to find out
    // whether the document really went.
    if (a.bang) doc->OnCloseDocument();
    else doc->OnFileClose();
    return AfterClose(a, doc, quitOption, keepOpenWas);
}

ExExit ex::Exit(ExCommandArgs& a) {
    CZukaView& v = *a.view;
    if (InsideGlobal()) return ExError(&v, kQuitInGlobal);
    if (ZukaViewApp().runningStartupCommand) return ExError(&v, kQuitAtStartup);
    CZukaDoc* doc = v.GetDocument();
    std::string name;
    // The name is expanded before anything is saved or any option changed, so a bad argument ends
    // the command with no effect on the document.
    if (!Trimmed(a.argument).empty()) {
        ExExit failed;
        if (!ExpandFileArgument(v, a.argument, &name, &failed)) return failed;
    }
    const bool quitOption = QuitOption();
    bool saved = true;
    if (!name.empty()) saved = doc->DoSave(name.c_str(), TRUE);
    else if (a.def->id != 62 || doc->IsModified()) saved = doc->DoFileSave();
    // A save that failed keeps the document open with its text.
    if (!saved || doc->IsModified()) return ExExit::kError;
    // Held only after the save has succeeded: the error return above does not pass through
    // AfterClose, so a bit cleared earlier would stay cleared.
    const bool keepOpenWas = HoldKeepOpen(quitOption);
    doc->OnFileClose();
    return AfterClose(a, doc, quitOption, keepOpenWas);
}

ExExit ex::QuitAll(ExCommandArgs& a) {
    CZukaView& v = *a.view;
    if (InsideGlobal()) return ExError(&v, kQuitInGlobal);
    // Set here because this command closes many windows and does not go through AfterClose, which
    // does it for the single-document ones.
    ExState().lastView = a.view;
    if (QuitOption()) {
        ZukaAppCore().OnFileSaveAllExit();
        *a.result = ZukaAppCore().HasNoDocuments(TRUE) ? 2 : 1;
        ZukaAppCore().m_vi.m_closedView = a.view;
        return ExExit::kSuccess;
    }
    // Without the quit option the windows are closed and the program stays; *a.result is left as
    // the caller set it.
    ShellServices().FrameCloseAllWindows(FALSE);
    ZukaAppCore().m_vi.m_closedView = a.view;
    return ExExit::kSuccess;
}

ExExit ex::WriteAll(ExCommandArgs& a) {
    ZukaAppCore().OnFileSaveAll();
    return ExSuccess(a.view);
}

ExExit ex::ClearOutput(ExCommandArgs& a) {
    CZukaView* output = ZukaAppCore().GetOutputView();
    // No Output window means there is nothing to clear, which is a success.
    if (!output) return ExSuccess(a.view);
    // Read before the clearing, as it decides both how the contents are cleared and whether the
    // focus is given back afterwards.
    const bool shellInput = (output->m_state & kViewFocus) != 0;
    output->ClearContents(shellInput);
    // The undo history goes with the text, since its entries describe lines that are no longer
    // there.
    if (CZukaDoc* doc = output->GetDocument()) doc->m_undo.TruncateAt(0);
    if (shellInput) {
        output->SetFocus();
        output->RedrawNow();
    }
    return ExSuccess(a.view);
}

ExExit ex::Help(ExCommandArgs& a) {
    a.view->ShowExHelp();
    return ExSuccess(a.view);
}

ExExit ex::HelpViewer(ExCommandArgs& a) {
    a.view->LookUpWordInHelpViewer();
    // The view has already beeped and shown its message, so the command ends as an error without
    // one of its own.
    return ExExit::kError;
}

ExExit ex::Diff(ExCommandArgs& a) {
    std::string error;
    if (!a.view->CompareWithFile(a.argument, &error)) return ExError(a.view, error.c_str());
    return ExExit::kSuccess;
}

ExExit ex::ListedDiff(ExCommandArgs& a) {
    // Id of the command that shares this function but wants the windows arranged the other way;
    // the view receives it as a flag.
    constexpr std::uint32_t kVertical = 70;
    std::string error;
    // A listing row names one pair of files, so a range of several lines is refused before the
    // listing is read.
    if (a.first != a.last) return ExError(a.view, exmsg::kBadLine);
    if (!a.view->CompareListedFiles(a.firstLogical, a.lastLogical, &error, a.def && a.def->id == kVertical))
        return ExError(a.view, error.c_str());
    return ExExit::kSuccess;
}

ExExit ex::Maximize(ExCommandArgs& a) {
    if (CChildFrame* frame = a.view->GetChildFrame()) frame->MDIMaximize();
    return ExSuccess(a.view);
}

ExExit ex::Split(ExCommandArgs& a) {
    CZukaView& v = *a.view;
    const std::string argument = Trimmed(a.argument);
    if (argument.empty()) {
        // A null position together with -1 splits without a chosen line; the form with a mark
        // passes the mark's display position instead.
        v.SplitPane(nullptr, -1);
        return ExSuccess(&v);
    }
    const char c = argument[0];
    if (argument.size() != 1 || !((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z')))
        return ExError(&v, exmsg::kBadCommand);
    // Setting bit 0x20 turns an ASCII capital into its small letter, so A and a mean the same
    // mark. Marks are numbered from 1: a is 1, c is 3, z is 26. The letter test above has to come
    // first, as the sum has a meaning for letters only.
    const char letter = static_cast<char>(c | 0x20);
    const TextPos mark = v.GetDocument()->m_lines.GetMark(letter - 'a' + 1);
    if (mark.line < 0) {
        char text[96];
        std::snprintf(text, sizeof text, kMarkNotSet, letter);
        return ExError(&v, text);
    }
    // A mark can lie past the end of the text; it is refused here, before the position is
    // converted for the display.
    if (mark.line >= v.GetDocument()->m_lines.GetLineCount()) return ExError(&v, exmsg::kBadCommand);
    const DisplayPos at = v.LogicalToDisplay(mark);
    v.SplitPane(&at, -1);
    return ExSuccess(&v);
}

ExExit ex::RecentFiles(ExCommandArgs& a) {
    ZukaAppCore().ListRecentFiles();
    return ExSuccess(a.view);
}

ExExit ex::OpenFiles(ExCommandArgs& a) {
    ZukaAppCore().ListOpenFiles();
    return ExSuccess(a.view);
}

// ---- The view's members ---------------------------------------------------------------------------

void CZukaView::ShowExHelp() {
    // The help's page of the ex commands in the browser, and the short text beside the program in the
    // Output window.
    ShellServices().FrameShowHelp("ex.html", FALSE);
    const std::string path = ZukaAppCore().m_programDir + "vihelp.txt";
    // Opened in binary so that the bytes arrive as stored; the loop then strips a carriage return
    // at the end of each line, and files with either kind of line end look the same. If the file
    // is absent, the help page above has already been opened and only the Output part is left out.
    std::ifstream in(path, std::ios::binary);
    if (!in) {
        char text[PATH_MAX + 64];
        std::snprintf(text, sizeof text, kCannotOpenHelp, path.c_str());
        ViewServices().ShowMessage(text, MB_OK | MB_ICONEXCLAMATION);
        return;
    }
    std::string all, line;
    while (std::getline(in, line)) {
        if (!line.empty() && line.back() == '\r') line.pop_back();
        all += line;
        all += '\n';
    }
    all += '\n';
    ShowOutput(false);
    AppendOutput(all.c_str(), static_cast<int>(all.size()));
}

void CZukaView::LookUpWordInHelpViewer() {
    // No outside help viewer is looked for or typed into: the answer is the one for none running.
    ViBeep();
    ShowStatus(kNoHelpViewer);
}

bool CZukaView::CompareWithFile(const char* argument, std::string* error) {
    const std::string text = Trimmed(argument);
    // A '>' anywhere in the argument swaps the two sides of the comparison. At the very start it
    // also means that no name is given, and the previous file is used.
    const bool reversed = text.find('>') != std::string::npos;
    std::string path;
    if (!text.empty() && text[0] != '>') {
        // Slashes at the end are dropped after the expansion, so /tmp/b/ and /tmp/b are alike; the
        // size test in the loop keeps a lone / as it is.
        if (!ExpandFileMacros(&path, text.c_str(), error)) return false;
        while (path.size() > 1 && path.back() == '/') path.pop_back();
        if (!Exists(path)) {
            *error = kNoSuchFile;
            return false;
        }
    } else {
        path = ZukaAppCore().m_previousFile;
        if (path.empty()) {
            *error = "no alt name";
            return false;
        }
    }
    CZukaDoc* doc = GetDocument();
    if (IsDirectory(path)) {
        const std::string own = doc->GetPathName();
        if (own.empty()) {
            *error = kDocHasNoName;
            return false;
        }
        // In a directory the file with this document's own name is meant: /home/a/x.cpp against
        // /tmp/b compares with /tmp/b/x.cpp. Without a slash in the own path, rfind gives npos,
        // npos + 1 wraps to 0, and the whole name is taken.
        path += "/" + own.substr(own.rfind('/') + 1);
    }
    // Raised around this one open and lowered before the result is tested, so the error return
    // cannot leave it set.
    ZukaAppCore().m_bNoNewInstance = 1;
    CZukaDoc* other = ZukaAppCore().OpenDocumentFile(path.c_str());
    ZukaAppCore().m_bNoNewInstance = 0;
    if (!other) {
        char message[PATH_MAX + 64];
        std::snprintf(message, sizeof message, kCannotOpen, path.c_str());
        *error = message;
        return false;
    }
    // Opening the other file may have made its window the active one; this view's window is
    // brought back before the comparison.
    if (CChildFrame* frame = GetChildFrame()) frame->MDIActivate();
    if (reversed) other->CompareWith(doc, false);
    else doc->CompareWith(other, false);
    return true;
}

namespace {

// A line of the text without its line end.
std::string_view LineAt(const CLineList& lines, int line) {
    const std::string_view t = lines.GetLineText(line);
    return std::string_view(t.data(), static_cast<std::size_t>(EndWithoutNewline(t) - t.data()));
}

// The column of a listing line from `from` up to `to` (the line's end when shorter), trailing blanks
// dropped.
std::string ListingColumn(std::string_view text, std::size_t from, std::size_t to) {
    // Both bounds are clipped to the line, so a short line gives a short or empty cell rather than
    // an exception from substr.
    if (from >= text.size()) return std::string();
    std::string_view cell = text.substr(from, std::min(to, text.size()) - from);
    while (!cell.empty() && (cell.back() == ' ' || cell.back() == '\t')) cell.remove_suffix(1);
    return std::string(cell);
}

// A mark is '*' or a blank followed by a blank, at the start of a column; the size test also
// covers a column that begins past the line's end.
bool IsRowMark(std::string_view text, std::size_t at) {
    return text.size() >= at + 2 && (text[at] == '*' || text[at] == ' ') && text[at + 1] == ' ';
}

}  // namespace

// Reads one row of a directory comparison out of plain text, by finding the header above it and
// measuring the columns there. All three results are written at the very end, so a false return
// leaves the caller's strings as they were.
bool CZukaView::ParseDirCompareLine(int line, std::string* dirA, std::string* dirB, std::string* name) {
    CZukaDoc* doc = GetDocument();
    if (!doc) return false;
    const CLineList& lines = doc->m_lines;
    if (line < 1 || line >= lines.GetLineCount()) return false;
    // Up over the rows of the listing to its header of two equal runs of dashes.
    constexpr std::size_t kRowMinimum = 32;
    // Walks upward from the line before the row. A line that starts with '-' is the header; any
    // other must look like a row, so that ordinary text between the two stops the search instead
    // of letting it reach some unrelated line of dashes.
    int header = line - 1;
    for (; header >= 0; --header) {
        const std::string_view text = LineAt(lines, header);
        if (!text.empty() && text[0] == '-') break;
        if (text.size() < kRowMinimum || !IsRowMark(text, 0)) return false;
    }
    if (header < 0) return false;
    // Measures the header as dashes, blanks, dashes. With 30 dashes, 2 blanks and 30 dashes, n is
    // 30, m is 2 and the second column starts at 32. Runs of unequal length, no gap, or other text
    // after them mean that it is not such a header.
    const std::string_view dashes = LineAt(lines, header);
    std::size_t n = 0;
    while (n < dashes.size() && dashes[n] == '-') ++n;
    std::size_t m = 0;
    while (n + m < dashes.size() && dashes[n + m] == ' ') ++m;
    std::size_t second = 0;
    while (n + m + second < dashes.size() && dashes[n + m + second] == '-') ++second;
    if (m == 0 || second != n) return false;
    for (std::size_t i = n + m + second; i < dashes.size(); ++i)
        if (dashes[i] != ' ' && dashes[i] != '\t') return false;
    const std::size_t column = n + m;  // where the second column starts
    // The folder names, above the header or one line higher when that line is a second title line.
    int titles = header - 1;
    if (titles >= 0) {
        // A folder title has its first name at column 2, after two blanks. A blank at column 2
        // therefore means that this line holds no folder name, and the one above it is tried.
        const std::string_view above = LineAt(lines, titles);
        if (above.size() > 2 && above[2] == ' ') --titles;
    }
    if (titles < 0) return false;
    const std::string_view title = LineAt(lines, titles);
    // Needs at least one character of the second name, at column + 2, which also keeps the substr
    // calls inside the line. With column 32 the title must be 35 characters or longer.
    if (title.size() < column + 3 || title.substr(0, 2) != "  " || title.substr(column, 2) != "  ") return false;
    // A blank inside a folder name or two equal folders make the title invalid. File names in the
    // row below may contain blanks.
    const std::string a = ListingColumn(title, 2, column), b = ListingColumn(title, column + 2, title.size());
    if (a.empty() || b.empty() || a.find(' ') != std::string::npos || b.find(' ') != std::string::npos || a == b)
        return false;
    // The row itself: a mark at the start of each column and the same name in both.
    const std::string_view row = LineAt(lines, line);
    if (!IsRowMark(row, 0) || !IsRowMark(row, column)) return false;
    // The same name has to stand in both columns; a file listed on one side only leaves a cell
    // empty or different and cannot be compared.
    const std::string left = ListingColumn(row, 2, column), right = ListingColumn(row, column + 2, row.size());
    if (left.empty() || left != right) return false;
    *dirA = a;
    *dirB = b;
    *name = left;
    return true;
}

bool CZukaView::CompareListedFiles(int first, int last, std::string* error, bool vertical) {
    std::string dirA, dirB, name;
    if (first != last) {
        *error = exmsg::kBadLine;
        return false;
    }
    if (!ParseDirCompareLine(first, &dirA, &dirB, &name)) {
        *error = kNoListedName;
        return false;
    }
    // The folder is taken by value and changed as a copy. A slash is added only where none ends
    // it: src and src/ with a.c both give src/a.c.
    auto join = [&name](std::string dir) {
        if (dir.empty() || dir.back() != '/') dir += '/';
        return dir + name;
    };
    // Both paths are built before the first open, from strings copied out of the listing, so they
    // do not depend on the listing while the files are opened.
    const std::string paths[2] = {join(dirA), join(dirB)};
    CZukaDoc* docs[2] = {};
    for (int i = 0; i < 2; ++i) {
        // Set for the first file only and cleared after each open, before the result is tested. If
        // the second file fails, the first stays open.
        if (i == 0) ZukaAppCore().m_bNoNewInstance = 1;
        docs[i] = ZukaAppCore().OpenDocumentFile(paths[i].c_str());
        ZukaAppCore().m_bNoNewInstance = 0;
        if (!docs[i]) {
            char message[PATH_MAX + 64];
            std::snprintf(message, sizeof message, kCannotOpen, paths[i].c_str());
            *error = message;
            return false;
        }
    }
    // The two files' own windows, the first file's left (or above): the window after the active one
    // can be another document's when more files were open already.
    if (ZukaAppCore().m_pMainWnd) {
        // Goes through the document's observers, of which only some may be editor views, and gives
        // the first frame found, or null when there is none.
        auto windowOf = [](CZukaDoc* doc) -> CChildFrame* {
            for (CViewObserver* observer : doc->GetViews()) {
                auto* view = dynamic_cast<CZukaView*>(observer);
                if (CChildFrame* child = view ? view->GetChildFrame() : nullptr) return child;
            }
            return nullptr;
        };
        ShellServices().FrameArrangeWindowPair(windowOf(docs[0]), windowOf(docs[1]), vertical ? TRUE : FALSE);
    }
    // Called on the second document with the first as its partner, after the windows have been
    // arranged.
    docs[1]->CompareWith(docs[0], false);
    return true;
}

// ---- The application's members --------------------------------------------------------------------

void CZukaAppCore::EditPreviousFile() {
    if (m_previousFile.empty()) return;
    CZukaView* view = ActiveView();
    // The path of the active document goes along with the request; with no window open it is
    // empty, and the previous file can still be opened.
    const std::string current = view && view->GetDocument() ? view->GetDocument()->GetPathName() : std::string();
    EditFiles(m_previousFile.c_str(), current);
}

void CZukaAppCore::OnUpdatePreviousFile(CCmdUI* cmdUI) { cmdUI->Enable(!m_previousFile.empty()); }

void CZukaAppCore::OnSwitchHeaderSource() {
    CZukaView* view = ActiveView();
    if (!view || !view->GetDocument()) return;
    const std::string path = view->GetDocument()->GetPathName();
    std::string other;
    // Only the ending changes: a.h loses one character and gains cpp, a.cpp loses three and gains
    // h. The size tests refuse a path that is nothing but the ending, and the comparison is
    // case-sensitive, so A.H is left alone.
    if (path.size() > 2 && path.ends_with(".h")) other = path.substr(0, path.size() - 1) + "cpp";
    else if (path.size() > 4 && path.ends_with(".cpp")) other = path.substr(0, path.size() - 3) + "h";
    else return;
    EditFiles(other.c_str(), path);
}

void CZukaAppCore::BeginExCommandLine(const char* prefix) {
    // A command line that is already open is left as it is. This test and the one for a view come
    // before any state is changed.
    if (m_state & kAppStateCmdLine) return;
    CZukaView* view = ActiveView();
    if (!view) return;
    m_state &= ~kAppStateIncrementalSearch;
    ResetRepeatCount();
    // The line is the interpreter's ex line, so that Enter runs it rather than searching for it.
    vi::PendingOp() = ':';
    BeginCmdLine(prefix);
}

void CZukaAppCore::OnExCommandLine() {
    // Set for the plain ex line only; the shell form below opens the same line without it.
    m_state |= kAppStateRestoreIme;
    BeginExCommandLine(":");
}

void CZukaAppCore::OnShellCommandLine() { BeginExCommandLine(":!"); }

void CZukaAppCore::ListRecentFiles() {
    ::ShowOutput(false);
    // The text is put together in full and handed to the Output window in one call.
    std::string text = kRecentHeader;
    for (const std::string& entry : ShellServices().RecentFileSlots()) {
        text += entry;
        text += '\n';
    }
    ::AppendOutput(text.c_str(), static_cast<int>(text.size()));
}

void CZukaAppCore::ListOpenFiles() {
    ::ShowOutput(false);
    std::string text = kOpenHeader;
    for (CZukaDoc* doc : Documents()) {
        // A document that has never been given a name has nothing to list and is passed over.
        if (doc->GetPathName().empty()) continue;
        text += doc->GetPathName();
        text += '\n';
    }
    ::AppendOutput(text.c_str(), static_cast<int>(text.size()));
}
