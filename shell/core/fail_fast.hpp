// Ending the process at once on Windows. Declared here for the core's fatal path and defined by
// the Windows back end, which owns every Windows call.
#pragma once

namespace shell {

/// Raises the fail-fast exception with FAST_FAIL_FATAL_APP_EXIT: no unwinding, no exit handlers,
/// no message box.
[[noreturn]] void fail_fast_fatal_app_exit();

}  // namespace shell
