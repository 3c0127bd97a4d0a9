// The font list of the settings pages, on the platform's enumeration of the installed faces (which
// measures whether each face is fixed-pitch).
#include "zuka/app/sheets/font_list.h"

#include <algorithm>
#include <cstring>

#include "platform/ui/common_dialogs/filedlg.h"
#include "platform/ui/dialogs/dialog.h"

namespace {

// The enumeration's state: the one list of the process and what the running fill asks for.
struct FontListState {
    std::vector<std::string> names;
    BYTE charSet = 0;
    bool fixedPitchOnly = false;
};

FontListState& FontLists() {
    static FontListState state;
    return state;
}

int EnumFaceProc(const LOGFONT* font, const TEXTMETRIC* metrics, DWORD /*fontType*/, LPARAM lParam) {
    auto& state = *reinterpret_cast<FontListState*>(lParam);
    if (TakeFontFace(*font, *metrics, state.charSet, state.fixedPitchOnly))
        state.names.emplace_back(font->lfFaceName, strnlen(font->lfFaceName, LF_FACESIZE));
    return 1;
}

}  // namespace

bool TakeFontFace(const LOGFONT& font, const TEXTMETRIC& metrics, BYTE charSet, bool fixedPitchOnly) {
    if (font.lfCharSet != charSet) return false;
    // The metrics' bit is set for a variable-pitch face.
    if (fixedPitchOnly && (metrics.tmPitchAndFamily & TMPF_FIXED_PITCH)) return false;
    return font.lfFaceName[0] != '@';
}

const std::vector<std::string>& FillFontList(BYTE charSet, bool fixedPitchOnly) {
    FontListState& state = FontLists();
    state.names.clear();
    state.charSet = charSet;
    state.fixedPitchOnly = fixedPitchOnly;
    LOGFONT all{};
    all.lfCharSet = charSet;
    EnumFontFamiliesEx(nullptr, &all, EnumFaceProc, reinterpret_cast<LPARAM>(&state));
    return state.names;
}

void FillFontCombo(CComboBox* combo, BYTE charSet, const char* currentFace, bool fixedPitchOnly,
                   const char* drawnFace) {
    if (!combo) return;
    std::vector<std::string> names = FillFontList(charSet, fixedPitchOnly);
    const std::string text = combo->GetWindowText();
    combo->ResetContent();
    // A stored face that is not installed (a Windows face name) shows as the face it is drawn with.
    const std::string face = currentFace ? currentFace : "";
    const bool listed = std::find(names.begin(), names.end(), face) != names.end();
    const std::string drawn = drawnFace ? std::string(drawnFace) : listed ? face : InstalledFaceOf(face);
    if (currentFace && drawnFace && !drawn.empty() && std::find(names.begin(), names.end(), drawn) == names.end())
        names.push_back(drawn);
    int selected = -1;
    for (std::size_t i = 0; i < names.size(); ++i) {
        combo->AddString(names[i].c_str());
        if (currentFace && names[i] == drawn) selected = static_cast<int>(i);
    }
    if (selected >= 0) {
        combo->SetCurSel(selected);
        combo->SetWindowText(names[static_cast<std::size_t>(selected)].c_str());
    } else {
        combo->SetCurSel(-1);
        combo->SetWindowText(text.c_str());
    }
}
