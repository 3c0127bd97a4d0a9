// Stand-ins until the editing commands land (the editing area replaces this file).
#include "zuka/app/app.h"
#include "zuka/view/view.h"

bool CZukaView::PutAfter(UINT) { return true; }
bool CZukaView::PutBefore(UINT) { return true; }
void CZukaView::JoinLines(UINT) {}
void CZukaView::ToggleCase(UINT) {}
void CZukaView::SetMark(UINT) {}
bool CZukaApp::SelectYankRegister(BYTE) { return false; }
void CZukaApp::ResetYankRegister() {}
