// qav's own message and input boxes, shown by a small host program and
// worked as a user works them: keys on the focused control, clicks, the
// countdown. The host ends with the box's result code.
#include <windows.h>

#include <gtest/gtest.h>

#include <set>
#include <string>
#include <vector>

#include "e2e_util.h"
#include "ubox_window_ids.h"
#include "windriver.h"

namespace wd = windriver;

namespace {

// Both paths are fixed once, at static initialisation, before any test runs.
const std::wstring kHost = wd::windowsPath(UBOX_HOST);
const std::wstring kShots = wd::windowsPath(QAV_SCREENSHOTS);

// The running host and its box window. box stays null when the box never showed up, so each test
// checks it with ASSERT_TRUE before using it.
struct Shown {
  wd::Process process;
  HWND box = nullptr;
};

// Starts the host in "msg" mode, passing the code, the countdown in seconds, the title, the prompt
// and the owner mode. Without a countdown, the box is looked up as a message box of the host's own
// process with exactly this title. With a countdown, only a caption that begins with the title and
// " (" can match, e.g. "系統訊息 (3)".
Shown showMsg(int code, int wait, const std::wstring& title = L"系統訊息",
              const std::wstring& prompt = L"確定要繼續嗎？", const std::wstring& owner = L"normal") {
  Shown s;
  s.process = wd::Process::start(kHost, {L"msg", std::to_wstring(code), std::to_wstring(wait),
                                          title, prompt, owner});
  // A countdown adds itself to the caption.
  if (wait > 0)
    s.box = wd::waitForWindowPrefix(title + L" (");
  else if (auto box = wd::waitForMessageBox(s.process.pid(), title))
    s.box = box->hwnd;
  return s;
}

// Each input test gets its own result file path. The host writes the box's text there, and the
// test reads it back after the host has ended.
std::wstring outFile() { return e2e::freshFolder(L"C:\\ubox_e2e", L"out") + L"\\text.txt"; }

// The arguments, in order, are "input", the code, the countdown in seconds, an empty title, the
// prompt, the default text, "1" or "0" for a password field, and the result file. The box is found
// by the title it gets when none is given, so the lookup works with or without a countdown in the
// caption.
Shown showInput(int ret, int wait, const std::wstring& defaultText, bool password,
                const std::wstring& out) {
  Shown s;
  s.process = wd::Process::start(kHost, {L"input", std::to_wstring(ret), std::to_wstring(wait),
                                          L"", L"請輸入名稱：", defaultText,
                                          password ? L"1" : L"0", out});
  // An empty title becomes " 系統詢問".
  s.box = wd::waitForWindowPrefix(L" 系統詢問");
  return s;
}

// Reads the keyboard focus of the thread that owns the box. Focus is kept per thread, so GetFocus
// in the test process could not see the host's focus. Gives nullptr when the thread info cannot be
// read.
HWND focusOf(HWND box) {
  GUITHREADINFO info = {};
  info.cbSize = sizeof info;
  return GetGUIThreadInfo(GetWindowThreadProcessId(box, nullptr), &info) ? info.hwndFocus
                                                                          : nullptr;
}

// Posted keys are handled whenever the host's message loop reaches them, so the focus is polled
// for up to 3 seconds instead of being read once.
bool focusIs(HWND box, HWND control) {
  return wd::waitUntil([&] { return focusOf(box) == control; }, wd::Millis{3000});
}

// Posts a key-down and key-up pair straight to the control. lParam holds a repeat count of 1; on
// the key-up, bits 30 and 31 mark the key as previously down and now released, as a real key-up
// would.
void key(HWND target, WPARAM vk) {
  PostMessageW(target, WM_KEYDOWN, vk, 1);
  PostMessageW(target, WM_KEYUP, vk, 1 | 0xC0000000);
}

// 0xFFFF is no ID these tests expect. A host that reports no exit code therefore fails each result
// comparison instead of matching one.
DWORD exitOf(wd::Process& p) { return p.waitExit().value_or(0xFFFF); }

TEST(UBoxBox, YesNoWithTheFocusOnNoAndEnter) {
  // Code 4 + 32 + 256 must give the Yes and No buttons, the image and the focus on No, as the
  // checks below require. The title strip is listed among the box's buttons.
  Shown s = showMsg(4 + 32 + 256, 0);
  ASSERT_TRUE(s.box) << wd::describeWindows();
  EXPECT_EQ(wd::text(s.box), L"系統訊息");
  const auto info = wd::findMessageBox(s.process.pid(), L"系統訊息");
  ASSERT_TRUE(info);
  EXPECT_EQ(info->text, L"確定要繼續嗎？");
  EXPECT_EQ(info->buttons, (std::vector<int>{IDYES, IDNO, IDC_UBOX_STRIP}));
  EXPECT_EQ(wd::text(wd::control(s.box, IDYES)), L"是(&Y)");
  EXPECT_EQ(wd::text(wd::control(s.box, IDNO)), L"否(&N)");
  EXPECT_TRUE(wd::isVisible(wd::control(s.box, IDC_UBOX_IMAGE)));
  // The title strip shows the title after an ideographic space.
  EXPECT_EQ(wd::text(wd::control(s.box, IDC_UBOX_STRIP)), L"　系統訊息");
  // Enter is posted only once the focus is on No, so the exit code shows which button Enter
  // pressed.
  ASSERT_TRUE(focusIs(s.box, wd::control(s.box, IDNO)));
  wd::saveWindowScreenshot(s.box, kShots + L"\\ubox_msgbox.png");
  key(focusOf(s.box), VK_RETURN);
  EXPECT_EQ(exitOf(s.process), static_cast<DWORD>(IDNO));
}

TEST(UBoxBox, DefaultIndexBeyondTheSetLeavesTheFocusOnTheFirstButton) {
  // Code 1 gives OK and Cancel. 768 is 3 << 8, the default index the test name calls beyond the
  // set, so the focus must fall back to OK.
  Shown s = showMsg(1 + 768, 0);
  ASSERT_TRUE(s.box) << wd::describeWindows();
  EXPECT_FALSE(wd::isVisible(wd::control(s.box, IDC_UBOX_IMAGE)));  // code 0 in bits 4-7
  EXPECT_TRUE(focusIs(s.box, wd::control(s.box, IDOK)));
  // The answer is Cancel while OK holds the focus, so the exit code shows that the answer, not the
  // focus, decided.
  EXPECT_TRUE(wd::answerMessageBox(s.box, IDCANCEL));
  EXPECT_EQ(exitOf(s.process), static_cast<DWORD>(IDCANCEL));
}

TEST(UBoxBox, ArrowsWrapRoundTheRowAndEscGives2) {
  Shown s = showMsg(3, 0);
  ASSERT_TRUE(s.box) << wd::describeWindows();
  // Code 3 gives Yes, No and Cancel, with Yes first and Cancel last in the row.
  HWND yes = wd::control(s.box, IDYES), cancel = wd::control(s.box, IDCANCEL);
  ASSERT_TRUE(focusIs(s.box, yes));
  // Each step is a key and the control the focus must land on. Left and Up from the first button
  // wrap to the last; Right and Down from the last wrap to the first; Right from Yes goes on to
  // No.
  const struct {
    WPARAM vk;
    HWND expected;
  } steps[] = {{VK_LEFT, cancel}, {VK_RIGHT, yes}, {VK_UP, cancel},
               {VK_DOWN, yes},    {VK_RIGHT, wd::control(s.box, IDNO)}};
  for (const auto& step : steps) {
    key(focusOf(s.box), step.vk);
    // The key code is streamed on failure, so the failing step can be told apart.
    EXPECT_TRUE(focusIs(s.box, step.expected)) << step.vk;
  }
  // Escape, posted while No has the focus, still ends the box with IDCANCEL (2).
  key(focusOf(s.box), VK_ESCAPE);
  EXPECT_EQ(exitOf(s.process), static_cast<DWORD>(IDCANCEL));
}

// The buttons are push buttons to the dialog manager: access keys, Space on
// the focused one.
TEST(UBoxBox, AccessKeysAndSpacePressButtons) {
  // Each case holds a box code, the message to post to the focused control, its key, and the exit
  // code it must give. Lower-case 'n' and upper-case 'Y' show that access keys match either case.
  // Space goes as a down/up pair through key(); characters go as a single WM_CHAR.
  const struct {
    int code;
    UINT message;
    WPARAM key;
    DWORD result;
  } cases[] = {
      {4, WM_CHAR, L'n', IDNO},
      {3, WM_CHAR, L'Y', IDYES},
      {2 + 512, WM_CHAR, L'r', IDRETRY},
      {4 + 256, WM_KEYDOWN, VK_SPACE, IDNO},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.code);
    Shown s = showMsg(c.code, 0);
    ASSERT_TRUE(s.box) << wd::describeWindows();
    // The focus is awaited first, because PostMessageW with a null handle posts to the test's own
    // thread instead of the host.
    ASSERT_TRUE(wd::waitUntil([&] { return focusOf(s.box) != nullptr; }));
    HWND focus = focusOf(s.box);
    if (c.message == WM_KEYDOWN) {
      key(focus, c.key);
    } else {
      PostMessageW(focus, c.message, c.key, 1);
    }
    EXPECT_EQ(exitOf(s.process), c.result);
  }
}

TEST(UBoxBox, CountdownRunsInTheCaptionAndGives2) {
  // The clock starts before the host is launched, so the measured time covers start-up plus the
  // countdown.
  const ULONGLONG start = GetTickCount64();
  Shown s = showMsg(0, 3);
  ASSERT_TRUE(s.box) << wd::describeWindows();
  std::set<std::wstring> seen;
  // Samples the caption every 50 ms, for up to 8 s, until the box window is gone, keeping each
  // distinct caption seen.
  wd::waitUntil([&] {
    if (!IsWindow(s.box)) return true;
    seen.insert(wd::text(s.box));
    return false;
  }, wd::Millis{8000}, wd::Millis{50});
  EXPECT_EQ(exitOf(s.process), static_cast<DWORD>(IDCANCEL));
  // A 3-second countdown may not end early; the bound leaves 500 ms of slack below three seconds.
  EXPECT_GE(GetTickCount64() - start, 2500u);
  // Each whole second must have shown in the caption at least once, from (3) down to (1).
  for (const wchar_t* caption : {L"系統訊息 (3)", L"系統訊息 (2)", L"系統訊息 (1)"})
    EXPECT_TRUE(seen.count(caption)) << wd::narrow(caption);
}

TEST(UBoxBox, CountdownEndingUnderAPressedButtonGives2) {
  // With a one-second countdown, the press lands before time runs out. MAKELPARAM(5, 5) is a point
  // inside the button's client area. No button-up is ever sent, so the button is still held when
  // the countdown ends, and the result must be IDCANCEL, not IDOK.
  Shown s = showMsg(1, 1);
  ASSERT_TRUE(s.box) << wd::describeWindows();
  // The user holds 確定 down as the last second runs out.
  PostMessageW(wd::control(s.box, IDOK), WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(5, 5));
  EXPECT_EQ(exitOf(s.process), static_cast<DWORD>(IDCANCEL));
}

// Pressing the mouse on the title strip and moving it drags the box.
TEST(UBoxBox, TitleStripDragsTheBox) {
  Shown s = showMsg(0, 0);
  ASSERT_TRUE(s.box) << wd::describeWindows();
  // Real mouse input is sent only after the box has painted, so the strip's rectangle is where the
  // strip is drawn.
  ASSERT_TRUE(wd::waitPainted(s.box));
  // Sends one synthetic mouse event through the system input queue, then sleeps 100 ms so each
  // event is handled before the next.
  auto mouse = [](DWORD flags, int dx = 0, int dy = 0) {
    INPUT in = {};
    in.type = INPUT_MOUSE;
    in.mi.dwFlags = flags;
    in.mi.dx = dx;
    in.mi.dy = dy;
    SendInput(1, &in, sizeof in);
    Sleep(100);
  };
  // Absolute places: relative moves would go through the pointer's acceleration.
  auto moveTo = [&](int x, int y) {
    // Absolute coordinates run from 0 to 65535 across the primary screen. On a 1920-pixel-wide
    // screen, x = 959 becomes MulDiv(959, 65535, 1919) = 32750.
    mouse(MOUSEEVENTF_MOVE | MOUSEEVENTF_ABSOLUTE,
          MulDiv(x, 65535, GetSystemMetrics(SM_CXSCREEN) - 1),
          MulDiv(y, 65535, GetSystemMetrics(SM_CYSCREEN) - 1));
  };
  // Real input goes to whatever window is under the pointer: a window of a test
  // running beside this one may cover the box for a moment, so the drag is
  // tried again (up to three times) while the box has not moved.
  RECT before = {}, after = {};
  bool moved = false;
  // Stops after three tries or as soon as the box has moved. before is read again on each try, so
  // a move is measured from where that try began.
  for (int attempt = 0; attempt < 3 && !moved; ++attempt) {
    SetForegroundWindow(s.box);
    RECT strip;
    GetWindowRect(s.box, &before);
    GetWindowRect(wd::control(s.box, IDC_UBOX_STRIP), &strip);
    // The press point is 20 pixels in from the strip's left edge, halfway down.
    const POINT start = {strip.left + 20, (strip.top + strip.bottom) / 2};
    // A try is skipped when the top-level window at that point is not the box, since the press
    // would go to that other window.
    if (!wd::waitUntil([&] { return GetAncestor(WindowFromPoint(start), GA_ROOT) == s.box; },
                       wd::Millis{2000}))
      continue;
    moveTo(start.x, start.y);
    mouse(MOUSEEVENTF_LEFTDOWN);
    // Four steps of 10 right and 8 down make 40 by 32 in all, the offset the check below expects
    // the box to have moved.
    for (int i = 1; i <= 4; ++i) moveTo(start.x + 10 * i, start.y + 8 * i);
    mouse(MOUSEEVENTF_LEFTUP);
    moved = wd::waitUntil([&] {
      GetWindowRect(s.box, &after);
      return after.left != before.left || after.top != before.top;
    }, wd::Millis{2000});
  }
  ASSERT_TRUE(moved) << wd::describeWindows();
  // Once it moves, it follows the pointer exactly.
  EXPECT_TRUE(wd::waitUntil([&] {
    GetWindowRect(s.box, &after);
    return after.left == before.left + 40 && after.top == before.top + 32;
  }, wd::Millis{3000})) << after.left - before.left << "," << after.top - before.top;
  EXPECT_TRUE(wd::answerMessageBox(s.box, IDOK));  // and it still answers
  EXPECT_EQ(exitOf(s.process), static_cast<DWORD>(IDOK));
}

TEST(UBoxBox, ShowsOnTopAndAnswersWhateverTheOwnersState) {
  // For each owner state the host is given, the box must be visible and must still take an answer
  // and end with IDOK.
  for (const wchar_t* owner : {L"minimised", L"disabled", L"hidden", L"gone"}) {
    SCOPED_TRACE(wd::narrow(owner));
    Shown s = showMsg(1, 0, L"系統訊息", L"擁有者", owner);
    ASSERT_TRUE(s.box) << wd::describeWindows();
    EXPECT_TRUE(wd::isVisible(s.box));
    EXPECT_TRUE(wd::answerMessageBox(s.box, IDOK));
    EXPECT_EQ(exitOf(s.process), static_cast<DWORD>(IDOK));
  }
}

TEST(UBoxInput, EnterInTheTextFieldReturnsTheTypedText) {
  const std::wstring out = outFile();
  // The field must start out holding the default text, with 確定 and 取消 as the two buttons.
  Shown s = showInput(0, 0, L"預設", false, out);
  ASSERT_TRUE(s.box) << wd::describeWindows();
  HWND text = wd::control(s.box, IDC_UBOX_TEXT);
  EXPECT_EQ(wd::text(text), L"預設");
  EXPECT_EQ(wd::text(wd::control(s.box, IDOK)), L"確定");
  EXPECT_EQ(wd::text(wd::control(s.box, IDCANCEL)), L"取消");
  ASSERT_TRUE(focusIs(s.box, text));
  wd::saveWindowScreenshot(s.box, kShots + L"\\ubox_inputbox.png");
  // The text is set directly rather than typed, so the check below compares exactly this string.
  ASSERT_TRUE(wd::setText(text, L"新的名稱 1"));
  key(text, VK_ESCAPE);  // Esc in the text field does nothing
  // 300 ms gives the posted Escape time to be handled before the host is checked to still be
  // running.
  Sleep(300);
  EXPECT_TRUE(s.process.running());
  // Enter in the text field gives IDOK and writes the field's current text, not the default.
  key(text, VK_RETURN);
  EXPECT_EQ(exitOf(s.process), static_cast<DWORD>(IDOK));
  EXPECT_EQ(e2e::readFile(out), "新的名稱 1");
}

TEST(UBoxInput, EscOnAButtonGivesNoText) {
  const std::wstring out = outFile();
  // With the password flag set, the field must mask its text with '*'.
  Shown s = showInput(0, 0, L"預設", true, out);
  ASSERT_TRUE(s.box) << wd::describeWindows();
  HWND text = wd::control(s.box, IDC_UBOX_TEXT);
  EXPECT_EQ(SendMessageW(text, EM_GETPASSWORDCHAR, 0, 0), L'*');
  HWND ok = wd::control(s.box, IDOK);
  // WM_NEXTDLGCTL with lParam TRUE takes wParam as the handle of the control to focus, so the
  // focus moves the way the dialog manager moves it.
  PostMessageW(s.box, WM_NEXTDLGCTL, reinterpret_cast<WPARAM>(ok), TRUE);
  ASSERT_TRUE(focusIs(s.box, ok));
  // Escape on a button ends with IDCANCEL and leaves the result file empty.
  key(ok, VK_ESCAPE);
  EXPECT_EQ(exitOf(s.process), static_cast<DWORD>(IDCANCEL));
  EXPECT_EQ(e2e::readFile(out), "");
}

TEST(UBoxInput, CountdownReturnsTheDefaultText) {
  const std::wstring out = outFile();
  // A countdown running out also gives IDCANCEL, yet the file gets the default text, unlike Escape
  // in the test above, which leaves it empty.
  Shown s = showInput(0, 1, L"預設文字", false, out);
  EXPECT_EQ(exitOf(s.process), static_cast<DWORD>(IDCANCEL));
  EXPECT_EQ(e2e::readFile(out), "預設文字");
}

}  // namespace
