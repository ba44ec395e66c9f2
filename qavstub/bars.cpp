#include "bars.h"

#include "progress_box_win.h"

namespace qavstub {

HWND createBar(HWND parent, int id) {
  constexpr qav::win::ProgressBoxColours kColours = {
      RGB(192, 255, 192),  // before the first drawing
      RGB(255, 255, 0),    // yellow: still to come
      RGB(255, 128, 0),    // orange: done
  };
  return qav::win::createProgressBox(parent, id, kColours);
}

int Pgb(HWND bar, double percent) { return qav::win::setProgressBox(bar, percent); }

}  // namespace qavstub
