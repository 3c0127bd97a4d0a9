// The grep dialog's folder list and drive list.
//
// Folder entries: two digits (the depth), "o" for the root and each folder on the current path or "c"
// for a subfolder of the current folder, then the name; the root entry is "00o/". The entries and the
// current path are process-wide and survive the dialog.
//
// Drive entries stand for the places a path can start from on Linux: "/", the home folder and the
// mounted volumes. Each is a type digit ("0" removable, "1" local, "2" network, "3" optical, "4"
// memory), the mount point, a blank and the name shown; the mount point is also kept apart.
#pragma once

#include <list>
#include <string>
#include <vector>

#include "platform/ui/dialogs/dialog.h"

class CGrepDlg;

// The entries of the path into *list: the index of the current folder, or -1 (list left alone) when
// the path is not absolute.
int BuildFolderList(const std::string& path, std::list<std::string>& list);
// The path an entry opens: for an "o" entry the names from the root down to it, for a "c" entry the
// current path and its name.
std::string FolderEntryPath(const std::list<std::string>& list, int index, const std::string& current);

extern std::list<std::string> g_folderEntries;
extern std::string g_folderCurrentPath;

class CFolderListBox : public CListBox {
public:
    // Remembers the path, rebuilds the entries, shows them and selects the current folder.
    void Fill(const std::string& path);
    // The entry opened (double click, Right arrow): the list rebuilt for its path, which is returned.
    std::string OpenEntry(int index);
    // A typed character: the first entry whose name begins with it (ASCII case-insensitive), when one
    // lies at or after the selection; -1 when none (the key then has the default handling).
    int EntryForChar(char c) const;
    // Owner drawing of one entry: the image by its kind and the name, indented by its depth.
    void DrawItem(DRAWITEMSTRUCT* dis) override;
};

struct DriveEntry {
    std::string text;        // the type digit, the mount point, a blank and the name
    std::string mountPoint;  // Shift-JIS
};

// The mounted volumes of a mountinfo text (the format of /proc/self/mountinfo) that hold files: pseudo
// file systems are left out. Mount points with escapes (\040 a blank) are decoded.
std::vector<DriveEntry> ParseMountInfo(const std::string& mountinfo);
// "/", the home folder and the volumes of /proc/self/mountinfo, each mount point once.
std::vector<DriveEntry> BuildDriveEntries();
// The entry whose mount point is the longest prefix (at a "/" boundary) of the path; -1 when none.
int DriveEntryForPath(const std::vector<DriveEntry>& entries, const std::string& path);

class CDriveComboBox : public CComboBox {
public:
    void Fill(const std::string& path);
    // The mount point of entry index; empty when out of range.
    std::string MountPointAt(int index) const;
    void DrawItem(DRAWITEMSTRUCT* dis) override;
    std::vector<DriveEntry> m_entries;
};
