#include "qavpack.h"

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <memory>
#include <optional>
#include <unordered_set>

#include <CLI/CLI.hpp>
#include <nlohmann/json.hpp>

#include "archive.h"
#include "engine.h"
#include "file_system.h"
#include "filelist.h"
#include "pe_signature.h"
#include "pe_version.h"
#include "uninstall_record.h"
#include "icon_count.h"
#include "name_case.h"
#include "platform.h"
#include "setup_state.h"
#include "utf8.h"
#include "version.h"

namespace qavpack {
namespace {

using qav::fromUtf8;
using qav::toUtf8;

const char* const kKindNames[qav::kOutputKinds] = {"qav", "self", "setup"};
const char* const kKindTitles[3] = {"plain archive", "self-extracting program",
                                    "install package"};

// A failure that ends the command: its exit code and the line to print.
struct Failure {
  int code;
  std::string message;
};

void say(const std::string& text) { writeText(false, text); }
void complain(const std::string& text) { writeText(true, "qavpack: " + text + "\n"); }

std::string quoted(const std::u16string& s) { return "'" + toUtf8(s) + "'"; }

std::string causeText(qav::FsResult r) {
  switch (r) {
    case qav::FsResult::NotFound: return " (no such file or folder)";
    case qav::FsResult::Exists: return " (the name is taken)";
    case qav::FsResult::AccessDenied: return " (access denied, or in use)";
    case qav::FsResult::DiskFull: return " (disk full)";
    case qav::FsResult::Failed: return " (I/O error)";
    case qav::FsResult::Ok: break;
  }
  return "";
}

std::string twiceText(const std::u16string& name) {
  return toUtf8(name) + ": named twice; restoring would overwrite one with the other";
}

// What the core's archive reader or writer refused, in a script's terms. While
// packing, a count or a name the format cannot hold is the files' limit, not
// damage.
Failure archiveFailure(const qav::ArchiveError& e, const std::u16string& file, bool packing = false) {
  using C = qav::ArchiveErrorCode;
  const std::string f = toUtf8(file) + ": ";
  const std::string s = quoted(e.subject);
  if (packing && e.code == C::BadEntryCount)
    return {kCannotPack, "more than 32767 files: the format holds no more"};
  if (packing && e.code == C::DuplicateName) return {kCannotPack, twiceText(e.subject)};
  switch (e.code) {
    case C::None: return {kOk, ""};
    case C::BadMagic: return {kNotArchive, f + "not a QAV archive"};
    case C::Truncated:
      return {kTruncated, f + "truncated: the container ends before the data its header announces" +
                              (e.subject.empty() ? "" : " (in " + s + ")")};
    case C::ReadFailed: return {kIoError, f + "read error"};
    case C::WriteFailed: return {kIoError, f + "write error"};
    case C::BadTable: return {kDamaged, f + "damaged header: the file table is malformed"};
    case C::BadEntryCount: return {kDamaged, f + "damaged header: the file count is not 1 to 32767"};
    case C::BadChecksum: return {kDamaged, f + "damaged header: it does not match its check"};
    case C::UnknownMethod:
      return {kNotArchive, f + "compressed with a coding this version does not know"};
    case C::BadText: return {kDamaged, f + "damaged header: a text is not valid in code page 950"};
    case C::BadFileName: return {kDamaged, f + "refused: the entry name " + s + " is not a bare file name"};
    case C::UnrepresentableName:
      return {kCannotPack, toUtf8(e.subject) + ": the name cannot be written in code page 950"};
    case C::UnrepresentableText:
      return {kCannotPack, "the setting text " + s + " cannot be written in code page 950"};
    case C::TextTooLong:
      return {kCannotPack, "a text is longer than 65535 bytes" + (e.subject.empty() ? "" : ": " + s)};
    case C::FileTooLarge: return {kCannotPack, toUtf8(e.subject) + ": files of 4 GiB or more cannot be packed"};
    case C::PositionTooLarge:
      return {kCannotPack, toUtf8(e.subject) + ": the files before it pass the format's 2 GiB limit"};
    default:
      break;
  }
  // Refusals added to the reader later are damage as well.
  return {kDamaged, f + "refused header" + (e.subject.empty() ? "" : " (" + s + ")")};
}

Failure engineFailure(const qav::EngineError& e, const std::u16string& archive) {
  using C = qav::EngineErrorCode;
  const std::string s = toUtf8(e.subject), cause = causeText(e.cause);
  const std::string nothing = e.packing ? "; nothing was written" : "";
  switch (e.code) {
    case C::None: return {kOk, ""};
    case C::Cancelled:
      return {kInterrupted, "interrupted" + (e.packing ? nothing
                                                       : std::string("; the file being written was removed"))};
    case C::Header: return archiveFailure(e.archive, archive, e.packing);
    case C::BadStubImage: return {kNoStub, "the installer stub image is not 114688 bytes"};
    case C::OutputIsSource: return {kUsage, s + ": the output is one of the files to pack"};
    case C::OutputFailed: return {kIoError, s + ": cannot create the output" + cause};
    case C::ReplaceFailed: return {kIoError, s + ": cannot replace the output" + cause + nothing};
    case C::SourceMissing: return {kMissing, s + ": no such file" + nothing};
    case C::SourceOpenFailed: return {kIoError, s + ": cannot open" + cause + nothing};
    case C::SourceChanged: return {kIoError, s + ": the file changed while it was packed" + nothing};
    case C::ReadFailed: return {kIoError, s + ": read error" + cause + nothing};
    case C::DiskFull: return {kIoError, s + ": disk full" + nothing};
    case C::WriteFailed: return {kIoError, s + ": write error" + cause + nothing};
    case C::ArchiveOpenFailed:
      return {e.cause == qav::FsResult::NotFound ? kMissing : kIoError,
              s + ": cannot open" + cause};
    case C::ArchiveTruncated:
      return {kTruncated, toUtf8(archive) + ": truncated: it ends inside " + quoted(e.subject) +
                              "; that file was removed"};
    case C::CreateFailed: return {kIoError, s + ": cannot create" + cause};
    case C::MoveAsideFailed: return {kIoError, s + ": cannot move the existing file aside" + cause};
    case C::DataDamaged:
      return {kDamaged, toUtf8(archive) + ": damaged compressed data" +
                            (e.subject.empty() ? std::string() : " (in " + quoted(e.subject) + ")") +
                            (e.packing ? "" : "; the files extracted by this run were removed")};
    case C::DataNeedsMemory:
      return {kDamaged, toUtf8(archive) + ": the compressed data asks for more than 48 MiB to "
                                          "decode; the files extracted by this run were removed"};
    case C::CompressFailed: return {kIoError, "cannot compress (out of memory)" + nothing};
    case C::DataUnsupported:
      return {kNotArchive, toUtf8(archive) + ": compressed in a coding this version does not know"};
  }
  return {kIoError, s + ": failed"};
}

// ---- Paths and times ------------------------------------------------------------

std::u16string folderOf(const std::u16string& path) {
  size_t i = path.size();
  while (i > 0 && !isSeparator(path[i - 1])) --i;
  return path.substr(0, i);
}

std::u16string withSeparator(const std::u16string& folder) {
  if (folder.empty() || isSeparator(folder.back())) return folder;
  return folder + separator();
}

bool endsWithNoCase(const std::u16string& s, const std::u16string& end) {
  if (s.size() < end.size()) return false;
  for (size_t i = 0; i < end.size(); ++i) {
    char16_t c = s[s.size() - end.size() + i];
    if (c >= u'A' && c <= u'Z') c = static_cast<char16_t>(c - u'A' + u'a');
    if (c != end[i]) return false;
  }
  return true;
}

constexpr uint64_t kEpochTo1970 = 11644473600ull;  // seconds from 1601 to 1970

// "YYYY-MM-DD HH:MM:SS" in UTC; "-" for no time.
std::string timeText(uint64_t fileTime, char between = ' ', const char* zone = "") {
  if (fileTime == 0) return "-";
  const int64_t secs = static_cast<int64_t>(fileTime / 10000000) - static_cast<int64_t>(kEpochTo1970);
  int64_t days = secs >= 0 ? secs / 86400 : (secs - 86399) / 86400;
  const int64_t rest = secs - days * 86400;
  // Civil date from days since 1970-01-01 (proleptic Gregorian).
  days += 719468;
  const int64_t era = (days >= 0 ? days : days - 146096) / 146097;
  const int64_t doe = days - era * 146097;
  const int64_t yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
  const int64_t doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
  const int64_t mp = (5 * doy + 2) / 153;
  const int64_t d = doy - (153 * mp + 2) / 5 + 1;
  const int64_t m = mp < 10 ? mp + 3 : mp - 9;
  const int64_t y = yoe + era * 400 + (m <= 2);
  char buf[48];
  std::snprintf(buf, sizeof buf, "%04lld-%02lld-%02lld%c%02lld:%02lld:%02lld%s",
                static_cast<long long>(y), static_cast<long long>(m), static_cast<long long>(d),
                between, static_cast<long long>(rest / 3600),
                static_cast<long long>(rest / 60 % 60), static_cast<long long>(rest % 60), zone);
  return buf;
}

// SOURCE_DATE_EPOCH as the latest FILETIME to record; none when unset.
std::optional<uint64_t> timeCap(Failure& failure) {
  const char* text = std::getenv("SOURCE_DATE_EPOCH");
  if (!text || !*text) return std::nullopt;
  uint64_t secs = 0;
  for (const char* p = text; *p; ++p) {
    if (*p < '0' || *p > '9' || secs > 100000000000ull) {
      failure = {kUsage, std::string("SOURCE_DATE_EPOCH is not a number of seconds: ") + text};
      return std::nullopt;
    }
    secs = secs * 10 + static_cast<uint64_t>(*p - '0');
  }
  return (secs + kEpochTo1970) * 10000000ull;
}

// ---- Progress -------------------------------------------------------------------------

// A bar on stderr, redrawn at most ten times a second, and the Ctrl-C check
// between chunks.
class Bar final : public qav::Progress {
 public:
  Bar(bool show, const qav::ArchiveHeader& header) : show_(show) {
    prefix_.push_back(0);
    for (const qav::ArchiveEntry& e : header.entries) prefix_.push_back(prefix_.back() + e.size);
  }
  ~Bar() override { clear(); }

  bool yield() override { return !interrupted(); }

  void event(const qav::ProgressEvent& e) override {
    if (!show_) return;
    using K = qav::ProgressEvent::Kind;
    switch (e.kind) {
      case K::FileStart:
        file_ = e.file;
        name_ = e.name ? toUtf8(*e.name) : std::string();
        done_ = prefix_[e.file - 1];
        break;
      case K::ChunkDone:
        done_ = std::min<uint64_t>(prefix_[e.file - 1] + (e.chunk + 1ull) * qav::kChunkBytes, prefix_[e.file]);
        break;
      case K::FileDone: done_ = prefix_[e.file]; break;
      default: return;
    }
    const auto now = std::chrono::steady_clock::now();
    if (drawn_ && now - last_ < std::chrono::milliseconds(100)) return;
    last_ = now;
    draw();
  }

  void clear() {
    if (drawn_) writeText(true, "\r\033[K");
    drawn_ = false;
  }

 private:
  void draw() {
    const uint64_t total = prefix_.back();
    const int percent = total == 0 ? 100 * file_ / static_cast<int>(prefix_.size() - 1)
                                   : static_cast<int>(done_ * 100 / total);
    std::string bar(25, ' ');
    for (int i = 0; i < percent / 4 && i < 25; ++i) bar[static_cast<size_t>(i)] = '#';
    char head[64];
    std::snprintf(head, sizeof head, "\r%3d%% [%s] %u/%zu ", percent, bar.c_str(), file_,
                  prefix_.size() - 1);
    std::string name = name_;
    if (name.size() > 40) name = "..." + name.substr(name.size() - 37);
    writeText(true, head + name + "\033[K");
    drawn_ = true;
  }

  bool show_;
  std::vector<uint64_t> prefix_;  // bytes before each file, and the total last
  uint64_t done_ = 0;
  unsigned file_ = 0;
  std::string name_;
  bool drawn_ = false;
  std::chrono::steady_clock::time_point last_;
};

// ---- The settings dialog's rules ------------------------------------------------------

class IconPlatform final : public qav::SetupPlatform {
 public:
  int iconCount(const std::u16string& file) override { return countIconsInFile(file); }
  // The default icons are the stub's own: nothing of them goes into the header.
  std::u16string defaultIconFile(const std::u16string& type) override { return type + u".ico"; }
};

struct PackOptions {
  std::string output, kind, stub, mainProgram, installFolder, shortcutName, icon, postCommand,
      postArgs;
  bool currentFolder = false, startWithWindows = false, noDesktop = false, noMenu = false,
       noRegister = false, quiet = false, compress = false, store = false;
  int level = qav::kDefaultLevel;
  unsigned threads = 0;
  std::vector<std::string> files;
  // Which of the settings the command line gave (kind 2 only / kinds 1 and 2).
  std::vector<std::string> installGiven, selfGiven;
};

std::string listOf(const std::vector<std::u16string>& names) {
  std::string s;
  for (const std::u16string& n : names) s += (s.empty() ? "" : ", ") + toUtf8(n);
  return s.empty() ? "none" : s;
}

// Drives the dialog's state as a user would, so that defaults, the location
// rules and the confirmation are the dialog's own.
std::optional<Failure> applySettings(const PackOptions& o, int kind, qav::SetupState& state) {
  state.chooseKind(kind);
  if (kind == qav::kInstallPackage && !state.kindEnabled[qav::kInstallPackage])
    return Failure{kUsage, "an install package needs a program among the files "
                           "(.exe .bat .cmd .vbs .pps .doc .xls)"};
  if (kind != qav::kInstallPackage && !o.installGiven.empty())
    return Failure{kUsage, o.installGiven.front() + " applies to --kind setup only"};
  if (kind == qav::kPlainArchive && !o.selfGiven.empty())
    return Failure{kUsage, o.selfGiven.front() + " applies to --kind self and setup only"};

  if (kind == qav::kInstallPackage) {
    if (!o.mainProgram.empty()) {
      const auto& mains = state.mainPrograms;
      const auto it = std::find(mains.begin(), mains.end(), fromUtf8(o.mainProgram));
      if (it == mains.end())
        return Failure{kUsage, "--main " + o.mainProgram +
                                   ": not one of the packed programs (" + listOf(mains) + ")"};
      // The dialog selects the first program when it opens; picking another
      // one is a user's selection, with its own shortcut name.
      if (it != mains.begin()) state.selectMainProgram(static_cast<int>(it - mains.begin()));
    }
    if (o.currentFolder) {
      if (o.startWithWindows)
        return Failure{kUsage, "--start-with-windows is not available with --current-folder"};
      state.clickInstallInCurrentFolder();
    }
    if (!o.installFolder.empty() || std::find(o.installGiven.begin(), o.installGiven.end(),
                                               "--install-folder") != o.installGiven.end()) {
      const std::u16string text = fromUtf8(o.installFolder);
      for (char16_t c : text)
        if (!qav::SetupState::installFolderAccepts(c))
          return Failure{kUsage, "--install-folder: the character '" + toUtf8(std::u16string(1, c)) +
                                     "' is not allowed"};
      state.installFolder = text;
    }
    if (o.startWithWindows) state.startWithWindows.ticked = true;
    if (o.noRegister) state.registerComponents.ticked = false;
    if (o.noDesktop) state.setDesktopShortcut(false);
    if (o.noMenu) state.setMenuShortcut(false);
    if (!o.shortcutName.empty()) {
      const std::u16string text = fromUtf8(o.shortcutName);
      for (char16_t c : text)
        if (!qav::SetupState::shortcutNameAccepts(c))
          return Failure{kUsage, "--shortcut-name: the character '" +
                                     toUtf8(std::u16string(1, c)) + "' is not allowed"};
      state.shortcutName = text;
    }
    if (!o.icon.empty()) {
      // FILE or FILE,INDEX; "default" is the built-in icon of script and document programs.
      std::u16string file = fromUtf8(o.icon);
      int index = 0;
      const size_t comma = file.rfind(u',');
      if (comma != std::u16string::npos && comma + 1 < file.size() && file.size() - comma <= 6 &&
          std::all_of(file.begin() + static_cast<long>(comma) + 1, file.end(),
                      [](char16_t c) { return c >= u'0' && c <= u'9'; })) {
        index = std::stoi(toUtf8(file.substr(comma + 1)));
        file.resize(comma);
      }
      if (file == u"default") file = u"預設圖示";
      const auto& list = state.iconList;
      const auto it = std::find(list.begin(), list.end(), file);
      if (it == list.end())
        return Failure{kUsage, "--icon " + o.icon + ": choose one of: " +
                                   (list.empty() ? std::string("none") : listOf(list))};
      state.selectIconSource(static_cast<int>(it - list.begin()));
      if (index > state.scrollMax || (index > 0 && state.iconCount < 2))
        return Failure{kUsage, "--icon " + o.icon + ": " + toUtf8(file) + " holds " +
                                   std::to_string(state.iconCount) + " icon(s); the index runs from 0"};
      state.scrollIcon(index);
    }
    if (const qav::InstallFolderProblem p = state.installFolderProblem();
        p != qav::InstallFolderProblem::None)
      return Failure{kUsage, "--install-folder '" + toUtf8(state.installFolderUsed()) +
                                 "': the installer would refuse this folder under Program Files"};
  }
  if (kind != qav::kPlainArchive) {
    if (!o.postArgs.empty() && o.postCommand.empty())
      return Failure{kUsage, "--post-args needs --post-command"};
    std::u16string command = fromUtf8(o.postCommand);
    if (!o.postArgs.empty()) command += u" " + fromUtf8(o.postArgs);
    state.postCommand = command;
  }
  return std::nullopt;
}

// ---- The stub image ---------------------------------------------------------------------

bool readWhole(const std::u16string& path, std::string& bytes, uint64_t limit) {
  qav::FileSystem& fs = qav::platformFileSystem();
  qav::FileHandle f = nullptr;
  uint64_t size = 0;
  if (fs.openRead(path, f, size) != qav::FsResult::Ok) return false;
  bool ok = size <= limit;
  if (ok) {
    bytes.resize(static_cast<size_t>(size));
    size_t got = 0;
    ok = fs.read(f, bytes.data(), bytes.size(), got) == qav::FsResult::Ok && got == bytes.size();
  }
  fs.close(f);
  return ok;
}

bool isStubImage(const std::string& image) {
  return image.size() == qav::kStubSize && image[0] == 'M' && image[1] == 'Z' &&
         image.back() == '\0';
}

// `from` names the file it came from ("" for the one built in).
std::optional<Failure> loadStub(const std::string& given, std::string& image, std::string& from) {
  std::vector<std::u16string> candidates;
  if (!given.empty()) {
    candidates.push_back(fromUtf8(given));
  } else {
    image = builtInStubImage();
    if (!image.empty()) return std::nullopt;
    candidates.push_back(programFolder() + u"qavstub.exe");
#ifdef QAVPACK_STUB_IMAGE
    candidates.push_back(fromUtf8(QAVPACK_STUB_IMAGE));
#endif
  }
  for (const std::u16string& path : candidates) {
    const PathInfo info = inspect(path);
    if (!info.exists) {
      if (!given.empty()) return Failure{kMissing, given + ": no such file"};
      continue;
    }
    from = toUtf8(path);
    if (!readWhole(path, image, qav::kStubSize) || !isStubImage(image))
      return Failure{kNoStub, from +
                                  ": not an installer stub image (a program of exactly 114688 "
                                  "bytes whose last byte is zero)"};
    return std::nullopt;
  }
  return Failure{kNoStub,
                 "no installer stub image for an .exe container: build the Windows programs "
                 "(build/win/qavstub.exe) or name the stub with --stub FILE"};
}

// A QAV stub that does not list "ZQAV" among its formats predates compressed
// containers and refuses one ("檔案格式不正確") on the user's machine, long
// after the pack succeeded: refused here instead. A stub without our version
// resource is somebody else's, and its business.
std::optional<Failure> stubReadsCompressed(const std::string& image, const std::string& from) {
  qav::VersionInfo v;
  if (!qav::readImageVersion(image.data(), image.size(), v) || v.productName != u"QAV 自解執行檔")
    return std::nullopt;
  if (v.formats.find(u"ZQAV") != std::u16string::npos) return std::nullopt;
  const std::string version = std::to_string(v.major) + "." + std::to_string(v.minor) + "." +
                              std::to_string(v.revision) + "." + std::to_string(v.build);
  return Failure{kNoStub, from + ": this installer stub (" + version +
                              ") predates compressed containers and would refuse to install "
                              "one; pack with --store, or use a stub that reads them"};
}

// ---- pack ------------------------------------------------------------------------------------

struct Source {
  std::u16string folder, name;
  PathInfo info;
};

std::optional<Failure> collectSources(const std::vector<std::string>& args,
                                      std::vector<Source>& sources) {
  for (const std::string& arg : args) {
    std::u16string path = fromUtf8(arg);
    const PathInfo info = inspect(path);
    if (!info.exists) return Failure{kMissing, arg + ": no such file"};
    if (info.isFolder) {
      // Every file directly in the folder, in name order so that the bytes do
      // not depend on the order the file system lists them in.
      std::vector<FolderItem> items;
      if (!listFolder(path, items)) return Failure{kIoError, arg + ": cannot read the folder"};
      std::sort(items.begin(), items.end(),
                [](const FolderItem& a, const FolderItem& b) { return a.name < b.name; });
      const std::u16string folder = withSeparator(path);
      for (const FolderItem& item : items) {
        const PathInfo f = inspect(folder + item.name);
        if (f.isFolder)
          return Failure{kUsage, toUtf8(folder + item.name) +
                                     ": archives are flat and hold no folders; name the files"};
        if (!f.isFile) return Failure{kUsage, toUtf8(folder + item.name) + ": not an ordinary file"};
        sources.push_back({folder, item.name, f});
      }
      continue;
    }
    if (!info.isFile) return Failure{kUsage, arg + ": not an ordinary file"};
    const std::u16string folder = folderOf(path);
    sources.push_back({folder, path.substr(folder.size()), info});
  }
  if (sources.empty()) return Failure{kUsage, "no files to pack"};
  // One folder for all: the format keeps bare names and the engine reads
  // every file from one source folder.
  qav::FileSystem& fs = qav::platformFileSystem();
  qav::FileId first, other;
  const auto id = [&](const std::u16string& folder, qav::FileId& out) {
    return fs.fileId(folder.empty() ? u"." : folder, out);
  };
  if (!id(sources[0].folder, first)) return Failure{kIoError, "cannot look at the files' folder"};
  for (const Source& s : sources)
    if (s.folder != sources[0].folder && (!id(s.folder, other) || !(other == first)))
      return Failure{kUsage, toUtf8(s.folder + s.name) +
                                 ": all files must come from one folder (archives are flat)"};
  // Names Windows takes for one file would overwrite each other when restored.
  std::unordered_set<std::u16string> seen;
  for (const Source& s : sources)
    if (!seen.insert(qav::upcaseName(s.name)).second) return Failure{kCannotPack, twiceText(s.name)};
  return std::nullopt;
}

int kindFromName(const std::u16string& out) {
  if (endsWithNoCase(out, u"_setup.exe")) return qav::kInstallPackage;
  if (endsWithNoCase(out, u".exe")) return qav::kSelfExtracting;
  return qav::kPlainArchive;
}

int pack(const PackOptions& o) {
  std::vector<Source> sources;
  if (auto f = collectSources(o.files, sources)) return complain(f->message), f->code;
  Failure capFailure{kOk, ""};
  const std::optional<uint64_t> cap = timeCap(capFailure);
  if (capFailure.code != kOk) return complain(capFailure.message), capFailure.code;

  const std::u16string sourceFolder = sources[0].folder;
  qav::ArchiveHeader header;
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
    if (const qav::ArchiveError e = qav::appendEntry(header.entries, s.name, s.info.size, access, write);
        !e.ok()) {
      const Failure f = archiveFailure(e, s.folder + s.name, true);
      return complain(f.message), f.code;
    }
  }

  int kind = qav::kPlainArchive;
  if (!o.kind.empty())
    kind = static_cast<int>(std::find(kKindNames, kKindNames + qav::kOutputKinds, o.kind) -
                            kKindNames);
  else if (!o.output.empty())
    kind = kindFromName(fromUtf8(o.output));

  IconPlatform icons;
  qav::SetupState state(icons);
  qav::SetupInputs inputs;
  for (const Source& s : sources) inputs.names.push_back(s.name);
  inputs.sourceFolder = sourceFolder;
  inputs.defaultBaseName = qav::defaultOutputName(inputs.names[0]);
  state.open(inputs);
  if (auto f = applySettings(o, kind, state)) return complain(f->message), f->code;
  if (o.compress != state.compress.ticked && (o.compress || o.store)) state.clickCompress();
  state.applyTo(header);

  // The output: the dialog's name for the kind in the files' folder, unless
  // -o names a file; an existing folder takes the dialog's name.
  std::u16string out = fromUtf8(o.output);
  if (out.empty())
    out = sourceFolder + state.nameBox;
  else if (isSeparator(out.back()) || inspect(out).isFolder)
    out = withSeparator(out) + state.nameBox;
  const bool exe = qav::archiveOffset(out) != 0;
  if (exe != (kind != qav::kPlainArchive))
    return complain(toUtf8(out) + (exe ? ": a plain archive must not end in .exe (readers would "
                                         "look for it behind a stub)"
                                       : ": a --kind self or setup container must end in .exe")),
           kUsage;

  std::string stub, stubFile;
  if (exe) {
    if (auto f = loadStub(o.stub, stub, stubFile)) return complain(f->message), f->code;
    if (header.compressed)
      if (auto f = stubReadsCompressed(stub, stubFile)) return complain(f->message), f->code;
  }

  catchInterrupts();
  qav::Engine engine;
  engine.compressor = qav::makeXzCompressor;
  engine.compressOptions.level = o.level;
  engine.compressOptions.threads = o.threads;
  Bar bar(!o.quiet && stderrIsTerminal(), header);
  const qav::EngineError e = engine.pack(qav::platformFileSystem(), header, sourceFolder, out, stub,
                                         qav::kChunkBytes, &bar);
  bar.clear();
  if (!e.ok()) {
    const Failure f = engineFailure(e, out);
    return complain(f.message), f.code;
  }
  if (!o.quiet) {
    uint64_t bytes = 0;
    for (const qav::ArchiveEntry& entry : header.entries) bytes += entry.size;
    std::string text = toUtf8(out) + ": " + kKindTitles[kind] + ", " +
                       std::to_string(header.entries.size()) + " file(s), " +
                       std::to_string(bytes) + " bytes";
    if (header.compressed)
      text += ", compressed to " + std::to_string(inspect(out).size) + " bytes in all";
    say(text + "\n");
  }
  return kOk;
}

// ---- Reading containers ---------------------------------------------------------------------

struct Opened {
  qav::ArchiveHeader header;
  // storedBytes: the data area as stored, compressed or not (for a compressed
  // one with whatever follows its stream, which only decoding can tell apart).
  uint64_t offset = 0, dataBytes = 0, storedBytes = 0, trailing = 0;
  bool isUninstaller = false;
  qav::UninstallRecord record;
  std::optional<qav::PeSignature> signature;  // an executable's Authenticode table
};

// A container read from the start of its header, through the engines' file system.
class ContainerStream final : public qav::InStream {
 public:
  ~ContainerStream() override {
    if (file_) fs_.close(file_);
  }
  bool open(const std::u16string& path) {
    return fs_.openRead(path, file_, size_) == qav::FsResult::Ok;
  }
  bool seek(uint64_t offset) {
    if (offset > size_ || fs_.seek(file_, offset) != qav::FsResult::Ok) return false;
    pos_ = offset;
    return true;
  }
  bool read(void* dst, size_t n) override {
    size_t got = 0;
    if (n > remaining() || fs_.read(file_, dst, n, got) != qav::FsResult::Ok || got != n)
      return false;
    pos_ += n;
    return true;
  }
  uint64_t remaining() const override { return size_ - pos_; }

 private:
  qav::FileSystem& fs_ = qav::platformFileSystem();
  qav::FileHandle file_ = nullptr;
  uint64_t size_ = 0, pos_ = 0;
};

std::optional<Failure> openContainer(const std::u16string& path, Opened& o) {
  const PathInfo info = inspect(path);
  if (!info.exists) return Failure{kMissing, toUtf8(path) + ": no such file"};
  if (!info.isFile) return Failure{kUsage, toUtf8(path) + ": not an ordinary file"};
  ContainerStream in;
  if (!in.open(path)) return Failure{kIoError, toUtf8(path) + ": cannot open"};
  o.offset = qav::archiveOffset(path);
  // Shorter than the stub image: not a container of ours.
  if (!in.seek(o.offset) || in.remaining() == 0)
    return Failure{kNotArchive, toUtf8(path) + ": not a QAV archive"};
  if (o.offset != 0) {
    std::string head(4096, '\0');
    const uint64_t end = in.remaining();
    if (in.seek(0) && in.read(head.data(), head.size())) {
      qav::PeSignature sig;
      if (qav::locateSignature(head.data(), head.size(), sig) &&
          qav::carriesSignature(sig, o.offset + end))
        o.signature = sig;
    }
    if (!in.seek(o.offset)) return Failure{kIoError, toUtf8(path) + ": cannot read"};
    // An uninstaller carries its record where a container has its archive.
    char marker[4];
    if (in.remaining() >= 4 && in.read(marker, 4) &&
        std::equal(marker, marker + 4, qav::kUninstallMarker)) {
      in.seek(o.offset);
      const qav::RecordError e = qav::readUninstallRecord(in, o.record);
      if (!e.ok())
        return Failure{kNotArchive, toUtf8(path) + ": a damaged uninstaller record" +
                                        (e.subject.empty() ? "" : " (" + toUtf8(e.subject) + ")")};
      o.isUninstaller = true;
      return std::nullopt;
    }
    if (!in.seek(o.offset)) return Failure{kIoError, toUtf8(path) + ": cannot read"};
  }
  if (const qav::ArchiveError e = qav::readHeader(in, o.header); !e.ok())
    return archiveFailure(e, path);
  for (const qav::ArchiveEntry& entry : o.header.entries) o.dataBytes += entry.size;
  if (o.header.compressed) {
    o.storedBytes = in.remaining();
  } else {
    o.storedBytes = o.dataBytes;
    o.trailing = in.remaining() - o.dataBytes;  // the reader checked that the data is there
  }
  return std::nullopt;
}

nlohmann::ordered_json jsonOf(const std::u16string& path, const Opened& o) {
  using json = nlohmann::ordered_json;
  const qav::ArchiveHeader& h = o.header;
  const int kind = h.outputKind >= 0 && h.outputKind < qav::kOutputKinds ? h.outputKind : -1;
  json j;
  j["file"] = toUtf8(path);
  j["offset"] = o.offset;
  j["version"] = toUtf8(qav::versionText(h.versionMajor, h.versionMinor, h.versionRevision));
  j["outputKind"] = h.outputKind;
  j["kind"] = kind < 0 ? json(nullptr) : json(kKindNames[kind]);
  j["settings"] = {
      {"mainProgram", toUtf8(h.mainProgram)},
      {"installUnderProgramFiles", h.installUnderProgramFiles},
      {"installFolderName", toUtf8(h.installFolderName)},
      {"startWithWindows", h.startWithWindows},
      {"desktopShortcut", h.desktopShortcut},
      {"programsMenuShortcut", h.programsMenuShortcut},
      {"shortcutName", toUtf8(h.shortcutName)},
      {"shortcutIcon", toUtf8(h.shortcutIcon)},
      {"postCommand", toUtf8(h.postCommand)},
      {"registerComponents", h.registerComponents},
  };
  json entries = json::array();
  for (const qav::ArchiveEntry& e : h.entries)
    entries.push_back({{"name", toUtf8(e.name)},
                       {"size", e.size},
                       {"position", e.position},
                       {"accessTime", e.accessTime == 0 ? json(nullptr)
                                                        : json(timeText(e.accessTime, 'T', "Z"))},
                       {"writeTime", e.writeTime == 0 ? json(nullptr)
                                                      : json(timeText(e.writeTime, 'T', "Z"))},
                       {"accessFileTime", e.accessTime},
                       {"writeFileTime", e.writeTime}});
  j["entries"] = std::move(entries);
  j["dataBytes"] = o.dataBytes;
  j["compressed"] = h.compressed;
  j["storedBytes"] = o.storedBytes;
  j["trailingBytes"] = h.compressed ? json(nullptr) : json(o.trailing);
  j["signed"] = o.signature.has_value();
  return j;
}

std::string flag(bool b) { return b ? "yes" : "no"; }

// A header text as a terminal may show it: control characters (C0, DEL, C1),
// which could move the cursor or recolour the screen, are written as \xNN.
std::string shown(const std::u16string& text) {
  std::u16string safe;
  for (char16_t c : text) {
    if (c >= 0x20 && !(c >= 0x7F && c <= 0x9F)) {
      safe += c;
      continue;
    }
    char code[8];
    std::snprintf(code, sizeof code, "\\x%02X", static_cast<unsigned>(c));
    for (const char* p = code; *p; ++p) safe += static_cast<char16_t>(*p);
  }
  return toUtf8(safe);
}

std::string signatureText(const Opened& o) {
  if (!o.signature) return "signature: none\n";
  return "signature: Authenticode certificate table, " + std::to_string(o.signature->tableSize) +
         " bytes at offset " + std::to_string(o.signature->tableOffset) + "\n";
}

// What an uninstaller would remove: the files that are as the install left
// them (a changed one stays), the shortcuts, the registrations, the folders it
// created when they are empty, and its entry.
int listUninstaller(const std::u16string& path, const Opened& o, bool json) {
  constexpr const char* kKinds[] = {"file", "Desktop shortcut", "Programs shortcut",
                                    "Startup shortcut", "unregister"};
  const qav::UninstallRecord& r = o.record;
  const std::string folder = shown(r.installFolder);
  const std::string key = std::string(r.perMachine ? "HKLM" : "HKCU") +
                          "\\Software\\Microsoft\\Windows\\CurrentVersion\\Uninstall\\" +
                          toUtf8(qav::uninstallKeyName(r.installFolder));
  if (json) {
    using json = nlohmann::ordered_json;
    json j;
    j["file"] = toUtf8(path);
    j["kind"] = "uninstaller";
    j["installFolder"] = toUtf8(r.installFolder);
    j["displayName"] = toUtf8(r.displayName);
    j["entry"] = key;
    j["createdLevels"] = r.createdLevels;
    json items = json::array();
    for (const qav::RecordedItem& i : r.items) {
      json item = {{"kind", kKinds[static_cast<int>(i.kind)]}, {"name", toUtf8(i.name)}};
      if (i.kind == qav::ItemKind::File) {
        item["size"] = i.size;
        item["writeTime"] = timeText(i.writeTime, 'T', "Z");
      }
      items.push_back(std::move(item));
    }
    j["items"] = std::move(items);
    j["signed"] = o.signature.has_value();
    say(j.dump(2, ' ', false, json::error_handler_t::replace) + "\n");
    return kOk;
  }
  std::string text = "uninstaller of " + shown(r.displayName) + ", installed in " + folder +
                     "\nit would remove, each file only when its size and time are as installed:\n" +
                     "        size  written (UTC)        name\n";
  std::string others;
  for (const qav::RecordedItem& i : r.items) {
    if (i.kind != qav::ItemKind::File) {
      others += std::string(kKinds[static_cast<int>(i.kind)]) + ": " + shown(i.name) + "\n";
      continue;
    }
    char size[24];
    std::snprintf(size, sizeof size, "%12llu", static_cast<unsigned long long>(i.size));
    text += std::string(size) + "  " + timeText(i.writeTime) + "  " + shown(i.name) + "\n";
  }
  text += "  itself: " + toUtf8(qav::kUninstallerName) + "\n" + others +
          "folders it created, when empty: " + std::to_string(r.createdLevels) +
          " level(s) of " + folder + "\nentry: " + key + "\n" + signatureText(o);
  say(text);
  return kOk;
}

int list(const std::string& file, bool json) {
  const std::u16string path = fromUtf8(file);
  Opened o;
  if (auto f = openContainer(path, o)) return complain(f->message), f->code;
  if (o.isUninstaller) return listUninstaller(path, o, json);
  if (json) {
    say(jsonOf(path, o).dump(2, ' ', false, nlohmann::ordered_json::error_handler_t::replace) + "\n");
    return kOk;
  }
  const qav::ArchiveHeader& h = o.header;
  std::string text = "        size  written (UTC)        accessed (UTC)       name\n";
  for (const qav::ArchiveEntry& e : h.entries) {
    char size[24];
    std::snprintf(size, sizeof size, "%12u", e.size);
    text += std::string(size) + "  " + timeText(e.writeTime) + "  " + timeText(e.accessTime) +
            "  " + shown(e.name) + "\n";
  }
  const int kind = h.outputKind >= 0 && h.outputKind < qav::kOutputKinds ? h.outputKind : -1;
  text += std::to_string(h.entries.size()) + " file(s), " + std::to_string(o.dataBytes) +
          " bytes" +
          (h.compressed ? ", compressed (LZMA2) to " + std::to_string(o.storedBytes) + " bytes"
                        : std::string(", stored")) +
          "\n\n";
  text += "kind: " + (kind < 0 ? "unknown (" + std::to_string(h.outputKind) + ")"
                               : std::string(kKindNames[kind]) + " (" + kKindTitles[kind] + ")") +
          "\nwritten by: QAV " +
          toUtf8(qav::versionText(h.versionMajor, h.versionMinor, h.versionRevision)) + "\n";
  text += "post-extract command: " + shown(h.postCommand) + "\n";
  if (h.outputKind == qav::kInstallPackage) {
    text += "main program: " + shown(h.mainProgram) + "\n";
    text += "install: " +
            (h.installUnderProgramFiles
                 ? "under Program Files, folder " + shown(h.installFolderName)
                 : std::string("into a folder beside the installer")) +
            "\n";
    text += "shortcut name: " + shown(h.shortcutName) + "\n";
    text += "shortcut icon: " + (h.shortcutIcon.empty() ? "default" : shown(h.shortcutIcon)) + "\n";
    text += "desktop shortcut: " + flag(h.desktopShortcut) +
            ", programs menu shortcut: " + flag(h.programsMenuShortcut) +
            ", start with Windows: " + flag(h.startWithWindows) +
            ", register DLL and OCX: " + flag(h.registerComponents) + "\n";
  }
  if (o.trailing) text += std::to_string(o.trailing) + " byte(s) after the data\n";
  if (o.offset != 0) text += signatureText(o);
  say(text);
  return kOk;
}

int verify(const std::string& file, bool quiet) {
  const std::u16string path = fromUtf8(file);
  Opened o;
  if (auto f = openContainer(path, o)) return complain(f->message), f->code;
  if (o.isUninstaller) {
    if (!quiet) say(file + ": OK, an uninstaller whose record names " +
                    std::to_string(o.record.items.size()) + " item(s)\n");
    return kOk;
  }
  if (o.header.compressed) {
    // Decoded through to the stream's end: every block's check and the sizes.
    qav::Engine engine;
    qav::ArchiveHeader header;
    catchInterrupts();
    Bar bar(false, o.header);
    qav::EngineError e = engine.openArchive(qav::platformFileSystem(), path, o.offset, header);
    if (e.ok()) e = engine.checkData(header, o.trailing, &bar);
    if (!e.ok()) {
      const Failure f = engineFailure(e, path);
      return complain(f.message), f.code;
    }
  }
  if (!quiet) {
    say(file + ": OK, " + std::to_string(o.header.entries.size()) + " file(s), " +
        std::to_string(o.dataBytes) + " bytes of data\n");
    // Signing an installer appends its certificate: not damage.
    if (o.trailing)
      say(file + ": " + std::to_string(o.trailing) +
          " byte(s) after the data, which no reader uses (a signature?)\n");
  }
  return kOk;
}

int extract(const std::string& file, const std::string& dir, bool overwrite, bool quiet) {
  const std::u16string path = fromUtf8(file);
  {
    const PathInfo info = inspect(path);
    if (!info.exists) return complain(file + ": no such file"), kMissing;
    if (!info.isFile) return complain(file + ": not an ordinary file"), kUsage;
  }
  qav::Engine engine;
  qav::ArchiveHeader header;
  if (const qav::EngineError e = engine.openArchive(qav::platformFileSystem(), path,
                                                    qav::archiveOffset(path), header);
      !e.ok()) {
    const Failure f = engineFailure(e, path);
    return complain(f.message), f.code;
  }
  std::u16string target;
  if (!dir.empty()) {
    const std::u16string folder = fromUtf8(dir);
    if (!inspect(folder).isFolder && !makeFolders(folder))
      return complain(dir + ": cannot create the folder"), kIoError;
    target = withSeparator(folder);
  }
  // Only counted: the restore replaces a link named like an entry by the file
  // (it never writes through one), one entry at a time, so a failure leaves
  // the names after it as they were.
  size_t existing = 0;
  for (const qav::ArchiveEntry& e : header.entries) {
    const PathInfo info = inspect(target + e.name);
    if (info.exists || info.isLink) ++existing;
  }
  catchInterrupts();
  Bar bar(!quiet && stderrIsTerminal(), header);
  const qav::EngineError e =
      engine.restore(header, target, overwrite ? qav::RestoreMode::Overwrite : qav::RestoreMode::MoveAside,
                     qav::kChunkBytes, &bar);
  bar.clear();
  if (!e.ok()) {
    const Failure f = engineFailure(e, path);
    return complain(f.message), f.code;
  }
  if (!quiet) {
    std::string text = file + ": " + std::to_string(header.entries.size()) + " file(s) extracted";
    if (existing)
      text += overwrite ? ", " + std::to_string(existing) + " replaced"
                        : ", " + std::to_string(existing) +
                              " existing file(s) kept as NAME(old-N).EXT";
    say(text + "\n");
  }
  return kOk;
}

}  // namespace

const ExitCodeMeaning kExitCodeTable[kExitCodes] = {
    {kOk, "success"},
    {kIoError, "a file could not be read, created or written (no rights, disk full)"},
    {kUsage, "bad command line, or a setting the settings dialog would refuse"},
    {kMissing, "a named file or archive does not exist"},
    {kNotArchive, "not a QAV container"},
    {kDamaged,
     "damaged or unsafe header (file table, counts, names, texts, its check),\n"
     "     or damaged compressed data"},
    {kTruncated, "truncated: the container ends before the data its header announces"},
    {kCannotPack,
     "the format cannot hold these files (a name outside code page 950,\n"
     "     4 GiB or more, over 2 GiB in all, over 32767 files, a name twice)"},
    {kNoStub,
     "no usable installer stub image for an .exe container (or, with --compress,\n"
     "     a QAV stub that predates compressed containers)"},
    {kInterrupted, "interrupted; nothing partial was left behind"},
};

std::string exitCodesText() {
  std::string text = "Exit codes:\n";
  for (const ExitCodeMeaning& e : kExitCodeTable)
    text += "  " + std::to_string(static_cast<int>(e.code)) + "  " + e.meaning + "\n";
  return text;
}

int run(const std::vector<std::string>& args) {
  CLI::App app{"qavpack " QAV_VERSION_TEXT
               " - makes and reads QAV containers: plain archives (_qav.qav), self-extracting\n"
               "programs (_self.exe) and install packages (_setup.exe).",
               "qavpack"};
  const std::string exitCodes = exitCodesText();
  app.footer(exitCodes);
  app.require_subcommand(1);
  app.set_version_flag("--version", QAV_VERSION_TEXT);

  PackOptions po;
  CLI::App* packCmd = app.add_subcommand("pack", "Pack files into a container");
  packCmd->footer(exitCodes);
  packCmd->add_option("files", po.files,
                      "Files to pack, all from one folder, in this order; a folder adds every "
                      "file directly in it, in name order")
      ->required();
  packCmd->add_option("-o,--output", po.output,
                      "Output file, or a folder for the default name (default: the first "
                      "file's name with the kind's ending, beside the files)");
  packCmd->add_option("-k,--kind", po.kind,
                      "qav (plain archive), self (self-extracting) or setup (install package); "
                      "default: from the -o name's ending, else qav")
      ->check(CLI::IsMember({"qav", "self", "setup"}));
  packCmd->add_option("--stub", po.stub, "Installer stub image for the .exe kinds");
  packCmd->add_option("--post-command", po.postCommand,
                      "self, setup: program or document to start after extracting");
  packCmd->add_option("--post-args", po.postArgs, "self, setup: parameters of the post-extract command");
  packCmd->add_option("--main", po.mainProgram,
                      "setup: the main program (the shortcuts' target); default: the first "
                      ".exe .bat .cmd .vbs .pps .doc .xls file");
  packCmd->add_flag("--current-folder", po.currentFolder,
                    "setup: install into a folder beside the installer instead of under Program Files");
  packCmd->add_option("--install-folder", po.installFolder,
                      "setup: folder under Program Files (default: 公司名稱\\產品名稱)");
  packCmd->add_flag("--start-with-windows", po.startWithWindows,
                    "setup: a shortcut in the Startup folder");
  packCmd->add_flag("--no-desktop-shortcut", po.noDesktop, "setup: no desktop shortcut");
  packCmd->add_flag("--no-menu-shortcut", po.noMenu, "setup: no programs menu shortcut");
  packCmd->add_flag("--no-register", po.noRegister, "setup: do not register packed DLL and OCX files");
  packCmd->add_option("--shortcut-name", po.shortcutName,
                      "setup: name of the shortcuts (default: the main program's name + 的捷徑)");
  packCmd->add_option("--icon", po.icon,
                      "setup: shortcut icon, a packed .exe .ico .dll file, optionally ,INDEX; or "
                      "'default' for script and document programs");
  packCmd->add_flag("-q,--quiet", po.quiet, "No progress bar and no summary");
  CLI::Option* compressOpt = packCmd->add_flag(
      "--compress", po.compress,
      "Compress the data (LZMA2; default for self and setup): smaller, slower to pack");
  packCmd->add_flag("--store", po.store, "Store the data as it is (default for qav)")
      ->excludes(compressOpt);
  packCmd->add_option("-l,--level", po.level,
                      "Compression level, 0 (fastest) to 9 (smallest); default 7")
      ->check(CLI::Range(0, qav::kMaxLevel));
  packCmd->add_option("-j,--jobs", po.threads,
                      "Threads that compress; default: one per processor")
      ->check(CLI::Range(1u, 256u));

  std::string listFile;
  bool listJson = false;
  CLI::App* listCmd = app.add_subcommand("list", "List a container's files and settings");
  listCmd->footer(exitCodes);
  listCmd->add_option("file", listFile, "The container")->required();
  listCmd->add_flag("--json", listJson, "Print JSON for scripts");

  std::string extractFile, extractDir;
  bool overwrite = false, extractQuiet = false;
  CLI::App* extractCmd = app.add_subcommand(
      "extract", "Extract a container's files; files already there are moved aside to NAME(old-N).EXT");
  extractCmd->footer(exitCodes);
  extractCmd->add_option("file", extractFile, "The container")->required();
  extractCmd->add_option("-C,--directory", extractDir,
                         "Folder to extract into, created when missing (default: the current one)");
  extractCmd->add_flag("--overwrite", overwrite, "Replace files already there");
  extractCmd->add_flag("-q,--quiet", extractQuiet, "No progress bar and no summary");

  std::string verifyFile;
  bool verifyQuiet = false;
  CLI::App* verifyCmd = app.add_subcommand(
      "verify", "Check a container: header, limits, names, and that every announced byte is there;\n"
                "a compressed one is decoded whole, with its checks");
  verifyCmd->footer(exitCodes);
  verifyCmd->add_option("file", verifyFile, "The container")->required();
  verifyCmd->add_flag("-q,--quiet", verifyQuiet, "Only the exit code");

  std::vector<const char*> argv;
  for (const std::string& a : args) argv.push_back(a.c_str());
  try {
    app.parse(static_cast<int>(argv.size()), argv.data());
  } catch (const CLI::CallForHelp&) {
    say(app.help());
    return kOk;
  } catch (const CLI::CallForVersion&) {
    say(std::string(QAV_VERSION_TEXT) + "\n");
    return kOk;
  } catch (const CLI::ParseError& e) {
    // --help of a subcommand arrives here too.
    if (e.get_exit_code() == 0) {
      for (CLI::App* sub : {packCmd, listCmd, extractCmd, verifyCmd})
        if (sub->parsed()) return say(sub->help()), kOk;
      say(app.help());
      return kOk;
    }
    complain(e.what());
    writeText(true, "Run 'qavpack --help' or 'qavpack COMMAND --help'.\n");
    return kUsage;
  }

  if (packCmd->parsed()) {
    const auto given = [&](const char* name) { return packCmd->get_option(name)->count() > 0; };
    for (const char* name : {"--main", "--current-folder", "--install-folder", "--start-with-windows",
                             "--no-desktop-shortcut", "--no-menu-shortcut", "--no-register",
                             "--shortcut-name", "--icon"})
      if (given(name)) po.installGiven.push_back(name);
    for (const char* name : {"--post-command", "--post-args"})
      if (given(name)) po.selfGiven.push_back(name);
    return pack(po);
  }
  if (listCmd->parsed()) return list(listFile, listJson);
  if (extractCmd->parsed()) return extract(extractFile, extractDir, overwrite, extractQuiet);
  return verify(verifyFile, verifyQuiet);
}

}  // namespace qavpack
