// Writes the fuzz targets' seeds: small valid inputs of each kind, the
// archives made by the core's own writer. Run from scripts/fuzz.sh --seeds;
// the seeds are kept in fuzz/seeds/<target>/.
//
// usage: make_seeds <seeds folder>
#include <sys/stat.h>

#include <cstdio>
#include <string>
#include <utility>
#include <vector>

#include "archive.h"
#include "compression.h"
#include "test_data.h"
#include "uninstall_record.h"
#include "zostr.h"

namespace {

std::string root;

void save(const std::string& target, const std::string& name, const std::string& bytes) {
  const std::string folder = root + "/" + target;
  mkdir(folder.c_str(), 0755);
  FILE* f = std::fopen((folder + "/" + name).c_str(), "wb");
  if (!f) return;
  std::fwrite(bytes.data(), 1, bytes.size(), f);
  std::fclose(f);
}

std::string utf16(const std::u16string& s) {
  std::string b;
  for (char16_t c : s) {
    b += static_cast<char>(c & 0xFF);
    b += static_cast<char>(c >> 8);
  }
  return b;
}

// An archive of the given kind: header by the core's writer, then the data.
std::string archive(int kind, const std::vector<std::pair<std::u16string, std::string>>& files) {
  qav::ArchiveHeader h = qav::testdata::qavHeader(kind);
  if (kind != qav::kPlainArchive) h.postCommand = u"setup.exe /quiet";
  if (kind == qav::kInstallPackage) {
    h.mainProgram = files[0].first;
    h.installUnderProgramFiles = h.desktopShortcut = h.programsMenuShortcut = true;
    h.installFolderName = u"公司名稱\\產品名稱";
    h.shortcutName = u"工具";
    h.shortcutIcon = u"tool.exe,1";
    h.registerComponents = true;
  }
  std::string data;
  for (const auto& [name, bytes] : files) {
    // A path's folders first, each once: a tree container.
    for (size_t cut = name.find(u'\\'); cut != std::u16string::npos; cut = name.find(u'\\', cut + 1)) {
      bool listed = false;
      for (const qav::ArchiveEntry& e : h.entries) listed = listed || e.name == name.substr(0, cut);
      if (!listed) qav::appendFolder(h.entries, name.substr(0, cut));
    }
    qav::appendEntry(h.entries, name, bytes.size(), 0x01D0000000000000ull, 0x01D0000000000001ull);
    data += bytes;
  }
  qav::StringOutStream out;
  if (!qav::writeHeader(out, h).ok()) return {};
  return out.str() + data;
}

// The stub's version resource, as it names itself.
std::string versionBlock() {
  return qav::testdata::versionResource({{u"ProductName", u"QAV 自解執行檔"}}, false);
}

// A small PE32+ image whose one section holds a resource tree with `block` as
// its version resource (type 16, name 1, language 0x404), as a linker lays it out.
std::string imageWithVersion(const std::string& block) {
  using qav::testdata::le;
  constexpr uint32_t kRva = 0x1000, kRaw = 0x200;
  std::string tree;
  const auto directory = [&](uint32_t id, uint32_t offset) {
    tree += std::string(12, '\0') + le(0, 2) + le(1, 2) + le(id, 4) + le(offset, 4);
  };
  directory(16, 0x80000000u | 0x18);
  directory(1, 0x80000000u | 0x30);
  directory(0x404, 0x48);
  tree += le(kRva + 0x58, 4) + le(block.size(), 4) + le(0, 8) + block;  // data entry, block
  std::string image = "MZ" + std::string(0x3A, '\0') + le(0x40, 4);
  image += "PE" + std::string(2, '\0') + le(0x8664, 2) + le(1, 2) + std::string(12, '\0') +
           le(240, 2) + le(0x22, 2);
  std::string optional = le(0x20B, 2) + std::string(106, '\0') + le(16, 4);
  for (uint32_t k = 0; k < 16; ++k)
    optional += k == 2 ? le(kRva, 4) + le(tree.size(), 4) : std::string(8, '\0');
  image += optional;
  image += std::string(".rsrc\0\0\0", 8) + le(tree.size(), 4) + le(kRva, 4) + le(tree.size(), 4) +
           le(kRaw, 4) + std::string(16, '\0');
  image.resize(kRaw, '\0');
  return image + tree;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: make_seeds <seeds folder>\n");
    return 2;
  }
  root = argv[1];
  mkdir(root.c_str(), 0755);

  const std::string plain = archive(0, {{u"hello.txt", "abc"}});
  const std::string self = archive(1, {{u"setup.exe", "MZ"}, {u"empty.dat", ""}});
  const std::string setup =
      archive(2, {{u"tool.exe", "MZ\x90"}, {u"說明.txt", "QAV"}, {u"A.DLL", std::string(300, 'x')}});
  const std::string tree = archive(2, {{u"bin\\tool.exe", "MZ"}, {u"bin\\lib\\a.dll", "MZ\x90"},
                                       {u"日本語\\説明 \U0001F600.txt", "QAV"}});
  for (const char* target : {"header", "restore"}) {
    save(target, "tree.qav", tree);
    save(target, "plain.qav", plain);
    save(target, "self.qav", self);
    save(target, "setup.qav", setup);
  }

  // Compressed: the data area as the packers write it.
  {
    const std::string a(200, 'a'), b = "MZ\x90\0\xe8\x10\0\0\0" + std::string(40, 'b');
    std::string stream(4096, '\0');
    const std::string both = a + b;
    auto enc = qav::makeXzCompressor({1, 1});
    const char* in = both.data();
    size_t inLeft = both.size(), outLeft = stream.size();
    char* out = stream.data();
    for (bool done = false; !done;) enc->code(in, inLeft, out, outLeft, true, done);
    stream.resize(stream.size() - outLeft);
    // restore_xz: count byte (2 entries), the two sizes big-endian, the stream.
    save("restore_xz", "two.bin", std::string("\x01\x00\xc8\x00\x31", 5) + stream);
    qav::ArchiveHeader h;
    h.magic = u"QAV";
    h.compressed = true;
    qav::appendEntry(h.entries, u"a.txt", a.size(), 0, 0);
    qav::appendEntry(h.entries, u"b.exe", b.size(), 0, 0);
    qav::StringOutStream head;
    qav::writeHeader(head, h);
    save("restore", "compressed.qav", head.str() + stream);
  }

  qav::cZostr z;
  uint32_t seed = 7;
  z.setRandomSource([&](uint32_t bound) { return (seed = seed * 1103515245u + 12345u) % bound; });
  save("zostr", "address.txt", [&] {
    std::string s;
    for (char16_t c : z.encode(u"http://127.0.0.1/qav/")) s += static_cast<char>(c);
    return s;
  }());

  save("version_resource", "stub.bin", versionBlock());
  save("pe_version", "stub.bin", imageWithVersion(versionBlock()));
  save("archive_offset", "setup.bin", qav::testdata::peImage(1536).substr(0, 1535) + plain);

  save("cmdline", "one.txt", utf16(u"\"C:\\下載\\tools_qav.qav\""));
  save("cmdline", "several.txt", utf16(u"C:\\a\\x.txt \"C:\\a\\b c.doc\"  y,z"));

  save("install_folder", "default.txt", utf16(u"公司名稱\\產品名稱"));
  save("install_folder", "odd.txt", utf16(u"\\\\Acme\\\\Tool\\"));

  // One byte a character: the update answer and the updater's command line.
  save("update_answer", "answer.txt",
       "curver=4.4.14<br>\r\nurl=http://127.0.0.1:8080/qav/qav/qav_4.4.14.exe<BR>\r\n");
  save("update_answer", "address.txt", "service=http://127.0.0.1:8080/qav");
  save("start_cmdline", "update.txt",
       "/run=qav.exe /name=Software\\QAV\\qav /newver=4.4.14 /rgb=12632256 /tempdir /update");
  // One argument a line, run in a folder holding in/a.txt and in/b.exe.
  save("qavpack_args", "pack.txt", "pack\n-q\n-o\nx_qav.qav\nin\n");
  save("qavpack_args", "setup.txt",
       "pack\n-k\nsetup\n--install-folder\nAcme\\Tool\n--shortcut-name\nTool\nin\n");
  save("qavpack_args", "list.txt", "list\n--json\nin\n");
  save("start_cmdline", "uninstall.txt", "/uninstall /name=Software /run=..\\x.exe");

  {
    qav::UninstallRecord r;
    r.installFolder = u"C:\\Program Files\\公司\\產品\\";
    r.createdLevels = 2;
    r.perMachine = true;
    r.displayName = u"產品";
    r.items = {{qav::ItemKind::File, u"tool.exe", 3, 130000000000000000},
               {qav::ItemKind::DesktopShortcut, u"產品.lnk"},
               {qav::ItemKind::Component, u"A.DLL"}};
    qav::StringOutStream out;
    qav::writeUninstallRecord(out, r);
    save("uninstall_record", "record.bin", out.str());
  }

  save("pathname", "path.txt", utf16(u"c:\\Tools\\My App\\run.bat"));
  save("pathname", "odd.txt", utf16(u"C:\\\\x\\..\\file..txt::"));
  return 0;
}
