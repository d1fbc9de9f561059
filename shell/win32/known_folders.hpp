// Folders the system knows for the current user.
#pragma once

#include <optional>
#include <string>

namespace shell::win32 {

/// The user's local application-data folder (FOLDERID_LocalAppData), or nullopt when the system
/// cannot tell it.
std::optional<std::wstring> local_app_data_folder();

}  // namespace shell::win32
