// Main-frame navigations are decided on two lines, and each refusal hands its target off once.
//
// The web process extension asks about each main-frame navigation before it is sent (the first
// line, navigation_protocol.hpp). The program also looks at what it knows for certain of the main
// frame itself, whatever the web process does: the main frame's address at each of its load
// events and its main resource's response (the second line, MainWindow::main_frame_may_show).
// Both may meet the same navigation, in either order, as they travel apart; the second must not
// hand a target off again that the first refused, nor the first one that the second refused. So
// each refusal is kept for a short while, and one question of the other line about the same
// target is answered by it, without deciding anew. The extension's own questions are always
// decided: the user who clicks the same mail link twice means it twice. The program meets one load
// at several of its events (its redirect, then the response already on its way): within one load
// it decides a target once.
#pragma once

#include <algorithm>
#include <chrono>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace shell::gtk {

/// Who asks about a main-frame navigation.
enum class NavigationLine : std::uint8_t { extension, program };

class MainFrameDecisions {
 public:
  using Clock = std::chrono::steady_clock;
  /// How long a refusal answers the other line's question about the same target.
  static constexpr Clock::duration MEMORY = std::chrono::seconds(10);

  /// Whether the main frame may navigate to `target` (a URL as the parser serialises it), asked
  /// by `line`; `decide(target)` decides it, handing a refused target off, and returns true to
  /// allow.
  /// The main frame started a new load: what the program meets in it is decided anew.
  void load_started() { refused_in_load_.clear(); }

  template <typename Decide>
  bool allows(NavigationLine line, std::string_view target, Clock::time_point now,
              Decide&& decide) {
    if (line == NavigationLine::program &&
        std::find(refused_in_load_.begin(), refused_in_load_.end(), target) !=
            refused_in_load_.end()) {
      return false;
    }
    std::erase_if(refused_, [&](const Refusal& r) { return now - r.at > MEMORY || now < r.at; });
    const auto seen = std::find_if(refused_.begin(), refused_.end(), [&](const Refusal& r) {
      return r.line != line && r.target == target;
    });
    if (seen != refused_.end()) {
      refused_.erase(seen);
      return false;
    }
    if (std::forward<Decide>(decide)(target)) {
      return true;
    }
    refused_.push_back(Refusal{std::string(target), line, now});
    if (line == NavigationLine::program) {
      refused_in_load_.emplace_back(target);
    }
    return false;
  }

 private:
  struct Refusal {
    std::string target;
    NavigationLine line;
    Clock::time_point at;
  };
  std::vector<Refusal> refused_;
  std::vector<std::string> refused_in_load_;  // by the program, in the main frame's current load
};

}  // namespace shell::gtk
