// The background picture of the main window and the About box: a band fading
// from deep teal into the window colour, with the program's icon and its name
// in white, behind the white Label4.
#pragma once
#include <windows.h>

namespace qav::app {

struct BannerPlace {
  int height;    // of the band, from the client area's top
  int inset;     // kept clear on the left, top and right (a bevel's width)
  int margin;    // before the icon, and between the icon and the name
  int iconSize;
};

void paintBanner(HDC dc, const RECT& client, COLORREF background, const BannerPlace& place,
                 HICON icon, HFONT nameFont);

}  // namespace qav::app
