/*
 * Reads the uninstaller's command line and builds the one its temporary copy gets: copyArguments
 * writes the "/run" words that parseUninstallArgs reads back, and every word after them goes to
 * parseSetupWords with the uninstaller's switch set. A failure anywhere in the "/run" part returns
 * the args with valid still false.
 */
#include "uninstall_cmdline.h"

#include <vector>

#include "setup_cmdline.h"
#include "uninstall_record.h"
#include "version.h"

namespace qav {

UninstallArgs parseUninstallArgs(const std::u16string& args) {
  UninstallArgs a;
  std::vector<std::u16string> w;
  if (!splitArguments(args, w)) return a;
  size_t from = 0;
  if (!w.empty() && samePath(w[0], u"/run")) {
    // "/run" needs all three values; a shorter list is invalid rather than read as switches.
    if (w.size() < 4) return a;
    uint64_t n[2] = {0, 0};
    for (int k = 0; k < 2; ++k) {
      if (w[1 + k].empty()) return a;
      for (char16_t c : w[1 + k]) {
        // Digits only, no sign; the check after each digit stops past 0xFFFFFFFF long before the
        // uint64_t could overflow, so "4294967296" is refused.
        if (c < u'0' || c > u'9') return a;
        n[k] = n[k] * 10 + (c - u'0');
        if (n[k] > 0xFFFFFFFFu) return a;
      }
    }
    std::u16string digest = w[3];
    if (digest.size() != kRecordDigestChars) return a;
    // Upper-case hex is accepted and lowered by adding 32, so a.digest is always lower case.
    for (char16_t& c : digest) {
      if (c >= u'A' && c <= u'F') c = static_cast<char16_t>(c + 32);
      if (!((c >= u'0' && c <= u'9') || (c >= u'a' && c <= u'f'))) return a;
    }
    a.copy = true;
    a.starter = static_cast<uint32_t>(n[0]);
    a.token = static_cast<uint32_t>(n[1]);
    a.digest = digest;
    from = 4;
  }
  const SetupArgs s = parseSetupWords(w, from, SwitchSet::Uninstaller);
  a.valid = s.valid;
  a.quiet = s.mode == SetupMode::Silent;
  a.log = s.log;
  a.logFile = s.logFile;
  return a;
}

std::u16string copyArguments(uint32_t starter, uint32_t token, const std::u16string& digest, bool quiet,
                             const std::u16string& logFile) {
  std::u16string line = u"/run ";
  line.append(decimal(starter)).append(u" ").append(decimal(token)).append(u" ").append(digest);
  if (quiet) line.append(u" ").append(kQuietSwitch);
  // Only the log path is quoted, so a path with spaces stays one word.
  if (!logFile.empty()) line.append(u" \"/LOG=").append(logFile).append(u"\"");
  return line;
}

}  // namespace qav
