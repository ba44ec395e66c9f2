// The plain Win32 copy loops that qav is measured against: the same I/O in
// 512 KiB ReadFile/WriteFile calls, nothing else. Each returns its wall time.
#pragma once
#include <windows.h>

#include <cstdint>
#include <string>
#include <vector>

namespace qav::winbench {

constexpr DWORD kChunk = 524288;

// The pack's I/O without qav: every source (`from` + name) read in chunks
// and appended to one new output.
double loopPack(const std::u16string& from, const std::vector<std::u16string>& names,
                const std::u16string& output, char* buf);

// The restore's I/O without qav: the archive read from its data area to the
// end, every file written in chunks into a new folder.
double loopRestore(const std::u16string& archive, uint64_t dataStart,
                   const std::vector<std::u16string>& names, const std::vector<uint64_t>& sizes,
                   const std::u16string& folder, char* buf);

}  // namespace qav::winbench
