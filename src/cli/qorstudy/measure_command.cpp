// qorstudy measure: the measures of every analysis of a model directory, their
// summary and the null model.

#include <cstdio>
#include <iostream>
#include <memory>

#include "study/atomic_file.h"
#include "study/inference/group_difference.h"
#include "cli/qorstudy/command.h"
#include "cli/qorstudy/commands.h"
#include "study/order/reordered_study.h"
#include "study/output_check.h"
#include "study/provenance.h"
#include "cli/qorstudy/study_command.h"
#include "study/measure/study_verdict.h"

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
approximation; the pooled row takes each plant's mean direction, over all its records,
as one unit).
With --order reconstructed the records are measured in the initiation order that
`qorstudy order DIR` finds with its defaults (prim is then the reconstructed position),
and a last column order_changed is 1 where the analysis's window (the analysed organ
and every acting one, positions prim to prim + acting) holds at some position another
organ than the measured order has there, else 0 (the same organs at the same places; a
record that nothing moved gives the measured order's rows bit for bit).
Exit status 3 when a record is kept as measured or the order's estimate did not settle.)";

// Printed after the options through footer(). For the shuffle's formula, K = 999 permutations of
// which 4 are at most the real one give p = 5 / 1000 = 0.005; p cannot fall below 1 / (K + 1), so
// K limits how small it can get.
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
            act, and every age, kept fixed; each record permuted within itself).
            Statistic: a record's median share_below (pooled: the mean over plants
            of each plant's median share_below over all its records);
            one-sided, small is better; p = (1 + permutations at most the real one) /
            (K + 1), Monte Carlo standard error sqrt(p (1 - p) / K). Columns
            shuffle_statistic, null_share_below_low/high (2.5 and 97.5 % quantiles of
            the permutations' statistic), p_shuffle, p_shuffle_se, shuffle_ties,
            q_shuffle.
  golden    does the least-inhibited angle predict an organ better than a clock (the
            next older organ plus 137.5 degrees, its sign fitted per record, and for
            the pooled row per plant over all its records)? Per organ clock error -
            field error; one-sided Wilcoxon signed-rank test (exact up to 200
            differences, normal beyond); pooled on the plants' median differences.
            Columns median_abs_error_field_deg, median_abs_error_clock_deg, p_golden,
            q_golden.
The pooled row takes the plant (records.csv's plant column) as the unit of the shuffle,
golden and circular statistics: a plant split into several records at a missing angle
counts once, a record without a plant name is a plant of its own. The position null
pools every organ (independent under that null). Per-record rows are the record's own.
q_...: Benjamini-Hochberg over the records' rows.

Groups (records.csv's group column, from import --group or --group-column): the
summary has a row per group (record "group", plant the group's name), pooled as the
row "all" is, after the records and before "all"; the nulls' columns are empty there.
--compare-groups FILE tests whether the groups differ, the plant as the unit, in the
median share_below (the median over a group's plants of each plant's median) and in
the permutation rate (a group's posterior expected count of organs out of initiation
order, from the order model of qorstudy order fitted to every record, over its
organs). The group labels are permuted among the plants, the group sizes kept;
statistic: the second group's value minus the first's (more groups: the range),
two-sided, p = (1 + permutations at least as far from 0) / (permutations + 1). The
effect is that difference, with a 95 % percentile interval from a bootstrap of plants
within each group. FILE: measure,group,plants,value,ci_low,ci_high,p_permutation.)";

}  // namespace

// Loads the study, puts it into the reconstructed order if asked, measures every record and then
// writes the CSV, the summary and the group test in turn. The output paths are compared with the
// inputs before the measuring, and a study without any analysis is refused before the first write.
int measureCommand(const std::vector<std::string>& args) {
  Command c("measure", "qorstudy measure DIR [options]", kDescription);
  c.value("-o", "FILE",
          "the measures go to FILE (default: standard output); a summary table then goes to "
          "standard error");
  c.value("--summary", "FILE", "per-record summary as CSV, with a pooled row \"all\"");
  c.value("--compare-groups", "FILE",
          "test whether the groups differ in median share_below and permutation rate "
          "(defined below); the table goes to standard error");
  // The upper limits here and for --bootstrap keep both counts well inside int, to which the body
  // casts them.
  c.integer("--permutations", "N",
            "the group test's permutations of plants, 1 to 1000000 (default 9999)", 1, 1000000);
  c.integer("--bootstrap", "B",
            "the group test's bootstrap replicates, 0 to 100000 (default 2000)", 0, 100000);
  c.integer("--group-seed", "S", "the group test's seed (default 1)", 0);
  // Each of the group test's settings is refused without --compare-groups, so "--bootstrap 500"
  // alone gives status 2 instead of being silently ignored. The message starts with the option's
  // own name.
  for (const char* o : {"--permutations", "--bootstrap", "--group-seed"})
    c.needs(o, {"--compare-groups"}, std::string(o) + " is the group test's: give --compare-groups FILE too");
  c.value("--order", "ORDER",
          "measured (default: the records as they are) or reconstructed (in the initiation "
          "order that qorstudy order finds, with the column order_changed)");
  declareStudyOptions(c);
  c.positionals(1, 1, "one model directory is needed (see --help)");
  c.footer(kNulls);
  c.check([](const CommandLine& cl) {
    // Called only for the exception it throws; the index is dropped. Checking here refuses a
    // misspelt order before any data is loaded.
    cl.choice("--order", {"measured", "reconstructed"}, "the orders are measured and reconstructed");
  });
  return c.run(args, [&](const CommandLine& cl) {
    const Notes notes = notesToStderr();
    StudyData data = loadCommandStudy(cl, notes);
    // The check above leaves "measured", "reconstructed" or no option at all, so one comparison
    // settles it.
    const bool reconstructed = cl.value("--order") == "reconstructed";
    bool problems = false;
    order::StudyOrder reordered;
    if (reconstructed) {
      order::ReorderedStudy r = order::reorderStudy(data, {});
      std::vector<std::string> said;
      // Pairs the records as measured with their reconstructed orders by index, so it has to run
      // before `data` is replaced below.
      for (std::size_t i = 0; i < data.records.size(); ++i)
        said.push_back(order::keptAsMeasuredText(data.records[i], r.order.records[i]));
      said.push_back(order::unsettledText(r.order.fit));
      for (const std::string& why : said)
        if (!why.empty()) {
          // Only remembered here: the run goes on and writes its outputs, and the status becomes 3
          // at the end.
          problems = true;
          notes(why);
        }
      // From here on the measures, summaries and groups all see the reordered records. The order
      // itself is kept apart, because the order_changed column needs it later.
      data = std::move(r.data);
      reordered = std::move(r.order);
    }
    std::vector<NamedFile> outputs;
    if (cl.has("-o")) outputs.push_back({cl.value("-o"), "-o"});
    if (cl.has("--summary")) outputs.push_back({cl.value("--summary"), "--summary"});
    if (cl.has("--compare-groups"))
      outputs.push_back({cl.value("--compare-groups"), "--compare-groups"});
    // Done before the measuring, so that a clash between the output paths and the study's own
    // files ends the run before the long work and before anything is overwritten.
    checkOutputs(outputs, directoryInputs(data.dir, data.parameters.inFile));
    std::vector<std::vector<OrganMeasures>> measures;
    // Fills `measures` with one list per record, in the order of data.records; the summaries end
    // with the pooled row.
    const std::vector<RecordSummary> summaries = measureWithSummaries(data, cl, notes, measures);
    std::size_t analyses = 0;
    for (const auto& m : measures) analyses += m.size();
    // A list per record may exist and still be empty, so the analyses are counted rather than the
    // lists.
    if (analyses == 0)
      throw StudyError(data.dir + ": no analysis: none of the " +
                       std::to_string(data.records.size()) +
                       " records of the input file gave one; nothing is written");
    const NullOptions nulls = nullOptions(cl);
    const SummaryColumns columns = nulls.columns();
    // The groups' rows go before the pooled one.
    std::vector<RecordSummary> rows = summaries;
    const std::vector<RecordSummary> groups = summarizeGroups(data, measures);
    // Relies on the pooled row being last: two records and two groups give record, record, group,
    // group, "all". Without groups the range is empty and the rows stay as they are.
    rows.insert(rows.end() - 1, groups.begin(), groups.end());

    // Left in its default state for the measured order, and filled in only when there is a
    // reconstruction to compare with.
    ExtraColumn orderChanged;
    if (reconstructed)
      orderChanged = {order::kOrderChangedColumn, [&](std::size_t i, const OrganMeasures& m) {
                        // The window runs from the analysed organ over the acting ones: prim 5
                        // with 12 acting covers positions 5 to 17. The lambda refers to
                        // `reordered`, which must therefore outlive the call that makes the CSV
                        // text.
                        return std::string(
                            order::windowChanged(reordered.records[i], m.prim, m.prim + m.acting)
                                ? "1"
                                : "0");
                      }};
    const std::string text = measuresCsvText(data, measures, orderChanged);
    if (cl.has("-o")) {
      writeFileAtomically(cl.value("-o"), text);
    } else {
      std::fwrite(text.data(), 1, text.size(), stdout);
      // Output may sit in the buffer after fwrite, so a full disk or a closed pipe can show only
      // at the flush; without this test the command could report success for a truncated CSV.
      if (std::fflush(stdout) != 0 || std::ferror(stdout))
        throw StudyError("standard output cannot be written");
    }
    if (cl.has("--summary")) {
      std::string csv = summaryCsvHeader(columns) + "\n";
      for (const RecordSummary& s : rows) csv += summaryCsvLine(s, columns) + "\n";
      writeFileAtomically(cl.value("--summary"), csv);
    }
    for (const NamedFile& o : outputs)
      writeProvenance(o.path, OutputKind::File, studyInputs(data), nulls.usedSeed());
    // Without -o the CSV already fills standard output, so the table appears only when a file was
    // named or a null was asked for. The verdict gets `summaries`, which lacks the group rows,
    // while the table shows them.
    if (cl.has("-o") || nulls.any())
      std::cerr << summaryTable(rows, columns)
                << verdictLine(summaries, nulls, data) << "\n";
    if (cl.has("--compare-groups")) {
      std::map<int, std::string> byRecord;
      // Records without a group are left out of the map, and the rest are keyed by record id
      // rather than by position.
      for (const StudyRecord& r : data.records)
        if (!r.group.empty()) byRecord[r.id] = r.group;
      // A plain StudyError, hence status 1: the command line is right, but the study holds no
      // groups to compare.
      if (byRecord.empty())
        throw StudyError(data.dir + "/records.csv: no record has a group; import with --group "
                         "NAME=GLOB or --group-column NAME");
      inference::GroupDifferenceOptions o;
      // The defaults repeat those named in the option texts above; change both together.
      o.permutations = static_cast<int>(cl.integer("--permutations", 9999));
      o.bootstrap = static_cast<int>(cl.integer("--bootstrap", 2000));
      o.seed = static_cast<std::uint64_t>(cl.integer("--group-seed", 1));
      // The variable has the same name as the namespace. This compiles because a name before "::"
      // is looked up among namespaces and types only, but the variable must not be confused with
      // the namespace in what follows.
      const order::StudyOrder order = order::reconstructOrder(data.records, order::FitOptions{});
      // Brings together the measures, the groups and the fitted order per plant, since the test's
      // unit is the plant and a plant may be split over several records.
      const inference::GroupDifference d = inference::compareGroupsByPlant(
          inference::groupedPlants(data.records, measures, byRecord, order), o);
      writeFileAtomically(cl.value("--compare-groups"), inference::groupDifferenceCsv(d));
      std::cerr << inference::groupDifferenceTable(d);
    }
    // Reached only after every requested output is written, so status 3 marks usable files whose
    // order needs a closer look, unlike status 1.
    return problems ? 3 : 0;
  });
}

}  // namespace study
