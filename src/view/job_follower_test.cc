#include "view/job_follower.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "testing/fake_watched_file.h"
#include "testing/job_test_support.h"
#include "readers/read_error.h"
#include "view/json_text.h"

namespace carvelin {
namespace {

// What a page that has followed the drawing from the start holds.
struct Page {
  int restarts = 0;
  std::vector<std::string> items;
  std::string status;

  // Takes the items of a JSON list, each the text of one object.
  void TakeItems(std::string_view list) {
    int depth = 0;
    bool in_text = false;
    std::size_t start = 0;
    for (std::size_t i = 1; i + 1 < list.size(); ++i) {
      const char c = list[i];
      if (in_text) {
        if (c == '\\') ++i;
        if (c == '"') in_text = false;
      } else if (c == '"') {
        in_text = true;
      } else if (c == '{' && depth++ == 0) {
        start = i;
      } else if (c == '}' && --depth == 0) {
        items.emplace_back(list.substr(start, i + 1 - start));
      }
    }
  }

  // Takes what the drawing has for `cursor`, as the page's script does.
  void Follow(LiveDrawing& drawing, LiveDrawing::Cursor& cursor) {
    const std::string events = drawing.NextEvents(cursor, 1 << 30);
    std::string_view rest = events;
    std::string_view event;
    while (!rest.empty()) {
      const std::size_t end = rest.find('\n');
      const std::string_view line = rest.substr(0, end);
      rest.remove_prefix(end + 1);
      if (line.starts_with("event: ")) {
        event = line.substr(7);
        if (event == "restart") {
          ++restarts;
          items.clear();
        }
      } else if (line.starts_with("data: ") && event == "items") {
        TakeItems(line.substr(6));
      } else if (line.starts_with("data: ") && event == "status") {
        status = line.substr(6);
      }
    }
  }
};

// A file in memory, followed by a follower, with a page that follows the
// drawing.
struct Followed {
  Followed() : follower(file, "job.asc", geometry, drawing, nullptr, &findings) {}

  // Looks at the file, checks what it read, and takes what the page is
  // sent.
  const Page& Look() {
    follower.Look();
    findings.CheckOnce();
    page.Follow(drawing, cursor);
    return page;
  }

  FakeWatchedFile file;
  JobGeometry geometry;
  LiveDrawing drawing;
  LiveFindings findings{drawing, geometry, "job.asc.attributes.csv"};
  JobFollower follower;
  LiveDrawing::Cursor cursor;
  Page page;
};

class JobFollowerTest : public testing::Test {
 protected:
  const Page& Look() { return followed_.Look(); }

  Followed followed_;
  FakeWatchedFile& file_ = followed_.file;
  Page& page_ = followed_.page;
};

const Language kLanguages[] = {Language::kAsciiGraphics, Language::kHpgl, Language::kDmpl};

std::string SampleJob(Language language) { return job_test::WriteJob(language, job_test::SampleMap); }

// The items of a whole file read at once.
std::vector<std::string> ItemsOfWholeFile(std::string_view bytes) {
  Followed followed;
  followed.file.Create(bytes);
  return followed.Look().items;
}

bool StartsWith(const std::vector<std::string>& whole, const std::vector<std::string>& part) {
  return part.size() <= whole.size() && std::equal(part.begin(), part.end(), whole.begin());
}

TEST(JobFollowerWholeFileTest, EveryFeatureOfTheFileIsAnItem) {
  const std::vector<std::string> items = ItemsOfWholeFile(SampleJob(Language::kAsciiGraphics));
  // Nine features and three stamps: the oil producer's, the dry hole's and
  // the diamond's.
  ASSERT_EQ(items.size(), 12u);
  EXPECT_EQ(items[0], "{\"kind\":\"line\",\"shapes\":[{\"points\":[3.048687,2.948819,9.056182,2.94884]}]}");
  EXPECT_TRUE(items[2].starts_with("{\"stamp\":1,")) << items[2];
  EXPECT_EQ(items[3], "{\"kind\":\"well symbol\",\"stamp\":1,\"at\":[4.147307,4.896389]}");
  EXPECT_EQ(items[11], "{\"kind\":\"contour\",\"shapes\":[{\"points\":[3.797732,7.917614,4.806472,8.06743,5.802728,7.967558]}]}");
}

// Wherever the digitizer's write is cut when the file is looked at, the
// first look draws the features that are complete, and the second one the
// rest: the drawing comes out the same as from the whole file.
TEST(JobFollowerCutTest, TheDrawingIsTheSameWhereverTheFileIsCut) {
  for (const Language language : kLanguages) {
    const std::string job = SampleJob(language);
    const std::vector<std::string> whole = ItemsOfWholeFile(job);
    for (std::size_t cut = 0; cut <= job.size(); ++cut) {
      SCOPED_TRACE(job.substr(0, cut));
      Followed followed;
      followed.file.Create(job.substr(0, cut));
      ASSERT_TRUE(StartsWith(whole, followed.Look().items));
      followed.file.Append(job.substr(cut));
      ASSERT_EQ(followed.Look().items, whole);
      ASSERT_EQ(followed.page.restarts, 1);
    }
  }
}

// Each look reads the bytes that are new and the beginning it compares;
// the features come as their last byte does.
TEST_F(JobFollowerTest, AGrowingFileIsReadOnlyWhereItIsNew) {
  // Longer than the beginning that is compared.
  const std::string job = job_test::WriteJob(Language::kHpgl, [](FeatureWriter& writer) {
    for (int copy = 0; copy < 3; ++copy) job_test::SampleMap(writer);
  });
  const std::vector<std::string> whole = ItemsOfWholeFile(job);
  file_.Create(job.substr(0, 40));
  Look();
  EXPECT_EQ(file_.reads(), (std::vector<FakeWatchedFile::Reading>{{0, 40}}));
  file_.ForgetReads();
  file_.Append(job.substr(40, 3));
  Look();
  EXPECT_EQ(file_.reads(), (std::vector<FakeWatchedFile::Reading>{{0, 40}, {40, 3}}));
  file_.ForgetReads();
  // No news, no reading but the beginning.
  Look();
  EXPECT_EQ(file_.reads(), (std::vector<FakeWatchedFile::Reading>{{0, 43}}));
  for (std::size_t at = 43; at < job.size(); ++at) {
    file_.Append(job.substr(at, 1));
    ASSERT_TRUE(StartsWith(whole, Look().items)) << at;
  }
  EXPECT_EQ(page_.items, whole);
  EXPECT_EQ(page_.restarts, 1);
  // What is compared of the beginning, and of the bytes read last, stays
  // the same however far the file grows.
  file_.ForgetReads();
  Look();
  EXPECT_EQ(file_.reads(), (std::vector<FakeWatchedFile::Reading>{{0, JobFollower::kBeginningKept},
                                                                  {job.size() - JobFollower::kEndKept,
                                                                   JobFollower::kEndKept}}));
  EXPECT_GT(job.size(), JobFollower::kBeginningKept);
}

// The findings of carvelin-convert --check on the sample map, whose
// contours stop short of its roads.
const std::string kSampleFindings =
    "{\"lines\":[\"contour 7 has a dangling end at 3.09862,3.947571: no other contour's end and no edge of the map "
    "within .02 inch\",\"contour 7 has a dangling end at 8.586765,3.573059: no other contour's end and no edge of "
    "the map within .02 inch\",\"contour 8 has a dangling end at 3.198488,5.945076: no other contour's end and no "
    "edge of the map within .02 inch\",\"contour 8 has a dangling end at 8.192251,5.695406: no other contour's end "
    "and no edge of the map within .02 inch\",\"contour 9 has a dangling end at 3.797732,7.917614: no other "
    "contour's end and no edge of the map within .02 inch\",\"contour 9 has a dangling end at 5.802728,7.967558: no "
    "other contour's end and no edge of the map within .02 inch\",\"contour 7 has no elevation\",\"contour 8 has no "
    "elevation\",\"contour 9 has no elevation\",\"3 contours checked, without an attributes file: 6 dangling ends, 3 "
    "contours without an elevation\"],\"crossings\":[],\"clean\":false}";

TEST_F(JobFollowerTest, TheStatusSaysWhatTheFileIsAndHowFarItGot) {
  const std::string job = SampleJob(Language::kAsciiGraphics);
  Look();
  EXPECT_EQ(page_.status,
            "{\"file\":\"job.asc\",\"present\":false,\"directory\":true,\"language\":null,\"ended\":false,"
            "\"counts\":{\"line\":0,\"contour\":0,\"well symbol\":0,\"point marker\":0,\"pen path\":0},"
            "\"modified\":null,\"error\":null,\"drawing\":[],\"findings\":null}");
  file_.Create(job.substr(0, job.size() - 5));
  Look();
  EXPECT_EQ(page_.status,
            "{\"file\":\"job.asc\",\"present\":true,\"directory\":true,\"language\":\"ASCII graphics\",\"ended\":false,"
            "\"counts\":{\"line\":2,\"contour\":3,\"well symbol\":3,\"point marker\":1,\"pen path\":0},"
            "\"modified\":1700000001000,\"error\":null,\"drawing\":[],\"findings\":" + kSampleFindings + "}");
  file_.Append(job.substr(job.size() - 5));
  Look();
  EXPECT_EQ(page_.status,
            "{\"file\":\"job.asc\",\"present\":true,\"directory\":true,\"language\":\"ASCII graphics\",\"ended\":true,"
            "\"counts\":{\"line\":2,\"contour\":3,\"well symbol\":3,\"point marker\":1,\"pen path\":0},"
            "\"modified\":1700000002000,\"error\":null,\"drawing\":[],\"findings\":" + kSampleFindings + "}");
}

// The digitizer writes a line or a contour whole, but a plotter's pen lifts
// only with the next feature: till then the status draws it, and counts it.
TEST_F(JobFollowerTest, APlotterPathWhosePenIsStillDownIsDrawnWithTheStatus) {
  // A plotter file's pen paths are not checked as contours.
  const std::string findings =
      ",\"findings\":{\"lines\":[\"no contours checked (a plotter file's pen paths are not told apart into "
      "contours), without an attributes file: nothing to report\"],\"crossings\":[],\"clean\":true}}";
  file_.Create("DF;PU;SP1;VS;LT;PU1000,2000;PD1500,2500;");
  EXPECT_EQ(Look().items, std::vector<std::string>{});
  const std::string first = "{\"kind\":\"pen path\",\"shapes\":[{\"points\":[1,2,1.5,2.5]}]}";
  EXPECT_TRUE(page_.status.ends_with("\"pen path\":1},\"modified\":1700000001000,\"error\":null,\"drawing\":[" +
                                     first + "],\"findings\":{\"lines\":[\"0 contours checked, without an attributes "
                                     "file: nothing to report\"],\"crossings\":[],\"clean\":true}}"))
      << page_.status;
  file_.Append("PU3000,1000;PD3000,1250;");
  EXPECT_EQ(Look().items, std::vector<std::string>{first});
  EXPECT_TRUE(page_.status.ends_with("\"pen path\":2},\"modified\":1700000002000,\"error\":null,\"drawing\":["
                                     "{\"kind\":\"pen path\",\"shapes\":[{\"points\":[3,1,3,1.25]}]}]" + findings))
      << page_.status;
  file_.Append(";SP;\r\n");
  EXPECT_EQ(Look().items.size(), 2u);
  EXPECT_TRUE(page_.status.ends_with("\"pen path\":2},\"modified\":1700000003000,\"error\":null,\"drawing\":[]" +
                                     findings))
      << page_.status;
}

// Another job in the same file, or the file rewritten: the page starts over
// with the new file's drawing.
TEST_F(JobFollowerTest, AFileThatIsNotTheOneReadStartsTheDrawingOver) {
  const std::string hpgl = SampleJob(Language::kHpgl);
  const std::string dmpl = SampleJob(Language::kDmpl);
  struct Case {
    const char* what;
    std::function<void(FakeWatchedFile&)> change;
    std::string now;
    std::string was = "";  // the HPGL sample when empty
  };
  const auto with_digit_changed = [](std::string text, std::size_t at) {
    text[at] = text[at] == '1' ? '2' : '1';
    return text;
  };
  const std::string changed_beginning = with_digit_changed(hpgl, 20);
  // Longer than the beginning that is compared, and the same but for its
  // last digit: the file cut short in place past its first 4 KiB and
  // written on as far again before the next look.
  const std::string long_job = job_test::WriteJob(Language::kHpgl, [](FeatureWriter& writer) {
    for (int copy = 0; copy < 3; ++copy) job_test::SampleMap(writer);
  });
  const std::string changed_end = with_digit_changed(long_job, long_job.find_last_of("0123456789"));
  const std::vector<Case> cases = {
      {"emptied", [](FakeWatchedFile& f) { f.Rewrite(""); }, ""},
      {"shorter", [&](FakeWatchedFile& f) { f.Rewrite(hpgl.substr(0, 100)); }, hpgl.substr(0, 100)},
      {"replaced", [&](FakeWatchedFile& f) { f.Create(dmpl); }, dmpl},
      {"replaced by the same bytes", [&](FakeWatchedFile& f) { f.Create(hpgl); }, hpgl},
      {"rewritten with another beginning", [&](FakeWatchedFile& f) { f.Rewrite(changed_beginning); },
       changed_beginning},
      {"cut short past its first 4 KiB and written on as far again, otherwise",
       [&](FakeWatchedFile& f) {
         f.Rewrite(long_job.substr(0, JobFollower::kBeginningKept + 100));
         f.Rewrite(changed_end);
       },
       changed_end, long_job},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    file_.Create(c.was.empty() ? hpgl : c.was);
    const int restarts = Look().restarts;
    c.change(file_);
    EXPECT_EQ(Look().restarts, restarts + 1);
    EXPECT_EQ(page_.items, ItemsOfWholeFile(c.now));
  }
}

// The job's end renames the file: the drawing stays, and the next job's
// file is drawn when it comes.
TEST_F(JobFollowerTest, AFileThatGoesAwayLeavesItsDrawing) {
  const std::string job = SampleJob(Language::kDmpl);
  file_.Create(job);
  const std::vector<std::string> drawn = Look().items;
  file_.Remove();
  EXPECT_EQ(Look().items, drawn);
  EXPECT_EQ(page_.restarts, 1);
  EXPECT_NE(page_.status.find("\"present\":false,\"directory\":true,\"language\":\"DMPL\",\"ended\":true"), std::string::npos)
      << page_.status;
  EXPECT_NE(page_.status.find("\"modified\":1700000001000"), std::string::npos) << page_.status;
  file_.Create(job.substr(0, 30));
  Look();
  EXPECT_EQ(page_.restarts, 2);
  EXPECT_TRUE(StartsWith(drawn, page_.items));
  EXPECT_NE(page_.status.find("\"present\":true,\"directory\":true,\"language\":\"DMPL\",\"ended\":false"), std::string::npos)
      << page_.status;
}

// The job's directory removed with the job: the drawing stays, the status
// says so, and a job in a directory made anew under the name is drawn.
TEST_F(JobFollowerTest, ADirectoryThatGoesAwayLeavesItsDrawing) {
  const std::string job = SampleJob(Language::kHpgl);
  file_.Create(job);
  const std::vector<std::string> drawn = Look().items;
  file_.RemoveDirectory();
  EXPECT_EQ(Look().items, drawn);
  EXPECT_FALSE(followed_.follower.directory_present());
  EXPECT_NE(page_.status.find("\"present\":false,\"directory\":false,\"language\":\"HPGL\""), std::string::npos)
      << page_.status;
  file_.MakeDirectory();
  file_.Create(job.substr(0, 30));
  Look();
  EXPECT_TRUE(followed_.follower.directory_present());
  EXPECT_EQ(page_.restarts, 2);
  EXPECT_TRUE(StartsWith(drawn, page_.items));
  EXPECT_NE(page_.status.find("\"present\":true,\"directory\":true,"), std::string::npos) << page_.status;
}

// The error field's value in a status.
std::string ErrorOf(const std::string& status) {
  const std::size_t start = status.find(",\"error\":") + 9;
  return status.substr(start, status.find(",\"drawing\":") - start);
}

// The error field for the reader's message on `bytes`, fed to it as the
// follower feeds them; empty when the reader takes them.
std::string ReaderError(std::string_view bytes) {
  JobStream stream;
  try {
    stream.Feed(bytes, [](const JobFeature&) {});
  } catch (const ReadError& error) {
    std::string field;
    AppendJsonString(field, std::string("job.asc: ") + error.what());
    return field;
  }
  return "";
}

// A file that is not a job, or turns bad, shows the reader's message with
// the drawing as far as it went; the follower goes on watching, and a good
// file clears the message.
TEST_F(JobFollowerTest, BadInputShowsTheReadersMessageAndTheFollowingGoesOn) {
  file_.Create("<html>\r\n");
  Look();
  const std::string not_a_job = ReaderError("<html>\r\n");
  ASSERT_NE(not_a_job, "");
  EXPECT_EQ(ErrorOf(page_.status), not_a_job);

  const std::string job = SampleJob(Language::kAsciiGraphics);
  const std::string good_part = job.substr(0, job.find("symbol\r\n"));
  file_.Create(good_part);
  const std::vector<std::string> drawn = Look().items;
  EXPECT_EQ(ErrorOf(page_.status), "null");
  file_.Append("line\r\n0 1 0  1  2  3\r\n");
  file_.Append(job.substr(good_part.size()));
  EXPECT_EQ(Look().items, drawn);
  const std::string turned_bad = ReaderError(good_part + "line\r\n0 1 0  1  2  3\r\n" + job.substr(good_part.size()));
  ASSERT_NE(turned_bad, "");
  EXPECT_EQ(ErrorOf(page_.status), turned_bad);

  file_.Create(job);
  EXPECT_EQ(Look().items, ItemsOfWholeFile(job));
  EXPECT_EQ(ErrorOf(page_.status), "null");
}

TEST_F(JobFollowerTest, AFileThatCannotBeReadIsNamedWithTheReason) {
  file_.Create(SampleJob(Language::kHpgl));
  const std::vector<std::string> drawn = Look().items;
  file_.FailOpening(PlatformError(kPathFileAccessError, "job.asc: Permission denied", "Permission denied"));
  EXPECT_EQ(Look().items, drawn);
  EXPECT_EQ(ErrorOf(page_.status), "\"job.asc: Permission denied\"");
  file_.FailOpening(std::nullopt);
  Look();
  EXPECT_EQ(ErrorOf(page_.status), "null");
  EXPECT_EQ(page_.restarts, 1);
}

}  // namespace
}  // namespace carvelin
