// A tree container's table on hostile bytes. The input is the table (count and
// entries) after fixed settings; the target adds the header check itself, so
// that the fuzzer spends its time inside the table and not on the checksum.
// Whatever the reader accepts must keep every path inside the target, list
// every folder before what it holds, and survive a write and a read unchanged.
#include <lzma.h>

#include "archive.h"
#include "fuzz_target.h"
#include "name_case.h"

#include <set>

QAV_FUZZ_TARGET(tree) {
  if (size < 1) return;
  // Settings of a stored or compressed tree: versions, kind, empty wide texts, flags.
  std::string rec("\x04\x00TQAV", 6);
  rec += static_cast<char>(data[0] & 1);
  rec += '\0';
  rec += std::string(6 + 4 + 2 + 8 + 8 + 2, '\0');
  rec.append(reinterpret_cast<const char*>(data) + 1, size - 1);
  const uint32_t crc = lzma_crc32(reinterpret_cast<const uint8_t*>(rec.data()), rec.size(), 0);
  for (int i = 0; i < 4; ++i) rec += static_cast<char>(crc >> (8 * i));
  rec += std::string(64, '\0');  // some data area

  qav::MemoryInStream in(rec);
  qav::ArchiveHeader h;
  if (!qav::readHeader(in, h).ok()) return;
  QAV_FUZZ_CHECK(h.tree && !h.entries.empty() && h.entries.size() <= qav::kMaxTreeEntries);
  std::set<std::u16string> folders, seen;
  for (const qav::ArchiveEntry& e : h.entries) {
    QAV_FUZZ_CHECK(qav::isSafeRelativePath(e.name));
    const std::u16string parent = qav::parentOf(e.name);
    QAV_FUZZ_CHECK(parent.empty() || folders.count(parent));
    QAV_FUZZ_CHECK(seen.insert(qav::upcaseName(e.name)).second);
    QAV_FUZZ_CHECK(!e.folder || e.size == 0);
    if (e.folder) folders.insert(e.name);
  }
  qav::StringOutStream out;
  QAV_FUZZ_CHECK(qav::writeHeader(out, h).ok());
  std::string again = out.str() + std::string(64, '\0');
  qav::MemoryInStream in2(again);
  qav::ArchiveHeader back;
  QAV_FUZZ_CHECK(qav::readHeader(in2, back).ok());
  // Written flat when it fits the flat record: then positions are stored.
  if (back.tree) {
    QAV_FUZZ_CHECK(back == h);
  } else {
    QAV_FUZZ_CHECK(back.entries.size() == h.entries.size());
    for (size_t i = 0; i < h.entries.size(); ++i)
      QAV_FUZZ_CHECK(back.entries[i].name == h.entries[i].name &&
                     back.entries[i].size == h.entries[i].size);
  }
}
