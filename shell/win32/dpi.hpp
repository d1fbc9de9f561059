// DPI handling that starts on every Windows the executable's header names (6.0, Vista): the
// functions of Windows 10 are looked up at run time, with the older equivalents where they are
// missing, so that the loader never refuses the program for a name it imports.
#pragma once

#include <windows.h>

namespace shell::win32 {

/// Makes the process handle DPI itself: per monitor, version 2 (Windows 10 1703), else per monitor
/// (8.1), else for the system's DPI (Vista). Called before anything reads a size of the system, so
/// that such sizes are those of the DPI windows open on; a later call changes nothing.
void become_dpi_aware();

/// The DPI of the monitor `window` is on, as the window sees it.
UINT window_dpi(HWND window);

/// The outer rectangle of a window with `style` and `ex_style` (no menu) whose client rectangle
/// is `client`, with the frame of `dpi`.
RECT outer_rect(RECT client, DWORD style, DWORD ex_style, UINT dpi);

}  // namespace shell::win32
