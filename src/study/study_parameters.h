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

// Why the measures refuse `value` for the integer key `key` of view.v (a RingPoints
// above kMostRingPoints, a negative MinPrims), e.g. "RingPoints N: ...; at most
// 10000000"; empty when they take it.
std::string refusedValueText(const std::string& key, long long value);

using Overrides = std::vector<std::pair<std::string, std::string>>;

// Reads DIR/view.v, section Main; each override replaces its key's value as a last
// line of the file would. Throws StudyError for a missing view.v, a key that the
// analysis needs but is missing or unreadable (naming it and its text), an override of
// a key that view.v does not have, a RingPoints above kMostRingPoints, and a negative
// MinPrims (the plug-in then analyses positions past a record's end, which have no
// organ to measure).
StudyParameters readStudyParameters(const std::string& dir, const Overrides& overrides = {});

// The same from the text of a view.v, named `source` in the messages.
StudyParameters parseStudyParameters(std::string content, const std::string& source,
                                     const Overrides& overrides = {});

// "Key=Value" as an override; throws StudyError when there is no '='.
std::pair<std::string, std::string> parseOverride(const std::string& text);

}  // namespace study
