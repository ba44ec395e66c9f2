// cRegTools against the real registry, in a scratch key of the current user.
#include <windows.h>

#include <gtest/gtest.h>

#include "cRegTools.h"
#include "helpers_util.h"

namespace {

using namespace helpers_test;
using qav::win::cRegTools;
using qav::win::RegVariant;
using Bytes = cRegTools::Bytes;

// Each test works in its own key under the current user, named with the process id, and the tree
// delete runs both before and after so that a key left by an earlier crashed run cannot change the
// results.
class RegTools : public ::testing::Test {
 protected:
  void SetUp() override {
    base = u"Software\\QAVTest\\cRegTools" + ascii(std::to_string(GetCurrentProcessId()).c_str());
    reg.刪除整個路徑(HKEY_CURRENT_USER, base);
  }
  void TearDown() override { reg.刪除整個路徑(HKEY_CURRENT_USER, base); }

  // Checks through the Win32 API directly rather than through cRegTools, so a fault in the class
  // under test cannot hide itself; read access is enough to prove the key is there.
  bool keyExists(const std::u16string& path) {
    HKEY k;
    if (RegOpenKeyExW(HKEY_CURRENT_USER, W(path), 0, KEY_READ, &k) != ERROR_SUCCESS) return false;
    RegCloseKey(k);
    return true;
  }
  // Creates the key when it is missing; k starts as nullptr, so a failed create hands back
  // nullptr.
  HKEY open(const std::u16string& path) {
    HKEY k = nullptr;
    RegCreateKeyExW(HKEY_CURRENT_USER, W(path), 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &k, nullptr);
    return k;
  }
  void setRaw(const std::u16string& name, DWORD type, const void* data, DWORD size) {
    HKEY k = open(base);
    ASSERT_EQ(RegSetValueExW(k, W(name), 0, type, static_cast<const BYTE*>(data), size), ERROR_SUCCESS);
    RegCloseKey(k);
  }

  cRegTools reg;
  std::u16string base;
};

TEST_F(RegTools, DeletesAWholeTreeAndTreatsAMissingKeyAsGone) {
  for (const char16_t* sub : {u"\\A", u"\\B\\B1\\B11", u"\\B\\B2", u"\\C"})
    ASSERT_EQ(reg.設定_SZ(HKEY_CURRENT_USER, base + sub, u"v", u"x"), 0);
  ASSERT_EQ(reg.設定_SZ(HKEY_CURRENT_USER, base, u"top", u"x"), 0);
  EXPECT_EQ(reg.刪除整個路徑(HKEY_CURRENT_USER, base), 0);
  EXPECT_FALSE(keyExists(base));
  EXPECT_TRUE(keyExists(u"Software\\QAVTest"));  // the parent stays
  // A second delete of the now missing tree still reports 0: a missing key counts as already
  // deleted.
  EXPECT_EQ(reg.刪除整個路徑(HKEY_CURRENT_USER, base), 0);

  // The boolean twin, and an empty path never empties the root.
  ASSERT_EQ(reg.設定_SZ(HKEY_CURRENT_USER, base + u"\\X\\Y", u"v", u"x"), 0);
  // The boolean form reports true on success and false for a key that is already gone, where
  // 刪除整個路徑 reports 0 either way.
  EXPECT_TRUE(reg.DeleteSubkeyTree(HKEY_CURRENT_USER, base));
  EXPECT_FALSE(keyExists(base));
  EXPECT_FALSE(reg.DeleteSubkeyTree(HKEY_CURRENT_USER, base));
  // An empty or bare "\" path must be refused rather than taken as the root of HKEY_CURRENT_USER;
  // the Software check after it proves nothing under the root was removed.
  EXPECT_NE(reg.刪除整個路徑(HKEY_CURRENT_USER, u""), 0);
  EXPECT_FALSE(reg.DeleteSubkeyTree(HKEY_CURRENT_USER, u"\\"));
  EXPECT_TRUE(keyExists(u"Software"));
}

// The values are written with the ANSI calls, so the registry stores them as wide text. The
// expected texts show the rules: a multi-string gives only its first string, binary gives two hex
// digits and a space per byte, and a DWORD reads as signed, so 4294967295 comes back as -1. The
// big-endian value's bytes are read in host order, so 0x80000000 gives -2147483648. A QWORD, a
// missing value and a missing key all give empty text.
TEST_F(RegTools, ReadsEachTypeAsText) {
  const char multi[] = "a\0b\0";
  const BYTE binary[] = {0x01, 0x02};
  const DWORD all = 4294967295u, big = 0x80000000u, small = 1234;
  const uint64_t qword = 1234;
  const char expand[] = "%TEMP%\\x";
  HKEY k = open(base);
  RegSetValueExA(k, "multi", 0, REG_MULTI_SZ, reinterpret_cast<const BYTE*>(multi), sizeof multi);
  RegSetValueExA(k, "expand", 0, REG_EXPAND_SZ, reinterpret_cast<const BYTE*>(expand), sizeof expand);
  RegSetValueExA(k, "bin", 0, REG_BINARY, binary, sizeof binary);
  RegSetValueExA(k, "empty", 0, REG_BINARY, nullptr, 0);
  RegSetValueExA(k, "all", 0, REG_DWORD, reinterpret_cast<const BYTE*>(&all), 4);
  RegSetValueExA(k, "big", 0, REG_DWORD_BIG_ENDIAN, reinterpret_cast<const BYTE*>(&big), 4);
  RegSetValueExA(k, "small", 0, REG_DWORD, reinterpret_cast<const BYTE*>(&small), 4);
  RegSetValueExA(k, "qword", 0, REG_QWORD, reinterpret_cast<const BYTE*>(&qword), 8);
  RegCloseKey(k);
  const struct {
    const char16_t* name;
    std::u16string text;
  } cases[] = {{u"multi", u"a"},          {u"expand", u"%TEMP%\\x"}, {u"bin", u"01 02 "},
               {u"empty", u""},           {u"all", u"-1"},           {u"big", u"-2147483648"},
               {u"small", u"1234"},       {u"qword", u""},           {u"missing", u""}};
  for (const auto& c : cases) EXPECT_EQ(reg.查詢(HKEY_CURRENT_USER, base, c.name), c.text) << narrow(c.name);
  EXPECT_EQ(reg.查詢(HKEY_CURRENT_USER, base + u"\\nokey", u"x"), u"");
}

TEST_F(RegTools, WritesAndReadsBackThroughTheCodePage) {
  const std::u16string chinese = u"集裝檔 設定值";
  ASSERT_EQ(reg.設定_SZ(HKEY_CURRENT_USER, base, u"名稱", chinese), 0);
  EXPECT_EQ(reg.查詢(HKEY_CURRENT_USER, base, u"名稱"), chinese);
  ASSERT_EQ(reg.設定_Exp_SZ(HKEY_CURRENT_USER, base, u"exp", u"%PATH%"), 0);
  EXPECT_EQ(reg.查詢(HKEY_CURRENT_USER, base, u"exp"), u"%PATH%");
  ASSERT_EQ(reg.設定_Binary(HKEY_CURRENT_USER, base, u"bin", u"AB"), 0);
  EXPECT_EQ(reg.查詢(HKEY_CURRENT_USER, base, u"bin"), u"41 42 ");
  // -5 is stored as the DWORD 0xFFFFFFFB and read back signed as -5.
  ASSERT_EQ(reg.設定_Dword(HKEY_CURRENT_USER, base, u"n", -5), 0);
  EXPECT_EQ(reg.查詢(HKEY_CURRENT_USER, base, u"n"), u"-5");
  // The wide registry sees the same Chinese text (it really went through 950).
  wchar_t buf[64] = {};
  DWORD size = sizeof buf;
  ASSERT_EQ(RegGetValueW(HKEY_CURRENT_USER, W(base), L"名稱", RRF_RT_REG_SZ, nullptr, buf, &size),
            ERROR_SUCCESS);
  EXPECT_EQ(U(buf), chinese);

  // Deleting a value of a missing key creates the key and reports the missing value.
  const std::u16string fresh = base + u"\\fresh";
  EXPECT_EQ(reg.刪除資料(HKEY_CURRENT_USER, fresh, u"none"), ERROR_FILE_NOT_FOUND);
  EXPECT_TRUE(keyExists(fresh));
  EXPECT_EQ(reg.刪除資料(HKEY_CURRENT_USER, base, u"n"), 0);
  EXPECT_EQ(reg.查詢(HKEY_CURRENT_USER, base, u"n"), u"");
}

// SetValue's last argument is the number of bytes to store. Text given for a DWORD is parsed as a
// number, and text that is not a number is refused. An array element above 255 is refused.
TEST_F(RegTools, KeyHandleOperations) {
  HKEY k = open(base);
  ASSERT_NE(k, nullptr);
  // SetValue by type, with its conversions and refusals.
  EXPECT_TRUE(reg.SetValue(k, u"s", REG_SZ, RegVariant::Text(u"文字"), 0));
  EXPECT_TRUE(reg.SetValue(k, u"d", REG_DWORD, RegVariant::Text(u"-7"), 0));
  // A count of 3 keeps the first three of the four bytes, which the later read of "b" confirms.
  EXPECT_TRUE(reg.SetValue(k, u"b", REG_BINARY, RegVariant::Array({1, 2, 255, 9}), 3));
  EXPECT_FALSE(reg.SetValue(k, u"bad", REG_DWORD, RegVariant::Text(u"x"), 0));
  EXPECT_FALSE(reg.SetValue(k, u"bad", REG_BINARY, RegVariant::Array({256}), 1));
  EXPECT_TRUE(reg.SetValue(k, u"link", REG_LINK, RegVariant::Text(u"x"), 0));
  EXPECT_TRUE(reg.SetValue(k, u"zero", 0, RegVariant::Text(u"x"), 0));
  EXPECT_EQ(reg.查詢登錄值(k, u"bad"), u"");
  EXPECT_EQ(reg.查詢登錄值(k, u"link"), u"");
  EXPECT_EQ(reg.查詢登錄值(k, u"zero"), u"");

  Bytes bytes;
  DWORD type = 0;
  ASSERT_TRUE(reg.GetValue(k, u"s", bytes, type));
  EXPECT_EQ(type, static_cast<DWORD>(REG_SZ));
  std::u16string text;
  cRegTools::ByteArrayToString(bytes, text);
  EXPECT_EQ(text, u"文字");  // the terminating zero dropped
  ASSERT_TRUE(reg.GetValue(k, u"d", bytes, type));
  int32_t n = 0;
  cRegTools::ByteArrayToLong(bytes, n);
  EXPECT_EQ(n, -7);
  ASSERT_TRUE(reg.GetValue(k, u"b", bytes, type));
  EXPECT_EQ(bytes, (Bytes{1, 2, 255}));
  EXPECT_FALSE(reg.GetValue(k, u"missing", bytes, type));

  // Enumeration of values and sub-keys.
  std::u16string name;
  int values = 0;
  // Only s, d and b are counted. So the REG_LINK and type-0 calls returned true yet left no value,
  // and both refused calls left nothing.
  for (DWORD i = 0; reg.GetValueByIndex(k, i, name, bytes, type); ++i) ++values;
  EXPECT_EQ(values, 3);
  // Creates the subkey "sub" with its unnamed value, making it the only subkey. Index 1 therefore
  // fails, and the failed lookup leaves name untouched.
  ASSERT_TRUE(reg.SetDefaultValue(k, u"sub", u"預設"));
  EXPECT_TRUE(reg.GetSubkeyByIndex(k, 0, name));
  EXPECT_EQ(name, u"sub");
  name = u"unchanged";
  EXPECT_FALSE(reg.GetSubkeyByIndex(k, 1, name));
  EXPECT_EQ(name, u"unchanged");
  EXPECT_TRUE(reg.GetDefaultValue(k, u"sub", text));
  EXPECT_EQ(text, u"預設");

  // A count of 2 stores only 07 08 of the three bytes.
  EXPECT_TRUE(reg.SetBinaryValue(k, u"raw", REG_BINARY, Bytes{7, 8, 9}, 2));
  EXPECT_EQ(reg.查詢登錄值(k, u"raw"), u"07 08 ");
  RegCloseKey(k);
}

TEST(RegToolsConversions, ByteArrays) {
  std::vector<std::u16string> list;
  // The list must end with a second zero byte. The shorter input lacks it and yields an empty
  // list, not {"a"}.
  cRegTools::ByteArrayToMultiString(Bytes{0x61, 0, 0x62, 0, 0}, list);
  EXPECT_EQ(list, (std::vector<std::u16string>{u"a", u"b"}));
  cRegTools::ByteArrayToMultiString(Bytes{0x61, 0}, list);
  EXPECT_TRUE(list.empty());
  Bytes bytes;
  cRegTools::MultiStringToByteArray({u"a", u"b"}, bytes);
  EXPECT_EQ(bytes, (Bytes{0x61, 0, 0x62, 0, 0}));
  cRegTools::StringToByteArray(u"ab", bytes);
  EXPECT_EQ(bytes, (Bytes{0x61, 0x62, 0}));
  Bytes four(6, 0xEE);
  // Only the first four bytes are written, little-endian, so -2 becomes FE FF FF FF and the two
  // trailing 0xEE bytes stay. ByteArrayToLong reads the same four bytes back.
  cRegTools::LongToByteArray(-2, four);
  EXPECT_EQ(four, (Bytes{0xFE, 0xFF, 0xFF, 0xFF, 0xEE, 0xEE}));
  int32_t n = 0;
  cRegTools::ByteArrayToLong(four, n);
  EXPECT_EQ(n, -2);
}

}  // namespace
