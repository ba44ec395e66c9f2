/*
 * Helpers for the end-to-end tests. They cover files and folders through Win32 find and attribute
 * calls, file times through FILETIME, deterministic test data and the expected data area of a
 * container, shell folders and shortcuts through COM, registry reads and timed message sends. The
 * functions hold no shared state, and each opens and closes its own handles. Folder paths passed
 * to the tree functions end in a backslash, because names are appended to them directly.
 */
#include "e2e_util.h"

#include <objbase.h>
#include <shlobj.h>
#include <shobjidl.h>

#include <fstream>
#include <iterator>

#include "compression.h"

namespace e2e {
namespace {

// FILETIME splits a 64-bit count of 100-ns ticks into low and high halves. ft and u64 convert each
// way, so Times can store plain integers.
FILETIME ft(uint64_t t) { return {static_cast<DWORD>(t), static_cast<DWORD>(t >> 32)}; }
uint64_t u64(const FILETIME& t) { return uint64_t{t.dwHighDateTime} << 32 | t.dwLowDateTime; }

}  // namespace

// Copies each wchar_t into a char16_t. On Windows both are UTF-16 code units, so the text carries
// over unchanged.
std::u16string U(const std::wstring& s) { return std::u16string(s.begin(), s.end()); }

std::string readFile(const std::wstring& path) {
  // A file that cannot be opened leaves the stream failed, the iterator starts at end, and the
  // result is empty.
  std::ifstream in(path.c_str(), std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

bool writeFile(const std::wstring& path, const std::string& bytes) {
  // Truncates any existing file. good() reflects both the open and the write.
  std::ofstream out(path.c_str(), std::ios::binary | std::ios::trunc);
  out << bytes;
  return out.good();
}

bool exists(const std::wstring& path) {
  return GetFileAttributesW(path.c_str()) != INVALID_FILE_ATTRIBUTES;
}

bool isFolder(const std::wstring& path) {
  DWORD a = GetFileAttributesW(path.c_str());
  return a != INVALID_FILE_ATTRIBUTES && (a & FILE_ATTRIBUTE_DIRECTORY);
}

// Works depth-first, contents before the folder itself, because RemoveDirectoryW removes only
// empty folders. Failures are not reported, and whatever cannot be deleted stays.
void removeTree(const std::wstring& folder) {
  WIN32_FIND_DATAW f;
  HANDLE h = FindFirstFileW((folder + L"*").c_str(), &f);
  if (h != INVALID_HANDLE_VALUE) {
    do {
      const std::wstring name = f.cFileName;
      if (name == L"." || name == L"..") continue;
      // A link or junction goes as itself: never emptied through, its target stays.
      if (f.dwFileAttributes & FILE_ATTRIBUTE_REPARSE_POINT) {
        // A directory link is removed with RemoveDirectoryW. If that fails, it is treated as a
        // file link and deleted.
        if (!RemoveDirectoryW((folder + name).c_str())) DeleteFileW((folder + name).c_str());
      } else if (f.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) {
        removeTree(folder + name + L"\\");
      } else {
        DeleteFileW((folder + name).c_str());
      }
    } while (FindNextFileW(h, &f));
    FindClose(h);
  }
  RemoveDirectoryW(folder.c_str());
}

std::vector<std::wstring> namesIn(const std::wstring& folder) {
  std::vector<std::wstring> names;
  WIN32_FIND_DATAW f;
  HANDLE h = FindFirstFileW((folder + L"*").c_str(), &f);
  if (h == INVALID_HANDLE_VALUE) return names;
  do {
    const std::wstring name = f.cFileName;
    if (name != L"." && name != L"..") names.push_back(name);
  } while (FindNextFileW(h, &f));
  FindClose(h);
  return names;
}

// prefix builds the relative path through the recursion: "C:\t\" holding a.txt and sub\b.txt gives
// "a.txt" and "sub\b.txt". Folders themselves are not listed.
std::vector<std::wstring> filesUnder(const std::wstring& folder, const std::wstring& prefix) {
  std::vector<std::wstring> out;
  WIN32_FIND_DATAW f;
  HANDLE h = FindFirstFileW((folder + L"*").c_str(), &f);
  if (h == INVALID_HANDLE_VALUE) return out;
  do {
    const std::wstring name = f.cFileName;
    if (name == L"." || name == L"..") continue;
    if (f.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) {
      for (auto& sub : filesUnder(folder + name + L"\\", prefix + name + L"\\")) out.push_back(sub);
    } else {
      out.push_back(prefix + name);
    }
  } while (FindNextFileW(h, &f));
  FindClose(h);
  return out;
}

// Only root's last level is created. GetFullPathNameW resolves the path against the current folder
// and keeps the trailing backslash. Any folder an earlier test left there is removed before the
// empty one is created.
std::wstring freshFolder(const std::wstring& root, const std::wstring& name) {
  CreateDirectoryW(root.c_str(), nullptr);
  wchar_t full[MAX_PATH];
  GetFullPathNameW((root + L"\\" + name + L"\\").c_str(), MAX_PATH, full, nullptr);
  const std::wstring folder = full;
  removeTree(folder);
  CreateDirectoryW(folder.c_str(), nullptr);
  return folder;
}

bool setTimes(const std::wstring& path, Times t) {
  // FILE_WRITE_ATTRIBUTES is enough for SetFileTime. The creation time is passed as null, so it
  // stays unchanged.
  HANDLE h = CreateFileW(path.c_str(), FILE_WRITE_ATTRIBUTES, FILE_SHARE_READ | FILE_SHARE_WRITE,
                         nullptr, OPEN_EXISTING, 0, nullptr);
  if (h == INVALID_HANDLE_VALUE) return false;
  FILETIME a = ft(t.access), w = ft(t.write);
  const bool ok = SetFileTime(h, nullptr, &a, &w);
  CloseHandle(h);
  return ok;
}

std::optional<Times> fileTimes(const std::wstring& path) {
  // Opens with attribute rights only, so the content is not read and this call does not move the
  // access time.
  HANDLE h = CreateFileW(path.c_str(), FILE_READ_ATTRIBUTES, FILE_SHARE_READ | FILE_SHARE_WRITE,
                         nullptr, OPEN_EXISTING, 0, nullptr);
  if (h == INVALID_HANDLE_VALUE) return {};
  FILETIME c, a, w;
  const bool ok = GetFileTime(h, &c, &a, &w);
  CloseHandle(h);
  if (!ok) return {};
  return Times{u64(a), u64(w)};
}

// A linear congruential generator in which each byte is the top 8 bits of the next state, since
// the low bits of such a generator repeat with short periods. The same n and seed always give the
// same bytes; seed 0 first steps to 0x3C6EF35F, so the first byte is 0x3C.
std::string bytes(size_t n, uint32_t seed) {
  std::string s(n, '\0');
  for (char& c : s) {
    seed = seed * 1664525u + 1013904223u;
    c = static_cast<char>(seed >> 24);
  }
  return s;
}

std::string dataArea(const std::vector<Item>& items, bool compressed) {
  std::string all;
  for (const Item& i : items) all += i.data;
  if (!compressed) return all;
  // The items' bytes are joined in order first. The output buffer is the input size plus 64 KiB,
  // code is called with finishing set until it reports done, and any status other than Ok gives an
  // empty string.
  auto encoder = qav::makeXzCompressor({qav::kDefaultLevel, 1});
  std::string stream(all.size() + 65536, '\0');
  const char* in = all.data();
  size_t inLeft = all.size(), outLeft = stream.size();
  char* out = stream.data();
  for (bool done = false; !done;)
    if (encoder->code(in, inLeft, out, outLeft, true, done) != qav::CodingStatus::Ok) return {};
  // outLeft ends as the unused room, so the stream is cut to the bytes actually written.
  stream.resize(stream.size() - outLeft);
  return stream;
}

std::wstring specialFolder(int csidl) {
  // The buffer is zeroed, so a failed lookup returns an empty string.
  wchar_t path[MAX_PATH] = {};
  SHGetFolderPathW(nullptr, csidl, nullptr, SHGFP_TYPE_CURRENT, path);
  return path;
}

std::optional<Shortcut> readShortcut(const std::wstring& lnk, DWORD pathFlags) {
  // Each call pairs its own CoInitializeEx with the CoUninitialize below.
  CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED);
  std::optional<Shortcut> result;
  IShellLinkW* link = nullptr;
  IPersistFile* file = nullptr;
  // Each step runs only if the one before it succeeded. Whichever interfaces were obtained are
  // released below, however far the chain got.
  if (SUCCEEDED(CoCreateInstance(CLSID_ShellLink, nullptr, CLSCTX_INPROC_SERVER, IID_IShellLinkW,
                                 reinterpret_cast<void**>(&link))) &&
      SUCCEEDED(link->QueryInterface(IID_IPersistFile, reinterpret_cast<void**>(&file))) &&
      SUCCEEDED(file->Load(lnk.c_str(), STGM_READ))) {
    wchar_t target[MAX_PATH] = {}, dir[MAX_PATH] = {}, icon[MAX_PATH] = {};
    Shortcut s;
    // The getters' results are not checked. The zeroed buffers leave a field empty when its getter
    // fails.
    link->GetPath(target, MAX_PATH, nullptr, pathFlags);
    link->GetWorkingDirectory(dir, MAX_PATH);
    link->GetIconLocation(icon, MAX_PATH, &s.iconIndex);
    s.target = target;
    s.workDir = dir;
    s.icon = icon;
    result = s;
  }
  if (file) file->Release();
  if (link) link->Release();
  CoUninitialize();
  return result;
}

std::wstring shortcutTarget(const std::wstring& lnk) {
  const std::optional<Shortcut> s = readShortcut(lnk);
  return s ? s->target : std::wstring();
}

std::optional<std::wstring> regString(HKEY root, const std::wstring& key, const wchar_t* value) {
  DWORD size = 0;
  // The first call asks only for the size in bytes, terminator included. RRF_RT_REG_SZ makes a
  // value of any other type fail, which gives an empty result.
  if (RegGetValueW(root, key.c_str(), value, RRF_RT_REG_SZ, nullptr, nullptr, &size) !=
      ERROR_SUCCESS)
    return {};
  std::wstring s(size / sizeof(wchar_t), L'\0');
  if (RegGetValueW(root, key.c_str(), value, RRF_RT_REG_SZ, nullptr, s.data(), &size) !=
      ERROR_SUCCESS)
    return {};
  // size now holds the bytes copied. "abc" is 8 bytes, or 4 units; the trailing null is then
  // dropped, leaving "abc".
  s.resize(size / sizeof(wchar_t));
  while (!s.empty() && s.back() == L'\0') s.pop_back();
  return s;
}

std::optional<DWORD> regDword(HKEY root, const std::wstring& key, const wchar_t* value) {
  // Empty when the value is missing or is not a REG_DWORD.
  DWORD v = 0, size = sizeof v;
  if (RegGetValueW(root, key.c_str(), value, RRF_RT_REG_DWORD, nullptr, &v, &size) != ERROR_SUCCESS)
    return {};
  return v;
}

LRESULT send(HWND w, UINT msg, WPARAM wp, LPARAM lp) {
  DWORD_PTR r = 0;
  // The send's own result is not checked; r stays 0 when it gives up.
  SendMessageTimeoutW(w, msg, wp, lp, SMTO_ABORTIFHUNG, 5000, &r);
  return static_cast<LRESULT>(r);
}

}  // namespace e2e
