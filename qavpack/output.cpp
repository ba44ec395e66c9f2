/*
 * Renders the results of list, verify, pack and extract as text lines or as JSON. Names and texts
 * from an archive or record reach the text output through shown and the JSON output through
 * dumped. Controls and characters that break lines or reorder text therefore appear as escapes
 * instead of acting. File times are 100 ns ticks since 1601 that timeText turns into UTC, with 0
 * meaning none. kindOf keeps outputKind inside kKindNames and kKindTitles before they are indexed.
 */
#include "output.h"

#include <cstdio>
#include <iterator>

#include <nlohmann/json.hpp>

#include "utf8.h"
#include "version.h"

namespace qavpack {

using qav::toUtf8;
using json = nlohmann::ordered_json;

// Indexed by a header's outputKind; the short names appear in JSON and beside the titles in list
// output.
const char* const kKindNames[qav::kOutputKinds] = {"qav", "self", "setup"};
const char* const kKindTitles[qav::kOutputKinds] = {"plain archive", "self-extracting program",
                                                    "install package"};

namespace {

constexpr uint64_t kEpochTo1970 = 11644473600ull;  // seconds from 1601 to 1970
// By ItemKind; a kind added to the record needs its name here.
constexpr const char* kItemKinds[] = {"file", "Desktop shortcut", "Programs shortcut",
                                      "Startup shortcut", "unregister", "folder"};
// Fails to compile when ItemKind gains a value after Folder without a name added here.
static_assert(std::size(kItemKinds) == static_cast<size_t>(qav::ItemKind::Folder) + 1);

const char* itemKindName(qav::ItemKind kind) {
  const auto k = static_cast<size_t>(kind);
  // A value beyond the table prints as "unknown" instead of being used as an index.
  return k < std::size(kItemKinds) ? kItemKinds[k] : "unknown";
}

std::string flag(bool b) { return b ? "yes" : "no"; }

// What a terminal, an editor or a YAML reader would act on instead of showing
// as a character: a line or paragraph break other than the controls
// (U+2028, U+2029), and the direction marks, embeddings, overrides and
// isolates that reorder what follows them.
bool breaksOrReorders(uint32_t c) {
  return c == 0x2028 || c == 0x2029 || c == 0x200E || c == 0x200F || c == 0x061C ||
         (c >= 0x202A && c <= 0x202E) || (c >= 0x2066 && c <= 0x2069);
}

// JSON as nlohmann writes it (UTF-8, an unpaired surrogate already U+FFFD),
// with DEL, the C1 controls and the characters above as \uXXXX escapes: they
// only stand inside strings there, whose values stay the same.
std::string escapedJson(const std::string& text) {
  std::string out;
  out.reserve(text.size());
  for (size_t i = 0; i < text.size();) {
    const auto b = static_cast<unsigned char>(text[i]);
    // The sequence length comes from the lead byte alone: one byte below 0x80, two below 0xE0,
    // three below 0xF0, four above.
    const size_t n = b < 0x80 ? 1 : b < 0xE0 ? 2 : b < 0xF0 ? 3 : 4;
    uint32_t c = n == 1 ? b : b & (0x3F >> (n - 1));
    // The bound stops at the end of the string for a sequence cut short there.
    for (size_t k = 1; k < n && i + k < text.size(); ++k)
      c = c << 6 | (static_cast<unsigned char>(text[i + k]) & 0x3F);
    // Only the decoded value decides; every other character is copied as its own bytes.
    if (c == 0x7F || (c >= 0x80 && c <= 0x9F) || breaksOrReorders(c)) {
      char code[8];
      std::snprintf(code, sizeof code, "\\u%04x", static_cast<unsigned>(c));
      out += code;
    } else {
      out.append(text, i, n);
    }
    i += n;
  }
  return out;
}

std::string dumped(const json& j) {
  return escapedJson(j.dump(2, ' ', false, json::error_handler_t::replace)) + "\n";
}

// The header's kind, or -1 for a value no kind has.
int kindOf(const qav::ArchiveHeader& h) {
  // listText shows a kind outside the table as unknown with its number, and listJson shows it as
  // null.
  return h.outputKind >= 0 && h.outputKind < qav::kOutputKinds ? h.outputKind : -1;
}

std::string signatureText(const Opened& o) {
  if (!o.signature) return "signature: none\n";
  return "signature: Authenticode certificate table, " + std::to_string(o.signature->tableSize) +
         " bytes at offset " + std::to_string(o.signature->tableOffset) + "\n";
}

// A folder shows as its path ending in "\", with no size or times.
std::string entriesText(const qav::ArchiveHeader& h) {
  std::string text = "        size  written (UTC)        accessed (UTC)       name\n";
  for (const qav::ArchiveEntry& e : h.entries) {
    if (e.folder) {
      // The 56 spaces cover the size column and both time columns with their gaps, so a folder
      // name starts where file names do.
      text += std::string(56, ' ') + shown(e.name) + "\\\n";  // under the name column
      continue;
    }
    char size[24];
    std::snprintf(size, sizeof size, "%12llu", static_cast<unsigned long long>(e.size));
    text += std::string(size) + "  " + timeText(e.writeTime) + "  " + timeText(e.accessTime) +
            "  " + shown(e.name) + "\n";
  }
  return text;
}

// "3 file(s)", and the folders when there are any.
std::string countsText(const qav::ArchiveHeader& h) {
  const uint32_t files = qav::fileCount(h.entries);
  // Every entry that is not a file is a folder, so 5 entries with 3 files give "3 file(s) in 2
  // folder(s)".
  const size_t folders = h.entries.size() - files;
  return std::to_string(files) + " file(s)" +
         (folders ? " in " + std::to_string(folders) + " folder(s)" : std::string());
}

std::string installSettingsText(const qav::ArchiveHeader& h) {
  std::string text = "main program: " + shown(h.mainProgram) + "\n";
  text += "install: " +
          (h.installUnderProgramFiles ? "under Program Files, folder " + shown(h.installFolderName)
                                      : std::string("into a folder beside the installer")) +
          "\n";
  text += "shortcut name: " + shown(h.shortcutName) + "\n";
  text += "shortcut icon: " + (h.shortcutIcon.empty() ? "default" : shown(h.shortcutIcon)) + "\n";
  text += "desktop shortcut: " + flag(h.desktopShortcut) +
          ", programs menu shortcut: " + flag(h.programsMenuShortcut) +
          ", start with Windows: " + flag(h.startWithWindows) +
          ", register DLL and OCX: " + flag(h.registerComponents) + "\n";
  return text;
}

json entriesJson(const qav::ArchiveHeader& h) {
  // A zero time becomes JSON null and any other becomes text such as 1970-01-01T00:00:00Z; the raw
  // tick values follow as accessFileTime and writeFileTime.
  const auto time = [](uint64_t t) { return t == 0 ? json(nullptr) : json(timeText(t, 'T', "Z")); };
  json entries = json::array();
  for (const qav::ArchiveEntry& e : h.entries)
    entries.push_back({{"name", toUtf8(e.name)},
                       {"path", toUtf8(e.name)},
                       {"folder", e.folder},
                       {"size", e.size},
                       {"position", e.position},
                       {"accessTime", time(e.accessTime)},
                       {"writeTime", time(e.writeTime)},
                       {"accessFileTime", e.accessTime},
                       {"writeFileTime", e.writeTime}});
  return entries;
}

std::string uninstallEntry(const qav::UninstallRecord& r) {
  // perMachine selects HKLM, otherwise HKCU.
  return std::string(r.perMachine ? "HKLM" : "HKCU") +
         "\\Software\\Microsoft\\Windows\\CurrentVersion\\Uninstall\\" +
         toUtf8(qav::uninstallKeyName(r.installFolder));
}

}  // namespace

std::string timeText(uint64_t fileTime, char between, const char* zone) {
  if (fileTime == 0) return "-";
  // Turns ticks into whole seconds since 1970, so times before 1970 give a negative secs.
  const int64_t secs = static_cast<int64_t>(fileTime / 10000000) - static_cast<int64_t>(kEpochTo1970);
  // Floor division keeps rest in 0..86399: secs -1 gives days -1 and rest 86399, i.e. 1969-12-31
  // 23:59:59.
  int64_t days = secs >= 0 ? secs / 86400 : (secs - 86399) / 86400;
  const int64_t rest = secs - days * 86400;
  // Civil date from days since 1970-01-01 (proleptic Gregorian).
  days += 719468;
  const int64_t era = (days >= 0 ? days : days - 146096) / 146097;
  const int64_t doe = days - era * 146097;
  const int64_t yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
  const int64_t doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
  const int64_t mp = (5 * doy + 2) / 153;
  const int64_t d = doy - (153 * mp + 2) / 5 + 1;
  const int64_t m = mp < 10 ? mp + 3 : mp - 9;
  // January and February close the March-based year, so they belong to the next civil year.
  const int64_t y = yoe + era * 400 + (m <= 2);
  char buf[48];
  std::snprintf(buf, sizeof buf, "%04lld-%02lld-%02lld%c%02lld:%02lld:%02lld%s",
                static_cast<long long>(y), static_cast<long long>(m), static_cast<long long>(d),
                between, static_cast<long long>(rest / 3600),
                static_cast<long long>(rest / 60 % 60), static_cast<long long>(rest % 60), zone);
  return buf;
}

std::string shown(const std::u16string& text) {
  std::u16string safe;
  const auto isHigh = [](char16_t c) { return c >= 0xD800 && c < 0xDC00; };
  const auto isLow = [](char16_t c) { return c >= 0xDC00 && c < 0xE000; };
  for (size_t i = 0; i < text.size(); ++i) {
    const char16_t c = text[i];
    char code[12] = "";
    // A high surrogate followed by a low one is one character and is copied unchanged.
    if (isHigh(c) && i + 1 < text.size() && isLow(text[i + 1])) {
      safe += c;
      safe += text[++i];
      continue;
    }
    if (c < 0x20 || (c >= 0x7F && c <= 0x9F))
      std::snprintf(code, sizeof code, "\\x%02X", static_cast<unsigned>(c));
    else if (isHigh(c) || isLow(c) || breaksOrReorders(c))  // an unpaired surrogate is no character
      std::snprintf(code, sizeof code, "\\u{%X}", static_cast<unsigned>(c));
    if (!*code) {
      safe += c;
      continue;
    }
    // The escape is ASCII, so each char widens to one char16_t unchanged.
    for (const char* p = code; *p; ++p) safe += static_cast<char16_t>(*p);
  }
  return toUtf8(safe);
}

std::string listText(const Opened& o) {
  const qav::ArchiveHeader& h = o.header;
  const int kind = kindOf(h);
  std::string text = entriesText(h);
  text += countsText(h) + ", " + std::to_string(o.dataBytes) +
          " bytes" +
          (h.compressed ? ", compressed (LZMA2) to " + std::to_string(o.storedBytes) + " bytes"
                        : std::string(", stored")) +
          "\n\n";
  // A kind outside the table prints its raw number, e.g. "unknown (7)".
  text += "kind: " + (kind < 0 ? "unknown (" + std::to_string(h.outputKind) + ")"
                               : std::string(kKindNames[kind]) + " (" + kKindTitles[kind] + ")") +
          "\nwritten by: QAV " +
          toUtf8(qav::versionText(h.versionMajor, h.versionMinor, h.versionRevision)) + "\n";
  text += "post-extract command: " + shown(h.postCommand) + "\n";
  if (h.outputKind == qav::kInstallPackage) text += installSettingsText(h);
  // openContainer sets trailing only for a stored archive, so a compressed one never shows this
  // line.
  if (o.trailing) text += std::to_string(o.trailing) + " byte(s) after the data\n";
  // The signature line appears only when the archive starts behind a stub, i.e. offset is not 0.
  if (o.offset != 0) text += signatureText(o);
  return text;
}

std::string listJson(const std::u16string& path, const Opened& o) {
  const qav::ArchiveHeader& h = o.header;
  const int kind = kindOf(h);
  json j;
  j["file"] = toUtf8(path);
  j["offset"] = o.offset;
  j["version"] = toUtf8(qav::versionText(h.versionMajor, h.versionMinor, h.versionRevision));
  j["outputKind"] = h.outputKind;
  j["kind"] = kind < 0 ? json(nullptr) : json(kKindNames[kind]);
  j["settings"] = {
      {"mainProgram", toUtf8(h.mainProgram)},
      {"installUnderProgramFiles", h.installUnderProgramFiles},
      {"installFolderName", toUtf8(h.installFolderName)},
      {"startWithWindows", h.startWithWindows},
      {"desktopShortcut", h.desktopShortcut},
      {"programsMenuShortcut", h.programsMenuShortcut},
      {"shortcutName", toUtf8(h.shortcutName)},
      {"shortcutIcon", toUtf8(h.shortcutIcon)},
      {"postCommand", toUtf8(h.postCommand)},
      {"registerComponents", h.registerComponents},
  };
  j["entries"] = entriesJson(h);
  j["dataBytes"] = o.dataBytes;
  j["compressed"] = h.compressed;
  j["storedBytes"] = o.storedBytes;
  // Null for a compressed archive, whose stored bytes include whatever follows its stream.
  j["trailingBytes"] = h.compressed ? json(nullptr) : json(o.trailing);
  j["signed"] = o.signature.has_value();
  return dumped(j);
}

// What an uninstaller would remove: the files that are as the install left
// them (a changed one stays), the shortcuts, the registrations, the folders it
// created when they are empty, and its entry.
std::string uninstallerText(const Opened& o) {
  const qav::UninstallRecord& r = o.record;
  const std::string folder = shown(r.installFolder);
  std::string text = "uninstaller of " + shown(r.displayName) + ", installed in " + folder +
                     "\nit would remove, each file only when its size and time are as installed:\n" +
                     "        size  written (UTC)        name\n";
  std::string others;
  for (const qav::RecordedItem& i : r.items) {
    // File items go into the table in record order; every other item is collected and printed
    // after the uninstaller itself.
    if (i.kind != qav::ItemKind::File) {
      others += std::string(itemKindName(i.kind)) + ": " + shown(i.name) + "\n";
      continue;
    }
    char size[24];
    std::snprintf(size, sizeof size, "%12llu", static_cast<unsigned long long>(i.size));
    text += std::string(size) + "  " + timeText(i.writeTime) + "  " + shown(i.name) + "\n";
  }
  return text + "  itself: " + toUtf8(qav::kUninstallerName) + "\n" + others +
         "folders it created, when empty: " + std::to_string(r.createdLevels) + " level(s) of " +
         folder + "\nentry: " + uninstallEntry(r) + "\n" + signatureText(o);
}

std::string uninstallerJson(const std::u16string& path, const Opened& o) {
  const qav::UninstallRecord& r = o.record;
  json j;
  j["file"] = toUtf8(path);
  j["kind"] = "uninstaller";
  j["installFolder"] = toUtf8(r.installFolder);
  j["displayName"] = toUtf8(r.displayName);
  j["entry"] = uninstallEntry(r);
  j["createdLevels"] = r.createdLevels;
  json items = json::array();
  for (const qav::RecordedItem& i : r.items) {
    json item = {{"kind", itemKindName(i.kind)}, {"name", toUtf8(i.name)}};
    if (i.kind == qav::ItemKind::File) {
      item["size"] = i.size;
      item["writeTime"] = timeText(i.writeTime, 'T', "Z");
    }
    items.push_back(std::move(item));
  }
  j["items"] = std::move(items);
  j["signed"] = o.signature.has_value();
  return dumped(j);
}

std::string verifySummary(const std::string& file, const Opened& o) {
  // An uninstaller has no archive header, so its summary counts the record's items instead of
  // files and bytes.
  if (o.isUninstaller)
    return file + ": OK, an uninstaller whose record names " +
           std::to_string(o.record.items.size()) + " item(s)\n";
  std::string text = file + ": OK, " + countsText(o.header) + ", " +
                     std::to_string(o.dataBytes) + " bytes of data\n";
  // Signing an installer appends its certificate: not damage.
  if (o.trailing)
    text += file + ": " + std::to_string(o.trailing) +
            " byte(s) after the data, which no reader uses (a signature?)\n";
  return text;
}

std::string packSummary(const std::u16string& out, int kind, const qav::ArchiveHeader& header,
                        uint64_t outputSize) {
  uint64_t bytes = 0;
  for (const qav::ArchiveEntry& entry : header.entries) bytes += entry.size;
  // kind must be a valid index into kKindTitles; nothing checks it here.
  std::string text = toUtf8(out) + ": " + kKindTitles[kind] + ", " +
                     countsText(header) + ", " + std::to_string(bytes) +
                     " bytes";
  // outputSize is the size of the whole output file, hence "in all"; bytes is the files'
  // uncompressed total.
  if (header.compressed) text += ", compressed to " + std::to_string(outputSize) + " bytes in all";
  return text + "\n";
}

std::string extractSummary(const std::string& file, const qav::ArchiveHeader& header,
                           size_t existing, bool overwrite) {
  std::string text = file + ": " + countsText(header) + " extracted";
  // Example: 2 existing files give ", 2 replaced" with overwrite, else ", 2 existing file(s) kept
  // as NAME(old-N).EXT".
  if (existing)
    text += overwrite ? ", " + std::to_string(existing) + " replaced"
                      : ", " + std::to_string(existing) + " existing file(s) kept as NAME(old-N).EXT";
  return text + "\n";
}

}  // namespace qavpack
