#include "pe_probe.h"

#include "handover.h"
#include "pe_exports.h"
#include "text_win.h"
#include "window_win.h"

namespace qavstub {

using qav::win::ScopedHandle;
using qav::win::W;

ComponentImage probeComponent(const std::u16string& path) {
  ComponentImage c;
  // Mapped as data: the export walk reads only inside the file's bytes.
  const ScopedHandle file(CreateFileW(W(path), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, 0, nullptr));
  LARGE_INTEGER size{};
  if (!file || !GetFileSizeEx(file.get(), &size) || size.QuadPart == 0) return c;
  const ScopedHandle mapping(CreateFileMappingW(file.get(), nullptr, PAGE_READONLY, 0, 0, nullptr));
  const void* view = mapping ? MapViewOfFile(mapping.get(), FILE_MAP_READ, 0, 0, 0) : nullptr;
  if (!view) return c;
  qav::MemoryImage m{view, static_cast<size_t>(size.QuadPart)};
  qav::PeImage pe(&qav::MemoryImage::readAt, &m, m.size);
  c.x86 = qav::imageMachine(pe) == IMAGE_FILE_MACHINE_I386;
  c.registers = pe.open() && qav::exportsName(pe, "DllRegisterServer");
  UnmapViewOfFile(view);
  return c;
}

std::u16string systemFolderFor(bool x86) {
  wchar_t buf[MAX_PATH];
  const UINT n = x86 ? GetSystemWow64DirectoryW(buf, MAX_PATH) : GetSystemDirectoryW(buf, MAX_PATH);
  return n > 0 && n < MAX_PATH ? qav::win::fromW(buf, n) : std::u16string();
}

DWORD runRegsvr32(const std::u16string& path, bool unregister) {
  const std::u16string folder = systemFolderFor(probeComponent(path).x86);
  if (folder.empty()) return kNotRun;
  Text tool, line;
  tool << folder << L"\\regsvr32.exe";
  line << L"\"" << tool.s << (unregister ? L"\" /u /s \"" : L"\" /s \"") << path << L"\"";
  ScopedHandle p;
  // Its working folder is the component's own (the system folder is searched
  // anyway); never the folder the package was started from.
  Text dir;
  dir << path;
  dir.toFolder();
  if (!startProgram(tool, line, nullptr, dir, &p)) return kNotRun;
  // A registration that hangs (a box no one sees) must not hold the run for ever.
  DWORD code = kTimedOut;
  if (WaitForSingleObject(p.get(), 60000) == WAIT_OBJECT_0) GetExitCodeProcess(p.get(), &code);
  return code;
}

std::u16string regsvr32Outcome(DWORD code) {
  if (code == kNotRun) return u"regsvr32 not started";
  if (code == kTimedOut) return u"regsvr32 did not end within 60 s";
  wchar_t text[40];
  wsprintfW(text, L"regsvr32 code %lu", code);
  return qav::win::fromW(text);
}

}  // namespace qavstub
