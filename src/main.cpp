// Vantrel desktop: the hosted Vantrel application in a desktop window of its own.
//
// Start-up, on the main thread: the shell's builder with its defaults, the `opener` extension,
// the "vantrel-navigation" extension with the navigation guard, the configuration built on a thread
// with an 8 MiB stack, then the run operation, which never returns unless it failed.

#include <cstddef>
#include <utility>

#include "navigation_guard.hpp"
#include "opener.hpp"
#include "shell/builder.hpp"
#include "shell/fatal.hpp"
#include "shell/thread.hpp"
#include "vantrel/config.hpp"

namespace {

/// The configuration is built on a thread with this stack reservation.
constexpr std::size_t CONFIG_THREAD_STACK_BYTES = 8 * 1024 * 1024;

}  // namespace

int main() {
  shell::name_current_thread("main");

  shell::Builder builder =
      shell::Builder()
          .register_extension(shell::opener::extension())
          .register_extension(shell::Extension{.name = "vantrel-navigation",
                                               .on_navigation = vantrel::allow_navigation});

  shell::Config config =
      shell::run_on_thread_or_die("config", CONFIG_THREAD_STACK_BYTES, vantrel::create_config);

  const shell::RunError error = shell::run(std::move(builder), std::move(config));
  shell::fatal("error while running Vantrel", error.description);
}
