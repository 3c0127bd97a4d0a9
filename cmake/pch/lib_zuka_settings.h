// The settings model: the headers nearly all of its files read.
#include "lib_std.h"

#include "platform/base/hooks.h"
#include "platform/base/registry.h"
#include "zkutil/zkutil.h"
#include "zuka/settings/app_options.h"
