// The registry helper, the settings store and the file-type association, read
// back with the plain registry functions.
#include <windows.h>

#include <gtest/gtest.h>

#include "helpers_util.h"
#include "registry_win.h"
#include "settings_win.h"
#include "shell_win.h"

namespace {

using namespace helpers_test;
using namespace qav::win;

// The registry's string value at root\key (nullptr name = default value);
// `found` false when missing.
std::u16string regString(HKEY root, const std::u16string& key, const wchar_t* name,
                         bool* found = nullptr) {
  // The buffer holds 1024 UTF-16 units, 2048 bytes. RRF_RT_REG_SZ makes a value of any other type
  // fail, as does one too long for the buffer, so both read as not found and return "".
  wchar_t buf[1024] = {};
  // RegGetValueW takes the size in bytes, not characters, so sizeof is the right measure here.
  DWORD size = sizeof buf;
  LSTATUS rc = RegGetValueW(root, W(key), name, RRF_RT_REG_SZ, nullptr, buf, &size);
  if (found) *found = rc == ERROR_SUCCESS;
  return rc == ERROR_SUCCESS ? U(buf) : u"";
}

// The name of root's sub-key as stored, letter case included (lookups ignore
// case, so only an enumeration shows it); "" when there is none.
std::u16string storedKeyName(HKEY root, const std::u16string& name) {
  // Both sides are lowered because the match has to ignore case, while the name returned keeps the
  // case as stored.
  const std::u16string wanted = qav::win::lowerCase(name);
  wchar_t buf[256];
  for (DWORD i = 0;; ++i) {
    // The size is reset on each pass because RegEnumKeyExW overwrites it with the length of the
    // name it returned. A name too long for 256 units fails with a code other than success and is
    // skipped.
    DWORD size = 256;
    LSTATUS rc = RegEnumKeyExW(root, i, buf, &size, nullptr, nullptr, nullptr, nullptr);
    if (rc == ERROR_NO_MORE_ITEMS) return u"";
    if (rc == ERROR_SUCCESS && qav::win::lowerCase(U(buf)) == wanted) return U(buf);
  }
}

TEST(RegKey, ReadsOnlyTheTypeAskedForAndDeletesWholeTrees) {
  const std::u16string base = u"Software\\QAVTest\\RegKey";
  // This clears what an earlier run left behind. The result is ignored because the key may not
  // exist.
  deleteTree(HKEY_CURRENT_USER, base);
  {
    // The writing key goes out of scope at the end of this block, before the same path is opened
    // again with query access only.
    RegKey key;
    // The base does not exist yet, so this succeeds only if create makes the levels A and B in one
    // call.
    ASSERT_EQ(key.create(HKEY_CURRENT_USER, base + u"\\A\\B", KEY_SET_VALUE), ERROR_SUCCESS);
    ASSERT_EQ(key.writeNumber(u"n", 7), ERROR_SUCCESS);
    ASSERT_EQ(key.writeString(u"s", u"集裝"), ERROR_SUCCESS);
    // An empty name writes the key's default value, which is read back as such below.
    ASSERT_EQ(key.writeString(u"", u"default"), ERROR_SUCCESS);
  }
  RegKey key;
  ASSERT_EQ(key.open(HKEY_CURRENT_USER, base + u"\\A\\B", KEY_QUERY_VALUE), ERROR_SUCCESS);
  EXPECT_EQ(key.readNumber(u"n"), std::optional<uint32_t>(7));
  EXPECT_EQ(key.readString(u"s"), std::optional<std::u16string>(u"集裝"));
  EXPECT_EQ(key.readString(u""), std::optional<std::u16string>(u"default"));
  // A value of the wrong type gives an empty optional rather than a conversion.
  EXPECT_FALSE(key.readNumber(u"s"));
  EXPECT_FALSE(key.readString(u"n"));
  EXPECT_FALSE(key.readString(u"missing"));
  DWORD type = 0;
  std::vector<uint8_t> data;
  EXPECT_TRUE(key.readRaw(u"n", type, data, 4));
  EXPECT_EQ(type, static_cast<DWORD>(REG_DWORD));
  // "集裝" stored as REG_SZ is two units plus the terminator, 6 bytes, which is more than the 4-byte
  // limit.
  EXPECT_FALSE(key.readRaw(u"s", type, data, 4));  // longer than the caller takes
  key.close();

  // The root is never emptied; the tree goes whole, once.
  EXPECT_EQ(deleteTree(HKEY_CURRENT_USER, u""), ERROR_INVALID_PARAMETER);
  // A lone backslash is refused just as the empty path is.
  EXPECT_EQ(deleteTree(HKEY_CURRENT_USER, u"\\"), ERROR_INVALID_PARAMETER);
  EXPECT_EQ(deleteTree(HKEY_CURRENT_USER, base), ERROR_SUCCESS);
  EXPECT_NE(key.open(HKEY_CURRENT_USER, base, KEY_QUERY_VALUE), ERROR_SUCCESS);
  // A second delete reports the key as missing instead of succeeding silently.
  EXPECT_EQ(deleteTree(HKEY_CURRENT_USER, base), ERROR_FILE_NOT_FOUND);
  // The parent stays, so only the named key and everything below it were removed.
  EXPECT_EQ(key.open(HKEY_CURRENT_USER, u"Software\\QAVTest", KEY_QUERY_VALUE), ERROR_SUCCESS);
}

class Settings : public ::testing::Test {
 protected:
  // The name is reset before ProgramSettingsKey is called, so the key deleted is the default one.
  // Cleaning in both SetUp and TearDown lets each test start empty and leave nothing behind.
  void SetUp() override {
    SetSettingsProgramName(u"");
    RegDeleteTreeW(HKEY_CURRENT_USER, W(ProgramSettingsKey()));
  }
  void TearDown() override {
    SetSettingsProgramName(u"");
    RegDeleteTreeW(HKEY_CURRENT_USER, W(ProgramSettingsKey()));
  }
};

TEST_F(Settings, LiveUnderTheExecutablesBaseNameOneValuePerKey) {
  // With no name set, the key is the executable's base name under Software\QAV.
  EXPECT_EQ(ProgramSettingsKey(), u"Software\\QAV\\win_helpers_tests");
  ASSERT_TRUE(SaveProgramSetting(u"程式參數", u"InstallPath", u"公司名稱\\產品名稱"));
  bool found = false;
  // This reads with the plain API, so it checks that the section is a sub-key and the key is its
  // value name.
  EXPECT_EQ(regString(HKEY_CURRENT_USER, u"Software\\QAV\\win_helpers_tests\\程式參數",
                      L"InstallPath", &found),
            u"公司名稱\\產品名稱");
  EXPECT_TRUE(found);
}

TEST_F(Settings, RoundTripAndDefaults) {
  ASSERT_TRUE(SaveProgramSetting(u"程式參數", u"RGB", u"F0FFE0"));
  ASSERT_TRUE(SaveProgramSetting(u"Dialog", u"打包資料夾", u"C:\\資料\\"));
  // The stored empty string is later answered with the fallback, so an empty value counts as
  // absent.
  ASSERT_TRUE(SaveProgramSetting(u"程式參數", u"InstallPath", u""));
  // A long value: the reader must not cut it at some buffer size.
  const std::u16string longValue(3000, u'長');
  // 3000 units plus the terminator are 6002 bytes, far more than a fixed 1024-unit buffer holds.
  ASSERT_TRUE(SaveProgramSetting(u"Dialog", u"解包資料夾", longValue));

  const struct {
    const char16_t *section, *key, *fallback;
    std::u16string expected;
  } cases[] = {
      {u"程式參數", u"RGB", u"FFFFFF", u"F0FFE0"},
      {u"Dialog", u"打包資料夾", u"", u"C:\\資料\\"},
      {u"Dialog", u"解包資料夾", u"", longValue},
      {u"程式參數", u"InstallPath", u"公司名稱\\產品名稱", u"公司名稱\\產品名稱"},  // empty
      {u"程式參數", u"AutoDetectVer", u"0", u"0"},                                // missing key
      {u"沒有這節", u"RGB", u"預設", u"預設"},                                    // missing section
  };
  for (const auto& c : cases)
    EXPECT_EQ(GetProgramSetting(c.section, c.key, c.fallback), c.expected)
        << narrow(c.section) << "/" << narrow(c.key);

  // Saving again replaces the value.
  ASSERT_TRUE(SaveProgramSetting(u"程式參數", u"RGB", u"0A0B0C"));
  EXPECT_EQ(GetProgramSetting(u"程式參數", u"RGB", u""), u"0A0B0C");
}

TEST_F(Settings, ProgramNameCanBeChosen) {
  SetSettingsProgramName(u"qav_settings_probe");
  // The fixture cleans only the default key, so the probe key is cleared here by hand.
  RegDeleteTreeW(HKEY_CURRENT_USER, L"Software\\QAV\\qav_settings_probe");
  ASSERT_TRUE(SaveProgramSetting(u"程式參數", u"RGB", u"123456"));
  EXPECT_EQ(regString(HKEY_CURRENT_USER, u"Software\\QAV\\qav_settings_probe\\程式參數", L"RGB"),
            u"123456");
  SetSettingsProgramName(u"");
  // Once the name is reset, lookups go back to the default key, where nothing was saved.
  EXPECT_EQ(GetProgramSetting(u"程式參數", u"RGB", u"none"), u"none");
  RegDeleteTreeW(HKEY_CURRENT_USER, L"Software\\QAV\\qav_settings_probe");
}

// The association keys are the system's own: what the test writes is put back
// afterwards, so a real registration of the program survives the test.
class Association : public ::testing::Test {
 protected:
  static constexpr const char16_t* kKeys[] = {u"zo7_App_QAV", u"zo7_App_QAV\\DefaultIcon",
                                               u"zo7_App_QAV\\shell\\open\\command"};
  void SetUp() override {
    // had_[i] is false when the key or its default value is missing; saved_ and had_ share kKeys'
    // indices.
    for (size_t i = 0; i < 3; ++i) saved_[i] = regString(HKEY_CLASSES_ROOT, kKeys[i], nullptr, &had_[i]);
  }
  void TearDown() override {
    RegDeleteTreeW(HKEY_CLASSES_ROOT, L".qav_test");
    RegDeleteTreeW(HKEY_CLASSES_ROOT, L".qavtest2");
    // If the program key did not exist before, the whole tree the test made is removed and nothing
    // is restored.
    if (!had_[0]) {
      RegDeleteTreeW(HKEY_CLASSES_ROOT, L"zo7_App_QAV");
      return;
    }
    for (size_t i = 0; i < 3; ++i) {
      if (!had_[i]) continue;
      HKEY h;
      if (RegCreateKeyExW(HKEY_CLASSES_ROOT, W(kKeys[i]), 0, nullptr, 0, KEY_SET_VALUE, nullptr,
                          &h, nullptr) == ERROR_SUCCESS) {
        RegSetValueExW(h, nullptr, 0, REG_SZ, reinterpret_cast<const BYTE*>(saved_[i].c_str()),
                       static_cast<DWORD>((saved_[i].size() + 1) * 2));
        RegCloseKey(h);
      }
    }
  }
  std::u16string saved_[3];
  bool had_[3] = {};
};

TEST_F(Association, KeysAsTheShellReadsThem) {
  const struct {
    const char16_t *program, *extension, *extensionKey;
  } cases[] = {
      {u"C:\\Tools\\qav.exe", u".QAV_TEST", u".qav_test"},  // registered in lower case
      {u"D:\\集裝檔 工具\\qav.exe", u".qavtest2", u".qavtest2"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(narrow(c.program));
    ASSERT_TRUE(RegisterFileType(c.program, c.extension));
    const std::u16string quoted = u"\"" + std::u16string(c.program) + u"\"";
    bool found = false;
    EXPECT_EQ(storedKeyName(HKEY_CLASSES_ROOT, c.extensionKey), c.extensionKey);
    EXPECT_EQ(regString(HKEY_CLASSES_ROOT, c.extensionKey, nullptr, &found), u"zo7_App_QAV");
    EXPECT_TRUE(found);
    // The display name is the same whatever the program path is.
    EXPECT_EQ(regString(HKEY_CLASSES_ROOT, u"zo7_App_QAV", nullptr), u"集裝檔工具");
    EXPECT_EQ(regString(HKEY_CLASSES_ROOT, u"zo7_App_QAV\\DefaultIcon", nullptr), quoted + u",7");
    // Both the program and %1 are quoted, so a path with spaces, as in the second case, stays one
    // argument.
    EXPECT_EQ(regString(HKEY_CLASSES_ROOT, u"zo7_App_QAV\\shell\\open\\command", nullptr),
              quoted + u" \"%1\"");
  }
}

}  // namespace
