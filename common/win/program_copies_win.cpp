/*
 * Collects the processes started from this program's own file, matched by full path, and ends them
 * through endProcesses with the caller's grace period.
 */
#include "program_copies_win.h"

#include "process_win.h"
#include "text_win.h"

namespace qav::win {
namespace {

// The context carries the caller's own path, and the match is a case-insensitive ordinal
// comparison of the whole path.
bool sameImage(DWORD, const wchar_t*, const std::u16string& image, const void* context) {
  const auto* own = static_cast<const std::u16string*>(context);
  return CompareStringOrdinal(W(image), static_cast<int>(image.size()), W(*own),
                              static_cast<int>(own->size()), TRUE) == CSTR_EQUAL;
}

}  // namespace

int closeOtherCopies(DWORD graceMs) {
  wchar_t path[32768];
  DWORD size = sizeof path / sizeof path[0];
  if (!QueryFullProcessImageNameW(GetCurrentProcess(), 0, path, &size)) return 0;
  const std::u16string own = fromW(path, size);
  std::vector<FoundProcess> copies = findProcesses(sameImage, &own);
  endProcesses(copies, graceMs);
  return static_cast<int>(copies.size());
}

}  // namespace qav::win
