// A release's signature: the publisher signs the whole release file with the
// private key (ECDSA on the curve P-256 over SHA-256); the programs carry the
// public key and take a release only when the signature verifies.
//
// The signature travels as the line "sig=" + hex in the update service's
// answer, and from qav to Start as the switch /sig= + the same hex. The hex
// spells the DER form that the publisher's tool (openssl dgst -sign) writes:
//
//   30 L                      SEQUENCE, L = length of the rest (< 128)
//      02 Lr  r bytes         INTEGER r, big-endian, 1..33 bytes
//      02 Ls  s bytes         INTEGER s, big-endian, 1..33 bytes
//
// An INTEGER has a leading 00 exactly when its top byte would otherwise have
// the high bit set. The system's verifier takes r and s as two 32-byte
// big-endian numbers side by side (64 bytes): `rawSignature`.
#pragma once
#include <array>
#include <cstddef>
#include <cstdint>
#include <string>

namespace qav {

using RawSignature = std::array<uint8_t, 64>;

// The DER form to r || s. False for anything but exactly one well-formed
// SEQUENCE of two positive INTEGERs of at most 32 significant bytes each.
bool rawSignature(const uint8_t* der, size_t size, RawSignature& raw);

// The hex text of a DER signature (either letter case) to r || s.
bool parseSignatureText(const std::u16string& hex, RawSignature& raw);

// Why a release is refused, or Ok.
enum class SignatureCheck {
  Ok,
  Missing,    // no signature came with it
  Malformed,  // the signature text is no signature at all
  Mismatch,   // a signature, but not by our key over these bytes
};

// The verdict from what is known: the signature text as it came, and whether
// the system's verifier accepted it (asked only when the text parses).
SignatureCheck signatureVerdict(const std::u16string& text, bool parsed, bool verified);

// The message a refusal shows the user ("" for Ok).
std::u16string signatureMessage(SignatureCheck check);

}  // namespace qav
