#include "text/command_line.h"

#include <gtest/gtest.h>

namespace carvelin {
namespace {

using Arguments = std::vector<std::string>;

// A program with every sort of option: a flag, a long option with a
// value, a letter with a value that also has a long name, one whose value
// can be refused, and two operands at most.
class CommandLineTest : public testing::Test {
 protected:
  CommandLineTest()
      : syntax_{"prog",
                "Usage: prog\n",
                {{"quiet", 'q', "", Record("quiet")},
                 {"log", '\0', "a file", Record("log")},
                 {"output", 'o', "the output file's name", Record("output")},
                 {"size", '\0', "a size",
                  [this](const std::string& value) {
                    taken_.push_back("size=" + value);
                    return value == "big" ? "too big" : std::string();
                  }}},
                2} {}

  std::function<std::string(const std::string&)> Record(const std::string& name) {
    return [this, name](const std::string& value) {
      taken_.push_back(value.empty() ? name : name + "=" + value);
      return std::string();
    };
  }

  CommandLineReading Read(const Arguments& arguments) {
    taken_.clear();
    return ReadCommandLine(syntax_, arguments);
  }

  CommandLineSyntax syntax_;
  Arguments taken_;
};

TEST_F(CommandLineTest, ValuesJoinedOrApartAndLettersBundled) {
  const Arguments lines[] = {
      {"--log", "x.log", "-o", "out.svg", "-q", "in"},
      {"--log=x.log", "-oout.svg", "-q", "in"},
      {"--log=x.log", "--output=out.svg", "--quiet", "in"},
      {"in", "--log", "x.log", "--output", "out.svg", "--quiet"},
      {"--log=x.log", "-qo", "out.svg", "in"},
      {"--log=x.log", "-qoout.svg", "--", "in"},
  };
  for (const Arguments& arguments : lines) {
    SCOPED_TRACE(testing::PrintToString(arguments));
    const CommandLineReading reading = Read(arguments);
    EXPECT_FALSE(reading.answer);
    EXPECT_EQ(reading.operands, Arguments{"in"});
    Arguments sorted = taken_;
    std::sort(sorted.begin(), sorted.end());
    EXPECT_EQ(sorted, (Arguments{"log=x.log", "output=out.svg", "quiet"}));
  }
  // A value is whatever stands there, even what looks like an option; after
  // "--" every argument is an operand.
  const CommandLineReading reading = Read({"--log", "--quiet", "-o-", "--", "-q", "-"});
  EXPECT_FALSE(reading.answer);
  EXPECT_EQ(taken_, (Arguments{"log=--quiet", "output=-"}));
  EXPECT_EQ(reading.operands, (Arguments{"-q", "-"}));
}

TEST_F(CommandLineTest, HelpAndVersionInAnyOrderAndForm) {
  for (const Arguments& arguments :
       {Arguments{"--help"}, {"-h"}, {"--version", "--help"}, {"-hV"}, {"-V", "-h"}, {"-qh"},
        {"--log", "x", "-h", "in"}}) {
    SCOPED_TRACE(testing::PrintToString(arguments));
    const CommandLineReading reading = Read(arguments);
    ASSERT_TRUE(reading.answer);
    EXPECT_EQ(reading.answer->status, 0);
    EXPECT_EQ(reading.answer->out, "Usage: prog\n");
    EXPECT_EQ(reading.answer->err, "");
  }
  for (const Arguments& arguments : {Arguments{"--version"}, {"-V"}, {"--log=x", "-V"}, {"-qV"}}) {
    SCOPED_TRACE(testing::PrintToString(arguments));
    const CommandLineReading reading = Read(arguments);
    ASSERT_TRUE(reading.answer);
    EXPECT_EQ(reading.answer->status, 0);
    EXPECT_EQ(reading.answer->out, "prog " CARVELIN_VERSION "\n");
  }
}

TEST_F(CommandLineTest, TheFirstFaultWinsWhereverItStands) {
  const std::pair<Arguments, std::string> faults[] = {
      {{"--baud", "9600"}, "unknown option --baud"},
      {{"--version", "--bogus"}, "unknown option --bogus"},
      {{"--bogus", "--version"}, "unknown option --bogus"},
      {{"--help", "-x"}, "unknown option -x"},
      {{"-Vx"}, "unknown option -x"},
      {{"-qxo", "out"}, "unknown option -x"},
      {{"--log"}, "--log needs a file"},
      {{"--log="}, "--log needs a file"},
      {{"in", "-o"}, "-o needs the output file's name"},
      {{"--output", ""}, "--output needs the output file's name"},
      {{"--help=yes"}, "--help takes no value"},
      {{"--quiet=yes"}, "--quiet takes no value"},
      {{"--size=big", "--size", "huge"}, "--size big: too big"},
      {{"a", "b", "c", "--bogus"}, "unexpected argument c"},
      {{"-h", "a", "b", "c"}, "unexpected argument c"},
      {{"--", "a", "b", "--help"}, "unexpected argument --help"},
      {{"-=x"}, "unknown option -="},
  };
  for (const auto& [arguments, problem] : faults) {
    SCOPED_TRACE(testing::PrintToString(arguments));
    const CommandLineReading reading = Read(arguments);
    ASSERT_TRUE(reading.answer);
    EXPECT_EQ(reading.answer->status, 2);
    EXPECT_EQ(reading.answer->out, "");
    EXPECT_EQ(reading.answer->err, "prog: " + problem + "\nUsage: prog\n");
  }
  // Once a fault is found, no value is taken any more.
  Read({"--size=big", "--size", "small"});
  EXPECT_EQ(taken_, Arguments{"size=big"});
}

TEST_F(CommandLineTest, AFaultFoundAfterReadingIsToldTheSameWay) {
  const CommandLineAnswer answer = UsageFault(syntax_, "no input file");
  EXPECT_EQ(answer.status, 2);
  EXPECT_EQ(answer.out, "");
  EXPECT_EQ(answer.err, "prog: no input file\nUsage: prog\n");
}

}  // namespace
}  // namespace carvelin
