// qorstudy report: a model directory's study as one self-contained HTML page.

#include <iostream>
#include <memory>

#include "study/command_line.h"
#include "study/commands.h"
#include "study/atomic_file.h"
#include "study/output_check.h"
#include "study/plot_file.h"
#include "study/report/study_report.h"
#include "study/study_command.h"

namespace study {

namespace {

const char* const kHelp = R"(Usage: qorstudy report DIR -o FILE.html [options]

Runs the study of the model directory DIR as qorstudy measure does (the same options
give the same numbers) and writes one HTML page that needs nothing else: the data (the
input file, its records, plants and organs, and what reading them noted), the
parameters, the per-record and pooled summary with the columns of the nulls run and
the verdict line, a fit's tables (--fit), and the figures (the summary, and one per
record) inline. It can be mailed, attached to a notebook, opened without a network and printed.

Options:
  -o FILE            the page to write (written whole or not at all)
  --fit OUT          the output directory of a fit, whose fit.csv and models.csv join
                     the page
  --set Key=Value    override a parameter of view.v (repeatable)
  --null KIND        a null to test against: position, shuffle, golden (repeatable;
                     see qorstudy measure --help)
  --shuffles K       the shuffle null's permutations, 1 to 1000000; alone it means
                     --null shuffle
  --seed S           the shuffle null's seed (default 1)
  --jobs N           threads, 1 to 4096 (default: every processor)
  --help             this text
)";

}  // namespace

// Runs in two stages with different exit codes: 2 when the arguments themselves are wrong, 1 when
// reading, measuring, drawing or writing throws a StudyError, and 0 for success or help. The page
// goes to the -o file, messages to stderr and only the help text to stdout.
int reportCommand(const std::vector<std::string>& args) {
  // Held by pointer so that it can be built inside the first try, where its errors count as usage
  // errors, and still be used in the second.
  std::unique_ptr<CommandLine> cl;
  try {
    std::set<std::string> valued = kStudyOptions;
    valued.insert({"-o", "--fit", "--null"});
    cl = std::make_unique<CommandLine>(args, valued, std::set<std::string>{"--help", "-h"},
                                       std::set<std::string>{"--set", "--null"});
    // Help is answered before the checks below, so it works without a directory or -o.
    if (cl->has("--help") || cl->has("-h")) {
      std::cout << kHelp;
      return 0;
    }
    if (cl->positional().size() != 1) throw StudyError("one model directory is needed (see --help)");
    if (!cl->has("-o")) throw StudyError("-o FILE is needed: the page to write");
    checkStudyOptions(*cl);
  } catch (const StudyError& e) {
    std::cerr << "qorstudy report: " << e.what() << "\n";
    return 2;
  }
  try {
    ReportInput in;
    // Each note goes to stderr at once and into the page's list. Measuring is handed the same
    // function, so what it notes joins the list too.
    const Notes notes = [&](const std::string& line) {
      std::cerr << line << "\n";
      in.notes.push_back(line);
    };
    const StudyData data = loadCommandStudy(*cl, notes);
    const std::string out = cl->value("-o");
    std::vector<NamedFile> inputs = directoryInputs(data.dir, data.parameters.inFile);
    // The two fit files that the page will read count as inputs, so the output check sees them
    // before anything is measured.
    if (cl->has("--fit"))
      for (const char* name : {"/fit.csv", "/models.csv"})
        inputs.push_back({cl->value("--fit") + name, "--fit"});
    checkOutputs({{out, "-o"}}, inputs);
    std::vector<std::vector<OrganMeasures>> measures;
    const std::vector<RecordSummary> summaries = measureWithSummaries(data, *cl, notes, measures);
    // in only points at these three locals, which live until the page has been built.
    in.data = &data;
    in.measures = &measures;
    in.summaries = &summaries;
    in.nulls = nullOptions(*cl);
    in.fitDir = cl->has("--fit") ? cl->value("--fit") : "";
    in.command = "qorstudy report";
    for (const std::string& a : args) in.command += " " + a;
    // Qt needs its application object before the figures are painted.
    ensureGuiApplication();
    // studyReport runs to its end before writing starts, so an error in a section leaves no new
    // page.
    writeFileAtomically(out, studyReport(in));
    std::cerr << "report: " << out << "\n";
    return 0;
  } catch (const StudyError& e) {
    std::cerr << "qorstudy report: " << e.what() << "\n";
    return 1;
  }
}

}  // namespace study
