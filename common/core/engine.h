// The copy loops of packing and restoring, shared by qav (pack, restore with
// files moved aside) and the stub (restore over existing files). They run over
// a FileSystem and report to a Progress object, which the window turns into
// yields, captions and bars; progressSteps() says which ones and in what order.
//
// One Engine owns the one chunk buffer: no file is ever held whole in memory.
#pragma once
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "archive.h"
#include "compression.h"
#include "file_system.h"

namespace qav {

constexpr uint32_t kChunkBytes = 524288;  // 512 KiB per read and write
constexpr int kChunkKB = kChunkBytes / 1024;  // as the windows pass it

// ---- Progress -------------------------------------------------------------

// Every event carries the count; the per-file ones also the file and its name,
// the chunk ones also the chunk and the file's blocks.
struct ProgressEvent {
  enum class Kind : uint8_t {
    Begin,       // restore only, before the first file
    FileStart,   // before the file is opened (or, restoring, created)
    ChunkStart,  // before a chunk is read
    ChunkDone,   // after it is written (packing: handed to the output's chunk)
    FileDone,    // after the file is closed
    Finished,    // everything done; a packed archive has its name
    // Packing a compressed container: the encoder has coded `bytesIn` of the
    // `bytesTotal` source bytes and written `bytesOut`. The encoder may take a
    // file's chunks long before it has coded them, so the bars follow these.
    // Also the file the encoder is in, and the chunk of it.
    Coding,
  };
  Kind kind = Kind::Begin;
  uint32_t file = 0;                     // k, from 1
  uint32_t count = 0;                    // N
  const std::u16string* name = nullptr;  // the header's entry: valid until the operation ends
  uint32_t chunk = 0;                    // from 0
  uint32_t blocks = 0;                   // chunks of this file: none for an empty file
  uint64_t bytesIn = 0;                  // Coding only
  uint64_t bytesTotal = 0;
  uint64_t bytesOut = 0;
};

struct EngineError;

class Progress {
 public:
  virtual ~Progress() = default;
  // Called before every file and every chunk: let the window handle its
  // pending events. Returning false cancels the operation.
  virtual bool yield() { return true; }
  virtual void event(const ProgressEvent&) {}
  // Restoring over existing files: a target file could not be created or put
  // in place (a program holds it open, access denied). True tries that step
  // again; false stops the restore with that error.
  virtual bool retry(const EngineError&) { return false; }
};

// Caption texts, numbers in plain decimal:
//   captionProcessing   "正在處理第 " k " 個檔案.."           Label2, per file
//   captionAdding       "加入檔案(" k "/" N ")：" name         Label1, per chunk packed
//   captionAdded        "加入檔案：" name                      Label1, per file packed
//   captionPackDone     "作業完成！共加入了 " N " 個檔案。"
//   captionFileCount    "共 " N " 個檔案。"                     Label1, restore start
//   captionExtracting   "釋出檔案(" k "/" N ")：" name         Label1, per chunk restored
//   captionRestoreDone  "作業完成！共還原了 " N " 個檔案。"
//   captionCompressing  "正在壓縮 " in " MB / " total " MB.."  Label2, compressing;
//                       MB of 1048576 bytes with one decimal, rounded down
//   captionCompressDone "壓縮完成。"                            Label2, compressed pack done
std::u16string captionProcessing(uint32_t k);
std::u16string captionAdding(uint32_t k, uint32_t n, const std::u16string& name);
std::u16string captionAdded(const std::u16string& name);
std::u16string captionPackDone(uint32_t n);
std::u16string captionFileCount(uint32_t n);
std::u16string captionExtracting(uint32_t k, uint32_t n, const std::u16string& name);
std::u16string captionRestoreDone(uint32_t n);
std::u16string captionCompressing(uint64_t bytesIn, uint64_t bytesTotal);
std::u16string captionCompressDone();

// Bar percentages: (i + 1) / blocks * 100 for chunk i, k / N * 100 for file k.
double chunkPercent(uint32_t chunk, uint32_t blocks);
double filePercent(uint32_t k, uint32_t n);

// Which window shows the events: qav packing, qav restoring, or the stub
// extracting (no per-file Label2, no full bars at the end). Packing a
// compressed container, the captions and bars follow the encoder (Coding)
// alone: the files are read far ahead of it.
enum class ProgressView : uint8_t { Pack, Restore, Extract, PackCompressed };

// One visible update: a caption for Label1/Label2 or a percentage for the file
// bar (Picture1) or the overall bar (Picture2).
struct ProgressStep {
  enum class Target : uint8_t { Label1, Label2, FileBar, TotalBar };
  Target target;
  std::u16string text;
  double percent = 0;
  bool operator==(const ProgressStep&) const = default;
};

// The updates for one event, in the order the window applies them. The output
// label (output path or target folder) is the caller's, after Finished.
std::vector<ProgressStep> progressSteps(ProgressView view, const ProgressEvent& event);

// For a window that shows progress at its own pace: keeps the latest event of
// each kind and, when asked, gives the steps of those events in the order they
// came. Applying them leaves every caption and bar as applying the steps of
// all the events would, without building the captions nobody sees.
class ProgressBacklog {
 public:
  void add(const ProgressEvent& event);
  bool empty() const { return count_ == 0; }
  // The steps since the last take(), oldest event first; empties the backlog.
  std::vector<ProgressStep> take(ProgressView view);

 private:
  static constexpr int kKinds = 7;
  ProgressEvent latest_[kKinds];
  uint64_t order_[kKinds] = {};  // 0: none since the last take()
  uint64_t next_ = 0;
  int count_ = 0;
};

// ---- Errors -----------------------------------------------------------------

enum class EngineErrorCode : uint8_t {
  None,
  Cancelled,          // Progress::yield() said stop
  Header,             // the core refused the header: see `archive`
  BadStubImage,       // an ".exe" output without a stub image that ends with its sections' zero byte
  OutputIsSource,     // subject: the output path, which names one of the files to pack
  OutputFailed,       // subject: the output path; it could not be created
  ReplaceFailed,      // subject: the output path; the finished archive could not take its name
  SourceMissing,      // subject: the source path
  SourceOpenFailed,   // subject: the source path
  SourceChanged,      // subject: the source path; its length is not the table's
  ReadFailed,         // subject: the file being read (source or archive)
  DiskFull,           // subject: the file being written
  WriteFailed,        // subject: the file being written
  ArchiveOpenFailed,  // subject: the archive path
  ArchiveTruncated,   // subject: the entry name whose bytes end early
  CreateFailed,       // subject: the target file or folder that could not be created
  MoveAsideFailed,    // subject: the existing target file that could not be renamed
  // Compressed containers. Restoring, every file this restore wrote is removed
  // again: the data before the fault is not known to be sound either.
  DataDamaged,        // subject: the entry being decoded (empty: after the last one)
  DataNeedsMemory,    // the stream asks for more than kDecoderMemoryLimit to decode
  CompressFailed,     // the encoder could not be set up or failed (out of memory)
  DataUnsupported,    // the data is coded otherwise than the packers code it
  // subject: the target path. Before anything is written: a link, junction or
  // file stands where the archive has a folder, or a folder where it has a file.
  TargetBlocked,
  // subject: a folder of the target that something else (a link) took the
  // place of while the restore ran. Nothing was written through it.
  TargetChanged,
};

struct EngineError {
  EngineErrorCode code = EngineErrorCode::None;
  std::u16string subject;
  FsResult cause = FsResult::Ok;  // what the file system said, when it said something
  ArchiveError archive;           // for Header
  bool packing = false;           // set by pack(): nothing was created or changed
  bool undone = false;            // set by restore(): every file it wrote is gone, old ones kept
  bool ok() const { return code == EngineErrorCode::None; }
};

// A Traditional Chinese message naming the file; the caller shows it under the
// title "錯誤報告". Empty for None.
std::u16string describeEngineError(const EngineError& error);

// ---- Restore helpers ----------------------------------------------------------

// The name an existing file is moved aside to: base + "(old-" + i + ")" + ext,
// where ext runs from the name's last "." (empty without one) and base is the
// name with every occurrence of ext removed.
std::u16string oldFileName(const std::u16string& name, uint32_t i);

// Moves the existing file `name` in the open `folder` aside to the first free
// oldFileName (i = 1, 2, ...); `movedTo` receives its new name.
FsResult FixFname(FileSystem& fs, FileHandle folder, const std::u16string& name,
                  std::u16string* movedTo = nullptr);

// A look at the target before anything is written: no link (of any kind) where
// the archive has a folder, nor anything but a folder there, and no folder
// where it has a file. A restore takes it as its argument; it creates folders
// only where this found nothing or a plain folder.
struct TargetCheck {
  std::u16string folder;  // the target folder looked at, ending with a separator
  EngineError error;      // TargetBlocked when something stands in the way
  std::string found;      // per entry: 1 when something stood at its path
  // Whether anything stood at entry i's path: the files an install would
  // replace, without asking the file system once more.
  bool foundAt(size_t i) const { return i < found.size() && found[i] != 0; }
};
TargetCheck checkTarget(FileSystem& fs, const ArchiveHeader& header,
                        const std::u16string& targetFolder);

enum class RestoreMode : uint8_t {
  MoveAside,  // qav: an existing file of the same name is kept under its old-name
  // The stub: an existing file is replaced. A name that is taken is written
  // under a free temporary name in the target folder and renamed over the old
  // entry, so a link standing under the entry's name is replaced, never written
  // through, and a file in use keeps its old content until it can be replaced.
  // A free name is created exclusively and written in place.
  Overwrite,
};

// ---- Where the archive starts -------------------------------------------------

// The archive offset of the executable container at `path`, whatever its name:
// imageArchiveOffset of its head (kArchiveOffset when it cannot be read).
uint64_t imageArchiveOffset(FileSystem& fs, const std::u16string& path);
// Where readers find the archive in the container at `path`: 0 unless the name
// ends in ".exe", else behind its stub image (imageArchiveOffset).
uint64_t archiveOffset(FileSystem& fs, const std::u16string& path);

// ---- Engine ---------------------------------------------------------------------

class Engine {
 public:
  Engine();
  ~Engine();
  Engine(const Engine&) = delete;
  Engine& operator=(const Engine&) = delete;

  // Writes the archive of `header` to outputPath: for a name ending in ".exe"
  // (any case) the stub image with the header over its last byte (where
  // imageArchiveOffset finds it; the caller picks the image, needsFullImage),
  // else the header from offset 0; then every entry's bytes from
  // sourceFolder + name. The archive is built in a temporary file beside the
  // output and replaces it only when complete: on any error the previous output
  // stays as it was and nothing else is left behind. `sourceFolder` ends with a
  // separator (or is empty).
  EngineError pack(FileSystem& fs, const ArchiveHeader& header, const std::u16string& sourceFolder,
                   const std::u16string& outputPath, std::string_view stubImage,
                   uint32_t chunkBytes = kChunkBytes, Progress* progress = nullptr);

  // Opens an archive and reads its header from `offset` (archiveOffset(fs, path)
  // for qav, imageArchiveOffset(fs, path) for the stub on its own file). The archive stays open for restore();
  // on error it is closed and `header` is unchanged. Not an archive of ours:
  // code Header with archive.code BadMagic (qav shows "這個檔案不是正確的 QAV
  // 格式！"); a header the core refuses (unsafe names, absurd counts, too short)
  // is any other Header error, and nothing has been written.
  EngineError openArchive(FileSystem& fs, const std::u16string& archivePath, uint64_t offset,
                          ArchiveHeader& header);

  // Restores every entry of `header` (the one openArchive gave) into
  // check.folder + name, folders as they come (a folder is always listed
  // before what it holds), reading the archive strictly sequentially, and sets
  // each file's times (creation and last access from accessTime, last write
  // from writeTime). Stops at the first error; files already restored stay,
  // the file being written is removed (and a file moved aside for it gets its
  // name back). A compressed archive's data is proved only as it ends, so
  // there an error takes back every file written, and in Overwrite mode no old
  // file is replaced before the end. Closes the archive in every case.
  // A check that found something in the way is returned as it is, nothing
  // written. Every folder and file is made inside the open folder above it,
  // never through a link: a folder that a link takes the place of meanwhile
  // stops the restore (TargetChanged) without a write through it.
  EngineError restore(const ArchiveHeader& header, const TargetCheck& check, RestoreMode mode,
                      uint32_t chunkBytes = kChunkBytes, Progress* progress = nullptr);
  // The same after a check of its own. `targetFolder` ends with a separator.
  EngineError restore(const ArchiveHeader& header, const std::u16string& targetFolder,
                      RestoreMode mode, uint32_t chunkBytes = kChunkBytes,
                      Progress* progress = nullptr);

  // Reads every entry's data without writing it, and for a compressed
  // container decodes it to the stream's end with every check. `trailing`
  // receives the bytes after the data (a signature appended to the file).
  EngineError checkData(const ArchiveHeader& header, uint64_t& trailing,
                        Progress* progress = nullptr);

  void closeArchive();

  // The folders the last restore created, in the order it created them, as
  // paths relative to its target folder. A compressed restore that failed
  // removed them again (those still empty).
  const std::vector<std::u16string>& createdFolders() const { return createdFolders_; }

  // The packers' encoder for headers marked compressed (the stub has none),
  // and its options.
  CompressorFactory compressor = nullptr;
  CompressOptions compressOptions;

 private:
  class ArchiveReader;
  class ChunkedOut;
  class DataOut;
  class StoredOut;
  class CompressedOut;
  class Folders;
  EngineError readData(char* dst, size_t n, const std::u16string& name);
  EngineError endOfData();
  void undoRestore();
  EngineError makeFolder(const std::u16string& targetFolder, const std::u16string& name);
  EngineError putInPlace(Progress& progress);
  char* buffer(uint32_t chunkBytes);
  EngineError copySources(FileSystem& fs, const ArchiveHeader& header,
                          const std::u16string& sourceFolder, DataOut& out, uint32_t chunkBytes,
                          Progress& progress);
  EngineError restoreEntry(const ArchiveEntry& entry, uint32_t k, uint32_t n,
                           const std::u16string& folder, RestoreMode mode, uint32_t chunkBytes,
                           Progress& progress);

  std::unique_ptr<char[]> buffer_;
  uint32_t capacity_ = 0;
  std::unique_ptr<ArchiveReader> archive_;
  std::unique_ptr<Decompressor> decoder_;  // for a compressed archive
  uint64_t dataBytes_ = 0;                 // from the data area's start to the file's end
  // A compressed restore's files so far: removed again on any failure, and
  // the temporary files of taken names renamed over them only at the end.
  struct Written {
    const std::u16string* name;  // the entry's
    std::u16string aside;  // the name the old file was moved aside to (MoveAside)
    std::u16string temp;   // written under this name, the old file in place (Overwrite)
  };
  std::vector<Written> written_;
  std::vector<std::u16string> createdFolders_;
  std::unique_ptr<Folders> folders_;  // while a restore runs
};

}  // namespace qav
