// The uninstaller's command line as anyone who starts it may write it (one
// byte a character; bytes past 0x7F stand for other characters). Whatever it
// accepts for the temporary copy carries a whole record identity.
#include "fuzz_target.h"
#include "uninstall_cmdline.h"

QAV_FUZZ_TARGET(uninstall_cmdline) {
  std::u16string text;
  for (size_t i = 0; i < size; ++i)
    text += data[i] < 0x80 ? static_cast<char16_t>(data[i]) : static_cast<char16_t>(0x4E00 + data[i]);
  const qav::UninstallArgs a = qav::parseUninstallArgs(text);
  if (!a.valid) return;
  if (a.copy) {
    QAV_FUZZ_CHECK(a.digest.size() == qav::kRecordDigestChars);
    for (char16_t c : a.digest) QAV_FUZZ_CHECK((c >= u'0' && c <= u'9') || (c >= u'a' && c <= u'f'));
    // The copy's own arguments read back to the same run.
    const qav::UninstallArgs back = qav::parseUninstallArgs(qav::copyArguments(a.starter, a.token, a.digest, a.quiet, a.logFile));
    QAV_FUZZ_CHECK(back.valid && back.copy && back.starter == a.starter && back.token == a.token &&
                   back.digest == a.digest &&
                   back.quiet == a.quiet && back.logFile == a.logFile);
  } else {
    QAV_FUZZ_CHECK(a.digest.empty() && a.starter == 0);
  }
}
