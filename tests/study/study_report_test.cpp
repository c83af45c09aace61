// qorstudy report: one HTML page that holds the whole study and needs nothing else,
// escapes every text it shows, and renders in a real browser with the network off.

#include <gtest/gtest.h>

#include <filesystem>
#include <regex>
#include <string>
#include <vector>

#include "support/model_dir.h"
#include "support/browser.h"
#include "support/program.h"
#include "study/measure/record_summary.h"
#include "study/measure/study_run.h"
#include "support/skip_or_fail.h"

namespace {

using testing_support::ModelDir;
using testing_support::ProgramResult;

// Runs the qorstudy program as a child process and searches the HTML page that its report command
// writes. The MeasuredReport tests share one page, made once for the suite by an import followed
// by a report, and none of them changes it, so they can run in either order or alone. The escaping
// test and the refusal cases each import into a directory of their own before they call report.
// The checks on the page look for exact pieces of markup, so a change in how the report writes its
// tables shows up here.
const std::string kMeasured = std::string(QOR_EXAMPLES_DIR) + "/measured/stems.csv";

// Takes the arguments without the program's name, which is put in front here. A failed run does
// not fail the test by itself: callers check status, and print err to explain it.
ProgramResult qorstudy(const std::vector<std::string>& args, const std::string& cwd = "") {
  std::vector<std::string> argv = {testing_support::binaryDir() + "/qorstudy"};
  argv.insert(argv.end(), args.begin(), args.end());
  return testing_support::runProgram({argv, cwd, {}, 120});
}

// The search resumes one character after each hit, so overlapping matches count: "aa" is found
// twice in "aaa".
std::size_t count(const std::string& text, const std::string& part) {
  std::size_t n = 0;
  for (std::size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1)) ++n;
  return n;
}

// The measured example imported into DIR/measured, and its report with a null model.
class MeasuredReport : public ::testing::Test {
 protected:
  // The import must come first, because the report reads the directory measured that it writes.
  // Both run with the ModelDir's path as their working directory, so the relative names mean the
  // same place to both.
  static void SetUpTestSuite() {
    dir_ = new ModelDir;
    ASSERT_EQ(qorstudy({"import", kMeasured, "-o", "measured"}, dir_->path()).status, 0);
    // The option --null names position and golden only; the shuffle null comes from --shuffles 40.
    // The page must therefore list three nulls.
    const ProgramResult r = qorstudy(
        {"report", "measured", "-o", "report.html", "--shuffles", "40", "--seed", "3", "--null",
         "position", "--null", "golden"},
        dir_->path());
    ASSERT_EQ(r.status, 0) << r.err;
    page_ = new std::string(dir_->read("report.html"));
  }
  // Deleting a null pointer does nothing, so this also holds when the set-up stopped before the
  // page was read.
  static void TearDownTestSuite() {
    delete page_;
    delete dir_;
  }
  // Static, because gtest makes a new fixture object for each test while the suite's set-up runs
  // once.
  static ModelDir* dir_;
  static std::string* page_;
};
ModelDir* MeasuredReport::dir_ = nullptr;
std::string* MeasuredReport::page_ = nullptr;

TEST_F(MeasuredReport, HoldsTheDataParametersSummaryTheDistributionAndAFigurePerRecord) {
  const std::string& page = *page_;
  EXPECT_NE(page.find("<title>Study of measured</title>"), std::string::npos);
  for (const char* section : {"<h2>Data</h2>", "<h2>Parameters</h2>", "<h2>Summary</h2>",
                              "<h2>Figures</h2>"})
    EXPECT_NE(page.find(section), std::string::npos) << section;
  EXPECT_NE(page.find("<td>organs</td><td>309</td>"), std::string::npos);
  EXPECT_NE(page.find("<td>nulls</td><td>position, shuffle, golden</td>"), std::string::npos);
  EXPECT_NE(page.find("<td>shuffle null: permutations</td><td>40</td>"), std::string::npos);
  EXPECT_NE(page.find("<p class=\"verdict\">12 plants (13 records), "), std::string::npos) << "the verdict";
  // Every column of the summary with the nulls', in its order.
  study::NullOptions nulls;
  // These flags must match the nulls on the report's command line, or the expected header would
  // have other columns than the page.
  nulls.position = nulls.shuffle = nulls.golden = true;
  std::string header = "<thead><tr>";
  // The added comma closes the last name, so that a loop which cuts at commas emits it too. For
  // "a,b," it cuts a at 0 and b at 2, then finds no comma from 4 on and ends.
  std::string columns = study::summaryCsvHeader(nulls.columns()) + ",";
  for (std::size_t at = 0, comma; (comma = columns.find(',', at)) != std::string::npos; at = comma + 1)
    header += "<th>" + columns.substr(at, comma - at) + "</th>";
  EXPECT_NE(page.find(header + "</tr></thead>"), std::string::npos) << header;
  // 13 records and the pooled row; the pooled row set apart.
  EXPECT_EQ(count(page, "<tr class=\"pooled\"><td>all</td>"), 1u);
  // The summary, the distribution of the divergences, then one figure per record (each
  // of the 13 has analyses).
  EXPECT_EQ(count(page, "<img alt=\""), 15u);
  // Must equal the count of img tags: each figure carries its bytes in the page instead of naming
  // a file.
  EXPECT_EQ(count(page, "src=\"data:image/png;base64,iVBORw0KGgo"), 15u) << "PNG data inline";
  EXPECT_NE(page.find("The divergence angles of every record"), std::string::npos);
}

TEST_F(MeasuredReport, FetchesNothing) {
  const std::string& page = *page_;
  // Plain substrings, not parsed tags, so a text on the page that merely mentions one of these
  // would fail as well.
  for (const char* outside : {"<script", "<link", "<iframe", "<object", "<embed", "url(",
                              "@import", "http:", "https:", "file:", "href="})
    EXPECT_EQ(page.find(outside), std::string::npos) << outside;
  // Captures at most 16 characters after src=, enough to see the scheme without copying a whole
  // image. An empty src matches too, and then fails the check for data:.
  const std::regex source(R"(src="([^"]{0,16}))");
  for (auto it = std::sregex_iterator(page.begin(), page.end(), source);
       it != std::sregex_iterator(); ++it)
    EXPECT_EQ((*it)[1].str().rfind("data:", 0), 0u) << (*it)[1].str();
}

// Printed by headless Chromium with no network, the page shows its title, its table
// and its figures (text read back from the PDF with pdftotext, images counted with
// pdfimages).
TEST_F(MeasuredReport, RendersInARealBrowser) {
  if (!testing_support::browserInstalled()) {
    if (testing_support::mustNotSkip("QOR_REQUIRE_CHROMIUM"))
      FAIL() << "/usr/bin/chromium is not installed: scripts/setup.sh installs it";
    GTEST_SKIP() << "/usr/bin/chromium is not installed: scripts/setup.sh installs it";
  }
  const std::string pdf = dir_->path() + "/report.pdf";
  const ProgramResult browser = testing_support::runBrowser(
      dir_->path(), {"--print-to-pdf=" + pdf, "--no-pdf-header-footer"}, dir_->path() + "/report.html");
  // The PDF is the proof that the browser worked; its exit status is not looked at.
  ASSERT_TRUE(std::filesystem::exists(pdf)) << browser.err;

  // The dash sends the extracted text to standard output, which is where text.out gets it.
  const ProgramResult text = testing_support::runProgram({{"pdftotext", pdf, "-"}});
  ASSERT_EQ(text.status, 0) << text.err;
  for (const char* shown : {"Study of measured", "Summary", "median_share_below", "Col0_12",
                            "Figures"})
    EXPECT_NE(text.out.find(shown), std::string::npos) << shown;
  const ProgramResult images = testing_support::runProgram({{"pdfimages", "-list", pdf}});
  ASSERT_EQ(images.status, 0) << images.err;
  EXPECT_GE(count(images.out, " image "), 15u) << images.out;
}

// Texts from the data (a plant's name, a fit's table) are shown, never taken as markup.
TEST(StudyReport, EscapesWhatTheDataSays) {
  ModelDir dir;
  dir.write("stems.csv", "PlantID,angles\n");
  std::string rows = "PlantID,angles\n";
  // The name holds both markup and an ampersand, so one value tests the escaping of <, > and &.
  for (int i = 0; i < 20; ++i) rows += "\"<b>Col&0</b>\",137.5\n";
  dir.write("stems.csv", rows);
  ASSERT_EQ(qorstudy({"import", "stems.csv", "-o", "m"}, dir.path()).status, 0);
  // The fit's tables are written by hand, so no fit has to be run. The folder must exist before
  // its files are written.
  std::filesystem::create_directory(dir.path() + "/fit");
  dir.write("fit/fit.csv", "parameter,estimate\n<alpha>,2.5\n");
  dir.write("fit/models.csv", "model,log_likelihood\n\"field & clock\",-1\n");
  const ProgramResult r = qorstudy({"report", "m", "-o", "r.html", "--fit", "fit"}, dir.path());
  ASSERT_EQ(r.status, 0) << r.err;
  const std::string page = dir.read("r.html");
  EXPECT_NE(page.find("&lt;b&gt;Col&amp;0&lt;/b&gt;"), std::string::npos);
  // Catches a name that is escaped in one place and raw in another, which the check above would
  // let pass.
  EXPECT_EQ(page.find("<b>Col"), std::string::npos);
  EXPECT_NE(page.find("<h2>Fit</h2>"), std::string::npos);
  EXPECT_NE(page.find("<td>&lt;alpha&gt;</td><td>2.5</td>"), std::string::npos);
  EXPECT_NE(page.find("<td>field &amp; clock</td>"), std::string::npos);
}

// One call of report that must fail, run where the imported model is called m. The message need
// only contain err.
struct ReportRefusal {
  const char* name;
  std::vector<std::string> args;
  int status;
  const char* err;
};

// gtest finds this by argument-dependent lookup; without it, a failure would show the struct as
// raw bytes.
void PrintTo(const ReportRefusal& c, std::ostream* os) { *os << c.name; }

// Status 2 goes with command lines that are wrong in themselves, such as --seed without
// --shuffles. Status 1 goes with those that are well formed but name a file or directory that
// cannot be used.
const ReportRefusal kRefusals[] = {
    {"NoOutput", {"report", "m"}, 2, "qorstudy report: -o FILE is needed"},
    {"NoDirectory", {"report", "-o", "r.html"}, 2, "one model directory is needed"},
    {"SeedWithoutShuffles", {"report", "m", "-o", "r.html", "--seed", "2"}, 2, "--seed"},
    {"MissingFit", {"report", "m", "-o", "r.html", "--fit", "nowhere"}, 1,
     "nowhere/fit.csv: no such file"},
    {"MissingDirectory", {"report", "absent", "-o", "r.html"}, 1, "qorstudy report: "},
    {"OutputIsTheInput", {"report", "m", "-o", "m/input.txt"}, 1, "m/input.txt"},
};

class ReportRefuses : public ::testing::TestWithParam<ReportRefusal> {};

TEST_P(ReportRefuses, SaysWhyAndWritesNothing) {
  const ReportRefusal& c = GetParam();
  ModelDir dir;
  ASSERT_EQ(qorstudy({"import", kMeasured, "-o", "m"}, dir.path()).status, 0);
  const ProgramResult r = qorstudy(c.args, dir.path());
  EXPECT_EQ(r.status, c.status) << r.err;
  EXPECT_NE(r.err.find(c.err), std::string::npos) << r.err;
  // Even an empty r.html would fail here, so a refusal must leave no trace of the output.
  EXPECT_FALSE(dir.exists("r.html"));
}

// The name becomes part of the test's name, so each must be unique in its table and hold only
// letters, digits or underscores.
INSTANTIATE_TEST_SUITE_P(StudyReport, ReportRefuses, ::testing::ValuesIn(kRefusals),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
