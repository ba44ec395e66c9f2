#include "frmQAVSetup.h"

#include <shellapi.h>

#include <vector>

#include "file_dialogs.h"
#include "folders_win.h"
#include "frmQAVSetup_ids.h"
#include "icons_win.h"
#include "settings_win.h"
#include "setup_state.h"
#include "text_win.h"
#include "window_base_win.h"

namespace qav::app {

namespace {

using win::W;

constexpr char16_t kSection[] = u"程式參數";
constexpr char16_t kInstallPathKey[] = u"InstallPath";
constexpr const char16_t* kIconTypes[] = {u"cmd", u"doc", u"pps", u"vbs", u"xls"};
constexpr int kPreviewTwips = 495;

// Controls whose background is white; every other one takes the dialog's colour.
bool whiteControl(int id) {
  switch (id) {
    case IDC_CMB_NAME:
    case IDC_LIST_FILES:
    case IDC_CMB_POSTCMD:
    case IDC_TXT_INSTALLFOLDER:
    case IDC_CMB_MAINPROGRAM:
    case IDC_CMB_ICON:
    case IDC_TXT_SHORTCUTNAME:
      return true;
  }
  return false;
}

using win::windowText;

class SetupDialog final : public SetupPlatform, public win::WindowBase {
 public:
  SetupDialog(COLORREF background, const ArchiveHeader& header, const SetupInputs& inputs)
      : background_(background), request_{header, {}}, inputs_(inputs) {}

  // After "確定": what to pack.
  const PackRequest& request() const { return request_; }

  // Writes the five default icons; the dialog shows them as "預設圖示".
  void writeIconFiles() {
    for (const char16_t* type : kIconTypes) iconFiles_.push_back(win::解出圖示(type));
  }
  // Whatever way the dialog closed, none of them stays behind.
  void deleteIconFiles() {
    for (const std::u16string& path : iconFiles_)
      if (!path.empty()) DeleteFileW(W(path));
    iconFiles_.clear();
  }

  // SetupPlatform
  int iconCount(const std::u16string& file) override {
    UINT n = ExtractIconExW(W(file), -1, nullptr, nullptr, 0);
    return n > 32767 ? 0 : static_cast<int>(n);
  }
  std::u16string defaultIconFile(const std::u16string& type) override {
    for (size_t i = 0; i < iconFiles_.size(); ++i)
      if (type == kIconTypes[i] && !iconFiles_[i].empty()) return iconFiles_[i];
    return u"";
  }

 private:
  bool onInit() override;
  void onCommand(int id, int code, HWND control) override;
  bool choose(int id, int code, HWND control);
  bool onMessage(UINT msg, WPARAM wp, LPARAM lp, LRESULT& result) override;
  HBRUSH onCtlColor(UINT msg, HDC dc, HWND control) override;
  bool onDrawItem(const DRAWITEMSTRUCT& item) override;
  bool onControlMessage(HWND edit, UINT msg, WPARAM wp, LPARAM lp, LRESULT& result) override;
  void focusSelectedKind();
  void scroll(int code, int position);
  void confirm();
  void sync();

  void fill(int id, const std::vector<std::u16string>& entries, UINT reset, UINT add) {
    HWND w = item(id);
    SendMessageW(w, reset, 0, 0);
    for (const std::u16string& e : entries)
      SendMessageW(w, add, 0, reinterpret_cast<LPARAM>(W(e)));
  }

  COLORREF background_;
  PackRequest request_;
  SetupInputs inputs_;
  SetupState state_{*this};
  std::vector<std::u16string> iconFiles_;
  win::ScopedBrush backBrush_;
  win::ScopedBrush whiteBrush_;
  bool syncing_ = false;
  std::vector<std::u16string> shownIconList_;
  std::u16string previewFile_;
  int previewIndex_ = -1;
  win::ScopedIcon previewIcon_;
};

bool SetupDialog::onMessage(UINT msg, WPARAM wp, LPARAM lp, LRESULT& result) {
  if (msg != WM_HSCROLL) return false;
  if (reinterpret_cast<HWND>(lp) == item(IDC_HSL_ICON)) scroll(LOWORD(wp), HIWORD(wp));
  result = 0;
  return true;
}

bool SetupDialog::onInit() {
  HWND dlg = hwnd();
  backBrush_.reset(CreateSolidBrush(background_));
  whiteBrush_.reset(CreateSolidBrush(RGB(255, 255, 255)));
  takeOwnerIcons();
  // The preview holds one large icon at its own size: 495 twips square.
  const win::Scale& scale = this->scale();
  RECT r;
  GetWindowRect(item(IDC_PIC_ICON), &r);
  MapWindowPoints(nullptr, dlg, reinterpret_cast<POINT*>(&r), 2);
  const int side = scale.px(kPreviewTwips);
  MoveWindow(item(IDC_PIC_ICON), r.left, r.top, side, side, FALSE);

  inputs_.installPathSetting = win::GetProgramSetting(kSection, kInstallPathKey, u"");
  state_.open(inputs_);

  for (int id : {IDC_CMB_NAME, IDC_TXT_INSTALLFOLDER, IDC_TXT_SHORTCUTNAME}) subclass(item(id));
  fill(IDC_LIST_FILES, state_.files, LB_RESETCONTENT, LB_ADDSTRING);
  fill(IDC_CMB_POSTCMD, state_.postCommands, CB_RESETCONTENT, CB_ADDSTRING);
  fill(IDC_CMB_MAINPROGRAM, state_.mainPrograms, CB_RESETCONTENT, CB_ADDSTRING);
  syncing_ = true;
  SetDlgItemTextW(dlg, IDC_TXT_INSTALLFOLDER, W(state_.installFolder));
  syncing_ = false;
  sync();
  SetFocus(item(IDC_CMB_NAME));
  return false;  // the focus is set: the name box
}

// Enter in the name box moves on to the option of the selected kind.
void SetupDialog::focusSelectedKind() {
  SendMessageW(hwnd(), WM_NEXTDLGCTL, reinterpret_cast<WPARAM>(item(IDC_OPT_QAV0 + state_.kind)),
               TRUE);
}

// The three text boxes refuse some typed characters. Only WM_CHAR is looked
// at for that: pasted text and text set by the program pass unfiltered.
bool SetupDialog::onControlMessage(HWND edit, UINT msg, WPARAM wp, LPARAM lp, LRESULT& result) {
  const int id = GetDlgCtrlID(edit);
  result = 0;
  switch (msg) {
    case WM_GETDLGCODE:
      // Enter in the name box moves on instead of pressing "確定".
      if (id == IDC_CMB_NAME && lp) {
        const MSG* m = reinterpret_cast<const MSG*>(lp);
        if ((m->message == WM_KEYDOWN || m->message == WM_CHAR) && m->wParam == VK_RETURN) {
          result = controlDefault(edit, msg, wp, lp) | DLGC_WANTALLKEYS;
          return true;
        }
      }
      break;
    case WM_KEYDOWN:
      // Taken here, before the edit control sees it: left to it, Enter may
      // hand the focus to the default button first, depending on the order in
      // which the key's messages arrive.
      if (id == IDC_CMB_NAME && wp == VK_RETURN) {
        focusSelectedKind();
        return true;
      }
      break;
    case WM_CHAR: {
      const char16_t c = static_cast<char16_t>(wp);
      if (id == IDC_CMB_NAME) {
        if (c == u'\r') {  // also Ctrl+M; after Enter's key-down the focus is there already
          focusSelectedKind();
          return true;
        }
        return !SetupState::nameBoxAccepts(windowText(edit), c);
      }
      if (id == IDC_TXT_INSTALLFOLDER) return !SetupState::installFolderAccepts(c);
      if (id == IDC_TXT_SHORTCUTNAME) return !SetupState::shortcutNameAccepts(c);
      break;
    }
  }
  return false;
}

void SetupDialog::onCommand(int id, int code, HWND control) {
  if (syncing_) return;
  // Only the notifications below change the state; any other one (EN_UPDATE,
  // EN_SETFOCUS, ...) must not copy the state back over what is being typed.
  switch (id) {
    case IDC_CMB_NAME:
      if (code == EN_CHANGE) {
        state_.typeName(windowText(control));
        return;  // typing goes on; the box is normalised when it loses the focus
      }
      if (code != EN_KILLFOCUS) return;
      state_.typeName(windowText(control));
      state_.leaveNameBox();
      break;
    case IDC_TXT_INSTALLFOLDER:
      if (code == EN_CHANGE) state_.installFolder = windowText(control);
      return;
    case IDC_TXT_SHORTCUTNAME:
      if (code == EN_CHANGE) state_.shortcutName = windowText(control);
      return;
    case IDOK:
      confirm();
      return;
    case IDCANCEL:  // "取消", Esc and the close box
      EndDialog(hwnd(), IDCANCEL);
      return;
    default:
      if (!choose(id, code, control)) return;
  }
  sync();
}

// The buttons, tick boxes and lists: each changes the state on one
// notification, a click or a new selection. Returns whether it did.
bool SetupDialog::choose(int id, int code, HWND control) {
  static_assert(LBN_SELCHANGE == CBN_SELCHANGE);
  const bool list = id == IDC_LIST_FILES || id == IDC_CMB_MAINPROGRAM || id == IDC_CMB_ICON;
  if (code != (list ? LBN_SELCHANGE : BN_CLICKED)) return false;
  const int selected =
      list ? static_cast<int>(SendMessageW(
                 control, id == IDC_LIST_FILES ? LB_GETCURSEL : CB_GETCURSEL, 0, 0))
           : -1;
  switch (id) {
    case IDC_CMD_BROWSE:
      state_.browsed(win::SaveFileDialog(hwnd(), u"正要儲存檔案包，請選擇存放的位置。",
                                         state_.browseFilter(), state_.nameBox));
      return true;
    case IDC_OPT_QAV0:
    case IDC_OPT_QAV1:
    case IDC_OPT_QAV2: state_.chooseKind(id - IDC_OPT_QAV0); return true;
    case IDC_LIST_FILES: state_.clickFile(selected); return true;
    case IDC_OPT_PROGRAMFILES: state_.clickInstallUnderProgramFiles(); return true;
    case IDC_OPT_CURRENTFOLDER: state_.clickInstallInCurrentFolder(); return true;
    case IDC_CHK_STARTUP: state_.startWithWindows.ticked = checked(id); return true;
    case IDC_CHK_REGISTER: state_.registerComponents.ticked = checked(id); return true;
    case IDC_CHK_COMPRESS: state_.clickCompress(); return true;
    case IDC_CHK_MENU: state_.setMenuShortcut(checked(id)); return true;
    case IDC_CHK_DESKTOP: state_.setDesktopShortcut(checked(id)); return true;
    case IDC_CMB_MAINPROGRAM: state_.selectMainProgram(selected); return true;
    case IDC_CMB_ICON: state_.selectIconSource(selected); return true;
    default: return false;
  }
}

void SetupDialog::scroll(int code, int position) {
  int value = state_.scrollValue;
  switch (code) {
    case SB_LINELEFT:
    case SB_PAGELEFT: --value; break;
    case SB_LINERIGHT:
    case SB_PAGERIGHT: ++value; break;
    case SB_LEFT: value = 0; break;
    case SB_RIGHT: value = state_.scrollMax; break;
    case SB_THUMBTRACK:
    case SB_THUMBPOSITION: value = position; break;
    default: return;
  }
  state_.scrollIcon(value);
  sync();
}

void SetupDialog::confirm() {
  HWND dlg = hwnd();
  // The name box is normalised when it loses the focus; a text that reached
  // it without the focus (set by another program) is normalised here.
  state_.typeName(windowText(item(IDC_CMB_NAME)));
  if (state_.nameBoxEdited()) {
    state_.leaveNameBox();
    sync();
  }
  const InstallFolderProblem problem = state_.installFolderProblem();
  if (problem != InstallFolderProblem::None) {
    MessageBoxW(dlg, W(SetupState::describe(problem, state_.installFolderUsed())), L"系統訊息：",
                MB_OK | MB_ICONEXCLAMATION);
    SendMessageW(dlg, WM_NEXTDLGCTL, reinterpret_cast<WPARAM>(item(IDC_TXT_INSTALLFOLDER)),
                 TRUE);
    return;
  }
  const std::u16string folder = state_.folderLine;
  const DWORD attributes = GetFileAttributesW(W(folder));
  if (attributes == INVALID_FILE_ATTRIBUTES || !(attributes & FILE_ATTRIBUTE_DIRECTORY)) {
    if (MessageBoxW(dlg, W(state_.missingFolderQuestion()), L"系統訊息：",
                    MB_YESNO | MB_ICONQUESTION) != IDYES)
      return;
    if (!win::createFolder(folder)) {
      // Packing into it would only fail later, after the dialog has gone.
      MessageBoxW(dlg, W(u"無法建立資料夾 " + folder + u" ，請改選其他位置。"), L"錯誤報告",
                  MB_OK | MB_ICONERROR);
      return;
    }
  }
  // The post command is an editable list: its text is taken as it stands now.
  state_.postCommand = windowText(item(IDC_CMB_POSTCMD));
  state_.applyTo(request_.header);
  win::SaveProgramSetting(kSection, kInstallPathKey, state_.installFolder);
  request_.outputPath = state_.outputPath();
  EndDialog(dlg, IDOK);
}

HBRUSH SetupDialog::onCtlColor(UINT msg, HDC dc, HWND control) {
  switch (msg) {
    case WM_CTLCOLORDLG:
    case WM_CTLCOLORSTATIC:
    case WM_CTLCOLOREDIT:
    case WM_CTLCOLORLISTBOX:
    case WM_CTLCOLORBTN:
      break;
    default:
      return nullptr;
  }
  const int id = control ? GetDlgCtrlID(control) : 0;
  const bool white = msg == WM_CTLCOLOREDIT || msg == WM_CTLCOLORLISTBOX ||
                     (msg == WM_CTLCOLORSTATIC && whiteControl(id));
  if (msg == WM_CTLCOLORDLG) return backBrush_;
  COLORREF text = RGB(0, 0, 0);
  if (id == IDC_LIST_FILES) text = state_.fileListColour;
  if (id == IDC_CMB_MAINPROGRAM && state_.mainProgramGrey) text = GetSysColor(COLOR_GRAYTEXT);
  if (control && !IsWindowEnabled(control)) text = GetSysColor(COLOR_GRAYTEXT);
  SetTextColor(dc, text);
  SetBkColor(dc, white ? RGB(255, 255, 255) : background_);
  return white ? whiteBrush_ : backBrush_;
}

bool SetupDialog::onDrawItem(const DRAWITEMSTRUCT& d) {
  if (d.CtlID != IDC_PIC_ICON) return false;
  FillRect(d.hDC, &d.rcItem, backBrush_);
  if (previewIcon_) DrawIconEx(d.hDC, 0, 0, previewIcon_, 0, 0, 0, nullptr, DI_NORMAL);
  return true;
}

// Copies the state into the controls.
void SetupDialog::sync() {
  syncing_ = true;
  const SetupState& s = state_;
  for (int k = 0; k < 3; ++k) {
    check(IDC_OPT_QAV0 + k, s.kind == k);
    enable(IDC_OPT_QAV0 + k, s.kindEnabled[k]);
  }
  setItemText(IDC_CMB_NAME, s.nameBox);
  setItemText(IDC_TXT_PATH, s.folderLine);
  setItemText(IDC_LBL_COUNT, s.countLabel);
  InvalidateRect(item(IDC_LIST_FILES), nullptr, TRUE);  // its text colour follows the kind

  enable(IDC_FRAME_SELF, s.selfGroupEnabled);
  enable(IDC_CMB_POSTCMD, s.postCommandEnabled);

  for (int id : {IDC_FRAME_INSTALL, IDC_OPT_PROGRAMFILES, IDC_OPT_CURRENTFOLDER,
                 IDC_LBL_WORKFOLDER})
    enable(id, s.installGroupEnabled);
  check(IDC_OPT_PROGRAMFILES, s.installUnderProgramFiles);
  check(IDC_OPT_CURRENTFOLDER, !s.installUnderProgramFiles);
  enable(IDC_TXT_INSTALLFOLDER, s.installFolderEnabled);
  const struct {
    int id;
    const SetupSwitch& box;
  } boxes[] = {{IDC_CHK_STARTUP, s.startWithWindows},
               {IDC_CHK_REGISTER, s.registerComponents},
               {IDC_CHK_MENU, s.menuShortcut},
               {IDC_CHK_DESKTOP, s.desktopShortcut},
               {IDC_CHK_COMPRESS, s.compress}};
  for (const auto& b : boxes) {
    check(b.id, b.box.ticked);
    enable(b.id, b.box.enabled);
  }

  HWND main = item(IDC_CMB_MAINPROGRAM);
  SendMessageW(main, CB_SETCURSEL, static_cast<WPARAM>(s.mainProgramIndex), 0);
  enable(IDC_CMB_MAINPROGRAM, s.mainProgramEnabled);
  InvalidateRect(main, nullptr, TRUE);

  if (shownIconList_ != s.iconList) {
    fill(IDC_CMB_ICON, s.iconList, CB_RESETCONTENT, CB_ADDSTRING);
    shownIconList_ = s.iconList;
  }
  SendMessageW(item(IDC_CMB_ICON), CB_SETCURSEL, static_cast<WPARAM>(s.iconListIndex), 0);
  enable(IDC_CMB_ICON, s.iconListEnabled);
  for (int id : {IDC_LBL_ICONCOUNT, IDC_LBL_ICON, IDC_LBL_MAINPROGRAM})
    enable(id, s.shortcutLabelsEnabled);
  setItemText(IDC_LBL_ICONCOUNT, s.iconCountLabel);
  setItemText(IDC_LBL_ICONID, s.iconIdLabel);
  enable(IDC_LBL_ICONID, s.iconIdEnabled);

  HWND bar = item(IDC_HSL_ICON);
  SCROLLINFO si = {sizeof si, SIF_RANGE | SIF_POS | SIF_PAGE, 0, s.scrollMax, 0, s.scrollValue, 0};
  SetScrollInfo(bar, SB_CTL, &si, TRUE);
  enable(IDC_HSL_ICON, s.scrollEnabled);

  setItemText(IDC_TXT_SHORTCUTNAME, s.shortcutName);
  enable(IDC_TXT_SHORTCUTNAME, s.shortcutNameEnabled);
  enable(IDC_LBL_SHORTCUTNAME, s.shortcutNameEnabled);

  // The preview: the icon at the chosen index, extracted again only when the
  // choice changed, kept for repainting and released when it changes.
  if (s.iconFile != previewFile_ || s.iconIndex != previewIndex_) {
    previewIcon_.reset();
    previewFile_ = s.iconFile;
    previewIndex_ = s.iconIndex;
    if (!previewFile_.empty() && s.iconCount > 0)
      ExtractIconExW(W(previewFile_), previewIndex_, previewIcon_.put(), nullptr, 1);
    InvalidateRect(item(IDC_PIC_ICON), nullptr, TRUE);
  }
  show(IDC_PIC_ICON, s.previewVisible);
  syncing_ = false;
}

}  // namespace

std::optional<PackRequest> ShowQAVSetup(HWND owner, COLORREF background,
                                        const ArchiveHeader& header,
                                        const std::u16string& sourceFolder,
                                        const std::u16string& outputFolder,
                                        const std::u16string& defaultBaseName) {
  SetupInputs inputs;
  inputs.sourceFolder = sourceFolder;
  inputs.outputFolder = outputFolder;
  inputs.defaultBaseName = defaultBaseName;
  // Files only: a folder named "x.exe" is no program to start.
  for (const ArchiveEntry& entry : header.entries)
    if (!entry.folder) inputs.names.push_back(entry.name);

  SetupDialog dialog(background, header, inputs);
  dialog.writeIconFiles();
  const INT_PTR result = dialog.runDialog(GetModuleHandleW(nullptr), IDD_QAVSETUP, owner);
  dialog.deleteIconFiles();
  if (result != IDOK) return std::nullopt;
  return dialog.request();
}

}  // namespace qav::app
