/*
 * Keeps one attached host in a static pointer, handed out only while App::pWindow is set.
 */
#include "editor/TabHost.h"

#include "core/App.h"

TabHost* TabHost::registered = nullptr;

TabHost::~TabHost() = default;

TabHost* TabHost::get() { return App::pWindow ? registered : nullptr; }

void TabHost::attach(TabHost* host) { registered = host; }

// A host that is no longer registered cannot clear the registration of its successor.
void TabHost::detach(TabHost* host) {
  if (registered == host) registered = nullptr;
}
