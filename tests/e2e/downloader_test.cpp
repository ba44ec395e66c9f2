// The download control in-process against the tests' update server: a click
// on 中斷 (and then 下載) while a finishing transfer yields to window events.
// The clicks are played by a window message posted the moment the control
// shows "正在複製檔案....", so they run inside that yield every time.
#include <windows.h>
#include <commctrl.h>

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "e2e_util.h"
#include "uDownloader.h"
#include "windriver.h"

namespace wd = windriver;
using qav::app::AsyncProp;
using qav::app::uDownloader;

namespace {

constexpr UINT kClick = WM_APP + 1;

struct Scene {
  uDownloader downloader;
  HWND parent = nullptr;
  bool restart = false;     // 中斷 then 下載; else 中斷 alone
  bool clicked = false;
  std::wstring secondTarget;
  std::vector<std::wstring> events;
};
Scene* g_scene = nullptr;

std::wstring url() {
  const std::string port = e2e::readFile(wd::windowsPath(UPDATE_SERVER_DIR "/port"));
  return L"http://127.0.0.1:" + wd::widen(port) + L"/newer/qav/qav_new.exe";
}

LRESULT CALLBACK parentProc(HWND wnd, UINT msg, WPARAM wp, LPARAM lp) {
  if (msg == kClick && g_scene) {
    g_scene->downloader.CancelAsyncRead();  // 中斷
    if (g_scene->restart)                    // 下載 again
      g_scene->downloader.DownLoadFile(e2e::U(url()), e2e::U(g_scene->secondTarget));
    return 0;
  }
  return DefWindowProcW(wnd, msg, wp, lp);
}

// The byte-count line: the first time it turns to "正在複製檔案....", click.
LRESULT CALLBACK labelProc(HWND wnd, UINT msg, WPARAM wp, LPARAM lp, UINT_PTR, DWORD_PTR) {
  if (msg == WM_SETTEXT && g_scene && !g_scene->clicked && lp &&
      std::wstring(reinterpret_cast<const wchar_t*>(lp)) == L"正在複製檔案....") {
    g_scene->clicked = true;
    PostMessageW(g_scene->parent, kClick, 0, 0);
  }
  return DefSubclassProc(wnd, msg, wp, lp);
}

class Downloader : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_FALSE(e2e::readFile(wd::windowsPath(UPDATE_SERVER_DIR "/port")).empty());
    folder_ = e2e::freshFolder(L"downloader_e2e",
                               wd::widen(::testing::UnitTest::GetInstance()->current_test_info()->name()));
    WNDCLASSW wc = {};
    wc.lpfnWndProc = parentProc;
    wc.hInstance = GetModuleHandleW(nullptr);
    wc.lpszClassName = L"DownloaderTestParent";
    RegisterClassW(&wc);
    scene_ = new Scene;
    g_scene = scene_;
    scene_->parent = CreateWindowW(L"DownloaderTestParent", L"", WS_OVERLAPPEDWINDOW, 0, 0, 400, 200,
                                   nullptr, nullptr, wc.hInstance, nullptr);
    ASSERT_NE(scene_->parent, nullptr);
    ASSERT_NE(scene_->downloader.create(scene_->parent, 1, qav::Theme{}), nullptr);
    HWND label2 = GetDlgItem(scene_->downloader.hwnd(), 3);
    ASSERT_NE(label2, nullptr);
    SetWindowSubclass(label2, labelProc, 1, 0);
    scene_->downloader.AsyncReadComplete = [this](const AsyncProp& p) {
      scene_->events.push_back(L"complete " + std::wstring(reinterpret_cast<const wchar_t*>(p.dataFile.c_str())));
    };
    scene_->downloader.AsyncReadError = [this](const std::u16string& m) {
      scene_->events.push_back(L"error " + std::wstring(reinterpret_cast<const wchar_t*>(m.c_str())));
    };
  }
  void TearDown() override {
    g_scene = nullptr;
    if (scene_) {
      DestroyWindow(scene_->parent);
      delete scene_;
    }
  }
  // Handles window messages until `done` or the time is up.
  void pumpUntil(const std::function<bool()>& done, DWORD ms) {
    const ULONGLONG end = GetTickCount64() + ms;
    while (!done() && GetTickCount64() < end) {
      MSG m;
      while (PeekMessageW(&m, nullptr, 0, 0, PM_REMOVE)) {
        TranslateMessage(&m);
        DispatchMessageW(&m);
      }
      Sleep(10);
    }
  }
  Scene* scene_ = nullptr;
  std::wstring folder_;
};

TEST_F(Downloader, AbortWhileFinishingReportsNothing) {
  const std::wstring first = folder_ + L"first.exe";
  scene_->downloader.DownLoadFile(e2e::U(url()), e2e::U(first));
  pumpUntil([&] { return scene_->clicked; }, 20000);
  ASSERT_TRUE(scene_->clicked) << "the transfer never finished";
  pumpUntil([] { return false; }, 1500);
  EXPECT_TRUE(scene_->events.empty()) << wd::narrow(scene_->events.front());
  EXPECT_FALSE(e2e::exists(first));
}

TEST_F(Downloader, ANewDownloadStartedWhileTheOldFinishesIsItsOwn) {
  const std::wstring first = folder_ + L"first.exe";
  scene_->restart = true;
  scene_->secondTarget = folder_ + L"second.exe";
  scene_->downloader.DownLoadFile(e2e::U(url()), e2e::U(first));
  pumpUntil([&] { return !scene_->events.empty(); }, 30000);
  pumpUntil([] { return false; }, 1000);
  ASSERT_EQ(scene_->events.size(), 1u) << "the old transfer reported, or the new one never did";
  EXPECT_EQ(scene_->events[0], L"complete " + scene_->secondTarget);
  EXPECT_TRUE(e2e::readFile(scene_->secondTarget) == e2e::readFile(wd::windowsPath(QAV_RELEASE_EXE)));
  EXPECT_FALSE(e2e::exists(first));
}

}  // namespace
