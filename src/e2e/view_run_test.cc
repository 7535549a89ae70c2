// carvelin-view as a user runs it: its command line, its address, what it
// serves and how Ctrl-C ends it.

#include <gtest/gtest.h>
#include <httplib.h>

#include <filesystem>
#include <string>
#include <vector>

#include "testing/pty_session.h"
#include "testing/test_tool.h"
#include "testing/view_session.h"
#include "view/test_connection.h"

namespace carvelin {
namespace {

// What the program finds only once it tries to serve (its command lines
// are in the table of command_lines_test): a directory that cannot be
// watched, an address taken, another network's address.
TEST(ViewRunTest, RefusesWhatItCannotServe) {
  TemporaryDirectory work;
  const ViewProcess serving(ProgramPath("carvelin-view"), {work.File("job.asc")}, work.path());
  const std::string taken = "127.0.0.1:" + std::to_string(serving.port());
  struct Case {
    std::string arguments;
    std::string err;
  };
  const Case cases[] = {
      {work.File("nowhere/job.asc") + " --listen 127.0.0.1:0",
       "carvelin-view: cannot watch " + work.File("nowhere") + ": No such file or directory\n"},
      {"--listen " + taken,
       "carvelin-view: cannot serve on " + taken + ": Address already in use (--listen 127.0.0.1:0 picks a free port)\n"},
      // Another network's address is named before it is tried.
      {"--listen 192.0.2.1:0",
       "carvelin-view: warning: serving on 192.0.2.1, not on this computer alone: that network sees the job\n"
       "carvelin-view: cannot serve on 192.0.2.1:0: Cannot assign requested address\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.arguments);
    const ProgramRun run = RunInShell(ProgramPath("carvelin-view") + " " + c.arguments, work.path());
    EXPECT_EQ(run.status, 1);
    EXPECT_EQ(run.out, "");
    EXPECT_EQ(run.err, c.err);
  }
}

// It says where the page is, serves it and its stream, and Ctrl-C ends it
// at once with status 0, open streams or not.
TEST(ViewRunTest, ServesUntilCtrlC) {
  TemporaryDirectory work;
  ViewProcess view(ProgramPath("carvelin-view"), {}, work.path());
  EXPECT_EQ(view.ReadLine(), "carvelin-view: showing Carvelin.asc as it grows; Ctrl-C stops");
  httplib::Client client("127.0.0.1", view.port());
  EXPECT_EQ(client.Get("/")->status, 401);
  client.set_bearer_token_auth(view.token());
  const httplib::Result page = client.Get("/");
  ASSERT_TRUE(page);
  EXPECT_EQ(page->status, 200);
  EXPECT_TRUE(page->body.starts_with("<!DOCTYPE html>")) << page->body;
  EXPECT_NE(page->body.find("<script src=\"/view.js?token=" + view.token() + "\" defer>"), std::string::npos) << page->body;
  std::string events;
  httplib::Client stream("127.0.0.1", view.port());
  stream.set_bearer_token_auth(view.token());
  stream.Get("/events", [&](const char* data, std::size_t size) {
    events.append(data, size);
    return events.find("event: status") == std::string::npos;
  });
  EXPECT_NE(events.find("\"file\":\"Carvelin.asc\",\"present\":false"), std::string::npos) << events;
  std::thread open_stream([port = view.port(), token = view.token()] {
    httplib::Client client("127.0.0.1", port);
    client.set_bearer_token_auth(token);
    client.Get("/events", [](const char*, std::size_t) { return true; });
  });
  EXPECT_EQ(view.Stop(), 0);
  open_stream.join();
}

// The job's directory removed with the job: the terminal and the page's
// status say so, and a job in a directory made anew under the path is
// followed.
TEST(ViewRunTest, ADirectoryThatGoesAndComesBackIsSaidSo) {
  TemporaryDirectory work;
  const std::string job = "DF;PU;SP1;VS;LT;PU1000,1000;PD2000,2000;";
  std::filesystem::create_directory(work.File("jobs"));
  WriteWholeFile(work.File("jobs/Carvelin.asc"), job);
  // Its standard error with its output, in the order written.
  ViewProcess view("/bin/sh", {"-c", "exec \"$0\" \"$@\" 2>&1", ProgramPath("carvelin-view"), "jobs/Carvelin.asc"},
                   work.path());
  EXPECT_EQ(view.ReadLine(), "carvelin-view: showing jobs/Carvelin.asc as it grows; Ctrl-C stops");
  TestConnection page(view.port());
  page.Send(TestConnection::Get("/events", view.port(), view.token()));
  ASSERT_TRUE(page.Await("\"present\":true,\"directory\":true,")) << page.taken();
  std::filesystem::remove_all(work.File("jobs"));
  EXPECT_EQ(view.ReadLine(),
            "carvelin-view: the directory of jobs/Carvelin.asc has gone (removed or renamed); waiting for it to "
            "come back");
  ASSERT_TRUE(page.Await("\"present\":false,\"directory\":false,")) << page.taken();
  std::filesystem::create_directory(work.File("jobs"));
  WriteWholeFile(work.File("jobs/Carvelin.asc"), job);
  EXPECT_EQ(view.ReadLine(), "carvelin-view: the directory of jobs/Carvelin.asc is back; following the file again");
  EXPECT_TRUE(page.Await("\"present\":true,\"directory\":true,\"language\":\"HPGL\"")) << page.taken();
  EXPECT_EQ(view.Stop(), 0);
}

// A script sets attributes through the HTTP interface as the page does:
// each write is in the job's attributes file when it is answered, a second
// view of the same job only shows them, and the page is told.
TEST(ViewRunTest, WritesTheAttributesFileAndOnlyOneViewMay) {
  TemporaryDirectory work;
  WriteWholeFile(work.File("Carvelin.asc"), ReadWholeFile(std::string(CARVELIN_SOURCE_DIR) + "/samples/demo.asc"));
  ViewProcess view(ProgramPath("carvelin-view"), {}, work.path());
  TestConnection page(view.port());
  page.Send(TestConnection::Get("/events", view.port(), view.token()));
  ASSERT_TRUE(page.Await("event: attributes\ndata: {\"version\":1,")) << page.taken();
  httplib::Client script("127.0.0.1", view.port());
  script.set_bearer_token_auth(view.token());
  const httplib::Result set = script.Post(
      "/attributes", R"({"version":1,"set":[{"feature":6,"elevation":100},{"feature":3,"name":"MW-1"}]})",
      "application/json");
  ASSERT_TRUE(set);
  EXPECT_EQ(set->status, 200);
  EXPECT_EQ(set->body, "{\"version\":2}\n");
  EXPECT_EQ(ReadWholeFile(work.File("Carvelin.asc.attributes.csv")),
            "feature,kind,x,y,elevation,name,withdrawn\r\n"
            "3,well symbol,4.147,4.896,,MW-1,\r\n"
            "6,contour,3.099,3.948,100,,\r\n");
  EXPECT_TRUE(page.Await("{\"feature\":6,\"elevation\":100,\"name\":\"\",\"withdrawn\":false}")) << page.taken();

  ViewProcess second("/bin/sh", {"-c", "exec \"$0\" \"$@\" 2>err", ProgramPath("carvelin-view")}, work.path());
  EXPECT_EQ(ReadWholeFile(work.File("err")),
            "carvelin-view: another carvelin-view keeps Carvelin.asc.attributes.csv: this one only shows it\n"
            "carvelin-view: another carvelin-view keeps Carvelin.asc.points: this one only shows it\n");
  httplib::Client other("127.0.0.1", second.port());
  other.set_bearer_token_auth(second.token());
  const httplib::Result refused = other.Post("/undo", R"({"version":2})", "application/json");
  ASSERT_TRUE(refused);
  EXPECT_EQ(refused->status, 403);
  EXPECT_EQ(script.Post("/undo", R"({"version":2})", "application/json")->status, 200);
  EXPECT_EQ(ReadWholeFile(work.File("Carvelin.asc.attributes.csv")), "feature,kind,x,y,elevation,name,withdrawn\r\n");
  EXPECT_EQ(second.Stop(), 0);
  EXPECT_EQ(view.Stop(), 0);
}

// The page's findings are those of carvelin-convert --check on the job and
// its attributes file as they stand: a row that matches no feature is
// found, and a contour given its elevation is no longer listed without.
TEST(ViewRunTest, TheFindingsFollowTheAttributes) {
  TemporaryDirectory work;
  WriteWholeFile(work.File("Carvelin.asc"), ReadWholeFile(std::string(CARVELIN_SOURCE_DIR) + "/samples/demo.asc"));
  WriteWholeFile(work.File("Carvelin.asc.attributes.csv"),
                 "feature,kind,x,y,elevation,name,withdrawn\r\n20,contour,1,1,100,,\r\n");
  ViewProcess view(ProgramPath("carvelin-view"), {}, work.path());
  TestConnection page(view.port());
  page.Send(TestConnection::Get("/events", view.port(), view.token()));
  const std::string unmatched =
      "\"Carvelin.asc.attributes.csv: the row of feature 20, a contour at 1,1, matches no feature: the job has 8 "
      "features\",";
  ASSERT_TRUE(page.Await(unmatched + "\"3 contours checked, with Carvelin.asc.attributes.csv: 6 dangling ends, 3 "
                         "contours without an elevation, 1 row that matches no feature\"]"))
      << page.taken();
  httplib::Client script("127.0.0.1", view.port());
  script.set_bearer_token_auth(view.token());
  ASSERT_EQ(script.Post("/attributes", R"({"version":1,"set":[{"feature":6,"elevation":100}]})", "application/json")
                ->status,
            200);
  EXPECT_TRUE(page.Await("\"contour 7 has no elevation\",\"contour 8 has no elevation\"," + unmatched +
                         "\"3 contours checked, with Carvelin.asc.attributes.csv: 6 dangling ends, 2 contours without "
                         "an elevation, 1 row that matches no feature\"]"))
      << page.taken();
  EXPECT_EQ(view.Stop(), 0);
}

// An attributes file of another job under the job's name: said so before
// the address, applied nowhere, and kept aside as .2 (.1 is taken) before
// the job's first attribute is written.
TEST(ViewRunTest, AStaleAttributesFileIsSaidSoAndKeptAside) {
  TemporaryDirectory work;
  WriteWholeFile(work.File("Carvelin.asc"), ReadWholeFile(std::string(CARVELIN_SOURCE_DIR) + "/samples/demo.asc"));
  const std::string stale = "feature,kind,x,y,elevation,name,withdrawn\r\n1,contour,1,1,100,,\r\n";
  WriteWholeFile(work.File("Carvelin.asc.attributes.csv"), stale);
  WriteWholeFile(work.File("Carvelin.asc.attributes.csv.1"), "older");
  ViewProcess view("/bin/sh", {"-c", "exec \"$0\" \"$@\" 2>err", ProgramPath("carvelin-view")}, work.path());
  EXPECT_EQ(ReadWholeFile(work.File("err")),
            "carvelin-view: Carvelin.asc.attributes.csv does not match Carvelin.asc (its row of feature 1 names "
            "another feature): rows that do not match are not applied\n");
  httplib::Client script("127.0.0.1", view.port());
  script.set_bearer_token_auth(view.token());
  const httplib::Result set =
      script.Post("/attributes", R"({"version":2,"set":[{"feature":6,"elevation":100}]})", "application/json");
  ASSERT_TRUE(set);
  EXPECT_EQ(set->body, "{\"version\":3}\n");
  EXPECT_EQ(ReadWholeFile(work.File("Carvelin.asc.attributes.csv")),
            "feature,kind,x,y,elevation,name,withdrawn\r\n6,contour,3.099,3.948,100,,\r\n");
  EXPECT_EQ(ReadWholeFile(work.File("Carvelin.asc.attributes.csv.1")), "older");
  EXPECT_EQ(ReadWholeFile(work.File("Carvelin.asc.attributes.csv.2")), stale);
  EXPECT_EQ(view.Stop(), 0);
  EXPECT_EQ(ReadWholeFile(work.File("err")).substr(ReadWholeFile(work.File("err")).find('\n') + 1),
            "carvelin-view: Carvelin.asc.attributes.csv did not match Carvelin.asc: it is kept as "
            "Carvelin.asc.attributes.csv.2\n");
}

// A points file of another job under the job's name, as a script finds
// it: said so, its points shown nowhere, kept aside as .2 (.1 is taken)
// when the calibration's first change replaces it with the job's own.
TEST(ViewRunTest, AStalePointsFileIsSaidSoAndKeptAside) {
  TemporaryDirectory work;
  WriteWholeFile(work.File("Carvelin.asc"), ReadWholeFile(std::string(CARVELIN_SOURCE_DIR) + "/samples/demo.asc"));
  const std::string stale = "#CRS: \nmapX,mapY,sourceX,sourceY,enable,dX,dY,residual\n1,2,3,4,1,0,0,0\n"
                            "#fit:affine\n#job:line:1000:1000\n";
  WriteWholeFile(work.File("Carvelin.asc.points"), stale);
  WriteWholeFile(work.File("Carvelin.asc.points.1"), "older");
  ViewProcess view("/bin/sh", {"-c", "exec \"$0\" \"$@\" 2>err", ProgramPath("carvelin-view")}, work.path());
  EXPECT_EQ(ReadWholeFile(work.File("err")),
            "carvelin-view: Carvelin.asc.points does not match Carvelin.asc (its points were picked on a job that "
            "began with another feature): they are not applied\n");
  httplib::Client script("127.0.0.1", view.port());
  script.set_bearer_token_auth(view.token());
  const httplib::Result add = script.Post(
      "/calibration", R"({"version":2,"add":{"x":1,"y":1,"east":"633400","north":"3567500"}})", "application/json");
  ASSERT_TRUE(add);
  EXPECT_EQ(add->body, "{\"version\":3}\n");
  EXPECT_EQ(ReadWholeFile(work.File("Carvelin.asc.points")),
            "#CRS: \nmapX,mapY,sourceX,sourceY,enable,dX,dY,residual #fit:affine #job:line:3049:2949\n"
            "633400,3567500,1,1,1,0,0,0\n");
  EXPECT_EQ(ReadWholeFile(work.File("Carvelin.asc.points.1")), "older");
  EXPECT_EQ(ReadWholeFile(work.File("Carvelin.asc.points.2")), stale);
  const httplib::Result refused = script.Post("/calibration", R"({"version":3,"system":"EPSG:99999"})", "application/json");
  ASSERT_TRUE(refused);
  EXPECT_EQ(refused->status, 400);
  EXPECT_EQ(refused->body, "unknown coordinate reference system EPSG:99999\n");
  EXPECT_EQ(view.Stop(), 0);
  EXPECT_EQ(ReadWholeFile(work.File("err")).substr(ReadWholeFile(work.File("err")).find('\n') + 1),
            "carvelin-view: Carvelin.asc.points did not match Carvelin.asc: it is kept as Carvelin.asc.points.2\n");
}

// The program loads only what it calls: the web server, GEOS (the checks
// of the job's contours) and PROJ (the calibration's degrees), not the
// pictures' cairo, GDAL or the terminal's library.
TEST(ViewRunTest, LinksOnlyWhatItNeeds) {
  const ProgramRun run = RunProgram({"readelf", "-d", ProgramPath("carvelin-view")});
  ASSERT_EQ(run.status, 0) << run.err;
  const std::string& dynamic = run.out;
  EXPECT_NE(dynamic.find("[libcpp-httplib.so"), std::string::npos) << dynamic;
  EXPECT_NE(dynamic.find("[libgeos_c.so"), std::string::npos) << dynamic;
  // The features service places the job, and the calibration projects
  // degrees, through PROJ.
  EXPECT_NE(dynamic.find("[libproj.so"), std::string::npos) << dynamic;
  for (const char* library : {"libcairo", "libgdal", "libtinfo", "libncurses"}) {
    EXPECT_EQ(dynamic.find(library), std::string::npos) << library;
  }
}

}  // namespace
}  // namespace carvelin
