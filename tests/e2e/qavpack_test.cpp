// qavpack against the programs, under wine: an install package made by the
// Linux build installs through the real stub; an archive made in qav.exe's
// window lists and verifies in qavpack; qavpack's extract and qav.exe's
// restore leave the same files with the same times.
#include "e2e_util.h"
#include "windriver.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>
#include <shellapi.h>
#include <shlobj.h>

#include <functional>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "frmQAVSetup_ids.h"
#include "resource.h"

namespace wd = windriver;

namespace {

const std::wstring kQav = wd::windowsPath(QAV_EXE);
const std::wstring kQavpack = wd::windowsPath(QAVPACK_EXE);
const std::wstring kNativeQavpack = wd::windowsPath(QAVPACK_NATIVE);
const std::wstring kFullStub = wd::windowsPath(QAVSTUB_FULL_EXE);  // compressed and tree containers
constexpr wchar_t kWork[] = L"qavpack_e2e";  // the tests' folders, in the working folder

// The Linux side's name of a path on wine's drive Z:, for the Linux qavpack.
std::wstring unixPath(const std::wstring& path) {
  if (path.size() < 3 || (path[0] != L'Z' && path[0] != L'z') || path[1] != L':') return path;
  std::wstring p = path.substr(2);
  for (wchar_t& c : p)
    if (c == L'\\') c = L'/';
  return p;
}

struct Ran {
  std::optional<DWORD> code;
  std::string out;  // stdout, UTF-8
};

// Runs a program (a Windows one, or the Linux qavpack, which wine starts as
// well) with stdout in a file, and waits for it.
Ran run(const std::wstring& program, const std::vector<std::wstring>& args,
        const std::wstring& outFile) {
  SECURITY_ATTRIBUTES inherit = {sizeof inherit, nullptr, TRUE};
  HANDLE out = CreateFileW(outFile.c_str(), GENERIC_WRITE, FILE_SHARE_READ, &inherit,
                           CREATE_ALWAYS, 0, nullptr);
  std::wstring line = wd::quoteArgument(program);
  for (const std::wstring& a : args) line += L" " + wd::quoteArgument(a);
  STARTUPINFOW si = {};
  si.cb = sizeof si;
  si.dwFlags = STARTF_USESTDHANDLES;
  si.hStdOutput = out;
  si.hStdError = GetStdHandle(STD_ERROR_HANDLE);
  si.hStdInput = GetStdHandle(STD_INPUT_HANDLE);
  PROCESS_INFORMATION pi = {};
  Ran r;
  if (CreateProcessW(nullptr, line.data(), nullptr, nullptr, TRUE, 0, nullptr, nullptr, &si, &pi)) {
    if (WaitForSingleObject(pi.hProcess, 60000) == WAIT_OBJECT_0) {
      DWORD code = 0;
      GetExitCodeProcess(pi.hProcess, &code);
      r.code = code;
    }
    CloseHandle(pi.hThread);
    CloseHandle(pi.hProcess);
  }
  CloseHandle(out);
  r.out = e2e::readFile(outFile);
  return r;
}

std::string shellQuote(const std::wstring& arg) {
  std::string q = "'";
  for (char c : wd::narrow(arg)) q += c == '\'' ? std::string("'\\''") : std::string(1, c);
  return q + "'";
}

// A shell script on the Linux side: wine starts a Linux program but neither
// waits for it nor learns its exit code, so the script's output goes to a file
// and its code to another, written last.
Ran runScript(const std::string& script, const std::wstring& work) {
  const std::wstring codeFile = work + L"native.code";
  DeleteFileW(codeFile.c_str());
  EXPECT_TRUE(e2e::writeFile(work + L"native.sh",
                             "{\n" + script + "\n} > " + shellQuote(unixPath(work + L"native.out")) +
                                 "; echo $? > " + shellQuote(unixPath(codeFile + L".tmp")) +
                                 "; mv " + shellQuote(unixPath(codeFile + L".tmp")) + " " +
                                 shellQuote(unixPath(codeFile)) + "\n"));
  run(L"Z:\\bin\\sh", {unixPath(work + L"native.sh")}, work + L"sh.out");
  Ran r;
  if (wd::waitUntil([&] { return e2e::exists(codeFile); }, wd::Millis(60000)))
    r.code = static_cast<DWORD>(std::stoul(e2e::readFile(codeFile)));
  r.out = e2e::readFile(work + L"native.out");
  return r;
}

// The Linux qavpack.
Ran runNative(const std::vector<std::wstring>& args, const std::wstring& work) {
  std::string script = shellQuote(unixPath(kNativeQavpack));
  for (const std::wstring& a : args) script += ' ' + shellQuote(a);
  return runScript(script, work);
}

// One build of qavpack, run in `work`; the last argument is a container's
// Windows path, handed to the Linux build as its Unix path.
std::function<Ran(std::vector<std::wstring>)> qavpackBuild(bool native, const std::wstring& work) {
  return [native, work](std::vector<std::wstring> args) {
    if (!native) return run(kQavpack, args, work + L"out.txt");
    args.back() = unixPath(args.back());
    return runNative(args, work);
  };
}

// Names, bytes and times of the files in a folder, to compare two of them.
struct Restored {
  std::string data;
  e2e::Times times;
  bool operator==(const Restored& o) const {
    return data == o.data && times.write == o.times.write && times.access == o.times.access;
  }
};
std::map<std::wstring, Restored> treeOf(const std::wstring& folder) {
  std::map<std::wstring, Restored> tree;
  for (const std::wstring& name : e2e::namesIn(folder)) {
    const auto times = e2e::fileTimes(folder + name);  // before the read moves them
    tree[name] = {e2e::readFile(folder + name), times.value_or(e2e::Times{})};
  }
  return tree;
}

// Files with Chinese and spaced names, an empty one, one of two chunks, and
// times of their own.
std::vector<e2e::Item> sampleItems() {
  return {
      {L"run.bat", "@echo off\r\n", {130000000000000000ull, 130000000010000000ull}},
      {L"說明 文件.txt", "讀我", {131000000000000000ull, 131000000020000000ull}},
      {L"empty.dat", "", {132000000000000000ull, 132000000030000000ull}},
      {L"big.bin", e2e::bytes(600000, 7), {133000000000000000ull, 133000000040000000ull}},
  };
}

std::vector<std::wstring> writeItems(const std::wstring& folder, const std::vector<e2e::Item>& items) {
  std::vector<std::wstring> paths;
  for (const e2e::Item& i : items) {
    EXPECT_TRUE(e2e::writeFile(folder + i.name, i.data));
    EXPECT_TRUE(e2e::setTimes(folder + i.name, i.times));
    paths.push_back(folder + i.name);
  }
  return paths;
}

TEST(Qavpack, InstallPackageFromTheLinuxBuildInstallsThroughTheStub) {
  if (!e2e::exists(kNativeQavpack)) GTEST_SKIP() << "no native build of qavpack beside this one";
  const std::wstring work = e2e::freshFolder(kWork, L"native_setup");
  const std::wstring target = e2e::specialFolder(CSIDL_PROGRAM_FILES) + L"\\QavpackE2E\\Demo\\";
  const std::wstring desktopLink = e2e::specialFolder(CSIDL_DESKTOPDIRECTORY) + L"\\示範包.lnk";
  const std::wstring menuLink = e2e::specialFolder(CSIDL_PROGRAMS) + L"\\示範包.lnk";
  e2e::removeTree(target);
  for (const std::wstring& f : {desktopLink, menuLink}) DeleteFileW(f.c_str());

  const auto items = sampleItems();
  std::vector<std::wstring> args = {L"pack",  L"-q", L"-o",
                                    unixPath(work + L"demo_setup.exe"), L"--stub", unixPath(kFullStub),
                                    L"--install-folder", L"QavpackE2E\\Demo",
                                    L"--shortcut-name", L"示範包"};
  for (const std::wstring& p : writeItems(work, items)) args.push_back(unixPath(p));
  const Ran packed = runNative(args, work);
  ASSERT_EQ(packed.code, 0u) << packed.out;

  wd::Process setup = wd::Process::start(work + L"demo_setup.exe");
  ASSERT_TRUE(setup.started()) << wd::narrow(setup.error());
  auto question = wd::waitForMessageBox(setup.pid(), L"系統詢問");
  ASSERT_TRUE(question) << wd::describeWindows();
  EXPECT_NE(question->text.find(L"〔run〕"), std::wstring::npos) << wd::narrow(question->text);
  ASSERT_TRUE(wd::answerMessageBox(question->hwnd, IDYES));
  auto exitCode = setup.waitExit(wd::Millis(20000));
  ASSERT_TRUE(exitCode.has_value());
  EXPECT_EQ(*exitCode, 0u);

  for (const e2e::Item& i : items) {
    EXPECT_TRUE(e2e::readFile(target + i.name) == i.data) << wd::narrow(i.name);
    EXPECT_EQ(e2e::fileTimes(target + i.name).value_or(e2e::Times{}).write, i.times.write)
        << wd::narrow(i.name);
  }
  EXPECT_EQ(e2e::shortcutTarget(desktopLink), target + L"run.bat");
  EXPECT_EQ(e2e::shortcutTarget(menuLink), target + L"run.bat");

  // Both builds print one manifest (the digest through CNG and through
  // libcrypto alike), and its ProductCode names the entry the stub wrote.
  const Ran manifest = run(kQavpack, {L"manifest", work + L"demo_setup.exe"}, work + L"out.txt");
  ASSERT_EQ(manifest.code, 0u) << manifest.out;
  const Ran nativeManifest = runNative({L"manifest", unixPath(work + L"demo_setup.exe")}, work);
  EXPECT_EQ(nativeManifest.code, 0u);
  EXPECT_EQ(nativeManifest.out, manifest.out);
  const size_t at = manifest.out.find("\nProductCode: ");
  ASSERT_NE(at, std::string::npos) << manifest.out;
  const std::string code = manifest.out.substr(at + 14, manifest.out.find('\n', at + 1) - at - 14);
  const std::wstring key = L"Software\\Microsoft\\Windows\\CurrentVersion\\Uninstall\\" + wd::widen(code);
  HKEY entry = nullptr;
  const bool found = RegOpenKeyExW(HKEY_LOCAL_MACHINE, key.c_str(), 0, KEY_READ, &entry) == ERROR_SUCCESS ||
                     RegOpenKeyExW(HKEY_CURRENT_USER, key.c_str(), 0, KEY_READ, &entry) == ERROR_SUCCESS;
  if (entry) RegCloseKey(entry);
  EXPECT_TRUE(found) << code;

  e2e::removeTree(target);
  for (const std::wstring& f : {desktopLink, menuLink}) DeleteFileW(f.c_str());
}

TEST(Qavpack, ArchiveFromTheWindowListsAndVerifies) {
  const std::wstring work = e2e::freshFolder(kWork, L"window");
  const auto items = sampleItems();
  wd::Process qav = wd::Process::start(kQav, writeItems(work, items));
  ASSERT_TRUE(qav.started()) << wd::narrow(qav.error());
  HWND dialog = wd::waitForWindow({L"檔名及解包參數設定", wd::Match::Exact, L"#32770", qav.pid()});
  ASSERT_TRUE(dialog) << wd::describeWindows();
  wd::WindowQuery q;
  q.caption = L"集裝檔(QAV) v";
  q.match = wd::Match::Prefix;
  q.pid = qav.pid();
  HWND main = wd::waitForWindow(q);
  ASSERT_TRUE(main);
  ASSERT_TRUE(wd::click(dialog, IDOK));
  ASSERT_TRUE(wd::waitUntil([&] {
    return wd::text(wd::control(main, IDC_LABEL1)) == L"作業完成！共加入了 4 個檔案。";
  }));
  ASSERT_TRUE(wd::close(main));
  EXPECT_TRUE(qav.waitExit().has_value());
  const std::wstring archive = work + L"run_qav.qav";

  // Both builds of qavpack read it the same.
  for (const bool native : {false, true}) {
    SCOPED_TRACE(native ? "Linux build" : "Windows build");
    if (native && !e2e::exists(kNativeQavpack)) continue;
    const auto qavpack = qavpackBuild(native, work);
    const Ran verified = qavpack({L"verify", archive});
    EXPECT_EQ(verified.code, 0u) << verified.out;
    const Ran listed = qavpack({L"list", L"--json", archive});
    ASSERT_EQ(listed.code, 0u) << listed.out;
    const nlohmann::json j = nlohmann::json::parse(listed.out, nullptr, false);
    ASSERT_FALSE(j.is_discarded()) << listed.out;
    EXPECT_EQ(j["kind"], "qav");
    ASSERT_EQ(j["entries"].size(), items.size());
    for (size_t i = 0; i < items.size(); ++i) {
      EXPECT_EQ(j["entries"][i]["name"], wd::narrow(items[i].name));
      EXPECT_EQ(j["entries"][i]["size"], items[i].data.size());
      EXPECT_EQ(j["entries"][i]["writeFileTime"], items[i].times.write);
    }
  }
}

TEST(Qavpack, ExtractLeavesTheTreeThatQavRestores) {
  const std::wstring work = e2e::freshFolder(kWork, L"trees");
  const std::wstring source = work + L"src\\";
  CreateDirectoryW(source.c_str(), nullptr);
  const auto items = sampleItems();
  std::vector<std::wstring> args = {L"pack", L"-q", L"-o", work + L"工具.qav"};
  for (const std::wstring& p : writeItems(source, items)) args.push_back(p);
  ASSERT_EQ(run(kQavpack, args, work + L"pack.txt").code, 0u);

  // qav.exe restores into a folder named after the archive, beside it.
  wd::Process qav = wd::Process::start(kQav, {work + L"工具.qav"});
  ASSERT_TRUE(qav.started());
  ASSERT_TRUE(qav.waitExit().has_value()) << wd::describeWindows();
  const auto restored = treeOf(work + L"工具\\");
  ASSERT_EQ(restored.size(), items.size());

  for (const bool native : {false, true}) {
    SCOPED_TRACE(native ? "Linux build" : "Windows build");
    if (native && !e2e::exists(kNativeQavpack)) continue;
    const std::wstring folder = work + (native ? L"linux\\" : L"windows\\");
    const Ran extracted_ =
        native ? runNative({L"extract", L"-q", unixPath(work + L"工具.qav"), L"-C", unixPath(folder)},
                           work)
               : run(kQavpack, {L"extract", L"-q", work + L"工具.qav", L"-C", folder},
                     work + L"extract.txt");
    ASSERT_EQ(extracted_.code, 0u) << extracted_.out;
    const auto extracted = treeOf(folder);
    ASSERT_EQ(extracted.size(), restored.size());
    for (const auto& [name, file] : restored) {
      SCOPED_TRACE(wd::narrow(name));
      ASSERT_EQ(extracted.count(name), 1u);
      EXPECT_TRUE(extracted.at(name).data == file.data);
      EXPECT_EQ(extracted.at(name).times.write, file.times.write);
      EXPECT_EQ(extracted.at(name).times.access, file.times.access);
    }
  }
}

// qavpack counts a program's icons as the system does, so the dialog's index
// range holds for --icon.
TEST(Qavpack, IconIndexRangeIsTheSystemsCount) {
  const std::wstring work = e2e::freshFolder(kWork, L"icons");
  ASSERT_TRUE(CopyFileW(kQav.c_str(), (work + L"tool.exe").c_str(), FALSE));
  const int icons = static_cast<int>(ExtractIconExW((work + L"tool.exe").c_str(), -1, nullptr, nullptr, 0));
  ASSERT_GE(icons, 2);
  const struct {
    int index;
    DWORD code;
  } cases[] = {{0, 0}, {icons - 1, 0}, {icons, 2}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.index);
    const Ran r = run(kQavpack,
                      {L"pack", L"-q", L"-k", L"setup", L"-o", work + L"t_setup.exe", L"--icon",
                       L"tool.exe," + std::to_wstring(c.index), work + L"tool.exe"},
                      work + L"out.txt");
    EXPECT_EQ(r.code, c.code);
  }
}

// A publisher signs the install package (the certificate table goes after the
// archive, the PE header's checksum and security directory change): it still
// installs, restores in qav.exe, lists and verifies in both builds of
// qavpack, and the uninstaller it leaves is not signed. The certificate is the
// test's own.
TEST(Qavpack, SignedInstallPackageInstallsRestoresListsAndVerifies) {
  const std::wstring work = e2e::freshFolder(kWork, L"signed");
  const std::vector<e2e::Item> items = {
      {L"run.bat", "@echo off\r\n", {130000000000000000ull, 130000000010000000ull}},
      {L"說明.txt", "讀我", {131000000000000000ull, 131000000020000000ull}}};
  std::vector<std::wstring> args = {L"pack", L"-q", L"-k", L"setup", L"--current-folder",
                                    L"-o", work + L"kit_setup.exe"};
  for (const std::wstring& p : writeItems(work, items)) args.push_back(p);
  ASSERT_EQ(run(kQavpack, args, work + L"pack.txt").code, 0u);
  const Ran signing = runScript(
      "cd " + shellQuote(unixPath(work)) +
          " && openssl req -x509 -newkey rsa:2048 -nodes -keyout key.pem -out cert.pem -days 2"
          " -subj '/CN=QAV test publisher' 2>&1"
          " && osslsigncode sign -certs cert.pem -key key.pem -n 'QAV test' -in kit_setup.exe"
          " -out signed_setup.exe",
      work);
  ASSERT_EQ(signing.code, 0u) << "openssl or osslsigncode failed (scripts/install-deps.sh installs "
                                 "them): "
                              << signing.out;
  const std::string unsignedBytes = e2e::readFile(work + L"kit_setup.exe");
  const std::string signedBytes = e2e::readFile(work + L"signed_setup.exe");
  ASSERT_GT(signedBytes.size(), unsignedBytes.size());
  EXPECT_NE(signedBytes.substr(0, 512), unsignedBytes.substr(0, 512)) << "the header did not change";

  for (const bool native : {false, true}) {
    SCOPED_TRACE(native ? "Linux build" : "Windows build");
    if (native && !e2e::exists(kNativeQavpack)) continue;
    const auto qavpack = qavpackBuild(native, work);
    const Ran verified = qavpack({L"verify", work + L"signed_setup.exe"});
    EXPECT_EQ(verified.code, 0u) << verified.out;
    const Ran listed = qavpack({L"list", work + L"signed_setup.exe"});
    EXPECT_EQ(listed.code, 0u);
    EXPECT_NE(listed.out.find("signature: Authenticode certificate table"), std::string::npos)
        << listed.out;
    EXPECT_NE(qavpack({L"list", work + L"kit_setup.exe"}).out.find("signature: none"),
              std::string::npos);
  }

  // qav.exe restores a copy into a folder named after it, beside it.
  const std::wstring restoreDir = work + L"restore\\";
  CreateDirectoryW(restoreDir.c_str(), nullptr);
  ASSERT_TRUE(CopyFileW((work + L"signed_setup.exe").c_str(), (restoreDir + L"signed_setup.exe").c_str(), TRUE));
  wd::Process qav = wd::Process::start(kQav, {restoreDir + L"signed_setup.exe"});
  ASSERT_TRUE(qav.started());
  ASSERT_TRUE(qav.waitExit().has_value()) << wd::describeWindows();
  for (const e2e::Item& i : items)
    EXPECT_TRUE(e2e::readFile(restoreDir + L"signed_setup\\" + i.name) == i.data) << wd::narrow(i.name);

  // The package installs beside itself and leaves its uninstaller.
  wd::Process setup = wd::Process::start(work + L"signed_setup.exe");
  ASSERT_TRUE(setup.started());
  EXPECT_EQ(setup.waitExit(wd::Millis(20000)), 0u) << wd::describeWindows();
  const std::wstring installed = work + L"signed_setup\\";
  for (const e2e::Item& i : items)
    EXPECT_TRUE(e2e::readFile(installed + i.name) == i.data) << wd::narrow(i.name);
  const Ran uninstaller = run(kQavpack, {L"list", installed + L"解除安裝.exe"}, work + L"out.txt");
  EXPECT_EQ(uninstaller.code, 0u) << uninstaller.out;
  for (const char* line : {"uninstaller of run的捷徑, installed in ", "run.bat\n", "說明.txt\n",
                           "signature: none"})
    EXPECT_NE(uninstaller.out.find(line), std::string::npos) << line << " in:\n" << uninstaller.out;
  const std::wstring key = L"Software\\Microsoft\\Windows\\CurrentVersion\\Uninstall\\";
  HKEY root = nullptr;
  // The per-user entry the install made: removed with the test's files.
  RegOpenKeyExW(HKEY_CURRENT_USER, key.c_str(), 0, KEY_ALL_ACCESS, &root);
  if (root) {
    wchar_t name[64];
    for (DWORD k = 0, n = 64; RegEnumKeyExW(root, k, name, &n, nullptr, nullptr, nullptr, nullptr) == ERROR_SUCCESS; n = 64) {
      if (e2e::regString(HKEY_CURRENT_USER, key + name, L"InstallLocation") == installed)
        RegDeleteKeyW(root, name);
      else
        ++k;
    }
    RegCloseKey(root);
  }
}

// ---- folder trees ----------------------------------------------------------------------

// The "\\?\" form of a path, which Win32 calls take beyond MAX_PATH.
std::wstring longForm(const std::wstring& path) {
  std::wstring full(32768, L'\0');
  full.resize(GetFullPathNameW(path.c_str(), 32768, full.data(), nullptr));
  return L"\\\\?\\" + full;
}

// `root`, and folders (ending in "\") and files under it, with times of their own.
void makeTree(const std::wstring& root, const std::vector<e2e::Item>& items) {
  ASSERT_TRUE(CreateDirectoryW(longForm(root).c_str(), nullptr));
  for (const e2e::Item& i : items) {
    if (i.name.back() == L'\\') {
      ASSERT_TRUE(CreateDirectoryW(longForm(root + i.name).c_str(), nullptr)) << wd::narrow(i.name);
    } else {
      ASSERT_TRUE(e2e::writeFile(longForm(root + i.name), i.data)) << wd::narrow(i.name);
      if (i.times.write) {
        ASSERT_TRUE(e2e::setTimes(longForm(root + i.name), i.times));
      }
    }
  }
}

// The Windows and the Linux build make the same bytes of a tree: empty
// folders, names in several scripts, two names one to Windows in different
// folders; and the Windows build extracts it whole.
TEST(Qavpack, BothBuildsPackATreeToTheSameBytes) {
  if (!e2e::exists(kNativeQavpack)) GTEST_SKIP() << "no native build of qavpack beside this one";
  const std::wstring work = e2e::freshFolder(kWork, L"tree_bytes");
  const std::wstring src = work + L"tree\\";
  const std::vector<e2e::Item> items = {
      {L"a\\", "", {}},
      {L"a\\empty\\", "", {}},
      {L"a\\Readme.txt", "lower", {134000000000000000ull, 130000000010000000ull}},
      {L"b\\", "", {}},
      {L"b\\README.txt", "UPPER", {134000000000000000ull, 131000000020000000ull}},
      {L"日本語\\", "", {}},
      {L"日本語\\ファイル.txt", "日本語の文", {134000000000000000ull, 132000000030000000ull}},
      {L"한국어 😀\\", "", {}},
      {L"한국어 😀\\Ελληνικά.bin", e2e::bytes(600000, 3), {134000000000000000ull, 133000000040000000ull}},
  };
  makeTree(src, items);
  // Reading the files moves their access times (all past the cap, so both builds
  // record the cap); the write times are before it and kept.
  SetEnvironmentVariableW(L"SOURCE_DATE_EPOCH", L"1700000000");
  const std::vector<std::vector<std::wstring>> cases = {
      {L"--store"},
      {L"-k", L"self", L"--compress", L"--stub", kFullStub},
  };
  for (const auto& options : cases) {
    SCOPED_TRACE(wd::narrow(options[0]));
    const std::wstring ending = options.size() > 1 ? L".exe" : L".qav";
    std::vector<std::wstring> args = {L"pack", L"-q", L"-o", work + L"win" + ending};
    args.insert(args.end(), options.begin(), options.end());
    args.push_back(src);
    ASSERT_EQ(run(kQavpack, args, work + L"out.txt").code, 0u);
    // Appended piece by piece: GCC 12 warns falsely of an overlap in "..." + string.
    std::string script = "SOURCE_DATE_EPOCH=1700000000 ";
    script += shellQuote(unixPath(kNativeQavpack));
    script += " pack -q -o ";
    script += shellQuote(unixPath(work + L"linux" + ending));
    std::vector<std::wstring> rest = options;
    rest.push_back(src);
    for (const std::wstring& o : rest) {
      script += ' ';
      script += shellQuote(unixPath(o));
    }
    const Ran native = runScript(script, work);
    ASSERT_EQ(native.code, 0u) << native.out;
    EXPECT_TRUE(e2e::readFile(work + L"win" + ending) == e2e::readFile(work + L"linux" + ending));

    const std::wstring out = work + L"out" + ending + L"\\";
    ASSERT_EQ(run(kQavpack, {L"extract", L"-q", work + L"win" + ending, L"-C", out}, work + L"x.txt").code, 0u);
    for (const e2e::Item& i : items) {
      SCOPED_TRACE(wd::narrow(i.name));
      if (i.name.back() == L'\\') {
        EXPECT_TRUE(e2e::isFolder(out + i.name));
      } else {
        EXPECT_EQ(e2e::fileTimes(out + i.name).value_or(e2e::Times{}).write, i.times.write);
        EXPECT_TRUE(e2e::readFile(out + i.name) == i.data);
      }
    }
  }
  SetEnvironmentVariableW(L"SOURCE_DATE_EPOCH", nullptr);
}

// A tree whose paths pass MAX_PATH packs and extracts through the "\\?\" form.
TEST(Qavpack, PathsBeyondMaxPathPackAndExtract) {
  const std::wstring work = e2e::freshFolder(kWork, L"long");
  std::vector<e2e::Item> items;
  std::wstring path;
  for (wchar_t c = L'a'; c < L'f'; ++c) {
    path += std::wstring(60, c) + L"\\";
    items.push_back({path, "", {}});
  }
  items.push_back({path + L"深處.txt", "far down", {130000000000000000ull, 130000000010000000ull}});
  makeTree(work + L"src\\", items);
  ASSERT_GT((work + L"src\\" + items.back().name).size(), static_cast<size_t>(MAX_PATH));
  for (const wchar_t* option : {L"--store", L"--compress"}) {
    SCOPED_TRACE(wd::narrow(option));
    const Ran packed = run(kQavpack, {L"pack", L"-q", option, L"-o", work + L"long.qav", work + L"src"},
                           work + L"out.txt");
    ASSERT_EQ(packed.code, 0u) << packed.out;
    const std::wstring out = work + L"out" + option + L"\\";
    const Ran extracted = run(kQavpack, {L"extract", L"-q", work + L"long.qav", L"-C", out}, work + L"x.txt");
    ASSERT_EQ(extracted.code, 0u) << extracted.out;
    EXPECT_EQ(e2e::readFile(longForm(out + items.back().name)), "far down");
    DeleteFileW((work + L"long.qav").c_str());
  }
}

// The Windows build refuses a folder link (a reparse point) deep in the source
// by its path, and packs nothing from where it points.
TEST(Qavpack, FolderLinkInTheSourceIsRefused) {
  const std::wstring work = e2e::freshFolder(kWork, L"link");
  makeTree(work + L"src\\", {{L"sub\\", "", {}}, {L"sub\\a.txt", "a", {}}});
  makeTree(work + L"elsewhere\\", {{L"secret.txt", "not to be packed", {}}});
  const Ran linked = runScript("ln -s " + shellQuote(unixPath(work + L"elsewhere")) + " " +
                                   shellQuote(unixPath(work + L"src\\sub\\linked")),
                               work);
  ASSERT_EQ(linked.code, 0u);
  const Ran packed = run(kQavpack, {L"pack", L"-o", work + L"out.qav", work + L"src"}, work + L"out.txt");
  EXPECT_EQ(packed.code, 2u);
  EXPECT_FALSE(e2e::exists(work + L"out.qav"));
  // wine removes a folder link only from the Linux side.
  runScript("rm " + shellQuote(unixPath(work + L"src\\sub\\linked")), work);
}

}  // namespace
