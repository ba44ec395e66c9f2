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
    if (w.size() < 3) return a;
    uint64_t n = 0;
    for (char16_t c : w[1]) {
      if (c < u'0' || c > u'9') return a;
      n = n * 10 + (c - u'0');
      if (n > 0xFFFFFFFFu) return a;
    }
    std::u16string digest = w[2];
    if (w[1].empty() || digest.size() != kRecordDigestChars) return a;
    for (char16_t& c : digest) {
      if (c >= u'A' && c <= u'F') c = static_cast<char16_t>(c + 32);
      if (!((c >= u'0' && c <= u'9') || (c >= u'a' && c <= u'f'))) return a;
    }
    a.copy = true;
    a.starter = static_cast<uint32_t>(n);
    a.digest = digest;
    from = 3;
  }
  const SetupArgs s = parseSetupWords(w, from, SwitchSet::Uninstaller);
  a.valid = s.valid;
  a.quiet = s.mode == SetupMode::Silent;
  a.log = s.log;
  a.logFile = s.logFile;
  return a;
}

std::u16string copyArguments(uint32_t starter, const std::u16string& digest, bool quiet,
                             const std::u16string& logFile) {
  std::u16string line = u"/run ";
  line.append(decimal(starter)).append(u" ").append(digest);
  if (quiet) line.append(u" ").append(kQuietSwitch);
  if (!logFile.empty()) line.append(u" \"/LOG=").append(logFile).append(u"\"");
  return line;
}

}  // namespace qav
