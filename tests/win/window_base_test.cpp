// The window base in-process: the object is bound before its first hook runs
// and unbound with its window, each message reaches its one handler, an
// exception thrown by a handler stays inside the window, and a subclassed
// control's messages reach the window first.
#include <windows.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <stdexcept>
#include <string>
#include <vector>

#include "window_base_win.h"

namespace {

namespace win = qav::win;

constexpr wchar_t kClass[] = L"QAVWindowBaseTest";

class TestWindow final : public win::WindowBase {
 public:
  bool refuseInit = false;
  bool throwOnCommand = false;
  HWND seenAtInit = nullptr;
  std::vector<int> commands;
  int paints = 0, destroys = 0;
  std::vector<UINT> controlMessages;

  HWND create() {
    registerClass(GetModuleHandleW(nullptr), kClass);
    return createWindow(GetModuleHandleW(nullptr), kClass, u"base", WS_POPUP | WS_VISIBLE, 0,
                        nullptr, nullptr, {10, 10, 200, 100});
  }
  using WindowBase::paintsItself;
  using WindowBase::subclass;
  using WindowBase::addControl;

 private:
  bool onInit() override {
    seenAtInit = hwnd();
    return !refuseInit;
  }
  void onCommand(int id, int, HWND) override {
    if (throwOnCommand) throw std::runtime_error("handler failed");
    commands.push_back(id);
  }
  void onPaint(HDC) override { ++paints; }
  void onDestroy() override { ++destroys; }
  bool onControlMessage(HWND, UINT msg, WPARAM, LPARAM, LRESULT& result) override {
    controlMessages.push_back(msg);
    if (msg != WM_CHAR) return false;
    result = 0;
    return true;  // typed characters are swallowed
  }
};

TEST(WindowBase, BindsBeforeTheFirstHookAndUnbindsWithTheWindow) {
  TestWindow w;
  HWND wnd = w.create();
  ASSERT_TRUE(wnd);
  EXPECT_EQ(w.seenAtInit, wnd);
  EXPECT_EQ(w.hwnd(), wnd);

  SendMessageW(wnd, WM_COMMAND, MAKEWPARAM(7, BN_CLICKED), 0);
  EXPECT_EQ(w.commands, std::vector<int>{7});

  // Painting reaches the hook only for a window that paints itself.
  RedrawWindow(wnd, nullptr, nullptr, RDW_INVALIDATE | RDW_UPDATENOW);
  EXPECT_EQ(w.paints, 0);
  w.paintsItself();
  RedrawWindow(wnd, nullptr, nullptr, RDW_INVALIDATE | RDW_UPDATENOW);
  EXPECT_EQ(w.paints, 1);

  DestroyWindow(wnd);
  EXPECT_EQ(w.destroys, 1);
  EXPECT_EQ(w.hwnd(), nullptr);
  EXPECT_FALSE(IsWindow(wnd));

  TestWindow refused;
  refused.refuseInit = true;
  EXPECT_EQ(refused.create(), nullptr);
}

TEST(WindowBase, AnExceptionOfAHandlerStaysInsideTheWindow) {
  TestWindow w;
  ASSERT_TRUE(w.create());
  w.throwOnCommand = true;
  SendMessageW(w.hwnd(), WM_COMMAND, MAKEWPARAM(1, BN_CLICKED), 0);  // returns: no unwinding
  w.throwOnCommand = false;
  SendMessageW(w.hwnd(), WM_COMMAND, MAKEWPARAM(2, BN_CLICKED), 0);
  EXPECT_EQ(w.commands, std::vector<int>{2});
}

TEST(WindowBase, ASubclassedControlAsksTheWindowFirst) {
  TestWindow w;
  ASSERT_TRUE(w.create());
  HWND edit = w.addControl(L"EDIT", 5, u"ab", WS_VISIBLE);
  ASSERT_TRUE(edit);
  ASSERT_TRUE(w.subclass(edit));
  SendMessageW(edit, WM_CHAR, u'x', 0);  // swallowed by the window
  SendMessageW(edit, WM_SETTEXT, 0, reinterpret_cast<LPARAM>(L"cd"));  // left to the edit
  EXPECT_EQ(win::windowText(edit), u"cd");
  EXPECT_NE(std::find(w.controlMessages.begin(), w.controlMessages.end(), WM_CHAR),
            w.controlMessages.end());
  DestroyWindow(edit);  // the subclass goes with it; the window lives on
  w.commands.clear();   // the edit's own change notices
  SendMessageW(w.hwnd(), WM_COMMAND, MAKEWPARAM(3, BN_CLICKED), 0);
  EXPECT_EQ(w.commands, std::vector<int>{3});
}

}  // namespace
