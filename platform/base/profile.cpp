// The profile functions over the registry (profile.h): the profile key, and numbers and texts read and
// written in its sections.
#include "platform/base/profile.h"

#include <cstring>
#include <mutex>
#include <vector>

#include "platform/base/registry.h"

namespace {

// Turns a section and entry name into a registry value under the current user's hive. Each read or
// write builds the path from the shared profile key, opens the section for that one call, and
// closes it on return. The mutex guards only the key string and is released before the registry is
// called, so a changed key affects later calls and moves no stored values.
std::mutex g_keyMutex;
std::string g_profileKey = kDefaultProfileKey;

// A null or empty section means the profile key itself; "View" under the default key gives
// "Software\ZukaWorks\zuka12\View".
std::string sectionPath(const char* section) {
    std::lock_guard<std::mutex> lock(g_keyMutex);
    return section && *section ? g_profileKey + "\\" + section : g_profileKey;
}

// Closes the key it holds when it goes out of scope.
struct Key {
    HKEY key = nullptr;
    ~Key() {
        if (key) RegCloseKey(key);
    }
};

// Reads pass create as false, so asking for a missing section fails here instead of leaving an
// empty key behind.
bool openSection(const char* section, bool create, Key& out) {
    std::string path = sectionPath(section);
    LONG rc = create ? RegCreateKey(HKEY_CURRENT_USER, path.c_str(), &out.key)
                     : RegOpenKey(HKEY_CURRENT_USER, path.c_str(), &out.key);
    return rc == ERROR_SUCCESS;
}

}  // namespace

void SetProfileKey(const char* path) {
    std::lock_guard<std::mutex> lock(g_keyMutex);
    g_profileKey = path ? path : "";
}

std::string GetProfileKey() {
    std::lock_guard<std::mutex> lock(g_keyMutex);
    return g_profileKey;
}

UINT GetProfileInt(const char* section, const char* entry, int defaultValue) {
    Key key;
    if (!openSection(section, false, key)) return static_cast<UINT>(defaultValue);
    DWORD type = 0, value = 0, size = sizeof value;
    if (RegQueryValueEx(key.key, entry, nullptr, &type, reinterpret_cast<LPBYTE>(&value), &size) != ERROR_SUCCESS ||
        type != REG_DWORD || size != sizeof value)
        return static_cast<UINT>(defaultValue);
    // Negative numbers come back as their unsigned bit pattern: a stored -1 returns 4294967295
    // until the caller casts it to int.
    return value;
}

std::string GetProfileString(const char* section, const char* entry, const char* defaultValue) {
    std::string fallback = defaultValue ? defaultValue : "";
    Key key;
    if (!openSection(section, false, key)) return fallback;
    // Most values fit the first buffer, so most reads ask once; a longer one is asked again at its size.
    std::vector<BYTE> data(256, 0);
    // One byte is held back for a terminator. A 300-byte value does not fit in 255, so the call
    // sets size to 300 and the retry uses 301 bytes.
    DWORD type = 0, size = static_cast<DWORD>(data.size() - 1);
    LONG rc = RegQueryValueEx(key.key, entry, nullptr, &type, data.data(), &size);
    if (rc == ERROR_MORE_DATA) {
        data.assign(size + 1, 0);
        rc = RegQueryValueEx(key.key, entry, nullptr, &type, data.data(), &size);
    }
    if (rc != ERROR_SUCCESS || type != REG_SZ) return fallback;
    data.resize(size + 1);
    data[size] = 0;
    // Copying stops at the first NUL, so the stored terminator is not part of the result.
    return std::string(reinterpret_cast<const char*>(data.data()));
}

BOOL WriteProfileInt(const char* section, const char* entry, int value) {
    Key key;
    if (!openSection(section, true, key)) return FALSE;
    DWORD v = static_cast<DWORD>(value);
    return RegSetValueEx(key.key, entry, 0, REG_DWORD, reinterpret_cast<const BYTE*>(&v), sizeof v) == ERROR_SUCCESS;
}

BOOL WriteProfileString(const char* section, const char* entry, const char* value) {
    if (!value) {
        Key key;
        if (!openSection(section, false, key)) return TRUE;
        LONG rc = RegDeleteValue(key.key, entry);
        return rc == ERROR_SUCCESS || rc == ERROR_FILE_NOT_FOUND;
    }
    Key key;
    if (!openSection(section, true, key)) return FALSE;
    // The length counts the NUL, so "" is stored as one byte and remains an existing entry, unlike
    // null, which deletes it.
    return RegSetValueEx(key.key, entry, 0, REG_SZ, reinterpret_cast<const BYTE*>(value),
                         static_cast<DWORD>(std::strlen(value) + 1)) == ERROR_SUCCESS;
}
