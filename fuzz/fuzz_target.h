// One fuzz target = one file that says QAV_FUZZ_TARGET(name) { ... } over the
// input bytes. Built with libFuzzer (QAV_LIBFUZZER) it becomes the fuzzer's
// entry point; built into the native unit tests it registers itself, so that
// the kept seeds and every input that ever failed are replayed there without
// a fuzzer.
#pragma once
#include <cstddef>
#include <cstdint>
#include <string>

namespace qav::fuzz {

using TargetFn = void (*)(const uint8_t* data, size_t size);

struct Target {
  const char* name;
  TargetFn run;
};

// The targets linked into this program, in no particular order.
const Target* targets(size_t& count);
bool registerTarget(const char* name, TargetFn run);

// A property every input must keep. Under the fuzzer a broken one aborts (the
// fuzzer keeps the input); in the unit tests it is reported as a failure.
void check(bool ok, const char* what, const char* file, int line);
using FailureHandler = void (*)(const char* what, const char* file, int line);
void setFailureHandler(FailureHandler handler);

// A folder for this process's files, made once under $TMPDIR (or /tmp).
const std::string& scratchFolder();

}  // namespace qav::fuzz

#define QAV_FUZZ_CHECK(cond) ::qav::fuzz::check((cond), #cond, __FILE__, __LINE__)

#ifdef QAV_LIBFUZZER
#define QAV_FUZZ_ENTRY(name)                                                   \
  extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {    \
    qavFuzz_##name(data, size);                                                \
    return 0;                                                                  \
  }
#else
#define QAV_FUZZ_ENTRY(name)                                                   \
  [[maybe_unused]] static const bool qavFuzzRegistered_##name =                \
      ::qav::fuzz::registerTarget(#name, qavFuzz_##name);
#endif

#define QAV_FUZZ_TARGET(name)                                                  \
  static void qavFuzz_##name(const uint8_t* data, size_t size);                \
  QAV_FUZZ_ENTRY(name)                                                         \
  static void qavFuzz_##name(const uint8_t* data, size_t size)
