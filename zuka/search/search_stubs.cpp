// Stand-ins until the search front end lands (the search area replaces this file).
#include "zuka/view/view.h"

int CZukaView::SearchText(const char*, bool, int, DWORD, TextPos*, TextPos*, TextPos*) { return 0; }
bool CZukaView::FindNext(UINT, UINT) { return false; }
bool CZukaView::FindPrevious(UINT, UINT) { return false; }
