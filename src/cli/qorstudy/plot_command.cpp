// qorstudy plot: the figures of a model directory's study, PNG or PDF.

#include <charconv>
#include <iostream>
#include <memory>

#include "cli/qorstudy/command.h"
#include "cli/qorstudy/commands.h"
#include "study/output_check.h"
#include "study/plot_file.h"
#include "cli/qorstudy/study_command.h"
#include "study/provenance.h"
#include "study/study_plots.h"

namespace study {

namespace {

const char* const kUsage = R"(qorstudy plot DIR -o FILE.png|FILE.pdf [options]

  qorstudy plot DIR --record R -o FILE            a record: its divergences above each
                                                  organ's deviation and share_below
  qorstudy plot DIR --record R --prim P -o FILE   one analysis: inhibition around the ring,
                                                  the least, the organ and the local minima
  qorstudy plot DIR -o FILE [--shuffles K]        every record's median share_below, with
                                                  the null model's range)";

const char* const kDescription =
    "R is a record id (the record column of measure) or a plant's name (plant), P a\n"
    "primordium index (prim).";

// A record by its id, or by its plant's name when no record has that id (or the text
// is not a whole number).
const StudyRecord& findRecord(const StudyData& data, const std::string& text) {
  if (data.records.empty()) throw StudyError(data.dir + ": the input holds no record");
  long long id = 0;
  const char* end = text.data() + text.size();
  const auto [stop, error] = std::from_chars(text.data(), end, id);
  const bool whole = error == std::errc() && stop == end;
  if (whole)
    for (const StudyRecord& r : data.records)
      if (r.id == id) return r;
  std::vector<const StudyRecord*> named;
  for (const StudyRecord& r : data.records)
    if (!r.plant.empty() && r.plant == text) named.push_back(&r);
  if (named.size() == 1) return *named.front();
  if (named.size() > 1) {
    std::string ids;
    for (const StudyRecord* r : named) ids += (ids.empty() ? "" : ", ") + std::to_string(r->id);
    throw StudyError("plant " + text + " has " + std::to_string(named.size()) + " records (" + ids +
                     "): give one of their ids");
  }
  if (whole)
    throw StudyError("no record " + text + " in " + data.dir + "; its records are " +
                     std::to_string(data.records.front().id) + " to " +
                     std::to_string(data.records.back().id));
  std::string plants;
  int listed = 0;
  for (const StudyRecord& r : data.records)
    if (!r.plant.empty() && listed < 5) plants += (listed++ ? ", " : "") + r.plant;
  throw StudyError("no record id or plant " + text + " in " + data.dir +
                   (plants.empty() ? std::string("; its records have no plant names")
                                   : "; its plants include " + plants));
}

}  // namespace

int plotCommand(const std::vector<std::string>& args) {
  Command c("plot", kUsage, kDescription);
  c.value("-o", "FILE", "the figure, .png or .pdf (the page is 6 to 7 inches wide)");
  c.value("--record", "R", "the record to draw: its id, or its plant's name");
  c.integer("--prim", "P", "with --record: the ring of the analysis of primordium P", 0);
  c.integer("--dpi", "N", "a PNG's resolution, 30 to 1200 (default 200)", kLeastDpi, kMostDpi);
  declareStudyOptions(c, false);
  c.positionals(1, 1, "one model directory is needed (see --help)");
  c.check([](const CommandLine& cl) {
    if (!cl.has("-o")) throw StudyError("-o FILE is needed: the figure to write (.png or .pdf)");
  });
  c.needs("--prim", {"--record"}, "--prim needs --record");
  c.check([](const CommandLine& cl) {
    if (cl.has("--shuffles") && cl.has("--record"))
      throw StudyError("--shuffles is for the summary figure, without --record");
  });
  return c.run(args, [&](const CommandLine& cl) {
    const Notes notes = [](const std::string& line) { std::cerr << line << "\n"; };
    const StudyData data = loadCommandStudy(cl, notes);
    const int dpi = static_cast<int>(cl.integer("--dpi", 200));
    const std::string out = cl.value("-o");
    checkOutputs({{out, "-o"}}, directoryInputs(data.dir, data.parameters.inFile));

    if (cl.has("--record")) {
      const StudyRecord& record = findRecord(data, cl.value("--record"));
      RecordMeasurer measurer;
      if (cl.has("--prim")) {
        if (data.parameters.analysis.ringPoints > kMostRingFigurePoints)
          throw StudyError("RingPoints " + std::to_string(data.parameters.analysis.ringPoints) +
                           ": a ring figure draws at most " +
                           std::to_string(kMostRingFigurePoints) +
                           " ring points; give fewer with --set RingPoints=N");
        const long long prim = cl.integer("--prim", 0);
        RingProfile ring;
        if (prim > 2147483647LL ||
            !measurer.profile(record.prims, record.id, static_cast<int>(prim), data.parameters, ring))
          throw StudyError("record " + std::to_string(record.id) + " has no analysis of primordium " +
                           std::to_string(prim) + " (" + std::to_string(record.prims.size()) +
                           " primordia, MinPrims " + std::to_string(data.parameters.minPrims) + ")");
        PlotFile file(out, kRingFigure, dpi);
        drawRingFigure(file, record, ring);
        file.finish();
      } else {
        std::vector<OrganMeasures> measures;
        measurer.measure(record.prims, record.id, data.parameters, measures);
        PlotFile file(out, kRecordFigure, dpi);
        drawRecordFigure(file, record, measures);
        file.finish();
      }
    } else {
      std::vector<std::vector<OrganMeasures>> measures;
      const std::vector<RecordSummary> summaries = measureWithSummaries(data, cl, notes, measures);
      const int shuffles = static_cast<int>(cl.integer("--shuffles", 0));
      PlotFile file(out, kSummaryFigure, dpi);
      drawSummaryFigure(file, summaries, shuffles);
      file.finish();
    }
    writeProvenance(out, OutputKind::File, studyInputs(data), nullOptions(cl).usedSeed());
    std::cerr << "plot: " << out << "\n";
    return 0;
  });
}

}  // namespace study
