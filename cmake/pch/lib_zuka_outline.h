// The outline: the headers nearly all of its files read.
#include "lib_std.h"

#include "zuka/shell/app_core.h"
#include "zuka/document/doc.h"
#include "zuka/settings/type_prop.h"
#include "zuka/view/child_frame.h"
#include "zuka/view/view.h"
