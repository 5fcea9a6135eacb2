// Faces of the displays: the hexadecimal digit, the direct seven-segment digit and the letter.
#pragma once

#include "editor/CircuitVisual.h"
#include "model/DisplayComponents.h"

// The layout the three displays share: the box widened by a face digitWidth wide and twice as high.
class DisplayLayout {
 public:
  static void update(CircuitChildVisual& v, const Cairo::RefPtr<Cairo::Context>& ctx, int x, int y,
                     int digitWidth);
  // Seven segments, lit as the flags say: top, middle, bottom, upper left, lower left, upper
  // right, lower right.
  static void paintSegments(const Cairo::RefPtr<Cairo::Context>& ctx, int fx, int fy, int digitWidth,
                            const bool lit[7]);
};

class DigitalZifferVisual : public CircuitChildVisual {
 public:
  DigitalZifferVisual(DigitalZiffer* element, CircuitContainerVisual* parent);
  ~DigitalZifferVisual() override;

  DigitalZiffer* getObj() override;
  void updateSize(Cairo::RefPtr<Cairo::Context> ctx, int x, int y, bool all) override;
  bool paintSelf(Cairo::RefPtr<Cairo::Context> ctx, int x, int y, bool) override;

  int digitWidth = 30;
  DigitalZiffer* component;
};

class LetterVisual : public CircuitChildVisual {
 public:
  LetterVisual(LetterComponent* element, CircuitContainerVisual* parent);
  ~LetterVisual() override;

  LetterComponent* getObj() override;
  void updateSize(Cairo::RefPtr<Cairo::Context> ctx, int x, int y, bool all) override;
  bool paintSelf(Cairo::RefPtr<Cairo::Context> ctx, int x, int y, bool) override;

  int digitWidth = 30;
  LetterComponent* component;
};

class DigitalZiffer2Visual : public CircuitChildVisual {
 public:
  DigitalZiffer2Visual(DigitalZiffer2* element, CircuitContainerVisual* parent);
  ~DigitalZiffer2Visual() override;

  DigitalZiffer2* getObj() override;
  void updateSize(Cairo::RefPtr<Cairo::Context> ctx, int x, int y, bool all) override;
  bool paintSelf(Cairo::RefPtr<Cairo::Context> ctx, int x, int y, bool) override;

  int digitWidth = 30;
  DigitalZiffer2* component;
};
