// Under wine: qav.exe packing a compressed container through its own window
// against qavpack.exe packing the same files. Not a test: it prints ratios
// measured in one run.
//
//   qav_window_pack_bench FOLDER LABEL [--runs N] [--verbose]
//
// FOLDER (a Windows path) holds the files to pack, every file directly in it,
// packed in name order. Each round runs:
//   qavpack.exe            qavpack.exe pack -k self (compressed, all cores, the
//                          default level), start to end
//   qavpack.exe (control)  the same again: the run's noise
//   qav.exe                the real program, started with the files on its
//                          command line (as the SendTo entry starts it); the
//                          settings dialog is driven as a user would: ".exe
//                          自解檔", "壓縮檔案" left ticked, "確定". Timed from the
//                          click on "確定" to the window's "作業完成" caption, so
//                          the program's start and the dialog are out; the
//                          time from the start is kept as its own row.
// Both write the same file name in FOLDER (the dialog's default, beside the
// files); every output is checked once (compressed, every file in it) and
// removed, untimed.
#include <windows.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "archive.h"
#include "bench_driver.h"
#include "engine.h"
#include "frmQAVSetup_ids.h"
#include "resource.h"
#include "stream.h"
#include "windriver.h"

namespace {

namespace sfs = std::filesystem;
namespace wd = windriver;
using qav::bench::die;
using qav::bench::now;
using qav::bench::Operation;
using qav::bench::Row;

constexpr wchar_t kDialogCaption[] = L"檔名及解包參數設定";
// A compressed pack of 90 MB takes minutes on two shared cores.
constexpr wd::Millis kPackLimit{60 * 60 * 1000};

LRESULT sendTo(HWND w, UINT msg, WPARAM wp = 0, LPARAM lp = 0) {
  DWORD_PTR result = 0;
  SendMessageTimeoutW(w, msg, wp, lp, SMTO_ABORTIFHUNG, 10000, &result);
  return static_cast<LRESULT>(result);
}

std::string utf8(const std::wstring& s) { return wd::narrow(s); }

struct Files {
  sfs::path folder;
  std::vector<std::wstring> names;  // in name order
  uint64_t bytes = 0;
};

Files filesIn(const sfs::path& folder) {
  Files f{folder, {}, 0};
  for (const auto& e : sfs::directory_iterator(folder))
    if (e.is_regular_file()) {
      f.names.push_back(e.path().filename().wstring());
      f.bytes += e.file_size();
    }
  std::sort(f.names.begin(), f.names.end());
  if (f.names.size() < 2) die("fewer than two files in " + folder.string());
  return f;
}

// The output is a compressed container of every file: a fast run that wrote
// something else must not count. (Random bytes come out larger than they
// went in, so the size says nothing.)
void checkOutput(const sfs::path& out, const Files& files) {
  HANDLE h = CreateFileW(out.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, 0,
                         nullptr);
  if (h == INVALID_HANDLE_VALUE) die("no output " + out.string());
  LARGE_INTEGER size;
  GetFileSizeEx(h, &size);
  std::string bytes(static_cast<size_t>(size.QuadPart), '\0');
  DWORD got = 0;
  const bool read = ReadFile(h, bytes.data(), static_cast<DWORD>(bytes.size()), &got, nullptr) &&
                    got == bytes.size();
  CloseHandle(h);
  if (!read || bytes.size() < qav::kArchiveOffset) die("cannot read " + out.string());
  qav::MemoryInStream in(bytes.data() + qav::kArchiveOffset, bytes.size() - qav::kArchiveOffset);
  qav::ArchiveHeader header;
  if (!qav::readHeader(in, header).ok() || !header.compressed ||
      header.entries.size() != files.names.size())
    die(out.string() + " is not a compressed container of the " +
        std::to_string(files.names.size()) + " files");
}

// One run of qavpack.exe, start to end.
double runQavpack(const std::wstring& qavpack, const Files& files, const std::wstring& outName) {
  std::vector<std::wstring> args = {L"pack", L"-q", L"-k", L"self", L"-o", outName};
  args.insert(args.end(), files.names.begin(), files.names.end());
  const double start = now();
  wd::Process p = wd::Process::start(qavpack, args, files.folder.wstring());
  if (!p.started()) die(utf8(p.error()));
  const std::optional<DWORD> code = p.waitExit(kPackLimit);
  const double took = now() - start;
  if (code != 0u) die("qavpack.exe failed");
  return took;
}

// One run of qav.exe packing through its window. Returns the time from "確定"
// to the done caption; `whole` gets the time from the program's start.
double runQav(const std::wstring& qav, const Files& files, std::wstring& outName, double& whole) {
  std::vector<std::wstring> args = {(files.folder / files.names[0]).wstring()};
  args.insert(args.end(), files.names.begin() + 1, files.names.end());
  const double start = now();
  wd::Process p = wd::Process::start(qav, args, files.folder.wstring());
  if (!p.started()) die(utf8(p.error()));
  const wd::Millis open{120000};
  const HWND dialog = wd::waitForWindow({kDialogCaption, wd::Match::Exact, L"#32770", p.pid()}, open);
  const HWND main = wd::waitForWindow({L"集裝檔(QAV) v", wd::Match::Prefix, L"", p.pid()}, open);
  if (!dialog || !main) die("qav.exe showed no settings dialog:\n" + wd::describeWindows());
  sendTo(wd::control(dialog, IDC_OPT_QAV1), BM_CLICK);
  if (sendTo(wd::control(dialog, IDC_CHK_COMPRESS), BM_GETCHECK) != BST_CHECKED)
    die("壓縮檔案 is not ticked for .exe 自解檔");
  const std::wstring name = wd::text(wd::control(dialog, IDC_CMB_NAME));
  if (!outName.empty() && name != outName) die("the dialog proposed " + utf8(name));
  outName = name;
  const std::u16string caption = qav::captionPackDone(static_cast<uint32_t>(files.names.size()));
  const std::wstring done(caption.begin(), caption.end());
  const HWND label = wd::control(main, IDC_LABEL1);
  const double ok = now();
  wd::click(dialog, IDOK);
  if (!wd::waitUntil([&] { return wd::text(label) == done; }, kPackLimit))
    die("qav.exe did not finish: " + utf8(wd::text(label)));
  const double end = now();
  wd::close(main);
  if (!p.waitExit(wd::Millis{30000})) die("qav.exe still runs after its window closed");
  whole = end - start;
  return end - ok;
}

}  // namespace

int wmain(int argc, wchar_t** argv) {
  if (argc < 3) {
    std::fprintf(stderr, "usage: qav_window_pack_bench FOLDER LABEL [--runs N] [--verbose]\n");
    return 2;
  }
  const Files files = filesIn(sfs::absolute(argv[1]));
  const std::string label = utf8(argv[2]);
  int runs = 3;
  bool verbose = false;
  for (int i = 3; i < argc; ++i) {
    const std::wstring a = argv[i];
    if (a == L"--verbose")
      verbose = true;
    else if (a == L"--runs" && i + 1 < argc)
      runs = std::max(1, _wtoi(argv[++i]));
    else
      die("unknown argument " + utf8(a));
  }
  const std::wstring qav = wd::windowsPath(QAV_BENCH_QAV_EXE),
                     qavpack = wd::windowsPath(QAV_BENCH_QAVPACK_EXE);

  // The dialog names the output; the first run of qav.exe tells which name.
  std::wstring outName;
  double whole = 0;
  runQav(qav, files, outName, whole);
  const sfs::path out = files.folder / outName;
  checkOutput(out, files);
  sfs::remove(out);

  std::vector<double> wholeTimes;
  bool checkQav = true, checkPack = true;
  std::vector<Operation> ops;
  ops.push_back({"qavpack.exe",
                 [&] {
                   const double t = runQavpack(qavpack, files, outName);
                   if (checkPack) checkOutput(out, files);
                   checkPack = false;
                   return t;
                 },
                 [&] { sfs::remove(out); }});
  ops.push_back(qav::bench::control(ops.back()));
  ops.push_back({"qav.exe window", [&] {
                   const double t = runQav(qav, files, outName, whole);
                   wholeTimes.push_back(whole);
                   if (checkQav) checkOutput(out, files);
                   checkQav = false;
                   return t;
                 },
                 [&] { sfs::remove(out); }});
  // No warm-up round: a compressed pack takes a minute or more, and the files
  // were read (into the page cache) by the run that found the output's name.
  const auto times = qav::bench::runRounds(ops, runs, verbose, label, false);
  const std::vector<Row> rows = {
      {label, "qavpack.exe (control)", "qavpack.exe", times[1], times[0], files.bytes,
       files.names.size(), "noise"},
      {label, "qav.exe window", "qavpack.exe", times[2], times[0], files.bytes, files.names.size(),
       ">= 0.67"},
      {label, "qav.exe with its start", "qavpack.exe", wholeTimes, times[0], files.bytes,
       files.names.size(), ""},
  };
  qav::bench::printRows(rows, "qav.exe packing compressed through its window against qavpack.exe, "
                              "under wine");
  return 0;
}
