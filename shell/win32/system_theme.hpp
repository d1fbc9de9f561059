// Light or dark title bars, as the user chose for apps in the system's settings.
#pragma once

#include <windows.h>

#include <optional>

#include "shell/config.hpp"

namespace shell::win32 {

/// Whether the window should be dark: the configured theme when there is one, else the system's
/// setting for apps (HKCU\Software\Microsoft\Windows\CurrentVersion\Themes\Personalize,
/// AppsUseLightTheme = 0 means dark; light where the value is missing).
bool wants_dark_theme(const std::optional<Theme>& configured);

/// Gives `window` a dark or light title bar and frame through DWM's immersive dark mode.
void apply_theme(HWND window, bool dark);

/// Whether a WM_SETTINGCHANGE with `lparam` says the light/dark setting may have changed.
bool is_theme_change(LPARAM lparam);

}  // namespace shell::win32
