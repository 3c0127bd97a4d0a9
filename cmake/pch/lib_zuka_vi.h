// vi and ex: the headers nearly all of their files read.
#include "lib_std.h"

#include "zuka/shell/app_core.h"
#include "zuka/settings/type_prop.h"
#include "zuka/text/sjis.h"
#include "zuka/vi/vi.h"
#include "zuka/vi/vi_internal.h"
#include "zuka/view/view.h"
