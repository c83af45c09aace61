#pragma once
// How a source states its angles, made into the divergences the records are built of:
// absolute azimuths turned into divergences, values outside the turn wrapped or
// refused, and plants measured in the other direction flipped. Each step works on the
// plants as read (source order, source units), before record_import.h reorders them.

#include <vector>

#include "study/messages.h"
#include "study/import/plant_series.h"
#include "study/import/record_import.h"

namespace study {

// Each plant's azimuths a0, a1, ... (absolute angles of its organs) made into the
// divergences a1 - a0, a2 - a1, ..., each wrapped into [0, turn). A missing azimuth
// leaves both divergences beside it missing. A divergence takes the row of the
// azimuth it leads to.
void azimuthsToDivergences(std::vector<PlantSeries>& plants, AngleUnits units);

// Every divergence outside [0, turn) (360 degrees, or 2 pi radians) is named with its
// line and plant and read as its value wrapped into the turn; with `strict` the first
// one is refused instead (StudyError). A source with many such values has the first
// kNamedOutside named and the rest counted in one line.
constexpr int kNamedOutside = 10;
void wrapIntoTurn(std::vector<PlantSeries>& plants, AngleUnits units, bool strict,
                  const Notes& notes);

// A plant whose divergences (wrapped into the turn) mostly exceed half a turn was
// measured going round the other way: each divergence d becomes turn - d, and the
// plant is named in a note.
void flipReversedPlants(std::vector<PlantSeries>& plants, AngleUnits units, const Notes& notes);

}  // namespace study
