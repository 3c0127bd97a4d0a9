// The help file beside the program. No viewer on this system opens its compiled form, so every
// request ends in the status bar's message; the path is still composed the way a viewer would take it,
// so that a viewer added later receives the same argument.

#include "zuka/app/app.h"
#include "zuka/app/main_frame.h"

#include <string>

namespace {

// "ヘルプが起動されていないようです．"
constexpr const char* kNoHelpViewer =
    "\x83\x77\x83\x8b\x83\x76\x82\xaa\x8b\x4e\x93\xae\x82\xb3\x82\xea\x82\xc4\x82\xa2\x82\xc8\x82\xa2"
    "\x82\xe6\x82\xa4\x82\xc5\x82\xb7\x81\x44";

}  // namespace

void CMainFrame::ShowHelp(const char* topic, BOOL contents) {
    std::string file = theApp.m_programDir;
    if (file.empty() || file.back() != '/') file += '/';
    file += "zukadoc3.chm";
    if (topic && *topic && !contents) {
        file += "::/";
        file += topic;
        file += ">mainwin";
    }
    (void)file;
    theApp.SetStatusText(kNoHelpViewer);
}
