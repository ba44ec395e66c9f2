// Opening a file to read as list and verify do: a plain archive, an .exe
// container behind its stub, or an uninstaller (the stub with its record).
#pragma once
#include <cstdint>
#include <optional>
#include <string>

#include "archive.h"
#include "exit_codes.h"
#include "pe_signature.h"
#include "uninstall_record.h"

namespace qavpack {

struct Opened {
  qav::ArchiveHeader header;
  // storedBytes: the data area as stored, compressed or not (for a compressed
  // one with whatever follows its stream, which only decoding can tell apart).
  uint64_t offset = 0, dataBytes = 0, storedBytes = 0, trailing = 0;
  bool isUninstaller = false;
  qav::UninstallRecord record;
  std::optional<qav::PeSignature> signature;  // an executable's Authenticode table
};

// Reads the header (or the uninstaller's record) and what follows it.
std::optional<Failure> openContainer(const std::u16string& path, Opened& o);

// Only the uninstaller's part of openContainer: a damaged record is refused,
// anything else (a sound record included, which holds no files) is left to
// the caller. o.isUninstaller tells a sound one.
std::optional<Failure> checkUninstaller(const std::u16string& path, Opened& o);

}  // namespace qavpack
