// frmQAVSetup, the package settings dialog: output kind, target folder and
// name, post-extract command, install and shortcut settings. Its rules live in
// the core's SetupState; this window binds them to controls.
#pragma once
#include <windows.h>

#include <optional>
#include <string>

#include "archive.h"

namespace qav::app {

// What a confirmed dialog asks to be packed: the listed files' header with the
// dialog's settings, and the container to write.
struct PackRequest {
  ArchiveHeader header;
  std::u16string outputPath;
};

// Shows the dialog modally over owner (whose icon it takes) in the given
// background colour, for the files listed in `header` (relative to
// sourceFolder), proposing the archive in outputFolder. On "確定" it has stored
// the install folder text and returns the request: the caller packs next.
// Cancel or the close box: nothing, and nothing has changed. The temporary
// default-icon files exist only while the dialog is open.
std::optional<PackRequest> ShowQAVSetup(HWND owner, COLORREF background,
                                        const ArchiveHeader& header,
                                        const std::u16string& sourceFolder,
                                        const std::u16string& outputFolder,
                                        const std::u16string& defaultBaseName);

}  // namespace qav::app
