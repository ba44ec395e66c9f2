// Replays every kept input of every fuzz target -- the seeds and each input
// that once crashed, hung or tripped a sanitizer -- as a plain unit test.
#include <gtest/gtest.h>

#include <dirent.h>

#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "fuzz_target.h"

namespace {

std::vector<std::string> filesIn(const std::string& folder) {
  std::vector<std::string> files;
  if (DIR* d = opendir(folder.c_str())) {
    while (dirent* e = readdir(d))
      if (e->d_name[0] != '.') files.push_back(folder + "/" + e->d_name);
    closedir(d);
  }
  return files;
}

void reportFailure(const char* what, const char* file, int line) {
  ADD_FAILURE_AT(file, line) << "broken: " << what;
}

TEST(FuzzReplay, KeptInputsKeepEveryTargetsProperties) {
  qav::fuzz::setFailureHandler(reportFailure);
  size_t count = 0;
  const qav::fuzz::Target* targets = qav::fuzz::targets(count);
  ASSERT_GE(count, 6u);
  size_t replayed = 0;
  for (size_t t = 0; t < count; ++t) {
    for (const char* kind : {"seeds", "regressions"}) {
      for (const std::string& path :
           filesIn(std::string(QAV_FUZZ_DIR) + "/" + kind + "/" + targets[t].name)) {
        SCOPED_TRACE(path);
        std::ifstream in(path, std::ios::binary);
        const std::string bytes((std::istreambuf_iterator<char>(in)), {});
        targets[t].run(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size());
        ++replayed;
      }
    }
  }
  EXPECT_GT(replayed, 0u);
}

}  // namespace
