// File association (see file_assoc.h): CZukaApp::AssociateFileType on the desktop's own database,
// the association dialog and the command and first-start offer that show it.
#include "zuka/app/dialogs/file_assoc.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <sstream>
#include <vector>

#include <QBuffer>
#include <QGuiApplication>

#include "platform/base/hooks.h"
#include "platform/base/named.h"
#include "platform/base/osboundary.h"
#include "platform/base/process.h"
#include "platform/ui/commands/cmdtarget.h"
#include "platform/ui/dialogs/ddx.h"
#include "zuka/app/app.h"
#include "zuka/app/frame/app_icon.h"
#include "zuka/app/main_frame.h"
#include "zuka/app/startup/app_internal.h"
#include "zuka/settings/file_path.h"

namespace {

using app_internal::AsciiLower;

constexpr const char* kKeyCreateFailed =
    "\x83\x4c\x81\x5b\x82\xcc\x8d\xec\x90\xac\x82\xc9\x8e\xb8\x94\x73\x82\xb5\x82\xdc\x82\xb5\x82\xbd\x81\x42" /* キーの作成に失敗しました。 */;
constexpr const char* kVerbDone = "verb = '%s' \x82\xc5" /* verb = '%s' で */;
constexpr const char* kAssociated =
    "\x8a\xd6\x98\x41\x95\x74\x82\xaf\x82\xf0\x8d\x73\x82\xa2\x82\xdc\x82\xb5\x82\xbd\x81\x42" /* 関連付けを行いました。 */;

// The user's folder of a kind: the XDG variable when it holds an absolute path, else $HOME + fallback.
std::string XdgFolder(const char* variable, const char* fallback) {
    const char* value = std::getenv(variable);
    if (value && value[0] == '/') return value;
    const char* home = std::getenv("HOME");
    if (!home || home[0] != '/') return std::string();
    return std::string(home) + fallback;
}

std::string XdgDataDirs() {
    const char* value = std::getenv("XDG_DATA_DIRS");
    return value && *value ? value : "/usr/local/share:/usr/share";
}

bool MakeFolders(const std::string& path) {
    std::string part;
    for (std::size_t i = 1; i <= path.size(); ++i) {
        if (i < path.size() && path[i] != '/') continue;
        part = path.substr(0, i);
        if (mkdir(part.c_str(), 0755) != 0 && errno != EEXIST) return false;
    }
    struct stat st {};
    return stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

// The whole file replaced: a unique file beside it, written, then renamed over it.
bool ReplaceFile(const std::string& path, const std::string& bytes) {
    const std::size_t slash = path.rfind('/');
    if (slash == std::string::npos || !MakeFolders(path.substr(0, slash))) return false;
    std::string temp = path + ".XXXXXX";
    int fd = mkostemp(temp.data(), O_CLOEXEC);
    if (fd < 0) return false;
    bool ok = fchmod(fd, 0644) == 0;
    for (std::size_t done = 0; ok && done < bytes.size();) {
        const ssize_t n = write(fd, bytes.data() + done, bytes.size() - done);
        if (n <= 0) ok = n < 0 && errno == EINTR;
        else done += static_cast<std::size_t>(n);
    }
    ok = close(fd) == 0 && ok;
    if (ok) ok = rename(temp.c_str(), path.c_str()) == 0;
    if (!ok) unlink(temp.c_str());
    return ok;
}

bool ReadWholeFile(const std::string& path, std::string& bytes) {
    std::ifstream in(path, std::ios::binary);
    if (!in) return false;
    std::ostringstream s;
    s << in.rdbuf();
    bytes = s.str();
    return true;
}

// Runs a tool of the desktop from its argument vector and waits for it; true when it exited with 0.
bool RunDesktopTool(const std::vector<std::string>& args) {
    ProcessOptions options;
    options.outputPath = "/dev/null";
    options.errorToOutput = true;
    HANDLE process = StartProcess(args, options);
    if (!process) return false;
    WaitForSingleObject(process, INFINITE);
    DWORD code = 1;
    const bool ok = GetExitCodeProcess(process, &code) && code == 0;
    CloseHandle(process);
    return ok;
}

bool EqualNoCase(const std::string& a, const std::string& b) {
    if (a.size() != b.size()) return false;
    for (std::size_t i = 0; i < a.size(); ++i)
        if (AsciiLower(a[i]) != AsciiLower(b[i])) return false;
    return true;
}

// Our own MIME type for an extension nobody knows: letters and digits kept, every other byte as
// "_xx", so that the name stays within what a MIME type may hold.
std::string OwnMimeType(const std::string& extensionOs) {
    static const char digits[] = "0123456789abcdef";
    std::string type = "application/x-zuka-";
    for (unsigned char c : extensionOs) {
        const char l = AsciiLower(static_cast<char>(c));
        if ((l >= 'a' && l <= 'z') || (l >= '0' && l <= '9')) {
            type += l;
        } else {
            type += '_';
            type += digits[c >> 4];
            type += digits[c & 15];
        }
    }
    return type;
}

std::string XmlEscaped(const std::string& text) {
    std::string out;
    for (char c : text) {
        switch (c) {
        case '&': out += "&amp;"; break;
        case '<': out += "&lt;"; break;
        case '>': out += "&gt;"; break;
        case '"': out += "&quot;"; break;
        default: out += c;
        }
    }
    return out;
}

// The package's file name part of a type: the type with '/' as '-'.
std::string PackageName(const std::string& type) {
    std::string name = type;
    for (char& c : name)
        if (c == '/') c = '-';
    return name;
}

// The MIME types a desktop entry lists, in order.
std::vector<std::string> ListedTypes(const std::string& entry) {
    std::vector<std::string> types;
    std::istringstream lines(entry);
    std::string line;
    bool main = false;
    while (std::getline(lines, line)) {
        if (!line.empty() && line[0] == '[') main = line == "[Desktop Entry]";
        if (!main || line.compare(0, 9, "MimeType=") != 0) continue;
        std::string item;
        for (std::size_t i = 9; i <= line.size(); ++i) {
            if (i == line.size() || line[i] == ';') {
                if (!item.empty()) types.push_back(item);
                item.clear();
            } else {
                item += line[i];
            }
        }
    }
    return types;
}

std::string DesktopEntryText(const std::string& exec, const std::string& printExec,
                             const std::vector<std::string>& types) {
    std::string text = "[Desktop Entry]\nType=Application\nName=Zuka\nComment=Text editor for Japanese text\n";
    text += "Icon=zuka\nExec=" + exec + "\nTerminal=false\nCategories=Utility;TextEditor;\nMimeType=";
    for (const std::string& t : types) text += t + ";";
    text += "\nActions=print;\n\n[Desktop Action print]\nName=Print\nExec=" + printExec + "\n";
    return text;
}

// The program's icon in the user's icon theme, at each size, under the name the desktop entry and the
// file types give.
bool InstallProgramIcon(const std::string& dataHome) {
    for (int size : kProgramIconSizes) {
        QByteArray png;
        QBuffer buffer(&png);
        buffer.open(QIODevice::WriteOnly);
        if (!ProgramIconImage(size).save(&buffer, "PNG")) return false;
        const std::string folder = dataHome + "/icons/hicolor/" + std::to_string(size) + "x" + std::to_string(size);
        if (!ReplaceFile(folder + "/apps/zuka.png", png.toStdString())) return false;
    }
    return true;
}

}  // namespace

// ---- Helpers -------------------------------------------------------------------------------------------

bool IsAssociableExtension(const std::string& extension) {
    if (extension.empty() || extension.size() > kFileAssocExtensionMax) return false;
    for (unsigned char c : extension)
        if (c <= ' ' || c == 0x7f || c == '/' || c == '*' || c == '?' || c == '[') return false;
    return true;
}

std::string SharedMimeTypeOf(const std::string& extensionOs, const std::string& dataHome, const std::string& dataDirs) {
    const std::string glob = "*." + extensionOs;
    std::vector<std::string> folders;
    if (!dataHome.empty()) folders.push_back(dataHome);
    std::string dir;
    for (std::size_t i = 0; i <= dataDirs.size(); ++i) {
        if (i == dataDirs.size() || dataDirs[i] == ':') {
            if (!dir.empty() && dir[0] == '/') folders.push_back(dir);
            dir.clear();
        } else {
            dir += dataDirs[i];
        }
    }
    // The highest weight wins; at equal weights a glob that matches in case beats one that matches
    // only without case ("*.c" over "*.C").
    std::string best;
    int bestWeight = -1;
    bool bestExact = false;
    for (const std::string& folder : folders) {
        std::ifstream in(folder + "/mime/globs2");
        std::string line;
        while (std::getline(in, line)) {
            if (line.empty() || line[0] == '#') continue;
            // weight:type:glob[:flags]
            const std::size_t a = line.find(':');
            const std::size_t b = a == std::string::npos ? a : line.find(':', a + 1);
            if (b == std::string::npos) continue;
            const std::size_t c = line.find(':', b + 1);
            const std::string pattern = line.substr(b + 1, c == std::string::npos ? std::string::npos : c - b - 1);
            const bool caseSensitive = c != std::string::npos && line.find("cs", c + 1) != std::string::npos;
            const bool exact = pattern == glob;
            if (!exact && (caseSensitive || !EqualNoCase(pattern, glob))) continue;
            const int weight = std::atoi(line.substr(0, a).c_str());
            if (weight > bestWeight || (weight == bestWeight && exact && !bestExact)) {
                bestWeight = weight;
                bestExact = exact;
                best = line.substr(a + 1, b - a - 1);
            }
        }
    }
    return best;
}

bool DesktopExecValue(const std::string& programOs, const std::string& arguments, std::string& value) {
    // Inside the quotes '"', '`', '$' and '\' take a backslash; the entry's string rules then double
    // every backslash, and a literal '%' is "%%".
    std::string quoted = "\"";
    for (unsigned char c : programOs) {
        if (c < ' ' || c == 0x7f) return false;
        if (c == '"' || c == '`' || c == '$' || c == '\\') quoted += '\\';
        quoted += static_cast<char>(c);
    }
    quoted += '"';
    value.clear();
    for (char c : quoted) {
        if (c == '\\') value += "\\\\";
        else if (c == '%') value += "%%";
        else value += c;
    }
    if (!arguments.empty()) value += " " + arguments;
    return true;
}

// ---- The dialog ---------------------------------------------------------------------------------------

CFileAssocDlg::CFileAssocDlg(CWnd* parent) : CDialog(g_fileAssocDialogTemplate, parent) {}

void CFileAssocDlg::DoDataExchange(CDataExchange* dx) {
    for (int r = 0; r < kFileAssocRowCount; ++r) {
        DDX_Check(dx, kFileAssocRows[r].openBox, m_box[r][0]);
        DDX_Check(dx, kFileAssocRows[r].editBox, m_box[r][1]);
        DDX_Check(dx, kFileAssocRows[r].printBox, m_box[r][2]);
    }
    DDX_Check(dx, kFileAssocIconBox, m_setIcon);
}

// ---- CZukaApp --------------------------------------------------------------------------------------------

BOOL CZukaApp::AssociateFileType(const char* extension, const char* verb, const char* params, BOOL quiet,
                                 BOOL setIcon) {
    const std::string e = extension ? extension : "";
    const std::string v = verb ? verb : "";
    if (e.empty() || e.size() > kFileAssocExtensionMax) return FALSE;
    auto fail = [] {
        AfxMessageBox(kKeyCreateFailed, MB_OK | MB_ICONEXCLAMATION);
        return FALSE;
    };
    // The extension reaches file names and globs: one that would change what they name is refused.
    std::string eOs;
    if (!IsAssociableExtension(e) || !SjisToOs(e, eOs)) return fail();
    const std::string dataHome = XdgFolder("XDG_DATA_HOME", "/.local/share");
    if (dataHome.empty()) return fail();
    char module[4096];
    std::string programOs;
    if (GetModuleFileName(nullptr, module, sizeof module) == 0 || !SjisToOs(module, programOs)) return fail();

    // The file type: the database's, or a package of our own that names one ("E file").
    const bool isOpen = v == "open";
    std::string type = SharedMimeTypeOf(eOs, dataHome, XdgDataDirs());
    std::string package;
    if (type.empty()) {
        type = OwnMimeType(eOs);
        package = "  <mime-type type=\"" + XmlEscaped(type) + "\">\n    <comment>" + XmlEscaped(eOs) +
                  " file</comment>\n    <glob pattern=\"" + XmlEscaped("*." + eOs) + "\"/>\n";
    }
    // The program's icon for the type.
    if (isOpen && setIcon) {
        if (package.empty()) package = "  <mime-type type=\"" + XmlEscaped(type) + "\">\n";
        package += "    <icon name=\"zuka\"/>\n";
    }
    if (!package.empty()) {
        const std::string mime = dataHome + "/mime";
        const std::string text = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
                                 "<mime-info xmlns=\"http://www.freedesktop.org/standards/shared-mime-info\">\n" +
                                 package + "  </mime-type>\n</mime-info>\n";
        if (!ReplaceFile(mime + "/packages/zuka-" + PackageName(type) + ".xml", text) ||
            !RunDesktopTool({"update-mime-database", mime}))
            return fail();
    }

    // The desktop entry: the program for every listed type, the verb's command among its actions.
    std::string exec, printExec;
    const std::string extra = params && *params ? std::string(params) + " " : std::string();
    const bool isPrint = v == "print";
    if (!DesktopExecValue(programOs, (isPrint ? std::string() : extra) + "%f", exec) ||
        !DesktopExecValue(programOs, (isPrint && !extra.empty() ? extra : std::string("-p ")) + "%f", printExec))
        return fail();
    const std::string entryPath = dataHome + "/applications/" + kDesktopEntryName;
    std::string old;
    std::vector<std::string> types;
    if (ReadWholeFile(entryPath, old)) types = ListedTypes(old);
    bool listed = false;
    for (const std::string& t : types) listed = listed || t == type;
    if (!listed) types.push_back(type);
    if (!InstallProgramIcon(dataHome) || !ReplaceFile(entryPath, DesktopEntryText(exec, printExec, types)))
        return fail();
    if (isOpen && !RunDesktopTool({"xdg-mime", "default", kDesktopEntryName, type})) return fail();

    if (!quiet) {
        std::string text;
        if (!isOpen) {
            char buffer[256];
            std::snprintf(buffer, sizeof buffer, kVerbDone, v.substr(0, 64).c_str());
            text = buffer;
        }
        AfxMessageBox((text + kAssociated).c_str(), MB_OK);
    }
    return TRUE;
}

BOOL CZukaApp::AssociateFileTypeQuiet(const char* extension, const char* verb, const char* params, BOOL setIcon) {
    return AssociateFileType(extension, verb, params, TRUE, setIcon);
}

void CZukaApp::OfferFileAssociation() {
    CFileAssocDlg dlg(m_pMainWnd);
    for (int r = 0; r < kFileAssocRowCount; ++r) dlg.m_box[r][kFileAssocRows[r].ticked] = 1;
    if (dlg.DoModal() != IDOK) return;
    for (int r = 0; r < kFileAssocRowCount; ++r) {
        const char* e = kFileAssocRows[r].extension;
        if (dlg.m_box[r][0]) AssociateFileTypeQuiet(e, "open", nullptr, dlg.m_setIcon ? TRUE : FALSE);
        if (dlg.m_box[r][1]) AssociateFileTypeQuiet(e, "edit", nullptr, TRUE);
        if (dlg.m_box[r][2]) AssociateFileTypeQuiet(e, "print", "-p", TRUE);
    }
}

void CZukaApp::OnFileAssociation() { OfferFileAssociation(); }

bool CZukaApp::StartupDialogsWanted() {
    // A start that only prints ends when its job ends: no dialog of the start may hold it up.
    if (theApp.m_cmdInfo.flags & kCmdLinePrint) return false;
    // A run that measures the start or drives the program from outside has nobody to answer a
    // dialog of the first start.
    const char* quiet = std::getenv("ZUKA_NO_STARTUP_DIALOGS");
    if (quiet && *quiet && std::strcmp(quiet, "0") != 0) return false;
    if (std::getenv("ZUKA_EXIT_AFTER_FIRST_PAINT")) return false;
    // Nobody sees a window drawn offscreen, so nobody would close the dialog: the start-up commands
    // would run, and wait, inside its loop. Only a run that asks for the dialogs by name gets them there.
    if (!quiet && QGuiApplication::platformName() == QLatin1String("offscreen")) return false;
    return true;
}

// ---- The drop menu's command -----------------------------------------------------------------------------

std::string CMainFrame::DroppedExtension() const {
    const std::vector<std::string>& files = m_droppedFiles;
    if (files.size() != 1) return std::string();
    std::string name;
    GetFileNamePart(name, files.front().c_str());
    const std::size_t dot = name.rfind('.');
    return dot == std::string::npos ? std::string() : name.substr(dot + 1);
}

void CMainFrame::OnDropAssociate() {
    const std::string extension = DroppedExtension();
    if (extension.empty()) return;
    m_droppedFiles.clear();
    m_pDropView = nullptr;
    const bool bat = EqualNoCase(extension, "bat");
    theApp.AssociateFileType(extension.c_str(), bat ? "edit" : "open", nullptr, FALSE, TRUE);
}

void CMainFrame::OnUpdateDropAssociate(CCmdUI* cmdUI) { cmdUI->Enable(!DroppedExtension().empty()); }
