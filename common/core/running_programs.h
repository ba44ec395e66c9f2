// Which running programs an install or an uninstall closes before it touches
// an install folder, and what it does when one does not close. Programs are
// only ever asked to close (as a user would close them): ending one by force
// would lose the unsaved work it holds.
#pragma once
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace qav {

// True for a running program that must close first: its program file (the
// full path Windows gives for the process, short names already resolved)
// lies in the install folder at any depth, compared as the file system
// compares names. With `files` (the uninstaller's recorded files, by relative
// path), only a program that is one of those files: the folder may hold
// another product's programs too. A drive's root is never an install folder.
bool mustClose(const std::u16string& image, const std::u16string& installFolder,
               const std::vector<std::u16string>* files = nullptr);

// How long a run waits, in all, for the programs it asked to close.
constexpr uint32_t kCloseWaitMs = 15000;

// What a run does with the programs still running once they were asked to
// close and waited for.
enum class AfterClosing : uint8_t {
  Go,    // nothing left, or an uninstall: the files they hold stay as in use
  Ask,   // an install with a person there: name them, retry or stop
  Fail,  // an unattended install: stop with the earlier install whole
};
enum class Closer : uint8_t { Installer, Uninstaller };
AfterClosing afterClosing(size_t stillRunning, Closer closer, bool someoneToAsk);

// The installer's question about programs that did not close (retry / cancel).
std::u16string stillRunningQuestion(const std::vector<std::u16string>& images);

}  // namespace qav
