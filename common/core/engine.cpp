#include "engine.h"

#include <algorithm>
#include <cstring>

#include "version.h"

namespace qav {
namespace {

using Code = EngineErrorCode;
using Kind = ProgressEvent::Kind;

EngineError fail(Code code, const std::u16string& subject = {}, FsResult cause = FsResult::Ok) {
  EngineError e;
  e.code = code;
  e.subject = subject;
  e.cause = cause;
  return e;
}

EngineError writeError(FsResult r, const std::u16string& path) {
  return fail(r == FsResult::DiskFull ? Code::DiskFull : Code::WriteFailed, path, r);
}

uint32_t blocksOf(uint64_t size, uint32_t chunk) {
  return size == 0 ? 0 : static_cast<uint32_t>((size - 1) / chunk + 1);
}

// Sends the events of one operation.
struct Reporter {
  Progress& progress;
  uint32_t count;

  bool yield() { return progress.yield(); }
  void send(Kind kind, uint32_t k = 0, const std::u16string* name = nullptr, uint32_t chunk = 0,
            uint32_t blocks = 0) {
    ProgressEvent e;
    e.kind = kind;
    e.file = k;
    e.count = count;
    e.name = name;
    e.chunk = chunk;
    e.blocks = blocks;
    progress.event(e);
  }
};

// At namespace scope: a function-local static would need a thread-safe guard.
Progress silentProgress;
Progress& orSilent(Progress* p) { return p ? *p : silentProgress; }

}  // namespace

// ---- Captions -----------------------------------------------------------------

std::u16string captionProcessing(uint32_t k) { return u"正在處理第 " + decimal(k) + u" 個檔案.."; }
std::u16string captionAdding(uint32_t k, uint32_t n, const std::u16string& name) {
  return u"加入檔案(" + decimal(k) + u"/" + decimal(n) + u")：" + name;
}
std::u16string captionAdded(const std::u16string& name) { return u"加入檔案：" + name; }
std::u16string captionPackDone(uint32_t n) {
  return u"作業完成！共加入了 " + decimal(n) + u" 個檔案。";
}
std::u16string captionFileCount(uint32_t n) { return u"共 " + decimal(n) + u" 個檔案。"; }
std::u16string captionExtracting(uint32_t k, uint32_t n, const std::u16string& name) {
  return u"釋出檔案(" + decimal(k) + u"/" + decimal(n) + u")：" + name;
}
std::u16string captionRestoreDone(uint32_t n) {
  return u"作業完成！共還原了 " + decimal(n) + u" 個檔案。";
}
std::u16string captionCompressing(uint64_t bytesIn, uint64_t bytesTotal) {
  const auto mb = [](uint64_t bytes) {
    const auto whole = static_cast<int64_t>(bytes / 1048576);
    const auto tenths = static_cast<int64_t>(bytes % 1048576 * 10 / 1048576);
    return decimal(whole) + u"." + decimal(tenths);
  };
  return u"正在壓縮 " + mb(bytesIn) + u" MB / " + mb(bytesTotal) + u" MB..";
}
std::u16string captionCompressDone() { return u"壓縮完成。"; }

double chunkPercent(uint32_t chunk, uint32_t blocks) {
  return blocks == 0 ? 100.0 : (chunk + 1.0) * 100.0 / blocks;
}
double filePercent(uint32_t k, uint32_t n) { return n == 0 ? 100.0 : k * 100.0 / n; }
static double bytePercent(uint64_t done, uint64_t total) {
  return total == 0 ? 100.0 : static_cast<double>(done) * 100.0 / static_cast<double>(total);
}

std::vector<ProgressStep> progressSteps(ProgressView view, const ProgressEvent& e) {
  using T = ProgressStep::Target;
  const bool coded = view == ProgressView::PackCompressed;
  const bool pack = view == ProgressView::Pack || coded;
  const std::u16string& name = e.name ? *e.name : std::u16string();
  std::vector<ProgressStep> steps;
  auto label = [&](T t, std::u16string text) { steps.push_back({t, std::move(text), 0}); };
  auto bar = [&](T t, double percent) { steps.push_back({t, {}, percent}); };
  // Compressing, the reading runs ahead of the encoder: only Coding shows.
  if (coded && e.kind != Kind::Coding && e.kind != Kind::Finished) return steps;
  switch (e.kind) {
    case Kind::Begin:
      if (!pack) label(T::Label1, captionFileCount(e.count));
      break;
    case Kind::FileStart:
      if (view != ProgressView::Extract) label(T::Label2, captionProcessing(e.file));
      break;
    case Kind::ChunkStart: bar(T::FileBar, chunkPercent(e.chunk, e.blocks)); break;
    case Kind::ChunkDone:
      label(T::Label1,
            pack ? captionAdding(e.file, e.count, name) : captionExtracting(e.file, e.count, name));
      break;
    case Kind::FileDone:
      if (pack) label(T::Label1, captionAdded(name));
      bar(T::TotalBar, filePercent(e.file, e.count));
      break;
    case Kind::Coding:
      if (!coded) break;
      if (e.name) label(T::Label1, captionAdding(e.file, e.count, name));
      label(T::Label2, captionCompressing(e.bytesIn, e.bytesTotal));
      bar(T::FileBar, chunkPercent(e.chunk, e.blocks));
      bar(T::TotalBar, bytePercent(e.bytesIn, e.bytesTotal));
      break;
    case Kind::Finished:
      if (view != ProgressView::Extract) {
        bar(T::FileBar, 100);
        bar(T::TotalBar, 100);
      }
      // "Compressing" would stay on after the end.
      if (coded) label(T::Label2, captionCompressDone());
      label(T::Label1, pack ? captionPackDone(e.count) : captionRestoreDone(e.count));
      break;
  }
  return steps;
}

void ProgressBacklog::add(const ProgressEvent& event) {
  const int kind = static_cast<int>(event.kind);
  if (order_[kind] == 0) ++count_;
  latest_[kind] = event;
  order_[kind] = ++next_;
}

std::vector<ProgressStep> ProgressBacklog::take(ProgressView view) {
  std::vector<ProgressStep> steps;
  // A step is its event's alone (progressSteps looks at nothing else), so the
  // last event of each kind, in order, sets every target to its last value.
  while (count_ > 0) {
    int oldest = -1;
    for (int k = 0; k < kKinds; ++k)
      if (order_[k] != 0 && (oldest < 0 || order_[k] < order_[oldest])) oldest = k;
    for (ProgressStep& step : progressSteps(view, latest_[oldest])) steps.push_back(std::move(step));
    order_[oldest] = 0;
    --count_;
  }
  return steps;
}

// ---- Messages -------------------------------------------------------------------

std::u16string describeEngineError(const EngineError& e) {
  const std::u16string q = u"「" + e.subject + u"」";
  std::u16string cause;
  switch (e.cause) {
    case FsResult::NotFound: cause = u"（找不到檔案或資料夾）"; break;
    case FsResult::Exists: cause = u"（同名的檔案已經存在）"; break;
    case FsResult::AccessDenied: cause = u"（沒有存取權限，或檔案正被其他程式使用）"; break;
    case FsResult::DiskFull: cause = u"（磁碟空間不足）"; break;
    default: break;
  }
  std::u16string text;
  switch (e.code) {
    case Code::None: return {};
    case Code::Cancelled: text = u"作業已取消。"; break;
    case Code::Header: text = describeArchiveError(e.archive); break;
    case Code::BadStubImage: text = u"程式內附的自解檔樣板不正確，無法建立 .exe 集裝檔。"; break;
    case Code::OutputIsSource:
      text = u"輸出檔" + q + u"是要加入的檔案之一，請改用其他檔名或資料夾。";
      break;
    case Code::OutputFailed: text = u"無法建立輸出檔" + q + cause + u"。"; break;
    case Code::ReplaceFailed: text = u"無法以新的集裝檔取代原有的" + q + cause + u"。"; break;
    case Code::SourceMissing: text = u"找不到要加入的檔案" + q + u"，它可能已被移走或刪除。"; break;
    case Code::SourceOpenFailed: text = u"無法開啟要加入的檔案" + q + cause + u"。"; break;
    case Code::SourceChanged:
      text = u"檔案" + q + u"的大小在選取之後已經改變，請重新選取檔案。";
      break;
    case Code::ReadFailed: text = u"讀取" + q + u"時發生錯誤" + cause + u"。"; break;
    case Code::DiskFull: text = u"磁碟空間不足，無法寫入" + q + u"。"; break;
    case Code::WriteFailed: text = u"寫入" + q + u"時發生錯誤" + cause + u"。"; break;
    case Code::ArchiveOpenFailed: text = u"無法開啟集裝檔" + q + cause + u"。"; break;
    case Code::ArchiveTruncated:
      text = u"集裝檔在檔案" + q + u"的內容中途就結束了，集裝檔可能已毀損。";
      break;
    case Code::CreateFailed: text = u"無法建立" + q + cause + u"。"; break;
    case Code::MoveAsideFailed: text = u"無法將原有的檔案" + q + u"改名保留" + cause + u"。"; break;
    case Code::DataDamaged:
      text = e.subject.empty() ? u"集裝檔的壓縮資料已毀損，檢查不符。"
                               : u"集裝檔的壓縮資料在檔案" + q + u"處已毀損，檢查不符。";
      break;
    case Code::DataNeedsMemory:
      text = u"集裝檔的壓縮資料需要的記憶體超過 48 MB 的上限，集裝檔可能已毀損。";
      break;
    case Code::CompressFailed: text = u"無法壓縮資料（記憶體不足）。"; break;
    case Code::TargetBlocked: text = u"目的地的" + q + u"是連結或與集裝檔內的項目衝突，沒有寫入任何檔案。"; break;
    case Code::TargetChanged:
      text = u"目的地的資料夾" + q + u"在還原途中被換成了連結或其他項目，還原已經停止，沒有寫入其中。";
      break;
    case Code::DataUnsupported:
      text = u"集裝檔的壓縮資料使用了這個版本不支援的編碼方式，無法解開。";
      break;
  }
  if (e.packing) {
    text += u"集裝檔沒有建立，原有的檔案都沒有更動。";
  } else if (e.undone) {
    text += u"這次還原寫出的檔案已經全部刪除，原有的檔案都沒有更動。";
  } else if (e.code == Code::ArchiveTruncated || e.code == Code::ReadFailed ||
             e.code == Code::DiskFull || e.code == Code::WriteFailed ||
             (e.code == Code::Cancelled && !e.subject.empty())) {
    text += u"未寫完的檔案已經刪除。";
  }
  return text;
}

// ---- Moving existing files aside ----------------------------------------------

std::u16string oldFileName(const std::u16string& name, uint32_t i) {
  const size_t dot = name.rfind(u'.');
  const std::u16string ext = dot == std::u16string::npos ? std::u16string() : name.substr(dot);
  std::u16string base;
  if (ext.empty()) {
    base = name;
  } else {
    size_t from = 0;
    for (size_t at; (at = name.find(ext, from)) != std::u16string::npos; from = at + ext.size())
      base.append(name, from, at - from);
    base.append(name, from, std::u16string::npos);
  }
  return base + u"(old-" + decimal(i) + u")" + ext;
}

FsResult FixFname(FileSystem& fs, FileHandle folder, const std::u16string& name,
                  std::u16string* movedTo) {
  for (uint32_t i = 1; i != 0; ++i) {
    const std::u16string to = oldFileName(name, i);
    if (fs.existsIn(folder, to)) continue;
    // The rename never replaces: a hidden file or a folder that the existence
    // test does not see only moves us on to the next number.
    const FsResult r = fs.renameIn(folder, name, to, false);
    if (r == FsResult::Exists) continue;
    if (r == FsResult::Ok && movedTo) *movedTo = to;
    return r;
  }
  return FsResult::Failed;
}

// ---- The archive being restored -------------------------------------------------

// Sequential reads of the open archive. Small reads (the header's fields) go
// through a read-ahead buffer; chunk-sized reads go straight into the caller's
// buffer after what is already buffered.
class Engine::ArchiveReader final : public InStream {
 public:
  ArchiveReader(FileSystem& fs, FileHandle file, uint64_t size, const std::u16string& path)
      : fs(fs), path(path), file_(file), size_(size) {}
  ~ArchiveReader() override { fs.close(file_); }

  FileSystem& fs;
  const std::u16string path;
  // Why the last read failed: Ok for a file that ended early.
  FsResult failure = FsResult::Ok;

  bool seek(uint64_t offset) {
    if (offset > size_ || fs.seek(file_, offset) != FsResult::Ok) return false;
    pos_ = offset;
    return true;
  }

  bool read(void* dst, size_t n) override {
    failure = FsResult::Ok;
    if (n > remaining()) return false;
    auto out = static_cast<char*>(dst);
    const size_t buffered = std::min(n, bufEnd_ - bufPos_);
    std::memcpy(out, buf_.get() + bufPos_, buffered);
    bufPos_ += buffered;
    size_t done = buffered;
    if (n - done >= kReadAhead) {
      size_t got = 0;
      failure = fs.read(file_, out + done, n - done, got);
      done += got;
    } else if (done < n) {
      size_t got = 0;
      failure = fs.read(file_, buf_.get(), kReadAhead, got);
      bufPos_ = 0;
      bufEnd_ = got;
      const size_t take = std::min(n - done, got);
      std::memcpy(out + done, buf_.get(), take);
      bufPos_ = take;
      done += take;
    }
    pos_ += done;
    return done == n && failure == FsResult::Ok;
  }

  uint64_t remaining() const override { return size_ - pos_; }

 private:
  static constexpr size_t kReadAhead = 65536;
  FileHandle file_;
  uint64_t size_;
  uint64_t pos_ = 0;  // next byte handed out
  std::unique_ptr<char[]> buf_{new char[kReadAhead]};
  size_t bufPos_ = 0, bufEnd_ = 0;
};

// ---- The output of a pack ---------------------------------------------------------

// The output of a pack, written in whole chunks at multiples of the chunk size
// from the file's start, whatever the length of the stub and the header before
// the data. A write that starts inside a page makes the kernel merge partial
// pages, and leaves the file cached in small pieces that are slower to read
// back as well: about an eighth of the copy's time on one large file. Sources
// are read straight into the chunk, so aligning costs no extra copy.
class Engine::ChunkedOut final {
 public:
  ChunkedOut(FileSystem& fs, FileHandle file, char* buf, uint32_t capacity)
      : fs_(fs), file_(file), buf_(buf), capacity_(capacity) {}

  char* space() const { return buf_ + fill_; }
  size_t room() const { return capacity_ - fill_; }
  // `n` bytes were placed at space(): writes the chunk once it is full.
  FsResult commit(size_t n) {
    fill_ += static_cast<uint32_t>(n);
    return fill_ == capacity_ ? flush() : FsResult::Ok;
  }
  FsResult put(const char* data, size_t n) {
    FsResult r = FsResult::Ok;
    while (n > 0 && r == FsResult::Ok) {
      const size_t take = std::min(n, room());
      std::memcpy(space(), data, take);
      data += take;
      n -= take;
      r = commit(take);
    }
    return r;
  }
  FsResult flush() {
    const FsResult r = fill_ ? fs_.write(file_, buf_, fill_) : FsResult::Ok;
    fill_ = 0;
    return r;
  }

 private:
  FileSystem& fs_;
  FileHandle file_;
  char* buf_;
  uint32_t capacity_;
  uint32_t fill_ = 0;
};

// Where the data area goes: space() and room() say where the next source
// bytes may be read to, commit() takes them.
class Engine::DataOut {
 public:
  virtual ~DataOut() = default;
  virtual char* space() = 0;
  virtual size_t room() = 0;
  virtual EngineError commit(size_t n) = 0;
  virtual EngineError finish() = 0;
};

// Stored: the source bytes are read straight into the output's chunk.
class Engine::StoredOut final : public Engine::DataOut {
 public:
  StoredOut(ChunkedOut& out, const std::u16string& path) : out_(out), path_(path) {}
  char* space() override { return out_.space(); }
  size_t room() override { return out_.room(); }
  EngineError commit(size_t n) override {
    const FsResult r = out_.commit(n);
    return r == FsResult::Ok ? EngineError() : writeError(r, path_);
  }
  EngineError finish() override { return {}; }

 private:
  ChunkedOut& out_;
  const std::u16string& path_;
};

// Compressed: the source bytes gather in a buffer of their own and go through
// the encoder into the output's chunks. The encoder returns every few tens of
// milliseconds, and the window gets its turn in between: it may cancel. After
// each return that moved the encoder on, a Coding event says how far it is.
class Engine::CompressedOut final : public Engine::DataOut {
 public:
  CompressedOut(ChunkedOut& out, const std::u16string& path, Compressor& encoder,
                uint32_t capacity, const std::vector<ArchiveEntry>& entries, uint64_t total,
                Progress& progress)
      : out_(out), path_(path), encoder_(encoder), buf_(new char[capacity]), capacity_(capacity),
        entries_(entries), total_(total), progress_(progress) {}
  char* space() override { return buf_.get() + fill_; }
  size_t room() override { return capacity_ - fill_; }
  EngineError commit(size_t n) override {
    fill_ += n;
    return fill_ == capacity_ ? drain(false) : EngineError();
  }
  EngineError finish() override { return drain(true); }

 private:
  EngineError drain(bool last) {
    const char* in = buf_.get();
    size_t left = fill_;
    fill_ = 0;
    for (bool done = false; left > 0 || (last && !done);) {
      char* at = out_.space();
      size_t room = out_.room();
      const size_t before = room;
      const CodingStatus st = encoder_.code(in, left, at, room, last, done);
      if (st != CodingStatus::Ok) return fail(Code::CompressFailed);
      if (const FsResult r = out_.commit(before - room); r != FsResult::Ok)
        return writeError(r, path_);
      report(last && done);
      if (!progress_.yield()) return fail(Code::Cancelled);
    }
    return {};
  }

  void report(bool ended) {
    uint64_t in = 0, out = 0;
    encoder_.progress(in, out);
    in = std::min(std::max(in, lastIn_), total_);  // never backwards, never past the data
    if (ended) in = total_;  // the stream is whole: whatever the encoder's count says
    if (in == lastIn_ && out == lastOut_) return;
    lastIn_ = in;
    lastOut_ = out;
    // The file the encoder is in: the first with bytes past `in`, or the last.
    // Folders hold no bytes and are no file of the count.
    while (file_ + 1 < entries_.size() &&
           (entries_[file_].folder || start_ + entries_[file_].size <= in)) {
      done_ += !entries_[file_].folder;
      start_ += entries_[file_++].size;
    }
    const ArchiveEntry& entry = entries_[file_];
    ProgressEvent e;
    e.kind = Kind::Coding;
    e.file = done_ + !entry.folder;
    e.count = count_;
    e.name = &entry.name;
    e.blocks = blocksOf(entry.size, static_cast<uint32_t>(capacity_));
    const uint64_t into = std::min<uint64_t>(in - start_, entry.size);
    e.chunk = e.blocks == 0 ? 0 : std::min(static_cast<uint32_t>(into / capacity_), e.blocks - 1);
    e.bytesIn = in;
    e.bytesTotal = total_;
    e.bytesOut = out;
    progress_.event(e);
  }

  ChunkedOut& out_;
  const std::u16string& path_;
  Compressor& encoder_;
  std::unique_ptr<char[]> buf_;
  size_t capacity_, fill_ = 0;
  const std::vector<ArchiveEntry>& entries_;
  const uint64_t total_;
  Progress& progress_;
  size_t file_ = 0;     // the entry the encoder was last in
  uint32_t done_ = 0;   // the files before it
  const uint32_t count_ = fileCount(entries_);
  uint64_t start_ = 0;  // its first byte in the data
  uint64_t lastIn_ = 0, lastOut_ = UINT64_MAX;  // the last event sent: none yet
};

// ---- Engine -------------------------------------------------------------------------

Engine::Engine() = default;
Engine::~Engine() = default;

char* Engine::buffer(uint32_t chunkBytes) {
  if (capacity_ < chunkBytes) {
    buffer_.reset();  // never two buffers at once
    buffer_.reset(new char[chunkBytes]);
    capacity_ = chunkBytes;
  }
  return buffer_.get();
}

void Engine::closeArchive() {
  decoder_.reset();
  archive_.reset();
}

EngineError Engine::pack(FileSystem& fs, const ArchiveHeader& header,
                         const std::u16string& sourceFolder, const std::u16string& outputPath,
                         std::string_view stubImage, uint32_t chunkBytes, Progress* progress) {
  EngineError error = [&]() -> EngineError {
    if (chunkBytes == 0) chunkBytes = kChunkBytes;
    // The archive goes where every reader will look for it, over the image's
    // last byte; an image with anything behind its sections cannot take it.
    const bool exe = isExecutableName(outputPath);
    MemoryImage image{stubImage.data(), stubImage.size()};
    const uint64_t at = exe ? imageArchiveOffset(MemoryImage::readAt, &image, image.size) : 0;
    if (exe && at + 1 != stubImage.size()) return fail(Code::BadStubImage);
    // Everything the core writer checks (the format's size limit among them),
    // before anything is created or set up.
    StringOutStream record;
    if (ArchiveError e = writeHeader(record, header); !e.ok()) {
      EngineError h = fail(Code::Header);
      h.archive = e;
      return h;
    }
    std::unique_ptr<Compressor> encoder;
    CompressOptions options = compressOptions;
    for (const ArchiveEntry& e : header.entries) options.dataBytes += e.size;
    if (header.compressed) {
      if (compressor) encoder = compressor(options);
      if (!encoder) return fail(Code::CompressFailed);
    }

    // The output may not be one of the files it is made of: replacing it would
    // destroy that file's only copy. Only an existing output can be one.
    FileId outId, id;
    if (fs.fileId(outputPath, outId))
      for (const ArchiveEntry& e : header.entries)
        if (!e.folder && fs.fileId(sourceFolder + e.name, id) && id == outId)
          return fail(Code::OutputIsSource, outputPath);

    // Built beside the output under a free name, so that the rename at the end
    // stays within one volume and replaces the previous output in one step.
    std::u16string temp;
    FileHandle out = nullptr;
    FsResult r = FsResult::Exists;
    for (uint32_t i = 0; i < 1000 && r == FsResult::Exists; ++i) {
      temp = outputPath + u"~" + decimal(i) + u".tmp";
      r = fs.create(temp, CreateMode::Exclusive, out);
    }
    if (r != FsResult::Ok) return fail(Code::OutputFailed, outputPath, r);

    // The header goes over the image's last byte, so that byte is never written.
    ChunkedOut chunked(fs, out, buffer(chunkBytes), chunkBytes);
    if (exe) r = chunked.put(stubImage.data(), static_cast<size_t>(at));
    if (r == FsResult::Ok) r = chunked.put(record.str().data(), record.str().size());
    record.str() = std::string();
    StoredOut stored(chunked, outputPath);
    std::unique_ptr<CompressedOut> compressed;
    if (encoder)
      compressed = std::make_unique<CompressedOut>(chunked, outputPath, *encoder, chunkBytes,
                                                   header.entries, options.dataBytes,
                                                   orSilent(progress));
    DataOut& data = compressed ? static_cast<DataOut&>(*compressed) : stored;
    EngineError e = r == FsResult::Ok ? copySources(fs, header, sourceFolder, data,
                                                    chunkBytes, orSilent(progress))
                                      : writeError(r, outputPath);
    if (e.ok()) e = data.finish();
    if (e.ok() && (r = chunked.flush()) != FsResult::Ok) e = writeError(r, outputPath);
    r = fs.close(out);
    if (e.ok() && r != FsResult::Ok) e = writeError(r, outputPath);
    if (e.ok()) {
      r = fs.rename(temp, outputPath, true);
      if (r != FsResult::Ok) e = fail(Code::ReplaceFailed, outputPath, r);
    }
    if (!e.ok()) fs.remove(temp);
    return e;
  }();
  if (error.ok()) {
    Reporter{orSilent(progress), fileCount(header.entries)}.send(Kind::Finished);
  } else {
    error.packing = true;
  }
  return error;
}

EngineError Engine::copySources(FileSystem& fs, const ArchiveHeader& header,
                                const std::u16string& sourceFolder,
                                DataOut& out,
                                uint32_t chunkBytes, Progress& progress) {
  const uint32_t n = fileCount(header.entries);
  Reporter report{progress, n};
  uint32_t k = 0;
  for (const ArchiveEntry& entry : header.entries) {
    if (entry.folder) continue;  // made from the table alone
    ++k;
    if (!report.yield()) return fail(Code::Cancelled);
    report.send(Kind::FileStart, k, &entry.name);

    const std::u16string path = sourceFolder + entry.name;
    FileHandle in = nullptr;
    uint64_t size = 0;
    FsResult r = fs.openRead(path, in, size);
    if (r != FsResult::Ok)
      return fail(r == FsResult::NotFound ? Code::SourceMissing : Code::SourceOpenFailed, path, r);

    // The table's size is what the header announces: copy exactly that or stop.
    EngineError e;
    if (size != entry.size) e = fail(Code::SourceChanged, path);
    const uint32_t blocks = blocksOf(entry.size, chunkBytes);
    uint64_t remaining = entry.size;
    for (uint32_t i = 0; e.ok() && i < blocks; ++i) {
      if (!report.yield()) {
        e = fail(Code::Cancelled);
        break;
      }
      report.send(Kind::ChunkStart, k, &entry.name, i, blocks);
      const size_t want = remaining < chunkBytes ? static_cast<size_t>(remaining) : chunkBytes;
      // In one read, or two where the chunk of the output fills up on the way.
      for (size_t left = want; e.ok() && left > 0;) {
        const size_t take = std::min(left, out.room());
        size_t got = 0;
        r = fs.read(in, out.space(), take, got);
        if (r != FsResult::Ok)
          e = fail(Code::ReadFailed, path, r);
        else if (got != take)
          e = fail(Code::SourceChanged, path);  // it shrank while we read it
        else
          e = out.commit(take);
        left -= take;
      }
      if (e.ok()) report.send(Kind::ChunkDone, k, &entry.name, i, blocks);
      remaining -= want;
    }
    fs.close(in);
    if (!e.ok()) return e;
    report.send(Kind::FileDone, k, &entry.name);
  }
  return {};
}

namespace {

// A file's bytes at any offset, for the image's section table.
struct OpenFile {
  FileSystem& fs;
  FileHandle file;
  static bool readAt(void* self, uint64_t offset, void* buf, size_t n) {
    OpenFile& f = *static_cast<OpenFile*>(self);
    size_t got = 0;
    return f.fs.seek(f.file, offset) == FsResult::Ok &&
           f.fs.read(f.file, buf, n, got) == FsResult::Ok && got == n;
  }
};

}  // namespace

uint64_t imageArchiveOffset(FileSystem& fs, const std::u16string& path) {
  FileHandle file = nullptr;
  uint64_t size = 0;
  // Unreadable: the open that follows says so.
  if (fs.openRead(path, file, size) != FsResult::Ok) return kArchiveOffset;
  OpenFile f{fs, file};
  const uint64_t at = imageArchiveOffset(OpenFile::readAt, &f, size);
  fs.close(file);
  return at;
}

uint64_t archiveOffset(FileSystem& fs, const std::u16string& path) {
  return isExecutableName(path) ? imageArchiveOffset(fs, path) : 0;
}

EngineError Engine::openArchive(FileSystem& fs, const std::u16string& archivePath, uint64_t offset,
                                ArchiveHeader& header) {
  closeArchive();
  FileHandle file = nullptr;
  uint64_t size = 0;
  if (FsResult r = fs.openRead(archivePath, file, size); r != FsResult::Ok)
    return fail(Code::ArchiveOpenFailed, archivePath, r);
  auto reader = std::make_unique<ArchiveReader>(fs, file, size, archivePath);
  EngineError e = fail(Code::Header);
  if (!reader->seek(offset)) {
    // Shorter than the stub image: whatever it is, it is not a container of ours.
    e.archive.code = ArchiveErrorCode::BadMagic;
    return e;
  }
  e.archive = readHeader(*reader, header);
  if (!e.archive.ok()) return e;
  archive_ = std::move(reader);
  dataBytes_ = archive_->remaining();
  if (header.compressed && !(decoder_ = makeDecompressor(*archive_))) {
    closeArchive();
    return fail(Code::DataUnsupported);
  }
  return {};
}

TargetCheck checkTarget(FileSystem& fs, const ArchiveHeader& header,
                        const std::u16string& targetFolder) {
  TargetCheck check;
  check.folder = targetFolder;
  check.found.assign(header.entries.size(), '\0');
  for (size_t i = 0; i < header.entries.size(); ++i) {
    const ArchiveEntry& entry = header.entries[i];
    const std::u16string path = targetFolder + entry.name;
    const PathKind kind = fs.kind(path);
    check.found[i] = kind != PathKind::None;  // 0 or 1
    if (entry.folder ? (kind != PathKind::None && kind != PathKind::Folder)
                     : kind == PathKind::Folder) {
      check.error = fail(Code::TargetBlocked, path);
      break;
    }
  }
  return check;
}

// ---- The folders a restore writes in ---------------------------------------------

// The open folders from the target down to the one entries are written in,
// each opened inside the one above it without following a link: what the
// restore makes goes into the folders it checked, whatever is put at their
// names meanwhile. Consecutive entries of one folder share its handle, and a
// folder's subfolders reuse the handles above them. Left, a folder's name must
// still lead to it: one that a link took the place of stops the restore.
class Engine::Folders {
 public:
  Folders(FileSystem& fs, const std::u16string& target) : fs_(fs), target_(target) {}
  ~Folders() { leaveAll(false); }
  const std::u16string& target() const { return target_; }

  // The open folder `rel` (a relative path, empty for the target itself).
  EngineError enter(const std::u16string& rel, FileHandle& folder) {
    folder = nullptr;
    while (!open_.empty() && !within(rel, open_.back().rel))
      if (EngineError e = leave(true); !e.ok()) return e;
    FsResult r = FsResult::Ok;
    FileHandle h = nullptr;
    if (open_.empty()) {
      r = fs_.openFolder(nullptr, target_, h);
      if (r == FsResult::Ok) open_.push_back({{}, h});
    }
    // Down from the deepest open folder, one part of `rel` at a time.
    while (r == FsResult::Ok && open_.back().rel.size() < rel.size()) {
      const std::u16string& above = open_.back().rel;
      const size_t from = above.empty() ? 0 : above.size() + 1;
      const size_t end = std::min(rel.find(u'\\', from), rel.size());
      r = fs_.openFolder(open_.back().handle, rel.substr(from, end - from), h);
      if (r == FsResult::Ok) open_.push_back({rel.substr(0, end), h});
    }
    h = open_.empty() ? nullptr : open_.back().handle;
    if (r == FsResult::Ok) {
      folder = h;
      return {};
    }
    // The part that could not be opened: the one below the deepest open folder.
    const size_t at = !h ? 0 : std::min(rel.find(u'\\', open_.back().rel.size() + 1), rel.size());
    const std::u16string path = target_ + rel.substr(0, at);
    return r == FsResult::Exists ? fail(Code::TargetChanged, path) : fail(Code::CreateFailed, path, r);
  }

  // Closes every open folder; with `check`, each must still be where it was.
  EngineError leaveAll(bool check) {
    EngineError first;
    while (!open_.empty()) {
      EngineError e = leave(check);
      if (first.ok()) first = e;
    }
    return first;
  }

 private:
  struct Level {
    std::u16string rel;
    FileHandle handle;
  };

  static bool within(const std::u16string& rel, const std::u16string& folder) {
    return folder.empty() || (rel.compare(0, folder.size(), folder) == 0 &&
                              (rel.size() == folder.size() || rel[folder.size()] == u'\\'));
  }

  // The target itself is the caller's to keep in place (the installer looks
  // for links on its way before and after it is made).
  EngineError leave(bool check) {
    const Level level = std::move(open_.back());
    open_.pop_back();
    const bool there = !check || open_.empty() ||
                       fs_.holds(open_.back().handle, leafOf(level.rel), level.handle);
    fs_.closeFolder(level.handle);
    return there ? EngineError() : fail(Code::TargetChanged, target_ + level.rel);
  }

  FileSystem& fs_;
  const std::u16string& target_;
  std::vector<Level> open_;
};

EngineError Engine::restore(const ArchiveHeader& header, const std::u16string& targetFolder,
                            RestoreMode mode, uint32_t chunkBytes, Progress* progress) {
  if (!archive_) return fail(Code::ArchiveOpenFailed);
  return restore(header, checkTarget(archive_->fs, header, targetFolder), mode, chunkBytes,
                 progress);
}

EngineError Engine::restore(const ArchiveHeader& header, const TargetCheck& check,
                            RestoreMode mode, uint32_t chunkBytes, Progress* progress) {
  if (!archive_) return fail(Code::ArchiveOpenFailed);
  if (chunkBytes == 0) chunkBytes = kChunkBytes;
  const uint32_t n = fileCount(header.entries);
  Reporter report{orSilent(progress), n};
  written_.clear();
  createdFolders_.clear();
  const std::u16string& targetFolder = check.folder;
  EngineError e = check.error;
  if (!e.ok()) {
    closeArchive();
    return e;
  }
  folders_ = std::make_unique<Folders>(archive_->fs, targetFolder);
  report.send(Kind::Begin);
  uint32_t k = 0;
  for (const ArchiveEntry& entry : header.entries) {
    if (!e.ok()) break;
    e = entry.folder ? makeFolder(targetFolder, entry.name)
                     : restoreEntry(entry, ++k, n, targetFolder, mode, chunkBytes, report.progress);
  }
  if (e.ok()) e = endOfData();
  // A compressed stream proves its bytes only at a block's end: until then no
  // file replaces an old one, and any failure takes back what was written.
  if (e.ok()) {
    e = putInPlace(report.progress);
  } else if (decoder_) {
    undoRestore();
    e.undone = true;
  }
  // Every folder written in must still be the one made or checked.
  if (EngineError left = folders_->leaveAll(true); e.ok()) e = left;
  folders_.reset();
  written_.clear();
  closeArchive();
  if (e.ok()) report.send(Kind::Finished);
  return e;
}

EngineError Engine::readData(char* dst, size_t n, const std::u16string& name) {
  ArchiveReader& archive = *archive_;
  if (!decoder_) {
    if (archive.read(dst, n)) return {};
    return archive.failure == FsResult::Ok ? fail(Code::ArchiveTruncated, name)
                                           : fail(Code::ReadFailed, archive.path, archive.failure);
  }
  switch (decoder_->read(dst, n)) {
    case CodingStatus::Ok: return {};
    case CodingStatus::Truncated: return fail(Code::ArchiveTruncated, name);
    case CodingStatus::ReadFailed: return fail(Code::ReadFailed, archive.path, archive.failure);
    case CodingStatus::TooMuchMemory: return fail(Code::DataNeedsMemory, name);
    case CodingStatus::NoMemory: return fail(Code::DataNeedsMemory, name);
    case CodingStatus::Unsupported: return fail(Code::DataUnsupported);
    default: return fail(Code::DataDamaged, name);
  }
}

EngineError Engine::endOfData() {
  if (!decoder_) return {};
  switch (decoder_->finish()) {
    case CodingStatus::Ok: return {};
    case CodingStatus::ReadFailed:
      return fail(Code::ReadFailed, archive_->path, archive_->failure);
    case CodingStatus::Unsupported: return fail(Code::DataUnsupported);
    default: return fail(Code::DataDamaged);
  }
}

EngineError Engine::makeFolder(const std::u16string& targetFolder, const std::u16string& name) {
  FileHandle parent = nullptr;
  if (EngineError e = folders_->enter(parentOf(name), parent); !e.ok()) return e;
  const FsResult r = archive_->fs.makeFolderIn(parent, leafOf(name));
  if (r == FsResult::Ok) createdFolders_.push_back(name);
  else if (r != FsResult::Exists) return fail(Code::CreateFailed, targetFolder + name, r);
  // Entered at once, as what it holds comes next: a link put at its name since
  // the check (or since it was made) is refused here, never entered.
  return folders_->enter(name, parent);
}

void Engine::undoRestore() {
  FileSystem& fs = archive_->fs;
  FileHandle in = nullptr;
  for (auto it = written_.rbegin(); it != written_.rend(); ++it) {
    // A folder no longer where it was keeps what was written in it.
    if (!folders_->enter(parentOf(*it->name), in).ok()) continue;
    const std::u16string leaf = leafOf(*it->name);
    if (!it->temp.empty()) {
      fs.removeIn(in, it->temp);  // the old file under the entry's name was never touched
      continue;
    }
    fs.removeIn(in, leaf);
    if (!it->aside.empty()) fs.renameIn(in, it->aside, leaf, false);
  }
  for (auto it = createdFolders_.rbegin(); it != createdFolders_.rend(); ++it)
    if (folders_->enter(parentOf(*it), in).ok()) fs.removeFolderIn(in, leafOf(*it));  // only an empty one goes
}

EngineError Engine::putInPlace(Progress& progress) {
  FileSystem& fs = archive_->fs;
  EngineError e;
  for (Written& w : written_) {
    if (w.temp.empty()) continue;
    FileHandle in = nullptr;
    if (e.ok()) e = folders_->enter(parentOf(*w.name), in);
    const std::u16string leaf = leafOf(*w.name);
    FsResult r;
    while (e.ok() && (r = fs.renameIn(in, w.temp, leaf, true)) != FsResult::Ok) {
      const EngineError inUse = fail(Code::CreateFailed, folders_->target() + *w.name, r);
      if (!progress.retry(inUse)) e = inUse;
    }
    // Stopped: what is in place stays, as in a stored restore; no temporary file does.
    if (!e.ok() && in) fs.removeIn(in, w.temp);
  }
  return e;
}

EngineError Engine::checkData(const ArchiveHeader& header, uint64_t& trailing,
                              Progress* progress) {
  if (!archive_) return fail(Code::ArchiveOpenFailed);
  Progress& p = orSilent(progress);
  char* buf = buffer(kChunkBytes);
  EngineError e;
  for (const ArchiveEntry& entry : header.entries) {
    for (uint64_t left = entry.size; e.ok() && left > 0;) {
      if (!p.yield()) e = fail(Code::Cancelled);
      const size_t want = left < kChunkBytes ? static_cast<size_t>(left) : kChunkBytes;
      if (e.ok()) e = readData(buf, want, entry.name);
      left -= want;
    }
    if (!e.ok()) break;
  }
  if (e.ok()) e = endOfData();
  // The decoder reads ahead: what it took in past the stream's end is trailing too.
  trailing = decoder_ ? dataBytes_ - decoder_->consumed() : archive_->remaining();
  closeArchive();
  return e;
}

EngineError Engine::restoreEntry(const ArchiveEntry& entry, uint32_t k, uint32_t n,
                                 const std::u16string& folder, RestoreMode mode,
                                 uint32_t chunkBytes, Progress& progress) {
  Reporter report{progress, n};
  FileSystem& fs = archive_->fs;
  if (!report.yield()) return fail(Code::Cancelled);
  report.send(Kind::FileStart, k, &entry.name);

  const std::u16string target = folder + entry.name;
  // The file's own folder, open: moved-aside and temporary names stay in it.
  FileHandle in = nullptr;
  if (EngineError e = folders_->enter(parentOf(entry.name), in); !e.ok()) return e;
  const std::u16string leaf = leafOf(entry.name);
  std::u16string aside, temp;
  FileHandle out = nullptr;
  FsResult r;
  if (mode == RestoreMode::MoveAside) {
    // Create first and move aside only when the name is taken: testing for the
    // name before every create costs more than the create itself in a large
    // folder. A hidden file of that name is moved aside as well.
    r = fs.createIn(in, leaf, out);
    if (r == FsResult::Exists) {
      if (r = FixFname(fs, in, leaf, &aside); r != FsResult::Ok)
        return fail(Code::MoveAsideFailed, target, r);
      r = fs.createIn(in, leaf, out);
    }
  } else {
    // An exclusive create never opens what stands there, link or not. A free
    // name is written as it stands: a fresh install then costs no rename per
    // file, which under wine takes as long as copying a small file. A name
    // that is taken is written under a free temporary name and renamed over.
    for (;;) {
      temp.clear();
      r = fs.createIn(in, leaf, out);
      for (uint32_t i = 0; i < 1000 && r == FsResult::Exists; ++i) {
        temp = u"~qav" + decimal(k) + u"-" + decimal(i) + u".tmp";
        r = fs.createIn(in, temp, out);
      }
      if (r == FsResult::Ok || !progress.retry(fail(Code::CreateFailed, target, r))) break;
    }
  }
  // Written under its own name (moving aside) or under the temporary one.
  const std::u16string& written = temp.empty() ? leaf : temp;
  EngineError e;
  if (r != FsResult::Ok) {
    e = fail(Code::CreateFailed, target, r);
  } else {
    char* buf = buffer(chunkBytes);
    const uint32_t blocks = blocksOf(entry.size, chunkBytes);
    uint64_t remaining = entry.size;
    for (uint32_t i = 0; e.ok() && i < blocks; ++i) {
      if (!report.yield()) {
        e = fail(Code::Cancelled, target);
        break;
      }
      report.send(Kind::ChunkStart, k, &entry.name, i, blocks);
      const size_t want = remaining < chunkBytes ? static_cast<size_t>(remaining) : chunkBytes;
      e = readData(buf, want, entry.name);
      if (e.ok() && (r = fs.write(out, buf, want)) != FsResult::Ok) e = writeError(r, target);
      if (e.ok()) report.send(Kind::ChunkDone, k, &entry.name, i, blocks);
      remaining -= want;
    }
    // Set through the open handle: no second open per file. A file whose times
    // cannot be set still holds all its bytes, so that is not an error.
    if (e.ok()) fs.setTimes(out, entry.accessTime, entry.accessTime, entry.writeTime);
    r = fs.close(out);
    if (e.ok() && r != FsResult::Ok) e = writeError(r, target);
    // The complete file takes the entry's name in one step, as often as asked;
    // from a compressed stream only once the stream has proved sound.
    while (e.ok() && !temp.empty() && !decoder_ &&
           (r = fs.renameIn(in, temp, leaf, true)) != FsResult::Ok) {
      const EngineError inUse = fail(Code::CreateFailed, target, r);
      if (!progress.retry(inUse)) e = inUse;
    }
    // A file cut short must not pass for a restored one: remove what was written.
    if (!e.ok()) fs.removeIn(in, written);
  }
  if (!e.ok()) {
    // Give the name back to the file that held it before.
    if (!aside.empty()) fs.renameIn(in, aside, leaf, false);
    return e;
  }
  if (decoder_) written_.push_back({&entry.name, aside, temp});
  report.send(Kind::FileDone, k, &entry.name);
  return {};
}

}  // namespace qav
