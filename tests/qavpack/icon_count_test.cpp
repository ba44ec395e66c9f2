// The icon count behind --icon's index range, on files a user may pack:
// any bytes at all must give a count, never a read past the file.
#include <cstring>
#include <string>

#include <gtest/gtest.h>

#include "icon_count.h"

namespace {

void put(std::string& b, size_t at, uint32_t v, int width) {
  for (int i = 0; i < width; ++i) b[at + i] = static_cast<char>(v >> (8 * i));
}

// A 64-bit program image whose resource directory holds `groups` icon groups.
std::string programWithIconGroups(int groups) {
  std::string b(0x400, '\0');
  b[0] = 'M';
  b[1] = 'Z';
  put(b, 0x3C, 0x40, 4);
  std::memcpy(&b[0x40], "PE\0\0", 4);
  put(b, 0x46, 1, 2);       // one section
  put(b, 0x54, 0xF0, 2);    // optional header size
  const size_t opt = 0x58;
  put(b, opt, 0x20B, 2);    // PE32+
  put(b, opt + 108, 16, 4);  // data directories
  put(b, opt + 112 + 16, 0x1000, 4);  // resources at RVA 0x1000
  const size_t section = opt + 0xF0;
  put(b, section + 8, 0x200, 4);
  put(b, section + 12, 0x1000, 4);
  put(b, section + 16, 0x200, 4);
  put(b, section + 20, 0x200, 4);  // at file offset 0x200
  put(b, 0x200 + 14, 2, 2);        // two entries by id: cursors (1), icon groups (14)
  put(b, 0x210, 1, 4);
  put(b, 0x214, 0x80000000u | 0x30, 4);
  put(b, 0x218, 14, 4);
  put(b, 0x21C, 0x80000000u | 0x40, 4);
  put(b, 0x240 + 14, static_cast<uint32_t>(groups), 2);
  return b;
}

int count(const std::string& bytes) {
  const qavpack::ReadAt read = [](void* context, uint64_t offset, void* buf, size_t n) {
    const auto* b = static_cast<const std::string*>(context);
    if (offset > b->size() || b->size() - offset < n) return false;
    std::memcpy(buf, b->data() + offset, n);
    return true;
  };
  return qavpack::countIcons(read, const_cast<std::string*>(&bytes), bytes.size());
}

TEST(IconCount, CountsIconGroupsAndSurvivesDamage) {
  const std::string program = programWithIconGroups(3);
  std::string pointsAway = program;
  put(pointsAway, 0x3C, 0x7FFFFFF0u, 4);  // the PE header far past the end
  std::string loop = program;
  put(loop, 0x21C, 0x80000000u | 0x7FFFFFF0u, 4);  // the group directory past the end
  const struct {
    const char* what;
    std::string bytes;
    int icons;
  } cases[] = {
      {"icon file", std::string("\0\0\1\0\2\0", 6) + std::string(40, 'x'), 1},
      {"icon file without images", std::string("\0\0\1\0\0\0", 6), 0},
      {"program with three groups", program, 3},
      {"program cut inside its resources", program.substr(0, 0x220), 0},
      {"header pointer past the end", pointsAway, 0},
      {"group directory past the end", loop, 0},
      {"MZ alone", "MZ", 0},
      {"empty", "", 0},
      {"text", "just some text, not a program", 0},
  };
  for (const auto& c : cases) EXPECT_EQ(count(c.bytes), c.icons) << c.what;
}

}  // namespace
