// The search front end, grep and tags: the headers nearly all of their files read.
#include "lib_std.h"

#include "zkfind/zkfind.h"
#include "zkutil/zkutil.h"
#include "zuka/shell/app_core.h"
#include "zuka/search/search.h"
#include "zuka/view/view.h"
