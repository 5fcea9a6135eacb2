// Keeps an X error about a window of another program from ending the program. Such a window
// may vanish at any moment, also under the pointer while the toolkit queries it; the error is
// logged to the error stream. Every other X error goes on to the handler installed before,
// the toolkit's, which ends the program as it always did.
#pragma once

class XErrorGuard {
 public:
  XErrorGuard() = delete;

  // Installs the handler over the toolkit's; call once the toolkit has opened its display.
  static void install();
};
