// carvelin-view as a user runs it: its command line, its address, what it
// serves and how Ctrl-C ends it.

#include <gtest/gtest.h>
#include <httplib.h>

#include <string>
#include <vector>

#include "e2e/command_line_test_support.h"
#include "e2e/pty_session.h"
#include "platform/test_tool.h"
#include "e2e/view_session.h"

namespace carvelin {
namespace {

std::string Usage() {
  return "Usage: carvelin-view [FILE] [--listen HOST:PORT] [--open]\n"
         "Serves a web page that draws a job's output file of the carvelin digitizer\n"
         "(ASCII graphics, HPGL or DMPL) while the digitizer writes it: every feature\n"
         "appears on the page the moment it is in the file. FILE is Carvelin.asc in\n"
         "the current directory when not given. The page's address is the first line\n"
         "of the output; the page is served until Ctrl-C.\n"
         "\n"
         "  --listen HOST:PORT  where to serve the page (default 127.0.0.1:8765);\n"
         "                      port 0 picks a free one. On an address other than\n"
         "                      this computer's own, that network sees the job.\n"
         "  --open              also open the page in the desktop's browser (xdg-open)\n"
         "  -h, --help          show this text and exit\n"
         "  -V, --version       show the version and exit\n"
         "\n"
         "Exit status: 0 stopped by Ctrl-C (or another stop signal), or the help or\n"
         "version shown; 1 the file's directory cannot be watched or the address\n"
         "cannot be had; 2 a bad command line.\n";
}

TEST(ViewRunTest, HelpVersionAndRefusals) {
  TemporaryDirectory work;
  const ViewProcess serving(ProgramPath("carvelin-view"), {work.File("job.asc")}, work.path());
  const std::string taken = "127.0.0.1:" + std::to_string(serving.port());
  ExpectCommandLines(ProgramPath("carvelin-view"),
                     {
                         {"--help", 0, Usage(), ""},
                         {"--version", 0, "carvelin-view 1.1\n", ""},
                         {"--listen", 2, "", "carvelin-view: --listen needs HOST:PORT, as in 127.0.0.1:8765\n" + Usage()},
                         {"a.asc b.asc", 2, "", "carvelin-view: unexpected argument b.asc\n" + Usage()},
                         {work.File("nowhere/job.asc") + " --listen 127.0.0.1:0", 1, "",
                          "carvelin-view: cannot watch " + work.File("nowhere") + ": No such file or directory\n"},
                         {"--listen " + taken, 1, "",
                          "carvelin-view: cannot serve on " + taken + ": Address already in use\n"},
                         // Another network's address is named before it is tried.
                         {"--listen 192.0.2.1:0", 1, "",
                          "carvelin-view: warning: serving on 192.0.2.1, not on this computer alone: "
                          "that network sees the job\n"
                          "carvelin-view: cannot serve on 192.0.2.1:0: Cannot assign requested address\n"},
                     },
                     work);
}

// It says where the page is, serves it and its stream, and Ctrl-C ends it
// at once with status 0, open streams or not.
TEST(ViewRunTest, ServesUntilCtrlC) {
  TemporaryDirectory work;
  ViewProcess view(ProgramPath("carvelin-view"), {}, work.path());
  EXPECT_EQ(view.ReadLine(), "carvelin-view: showing Carvelin.asc as it grows; Ctrl-C stops");
  httplib::Client client("127.0.0.1", view.port());
  const httplib::Result page = client.Get("/");
  ASSERT_TRUE(page);
  EXPECT_EQ(page->status, 200);
  EXPECT_TRUE(page->body.starts_with("<!DOCTYPE html>")) << page->body;
  std::string events;
  httplib::Client stream("127.0.0.1", view.port());
  stream.Get("/events", [&](const char* data, std::size_t size) {
    events.append(data, size);
    return events.find("event: status") == std::string::npos;
  });
  EXPECT_NE(events.find("\"file\":\"Carvelin.asc\",\"present\":false"), std::string::npos) << events;
  std::thread open_stream([port = view.port()] {
    httplib::Client client("127.0.0.1", port);
    client.Get("/events", [](const char*, std::size_t) { return true; });
  });
  EXPECT_EQ(view.Stop(), 0);
  open_stream.join();
}

// The program loads only what it calls: the web server, not the pictures'
// cairo, GDAL or the terminal's library.
TEST(ViewRunTest, LinksOnlyWhatItNeeds) {
  const ProgramRun run = RunProgram({"readelf", "-d", ProgramPath("carvelin-view")});
  ASSERT_EQ(run.status, 0) << run.err;
  const std::string& dynamic = run.out;
  EXPECT_NE(dynamic.find("[libcpp-httplib.so"), std::string::npos) << dynamic;
  for (const char* library : {"libcairo", "libgdal", "libgeos", "libtinfo", "libncurses"}) {
    EXPECT_EQ(dynamic.find(library), std::string::npos) << library;
  }
}

}  // namespace
}  // namespace carvelin
