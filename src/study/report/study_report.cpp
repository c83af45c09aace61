/*
 * Renders a finished study as one HTML page: studyReport passes a single HtmlPage through the
 * section functions, whose order is the order on the page. Nothing is measured here; the sections
 * read the results through the pointers of ReportInput, where measures[i] belongs to records[i]
 * and the pooled summary is the last. The summary table is cut from CSV lines, and figures are
 * drawn to PNG files in a temporary directory, read back and embedded. An error in a section
 * throws, so no partial page is returned.
 */
#include "study/report/study_report.h"

#include <QTemporaryDir>
#include <cstdio>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <set>
#include <sstream>

#include "core/version.h"
#include "study/import/delimited_text.h"
#include "study/plot/distribution_plot.h"
#include "study/plot/figure_caption.h"
#include "study/file_reading.h"
#include "study/report/html_page.h"
#include "study/number_text.h"
#include "study/plot/plot_file.h"
#include "study/provenance.h"
#include "study/plot/study_plots.h"
#include "study/measure/study_verdict.h"

namespace study {

namespace {

// Figures in the page: sharp on a screen, a few tens of kilobytes each.
constexpr int kFigureDpi = 110;

std::string fileBytes(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  // The extra parentheses keep this from being parsed as a function declaration.
  std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  // A path that could not be opened leaves the stream failed without end of file, and so throws
  // here instead of giving an empty picture.
  if (!in.good() && !in.eof()) throw StudyError(path + ": cannot be read");
  return bytes;
}

// Draws one figure into a PNG in `dir` and returns its bytes.
template <typename Draw>
std::string drawn(const QTemporaryDir& dir, const std::string& name, QSizeF size,
                  const QString& caption, Draw draw) {
  const std::string path = dir.filePath(QString::fromStdString(name)).toStdString();
  PlotFile file(path, size, kFigureDpi, caption);
  draw(file);
  // The PNG must be finished before it is read back. It is removed once its bytes are held, so the
  // directory holds one picture at a time.
  file.finish();
  std::string bytes = fileBytes(path);
  std::filesystem::remove(path);
  return bytes;
}

std::vector<std::string> fields(const std::string& line) {
  std::vector<std::string> f;
  if (!splitFields(line, ',', f)) throw StudyError("a summary line has a quote left open");
  return f;
}

// A table's cell as a reader takes it in: a number of more than four significant
// digits rounded to four (the CSV files keep every digit), any other text as it is.
std::string shown(const std::string& cell) {
  const std::optional<double> v = parseNumber(cell);
  // Digits and minus signs alone mean an integer, such as an id or a count, which must keep every
  // digit: "12345" stays, while "0.123456" becomes "0.1235".
  if (!v || cell.find_first_not_of("0123456789-") == std::string::npos) return cell;
  char text[32];
  std::snprintf(text, sizeof text, "%.4g", *v);
  return text;
}

std::vector<std::vector<std::string>> shownRows(std::vector<std::vector<std::string>> rows) {
  for (auto& row : rows)
    for (std::string& cell : row) cell = shown(cell);
  return rows;
}

std::string number(double v) { return numberText(v); }

std::string today() {
  const std::time_t now = std::time(nullptr);
  char text[32];
  std::strftime(text, sizeof text, "%Y-%m-%d %H:%M UTC", std::gmtime(&now));
  return text;
}

void dataSection(HtmlPage& page, const ReportInput& in) {
  const StudyData& data = *in.data;
  std::set<std::string> plants;
  std::size_t organs = 0, analyses = 0, unanalysed = 0;
  for (std::size_t i = 0; i < data.records.size(); ++i) {
    // A set, so a plant with several records counts once; records without a plant name add
    // nothing.
    if (!data.records[i].plant.empty()) plants.insert(data.records[i].plant);
    organs += data.records[i].prims.size();
    analyses += (*in.measures)[i].size();
    // The same test by which figureSection leaves a record without a figure.
    if ((*in.measures)[i].empty()) ++unanalysed;
  }
  page.heading(2, "Data");
  page.table({},
             {{"model directory", data.dir},
              {"input file", data.parameters.inFile},
              {"records", std::to_string(data.records.size())},
              {"plants named in records.csv", std::to_string(plants.size())},
              {"organs", std::to_string(organs)},
              {"analyses", std::to_string(analyses)},
              {"records too short for any analysis", std::to_string(unanalysed)}});
  if (in.notes.empty()) {
    page.paragraph("Reading the directory (view.v, the input file, records.csv) noted nothing.", "note");
  } else {
    page.paragraph("What reading the directory noted (" + std::to_string(in.notes.size()) +
                   (in.notes.size() == 1 ? " line" : " lines") + "):");
    page.list(in.notes);
  }
}

void parameterSection(HtmlPage& page, const ReportInput& in) {
  const StudyParameters& p = in.data->parameters;
  page.heading(2, "Parameters");
  std::vector<std::vector<std::string>> rows = {
      {"MinPrims", std::to_string(p.minPrims)},
      {"MaxPrims", std::to_string(p.maxPrims)},
      {"Distance", number(p.analysis.distance)},
      {"alpha", number(p.analysis.alpha)},
      {"beta", number(p.analysis.beta)},
      {"RingPoints", std::to_string(p.analysis.ringPoints)}};
  std::string nulls;
  // Takes the three switches in a fixed order and joins the names of those that are on: position
  // and golden give "position, golden".
  for (const auto& [on, name] : {std::pair{in.nulls.position, "position"},
                                 std::pair{in.nulls.shuffle, "shuffle"},
                                 std::pair{in.nulls.golden, "golden"}})
    if (on) nulls += (nulls.empty() ? "" : ", ") + std::string(name);
  rows.push_back({"nulls", nulls.empty() ? "none" : nulls});
  if (in.nulls.shuffle) {
    rows.push_back({"shuffle null: permutations", std::to_string(in.nulls.shuffles)});
    rows.push_back({"shuffle null: seed", std::to_string(in.nulls.seed)});
  }
  page.table({"key", "value"}, rows);
}

void summarySection(HtmlPage& page, const ReportInput& in) {
  page.heading(2, "Summary");
  page.paragraph("One row per record, then the pooled row of every record together (in "
                 "bold); the columns are those of qorstudy measure --summary, whose CSV "
                 "file keeps every digit that is rounded to four here.");
  const SummaryColumns columns = in.nulls.columns();
  // Header and rows are both split from the CSV writer's own text, made with the same columns, so
  // the page's columns and their order follow the CSV's without a second list to maintain.
  const std::vector<std::string> header = fields(summaryCsvHeader(columns));
  std::vector<std::vector<std::string>> rows;
  for (const RecordSummary& s : *in.summaries) rows.push_back(fields(summaryCsvLine(s, columns)));
  // The pooled row comes last, so it is the one set apart: index 4 of 5 summaries. With no rows,
  // index 0 matches nothing, while size() - 1 would wrap around to a huge number.
  page.table(header, shownRows(rows), {rows.empty() ? 0 : rows.size() - 1});
  if (!in.summaries->empty())
    page.paragraph(verdictLine(*in.summaries, in.nulls, *in.data), "verdict");
}

void fitSection(HtmlPage& page, const ReportInput& in) {
  // The fit is optional: an empty fitDir leaves out the whole section, heading included. Once one
  // is given, both files are required.
  if (in.fitDir.empty()) return;
  page.heading(2, "Fit");
  for (const char* name : {"fit.csv", "models.csv"}) {
    const std::string path = in.fitDir + "/" + name;
    // Tested before reading so that the message can say what --fit expects.
    if (!std::filesystem::exists(path))
      throw StudyError(path + ": no such file (--fit names the output directory of a fit)");
    const DelimitedTable t = readDelimitedTable(path, kRecordNamesLimit);
    std::vector<std::vector<std::string>> rows;
    for (const TextLine& line : t.rows) rows.push_back(line.fields);
    page.heading(3, name);
    page.table(t.header, shownRows(rows));
  }
}

void figureSection(HtmlPage& page, const ReportInput& in) {
  page.heading(2, "Figures");
  // Must outlive every drawn call below; its destructor removes the directory with anything an
  // exception left in it.
  QTemporaryDir dir;
  if (!dir.isValid()) throw StudyError("no temporary directory for the figures");
  // Taken as 0 unless the shuffle null was run, whatever count the options hold.
  const int shuffles = in.nulls.shuffle ? in.nulls.shuffles : 0;
  page.figure(drawn(dir, "summary.png", kSummaryFigure,
                    summaryCaption(*in.data, *in.summaries, shuffles), [&](PlotFile& f) {
                      drawSummaryFigure(f, *in.summaries, in.nulls.shuffle ? in.nulls.shuffles : 0);
                    }),
              "Median share_below of every record and of all records pooled" +
                  std::string(in.nulls.shuffle ? ", with the shuffles' 2.5 to 97.5 % range." : "."));
  const StudyData& data = *in.data;
  const std::vector<double> divergences = divergencesDeg(data.records);
  // Without a single divergence there is no distribution to draw, so the figure is left out.
  if (!divergences.empty()) {
    const std::string name = stemsName(data.dir, data.records.size(), divergences.size());
    page.figure(drawn(dir, "distribution.png", kDistributionFigure,
                      figureCaption({name, kDistributionNote}),
                      [&](PlotFile& f) {
                        drawDistributionFigure(f, divergences, QString::fromStdString(name), {}, {});
                      }),
                "The divergence angles of every record, in bins of 10 degrees as shares of "
                "their count, with the 137.5 degree mark.");
  }
  for (std::size_t i = 0; i < data.records.size(); ++i) {
    const StudyRecord& r = data.records[i];
    if ((*in.measures)[i].empty()) continue;
    const std::string name = "record " + std::to_string(r.id) +
                             (r.plant.empty() ? std::string() : " (" + r.plant + ")");
    // The PNG is named by the index, which is unique within the loop whatever the record ids are.
    page.figure(drawn(dir, "record-" + std::to_string(i) + ".png", kRecordFigure,
                      recordCaption(data, r), [&](PlotFile& f) { drawRecordFigure(f, r, (*in.measures)[i]); }),
                "The divergences of " + name + ", and each analysed organ's deviation_deg and "
                "share_below.");
  }
}

// What made the page and the digests of what it reports on: the same as its
// provenance file holds.
void provenanceSection(HtmlPage& page, const ReportInput& in) {
  page.heading(2, "Provenance");
  // A missing seed is written out in words below, so that a seed of 0 cannot be mistaken for none.
  const std::optional<std::uint64_t> seed = in.nulls.usedSeed();
  page.list({"qorstudy version " + std::string(core::kVersion),
             "command line: " + in.command,
             "seed: " + (seed ? std::to_string(*seed) : std::string("none (nothing random)")),
             "date: " + utcNow()});
  std::vector<std::vector<std::string>> rows;
  for (const NamedFile& input : in.inputs) {
    // Each input is digested now, as the page is made; for one that is missing or a folder the
    // bytes column says so in place of a size.
    const InputDigest d = digestInput(input);
    rows.push_back({d.role, d.path,
                    d.kind == InputDigest::Kind::Missing  ? "not there"
                    : d.kind == InputDigest::Kind::Folder ? "a folder"
                                                          : std::to_string(d.bytes),
                    d.sha256});
  }
  page.table({"input", "path", "bytes", "SHA-256"}, rows);
}

}  // namespace

// data, measures and summaries must point to objects that live until this returns, and measures
// needs an entry for each record, since the sections index it by record.
std::string studyReport(const ReportInput& in) {
  HtmlPage page("Study of " + in.data->dir);
  page.paragraph("Made by " + in.command + " on " + today() + ".", "made");
  dataSection(page, in);
  parameterSection(page, in);
  summarySection(page, in);
  fitSection(page, in);
  figureSection(page, in);
  provenanceSection(page, in);
  return page.text();
}

}  // namespace study
