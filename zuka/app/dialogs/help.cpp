// The program's help: pages beside the program ("help/index.html" and one page per area, made at
// build time from the program's own tables), shown by the desktop's opener of local files in the
// user's browser. The status bar shows the page's path; where no opener starts, or it says it could
// not open the page, it says so with the path.

#include "zuka/app/app.h"
#include "zuka/app/main_frame.h"

#include <sys/stat.h>

#include <QCoreApplication>
#include <QObject>
#include <QTimer>

#include <string>

#include "platform/base/named.h"
#include "platform/base/osboundary.h"
#include "platform/base/process.h"

namespace {

// "ヘルプを開くブラウザがありません: "
constexpr const char* kNoBrowser =
    "\x83\x77\x83\x8b\x83\x76\x82\xf0\x8a\x4a\x82\xad\x83\x75\x83\x89\x83\x45\x83\x55\x82\xaa\x82\xa0\x82\xe8"
    "\x82\xdc\x82\xb9\x82\xf1: ";
// "ヘルプのページ: "
constexpr const char* kHelpPage = "\x83\x77\x83\x8b\x83\x76\x82\xcc\x83\x79\x81\x5b\x83\x57: ";
// "ヘルプのページがありません: "
constexpr const char* kNoHelpPage =
    "\x83\x77\x83\x8b\x83\x76\x82\xcc\x83\x79\x81\x5b\x83\x57\x82\xaa\x82\xa0\x82\xe8\x82\xdc\x82\xb9\x82\xf1"
    ": ";

// The opener is watched until it ends, a few times a second: it hands the page to the browser and
// ends at once, or ends with a failure when the desktop has no browser. One that keeps running (it
// runs the browser itself) is left to run.
void WatchOpener(HANDLE process, const std::string& page) {
    auto* timer = new QTimer(QCoreApplication::instance());
    auto* waited = new int(0);
    QObject::connect(timer, &QTimer::timeout, timer, [timer, process, page, waited] {
        DWORD code = STILL_ACTIVE;
        if (GetExitCodeProcess(process, &code) && code == STILL_ACTIVE && ++*waited < 600) return;
        if (code != STILL_ACTIVE && code != 0) theApp.SetStatusText(kNoBrowser + page);
        CloseHandle(process);
        delete waited;
        timer->deleteLater();
    });
    timer->start(100);
}

}  // namespace

std::string CMainFrame::HelpPagePath(const char* topic) {
    std::string folder = theApp.m_programDir;
    if (folder.empty() || folder.back() != '/') folder += '/';
    folder += "help/";
    // A topic names a page of the help by its file name; one without a page of its own, and a request
    // for the contents, opens the index.
    if (topic && *topic) {
        std::string name = topic;
        if (const std::size_t slash = name.rfind('/'); slash != std::string::npos) name.erase(0, slash + 1);
        std::string os;
        struct stat st;
        if (!name.empty() && name[0] != '.' && SjisToOs(folder + name, os) && stat(os.c_str(), &st) == 0 &&
            S_ISREG(st.st_mode))
            return folder + name;
    }
    return folder + "index.html";
}

void CMainFrame::ShowHelp(const char* topic, BOOL contents) {
    const std::string page = HelpPagePath(contents ? nullptr : topic);
    std::string os;
    struct stat st;
    if (!SjisToOs(page, os) || stat(os.c_str(), &st) != 0) {
        theApp.SetStatusText(kNoHelpPage + page);
        return;
    }
    // The page's path shows whatever the opener does: a browser that shows nothing (one on no
    // terminal, or none at all) still leaves the user the page to open.
    theApp.SetStatusText(kHelpPage + page);
    // An argument vector: the path reaches the opener as one argument, whatever it holds. The opener
    // and the browser it starts run away from the editor's terminal: input from /dev/null, output
    // thrown away, a session of their own, so a text browser (xdg-open's fallback outside a desktop)
    // never takes over the terminal the editor was started from.
    ProcessOptions options;
    options.outputPath = "/dev/null";
    options.errorToOutput = true;
    options.detach = true;
    std::string error;
    HANDLE process = StartProcess({"xdg-open", page}, options, &error);
    if (!process) {
        theApp.SetStatusText(kNoBrowser + page);
        return;
    }
    WatchOpener(process, page);
}
