#include "forage/forager.h"

#include "forage/world.h"
#include "platform/heap.h"
#include "platform/screen.h"
#include "support/stepping.h"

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
  std::int16_t cx = X, cy = Y;
  const int pixel = support::StepAttempts(world.screen, world.random, TargetX, TargetY, cx, cy);
  // Our own pixel reads grey here, as Live painted it, so a last candidate that falls back on
  // it is accepted and the forager simply stays.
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
