/*
 * Turns the refusals of the core's archive reader and writer, its engine and its
 * uninstaller-record reader into a Failure: the exit code the command returns and the one line it
 * prints. engineFailure hands a header refusal on to archiveFailure with the engine's packing
 * flag. The same archive code therefore reads as damage when reading and as a limit of the files
 * when packing. kExitCodeTable holds the meaning of each exit code, which exitCodesText prints as
 * a table.
 */
#include "exit_codes.h"

#include "utf8.h"

namespace qavpack {
namespace {

using qav::toUtf8;

// Wraps the UTF-8 form of s in single quotes, e.g. a.txt becomes 'a.txt', for names set inside
// longer messages.
std::string quoted(const std::u16string& s) {
  std::string q(1, '\'');  // appended, not "'" + ...: GCC 12 warns falsely of an overlap there
  q += toUtf8(s);
  return q + '\'';
}

// Ok gives an empty cause, so an engine error with no file-system cause adds nothing after its
// message; every other result adds a reason in parentheses such as " (disk full)".
std::string causeText(qav::FsResult r) {
  switch (r) {
    case qav::FsResult::NotFound: return " (no such file or folder)";
    case qav::FsResult::Exists: return " (the name is taken)";
    case qav::FsResult::AccessDenied: return " (access denied, or in use)";
    case qav::FsResult::DiskFull: return " (disk full)";
    case qav::FsResult::Failed: return " (I/O error)";
    case qav::FsResult::Ok: break;
  }
  return "";
}

}  // namespace

// The text after each embedded line break is indented with spaces, so a long meaning continues as
// an indented line under its entry when exitCodesText prints it.
const ExitCodeMeaning kExitCodeTable[kExitCodes] = {
    {kOk, "success"},
    {kIoError, "a file could not be read, created or written (no rights, disk full)"},
    {kUsage,
     "bad command line, or a setting the settings dialog would refuse (manifest:\n"
     "     not an install package)"},
    {kMissing, "a named file or archive does not exist"},
    {kNotArchive, "not a QAV container"},
    {kDamaged,
     "damaged or unsafe header (file table, counts, names, texts, its check),\n"
     "     or damaged compressed data"},
    {kTruncated, "truncated: the container ends before the data its header announces"},
    {kCannotPack,
     "the format cannot hold these files (a name Windows does not allow, a name\n"
     "     twice as Windows compares names, over 1048576 files and folders)"},
    {kNoStub,
     "no usable installer stub image for an .exe container (or, with --compress,\n"
     "     a QAV stub that predates compressed containers)"},
    {kInterrupted, "interrupted; nothing partial was left behind"},
};

std::string exitCodesText() {
  std::string text = "Exit codes:\n";
  for (const ExitCodeMeaning& e : kExitCodeTable)
    text += "  " + std::to_string(static_cast<int>(e.code)) + "  " + e.meaning + "\n";
  return text;
}

// Also serves the packing DuplicateName case of archiveFailure, e.g. "a.txt: named twice;
// restoring would overwrite one with the other".
std::string twiceText(const std::u16string& name) {
  return toUtf8(name) + ": named twice; restoring would overwrite one with the other";
}

Failure archiveFailure(const qav::ArchiveError& e, const std::u16string& file, bool packing) {
  using C = qav::ArchiveErrorCode;
  // f puts the container's name in front of most messages; s is the refused entry or text in
  // single quotes, used only by the cases that name it.
  const std::string f = toUtf8(file) + ": ";
  const std::string s = quoted(e.subject);
  // These two checks come before the switch because, without them, a packing BadEntryCount would
  // take its reading case and DuplicateName the default, both reported as damage of the container.
  if (packing && e.code == C::BadEntryCount)
    return {kCannotPack, "more than 1048576 files and folders: the format holds no more"};
  if (packing && e.code == C::DuplicateName) return {kCannotPack, twiceText(e.subject)};
  switch (e.code) {
    case C::None: return {kOk, ""};
    case C::BadMagic: return {kNotArchive, f + "not a QAV archive"};
    // The entry in which the data ran out is named only when the reader gave one, e.g. "x.qav:
    // truncated: ... (in 'a.txt')".
    case C::Truncated:
      return {kTruncated, f + "truncated: the container ends before the data its header announces" +
                              (e.subject.empty() ? "" : " (in " + s + ")")};
    case C::ReadFailed: return {kIoError, f + "read error"};
    case C::WriteFailed: return {kIoError, f + "write error"};
    case C::BadTable: return {kDamaged, f + "damaged header: the file table is malformed"};
    case C::BadEntryCount: return {kDamaged, f + "damaged header: the entry count is out of range"};
    case C::BadChecksum: return {kDamaged, f + "damaged header: it does not match its check"};
    case C::UnknownMethod:
      return {kNotArchive, f + "compressed with a coding this version does not know"};
    case C::BadText: return {kDamaged, f + "damaged header: a text is not valid in code page 950"};
    case C::BadFileName: return {kDamaged, f + "refused: the entry name " + s + " is not a bare file name or a safe relative path"};
    case C::TextTooLong:
      // TextTooLong, PositionTooLarge and RecordTooLarge are kCannotPack whatever packing says,
      // and carry no container prefix; PositionTooLarge names the file through e.subject instead.
      return {kCannotPack, "a text is longer than 65535 bytes" + (e.subject.empty() ? "" : ": " + s)};
    case C::PositionTooLarge:
      return {kCannotPack, toUtf8(e.subject) + ": the sizes of the files pass the format's limit"};
    case C::SizesTooLarge:
      return {kDamaged, f + "damaged header: the sizes before " + s + " pass the format's limit"};
    case C::BadTree:
      return {kDamaged, f + "damaged header: " + s + " is not in a folder listed before it"};
    case C::RecordTooLarge:
      return {kCannotPack, "too many files or too long paths for an install package: its uninstaller "
                           "could not record them (make several packages, or a self-extracting file)"};
    default:
      break;
  }
  // Refusals added to the reader later are damage as well.
  return {kDamaged, f + "refused header" + (e.subject.empty() ? "" : " (" + s + ")")};
}

Failure engineFailure(const qav::EngineError& e, const std::u16string& archive) {
  using C = qav::EngineErrorCode;
  // nothing is appended only when packing; extraction messages carry their own endings instead, as
  // the Cancelled and DataDamaged cases show.
  const std::string s = toUtf8(e.subject), cause = causeText(e.cause);
  const std::string nothing = e.packing ? "; nothing was written" : "";
  switch (e.code) {
    case C::None: return {kOk, ""};
    // Example: cancelled while packing gives "interrupted; nothing was written", while extracting
    // "interrupted; the file being written was removed".
    case C::Cancelled:
      return {kInterrupted, "interrupted" + (e.packing ? nothing
                                                       : std::string("; the file being written was removed"))};
    case C::Header: return archiveFailure(e.archive, archive, e.packing);
    case C::BadStubImage: return {kNoStub, "the installer stub image is not 114688 bytes"};
    case C::OutputIsSource: return {kUsage, s + ": the output is one of the files to pack"};
    case C::OutputFailed: return {kIoError, s + ": cannot create the output" + cause};
    case C::ReplaceFailed: return {kIoError, s + ": cannot replace the output" + cause + nothing};
    case C::SourceMissing: return {kMissing, s + ": no such file" + nothing};
    case C::SourceOpenFailed: return {kIoError, s + ": cannot open" + cause + nothing};
    case C::SourceChanged: return {kIoError, s + ": the file changed while it was packed" + nothing};
    case C::ReadFailed: return {kIoError, s + ": read error" + cause + nothing};
    case C::DiskFull: return {kIoError, s + ": disk full" + nothing};
    case C::WriteFailed: return {kIoError, s + ": write error" + cause + nothing};
    // A missing archive is kMissing like any missing named file; every other open failure is
    // kIoError.
    case C::ArchiveOpenFailed:
      return {e.cause == qav::FsResult::NotFound ? kMissing : kIoError,
              s + ": cannot open" + cause};
    case C::ArchiveTruncated:
      return {kTruncated, toUtf8(archive) + ": truncated: it ends inside " + quoted(e.subject) +
                              "; that file was removed"};
    case C::CreateFailed: return {kIoError, s + ": cannot create" + cause};
    case C::MoveAsideFailed: return {kIoError, s + ": cannot move the existing file aside" + cause};
    case C::DataDamaged:
      return {kDamaged, toUtf8(archive) + ": damaged compressed data" +
                            (e.subject.empty() ? std::string() : " (in " + quoted(e.subject) + ")") +
                            (e.packing ? "" : "; the files extracted by this run were removed")};
    case C::DataNeedsMemory:
      return {kDamaged, toUtf8(archive) + ": the compressed data asks for more than 48 MiB to "
                                          "decode; the files extracted by this run were removed"};
    case C::CompressFailed: return {kIoError, "cannot compress (out of memory)" + nothing};
    case C::DataUnsupported:
      return {kNotArchive, toUtf8(archive) + ": compressed in a coding this version does not know"};
    case C::TargetBlocked:
      return {kIoError, s + ": a link, or a file where a folder goes (or a folder where a file "
                            "goes), stands in the way; nothing was written"};
    case C::TargetChanged:
      return {kIoError, s + ": this folder was replaced (by a link?) while files were extracted "
                            "into it; nothing was written through it"};
  }
  // Reached only for a code value outside the listed cases, which still ends the command as an I/O
  // error.
  return {kIoError, s + ": failed"};
}

// The marker said "an uninstaller of ours": whatever the reader refuses after
// it is damage (or a record cut short), not a foreign file.
Failure recordFailure(const qav::RecordError& e, const std::u16string& file) {
  using C = qav::RecordErrorCode;
  const std::string f = toUtf8(file) + ": ";
  switch (e.code) {
    // None maps to kOk with no message; NotRecord and Format map to kNotArchive.
    case C::None: return {kOk, ""};
    case C::NotRecord: return {kNotArchive, f + "not a QAV archive"};
    case C::Format: return {kNotArchive, f + "an uninstaller record of a format this version does not know"};
    case C::Truncated:
      return {kTruncated, f + "truncated: the uninstaller record ends before the data it announces"};
    default: break;
  }
  return {kDamaged, f + "a damaged uninstaller record" +
                        (e.subject.empty() ? "" : " (" + toUtf8(e.subject) + ")")};
}

}  // namespace qavpack
