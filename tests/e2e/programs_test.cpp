// The three programs start under wine, show their first window and end when
// it is closed or answered.
#include "e2e_util.h"
#include "windriver.h"

#include <gtest/gtest.h>

#include <fstream>
#include <utility>
#include <string>

#include "archive.h"
#include "test_data.h"

namespace wd = windriver;

namespace {

// Screenshots go to this folder; failure shots carry a "failed_" prefix so they stand apart from
// the expected ones.
const std::wstring kShots = wd::windowsPath(QAV_SCREENSHOTS);

// Starts a program bare; fails the test when it cannot be started.
wd::Process startBare(const char* path) {
  // Started with no arguments; a start failure only marks the test failed, so each caller repeats
  // the check with ASSERT to stop before using the process.
  wd::Process p = wd::Process::start(wd::windowsPath(path));
  EXPECT_TRUE(p.started()) << wd::narrow(p.error());
  return p;
}

// Shows the window `caption`, closes it and sees the process end.
[[maybe_unused]] void showsWindowAndCloses(const char* path, const std::wstring& caption, const wchar_t* shot) {
  wd::Process app = startBare(path);
  ASSERT_TRUE(app.started());
  wd::WindowQuery q;
  q.caption = caption;
  q.pid = app.pid();
  // The query is limited to this run's process id, so a window with the same caption from another
  // instance does not count.
  HWND w = wd::waitForWindow(q);
  // The screenshot is taken before the assertion, because a failed ASSERT returns at once and the
  // screen would be lost.
  if (!w) wd::saveScreenshot(kShots + L"\\failed_" + shot);
  ASSERT_NE(w, nullptr) << "no window '" << wd::narrow(caption) << "'"
                        << (app.running() ? "" : " (the program has ended)") << "; windows:\n"
                        << wd::describeWindows();
  EXPECT_TRUE(wd::saveScreenshot(kShots + L"\\" + shot));
  // Close first, then wait for the window to go, then for the process to end, so a program that
  // keeps running with no window fails only the last check.
  ASSERT_TRUE(wd::close(w));
  EXPECT_TRUE(wd::waitWindowGone(w));
  EXPECT_TRUE(app.waitExit().has_value()) << "still running after its window closed";
}

TEST(Programs, QavShowsMainWindowAndEndsWhenClosed) {
#ifdef QAV_EXE
  // Two ASCII spaces before "by"; an ideographic space inside the name.
  showsWindowAndCloses(QAV_EXE, L"集裝檔(QAV) v" QAV_TEST_VERSION L"  by 白\u3000岩 (Zo7)",
                       L"qav_main.png");
#else
  GTEST_SKIP() << "target qav is not built";
#endif
}

TEST(Programs, StubAloneReportsBadFormatAndEndsOnOk) {
#ifdef QAVSTUB_EXE
  wd::Process stub = startBare(QAVSTUB_EXE);
  ASSERT_TRUE(stub.started());
  // With no archive behind it, the stub is expected to report the bad format in a message box and
  // wait for OK.
  auto box = wd::waitForMessageBox(stub.pid(), L"程式執行失敗");
  if (!box) wd::saveScreenshot(kShots + L"\\failed_qavstub_bare.png");
  ASSERT_TRUE(box) << (stub.running() ? "" : "the stub has ended; ") << "windows:\n"
                   << wd::describeWindows();
  EXPECT_EQ(box->text, L"檔案格式不正確！程式結束。");
  EXPECT_TRUE(wd::saveScreenshot(kShots + L"\\qavstub_bare.png"));
  ASSERT_TRUE(wd::answerMessageBox(box->hwnd, IDOK));
  EXPECT_TRUE(stub.waitExit().has_value()) << "still running after OK";
#else
  GTEST_SKIP() << "target qavstub is not built";
#endif
}

TEST(Programs, StubRunsWithAnArchiveWrittenOverItsLastByte) {
#ifdef QAVSTUB_EXE
  const std::string stub = e2e::readFile(wd::windowsPath(QAVSTUB_EXE));
  ASSERT_EQ(stub.size(), qav::kStubSize);
  EXPECT_EQ(stub.back(), '\0');

  qav::ArchiveHeader header = qav::testdata::qavHeader(qav::kSelfExtracting);
  ASSERT_TRUE(qav::appendEntry(header.entries, u"hello.txt", 3, 0, 0).ok());
  qav::StringOutStream out;
  // The container is the stub's first kArchiveOffset bytes, then a self-extracting header with one
  // 3-byte entry "hello.txt", then that entry's data "abc".
  out.str() = stub.substr(0, qav::kArchiveOffset);
  ASSERT_TRUE(qav::writeHeader(out, header).ok());
  out.str() += "abc";
  {
    // The inner scope closes the stream, so the whole file is flushed before the stub is started.
    std::ofstream f("container_self.exe", std::ios::binary | std::ios::trunc);
    f << out.str();
  }

  // A relative name, so the container in the test's working folder is the one run.
  wd::Process run = wd::Process::start(L"container_self.exe");
  ASSERT_TRUE(run.started()) << wd::narrow(run.error());
  auto exitCode = run.waitExit();
  // Checked after the exit wait, so this only catches a message box that is still open at that
  // point.
  EXPECT_FALSE(wd::findMessageBox(run.pid())) << "the stub complained about a good archive";
  ASSERT_TRUE(exitCode.has_value()) << "the stub did not end; windows:\n" << wd::describeWindows();
  EXPECT_EQ(*exitCode, 0u);
#else
  GTEST_SKIP() << "target qavstub is not built";
#endif
}

TEST(Programs, StubGivenAnyArgumentEndsAtOnce) {
#ifdef QAVSTUB_EXE
  // A file dropped on it is no switch of its: an invalid command line, nothing done.
  wd::Process run = wd::Process::start(wd::windowsPath(QAVSTUB_EXE), {L"C:\\dropped.txt"});
  ASSERT_TRUE(run.started()) << wd::narrow(run.error());
  auto exitCode = run.waitExit();
  ASSERT_TRUE(exitCode.has_value());
  // 1639 is the Windows system error code for an invalid command line.
  EXPECT_EQ(*exitCode, 1639u);
#else
  GTEST_SKIP() << "target qavstub is not built";
#endif
}

TEST(Programs, QavCarriesTheBuiltStubAsItsResource) {
#if defined(QAV_EXE) && defined(QAVSTUB_EXE)
  // Loaded only as data and resource image, so none of qav.exe's code runs; only its resources are
  // read.
  HMODULE qav = LoadLibraryExW(wd::windowsPath(QAV_EXE).c_str(), nullptr,
                               LOAD_LIBRARY_AS_DATAFILE | LOAD_LIBRARY_AS_IMAGE_RESOURCE);
  ASSERT_NE(qav, nullptr);
  // 101 the flat image, 102 the full one.
  for (const auto& [id, image] : {std::pair{101, QAVSTUB_EXE}, std::pair{102, QAVSTUB_FULL_EXE}}) {
    HRSRC res = FindResourceW(qav, MAKEINTRESOURCEW(id), L"QAV");
    ASSERT_NE(res, nullptr) << id;
    // The pointer stays valid only while the module is loaded, so the bytes are copied before
    // FreeLibrary.
    const char* bytes = static_cast<const char*>(LockResource(LoadResource(qav, res)));
    const std::string carried(bytes, SizeofResource(qav, res));
    EXPECT_TRUE(carried == e2e::readFile(wd::windowsPath(image))) << id;
    // Only the flat image must be exactly kStubSize bytes; the full one is only compared with its
    // built file.
    if (id == 101) EXPECT_EQ(carried.size(), qav::kStubSize);
  }
  FreeLibrary(qav);
#else
  GTEST_SKIP() << "targets qav and qavstub are not built";
#endif
}

TEST(Programs, StartShowsItsWindowAndEndsWhenClosed) {
#ifdef START_EXE
  // Started bare, the updater refuses in its window and waits for the user.
  showsWindowAndCloses(START_EXE, L"本程式需由主程序呼叫才能執行！", L"start_bare.png");
#else
  GTEST_SKIP() << "target Start is not built";
#endif
}

}  // namespace
