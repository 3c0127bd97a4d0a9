// The folder list and the drive list of the grep dialog: their entries, drawing and choices.
#include <algorithm>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <sstream>

#include "platform/base/hooks.h"
#include "platform/base/osboundary.h"
#include "platform/ui/paint/dc.h"
#include "zuka/search/folder_list.h"
#include "zuka/search/search_internal.h"

// Builds the entries of two owner-drawn lists, one showing a folder path with its subfolders and
// the other the mounted volumes. An entry packs its drawing data in front of its text: two depth
// digits and a kind letter for folders, one type digit for drives. The folder box keeps its
// entries and current path in these two process-wide variables, which Fill replaces together and
// which OpenEntry, EntryForChar and DrawItem read by item index. The drive box keeps its own
// entries, gathered from the mount table by BuildDriveEntries. Names and paths are held as
// Shift-JIS once they reach an entry.
std::list<std::string> g_folderEntries;
std::string g_folderCurrentPath;

namespace {

using search_internal::IsLead;

// Case-insensitive for single-byte letters only; a double-byte character compares as its two bytes.
bool LessIgnoringCase(const std::string& a, const std::string& b) {
    size_t i = 0;
    while (i < a.size() && i < b.size()) {
        unsigned char x = static_cast<unsigned char>(a[i]), y = static_cast<unsigned char>(b[i]);
        // The lead test comes before the case folding, so that a double-byte character is left
        // unchanged.
        const bool lead = IsLead(x);
        if (!lead && x >= 'A' && x <= 'Z') x = static_cast<unsigned char>(x + 32);
        if (!IsLead(y) && y >= 'A' && y <= 'Z') y = static_cast<unsigned char>(y + 32);
        if (x != y) return x < y;
        ++i;
        if (lead && i < a.size() && i < b.size()) {
            // The trail byte is compared raw, because folding it as a letter could make two
            // different characters equal.
            if (a[i] != b[i]) return static_cast<unsigned char>(a[i]) < static_cast<unsigned char>(b[i]);
            ++i;
        }
    }
    // One name is a prefix of the other here, so the shorter sorts first. Equal names give false,
    // as the sort requires.
    return a.size() - i < b.size() - i;
}

// Entry(2, 'o', "src") gives "02osrc". The remainder by 100 keeps the prefix at three characters,
// which the readers rely on when they cut the name at offset 3.
std::string Entry(int depth, char kind, const std::string& name) {
    char prefix[16];
    std::snprintf(prefix, sizeof prefix, "%02d%c", depth % 100, kind);
    return prefix + name;
}

// "02osrc" gives 0 * 10 + 2 = 2; an entry too short to hold both digits counts as depth 0.
int DepthOf(const std::string& entry) {
    return entry.size() >= 2 ? (entry[0] - '0') * 10 + (entry[1] - '0') : 0;
}

// A small folder picture: open ("o", the path) or closed ("c", a subfolder).
void DrawFolderImage(CDC* dc, int x, int y, bool open) {
    const COLORREF edge = RGB(128, 96, 0), face = open ? RGB(255, 224, 96) : RGB(240, 200, 64);
    dc->FillSolidRect(x + 1, y + 2, 6, 2, face);
    dc->FillSolidRect(x + 1, y + 4, 14, 10, edge);
    dc->FillSolidRect(x + 2, y + 5, 12, 8, face);
    if (open) dc->FillSolidRect(x + 4, y + 8, 11, 5, RGB(255, 240, 160));
}

// A small drive picture by type digit.
void DrawDriveImage(CDC* dc, int x, int y, char type) {
    static constexpr COLORREF kFaces[] = {RGB(96, 160, 96), RGB(160, 160, 160), RGB(96, 128, 200),
                                          RGB(200, 200, 230), RGB(200, 120, 120)};
    // An unknown type digit is drawn with the face of type 1.
    const int t = type >= '0' && type <= '4' ? type - '0' : 1;
    dc->FillSolidRect(x + 1, y + 4, 14, 8, RGB(64, 64, 64));
    dc->FillSolidRect(x + 2, y + 5, 12, 6, kFaces[t]);
    dc->FillSolidRect(x + 11, y + 9, 2, 1, RGB(0, 200, 0));
}

// The mount table writes special characters as a backslash and three octal digits: "\040" becomes
// 0 * 64 + 4 * 8 + 0 = 32, a space. A first digit of at most 3 keeps the value within a byte. A
// backslash with fewer than three characters after it is copied as it stands.
std::string DecodeMountField(const std::string& field) {
    std::string out;
    for (size_t i = 0; i < field.size(); ++i) {
        if (field[i] == '\\' && i + 3 < field.size() && field[i + 1] >= '0' && field[i + 1] <= '3') {
            out += static_cast<char>((field[i + 1] - '0') * 64 + (field[i + 2] - '0') * 8 + (field[i + 3] - '0'));
            i += 3;
        } else {
            out += field[i];
        }
    }
    return out;
}

// The match must end at a path boundary: "/media" covers "/media" and "/media/usb" but not
// "/mediax". The root needs its own case because its name already ends in the slash that the
// general test looks for after the folder.
bool StartsWithFolder(const std::string& path, const std::string& folder) {
    if (folder == "/") return !path.empty() && path[0] == '/';
    return path.compare(0, folder.size(), folder) == 0 && (path.size() == folder.size() || path[folder.size()] == '/');
}

}  // namespace

// Returns the index of the entry for the path itself, or -1 with the list untouched if the path is
// not absolute. For "/usr/lib" the list starts "00o/", "01ousr", "02olib" and the result is 2; the
// subfolders follow at depth 3.
int BuildFolderList(const std::string& path, std::list<std::string>& list) {
    if (path.empty() || path[0] != '/') return -1;
    list.clear();
    list.push_back("00o/");
    int index = 0;
    size_t i = 1;
    while (i <= path.size()) {
        size_t j = path.find('/', i);
        if (j == std::string::npos) j = path.size();
        // Empty parts from doubled or trailing slashes add no entry, so the depth and the list
        // index stay equal along the path.
        if (j > i) list.push_back(Entry(++index, 'o', path.substr(i, j - i)));
        i = j + 1;
    }
    std::vector<DirEntry> entries;
    std::vector<std::string> subfolders;
    // A folder that cannot be read still gets its path entries, just without subfolders. Names
    // starting with a dot are left out.
    if (ListDirectory(path, entries))
        for (const DirEntry& e : entries)
            if (e.isDirectory && !e.name.empty() && e.name[0] != '.') subfolders.push_back(e.name);
    std::stable_sort(subfolders.begin(), subfolders.end(), LessIgnoringCase);
    for (const std::string& name : subfolders) list.push_back(Entry(index + 1, 'c', name));
    return index;
}

// An index outside the list falls back to the current path. A closed entry holds just its own name
// and is joined to the current path, so the list and that path must belong together.
std::string FolderEntryPath(const std::list<std::string>& list, int index, const std::string& current) {
    if (index < 0 || index >= static_cast<int>(list.size())) return current;
    auto it = std::next(list.begin(), index);
    if (it->size() < 3) return current;
    if ((*it)[2] == 'c') {
        std::string path = current;
        if (path.empty() || path.back() != '/') path += '/';
        return path + it->substr(3);
    }
    std::string path;
    // An open entry is rebuilt from the root down: in the list for "/usr/lib", index 2 passes
    // through "/" and "/usr" to "/usr/lib". The open entries stand first in the list, so no
    // subfolder gets into the path.
    for (auto e = list.begin();; ++e) {
        if (!path.empty() && path.back() != '/') path += '/';
        path += e->substr(3);
        if (e == it) break;
    }
    return path;
}

// ---- The folder list --------------------------------------------------------------------------------

void CFolderListBox::Fill(const std::string& path) {
    // Building into a local list leaves the box and the shared state as they were when the path is
    // refused.
    std::list<std::string> entries;
    const int current = BuildFolderList(path, entries);
    if (current < 0) return;
    g_folderCurrentPath = path;
    // The entries are in place before items are added, because DrawItem looks them up by item
    // index.
    g_folderEntries = std::move(entries);
    ResetContent();
    int i = 0;
    for (const std::string& e : g_folderEntries) {
        // The list shows the tree by indentation; the entry itself stays in the process-wide list.
        const int item = AddString((std::string(static_cast<size_t>(DepthOf(e)) * 2, ' ') + e.substr(3)).c_str());
        SetItemData(item, static_cast<DWORD_PTR>(i++));
    }
    SetCurSel(current);
}

std::string CFolderListBox::OpenEntry(int index) {
    // The path is worked out before Fill replaces the entries and the current path it is derived
    // from.
    const std::string path = FolderEntryPath(g_folderEntries, index, g_folderCurrentPath);
    Fill(path);
    return path;
}

int CFolderListBox::EntryForChar(char c) const {
    auto lower = [](char x) { return x >= 'A' && x <= 'Z' ? static_cast<char>(x + 32) : x; };
    // With no selection the index is negative, which counts as the first entry here.
    const int from = std::max(GetCurSel(), 0);
    int first = -1, i = 0;
    bool later = false;
    for (const std::string& e : g_folderEntries) {
        if (e.size() > 3 && lower(e[3]) == lower(c)) {
            if (first < 0) first = i;
            if (i >= from) later = true;
        }
        ++i;
    }
    return later ? first : -1;
}

void CFolderListBox::DrawItem(DRAWITEMSTRUCT* dis) {
    // For an empty box the item id is -1, which as an unsigned value lies beyond the list and is
    // rejected here too.
    if (!dis || dis->itemID >= g_folderEntries.size()) return;
    const std::string& e = *std::next(g_folderEntries.begin(), dis->itemID);
    if (e.size() < 4) return;
    CDC* dc = CDC::FromHandle(dis->hDC);
    const RECT& r = dis->rcItem;
    const bool selected = (dis->itemState & ODS_SELECTED) != 0;
    dc->FillSolidRect(&r, GetSysColor(selected ? COLOR_ACTIVECAPTION
                                               : (IsWindowEnabled() ? COLOR_WINDOW : COLOR_BTNFACE)));
    dc->SetTextColor(GetSysColor(selected ? COLOR_WINDOW : COLOR_WINDOWTEXT));
    dc->SetBkMode(TRANSPARENT);
    // Depth moves the picture by 10 pixels a level: at depth 2 it starts 20 pixels in and the name
    // 40.
    const int x = r.left + DepthOf(e) * 10;
    DrawFolderImage(dc, x, r.top + 2, e[2] == 'o');
    dc->TextOut(x + 20, r.top + 2, e.c_str() + 3, static_cast<int>(e.size() - 3));
}

// ---- The drive list ---------------------------------------------------------------------------------

std::vector<DriveEntry> ParseMountInfo(const std::string& mountinfo) {
    // File systems that hold no files of the user's.
    static constexpr const char* kPseudo[] = {
        "proc", "sysfs", "cgroup", "cgroup2", "devpts", "devtmpfs", "securityfs", "debugfs", "tracefs",
        "pstore", "bpf", "mqueue", "hugetlbfs", "configfs", "fusectl", "binfmt_misc", "autofs", "efivarfs",
        "rpc_pipefs", "nsfs", "selinuxfs", "fuse.gvfsd-fuse", "fuse.portal", "squashfs"};
    static constexpr const char* kNetwork[] = {"nfs", "nfs4", "cifs", "smb3", "smbfs", "fuse.sshfs",
                                               "9p", "afs", "ceph", "glusterfs", "fuse.rclone"};
    static constexpr const char* kOptical[] = {"iso9660", "udf"};
    static constexpr const char* kMemory[] = {"tmpfs", "ramfs"};
    auto in = [](const auto& table, const std::string& type) {
        return std::any_of(std::begin(table), std::end(table), [&](const char* t) { return type == t; });
    };
    std::vector<DriveEntry> out;
    std::istringstream lines(mountinfo);
    for (std::string line; std::getline(lines, line);) {
        std::istringstream fields(line);
        std::vector<std::string> f;
        for (std::string w; fields >> w;) f.push_back(w);
        // The number of optional fields before the dash varies, so type and source are found from
        // the dash and not by a fixed index. Lines without both of them are skipped.
        const auto dash = std::find(f.begin(), f.end(), "-");
        if (f.size() < 5 || dash == f.end() || std::distance(dash, f.end()) < 3) continue;
        const std::string type = *(dash + 1);
        const std::string source = DecodeMountField(*(dash + 2));
        const std::string mountPoint = DecodeMountField(f[4]);
        if (in(kPseudo, type)) continue;
        // The system's own mounts under these folders are not places to grep.
        const bool removable = StartsWithFolder(mountPoint, "/media") || StartsWithFolder(mountPoint, "/run/media");
        // The removable test goes first because "/run/media" lies under "/run", which is otherwise
        // left out.
        if (!removable && (StartsWithFolder(mountPoint, "/proc") || StartsWithFolder(mountPoint, "/sys") ||
                           StartsWithFolder(mountPoint, "/dev") || StartsWithFolder(mountPoint, "/run")))
            continue;
        char digit = '1';
        // The file system type outranks the location, so a network share mounted under "/media"
        // gets 2 and not 0.
        if (in(kNetwork, type)) digit = '2';
        else if (in(kOptical, type)) digit = '3';
        else if (in(kMemory, type)) digit = '4';
        else if (removable) digit = '0';
        std::string sjisPoint, sjisSource;
        // A mount point that cannot be converted is dropped, since it serves as a path; the source
        // is just a label, so the type can stand in for it.
        if (!OsToSjis(mountPoint, sjisPoint)) continue;
        if (!OsToSjis(source, sjisSource)) sjisSource = type;
        // When several mounts share one mount point, the first line read is kept.
        if (std::any_of(out.begin(), out.end(), [&](const DriveEntry& d) { return d.mountPoint == sjisPoint; }))
            continue;
        out.push_back({std::string(1, digit) + sjisPoint + " " + sjisSource, sjisPoint});
    }
    return out;
}

// Puts the root first, the home folder second and the other volumes after them in table order. If
// the mount table cannot be read, the volume list is empty and the root entry below is made up.
std::vector<DriveEntry> BuildDriveEntries() {
    std::ifstream file("/proc/self/mountinfo");
    std::stringstream text;
    text << file.rdbuf();
    const std::vector<DriveEntry> volumes = ParseMountInfo(text.str());
    std::vector<DriveEntry> out;
    auto add = [&](const DriveEntry& e) {
        // Duplicates are dropped by mount point, so the final loop can pass the whole volume list
        // without repeating the root. A home folder that is itself a mount point keeps its "home"
        // label.
        if (std::none_of(out.begin(), out.end(), [&](const DriveEntry& d) { return d.mountPoint == e.mountPoint; }))
            out.push_back(e);
    };
    const auto root = std::find_if(volumes.begin(), volumes.end(), [](const DriveEntry& d) { return d.mountPoint == "/"; });
    add(root != volumes.end() ? *root : DriveEntry{"1/ /", "/"});
    std::string home;
    if (GetEnvironmentSjis("HOME", home) && !home.empty() && home[0] == '/') {
        while (home.size() > 1 && home.back() == '/') home.pop_back();
        add({"1" + home + " home", home});
    }
    for (const DriveEntry& e : volumes) add(e);
    return out;
}

int DriveEntryForPath(const std::vector<DriveEntry>& entries, const std::string& path) {
    int best = -1;
    size_t bestLength = 0;
    for (size_t i = 0; i < entries.size(); ++i) {
        const std::string& mp = entries[i].mountPoint;
        // The longest matching mount point wins: with "/" and "/home" in the list, "/home/src"
        // selects "/home". The result is -1 if nothing matches.
        if (StartsWithFolder(path, mp) && (best < 0 || mp.size() > bestLength)) {
            best = static_cast<int>(i);
            bestLength = mp.size();
        }
    }
    return best;
}

void CDriveComboBox::Fill(const std::string& path) {
    m_entries = BuildDriveEntries();
    ResetContent();
    for (size_t i = 0; i < m_entries.size(); ++i) {
        // The leading type digit is for DrawItem, so the item text starts one character later.
        const int item = AddString(m_entries[i].text.c_str() + 1);
        SetItemData(item, static_cast<DWORD_PTR>(i));
    }
    // An index of -1 leaves the combo without a selection.
    SetCurSel(DriveEntryForPath(m_entries, path));
}

// An index outside the entries, such as the -1 of an empty selection, gives an empty string.
std::string CDriveComboBox::MountPointAt(int index) const {
    return index >= 0 && index < static_cast<int>(m_entries.size()) ? m_entries[static_cast<size_t>(index)].mountPoint
                                                                    : std::string();
}

void CDriveComboBox::DrawItem(DRAWITEMSTRUCT* dis) {
    if (!dis || dis->itemID >= m_entries.size()) return;
    const std::string& e = m_entries[dis->itemID].text;
    // The digit picks the drive picture, so an entry without a valid one is not drawn.
    if (e.empty() || e[0] < '0' || e[0] > '4') return;
    CDC* dc = CDC::FromHandle(dis->hDC);
    const RECT& r = dis->rcItem;
    const bool selected = (dis->itemState & ODS_SELECTED) != 0;
    dc->FillSolidRect(&r, GetSysColor(selected ? COLOR_ACTIVECAPTION : COLOR_WINDOW));
    dc->SetTextColor(GetSysColor(selected ? COLOR_WINDOW : COLOR_WINDOWTEXT));
    dc->SetBkMode(TRANSPARENT);
    DrawDriveImage(dc, r.left + 2, r.top + 1, e[0]);
    dc->TextOut(r.left + 22, r.top + 1, e.c_str() + 1, static_cast<int>(e.size() - 1));
}
