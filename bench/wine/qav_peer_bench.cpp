// Under wine: the self-extracting program against the tools a user would
// pick instead. Not a test: it prints ratios measured in one run.
//
//   qav_peer_bench FOLDER [--scale S] [--runs N] [--sets big,small] [--csv FILE] [--verbose]
//
// FOLDER (a Windows path) holds the data sets in sets\ (bench_driver.h) and,
// in peers\, what bench/run-wine.sh made natively beforehand for each set:
// <set>_self.exe (qavpack pack -k self), <set>_nsis.exe (the NSIS compiler,
// store mode) and empty_self.exe (one empty file). Each round runs:
//   loop        the set's files copied in 512 KiB ReadFile/WriteFile calls, in this process
//   loop (control)  the same again: the run's noise
//   self.exe    <set>_self.exe started, until it has extracted beside itself and ended
//   qav.exe     qav.exe restoring the same container from its command line
//   nsis /S     the NSIS installer, silent, into a folder of its own
//   self start  empty_self.exe: the stub's start, window and end without data
//   qav.exe start   qav.exe restoring empty_self.exe: the same for qav.exe
//   read at 0 / read at 114687   the container read in 512 KiB chunks from either
//               offset, in this process: what the archive's odd offset costs (big set)
#include <windows.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "bench_driver.h"

namespace {

namespace sfs = std::filesystem;
using qav::bench::DataSet;
using qav::bench::Operation;
using qav::bench::Row;
using qav::bench::die;
using qav::bench::removeTree;

constexpr DWORD kChunk = 524288;

std::function<void()> removing(const sfs::path& p) {
  return [p] {
    removeTree(p);
    Sleep(200);  // let wine's server and the disk settle
  };
}

// Starts a program and waits for it; its wall time, start to end.
double runProgram(const std::wstring& commandLine, const sfs::path& cwd = {}) {
  std::wstring line = commandLine;
  STARTUPINFOW si = {};
  si.cb = sizeof si;
  PROCESS_INFORMATION pi = {};
  const double start = qav::bench::now();
  if (!CreateProcessW(nullptr, line.data(), nullptr, nullptr, FALSE, 0, nullptr,
                      cwd.empty() ? nullptr : cwd.c_str(), &si, &pi))
    die("cannot start " + sfs::path(commandLine).string());
  WaitForSingleObject(pi.hProcess, INFINITE);
  const double t = qav::bench::now() - start;
  DWORD code = 0;
  GetExitCodeProcess(pi.hProcess, &code);
  CloseHandle(pi.hThread);
  CloseHandle(pi.hProcess);
  if (code != 0) die("exit code " + std::to_string(code) + " from " + sfs::path(commandLine).string());
  return t;
}

std::wstring quoted(const sfs::path& p) { return L"\"" + p.wstring() + L"\""; }

double copyLoop(const DataSet& set, const sfs::path& to, char* buf) {
  sfs::create_directories(to);
  const double start = qav::bench::now();
  for (const std::string& f : set.files) {
    HANDLE in = CreateFileW((set.dir / f).c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr,
                            OPEN_EXISTING, FILE_FLAG_SEQUENTIAL_SCAN, nullptr);
    HANDLE out = CreateFileW((to / f).c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW,
                             FILE_ATTRIBUTE_NORMAL, nullptr);
    if (in == INVALID_HANDLE_VALUE || out == INVALID_HANDLE_VALUE) die("loop cannot open " + f);
    for (DWORD got = 0; ReadFile(in, buf, kChunk, &got, nullptr) && got > 0;) {
      DWORD written = 0;
      if (!WriteFile(out, buf, got, &written, nullptr) || written != got) die("loop cannot write");
    }
    CloseHandle(in);
    CloseHandle(out);
  }
  return qav::bench::now() - start;
}

// Reads a file from `offset` to its end in chunks.
double readFrom(const sfs::path& file, uint64_t offset, char* buf) {
  const double start = qav::bench::now();
  HANDLE in = CreateFileW(file.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING,
                          FILE_FLAG_SEQUENTIAL_SCAN, nullptr);
  if (in == INVALID_HANDLE_VALUE) die("cannot open " + file.string());
  LARGE_INTEGER at;
  at.QuadPart = static_cast<LONGLONG>(offset);
  SetFilePointerEx(in, at, nullptr, FILE_BEGIN);
  for (DWORD got = 0; ReadFile(in, buf, kChunk, &got, nullptr) && got > 0;) {
  }
  CloseHandle(in);
  return qav::bench::now() - start;
}

}  // namespace

int wmain(int argc, wchar_t** argv) {
  if (argc < 2) {
    std::fprintf(stderr, "usage: qav_peer_bench FOLDER [--scale S] [--runs N] [--sets big,small] "
                         "[--csv FILE] [--verbose]\n");
    return 2;
  }
  const sfs::path root = sfs::absolute(argv[1]);
  double scale = 1;
  int runs = 5;
  bool verbose = false;
  std::vector<std::string> setNames = {"big", "small"};
  sfs::path csv;
  sfs::path qav = sfs::path(QAV_BENCH_QAV_EXE);
  if (qav.string().rfind("/", 0) == 0) qav = sfs::path(L"Z:" + qav.wstring());
  for (int i = 2; i < argc; ++i) {
    const std::wstring a = argv[i];
    const bool more = i + 1 < argc;
    if (a == L"--verbose") {
      verbose = true;
    } else if (more && a == L"--scale") {
      scale = _wtof(argv[++i]);
    } else if (more && a == L"--runs") {
      runs = std::max(1, _wtoi(argv[++i]));
    } else if (more && a == L"--csv") {
      csv = argv[++i];
    } else if (more && a == L"--sets") {
      setNames.clear();
      std::stringstream list(sfs::path(argv[++i]).string());
      for (std::string s; std::getline(list, s, ',');) setNames.push_back(s);
    } else {
      die("unknown argument " + sfs::path(a).string());
    }
  }
  const sfs::path peers = root / "peers", work = root / "wine-peers";
  removeTree(work);
  sfs::create_directories(work);
  std::unique_ptr<char[]> buf(new char[kChunk]), controlBuf(new char[kChunk]);
  std::vector<Row> rows;
  std::vector<std::string> notes;
  for (const std::string& name : setNames) {
    const DataSet set = qav::bench::dataSet(root / "sets", name, scale, false);
    const sfs::path self = work / (name + "_self.exe"), nsis = peers / (name + "_nsis.exe");
    // A copy in the scratch folder: the stub and qav.exe extract beside it.
    removeTree(self);
    removeTree(work / "tiny_self.exe");
    sfs::copy_file(peers / (name + "_self.exe"), self);
    sfs::copy_file(peers / "empty_self.exe", work / "tiny_self.exe");
    const sfs::path extracted = work / (name + "_self");

    std::vector<Operation> ops;
    ops.push_back({"loop", [&] { return copyLoop(set, work / "loop", buf.get()); },
                   removing(work / "loop")});
    Operation again = qav::bench::control(ops.back());
    again.run = [&] { return copyLoop(set, work / "loop", controlBuf.get()); };
    ops.push_back(again);
    // Each program's output is checked once per run: a run that wrote
    // nothing must not pass for a fast one.
    const auto checked = [&](double t, const sfs::path& folder) {
      const sfs::path last = folder / set.files.back();
      if (!sfs::exists(last) || sfs::file_size(last) != set.sizes.back())
        die("nothing complete in " + folder.string());
      return t;
    };
    ops.push_back({"self.exe", [&] { return checked(runProgram(quoted(self), work), extracted); },
                   removing(extracted)});
    ops.push_back({"qav.exe", [&] {
                     return checked(runProgram(quoted(qav) + L" " + quoted(self), work), extracted);
                   },
                   removing(extracted)});
    if (sfs::exists(nsis))
      ops.push_back({"nsis /S", [&] {
                       return checked(
                           runProgram(quoted(nsis) + L" /S /D=" + (work / "nsis").wstring(), work),
                           work / "nsis");
                     },
                     removing(work / "nsis")});
    ops.push_back({"self start", [&] { return runProgram(quoted(work / "tiny_self.exe"), work); },
                   removing(work / "tiny_self")});
    ops.push_back({"qav.exe start",
                   [&] { return runProgram(quoted(qav) + L" " + quoted(work / "tiny_self.exe"), work); },
                   removing(work / "tiny_self")});
    if (name == "big") {
      ops.push_back({"read at 0", [&] { return readFrom(self, 0, buf.get()); }});
      ops.push_back({"read at 114687", [&] { return readFrom(self, 114687, buf.get()); }});
    }

    const auto times = qav::bench::runRounds(ops, runs, verbose, name);
    const auto of = [&](const std::string& op) -> const std::vector<double>* {
      for (size_t i = 0; i < ops.size(); ++i)
        if (ops[i].name == op) return &times[i];
      return nullptr;
    };
    const auto row = [&](const std::string& measured, const std::string& baseline,
                         const std::string& target) {
      if (of(measured) && of(baseline))
        rows.push_back({set.label, measured, baseline, *of(measured), *of(baseline), set.bytes,
                        set.files.size(), target});
    };
    row("loop (control)", "loop", "noise");
    row("self.exe", "loop", "");
    row("self.exe", "qav.exe", ">= 1.00");
    row("self.exe", "nsis /S", name == "small" ? ">= 2" : "");
    row("qav.exe", "loop", "");
    row("nsis /S", "loop", "");
    row("read at 114687", "read at 0", "");
    // The copy without the program's start: per round, less the run on one empty file.
    const auto lessStart = [&](const char* run, const char* start) {
      std::vector<double> copy;
      for (size_t r = 0; r < of(run)->size(); ++r) copy.push_back((*of(run))[r] - (*of(start))[r]);
      return copy;
    };
    if (of("self.exe") && of("self start") && of("qav.exe") && of("qav.exe start")) {
      const std::vector<double> self = lessStart("self.exe", "self start"),
                                qavCopy = lessStart("qav.exe", "qav.exe start");
      rows.push_back({set.label, "self.exe-start", "loop", self, *of("loop"), set.bytes,
                      set.files.size(), ""});
      rows.push_back({set.label, "self.exe-start", "qav.exe-start", self, qavCopy, set.bytes,
                      set.files.size(), ""});
    }
    // What each program costs beyond its copy: start, window, one empty file, end.
    if (of("self start") && of("qav.exe start")) {
      char note[200];
      std::snprintf(note, sizeof note,
                    "%s: start, window and end on one empty file, fastest / median: self.exe "
                    "%.3f / %.3f s, qav.exe %.3f / %.3f s",
                    set.label.c_str(), *std::min_element(of("self start")->begin(), of("self start")->end()),
                    qav::bench::median(*of("self start")),
                    *std::min_element(of("qav.exe start")->begin(), of("qav.exe start")->end()),
                    qav::bench::median(*of("qav.exe start")));
      notes.push_back(note);
    }
    if (!csv.empty())
      for (const char* op : {"loop", "self.exe", "qav.exe", "nsis /S"})
        if (of(op))
          qav::bench::appendCsv(csv, name, std::string("wine ") + op, *of(op), set.bytes,
                                set.files.size());
    removeTree(self);
  }
  removeTree(work);
  qav::bench::printRows(rows, "the self-extracting program under wine against the loop, "
                              "qav.exe and the NSIS installer");
  for (const std::string& n : notes) std::printf("%s\n", n.c_str());
  return 0;
}
