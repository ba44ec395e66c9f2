#include "commands.h"

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <functional>
#include <unordered_map>
#include <unordered_set>

#include "archive.h"
#include "container.h"
#include "engine.h"
#include "file_system.h"
#include "filelist.h"
#include "install_folder.h"
#include "manifest.h"
#include "name_case.h"
#include "output.h"
#include "platform.h"
#include "progress_bar.h"
#include "stub_image.h"
#include "tree_walk.h"
#include "utf8.h"

namespace qavpack {
namespace {

using qav::fromUtf8;
using qav::toUtf8;

void say(const std::string& text) { writeText(false, text); }

int fail(const Failure& f) {
  writeText(true, "qavpack: " + f.message + "\n");
  return f.code;
}

std::u16string folderOf(const std::u16string& path) {
  size_t i = path.size();
  while (i > 0 && !isSeparator(path[i - 1])) --i;
  return path.substr(0, i);
}

std::u16string withSeparator(const std::u16string& folder) {
  if (folder.empty() || isSeparator(folder.back())) return folder;
  return folder + separator();
}

// SOURCE_DATE_EPOCH as the latest FILETIME to record; none when unset.
std::optional<Failure> timeCap(std::optional<uint64_t>& cap) {
  const char* text = std::getenv("SOURCE_DATE_EPOCH");
  if (!text || !*text) return std::nullopt;
  uint64_t secs = 0;
  for (const char* p = text; *p; ++p) {
    if (*p < '0' || *p > '9' || secs > 100000000000ull)
      return Failure{kUsage, std::string("SOURCE_DATE_EPOCH is not a number of seconds: ") + text};
    secs = secs * 10 + static_cast<uint64_t>(*p - '0');
  }
  cap = (secs + 11644473600ull) * 10000000ull;  // seconds from 1601 to 1970 added
  return std::nullopt;
}

// ---- pack --------------------------------------------------------------------------------

struct Source {
  std::u16string folder, name;  // name: relative to folder, "\" between parts
  PathInfo info;
};

// "\" between parts, as entries keep them, into a path the system takes.
std::u16string nativePath(std::u16string relative) {
  for (char16_t& c : relative)
    if (c == u'\\') c = separator();
  return relative;
}

std::string refusedLinkText(const std::u16string& path) {
  return toUtf8(path) + ": a symbolic link (or junction); links are neither packed nor followed";
}

// The walk's view of a folder tree (the window's walk, tree_walk.h, in the
// window's order): a link is reported as a link, which the walk refuses.
// What the walk has no word for stops the listing with `refusal`: a name this
// system allows but Windows does not ("a\b", "con", "x."), and what is
// neither file, folder nor link. Each listed file's identity is kept, so
// that the file read is the one listed.
class TreeLister final : public qav::FolderLister {
 public:
  explicit TreeLister(std::u16string root) : root_(std::move(root)) {}

  bool list(const std::u16string& folder, std::vector<qav::FolderItem>& items) override {
    const std::u16string relative = folder.substr(root_.size());  // "" or ending in "\"
    std::vector<FolderItem> found;
    if (!listFolder(root_ + nativePath(relative), found)) return false;
    for (FolderItem& f : found) {
      const std::string path = toUtf8(root_ + nativePath(relative) + f.name);
      qav::FolderItem item{f.name};
      if (f.info.isLink) {
        item.kind = qav::PathKind::Link;
      } else if (!qav::isBareFileName(f.name)) {
        refusal = Failure{kCannotPack, path + ": not a name Windows allows in an archive"};
        return false;
      } else if (!f.info.isFolder && !f.info.isFile) {
        refusal = Failure{kUsage, path + ": not an ordinary file"};
        return false;
      } else {
        item.kind = f.info.isFolder ? qav::PathKind::Folder : qav::PathKind::File;
        item.size = f.info.size;
        item.accessTime = f.info.accessTime;
        item.writeTime = f.info.writeTime;
        if (f.info.isFile) ids[relative + f.name] = f.info.id;
      }
      items.push_back(std::move(item));
    }
    return true;
  }

  std::optional<Failure> refusal;
  std::unordered_map<std::u16string, qav::FileId> ids;  // by path in the table

 private:
  std::u16string root_;
};

// Everything a folder holds, walked as the window walks it: a folder before
// what it holds, each folder's items in the order Windows sorts names, so
// that the window and qavpack make the same bytes of one folder. A link
// anywhere stops the pack: following one could pack files from outside.
std::optional<Failure> addTree(const std::u16string& root, std::vector<Source>& sources) {
  TreeLister lister(root);
  std::vector<qav::ArchiveEntry> entries;
  const qav::WalkError e = qav::appendTree(lister, root, u"", entries);
  const std::u16string path = root + nativePath(e.subject);
  switch (e.problem) {
    case qav::WalkProblem::None: break;
    case qav::WalkProblem::Link: return Failure{kUsage, refusedLinkText(path)};
    case qav::WalkProblem::Unreadable:
      if (lister.refusal) return lister.refusal;
      return Failure{kIoError, toUtf8(withSeparator(path)) + ": cannot read the folder"};
    case qav::WalkProblem::Table:
      if (e.archive.code == qav::ArchiveErrorCode::BadFileName)  // a path past the format's length
        return Failure{kCannotPack, toUtf8(path) + ": not a name Windows allows in an archive"};
      return archiveFailure(e.archive, path, true);
  }
  for (const qav::ArchiveEntry& entry : entries) {
    PathInfo info;
    info.exists = true;
    info.isFolder = entry.folder;
    info.isFile = !entry.folder;
    info.size = entry.size;
    info.accessTime = entry.accessTime;
    info.writeTime = entry.writeTime;
    if (const auto id = lister.ids.find(entry.name); id != lister.ids.end()) info.id = id->second;
    sources.push_back({root, entry.name, info});
  }
  return std::nullopt;
}

// One folder for all: the engine reads every file from one source folder.
// Paths Windows takes for one would overwrite each other when restored.
std::optional<Failure> checkOneFolder(const std::vector<Source>& sources) {
  qav::FileSystem& fs = qav::platformFileSystem();
  qav::FileId first, other;
  const auto id = [&](const std::u16string& folder, qav::FileId& out) {
    return fs.fileId(folder.empty() ? u"." : folder, out);
  };
  if (!id(sources[0].folder, first)) return Failure{kIoError, "cannot look at the files' folder"};
  for (const Source& s : sources)
    if (s.folder != sources[0].folder && (!id(s.folder, other) || !(other == first)))
      return Failure{kUsage, toUtf8(s.folder + nativePath(s.name)) +
                                 ": all files must come from one folder (or name the folder)"};
  std::unordered_set<std::u16string> seen;
  for (const Source& s : sources)
    if (!seen.insert(qav::upcaseName(s.name)).second) return Failure{kCannotPack, twiceText(s.name)};
  return std::nullopt;
}

std::optional<Failure> collectSources(const std::vector<std::string>& args,
                                      std::vector<Source>& sources) {
  for (const std::string& arg : args) {
    const std::u16string path = fromUtf8(arg);
    const PathInfo info = inspect(path);
    if (info.isLink) return Failure{kUsage, refusedLinkText(path)};
    if (!info.exists) return Failure{kMissing, arg + ": no such file"};
    if (info.isFolder) {
      if (auto f = addTree(withSeparator(path), sources)) return f;
      continue;
    }
    if (!info.isFile) return Failure{kUsage, arg + ": not an ordinary file"};
    const std::u16string folder = folderOf(path);
    sources.push_back({folder, path.substr(folder.size()), info});
  }
  if (sources.empty()) return Failure{kUsage, "nothing to pack: no files or folders"};
  return checkOneFolder(sources);
}

// Where and under which name the window proposes the archive (planPack): one
// folder alone beside itself under its own name, so that packing it again
// does not pack the last archive too; else in the first name's folder, named
// after it.
qav::PackPlan proposal(const std::vector<std::string>& args) {
  qav::Selection selection;
  std::vector<qav::PathKind> kinds;
  const auto leafOf = [](const std::u16string& path) { return path.substr(folderOf(path).size()); };
  const auto trimmed = [](std::u16string path) {
    while (path.size() > 1 && isSeparator(path.back())) path.pop_back();
    return path;
  };
  for (const std::string& arg : args) {
    std::u16string path = trimmed(fromUtf8(arg));
    const bool folder = inspect(path).isFolder;
    if (folder && (leafOf(path).empty() || leafOf(path) == u"." || leafOf(path) == u".."))
      path = trimmed(fullPath(path));  // "." names no folder
    if (selection.names.empty()) selection.folder = folderOf(path);
    selection.names.push_back(leafOf(path));
    kinds.push_back(folder ? qav::PathKind::Folder : qav::PathKind::File);
  }
  return qav::planPack(selection, kinds);
}

// The header's table: the folders, and the files with their times, capped by
// SOURCE_DATE_EPOCH.
std::optional<Failure> tableOf(const std::vector<Source>& sources, qav::ArchiveHeader& header) {
  std::optional<uint64_t> cap;
  if (auto f = timeCap(cap)) return f;
  header.magic = u"QAV";
  header.versionMajor = QAV_VERSION_MAJOR;
  header.versionMinor = QAV_VERSION_MINOR;
  header.versionRevision = QAV_VERSION_REVISION;
  for (const Source& s : sources) {
    uint64_t access = s.info.accessTime, write = s.info.writeTime;
    if (cap) {
      access = std::min(access, *cap);
      write = std::min(write, *cap);
    }
    const qav::ArchiveError e = s.info.isFolder
                                    ? qav::appendFolder(header.entries, s.name)
                                    : qav::appendEntry(header.entries, s.name, s.info.size, access, write);
    if (!e.ok()) return archiveFailure(e, s.folder + nativePath(s.name), true);
  }
  return std::nullopt;
}

// The settings as the dialog would leave them, written into the header.
std::optional<Failure> settingsOf(const PackOptions& o, int kind, const std::vector<Source>& sources,
                                  const qav::PackPlan& plan, qav::SetupState& state,
                                  qav::ArchiveHeader& header) {
  // The dialog's lists offer files: programs and icons by their paths in the tree.
  qav::SetupInputs inputs;
  for (const Source& s : sources)
    if (!s.info.isFolder) inputs.names.push_back(s.name);
  inputs.sourceFolder = sources[0].folder;
  inputs.outputFolder = plan.outputFolder;
  inputs.defaultBaseName = plan.defaultBaseName;
  state.open(inputs);
  if (auto f = applySettings(o, kind, state)) return f;
  if (o.compress != state.compress.ticked && (o.compress || o.store)) state.clickCompress();
  state.applyTo(header);
  return std::nullopt;
}

// The dialog's name for the kind where the dialog proposes it, unless -o
// names a file; an existing folder takes the dialog's name. Readers find an
// archive behind a stub by the ".exe" ending alone.
std::optional<Failure> outputOf(const PackOptions& o, int kind, const std::u16string& outputFolder,
                                const std::u16string& nameBox, std::u16string& out) {
  out = fromUtf8(o.output);
  if (out.empty())
    out = outputFolder + nameBox;
  else if (isSeparator(out.back()) || inspect(out).isFolder)
    out = withSeparator(out) + nameBox;
  const bool exe = qav::isExecutableName(out);
  if (exe != (kind != qav::kPlainArchive))
    return Failure{kUsage, toUtf8(out) + (exe ? ": a plain archive must not end in .exe (readers "
                                                "would look for it behind a stub)"
                                              : ": a --kind self or setup container must end in .exe")};
  return std::nullopt;
}

std::optional<Failure> stubFor(const PackOptions& o, const qav::ArchiveHeader& header,
                               std::string& stub) {
  std::string from;
  if (auto f = loadStub(o.stub, qav::needsFullImage(header), stub, from)) return f;
  return stubReads(stub, from, header);
}

// The folder to extract into (created when missing), with its separator;
// "" for the current one.
std::optional<Failure> targetFolder(const std::string& dir, std::u16string& target) {
  if (dir.empty()) return std::nullopt;
  const std::u16string folder = fromUtf8(dir);
  if (!inspect(folder).isFolder && !makeFolders(folder))
    return Failure{kIoError, dir + ": cannot create the folder"};
  target = withSeparator(folder);
  return std::nullopt;
}

// Only counted: the restore replaces a link named like an entry by the file
// (it never writes through one), one entry at a time, so a failure leaves the
// names after it as they were.
size_t countExisting(const qav::ArchiveHeader& header, const std::u16string& target) {
  size_t existing = 0;
  for (const qav::ArchiveEntry& e : header.entries) {
    if (e.folder) continue;
    const PathInfo i = inspect(target + nativePath(e.name));
    if (i.exists || i.isLink) ++existing;
  }
  return existing;
}

// The engine's file system, but the files to pack are opened as listed:
// never through a link put in a file's place after the listing, and only
// the very file listed (where the listing knows its identity). The output
// goes through the platform's file system as before.
class ListedSources final : public qav::FileSystem {
 public:
  ListedSources(const std::u16string& folder, const std::vector<Source>& sources) : folder_(folder) {
    for (const Source& s : sources)
      if (!s.info.isFolder) ids_[s.name] = s.info.id;
  }

  // The file whose open was refused, and whether a link stood there.
  std::u16string refused;

  qav::FsResult openRead(const std::u16string& path, qav::FileHandle& file, uint64_t& size) override {
    const auto listed = path.compare(0, folder_.size(), folder_) == 0
                            ? ids_.find(path.substr(folder_.size()))
                            : ids_.end();
    if (listed == ids_.end()) return fs_.openRead(path, file, size);
    switch (openSource(path, listed->second, file, size)) {
      case SourceOpen::Ok: mine_.insert(file); return qav::FsResult::Ok;
      case SourceOpen::Missing: return qav::FsResult::NotFound;
      case SourceOpen::Replaced: refused = listed->first; return qav::FsResult::AccessDenied;
      case SourceOpen::Failed: break;
    }
    return qav::FsResult::Failed;
  }
  qav::FsResult read(qav::FileHandle file, void* dst, size_t n, size_t& got) override {
    return fs_.read(file, dst, n, got);
  }
  qav::FsResult close(qav::FileHandle file) override {
    mine_.erase(file);
    return fs_.close(file);
  }
  qav::FsResult seek(qav::FileHandle file, uint64_t offset) override {
    // The engine reads the files to pack from their start to their end.
    return mine_.count(file) ? qav::FsResult::Failed : fs_.seek(file, offset);
  }

  qav::FsResult create(const std::u16string& path, qav::CreateMode mode, qav::FileHandle& file) override {
    return fs_.create(path, mode, file);
  }
  qav::FsResult write(qav::FileHandle file, const void* src, size_t n) override {
    return fs_.write(file, src, n);
  }
  qav::FsResult setTimes(qav::FileHandle file, uint64_t creation, uint64_t access,
                         uint64_t written) override {
    return fs_.setTimes(file, creation, access, written);
  }
  qav::FsResult remove(const std::u16string& path) override { return fs_.remove(path); }
  qav::FsResult rename(const std::u16string& from, const std::u16string& to, bool replace) override {
    return fs_.rename(from, to, replace);
  }
  bool exists(const std::u16string& path) override { return fs_.exists(path); }
  bool fileId(const std::u16string& path, qav::FileId& id) override { return fs_.fileId(path, id); }
  qav::PathKind kind(const std::u16string& path) override { return fs_.kind(path); }
  qav::FsResult makeFolder(const std::u16string& path) override { return fs_.makeFolder(path); }
  qav::FsResult removeFolder(const std::u16string& path) override { return fs_.removeFolder(path); }
  qav::FsResult openFolder(qav::FileHandle in, const std::u16string& name, qav::FileHandle& folder) override {
    return fs_.openFolder(in, name, folder);
  }
  void closeFolder(qav::FileHandle folder) override { fs_.closeFolder(folder); }
  bool holds(qav::FileHandle in, const std::u16string& name, qav::FileHandle folder) override {
    return fs_.holds(in, name, folder);
  }
  qav::FsResult makeFolderIn(qav::FileHandle in, const std::u16string& name) override {
    return fs_.makeFolderIn(in, name);
  }
  qav::FsResult removeFolderIn(qav::FileHandle in, const std::u16string& name) override {
    return fs_.removeFolderIn(in, name);
  }
  qav::FsResult createIn(qav::FileHandle in, const std::u16string& name, qav::FileHandle& file) override {
    return fs_.createIn(in, name, file);
  }
  qav::FsResult renameIn(qav::FileHandle in, const std::u16string& from, const std::u16string& to,
                         bool replace) override {
    return fs_.renameIn(in, from, to, replace);
  }
  qav::FsResult removeIn(qav::FileHandle in, const std::u16string& name) override { return fs_.removeIn(in, name); }
  bool existsIn(qav::FileHandle in, const std::u16string& name) override { return fs_.existsIn(in, name); }

 private:
  qav::FileSystem& fs_ = qav::platformFileSystem();
  std::u16string folder_;
  std::unordered_map<std::u16string, qav::FileId> ids_;  // by path in the table
  std::unordered_set<qav::FileHandle> mine_;
};

}  // namespace

int pack(const PackOptions& o, const std::function<void()>& afterListing) {
  std::vector<Source> sources;
  qav::ArchiveHeader header;
  if (auto f = collectSources(o.files, sources)) return fail(*f);
  if (auto f = tableOf(sources, header)) return fail(*f);
  const int kind = packKind(o);
  IconPlatform icons;
  qav::SetupState state(icons);
  const qav::PackPlan plan = proposal(o.files);
  if (auto f = settingsOf(o, kind, sources, plan, state, header)) return fail(*f);
  std::u16string out;
  if (auto f = outputOf(o, kind, plan.outputFolder, state.nameBox, out)) return fail(*f);
  std::string stub;
  if (kind != qav::kPlainArchive)
    if (auto f = stubFor(o, header, stub)) return fail(*f);

  if (afterListing) afterListing();
  catchInterrupts();
  qav::Engine engine;
  engine.compressor = qav::makeXzCompressor;
  engine.compressOptions.level = o.level;
  engine.compressOptions.threads = o.threads;
  TerminalBar bar(!o.quiet && stderrIsTerminal(), header, header.compressed);
  const std::u16string folder = absolutePath(sources[0].folder);
  ListedSources files(folder, sources);
  const qav::EngineError e =
      engine.pack(files, header, folder, absolutePath(out), stub, qav::kChunkBytes, &bar);
  bar.clear();
  if (!files.refused.empty()) {
    const std::u16string path = sources[0].folder + nativePath(files.refused);
    return fail({kUsage, toUtf8(path) + ": replaced by a link or another file since it was listed; "
                                        "links are neither packed nor followed; nothing was written"});
  }
  if (!e.ok()) return fail(engineFailure(e, out));
  if (!o.quiet) say(packSummary(out, kind, header, inspect(out).size));
  return kOk;
}

int list(const std::string& file, bool json) {
  const std::u16string path = fromUtf8(file);
  Opened o;
  if (auto f = openContainer(path, o)) return fail(*f);
  if (o.isUninstaller)
    say(json ? uninstallerJson(path, o) : uninstallerText(o));
  else
    say(json ? listJson(path, o) : listText(o));
  return kOk;
}

int manifest(const std::string& file, const ManifestOptions& mo) {
  const std::u16string path = fromUtf8(file);
  Opened o;
  if (auto f = openContainer(path, o)) return fail(*f);
  const qav::ArchiveHeader& h = o.header;
  if (o.isUninstaller || h.outputKind != qav::kInstallPackage)
    return fail({kUsage, file + ": not an install package (a manifest is for a _setup.exe)"});
  // The installer would refuse it on every machine.
  if (h.installUnderProgramFiles) {
    const std::u16string folder = programFilesFolderText(h);
    if (folder.empty() || qav::checkInstallFolder(folder) != qav::InstallFolderProblem::None)
      return fail({kDamaged, file + ": its install folder is not one the installer accepts"});
  }
  uint8_t digest[32];
  if (!sha256File(path, digest)) return fail({kIoError, file + ": read error"});
  ManifestFacts facts{path.substr(folderOf(path).size()), "", mo.id, mo.version, mo.url};
  for (const uint8_t b : digest) {
    facts.sha256 += "0123456789ABCDEF"[b >> 4];
    facts.sha256 += "0123456789ABCDEF"[b & 15];
  }
  say(wingetManifest(h, facts));
  return kOk;
}

int verify(const std::string& file, bool quiet) {
  const std::u16string path = fromUtf8(file);
  Opened o;
  if (auto f = openContainer(path, o)) return fail(*f);
  if (!o.isUninstaller && o.header.compressed) {
    // Decoded through to the stream's end: every block's check and the sizes.
    qav::Engine engine;
    qav::ArchiveHeader header;
    catchInterrupts();
    TerminalBar bar(false, o.header);
    qav::EngineError e = engine.openArchive(qav::platformFileSystem(), path, o.offset, header);
    if (e.ok()) e = engine.checkData(header, o.trailing, &bar);
    if (!e.ok()) return fail(engineFailure(e, path));
  }
  if (!quiet) say(verifySummary(file, o));
  return kOk;
}

int extract(const std::string& file, const std::string& dir, bool overwrite, bool quiet) {
  const std::u16string path = fromUtf8(file);
  const PathInfo info = inspect(path);
  if (!info.exists) return fail({kMissing, file + ": no such file"});
  if (!info.isFile) return fail({kUsage, file + ": not an ordinary file"});
  // A sound uninstaller holds no files: the engine calls it no archive.
  Opened uninstaller;
  if (auto f = checkUninstaller(path, uninstaller)) return fail(*f);
  qav::Engine engine;
  qav::ArchiveHeader header;
  if (const qav::EngineError e =
          engine.openArchive(qav::platformFileSystem(), path,
                             qav::archiveOffset(qav::platformFileSystem(), path), header);
      !e.ok())
    return fail(engineFailure(e, path));
  std::u16string target;
  if (auto f = targetFolder(dir, target)) return fail(*f);
  const size_t existing = countExisting(header, target);
  catchInterrupts();
  TerminalBar bar(!quiet && stderrIsTerminal(), header);
  const qav::EngineError e = engine.restore(
      header, absolutePath(target), overwrite ? qav::RestoreMode::Overwrite : qav::RestoreMode::MoveAside,
      qav::kChunkBytes, &bar);
  bar.clear();
  if (!e.ok()) return fail(engineFailure(e, path));
  if (!quiet) say(extractSummary(file, header, existing, overwrite));
  return kOk;
}

}  // namespace qavpack
