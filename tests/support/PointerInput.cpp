/*
 * Turns a point in a widget's own coordinates into a pixel of the X root window and sends fake
 * motion, button and key events on GDK's own X connection. Clicks and moves end in the
 * five-argument ClickAt, which gets its pixel from ScreenPoint; WindowCovers uses the same pixel
 * for a comparison. SendCloseBox sends a client message instead of fake input. Requests are
 * flushed but not waited for, so the main loop must run before a widget sees the events.
 */
#include "PointerInput.h"

#include <X11/Xlib.h>
#include <X11/extensions/XTest.h>
#include <gdk/x11/gdkx.h>

#include <cmath>
#include <stdexcept>
#include <vector>

void ClickAt(Gtk::Widget& Widget, double X, double Y) {
  ClickAt(Widget, X, Y, 1, 1);
}

void MoveTo(Gtk::Widget& Widget, double X, double Y) {
  // With no clicks the button loop is skipped and only the motion event remains.
  ClickAt(Widget, X, Y, 1, 0);
}

namespace {

::Display* XDisplayOf(Gtk::Widget& Widget) {
  GdkDisplay* Gdk = gtk_widget_get_display(Widget.gobj());
  if (!GDK_IS_X11_DISPLAY(Gdk)) throw std::runtime_error("not an X11 display");
  return gdk_x11_display_get_xdisplay(Gdk);
}

// The point (X, Y) of Widget in the screen's coordinates.
void ScreenPoint(Gtk::Widget& Widget, double X, double Y, int& RootX, int& RootY) {
  ::Display* XDisplay = XDisplayOf(Widget);
  GtkNative* Native = gtk_widget_get_native(Widget.gobj());
  if (!Native) throw std::runtime_error("widget not in a window");
  graphene_point_t In = GRAPHENE_POINT_INIT(static_cast<float>(X), static_cast<float>(Y));
  graphene_point_t Out;
  if (!gtk_widget_compute_point(Widget.gobj(), GTK_WIDGET(Native), &In, &Out))
    throw std::runtime_error("point not mappable");
  double SurfaceX = 0, SurfaceY = 0;
  gtk_native_get_surface_transform(Native, &SurfaceX, &SurfaceY);
  GdkSurface* Surface = gtk_native_get_surface(Native);
  // GTK counts in logical units and X in device pixels, so point and surface offset are added,
  // then scaled, then rounded: Out.x 10.5 with SurfaceX 12 at Scale 2 gives pixel 45.
  const int Scale = gdk_surface_get_scale_factor(Surface);
  ::Window Child;
  XTranslateCoordinates(XDisplay, gdk_x11_surface_get_xid(Surface), DefaultRootWindow(XDisplay),
                        static_cast<int>(std::lround((Out.x + SurfaceX) * Scale)),
                        static_cast<int>(std::lround((Out.y + SurfaceY) * Scale)), &RootX, &RootY,
                        &Child);
}

}  // namespace

void ClickAt(Gtk::Widget& Widget, double X, double Y, unsigned Button, int Clicks) {
  ::Display* XDisplay = XDisplayOf(Widget);
  int RootX = 0, RootY = 0;
  ScreenPoint(Widget, X, Y, RootX, RootY);
  // Button events carry no position and act where the pointer is, so the motion goes first. Screen
  // -1 is the one the pointer is on; CurrentTime is 0 and stands in the delay argument, so the
  // server adds no pause.
  XTestFakeMotionEvent(XDisplay, -1, RootX, RootY, CurrentTime);
  for (int I = 0; I < Clicks; ++I) {
    XTestFakeButtonEvent(XDisplay, Button, True, CurrentTime);
    XTestFakeButtonEvent(XDisplay, Button, False, CurrentTime);
  }
  XFlush(XDisplay);
}

namespace {

// The keys of KeySyms on XDisplay; throws when one has none.
std::vector<KeyCode> KeyCodes(::Display* XDisplay, std::initializer_list<unsigned long> KeySyms) {
  std::vector<KeyCode> Codes;
  for (unsigned long Sym : KeySyms) {
    // Gives the key alone, without the modifiers its symbol needs: XK_A and XK_a give the same
    // key, so a capital needs Shift in the list too.
    const KeyCode Code = XKeysymToKeycode(XDisplay, Sym);
    if (!Code) throw std::runtime_error("no key for a key symbol");
    Codes.push_back(Code);
  }
  return Codes;
}

}  // namespace

void PressKeys(Gtk::Widget& Widget, std::initializer_list<unsigned long> KeySyms) {
  GdkDisplay* Gdk = gtk_widget_get_display(Widget.gobj());
  if (!GDK_IS_X11_DISPLAY(Gdk)) throw std::runtime_error("not an X11 display");
  ::Display* XDisplay = gdk_x11_display_get_xdisplay(Gdk);
  // All codes are looked up before the first press, so a missing key throws with none left held
  // down.
  const std::vector<KeyCode> Codes = KeyCodes(XDisplay, KeySyms);
  for (KeyCode Code : Codes) XTestFakeKeyEvent(XDisplay, Code, True, CurrentTime);
  for (auto It = Codes.rbegin(); It != Codes.rend(); ++It)
    XTestFakeKeyEvent(XDisplay, *It, False, CurrentTime);
  XFlush(XDisplay);
}

void ClickWithKeysHeld(Gtk::Widget& Widget, double X, double Y,
                       std::initializer_list<unsigned long> KeySyms) {
  ::Display* XDisplay = gdk_x11_display_get_xdisplay(gtk_widget_get_display(Widget.gobj()));
  const std::vector<KeyCode> Codes = KeyCodes(XDisplay, KeySyms);
  for (KeyCode Code : Codes) XTestFakeKeyEvent(XDisplay, Code, True, CurrentTime);
  ClickAt(Widget, X, Y);
  for (auto It = Codes.rbegin(); It != Codes.rend(); ++It)
    XTestFakeKeyEvent(XDisplay, *It, False, CurrentTime);
  XFlush(XDisplay);
}

bool WindowCovers(Gtk::Widget& InWindow, Gtk::Widget& Widget, double X, double Y) {
  ::Display* XDisplay = XDisplayOf(InWindow);
  GtkNative* Native = gtk_widget_get_native(InWindow.gobj());
  if (!Native) throw std::runtime_error("widget not in a window");
  const ::Window Xid = gdk_x11_surface_get_xid(gtk_native_get_surface(Native));
  ::Window Root, Child;
  int Left = 0, Top = 0;
  unsigned Width = 0, Height = 0, Border = 0, Depth = 0;
  if (!XGetGeometry(XDisplay, Xid, &Root, &Left, &Top, &Width, &Height, &Border, &Depth))
    throw std::runtime_error("window has no geometry");
  // XGetGeometry answers a position relative to the parent, which may be a window manager's frame;
  // translating the window's origin gives root coordinates, as ScreenPoint does.
  XTranslateCoordinates(XDisplay, Xid, Root, 0, 0, &Left, &Top, &Child);
  int PointX = 0, PointY = 0;
  ScreenPoint(Widget, X, Y, PointX, PointY);
  // The right and bottom edges lie outside: Left 100 with Width 50 covers 100 to 149. The casts
  // keep the sums signed; in an unsigned comparison a negative PointX would turn into a huge
  // number.
  return PointX >= Left && PointY >= Top && PointX < Left + static_cast<int>(Width) &&
         PointY < Top + static_cast<int>(Height);
}

void SendCloseBox(Gtk::Window& Window) {
  GdkSurface* Surface = Window.get_surface()->gobj();
  ::Display* X = gdk_x11_display_get_xdisplay(gdk_surface_get_display(Surface));
  const ::Window Xid = gdk_x11_surface_get_xid(Surface);
  XEvent E{};
  E.xclient.type = ClientMessage;
  E.xclient.window = Xid;
  E.xclient.message_type = XInternAtom(X, "WM_PROTOCOLS", False);
  E.xclient.format = 32;
  E.xclient.data.l[0] = static_cast<long>(XInternAtom(X, "WM_DELETE_WINDOW", False));
  E.xclient.data.l[1] = CurrentTime;
  // With an empty event mask the X server delivers the event to the client that created the
  // window, which is this process.
  XSendEvent(X, Xid, False, NoEventMask, &E);
  XFlush(X);
}
