// What the view asks of the vi interpreter through its services, answered by the application object.
#include <string>

#include "zuka/view/view.h"
#include "zuka/vi/vi.h"
#include "zuka/vi/vi_internal.h"

using namespace vi;

// True means only that a view was there to take the key; a command that then fails is not
// reported, as no fail flag is passed.
bool CZukaAppCore::ViProcessKey(CZukaView* view, UINT key, unsigned count, bool flag1, bool /*flag2*/) {
    if (!view) return false;
    view->ViProcessKey(key, count, flag1 ? 1 : 0, nullptr);
    return true;
}

// Recording is switched on again afterwards whatever it was before, so a false holds for this one
// run.
void CZukaAppCore::ExecuteViKeys(CZukaView* view, const std::string& keys, bool recordHistory) {
    if (!view) return;
    m_vi.m_recordHistory = recordHistory;
    view->ExecuteViKeys(keys.c_str());
    m_vi.m_recordHistory = true;
}

void CZukaAppCore::EndViInsert(CZukaView* view) {
    if (view) view->EndViInsert();
}

void CZukaAppCore::ViBeep() { ::ViBeep(); }

void CZukaAppCore::SetViStatusMessage(const std::string& text) { ViStatusText() = text; }

// Both pending keys count: after "df" the operator is "d" and the motion "f", and the target is
// still to come.
bool CZukaAppCore::ViWaitsForCharacter() {
    const BYTE motion = MotionKey();
    return PendingOp() == 'r' || motion == 'f' || motion == 'F' || motion == 't' || motion == 'T';
}

// Reading clears the flag, so a second call gives false until it is set again.
bool CZukaAppCore::TakeViImeSwitchFlag() {
    const bool taken = m_vi.m_imeReopened;
    m_vi.m_imeReopened = false;
    return taken;
}

// Recorded as a plain "i" without a typed count, so "." has a change to repeat.
void CZukaAppCore::StartViInsertForIme(CZukaView* view) {
    if (!view || !view->CanEdit()) return;
    BeginRepeatRecord('i');
    m_vi.m_viLastChangeCount = 0;
    view->StartViInsert(1, true);
    FullReset();
}

// Points at the live text, not a copy; null while no insert is started.
std::string* CZukaAppCore::GetViInsertText() { return m_vi.m_viInsertStarted ? &m_vi.m_viLastInsertText : nullptr; }

char CZukaAppCore::GetPendingViCommand() { return static_cast<char>(PendingOp()); }

