// qorstudy report: a model directory's study as one self-contained HTML page.

#include <iostream>
#include <memory>

#include "cli/qorstudy/command.h"
#include "cli/qorstudy/commands.h"
#include "study/atomic_file.h"
#include "study/output_check.h"
#include "study/plot/plot_file.h"
#include "study/provenance.h"
#include "study/report/study_report.h"
#include "cli/qorstudy/study_command.h"

namespace study {

namespace {

// Measures a model directory's study and writes the result as a single HTML page. Everything the
// page shows is gathered in one input structure: the loaded data, the measures and summaries, the
// null settings, the notes and the command line. It is filled step by step and read once, when the
// page is built, so each step has to come before that call.
const char* const kDescription = R"(Runs the study of the model directory DIR as qorstudy measure does (the same options
give the same numbers) and writes one HTML page that needs nothing else: the data (the
input file, its records, plants and organs, and what reading them noted), the
parameters, the per-record and pooled summary with the columns of the nulls run and
the verdict line, a fit's tables (--fit), and the figures (the summary, the
divergences' distribution, and one per record) inline. It can be mailed, attached to a
notebook, opened without a network and printed. The nulls are those of qorstudy
measure --help.)";

}  // namespace

int reportCommand(const std::vector<std::string>& args) {
  Command c("report", "qorstudy report DIR -o FILE.html [options]", kDescription);
  c.value("-o", "FILE", "the page to write (written whole or not at all)");
  c.value("--fit", "OUT", "the output directory of a fit, whose fit.csv and models.csv join the page");
  declareStudyOptions(c);
  c.positionals(1, 1, "one model directory is needed (see --help)");
  c.required("-o", "-o FILE is needed: the page to write");
  return c.run(args, [&](const CommandLine& cl) {
    // Declared ahead of `notes`, which appends to it: messages from loading and measuring appear
    // on standard error and are kept for the page.
    ReportInput in;
    const Notes notes = [&](const std::string& line) {
      std::cerr << line << "\n";
      in.notes.push_back(line);
    };
    const StudyData data = loadCommandStudy(cl, notes);
    const std::string out = cl.value("-o");
    std::vector<NamedFile> inputs = directoryInputs(data.dir, data.parameters.inFile);
    // The fit's two tables count as inputs, so -o cannot overwrite them and the provenance names
    // them.
    if (cl.has("--fit"))
      for (const char* name : {"/fit.csv", "/models.csv"})
        inputs.push_back({cl.value("--fit") + name, "--fit"});
    checkOutputs({{out, "-o"}}, inputs);
    std::vector<std::vector<OrganMeasures>> measures;
    const std::vector<RecordSummary> summaries = measureWithSummaries(data, cl, notes, measures);
    // These are pointers to locals of this body, not copies; the three objects must stay alive and
    // unchanged until studyReport has returned.
    in.data = &data;
    in.measures = &measures;
    in.summaries = &summaries;
    in.nulls = nullOptions(cl);
    in.fitDir = cl.has("--fit") ? cl.value("--fit") : "";
    in.command = "qorstudy report";
    for (const std::string& a : args) in.command += " " + a;
    // The page's figures are drawn inside studyReport, and Qt needs its application object before
    // it can draw text.
    ensureGuiApplication();
    in.inputs = inputs;
    // The page is built completely before the file is touched, so a failure while building leaves
    // an existing page as it was.
    writeFileAtomically(out, studyReport(in));
    writeProvenance(out, OutputKind::File, inputs, in.nulls.usedSeed());
    std::cerr << "report: " << out << "\n";
    return 0;
  });
}

}  // namespace study
