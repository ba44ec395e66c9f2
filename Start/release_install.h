// Installing a downloaded release over the program file: the release is
// copied into a file of the updater's own beside the program, that copy's
// signature is checked while nobody else can write it, and the very same
// file is then renamed over the program. Check and install are on the same
// bytes, whatever happens to the download meanwhile.
#pragma once
#include <cstdint>
#include <string>

namespace qav::start {

struct InstallResult {
  bool ok = false;
  std::u16string refusal;  // set when the release is not the publisher's
};

// downloaded: the release; folder + "\" + runFile: the program; size: the
// release's length as shown to the user; signature: hex of its DER form.
InstallResult installRelease(const std::u16string& downloaded, const std::u16string& folder,
                             const std::u16string& runFile, uint64_t size,
                             const std::u16string& signature);

}  // namespace qav::start
