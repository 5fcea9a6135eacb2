// The dialog that lists the circuits crash recovery would restore and asks whether to.
#pragma once

#include <string>
#include <utility>
#include <vector>

#include <gtkmm/dialog.h>

class RecoverDlg : public Gtk::Dialog {
 public:
  // Pairs of snapshot (may be empty) and the copy to make.
  explicit RecoverDlg(std::vector<std::pair<std::string, std::string>>& list);
  ~RecoverDlg() override;

  // True when answered with "Wiederherstellen".
  bool run();
};
