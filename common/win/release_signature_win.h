// Checks a release file against its signature with the system's own
// cryptography (CNG): SHA-256 over every byte of the file, ECDSA P-256 with
// the publisher's key pinned in the program at build time.
#pragma once
#include <windows.h>

#include <cstdint>
#include <string>

#include "release_signature.h"

namespace qav::win {

// SHA-256 of the file from its start to its end, read through the handle.
bool sha256OfFile(HANDLE file, uint8_t (&digest)[32]);

// The bytes of `file` from its start to its end, read through the handle (the
// caller holds it so that nobody can write the file meanwhile), against the
// signature text (the hex of the DER form) and the pinned key.
SignatureCheck checkReleaseSignature(HANDLE file, const std::u16string& signatureText);

// The same with a given key (X then Y, big-endian).
SignatureCheck checkReleaseSignature(HANDLE file, const std::u16string& signatureText,
                                     const uint8_t (&keyXY)[64]);

}  // namespace qav::win
