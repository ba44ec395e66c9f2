// The packers' half of the data area's coding; the stub never links it.
#include <lzma.h>

#include <algorithm>

#include "compression.h"

namespace qav {
namespace {

class XzCompressor final : public Compressor {
 public:
  ~XzCompressor() override { lzma_end(&strm_); }

  bool init(const CompressOptions& o) {
    lzma_options_lzma lz;
    const int level = o.level < 0 ? 0 : o.level > kMaxLevel ? kMaxLevel : o.level;
    if (lzma_lzma_preset(&lz, static_cast<uint32_t>(level))) return false;
    // Level 9's 64 MiB dictionary would put decoding past the readers' limit.
    if (lz.dict_size > kMaxDictionary) lz.dict_size = kMaxDictionary;
    // No branch filter: on 64-bit programs the x86 one made the result larger
    // (bench/README.md), and the stub's decoder stays smaller without it.
    lzma_filter filters[2] = {{LZMA_FILTER_LZMA2, &lz}, {LZMA_VLI_UNKNOWN, nullptr}};
    // The threaded encoder even for one thread: its blocks depend on the
    // options only, so the bytes are the same whatever -j says.
    lzma_mt mt{};
    mt.threads = o.threads ? o.threads : lzma_cputhreads();
    if (mt.threads == 0) mt.threads = 1;
    mt.timeout = 50;  // ms: the window gets its turn while the workers run
    // At most two blocks, halves of the data where that gives each at least
    // one dictionary: each block starts with an empty dictionary, so more
    // blocks cost ratio (24 MiB blocks made 90 MB of programs 4 % larger than
    // one solid stream, two blocks 1 %), while two equal ones keep two
    // processors busy to the end. From the data's size alone, so that the
    // bytes do not depend on -j.
    mt.block_size = std::max<uint64_t>(lz.dict_size, (o.dataBytes + 1) / 2);
    mt.filters = filters;
    mt.check = LZMA_CHECK_CRC32;
    return lzma_stream_encoder_mt(&strm_, &mt) == LZMA_OK;
  }

  CodingStatus code(const char*& in, size_t& inLeft, char*& out, size_t& outLeft, bool finish,
                    bool& done) override {
    strm_.next_in = reinterpret_cast<const uint8_t*>(in);
    strm_.avail_in = inLeft;
    strm_.next_out = reinterpret_cast<uint8_t*>(out);
    strm_.avail_out = outLeft;
    const lzma_ret r = lzma_code(&strm_, finish ? LZMA_FINISH : LZMA_RUN);
    in += inLeft - strm_.avail_in;
    inLeft = strm_.avail_in;
    out += outLeft - strm_.avail_out;
    outLeft = strm_.avail_out;
    done = r == LZMA_STREAM_END;
    if (r == LZMA_OK || r == LZMA_STREAM_END) return CodingStatus::Ok;
    return r == LZMA_MEM_ERROR ? CodingStatus::NoMemory : CodingStatus::Failed;
  }

  // The threads' own counts: total_in says only what the input buffers took.
  void progress(uint64_t& in, uint64_t& out) override { lzma_get_progress(&strm_, &in, &out); }

 private:
  lzma_stream strm_ = LZMA_STREAM_INIT;
};

}  // namespace

std::unique_ptr<Compressor> makeXzCompressor(const CompressOptions& options) {
  auto c = std::make_unique<XzCompressor>();
  if (!c->init(options)) return nullptr;
  return c;
}

}  // namespace qav
