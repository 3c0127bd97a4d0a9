// Stand-ins until the interpreter lands (the interpreter area replaces this file).
#include "zuka/app/app.h"
#include "zuka/vi/vi.h"
#include "zuka/view/view.h"

void ViBeep() {}
std::string& ViStatusText() {
    static std::string text;
    return text;
}
void CZukaView::ViProcessKey(UINT, UINT, UINT, int*) {}
void CZukaView::ExecuteViKeys(const char*) {}
void CZukaView::OpenUndoGroup() {}
void CZukaView::CloseUndoGroup() {}
