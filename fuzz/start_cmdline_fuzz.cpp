// The updater's command line as anyone who starts Start.exe may write it (one
// byte a character; bytes past 0x7F stand for other characters). What its
// refusals let through must be safe to act on.
#include "fuzz_target.h"
#include "start_cmdline.h"

#include <vector>

namespace {
char16_t lower(char16_t c) { return c >= u'A' && c <= u'Z' ? static_cast<char16_t>(c + 32) : c; }
bool sameText(const std::u16string& a, const std::u16string& b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i)
    if (lower(a[i]) != lower(b[i])) return false;
  return true;
}
}  // namespace

QAV_FUZZ_TARGET(start_cmdline) {
  std::u16string text;
  for (size_t i = 0; i < size; ++i)
    text += data[i] < 0x80 ? static_cast<char16_t>(data[i]) : static_cast<char16_t>(0x4E00 + data[i]);
  qav::StartCommand cmd;
  const bool refused = qav::ParseCommandLine(text, cmd);
  if (text.empty()) QAV_FUZZ_CHECK(refused);
  QAV_FUZZ_CHECK(cmd.command == u"update" || cmd.command == u"reboot" ||
                 cmd.command == u"setup" || cmd.command == u"uninstall");

  // A program run by name is a bare file beside the updater, never a path.
  if (qav::isBareProgramName(cmd.runFile)) {
    QAV_FUZZ_CHECK(cmd.runFile.size() > 4);
    for (char16_t c : cmd.runFile)
      QAV_FUZZ_CHECK(c >= 0x20 && c != u'\\' && c != u'/' && c != u':');
    QAV_FUZZ_CHECK(sameText(cmd.runFile.substr(cmd.runFile.size() - 4), u".exe"));
    // Whatever program name qav hands over arrives whole.
    qav::StartCommand back;
    qav::ParseCommandLine(qav::updaterArguments(cmd.runFile, u"4.4.14", u"QAV集裝檔", 0, u"30"), back);
    QAV_FUZZ_CHECK(back.runFile == cmd.runFile && back.signature == u"30");
  }
  // A key removed by /uninstall is a program's own: Software\Vendor\Tool or
  // deeper, never below a shared vendor key, never with a "." or ".." step.
  if (qav::isRemovableProgramKey(cmd.programKey)) {
    std::vector<std::u16string> steps;
    size_t start = 0;
    for (;;) {
      const size_t back = cmd.programKey.find(u'\\', start);
      std::u16string step = cmd.programKey.substr(start, back == std::u16string::npos ? back : back - start);
      // Blanks around a step are not part of the name it is checked as.
      const size_t first = step.find_first_not_of(u' ');
      step = first == std::u16string::npos ? u"" : step.substr(first, step.find_last_not_of(u' ') - first + 1);
      if (!step.empty()) steps.push_back(step);
      QAV_FUZZ_CHECK(step != u"." && step != u"..");
      if (back == std::u16string::npos) break;
      start = back + 1;
    }
    QAV_FUZZ_CHECK(steps.size() >= 3);
    QAV_FUZZ_CHECK(sameText(steps[0], u"Software"));
    for (const char16_t* shared : {u"Microsoft", u"Classes", u"Policies", u"Wow6432Node", u"Wine"})
      QAV_FUZZ_CHECK(!sameText(steps[1], shared));
  }
}
