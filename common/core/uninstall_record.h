// The uninstaller's record: what an install package did, so that its
// uninstaller can undo exactly that and nothing else. The uninstaller is the
// stub image with this record written over the image's last byte, where a
// container has its archive header (imageArchiveOffset: 114687 for the flat image).
//
// Byte layout. Little-endian, no padding; text = uint16 unit count n + n
// UTF-16LE units (no terminator).
//
//   width  field           encoding
//   4      marker          "QAVU" = 51 41 56 55 (an archive starts 03 00 51 41 56)
//   2      format          uint16: 1, or 2 for a record of more than 65535 items
//   4      body length L   uint32: the bytes that follow; anything after them
//                          (an appended signature) is not part of the record
//   body:
//   2+2n   installFolder   text: absolute ("X:\..." or "\\server\share\..."), ends with "\"
//   1      createdLevels   uint8: how many of the folder's last levels the install created
//   1      perMachine      uint8: 1 = the Uninstall entry is under HKLM, 0 = HKCU;
//                          2 = under HKLM and the shortcuts in the all-users folders
//   2+2n   displayName     text
//   2|4    item count N    uint16 (format 1) or uint32 (format 2), then N times:
//     1      kind          uint8: 0 file, 1 desktop / 2 programs-menu / 3 start-up
//                          shortcut, 4 component to unregister, 5 folder the
//                          install created inside the install folder
//     2+2n   name          text: a file, component or folder by its path relative
//                          to installFolder ("bin\app.exe"); a shortcut by its
//                          bare name (with ".lnk") in its special folder
//     8      size          uint64, of a file as the install left it (else 0)
//     8      writeTime     uint64 FILETIME, likewise
//
// Every name is checked when the record is read: one that could leave the
// install folder (or its special folder) refuses the whole record. Readers
// made before folders and relative paths refuse such a record as a whole
// (unknown kind, or a name that is not bare) rather than misreading it, so
// the format stays 1 as long as the count fits 16 bits.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

#include "stream.h"

namespace qav {

// The uninstaller's file name in the install folder.
inline constexpr char16_t kUninstallerName[] = u"解除安裝.exe";
// The switch that uninstalls without a question or a closing message.
inline constexpr char16_t kQuietSwitch[] = u"/quiet";
inline constexpr char kUninstallMarker[4] = {'Q', 'A', 'V', 'U'};
constexpr uint16_t kUninstallFormat = 1;
constexpr uint16_t kUninstallFormatWide = 2;  // the item count in 32 bits
// Above any real record (a million files and folders of 100-unit paths):
// bounds what a length may claim.
constexpr uint32_t kMaxRecordBytes = 256u << 20;

enum class ItemKind : uint8_t {
  File = 0,
  DesktopShortcut = 1,
  ProgramsShortcut = 2,
  StartupShortcut = 3,
  Component = 4,
  Folder = 5,
};

struct RecordedItem {
  ItemKind kind = ItemKind::File;
  std::u16string name;
  uint64_t size = 0, writeTime = 0;
  bool operator==(const RecordedItem&) const = default;
};

struct UninstallRecord {
  std::u16string installFolder;  // ends with "\"
  uint8_t createdLevels = 0;
  bool perMachine = false;
  bool allUsers = false;  // the shortcuts are the all-users ones (then perMachine too)
  std::u16string displayName;
  std::vector<RecordedItem> items;
  bool operator==(const UninstallRecord&) const = default;
};

enum class RecordErrorCode {
  None,
  NotRecord,   // no "QAVU" marker: not an uninstaller
  Format,      // a format this reader does not know
  Truncated,   // the file ends inside the record, or the body ends inside a field
  Oversized,   // a body length past kMaxRecordBytes
  Trailing,    // the fields end before the body length does
  BadFolder,   // subject: an install folder that is not an absolute, plain folder path
  BadName,     // subject: a shortcut name that is not a bare file name, or another
               // item's name that is not a safe relative path
  BadLevels,   // createdLevels reaches above the install folder's own levels
  BadKind,     // subject: the name of an item of an unknown kind
};

struct RecordError {
  RecordErrorCode code = RecordErrorCode::None;
  std::u16string subject;
  bool ok() const { return code == RecordErrorCode::None; }
};

// Writes the whole record; false when a field cannot be stored (a text of more
// than 65535 units, or a record that checkRecord() would refuse).
bool writeUninstallRecord(OutStream& out, const UninstallRecord& record);

// Reads the record from the stream's current position. Trusts no count or
// length; `record` is only replaced on success.
RecordError readUninstallRecord(InStream& in, UninstallRecord& record);

// The checks the reader applies to a decoded record, for the writer as well.
RecordError checkRecord(const UninstallRecord& record);

// The number of folder levels of an absolute folder path below its root
// ("C:\" or "\\server\share\"); -1 when it is not such a path made of bare names.
int folderLevels(const std::u16string& folder);

// Equality of two paths as Windows' file system compares names (name_case.h).
bool samePath(const std::u16string& a, const std::u16string& b);

// A reinstall into the same folder: adds to the fresh record what the earlier
// one recorded that the fresh install did not write again (the folders inside
// the install folder that the earlier install created among them), and the
// levels above it that the first install created. A record of another folder
// is not merged.
void mergeRecords(const UninstallRecord& earlier, UninstallRecord& fresh);

// The name of the Uninstall entry's key for an install folder: the same for
// every spelling the file system takes for that folder (its upcase table).
std::u16string uninstallKeyName(const std::u16string& installFolder);
// The name earlier versions gave it, folding ASCII, full-width and Greek
// letters only: the same for most folders, and a reinstall removes an entry
// of this name where it differs.
std::u16string earlierUninstallKeyName(const std::u16string& installFolder);

// A file as the install left it (same size and last-write time): the only kind
// the uninstaller removes.
inline bool unchangedSince(const RecordedItem& f, uint64_t size, uint64_t writeTime) {
  return f.size == size && f.writeTime == writeTime;
}

}  // namespace qav
