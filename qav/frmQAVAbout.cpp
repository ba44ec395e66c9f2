#include "frmQAVAbout.h"

#include <shellapi.h>

#include "about.h"
#include "frmQAVAbout_ids.h"
#include "mdlMain.h"
#include "resource.h"
#include "text_win.h"
#include "theme_win.h"
#include "themed_button_win.h"
#include "uBox.h"
#include "window_win.h"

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

std::u16string programTitle() {
  const std::u16string& name = program().productName;
  return name.empty() ? u"QAV集裝檔" : name;
}

class AboutDialog {
 public:
  explicit AboutDialog(COLORREF background) : background_(background) {}
  static INT_PTR CALLBACK proc(HWND dlg, UINT msg, WPARAM wp, LPARAM lp);

 private:
  INT_PTR handle(UINT msg, WPARAM wp, LPARAM lp);
  void load();
  void paintPicture();
  INT_PTR colour(HDC dc, HWND control);
  bool setCursor(HWND over);
  void openMail();
  HWND item(int id) const { return GetDlgItem(dlg_, id); }

  HWND dlg_ = nullptr;
  COLORREF background_;
  win::Scale scale_;
  win::ScopedFont font_, boldFont_, bandFont_;
  win::ScopedBrush backBrush_;
  win::ScopedIcon icon_;
  COLORREF mailColour_ = kGrey;
};

INT_PTR CALLBACK AboutDialog::proc(HWND dlg, UINT msg, WPARAM wp, LPARAM lp) {
  if (msg == WM_INITDIALOG) {
    SetWindowLongPtrW(dlg, DWLP_USER, lp);
    auto* self = reinterpret_cast<AboutDialog*>(lp);
    self->dlg_ = dlg;
    self->load();
    return FALSE;  // the focus is on "確定"
  }
  auto* self = reinterpret_cast<AboutDialog*>(GetWindowLongPtrW(dlg, DWLP_USER));
  return self ? self->handle(msg, wp, lp) : FALSE;
}

INT_PTR AboutDialog::handle(UINT msg, WPARAM wp, LPARAM lp) {
  switch (msg) {
    case WM_PAINT:
      paintPicture();
      return TRUE;
    case WM_CTLCOLORSTATIC:
      return colour(reinterpret_cast<HDC>(wp), reinterpret_cast<HWND>(lp));
    case WM_SETCURSOR:
      if (setCursor(reinterpret_cast<HWND>(wp))) {
        SetWindowLongPtrW(dlg_, DWLP_MSGRESULT, TRUE);
        return TRUE;
      }
      return FALSE;
    case WM_COMMAND:
      switch (LOWORD(wp)) {
        case IDOK:
        case IDCANCEL:  // "確定", Esc and the close box
          EndDialog(dlg_, IDOK);
          return TRUE;
        case IDC_ABOUT_SYSINFO:
          if (HIWORD(wp) == BN_CLICKED) StartSysInfo(dlg_);
          return TRUE;
        case IDC_ABOUT_MAIL:
          if (HIWORD(wp) == STN_CLICKED) openMail();
          return TRUE;
      }
      break;
  }
  return FALSE;
}

void AboutDialog::load() {
  // Any step that fails leaves its control as designed; the next step runs.
  scale_.dpi = win::windowDpi(dlg_);
  backBrush_.reset(CreateSolidBrush(background_));
  HWND owner = GetWindow(dlg_, GW_OWNER);
  if (owner) {
    SendMessageW(dlg_, WM_SETICON, ICON_BIG, GetClassLongPtrW(owner, GCLP_HICON));
    SendMessageW(dlg_, WM_SETICON, ICON_SMALL, GetClassLongPtrW(owner, GCLP_HICONSM));
  }
  SetWindowTextW(dlg_, W(u"關於 " + programTitle()));
  SetDlgItemTextW(dlg_, IDC_ABOUT_TITLE, L"集裝檔 (QAV)    作者：白 岩（zo7）");
  const ProgramValues& p = program();
  SetDlgItemTextW(dlg_, IDC_ABOUT_VERSION, W(aboutVersionLabel(p.major, p.minor, p.revision)));
  SetDlgItemTextW(dlg_, IDC_ABOUT_DISCLAIMER, W(kDisclaimer));
  SetDlgItemTextW(dlg_, IDC_ABOUT_MAIL, W(kMailAddress));

  font_.reset(win::createFont(12, scale_));
  boldFont_.reset(win::createFont(12, scale_, FW_BOLD));
  bandFont_.reset(win::createFont(22, scale_, FW_BOLD));
  win::sizeClientTwips(dlg_, kClientWidth, kClientHeight, scale_);
  for (const Place& place : kPlaces) win::placeTwips(item(place.id), place.r, scale_);
  auto button = [&](int id, const char16_t* caption, const win::TwipsRect& r) {
    return win::CreateThemedButton(dlg_, id, caption, scale_.px(r.left), scale_.px(r.top),
                                   scale_.px(r.width), scale_.px(r.height),
                                   id == IDOK ? u"cmd_確定" : u"Command1");
  };
  button(IDC_ABOUT_SYSINFO, u"系統資訊", kSysInfoButton);
  HWND ok = button(IDOK, u"確定", kOkButton);
  win::setFontOfChildren(dlg_, font_);
  SendMessageW(item(IDC_ABOUT_TITLE), WM_SETFONT, reinterpret_cast<WPARAM>(boldFont_.get()), FALSE);
  const int iconSize = scale_.px96(32);
  icon_.reset(static_cast<HICON>(LoadImageW(GetModuleHandleW(nullptr), MAKEINTRESOURCEW(IDI_MAIN),
                                            IMAGE_ICON, iconSize, iconSize, 0)));

  // The program family's look; the labels over the picture and the mail
  // link keep their own colours.
  win::KeepOwnColours(item(IDC_ABOUT_LABEL4));
  win::KeepOwnColours(item(IDC_ABOUT_MAIL));
  win::RaiseForm(dlg_, 5, 0);

  // Centred over the owner.
  RECT o, me;
  GetWindowRect(owner ? owner : GetDesktopWindow(), &o);
  GetWindowRect(dlg_, &me);
  const int w = me.right - me.left, h = me.bottom - me.top;
  SetWindowPos(dlg_, nullptr, o.left + (o.right - o.left - w) / 2, o.top + (o.bottom - o.top - h) / 2,
               0, 0, SWP_NOSIZE | SWP_NOZORDER);
  SendMessageW(dlg_, DM_SETDEFID, IDOK, 0);
  SendMessageW(dlg_, WM_NEXTDLGCTL, reinterpret_cast<WPARAM>(ok), TRUE);
}

// The background picture: a band fading from deep blue-green into the window
// colour, the program's icon and its name, behind the white Label4.
void AboutDialog::paintPicture() {
  PAINTSTRUCT ps;
  HDC dc = BeginPaint(dlg_, &ps);
  RECT client;
  GetClientRect(dlg_, &client);
  const int band = scale_.px(kBandHeight);
  const int inset = scale_.px96(5) + 1;  // inside the bevel
  for (int y = inset; y < band; ++y) {
    const int t = MulDiv(y, 255, band);
    SetBkColor(dc, RGB(MulDiv(GetRValue(background_) / 3, t, 255),
                       MulDiv(96, 255 - t, 255) + MulDiv(GetGValue(background_) / 2, t, 255),
                       MulDiv(110, 255 - t, 255) + MulDiv(GetBValue(background_) / 2, t, 255)));
    RECT line = {inset, y, client.right - inset, y + 1};
    ExtTextOutW(dc, 0, 0, ETO_OPAQUE, &line, nullptr, 0, nullptr);
  }
  const int margin = scale_.px96(12);
  const int iconSize = scale_.px96(32);
  if (icon_)
    DrawIconEx(dc, margin, (band - iconSize) / 2 + inset / 2, icon_, iconSize, iconSize, 0,
               nullptr, DI_NORMAL);
  win::Selected font(dc, bandFont_);
  SetBkMode(dc, TRANSPARENT);
  SetTextColor(dc, RGB(255, 255, 255));
  RECT title = {margin * 2 + iconSize, inset, client.right, band};
  DrawTextW(dc, L"QAV 集裝檔", -1, &title, DT_SINGLELINE | DT_VCENTER | DT_NOPREFIX);
  EndPaint(dlg_, &ps);
}

INT_PTR AboutDialog::colour(HDC dc, HWND control) {
  // Only the two labels the raised look leaves to this window ask here.
  if (GetDlgCtrlID(control) == IDC_ABOUT_LABEL4) {
    SetTextColor(dc, RGB(255, 255, 255));
    SetBkMode(dc, TRANSPARENT);
    return reinterpret_cast<INT_PTR>(GetStockObject(NULL_BRUSH));
  }
  SetTextColor(dc, mailColour_);
  SetBkColor(dc, background_);
  return reinterpret_cast<INT_PTR>(backBrush_.get());
}

bool AboutDialog::setCursor(HWND over) {
  // Blue under the pointer, grey anywhere else.
  HWND mail = item(IDC_ABOUT_MAIL);
  const COLORREF wanted = over == mail ? kBlue : kGrey;
  if (wanted != mailColour_) {
    mailColour_ = wanted;
    InvalidateRect(mail, nullptr, TRUE);
  }
  if (over != mail) return false;
  SetCursor(LoadCursorW(nullptr, IDC_HAND));
  return true;
}

void AboutDialog::openMail() {
  const std::u16string link =
      mailtoLink(kMailAddress, u"About_QAV_v" + program().versionText, u"Dear zo7:");
  ShellExecuteW(dlg_, L"open", W(link), nullptr, nullptr, SW_SHOWMINNOACTIVE);
}

}  // namespace

void ShowQAVAbout(HWND owner, COLORREF background) {
  AboutDialog dialog(background);
  DialogBoxParamW(GetModuleHandleW(nullptr), MAKEINTRESOURCEW(IDD_QAVABOUT), owner,
                  AboutDialog::proc, reinterpret_cast<LPARAM>(&dialog));
}

bool GetKeyValue(HKEY root, const std::u16string& keyPath, const std::u16string& valueName,
                 std::u16string& value) {
  value.clear();
  HKEY key;
  // For reading only: full access is refused to every user without
  // administrator rights, and the tool would never be found for them.
  if (RegOpenKeyExW(root, W(keyPath), 0, KEY_QUERY_VALUE, &key) != ERROR_SUCCESS) return false;
  BYTE data[1024];
  DWORD size = sizeof data, type = 0;
  const LSTATUS status = RegQueryValueExW(key, W(valueName), nullptr, &type, data, &size);
  RegCloseKey(key);
  if (status != ERROR_SUCCESS) return false;
  if (!keyValueText(type, data, size, value)) {
    value.clear();
    return false;
  }
  return true;
}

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
  if (!tool.empty() &&
      reinterpret_cast<INT_PTR>(
          ShellExecuteW(owner, L"open", W(tool), nullptr, nullptr, SW_SHOWNORMAL)) > 32)
    return true;
  uBox(owner).MsgBox(u"目前無法提供系統資訊", 0, programTitle());
  return false;
}

}  // namespace qav::app
