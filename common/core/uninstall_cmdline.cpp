#include "uninstall_cmdline.h"

#include "uninstall_record.h"

namespace qav {
namespace {

// The next blank-separated word from at on; empty at the end.
std::u16string word(const std::u16string& s, size_t& at) {
  while (at < s.size() && s[at] == u' ') ++at;
  const size_t from = at;
  while (at < s.size() && s[at] != u' ') ++at;
  return s.substr(from, at - from);
}

}  // namespace

UninstallArgs parseUninstallArgs(const std::u16string& args) {
  UninstallArgs a;
  size_t at = 0;
  std::u16string w = word(args, at);
  if (samePath(w, u"/run")) {
    const std::u16string pid = word(args, at);
    uint64_t n = 0;
    for (char16_t c : pid) {
      if (c < u'0' || c > u'9') return a;
      n = n * 10 + (c - u'0');
      if (n > 0xFFFFFFFFu) return a;
    }
    std::u16string digest = word(args, at);
    if (pid.empty() || digest.size() != kRecordDigestChars) return a;
    for (char16_t& c : digest) {
      if (c >= u'A' && c <= u'F') c = static_cast<char16_t>(c + 32);
      if (!((c >= u'0' && c <= u'9') || (c >= u'a' && c <= u'f'))) return a;
    }
    a.copy = true;
    a.starter = static_cast<uint32_t>(n);
    a.digest = digest;
    w = word(args, at);
  }
  if (samePath(w, kQuietSwitch)) {
    a.quiet = true;
    w = word(args, at);
  }
  a.valid = w.empty();
  return a;
}

std::u16string copyArguments(uint32_t starter, const std::u16string& digest, bool quiet) {
  std::u16string pid;
  do {
    pid.insert(pid.begin(), static_cast<char16_t>(u'0' + starter % 10));
    starter /= 10;
  } while (starter);
  std::u16string line = u"/run ";
  line.append(pid).append(u" ").append(digest);
  if (quiet) line.append(u" ").append(kQuietSwitch);
  return line;
}

}  // namespace qav
