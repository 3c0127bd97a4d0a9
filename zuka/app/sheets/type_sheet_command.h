// Writing the per-type sheet back beyond one record: into every type stored in the registry, into every
// record held, and by the scope chosen on the sheet.
#pragma once

class CPropertyPage;
class CTypeProp;
class CTypePropArray;
class CZukaDoc;
class CZukaPropertySheet;
class CZukaView;

enum class StoredTypesResult {
    Stored,         // every stored type took the sheet, in one commit
    NoSettingsKey,  // the Settings key could not be opened (the user was told)
    WriteFailed,    // the commit failed: every stored type is as it was (the user was told)
};

// Every subkey of the Settings key read into a record, the sheet (or one page of it, page not null)
// copied in and written back, all in one registry transaction.
StoredTypesResult ApplySheetToStoredTypes(const CZukaPropertySheet& sheet, const CPropertyPage* page);
// The sheet (or one page) into every record the collection holds.
void ApplySheetToAll(CTypePropArray& types, const CZukaPropertySheet& sheet, const CPropertyPage* page);
// What OK does by scope (0..5) for the record the sheet edited, its document and view; the other
// instances are told afterwards.
void ApplyTypeSheet(const CZukaPropertySheet& sheet, int scope, CTypeProp& record, CZukaDoc* doc, CZukaView* view);
