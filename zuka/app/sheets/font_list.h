// The font list of the settings pages: a combo box filled with the installed faces of one character set.
#pragma once

#include <string>
#include <vector>

#include "platform/base/types.h"

class CComboBox;

// Empties the combo box and adds the face names of the character set (SHIFTJIS_CHARSET for faces with
// Japanese, ANSI_CHARSET for faces with Latin), only fixed-pitch ones (by their measured advances) when
// asked, never a vertical face (a name beginning with '@'). The face equal to `currentFace` is selected
// and shown; a face that is not installed selects the installed face it is drawn with; a face drawn with
// none of the listed faces leaves the combo with no selection and its text as it was.
// `drawnFace`, when given, is the installed face the current face is drawn with (a printer's mapping);
// a drawn face the list lacks is added to it, so that the combo shows the face in use.
void FillFontCombo(CComboBox* combo, BYTE charSet, const char* currentFace, bool fixedPitchOnly,
                   const char* drawnFace = nullptr);

// The names FillFontCombo lists, in the enumeration's order (the process-wide list it refills).
const std::vector<std::string>& FillFontList(BYTE charSet, bool fixedPitchOnly);
// The enumeration's test of one face; true when it goes into the list.
bool TakeFontFace(const LOGFONT& font, const TEXTMETRIC& metrics, BYTE charSet, bool fixedPitchOnly);
