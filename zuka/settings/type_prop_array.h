// All file-type records of the running program, and the alias map that lets several names (mostly file
// extensions) share one record. "Default" is the record of any name without a record or alias of its own,
// "Output" the record of the Output window. The application object owns the one collection.
// User-interface thread only.
#pragma once

#include <map>
#include <memory>
#include <string>
#include <vector>

#include "platform/base/types.h"

class CSettingsTextReader;
class CTypeProp;

inline constexpr int kMaxTypeProps = 64;

class CTypePropArray {
public:
    CTypePropArray();
    // Deletes every record; one that fails its validity check is reported and left alone.
    ~CTypePropArray();
    CTypePropArray(const CTypePropArray&) = delete;
    CTypePropArray& operator=(const CTypePropArray&) = delete;

    // The record for name, which then holds the record's type name. Without create, an alias is followed
    // and a name without a record shares "Default"; with create, a new record of exactly that name is made
    // from the stored "Default" values and stored. Null when the collection is full, and, after a message,
    // when create asks for a name that cannot be a registry key of its own.
    CTypeProp* GetTypeProp(std::string& name, bool create);
    // Whether a record of exactly this name is held; aliases are not consulted.
    bool Contains(const std::string& name) const;
    // Deletes the record when it is held, keeping the order of the others.
    void Remove(CTypeProp* record);
    // Every record from its own subkey again; one whose subkey has gone keeps its values.
    void ReloadAll();
    void NotifyChanged() {}

    int GetCount() const { return static_cast<int>(m_records.size()); }
    CTypeProp* GetAt(int i) const { return m_records[static_cast<std::size_t>(i)].get(); }

    // The "[typeprop %s]" section of every record, in slot order.
    void WriteSections(std::string& file) const;
    // "[typeAlias]" and one "alias = type" line per pair.
    void WriteAliasSection(std::string& file) const;
    // Replaces the map by the section's pairs, up to the end, an empty line or the next section head (left
    // for the caller). A pair that the registry form could not give back is refused with a message.
    void ReadAliasSection(CSettingsTextReader& file);
    // The registry form: "typeMap" ("alias=type," per pair) and "typeMapLength" in the Settings key.
    bool SaveAliasMap(HKEY settingsKey) const;
    // Adds the stored pairs to the map, then drops every alias that names a type's subkey; false when
    // "typeMap" is missing or unreadable (the map keeps what it had).
    bool LoadAliasMap(HKEY settingsKey);

    // Alias name to type name; names compare case-sensitively, pairs iterate in name order.
    std::map<std::string, std::string> aliases;

private:
    std::vector<std::unique_ptr<CTypeProp>> m_records;  // creation order
};

// The next "alias=type," entry of a "typeMap" text; p moves past its comma. Names are not trimmed.
bool ParseAliasEntry(const char*& p, std::string& alias, std::string& type);
// Whether name is one of "cpp", "c", "h", "cxx", "hxx".
bool IsCFamilyExtension(const std::string& name);
