// The class library's profile functions: values under HKEY_CURRENT_USER\<profile key>\<section>, the
// key being "Software\ZukaWorks\zuka12" unless the application sets another. Texts are Shift-JIS.
#pragma once

#include <string>

#include "platform/base/types.h"

inline constexpr const char* kDefaultProfileKey = "Software\\ZukaWorks\\zuka12";

void SetProfileKey(const char* path);
std::string GetProfileKey();

// The REG_DWORD value, or the default when it is missing or of another type.
UINT GetProfileInt(const char* section, const char* entry, int defaultValue);
// The REG_SZ value, or the default (empty for null) when it is missing or of another type.
std::string GetProfileString(const char* section, const char* entry, const char* defaultValue = nullptr);
BOOL WriteProfileInt(const char* section, const char* entry, int value);
// A null value deletes the entry (a missing entry counts as deleted).
BOOL WriteProfileString(const char* section, const char* entry, const char* value);
