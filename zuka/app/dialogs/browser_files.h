// Opening the local file a running web browser shows (commands 32870 and 32877): the browser's
// top-level windows are looked at through their class names and window texts, the text of the
// address box is turned from a "file:///" address into a path, and the first path that names an
// existing file opens. Nothing is sent to the browser.
//
// Only platform/ui's own top-level windows can be looked at on this system, and no browser is among
// them: each command then says that the browser does not seem to run.
#pragma once

#include <functional>
#include <string>
#include <vector>

#include "platform/base/types.h"

inline constexpr UINT kIdNetscapeFile = 32870;
inline constexpr UINT kIdExplorerFile = 32877;
// The size of the buffer an address box's text is read into.
inline constexpr std::size_t kBrowserTextMax = 512;

// One window as the walk sees it: its class name, its text, whether it is visible, its children in
// order.
struct BrowserWindow {
    std::string className;
    std::string text;
    bool visible = true;
    std::vector<BrowserWindow> children;
};

// A "file:///" address rewritten in place as the path it names: "file:///p#f" gives "/p" (the
// fragment dropped, no %-escape decoded); any other text stays as it is.
void FileUrlToPath(std::string& text);
// The text is not empty and names an existing file or folder.
BOOL IsExistingPath(const char* text);
// No entry of the list equals the text byte for byte.
BOOL IsNewPath(const std::vector<std::string>& list, const char* text);

// The first local file of the browser's windows (top-level windows in Z order, top first); FALSE
// when there is none. `running` tells whether a window of that browser was found at all.
BOOL FindNetscapeLocalFile(const std::vector<BrowserWindow>& topLevel, std::string& result, bool& running);
BOOL FindExplorerLocalFile(const std::vector<BrowserWindow>& topLevel, std::string& result, bool& running);

// The top-level windows of platform/ui, top first; tests put their own windows here.
std::function<std::vector<BrowserWindow>()>& BrowserWindowSource();
