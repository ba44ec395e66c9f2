/*
 * Shows the updater's one dialog as a borderless, topmost popup built on win::WindowBase. onInit
 * creates the title and message labels, the owner-drawn countdown bar and the button row;
 * makeButtons sizes and centres the window, and resize lays out the labels and starts or stops the
 * timer. Each timer tick shrinks percent_ and redraws the bar and the caption until the countdown
 * ends with kUBoxOk. A button, Esc, WM_CLOSE and the timer all go through finish, which stores
 * result_ and destroys the window, so the message loop in run ends and returns that code.
 */
#include "frmStartMain.h"

#include "process_win.h"
#include "shell_win.h"
#include "text_win.h"
#include "theme_win.h"
#include "themed_button_win.h"
#include "ubox.h"
#include "version.h"
#include "window_base_win.h"

namespace qav::start {
namespace {

constexpr wchar_t kClass[] = L"QAVStartWindow";
// The one timer id: onTimer tests for it, and resize, finish and onDestroy kill it.
constexpr UINT_PTR kTimer = 1;
constexpr UINT kTickMs = 100;
// Buttons get ids from 100 upward in caption order, and onCommand treats any id at or above this
// as a button.
constexpr int kFirstButtonId = 100;
// Design positions in twips.
constexpr win::TwipsRect kTitle = {660, 540, 4095, 255};
constexpr win::TwipsRect kMessage = {660, 840, 4140, 600};
constexpr win::TwipsRect kBar = {660, 1140, 4155, 255};
constexpr win::TwipsRect kButton = {2040, 1440, 1455, 375};

class StartWindow final : public win::WindowBase {
 public:
  StartWindow(const DialogTexts& texts, const Theme& theme) : texts_(texts), theme_(theme) {}

  // Shows the window and runs its message loop until it closes.
  int run(HINSTANCE instance);

 private:
  bool onInit() override;
  void onCommand(int id, int code, HWND control) override;
  void onDestroy() override;
  // The bar_ check skips layout for any WM_SIZE that arrives before onInit has created the
  // controls.
  bool onSize(int, int) override {
    if (bar_) resize();
    return true;
  }
  void onTimer(UINT_PTR id) override {
    if (id == kTimer) tick();
  }
  bool onDrawItem(const DRAWITEMSTRUCT& item) override {
    if (item.hwndItem != bar_) return false;
    drawCountdown(item.hDC);
    return true;
  }
  // finish is passed the current result_, which is still 0 unless something set it first, so
  // closing from the system menu or with Alt+F4 returns 0.
  bool onClose() override {
    finish(result_);
    return true;
  }
  bool onMessage(UINT msg, WPARAM wp, LPARAM lp, LRESULT& result) override;
  bool onControlMessage(HWND button, UINT msg, WPARAM wp, LPARAM lp, LRESULT& result) override;
  void makeButtons();
  void resize();
  void tick();
  void drawCountdown(HDC dc);
  void setCountdown(double percent);
  void updateCaption();
  void finish(int result);

  DialogTexts texts_;
  Theme theme_;
  HWND title_ = nullptr, message_ = nullptr, bar_ = nullptr;
  std::vector<HWND> buttons_;
  int elapsed_ = 0;  // milliseconds of the countdown
  int result_ = 0;
  double percent_ = 100;
  bool timerRunning_ = false;
};

int StartWindow::run(HINSTANCE instance) {
  registerClass(instance, kClass);
  // No window icon: a plain frame without a title bar.
  if (!createWindow(instance, kClass, texts_.dialogTitle, WS_POPUP | WS_DLGFRAME, WS_EX_TOPMOST,
                    nullptr, nullptr, {0, 0, 100, 100}))
    return 0;
  ShowWindow(hwnd(), SW_SHOWNORMAL);
  win::RaiseWindow(hwnd());
  SetForegroundWindow(hwnd());
  // Giving the first button focus lets Esc, Enter and the arrow keys reach onControlMessage
  // without a click first.
  if (!buttons_.empty()) SetFocus(buttons_.front());
  win::runMessageLoop();
  // finish set result_ before it destroyed the window, which is what ended the loop.
  return result_;
}

bool StartWindow::onInit() {
  title_ = addControl(L"STATIC", 0, u"", WS_VISIBLE | SS_LEFT | SS_NOPREFIX);
  message_ = addControl(L"STATIC", 0, u"", WS_VISIBLE | SS_LEFT | SS_NOPREFIX);
  bar_ = addControl(L"STATIC", 0, u"", WS_VISIBLE | SS_OWNERDRAW);
  win::KeepOwnColours(bar_);
  // Sets the bar to full before the first paint, so it starts at 100 even while no timer runs.
  setCountdown(100);
  makeButtons();
  resize();
  return true;
}

// 製作按鈕: the row of buttons under the message, laid out as the message
// boxes lay theirs out; the window's size follows.
void StartWindow::makeButtons() {
  const win::Scale& s = scale();
  const std::vector<std::u16string> captions = splitCaptions(texts_.buttons);
  // The count follows splitCaptions, so an empty caption list still gives one button.
  const int count = static_cast<int>(captions.size());
  const ButtonRow row =
      layoutButtonRow(ButtonRowInput{count, kButton.width, kButton.height, kMessage.left,
                                     kMessage.top, kMessage.width, kMessage.height});
  for (int i = 0; i < count; ++i) {
    HWND b = win::CreateThemedButton(hwnd(), kFirstButtonId + i, captions[static_cast<size_t>(i)],
                                     s.px(row.left(i)), s.px(row.top), s.px(kButton.width),
                                     s.px(kButton.height), u"command1");
    SendMessageW(b, WM_SETFONT, reinterpret_cast<WPARAM>(uiFont()), FALSE);
    // Subclassing sends the button's key and dialog-code messages to onControlMessage.
    subclass(b);
    buttons_.push_back(b);
  }
  // The button row fixes the client size, and AdjustWindowRect adds the WS_DLGFRAME border to get
  // the outer size.
  RECT r = {0, 0, s.px(row.windowWidth), s.px(row.windowHeight)};
  const DWORD style = static_cast<DWORD>(GetWindowLongPtrW(hwnd(), GWL_STYLE));
  AdjustWindowRect(&r, style, FALSE);
  const int w = r.right - r.left, h = r.bottom - r.top;
  // Centres the window on the primary screen. This resize sends WM_SIZE, and because bar_ already
  // exists, onSize runs resize.
  SetWindowPos(hwnd(), nullptr, (GetSystemMetrics(SM_CXSCREEN) - w) / 2,
               (GetSystemMetrics(SM_CYSCREEN) - h) / 2, w, h, SWP_NOZORDER);
}

void StartWindow::resize() {
  const win::Scale& s = scale();
  win::RaiseForm(hwnd(), 6, 0);
  RECT r;
  GetClientRect(hwnd(), &r);
  // The bar takes 80% of the client width and is centred. For example, 400 px gives a width of 320
  // and a left edge of 40; the title and message share that left edge.
  const int barWidth = r.right * 8 / 10;
  const int barLeft = (r.right - barWidth) / 2;
  MoveWindow(bar_, barLeft, s.px(kBar.top), barWidth, s.px(kBar.height), TRUE);
  MoveWindow(title_, barLeft, s.px(kTitle.top), s.px(kTitle.width), s.px(kTitle.height), TRUE);
  MoveWindow(message_, barLeft, s.px(kMessage.top), s.px(kMessage.width), s.px(kMessage.height),
             TRUE);
  SetWindowTextW(title_, win::W(texts_.dialogTitle));
  SetWindowTextW(message_, win::W(texts_.dialogMessage));
  ShowWindow(bar_, texts_.showCountdown ? SW_SHOW : SW_HIDE);
  // A timer runs only when a countdown is shown and has a positive length. timerRunning_ stops
  // repeated WM_SIZE calls from restarting the period.
  if (texts_.countdownTotal <= 0 || !texts_.showCountdown) {
    KillTimer(hwnd(), kTimer);
    timerRunning_ = false;
  } else if (!timerRunning_) {
    SetTimer(hwnd(), kTimer, kTickMs, nullptr);
    timerRunning_ = true;
  }
  updateCaption();
}

bool StartWindow::onMessage(UINT msg, WPARAM wp, LPARAM lp, LRESULT& result) {
  if (msg != WM_NCHITTEST) return false;
  // The background drags the window.
  result = DefWindowProcW(hwnd(), msg, wp, lp);
  // Only hits on the bare client area become caption hits, so the child labels and buttons still
  // get their own hit tests.
  if (result == HTCLIENT) result = HTCAPTION;
  return true;
}

void StartWindow::onCommand(int id, int code, HWND control) {
  // The themed button's mouse-down notice carries no action; only BN_CLICKED closes the dialog.
  if (code == win::kThemedButtonMouseDown) return;
  // The result comes from the clicked button's caption text, not from its id.
  if (id >= kFirstButtonId && code == BN_CLICKED) finish(updaterResult(win::windowText(control)));
}

void StartWindow::onDestroy() {
  KillTimer(hwnd(), kTimer);
  timerRunning_ = false;
  // Ends runMessageLoop, so run can return.
  PostQuitMessage(0);
}

bool StartWindow::onControlMessage(HWND button, UINT msg, WPARAM wp, LPARAM lp, LRESULT& result) {
  result = 0;
  if (msg == WM_GETDLGCODE) {
    // DLGC_WANTALLKEYS makes the button receive Esc, Enter and the arrow keys as WM_KEYDOWN
    // instead of having the dialog manager take them.
    result = DLGC_WANTALLKEYS | controlDefault(button, msg, wp, lp);
    return true;
  }
  if (msg != WM_KEYDOWN) return false;
  const int n = static_cast<int>(buttons_.size());
  int i = 0;
  while (i < n && buttons_[static_cast<size_t>(i)] != button) ++i;
  switch (wp) {
    case VK_ESCAPE:
      finish(kUBoxCancel);
      return true;
    case VK_LEFT:
    case VK_UP:
      SetFocus(buttons_[static_cast<size_t>(buttonRowNeighbour(i, n, -1))]);
      return true;
    case VK_RIGHT:
    case VK_DOWN:
      SetFocus(buttons_[static_cast<size_t>(buttonRowNeighbour(i, n, 1))]);
      return true;
    case VK_RETURN:
    case VK_SPACE:
      // Posting the click sends Enter and Space through the same BN_CLICKED path as a mouse click,
      // after this handler has returned.
      PostMessageW(button, BM_CLICK, 0, 0);
      return true;
  }
  return false;
}

void StartWindow::tick() {
  elapsed_ += static_cast<int>(kTickMs);
  if (elapsed_ < texts_.countdownTotal) {
    // Example: with a total of 15000 ms and 100 ms elapsed, the bar shows 14900 * 100 / 15000 ≈
    // 99.33%. At the 150th tick elapsed_ reaches 15000 and the else branch closes the dialog.
    setCountdown((texts_.countdownTotal - elapsed_) * 100.0 / texts_.countdownTotal);
    updateCaption();
  } else {
    setCountdown(0);
    finish(kUBoxOk);
  }
}

void StartWindow::drawCountdown(HDC dc) {
  RECT r;
  GetClientRect(bar_, &r);
  // The remaining whole seconds ("#": nothing at all for 0).
  const long long seconds =
      static_cast<long long>(texts_.countdownTotal * percent_ * 0.00001 + 0.5);
  const std::u16string text = seconds > 0 ? decimal(seconds) : std::u16string();
  win::drawTextBar(dc, r, percent_,
                   {theme_.ThemeFieldBack, theme_.ThemeFieldText, theme_.ThemeFieldText,
                    theme_.ThemeStripText},
                   text, uiFont(), scale().px(10));
}

void StartWindow::setCountdown(double percent) {
  percent_ = percent;
  InvalidateRect(bar_, nullptr, FALSE);
  // UpdateWindow paints the bar at once instead of waiting for the message queue.
  UpdateWindow(bar_);
}

void StartWindow::updateCaption() {
  if (!timerRunning_) {
    SetWindowTextW(hwnd(), win::W(texts_.dialogTitle));
    return;
  }
  // Rounds the remaining time up to whole seconds. For example, 15000 − 14100 = 900 ms shows 1,
  // and 100 ms elapsed shows 15.
  const int left = (texts_.countdownTotal - elapsed_ + 999) / 1000;
  SetWindowTextW(hwnd(), win::W(countdownCaption(texts_.dialogTitle, left)));
}

void StartWindow::finish(int result) {
  // The result must be stored before DestroyWindow, because the destruction posts the quit that
  // ends run's loop.
  result_ = result;
  KillTimer(hwnd(), kTimer);
  timerRunning_ = false;
  DestroyWindow(hwnd());
}

}  // namespace

int ShowMainForm(HINSTANCE instance, COLORREF background, const DialogTexts& texts) {
  // The updater takes the colours of the program that started it.
  win::InitTheme(background, ThemeBounds::Start);
  // The theme is read after InitTheme, so the window uses the colours derived from background.
  StartWindow window(texts, win::CurrentTheme());
  return window.run(instance);
}

}  // namespace qav::start
