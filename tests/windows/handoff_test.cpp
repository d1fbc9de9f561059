// Hand-offs through ShellExecuteExW under Wine, to a recording handler registered as handlers
// usually are: `"handler.exe" "%1"` for http, https and tel, and the way a mail
// client registers for mailto, `"handler.exe" -c IPM.Note /m "%1"`. Every hostile target must
// reach the handler as exactly the one argument that the command line gives it: the escaped
// target.
// Usage: handoff_test.exe <handoff_recorder.exe> <record file>
#include <windows.h>

#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include "check.hpp"
#include "handoff_escape.hpp"
#include "opener.hpp"
#include "platform.hpp"
#include "shell/app.hpp"
#include "shell/builder.hpp"
#include "url/url.hpp"
#include "win32_text.hpp"

namespace {

using shell::win32::to_wide;

using test::check;

/// Makes `command` the open command of the URL protocol `scheme` for as long as this lives, then
/// puts back what was there. Wine's shell reads protocols from HKEY_CLASSES_ROOT (its own
/// handlers, winebrowser, live there), so the test registers there, in the test's own prefix.
class ProtocolHandler {
 public:
  ProtocolHandler(const std::wstring& scheme, const std::wstring& command)
      : key_(scheme + L"\\shell\\open\\command") {
    wchar_t previous[2048] = {};
    DWORD size = sizeof previous;
    had_previous_ = RegGetValueW(HKEY_CLASSES_ROOT, key_.c_str(), nullptr, RRF_RT_REG_SZ, nullptr,
                                 previous, &size) == ERROR_SUCCESS;
    previous_ = previous;
    RegSetKeyValueW(HKEY_CLASSES_ROOT, scheme.c_str(), L"URL Protocol", REG_SZ, L"", sizeof(L""));
    registered_ = set(command);
  }
  ~ProtocolHandler() {
    if (had_previous_) {
      set(previous_);
    } else {
      RegDeleteKeyValueW(HKEY_CLASSES_ROOT, key_.c_str(), nullptr);
    }
  }
  ProtocolHandler(const ProtocolHandler&) = delete;
  ProtocolHandler& operator=(const ProtocolHandler&) = delete;

  bool registered() const { return registered_; }

 private:
  bool set(const std::wstring& command) const {
    return RegSetKeyValueW(HKEY_CLASSES_ROOT, key_.c_str(), nullptr, REG_SZ, command.c_str(),
                           static_cast<DWORD>((command.size() + 1) * sizeof(wchar_t))) ==
           ERROR_SUCCESS;
  }

  std::wstring key_;
  bool had_previous_ = false;
  std::wstring previous_;
  bool registered_ = false;
};

std::vector<std::string> read_lines(const std::wstring& path) {
  std::vector<std::string> lines;
  FILE* file = _wfopen(path.c_str(), L"rb");
  if (file == nullptr) {
    return lines;
  }
  std::string text;
  char buffer[4096];
  for (std::size_t read = 0; (read = std::fread(buffer, 1, sizeof buffer, file)) > 0;) {
    text.append(buffer, read);
  }
  std::fclose(file);
  for (std::size_t start = 0, end = 0; (end = text.find('\n', start)) != std::string::npos;
       start = end + 1) {
    lines.push_back(text.substr(start, end - start));
  }
  return lines;
}

/// `text` as a JSON string, as the recorder writes it (the targets here are ASCII).
std::string json(const std::string& text) {
  std::string out = "\"";
  for (const char c : text) {
    if (c == '"' || c == '\\') {
      out += '\\';
    }
    out += c;
  }
  return out + "\"";
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 3) {
    std::fprintf(stderr, "usage: handoff_test.exe <handoff_recorder.exe> <record file>\n");
    return 2;
  }
  const std::wstring recorder = to_wide(argv[1]);
  const std::wstring record = to_wide(argv[2]);
  DeleteFileW(record.c_str());
  SetEnvironmentVariableW(L"VANTREL_HANDOFF_RECORD", record.c_str());

  const std::wstring quoted = L"\"" + recorder + L"\" \"%1\"";
  const ProtocolHandler http(L"http", quoted);
  const ProtocolHandler https(L"https", quoted);
  const ProtocolHandler tel(L"tel", quoted);
  const ProtocolHandler mailto(L"mailto", L"\"" + recorder + L"\" -c IPM.Note /m \"%1\"");
  if (!http.registered() || !https.registered() || !tel.registered() || !mailto.registered()) {
    std::fprintf(stderr, "FAILED: the recording handler could not be registered\n");
    return 1;
  }

  const auto app = std::make_shared<shell::App>(
      shell::Config{}, std::vector<shell::Extension>{shell::opener::extension()},
      shell::make_native_platform());
  std::vector<std::string> expected;
  for (const char* target : {
           R"(mailto:victim@example.com" /a "C:\secret.txt)",
           R"(tel:+15550100" --evil-flag "x)",
           "mailto:a@b.example?body=x&y|z^w<v>u`t{s}%zz",
           R"(tel:1" & calc & ")",
           R"(https://example.com/a"b c?q="x y"#"f g")",
           "http://example.com/%22%20--flag",
       }) {
    const auto parsed = url::parse(target);
    check(static_cast<bool>(parsed), std::string("parses: ") + target);
    if (!parsed) {
      continue;
    }
    const auto opened = shell::opener::open_with_default_handler(*app, parsed->href());
    check(static_cast<bool>(opened), "handed off: " + parsed->href());
    const std::string escaped = shell::opener::escape_for_default_handler(parsed->href());
    expected.push_back(parsed->scheme() == "mailto"
                           ? "[\"-c\",\"IPM.Note\",\"/m\"," + json(escaped) + "]"
                           : "[" + json(escaped) + "]");
  }

  // Each handler runs as a process of its own; wait for all of them.
  for (int waited = 0; read_lines(record).size() < expected.size() && waited < 100; ++waited) {
    Sleep(100);
  }
  Sleep(300);
  const std::vector<std::string> recorded = read_lines(record);
  check(recorded.size() == expected.size(),
        "one start of the handler per target, got " + std::to_string(recorded.size()));
  for (const std::string& line : expected) {
    bool found = false;
    for (const std::string& seen : recorded) {
      found = found || seen == line;
    }
    check(found, "the handler was given exactly " + line);
  }
  for (const std::string& seen : recorded) {
    std::fprintf(stderr, "recorded: %s\n", seen.c_str());
  }
  return test::verdict();
}
