// The About box's registry reader against real keys: string and double-word
// values, missing ones, and a key that may be read but not written, as the
// information tool's keys are for every user without administrator rights.
#include <windows.h>
#include <sddl.h>

#include <gtest/gtest.h>

#include <string>

#include "frmQAVAbout.h"

namespace {

constexpr wchar_t kKey[] = L"Software\\QAV\\about_test";

void setSecurity(const wchar_t* sddl) {
  HKEY key;
  ASSERT_EQ(RegOpenKeyExW(HKEY_CURRENT_USER, kKey, 0, WRITE_DAC, &key), ERROR_SUCCESS);
  PSECURITY_DESCRIPTOR sd = nullptr;
  ASSERT_TRUE(ConvertStringSecurityDescriptorToSecurityDescriptorW(sddl, SDDL_REVISION_1, &sd,
                                                                   nullptr));
  EXPECT_EQ(RegSetKeySecurity(key, DACL_SECURITY_INFORMATION, sd), ERROR_SUCCESS);
  LocalFree(sd);
  RegCloseKey(key);
}

TEST(GetKeyValue, ReadsValuesOfAKeyThatMayOnlyBeRead) {
  RegDeleteTreeW(HKEY_CURRENT_USER, kKey);
  HKEY key;
  ASSERT_EQ(RegCreateKeyExW(HKEY_CURRENT_USER, kKey, 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &key,
                            nullptr),
            ERROR_SUCCESS);
  const wchar_t path[] = L"C:\\工具\\msinfo32.exe";
  RegSetValueExW(key, L"PATH", 0, REG_SZ, reinterpret_cast<const BYTE*>(path), sizeof path);
  const DWORD number = 256;
  RegSetValueExW(key, L"Number", 0, REG_DWORD, reinterpret_cast<const BYTE*>(&number),
                 sizeof number);
  const BYTE binary[] = {1, 2, 3};
  RegSetValueExW(key, L"Binary", 0, REG_BINARY, binary, sizeof binary);
  RegCloseKey(key);
  // Everyone may read it; nobody may write it, and asking for full access fails.
  setSecurity(L"D:P(A;;KR;;;WD)");
  HKEY full = nullptr;
  const LSTATUS fullAccess = RegOpenKeyExW(HKEY_CURRENT_USER, kKey, 0, KEY_ALL_ACCESS, &full);
  if (full) RegCloseKey(full);
  EXPECT_EQ(fullAccess, ERROR_ACCESS_DENIED);

  const struct {
    const wchar_t* key;
    const wchar_t* value;
    bool found;
    std::u16string text;
  } cases[] = {
      {kKey, L"PATH", true, u"C:\\工具\\msinfo32.exe"},
      {kKey, L"Number", true, u"256"},
      {kKey, L"Binary", false, u""},
      {kKey, L"Missing", false, u""},
      {L"Software\\QAV\\about_test\\none", L"PATH", false, u""},
  };
  for (const auto& c : cases) {
    std::u16string text = u"old";
    EXPECT_EQ(qav::app::GetKeyValue(HKEY_CURRENT_USER,
                                    reinterpret_cast<const char16_t*>(c.key),
                                    reinterpret_cast<const char16_t*>(c.value), text),
              c.found);
    EXPECT_EQ(text, c.text);
  }
  setSecurity(L"D:P(A;;KA;;;WD)");
  EXPECT_EQ(RegDeleteTreeW(HKEY_CURRENT_USER, kKey), ERROR_SUCCESS);
}

}  // namespace
