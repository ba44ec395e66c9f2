#include "compression.h"

#include <lzma.h>

#include <algorithm>

namespace qav {
namespace {

constexpr size_t kInputBytes = 65536;

CodingStatus statusOf(lzma_ret r) {
  switch (r) {
    case LZMA_OK:
    case LZMA_STREAM_END: return CodingStatus::Ok;
    case LZMA_MEMLIMIT_ERROR: return CodingStatus::TooMuchMemory;
    case LZMA_MEM_ERROR: return CodingStatus::NoMemory;
    case LZMA_BUF_ERROR: return CodingStatus::Truncated;  // no progress: the input has ended
    case LZMA_FORMAT_ERROR:
    case LZMA_OPTIONS_ERROR:
    case LZMA_DATA_ERROR:
    case LZMA_UNSUPPORTED_CHECK: return CodingStatus::Damaged;
    default: return CodingStatus::Failed;
  }
}

}  // namespace

struct Decompressor::State {
  lzma_stream strm = LZMA_STREAM_INIT;
  bool ended = false;  // LZMA_STREAM_END seen
  ~State() { lzma_end(&strm); }
};

Decompressor::Decompressor(InStream& in)
    : in_(in), state_(new State), input_(new uint8_t[kInputBytes]) {
  // Told the check type, so that a stream without a CRC-32 (none at all, or one
  // this build cannot verify) is refused instead of decoded unchecked.
  const lzma_ret r =
      lzma_stream_decoder(&state_->strm, kDecoderMemoryLimit, LZMA_TELL_ANY_CHECK);
  if (r != LZMA_OK) sticky_ = statusOf(r);
}

Decompressor::~Decompressor() = default;

CodingStatus Decompressor::fill() {
  lzma_stream& s = state_->strm;
  const size_t n = static_cast<size_t>(std::min<uint64_t>(kInputBytes, in_.remaining()));
  if (n == 0) return CodingStatus::Ok;
  if (!in_.read(input_.get(), n)) return CodingStatus::ReadFailed;
  s.next_in = input_.get();
  s.avail_in = n;
  consumed_ += n;
  return CodingStatus::Ok;
}

CodingStatus Decompressor::read(void* dst, size_t n) {
  if (sticky_ != CodingStatus::Ok) return sticky_;
  lzma_stream& s = state_->strm;
  s.next_out = static_cast<uint8_t*>(dst);
  s.avail_out = n;
  while (s.avail_out > 0) {
    if (state_->ended) return sticky_ = CodingStatus::Damaged;  // shorter than the table says
    if (s.avail_in == 0 && (sticky_ = fill()) != CodingStatus::Ok) return sticky_;
    // Only at the container's end may the decoder be told that no more comes:
    // it then reports a cut stream instead of waiting for more.
    const lzma_ret r = lzma_code(&s, s.avail_in == 0 ? LZMA_FINISH : LZMA_RUN);
    if (r == LZMA_GET_CHECK) {
      if (lzma_get_check(&s) != LZMA_CHECK_CRC32) return sticky_ = CodingStatus::Damaged;
      continue;
    }
    if (r == LZMA_STREAM_END) state_->ended = true;
    else if (r != LZMA_OK) return sticky_ = statusOf(r);
  }
  return CodingStatus::Ok;
}

CodingStatus Decompressor::finish() {
  uint8_t extra;
  // Decoding on to the stream's end verifies the last block's check and the
  // index; any byte still coming out means the table announced too few.
  while (!state_->ended) {
    const CodingStatus st = read(&extra, 1);
    if (st == CodingStatus::Ok) return sticky_ = CodingStatus::Damaged;
    if (!state_->ended) return st;
    sticky_ = CodingStatus::Ok;
  }
  consumed_ -= state_->strm.avail_in;
  state_->strm.avail_in = 0;
  return CodingStatus::Ok;
}

}  // namespace qav
