// The parameter file's one reader and editor (core/parameter_file.h): what each line
// is, and that no byte of a line left alone changes, whatever the file holds.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/parameter_file.h"

namespace {

using core::ParameterFile;
using core::ParameterLine;
using namespace std::string_literals;

// A line as read, written "Kind section|key|value"; content only for Other lines.
std::string described(const ParameterLine& l) {
  // Only Other is described by its content, so a row in kReads shows for the remaining kinds just
  // the parts the reader made of them, already trimmed.
  switch (l.kind) {
    case ParameterLine::Blank: return "Blank";
    case ParameterLine::Comment: return "Comment";
    case ParameterLine::Section: return "Section " + l.section;
    case ParameterLine::Entry: return "Entry " + l.section + "|" + l.key + "|" + l.value;
    case ParameterLine::Other: return "Other " + l.content;
  }
  // Reached only if kind matches no case above; without it the function would then end without
  // returning a string.
  return "?";
}

// One text and the description of each of its lines in file order. The name becomes part of the
// test's name, so it must be unique and hold only letters, digits and underscores.
struct ReadCase {
  const char* name;
  std::string text;
  std::vector<std::string> lines;
};

// A final line feed leaves one more, empty line behind it: "alpha: 1\n[Main]\n" is three lines,
// the last one Blank, while "[a:b]\nk: v" is two. The literals with a NUL carry the s suffix,
// since a plain literal turned into a string would end at the NUL and "k: a\0b" would be tested as
// "k: a".
const ReadCase kReads[] = {
    {"SectionsAndEntries", "[Main]\nalpha: 2\n[Other]\nalpha: 3\n",
     {"Section Main", "Entry Main|alpha|2", "Section Other", "Entry Other|alpha|3", "Blank"}},
    {"EntriesBeforeAnySectionLieInTheEmptyOne", "alpha: 1\n[Main]\n",
     {"Entry |alpha|1", "Section Main", "Blank"}},
    {"BlanksTrimmedAroundKeyValueAndSection", " \t[ Main ] \n  Key \t:  a b  \r",
     {"Section Main", "Entry Main|Key|a b"}},
    {"OnlyTheFirstColonSplits", "[M]\nInFile: C:/data:2\n", {"Section M", "Entry M|InFile|C:/data:2", "Blank"}},
    {"EmptyKeyAndEmptyValue", "[M]\n: x\nk:\n", {"Section M", "Entry M||x", "Entry M|k|", "Blank"}},
    {"CommentsStandAlone", "# a: 1\n  // b: 2\n[M]\nc: 3 # not a comment\n",
     {"Comment", "Comment", "Section M", "Entry M|c|3 # not a comment", "Blank"}},
    {"ALineWithoutColonIsOther", "[M]\njust words\n", {"Section M", "Other just words", "Blank"}},
    {"ABracketLineIsASectionEvenWithAColon", "[a:b]\nk: v", {"Section a:b", "Entry a:b|k|v"}},
    {"AnUnclosedBracketIsAnEntry", "[M\nk: v", {"Other [M", "Entry |k|v"}},
    {"ByteOrderMarkIsNoPartOfTheFirstLine", "\xEF\xBB\xBF[Main]\nk: v",
     {"Section Main", "Entry Main|k|v"}},
    {"ByteOrderMarkLaterIsContent", "[M]\n\xEF\xBB\xBFk: v", {"Section M", "Entry M|\xEF\xBB\xBFk|v"}},
    {"CarriageReturnAloneEndsNoLine", "[M]\rk: v\r", {"Entry |[M]\rk|v"}},
    {"BytesThatAreNotUtf8AreKept", "[M]\nInFile: a\xff\xfe.txt", {"Section M", "Entry M|InFile|a\xff\xfe.txt"}},
    {"NulBytesAreKept", "[M]\nk: a\0b"s, {"Section M", "Entry M|k|a\0b"s}},
    {"EmptyText", "", {"Blank"}},
};

class ParameterFileRead : public ::testing::TestWithParam<ReadCase> {};

TEST_P(ParameterFileRead, SaysWhatEachLineIs) {
  const ReadCase& c = GetParam();
  const ParameterFile file(c.text);
  std::vector<std::string> lines;
  for (const ParameterLine& l : file.lines()) lines.push_back(described(l));
  // Comparing the whole vectors checks the number and order of the lines as well as what each one
  // is.
  EXPECT_EQ(lines, c.lines);
  EXPECT_EQ(file.text(), c.text) << "read alone, the text is kept byte for byte";
}

INSTANTIATE_TEST_SUITE_P(ParameterFile, ParameterFileRead, ::testing::ValuesIn(kReads),
                         [](const auto& info) { return std::string(info.param.name); });

// Both sections hold alpha, and each lookup must stay in its own: Main gives 3, the later of its
// two values, although 5 stands further down under Other.
TEST(ParameterFile, LastValueAndKeysAreOfOneSection) {
  const ParameterFile file("[Main]\nalpha: 1\nbeta: 2\nalpha: 3\n[Other]\ngamma: 4\nalpha: 5\n");
  // The check is an ASSERT because the next line dereferences the pointer, and a null one would
  // end the whole test program.
  ASSERT_NE(file.lastValue("Main", "alpha"), nullptr);
  EXPECT_EQ(*file.lastValue("Main", "alpha"), "3");
  EXPECT_EQ(*file.lastValue("Other", "alpha"), "5");
  EXPECT_EQ(file.lastValue("Main", "gamma"), nullptr);
  EXPECT_EQ(file.lastValue("Main", "Alpha"), nullptr) << "names are case-sensitive";
  // alpha stands twice in Main but is listed once, at the place where it first appears.
  EXPECT_EQ(file.keys("Main"), (std::vector<std::string>{"alpha", "beta"}));
  // The order is that of the file, not of the alphabet.
  EXPECT_EQ(file.keys("Other"), (std::vector<std::string>{"gamma", "alpha"}));
  EXPECT_TRUE(file.keys("None").empty());
}

// Files an editor or another program may write: each is edited at one entry, and
// the text must differ from the original in that line only.
struct EditCase {
  const char* name;
  std::string text;
  // Counted from 0 over all lines, blank ones, comments and section headings included.
  std::size_t line;        // the entry edited
  std::string value;
  std::string editedLine;  // its bytes afterwards; empty: the edit is refused
};

// An edit keeps the indent and the trailing white space and writes the middle as key, colon, one
// blank, value: "  alpha :2 \r" set to 3 becomes "  alpha: 3 \r". The byte order mark before alpha
// is a literal of its own because the a would otherwise be read as one more hex digit of \xBF. In
// the case with a tab before the mark the tab must stay: without it the mark would open the text,
// be taken for no part of the line, and leave the key empty.
const EditCase kEdits[] = {
    {"PlainLines", "[Main]\nalpha: 2\nbeta: 1\n", 1, "3.5", "alpha: 3.5"},
    {"CarriageReturnLineEndsAndIndentKept", "[Main]\r\n  alpha :2 \r\n# note\r\nbeta: 1\r\n", 1,
     "3", "  alpha: 3 \r"},
    {"AFirstLineIndentedBeforeAByteOrderMark", "\t\xEF\xBB\xBF: v\n", 0, "w", "\t\xEF\xBB\xBF: w"},
    {"NoFinalLineFeed", "[Main]\nbeta: 1\nalpha: 2", 2, "4", "alpha: 4"},
    {"ByteOrderMarkKeptOnTheFirstLine", "\xEF\xBB\xBF" "alpha: 2\n[Main]\n", 0, "7",
     "\xEF\xBB\xBF" "alpha: 7"},
    {"OddLinesAroundKept", "\t\n[Main]\n \xff\xfe junk\n\0\n//c\nOutFile: a.csv\n\n\n"s, 5,
     "/abs/b.csv", "OutFile: /abs/b.csv"},
    {"ValueTrimmed", "[Main]\nk: v\n", 1, "  spaced  ", "k: spaced"},
    {"EmptyValue", "[Main]\nOutFile: r.csv\n", 1, "", "OutFile: "},
    {"ALineFeedInTheValueIsRefused", "[Main]\nk: v\nj: w\n", 1, "a\nb: c", ""},
    {"AValueThatWouldMakeASectionIsRefused", "[Main]\n[k: v\n", 1, "x]", ""},
    {"ABracketKeyTakesOtherValues", "[Main]\n[k: v\n", 1, "x] y", "[k: x] y"},
};

class ParameterFileEdit : public ::testing::TestWithParam<EditCase> {};

// A refused edit must leave the text as it was; an accepted one is checked line by line, then as a
// whole text, and last by reading that text again.
TEST_P(ParameterFileEdit, ChangesOnlyTheEditedLine) {
  const EditCase& c = GetParam();
  const ParameterFile original(c.text);
  ParameterFile edited(c.text);
  const bool accepted = edited.setValue(c.line, c.value);
  EXPECT_EQ(accepted, !c.editedLine.empty());
  if (!accepted) {
    EXPECT_EQ(edited.text(), c.text) << "a refused edit changes nothing";
    return;
  }
  // The loops below index both vectors with the same number, so a differing count has to stop the
  // test here.
  ASSERT_EQ(edited.lines().size(), original.lines().size());
  for (std::size_t i = 0; i < original.lines().size(); ++i)
    if (i != c.line) {
      EXPECT_EQ(edited.lines()[i].bytes, original.lines()[i].bytes) << "line " << i;
    }
  EXPECT_EQ(edited.lines()[c.line].bytes, c.editedLine);
  // The edited text, read again, gives the new value and every other line as before.
  const std::string text = edited.text();
  std::string expected;
  // The line feed goes between lines and not after the last one; a text that ends in a line feed
  // gets it back through its empty last line.
  for (std::size_t i = 0; i < original.lines().size(); ++i)
    expected += (i ? "\n" : "") + (i == c.line ? c.editedLine : original.lines()[i].bytes);
  EXPECT_EQ(text, expected);
  // Right bytes are not enough: the line must still be read as an entry. "[k: x]" would come back
  // as a section, which is why the value "x]" is refused for the key "[k" while "x] y" is
  // accepted.
  const ParameterFile reread(text);
  EXPECT_EQ(reread.lines()[c.line].kind, ParameterLine::Entry);
  EXPECT_EQ(reread.lines()[c.line].key, original.lines()[c.line].key);
  // The value is compared with the one the edited file holds, not with c.value, because setValue
  // trims: "  spaced  " is stored as "spaced".
  EXPECT_EQ(reread.lines()[c.line].value, edited.lines()[c.line].value);
}

INSTANTIATE_TEST_SUITE_P(ParameterFile, ParameterFileEdit, ::testing::ValuesIn(kEdits),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
