/*
 * Tests the export reader on hand-built PE32+ images. It checks whether an image exports a given
 * name exactly, and which machine type its header records. image() writes a minimal header, one
 * section and an export directory into 0x400 bytes. Each damaged copy patches one field so that a
 * count, list or name points beyond the section or the file; the reader must then answer false
 * rather than read out of bounds. Images are read through MemoryImage's readAt callback.
 */
#include "pe_exports.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

// Writes v little-endian in width bytes at offset at. The bytes must already exist in b.
void put(std::string& b, size_t at, uint32_t v, int width) {
  for (int i = 0; i < width; ++i) b[at + i] = static_cast<char>(v >> (8 * i) & 0xFF);
}

// A PE32+ image of one section (RVA 0x1000 at file offset 0x200, 0x200 bytes)
// holding an export directory at its start, its name list at 0x1040 and the
// names from 0x1080 on, 0x20 bytes apart.
constexpr size_t kSection = 0x200;
std::string image(const std::vector<std::string>& names, uint32_t machine = 0x8664) {
  std::string b(0x400, '\0');
  b[0] = 'M';
  b[1] = 'Z';
  // e_lfanew at 0x3C puts the PE signature at 0x40, so the file header starts at 0x44.
  put(b, 0x3C, 0x40, 4);
  b.replace(0x40, 4, std::string("PE\0\0", 4));
  put(b, 0x44, machine, 2);
  put(b, 0x46, 1, 2);    // sections
  put(b, 0x54, 240, 2);  // optional header size
  const size_t opt = 0x58;
  // 0x20B marks PE32+. At offset 108 are the data directory count and at 112 the first directory,
  // which is the export directory.
  put(b, opt, 0x20B, 2);
  put(b, opt + 108, 16, 4);
  put(b, opt + 112, 0x1000, 4);  // export directory
  put(b, opt + 116, 0x100, 4);
  const size_t sec = opt + 240;
  // Section header fields: virtual size, RVA, raw size and raw file offset. RVA 0x1000 thus maps
  // to file offset 0x200.
  put(b, sec + 8, 0x200, 4);
  put(b, sec + 12, 0x1000, 4);
  put(b, sec + 16, 0x200, 4);
  put(b, sec + 20, kSection, 4);
  // Export directory fields: the name count at +24 and the name list's RVA at +32.
  put(b, kSection + 24, static_cast<uint32_t>(names.size()), 4);
  put(b, kSection + 32, 0x1040, 4);
  for (size_t k = 0; k < names.size(); ++k) {
    // Name k's RVA is 0x1080 + 0x20*k, so name 1 sits at RVA 0x10A0, file offset 0x2A0.
    put(b, kSection + 0x40 + 4 * k, static_cast<uint32_t>(0x1080 + 0x20 * k), 4);
    b.replace(kSection + 0x80 + 0x20 * k, names[k].size(), names[k]);
  }
  return b;
}

bool registers(const std::string& b) {
  qav::MemoryImage m{b.data(), b.size()};
  qav::PeImage pe(&qav::MemoryImage::readAt, &m, b.size());
  // The headers must open before any export lookup, and the name must match whole, not as a
  // prefix.
  return pe.open() && qav::exportsName(pe, "DllRegisterServer");
}

TEST(PeExports, OnlyAnImageThatExportsTheNameHasItWithinItsBounds) {
  const std::string plain = image({"DllGetClassObject", "DllRegisterServer"});
  std::string noDirectory = plain, hugeCount = plain, listOutside = plain, nameOutside = plain,
              cutName = image({"x"});
  put(noDirectory, 0x58 + 116, 0, 4);
  put(hugeCount, kSection + 24, 0x40000000u, 4);
  put(listOutside, kSection + 32, 0x7FFFFFF0u, 4);
  // Offset 0x44 is the second entry of the name list.
  put(nameOutside, kSection + 0x44, 0xFFFFFFF0u, 4);
  // The name runs to the section's end without its NUL.
  cutName.replace(kSection + 0x200 - 17, 17, "DllRegisterServer");
  // The 17-byte name ends exactly at 0x400, where both the section and the file end, so no NUL
  // follows it.
  put(cutName, kSection + 0x40, 0x1200 - 17, 4);
  const struct {
    const char* what;
    std::string bytes;
    bool expected;
  } cases[] = {
      {"exports it", plain, true},
      {"only name", image({"DllRegisterServer"}), true},
      {"a longer name", image({"DllRegisterServerEx", "DllUnregisterServer"}), false},
      {"a shorter name", image({"DllRegisterServe"}), false},
      {"no exports", image({}), false},
      {"no export directory", noDirectory, false},
      {"a count past the section", hugeCount, false},
      {"the list outside", listOutside, false},
      {"a name outside", nameOutside, false},
      {"a name cut by the section's end", cutName, false},
      {"cut short", plain.substr(0, 0x250), false},
      {"not an image", std::string(0x400, 'M'), false},
  };
  for (const auto& c : cases) EXPECT_EQ(registers(c.bytes), c.expected) << c.what;
}

TEST(PeExports, MachineOfTheImage) {
  const std::string x86 = image({}, 0x14C), x64 = image({});
  for (const auto& [bytes, machine] : {std::pair{x86, 0x14Cu}, std::pair{x64, 0x8664u},
                                       std::pair{std::string(64, '\0'), 0u}}) {
    qav::MemoryImage m{bytes.data(), bytes.size()};
    qav::PeImage pe(&qav::MemoryImage::readAt, &m, bytes.size());
    EXPECT_EQ(qav::imageMachine(pe), machine);
  }
}

}  // namespace
