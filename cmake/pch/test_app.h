// The tests of the whole application: the window set, the application's harness and its main headers.
#include "test_ui.h"

#include "zuka/app/app.h"
#include "zuka/app/main_frame.h"
#include "zuka/app/tests/app_harness.h"
#include "zuka/view/view.h"
