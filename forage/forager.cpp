#include "forage/forager.h"

#include <cstdlib>

#include "colony/stepping.h"
#include "forage/world.h"
#include "platform/heap.h"
#include "platform/screen.h"
#include "support/numbers.h"

namespace forage {

Forager::Forager(std::int16_t y, std::int16_t x, std::int16_t& created_count)
    : Y(y), X(x), Colour(platform::kYellow) {
  created_count = static_cast<std::int16_t>(created_count + 1);
  ChooseTarget();
}

void Forager::ChooseTarget() {
  TargetX = kTargetX;
  TargetY = kTargetY;
}

void Forager::Live(World& world) {
  world.screen.PutPixel(X, Y, platform::kDarkGray);
  Move(world);
  world.screen.PutPixel(X, Y, Colour);
}

void Forager::Move(World& world) {
  platform::Screen& screen = world.screen;
  std::int16_t cx = X, cy = Y;
  int attempts = 0;
  do {
    if (cx == TargetX || cy == TargetY || attempts > 1) {
      colony::StepToward(screen, world.random, TargetX, TargetY, cx, cy);
    } else {
      const auto dx = static_cast<std::int16_t>(TargetX - cx);
      const auto dy = static_cast<std::int16_t>(TargetY - cy);
      std::int16_t step_x, step_y;
      colony::DiagonalChoice(world.random, step_x, step_y, std::abs(dx), std::abs(dy));
      cx = static_cast<std::int16_t>(cx + support::Sign(dx) * step_x);
      cy = static_cast<std::int16_t>(cy + support::Sign(dy) * step_y);
    }
    ++attempts;
  } while (screen.GetPixel(cx, cy) != platform::kBlack && attempts <= 2);

  // Our own pixel reads grey here, as Live painted it, so a last candidate that falls back on
  // it is accepted and the forager simply stays.
  const int pixel = screen.GetPixel(cx, cy);
  if (pixel == platform::kBlack || pixel == platform::kDarkGray) {
    X = cx;
    Y = cy;
  }
}

void ForagerList::Add(platform::Heap& heap, Forager* forager) {
  Head = heap.New<ListNode>(ListNode{forager, Head});
}

void ForagerList::StepAll(World& world) {
  for (ListNode* node = Head; node != nullptr; node = node->Next) node->Item->Live(world);
}

void ForagerList::Done(platform::Heap& heap) {
  while (Head != nullptr) {
    ListNode* node = Head;
    Head = node->Next;
    heap.Delete(node->Item);
    heap.Delete(node);
  }
}

}  // namespace forage
