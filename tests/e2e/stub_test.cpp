// The installer stub end to end under wine: containers made of the built stub
// image and a header from the core writer, run as "_self.exe" and
// "_setup.exe", their windows and questions answered through the window
// driver, and what they leave on disk, in the shell and in the system folder
// read back afterwards.
#include "e2e_util.h"
#include "windriver.h"

#include <gtest/gtest.h>

#include <shlobj.h>
#include <shobjidl.h>
#include <tlhelp32.h>
#include <wincrypt.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "archive.h"
#include "exit_codes.h"
#include "resource.h"
#include "test_data.h"
#include "uninstall_record.h"

namespace wd = windriver;

namespace {

const std::wstring kShots = wd::windowsPath(QAV_SCREENSHOTS);
constexpr wchar_t kWork[] = L"stub_e2e";  // the tests' folders, in the working folder
constexpr DWORD kExitRefused = qavstub::kExitRefused;
constexpr DWORD kExitDeclined = qavstub::kExitDeclined;
constexpr DWORD kUninstallBadArguments = qavstub::kUninstallBadArguments;
constexpr DWORD kUninstallDeclined = qavstub::kUninstallDeclined;
constexpr DWORD kUninstallFailed = qavstub::kUninstallFailed;
const std::wstring kQuestionTitle = L"系統詢問";
const std::wstring kFailureTitle = L"程式執行失敗";
const std::wstring kFormatMessage = L"檔案格式不正確！程式結束。";

// ---- files ----------------------------------------------------------------------

std::wstring envFolder(const wchar_t* name) {
  wchar_t buf[MAX_PATH] = {};
  GetEnvironmentVariableW(name, buf, MAX_PATH);
  return buf;
}
std::wstring programFiles() {
  PWSTR path = nullptr;
  std::wstring folder;
  if (SUCCEEDED(SHGetKnownFolderPath(FOLDERID_ProgramFiles, 0, nullptr, &path))) folder = path;
  CoTaskMemFree(path);
  return folder;
}
std::wstring systemFolder() {
  wchar_t buf[MAX_PATH] = {};
  GetSystemDirectoryW(buf, MAX_PATH);
  return buf;
}
std::wstring wow64Folder() {
  wchar_t buf[MAX_PATH] = {};
  GetSystemWow64DirectoryW(buf, MAX_PATH);
  return buf;
}

// The content of a UTF-16 text file the fixtures write, in lines.
std::vector<std::wstring> utf16Lines(const std::wstring& path) {
  const std::string raw = e2e::readFile(path);
  std::wstring text(raw.size() / 2, L'\0');
  memcpy(text.data(), raw.data(), text.size() * 2);
  std::vector<std::wstring> lines;
  for (size_t from = 0, to; from < text.size(); from = to + 1) {
    to = text.find(L'\n', from);
    if (to == std::wstring::npos) to = text.size();
    lines.push_back(text.substr(from, to - from));
  }
  return lines;
}

// ---- containers --------------------------------------------------------------------

const std::string& stubImage() {
  static const std::string image = e2e::readFile(wd::windowsPath(QAVSTUB_EXE));
  return image;
}
const std::string& fullImage() {
  static const std::string image = e2e::readFile(wd::windowsPath(QAVSTUB_FULL_EXE));
  return image;
}

// An install package's header as the settings dialog fills it; tests change
// what they need.
qav::ArchiveHeader setupHeader(const std::u16string& mainProgram) {
  qav::ArchiveHeader h = qav::testdata::qavHeader(qav::kInstallPackage);
  h.mainProgram = mainProgram;
  h.installUnderProgramFiles = true;
  return h;
}

qav::ArchiveHeader selfHeader() {
  qav::ArchiveHeader h = setupHeader(u"");
  h.outputKind = 1;
  h.installUnderProgramFiles = false;
  return h;
}

// The container bytes: the stub image the writers pick (or `image`), the
// header written by the core from the image's last byte on, and the files'
// bytes in table order.
std::string containerBytes(qav::ArchiveHeader header, const std::vector<e2e::Item>& items,
                           bool compressed = false, const std::string* image = nullptr) {
  header.entries.clear();
  header.compressed = compressed;
  // A name ending in "\\" is a folder of a tree.
  for (const e2e::Item& i : items)
    EXPECT_TRUE((i.name.back() == L'\\'
                     ? qav::appendFolder(header.entries, e2e::U(i.name.substr(0, i.name.size() - 1)))
                     : qav::appendEntry(header.entries, e2e::U(i.name), i.data.size(), i.times.access,
                                        i.times.write))
                    .ok())
        << wd::narrow(i.name);
  if (!image) image = qav::needsFullImage(header) ? &fullImage() : &stubImage();
  EXPECT_EQ(stubImage().size(), qav::kStubSize);
  qav::StringOutStream out;
  out.str() = image->substr(0, image->size() - 1);
  EXPECT_TRUE(qav::writeHeader(out, header).ok());
  return out.str() + e2e::dataArea(items, compressed);
}

std::wstring writeContainer(const std::wstring& path, const qav::ArchiveHeader& header,
                            const std::vector<e2e::Item>& items, bool compressed = false,
                            const std::string* image = nullptr) {
  EXPECT_TRUE(e2e::writeFile(path, containerBytes(header, items, compressed, image)))
      << wd::narrow(path);
  return path;
}

// The full image with 512 more zero bytes in its last (padding) section: an
// image whose archive is not at 114687, whatever size the full one has today.
const std::string& grownImage() {
  static const std::string image = [] {
    std::string b = fullImage();
    const auto u16 = [&](size_t at) {
      return static_cast<uint32_t>(static_cast<uint8_t>(b[at]) | static_cast<uint8_t>(b[at + 1]) << 8);
    };
    const auto u32 = [&](size_t at) { return u16(at) | u16(at + 2) << 16; };
    const auto grow = [&](size_t at) {
      const uint32_t v = u32(at) + 512;
      for (int i = 0; i < 4; ++i) b[at + i] = static_cast<char>(v >> 8 * i);
    };
    const size_t pe = u32(0x3C), table = pe + 24 + u16(pe + 20);
    const size_t last = table + 40 * (u16(pe + 6) - 1);
    grow(last + 8);   // VirtualSize
    grow(last + 16);  // SizeOfRawData
    return b + std::string(512, '\0');
  }();
  return image;
}

e2e::Item fixture(const std::wstring& name, const char* builtPath) {
  return {name, e2e::readFile(wd::windowsPath(builtPath)), {}};
}

// ---- the stub's window ---------------------------------------------------------------

wd::Process start(const std::wstring& container, const std::vector<std::wstring>& args = {}) {
  wd::Process p = wd::Process::start(container, args);
  EXPECT_TRUE(p.started()) << wd::narrow(p.error());
  return p;
}

HWND stubWindow(const wd::Process& stub) {
  wd::WindowQuery q;
  q.match = wd::Match::Prefix;  // any caption
  q.className = L"QAVStubWindow";
  q.pid = stub.pid();
  return wd::waitForWindow(q);
}

// The text a control holds, read without waiting on the stub (which may be
// busy inside a step).
std::wstring controlText(HWND window, int id) {
  wchar_t buf[1024];
  const int n = InternalGetWindowText(GetDlgItem(window, id), buf, 1024);
  return std::wstring(buf, n > 0 ? static_cast<size_t>(n) : 0);
}

// Watches the status line until the stub ends: every text it showed, in
// order, and the target folder it named.
struct Watch {
  std::vector<std::wstring> status;
  std::wstring target;
  std::optional<DWORD> exitCode;
};

// onStatus may take a screenshot when a text shows.
template <class OnStatus>
Watch watchUntilEnd(wd::Process& stub, HWND window, OnStatus onStatus) {
  Watch w;
  const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(20);
  while (std::chrono::steady_clock::now() < end) {
    if (IsWindow(window)) {
      const std::wstring s = controlText(window, IDC_LABEL1);
      if (!s.empty() && (w.status.empty() || w.status.back() != s)) {
        w.status.push_back(s);
        onStatus(s);
      }
      const std::wstring t = controlText(window, IDC_MSG2);
      if (!t.empty()) w.target = t;
    }
    if (!stub.running()) break;
    Sleep(5);
  }
  w.exitCode = stub.waitExit(wd::Millis{2000});
  return w;
}
Watch watchUntilEnd(wd::Process& stub, HWND window) {
  return watchUntilEnd(stub, window, [](const std::wstring&) {});
}

bool contains(const std::vector<std::wstring>& texts, const std::wstring& text) {
  for (const auto& t : texts)
    if (t == text) return true;
  return false;
}

// The message box the stub shows under title; the test fails when none comes.
std::optional<wd::MessageBoxInfo> expectBox(const wd::Process& stub, const std::wstring& title) {
  auto box = wd::waitForMessageBox(stub.pid(), title);
  EXPECT_TRUE(box) << "no box '" << wd::narrow(title) << "'"
                   << (stub.running() ? "" : " (the stub has ended)") << "; windows:\n"
                   << wd::describeWindows();
  return box;
}

// ---- shortcuts --------------------------------------------------------------------------

struct ShortcutFolder {
  const wchar_t* key;
  int csidl;
};
constexpr ShortcutFolder kShortcutFolders[] = {
    {L"Desktop", CSIDL_DESKTOPDIRECTORY},
    {L"Programs", CSIDL_PROGRAMS},
    {L"Startup", CSIDL_STARTUP},
};

void removeShortcuts(const std::wstring& name) {
  for (const ShortcutFolder& f : kShortcutFolders)
    DeleteFileW((e2e::specialFolder(f.csidl) + L"\\" + name + L".lnk").c_str());
}

std::wstring uninstallKeyOf(const std::wstring& installFolder) {
  const std::u16string name = qav::uninstallKeyName(e2e::U(installFolder));
  return L"Software\\Microsoft\\Windows\\CurrentVersion\\Uninstall\\" + std::wstring(name.begin(), name.end());
}

// ---- self-extracting files ---------------------------------------------------------------

TEST(Stub, SelfExtractingFileRestoresBesideItselfWithTheTimes) {
 for (const bool compressed : {false, true}) {
  SCOPED_TRACE(compressed ? "compressed" : "stored");
  const std::wstring work = e2e::freshFolder(kWork, L"self");
  const std::vector<e2e::Item> items = {
      {L"說明 文件.txt", "short now", {132000000001234567, 132100000007654321}},
      {L"big.bin", e2e::bytes(524289, 7), {131000000000000001, 131500000000000003}},  // two chunks
      {L"empty.dat", "", {130000000000000000, 130000000000000000}},
  };
  const std::wstring container =
      writeContainer(work + L"tools_self.exe", selfHeader(), items, compressed);
  // A longer file of the same name from an earlier run is replaced whole.
  const std::wstring target = work + L"tools_self\\";
  CreateDirectoryW(target.c_str(), nullptr);
  ASSERT_TRUE(e2e::writeFile(target + L"說明 文件.txt", std::string(10000, 'x')));

  wd::Process stub = start(container);
  ASSERT_TRUE(stub.started());
  auto exitCode = stub.waitExit();
  EXPECT_FALSE(wd::findMessageBox(stub.pid())) << "the stub complained about a good container";
  ASSERT_TRUE(exitCode.has_value()) << "the stub did not end; windows:\n" << wd::describeWindows();
  EXPECT_EQ(*exitCode, 0u);

  for (const e2e::Item& i : items) {
    SCOPED_TRACE(wd::narrow(i.name));
    auto t = e2e::fileTimes(target + i.name);
    ASSERT_TRUE(t) << "missing";
    EXPECT_EQ(t->write, i.times.write);
    EXPECT_EQ(t->access, i.times.access);
    EXPECT_TRUE(e2e::readFile(target + i.name) == i.data) << "content differs";
  }
  // Nothing but the packed files: no icon, no other step ran.
  EXPECT_EQ(e2e::namesIn(target).size(), items.size());
 }
}

TEST(Stub, ContainerStartedWithAnArgumentEndsAtOnceWithoutWriting) {
  const std::wstring work = e2e::freshFolder(kWork, L"argument");
  const std::wstring container =
      writeContainer(work + L"tools_self.exe", selfHeader(), {{L"a.txt", "a", {}}});
  wd::Process stub = start(container, {work + L"dropped.txt"});
  ASSERT_TRUE(stub.started());
  auto exitCode = stub.waitExit();
  ASSERT_TRUE(exitCode.has_value());
  EXPECT_EQ(*exitCode, static_cast<DWORD>(qavstub::kExitBadArguments));
  EXPECT_EQ(e2e::namesIn(work), std::vector<std::wstring>{L"tools_self.exe"});
}

// A container the stub must not act on: the message, nothing written beside it,
// and none of the install steps (the shortcut and the post-extract command
// ask for some) run.
TEST(Stub, DamagedOrHostileContainerStopsBeforeWritingAnything) {
  qav::ArchiveHeader header = selfHeader();
  header.desktopShortcut = true;
  header.shortcutName = u"QAV stub damaged";
  header.mainProgram = u"recorder.exe";
  header.postCommand = u"recorder.exe";
  const std::vector<e2e::Item> items = {
      {L"recorder.exe", e2e::readFile(wd::windowsPath(STUB_RECORDER)), {}},
      {L"abcevil.txt", "evil", {}}};
  const std::string good = containerBytes(header, items);
  // Compressed, with one byte of its stream flipped: only decoding finds it.
  std::string flipped = containerBytes(header, items, true);
  const std::string x86 = flipped.substr(0, flipped.size() - e2e::dataArea(items, true).size()) +
                          qav::testdata::xzStream(e2e::dataArea(items, false), LZMA_FILTER_X86);
  flipped[flipped.size() - 200] ^= 0x08;

  // The same container with its entry name changed in place to one that
  // leaves the target folder (the core writer refuses to write it).
  std::string hostile = good;
  const size_t at = hostile.find("abcevil.txt", qav::kArchiveOffset);
  ASSERT_NE(at, std::string::npos);
  hostile.replace(at, 3, "..\\");

  struct {
    const wchar_t* name;  // the fault it shows
    std::string bytes;
    std::wstring message;
  } cases[] = {
      {L"data_cut_short_self.exe", good.substr(0, good.size() - 1), kFormatMessage},
      {L"header_cut_short_self.exe", good.substr(0, qav::kArchiveOffset + 20), kFormatMessage},
      {L"archive_after_the_image_self.exe",
       stubImage() + good.substr(qav::kArchiveOffset), kFormatMessage},
      {L"entry_leaves_folder_self.exe", hostile,
       L"檔名「..\\evil.txt」不是單純的檔名或安全的相對路徑，整個集裝檔不予處理。程式結束。"},
      // The file named depends on where the decoder notices: only the ends are fixed.
      {L"compressed_data_flipped_self.exe", flipped,
       L"這次還原寫出的檔案已經全部刪除，原有的檔案都沒有更動。程式結束。"},
      // Sound data the stub's decoder could not decode: refused as such, not as damage.
      {L"compressed_data_x86_self.exe", x86,
       L"集裝檔的壓縮資料使用了這個版本不支援的編碼方式，無法解開。"
       L"這次還原寫出的檔案已經全部刪除，原有的檔案都沒有更動。程式結束。"},
      // The flat image reads flat containers alone: the others are not its to read.
      {L"compressed_behind_flat_self.exe", containerBytes(header, items, true, &stubImage()),
       kFormatMessage},
      {L"tree_behind_flat_self.exe",
       containerBytes(header, {{L"bin\\", "", {}}, {L"bin\\abcevil.txt", "evil", {}}}, false,
                      &stubImage()),
       kFormatMessage},
  };
  const std::wstring work = e2e::freshFolder(kWork, L"damaged");
  removeShortcuts(L"QAV stub damaged");
  for (auto& c : cases) {
    SCOPED_TRACE(wd::narrow(c.name));
    ASSERT_TRUE(e2e::writeFile(work + c.name, c.bytes));
    const bool decoded = c.bytes == flipped || c.bytes == x86;
    // Damaged data over an earlier install: that install's file stays whole.
    const std::wstring made = work + std::wstring(c.name).substr(0, wcslen(c.name) - 4) + L"\\";
    if (decoded) {
      CreateDirectoryW(made.c_str(), nullptr);
      ASSERT_TRUE(e2e::writeFile(made + L"abcevil.txt", "the earlier install's"));
    }
    wd::Process stub = start(work + c.name);
    ASSERT_TRUE(stub.started());
    auto box = expectBox(stub, kFailureTitle);
    ASSERT_TRUE(box);
    if (decoded) {
      EXPECT_EQ(box->text.substr(0, 8), L"集裝檔的壓縮資料") << wd::narrow(box->text);
      EXPECT_TRUE(box->text.ends_with(c.message)) << wd::narrow(box->text);
    } else {
      EXPECT_EQ(box->text, c.message);
    }
    ASSERT_TRUE(wd::answerMessageBox(box->hwnd, IDOK));
    auto exitCode = stub.waitExit();
    ASSERT_TRUE(exitCode.has_value());
    // Damaged data is found while restoring: the files written are removed
    // again, and the file they were to replace keeps its bytes.
    EXPECT_EQ(*exitCode, decoded ? static_cast<DWORD>(qavstub::kExitFailed) : kExitRefused);
    if (decoded) {
      EXPECT_EQ(e2e::namesIn(made), std::vector<std::wstring>{L"abcevil.txt"});
      EXPECT_EQ(e2e::readFile(made + L"abcevil.txt"), "the earlier install's");
      DeleteFileW((made + L"abcevil.txt").c_str());
      RemoveDirectoryW(made.c_str());
    }
    EXPECT_EQ(e2e::namesIn(work), std::vector<std::wstring>{c.name}) << "something was written";
    EXPECT_FALSE(
        e2e::exists(e2e::specialFolder(CSIDL_DESKTOPDIRECTORY) + L"\\QAV stub damaged.lnk"));
    DeleteFileW((work + c.name).c_str());
  }
}

// A restore that fails half-way (a folder holds the second file's name) stops
// the run with a message: the install steps would act on an incomplete
// program, so no shortcut is made and the post-extract command does not run.
// A target file that cannot be written (held open without sharing, as a
// running program holds its files; a folder at its name is refused before any
// question, see Tree.SomethingInTheTreesWayStopsItBeforeAnyWrite) is asked about: Retry
// tries again, Cancel stops with no later step and no second message. The
// question comes before any file is written, so a cancelled run changes none.
TEST(Stub, FileThatCannotBeWrittenIsRetriedOrStopsEverything) {
  for (const bool retry : {false, true}) {
    SCOPED_TRACE(retry ? "retry" : "cancel");
    const std::wstring work = e2e::freshFolder(kWork, retry ? L"retried" : L"failed");
    const std::wstring target = work + L"tools_self\\";
    removeShortcuts(L"QAV stub failed");
    qav::ArchiveHeader header = selfHeader();
    header.mainProgram = u"recorder.exe";
    header.desktopShortcut = true;
    header.shortcutName = u"QAV stub failed";
    header.postCommand = u"recorder.exe";
    const std::wstring container = writeContainer(
        work + L"tools_self.exe", header,
        {fixture(L"recorder.exe", STUB_RECORDER), {L"blocked.txt", "data", {}}});
    CreateDirectoryW(target.c_str(), nullptr);
    ASSERT_TRUE(e2e::writeFile(target + L"blocked.txt", "old"));
    HANDLE held = CreateFileW((target + L"blocked.txt").c_str(), GENERIC_READ, 0, nullptr, OPEN_EXISTING, 0,
                              nullptr);
    ASSERT_NE(held, INVALID_HANDLE_VALUE);

    wd::Process stub = start(container);
    ASSERT_TRUE(stub.started());
    auto box = expectBox(stub, kQuestionTitle);
    ASSERT_TRUE(box);
    const std::wstring named = L"無法寫入檔案「" + target + L"blocked.txt」";
    EXPECT_EQ(box->text.substr(0, named.size()), named) << wd::narrow(box->text);
    EXPECT_TRUE(wd::control(box->hwnd, IDRETRY) && wd::control(box->hwnd, IDCANCEL));
    if (retry) {
      // The first retry still fails and asks again; then the way is clear.
      ASSERT_TRUE(wd::answerMessageBox(box->hwnd, IDRETRY));
      ASSERT_TRUE(wd::waitWindowGone(box->hwnd));
      box = expectBox(stub, kQuestionTitle);
      ASSERT_TRUE(box);
      CloseHandle(held);
      held = INVALID_HANDLE_VALUE;
      ASSERT_TRUE(wd::answerMessageBox(box->hwnd, IDRETRY));
    } else {
      ASSERT_TRUE(wd::answerMessageBox(box->hwnd, IDCANCEL));
    }
    auto exitCode = stub.waitExit();
    ASSERT_TRUE(exitCode.has_value());
    EXPECT_EQ(*exitCode, retry ? 0u : static_cast<DWORD>(qavstub::kExitCancelled));
    EXPECT_FALSE(wd::findMessageBox(stub.pid()));
    // Every file is checked before the first is written: Cancel leaves none.
    EXPECT_EQ(e2e::exists(target + L"recorder.exe"), retry);
    const std::wstring shortcut =
        e2e::specialFolder(CSIDL_DESKTOPDIRECTORY) + L"\\QAV stub failed.lnk";
    if (retry) {
      EXPECT_EQ(e2e::readFile(target + L"blocked.txt"), "data");
      EXPECT_TRUE(e2e::exists(shortcut));
      for (int i = 0; i < 100 && !e2e::exists(target + L"recorded.txt"); ++i) Sleep(50);
      EXPECT_TRUE(e2e::exists(target + L"recorded.txt")) << "the command ran";
      wd::killProcesses(L"recorder.exe");
      removeShortcuts(L"QAV stub failed");
    } else {
      EXPECT_FALSE(e2e::exists(shortcut));
      Sleep(500);  // time for a wrongly started command to show
      EXPECT_FALSE(e2e::exists(target + L"recorded.txt"));
    }
    for (const std::wstring& name : e2e::namesIn(target))
      EXPECT_EQ(name.find(L".tmp"), std::wstring::npos) << wd::narrow(name);
    if (!retry) {
      CloseHandle(held);
      EXPECT_EQ(e2e::readFile(target + L"blocked.txt"), "old");
    }
  }
}

// A link standing where the "_self" folder will be (placed there by whoever
// can write to the download folder) would send the files elsewhere.
TEST(Stub, TargetFolderThatIsALinkIsRefused) {
  const std::wstring work = e2e::freshFolder(kWork, L"linked");
  const std::wstring elsewhere = work + L"elsewhere", link = work + L"tools_self";
  CreateDirectoryW(elsewhere.c_str(), nullptr);
  const DWORD made = CreateSymbolicLinkW(link.c_str(), elsewhere.c_str(),
                                         SYMBOLIC_LINK_FLAG_DIRECTORY)
                         ? GetFileAttributesW(link.c_str())
                         : INVALID_FILE_ATTRIBUTES;
  if (made == INVALID_FILE_ATTRIBUTES || !(made & FILE_ATTRIBUTE_REPARSE_POINT))
    GTEST_SKIP() << "no directory links here";
  const std::wstring container =
      writeContainer(work + L"tools_self.exe", selfHeader(), {{L"a.txt", "a", {}}});
  wd::Process stub = start(container);
  auto box = expectBox(stub, kFailureTitle);
  ASSERT_TRUE(box);
  EXPECT_NE(box->text.find(L"連結"), std::wstring::npos) << wd::narrow(box->text);
  ASSERT_TRUE(wd::answerMessageBox(box->hwnd, IDOK));
  auto exitCode = stub.waitExit();
  ASSERT_TRUE(exitCode.has_value());
  EXPECT_EQ(*exitCode, static_cast<DWORD>(qavstub::kExitRefused));
  EXPECT_TRUE(e2e::namesIn(elsewhere).empty());
  RemoveDirectoryW(link.c_str());
}

// The post-extract command's program is the installed file, quoted when its
// name has a space; a program of that name beside the package (in a download
// folder) is never started in its place.
TEST(Stub, PostCommandStartsTheInstalledProgramOnly) {
  const std::wstring work = e2e::freshFolder(kWork, L"command");
  ASSERT_TRUE(CopyFileW(wd::windowsPath(STUB_RECORDER).c_str(), (work + L"recorder.exe").c_str(),
                        FALSE));
  struct {
    std::wstring package;
    std::u16string command;
    std::vector<e2e::Item> items;
    bool runs;
  } cases[] = {
      {L"quoted_self.exe", u"\"my recorder.exe\" /x 第二",
       {fixture(L"my recorder.exe", STUB_RECORDER)}, true},
      {L"beside_self.exe", u"recorder.exe /x", {{L"a.txt", "a", {}}}, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(wd::narrow(c.package));
    qav::ArchiveHeader header = selfHeader();
    header.postCommand = c.command;
    const std::wstring container = writeContainer(work + c.package, header, c.items);
    const std::wstring target = work + c.package.substr(0, c.package.size() - 4) + L"\\";
    wd::Process stub = start(container);
    HWND window = stubWindow(stub);
    ASSERT_TRUE(window);
    Watch watch = watchUntilEnd(stub, window);
    ASSERT_TRUE(watch.exitCode.has_value());
    EXPECT_EQ(*watch.exitCode, 0u);
    if (c.runs) {
      ASSERT_TRUE(wd::waitUntil([&] { return e2e::exists(target + L"recorded.txt"); }));
      auto recorded = utf16Lines(target + L"recorded.txt");
      ASSERT_GE(recorded.size(), 1u);
      EXPECT_EQ(recorded[0].substr(recorded[0].size() - 5), L"/x 第二") << wd::narrow(recorded[0]);
    } else {
      const std::wstring missing = L"找不到後置命令的程式「" + target + L"recorder.exe」，沒有執行。";
      EXPECT_TRUE(contains(watch.status, missing)) << wd::narrow(watch.status.back());
      Sleep(500);  // time for a wrongly started program to show
      EXPECT_FALSE(e2e::exists(work + L"recorded.txt")) << "the program beside the package ran";
    }
  }
  wd::killProcesses(L"recorder.exe");
  wd::killProcesses(L"my recorder.exe");
}

// ---- install packages ----------------------------------------------------------------------

// Ends what a failed test may have left running and removes what it installed.
struct InstallCleanup {
  std::vector<std::wstring> folders, files, shortcuts;
  ~InstallCleanup() {
    wd::killProcesses(L"recorder.exe");
    for (const auto& s : shortcuts) removeShortcuts(s);
    for (const auto& f : files) DeleteFileW(f.c_str());
    for (const auto& f : folders) e2e::removeTree(f);
  }
};

TEST(Stub, SetupAnsweredNoLeavesTheDiskUntouched) {
  const std::wstring work = e2e::freshFolder(kWork, L"setup_no");
  const std::wstring installed = programFiles() + L"\\run\\";
  e2e::removeTree(installed);
  // A running copy of the program: answering No must leave it running.
  ASSERT_TRUE(CopyFileW(wd::windowsPath(STUB_WAITER).c_str(), (work + L"run.exe").c_str(), FALSE));
  wd::Process running = wd::Process::start(work + L"run.exe");
  ASSERT_TRUE(running.started());

  qav::ArchiveHeader header = setupHeader(u"run.bat");
  header.desktopShortcut = true;
  header.shortcutName = u"QAV stub declined";
  header.postCommand = u"run.bat";
  const std::wstring container =
      writeContainer(work + L"run_setup.exe", header, {{L"run.bat", "@echo off\r\n", {}}});
  InstallCleanup cleanup{{installed}, {}, {L"QAV stub declined"}};

  wd::Process stub = start(container);
  ASSERT_TRUE(stub.started());
  auto box = expectBox(stub, kQuestionTitle);
  ASSERT_TRUE(box);
  EXPECT_EQ(box->text, L"QAV 自動安裝程式，正要安裝軟體〔run〕於程式集。\r\n同意這項安裝嗎？");
  std::vector<int> buttons = box->buttons;
  std::sort(buttons.begin(), buttons.end());
  EXPECT_EQ(buttons, (std::vector<int>{IDYES, IDNO}));
  // No is the default button.
  for (int id : {IDYES, IDNO}) {
    const LONG_PTR style = GetWindowLongPtrW(GetDlgItem(box->hwnd, id), GWL_STYLE) & 0x0F;
    EXPECT_EQ(style, id == IDNO ? BS_DEFPUSHBUTTON : BS_PUSHBUTTON) << "button " << id;
  }
  HWND window = stubWindow(stub);
  ASSERT_TRUE(window);
  EXPECT_EQ(wd::text(window), L"QAV 程式安裝檔 (v" QAV_TEST_VERSION L")   By 白 岩 (zo7)");
  EXPECT_EQ(controlText(window, IDC_MSG1), L"正在安裝：run_setup 程式。");
  EXPECT_TRUE(wd::saveScreenshot(kShots + L"\\qavstub_question.png"));

  ASSERT_TRUE(wd::answerMessageBox(box->hwnd, IDNO));
  auto exitCode = stub.waitExit();
  ASSERT_TRUE(exitCode.has_value());
  EXPECT_EQ(*exitCode, kExitDeclined);
  EXPECT_FALSE(e2e::exists(installed));
  EXPECT_TRUE(running.running()) << "the running program was ended although No was answered";
  EXPECT_EQ(e2e::namesIn(work), (std::vector<std::wstring>{L"run.exe", L"run_setup.exe"}));
  EXPECT_FALSE(
      e2e::exists(e2e::specialFolder(CSIDL_DESKTOPDIRECTORY) + L"\\QAV stub declined.lnk"));
}

TEST(Stub, SetupInstallsUnderProgramFilesAndCarriesOutEveryStep) {
  const std::wstring work = e2e::freshFolder(kWork, L"setup_yes");
  const std::wstring installed = programFiles() + L"\\run\\";
  const std::wstring shortcutName = L"QAV stub 測試";
  const std::wstring systemCopy = systemFolder() + L"\\RegTest.DLL";
  e2e::removeTree(installed);
  DeleteFileW(systemCopy.c_str());
  InstallCleanup cleanup{{installed}, {systemCopy}, {shortcutName}};
  removeShortcuts(shortcutName);

  // A program that shares the main program's name but runs from elsewhere.
  ASSERT_TRUE(CopyFileW(wd::windowsPath(STUB_WAITER).c_str(), (work + L"run.exe").c_str(), FALSE));
  wd::Process running = wd::Process::start(work + L"run.exe");
  ASSERT_TRUE(running.started());

  qav::ArchiveHeader header = setupHeader(u"run.bat");
  header.installFolderName = u"";  // the application's name: run
  header.desktopShortcut = header.programsMenuShortcut = header.startWithWindows = true;
  header.shortcutName = e2e::U(shortcutName);
  header.registerComponents = true;
  header.postCommand = u"recorder.exe /quiet 第二 項";
  const e2e::Item dll = fixture(L"RegTest.DLL", STUB_REGTEST);
  const std::vector<e2e::Item> items = {
      {L"run.bat", "@echo off\r\n", {}},
      fixture(L"recorder.exe", STUB_RECORDER),
      dll,
      {L"RegTest.dll.bak", dll.data, {}},  // not a component: not copied or registered
  };
  const std::wstring container = writeContainer(work + L"run_setup.exe", header, items);

  wd::Process stub = start(container);
  ASSERT_TRUE(stub.started());
  auto box = expectBox(stub, kQuestionTitle);
  ASSERT_TRUE(box);
  HWND window = stubWindow(stub);
  ASSERT_TRUE(window);
  ASSERT_TRUE(wd::answerMessageBox(box->hwnd, IDYES));
  // The screenshot is taken beside the watch, which must not miss a text.
  std::thread screenshot;
  bool shot = false;
  std::optional<int> fileBar, totalBar;
  Watch watch = watchUntilEnd(stub, window, [&](const std::wstring& status) {
    if (screenshot.joinable() || status.rfind(L"在桌面", 0) != 0) return;
    screenshot = std::thread([&] {
      shot = wd::saveWindowScreenshot(window, kShots + L"\\qavstub_installing.png");
    });
    fileBar = wd::progressPos(GetDlgItem(window, IDC_PICTURE1));
    totalBar = wd::progressPos(GetDlgItem(window, IDC_PICTURE2));
  });
  if (screenshot.joinable()) screenshot.join();
  ASSERT_TRUE(watch.exitCode.has_value()) << "the stub did not end";
  EXPECT_EQ(*watch.exitCode, 0u);
  EXPECT_TRUE(shot) << "no screenshot during the install";
  // Both bars full once every file is out.
  EXPECT_EQ(fileBar, 100);
  EXPECT_EQ(totalBar, 100);
  EXPECT_TRUE(running.running()) << "a program of the main program's name in another folder was ended";
  running.kill();

  // The folder named after the application, with one "\" at every joint.
  EXPECT_EQ(watch.target, installed);
  for (const e2e::Item& i : items)
    EXPECT_TRUE(e2e::readFile(installed + i.name) == i.data) << wd::narrow(i.name);
  EXPECT_TRUE(e2e::readFile(installed + L"cmd.ico") == e2e::readFile(wd::windowsPath(QAV_ICON_CMD)))
      << "run.bat should get the built-in cmd.ico";

  for (const ShortcutFolder& f : kShortcutFolders) {
    SCOPED_TRACE(wd::narrow(f.key));
    auto link = e2e::readShortcut(e2e::specialFolder(f.csidl) + L"\\" + shortcutName + L".lnk",
                                  SLGP_RAWPATH);
    ASSERT_TRUE(link) << "no shortcut";
    EXPECT_EQ(link->target, installed + L"run.bat");
    EXPECT_EQ(link->workDir, installed);
    EXPECT_EQ(link->icon, installed + L"cmd.ico");
    EXPECT_EQ(link->iconIndex, 0);
  }

  // The status line showed each step, in order, with its own result.
  const std::vector<std::wstring> steps = {
      L"在桌面加入捷徑（成功）。",
      L"在開始功能表建立捷徑（成功）。",
      L"在啟動資料夾建立捷徑（成功）。",
      L"正在向系統註冊 RegTest.DLL。",
      L"執行後置命令：recorder.exe /quiet 第二 項",
  };
  size_t next = 0;
  for (const auto& s : watch.status)
    if (next < steps.size() && s == steps[next]) ++next;
  EXPECT_EQ(next, steps.size()) << "missing or out of order: "
                                << (next < steps.size() ? wd::narrow(steps[next]) : "");
  EXPECT_FALSE(contains(watch.status, L"正在向系統註冊 RegTest.dll.bak。"));

  // The component: copied into the system folder, and registered from the
  // target folder by the system's regsvr32 (which runs on after the stub ends).
  EXPECT_TRUE(e2e::readFile(systemCopy) == dll.data);
  EXPECT_FALSE(e2e::exists(systemFolder() + L"\\RegTest.dll.bak"));
  EXPECT_FALSE(e2e::exists(wow64Folder() + L"\\RegTest.DLL"))
      << "a 64-bit DLL in the 32-bit folder";
  EXPECT_TRUE(wd::waitUntil([&] { return e2e::exists(installed + L"registered.txt"); }))
      << "DllRegisterServer did not run";
  auto registered = utf16Lines(installed + L"registered.txt");
  ASSERT_FALSE(registered.empty());
  EXPECT_EQ(CompareStringOrdinal(registered[0].c_str(), -1, (installed + L"RegTest.DLL").c_str(),
                                 -1, TRUE),
            CSTR_EQUAL)
      << wd::narrow(registered[0]);

  // The post-extract command: the restored program, its parameters after the
  // first space, the target folder as its working folder.
  EXPECT_TRUE(wd::waitUntil([&] { return e2e::exists(installed + L"recorded.txt"); }))
      << "the post-extract command did not run";
  auto recorded = utf16Lines(installed + L"recorded.txt");
  ASSERT_GE(recorded.size(), 2u);
  const std::wstring& commandLine = recorded[0];
  EXPECT_NE(commandLine.find(L"recorder.exe"), std::wstring::npos) << wd::narrow(commandLine);
  EXPECT_EQ(commandLine.substr(commandLine.size() - std::wstring(L"/quiet 第二 項").size()),
            L"/quiet 第二 項")
      << wd::narrow(commandLine);
  EXPECT_EQ(recorded[1] + L"\\", installed);
}

// The install folder with a "\" at each end and two levels; the main program
// carries the package's own name, so ending its running copies must not end
// the package itself; an icon chosen by the package, with an index. The
// program-files folder comes from the system: a ProgramFiles variable that
// names a folder the user can write is not followed. (Wine sets that variable
// anew in every process it starts, so here the decoy shows nothing; the stub's
// build refuses any import that reads the environment.)
TEST(Stub, SetupWithItsOwnNameAsMainProgramInstallsIntoNestedFolder) {
  const std::wstring work = e2e::freshFolder(kWork, L"setup_nested");
  const std::wstring top = programFiles() + L"\\QAV Stub Test\\";
  const std::wstring installed = top + L"Kit\\";
  const std::wstring decoy = work + L"decoy\\";
  e2e::removeTree(top);
  InstallCleanup cleanup{{top}, {}, {L"QAV stub nested"}};

  qav::ArchiveHeader header = setupHeader(u"kit_setup.exe");
  header.installFolderName = u"\\QAV Stub Test\\Kit\\";
  header.desktopShortcut = true;
  header.shortcutName = u"QAV stub nested";
  header.shortcutIcon = u"recorder.exe,2";
  header.postCommand = u"recorder.exe";
  const std::wstring container = writeContainer(work + L"kit_setup.exe", header,
                                                {fixture(L"recorder.exe", STUB_RECORDER)});

  const std::wstring realVariable = envFolder(L"ProgramFiles");
  ASSERT_TRUE(CreateDirectoryW(decoy.c_str(), nullptr));
  SetEnvironmentVariableW(L"ProgramFiles", decoy.c_str());
  wd::Process stub = start(container);
  SetEnvironmentVariableW(L"ProgramFiles", realVariable.c_str());
  ASSERT_TRUE(stub.started());
  auto box = expectBox(stub, kQuestionTitle);
  ASSERT_TRUE(box);
  EXPECT_EQ(box->text, L"QAV 自動安裝程式，正要安裝軟體〔kit_setup〕於程式集。\r\n同意這項安裝嗎？");
  HWND window = stubWindow(stub);
  ASSERT_TRUE(wd::answerMessageBox(box->hwnd, IDYES));
  Watch watch = watchUntilEnd(stub, window);
  ASSERT_TRUE(watch.exitCode.has_value());
  EXPECT_EQ(*watch.exitCode, 0u) << "the package did not finish (did it end itself?)";
  EXPECT_EQ(watch.target, installed);
  EXPECT_EQ(e2e::namesIn(decoy), std::vector<std::wstring>{});
  EXPECT_TRUE(wd::waitUntil([&] { return e2e::exists(installed + L"recorded.txt"); }));

  auto link = e2e::readShortcut(
      e2e::specialFolder(CSIDL_DESKTOPDIRECTORY) + L"\\QAV stub nested.lnk", SLGP_RAWPATH);
  ASSERT_TRUE(link);
  EXPECT_EQ(link->target, installed + L"kit_setup.exe");
  EXPECT_EQ(link->icon, installed + L"recorder.exe");
  EXPECT_EQ(link->iconIndex, 2);
  // No default icon was asked for.
  EXPECT_FALSE(e2e::exists(installed + L"exe.ico"));
}

// Closing the window during the work stops it at the next step: the steps
// after it do not run and the post-extract command is not started.
TEST(Stub, ClosingTheWindowStopsTheRemainingSteps) {
  const std::wstring work = e2e::freshFolder(kWork, L"closed");
  const std::wstring target = work + L"closed_self\\";
  InstallCleanup cleanup{{}, {}, {L"QAV stub closed"}};
  removeShortcuts(L"QAV stub closed");

  qav::ArchiveHeader header = selfHeader();
  header.mainProgram = u"recorder.exe";
  header.desktopShortcut = header.programsMenuShortcut = header.startWithWindows = true;
  header.shortcutName = u"QAV stub closed";
  header.postCommand = u"recorder.exe";
  const std::wstring container = writeContainer(work + L"closed_self.exe", header,
                                                {fixture(L"recorder.exe", STUB_RECORDER)});
  wd::Process stub = start(container);
  ASSERT_TRUE(stub.started());
  HWND window = stubWindow(stub);
  ASSERT_TRUE(window);
  Watch watch = watchUntilEnd(stub, window, [&](const std::wstring& status) {
    if (status.rfind(L"在桌面", 0) == 0) wd::close(window);
  });
  ASSERT_TRUE(watch.exitCode.has_value());
  EXPECT_EQ(*watch.exitCode, static_cast<DWORD>(qavstub::kExitCancelled));
  EXPECT_TRUE(e2e::exists(e2e::specialFolder(CSIDL_DESKTOPDIRECTORY) + L"\\QAV stub closed.lnk"));
  EXPECT_FALSE(e2e::exists(e2e::specialFolder(CSIDL_STARTUP) + L"\\QAV stub closed.lnk"));
  EXPECT_FALSE(contains(watch.status, L"執行後置命令：recorder.exe"));
  Sleep(500);  // time for a wrongly started command to show
  EXPECT_FALSE(e2e::exists(target + L"recorded.txt"));
}

TEST(Stub, SetupRefusesAnInstallFolderOutsideProgramFiles) {
  const std::wstring work = e2e::freshFolder(kWork, L"setup_outside");
  const std::wstring windows = envFolder(L"SystemRoot");
  for (const char16_t* name : {u"..\\..\\windows\\qav_stub_evil", u"C:\\qav_stub_evil"}) {
    const std::wstring wname(name, name + std::char_traits<char16_t>::length(name));
    SCOPED_TRACE(wd::narrow(wname));
    qav::ArchiveHeader header = setupHeader(u"recorder.exe");
    header.installFolderName = name;
    header.postCommand = u"recorder.exe";
    const std::wstring container = writeContainer(work + L"evil_setup.exe", header,
                                                  {fixture(L"recorder.exe", STUB_RECORDER)});
    wd::Process stub = start(container);
    ASSERT_TRUE(stub.started());
    // Refused before the question.
    auto box = expectBox(stub, kFailureTitle);
    ASSERT_TRUE(box);
    EXPECT_EQ(box->text, L"安裝資料夾「" + wname +
                             L"」不是程式集資料夾之內的資料夾名稱，整個集裝檔不予處理。程式結束。");
    ASSERT_TRUE(wd::answerMessageBox(box->hwnd, IDOK));
    auto exitCode = stub.waitExit();
    ASSERT_TRUE(exitCode.has_value());
    EXPECT_EQ(*exitCode, kExitRefused);
    EXPECT_FALSE(e2e::exists(windows + L"\\qav_stub_evil"));
    EXPECT_FALSE(e2e::exists(L"C:\\qav_stub_evil"));
    EXPECT_EQ(e2e::namesIn(work), std::vector<std::wstring>{L"evil_setup.exe"});
  }
}

// A 32-bit component goes to the folder 32-bit programs see as their system
// folder. The image is only a PE header with the x86 machine field: enough to
// decide where it goes; it exports nothing, so nothing is registered and the
// install succeeds without a box.
TEST(Stub, ThirtyTwoBitComponentGoesToThe32BitSystemFolder) {
  const std::wstring work = e2e::freshFolder(kWork, L"component32");
  std::string image(512, '\0');
  image[0] = 'M';
  image[1] = 'Z';
  image[0x3C] = 0x40;
  image.replace(0x40, 6, std::string("PE\0\0\x4c\x01", 6));
  const std::wstring copy32 = wow64Folder() + L"\\qavstub_old32.ocx";
  const std::wstring copy64 = systemFolder() + L"\\qavstub_old32.ocx";
  DeleteFileW(copy32.c_str());
  DeleteFileW(copy64.c_str());
  InstallCleanup cleanup{{}, {copy32, copy64}, {}};

  qav::ArchiveHeader header = setupHeader(u"qavstub_old32.ocx");
  header.installUnderProgramFiles = false;  // beside the package: no question
  header.registerComponents = true;
  const std::wstring container = writeContainer(work + L"old32_setup.exe", header,
                                                {{L"qavstub_old32.ocx", image, {}}});
  wd::Process stub = start(container);
  ASSERT_TRUE(stub.started());
  auto exitCode = stub.waitExit();
  ASSERT_TRUE(exitCode.has_value());
  EXPECT_EQ(*exitCode, 0u);
  EXPECT_FALSE(wd::findMessageBox()) << wd::describeWindows();
  EXPECT_TRUE(e2e::readFile(copy32) == image);
  EXPECT_FALSE(e2e::exists(copy64));
  RegDeleteKeyW(HKEY_CURRENT_USER, uninstallKeyOf(work + L"old32_setup\\").c_str());
}

// ---- the uninstaller -------------------------------------------------------------------

const std::wstring kUninstaller = L"解除安裝.exe";

std::wstring uninstallKey(const std::wstring& installFolder) {
  const std::u16string name = qav::uninstallKeyName(e2e::U(installFolder));
  return L"Software\\Microsoft\\Windows\\CurrentVersion\\Uninstall\\" +
         std::wstring(name.begin(), name.end());
}

// Runs an install package to its end, saying Yes to the question when it asks.
void install(const std::wstring& container) {
  wd::Process stub = start(container);
  ASSERT_TRUE(stub.started());
  if (auto box = wd::waitForMessageBox(stub.pid(), kQuestionTitle, wd::Millis{3000}))
    ASSERT_TRUE(wd::answerMessageBox(box->hwnd, IDYES));
  auto exitCode = stub.waitExit();
  ASSERT_TRUE(exitCode.has_value()) << "the install did not end; windows:\n" << wd::describeWindows();
  ASSERT_EQ(*exitCode, 0u);
}

std::vector<DWORD> processesNamedLike(const std::wstring& prefix) {
  std::vector<DWORD> found;
  HANDLE snapshot = CreateToolhelp32Snapshot(TH32CS_SNAPPROCESS, 0);
  PROCESSENTRY32W p;
  p.dwSize = sizeof p;
  for (BOOL more = Process32FirstW(snapshot, &p); more; more = Process32NextW(snapshot, &p))
    if (_wcsnicmp(p.szExeFile, prefix.c_str(), prefix.size()) == 0) found.push_back(p.th32ProcessID);
  CloseHandle(snapshot);
  return found;
}

// The uninstaller's temporary copies: files in the temporary folder and processes.
bool copiesLeft() {
  const std::wstring temp = envFolder(L"TEMP") + L"\\";
  for (const std::wstring& name : e2e::namesIn(temp))
    if (name.rfind(L"qavu", 0) == 0) return true;
  return !processesNamedLike(L"qavu").empty();
}

struct Uninstalled {
  std::wstring question, report;  // the two boxes' texts, when shown
  std::optional<DWORD> exitCode;  // of the uninstaller started
};

// Runs an uninstaller to the end of its copy: answers its question with
// `answer` and closes its closing message (both only when it shows them).
Uninstalled uninstallWith(const std::wstring& uninstaller, const std::vector<std::wstring>& args,
                          int answer = IDYES, const std::wstring& shots = {}) {
  Uninstalled u;
  wd::Process p = start(uninstaller, args);
  if (args.empty()) {
    auto box = expectBox(p, kQuestionTitle);
    if (!box) return u;
    u.question = box->text;
    if (!shots.empty()) wd::saveWindowScreenshot(box->hwnd, kShots + L"\\" + shots + L"_question.png");
    EXPECT_TRUE(wd::control(box->hwnd, IDYES) && wd::control(box->hwnd, IDNO));
    wd::answerMessageBox(box->hwnd, answer);
  }
  u.exitCode = p.waitExit();
  if (args.empty() && answer == IDYES && (u.exitCode == 0u || u.exitCode == kUninstallFailed)) {
    // The closing message comes from the copy, after the first process has its outcome.
    auto box = wd::waitForMessageBox(0, L"系統訊息", wd::Millis{20000});
    EXPECT_TRUE(box) << "no closing message; windows:\n" << wd::describeWindows();
    if (box) {
      u.report = box->text;
      if (!shots.empty()) wd::saveWindowScreenshot(box->hwnd, kShots + L"\\" + shots + L"_done.png");
      wd::answerMessageBox(box->hwnd, IDOK);
    }
  }
  EXPECT_TRUE(wd::waitUntil([] { return !copiesLeft(); })) << "a copy of the uninstaller is left";
  return u;
}

// A Unix symbolic link, which wine shows as an ordinary file: what a link looks
// like to the uninstaller here. False when ln cannot be run.
bool makeUnixLink(const std::wstring& target, const std::wstring& link) {
  using ToUnix = char*(CDECL*)(const wchar_t*);
  auto toUnix = reinterpret_cast<ToUnix>(
      GetProcAddress(GetModuleHandleW(L"kernel32.dll"), "wine_get_unix_file_name"));
  if (!toUnix) return false;
  char* t = toUnix(target.c_str());
  // The link's folder exists; its name does not yet.
  const size_t slash = link.rfind(L'\\');
  char* folder = toUnix(link.substr(0, slash).c_str());
  if (!t || !folder) return false;
  const std::string line = std::string("/bin/ln -s '") + t + "' '" + folder + "/" +
                           wd::narrow(link.substr(slash + 1)) + "'";
  HeapFree(GetProcessHeap(), 0, t);
  HeapFree(GetProcessHeap(), 0, folder);
  std::wstring cmd = L"/bin/sh -c \"" + std::wstring(line.begin(), line.end()) + L"\"";
  STARTUPINFOW si{};
  si.cb = sizeof si;
  PROCESS_INFORMATION pi;
  if (!CreateProcessW(nullptr, cmd.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr, &si, &pi))
    return false;
  CloseHandle(pi.hThread);
  CloseHandle(pi.hProcess);
  // Wine starts a Unix program detached: its handle does not tell when it ends.
  return wd::waitUntil([&] { return e2e::exists(link); });
}

// Install under Program Files, then uninstall: every file, shortcut and
// registration the install made goes, with the entry and the folders it
// created; the user's own files stay and are named; a link standing at an
// installed file's name goes, and what it points to stays.
TEST(Uninstall, RemovesWhatTheInstallMadeAndNamesTheUsersFiles) {
  const std::wstring work = e2e::freshFolder(kWork, L"uninstall");
  const std::wstring top = envFolder(L"ProgramFiles") + L"\\QAV Uninstall Test\\";
  const std::wstring installed = top + L"Kit\\";
  const std::wstring name = L"QAV 解除安裝測試";
  e2e::removeTree(top);
  InstallCleanup cleanup{{top}, {systemFolder() + L"\\RegTest.DLL"}, {name}};
  removeShortcuts(name);
  RegDeleteKeyW(HKEY_LOCAL_MACHINE, uninstallKey(installed).c_str());

  qav::ArchiveHeader header = setupHeader(u"waiter.exe");
  header.installFolderName = u"QAV Uninstall Test\\Kit";
  header.desktopShortcut = header.programsMenuShortcut = header.startWithWindows = true;
  header.shortcutName = e2e::U(name);
  header.registerComponents = true;
  const e2e::Times t{132000000000000000, 132000000000000000};
  const std::vector<e2e::Item> items = {
      fixture(L"waiter.exe", STUB_WAITER), fixture(L"RegTest.DLL", STUB_REGTEST),
      {L"說明.txt", "read me", t}, {L"data.txt", "as installed", t}, {L"linked.txt", "0123456789", t}};
  install(writeContainer(work + L"kit_setup.exe", header, items));
  ASSERT_TRUE(e2e::exists(installed + kUninstaller));
  ASSERT_TRUE(wd::waitUntil([&] { return e2e::exists(installed + L"registered.txt"); }));

  // The entry in the list of installed programs, per machine.
  const std::wstring key = uninstallKey(installed);
  auto value = [&](const wchar_t* v) { return e2e::regString(HKEY_LOCAL_MACHINE, key, v); };
  EXPECT_EQ(value(L"DisplayName"), name);
  EXPECT_EQ(value(L"DisplayIcon"), installed + L"waiter.exe");
  EXPECT_EQ(value(L"DisplayVersion"), L"1.2.3.4");
  EXPECT_EQ(value(L"Publisher"), L"白岩測試工作室");
  EXPECT_EQ(value(L"InstallLocation"), installed);
  EXPECT_EQ(value(L"UninstallString"), L"\"" + installed + kUninstaller + L"\"");
  EXPECT_EQ(value(L"QuietUninstallString"), L"\"" + installed + kUninstaller + L"\" /quiet");
  EXPECT_GT(e2e::regDword(HKEY_LOCAL_MACHINE, key, L"EstimatedSize").value_or(0), 100u);
  EXPECT_EQ(e2e::regDword(HKEY_LOCAL_MACHINE, key, L"NoModify"), 1u);
  EXPECT_EQ(e2e::regDword(HKEY_LOCAL_MACHINE, key, L"NoRepair"), 1u);
  EXPECT_FALSE(e2e::regString(HKEY_CURRENT_USER, key, L"DisplayName")) << "two entries";

  // Wine's own list of installed programs shows the entry.
  wd::Process list = wd::Process::start(systemFolder() + L"\\uninstaller.exe");
  if (list.started()) {
    wd::WindowQuery q;
    q.match = wd::Match::Prefix;
    q.pid = list.pid();
    if (HWND w = wd::waitForWindow(q)) {
      Sleep(500);
      wd::saveWindowScreenshot(w, kShots + L"\\uninstall_entry.png");
    }
    wd::killProcesses(L"uninstaller.exe");
  }

  // The user's changes: one file edited, one added, and a link to a file
  // outside put where an installed file was (same size and time, as a link
  // shows under wine).
  ASSERT_TRUE(e2e::writeFile(installed + L"data.txt", "changed by the user"));
  ASSERT_TRUE(e2e::writeFile(installed + L"mine.txt", "the user's own"));
  const std::wstring outside = work + L"outside.txt";
  ASSERT_TRUE(e2e::writeFile(outside, "0123456789"));
  ASSERT_TRUE(e2e::setTimes(outside, t));
  DeleteFileW((installed + L"linked.txt").c_str());
  const bool linked = makeUnixLink(outside, installed + L"linked.txt") &&
                      e2e::readFile(installed + L"linked.txt") == "0123456789";
  EXPECT_TRUE(linked) << "no Unix link could be made here";

  // Saying No changes nothing.
  Uninstalled no = uninstallWith(installed + kUninstaller, {}, IDNO);
  EXPECT_EQ(no.exitCode, kUninstallDeclined);
  EXPECT_TRUE(e2e::exists(installed + L"waiter.exe"));

  Uninstalled u = uninstallWith(installed + kUninstaller, {}, IDYES, L"uninstall");
  EXPECT_NE(u.question.find(L"〔" + name + L"〕"), std::wstring::npos) << wd::narrow(u.question);
  EXPECT_EQ(u.exitCode, 0u);
  EXPECT_EQ(u.report, L"〔" + name + L"〕已經移除。\r\n\r\n下列檔案是安裝之後新增或修改過的，沒有刪除，仍在「" +
                          installed + L"」：\r\ndata.txt\r\nmine.txt");

  // registered.txt, which the component's registration left, went with its
  // unregistration; the uninstaller went too.
  std::vector<std::wstring> left = e2e::namesIn(installed);
  std::sort(left.begin(), left.end());
  EXPECT_EQ(left, (std::vector<std::wstring>{L"data.txt", L"mine.txt"}));
  EXPECT_EQ(e2e::readFile(installed + L"data.txt"), "changed by the user");
  EXPECT_TRUE(e2e::exists(top)) << "a folder holding the user's files was removed";
  for (const ShortcutFolder& f : kShortcutFolders)
    EXPECT_FALSE(e2e::exists(e2e::specialFolder(f.csidl) + L"\\" + name + L".lnk")) << wd::narrow(f.key);
  EXPECT_FALSE(e2e::regString(HKEY_LOCAL_MACHINE, key, L"DisplayName")) << "the entry is left";
  EXPECT_EQ(e2e::readFile(outside), "0123456789") << "the link's target was touched";
}

// A second install into the same folder updates the one record and entry; the
// quiet switch then removes everything, folder included, without a window.
TEST(Uninstall, ReinstallKeepsOneRecordAndTheQuietSwitchAsksNothing) {
  const std::wstring work = e2e::freshFolder(kWork, L"reinstall");
  const std::wstring installed = work + L"kit_setup\\";
  const std::wstring key = uninstallKey(installed);
  RegDeleteKeyW(HKEY_CURRENT_USER, key.c_str());
  qav::ArchiveHeader header = setupHeader(u"a.txt");
  header.installUnderProgramFiles = false;  // beside the package: per user
  install(writeContainer(work + L"kit_setup.exe", header,
                         {{L"a.txt", "first", {}}, {L"old.txt", "only in the first", {}}}));
  // The second behind an image of another size: its stub finds its archive,
  // and the first uninstaller's record, each by its own image.
  install(writeContainer(work + L"kit_setup.exe", header,
                         {{L"a.txt", "second", {}}, {L"new.txt", "only in the second", {}}}, true,
                         &grownImage()));
  // Its uninstaller: that image, the record from the image's end.
  EXPECT_EQ(e2e::readFile(installed + kUninstaller).substr(grownImage().size() - 1, 4),
            std::string(qav::kUninstallMarker, 4));
  EXPECT_EQ(e2e::regString(HKEY_CURRENT_USER, key, L"DisplayName"), L"a");
  EXPECT_EQ(e2e::regString(HKEY_CURRENT_USER, key, L"InstallLocation"), installed);
  EXPECT_FALSE(e2e::regString(HKEY_LOCAL_MACHINE, key, L"DisplayName"));
  std::vector<std::wstring> names = e2e::namesIn(installed);
  std::sort(names.begin(), names.end());
  EXPECT_EQ(names, (std::vector<std::wstring>{L"a.txt", L"new.txt", L"old.txt", kUninstaller}));

  Uninstalled u = uninstallWith(installed + kUninstaller, {L"/quiet"});
  EXPECT_EQ(u.exitCode, 0u);
  EXPECT_FALSE(wd::findMessageBox()) << wd::describeWindows();
  EXPECT_TRUE(wd::waitUntil([&] { return !e2e::exists(installed); }))
      << "left: " << (e2e::namesIn(installed).empty() ? "" : wd::narrow(e2e::namesIn(installed)[0]));
  EXPECT_FALSE(e2e::regString(HKEY_CURRENT_USER, key, L"DisplayName"));
  EXPECT_EQ(e2e::namesIn(work), std::vector<std::wstring>{L"kit_setup.exe"});
}

// An uninstaller whose record names a file outside its folder, or which sits
// in another folder than the one it records, removes nothing.
TEST(Uninstall, RecordReachingOutsideItsFolderIsRefused) {
  const std::wstring work = e2e::freshFolder(kWork, L"uninstall_refused");
  const std::wstring folder = work + L"app\\", other = work + L"other\\";
  CreateDirectoryW(folder.c_str(), nullptr);
  CreateDirectoryW(other.c_str(), nullptr);
  ASSERT_TRUE(e2e::writeFile(work + L"victim.txt", "v"));
  ASSERT_TRUE(e2e::writeFile(other + L"victim.txt", "v"));
  ASSERT_TRUE(e2e::writeFile(folder + L"victim.txt", "v"));
  // Recorded as they are: only the refusal keeps them.
  constexpr uint64_t kTime = 132000000000000000;
  for (const std::wstring& f : {work + L"victim.txt", other + L"victim.txt", folder + L"victim.txt"})
    ASSERT_TRUE(e2e::setTimes(f, {kTime, kTime}));

  auto uninstallerWith = [&](const std::u16string& installFolder, const std::u16string& file) {
    qav::UninstallRecord r;
    r.installFolder = installFolder;
    r.displayName = u"refused";
    r.items = {{qav::ItemKind::File, file, 1, kTime}};
    qav::StringOutStream out;
    out.str() = stubImage().substr(0, qav::kArchiveOffset);
    EXPECT_TRUE(qav::writeUninstallRecord(out, r));
    return out.str();
  };
  // The writer refuses a name that leaves the folder: changed in place after it.
  std::string hostile = uninstallerWith(e2e::U(folder), u"abcvictim.txt");
  const size_t at = hostile.find(std::string("a\0b\0c\0v\0", 8), qav::kArchiveOffset);
  ASSERT_NE(at, std::string::npos);
  hostile.replace(at, 6, std::string(".\0.\0\\\0", 6));
  const std::string& parent = hostile;
  const std::string elsewhere = uninstallerWith(e2e::U(other), u"victim.txt");
  for (const bool quiet : {false, true}) {
    for (const std::string* bytes : {&parent, &elsewhere}) {
      SCOPED_TRACE(std::string(quiet ? "quiet " : "") + (bytes == &parent ? "parent" : "elsewhere"));
      ASSERT_TRUE(e2e::writeFile(folder + kUninstaller, *bytes));
      wd::Process p = start(folder + kUninstaller, quiet ? std::vector<std::wstring>{L"/quiet"}
                                                         : std::vector<std::wstring>{});
      if (!quiet) {
        auto box = expectBox(p, kFailureTitle);
        ASSERT_TRUE(box);
        EXPECT_NE(box->text.find(L"沒有移除任何東西"), std::wstring::npos) << wd::narrow(box->text);
        wd::answerMessageBox(box->hwnd, IDOK);
      }
      EXPECT_EQ(p.waitExit(), kUninstallFailed);
      for (const std::wstring& f : {work + L"victim.txt", other + L"victim.txt", folder + L"victim.txt"})
        EXPECT_TRUE(e2e::exists(f)) << wd::narrow(f);
      EXPECT_FALSE(copiesLeft());
    }
  }
}

// An uninstaller made of the stub image and a record written by the core.
std::string uninstallerFor(const qav::UninstallRecord& r) {
  qav::StringOutStream out;
  out.str() = stubImage().substr(0, qav::kArchiveOffset);
  EXPECT_TRUE(qav::writeUninstallRecord(out, r));
  return out.str();
}

// A record of one file in another folder, as it stands there now.
std::string uninstallerOf(const std::wstring& folder, const std::wstring& file) {
  qav::UninstallRecord r;
  r.installFolder = e2e::U(folder);
  r.displayName = u"victim";
  const std::string bytes = e2e::readFile(folder + file);
  const std::optional<e2e::Times> t = e2e::fileTimes(folder + file);
  r.items = {{qav::ItemKind::File, e2e::U(file), bytes.size(), t ? t->write : 0}};
  return uninstallerFor(r);
}

// Lower-case hex of the SHA-256 of the bytes: the identity the copy is given.
std::wstring sha256Hex(const std::string& bytes) {
  HCRYPTPROV provider = 0;
  HCRYPTHASH hash = 0;
  BYTE d[32];
  DWORD n = sizeof d;
  std::wstring hex;
  if (CryptAcquireContextW(&provider, nullptr, nullptr, PROV_RSA_AES, CRYPT_VERIFYCONTEXT)) {
    if (CryptCreateHash(provider, CALG_SHA_256, 0, 0, &hash)) {
      if (CryptHashData(hash, reinterpret_cast<const BYTE*>(bytes.data()), static_cast<DWORD>(bytes.size()), 0) &&
          CryptGetHashParam(hash, HP_HASHVAL, d, &n, 0))
        for (DWORD i = 0; i < n; ++i) {
          hex += L"0123456789abcdef"[d[i] >> 4];
          hex += L"0123456789abcdef"[d[i] & 15];
        }
      CryptDestroyHash(hash);
    }
    CryptReleaseContext(provider, 0);
  }
  return hex;
}

// A per-user install beside the package (work\kit_setup\); returns the folder.
std::wstring installBeside(const std::wstring& work, const std::u16string& mainProgram,
                           const std::vector<e2e::Item>& items) {
  const std::wstring installed = work + L"kit_setup\\";
  RegDeleteKeyW(HKEY_CURRENT_USER, uninstallKey(installed).c_str());
  qav::ArchiveHeader header = setupHeader(mainProgram);
  header.installUnderProgramFiles = false;
  install(writeContainer(work + L"kit_setup.exe", header, items));
  EXPECT_TRUE(e2e::exists(installed + kUninstaller));
  return installed;
}

// A switch the uninstaller does not know ends it with 1639 before anything is
// done; the copy's switch, even with the right identity, never skips the
// check that the recorded folder's own uninstaller carries that very record,
// nor, without the token an uninstaller hands its copy, the question.
TEST(Uninstall, SwitchesNeverSkipTheChecks) {
  const std::wstring work = e2e::freshFolder(kWork, L"uninstall_switches");
  const std::wstring installed = installBeside(work, u"a.txt", {{L"a.txt", "installed", {}}});
  const std::wstring other = work + L"other\\", elsewhere = work + L"elsewhere\\";
  CreateDirectoryW(other.c_str(), nullptr);
  CreateDirectoryW(elsewhere.c_str(), nullptr);
  ASSERT_TRUE(e2e::writeFile(other + L"victim.txt", "v"));
  const std::string hostile = uninstallerOf(other, L"victim.txt");
  ASSERT_TRUE(e2e::writeFile(elsewhere + kUninstaller, hostile));
  const std::wstring digest = sha256Hex(hostile);
  ASSERT_EQ(digest.size(), 64u);
  const std::wstring own = sha256Hex(e2e::readFile(installed + kUninstaller));

  struct Case {
    std::wstring uninstaller;
    std::vector<std::wstring> args;
    DWORD exitCode;
  };
  const Case cases[] = {
      {installed + kUninstaller, {L"/S", L"/D=C:\\x"}, kUninstallBadArguments},
      {installed + kUninstaller, {L"/quiet", L"/x"}, kUninstallBadArguments},
      {installed + kUninstaller, {L"/run", L"0"}, kUninstallBadArguments},
      {elsewhere + kUninstaller, {L"/run", L"0", L"/quiet"}, kUninstallBadArguments},
      {elsewhere + kUninstaller, {L"/run", L"0", L"4", std::wstring(64, L'0'), L"/quiet"}, kUninstallFailed},
      {elsewhere + kUninstaller, {L"/run", L"0", L"4", digest, L"/quiet"}, kUninstallFailed},
      // The installed uninstaller's own copy switch, by hand with its right
      // digest: never a way past the question and the mutex.
      {installed + kUninstaller, {L"/run", L"0", own, L"/quiet"}, kUninstallBadArguments},
      {installed + kUninstaller, {L"/run", L"0", L"4", own, L"/quiet"}, kUninstallFailed},
      {installed + kUninstaller, {L"/run", L"0", L"8", own, L"/quiet"}, kUninstallFailed},
  };
  for (const Case& c : cases) {
    std::wstring line;
    for (const std::wstring& a : c.args) line += a + L" ";
    SCOPED_TRACE(wd::narrow(line));
    wd::Process p = start(c.uninstaller, c.args);
    EXPECT_EQ(p.waitExit(), c.exitCode);
    EXPECT_FALSE(wd::findMessageBox()) << wd::describeWindows();
    EXPECT_TRUE(e2e::exists(other + L"victim.txt"));
    EXPECT_TRUE(e2e::exists(installed + L"a.txt") && e2e::exists(installed + kUninstaller));
    EXPECT_TRUE(e2e::regString(HKEY_CURRENT_USER, uninstallKey(installed), L"DisplayName"));
  }
  EXPECT_FALSE(copiesLeft());
}

// Whoever swaps the uninstaller's file while its question is open (the running
// file can be renamed) gains nothing: the copy is made from the bytes that
// were checked, and it refuses to act when the folder's uninstaller no longer
// carries them. Another folder's file named by the planted record stays.
TEST(Uninstall, UninstallerSwappedWhileAskingRemovesNothingElsewhere) {
  const std::wstring work = e2e::freshFolder(kWork, L"uninstall_swapped");
  const std::wstring installed = installBeside(work, u"a.txt", {{L"a.txt", "installed", {}}});
  const std::wstring other = work + L"other\\";
  CreateDirectoryW(other.c_str(), nullptr);
  ASSERT_TRUE(e2e::writeFile(other + L"victim.txt", "v"));
  const std::string hostile = uninstallerOf(other, L"victim.txt");

  wd::Process p = start(installed + kUninstaller);
  auto question = expectBox(p, kQuestionTitle);
  ASSERT_TRUE(question);
  if (MoveFileW((installed + kUninstaller).c_str(), (installed + L"moved.exe").c_str()))
    EXPECT_TRUE(e2e::writeFile(installed + kUninstaller, hostile));
  wd::answerMessageBox(question->hwnd, IDYES);
  EXPECT_EQ(p.waitExit(), kUninstallFailed);
  if (auto refused = wd::waitForMessageBox(0, kFailureTitle, wd::Millis{10000})) {
    EXPECT_NE(refused->text.find(L"沒有移除任何東西"), std::wstring::npos) << wd::narrow(refused->text);
    wd::answerMessageBox(refused->hwnd, IDOK);
  } else {
    ADD_FAILURE() << "no refusal; windows:\n" << wd::describeWindows();
    if (auto box = wd::findMessageBox()) wd::answerMessageBox(box->hwnd, IDOK);
  }
  EXPECT_TRUE(wd::waitUntil([] { return !copiesLeft(); }));
  EXPECT_TRUE(e2e::exists(other + L"victim.txt"));
  EXPECT_TRUE(e2e::exists(installed + L"a.txt"));
}

// The installed program open while it is uninstalled: the question names it,
// it is asked to close first; a file still in use is named as in use (not as
// changed), and the uninstaller and the entry stay until a later run finishes.
// The first process ends with the copy's outcome, quiet or not.
TEST(Uninstall, RunningProgramIsClosedAndAFileInUseKeepsTheUninstaller) {
  const std::wstring work = e2e::freshFolder(kWork, L"uninstall_running");
  const std::wstring installed = installBeside(
      work, u"app.exe", {fixture(L"app.exe", QAV_DRIVER_FIXTURE), {L"held.txt", "held", {}}, {L"b.txt", "b", {}}});
  const std::wstring key = uninstallKey(installed);
  wd::Process app = start(installed + L"app.exe");
  wd::WindowQuery q;
  q.match = wd::Match::Prefix;
  q.pid = app.pid();
  ASSERT_TRUE(wd::waitForWindow(q)) << "the installed program shows no window";
  HANDLE held = CreateFileW((installed + L"held.txt").c_str(), GENERIC_READ, 0, nullptr, OPEN_EXISTING, 0, nullptr);
  ASSERT_NE(held, INVALID_HANDLE_VALUE);

  Uninstalled u = uninstallWith(installed + kUninstaller, {}, IDYES, L"uninstall_running");
  EXPECT_NE(u.question.find(L"下列程式正在執行，移除之前會先關閉它們：\r\napp.exe"), std::wstring::npos)
      << wd::narrow(u.question);
  EXPECT_EQ(u.exitCode, kUninstallFailed);
  EXPECT_TRUE(app.waitExit(wd::Millis{5000})) << "the program was not closed";
  EXPECT_EQ(u.report, L"〔app〕沒有完全移除。\r\n\r\n下列檔案正在使用中，無法刪除，仍在「" + installed +
                          L"」：\r\nheld.txt\r\n\r\n解除安裝程式仍然保留，請關閉使用這些檔案的程式後再執行一次。");
  std::vector<std::wstring> left = e2e::namesIn(installed);
  std::sort(left.begin(), left.end());
  EXPECT_EQ(left, (std::vector<std::wstring>{L"held.txt", kUninstaller}));
  EXPECT_TRUE(e2e::regString(HKEY_CURRENT_USER, key, L"DisplayName")) << "the entry went with a file left";

  // Quiet: the first process still ends with what the copy found.
  EXPECT_EQ(uninstallWith(installed + kUninstaller, {L"/quiet"}).exitCode, kUninstallFailed);
  CloseHandle(held);
  EXPECT_EQ(uninstallWith(installed + kUninstaller, {L"/quiet"}).exitCode, 0u);
  EXPECT_TRUE(wd::waitUntil([&] { return !e2e::exists(installed); }));
  EXPECT_FALSE(e2e::regString(HKEY_CURRENT_USER, key, L"DisplayName"));
}

}  // namespace

// ---- DLLs beside the package ------------------------------------------------------------

// What wine's loader shows of the DLL search. When the stub's window is made,
// the window system loads uxtheme.dll by name. Wine runs its own built-in code
// for that name wherever the search finds a file, but registers the module
// under the path found: with the package's folder in the search, a copy
// planted there shows in the stub's module list; with the search restricted
// to the system folder it does not. Whether planted code would run cannot be
// shown under wine. Other names are no use here: wine's user32 loads imm32.dll
// while the process starts, before any code of the stub, and wine resolves
// its own DLLs' delayed imports (msimg32.dll) without the restriction; both
// are found beside the package whatever the stub does.
// ---- folder trees ----------------------------------------------------------------------

// The long-path form, which the test's own file calls need past MAX_PATH.
std::wstring longForm(const std::wstring& path) { return L"\\\\?\\" + path; }

// A tree with nested folders, an empty one, Japanese and emoji names, a path
// past MAX_PATH and the main program in a subfolder; then a user's file in one
// of its folders: the uninstall leaves it with its folders, names it by its
// relative path, and takes everything else.
TEST(Tree, InstallsAndUninstallsAFolderTree) {
  const std::wstring work = e2e::freshFolder(kWork, L"tree");
  const std::wstring installed = envFolder(L"ProgramFiles") + L"\\QAV Tree Test\\";
  const std::wstring name = L"QAV 樹狀測試";
  e2e::removeTree(installed);
  InstallCleanup cleanup{{installed}, {}, {name}};
  removeShortcuts(name);
  RegDeleteKeyW(HKEY_LOCAL_MACHINE, uninstallKey(installed).c_str());

  // The program folder stays within the code page: wine keeps a shortcut's
  // target in it.
  const std::wstring program = L"bin\\工具\\waiter.exe";
  const std::wstring deep = L"long\\" + std::wstring(100, L'x') + L"\\" + std::wstring(100, L'y') + L"\\";
  const std::wstring deepFile = deep + std::wstring(40, L'z') + L".txt";
  ASSERT_GT(installed.size() + deepFile.size(), static_cast<size_t>(MAX_PATH));
  qav::ArchiveHeader header = setupHeader(e2e::U(program));
  header.installFolderName = u"QAV Tree Test";
  header.desktopShortcut = true;
  header.shortcutName = e2e::U(name);
  const e2e::Times t{132000000000000000, 132000000000000000};
  std::vector<e2e::Item> items = {
      {L"bin\\", "", {}}, {L"bin\\工具\\", "", {}}, fixture(program, STUB_WAITER),
      {L"empty\\", "", {}}, {L"docs\\", "", {}}, {L"docs\\日本語 😀\\", "", {}},
      {L"docs\\日本語 😀\\説明.txt", "read me", t}, {L"top.txt", "top", t}, {L"long\\", "", {}},
      {deep.substr(0, 106), "", {}}, {deep, "", {}}, {deepFile, "deep", t}};
  install(writeContainer(work + L"tree_setup.exe", header, items));

  for (const e2e::Item& i : items) {
    SCOPED_TRACE(wd::narrow(i.name));
    const std::wstring path = longForm(installed + i.name);
    if (i.name.back() == L'\\')
      EXPECT_TRUE(GetFileAttributesW(path.c_str()) & FILE_ATTRIBUTE_DIRECTORY);
    else
      EXPECT_TRUE(e2e::readFile(path) == i.data);
  }
  // The shortcut starts the program in its own folder.
  auto link = e2e::readShortcut(e2e::specialFolder(CSIDL_DESKTOPDIRECTORY) + L"\\" + name + L".lnk");
  ASSERT_TRUE(link);
  EXPECT_EQ(link->target, installed + program);
  std::wstring workDir = link->workDir;
  while (!workDir.empty() && workDir.back() == L'\\') workDir.pop_back();
  EXPECT_EQ(workDir, installed + L"bin\\工具");

  const std::wstring mine = L"docs\\日本語 😀\\mine.txt";
  ASSERT_TRUE(e2e::writeFile(installed + mine, "the user's own"));
  Uninstalled u = uninstallWith(installed + kUninstaller, {}, IDYES);
  EXPECT_EQ(u.exitCode, 0u);
  EXPECT_EQ(u.report, L"〔" + name + L"〕已經移除。\r\n\r\n下列檔案是安裝之後新增或修改過的，沒有刪除，仍在「" +
                          installed + L"」：\r\n" + mine);
  EXPECT_EQ(e2e::namesIn(installed), std::vector<std::wstring>{L"docs"});
  EXPECT_EQ(e2e::namesIn(installed + L"docs\\"), std::vector<std::wstring>{L"日本語 😀"});
  EXPECT_EQ(e2e::namesIn(installed + L"docs\\日本語 😀\\"), std::vector<std::wstring>{L"mine.txt"});
  EXPECT_FALSE(e2e::exists(e2e::specialFolder(CSIDL_DESKTOPDIRECTORY) + L"\\" + name + L".lnk"));
}

// Something in the way of the tree (a file where it has a folder, or a link
// to a folder elsewhere) stops a self-extractor before it writes anything;
// once it is gone, the tree is restored.
TEST(Tree, SomethingInTheTreesWayStopsItBeforeAnyWrite) {
  const std::wstring work = e2e::freshFolder(kWork, L"treeway");
  const std::wstring target = work + L"tree_self\\", elsewhere = work + L"elsewhere\\";
  CreateDirectoryW(elsewhere.c_str(), nullptr);
  const std::vector<e2e::Item> items = {{L"a.txt", "a", {}}, {L"sub\\", "", {}},
                                        {L"sub\\b.txt", "b", {}}, {L"sub\\deeper\\", "", {}}};
  const std::wstring container = writeContainer(work + L"tree_self.exe", selfHeader(), items);
  CreateDirectoryW(target.c_str(), nullptr);
  for (const bool link : {false, true}) {
    SCOPED_TRACE(link ? "link" : "file");
    const std::wstring sub = target + L"sub";
    if (!link) {
      ASSERT_TRUE(e2e::writeFile(sub, "in the way"));
    } else {
      // Wine 8 reports success without making the link.
      CreateSymbolicLinkW(sub.c_str(), elsewhere.c_str(), SYMBOLIC_LINK_FLAG_DIRECTORY);
      const DWORD a = GetFileAttributesW(sub.c_str());
      if (a == INVALID_FILE_ATTRIBUTES || !(a & FILE_ATTRIBUTE_REPARSE_POINT)) {
        std::printf("no directory links here: only the file in the way is shown\n");
        break;
      }
    }
    wd::Process stub = start(container);
    auto box = expectBox(stub, kFailureTitle);
    ASSERT_TRUE(box);
    EXPECT_NE(box->text.find(L"sub"), std::wstring::npos) << wd::narrow(box->text);
    ASSERT_TRUE(wd::answerMessageBox(box->hwnd, IDOK));
    auto exitCode = stub.waitExit();
    ASSERT_TRUE(exitCode.has_value());
    EXPECT_EQ(*exitCode, static_cast<DWORD>(qavstub::kExitFailed));
    EXPECT_EQ(e2e::namesIn(target), std::vector<std::wstring>{L"sub"}) << "a.txt was written";
    EXPECT_TRUE(e2e::namesIn(elsewhere).empty());
    if (link) {
      RemoveDirectoryW(sub.c_str());
    } else {
      EXPECT_EQ(e2e::readFile(sub), "in the way");
      DeleteFileW(sub.c_str());
    }
  }
  e2e::removeTree(target);
  wd::Process stub = start(container);
  auto exitCode = stub.waitExit();
  ASSERT_TRUE(exitCode.has_value());
  EXPECT_EQ(*exitCode, 0u);
  EXPECT_EQ(e2e::readFile(target + L"sub\\b.txt"), "b");
  EXPECT_TRUE(GetFileAttributesW((target + L"sub\\deeper").c_str()) & FILE_ATTRIBUTE_DIRECTORY);
}

TEST(Stub, DllSearchLeavesOutThePackagesFolder) {
  const std::wstring work = e2e::freshFolder(kWork, L"planted");
  // Any DLL will do: its code never runs under wine.
  ASSERT_TRUE(e2e::writeFile(work + L"uxtheme.dll", e2e::readFile(wd::windowsPath(STUB_REGTEST))));
  qav::ArchiveHeader header = setupHeader(u"app.exe");
  header.installFolderName = u"QAV Stub Planted";
  const std::wstring container =
      writeContainer(work + L"planted_setup.exe", header, {{L"app.exe", "x", {}}});

  wd::Process stub = start(container);
  ASSERT_TRUE(stub.started());
  // The question box: the window and the box exist, so the run-time loads are done.
  auto box = expectBox(stub, kQuestionTitle);
  ASSERT_TRUE(box);
  std::vector<std::wstring> fromPackageFolder;
  HANDLE snapshot = CreateToolhelp32Snapshot(TH32CS_SNAPMODULE, stub.pid());
  ASSERT_NE(snapshot, INVALID_HANDLE_VALUE);
  MODULEENTRY32W m;
  m.dwSize = sizeof m;
  for (BOOL more = Module32FirstW(snapshot, &m); more; more = Module32NextW(snapshot, &m)) {
    const std::wstring path = m.szExePath;
    if (CompareStringOrdinal(path.c_str(), static_cast<int>(work.size()), work.c_str(),
                             static_cast<int>(work.size()), TRUE) == CSTR_EQUAL &&
        CompareStringOrdinal(path.c_str(), -1, container.c_str(), -1, TRUE) != CSTR_EQUAL)
      fromPackageFolder.push_back(m.szModule);
  }
  CloseHandle(snapshot);
  std::string names;
  for (const auto& n : fromPackageFolder) names += wd::narrow(n) + " ";
  EXPECT_TRUE(fromPackageFolder.empty()) << "taken from the package's folder: " << names;
  ASSERT_TRUE(wd::answerMessageBox(box->hwnd, IDNO));
  EXPECT_TRUE(stub.waitExit().has_value());
}

// ---- unattended runs ---------------------------------------------------------------

namespace {

constexpr DWORD kExitBusy = qavstub::kExitBusy;
constexpr DWORD kExitFailure = qavstub::kExitFailed;
constexpr DWORD kExitBadArguments = qavstub::kExitBadArguments;

// The log's lines (UTF-8, CR LF).
std::vector<std::wstring> logLines(const std::wstring& path) {
  const std::string raw = e2e::readFile(path);
  std::wstring text(raw.size(), L'\0');
  text.resize(MultiByteToWideChar(CP_UTF8, 0, raw.data(), static_cast<int>(raw.size()), text.data(),
                                  static_cast<int>(text.size())));
  // Each line after its local date and time, "2026-12-14 03:40:01.250 ".
  std::vector<std::wstring> lines;
  for (size_t from = 0, to; (to = text.find(L"\r\n", from)) != std::wstring::npos; from = to + 2) {
    const std::wstring line = text.substr(from, to - from);
    const bool timed = line.size() > 24 && line[4] == L'-' && line[10] == L' ' && line[13] == L':' &&
                       line[19] == L'.' && line[23] == L' ';
    EXPECT_TRUE(timed) << "no time: " << wd::narrow(line);
    lines.push_back(timed ? line.substr(24) : line);
  }
  return lines;
}
bool logHas(const std::vector<std::wstring>& lines, const std::wstring& start) {
  for (const auto& l : lines)
    if (l.rfind(start, 0) == 0) return true;
  return false;
}
std::string joined(const std::vector<std::wstring>& lines) {
  std::string all;
  for (const auto& l : lines) all += wd::narrow(l) + "\n";
  return all;
}

// Runs the program with the switches to its end, with no one at the screen:
// a box, or with /S a visible window, fails the test.
DWORD runUnattended(const std::wstring& program, const std::vector<std::wstring>& args) {
  wd::Process p = start(program, args);
  std::optional<DWORD> code;
  const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(30);
  while (!(code = p.waitExit(wd::Millis{100})) && std::chrono::steady_clock::now() < end) {
    EXPECT_FALSE(wd::findMessageBox(p.pid())) << wd::describeWindows();
    wd::WindowQuery q;
    q.match = wd::Match::Prefix;
    q.className = L"QAVStubWindow";
    q.pid = p.pid();
    const HWND w = wd::findWindow(q);
    EXPECT_FALSE(args[0] == L"/S" && w && IsWindowVisible(w)) << "a window showed";
  }
  EXPECT_TRUE(code) << "it did not end";
  return code.value_or(STILL_ACTIVE);
}

// An administrator's script: /S with /D= (a folder with a blank) and /LOG=. No
// question although the package goes under the program-files folder, no
// post-extract command; the files, shortcuts and entry, a log naming every
// file. Then the uninstaller refuses a switch it does not know, and with /S
// removes everything.
TEST(Unattended, SilentInstallAndUninstallAsAScriptWould) {
  const std::wstring work = e2e::freshFolder(kWork, L"silent");
  const std::wstring installed = work + L"Silent Tool\\", log = work + L"install.log";
  const std::wstring key = uninstallKey(installed), name = L"QAV silent";
  InstallCleanup cleanup{{installed}, {}, {name}};
  removeShortcuts(name);
  RegDeleteKeyW(HKEY_CURRENT_USER, key.c_str());
  qav::ArchiveHeader header = setupHeader(u"recorder.exe");
  header.desktopShortcut = header.programsMenuShortcut = true;
  header.shortcutName = e2e::U(name);
  header.postCommand = u"recorder.exe";
  const std::vector<e2e::Item> items = {fixture(L"recorder.exe", STUB_RECORDER), {L"說明.txt", "readme", {}}};
  const std::wstring package = writeContainer(work + L"tool_setup.exe", header, items);

  EXPECT_EQ(runUnattended(package, {L"/S", L"/LOG=" + log, L"/D=" + installed}), 0u);
  for (const e2e::Item& i : items) EXPECT_TRUE(e2e::readFile(installed + i.name) == i.data) << wd::narrow(i.name);
  for (int csidl : {CSIDL_DESKTOPDIRECTORY, CSIDL_PROGRAMS})
    EXPECT_EQ(e2e::shortcutTarget(e2e::specialFolder(csidl) + L"\\" + name + L".lnk"), installed + L"recorder.exe");
  // Outside Program Files: the user's entry, though the package installs there by default.
  EXPECT_EQ(e2e::regString(HKEY_CURRENT_USER, key, L"InstallLocation"), installed);
  EXPECT_FALSE(e2e::regString(HKEY_LOCAL_MACHINE, key, L"InstallLocation"));
  Sleep(500);
  EXPECT_FALSE(e2e::exists(installed + L"recorded.txt")) << "the post-extract command ran";
  const std::vector<std::wstring> lines = logLines(log);
  for (const e2e::Item& i : items)
    EXPECT_TRUE(logHas(lines, L"file " + installed + i.name + L" (" + std::to_wstring(i.data.size()) + L" bytes)"))
        << joined(lines);
  for (const wchar_t* start : {L"folder ", L"shortcut ", L"registry HKCU\\", L"note post-extract"})
    EXPECT_TRUE(logHas(lines, start)) << wd::narrow(start) << "\n" << joined(lines);
  EXPECT_TRUE(logHas(lines, L"file " + installed + kUninstaller));
  EXPECT_EQ(lines.empty() ? L"" : lines.back(), L"exit 0");

  EXPECT_EQ(runUnattended(installed + kUninstaller, {L"/S", L"/LOGFILE"}), kUninstallBadArguments);
  EXPECT_TRUE(e2e::exists(installed + L"recorder.exe"));
  EXPECT_TRUE(e2e::regString(HKEY_CURRENT_USER, key, L"InstallLocation"));

  const std::wstring ulog = work + L"uninstall.log";
  EXPECT_EQ(runUnattended(installed + kUninstaller, {L"/S", L"/LOG=" + ulog}), 0u);
  EXPECT_TRUE(wd::waitUntil([&] { return !e2e::exists(installed); }));
  for (int csidl : {CSIDL_DESKTOPDIRECTORY, CSIDL_PROGRAMS})
    EXPECT_FALSE(e2e::exists(e2e::specialFolder(csidl) + L"\\" + name + L".lnk"));
  EXPECT_FALSE(e2e::regString(HKEY_CURRENT_USER, key, L"InstallLocation"));
  // The uninstaller's copy ends the log, after the first process has ended.
  std::vector<std::wstring> ulines;
  EXPECT_TRUE(wd::waitUntil([&] {
    ulines = logLines(ulog);
    return !ulines.empty() && ulines.back() == L"exit 0";
  })) << joined(ulines);
  EXPECT_TRUE(logHas(ulines, L"removed " + installed + L"說明.txt")) << joined(ulines);
  EXPECT_TRUE(logHas(ulines, L"removed HKCU\\")) << joined(ulines);
}

// The 8.3 form of an existing path (itself where the volume keeps none).
std::wstring shortForm(const std::wstring& path) {
  wchar_t buf[MAX_PATH] = {};
  const DWORD n = GetShortPathNameW(path.c_str(), buf, MAX_PATH);
  return n && n < MAX_PATH ? std::wstring(buf, n) : path;
}

// The log of a SYSTEM run goes to C:\Windows\Temp, where anyone may put a file
// at the default name first, or give a log name a second name of another
// file (a hard link): neither is written into. The default name then
// becomes the first free "-N" name beside it; a given name is refused.
TEST(Unattended, LogNeverWritesIntoAFileSomeoneElsePutThere) {
  const std::wstring work = e2e::freshFolder(kWork, L"logname"), temp = work + L"temp\\";
  CreateDirectoryW(temp.c_str(), nullptr);
  const std::wstring package =
      writeContainer(work + L"pkg_self.exe", selfHeader(), {{L"a.txt", "a", {}}});
  ASSERT_TRUE(e2e::writeFile(temp + L"pkg_self.log", "planted"));
  wchar_t before[MAX_PATH];
  const DWORD had = GetEnvironmentVariableW(L"TMP", before, MAX_PATH);
  SetEnvironmentVariableW(L"TMP", temp.c_str());
  const DWORD code = runUnattended(package, {L"/S", L"/LOG", L"/D=" + work + L"out"});
  SetEnvironmentVariableW(L"TMP", had && had < MAX_PATH ? before : nullptr);
  EXPECT_EQ(code, 0u);
  EXPECT_EQ(e2e::readFile(temp + L"pkg_self.log"), "planted");
  const std::vector<std::wstring> lines = logLines(temp + L"pkg_self-2.log");
  EXPECT_EQ(lines.empty() ? L"" : lines.back(), L"exit 0") << joined(lines);

  ASSERT_TRUE(e2e::writeFile(work + L"victim.txt", "someone's"));
  ASSERT_TRUE(CreateHardLinkW((work + L"hard.log").c_str(), (work + L"victim.txt").c_str(), nullptr));
  EXPECT_EQ(runUnattended(package, {L"/S", L"/LOG=" + work + L"hard.log", L"/D=" + work + L"out2"}),
            static_cast<DWORD>(qavstub::kExitFailed));
  EXPECT_EQ(e2e::readFile(work + L"victim.txt"), "someone's");
  EXPECT_FALSE(e2e::exists(work + L"out2"));
}

// A folder the installer refuses, or a switch it does not know: its exit code
// and nothing written but the log, which says why.
TEST(Unattended, RefusedFolderOrSwitchWritesNothing) {
  const std::wstring work = e2e::freshFolder(kWork, L"refused");
  wchar_t windows[MAX_PATH];
  GetWindowsDirectoryW(windows, MAX_PATH);
  const std::wstring package =
      writeContainer(work + L"tool_setup.exe", setupHeader(u"a.txt"), {{L"a.txt", "a", {}}});
  const std::wstring log = work + L"r.log";
  const struct {
    std::wstring arg;
    DWORD code;
  } cases[] = {
      {L"/D=tool", kExitFailure},
      {L"/D=C:\\", kExitFailure},
      {L"/D=\\\\server\\share\\tool", kExitFailure},
      {L"/D=" + work + L"a\\..\\b", kExitFailure},
      {L"/D=" + std::wstring(windows) + L"\\tool", kExitFailure},
      // A folder programs or users share, itself, in any spelling.
      {L"/D=" + programFiles(), kExitFailure},
      {L"/D=" + shortForm(programFiles()), kExitFailure},
      {L"/D=" + e2e::specialFolder(CSIDL_PROFILE), kExitFailure},
      {L"/X", kExitBadArguments},
      {L"/S", kExitBadArguments},  // twice
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(wd::narrow(c.arg));
    EXPECT_EQ(runUnattended(package, {L"/S", L"/LOG=" + log, c.arg}), c.code);
    const std::vector<std::wstring> lines = logLines(log);
    EXPECT_TRUE(logHas(lines, L"error ") && !lines.empty() && lines.back() == L"exit " + std::to_wstring(c.code))
        << joined(lines);
    DeleteFileW(log.c_str());
    EXPECT_EQ(e2e::namesIn(work), std::vector<std::wstring>{L"tool_setup.exe"});
  }
  EXPECT_FALSE(e2e::exists(std::wstring(windows) + L"\\tool"));
}

// While one run holds the install folder's mutex a second one ends with 1618
// and writes nothing; a file held open by another program fails a silent
// reinstall with 1603 once retried, named in the log, the earlier install whole.
TEST(Unattended, BusyFolderAndFileInUse) {
  const std::wstring work = e2e::freshFolder(kWork, L"busy");
  const std::wstring installed = work + L"out\\";
  qav::ArchiveHeader header = setupHeader(u"a.txt");
  header.installUnderProgramFiles = false;
  const std::wstring first =
      writeContainer(work + L"v1_setup.exe", header, {{L"a.txt", "first", {}}, {L"b.txt", "b1", {}}});
  const std::wstring second =
      writeContainer(work + L"v2_setup.exe", header, {{L"a.txt", "second", {}}, {L"b.txt", "b2", {}}});
  {
    const std::u16string mutexName = qav::runMutexName(e2e::U(installed));
    const HANDLE held = CreateMutexW(nullptr, TRUE, reinterpret_cast<const wchar_t*>(mutexName.c_str()));
    ASSERT_TRUE(held);
    EXPECT_EQ(runUnattended(first, {L"/S", L"/D=" + installed}), kExitBusy);
    EXPECT_FALSE(e2e::exists(installed));
    CloseHandle(held);
  }
  ASSERT_EQ(runUnattended(first, {L"/S", L"/D=" + installed}), 0u);
  const HANDLE open =
      CreateFileW((installed + L"b.txt").c_str(), GENERIC_READ, 0, nullptr, OPEN_EXISTING, 0, nullptr);
  ASSERT_NE(open, INVALID_HANDLE_VALUE);
  const std::wstring log = work + L"v2.log";
  const auto started = std::chrono::steady_clock::now();
  EXPECT_EQ(runUnattended(second, {L"/S", L"/LOG=" + log, L"/D=" + installed}), kExitFailure);
  EXPECT_GE(std::chrono::steady_clock::now() - started, std::chrono::seconds(5)) << "not retried";
  CloseHandle(open);
  EXPECT_EQ(e2e::readFile(installed + L"b.txt"), "b1");
  EXPECT_EQ(e2e::readFile(installed + L"a.txt"), "first") << "a file before the busy one was replaced";
  EXPECT_TRUE(e2e::exists(installed + kUninstaller));
  const std::vector<std::wstring> lines = logLines(log);
  EXPECT_TRUE(logHas(lines, L"error " + installed + L"b.txt: ")) << joined(lines);
  EXPECT_EQ(lines.empty() ? L"" : lines.back(), L"exit 1603");
  for (const std::wstring& n : e2e::namesIn(installed))
    EXPECT_EQ(n.find(L".tmp"), std::wstring::npos) << wd::narrow(n);
  RegDeleteKeyW(HKEY_CURRENT_USER, uninstallKey(installed).c_str());
}

// A program with an open window, started from the install folder.
wd::Process startOpen(const std::wstring& program, const std::vector<std::wstring>& args = {}) {
  wd::Process p = start(program, args);
  wd::WindowQuery q;
  q.match = wd::Match::Prefix;
  q.className = L"QAVTestOpenProgram";
  q.pid = p.pid();
  EXPECT_TRUE(wd::waitForWindow(q)) << "no window: " << wd::narrow(program);
  return p;
}

// An upgrade over a running program: the one started from the install folder
// is asked to close (it ends as a user's close ends it, code 0), one of the
// same name in another folder is left alone. One that will not close is never
// ended by force: an unattended upgrade fails with the earlier install whole,
// a person is asked, naming it, and Cancel ends with 1602.
TEST(Unattended, RunningProgramsAreClosedPolitelyOrStopTheUpgrade) {
  const std::wstring work = e2e::freshFolder(kWork, L"running");
  const std::wstring installed = work + L"inst\\", elsewhere = work + L"elsewhere\\";
  qav::ArchiveHeader header = setupHeader(u"app.exe");
  header.installUnderProgramFiles = false;
  const e2e::Item app = fixture(L"app.exe", STUB_WINDOW);
  auto package = [&](const std::string& version) {
    return writeContainer(work + std::wstring(version.begin(), version.end()) + L"_setup.exe", header,
                          {app, {L"data.txt", version, {}}});
  };
  ASSERT_EQ(runUnattended(package("v1"), {L"/S", L"/D=" + installed}), 0u);
  ASSERT_TRUE(CreateDirectoryW(elsewhere.c_str(), nullptr));
  ASSERT_TRUE(CopyFileW((installed + L"app.exe").c_str(), (elsewhere + L"app.exe").c_str(), FALSE));
  wd::Process other = startOpen(elsewhere + L"app.exe");
  wd::Process mine = startOpen(installed + L"app.exe");

  const std::wstring log = work + L"v2.log";
  EXPECT_EQ(runUnattended(package("v2"), {L"/S", L"/LOG=" + log, L"/D=" + installed}), 0u);
  EXPECT_EQ(mine.waitExit(wd::Millis{0}), std::optional<DWORD>(0u)) << "not closed, or ended by force";
  EXPECT_TRUE(other.running()) << "a program of the same name in another folder was ended";
  EXPECT_EQ(e2e::readFile(installed + L"data.txt"), "v2");
  std::vector<std::wstring> lines = logLines(log);
  EXPECT_TRUE(logHas(lines, L"note " + installed + L"app.exe asked to close")) << joined(lines);
  EXPECT_TRUE(logHas(lines, L"note " + installed + L"app.exe closed")) << joined(lines);

  wd::Process stuck = startOpen(installed + L"app.exe", {L"stubborn"});
  const std::wstring v3 = package("v3"), log3 = work + L"v3.log";
  EXPECT_EQ(runUnattended(v3, {L"/S", L"/LOG=" + log3, L"/D=" + installed}), kExitFailure);
  EXPECT_TRUE(stuck.running()) << "ended by force";
  EXPECT_EQ(e2e::readFile(installed + L"data.txt"), "v2") << "the earlier install is not whole";
  lines = logLines(log3);
  EXPECT_TRUE(logHas(lines, L"error " + installed + L"app.exe: did not close")) << joined(lines);
  EXPECT_EQ(lines.empty() ? L"" : lines.back(), L"exit 1603");

  wd::Process asking = start(v3, {L"/D=" + installed});
  auto box = wd::waitForMessageBox(asking.pid(), kQuestionTitle, wd::Millis{30000});  // after the wait
  ASSERT_TRUE(box) << wd::describeWindows();
  EXPECT_NE(box->text.find(L"\r\n" + installed + L"app.exe\r\n"), std::wstring::npos) << wd::narrow(box->text);
  ASSERT_TRUE(wd::answerMessageBox(box->hwnd, IDCANCEL));
  EXPECT_EQ(asking.waitExit(), std::optional<DWORD>(kExitDeclined));
  EXPECT_TRUE(stuck.running());
  EXPECT_EQ(e2e::readFile(installed + L"data.txt"), "v2");
  stuck.kill();
  other.kill();
  RegDeleteKeyW(HKEY_CURRENT_USER, uninstallKey(installed).c_str());
}

// /ALLUSERS: the shortcuts in the all-users folders and the entry under HKLM,
// even beside the package; the uninstaller removes those same ones.
TEST(Unattended, AllUsersShortcutsAndEntry) {
  const std::wstring work = e2e::freshFolder(kWork, L"allusers");
  const std::wstring installed = work + L"all\\", name = L"QAV all users";
  const std::wstring key = uninstallKey(installed);
  qav::ArchiveHeader header = setupHeader(u"a.txt");
  header.installUnderProgramFiles = false;
  header.desktopShortcut = header.programsMenuShortcut = header.startWithWindows = true;
  header.shortcutName = e2e::U(name);
  const std::wstring package = writeContainer(work + L"all_setup.exe", header, {{L"a.txt", "a", {}}});
  ASSERT_EQ(runUnattended(package, {L"/S", L"/ALLUSERS", L"/D=" + installed}), 0u);
  const int common[] = {CSIDL_COMMON_DESKTOPDIRECTORY, CSIDL_COMMON_PROGRAMS, CSIDL_COMMON_STARTUP};
  for (int csidl : common)
    EXPECT_EQ(e2e::shortcutTarget(e2e::specialFolder(csidl) + L"\\" + name + L".lnk"), installed + L"a.txt")
        << csidl;
  for (const ShortcutFolder& f : kShortcutFolders)
    EXPECT_FALSE(e2e::exists(e2e::specialFolder(f.csidl) + L"\\" + name + L".lnk")) << wd::narrow(f.key);
  EXPECT_EQ(e2e::regString(HKEY_LOCAL_MACHINE, key, L"InstallLocation"), installed);
  EXPECT_FALSE(e2e::regString(HKEY_CURRENT_USER, key, L"InstallLocation"));

  EXPECT_EQ(runUnattended(installed + kUninstaller, {L"/quiet"}), 0u);
  EXPECT_TRUE(wd::waitUntil([&] { return !e2e::exists(installed); }));
  for (int csidl : common)
    EXPECT_FALSE(e2e::exists(e2e::specialFolder(csidl) + L"\\" + name + L".lnk")) << csidl;
  EXPECT_FALSE(e2e::regString(HKEY_LOCAL_MACHINE, key, L"InstallLocation"));
}

// /? shows the switches in a box and ends with 0; a self-extracting file
// takes /S /D= and refuses an install package's switch.
TEST(Unattended, HelpBoxAndSelfExtractor) {
  const std::wstring work = e2e::freshFolder(kWork, L"help");
  const std::wstring package =
      writeContainer(work + L"tool_setup.exe", setupHeader(u"a.txt"), {{L"a.txt", "a", {}}});
  wd::Process p = start(package, {L"/?"});
  auto box = expectBox(p, L"安裝參數");
  ASSERT_TRUE(box);
  for (const wchar_t* s : {L"/S", L"/P", L"/D=", L"/LOG=", L"/ALLUSERS", L"/CURRENTUSER", L"1618", L"1639",
                           L"讀到下一個「 /」或行尾"})
    EXPECT_NE(box->text.find(s), std::wstring::npos) << wd::narrow(s);
  // A switch line, then what it does indented below it: no line to wrap.
  for (size_t from = 0, to; from < box->text.size(); from = to + 2) {
    to = std::min(box->text.find(L"\r\n", from), box->text.size());
    EXPECT_LE(to - from, 32u) << wd::narrow(box->text.substr(from, to - from));
  }
  ASSERT_TRUE(wd::answerMessageBox(box->hwnd, IDOK));
  EXPECT_EQ(p.waitExit(), 0u);

  const std::wstring self =
      writeContainer(work + L"tools_self.exe", selfHeader(), {{L"a.txt", "a", {}}, {L"b.txt", "b", {}}});
  const std::wstring out = work + L"out\\";
  EXPECT_EQ(runUnattended(self, {L"/S", L"/ALLUSERS"}), kExitBadArguments);
  EXPECT_EQ(runUnattended(self, {L"/S", L"/D=" + out}), 0u);
  EXPECT_EQ(e2e::readFile(out + L"a.txt"), "a");
  EXPECT_EQ(e2e::readFile(out + L"b.txt"), "b");
  EXPECT_FALSE(e2e::exists(work + L"tools_self"));
}

// What the install cannot leave (its uninstaller, whose name a folder holds)
// fails it with 1603 and the reason in the log, and no entry names an
// uninstaller that is not there.
TEST(Unattended, UninstallerThatCannotBeWrittenFailsTheInstall) {
  const std::wstring work = e2e::freshFolder(kWork, L"no_uninstaller");
  const std::wstring installed = work + L"out\\", log = work + L"i.log";
  const std::wstring key = uninstallKey(installed);
  RegDeleteKeyW(HKEY_CURRENT_USER, key.c_str());
  qav::ArchiveHeader header = setupHeader(u"a.txt");
  header.installUnderProgramFiles = false;
  const std::wstring package = writeContainer(work + L"a_setup.exe", header, {{L"a.txt", "a", {}}});
  ASSERT_TRUE(CreateDirectoryW(installed.c_str(), nullptr));
  ASSERT_TRUE(CreateDirectoryW((installed + kUninstaller).c_str(), nullptr));
  EXPECT_EQ(runUnattended(package, {L"/S", L"/LOG=" + log, L"/D=" + installed}), kExitFailure);
  EXPECT_EQ(e2e::readFile(installed + L"a.txt"), "a");
  const std::vector<std::wstring> lines = logLines(log);
  EXPECT_TRUE(logHas(lines, L"error " + installed + kUninstaller + L": uninstaller not written")) << joined(lines);
  EXPECT_EQ(lines.empty() ? L"" : lines.back(), L"exit 1603");
  EXPECT_FALSE(e2e::regString(HKEY_CURRENT_USER, key, L"DisplayName")) << "an entry without an uninstaller";
}

// Only a component that exports DllRegisterServer is registered, by the
// regsvr32 the install waits for; the uninstall unregisters it, logged. A
// registration that fails ends the install with 1603, its files in place, and
// the uninstaller still removes them.
TEST(Unattended, ComponentsAreRegisteredCheckedAndUnregistered) {
  const std::wstring work = e2e::freshFolder(kWork, L"components");
  const std::wstring installed = work + L"out\\", log = work + L"i.log", ulog = work + L"u.log";
  const std::wstring system = systemFolder() + L"\\";
  InstallCleanup cleanup{{}, {system + L"RegTest.dll", system + L"plain.dll", system + L"fail.dll"}, {}};
  qav::ArchiveHeader header = setupHeader(u"a.txt");
  header.installUnderProgramFiles = false;
  header.registerComponents = true;
  const e2e::Item dll = fixture(L"RegTest.dll", STUB_REGTEST);
  const std::wstring good = writeContainer(
      work + L"good_setup.exe", header, {{L"a.txt", "a", {}}, dll, fixture(L"plain.dll", STUB_WAITER)});
  EXPECT_EQ(runUnattended(good, {L"/S", L"/LOG=" + log, L"/D=" + installed}), 0u);
  // Registered before the install ended, and only the component that has it.
  EXPECT_TRUE(e2e::exists(installed + L"registered.txt"));
  std::vector<std::wstring> lines = logLines(log);
  EXPECT_TRUE(logHas(lines, L"register " + installed + L"RegTest.dll")) << joined(lines);
  EXPECT_TRUE(logHas(lines, L"note " + installed + L"plain.dll nothing to register")) << joined(lines);
  EXPECT_FALSE(logHas(lines, L"register " + installed + L"plain.dll")) << joined(lines);
  EXPECT_EQ(runUnattended(installed + kUninstaller, {L"/S", L"/LOG=" + ulog}), 0u);
  EXPECT_TRUE(wd::waitUntil([&] { return !e2e::exists(installed); }));
  EXPECT_TRUE(wd::waitUntil([&] {
    lines = logLines(ulog);
    return !lines.empty() && lines.back() == L"exit 0";
  })) << joined(lines);
  EXPECT_TRUE(logHas(lines, L"register " + installed + L"RegTest.dll unregistered")) << joined(lines);

  const std::wstring bad = writeContainer(work + L"bad_setup.exe", header,
                                          {{L"a.txt", "a", {}}, {L"fail.dll", dll.data, {}}});
  DeleteFileW(log.c_str());
  EXPECT_EQ(runUnattended(bad, {L"/S", L"/LOG=" + log, L"/D=" + installed}), kExitFailure);
  lines = logLines(log);
  EXPECT_TRUE(logHas(lines, L"error " + installed + L"fail.dll: not registered, regsvr32 code ")) << joined(lines);
  EXPECT_EQ(lines.empty() ? L"" : lines.back(), L"exit 1603");
  EXPECT_EQ(e2e::readFile(installed + L"a.txt"), "a");
  EXPECT_EQ(runUnattended(installed + kUninstaller, {L"/S"}), 0u);
  EXPECT_TRUE(wd::waitUntil([&] { return !e2e::exists(installed); }))
      << (e2e::namesIn(installed).empty() ? "" : wd::narrow(e2e::namesIn(installed)[0]));
}

// One package installed into two folders makes shortcuts of the same names,
// which the second install points at its own folder: uninstalling the first
// leaves them.
TEST(Unattended, UninstallLeavesAnotherInstallsShortcuts) {
  const std::wstring work = e2e::freshFolder(kWork, L"two_installs");
  const std::wstring a = work + L"A\\", b = work + L"B\\", name = L"QAV two installs";
  InstallCleanup cleanup{{}, {}, {name}};
  qav::ArchiveHeader header = setupHeader(u"a.txt");
  header.installUnderProgramFiles = false;
  header.desktopShortcut = header.programsMenuShortcut = true;
  header.shortcutName = e2e::U(name);
  const std::wstring package = writeContainer(work + L"two_setup.exe", header, {{L"a.txt", "a", {}}});
  ASSERT_EQ(runUnattended(package, {L"/S", L"/D=" + a}), 0u);
  ASSERT_EQ(runUnattended(package, {L"/S", L"/D=" + b}), 0u);
  EXPECT_EQ(runUnattended(a + kUninstaller, {L"/S"}), 0u);
  EXPECT_TRUE(wd::waitUntil([&] { return !e2e::exists(a); }));
  for (int csidl : {CSIDL_DESKTOPDIRECTORY, CSIDL_PROGRAMS})
    EXPECT_EQ(e2e::shortcutTarget(e2e::specialFolder(csidl) + L"\\" + name + L".lnk"), b + L"a.txt") << csidl;
  EXPECT_EQ(runUnattended(b + kUninstaller, {L"/S"}), 0u);
  for (int csidl : {CSIDL_DESKTOPDIRECTORY, CSIDL_PROGRAMS})
    EXPECT_FALSE(e2e::exists(e2e::specialFolder(csidl) + L"\\" + name + L".lnk")) << csidl;
}

}  // namespace
