/*
 * Drives SetupState, the state behind the archive-creation dialog, through the calls the dialog
 * makes, then checks the fields it exposes. These include the output name and folder, the control
 * groups enabled for each of the three kinds, the main-program and icon choice, the install-folder
 * rules and what applyTo writes into an ArchiveHeader. A FakePlatform answers icon counts from a
 * map and names default icons in a made-up folder, so no real files are read. The Setup fixture
 * builds a fresh SetupState on each open call, and state() is valid only after one.
 */
#include "setup_state.h"

#include <gtest/gtest.h>

#include <functional>

#include <map>
#include <memory>
#include <string>
#include <vector>

namespace {

using qav::InstallFolderProblem;
using qav::SetupState;

// Icon counts by path; default icons live in a made-up program folder.
class FakePlatform final : public qav::SetupPlatform {
 public:
  // Icon counts by full path; a path missing from the map has no icons, and tests erase or add
  // entries to change what the next selection reads.
  std::map<std::u16string, int> counts;
  std::vector<std::u16string> asked;
  int iconCount(const std::u16string& file) override {
    asked.push_back(file);
    auto it = counts.find(file);
    return it == counts.end() ? 0 : it->second;
  }
  std::u16string defaultIconFile(const std::u16string& type) override {
    // The default icon is named by the type the state passes, such as "cmd" for a .bat program,
    // giving "P:\\prog\\cmd.ico".
    return u"P:\\prog\\" + type + u".ico";
  }
};

class Setup : public ::testing::Test {
 protected:
  // Seeds counts under the full paths in C:\\data\\, since the state asks by joined path rather
  // than by listed name; tool.exe has 5 icons, icons.dll 2, the others 1.
  Setup() {
    platform.counts = {{u"C:\\data\\tool.exe", 5},
                       {u"C:\\data\\icons.dll", 2},
                       {u"C:\\data\\one.ico", 1},
                       {u"P:\\prog\\cmd.ico", 1},
                       {u"P:\\prog\\doc.ico", 1}};
  }
  // The fifth field, empty here, names a separate output folder; with it empty the output goes to
  // the source folder C:\\data\\.
  SetupState& open(std::vector<std::u16string> names, std::u16string base = u"report",
                   std::u16string setting = u"") {
    // Every opening starts from a fresh dialog.
    current = std::make_unique<SetupState>(platform);
    current->open({std::move(names), u"C:\\data\\", std::move(base), std::move(setting), u""});
    return *current;
  }
  // Dereferences current, so it is valid only after open.
  SetupState& state() { return *current; }
  // Declared before current, so current is destroyed first and the SetupState never outlives the
  // platform it was built with.
  FakePlatform platform;
  std::unique_ptr<SetupState> current;
};

TEST_F(Setup, OpeningWithoutExecutableTypes) {
  open({u"a.txt", u"b.bin", u"c.icon", u"d.DOCXnot"}, u"report");
  // Kind 0 names the output "<base>_qav.qav", and the folder line is also kept split into a drive
  // and a folder.
  EXPECT_EQ(state().nameBox, u"report_qav.qav");
  EXPECT_EQ(state().folderLine, u"C:\\data\\");
  EXPECT_EQ(state().targetDrive, u"C:");
  EXPECT_EQ(state().targetFolder, u"\\data\\");
  EXPECT_EQ(state().countLabel, u"（共 4 個檔案）");
  EXPECT_EQ(state().files.size(), 4u);
  EXPECT_EQ(state().fileListColour, SetupState::kBlack);
  EXPECT_EQ(state().kind, 0);
  // ".DOCXnot" counts as ".doc" (first four characters), ".icon" as ".ico".
  EXPECT_EQ(state().mainPrograms, std::vector<std::u16string>{u"d.DOCXnot"});
  EXPECT_EQ(state().iconSources, std::vector<std::u16string>{u"c.icon"});
  // With kind 0, every group tied to self-extracting or install output starts disabled.
  EXPECT_FALSE(state().selfGroupEnabled);
  EXPECT_FALSE(state().installGroupEnabled);
  EXPECT_FALSE(state().postCommandEnabled);
  EXPECT_FALSE(state().mainProgramEnabled);
  EXPECT_FALSE(state().previewVisible);
  EXPECT_EQ(state().installFolder, u"公司名稱\\產品名稱");

  // None of these files is a program type, so kind 2 stays disabled and there are no main programs
  // or post commands; the setting text replaces the default install folder.
  open({u"a.txt", u"b.bin"}, u"a_self", u"Acme\\Tool");
  EXPECT_FALSE(state().kindEnabled[2]);
  EXPECT_TRUE(state().mainPrograms.empty());
  EXPECT_TRUE(state().postCommands.empty());
  EXPECT_EQ(state().nameBox, u"a_self_qav.qav");  // the opening keeps a marker of the base name
  EXPECT_EQ(state().installFolder, u"Acme\\Tool");
  state().chooseKind(2);  // disabled: nothing happens
  EXPECT_EQ(state().kind, 0);
  // Choosing a kind drops the old marker before adding the new one, so the name becomes
  // "a_self.exe", not "a_self_self.exe".
  state().chooseKind(1);
  EXPECT_EQ(state().nameBox, u"a_self.exe");
}

TEST_F(Setup, KindSwitchingSetsEndingColourAndGroups) {
  // tool.exe makes kind 2 available; each step below is checked against the state the step before
  // it left.
  open({u"report.doc", u"tool.exe", u"b.bin"});
  EXPECT_TRUE(state().kindEnabled[2]);
  struct Step {
    int kind;
    std::u16string name;
    qav::Colour colour;
    bool self, install;
  };
  // Kind 1 gives "_self.exe" in blue and enables the self group; kind 2 gives "_setup.exe" in red
  // and adds the install group; going back to 0 turns both off.
  const Step steps[] = {
      {1, u"report_self.exe", SetupState::kBlue, true, false},
      {2, u"report_setup.exe", SetupState::kRed, true, true},
      {0, u"report_qav.qav", SetupState::kBlack, false, false},
      {2, u"report_setup.exe", SetupState::kRed, true, true},
      {1, u"report_self.exe", SetupState::kBlue, true, false},
  };
  for (const Step& s : steps) {
    SCOPED_TRACE(s.kind);
    state().chooseKind(s.kind);
    EXPECT_EQ(state().nameBox, s.name);
    EXPECT_EQ(state().fileListColour, s.colour);
    EXPECT_EQ(state().selfGroupEnabled, s.self);
    EXPECT_EQ(state().postCommandEnabled, s.self);  // the install switch runs first
    EXPECT_EQ(state().installGroupEnabled, s.install);
    EXPECT_EQ(state().mainProgramEnabled, s.install);
    EXPECT_EQ(state().mainProgramGrey, !s.install);
    EXPECT_EQ(state().registerComponents.enabled, s.install);
    EXPECT_EQ(state().iconListEnabled, s.install);
    EXPECT_EQ(state().previewVisible, s.install);
    EXPECT_EQ(state().shortcutNameEnabled, s.install);
    // Switching kind never moves the output folder.
    EXPECT_EQ(state().folderLine, u"C:\\data\\");
  }
  // A typed extension and every marker go, whatever the order they came in.
  state().typeName(u"x_new.exe_setup.bak");
  state().chooseKind(0);
  EXPECT_EQ(state().nameBox, u"x_qav.qav");
}

TEST_F(Setup, TargetsAreJoinedWithTheCurrentFolderAndDrive) {
  // Kind 1 is chosen first, so each resolved name loses its extension and marker and then gets
  // "_self.exe".
  open({u"a.txt"});
  state().chooseKind(1);
  // A relative target joins the current folder, a drive with a relative path starts at that
  // drive's root, a rooted path keeps the current drive, an empty target gives "noname", and a
  // lower-case drive letter is upper-cased.
  const struct {
    std::u16string target, folderLine, nameBox;
  } cases[] = {
      {u"tools\\x.bin", u"C:\\data\\tools\\", u"x_self.exe"},
      {u"D:sub\\y", u"D:\\sub\\", u"y_self.exe"},
      {u"\\out\\z_setup.exe", u"C:\\out\\", u"z_self.exe"},
      {u"", u"C:\\data\\", u"noname_self.exe"},
      {u"d:\\Out\\w_qav.qav", u"D:\\Out\\", u"w_self.exe"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.target.begin(), c.target.end()));
    // Every row starts from C: and \\data\\, so a row's result does not depend on the row before
    // it.
    state().targetDrive = u"C:";
    state().targetFolder = u"\\data\\";
    state().確定目標檔(c.target);
    EXPECT_EQ(state().folderLine, c.folderLine);
    EXPECT_EQ(state().nameBox, c.nameBox);
    // The output path is the folder line and the name box joined with nothing between them.
    EXPECT_EQ(state().outputPath(), c.folderLine + c.nameBox);
  }

  // Typing into the name box with kind 0, then leaving it.
  open({u"a.txt"});
  // A full path typed into the name box stays as typed until leaveNameBox splits it into the
  // folder line and a kind-0 name.
  state().typeName(u"D:\\out\\x_setup.exe");
  EXPECT_TRUE(state().nameBoxEdited());
  state().leaveNameBox();
  EXPECT_FALSE(state().nameBoxEdited());
  EXPECT_EQ(state().folderLine, u"D:\\out\\");
  EXPECT_EQ(state().nameBox, u"x_qav.qav");

  // A click on a listed file names the output after it, in the current folder.
  open({u"a.txt", u"報告.v2.doc"});
  // Only the last extension is dropped, so the listed name keeps its ".v2" and loses ".doc" before
  // "_qav.qav" is added.
  state().clickFile(1);
  EXPECT_EQ(state().nameBox, u"報告.v2_qav.qav");
  EXPECT_EQ(state().folderLine, u"C:\\data\\");
  state().browsed(u"");  // cancelled save dialog
  EXPECT_EQ(state().outputPath(), u"C:\\data\\報告.v2_qav.qav");
  // The save-dialog filter follows the chosen kind.
  EXPECT_EQ(state().browseFilter(), u"合併檔案(*.QAV)|*.QAV");
  state().chooseKind(1);
  EXPECT_EQ(state().browseFilter(), u"自解檔案(*.EXE)|*.EXE");
  // A browsed name loses its extension in any letter case and takes the kind's marker: "final.EXE"
  // becomes "final_self.exe" in E:\\pub\\.
  state().browsed(u"E:\\pub\\final.EXE");
  EXPECT_EQ(state().outputPath(), u"E:\\pub\\final_self.exe");
}

TEST_F(Setup, InstallLocationRules) {
  // Kind 2 starts with an install under the program-files folder, start-with-Windows off and
  // component registration on.
  open({u"tool.exe"});
  state().chooseKind(2);
  EXPECT_TRUE(state().installUnderProgramFiles);
  EXPECT_TRUE(state().installFolderEnabled);
  EXPECT_FALSE(state().startWithWindows.ticked);
  EXPECT_TRUE(state().registerComponents.ticked);

  state().startWithWindows.ticked = true;  // the user ticks it
  // Installing in the current folder disables and unticks the start-with-Windows box and both
  // shortcut boxes, even one the user ticked, while component registration stays available.
  state().clickInstallInCurrentFolder();
  EXPECT_FALSE(state().installFolderEnabled);
  for (const qav::SetupSwitch* s :
       {&state().startWithWindows, &state().menuShortcut, &state().desktopShortcut}) {
    EXPECT_FALSE(s->enabled);
    EXPECT_FALSE(s->ticked);
  }
  EXPECT_TRUE(state().registerComponents.enabled);
  EXPECT_FALSE(state().shortcutNameEnabled);  // the boxes' change ran the shortcut switch

  // Away to the self-extracting kind and back: the install switch enables the
  // three boxes again while the current folder stays chosen.
  state().chooseKind(1);
  state().chooseKind(2);
  EXPECT_FALSE(state().installUnderProgramFiles);
  EXPECT_FALSE(state().installFolderEnabled);
  EXPECT_TRUE(state().startWithWindows.enabled);
  EXPECT_TRUE(state().menuShortcut.enabled);
  EXPECT_TRUE(state().desktopShortcut.enabled);

  // Going back under program files re-enables the install folder and ticks both shortcut boxes
  // again, which turns the shortcut part back on.
  state().clickInstallUnderProgramFiles();
  EXPECT_TRUE(state().installFolderEnabled);
  EXPECT_TRUE(state().menuShortcut.ticked);
  EXPECT_TRUE(state().desktopShortcut.ticked);
  EXPECT_FALSE(state().startWithWindows.ticked);  // keeps its value
  EXPECT_TRUE(state().startWithWindows.enabled);
  EXPECT_TRUE(state().shortcutNameEnabled);
  EXPECT_TRUE(state().previewVisible);
}

TEST_F(Setup, ShortcutPartFollowsTheTwoBoxes) {
  open({u"tool.exe"});
  state().chooseKind(2);
  // The six controls of the shortcut part are read together, so one comparison checks that they
  // move as one.
  auto shortcutPart = [&] {
    return std::vector<bool>{state().shortcutLabelsEnabled, state().previewVisible,
                             state().scrollEnabled, state().iconListEnabled,
                             state().shortcutNameEnabled, state().iconIdEnabled};
  };
  const std::vector<bool> allOn(6, true), allOff(6, false);
  EXPECT_EQ(shortcutPart(), allOn);
  state().setMenuShortcut(false);
  EXPECT_EQ(shortcutPart(), allOn);  // the desktop box still asks for a shortcut
  state().setDesktopShortcut(false);
  // The whole part turns off only with both boxes unticked; ticking either one turns it back on.
  EXPECT_EQ(shortcutPart(), allOff);
  state().setDesktopShortcut(true);
  EXPECT_EQ(shortcutPart(), allOn);
}

TEST_F(Setup, MainProgramAndIconChoice) {
  open({u"run.bat", u"tool.exe", u"icons.dll", u"one.ico", u"x.txt"});
  // At opening: the first main program, its icon list, "的捷徑".
  EXPECT_EQ(state().mainPrograms, (std::vector<std::u16string>{u"run.bat", u"tool.exe"}));
  // The post-command list offers the same programs, in list order.
  EXPECT_EQ(state().postCommands, state().mainPrograms);
  // At kind 0 the icon list starts with the default entry, followed by every listed file that can
  // hold icons.
  EXPECT_EQ(state().iconList, (std::vector<std::u16string>{u"預設圖示", u"tool.exe", u"icons.dll",
                                                          u"one.ico"}));
  EXPECT_EQ(state().iconListIndex, 0);
  EXPECT_EQ(state().iconFile, u"P:\\prog\\cmd.ico");  // .bat shows the cmd icon
  EXPECT_EQ(state().shortcutName, u"run的捷徑");
  // The default entry names no icon file, so the shortcut icon is empty.
  EXPECT_EQ(state().shortcutIcon(), u"");

  state().chooseKind(2);
  // With an .exe as main program, the list loses the default entry and starts at the program
  // itself, and the shortcut name takes a different ending from the .bat one.
  state().selectMainProgram(1);
  EXPECT_EQ(state().shortcutName, u"tool應用程式");
  EXPECT_EQ(state().iconList, (std::vector<std::u16string>{u"tool.exe", u"icons.dll", u"one.ico"}));
  EXPECT_EQ(state().iconFile, u"C:\\data\\tool.exe");
  EXPECT_EQ(state().iconCountLabel, u"圖示：5");
  // The scroll range is the count minus one: 5 icons give indexes 0 to 4.
  EXPECT_EQ(state().scrollMax, 4);
  EXPECT_TRUE(state().scrollEnabled);
  // At index 0 the shortcut icon is the relative file name with no ",0".
  EXPECT_EQ(state().shortcutIcon(), u"tool.exe");

  state().scrollIcon(3);
  EXPECT_EQ(state().iconIdLabel, u"(ID：3)");
  EXPECT_EQ(state().shortcutIcon(), u"tool.exe,3");
  state().scrollIcon(9);  // limited to the count
  EXPECT_EQ(state().iconIndex, 4);

  // Index 4 of 5 becomes 1 of 2, then 0 for a single icon.
  state().selectIconSource(1);
  EXPECT_EQ(state().scrollMax, 1);
  EXPECT_EQ(state().iconIndex, 1);
  EXPECT_EQ(state().shortcutIcon(), u"icons.dll,1");
  state().selectIconSource(2);
  EXPECT_EQ(state().iconIndex, 0);
  EXPECT_FALSE(state().scrollEnabled);
  EXPECT_EQ(state().iconCountLabel, u"圖示：1");

  // A file the system finds no icon in: count 0, named without index.
  platform.counts.erase(u"C:\\data\\icons.dll");
  state().selectIconSource(1);
  EXPECT_EQ(state().iconCountLabel, u"圖示：0");
  EXPECT_EQ(state().shortcutIcon(), u"icons.dll");

  // The count is read again on every selection, so the new count of 4 lets index 3 be chosen.
  platform.counts[u"C:\\data\\icons.dll"] = 4;
  state().selectIconSource(1);
  state().scrollIcon(3);
  EXPECT_EQ(state().shortcutIcon(), u"icons.dll,3");
}

// Each document-type program gets the default icon named by its extension in lower case, cut to
// three letters for ".docx"; with no icon sources the list holds only the default entry.
TEST_F(Setup, DocumentProgramsGetTheirOwnDefaultIcon) {
  const struct {
    std::u16string program, icon;
  } cases[] = {{u"a.cmd", u"cmd"}, {u"a.VBS", u"vbs"}, {u"a.docx", u"doc"},
               {u"a.xls", u"xls"}, {u"a.pps", u"pps"}};
  for (const auto& c : cases) {
    open({c.program});
    EXPECT_EQ(state().iconList, std::vector<std::u16string>{u"預設圖示"});
    EXPECT_EQ(state().iconFile, u"P:\\prog\\" + c.icon + u".ico");
  }
}

// The name box takes a drive colon, the install folder takes "\\" but no colon, and the shortcut
// name takes neither; the punctuation rows are refused everywhere, while letters, CJK, "." and
// backspace pass everywhere.
TEST_F(Setup, TypingFilters) {
  const struct {
    char16_t c;
    bool name, folder, shortcut;
  } cases[] = {
      {u'a', true, true, true},     {u'中', true, true, true},     {u'\\', true, true, false},
      {u':', true, false, false},   {u'"', false, false, false},   {u';', false, false, false},
      {u',', false, false, false},  {u'\'', false, false, false},  {u'|', false, false, false},
      {u'/', false, false, false},  {u'`', false, false, false},   {u'?', false, false, false},
      {u'*', false, false, false},  {u'^', false, false, false},   {u'.', true, true, true},
      {u'\b', true, true, true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(static_cast<int>(c.c));
    // nameBoxAccepts also gets the current text, which the colon rule below needs; "abc" has no
    // colon yet.
    EXPECT_EQ(SetupState::nameBoxAccepts(u"abc", c.c), c.name);
    EXPECT_EQ(SetupState::installFolderAccepts(c.c), c.folder);
    EXPECT_EQ(SetupState::shortcutNameAccepts(c.c), c.shortcut);
  }
  // A second colon is refused in the name box.
  EXPECT_FALSE(SetupState::nameBoxAccepts(u"D:x", u':'));
}

TEST_F(Setup, ConfirmationWritesTheChosenFields) {
  // One header is written by several confirmations in turn, first a kind-2 one and then kinds 0
  // and 1.
  qav::ArchiveHeader header;
  open({u"tool.exe", u"icons.dll", u"readme.txt"});
  state().chooseKind(2);
  state().installFolder = u"Acme\\Tool";
  state().startWithWindows.ticked = true;
  state().registerComponents.ticked = false;
  // Leaves the desktop box ticked, so the shortcut part stays on and the shortcut fields are
  // written.
  state().setMenuShortcut(false);
  state().shortcutName = u"工具";
  state().selectIconSource(1);
  state().scrollIcon(1);
  // Blanks around the post command are trimmed before it is written.
  state().postCommand = u"  tool.exe /setup  ";
  state().applyTo(header);
  EXPECT_EQ(header.outputKind, 2);
  EXPECT_EQ(header.mainProgram, u"tool.exe");
  EXPECT_TRUE(header.installUnderProgramFiles);
  EXPECT_TRUE(header.startWithWindows);
  EXPECT_TRUE(header.desktopShortcut);
  EXPECT_FALSE(header.programsMenuShortcut);
  EXPECT_EQ(header.installFolderName, u"Acme\\Tool");
  EXPECT_EQ(header.shortcutName, u"工具");
  EXPECT_EQ(header.shortcutIcon, u"icons.dll,1");
  EXPECT_EQ(header.postCommand, u"tool.exe /setup");
  EXPECT_FALSE(header.registerComponents);

  // A later plain or self-extracting confirmation in the same run changes the
  // kind and the post command only.
  const qav::ArchiveHeader afterSetup = header;
  // Each pass opens a new dialog but writes into the same header; the compressed flag also follows
  // the kind here, on for kind 1 only, since these dialogs never click the compress box.
  for (int kind : {0, 1}) {
    open({u"a.txt"});
    state().chooseKind(kind);
    state().postCommand = u"   ";
    state().applyTo(header);
    qav::ArchiveHeader expected = afterSetup;
    expected.outputKind = kind;
    expected.postCommand = u"";
    expected.compressed = kind == 1;
    EXPECT_EQ(header, expected);
  }
}

// A name made only of dots and blanks counts as a parent-folder step, even across "/", and any
// colon gives DriveOrColon.
TEST_F(Setup, InstallFolderThatWouldLeaveProgramFiles) {
  const struct {
    std::u16string text;
    InstallFolderProblem problem;
  } cases[] = {
      {u"公司名稱\\產品名稱", InstallFolderProblem::None},
      {u"\\Acme\\", InstallFolderProblem::None},  // one leading "\" stays inside
      {u"", InstallFolderProblem::None},
      {u"v1.2\\.x\\a..b", InstallFolderProblem::None},
      {u"..", InstallFolderProblem::ParentFolder},
      {u"Acme\\..\\..\\Windows", InstallFolderProblem::ParentFolder},
      {u"Acme/../x", InstallFolderProblem::ParentFolder},
      {u"Acme\\...", InstallFolderProblem::ParentFolder},
      {u"Acme\\. .\\x", InstallFolderProblem::ParentFolder},
      {u"C:\\Windows", InstallFolderProblem::DriveOrColon},
      {u"C:x", InstallFolderProblem::DriveOrColon},
      {u"a:b", InstallFolderProblem::DriveOrColon},
      // A run of "\" is collapsed, as the installer's target computation does.
      {u"\\\\server\\share", InstallFolderProblem::None},
      {u"Acme\\\\Tool", InstallFolderProblem::None},
      {u"//server/share", InstallFolderProblem::BadName},
      // What the installer would refuse after the package was made.
      {u"Acme\\Tool.", InstallFolderProblem::BadName},
      {u"Acme\\Tool ", InstallFolderProblem::BadName},
      {u"Acme\\CON", InstallFolderProblem::BadName},
      {u"Acme\\lpt1.log", InstallFolderProblem::BadName},
      {u"Acme\\a<b", InstallFolderProblem::BadName},
      {u"Acme\\a|b", InstallFolderProblem::BadName},
      {u"\\", InstallFolderProblem::NoFolderName},
      {u"\\\\", InstallFolderProblem::NoFolderName},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.text.begin(), c.text.end()));
    EXPECT_EQ(SetupState::checkInstallFolder(c.text), c.problem);
  }
  // The message quotes the refused text, so the user sees what was refused.
  EXPECT_NE(SetupState::describe(InstallFolderProblem::ParentFolder, u"..\\x").find(u"..\\x"),
            std::u16string::npos);
  for (auto p : {InstallFolderProblem::BadName, InstallFolderProblem::NoFolderName})
    EXPECT_NE(SetupState::describe(p, u"Acme\\CON").find(u"Acme\\CON"), std::u16string::npos);
  // The folder the installer makes of an accepted text.
  EXPECT_EQ(qav::installFolderTarget(u"C:\\Program Files\\", u"\\\\Acme\\\\Tool\\"),
            u"C:\\Program Files\\Acme\\Tool\\");

  // Only an install under the program-files folder uses the text.
  open({u"tool.exe"});
  // With kind 0 the install text is never used, so even "..\\x" raises no problem until kind 2
  // puts the install under program files.
  state().installFolder = u"..\\x";
  EXPECT_EQ(state().installFolderProblem(), InstallFolderProblem::None);
  state().chooseKind(2);
  EXPECT_EQ(state().installFolderProblem(), InstallFolderProblem::ParentFolder);
  // Installing in the current folder stops the text from being used again.
  state().clickInstallInCurrentFolder();
  EXPECT_EQ(state().installFolderProblem(), InstallFolderProblem::None);

  // An empty text: the installer makes the main program's name, which must
  // pass the same rule.
  const struct {
    // A blank before the extension or a device name survives into the derived name and is refused,
    // and "..exe" leaves no name at all.
    std::u16string mainProgram, used;
    InstallFolderProblem problem;
  } derived[] = {
      {u"tool.exe", u"tool", InstallFolderProblem::None},
      {u"a .exe", u"a ", InstallFolderProblem::BadName},
      {u"con.bat", u"con", InstallFolderProblem::BadName},
      {u"..exe", u"", InstallFolderProblem::NoFolderName},
  };
  for (const auto& d : derived) {
    SCOPED_TRACE(std::string(d.mainProgram.begin(), d.mainProgram.end()));
    open({d.mainProgram});
    state().chooseKind(2);
    state().installFolder = u"";
    // With the box empty, the name used is the main program's name without its extension.
    EXPECT_EQ(state().installFolderUsed(), d.used);
    EXPECT_EQ(state().installFolderProblem(), d.problem);
  }
}

TEST_F(Setup, MissingFolderQuestion) {
  open({u"a.txt"});
  // The question names the folder part of the target joined to C:\\data\\; the "x" is the file
  // name and is left out.
  state().確定目標檔(u"new\\x");
  EXPECT_EQ(state().missingFolderQuestion(), u"資料夾 C:\\data\\new\\ 不存在。\r\n要建立資料夾嗎？");
}

}  // namespace

namespace {

// The box follows the kind until the user clicks it; the header gets its state.
TEST_F(Setup, CompressBoxFollowsTheKindUntilClicked) {
  // Steps run in order on one state, so each expectation includes the effects of every earlier
  // step; the lambdas hold s by reference.
  SetupState& s = open({u"tool.exe", u"a.txt"});
  struct Step {
    const char* what;
    std::function<void()> act;
    bool ticked;
  } steps[] = {
      {"opened as .qav", [] {}, false},
      {"self-extracting", [&] { s.chooseKind(1); }, true},
      {"install package", [&] { s.chooseKind(2); }, true},
      {"back to .qav", [&] { s.chooseKind(0); }, false},
      {"ticked by the user", [&] { s.clickCompress(); }, true},
      {"kept across kinds", [&] { s.chooseKind(1); s.chooseKind(0); }, true},
  };
  for (const Step& step : steps) {
    SCOPED_TRACE(step.what);
    step.act();
    EXPECT_EQ(s.compress.ticked, step.ticked);
    // A fresh header at each step shows that applyTo copies the box's current state.
    qav::ArchiveHeader h;
    s.applyTo(h);
    EXPECT_EQ(h.compressed, step.ticked);
  }
}

}  // namespace

namespace {

// A folder tree: programs and icons are found at any depth and kept by their
// relative paths; what the header gets names them the same way; a click on a
// deep file proposes its own name in the target folder, not its folders.
TEST_F(Setup, TreeFilesByRelativePath) {
  // Counts go under the joined full paths, since icons are looked up by the source folder plus the
  // relative path.
  platform.counts[u"C:\\data\\bin\\tool.exe"] = 3;
  platform.counts[u"C:\\data\\res\\app.ico"] = 1;
  SetupState& s = open({u"bin\\tool.exe", u"lib\\comp.dll", u"res\\app.ico", u"bin.d\\readme",
                        u"setup\\run.cmd", u"x.exe\\notes.txt"},
                       u"App");
  // Programs are recognised by the extension of the last name only: "bin.d\\readme" and
  // "x.exe\\notes.txt" are not programs, even though a folder in them has a dot.
  EXPECT_EQ(s.mainPrograms, (std::vector<std::u16string>{u"bin\\tool.exe", u"setup\\run.cmd"}));
  EXPECT_EQ(s.postCommands, s.mainPrograms);
  EXPECT_EQ(s.iconSources,
            (std::vector<std::u16string>{u"bin\\tool.exe", u"lib\\comp.dll", u"res\\app.ico"}));
  EXPECT_EQ(s.countLabel, u"（共 6 個檔案）");
  // The shortcut name, and later the install folder, come from the file's own name without its
  // folders.
  EXPECT_EQ(s.shortcutName, u"tool的捷徑");
  EXPECT_EQ(s.iconFile, u"C:\\data\\bin\\tool.exe");
  EXPECT_EQ(s.iconCount, 3);

  s.chooseKind(2);
  s.selectIconSource(2);
  EXPECT_EQ(s.iconFile, u"C:\\data\\res\\app.ico");
  s.installFolder = u"";
  EXPECT_EQ(s.installFolderUsed(), u"tool");
  s.postCommand = u"setup\\run.cmd";
  qav::ArchiveHeader h;
  s.applyTo(h);
  EXPECT_EQ(h.mainProgram, u"bin\\tool.exe");
  EXPECT_EQ(h.shortcutIcon, u"res\\app.ico");
  EXPECT_EQ(h.postCommand, u"setup\\run.cmd");

  // Kind 2 is still chosen, so clicking bin\\tool.exe proposes "tool_setup.exe" in the folder
  // line.
  s.clickFile(0);
  EXPECT_EQ(s.folderLine, u"C:\\data\\");
  EXPECT_EQ(s.nameBox, u"tool_setup.exe");
}

// One folder packed alone: the archive is proposed beside it, not inside it.
TEST_F(Setup, OutputFolderApartFromTheTree) {
  auto state = std::make_unique<SetupState>(platform);
  state->open({{u"bin\\tool.exe"}, u"C:\\data\\App\\", u"App", u"", u"C:\\data\\"});
  EXPECT_EQ(state->folderLine, u"C:\\data\\");
  EXPECT_EQ(state->outputPath(), u"C:\\data\\App_qav.qav");
}

}  // namespace
