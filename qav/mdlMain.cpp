#include "mdlMain.h"

#include "cmdline.h"
#include "file_system.h"
#include "frmQAVMain.h"
#include "program_info_win.h"
#include "process_win.h"
#include "settings_win.h"
#include "version.h"

namespace qav::app {
namespace {

ProgramValues readProgramValues() {
  const win::ProgramVersion version = win::readOwnVersion();
  ProgramValues p;
  p.runName = runNameFor(win::moduleBaseName());
  p.versionText = versionText(version.major, version.minor, version.revision);
  p.productName = version.productName;
  p.major = version.major;
  p.minor = version.minor;
  p.revision = version.revision;
  return p;
}

}  // namespace

const ProgramValues& program() {
  // Read once from the program's own file; they never change during a run.
  static const ProgramValues values = readProgramValues();
  return values;
}

void HandleCommandLine(MainWindow& main, const std::u16string& list) {
  CommandLineAction action = ShapeCommandLine(list);
  // SendTo with one folder: pack its tree rather than read it as an archive.
  if (action.kind == CommandLineAction::Kind::Restore)
    packWhenFolder(action, platformFileSystem().kind(action.archivePath));
  if (action.kind == CommandLineAction::Kind::Pack) {
    ShowWindow(main.hwnd(), SW_SHOW);
    if (main.設定檔案資料(action.selection) > 0) main.儲存檔案();
  } else if (action.kind == CommandLineAction::Kind::Restore) {
    main.從子文件啟動 = true;
    main.還原檔案(action.archivePath, kChunkKB);
    DestroyWindow(main.hwnd());  // restore-and-exit: the program ends whatever happened
  } else {
    ShowWindow(main.hwnd(), SW_SHOW);  // only blanks and commas: nothing to do
  }
}

int Main(HINSTANCE instance, int show) {
  win::restrictDllSearch();
  program();

  MainWindow main;
  if (!main.create(instance)) return 1;
  ShowWindow(main.hwnd(), show);
  UpdateWindow(main.hwnd());

  std::u16string list = SplitCommandLine(win::commandLineArguments());
  win::pumpMessages();
  // The silent update check runs in the background: the window stays usable
  // and shows itself only with a release to offer.
  if (win::GetProgramSetting(u"程式參數", u"AutoDetectVer", u"") == u"1")
    main.showUpdateWindow(true);
  if (!list.empty() && IsWindow(main.hwnd())) {
    ShowWindow(main.hwnd(), SW_HIDE);
    HandleCommandLine(main, list);
  }
  const int code = win::runMessageLoop();
  main.waitForShellTies();
  return code;
}

}  // namespace qav::app
