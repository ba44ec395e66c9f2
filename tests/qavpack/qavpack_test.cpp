// qavpack run as a program, natively: what a build script sees (exit codes,
// stdout, the files left on disk).
#include <fcntl.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <lzma.h>

#include "archive.h"
#include "test_data.h"
#include "tree_walk.h"
#include "uninstall_record.h"
#include "utf8.h"

extern char** environ;

namespace {

namespace fs = std::filesystem;
using nlohmann::json;

struct Result {
  int code = -1;
  std::string out, err;
};

std::string slurp(const fs::path& p) {
  std::ifstream f(p, std::ios::binary);
  std::stringstream s;
  s << f.rdbuf();
  return s.str();
}

// Seconds and 100 ns units: archives keep FILETIMEs.
std::pair<long, long> writeTime(const fs::path& p) {
  struct stat st {};
  stat(p.c_str(), &st);
  return {st.st_mtim.tv_sec, st.st_mtim.tv_nsec / 100};
}

void spit(const fs::path& p, const std::string& bytes) {
  std::ofstream f(p, std::ios::binary);
  f << bytes;
}

class QavpackTest : public ::testing::Test {
 protected:
  void SetUp() override {
    dir = fs::path(::testing::TempDir()) /
          ("qavpack_" + std::string(::testing::UnitTest::GetInstance()->current_test_info()->name()));
    fs::remove_all(dir);
    fs::create_directories(dir / "src");
    spit(dir / "src" / "app.exe", "MZ program bytes");
    spit(dir / "src" / "readme.txt", std::string(600000, 'r'));  // two chunks
    spit(dir / "src" / "empty.dat", "");
    // A stand-in for the stub image: the size and shape qavpack checks.
    std::string stub(qav::kStubSize, '\0');
    stub[0] = 'M';
    stub[1] = 'Z';
    spit(dir / "stub.exe", stub);
  }
  void TearDown() override { fs::remove_all(dir); }

  // Runs qavpack in `dir` with the environment of the test, less
  // SOURCE_DATE_EPOCH unless `epoch` is given.
  Result run(std::vector<std::string> args, const std::string& epoch = "") {
    args.insert(args.begin(), QAVPACK_EXE);
    std::vector<std::string> env;
    for (char** e = environ; *e; ++e)
      if (std::string(*e).rfind("SOURCE_DATE_EPOCH=", 0) != 0) env.push_back(*e);
    if (!epoch.empty()) env.push_back("SOURCE_DATE_EPOCH=" + epoch);
    std::vector<char*> argv, envp;
    for (std::string& a : args) argv.push_back(a.data());
    for (std::string& e : env) envp.push_back(e.data());
    argv.push_back(nullptr);
    envp.push_back(nullptr);
    const std::string out = (dir / "stdout").string(), err = (dir / "stderr").string();
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 1, out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    posix_spawn_file_actions_addopen(&actions, 2, err.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    const std::string cwd = fs::current_path();
    fs::current_path(dir);
    pid_t pid = 0;
    const int spawned = posix_spawn(&pid, argv[0], &actions, nullptr, argv.data(), envp.data());
    fs::current_path(cwd);
    posix_spawn_file_actions_destroy(&actions);
    Result r;
    if (spawned != 0) return r;
    int status = 0;
    waitpid(pid, &status, 0);
    r.code = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    r.out = slurp(out);
    r.err = slurp(err);
    return r;
  }

  json listJson(const std::string& archive) {
    const Result r = run({"list", "--json", archive});
    EXPECT_EQ(r.code, 0) << r.err;
    return json::parse(r.out);
  }

  // Files of a folder (outside stdout/stderr), name -> bytes.
  std::map<std::string, std::string> tree(const fs::path& folder) {
    std::map<std::string, std::string> files;
    for (const auto& e : fs::directory_iterator(folder)) files[e.path().filename()] = slurp(e.path());
    return files;
  }

  fs::path dir;
};

// Every kind packs, lists with its settings, verifies and extracts back to the
// same bytes and write times.
TEST_F(QavpackTest, EveryKindPacksListsVerifiesAndExtracts) {
  struct Case {
    std::vector<std::string> options;
    std::string output;  // the default name, beside the files
    int kind;
    size_t offset;
    bool compressed;
  } cases[] = {
      {{}, "src/app_qav.qav", 0, 0, false},
      {{"--kind", "self", "--stub", "stub.exe", "--post-command", "readme.txt"}, "src/app_self.exe",
       1, qav::kArchiveOffset, true},
      {{"--kind", "setup", "--stub", "stub.exe", "-j", "2", "--level", "1"}, "src/app_setup.exe", 2,
       qav::kArchiveOffset, true},
      {{"--compress", "-o", "src/z_qav.qav"}, "src/z_qav.qav", 0, 0, true},
      {{"--store", "--kind", "self", "--stub", "stub.exe", "--post-command", "readme.txt", "-o",
        "src/s_self.exe"},
       "src/s_self.exe", 1, qav::kArchiveOffset, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.output);
    std::vector<std::string> args = {"pack", "-q", "src/app.exe", "src/readme.txt", "src/empty.dat"};
    args.insert(args.end(), c.options.begin(), c.options.end());
    const Result packed = run(args);
    ASSERT_EQ(packed.code, 0) << packed.err;
    EXPECT_EQ(packed.out, "");
    ASSERT_TRUE(fs::exists(dir / c.output));
    if (c.offset) {
      EXPECT_EQ(slurp(dir / c.output).substr(0, 2), "MZ");
    }

    const json j = listJson(c.output);
    EXPECT_EQ(j["outputKind"], c.kind);
    EXPECT_EQ(j["offset"], c.offset);
    ASSERT_EQ(j["entries"].size(), 3u);
    EXPECT_EQ(j["entries"][1]["name"], "readme.txt");
    EXPECT_EQ(j["entries"][1]["size"], 600000);
    EXPECT_EQ(j["entries"][2]["position"], 1 + 16 + 600000);
    EXPECT_EQ(j["compressed"], c.compressed);
    if (c.compressed) {
      EXPECT_LT(j["storedBytes"], 600000 / 10) << "readme.txt compresses well";
      EXPECT_EQ(j["trailingBytes"], nullptr) << "known only by decoding";
    } else {
      EXPECT_EQ(j["storedBytes"], j["dataBytes"]);
      EXPECT_EQ(j["trailingBytes"], 0);
    }
    if (c.kind == 1) {
      EXPECT_EQ(j["settings"]["postCommand"], "readme.txt");
    }

    const Result verified = run({"verify", c.output});
    EXPECT_EQ(verified.code, 0) << verified.err;
    EXPECT_NE(verified.out.find("OK, 3 file(s)"), std::string::npos) << verified.out;

    const fs::path out = dir / ("out" + fs::path(c.output).stem().string());
    const Result extracted = run({"extract", c.output, "-C", out.string(), "-q"});
    ASSERT_EQ(extracted.code, 0) << extracted.err;
    EXPECT_EQ(tree(out).size(), 3u);
    for (const char* name : {"app.exe", "readme.txt", "empty.dat"}) {
      EXPECT_TRUE(slurp(out / name) == slurp(dir / "src" / name)) << name;
      // Archives keep times to 100 ns.
      EXPECT_EQ(writeTime(out / name), writeTime(dir / "src" / name)) << name;
    }
  }
  // The text listing names the files and the settings.
  const Result text = run({"list", "src/app_setup.exe"});
  EXPECT_EQ(text.code, 0);
  for (const char* part : {"600000", "readme.txt", "kind: setup", "main program: app.exe"})
    EXPECT_NE(text.out.find(part), std::string::npos) << part << "\n" << text.out;
}

// The install package gets the settings dialog's defaults, and each option
// changes exactly its field, through the dialog's own rules.
TEST_F(QavpackTest, InstallSettingsFollowTheDialog) {
  spit(dir / "src" / "tool.bat", "@echo off");
  struct Case {
    std::vector<std::string> options;
    json expected;  // the settings that differ from the defaults
  } cases[] = {
      {{}, json::object()},
      {{"--current-folder"},
       {{"installUnderProgramFiles", false}, {"desktopShortcut", false}, {"programsMenuShortcut", false}}},
      {{"--main", "tool.bat"}, {{"mainProgram", "tool.bat"}, {"shortcutName", "tool應用程式"},
                                {"shortcutIcon", ""}}},
      {{"--main", "tool.bat", "--icon", "app.exe"},
       {{"mainProgram", "tool.bat"}, {"shortcutName", "tool應用程式"}, {"shortcutIcon", "app.exe"}}},
      {{"--install-folder", "Acme\\Tool", "--shortcut-name", "工具", "--start-with-windows",
        "--no-register", "--no-desktop-shortcut", "--post-command", "app.exe", "--post-args", "/s x"},
       {{"installFolderName", "Acme\\Tool"}, {"shortcutName", "工具"}, {"startWithWindows", true},
        {"registerComponents", false}, {"desktopShortcut", false}, {"postCommand", "app.exe /s x"}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(json(c.options).dump());
    std::vector<std::string> args = {"pack", "-q", "-o", "x_setup.exe", "--stub", "stub.exe",
                                     "src/app.exe", "src/tool.bat"};
    args.insert(args.end(), c.options.begin(), c.options.end());
    const Result r = run(args);
    ASSERT_EQ(r.code, 0) << r.err;
    json expected = {{"mainProgram", "app.exe"},
                     {"installUnderProgramFiles", true},
                     {"installFolderName", "公司名稱\\產品名稱"},
                     {"startWithWindows", false},
                     {"desktopShortcut", true},
                     {"programsMenuShortcut", true},
                     {"shortcutName", "app的捷徑"},
                     {"shortcutIcon", "app.exe"},
                     {"postCommand", ""},
                     {"registerComponents", true}};
    expected.update(c.expected);
    const json j = listJson("x_setup.exe");
    EXPECT_EQ(j["kind"], "setup");  // taken from the -o name
    EXPECT_EQ(j["settings"], expected);
  }
}

// A container that cannot be read says why in its exit code, and a refused
// pack leaves the previous output as it was and nothing else behind.
TEST_F(QavpackTest, FailuresHaveTheirExitCodes) {
  ASSERT_EQ(run({"pack", "-q", "-o", "good.qav", "src/app.exe", "src/readme.txt"}).code, 0);
  const std::string good = slurp(dir / "good.qav");
  // A damaged copy: "app.exe" renamed to a path in the header.
  std::string unsafe = good;
  unsafe.replace(unsafe.find("app.exe"), 7, "..\\a.ex");
  spit(dir / "unsafe.qav", unsafe);
  spit(dir / "short.qav", good.substr(0, good.size() - 1));
  spit(dir / "plain.txt", "not an archive at all");
  spit(dir / "src" / "\xF0\x9F\x98\x80.txt", "emoji name");  // outside code page 950
  spit(dir / "badstub.exe", "MZ too short");
  spit(dir / "file", "a file, not a folder");
  spit(dir / "tiny.exe", "MZ");
  spit(dir / "src" / "APP.EXE", "same name on Windows");
  // Compressed: a byte flipped in the middle of the stream.
  ASSERT_EQ(run({"pack", "-q", "--compress", "-o", "z.qav", "src/app.exe", "src/readme.txt"}).code, 0);
  std::string flipped = slurp(dir / "z.qav");
  flipped[flipped.size() - 100] ^= 0x55;
  spit(dir / "flipped.qav", flipped);
  // Names Windows takes for one file outside ASCII: Greek, Cyrillic, full-width.
  fs::create_directories(dir / "case");
  for (const char* name : {"\u03B1.txt", "\u0391.txt", "\u044F", "\u042F", "\uFF41", "\uFF21"})
    spit(dir / "case" / name, name);
  spit(dir / "src" / "a .exe", "MZ");
  // Names Linux allows and Windows does not, in a tree's folder.
  const char* const odd[] = {"a\\b.txt", "con.txt", "dot."};
  for (const char* name : odd) {
    fs::create_directories(dir / (std::string("odd") + name) / "sub");
    spit(dir / (std::string("odd") + name) / "sub" / name, "");
  }

  struct Case {
    std::vector<std::string> args;
    int code;
    std::string says;  // part of the message on stderr
  } cases[] = {
      {{"pack", "-o", "prev.qav", "src/app.exe", "src/missing.txt"}, 3, "src/missing.txt"},
      {{"pack", "-o", "file/x.qav", "src/app.exe"}, 1, "file/x.qav"},
      {{"pack", "-o", "prev.qav", "src/app.exe", "src/APP.EXE"}, 7, "named twice"},
      {{"pack", "src/app.exe", "./src/app.exe"}, 7, "named twice"},
      {{"pack", "-o", "prev.qav", "case/\u03B1.txt", "case/\u0391.txt"}, 7, "named twice"},
      {{"pack", "-o", "prev.qav", "case/\u044F", "case/\u042F"}, 7, "named twice"},
      {{"pack", "-o", "prev.qav", "case/\uFF41", "case/\uFF21"}, 7, "named twice"},
      {{"pack", "-o", "prev.qav", "odda\\b.txt"}, 7, "sub/a\\b.txt: not a name Windows allows"},
      {{"pack", "-o", "prev.qav", "oddcon.txt"}, 7, "sub/con.txt: not a name Windows allows"},
      {{"pack", "-o", "prev.qav", "odddot."}, 7, "sub/dot.: not a name Windows allows"},
      {{"pack", "-k", "self", "--stub", "badstub.exe", "src/app.exe"}, 8, "badstub.exe"},
      {{"pack", "-k", "self", "--stub", "nostub.exe", "src/app.exe"}, 3, "nostub.exe"},
      {{"pack", "-k", "setup", "--stub", "stub.exe", "src/readme.txt"}, 2, "program"},
      {{"pack", "-k", "setup", "--stub", "stub.exe", "--install-folder", "..\\Windows", "src/app.exe"}, 2,
       "Program Files"},
      {{"pack", "-k", "setup", "--stub", "stub.exe", "--install-folder", "a:b", "src/app.exe"}, 2, "':'"},
      // An empty folder text: the installer would use the main program's name, "a ".
      {{"pack", "-o", "prev_setup.exe", "--stub", "stub.exe", "--install-folder", "", "src/a .exe"}, 2,
       "'a '"},
      {{"pack", "-k", "setup", "--stub", "stub.exe", "--icon", "app.exe,3", "src/app.exe"}, 2, "icon"},
      {{"pack", "-k", "qav", "--main", "app.exe", "src/app.exe"}, 2, "--main"},
      {{"pack", "-o", "x.exe", "-k", "qav", "src/app.exe"}, 2, "x.exe"},
      {{"pack", "--bogus", "src/app.exe"}, 2, "bogus"},
      {{"pack", "--level", "10", "src/app.exe"}, 2, "--level"},
      {{"pack", "--store", "--compress", "src/app.exe"}, 2, "--compress"},
      {{"verify", "flipped.qav"}, 5, "damaged compressed data"},
      {{"extract", "flipped.qav", "-C", "flipped"}, 5, "removed"},
      {{"list", "missing.qav"}, 3, "missing.qav"},
      {{"list", "plain.txt"}, 4, "not a QAV archive"},
      {{"verify", "tiny.exe"}, 4, "not a QAV archive"},
      {{"verify", "unsafe.qav"}, 5, "unsafe.qav"},
      {{"verify", "short.qav"}, 6, "truncated"},
      {{"extract", "short.qav", "-C", "cut"}, 6, "readme.txt"},
      {{"extract", "unsafe.qav", "-C", "unsafe"}, 5, "unsafe.qav"},
  };
  spit(dir / "prev.qav", "previous output");
  for (const Case& c : cases) {
    SCOPED_TRACE(json(c.args).dump());
    const Result r = run(c.args);
    EXPECT_EQ(r.code, c.code) << r.err;
    EXPECT_NE(r.err.find(c.says), std::string::npos) << r.err;
  }
  // The truncated extract removed the file it could not finish and made nothing else.
  EXPECT_FALSE(fs::exists(dir / "cut" / "readme.txt"));
  EXPECT_EQ(fs::exists(dir / "unsafe"), false);
  EXPECT_TRUE(fs::is_empty(dir / "flipped")) << "damaged data leaves no file behind";
  // The refused packs left the previous output alone and wrote nothing else.
  EXPECT_EQ(slurp(dir / "prev.qav"), "previous output");
  for (const fs::path& folder : {dir, dir / "src"})
    for (const auto& e : fs::directory_iterator(folder)) {
      const std::string name = e.path().filename();
      EXPECT_TRUE(name.find(".tmp") == std::string::npos && name.find("_qav.qav") == std::string::npos &&
                  name.find("_self.exe") == std::string::npos)
          << name;
    }
}

// An uninstaller (the stub with its record where an archive would start) whose
// record is damaged is a damaged QAV file, not someone else's: 5, or 6 when
// the record is cut short, from every command that reads it.
TEST_F(QavpackTest, DamagedUninstallerRecordIsDamagedNotForeign) {
  const auto le = [](uint64_t v, int bytes) {
    std::string s;
    for (int i = 0; i < bytes; ++i) s += static_cast<char>(v >> (8 * i) & 0xFF);
    return s;
  };
  const auto text = [&](const std::u16string& t) {
    std::string s = le(t.size(), 2);
    for (char16_t c : t) s += le(c, 2);
    return s;
  };
  // Format 1: folder, created levels, per machine, display name, no items.
  const auto record = [&](const std::u16string& folder, uint32_t extraLength) {
    const std::string body = text(folder) + '\1' + '\0' + text(u"App") + le(0, 2);
    return std::string("QAVU") + le(1, 2) + le(body.size() + extraLength, 4) + body;
  };
  const std::string stub = slurp(dir / "stub.exe").substr(0, qav::kArchiveOffset);
  spit(dir / "sound.exe", stub + record(u"C:\\App\\", 0));
  spit(dir / "damaged.exe", stub + record(u"App\\", 0));  // not an absolute folder
  spit(dir / "cut.exe", stub + record(u"C:\\App\\", 10));

  struct Case {
    std::vector<std::string> args;
    int code;
    std::string says;  // on stdout when it succeeds, else on stderr
  } cases[] = {
      {{"list", "sound.exe"}, 0, "uninstaller of App, installed in C:\\App\\"},
      {{"verify", "sound.exe"}, 0, "OK, an uninstaller"},
      {{"extract", "sound.exe", "-C", "out"}, 4, "not a QAV archive"},
      {{"list", "damaged.exe"}, 5, "damaged uninstaller record"},
      {{"list", "--json", "damaged.exe"}, 5, "damaged.exe"},
      {{"verify", "damaged.exe"}, 5, "damaged uninstaller record"},
      {{"extract", "damaged.exe", "-C", "out"}, 5, "damaged uninstaller record"},
      {{"list", "cut.exe"}, 6, "truncated"},
      {{"verify", "cut.exe"}, 6, "truncated"},
      {{"extract", "cut.exe", "-C", "out"}, 6, "truncated"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(json(c.args).dump());
    const Result r = run(c.args);
    EXPECT_EQ(r.code, c.code) << r.err;
    EXPECT_NE((c.code == 0 ? r.out : r.err).find(c.says), std::string::npos) << r.out << r.err;
  }
}

// The uninstaller of a tree install records the folders it made: list names
// every kind an uninstaller records, as text and as JSON.
TEST_F(QavpackTest, UninstallerListsEveryKindOfItem) {
  using qav::ItemKind;
  qav::UninstallRecord record;
  record.installFolder = u"C:\\Program Files\\App\\";
  record.createdLevels = 1;
  record.perMachine = true;
  record.displayName = u"App";
  record.items = {{ItemKind::Folder, u"bin"},
                  {ItemKind::File, u"bin\\app.exe", 3, 130000000000000000},
                  {ItemKind::DesktopShortcut, u"App.lnk"},
                  {ItemKind::ProgramsShortcut, u"App.lnk"},
                  {ItemKind::StartupShortcut, u"App.lnk"},
                  {ItemKind::Component, u"bin\\a.dll"}};
  qav::StringOutStream out;
  ASSERT_TRUE(qav::writeUninstallRecord(out, record));
  spit(dir / "tree.exe", slurp(dir / "stub.exe").substr(0, qav::kArchiveOffset) + out.str());

  const Result text = run({"list", "tree.exe"});
  ASSERT_EQ(text.code, 0) << text.err;
  for (const char* line : {"folder: bin\n", "Desktop shortcut: App.lnk\n", "unregister: bin\\a.dll\n",
                           "bin\\app.exe\n"})
    EXPECT_NE(text.out.find(line), std::string::npos) << line << "\n" << text.out;
  const json j = listJson("tree.exe");
  std::vector<std::string> kinds;
  for (const json& item : j["items"]) kinds.push_back(item["kind"]);
  EXPECT_EQ(kinds, (std::vector<std::string>{"folder", "file", "Desktop shortcut", "Programs shortcut",
                                             "Startup shortcut", "unregister"}));
}

// A stub of 4.4.0.5 refuses a compressed container on the user's machine:
// qavpack will not make one behind it, whether --compress is asked for or the
// kind's default; stored, the old stub is fine. A stub that is not ours (the
// stand-in, without a version resource) is not second-guessed.
TEST_F(QavpackTest, CompressingBehindAStubTooOldToReadItIsRefused) {
  fs::copy_file(QAV_OLD_STUB, dir / "old.exe");
  struct Case {
    std::vector<std::string> args;
    int code;
    std::string output;
  } cases[] = {
      {{"-k", "self", "--stub", "old.exe"}, 8, "a_self.exe"},
      {{"--compress", "-k", "setup", "--stub", "old.exe"}, 8, "a_setup.exe"},
      {{"--store", "-k", "self", "--stub", "old.exe"}, 0, "b_self.exe"},
      {{"--compress", "-k", "self", "--stub", "stub.exe"}, 0, "c_self.exe"},
  };
  for (Case& c : cases) {
    SCOPED_TRACE(json(c.args).dump());
    c.args.insert(c.args.begin(), {"pack", "-q", "-o", c.output});
    c.args.push_back("src/app.exe");
    const Result r = run(c.args);
    EXPECT_EQ(r.code, c.code) << r.err;
    EXPECT_EQ(fs::exists(dir / c.output), c.code == 0);
    if (c.code != 0) {
      EXPECT_EQ(r.err, "qavpack: old.exe: this installer stub (4.4.0.5) predates compressed "
                       "containers and would refuse to install one; pack with --store, or use a "
                       "stub that reads them\n");
    }
  }
  EXPECT_EQ(slurp(dir / "b_self.exe").substr(0, qav::kArchiveOffset),
            slurp(dir / "old.exe").substr(0, qav::kArchiveOffset));
}

// Without --stub, the flat image goes in front of a flat container and the
// full one in front of a compressed one; the flat image named with --stub
// cannot read a compressed container, and the refusal names the one it needs.
// With the Windows build's images only.
TEST_F(QavpackTest, EachContainerGetsTheImageThatReadsIt) {
  if (!fs::exists(QAV_BUILT_STUB) || !fs::exists(QAV_BUILT_FULL_STUB))
    GTEST_SKIP() << "no Windows build of the stub images";
  const std::string flat = slurp(QAV_BUILT_STUB), full = slurp(QAV_BUILT_FULL_STUB);
  ASSERT_EQ(run({"pack", "-q", "--store", "-o", "flat_self.exe", "src/app.exe"}).code, 0);
  ASSERT_EQ(run({"pack", "-q", "-o", "packed_self.exe", "src/app.exe"}).code, 0);
  EXPECT_EQ(slurp(dir / "flat_self.exe").substr(0, flat.size() - 1), flat.substr(0, flat.size() - 1));
  EXPECT_EQ(slurp(dir / "packed_self.exe").substr(0, full.size() - 1), full.substr(0, full.size() - 1));
  for (const char* name : {"flat_self.exe", "packed_self.exe"}) {
    EXPECT_EQ(run({"verify", name}).code, 0) << name;
    EXPECT_EQ(run({"extract", "-q", name, "-C", std::string("out_") + name}).code, 0) << name;
    EXPECT_EQ(slurp(dir / ("out_" + std::string(name)) / "app.exe"), "MZ program bytes");
  }
  const Result r = run({"pack", "-q", "--compress", "-o", "refused_self.exe", "--stub",
                        QAV_BUILT_STUB, "src/app.exe"});
  EXPECT_EQ(r.code, 8);
  EXPECT_NE(r.err.find("qavstub_full.exe"), std::string::npos) << r.err;
  EXPECT_FALSE(fs::exists(dir / "refused_self.exe"));
}

// A package made by the programs of commit 1a4537b (compressed, behind that
// build's 114688-byte image) and the uninstaller its install left: read as
// they were then.
TEST_F(QavpackTest, PackagesAlreadyMadeStillListVerifyAndExtract) {
  fs::copy_file(QAV_OLD_SETUP, dir / "tool_setup.exe");
  fs::copy_file(QAV_OLD_UNINSTALLER, dir / "uninstaller.exe");
  Result r = run({"list", "tool_setup.exe"});
  ASSERT_EQ(r.code, 0) << r.err;
  EXPECT_NE(r.out.find("compressed (LZMA2)"), std::string::npos) << r.out;
  EXPECT_NE(r.out.find("readme.txt"), std::string::npos) << r.out;
  EXPECT_EQ(run({"verify", "tool_setup.exe"}).code, 0);
  ASSERT_EQ(run({"extract", "-q", "tool_setup.exe", "-C", "out"}).code, 0);
  EXPECT_EQ(slurp(dir / "out" / "app.exe"), "MZ a program of two words\r\n");
  EXPECT_EQ(fs::file_size(dir / "out" / "readme.txt"), 41u);
  r = run({"list", "uninstaller.exe"});
  ASSERT_EQ(r.code, 0) << r.err;
  EXPECT_NE(r.out.find("C:\\QAV Fixture\\Tool\\"), std::string::npos) << r.out;
  EXPECT_NE(r.out.find("readme.txt"), std::string::npos) << r.out;
  EXPECT_EQ(run({"verify", "uninstaller.exe"}).code, 0);
}

// The same files and settings give the same bytes; SOURCE_DATE_EPOCH caps
// the times, the access times included (reading the files moves those).
TEST_F(QavpackTest, SourceDateEpochMakesPackingReproducible) {
  const std::vector<std::string> args = {"pack", "-q", "-k", "setup", "--stub", "stub.exe", "-o",
                                         "a_setup.exe", "src"};
  ASSERT_EQ(run(args, "1700000000").code, 0);
  const std::string first = slurp(dir / "a_setup.exe");
  fs::rename(dir / "a_setup.exe", dir / "first.exe");
  slurp(dir / "src" / "readme.txt");  // moves its access time
  ASSERT_EQ(run(args, "1700000000").code, 0);
  EXPECT_EQ(slurp(dir / "a_setup.exe"), first);

  const json j = listJson("a_setup.exe");
  ASSERT_EQ(j["entries"].size(), 3u);
  EXPECT_EQ(j["entries"][0]["name"], "app.exe");  // a folder's files in name order
  for (const json& e : j["entries"]) {
    EXPECT_EQ(e["writeTime"], "2023-11-14T22:13:20Z");
    EXPECT_EQ(e["accessTime"], "2023-11-14T22:13:20Z");
  }
  EXPECT_EQ(run(args, "yesterday").code, 2);
}

// Extracting over existing files keeps them aside unless --overwrite, which
// replaces a symbolic link instead of writing through it.
TEST_F(QavpackTest, ExtractMovesAsideOrOverwrites) {
  ASSERT_EQ(run({"pack", "-q", "-o", "a.qav", "src/app.exe"}).code, 0);
  fs::create_directories(dir / "t");
  spit(dir / "t" / "app.exe", "old");
  spit(dir / "victim", "must stay");
  fs::create_directories(dir / "u");
  fs::create_symlink(dir / "victim", dir / "u" / "app.exe");

  Result r = run({"extract", "a.qav", "-C", "t"});
  EXPECT_EQ(r.code, 0) << r.err;
  EXPECT_NE(r.out.find("1 existing"), std::string::npos) << r.out;
  EXPECT_EQ(slurp(dir / "t" / "app.exe"), "MZ program bytes");
  EXPECT_EQ(slurp(dir / "t" / "app(old-1).exe"), "old");

  r = run({"extract", "a.qav", "-C", "t", "--overwrite", "-q"});
  EXPECT_EQ(r.code, 0) << r.err;
  EXPECT_EQ(tree(dir / "t").size(), 2u);

  r = run({"extract", "a.qav", "-C", "u", "--overwrite", "-q"});
  EXPECT_EQ(r.code, 0) << r.err;
  EXPECT_FALSE(fs::is_symlink(dir / "u" / "app.exe"));
  EXPECT_EQ(slurp(dir / "u" / "app.exe"), "MZ program bytes");
  EXPECT_EQ(slurp(dir / "victim"), "must stay");

  // A failure at the first entry (a folder holds its name) leaves the link
  // named like the second one where it was.
  ASSERT_EQ(run({"pack", "-q", "-o", "b.qav", "src/app.exe", "src/readme.txt"}).code, 0);
  fs::create_directories(dir / "v" / "app.exe");
  fs::create_symlink(dir / "victim", dir / "v" / "readme.txt");
  r = run({"extract", "b.qav", "-C", "v", "--overwrite", "-q"});
  EXPECT_EQ(r.code, 1) << r.err;
  EXPECT_TRUE(fs::is_symlink(dir / "v" / "readme.txt"));
  EXPECT_EQ(slurp(dir / "victim"), "must stay");
}

// Header texts reach a terminal with their control characters escaped.
TEST_F(QavpackTest, ListShowsControlCharactersEscaped) {
  const Result packed = run({"pack", "-q", "-k", "self", "--stub", "stub.exe", "-o", "c_self.exe",
                             "--post-command", "app.exe \x1B[2J\x07\rtxt.exe\x7F",
                             "src/app.exe"});
  ASSERT_EQ(packed.code, 0) << packed.err;
  const Result r = run({"list", "c_self.exe"});
  EXPECT_EQ(r.code, 0) << r.err;
  EXPECT_NE(r.out.find("post-extract command: app.exe \\x1B[2J\\x07\\x0Dtxt.exe\\x7F\n"),
            std::string::npos)
      << r.out;
  for (const char* raw : {"\x1B", "\x07", "\r", "\x7F"})
    EXPECT_EQ(r.out.find(raw), std::string::npos);
}

// Line and paragraph separators, direction controls and unpaired surrogates
// in header texts are escaped too: a YAML reader would start a new line at
// U+2028, and U+202E shows "invoice\u202Egpj.exe" as "invoiceexe.jpg". JSON
// keeps the text, with those written as \uXXXX (an unpaired surrogate, which
// UTF-8 cannot carry, as U+FFFD).
TEST_F(QavpackTest, ListAndManifestEscapeSeparatorsAndDirectionControls) {
  const struct {
    char16_t unit;
    const char* shown;
  } cases[] = {
      {u'\u2028', "\\u{2028}"}, {u'\u2029', "\\u{2029}"}, {u'\u0085', "\\x85"},
      {u'\u200E', "\\u{200E}"}, {u'\u200F', "\\u{200F}"}, {u'\u202A', "\\u{202A}"},
      {u'\u202B', "\\u{202B}"}, {u'\u202C', "\\u{202C}"}, {u'\u202D', "\\u{202D}"},
      {u'\u202E', "\\u{202E}"}, {u'\u2066', "\\u{2066}"}, {u'\u2067', "\\u{2067}"},
      {u'\u2068', "\\u{2068}"}, {u'\u2069', "\\u{2069}"}, {u'\u061C', "\\u{61C}"},
      {u'\xD800', "\\u{D800}"}, {u'\xDFFF', "\\u{DFFF}"},
  };
  std::u16string text = u"[";
  std::string expected = "[";
  for (const auto& c : cases) {
    text += c.unit;
    text += u'|';
    expected += std::string(c.shown) + "|";
  }
  text += u"\U0001F600]";  // a pair is a character, shown as it is
  expected += "\U0001F600]";

  const std::u16string program = u"invoice\u202Egpj.exe";
  qav::ArchiveHeader h;
  h.magic = u"QAV";
  h.outputKind = qav::kInstallPackage;
  h.mainProgram = program;
  h.installUnderProgramFiles = true;
  h.installFolderName = u"Acme\u2028Tool";
  h.postCommand = text;
  ASSERT_TRUE(qav::appendEntry(h.entries, program, 1, 0, 0).ok());
  qav::StringOutStream out;
  ASSERT_TRUE(qav::writeHeader(out, h).ok());
  spit(dir / "odd_setup.exe", slurp(dir / "stub.exe").substr(0, qav::kArchiveOffset) + out.str() + "x");

  const Result list = run({"list", "odd_setup.exe"});
  ASSERT_EQ(list.code, 0) << list.err;
  for (const std::string& line : {"post-extract command: " + expected + "\n",
                                 std::string("main program: invoice\\u{202E}gpj.exe\n"),
                                 std::string("folder Acme\\u{2028}Tool\n")})
    EXPECT_NE(list.out.find(line), std::string::npos) << line << "\n" << list.out;

  const Result listed = run({"list", "--json", "odd_setup.exe"});
  ASSERT_EQ(listed.code, 0) << listed.err;
  const json j = json::parse(listed.out);
  EXPECT_EQ(j["settings"]["installFolderName"], "Acme\u2028Tool");
  EXPECT_EQ(j["entries"][0]["name"], "invoice\u202Egpj.exe");
  EXPECT_NE(listed.out.find("invoice\\u202egpj.exe"), std::string::npos) << listed.out;

  const Result manifest = run({"manifest", "odd_setup.exe"});
  ASSERT_EQ(manifest.code, 0) << manifest.err;
  EXPECT_NE(manifest.out.find("Acme\\u{2028}Tool"), std::string::npos) << manifest.out;

  for (const std::string* shown : {&list.out, &listed.out, &manifest.out})
    for (const auto& c : cases)
      EXPECT_EQ(shown->find(qav::toUtf8(std::u16string(1, c.unit))), std::string::npos)
          << static_cast<int>(c.unit) << "\n" << *shown;
}

// Readers refuse what no packer of ours writes, with their exit codes and
// before writing anything: a table whose sizes pass the format's limit, and
// data coded with a filter the packers never use (which the stub's decoder
// could not decode either).
TEST_F(QavpackTest, ReadersRefuseTablesPastTheLimitAndForeignCodings) {
  ASSERT_EQ(run({"pack", "-q", "--compress", "-o", "z.qav", "src/app.exe", "src/readme.txt"}).code, 0);
  const std::string z = slurp(dir / "z.qav");
  qav::MemoryInStream in(z);
  qav::ArchiveHeader h;
  ASSERT_TRUE(qav::readHeader(in, h).ok());
  const size_t data = static_cast<size_t>(in.position());
  // app.exe announced as 4 GiB - 1, so readme.txt starts past 2 GiB; the
  // header's check is put right, so that only the limit can tell.
  std::string huge = z.substr(0, data);
  huge.replace(huge.find("app.exe") + 7 + 4, 4, "\xFF\xFF\xFF\xFF");
  const uint32_t crc = lzma_crc32(reinterpret_cast<const uint8_t*>(huge.data()), data - 4, 0);
  for (size_t i = 0; i < 4; ++i) huge[data - 4 + i] = static_cast<char>(crc >> (8 * i));
  spit(dir / "huge.qav", huge + z.substr(data));
  // The same files, coded with the x86 filter before LZMA2.
  const std::string all = slurp(dir / "src" / "app.exe") + slurp(dir / "src" / "readme.txt");
  spit(dir / "x86.qav", z.substr(0, data) + qav::testdata::xzStream(all, LZMA_FILTER_X86));

  struct Case {
    std::vector<std::string> args;
    int code;
    std::string says;
  } cases[] = {
      {{"list", "huge.qav"}, 5, "readme.txt"},
      {{"verify", "huge.qav"}, 5, "readme.txt"},
      {{"extract", "huge.qav", "-C", "huge"}, 5, "readme.txt"},
      {{"verify", "x86.qav"}, 4, "coding this version does not know"},
      {{"extract", "x86.qav", "-C", "x86"}, 4, "coding this version does not know"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(json(c.args).dump());
    const Result r = run(c.args);
    EXPECT_EQ(r.code, c.code) << r.err;
    EXPECT_NE(r.err.find(c.says), std::string::npos) << r.err;
  }
  EXPECT_FALSE(fs::exists(dir / "huge"));
  EXPECT_TRUE(!fs::exists(dir / "x86") || fs::is_empty(dir / "x86"));
}

// What sha256sum says of the file, upper case as winget manifests write it.
std::string sha256sum(const fs::path& file) {
  std::string line(64, '\0');
  FILE* p = popen(("sha256sum '" + file.string() + "'").c_str(), "r");
  if (!p) return "";
  const size_t got = fread(line.data(), 1, line.size(), p);
  pclose(p);
  line.resize(got);
  for (char& c : line) c = static_cast<char>(toupper(static_cast<unsigned char>(c)));
  return line;
}

// The manifest of an install package: the digest of its bytes as sha256sum
// has it, the installer's switches and codes, and the Uninstall key name the
// installer writes for the folder it goes to.
TEST_F(QavpackTest, ManifestDescribesAnInstallPackage) {
  ASSERT_EQ(run({"pack", "-q", "-o", "acme_setup.exe", "--stub", "stub.exe", "--install-folder",
                 "Acme\\Tool", "src/app.exe", "src/readme.txt"})
                .code,
            0);
  const std::string sha = sha256sum(dir / "acme_setup.exe");
  ASSERT_EQ(sha.size(), 64u);
  const std::string key = qav::toUtf8(qav::uninstallKeyName(u"C:\\Program Files\\Acme\\Tool\\"));
  const Result r = run({"manifest", "acme_setup.exe", "--id", "Acme.Tool", "--version", "1.2.0",
                        "--url", "https://example.org/acme_setup.exe"});
  ASSERT_EQ(r.code, 0) << r.err;
  EXPECT_EQ(r.out, "# winget installer manifest of acme_setup.exe, printed by qavpack " QAV_VERSION_TEXT
                   "\n"
                   "# ProductCode: the Uninstall entry it writes for C:\\Program Files\\Acme\\Tool\\\n"
                   "# (another program-files folder or /D= gives the entry another name)\n"
                   "PackageIdentifier: 'Acme.Tool'\n"
                   "PackageVersion: '1.2.0'\n"
                   "InstallerType: exe\n"
                   "Scope: machine\n"
                   "InstallModes:\n- interactive\n- silent\n- silentWithProgress\n"
                   "InstallerSwitches:\n"
                   "  Silent: /S\n"
                   "  SilentWithProgress: /P\n"
                   "  InstallLocation: '/D=\"<INSTALLPATH>\"'\n"
                   "  Log: '/LOG=\"<LOGPATH>\"'\n"
                   "ExpectedReturnCodes:\n"
                   "- InstallerReturnCode: 1602\n  ReturnResponse: cancelledByUser\n"
                   "- InstallerReturnCode: 1618\n  ReturnResponse: installInProgress\n"
                   "- InstallerReturnCode: 1639\n  ReturnResponse: invalidParameter\n"
                   "UpgradeBehavior: install\n"
                   "ProductCode: " + key + "\n"
                   "Installers:\n- Architecture: x64\n"
                   "  InstallerUrl: 'https://example.org/acme_setup.exe'\n"
                   "  InstallerSha256: " + sha + "\n"
                   "ManifestType: installer\nManifestVersion: 1.6.0\n");
}

// Without a program-files folder the entry's name depends on where the
// installer runs: no ProductCode. What is not an install package is refused.
TEST_F(QavpackTest, ManifestCasesAndRefusals) {
  ASSERT_EQ(run({"pack", "-q", "-o", "here_setup.exe", "--stub", "stub.exe", "--current-folder",
                 "src/app.exe"}).code, 0);
  ASSERT_EQ(run({"pack", "-q", "-o", "x_self.exe", "--stub", "stub.exe", "src/app.exe"}).code, 0);
  ASSERT_EQ(run({"pack", "-q", "-o", "x.qav", "src/app.exe"}).code, 0);
  struct Case {
    std::vector<std::string> args;
    int code;
    std::vector<std::string> says, lacks;
  } cases[] = {
      {{"here_setup.exe", "--id", "O'Brien.Here"}, 0,
       {"Scope: user\n", "PackageIdentifier: 'O''Brien.Here'\n", "PackageVersion: '<version>'\n",
        "InstallerUrl: '<URL of here_setup.exe>'\n", "beside itself"},
       {"ProductCode:"}},
      {{"x_self.exe"}, 2, {"not an install package"}, {}},
      {{"x.qav"}, 2, {"not an install package"}, {}},
      {{"none_setup.exe"}, 3, {"no such file"}, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.args[0]);
    std::vector<std::string> args = c.args;
    args.insert(args.begin(), "manifest");
    const Result r = run(args);
    EXPECT_EQ(r.code, c.code) << r.err;
    for (const std::string& s : c.says) EXPECT_NE((r.out + r.err).find(s), std::string::npos) << r.out << r.err;
    for (const std::string& s : c.lacks) EXPECT_EQ(r.out.find(s), std::string::npos) << r.out;
  }
}

// Each command explains itself and lists the exit codes.
TEST_F(QavpackTest, HelpOfEachCommandListsTheExitCodes) {
  for (const char* command : {"pack", "list", "extract", "verify", "manifest"}) {
    const Result r = run({command, "--help"});
    EXPECT_EQ(r.code, 0) << command;
    EXPECT_NE(r.out.find(command), std::string::npos) << r.out;
    EXPECT_NE(r.out.find("6  truncated"), std::string::npos) << r.out;
  }
  EXPECT_EQ(run({}).code, 2);
}

// ---- folder trees ----------------------------------------------------------------------

// A folder or a file of a tree ("/" between parts), in the order the packer
// takes them: by name code unit per folder, a folder before what it holds.
struct TreeItem {
  std::string path;
  bool folder;
  std::string bytes;
};

const std::vector<TreeItem> kTree = {
    {"a", true, ""},
    {"a/deeper", true, ""},
    {"a/deeper/empty too", true, ""},
    {"a/Readme.txt", false, "lower case"},  // one name to Windows with b/README.txt, in another folder
    {"b", true, ""},
    {"b/README.txt", false, "UPPER CASE"},
    {"bin", true, ""},
    {"bin/app.exe", false, "MZ program"},
    {"emoji 😀", true, ""},
    {"emoji 😀/🎉.txt", false, std::string(600000, 'p')},  // two chunks
    {"empty", true, ""},
    {"top.dat", false, ""},
    {"Ελληνικά", true, ""},
    {"Ελληνικά/αρχείο.txt", false, "ελληνικά"},
    {"日本語", true, ""},
    {"日本語/ファイル.txt", false, "日本語の文"},
    {"한국어", true, ""},
    {"한국어/파일.txt", false, "한국어 문장"},
};

// Made in reverse, so that no listing order of the system's can pass for the packer's.
void makeTree(const fs::path& root) {
  for (auto it = kTree.rbegin(); it != kTree.rend(); ++it) {
    fs::create_directories(root / (it->folder ? it->path : fs::path(it->path).parent_path().string()));
    if (!it->folder) spit(root / it->path, it->bytes);
  }
}

// Every folder and file under a folder: relative path -> bytes ("/" for a folder).
std::map<std::string, std::string> treeOf(const fs::path& root) {
  std::map<std::string, std::string> items;
  for (const auto& e : fs::recursive_directory_iterator(root))
    items[fs::relative(e.path(), root).string()] = e.is_directory() ? "/" : slurp(e.path());
  return items;
}

// pack DIR takes the whole tree, empty folders too, in one order whatever the
// kind; list shows the paths, verify checks it, extract makes the same tree.
TEST_F(QavpackTest, TreesPackListVerifyAndExtract) {
  makeTree(dir / "tree");
  std::map<std::string, std::string> expected;
  for (const TreeItem& i : kTree) expected[i.path] = i.folder ? "/" : i.bytes;
  ASSERT_EQ(treeOf(dir / "tree"), expected);
  const std::vector<std::vector<std::string>> cases = {
      {"--store", "-o", "s.qav"},
      {"--compress", "-o", "c.qav"},
      {"-k", "setup", "--stub", "stub.exe", "--main", "bin/app.exe", "--icon", "bin\\app.exe",
       "-o", "t_setup.exe"},
  };
  for (const auto& options : cases) {
    const std::string archive = options.back();
    SCOPED_TRACE(archive);
    std::vector<std::string> args = {"pack", "-q", "tree"};
    args.insert(args.end(), options.begin(), options.end());
    const Result packed = run(args);
    ASSERT_EQ(packed.code, 0) << packed.err;

    const json j = listJson(archive);
    ASSERT_EQ(j["entries"].size(), kTree.size());
    for (size_t i = 0; i < kTree.size(); ++i) {
      std::string path = kTree[i].path;
      std::replace(path.begin(), path.end(), '/', '\\');
      EXPECT_EQ(j["entries"][i]["path"], path);
      EXPECT_EQ(j["entries"][i]["folder"], kTree[i].folder);
      EXPECT_EQ(j["entries"][i]["size"], kTree[i].bytes.size());
    }
    if (archive == "t_setup.exe") {
      EXPECT_EQ(j["settings"]["mainProgram"], "bin\\app.exe");
      EXPECT_EQ(j["settings"]["shortcutIcon"], "bin\\app.exe");
    }
    const Result text = run({"list", archive});
    EXPECT_NE(text.out.find("  日本語\\\n"), std::string::npos) << text.out;
    EXPECT_NE(text.out.find("  日本語\\ファイル.txt\n"), std::string::npos) << text.out;
    EXPECT_NE(text.out.find("8 file(s) in 10 folder(s)"), std::string::npos) << text.out;
    const Result verified = run({"verify", archive});
    EXPECT_EQ(verified.code, 0) << verified.err;

    const fs::path out = dir / ("out_" + archive);
    const Result extracted = run({"extract", "-q", archive, "-C", out.string()});
    ASSERT_EQ(extracted.code, 0) << extracted.err;
    EXPECT_EQ(treeOf(out), expected);
    EXPECT_EQ(writeTime(out / "日本語/ファイル.txt"), writeTime(dir / "tree/日本語/ファイル.txt"));
  }
}

// The window's walk (tree_walk.h) over a folder, as qav.exe calls it for one
// folder sent to it, with a lister over std::filesystem.
class TestLister final : public qav::FolderLister {
 public:
  bool list(const std::u16string& folder, std::vector<qav::FolderItem>& items) override {
    std::string path = qav::toUtf8(folder);
    std::replace(path.begin(), path.end(), '\\', '/');
    for (const auto& e : fs::directory_iterator(path)) {
      qav::FolderItem item{qav::fromUtf8(e.path().filename().string())};
      item.kind = e.is_symlink() ? qav::PathKind::Link
                  : e.is_directory() ? qav::PathKind::Folder
                                     : qav::PathKind::File;
      if (item.kind == qav::PathKind::File) item.size = e.file_size();
      items.push_back(item);
    }
    return true;
  }
};

// qav.exe and qavpack make the same bytes of one folder: the names of a
// folder in the order Windows sorts them, whatever their letter case (qavpack
// sorted by code unit: "B.txt" before "a.txt").
TEST_F(QavpackTest, WindowAndQavpackPackAFolderInOneOrder) {
  for (const char* name : {"B.txt", "a.txt", "_c.txt", "Sub/z.txt", "Sub/Y.txt", "Sub/sub/x", "ä.txt", "Z.txt"}) {
    fs::create_directories((dir / "mixed" / name).parent_path());
    spit(dir / "mixed" / name, name);
  }
  const std::string epoch = "1000000000";  // caps every time: both sides the same
  const uint64_t cap = (1000000000ull + 11644473600ull) * 10000000ull;
  const Result packed = run({"pack", "-q", "--store", "-o", "q.qav", "mixed"}, epoch);
  ASSERT_EQ(packed.code, 0) << packed.err;
  const std::string bytes = slurp(dir / "q.qav");

  TestLister lister;
  std::vector<qav::ArchiveEntry> entries;
  ASSERT_TRUE(qav::appendTree(lister, qav::fromUtf8((dir / "mixed").string() + "/"), u"", entries).ok());
  qav::MemoryInStream in(bytes);
  qav::ArchiveHeader h;
  ASSERT_TRUE(qav::readHeader(in, h).ok());
  std::string data;
  for (qav::ArchiveEntry& e : entries) {
    if (!e.folder) {
      e.accessTime = e.writeTime = cap;
      std::string path = qav::toUtf8(e.name);
      std::replace(path.begin(), path.end(), '\\', '/');
      data += slurp(dir / "mixed" / path);
    }
  }
  h.entries = entries;
  qav::StringOutStream out;
  ASSERT_TRUE(qav::writeHeader(out, h).ok());
  EXPECT_EQ(out.str() + data, bytes);
  std::vector<std::string> order;
  for (const qav::ArchiveEntry& e : entries) order.push_back(qav::toUtf8(e.name));
  EXPECT_EQ(order, (std::vector<std::string>{"a.txt", "B.txt", "Sub", "Sub\\sub", "Sub\\sub\\x",
                                             "Sub\\Y.txt", "Sub\\z.txt", "Z.txt", "_c.txt", "ä.txt"}));
}

// A folder alone is packed beside itself under its own name, as the window
// proposes it: packing it again, or into another kind, never takes in the
// last archive (it once went into the folder, named after its first file).
TEST_F(QavpackTest, FolderIsPackedBesideItselfUnderItsName) {
  const struct {
    std::vector<std::string> args;
    const char* output;  // under dir
  } cases[] = {
      {{"src"}, "src_qav.qav"},
      {{"-k", "setup", "--stub", "stub.exe", "src"}, "src_setup.exe"},
      {{"src/"}, "src_qav.qav"},
      {{"--kind", "self", "--stub", "stub.exe", "src/."}, "src_self.exe"},
      {{"src/app.exe", "src/readme.txt"}, "src/app_qav.qav"},  // files: in their folder, as before
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(json(c.args).dump());
    std::vector<std::string> args = {"pack", "-q"};
    args.insert(args.end(), c.args.begin(), c.args.end());
    const Result r = run(args);
    ASSERT_EQ(r.code, 0) << r.err;
    EXPECT_TRUE(fs::exists(dir / c.output));
    EXPECT_EQ(listJson(c.output)["entries"].size(), c.args.back() == "src/readme.txt" ? 2u : 3u);
    fs::remove(dir / "src" / "app_qav.qav");
    EXPECT_EQ(tree(dir / "src").size(), 3u) << "nothing was written into the folder";
  }
}

// A folder of files alone is the flat container it always was: the bytes the
// packer wrote before trees, recorded from that build.
TEST_F(QavpackTest, FlatFolderKeepsItsBytes) {
  spit(dir / "src" / "說明.txt", "中文內容");
  const struct {
    const char* option;
    size_t size;
    const char* sha256;
  } cases[] = {
      {"--store", 600243, "6BBD137763C29A43B3B393BC7D92DDF7BFD1202FBD4C497C11235E9133DE90F6"},
      {"--compress", 478, "B9DA552FB944AF52716C892D605212AF3181E6A0CF0687BAD10CFF07FE403BF8"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.option);
    ASSERT_EQ(run({"pack", "-q", c.option, "-o", "flat.qav", "src"}, "1000000000").code, 0);
    EXPECT_EQ(fs::file_size(dir / "flat.qav"), c.size);
    EXPECT_EQ(sha256sum(dir / "flat.qav"), c.sha256);
  }
}

// A symbolic link anywhere in what is packed is refused by name, never
// followed: a link to a file outside the folder was packed as that file.
TEST_F(QavpackTest, LinksInTheSourceAreRefused) {
  spit(dir / "secret", "outside the tree");
  fs::create_directories(dir / "elsewhere");
  const struct {
    const char* link;    // under dir
    const char* target;  // what it points to, under dir
    const char* packed;  // the argument
  } cases[] = {
      {"t1/outside.txt", "secret", "t1"},
      {"t2/sub/deeper/elsewhere", "elsewhere", "t2"},
      {"t3/gone", "nothing there", "t3"},
      {"t4", "src", "t4"},
      {"t5/a.txt", "secret", "t5/a.txt"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.link);
    const fs::path link = dir / c.link;
    fs::create_directories(link.parent_path());
    spit(link.parent_path() / "plain.txt", "a file beside it");
    fs::create_symlink(dir / c.target, link);
    const Result r = run({"pack", "-q", "-o", "out.qav", c.packed});
    EXPECT_EQ(r.code, 2);
    EXPECT_NE(r.err.find(std::string(c.link) + ": a symbolic link"), std::string::npos) << r.err;
    EXPECT_FALSE(fs::exists(dir / "out.qav"));
    fs::remove(dir / "out.qav");
  }
}

// The header's check put right after a change to its table, so that only the
// table's rules can refuse it (a stored container of one 1-byte file).
std::string withCheckFixed(std::string archive) {
  const size_t end = archive.size() - 1 - 4;
  const uint32_t crc = lzma_crc32(reinterpret_cast<const uint8_t*>(archive.data()), end, 0);
  for (size_t i = 0; i < 4; ++i) archive[end + i] = static_cast<char>(crc >> (8 * i));
  return archive;
}

// Tables no packer writes are refused before anything is written: paths
// leaving the target, a file whose folder is not in the table; and a link
// standing in the target where a folder goes is not written through.
TEST_F(QavpackTest, ExtractRefusesHostileTreesBeforeWriting) {
  fs::create_directories(dir / "t" / "aa");
  spit(dir / "t" / "aa" / "b.txt", "x");
  ASSERT_EQ(run({"pack", "-q", "--store", "-o", "t.qav", "t"}).code, 0);
  const std::string good = slurp(dir / "t.qav");
  const std::string aa("a\0a\0", 4);
  ASSERT_NE(good.find(aa), std::string::npos);
  const struct {
    const char* name;
    std::string replacement;  // of the first "aa" (the folder), or of both
    bool both;
  } cases[] = {
      {"dotdot", std::string(".\0.\0", 4), true},
      {"drive", std::string("C\0:\0", 4), true},
      {"orphan", std::string("a\0c\0", 4), false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    std::string bad = good;
    for (size_t at = bad.find(aa); at != std::string::npos; at = c.both ? bad.find(aa, at) : std::string::npos)
      bad.replace(at, 4, c.replacement);
    spit(dir / "bad.qav", withCheckFixed(bad));
    for (const std::vector<std::string>& args :
         {std::vector<std::string>{"list", "bad.qav"}, {"verify", "bad.qav"},
          {"extract", "bad.qav", "-C", "out"}}) {
      const Result r = run(args);
      EXPECT_EQ(r.code, 5) << args[0] << ": " << r.err;
    }
    EXPECT_FALSE(fs::exists(dir / "out"));
    EXPECT_FALSE(fs::exists(dir / "b.txt"));
  }

  // aa in the target is a link to a folder outside it.
  fs::create_directories(dir / "victim");
  fs::create_directories(dir / "linked");
  fs::create_symlink(dir / "victim", dir / "linked" / "aa");
  for (const char* mode : {"", "--overwrite"}) {
    std::vector<std::string> args = {"extract", "-q", "t.qav", "-C", "linked"};
    if (*mode) args.push_back(mode);
    const Result r = run(args);
    EXPECT_NE(r.code, 0) << mode;
    EXPECT_NE(r.err.find("aa"), std::string::npos) << r.err;
    EXPECT_TRUE(fs::is_empty(dir / "victim")) << mode;
  }
}

}  // namespace
