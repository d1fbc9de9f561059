#include "process_lineage.hpp"

#include <glib.h>
#include <unistd.h>

#include <charconv>
#include <string>

namespace shell::gtk {
namespace {

// Deeper than any chain of processes between the program and a web process; it also ends the
// walk on a chain that would not end.
constexpr int MOST_GENERATIONS = 64;

std::optional<pid_t> parent_from_proc(pid_t pid) {
  const std::string path = "/proc/" + std::to_string(pid) + "/stat";
  gchar* contents = nullptr;
  gsize length = 0;
  if (g_file_get_contents(path.c_str(), &contents, &length, nullptr) == FALSE) {
    return std::nullopt;
  }
  const std::optional<pid_t> parent = parent_in_stat(std::string_view(contents, length));
  g_free(contents);
  return parent;
}

}  // namespace

std::optional<pid_t> parent_in_stat(std::string_view stat) {
  // The name ends at the last parenthesis; after it come the state and the parent's id.
  const std::size_t name_end = stat.rfind(')');
  if (name_end == std::string_view::npos) {
    return std::nullopt;
  }
  std::string_view rest = stat.substr(name_end + 1);
  if (rest.size() < 4 || rest[0] != ' ' || rest[2] != ' ') {
    return std::nullopt;
  }
  rest.remove_prefix(3);
  pid_t parent = 0;
  const auto [end, failure] = std::from_chars(rest.data(), rest.data() + rest.size(), parent);
  if (failure != std::errc() || end == rest.data() ||
      (end != rest.data() + rest.size() && *end != ' ') || parent < 0) {
    return std::nullopt;
  }
  return parent;
}

bool descends_from(pid_t pid, pid_t ancestor,
                   const std::function<std::optional<pid_t>(pid_t)>& parent_of) {
  pid_t current = pid;
  for (int generation = 0; generation < MOST_GENERATIONS && current > 1; ++generation) {
    const std::optional<pid_t> parent = parent_of(current);
    if (!parent) {
      return false;
    }
    if (*parent == ancestor) {
      return true;
    }
    current = *parent;
  }
  return false;
}

bool started_by_this_process(pid_t pid) {
  return descends_from(pid, getpid(), &parent_from_proc);
}

}  // namespace shell::gtk
