// What the stub needs to know of a packed executable image before it
// registers it.
#pragma once
#include <string>

namespace qavstub {

// True when the file is a 32-bit x86 image (machine field of its PE header).
bool isX86Image(const std::u16string& path);

}  // namespace qavstub
