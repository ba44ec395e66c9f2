// Native benchmark: the core engines and qavpack against cp, a plain copy
// loop and the tools a user would pick instead (tar, 7z, the NSIS compiler).
// Not a test: it prints ratios measured in one run and fails on none.
//
//   qav_bench FOLDER [--scale S] [--runs N] [--sets big,small,empty]
//             [--qavpack PATH] [--stub PATH] [--csv FILE] [--verbose]
//   qav_bench FOLDER --prepare [--scale S] [--sets ...]   only make the data sets
//
// The data sets live in FOLDER/sets (bench_driver.h), scratch files in
// FOLDER/work. Each set runs its operations in rounds (bench_driver.h):
//   cp          cp -r of the set's folder: what the kernel's copy reaches
//   loop        every file read and written in 512 KiB read()/write() calls
//   loop (control)  the loop again: the run's noise
//   engine pack / engine restore   the core engines in this process
//   qavpack     qavpack pack of the folder into a plain archive, as a program
//   qavpack self    the same into a self-extracting program (needs the stub image)
//   tar, 7z -mx0, makensis (store)   the peers, when installed (big and small sets)
// bench/README.md explains the method and the targets.
#include <fcntl.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "archive.h"
#include "bench_driver.h"
#include "engine.h"
#include "file_system.h"
#include "utf8.h"

extern char** environ;

namespace {

namespace sfs = std::filesystem;
using qav::bench::DataSet;
using qav::bench::Operation;
using qav::bench::Row;
using qav::bench::die;
using qav::bench::removeTree;

constexpr size_t kLoopChunk = 524288;

// Removes an operation's output and writes back what the page cache holds,
// so that the next operation starts from the same state.
std::function<void()> removing(const sfs::path& p) {
  return [p] {
    removeTree(p);
    sync();
  };
}

// Whether a program is on the PATH.
bool onPath(const std::string& program) {
  const char* path = std::getenv("PATH");
  std::stringstream dirs(path ? path : "");
  for (std::string d; std::getline(dirs, d, ':');)
    if (access((sfs::path(d) / program).c_str(), X_OK) == 0) return true;
  return false;
}

// Runs a program with its output discarded, in `cwd` when given; its wall time.
double spawn(std::vector<std::string> args, const sfs::path& cwd = {}) {
  std::vector<char*> argv;
  for (std::string& a : args) argv.push_back(a.data());
  argv.push_back(nullptr);
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
  const sfs::path here = sfs::current_path();
  if (!cwd.empty()) sfs::current_path(cwd);
  const double start = qav::bench::now();
  pid_t pid = 0;
  const int started = posix_spawnp(&pid, argv[0], &actions, nullptr, argv.data(), environ);
  int status = 0;
  if (started == 0) waitpid(pid, &status, 0);
  const double t = qav::bench::now() - start;
  sfs::current_path(here);
  posix_spawn_file_actions_destroy(&actions);
  if (started != 0 || !WIFEXITED(status) || WEXITSTATUS(status) != 0) die(args[0] + " failed");
  return t;
}

double copyLoop(const DataSet& set, const sfs::path& to, char* buf) {
  sfs::create_directories(to);
  const double start = qav::bench::now();
  for (const std::string& f : set.files) {
    const int in = open((set.dir / f).c_str(), O_RDONLY);
    const int out = open((to / f).c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    if (in < 0 || out < 0) die("loop cannot open " + f);
    for (ssize_t n; (n = read(in, buf, kLoopChunk)) != 0;) {
      if (n < 0 || write(out, buf, static_cast<size_t>(n)) != n) die("loop cannot copy " + f);
    }
    close(in);
    close(out);
  }
  return qav::bench::now() - start;
}

uint64_t fileTime(const timespec& t) {
  return static_cast<uint64_t>(t.tv_sec + 11644473600ll) * 10000000 +
         static_cast<uint64_t>(t.tv_nsec / 100);
}

qav::ArchiveHeader headerFor(const DataSet& set) {
  qav::ArchiveHeader h;
  h.magic = u"QAV";
  h.versionMajor = 4;
  h.versionMinor = 4;
  h.versionRevision = 13;
  for (const std::string& f : set.files) {
    struct stat st;
    if (stat((set.dir / f).c_str(), &st) != 0) die("cannot stat " + f);
    if (!qav::appendEntry(h.entries, qav::fromUtf8(f), static_cast<uint64_t>(st.st_size),
                          fileTime(st.st_atim), fileTime(st.st_mtim))
             .ok())
      die("table refused " + f);
  }
  return h;
}

double enginePack(qav::Engine& engine, const qav::ArchiveHeader& h, const DataSet& set,
                  const sfs::path& archive) {
  const double start = qav::bench::now();
  const qav::EngineError e = engine.pack(qav::platformFileSystem(), h,
                                         qav::fromUtf8(set.dir.string() + "/"),
                                         qav::fromUtf8(archive.string()), {});
  const double t = qav::bench::now() - start;
  if (!e.ok()) die("pack: " + qav::toUtf8(qav::describeEngineError(e)));
  return t;
}

double engineRestore(qav::Engine& engine, const sfs::path& archive, const sfs::path& to) {
  sfs::create_directories(to);
  const double start = qav::bench::now();
  qav::ArchiveHeader h;
  qav::EngineError e =
      engine.openArchive(qav::platformFileSystem(), qav::fromUtf8(archive.string()), 0, h);
  if (e.ok()) e = engine.restore(h, qav::fromUtf8(to.string() + "/"), qav::RestoreMode::MoveAside);
  const double t = qav::bench::now() - start;
  if (!e.ok()) die("restore: " + qav::toUtf8(qav::describeEngineError(e)));
  return t;
}

// An installer that only copies the set's files: no compression, as a user
// would make one to compare with an uncompressed container.
sfs::path nsisScript(const DataSet& set, const sfs::path& work) {
  const sfs::path script = work / (set.name + ".nsi");
  std::ofstream(script) << "Target amd64-unicode\n"  // wine here runs 64-bit programs only
                           "SetCompress off\n"
                           "Name \"bench\"\n"
                           "OutFile \"" << (work / (set.name + "_nsis.exe")).string() << "\"\n"
                        << "InstallDir \"$TEMP\\bench\"\n"
                           "RequestExecutionLevel user\n"
                           "SilentInstall silent\n"
                           "Section\n"
                           "  SetOutPath \"$INSTDIR\"\n"
                           "  File \"" << (set.dir / "*").string() << "\"\n"
                        << "SectionEnd\n";
  return script;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 2) {
    std::fprintf(stderr,
                 "usage: %s FOLDER [--scale S] [--runs N] [--sets big,small,empty] [--qavpack PATH] "
                 "[--stub PATH] [--csv FILE] [--verbose]\n",
                 argv[0]);
    return 2;
  }
  const sfs::path root = sfs::absolute(argv[1]);
  double scale = 1;
  int runs = 5;
  bool verbose = false, prepare = false;
  std::vector<std::string> setNames = {"big", "small", "empty"};
  std::string qavpack, stub;
  sfs::path csv;
  for (int i = 2; i < argc; ++i) {
    const std::string a = argv[i];
    const bool more = i + 1 < argc;
    if (a == "--verbose") {
      verbose = true;
    } else if (a == "--prepare") {
      prepare = true;
    } else if (more && a == "--scale") {
      scale = std::atof(argv[++i]);
    } else if (more && a == "--runs") {
      runs = std::max(1, std::atoi(argv[++i]));
    } else if (more && a == "--qavpack") {
      qavpack = argv[++i];
    } else if (more && a == "--stub") {
      stub = argv[++i];
    } else if (more && a == "--csv") {
      csv = argv[++i];
    } else if (more && a == "--sets") {
      setNames.clear();
      std::stringstream list(argv[++i]);
      for (std::string s; std::getline(list, s, ',');) setNames.push_back(s);
    } else {
      die("unknown argument " + a);
    }
  }
  if (!(scale > 0 && scale <= 1)) die("--scale must be in (0, 1]");

  const sfs::path sets = root / "sets", work = root / "work";
  sfs::create_directories(sets);
  std::vector<DataSet> all;
  for (const std::string& name : setNames) all.push_back(qav::bench::dataSet(sets, name, scale));
  if (prepare) return 0;
  removeTree(work);
  sfs::create_directories(work);
  const bool haveTar = onPath("tar"), have7z = onPath("7z"), haveNsis = onPath("makensis");
  std::printf("peers: tar %s, 7z %s, makensis %s; qavpack %s; stub %s\n", haveTar ? "yes" : "no",
              have7z ? "yes" : "no", haveNsis ? "yes" : "no",
              qavpack.empty() ? "not given" : qavpack.c_str(), stub.empty() ? "not given" : stub.c_str());

  std::unique_ptr<char[]> loopBuf(new char[kLoopChunk]), controlBuf(new char[kLoopChunk]);
  qav::Engine engine;
  std::vector<Row> engineRows, peerRows;
  for (const DataSet& set : all) {
    const qav::ArchiveHeader h = headerFor(set);
    // The archive the restores read, made once and not timed.
    const sfs::path source = work / (set.name + "_source.qav");
    enginePack(engine, h, set, source);
    const bool peers = set.name != "empty";

    std::vector<Operation> ops;
    ops.push_back({"cp", [&] { return spawn({"cp", "-r", set.dir.string(), (work / "cp").string()}); },
                   removing(work / "cp")});
    ops.push_back({"loop", [&] { return copyLoop(set, work / "loop", loopBuf.get()); },
                   removing(work / "loop")});
    Operation again = qav::bench::control(ops.back());
    again.run = [&] { return copyLoop(set, work / "loop", controlBuf.get()); };
    ops.push_back(again);
    ops.push_back({"engine pack", [&] { return enginePack(engine, h, set, work / "e_qav.qav"); },
                   removing(work / "e_qav.qav")});
    ops.push_back({"engine restore", [&] { return engineRestore(engine, source, work / "restore"); },
                   removing(work / "restore")});
    if (!qavpack.empty())
      ops.push_back({"qavpack", [&] {
                       return spawn({qavpack, "pack", "-q", "-o", (work / "q_qav.qav").string(),
                                     set.dir.string()});
                     },
                     removing(work / "q_qav.qav")});
    if (!qavpack.empty() && !stub.empty() && peers)
      ops.push_back({"qavpack self", [&] {
                       return spawn({qavpack, "pack", "-q", "-k", "self", "--stub", stub, "-o",
                                     (work / "q_self.exe").string(), set.dir.string()});
                     },
                     removing(work / "q_self.exe")});
    if (haveTar && peers)
      ops.push_back({"tar", [&] {
                       return spawn({"tar", "cf", (work / "t.tar").string(), "-C", set.dir.string(), "."});
                     },
                     removing(work / "t.tar")});
    if (have7z && peers)
      ops.push_back({"7z -mx0", [&] {
                       return spawn({"7z", "a", "-mx0", "-bd", (work / "s.7z").string(), "."}, set.dir);
                     },
                     removing(work / "s.7z")});
    if (haveNsis && peers) {
      const sfs::path script = nsisScript(set, work);
      ops.push_back({"makensis (store)", [&, script] { return spawn({"makensis", "-V1", script.string()}); },
                     removing(work / (set.name + "_nsis.exe"))});
    }

    const auto times = qav::bench::runRounds(ops, runs, verbose, set.name);
    const auto of = [&](const std::string& name) -> const std::vector<double>* {
      for (size_t i = 0; i < ops.size(); ++i)
        if (ops[i].name == name) return &times[i];
      return nullptr;
    };
    const auto row = [&](std::vector<Row>& rows, const std::string& measured,
                         const std::string& baseline, const std::string& target) {
      if (of(measured) && of(baseline))
        rows.push_back({set.label, measured, baseline, *of(measured), *of(baseline), set.bytes,
                        set.files.size(), target});
    };
    const bool big = set.name == "big";
    row(engineRows, "loop (control)", "loop", "noise");
    row(engineRows, "engine pack", big ? "loop" : "cp", ">= 0.95");
    row(engineRows, "engine restore", big ? "loop" : "cp", ">= 0.95");
    row(engineRows, "engine pack", big ? "cp" : "loop", "");
    row(engineRows, "engine restore", big ? "cp" : "loop", "");
    row(peerRows, "qavpack", "cp", peers ? ">= 0.90" : "");
    row(peerRows, "qavpack self", "makensis (store)", ">= 5");
    for (const char* peer : {"tar", "7z -mx0", "makensis (store)", "qavpack self"})
      row(peerRows, peer, "cp", "");
    if (!csv.empty())
      for (size_t i = 0; i < ops.size(); ++i)
        if (ops[i].name.find("control") == std::string::npos)
          qav::bench::appendCsv(csv, set.name, "native " + ops[i].name, times[i], set.bytes,
                                set.files.size());
    removeTree(source);
  }
  removeTree(work);
  qav::bench::printRows(engineRows, "the core engines against cp -r and the 512 KiB copy loop (native)");
  if (!peerRows.empty())
    qav::bench::printRows(peerRows, "qavpack and the peers (native; each a program started per run)");
  return 0;
}
