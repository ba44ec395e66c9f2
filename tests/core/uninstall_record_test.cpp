#include "uninstall_record.h"

#include <gtest/gtest.h>

#include <fstream>
#include <iterator>

#include "pe_signature.h"
#include "test_data.h"

namespace {

using qav::ItemKind;
using qav::RecordedItem;
using qav::UninstallRecord;
using Code = qav::RecordErrorCode;

// --- Record bytes built by hand, independently of the writer. ---

using qav::testdata::le;
std::string text(const std::u16string& t) {
  std::string s = le(t.size(), 2);
  for (char16_t c : t) s += le(c, 2);
  return s;
}
std::string record(const std::string& body) { return std::string("QAVU") + le(1, 2) + le(body.size(), 4) + body; }

std::string item(ItemKind kind, const std::u16string& name, uint64_t size = 0, uint64_t time = 0) {
  return le(static_cast<uint8_t>(kind), 1) + text(name) + le(size, 8) + le(time, 8);
}

// One file, one shortcut, one component in C:\Program Files\Kit\.
std::string smallBody(const std::u16string& fileName = u"app.exe") {
  return text(u"C:\\Program Files\\Kit\\") + le(1, 1) + le(1, 1) + text(u"套件") + le(3, 2) +
         item(ItemKind::File, fileName, 1234, 0x01D0000000000001) +
         item(ItemKind::StartupShortcut, u"套件.lnk") + item(ItemKind::Component, u"a.dll");
}

UninstallRecord smallRecord() {
  UninstallRecord r;
  r.installFolder = u"C:\\Program Files\\Kit\\";
  r.createdLevels = 1;
  r.perMachine = true;
  r.displayName = u"套件";
  r.items = {{ItemKind::File, u"app.exe", 1234, 0x01D0000000000001},
             {ItemKind::StartupShortcut, u"套件.lnk"},
             {ItemKind::Component, u"a.dll"}};
  return r;
}

qav::RecordError read(const std::string& bytes, UninstallRecord& r) {
  qav::MemoryInStream in(bytes);
  return qav::readUninstallRecord(in, r);
}

TEST(UninstallRecord, WriterAndReaderAgreeWithTheLayout) {
  qav::StringOutStream out;
  ASSERT_TRUE(qav::writeUninstallRecord(out, smallRecord()));
  EXPECT_EQ(out.str(), record(smallBody()));
  // An appended signature after the record is not part of it.
  const std::string signedCopy = out.str() + std::string(1000, '\x30');
  UninstallRecord r;
  ASSERT_TRUE(read(signedCopy, r).ok());
  EXPECT_EQ(r, smallRecord());
  // All-users shortcuts: 2 in the entry's byte, which an older reader takes for HKLM.
  UninstallRecord all = smallRecord();
  all.allUsers = true;
  qav::StringOutStream allOut;
  ASSERT_TRUE(qav::writeUninstallRecord(allOut, all));
  std::string body = smallBody();
  body[text(u"C:\\Program Files\\Kit\\").size() + 1] = 2;
  EXPECT_EQ(allOut.str(), record(body));
  ASSERT_TRUE(read(allOut.str(), r).ok());
  EXPECT_EQ(r, all);
}

TEST(UninstallRecord, EveryCutIsRefusedAndNothingIsReplaced) {
  const std::string whole = record(smallBody());
  for (size_t n = 4; n < whole.size(); ++n) {
    UninstallRecord r = smallRecord();
    r.displayName = u"unchanged";
    EXPECT_EQ(read(whole.substr(0, n), r).code, Code::Truncated) << n;
    EXPECT_EQ(r.displayName, u"unchanged");
  }
}

TEST(UninstallRecord, DamagedOrHostileRecordsAreRefused) {
  const std::string body = smallBody();
  const size_t levelsAt = text(u"C:\\Program Files\\Kit\\").size();
  std::string tooDeep = body, badKind = body;
  tooDeep[levelsAt] = 3;  // the install created more levels than the folder has
  badKind[body.find(text(u"套件.lnk")) - 1] = 6;
  struct {
    const char* fault;
    std::string bytes;
    Code code;
  } cases[] = {
      {"archive, not a record", std::string("\x03\x00QAV", 5), Code::NotRecord},
      {"empty", "", Code::NotRecord},
      {"unknown format", std::string("QAVU") + le(3, 2) + le(0, 4), Code::Format},
      {"length past the limit", std::string("QAVU") + le(1, 2) + le(qav::kMaxRecordBytes + 1, 4),
       Code::Oversized},
      {"length past the file", std::string("QAVU") + le(1, 2) + le(1000, 4) + body, Code::Truncated},
      {"body longer than its fields", record(body + "x"), Code::Trailing},
      {"file count past the bytes", record(body.substr(0, levelsAt + 2 + text(u"套件").size()) +
                                           le(0xFFFF, 2)),
       Code::Truncated},
      {"name leaves the folder", record(smallBody(u"..\\boot.ini")), Code::BadName},
      {"name is a device", record(smallBody(u"CON")), Code::BadName},
      {"name is a path", record(smallBody(u"C:\\Windows\\win.ini")), Code::BadName},
      {"levels above the folder", record(tooDeep), Code::BadLevels},
      {"unknown kind", record(badKind), Code::BadKind},
  };
  for (const auto& c : cases) {
    UninstallRecord r;
    EXPECT_EQ(read(c.bytes, r).code, c.code) << c.fault;
  }
}

// A tree install: files by relative path and the folders it created.
TEST(UninstallRecord, TreeItemsByRelativePathRoundTripAndLeavingPathsAreRefused) {
  UninstallRecord tree = smallRecord();
  tree.items = {{ItemKind::Folder, u"bin"}, {ItemKind::Folder, u"bin\\資料 😀"},
                {ItemKind::File, u"bin\\資料 😀\\app.exe", 7, 8}, {ItemKind::Component, u"bin\\a.dll"},
                {ItemKind::ProgramsShortcut, u"套件.lnk"}};
  qav::StringOutStream out;
  ASSERT_TRUE(qav::writeUninstallRecord(out, tree));
  EXPECT_EQ(out.str(), record(text(u"C:\\Program Files\\Kit\\") + le(1, 1) + le(1, 1) + text(u"套件") +
                              le(5, 2) + item(ItemKind::Folder, u"bin") +
                              item(ItemKind::Folder, u"bin\\資料 😀") +
                              item(ItemKind::File, u"bin\\資料 😀\\app.exe", 7, 8) +
                              item(ItemKind::Component, u"bin\\a.dll") +
                              item(ItemKind::ProgramsShortcut, u"套件.lnk")));
  UninstallRecord r;
  ASSERT_TRUE(read(out.str(), r).ok());
  EXPECT_EQ(r, tree);

  struct {
    ItemKind kind;
    const char16_t* name;
  } refused[] = {
      {ItemKind::Folder, u"bin\\..\\..\\Windows"}, {ItemKind::File, u"bin\\\\app.exe"},
      {ItemKind::File, u"\\app.exe"},              {ItemKind::File, u"bin\\"},
      {ItemKind::Folder, u"C:\\Windows"},          {ItemKind::File, u"bin/../../x"},
      {ItemKind::File, u"bin\\nul.txt"},           {ItemKind::Folder, u"bin\\x."},
      {ItemKind::Component, u"..\\a.dll"},         {ItemKind::DesktopShortcut, u"sub\\套件.lnk"},
      {ItemKind::Folder, u""},
  };
  for (size_t k = 0; k < std::size(refused); ++k) {
    UninstallRecord bad = smallRecord();
    bad.items = {{refused[k].kind, refused[k].name}};
    EXPECT_FALSE(qav::writeUninstallRecord(out, bad)) << k;
    const std::string bytes = record(text(bad.installFolder) + le(1, 1) + le(1, 1) + text(u"套件") + le(1, 2) +
                                     item(refused[k].kind, refused[k].name));
    const qav::RecordError e = read(bytes, r);
    EXPECT_EQ(e.code, Code::BadName) << k;
    EXPECT_EQ(e.subject, refused[k].name) << k;
  }
}

// More items than 16 bits count: the count widens to 32 bits under format 2,
// which older readers refuse as a format they do not know.
TEST(UninstallRecord, MoreThan65535ItemsUseTheWideFormat) {
  UninstallRecord big = smallRecord();
  big.items.assign(70000, {ItemKind::File, u"f", 1, 2});
  qav::StringOutStream out;
  ASSERT_TRUE(qav::writeUninstallRecord(out, big));
  const std::string head = text(u"C:\\Program Files\\Kit\\") + le(1, 1) + le(1, 1) + text(u"套件");
  EXPECT_EQ(out.str().substr(0, 10 + head.size() + 4),
            std::string("QAVU") + le(2, 2) + le(out.str().size() - 10, 4) + head + le(70000, 4));
  UninstallRecord r;
  ASSERT_TRUE(read(out.str(), r).ok());
  EXPECT_EQ(r, big);
  qav::StringOutStream small;
  ASSERT_TRUE(qav::writeUninstallRecord(small, smallRecord()));
  EXPECT_EQ(small.str().substr(4, 2), le(1, 2));
}

// The fixture is an uninstaller's record whose one file is "..\..\Windows\win.ini".
TEST(UninstallRecord, FixtureNamingAParentFolderIsRefused) {
  std::ifstream f(QAV_CORE_FIXTURES "/uninstall_record_file_leaves_folder.bin", std::ios::binary);
  ASSERT_TRUE(f) << "fixture missing";
  const std::string bytes{std::istreambuf_iterator<char>(f), {}};
  UninstallRecord r;
  const qav::RecordError e = read(bytes, r);
  EXPECT_EQ(e.code, Code::BadName);
  EXPECT_EQ(e.subject, u"..\\..\\Windows\\win.ini");
}

TEST(UninstallRecord, InstallFolderMustBeAnAbsolutePlainFolder) {
  struct {
    const char16_t* folder;
    int levels;
  } cases[] = {
      {u"C:\\Program Files\\Kit\\", 2},
      {u"d:\\x\\", 1},
      {u"\\\\server\\share\\app\\", 1},
      {u"C:\\", 0},  // a root: refused by the record
      {u"C:\\Program Files\\Kit", -1},
      {u"C:\\a\\..\\Windows\\", -1},
      {u"C:\\a\\\\b\\", -1},
      {u"C:a\\", -1},
      {u"Kit\\", -1},
      {u"\\Kit\\", -1},
      {u"\\\\server\\", -1},
      {u"C:\\a\\con\\", -1},
      {u"", -1},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(qav::folderLevels(c.folder), c.levels);
    UninstallRecord r = smallRecord();
    r.installFolder = c.folder;
    r.createdLevels = 0;
    EXPECT_EQ(qav::checkRecord(r).ok(), c.levels >= 1);
    qav::StringOutStream out;
    EXPECT_EQ(qav::writeUninstallRecord(out, r), c.levels >= 1);
  }
}

TEST(UninstallRecord, ReinstallKeepsWhatTheEarlierInstallRecorded) {
  UninstallRecord earlier = smallRecord();
  earlier.items.push_back({ItemKind::File, u"old.txt", 5, 6});
  earlier.items.push_back({ItemKind::DesktopShortcut, u"套件.lnk"});
  // Folders it made: the fresh install found them there and did not record them.
  earlier.items.push_back({ItemKind::Folder, u"data"});
  earlier.items.push_back({ItemKind::Folder, u"data\\old"});
  UninstallRecord fresh = smallRecord();
  fresh.installFolder = u"c:\\program files\\KIT\\";
  fresh.createdLevels = 0;  // the folder was there already
  fresh.items = {{ItemKind::File, u"APP.EXE", 99, 100},
                 {ItemKind::File, u"new.txt", 1, 2},
                 {ItemKind::StartupShortcut, u"套件.LNK"},
                 {ItemKind::File, u"a.dll", 7, 8},  // a file now, no longer a component
                 {ItemKind::Folder, u"DATA\\new"}};

  UninstallRecord m = fresh;
  qav::mergeRecords(earlier, m);
  EXPECT_EQ(m.installFolder, fresh.installFolder);
  EXPECT_EQ(m.createdLevels, 1);
  EXPECT_EQ(m.items, (std::vector<RecordedItem>{{ItemKind::File, u"APP.EXE", 99, 100},
                                                {ItemKind::File, u"new.txt", 1, 2},
                                                {ItemKind::StartupShortcut, u"套件.LNK"},
                                                {ItemKind::File, u"a.dll", 7, 8},
                                                {ItemKind::Folder, u"DATA\\new"},
                                                {ItemKind::Component, u"a.dll"},
                                                {ItemKind::File, u"old.txt", 5, 6},
                                                {ItemKind::DesktopShortcut, u"套件.lnk"},
                                                {ItemKind::Folder, u"data"},
                                                {ItemKind::Folder, u"data\\old"}}));

  // Another folder's record is not merged.
  fresh.installFolder = u"C:\\Program Files\\Other\\";
  m = fresh;
  qav::mergeRecords(earlier, m);
  EXPECT_EQ(m, fresh);

  // One entry per folder, whatever the letter case.
  EXPECT_EQ(qav::uninstallKeyName(u"C:\\Program Files\\Kit\\"),
            qav::uninstallKeyName(u"c:\\PROGRAM FILES\\kit\\"));
  EXPECT_NE(qav::uninstallKeyName(u"C:\\Program Files\\Kit\\"),
            qav::uninstallKeyName(u"C:\\Program Files\\Kit2\\"));
  // Folders spelled as before keep the key earlier installs wrote (the
  // product code in published manifests); a folder whose letters the earlier
  // folding left alone gets a new one, and a reinstall removes the old.
  EXPECT_EQ(qav::uninstallKeyName(u"C:\\Program Files\\Acme\\Tool\\"), u"QAV_F9415207");
  for (const char16_t* folder : {u"C:\\Program Files\\Acme\\Tool\\", u"D:\\應用程式\\記帳\\", u"C:\\ＡＢＣ\\αβγ\\"})
    EXPECT_EQ(qav::uninstallKeyName(folder), qav::earlierUninstallKeyName(folder));
  EXPECT_NE(qav::uninstallKeyName(u"C:\\Apps\\Bär\\"), qav::earlierUninstallKeyName(u"C:\\Apps\\Bär\\"));
}

// Which earlier items a reinstall keeps: each one whose kind and name (as
// samePath compares names) the fresh install did not record, in the earlier
// order, duplicates among the earlier ones included.
TEST(UninstallRecord, MergeAddsEachEarlierItemNotRecordedAgain) {
  const RecordedItem a{ItemKind::File, u"a.txt", 1, 2}, b{ItemKind::File, u"b.txt", 3, 4};
  const struct {
    const char* what;
    std::vector<RecordedItem> earlier, fresh, added;
  } cases[] = {
      {"nothing fresh", {b, a}, {}, {b, a}},
      {"nothing earlier", {}, {a}, {}},
      {"all again", {a, b}, {b, a}, {}},
      {"order of the earlier record", {b, {ItemKind::File, u"c"}, a}, {a}, {b, {ItemKind::File, u"c"}}},
      {"twice in the earlier record", {b, b, a}, {a}, {b, b}},
      {"letter case as samePath folds it",
       {{ItemKind::File, u"D\\\u0391\uFF21.TXT"}, {ItemKind::File, u"\u00C9.txt"}},
       {{ItemKind::File, u"d\\\u03B1\uFF41.txt"}, {ItemKind::File, u"\u00E9.txt"}},
       {{ItemKind::File, u"\u00C9.txt"}}},
      {"same name, another kind", {{ItemKind::Component, u"a.txt"}, {ItemKind::Folder, u"a.txt"}}, {a},
       {{ItemKind::Component, u"a.txt"}, {ItemKind::Folder, u"a.txt"}}},
      {"a name that starts another", {{ItemKind::File, u"a.tx"}, {ItemKind::File, u"a.txt.bak"}}, {a},
       {{ItemKind::File, u"a.tx"}, {ItemKind::File, u"a.txt.bak"}}},
      {"sizes and times do not matter", {{ItemKind::File, u"A.TXT", 9, 9}}, {a}, {}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    UninstallRecord earlier = smallRecord(), fresh = smallRecord();
    earlier.items = c.earlier;
    fresh.items = c.fresh;
    qav::mergeRecords(earlier, fresh);
    std::vector<RecordedItem> expected = c.fresh;
    expected.insert(expected.end(), c.added.begin(), c.added.end());
    EXPECT_EQ(fresh.items, expected);
  }
}

// --- PE signatures ---

// A minimal PE32+ header: "PE" at 0x80, 16 data directories.
std::string peImage(uint32_t tableOffset, uint32_t tableSize) {
  std::string image(0x200, '\0');
  image[0] = 'M';
  image[1] = 'Z';
  image.replace(0x3C, 4, le(0x80, 4));
  image.replace(0x80, 4, std::string("PE\0\0", 4));
  const size_t opt = 0x80 + 24;
  image.replace(opt, 2, le(0x20B, 2));
  image.replace(opt + 64, 4, le(0xABCD, 4));
  image.replace(opt + 108, 4, le(16, 4));
  image.replace(opt + 112 + 32, 8, le(tableOffset, 4) + le(tableSize, 4));
  return image;
}

TEST(PeSignature, FindsAndDropsTheCertificateTable) {
  qav::PeSignature sig;
  ASSERT_TRUE(qav::locateSignature(peImage(0x1000, 0x300).data(), 0x200, sig));
  EXPECT_EQ(sig.tableOffset, 0x1000u);
  EXPECT_TRUE(qav::carriesSignature(sig, 0x1300));
  EXPECT_FALSE(qav::carriesSignature(sig, 0x12FF)) << "a table past the file's end";
  ASSERT_TRUE(qav::locateSignature(peImage(0, 0).data(), 0x200, sig));
  EXPECT_FALSE(qav::carriesSignature(sig, 0x1300));

  std::string image = peImage(0x1000, 0x300);
  ASSERT_TRUE(qav::dropSignature(image));
  EXPECT_EQ(image, peImage(0, 0).replace(0x80 + 24 + 64, 4, le(0, 4)));

  // Not images, or headers pointing past the bytes given: refused, never read past.
  std::string farHeader = peImage(0, 0);
  farHeader.replace(0x3C, 4, le(0x1F0, 4));
  for (const std::string& bad : {std::string("MZ"), std::string(0x200, '\0'), farHeader,
                                 peImage(0, 0).substr(0, 0x80 + 24 + 112 + 39)}) {
    EXPECT_FALSE(qav::locateSignature(bad.data(), bad.size(), sig));
    std::string copy = bad;
    EXPECT_FALSE(qav::dropSignature(copy));
  }
}

}  // namespace
