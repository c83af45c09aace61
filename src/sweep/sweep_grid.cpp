/*
 * Turns a grid's text into ordered axes of values, and a set number into the parameters it stands
 * for. parseSweepGrid goes through the lines, expands the items with readItem, checks the values
 * and gives the axis to addAxis, which keeps kKeyOrder. The numbering rests on that order:
 * values() reads an id as a mixed-radix number with the last axis fastest, and a shard is a run of
 * consecutive ids because beta and MaxPrims come last. Errors found on a line leave through
 * GridError with file and line; the product of the axes is bounded at the end.
 */
#include "sweep/sweep_grid.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <limits>
#include <optional>
#include <set>
#include <sstream>
#include <string_view>

#include "core/parameter_file.h"
#include "core/parameter_keys.h"
#include "study/messages.h"
#include "study/number_text.h"
#include "study/measure/study_parameters.h"

namespace sweep {

const char* const kKeyOrder[6] = {"alpha", "Distance", "RingPoints", "MinPrims", "beta",
                                  "MaxPrims"};

namespace {

// Tied to the order above: ranks 4 and 5, beta and MaxPrims, vary within a shard. If a key crossed
// this border, setsPerShard() would no longer agree with the lists that shardBetas() and
// shardMaxPrims() return.
constexpr int kShardKeys = 4;  // kKeyOrder[0 .. 3] make a shard

// The keys that can be swept, with their types: the parameter file's numeric keys that
// change the analysis.
const core::ParameterKey* sweepableKey(const std::string& key) {
  const core::ParameterKey* k = core::findParameterKey(key);
  return k && k->analysis && (k->type == core::ParameterKey::Integer ||
                              k->type == core::ParameterKey::Real)
             ? k
             : nullptr;
}

// A rank of 0 or more also proves that sweepableKey(key) is not null; parseSweepGrid relies on
// this when it reads the key's type.
int keyRank(const std::string& key) {
  if (!sweepableKey(key)) return -1;
  for (int i = 0; i < 6; ++i)
    if (key == kKeyOrder[i]) return i;
  return -1;
}

// The parameter file's other numeric keys: they change the run or the drawing, not the
// analysis.
bool isDrawingKey(const std::string& key) {
  const core::ParameterKey* k = core::findParameterKey(key);
  // Text keys are left out, so parseSweepGrid reports them as unknown keys.
  return k && !k->analysis && k->type != core::ParameterKey::Text;
}

std::vector<std::string> words(const std::string& s) {
  std::istringstream in(s);
  std::vector<std::string> out;
  for (std::string w; in >> w;) out.push_back(w);
  return out;
}

std::optional<double> realValue(const std::string& text) {
  const std::optional<double> v = study::parseNumber(text);
  if (!v || !std::isfinite(*v)) return std::nullopt;
  return v;
}

std::optional<long long> integerValue(std::string_view text) {
  // std::from_chars accepts a minus sign but no plus sign, so "+5" needs its sign dropped.
  if (!text.empty() && text.front() == '+') text.remove_prefix(1);
  // Parsed as int although the result is wider: 3000000000 is refused here as out of range, so
  // set() can later cast the value back to int.
  int v = 0;
  const auto r = std::from_chars(text.data(), text.data() + text.size(), v);
  if (text.empty() || r.ec != std::errc() || r.ptr != text.data() + text.size())
    return std::nullopt;
  return v;
}

// Decimal places a number is written with: "0.25" 2, "5" 0, "1.5e-3" 4.
int decimals(const std::string& text) {
  const std::size_t e = text.find_first_of("eE");
  const std::string mantissa = text.substr(0, e);
  const std::size_t dot = mantissa.find('.');
  int places = dot == std::string::npos ? 0 : static_cast<int>(mantissa.size() - dot - 1);
  if (e != std::string::npos) {
    // The exponent clamped first: "0e-99999999999" is a finite number too.
    const long long exponent = std::clamp(std::strtoll(text.c_str() + e + 1, nullptr, 10), -400LL, 400LL);
    // "1.5e-3" has one place in the mantissa and exponent -3, so 1 + 3 = 4; "2.5e1" gives 1 - 1 =
    // 0.
    places = static_cast<int>(std::clamp<long long>(places - exponent, 0, 30));
  }
  return std::clamp(places, 0, 30);
}

class GridError {
 public:
  GridError(std::string file, int line) : prefix_(file + ":" + std::to_string(line) + ": ") {}
  // Being noreturn, a call ends the path it stands on: readItem dereferences its optionals right
  // after the check that calls it.
  [[noreturn]] void operator()(const std::string& what) const {
    throw study::StudyError(prefix_ + what);
  }

 private:
  std::string prefix_;
};

// The values of one item, a number or a range, appended to `out`.
void readItem(const std::string& key, bool integer, const std::string& item,
              std::size_t maxSets, const GridError& fail, std::vector<double>& out) {
  const std::string type = integer ? "an integer" : "a finite number";
  std::vector<std::string> parts;
  // Splits at the colons and keeps empty parts: "8::2" gives three, and integerValue refuses the
  // empty stop.
  for (std::size_t start = 0;;) {
    const std::size_t colon = item.find(':', start);
    parts.push_back(item.substr(start, colon - start));
    if (colon == std::string::npos) break;
    start = colon + 1;
  }
  if (parts.size() != 1 && parts.size() != 3)
    fail(key + ": " + item + ": a range is start:stop:step, e.g. 0.1:1.0:0.1");
  const char* role[] = {"start", "stop", "step"};
  std::vector<double> v;
  for (std::size_t i = 0; i < parts.size(); ++i) {
    const std::string what = parts.size() == 1 ? "'" + parts[i] + "'"
                                               : "the " + std::string(role[i]) + " '" +
                                                     parts[i] + "' of " + item;
    if (integer) {
      const std::optional<long long> n = integerValue(parts[i]);
      if (!n) fail(key + ": " + what + " is not " + type);
      v.push_back(static_cast<double>(*n));
    } else {
      const std::optional<double> x = realValue(parts[i]);
      if (!x) fail(key + ": " + what + " is not " + type);
      v.push_back(*x);
    }
  }
  if (v.size() == 1) {
    out.push_back(v[0]);
    return;
  }
  const double start = v[0], stop = v[1], step = v[2];
  if (step == 0) fail(key + ": " + item + ": the step is 0");
  // Opposite signs mean the range can't reach its stop. With start equal to stop the product is 0,
  // so 4:4:2 passes and gives the one value 4.
  if ((stop - start) * step < 0)
    fail(key + ": " + item + ": the step " + parts[2] + " goes away from the stop " + parts[1] +
         (step > 0 ? " (a descending range needs a negative step)"
                   : " (an ascending range needs a positive step)"));
  const double quotient = (stop - start) / step;
  // Robust to rounding: 0.9 / 0.1 is 8.999999999999998, and 1.0 is still in the range.
  const double nearest = std::round(quotient);
  // Steps that fit between start and stop. For 0.1:1.0:0.1 the quotient is within the tolerance of
  // 9, so 9 steps and 10 values; for 1:2:0.3 it is 3.33, floored to 3, which gives 1, 1.3, 1.6 and
  // 1.9.
  const double whole =
      std::fabs(quotient - nearest) <= 1e-9 * std::max(1.0, std::fabs(quotient)) ? nearest
                                                                               : std::floor(quotient);
  const double count = whole + 1;
  // Compared as a double before the cast and the loop, since a tiny step can make a count that no
  // integer type holds. This bounds one range; the product of the axes is checked in
  // parseSweepGrid.
  if (count > static_cast<double>(maxSets))
    fail(key + ": " + item + " has " + study::numberText(count) + " values, more than --max-sets " +
         std::to_string(maxSets));
  const int places = integer ? 0 : std::max({decimals(parts[0]), decimals(parts[1]),
                                             decimals(parts[2])});
  for (long long i = 0; i < static_cast<long long>(count); ++i) {
    // Computed from the start each time, so rounding errors don't add up along the range.
    const double raw = start + static_cast<double>(i) * step;
    if (integer) {
      out.push_back(raw);
      continue;
    }
    // Room for the longest text: a sign, 309 digits, the point, 30 decimals and the terminator
    // make 342 characters.
    char text[400];
    std::snprintf(text, sizeof text, "%.*f", places, raw);
    // 0.1 + 2 * 0.1 is 0.30000000000000004; printed as "0.3" and read back, it equals a 0.3
    // written in a list, so the check for repeated values can compare exactly.
    out.push_back(*study::parseNumber(text));
  }
}

}  // namespace

// Inserts before the first axis of higher rank, so the order of lines in the grid file has no
// effect on the numbering. Repeated keys are not looked for here; parseSweepGrid refuses them.
void SweepGrid::addAxis(SweepAxis axis) {
  const int rank = keyRank(axis.key);
  auto at = std::find_if(axes_.begin(), axes_.end(),
                         [&](const SweepAxis& a) { return keyRank(a.key) > rank; });
  axes_.insert(at, std::move(axis));
}

const SweepAxis* SweepGrid::axis(const char* key) const {
  for (const SweepAxis& a : axes_)
    if (a.key == key) return &a;
  return nullptr;
}

// The product is unchecked here; parseSweepGrid has bounded it by kMostSets. A grid without axes
// counts as one set.
std::size_t SweepGrid::setCount() const {
  std::size_t n = 1;
  for (const SweepAxis& a : axes_) n *= a.values.size();
  return n;
}

std::size_t SweepGrid::setsPerShard() const {
  std::size_t n = 1;
  for (const SweepAxis& a : axes_)
    if (keyRank(a.key) >= kShardKeys) n *= a.values.size();
  return n;
}

// Divides exactly, as the divisor is a product of some of the same factors: 4 alphas, 10 betas and
// 3 MaxPrims make 120 sets, 30 per shard, so 4 shards.
std::size_t SweepGrid::shardCount() const { return setCount() / setsPerShard(); }

// Takes the digits from the last axis up. With alpha 1 2 and beta 0.1 0.2 0.3, id 5 leaves rest 4:
// 4 % 3 = 1 picks beta 0.2, then 4 / 3 = 1 picks alpha 2. An id of 0 would wrap around.
std::vector<double> SweepGrid::values(std::size_t id) const {
  std::vector<double> out(axes_.size());
  std::size_t rest = id - 1;
  for (std::size_t i = axes_.size(); i-- > 0;) {
    const std::size_t n = axes_[i].values.size();
    out[i] = axes_[i].values[rest % n];
    rest /= n;
  }
  return out;
}

SweepSet SweepGrid::set(std::size_t id, const SweepSet& base) const {
  SweepSet s = base;
  const std::vector<double> v = values(id);
  for (std::size_t i = 0; i < axes_.size(); ++i) {
    const std::string& k = axes_[i].key;
    if (k == "alpha") s.analysis.alpha = v[i];
    if (k == "beta") s.analysis.beta = v[i];
    if (k == "Distance") s.analysis.distance = v[i];
    if (k == "RingPoints") s.analysis.ringPoints = static_cast<int>(v[i]);
    if (k == "MinPrims") s.minPrims = static_cast<int>(v[i]);
    if (k == "MaxPrims") s.maxPrims = static_cast<int>(v[i]);
  }
  return s;
}

// A beta that is not swept gives a list of one, so the lengths of this list and shardMaxPrims()
// still multiply to setsPerShard().
std::vector<double> SweepGrid::shardBetas(const SweepSet& base) const {
  const SweepAxis* a = axis("beta");
  return a ? a->values : std::vector<double>{base.analysis.beta};
}

std::vector<int> SweepGrid::shardMaxPrims(const SweepSet& base) const {
  const SweepAxis* a = axis("MaxPrims");
  if (!a) return {base.maxPrims};
  return std::vector<int>(a->values.begin(), a->values.end());
}

namespace {

// The warnings measure gives for a view.v, for the values of one axis: said once, for
// its most doubtful value, with the count of values it concerns.
void warnAbout(const SweepAxis& axis, const std::string& where, const study::Notes& notes) {
  study::StudyParameters p;
  // Keeps a check of the beta axis from also raising the warning about few ring points.
  p.analysis.ringPoints = 36;
  std::size_t concerned = 0;
  const bool beta = axis.key == "beta", ring = axis.key == "RingPoints";
  if (!beta && !ring) return;
  double worst = 0;
  for (const double v : axis.values)
    if (beta ? v < 0 : v < 36) {
      ++concerned;
      // The first doubtful value replaces the initial 0, which would otherwise win as the minimum
      // for RingPoints. For 12 24 48 the worst is 12, with "(2 of the 3 values)" added.
      worst = concerned == 1 ? v : std::min(worst, v);
    }
  if (!concerned) return;
  if (beta) p.analysis.beta = worst;
  if (ring) p.analysis.ringPoints = static_cast<int>(worst);
  const std::string prefix = "warning: ";
  for (std::string w : study::parameterWarnings(p)) {
    if (w.rfind(prefix, 0) == 0) w.insert(prefix.size(), where);
    if (axis.values.size() > 1)
      w += " (" + std::to_string(concerned) + " of the " + std::to_string(axis.values.size()) +
           " values)";
    notes(w);
  }
}

}  // namespace

SweepGrid parseSweepGrid(const std::string& text, const std::string& fileName,
                         std::size_t maxSets, const study::Notes& notes) {
  maxSets = std::min(maxSets, kMostSets);
  SweepGrid grid;
  bool sawSweep = false;
  // Kept across sections, so a key repeated under a second [Sweep] heading is refused too.
  std::vector<std::string> seen;
  std::string keys;
  for (const char* k : kKeyOrder) keys += (keys.empty() ? "" : ", ") + std::string(k);
  const core::ParameterFile file(text);
  for (std::size_t index = 0; index < file.lines().size(); ++index) {
    const core::ParameterLine& line = file.lines()[index];
    const int number = static_cast<int>(index + 1);
    const GridError fail(fileName, number);
    if (line.kind == core::ParameterLine::Blank || line.kind == core::ParameterLine::Comment)
      continue;
    if (line.kind == core::ParameterLine::Section) {
      if (line.section != "Sweep")
        fail("[" + line.section + "]: a grid has the section [Sweep] only; the other "
             "parameters come from the model directory's view.v");
      sawSweep = true;
      continue;
    }
    if (line.kind != core::ParameterLine::Entry) fail("'" + line.content + "' is not 'Key: values'");
    if (line.section != "Sweep") fail("'" + line.content + "' comes before the section [Sweep]");
    const std::string& key = line.key;
    if (keyRank(key) < 0) {
      if (isDrawingKey(key))
        fail(key + " changes the drawing, not the analysis; the keys that can be swept are " +
             keys);
      fail("unknown key '" + key + "'; the keys that can be swept are " + keys +
           " (names are case-sensitive)");
    }
    if (std::find(seen.begin(), seen.end(), key) != seen.end())
      fail(key + " is given twice; give all its values on one line");
    seen.push_back(key);
    const std::vector<std::string> items = words(line.value);
    if (items.empty()) fail(key + ": the list of values is empty");
    SweepAxis axis;
    axis.key = key;
    axis.integer = sweepableKey(key)->type == core::ParameterKey::Integer;
    for (const std::string& item : items)
      readItem(key, axis.integer, item, maxSets, fail, axis.values);
    std::set<double> distinct;  // a set, not a pairwise search: an axis may have millions
    // Covers the whole line, so a list value that a range also yields is refused: "2 1:3:1" has 2
    // twice.
    for (const double v : axis.values)
      if (!distinct.insert(v).second)
        fail(key + ": the value " + study::numberText(v) + " comes twice");
    // The values measure refuses, refused here as measure refuses them in a view.v.
    for (const double v : axis.values)
      if (const std::string why = study::refusedValueText(key, v); !why.empty()) fail(why);
    // Comes after the refusals for this line, but a later line may still fail, so warnings can
    // precede an error.
    if (notes) warnAbout(axis, fileName + ":" + std::to_string(number) + ": ", notes);
    grid.addAxis(std::move(axis));
  }
  if (!sawSweep || grid.axes().empty())
    throw study::StudyError(fileName + ": no key to sweep: the grid needs a section [Sweep] "
                            "with lines such as 'alpha: 1 2 3' or 'beta: 0.1:1.0:0.1'");
  // Multiplied as doubles, because several long axes could overflow std::size_t and wrap to a
  // small count that passes the bound.
  double sets = 1;
  for (const SweepAxis& a : grid.axes()) sets *= static_cast<double>(a.values.size());
  if (sets > static_cast<double>(maxSets)) {
    std::string sizes;
    for (const SweepAxis& a : grid.axes())
      sizes += (sizes.empty() ? "" : " x ") + std::to_string(a.values.size()) + " " + a.key;
    throw study::StudyError(fileName + ": " + sizes + " make " + study::numberText(sets) +
                            " sets, more than --max-sets " + std::to_string(maxSets));
  }
  return grid;
}

}  // namespace sweep
