#include "readers/job_stream.h"

#include <gtest/gtest.h>

#include <string>
#include <string_view>
#include <vector>

#include "testing/job_test_support.h"
#include "readers/quoted.h"

namespace carvelin {
namespace {

const std::string kNotAJob = "not a Carvelin job file: it begins with ";
const std::string kJobBeginnings =
    ", where a job begins with an ASCII graphics record keyword (line, symbol, ptmark, poly, symdef or EOF), "
    "the HPGL header \"DF;\" or the DMPL header \";:\"";

using job_test::WriteJob;

constexpr Language kLanguages[] = {Language::kAsciiGraphics, Language::kHpgl, Language::kDmpl};

// What a stream makes of a file fed in `pieces`: a line for each feature,
// then the error, or how the file ended.
std::string Outcome(const std::vector<std::string_view>& pieces) {
  JobStream stream;
  std::string text;
  const FeatureSink describe = [&](const JobFeature& feature) { text += job_test::Describe(feature); };
  try {
    for (const std::string_view piece : pieces) stream.Feed(piece, describe);
    stream.Finish(describe);
  } catch (const ReadError& error) {
    return text + "error " + error.what() + "\n";
  }
  return text + (stream.ended() ? "ended" : "warning " + stream.EndWarning()) + "\n";
}

std::string WholeOutcome(std::string_view file) { return Outcome({file}); }

std::string OutcomeInTwo(std::string_view file, std::size_t cut) {
  return Outcome({file.substr(0, cut), file.substr(cut)});
}

std::string OutcomeByteByByte(std::string_view file) {
  std::vector<std::string_view> bytes;
  for (std::size_t i = 0; i < file.size(); ++i) bytes.push_back(file.substr(i, 1));
  return Outcome(bytes);
}

// The sample map (lines, contours, solid discs, a dry hole, a diamond) and
// the kinds of drawing it lacks: a block of lines, one with an arc, a
// cross, a box; in each language.
std::string EveryFeature(Language language) {
  return WriteJob(language, [](FeatureWriter& w) {
    job_test::SampleMap(w);
    for (const int kind : {2, 6, 7, 10}) {
      job_test::Place(w, std::to_string(kind), std::to_string(kind % 4 + 1), {1000.5f * kind, 250.25f});
    }
    w.LineSegment({-1.5f, 2.25e-7f}, {16512, 1e20f});
  });
}

TEST(JobStreamTest, FeaturesDoNotDependOnWhereThePiecesAreCut) {
  for (const Language language : kLanguages) {
    const std::string file = EveryFeature(language);
    const std::string whole = WholeOutcome(file);
    ASSERT_TRUE(whole.ends_with("\nended\n")) << whole;
    for (std::size_t cut = 0; cut <= file.size(); ++cut) {
      ASSERT_EQ(OutcomeInTwo(file, cut), whole) << "cut after byte " << cut;
    }
    EXPECT_EQ(OutcomeByteByByte(file), whole);
  }
}

// A spoilt byte gives the same error, and the same features before it,
// wherever the pieces are cut: near the fault, and everywhere at once.
TEST(JobStreamTest, ErrorsDoNotDependOnWhereThePiecesAreCut) {
  const char spoilers[] = {'\0', '-', '9', ',', ';', 'U', ' ', '\r', '\n', 'E', '.', '\xe9'};
  for (const Language language : kLanguages) {
    const std::string file = WriteJob(language, job_test::SampleMap);
    for (std::size_t i = 0; i < file.size(); ++i) {
      std::string spoilt = file;
      spoilt[i] = spoilers[i % std::size(spoilers)];
      const std::string whole = WholeOutcome(spoilt);
      // Where the quote of what stands at a fault ends, and at the fault.
      for (const std::size_t back : {kQuotedLength + 1, kQuotedLength, kQuotedLength - 1, std::size_t{1}}) {
        if (back <= i) {
          ASSERT_EQ(OutcomeInTwo(spoilt, i - back), whole) << "byte " << i << " spoilt, cut " << back << " before";
        }
      }
      for (std::size_t cut = i; cut <= std::min(spoilt.size(), i + 2); ++cut) {
        ASSERT_EQ(OutcomeInTwo(spoilt, cut), whole) << "byte " << i << " spoilt, cut after " << cut;
      }
      if (i % 32 == 0) {
        ASSERT_EQ(OutcomeByteByByte(spoilt), whole) << "byte " << i << " spoilt";
      }
    }
  }
}

// Whatever the cut, what the shorter file gives is what the whole file
// gives up to the cut; only a pen path still down at the cut ends there.
TEST(JobStreamTest, AFileCutShortGivesTheFeaturesItCompleted) {
  for (const Language language : kLanguages) {
    const std::string file = WriteJob(language, job_test::SampleMap);
    const std::string whole = WholeOutcome(file);
    for (std::size_t length = 1; length < file.size(); ++length) {
      const std::string cut = WholeOutcome(std::string_view(file).substr(0, length));
      const std::size_t warning = cut.rfind("warning the job did not end (");
      ASSERT_NE(warning, std::string::npos) << length << ": " << cut;
      const std::string features = cut.substr(0, warning);
      const std::size_t last_line = features.rfind('\n', features.size() - 2) + 1;
      const bool path = features.compare(last_line, 4, "path") == 0;
      // A path cut short ends with a point of the whole path.
      const std::string kept = path ? features.substr(0, features.size() - 1) : features;
      ASSERT_EQ(whole.compare(0, kept.size(), kept), 0) << length << ":\n" << cut;
      if (path && kept.size() < whole.size()) {
        ASSERT_TRUE(whole[kept.size()] == ' ' || whole[kept.size()] == '\n') << length << ":\n" << cut;
      }
    }
  }
}

TEST(JobStreamTest, SaysHowAJobThatDidNotEndWasRead) {
  const std::string hpgl = "DF;PU;SP1;VS;LT;";
  const std::string dmpl = ";: ETO3 U H A EC1 P1 LO ";
  const std::string line = "line\r\n0 1 0  1  2  3  4 \r\n";
  const std::vector<std::pair<std::string, std::string>> cases = {
      {line, "line 1,2 3,4\nwarning the job did not end (no end record \"EOF\"): 1 feature read\n"},
      {line + line + "line\r\n0 1 0  5",
       "line 1,2 3,4\nline 1,2 3,4\nwarning the job did not end (no end record \"EOF\"): 2 features read; "
       "the record cut short at the end is left out\n"},
      {line + "line\r\n",
       "line 1,2 3,4\nwarning the job did not end (no end record \"EOF\"): 1 feature read; the record "
       "cut short at the end is left out\n"},
      {"line\r\n0 1 0  1  2  3  4 \r",
       "warning the job did not end (no end record \"EOF\"): 0 features read; the record cut short at "
       "the end is left out\n"},
      {"EOF", "warning the job did not end (no end record \"EOF\"): 0 features read; the record cut "
              "short at the end is left out\n"},
      {hpgl + "PU1,2;PD3,4;PD5,6;",
       "path 1,2 3,4 5,6\nwarning the job did not end (no trailer \";SP;\"): 1 feature read\n"},
      {hpgl + "PU1,2;PD3,4;PU5,6;PD7,",
       "path 1,2 3,4\nwarning the job did not end (no trailer \";SP;\"): 1 feature read; the record "
       "cut short at the end is left out\n"},
      {hpgl + "PU1,2;PD3,4;;SP;\r",
       "path 1,2 3,4\nwarning the job did not end (no trailer \";SP;\"): 1 feature read; the record "
       "cut short at the end is left out\n"},
      {"DF;PU;S", "warning the job did not end (no trailer \";SP;\"): 0 features read; the record cut "
                  "short at the end is left out\n"},
      {dmpl + "U 1,2 D 3,4 U 5",
       "path 1,2 3,4\nwarning the job did not end (no trailer \"U P0\"): 1 feature read; the record cut "
       "short at the end is left out\n"},
      {dmpl + "U 1,2 D 3,4 ", "path 1,2 3,4\nwarning the job did not end (no trailer \"U P0\"): 1 feature read\n"},
      {"DF", "warning the job did not end (no trailer \";SP;\"): 0 features read; the record cut short "
             "at the end is left out\n"},
      {";", "warning the job did not end (no trailer \"U P0\"): 0 features read; the record cut short "
            "at the end is left out\n"},
      {"D", "warning the job did not end (no trailer \";SP;\"): 0 features read; the record cut short "
            "at the end is left out\n"},
      {"Dx", "error " + kNotAJob + "\"Dx\"" + kJobBeginnings + "\n"},
  };
  for (const auto& [file, outcome] : cases) EXPECT_EQ(WholeOutcome(file), outcome) << file;
}

TEST(JobStreamTest, HandsOnEachFeatureAsSoonAsItIsComplete) {
  struct Step {
    std::string bytes;
    std::size_t features;  // handed on after these bytes
  };
  const std::vector<std::vector<Step>> files = {
      {{"line\r\n0 1 0  1  2  3  4 \r", 0}, {"\n", 1}, {"poly\r\n3 1 0 0 0 0 1 0  2 \r\n", 1},
       {" 1.5   2.25   0   1   3 \r\n", 1}, {" 1.5   2.25   1   2   3 \r\n", 2}, {"EOF\r\n", 2}},
      // The pen path of a line is complete when the next record lifts the pen.
      {{"DF;PU;SP1;VS;LT;PU1,2;PD3,4;", 0}, {"PU5,6", 0}, {";", 1}, {"PD7,8;", 1}, {";SP;\r\n", 2}},
      {{";: ETO3 U H A EC1 P1 LO U 1,2 D 3,4 ", 0}, {"U", 0}, {" 5,6 D 7,8", 1}, {" U", 1},
       {" P0\r\n", 2}},
  };
  for (const std::vector<Step>& steps : files) {
    JobStream stream;
    std::size_t handed = 0;
    for (const Step& step : steps) {
      stream.Feed(step.bytes, [&](const JobFeature&) { ++handed; });
      EXPECT_EQ(handed, step.features) << step.bytes;
      EXPECT_EQ(stream.count().features(), step.features) << step.bytes;
    }
    EXPECT_TRUE(stream.ended());
    EXPECT_EQ(stream.EndWarning(), "");
  }
}

TEST(JobStreamTest, TellsTheLanguageOnceTheFirstBytesDo) {
  const std::vector<std::pair<std::vector<std::string>, std::optional<Language>>> cases = {
      {{}, std::nullopt},
      {{"D"}, std::nullopt},
      {{"D", "F"}, std::nullopt},
      {{"D", "F;"}, Language::kHpgl},
      {{";"}, std::nullopt},
      {{";", ":"}, Language::kDmpl},
      {{"l"}, Language::kAsciiGraphics},
      {{"DX"}, Language::kAsciiGraphics},
  };
  for (const auto& [pieces, language] : cases) {
    JobStream stream;
    for (const std::string& piece : pieces) stream.Feed(piece, [](const JobFeature&) {});
    EXPECT_EQ(stream.language(), language) << testing::PrintToString(pieces);
  }
}

// A stream holds no more than the record it is in: a line or a number
// longer than any the digitizer writes is refused as it comes.
TEST(JobStreamTest, RefusesWhatNoJobHoldsBeforeHoldingItWhole) {
  const std::vector<std::pair<std::string, std::string>> cases = {
      {"line\r\n0 1 0 " + std::string(2000, '1'),
       "error line 2: the line is longer than any the digitizer writes (1000 characters)\n"},
      {"DF;PU;SP1;VS;LT;PU" + std::string(100, '1'),
       "error byte 19: a number longer than any the digitizer writes\n"},
      {";: ETO3 U H A EC1 P1 LO U 1," + std::string(100, '2'),
       "error byte 29: a number longer than any the digitizer writes\n"},
      {"IN;PA1,2;PU1000,2000;PD1500,2500;PU;", "error " + kNotAJob + "\"IN;PA1,2;PU1000,...\"" + kJobBeginnings + "\n"},
  };
  for (const auto& [file, outcome] : cases) {
    EXPECT_EQ(OutcomeByteByByte(file), outcome);
    // Without its end, which a growing file does not have yet.
    JobStream stream;
    EXPECT_THROW(stream.Feed(file, [](const JobFeature&) {}), ReadError) << file;
  }
}

// What a growing plotter file draws so far: the path whose pen is still
// down, shown without being handed on, and then handed on once when the
// pen lifts.
TEST(JobStreamTest, ThePenPathStillDownShowsBeforeItIsHandedOn) {
  struct Case {
    std::string header;
    std::vector<std::string> pieces;
    // What shows after each piece that shows something.
    std::vector<std::string> shown;
  };
  const std::string first = " 1000,2000 1500,2500";
  const std::string whole = " 1000,2000 1500,2500 1500,3000";
  const std::vector<Case> cases = {
      {"DF;PU;SP1;VS;LT;", {"PU1000,2000;", "PD1500,2500;", "PD1500,", "3000;", "PU2000,1000;"},
       {first, first, whole}},
      // A point shows once the blank after it tells that it is whole; the
      // U after the last one lifts the pen.
      {";: ETO3 U H A EC1 P1 LO ", {"U 1000,2000", " D 1500,2500", " 1500,3000", " U 2000,1000"}, {first}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.header);
    JobStream stream;
    std::vector<std::string> handed;
    std::vector<std::string> shown;
    const FeatureSink hand = [&](const JobFeature& path) { handed.push_back(job_test::Text(std::get<PenPath>(path))); };
    const FeatureSink show = [&](const JobFeature& path) { shown.push_back(job_test::Text(std::get<PenPath>(path))); };
    stream.Feed(c.header, hand);
    for (const std::string& piece : c.pieces) {
      stream.Feed(piece, hand);
      stream.PenStillDown(show);
    }
    EXPECT_EQ(shown, c.shown);
    EXPECT_EQ(handed, std::vector<std::string>{whole});
  }
  JobStream ascii;
  ascii.Feed("line\r\n0 1 0  1  2  3  4 \r\n", [](const JobFeature&) {});
  ascii.PenStillDown([](const JobFeature&) { ADD_FAILURE() << "ASCII graphics has no pen"; });
}

TEST(JobStreamTest, AfterAnErrorThrowsItAgain) {
  JobStream stream;
  const FeatureSink ignore = [](const JobFeature&) {};
  EXPECT_THROW(stream.Feed("lines\r\n", ignore), ReadError);
  try {
    stream.Feed("EOF\r\n", ignore);
    ADD_FAILURE() << "read on after an error";
  } catch (const ReadError& error) {
    EXPECT_EQ(std::string(error.what()), kNotAJob + "\"lines\"" + kJobBeginnings);
  }
  EXPECT_THROW(stream.Finish(ignore), ReadError);
}

TEST(JobStreamTest, TellsTheLanguageOfAWholeFileFromItsContent) {
  for (const Language language : {Language::kAsciiGraphics, Language::kHpgl, Language::kDmpl}) {
    for (const job_test::Features& features :
         std::vector<job_test::Features>{[](FeatureWriter&) {}, job_test::SampleMap}) {
      const std::string file = job_test::WriteJob(language, features);
      EXPECT_EQ(job_test::LanguageOf(file), language) << file;
    }
  }
}

TEST(JobStreamTest, RefusesWhatIsNoneOfTheLanguages) {
  const std::vector<std::pair<std::string, std::string>> cases = {
      {"", "byte 1: the file is empty"},
      {"\x89PNG\r\n", "not a Carvelin job file: it begins with \"\\x89PNG\", where a job begins with an ASCII graphics record keyword (line, symbol, ptmark, poly, symdef or EOF), the HPGL header \"DF;\" or the DMPL header \";:\""},
      {" line\r\n", "not a Carvelin job file: it begins with \" line\", where a job begins with an ASCII graphics record keyword (line, symbol, ptmark, poly, symdef or EOF), the HPGL header \"DF;\" or the DMPL header \";:\""},
      {"IN;PA1,2;", "not a Carvelin job file: it begins with \"IN;PA1,2;\", where a job begins with an ASCII graphics record keyword (line, symbol, ptmark, poly, symdef or EOF), the HPGL header \"DF;\" or the DMPL header \";:\""},
  };
  for (const auto& [bytes, message] : cases) {
    try {
      ReadJob(bytes);
      ADD_FAILURE() << "read without complaint: " << bytes;
    } catch (const ReadError& error) {
      EXPECT_EQ(std::string(error.what()), message);
    }
  }
}

}  // namespace
}  // namespace carvelin
