/*
 * Runs one ant population from the start screen to the free-memory figure. Populate gives a new
 * simulation its size, Step is then called pass after pass, and Finish ends the run. Step builds
 * the foragers when none stand and either steps them all or, once the world's creation counter has
 * reached its bound, destroys them again; built_ tells whether a population is standing. Save and
 * Restore carry the state as one sequence of fields, so a change to one needs the same change in
 * the other.
 */
#include "forage/simulation.h"

#include <algorithm>
#include <cstdio>
#include <new>

#include "platform/halt.h"
#include "platform/state.h"
#include "support/box.h"

namespace forage {

void DrawStartScreen(platform::Screen& screen) {
  screen.SetLineStyle(platform::LineStyle::kSolid, platform::kThickWidth);
  screen.SetColour(platform::kLightRed);
  for (int radius : {50, 48, 46}) screen.Circle(240, 200, radius);

  screen.SetColour(platform::kLightCyan);
  screen.SetTextStyle(platform::kScriptFont, platform::kHorizontal, 1);
  screen.OutTextXY(50, 360, kBanner[0]);
  screen.SetTextStyle(platform::kTriplexFont, platform::kHorizontal, 1);
  screen.OutTextXY(50, 400, kBanner[1]);
  screen.SetTextStyle(platform::kComplexFont, platform::kHorizontal, 2);
  screen.OutTextXY(50, 420, kBanner[2]);
  screen.OutTextXY(20, 20, kPrompt);
  screen.OutTextXY(20, 40, kStopHint);
}

std::string FreeMemoryText(std::size_t free_bytes) {
  // 24 characters hold the 20 digits of the largest 64-bit size and the terminator; 1234 comes out
  // with two leading blanks.
  char text[24];
  std::snprintf(text, sizeof text, "%6zu", free_bytes);
  return text;
}

void DrawFreeMemory(platform::Screen& screen, std::size_t free_bytes) {
  support::ClearBox(screen, 470, 100, 570, 110);
  screen.OutTextXY(470, 100, FreeMemoryText(free_bytes));
}

namespace {
// These repeat the positions DrawStartScreen passes as plain numbers, (20, 20) and (20, 40); move
// one without the other and the echo no longer lines up with its text.
constexpr int kPromptX = 20, kPromptY = 20, kStopHintY = 40;
// Echoed characters are the 8 x 8 bitmap font's; this centres them on a size-2 text row.
constexpr int kEchoGap = 8, kEchoDrop = 6;
constexpr int kBitmapCell = 8;
}  // namespace

EchoPoint PopulationEcho(const platform::StrokeFonts& fonts) {
  if (fonts.Has(platform::kComplexFont)) {
    const int width = fonts.TextWidth(platform::kComplexFont, 2, kPrompt);
    return {kPromptX + width + kEchoGap, kPromptY + kEchoDrop, platform::kLightCyan};
  }
  // Size 2 doubles the 8-pixel cell: the hint's 31 characters, its trailing blank included, take
  // 496 pixels, so the echo starts at 20 + 496 + 8 = 524, on row 46.
  const int width = static_cast<int>(kStopHint.size()) * kBitmapCell * 2;
  return {kPromptX + width + kEchoGap, kStopHintY + kEchoDrop, platform::kLightCyan};
}

std::vector<ForagerView> ForagersAt(const World& world, int x, int y) {
  std::vector<ForagerView> found;
  // Foragers can share a pixel, as they do at the start point, so the scan goes through the whole
  // list rather than ending at the first match.
  for (const ListNode* node = world.Population.Head; node != nullptr; node = node->Next)
    if (node->Item->X == x && node->Item->Y == y)
      found.push_back({node->Item->X, node->Item->Y, node->Item->TargetX, node->Item->TargetY});
  return found;
}

std::string InspectionJson(long long pass, int x, int y, const std::vector<ForagerView>& found) {
  std::string out = "{\"tick\":" + std::to_string(pass) + ",\"x\":" + std::to_string(x) +
                    ",\"y\":" + std::to_string(y) + ",\"individuals\":[";
  for (std::size_t n = 0; n < found.size(); ++n) {
    if (n > 0) out += ",";
    out += platform::JsonObject<ForagerView>(kForagerFields, found[n]);
  }
  return out + "]}";
}

std::string InspectionText(int x, int y, const std::vector<ForagerView>& found) {
  std::string out = "(" + std::to_string(x) + ", " + std::to_string(y) + "): ";
  if (found.empty()) return out + "nobody";
  return out + std::to_string(found.size()) + (found.size() == 1 ? " forager" : " foragers");
}

// What the machine refuses is said where it is asked for, in one line; the members made so far
// are gone again.
Simulation::Simulation(const Setup& setup, Bare) try
    : setup_(setup),
      fonts_(platform::StrokeFonts::Load(setup.font_dir)),
      screen_(std::make_shared<platform::Screen>()),
      random_(setup.seed),
      heap_(setup.heap_bytes),
      world_(std::make_unique<World>(*screen_, random_, heap_)) {
  screen_->SetStrokeFonts(&fonts_);
} catch (const std::bad_alloc&) {
  constexpr std::uint64_t kRest = 1024 * 1024;  // the faces, the lists' records
  throw platform::OutOfMemory(setup.heap_bytes, platform::Heap::FootprintBytes(setup.heap_bytes) +
                                                    2 * sizeof(platform::Screen) + kRest);
}

// The Bare constructor has finished before `show` is called, so the object counts as constructed:
// if `show` throws, the destructor still runs and takes the faces off a screen that others may
// hold by then.
Simulation::Simulation(const Setup& setup, const ShowScreen& show) : Simulation(setup, Bare{}) {
  if (show) show(screen_);
  DrawStartScreen(*screen_);
}

Simulation::~Simulation() {
  // The screen may outlive the simulation (the last picture); the faces do not.
  screen_->SetStrokeFonts(nullptr);
}

void Simulation::Populate(std::int16_t size, std::string_view typed) {
  world_->PopulationSize = size;
  populated_ = true;
  if (typed.empty()) return;
  platform::Screen& s = *screen_;
  const EchoPoint echo = PopulationEcho(fonts_);
  // Viewport, colour and text style are put back after the echo, because DrawFreeMemory later
  // writes in whatever style and colour it finds.
  const platform::Screen::Viewport view = s.CurrentViewport();
  const int colour = s.Colour(), font = s.TextFont(), text_size = s.TextSize();
  s.SetViewport(0, 0, s.MaxX(), s.MaxY(), true);
  s.SetColour(echo.colour);
  s.SetTextStyle(platform::kDefaultFont, platform::kHorizontal, 1);
  s.OutTextXY(echo.x, echo.y, typed);
  s.SetTextStyle(font, platform::kHorizontal, text_size);
  s.SetColour(colour);
  s.SetViewport(view.left, view.top, view.right, view.bottom, view.clip);
}

// Init only forgets the list, so this may run only while built_ is false, when Done has already
// freed the previous population.
void Simulation::Build() {
  World& w = *world_;
  w.CreatedCount = 1;
  w.Population.Init();
  // An int index can pass 32767, the largest population, and end the loop; zero or a negative size
  // builds nobody.
  for (int i = 1; i <= w.PopulationSize; ++i)
    w.Population.Add(heap_, heap_.New<Forager>(kStartY, kStartX, w.CreatedCount));
  built_ = true;
}

Simulation::Pass Simulation::Step() {
  World& w = *world_;
  if (!built_) Build();
  // The counter starts at 1 and rises by one per forager: 3098 ants leave it at 3099 and are
  // stepped, 3099 leave it at 3100 and are not. An empty population leaves it at 1, so its passes
  // count as stepping.
  if (w.CreatedCount < kSteppingBound) {
    w.Population.StepAll(w);
    ++passes_;
    return Pass::kStepping;
  }
  // A population that is never stepped is destroyed at once, and built again by the next pass.
  w.Population.Done(heap_);
  built_ = false;
  ++builds_;
  return Pass::kBuild;
}

void Simulation::Stop() {
  // Keeps a build from being counted twice when Step has already destroyed its population or Stop
  // is called again.
  if (!built_) return;
  world_->CreatedCount = kStoppedCount;
  world_->Population.Done(heap_);
  built_ = false;
  ++builds_;
}

std::size_t Simulation::Finish() {
  // The population goes first, so that the figure counts its memory as free.
  Stop();
  const std::size_t free_bytes = heap_.TotalFreeBytes();
  DrawFreeMemory(*screen_, free_bytes);
  return free_bytes;
}

void Simulation::Save(platform::StateWriter& out) const {
  const World& w = *world_;
  out.Tag("FRGE");
  out.U64(setup_.seed);
  out.U64(setup_.heap_bytes);
  out.Bool(populated_);
  out.Bool(built_);
  out.I64(passes_);
  out.I64(builds_);
  out.I16(w.PopulationSize);
  out.I16(w.CreatedCount);
  screen_->SaveState(out);
  random_.SaveState(out);
  heap_.SaveLayout(out);
  std::uint32_t n = 0;
  for (const ListNode* node = w.Population.Head; node != nullptr; node = node->Next) ++n;
  out.U32(n);
  for (const ListNode* node = w.Population.Head; node != nullptr; node = node->Next) {
    const Forager& f = *node->Item;
    // Granule numbers stand in for pointers, which mean nothing in another process; Restore claims
    // the same blocks by them.
    out.U32(heap_.GranuleOf(&f));
    out.U32(heap_.GranuleOf(node));
    for (std::int16_t v : {f.Y, f.X, f.TargetY, f.TargetX}) out.I16(v);
    out.U16(f.Colour);
  }
}

std::vector<std::uint8_t> Simulation::Save() const {
  platform::StateWriter out;
  // The screen alone is 300 KB: room for it and the foragers from the start, so that the state
  // is not copied each time it outgrows its buffer.
  out.Reserve(std::size_t{1} << 20);
  Save(out);
  return out.Take();
}

std::unique_ptr<Simulation> Simulation::Restore(platform::StateReader& in,
                                                const std::string& font_dir) {
  in.Tag("FRGE");
  Setup setup;
  setup.seed = in.U64();
  const std::uint64_t heap_bytes = in.U64();
  // Tested as 64 bits, before the narrowing to size_t and before a heap of that size is asked for.
  if (heap_bytes < platform::Heap::kGranule || heap_bytes > std::uint64_t{64} * 1024 * 1024 ||
      heap_bytes % platform::Heap::kGranule != 0)
    in.Fail("a heap of " + std::to_string(heap_bytes) + " bytes");
  setup.heap_bytes = static_cast<std::size_t>(heap_bytes);
  setup.font_dir = font_dir;
  std::unique_ptr<Simulation> sim(new Simulation(setup, Bare{}));
  sim->populated_ = in.Bool();
  sim->built_ = in.Bool();
  // A count that stands at its largest could take no pass more.
  sim->passes_ = in.Within(in.I64(), 0, INT64_MAX - 1, "a pass count");
  sim->builds_ = in.Within(in.I64(), 0, INT64_MAX - 1, "a build count");
  World& w = *sim->world_;
  w.PopulationSize = in.I16();
  w.CreatedCount = in.I16();
  if (sim->built_ && !sim->populated_) in.Fail("foragers built before their population was given");
  sim->screen_->LoadState(in);
  sim->random_.LoadState(in);
  sim->heap_.LoadLayout(in);
  platform::HeapClaims claims(sim->heap_);
  struct Saved {
    Forager* forager;
    ListNode* node;
  };
  // 18 is one forager's record as Save writes it: two 32-bit granules, four 16-bit coordinates and
  // a 16-bit colour.
  std::vector<Saved> saved(in.Count(18));
  if (!sim->built_ && !saved.empty()) in.Fail("foragers where no population is built");
  // A build makes the whole population at once, and no forager leaves it before the next.
  if (sim->built_ && saved.size() != static_cast<std::size_t>(std::max<int>(w.PopulationSize, 0)))
    in.Fail(std::to_string(saved.size()) + " foragers built for a population of " +
            std::to_string(w.PopulationSize));
  // The nodes stay unlinked until every record has been read, so a refusal halfway leaves the
  // world's list empty.
  for (Saved& s : saved) {
    void* forager_block = claims.Claim(in.U32(), sizeof(Forager));
    void* node_block = claims.Claim(in.U32(), sizeof(ListNode));
    Forager* f = ::new (forager_block) Forager(Restoring{});
    s = {f, ::new (node_block) ListNode{f, nullptr}};
    f->Y = in.I16();
    f->X = in.I16();
    f->TargetY = in.I16();
    f->TargetX = in.I16();
    f->Colour = static_cast<std::uint16_t>(in.Within(in.U16(), 0, 15, "a colour"));
  }
  // Head first in the state: added back from the tail.
  for (auto s = saved.rbegin(); s != saved.rend(); ++s) w.Population.AddNode(s->node);
  claims.Finish();
  return sim;
}

}  // namespace forage
