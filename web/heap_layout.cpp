// Whether the programs' heaps fill alike natively and in the browser: for each kind the
// programs keep on their heap, the granules a block of it takes. Natively (64-bit pointers)
// that is the kind's size; in the browser build (32-bit pointers) the smaller object plus the
// heap's pointer allowance must come to the same, or a run there would breed differently from
// the native run of the same seed. Compiled in both builds: a kind whose layout changes fails
// here, with the figure to check.
#include <cstddef>

#include "colony/hunter.h"
#include "colony/lists.h"
#include "colony/prey.h"
#include "forage/forager.h"
#include "platform/heap.h"

namespace {

// Granules of each kind in the native build.
template <class T>
constexpr std::size_t kNativeGranules = 0;
template <>
constexpr std::size_t kNativeGranules<colony::Bug> = 3;
template <>
constexpr std::size_t kNativeGranules<colony::Cub> = 3;
template <>
constexpr std::size_t kNativeGranules<colony::Slave> = 3;
template <>
constexpr std::size_t kNativeGranules<colony::Hunter> = 3;
template <>
constexpr std::size_t kNativeGranules<colony::KillMark> = 1;
template <>
constexpr std::size_t kNativeGranules<colony::ListNode<colony::Creature>> = 1;
template <>
constexpr std::size_t kNativeGranules<colony::ListNode<colony::KillMark>> = 1;
template <>
constexpr std::size_t kNativeGranules<forage::Forager> = 2;
template <>
constexpr std::size_t kNativeGranules<forage::ListNode> = 1;

template <class T>
constexpr bool AccountedAsNatively() {
  return platform::Heap::BlockBytes(sizeof(T)) / platform::Heap::kGranule == kNativeGranules<T>;
}

static_assert(AccountedAsNatively<colony::Bug>(), "a bug's heap block");
static_assert(AccountedAsNatively<colony::Cub>(), "a cub's heap block");
static_assert(AccountedAsNatively<colony::Slave>(), "a slave's heap block");
static_assert(AccountedAsNatively<colony::Hunter>(), "a hunter's heap block");
static_assert(AccountedAsNatively<colony::KillMark>(), "a kill mark's heap block");
static_assert(AccountedAsNatively<colony::ListNode<colony::Creature>>(), "a creature's node");
static_assert(AccountedAsNatively<colony::ListNode<colony::KillMark>>(), "a kill mark's node");
static_assert(AccountedAsNatively<forage::Forager>(), "a forager's heap block");
static_assert(AccountedAsNatively<forage::ListNode>(), "a forager's node");

}  // namespace
