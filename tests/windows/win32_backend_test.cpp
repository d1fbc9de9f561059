// Checks of the Windows back end's own pieces, run under Wine: the default window icon decoded
// from the executable's real icon resource, the thread with its stack reservation, the data
// folder, the missing-runtime text, IDNA through the system and the errors of failed hand-offs.
// With the argument "icon-size" it prints the size the default window icon is decoded at
// ("icon=<width>x<height>"), for a test that runs it at another DPI.
#include <windows.h>

#include <cstdio>
#include <string>
#include <string_view>

#include <shellapi.h>

#include "check.hpp"
#include "handoff_error.hpp"
#include "idna.hpp"
#include "known_folders.hpp"
#include "missing_runtime.hpp"
#include "platform.hpp"
#include "shell/builder.hpp"
#include "shell/config.hpp"
#include "shell/fatal.hpp"
#include "shell/thread.hpp"
#include "window_icon.hpp"
#include "window_placement.hpp"

namespace {

using test::check;

std::string rgba_at(const shell::RgbaImage& image, std::uint32_t x, std::uint32_t y) {
  const std::size_t at = (static_cast<std::size_t>(y) * image.width + x) * 4;
  char text[32];
  std::snprintf(text, sizeof text, "%u,%u,%u,%u", image.rgba[at], image.rgba[at + 1],
                image.rgba[at + 2], image.rgba[at + 3]);
  return text;
}

// This executable carries the program's resource section, so its icon is the program's: a
// 256 × 256 image of 16 colours without alpha and an all-zero mask, read at the large-icon size.
void test_default_window_icon() {
  const auto icon = shell::make_native_platform()->default_window_icon();
  check(icon.has_value(), "the icon resource decodes");
  if (!icon) {
    return;
  }
  const auto size = static_cast<std::uint32_t>(GetSystemMetrics(SM_CXICON));
  check(icon->width == size && icon->height == size, "the icon has the large-icon size");
  check(icon->rgba.size() == std::size_t{size} * size * 4, "4 bytes per pixel");
  bool opaque = true;
  for (std::size_t alpha = 3; alpha < icon->rgba.size(); alpha += 4) {
    opaque = opaque && icon->rgba[alpha] == 255;
  }
  check(opaque, "alpha comes from the all-zero mask: every pixel opaque");
  // Black frame at the top-left corner, the blue field inside, in RGBA order (blue last of three).
  check(rgba_at(*icon, 0, 0) == "0,0,0,255", "top-left is black, got " + rgba_at(*icon, 0, 0));
  const std::uint32_t inside = size / 8 + 1;
  check(rgba_at(*icon, inside, inside) == "0,0,255,255",
        "the field is blue in RGBA order, got " + rgba_at(*icon, inside, inside));
  // Rows run top to bottom: the bottom row is the frame as well.
  check(rgba_at(*icon, inside, size - 1) == "0,0,0,255",
        "the bottom row is black, got " + rgba_at(*icon, inside, size - 1));
  check(static_cast<bool>(shell::win32::create_icon(*icon)), "a window icon is made from it");
}

void test_module_without_icon() {
  const auto decoded = shell::win32::decode_module_icon(GetModuleHandleW(L"kernel32.dll"));
  check(!decoded, "a module without icon 32512 gives an error, not an icon");
  check(!shell::win32::decode_module_icon(nullptr), "no module gives an error");
}

// The thread's name as the system keeps it (GetThreadDescription), not as the shell remembers it.
std::wstring thread_description() {
  using Get = HRESULT(WINAPI*)(HANDLE, PWSTR*);
  const auto get = reinterpret_cast<Get>(reinterpret_cast<void*>(
      GetProcAddress(GetModuleHandleW(L"kernel32.dll"), "GetThreadDescription")));
  PWSTR description = nullptr;
  if (get == nullptr || FAILED(get(GetCurrentThread(), &description)) || description == nullptr) {
    return L"<none>";
  }
  std::wstring name(description);
  LocalFree(description);
  return name;
}

void test_thread_stack_reservation_and_names() {
  constexpr std::size_t EIGHT_MIB = 8 * 1024 * 1024;
  ULONG_PTR low = 0;
  ULONG_PTR high = 0;
  DWORD thread_id = 0;
  std::wstring name;
  const auto status = shell::run_on_thread("config", EIGHT_MIB, [&] {
    GetCurrentThreadStackLimits(&low, &high);
    thread_id = GetCurrentThreadId();
    name = thread_description();
  });
  check(static_cast<bool>(status), "the thread starts");
  check(thread_id != 0 && thread_id != GetCurrentThreadId(), "the work runs on another thread");
  check(high - low == EIGHT_MIB,
        "the stack reservation is 8 MiB, got " + std::to_string(high - low));
  check(name == L"config", "the thread is described as \"config\"");
  shell::name_current_thread("main \xC3\xA9");  // UTF-8 in, UTF-16 to the system
  check(thread_description() == L"main \u00E9", "the main thread is described as \"main \u00E9\"");
}

void test_local_data_folder() {
  const auto folder = shell::win32::local_app_data_folder();
  check(folder.has_value() && folder->size() > 3 && (*folder)[1] == L':' && (*folder)[2] == L'\\',
        "the local application-data folder is an absolute path");
}

void test_missing_runtime_text() {
  using shell::win32::strip_markup;
  check(strip_markup(shell::win32::MISSING_RUNTIME_MESSAGE) ==
            "Could not find the WebView2 Runtime.\n\n"
            "Make sure it is installed or download it from "
            "https://developer.microsoft.com/en-us/microsoft-edge/webview2/\n\n"
            "You may have it installed on another user account, but it is not available for "
            "this one.\n",
        "the message box text without markup");
  const struct {
    std::string_view input;
    std::string_view plain;
  } cases[] = {{"a<b>c</b>d", "acd"}, {"<>x", "x"}, {"a > b", "a > b"}, {"a < b", "a "}, {"", ""}};
  for (const auto& row : cases) {
    check(strip_markup(row.input) == row.plain, "strip_markup(\"" + std::string(row.input) + "\")");
  }
}

void test_idna() {
  const struct {
    std::string_view domain;
    std::string_view ascii;
  } cases[] = {
      {"EXAMPLE.com", "example.com"},
      {"b\xC3\xBC"
       "cher.example",
       "xn--bcher-kva.example"},
      {"a..b.", "a..b."},  // empty labels stay; DNS lengths are not checked
      {std::string_view("\xE6\x97\xA5\xE6\x9C\xAC.JP"), "xn--wgv71a.jp"},
  };
  for (const auto& row : cases) {
    const auto ascii = url::detail::unicode_to_ascii(row.domain);
    check(ascii && *ascii == row.ascii,
          "unicode_to_ascii(\"" + std::string(row.domain) + "\") = " + ascii.value_or("<error>"));
  }
  check(!url::detail::unicode_to_ascii("a\xFF.example"), "ill-formed UTF-8 fails");
}

void test_placement_on_the_work_area() {
  using shell::win32::centred_on_work_area;
  const RECT work{0, 40, 1366, 768};  // a task bar of 40 pixels along the top
  const struct {
    const char* name;
    SIZE size;
    LONG x, y;
  } cases[] = {
      {"fits: centred", {1288, 600}, 39, 104},
      {"taller: title bar at the work area's top", {1288, 847}, 39, 40},
      {"wider and taller: top-left corner of the work area", {1930, 1268}, 0, 40},
      {"exactly as large", {1366, 728}, 0, 40},
  };
  for (const auto& row : cases) {
    const POINT at = centred_on_work_area(row.size, work);
    check(at.x == row.x && at.y == row.y,
          std::string(row.name) + ": got " + std::to_string(at.x) + "," + std::to_string(at.y));
  }
  const RECT second_monitor{1920, 0, 3840, 1040};
  const POINT at = centred_on_work_area(SIZE{2000, 1100}, second_monitor);
  check(at.x == 1920 && at.y == 0, "a larger window stays on its own monitor");
}

// A hand-off that failed says why in the system's words: its last error, or, when the shell left
// that at 0, the system error that the shell's own result code stands for, never "Success".
void test_handoff_errors() {
  const auto shell_result = [](INT_PTR code) { return reinterpret_cast<HINSTANCE>(code); };
  const struct {
    const char* name;
    DWORD last_error;
    HINSTANCE shell_result;
    int code;
  } cases[] = {
      {"the system's error first", ERROR_ACCESS_DENIED, shell_result(SE_ERR_NOASSOC), 5},
      {"no program for the address", 0, shell_result(SE_ERR_NOASSOC), ERROR_NO_ASSOCIATION},
      {"an incomplete association", 0, shell_result(SE_ERR_ASSOCINCOMPLETE), ERROR_NO_ASSOCIATION},
      {"the program is missing", 0, shell_result(SE_ERR_FNF), ERROR_FILE_NOT_FOUND},
      {"DDE failed", 0, shell_result(SE_ERR_DDEFAIL), ERROR_DDE_FAIL},
      {"nothing said at all", 0, nullptr, ERROR_NO_ASSOCIATION},
  };
  for (const auto& row : cases) {
    const shell::OsError error = shell::win32::handoff_error(row.last_error, row.shell_result);
    check(error.code == row.code,
          std::string(row.name) + ": code " + std::to_string(error.code) + ", " + error.describe());
    check(error.code != 0 && error.message.find("Success") == std::string::npos &&
              !error.message.empty(),
          std::string(row.name) + ": described as " + error.describe());
  }
}

}  // namespace

int main(int argc, char** argv) {
  if (argc == 2 && std::string_view(argv[1]) == "icon-size") {
    const auto icon = shell::make_native_platform()->default_window_icon();
    std::printf("icon=%ux%u\n", icon ? icon->width : 0U, icon ? icon->height : 0U);
    return icon ? 0 : 1;
  }
  test_default_window_icon();
  test_module_without_icon();
  test_thread_stack_reservation_and_names();
  test_local_data_folder();
  test_missing_runtime_text();
  test_idna();
  test_placement_on_the_work_area();
  test_handoff_errors();
  return test::verdict();
}
