// Ends with a fatal report, the way every fatal failure of the program ends: on the main thread
// (no argument), or on the configuration thread that start-up runs (argument "config"); or through
// the default terminate handler, with no builder to install one: an uncaught std::exception
// ("throw"), an uncaught exception of another type ("throw-other"), std::terminate without an
// exception ("terminate"), an uncaught exception on the configuration thread ("throw-config") or
// on a blocking worker ("throw-worker").
#include <windows.h>

#include <cstring>
#include <exception>
#include <stdexcept>

#include "shell/blocking_pool.hpp"
#include "shell/fatal.hpp"
#include "shell/thread.hpp"

int main(int argc, char** argv) {
  shell::name_current_thread("main");
  const auto mode = [&](const char* name) { return argc > 1 && std::strcmp(argv[1], name) == 0; };
  if (mode("throw")) {
    throw std::runtime_error("probe exception");
  }
  if (mode("throw-other")) {
    throw 7;
  }
  if (mode("terminate")) {
    std::terminate();
  }
  if (mode("throw-config")) {
    (void)shell::run_on_thread("config", 8 * 1024 * 1024,
                               [] { throw std::runtime_error("probe exception"); });
  }
  if (mode("throw-worker")) {
    shell::BlockingPool pool;
    (void)pool.submit([] { throw std::runtime_error("probe exception"); });
    Sleep(10000);  // the worker ends the process long before
  }
  if (mode("config")) {
    (void)shell::run_on_thread("config", 8 * 1024 * 1024, [] {
      shell::fatal("probe failure on the configuration thread", "its description");  // config
    });
  }
  shell::fatal("probe failure", "its description");  // main
}
