// The command line: the four commands' options and their help, then the
// command that was asked for (commands.cpp).
#include "qavpack.h"

#include <CLI/CLI.hpp>

#include "commands.h"
#include "platform.h"

namespace qavpack {
namespace {

// Everything the parser writes into. Options bind to these fields by reference, so the struct must
// live through parse, and afterwards the subcommand pointers tell run which command was given.
struct CommandLine {
  PackOptions pack;
  std::string listFile, extractFile, extractDir, verifyFile, manifestFile;
  ManifestOptions manifest;
  bool listJson = false, overwrite = false, extractQuiet = false, verifyQuiet = false;
  // parse and run dereference all five pointers, so each one is set before parsing.
  CLI::App *packCmd = nullptr, *listCmd = nullptr, *extractCmd = nullptr, *verifyCmd = nullptr,
           *manifestCmd = nullptr;
};

// The options of the setup kind. packAsGiven later lists which of them appeared, looked up by
// these exact long names.
void addInstallOptions(CLI::App& cmd, PackOptions& po) {
  cmd.add_option("--main", po.mainProgram,
                 "setup: the main program (the shortcuts' target), by its path in the tree "
                 "(e.g. bin\\app.exe); default: the first .exe .bat .cmd .vbs .pps .doc .xls file");
  cmd.add_flag("--current-folder", po.currentFolder,
               "setup: install into a folder beside the installer instead of under Program Files");
  cmd.add_option("--install-folder", po.installFolder,
                 "setup: folder under Program Files (default: 公司名稱\\產品名稱)");
  cmd.add_flag("--start-with-windows", po.startWithWindows, "setup: a shortcut in the Startup folder");
  cmd.add_flag("--no-desktop-shortcut", po.noDesktop, "setup: no desktop shortcut");
  cmd.add_flag("--no-menu-shortcut", po.noMenu, "setup: no programs menu shortcut");
  cmd.add_flag("--no-register", po.noRegister, "setup: do not register packed DLL and OCX files");
  cmd.add_option("--shortcut-name", po.shortcutName,
                 "setup: name of the shortcuts (default: the main program's name + 的捷徑)");
  cmd.add_option("--icon", po.icon,
                 "setup: shortcut icon, a packed .exe .ico .dll file, optionally ,INDEX; or "
                 "'default' for script and document programs");
}

void addCompressOptions(CLI::App& cmd, PackOptions& po) {
  CLI::Option* compressOpt = cmd.add_flag(
      "--compress", po.compress,
      "Compress the data (LZMA2; default for self and setup): smaller, slower to pack");
  // Giving both --store and --compress is a parse error, which parse turns into kUsage.
  cmd.add_flag("--store", po.store, "Store the data as it is (default for qav)")->excludes(compressOpt);
  // A level outside 0 to qav::kMaxLevel is refused at parsing, as is a jobs count outside 1 to
  // 256.
  cmd.add_option("-l,--level", po.level, "Compression level, 0 (fastest) to 9 (smallest); default 7")
      ->check(CLI::Range(0, qav::kMaxLevel));
  cmd.add_option("-j,--jobs", po.threads, "Threads that compress; default: one per processor")
      ->check(CLI::Range(1u, 256u));
}

// Binds every pack option into po and returns the subcommand; run keeps that pointer to test
// parsed() and to look options up by name.
CLI::App* addPack(CLI::App& app, PackOptions& po) {
  CLI::App* cmd = app.add_subcommand("pack", "Pack files into a container");
  // Required: pack with no files ends in a usage error before anything is read.
  cmd->add_option("files", po.files,
                  "Files to pack, all from one folder, in this order; or a folder, which adds "
                  "its whole tree (its folders, empty ones too, and files, in name order per "
                  "folder); symbolic links are refused")
      ->required();
  cmd->add_option("-o,--output", po.output,
                  "Output file, or a folder for the default name (default: the first "
                  "file's name with the kind's ending, beside the files)");
  // Any value other than the three kind names is a parse error.
  cmd->add_option("-k,--kind", po.kind,
                  "qav (plain archive), self (self-extracting) or setup (install package); "
                  "default: from the -o name's ending, else qav")
      ->check(CLI::IsMember({"qav", "self", "setup"}));
  cmd->add_option("--stub", po.stub, "Installer stub image for the .exe kinds");
  cmd->add_option("--post-command", po.postCommand,
                  "self, setup: program or document to start after extracting");
  cmd->add_option("--post-args", po.postArgs, "self, setup: parameters of the post-extract command");
  addInstallOptions(*cmd, po);
  cmd->add_flag("-q,--quiet", po.quiet, "No progress bar and no summary");
  addCompressOptions(*cmd, po);
  return cmd;
}

// Adds the four commands that read an existing file, keeping their pointers and option targets in
// c.
void addReaders(CLI::App& app, CommandLine& c) {
  c.listCmd = app.add_subcommand("list", "List a container's files and settings");
  c.listCmd->add_option("file", c.listFile, "The container")->required();
  c.listCmd->add_flag("--json", c.listJson, "Print JSON for scripts");

  c.extractCmd = app.add_subcommand(
      "extract", "Extract a container's files; files already there are moved aside to NAME(old-N).EXT");
  c.extractCmd->add_option("file", c.extractFile, "The container")->required();
  c.extractCmd->add_option("-C,--directory", c.extractDir,
                           "Folder to extract into, created when missing (default: the current one)");
  c.extractCmd->add_flag("--overwrite", c.overwrite, "Replace files already there");
  c.extractCmd->add_flag("-q,--quiet", c.extractQuiet, "No progress bar and no summary");

  c.verifyCmd = app.add_subcommand(
      "verify", "Check a container: header, limits, names, and that every announced byte is there;\n"
                "a compressed one is decoded whole, with its checks");
  c.verifyCmd->add_option("file", c.verifyFile, "The container")->required();
  c.verifyCmd->add_flag("-q,--quiet", c.verifyQuiet, "Only the exit code");

  c.manifestCmd = app.add_subcommand(
      "manifest", "Print a winget installer manifest for an install package: its SHA-256, the\n"
                  "installer's switches and exit codes, and its Uninstall entry (ProductCode)");
  c.manifestCmd->add_option("file", c.manifestFile, "The install package (_setup.exe)")->required();
  c.manifestCmd->add_option("--id", c.manifest.id, "PackageIdentifier, e.g. Publisher.Product");
  c.manifestCmd->add_option("--version", c.manifest.version, "PackageVersion, e.g. 1.2.0");
  c.manifestCmd->add_option("--url", c.manifest.url, "InstallerUrl: where the package is downloaded from");
}

// Parses the arguments; an exit code when that already ends the run (help,
// the version, a bad command line).
std::optional<int> parse(CLI::App& app, const CommandLine& c, const std::vector<std::string>& args) {
  // The pointers borrow the strings held by args, which outlive the parse call.
  std::vector<const char*> argv;
  for (const std::string& a : args) argv.push_back(a.c_str());
  try {
    app.parse(static_cast<int>(argv.size()), argv.data());
  } catch (const CLI::CallForHelp&) {
    writeText(false, app.help());
    return kOk;
  } catch (const CLI::CallForVersion&) {
    // --version prints only the version and exits with kOk.
    writeText(false, std::string(QAV_VERSION_TEXT) + "\n");
    return kOk;
  } catch (const CLI::ParseError& e) {
    // --help of a subcommand arrives here too.
    if (e.get_exit_code() == 0) {
      // A subcommand's --help marks that subcommand as parsed, so its own help is printed rather
      // than the program's.
      for (CLI::App* sub : {c.packCmd, c.listCmd, c.extractCmd, c.verifyCmd, c.manifestCmd})
        if (sub->parsed()) return writeText(false, sub->help()), kOk;
      writeText(false, app.help());
      return kOk;
    }
    // Any other parse error goes to stderr with a hint and exits with kUsage.
    writeText(true, std::string("qavpack: ") + e.what() + "\n");
    writeText(true, "Run 'qavpack --help' or 'qavpack COMMAND --help'.\n");
    return kUsage;
  }
  // No exit code here means run goes on to the command that was parsed.
  return std::nullopt;
}

// Records which setup-only and self-only options appeared on the command line, since a field alone
// cannot tell a value given explicitly from its default, then packs.
int packAsGiven(CommandLine& c) {
  // count() counts appearances; get_option needs each name spelled exactly as it was added when
  // the options were built.
  const auto given = [&](const char* name) { return c.packCmd->get_option(name)->count() > 0; };
  for (const char* name : {"--main", "--current-folder", "--install-folder", "--start-with-windows",
                           "--no-desktop-shortcut", "--no-menu-shortcut", "--no-register",
                           "--shortcut-name", "--icon"})
    if (given(name)) c.pack.installGiven.push_back(name);
  for (const char* name : {"--post-command", "--post-args"})
    if (given(name)) c.pack.selfGiven.push_back(name);
  return pack(c.pack);
}

}  // namespace

// Builds the parser, parses args and runs the one command asked for, returning that command's exit
// code.
int run(const std::vector<std::string>& args) {
  CLI::App app{"qavpack " QAV_VERSION_TEXT
               " - makes and reads QAV containers: plain archives (_qav.qav), self-extracting\n"
               "programs (_self.exe) and install packages (_setup.exe).",
               "qavpack"};
  const std::string exitCodes = exitCodesText();
  app.footer(exitCodes);
  // Exactly one command per run; giving none at all is a parse error and ends with kUsage.
  app.require_subcommand(1);
  app.set_version_flag("--version", QAV_VERSION_TEXT);
  CommandLine c;
  c.packCmd = addPack(app, c.pack);
  addReaders(app, c);
  // Each command's help ends with the same exit code table as the program's help.
  for (CLI::App* sub : {c.packCmd, c.listCmd, c.extractCmd, c.verifyCmd, c.manifestCmd})
    sub->footer(exitCodes);

  if (const std::optional<int> code = parse(app, c, args)) return *code;
  // Exactly one subcommand is parsed at this point, so whatever is not pack, list, manifest or
  // extract falls through to verify.
  if (c.packCmd->parsed()) return packAsGiven(c);
  if (c.listCmd->parsed()) return list(c.listFile, c.listJson);
  if (c.manifestCmd->parsed()) return manifest(c.manifestFile, c.manifest);
  if (c.extractCmd->parsed()) return extract(c.extractFile, c.extractDir, c.overwrite, c.extractQuiet);
  return verify(c.verifyFile, c.verifyQuiet);
}

}  // namespace qavpack
