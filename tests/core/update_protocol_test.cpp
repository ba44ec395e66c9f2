#include "update_protocol.h"

#include <gtest/gtest.h>

#include "utf8.h"

namespace {

using namespace qav;

std::string u8(const std::u16string& s) { return toUtf8(s); }

TEST(UpdateProtocol, DefaultAddressIsReservedAndEndsInSlash) {
  cZostr z;
  const std::u16string d = z.Decode(kDefaultServiceCipher);
  EXPECT_EQ(d, u"http://qav-update.invalid/");
  HttpUrl url;
  ASSERT_TRUE(parseHttpUrl(d, url));
  EXPECT_TRUE(isReservedInvalidHost(url.host));
  for (const char16_t* host : {u"x.INVALID", u"invalid", u"a.invalid."})
    EXPECT_TRUE(isReservedInvalidHost(host));
  for (const char16_t* host : {u"127.0.0.1", u"invalid.example", u"xinvalid"})
    EXPECT_FALSE(isReservedInvalidHost(host));
}

TEST(UpdateProtocol, ServiceAddressFile) {
  cZostr z;
  const std::u16string fallback = z.Decode(kDefaultServiceCipher);
  const std::u16string enciphered = z.encode(u"http://127.0.0.1:8123/dir/");
  std::u16string damaged = enciphered;
  damaged[damaged.size() - 3] = damaged[damaged.size() - 3] == u'0' ? u'1' : u'0';
  struct Case {
    ServiceFile file;
    std::u16string address;
    bool rewrite;
    std::u16string rewrittenTo;  // deciphered
  };
  auto file = [](bool exists, bool readable, std::u16string text) {
    ServiceFile f;
    f.exists = exists;
    f.readable = readable;
    f.text = std::move(text);
    return f;
  };
  const Case cases[] = {
      // no file: the default, nothing written
      {file(false, false, u""), fallback, false, u""},
      // plain line, no trailing slash: used with one and rewritten enciphered
      {file(true, true, u"service = server/dir\r\n"), u"server/dir/", true, u"server/dir/"},
      {file(true, true, u"service=http://a/b/"), u"http://a/b/", true, u"http://a/b/"},
      // the last "=" decides
      {file(true, true, u"service=x=http://h/q/\r\n"), u"http://h/q/", true, u"http://h/q/"},
      // enciphered, with or without CR LF
      {file(true, true, enciphered + u"\r\n"), u"http://127.0.0.1:8123/dir/", false, u""},
      {file(true, true, enciphered), u"http://127.0.0.1:8123/dir/", false, u""},
      // damaged, garbage, empty, unreadable: the enciphered default replaces it
      {file(true, true, damaged), fallback, true, fallback},
      {file(true, true, u"hello"), fallback, true, fallback},
      {file(true, true, u""), fallback, true, fallback},
      {file(true, false, u""), fallback, true, fallback},
      // "Service" is not "service" (case-sensitive): not a plain line
      {file(true, true, u"Service=http://a/"), fallback, true, fallback},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(u8(c.file.text));
    ServiceAddress a = 讀取維護網址(c.file, z);
    EXPECT_EQ(a.address, c.address);
    EXPECT_EQ(a.rewriteFile, c.rewrite);
    if (c.rewrite) {
      EXPECT_EQ(z.Decode(a.rewrite), c.rewrittenTo);
      EXPECT_EQ(a.rewrite.find(u"service"), std::u16string::npos);
    }
  }
}

TEST(UpdateProtocol, VersionRequest) {
  EXPECT_EQ(versionNumberOf(4, 4, 13), 40413);
  EXPECT_EQ(versionRequest(u"http://h/d/", u"QAV", 40413, 1234),
            u"http://h/d/getver.php?name=qav&v0=%2040413&rndkey=1234");
  EXPECT_EQ(versionRequest(u"http://h/", u"qav", 40413, 0),
            u"http://h/getver.php?name=qav&v0=%2040413&rndkey=0");
  // a renamed program's name still makes a usable address
  EXPECT_EQ(versionRequest(u"http://h/", u"QAV (2)", 40413, 7),
            u"http://h/getver.php?name=qav%20%282%29&v0=%2040413&rndkey=7");
  EXPECT_EQ(versionRequest(u"http://h/", u"集", 40413, 7),
            u"http://h/getver.php?name=%E9%9B%86&v0=%2040413&rndkey=7");
  HttpUrl url;
  EXPECT_TRUE(parseHttpUrl(versionRequest(u"http://h/", u"qav", 40413, 9999), url));
  EXPECT_TRUE(parseHttpUrl(versionRequest(u"http://h/", u"a b&c=集", 40413, 9999), url));
}

TEST(UpdateProtocol, Answers) {
  const std::u16string src = u"http://127.0.0.1:9/files/";
  const struct {
    std::u16string body;
    int32_t number;
    std::u16string verStr;
    std::u16string release;  // src afterwards
    int result;              // against 4.4.13
  } cases[] = {
      {u"curver=4.4.14<br>url=files/qav/qav_new.exe", 40414, u"4.4.14", src + u"qav/qav_new.exe", 1},
      {u"CURVER=4.4.13\r\nURL=files/qav/qav.exe", 40413, u"4.4.13", src + u"qav/qav.exe", 0},
      {u"curver=4.5<br>url=files/qav/qav.exe", -1, u"", src, -1},
      {u"curver=4.4.5<br>url=qav/qav.exe", 40405, u"4.4.05", src + u"qav/qav.exe", 0},
      {u"curver=4.04.013<br>url=qav/qav.exe", 40413, u"4.4.13", src + u"qav/qav.exe", 0},
      {u"curver=4.3.99<br>url=qav/qav.exe", 40399, u"4.3.99", src + u"qav/qav.exe", 0},
      // a path with "=" keeps the text after its last "="
      {u"curver=4.4.14<br>url=x.php?f=files/qav/qav_setup.exe", 40414, u"4.4.14",
       src + u"qav/qav_setup.exe", 1},
      // no url= line: the release address is the service address
      {u"curver=4.4.14", 40414, u"4.4.14", src, 1},
      // a later line replaces an earlier one; other lines are passed over
      {u"<html>\ncurver=1.0.0\ncurver= 4.4.20 \nurl=a/qav/qav.exe\n", 40420, u"4.4.20",
       src + u"qav/qav.exe", 1},
      // no runName/runName: the whole path is appended
      {u"curver=4.4.14<br>url=other/new.exe", 40414, u"4.4.14", src + u"other/new.exe", 1},
      // the signature line is none of the two
      {u"curver=4.4.14<br>sig=3044abcd<br>url=qav/qav.exe", 40414, u"4.4.14", src + u"qav/qav.exe", 1},
      // pieces without digits count 0; a fourth piece is ignored
      {u"curver=x.y.z", 0, u"0.0.00", src, 0},
      {u"curver=5.0.1.7", 50001, u"5.0.01", src, 1},
      // "<BR>" is not a line break: one line, whose last "=" is the url's
      {u"curver=4.4.14<BR>url=qav/qav.exe", -1, u"", src, -1},
      // numbers that do not fit
      {u"curver=99999999999.1.1", -1, u"", src, -1},
      {u"curver=999999.0.0", -1, u"", src, -1},
      {u"", -1, u"", src, -1},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(u8(c.body));
    std::u16string s = src, ver = u"old";
    const int32_t n = 取回新版本值(s, ver, u"qav", c.body);
    EXPECT_EQ(n, c.number);
    EXPECT_EQ(ver, c.verStr);
    if (n != -1) {
      EXPECT_EQ(s, c.release);
    }
    EXPECT_EQ(checkResultFor(n, 40413), c.result);
  }
  EXPECT_EQ(parseVersionAnswer(u"curver=4.4.14<br>url=qav/qav.exe<br>SIG= 3044ab ").sig, u"3044ab");
}

TEST(UpdateProtocol, EditionAndFileName) {
  EXPECT_EQ(editionLabelFor(u"http://h/qav/qav_setup.exe"), u"完整安裝版");
  EXPECT_EQ(editionLabelFor(u"http://h/qav/qav_new.exe"), u"升級版");
  // "setup.exe" as a folder: the file that arrives is no install package, and
  // no Desktop file may be named by the server.
  EXPECT_EQ(editionLabelFor(u"http://h/qav/qav/setup.exe/Report.docx"), u"升級版");
  const struct {
    std::u16string url, name;
  } names[] = {
      {u"http://h/qav/qav_setup.exe", u"qav_setup.exe"},
      {u"http://h/qav/安裝.exe", u"安裝.exe"},
      {u"http://h/qav/SETUP.EXE", u"SETUP.EXE"},
      {u"http://h/qav/qav/setup.exe/Report.docx", u""},
      {u"http://h/qav/desktop.ini", u""},
      {u"http://h/qav/.exe", u""},
      {u"http://h/qav/", u""},
      {u"http://h/a/..", u""},
      {u"http://h/a/x.exe?y=1", u""},
      {u"http://h/a/x.exe:stream", u""},
      {u"http://h/a/x%2e.exe", u""},
  };
  for (const auto& n : names) EXPECT_EQ(releaseFileName(n.url), n.name) << u8(n.url);

  EXPECT_EQ(numberedName(u"qav_setup.exe", 1), u"qav_setup.exe");
  EXPECT_EQ(numberedName(u"qav_setup.exe", 2), u"qav_setup (2).exe");
  EXPECT_EQ(numberedName(u"a.b.exe", 12), u"a.b (12).exe");
}

TEST(UpdateProtocol, PercentText) {
  const struct {
    double p;
    std::u16string text;
  } cases[] = {{0, u".0"}, {0.5, u".5"}, {0.04, u".0"}, {12.345, u"12.3"}, {95, u"95.0"},
               {99.96, u"100.0"}, {100, u"100.0"}, {-3, u".0"}};
  for (const auto& c : cases) EXPECT_EQ(percentText(c.p), c.text) << c.p;
}

TEST(UpdateProtocol, Addresses) {
  const struct {
    std::u16string address;
    bool ok;
    bool https;
    std::u16string host;
    int port;
    std::u16string path;
  } cases[] = {
      {u"http://127.0.0.1:8000/a/b.exe", true, false, u"127.0.0.1", 8000, u"/a/b.exe"},
      {u"HTTPS://Example.test/x", true, true, u"Example.test", 443, u"/x"},
      {u"server/dir/", true, false, u"server", 80, u"/dir/"},
      {u"http://h", true, false, u"h", 80, u"/"},
      {u"ftp://h/x", false, false, u"", 0, u""},
      {u"http://user@evil/x", false, false, u"", 0, u""},
      {u"http://h:0/", false, false, u"", 0, u""},
      {u"http://h:70000/", false, false, u"", 0, u""},
      {u"http://h:8a/", false, false, u"", 0, u""},
      {u"http://h/a b", false, false, u"", 0, u""},
      {u"http://h/a\r\nHost: x", false, false, u"", 0, u""},
      {u"http://h/\u4e2d", false, false, u"", 0, u""},
      {u"http://h/a\\b", false, false, u"", 0, u""},
      {u"http:///x", false, false, u"", 0, u""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(u8(c.address));
    HttpUrl url;
    ASSERT_EQ(parseHttpUrl(c.address, url), c.ok);
    if (!c.ok) continue;
    EXPECT_EQ(url.https, c.https);
    EXPECT_EQ(url.host, c.host);
    EXPECT_EQ(url.port, c.port);
    EXPECT_EQ(url.path, c.path);
  }
  // The release comes from the service's own server, whatever url= says.
  EXPECT_TRUE(sameServer(u"http://127.0.0.1:8000/", u"http://127.0.0.1:8000/qav/qav.exe"));
  EXPECT_FALSE(sameServer(u"http://127.0.0.1:8000", u"http://127.0.0.1:8000@evil.test/x"));
  EXPECT_FALSE(sameServer(u"http://127.0.0.1:8000/", u"https://127.0.0.1:8000/x"));
  EXPECT_FALSE(sameServer(u"http://127.0.0.1:8000/", u"http://127.0.0.1:8001/x"));
  EXPECT_FALSE(sameServer(u"http://127.0.0.1:8000", u"http://127.0.0.1:8000.evil.test/x"));
}

TEST(UpdateProtocol, ReleaseChecks) {
  VersionInfo ours{4, 4, 14, 0, u"QAV集裝檔"};
  VersionInfo older{4, 4, 13, 0, u"QAV集裝檔"};
  VersionInfo other{4, 4, 14, 0, u"Other"};
  const TransferEnd whole{1000, 1000, true, false};
  const struct {
    TransferEnd end;
    bool program, hasVersion;
    VersionInfo info;
    bool full;
    ReleaseCheck result;
  } cases[] = {
      {whole, true, true, ours, false, ReleaseCheck::Ok},
      {{1000, 0, false, true}, true, true, ours, false, ReleaseCheck::Ok},  // chunked, ended
      // no length and not chunked: cut anywhere for all anyone knows
      {{1000, 0, false, false}, true, true, ours, false, ReleaseCheck::Incomplete},
      {{500, 1000, true, false}, true, true, ours, false, ReleaseCheck::Incomplete},
      {{1000, 500, true, true}, true, true, ours, false, ReleaseCheck::Incomplete},
      {whole, false, false, ours, false, ReleaseCheck::NotAProgram},
      {whole, true, false, ours, false, ReleaseCheck::WrongProduct},
      {whole, true, true, other, false, ReleaseCheck::WrongProduct},
      {whole, true, true, older, false, ReleaseCheck::WrongVersion},
      {whole, true, false, other, true, ReleaseCheck::Ok},  // install package
      {{10, 1000, true, false}, true, true, ours, true, ReleaseCheck::Incomplete},
      {whole, false, false, ours, true, ReleaseCheck::NotAProgram},
  };
  for (const auto& c : cases)
    EXPECT_EQ(checkRelease(c.end, c.program, c.hasVersion, c.info, u"QAV集裝檔", u"4.4.14", c.full),
              c.result);

  std::string pe(128, '\0');
  pe[0] = 'M', pe[1] = 'Z', pe[60] = 64;
  pe.replace(64, 4, std::string("PE\0\0", 4));
  EXPECT_TRUE(looksLikeProgram(pe));
  std::string far = pe;
  far[60] = 126;  // the PE header would run past the bytes
  EXPECT_FALSE(looksLikeProgram(far));
  EXPECT_FALSE(looksLikeProgram("<html><body>404</body></html>"));
  EXPECT_FALSE(looksLikeProgram(std::string("MZ") + std::string(100, 'x')));
}

}  // namespace
