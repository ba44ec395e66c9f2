#include "compression.h"

#include <lzma.h>

#include <algorithm>
#include <cstring>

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

// Reads each block's header on the compressed bytes' way to the decoder, so
// that a block of any other coding than the packers' is refused before any of
// it is decoded: by every reader alike, whatever filters its library holds.
class BlockScan {
 public:
  CodingStatus take(const uint8_t* p, size_t n);

 private:
  enum class Seq : uint8_t { StreamHeader, BlockHeader, Skip, Index };
  CodingStatus checkBlock();
  Seq seq_ = Seq::StreamHeader;
  uint8_t buf_[LZMA_BLOCK_HEADER_SIZE_MAX];
  size_t have_ = 0, need_ = LZMA_STREAM_HEADER_SIZE;
  uint64_t skip_ = 0;  // the rest of the current block
  lzma_check check_ = LZMA_CHECK_NONE;
};

CodingStatus BlockScan::take(const uint8_t* p, size_t n) {
  while (n > 0 && seq_ != Seq::Index) {
    if (seq_ == Seq::Skip) {
      const size_t k = static_cast<size_t>(std::min<uint64_t>(skip_, n));
      p += k;
      n -= k;
      if ((skip_ -= k) == 0) seq_ = Seq::BlockHeader;
      continue;
    }
    if (seq_ == Seq::BlockHeader && have_ == 0) {
      if (*p == 0) {  // the index: every block has been seen
        seq_ = Seq::Index;
        break;
      }
      need_ = lzma_block_header_size_decode(*p);
    }
    const size_t k = std::min(need_ - have_, n);
    std::memcpy(buf_ + have_, p, k);
    have_ += k;
    p += k;
    n -= k;
    if (have_ < need_) break;
    have_ = 0;
    if (seq_ == Seq::BlockHeader) {
      if (const CodingStatus st = checkBlock(); st != CodingStatus::Ok) return st;
      continue;
    }
    lzma_stream_flags flags;
    if (lzma_stream_header_decode(&flags, buf_) != LZMA_OK) {
      seq_ = Seq::Index;  // not a stream at all: the decoder says so
      break;
    }
    check_ = flags.check;
    seq_ = Seq::BlockHeader;
  }
  return CodingStatus::Ok;
}

CodingStatus BlockScan::checkBlock() {
  lzma_filter filters[LZMA_FILTERS_MAX + 1];
  lzma_block block{};
  block.version = 1;
  block.header_size = static_cast<uint32_t>(need_);
  block.check = check_;
  block.filters = filters;
  const lzma_ret r = lzma_block_header_decode(&block, nullptr, buf_);
  // A filter this library does not hold, or header flags of a later format.
  if (r == LZMA_OPTIONS_ERROR) return CodingStatus::Unsupported;
  if (r != LZMA_OK) return CodingStatus::Damaged;
  const bool ours = filters[0].id == LZMA_FILTER_LZMA2 && filters[1].id == LZMA_VLI_UNKNOWN;
  lzma_filters_free(filters, nullptr);
  // The packers' encoder writes each block's sizes; without them the next
  // header could only be found by decoding this block.
  if (!ours || block.compressed_size == LZMA_VLI_UNKNOWN) return CodingStatus::Unsupported;
  const lzma_vli total = lzma_block_total_size(&block);
  if (total == 0 || total == LZMA_VLI_UNKNOWN) return CodingStatus::Damaged;
  skip_ = total - need_;
  seq_ = skip_ ? Seq::Skip : Seq::BlockHeader;
  return CodingStatus::Ok;
}

class XzDecompressor final : public Decompressor {
 public:
  explicit XzDecompressor(InStream& in);
  CodingStatus read(void* dst, size_t n) override;
  CodingStatus finish() override;
  uint64_t consumed() const override { return consumed_; }

 private:
  CodingStatus fill();
  InStream& in_;
  struct State;
  std::unique_ptr<State> state_;
  std::unique_ptr<uint8_t[]> input_;
  uint64_t consumed_ = 0;
  CodingStatus sticky_ = CodingStatus::Ok;
};

struct XzDecompressor::State {
  lzma_stream strm = LZMA_STREAM_INIT;
  bool ended = false;  // LZMA_STREAM_END seen
  BlockScan scan;
  ~State() { lzma_end(&strm); }
};

XzDecompressor::XzDecompressor(InStream& in)
    : in_(in), state_(new State), input_(new uint8_t[kInputBytes]) {
  // Told the check type, so that a stream without a CRC-32 (none at all, or one
  // this build cannot verify) is refused instead of decoded unchecked.
  const lzma_ret r =
      lzma_stream_decoder(&state_->strm, kDecoderMemoryLimit, LZMA_TELL_ANY_CHECK);
  if (r != LZMA_OK) sticky_ = statusOf(r);
}

CodingStatus XzDecompressor::fill() {
  lzma_stream& s = state_->strm;
  const size_t n = static_cast<size_t>(std::min<uint64_t>(kInputBytes, in_.remaining()));
  if (n == 0) return CodingStatus::Ok;
  if (!in_.read(input_.get(), n)) return CodingStatus::ReadFailed;
  if (const CodingStatus st = state_->scan.take(input_.get(), n); st != CodingStatus::Ok) return st;
  s.next_in = input_.get();
  s.avail_in = n;
  consumed_ += n;
  return CodingStatus::Ok;
}

CodingStatus XzDecompressor::read(void* dst, size_t n) {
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

CodingStatus XzDecompressor::finish() {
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

}  // namespace

std::unique_ptr<Decompressor> makeDecompressor(InStream& in) {
  return std::make_unique<XzDecompressor>(in);
}

}  // namespace qav
