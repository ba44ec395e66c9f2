/*
 * Shows the About dialog and starts the system information tool from it. onInit fills the texts,
 * turns the twips layout into pixels, adds two themed buttons and centres the dialog over the
 * window takeOwnerIcons returns; onPaint draws the band behind everything. The mail label's colour
 * lives in mailColour_: onSetCursor switches it between grey and blue and repaints the label, and
 * onCtlColor applies it. StartSysInfo uses GetKeyValue for its registry lookups.
 */
#include "frmQAVAbout.h"

#include <shellapi.h>

#include <vector>

#include "about.h"
#include "banner.h"
#include "frmQAVAbout_ids.h"
#include "mdlMain.h"
#include "registry_win.h"
#include "resource.h"
#include "text_win.h"
#include "theme_win.h"
#include "themed_button_win.h"
#include "ubox_window.h"
#include "window_base_win.h"

namespace qav::app {
namespace {

using win::W;

constexpr char16_t kMailAddress[] = u"zo7.qav@example.com";
constexpr char16_t kDisclaimer[] =
    u"1. 本程式為免費軟體，個人及公司行號皆可自由使用。\r\n"
    u"2. 轉載或散布時請保持檔案完整，不得修改或附加其他檔案。\r\n"
    u"3. 使用本程式所造成的任何資料損失或損害，作者不負賠償責任。\r\n"
    u"4. 請勿以本程式封裝惡意程式或侵害他人權利的檔案。\r\n"
    u"5. 有任何問題或建議，歡迎來信告知作者。";
constexpr COLORREF kGrey = RGB(128, 128, 128);
constexpr COLORREF kBlue = RGB(0, 0, 255);

// Client area and places in twips: left, top, width, height.
constexpr int kClientWidth = 6000;
constexpr int kClientHeight = 3960;
constexpr int kBandHeight = 780;  // the background picture's band
struct Place {
  int id;
  win::TwipsRect r;
};
// Each rectangle is in twips; placeTwips turns it into pixels with the dialog's Scale, so the
// layout follows the screen's DPI.
constexpr Place kPlaces[] = {
    {IDC_ABOUT_LABEL4, {4140, 480, 1635, 195}},
    {IDC_ABOUT_TITLE, {240, 960, 5520, 225}},
    {IDC_ABOUT_VERSION, {240, 1230, 3000, 195}},
    {IDC_ABOUT_FRAME, {240, 1500, 5520, 1740}},
    {IDC_ABOUT_DISCLAIMER, {360, 1770, 5310, 1380}},
    {IDC_ABOUT_MAIL, {240, 3420, 2500, 195}},
};
constexpr win::TwipsRect kSysInfoButton = {3180, 3330, 1215, 375};
constexpr win::TwipsRect kOkButton = {4545, 3330, 1215, 375};

// An empty product name falls back to the built-in title, so the caption and the message box
// always have one.
std::u16string programTitle() {
  const std::u16string& name = program().productName;
  return name.empty() ? u"QAV集裝檔" : name;
}

class AboutDialog final : public win::WindowBase {
 public:
  explicit AboutDialog(COLORREF background) : background_(background) {}

 private:
  bool onInit() override;
  void onCommand(int id, int code, HWND control) override;
  void onPaint(HDC dc) override;
  HBRUSH onCtlColor(UINT msg, HDC dc, HWND control) override;
  bool onSetCursor(HWND over) override;
  void openMail();

  COLORREF background_;
  win::ScopedFont boldFont_, bandFont_;
  win::ScopedBrush backBrush_;
  win::ScopedIcon icon_;
  // Starts grey; only onSetCursor changes it, and onCtlColor reads it when the label repaints.
  COLORREF mailColour_ = kGrey;
};

void AboutDialog::onCommand(int id, int code, HWND) {
  switch (id) {
    case IDOK:
    // Every way out ends with IDOK, so the dialog's result never tells them apart.
    case IDCANCEL:  // "確定", Esc and the close box
      EndDialog(hwnd(), IDOK);
      break;
    case IDC_ABOUT_SYSINFO:
      if (code == BN_CLICKED) StartSysInfo(hwnd());
      break;
    case IDC_ABOUT_MAIL:
      if (code == STN_CLICKED) openMail();
      break;
  }
}

bool AboutDialog::onInit() {
  // Any step that fails leaves its control as designed; the next step runs.
  HWND dlg = hwnd();
  const win::Scale& s = scale();
  paintsItself();
  backBrush_.reset(CreateSolidBrush(background_));
  // The window returned here is what the dialog is centred over below; without one, the desktop is
  // used.
  HWND owner = takeOwnerIcons();
  SetWindowTextW(dlg, W(u"關於 " + programTitle()));
  SetDlgItemTextW(dlg, IDC_ABOUT_TITLE, L"集裝檔 (QAV)    作者：白 岩（zo7）");
  const ProgramValues& p = program();
  SetDlgItemTextW(dlg, IDC_ABOUT_VERSION, W(aboutVersionLabel(p.major, p.minor, p.revision)));
  SetDlgItemTextW(dlg, IDC_ABOUT_DISCLAIMER, W(kDisclaimer));
  SetDlgItemTextW(dlg, IDC_ABOUT_MAIL, W(kMailAddress));

  boldFont_.reset(win::createFont(12, s, FW_BOLD));
  bandFont_.reset(win::createFont(22, s, FW_BOLD));
  win::sizeClientTwips(dlg, kClientWidth, kClientHeight, s);
  for (const Place& place : kPlaces) win::placeTwips(item(place.id), place.r, s);
  // Converts the twips rectangle with the same Scale as the labels; only the OK button gets a
  // different last argument.
  auto button = [&](int id, const char16_t* caption, const win::TwipsRect& r) {
    return win::CreateThemedButton(dlg, id, caption, s.px(r.left), s.px(r.top), s.px(r.width),
                                   s.px(r.height), id == IDOK ? u"cmd_確定" : u"Command1");
  };
  button(IDC_ABOUT_SYSINFO, u"系統資訊", kSysInfoButton);
  HWND ok = button(IDOK, u"確定", kOkButton);
  win::setFontOfChildren(dlg, uiFont());
  SendMessageW(item(IDC_ABOUT_TITLE), WM_SETFONT, reinterpret_cast<WPARAM>(boldFont_.get()), FALSE);
  const int iconSize = s.px96(32);
  icon_.reset(static_cast<HICON>(LoadImageW(GetModuleHandleW(nullptr), MAKEINTRESOURCEW(IDI_MAIN),
                                            IMAGE_ICON, iconSize, iconSize, 0)));

  // The program family's look; the labels over the picture and the mail
  // link keep their own colours.
  win::KeepOwnColours(item(IDC_ABOUT_LABEL4));
  win::KeepOwnColours(item(IDC_ABOUT_MAIL));
  win::RaiseForm(dlg, 5, 0);

  // Centred over the owner.
  RECT o, me;
  // Example: an owner 800 pixels wide at x=100 and a dialog 400 wide give x = 100 + (800 - 400) /
  // 2 = 300; y is worked out the same way.
  GetWindowRect(owner ? owner : GetDesktopWindow(), &o);
  GetWindowRect(dlg, &me);
  const int w = me.right - me.left, h = me.bottom - me.top;
  SetWindowPos(dlg, nullptr, o.left + (o.right - o.left - w) / 2, o.top + (o.bottom - o.top - h) / 2,
               0, 0, SWP_NOSIZE | SWP_NOZORDER);
  SendMessageW(dlg, DM_SETDEFID, IDOK, 0);
  SendMessageW(dlg, WM_NEXTDLGCTL, reinterpret_cast<WPARAM>(ok), TRUE);
  // WM_NEXTDLGCTL with TRUE puts the focus on that button handle; returning false keeps the dialog
  // manager from setting its own focus over it.
  return false;  // the focus is on "確定"
}

// The background picture: a band fading from deep blue-green into the window
// colour, the program's icon and its name, behind the white Label4.
void AboutDialog::onPaint(HDC dc) {
  const win::Scale& s = scale();
  RECT client;
  GetClientRect(hwnd(), &client);
  // The band starts one pixel past the scaled 5-pixel bevel.
  const int inset = s.px96(5) + 1;  // inside the bevel
  paintBanner(dc, client, background_, {s.px(kBandHeight), inset, s.px96(12), s.px96(32)}, icon_,
              bandFont_);
}

HBRUSH AboutDialog::onCtlColor(UINT msg, HDC dc, HWND control) {
  if (msg != WM_CTLCOLORSTATIC) return nullptr;
  // Only the two labels the raised look leaves to this window ask here.
  if (GetDlgCtrlID(control) == IDC_ABOUT_LABEL4) {
    SetTextColor(dc, RGB(255, 255, 255));
    SetBkMode(dc, TRANSPARENT);
    return static_cast<HBRUSH>(GetStockObject(NULL_BRUSH));
  }
  // Any other static that asks is painted as the mail label: the current link colour on the window
  // colour, with the brush made in onInit.
  SetTextColor(dc, mailColour_);
  SetBkColor(dc, background_);
  return backBrush_;
}

bool AboutDialog::onSetCursor(HWND over) {
  // Blue under the pointer, grey anywhere else.
  HWND mail = item(IDC_ABOUT_MAIL);
  const COLORREF wanted = over == mail ? kBlue : kGrey;
  if (wanted != mailColour_) {
    mailColour_ = wanted;
    InvalidateRect(mail, nullptr, TRUE);
  }
  // Over anything but the label, false leaves the cursor to the usual handling once the colour has
  // been updated.
  if (over != mail) return false;
  SetCursor(LoadCursorW(nullptr, IDC_HAND));
  return true;
}

void AboutDialog::openMail() {
  // The subject carries program().versionText after "About_QAV_v"; the mail program is shown
  // minimized without taking activation.
  const std::u16string link =
      mailtoLink(kMailAddress, u"About_QAV_v" + program().versionText, u"Dear zo7:");
  ShellExecuteW(hwnd(), L"open", W(link), nullptr, nullptr, SW_SHOWMINNOACTIVE);
}

}  // namespace

void ShowQAVAbout(HWND owner, COLORREF background) {
  AboutDialog dialog(background);
  dialog.runDialog(GetModuleHandleW(nullptr), IDD_QAVABOUT, owner);
}

// value is cleared first, so every false return leaves it empty. The raw read is capped at 1024
// bytes, and keyValueText decides which value types become text.
bool GetKeyValue(HKEY root, const std::u16string& keyPath, const std::u16string& valueName,
                 std::u16string& value) {
  value.clear();
  win::RegKey key;
  // For reading only: full access is refused to every user without
  // administrator rights, and the tool would never be found for them.
  if (key.open(root, keyPath, KEY_QUERY_VALUE) != ERROR_SUCCESS) return false;
  DWORD type = 0;
  std::vector<uint8_t> data;
  if (!key.readRaw(valueName, type, data, 1024)) return false;
  if (!keyValueText(type, data.data(), data.size(), value)) {
    value.clear();
    return false;
  }
  return true;
}

// Tries the tool's PATH value first. Only when that is missing or empty does it build a path from
// the Shared Tools Location folder, and that path is used only if it exists as a file.
bool StartSysInfo(HWND owner) {
  std::u16string tool;
  if (!GetKeyValue(HKEY_LOCAL_MACHINE, u"SOFTWARE\\Microsoft\\Shared Tools\\MSINFO", u"PATH",
                   tool) ||
      tool.empty()) {
    tool.clear();
    std::u16string folder;
    if (GetKeyValue(HKEY_LOCAL_MACHINE, u"SOFTWARE\\Microsoft\\Shared Tools Location", u"MSINFO",
                    folder) &&
        !folder.empty()) {
      const std::u16string candidate = folder + u"\\MSINFO32.EXE";
      const DWORD a = GetFileAttributesW(W(candidate));
      if (a != INVALID_FILE_ATTRIBUTES && !(a & FILE_ATTRIBUTE_DIRECTORY)) tool = candidate;
    }
  }
  // ShellExecuteW reports success with a value above 32; anything else falls through to the
  // message box.
  if (!tool.empty() &&
      reinterpret_cast<INT_PTR>(
          ShellExecuteW(owner, L"open", W(tool), nullptr, nullptr, SW_SHOWNORMAL)) > 32)
    return true;
  uBox(owner).MsgBox(u"目前無法提供系統資訊", 0, programTitle());
  return false;
}

}  // namespace qav::app
