// The update service's answer and the addresses in it, as a stranger's server
// might send them (one byte a character, so that "=", "<br>", "/" and dots are
// easy to reach; bytes past 0x7F stand for any other character).
#include "fuzz_target.h"
#include "release_signature.h"
#include "update_protocol.h"

namespace {
const std::u16string kService = u"http://127.0.0.1:8080/qav/";

bool plainFileName(const std::u16string& name) {
  for (char16_t c : name)
    if (c < 0x20 || std::u16string_view(u"\\/:*?\"<>|").find(c) != std::u16string_view::npos)
      return false;
  return true;
}
}  // namespace

QAV_FUZZ_TARGET(update_answer) {
  std::u16string body;
  for (size_t i = 0; i < size; ++i)
    body += data[i] < 0x80 ? static_cast<char16_t>(data[i]) : static_cast<char16_t>(0x4E00 + data[i]);

  std::u16string src = kService, verStr;
  const int32_t newest = qav::取回新版本值(src, verStr, u"qav", body);
  QAV_FUZZ_CHECK(newest >= -1);
  if (newest >= 0) QAV_FUZZ_CHECK(!verStr.empty());
  QAV_FUZZ_CHECK(qav::checkResultFor(newest, 40413) >= -1);

  // Whatever the answer names, a release is fetched only from the service's
  // own server, and is saved under a plain file name.
  if (qav::sameServer(kService, src)) {
    qav::HttpUrl url;
    QAV_FUZZ_CHECK(qav::parseHttpUrl(src, url));
    QAV_FUZZ_CHECK(url.host == u"127.0.0.1" && url.port == 8080 && !url.https);
  }
  const std::u16string file = qav::releaseFileName(src);
  QAV_FUZZ_CHECK(plainFileName(file));
  // Only a program is ever saved from a download.
  if (!file.empty()) {
    QAV_FUZZ_CHECK(file.size() > 4);
    std::u16string ext = file.substr(file.size() - 4);
    for (char16_t& c : ext) c = c >= u'A' && c <= u'Z' ? static_cast<char16_t>(c + 32) : c;
    QAV_FUZZ_CHECK(ext == u".exe");
  }
  // The signature line, and the same bytes as a signature's hex.
  qav::RawSignature raw{};
  qav::parseSignatureText(qav::parseVersionAnswer(body).sig, raw);
  if (qav::parseSignatureText(body, raw)) QAV_FUZZ_CHECK(body.size() % 2 == 0 && body.size() <= 144);
  qav::editionLabelFor(src);

  // The same bytes as an address or as the address file's text.
  qav::HttpUrl url;
  if (qav::parseHttpUrl(body, url)) {
    QAV_FUZZ_CHECK(!url.host.empty());
    QAV_FUZZ_CHECK(url.port > 0 && url.port < 65536);
    QAV_FUZZ_CHECK(!url.path.empty() && url.path[0] == u'/');
  }
  qav::cZostr cipher;
  uint32_t seed = static_cast<uint32_t>(size);
  cipher.setRandomSource([&](uint32_t bound) { return (seed = seed * 1103515245u + 12345u) % bound; });
  qav::ServiceFile f;
  f.exists = true;
  f.readable = true;
  f.text = body;
  const qav::ServiceAddress a = qav::讀取維護網址(f, cipher);
  QAV_FUZZ_CHECK(!a.address.empty());
}
