// The executable's icon as the default window icon, and back to a window icon.
#pragma once

#include <windows.h>

#include "handles.hpp"
#include "result/result.hpp"
#include "shell/config.hpp"

namespace shell::win32 {

/// The icon group 32512 (IDI_APPLICATION) of `module` at the system's large-icon size, as RGBA
/// rows from top to bottom. An image without alpha takes its transparency from the icon's mask.
/// Fails with the HRESULT of the step that failed.
[[nodiscard]] result::Result<RgbaImage, HRESULT> decode_module_icon(HMODULE module);

/// A window icon showing `image`; empty when the system refuses one.
UniqueIcon create_icon(const RgbaImage& image);

}  // namespace shell::win32
