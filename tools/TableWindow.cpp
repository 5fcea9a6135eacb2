/*
 * Shows the truth table of a circuit element. The columns are its input bits, one blank column,
 * then its output bits. The columns are rebuilt only when the element's pin names change. fillRows
 * applies each input combination, updates the element, reads its outputs into a row, and finally
 * restores the inputs it found. The static filling flag makes every table window's updateAll
 * return at once while rows are being simulated.
 */
#include "tools/TableWindow.h"

#include <gtkmm/stock.h>
#include <gtkmm/toolbutton.h>
#include <gtkmm/treeviewcolumn.h>

#include "model/CircuitChild.h"

namespace {

// Titles of a pin's bit columns, highest bit first.
void appendBitTitles(const CircuitIO& pin, std::vector<std::string>& titles) {
  // Width 1 or less gives one column under the plain name.
  if (pin.width <= 1) {
    titles.push_back(pin.name);
    return;
  }
  for (int bit = pin.width - 1; bit >= 0; --bit)
    titles.push_back(pin.name + " " + std::to_string(bit));
}

template <typename Pin>
void appendGroupTitles(const std::vector<Pin*>& pins, std::vector<std::string>& titles) {
  // Pins are taken from last to first, so the last pin is the leftmost column.
  for (auto it = pins.rbegin(); it != pins.rend(); ++it) appendBitTitles(**it, titles);
}

// The bits of the pins in column order: last pin first, highest bit first. Read from the pins
// themselves, so that more than 32 output bits are shown as well.
template <typename Pin>
void appendGroupBits(const std::vector<Pin*>& pins, std::vector<bool>& bits) {
  // Bits come in the same order as appendGroupTitles gives the titles, so bit j belongs to output
  // column j.
  for (auto it = pins.rbegin(); it != pins.rend(); ++it) {
    const CircuitIO& pin = **it;
    for (int bit = pin.width - 1; bit >= 0; --bit)
      bits.push_back(bit < 16 && ((pin.value >> bit) & 1u) != 0);
  }
}

}  // namespace

// Shared by all table windows, so a refresh caused by one window's simulation is ignored by every
// one of them.
bool TableWindow::filling = false;

TableWindow::TableWindow(CircuitTab& tab, CircuitChild* child)
    : Updatable(tab, child, SUBWINDOW_TABLE),
      columnRecord(nullptr),
      listView(nullptr),
      box(false, 0) {
  set_default_size(300, 200);

  Gtk::ToolButton* refresh = Gtk::manage(new Gtk::ToolButton(Gtk::Stock::REFRESH));
  refresh->signal_clicked().connect(sigc::mem_fun(*this, &TableWindow::updateAll));
  toolbar.append(*refresh);
  box.pack_start(toolbar, Gtk::PACK_SHRINK, 0);

  notice.set_line_wrap(true);
  notice.set_padding(6, 6);
  box.pack_start(notice, Gtk::PACK_SHRINK, 0);

  listView = Gtk::manage(new Gtk::ListViewText(1, false, Gtk::SELECTION_SINGLE));
  scroller.add(*listView);
  box.pack_start(scroller, Gtk::PACK_EXPAND_WIDGET, 0);
  add(box);
  show_all_children();
  notice.hide();
}

TableWindow::~TableWindow() { clear(); }

// Deletes the column record and the model columns. The view columns are owned by listView through
// Gtk::manage.
void TableWindow::clear() {
  delete columnRecord;
  columnRecord = nullptr;
  while (!columns.empty()) {
    delete columns.back();
    columns.pop_back();
  }
}

// For example, inputs a, b and output x give "|b|a||x". The double bar separates inputs from
// outputs.
std::string TableWindow::pinSignature(CircuitChild& element) {
  std::string text;
  for (auto it = element.inputs.rbegin(); it != element.inputs.rend(); ++it)
    text += "|" + (*it)->getNameEx();
  text += "|";
  for (auto it = element.outputs.rbegin(); it != element.outputs.rend(); ++it)
    text += "|" + (*it)->getNameEx();
  return text;
}

void TableWindow::updateAll() {
  if (filling) return;
  set_title("Lumox Wertetabelle: " + child->getNameRecursive(true));

  const std::string current = pinSignature(*child);
  // Rebuilding only on a change keeps the view's columns across plain refreshes.
  if (current != signature) {
    signature = current;
    rebuildColumns();
  }
  // The rows are emptied before the checks, so a notice stands over an empty table.
  store->clear();

  // In step mode a run only queues the element, so the rows would show old outputs as if they
  // were the table; a run of our own would drain the step queue.
  if (CircuitChild::simtyp != 0) {
    showNotice("Wertetabellen können nur mit der Normal-Simulation erstellt werden.");
    return;
  }
  if (child->getInputPinCount() > maxInputBits) {
    showNotice(
        "Für Komponenten mit mehr als 10 Pins am Eingang wird keine Wertetabelle angezeigt. Das "
        "wäre eine riesige Tabelle!");
    return;
  }
  notice.hide();
  fillRows();
}

void TableWindow::showNotice(const std::string& text) {
  notice.set_text(text);
  notice.show();
}

void TableWindow::rebuildColumns() {
  // The view lets go of its columns and model before clear deletes the column objects the store
  // was built from.
  listView->remove_all_columns();
  listView->unset_model();
  clear();
  columnRecord = new Gtk::TreeModelColumnRecord();

  std::vector<std::string> titles;
  appendGroupTitles(child->inputs, titles);
  // The blank separator column is never written by fillRows, so it stays empty.
  titles.push_back("");
  appendGroupTitles(child->outputs, titles);

  for (const std::string& title : titles) {
    auto* column = new Gtk::TreeModelColumn<std::string>();
    columnRecord->add(*column);
    Gtk::TreeViewColumn* viewColumn = Gtk::manage(new Gtk::TreeViewColumn(title, *column));
    viewColumn->set_expand(true);
    listView->append_column(*viewColumn);
    columns.push_back(column);
  }
  store = Gtk::ListStore::create(*columnRecord);
  listView->set_model(store);
}

void TableWindow::fillRows() {
  filling = true;
  const int n = child->getInputPinCount();
  const unsigned int saved = child->getInputValue();
  // For example, n = 3 gives 8 rows, v = 0 to 7.
  const unsigned int combinations = 1u << n;
  std::vector<bool> outBits;
  for (unsigned int v = 0; v < combinations; ++v) {
    Gtk::TreeModel::Row row = *store->append();
    child->setInputValue(v);
    child->update();
    // Input column i shows bit n−1−i of v, so the highest bit is leftmost. For example, with n =
    // 3, v = 6 gives 1 1 0.
    for (int i = 0; i < n; ++i)
      row.set_value(*columns[i], std::string(((v >> (n - 1 - i)) & 1u) ? "1" : "0"));
    outBits.clear();
    appendGroupBits(child->outputs, outBits);
    // Output columns start at n + 1, past the separator. The bound on columns.size() drops any
    // bits that have no column.
    for (std::size_t j = 0; j < outBits.size() && n + 1 + j < columns.size(); ++j)
      row.set_value(*columns[n + 1 + j], std::string(outBits[j] ? "1" : "0"));
  }
  // Restores the inputs and the state from before the table was filled.
  child->setInputValue(saved);
  child->update();
  filling = false;
}
