// The coding of a compressed container's data area: one xz stream of LZMA2
// with CRC-32 checks, through liblzma. The decoder is in
// every reader, the stub included; the encoder only in the packers, which hand
// it to the engine (Engine::compressor), so that the stub links no encoder.
#pragma once
#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

#include "stream.h"

namespace qav {

// Decoding a container may take at most this much memory, whatever its stream
// asks for: the stub runs on small machines. The largest dictionary a packer
// writes (kMaxDictionary) fits with room to spare.
constexpr uint64_t kDecoderMemoryLimit = 48ull << 20;
constexpr uint32_t kMaxDictionary = 32u << 20;
// Levels 0 to 9, as xz's presets. 7 (a 16 MiB dictionary) is the first that
// made 90 MB of programs smaller than NSIS's solid LZMA installer.
constexpr int kDefaultLevel = 7;
constexpr int kMaxLevel = 9;

enum class CodingStatus : uint8_t {
  Ok,
  Truncated,  // the stream ends before the bytes the table announces
  Damaged,    // not a valid stream, a failed check, or more data than the table announces
  Unsupported,  // a block coded otherwise than the packers code (LZMA2 alone, sizes in its header)
  TooMuchMemory,  // the stream asks for more than kDecoderMemoryLimit
  ReadFailed,     // the container could not be read
  NoMemory,
  Failed,  // anything else the library reports
};

// Pulls compressed bytes from `in` (the container, at its data area) and hands
// out exactly the bytes asked for. Never reads more than the container holds,
// never allocates past kDecoderMemoryLimit, and stops on the first fault.
class Decompressor {
 public:
  virtual ~Decompressor() = default;
  virtual CodingStatus read(void* dst, size_t n) = 0;
  // The stream must end here (after the last entry), with every check passed.
  virtual CodingStatus finish() = 0;
  // Compressed bytes taken from the container so far.
  virtual uint64_t consumed() const = 0;
};

// The xz decoder over `in`. The flat stub image, which reads no compressed
// container (kReadsExtensions), is built with qavstub/no_decoder.cpp instead
// of this file's decoder, and has none: null.
std::unique_ptr<Decompressor> makeDecompressor(InStream& in);

struct CompressOptions {
  int level = kDefaultLevel;
  uint32_t threads = 0;  // 0: one per processor
  uint64_t dataBytes = 0;  // what will be compressed: sets the block size
};

// Compresses the data area of a pack. Each call returns after at most a short
// while (tens of milliseconds), so that the caller can keep a window alive.
class Compressor {
 public:
  virtual ~Compressor() = default;
  // Takes from [in, in + inLeft) and writes to [out, out + outLeft), moving
  // both. With `finish`, the stream is ended once all input is taken: Done
  // says it has been written whole.
  virtual CodingStatus code(const char*& in, size_t& inLeft, char*& out, size_t& outLeft,
                            bool finish, bool& done) = 0;
  // Source bytes coded so far and compressed bytes out, both counted as the
  // encoder works, not as it takes and hands out its buffers.
  virtual void progress(uint64_t& in, uint64_t& out) = 0;
};
using CompressorFactory = std::unique_ptr<Compressor> (*)(const CompressOptions&);

// The xz encoder; null when the library refuses the options (out of memory).
std::unique_ptr<Compressor> makeXzCompressor(const CompressOptions& options);

}  // namespace qav
