// A default handler for tests: appends the arguments it was started with, as Windows splits its
// command line for a program (CommandLineToArgvW), to the file named by VANTREL_HANDOFF_RECORD,
// one JSON array of strings per line.
#include <windows.h>

#include <shellapi.h>

#include <cstdio>
#include <string>

namespace {

std::string json_string(const wchar_t* text) {
  const int size = WideCharToMultiByte(CP_UTF8, 0, text, -1, nullptr, 0, nullptr, nullptr);
  std::string utf8(static_cast<std::size_t>(size > 0 ? size - 1 : 0), '\0');
  WideCharToMultiByte(CP_UTF8, 0, text, -1, utf8.data(), size, nullptr, nullptr);
  std::string out = "\"";
  for (const char c : utf8) {
    if (c == '"' || c == '\\') {
      out += '\\';
    }
    if (static_cast<unsigned char>(c) < 0x20) {
      char escaped[8] = {};
      std::snprintf(escaped, sizeof escaped, "\\u%04x", static_cast<unsigned char>(c));
      out += escaped;
    } else {
      out += c;
    }
  }
  return out + "\"";
}

}  // namespace

int main() {
  wchar_t record[MAX_PATH] = {};
  if (GetEnvironmentVariableW(L"VANTREL_HANDOFF_RECORD", record, MAX_PATH) == 0) {
    return 2;
  }
  int count = 0;
  wchar_t** arguments = CommandLineToArgvW(GetCommandLineW(), &count);
  std::string line = "[";
  for (int i = 1; i < count; ++i) {
    line += (i > 1 ? "," : "") + json_string(arguments[i]);
  }
  line += "]\n";
  LocalFree(arguments);
  FILE* file = _wfopen(record, L"ab");
  if (file == nullptr) {
    return 1;
  }
  std::fwrite(line.data(), 1, line.size(), file);
  std::fclose(file);
  return 0;
}
