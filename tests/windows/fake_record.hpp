// The record that the test doubles of system DLLs (the fake WebView2 loader, the fake dwmapi)
// write: one JSON object per line in <VANTREL_WEBVIEW2_RECORD>/record.jsonl, in the order the
// calls happen, from whichever of them is called.
#pragma once

#include <windows.h>

#include <cstdio>
#include <string>

namespace fake {

inline std::wstring record_folder() {
  wchar_t buffer[MAX_PATH] = {};
  const DWORD length = GetEnvironmentVariableW(L"VANTREL_WEBVIEW2_RECORD", buffer, MAX_PATH);
  return length > 0 && length < MAX_PATH ? std::wstring(buffer, length) : std::wstring();
}

inline std::string utf8(const wchar_t* text) {
  if (text == nullptr) {
    return {};
  }
  const int size = WideCharToMultiByte(CP_UTF8, 0, text, -1, nullptr, 0, nullptr, nullptr);
  if (size <= 1) {
    return {};
  }
  std::string out(static_cast<std::size_t>(size - 1), '\0');
  WideCharToMultiByte(CP_UTF8, 0, text, -1, out.data(), size, nullptr, nullptr);
  return out;
}

inline std::string json_string(const std::string& text) {
  std::string out = "\"";
  for (const char c : text) {
    const auto byte = static_cast<unsigned char>(c);
    if (c == '"' || c == '\\') {
      out += '\\';
      out += c;
    } else if (byte < 0x20) {
      char escaped[8] = {};
      std::snprintf(escaped, sizeof escaped, "\\u%04x", byte);
      out += escaped;
    } else {
      out += c;
    }
  }
  return out + "\"";
}

inline std::string json_string(const wchar_t* text) {
  return text == nullptr ? std::string("null") : json_string(utf8(text));
}

inline std::string json_bool(BOOL value) {
  return value != FALSE ? "true" : "false";
}

inline std::string json_rect(const RECT& rect) {
  return "[" + std::to_string(rect.left) + "," + std::to_string(rect.top) + "," +
         std::to_string(rect.right) + "," + std::to_string(rect.bottom) + "]";
}

/// Appends {"call": call, <fields>} to the record; `fields` is a JSON member list or empty.
inline void record(const std::string& call, const std::string& fields = {}) {
  const std::wstring folder = record_folder();
  if (folder.empty()) {
    return;
  }
  FILE* file = _wfopen((folder + L"\\record.jsonl").c_str(), L"ab");
  if (file == nullptr) {
    return;
  }
  const std::string line =
      "{\"call\":" + json_string(call) + (fields.empty() ? "" : "," + fields) + "}\n";
  std::fwrite(line.data(), 1, line.size(), file);
  std::fclose(file);
}

}  // namespace fake
