// Ends with a fatal report, the way every fatal failure of the program ends: on the main thread
// (no argument), or on the configuration thread that start-up runs (argument "config").
#include <cstring>

#include "shell/fatal.hpp"
#include "shell/thread.hpp"

int main(int argc, char** argv) {
  shell::name_current_thread("main");
  if (argc > 1 && std::strcmp(argv[1], "config") == 0) {
    (void)shell::run_on_thread("config", 8 * 1024 * 1024, [] {
      shell::fatal("probe failure on the configuration thread", "its description");  // config
    });
  }
  shell::fatal("probe failure", "its description");  // main
}
