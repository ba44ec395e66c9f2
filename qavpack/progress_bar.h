// The progress bar on stderr: what it shows follows the engine's events
// (BarModel, pure), the line is a function of those counts (barLine, pure),
// and TerminalBar draws it at most ten times a second.
#pragma once
#include <chrono>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "archive.h"
#include "engine.h"

namespace qavpack {

struct BarCounts {
  uint64_t done = 0, total = 0;  // source bytes
  unsigned file = 0, files = 0;  // the file at hand (from 1) of how many
  std::string name;
  // Compressing: the bytes the encoder has written so far.
  std::optional<uint64_t> written;
};

// "42% [##########               ] 3/10 name": the name cut to its last 40
// bytes; compressing, the bytes taken and written come before the name.
std::string barLine(const BarCounts& c);

class BarModel {
 public:
  // followEncoder: packing a compressed container, where the reader hands the
  // encoder whole files long before they are coded; only the encoder's own
  // reports (Coding) then move the bar.
  BarModel(const qav::ArchiveHeader& header, bool followEncoder);
  // False for an event that changes nothing shown.
  bool take(const qav::ProgressEvent& e);
  const BarCounts& counts() const { return counts_; }

 private:
  void coding(const qav::ProgressEvent& e);

  std::vector<uint64_t> prefix_;  // bytes before each file, and the total last
  std::vector<std::u16string> names_;
  bool followEncoder_;
  BarCounts counts_;
};

class TerminalBar final : public qav::Progress {
 public:
  TerminalBar(bool show, const qav::ArchiveHeader& header, bool followEncoder = false)
      : show_(show), model_(header, followEncoder) {}
  ~TerminalBar() override { clear(); }

  bool yield() override;  // the Ctrl-C check between chunks
  void event(const qav::ProgressEvent& e) override;
  void clear();

 private:
  bool show_;
  BarModel model_;
  bool drawn_ = false;
  std::chrono::steady_clock::time_point last_;
};

}  // namespace qavpack
