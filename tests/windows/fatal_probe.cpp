// Ends with a fatal report, the way every fatal failure of the program ends.
#include "shell/fatal.hpp"

int main() {
  shell::fatal("probe failure", "its description");
}
