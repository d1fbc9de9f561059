// Where a new window goes on its monitor.
#pragma once

#include <windows.h>

namespace shell::win32 {

/// The top-left corner that centres a window of `size` (frame included) on `work_area`, the part
/// of a monitor not covered by task bars. A window larger than the work area keeps its size, but
/// its title bar never goes above the work area's top, nor its left edge past the work area's
/// left edge: whatever does not fit hangs off the right and the bottom, where the user can still
/// grab the title bar and move it.
POINT centred_on_work_area(SIZE size, const RECT& work_area);

}  // namespace shell::win32
