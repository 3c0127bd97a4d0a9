// Stand-ins until the document iteration is written.
#include "zuka/app/app.h"

// Fixed answers: no document is found or reported open, both whole-list questions get FALSE, and
// the three void calls change nothing.
CZukaDoc* CZukaApp::FindDocument(const char*) { return nullptr; }
BOOL CZukaApp::IsDocumentOpen(const char*) { return FALSE; }
BOOL CZukaApp::HasNoDocuments(BOOL) { return FALSE; }
BOOL CZukaApp::AreAllDocumentsUntouched() { return FALSE; }
void CZukaApp::CloseUnusedDocuments(CZukaDoc*) {}
void CZukaApp::ReapplyTypeSettings() {}
void CZukaApp::ApplyScrollBarOption() {}
