// WindowBase: the one way the windows of qav and Start are built. It binds the
// object to its window (lpCreateParams of a created window, the WM_INITDIALOG
// parameter of a dialog), hands each message to one handler, keeps C++
// exceptions out of the system's frames, and gives every window the same
// control helpers, its DPI scale and the programs' text font, and one
// subclassing path (SetWindowSubclass) for the controls it watches.
//
//   class AboutDialog : public win::WindowBase {
//     bool onInit() override;                     // WM_CREATE / WM_INITDIALOG
//     void onCommand(int id, int code, HWND) override;
//     void onPaint(HDC dc) override;              // after paintsItself()
//     bool onMessage(UINT, WPARAM, LPARAM, LRESULT&) override;  // the rest
//   };
//   AboutDialog box;  box.runDialog(instance, IDD_QAVABOUT, owner);
//
// The stub does not use it: it would pull the common controls into the
// stub's imports and exception support into its fixed size.
#pragma once
#include <windows.h>

#include <string>

#include "window_win.h"

namespace qav::win {

// Where a window is made, in pixels.
struct Placement {
  int x = CW_USEDEFAULT, y = CW_USEDEFAULT, width = 0, height = 0;
};

class WindowBase {
 public:
  WindowBase(const WindowBase&) = delete;
  WindowBase& operator=(const WindowBase&) = delete;

  HWND hwnd() const { return wnd_; }

  // ---- making the window ----------------------------------------------------

  // Registers a window class whose procedure binds to WindowBase objects.
  static void registerClass(HINSTANCE instance, const wchar_t* className, HICON icon = nullptr,
                            HICON smallIcon = nullptr, const wchar_t* menu = nullptr);
  // Creates a window of such a class, bound to this object. nullptr when it
  // could not be made (or onInit refused).
  HWND createWindow(HINSTANCE instance, const wchar_t* className, const std::u16string& text,
                    DWORD style, DWORD exStyle = 0, HWND parent = nullptr,
                    HMENU menuOrId = nullptr, Placement at = {});
  // Runs a dialog template modally, bound to this object; EndDialog's result,
  // or -1 / 0 as DialogBoxParam gives them when it could not be made.
  INT_PTR runDialog(HINSTANCE instance, int templateId, HWND owner);
  bool isDialog() const { return dialog_; }

 protected:
  WindowBase() = default;
  virtual ~WindowBase();

  // ---- hooks: one per message -----------------------------------------------

  // WM_CREATE / WM_INITDIALOG. A window: false fails the creation. A dialog:
  // true lets the dialog manager give the first control the focus.
  virtual bool onInit() { return true; }
  // WM_COMMAND.
  virtual void onCommand(int /*id*/, int /*code*/, HWND /*control*/) {}
  // WM_PAINT, between BeginPaint and EndPaint, for windows that paintsItself().
  virtual void onPaint(HDC /*dc*/) {}
  // WM_CTLCOLOR*: the brush for the control's background, with the DC's
  // colours set; nullptr leaves the control to the system's colours.
  virtual HBRUSH onCtlColor(UINT /*msg*/, HDC /*dc*/, HWND /*control*/) { return nullptr; }
  // WM_ERASEBKGND: true when the background was painted here.
  virtual bool onEraseBackground(HDC /*dc*/) { return false; }
  // WM_SETCURSOR: true when the pointer was set here.
  virtual bool onSetCursor(HWND /*over*/) { return false; }
  // WM_DRAWITEM of an owner-drawn control: true when it was drawn here.
  virtual bool onDrawItem(const DRAWITEMSTRUCT& /*item*/) { return false; }
  // WM_SIZE, with the client area's new size. False leaves it to the system.
  virtual bool onSize(int /*width*/, int /*height*/) { return false; }
  // WM_TIMER of a timer set without a procedure.
  virtual void onTimer(UINT_PTR /*id*/) {}
  // WM_DPICHANGED, after scale() and uiFont() follow the new DPI. False
  // leaves the message to the system.
  virtual bool onDpiChanged(const RECT* /*suggested*/) { return false; }
  // WM_CLOSE: true when the window decided here (it may stay open); false
  // lets the system close it.
  virtual bool onClose() { return false; }
  // WM_DESTROY; the message then goes on to the default procedure.
  virtual void onDestroy() {}
  // Any other message: true when handled, with its result. For a dialog the
  // result is the message's (the base puts it where the dialog manager reads it).
  virtual bool onMessage(UINT /*msg*/, WPARAM /*wp*/, LPARAM /*lp*/, LRESULT& /*result*/) {
    return false;
  }
  // A message of a control given to subclass(): true when handled, with its
  // result; otherwise the control's own procedure runs.
  virtual bool onControlMessage(HWND /*control*/, UINT /*msg*/, WPARAM /*wp*/, LPARAM /*lp*/,
                                LRESULT& /*result*/) {
    return false;
  }

  // Inside onControlMessage: what the control itself answers.
  static LRESULT controlDefault(HWND control, UINT msg, WPARAM wp, LPARAM lp);

  // WM_PAINT goes to onPaint from now on.
  void paintsItself() { ownPaint_ = true; }
  // Watches a control's messages through onControlMessage (SetWindowSubclass;
  // removed when the control is destroyed).
  bool subclass(HWND control);

  // ---- controls ---------------------------------------------------------------

  HWND item(int id) const { return GetDlgItem(wnd_, id); }
  std::u16string itemText(int id) const { return windowText(item(id)); }
  // Only when it differs: no flicker, no change notification for nothing.
  void setItemText(int id, const std::u16string& text) const { setWindowText(item(id), text); }
  void enable(int id, bool on) const;
  void check(int id, bool on) const;
  bool checked(int id) const;
  void show(int id, bool visible) const;
  // A child window with the given class, id and style (WS_CHILD added), in the
  // window's text font.
  HWND addControl(const wchar_t* className, int id, const std::u16string& text, DWORD style);

  // Shows the owner's class icons (large and small) as this window's own;
  // returns the owner, nullptr when there is none.
  HWND takeOwnerIcons() const;

  // ---- DPI and font -------------------------------------------------------------

  // Twips and 96-DPI pixels at this window's DPI (read when it is made, and
  // followed on WM_DPICHANGED).
  const Scale& scale() const { return scale_; }
  // The programs' text font, 12 pixels at 96 DPI scaled to the window; owned
  // by the window, made again when its DPI changes.
  HFONT uiFont();

  // The result a dialog's message gives, for a handler that must set it
  // while returning another value (as WM_SETCURSOR's TRUE).
  void setDialogResult(LRESULT result) const;

 private:
  static LRESULT CALLBACK windowProc(HWND wnd, UINT msg, WPARAM wp, LPARAM lp);
  static INT_PTR CALLBACK dialogProc(HWND dlg, UINT msg, WPARAM wp, LPARAM lp);
  static LRESULT CALLBACK controlProc(HWND control, UINT msg, WPARAM wp, LPARAM lp, UINT_PTR,
                                      DWORD_PTR self);
  void bind(HWND wnd);
  bool dispatch(UINT msg, WPARAM wp, LPARAM lp, LRESULT& result);
  bool dispatchGuarded(UINT msg, WPARAM wp, LPARAM lp, LRESULT& result);

  HWND wnd_ = nullptr;
  bool dialog_ = false;
  bool ownPaint_ = false;
  Scale scale_;
  ScopedFont uiFont_;
};

}  // namespace qav::win
