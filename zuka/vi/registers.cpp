// The vi registers: the unnamed register and a-z over the settings' yank arrays (the one copy, saved at
// exit), the file type's short texts as the registers 1-9 and 0, and the choice of the current register
// that the next yank, delete or put uses.
#include "zuka/shell/app_core.h"
#include "zuka/settings/type_prop.h"
#include "zuka/view/view.h"

namespace {

// The short text a digit names: 1-9 the first nine, 0 the tenth.
int ShortTextIndex(BYTE digit) { return digit == '0' ? kShortTextCount - 1 : digit - '1'; }

// The file type whose short texts the digits name: the active view's.
CTypeProp* ActiveType() {
    CZukaView* view = ZukaViewApp().activeView;
    return view ? view->m_pTypeProp : nullptr;
}

}  // namespace

bool CZukaAppCore::SelectYankRegister(BYTE key) {
    if (key >= 'a' && key <= 'z') {
        const int index = key - 'a' + 1;
        m_vi.m_curRegister = &m_settings.yankText[index];
        m_vi.m_curRegisterKind = &m_settings.yankLineWise[index];
        m_vi.m_curRegisterNumber = static_cast<BYTE>(index);
        m_state &= ~kViStateAppendRegister;
        return true;
    }
    if (key >= 'A' && key <= 'Z') {
        SelectYankRegister(static_cast<BYTE>(key - 'A' + 'a'));
        m_state |= kViStateAppendRegister;
        return true;
    }
    if (key >= '0' && key <= '9') {
        CTypeProp* type = ActiveType();
        if (!type) return false;
        m_vi.m_curRegister = &type->shortText[static_cast<std::size_t>(ShortTextIndex(key))];
        m_vi.m_curRegisterKind = nullptr;  // short texts have no kind: they put character-wise
        m_vi.m_curRegisterNumber = static_cast<BYTE>(kShortTextRegister + (key - '0'));
        m_state &= ~kViStateAppendRegister;
        return true;
    }
    return false;
}

bool CZukaAppCore::SelectYankRegisterNumber(BYTE number) {
    if (number == 0) {
        ResetYankRegister();
        return true;
    }
    if (number <= 26) return SelectYankRegister(static_cast<BYTE>('a' + number - 1));
    if (number >= kShortTextRegister && number <= kShortTextRegister + 9)
        return SelectYankRegister(static_cast<BYTE>('0' + number - kShortTextRegister));
    return false;
}

void CZukaAppCore::ResetYankRegister() {
    m_vi.m_curRegister = &m_settings.yankText[0];
    m_vi.m_curRegisterKind = &m_settings.yankLineWise[0];
    m_vi.m_curRegisterNumber = 0;
    m_state &= ~kViStateAppendRegister;
}

std::string* CZukaAppCore::GetCurrentYankRegister() {
    // Until the first command chooses one, the unnamed register is current.
    if (!m_vi.m_curRegister) ResetYankRegister();
    return m_vi.m_curRegister;
}
