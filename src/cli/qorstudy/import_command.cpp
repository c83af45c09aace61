// qorstudy import: measured tables to a ready model directory.

#include <iostream>

#include "cli/qorstudy/command.h"
#include "cli/qorstudy/commands.h"
#include "study/provenance.h"
#include "study/source_import.h"
#include "study/messages.h"

namespace study {

namespace {

const char* const kUsage = R"(qorstudy import TABLE -o DIR [options]
       qorstudy import FILE.json|FOLDER... -o DIR [options])";

const char* const kDescription = R"(Makes DIR a model directory of the measured plants: DIR/input.txt (one record per
plant, youngest organ first), DIR/records.csv (record id, plant, first and last source
row, organs kept), and view.v and pal.map from the bundled example when DIR has none.
The files are replaced together or not at all, and never when one of them is the
table being imported.

TABLE is a long table (CSV, TSV or ';'-separated), one row per divergence angle, with
a plant column (PlantID, Plant ID, plant) and an angle column (angles, angle,
divergence); optional: Internodes (checked, not used), age, rank. JSON measures hold
"angles" (radians) of one plant per file, named by the file, or by its folder when
the files share a name.)";

// The value of `name` among `choices` (the first is the default), or a
// CommandLineError naming them.
std::size_t choice(const CommandLine& cl, const std::string& name,
                   const std::vector<std::string>& choices, const std::string& listed) {
  const std::string given = cl.value(name, choices.front());
  for (std::size_t i = 0; i < choices.size(); ++i)
    if (given == choices[i]) return i;
  throw CommandLineError(name + " " + given + ": " + listed);
}

}  // namespace

int importCommand(const std::vector<std::string>& args) {
  Command c("import", kUsage, kDescription);
  c.value("-o", "DIR", "the model directory to write (made when missing)");
  c.value("--order", "base-first|apex-first",
          "organs listed from the stem's base up (default) or from the apex down");
  c.value("--units", "degrees|radians", "the angles' unit (default: degrees; radians for JSON)");
  c.value("--na", "split|stop",
          "at a missing angle (NA, empty): start a new record of the same plant, named "
          "plant.1, plant.2, ... (default), or keep only the organs before it");
  c.value("--plant-column", "NAME", "the plant column's name");
  c.value("--angle-column", "NAME", "the angle column's name");
  c.value("--age-column", "NAME", "ages from this column (default: rank from the youngest)");
  c.value("--rank-column", "NAME", "take each plant's rows in this column's order");
  c.check([](const CommandLine& cl) {
    if (!cl.has("-o")) throw StudyError("-o DIR is needed: the model directory to write");
  });
  return c.run(args, [&](const CommandLine& cl) {
    SourceOptions options;
    if (choice(cl, "--order", {"base-first", "apex-first"}, "base-first or apex-first") == 1)
      options.order = Order::ApexFirst;
    if (choice(cl, "--na", {"split", "stop"}, "split or stop") == 1)
      options.missing = MissingAngles::Stop;
    if (cl.has("--units"))
      options.units = choice(cl, "--units", {"degrees", "radians"}, "degrees or radians") == 0
                          ? AngleUnits::Degrees
                          : AngleUnits::Radians;
    options.columns = {cl.value("--plant-column"), cl.value("--angle-column"),
                       cl.value("--age-column"), cl.value("--rank-column")};
    if (cl.positional().empty()) throw CommandLineError("no table to import (see --help)");

    const Notes notes = [](const std::string& line) { std::cerr << line << "\n"; };
    const std::vector<ImportedRecord> records = importSources(cl.positional(), options, notes);
    writeModelDirectory(cl.value("-o"), records, notes, cl.positional());
    writeProvenance(cl.value("-o"), OutputKind::Folder, namedFiles(cl.positional(), "imported"));
    std::size_t organs = 0;
    for (const ImportedRecord& r : records) organs += r.ages.size();
    std::cerr << "import: " << records.size() << (records.size() == 1 ? " record, " : " records, ")
              << organs << " organs written to " << cl.value("-o") << "\n";
    return 0;
  });
}

}  // namespace study
