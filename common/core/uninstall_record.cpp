/*
 * Writes the uninstall record and reads it back: a 10-byte head (4-byte marker, 2-byte format,
 * 4-byte body length), then a little-endian body of the folder, created levels, scope byte,
 * display name, item count, and per item its kind, name, size and write time. Each text is a
 * 16-bit unit count followed by UTF-16 units. Both directions pass the record through checkRecord,
 * built on folderLevels and samePath. mergeRecords adds earlier items that a reinstall did not
 * write again, and keyName derives the two registry key names from the folder.
 */
#include "uninstall_record.h"

#include <cstring>

#include "archive.h"
#include "name_case.h"

namespace qav {
namespace {

using Code = RecordErrorCode;

RecordError fail(Code code, const std::u16string& subject = {}) { return {code, subject}; }

// Reads little-endian fields inside the body; the first failure sticks.
class Cursor {
 public:
  // Points into body's bytes, so body must outlive the cursor.
  Cursor(const std::string& body) : p_(body.data()), left_(body.size()) {}
  Code code = Code::None;

  // Out of line: the installer stub carries this reader and counts its bytes.
  [[gnu::noinline]] uint64_t number(size_t width) {
    // After the first failure every read returns 0 without moving, so the caller can read on and
    // check code once at the end.
    if (code != Code::None) return 0;
    if (left_ < width) {
      code = Code::Truncated;
      return 0;
    }
    uint64_t v = 0;
    // Bytes from the last back to the first, making the last byte the most significant.
    for (size_t i = width; i-- > 0;) v = v << 8 | static_cast<unsigned char>(p_[i]);
    p_ += width;
    left_ -= width;
    return v;
  }
  [[gnu::noinline]] std::u16string text() {
    const size_t n = static_cast<size_t>(number(2));
    if (code != Code::None) return {};
    // Each unit takes 2 bytes; a forged count of 0xFFFF with few bytes left fails here before a
    // string that long is built.
    if (left_ / 2 < n) {  // before allocating
      code = Code::Truncated;
      return {};
    }
    std::u16string t(n, u'\0');
    for (char16_t& c : t) c = static_cast<char16_t>(number(2));
    return t;
  }
  size_t left() const { return left_; }

 private:
  const char* p_;
  size_t left_;
};

class Writer {
 public:
  std::string buf;
  bool ok = true;
  // Low byte first; a value wider than width loses its high bytes, which is why count flags ok for
  // lengths past 0xFFFF.
  void number(uint64_t v, size_t width) {
    while (width-- > 0) {
      buf.push_back(static_cast<char>(v & 0xFF));
      v >>= 8;
    }
  }
  void count(size_t n) {
    if (n > 0xFFFF) ok = false;
    number(n, 2);
  }
  void text(const std::u16string& t) {
    count(t.size());
    for (char16_t c : t) number(c, 2);
  }
};

char16_t upper(char16_t c) {
  // Narrower than upcase: only these ranges shift by 0x20, so earlierUninstallKeyName and
  // uninstallKeyName can differ for one folder.
  if ((c >= u'a' && c <= u'z') || (c >= 0xFF41 && c <= 0xFF5A)) return static_cast<char16_t>(c - 0x20);
  if (c >= 0x03B1 && c <= 0x03C9 && c != 0x03C2) return static_cast<char16_t>(c - 0x20);
  return c;
}

// The name as samePath compares names, then the kind: one text per item
// that two items share only when a reinstall took one for the other.
std::u16string foldedKey(const RecordedItem& i) {
  // Example: a file "Bin\a.txt" and a file "BIN\A.TXT" share a key; a folder of that name does
  // not, since the appended kind unit differs.
  std::u16string key = i.name;
  for (char16_t& c : key) c = upper(c);
  key.push_back(static_cast<char16_t>(i.kind));
  return key;
}

}  // namespace

int folderLevels(const std::u16string& folder) {
  // Example: "C:\" gives 0 levels, "C:\Apps\Tool\" gives 2, "\\srv\share\x\" gives 1; no trailing
  // backslash gives -1.
  if (folder.size() < 3 || folder.back() != u'\\') return -1;
  size_t at;
  if (((folder[0] >= u'A' && folder[0] <= u'Z') || (folder[0] >= u'a' && folder[0] <= u'z')) &&
      folder[1] == u':' && folder[2] == u'\\') {
    at = 3;
  } else if (folder[0] == u'\\' && folder[1] == u'\\') {
    // \\server\share\ is the root; both must be plain names.
    at = 2;
    for (int part = 0; part < 2; ++part) {
      const size_t end = folder.find(u'\\', at);
      if (end == std::u16string::npos || !isBareFileName(folder.substr(at, end - at))) return -1;
      at = end + 1;
    }
  } else {
    return -1;
  }
  int levels = 0;
  // Every part ends in a backslash, since the folder does, so find never returns npos here.
  while (at < folder.size()) {
    const size_t end = folder.find(u'\\', at);
    if (!isBareFileName(folder.substr(at, end - at))) return -1;  // "..", "", "a:b" among them
    at = end + 1;
    ++levels;
  }
  return levels;
}

bool samePath(const std::u16string& a, const std::u16string& b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i)
    if (upcase(a[i]) != upcase(b[i])) return false;
  return true;
}

RecordError checkRecord(const UninstallRecord& r) {
  const int levels = folderLevels(r.installFolder);
  // The root itself is never an install folder: its removal would be the drive's.
  if (levels < 1) return fail(Code::BadFolder, r.installFolder);
  // The install cannot have created more levels than the folder has.
  if (r.createdLevels > levels) return fail(Code::BadLevels);
  for (const RecordedItem& i : r.items) {
    // Kind values past Folder are unknown to this reader.
    if (i.kind > ItemKind::Folder) return fail(Code::BadKind, i.name);
    const bool shortcut = i.kind >= ItemKind::DesktopShortcut && i.kind <= ItemKind::StartupShortcut;
    if (!(shortcut ? isBareFileName(i.name) : isSafeRelativePath(i.name))) return fail(Code::BadName, i.name);
  }
  return {};
}

bool writeUninstallRecord(OutStream& out, const UninstallRecord& r) {
  if (!checkRecord(r).ok()) return false;
  Writer w;
  w.buf.assign(kUninstallMarker, sizeof kUninstallMarker);
  // The format number tells the reader whether the count takes 2 or 4 bytes.
  const bool wide = r.items.size() > 0xFFFF;
  w.number(wide ? kUninstallFormatWide : kUninstallFormat, 2);
  // Patched once the body is written.
  w.number(0, 4);  // the body's length, once known
  w.text(r.installFolder);
  w.number(r.createdLevels, 1);
  // Read back as perMachine for any non-zero byte and allUsers only for 2.
  w.number(r.allUsers ? 2 : r.perMachine ? 1 : 0, 1);
  w.text(r.displayName);
  w.number(r.items.size(), wide ? 4 : 2);
  for (const RecordedItem& i : r.items) {
    w.number(static_cast<uint8_t>(i.kind), 1);
    w.text(i.name);
    w.number(i.size, 8);
    w.number(i.writeTime, 8);
  }
  // The body is everything after the 10-byte head.
  const size_t body = w.buf.size() - 10;
  if (!w.ok || body > kMaxRecordBytes) return false;
  for (size_t k = 0; k < 4; ++k) w.buf[6 + k] = static_cast<char>(body >> (8 * k) & 0xFF);
  return out.write(w.buf.data(), w.buf.size());
}

RecordError readUninstallRecord(InStream& in, UninstallRecord& record) {
  unsigned char head[10];
  // Fewer than 4 bytes cannot hold the marker, so not a record rather than truncated.
  if (in.remaining() < 4) return fail(Code::NotRecord);
  if (!in.read(head, 4)) return fail(Code::Truncated);
  if (std::memcmp(head, kUninstallMarker, 4) != 0) return fail(Code::NotRecord);
  if (in.remaining() < 6 || !in.read(head + 4, 6)) return fail(Code::Truncated);
  const int format = head[4] | head[5] << 8;
  if (format != kUninstallFormat && format != kUninstallFormatWide) return fail(Code::Format);
  const uint32_t length = head[6] | head[7] << 8 | head[8] << 16 | static_cast<uint32_t>(head[9]) << 24;
  // Bounded before the body is allocated.
  if (length > kMaxRecordBytes) return fail(Code::Oversized);
  if (in.remaining() < length) return fail(Code::Truncated);
  std::string body(length, '\0');
  if (!in.read(body.data(), length)) return fail(Code::Truncated);

  Cursor c(body);
  UninstallRecord r;
  r.installFolder = c.text();
  r.createdLevels = static_cast<uint8_t>(c.number(1));
  const uint64_t scope = c.number(1);
  r.perMachine = scope != 0;
  r.allUsers = scope == 2;
  r.displayName = c.text();
  // The count is bounded by the bytes left for the smallest item.
  const size_t n = static_cast<size_t>(c.number(format == kUninstallFormat ? 2 : 4));
  // 19 is the least an item takes: kind 1, name count 2, size 8, time 8. Example: 190 bytes left
  // allow at most 10 items, so a forged count cannot force a huge resize.
  if (c.code == Code::None && c.left() / 19 < n) c.code = Code::Truncated;
  // No items on failure, so the loop is skipped and the error stays.
  r.items.resize(c.code == Code::None ? n : 0);
  for (RecordedItem& i : r.items) {
    i.kind = static_cast<ItemKind>(c.number(1));
    i.name = c.text();
    i.size = c.number(8);
    i.writeTime = c.number(8);
  }
  if (c.code != Code::None) return fail(c.code);
  if (c.left() != 0) return fail(Code::Trailing);
  // Read content is checked like written content, so a tampered name or folder is refused.
  if (RecordError e = checkRecord(r); !e.ok()) return e;
  // On any failure record is left as it was.
  record = std::move(r);
  return {};
}

void mergeRecords(const UninstallRecord& earlier, UninstallRecord& fresh) {
  // A different folder leaves fresh unchanged.
  if (!samePath(earlier.installFolder, fresh.installFolder)) return;
  // Keeps the larger count, so levels the earlier install created are still removed.
  if (earlier.createdLevels > fresh.createdLevels) fresh.createdLevels = earlier.createdLevels;
  // Looked up among the fresh items once sorted: a reinstall of many files
  // compares each with a few, not with all.
  std::vector<std::u16string> keys;
  keys.reserve(fresh.items.size());
  for (const RecordedItem& i : fresh.items) keys.push_back(foldedKey(i));
  const SortedNames written(keys);
  // Earlier items with no fresh match are appended in their own order; a matched item keeps the
  // fresh size and time.
  for (const RecordedItem& i : earlier.items)
    if (written.first(foldedKey(i)) == SortedNames::npos) fresh.items.push_back(i);
}

namespace {
std::u16string keyName(const std::u16string& installFolder, char16_t (*fold)(char16_t)) {
  // FNV-1a over the folded UTF-16 units: stable, and short enough for a key.
  uint32_t h = 2166136261u;
  // Each unit is hashed as two bytes, low byte first.
  for (char16_t c : installFolder) {
    const char16_t u = fold(c);
    h = (h ^ (u & 0xFF)) * 16777619u;
    h = (h ^ (u >> 8)) * 16777619u;
  }
  std::u16string name = u"QAV_";
  // Eight upper-case hex digits, the most significant first, after "QAV_".
  for (int shift = 28; shift >= 0; shift -= 4) name += u"0123456789ABCDEF"[(h >> shift) & 0xF];
  return name;
}
}  // namespace

std::u16string uninstallKeyName(const std::u16string& installFolder) { return keyName(installFolder, upcase); }

std::u16string earlierUninstallKeyName(const std::u16string& installFolder) {
  return keyName(installFolder, upper);
}

}  // namespace qav
