/*
 * Verifies a release file with CNG. sha256OfFile rewinds the handle and hashes the whole file in
 * 256 KiB chunks. verifyDigest imports the 64-byte public key as an ECDSA P-256 blob and checks
 * the digest against the parsed signature. checkReleaseSignature chains parsing, hashing and
 * verifying, then lets signatureVerdict form the result.
 */
#include "release_signature_win.h"

#include <bcrypt.h>

#include <vector>

#include "release_key.h"

namespace qav::win {
namespace {

// A non-negative NTSTATUS is success, the same test as NT_SUCCESS.
bool succeeded(NTSTATUS status) { return status >= 0; }

}  // namespace

bool sha256OfFile(HANDLE file, uint8_t (&digest)[32]) {
  LARGE_INTEGER zero = {};
  // Rewinds first, so earlier reads through the same handle do not make the hash skip bytes.
  if (!SetFilePointerEx(file, zero, nullptr, FILE_BEGIN)) return false;
  BCRYPT_ALG_HANDLE alg = nullptr;
  if (!succeeded(BCryptOpenAlgorithmProvider(&alg, BCRYPT_SHA256_ALGORITHM, nullptr, 0)))
    return false;
  bool ok = false;
  // Windows 7 wants the hash object's memory from the caller.
  DWORD objectSize = 0, got = 0;
  BCRYPT_HASH_HANDLE hash = nullptr;
  std::vector<UCHAR> object;
  if (succeeded(BCryptGetProperty(alg, BCRYPT_OBJECT_LENGTH, reinterpret_cast<PUCHAR>(&objectSize),
                                  sizeof objectSize, &got, 0))) {
    object.resize(objectSize);
    if (succeeded(BCryptCreateHash(alg, &hash, object.data(), objectSize, nullptr, 0, 0))) {
      std::vector<UCHAR> buffer(256 * 1024);
      for (;;) {
        DWORD read = 0;
        if (!ReadFile(file, buffer.data(), static_cast<DWORD>(buffer.size()), &read, nullptr))
          break;
        // A successful read of zero bytes is the end of the file, and only then is the hash
        // finished and ok set; a read or hash error leaves ok false.
        if (read == 0) {
          ok = succeeded(BCryptFinishHash(hash, digest, sizeof digest, 0));
          break;
        }
        if (!succeeded(BCryptHashData(hash, buffer.data(), read, 0))) break;
      }
      BCryptDestroyHash(hash);
    }
  }
  BCryptCloseAlgorithmProvider(alg, 0);
  return ok;
}

namespace {

bool verifyDigest(const uint8_t (&digest)[32], const RawSignature& signature,
                  const uint8_t (&keyXY)[64]) {
  BCRYPT_ALG_HANDLE alg = nullptr;
  if (!succeeded(BCryptOpenAlgorithmProvider(&alg, BCRYPT_ECDSA_P256_ALGORITHM, nullptr, 0)))
    return false;
  // The blob is the ECC key header followed by X and then Y, 32 bytes each, which is why cbKey is
  // 32.
  std::vector<UCHAR> blob(sizeof(BCRYPT_ECCKEY_BLOB) + 64);
  auto* header = reinterpret_cast<BCRYPT_ECCKEY_BLOB*>(blob.data());
  header->dwMagic = BCRYPT_ECDSA_PUBLIC_P256_MAGIC;
  header->cbKey = 32;
  for (int i = 0; i < 64; ++i) blob[sizeof(BCRYPT_ECCKEY_BLOB) + i] = keyXY[i];
  BCRYPT_KEY_HANDLE key = nullptr;
  bool ok = false;
  if (succeeded(BCryptImportKeyPair(alg, nullptr, BCRYPT_ECCPUBLIC_BLOB, &key, blob.data(),
                                    static_cast<ULONG>(blob.size()), 0))) {
    // Zero is STATUS_SUCCESS; any other status, including a signature that does not match, counts
    // as not verified.
    ok = BCryptVerifySignature(key, nullptr, const_cast<PUCHAR>(digest), sizeof digest,
                               const_cast<PUCHAR>(signature.data()),
                               static_cast<ULONG>(signature.size()), 0) == 0;
    BCryptDestroyKey(key);
  }
  BCryptCloseAlgorithmProvider(alg, 0);
  return ok;
}

}  // namespace

SignatureCheck checkReleaseSignature(HANDLE file, const std::u16string& signatureText,
                                     const uint8_t (&keyXY)[64]) {
  RawSignature raw{};
  const bool parsed = parseSignatureText(signatureText, raw);
  bool verified = false;
  uint8_t digest[32];
  // The file is hashed only when the text parsed; either failure leaves verified false for
  // signatureVerdict.
  if (parsed && sha256OfFile(file, digest)) verified = verifyDigest(digest, raw, keyXY);
  return signatureVerdict(signatureText, parsed, verified);
}

SignatureCheck checkReleaseSignature(HANDLE file, const std::u16string& signatureText) {
  return checkReleaseSignature(file, signatureText, kReleaseKeyXY);
}

}  // namespace qav::win
