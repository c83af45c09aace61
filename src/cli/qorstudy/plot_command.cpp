// qorstudy plot: the figures of a model directory's study, PNG, PDF or SVG.

#include <charconv>
#include <iostream>
#include <memory>

#include "cli/qorstudy/command.h"
#include "cli/qorstudy/commands.h"
#include "study/plot/distribution_plot.h"
#include "study/plot/figure_caption.h"
#include "study/order/reordered_study.h"
#include "study/plot/order_figure.h"
#include "study/output_check.h"
#include "study/plot/plot_file.h"
#include "cli/qorstudy/study_command.h"
#include "study/provenance.h"
#include "study/plot/study_plots.h"

namespace study {

namespace {

// Draws one figure per run from a model directory: a record in both orders, the distribution of
// divergences, one organ's ring, one record, or the summary of all records. Option checks run
// first and rule out combinations that would ask for two figures at once. The run body loads the
// study, makes sure the output is none of the inputs, and may then swap the loaded records for
// reordered ones, so the later branches need not know which order they draw. Each figure file is
// opened, drawn into and finished, in that sequence.
const char* const kUsage = R"(qorstudy plot DIR -o FILE.png|FILE.pdf|FILE.svg [options]

  qorstudy plot DIR --record R -o FILE            a record: its divergences above each
                                                  organ's deviation and share_below
  qorstudy plot DIR --record R --prim P -o FILE   one analysis: inhibition around the ring,
                                                  the least, the organ and the local minima
  qorstudy plot DIR -o FILE [--shuffles K]        every record's median share_below, with
                                                  the null model's range
  qorstudy plot DIR --distribution [--against STEMS] -o FILE
                                                  the divergence angles of every record as a
                                                  histogram (bins of 10 degrees, shares of
                                                  the count), against those of STEMS, with
                                                  the 137.5 degree mark
  qorstudy plot DIR --record R --order both -o FILE
                                                  a record's divergences in measured order
                                                  above those in reconstructed order, the
                                                  organs moved marked in both)";

const char* const kDescription =
    "R is a record id (the record column of measure) or a plant's name (plant), P a\n"
    "primordium index (prim). STEMS is a model directory (as qorstudy import makes it) or\n"
    "a long table that qorstudy import reads (as qorstudy simulate writes it). Every\n"
    "figure has a caption line below it: the data, alpha, beta, Distance, MaxPrims, the\n"
    "p-values of the nulls run, and the version.";

// A record by its id, or by its plant's name when no record has that id (or the text
// is not a whole number).
const StudyRecord& findRecord(const StudyData& data, const std::string& text) {
  // The error messages further down read the first and last record, so an empty study has to be
  // refused here. The reference returned points into `data`, which must therefore outlive it and
  // not be reassigned while it is in use.
  if (data.records.empty()) throw StudyError(data.dir + ": the input holds no record");
  long long id = 0;
  const char* end = text.data() + text.size();
  const auto [stop, error] = std::from_chars(text.data(), end, id);
  // The whole text must be a number that fits: for \"12a\" from_chars reads 12 but stops before
  // the end, so the text is taken as a plant's name. A number too large for long long reports an
  // error and is treated as a name too.
  const bool whole = error == std::errc() && stop == end;
  // An id is tried before a name, so a plant called \"7\" can be found by that name only when no
  // record has the id 7.
  if (whole)
    for (const StudyRecord& r : data.records)
      if (r.id == id) return r;
  // All records of the plant are collected instead of stopping at the first, because a plant may
  // have several and picking one silently could draw the wrong record. Records with an empty plant
  // name never match.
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
  // Reached when neither an id nor a plant matched. A text that is a number was most likely meant
  // as an id, so the message speaks of ids; other text gets plant names instead.
  if (whole)
    throw StudyError("no record " + text + " in " + data.dir + "; its records are " +
                     std::to_string(data.records.front().id) + " to " +
                     std::to_string(data.records.back().id));
  // At most five names are listed, which keeps the message short for a large study. `listed` also
  // places the commas: it is 0 for the first name, which gets none in front.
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
  c.value("-o", "FILE", "the figure, .png, .pdf or .svg (the page is 6 to 7 inches wide)");
  c.value("--record", "R", "the record to draw: its id, or its plant's name");
  c.integer("--prim", "P", "with --record: the ring of the analysis of primordium P", 0);
  c.integer("--dpi", "N", "a PNG's resolution, 30 to 1200 (default 200)", kLeastDpi, kMostDpi);
  c.flag("--distribution", "every record's divergences as a histogram, with the 137.5 degree mark");
  c.value("--against", "STEMS",
          "with --distribution: the other stems' divergences over them (simulated, or another study)");
  c.value("--order", "ORDER",
          "measured (default), reconstructed (the records in the initiation order that "
          "qorstudy order finds with its defaults) or, with --record, both");
  declareStudyOptions(c, false);
  c.positionals(1, 1, "one model directory is needed (see --help)");
  c.required("-o", "-o FILE is needed: the figure to write (.png, .pdf or .svg)");
  c.needs("--prim", {"--record"}, "--prim needs --record");
  // choice gives the position in the list, so 2 is `both`. That figure compares the two orders of
  // a single record, which is why it needs --record and cannot be combined with the ring of one
  // primordium.
  c.check([](const CommandLine& cl) {
    const bool both = cl.choice("--order", {"measured", "reconstructed", "both"},
                                "the orders are measured, reconstructed and both") == 2;
    if (both && (!cl.has("--record") || cl.has("--prim")))
      throw StudyError("--order both draws a record's divergences: give --record R, without --prim");
  });
  // Together with the check above, these refusals keep the branches of the run body exclusive. For
  // example, --order both requires --record while --distribution forbids it, so the early return
  // for `both` cannot swallow a distribution figure.
  c.check([](const CommandLine& cl) {
    if (cl.has("--shuffles") && cl.has("--record"))
      throw StudyError("--shuffles is for the summary figure, without --record");
    if (cl.has("--against") && !cl.has("--distribution"))
      throw StudyError("--against is for the distribution figure: give --distribution");
    if (cl.has("--distribution") && (cl.has("--record") || cl.has("--shuffles")))
      throw StudyError("--distribution draws every record's divergences: without --record and --shuffles");
  });
  return c.run(args, [&](const CommandLine& cl) {
    // Notes are only printed here; unlike in the order command they do not change the exit status,
    // which is 0 once the figure is written.
    const Notes notes = notesToStderr();
    StudyData data = loadCommandStudy(cl, notes);
    const int dpi = static_cast<int>(cl.integer("--dpi", 200));
    const std::string out = cl.value("-o");
    // The --against source joins the inputs so that -o cannot name it either. The check comes
    // before any figure file is opened.
    std::vector<NamedFile> inputs = directoryInputs(data.dir, data.parameters.inFile);
    if (cl.has("--against")) inputs.push_back({cl.value("--against"), "--against"});
    checkOutputs({{out, "-o"}}, inputs);
    const std::string orderName = cl.value("--order", "measured");
    if (orderName != "measured") {
      // Empty options mean the reconstruction runs with its defaults. It covers all the records
      // even when only one is drawn.
      order::ReorderedStudy reordered = order::reorderStudy(data, {});
      if (orderName == "both") {
        const StudyRecord& record = findRecord(data, cl.value("--record"));
        // The record's index is its position in data.records, and the reordered study keeps the
        // records in that same sequence, so one index reaches the measured record, its order and
        // its reordered copy.
        const std::size_t i = record.index;
        const order::RecordOrder& ro = reordered.order.records[i];
        if (const std::string why = order::keptAsMeasuredText(record, ro); !why.empty()) notes(why);
        // One flag per organ, set for any kind other than None, so organs initiated at one node
        // are marked as well as swapped ones.
        std::vector<bool> moved;
        for (const order::OrganPlace& o : ro.organs) moved.push_back(o.kind != order::Kind::None);
        PlotFile file(out, kOrderFigure, dpi);
        drawOrderFigure(file, QString::fromStdString(order::recordName(record)), record,
                        reordered.data.records[i], ro.initiation, moved);
        file.finish();
        std::cerr << "plot: " << out << "\n";
        return 0;
      }
      // From here on `data` holds the reordered records, and every figure below draws them without
      // further tests. Records must be looked up after this assignment, since a reference taken
      // earlier would point into the replaced data.
      data = std::move(reordered.data);
    }

    if (cl.has("--distribution")) {
      const std::vector<double> measured = divergencesDeg(data.records);
      // The first caption part is also the label of the study's own histogram, taken below with
      // parts.front(), so it has to stay first.
      std::vector<std::string> parts{stemsName(data.dir, data.records.size(), measured.size())};
      std::vector<double> against;
      std::string againstName;
      if (cl.has("--against")) {
        const std::string path = cl.value("--against");
        const std::vector<StudyRecord> stems = readStems(path, notes);
        against = divergencesDeg(stems);
        // Asking for a comparison with stems that have no divergence is an error. Without
        // --against the vector and its name simply stay empty and are passed on like that.
        if (against.empty()) throw StudyError(path + ": holds no divergence to draw");
        againstName = stemsName(path, stems.size(), against.size());
        parts.push_back("against " + againstName);
      }
      if (measured.empty()) throw StudyError(data.dir + ": holds no divergence to draw");
      parts.push_back(kDistributionNote);
      PlotFile file(out, kDistributionFigure, dpi, figureCaption(parts));
      drawDistributionFigure(file, measured, QString::fromStdString(parts.front()), against,
                             QString::fromStdString(againstName));
      file.finish();
    } else if (cl.has("--record")) {
      const StudyRecord& record = findRecord(data, cl.value("--record"));
      RecordMeasurer measurer;
      if (cl.has("--prim")) {
        // Tested before the profile is computed, so that a ring too fine to draw is refused
        // without doing that work. The limit applies to the ring figure only; the other figures
        // accept more points.
        if (data.parameters.analysis.ringPoints > kMostRingFigurePoints)
          throw StudyError("RingPoints " + std::to_string(data.parameters.analysis.ringPoints) +
                           ": a ring figure draws at most " +
                           std::to_string(kMostRingFigurePoints) +
                           " ring points; give fewer with --set RingPoints=N");
        const long long prim = cl.integer("--prim", 0);
        RingProfile ring;
        // The option is read as a 64-bit number but the profile takes an int. The size test stands
        // first and short-circuits the call, since 4294967296, for instance, would otherwise
        // narrow to 0 and draw a different primordium. A false result from profile means there is
        // no analysis for that organ, and `ring` must not be drawn.
        if (prim > 2147483647LL ||
            !measurer.profile(record.prims, record.id, static_cast<int>(prim), data.parameters, ring))
          throw StudyError("record " + std::to_string(record.id) + " has no analysis of primordium " +
                           std::to_string(prim) + " (" + std::to_string(record.prims.size()) +
                           " primordia, MinPrims " + std::to_string(data.parameters.minPrims) + ")");
        PlotFile file(out, kRingFigure, dpi, recordCaption(data, record, static_cast<int>(prim)));
        drawRingFigure(file, record, ring);
        file.finish();
      } else {
        std::vector<OrganMeasures> measures;
        measurer.measure(record.prims, record.id, data.parameters, measures);
        PlotFile file(out, kRecordFigure, dpi, recordCaption(data, record));
        drawRecordFigure(file, record, measures);
        file.finish();
      }
    } else {
      std::vector<std::vector<OrganMeasures>> measures;
      const std::vector<RecordSummary> summaries = measureWithSummaries(data, cl, notes, measures);
      // Without --shuffles the count is 0; the same number goes to the caption and the figure so
      // that the two agree.
      const int shuffles = static_cast<int>(cl.integer("--shuffles", 0));
      PlotFile file(out, kSummaryFigure, dpi, summaryCaption(data, summaries, shuffles));
      drawSummaryFigure(file, summaries, shuffles);
      file.finish();
    }
    // Written after finish, so the record follows a completed figure. It names the study's inputs
    // and the seed reported by the null options.
    writeProvenance(out, OutputKind::File, studyInputs(data), nullOptions(cl).usedSeed());
    std::cerr << "plot: " << out << "\n";
    return 0;
  });
}

}  // namespace study
