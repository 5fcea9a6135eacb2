/*
 * Holds one installed factory in a static pointer; installing again replaces it.
 */
#include "editor/SubwindowFactory.h"

SubwindowFactory* SubwindowFactory::installed = nullptr;

SubwindowFactory::~SubwindowFactory() = default;

SubwindowFactory* SubwindowFactory::get() { return installed; }

void SubwindowFactory::install(SubwindowFactory* factory) { installed = factory; }
