// The forage run in its steps: the start screen, the typed population, the build-step-destroy
// loop until a key, the free-memory figure and the closing line.
// The program's main owns the order around these (seed, graphics, heap, snapshot); these own
// what is drawn, read and stepped.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>

#include "forage/forager.h"
#include "platform/backend.h"
#include "platform/heap.h"
#include "run/step_limit.h"

namespace run {
class RunContext;
}  // namespace run

namespace platform {
class Screen;
class StrokeFonts;
}  // namespace platform

namespace forage {

inline constexpr std::string_view kProgramName = "forage";
inline constexpr std::string_view kWindowTitle = "Foraging ants";

inline constexpr std::array<std::string_view, 3> kBanner = {
    "Foraging ants",
    "Each ant walks to the same feeding spot and leaves a grey trail",
    "Watch them find their way",
};
inline constexpr std::string_view kPrompt = "Emter ant population 1 - 3000,... 300 is good";
inline constexpr std::string_view kStopHint = "Press Enter to stop simulation ";

// The stepping loop runs only while the creation counter is below this; a key lifts the
// counter to kStoppedCount to end it.
inline constexpr std::int16_t kSteppingBound = 3100;
inline constexpr std::int16_t kStoppedCount = 10000;

// Room for the largest population the 16-bit count can name, 32767 foragers with their
// nodes, in whole heap granules, and a margin so that the largest build never ends the run.
inline constexpr std::size_t kLargestPopulation = 32767;
inline constexpr std::size_t kHeapMargin = 64 * 1024;
inline constexpr std::size_t kHeapBytes =
    kLargestPopulation * (platform::Heap::BlockBytes(sizeof(Forager)) +
                          platform::Heap::BlockBytes(sizeof(ListNode))) +
    kHeapMargin;

// Where the closing line is echoed: under the free-memory figure, once no ant walks any more.
inline constexpr platform::EchoPlace kClosingEcho{470, 124, 11};

class World;

// Ring, banner, prompt and stop hint. Leaves the screen in the thick solid line style, colour
// 11 and the complex font at size 2, which the free-memory figure draws with.
void DrawStartScreen(platform::Screen& screen);

// Where the typed population is echoed: just right of the prompt, on ground no ant comes near;
// when the stroked face is missing and the bitmap prompt fills its row, right of the stop hint.
platform::EchoPlace PopulationEcho(const platform::StrokeFonts& fonts);

// Lines until one holds a token; the rest of that line is dropped. The low 16 bits of the
// number; 0 when input ends first; a token that is no integer ends the run (Halt, exit 106).
std::int16_t ReadPopulationSize(platform::Backend& backend);

struct Passes {
  long long stepping = 0;  // passes of the stepping loop, over all builds
  long long builds = 0;    // passes of the outer loop
};

// Called after each stepping pass with the number of passes so far.
using PassHook = std::function<void(long long)>;

// Builds world.PopulationSize foragers at the start point and steps them until a key is
// waiting, destroys them, and builds again only when the stepping loop did not run and no key
// is waiting. The key is only looked at, never taken. Under a limit of N, Enter is pressed
// after N stepping passes, or after N builds when the population is never stepped.
Passes RunPopulation(World& world, platform::Backend& backend, const run::StepLimit& limit,
                     const PassHook& after_pass = {});

// `free_bytes` right-aligned in six characters, or in full when longer.
std::string FreeMemoryText(std::size_t free_bytes);
// Blanks (470, 100)-(570, 110) and writes the figure there in the current text style.
void DrawFreeMemory(platform::Screen& screen, std::size_t free_bytes);

// Waits for one line, which is the key that stopped the run when one is still waiting.
void ReadClosingLine(platform::Backend& backend);

// One line on the run, for headless runs and experiments.
std::string Summary(const World& world, const Passes& passes, std::size_t free_bytes);

// The whole forage run: graphics, the start screen drawn with the stroked faces of `font_dir`,
// the typed population stepped until a key (each pass recorded and counted in the progress
// line), the free-memory figure and the closing line. Refuses --stats and --params (exit 64).
// Returns the exit code; failures end it by Halt.
int RunForage(run::RunContext& context, const std::string& font_dir);

}  // namespace forage
