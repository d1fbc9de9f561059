// Hand-offs through the desktop's real default-handler lookup: GIO finds a recording handler that
// mimeapps.list names for http, https, mailto and tel, and starts it; the handler records every
// argument it was given, each ended by a NUL.
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "handoff_escape.hpp"
#include "opener.hpp"
#include "platform.hpp"
#include "shell/app.hpp"
#include "shell/builder.hpp"
#include "url/url.hpp"

namespace {

namespace fs = std::filesystem;

/// Makes a recording script the default handler of the four schemes; returns its record's path.
/// Must run before anything asks GLib for the user's folders, which it reads once.
fs::path install_recording_handler(const fs::path& folder) {
  const fs::path data = folder / "data";
  const fs::path config = folder / "config";
  fs::create_directories(data / "applications");
  fs::create_directories(config);
  const fs::path record = folder / "handed-off";
  const fs::path script = folder / "record-handler.sh";
  std::ofstream(script) << "#!/bin/sh\nfor uri; do printf '%s\\0' \"$uri\" >> '" << record.string()
                        << "'; done\n";
  fs::permissions(script, fs::perms::owner_all);
  std::ofstream(data / "applications" / "vantrel-test-recorder.desktop")
      << "[Desktop Entry]\nType=Application\nName=Recording handler\nExec=" << script.string()
      << " %u\nNoDisplay=true\nMimeType=x-scheme-handler/http;x-scheme-handler/https;"
         "x-scheme-handler/mailto;x-scheme-handler/tel;\n";
  std::ofstream mimeapps(config / "mimeapps.list");
  mimeapps << "[Default Applications]\n";
  for (const char* scheme : {"http", "https", "mailto", "tel"}) {
    mimeapps << "x-scheme-handler/" << scheme << "=vantrel-test-recorder.desktop\n";
  }
  setenv("XDG_DATA_HOME", data.c_str(), 1);
  setenv("XDG_CONFIG_HOME", config.c_str(), 1);
  setenv("XDG_DATA_DIRS", data.c_str(), 1);  // no handler of the machine's own gets in the way
  return record;
}

std::vector<std::string> arguments_recorded(const fs::path& record) {
  std::ifstream in(record, std::ios::binary);
  const std::string data((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  std::vector<std::string> arguments;
  std::size_t start = 0;
  for (std::size_t end = data.find('\0'); end != std::string::npos;
       start = end + 1, end = data.find('\0', start)) {
    arguments.push_back(data.substr(start, end - start));
  }
  return arguments;
}

TEST(GioHandOff, EveryHostileTargetReachesTheHandlerAsOneEscapedArgument) {
  char folder_template[] = "/tmp/vantrel-handoff-XXXXXX";
  ASSERT_NE(mkdtemp(folder_template), nullptr);
  const fs::path folder(folder_template);
  const fs::path record = install_recording_handler(folder);

  shell::Config config;
  const auto app = std::make_shared<shell::App>(
      std::move(config), std::vector<shell::Extension>{shell::opener::extension()},
      shell::make_native_platform());

  std::vector<std::string> expected;
  for (const char* target : {
           R"(mailto:victim@example.com" /a "C:\secret.txt)",
           R"(tel:+15550100" --evil-flag "x)",
           "mailto:a@b.example?body=x&y|z^w<v>u`t{s}",
           "tel:1;$(id)'x'%zz",
           R"(https://example.com/a"b c?q="x y"#"f g")",
           "http://example.com/%0a--flag",
       }) {
    const auto parsed = url::parse(target);
    ASSERT_TRUE(parsed) << target;
    const auto opened = shell::opener::open_with_default_handler(*app, parsed->href());
    EXPECT_TRUE(opened) << target << ": " << (opened ? "" : opened.error().describe());
    expected.push_back(shell::opener::escape_for_default_handler(parsed->href()));
  }

  // The handlers run on their own; wait for every one (and a moment for any stray argument).
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
  while (arguments_recorded(record).size() < expected.size() &&
         std::chrono::steady_clock::now() < deadline) {
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  }
  std::this_thread::sleep_for(std::chrono::milliseconds(300));
  std::vector<std::string> recorded = arguments_recorded(record);
  std::sort(recorded.begin(), recorded.end());
  std::sort(expected.begin(), expected.end());
  EXPECT_EQ(recorded, expected);
  fs::remove_all(folder);
}

}  // namespace
