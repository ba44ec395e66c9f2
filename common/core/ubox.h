// The rules of the program's own message and input boxes, apart from their
// windows: which buttons, icon and default button a buttons code asks for,
// what each button returns, the countdown caption, and the button row's
// layout (also used by the updater's window).
//
// Buttons code, as the system's message box takes it:
//   bits 0-3   button set: 1 確定,取消  2 中止(&A),重試(&R),略過(&I)
//              3 是(&Y),否(&N),取消  4 是(&Y),否(&N)  5 重試(&R),取消
//              anything else 確定
//   bits 4-7   icon: 16 * k (k = 1..11) the icon resource 100 + k;
//              192 and more the box's own picture; 0 none
//   bits 8-10  index of the button that has the focus at the start
#pragma once
#include <cstdint>
#include <string>
#include <vector>

namespace qav {

// Result codes (the same numbers as the system's IDOK ... IDNO).
enum UBoxResult : int {
  kUBoxNone = 0,  // a caption the boxes do not know
  kUBoxOk = 1,
  kUBoxCancel = 2,  // also Esc and the end of a countdown
  kUBoxAbort = 3,
  kUBoxRetry = 4,
  kUBoxIgnore = 5,
  kUBoxYes = 6,
  kUBoxNo = 7,
};

// The button set's captions as one comma-separated text, and split.
std::u16string uBoxCaptionText(int32_t buttons);
std::vector<std::u16string> splitCaptions(const std::u16string& commaText);

inline constexpr int kUBoxOwnImage = -1;
// 0: no icon; 101..111: that icon resource; kUBoxOwnImage: the box's picture.
int uBoxIcon(int32_t buttons);
// Index of the button that takes the focus at the start, or -1 when the code
// names a button that the set does not have (the focus then stays where the
// window put it).
int uBoxDefaultButton(int32_t buttons, int buttonCount);
// The result of pressing the button with that caption.
int uBoxResult(const std::u16string& caption);
// The updater's window: "立即執行" counts as 確定, and so does a caption the
// boxes do not know (its countdown's end takes the first button's action).
int updaterResult(const std::u16string& caption);
// title + " (" + seconds + ")".
std::u16string countdownCaption(const std::u16string& title, int seconds);
// The arrow keys move round the button row: the index `step` places on from
// `index`, wrapping at both ends.
int buttonRowNeighbour(int index, int count, int step);

// The button row (製作按鈕), in twips. The label is the text block above the
// row (the prompt; the input box's prompt and text field together).
struct ButtonRowInput {
  int count;         // buttons, at least 1
  int buttonWidth;   // width of button 0 (every button has it)
  int buttonHeight;
  int labelLeft, labelTop, labelWidth, labelHeight;
};
struct ButtonRow {
  int windowWidth, windowHeight;
  int top;        // of every button
  int firstLeft;  // of button 0
  int step;       // from one button's left to the next one's
  int left(int i) const { return firstLeft + i * step; }
};
inline constexpr int kButtonGapTwips = 50;
// The row is (count - 1) gaps plus count buttons wide; the window is at least
// 3 rows wide for one button and 1.5 rows for more (rounded down), or 240
// wider than the label's right edge plus a quarter button when that is more.
// The row is centred, 300 under the label; the window ends 400 under it.
ButtonRow layoutButtonRow(const ButtonRowInput& in);

}  // namespace qav
