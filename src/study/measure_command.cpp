// qorstudy measure: the measures of every analysis of a model directory, their
// summary and the null model.

#include <cstdio>
#include <iostream>
#include <memory>

#include "atomic_file.h"
#include "command_line.h"
#include "commands.h"
#include "output_check.h"
#include "study_command.h"

namespace study {

namespace {

const char* const kHelp = R"(Usage: qorstudy measure DIR [options]

Runs the analysis of the model directory DIR (its view.v and input file) and writes one
CSV line per analysis:
  record,plant,prim,age,acting,min_inhib,max_inhib,actual_inhib,ratio,best_angle_deg,
  organ_angle_deg,deviation_deg,share_below,normalized,local_minima,minimum_rank
record, prim, acting, min_inhib, max_inhib and actual_inhib are the plug-in's Id, Prim,
Prims, MinInhib, MaxInhib and ActualInhib; plant comes from DIR/records.csv.

Options:
  -o FILE            the measures go to FILE (default: standard output); a summary
                     table then goes to standard error
  --summary FILE     per-record summary as CSV, with a pooled row "all"
  --set Key=Value    override a parameter of view.v for this run (repeatable)
  --shuffles K       null model: K random permutations of each record's divergences
                     (K from 1 to 1000000); adds null_share_below_low/high (2.5 % and
                     97.5 % quantiles) and p_shuffle to the summary
  --seed S           the null model's seed (default 1); results do not depend on --jobs
  --jobs N           threads, 1 to 4096 (default: every processor)
  --help             this text
)";

}  // namespace

// Works in two stages with separate exit codes: a bad command line returns 2 before any study is
// loaded, while a StudyError from loading, measuring or writing returns 1. Both stages prefix the
// message with the command's name on standard error.
int measureCommand(const std::vector<std::string>& args) {
  std::unique_ptr<CommandLine> cl;
  try {
    // Takes a copy, because the shared set of study options must not gain the two options that
    // belong to this command alone.
    std::set<std::string> valued = kStudyOptions;
    valued.insert({"-o", "--summary"});
    cl = std::make_unique<CommandLine>(args, valued, std::set<std::string>{"--help", "-h"},
                                       std::set<std::string>{"--set"});
    // Tested before the directory count, so that --help works without a directory.
    if (cl->has("--help") || cl->has("-h")) {
      std::cout << kHelp;
      return 0;
    }
    if (cl->positional().size() != 1) throw StudyError("one model directory is needed (see --help)");
    checkStudyOptions(*cl);
  } catch (const StudyError& e) {
    std::cerr << "qorstudy measure: " << e.what() << "\n";
    return 2;
  }
  try {
    // Notes go to standard error because standard output may be carrying the CSV.
    const Notes notes = [](const std::string& line) { std::cerr << line << "\n"; };
    const StudyData data = loadCommandStudy(*cl, notes);
    std::vector<NamedFile> outputs;
    if (cl->has("-o")) outputs.push_back({cl->value("-o"), "-o"});
    if (cl->has("--summary")) outputs.push_back({cl->value("--summary"), "--summary"});
    // Comes before the measuring, so that an output refused here costs no shuffle run and nothing
    // has been written yet.
    checkOutputs(outputs, directoryInputs(data.dir, data.parameters.inFile));
    std::vector<std::vector<OrganMeasures>> measures;
    // Fills `measures` with one vector per record. The CSV loop below pairs measures[i] with
    // data.records[i], so the two must keep the same order.
    const std::vector<RecordSummary> summaries = measureWithSummaries(data, *cl, notes, measures);
    const bool withNull = cl->has("--shuffles");
    std::size_t analyses = 0;
    for (const auto& m : measures) analyses += m.size();
    // Must stay ahead of every write: a run without analyses then leaves an earlier output file
    // alone instead of replacing it with a bare header.
    if (analyses == 0)
      throw StudyError(data.dir + ": no analysis: none of the " +
                       std::to_string(data.records.size()) +
                       " records of the input file gave one; nothing is written");

    std::string text = std::string(kMeasuresHeader) + "\n";
    for (std::size_t i = 0; i < measures.size(); ++i)
      for (const OrganMeasures& m : measures[i])
        text += measuresCsvLine(m, data.records[i].plant) + "\n";
    if (cl->has("-o")) {
      writeFileAtomically(cl->value("-o"), text);
    } else {
      std::fwrite(text.data(), 1, text.size(), stdout);
      // The flush forces buffered bytes out, so a full disk or closed pipe shows up here and not
      // after a return of 0. The stream's error flag also covers a short fwrite, whose count is
      // not looked at.
      if (std::fflush(stdout) != 0 || std::ferror(stdout))
        throw StudyError("standard output cannot be written");
    }
    if (cl->has("--summary")) {
      // The same `withNull` goes to header, rows and table, which keeps their columns in step.
      std::string csv = summaryCsvHeader(withNull) + "\n";
      for (const RecordSummary& s : summaries) csv += summaryCsvLine(s, withNull) + "\n";
      writeFileAtomically(cl->value("--summary"), csv);
    }
    // Without -o and without shuffles no table is printed, and standard output holds the CSV
    // alone.
    if (cl->has("-o") || withNull) std::cerr << summaryTable(summaries, withNull);
    return 0;
  } catch (const StudyError& e) {
    std::cerr << "qorstudy measure: " << e.what() << "\n";
    return 1;
  }
}

}  // namespace study
