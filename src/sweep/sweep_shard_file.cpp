/*
 * Turns the finished lines of one shard into its file's text, and reads such a text back, checking
 * it against the job on the way. Writer and reader share the head line, the digest function and
 * the section names, so a change to the layout has to be made on both sides. Reading goes from the
 * outside in: line ends, first line, closing lines, checksum, owner and objective, then the
 * sections in file order. Later sections are checked against what the set lines gave, and the
 * first mismatch throws with the path and line. The owner digest ties a shard to the inputs and
 * options it was computed from.
 */
#include "sweep/sweep_shard_file.h"

#include <charconv>
#include <cmath>
#include <cstdio>
#include <limits>
#include <optional>
#include <string_view>

#include "study/messages.h"
#include "study/number_text.h"
#include "sweep/sweep_digest.h"
#include "sweep/sweep_shard.h"

namespace sweep {

namespace {

constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();
// In file order: read() uses the index here as the index of the section's lines, and shardFileText
// spells the same names out itself.
const char* const kSections[] = {"[sets]", "[records]", "[analyses]", "[best]", "[bootstrap]"};

std::string head(std::size_t shard) { return "qorstudy sweep shard " + std::to_string(shard); }

// Keeps empty fields: "a,,b" gives three and an empty line gives one, so a field count is the
// number of separators plus one. The results are views into the text behind `line`, which must
// outlive them.
std::vector<std::string_view> split(std::string_view line, char by) {
  std::vector<std::string_view> out;
  for (std::size_t start = 0;;) {
    const std::size_t at = line.find(by, start);
    out.push_back(line.substr(start, at == std::string_view::npos ? at : at - start));
    if (at == std::string_view::npos) return out;
    start = at + 1;
  }
}

// A set or resample id as written: decimal digits only, no sign, no blanks.
std::optional<std::size_t> wholeNumber(std::string_view text) {
  std::size_t v = 0;
  // Twenty digits is the length of the largest 64-bit number, 18446744073709551615; a larger value
  // of that length is caught by from_chars as out of range. Leading zeros pass: "007" is 7.
  if (text.empty() || text.size() > 20 || text.front() < '0' || text.front() > '9')
    return std::nullopt;
  const auto r = std::from_chars(text.data(), text.data() + text.size(), v);
  // from_chars stops without an error at the first character that is no digit, so "12x" would read
  // as 12 but for the check that the whole text was used.
  if (r.ec != std::errc() || r.ptr != text.data() + text.size()) return std::nullopt;
  return v;
}

// A value as numberText writes it: empty for NaN.
std::optional<double> valueField(std::string_view text) {
  // An empty field is a valid, undefined value; nullopt is left to mean text that is not a number.
  if (text.empty()) return kNaN;
  return study::parseNumber(text);
}

// A view into the file's text with its 1-based line number, kept so that messages still name the
// right line after the lines are shared out to their sections.
struct Line {
  std::string_view text;
  std::size_t number = 0;
};

// Reads one shard's file. The shard owns the ids first_ to first_ + per_ - 1, and the checks of
// the sections rest on that range.
class ShardReader {
 public:
  ShardReader(const std::string& path, const SweepJob& job, std::size_t shard)
      : path_(path), job_(job), shard_(shard) {
    per_ = job.grid.setsPerShard();
    // Shards and sets both count from 1: with 20 sets per shard, shard 3 begins at (3 - 1) x 20 +
    // 1 = 41 and ends at 60.
    first_ = (shard - 1) * per_ + 1;
  }

  // Since it never returns, callers can use an optional straight after the check that calls it.
  [[noreturn]] void fail(std::size_t line, const std::string& what) const {
    throw study::StudyError(path_ + ":" + std::to_string(line) + ": " + what +
                            "; remove it and run the sweep again to compute it anew");
  }

  // The set id of field `text` at `line`, which must be one of the shard's.
  std::size_t setId(std::string_view text, std::size_t line) const {
    const std::optional<std::size_t> id = wholeNumber(text);
    if (!id) fail(line, "the set id '" + std::string(text.substr(0, 24)) + "' is not a whole number");
    // Callers subtract first_ from the id to index the shard's vectors, so an id outside the range
    // must not get past here.
    if (*id < first_ || *id >= first_ + per_)
      fail(line, "set " + std::to_string(*id) + " is not a set of shard " +
                     std::to_string(shard_) + " (" + std::to_string(first_) + "-" +
                     std::to_string(first_ + per_ - 1) + ")");
    return *id;
  }

  // Gives NaN for an empty field without failing; a caller that needs a defined value has to test
  // for it.
  double value(std::string_view text, std::size_t line, const std::string& what) const {
    const std::optional<double> v = valueField(text);
    if (!v) fail(line, what + " '" + std::string(text.substr(0, 24)) + "' is not a number");
    return *v;
  }

  // `text` must stay unchanged during the call, as the lines and fields are views into it. What is
  // returned holds copies.
  ShardContents read(const std::string& text, const std::string& owner) {
    std::vector<Line> lines;
    for (std::size_t start = 0, n = 1; start < text.size(); ++n) {
      const std::size_t end = text.find('\n', start);
      if (end == std::string::npos) fail(n, "the file is cut short (its last line has no end)");
      lines.push_back({std::string_view(text).substr(start, end - start), n});
      start = end + 1;
    }
    if (lines.empty()) fail(1, "the file is empty");
    if (lines[0].text != head(shard_)) fail(1, "the first line is not '" + head(shard_) + "'");
    // Comes before the checks of the closing lines and the checksum, which that format lacks, so
    // that the user gets this advice and not a report of damage.
    if (lines.size() > 1 && lines[1].text == kSections[0])
      throw study::StudyError(
          path_ + ":2: written by an earlier qorstudy, without the digest of its sweep and "
                  "its checksum, so it cannot be checked; remove " + job_.out +
          "/shards and run the same sweep command again to compute the shards anew");
    // Five is the first three lines plus the checksum and 'end'; with fewer, the fixed positions
    // used below would overlap or not exist.
    if (lines.size() < 5 || lines.back().text != "end")
      fail(lines.back().number, "the file does not end with 'end' (cut short?)");
    const Line& sum = lines[lines.size() - 2];
    const std::string_view sumKey = "checksum: ";
    if (sum.text.substr(0, sumKey.size()) != sumKey)
      fail(sum.number, "no 'checksum:' line before 'end'");
    // The view points into `text`, so the difference of the pointers is the offset of the checksum
    // line. The bytes hashed include the line feed just before it, as in shardFileText.
    const std::size_t bodyEnd = static_cast<std::size_t>(sum.text.data() - text.data());
    // Checked before the owner, so that a damaged 'sweep:' line is reported as damage and not as a
    // shard of another sweep.
    if (sum.text.substr(sumKey.size()) != fnv1a64Hex(std::string_view(text).substr(0, bodyEnd)))
      fail(sum.number, "the checksum does not match the shard's contents (damaged or edited)");
    const std::string_view ownerKey = "sweep: ";
    if (lines[1].text.substr(0, ownerKey.size()) != ownerKey)
      fail(2, "no 'sweep:' line naming the sweep it belongs to");
    if (lines[1].text.substr(ownerKey.size()) != owner)
      fail(2, "the shard belongs to another sweep (another grid, view.v, input or option "
              "than " + job_.out + "/sweep.manifest names)");
    const std::string name = objectiveName(job_.options.objective);
    if (lines[2].text != "objective: " + name)
      fail(3, "the shard's objective is not the sweep's " + name);
    const std::string headerLine = setsHeader(job_.grid, job_.options.nulls);  // the views below point into it
    const std::vector<std::string_view> header = split(headerLine, ',');
    // Columns are found by name because their positions shift with the number of swept axes.
    const auto columnOf = [&](const std::string& wanted) {
      std::size_t column = 0;
      while (column < header.size() && header[column] != wanted) ++column;
      if (column == header.size()) fail(3, "sets.csv has no column " + wanted);
      return column;
    };
    const std::size_t column = columnOf(name);
    informativeColumn_ = columnOf("informative");

    // The sections, in their order, each once.
    std::vector<Line> section[std::size(kSections)];
    // Also the index of the section that must come next; data lines go to section[next - 1].
    std::size_t next = 0;  // sections begun
    for (std::size_t i = 3; i + 2 < lines.size(); ++i) {
      const Line& l = lines[i];
      // A leading '[' marks a heading. Data lines begin with a set or resample number, so the two
      // cannot be confused.
      if (!l.text.empty() && l.text.front() == '[') {
        // One comparison catches repeated, unknown and misplaced headings: after [sets], next is 1
        // and nothing but [records] is accepted.
        if (next == std::size(kSections) || l.text != kSections[next])
          fail(l.number, "'" + std::string(l.text.substr(0, 24)) + "' where " +
                             (next < std::size(kSections) ? "the section " + std::string(kSections[next])
                                                          : std::string("the checksum")) +
                             " comes");
        ++next;
        continue;
      }
      if (next == 0) fail(l.number, "a line before the section [sets]");
      section[next - 1].push_back(l);
    }
    if (next != std::size(kSections))
      fail(sum.number, "the section " + std::string(kSections[next]) + " is missing");

    ShardContents c;
    // Must run first: readBest needs the objectives, the left-out flags and the set lines gathered
    // here, and readBootstrap needs the flags.
    readSets(section[0], header.size(), column, c);
    readRecords(section[1], c);
    readAnalyses(section[2], c);
    readBest(section[3], sum.number, c);
    readBootstrap(section[4], c);
    return c;
  }

 private:
  // Puts back the line feed that splitting removed, so the section's text is byte for byte what
  // the file holds.
  static void append(std::string& to, const Line& l) {
    to.append(l.text.data(), l.text.size());
    to += '\n';
  }

  // Fields are the id, one value per axis, the count of analyses, then the summary columns. With
  // two axes the values are fields 1-2, the count is field 3 and the summaries start at field 4.
  void readSets(const std::vector<Line>& lines, std::size_t fields, std::size_t column,
                ShardContents& c) const {
    const std::size_t axes = job_.grid.axes().size();
    for (std::size_t i = 0; i < lines.size(); ++i) {
      const Line& l = lines[i];
      if (i == per_) fail(l.number, "more set lines than the shard's " + std::to_string(per_) + " sets");
      const std::vector<std::string_view> f = split(l.text, ',');
      if (f.size() != fields)
        fail(l.number, "a set line has " + std::to_string(f.size()) + " fields, not " +
                           std::to_string(fields));
      const std::size_t id = setId(f[0], l.number);
      // Demanding the exact id at each place rules out gaps, repeats and disorder at once, and
      // lets objective[i] and leftOut[i] stand for set first_ + i.
      if (id != first_ + i)
        fail(l.number, "set " + std::to_string(id) + " where set " + std::to_string(first_ + i) +
                           " comes");
      const std::vector<double> v = job_.grid.values(id);
      // Compared as text, not as numbers, so another spelling of the same value is refused too.
      for (std::size_t a = 0; a < axes; ++a)
        if (f[1 + a] != study::numberText(v[a]))
          fail(l.number, "set " + std::to_string(id) + " has " + job_.grid.axes()[a].key + " '" +
                             std::string(f[1 + a].substr(0, 24)) + "', not the grid's " +
                             study::numberText(v[a]));
      const std::optional<std::size_t> analyses = wholeNumber(f[1 + axes]);
      if (!analyses) fail(l.number, "the count of analyses is not a whole number");
      const std::optional<std::size_t> informative = wholeNumber(f[informativeColumn_]);
      if (!informative || *informative > *analyses)
        fail(l.number, "the count of informative analyses is not a whole number up to the "
                       "count of analyses");
      // The results are dropped; the pass makes sure that each remaining field is a number or
      // empty before the line is copied on.
      for (std::size_t k = 2 + axes; k < f.size(); ++k) value(f[k], l.number, "a summary value");
      c.objective.push_back(value(f[column], l.number, "the objective"));
      c.leftOut.push_back(leftOutAsUninformative(*analyses, *informative));
      append(c.body.sets, l);
    }
    if (c.objective.size() != per_)
      fail(lines.empty() ? 4 : lines.back().number,
           "the shard has " + std::to_string(c.objective.size()) + " of its " +
               std::to_string(per_) + " set lines");
  }

  void readRecords(const std::vector<Line>& lines, ShardContents& c) const {
    const std::size_t nr = job_.data.records.size();
    if (lines.size() != per_ * nr)
      fail(lines.empty() ? 4 : lines.back().number,
           "the shard has " + std::to_string(lines.size()) + " record lines, not " +
               std::to_string(per_ * nr) + " (" + std::to_string(per_) + " sets x " +
               std::to_string(nr) + " records)");
    // With no records the count above allows no lines, so the division by nr is not reached.
    for (std::size_t i = 0; i < lines.size(); ++i) {
      const Line& l = lines[i];
      const std::size_t id = setId(l.text.substr(0, l.text.find(',')), l.number);
      if (id != first_ + i / nr)
        fail(l.number, "a record line of set " + std::to_string(id) + " where set " +
                           std::to_string(first_ + i / nr) + "'s come");
      append(c.body.records, l);
    }
  }

  // The number of analyses per set is not checked, so ids may repeat or skip but must not go back.
  void readAnalyses(const std::vector<Line>& lines, ShardContents& c) const {
    if (!job_.options.keepAnalyses && !lines.empty())
      fail(lines[0].number, "analysis lines in a sweep that keeps none");
    std::size_t last = first_;
    for (const Line& l : lines) {
      const std::size_t id = setId(l.text.substr(0, l.text.find(',')), l.number);
      if (id < last) fail(l.number, "analyses of set " + std::to_string(id) + " after set " + std::to_string(last) + "'s");
      last = id;
      append(c.body.analyses, l);
    }
  }

  // Works out the best set anew from the set lines and requires the file's line to agree. `after`
  // is the checksum's line number, used when [best] is empty and has no line to name.
  void readBest(const std::vector<Line>& lines, std::size_t after, ShardContents& c) const {
    // Set ids start at 1, which leaves 0 free to mean that no set qualifies.
    std::size_t best = 0;
    double bestValue = kNaN;
    for (std::size_t i = 0; i < per_; ++i)
      if (!c.leftOut[i] && betterObjective(job_.options.objective, c.objective[i], bestValue)) {
        best = first_ + i;
        bestValue = c.objective[i];
      }
    if (lines.size() > 1) fail(lines[1].number, "more than one best set");
    if (lines.empty()) {
      if (best) fail(after, "no best set, though set " + std::to_string(best) + " has an objective");
      c.best = 0;
      c.bestValue = kNaN;
      return;
    }
    const Line& l = lines[0];
    const std::vector<std::string_view> f = split(l.text, ',');
    if (f.size() != 2) fail(l.number, "the best set's line is not 'set,objective'");
    c.best = setId(f[0], l.number);
    c.bestValue = value(f[1], l.number, "the best objective");
    // The equality is exact, so the line must parse to the same double as the set's own objective.
    // Written as a negated ==, it also refuses a NaN. When no set qualifies best is 0, which no id
    // from setId equals.
    if (c.best != best || !(c.bestValue == bestValue))
      fail(l.number, "the best set is not the one the shard's set lines give (" +
                         (best ? "set " + std::to_string(best) : std::string("none")) + ")");
    append(c.body.best, l);
    const std::string& sets = c.body.sets;
    std::size_t at = 0;  // the best set's line: line best - first_ of [sets]
    // Each step passes one line feed, so for best = first_ + 2 it stops at the third line. This
    // relies on readSets having put one line per set in id order.
    for (std::size_t i = first_; i < best; ++i) at = sets.find('\n', at) + 1;
    c.bestSetLine = sets.substr(at, sets.find('\n', at) - at);
  }

  // A resample without a best set has no line, so gaps are allowed: 0, 1, 4 passes, while 1, 1 or
  // 4, 1 fails. With no resamples asked for, any line fails.
  void readBootstrap(const std::vector<Line>& lines, ShardContents& c) const {
    const auto resamples = static_cast<std::size_t>(job_.options.bootstrap);
    for (const Line& l : lines) {
      const std::vector<std::string_view> f = split(l.text, ',');
      if (f.size() != 3) fail(l.number, "a bootstrap line is not 'resample,set,objective'");
      const std::optional<std::size_t> b = wholeNumber(f[0]);
      if (!b || *b >= resamples)
        fail(l.number, "the resample '" + std::string(f[0].substr(0, 24)) + "' is not one of 0-" +
                           std::to_string(resamples ? resamples - 1 : 0) + " (of --bootstrap " +
                           std::to_string(resamples) + ")");
      if (!c.resamples.empty() && *b <= c.resamples.back().resample)
        fail(l.number, "resample " + std::to_string(*b) + " after resample " +
                           std::to_string(c.resamples.back().resample));
      ShardResample r;
      r.resample = *b;
      r.set = setId(f[1], l.number);
      if (c.leftOut[r.set - first_])
        fail(l.number, "a resample's best set is set " + std::to_string(r.set) +
                           ", which is left out as uninformative");
      r.value = value(f[2], l.number, "the resample's objective");
      // value() lets an empty field through as NaN, but a line here exists to name a set with a
      // defined objective.
      if (std::isnan(r.value)) fail(l.number, "a resample's best set without an objective");
      c.resamples.push_back(r);
      append(c.body.bootstrap, l);
    }
  }

  // The path and job are held by reference, so both must outlive the reader.
  const std::string& path_;
  const SweepJob& job_;
  std::size_t shard_, per_ = 0, first_ = 0, informativeColumn_ = 0;
};

// Hexadecimal notation gives a finite double exactly, such as 0x1p+0 for 1, so values differing in
// their last bit give different digests. The longest such text fits the buffer easily.
std::string hexDouble(double v) {
  char text[40];
  std::snprintf(text, sizeof text, "%a", v);
  return text;
}

}  // namespace

// The digest depends on this text's exact wording and order: changing either gives the same sweep
// a new owner, and its existing shards are then refused.
std::string shardOwner(const SweepJob& job) {
  const SweepSet& b = job.base;
  std::string text = "grid\n" + job.gridText + "\nparameters " +
                     hexDouble(b.analysis.distance) + " " + hexDouble(b.analysis.alpha) + " " +
                     hexDouble(b.analysis.beta) + " " + std::to_string(b.analysis.ringPoints) +
                     " " + std::to_string(b.minPrims) + " " + std::to_string(b.maxPrims) +
                     "\nobjective " + objectiveName(job.options.objective) + "\nbootstrap " +
                     std::to_string(job.options.bootstrap) + " of plants seed " +
                     std::to_string(job.options.seed) + "\nkeep-analyses " +
                     (job.options.keepAnalyses ? "yes" : "no") + "\nnulls " +
                     nullsText(job.options.nulls) + " shuffles " +
                     std::to_string(job.options.nulls.shuffles) + "\nrecords " +
                     std::to_string(job.data.records.size()) + "\n";
  std::string digest = fnv1a64Hex(text);
  // Chained record by record, so the records are never copied into one text.
  // The numbers the analyses read (each organ's age and angle, bit for bit), not the
  // line they were read from: records made by the Python module have the same owner.
  for (const study::StudyRecord& r : job.data.records) {
    // Starting from the digest so far makes the order of the records count as well as their
    // contents. The number of organs states how many lines follow.
    std::string one = digest + "\n" + std::to_string(r.id) + " " + study::csvField(r.plant) +
                      " " + std::to_string(r.prims.size()) + "\n";
    for (const core::Primordium& p : r.prims) one += hexDouble(p.age) + " " + hexDouble(p.angle) + "\n";
    digest = fnv1a64Hex(one);
  }
  return digest;
}

// Each non-empty section must already end in a line feed, or the next heading would run on from
// its last line. An empty section leaves its heading directly before the next.
std::string shardFileText(const SweepJob& job, const std::string& owner, std::size_t shard,
                          const ShardBody& body) {
  const std::string text = head(shard) + "\nsweep: " + owner + "\nobjective: " +
                           objectiveName(job.options.objective) + "\n[sets]\n" + body.sets +
                           "[records]\n" + body.records + "[analyses]\n" + body.analyses +
                           "[best]\n" + body.best + "[bootstrap]\n" + body.bootstrap;
  // The hash covers everything up to and including the last section's line feed; read() takes the
  // same span.
  return text + "checksum: " + fnv1a64Hex(text) + "\nend\n";
}

// The owner is passed in, so a caller with many shards can run shardOwner, which goes through
// every organ, once for all of them.
ShardContents readShardFile(const std::string& text, const std::string& path,
                            const SweepJob& job, const std::string& owner, std::size_t shard) {
  return ShardReader(path, job, shard).read(text, owner);
}

}  // namespace sweep
