/*
 * Draws an LED element as its input pin plus a lamp picture from the data folder, falling back to
 * a coloured or grey disc when a picture is missing. The colour comes from the element's selection
 * property "color", read in the constructor. It is re-checked on every paint through setupColor,
 * which reloads the lit picture only when the chosen index changes.
 */
#include "editor/LEDVisual.h"

#include <exception>

#include "core/App.h"
#include "core/Helpers.h"

namespace {

// Null when the picture is missing or unreadable.
Cairo::RefPtr<Cairo::ImageSurface> loadPicture(const std::string& name) {
  const std::string path = App::etc_lumox_path + name;
  if (!FileExists(path)) return Cairo::RefPtr<Cairo::ImageSurface>();
  try {
    return Cairo::ImageSurface::create_from_png(path);
  } catch (const std::exception&) {
    return Cairo::RefPtr<Cairo::ImageSurface>();
  }
}

struct Choice {
  int index;
  double r, g, b;
  const char* picture;
};

Choice choose(const std::string& t) {
  // Colour names are matched in English and German; any other text, including an empty one, falls
  // back to index 6.
  if (t == "blue" || t == "blau") return {2, 0, 0, 1, "/led/rled-blue.png"};
  if (t == "green" || t == "gr\u00fcn") return {5, 0, 0.8, 0, "/led/rled-green.png"};
  if (t == "red" || t == "rot") return {0, 1, 0, 0, "/led/rled-red.png"};
  if (t == "purple" || t == "violett" || t == "lila" || t == "pink")
    return {3, 0.8, 0, 1, "/led/rled-purple.png"};
  if (t == "yellow" || t == "gelb") return {1, 1, 1, 0, "/led/rled-yellow.png"};
  if (t == "orange") return {4, 1, 0.5, 0, "/led/rled-orange.png"};
  return {6, 1, 1, 1, "/led/rled-bin.png"};
}

}  // namespace

LEDVisual::LEDVisual(LEDComp* element, CircuitContainerVisual* parent, LEDVisual::Color)
    : CircuitChildVisual(element, parent), component(element) {
  // 7 matches no choice, so the first setupColor always sets the colour and loads a lit picture.
  colorIndex = 7;
  offImage = loadPicture("/led/rled-off.png");
  if (component != nullptr) {
    auto it = component->properties.find("color");
    // colorValue stays null unless the property exists and holds a selection; setupColor then
    // works from an empty name.
    if (it != component->properties.end() && it->second != nullptr &&
        it->second->type == TypedBase::TYPE_SELECTION)
      colorValue = component->properties.get_selection("color");
  }
  setupColor();
}

LEDVisual::~LEDVisual() = default;

LEDComp* LEDVisual::getObj() { return elementAlive() ? component : nullptr; }

CircuitIO* LEDVisual::lampInput() {
  if (!elementAlive()) return nullptr;
  if (CircuitIO* i = component->getInput("i")) return i;
  // An input named i is preferred; otherwise the first input is used, or null when there is none.
  return component->inputs.empty() ? nullptr : component->inputs.front();
}

void LEDVisual::setupColor() {
  const Choice c = choose(colorValue != nullptr ? colorValue->value : std::string());
  if (c.index == colorIndex) return;
  colorIndex = c.index;
  color.set_rgb_p(c.r, c.g, c.b);
  onImage = loadPicture(c.picture);
}

void LEDVisual::innerSize(int& w, int& h, Cairo::RefPtr<Cairo::Context>, int, int, bool) {
  w = 45;
  // The lamp's total height is 50, and the left margin of 13 is the room the pin bar is drawn in.
  h = 50 - top;
  left = 13;
  right = 0;
}

void LEDVisual::updateIOPos() {
  if (CircuitIO* i = lampInput()) {
    i->fromX = i->toX = 0;
    i->fromY = i->toY = 25;
  }
}

CircuitIO* LEDVisual::getInputFromPoint(int x, int y) {
  CircuitIO* i = lampInput();
  if (i == nullptr) return nullptr;
  const long dy = static_cast<long>(i->toY) - top - y;
  // A point hits the pin when it lies at most left pixels right of the pin and within 3 pixels of
  // its height, since dy squared must be at most 9.
  if (static_cast<long>(x) - i->toX <= left && dy * dy <= 9) return i;
  return nullptr;
}

bool LEDVisual::paintSelf(Cairo::RefPtr<Cairo::Context> ctx, int x, int y, bool) {
  if (!ctx || !elementAlive()) return false;
  ctx->save();
  ctx->set_line_width(1);
  if (visual::boolProperty(component, "markedVisible")) {
    ctx->arc(x + (width + left - 5) / 2, y + height / 2, 27, 0, 2 * M_PI);
    ctx->set_source_rgb(1, 0.8, 0.8);
    ctx->stroke();
  }
  if (selected) {
    ctx->rectangle(x, y, width, height);
    ctx->set_source_rgb(0, 0, 0.8);
    ctx->stroke();
  }
  CircuitIO* in = lampInput();
  if (in != nullptr) {
    ctx->rectangle(x + in->toX, y + in->toY - 3, left, 6);
    visual::setPinColour(ctx, in->selected, in->value != 0);
    ctx->fill();
  }
  setupColor();
  const bool lit = in != nullptr && in->value != 0;
  const int px = x + left - 5;
  // A disc is drawn when no picture was painted, or over the dark picture when the lamp is lit but
  // its lit picture is missing.
  bool disc = true;
  if (lit && onImage) {
    ctx->set_source(onImage, px, y);
    ctx->paint();
    disc = false;
  } else if (offImage) {
    ctx->set_source(offImage, px, y);
    ctx->paint();
    disc = lit;
  }
  if (disc) {
    ctx->arc(x + left + (width - left) / 2 - 2, y + height / 2 - 1, 16, 0, 2 * M_PI);
    if (lit)
      ctx->set_source_rgb(color.get_red_p(), color.get_green_p(), color.get_blue_p());
    else
      ctx->set_source_rgb(0.3, 0.3, 0.3);
    ctx->fill();
  }
  ctx->restore();
  return true;
}
