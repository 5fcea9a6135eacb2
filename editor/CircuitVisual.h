// Layout, painting and hit tests of elements on the canvas: the generic box, the circuit
// visuals and the visual factory. The faces of single components derive from the base here.
#pragma once

#include <cstdint>
#include <list>
#include <map>
#include <string>
#include <utility>
#include <vector>

#include <cairomm/context.h>
#include <sigc++/sigc++.h>

#include "model/CircuitChild.h"
#include "model/CircuitContainer.h"
#include "model/CircuitIO.h"
#include "model/EditableCircuit.h"

class CircuitWidget;
class CircuitContainerVisual;

// Hit areas of a box; they combine as bit flags.
enum AREA_TYPE {
  AREA_NONE = 0,
  AREA_INNER = 1,
  AREA_TITLE = 2,
  AREA_INPUTS = 4,
  AREA_OUTPUTS = 8,
};

class CircuitChildVisual {
 public:
  CircuitChildVisual(CircuitChild* element, CircuitContainerVisual* parent);
  virtual ~CircuitChildVisual();
  CircuitChildVisual(const CircuitChildVisual&) = delete;
  CircuitChildVisual& operator=(const CircuitChildVisual&) = delete;

  virtual void on_inner_click(int x, int y, CircuitWidget* widget);
  virtual CircuitChild* getObj();
  virtual void updateSize(Cairo::RefPtr<Cairo::Context> ctx, int x, int y, bool all);
  virtual void innerSize(int& w, int& h, Cairo::RefPtr<Cairo::Context> ctx, int x, int y, bool all);
  virtual bool paintSelf(Cairo::RefPtr<Cairo::Context> ctx, int x, int y, bool);
  virtual bool paintAll(Cairo::RefPtr<Cairo::Context> ctx, int x, int y, bool wires);
  virtual bool paintIOText(Cairo::RefPtr<Cairo::Context> ctx, int x, int y);
  virtual CircuitIO* getInputFromPoint(int x, int y);
  virtual CircuitIO* getOutputFromPoint(int x, int y);
  virtual void updateIOPos();

  void setPos(int x, int y);
  int getPosX();
  int getPosY();
  CircuitChild* getParentObj();

  void parentToComponent(int x, int y, int& ox, int& oy);
  void componentToArea(int area, int x, int y, int& ox, int& oy);
  int areaOnComponent(int x, int y);

  // False once the element is destroyed; such a visual draws and answers nothing, and its
  // parent visual drops it before it reads it again.
  bool elementAlive() const;

  CircuitContainerVisual* parent;
  CircuitChild* obj;
  int top = 15;
  int spacing = 15;
  int left = 20;
  int right = 20;
  int padW = 20;
  int padH = 10;
  bool selected = false;
  std::map<CircuitChild*, CircuitChildVisual*> childVisuals;
  sigc::signal<void, int, int> signal_size_changed;
  int width = 40;
  int height = 35;
  int absX = 0;
  int absY = 0;
  int minX = 0;
  int minY = 0;

 protected:
  friend class DisplayLayout;
  // Stores the size and emits the size signal when either value changed.
  void setSize(int w, int h);
  // Steps of the box layout before the size step: margins, inner size, the box size (boxW, boxH)
  // with the input strip's base width and the title measured at titleSize. Faces may widen
  // the box before they store it, so that the size signal fires once.
  void layoutBox(const Cairo::RefPtr<Cairo::Context>& ctx, int x, int y, bool all, int inputBase,
                 double titleSize, int& boxW, int& boxH);
  // Paints the pin stubs of the box (both sides).
  void paintStubs(const Cairo::RefPtr<Cairo::Context>& ctx, int x, int y);
  // Wires from the own input pins (pass A); false when a far visual was missing.
  bool paintInputWires(const Cairo::RefPtr<Cairo::Context>& ctx, int x, int y);

 private:
  // Cut when the element's signals die with it.
  sigc::connection elementWatch;
};

class CircuitContainerVisual : public CircuitChildVisual {
 public:
  CircuitContainerVisual(CircuitContainer* container, CircuitContainerVisual* parent);
  ~CircuitContainerVisual() override;

  CircuitContainer* getObj() override;
  void innerSize(int& w, int& h, Cairo::RefPtr<Cairo::Context> ctx, int x, int y, bool all) override;
  bool paintAll(Cairo::RefPtr<Cairo::Context> ctx, int x, int y, bool wires) override;

  CircuitChildVisual* adjoinVisual(CircuitChild* child, bool& created);
  CircuitChildVisual* getVisualFromPoint(int x1, int y1, int x2, int y2, int& area,
                                         std::list<CircuitChildVisual*>* band);
  // Deletes the child visuals whose elements are gone; signal_child_dropped tells each one
  // just before it is deleted, so that nobody keeps it selected.
  void dropStaleVisuals();
  // The visual of a child, null when it has none (or its element is gone).
  CircuitChildVisual* findVisual(CircuitChild* child);
  // The own output whose wires end at the point (box coordinates): in the dot that ends them,
  // in the inner area just left of the output strip. Null elsewhere.
  CircuitIO* getOutputEndFromPoint(int x, int y);

  CircuitContainer* container;
  sigc::signal<void, CircuitChildVisual*> signal_child_dropped;

 private:
  void dropVisual(std::map<CircuitChild*, CircuitChildVisual*>::iterator it);
  // Wires from the children's output pins (pass B); false when a far visual was missing.
  bool paintChildWires(const Cairo::RefPtr<Cairo::Context>& ctx);
};

class ToplevelCircuitVisual : public CircuitContainerVisual {
 public:
  explicit ToplevelCircuitVisual(EditableCircuit* circuit);
  ~ToplevelCircuitVisual() override;

  EditableCircuit* getObj() override;
  void updateSize(Cairo::RefPtr<Cairo::Context> ctx, int x, int y, bool all) override;
  bool paintSelf(Cairo::RefPtr<Cairo::Context> ctx, int x, int y, bool) override;

  EditableCircuit* circuit;
};

// Drawing helpers shared by the element faces.
namespace visual {

// The farthest distance from the origin and the largest extent, in canvas units, that layout
// and painting use. A file may place elements anywhere an int reaches; held within this bound,
// positions and sizes add up without overflow and the canvas stays a size that can be shown.
constexpr int kCanvasLimit = 1000000;
// v held within -kCanvasLimit .. kCanvasLimit.
int bounded(int64_t v);

// The three pin colours: selected blue, bit 1 red, bit 0 dark grey.
void setPinColour(const Cairo::RefPtr<Cairo::Context>& ctx, bool selected, bool one);
// Bit i of the pin's value; false for bits beyond the stored 16.
bool pinBit(const CircuitIO* pin, unsigned int i);
// The element's bool property, false when it has none of that type.
bool boolProperty(CircuitChild* element, const std::string& name);
// The widget's re-layout and redraw, and its report that pin values changed; nothing for null.
void widgetUpdate(CircuitWidget* widget);
void widgetValuesChanged(CircuitWidget* widget);
// Centre of pin row k.
int pinRow(const CircuitChildVisual& v, int k);

// One wire of a bus bit from (sx, sy) to (ex, ey) in the chosen style. Wide integer types so
// that far-flung coordinates cannot overflow.
struct WireEnds {
  int64_t sx, sy, ex, ey;
};
enum class WirePass { fromOwnInput, fromChild };
struct WireShape {
  WirePass pass = WirePass::fromChild;
  bool targetIsNode = false;
  bool sourceIsNode = false;
  bool selfLoop = false;
  int64_t loopTop = 0;     // C.absY
  int64_t loopBottom = 0;  // C.absY + C.height
  int64_t loopMid = 0;     // C.absY + (C.height - C.top) / 2
};
// The points of one bit's wire: the corners of a line (curve false), or start, both control
// points and end of a Bezier curve (curve true). ys/ye are the bit's rows at both ends, the
// other numbers those of the whole pin.
struct WirePoints {
  bool curve = false;
  std::vector<std::pair<double, double>> points;
};
WirePoints wireGeometry(int style, const WireEnds& e, int64_t ys, int64_t ye, const WireShape& shape);
// Adds that wire as a path.
void wirePath(const Cairo::RefPtr<Cairo::Context>& ctx, int style, const WireEnds& e, int64_t ys,
              int64_t ye, const WireShape& shape);

}  // namespace visual
