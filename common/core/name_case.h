// File names as Windows' file system compares them: each UTF-16 unit of the
// Basic Multilingual Plane upper-cased by its simple one-to-one mapping (the
// way NTFS keeps its upcase table), everything else as it is. Two names are
// one file on Windows when their upcased forms are equal; the archive reader
// and writer, qavpack and the updater's key rule all compare through here.
#pragma once
#include <string>

namespace qav {

char16_t upcase(char16_t c);
std::u16string upcaseName(std::u16string name);

}  // namespace qav
