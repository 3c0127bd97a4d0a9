// The ex command of the profiler: "prof", the profiler started or stopped with its report.
#pragma once

enum class ExExit;
struct ExCommandArgs;

namespace ex {
ExExit Profile(ExCommandArgs& args);
}  // namespace ex
