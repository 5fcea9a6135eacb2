/*
 * Replaces Xlib's error handler with one that drops two kinds of X error and forwards the rest. A
 * BadWindow or BadDrawable about an id that GDK does not know as one of its windows, and a
 * BadMatch from one of a few read-only requests, are logged and ignored. Any other error goes to
 * the handler that was installed before, or is ignored if there was none.
 */
#include "shell/XErrorGuard.h"

#include <X11/Xlib.h>
#include <X11/Xproto.h>
#include <gdk/gdkx.h>

#include <iostream>

namespace {

XErrorHandler previousHandler = nullptr;

// Requests that only read state: failing, they changed nothing.
bool isQuery(unsigned char request) {
  switch (request) {
    case X_GetWindowAttributes:
    case X_GetGeometry:
    case X_QueryTree:
    case X_GetProperty:
    case X_ListProperties:
    case X_QueryPointer:
    case X_TranslateCoords:
    case X_GetImage:
      return true;
    default:
      return false;
  }
}

// True only when GDK has a window for that id on its own wrapper of this display; a display GDK
// did not open counts every window as foreign.
bool isOwnWindow(Display* display, XID id) {
  GdkDisplay* gdk = gdk_x11_lookup_xdisplay(display);
  return gdk != nullptr && gdk_window_lookup_for_display(gdk, id) != nullptr;
}

int onXError(Display* display, XErrorEvent* error) {
  const bool foreignWindow = (error->error_code == BadWindow || error->error_code == BadDrawable) &&
                             !isOwnWindow(display, error->resourceid);
  const bool failedQuery = error->error_code == BadMatch && isQuery(error->request_code);
  if (foreignWindow || failedQuery) {
    // No request may be made from here; the error text is read from Xlib's own tables.
    char text[128] = "";
    XGetErrorText(display, error->error_code, text, sizeof text);
    std::cerr << "X-Fehler übergangen ("
              << (foreignWindow ? "Fenster eines anderen Programms" : "fehlgeschlagene Abfrage")
              << "): " << text << " (Anfrage " << static_cast<int>(error->request_code) << ")"
              << std::endl;
    return 0;
  }
  return previousHandler != nullptr ? previousHandler(display, error) : 0;
}

}  // namespace

void XErrorGuard::install() {
  XErrorHandler old = XSetErrorHandler(&onXError);
  // A repeated install gets onXError back from XSetErrorHandler, and storing that would make
  // onXError forward to itself for ever, so the first handler it replaced is kept.
  if (old != &onXError) previousHandler = old;
}
