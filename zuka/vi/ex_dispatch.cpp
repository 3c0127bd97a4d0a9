// The ex interpreter: one command line run against a view in its eleven steps, its rows of the handler
// table (zuka/shell/ex_command.h, where the exits are too) and the module state.
#include <algorithm>
#include <cstdio>
#include <string>

#include "platform/base/osboundary.h"
#include "platform/base/types.h"
#include "zuka/shell/app_core.h"
#include "zuka/document/doc.h"
#include "zuka/view/view.h"
#include "zuka/view/view_services.h"
#include "zuka/vi/ex.h"
#include "zuka/vi/ex_files.h"
#include "zuka/vi/ex_internal.h"
#include "zuka/vi/vi.h"
#include "zuka/vi/vi_internal.h"
#include "zuka/vi/yank_buffer_dialog.h"

bool ex::ConsentToShell(const std::string& command) {
    if (!ExState().directiveRunning) return true;
    std::string text = exmsg::kAskRunCommand;
    text.replace(text.find("%s"), 2, command);
    if (ViewServices().ShowMessage(text, MB_YESNO | MB_ICONQUESTION | MB_DEFBUTTON2) == IDYES) return true;
    vi::State().m_mappingAborted = true;  // the directive's key run unwinds
    return false;
}

namespace {

// The shell form of "!": the rest of the line expanded as a file-name argument, the command alone
// (after every document with a file name is saved: a build wants them on disk) or as a filter over the
// range (which reads the document's own text and saves nothing), then the documents checked for changes.
ExExit RunBang(CZukaView* view, const char* rest, bool hasAddress, int first, int last) {
    ExSeams& seams = ExServices();
    if (!seams.runShell) return ExError(view, exmsg::kNotBuilt);
    std::string command = rest;
    if (seams.expandFileMacros) {
        std::string error;
        if (!seams.expandFileMacros(view, rest, true, &command, &error)) return ExError(view, error.c_str());
    }
    if (hasAddress && !view->CanEdit()) return ExError(view, exmsg::kNoEdit);
    if (!ex::ConsentToShell(command)) return ExError(view, "");
    if (!hasAddress) ZukaAppCore().SaveNamedDocuments();
    seams.runShell(view, command, hasAddress, first, last);
    ZukaAppCore().CheckModifiedDocuments();
    return ExExit::kSuccess;
}

// Rows the application answers through its seams; not built while it has installed none.
ExExit SeamCommand(ExHandler seam, ExCommandArgs& a) { return seam ? seam(a) : ExError(a.view, exmsg::kNotBuilt); }
ExExit BuildCommand(ExCommandArgs& a) { return SeamCommand(ExServices().buildCommand, a); }
ExExit TileCommand(ExCommandArgs& a) { return SeamCommand(ExServices().tileCommand, a); }
ExExit ProfileCommand(ExCommandArgs& a) { return SeamCommand(ExServices().profileCommand, a); }

// Rows whose work other parts of the program do: the file lock, the panes, the yank-register dialog
// and the script runner.
ExExit LockCommand(ExCommandArgs& a) {
    CZukaDoc* doc = a.view->GetDocument();
    std::string message;
    const bool locked = a.def->id == 76 ? doc->LockFile(&message) : doc->UnlockFile(&message);
    return locked ? ExSuccess(a.view) : ExError(a.view, message.c_str());
}

ExExit PaneCommand(ExCommandArgs& a) {
    CZukaView* view = a.view;
    // The pane change may move the focus elsewhere; the line ends in the view it was typed in.
    ExSuccess(view);
    if (a.def->id == 44) view->OnNextPane();
    else view->OnPrevPane();
    return ExExit::kSuccess;
}

ExExit YankRegistersCommand(ExCommandArgs& a) {
    ExSuccess(a.view);
    CYankBufferDlg dialog(a.view);
    dialog.DoModal();
    return ExExit::kSuccess;
}

// Without an argument the document's text runs as a script; with one, the file its first word names,
// the other words its arguments.
ExExit RunCommand(ExCommandArgs& a) {
    CZukaView* view = a.view;
    std::string argument = a.argument;
    while (!argument.empty() && (argument.back() == ' ' || argument.back() == '\t')) argument.pop_back();
    ExSuccess(view);
    if (argument.empty()) ZukaAppCore().CompileScript(view->GetDocument());
    else ShellServices().RunScriptFile(view, argument);
    return ExExit::kSuccess;
}

}  // namespace

namespace {

// The commands whose argument names files (or runs a shell command, which is given the exact bytes):
// text typed or given for them keeps a character Shift-JIS does not carry both ways in the escaped
// form of names.
bool TakesFileNames(int id) {
    switch (id) {
    case 1: case 4: case 6: case 7: case 9: case 14: case 16: case 17: case 18: case 27: case 28:
    case 29: case 31: case 32: case 35: case 42: case 57: case 62: case 74:
        return true;
    default:
        return false;
    }
}

}  // namespace

ExModuleState& ExState() {
    static ExModuleState state;
    return state;
}

std::string& LastExPattern() { return ZukaAppCore().m_vi.m_lastSearchPattern; }

namespace {

// The interpreter's rows of the handler table, written the first time a line runs. The rows of grep
// (74), tag (40), taglist (41) and telnet (71) are search's, which registers them itself.
void FillInterpreterRows(std::array<ExHandler, kExCommandIds>& t) {
    t[2] = ex::Copy;
    t[3] = ex::Delete;
    t[8] = ex::Move;
    t[14] = ex::Read;
    t[19] = ex::Join;
    t[21] = ex::ShiftRight;
    t[22] = ex::ShiftLeft;
    t[23] = ex::Set;
    t[24] = ex::Yank;
    t[28] = ex::Script;
    t[30] = ProfileCommand;
    t[39] = ex::Print;
    t[47] = ex::Print;
    t[50] = ex::Sort;
    t[51] = ex::Sort;
    t[54] = ex::Mark;
    t[55] = ex::Reverse;
    t[57] = ex::TypeScript;
    t[58] = ex::Type;
    t[60] = ex::BlockSort;
    t[61] = ex::BlockSort;
    t[63] = ex::Put;
    t[67] = ex::Fill;
    t[68] = ex::GoToLine;
    t[69] = ex::SetType;
    t[78] = ex::LocalSet;
    t[80] = ex::Map;
    t[81] = ex::Unmap;
    t[76] = LockCommand;
    t[77] = LockCommand;
    t[44] = PaneCommand;
    t[45] = PaneCommand;
    t[20] = YankRegistersCommand;
    t[27] = RunCommand;
    // frame commands (zuka/app/commands)
    t[75] = BuildCommand;
    t[43] = TileCommand;
    t[46] = TileCommand;
    t[56] = TileCommand;
    // ex files area
    t[1] = ex::ChangeDirectory;
    t[4] = ex::Edit;
    t[6] = ex::EditReadOnly;
    t[7] = ex::File;
    t[9] = ex::Next;
    t[10] = ex::PrintDirectory;
    t[11] = ex::Quit;
    t[13] = ex::QuitAll;
    t[15] = ex::Substitute;
    t[16] = ex::Write;
    t[17] = ex::Exit;
    t[18] = ex::WriteAll;
    t[26] = ex::Previous;
    t[29] = ex::EditElsewhere;
    t[31] = ex::Open;
    t[33] = ex::Substitute;
    t[34] = ex::Substitute;
    t[35] = ex::WriteAppend;
    t[36] = ex::Global;
    t[37] = ex::Global;
    t[38] = ex::Split;
    t[42] = ex::Diff;
    t[66] = ex::ListedDiff;
    t[70] = ex::ListedDiff;
    t[48] = ex::RecentFiles;
    t[49] = ex::OpenFiles;
    t[52] = ex::Help;
    t[53] = ex::ClearOutput;
    t[59] = ex::Maximize;
    t[62] = ex::Exit;
    t[64] = ex::GlobalSubstitute;
    t[65] = ex::RepeatSubstitute;
    t[72] = ex::HelpViewer;
    // ":ls": the argument's file-name macros expanded here (the view lies below the ex layer),
    // then the folder listed by the view; a macro that cannot be expanded says so in the Output
    // window.
    t[32] = [](ExCommandArgs& a) {
        const char* argument = a.argument;
        while (*argument == ' ' || *argument == '\t') ++argument;
        std::string path = argument, error;
        if (ExServices().expandFileMacros && !ExServices().expandFileMacros(a.view, argument, false, &path, &error)) {
            ViewServices().ShowOutput(false);
            ViewServices().AppendOutput(error + "\n");
            return ExSuccess(a.view);
        }
        a.view->ListDirectory(path.c_str());
        return ExSuccess(a.view);
    };
    // the clipboard (zuka/view/clipboard)
    t[79] = [](ExCommandArgs& a) {
        a.view->CopyToClipboard(false, false);
        return ExSuccess(a.view);
    };
    t[73] = [](ExCommandArgs& a) {
        a.view->Paste(false, false);
        return ExSuccess(a.view);
    };
}

}  // namespace

ExSeams& ExServices() {
    static ExSeams seams;
    return seams;
}

bool CZukaView::ExecuteExCommand(const char* line, int* result, ExExit* exitOut) {
    int ignored = 0;
    if (!result) result = &ignored;
    *result = 0;
    ExExit exit = ExExit::kSuccess;
    auto finish = [&](ExExit e) {
        if (exitOut) *exitOut = e;
        return e == ExExit::kSuccess;
    };
    if (!line) return finish(exit);
    // Blanks alone do nothing; a bare "0" is the top of the document, which no range can name.
    const char* p = line;
    while (*p == ' ' || *p == '\t') ++p;
    if (*p == '\0') return finish(exit);
    if (std::string(line) == "0") {
        GotoLine(0, 1, 0, false);
        return finish(exit);
    }
    // Line numbers count display rows in layout mode, logical lines with logical numbering; the empty
    // row behind a final line end is no line of its own.
    const int current = ExCurrentLine();
    const int lastLine = ExLastLine();
    const bool logical = IsLogicalNumbering();
    // The range: "%" is the whole text and counts as an address; an address error ends the line with
    // the parser's own text when it gave one.
    int first = current, last = current;
    bool hasAddress = false;
    if (*p == '%') {
        ++p;
        first = 1;
        last = lastLine;
        hasAddress = true;
    } else {
        bool error = false;
        hasAddress = ParseExRange(&error, &p, &first, &last, current, lastLine);
        if (error) {
            const std::string text = ExState().addressError.empty() ? exmsg::kBadAddress : ExState().addressError;
            return finish(ExError(this, text.c_str()));
        }
    }
    // The command word, its "!" and the blanks after it.
    bool bang = false;
    std::string word;
    const ExCommandDef* def = LookUpExCommand(&p, &bang, &word);
    // Any other command takes such a character as document text takes it (a near code, or '?').
    std::string textLine, textArgument;
    if (!(def && TakesFileNames(def->id)) && HoldsEscapes(p)) {
        textLine = TextFormOf(line);
        textArgument = TextFormOf(p);
        line = textLine.c_str();
        p = textArgument.c_str();
    }
    // No command word: a bare "!" runs a shell command (a filter over the range when an address came
    // with it), a bare address moves the cursor and sets the previous-context mark, nothing does nothing.
    if (!def) {
        if (!word.empty()) return finish(ExError(this, exmsg::kBadCommand));
        if (bang) return finish(RunBang(this, p, hasAddress, first, last));
        if (hasAddress) {
            SetMark(0);
            const int target = std::clamp(first, 1, lastLine) - 1;
            GotoLine(target, logical ? 0 : 2, 0, false);
        }
        return finish(exit);
    }
    // Without an address the command's own default range applies; a command that takes no address
    // refuses one.
    const std::uint32_t range = def->flags & kExRangeMask;
    if (!hasAddress) {
        if (range == kExCurrentLine) {
            first = last = current;
        } else if (range == kExWholeText) {
            first = 1;
            last = lastLine;
        } else {
            first = last = 0;
        }
    } else if (range == kExNoAddress) {
        return finish(ExError(this, exmsg::kNoAddressAllowed));
    }
    // A range that runs backwards (an offset past the other end) ends the line without a message.
    if (first > last) return finish(exit);
    // Every line starts from the sense "lines that match", so that the sense a ":v" left does not reach
    // the next line's commands; a command that edits refuses a document that cannot be edited before its
    // range is checked.
    ExState().globalSense = 1;
    if ((def->flags & kExEdits) && !CanEdit()) return finish(ExError(this, exmsg::kDocNoEdit));
    // The range must lie inside the text, counted in the lines being numbered (logical lines with logical
    // numbers); ":read" alone may name line 0, before the first line. Offsets are added without a bound,
    // so this is where a range past the end is caught.
    const bool noRange = first == 0 && last == 0;
    const int bound = logical ? std::max(GetDocument() ? GetDocument()->m_lines.GetLineCount() : 1, 1)
                              : vi::LineCount(this);
    const bool rangeNeeded = range != kExNoAddress || hasAddress;
    if (rangeNeeded && !(noRange && def->id == kExRead) && (first <= 0 || last <= 0 || last > bound))
        return finish(ExError(this, exmsg::kBadLineRange));
    // The handler gets both the numbers as typed and the 0-based logical lines, converted once here so
    // that no handler converts display rows itself.
    ExCommandArgs args;
    args.view = this;
    args.def = def;
    args.line = line;
    args.argument = p;
    args.bang = bang;
    args.hasAddress = hasAddress;
    args.first = first;
    args.last = last;
    args.result = result;
    if (first > 0 && IsLayoutMode() && !logical) {
        args.firstLogical = LayoutToLogicalLine(first - 1);
        args.lastLogical = LayoutToLogicalLine(last - 1);
    } else {
        args.firstLogical = first - 1;
        args.lastLogical = last - 1;
    }
    // The handler of the command's row; the table is filled on first use.
    static const bool filled = (FillInterpreterRows(ExHandlers()), true);
    (void)filled;
    const ExHandler handler = def->id < kExCommandIds ? ExHandlers()[def->id] : nullptr;
    if (!handler) return finish(ExError(this, exmsg::kNotBuilt));
    const ExExit handled = handler(args);
    // Every command leaves the cursor on a line of the text, never on the empty row behind a final
    // line end (a global command's loop places it for each line itself). The command may have closed
    // the view.
    if (!vi::InsideGlobal() && vi::ViewAlive(this) && vi::StepOffEmptyLastRow(this)) MoveToFirstNonBlank(false);
    return finish(handled);
}

void CZukaAppCore::ExecuteExCommand(CZukaView* view, const std::string& command, int& result) {
    result = 0;
    if (view) view->ExecuteExCommand(command.c_str(), &result);
}
