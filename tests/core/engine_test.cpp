/*
 * Tests qav::Engine's packing, archive opening, restoring and data checking, first against FakeFs,
 * an in-memory file system that can be told to fail at set points, and then against the platform's
 * own file system. Most tests follow one path: prepare writes the source files and builds the
 * header, pack writes the archive, openArchive reads the header back, and restore writes the files
 * into a target folder. Each test then compares the bytes, the times, the names left in the folder
 * and the number of open handles. Recorder keeps the progress events, which progressSteps and
 * ProgressBacklog turn into window updates. Compressed tests plug in makeXzCompressor, and tree
 * tests add folder entries.
 */
#include "engine.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <memory>
#include <set>

#include "test_data.h"
#include "utf8.h"
#include "version.h"

namespace {

using qav::ArchiveEntry;
using qav::ArchiveHeader;
using qav::EngineError;
using qav::FileHandle;
using qav::FsResult;
using Code = qav::EngineErrorCode;
using Kind = qav::ProgressEvent::Kind;
using Target = qav::ProgressStep::Target;

}  // namespace

namespace qav {
// Lets gtest print a ProgressStep in failure messages: the target as its integer value, the text
// converted to UTF-8, then the percent.
void PrintTo(const ProgressStep& s, std::ostream* os) {
  *os << "{" << static_cast<int>(s.target) << ", \"" << toUtf8(s.text) << "\", " << s.percent
      << "}";
}
}  // namespace qav

namespace {

// ---- An in-memory file system that can fail on demand -------------------------

class FakeFs final : public qav::PathFileSystem {
 public:
  // One file's bytes and metadata. Every name linked to a node shares it, and so does every open
  // handle.
  struct Node {
    // The file's whole content. Reads and writes go straight into this string.
    std::string data;
    // A hidden node is reported absent by exists, and create refuses to replace it.
    bool hidden = false;
    // Set only by setTimes, so the restore tests can check which times the engine wrote.
    uint64_t creation = 0, access = 0, write = 0;
    // Handed out by put in increasing order starting at 1. Names linked to one node share the id,
    // which is what fileId reports.
    uint64_t id = 0;
  };
  // Path to node. Several paths may point at one node (see link). An open handle holds its own
  // shared_ptr, so the bytes outlive a remove or rename of the name.
  std::map<std::u16string, std::shared_ptr<Node>> files;

  // Faults.
  int diskFullOnWrite = 0;   // the n-th write call (from 1) finds the disk full
  bool createFails = false;  // every create is refused
  bool renameFails = false;  // every rename is refused
  std::u16string openFails;  // openRead of this path is refused
  std::u16string readFails;  // reads of this path fail from readFailsAt on
  // With the default 0, every read of readFails that asks for at least one byte fails, because pos
  // + n is then above 0.
  uint64_t readFailsAt = 0;
  std::u16string shrinksWhenOpened;  // loses its second half right after it is opened

  // Raised by open and lowered by close. Tests expect 0 at the end, which shows that every handle
  // was closed, on failure paths too.
  int openHandles = 0;
  // Counts every write call, the refused one included, and is counted before diskFullOnWrite is
  // compared. So diskFullOnWrite 0 never matches.
  int writes = 0;
  // Sizes of the successful writes only, in order. The Pack test uses them to check that output
  // goes out in whole chunks.
  std::vector<size_t> writeSizes;
  // Counted before renameFails is checked, so refused renames count too.
  int renames = 0;

  // Always makes a fresh node with a new id and binds the path to it. Any other name linked to the
  // old node keeps the old bytes.
  void put(const std::u16string& path, std::string data, bool hidden = false) {
    auto node = std::make_shared<Node>();
    node->data = std::move(data);
    node->hidden = hidden;
    node->id = ++nextId_;
    files[path] = node;
  }
  // A second name for an existing file (a hard link).
  void link(const std::u16string& path, const std::u16string& existing) {
    // files.at throws if `existing` is not there, so a test can only link to a file it has already
    // put.
    files[path] = files.at(existing);
  }
  // Returns a pointer into the node's string, or nullptr when no file has that name. Tests compare
  // against nullptr to assert that a file is gone.
  const std::string* data(const std::u16string& path) const {
    auto it = files.find(path);
    return it == files.end() ? nullptr : &it->second->data;
  }
  // Only file paths: folders and links kept in `others` are not listed.
  std::set<std::u16string> names() const {
    std::set<std::u16string> out;
    for (const auto& f : files) out.insert(f.first);
    return out;
  }

  // openFails is checked before existence, so that path is refused even when it is absent. The
  // size is taken before any shrinking, so the engine expects twice the bytes it can then read.
  FsResult openRead(const std::u16string& path, FileHandle& file, uint64_t& size) override {
    if (path == openFails) return FsResult::AccessDenied;
    auto it = files.find(path);
    if (it == files.end()) return FsResult::NotFound;
    size = it->second->data.size();
    // Integer halving: a 70000-byte file is left with 35000 bytes, while the reported size stays
    // 70000.
    if (path == shrinksWhenOpened) it->second->data.resize(it->second->data.size() / 2);
    file = open(it->second, path, false);
    return FsResult::Ok;
  }
  // Offsets past the end are accepted; a later read then returns 0 bytes.
  FsResult seek(FileHandle file, uint64_t offset) override {
    handle(file).pos = offset;
    return FsResult::Ok;
  }
  // Fills at most n bytes from the handle's position and moves it forward. A short read at the end
  // of the file still returns Ok with a smaller `got`.
  FsResult read(FileHandle file, void* dst, size_t n, size_t& got) override {
    Open& f = handle(file);
    got = 0;
    // Fails whenever the requested range would reach past readFailsAt, even if its first bytes lie
    // before it. For example, with readFailsAt 100, pos 90 and n 20, the sum 110 is over 100, so
    // the read fails.
    if (f.path == readFails && f.pos + n > readFailsAt) return FsResult::Failed;
    const std::string& d = f.node->data;
    if (f.pos < d.size()) got = std::min(n, static_cast<size_t>(d.size() - f.pos));
    std::memcpy(dst, d.data() + f.pos, got);
    f.pos += got;
    return FsResult::Ok;
  }
  // Checks in this order: every create refused, an existing name in Exclusive mode, then an
  // existing hidden file. Otherwise put binds the name to a new empty node, which truncates by
  // replacement: handles and links on the old node keep the old bytes.
  FsResult create(const std::u16string& path, qav::CreateMode mode, FileHandle& file) override {
    if (createFails) return FsResult::AccessDenied;
    auto it = files.find(path);
    if (it != files.end() && mode == qav::CreateMode::Exclusive) return FsResult::Exists;
    // An existing hidden file is refused even in truncating mode. This is what forces the engine
    // to move a hidden file aside instead of writing over it.
    if (it != files.end() && it->second->hidden) return FsResult::AccessDenied;  // as Win32 does
    put(path, "");
    file = open(files[path], path, true);
    return FsResult::Ok;
  }
  // Appends to the node. The EXPECT fails the test if the engine writes through a handle opened
  // for reading.
  FsResult write(FileHandle file, const void* src, size_t n) override {
    Open& f = handle(file);
    EXPECT_TRUE(f.writable);
    // The call that finds the disk full appends nothing and records no size.
    if (++writes == diskFullOnWrite) return FsResult::DiskFull;
    writeSizes.push_back(n);
    f.node->data.append(static_cast<const char*>(src), n);
    return FsResult::Ok;
  }
  // Times go on the node, so every name linked to it sees them.
  FsResult setTimes(FileHandle file, uint64_t c, uint64_t a, uint64_t w) override {
    Node& node = *handle(file).node;
    node.creation = c;
    node.access = a;
    node.write = w;
    return FsResult::Ok;
  }
  // Frees the per-handle state created by open and lowers the count.
  FsResult close(FileHandle file) override {
    delete &handle(file);
    --openHandles;
    return FsResult::Ok;
  }
  // Erases only this name; an open handle or a linked name keeps the node alive.
  FsResult remove(const std::u16string& path) override {
    return files.erase(path) ? FsResult::Ok : FsResult::NotFound;
  }
  // Moves the node pointer to the new name, so the file keeps its id. Without `replace`, an
  // existing target is refused, even a hidden one that exists reports as absent.
  FsResult rename(const std::u16string& from, const std::u16string& to, bool replace) override {
    ++renames;
    if (renameFails) return FsResult::AccessDenied;
    if (!files.count(from)) return FsResult::NotFound;
    if (files.count(to) && !replace) return FsResult::Exists;
    auto node = files[from];
    files.erase(from);
    files[to] = node;
    return FsResult::Ok;
  }
  // Hidden files count as absent here, so a name held by a hidden file looks free. Only a rename
  // without replace reveals that it is taken.
  bool exists(const std::u16string& path) override {
    auto it = files.find(path);
    return it != files.end() && !it->second->hidden;
  }
  // The first part of the id is the same for every file and the second is the node's id, so two
  // names for one node compare equal.
  bool fileId(const std::u16string& path, qav::FileId& id) override {
    auto it = files.find(path);
    if (it == files.end()) return false;
    id = {1, it->second->id};
    return true;
  }
  // Folders and links by path; files are the map above.
  std::map<std::u16string, qav::PathKind> others;
  qav::PathKind kind(const std::u16string& path) override {
    if (files.count(path)) return qav::PathKind::File;
    auto it = others.find(path);
    return it == others.end() ? qav::PathKind::None : it->second;
  }
  // Refuses any path already known as a file, folder or link.
  FsResult makeFolder(const std::u16string& path) override {
    if (kind(path) != qav::PathKind::None) return FsResult::Exists;
    others[path] = qav::PathKind::Folder;
    return FsResult::Ok;
  }
  // Refuses while any file path starts with this path followed by a backslash. Only
  // backslash-separated names count as children, and subfolders in `others` are not checked.
  FsResult removeFolder(const std::u16string& path) override {
    for (const auto& f : files)
      if (f.first.rfind(path + u"\\", 0) == 0) return FsResult::Exists;
    return others.erase(path) ? FsResult::Ok : FsResult::NotFound;
  }

 private:
  // The per-handle state that a FileHandle points to: the node, the path (used for the openFails
  // and readFails checks), whether writing is allowed, and the read position.
  struct Open {
    std::shared_ptr<Node> node;
    std::u16string path;
    bool writable;
    uint64_t pos = 0;
  };
  // Allocates the handle. It stays allocated until close deletes it, and openHandles tracks how
  // many are live.
  FileHandle open(std::shared_ptr<Node> node, const std::u16string& path, bool writable) {
    ++openHandles;
    return new Open{std::move(node), path, writable};
  }
  // Turns a FileHandle back into its Open without checking it, so only handles returned by open
  // may be passed in.
  static Open& handle(FileHandle file) { return *static_cast<Open*>(file); }
  uint64_t nextId_ = 0;
};

// ---- Helpers ------------------------------------------------------------------------

std::string pattern(size_t size, int seed) {
  // Makes deterministic bytes, and different seeds give different contents. For example, seed 3
  // gives (0 + 21) >> 2 = 5 at i 0 and (131 + 21) >> 2 = 38 at i 1, each cut to a char.
  std::string s(size, '\0');
  for (size_t i = 0; i < size; ++i) s[i] = static_cast<char>((i * 131 + seed * 7) >> 2);
  return s;
}

// A source file: its name under the folder, its bytes, and the access and write times stored in
// its entry. Restore sets the creation time from the access time.
struct Source {
  std::u16string name;
  std::string data;
  uint64_t access, write;
};

// Puts the files under `folder` and returns the header describing them.
ArchiveHeader prepare(FakeFs& fs, const std::u16string& folder, const std::vector<Source>& files) {
  // Starts from the shared test header, then adds one entry per source in the given order. That
  // order is also the order of the data in the archive.
  ArchiveHeader h = qav::testdata::qavHeader();
  for (const Source& s : files) {
    fs.put(folder + s.name, s.data);
    EXPECT_TRUE(qav::appendEntry(h.entries, s.name, s.data.size(), s.access, s.write).ok());
  }
  return h;
}

// kStubSize bytes with seed 99. For executable outputs, only the first kArchiveOffset bytes of it
// are expected in front of the archive.
std::string stubImage() { return pattern(qav::kStubSize, 99); }

// What an archive of these files must hold, from the core writer alone.
std::string expectedArchive(const ArchiveHeader& h, const std::vector<Source>& files) {
  // The record written by writeHeader, then every file's bytes back to back in entry order, with
  // nothing between them. Empty files add nothing.
  qav::StringOutStream out;
  EXPECT_TRUE(qav::writeHeader(out, h).ok());
  for (const Source& s : files) out.str() += s.data;
  return out.str();
}

// Records events as short texts, and can cancel at the n-th yield.
struct Recorder : qav::Progress {
  std::vector<std::string> log;
  std::vector<qav::ProgressEvent> events;
  int cancelAtYield = 0;
  int yields = 0;

  // Logs each call. It returns false exactly at call number cancelAtYield, which the engine takes
  // as cancelling. With 0 it never cancels, since the count is already 1 at the first check.
  bool yield() override {
    log.push_back("yield");
    return ++yields != cancelAtYield;
  }
  void event(const qav::ProgressEvent& e) override {
    events.push_back(e);
    // Begin and Finished events may carry no name, so a null name is logged as empty.
    const std::string name = e.name ? qav::toUtf8(*e.name) : "";
    const std::string kn = std::to_string(e.file) + "/" + std::to_string(e.count);
    switch (e.kind) {
      case Kind::Begin: log.push_back("begin " + std::to_string(e.count)); break;
      case Kind::FileStart: log.push_back("start " + kn + " " + name); break;
      case Kind::ChunkStart:
        log.push_back("chunk " + std::to_string(e.chunk) + "/" + std::to_string(e.blocks));
        break;
      case Kind::ChunkDone: log.push_back("copied " + kn + " " + name); break;
      case Kind::FileDone: log.push_back("done " + kn + " " + name); break;
      case Kind::Finished: log.push_back("finished " + std::to_string(e.count)); break;
      case Kind::Coding: log.push_back("coding " + std::to_string(e.bytesIn)); break;
    }
  }
  // The window's updates for everything recorded (names must still be alive).
  std::vector<qav::ProgressStep> steps(qav::ProgressView view) const {
    std::vector<qav::ProgressStep> all;
    for (const auto& e : events)
      for (auto& s : qav::progressSteps(view, e)) all.push_back(s);
    return all;
  }
};

// Covers a short file, an empty file with a non-ASCII name, and a 70000-byte file whose copy
// crosses the 65536 and 4096-byte chunk sizes the tests use.
const std::vector<Source> kThree = {
    {u"a.txt", "abc", 0x01D0000000000001, 0x01D0000000000002},
    {u"空白.dat", "", 0x01D0000000000003, 0x01D0000000000004},
    {u"c.bin", pattern(70000, 3), 0x01D0000000000005, 0x01D0000000000006},
};

// ---- Pack -----------------------------------------------------------------------------

TEST(Pack, WritesExactlyTheCoreRecordAndDataWithTheStubInFrontForExe) {
  // Also with a chunk smaller than the stub and than a file, whose copy then
  // crosses chunk ends: the output still goes out in whole chunks.
  for (const uint32_t chunk : {qav::kChunkBytes, 4096u})
    for (const std::u16string out : {u"dst/x_qav.qav", u"dst/x_SETUP.EXE"}) {
      // Every pair of chunk size and output name runs on a fresh FakeFs.
      SCOPED_TRACE(qav::toUtf8(out) + " in chunks of " + std::to_string(chunk));
      FakeFs fs;
      const ArchiveHeader h = prepare(fs, u"src/", kThree);
      // The old output is longer than nothing, so getting exactly the archive back shows the file
      // was replaced, not written over in place.
      fs.put(out, "previous output, longer than nothing");
      qav::Engine engine;
      ASSERT_TRUE(engine.pack(fs, h, u"src/", out, stubImage(), chunk).ok());

      std::string expected = expectedArchive(h, kThree);
      // Only executable names get the stub in front, cut to kArchiveOffset bytes; a .qav output is
      // the bare archive.
      if (qav::isExecutableName(out)) expected = stubImage().substr(0, qav::kArchiveOffset) + expected;
      EXPECT_EQ(*fs.data(out), expected);
      // Three sources plus the output. A fourth name here would be a temporary file left behind.
      EXPECT_EQ(fs.names().size(), 4u);  // the sources and the output: no temporary file
      EXPECT_EQ(fs.openHandles, 0);
      // Every write but the last fills a chunk, so each starts at a multiple of it.
      ASSERT_FALSE(fs.writeSizes.empty());
      for (size_t i = 0; i + 1 < fs.writeSizes.size(); ++i) EXPECT_EQ(fs.writeSizes[i], chunk);
      // The last write holds the rest of the data, between 1 and chunk bytes. For example, 8193
      // bytes in chunks of 4096 end with a 1-byte write, and 8192 bytes end with a full 4096-byte
      // write, not 0.
      EXPECT_EQ(fs.writeSizes.back(), (expected.size() - 1) % chunk + 1);
    }
}

TEST(Pack, ReportsChunksFilesAndTheEndInOrder) {
  FakeFs fs;
  const std::vector<Source> files = {{u"one.bin", pattern(524288, 1), 1, 2},
                                     {u"two.bin", pattern(524289, 2), 3, 4},
                                     {u"zero", "", 5, 6}};
  const ArchiveHeader h = prepare(fs, u"", files);
  Recorder rec;
  qav::Engine engine;
  // No stub image for a .qav output, and the default chunk size.
  ASSERT_TRUE(engine.pack(fs, h, u"", u"out.qav", {}, qav::kChunkBytes, &rec).ok());
  // A yield comes before every file and every chunk. Going by this log, 524288 bytes fill one
  // chunk and one byte more needs two. The empty file gets a start and a done but no chunk and no
  // yield between them.
  const std::vector<std::string> expected = {"yield",     "start 1/3 one.bin",  "yield",
                                             "chunk 0/1", "copied 1/3 one.bin", "done 1/3 one.bin",
                                             "yield",     "start 2/3 two.bin",  "yield",
                                             "chunk 0/2", "copied 2/3 two.bin", "yield",
                                             "chunk 1/2", "copied 2/3 two.bin", "done 2/3 two.bin",
                                             "yield",     "start 3/3 zero",     "done 3/3 zero",
                                             "finished 3"};
  EXPECT_EQ(rec.log, expected);
  EXPECT_EQ(*fs.data(u"out.qav"), expectedArchive(h, files));
}

TEST(Pack, WindowCaptionsAndBarsFollowTheEvents) {
  FakeFs fs;
  const ArchiveHeader h = prepare(fs, u"", {{u"a.txt", "abc", 1, 2}, {u"空白.dat", "", 3, 4}});
  Recorder rec;
  qav::Engine engine;
  ASSERT_TRUE(engine.pack(fs, h, u"", u"out.qav", {}, qav::kChunkBytes, &rec).ok());
  // The overall bar is the file number over the count: after file 1 of 2 it reads 50. The empty
  // file gets no file bar and no numbered caption. Finished fills both bars and sets the closing
  // caption.
  const std::vector<qav::ProgressStep> expected = {
      {Target::Label2, u"正在處理第 1 個檔案..", 0},
      {Target::FileBar, {}, 100},
      {Target::Label1, u"加入檔案(1/2)：a.txt", 0},
      {Target::Label1, u"加入檔案：a.txt", 0},
      {Target::TotalBar, {}, 50},
      {Target::Label2, u"正在處理第 2 個檔案..", 0},
      {Target::Label1, u"加入檔案：空白.dat", 0},
      {Target::TotalBar, {}, 100},
      {Target::FileBar, {}, 100},
      {Target::TotalBar, {}, 100},
      {Target::Label1, u"作業完成！共加入了 2 個檔案。", 0},
  };
  EXPECT_EQ(rec.steps(qav::ProgressView::Pack), expected);
}

// A window that shows the backlog at any pace ends up showing what it would
// have shown with every step applied, after every take() as well as at the end.
TEST(ProgressBacklog, LeavesEveryTargetAsAllTheStepsWould) {
  // The first file's size, twice 524288 plus 5 bytes, spreads it over three chunks. The empty file
  // gives a step-less stretch.
  FakeFs fs;
  const std::vector<Source> files = {{u"one.bin", pattern(524288 * 2 + 5, 1), 1, 2},
                                     {u"空白.dat", "", 3, 4},
                                     {u"two.txt", "two", 5, 6}};
  const ArchiveHeader h = prepare(fs, u"", files);
  Recorder packing, restoring;
  qav::Engine engine;
  ASSERT_TRUE(engine.pack(fs, h, u"", u"out.qav", {}, qav::kChunkBytes, &packing).ok());
  ArchiveHeader read;
  ASSERT_TRUE(engine.openArchive(fs, u"out.qav", 0, read).ok());
  // Restores from the archive just packed, recording the restore events.
  ASSERT_TRUE(
      engine.restore(read, u"t/", qav::RestoreMode::MoveAside, qav::kChunkBytes, &restoring).ok());
  Recorder compressing;
  ArchiveHeader zh = h;
  // A compressed pack of the same files with a 65536-byte chunk gives the PackCompressed view its
  // encoder events.
  zh.compressed = true;
  engine.compressor = qav::makeXzCompressor;
  ASSERT_TRUE(engine.pack(fs, zh, u"", u"out.exe", stubImage(), 65536, &compressing).ok());

  using Display = std::map<Target, std::pair<std::u16string, double>>;
  // Replays steps onto a display that keeps only the last text and percent per target.
  const auto apply = [](Display& d, const std::vector<qav::ProgressStep>& steps) {
    for (const auto& s : steps) d[s.target] = {s.text, s.percent};
  };
  // The single restore recording is checked under both the Restore and the Extract view.
  for (const auto& [rec, view] : {std::pair{&packing, qav::ProgressView::Pack},
                                  std::pair{&compressing, qav::ProgressView::PackCompressed},
                                  std::pair{&restoring, qav::ProgressView::Restore},
                                  std::pair{&restoring, qav::ProgressView::Extract}}) {
    // Takes the backlog after every n events; 1000 exceeds the number of events, so there is only
    // one take, at the end.
    for (size_t every : {1, 2, 3, 7, 1000}) {
      SCOPED_TRACE(every);
      Display all, shown;
      qav::ProgressBacklog backlog;
      for (size_t i = 0; i < rec->events.size(); ++i) {
        apply(all, qav::progressSteps(view, rec->events[i]));
        backlog.add(rec->events[i]);
        // The last event always triggers a take, so every run ends with the backlog drained.
        if ((i + 1) % every == 0 || i + 1 == rec->events.size()) {
          apply(shown, backlog.take(view));
          EXPECT_TRUE(backlog.empty());
          // The backlog may drop steps that a later one overrides, but after each take every
          // target must show what applying all steps would.
          EXPECT_EQ(shown, all) << "after event " << i;
        }
      }
    }
  }
}

// Every failure names its file, leaves the previous output as it was, and
// leaves nothing else behind.
TEST(Pack, FailuresKeepThePreviousOutputAndLeaveNoTemporaryFile) {
  // One packing failure: a setup that breaks the file system, the output path to pack into, and
  // the expected error code and named path.
  struct Case {
    const char* what;
    std::function<void(FakeFs&)> fault;
    std::u16string output;
    Code code;
    std::u16string subject;
  };
  const std::u16string out = u"dst/x.qav";
  // Which path the error names depends on the case: the output for create, write and rename
  // failures, and the source for open, read and size failures.
  const std::vector<Case> cases = {
      {"output cannot be created", [](FakeFs& fs) { fs.createFails = true; }, out,
       Code::OutputFailed, out},
      {"source cannot be opened", [](FakeFs& fs) { fs.openFails = u"src/c.bin"; }, out,
       Code::SourceOpenFailed, u"src/c.bin"},
      {"source vanished", [](FakeFs& fs) { fs.files.erase(u"src/c.bin"); }, out,
       Code::SourceMissing, u"src/c.bin"},
      {"source grew", [](FakeFs& fs) { fs.files[u"src/a.txt"]->data += "d"; }, out,
       Code::SourceChanged, u"src/a.txt"},
      {"source shrank while read", [](FakeFs& fs) { fs.shrinksWhenOpened = u"src/c.bin"; }, out,
       Code::SourceChanged, u"src/c.bin"},
      {"read error", [](FakeFs& fs) { fs.readFails = u"src/c.bin"; }, out, Code::ReadFailed,
       u"src/c.bin"},
      {"disk full", [](FakeFs& fs) { fs.diskFullOnWrite = 1; }, out, Code::DiskFull, out},
      {"output cannot be replaced", [](FakeFs& fs) { fs.renameFails = true; }, out,
       Code::ReplaceFailed, out},
      {"output is a source", [](FakeFs&) {}, u"src/c.bin", Code::OutputIsSource, u"src/c.bin"},
      {"output is a source by another name",
       [](FakeFs& fs) { fs.link(u"dst/x.qav", u"src/a.txt"); }, out, Code::OutputIsSource, out},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    FakeFs fs;
    const ArchiveHeader h = prepare(fs, u"src/", kThree);
    // Puts an old output before the failure is set up, so every case can check that it was left as
    // it was.
    if (!fs.files.count(out)) fs.put(out, "OLD");
    c.fault(fs);
    std::map<std::u16string, std::string> before;
    // Snapshot of every file's bytes. After the pack the whole map must match, which catches both
    // changes and leftover names.
    for (const auto& f : fs.files) before[f.first] = f.second->data;

    qav::Engine engine;
    // No stub and default chunk size; the output name has no executable ending.
    const EngineError e = engine.pack(fs, h, u"src/", c.output, {});
    EXPECT_EQ(e.code, c.code);
    EXPECT_EQ(e.subject, c.subject);
    // The error is marked as coming from packing.
    EXPECT_TRUE(e.packing);
    // The user-facing text must contain the path the error names.
    EXPECT_NE(qav::describeEngineError(e).find(c.subject), std::u16string::npos);
    std::map<std::u16string, std::string> after;
    for (const auto& f : fs.files) after[f.first] = f.second->data;
    // That file is excluded from the comparison, because openRead itself halved it.
    if (std::string(c.what) == "source shrank while read")
      after.erase(u"src/c.bin"), before.erase(u"src/c.bin");  // the fault itself changed it
    EXPECT_EQ(after, before);
    EXPECT_EQ(fs.openHandles, 0);
  }
}

TEST(Pack, RefusalsAndCancellingLeaveTheFolderAsItWas) {
  FakeFs fs;
  ArchiveHeader h = prepare(fs, u"", kThree);
  const auto before = fs.names();
  qav::Engine engine;

  ArchiveHeader bad = h;
  // A name that climbs out of the folder. The header writer refuses it, and the engine passes that
  // refusal on as a Header error with the entry's name.
  bad.entries[1].name = u"..\\up.txt";  // the core writer refuses it
  EngineError e = engine.pack(fs, bad, u"", u"out.qav", {});
  EXPECT_EQ(e.code, Code::Header);
  EXPECT_EQ(e.archive.code, qav::ArchiveErrorCode::BadFileName);
  EXPECT_EQ(e.archive.subject, u"..\\up.txt");

  // 100 bytes are too few to be a stub image.
  e = engine.pack(fs, h, u"", u"out.exe", std::string(100, 'x'));
  EXPECT_EQ(e.code, Code::BadStubImage);
  // Bytes behind the image's sections: the readers would find no archive there.
  e = engine.pack(fs, h, u"", u"out.exe", qav::testdata::peImage(1024) + std::string(1, '\0'));
  EXPECT_EQ(e.code, Code::BadStubImage);

  // A table whose folder is not listed before its file: refused for that,
  // compressed too, before any encoder is set up or any file is looked at.
  ArchiveHeader orphan = qav::testdata::qavHeader();
  // A file under dir with no folder entry for dir before it.
  orphan.entries = {{u"a", 0, 1, 0, 0, 0}, {u"dir\\b", 0, 0, 0, 0, 0}};
  for (const bool compressed : {false, true}) {
    orphan.compressed = compressed;
    e = engine.pack(fs, orphan, u"", u"out.qav", {});
    EXPECT_EQ(e.code, Code::Header);
    EXPECT_EQ(e.archive.code, qav::ArchiveErrorCode::BadTree);
    EXPECT_EQ(e.archive.subject, u"dir\\b");
  }

  Recorder cancel;
  // Cancels at the fourth yield. The earlier refusals and this cancel must all leave the folder's
  // names as they were.
  cancel.cancelAtYield = 4;
  e = engine.pack(fs, h, u"", u"out.qav", {}, qav::kChunkBytes, &cancel);
  EXPECT_EQ(e.code, Code::Cancelled);
  EXPECT_EQ(fs.names(), before);
}

// ---- Moving aside --------------------------------------------------------------

TEST(FixFname, OldNames) {
  const struct {
    std::u16string name;
    uint32_t i;
    std::u16string expected;
  } cases[] = {
      {u"report.doc", 2, u"report(old-2).doc"}, {u"data.txt.txt", 1, u"data(old-1).txt"},
      {u"readme", 1, u"readme(old-1)"},         {u"a.b.c", 12, u"a.b(old-12).c"},
      {u".profile", 1, u"(old-1).profile"},
  };
  for (const auto& c : cases) EXPECT_EQ(qav::oldFileName(c.name, c.i), c.expected);
}

TEST(FixFname, TakesTheFirstFreeNumberAndNeverReplaces) {
  FakeFs fs;
  fs.put(u"t/report.doc", "current");
  fs.put(u"t/report(old-1).doc", "first");
  // exists reports this hidden name as absent, yet a rename without replace refuses it, so it has
  // to be skipped and kept.
  fs.put(u"t/report(old-2).doc", "hidden", true);  // not seen by the test, kept all the same
  std::u16string movedTo;
  FileHandle t = nullptr;
  ASSERT_EQ(fs.openFolder(nullptr, u"t/", t), FsResult::Ok);
  // Moves report.doc to the first old name that a rename will accept, and reports that name
  // through movedTo. Here numbers 1 and 2 are taken, so 3 is used.
  EXPECT_EQ(qav::FixFname(fs, t, u"report.doc", &movedTo), FsResult::Ok);
  fs.closeFolder(t);
  EXPECT_EQ(movedTo, u"report(old-3).doc");
  EXPECT_EQ(*fs.data(u"t/report(old-3).doc"), "current");
  EXPECT_EQ(*fs.data(u"t/report(old-1).doc"), "first");
  EXPECT_EQ(*fs.data(u"t/report(old-2).doc"), "hidden");
  EXPECT_EQ(fs.data(u"t/report.doc"), nullptr);
}

// ---- Restore ------------------------------------------------------------------------

// An archive of kThree at `path`, with `offset` bytes of stub image in front.
ArchiveHeader makeArchive(FakeFs& fs, const std::u16string& path) {
  // Packs in a separate FakeFs and copies only the archive into fs, so fs holds no source files.
  FakeFs src;
  const ArchiveHeader h = prepare(src, u"", kThree);
  qav::Engine engine;
  // The stub image goes in front only when the path has an executable ending.
  EXPECT_TRUE(engine.pack(src, h, u"", path, stubImage()).ok());
  // Copies the archive's bytes into the target file system.
  fs.put(path, *src.data(path));
  return h;
}

TEST(Restore, RoundTripWithTimesAndAnEmptyFileFromBothContainers) {
  for (const std::u16string archive : {u"p/x_qav.qav", u"p/x_self.Exe"}) {
    SCOPED_TRACE(qav::toUtf8(archive));
    FakeFs fs;
    const ArchiveHeader packed = makeArchive(fs, archive);
    qav::Engine engine;
    ArchiveHeader h;
    // archiveOffset gives where the record starts in the container, so one call serves both the
    // .qav and the .Exe path.
    ASSERT_TRUE(engine.openArchive(fs, archive, qav::archiveOffset(fs, archive), h).ok());
    // The header read back must match the one packed, entry for entry.
    EXPECT_EQ(h, packed);
    ASSERT_TRUE(engine.restore(h, u"t/", qav::RestoreMode::MoveAside).ok());
    for (const Source& s : kThree) {
      const FakeFs::Node& n = *fs.files.at(u"t/" + s.name);
      EXPECT_EQ(n.data, s.data);
      // Restored files get the entry's access time as creation time too.
      EXPECT_EQ(n.creation, s.access);
      EXPECT_EQ(n.access, s.access);
      EXPECT_EQ(n.write, s.write);
    }
    EXPECT_EQ(fs.openHandles, 0);
  }
}

TEST(Restore, MovesExistingFilesAsideOrOverwritesThem) {
  FakeFs fs;
  makeArchive(fs, u"x.qav");
  // a(old-1).txt is taken, so the current a.txt has to go to old-2.
  fs.put(u"t/a.txt", "an older and longer a.txt");
  fs.put(u"t/a(old-1).txt", "older still");
  qav::Engine engine;
  ArchiveHeader h;
  ASSERT_TRUE(engine.openArchive(fs, u"x.qav", 0, h).ok());
  ASSERT_TRUE(engine.restore(h, u"t/", qav::RestoreMode::MoveAside).ok());
  EXPECT_EQ(*fs.data(u"t/a.txt"), "abc");
  EXPECT_EQ(*fs.data(u"t/a(old-2).txt"), "an older and longer a.txt");
  EXPECT_EQ(*fs.data(u"t/a(old-1).txt"), "older still");

  // A hidden file cannot be opened for writing: it is moved aside like any other.
  fs.put(u"h/a.txt", "hidden a.txt", true);
  ASSERT_TRUE(engine.openArchive(fs, u"x.qav", 0, h).ok());
  ASSERT_TRUE(engine.restore(h, u"h/", qav::RestoreMode::MoveAside).ok());
  EXPECT_EQ(*fs.data(u"h/a.txt"), "abc");
  EXPECT_EQ(*fs.data(u"h/a(old-1).txt"), "hidden a.txt");

  fs.put(u"u/a.txt", "an older and longer a.txt");
  ASSERT_TRUE(engine.openArchive(fs, u"x.qav", 0, h).ok());
  // Resets the count so that only this restore's renames are counted.
  fs.renames = 0;
  ASSERT_TRUE(engine.restore(h, u"u/", qav::RestoreMode::Overwrite).ok());
  EXPECT_EQ(*fs.data(u"u/a.txt"), "abc");
  EXPECT_EQ(*fs.data(u"u/c.bin"), kThree[2].data);
  EXPECT_EQ(fs.names().count(u"u/a(old-1).txt"), 0u);
  EXPECT_EQ(fs.renames, 1) << "only the file that was there goes through a temporary name";
}

TEST(Restore, ProgressCaptionsForQavAndForTheStub) {
  FakeFs fs;
  makeArchive(fs, u"x.qav");
  qav::Engine engine;
  ArchiveHeader h;
  ASSERT_TRUE(engine.openArchive(fs, u"x.qav", 0, h).ok());
  Recorder rec;
  ASSERT_TRUE(engine.restore(h, u"t/", qav::RestoreMode::MoveAside, qav::kChunkBytes, &rec).ok());
  // Restoring, the first step gives the file count. The empty file of the three gets only its
  // Label2 and the bar at 200/3. Each bar value is the file number over 3 times 100.
  const std::vector<qav::ProgressStep> qavSteps = {
      {Target::Label1, u"共 3 個檔案。", 0},
      {Target::Label2, u"正在處理第 1 個檔案..", 0},
      {Target::FileBar, {}, 100},
      {Target::Label1, u"釋出檔案(1/3)：a.txt", 0},
      {Target::TotalBar, {}, 100.0 / 3},
      {Target::Label2, u"正在處理第 2 個檔案..", 0},
      {Target::TotalBar, {}, 200.0 / 3},
      {Target::Label2, u"正在處理第 3 個檔案..", 0},
      {Target::FileBar, {}, 100},
      {Target::Label1, u"釋出檔案(3/3)：c.bin", 0},
      {Target::TotalBar, {}, 100},
      {Target::FileBar, {}, 100},
      {Target::TotalBar, {}, 100},
      {Target::Label1, u"作業完成！共還原了 3 個檔案。", 0},
  };
  EXPECT_EQ(rec.steps(qav::ProgressView::Restore), qavSteps);
  // The stub: no per-file Label2 and no full bars at the end.
  std::vector<qav::ProgressStep> stubSteps;
  for (const auto& s : qavSteps)
    if (s.target != Target::Label2) stubSteps.push_back(s);
  // With the three Label2 steps dropped, 11 steps remain. The erase removes the 9th and 10th, the
  // full file bar and overall bar of Finished, and keeps the closing caption.
  stubSteps.erase(stubSteps.end() - 3, stubSteps.end() - 1);
  EXPECT_EQ(rec.steps(qav::ProgressView::Extract), stubSteps);
}

TEST(Restore, RefusedHeaderWritesNothing) {
  FakeFs fs;
  makeArchive(fs, u"x.qav");
  std::string& bytes = fs.files[u"x.qav"]->data;
  // Same length, so the record's layout is unchanged and only the name check can refuse it.
  bytes.replace(bytes.find("a.txt"), 5, "..\\ab");  // same length, no longer a bare name
  // Three bytes, far shorter than kArchiveOffset, so no archive can be found at that offset.
  fs.put(u"short.exe", "QAV");                      // ends before the archive offset
  const auto before = fs.names();
  qav::Engine engine;
  ArchiveHeader h;
  EngineError e = engine.openArchive(fs, u"x.qav", 0, h);
  EXPECT_EQ(e.code, Code::Header);
  EXPECT_EQ(e.archive.code, qav::ArchiveErrorCode::BadFileName);
  e = engine.openArchive(fs, u"short.exe", qav::kArchiveOffset, h);
  EXPECT_EQ(e.archive.code, qav::ArchiveErrorCode::BadMagic);
  // The user-facing text for a file that is not a QAV archive.
  EXPECT_EQ(qav::describeEngineError(e), u"這個檔案不是正確的 QAV 格式！");
  e = engine.openArchive(fs, u"missing.qav", 0, h);
  EXPECT_EQ(e.code, Code::ArchiveOpenFailed);
  EXPECT_EQ(e.cause, FsResult::NotFound);
  // With readFailsAt left at 0, every read of x.qav fails, so the header itself cannot be read.
  fs.readFails = u"x.qav";
  e = engine.openArchive(fs, u"x.qav", 0, h);
  EXPECT_EQ(e.code, Code::Header);
  EXPECT_EQ(e.archive.code, qav::ArchiveErrorCode::ReadFailed);
  // A failed open leaves the header's entry list empty.
  EXPECT_TRUE(h.entries.empty());
  EXPECT_EQ(fs.names(), before);
  EXPECT_EQ(fs.openHandles, 0);
}

// A body that ends early, or a file that cannot be written, stops the restore:
// the file being written is removed and a file moved aside gets its name back.
TEST(Restore, FailuresRemoveThePartialFile) {
  struct Case {
    const char* what;
    std::function<void(FakeFs&)> fault;
    Code code;
    std::u16string subject;
  };
  const std::vector<Case> cases = {
      {"archive shorter than its table", [](FakeFs& fs) { fs.shrinksWhenOpened = u"x.qav"; },
       Code::ArchiveTruncated, u"c.bin"},
      {"archive read error",
       [](FakeFs& fs) {
         fs.readFails = u"x.qav";
         // Reads fail only from 100 bytes before the end, which lies inside c.bin's data, after
         // the first two files have been written.
         fs.readFailsAt = fs.files[u"x.qav"]->data.size() - 100;
       },
       Code::ReadFailed, u"x.qav"},
      {"disk full", [](FakeFs& fs) { fs.diskFullOnWrite = 2; }, Code::DiskFull, u"t/c.bin"},
      {"file cannot be created", [](FakeFs& fs) { fs.createFails = true; }, Code::CreateFailed,
       u"t/a.txt"},
  };
  for (const auto mode : {qav::RestoreMode::MoveAside, qav::RestoreMode::Overwrite}) {
    for (const Case& c : cases) {
      SCOPED_TRACE(c.what);
      FakeFs fs;
      makeArchive(fs, u"x.qav");
      // An existing c.bin that no failure may lose, whichever mode is used.
      fs.put(u"t/c.bin", "the previous c.bin");
      c.fault(fs);
      qav::Engine engine;
      ArchiveHeader h;
      ASSERT_TRUE(engine.openArchive(fs, u"x.qav", 0, h).ok());
      const EngineError e = engine.restore(h, u"t/", mode);
      EXPECT_EQ(e.code, c.code);
      EXPECT_EQ(e.subject, c.subject);
      // Whether it was moved aside or was about to be replaced, the old c.bin is back under its
      // own name with its own bytes.
      EXPECT_EQ(*fs.data(u"t/c.bin"), "the previous c.bin");
      EXPECT_EQ(fs.data(u"t/c(old-1).bin"), nullptr);
      for (const std::u16string& name : fs.names())
        EXPECT_EQ(name.find(u".tmp"), std::u16string::npos) << qav::toUtf8(name);
      EXPECT_EQ(fs.openHandles, 0);
    }
  }
}

// ---- Compressed containers ------------------------------------------------------------

// kThree plus a program and a file of a few chunks that compresses well.
const std::vector<Source> kMixed = {
    kThree[0], kThree[1], kThree[2],
    {u"prog.exe", pattern(5000, 1), 0x01D0000000000007, 0x01D0000000000008},
    {u"big.log", std::string(3 * 65536 + 17, 'x'), 0x01D0000000000009, 0x01D000000000000A},
};

ArchiveHeader packCompressed(FakeFs& fs, const std::u16string& path, int threads = 1) {
  FakeFs src;
  ArchiveHeader h = prepare(src, u"", kMixed);
  h.compressed = true;
  qav::Engine engine;
  engine.compressor = qav::makeXzCompressor;
  // The thread count given to the compressor. The round-trip test checks that the output bytes do
  // not depend on it.
  engine.compressOptions.threads = static_cast<uint32_t>(threads);
  // An image of another size than the flat one, as in front of every
  // compressed container: readers find the archive by its section table.
  EXPECT_TRUE(engine.pack(src, h, u"", path, qav::testdata::peImage(1536), 65536).ok());
  fs.put(path, *src.data(path));
  return h;
}

TEST(Compressed, RoundTripsFromBothContainersWhateverTheThreads) {
  std::string first;
  for (const int threads : {1, 2}) {
    for (const std::u16string archive : {u"x_qav.qav", u"x_setup.exe"}) {
      SCOPED_TRACE(qav::toUtf8(archive) + " threads " + std::to_string(threads));
      FakeFs fs;
      const ArchiveHeader packed = packCompressed(fs, archive, threads);
      const std::string& bytes = *fs.data(archive);
      uint64_t raw = 0;
      for (const Source& s : kMixed) raw += s.data.size();
      // The compressed body after the offset must be under a quarter of the raw data's total size.
      EXPECT_LT(bytes.size() - qav::archiveOffset(fs, archive), raw / 4);
      if (archive == u"x_qav.qav") {
        // The first .qav output is kept; the run with two threads must give the same bytes.
        if (first.empty()) first = bytes;
        EXPECT_EQ(bytes, first) << "the same bytes whatever the thread count";
      }
      qav::Engine engine;
      ArchiveHeader h;
      ASSERT_TRUE(engine.openArchive(fs, archive, qav::archiveOffset(fs, archive), h).ok());
      EXPECT_EQ(h, packed);
      // Restores in 4096-byte chunks, far smaller than the packing chunk.
      ASSERT_TRUE(engine.restore(h, u"t/", qav::RestoreMode::MoveAside, 4096).ok());
      for (const Source& s : kMixed) {
        const FakeFs::Node& n = *fs.files.at(u"t/" + s.name);
        EXPECT_EQ(n.data, s.data) << qav::toUtf8(s.name);
        EXPECT_EQ(n.write, s.write);
      }
      // Set to 1 before the check, so that the 9 bytes it must report show that it was written.
      uint64_t trailing = 1;
      // Nine bytes appended after the stream must not stop openArchive or checkData. checkData
      // reports how many bytes lie behind the data.
      fs.files[archive]->data += "SIGNATURE";
      ASSERT_TRUE(engine.openArchive(fs, archive, qav::archiveOffset(fs, archive), h).ok());
      EXPECT_TRUE(engine.checkData(h, trailing).ok());
      EXPECT_EQ(trailing, 9u);
      EXPECT_EQ(fs.openHandles, 0);
    }
  }
}

// The closing sentence that each error description must end with when a restore has been undone.
const std::u16string kAllTakenBack = u"這次還原寫出的檔案已經全部刪除，原有的檔案都沒有更動。";

// Damaged data is refused with its own error, and the folder is as it was: every
// file the restore had written is gone again (data before the fault was not yet
// proven sound) and every file it was to replace still holds its old bytes.
TEST(Compressed, DamagedDataLeavesNothingBehind) {
  FakeFs clean;
  const ArchiveHeader packed = packCompressed(clean, u"x.qav");
  // An intact compressed archive with no stub, so the record starts at byte 0.
  const std::string good = *clean.data(u"x.qav");
  qav::StringOutStream header;
  ASSERT_TRUE(qav::writeHeader(header, packed).ok());
  // The record's length, which is the offset of the compressed stream in `good`.
  const size_t data = header.str().size();
  // A table that announces more or fewer bytes than the stream holds; the
  // header's own check is put right so that only the data can tell.
  auto resized = [&](int64_t delta) {
    ArchiveHeader h = packed;
    // The sum is cut to 32 bits. For the 4 GiB case, size plus (0xFFFFFFFF minus size) gives
    // exactly 0xFFFFFFFF, the largest size the field can hold.
    h.entries.back().size = static_cast<uint32_t>(h.entries.back().size + delta);
    qav::StringOutStream out;
    EXPECT_TRUE(qav::writeHeader(out, h).ok());
    return out.str() + good.substr(data);
  };
  struct Case {
    const char* what;
    std::string bytes;
    Code code;
  };
  std::string flipped = good, dictionary = good;
  // Flips one bit in the middle of the stream.
  flipped[data + (good.size() - data) / 2] ^= 0x10;
  const std::vector<Case> cases = {
      {"a flipped byte", flipped, Code::DataDamaged},
      {"the stream cut short", good.substr(0, good.size() - 40), Code::ArchiveTruncated},
      {"the stream's index cut off", good.substr(0, good.size() - 12), Code::DataDamaged},
      {"a table announcing more", resized(+1000), Code::DataDamaged},
      {"a table announcing less", resized(-1), Code::DataDamaged},
      {"a table announcing 4 GiB", resized(0xFFFFFFFFll - packed.entries.back().size),
       Code::DataDamaged},
      {"not an xz stream", good.substr(0, data) + std::string(4096, 'Q'), Code::DataDamaged},
  };
  for (const auto mode : {qav::RestoreMode::MoveAside, qav::RestoreMode::Overwrite}) {
    for (const Case& c : cases) {
      SCOPED_TRACE(c.what);
      FakeFs fs;
      fs.put(u"x.qav", c.bytes);
      // An existing a.txt that a restore would move aside or replace.
      fs.put(u"t/a.txt", "the previous a.txt");
      const auto before = fs.names();
      qav::Engine engine;
      ArchiveHeader h;
      ASSERT_TRUE(engine.openArchive(fs, u"x.qav", 0, h).ok());
      const EngineError e = engine.restore(h, u"t/", mode, 4096);
      EXPECT_EQ(e.code, c.code);
      EXPECT_TRUE(qav::describeEngineError(e).ends_with(kAllTakenBack));
      // Overwriting too: the old a.txt is replaced only once the data has proved sound.
      EXPECT_EQ(fs.names(), before);
      EXPECT_EQ(*fs.data(u"t/a.txt"), "the previous a.txt");
      EXPECT_EQ(fs.openHandles, 0);
      uint64_t trailing = 0;
      ASSERT_TRUE(engine.openArchive(fs, u"x.qav", 0, h).ok());
      // checkData on the same bytes refuses them too, without writing anything.
      EXPECT_FALSE(engine.checkData(h, trailing).ok());
    }
  }
}

// Any other failure of a compressed restore undoes it as well: files written
// from data not yet checked are not kept, and the old files are kept whole.
// Once the data has proved sound, a file in use that stays in use stops the
// restore as in a stored one: what was put in place stays, no temporary file does.
TEST(Compressed, FailuresKeepTheOldFiles) {
  FakeFs clean;
  packCompressed(clean, u"x.qav");
  struct Case {
    const char* what;
    std::function<void(FakeFs&, Recorder&)> fault;
    Code code;
  };
  const std::vector<Case> cases = {
      {"cancelled midway", [](FakeFs&, Recorder& r) { r.cancelAtYield = 5; },
       Code::Cancelled},
      {"the disk full at the last write", [](FakeFs& fs, Recorder&) { fs.diskFullOnWrite = 8; },
       Code::DiskFull},
      {"the old a.txt held open", [](FakeFs& fs, Recorder&) { fs.renameFails = true; },
       Code::CreateFailed},
  };
  for (const auto mode : {qav::RestoreMode::MoveAside, qav::RestoreMode::Overwrite}) {
    for (const Case& c : cases) {
      // The held-open case runs only when overwriting.
      if (c.code == Code::CreateFailed && mode == qav::RestoreMode::MoveAside) continue;
      SCOPED_TRACE(std::string(c.what) + (mode == qav::RestoreMode::Overwrite ? " overwriting" : ""));
      FakeFs fs;
      fs.put(u"x.qav", *clean.data(u"x.qav"));
      fs.put(u"t/a.txt", "the previous a.txt");
      fs.put(u"t/keep.txt", "not in the archive");
      const auto before = fs.names();
      qav::Engine engine;
      ArchiveHeader h;
      ASSERT_TRUE(engine.openArchive(fs, u"x.qav", 0, h).ok());
      Recorder rec;
      c.fault(fs, rec);
      const EngineError e = engine.restore(h, u"t/", mode, 65536, &rec);
      EXPECT_EQ(e.code, c.code);
      // The data was already proven, so the restore stops without undoing the files it put in
      // place.
      if (c.code == Code::CreateFailed) {
        // The data was sound: the files written beside a.txt stay.
        EXPECT_EQ(*fs.data(u"t/big.log"), kMixed[4].data);
        for (const std::u16string& name : fs.names())
          EXPECT_EQ(name.find(u".tmp"), std::u16string::npos) << qav::toUtf8(name);
      } else {
        EXPECT_EQ(fs.names(), before);
        EXPECT_TRUE(qav::describeEngineError(e).ends_with(kAllTakenBack));
      }
      EXPECT_EQ(*fs.data(u"t/a.txt"), "the previous a.txt");
      EXPECT_EQ(fs.openHandles, 0);
    }
  }
}

// Compressing, the files are read far ahead of the encoder. The encoder's
// own progress rises to the whole data, and the window's bars follow it: they
// are not full while the encoder still works.
TEST(Compressed, PackReportsTheEncodersProgress) {
  // Compressible, but work for the encoder.
  std::string text(2 << 20, '\0');
  uint32_t x = 1;
  // A linear congruential sequence. The shift by 27 keeps its top 5 bits, so each byte is one of
  // 32 letters from 'a': compressible, but not trivially.
  for (char& c : text) c = static_cast<char>('a' + ((x = x * 1103515245 + 12345) >> 27));
  FakeFs fs;
  // 3 << 19 is 1572864 bytes for a.txt, which leaves 524288 for b.txt in the 2 MiB text.
  const size_t a = 3 << 19;
  ArchiveHeader h = prepare(fs, u"", {{u"a.txt", text.substr(0, a), 1, 2},
                                      {u"empty", "", 3, 4},
                                      {u"b.txt", text.substr(a), 5, 6}});
  h.compressed = true;
  qav::Engine engine;
  engine.compressor = qav::makeXzCompressor;
  engine.compressOptions = {1, 1};
  Recorder rec;
  ASSERT_TRUE(engine.pack(fs, h, u"", u"x.qav", {}, 65536, &rec).ok());

  const uint64_t total = text.size();
  uint64_t in = 0, out = 0;
  size_t codings = 0, lastFileDone = 0;
  // Checks every Coding event: the total is the whole text, input and output counts never go down,
  // and the name is the file the encoder is reading.
  for (size_t i = 0; i < rec.events.size(); ++i) {
    const qav::ProgressEvent& e = rec.events[i];
    if (e.kind == Kind::FileDone) lastFileDone = i;
    if (e.kind != Kind::Coding) continue;
    ++codings;
    EXPECT_EQ(e.bytesTotal, total);
    EXPECT_GE(e.bytesIn, in);
    EXPECT_GE(e.bytesOut, out);
    in = e.bytesIn;
    out = e.bytesOut;
    // The file the encoder is in.
    EXPECT_EQ(*e.name, e.bytesIn < a ? u"a.txt" : u"b.txt");
  }
  // More than three encoder reports, all input counted, and output above zero but below the input.
  EXPECT_GT(codings, 3u);
  EXPECT_EQ(in, total);
  EXPECT_GT(out, 0u);
  EXPECT_LT(out, total);

  // Up to the last file read, the window shows no full overall bar yet; the
  // encoder's last caption counts every byte, and the end replaces it.
  double bar = -1;
  std::u16string label2;
  for (size_t i = 0; i < rec.events.size(); ++i) {
    for (const auto& step : qav::progressSteps(qav::ProgressView::PackCompressed, rec.events[i])) {
      if (step.target == Target::TotalBar) bar = step.percent;
      if (step.target == Target::Label2) label2 = step.text;
    }
    // At the last FileDone, reading is over but the encoder is not: the bar must not be full yet,
    // and the caption must not count all the bytes.
    if (i == lastFileDone) {
      EXPECT_LT(bar, 100);
      EXPECT_NE(label2, u"正在壓縮 2.0 MB / 2.0 MB..");
    }
    // The event before Finished, the last one, is the encoder's final report, which counts all 2.0
    // MB.
    if (i + 2 == rec.events.size()) EXPECT_EQ(label2, u"正在壓縮 2.0 MB / 2.0 MB..");
  }
  EXPECT_EQ(rec.events.back().kind, Kind::Finished);
  EXPECT_EQ(bar, 100);
  EXPECT_EQ(label2, u"壓縮完成。");
}

TEST(ProgressSteps, CompressedPackShowsTheEncoder) {
  const std::u16string name = u"b.bin";
  // Builds a Coding event for file 2 of 3. The file bar counts chunks and the overall bar counts
  // bytes.
  auto coding = [&](uint32_t chunk, uint32_t blocks, uint64_t in, uint64_t total) {
    qav::ProgressEvent e;
    e.kind = Kind::Coding;
    e.file = 2;
    e.count = 3;
    e.name = &name;
    e.chunk = chunk;
    e.blocks = blocks;
    e.bytesIn = in;
    e.bytesTotal = total;
    return e;
  };
  // A reading event for the same file, with 4 blocks and chunk left at its default.
  auto fileEvent = [&](Kind kind) {
    qav::ProgressEvent e;
    e.kind = kind;
    e.file = 2;
    e.count = 3;
    e.name = &name;
    e.blocks = 4;
    return e;
  };
  using V = qav::ProgressView;
  const struct {
    V view;
    qav::ProgressEvent event;
    std::vector<qav::ProgressStep> steps;
  } cases[] = {
      {V::PackCompressed, coding(1, 4, 1572864, 10485760),
       {{Target::Label1, u"加入檔案(2/3)：b.bin", 0},
        {Target::Label2, u"正在壓縮 1.5 MB / 10.0 MB..", 0},
        {Target::FileBar, {}, 50},
        {Target::TotalBar, {}, 15}}},
      // Rounded down: the whole is shown only once it is done.
      {V::PackCompressed, coding(3, 4, 118489087, 118489088),
       {{Target::Label1, u"加入檔案(2/3)：b.bin", 0},
        {Target::Label2, u"正在壓縮 112.9 MB / 113.0 MB..", 0},
        {Target::FileBar, {}, 100},
        {Target::TotalBar, {}, 100.0 * 118489087 / 118489088}}},
      {V::PackCompressed, coding(0, 0, 0, 0),
       {{Target::Label1, u"加入檔案(2/3)：b.bin", 0},
        {Target::Label2, u"正在壓縮 0.0 MB / 0.0 MB..", 0},
        {Target::FileBar, {}, 100},
        {Target::TotalBar, {}, 100}}},
      // The reading runs ahead of the encoder: it shows nothing.
      {V::PackCompressed, fileEvent(Kind::FileStart), {}},
      {V::PackCompressed, fileEvent(Kind::ChunkStart), {}},
      {V::PackCompressed, fileEvent(Kind::ChunkDone), {}},
      {V::PackCompressed, fileEvent(Kind::FileDone), {}},
      {V::PackCompressed, fileEvent(Kind::Finished),
       {{Target::FileBar, {}, 100},
        {Target::TotalBar, {}, 100},
        {Target::Label2, u"壓縮完成。", 0},
        {Target::Label1, u"作業完成！共加入了 3 個檔案。", 0}}},
      // Stored packs and restores have no encoder.
      {V::Pack, coding(1, 4, 1, 2), {}},
      {V::Restore, coding(1, 4, 1, 2), {}},
      {V::Extract, coding(1, 4, 1, 2), {}},
      {V::Pack, fileEvent(Kind::FileDone),
       {{Target::Label1, u"加入檔案：b.bin", 0}, {Target::TotalBar, {}, 200.0 / 3}}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(static_cast<int>(c.event.kind));
    EXPECT_EQ(qav::progressSteps(c.view, c.event), c.steps);
  }
}

// Only the coding the packers write is decoded; any other is refused as such
// before any of it is decoded, not as damage, by every reader alike.
TEST(Compressed, OnlyThePackersCodingIsDecoded) {
  FakeFs src;
  ArchiveHeader h = prepare(src, u"", kMixed);
  h.compressed = true;
  qav::StringOutStream header;
  ASSERT_TRUE(qav::writeHeader(header, h).ok());
  std::string data;
  for (const Source& s : kMixed) data += s.data;
  const struct {
    const char* what;
    lzma_vli filter;
    // True for a stream whose block headers record sizes. The packers' stream has them, and every
    // other case is refused.
    bool sizes;
    Code code;
  } cases[] = {
      {"LZMA2 alone, sizes in the block headers", LZMA_VLI_UNKNOWN, true, Code::None},
      {"x86 before LZMA2", LZMA_FILTER_X86, true, Code::DataUnsupported},
      {"delta before LZMA2", LZMA_FILTER_DELTA, true, Code::DataUnsupported},
      {"LZMA2 without sizes in the block header", LZMA_VLI_UNKNOWN, false, Code::DataUnsupported},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    FakeFs fs;
    // The record is followed by an xz stream built with the case's filter and block-header sizes,
    // with no stub in front.
    fs.put(u"x.qav", header.str() + qav::testdata::xzStream(data, c.filter, c.sizes));
    const auto before = fs.names();
    qav::Engine engine;
    ArchiveHeader read;
    ASSERT_TRUE(engine.openArchive(fs, u"x.qav", 0, read).ok());
    // Overwrite mode, so a refusal must also keep any file it would have replaced.
    const EngineError e = engine.restore(read, u"t/", qav::RestoreMode::Overwrite);
    EXPECT_EQ(e.code, c.code);
    uint64_t trailing = 1;
    ASSERT_TRUE(engine.openArchive(fs, u"x.qav", 0, read).ok());
    // checkData gives the same code as restore for every case, success included.
    EXPECT_EQ(engine.checkData(read, trailing).code, c.code);
    if (c.code == Code::None) continue;
    EXPECT_EQ(fs.names(), before);
    // Refused for its coding, then undone, so the text is the unsupported-coding message followed
    // by the undo sentence.
    EXPECT_EQ(qav::describeEngineError(e),
              u"集裝檔的壓縮資料使用了這個版本不支援的編碼方式，無法解開。" + kAllTakenBack);
  }
}

TEST(Compressed, PackWithoutAnEncoderOrCancelledWritesNothing) {
  FakeFs fs;
  ArchiveHeader h = prepare(fs, u"", kMixed);
  h.compressed = true;
  // Without a compressor, a compressed pack fails before anything is written.
  qav::Engine engine;  // as in the stub: no encoder
  EngineError e = engine.pack(fs, h, u"", u"x.qav", {});
  EXPECT_EQ(e.code, Code::CompressFailed);
  engine.compressor = qav::makeXzCompressor;
  Recorder rec;
  // The fourth yield, once the encoder is set up.
  rec.cancelAtYield = 4;
  const auto before = fs.names();
  e = engine.pack(fs, h, u"", u"x.qav", {}, 65536, &rec);
  EXPECT_EQ(e.code, Code::Cancelled);
  EXPECT_EQ(fs.names(), before);
}

// Answers the engine's question about a file it cannot put in place.
struct Asker : qav::Progress {
  std::function<bool(const EngineError&)> answer;
  std::vector<std::u16string> asked;
  bool retry(const EngineError& e) override {
    asked.push_back(e.subject);
    return answer(e);
  }
};

TEST(Restore, FileInUseIsAskedAboutRetriedOrStops) {
  // The old a.txt cannot be replaced (a program holds it) until the user has
  // closed that program and says to try again; or the user cancels.
  for (const bool retryHelps : {true, false}) {
    SCOPED_TRACE(retryHelps ? "retry" : "cancel");
    FakeFs fs;
    makeArchive(fs, u"x.qav");
    fs.put(u"t/a.txt", "the running program's a.txt");
    qav::Engine engine;
    ArchiveHeader h;
    ASSERT_TRUE(engine.openArchive(fs, u"x.qav", 0, h).ok());
    // Set after openArchive, so only the restore's renames are refused.
    fs.renameFails = true;
    Asker asker;
    asker.answer = [&](const EngineError& e) {
      EXPECT_EQ(e.code, Code::CreateFailed);
      EXPECT_EQ(e.cause, FsResult::AccessDenied);
      // The first question is answered with a retry that still fails. At the second the rename
      // starts working, and the answer decides whether it is retried.
      if (asker.asked.size() < 2) return true;  // still in use at the first retry
      fs.renameFails = false;
      return retryHelps;
    };
    const EngineError e = engine.restore(h, u"t/", qav::RestoreMode::Overwrite, 4096, &asker);
    // Asked exactly twice, both times about a.txt.
    EXPECT_EQ(asker.asked, (std::vector<std::u16string>(2, u"t/a.txt")));
    if (retryHelps) {
      EXPECT_TRUE(e.ok());
      EXPECT_EQ(*fs.data(u"t/a.txt"), "abc");
      EXPECT_EQ(*fs.data(u"t/c.bin"), kThree[2].data);
    } else {
      EXPECT_EQ(e.code, Code::CreateFailed);
      EXPECT_EQ(e.subject, u"t/a.txt");
      EXPECT_EQ(*fs.data(u"t/a.txt"), "the running program's a.txt");
      // Stopping at a.txt means c.bin, which comes after it, is never written.
      EXPECT_EQ(fs.data(u"t/c.bin"), nullptr);  // nothing after the cancelled file
    }
    // With a retry, the archive and the three restored files. Without one, only the archive and
    // the old a.txt.
    EXPECT_EQ(fs.names().size(), retryHelps ? 4u : 2u) << "no temporary file stays";
    EXPECT_EQ(fs.openHandles, 0);
  }
}

// ---- The platform's own file system --------------------------------------------------

uint64_t writeTimeOf(const std::filesystem::path& p) {
  using namespace std::chrono;
  // Takes the file's last write time on the system clock, counts it in 100-nanosecond units and
  // adds a fixed offset, so that it compares directly with an entry's writeTime.
  const auto sys = file_clock::to_sys(std::filesystem::last_write_time(p));
  return static_cast<uint64_t>(duration_cast<nanoseconds>(sys.time_since_epoch()).count() / 100) +
         116444736000000000ull;
}

TEST(PlatformFileSystem, PackAndRestoreRoundTrip) {
  namespace sfs = std::filesystem;
  // A relative path in the working folder, cleared first so that nothing from an earlier run is
  // counted.
  const sfs::path root = "engine_test_files";
  sfs::remove_all(root);
  sfs::create_directories(root / "src");
  sfs::create_directories(root / "out");
  qav::FileSystem& fs = qav::platformFileSystem();

  // A file of more than a million bytes, an empty one and one with a non-ASCII name and content.
  // The zero times in Source are unused, since the times come from t.
  const std::vector<Source> files = {{u"big.bin", pattern(1100000, 5), 0, 0},
                                     {u"empty.txt", "", 0, 0},
                                     {u"名稱.txt", "中文", 0, 0}};
  ArchiveHeader h;
  h.magic = u"QAV";
  uint64_t t = 133000000000000000;  // 2022, in whole seconds: some file times keep no less
  for (const Source& s : files) {
    std::ofstream(root / "src" / s.name, std::ios::binary) << s.data;
    // The write time is t plus 10000000, one second later in 100-nanosecond units.
    ASSERT_TRUE(qav::appendEntry(h.entries, s.name, s.data.size(), t, t + 10000000).ok());
    t += 864000000000;  // a day
  }
  const std::u16string base = u"engine_test_files/";
  qav::Engine engine;
  ASSERT_TRUE(engine.pack(fs, h, base + u"src/", base + u"x_self.exe", stubImage()).ok());
  // Packing again replaces the output; no temporary file stays.
  ASSERT_TRUE(engine.pack(fs, h, base + u"src/", base + u"x_self.exe", stubImage()).ok());
  // The stub takes exactly kArchiveOffset bytes, and the archive follows.
  EXPECT_EQ(sfs::file_size(root / "x_self.exe"),
            qav::kArchiveOffset + expectedArchive(h, files).size());
  // src, out and x_self.exe: the second pack left no other name behind.
  EXPECT_EQ(std::distance(sfs::directory_iterator(root), sfs::directory_iterator()), 3);
  // The output may not be one of the sources, however it is spelled.
  EXPECT_EQ(engine.pack(fs, h, base + u"src/", base + u"src/../src/big.bin", {}).code,
            Code::OutputIsSource);

  ArchiveHeader read;
  ASSERT_TRUE(engine.openArchive(fs, base + u"x_self.exe", qav::kArchiveOffset, read).ok());
  ASSERT_TRUE(engine.restore(read, base + u"out/", qav::RestoreMode::MoveAside).ok());
  ASSERT_TRUE(engine.openArchive(fs, base + u"x_self.exe", qav::kArchiveOffset, read).ok());
  // A second restore into the same folder moves the first one's files aside to their old-1 names.
  ASSERT_TRUE(engine.restore(read, base + u"out/", qav::RestoreMode::MoveAside).ok());
  for (size_t i = 0; i < files.size(); ++i) {
    for (const std::u16string& name : {files[i].name, qav::oldFileName(files[i].name, 1)}) {
      const sfs::path p = root / "out" / name;
      std::ifstream in(p, std::ios::binary);
      ASSERT_TRUE(in) << p;
      const std::string got{std::istreambuf_iterator<char>(in), {}};
      EXPECT_EQ(got, files[i].data);
      // Both copies carry the entry's write time.
      EXPECT_EQ(writeTimeOf(p), h.entries[i].writeTime) << p;
    }
  }
  sfs::remove_all(root);
}

TEST(PlatformFileSystem, ArchiveAtTheStubOffsetIsReadAcrossTheReadAheadBuffer) {
  // Texts longer than the reader's read-ahead, and data read straight into the
  // chunk buffer after the buffered bytes: every byte in its place.
  namespace sfs = std::filesystem;
  const sfs::path root = "engine_offset_files";
  sfs::remove_all(root);
  sfs::create_directories(root / "out");
  ArchiveHeader h;
  h.magic = u"QAV";
  // Both texts are longer than the reader's read-ahead, and the file data starts after them.
  h.mainProgram.assign(40000, u'm');
  h.postCommand.assign(65535, u'p');
  const std::vector<Source> files = {{u"a.bin", pattern(70000, 1), 0, 0},
                                     {u"b.txt", "xyz", 0, 0}};
  for (const Source& f : files) ASSERT_TRUE(qav::appendEntry(h.entries, f.name, f.data.size(), 0, 0).ok());
  // The container is the stub image cut to kArchiveOffset bytes, with the archive right after it.
  const std::string container = stubImage().substr(0, qav::kArchiveOffset) + expectedArchive(h, files);
  std::ofstream(root / "x_self.exe", std::ios::binary) << container;

  qav::FileSystem& fs = qav::platformFileSystem();
  const std::u16string base = u"engine_offset_files/";
  qav::Engine engine;
  ArchiveHeader read;
  ASSERT_TRUE(engine.openArchive(fs, base + u"x_self.exe", qav::kArchiveOffset, read).ok());
  EXPECT_EQ(read, h);
  ASSERT_TRUE(engine.restore(read, base + u"out/", qav::RestoreMode::Overwrite, 65536).ok());
  for (const Source& f : files) {
    std::ifstream in(root / "out" / f.name, std::ios::binary);
    EXPECT_EQ(std::string(std::istreambuf_iterator<char>(in), {}), f.data);
  }
  // Shorter than the stub image, or not there at all.
  std::ofstream(root / "short.exe", std::ios::binary) << container.substr(0, 1000);
  EXPECT_EQ(engine.openArchive(fs, base + u"short.exe", qav::kArchiveOffset, read).archive.code,
            qav::ArchiveErrorCode::BadMagic);
  const EngineError missing = engine.openArchive(fs, base + u"none.exe", qav::kArchiveOffset, read);
  EXPECT_EQ(missing.code, Code::ArchiveOpenFailed);
  EXPECT_EQ(missing.cause, FsResult::NotFound);
  sfs::remove_all(root);
}

TEST(PlatformFileSystem, OverwriteReplacesLinksInsteadOfWritingThroughThem) {
  // Links placed in the target folder under the entries' names (a symbolic
  // link to a file outside, a hard link to one) must not receive the bytes.
#ifdef _WIN32
  GTEST_SKIP() << "the links are made by the native run";
#endif
  namespace sfs = std::filesystem;
  const sfs::path root = "engine_link_files";
  sfs::remove_all(root);
  sfs::create_directories(root / "out");
  sfs::create_directories(root / "elsewhere");
  std::ofstream(root / "elsewhere" / "soft.txt") << "outside, linked symbolically";
  std::ofstream(root / "elsewhere" / "hard.txt") << "outside, linked hard";
  // a.txt in the target is a symbolic link to a file outside it.
  sfs::create_symlink(sfs::absolute(root / "elsewhere" / "soft.txt"), root / "out" / "a.txt");
  // c.bin in the target is a second hard name for a file outside it.
  sfs::create_hard_link(root / "elsewhere" / "hard.txt", root / "out" / "c.bin");

  qav::FileSystem& fs = qav::platformFileSystem();
  ArchiveHeader h;
  h.magic = u"QAV";
  std::string data;
  for (const Source& s : kThree) {
    ASSERT_TRUE(qav::appendEntry(h.entries, s.name, s.data.size(), 0, 0).ok());
    data += s.data;
  }
  qav::StringOutStream record;
  ASSERT_TRUE(qav::writeHeader(record, h).ok());
  // The bare record followed by the files' bytes, with no stub.
  std::ofstream(root / "x.qav", std::ios::binary) << record.str() << data;

  qav::Engine engine;
  ArchiveHeader read;
  const std::u16string base = u"engine_link_files/";
  ASSERT_TRUE(engine.openArchive(fs, base + u"x.qav", 0, read).ok());
  ASSERT_TRUE(engine.restore(read, base + u"out/", qav::RestoreMode::Overwrite).ok());

  auto content = [](const sfs::path& p) {
    std::ifstream in(p, std::ios::binary);
    return std::string{std::istreambuf_iterator<char>(in), {}};
  };
  // Neither file outside may have received the restored bytes.
  EXPECT_EQ(content(root / "elsewhere" / "soft.txt"), "outside, linked symbolically");
  EXPECT_EQ(content(root / "elsewhere" / "hard.txt"), "outside, linked hard");
  for (const Source& s : kThree) {
    const sfs::path p = root / "out" / s.name;
    // symlink_status does not follow links, so this asserts that a regular file now stands where
    // the link was.
    EXPECT_TRUE(sfs::is_regular_file(sfs::symlink_status(p))) << p;
    EXPECT_EQ(content(p), s.data) << p;
  }
  // Exactly the three entries, with no temporary name left in the folder.
  EXPECT_EQ(std::distance(sfs::directory_iterator(root / "out"), sfs::directory_iterator()), 3);
  sfs::remove_all(root);
}

}  // namespace

// ---- Trees ----------------------------------------------------------------------------

namespace {

// A tree: folders d and d\e (empty) and files at three depths.
ArchiveHeader packTree(FakeFs& fs, const std::u16string& archive, bool compressed = false) {
  FakeFs src;
  ArchiveHeader h = qav::testdata::qavHeader();
  h.compressed = compressed;
  // Folder d, then d\e inside it. No file is ever put in d\e itself, so it stays empty apart from
  // its subfolder's file.
  EXPECT_TRUE(qav::appendFolder(h.entries, u"d").ok());
  EXPECT_TRUE(qav::appendFolder(h.entries, u"d\\e").ok());
  for (const auto& [name, data] : std::vector<std::pair<std::u16string, std::string>>{
           {u"top.txt", "top"}, {u"d\\a.txt", "abc"}, {u"d\\e\\deep.bin", pattern(3000, 1)}}) {
    src.put(name, data);
    EXPECT_TRUE(qav::appendEntry(h.entries, name, data.size(), 5, 6).ok());
  }
  qav::Engine engine;
  engine.compressor = qav::makeXzCompressor;
  EXPECT_TRUE(engine.pack(src, h, u"", archive, {}).ok());
  fs.put(archive, *src.data(archive));
  return h;
}

}  // namespace

TEST(TreeRestore, FoldersComeFirstAndExistingFilesAreMovedAsideInTheirOwnFolder) {
  FakeFs fs;
  packTree(fs, u"x.qav");
  fs.others[u"t\\d"] = qav::PathKind::Folder;  // there already: used, not recorded
  fs.put(u"t\\d\\a.txt", "older a");
  qav::Engine engine;
  ArchiveHeader h;
  ASSERT_TRUE(engine.openArchive(fs, u"x.qav", 0, h).ok());
  EXPECT_TRUE(h.tree);
  Recorder rec;
  ASSERT_TRUE(engine.restore(h, u"t\\", qav::RestoreMode::MoveAside, qav::kChunkBytes, &rec).ok());
  EXPECT_EQ(*fs.data(u"t\\d\\a.txt"), "abc");
  // The old a.txt is moved aside inside d, next to the new one.
  EXPECT_EQ(*fs.data(u"t\\d\\a(old-1).txt"), "older a");
  EXPECT_EQ(*fs.data(u"t\\d\\e\\deep.bin"), pattern(3000, 1));
  EXPECT_EQ(fs.kind(u"t\\d\\e"), qav::PathKind::Folder);
  // Only d\e is listed: d was there before and is not counted as created.
  EXPECT_EQ(engine.createdFolders(), std::vector<std::u16string>{u"d\\e"});
  // The count is of files: folders are no step of the bars.
  EXPECT_EQ(rec.log.front(), "begin 3");
  EXPECT_EQ(rec.log.back(), "finished 3");

  // Overwriting, the temporary name stays in the file's own folder.
  ASSERT_TRUE(engine.openArchive(fs, u"x.qav", 0, h).ok());
  fs.put(u"t\\d\\e\\deep.bin", "old");
  ASSERT_TRUE(engine.restore(h, u"t\\", qav::RestoreMode::Overwrite).ok());
  EXPECT_EQ(*fs.data(u"t\\d\\e\\deep.bin"), pattern(3000, 1));
  // Everything already exists, so the second restore creates no folder.
  EXPECT_TRUE(engine.createdFolders().empty());
}

TEST(TreeRestore, ALinkOrAFileInTheWayStopsItBeforeAnyWrite) {
  const struct {
    const char16_t* path;
    qav::PathKind kind;
  } blockers[] = {
      {u"t\\d", qav::PathKind::Link},          // a junction where a folder goes
      {u"t\\d\\e", qav::PathKind::Link},       // deeper down
      {u"t\\d\\e", qav::PathKind::File},       // a file where a folder goes
      {u"t\\d\\a.txt", qav::PathKind::Folder}, // a folder where a file goes
  };
  for (const auto& b : blockers) {
    SCOPED_TRACE(qav::toUtf8(b.path));
    for (const qav::RestoreMode mode : {qav::RestoreMode::MoveAside, qav::RestoreMode::Overwrite}) {
      FakeFs fs;
      packTree(fs, u"x.qav");
      if (b.kind == qav::PathKind::File)
        fs.put(b.path, "a file");
      else
        fs.others[b.path] = b.kind;
      // For the deeper blockers, d is made a real folder so that the restore gets as far as them.
      if (std::u16string(b.path) != u"t\\d") fs.others[u"t\\d"] = qav::PathKind::Folder;
      const auto before = fs.names();
      const auto othersBefore = fs.others;
      qav::Engine engine;
      ArchiveHeader h;
      ASSERT_TRUE(engine.openArchive(fs, u"x.qav", 0, h).ok());
      const EngineError e = engine.restore(h, u"t\\", mode);
      EXPECT_EQ(e.code, Code::TargetBlocked);
      EXPECT_EQ(e.subject, std::u16string(u"t\\") + (b.path + 2));
      EXPECT_EQ(fs.names(), before);
      // Links and folders must be unchanged too, so the restore created no folder before stopping.
      EXPECT_EQ(fs.others, othersBefore);
      EXPECT_FALSE(qav::describeEngineError(e).empty());
    }
  }
}

TEST(TreeRestore, ACompressedTreeThatFailsTakesBackItsFolders) {
  FakeFs fs;
  packTree(fs, u"x.qav", true);
  std::string& bytes = fs.files.at(u"x.qav")->data;
  bytes.resize(bytes.size() - 20);  // the stream's end is gone
  qav::Engine engine;
  ArchiveHeader h;
  ASSERT_TRUE(engine.openArchive(fs, u"x.qav", 0, h).ok());
  const EngineError e = engine.restore(h, u"t\\", qav::RestoreMode::Overwrite);
  EXPECT_FALSE(e.ok());
  // The failed restore is marked as undone.
  EXPECT_TRUE(e.undone);
  EXPECT_EQ(fs.names(), std::set<std::u16string>{u"x.qav"});
  // The folders it had created are removed again, so `others` is back to empty.
  EXPECT_TRUE(fs.others.empty());
}

TEST(PlatformFileSystem, TreeWithLongPathsAndAnyScriptRoundTrips) {
  namespace sfs = std::filesystem;
  const sfs::path root = sfs::absolute("engine_tree_files");
  sfs::remove_all(root);
  sfs::create_directories(root / "src");
  qav::FileSystem& fs = qav::platformFileSystem();
  // Deep enough that the restored paths pass MAX_PATH (260) by far.
  std::u16string deep;
  // Six parts of 60 characters joined by backslashes: 365 characters before the target prefix.
  for (int i = 0; i < 6; ++i) deep += (deep.empty() ? u"" : u"\\") + std::u16string(60, u'長');
  const std::vector<std::u16string> folders = {u"日本語", u"한국어", u"Ελληνικά", u"空"};
  std::vector<std::pair<std::u16string, std::string>> files = {
      {u"日本語\\README.txt", "ja"}, {u"한국어\\readme.TXT", "ko"},
      {u"Ελληνικά\\Αρχείο \U0001F600.txt", "el"}};
  ArchiveHeader h = qav::testdata::qavHeader();
  for (const auto& f : folders) ASSERT_TRUE(qav::appendFolder(h.entries, f).ok());
  std::u16string at;
  // Adds each prefix of deep as a folder, ending at the next backslash. When find returns npos the
  // whole path is added and the loop stops, giving six folders, parents first.
  for (size_t cut = 0; cut != std::u16string::npos;) {
    cut = deep.find(u'\\', at.size() + 1);
    at = deep.substr(0, cut);
    ASSERT_TRUE(qav::appendFolder(h.entries, at).ok());
  }
  files.push_back({deep + u"\\end.txt", "deep"});
  // The sources are written through the engine's own file system (long paths too).
  const std::u16string base = qav::fromUtf8(root.string()) + u"\\";
  for (const auto& e : h.entries)
    if (e.folder) ASSERT_EQ(fs.makeFolder(base + u"src\\" + e.name), qav::FsResult::Ok);
  for (const auto& [name, data] : files) {
    qav::FileHandle out = nullptr;
    ASSERT_EQ(fs.create(base + u"src\\" + name, qav::CreateMode::Truncate, out), qav::FsResult::Ok);
    fs.write(out, data.data(), data.size());
    fs.close(out);
    ASSERT_TRUE(qav::appendEntry(h.entries, name, data.size(), 0, 133000000000000000).ok());
  }
  for (const bool compressed : {false, true}) {
    SCOPED_TRACE(compressed);
    h.compressed = compressed;
    const std::u16string target = base + (compressed ? u"xz\\" : u"out\\");
    // The target folder is made without its trailing backslash.
    ASSERT_EQ(fs.makeFolder(target.substr(0, target.size() - 1)), qav::FsResult::Ok);
    qav::Engine engine;
    engine.compressor = qav::makeXzCompressor;
    ASSERT_TRUE(engine.pack(fs, h, base + u"src\\", base + u"t.qav", {}).ok());
    ArchiveHeader read;
    ASSERT_TRUE(engine.openArchive(fs, base + u"t.qav", 0, read).ok());
    ASSERT_TRUE(engine.restore(read, target, qav::RestoreMode::MoveAside).ok());
    // The four named folders plus the six levels of deep, all created by the restore.
    EXPECT_EQ(engine.createdFolders().size(), folders.size() + 6);
    EXPECT_EQ(fs.kind(target + u"空"), qav::PathKind::Folder);
    EXPECT_GT((target + files.back().first).size(), 300u);
    for (const auto& [name, data] : files) {
      qav::FileHandle in = nullptr;
      uint64_t size = 0;
      ASSERT_EQ(fs.openRead(target + name, in, size), qav::FsResult::Ok) << qav::toUtf8(name);
      std::string got(size, '\0');
      size_t n = 0;
      fs.read(in, got.data(), got.size(), n);
      fs.close(in);
      EXPECT_EQ(got, data);
    }
  }
  // What passes MAX_PATH goes through the engine's file system, which can
  // name it: files first, then the folders from the deepest up.
  for (const std::u16string folder : {u"src\\", u"out\\", u"xz\\"}) {
    for (const auto& [name, data] : files) fs.remove(base + folder + name);
    // Folders are removed in reverse entry order, deepest first, so each is empty when it is
    // removed.
    for (auto e = h.entries.rbegin(); e != h.entries.rend(); ++e)
      if (e->folder) fs.removeFolder(base + folder + e->name);
  }
  sfs::remove_all(root);
}

// A folder of the target swapped for a link to a folder outside after the
// check, while the restore runs: nothing reaches the outside folder (nor
// replaces the file there of an entry's name), and the restore stops naming
// the folder. Files written after the swap stay in the folder that was moved.
TEST(PlatformFileSystem, AFolderSwappedForALinkDuringTheRestoreReceivesNothing) {
#ifdef _WIN32
  GTEST_SKIP() << "the links are made by the native run (the Windows half: tests/win)";
#endif
  namespace sfs = std::filesystem;
  const sfs::path root = sfs::absolute("engine_swap_files");
  ArchiveHeader h = qav::testdata::qavHeader();
  ASSERT_TRUE(qav::appendFolder(h.entries, u"d").ok());
  ASSERT_TRUE(qav::appendFolder(h.entries, u"d\\e").ok());
  // One file in d\e, twenty in d and one at the top, so the restore spends a while in d.
  std::vector<std::u16string> names = {u"d\\e\\g.txt"};
  for (int i = 0; i < 20; ++i) names.push_back(u"d\\f" + qav::decimal(i) + u".txt");
  names.push_back(u"top.txt");
  std::string data;
  for (const std::u16string& name : names) {
    // The entry size is the name's length in UTF-16 units, which matches its UTF-8 bytes because
    // every name here is ASCII.
    ASSERT_TRUE(qav::appendEntry(h.entries, name, name.size(), 0, 0).ok());
    data += qav::toUtf8(name);
  }
  qav::StringOutStream record;
  ASSERT_TRUE(qav::writeHeader(record, h).ok());

  // Swaps the folder for a link when the restore reaches an event.
  struct Swapper : qav::Progress {
    // The folder to swap, the folder it will link to, and the event and file name that trigger the
    // swap.
    sfs::path folder, outside;
    Kind when;
    std::u16string at;  // the file, for FileStart
    bool swapped = false;
    void event(const qav::ProgressEvent& e) override {
      // Swaps only once. For events that carry a name, that name must be `at`; Begin carries none
      // in these cases.
      if (swapped || e.kind != when || (e.name && *e.name != at)) return;
      // Renames the real folder aside, then puts a directory link to the outside folder under its
      // old name.
      sfs::rename(folder, folder.string() + ".moved");
      sfs::create_directory_symlink(outside, folder);
      swapped = true;
    }
  };
  const struct {
    const char* folder;
    Kind when;
    std::u16string at;
  } cases[] = {
      {"d", Kind::FileStart, u"d\\f1.txt"},    // the folder being written in
      {"d", Kind::FileStart, u"d\\e\\g.txt"},  // the folder above it
      {"d", Kind::Begin, u""},                 // before it is entered
  };
  for (const auto& c : cases) {
    for (const qav::RestoreMode mode : {qav::RestoreMode::MoveAside, qav::RestoreMode::Overwrite}) {
      SCOPED_TRACE(qav::toUtf8(c.at) + (mode == qav::RestoreMode::Overwrite ? " overwrite" : ""));
      sfs::remove_all(root);
      sfs::create_directories(root / "out" / "d");
      sfs::create_directories(root / "outside");
      // The outside folder already holds a file named like the entry d\f5.txt, so any write
      // through the link would show as new files or a changed f5.txt.
      std::ofstream(root / "outside" / "f5.txt") << "outside";
      std::ofstream(root / "x.qav", std::ios::binary) << record.str() << data;

      qav::Engine engine;
      ArchiveHeader read;
      const std::u16string base = qav::fromUtf8(root.string()) + u"/";
      ASSERT_TRUE(engine.openArchive(qav::platformFileSystem(), base + u"x.qav", 0, read).ok());
      Swapper swapper;
      swapper.folder = root / "out" / c.folder;
      swapper.outside = root / "outside";
      swapper.when = c.when;
      swapper.at = c.at;
      const EngineError e = engine.restore(read, base + u"out/", mode, 4096, &swapper);
      // The swap must actually have happened for the case to test anything.
      ASSERT_TRUE(swapper.swapped);
      EXPECT_EQ(e.code, Code::TargetChanged);
      // The error names the swapped folder under the target.
      EXPECT_EQ(e.subject, base + u"out/" + qav::fromUtf8(c.folder));
      std::vector<std::string> outside;
      for (const auto& f : sfs::directory_iterator(root / "outside"))
        outside.push_back(f.path().filename().string());
      // The outside folder still holds only f5.txt, with its original text.
      EXPECT_EQ(outside, std::vector<std::string>{"f5.txt"});
      std::ifstream in(root / "outside" / "f5.txt");
      EXPECT_EQ(std::string(std::istreambuf_iterator<char>(in), {}), "outside");
    }
  }
  sfs::remove_all(root);
}
