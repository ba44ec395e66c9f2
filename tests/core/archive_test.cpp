#include "archive.h"

#include <gtest/gtest.h>

#include <lzma.h>

#include "codepage.h"
#include "utf8.h"
#include "version.h"
#include "test_data.h"

namespace {

using qav::ArchiveEntry;
using qav::ArchiveError;
using qav::ArchiveHeader;
using Code = qav::ArchiveErrorCode;

// --- Building archive bytes by hand, independently of the writer. ---

using qav::testdata::le;
std::string text(const std::string& bytes) { return le(bytes.size(), 2) + bytes; }

// Magic, versions 4.4.13, kind 0, empty texts, false flags (35 bytes).
std::string plainSettings() {
  return text("QAV") + le(4, 2) + le(4, 2) + le(13, 2) + le(0, 4) + text("") + le(0, 8) +
         text("") + text("") + text("") + text("") + le(0, 2);
}
std::string table(uint32_t count, uint16_t dimensions = 1, uint32_t lowerBound = 0) {
  return le(dimensions, 2) + le(count, 4) + le(lowerBound, 4);
}
std::string entry(const std::string& name, uint32_t position, uint32_t size) {
  return text(name) + le(position, 4) + le(size, 4) + le(0x1111, 8) + le(0x2222, 8) + le(0, 8);
}

// A small valid plain archive: two entries with their data.
std::string smallArchive() {
  return plainSettings() + table(2) + entry("a.txt", 1, 3) + entry("b.txt", 4, 5) + "xyz" +
         "12345";
}

ArchiveError read(const std::string& bytes, ArchiveHeader& h) {
  qav::MemoryInStream in(bytes);
  return qav::readHeader(in, h);
}
Code readCode(const std::string& bytes) {
  ArchiveHeader h;
  return read(bytes, h).code;
}

ArchiveHeader headerWith(std::vector<ArchiveEntry> entries) {
  ArchiveHeader h = qav::testdata::qavHeader();
  h.entries = std::move(entries);
  return h;
}

// Claims `tail` further bytes behind `head` without holding them: lets a header
// announce gigabytes of data.
class HeadWithTail final : public qav::InStream {
 public:
  HeadWithTail(const std::string& head, uint64_t tail) : head_(head), tail_(tail) {}
  bool read(void* dst, size_t n) override { return head_.read(dst, n); }
  uint64_t remaining() const override { return head_.remaining() + tail_; }

 private:
  qav::MemoryInStream head_;
  uint64_t tail_;
};

// --- Byte layout ---

TEST(ArchiveFormat, PlainArchiveOfOneThreeByteFileIs87Bytes) {
  ArchiveHeader h = headerWith({{u"abcde", 1, 3, 0x01D2345678ABCDEF, 0x0102030405060708, 0}});
  qav::StringOutStream out;
  ASSERT_TRUE(qav::writeHeader(out, h).ok());
  const std::string archive = out.str() + "xyz";

  const std::vector<unsigned char> expected = {
      0x03, 0x00, 'Q', 'A', 'V',                       // magic
      0x04, 0x00, 0x04, 0x00, 0x0D, 0x00,              // version 4.4.13
      0x00, 0x00, 0x00, 0x00,                          // outputKind
      0x00, 0x00,                                      // mainProgram
      0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00,  // four install flags
      0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00,  // four texts
      0x00, 0x00,                                      // registerComponents
      0x01, 0x00, 0x01, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00,  // table descriptor
      0x05, 0x00, 'a', 'b', 'c', 'd', 'e',                         // name
      0x01, 0x00, 0x00, 0x00,                                      // position
      0x03, 0x00, 0x00, 0x00,                                      // size
      0xEF, 0xCD, 0xAB, 0x78, 0x56, 0x34, 0xD2, 0x01,              // accessTime
      0x08, 0x07, 0x06, 0x05, 0x04, 0x03, 0x02, 0x01,              // writeTime
      0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00,              // spareTime
      'x', 'y', 'z'};
  EXPECT_EQ(std::vector<unsigned char>(archive.begin(), archive.end()), expected);

  // Executable container: the stub image with its last byte overwritten.
  std::string stub(qav::kStubSize, 'S');
  stub.back() = '\0';
  const std::string exe = stub.substr(0, qav::kArchiveOffset) + archive;
  EXPECT_EQ(exe.size(), 114687u + 87u);

  ASSERT_TRUE(qav::isExecutableName(u"x.EXE"));
  qav::MemoryImage image{exe.data(), exe.size()};
  ASSERT_EQ(qav::imageArchiveOffset(qav::MemoryImage::readAt, &image, image.size), qav::kArchiveOffset);
  qav::MemoryInStream in(exe.data() + qav::kArchiveOffset, exe.size() - qav::kArchiveOffset);
  ArchiveHeader back;
  ASSERT_TRUE(qav::readHeader(in, back).ok());
  EXPECT_EQ(back, h);
  EXPECT_EQ(in.remaining(), 3u);  // left at the data area

  // Read at the wrong offset for its name, either way round: not ours.
  ASSERT_FALSE(qav::isExecutableName(u"x.qav"));
  EXPECT_EQ(readCode(exe), Code::BadMagic);
  EXPECT_EQ(readCode(std::string()), Code::BadMagic);  // nothing at 114687 of a short file
  // The bare stub: a zero byte where the magic would be.
  EXPECT_EQ(readCode(stub.substr(qav::kArchiveOffset)), Code::BadMagic);
  // One byte further on, as if the archive were appended after the whole image.
  EXPECT_EQ(readCode(exe.substr(qav::kStubSize)), Code::BadMagic);
}

TEST(ArchiveFormat, ArchiveOffsetByNameEnding) {
  const struct {
    std::u16string name;
    uint32_t offset;
  } cases[] = {{u"a_self.exe", 114687}, {u"SETUP.EXE", 114687}, {u"x.ExE", 114687},
               {u"a_qav.qav", 0},       {u"exe", 0},            {u"a.exe.qav", 0},
               {u"a.exe ", 0},          {u"", 0}};
  for (const auto& c : cases) EXPECT_EQ(qav::isExecutableName(c.name), c.offset != 0);
}

TEST(ArchiveFormat, ChineseHeaderRoundTripsThroughCp950) {
  std::vector<ArchiveEntry> entries;
  ASSERT_TRUE(qav::appendEntry(entries, u"報告.doc", 10, 0x01D0000000000001, 0x01D0000000000002).ok());
  ASSERT_TRUE(qav::appendEntry(entries, u"資料 2024.xls", 0, 3, 4).ok());
  ASSERT_TRUE(qav::appendEntry(entries, u"安裝程式.exe", 70000, 5, 6).ok());
  ArchiveHeader h = headerWith(entries);
  h.versionMajor = -2;  // signed fields keep their sign
  h.outputKind = 2;
  h.mainProgram = u"安裝程式.exe";
  h.installFolderName = u"白岩軟體";
  h.shortcutName = u"安裝程式";
  h.shortcutIcon = u"報告.ico,3";
  h.postCommand = u"notepad 說明.txt";

  // One flag at a time, so that two swapped flags cannot pass.
  for (int on = 0; on < 5; ++on) {
    h.installUnderProgramFiles = on == 0;
    h.startWithWindows = on == 1;
    h.desktopShortcut = on == 2;
    h.programsMenuShortcut = on == 3;
    h.registerComponents = on == 4;
    qav::StringOutStream out;
    ASSERT_TRUE(qav::writeHeader(out, h).ok());
    // Text lengths count code-page bytes: "安裝程式.exe" is 8 characters, 12 bytes.
    EXPECT_EQ(out.str().substr(15, 14), std::string("\x0C\x00\xA6\x77\xB8\xCB\xB5\x7B\xA6\xA1.exe", 14));
    ArchiveHeader back;
    HeadWithTail in(out.str(), 70010);
    ASSERT_TRUE(qav::readHeader(in, back).ok()) << on;
    EXPECT_EQ(back, h) << on;
    EXPECT_EQ(in.remaining(), 70010u);
  }
}

TEST(ArchiveFormat, FlagsAndSizes) {
  // Any non-zero flag reads as true.
  std::string bytes = plainSettings() + table(1) + entry("abcde", 1, 3) + "xyz";
  for (size_t at : {17, 19, 21, 23, 33}) bytes[at] = '\x01';
  ArchiveHeader h;
  ASSERT_TRUE(read(bytes, h).ok());
  EXPECT_TRUE(h.installUnderProgramFiles && h.startWithWindows && h.desktopShortcut &&
              h.programsMenuShortcut && h.registerComponents);

  // Written flags are 0xFFFF.
  ArchiveHeader flagged = headerWith({{u"a", 1, 0, 0, 0, 0}});
  flagged.registerComponents = true;
  qav::StringOutStream out;
  ASSERT_TRUE(qav::writeHeader(out, flagged).ok());
  EXPECT_EQ(out.str().substr(33, 2), "\xFF\xFF");

  // A size above 2^31 is unsigned: 3000000000 = 00 5E D0 B2, read back whole.
  std::vector<ArchiveEntry> big;
  ASSERT_TRUE(qav::appendEntry(big, u"big.iso", 3000000000u, 0, 0).ok());
  qav::StringOutStream bigOut;
  ASSERT_TRUE(qav::writeHeader(bigOut, headerWith(big)).ok());
  EXPECT_EQ(bigOut.str().substr(45 + 9 + 4, 4), std::string("\x00\x5E\xD0\xB2", 4));
  HeadWithTail in(bigOut.str(), 3000000000u);
  ASSERT_TRUE(qav::readHeader(in, h).ok());
  EXPECT_EQ(h.entries[0].size, 3000000000u);
  EXPECT_EQ(in.remaining(), 3000000000u);
}

TEST(ArchiveFormat, PositionsFollowTheSizes) {
  std::vector<ArchiveEntry> entries;
  for (uint32_t size : {5u, 0u, 7u, 1u})
    ASSERT_TRUE(qav::appendEntry(entries, u"f" + qav::decimal(size), size, 0, 0).ok());
  const int32_t expected[] = {1, 6, 6, 13};  // a size-0 entry shares the next position
  for (size_t i = 0; i < 4; ++i) EXPECT_EQ(entries[i].position, expected[i]);

  // The writer applies the same rule, whatever positions the table holds.
  ArchiveHeader h = headerWith(entries);
  for (ArchiveEntry& e : h.entries) e.position = 999;
  qav::StringOutStream out;
  ASSERT_TRUE(qav::writeHeader(out, h).ok());
  ArchiveHeader back;
  HeadWithTail in(out.str(), 13);
  ASSERT_TRUE(qav::readHeader(in, back).ok());
  EXPECT_EQ(back.entries, entries);
}

// --- Names ---

TEST(ArchiveNames, OnlyBareFileNamesAreAccepted) {
  const std::u16string accepted[] = {
      u"a", u"報告.doc", u"readme", u".profile", u"x..y", u"a b.txt", u"CONSOLE.txt",
      u"COM10", u"LPT", u"NULL", u"xCON", u"con-1.txt", u"com.txt", u"nul_.txt", u"CONIN",
      u"CONOUT$1", u"$CONIN$"};
  const std::u16string refused[] = {
      u"", u".", u"..", u"a\\b", u"a/b", u"c:x", u"C:", u"a\tb", u"a\x01", u"a<b", u"a>b",
      u"a\"b", u"a|b", u"a?b", u"a*b", u"name.", u"name ", u"CON", u"con", u"con.txt",
      u"Nul.tar.gz", u"aux", u"PRN.doc", u"COM1", u"com9.log", u"LPT1", u"lpt9.x", u"nul .txt",
      u"COM\u00B9", u"CONIN$", u"conout$", u"CONOUT$.log", u"conin$ .txt",
      std::u16string(256, u'a')};
  for (const auto& n : accepted) EXPECT_TRUE(qav::isBareFileName(n));
  for (const auto& n : refused) EXPECT_FALSE(qav::isBareFileName(n));

  for (const auto& n : refused) {
    if (n == u"a\\b") continue;  // a path: a tree container's, see ArchiveTree
    // The writer refuses the whole archive, naming the file, and writes nothing.
    qav::StringOutStream out;
    const ArchiveError e = qav::writeHeader(out, headerWith({{u"ok.txt", 1, 0, 0, 0, 0},
                                                            {n, 1, 0, 0, 0, 0}}));
    EXPECT_EQ(e.code, Code::BadFileName);
    EXPECT_EQ(e.subject, n);
    EXPECT_TRUE(out.str().empty());
    std::vector<ArchiveEntry> list;
    EXPECT_EQ(qav::appendEntry(list, n, 1, 0, 0).code, Code::BadFileName);
    EXPECT_TRUE(list.empty());

    // The reader refuses it as well.
    std::string bytes;
    if (!qav::toCodePage(n, bytes)) continue;  // cannot appear in an archive
    ArchiveHeader h;
    const ArchiveError r = read(plainSettings() + table(1) + entry(bytes, 1, 0), h);
    EXPECT_EQ(r.code, Code::BadFileName) << bytes;
    EXPECT_EQ(r.subject, n);
  }
}

TEST(ArchiveNames, UndecodableBytesAreAnError) {
  EXPECT_EQ(readCode(plainSettings() + table(1) + entry("\xFF\xFF", 1, 0)), Code::BadText);
  std::string settings = plainSettings();
  settings.replace(15, 2, text("\xA4"));  // mainProgram: a cut double-byte character
  EXPECT_EQ(readCode(settings + table(1) + entry("a", 1, 0)), Code::BadText);
}

// --- What the reader does not trust ---

TEST(ArchiveReader, RefusesCountsAndTablesItCannotTrust) {
  const std::string one = entry("a.txt", 1, 0);
  const struct {
    std::string table;
    Code code;
  } cases[] = {
      {table(0), Code::BadEntryCount},
      {table(32768), Code::BadEntryCount},
      {table(0xFFFFFFFF), Code::BadEntryCount},  // -1
      {table(2), Code::Truncated},               // one entry present, two announced
      {table(32767), Code::Truncated},
      {table(1, 2), Code::BadTable},
      {table(1, 0), Code::BadTable},
      {table(1, 1, 1), Code::BadTable},
  };
  for (const auto& c : cases) {
    const std::string bytes = plainSettings() + c.table + one;
    qav::MemoryInStream in(bytes);
    ArchiveHeader h;
    EXPECT_EQ(qav::readHeader(in, h).code, c.code);
    // Refused from the table descriptor alone, before reading any entry.
    EXPECT_EQ(in.remaining(), one.size());
  }
  // A valid count stays valid: one entry of a possible 32767 is read.
  EXPECT_EQ(readCode(plainSettings() + table(1) + one), Code::None);
}

// A table whose sizes pass the writer's limit is refused from the table alone,
// in both kinds of container: a compressed one holds no more than a stream's
// few bytes behind a table that may announce terabytes.
TEST(ArchiveReader, RefusesSizesPastTheWritersLimit) {
  const uint32_t gib = 1u << 30;
  struct Case {
    const char* what;
    std::vector<uint32_t> sizes;
    Code code;
    std::u16string subject;
  } cases[] = {
      {"3 x 1 GiB", {gib, gib, gib}, Code::SizesTooLarge, u"f2"},
      {"32767 x 4 GiB", std::vector<uint32_t>(32767, 0xFFFFFFFFu), Code::SizesTooLarge, u"f1"},
      {"one past, before an empty file", {2147483646u, 1, 0}, Code::SizesTooLarge, u"f2"},
      {"the most before the largest last file", {2147483646u, 0xFFFFFFFFu}, Code::None, u""},
      {"one file of 3 GiB", {3 * gib}, Code::None, u""},
  };
  for (const Case& c : cases) {
    std::string entries = table(static_cast<uint32_t>(c.sizes.size()));
    uint64_t position = 1;
    for (size_t i = 0; i < c.sizes.size(); ++i) {
      entries += entry(std::string("f").append(std::to_string(i)), static_cast<uint32_t>(position),
                       c.sizes[i]);
      position += c.sizes[i];
    }
    const std::string stored = plainSettings() + entries;
    std::string zqav = std::string("\x04\x00ZQAV\x01\x00", 8) + stored.substr(5);
    zqav += le(lzma_crc32(reinterpret_cast<const uint8_t*>(zqav.data()), zqav.size(), 0), 4);
    for (const bool compressed : {false, true}) {
      SCOPED_TRACE(std::string(c.what) + (compressed ? " compressed" : " stored"));
      // Stored, the data is all there; compressed, an xz stream's 32 bytes.
      HeadWithTail in(compressed ? zqav : stored, compressed ? 32 : position - 1);
      ArchiveHeader h;
      const ArchiveError e = qav::readHeader(in, h);
      EXPECT_EQ(e.code, c.code);
      EXPECT_EQ(e.subject, c.subject);
      if (!e.ok()) {
        EXPECT_NE(qav::describeArchiveError(e).find(u"上限"), std::u16string::npos);
      }
    }
  }
}

TEST(ArchiveReader, RefusesATableThatNamesAFileTwice) {
  // Windows takes these pairs for one file: the second would overwrite the
  // first in the installer, and qav would move one aside for the other.
  const struct {
    std::u16string first, second;
    bool twice;
  } cases[] = {
      {u"a.txt", u"a.txt", true},         {u"Setup.EXE", u"setup.exe", true},
      {u"報告.doc", u"報告.DOC", true},    {u"\uFF41.txt", u"\uFF21.txt", true},
      {u"\u03C3", u"\u03A3", true},
      {u"a.txt", u"a.txt.txt", false},     {u"報告.doc", u"報告 .doc", false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(qav::toUtf8(c.first + u" / " + c.second));
    const ArchiveHeader h = headerWith({{u"x", 1, 0, 0, 0, 0}, {c.first, 1, 0, 0, 0, 0},
                                        {c.second, 1, 0, 0, 0, 0}});
    qav::StringOutStream out;
    const ArchiveError w = qav::writeHeader(out, h);
    EXPECT_EQ(w.code, c.twice ? Code::DuplicateName : Code::None);
    if (c.twice) {
      EXPECT_EQ(w.subject, c.second);
      EXPECT_TRUE(out.str().empty());
    }
    std::string first, second;
    ASSERT_TRUE(qav::toCodePage(c.first, first) && qav::toCodePage(c.second, second));
    ArchiveHeader got;
    const ArchiveError r = read(plainSettings() + table(3) + entry("x", 1, 0) +
                                    entry(first, 1, 0) + entry(second, 1, 0), got);
    EXPECT_EQ(r.code, c.twice ? Code::DuplicateName : Code::None);
    if (c.twice) {
      EXPECT_EQ(r.subject, c.second);
    }
  }
}

TEST(ArchiveReader, TextRunningPastTheEndIsTruncated) {
  std::string settings = plainSettings();
  settings.replace(15, 2, le(0xFFFF, 2));  // mainProgram claims 65535 bytes
  EXPECT_EQ(readCode(settings + table(1) + entry("a", 1, 0)), Code::Truncated);
  // An entry name claiming 200 bytes where 40 are left.
  EXPECT_EQ(readCode(plainSettings() + table(1) + le(200, 2) + std::string(40, 'a')),
            Code::Truncated);
}

TEST(ArchiveReader, NoPrefixOfAnArchiveReadsAsSuccess) {
  const std::string full = smallArchive();
  ASSERT_EQ(readCode(full), Code::None);
  for (size_t n = 0; n < full.size(); ++n) EXPECT_NE(readCode(full.substr(0, n)), Code::None) << n;

  // Cut inside the data area: the first file that is short is named.
  ArchiveHeader h;
  const ArchiveError e = read(full.substr(0, full.size() - 1), h);
  EXPECT_EQ(e.code, Code::Truncated);
  EXPECT_EQ(e.subject, u"b.txt");
  EXPECT_TRUE(h.entries.empty());  // nothing of a refused archive is used
}

// --- What the writer refuses ---

TEST(ArchiveWriter, RefusesWhatItCannotWriteExactly) {
  const ArchiveEntry ok{u"ok.txt", 1, 0, 0, 0, 0};
  struct Case {
    ArchiveHeader header;
    Code code;
    std::u16string subject;
  };
  std::vector<Case> cases;
  cases.push_back({headerWith({}), Code::BadEntryCount, u""});
  // A header cleared by a failed restore: an archive no reader would take.
  for (const char16_t* magic : {u"", u"qav", u"QAV "}) {
    ArchiveHeader noMagic = headerWith({ok});
    noMagic.magic = magic;
    cases.push_back({noMagic, Code::BadMagic, u""});
  }
  ArchiveHeader longText = headerWith({ok});
  longText.postCommand.assign(65536, u'a');
  cases.push_back({longText, Code::TextTooLong, u""});
  // The tree container's own limits.
  cases.push_back({headerWith(std::vector<ArchiveEntry>(qav::kMaxTreeEntries + 1, ok)),
                   Code::BadEntryCount, u""});
  cases.push_back({headerWith({{u"a", 0, qav::kMaxTreeBytes, 0, 0, 0}, {u"b", 0, 1, 0, 0, 0}}),
                   Code::PositionTooLarge, u"b"});

  for (const Case& c : cases) {
    qav::StringOutStream out;
    const ArchiveError e = qav::writeHeader(out, c.header);
    EXPECT_EQ(e.code, c.code);
    EXPECT_EQ(e.subject, c.subject);
    EXPECT_TRUE(out.str().empty());
  }

  // Just inside the flat record's limits: written flat.
  ArchiveHeader edge = headerWith({{u"a", 0, 2147483646u, 0, 0, 0}, {u"b", 0, 4000000000u, 0, 0, 0}});
  edge.postCommand.assign(65535, u'a');
  qav::StringOutStream out;
  EXPECT_TRUE(qav::writeHeader(out, edge).ok());
  EXPECT_EQ(out.str().substr(0, 5), std::string("\x03\x00QAV", 5));
  std::vector<ArchiveEntry> most;
  for (int i = 0; i < 32767; ++i) most.push_back({u"f" + qav::decimal(i), 1, 0, 0, 0, 0});
  EXPECT_FALSE(qav::needsTree(headerWith(most)));

  // A stream that refuses the record.
  struct Full final : qav::OutStream {
    bool write(const void*, size_t) override { return false; }
  } full;
  EXPECT_EQ(qav::writeHeader(full, headerWith({ok})).code, Code::WriteFailed);
}

TEST(ArchiveWriter, ListBuilderRefusesNamingTheFile) {
  std::vector<ArchiveEntry> list;
  for (const char16_t* bad : {u"..\\x", u"a\\\\b", u"\\a", u"a\\", u"C:\\a", u"a\\nul.txt"}) {
    const ArchiveError e = qav::appendEntry(list, bad, 1, 0, 0);
    EXPECT_EQ(e.code, Code::BadFileName);
    EXPECT_EQ(e.subject, bad);
  }
  ASSERT_TRUE(qav::appendEntry(list, u"disk.img", qav::kMaxTreeBytes - 1, 0, 0).ok());
  const ArchiveError past = qav::appendEntry(list, u"next.txt", 2, 0, 0);
  EXPECT_EQ(past.code, Code::PositionTooLarge);
  EXPECT_EQ(past.subject, u"next.txt");
  EXPECT_EQ(list.size(), 1u);

  std::vector<ArchiveEntry> many(qav::kMaxTreeEntries, ArchiveEntry{u"f", 1, 0, 0, 0, 0});
  EXPECT_EQ(qav::appendFolder(many, u"g").code, Code::BadEntryCount);
}

TEST(ArchiveErrors, MessagesNameTheFile) {
  EXPECT_EQ(qav::describeArchiveError({Code::None, u""}), u"");
  EXPECT_EQ(qav::describeArchiveError({Code::BadMagic, u""}), u"這個檔案不是正確的 QAV 格式！");
  EXPECT_EQ(qav::describeArchiveError({Code::BadFileName, u"a:b"}),
            u"檔名「a:b」不是單純的檔名或安全的相對路徑，整個集裝檔不予處理。");
  for (int c = static_cast<int>(Code::BadMagic); c <= static_cast<int>(Code::RecordTooLarge); ++c) {
    const std::u16string message = qav::describeArchiveError({static_cast<Code>(c), u"報告.doc"});
    EXPECT_FALSE(message.empty()) << c;
    const Code code = static_cast<Code>(c);
    if (code == Code::Truncated || code == Code::BadFileName || code == Code::PositionTooLarge || code == Code::DuplicateName ||
        code == Code::SizesTooLarge || code == Code::BadTree) {
      EXPECT_NE(message.find(u"「報告.doc」"), std::u16string::npos) << c;
    }
  }
}

}  // namespace

namespace {

// --- Compressed containers ---

TEST(CompressedHeader, LayoutIsTheStoredOneBehindANewMagicAndMethodWithACheck) {
  ArchiveHeader h = headerWith({{u"a.txt", 1, 3, 0x1111, 0x2222, 0}});
  qav::StringOutStream stored, compressed;
  ASSERT_TRUE(qav::writeHeader(stored, h).ok());
  h.compressed = true;
  ASSERT_TRUE(qav::writeHeader(compressed, h).ok());
  const std::string& s = stored.str();
  const std::string& c = compressed.str();
  EXPECT_EQ(s, plainSettings() + table(1) + entry("a.txt", 1, 3)) << "stored stays as it was";
  EXPECT_EQ(c.substr(0, 8), std::string("\x04\x00ZQAV\x01\x00", 8));
  EXPECT_EQ(c.substr(8, c.size() - 12), s.substr(5)) << "every other field as stored";
  EXPECT_EQ(c.size(), s.size() + 3 + 4);

  ArchiveHeader back;
  const std::string withData = c + std::string(32, '\0');
  qav::MemoryInStream in(withData);
  ASSERT_TRUE(qav::readHeader(in, back).ok());
  EXPECT_EQ(back, h);
  EXPECT_EQ(in.position(), c.size()) << "left at the data area";
}

// What readers that predate compression check: each must refuse the new magic.
TEST(CompressedHeader, OlderReadersRefuseIt) {
  ArchiveHeader h = headerWith({{u"a.txt", 1, 3, 0, 0, 0}});
  h.compressed = true;
  qav::StringOutStream out;
  ASSERT_TRUE(qav::writeHeader(out, h).ok());
  const std::string& b = out.str();
  // 4.4.13 and today's stub: a text of length 3 that is "QAV".
  EXPECT_FALSE(b.size() >= 5 && b.compare(0, 5, std::string("\x03\x00QAV", 5)) == 0);
  // A reader that skips the length and compares the three letters.
  EXPECT_NE(b.substr(2, 3), "QAV");
  // Nor is it the uninstall record's marker.
  EXPECT_NE(b.substr(2, 4), "QAVU");
}

TEST(CompressedHeader, DamageAndUnknownCodingsAreRefused) {
  ArchiveHeader h = headerWith({{u"a.txt", 1, 3, 0, 0, 0}});
  h.compressed = true;
  qav::StringOutStream out;
  ASSERT_TRUE(qav::writeHeader(out, h).ok());
  const std::string good = out.str() + std::string(32, '\0');
  std::string flippedTime = good, method2 = good;
  flippedTime[good.find("a.txt") + 15] ^= 1;
  method2[6] = 2;
  struct Case {
    const char* what;
    std::string bytes;
    Code code;
  } cases[] = {
      {"a flipped bit in a time", flippedTime, Code::BadChecksum},
      {"another coding", method2, Code::UnknownMethod},
      {"no data behind it", out.str(), Code::Truncated},
      {"cut inside the check", out.str().substr(0, out.str().size() - 2), Code::Truncated},
      {"zqav", "\x04\x00zqav" + good.substr(6), Code::BadMagic},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(readCode(c.bytes), c.code);
  }
}

}  // namespace
