// The platform's own test templates: one dialog with every kind of control, and three small pages.
#pragma once

#include "platform/ui/dialogs/dialog.h"

namespace test_templates {

// Control numbers of the full dialog.
enum : int {
    kLine = 1024,       // number edit, with a label before it
    kKindBox = 1040,    // group box around the two radio buttons
    kLayout = 1045,     // radio, group start
    kLogical = 1046,    // radio
    kWrap = 1050,       // check box
    kCodes = 1060,      // drop-down list
    kNames = 1061,      // editable drop-down
    kFiles = 1070,      // multi-selection list
    kTypes = 1071,      // single-selection list
    kOutline = 1080,    // tree
    kHits = 1081,       // report list
    kCount = 1090,      // number edit, buddy of the spin
    kCountSpin = 1091,  // spin
    kZoom = 1095,       // slider
    kSwatch = 1100,     // owner-drawn button
    kTitle = 1110,      // text edit
};

extern const DlgTemplate kFullDialog;
extern const DlgTemplate kPageA;  // check box 2001
extern const DlgTemplate kPageB;  // text edit 2011
extern const DlgTemplate kPageC;  // number edit 2021

}  // namespace test_templates
