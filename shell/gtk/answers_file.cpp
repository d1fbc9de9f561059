#include "answers_file.hpp"

#include <errno.h>
#include <fcntl.h>
#include <glib.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <array>
#include <cstddef>
#include <utility>

namespace shell::gtk {
namespace {

// Far more than the answers a user gives (an answer takes about a hundred bytes): a larger file
// is not one this program wrote, and is not read into memory.
constexpr std::size_t LARGEST_FILE = std::size_t{8} << 20U;

// How long a change of the answers waits for another process's to end. A change holds the lock
// for a read and a write of a small file; one held longer is a stopped or stuck process, which
// must not hold up this one's window.
constexpr gint64 LOCK_PATIENCE_US = 2 * G_USEC_PER_SEC;
constexpr gulong LOCK_RETRY_US = 10'000;

class FileDescriptor {
 public:
  explicit FileDescriptor(int descriptor) : descriptor_(descriptor) {}
  FileDescriptor(const FileDescriptor&) = delete;
  FileDescriptor& operator=(const FileDescriptor&) = delete;
  ~FileDescriptor() {
    if (descriptor_ >= 0) {
      close(descriptor_);
    }
  }

  int get() const { return descriptor_; }
  int release() { return std::exchange(descriptor_, -1); }

 private:
  int descriptor_;
};

std::string failure(const std::string& path, int error) {
  return path + ": " + g_strerror(error);
}

}  // namespace

result::Result<std::optional<std::string>, std::string> read_answers_file(const std::string& path) {
  // What is at the path is judged by the descriptor opened on it, never by a look before opening
  // (which something could replace in between), and opening waits for nothing: O_NONBLOCK, as a
  // FIFO opened for reading would otherwise wait for a writer, and start-up with it.
  // O_NOFOLLOW: a symbolic link is refused as well, even to a regular file. The program never
  // makes one, and it changes the answers by renaming a new file over the path, which replaces a
  // link rather than writing through it: read through a link, the answers would come from one file
  // and go to another.
  const FileDescriptor file(
      open(path.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC));
  if (file.get() < 0) {
    const int error = errno;
    if (error == ENOENT) {
      return std::optional<std::string>();
    }
    if (error == ELOOP) {
      return result::Failure(path + ": a symbolic link, not a regular file");
    }
    return result::Failure(failure(path, error));
  }
  struct stat status {};
  if (fstat(file.get(), &status) != 0) {
    return result::Failure(failure(path, errno));
  }
  if (!S_ISREG(status.st_mode)) {
    return result::Failure(path + ": not a regular file");
  }
  std::string text;
  std::array<char, 16384> chunk{};
  for (;;) {
    const ssize_t count = read(file.get(), chunk.data(), chunk.size());
    if (count < 0 && errno == EINTR) {
      continue;
    }
    if (count < 0) {
      return result::Failure(failure(path, errno));
    }
    if (count == 0) {
      return std::optional<std::string>(std::move(text));
    }
    text.append(chunk.data(), static_cast<std::size_t>(count));
    if (text.size() > LARGEST_FILE) {
      return result::Failure(path + ": larger than any answers file");
    }
  }
}

result::Result<AnswersFileLock, std::string> AnswersFileLock::take(const std::string& path) {
  const std::string lock_path = path + ".lock";
  FileDescriptor file(open(
      lock_path.c_str(), O_RDWR | O_CREAT | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC, 0600));
  if (file.get() < 0) {
    return result::Failure(failure(lock_path, errno));
  }
  const gint64 give_up = g_get_monotonic_time() + LOCK_PATIENCE_US;
  while (flock(file.get(), LOCK_EX | LOCK_NB) != 0) {
    const int error = errno;
    if (error != EWOULDBLOCK && error != EINTR) {
      return result::Failure(failure(lock_path, error));
    }
    if (g_get_monotonic_time() > give_up) {
      return result::Failure(lock_path + ": held by another process for too long");
    }
    g_usleep(LOCK_RETRY_US);
  }
  return AnswersFileLock(file.release());
}

AnswersFileLock::AnswersFileLock(AnswersFileLock&& other) noexcept
    : descriptor_(std::exchange(other.descriptor_, -1)) {}

AnswersFileLock& AnswersFileLock::operator=(AnswersFileLock&& other) noexcept {
  std::swap(descriptor_, other.descriptor_);
  return *this;
}

// Closing the descriptor releases the lock.
AnswersFileLock::~AnswersFileLock() {
  if (descriptor_ >= 0) {
    close(descriptor_);
  }
}

}  // namespace shell::gtk
