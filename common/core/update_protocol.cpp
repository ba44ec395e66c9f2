/*
 * Works out the update service's address, builds the version request, reads the service's answer
 * into a comparable version number, derives the name under which a release is saved and its
 * progress text, and checks where a release comes from and whether its bytes arrived whole as a
 * program. The functions share no state; the only outside object is the cipher passed to 讀取維護網址.
 * In use, the address feeds versionRequest, the fetched body goes to 取回新版本值 and checkResultFor,
 * and the release address then passes parseHttpUrl and sameServer. Its name comes from
 * releaseFileName and numberedName, and its bytes go through looksLikeProgram and checkRelease.
 */
#include "update_protocol.h"

#include <vector>

#include "utf8.h"
#include "version.h"

namespace qav {

// "http://qav-update.invalid/" enciphered. The ".invalid" top-level name is
// reserved never to exist: the name lookup fails at once, without traffic,
// until a real service is named in the address file.
const char16_t kDefaultServiceCipher[] =
    u"4F25F5F519D6B31B145B6187C390F02C5D698D46ED4A43CCC2FDF005609086695A473F219175C7CAEBF27A";

namespace {

bool isBlank(char16_t c) { return c == u' ' || c == u'\t'; }

// Only spaces and tabs are cut, so a stray CR stays; an all-blank text gives "" because a meets b.
std::u16string trim(const std::u16string& s) {
  size_t a = 0, b = s.size();
  while (a < b && isBlank(s[a])) ++a;
  while (b > a && isBlank(s[b - 1])) --b;
  return s.substr(a, b - a);
}

// ASCII letters only; any other character, full-width letters included, comes back unchanged.
char16_t lower(char16_t c) { return c >= u'A' && c <= u'Z' ? static_cast<char16_t>(c + 32) : c; }

std::u16string lowerAscii(std::u16string s) {
  for (char16_t& c : s) c = lower(c);
  return s;
}

// The search resumes after the inserted text, so a replacement that itself contains `from` is not
// replaced again.
std::u16string replaceAll(std::u16string s, const std::u16string& from, const std::u16string& to) {
  size_t at = 0;
  while ((at = s.find(from, at)) != std::u16string::npos) {
    s.replace(at, from.size(), to);
    at += to.size();
  }
  return s;
}

// "a = b = c" gives "c"; a text without "=" is returned whole, trimmed.
std::u16string afterLastEquals(const std::u16string& s) {
  size_t eq = s.rfind(u'=');
  return trim(eq == std::u16string::npos ? s : s.substr(eq + 1));
}

bool isDigit(char16_t c) { return c >= u'0' && c <= u'9'; }

// The leading number of a piece (blanks before it skipped); 0 without digits.
// False when it has more digits than a version piece can mean.
bool leadingNumber(const std::u16string& piece, int64_t& value) {
  size_t i = 0;
  while (i < piece.size() && isBlank(piece[i])) ++i;
  value = 0;
  int digits = 0;
  for (; i < piece.size() && isDigit(piece[i]); ++i) {
    // Zeros are skipped while the value is still 0, so "007" counts one digit and gives 7. The
    // nine-digit limit keeps a piece below 10^9, so the caller's v[0] * 10000 cannot overflow
    // int64.
    if (value == 0 && piece[i] == u'0') continue;  // leading zeros count for nothing
    if (++digits > 9) return false;
    value = value * 10 + (piece[i] - u'0');
  }
  return true;
}

}  // namespace

ServiceAddress 讀取維護網址(const ServiceFile& file, cZostr& cipher) {
  ServiceAddress result;
  // Decoded first because both the missing-file and the damaged-file paths fall back to it.
  const std::u16string fallback = cipher.Decode(kDefaultServiceCipher);
  result.address = fallback;
  if (!file.exists) return result;

  // Removing CR LF pairs joins a file written over several lines into one text; an unreadable file
  // counts as empty.
  const std::u16string t = file.readable ? replaceAll(file.text, u"\r\n", u"") : std::u16string();
  if (file.readable && t.find(u"service") != std::u16string::npos &&
      t.find(u'=') != std::u16string::npos) {
    std::u16string address = afterLastEquals(t);
    if (address.empty() || address.back() != u'/') address += u'/';
    result.address = address;
    result.rewriteFile = true;
    result.rewrite = cipher.encode(address);
    return result;
  }
  // Anything else is taken as cipher text; an empty result from Decode counts as damage.
  const std::u16string d = t.empty() ? std::u16string() : cipher.Decode(t);
  if (!d.empty()) {
    result.address = d;
    return result;
  }
  result.rewriteFile = true;
  result.rewrite = cipher.encode(fallback);
  return result;
}

int32_t versionNumberOf(int major, int minor, int revision) {
  // For example 3, 2, 5 gives 30205.
  return major * 10000 + minor * 100 + revision;
}

std::u16string versionRequest(const std::u16string& src, const std::u16string& runName,
                              int32_t versionNumber, int rndkey) {
  // v0 keeps the sign position of the number-to-text conversion: a blank,
  // which an address cannot carry as it is.
  const std::u16string v0 = versionNumber < 0 ? decimal(versionNumber)
                                              : u"%20" + decimal(versionNumber);
  // A renamed program ("qav (2)", Chinese names) still makes a well-formed
  // request: the name's UTF-8 bytes beyond the unreserved ones go as %XX.
  std::u16string name;
  const char16_t* hex = u"0123456789ABCDEF";
  // The name is lower-cased before encoding, so "QAV (2)" is sent as "qav%20%282%29".
  for (unsigned char b : toUtf8(lowerAscii(runName))) {
    if ((b >= 'a' && b <= 'z') || (b >= 'A' && b <= 'Z') || (b >= '0' && b <= '9') || b == '-' ||
        b == '.' || b == '_' || b == '~') {
      name += static_cast<char16_t>(b);
    } else {
      name += u'%';
      name += hex[b >> 4];
      name += hex[b & 15];
    }
  }
  return src + u"getver.php?name=" + name + u"&v0=" + v0 + u"&rndkey=" + decimal(rndkey);
}

VersionAnswer parseVersionAnswer(const std::u16string& body) {
  VersionAnswer answer;
  // Lines end in CR LF or "<br>"; a bare LF ends one too, as many servers write it.
  const std::u16string text = replaceAll(body, u"<br>", u"\n");
  size_t start = 0;
  // Using <= also reads a last line with no newline; start then passes the end and the loop stops.
  while (start <= text.size()) {
    size_t end = text.find(u'\n', start);
    if (end == std::u16string::npos) end = text.size();
    std::u16string line = text.substr(start, end - start);
    if (!line.empty() && line.back() == u'\r') line.pop_back();
    const std::u16string lowered = lowerAscii(line);
    // The else-if order gives "curver=" precedence on a line. Each value is cut from the original
    // line, keeping its case, and a later line overwrites an earlier one.
    if (lowered.find(u"curver=") != std::u16string::npos)
      answer.curver = afterLastEquals(line);
    else if (lowered.find(u"url=") != std::u16string::npos)
      answer.url = afterLastEquals(line);
    else if (lowered.find(u"sig=") != std::u16string::npos)
      answer.sig = afterLastEquals(line);
    start = end + 1;
  }
  return answer;
}

int32_t versionValueOf(const std::u16string& curver, std::u16string& verText) {
  verText.clear();
  std::vector<std::u16string> pieces;
  size_t start = 0;
  for (;;) {
    size_t dot = curver.find(u'.', start);
    pieces.push_back(curver.substr(start, dot == std::u16string::npos ? dot : dot - start));
    if (dot == std::u16string::npos) break;
    start = dot + 1;
  }
  if (pieces.size() < 3) return -1;
  int64_t v[3];
  for (int i = 0; i < 3; ++i)
    if (!leadingNumber(pieces[static_cast<size_t>(i)], v[i])) return -1;
  // "1.2.3" gives 10203 and the text "1.2.03".
  const int64_t n = v[0] * 10000 + v[1] * 100 + v[2];
  if (n > INT32_MAX) return -1;
  verText = decimal(v[0]) + u"." + decimal(v[1]) + u"." + decimal(v[2], 2);
  return static_cast<int32_t>(n);
}

int32_t 取回新版本值(std::u16string& src, std::u16string& verStr, const std::u16string& runName,
                    const std::u16string& body) {
  const VersionAnswer answer = parseVersionAnswer(body);
  const int32_t n = versionValueOf(answer.curver, verStr);
  // On a bad version src is left as it was.
  if (n < 0) return -1;
  std::u16string path = answer.url;
  const size_t at = path.find(runName + u"/" + runName);
  if (at != std::u16string::npos) path = path.substr(at);
  src += path;
  return n;
}

int checkResultFor(int32_t newest, int32_t versionNumber) {
  if (newest == -1) return -1;
  // Equal and older both give 0.
  return newest > versionNumber ? 1 : 0;
}

std::u16string editionLabelFor(const std::u16string& downloadUrl) {
  const size_t slash = downloadUrl.find_last_of(u"/\\");
  const std::u16string name = slash == std::u16string::npos ? downloadUrl : downloadUrl.substr(slash + 1);
  const std::u16string_view tail = u"setup.exe";
  // The comparison is case-sensitive: "Setup.EXE" is labelled 升級版.
  const bool full = name.size() >= tail.size() &&
                    std::u16string_view(name).substr(name.size() - tail.size()) == tail;
  return full ? u"完整安裝版" : u"升級版";
}

std::u16string releaseFileName(const std::u16string& downloadUrl) {
  size_t slash = downloadUrl.find_last_of(u"/\\");
  std::u16string name = slash == std::u16string::npos ? downloadUrl : downloadUrl.substr(slash + 1);
  if (name.empty() || name.size() > 200) return {};
  bool onlyDots = true;
  for (char16_t c : name) {
    // Control characters, the characters Windows reserves in names, and "%" refuse the whole name.
    if (c < 0x20 || std::u16string_view(u"<>:\"/\\|?*%").find(c) != std::u16string_view::npos)
      return {};
    if (c != u'.' && c != u' ') onlyDots = false;
  }
  // Windows strips trailing dots and blanks from a name, so such a name would not be the one
  // saved.
  if (onlyDots || name.back() == u'.' || name.back() == u' ') return {};
  // A bare ".exe" has no base and is refused.
  if (name.size() <= 4 || lowerAscii(name.substr(name.size() - 4)) != u".exe") return {};
  return name;
}

std::u16string numberedName(const std::u16string& name, int n) {
  if (n <= 1) return name;
  // "up.exe" at n = 3 gives "up (3).exe"; a name whose only dot leads, like ".cfg", or that has
  // none gets the number at its end.
  size_t dot = name.rfind(u'.');
  if (dot == std::u16string::npos || dot == 0) dot = name.size();
  return name.substr(0, dot) + u" (" + decimal(n) + u")" + name.substr(dot);
}

std::u16string percentText(double percent) {
  // NaN fails the comparison and becomes 0.
  if (!(percent >= 0)) percent = 0;  // also NaN
  if (percent > 1e9) percent = 1e9;
  // Rounded half up to tenths: 0.54 gives 5 tenths, ".5"; 99.96 gives 1000, "100.0".
  const int64_t tenths = static_cast<int64_t>(percent * 10 + 0.5);
  const std::u16string whole = tenths >= 10 ? decimal(tenths / 10) : std::u16string();
  return whole + u"." + decimal(tenths % 10);
}

bool parseHttpUrl(const std::u16string& address, HttpUrl& url) {
  url = HttpUrl{};
  std::u16string rest = address;
  // Only the first eight characters are lowered, enough for either prefix in any case.
  const std::u16string lowered = lowerAscii(address.substr(0, 8));
  if (lowered.rfind(u"https://", 0) == 0) {
    url.https = true;
    url.port = 443;
    rest = address.substr(8);
  } else if (lowered.rfind(u"http://", 0) == 0) {
    rest = address.substr(7);
  } else if (address.find(u"://") != std::u16string::npos) {
    return false;
  }
  const size_t slash = rest.find(u'/');
  const std::u16string authority = rest.substr(0, slash);
  url.path = slash == std::u16string::npos ? u"/" : rest.substr(slash);

  const size_t colon = authority.find(u':');
  url.host = authority.substr(0, colon);
  // 253 characters is the longest name DNS allows; "@" fails the character check, which refuses a
  // user part.
  if (url.host.empty() || url.host.size() > 253) return false;
  for (char16_t c : url.host)
    if (!(isDigit(c) || (lower(c) >= u'a' && lower(c) <= u'z') || c == u'.' || c == u'-'))
      return false;
  if (colon != std::u16string::npos) {
    const std::u16string port = authority.substr(colon + 1);
    // Five digits keep p within int before the range check.
    if (port.empty() || port.size() > 5) return false;
    int p = 0;
    for (char16_t c : port) {
      if (!isDigit(c)) return false;
      p = p * 10 + (c - u'0');
    }
    if (p < 1 || p > 65535) return false;
    url.port = p;
  }
  for (char16_t c : url.path) {
    if (c <= 0x20 || c >= 0x7F) return false;
    if (std::u16string_view(u"\"<>\\^`{|}#").find(c) != std::u16string_view::npos) return false;
  }
  return true;
}

bool isReservedInvalidHost(const std::u16string& host) {
  std::u16string h = lowerAscii(host);
  while (!h.empty() && h.back() == u'.') h.pop_back();
  // Trailing dots are dropped first, so "h.INVALID." matches.
  return h == u"invalid" || (h.size() > 8 && h.compare(h.size() - 8, 8, u".invalid") == 0);
}

bool sameServer(const std::u16string& service, const std::u16string& release) {
  HttpUrl a, b;
  if (!parseHttpUrl(service, a) || !parseHttpUrl(release, b)) return false;
  return a.https == b.https && lowerAscii(a.host) == lowerAscii(b.host) && a.port == b.port;
}

bool transferComplete(const TransferEnd& end) {
  // An announced length decides even when the body was also chunked.
  if (end.lengthAnnounced) return end.received == end.expected;
  return end.chunked;
}

ReleaseCheck checkRelease(const TransferEnd& end, bool isProgram, bool hasVersion,
                          const VersionInfo& info, const std::u16string& productName,
                          const std::u16string& newVersionText, bool fullPackage) {
  if (!transferComplete(end)) return ReleaseCheck::Incomplete;
  if (!isProgram) return ReleaseCheck::NotAProgram;
  // A full package skips the product and version checks.
  if (fullPackage) return ReleaseCheck::Ok;
  if (!hasVersion || productName.empty() || info.productName != productName)
    return ReleaseCheck::WrongProduct;
  if (versionText(info.major, info.minor, info.revision) != newVersionText)
    return ReleaseCheck::WrongVersion;
  return ReleaseCheck::Ok;
}

bool looksLikeProgram(const std::string& head) {
  // 64 bytes reach the MZ header's pointer at offset 60.
  if (head.size() < 64 || head[0] != 'M' || head[1] != 'Z') return false;
  const auto byte = [&](size_t i) { return static_cast<uint32_t>(static_cast<unsigned char>(head[i])); };
  const uint32_t pe = byte(60) | byte(61) << 8 | byte(62) << 16 | byte(63) << 24;
  // Keeps the four-byte compare inside head; head.size() is at least 64, so the subtraction cannot
  // wrap.
  if (pe > head.size() - 4) return false;
  return head.compare(pe, 4, std::string("PE\0\0", 4)) == 0;
}

}  // namespace qav
