// The local file of a running browser (see browser_files.h).
#include "zuka/app/dialogs/browser_files.h"

#include <sys/stat.h>

#include <QApplication>
#include <QWidget>

#include "platform/base/hooks.h"
#include "platform/base/osboundary.h"
#include "zuka/app/app.h"

namespace {

// Shown when no window passed for the browser's, as opposed to kNoLocalFile, where one did but
// none of its boxes named an existing file.
constexpr const char* kBrowserNotRunning =
    "\x83\x75\x83\x89\x83\x45\x83\x55\x82\xaa\x8b\x4e\x93\xae\x82\xb3\x82\xea\x82\xc4\x82\xa2\x82\xc8\x82\xa2\x82\xe6\x82\xa4\x82\xc5\x82\xb7\x81\x42" /* ブラウザが起動されていないようです。 */;
constexpr const char* kNoLocalFile =
    "\x83\x8d\x81\x5b\x83\x4a\x83\x8b\x83\x74\x83\x40\x83\x43\x83\x8b\x82\xaa\x83\x49\x81\x5b\x83\x76\x83\x93\x82\xb3\x82\xea\x82\xc4\x82\xa2\x82\xc8\x82\xa2\x82\xe6\x82\xa4\x82\xc5\x82\xb7\x81\x42" /* ローカルファイルがオープンされていないようです。 */;

// A window's text as WM_GETTEXT gives it into the 512-byte buffer, made a path and kept when it
// names an existing file not kept yet.
void Consider(const BrowserWindow& w, std::vector<std::string>& candidates) {
    // One byte of the buffer belongs to the terminator, so at most 511 bytes of text count. The
    // conversion must come before the checks, because a file URL as it stands is not a path that
    // can be looked up.
    std::string text = w.text.substr(0, kBrowserTextMax - 1);
    FileUrlToPath(text);
    if (IsExistingPath(text.c_str()) && IsNewPath(candidates, text.c_str())) candidates.push_back(text);
}

// The candidate met first wins, in the order of the windows and their children. With none, result
// keeps its old value.
BOOL FirstCandidate(const std::vector<std::string>& candidates, std::string& result) {
    if (candidates.empty()) return FALSE;
    result = candidates.front();
    return TRUE;
}

// Every "ComboBox" window four levels down: child, grandchild, great-grandchild and their children.
void CollectComboBoxes(const BrowserWindow& w, int depth, std::vector<std::string>& candidates) {
    // Callers start with depth 1 for the direct children. A box is considered before its own
    // children, so outer boxes come first, and hidden ones count too.
    for (const BrowserWindow& c : w.children) {
        if (c.className == "ComboBox") Consider(c, candidates);
        if (depth < 4) CollectComboBoxes(c, depth + 1, candidates);
    }
}

// A top-level window enters with depth 1, so the copy holds it and up to three levels below. That
// just reaches the boxes FindExplorerLocalFile looks for, which sit three levels under the frame.
BrowserWindow Snapshot(QWidget* w, int depth) {
    BrowserWindow out;
    out.className = w->metaObject()->className();
    // Titles become Shift-JIS here because the searches pass them on to IsExistingPath, which
    // converts from that encoding.
    out.text = SjisText(w->windowTitle().toUtf8().constData());
    out.visible = w->isVisible();
    if (depth < 4)
        for (QObject* o : w->children())
            if (auto* child = qobject_cast<QWidget*>(o)) out.children.push_back(Snapshot(child, depth + 1));
    return out;
}

}  // namespace

void FileUrlToPath(std::string& text) {
    static const char kScheme[] = "file://";
    if (text.compare(0, 8, "file:///") != 0) return;
    std::string path = text.substr(sizeof kScheme - 1);
    const std::size_t hash = path.find('#');
    if (hash != std::string::npos) path.resize(hash);
    text = path;
}

BOOL IsExistingPath(const char* text) {
    if (!text || !*text) return FALSE;
    std::string os;
    struct stat st {};
    // Text that can't be converted counts as not existing. A directory passes, since stat only has
    // to succeed.
    return SjisToOs(text, os) && stat(os.c_str(), &st) == 0 ? TRUE : FALSE;
}

// Compares byte for byte: two spellings of one file count as two entries.
BOOL IsNewPath(const std::vector<std::string>& list, const char* text) {
    for (const std::string& entry : list)
        if (entry == text) return FALSE;
    return TRUE;
}

// Tells two window layouts apart by title. A title starting with "Netscape " has its visible combo
// boxes looked up exactly two levels down; one that contains " - Netscape", or is just "Netscape",
// is searched in depth. The first test wins if both fit. running is set by the title alone, even
// when no file turns up.
BOOL FindNetscapeLocalFile(const std::vector<BrowserWindow>& topLevel, std::string& result, bool& running) {
    running = false;
    std::vector<std::string> candidates;
    for (const BrowserWindow& top : topLevel) {
        const std::string text = top.text.substr(0, kBrowserTextMax - 1);
        if (text.compare(0, 9, "Netscape ") == 0) {
            running = true;
            for (const BrowserWindow& child : top.children)
                for (const BrowserWindow& grand : child.children)
                    if (grand.visible && grand.className == "ComboBox") Consider(grand, candidates);
        } else if (text.find(" - Netscape") != std::string::npos || text == "Netscape") {
            running = true;
            CollectComboBoxes(top, 1, candidates);
        }
    }
    return FirstCandidate(candidates, result);
}

// Follows one fixed chain of class names, from IEFrame through a bar and ReBarWindow32 to
// ComboBoxEx32; a box anywhere else is missed. Any IEFrame sets running, and visibility is not
// looked at.
BOOL FindExplorerLocalFile(const std::vector<BrowserWindow>& topLevel, std::string& result, bool& running) {
    running = false;
    std::vector<std::string> candidates;
    for (const BrowserWindow& top : topLevel) {
        if (top.className != "IEFrame") continue;
        running = true;
        for (const BrowserWindow& bar : top.children) {
            if (bar.className != "SizableRebar" && bar.className != "WorkerW") continue;
            for (const BrowserWindow& rebar : bar.children) {
                if (rebar.className != "ReBarWindow32") continue;
                for (const BrowserWindow& box : rebar.children)
                    if (box.className == "ComboBoxEx32") Consider(box, candidates);
            }
        }
    }
    return FirstCandidate(candidates, result);
}

std::function<std::vector<BrowserWindow>()>& BrowserWindowSource() {
    static std::function<std::vector<BrowserWindow>()> source = [] {
        std::vector<BrowserWindow> windows;
        // Without an application object there are no widgets to ask for, and the list stays empty.
        if (!qApp) return windows;
        for (QWidget* w : QApplication::topLevelWidgets()) windows.push_back(Snapshot(w, 1));
        return windows;
    };
    return source;
}

// ---- The commands ------------------------------------------------------------------------------------------

void CZukaApp::OpenBrowserFile(bool explorer) {
    // An empty source function counts as no windows at all, which ends in the message that the
    // browser isn't running.
    const std::vector<BrowserWindow> windows = BrowserWindowSource() ? BrowserWindowSource()() : std::vector<BrowserWindow>();
    std::string path;
    bool running = false;
    const BOOL found = explorer ? FindExplorerLocalFile(windows, path, running)
                                : FindNetscapeLocalFile(windows, path, running);
    if (!found) {
        AfxMessageBox(running ? kNoLocalFile : kBrowserNotRunning, MB_OK | MB_ICONINFORMATION);
        return;
    }
    OpenDocumentFile(path.c_str());
}

void CZukaApp::OnNetscapeFile() { OpenBrowserFile(false); }
void CZukaApp::OnExplorerFile() { OpenBrowserFile(true); }
