#include "zuka/settings/settings_io.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <vector>

#include "platform/base/hooks.h"
#include "platform/base/osboundary.h"
#include "platform/base/registry.h"
#include "zuka/settings/app_options.h"

void ReportCantOpen(const std::string& path) {
    const std::string text = "can't open '" + path + "'";
    AfxMessageBox(text.c_str());
}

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

bool WriteWholeFile(const std::string& path, const std::string& bytes) {
    const int fd = OpenFile(path, O_WRONLY | O_CREAT | O_TRUNC);
    if (fd < 0) return false;
    bool ok = true;
    for (std::size_t done = 0; done < bytes.size();) {
        const ssize_t put = write(fd, bytes.data() + done, bytes.size() - done);
        if (put < 0 && errno == EINTR) continue;
        if (put <= 0) {
            ok = false;
            break;
        }
        done += static_cast<std::size_t>(put);
    }
    return close(fd) == 0 && ok;
}

bool QueryString(HKEY key, const char* name, std::string& out) {
    DWORD size = 0;
    if (RegQueryValueEx(key, name, nullptr, nullptr, nullptr, &size) != ERROR_SUCCESS) return false;
    std::vector<BYTE> data;
    for (;;) {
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
