// qavpack's command line as a build script might get it wrong: one argument a
// line. Every input must end in one of the documented exit codes, whatever
// the options. The command runs in a fresh folder of its own; arguments that
// could name anything outside it (a "/" or a leading "..") are dropped, so
// nothing but that folder is ever written.
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "fuzz_target.h"
#include "qavpack.h"

QAV_FUZZ_TARGET(qavpack_args) {
  std::vector<std::string> args = {"qavpack"};
  std::string arg;
  for (size_t i = 0; i <= size && args.size() < 24; ++i) {
    if (i < size && data[i] != '\n') {
      arg += static_cast<char>(data[i]);
      continue;
    }
    if (arg.find('/') == std::string::npos && arg.rfind("..", 0) != 0) args.push_back(arg);
    arg.clear();
  }

  namespace fs = std::filesystem;
  static const fs::path home = fs::path(qav::fuzz::scratchFolder()) / "qavpack";
  std::error_code ec;
  fs::remove_all(home, ec);
  fs::create_directories(home / "in", ec);
  // Something to pack: two small files beside each other.
  for (const char* name : {"in/a.txt", "in/b.exe"}) {
    FILE* f = std::fopen((home / name).c_str(), "wb");
    if (f) std::fputs("QAV", f), std::fclose(f);
  }
  const fs::path before = fs::current_path(ec);
  if (chdir(home.c_str()) != 0) return;
  const int code = qavpack::run(args);
  if (chdir(before.c_str()) != 0) std::abort();
  QAV_FUZZ_CHECK(code >= qavpack::kOk && code <= qavpack::kInterrupted);
  fs::remove_all(home, ec);
}
