/*
 * Splits a Windows path into drive, folder, base name and extension by finding each piece and then
 * cutting it out of the text with replaceAll, which removes every occurrence and not only the
 * first. The four getters and 解析徑名 all run the same parse with a part number. cleanPathInPlace
 * collapses doubled "::", "\\" and "..".
 */
#include "pathname.h"

namespace qav {
namespace {

// One left-to-right pass over non-overlapping occurrences; an empty `from`
// leaves the text as it is.
std::u16string replaceAll(const std::u16string& text, const std::u16string& from,
                          const std::u16string& to) {
  if (from.empty()) return text;
  std::u16string out;
  size_t pos = 0;
  for (;;) {
    const size_t hit = text.find(from, pos);
    if (hit == std::u16string::npos) break;
    out.append(text, pos, hit - pos);
    out += to;
    pos = hit + from.size();
  }
  out.append(text, pos, std::u16string::npos);
  return out;
}

// Repeats until no pair is left, because one pass over three "\" gives two (the first two merge,
// the third is copied), and only a second pass gives one.
void shrinkRuns(std::u16string& text, const std::u16string& pair, const std::u16string& single) {
  while (text.find(pair) != std::u16string::npos) text = replaceAll(text, pair, single);
}

std::u16string parse(std::u16string w, int part) {
  const size_t colon = w.find(u':');
  std::u16string drive = colon == std::u16string::npos ? u"" : w.substr(0, colon + 1);
  // Every copy of the drive text goes, not only the leading one. With no colon the drive is empty
  // and replaceAll returns the text unchanged.
  w = replaceAll(w, drive, u"");

  const size_t slash = w.rfind(u'\\');
  const std::u16string folder = slash == std::u16string::npos ? u"" : w.substr(0, slash + 1);
  const std::u16string name = replaceAll(w, folder, u"");

  const size_t dot = name.rfind(u'.');
  // The stem keeps its last dot so that cutting it out leaves the extension bare. For "a.b.txt"
  // the stem is "a.b.", the cut leaves "txt", the dot is put back to give ".txt", and the trailing
  // dots are then trimmed to leave "a.b". With no dot the stem is the whole name and the extension
  // becomes ".".
  std::u16string stem = dot == std::u16string::npos ? name : name.substr(0, dot + 1);
  std::u16string ext = replaceAll(name, stem, u"");
  if (ext.empty() || ext[0] != u'.') ext.insert(ext.begin(), u'.');
  while (!stem.empty() && stem.back() == u'.') stem.pop_back();

  switch (part) {
    case 1:
      for (char16_t& c : drive)
        if (c >= u'a' && c <= u'z') c = static_cast<char16_t>(c - u'a' + u'A');
      return drive;
    case 2: return folder;
    case 3: return stem;
    case 4: return ext;
    default: return u"";
  }
}

}  // namespace

std::u16string 解析徑名(const std::u16string& path, int part) { return parse(path, part); }
std::u16string Get磁碟名(const std::u16string& path) { return parse(path, 1); }
std::u16string Get路徑名(const std::u16string& path) { return parse(path, 2); }
std::u16string Get主檔名(const std::u16string& path) { return parse(path, 3); }
std::u16string Get副檔名(const std::u16string& path) { return parse(path, 4); }

void cleanPathInPlace(std::u16string& path) {
  shrinkRuns(path, u"::", u":");
  shrinkRuns(path, u"\\\\", u"\\");
  shrinkRuns(path, u"..", u".");
}

}  // namespace qav
