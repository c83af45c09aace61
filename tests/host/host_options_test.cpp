// qorhost's command line, parsed directly: a table of command lines and what each
// means, or the one line that refuses it.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "host/qorhost/options.h"

namespace {

// The options a command line sets, as one line of text: a row names what differs
// from the defaults.
std::string summary(const Options& o) {
  // Steps, idle, directory and size are compared with a fresh Options, so the rows need not repeat
  // the default values. A row that passes a default value explicitly would show nothing for it.
  const Options d;
  std::string s;
  // Items are joined by single spaces in the order of the checks below, not in command-line order:
  // "--output r.csv --snapshot p.png --keep-output" reads "snapshot=p.png keep-output
  // output=r.csv".
  auto add = [&s](const std::string& item) { s += (s.empty() ? "" : " ") + item; };
  // Rows with bytes such as \xff expect the same bytes back here, so a path must reach this text
  // without being decoded and encoded again.
  if (o.modelDir != d.modelDir) add("dir=" + o.modelDir.toStdString());
  if (!o.modulePath.isEmpty()) add("model=" + o.modulePath.toStdString());
  if (o.batch) add("batch");
  if (o.steps != d.steps) add("steps=" + std::to_string(o.steps));
  if (o.idle != d.idle) add("idle=" + std::to_string(o.idle));
  if (o.quiet) add("quiet");
  if (o.strict) add("strict");
  if (!o.snapshot.isEmpty()) add("snapshot=" + o.snapshot.toStdString());
  if (!o.snapshotDir.isEmpty()) add("snapshot-dir=" + o.snapshotDir.toStdString());
  if (o.keepOutput) add("keep-output");
  if (!o.output.isEmpty()) add("output=" + o.output.toStdString());
  // Brackets make the ends of key and value visible: "BackColor= 0 0 1 " must give [0 0 1] with
  // its outer spaces gone, and "OutFile=" must give []. Overrides are listed as stored, and the
  // rows expect the order in which they were given (alpha, InFile, BackColor), which a container
  // sorted by key would break.
  for (const auto& [key, value] : o.overrides)
    add("set[" + key.toStdString() + "]=[" + value.toStdString() + "]");
  // Both numbers are shown as soon as one differs from its default.
  if (o.width != d.width || o.height != d.height)
    add("size=" + std::to_string(o.width) + "x" + std::to_string(o.height));
  if (o.help) add("help");
  return s;
}

// A row expects either options or an error. With both empty, as in the first row, the line is
// accepted and leaves the defaults.
struct CommandLine {
  const char* name;
  std::vector<std::string> args;
  std::string options;  // summary() of the result; empty when refused
  std::string error;    // the refusal; empty when accepted
};

// Values are tried both inline and as the next argument, since the two forms must agree:
// "--steps=-1" and "--steps" "-1" get the same refusal, and "--output" "--batch" takes "--batch"
// as the file name. When adding bytes as \x escapes, follow them with something that is not a hex
// digit, as in "r\xe9.csv", because the escape swallows every hex digit after it.
const CommandLine kCommandLines[] = {
    {"Nothing", {}, "", ""},
    {"Directory", {"examples"}, "dir=examples", ""},
    {"BatchWithSteps", {"--batch", "--steps", "12", "d"}, "dir=d batch steps=12", ""},
    {"InlineValues", {"--steps=3", "--idle=7", "--size=80x60"}, "steps=3 idle=7 size=80x60", ""},
    {"EveryFlag", {"--batch", "--quiet", "--strict", "-h"}, "batch quiet strict help", ""},
    {"SetRepeats", {"--set", "alpha=2.5", "--set=InFile=other input.txt", "--set", "BackColor= 0 0 1 "},
     "set[alpha]=[2.5] set[InFile]=[other input.txt] set[BackColor]=[0 0 1]", ""},
    {"SetEmptyValue", {"--set", "OutFile="}, "set[OutFile]=[]", ""},
    {"OutputAndPictures", {"--output", "r.csv", "--snapshot", "p.png", "--keep-output"},
     "snapshot=p.png keep-output output=r.csv", ""},
    {"NonUtf8PathKept", {"--model", "m\xff\xfe.qor", "dir\xff"}, "dir=dir\xff model=m\xff\xfe.qor", ""},
    {"DashAloneIsADirectory", {"-"}, "dir=-", ""},
    {"NonUtf8ValuesKept", {"--output", "r\xe9.csv", "--snapshot=p\xff.png", "--set", "InFile=\xfe.txt"},
     "snapshot=p\xff.png output=r\xe9.csv set[InFile]=[\xfe.txt]", ""},
    {"AValueThatLooksLikeAnOption", {"--output", "--batch", "--set", "-x=1", "d"},
     "dir=d output=--batch set[-x]=[1]", ""},
    {"TheLastOfARepeatedOption", {"--steps", "3", "--steps=4", "--size", "9x9", "--size", "7x8"},
     "steps=4 size=7x8", ""},
    {"RepeatedSetsLeaveTheDirectory", {"--set", "a=1", "--set", "b=2", "d"},
     "dir=d set[a]=[1] set[b]=[2]", ""},
    {"EmptyValueApart", {"--set", "", "d"}, "",
     "--set needs Key=Value, for example --set alpha=2.5, not \"\""},
    {"NegativeStepsApart", {"--steps", "-1"}, "", "--steps needs a whole number of 0 or more, not \"-1\""},
    {"QuotesBracketsAndCommasKept",
     {"--set", "k=\"a b\"", "--output", "[x,y].csv", "--set=j='q'", "--model", "\"m\"", "'d'"},
     "dir='d' model=\"m\" output=[x,y].csv set[k]=[\"a b\"] set[j]=['q']", ""},
    {"HelpWithValue", {"--help=all"}, "", "option --help takes no value, not \"all\""},
    {"SeparatorIsNoOption", {"--", "d"}, "", "unknown option --"},
    {"NoPrefixMatching", {"--out", "r.csv"}, "", "unknown option --out"},
    {"EmptyDirectory", {""}, "", "the model directory is an empty name"},
    {"FlagWithValue", {"--quiet=no"}, "", "option --quiet takes no value, not \"no\""},
    {"BatchWithValue", {"--batch=no"}, "", "option --batch takes no value, not \"no\""},
    {"StrictWithValue", {"--strict=1"}, "", "option --strict takes no value, not \"1\""},
    {"UnknownOption", {"--frobnicate"}, "", "unknown option --frobnicate"},
    {"QtOptionNotOurs", {"-platform", "offscreen"}, "", "unknown option -platform"},
    {"StepsNotANumber", {"--steps", "ten"}, "", "--steps needs a whole number of 0 or more, not \"ten\""},
    {"StepsNegative", {"--steps=-1"}, "", "--steps needs a whole number of 0 or more, not \"-1\""},
    {"IdleZero", {"--idle", "0"}, "", "--idle needs a whole number of 1 or more, not \"0\""},
    {"MissingValue", {"--steps"}, "", "option --steps needs a value"},
    {"EmptyPath", {"--output="}, "", "option --output needs a file name, not an empty one"},
    {"BadSize", {"--size", "80"}, "", "--size needs WIDTHxHEIGHT, for example 800x800, not \"80\""},
    {"TwoDirectories", {"a", "b"}, "", "only one model directory may be given, not also \"b\""},
    {"SetWithoutEquals", {"--set", "alpha"}, "",
     "--set needs Key=Value, for example --set alpha=2.5, not \"alpha\""},
    {"SetWithoutKey", {"--set", "=2"}, "", "--set needs Key=Value, for example --set alpha=2.5, not \"=2\""},
    {"SetKeyWithColon", {"--set", "a:b=2"}, "", "--set: \"a:b\" is not a parameter name"},
    {"SetValueOfTwoLines", {"--set", "alpha=1\n2"}, "", "--set alpha: a value is one line"},
    {"BatchDrawing", {"--batch", "--snapshot", "p.png"}, "",
     "--batch runs without drawing; --snapshot and --snapshot-dir draw"},
    {"FramesNeedSteps", {"--snapshot-dir", "f"}, "", "--snapshot-dir needs --steps N, the number of pictures"},
    {"KeepOutputWithoutPictures", {"--batch", "--keep-output"}, "",
     "--keep-output is for picture runs (--snapshot, --snapshot-dir); batch and window runs "
     "always write the model's output file"},
};

class HostCommandLine : public ::testing::TestWithParam<CommandLine> {};

// Parsing runs in the test's own process on the argument list alone, without the program name, so
// the first row passes an empty list.
TEST_P(HostCommandLine, ParsesOrRefuses) {
  const CommandLine& c = GetParam();
  QList<QByteArray> args;
  // The explicit length copies the bytes as they are, and an empty string stays an argument of its
  // own, which the EmptyDirectory row needs in order to be refused.
  for (const std::string& a : c.args) args << QByteArray(a.data(), static_cast<int>(a.size()));
  Options options;
  QString error;
  const bool ok = parseOptions(args, options, error);
  // Compared for accepted lines too, so success has to leave the error empty.
  EXPECT_EQ(error.toStdString(), c.error);
  // The row's error text decides the expected result; there is no separate flag to keep in step
  // with it.
  EXPECT_EQ(ok, c.error.empty());
  // After a refusal the options are not examined, so nothing is required of what parsing had
  // already stored in them.
  if (ok) {
    EXPECT_EQ(summary(options), c.options);
  }
}

INSTANTIATE_TEST_SUITE_P(HostOptions, HostCommandLine, ::testing::ValuesIn(kCommandLines),
                         [](const auto& info) { return std::string(info.param.name); });

// The list is kept by hand: a new option has to be added here before its absence from the help can
// fail the test. Each missing entry is reported by name, since the check does not stop at the
// first. "Exit status" is not an option but text the help must also hold.
TEST(HostOptions, HelpNamesEveryOption) {
  const std::string help = usage().toStdString();
  for (const char* option : {"--batch", "--steps", "--idle", "--set", "--output", "--strict",
                             "--model", "--snapshot", "--snapshot-dir", "--keep-output",
                             "--size", "--quiet", "--help", "Exit status"})
    EXPECT_NE(help.find(option), std::string::npos) << option;
}

}  // namespace
