// The editor view's tests: the window set and the view's harness.
#include "test_ui.h"

#include "zuka/view/tests/view_harness.h"
#include "zuka/view/view.h"
