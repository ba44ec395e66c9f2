#include "start_cmdline.h"

#include <string_view>
#include <vector>

#include "name_case.h"
#include "version.h"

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

namespace {

// A piece between separators, its quotes taken out; `open` is where its first
// quote stood (npos: none). A key counts only before it.
struct Piece {
  std::u16string text;
  size_t open = std::u16string::npos;
};

// Blanks and "/" separate switches (runs of them count as one, as the blanks
// become "/" and "//" one "/"); inside double quotes they are text.
std::vector<Piece> piecesOf(const std::u16string& arguments) {
  std::vector<Piece> pieces(1);
  bool quoted = false;
  for (char16_t c : arguments) {
    if (c == u'"') {
      quoted = !quoted;
      if (pieces.back().open == std::u16string::npos) pieces.back().open = pieces.back().text.size();
    } else if (!quoted && (c == u' ' || c == u'/')) {
      if (!pieces.back().text.empty() || pieces.back().open != std::u16string::npos)
        pieces.emplace_back();
    } else {
      pieces.back().text += c;
    }
  }
  return pieces;
}

}  // namespace

bool ParseCommandLine(const std::u16string& arguments, StartCommand& out) {
  out = StartCommand{};
  if (arguments.empty()) return true;
  static const char16_t* const kKeys[] = {u"run=",   u"name=", u"newver=",   u"rgb=",   u"sig=",
                                          u"reboot", u"setup", u"uninstall", u"tempdir"};
  for (const Piece& piece : piecesOf(arguments)) {
    for (const char16_t* key : kKeys) {
      const std::u16string k = key;
      const size_t at = piece.text.find(k);
      if (at == std::u16string::npos || (piece.open != std::u16string::npos && at + k.size() > piece.open))
        continue;
      // A quoted value is taken whole; a plain one runs to a repetition of the key.
      const std::u16string value = piece.open != std::u16string::npos
                                       ? piece.text.substr(at + k.size())
                                       : valueOf(piece.text, k);
      if (k == u"run=") {
        out.runFile = value;
      } else if (k == u"name=") {
        out.programKey = value;
        size_t back = out.programKey.find_last_of(u'\\');
        out.programName =
            back == std::u16string::npos ? out.programKey : out.programKey.substr(back + 1);
      } else if (k == u"newver=") {
        out.newVersion = value;
      } else if (k == u"rgb=") {
        out.windowColor = numberOf(value);
      } else if (k == u"sig=") {
        out.signature = value;
      } else if (k == u"tempdir") {
        out.tempdir = true;
      } else {
        out.command = k;
      }
      break;
    }
  }
  return false;
}

std::u16string updaterArguments(const std::u16string& runFile, const std::u16string& newVersion,
                                const std::u16string& productName, int32_t windowColor,
                                const std::u16string& signature) {
  // No blank before /name=, as ever: the updater reads the switches regardless.
  return u"/run=\"" + runFile + u"\" /newver=" + newVersion + u"/name=" + productName +
         u" /update /rgb=" + decimal(windowColor) + u" /tempdir /sig=" + signature;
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
