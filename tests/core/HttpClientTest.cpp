// The HTTP client on its own, against loopback servers, and the URLs it is given.
#include "core/net/HttpClient.h"
#include "core/net/FeedFetcher.h"
#include "core/net/UrlReference.h"

#include "support/LoopbackServer.h"
#include "support/RawReplyServer.h"
#include "support/TestSupport.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <map>
#include <thread>
#include <tuple>

using namespace tessarine;
using namespace tessarine::test;
using namespace std::chrono_literals;

// Network failures (worth trying again, keeping what arrived) apart from
// answers and refusals. Feed fetches run on the same driver as single
// requests: each reply ends a feed exactly as it ends one request.
TEST(HttpClientTest, RequestsThatCannotCompleteAreFailuresAndFeedsEndAlike) {
    LoopbackServer server;
    server.Server().Get("/loop", [](const httplib::Request&, httplib::Response& response) {
        response.set_redirect("/loop", 302);
    });
    server.Server().Get("/silent", [&](const httplib::Request&, httplib::Response&) {
        server.HoldUntilStopped(); // no status line at all
    });
    server.ServePartial("/cut", 1000, 400, false);
    server.Serve("/big", std::string(6000, 'b'));
    server.Serve("/whole", "<rss/>");
    // 250 bytes a second: something arrives all the time, but too slowly.
    server.ServeResource(
        "/trickle", {.body = std::string(4000, 't'), .trickleBytes = 25, .trickleEveryMs = 100});
    server.Start();
    LoopbackServer gone;
    gone.Start();
    gone.Stop(); // nothing listens there any more: connecting is refused
    // Lengths that are no decimal number: libcurl reads some as another
    // number or as none; where the body ends is unknown, whatever follows.
    // The same number listed twice is one length, as a proxy may join the lines.
    RawReplyServer raw;
    const std::map<std::string, std::string> lengths = {{"/hex", "0x10"},
                                                        {"/huge", "99999999999999999999999"},
                                                        {"/negative", "-5"},
                                                        {"/signed", "+5"},
                                                        {"/junk", "12abc"},
                                                        {"/differing", "4, 5"},
                                                        {"/twice", "5\r\nContent-Length: 6"},
                                                        {"/same", "5, 5"}};
    for (const auto& [path, length] : lengths)
        raw.Serve(path, "HTTP/1.1 200 OK\r\nContent-Length: " + length +
                            "\r\n\r\n<rss><channel><title>T</title></channel></rss>");
    // A chunked body ends at its last chunk, whatever length is announced beside it.
    raw.Serve("/chunked", "HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\nContent-Length: 99\r\n"
                          "\r\n6\r\n<rss/>\r\n0\r\n\r\n");

    struct Case {
        std::string url;
        bool opened;
        HttpEnd end;
        std::string body = ""; // handed on only when complete
    };
    std::vector<Case> cases = {
        {server.Url("/loop"), false, HttpEnd::Failed},
        {gone.Url("/x"), false, HttpEnd::Network},
        {"file:///etc/hostname", false, HttpEnd::Failed},
        {server.Url("/silent"), false, HttpEnd::Stalled},
        {server.Url("/cut"), true, HttpEnd::Network},
        {server.Url("/trickle"), true, HttpEnd::Stalled},
        {server.Url("/big"), true, HttpEnd::TooLarge}, // by its announced length
        {server.Url("/whole"), true, HttpEnd::Complete, "<rss/>"},
        {raw.Url("/chunked"), true, HttpEnd::Complete, "<rss/>"},
    };
    for (const auto& [path, length] : lengths)
        cases.push_back(path == "/same" ? Case{raw.Url(path), true, HttpEnd::Complete, "<rss>"}
                                        : Case{raw.Url(path), false, HttpEnd::Failed});
    const HttpOptions http{.stallTimeoutSeconds = 1, .stallFloorBytesPerSecond = 1024};
    HttpSession session(http);
    FeedFetcher fetcher({.http = http, .maxBodyBytes = 5000});
    for (const Case& c : cases)
        fetcher.Add({c.url});
    for (size_t i = 0; i < cases.size(); ++i) {
        const Case& c = cases[i];
        SCOPED_TRACE(c.url);
        std::string body;
        const HttpResult result =
            session.FetchToString(c.url, HttpRequest{.compressed = true}, body, 5000);
        EXPECT_EQ(std::tuple(result.opened, result.end), std::tuple(c.opened, c.end));
        // Says what went wrong.
        EXPECT_TRUE(c.end == HttpEnd::TooLarge || c.end == HttpEnd::Complete ||
                    !result.error.empty());
        const FeedResponse feed = fetcher.Take(i);
        EXPECT_EQ(std::tuple(feed.result.opened, feed.result.end, feed.result.failure.kind),
                  std::tuple(c.opened, c.end, result.failure.kind));
        EXPECT_EQ(result.Complete() ? body : "", c.body);
        EXPECT_EQ(feed.body, c.body);
    }
    for (const auto& [path, length] : lengths)
        EXPECT_EQ(raw.Hits(path), 2) << path; // each reply arrived
}

// A cancel from another thread ends a stalled transfer (a missed one would
// end by the stall time-out), and a fetcher's waits and transfers.
TEST(HttpClientTest, StreamsTheBodyAndCancelFromAnotherThreadEndsTransfersAndWaits) {
    std::atomic<bool> cancel{false}, cancelFeeds{false};
    Signal stalled;
    LoopbackServer server;
    server.ServePartial("/stalls", 100000, 1000, true);
    server.ServeResource("/held.xml", {.body = "<rss/>", .delayMs = 60000});
    server.Start();
    HttpSession session(HttpOptions{.stallTimeoutSeconds = 30}, &cancel);
    std::thread canceller([&] {
        stalled.Wait();
        cancel = true;
    });
    const HttpResult result = session.Fetch(
        server.Url("/stalls"), [](long, int64_t) { return true; },
        [&](std::string_view) { // the server falls silent now
            stalled.Set();
            return true;
        });
    canceller.join();
    // The first bytes were handed on while the transfer was still open.
    EXPECT_TRUE(stalled.IsSet());
    EXPECT_TRUE(result.Cancelled());
    std::string body; // while the flag stays set, nothing more is fetched
    EXPECT_FALSE(session.FetchToString(server.Url("/stalls"), body, -1).opened);

    std::chrono::steady_clock::time_point cancelled;
    {
        FeedFetcher fetcher({}, &cancelFeeds);
        for (int i = 0; i < 6; ++i)
            fetcher.Add({server.Url("/held.xml")});
        std::thread feedCanceller([&] { // once the first request is held by the server
            server.AwaitRequests([&] { return server.Hits("/held.xml") > 0; });
            cancelled = std::chrono::steady_clock::now();
            cancelFeeds = true;
        });
        EXPECT_TRUE(fetcher.Take(0).result.Cancelled());
        feedCanceller.join();
        EXPECT_TRUE(fetcher.Take(5).result.Cancelled());
    }
    // Ended by the flag, long before the server would have answered.
    EXPECT_LT(std::chrono::steady_clock::now() - cancelled, 30s);
}

// Conditional requests send what is known and a 304 carries no body; feeds
// come compressed and enclosures as stored.
TEST(HttpClientTest, RequestsThatDifferFromAPlainGet) {
    LoopbackServer server;
    const std::string small = "<rss><channel><title>T</title></channel></rss>";
    const std::string date = "Wed, 28 Jan 2009 13:24:41 GMT";
    server.ServeResource("/both", {.body = small, .etag = "\"v1\"", .lastModified = date});
    server.ServeResource("/weak", {.body = small, .etag = "W/\"w\""});
    server.ServeResource("/dated", {.body = small, .lastModified = date});
    server.ServeResource("/plain", {.body = small, .etag = "\"v1\"", .conditional = false});
    std::string feed = "<rss><channel><title>T</title>";
    for (int i = 0; i < 2000; ++i)
        feed += "<item><title>Episode " + std::to_string(i) + "</title></item>";
    feed += "</channel></rss>";
    server.ServeResource("/feed.xml", {.body = feed, .contentType = "text/xml"});
    // Bytes a server stores gzipped and labels so, as some do for archives.
    const std::string gzipped("\x1f\x8b\x08\x00\x00\x00\x00\x00\x02\x03\x2b\x2e\xc9\x2f\x4a\x4d"
                              "\x51\x48\x2c\x56\x48\xaf\xca\x2c\xd0\x51\x48\x49\xcd\xc9\x2c\x4b"
                              "\x45\x12\x02\x00\xa9\xf9\x02\xda\x21\x00\x00\x00",
                              44);
    // The handler keeps its own copy: the server's threads may still hold it
    // when this test's locals are gone.
    server.Server().Get("/file.gz",
                        [gzipped](const httplib::Request&, httplib::Response& response) {
                            response.set_header("Content-Encoding", "gzip");
                            response.set_content(gzipped, "application/octet-stream");
                        });
    server.Start();
    HttpSession session;
    const int64_t size = static_cast<int64_t>(feed.size());
    const struct {
        std::string path;
        HttpRequest request;
        long status;
        std::string ifNoneMatch, ifModifiedSince; // as the server saw them
        std::string body = ""; // handed on, "" for the small one (none after a 304 or a refusal)
        int64_t limit = -1;
    } cases[] = {
        {"/both", {}, 200, "", ""},
        {"/both", {.ifChanged = {"\"v1\"", date}}, 304, "\"v1\"", date}, // both when both known
        {"/weak", {.ifChanged = {"W/\"w\"", ""}}, 304, "W/\"w\"", ""},   // a weak tag as it is
        {"/dated", {.ifChanged = {"", date}}, 304, "", date},
        {"/plain", {.ifChanged = {"\"v1\"", ""}}, 200, "\"v1\"", ""}, // a server that ignores them
        // A stored value that would add a header line is not sent.
        {"/both", {.ifChanged = {"\"v1\"\r\nX-Evil: 1", ""}}, 200, "", ""},
        {"/feed.xml", {.compressed = true}, 200, "", "", feed},
        {"/feed.xml", {.compressed = true}, 200, "", "", "", size - 1}, // counts decoded bytes
        {"/feed.xml", {}, 200, "", "", feed},
        {"/file.gz", {}, 200, "", "", gzipped},
        {"/file.gz", {.compressed = true}, 200, "", "", "stored as gzip, delivered as gzip"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE("row " + std::to_string(&c - cases));
        std::string body;
        const HttpResult result =
            session.FetchToString(server.Url(c.path), c.request, body, c.limit);
        EXPECT_EQ(result.status, c.status);
        EXPECT_EQ(result.end, c.limit < 0 ? HttpEnd::Complete : HttpEnd::TooLarge);
        EXPECT_EQ(body, c.status == 304 || c.limit >= 0 ? "" : c.body.empty() ? small : c.body);
        EXPECT_EQ(result.finalUrl, server.Url(c.path));
        if (c.path == "/both") { // a 304 names the validators again
            EXPECT_EQ(result.validators, (HttpValidators{"\"v1\"", date}));
        }
        if (c.path == "/feed.xml") { // fewer bytes on the wire only when asked so
            EXPECT_EQ(server.LastRequestHeader(c.path, "Accept-Encoding").empty(),
                      !c.request.compressed);
            EXPECT_TRUE(c.limit >= 0 || (result.wireBytes * 10 < size) == c.request.compressed);
        }
        if (c.path != "/file.gz") {
            EXPECT_EQ(server.LastRequestHeader(c.path, "If-None-Match"), c.ifNoneMatch);
            EXPECT_EQ(server.LastRequestHeader(c.path, "If-Modified-Since"), c.ifModifiedSince);
            EXPECT_EQ(server.LastRequestHeader(c.path, "X-Evil"), "");
        }
    }
}

// Conditional requests, a feed limit, redirects and failures: as for one request (above).
TEST(FeedFetcherTest, HandsOnResponsesInListOrderWithinItsWindow) {
    LoopbackServer server;
    constexpr int kFeeds = 12;
    const auto path = [](int i) { return "/f" + std::to_string(i) + ".xml"; };
    const auto text = [](int i) { return "<rss><channel><title>" + std::to_string(i); };
    for (int i = 0; i < kFeeds; ++i) // later feeds answer sooner, arriving before earlier ones
        server.ServeResource(path(i), {.body = text(i),
                                       .etag = "\"" + std::to_string(i) + "\"",
                                       .contentType = "text/xml",
                                       .delayMs = (kFeeds - i) * 15});
    server.ServeResource("/slow.xml", {.body = "<rss/>", .delayMs = 60000});
    server.Start();

    FeedFetcher fetcher({.maxBodyBytes = 4000, .connections = 3, .window = 5});
    ASSERT_TRUE(fetcher.IsOpen());
    for (int i = 0; i < kFeeds; ++i)
        fetcher.Add({server.Url(path(i))});
    const auto asked = [&] {
        int total = 0;
        for (int i = 0; i < kFeeds; ++i)
            total += server.Hits(path(i));
        return total;
    };
    // Nothing taken: once five have been asked for and all five have arrived,
    // the window is full and no further one starts.
    server.AwaitRequests([&] { return asked() >= 5; });
    for (size_t i = 0; i < 5; ++i) // each one is under way: waiting for it changes nothing
        EXPECT_TRUE(fetcher.WaitReady(i, 1min)) << i;
    EXPECT_EQ(asked(), 5);

    const size_t slow = fetcher.Add({server.Url("/slow.xml")});
    fetcher.Drop(5);
    fetcher.Drop(slow);
    // One that the consumer needs now starts at once, ahead of the list.
    const size_t late = fetcher.Add({server.Url(path(11))});
    EXPECT_EQ(fetcher.Take(late).body, text(11));
    EXPECT_FALSE(fetcher.Take(late).result.opened); // handed over once
    for (int i = 0; i < kFeeds; ++i) {
        const FeedResponse response = fetcher.Take(static_cast<size_t>(i));
        EXPECT_EQ(response.body, i == 5 ? "" : text(i)) << i; // 5 was dropped
        EXPECT_EQ(response.result.validators.etag, i == 5 ? "" : "\"" + std::to_string(i) + "\"");
        // Asked for compressed; 5 was dropped before its turn came.
        EXPECT_EQ(server.LastRequestHeader(path(i), "Accept-Encoding").empty(), i == 5);
    }
    EXPECT_LE(server.MostAtOnce(), 4); // the connections, and the one taken out of turn
    EXPECT_EQ(server.Hits("/slow.xml"), 0);
}

TEST(UrlReference, RelativeUrlsResolveAgainstTheFeedsUrl) {
    // The examples of RFC 3986, 5.4, and what a feed holds.
    const std::string base = "http://a/b/c/d;p?q";
    for (const auto& [reference, resolved] : std::map<std::string, std::string>{
             {"g", "http://a/b/c/g"},
             {"g/", "http://a/b/c/g/"},
             {"/g", "http://a/g"},
             {"//g", "http://g"},
             {"?y", "http://a/b/c/d;p?y"},
             {"#s", "http://a/b/c/d;p?q#s"},
             {";x", "http://a/b/c/;x"},
             {".", "http://a/b/c/"},
             {"../g", "http://a/b/g"},
             {"../../../g", "http://a/g"},
             {"/./g", "http://a/g"},
             {"g.", "http://a/b/c/g."},
             {"g;x=1/../y", "http://a/b/c/y"},
             {"g?y/./x", "http://a/b/c/g?y/./x"},
             // Absolute URLs and the empty one stay exactly as they are.
             {"http://h/x/../y.mp3", "http://h/x/../y.mp3"},
             {"HTTPS://h/a", "HTTPS://h/a"},
             {"", ""}})
        EXPECT_EQ(ResolveUrlReference(base, reference), resolved) << reference;
    EXPECT_EQ(ResolveUrlReference("http://h:8080", "ep.mp3"), "http://h:8080/ep.mp3");
    EXPECT_EQ(ResolveUrlReference("not a url", "ep.mp3"), "ep.mp3");
}

TEST(UrlReference, AShownUrlHidesItsPasswordOnly) {
    for (const auto& [url, shown] : std::map<std::string, std::string>{
             {"http://alice:PW@host/feed", "http://alice:***@host/feed"},
             {"https://alice:p%40ss:w@host:8443/f?x=1#y", "https://alice:***@host:8443/f?x=1#y"},
             {"http://a:b@c:d@host/f", "http://a:***@host/f"}, // the last '@' ends it
             {"feed:https://bob:pw@host/f", "feed:https://bob:***@host/f"},
             {"//alice:pw@host/f", "//alice:***@host/f"},
             {"http://alice:pw@host", "http://alice:***@host"},
             // No password: as it is, also with an '@' or ':' after the host.
             {"http://alice@host/feed", "http://alice@host/feed"},
             {"http://alice:@host/feed", "http://alice:@host/feed"},
             {"http://host:8080/a:b@c", "http://host:8080/a:b@c"},
             {"mailto:a:b@host", "mailto:a:b@host"},
             {"", ""}})
        EXPECT_EQ(ShownUrl(url), shown) << url;
}

TEST(UrlReference, ARequestEncodesWhatABrowserEncodesAndKeepsTheRest) {
    for (const auto& [url, sent] : std::vector<std::pair<std::string, std::string>>{
             {"http://host/m/my episode.mp3", "http://host/m/my%20episode.mp3"},
             {"http://host/m/\xC3\xA9t\xC3\xA9.mp3", "http://host/m/%C3%A9t%C3%A9.mp3"},
             {"http://host/a%20b/100%.mp3?q=50%&r=%zz",
              "http://host/a%20b/100%25.mp3?q=50%25&r=%25zz"},
             {"http://host/a\"<>\\^`{|}b", "http://host/a%22%3C%3E%5C%5E%60%7B%7C%7Db"},
             {"http://host/p;a,b/c:d@e!$&'()*+=?x=[1]#f/g",
              "http://host/p;a,b/c:d@e!$&'()*+=?x=[1]#f/g"},
             {" \thttp://host/a\r\nb c\n ", "http://host/ab%20c"},
             {"http://us%20er:p w@h\xC3\xA9st:8080/x y",
              "http://us%20er:p w@h\xC3\xA9st:8080/x%20y"},
             {"http://host", "http://host"},
             {"http://host?a b#c d", "http://host?a%20b#c%20d"},
         })
        EXPECT_EQ(UrlForRequest(url), sent) << url;
}
