/*
 * Keeps the list of fuzz targets that register during static initialization, sends failed checks
 * to a replaceable handler that by default prints and aborts, and makes one scratch folder per
 * process that is removed at exit. The registry is a function-local static, so registrations from
 * other files' initializers find it built whatever their order.
 */
#include "fuzz_target.h"

#include <ftw.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <unistd.h>
#include <vector>

namespace qav::fuzz {
namespace {

std::vector<Target>& registry() {
  static std::vector<Target> list;
  return list;
}

void abortOnFailure(const char* what, const char* file, int line) {
  std::fprintf(stderr, "%s:%d: broken: %s\n", file, line, what);
  std::abort();
}
FailureHandler failureHandler = abortOnFailure;

void removeScratch() {
  // FTW_DEPTH visits a folder's contents before the folder, so files go before their folders;
  // FTW_PHYS does not follow links.
  nftw(scratchFolder().c_str(),
       [](const char* path, const struct stat*, int, FTW*) { return ::remove(path); }, 16,
       FTW_DEPTH | FTW_PHYS);
}

}  // namespace

// The pointer stays valid only until the next registerTarget.
const Target* targets(size_t& count) {
  count = registry().size();
  return registry().data();
}

bool registerTarget(const char* name, TargetFn run) {
  registry().push_back({name, run});
  return true;
}

void check(bool ok, const char* what, const char* file, int line) {
  if (!ok) failureHandler(what, file, line);
}

void setFailureHandler(FailureHandler handler) {
  failureHandler = handler ? handler : abortOnFailure;
}

const std::string& scratchFolder() {
  static const std::string folder = [] {
    const char* tmp = std::getenv("TMPDIR");
    std::string pattern = std::string(tmp && *tmp ? tmp : "/tmp") + "/qav-fuzz-XXXXXX";
    // mkdtemp fills in the XXXXXX in place; a failure aborts directly, bypassing any installed
    // handler, and the removal is registered only once the folder exists.
    if (!mkdtemp(pattern.data())) abortOnFailure("mkdtemp", __FILE__, __LINE__);
    std::atexit(removeScratch);
    return pattern;
  }();
  return folder;
}

}  // namespace qav::fuzz
