#include "updates/http.h"

#include "updates/support/loopback_server.h"

#include <gtest/gtest.h>

namespace tolvaric::updates {
namespace {

using testing::LoopbackResponse;
using testing::LoopbackServer;

LoopbackResponse body_of(std::string body, std::size_t piece_size = 0, bool send_length = true) {
  LoopbackResponse response;
  response.body = std::move(body);
  response.piece_size = piece_size;
  response.send_length = send_length;
  return response;
}

HttpRequest request_for(const std::string& url) {
  return HttpRequest{url, {{"Accept", "application/octet-stream"}}, true, nullptr};
}

TEST(UpdateHttp, StatusOutsideSuccessFailsWithTheStandardReasonPhrase) {
  LoopbackServer server;
  struct Case {
    int status;
    const char* sent_reason;
    const char* expected;
  };
  // The phrase is the standard one whatever the server wrote.
  const Case cases[] = {
      {404, "Nope", "Download request failed with status: 404 Not Found"},
      {500, "Oops", "Download request failed with status: 500 Internal Server Error"},
      {403, "Forbidden", "Download request failed with status: 403 Forbidden"},
      {599, "Odd", "Download request failed with status: 599 <unknown status code>"},
  };
  for (const Case& c : cases) {
    const std::string path = "/status/" + std::to_string(c.status);
    LoopbackResponse response = body_of("error page");
    response.status = c.status;
    response.reason = c.sent_reason;
    server.serve(path, response);
    bool chunk_seen = false;
    const auto body = http_get(request_for(server.base_url() + path), "Download request",
                               [&](auto, auto) { chunk_seen = true; });
    ASSERT_FALSE(body) << c.status;
    EXPECT_EQ(body.error(), c.expected);
    EXPECT_FALSE(chunk_seen) << "an error page is not package data";
  }
  const auto missing = http_get(request_for(server.base_url() + "/nothing"), "Download request");
  ASSERT_FALSE(missing);
  EXPECT_EQ(missing.error(), "Download request failed with status: 404 Not Found");
}

TEST(UpdateHttp, SendsItsUserAgentAndHeadersAndReportsEveryChunkWithTheTotal) {
  LoopbackServer server;
  const std::string body(100000, 'x');
  server.serve("/known", body_of(body, 20000));
  server.serve("/unknown", body_of(body, 20000, false));

  for (const char* path : {"/known", "/unknown"}) {
    std::uint64_t received = 0;
    std::vector<std::optional<std::uint64_t>> totals;
    const auto got = http_get(request_for(server.base_url() + path), "Download request",
                              [&](std::span<const std::uint8_t> chunk, auto total) {
                                received += chunk.size();
                                totals.push_back(total);
                              });
    ASSERT_TRUE(got) << got.error();
    EXPECT_EQ(std::string(got->begin(), got->end()), body);
    EXPECT_EQ(received, body.size());
    ASSERT_FALSE(totals.empty());
    for (const auto& total : totals) {
      if (std::string(path) == "/known")
        EXPECT_EQ(total, std::optional<std::uint64_t>(body.size()));
      else
        EXPECT_EQ(total, std::nullopt);
    }
  }
  const auto requests = server.requests();
  ASSERT_FALSE(requests.empty());
  EXPECT_EQ(requests[0].headers.at("user-agent"), "Tolvaric-Engine/1.2.1");
  EXPECT_EQ(requests[0].headers.at("accept"), "application/octet-stream");
}

TEST(UpdateHttp, OnlyHttpsOrAnAllowedLoopbackAddressIsFetched) {
  struct Case {
    const char* url;
    bool allow_loopback;
    bool allowed;
  };
  const Case cases[] = {
      {"https://updates.example.com/latest.json", false, true},
      {"https://127.0.0.1/latest.json", false, true},
      {"http://127.0.0.1:8080/latest.json", true, true},
      {"http://localhost:8080/latest.json", true, true},
      {"http://[::1]:8080/latest.json", true, true},
      {"http://127.0.0.1:8080/latest.json", false, false},
      {"http://updates.example.com/latest.json", true, false},
      {"http://127.0.0.1.example.com/latest.json", true, false},
      {"ftp://127.0.0.1/latest.json", true, false},
      {"file:///etc/passwd", true, false},
      {"not a url", true, false},
  };
  for (const Case& c : cases)
    EXPECT_EQ(check_url_allowed(c.url, c.allow_loopback).has_value(), c.allowed) << c.url;

  // The rule holds at the request too, before anything is sent.
  LoopbackServer server;
  server.serve("/x", body_of("x"));
  HttpRequest plain = request_for(server.base_url() + "/x");
  plain.allow_loopback_http = false;
  const auto refused = http_get(plain, "Download request");
  ASSERT_FALSE(refused);
  EXPECT_TRUE(refused.error().starts_with("Update addresses must use https")) << refused.error();
  EXPECT_TRUE(server.requests().empty());
}

TEST(UpdateHttp, ACancelledRequestStopsAndFails) {
  LoopbackServer server;
  std::atomic<bool> cancel{false};
  LoopbackResponse slow = body_of(std::string(50000, 's'), 1000);
  slow.before_piece = [&] { cancel = true; };
  server.serve("/slow", slow);
  HttpRequest request = request_for(server.base_url() + "/slow");
  request.cancel = &cancel;
  const auto got = http_get(request, "Download request");
  ASSERT_FALSE(got);
  EXPECT_EQ(got.error(), "Download request cancelled");
}

}  // namespace
}  // namespace tolvaric::updates
