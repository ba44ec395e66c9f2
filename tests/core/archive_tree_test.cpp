// Tree containers: the path rules, the table rules and the record, from bytes
// built by hand as well as from the writer.
#include <gtest/gtest.h>

#include <lzma.h>

#include "archive.h"
#include "test_data.h"
#include "utf8.h"
#include "version.h"

namespace {

using qav::ArchiveEntry;
using qav::ArchiveError;
using qav::ArchiveHeader;
using Code = qav::ArchiveErrorCode;
using qav::testdata::le;

ArchiveEntry file(const std::u16string& path, uint64_t size = 0) {
  return {path, 0, size, 0x1111, 0x2222, 0, false};
}
ArchiveEntry folder(const std::u16string& path) { return {path, 0, 0, 0, 0, 0, true}; }

ArchiveHeader headerWith(std::vector<ArchiveEntry> entries) {
  ArchiveHeader h = qav::testdata::qavHeader();
  h.entries = std::move(entries);
  return h;
}

std::string wide(const std::u16string& t) {
  std::string s = le(t.size(), 2);
  for (char16_t c : t) s += le(c, 2);
  return s;
}

// A stored tree record built by hand: settings empty, then the entries
// (path, kind, size), then the check.
std::string treeRecord(const std::vector<std::tuple<std::u16string, uint16_t, uint64_t>>& entries,
                       uint16_t method = 0) {
  std::string s = le(4, 2) + "TQAV" + le(method, 2) + le(4, 2) + le(4, 2) + le(13, 2) + le(0, 4) +
                  wide(u"") + le(0, 8) + wide(u"") + wide(u"") + wide(u"") + wide(u"") + le(0, 2) +
                  le(entries.size(), 4);
  for (const auto& [path, kind, size] : entries)
    s += wide(path) + le(kind, 2) + le(size, 8) + le(0x1111, 8) + le(0x2222, 8);
  return s + le(lzma_crc32(reinterpret_cast<const uint8_t*>(s.data()), s.size(), 0), 4);
}

ArchiveError read(const std::string& bytes, ArchiveHeader& h) {
  qav::MemoryInStream in(bytes);
  return qav::readHeader(in, h);
}

// A path of exactly `units` units made of 200-unit parts.
std::u16string longest(size_t units) {
  std::u16string p;
  while (p.size() + 201 < units) p += std::u16string(200, u'p') + u"\\";
  return p + std::u16string(units - p.size(), u'q');
}

TEST(ArchiveTree, PathRules) {
  const std::u16string valid[] = {
      u"a", u"a\\b", u"bin\\app.exe", u"locales\\zh-TW.pak", u".git\\config", u"x..y\\z",
      u"資料\\說明.txt", u"\U0001F600\\\U0001F4C1.txt", u"a\\CONSOLE.txt", u"a\\COM10",
      std::u16string(255, u'n') + u"\\" + std::u16string(255, u'n'),
      longest(qav::kMaxTreePath)};
  const std::u16string hostile[] = {
      u"", u"..", u".", u"..\\x", u"a\\..\\..\\x", u"a\\.\\b", u"a\\..", u"a\\\\b", u"\\a",
      u"a\\", u"\\\\server\\share\\x", u"C:\\x", u"C:x", u"c:", u"/etc/passwd", u"a/b",
      u"a\\b:stream", u"a\\con", u"nul\\x", u"a\\NUL.txt", u"COM1\\x", u"a\\lpt1.log",
      u"a\\conin$", u"a.\\b", u"a \\b", u"a\\b.", u"a\\b ", u"a\\\tb", u"a\\b\x1f",
      u"a\\b\x1b", u"a\\<b>", u"a\\b|c", u"a\\b?", u"a\\*", std::u16string(256, u'n'),
      longest(qav::kMaxTreePath + 1)};
  for (const auto& p : valid) EXPECT_TRUE(qav::isSafeRelativePath(p)) << p.size();
  for (const auto& p : hostile) {
    EXPECT_FALSE(qav::isSafeRelativePath(p)) << qav::toUtf8(p);
    // Every reader refuses it before anything is used, and so does the writer.
    ArchiveHeader h;
    const ArchiveError e = read(treeRecord({{p, 0, 0}}), h);
    EXPECT_EQ(e.code, Code::BadFileName);
    EXPECT_EQ(e.subject, p);
    qav::StringOutStream out;
    EXPECT_EQ(qav::writeHeader(out, headerWith({folder(u"a"), file(p)})).code, Code::BadFileName);
    EXPECT_TRUE(out.str().empty());
  }
}

TEST(ArchiveTree, TableRules) {
  struct Case {
    const char* what;
    std::vector<std::tuple<std::u16string, uint16_t, uint64_t>> entries;
    Code code;
    std::u16string subject;
  } cases[] = {
      {"nested, empty folders", {{u"a", 1, 0}, {u"a\\b", 1, 0}, {u"a\\b\\c.txt", 0, 1}, {u"e", 1, 0}},
       Code::None, u""},
      {"same name in different folders, any case",
       {{u"a", 1, 0}, {u"b", 1, 0}, {u"a\\X.txt", 0, 0}, {u"b\\x.txt", 0, 0}, {u"x.TXT", 0, 0}},
       Code::None, u""},
      {"folder not listed", {{u"a\\b.txt", 0, 0}}, Code::BadTree, u"a\\b.txt"},
      {"folder listed after", {{u"a\\b.txt", 0, 0}, {u"a", 1, 0}}, Code::BadTree, u"a\\b.txt"},
      {"through a file", {{u"a", 0, 0}, {u"a\\b.txt", 0, 0}}, Code::BadTree, u"a\\b.txt"},
      {"folder in another case", {{u"A", 1, 0}, {u"a\\b.txt", 0, 0}}, Code::BadTree, u"a\\b.txt"},
      {"file and folder at one path", {{u"a", 1, 0}, {u"A", 0, 0}}, Code::DuplicateName, u"A"},
      {"two files in one folder by case",
       {{u"d", 1, 0}, {u"d\\\u03B1.txt", 0, 0}, {u"d\\\u0391.TXT", 0, 0}}, Code::DuplicateName,
       u"d\\\u0391.TXT"},
      {"a folder twice", {{u"d", 1, 0}, {u"D", 1, 0}}, Code::DuplicateName, u"D"},
      {"folder with a size", {{u"d", 1, 5}}, Code::BadTree, u"d"},
      {"unknown kind", {{u"d", 2, 0}}, Code::BadTree, u"d"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    std::string bytes = treeRecord(c.entries);
    for (const auto& e : c.entries) bytes += std::string(std::get<2>(e), 'x');
    ArchiveHeader h;
    const ArchiveError e = read(bytes, h);
    EXPECT_EQ(e.code, c.code);
    EXPECT_EQ(e.subject, c.subject);
    EXPECT_EQ(h.entries.empty(), !e.ok());
    if (std::get<1>(c.entries[0]) > 1 || std::get<2>(c.entries[0]) && std::get<1>(c.entries[0]))
      continue;  // not a table the writer can be asked for
    // The writer holds the same rules.
    std::vector<ArchiveEntry> entries;
    for (const auto& [path, kind, size] : c.entries)
      entries.push_back(kind ? folder(path) : file(path, size));
    qav::StringOutStream out;
    EXPECT_EQ(qav::writeHeader(out, headerWith(entries)).code, c.code);
  }
}

// Names chosen so that a hash of the upper-cased names without a secret
// (FNV-1a over the units) puts all of them in one slot of a table of 2^19:
// a reader that probes such a table takes minutes over 200,000 of them. The
// table rules and the refusal of a name twice hold at that size.
TEST(ArchiveTree, NamesMadeToCollideAreCheckedQuickly) {
  constexpr size_t kCount = 200000;
  std::vector<std::tuple<std::u16string, uint16_t, uint64_t>> entries;
  entries.reserve(kCount + 1);
  entries.emplace_back(u"d", 1, 0);
  // Half in the folder, half at the top: two CJK units, then the third that
  // brings the low 19 bits of the whole path's hash to 0.
  for (char16_t a = 0x4E00; entries.size() < kCount; ++a)
    for (char16_t b = 0x4E00; b < 0x9FA5 && entries.size() < kCount; ++b) {
      std::u16string path = entries.size() % 2 ? u"d\\" : u"";
      path += {a, b};
      uint32_t h = 2166136261u;
      for (char16_t unit : path) h = (h ^ unit) * 16777619u;
      const char16_t c = static_cast<char16_t>(h & 0xFFFF);
      if ((h >> 16 & 7) != 0 || c < 0x4E00 || c > 0x9FA5) continue;
      entries.emplace_back(path + c, 0, 0);
    }
  ArchiveHeader h;
  ASSERT_TRUE(read(treeRecord(entries), h).ok());
  EXPECT_EQ(h.entries.size(), kCount);

  entries.push_back(entries[kCount / 2]);
  const ArchiveError e = read(treeRecord(entries), h);
  EXPECT_EQ(e.code, Code::DuplicateName);
  EXPECT_EQ(e.subject, std::get<0>(entries.back()));
}

TEST(ArchiveTree, RoundTripsAnyNameAndOnlyWhatNeedsItIsATree) {
  const std::u16string lone(1, u'\xD800');  // an unpaired surrogate: Windows allows it
  std::vector<ArchiveEntry> entries;
  for (const std::u16string& f : std::vector<std::u16string>{u"日本語", u"日本語\\空", u"한국어", u"Ελληνικά", u"\U0001F600"})
    ASSERT_TRUE(qav::appendFolder(entries, f).ok());
  for (const std::u16string& f : std::vector<std::u16string>{u"日本語\\説明書.txt", u"한국어\\읽어보기.txt", u"Ελληνικά\\Αρχείο.txt",
        u"\U0001F600\\\U0001F389.bin", u"日本語\\README", u"한국어\\readme", u"x" + lone})
    ASSERT_TRUE(qav::appendEntry(entries, f, f.size(), 0x01D0000000000001, 0x01D0000000000002).ok());
  for (const bool compressed : {false, true}) {
    ArchiveHeader h = headerWith(entries);
    h.compressed = compressed;
    h.mainProgram = u"日本語\\説明書.txt";
    h.shortcutName = u"アプリ";
    qav::StringOutStream out;
    ASSERT_TRUE(qav::writeHeader(out, h).ok());
    EXPECT_EQ(out.str().substr(0, 8), std::string("\x04\x00TQAV", 6) + le(compressed, 2));
    uint64_t data = 0;
    for (const ArchiveEntry& e : entries) data += e.size;
    std::string bytes = out.str() + std::string(compressed ? 32 : data, 'd');
    ArchiveHeader back;
    ASSERT_TRUE(read(bytes, back).ok());
    h.tree = true;
    for (ArchiveEntry& e : h.entries) e.spareTime = 0;
    EXPECT_EQ(back, h);
    EXPECT_EQ(qav::fileCount(back.entries), 7u);
    // Every byte is covered by the check.
    bytes[20] ^= 1;
    EXPECT_EQ(read(bytes, back).code, Code::BadChecksum);
  }

  // What the flat record can hold stays flat; one thing it cannot makes a tree.
  const ArchiveHeader flat = headerWith({file(u"a.txt", 1), file(u"說明.txt", 2)});
  EXPECT_FALSE(qav::needsTree(flat));
  const struct {
    const char* what;
    void (*change)(ArchiveHeader&);
  } needs[] = {
      {"a folder", [](ArchiveHeader& h) { h.entries.insert(h.entries.begin(), folder(u"d")); }},
      {"a name outside the code page", [](ArchiveHeader& h) { h.entries[0].name = u"caf\u00E9"; }},
      {"a setting outside it", [](ArchiveHeader& h) { h.shortcutName = u"\u00E9"; }},
      {"a file of 4 GiB", [](ArchiveHeader& h) { h.entries[1].size = 1ull << 32; }},
      {"sizes past 2 GiB before a file", [](ArchiveHeader& h) { h.entries[0].size = 1ull << 31; }},
      {"32768 entries",
       [](ArchiveHeader& h) {
         for (int i = 0; i < 32766; ++i) h.entries.push_back(file(u"f" + qav::decimal(i)));
       }},
  };
  for (const auto& n : needs) {
    ArchiveHeader h = flat;
    n.change(h);
    EXPECT_TRUE(qav::needsTree(h)) << n.what;
  }
}

// A tree the format takes can need a larger uninstaller's record than the
// record may have: as an install package it is refused when packed (its
// installs would all fail), as a self-extracting file it is not. Components
// count twice (file and registration), which keeps the table at 135 MB.
TEST(ArchiveTree, InstallPackageWhoseRecordCannotBeWrittenIsRefused) {
  ArchiveHeader h = qav::testdata::qavHeader(qav::kInstallPackage);
  h.registerComponents = true;
  h.entries.clear();
  std::u16string folder;
  for (int level = 0; level < 31; ++level) {
    folder += (folder.empty() ? u"" : u"\\") + std::u16string(250, static_cast<char16_t>(u'a' + level % 26));
    ASSERT_TRUE(qav::appendFolder(h.entries, folder).ok());
  }
  for (int k = 0; 2.0 * h.entries.size() * (19 + 2 * (folder.size() + 250)) < 270e6; ++k) {
    std::u16string name = folder + u"\\" + std::u16string(240, u'f');
    for (int n = k, d = 0; d < 6; ++d, n /= 10) name += static_cast<char16_t>(u'0' + n % 10);
    ASSERT_TRUE(qav::appendEntry(h.entries, name + u".dll", 1, 0, 0).ok());
  }
  struct Discard final : qav::OutStream {
    bool write(const void*, size_t) override { return true; }
  } out;
  EXPECT_EQ(qav::writeHeader(out, h).code, Code::RecordTooLarge);
  h.outputKind = qav::kSelfExtracting;
  EXPECT_TRUE(qav::writeHeader(out, h).ok());
}

TEST(ArchiveTree, HostileCountsAndLengthsAreRefusedBeforeAllocating) {
  const std::string good = treeRecord({{u"a", 0, 3}}) + "abc";
  ArchiveHeader h;
  ASSERT_TRUE(read(good, h).ok());
  for (size_t n = 0; n < good.size(); ++n) {
    ArchiveHeader cut;
    EXPECT_NE(read(good.substr(0, n), cut).code, Code::None) << n;
  }
  // An entry count of 2^32-1, a path length of 65535 units, an unknown method.
  std::string many = good;
  many.replace(38, 4, le(0xFFFFFFFFu, 4));
  EXPECT_EQ(read(many, h).code, Code::BadEntryCount);
  std::string longPath = good;
  longPath.replace(42, 2, le(0xFFFF, 2));
  EXPECT_EQ(read(longPath, h).code, Code::Truncated);
  EXPECT_EQ(read(treeRecord({{u"a", 0, 3}}, 2) + "abc", h).code, Code::UnknownMethod);
  // Sizes whose sum passes 2^63: refused, compressed too (not bounded by the file).
  EXPECT_EQ(read(treeRecord({{u"a", 0, 1ull << 62}, {u"b", 0, 1ull << 62}}, 1) + std::string(32, 'x'), h)
                .code,
            Code::SizesTooLarge);
}

}  // namespace
