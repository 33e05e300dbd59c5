/*
 * Turns creatures of a world into plain records and prints those records as JSON or as a short
 * title line. Both queries walk the prey chain and then the hunter chain through the nodes,
 * copying each chosen creature with Describe. The two printers work from such copies alone, so
 * they need no world.
 */
#include "colony/inspect.h"

#include "colony/creature.h"
#include "colony/fields.h"
#include "colony/hunter.h"
#include "colony/prey.h"
#include "colony/world.h"

namespace colony {

namespace {

// Whatever fails all three casts is called a hunter, so a further kind of creature needs its own
// test here. The views point at string literals and outlive the creature.
std::string_view KindOf(const Creature& c) {
  if (dynamic_cast<const Bug*>(&c) != nullptr) return "bug";
  if (dynamic_cast<const Cub*>(&c) != nullptr) return "cub";
  if (dynamic_cast<const Slave*>(&c) != nullptr) return "slave";
  return "hunter";
}

}  // namespace

namespace {

Individual Describe(const Creature& c) {
  Individual i;
  i.kind = KindOf(c);
  i.id = c.Id;
  i.x = c.X;
  i.y = c.Y;
  i.age = c.Age;
  i.life_span = c.LifeSpan;
  i.mature_age = c.MatureAge;
  i.gestation_count = c.GestationCount;
  i.gestation = c.Gestation;
  i.mated = c.Mated;
  i.fed = c.Fed;
  i.target_x = c.TargetX;
  i.target_y = c.TargetY;
  // For the other kinds `home` stays empty, which the field table writes as a missing value.
  if (const auto* bug = dynamic_cast<const Bug*>(&c)) i.home = {{bug->HomeX, bug->HomeY}};
  return i;
}

}  // namespace

std::vector<Individual> IndividualsAt(const World& world, int x, int y) {
  std::vector<Individual> found;
  for (const CreatureList* list : {&world.PreyList, &world.HunterList}) {
    for (const ListNode<Creature>* node = list->Head; node != nullptr; node = node->Next) {
      const Creature& c = *node->Item;
      // Dead is not tested: a creature that died in a pass is still reported until a purge unlinks
      // it.
      if (c.X == x && c.Y == y) found.push_back(Describe(c));
    }
  }
  return found;
}

std::vector<Individual> AllIndividuals(const World& world) {
  std::vector<Individual> all;
  for (const CreatureList* list : {&world.PreyList, &world.HunterList})
    for (const ListNode<Creature>* node = list->Head; node != nullptr; node = node->Next)
      all.push_back(Describe(*node->Item));
  return all;
}

std::string InspectionJson(long long tick, int x, int y, const std::vector<Individual>& found) {
  std::string out = "{\"tick\":" + std::to_string(tick) + ",\"x\":" + std::to_string(x) +
                    ",\"y\":" + std::to_string(y) + ",\"individuals\":[";
  for (std::size_t n = 0; n < found.size(); ++n) {
    if (n > 0) out += ",";
    // The members and their order come from the field table, so a field added there appears here
    // too.
    out += platform::JsonObject<Individual>(kIndividualFields, found[n]);
  }
  return out + "]}";
}

std::string InspectionText(int x, int y, const std::vector<Individual>& found) {
  constexpr std::size_t kShown = 2;
  std::string out = "(" + std::to_string(x) + ", " + std::to_string(y) + "): ";
  if (found.empty()) return out + "nobody";
  for (std::size_t n = 0; n < found.size() && n < kShown; ++n) {
    const Individual& i = found[n];
    if (n > 0) out += "; ";
    out += std::string(i.kind) + " " + std::to_string(i.id) + ", age " + std::to_string(i.age) +
           " of " + std::to_string(i.life_span);
  }
  // The test keeps the unsigned subtraction from wrapping; five found give two described and "; 3
  // more".
  if (found.size() > kShown) out += "; " + std::to_string(found.size() - kShown) + " more";
  return out;
}

}  // namespace colony
