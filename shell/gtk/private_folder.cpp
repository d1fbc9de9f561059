#include "private_folder.hpp"

#include <glib.h>
#include <glib/gstdio.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>

namespace shell::gtk {
namespace {

constexpr mode_t WRITABLE_BY_OTHERS = S_IWGRP | S_IWOTH;

// `follow` says whether a symbolic link counts as what it points to.
std::optional<FolderFacts> facts_of(const std::string& path, bool follow) {
  struct stat info {};
  if ((follow ? stat(path.c_str(), &info) : lstat(path.c_str(), &info)) != 0) {
    return std::nullopt;
  }
  const FolderFacts::Kind kind = S_ISLNK(info.st_mode)   ? FolderFacts::Kind::symbolic_link
                                 : S_ISDIR(info.st_mode) ? FolderFacts::Kind::folder
                                                         : FolderFacts::Kind::other;
  return FolderFacts{kind, info.st_uid, static_cast<mode_t>(info.st_mode & 07777)};
}

std::string octal(mode_t mode) {
  char text[16];  // room for any unsigned value in octal, which the compiler cannot rule out
  std::snprintf(text, sizeof text, "%04o", static_cast<unsigned>(mode & 07777));
  return text;
}

// A folder made by mkdtemp in `base`, named after `name`, when `base` keeps it in place.
std::optional<std::string> fresh_folder(const std::string& base, const std::string& name) {
  const std::optional<FolderFacts> facts = facts_of(base, true);
  if (!facts || !keeps_entries_in_place(*facts, getuid())) {
    return std::nullopt;
  }
  std::string path = base + "/" + name + "-XXXXXX";
  if (g_mkdtemp_full(path.data(), 0700) == nullptr) {
    return std::nullopt;
  }
  return path;
}

}  // namespace

std::optional<std::string> private_folder_problem(const FolderFacts& folder, uid_t user) {
  switch (folder.kind) {
    case FolderFacts::Kind::symbolic_link:
      return "it is a symbolic link";
    case FolderFacts::Kind::other:
      return "it is not a folder";
    case FolderFacts::Kind::folder:
      break;
  }
  if (folder.owner != user) {
    return "it belongs to another user (" + std::to_string(folder.owner) + ")";
  }
  if ((folder.mode & WRITABLE_BY_OTHERS) != 0) {
    return "others can write to it (mode " + octal(folder.mode) + ")";
  }
  return std::nullopt;
}

bool keeps_entries_in_place(const FolderFacts& parent, uid_t user) {
  return parent.kind == FolderFacts::Kind::folder && (parent.owner == user || parent.owner == 0) &&
         ((parent.mode & WRITABLE_BY_OTHERS) == 0 || (parent.mode & S_ISVTX) != 0);
}

result::Result<PrivateFolder, std::string> private_runtime_folder(const std::string& name) {
  // NOTE: the choice, when the usual folder is not private, is to go on in a folder of the run's
  // own rather than to end: the user gets the application all the same, and whoever made the
  // folder gets nothing of it.
  const std::string runtime = g_get_user_runtime_dir();
  g_mkdir_with_parents(runtime.c_str(), 0700);
  const std::optional<FolderFacts> runtime_facts = facts_of(runtime, true);
  if (runtime_facts && keeps_entries_in_place(*runtime_facts, getuid())) {
    const std::string folder = runtime + "/" + name;
    const int made = g_mkdir(folder.c_str(), 0700);
    const int made_error = errno;
    const std::optional<FolderFacts> facts = facts_of(folder, false);
    if (facts) {
      const std::optional<std::string> problem = private_folder_problem(*facts, getuid());
      if (!problem) {
        return PrivateFolder{folder, false};
      }
      g_printerr(
          "vantrel-desktop: %s is not used for the program's sockets, as %s; a folder of "
          "this run's own is used instead\n",
          folder.c_str(), problem->c_str());
    } else {
      g_printerr("vantrel-desktop: %s cannot be made: %s\n", folder.c_str(),
                 g_strerror(made != 0 ? made_error : errno));
    }
  } else {
    g_printerr("vantrel-desktop: the runtime folder %s lets others move what is in it\n",
               runtime.c_str());
  }
  for (const std::string& base : {runtime, std::string(g_get_tmp_dir())}) {
    if (std::optional<std::string> fresh = fresh_folder(base, name)) {
      return PrivateFolder{*fresh, true};
    }
  }
  return result::Failure("no private folder for the program's sockets can be made in " + runtime +
                         " or " + g_get_tmp_dir());
}

}  // namespace shell::gtk
