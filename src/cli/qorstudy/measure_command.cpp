// qorstudy measure: the measures of every analysis of a model directory, their
// summary and the null model.

#include <cstdio>
#include <iostream>
#include <memory>

#include "study/atomic_file.h"
#include "cli/qorstudy/command.h"
#include "cli/qorstudy/commands.h"
#include "study/output_check.h"
#include "study/provenance.h"
#include "cli/qorstudy/study_command.h"
#include "study/study_verdict.h"

namespace study {

namespace {

const char* const kDescription = R"(Runs the analysis of the model directory DIR (its view.v and input file) and writes one
CSV line per analysis:
  record,plant,prim,age,acting,min_inhib,max_inhib,actual_inhib,ratio,best_angle_deg,
  organ_angle_deg,deviation_deg,share_below,normalized,local_minima,minimum_rank,
  informative
record, prim, acting, min_inhib, max_inhib and actual_inhib are the plug-in's Id, Prim,
Prims, MinInhib, MaxInhib and ActualInhib; plant comes from DIR/records.csv.
share_below = (ring points strictly below actual_inhib + 1/2 x ring points equal to
it) / RingPoints: 0.5 is what an organ at a random angle gets. An analysis is
informative (1) when something acts, a ring point was sampled and the ring is not flat
(max - min > 1e-12 x max); otherwise (0) its deviation_deg, share_below, normalized
and minimum_rank are empty and the summaries and nulls leave it out and count it.
The summary has analyses, the medians, informative, and the circular statistics of
deviation_deg: circular_mean_deg, resultant_length and p_vtest (V-test toward 0, normal
approximation; the pooled row takes each plant's mean direction as one unit).)";

const char* const kNulls = R"(The nulls (--null KIND; their columns go to the summary, the pooled answers to the
verdict line):
  position  is each organ better placed than at a uniformly random angle, given the
            older organs? Statistic: of the informative analyses with share_below not
            exactly 0.5, the number below 0.5; exact one-sided sign test (binomial(n,
            1/2), upper tail), no Monte Carlo error. Pooled over every organ
            (independent under this null). Columns below_half, above_half,
            p_position, q_position.
  shuffle   does the order of the divergences matter? K permutations of the
            divergences leading to analysed organs (those leading to organs that only
            act, and every age, kept fixed). Statistic: a record's median share_below
            (pooled: the mean of the records' medians, each plant one unit);
            one-sided, small is better; p = (1 + permutations at most the real one) /
            (K + 1), Monte Carlo standard error sqrt(p (1 - p) / K). Columns
            shuffle_statistic, null_share_below_low/high (2.5 and 97.5 % quantiles of
            the permutations' statistic), p_shuffle, p_shuffle_se, shuffle_ties,
            q_shuffle.
  golden    does the least-inhibited angle predict an organ better than a clock (the
            next older organ plus 137.5 degrees, its sign fitted per record)? Per organ
            clock error - field error; one-sided Wilcoxon signed-rank test (exact up
            to 200 differences, normal beyond); pooled on the records' median
            differences, each plant one unit. Columns median_abs_error_field_deg,
            median_abs_error_clock_deg, p_golden, q_golden.
q_...: Benjamini-Hochberg over the records' rows.)";

}  // namespace

int measureCommand(const std::vector<std::string>& args) {
  Command c("measure", "qorstudy measure DIR [options]", kDescription);
  c.value("-o", "FILE",
          "the measures go to FILE (default: standard output); a summary table then goes to "
          "standard error");
  c.value("--summary", "FILE", "per-record summary as CSV, with a pooled row \"all\"");
  declareStudyOptions(c);
  c.positionals(1, 1, "one model directory is needed (see --help)");
  c.footer(kNulls);
  return c.run(args, [&](const CommandLine& cl) {
    const Notes notes = [](const std::string& line) { std::cerr << line << "\n"; };
    const StudyData data = loadCommandStudy(cl, notes);
    std::vector<NamedFile> outputs;
    if (cl.has("-o")) outputs.push_back({cl.value("-o"), "-o"});
    if (cl.has("--summary")) outputs.push_back({cl.value("--summary"), "--summary"});
    checkOutputs(outputs, directoryInputs(data.dir, data.parameters.inFile));
    std::vector<std::vector<OrganMeasures>> measures;
    const std::vector<RecordSummary> summaries = measureWithSummaries(data, cl, notes, measures);
    std::size_t analyses = 0;
    for (const auto& m : measures) analyses += m.size();
    if (analyses == 0)
      throw StudyError(data.dir + ": no analysis: none of the " +
                       std::to_string(data.records.size()) +
                       " records of the input file gave one; nothing is written");
    const NullOptions nulls = nullOptions(cl);
    const SummaryColumns columns = nulls.columns();

    const std::string text = measuresCsvText(data, measures);
    if (cl.has("-o")) {
      writeFileAtomically(cl.value("-o"), text);
    } else {
      std::fwrite(text.data(), 1, text.size(), stdout);
      if (std::fflush(stdout) != 0 || std::ferror(stdout))
        throw StudyError("standard output cannot be written");
    }
    if (cl.has("--summary")) {
      std::string csv = summaryCsvHeader(columns) + "\n";
      for (const RecordSummary& s : summaries) csv += summaryCsvLine(s, columns) + "\n";
      writeFileAtomically(cl.value("--summary"), csv);
    }
    for (const NamedFile& o : outputs)
      writeProvenance(o.path, OutputKind::File, studyInputs(data), nulls.usedSeed());
    if (cl.has("-o") || nulls.any())
      std::cerr << summaryTable(summaries, columns)
                << verdictLine(summaries.back(), nulls, data.parameters) << "\n";
    return 0;
  });
}

}  // namespace study
