// An install package's command line as anyone who starts it may write it (one
// byte a character; bytes past 0x7F stand for other characters), and the
// folder it names. A line accepted for a self-extractor is accepted alike for
// an install package; an accepted folder reads back to itself.
#include "fuzz_target.h"
#include "setup_cmdline.h"

QAV_FUZZ_TARGET(setup_cmdline) {
  std::u16string text;
  for (size_t i = 0; i < size; ++i)
    text += data[i] < 0x80 ? static_cast<char16_t>(data[i]) : static_cast<char16_t>(0x4E00 + data[i]);
  const qav::SetupArgs a = qav::parseSetupArgs(text, qav::SwitchSet::InstallPackage);
  const qav::SetupArgs x = qav::parseSetupArgs(text, qav::SwitchSet::SelfExtractor);
  if (x.valid) QAV_FUZZ_CHECK(a.valid && a.mode == x.mode && a.folder == x.folder && a.logFile == x.logFile);
  if (!a.valid) return;
  QAV_FUZZ_CHECK(a.logFile.empty() || a.log);
  std::u16string target, again;
  if (qav::checkTargetFolder(a.folder, u"C:\\Windows", target) != qav::TargetFolderProblem::None) return;
  QAV_FUZZ_CHECK(target.size() > 3 && target[1] == u':' && target.back() == u'\\');
  QAV_FUZZ_CHECK(target.find(u"\\\\") == std::u16string::npos);
  QAV_FUZZ_CHECK(qav::checkTargetFolder(target, u"C:\\Windows", again) == qav::TargetFolderProblem::None &&
                 again == target);
  (void)qav::logLine(qav::LogKind::File, target, a.logFile.c_str(), size);
}
