// Lengths of the shortest courses between a bubble's primary entrance and the
// targets the user asked for, both ways.
//
// A figure counts the sectors of the course, both ends included (a target one
// warp away gives 2), 0 when the entrance is the target, and "?" when no course
// exists or it has more than 255 warps.
#pragma once

#include <cstdint>
#include <string>

#include "search/bubble.h"
#include "universe/universe.h"

constexpr unsigned MAX_PATH_SECTORS = 256;
constexpr std::uint16_t TERRA_SECTOR = 1;

// "there/back" between entrance and target (both 1..sectorCount; a target
// outside the universe gives "?/?").
std::string makeDistanceText(const Universe& universe, std::uint16_t entrance,
                             std::uint16_t target);

void calcStardockDistance(const Universe& universe, Bubble& b);
void calcClass0Distances(const Universe& universe, Bubble& b);
void calcTerraDistance(const Universe& universe, Bubble& b);
void calcFromSectorDistance(const Universe& universe, Bubble& b, std::uint16_t fromSector);
