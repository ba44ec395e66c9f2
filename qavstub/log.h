// The log an unattended run writes (/LOG): one line a step, after the local
// date and time ("2026-12-14 03:40:01.250 "), written through at once, so
// that a run that is killed leaves its log up to that point.
#pragma once
#include <string>

#include "setup_cmdline.h"

namespace qavstub {

// The log's full path: file as given, made absolute, or the default name in
// the temporary folder when file is empty.
std::u16string logPath(const std::u16string& file);

// Opens (append: adds to) the log; false when it cannot, or when a link or
// a second name of another file stands at its name.
bool openLog(const std::u16string& path, bool append);
// Opens a log at the default name (logPath("")) as a new file: when the name
// is taken, the first free of "<name>-2.log" to "-9.log" beside it, and
// `path` becomes that name.
bool openNewLog(std::u16string& path);
void closeLog();

// One line (setup_cmdline.h's format); nothing when no log is open.
void note(qav::LogKind kind, const std::u16string& subject, const char16_t* detail = nullptr,
          uint64_t number = 0);

void noteExit(int code);

}  // namespace qavstub
