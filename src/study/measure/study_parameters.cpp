/*
 * Turns the text of a view.v plus one run's overrides into a StudyParameters that has passed the
 * value checks. The overrides are appended to the text as further lines before the host's reader
 * parses it, so a value from --set and one from the file take the same path. The analysis's values
 * are then read one by one, and refusedValueText decides on the numbers other than MaxPrims. That
 * function returns its reason as text, which parseStudyParameters throws as a StudyError and
 * refusedOverrideText returns for a single override. Nothing is kept between calls.
 */
#include "study/measure/study_parameters.h"

#include <QTextStream>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "core/parameter_keys.h"
#include "study/file_reading.h"
#include "host/parms.h"
#include "study/messages.h"
#include "study/number_text.h"

namespace fs = std::filesystem;

namespace study {

std::string refusedValueText(const std::string& key, double value) {
  const std::string shown = std::isnan(value)   ? "nan"
                           : std::isinf(value) ? (value > 0 ? "inf" : "-inf")
                                               : numberText(value);
  const std::string text = key + " " + shown + ": ";
  // Comes before the bounds because NaN compares false with each of them: a NaN alpha would pass
  // `value < 0` and be taken.
  if (!std::isfinite(value))
    return text + "not a finite number; the measures need a finite " + key;
  // The bound is inclusive: 10000000 is taken, 10000001 is refused.
  if (key == "RingPoints" && value > kMostRingPoints)
    return text +
           "the measures keep every ring point's inhibition (8 bytes per point and thread); "
           "at most " + std::to_string(kMostRingPoints);
  if (key == "MinPrims" && value < 0)
    return text +
           "below 0 the plug-in analyses positions past a record's end, where there is no "
           "organ to measure; use 0 or more";
  if (key == "alpha" && value < 0)
    return text + "negative: inhibition would grow with distance; use 0 or more";
  if (key == "Distance" && value < 0)
    return text + "negative: older organs would be placed inside the ring; use 0 or more";
  // Empty means taken. A negative beta ends here too; it only gets a line from parameterWarnings.
  return "";
}

std::string refusedOverrideText(const std::string& key, const std::string& value) {
  const core::ParameterKey* k = core::findParameterKey(key);
  // An empty answer does not vouch for the override: unknown keys and keys of another type leave
  // here unchecked, and parseStudyParameters deals with them.
  if (!k || k->type != core::ParameterKey::Real) return "";
  bool ok = false;
  const double v = QString::fromStdString(value).trimmed().toDouble(&ok);
  if (!ok) return "";
  const std::string why = refusedValueText(key, v);
  return why.empty() ? "" : "--set " + why;
}

std::vector<std::string> parameterWarnings(const StudyParameters& p) {
  std::vector<std::string> out;
  if (p.analysis.beta < 0)
    out.push_back("warning: beta " + numberText(p.analysis.beta) +
                  " is negative: older organs inhibit more than younger ones");
  // 36 itself gives no warning. With 20 points the text says steps of 1/20; zero or a negative
  // count takes the other text, since 1/N would say nothing there.
  if (p.analysis.ringPoints < 36)
    out.push_back("warning: RingPoints " + std::to_string(p.analysis.ringPoints) +
                  (p.analysis.ringPoints < 1
                       ? ": no ring point, so every analysis is uninformative"
                       : ": share_below moves in steps of 1/" +
                             std::to_string(p.analysis.ringPoints) +
                             " on a ring of fewer than 36 points"));
  return out;
}

std::pair<std::string, std::string> parseOverride(const std::string& text) {
  // Splits at the first '=', so the value may hold more of them: "InFile=a=b.txt" gives InFile and
  // "a=b.txt". An empty key is refused, while "alpha=" passes with an empty value and is left to
  // the reader. Nothing is trimmed.
  const auto eq = text.find('=');
  if (eq == std::string::npos || eq == 0)
    throw StudyError("--set " + text + ": expected Key=Value, e.g. --set alpha=2");
  return {text.substr(0, eq), text.substr(eq + 1)};
}

StudyParameters readStudyParameters(const std::string& dir, const Overrides& overrides) {
  const fs::path view = fs::path(dir) / "view.v";
  // With an error code the check does not throw a filesystem exception of its own. symlink_status
  // does not follow a link, so a view.v that is a dangling link counts as present and goes on to
  // readFileText.
  std::error_code ec;
  if (!fs::exists(fs::symlink_status(view, ec)))
    throw StudyError(view.string() + ": cannot be read (is " + dir + " a model directory?)");
  return parseStudyParameters(readFileText(view.string(), kParameterFileLimit), view.string(),
                              overrides);
}

StudyParameters parseStudyParameters(std::string content, const std::string& source,
                                     const Overrides& overrides) {
  if (!overrides.empty()) {
    // The leading line break ends a last line that has none, and the section is opened again
    // because the text may end inside another one.
    content += "\n[Main]\n";
    for (const auto& [key, value] : overrides) {
      // A misspelt key has to stop here: the reads below ask only for known names, so its line
      // would have no effect and nobody would be told.
      if (!core::findParameterKey(key)) {
        std::string keys;
        for (const core::ParameterKey& k : core::kParameterKeys)
          keys += (keys.empty() ? "" : ", ") + std::string(k.name);
        throw StudyError("--set " + key + ": not a parameter; the parameters are " + keys);
      }
      // A line break would let one override write further lines: alpha with the value "2", a break
      // and "beta: 5" would set beta as well.
      if (value.find('\n') != std::string::npos)
        throw StudyError("--set " + key + ": the value holds a line break");
      content += key + ": " + value + "\n";
    }
  }
  // The host's reader reads the text with its overrides as it reads the file.
  util::Parms parms(util::Parms::Text{QByteArray(content.data(), static_cast<int>(content.size())),
                                      QString::fromStdString(source)},
                    0);
  if (!parms.isLoaded()) throw StudyError(source + ": cannot be read");

  // Called once a read has failed, to tell a missing key from text that does not convert. It looks
  // the key up without a null check, so pass only names that core::findParameterKey knows. When
  // the key has several values the message quotes the last.
  auto fail = [&](const char* key) {
    QStringList values;
    if (!parms.extractValues("Main", key, values))
      return StudyError(source + ": " + key + " is missing (section [Main])");
    const core::ParameterKey::Type type = core::findParameterKey(key)->type;
    const char* expected = type == core::ParameterKey::Text ? "a file name"
                           : type == core::ParameterKey::Integer
                               ? "an integer from -2147483648 to 2147483647"
                               : "a number";
    return StudyError(source + ": " + key + ": '" + values.last().toStdString() + "' is not " +
                      expected);
  };
  StudyParameters p;
  // An empty name counts as a failure too, since readDirectoryRecords would join it to the
  // directory and get no file. The first key that fails ends the reading, so one message names one
  // key.
  if (!parms("Main", "InFile", p.inFile) || p.inFile.empty()) throw fail("InFile");
  if (!parms("Main", "MinPrims", p.minPrims)) throw fail("MinPrims");
  if (!parms("Main", "MaxPrims", p.maxPrims)) throw fail("MaxPrims");
  if (!parms("Main", "Distance", p.analysis.distance)) throw fail("Distance");
  if (!parms("Main", "RingPoints", p.analysis.ringPoints)) throw fail("RingPoints");
  if (!parms("Main", "alpha", p.analysis.alpha)) throw fail("alpha");
  if (!parms("Main", "beta", p.analysis.beta)) throw fail("beta");
  // The integers are checked as doubles, which hold every 32-bit int exactly. The list's order
  // decides which refusal is reported when several values are bad.
  for (const auto& [key, value] :
       {std::pair<std::string, double>{"RingPoints", p.analysis.ringPoints},
        {"MinPrims", p.minPrims},
        {"Distance", p.analysis.distance},
        {"alpha", p.analysis.alpha},
        {"beta", p.analysis.beta}})
    if (const std::string why = refusedValueText(key, value); !why.empty())
      throw StudyError(source + ": " + why);
  // The drawing's real keys do not change the measures, but a non-finite one is no
  // value a study states.
  for (const core::ParameterKey& k : core::kParameterKeys) {
    double v = 0;
    // A real key that is absent or does not convert is passed over, as no measure depends on it.
    // The analysis's own keys are skipped because they were required and checked above.
    if (k.type != core::ParameterKey::Real || k.analysis || !parms("Main", k.name, v)) continue;
    if (const std::string why = refusedValueText(k.name, v); !why.empty())
      throw StudyError(source + ": " + why);
  }
  return p;
}

}  // namespace study
