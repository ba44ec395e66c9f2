/*
 * Watches the benchmark's windows from inside the process. watchErrorBoxes starts a detached
 * thread that polls every 200 ms for qav's error dialog, prints its text, dismisses it and raises
 * a flag that checkNoErrorBox turns into a failure. spyOnWindow puts spyProc in place of the
 * window procedures of the main window and the controls in kSpied. While setWindowProfile holds a
 * profile, spyProc times each outermost message into one of that profile's counters; unspyOnWindow
 * puts the old procedures back. TimingFileSystem::summary turns the file-system call counters into
 * one line.
 */
#include "instruments.h"

#include <commctrl.h>

#include <atomic>
#include <cstdio>
#include <cstring>
#include <thread>

#include "resource.h"
#include "wine_system.h"

namespace qav::winbench {

namespace {

// Set by the watcher thread and never cleared, so once one box was seen, every later
// checkNoErrorBox call fails.
std::atomic<bool> g_sawErrorBox{false};

BOOL CALLBACK findErrorBox(HWND wnd, LPARAM) {
  wchar_t cls[16] = {}, title[32] = {};
  GetClassNameW(wnd, cls, 16);
  GetWindowTextW(wnd, title, 32);
  // Any window that is not a visible dialog-class window with this exact title is skipped;
  // returning TRUE keeps EnumWindows going over the rest.
  if (std::wcscmp(cls, L"#32770") != 0 || U(title) != u"錯誤報告" || !IsWindowVisible(wnd))
    return TRUE;
  wchar_t text[1024] = {};
  GetDlgItemTextW(wnd, 0xFFFF, text, 1024);
  std::fprintf(stderr, "qav_wine_bench: qav reported: %s\n", utf8(U(text)).c_str());
  std::fflush(stderr);
  g_sawErrorBox = true;
  // Posted rather than sent, so the watcher thread does not wait for the dialog's own thread to
  // handle the click.
  PostMessageW(wnd, WM_COMMAND, IDOK, 0);
  return TRUE;
}

}  // namespace

void watchErrorBoxes() {
  std::thread([] {
    for (;;) {
      EnumWindows(findErrorBox, 0);
      Sleep(200);
    }
  }).detach();
}

void checkNoErrorBox(const char* what) {
  if (g_sawErrorBox) qav::bench::die(std::string(what) + " failed (see qav's message above)");
}

namespace {

WindowProfile* g_profile = nullptr;
WNDPROC g_oldProcs[8] = {};
const int kSpied[8] = {0, IDC_LABEL1, IDC_LABEL2, IDC_PICTURE1, IDC_PICTURE2, IDC_OUTPUT,
                       IDC_LABEL4, IDC_LABEL5};

LRESULT CALLBACK spyProc(HWND wnd, UINT msg, WPARAM wp, LPARAM lp) {
  static int depth = 0;
  // The main window is top-level and has no parent, so it gets id 0, which matches its entry in
  // slot 0.
  const int id = GetParent(wnd) ? GetDlgCtrlID(wnd) : 0;
  int slot = 0;
  while (slot < 8 && kSpied[slot] != id) ++slot;
  WNDPROC old = g_oldProcs[slot < 8 ? slot : 0];
  const double start = qav::bench::now();
  ++depth;
  const LRESULT r = CallWindowProcW(old, wnd, msg, wp, lp);
  --depth;
  const double took = qav::bench::now() - start;
  // A message sent while another one is handled (a label's paint asks the
  // main window for its colours) is part of that one's time.
  WindowProfile* p = g_profile;
  if (!p || depth > 0) return r;
  Counter* c = &p->otherMessages;
  if (msg == WM_SETTEXT && id == IDC_LABEL1) {
    c = &p->label1Text;
    p->label1Times.push_back(start);
  } else if (msg == WM_SETTEXT && id == IDC_LABEL2) {
    c = &p->label2Text;
  } else if (msg == PBM_SETPOS) {
    // PBM_SETPOS returns the previous position: when that differs from the new one the bar moved,
    // otherwise the call changed nothing.
    c = r != static_cast<LRESULT>(wp) ? &p->barRedraw : &p->barPos;
  } else if (msg == WM_PAINT || msg == WM_ERASEBKGND || msg == WM_NCPAINT) {
    c = &p->paint;
  }
  c->count++;
  c->seconds += took;
  return r;
}

}  // namespace

void spyOnWindow(HWND main) {
  for (int slot = 0; slot < 8; ++slot) {
    HWND wnd = kSpied[slot] == 0 ? main : GetDlgItem(main, kSpied[slot]);
    if (!wnd) continue;
    // SetWindowLongPtrW returns the procedure it replaced, which is kept so that spyProc can
    // forward to it and unspyOnWindow can restore it.
    g_oldProcs[slot] = reinterpret_cast<WNDPROC>(
        SetWindowLongPtrW(wnd, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(spyProc)));
  }
}

void unspyOnWindow(HWND main) {
  for (int slot = 0; slot < 8; ++slot)
    if (g_oldProcs[slot]) {
      HWND wnd = kSpied[slot] == 0 ? main : GetDlgItem(main, kSpied[slot]);
      SetWindowLongPtrW(wnd, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(g_oldProcs[slot]));
    }
}

// A null profile stops the counting while the spy procedures stay in place.
void setWindowProfile(WindowProfile* profile) { g_profile = profile; }

std::string TimingFileSystem::summary() const {
  static constexpr const char* kNames[kCalls] = {"openRead", "seek", "read", "create", "write",
                                                 "setTimes", "close", "remove", "rename",
                                                 "exists", "fileId", "kind", "makeFolder", "removeFolder",
                                                 "openFolder", "closeFolder", "holds",
                                                 "makeFolderIn", "removeFolderIn", "createIn",
                                                 "renameIn", "removeIn", "existsIn"};
  std::string out;
  for (int i = 0; i < kCalls; ++i) {
    if (calls[i].count == 0) continue;
    char part[96];
    // For example, 4 reads taking 0.002 s in all give "read 4 x 500.0 us = 0.002 s"; call kinds
    // with no calls are left out.
    std::snprintf(part, sizeof part, "%s%s %d x %.1f us = %.3f s", out.empty() ? "" : ", ",
                  kNames[i], calls[i].count, calls[i].seconds / calls[i].count * 1e6,
                  calls[i].seconds);
    out += part;
  }
  return out;
}

}  // namespace qav::winbench
