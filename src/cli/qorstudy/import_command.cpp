// qorstudy import: measured tables to a ready model directory.

#include <iostream>

#include "cli/qorstudy/command.h"
#include "cli/qorstudy/commands.h"
#include "study/provenance.h"
#include "study/import/source_import.h"
#include "study/messages.h"

namespace study {

namespace {

// The later lines are indented by seven blanks, the width of "Usage: ", so that the forms line up
// in --help.
const char* const kUsage = R"(qorstudy import TABLE -o DIR [options]
       qorstudy import SEQUENCES|WIDE... -o DIR [options]
       qorstudy import FILE.json|FOLDER... -o DIR [options])";

const char* const kDescription = R"(Makes DIR a model directory of the measured plants: DIR/input.txt (one record per
plant, youngest organ first), DIR/records.csv (record id, plant, first and last source
row, organs kept), and view.v and pal.map from the bundled example when DIR has none.
The files are replaced together or not at all, and never when one of them is the
table being imported.

TABLE is a long table (CSV, TSV or ';'-separated), one row per divergence angle, with
a plant column (PlantID, Plant ID, plant) and an angle column (angles, angle,
divergence); optional: Internodes (checked, not used), age, rank. A sequence file
holds one plant per line, its divergences separated by blanks ('#' comments, the
header lines "1 VARIABLE" and "VARIABLE 1 : REAL" skipped), the plant of line L named
FILE:L. A wide table has one row per plant: its name, then its divergences (an empty
cell ends them). The kind is told from the first line; --format names it. JSON
measures hold "angles" (radians) of one plant per file, named by the file, or by its
folder when the files share a name. A spreadsheet is refused with the command that
exports it as CSV.

Angles of sequence files, wide tables and azimuths outside [0, 360) (or [0, 2 pi)
radians) are wrapped into it, each named with its line and plant (--strict refuses
them), and a plant whose divergences mostly exceed 180 degrees is flipped (d read as
360 - d), with a line per plant (--direction keep does not). Long tables and JSON hold
signed divergences and are taken as they are unless --strict or --direction is given.

A group (genotype, treatment) per plant, from --group or --group-column, is written
to records.csv as its last column, group; measure --summary and --compare-groups use
it.)";

}  // namespace

// Translates the options into SourceOptions, reads every source into records, and only then writes
// the directory, so an error in any table comes before the first write. No number of positional
// arguments is declared, so run() lets any count through and the body refuses an empty list
// itself.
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
  c.value("--format", "auto|long|wide|sequences",
          "the kind of each table (default auto: told from its first line)");
  c.flag("--azimuths", "the angles are each organ's azimuth; a divergence is the difference "
         "of consecutive ones, wrapped into [0, 360)");
  c.value("--direction", "auto|keep",
          "flip a plant whose divergences mostly exceed 180 degrees, saying so (auto, the "
          "default but for long tables and JSON), or keep it");
  c.flag("--strict", "refuse an angle outside [0, 360) instead of wrapping it");
  c.value("--group", "NAME=GLOB",
          "the plants whose names match GLOB are in group NAME (repeatable)", true);
  c.value("--group-column", "NAME", "each plant's group from this column of the table");
  c.required("-o", "-o DIR is needed: the model directory to write");
  return c.run(args, [&](const CommandLine& cl) {
    SourceOptions options;
    // choice() returns 0 both for "base-first" and for no --order, so only index 1 has to change
    // the default. Its last argument ends the message: "--order up: base-first or apex-first".
    if (cl.choice("--order", {"base-first", "apex-first"}, "base-first or apex-first") == 1)
      options.order = Order::ApexFirst;
    if (cl.choice("--na", {"split", "stop"}, "split or stop") == 1)
      options.missing = MissingAngles::Stop;
    // has() is asked first because choice() cannot tell a missing option from its first choice.
    // Without it a missing --units would read as degrees, and JSON files would lose their default
    // of radians.
    if (cl.has("--units"))
      options.units = cl.choice("--units", {"degrees", "radians"}, "degrees or radians") == 0
                          ? AngleUnits::Degrees
                          : AngleUnits::Radians;
    // Filled by position, so the order must stay that of the members: plant, angle, age, rank,
    // group. An option that was not given arrives as an empty string.
    options.columns = {cl.value("--plant-column"), cl.value("--angle-column"),
                       cl.value("--age-column"), cl.value("--rank-column"),
                       cl.value("--group-column")};
    // The index is cast straight to the enum, so SourceFormat's values must run from 0 in the
    // order of this list: "wide" gives 2. A new format has to be added at the same place in both.
    options.format = static_cast<SourceFormat>(
        cl.choice("--format", {"auto", "long", "wide", "sequences"},
               "auto, long, wide or sequences"));
    options.azimuths = cl.has("--azimuths");
    // As with --units, a missing option must stay distinct from "auto": the default differs
    // between kinds of table, and long tables and JSON are left unflipped unless --direction is
    // given.
    if (cl.has("--direction"))
      options.direction =
          cl.choice("--direction", {"auto", "keep"}, "auto or keep") == 0 ? Direction::Auto
                                                                           : Direction::Keep;
    options.strict = cl.has("--strict");
    for (const std::string& g : cl.values("--group")) {
      try {
        options.groups.push_back(parseGroup(g));
      } catch (const StudyError& e) {
        // A malformed NAME=GLOB is a fault of the command line, so the StudyError is turned into
        // the type that gives status 2 from within a body.
        throw CommandLineError(e.what());
      }
    }
    // Comes after the options are translated, so a wrong option value is reported before a missing
    // table.
    if (cl.positional().empty()) throw CommandLineError("no table to import (see --help)");

    const Notes notes = notesToStderr();
    const std::vector<ImportedRecord> records = importSources(cl.positional(), options, notes);
    // Gets the source paths as well as the records, because the directory's files must not replace
    // a table that is being imported.
    writeModelDirectory(cl.value("-o"), records, notes, cl.positional());
    // Follows the writing, so a directory that could not be written gets no new provenance; the
    // sources are listed in it as "imported".
    writeProvenance(cl.value("-o"), OutputKind::Folder, namedFiles(cl.positional(), "imported"));
    std::size_t organs = 0;
    // A record has one age per organ kept, so the sizes add up to the organs: records of 18 and 20
    // ages are reported as "2 records, 38 organs".
    for (const ImportedRecord& r : records) organs += r.ages.size();
    std::cerr << "import: " << records.size() << (records.size() == 1 ? " record, " : " records, ")
              << organs << " organs written to " << cl.value("-o") << "\n";
    return 0;
  });
}

}  // namespace study
