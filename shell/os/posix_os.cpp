// The process seam on POSIX systems (Linux and the like): pthreads, prctl-style thread names,
// abort().
#include <pthread.h>
#include <sys/mman.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <string>
#include <string_view>

#include "os.hpp"

namespace shell::os {
namespace {

// Linux keeps at most 15 bytes of a thread name, plus the terminating 0.
constexpr std::size_t THREAD_NAME_CAPACITY = 16;

OsError os_error(int code) {
  return OsError{code, std::strerror(code)};
}

void* start_thread(void* work) {
  (*static_cast<const std::function<void()>*>(work))();
  return nullptr;
}

// The thread's stack, mapped by us rather than by the thread library: glibc hands a new thread a
// cached stack of an ended one when that is up to four times larger than asked, so its stacks
// are not exactly the requested size, and a cached stack would hide an address-space limit.
class StackMapping {
 public:
  explicit StackMapping(std::size_t bytes) : bytes_(bytes) {
    void* mapped = mmap(nullptr, bytes, PROT_READ | PROT_WRITE,
                        MAP_PRIVATE | MAP_ANONYMOUS | MAP_NORESERVE | MAP_STACK, -1, 0);
    if (mapped == MAP_FAILED) {
      error_ = errno;
      return;
    }
    base_ = mapped;
    // The lowest page stays inaccessible, so that an overflow faults instead of running into
    // whatever is mapped below. It is part of the reservation, as on Windows.
    const auto page = static_cast<std::size_t>(sysconf(_SC_PAGESIZE));
    if (bytes > page && mprotect(base_, page, PROT_NONE) != 0) {
      error_ = errno;
    }
  }
  ~StackMapping() {
    if (base_ != nullptr) {
      munmap(base_, bytes_);
    }
  }
  StackMapping(const StackMapping&) = delete;
  StackMapping& operator=(const StackMapping&) = delete;

  int error() const { return error_; }
  void* base() const { return base_; }

 private:
  void* base_ = nullptr;
  std::size_t bytes_;
  int error_ = 0;
};

// Releases the attribute object however run_on_thread leaves.
class ThreadAttributes {
 public:
  ThreadAttributes() : status_(pthread_attr_init(&attributes_)) {}
  ~ThreadAttributes() {
    if (status_ == 0) {
      pthread_attr_destroy(&attributes_);
    }
  }
  ThreadAttributes(const ThreadAttributes&) = delete;
  ThreadAttributes& operator=(const ThreadAttributes&) = delete;

  int status() const { return status_; }
  pthread_attr_t* get() { return &attributes_; }

 private:
  pthread_attr_t attributes_{};
  int status_;
};

}  // namespace

result::Status<OsError> run_on_thread(std::size_t stack_bytes, const std::function<void()>& work) {
  if (stack_bytes < static_cast<std::size_t>(PTHREAD_STACK_MIN)) {
    return result::Failure(os_error(EINVAL));
  }
  ThreadAttributes attributes;
  if (attributes.status() != 0) {
    return result::Failure(os_error(attributes.status()));
  }
  const StackMapping stack(stack_bytes);
  if (stack.error() != 0) {
    return result::Failure(os_error(stack.error()));
  }
  if (const int status = pthread_attr_setstack(attributes.get(), stack.base(), stack_bytes);
      status != 0) {
    return result::Failure(os_error(status));
  }
  pthread_t thread{};
  // The thread only reads `work`, and the join below keeps it alive until the thread has ended.
  auto* argument = const_cast<std::function<void()>*>(&work);
  if (const int status = pthread_create(&thread, attributes.get(), start_thread, argument);
      status != 0) {
    return result::Failure(os_error(status));
  }
  pthread_join(thread, nullptr);
  return {};
}

void name_current_thread(std::string_view name) {
  std::size_t length = std::min(name.size(), THREAD_NAME_CAPACITY - 1);
  // Cut before a UTF-8 continuation byte rather than inside a character.
  while (length > 0 && length < name.size() &&
         (static_cast<unsigned char>(name[length]) & 0xC0U) == 0x80U) {
    --length;
  }
  const std::string truncated(name.substr(0, length));
  pthread_setname_np(pthread_self(), truncated.c_str());
}

std::string current_thread_name() {
  char name[THREAD_NAME_CAPACITY] = {};
  if (pthread_getname_np(pthread_self(), name, sizeof name) != 0) {
    return {};
  }
  return name;
}

std::string program_name() {
  return program_invocation_short_name;
}

void write_standard_error(std::string_view text) {
  // The loop only continues after a partial write or an interruption.
  const char* data = text.data();
  std::size_t left = text.size();
  while (left > 0) {
    const ssize_t written = ::write(STDERR_FILENO, data, left);
    if (written < 0 && errno == EINTR) {
      continue;
    }
    if (written <= 0) {
      return;
    }
    data += written;
    left -= static_cast<std::size_t>(written);
  }
}

void fail_fast(unsigned /*code*/) {
  std::abort();  // no unwinding, no exit handlers
}

}  // namespace shell::os
