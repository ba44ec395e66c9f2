// Open and restore an archive through the native file system into a fresh
// folder. After each input: nothing was written outside that folder, a refused
// archive or damaged compressed data left nothing at all, and a restored
// archive left exactly its entries there with their sizes.
#pragma once
#include <dirent.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <set>
#include <string>

#include "archive.h"
#include "engine.h"
#include "fuzz_target.h"
#include "utf8.h"

namespace qav::fuzz {

// Names in a folder, without "." and "..".
inline std::set<std::string> list(const std::string& folder) {
  std::set<std::string> names;
  if (DIR* d = opendir(folder.c_str())) {
    while (dirent* e = readdir(d)) {
      const std::string n = e->d_name;
      if (n != "." && n != "..") names.insert(n);
    }
    closedir(d);
  }
  return names;
}

inline void removeTree(const std::string& path) {
  struct stat st;
  if (lstat(path.c_str(), &st) != 0) return;
  if (S_ISDIR(st.st_mode)) {
    for (const std::string& n : list(path)) removeTree(path + "/" + n);
    rmdir(path.c_str());
  } else {
    unlink(path.c_str());
  }
}


inline void restoreAndCheck(const uint8_t* data, size_t size) {
  // The sandbox holds the archive and the target folder, nothing else.
  const std::string sandbox = qav::fuzz::scratchFolder() + "/restore";
  removeTree(sandbox);
  QAV_FUZZ_CHECK(mkdir(sandbox.c_str(), 0700) == 0);
  const std::string archive = sandbox + "/a.qav", target = sandbox + "/out";
  QAV_FUZZ_CHECK(mkdir(target.c_str(), 0700) == 0);
  if (FILE* f = std::fopen(archive.c_str(), "wb")) {
    QAV_FUZZ_CHECK(size == 0 || std::fwrite(data, 1, size, f) == size);
    std::fclose(f);
  }

  qav::Engine engine;
  qav::ArchiveHeader header;
  qav::EngineError e =
      engine.openArchive(qav::platformFileSystem(), qav::fromUtf8(archive), 0, header);
  const bool opened = e.ok();
  // Both ways of meeting an existing name; the folder is fresh, so neither may
  // find one unless the table names a file twice.
  const auto mode = size % 2 ? qav::RestoreMode::Overwrite : qav::RestoreMode::MoveAside;
  if (opened) e = engine.restore(header, qav::fromUtf8(target + "/"), mode, 4096);

  QAV_FUZZ_CHECK((list(sandbox) == std::set<std::string>{"a.qav", "out"}));
  const std::set<std::string> written = list(target);
  if (!opened) QAV_FUZZ_CHECK(written.empty());
  if (e.code == qav::EngineErrorCode::DataDamaged || e.code == qav::EngineErrorCode::DataNeedsMemory ||
      e.code == qav::EngineErrorCode::DataUnsupported)
    QAV_FUZZ_CHECK(written.empty());
  if (opened && e.ok()) {
    std::set<std::string> names;
    for (const qav::ArchiveEntry& entry : header.entries) names.insert(qav::toUtf8(entry.name));
    QAV_FUZZ_CHECK(written == names);
    for (const qav::ArchiveEntry& entry : header.entries) {
      struct stat st;
      QAV_FUZZ_CHECK(lstat((target + "/" + qav::toUtf8(entry.name)).c_str(), &st) == 0);
      QAV_FUZZ_CHECK(S_ISREG(st.st_mode) && static_cast<uint64_t>(st.st_size) == entry.size);
    }
  }
  for (const std::string& n : written) {
    struct stat st;
    QAV_FUZZ_CHECK(lstat((target + "/" + n).c_str(), &st) == 0 && S_ISREG(st.st_mode));
  }
  removeTree(sandbox);
}

}  // namespace qav::fuzz
