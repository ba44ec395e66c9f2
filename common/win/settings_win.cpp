/*
 * Keeps program settings as strings under HKEY_CURRENT_USER\Software\QAV\<program name>\<section>.
 * The program name is the one set by SetSettingsProgramName or, while that is empty, the
 * executable's base name.
 */
#include "settings_win.h"

#include <windows.h>

#include "program_info_win.h"
#include "registry_win.h"
#include "text_win.h"

namespace qav::win {
namespace {

std::u16string& programNameOverride() {
  static std::u16string name;
  return name;
}

std::u16string sectionKey(const std::u16string& section) {
  return ProgramSettingsKey() + u"\\" + section;
}

}  // namespace

void SetSettingsProgramName(const std::u16string& name) { programNameOverride() = name; }

std::u16string ProgramSettingsKey() {
  const std::u16string& name = programNameOverride();
  return u"Software\\QAV\\" + (name.empty() ? moduleBaseName() : name);
}

std::u16string GetProgramSetting(const std::u16string& section, const std::u16string& key,
                                 const std::u16string& fallback) {
  RegKey k;
  // Asks only for query rights, and any failure to open gives the fallback.
  if (k.open(HKEY_CURRENT_USER, sectionKey(section), KEY_QUERY_VALUE) != ERROR_SUCCESS)
    return fallback;
  const std::optional<std::u16string> value = k.readString(key);
  // An empty stored string counts as missing and also gives the fallback.
  return value && !value->empty() ? *value : fallback;
}

bool SaveProgramSetting(const std::u16string& section, const std::u16string& key,
                        const std::u16string& value) {
  RegKey k;
  // Creates the section key when it is missing.
  return k.create(HKEY_CURRENT_USER, sectionKey(section), KEY_SET_VALUE) == ERROR_SUCCESS &&
         k.writeString(key, value) == ERROR_SUCCESS;
}

}  // namespace qav::win
