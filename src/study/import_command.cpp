// qorstudy import: measured tables to a ready model directory.

#include <iostream>

#include "study/command_line.h"
#include "study/commands.h"
#include "study/source_import.h"

namespace study {

namespace {

// Printed to stdout by --help. The defaults named here repeat the fallbacks in importCommand and
// the defaults of SourceOptions, so a change in one place has to be made in the others too.
const char* const kHelp = R"(Usage: qorstudy import TABLE -o DIR [options]
       qorstudy import FILE.json|FOLDER... -o DIR [options]

Makes DIR a model directory of the measured plants: DIR/input.txt (one record per
plant, youngest organ first), DIR/records.csv (record id, plant, first and last source
row, organs kept), and view.v and pal.map from the bundled example when DIR has none.
The files are replaced together or not at all, and never when one of them is the
table being imported.

TABLE is a long table (CSV, TSV or ';'-separated), one row per divergence angle, with
a plant column (PlantID, Plant ID, plant) and an angle column (angles, angle,
divergence); optional: Internodes (checked, not used), age, rank. JSON measures hold
"angles" (radians) of one plant per file, named by the file, or by its folder when
the files share a name.

Options:
  -o DIR                    the model directory to write (made when missing)
  --order base-first|apex-first
                            organs listed from the stem's base up (default) or from
                            the apex down
  --units degrees|radians   the angles' unit (default: degrees; radians for JSON)
  --na split|stop           at a missing angle (NA, empty): start a new record of the
                            same plant, named plant.1, plant.2, ... (default), or keep
                            only the organs before it
  --plant-column NAME       the plant column's name
  --angle-column NAME       the angle column's name
  --age-column NAME         ages from this column (default: rank from the youngest)
  --rank-column NAME        take each plant's rows in this column's order
  --help                    this text
)";

}  // namespace

// Returns 0 after a finished import or --help, 1 when reading the sources or writing the directory
// throws StudyError, and 2 when the command line is refused. Exceptions of other types pass
// through to the caller.
int importCommand(const std::vector<std::string>& args) {
  try {
    // The first list holds the options read with a value, the second the bare flags. A new option
    // has to be entered here as well as in the help text.
    const CommandLine cl(args,
                         {"-o", "--order", "--units", "--na", "--plant-column", "--angle-column",
                          "--age-column", "--rank-column"},
                         {"--help", "-h"});
    // Help is answered before the check for -o, so that --help works on its own.
    if (cl.has("--help") || cl.has("-h")) {
      std::cout << kHelp;
      return 0;
    }
    if (!cl.has("-o")) throw StudyError("-o DIR is needed: the model directory to write");
    SourceOptions options;
    const std::string order = cl.value("--order", "base-first");
    if (order == "apex-first")
      options.order = Order::ApexFirst;
    else if (order != "base-first")
      throw StudyError("--order " + order + ": base-first or apex-first");
    // As with the order above, the default word assigns nothing and leaves the value SourceOptions
    // starts with; a word that is neither choice is refused.
    const std::string na = cl.value("--na", "split");
    if (na == "stop")
      options.missing = MissingAngles::Stop;
    else if (na != "split")
      throw StudyError("--na " + na + ": split or stop");
    // Units are set only when given, because the default depends on the source: degrees for a
    // table, radians for JSON.
    if (cl.has("--units")) {
      const std::string u = cl.value("--units");
      if (u == "degrees")
        options.units = AngleUnits::Degrees;
      else if (u == "radians")
        options.units = AngleUnits::Radians;
      else
        throw StudyError("--units " + u + ": degrees or radians");
    }
    // The names go in by position: plant, angle, age, rank. Two of them swapped would still
    // compile.
    options.columns = {cl.value("--plant-column"), cl.value("--angle-column"),
                       cl.value("--age-column"), cl.value("--rank-column")};
    if (cl.positional().empty()) throw StudyError("no table to import (see --help)");

    const Notes notes = [](const std::string& line) { std::cerr << line << "\n"; };
    // The inner try keeps failures of the import itself (status 1) apart from usage errors (status
    // 2).
    try {
      const std::vector<ImportedRecord> records = importSources(cl.positional(), options, notes);
      // The source paths are passed along again because the output must not replace a table being
      // imported.
      writeModelDirectory(cl.value("-o"), records, notes, cl.positional());
      std::size_t organs = 0;
      for (const ImportedRecord& r : records) organs += r.ages.size();
      std::cerr << "import: " << records.size() << (records.size() == 1 ? " record, " : " records, ")
                << organs << " organs written to " << cl.value("-o") << "\n";
    } catch (const StudyError& e) {
      std::cerr << "qorstudy import: " << e.what() << "\n";
      return 1;
    }
    return 0;
  } catch (const StudyError& e) {
    std::cerr << "qorstudy import: " << e.what() << "\n";
    return 2;
  }
}

}  // namespace study
