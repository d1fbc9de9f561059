// The one fake back end of the unit tests: it records the windows it is asked to run and the URIs
// it is asked to open (from any thread), answers user-folder queries from a table, and offers a
// transport script and a default window icon of its own.
#pragma once

#include <chrono>
#include <condition_variable>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "platform.hpp"
#include "shell/app.hpp"

namespace test {

class FakePlatform final : public shell::Platform {
 public:
  /// What run() answers, having recorded its arguments.
  shell::RunError run_error{"the fake back end runs no loop"};
  /// user_folder's answers; a kind missing here has no folder.
  std::map<shell::UserFolder, std::string> folders;
  std::string transport = "/* fake transport */";
  /// default_window_icon's answer.
  std::optional<shell::RgbaImage> icon;

  shell::RunError run(std::shared_ptr<shell::App> app,
                      std::vector<shell::WindowPlan> plans) override {
    ran_with = std::move(app);
    planned = std::move(plans);
    return run_error;
  }

  result::Status<shell::OsError> open_with_default_handler(std::string_view uri) override {
    const std::lock_guard lock(mutex_);
    ++opened_[std::string(uri)];
    ++open_count_;
    changed_.notify_all();
    return {};
  }

  std::optional<std::string> user_folder(shell::UserFolder kind) const override {
    const auto found = folders.find(kind);
    return found == folders.end() ? std::nullopt : std::optional(found->second);
  }

  std::string_view bridge_transport_script() const override { return transport; }

  std::optional<shell::RgbaImage> default_window_icon() const override { return icon; }

  /// Waits until `count` opens have arrived (or a generous timeout passes), then returns every
  /// URI opened so far with how often.
  std::map<std::string, int> wait_for_opens(int count) {
    std::unique_lock lock(mutex_);
    changed_.wait_for(lock, std::chrono::seconds(20), [&] { return open_count_ >= count; });
    return opened_;
  }

  std::shared_ptr<shell::App> ran_with;
  std::vector<shell::WindowPlan> planned;

 private:
  std::mutex mutex_;
  std::condition_variable changed_;
  std::map<std::string, int> opened_;
  int open_count_ = 0;
};

}  // namespace test
