// What a failed ShellExecuteExW reports. The system's last error says why, except when the shell
// left it at 0 ("Success"): then the shell's own result code (SE_ERR_*, in hInstApp) says it.
#pragma once

#include <windows.h>

#include "shell/errors.hpp"

namespace shell::win32 {

/// The error of a hand-off that failed with `last_error` and the shell's result `shell_result`.
OsError handoff_error(DWORD last_error, HINSTANCE shell_result);

}  // namespace shell::win32
