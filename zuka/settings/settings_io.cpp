// The settings readers' and writers' shared ground (settings_io.h): whole files read and written with
// their failures reported, registry values read and set, numbers parsed, and "name = value" lines.
#include "zuka/settings/settings_io.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <vector>

#include "platform/base/hooks.h"
#include "platform/base/osboundary.h"
#include "platform/base/registry.h"
#include "zuka/settings/app_options.h"

// Moves settings between files, registry values and text lines, signalling failure by a false
// return so that the caller decides whether to show a message. WriteWholeFile goes through
// WriteAll and CloseAfter, which keep errno at the first failure; the caller hands it to
// ReportCantWrite before another call changes it. AppendValueLine and FindStringValue are a pair:
// the '~' one puts before a name is what the other looks up first.
void ReportCantOpen(const std::string& path) {
    const std::string text = "can't open '" + path + "'";
    AfxMessageBox(text.c_str());
}

void ReportCantWrite(const std::string& path, int err) {
    std::string text = "can't write '" + path + "'";
    // Error 0 or a number the system has no wording for leaves out the bracketed reason.
    if (const char* reason = err ? strerrordesc_np(err) : nullptr) text.append(" (").append(reason).append(")");
    AfxMessageBox(text.c_str());
}

// Appends to text without clearing it, so a read that fails midway leaves the bytes already read
// there.
bool ReadWholeFile(const std::string& path, std::string& text) {
    const int fd = OpenFile(path, O_RDONLY);
    if (fd < 0) return false;
    char buffer[65536];
    bool ok = true;
    for (;;) {
        const ssize_t got = read(fd, buffer, sizeof buffer);
        if (got < 0 && errno == EINTR) continue;
        if (got <= 0) {
            ok = got == 0;
            break;
        }
        text.append(buffer, static_cast<std::size_t>(got));
    }
    close(fd);
    return ok;
}

namespace {

bool WriteAll(int fd, const std::string& bytes) {
    for (std::size_t done = 0; done < bytes.size();) {
        const ssize_t put = write(fd, bytes.data() + done, bytes.size() - done);
        if (put < 0 && errno == EINTR) continue;
        if (put < 0) return false;
        // A write that makes no progress would loop forever; it sets no errno, so one is supplied
        // for the caller.
        if (put == 0) {
            errno = EIO;
            return false;
        }
        done += static_cast<std::size_t>(put);
    }
    return true;
}

// Closes the descriptor; false with errno set when the write before it or the close failed.
bool CloseAfter(int fd, bool ok) {
    // A close after a failed write may overwrite errno, and the write's error is the one to
    // report.
    const int saved = errno;
    const bool closed = close(fd) == 0;
    if (!ok) errno = saved;
    return ok && closed;
}

}  // namespace

bool WriteWholeFile(const std::string& path, const std::string& bytes) {
    std::string os;
    if (!SjisToOs(path, os)) {
        errno = EILSEQ;
        return false;
    }
    struct stat st;
    const bool exists = lstat(os.c_str(), &st) == 0;
    // A rename would replace the link itself or detach this name from its other hard links.
    // Devices and pipes must not be replaced by a regular file either.
    if (exists && (S_ISLNK(st.st_mode) || st.st_nlink > 1 || !S_ISREG(st.st_mode))) {
        const int fd = OpenFile(path, O_WRONLY | O_CREAT | O_TRUNC);
        if (fd < 0) return false;
        return CloseAfter(fd, WriteAll(fd, bytes));
    }
    // The same folder means the same file system, which rename needs to replace the file in one
    // step.
    std::string temp = os + ".XXXXXX";
    const int fd = mkostemp(temp.data(), O_CLOEXEC);
    if (fd < 0) return false;
    // The file's own permission bits, or for a new one what the umask leaves of 0666.
    mode_t mode = 0;
    if (exists) {
        mode = st.st_mode & 07777;
    } else {
        // The umask can be read only by setting it, so it is put back at once. With 022 a new file
        // gets 0644.
        const mode_t mask = umask(0);
        umask(mask);
        mode = 0666 & ~mask;
    }
    // The data is synced before the rename, so that a crash cannot leave the name on a file whose
    // bytes never reached the disk.
    bool ok = fchmod(fd, mode) == 0 && WriteAll(fd, bytes) && fsync(fd) == 0;
    ok = CloseAfter(fd, ok) && rename(temp.c_str(), os.c_str()) == 0;
    if (!ok) {
        const int saved = errno;
        unlink(temp.c_str());
        errno = saved;
        return false;
    }
    // The rename made durable; the file itself already is.
    const std::size_t slash = os.rfind('/');
    const std::string folder = slash == std::string::npos ? "." : slash == 0 ? "/" : os.substr(0, slash);
    // A failure here is ignored, since the new file is already in place.
    if (const int dir = open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC); dir >= 0) {
        fsync(dir);
        close(dir);
    }
    return true;
}

bool QueryString(HKEY key, const char* name, std::string& out) {
    DWORD size = 0;
    if (RegQueryValueEx(key, name, nullptr, nullptr, nullptr, &size) != ERROR_SUCCESS) return false;
    std::vector<BYTE> data;
    for (;;) {
        // The extra byte leaves room for a NUL when the stored data has none.
        data.resize(size + 1);
        DWORD got = size;
        const LONG rc = RegQueryValueEx(key, name, nullptr, nullptr, data.data(), &got);
        if (rc == ERROR_MORE_DATA) {  // written by another instance meanwhile
            size = got;
            continue;
        }
        if (rc != ERROR_SUCCESS) return false;
        data[got] = 0;
        out.assign(reinterpret_cast<const char*>(data.data()));
        return true;
    }
}

bool QueryDword(HKEY key, const char* name, DWORD& value) {
    DWORD stored = 0;
    // Read into a local, so that value keeps what the caller put there when the query fails.
    DWORD size = sizeof stored;
    if (RegQueryValueEx(key, name, nullptr, nullptr, reinterpret_cast<BYTE*>(&stored), &size) != ERROR_SUCCESS)
        return false;
    value = stored;
    return true;
}

bool SetString(HKEY key, const char* name, const std::string& text) {
    return RegSetValueEx(key, name, 0, REG_SZ, reinterpret_cast<const BYTE*>(text.c_str()),
                         static_cast<DWORD>(text.size() + 1)) == ERROR_SUCCESS;
}

bool SetDword(HKEY key, const char* name, DWORD value) {
    return RegSetValueEx(key, name, 0, REG_DWORD, reinterpret_cast<const BYTE*>(&value), sizeof value) ==
           ERROR_SUCCESS;
}

std::string NumberedName(const char* stem, int n) { return stem + std::to_string(n); }

DWORD ParseNumber(const std::string& text) {
    std::size_t i = 0;
    while (i < text.size() && (text[i] == ' ' || text[i] == '\t')) ++i;
    bool negative = false;
    if (i < text.size() && (text[i] == '-' || text[i] == '+')) negative = text[i++] == '-';
    DWORD value = 0;
    // Unsigned arithmetic wraps: "4294967297" gives 1, and "-1" becomes 0 - 1 = 0xFFFFFFFF. Text
    // without digits gives 0.
    for (; i < text.size() && text[i] >= '0' && text[i] <= '9'; ++i) value = value * 10 + (text[i] - '0');
    return negative ? 0u - value : value;
}

void AppendValueLine(std::string& out, const std::string& name, const std::string& value) {
    if (value.find_first_of("\r\n") != std::string::npos) {
        std::string escaped;
        EscapeControlChars(escaped, value);
        out.append("~").append(name).append(" = ").append(escaped).append("\n");
    } else {
        out.append(name).append(" = ").append(value).append("\n");
    }
}

bool FindStringValue(const std::map<std::string, std::string>& values, const std::string& name, std::string& out) {
    // The escaped line wins when both forms are present; with neither, out stays unchanged.
    if (auto it = values.find("~" + name); it != values.end()) {
        out = it->second;
        UnescapeHex(out);
        return true;
    }
    if (auto it = values.find(name); it != values.end()) {
        out = it->second;
        return true;
    }
    return false;
}
