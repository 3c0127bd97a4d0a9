// The per-type property sheet run for a document: filled from its type record, and on OK written back
// as far as the scope chosen says (this type, the open documents' types, every type stored and held,
// one page of them, or the document alone), then the types applied again here and in the other
// instances.
#include "zuka/app/sheets/type_sheet_command.h"

#include "platform/base/registry.h"
#include "zuka/app/app.h"
#include "zuka/app/main_frame.h"
#include "zuka/app/sheets/sheet_tables.h"
#include "zuka/app/sheets/type_sheet.h"
#include "zuka/document/doc.h"
#include "zuka/settings/app_settings.h"
#include "zuka/settings/type_prop.h"
#include "zuka/settings/type_prop_array.h"
#include "zuka/view/view.h"

namespace {

// The page the sheet showed when it last closed, for the life of the process.
int g_typeSheetPage = 0;

constexpr const char* kCourierNew = "Courier New";
constexpr const char* kMincho = "\x82\x6c\x82\x72 \x96\xbe\x92\xa9" /* ＭＳ 明朝 */;

}  // namespace

StoredTypesResult ApplySheetToStoredTypes(const CZukaPropertySheet& sheet, const CPropertyPage* page) {
    HKEY settings = OpenSettingsKey();  // tells the user when it cannot
    if (!settings) return StoredTypesResult::NoSettingsKey;
    bool committed = false;
    {
        // Every stored type in one commit: a failure leaves them all as they were.
        CRegTransaction transaction;
        char name[256];
        for (DWORD index = 0;; ++index) {
            DWORD length = sizeof name;
            if (RegEnumKeyEx(settings, index, name, &length, nullptr, nullptr, nullptr, nullptr) != ERROR_SUCCESS) break;
            HKEY key = nullptr;
            if (RegOpenKeyEx(settings, name, 0, KEY_ALL_ACCESS, &key) != ERROR_SUCCESS) continue;
            CTypeProp stored(name);
            stored.SetDefaults();
            stored.ReadRegistryValues(key);
            CopyFromSheet(stored, sheet, page, nullptr);
            stored.WriteRegistryValues(key);
            RegCloseKey(key);
        }
        committed = transaction.Commit();
    }
    RegCloseKey(settings);
    if (!committed) {
        ReportRegistryWriteFailed();
        return StoredTypesResult::WriteFailed;
    }
    return StoredTypesResult::Stored;
}

void ApplySheetToAll(CTypePropArray& types, const CZukaPropertySheet& sheet, const CPropertyPage* page) {
    for (int i = 0; i < types.GetCount(); ++i) CopyFromSheet(*types.GetAt(i), sheet, page, nullptr);
}

void ApplyTypeSheet(const CZukaPropertySheet& sheet, int scope, CTypeProp& record, CZukaDoc* doc, CZukaView* view) {
    const std::vector<CZukaDoc*> documents = theApp.Documents();
    const CPropertyPage* activePage = (scope == kScopePageOpenTypes || scope == kScopePageAll) ? sheet.m_activePage : nullptr;
    bool reapply = true;
    switch (scope) {
    case kScopeThisType:
        CopyFromSheet(record, sheet, nullptr, doc);
        if (doc) ++doc->m_generation;
        break;
    case kScopeOpenTypes:
    case kScopePageOpenTypes: {
        CRegTransaction transaction;
        for (CZukaDoc* open : documents) {
            if (!open->GetTypeProp()) continue;
            ++open->m_generation;
            CopyFromSheet(*open->GetTypeProp(), sheet, activePage, open);
        }
        if (!transaction.Commit()) ReportRegistryWriteFailed();
        break;
    }
    case kScopeAll:
    case kScopePageAll:
        if (ApplySheetToStoredTypes(sheet, activePage) == StoredTypesResult::WriteFailed) {
            // Nothing was stored, so nothing held changes either: memory and registry still agree.
            reapply = false;
            break;
        }
        for (CZukaDoc* open : documents) ++open->m_generation;
        ApplySheetToAll(theApp.m_settingArray, sheet, activePage);
        break;
    case kScopeThisDocument: {
        if (!doc) break;
        if (!doc->m_bOwnsTypeProp) {
            // The document's own copy starts as the type it had, so nothing the sheet does not show is lost.
            auto own = std::make_unique<CTypeProp>(record.GetName());
            own->SetDefaults();
            own->CopyFrom(record);
            doc->ReplaceTypeProp(own.release(), true);
        }
        ++doc->m_generation;
        CopyFromSheet(*doc->m_pTypeProp, sheet, nullptr, doc);
        if (view) view->ApplyTypeSettings(&doc->m_lines, view->GetLayout());
        reapply = false;
        break;
    }
    default: reapply = false; break;
    }
    if (reapply) {
        theApp.m_settingArray.NotifyChanged();
        theApp.ReapplyTypeSettings();
    }
    // After any commit above has ended: the others read what is stored.
    theApp.BroadcastSettingsChanged(true);
}

void CMainFrame::EditTypeProperties(CZukaDoc* doc, CZukaView* view, int page, bool thisDocumentOnly) {
    if (doc && doc->m_delayState.load() != kDelayNone) return;
    CTypeProp* record = view ? view->GetTypeRecord() : nullptr;
    if (!record && doc) record = doc->GetTypeProp();
    if (!record) return;

    CZukaPropertySheet sheet(this);
    sheet.m_psh.dwFlags |= PSH_NOAPPLYNOW;
    sheet.m_pTypeProp = record;
    sheet.m_pView = view;
    sheet.m_pDoc = doc;
    sheet.m_forceDocument = thisDocumentOnly;
    sheet.m_activeIndex = page >= 0 && page < CZukaPropertySheet::kPageCount ? page : g_typeSheetPage;
    m_pTypeSheet = &sheet;

    if (record->print_eFontFace.empty()) record->print_eFontFace = kCourierNew;
    if (record->print_jFontFace.empty()) record->print_jFontFace = kMincho;
    CopyTypeToSheet(*record, sheet);

    if (sheet.DoModal() == IDOK) {
        ApplyTypeSheet(sheet, sheet.m_scope, *record, doc, view);
    } else {
        theApp.m_settingArray.NotifyChanged();
        for (CZukaDoc* open : theApp.Documents()) open->RedrawOtherFrames(nullptr);
    }
    g_typeSheetPage = sheet.m_activeIndex;
    m_pTypeSheet = nullptr;
}

void CMainFrame::OnTypeProperties() {
    // The view with the keyboard, else (the outline pane or a bar has it) the active document's.
    CZukaView* view = ZukaViewApp().activeView;
    if (CMDIChildWnd* child = view ? nullptr : MDIGetActive()) view = dynamic_cast<CZukaView*>(child->GetActiveView());
    if (view) EditTypeProperties(view->GetDocument(), view, -1, false);
}

void CZukaApp::EditTypeProperties(CZukaDoc* doc, CZukaView* view, int page, int scope) {
    if (CMainFrame* frame = GetMainFrame()) frame->EditTypeProperties(doc, view, page, scope != 0);
}

void CZukaApp::InstallTypeSheet() {
    // The type manager's 設定変更: the sheet on a record with no document, applied to that record alone.
    m_editTypeSheet = [this](CTypeProp& record) {
        CMainFrame* frame = GetMainFrame();
        CZukaPropertySheet sheet(frame);
        sheet.m_psh.dwFlags |= PSH_NOAPPLYNOW;
        sheet.m_pTypeProp = &record;
        sheet.m_activeIndex = g_typeSheetPage;
        if (frame) frame->m_pTypeSheet = &sheet;
        CopyTypeToSheet(record, sheet);
        if (sheet.DoModal() == IDOK) CopyFromSheet(record, sheet, nullptr, nullptr);
        g_typeSheetPage = sheet.m_activeIndex;
        if (frame) frame->m_pTypeSheet = nullptr;
    };
}
