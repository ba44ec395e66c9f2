#include "pe_probe.h"

#include <windows.h>

#include "text_win.h"
#include "window_win.h"

namespace qavstub {

bool isX86Image(const std::u16string& path) {
  const qav::win::ScopedHandle file(CreateFileW(qav::win::W(path), GENERIC_READ, FILE_SHARE_READ,
                                               nullptr, OPEN_EXISTING, 0, nullptr));
  if (!file) return false;
  HANDLE h = file.get();
  unsigned char dos[64], pe[6];
  DWORD got = 0;
  bool x86 = false;
  if (ReadFile(h, dos, sizeof dos, &got, nullptr) && got == sizeof dos && dos[0] == 'M' &&
      dos[1] == 'Z') {
    LARGE_INTEGER at;
    at.QuadPart = static_cast<LONG>(dos[60] | dos[61] << 8 | dos[62] << 16 |
                                    static_cast<unsigned>(dos[63]) << 24);
    x86 = SetFilePointerEx(h, at, nullptr, FILE_BEGIN) &&
          ReadFile(h, pe, sizeof pe, &got, nullptr) && got == sizeof pe && pe[0] == 'P' &&
          pe[1] == 'E' && pe[2] == 0 && pe[3] == 0 &&
          (pe[4] | pe[5] << 8) == IMAGE_FILE_MACHINE_I386;
  }
  return x86;
}

}  // namespace qavstub
