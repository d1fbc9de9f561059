#include "web_extension_folder.hpp"

#include <filesystem>
#include <system_error>

namespace shell::gtk {

std::optional<std::string> web_extension_folder() {
  std::error_code error;
  const std::filesystem::path executable = std::filesystem::read_symlink("/proc/self/exe", error);
  if (error) {
    return std::nullopt;
  }
  // VANTREL_WEB_EXTENSION_FOLDER is relative to the executable's folder (set by the build).
  const std::filesystem::path folder =
      (executable.parent_path() / VANTREL_WEB_EXTENSION_FOLDER).lexically_normal();
  if (!std::filesystem::is_regular_file(folder / VANTREL_WEB_EXTENSION_FILE, error)) {
    return std::nullopt;
  }
  return folder.string();
}

}  // namespace shell::gtk
