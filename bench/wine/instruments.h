// What the benchmark watches while qav runs: the error box qav would wait on,
// the messages its main window's progress sends to its controls, and the
// time the engine spends in each kind of file call.
#pragma once
#include <windows.h>

#include <string>
#include <vector>

#include "bench_driver.h"
#include "file_system.h"

namespace qav::winbench {

// qav reports a failure in a "錯誤報告" box and waits for OK. A thread answers
// it, so that the run can stop with the message instead of hanging.
void watchErrorBoxes();
// Ends the run when an error box was seen during `what`.
void checkNoErrorBox(const char* what);

struct Counter {
  int count = 0;
  double seconds = 0;
};

// One watched run of the window: the messages to its controls and the
// paints that follow, counted and timed.
struct WindowProfile {
  Counter label1Text, label2Text, barPos, barRedraw, paint, otherMessages;
  std::vector<double> label1Times;
};

// Subclasses the main window and its progress controls until unspyOnWindow;
// between the two, the messages count into `profile` while it is not null.
void spyOnWindow(HWND main);
void unspyOnWindow(HWND main);
void setWindowProfile(WindowProfile* profile);

// Another file system, with the time spent in each kind of call.
class TimingFileSystem final : public qav::FileSystem {
 public:
  explicit TimingFileSystem(qav::FileSystem& fs) : fs_(fs) {}
  enum Call { OpenRead, Seek, Read, Create, Write, SetTimes, Close, Remove, Rename, Exists, FileId, Kind, MakeFolder, RemoveFolder,
              OpenFolder, CloseFolder, Holds, MakeFolderIn, RemoveFolderIn, CreateIn, RenameIn,
              RemoveIn, ExistsIn, kCalls };
  Counter calls[kCalls];

  template <class F>
  auto timed(Call call, F f) {
    const double start = qav::bench::now();
    auto r = f();
    calls[call].count++;
    calls[call].seconds += qav::bench::now() - start;
    return r;
  }

  qav::FsResult openRead(const std::u16string& path, qav::FileHandle& file, uint64_t& size) override {
    return timed(OpenRead, [&] { return fs_.openRead(path, file, size); });
  }
  qav::FsResult seek(qav::FileHandle file, uint64_t offset) override {
    return timed(Seek, [&] { return fs_.seek(file, offset); });
  }
  qav::FsResult read(qav::FileHandle file, void* dst, size_t n, size_t& got) override {
    return timed(Read, [&] { return fs_.read(file, dst, n, got); });
  }
  qav::FsResult create(const std::u16string& path, qav::CreateMode mode, qav::FileHandle& file) override {
    return timed(Create, [&] { return fs_.create(path, mode, file); });
  }
  qav::FsResult write(qav::FileHandle file, const void* src, size_t n) override {
    return timed(Write, [&] { return fs_.write(file, src, n); });
  }
  qav::FsResult setTimes(qav::FileHandle file, uint64_t c, uint64_t a, uint64_t w) override {
    return timed(SetTimes, [&] { return fs_.setTimes(file, c, a, w); });
  }
  qav::FsResult close(qav::FileHandle file) override {
    return timed(Close, [&] { return fs_.close(file); });
  }
  qav::FsResult remove(const std::u16string& path) override {
    return timed(Remove, [&] { return fs_.remove(path); });
  }
  qav::FsResult rename(const std::u16string& from, const std::u16string& to, bool replace) override {
    return timed(Rename, [&] { return fs_.rename(from, to, replace); });
  }
  bool exists(const std::u16string& path) override {
    return timed(Exists, [&] { return fs_.exists(path); });
  }
  bool fileId(const std::u16string& path, qav::FileId& id) override {
    return timed(FileId, [&] { return fs_.fileId(path, id); });
  }
  qav::PathKind kind(const std::u16string& path) override {
    return timed(Kind, [&] { return fs_.kind(path); });
  }
  FsResult makeFolder(const std::u16string& path) override {
    return timed(MakeFolder, [&] { return fs_.makeFolder(path); });
  }
  FsResult removeFolder(const std::u16string& path) override {
    return timed(RemoveFolder, [&] { return fs_.removeFolder(path); });
  }
  FsResult openFolder(qav::FileHandle in, const std::u16string& name, qav::FileHandle& folder) override {
    return timed(OpenFolder, [&] { return fs_.openFolder(in, name, folder); });
  }
  void closeFolder(qav::FileHandle folder) override {
    timed(CloseFolder, [&] { fs_.closeFolder(folder); return 0; });
  }
  bool holds(qav::FileHandle in, const std::u16string& name, qav::FileHandle folder) override {
    return timed(Holds, [&] { return fs_.holds(in, name, folder); });
  }
  FsResult makeFolderIn(qav::FileHandle in, const std::u16string& name) override {
    return timed(MakeFolderIn, [&] { return fs_.makeFolderIn(in, name); });
  }
  FsResult removeFolderIn(qav::FileHandle in, const std::u16string& name) override {
    return timed(RemoveFolderIn, [&] { return fs_.removeFolderIn(in, name); });
  }
  FsResult createIn(qav::FileHandle in, const std::u16string& name, qav::FileHandle& file) override {
    return timed(CreateIn, [&] { return fs_.createIn(in, name, file); });
  }
  FsResult renameIn(qav::FileHandle in, const std::u16string& from, const std::u16string& to,
                    bool replace) override {
    return timed(RenameIn, [&] { return fs_.renameIn(in, from, to, replace); });
  }
  FsResult removeIn(qav::FileHandle in, const std::u16string& name) override {
    return timed(RemoveIn, [&] { return fs_.removeIn(in, name); });
  }
  bool existsIn(qav::FileHandle in, const std::u16string& name) override {
    return timed(ExistsIn, [&] { return fs_.existsIn(in, name); });
  }

  // "openRead 3 x 12.0 us = 0.000 s, ..." for the calls made.
  std::string summary() const;

 private:
  qav::FileSystem& fs_;
};

}  // namespace qav::winbench
