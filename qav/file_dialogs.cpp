#include "file_dialogs.h"

#include <cderr.h>
#include <commdlg.h>
#include <shlobj.h>
#include <shobjidl.h>

#include "shell_win.h"

namespace qav::win {
namespace {

// "a|b|c|d" -> "a\0b\0c\0d\0\0", as the dialogs take their filters.
std::u16string filterList(const std::u16string& filter) {
  std::u16string filters = filter;
  for (char16_t& c : filters)
    if (c == u'|') c = u'\0';
  filters.append(2, u'\0');
  return filters;
}

// The result ends at the first NUL.
std::u16string untilNul(std::u16string buffer) {
  buffer.resize(buffer.find(u'\0') == std::u16string::npos ? buffer.size() : buffer.find(u'\0'));
  return buffer;
}

// The name field's room in characters, enough for a long multi-selection.
constexpr size_t kNameRoom = 32767;

// What both dialogs set alike: owner, title, filters, the explorer look with
// long names and no read-only box, and `buffer` as the name field (it must
// outlive the call).
OPENFILENAMEW dialogFields(HWND owner, const std::u16string& title, const std::u16string& filters,
                           std::u16string& buffer) {
  OPENFILENAMEW ofn = {};
  ofn.lStructSize = sizeof ofn;
  ofn.hwndOwner = owner;
  ofn.lpstrFilter = reinterpret_cast<const wchar_t*>(filters.c_str());
  ofn.lpstrFile = reinterpret_cast<wchar_t*>(buffer.data());
  ofn.nMaxFile = static_cast<DWORD>(buffer.size());
  ofn.lpstrTitle = reinterpret_cast<const wchar_t*>(title.c_str());
  ofn.Flags = OFN_EXPLORER | OFN_LONGNAMES | OFN_HIDEREADONLY;
  return ofn;
}

}  // namespace

std::u16string OpenFilesDialog(HWND owner, const std::u16string& title,
                               const std::u16string& filter, const std::u16string& initialFolder,
                               bool multiple) {
  const std::u16string filters = filterList(filter);
  std::u16string buffer(kNameRoom, u'\0');
  OPENFILENAMEW ofn = dialogFields(owner, title, filters, buffer);
  ofn.lpstrInitialDir =
      initialFolder.empty() ? nullptr : reinterpret_cast<const wchar_t*>(initialFolder.c_str());
  ofn.Flags |= OFN_FILEMUSTEXIST | OFN_PATHMUSTEXIST | (multiple ? OFN_ALLOWMULTISELECT : 0);
  if (!GetOpenFileNameW(&ofn)) return u"";
  // The result ends at the first double NUL; one file gives one full path.
  size_t end = 0;
  while (end + 1 < buffer.size() && !(buffer[end] == u'\0' && buffer[end + 1] == u'\0')) ++end;
  buffer.resize(end);
  return buffer;
}

std::u16string SaveFileDialog(HWND owner, const std::u16string& title,
                              const std::u16string& filter, const std::u16string& initialName) {
  const std::u16string filters = filterList(filter);
  for (const std::u16string& proposed : {initialName, std::u16string()}) {
    std::u16string buffer(kNameRoom, u'\0');
    const size_t n = proposed.size() < kNameRoom - 1 ? proposed.size() : kNameRoom - 1;
    buffer.replace(0, n, proposed, 0, n);
    OPENFILENAMEW ofn = dialogFields(owner, title, filters, buffer);
    ofn.Flags |= OFN_NODEREFERENCELINKS;
    if (GetSaveFileNameW(&ofn)) return untilNul(buffer);
    // A proposed name the dialog refuses (a pasted character it does not
    // allow) would keep it from opening at all: offer it empty instead.
    if (CommDlgExtendedError() != FNERR_INVALIDFILENAME) break;
  }
  return u"";
}

std::u16string PickFolder(HWND owner, const std::u16string& title,
                          const std::u16string& initialFolder) {
  ComScope com;
  IFileOpenDialog* dialog = nullptr;
  FILEOPENDIALOGOPTIONS options = 0;
  if (FAILED(CoCreateInstance(CLSID_FileOpenDialog, nullptr, CLSCTX_INPROC_SERVER,
                              IID_PPV_ARGS(&dialog))) ||
      FAILED(dialog->GetOptions(&options)) ||
      FAILED(dialog->SetOptions(options | FOS_PICKFOLDERS | FOS_FORCEFILESYSTEM |
                                FOS_PATHMUSTEXIST))) {
    if (dialog) dialog->Release();
    return BrowseFolder(owner, title, 0, BIF_RETURNONLYFSDIRS | BIF_NEWDIALOGSTYLE | BIF_EDITBOX);
  }
  dialog->SetTitle(reinterpret_cast<const wchar_t*>(title.c_str()));
  IShellItem* start = nullptr;
  if (!initialFolder.empty() &&
      SUCCEEDED(SHCreateItemFromParsingName(reinterpret_cast<const wchar_t*>(initialFolder.c_str()),
                                            nullptr, IID_PPV_ARGS(&start)))) {
    dialog->SetFolder(start);
    start->Release();
  }
  std::u16string result;
  IShellItem* chosen = nullptr;
  if (SUCCEEDED(dialog->Show(owner)) && SUCCEEDED(dialog->GetResult(&chosen))) {
    wchar_t* path = nullptr;
    if (SUCCEEDED(chosen->GetDisplayName(SIGDN_FILESYSPATH, &path)) && path) {
      result = reinterpret_cast<const char16_t*>(path);
      CoTaskMemFree(path);
    }
    chosen->Release();
  }
  dialog->Release();
  if (!result.empty() && result.back() != u'\\') result += u'\\';
  return result;
}

}  // namespace qav::win
