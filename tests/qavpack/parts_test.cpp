// qavpack's parts as functions: the progress bar's line as the engine's events
// move it, the exit codes of a damaged uninstaller record, and pack with a
// file swapped between the listing and the reading.
#include <filesystem>
#include <fstream>
#include <functional>
#include <sstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "commands.h"
#include "exit_codes.h"
#include "progress_bar.h"

namespace {

using qavpack::BarCounts;
using qavpack::BarModel;
using qavpack::barLine;
using K = qav::ProgressEvent::Kind;

constexpr uint32_t kMiB = 1u << 20;

qav::ArchiveHeader threeFiles() {
  qav::ArchiveHeader h;
  h.entries = {{u"a.txt", 1, kMiB}, {u"empty.dat", 1 + kMiB, 0}, {u"b.bin", 1 + kMiB, 3 * kMiB}};
  return h;
}

qav::ProgressEvent fileEvent(K kind, uint32_t file, uint32_t chunk = 0) {
  static const std::u16string names[] = {u"a.txt", u"empty.dat", u"b.bin"};
  qav::ProgressEvent e;
  e.kind = kind;
  e.file = file;
  e.count = 3;
  e.name = &names[file - 1];
  e.chunk = chunk;
  return e;
}

qav::ProgressEvent coding(uint64_t in, uint64_t out) {
  qav::ProgressEvent e;
  e.kind = K::Coding;
  e.count = 3;
  e.bytesIn = in;
  e.bytesTotal = 4 * kMiB;
  e.bytesOut = out;
  return e;
}

struct Step {
  qav::ProgressEvent event;
  bool changes;
  std::string line;  // after the event
};

void play(bool followEncoder, const std::vector<Step>& steps,
          const qav::ArchiveHeader& header = threeFiles()) {
  BarModel model(header, followEncoder);
  for (size_t i = 0; i < steps.size(); ++i) {
    SCOPED_TRACE(i);
    EXPECT_EQ(model.take(steps[i].event), steps[i].changes);
    EXPECT_EQ(barLine(model.counts()), steps[i].line);
  }
}

// Stored: the bar follows the files' chunks as they are written; in a tree the
// same, as folders have no bytes and the engine numbers the files alone.
TEST(ProgressBar, StoredFollowsTheChunksWritten) {
  qav::ArchiveHeader tree = threeFiles();
  const qav::ArchiveEntry folder{u"dir", 0, 0, 0, 0, 0, true};
  tree.entries.insert(tree.entries.begin(), folder);
  tree.entries.insert(tree.entries.begin() + 2, folder);
  for (const qav::ArchiveHeader& h : {threeFiles(), tree}) {
    play(false,
         {
             {fileEvent(K::FileStart, 1), true, "  0% [                         ] 1/3 a.txt"},
             {fileEvent(K::ChunkStart, 1), false, "  0% [                         ] 1/3 a.txt"},
             {fileEvent(K::ChunkDone, 1, 0), true, " 12% [###                      ] 1/3 a.txt"},
             {fileEvent(K::FileDone, 1), true, " 25% [######                   ] 1/3 a.txt"},
             {fileEvent(K::FileStart, 3), true, " 25% [######                   ] 3/3 b.bin"},
             {fileEvent(K::ChunkDone, 3, 5), true, "100% [#########################] 3/3 b.bin"},
         },
         h);
  }
}

// Packing compressed: the reader hands the encoder whole files long before
// they are coded, so the bar and the file shown follow the bytes the encoder
// has taken, with the compressed size so far; the reader's events move nothing.
TEST(ProgressBar, CompressedPackFollowsTheEncoder) {
  const std::string start = "  0% [                         ] 0/3 ";
  play(true, {
      {fileEvent(K::FileStart, 1), false, start},
      {fileEvent(K::FileDone, 3), false, start},
      {coding(0, 0), true, "  0% [                         ] 1/3 0 KiB -> 0 KiB a.txt"},
      {coding(kMiB, 24 * 1024), true,
       " 25% [######                   ] 3/3 1.0 MiB -> 24 KiB b.bin"},  // past the empty file
      {coding(3 * kMiB / 2, 1536 * 1024), true,
       " 37% [#########                ] 3/3 1.5 MiB -> 1.5 MiB b.bin"},
      {fileEvent(K::FileDone, 3), false, " 37% [#########                ] 3/3 1.5 MiB -> 1.5 MiB b.bin"},
      {coding(4 * kMiB, 2 * kMiB), true, "100% [#########################] 3/3 4.0 MiB -> 2.0 MiB b.bin"},
  });
  // Stored (and every restore), an encoder's report would not be followed.
  BarModel stored(threeFiles(), false);
  EXPECT_FALSE(stored.take(coding(kMiB, 1)));
}

BarCounts counts(uint64_t done, uint64_t total, unsigned file, unsigned files, std::string name,
                 std::optional<uint64_t> written = std::nullopt) {
  BarCounts c;
  c.done = done;
  c.total = total;
  c.file = file;
  c.files = files;
  c.name = std::move(name);
  c.written = written;
  return c;
}

TEST(ProgressBar, LineOfEdgeCounts) {
  // Only empty files: the share of files done.
  EXPECT_EQ(barLine(counts(0, 0, 1, 2, "e")), " 50% [############             ] 1/2 e");
  // A long name keeps its end, where the file name is.
  EXPECT_EQ(barLine(counts(1, 2, 1, 1, std::string(30, 'x') + "-the-end-of-the-name.txt")),
            " 50% [############             ] 1/1 ...xxxxxxxxxxxxx-the-end-of-the-name.txt");
  // The encoder may report more than the table's total: never past 100%.
  EXPECT_EQ(barLine(counts(5, 4, 1, 1, "a", 3)), "100% [#########################] 1/1 0 KiB -> 0 KiB a");
}

// The marker names a record of ours: what its reader refuses is damage (5) or a
// record cut short (6), never "not a QAV container" (4).
TEST(ExitCodes, RefusedUninstallerRecordIsDamageOrTruncation) {
  using C = qav::RecordErrorCode;
  struct Case {
    C code;
    int exit;
  } cases[] = {
      {C::Truncated, qavpack::kTruncated}, {C::Oversized, qavpack::kDamaged},
      {C::Trailing, qavpack::kDamaged},    {C::BadFolder, qavpack::kDamaged},
      {C::BadName, qavpack::kDamaged},     {C::BadLevels, qavpack::kDamaged},
      {C::BadKind, qavpack::kDamaged},     {C::Format, qavpack::kNotArchive},
  };
  for (const Case& c : cases) {
    const qavpack::Failure f = qavpack::recordFailure({c.code, u"x"}, u"u.exe");
    EXPECT_EQ(f.code, c.exit) << static_cast<int>(c.code);
    EXPECT_EQ(f.message.rfind("u.exe: ", 0), 0u) << f.message;
  }
}

// A file of the folder swapped for a link (or another file) after the listing
// is not read: the link's target never reaches the container.
TEST(Pack, FileSwappedAfterTheListingIsRefused) {
  namespace fs = std::filesystem;
  const fs::path dir = fs::path(::testing::TempDir()) / "qavpack_swapped";
  const auto spit = [](const fs::path& p, const std::string& bytes) { std::ofstream(p) << bytes; };
  const auto link = [&](const fs::path& to) {
    return [to](const fs::path& f) {
      fs::remove(f);
      fs::create_symlink(to, f);
    };
  };
  const struct {
    const char* what;
    const char* packed;  // the argument, under dir
    std::function<void(const fs::path& file)> swap;
  } cases[] = {
      {"a link", "tree", link(dir / "secret")},
      {"a link to a folder", "tree", link(dir)},
      {"a link, the file named", "tree/a.txt", link(dir / "secret")},
      {"another file", "tree",
       [&](const fs::path& f) {
         spit(dir / "other", "SECRET");
         fs::rename(dir / "other", f);
       }},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    fs::remove_all(dir);
    fs::create_directories(dir / "tree");
    spit(dir / "secret", "SECRET");  // as long as a.txt: only its bytes differ
    spit(dir / "tree" / "a.txt", "inside");
    spit(dir / "tree" / "b.txt", "beside");
    qavpack::PackOptions o;
    o.files = {(dir / c.packed).string()};
    o.output = (dir / "out.qav").string();
    o.quiet = true;
    EXPECT_EQ(qavpack::pack(o, [&] { c.swap(dir / "tree" / "a.txt"); }), qavpack::kUsage);
    EXPECT_FALSE(fs::exists(dir / "out.qav"));
  }
  fs::remove_all(dir);
}

}  // namespace
