// A folder that only the user can change, for sockets that must not be taken over: where the user's
// runtime folder is shared, or a folder of the program's name there was made by someone else, a
// server of theirs renamed over a socket in it would be reached in the program's place.
#pragma once

#include <sys/types.h>

#include <optional>
#include <string>

#include "result/result.hpp"

namespace shell::gtk {

/// What lstat says about a folder.
struct FolderFacts {
  enum class Kind { folder, symbolic_link, other };
  Kind kind;
  uid_t owner;
  mode_t mode;
};

/// Why `folder` is not private to `user`, or nothing when it is: it must be a folder itself (not
/// a link to one), belong to the user, and be writable by no one else.
std::optional<std::string> private_folder_problem(const FolderFacts& folder, uid_t user);

/// Whether what is made in `parent` stays where it is: no one but `user` and root can rename or
/// remove its entries (a folder that only they can write to, or one with the sticky bit, /tmp's).
bool keeps_entries_in_place(const FolderFacts& parent, uid_t user);

/// A private folder for the program's sockets, and whether it is one made for this run alone.
struct PrivateFolder {
  std::string path;
  bool made_for_this_run;
};

/// `name` in the user's runtime folder, made 0700 if it is not there. When it is there but not
/// private (private_folder_problem), that is said on standard error and a fresh folder named after
/// it is made for this run in the runtime folder, or else in the temporary folder: a folder fresh
/// from mkdtemp is the user's alone, whoever else can write next to it. The fresh folder is for the
/// caller to remove. Fails, saying why, when no place keeps a folder in place.
result::Result<PrivateFolder, std::string> private_runtime_folder(const std::string& name);

}  // namespace shell::gtk
