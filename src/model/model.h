#pragma once
// The phyllotaxis model: for each primordium of an input record, the inhibition that
// the primordia after it exert on the unit ring around the shoot apex.
//
// Each step analyses one primordium: it places the primordia of the analysis window
// in the plane, samples the inhibition on the ring, finds the least and greatest
// inhibition and the angle of the least, and writes one CSV result record and one
// line on standard output. The drawing shows what the last step found.
//
// Files, relative to the current directory: "view.v" (parameters, section Main),
// "pal.map" (palette), and the input and output files that the parameters name.

#include <fstream>
#include <string>
#include <vector>

#include "core/analysis.h"
#include "core/line_reader.h"
#include "core/record.h"
#include "host/model.h"
#include "host/palette.h"
#include "host/vector.h"
#include "host/vertex.h"
#include "model/input_problems.h"

// One primordium.
struct VertexData {
  double age = 0.0;
  double angle = 0.0;  // cumulative angular position, radians
  double x = 0.0;      // position in the plane of the unit ring, set by the analysis
  double y = 0.0;
};

using PrimordiumVertex = graph::Vertex<VertexData>;

class MyModel : public Model {
 public:
  explicit MyModel(QObject* parent);
  ~MyModel() override;

  void readParms();

  void step() override;
  void draw() override;
  void initDraw(Viewer* viewer) override;
  using Model::draw;
  using Model::initDraw;

  // Stages of step(), callable on their own.
  // Reads the next input line into prims and dataId; false when the line is ignored.
  bool readRecord();
  // Analyses the window curPrim..lastPrim and writes its result record and line.
  void analyse();

  // State of the current input record and analysis.
  std::vector<PrimordiumVertex> prims;  // current input record, in input order
  int curPrim;                    // next primordium to analyse; 0 while no record is loaded
  int lastPrim = 0;               // last primordium of the analysis window
  int dataId = 0;                 // id of the current record

  util::Palette palette;

  // Parameters, read once from "view.v".
  std::string inFileName;
  std::string outFileName;
  int debugLevel = 0;     // 2 or more: echo input lines and record summaries
  double zoomRadius = 0;  // radius of the sphere the camera frames, plane units
  int minPrims = 0;       // primordia that must follow the analysed one
  int maxPrims = 0;       // most primordia after the analysed one in the window
  double distance = 0;    // radial spacing per unit of age difference
  util::Vector<3, double> backColor;  // red, green, blue in 0..1
  int ringColor = 0;                  // palette indices
  int primColor = 0;
  int p1Color = 0;
  int idPrimColor = 0;
  double primSize = 0;  // radius of a drawn disk, plane units
  int primSect = 0;     // sectors of a drawn disk
  int ringPoints = 0;   // sample points on the unit ring
  double bestAngle = 0;  // ring angle of least inhibition from the last analysis, radians
  double alpha = 0;      // inhibition decay per unit of distance
  double beta = 0;       // inhibition decay per unit of age difference

  std::ifstream inFile;
  std::ofstream outFile;
  double inhibScale = 0;  // radial scale of the drawn inhibition profile

 private:
  // Input lines, bounded, and what was reported about them on util::err.
  core::LineReader inputLines_;
  core::RecordLine record_;        // the last line read; its storage is reused
  InputProblems inputProblems_;

  // The analysis of a window, and the window gathered from prims for it; kept so that
  // a step allocates nothing once warmed up.
  core::Analyser analyser_;
  std::vector<core::Primordium> window_;
  std::vector<core::Point> placed_;

  void reportWriteFailure() const;
  void writeResult(int count, double least, double greatest, double actual);
  void openInput();
  void openOutput();
  int outFd_ = -1;  // the output file, open to hold its lock and to cut it back
};
