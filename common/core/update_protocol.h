// The update service's protocol, free of any window or network code: where the
// service is (the address file beside the program, or the built-in default),
// the version request, the answer, the comparison with the running version, and
// the checks a release must pass before the updater may put it in the
// program's place. The answer and the release come from the network: every
// byte of them is treated as hostile.
#pragma once
#include <cstdint>
#include <string>

#include "version_resource.h"
#include "zostr.h"

namespace qav {

// ---- the service address ------------------------------------------------

// The built-in default address, enciphered (cZostr). Ends in "/".
extern const char16_t kDefaultServiceCipher[];

// What the address file holds, as far as the address logic cares.
struct ServiceFile {
  bool exists = false;
  bool readable = false;  // read whole and valid text in the code page
  std::u16string text;    // its whole text
};

struct ServiceAddress {
  std::u16string address;
  // The file must be replaced by `rewrite` (an enciphered text; the writer
  // appends CR LF). False: the file stays as it is (or stays missing).
  bool rewriteFile = false;
  std::u16string rewrite;
};

// 讀取維護網址: a missing file gives the default and creates nothing; a plain
// "...service...=address" line is used (a "/" appended) and rewritten
// enciphered; an enciphered text is deciphered; anything else (damaged,
// unreadable, empty) is replaced by the enciphered default.
ServiceAddress 讀取維護網址(const ServiceFile& file, cZostr& cipher);

// ---- the version request and its answer -----------------------------------

// major * 10000 + minor * 100 + revision.
int32_t versionNumberOf(int major, int minor, int revision);

// src + "getver.php?name=" + lower-case runName + "&v0=" + " " + versionNumber
// + "&rndkey=" + r, the blank of v0 sent as %20.
std::u16string versionRequest(const std::u16string& src, const std::u16string& runName,
                              int32_t versionNumber, int rndkey);

// The answer's values: the text after the last "=" of the last line that
// holds "curver=" (any case), of the last other line that holds "url=", and
// of the last line besides those that holds "sig=" (the release's signature).
struct VersionAnswer {
  std::u16string curver;
  std::u16string url;
  std::u16string sig;
};
VersionAnswer parseVersionAnswer(const std::u16string& body);

// The number of a version value (a * 10000 + b * 100 + c of its first three
// pieces, each its leading digits) and its text a.b.cc; -1 and "" when the
// value has fewer than two dots or the number does not fit.
int32_t versionValueOf(const std::u16string& curver, std::u16string& verText);

// 取回新版本值 after the fetch: the newest version as a number (or -1), its
// text, and in src the release address (src + the release path, cut to start
// at runName/runName when it holds that).
int32_t 取回新版本值(std::u16string& src, std::u16string& verStr, const std::u16string& runName,
                    const std::u16string& body);

// 1 newer, 0 the same or older, -1 no information.
int checkResultFor(int32_t newest, int32_t versionNumber);

// "完整安裝版" when the release's file name (after the address's last "/")
// ends in "setup.exe", else "升級版". A "setup.exe" elsewhere in the address
// names a folder, not the file that arrives.
std::u16string editionLabelFor(const std::u16string& downloadUrl);

// The file name of a release address (after its last "/" or "\"); "" when it
// is no usable Windows file name (empty, reserved characters, dots only) or no
// program (".exe"): only a program is ever saved from a download.
std::u16string releaseFileName(const std::u16string& downloadUrl);

// The n-th name to try for a file that must not replace another: n = 1 the
// name itself, then "base (2).ext", "base (3).ext", ... as browsers number
// their downloads.
std::u16string numberedName(const std::u16string& name, int n);

// A progress percentage as the download bar shows it: one decimal, no digit
// before the point below 1 (".0", ".5", "95.0", "100.0").
std::u16string percentText(double percent);

// ---- addresses ------------------------------------------------------------

struct HttpUrl {
  bool https = false;
  std::u16string host;  // letters, digits, "." and "-" only
  int port = 80;
  std::u16string path;  // from the first "/", "/" when empty
};
// Reads "http://host[:port]/path", "https://...", or "host[:port]/path" (taken
// as http). False for any other scheme, a user part, a bad host or port, or a
// path with blanks, control characters or characters outside printable ASCII
// other than those a URL may carry.
bool parseHttpUrl(const std::u16string& address, HttpUrl& url);

// Host names under ".invalid" are reserved never to exist: they fail without
// asking any name server.
bool isReservedInvalidHost(const std::u16string& host);

// The release must come from the service's own server: same scheme, host and
// port, and a well-formed address.
bool sameServer(const std::u16string& service, const std::u16string& release);

// ---- the downloaded release ---------------------------------------------

// How a transfer ended. A body is known whole only when the transfer proves
// it: the announced length met, or a chunked body that reached its closing
// chunk. A body that simply stopped (no length, connection closed) may have
// been cut anywhere.
struct TransferEnd {
  uint64_t received = 0;
  uint64_t expected = 0;  // the announced length (when lengthAnnounced)
  bool lengthAnnounced = false;
  bool chunked = false;  // chunked, ended by its closing chunk
};
bool transferComplete(const TransferEnd& end);

enum class ReleaseCheck {
  Ok,
  Incomplete,       // not proven whole by the transfer
  NotAProgram,      // no Windows program image
  WrongProduct,     // its version resource names another product (or none)
  WrongVersion,     // its version is not the announced one
};
// hasVersion / info: the release's version resource, when it has one.
// An upgrade must name productName and the version newVersionText; a full
// install package need only be a complete Windows program. The signature is
// checked apart (release_signature.h).
ReleaseCheck checkRelease(const TransferEnd& end, bool isProgram, bool hasVersion,
                          const VersionInfo& info, const std::u16string& productName,
                          const std::u16string& newVersionText, bool fullPackage);

// True when the bytes start like a Windows program image (MZ, and a PE header
// where the MZ header points).
bool looksLikeProgram(const std::string& head);

}  // namespace qav
