/*
 * Builds the same dialog with plain Win32 calls. ShowMainForm fills a Form on the stack with the
 * texts, theme, screen DPI and a font, points g_form at it, registers the class and creates the
 * popup, then adds the labels and buttons and runs the message loop. formProc and the buttonKeys
 * subclass can reach the form only through g_form, so g_form is set before CreateWindowExW and
 * cleared before the Form goes out of scope. The timer, a button click, Esc and WM_CLOSE all end
 * in finish, which stores Form::result and destroys the window; WM_DESTROY posts the quit that
 * ends the loop.
 */
#include "frm_main.h"

#include <commctrl.h>

#include "process_win.h"
#include "shell_win.h"
#include "text_win.h"
#include "theme_win.h"
#include "themed_button_win.h"
#include "ubox.h"
#include "version.h"

namespace qav::start {
namespace {

constexpr wchar_t kClass[] = L"QAVStartWindow";
constexpr UINT_PTR kTimer = 1;
constexpr int kFirstButtonId = 100;
// Design positions in twips: left, top, width, height.
constexpr int kTitle[4] = {660, 540, 4095, 255};
constexpr int kMessage[4] = {660, 840, 4140, 600};
constexpr int kBar[4] = {660, 1140, 4155, 255};
constexpr int kButton[4] = {2040, 1440, 1455, 375};

// Holds all the state of one open dialog. wnd is filled in from WM_NCCREATE, and the control
// handles are filled in after creation.
struct Form {
  DialogTexts texts;
  Theme theme;
  HWND wnd = nullptr, title = nullptr, message = nullptr, bar = nullptr;
  std::vector<HWND> buttons;
  HFONT font = nullptr;
  int dpi = 96;
  int elapsed = 0;
  int result = 0;
  double percent = 100;
  bool timerRunning = false;

  // Twips to pixels at the form's DPI, with 1440 twips per inch. At 96 dpi, 660 gives 44 px; at
  // 144 dpi it gives 66.
  int px(int twips) const { return MulDiv(twips, dpi, 1440); }
};

// Window procedures get only an HWND, so this pointer is their only route to the open Form. It is
// null outside ShowMainForm.
Form* g_form = nullptr;

// Splits on every comma and keeps empty pieces: "A,B" gives {A, B}, "A,,B" gives three captions,
// and "" gives one empty caption.
std::vector<std::u16string> splitCaptions(const std::u16string& text) {
  std::vector<std::u16string> out;
  size_t start = 0;
  for (;;) {
    size_t comma = text.find(u',', start);
    // When no comma is left, passing npos as the length takes the rest of the string.
    out.push_back(text.substr(start, comma == std::u16string::npos ? comma : comma - start));
    if (comma == std::u16string::npos) break;
    start = comma + 1;
  }
  return out;
}

// The remaining whole seconds ("#": nothing at all for 0).
std::u16string secondsText(const Form& f) {
  // Remaining whole seconds, rounded. With 15000 ms at 50%, 7.5 + 0.5 gives 8; once it rounds to 0
  // the bar shows no number.
  const long long s = static_cast<long long>(f.texts.countdownTotal * f.percent * 0.00001 + 0.5);
  return s > 0 ? decimal(s) : std::u16string();
}

void drawCountdown(Form& f, HDC dc) {
  RECT r;
  GetClientRect(f.bar, &r);
  // The filled width shrinks with percent. For example, a 320 px bar at 25% fills 80 px from the
  // left.
  const int x = static_cast<int>(r.right * f.percent / 100);
  HBRUSH back = CreateSolidBrush(f.theme.ThemeFieldBack);
  // Paints the whole bar in the field background first, then paints the remaining part over it.
  FillRect(dc, &r, back);
  DeleteObject(back);
  RECT done = {0, 0, x, r.bottom};
  HBRUSH fill = CreateSolidBrush(f.theme.ThemeFieldText);
  FillRect(dc, &done, fill);
  DeleteObject(fill);
  const std::u16string text = secondsText(f);
  HGDIOBJ old = SelectObject(dc, f.font);
  SIZE size = {};
  GetTextExtentPoint32W(dc, win::W(text), static_cast<int>(text.size()), &size);
  const int left = (r.right - size.cx) / 2;
  SetBkMode(dc, TRANSPARENT);
  // Text starting to the right of the fill sits on the background and takes the field text colour;
  // otherwise it starts on the fill and takes the strip colour. At 50% of 320 px, x = 160 and a 16
  // px number starts at 152, so it takes the strip colour.
  SetTextColor(dc, x < left ? f.theme.ThemeFieldText : f.theme.ThemeStripText);
  // The text sits 10 twips from the top of the bar; MulDiv rounds this to 1 px at 96 dpi.
  TextOutW(dc, left, f.px(10), win::W(text), static_cast<int>(text.size()));
  SelectObject(dc, old);
}

int DrawCountdown(Form& f, double p) {
  f.percent = p;
  InvalidateRect(f.bar, nullptr, FALSE);
  UpdateWindow(f.bar);
  return static_cast<int>(p + 0.5);
}

void updateCaption(Form& f) {
  if (!f.timerRunning) {
    SetWindowTextW(f.wnd, win::W(f.texts.dialogTitle));
    return;
  }
  const int left = (f.texts.countdownTotal - f.elapsed + 999) / 1000;
  // Clamps the seconds at 0 so the caption never shows a negative count.
  SetWindowTextW(f.wnd, win::W(f.texts.dialogTitle + u" (" + decimal(left > 0 ? left : 0) + u")"));
}

// The result is stored before DestroyWindow, whose WM_DESTROY ends the message loop.
void finish(Form& f, int result) {
  f.result = result;
  KillTimer(f.wnd, kTimer);
  f.timerRunning = false;
  DestroyWindow(f.wnd);
}

LRESULT CALLBACK buttonKeys(HWND button, UINT msg, WPARAM wp, LPARAM lp, UINT_PTR, DWORD_PTR) {
  // Asks for all keys so Esc, Enter and the arrow keys arrive below as WM_KEYDOWN.
  if (msg == WM_GETDLGCODE) return DLGC_WANTALLKEYS | DefSubclassProc(button, msg, wp, lp);
  if (msg == WM_KEYDOWN && g_form) {
    Form& f = *g_form;
    const int n = static_cast<int>(f.buttons.size());
    int i = 0;
    while (i < n && f.buttons[static_cast<size_t>(i)] != button) ++i;
    switch (wp) {
      case VK_ESCAPE:
        finish(f, 2);
        return 0;
      case VK_LEFT:
      case VK_UP:
        // Focus wraps around the row: with two buttons, Left from index 0 goes to index 1.
        SetFocus(f.buttons[static_cast<size_t>((i + n - 1) % n)]);
        return 0;
      case VK_RIGHT:
      case VK_DOWN:
        SetFocus(f.buttons[static_cast<size_t>((i + 1) % n)]);
        return 0;
      case VK_RETURN:
      case VK_SPACE:
        // Posting routes the key through BN_CLICKED in formProc, the same path as a mouse click.
        PostMessageW(button, BM_CLICK, 0, 0);
        return 0;
    }
  }
  return DefSubclassProc(button, msg, wp, lp);
}

// 製作按鈕: the row of buttons under the message, laid out as the message
// boxes lay theirs out; the window's size follows.
void makeButtons(Form& f) {
  const std::vector<std::u16string> captions = splitCaptions(f.texts.buttons);
  const int count = static_cast<int>(captions.size());
  const ButtonRow row = layoutButtonRow(ButtonRowInput{count, kButton[2], kButton[3], kMessage[0],
                                                       kMessage[1], kMessage[2], kMessage[3]});
  for (int i = 0; i < count; ++i) {
    HWND b = win::CreateThemedButton(f.wnd, kFirstButtonId + i, captions[static_cast<size_t>(i)],
                                     f.px(row.left(i)), f.px(row.top), f.px(kButton[2]),
                                     f.px(kButton[3]), u"command1");
    SendMessageW(b, WM_SETFONT, reinterpret_cast<WPARAM>(f.font), FALSE);
    // Adds the key handling in buttonKeys. The subclass id 1 is the same for every button, because
    // the HWND tells them apart.
    SetWindowSubclass(b, buttonKeys, 1, 0);
    f.buttons.push_back(b);
  }
  RECT r = {0, 0, f.px(row.windowWidth), f.px(row.windowHeight)};
  const DWORD style = static_cast<DWORD>(GetWindowLongPtrW(f.wnd, GWL_STYLE));
  AdjustWindowRect(&r, style, FALSE);
  const int w = r.right - r.left, h = r.bottom - r.top;
  // Centres the window; the WM_SIZE this sends runs onResize, because f.bar already exists.
  SetWindowPos(f.wnd, nullptr, (GetSystemMetrics(SM_CXSCREEN) - w) / 2,
               (GetSystemMetrics(SM_CYSCREEN) - h) / 2, w, h, SWP_NOZORDER);
}

void onResize(Form& f) {
  win::RaiseForm(f.wnd, 6, 0);
  RECT r;
  GetClientRect(f.wnd, &r);
  // 80% of the client width, centred: a 400 px client gives a 320 px bar starting at 40. The title
  // and message use the same left edge.
  const int barWidth = r.right * 8 / 10;
  const int barLeft = (r.right - barWidth) / 2;
  MoveWindow(f.bar, barLeft, f.px(kBar[1]), barWidth, f.px(kBar[3]), TRUE);
  MoveWindow(f.title, barLeft, f.px(kTitle[1]), f.px(kTitle[2]), f.px(kTitle[3]), TRUE);
  MoveWindow(f.message, barLeft, f.px(kMessage[1]), f.px(kMessage[2]), f.px(kMessage[3]), TRUE);
  SetWindowTextW(f.title, win::W(f.texts.dialogTitle));
  SetWindowTextW(f.message, win::W(f.texts.dialogMessage));
  ShowWindow(f.bar, f.texts.showCountdown ? SW_SHOW : SW_HIDE);
  // The timer starts only once for a shown, positive countdown, because repeated WM_SIZE calls
  // find timerRunning set.
  if (f.texts.countdownTotal <= 0 || !f.texts.showCountdown) {
    KillTimer(f.wnd, kTimer);
    f.timerRunning = false;
  } else if (!f.timerRunning) {
    SetTimer(f.wnd, kTimer, 100, nullptr);
    f.timerRunning = true;
  }
  updateCaption(f);
}

LRESULT CALLBACK formProc(HWND wnd, UINT msg, WPARAM wp, LPARAM lp) {
  Form* f = g_form;
  // Messages for any window other than the recorded one, or with no form set, get default
  // handling. Before WM_NCCREATE, wnd is still null, so this window's first messages pass.
  if (!f || (f->wnd && f->wnd != wnd)) return DefWindowProcW(wnd, msg, wp, lp);
  switch (msg) {
    case WM_NCCREATE:
      // Records the handle during creation, so onResize and the other handlers have it before
      // CreateWindowExW returns. The break lets DefWindowProcW finish the creation.
      f->wnd = wnd;
      break;
    case WM_SIZE:
      if (f->bar) onResize(*f);
      return 0;
    case WM_TIMER:
      if (wp == kTimer) {
        // Adds 100 ms per tick to match the SetTimer period. At 15000 ms total, the 150th tick
        // ends the countdown with result 1.
        f->elapsed += 100;
        if (f->elapsed < f->texts.countdownTotal) {
          DrawCountdown(*f, (f->texts.countdownTotal - f->elapsed) * 100.0 / f->texts.countdownTotal);
          updateCaption(*f);
        } else {
          DrawCountdown(*f, 0);
          finish(*f, 1);
        }
      }
      return 0;
    case WM_COMMAND:
      if (HIWORD(wp) == win::kThemedButtonMouseDown) return 0;
      if (LOWORD(wp) >= kFirstButtonId && HIWORD(wp) == BN_CLICKED) {
        // Captions longer than 63 characters are cut off here before the table lookup.
        wchar_t caption[64] = {};
        GetWindowTextW(reinterpret_cast<HWND>(lp), caption, 64);
        finish(*f, resultForCaption(win::fromW(caption)));
      }
      return 0;
    case WM_NCHITTEST: {
      // The background drags the window.
      LRESULT hit = DefWindowProcW(wnd, msg, wp, lp);
      return hit == HTCLIENT ? HTCAPTION : hit;
    }
    case WM_DRAWITEM: {
      auto* di = reinterpret_cast<DRAWITEMSTRUCT*>(lp);
      if (di->hwndItem == f->bar) drawCountdown(*f, di->hDC);
      return TRUE;
    }
    case WM_CLOSE:
      // Closing keeps whatever result is stored, which is 0 if nothing set it earlier.
      finish(*f, f->result);
      return 0;
    case WM_DESTROY:
      KillTimer(wnd, kTimer);
      f->timerRunning = false;
      PostQuitMessage(0);
      return 0;
  }
  return DefWindowProcW(wnd, msg, wp, lp);
}

}  // namespace

// Exact matches against a fixed table of captions and codes; any caption not in the table gives 1,
// the same code the expired countdown uses.
int resultForCaption(const std::u16string& caption) {
  static const struct {
    const char16_t* caption;
    int result;
  } kResults[] = {{u"立即執行", 1}, {u"確定", 1},     {u"取消", 2},  {u"中止(&A)", 3},
                  {u"重試(&R)", 4}, {u"略過(&I)", 5}, {u"是(&Y)", 6}, {u"否(&N)", 7}};
  for (const auto& r : kResults)
    if (caption == r.caption) return r.result;
  return 1;
}

int ShowMainForm(HINSTANCE instance, COLORREF background, const DialogTexts& texts) {
  Form form;
  form.texts = texts;
  // The updater takes the colours of the program that started it.
  win::InitTheme(background, ThemeBounds::Start);
  form.theme = win::CurrentTheme();
  HDC dc = GetDC(nullptr);
  // Uses the screen's vertical DPI, or 96 when no screen DC is available.
  form.dpi = dc ? GetDeviceCaps(dc, LOGPIXELSY) : 96;
  if (dc) ReleaseDC(nullptr, dc);
  // The negative height asks for a 12 px character height at 96 dpi, scaled up: 18 px at 144 dpi.
  form.font = CreateFontW(-MulDiv(12, form.dpi, 96), 0, 0, 0, FW_NORMAL, FALSE, FALSE, FALSE,
                          DEFAULT_CHARSET, OUT_DEFAULT_PRECIS, CLIP_DEFAULT_PRECIS, DEFAULT_QUALITY,
                          DEFAULT_PITCH, L"新細明體");
  // Must be set before the window exists, because creation already calls formProc.
  g_form = &form;

  WNDCLASSEXW wc = {};
  wc.cbSize = sizeof wc;
  wc.lpfnWndProc = formProc;
  wc.hInstance = instance;
  wc.hCursor = LoadCursorW(nullptr, IDC_ARROW);
  wc.lpszClassName = kClass;
  RegisterClassExW(&wc);
  // No window icon: a plain frame without a title bar.
  CreateWindowExW(WS_EX_TOPMOST, kClass, win::W(texts.dialogTitle), WS_POPUP | WS_DLGFRAME, 0, 0,
                  100, 100, nullptr, nullptr, instance, nullptr);
  // wnd is set only by WM_NCCREATE, so a null here means creation failed, and the dialog returns 0
  // without a loop.
  if (!form.wnd) {
    g_form = nullptr;
    return 0;
  }
  // Creates zero-sized static children; onResize gives them their places.
  auto label = [&](DWORD style) {
    HWND c = CreateWindowExW(0, L"STATIC", L"", WS_CHILD | WS_VISIBLE | style, 0, 0, 0, 0,
                             form.wnd, nullptr, instance, nullptr);
    SendMessageW(c, WM_SETFONT, reinterpret_cast<WPARAM>(form.font), FALSE);
    return c;
  };
  form.title = label(SS_LEFT | SS_NOPREFIX);
  form.message = label(SS_LEFT | SS_NOPREFIX);
  form.bar = label(SS_OWNERDRAW);
  win::KeepOwnColours(form.bar);
  // Sets the bar to full before the first paint; the rounded value it returns is not needed here.
  DrawCountdown(form, 100);
  makeButtons(form);
  onResize(form);
  ShowWindow(form.wnd, SW_SHOWNORMAL);
  win::RaiseWindow(form.wnd);
  SetForegroundWindow(form.wnd);
  if (!form.buttons.empty()) SetFocus(form.buttons.front());

  MSG m;
  // The loop ends on WM_QUIT, which comes from WM_DESTROY, or on an error result of -1.
  while (GetMessageW(&m, nullptr, 0, 0) > 0) {
    TranslateMessage(&m);
    DispatchMessageW(&m);
  }
  // Cleared before form goes out of scope, so no window procedure can reach a dead Form.
  g_form = nullptr;
  DeleteObject(form.font);
  return form.result;
}

}  // namespace qav::start
