#include "view/view_server.h"

#include <gtest/gtest.h>
#include <httplib.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <filesystem>
#include <iterator>
#include <future>
#include <memory>
#include <mutex>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "platform/interrupt.h"
#include "testing/signal_masks.h"
#include "view/event_streams.h"
#include "view/page_files.h"
#include "view/test_connection.h"
#include "view/test_drawing.h"

namespace carvelin {
namespace {

constexpr PageFile kFiles[] = {
    {"/", "text/html; charset=utf-8", "<p>page {token}</p>"},
    {"/view.js", "text/javascript; charset=utf-8", "let a;"},
};

constexpr const char* kToken = "5ec7e7";

// The writes asked for, each answered as told.
class RecordedWrites : public AttributeWrites {
 public:
  WriteAnswer Set(std::uint64_t version, const std::vector<AttributeEdit>& edits) override {
    const std::lock_guard lock(mutex_);
    asked.push_back("set " + std::to_string(version) + " " + std::to_string(edits.size()) + " edits");
    return answer;
  }
  WriteAnswer Undo(std::uint64_t version) override { return Asked("undo", version); }
  WriteAnswer Redo(std::uint64_t version) override { return Asked("redo", version); }
  WriteAnswer Profile(std::uint64_t version, Position from, Position to,
                      const std::optional<ProfileSteps>& steps) override {
    const std::lock_guard lock(mutex_);
    std::ostringstream text;
    text << "profile " << version << " " << from.x << "," << from.y << " to " << to.x << "," << to.y;
    if (steps) text << " from " << steps->start << " by " << steps->interval;
    asked.push_back(text.str());
    return answer;
  }

  std::vector<std::string> asked;
  WriteAnswer answer{200, "{\"version\":8}\n"};

 private:
  WriteAnswer Asked(const std::string& what, std::uint64_t version) {
    const std::lock_guard lock(mutex_);
    asked.push_back(what + " " + std::to_string(version));
    return answer;
  }
  std::mutex mutex_;
};

// A server on a free loopback port, serving while the object lives; its
// client carries the token.
class ServingTest : public testing::Test {
 protected:
  ServingTest()
      : server_(drawing_, kFiles, kToken, &writes_), port_(server_.Bind("127.0.0.1", 0)), client_("127.0.0.1", port_) {
    client_.set_bearer_token_auth(kToken);
    serving_ = StartThreadWithoutStopSignals([this] { server_.Serve(); });
  }
  ~ServingTest() override {
    server_.Stop();
    serving_.join();
  }

  JobGeometry geometry_;
  LiveDrawing drawing_;
  RecordedWrites writes_;
  ViewServer server_;
  int port_;
  httplib::Client client_;
  std::thread serving_;
};

TEST_F(ServingTest, ServesThePagesOwnFilesWithTheirTypes) {
  const httplib::Result page = client_.Get("/");
  ASSERT_TRUE(page);
  EXPECT_EQ(page->status, 200);
  EXPECT_EQ(page->body, "<p>page 5ec7e7</p>");
  EXPECT_EQ(page->get_header_value("Content-Type"), "text/html; charset=utf-8");
  EXPECT_EQ(page->get_header_value("Content-Security-Policy"),
            "default-src 'none'; script-src 'self'; style-src 'self'; connect-src 'self'; "
            "img-src 'self'; base-uri 'none'; form-action 'none'; frame-ancestors 'none'");
  EXPECT_EQ(page->get_header_value("X-Content-Type-Options"), "nosniff");
  const httplib::Result script = client_.Get("/view.js");
  ASSERT_TRUE(script);
  EXPECT_EQ(script->body, "let a;");
  EXPECT_EQ(script->get_header_value("Content-Type"), "text/javascript; charset=utf-8");
}

// Nothing but the page's own GETs: no other path (none names a file on the
// disk), no other method, and on loopback no other host name.
TEST_F(ServingTest, RefusesEverythingElse) {
  for (const char* path : {"/index.html", "/etc/passwd", "/../CMakeLists.txt", "/view.js/", "/events/x", "//"}) {
    const httplib::Result result = client_.Get(path);
    ASSERT_TRUE(result) << path;
    EXPECT_EQ(result->status, 404) << path;
  }
  const httplib::Result posted = client_.Post("/", "x", "text/plain");
  ASSERT_TRUE(posted);
  EXPECT_EQ(posted->status, 405);
  EXPECT_EQ(posted->get_header_value("Allow"), "GET");
  for (const httplib::Result& result : {client_.Head("/"), client_.Put("/view.js", "x", "text/plain"),
                                        client_.Delete("/"), client_.Options("/events")}) {
    ASSERT_TRUE(result);
    EXPECT_EQ(result->status, 405);
  }
  const std::string port = ":" + std::to_string(port_);
  for (const std::string& host : std::vector<std::string>{"attacker.example" + port, "127.0.0.1", "127.0.0.1:1" + port, ""}) {
    const httplib::Result result = client_.Get("/", {{"Host", host}});
    ASSERT_TRUE(result) << host;
    EXPECT_EQ(result->status, 403) << host;
  }
  for (const std::string& host : std::vector<std::string>{"127.0.0.1" + port, "localhost" + port, "[::1]" + port}) {
    const httplib::Result result = client_.Get("/", {{"Host", host}});
    ASSERT_TRUE(result) << host;
    EXPECT_EQ(result->status, 200) << host;
  }
}

// Without the token, in the query or as a bearer's, nothing is served;
// with it, everything.
TEST_F(ServingTest, EveryRequestCarriesTheToken) {
  httplib::Client stranger("127.0.0.1", port_);
  const auto status = [&](const std::string& path, const httplib::Headers& headers = {}) {
    const httplib::Result result = stranger.Get(path, headers);
    return result ? result->status : -1;
  };
  for (const std::string path : {"/", "/view.js", "/events", "/nowhere"}) {
    for (const std::string query : {"", "?token=", "?token=5ec7e", "?token=5ec7e8", "?token=5ec7e7x", "?other=5ec7e7"}) {
      EXPECT_EQ(status(path + query), 401) << path + query;
    }
    EXPECT_EQ(status(path, {{"Authorization", "Bearer 5ec7e8"}}), 401) << path;
    EXPECT_EQ(status(path, {{"Authorization", "Basic 5ec7e7"}}), 401) << path;
  }
  const httplib::Result refused = stranger.Get("/");
  ASSERT_TRUE(refused);
  EXPECT_EQ(refused->body,
            "<!DOCTYPE html><title>carvelin-view</title><p>Open the address that carvelin-view printed, token and "
            "all.</p>\n");
  EXPECT_EQ(refused->get_header_value("Content-Type"), "text/html; charset=utf-8");
  for (const char* path : {"/attributes", "/profile"}) {
    EXPECT_EQ(stranger.Post(path, R"({"version":1,"from":[0,0],"to":[1,1]})", "application/json")->status, 401) << path;
  }
  EXPECT_EQ(status("/view.js?token=5ec7e7"), 200);
  EXPECT_EQ(status("/view.js", {{"Authorization", "Bearer 5ec7e7"}}), 200);
  EXPECT_EQ(status("/nowhere?token=5ec7e7"), 404);
  EXPECT_TRUE(writes_.asked.empty());
}

TEST(SameSecretTest, OnlyTheSameBytesAreTheSame) {
  EXPECT_TRUE(SameSecret("5ec7e7", "5ec7e7"));
  for (const char* other : {"", "5ec7e", "5ec7e70", "5ec7e8", "6ec7e7", "5EC7E7"}) {
    EXPECT_FALSE(SameSecret(other, "5ec7e7")) << other;
  }
}

// The writes come to the store as they were asked, and their answers go
// back as the store gives them; any other write is refused before it.
TEST_F(ServingTest, WritesArePostsOfJsonFromThePagesOwnOrigin) {
  const std::string origin = "http://127.0.0.1:" + std::to_string(port_);
  const httplib::Result set = client_.Post("/attributes", {{"Origin", origin}},
                                           R"({"version":7,"set":[{"feature":1,"elevation":120.5}]})", "application/json");
  ASSERT_TRUE(set);
  EXPECT_EQ(set->status, 200);
  EXPECT_EQ(set->body, "{\"version\":8}\n");
  EXPECT_EQ(set->get_header_value("Content-Type"), "application/json");
  // A script names no origin.
  EXPECT_EQ(client_.Post("/undo", R"({"version":8})", "application/json")->status, 200);
  EXPECT_EQ(client_.Post("/redo", R"({"version":9})", "application/json; charset=utf-8")->status, 200);
  EXPECT_EQ(client_.Post("/profile", {{"Origin", origin}},
                         R"({"version":10,"from":[3.5,6],"to":[3.5,2.25],"start":130,"interval":-10})",
                         "application/json")->status,
            200);
  EXPECT_EQ(client_.Post("/profile", R"({"version":11,"from":[1,2],"to":[3,4]})", "application/json")->status, 200);
  EXPECT_EQ(writes_.asked, (std::vector<std::string>{"set 7 1 edits", "undo 8", "redo 9",
                                                     "profile 10 3.5,6 to 3.5,2.25 from 130 by -10",
                                                     "profile 11 1,2 to 3,4"}));
  writes_.answer = {409, "the attributes have changed\n"};
  const httplib::Result stale = client_.Post("/undo", R"({"version":1})", "application/json");
  EXPECT_EQ(stale->status, 409);
  EXPECT_EQ(stale->body, "the attributes have changed\n");
  EXPECT_EQ(stale->get_header_value("Content-Type"), "text/plain; charset=utf-8");

  const struct {
    std::string path;
    httplib::Headers headers;
    std::string body;
    std::string type;
    int status;
    std::string answer;
  } kRefused[] = {
      {"/attributes", {{"Origin", "http://attacker.example"}}, R"({"version":7,"set":[]})", "application/json", 403,
       "A write comes from the page's own origin.\n"},
      {"/attributes", {{"Origin", "null"}}, R"({"version":7,"set":[]})", "application/json", 403,
       "A write comes from the page's own origin.\n"},
      {"/attributes", {}, R"({"version":7,"set":[]})", "text/plain", 415,
       "A write is a JSON body (Content-Type: application/json).\n"},
      {"/undo", {}, R"({"version":7})", "application/x-www-form-urlencoded", 415,
       "A write is a JSON body (Content-Type: application/json).\n"},
      {"/attributes", {}, R"({"version":7,"set":[)", "application/json", 400, "the body is not JSON\n"},
      {"/redo", {}, R"({"version":-1})", "application/json", 400, "\"version\" is not a whole number\n"},
      {"/profile", {{"Origin", "http://attacker.example"}}, R"({"version":7,"from":[0,0],"to":[1,1]})",
       "application/json", 403, "A write comes from the page's own origin.\n"},
      {"/profile", {}, R"({"version":7,"from":[0,0],"to":[1,1]})", "text/plain", 415,
       "A write is a JSON body (Content-Type: application/json).\n"},
      {"/profile", {}, R"({"version":7,"from":[0,0]})", "application/json", 400,
       "\"to\" is not a point [x,y] in inches\n"},
      {"/profile", {}, "{\"version\":7,\"from\":[0,0],\"to\":[1,1],\"x\":\"" + std::string(ViewServer::kLongestBody, 'a') + "\"}",
       "application/json", 413, ""},
      {"/attributes", {}, "{\"version\":7,\"set\":[],\"x\":\"" + std::string(ViewServer::kLongestBody, 'a') + "\"}",
       "application/json", 413, ""},
  };
  for (const auto& refused : kRefused) {
    const httplib::Result result = client_.Post(refused.path, refused.headers, refused.body, refused.type);
    ASSERT_TRUE(result) << refused.path;
    EXPECT_EQ(result->status, refused.status) << refused.path << " " << refused.body.substr(0, 40);
    if (!refused.answer.empty()) {
      EXPECT_EQ(result->body, refused.answer) << refused.path;
    }
  }
  for (const char* path : {"/attributes", "/profile"}) {
    const httplib::Result get = client_.Get(path);
    EXPECT_EQ(get->status, 405) << path;
    EXPECT_EQ(get->get_header_value("Allow"), "POST") << path;
  }
  EXPECT_EQ(writes_.asked.size(), 6u);
}

// A request that names two hosts could pass the check of one of them.
TEST_F(ServingTest, ARequestThatNamesTwoHostsIsBad) {
  const std::string ours = "127.0.0.1:" + std::to_string(port_);
  const httplib::Result result = client_.Get("/", {{"Host", ours}, {"Host", "attacker.example"}});
  ASSERT_TRUE(result);
  EXPECT_EQ(result->status, 400);
  EXPECT_EQ(result->body, "A request names its host once.\n");
}

// However many pages keep their streams open, and however many clients
// hold a connection without ever finishing their request, the page is
// served, a new page gets its stream, and every stream the news.
TEST_F(ServingTest, ManyStreamsAndSlowClientsShutNoPageOut) {
  constexpr int kStreams = 500;
  constexpr int kSlowClients = 100;
  // Both ends of every connection are in this process.
  ASSERT_TRUE(AllowDescriptors(2 * (kStreams + kSlowClients) + 256));
  drawing_.Publish(Lines(geometry_, {1}, "{\"n\":1}"));
  std::vector<std::unique_ptr<TestConnection>> streams;
  for (int i = 0; i < kStreams; ++i) {
    streams.push_back(std::make_unique<TestConnection>(port_));
    streams.back()->Send(TestConnection::Get(ViewServer::kEventsPath, port_, kToken));
    ASSERT_TRUE(streams.back()->Await("data: {\"n\":1}\n\n")) << "stream " << i << ": " << streams.back()->taken();
  }
  std::vector<std::unique_ptr<TestConnection>> slow;
  for (int i = 0; i < kSlowClients; ++i) {
    slow.push_back(std::make_unique<TestConnection>(port_));
    slow.back()->Send("GET / HTTP/1.1\r\nHost: 127.0.0.1");
  }
  const httplib::Result page = client_.Get("/");
  ASSERT_TRUE(page);
  EXPECT_EQ(page->body, "<p>page 5ec7e7</p>");
  TestConnection late(port_);
  late.Send(TestConnection::Get(ViewServer::kEventsPath, port_, kToken));
  EXPECT_TRUE(
      late.Await("event: items\ndata: [{\"kind\":\"line\",\"shapes\":[{\"points\":[1,0,1,1]}]}]\n\nevent: "
                 "status\ndata: {\"n\":1}\n\n"))
      << late.taken();
  drawing_.Publish(Lines(geometry_, {2}, "{\"n\":2}"));
  for (int i = 0; i < kStreams; ++i) {
    ASSERT_TRUE(
        streams[i]->Await("event: items\ndata: [{\"kind\":\"line\",\"shapes\":[{\"points\":[2,0,2,1]}]}]\n\nevent: "
                          "status\ndata: {\"n\":2}\n\n"))
        << "stream " << i;
  }
}

// A request that trickles in, a byte now and then, each in time for a
// read of its own, still has only so long to come whole: the server ends
// it (400) instead of waiting for it for ever.
TEST_F(ServingTest, ARequestHasOnlySoLongToCome) {
  TestConnection slow(port_);
  slow.Send("GET / HTTP/1.1\r\n");
  int sent = 0;
  for (; sent < 60 && !slow.HearsWithin(std::chrono::seconds(1)); ++sent) slow.Send("X");
  EXPECT_LT(sent, 60);
  EXPECT_TRUE(slow.Await("HTTP/1.1 400 Bad Request\r\n")) << slow.taken();
}

// How many descriptors this process holds.
std::size_t OpenDescriptors() {
  const std::filesystem::directory_iterator entries("/proc/self/fd");
  return static_cast<std::size_t>(std::distance(std::filesystem::begin(entries), std::filesystem::end(entries)));
}

// A page that closes lets its stream go at once, with its descriptor: not
// at the next news, nor when the quiet stream would be sent its comment.
TEST_F(ServingTest, AClosedPageIsLetGoAtOnce) {
  drawing_.Publish(Lines(geometry_, {1}, "{\"n\":1}"));
  const std::size_t before = OpenDescriptors();
  for (int page = 0; page < 10; ++page) {
    auto stream = std::make_unique<TestConnection>(port_);
    stream->Send(TestConnection::Get(ViewServer::kEventsPath, port_, kToken));
    ASSERT_TRUE(stream->Await("data: {\"n\":1}\n\n"));
    stream.reset();
    const auto deadline = std::chrono::steady_clock::now() + EventStreams::kQuietLimit / 2;
    while (OpenDescriptors() > before && std::chrono::steady_clock::now() < deadline) {
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    ASSERT_EQ(OpenDescriptors(), before) << "page " << page;
  }
}

// A page's stream brings it the drawing as it stands, then what is new.
TEST_F(ServingTest, TheEventStreamCarriesTheDrawingAsItGrows) {
  drawing_.Publish(Lines(geometry_, {1}, "{\"n\":1}"));
  std::string received;
  bool grown = false;
  const httplib::Result result = client_.Get(std::string(ViewServer::kEventsPath), [&](const char* data, std::size_t size) {
    received.append(data, size);
    if (!grown && received.ends_with("event: status\ndata: {\"n\":1}\n\n")) {
      grown = true;
      drawing_.Publish(Lines(geometry_, {2}, "{\"n\":2}"));
    }
    return !received.ends_with("data: {\"n\":2}\n\n");
  });
  EXPECT_EQ(received,
            "retry: 1000\n\n"
            "event: restart\ndata: {}\n\n"
            "event: items\ndata: [{\"kind\":\"line\",\"shapes\":[{\"points\":[1,0,1,1]}]}]\n\n"
            "event: status\ndata: {\"n\":1}\n\n"
            "event: items\ndata: [{\"kind\":\"line\",\"shapes\":[{\"points\":[2,0,2,1]}]}]\n\n"
            "event: status\ndata: {\"n\":2}\n\n");
}

// Ctrl-C must reach the main thread, which waits for the job to change: a
// thread of the server that took it would leave that wait asleep.
TEST_F(ServingTest, NoThreadOfTheServerTakesAStopSignal) {
  drawing_.Publish(StatusChange("{}"));
  std::vector<pid_t> taking_interrupt, taking_terminate;
  const httplib::Result result = client_.Get(std::string(ViewServer::kEventsPath), [&](const char*, std::size_t) {
    taking_interrupt = OtherThreadsTaking(SIGINT);
    taking_terminate = OtherThreadsTaking(SIGTERM);
    return false;
  });
  EXPECT_EQ(taking_interrupt, std::vector<pid_t>{});
  EXPECT_EQ(taking_terminate, std::vector<pid_t>{});
}

TEST_F(ServingTest, StoppingEndsTheOpenStreams) {
  drawing_.Publish(StatusChange("{}"));
  std::atomic<bool> waiting = false;
  int status = 0;
  std::thread page([&] {
    httplib::Client client("127.0.0.1", port_);
    client.set_bearer_token_auth(kToken);
    std::string received;
    const httplib::Result result =
        client.Get(std::string(ViewServer::kEventsPath), [&](const char* data, std::size_t size) {
          received.append(data, size);
          // All that there is has come: the stream waits for news now.
          if (received.ends_with("event: status\ndata: {}\n\n")) waiting = true;
          return true;
        });
    if (result) status = result->status;
  });
  while (!waiting) std::this_thread::sleep_for(std::chrono::milliseconds(1));
  server_.Stop();
  page.join();
  // The stream ended as a whole response, not by a broken connection.
  EXPECT_EQ(status, 200);
}

// Ctrl-C right after the start: the stop comes before the server listens.
TEST(ViewServerTest, AStopBeforeTheServingBeginsEndsIt) {
  LiveDrawing drawing;
  ViewServer server(drawing, kFiles, kToken);
  server.Bind("127.0.0.1", 0);
  std::future<void> serving = std::async(std::launch::async, [&] {
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    server.Serve();
  });
  server.Stop();
  EXPECT_EQ(serving.wait_for(std::chrono::seconds(10)), std::future_status::ready);
}

TEST(ViewServerTest, AnAddressThatCannotBeHadIsNamedWithTheReason) {
  LiveDrawing drawing;
  ViewServer first(drawing, kFiles, kToken);
  const int port = first.Bind("127.0.0.1", 0);
  ViewServer second(drawing, kFiles, kToken);
  try {
    second.Bind("127.0.0.1", port);
    FAIL() << "the port was had twice";
  } catch (const ServeError& error) {
    EXPECT_EQ(std::string(error.what()),
              "cannot serve on 127.0.0.1:" + std::to_string(port) + ": Address already in use");
    EXPECT_EQ(error.error_number(), EADDRINUSE);
  }
  try {
    second.Bind("192.0.2.1", 0);
    FAIL() << "an address of another computer was had";
  } catch (const ServeError& error) {
    EXPECT_EQ(std::string(error.what()), "cannot serve on 192.0.2.1:0: Cannot assign requested address");
    EXPECT_EQ(error.error_number(), EADDRNOTAVAIL);
  }
}

TEST(ViewPageFilesTest, ThePageItsScriptItsStyleAndItsIcon) {
  std::vector<std::string> served;
  for (const PageFile& file : ViewPageFiles()) {
    served.push_back(std::string(file.path) + " " + std::string(file.content_type));
    EXPECT_FALSE(file.bytes.empty()) << file.path;
  }
  std::sort(served.begin(), served.end());
  EXPECT_EQ(served, (std::vector<std::string>{"/ text/html; charset=utf-8",
                                              "/calibration.js text/javascript; charset=utf-8",
                                              "/findings.js text/javascript; charset=utf-8",
                                              "/icon.svg image/svg+xml", "/view.css text/css; charset=utf-8",
                                              "/view.js text/javascript; charset=utf-8"}));
}

}  // namespace
}  // namespace carvelin
