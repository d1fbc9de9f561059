// libFuzzer target for the reader of the saved site permissions (site-permissions.json). Beyond
// the sanitizers' findings (a value nested deep enough to overflow the stack among them), it
// aborts when the reader breaks one of these properties:
//   - a text it refuses comes with a problem, of one line;
//   - a text it reads writes out as a text that reads again to the same answers, and that text
//     writes out unchanged.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>

#include "escaped.hpp"
#include "permission_store.hpp"

namespace {

using shell::gtk::PermissionStore;

// Reports a broken property and aborts, which libFuzzer records as a crash with the input saved.
[[noreturn]] void violation(const char* property, std::string_view input, std::string_view detail) {
  std::fprintf(stderr, "Answers reader property violated: %s\n  input:  \"%s\"\n  detail: \"%s\"\n",
               property, fuzz::escaped(input).c_str(), fuzz::escaped(detail).c_str());
  std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view input(reinterpret_cast<const char*>(data), size);
  std::string problem;
  const auto store = PermissionStore::from_text(input, &problem);
  if (!store) {
    if (problem.empty() || problem.find('\n') != std::string::npos) {
      violation("a refused text is described in one line", input, problem);
    }
    return 0;
  }
  const std::string written = store->to_text();
  std::string again_problem;
  const auto again = PermissionStore::from_text(written, &again_problem);
  if (!again) {
    violation("what it writes reads again", input, written + " / " + again_problem);
  }
  if (again->answers() != store->answers()) {
    violation("what it writes reads as the same answers", input, written);
  }
  if (again->to_text() != written) {
    violation("what it writes writes out unchanged", input, written);
  }
  return 0;
}
