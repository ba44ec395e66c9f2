// qav's command line: splitting and shaping hostile text (two bytes a UTF-16
// unit, so that quotes, spaces, commas and "\" are all reachable).
#include "cmdline.h"
#include "fuzz_target.h"

QAV_FUZZ_TARGET(cmdline) {
  std::u16string text;
  for (size_t i = 0; i + 1 < size; i += 2) text += static_cast<char16_t>(data[i] | data[i + 1] << 8);
  const std::u16string list = qav::SplitCommandLine(text);
  // Every unit of the list comes from the text: a token, or a comma for the blank or quotes it lost.
  QAV_FUZZ_CHECK(list.size() <= text.size());
  const qav::CommandLineAction action = qav::ShapeCommandLine(list);
  using Kind = qav::CommandLineAction::Kind;
  if (action.kind == Kind::Restore) {
    QAV_FUZZ_CHECK(!action.archivePath.empty());
    QAV_FUZZ_CHECK(action.archivePath.find(u',') == std::u16string::npos);
  }
  if (action.kind == Kind::Pack) {
    // Folder, then one NUL before each bare name, and at least two names.
    size_t names = 0;
    for (char16_t c : action.selection) names += c == u'\0';
    QAV_FUZZ_CHECK(names >= 2);
  }
  if (action.kind == Kind::None) QAV_FUZZ_CHECK(list.find_first_not_of(u',') == std::u16string::npos);
}
