#include <pthread.h>
#include <sys/mman.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <functional>
#include <string>

#include "shell/fatal.hpp"
#include "shell/thread.hpp"

namespace shell {
namespace {

struct ThreadStart {
  const std::string& name;
  const std::function<void()>& work;
};

void* start_thread(void* argument) {
  const auto& start = *static_cast<const ThreadStart*>(argument);
  name_current_thread(start.name.c_str());
  start.work();
  return nullptr;
}

OsError os_error(int code) {
  return OsError{code, std::strerror(code)};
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

result::Status<OsError> run_on_thread(const std::string& name, std::size_t stack_bytes,
                                      const std::function<void()>& work) {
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
  ThreadStart start{name, work};
  pthread_t thread{};
  if (const int status = pthread_create(&thread, attributes.get(), start_thread, &start);
      status != 0) {
    return result::Failure(os_error(status));
  }
  pthread_join(thread, nullptr);
  return {};
}

}  // namespace shell
