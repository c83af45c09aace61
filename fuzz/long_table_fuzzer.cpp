// The readers of tables and sequence files and the import behind them: the bytes are a
// file "t.csv", read as the first byte says (its format found from the bytes, or a long
// table, a wide table or a sequence file; angles or azimuths; each direction; wrapped
// or refused when outside the turn).
//
// Beside the sanitizers' own checks, a run fails when an imported table's records do
// not come back through the model's own line reader with every organ, when a written
// value is not finite, or when records.csv does not give back every plant's name.

#include <cmath>
#include <cstdint>
#include <sstream>

#include "core/record.h"
#include "fuzz/fuzz_dir.h"
#include "study/import/record_import.h"
#include "study/import/source_import.h"
#include "study/measure/study_records.h"

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  fuzzing::enterScratchDirectory();
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  fuzzing::writeFile("t.csv", data, size);
  // The first byte picks the options, so that both orders and both ways with a
  // missing angle are taken.
  study::SourceOptions options;
  if (size > 0) {
    options.order = data[0] & 1 ? study::Order::ApexFirst : study::Order::BaseFirst;
    options.missing = data[0] & 2 ? study::MissingAngles::Stop : study::MissingAngles::Split;
    if (data[0] & 4) options.units = study::AngleUnits::Radians;
    const study::SourceFormat formats[] = {study::SourceFormat::Auto, study::SourceFormat::Long,
                                           study::SourceFormat::Wide, study::SourceFormat::Sequences};
    options.format = formats[(data[0] >> 3) & 3];
    options.azimuths = data[0] & 32;
    if (data[0] & 64) options.direction = study::Direction::Keep;
    options.strict = data[0] & 128;
  }
  std::vector<study::ImportedRecord> records;
  try {
    records = study::importSources({"t.csv"}, options, {});
  } catch (const study::StudyError&) {
    return 0;
  }
  core::RecordLine parsed;
  for (const study::ImportedRecord& r : records) {
    for (const double d : r.divergences)
      if (!std::isfinite(d)) fuzzing::fail("a divergence that is not finite is written");
    const std::string line = study::inputLine(r);
    if (!core::readRecordLine(line.substr(0, line.size() - 1), parsed) ||
        parsed.prims.size() != r.ages.size())
      fuzzing::fail("a record does not read back with every organ");
  }
  fuzzing::writeFile("records.csv", study::recordsCsvText(records));
  std::map<int, std::string> names;
  try {
    names = study::readRecordNames("records.csv");
  } catch (const study::StudyError&) {
    fuzzing::fail("records.csv as written cannot be read");
  }
  for (const study::ImportedRecord& r : records)
    if (names[r.id] != r.plant) fuzzing::fail("a plant name does not come back from records.csv");
  return 0;
}
