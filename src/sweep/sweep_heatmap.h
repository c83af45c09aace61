#pragma once
// Heatmaps of a sweep's objective, PNG, PDF or SVG, drawn with Qt.
//
// One per pair of swept keys (one strip when a single key is swept): the objective of
// every combination of the two keys' values, the other keys held at the best set's
// values; axes labelled with the keys and their units and ticked with the values,
// a colour bar with ticks, the value written in every cell of a map whose cells hold
// it (else in none), in black or white, whichever contrasts more with the cell,
// undefined cells hatched grey, the best set's cell outlined, and a caption line. A set
// left out as uninformative (more than half of its analyses uninformative, never the
// best) is drawn as left out: solid grey, cross-hatched, without its value, outside the
// colour bar's range, and a legend line under the map says what that means.
// Each key's values are drawn as categories, in equal cells labelled with the values,
// whatever their spacing; a key whose values are unequally spaced is said so on the map.

#include <QColor>
#include <memory>
#include <string>
#include <vector>

#include "sweep/sweep_job.h"

namespace sweep {

struct Heatmap {
  std::string xKey, yKey;          // yKey empty: a strip over xKey alone
  std::vector<double> xs, ys;      // axis values, ascending (ys: one 0 for a strip)
  std::vector<double> values;      // [y * xs.size() + x]; NaN where undefined
  std::vector<bool> leftOut;       // [y * xs.size() + x]: left out as uninformative;
                                   // empty: none is
  int bestX = -1, bestY = -1;      // the best set's cell
  std::string objective;           // the objective's name
  std::string heldAt;              // "Distance 0.12, MaxPrims 10": the other keys
  std::string caption;             // the data, the parameters, the version; may be empty
};

// The colour of a cell at t in [0, 1] of the range (0 the least), and the ink of a
// text on a cell of colour `cell`: black or white, whichever contrasts more.
QColor heatmapColour(double t);
QColor heatmapInk(const QColor& cell);

// True when the values (ascending) are not equally spaced.
bool unequallySpaced(const std::vector<double>& values);

// The colour of a cell left out as uninformative, and of its cross-hatching.
QColor leftOutColour();
QColor leftOutHatchColour();
// The legend line of the cells left out.
extern const char* const kLeftOutLegend;

// The heatmaps of a merged sweep: `objective[id]` for set id 1 .. setCount(), and
// `leftOut[id]` true for a set left out as uninformative (empty: none is).
std::vector<Heatmap> sweepHeatmaps(const SweepJob& job, const std::vector<double>& objective,
                                   std::size_t best, const std::vector<bool>& leftOut = {});

// Draws `map` into PNG and PDF files; throws study::StudyError when one cannot be written.
void drawHeatmap(const Heatmap& map, const std::string& pngPath, const std::string& pdfPath);
// Into one file, its format by its extension (study/plot_file.h).
void drawHeatmap(const Heatmap& map, const std::string& path);

// Both of the above: OUT/heatmap-X-Y.png and .pdf (OUT/heatmap-X.png for a strip), each
// file on one of `jobs` threads (study::jobCount), from the thread that may make Qt's
// application object. Throws the first file's fault, in order, once all are drawn.
void drawHeatmaps(const SweepJob& job, const std::vector<double>& objective, std::size_t best,
                  const std::vector<bool>& leftOut, int jobs = 0);

// The same files, drawn by threads started before the sweep's shards are computed: one
// per file (at most `jobs`, study::jobCount), each of which draws a heatmap of the grid
// into memory at once, so that the fonts are loaded while the shards compute. Qt loads
// a font for each thread that draws text with it, one thread at a time: six threads that
// begin to draw at once wait 8 to 13 ms for each other before their first line, which
// was most of a sweep's merge on 12 threads.
//
// Threading: made and destroyed on the thread that may make Qt's application object
// (ensureGuiApplication); draw() is called once, from one thread. Destroyed without
// draw(), the threads end once they have loaded their fonts.
class HeatmapThreads {
 public:
  explicit HeatmapThreads(const SweepJob& job, int jobs = 0);
  ~HeatmapThreads();
  HeatmapThreads(const HeatmapThreads&) = delete;
  HeatmapThreads& operator=(const HeatmapThreads&) = delete;

  // drawHeatmaps' files, waiting for them; throws as drawHeatmaps does.
  void draw(const std::vector<double>& objective, std::size_t best,
            const std::vector<bool>& leftOut = {});

 private:
  struct State;
  std::unique_ptr<State> state_;
};

}  // namespace sweep
