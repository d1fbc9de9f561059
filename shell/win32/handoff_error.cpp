#include "handoff_error.hpp"

#include <shellapi.h>

#include <cstdint>

#include "win32_text.hpp"

namespace shell::win32 {
namespace {

/// The system error that says what the shell's result code `shell_result` says.
DWORD system_error_of(INT_PTR shell_result) {
  switch (shell_result) {
    case SE_ERR_FNF:
      return ERROR_FILE_NOT_FOUND;
    case SE_ERR_PNF:
      return ERROR_PATH_NOT_FOUND;
    case SE_ERR_ACCESSDENIED:
      return ERROR_ACCESS_DENIED;
    case SE_ERR_OOM:
      return ERROR_NOT_ENOUGH_MEMORY;
    case SE_ERR_SHARE:
      return ERROR_SHARING_VIOLATION;
    case SE_ERR_DDETIMEOUT:
    case SE_ERR_DDEFAIL:
    case SE_ERR_DDEBUSY:
      return ERROR_DDE_FAIL;
    case SE_ERR_DLLNOTFOUND:
      return ERROR_DLL_NOT_FOUND;
    default:  // SE_ERR_NOASSOC, SE_ERR_ASSOCINCOMPLETE, or no code at all
      return ERROR_NO_ASSOCIATION;
  }
}

}  // namespace

OsError handoff_error(DWORD last_error, HINSTANCE shell_result) {
  const DWORD code = last_error != ERROR_SUCCESS
                         ? last_error
                         : system_error_of(reinterpret_cast<INT_PTR>(shell_result));
  return OsError{static_cast<int>(code), describe_win32_error(code)};
}

}  // namespace shell::win32
