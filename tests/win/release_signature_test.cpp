// The release signature through the system's CNG, against signatures made by
// the publisher's tool (scripts/sign-release.sh) with the test key the
// default build pins, and one made with another key.
#include <windows.h>

#include <gtest/gtest.h>

#include <string>

#include "release_signature_win.h"

namespace {

using qav::SignatureCheck;

const std::string kSigned = "a release of qav, signed";
const std::string kOther = "another file, signed too";
const std::u16string kSigOfSigned =
    u"304402207183099116b14486ba9d1b66f61f676ae81b65f7c21dca044544bd26d5579b0302201700b2eda29dc4ce"
    u"228ec26b7c7f96738eab51057e9e1aa74bc946fe063ba454";
const std::u16string kSigOfOther =
    u"304602210089d0bfd78f2c577eb939488c8dbfb63cc3ca1fb4c1852e271733b8d3af074bab022100a3c9907834"
    u"de014c0e03fd2a10e0fa831cdc367e5a5081d518e0fbcbf27f28a6";
const std::u16string kSigByOtherKey =
    u"3046022100b3850c8f0889d8b5597f5473b43bba3712afc9c48da0d1427149b72eae97240f0221009d27e0c575"
    u"2d0272032d95b2d3aa42ccc8a41aa7bf7f5188e247c1be6f23388a";

// The bytes in a temporary file, open for reading from wherever its pointer is.
HANDLE fileWith(const std::string& bytes) {
  wchar_t folder[MAX_PATH + 1], path[MAX_PATH + 1];
  GetTempPathW(MAX_PATH + 1, folder);
  GetTempFileNameW(folder, L"sig", 0, path);
  HANDLE h = CreateFileW(path, GENERIC_READ | GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS,
                         FILE_FLAG_DELETE_ON_CLOSE, nullptr);
  DWORD written = 0;
  WriteFile(h, bytes.data(), static_cast<DWORD>(bytes.size()), &written, nullptr);
  return h;  // its pointer at the end: the check must read from the start
}

TEST(ReleaseSignatureWin, OnlyTheSignedBytesByThePinnedKeyPass) {
  std::string changed = kSigned;
  changed[5] ^= 1;
  const struct {
    const char* what;
    std::string bytes;
    std::u16string sig;
    SignatureCheck expected;
  } cases[] = {
      {"signed right", kSigned, kSigOfSigned, SignatureCheck::Ok},
      {"one byte changed", changed, kSigOfSigned, SignatureCheck::Mismatch},
      {"a byte more", kSigned + "x", kSigOfSigned, SignatureCheck::Mismatch},
      {"another file's signature", kSigned, kSigOfOther, SignatureCheck::Mismatch},
      {"another key", kSigned, kSigByOtherKey, SignatureCheck::Mismatch},
      {"unsigned", kSigned, u"", SignatureCheck::Missing},
      {"no signature", kSigned, u"3044zz", SignatureCheck::Malformed},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    HANDLE h = fileWith(c.bytes);
    ASSERT_NE(h, INVALID_HANDLE_VALUE);
    EXPECT_EQ(qav::win::checkReleaseSignature(h, c.sig), c.expected);
    CloseHandle(h);
  }
}

}  // namespace
