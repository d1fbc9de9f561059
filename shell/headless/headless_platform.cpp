// The back end of builds without a windowing toolkit: tools and tests run the shell's core on it.
// It has no event loop, no default handlers, no user folders and no icon reader to offer, so
// running an application fails before anything is shown.
#include <cerrno>
#include <cstring>
#include <memory>
#include <optional>
#include <string_view>

#include "platform.hpp"
#include "shell/builder.hpp"

namespace shell {
namespace {

class HeadlessPlatform final : public Platform {
 public:
  RunError run(std::shared_ptr<App> /*app*/, std::vector<WindowPlan> /*plans*/) override {
    return RunError{"this build has no window back end"};
  }

  result::Status<OsError> open_with_default_handler(std::string_view /*uri*/) override {
    return result::Failure(OsError{ENOSYS, std::strerror(ENOSYS)});
  }

  std::optional<std::string> user_folder(UserFolder /*kind*/) const override {
    return std::nullopt;
  }

  std::string_view bridge_transport_script() const override { return {}; }

  std::optional<RgbaImage> default_window_icon() const override { return std::nullopt; }
};

}  // namespace

std::shared_ptr<Platform> make_native_platform() {
  return std::make_shared<HeadlessPlatform>();
}

}  // namespace shell
