/*
 * Asks the shell for the user's local application-data folder and copies it into a std::wstring.
 */
#include "known_folders.hpp"

#include <shlobj.h>
#include <windows.h>

#include "handles.hpp"

namespace shell::win32 {

std::optional<std::wstring> local_app_data_folder() {
  PWSTR folder = nullptr;
  const HRESULT status = SHGetKnownFolderPath(FOLDERID_LocalAppData, 0, nullptr, &folder);
  const CoTaskMem<wchar_t> owner(folder);  // freed on failure too
  // A success that hands back a null path counts as no answer.
  if (FAILED(status) || folder == nullptr) {
    return std::nullopt;
  }
  return std::wstring(folder);
}

}  // namespace shell::win32
