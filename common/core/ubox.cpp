/*
 * Turns a message-box buttons code into what a box window needs. The low four bits choose a
 * comma-joined caption set, which splitCaptions breaks into captions. The next four bits choose an
 * icon, and bits 8-10 choose the starting focus, checked against the number of captions. A pressed
 * caption maps back to a result through uBoxResult, which updaterResult widens. The remaining
 * functions give the row's arrow-key movement, countdown title and twip geometry.
 */
#include "ubox.h"

#include "version.h"

namespace qav {

std::u16string uBoxCaptionText(int32_t buttons) {
  switch (buttons & 0xF) {
    case 1: return u"確定,取消";
    case 2: return u"中止(&A),重試(&R),略過(&I)";
    case 3: return u"是(&Y),否(&N),取消";
    case 4: return u"是(&Y),否(&N)";
    case 5: return u"重試(&R),取消";
    default: return u"確定";
  }
}

// Always yields at least one piece: "" gives {""} and "a,,b" gives "a", "", "b"; the last find
// returns npos, and substr then takes the rest.
std::vector<std::u16string> splitCaptions(const std::u16string& commaText) {
  std::vector<std::u16string> out;
  size_t start = 0;
  for (;;) {
    const size_t comma = commaText.find(u',', start);
    out.push_back(commaText.substr(start, comma - start));
    if (comma == std::u16string::npos) return out;
    start = comma + 1;
  }
}

int uBoxIcon(int32_t buttons) {
  // Example: 0x30 gives k = 3 and icon resource 103; 0xC0 gives k = 12, past 11, so the box's own
  // picture.
  const int k = (buttons & 0xF0) / 16;
  if (k == 0) return 0;
  return k <= 11 ? 100 + k : kUBoxOwnImage;
}

int uBoxDefaultButton(int32_t buttons, int buttonCount) {
  // Example: 0x200 gives index 2, which a two-button set refuses with -1.
  const int index = (buttons & 0x700) / 256;
  return index < buttonCount ? index : -1;
}

int uBoxResult(const std::u16string& caption) {
  static const struct {
    const char16_t* caption;
    int result;
  } kResults[] = {{u"確定", kUBoxOk},          {u"取消", kUBoxCancel},
                  {u"中止(&A)", kUBoxAbort},   {u"重試(&R)", kUBoxRetry},
                  {u"略過(&I)", kUBoxIgnore},  {u"是(&Y)", kUBoxYes},
                  {u"否(&N)", kUBoxNo}};
  for (const auto& r : kResults)
    if (caption == r.caption) return r.result;
  return kUBoxNone;
}

int updaterResult(const std::u16string& caption) {
  if (caption == u"立即執行") return kUBoxOk;
  const int result = uBoxResult(caption);
  return result == kUBoxNone ? kUBoxOk : result;
}

int buttonRowNeighbour(int index, int count, int step) {
  if (count <= 0) return 0;
  // The inner % is negative for a negative sum, so count is added and % taken again; index 0,
  // count 3, step -1 gives -1, then 2, the last button.
  return ((index + step) % count + count) % count;
}

std::u16string countdownCaption(const std::u16string& title, int seconds) {
  return title + u" (" + decimal(seconds < 0 ? 0 : seconds) + u")";
}

ButtonRow layoutButtonRow(const ButtonRowInput& in) {
  // A count below 1 is laid out as one button. Example: 2 buttons 1000 wide give row 2050 and
  // minWidth 3075; a label ending at 3000 gives textRight 3250, so windowWidth 3490 and firstLeft
  // 720.
  const int n = in.count < 1 ? 1 : in.count;
  const int row = (n - 1) * kButtonGapTwips + n * in.buttonWidth;
  const int minWidth = n == 1 ? row * 3 : row * 3 / 2;
  const int textRight = in.labelLeft + in.labelWidth + in.buttonWidth / 4;
  ButtonRow r;
  r.windowWidth = textRight > minWidth ? textRight + 240 : minWidth;
  r.top = in.labelTop + in.labelHeight + 300;
  r.firstLeft = (r.windowWidth - row) / 2;
  r.step = kButtonGapTwips + in.buttonWidth;
  r.windowHeight = r.top + in.buttonHeight + 400;
  return r;
}

}  // namespace qav
