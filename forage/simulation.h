// One forage run as a value: the start screen with its ring and texts, the typed population
// built at the start point and stepped pass after pass, saved whole and built again from what
// was saved. Owns the run's screen (with the stroked faces it is drawn with), random generator,
// heap and world. Draws only on its own screen; whoever shows it is handed the screen.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "forage/forager.h"
#include "forage/world.h"
#include "platform/fields.h"
#include "platform/heap.h"
#include "platform/random.h"
#include "platform/screen.h"
#include "platform/stroke_font.h"

namespace platform {
class StateReader;
class StateWriter;
}  // namespace platform

namespace forage {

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

// Ring, banner, prompt and stop hint. Leaves the screen in the thick solid line style, colour
// 11 and the complex font at size 2, which the free-memory figure draws with.
void DrawStartScreen(platform::Screen& screen);
// `free_bytes` right-aligned in six characters, or in full when longer.
std::string FreeMemoryText(std::size_t free_bytes);
// Blanks (470, 100)-(570, 110) and writes the figure there in the current text style.
void DrawFreeMemory(platform::Screen& screen, std::size_t free_bytes);

// Where the typed population is echoed: just right of the prompt, on ground no ant comes near;
// when the stroked face is missing and the bitmap prompt fills its row, right of the stop hint.
// In the 8 x 8 font, light cyan.
struct EchoPoint {
  int x = 0, y = 0, colour = 11;
};
EchoPoint PopulationEcho(const platform::StrokeFonts& fonts);

// A forager as a watcher sees it.
struct ForagerView {
  int x = 0, y = 0, target_x = 0, target_y = 0;
};
// What the inspector shows of one forager, in its JSON's order.
inline constexpr platform::Field<ForagerView> kForagerFields[] = {
    {"kind", platform::FieldType::kText,
     [](const ForagerView&) { return platform::Text("forager"); }},
    {"target_x", platform::FieldType::kInt,
     [](const ForagerView& f) { return platform::Int(f.target_x); }, "target"},
    {"target_y", platform::FieldType::kInt,
     [](const ForagerView& f) { return platform::Int(f.target_y); }, "target"},
};
// The foragers at column x, row y, newest first.
std::vector<ForagerView> ForagersAt(const World& world, int x, int y);
// {"tick":P,"x":X,"y":Y,"individuals":[{"kind":"forager","target":{...}},...]} on one line.
std::string InspectionJson(long long pass, int x, int y, const std::vector<ForagerView>& found);

// The same in one short line, for a window's title: "(400, 300): 12 foragers" or "... nobody".
std::string InspectionText(int x, int y, const std::vector<ForagerView>& found);

// A run as data, with a default for everything.
struct Setup {
  std::uint64_t seed = 1;
  std::size_t heap_bytes = kHeapBytes;
  // Where the stroked faces of the texts are read from (a face that is missing falls back to
  // the 8 x 8 font).
  std::string font_dir = "/usr/share/hershey-fonts";
};

// Called with the screen once it exists and before anything is drawn on it: where a window is
// opened on it. A failure there (Halt) ends the building.
using ShowScreen = std::function<void(const std::shared_ptr<platform::Screen>&)>;

class Simulation {
 public:
  // The start screen, waiting for its population.
  explicit Simulation(const Setup& setup, const ShowScreen& show = {});
  // The run saved by Save, its texts drawn with the faces of `font_dir`; anything in `state`
  // that does not fit a run is refused (platform::BadState) with nothing built.
  static std::unique_ptr<Simulation> Restore(platform::StateReader& state,
                                             const std::string& font_dir);
  ~Simulation();
  Simulation(const Simulation&) = delete;
  Simulation& operator=(const Simulation&) = delete;

  // The population as typed (no range test), and the line it was typed as, written at the echo
  // place (as a window echoes it while it is typed, so that every screen shows it alike);
  // passes may follow.
  void Populate(std::int16_t size, std::string_view typed = {});
  bool populated() const { return populated_; }

  // What one pass was.
  enum class Pass {
    kStepping,  // every forager took a step (the population built first, when there was none)
    kBuild,     // the population is too large to step: built and destroyed again at once
  };
  // One pass of the loop; the population must have been given.
  Pass Step();
  // A key came: the stepping stops and the population is destroyed. Nothing happens when none
  // is built.
  void Stop();
  // The end of the run: stopped, and the free-memory figure drawn; the free bytes it shows.
  std::size_t Finish();

  long long passes() const { return passes_; }  // stepping passes, over all builds
  long long builds() const { return builds_; }  // passes of the outer loop
  const Setup& setup() const { return setup_; }
  const World& world() const { return *world_; }
  World& world() { return *world_; }
  const platform::Screen& screen() const { return *screen_; }
  std::shared_ptr<platform::Screen> shared_screen() const { return screen_; }
  const platform::Heap& heap() const { return heap_; }
  const platform::StrokeFonts& fonts() const { return fonts_; }

  // The whole state of the run between two passes, from which Restore builds the same run.
  void Save(platform::StateWriter& out) const;
  std::vector<std::uint8_t> Save() const;

 private:
  struct Bare {};
  Simulation(const Setup& setup, Bare);
  void Build();

  Setup setup_;
  platform::StrokeFonts fonts_;
  std::shared_ptr<platform::Screen> screen_;
  platform::Random random_;
  platform::Heap heap_;
  std::unique_ptr<World> world_;
  bool populated_ = false;
  bool built_ = false;  // a population is built and being stepped
  long long passes_ = 0;
  long long builds_ = 0;
};

}  // namespace forage
