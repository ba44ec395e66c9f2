// The archive ("集裝檔"): one header record — package settings and the table of
// packed files — followed directly by every packed file's bytes in table order.
// Written by the pack engine, read by the unpack engine and by the stub.
//
// Byte layout of the record. Little-endian, no padding, no length prefix, no
// checksum. text = uint16 byte count n + n bytes in the ANSI code page (cp950),
// no terminator; flag = int16, 0xFFFF true / 0x0000 false (any non-zero reads
// as true); file time = uint64 FILETIME (100 ns since 1601-01-01 UTC).
//
//   width  field                     encoding
//   2+n    magic                     text, always "QAV" = 03 00 51 41 56
//   2      versionMajor              int16
//   2      versionMinor              int16
//   2      versionRevision           int16
//   4      outputKind                int32: 0 plain, 1 self-extracting, 2 install package
//   2+n    mainProgram               text
//   2      installUnderProgramFiles  flag
//   2      startWithWindows          flag
//   2      desktopShortcut           flag
//   2      programsMenuShortcut      flag
//   2+n    installFolderName         text
//   2+n    shortcutName              text
//   2+n    shortcutIcon              text: "" or icon file [+ "," + index when index > 0]
//   2+n    postCommand               text
//   2      registerComponents        flag
//   2      dimension count           int16, always 1
//   4      entry count N             int32, 1 .. 32767
//   4      lower bound               int32, always 0
//   N entries, each:
//     2+n  name                      text, a bare file name
//     4    position                  int32: 1, then 1 + sizes of all earlier entries
//     4    size                      uint32
//     8    accessTime                file time
//     8    writeTime                 file time
//     8    spareTime                 file time, zero
//   data area: each entry's `size` bytes in table order, nothing between or after.
//
// A compressed container changes three things and keeps the rest, so that the
// settings and the table stay readable without decoding anything:
//
//   2+4    magic                     text "ZQAV" = 04 00 5A 51 41 56
//   2      method                    int16, 1: an xz stream of LZMA2, CRC-32 checks
//          fields versionMajor .. the N entries, exactly as above
//   4      header check              uint32 CRC-32 of every byte from the magic on
//   data area: one xz stream that decodes to each entry's `size` bytes in table
//   order; it carries a CRC-32 of each of its blocks and its own length index.
//   Bytes after the stream's end (a signature) are not part of the archive.
//
// The magic is chosen so that older readers refuse the container instead of
// misreading its data as stored: its length is 4, not 3, and "QAV" is not at
// bytes 2..4 for a reader that compares only those.
//
// A tree container holds folders and any name Windows allows. Writers make one
// only for a table the record above cannot hold (a folder, a name or setting
// outside the code page, more than 32767 entries, sizes past its position
// rule); every other table is written as above, byte for byte. wide = uint16
// unit count n + n UTF-16LE units, kept as they are (unpaired surrogates too).
//
//   2+4    magic                     text "TQAV" = 04 00 54 51 41 56
//   2      method                    int16: 0 stored, 1 xz (as above)
//   2      versionMajor              int16, and so on: the fields up to
//          registerComponents as in the record above, each text a wide text
//   4      entry count N             uint32, 1 .. kMaxTreeEntries
//   N entries, each:
//     2+2n path                      wide: a relative path, parts joined by "\"
//     2    kind                      uint16: 0 file, 1 folder
//     8    size                      uint64, 0 for a folder
//     8    accessTime                file time
//     8    writeTime                 file time
//   4      header check              uint32 CRC-32 of every byte from the magic on
//   data area: each file's bytes in table order, stored or as one xz stream.
//
// Every entry's folder is an entry listed before it, so that a reader creates
// folders in table order and a name never reaches through a folder it did not
// check. Positions are not stored: each is 1 + the sizes before it.
//
// A plain archive starts at offset 0. An executable container is a stub image
// with the archive written over the image's last (zero padding) byte: from one
// byte before the end of the image's section data, which the image's own section
// table gives (imageArchiveOffset). The flat image, in front of flat containers,
// is 114688 bytes, so their archive starts at 114687; the full image, in front
// of compressed and tree containers, is larger.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

#include "pe_image.h"
#include "stream.h"

namespace qav {

// Whether this build reads the compressed ("ZQAV") and tree ("TQAV")
// containers. The flat stub image is built with QAV_FLAT_IMAGE: it reads flat
// containers alone and carries neither the decoder nor the tree reader, and
// the writers put the full image in front of everything else.
#ifdef QAV_FLAT_IMAGE
inline constexpr bool kReadsExtensions = false;
#else
inline constexpr bool kReadsExtensions = true;
#endif

// The flat stub image's size and so the archive's offset behind it: every
// flat container made since the first release has its archive there.
constexpr uint32_t kStubSize = 114688;
constexpr uint32_t kArchiveOffset = 114687;
// The full stub image: any multiple of 512 bytes up to this.
constexpr uint32_t kMaxFullImageSize = 262144;
constexpr int32_t kMaxEntries = 32767;
// The data area's coding in a compressed container; the only one there is.
constexpr int16_t kMethodXz = 1;
// Highest `position` a writer writes and a reader accepts: the sizes before an
// entry add up to at most 2147483646, so every position stays a positive int32.
constexpr int32_t kMaxPosition = 2147483647;

// What readers, writers and the stub's build rely on.
static_assert(kStubSize == 0x1C000, "the stub image is 114688 bytes");
static_assert(kArchiveOffset == kStubSize - 1, "the archive starts over the image's last byte");
static_assert(kMaxEntries == INT16_MAX, "the entry count limit is the largest Integer");
static_assert(kMaxPosition == INT32_MAX, "every position is a positive Long");
// A tree container's limits. Its table is held in memory whole, and a stranger's
// table may claim any count: a million entries is ten times a large
// application's and under 200 MB of memory even with the longest paths.
constexpr uint32_t kMaxTreeEntries = 1u << 20;
// Units of a relative path: with the install folder it must stay within the
// 32767 units a long ("\\?\") path may have.
constexpr size_t kMaxTreePath = 8192;
// The sum of a tree's sizes: a file position in 64 bits.
constexpr uint64_t kMaxTreeBytes = INT64_MAX;

struct ArchiveEntry {
  std::u16string name;  // a bare name, or in a tree container a relative path
  uint64_t position = 0;
  uint64_t size = 0;
  uint64_t accessTime = 0, writeTime = 0, spareTime = 0;
  bool folder = false;  // a tree container's folder entry: no data
  bool operator==(const ArchiveEntry&) const = default;
};

// What a container is, as outputKind stores it. The field stays a number: a
// container read from disk may hold any value.
enum OutputKind : int32_t {
  kPlainArchive = 0,
  kSelfExtracting = 1,
  kInstallPackage = 2,
  kOutputKinds = 3,  // how many there are
};

struct ArchiveHeader {
  std::u16string magic;
  int16_t versionMajor = 0, versionMinor = 0, versionRevision = 0;
  int32_t outputKind = kPlainArchive;  // an OutputKind
  std::u16string mainProgram;
  bool installUnderProgramFiles = false, startWithWindows = false, desktopShortcut = false,
       programsMenuShortcut = false;
  std::u16string installFolderName, shortcutName, shortcutIcon, postCommand;
  bool registerComponents = false;
  std::vector<ArchiveEntry> entries;
  // Written with the "ZQAV" magic and an xz-coded data area. `magic` stays "QAV".
  bool compressed = false;
  // Read from a tree container. The writer decides for itself (needsTree).
  bool tree = false;
  bool operator==(const ArchiveHeader&) const = default;
};

enum class ArchiveErrorCode {
  None,
  BadMagic,             // not "QAV": not an archive of ours (the caller shows its message);
                        // from the writer, a header without the magic
  Truncated,            // the container ends inside the header or before its data ends
  ReadFailed,           // the stream failed although bytes remained
  WriteFailed,          // the output stream refused the record
  BadTable,             // dimension count not 1 or lower bound not 0
  BadEntryCount,        // no entries, or more than kMaxEntries
  BadText,              // code-page bytes that do not decode
  BadFileName,          // subject: an entry name that is not a bare file name
  TextTooLong,          // over 65535 code-page bytes; subject: the entry name, if it is one
  PositionTooLarge,     // subject: the first file whose position would pass kMaxPosition
  DuplicateName,        // subject: a name the table holds twice (letter case ignored)
  BadChecksum,          // a compressed container's header does not match its check
  UnknownMethod,        // a compressed container of a coding this reader does not know
  SizesTooLarge,        // subject: the first entry a table places past kMaxPosition, a
                        // table no writer of ours makes
  BadTree,              // subject: an entry whose folder is not listed before it, a
                        // folder with a size, or an entry of an unknown kind
  RecordTooLarge,       // from the writer: an install package whose uninstaller's record
                        // could pass the record's size limit (uninstall_record.h)
};

struct ArchiveError {
  ArchiveErrorCode code = ArchiveErrorCode::None;
  std::u16string subject;  // the file name concerned, if any
  bool ok() const { return code == ArchiveErrorCode::None; }
};

// A clear Traditional Chinese message for the user; empty for None.
std::u16string describeArchiveError(const ArchiveError& error);

// True for a name that can only mean a file directly inside the target folder:
// not empty, no folder or drive part, no character Windows forbids, no trailing
// dot or space, and not a device name (CON, PRN, AUX, NUL, COM0-9, LPT0-9,
// CONIN$, CONOUT$, with or without an extension).
bool isBareFileName(const std::u16string& name);

// True for a path that can only mean a place inside the target folder: 1 to
// kMaxTreePath units, parts joined by single "\", every part a bare file name
// (so no "..", ".", empty part, drive, UNC or absolute start, stream, device
// name, trailing dot or space, or control character).
bool isSafeRelativePath(const std::u16string& path);

// The folder part of a relative path ("" at the top) and its last part.
std::u16string parentOf(const std::u16string& path);
std::u16string leafOf(const std::u16string& path);

// Appends one file (a relative path) or folder to a table being built, after
// the checks that need no other entry: the table's size limit, a safe path, and
// the sum of the sizes. The position follows the rule (1, then 1 + the sizes of
// all earlier entries). A path's folder must have been appended before it; the
// writer checks that over the whole table. On refusal the table is unchanged and
// the error names the path.
ArchiveError appendEntry(std::vector<ArchiveEntry>& entries, const std::u16string& name,
                         uint64_t size, uint64_t accessTime, uint64_t writeTime);
ArchiveError appendFolder(std::vector<ArchiveEntry>& entries, const std::u16string& path);

// The file entries of a table (its folders are not counted).
uint32_t fileCount(const std::vector<ArchiveEntry>& entries);

// True when the header cannot be written in the flat record and takes a tree
// container: a folder or a path, a name or setting the code page cannot hold,
// more than kMaxEntries entries, or sizes past the flat position rule.
bool needsTree(const ArchiveHeader& header);

// True when the container takes the full stub image: compressed, a tree, or
// any setting the flat record cannot hold. The flat image reads no other.
bool needsFullImage(const ArchiveHeader& header);

// Writes the whole record at the stream's current position in one call, as a
// tree container when needsTree(). Every field is checked first (a magic other
// than "QAV", a path twice in the table as Windows compares names, a path whose
// folder is not listed before it), so a refused header writes nothing.
// Positions are written as the rule computes them from the sizes, whatever the
// entries hold.
ArchiveError writeHeader(OutStream& out, const ArchiveHeader& header);

// Reads the record from the stream's current position and leaves the stream at
// the first byte of the data area. Stops after the magic when it is none of
// "QAV", "ZQAV" and "TQAV". Every path passes isSafeRelativePath (a bare name in
// a flat record) and every entry's folder is listed before it. For a compressed container the data's length is the
// stream's, known only when decoded: the reader asks only that some is there.
// Trusts no count or length: a table whose sizes pass the writer's limit is
// refused, and a container shorter than its data is reported as Truncated. A table naming one file twice (in any letter case) is refused:
// the second would overwrite the first, or pile up moved-aside copies. `header` is only replaced on success.
ArchiveError readHeader(InStream& in, ArchiveHeader& header);

// True when the name ends in ".exe" (any ASCII letter case): an executable
// container, whose archive starts behind its stub image (imageArchiveOffset);
// any other name's archive starts at 0.
bool isExecutableName(const std::u16string& fileName);

// Where the archive starts in an executable container of `size` bytes: one
// byte before the end of the stub image in front of it, the end being the
// highest end of a section's raw data in that image's own section table
// (114687 behind the flat image). A head that is no PE image, or whose
// sections end past the file, gives kArchiveOffset: such a file is no
// container of ours, and the reader refuses it for its magic as before.
uint64_t imageArchiveOffset(ReadAt read, void* context, uint64_t size);

}  // namespace qav
