/*
 * Turns the engine's progress events into the counts a one-line bar shows, and draws that line.
 * BarModel keeps a running sum of file sizes over the header's non-folder entries, so each file
 * number maps to the bytes before it and through it. With followEncoder, only Coding events move
 * the model, and the file at hand is found by searching that sum. TerminalBar feeds each event to
 * the model and redraws the same line, throttled to 100 ms, until clear erases it.
 */
#include "progress_bar.h"

#include <algorithm>
#include <cstdio>

#include "platform.h"
#include "utf8.h"

namespace qavpack {
namespace {

std::string sizeText(uint64_t bytes) {
  char text[32];
  // Below 1 MiB the size is shown in whole KiB, rounded down (1536 bytes gives "1 KiB"); from 1
  // MiB up it is shown in MiB with one decimal (3145728 gives "3.0 MiB").
  if (bytes < (1u << 20))
    std::snprintf(text, sizeof text, "%llu KiB", static_cast<unsigned long long>(bytes >> 10));
  else
    std::snprintf(text, sizeof text, "%.1f MiB", static_cast<double>(bytes) / (1u << 20));
  return text;
}

}  // namespace

std::string barLine(const BarCounts& c) {
  // Counted by bytes when there are any, with done clamped so the result never passes 100 (150 of
  // 400 gives 37). When every file is empty it goes by file number, and with no files at all it is
  // 100.
  const int percent = c.total == 0 ? (c.files == 0 ? 100 : static_cast<int>(100 * c.file / c.files))
                                   : static_cast<int>(std::min(c.done, c.total) * 100 / c.total);
  std::string bar(25, ' ');
  // One mark per 4 percent: 37 gives 9 marks, and 100 gives all 25.
  for (int i = 0; i < percent / 4 && i < 25; ++i) bar[static_cast<size_t>(i)] = '#';
  char head[64];
  std::snprintf(head, sizeof head, "%3d%% [%s] %u/%u ", percent, bar.c_str(), c.file, c.files);
  std::string line = head;
  if (c.written) line += sizeText(c.done) + " -> " + sizeText(*c.written) + " ";
  std::string name = c.name;
  if (name.size() > 40) name = "..." + name.substr(name.size() - 37);
  return line + name;
}

BarModel::BarModel(const qav::ArchiveHeader& header, bool followEncoder)
    : followEncoder_(followEncoder) {
  // prefix_[k] is the size of the first k files, so prefix_ has one more entry than names_, and
  // event file k spans prefix_[k-1] to prefix_[k].
  prefix_.push_back(0);
  // The engine numbers files alone: folders have no bytes and no events.
  for (const qav::ArchiveEntry& e : header.entries) {
    if (e.folder) continue;
    prefix_.push_back(prefix_.back() + e.size);
    names_.push_back(e.name);
  }
  counts_.total = prefix_.back();
  counts_.files = static_cast<unsigned>(names_.size());
}

bool BarModel::take(const qav::ProgressEvent& e) {
  using K = qav::ProgressEvent::Kind;
  const bool perFile = e.file >= 1 && e.file < prefix_.size();
  // Each mode takes only its own events: with followEncoder every non-Coding event is dropped, and
  // without it every Coding one is.
  if (followEncoder_ != (e.kind == K::Coding)) return false;
  switch (e.kind) {
    case K::FileStart:
      if (!perFile) return false;
      counts_.file = e.file;
      counts_.name = e.name ? qav::toUtf8(*e.name) : std::string();
      counts_.done = prefix_[e.file - 1];
      return true;
    case K::ChunkDone:
      if (!perFile) return false;
      // Chunks count from 0, so chunk 0 of a file starting at byte 1000 gives 1000 + kChunkBytes,
      // capped at the file's end.
      counts_.done = std::min<uint64_t>(prefix_[e.file - 1] + (e.chunk + 1ull) * qav::kChunkBytes,
                                        prefix_[e.file]);
      return true;
    case K::FileDone:
      if (!perFile) return false;
      counts_.done = prefix_[e.file];
      return true;
    case K::Coding: coding(e); return true;
    default: return false;
  }
}

void BarModel::coding(const qav::ProgressEvent& e) {
  counts_.done = e.bytesIn;
  counts_.total = e.bytesTotal;
  counts_.written = e.bytesOut;
  // The file the encoder is in: the first whose end lies past the bytes taken.
  const auto end = std::upper_bound(prefix_.begin() + 1, prefix_.end(), e.bytesIn);
  const size_t k = std::min<size_t>(static_cast<size_t>(end - prefix_.begin()), names_.size());
  counts_.file = static_cast<unsigned>(k);
  counts_.name = k ? qav::toUtf8(names_[k - 1]) : std::string();
}

bool TerminalBar::yield() { return !interrupted(); }

void TerminalBar::event(const qav::ProgressEvent& e) {
  if (!show_ || !model_.take(e)) return;
  const auto now = std::chrono::steady_clock::now();
  // The first line always draws. Later events within 100 ms are not drawn, and the next event
  // drawn shows the latest counts.
  if (drawn_ && now - last_ < std::chrono::milliseconds(100)) return;
  last_ = now;
  std::string line = "\r";
  line += barLine(model_.counts());
  line += "\033[K";  // the end of a longer line drawn before
  writeText(true, line);
  drawn_ = true;
}

void TerminalBar::clear() {
  if (drawn_) writeText(true, "\r\033[K");
  drawn_ = false;
}

}  // namespace qavpack
