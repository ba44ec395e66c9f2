#include "frmQAVMain.h"

#include <commctrl.h>
#include <shellapi.h>
#include <shlobj.h>

#include <memory>
#include <string_view>

#include "filelist.h"
#include "tree_walk_win.h"
#include "mdlMain.h"
#include "pathname.h"
#include "program_info_win.h"
#include "progress_box_win.h"
#include "resource.h"
#include "theme.h"
#include "process_win.h"
#include "version.h"
#include "file_dialogs.h"
#include "folders_win.h"
#include "banner.h"
#include "frmQAVAbout.h"
#include "frmQAVSetup.h"
#include "frmVersionUpdate.h"
#include "icons_win.h"
#include "settings_win.h"
#include "shell_win.h"
#include "text_win.h"
#include "theme_win.h"

namespace qav::app {
namespace {

constexpr wchar_t kMainClass[] = L"QAVMainWindow";
constexpr COLORREF kDesignColour = RGB(224, 255, 240);
constexpr COLORREF kBlue = RGB(0, 0, 255);
constexpr COLORREF kRed = RGB(255, 0, 0);
constexpr COLORREF kGrey = RGB(128, 128, 128);
constexpr COLORREF kBarBack = RGB(255, 255, 255);
constexpr COLORREF kBarFill = RGB(0, 0, 160);
constexpr int kClientWidthTwips = 6510;
constexpr int kClientHeightTwips = 2790;
constexpr int kBannerHeightTwips = 780;  // the background picture's band behind Label4
constexpr char16_t kErrorTitle[] = u"錯誤報告";
constexpr char16_t kRestoreFailed[] = u"還原時發生問題！檔案可能毀損，或是儲存權限不夠！";
constexpr char16_t kNotAnArchive[] = u"這個檔案不是正確的 QAV 格式！";
constexpr char16_t kEmailAddress[] = u"zo7.qav@example.com";
// The two status lines before any run, and after a run that did not end.
constexpr char16_t kIdleStatus[] = u"處理情形：";
constexpr char16_t kIdleProgress[] = u"作業進度：";
constexpr char16_t kNotDone[] = u"作業未完成。";
constexpr char16_t kCancelled[] = u"作業已取消。";

// Twips positions: left, top, width, height.
struct Place {
  int id;
  int left, top, width, height;
};
constexpr Place kPlaces[] = {
    {IDC_LABEL4, 4740, 480, 1635, 195},  {IDC_LABEL2, 240, 900, 4515, 195},
    {IDC_PICTURE1, 180, 1200, 6150, 210}, {IDC_PICTURE2, 180, 1440, 6150, 210},
    {IDC_LABEL1, 240, 1800, 5595, 195},  {IDC_LABEL5, 240, 2040, 915, 195},
    {IDC_OUTPUT, 1200, 2040, 5055, 435}, {IDC_EMAIL, 3720, 2460, 2595, 225},
};

using win::W;

// The flat image in front of a flat container, the full one in front of the rest.
std::string_view stubImage(bool full) {
  HRSRC res = FindResourceW(nullptr, MAKEINTRESOURCEW(full ? IDR_STUB_FULL_IMAGE : IDR_STUB_IMAGE),
                            L"QAV");
  HGLOBAL data = res ? LoadResource(nullptr, res) : nullptr;
  if (!data) return {};
  return {static_cast<const char*>(LockResource(data)), SizeofResource(nullptr, res)};
}

}  // namespace

// Turns engine events into the window's captions and bars. Captions change
// faster than anyone can read during a run of small files, so they are shown
// at most every kCaptionMs; the last ones always land.
class WindowProgress final : public Progress {
 public:
  WindowProgress(MainWindow& window, ProgressView view) : window_(window), view_(view) {}
  ~WindowProgress() override { flush(); }

  // The engine yields before every file and chunk; the window looks at its
  // queue and moves its bars at most every kPumpMs (about 33 times a second:
  // smooth to the eye, and input waits no longer than that), and changes its
  // captions at most every kCaptionMs, as fast as anyone reads them. Under
  // some systems even an empty look costs as much as copying a small file,
  // and every repaint is work for the display server on the processors that
  // also copy the files.
  bool yield() override {
    const ULONGLONG now = GetTickCount64();
    if (now - lastPump_ < kPumpMs) return !window_.quitRequested_ && !escaped_;
    lastPump_ = now;
    catchUp();
    showBars();
    if (now - lastFlush_ >= kCaptionMs) showCaptions();
    // Esc cancels, as closing the window does; the engine removes what it began.
    if (!win::pumpMessages(&escaped_)) window_.quitRequested_ = true;
    return !window_.quitRequested_ && !escaped_;
  }

  // Captions are built only when they are shown: the backlog keeps the events.
  void event(const ProgressEvent& e) override {
    backlog_.add(e);
    if (e.kind == ProgressEvent::Kind::Finished || e.kind == ProgressEvent::Kind::Begin) flush();
  }

  void flush() {
    catchUp();
    showBars();
    showCaptions();
  }

 private:
  void catchUp() {
    if (backlog_.empty()) return;
    for (ProgressStep& step : backlog_.take(view_)) {
      switch (step.target) {
        case ProgressStep::Target::Label1: label1_ = std::move(step.text); dirty1_ = true; break;
        case ProgressStep::Target::Label2: label2_ = std::move(step.text); dirty2_ = true; break;
        case ProgressStep::Target::FileBar: bar_[0] = step.percent; barDirty_[0] = true; break;
        case ProgressStep::Target::TotalBar: bar_[1] = step.percent; barDirty_[1] = true; break;
      }
    }
  }
  void showBars() {
    if (barDirty_[0]) window_.Pgb(IDC_PICTURE1, bar_[0]);
    if (barDirty_[1]) window_.Pgb(IDC_PICTURE2, bar_[1]);
    barDirty_[0] = barDirty_[1] = false;
  }
  void showCaptions() {
    if (dirty2_) window_.setText(IDC_LABEL2, label2_);
    if (dirty1_) window_.setText(IDC_LABEL1, label1_);
    dirty1_ = dirty2_ = false;
    lastFlush_ = GetTickCount64();
  }

  static constexpr ULONGLONG kPumpMs = 30;
  static constexpr ULONGLONG kCaptionMs = 100;
  MainWindow& window_;
  ProgressView view_;
  ProgressBacklog backlog_;
  std::u16string label1_, label2_;
  bool dirty1_ = false, dirty2_ = false;
  double bar_[2] = {};
  bool barDirty_[2] = {};
  ULONGLONG lastFlush_ = 0;
  ULONGLONG lastPump_ = 0;
  bool escaped_ = false;
};

MainWindow::MainWindow() = default;
MainWindow::~MainWindow() { waitForShellTies(); }

bool MainWindow::create(HINSTANCE instance) {
  instance_ = instance;
  win::registerProgressBox(instance);
  registerClass(instance, kMainClass, LoadIconW(instance, MAKEINTRESOURCEW(IDI_MAIN)),
                static_cast<HICON>(LoadImageW(instance, MAKEINTRESOURCEW(IDI_MAIN), IMAGE_ICON,
                                              GetSystemMetrics(SM_CXSMICON),
                                              GetSystemMetrics(SM_CYSMICON), 0)),
                MAKEINTRESOURCEW(IDR_MAINMENU));
  const DWORD style = WS_OVERLAPPED | WS_CAPTION | WS_SYSMENU | WS_MINIMIZEBOX;
  if (!createWindow(instance, kMainClass, u"", style)) return false;
  win::sizeClientTwips(hwnd(), kClientWidthTwips, kClientHeightTwips, scale());
  load();
  return true;
}

bool MainWindow::onInit() {
  auto label = [&](int id, const char16_t* text, DWORD extra = 0) {
    addControl(L"STATIC", id, text, WS_VISIBLE | SS_LEFT | SS_NOPREFIX | extra);
  };
  label(IDC_LABEL4, u"應用程式封裝工具");
  label(IDC_LABEL2, kIdleProgress);
  constexpr win::ProgressBoxColours bar = {kBarBack, kBarBack, kBarFill};
  bars_[0] = win::createProgressBox(hwnd(), IDC_PICTURE1, bar, WS_EX_STATICEDGE);
  bars_[1] = win::createProgressBox(hwnd(), IDC_PICTURE2, bar, WS_EX_STATICEDGE);
  label(IDC_LABEL1, kIdleStatus, SS_ENDELLIPSIS);
  label(IDC_LABEL5, u"輸出位置：");
  label(IDC_OUTPUT, u"", SS_NOTIFY | SS_EDITCONTROL);  // long paths wrap onto the second line
  addControl(L"EDIT", IDC_EMAIL, kEmailAddress, WS_VISIBLE | ES_READONLY | ES_AUTOHSCROLL);
  layout();
  DragAcceptFiles(hwnd(), TRUE);  // files and folders dropped on the window are packed
  return true;
}

bool MainWindow::onMessage(UINT msg, WPARAM wp, LPARAM, LRESULT& result) {
  if (msg != WM_DROPFILES) return false;
  packDropped(reinterpret_cast<HDROP>(wp));
  result = 0;
  return true;
}

void MainWindow::packDropped(HDROP drop) {
  std::vector<std::u16string> paths;
  const UINT count = DragQueryFileW(drop, 0xFFFFFFFF, nullptr, 0);
  for (UINT i = 0; i < count; ++i) {
    std::wstring path(DragQueryFileW(drop, i, nullptr, 0) + 1, L'\0');
    path.resize(DragQueryFileW(drop, i, path.data(), static_cast<UINT>(path.size())));
    if (!path.empty()) paths.push_back(win::fromW(path.c_str(), path.size()));
  }
  DragFinish(drop);
  if (busy_ || paths.empty()) return;
  if (設定檔案資料(selectionOfPaths(paths)) > 0) 儲存檔案();
}

void MainWindow::layout() {
  const win::Scale& s = scale();
  titleFont_.reset(win::createFont(22, s, FW_BOLD));
  for (const Place& p : kPlaces) {
    HWND c = item(p.id);
    win::placeTwips(c, {p.left, p.top, p.width, p.height}, s);
    SendMessageW(c, WM_SETFONT, reinterpret_cast<WPARAM>(uiFont()), TRUE);
  }
  const int size = s.px96(32);
  icon_.reset(static_cast<HICON>(
      LoadImageW(instance_, MAKEINTRESOURCEW(IDI_MAIN), IMAGE_ICON, size, size, 0)));
}

// The magic and this program's version, which every archive it writes carries.
static void stampProgram(ArchiveHeader& h) {
  const ProgramValues& p = program();
  h.magic = u"QAV";
  h.versionMajor = static_cast<int16_t>(p.major);
  h.versionMinor = static_cast<int16_t>(p.minor);
  h.versionRevision = static_cast<int16_t>(p.revision);
}

void MainWindow::load() {
  // The stored colour, or the design colour when it is missing or not hexadecimal.
  Colour colour = kDesignColour;
  if (!parseHexColour(win::GetProgramSetting(u"程式參數", u"RGB", hexColour(kDesignColour)),
                      colour))
    colour = kDesignColour;
  backColour_ = colour;
  backBrush_.reset(CreateSolidBrush(backColour_));
  win::SaveProgramSetting(u"程式參數", u"RGB", hexColour(colour));
  InvalidateRect(hwnd(), nullptr, TRUE);
  // The dialogs' theme comes from this colour, once per run.
  static bool themeBuilt = false;
  if (!themeBuilt) win::InitTheme(backColour_);
  themeBuilt = true;

  const ProgramValues& p = program();
  std::u16string caption = u"集裝檔(QAV) v" + p.versionText + u"  by 白　岩 (Zo7)";
  SetWindowTextW(hwnd(), W(caption));

  // Tie the program into the Explorer at every start, so that a moved program
  // re-registers itself; both fail silently without the rights. On a thread of
  // its own: the shell link and the registry take longer than showing the
  // window, and a restore from the command line need not wait for them.
  if (shellThread_) return;
  auto* name = new std::u16string(p.productName);
  shellThread_.reset(CreateThread(nullptr, 0, tieIntoShell, name, 0, nullptr));
  if (!shellThread_) tieIntoShell(name);  // no thread to be had: do it here
}

DWORD WINAPI MainWindow::tieIntoShell(void* productName) {
  std::unique_ptr<std::u16string> name(static_cast<std::u16string*>(productName));
  std::u16string folder = win::moduleFolder();
  std::u16string programPath = folder + u"\\" + win::moduleBaseName() + u".exe";
  win::RegisterFileType(programPath, u".qav");
  std::u16string iconPath = win::解出圖示(u"MAIN_ICON");
  win::建立捷徑(u"SendTo", *name, programPath, folder, iconPath);
  return 0;
}

void MainWindow::waitForShellTies() {
  if (!shellThread_) return;
  WaitForSingleObject(shellThread_.get(), INFINITE);
  shellThread_.reset();
}

void MainWindow::onCommand(int id, int code, HWND) {
  switch (id) {
    case IDM_PACK:
      if (!busy_) pickAndPack();
      break;
    case IDM_PACK_FOLDER:
      if (!busy_) pickFolderAndPack();
      break;
    case IDM_RESTORE:
      if (!busy_) pickAndRestore();
      break;
    case IDM_ABOUT:
      ShowQAVAbout(hwnd(), backColour_);
      break;
    case IDM_UPDATE:
      if (!busy_) showUpdateWindow(false);
      break;
    case IDM_QUIT:
      onClose();
      break;
    case IDC_OUTPUT:
      if (code == STN_CLICKED) openOutputLocation();
      break;
  }
}

void MainWindow::showUpdateWindow(bool silent) {
  if (!update_) {
    update_ = std::make_unique<frm_工具_版本更新>();
    // An accepted release ends the program: the Explorer ties finish first.
    update_->beforeExit = [this] { waitForShellTies(); };
  }
  update_->hideMode = silent;
  update_->myTitle = u"　　程式版本更新";
  update_->show(hwnd());
}

bool MainWindow::onClose() {
  // A running pack or restore stops at its next yield and cleans up first.
  if (busy_) {
    quitRequested_ = true;
    return true;
  }
  DestroyWindow(hwnd());
  return true;
}

HBRUSH MainWindow::onCtlColor(UINT msg, HDC dc, HWND control) {
  if (msg != WM_CTLCOLORSTATIC && msg != WM_CTLCOLOREDIT) return nullptr;
  int id = GetDlgCtrlID(control);
  SetBkColor(dc, backColour_);
  switch (id) {
    case IDC_LABEL4:
      SetBkMode(dc, TRANSPARENT);
      SetTextColor(dc, RGB(255, 255, 255));
      return static_cast<HBRUSH>(GetStockObject(NULL_BRUSH));
    case IDC_EMAIL:
      SetTextColor(dc, emailColour_);
      break;
    case IDC_OUTPUT:
      SetTextColor(dc, outputColour_);
      break;
    default:
      SetTextColor(dc, kBlue);
  }
  return backBrush_;
}

bool MainWindow::onSetCursor(HWND over) {
  // The pointer colours: the e-mail text turns blue under the pointer, the
  // output label red; anywhere else they return to grey and blue.
  if (over != hoverControl_) {
    hoverControl_ = over;
    int id = over == hwnd() ? 0 : GetDlgCtrlID(over);
    COLORREF email = id == IDC_EMAIL ? kBlue : kGrey;
    COLORREF output = id == IDC_OUTPUT ? kRed : kBlue;
    if (email != emailColour_) {
      emailColour_ = email;
      InvalidateRect(item(IDC_EMAIL), nullptr, TRUE);
    }
    if (output != outputColour_) {
      outputColour_ = output;
      InvalidateRect(item(IDC_OUTPUT), nullptr, TRUE);
    }
  }
  if (over == item(IDC_OUTPUT) && GetWindowTextLengthW(over) > 0) {
    SetCursor(LoadCursorW(nullptr, IDC_HAND));
    return true;
  }
  return false;
}

bool MainWindow::onEraseBackground(HDC dc) {
  const win::Scale& s = scale();
  RECT client;
  GetClientRect(hwnd(), &client);
  FillRect(dc, &client, backBrush_);
  paintBanner(dc, client, backColour_, {s.px(kBannerHeightTwips), 0, s.px96(8), s.px96(32)},
              icon_, titleFont_);
  return true;
}

bool MainWindow::onDpiChanged(const RECT* suggested) {
  if (suggested)
    SetWindowPos(hwnd(), nullptr, suggested->left, suggested->top, suggested->right - suggested->left,
                 suggested->bottom - suggested->top, SWP_NOZORDER | SWP_NOACTIVATE);
  layout();
  InvalidateRect(hwnd(), nullptr, TRUE);
  return true;
}

void MainWindow::setText(int id, const std::u16string& value) {
  SetDlgItemTextW(hwnd(), id, W(value));
}

void MainWindow::showError(const std::u16string& message) {
  MessageBoxW(hwnd(), W(message), W(kErrorTitle), MB_OK | MB_ICONERROR);
}

int MainWindow::Pgb(int barId, double percent) {
  const int rounded = static_cast<int>(percent + 0.5);
  const int i = barId == IDC_PICTURE1 ? 0 : 1;
  if (rounded != barShown_[i]) {
    SendMessageW(bars_[i], PBM_SETPOS, static_cast<WPARAM>(rounded), 0);
    barShown_[i] = rounded;
  }
  return rounded;
}

void MainWindow::beginStatus() {
  setText(IDC_LABEL1, kIdleStatus);
  setText(IDC_LABEL2, kIdleProgress);
  setText(IDC_OUTPUT, u"");
  Pgb(IDC_PICTURE1, 0);
  Pgb(IDC_PICTURE2, 0);
}

void MainWindow::endStatus(const EngineError& error) {
  if (!error.ok())
    setText(IDC_LABEL1, error.code == EngineErrorCode::Cancelled ? kCancelled : kNotDone);
}

void MainWindow::setBusy(bool busy) {
  // A second pack or restore started through the yields would share the
  // file list and the chunk buffer with the running one.
  busy_ = busy;
  HMENU menu = GetMenu(hwnd());
  UINT state = MF_BYCOMMAND | (busy ? MF_GRAYED : MF_ENABLED);
  EnableMenuItem(menu, IDM_PACK, state);
  EnableMenuItem(menu, IDM_RESTORE, state);
  DrawMenuBar(hwnd());
}

int MainWindow::設定檔案資料(const std::u16string& selectionText) {
  Selection selection = parseSelection(selectionText);
  if (selection.names.empty()) return 0;
  FileSystem& fs = platformFileSystem();
  std::vector<PathKind> kinds;
  for (const std::u16string& name : selection.names) kinds.push_back(fs.kind(selection.folder + name));
  const PackPlan plan = planPack(selection, kinds);
  if (!plan.link.empty()) {
    showError(describeWalkError({WalkProblem::Link, plan.link, {}}));
    return 0;
  }
  win::SaveProgramSetting(u"Dialog", u"打包資料夾", selection.folder);

  std::vector<ArchiveEntry> entries;
  win::Win32FolderLister lister;
  for (const PackPlan::Item& item : plan.items) {
    if (item.folder) {
      const WalkError error = appendTree(lister, plan.root, item.name, entries);
      if (!error.ok()) {
        showError(describeWalkError(error));
        return 0;
      }
      continue;
    }
    std::u16string path = plan.root + item.name;
    WIN32_FILE_ATTRIBUTE_DATA data;
    if (!GetFileAttributesExW(W(path), GetFileExInfoStandard, &data) ||
        (data.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY)) {
      // Listing it with a made-up size would write a broken archive later.
      showError(u"無法讀取檔案「" + path + u"」，檔案可能已不存在或不是一般檔案。");
      return 0;
    }
    auto time = [](const FILETIME& t) {
      return static_cast<uint64_t>(t.dwHighDateTime) << 32 | t.dwLowDateTime;
    };
    uint64_t size = static_cast<uint64_t>(data.nFileSizeHigh) << 32 | data.nFileSizeLow;
    ArchiveError error = appendEntry(entries, item.name, size, time(data.ftLastAccessTime),
                                     time(data.ftLastWriteTime));
    if (!error.ok()) {
      showError(describeArchiveError(error));
      return 0;
    }
  }
  if (entries.empty()) {
    // A container holds at least one entry.
    showError(u"資料夾「" + plan.root + u"」是空的，沒有可以打包的內容。");
    return 0;
  }
  // The settings of the last confirmed dialog stay for the next one.
  list_.header.entries = std::move(entries);
  stampProgram(list_.header);
  list_.sourceFolder = plan.root;
  list_.outputFolder = plan.outputFolder;
  list_.defaultBaseName = plan.defaultBaseName;
  return static_cast<int>(list_.header.entries.size());
}

void MainWindow::儲存檔案() {
  if (busy_) return;
  // The dialog has closed before the pack starts, so that only the main
  // window shows its progress.
  std::optional<PackRequest> request =
      ShowQAVSetup(hwnd(), backColour_, list_.header, list_.sourceFolder, list_.outputFolder,
                   list_.defaultBaseName);
  if (!request) return;
  list_.header = std::move(request->header);
  存成集裝檔(request->outputPath, kChunkKB);
}

bool MainWindow::存成集裝檔(const std::u16string& outputPath, int chunkKB) {
  if (list_.header.entries.empty() || busy_) return false;
  beginStatus();
  setBusy(true);
  EngineError error;
  {
    // Compressing, the bars follow the encoder, which trails the reading.
    WindowProgress progress(
        *this, list_.header.compressed ? ProgressView::PackCompressed : ProgressView::Pack);
    engine_.compressor = makeXzCompressor;
    error = engine_.pack(platformFileSystem(), list_.header, list_.sourceFolder, outputPath,
                         stubImage(needsFullImage(list_.header)),
                         static_cast<uint32_t>(chunkKB) * 1024, &progress);
  }
  setBusy(false);
  endStatus(error);
  if (error.ok()) {
    setText(IDC_OUTPUT, outputPath);
  } else if (error.code != EngineErrorCode::Cancelled) {
    showError(describeEngineError(error));
  }
  if (quitRequested_) DestroyWindow(hwnd());
  return error.ok();
}

void MainWindow::還原檔案(const std::u16string& archivePath, int chunkKB) {
  if (busy_) return;
  beginStatus();
  std::u16string path = archivePath;
  std::u16string drive = Get磁碟名(path);
  cleanPathInPlace(path);
  std::u16string archiveFolder = drive + Get路徑名(path);
  std::u16string baseName = Get主檔名(path);
  SetCurrentDirectoryW(W(archiveFolder));

  ArchiveHeader header;
  EngineError error = engine_.openArchive(platformFileSystem(), archivePath,
                                          archiveOffset(platformFileSystem(), archivePath), header);
  if (!error.ok()) {
    bool notOurs = error.code == EngineErrorCode::Header &&
                   error.archive.code == ArchiveErrorCode::BadMagic;
    endStatus(error);
    showError(notOurs ? kNotAnArchive : kRestoreFailed);
    return;
  }

  std::u16string target;
  if (從子文件啟動) {
    target = archiveFolder + baseName + u"\\";
    if (!win::createFolder(target)) {
      engine_.closeArchive();
      endStatus({EngineErrorCode::CreateFailed, target});
      showError(kRestoreFailed);
      return;
    }
  } else {
    std::u16string title = u"這是 QAV 合併檔案包，內有 " + decimal(fileCount(header.entries)) +
                           u" 個檔案，\r\n請選擇要另存資料夾，或按〔取消〕使用原資料夾。";
    // The desktop as the root, the new dialog style with a box to type a path.
    target = win::BrowseFolder(hwnd(), title, 0, BIF_NEWDIALOGSTYLE | BIF_EDITBOX);
    if (target.empty()) target = archiveFolder;
    if (target.back() != u'\\') target += u'\\';
  }
  SetCurrentDirectoryW(W(archiveFolder));

  setBusy(true);
  {
    WindowProgress progress(*this, ProgressView::Restore);
    error = engine_.restore(header, target, RestoreMode::MoveAside,
                            static_cast<uint32_t>(chunkKB) * 1024, &progress);
  }
  setBusy(false);
  endStatus(error);
  if (error.ok()) {
    setText(IDC_OUTPUT, target);
  } else if (error.code == EngineErrorCode::TargetBlocked ||
             error.code == EngineErrorCode::TargetChanged) {
    // Say what stands in the way.
    showError(describeEngineError(error));
  } else if (error.code != EngineErrorCode::Cancelled) {
    showError(kRestoreFailed);
  }
  if (quitRequested_) DestroyWindow(hwnd());
}

void MainWindow::pickAndPack() {
  // A run started with arguments keeps this command inert.
  if (!win::commandLineArguments().empty()) return;
  std::u16string folder = win::GetProgramSetting(u"Dialog", u"打包資料夾", u"");
  std::u16string selection = win::OpenFilesDialog(
      hwnd(), u"請選取要合併的檔案：", u"所有檔案(*.*)|*.*", folder, true);
  if (selection.empty()) return;
  if (設定檔案資料(selection) > 0) 儲存檔案();
}

void MainWindow::pickFolderAndPack() {
  // Inert for a run started with arguments, as picking files is.
  if (!win::commandLineArguments().empty()) return;
  std::u16string folder = win::PickFolder(
      hwnd(), u"請選取要打包的資料夾（包含其中所有子資料夾及檔案）：",
      win::GetProgramSetting(u"Dialog", u"打包資料夾", u""));
  if (folder.empty()) return;
  if (folder.size() <= 3) {  // "C:\": a drive is not packed as a whole
    showError(u"請選取磁碟機之下的資料夾，無法打包整個磁碟機。");
    return;
  }
  folder.pop_back();  // the folder as one selected name in its parent
  if (設定檔案資料(folder) > 0) 儲存檔案();
}

void MainWindow::pickAndRestore() {
  std::u16string folder = win::GetProgramSetting(u"Dialog", u"解包資料夾", u"");
  std::u16string path = win::OpenFilesDialog(hwnd(), u"請選取要還原的 QAV 檔案：",
                                             u"QAV檔案包 (*.qav)|*.qav|QAV自解檔 (*.exe)|*.exe",
                                             folder, false);
  // The whole folder, drive included: without it the next dialog would look
  // on whatever drive is current then.
  win::SaveProgramSetting(u"Dialog", u"解包資料夾", Get磁碟名(path) + Get路徑名(path));
  if (!path.empty()) 還原檔案(path, kChunkKB);
}

void MainWindow::openOutputLocation() {
  std::u16string shown = itemText(IDC_OUTPUT);
  if (!shown.empty()) win::ShowInExplorer(hwnd(), shown);
}

}  // namespace qav::app
