#include "start_cmdline.h"

#include <string_view>
#include <vector>

#include "name_case.h"

namespace qav {
namespace {

char16_t lower(char16_t c) { return c >= u'A' && c <= u'Z' ? static_cast<char16_t>(c + 32) : c; }

std::u16string lowerAscii(std::u16string s) {
  for (char16_t& c : s) c = lower(c);
  return s;
}


// The piece's text after the first occurrence of key (any letter case), up to
// its next occurrence.
std::u16string valueOf(const std::u16string& piece, const std::u16string& key) {
  const std::u16string lowered = lowerAscii(piece);
  const std::u16string k = lowerAscii(key);
  size_t at = lowered.find(k);
  if (at == std::u16string::npos) return {};
  at += k.size();
  size_t end = lowered.find(k, at);
  return piece.substr(at, end == std::u16string::npos ? end : end - at);
}

// The number at the start of a text: an optional sign and decimal digits; 0
// when there is none or it does not fit 32 bits.
int32_t numberOf(const std::u16string& text) {
  size_t i = 0;
  bool negative = false;
  if (i < text.size() && (text[i] == u'-' || text[i] == u'+')) negative = text[i++] == u'-';
  int64_t v = 0;
  for (; i < text.size() && text[i] >= u'0' && text[i] <= u'9'; ++i) {
    v = v * 10 + (text[i] - u'0');
    if (v > 0x80000000ll) return 0;
  }
  if (negative) v = -v;
  if (v > INT32_MAX || v < INT32_MIN) return 0;
  return static_cast<int32_t>(v);
}

}  // namespace

bool ParseCommandLine(const std::u16string& arguments, StartCommand& out) {
  out = StartCommand{};
  if (arguments.empty()) return true;
  // Runs of blanks become one blank, every blank a "/", and then each "//"
  // (one pass, left to right) a single "/".
  std::u16string slashed;
  for (size_t i = 0; i < arguments.size(); ++i) {
    if (arguments[i] == u' ' && i > 0 && arguments[i - 1] == u' ') continue;
    slashed += arguments[i] == u' ' ? u'/' : arguments[i];
  }
  std::u16string text;
  for (size_t i = 0; i < slashed.size(); ++i) {
    text += slashed[i];
    if (slashed[i] == u'/' && i + 1 < slashed.size() && slashed[i + 1] == u'/') ++i;
  }

  static const char16_t* const kKeys[] = {u"run=",  u"name=", u"newver=",   u"rgb=",
                                          u"reboot", u"setup", u"uninstall", u"tempdir"};
  size_t start = 0;
  for (;;) {
    size_t slash = text.find(u'/', start);
    const std::u16string piece =
        text.substr(start, slash == std::u16string::npos ? slash : slash - start);
    for (const char16_t* key : kKeys) {
      const std::u16string k = key;
      if (piece.find(k) == std::u16string::npos) continue;
      if (k == u"run=") {
        out.runFile = valueOf(piece, k);
      } else if (k == u"name=") {
        out.programKey = valueOf(piece, k);
        size_t back = out.programKey.find_last_of(u'\\');
        out.programName =
            back == std::u16string::npos ? out.programKey : out.programKey.substr(back + 1);
      } else if (k == u"newver=") {
        out.newVersion = valueOf(piece, k);
      } else if (k == u"rgb=") {
        out.windowColor = numberOf(valueOf(piece, k));
      } else if (k == u"tempdir") {
        out.tempdir = true;
      } else {
        out.command = k;
      }
      break;
    }
    if (slash == std::u16string::npos) break;
    start = slash + 1;
  }
  return false;
}

bool isBareProgramName(const std::u16string& runFile) {
  if (runFile.size() <= 4 || runFile.size() > 200) return false;
  if (lowerAscii(runFile.substr(runFile.size() - 4)) != u".exe") return false;
  for (char16_t c : runFile)
    if (c < 0x20 || std::u16string_view(u"<>:\"/\\|?*").find(c) != std::u16string_view::npos)
      return false;
  return runFile[0] != u'.' && runFile[0] != u' ';
}

bool isRemovableProgramKey(const std::u16string& programKey) {
  // The key's steps, empty ones (doubled or outer "\") dropped as the registry
  // does, compared as the registry compares key names.
  std::vector<std::u16string> steps;
  size_t start = 0;
  for (;;) {
    size_t back = programKey.find(u'\\', start);
    std::u16string step =
        programKey.substr(start, back == std::u16string::npos ? back : back - start);
    size_t a = step.find_first_not_of(u' ');
    size_t b = step.find_last_not_of(u' ');
    step = a == std::u16string::npos ? std::u16string() : step.substr(a, b - a + 1);
    if (step == u"." || step == u"..") return false;
    if (!step.empty()) steps.push_back(upcaseName(step));
    if (back == std::u16string::npos) break;
    start = back + 1;
  }
  // A program's own key is Software\Vendor\Tool or deeper; a vendor key below
  // Software that every program shares is never one.
  if (steps.size() < 3 || steps[0] != u"SOFTWARE") return false;
  for (const char16_t* shared : {u"MICROSOFT", u"CLASSES", u"POLICIES", u"WOW6432NODE", u"WINE"})
    if (steps[1] == shared) return false;
  return true;
}

}  // namespace qav
