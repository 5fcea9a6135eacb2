# Parsing the gtkmm, glibmm, libxml++ and standard headers is most of a translation unit's time,
# so they are parsed once: lumox_core makes the precompiled header and every other library and
# program of the tree reuses it (their compile options are the same; only their own definitions
# differ, and none of those is read by these headers).
set(LUMOX_PRECOMPILED
  <algorithm> <atomic> <cctype> <cerrno> <charconv> <chrono> <climits> <cmath> <cstddef>
  <cstdint> <cstdio> <cstdlib> <cstring> <ctime> <deque> <exception> <fstream> <functional>
  <iosfwd> <iostream> <iterator> <limits> <list> <locale> <map> <memory> <mutex> <new>
  <optional> <set> <sstream> <stdexcept> <string> <string_view> <type_traits> <unordered_map>
  <unordered_set> <utility> <vector>
  <glib.h> <glib/gstdio.h> <libxml/parser.h> <libxml/SAX2.h> <libxml/tree.h> <libxml/xmlerror.h>
  <sigc++/sigc++.h>
  <glibmm/convert.h> <glibmm/dispatcher.h> <glibmm/exception.h> <glibmm/exceptionhandler.h>
  <glibmm/fileutils.h> <glibmm/main.h> <glibmm/markup.h> <glibmm/miscutils.h> <glibmm/refptr.h>
  <glibmm/shell.h> <glibmm/spawn.h> <glibmm/threads.h> <glibmm/timer.h> <glibmm/ustring.h>
  <giomm/error.h> <giomm/file.h> <giomm/init.h> <giomm/networkaddress.h> <giomm/socketclient.h>
  <libxml++/document.h> <libxml++/nodes/element.h> <libxml++/nodes/textnode.h>
  <libxml++/parsers/domparser.h>
  <cairomm/context.h> <cairomm/surface.h> <pango/pango.h>
  <gtk/gtk.h> <gdk/gdkkeysyms.h> <gdkmm/color.h> <gdkmm/dragcontext.h> <gdkmm/pixbuf.h>
  <gtkmm/accelkey.h> <gtkmm/accelmap.h> <gtkmm/actiongroup.h> <gtkmm/box.h> <gtkmm/button.h>
  <gtkmm/checkbutton.h> <gtkmm/clipboard.h> <gtkmm/comboboxtext.h> <gtkmm/dialog.h>
  <gtkmm/drawingarea.h> <gtkmm/entry.h> <gtkmm/enums.h> <gtkmm/filechooserdialog.h>
  <gtkmm/frame.h> <gtkmm/image.h> <gtkmm/imagemenuitem.h> <gtkmm/infobar.h> <gtkmm/label.h>
  <gtkmm/liststore.h> <gtkmm/listviewtext.h> <gtkmm/main.h> <gtkmm/menu.h> <gtkmm/menuitem.h>
  <gtkmm/messagedialog.h> <gtkmm/notebook.h> <gtkmm/paned.h> <gtkmm/rc.h>
  <gtkmm/scrolledwindow.h> <gtkmm/selectiondata.h> <gtkmm/separatortoolitem.h>
  <gtkmm/spinbutton.h> <gtkmm/statusbar.h> <gtkmm/stock.h> <gtkmm/table.h>
  <gtkmm/targetentry.h> <gtkmm/toggletoolbutton.h> <gtkmm/toolbar.h> <gtkmm/toolbutton.h>
  <gtkmm/toolitem.h> <gtkmm/toolitemgroup.h> <gtkmm/toolpalette.h> <gtkmm/treemodelcolumn.h>
  <gtkmm/treeviewcolumn.h> <gtkmm/uimanager.h> <gtkmm/viewport.h> <gtkmm/window.h>)

option(LUMOX_PRECOMPILE "Precompile the library headers" ON)

# lumox_precompile(<target>): the first target makes the header, the others reuse it.
function(lumox_precompile target)
  if(NOT LUMOX_PRECOMPILE)
    return()
  endif()
  get_property(owner GLOBAL PROPERTY LUMOX_PCH_OWNER)
  if(owner)
    target_precompile_headers(${target} REUSE_FROM ${owner})
  else()
    target_precompile_headers(${target} PRIVATE ${LUMOX_PRECOMPILED})
    set_property(GLOBAL PROPERTY LUMOX_PCH_OWNER ${target})
  endif()
endfunction()
