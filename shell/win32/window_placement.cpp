/*
 * Computes the top-left corner that centres a new window on a monitor's work area.
 */
#include "window_placement.hpp"

#include <algorithm>

namespace shell::win32 {

POINT centred_on_work_area(SIZE size, const RECT& work_area) {
  const LONG x = work_area.left + (work_area.right - work_area.left - size.cx) / 2;
  const LONG y = work_area.top + (work_area.bottom - work_area.top - size.cy) / 2;
  return POINT{std::max(x, work_area.left), std::max(y, work_area.top)};
}

}  // namespace shell::win32
