/*
 * Wraps shell and COM calls. It writes HKCR default values for the file association and builds
 * shortcut files through IShellLinkW and IPersistFile inside a ComScope. It also shows the folder
 * picker, raises windows in the z-order and opens Explorer with an item selected. Registry writes
 * go through RegKey, and strings cross to the API through W and fromW.
 */
#include "shell_win.h"

#include <objbase.h>
#include <shellapi.h>
#include <shlobj.h>
#include <shobjidl.h>

#include "folders_win.h"
#include "registry_win.h"
#include "text_win.h"

namespace qav::win {
namespace {

// Creates HKCR\subKey if needed and sets its default value, the one with the empty name.
bool setDefaultValue(const std::u16string& subKey, const std::u16string& value) {
  RegKey key;
  return key.create(HKEY_CLASSES_ROOT, subKey, KEY_SET_VALUE) == ERROR_SUCCESS &&
         key.writeString(u"", value) == ERROR_SUCCESS;
}

template <class T>
void release(T*& p) {
  // Releases a COM pointer once and clears it, so a null or already released pointer is skipped.
  if (p) p->Release();
  p = nullptr;
}

// "path,index" -> path and index. Only a whole number after the last comma is
// an index, so a path that merely contains a comma stays whole.
void splitIconLocation(const std::u16string& location, std::u16string& path, int& index) {
  path = location;
  index = 0;
  const size_t comma = location.rfind(u',');
  if (comma == std::u16string::npos) return;
  // Blanks and one minus sign may follow the comma, then only digits. "C:\a,b\x.dll,-3" gives
  // "C:\a,b\x.dll" and -3, while "C:\a,b\x.dll" stays whole because "b\x.dll" is not a number.
  size_t i = comma + 1;
  while (i < location.size() && location[i] == u' ') ++i;
  const bool negative = i < location.size() && location[i] == u'-';
  if (negative) ++i;
  if (i == location.size()) return;
  int value = 0;
  for (; i < location.size(); ++i) {
    const char16_t c = location[i];
    // Stopping above 9999999 keeps value * 10 + 9 within an int.
    if (c < u'0' || c > u'9' || value > 9999999) return;
    value = value * 10 + (c - u'0');
  }
  path = location.substr(0, comma);
  index = negative ? -value : value;
}

}  // namespace

bool RegisterFileType(const std::u16string& programPath, const std::u16string& extension) {
  const std::u16string quoted = u"\"" + programPath + u"\"";
  bool ok = setDefaultValue(u"zo7_App_QAV", u"集裝檔工具");
  // Each write comes before && ok, so every key is attempted even after an earlier one fails.
  ok = setDefaultValue(lowerCase(extension), u"zo7_App_QAV") && ok;
  ok = setDefaultValue(u"zo7_App_QAV\\DefaultIcon", quoted + u",7") && ok;
  ok = setDefaultValue(u"zo7_App_QAV\\shell\\open\\command", quoted + u" \"%1\"") && ok;
  return ok;
}

bool 建立捷徑(const std::u16string& folderKey, const std::u16string& shortcutName,
              const std::u16string& target, const std::u16string& workingFolder,
              const std::u16string& iconLocation) {
  const std::u16string folder = GetSpecialFolder(folderKey);
  if (folder.size() < 2) return true;  // no such folder
  const std::u16string file = folder + shortcutName + u".lnk";

  ComScope com;
  IShellLinkW* link = nullptr;
  IPersistFile* persist = nullptr;
  bool failed =
      FAILED(CoCreateInstance(CLSID_ShellLink, nullptr, CLSCTX_INPROC_SERVER, IID_IShellLinkW,
                              reinterpret_cast<void**>(&link)));
  if (!failed) {
    std::u16string iconPath;
    int iconIndex = 0;
    splitIconLocation(iconLocation, iconPath, iconIndex);
    // The || chain stops at the first failing call, so persist may stay null, which release
    // handles. An empty icon path skips SetIconLocation and leaves the target's own icon.
    failed = FAILED(link->SetPath(W(target))) || FAILED(link->SetArguments(L"")) ||
             FAILED(link->SetWorkingDirectory(W(workingFolder))) ||
             FAILED(link->SetHotkey(0)) || FAILED(link->SetShowCmd(SW_SHOWNORMAL)) ||
             (!iconPath.empty() && FAILED(link->SetIconLocation(W(iconPath), iconIndex))) ||
             FAILED(link->QueryInterface(IID_IPersistFile, reinterpret_cast<void**>(&persist))) ||
             FAILED(persist->Save(W(file), TRUE));
  }
  release(persist);
  release(link);
  return failed;
}

std::u16string BrowseFolder(HWND owner, const std::u16string& title, int rootCsidl, UINT flags) {
  // The new dialog style needs COM on this thread.
  ComScope com;
  PIDLIST_ABSOLUTE root = nullptr;
  if (FAILED(SHGetSpecialFolderLocation(owner, rootCsidl, &root)) || !root) return u"";

  wchar_t displayName[MAX_PATH] = {};
  BROWSEINFOW info = {};
  info.hwndOwner = owner;
  info.pidlRoot = root;
  info.pszDisplayName = displayName;
  info.lpszTitle = W(title);
  info.ulFlags = flags;
  PIDLIST_ABSOLUTE chosen = SHBrowseForFolderW(&info);

  std::u16string result;
  if (chosen) {
    wchar_t path[MAX_PATH] = {};
    if (SHGetPathFromIDListW(chosen, path)) result = fromW(path);
    if (!result.empty() && result.back() != u'\\') result += u'\\';
    CoTaskMemFree(chosen);
  }
  // Both item lists are shell allocations and are freed with CoTaskMemFree.
  CoTaskMemFree(root);
  return result;
}

void RaiseWindow(HWND window) {
  SetWindowPos(window, HWND_TOP, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE);
}

void ShowInExplorer(HWND owner, const std::u16string& path) {
  wchar_t windows[MAX_PATH];
  const UINT n = GetWindowsDirectoryW(windows, MAX_PATH);
  // Zero means failure, and a value of MAX_PATH or more means the buffer was too small; either way
  // nothing is opened.
  if (n == 0 || n >= MAX_PATH) return;
  const std::wstring explorer = std::wstring(windows, n) + L"\\explorer.exe";
  // Quoted, so that a path with a comma or spaces still selects the right item.
  const std::u16string parameters = u"/select,\"" + path + u"\"";
  ShellExecuteW(owner, L"open", explorer.c_str(), W(parameters), nullptr, SW_SHOWNORMAL);
}

}  // namespace qav::win
