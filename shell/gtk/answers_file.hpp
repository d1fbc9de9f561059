// The file that keeps the user's answers, on disk: read without trusting what sits at its path,
// and a lock beside it under which one process at a time reads, changes and replaces it.
#pragma once

#include <optional>
#include <string>

#include "result/result.hpp"

namespace shell::gtk {

/// The text of the regular file at `path`, or nothing when there is no file there. Anything else
/// at the path (a FIFO, a folder, a device, a symbolic link to anything) and a file larger than
/// any answers file is an error naming `path`, found without waiting on what is there.
[[nodiscard]] result::Result<std::optional<std::string>, std::string> read_answers_file(
    const std::string& path);

/// An exclusive lock on the answers file at `path`, held while it lives: an flock on the file
/// `path` + ".lock" beside it, which stays there between locks. Another process that holds it for
/// more than a couple of seconds is taken for stuck, and taking the lock fails.
class AnswersFileLock {
 public:
  [[nodiscard]] static result::Result<AnswersFileLock, std::string> take(const std::string& path);

  AnswersFileLock(AnswersFileLock&& other) noexcept;
  AnswersFileLock& operator=(AnswersFileLock&& other) noexcept;
  AnswersFileLock(const AnswersFileLock&) = delete;
  AnswersFileLock& operator=(const AnswersFileLock&) = delete;
  ~AnswersFileLock();

 private:
  explicit AnswersFileLock(int descriptor) : descriptor_(descriptor) {}

  int descriptor_ = -1;
};

}  // namespace shell::gtk
