// A weak link from WebView2's asynchronous completions and events to the object that asked for
// them. The runtime keeps a handler for as long as it likes, and may call it after the window
// that registered it is gone (a user who closes the window while its web view is being made, a
// slow first start of the runtime): a handler holds a LifeToken, never the object itself, and
// asks it first.
#pragma once

#include <memory>

namespace shell::win32 {

template <class Owner>
class LifeToken;

/// Kept by `Owner` as a member: its tokens find the owner until this is destroyed with it.
template <class Owner>
class Liveness {
 public:
  explicit Liveness(Owner& owner) : cell_(std::make_shared<Owner*>(&owner)) {}
  Liveness(const Liveness&) = delete;
  Liveness& operator=(const Liveness&) = delete;

  LifeToken<Owner> token() const { return LifeToken<Owner>(cell_); }

 private:
  std::shared_ptr<Owner*> cell_;
};

template <class Owner>
class LifeToken {
 public:
  /// The owner, or null once it has been destroyed.
  Owner* get() const {
    const std::shared_ptr<Owner*> cell = cell_.lock();
    return cell ? *cell : nullptr;
  }

 private:
  friend class Liveness<Owner>;
  explicit LifeToken(const std::shared_ptr<Owner*>& cell) : cell_(cell) {}

  std::weak_ptr<Owner*> cell_;
};

}  // namespace shell::win32
