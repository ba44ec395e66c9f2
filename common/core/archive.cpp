#include "archive.h"

#include <cstring>
#include <string_view>

#include <lzma.h>

#include "codepage.h"
#include "install_plan.h"
#include "name_case.h"
#include "uninstall_record.h"

namespace qav {
namespace {

using Code = ArchiveErrorCode;

ArchiveError fail(Code code, const std::u16string& subject = {}) { return {code, subject}; }

// Smallest entry record (empty name, position, size, three file times): bounds
// what an entry count may claim against the bytes that are left.
constexpr uint64_t kMinEntryBytes = 2 + 4 + 4 + 3 * 8;

// Entry names pass the same checks in the list builder and in the writer.
ArchiveError encodeName(const std::u16string& name, std::string& bytes) {
  if (!isBareFileName(name)) return fail(Code::BadFileName, name);
  // needsTree() sent every name the code page cannot hold to a tree container.
  if (!toCodePage(name, bytes)) return fail(Code::BadFileName, name);
  return {};
}

// The table rules that need every entry: no path twice as Windows compares
// names (a file and a folder at one path, or two names in one folder differing
// in letter case, among them), and every path's folder listed before it as a
// folder, in the same letter case. The upper-cased paths sorted once and
// searched: a hash of names a container chooses could be made to collide.
ArchiveError checkTable(const std::vector<ArchiveEntry>& entries) {
  std::vector<std::u16string> names;
  names.reserve(entries.size());
  for (const ArchiveEntry& e : entries) names.push_back(upcaseName(e.name));
  const SortedNames sorted(names);
  // Entries are checked in order and the first refusal ends the check, so
  // the first entry of a name is the only one before the entry checked.
  for (size_t k = 0; k < entries.size(); ++k) {
    const ArchiveEntry& e = entries[k];
    const size_t cut = e.name.rfind(u'\\');
    if (cut != std::u16string::npos) {
      const size_t parent = sorted.first(std::u16string_view(names[k]).substr(0, cut));
      if (parent >= k || !entries[parent].folder ||
          entries[parent].name.compare(0, std::u16string::npos, e.name, 0, cut) != 0)
        return fail(Code::BadTree, e.name);
    }
    if (sorted.first(names[k]) != k) return fail(Code::DuplicateName, e.name);
  }
  return {};
}

// Reads little-endian fields; the first failure sticks and later reads do nothing.
// Keeps the CRC-32 of everything read, for a compressed container's check.
class Reader {
 public:
  explicit Reader(InStream& in) : in_(in) {}
  Code code = Code::None;
  uint32_t crc = 0;

  bool bytes(void* dst, size_t n) {
    if (code != Code::None) return false;
    if (in_.remaining() < n)
      code = Code::Truncated;
    else if (!in_.read(dst, n))
      code = Code::ReadFailed;
    else if (kReadsExtensions)  // only the extension containers carry a check
      crc = lzma_crc32(static_cast<const uint8_t*>(dst), n, crc);
    return code == Code::None;
  }
  uint64_t number(size_t width) {
    unsigned char b[8] = {};
    bytes(b, width);
    uint64_t v = 0;
    while (width-- > 0) v = v << 8 | b[width];
    return v;
  }
  bool flag() { return number(2) != 0; }
  bool text(std::u16string& out) {
    const size_t n = static_cast<size_t>(number(2));
    if (code == Code::None && in_.remaining() < n) code = Code::Truncated;  // before allocating
    if (code != Code::None) return false;
    std::string raw(n, '\0');
    if (!bytes(raw.data(), n)) return false;
    if (!fromCodePage(raw, out)) code = Code::BadText;
    return code == Code::None;
  }
  bool wide(std::u16string& out) {
    const size_t n = static_cast<size_t>(number(2));
    if (code == Code::None && in_.remaining() < 2 * n) code = Code::Truncated;
    if (code != Code::None) return false;
    // UTF-16LE as it stands: every target of ours is little-endian.
    out.resize(n);
    return bytes(out.data(), 2 * n);
  }
  // A settings text: wide in a tree container, else in the code page.
  bool text(std::u16string& out, bool tree) { return tree ? wide(out) : text(out); }

 private:
  InStream& in_;
};

// Builds the record in memory; the first refusal sticks.
class Writer {
 public:
  std::string buf;
  ArchiveError error;

  void number(uint64_t v, size_t width) {
    while (width-- > 0) {
      buf.push_back(static_cast<char>(v & 0xFF));
      v >>= 8;
    }
  }
  void flag(bool b) { number(b ? 0xFFFF : 0, 2); }
  void raw(const std::string& bytes) {
    if (bytes.size() > 0xFFFF) {
      if (error.ok()) error = fail(Code::TextTooLong);
      return;
    }
    number(bytes.size(), 2);
    buf += bytes;
  }
  void text(const std::u16string& t) {
    std::string bytes;
    if (!toCodePage(t, bytes)) {
      if (error.ok()) error = fail(Code::BadText, t);  // needsTree() rules it out
      return;
    }
    raw(bytes);
  }
  void wide(const std::u16string& t) {
    if (t.size() > 0xFFFF) {
      if (error.ok()) error = fail(Code::TextTooLong);
      return;
    }
    number(t.size(), 2);
    for (char16_t c : t) number(c, 2);
  }
  void text(const std::u16string& t, bool tree) { tree ? wide(t) : text(t); }
};

// Smallest tree entry (empty path, kind, size, two file times).
constexpr uint64_t kMinTreeEntryBytes = 2 + 2 + 8 + 2 * 8;

bool fitsCodePage(const std::u16string& t) {
  std::string bytes;
  return toCodePage(t, bytes) && bytes.size() <= 0xFFFF;
}

}  // namespace

bool isBareFileName(const std::u16string& name) {
  // 255 units is the longest name a Windows folder entry can carry.
  if (name.empty() || name.size() > 255) return false;
  for (char16_t c : name)
    if (c < 0x20 || std::u16string_view(u"\\/:<>\"|?*").find(c) != std::u16string_view::npos)
      return false;
  if (name.back() == u'.' || name.back() == u' ') return false;  // also "." and ".."

  // Device names: Windows looks at the part before the first dot and ignores
  // spaces at its end ("nul .txt" is the device too).
  size_t end = name.find(u'.');
  if (end == std::u16string::npos) end = name.size();
  while (end > 0 && name[end - 1] == u' ') --end;
  if (end == 6 || end == 7) {  // the console's own: CONIN$, CONOUT$
    std::u16string stem = name.substr(0, end);
    for (char16_t& c : stem)
      if (c >= u'a' && c <= u'z') c = static_cast<char16_t>(c - 32);
    return stem != u"CONIN$" && stem != u"CONOUT$";
  }
  if (end != 3 && end != 4) return true;
  char16_t up[4];
  for (size_t i = 0; i < end; ++i) {
    const char16_t c = name[i];
    up[i] = (c >= u'a' && c <= u'z') ? static_cast<char16_t>(c - 32) : c;
  }
  const std::u16string_view stem(up, 3);
  if (end == 3) return stem != u"CON" && stem != u"PRN" && stem != u"AUX" && stem != u"NUL";
  const char16_t d = up[3];
  const bool digit = (d >= u'0' && d <= u'9') || d == u'\u00B9' || d == u'\u00B2' || d == u'\u00B3';
  return !(digit && (stem == u"COM" || stem == u"LPT"));
}

bool isSafeRelativePath(const std::u16string& path) {
  if (path.empty() || path.size() > kMaxTreePath) return false;
  for (size_t at = 0;;) {
    const size_t end = path.find(u'\\', at);
    if (!isBareFileName(path.substr(at, end - at))) return false;  // "" when "\\" leads, trails or doubles
    if (end == std::u16string::npos) return true;
    at = end + 1;
  }
}

std::u16string parentOf(const std::u16string& path) {
  const size_t cut = path.rfind(u'\\');
  return cut == std::u16string::npos ? std::u16string() : path.substr(0, cut);
}

std::u16string leafOf(const std::u16string& path) {
  const size_t cut = path.rfind(u'\\');
  return cut == std::u16string::npos ? path : path.substr(cut + 1);
}

namespace {

ArchiveError append(std::vector<ArchiveEntry>& entries, const std::u16string& path, uint64_t size,
                    uint64_t accessTime, uint64_t writeTime, bool folder) {
  if (entries.size() >= kMaxTreeEntries) return fail(Code::BadEntryCount, path);
  if (!isSafeRelativePath(path)) return fail(Code::BadFileName, path);
  uint64_t position = 1;
  if (!entries.empty()) position = entries.back().position + entries.back().size;
  if (size > kMaxTreeBytes - (position - 1)) return fail(Code::PositionTooLarge, path);
  entries.push_back({path, position, size, accessTime, writeTime, 0, folder});
  return {};
}

}  // namespace

ArchiveError appendEntry(std::vector<ArchiveEntry>& entries, const std::u16string& name,
                         uint64_t size, uint64_t accessTime, uint64_t writeTime) {
  return append(entries, name, size, accessTime, writeTime, false);
}

ArchiveError appendFolder(std::vector<ArchiveEntry>& entries, const std::u16string& path) {
  return append(entries, path, 0, 0, 0, true);
}

uint32_t fileCount(const std::vector<ArchiveEntry>& entries) {
  uint32_t n = 0;
  for (const ArchiveEntry& e : entries) n += !e.folder;
  return n;
}

bool needsTree(const ArchiveHeader& h) {
  if (h.entries.size() > static_cast<size_t>(kMaxEntries)) return true;
  for (const std::u16string* t : {&h.mainProgram, &h.installFolderName, &h.shortcutName,
                                  &h.shortcutIcon, &h.postCommand})
    if (!fitsCodePage(*t)) return true;
  uint64_t position = 1;
  for (const ArchiveEntry& e : h.entries) {
    if (e.folder || e.name.find(u'\\') != std::u16string::npos || !fitsCodePage(e.name) ||
        e.size > 0xFFFFFFFFu || position > static_cast<uint64_t>(kMaxPosition))
      return true;
    position += e.size;
  }
  return false;
}

bool needsFullImage(const ArchiveHeader& h) { return h.compressed || needsTree(h); }

namespace {

// The most an install of the package can record for its uninstaller
// (uninstall_record.h): 19 bytes and the path per file or folder, again for a
// component it registers, and room for the longest install folder, name, icon
// file and three shortcuts.
uint64_t recordBound(const ArchiveHeader& h) {
  uint64_t n = 10 + (2 + 2 * 32767) + 2 + (2 + 2 * 65535) + 4 + (19 + 2 * 8) + 3 * (19 + 2 * 65535);
  for (const ArchiveEntry& e : h.entries) {
    const uint64_t item = 19 + 2 * static_cast<uint64_t>(e.name.size());
    n += item;
    if (h.registerComponents && !e.folder && isComponent(e.name)) n += item;
  }
  return n;
}

}  // namespace

ArchiveError writeHeader(OutStream& out, const ArchiveHeader& h) {
  // Without its magic the archive is one that no reader of ours accepts.
  if (h.magic != u"QAV") return fail(Code::BadMagic);
  const size_t count = h.entries.size();
  const bool tree = needsTree(h);
  if (count == 0 || count > (tree ? kMaxTreeEntries : static_cast<size_t>(kMaxEntries)))
    return fail(Code::BadEntryCount);
  // An install package whose uninstaller could not hold its record would end
  // every install of it failed: refused here, where the packer can say why.
  if (h.outputKind == kInstallPackage && recordBound(h) > kMaxRecordBytes) return fail(Code::RecordTooLarge);

  Writer w;
  if (tree) {
    w.raw("TQAV");
    w.number(h.compressed ? static_cast<uint16_t>(kMethodXz) : 0, 2);
  } else if (h.compressed) {
    w.raw("ZQAV");
    w.number(static_cast<uint16_t>(kMethodXz), 2);
  } else {
    w.text(h.magic);
  }
  w.number(static_cast<uint16_t>(h.versionMajor), 2);
  w.number(static_cast<uint16_t>(h.versionMinor), 2);
  w.number(static_cast<uint16_t>(h.versionRevision), 2);
  w.number(static_cast<uint32_t>(h.outputKind), 4);
  w.text(h.mainProgram, tree);
  w.flag(h.installUnderProgramFiles);
  w.flag(h.startWithWindows);
  w.flag(h.desktopShortcut);
  w.flag(h.programsMenuShortcut);
  w.text(h.installFolderName, tree);
  w.text(h.shortcutName, tree);
  w.text(h.shortcutIcon, tree);
  w.text(h.postCommand, tree);
  w.flag(h.registerComponents);
  if (!tree) {
    w.number(1, 2);
    w.number(count, 4);
    w.number(0, 4);
  } else {
    w.number(count, 4);
  }
  if (!w.error.ok()) return w.error;

  uint64_t position = 1;  // the one rule: 1, then 1 + the sizes of all earlier entries
  for (const ArchiveEntry& e : h.entries) {
    if (tree) {
      if (!isSafeRelativePath(e.name)) return fail(Code::BadFileName, e.name);
      if (e.folder && e.size != 0) return fail(Code::BadTree, e.name);
      if (e.size > kMaxTreeBytes - (position - 1)) return fail(Code::PositionTooLarge, e.name);
      w.wide(e.name);
      w.number(e.folder ? 1 : 0, 2);
      w.number(e.size, 8);
      w.number(e.accessTime, 8);
      w.number(e.writeTime, 8);
    } else {
      std::string name;
      if (ArchiveError err = encodeName(e.name, name); !err.ok()) return err;
      w.raw(name);
      w.number(position, 4);
      w.number(e.size, 4);
      w.number(e.accessTime, 8);
      w.number(e.writeTime, 8);
      w.number(e.spareTime, 8);
    }
    position += e.size;
  }
  if (ArchiveError err = checkTable(h.entries); !err.ok()) return err;
  if (h.compressed || tree)
    w.number(lzma_crc32(reinterpret_cast<const uint8_t*>(w.buf.data()), w.buf.size(), 0), 4);
  if (!out.write(w.buf.data(), w.buf.size())) return fail(Code::WriteFailed);
  return {};
}

ArchiveError readHeader(InStream& in, ArchiveHeader& header) {
  Reader r(in);
  // The magic byte for byte; a container too short to hold it is not ours either.
  char magic[4] = {};
  const uint64_t magicLength = r.number(2);
  if (magicLength == 3 || magicLength == 4) r.bytes(magic, static_cast<size_t>(magicLength));
  if (r.code == Code::ReadFailed) return fail(Code::ReadFailed);
  // The one place a build that reads flat containers alone takes the others
  // for strangers: their readers are not in it.
  const bool tree = kReadsExtensions && magicLength == 4 && std::memcmp(magic, "TQAV", 4) == 0;
  bool compressed = kReadsExtensions && magicLength == 4 && std::memcmp(magic, "ZQAV", 4) == 0;
  if (r.code != Code::None ||
      !(compressed || tree || (magicLength == 3 && std::memcmp(magic, "QAV", 3) == 0)))
    return fail(Code::BadMagic);

  ArchiveHeader h;
  h.magic = u"QAV";
  h.tree = tree;
  if (compressed || tree) {
    const uint64_t method = r.number(2);
    if (r.code != Code::None) return fail(r.code);
    if (method != static_cast<uint16_t>(kMethodXz) && !(tree && method == 0))
      return fail(Code::UnknownMethod);
    compressed = method != 0;
  }
  h.compressed = compressed;
  h.versionMajor = static_cast<int16_t>(r.number(2));
  h.versionMinor = static_cast<int16_t>(r.number(2));
  h.versionRevision = static_cast<int16_t>(r.number(2));
  h.outputKind = static_cast<int32_t>(r.number(4));
  r.text(h.mainProgram, tree);
  h.installUnderProgramFiles = r.flag();
  h.startWithWindows = r.flag();
  h.desktopShortcut = r.flag();
  h.programsMenuShortcut = r.flag();
  r.text(h.installFolderName, tree);
  r.text(h.shortcutName, tree);
  r.text(h.shortcutIcon, tree);
  r.text(h.postCommand, tree);
  h.registerComponents = r.flag();
  uint64_t count = 0;
  if (tree) {
    count = r.number(4);
    if (r.code != Code::None) return fail(r.code);
    if (count == 0 || count > kMaxTreeEntries) return fail(Code::BadEntryCount);
    if (count * kMinTreeEntryBytes > in.remaining()) return fail(Code::Truncated);
  } else {
    const uint64_t dimensions = r.number(2);
    count = r.number(4);
    const uint64_t lowerBound = r.number(4);
    if (r.code != Code::None) return fail(r.code);
    if (dimensions != 1 || lowerBound != 0) return fail(Code::BadTable);
    if (count == 0 || count > static_cast<uint64_t>(kMaxEntries)) return fail(Code::BadEntryCount);
    if (count * kMinEntryBytes > in.remaining()) return fail(Code::Truncated);
  }

  h.entries.resize(static_cast<size_t>(count));
  uint64_t position = 1;  // as the writer computes it
  for (ArchiveEntry& e : h.entries) {
    if (tree) {
      r.wide(e.name);
      const uint64_t kind = r.number(2);
      e.size = r.number(8);
      e.accessTime = r.number(8);
      e.writeTime = r.number(8);
      if (r.code != Code::None) return fail(r.code);
      if (!isSafeRelativePath(e.name)) return fail(Code::BadFileName, e.name);
      if (kind > 1 || (kind == 1 && e.size != 0)) return fail(Code::BadTree, e.name);
      e.folder = kind == 1;
      if (e.size > kMaxTreeBytes - (position - 1)) return fail(Code::SizesTooLarge, e.name);
      e.position = position;
    } else {
      r.text(e.name);
      e.position = static_cast<uint32_t>(r.number(4));
      e.size = static_cast<uint32_t>(r.number(4));
      e.accessTime = r.number(8);
      e.writeTime = r.number(8);
      e.spareTime = r.number(8);
      if (r.code != Code::None) return fail(r.code);
      if (!isBareFileName(e.name)) return fail(Code::BadFileName, e.name);
      // The writer's limit, for both kinds of container: a compressed one is not
      // bounded by its length, and its table may announce terabytes.
      if (position > static_cast<uint64_t>(kMaxPosition)) return fail(Code::SizesTooLarge, e.name);
    }
    position += e.size;
  }
  if (compressed || tree) {
    const uint32_t computed = r.crc;
    if (static_cast<uint32_t>(r.number(4)) != computed && r.code == Code::None)
      return fail(Code::BadChecksum);
    if (r.code != Code::None) return fail(r.code);
  }
  if (ArchiveError err = checkTable(h.entries); !err.ok()) return err;

  if (compressed) {
    // The smallest xz stream (a header, an index and a footer) is 32 bytes.
    if (in.remaining() < 32) return fail(Code::Truncated);
    header = std::move(h);
    return {};
  }
  // The data area must hold every entry's bytes; name the first file cut short.
  uint64_t needed = 0;
  for (const ArchiveEntry& e : h.entries) {
    needed += e.size;
    if (needed > in.remaining()) return fail(Code::Truncated, e.name);
  }
  header = std::move(h);
  return {};
}

bool isExecutableName(const std::u16string& fileName) {
  const std::u16string_view ext = u".exe";
  if (fileName.size() < ext.size()) return false;
  const size_t start = fileName.size() - ext.size();
  for (size_t i = 0; i < ext.size(); ++i) {
    char16_t c = fileName[start + i];
    if (c >= u'A' && c <= u'Z') c = static_cast<char16_t>(c + 32);
    if (c != ext[i]) return false;
  }
  return true;
}

uint64_t imageArchiveOffset(ReadAt read, void* context, uint64_t size) {
  PeImage image(read, context, size);
  uint64_t end = 0;
  if (!image.open() || !image.rawEnd(end) || end > size) return kArchiveOffset;
  return end - 1;
}

std::u16string describeArchiveError(const ArchiveError& e) {
  const std::u16string q = u"「" + e.subject + u"」";
  const std::u16string whole = u"，整個集裝檔不予處理。";
  switch (e.code) {
    case Code::None:
      return {};
    case Code::BadMagic:
      return u"這個檔案不是正確的 QAV 格式！";
    case Code::Truncated:
      if (e.subject.empty()) return u"集裝檔不完整或已毀損：內容比表頭所記載的短。";
      return u"集裝檔不完整：檔案" + q + u"的內容在集裝檔結尾之前就已中斷。";
    case Code::ReadFailed:
      return u"讀取集裝檔時發生錯誤。";
    case Code::WriteFailed:
      return u"寫入集裝檔時發生錯誤，磁碟可能已滿或沒有寫入權限。";
    case Code::BadTable:
      return u"集裝檔的檔案表格式不正確，檔案可能已毀損。";
    case Code::BadEntryCount:
      return u"集裝檔的檔案數目必須是 1 到 1048576 個" + whole;
    case Code::BadText:
      return u"集裝檔中有無法以系統字碼頁解讀的文字，檔案可能已毀損。";
    case Code::BadFileName:
      return u"檔名" + q + u"不是單純的檔名或安全的相對路徑" + whole;
    case Code::TextTooLong:
      return u"設定文字太長（超過 65535 位元組）" + whole;
    case Code::PositionTooLarge:
      return u"加入檔案" + q + u"時，集裝檔內的檔案總長度超過上限" + whole;
    case Code::DuplicateName:
      return u"集裝檔中有兩個同名的檔案或資料夾" + q + whole;
    case Code::BadChecksum:
      return u"集裝檔的表頭與它的檢查碼不符，檔案已毀損" + whole;
    case Code::UnknownMethod:
      return u"集裝檔使用這個版本不認得的壓縮方式，請以較新版的 QAV 開啟" + whole;
    case Code::BadTree:
      return u"集裝檔的資料夾表在" + q + u"不正確，檔案可能已毀損" + whole;
    case Code::RecordTooLarge:
      return u"安裝程式的檔案表太大，它的解除安裝程式記不下這麼多檔案和路徑；請分成幾個安裝程式，或改用自我解壓縮檔";
    case Code::SizesTooLarge:
      return u"集裝檔的檔案表在檔案" + q + u"之前的檔案總長度已超過格式的上限，檔案可能已毀損" +
             whole;
  }
  return {};
}

}  // namespace qav
