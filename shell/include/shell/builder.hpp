// Assembling and running an application: extensions are registered on a builder, then the run
// operation builds the application from the builder and a configuration and runs its event loop.
#pragma once

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "shell/config.hpp"
#include "shell/errors.hpp"
#include "shell/extension.hpp"

namespace shell {

class Platform;

/// The windowing back end the build links, which defines it.
std::shared_ptr<Platform> make_native_platform();

class Builder {
 public:
  /// The shell's defaults on the back end the build links. Defined here, where the program calls
  /// it, so that the core itself never refers to a back end.
  Builder() : Builder(make_native_platform()) {}
  /// The shell's defaults on `platform` (tests use a fake back end).
  explicit Builder(std::shared_ptr<Platform> platform);

  /// Registers `extension` after those already registered. A name registered twice makes the run
  /// operation fail.
  [[nodiscard]] Builder register_extension(Extension extension) &&;

  const std::vector<Extension>& extensions() const { return extensions_; }

 private:
  friend RunError run(Builder builder, Config config);
  friend result::Result<std::shared_ptr<class App>, RunError> build(Builder builder, Config config);

  std::shared_ptr<Platform> platform_;
  std::vector<Extension> extensions_;
  std::optional<std::string> duplicate_name_;
};

/// Builds the application: checks the registrations, gives a configuration without a default
/// window icon the back end's (Platform::default_window_icon), and runs each extension's set-up
/// step in registration order with its settings section. Separate from run() so that it can be
/// tested.
[[nodiscard]] result::Result<std::shared_ptr<App>, RunError> build(Builder builder, Config config);

/// Builds the application and runs its event loop on the calling thread; the process then ends
/// from inside the loop with its exit status. Returns only when something failed before the loop.
[[nodiscard]] RunError run(Builder builder, Config config);

}  // namespace shell
