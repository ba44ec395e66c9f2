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
#include <utility>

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

// Every path under `folder`, as a table names it ("\\" between parts), with
// whether it is a folder; links and other kinds count as neither.
inline void walk(const std::string& folder, const std::string& prefix,
                 std::set<std::pair<std::string, int>>& out) {
  for (const std::string& n : list(folder)) {
    struct stat st;
    if (lstat((folder + "/" + n).c_str(), &st) != 0) continue;
    const int kind = S_ISDIR(st.st_mode) ? 1 : S_ISREG(st.st_mode) ? 0 : 2;
    out.insert({prefix + n, kind});
    if (kind == 1) walk(folder + "/" + n, prefix + n + "\\", out);
  }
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
  std::set<std::pair<std::string, int>> written;
  walk(target, "", written);
  if (!opened) QAV_FUZZ_CHECK(written.empty());
  if (e.code == qav::EngineErrorCode::DataDamaged || e.code == qav::EngineErrorCode::DataNeedsMemory ||
      e.code == qav::EngineErrorCode::DataUnsupported)
    QAV_FUZZ_CHECK(written.empty());
  if (opened && e.ok()) {
    std::set<std::pair<std::string, int>> expected;
    for (const qav::ArchiveEntry& entry : header.entries)
      expected.insert({qav::toUtf8(entry.name), entry.folder ? 1 : 0});
    QAV_FUZZ_CHECK(written == expected);
    for (const qav::ArchiveEntry& entry : header.entries) {
      if (entry.folder) continue;
      std::string path = target + "/" + qav::toUtf8(entry.name);
      for (char& c : path)
        if (c == '\\') c = '/';
      struct stat st;
      QAV_FUZZ_CHECK(lstat(path.c_str(), &st) == 0);
      QAV_FUZZ_CHECK(S_ISREG(st.st_mode) && static_cast<uint64_t>(st.st_size) == entry.size);
    }
  }
  for (const auto& [path, kind] : written) QAV_FUZZ_CHECK(kind != 2);  // no link, no device
  removeTree(sandbox);
}

}  // namespace qav::fuzz
