#include "ubox_window.h"

#include <commctrl.h>

#include <vector>

#include "text_win.h"
#include "theme_win.h"
#include "themed_button_win.h"
#include "ubox_window_ids.h"
#include "window_base_win.h"

namespace qav::app {
namespace {

using win::W;

// The design, in twips: the icon's square (its top is the prompt's too), the
// prompt's left edge beside it (without an icon the prompt takes the icon's
// place), the text field under the prompt, one button's size.
constexpr win::TwipsRect kImage = {240, 600, 480, 480};
constexpr int kPromptLeftBesideImage = 960;
constexpr int kTextGap = 120, kTextHeight = 330, kTextMinWidth = 3600;
constexpr int kButtonWidth = 1200, kButtonHeight = 360;
// In pixels at 96 DPI: the bevel, the title strip's inset and height.
constexpr int kBevel = 5, kStripInset = 8, kStripHeight = 22;

constexpr UINT_PTR kTimer = 1;

class BoxDialog final : public win::WindowBase {
 public:
  // The caller's look and place, which both kinds of box take.
  BoxDialog(const uBox& look, int wait, int x, int y)
      : m_wait(wait), m_ForeColor(look.ForeColor), m_BackColor(look.BackColor),
        m_image(look.Image), myLeft(x), myTop(y) {}

  // The public members of the design, set before showing, `ret` read after.
  bool input = false;
  std::u16string m_prompt, m_title, m_Text;
  int m_wait = 0;
  int32_t m_buttons = 0;
  COLORREF m_ForeColor = 0, m_BackColor = 0;
  HICON m_image = nullptr;
  bool m_Password = false;
  int myLeft = -1, myTop = -1;  // twips; -1 centres
  int ret = kUBoxCancel;

  int run(HWND owner);

 private:
  bool onInit() override;
  void onCommand(int id, int code, HWND control) override;
  void onDestroy() override { KillTimer(hwnd(), kTimer); }
  bool onSize(int, int) override {
    resize();
    return true;
  }
  void onTimer(UINT_PTR id) override {
    if (id == kTimer) tick();
  }
  bool onControlMessage(HWND control, UINT msg, WPARAM wp, LPARAM lp, LRESULT& result) override;
  HICON showIcon();
  RECT measurePrompt(HWND prompt, const RECT& work);
  void makeButtons(const std::vector<std::u16string>& captions, const ButtonRow& row);
  void resize();
  void tick();
  void click(HWND button);
  void finish(int result);
  void moveFocus(HWND from, int step);
  void showCountdown();

  HWND owner_ = nullptr;
  win::ScopedIcon icon_;  // a loaded icon resource (m_image is the caller's)
  std::vector<HWND> buttons_;
  HWND strip_ = nullptr;
  int countdown_ = 0;
  bool closing_ = false;
};

int BoxDialog::run(HWND owner) {
  // A box must come up and answer whatever its owner's state: a minimised or
  // hidden owner would hide it too, and one that is gone would stop it from
  // being made at all. Then it stands alone (with a task-bar button) and the
  // owner, if any, stays disabled while it is open.
  HWND root = owner && IsWindow(owner) ? GetAncestor(owner, GA_ROOT) : nullptr;
  HWND parent = root && !IsIconic(root) && IsWindowVisible(root) ? root : nullptr;
  const bool disableRoot = root && !parent && IsWindowEnabled(root);
  if (disableRoot) EnableWindow(root, FALSE);
  owner_ = root;
  const INT_PTR r =
      runDialog(GetModuleHandleW(nullptr), input ? IDD_UBOX_INPUTBOX : IDD_UBOX_MSGBOX, parent);
  if (disableRoot && IsWindow(root)) EnableWindow(root, TRUE);
  if (r <= 0) ret = kUBoxCancel;  // the box could not be made
  return ret;
}

// Returns true when the dialog manager is to put the focus on the first button.
bool BoxDialog::onInit() {
  HWND dlg = hwnd();
  const win::Scale& s = scale();
  HFONT font = uiFont();
  if (!input && m_BackColor == RGB(0, 0, 255)) m_BackColor = GetSysColor(COLOR_BTNFACE);
  if (!owner_) SetWindowLongPtrW(dlg, GWL_EXSTYLE,
                                 GetWindowLongPtrW(dlg, GWL_EXSTYLE) | WS_EX_APPWINDOW);

  const HICON icon = showIcon();
  HWND image = item(IDC_UBOX_IMAGE);

  SetWindowTextW(dlg, W(m_title));
  HWND prompt = item(IDC_UBOX_PROMPT);
  SetWindowTextW(prompt, W(m_prompt));
  HWND text = item(IDC_UBOX_TEXT);
  if (text) {
    SetWindowTextW(text, W(m_Text));
    if (m_Password) SendMessageW(text, EM_SETPASSWORDCHAR, u'*', 0);
    subclass(text);
  }
  win::setFontOfChildren(dlg, font);

  HMONITOR monitor = MonitorFromWindow(owner_ ? owner_ : dlg, MONITOR_DEFAULTTOPRIMARY);
  MONITORINFO mi = {};
  mi.cbSize = sizeof mi;
  GetMonitorInfoW(monitor, &mi);
  const RECT work = mi.rcWork;
  const RECT measured = measurePrompt(prompt, work);
  const int promptLeft = icon ? kPromptLeftBesideImage : kImage.left;
  const int promptWidth = s.twips(measured.right) + 15;
  const int promptHeight = s.twips(measured.bottom);
  int blockWidth = promptWidth, blockHeight = promptHeight;
  if (text) {
    blockWidth = blockWidth > kTextMinWidth ? blockWidth : kTextMinWidth;
    blockHeight += kTextGap + kTextHeight;
  }
  if (icon && blockHeight < kImage.height) blockHeight = kImage.height;

  // The button row (製作按鈕) sizes the window.
  const std::vector<std::u16string> captions = splitCaptions(uBoxCaptionText(m_buttons));
  const int n = static_cast<int>(captions.size());
  const ButtonRow row = layoutButtonRow(
      {n, kButtonWidth, kButtonHeight, promptLeft, kImage.top, blockWidth, blockHeight});
  win::placeTwips(image, kImage, s);
  win::placeTwips(prompt, {promptLeft, kImage.top, promptWidth, promptHeight}, s);
  if (text)
    win::placeTwips(text, {promptLeft, kImage.top + promptHeight + kTextGap,
                           row.windowWidth - promptLeft - 240, kTextHeight}, s);
  makeButtons(captions, row);
  strip_ = win::CreateThemedButton(dlg, IDC_UBOX_STRIP, u"　" + m_title, 0, 0, 0, 0,
                                   u"cmd標題列", 0);
  SendMessageW(strip_, WM_SETFONT, reinterpret_cast<WPARAM>(font), FALSE);

  // Size and place: twips from the caller, or centred on the screen.
  const int width = s.px(row.windowWidth), height = s.px(row.windowHeight);
  const int x = myLeft == -1 ? work.left + (work.right - work.left - width) / 2 : s.px(myLeft);
  const int y = myTop == -1 ? work.top + (work.bottom - work.top - height) / 2 : s.px(myTop);
  // Over everything for a moment, then back among the normal windows: on top
  // of the z-order even when the owner is not in front.
  SetWindowPos(dlg, HWND_TOPMOST, x, y, width, height, SWP_NOACTIVATE);
  SetWindowPos(dlg, HWND_NOTOPMOST, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE | SWP_NOACTIVATE);
  resize();
  SetForegroundWindow(dlg);

  if (m_wait > 0) {
    countdown_ = m_wait;
    SetTimer(dlg, kTimer, 1000, nullptr);
    showCountdown();
  }

  const int first = uBoxDefaultButton(m_buttons, static_cast<int>(buttons_.size()));
  if (first >= 0) {
    SendMessageW(dlg, DM_SETDEFID, static_cast<WPARAM>(GetDlgCtrlID(buttons_[first])), 0);
    SendMessageW(dlg, WM_NEXTDLGCTL, reinterpret_cast<WPARAM>(buttons_[first]), TRUE);
  }
  if (text) {
    SendMessageW(dlg, WM_NEXTDLGCTL, reinterpret_cast<WPARAM>(text), TRUE);
    return false;
  }
  return first < 0;  // no default in the set: the dialog manager picks button 0
}

// The icon, or none: then the prompt stands where the icon would.
HICON BoxDialog::showIcon() {
  const int iconCode = uBoxIcon(m_buttons);
  HICON icon = m_image;
  if (iconCode > 0) {
    const int size = scale().px96(32);
    icon_.reset(static_cast<HICON>(LoadImageW(GetModuleHandleW(nullptr),
                                              MAKEINTRESOURCEW(iconCode), IMAGE_ICON, size,
                                              size, 0)));
    icon = icon_;
  } else if (iconCode == 0) {
    icon = nullptr;
  }
  HWND image = item(IDC_UBOX_IMAGE);
  SendMessageW(image, STM_SETICON, reinterpret_cast<WPARAM>(icon), 0);
  ShowWindow(image, icon ? SW_SHOW : SW_HIDE);
  return icon;
}

// The prompt's size in pixels as it wraps, at most about two thirds of the
// work area wide.
RECT BoxDialog::measurePrompt(HWND prompt, const RECT& work) {
  RECT measured = {0, 0, (work.right - work.left) * 2 / 3, 0};
  win::WindowDC dc(prompt);
  win::Selected f(dc, uiFont());
  const std::u16string sample = m_prompt.empty() ? u" " : m_prompt;
  DrawTextW(dc, W(sample), static_cast<int>(sample.size()), &measured,
            DT_CALCRECT | DT_WORDBREAK | DT_NOPREFIX | DT_EXPANDTABS);
  return measured;
}

// 製作按鈕: the row's buttons, each with the box's colour; their IDs are
// their result codes.
void BoxDialog::makeButtons(const std::vector<std::u16string>& captions, const ButtonRow& row) {
  const win::Scale& s = scale();
  for (size_t i = 0; i < captions.size(); ++i) {
    const int result = uBoxResult(captions[i]);
    const int id = result != kUBoxNone ? result : 100 + static_cast<int>(i);
    HWND b = win::CreateThemedButton(hwnd(), id, captions[i], s.px(row.left(static_cast<int>(i))),
                                     s.px(row.top), s.px(kButtonWidth), s.px(kButtonHeight),
                                     u"command1", WS_TABSTOP | (i == 0 ? WS_GROUP : 0));
    if (!b) continue;
    win::ThemedButtonLook look = win::GetThemedButtonLook(b);
    look.UseCustomColors = true;
    look.BackColor = m_BackColor;
    win::SetThemedButtonLook(b, look);
    SendMessageW(b, WM_SETFONT, reinterpret_cast<WPARAM>(uiFont()), FALSE);
    subclass(b);
    buttons_.push_back(b);
  }
}

void BoxDialog::resize() {
  RECT client;
  GetClientRect(hwnd(), &client);
  win::RaiseForm(hwnd(), kBevel, 0);
  if (strip_) {
    const int inset = scale().px96(kStripInset);
    MoveWindow(strip_, inset, inset, client.right - 2 * inset, scale().px96(kStripHeight), TRUE);
  }
}

void BoxDialog::showCountdown() {
  const std::u16string caption = countdownCaption(m_title, countdown_);
  SetWindowTextW(hwnd(), W(caption));
  if (strip_) SetWindowTextW(strip_, W(u"　" + caption));
}

void BoxDialog::tick() {
  if (closing_) return;
  --countdown_;
  showCountdown();
  if (countdown_ <= 0) finish(kUBoxCancel);
}

void BoxDialog::onCommand(int id, int code, HWND control) {
  if (id == IDC_UBOX_STRIP) {
    if (code == win::kThemedButtonMouseDown) win::DragWindowByButton(strip_);
    return;
  }
  if (code != BN_CLICKED) return;
  for (HWND b : buttons_)
    if (b == control || (!control && GetDlgCtrlID(b) == id)) return click(b);
  // Esc and the close command: 2, and the input box gives back no text.
  if (id == IDCANCEL) {
    if (input) m_Text.clear();
    finish(kUBoxCancel);
  }
}

void BoxDialog::click(HWND button) {
  if (closing_) return;
  const std::u16string caption = win::windowText(button);
  const int result = uBoxResult(caption);
  if (input && result == kUBoxOk) m_Text = win::windowText(item(IDC_UBOX_TEXT));
  if (input && result == kUBoxCancel) m_Text.clear();
  finish(result);
}

void BoxDialog::finish(int result) {
  // The first decision stands: a click that arrives after the countdown has
  // closed the box (or the other way round) changes nothing.
  if (closing_) return;
  closing_ = true;
  KillTimer(hwnd(), kTimer);
  ret = result;
  // A button held down under the pointer lets go without being clicked.
  HWND capture = GetCapture();
  if (capture && GetParent(capture) == hwnd()) ReleaseCapture();
  EndDialog(hwnd(), result > 0 ? result : kUBoxCancel);
}

void BoxDialog::moveFocus(HWND from, int step) {
  const int n = static_cast<int>(buttons_.size());
  for (int i = 0; i < n; ++i) {
    if (buttons_[static_cast<size_t>(i)] != from) continue;
    HWND next = buttons_[static_cast<size_t>((i + step + n) % n)];
    SendMessageW(hwnd(), WM_NEXTDLGCTL, reinterpret_cast<WPARAM>(next), TRUE);
    return;
  }
}

// Keys of the buttons (arrows round the row) and of the text field (Enter
// presses button 0, Esc does nothing, the whole text is selected on focus).
bool BoxDialog::onControlMessage(HWND wnd, UINT msg, WPARAM wp, LPARAM lp, LRESULT& result) {
  const bool isText = GetDlgCtrlID(wnd) == IDC_UBOX_TEXT;
  result = 0;
  switch (msg) {
    case WM_GETDLGCODE: {
      result = controlDefault(wnd, msg, wp, lp);
      if (!isText) {
        result |= DLGC_WANTARROWS;
        return true;
      }
      const MSG* m = reinterpret_cast<const MSG*>(lp);
      if (m && (m->message == WM_KEYDOWN || m->message == WM_CHAR) &&
          (m->wParam == VK_RETURN || m->wParam == VK_ESCAPE))
        result |= DLGC_WANTMESSAGE;
      return true;
    }
    case WM_KEYDOWN:
      if (isText) {
        if (wp == VK_RETURN) {
          if (!buttons_.empty()) click(buttons_.front());
          return true;
        }
        return wp == VK_ESCAPE;
      }
      if (wp == VK_LEFT || wp == VK_UP) {
        moveFocus(wnd, -1);
        return true;
      }
      if (wp == VK_RIGHT || wp == VK_DOWN) {
        moveFocus(wnd, 1);
        return true;
      }
      return false;
    case WM_CHAR:
      return isText && (wp == u'\r' || wp == 0x1B);  // no beep for the keys above
    case WM_SETFOCUS:
      if (!isText) return false;
      result = controlDefault(wnd, msg, wp, lp);
      SendMessageW(wnd, EM_SETSEL, 0, -1);
      return true;
  }
  return false;
}

}  // namespace

int uBox::MsgBox(const std::u16string& prompt, int32_t buttons, const std::u16string& title,
                 int wait, int x, int y) {
  BoxDialog box(*this, wait, x, y);
  box.m_prompt = prompt;
  box.m_title = title;
  box.m_buttons = buttons;
  return box.run(owner_);
}

std::u16string uBox::InputBox(const std::u16string& prompt, const std::u16string& title,
                              const std::u16string& defaultText, bool password, int wait,
                              int* ret, int x, int y) {
  BoxDialog box(*this, wait, x, y);
  box.input = true;
  box.m_prompt = prompt;
  box.m_title = title.empty() ? u" 系統詢問" : title;
  box.m_Text = defaultText;
  box.m_Password = password;
  box.m_buttons = (ret ? *ret : 0) + 1;
  const int result = box.run(owner_);
  if (ret) *ret = result;
  return box.m_Text;
}

}  // namespace qav::app
