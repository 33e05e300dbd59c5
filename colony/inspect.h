// What a watcher asks of one point of the screen: the individuals standing there (a point can
// hold several: young share their parent's point until they first step), with their state.
// Only reads the world.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace colony {

class World;

struct Individual {
  std::string_view kind;  // "bug", "cub", "slave", "hunter"
  int id = 0;
  int x = 0, y = 0;
  int age = 0, life_span = 0, mature_age = 0;
  int gestation_count = 0, gestation = 0;
  bool mated = false, fed = false;
  int target_x = 0, target_y = 0;
  std::optional<std::pair<int, int>> home;  // a bug's (x, y)
};

// The individuals at column x, row y: the prey list's, then the hunters', each newest first.
std::vector<Individual> IndividualsAt(const World& world, int x, int y);
// Every individual in the order the run steps them: the prey list's, then the hunters'.
std::vector<Individual> AllIndividuals(const World& world);

// {"tick":T,"x":X,"y":Y,"individuals":[{"kind":"slave","id":...},...]} on one line.
std::string InspectionJson(long long tick, int x, int y, const std::vector<Individual>& found);

// The same in one short line, for a window's title: "(120, 230): slave 42, age 30 of 1200; cub
// 61, age 3 of 500" (the first two, and how many more), or "(120, 230): nobody".
std::string InspectionText(int x, int y, const std::vector<Individual>& found);

}  // namespace colony
