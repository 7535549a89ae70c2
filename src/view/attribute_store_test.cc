#include "view/attribute_store.h"

#include <gtest/gtest.h>

#include <limits>
#include <map>
#include <ostream>
#include <string>
#include <vector>

#include "platform/whole_files.h"
#include "view/test_follower.h"
#include "view/test_kept_file.h"

namespace carvelin {
namespace {

constexpr std::size_t kAll = 1 << 20;

}  // namespace

void PrintTo(const WriteAnswer& answer, std::ostream* out) { *out << answer.status << " " << answer.body; }

namespace {

constexpr const char* kHeader = "feature,kind,x,y,elevation,name,withdrawn\r\n";

// Two contours and a well, as the reader hands them on.
const std::vector<JobFeature> kJob = {
    PolyRecord{{{1, 1}, {2, 2}}},
    PolyRecord{{{3, 1}, {4, 2}}},
    WellSymbolRecord{"3", "2", {5.5f, 6}},
};

class AttributeStoreTest : public testing::Test {
 protected:
  // Opens the store on the file as it stands and reads the job.
  void OpenOn(const std::vector<JobFeature>& job) {
    store_.Open();
    for (const JobFeature& feature : job) Tell(geometry_, store_, feature);
    store_.Flush();
  }

  // The attributes events a page gets from here on.
  std::string Events() {
    std::string events = drawing_.NextEvents(page_, kAll);
    return events.substr(std::min(events.find("event: attributes"), events.size()));
  }

  MemoryKeptFile file_{"job.asc.attributes.csv"};
  JobGeometry geometry_;
  LiveDrawing drawing_;
  std::vector<std::string> said_;
  AttributeStore store_{file_, "job.asc.attributes.csv", "job.asc", geometry_, drawing_,
                        [this](const std::string& line) { said_.push_back(line); }};
  LiveDrawing::Cursor page_;
};

const WriteAnswer kVersion3{200, "{\"version\":3}\n"};

TEST_F(AttributeStoreTest, EachWriteReplacesTheFileAndGoesToThePages) {
  OpenOn(kJob);
  EXPECT_EQ(Events(), "event: attributes\ndata: {\"version\":1,\"whole\":true,\"readOnly\":false,\"notice\":null,\"rows\":[]}\n\n");
  EXPECT_EQ(store_.Set(1, {{.feature = 1, .elevation = 120.5f}, {.feature = 2, .elevation = 110.f}}),
            (WriteAnswer{200, "{\"version\":2}\n"}));
  EXPECT_EQ(file_.bytes, std::string(kHeader) + "1,contour,1,1,120.5,,\r\n2,contour,3,1,110,,\r\n");
  EXPECT_EQ(store_.Set(2, {{.feature = 3, .name = "MW-1"}, {.feature = 1, .withdrawn = true}}), kVersion3);
  EXPECT_EQ(file_.bytes, std::string(kHeader) + "1,contour,1,1,120.5,,yes\r\n2,contour,3,1,110,,\r\n" +
                             "3,well symbol,5.5,6,,MW-1,\r\n");
  EXPECT_EQ(Events(),
            "event: attributes\ndata: {\"version\":2,\"whole\":false,\"readOnly\":false,\"notice\":null,\"rows\":["
            "{\"feature\":1,\"elevation\":120.5,\"name\":\"\",\"withdrawn\":false},"
            "{\"feature\":2,\"elevation\":110,\"name\":\"\",\"withdrawn\":false}]}\n\n"
            "event: attributes\ndata: {\"version\":3,\"whole\":false,\"readOnly\":false,\"notice\":null,\"rows\":["
            "{\"feature\":1,\"elevation\":120.5,\"name\":\"\",\"withdrawn\":true},"
            "{\"feature\":3,\"elevation\":null,\"name\":\"MW-1\",\"withdrawn\":false}]}\n\n");
  // Everything cleared leaves the header alone.
  EXPECT_EQ(store_.Set(3, {{.feature = 1, .elevation = std::optional<float>(), .withdrawn = false},
                           {.feature = 2, .elevation = std::optional<float>()},
                           {.feature = 3, .name = ""}}),
            (WriteAnswer{200, "{\"version\":4}\n"}));
  EXPECT_EQ(file_.bytes, kHeader);
}

TEST_F(AttributeStoreTest, UndoAndRedoStepThroughTheChanges) {
  OpenOn(kJob);
  store_.Set(1, {{.feature = 1, .elevation = 100.f}});
  store_.Set(2, {{.feature = 1, .elevation = 105.f}, {.feature = 2, .elevation = 110.f}});
  EXPECT_EQ(store_.Undo(3), (WriteAnswer{200, "{\"version\":4}\n"}));
  EXPECT_EQ(file_.bytes, std::string(kHeader) + "1,contour,1,1,100,,\r\n");
  EXPECT_EQ(store_.Undo(4), (WriteAnswer{200, "{\"version\":5}\n"}));
  EXPECT_EQ(file_.bytes, kHeader);
  EXPECT_EQ(store_.Undo(5), (WriteAnswer{409, "there is nothing to undo\n"}));
  EXPECT_EQ(store_.Redo(5), (WriteAnswer{200, "{\"version\":6}\n"}));
  EXPECT_EQ(store_.Redo(6), (WriteAnswer{200, "{\"version\":7}\n"}));
  EXPECT_EQ(file_.bytes, std::string(kHeader) + "1,contour,1,1,105,,\r\n2,contour,3,1,110,,\r\n");
  EXPECT_EQ(store_.Redo(7), (WriteAnswer{409, "there is nothing to redo\n"}));
  // A new change ends what could be redone.
  store_.Undo(7);
  store_.Set(8, {{.feature = 3, .name = "MW-1"}});
  EXPECT_EQ(store_.Redo(9), (WriteAnswer{409, "there is nothing to redo\n"}));
}

// Each refusal leaves the file and the version as they were.
TEST_F(AttributeStoreTest, RefusesWhatCannotBeWritten) {
  file_.bytes = std::string(kHeader) + "1,contour,1,1,100,,\r\n";
  OpenOn(kJob);
  const std::string before = *file_.bytes;
  const struct {
    std::uint64_t version;
    std::vector<AttributeEdit> edits;
    WriteAnswer answer;
  } kCases[] = {
      {1, {{.feature = 1, .elevation = 1.f}},
       {409, "the attributes have changed since version 1 (now 2): take the new ones and try again\n"}},
      {2, {{.feature = 4, .elevation = 1.f}}, {400, "there is no feature 4 in job.asc (it has 3)\n"}},
      {2, {{.feature = 0, .elevation = 1.f}}, {400, "there is no feature 0 in job.asc (it has 3)\n"}},
      {2, {{.feature = 1, .elevation = std::numeric_limits<float>::infinity()}},
       {400, "feature 1: the elevation is not a finite number\n"}},
      {2, {{.feature = 3, .name = "MW\x01"}}, {400, "feature 3: " + *NameFault("MW\x01") + "\n"}},
      {2, {{.feature = 3, .name = std::string(256, 'a')}}, {400, "feature 3: " + *NameFault(std::string(256, 'a')) + "\n"}},
  };
  for (const auto& refused : kCases) {
    EXPECT_EQ(store_.Set(refused.version, refused.edits), refused.answer);
    EXPECT_EQ(file_.bytes, before);
  }
  EXPECT_EQ(store_.Set(2, {{.feature = 2, .elevation = 1.f}}).status, 200);
}

// Three level contours up a slope, a well, one that turns back on itself
// and one withdrawn, and a profile from the foot up.
TEST_F(AttributeStoreTest, AProfileGivesTheContoursItCrossesTheirElevationsAsOneChange) {
  OpenOn({PolyRecord{{{0, 1}, {10, 1}}}, PolyRecord{{{0, 2}, {10, 2}}}, WellSymbolRecord{"3", "2", {5.5f, 6}},
          PolyRecord{{{4, 3}, {6, 3}, {6, 3.25f}, {4, 3.25f}}}, PolyRecord{{{0, 3.5f}, {10, 3.5f}}}});
  store_.Set(1, {{.feature = 5, .withdrawn = true}});
  const std::string withdrawn = std::string(kHeader) + "5,contour,0,3.5,,,yes\r\n";
  ASSERT_EQ(file_.bytes, withdrawn);
  // Without the steps, only which are crossed; the file stays.
  EXPECT_EQ(store_.Profile(1, {5, 0}, {5, 4}, std::nullopt),
            (WriteAnswer{200, "{\"version\":2,\"contours\":[{\"feature\":1,\"crossings\":1},"
                              "{\"feature\":2,\"crossings\":1},{\"feature\":4,\"crossings\":2}]}\n"}));
  EXPECT_EQ(file_.bytes, withdrawn);
  EXPECT_EQ(store_.Profile(1, {5, 0}, {5, 4}, ProfileSteps{100, 10}),
            (WriteAnswer{409, "the attributes have changed since version 1 (now 2): take the new ones and try again\n"}));
  EXPECT_EQ(store_.Profile(2, {5, 0}, {5, 4}, ProfileSteps{100, 12.5}),
            (WriteAnswer{200, "{\"version\":3,\"contours\":[{\"feature\":1,\"elevation\":100,\"crossings\":1},"
                              "{\"feature\":2,\"elevation\":112.5,\"crossings\":1},"
                              "{\"feature\":4,\"elevation\":125,\"crossings\":2}]}\n"}));
  EXPECT_EQ(file_.bytes, std::string(kHeader) + "1,contour,0,1,100,,\r\n2,contour,0,2,112.5,,\r\n" +
                             "4,contour,4,3,125,,\r\n5,contour,0,3.5,,,yes\r\n");
  // Down from the top, the same contours get their values the other way.
  EXPECT_EQ(store_.Profile(3, {5, 4}, {5, 0}, ProfileSteps{130, -10}).status, 200);
  EXPECT_EQ(file_.bytes, std::string(kHeader) + "1,contour,0,1,110,,\r\n2,contour,0,2,120,,\r\n" +
                             "4,contour,4,3,130,,\r\n5,contour,0,3.5,,,yes\r\n");
  // One undo takes the whole profile back.
  EXPECT_EQ(store_.Undo(4).status, 200);
  EXPECT_EQ(store_.Undo(5).status, 200);
  EXPECT_EQ(file_.bytes, withdrawn);
  // A profile that crosses nothing changes nothing.
  EXPECT_EQ(store_.Profile(6, {0, 5}, {10, 5}, ProfileSteps{100, 10}),
            (WriteAnswer{200, "{\"version\":6,\"contours\":[]}\n"}));
}

// A feature is keyed as soon as the store is told of it, before the pages
// are.
TEST_F(AttributeStoreTest, AFeatureIsWrittenWithItsKeyOnceTheStoreIsToldOfIt) {
  OpenOn(kJob);
  Tell(geometry_, store_, LineRecord{{7.25f, 8}, {9, 9}});
  EXPECT_EQ(store_.Set(1, {{.feature = 4, .name = "fault"}}), (WriteAnswer{200, "{\"version\":2}\n"}));
  EXPECT_EQ(file_.bytes, std::string(kHeader) + "4,line,7.25,8,,fault,\r\n");
}

// The job's file starts over before the store is told so: until it is, a
// write is of the job it knows, its features' keys (a pen path's first
// point in inches) and its contours.
TEST_F(AttributeStoreTest, UntilTheStoreIsToldTheJobStartedOverItWritesTheJobItKnows) {
  OpenOn({PolyRecord{{{0, 1}, {10, 1}}}, PenPath{{1500, 250}, {1, 1}}});
  geometry_.StartOver();
  EXPECT_EQ(store_.Profile(1, {5, 0}, {5, 4}, ProfileSteps{100, 10}),
            (WriteAnswer{200, "{\"version\":2,\"contours\":[{\"feature\":1,\"elevation\":100,\"crossings\":1}]}\n"}));
  EXPECT_EQ(store_.Set(2, {{.feature = 2, .name = "path"}}), kVersion3);
  EXPECT_EQ(file_.bytes, std::string(kHeader) + "1,contour,0,1,100,,\r\n2,pen path,1.5,.25,,path,\r\n");
}

// The disk full: the old file stays, nothing changes, and the same write
// goes through once there is room.
TEST_F(AttributeStoreTest, AFullDiskChangesNothing) {
  OpenOn(kJob);
  store_.Set(1, {{.feature = 1, .elevation = 100.f}});
  Events();
  file_.disk_full = true;
  EXPECT_EQ(store_.Set(2, {{.feature = 2, .elevation = 90.f}}),
            (WriteAnswer{500, "cannot write job.asc.attributes.csv: No space left on device\n"}));
  EXPECT_EQ(store_.Undo(2).status, 500);
  EXPECT_EQ(Events(), "");
  file_.disk_full = false;
  EXPECT_EQ(store_.Set(2, {{.feature = 2, .elevation = 90.f}}), kVersion3);
  EXPECT_EQ(file_.bytes, std::string(kHeader) + "1,contour,1,1,100,,\r\n2,contour,3,1,90,,\r\n");
}

TEST_F(AttributeStoreTest, AFileAnotherViewKeepsIsOnlyShown) {
  file_.bytes = std::string(kHeader) + "2,contour,3,1,110,,\r\n";
  file_.claimed_elsewhere = true;
  OpenOn(kJob);
  const std::string line = "another carvelin-view keeps job.asc.attributes.csv: this one only shows it";
  EXPECT_EQ(said_, std::vector<std::string>{line});
  EXPECT_EQ(Events(), "event: attributes\ndata: {\"version\":2,\"whole\":true,\"readOnly\":true,\"notice\":\"" + line +
                          "\",\"rows\":[{\"feature\":2,\"elevation\":110,\"name\":\"\",\"withdrawn\":false}]}\n\n");
  EXPECT_EQ(store_.Set(2, {{.feature = 1, .elevation = 1.f}}), (WriteAnswer{403, line + "\n"}));
  EXPECT_EQ(store_.Undo(2), (WriteAnswer{403, line + "\n"}));
}

// A file that cannot be read or is not one is never written over.
TEST_F(AttributeStoreTest, AFileThatCannotBeReadIsNeitherAppliedNorWritten) {
  const struct {
    std::string bytes;
    std::string fault;
    std::string line;
  } kCases[] = {
      {std::string(kHeader) + "1,contour,1,1,high,,\r\n", "",
       "job.asc.attributes.csv: line 2: " },
      {"", "cannot read job.asc.attributes.csv: a FIFO, not a file",
       "cannot read job.asc.attributes.csv: a FIFO, not a file"},
  };
  for (const auto& unreadable : kCases) {
    MemoryKeptFile file{"job.asc.attributes.csv"};
    file.bytes = unreadable.bytes;
    file.read_fault = unreadable.fault;
    JobGeometry geometry;
    LiveDrawing drawing;
    std::vector<std::string> said;
    AttributeStore store(file, "job.asc.attributes.csv", "job.asc", geometry, drawing,
                         [&](const std::string& line) { said.push_back(line); });
    store.Open();
    for (const JobFeature& feature : kJob) Tell(geometry, store, feature);
    ASSERT_EQ(said.size(), 1u);
    EXPECT_TRUE(said[0].starts_with(unreadable.line)) << said[0];
    EXPECT_TRUE(said[0].ends_with("; nothing is applied from it, and it is not written")) << said[0];
    EXPECT_EQ(store.Set(1, {{.feature = 1, .elevation = 1.f}}), (WriteAnswer{403, said[0] + "\n"}));
    EXPECT_EQ(file.bytes, unreadable.bytes);
  }
}

// The job replaced under its name: the old rows that do not match apply to
// nothing, and the file is kept aside before the new job's first
// attribute is written.
TEST_F(AttributeStoreTest, AStaleFileIsMovedAsideBeforeTheNewJobsFirstWrite) {
  const std::string old_rows = std::string(kHeader) + "1,contour,1,1,100,,\r\n2,contour,3,1,110,,\r\n";
  file_.bytes = old_rows;
  OpenOn({PolyRecord{{{1, 1}, {2, 2}}}, PolyRecord{{{9, 9}, {4, 2}}}});
  const std::string line =
      "job.asc.attributes.csv does not match job.asc (its row of feature 2 names another feature): rows that do not "
      "match are not applied";
  EXPECT_EQ(said_, std::vector<std::string>{line});
  EXPECT_EQ(Events(), "event: attributes\ndata: {\"version\":2,\"whole\":true,\"readOnly\":false,\"notice\":\"" + line +
                          "\",\"rows\":[{\"feature\":1,\"elevation\":100,\"name\":\"\",\"withdrawn\":false}]}\n\n");
  EXPECT_EQ(store_.Set(2, {{.feature = 2, .elevation = 120.f}}), kVersion3);
  EXPECT_EQ(file_.aside, std::vector<std::string>{old_rows});
  EXPECT_EQ(said_.back(), "job.asc.attributes.csv did not match job.asc: it is kept as job.asc.attributes.csv.1");
  EXPECT_EQ(file_.bytes, std::string(kHeader) + "1,contour,1,1,100,,\r\n2,contour,9,9,120,,\r\n");
  // The job started over: the rows of the file now are the new job's.
  TellStartOver(geometry_, store_);
  Tell(geometry_, store_, PolyRecord{{{1, 1}, {2, 2}}});
  store_.Flush();
  EXPECT_EQ(store_.Set(4, {{.feature = 1, .elevation = 101.f}}).status, 200);
  EXPECT_EQ(file_.aside.size(), 1u);
  // The row of a feature the job has not come to again stays for it.
  EXPECT_EQ(file_.bytes, std::string(kHeader) + "1,contour,1,1,101,,\r\n2,contour,9,9,120,,\r\n");
}

}  // namespace
}  // namespace carvelin
