// The merge's reader of a shard file, for a fixed sweep (2 records, alpha 1 2 and beta
// 0.3 0.6 0.9: 2 shards of 3 sets, 5 resamples). The first byte chooses the shard (bit
// 0), whether analyses are kept (bit 1), and whether the checksum line is written anew
// for the rest (bit 2), so the fuzzer gets past it to the sections; the rest is the
// file. A shard read must hold what the sweep expects of it, and a refusal must be
// the reader's "FILE:LINE: ..." error.

#include <cmath>
#include <cstdint>
#include <string>

#include "fuzz/fuzz_dir.h"
#include "study/messages.h"
#include "sweep/sweep_digest.h"
#include "sweep/sweep_grid.h"
#include "sweep/sweep_shard_file.h"

namespace {

const char* const kOwner = "0123456789abcdef";

sweep::SweepJob makeJob(bool keepAnalyses) {
  sweep::SweepJob job;
  job.out = "out";
  job.gridText = "[Sweep]\nalpha: 1 2\nbeta: 0.3 0.6 0.9\n";
  job.grid = sweep::parseSweepGrid(job.gridText, "grid.txt", 100);
  job.options.bootstrap = 5;
  job.options.keepAnalyses = keepAnalyses;
  job.data.records.resize(2);
  return job;
}

// The text with its checksum line (the last one that begins so) made right.
std::string withChecksum(std::string text) {
  const std::string key = "\nchecksum: ";
  const std::size_t at = text.rfind(key);
  if (at == std::string::npos) return text;
  const std::string body = text.substr(0, at + 1);
  return body + "checksum: " + sweep::fnv1a64Hex(body) + "\nend\n";
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  fuzzing::enterScratchDirectory();
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size == 0) return 0;
  static const sweep::SweepJob jobs[2] = {makeJob(false), makeJob(true)};
  const unsigned flags = data[0];
  const std::size_t shard = 1 + (flags & 1);
  const sweep::SweepJob& job = jobs[(flags >> 1) & 1];
  std::string text(reinterpret_cast<const char*>(data) + 1, size - 1);
  if (flags & 4) text = withChecksum(text);
  sweep::ShardContents c;
  try {
    c = sweep::readShardFile(text, "shard.txt", job, kOwner, shard);
  } catch (const study::StudyError& e) {
    if (std::string(e.what()).rfind("shard.txt:", 0) != 0)
      fuzzing::fail("a refusal that does not name the file and line");
    return 0;
  }
  const std::size_t per = job.grid.setsPerShard(), first = (shard - 1) * per + 1;
  if (c.objective.size() != per) fuzzing::fail("a shard read without all its sets");
  if (c.best != 0 && (c.best < first || c.best >= first + per)) fuzzing::fail("a best set of another shard");
  if (c.best != 0 && std::isnan(c.bestValue)) fuzzing::fail("a best set without an objective");
  for (const sweep::ShardResample& r : c.resamples)
    if (r.resample >= 5 || r.set < first || r.set >= first + per || std::isnan(r.value))
      fuzzing::fail("a resample out of range");
  std::size_t lines = 0;
  for (const char ch : c.body.sets) lines += ch == '\n';
  if (lines != per) fuzzing::fail("set lines that are not the shard's sets");
  lines = 0;
  for (const char ch : c.body.records) lines += ch == '\n';
  if (lines != per * job.data.records.size()) fuzzing::fail("record lines that are not the sets' records");
  if (!job.options.keepAnalyses && !c.body.analyses.empty()) fuzzing::fail("analyses that were not kept");
  return 0;
}
