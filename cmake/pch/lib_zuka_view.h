// The editor view: the headers nearly all of its files read.
#include "lib_std.h"

#include "platform/ui/paint/dc.h"
#include "zuka/settings/app_options.h"
#include "zuka/settings/type_prop.h"
#include "zuka/view/child_frame.h"
#include "zuka/view/view.h"
#include "zuka/view/view_services.h"
