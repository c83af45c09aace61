/*
 * Brings angles as a source states them to divergences within one turn, changing the plants in
 * place. Azimuths have to be differenced before the other steps, which take the field named
 * divergence to be a real divergence. Wrapping reports or refuses values outside the turn, while
 * the direction step wraps silently for itself, so running it first would hide such values from
 * the report. The unit chooses the turn, 360 or 2 pi, that the steps share.
 */
#include "study/import/angle_conventions.h"

#include <cmath>
#include <map>

#include "core/shown_text.h"
#include "study/number_text.h"

namespace study {

namespace {

double turnOf(AngleUnits units) { return units == AngleUnits::Radians ? 2 * M_PI : 360.0; }

const char* turnText(AngleUnits units) {
  return units == AngleUnits::Radians ? "[0, 2 pi) radians" : "[0, 360) degrees";
}

// `value` in [0, turn): fmod keeps the sign of its argument, and a tiny negative value
// plus a turn rounds to the turn itself.
double wrapped(double value, double turn) {
  // With a turn of 360, 725 gives 5 and -30 gives 330.
  double w = std::fmod(value, turn);
  if (w < 0) w += turn;
  if (w >= turn) w = 0;
  return w;
}

// Makes "source:row: plant NAME", with the column after the row when it is above 0.
std::string where(const PlantSeries& plant, const DivergenceRow& row) {
  std::string w = plant.source + ":" + std::to_string(row.row);
  if (row.column > 0) w += ":" + std::to_string(row.column);
  return w + ": plant " + core::shown(plant.name);
}

}  // namespace

void azimuthsToDivergences(std::vector<PlantSeries>& plants, AngleUnits units) {
  const double turn = turnOf(units);
  for (PlantSeries& plant : plants) {
    std::vector<DivergenceRow> rows;
    // Starting at 1 leaves n - 1 rows for n azimuths, and none for a plant with one azimuth or no
    // rows. Azimuths 350 and 130 differ by -220, which wraps to 140.
    for (std::size_t k = 1; k < plant.rows.size(); ++k) {
      DivergenceRow d = plant.rows[k];
      const auto& a = plant.rows[k - 1].divergence;
      const auto& b = plant.rows[k].divergence;
      // The copied row still holds the azimuth; without the reset it would pass for a divergence
      // where a neighbour is missing.
      d.divergence.reset();
      if (a && b) d.divergence = wrapped(*b - *a, turn);
      rows.push_back(d);
    }
    plant.rows = std::move(rows);
  }
}

void wrapIntoTurn(std::vector<PlantSeries>& plants, AngleUnits units, bool strict,
                  const Notes& notes) {
  const double turn = turnOf(units);
  std::map<std::string, int> outside;  // per source
  for (PlantSeries& plant : plants)
    for (DivergenceRow& row : plant.rows) {
      if (!row.divergence || (*row.divergence >= 0 && *row.divergence < turn)) continue;
      const double value = *row.divergence;
      if (strict)
        throw StudyError(where(plant, row) + ": angle " + numberText(value) + " is outside " +
                         turnText(units) + " (--strict)");
      row.divergence = wrapped(value, turn);
      // The count goes up before notes is looked at, so it includes values that are not named.
      if (++outside[plant.source] <= kNamedOutside && notes)
        notes(where(plant, row) + ": angle " + numberText(value) + " is outside " +
              turnText(units) + ": read as " + numberText(*row.divergence));
    }
  // With 13 values outside in one source, 10 were named and this line tells of 3 more.
  for (const auto& [source, count] : outside)
    if (count > kNamedOutside && notes)
      notes(source + ": " + std::to_string(count - kNamedOutside) +
            " more angles outside " + turnText(units) + " were wrapped into it; --strict "
            "refuses them");
}

void flipReversedPlants(std::vector<PlantSeries>& plants, AngleUnits units, const Notes& notes) {
  const double turn = turnOf(units);
  for (PlantSeries& plant : plants) {
    int above = 0, angles = 0;
    for (const DivergenceRow& row : plant.rows)
      if (row.divergence) {
        ++angles;
        if (wrapped(*row.divergence, turn) > turn / 2) ++above;
      }
    // Half is not enough: 2 of 4 keeps the plant, 3 of 5 flips it. A plant without angles stops
    // here too (0 <= 0), so rows.front() below has a row to name.
    if (2 * above <= angles) continue;
    for (DivergenceRow& row : plant.rows)
      if (row.divergence) row.divergence = wrapped(turn - wrapped(*row.divergence, turn), turn);
    if (notes)
      notes(where(plant, plant.rows.front()) + ": " + std::to_string(above) +
            " of " + std::to_string(angles) + " divergences exceed " +
            (units == AngleUnits::Radians ? "pi radians" : "180 degrees") +
            ": measured going round the other way, each divergence d read as " +
            (units == AngleUnits::Radians ? "2 pi" : "360") +
            " - d (--direction keep takes them as they are)");
  }
}

}  // namespace study
