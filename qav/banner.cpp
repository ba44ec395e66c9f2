/*
 * Paints the band one pixel row at a time: ExtTextOutW with ETO_OPAQUE fills each row with its
 * background colour. That colour is blended by MulDiv from a fixed teal toward a darkened window
 * colour. The icon and the white name are then drawn over the band.
 */
#include "banner.h"

#include "window_win.h"

namespace qav::app {

void paintBanner(HDC dc, const RECT& client, COLORREF background, const BannerPlace& p,
                 HICON icon, HFONT nameFont) {
  for (int y = p.inset; y < p.height; ++y) {
    // t runs from 0 at the top to 255 at the band's bottom; with height 60, y=30 gives
    // MulDiv(30,255,60) = 128, about half of each colour.
    const int t = MulDiv(y, 255, p.height);
    SetBkColor(dc, RGB(MulDiv(GetRValue(background) / 3, t, 255),
                       MulDiv(96, 255 - t, 255) + MulDiv(GetGValue(background) / 2, t, 255),
                       MulDiv(110, 255 - t, 255) + MulDiv(GetBValue(background) / 2, t, 255)));
    const RECT line = {client.left + p.inset, y, client.right - p.inset, y + 1};
    ExtTextOutW(dc, 0, 0, ETO_OPAQUE, &line, nullptr, 0, nullptr);
  }
  if (icon)
    DrawIconEx(dc, p.margin, (p.height - p.iconSize) / 2 + p.inset / 2, icon, p.iconSize,
               p.iconSize, 0, nullptr, DI_NORMAL);
  win::Selected font(dc, nameFont);
  SetBkMode(dc, TRANSPARENT);
  SetTextColor(dc, RGB(255, 255, 255));
  RECT title = {p.margin * 2 + p.iconSize, p.inset, client.right, p.height};
  DrawTextW(dc, L"QAV 集裝檔", -1, &title, DT_SINGLELINE | DT_VCENTER | DT_NOPREFIX);
}

}  // namespace qav::app
