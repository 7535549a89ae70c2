// Files that went through other systems: a job whose CR LF line ends
// became LF alone is read as it was written, and a file that is no job at
// all is called that, however it is cut into pieces.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "companion/conversion.h"
#include "readers/job_stream.h"
#include "testing/job_test_support.h"
#include "readers/read_error.h"
#include "text/string_output.h"

namespace carvelin {
namespace {

std::string WithLfAlone(std::string text) {
  for (std::size_t at = text.find("\r\n"); at != std::string::npos; at = text.find("\r\n", at)) text.erase(at, 1);
  return text;
}

// The file written again in its own language from what the reader made of
// it: for ASCII graphics the very file, for a plotter file its pen paths.
std::string Rewritten(const std::string& bytes, Language language) {
  JobSource job = job_test::SourceOf(bytes);
  StringOutput out;
  ConvertJob(job, language, out);
  EXPECT_EQ(job.EndWarning(), "");
  return out.text();
}

TEST(LineEndsTest, AJobWithLfAloneReadsAsTheJobItWas) {
  for (const Language language : {Language::kAsciiGraphics, Language::kHpgl, Language::kDmpl}) {
    SCOPED_TRACE(static_cast<int>(language));
    const std::string written = job_test::WriteJob(language, job_test::SampleMap);
    const std::string copied = WithLfAlone(written);
    ASSERT_NE(copied, written);
    ASSERT_NE(Rewritten(written, language), "");
    EXPECT_EQ(Rewritten(copied, language), Rewritten(written, language));
  }
}

// The reader's message for `bytes` fed one byte at a time, or "" for a
// file it reads.
std::string MessageByteByByte(const std::string& bytes) {
  JobStream stream;
  const FeatureSink ignore = [](const JobFeature&) {};
  try {
    for (const char c : bytes) stream.Feed(std::string_view(&c, 1), ignore);
    stream.Finish(ignore);
  } catch (const ReadError& error) {
    return error.what();
  }
  return "";
}

TEST(LineEndsTest, AFileThatIsNoJobIsCalledSo) {
  const std::string beginnings =
      ", where a job begins with an ASCII graphics record keyword (line, symbol, ptmark, poly, symdef or EOF), "
      "the HPGL header \"DF;\" or the DMPL header \";:\"";
  const std::vector<std::pair<std::string, std::string>> cases = {
      {"Field notes\nsheet 4, ridge\n", "\"Field notes\""},
      {"line of sight\r\n", "\"line of sight\""},
      // What the first line begins with, whatever the file's first byte.
      {"#!/bin/sh\necho\n", "\"#!/bin/sh\""},
      {"\x89PNG\r\n\x1a\n", "\"\\x89PNG\""},
      {"IN;SP1;PU0,0;PD100,100;", "\"IN;SP1;PU0,0;PD1...\""},
      // A CR after the sixteen bytes shown may begin the line end, or not.
      {"<0123456789abcde\r\nline\r\n", "\"<0123456789abcde\""},
      {"<0123456789abcde\rDF;", "\"<0123456789abcde...\""},
  };
  for (const auto& [bytes, shown] : cases) {
    const std::string message = "not a Carvelin job file: it begins with " + shown + beginnings;
    EXPECT_EQ(MessageByteByByte(bytes), message) << bytes;
    try {
      ReadJob(bytes);
      ADD_FAILURE() << "read " << bytes;
    } catch (const ReadError& error) {
      EXPECT_EQ(error.what(), message);
    }
  }
  // A job spoilt after its first line is still a job, with its line named.
  EXPECT_EQ(MessageByteByByte("line\nField notes\n"),
            "line 2: expected \"0 1 0 \" at column 1, found \"Field notes\"");
}

}  // namespace
}  // namespace carvelin
