// The application shell: the headers nearly all of its files read.
#include "lib_std.h"

#include "platform/base/hooks.h"
#include "platform/base/osboundary.h"
#include "zuka/app/app.h"
#include "zuka/app/main_frame.h"
#include "zuka/document/doc.h"
#include "zuka/view/view.h"
