#pragma once
// The parameters that the analysis of a model directory uses, read from its view.v
// with the host's own reader (the plug-in's numbers come from the same text), with
// Key=Value overrides for one run.

#include <string>
#include <utility>
#include <vector>

#include "core/analysis.h"

namespace study {

struct StudyParameters {
  std::string inFile;   // the input file, as view.v names it (relative to the directory)
  int minPrims = 0;     // primordia that must follow the analysed one
  int maxPrims = 0;     // most primordia after the analysed one that act on it
  core::AnalysisParameters analysis;
};

// The largest ring the measures take: each thread keeps its sums, 80 MB at this size.
constexpr int kMostRingPoints = 10000000;

// Why the measures refuse `value` for the key `key` of view.v, e.g. "RingPoints N:
// ...; at most 10000000"; empty when they take it. Refused: a value that is not finite
// (NaN, an infinity) for any key; a RingPoints above kMostRingPoints; a negative
// MinPrims (the plug-in then analyses positions past a record's end, which have no
// organ to measure); a negative alpha (inhibition growing with distance) or Distance
// (older organs placed inside the ring). The plug-in itself takes all of these.
std::string refusedValueText(const std::string& key, double value);

// The same for the text of a --set override; empty as well when the text is no number
// (the reader of view.v then says so).
std::string refusedOverrideText(const std::string& key, const std::string& value);

// One line per parameter that is taken but makes the measures hard to read: a negative
// beta (older organs inhibit more), a ring of fewer than 36 points (share_below moves
// in steps of 1 / RingPoints).
std::vector<std::string> parameterWarnings(const StudyParameters& p);

using Overrides = std::vector<std::pair<std::string, std::string>>;

// Reads DIR/view.v, section Main; each override replaces its key's value as a last
// line of the file would. Throws StudyError for a missing view.v, a key that the
// analysis needs but is missing or unreadable (naming it and its text), an override of
// a key that view.v does not have, and any value refusedValueText refuses (of the
// analysis's keys, and of the other real keys where view.v has them).
StudyParameters readStudyParameters(const std::string& dir, const Overrides& overrides = {});

// The same from the text of a view.v, named `source` in the messages.
StudyParameters parseStudyParameters(std::string content, const std::string& source,
                                     const Overrides& overrides = {});

// "Key=Value" as an override; throws StudyError when there is no '='.
std::pair<std::string, std::string> parseOverride(const std::string& text);

}  // namespace study
