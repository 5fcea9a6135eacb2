/*
 * Builds the tool window as a top-level window and stores its kind and element.
 */
#include "editor/TabSubwindow.h"

TabSubwindow::TabSubwindow(CircuitChild* child, SUBWINDOW_TYPE type)
    : Gtk::Window(Gtk::WINDOW_TOPLEVEL), type(type), child(child) {}

TabSubwindow::~TabSubwindow() = default;
