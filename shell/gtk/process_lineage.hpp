// Which process started which, as /proc tells it: the program answers on its navigation socket
// only the web processes it started itself. Those run inside WebKit's bubblewrap sandbox, so
// bubblewrap's processes stand between them and the program.
#pragma once

#include <sys/types.h>

#include <functional>
#include <optional>
#include <string_view>

namespace shell::gtk {

/// The parent's process id in the text of /proc/<pid>/stat ("pid (name) state ppid ..."), or
/// nothing when the text is not of that form. The name may hold spaces and parentheses.
std::optional<pid_t> parent_in_stat(std::string_view stat);

/// Whether `ancestor` started `pid`, directly or through processes between, following
/// `parent_of` up the chain; a process is not its own descendant.
bool descends_from(pid_t pid, pid_t ancestor,
                   const std::function<std::optional<pid_t>(pid_t)>& parent_of);

/// Whether this process started `pid`, by /proc.
bool started_by_this_process(pid_t pid);

}  // namespace shell::gtk
