// The HTTP client on its own, against loopback servers, and the URLs it is given.
#include "core/net/FeedFetcher.h"
#include "core/net/HttpClient.h"
#include "core/net/UrlReference.h"

#include "support/LoopbackServer.h"
#include "support/RawReplyServer.h"
#include "support/TestSupport.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <map>
#include <thread>

using namespace tessarine;
using namespace tessarine::test;
using namespace std::chrono_literals;

TEST(HttpClientTest, RequestsThatCannotCompleteAreFailures) {
    LoopbackServer server;
    server.Server().Get("/loop", [](const httplib::Request&, httplib::Response& response) {
        response.set_redirect("/loop", 302);
    });
    server.Server().Get("/silent", [&](const httplib::Request&, httplib::Response&) {
        server.HoldUntilStopped(); // no status line at all
    });
    server.ServePartial("/cut", 1000, 400, false);
    server.Serve("/big", std::string(6000, 'b'));
    // 250 bytes a second: something arrives all the time, but too slowly.
    server.ServeResource(
        "/trickle", {.body = std::string(4000, 't'), .trickleBytes = 25, .trickleEveryMs = 100});
    server.Start();
    LoopbackServer gone;
    gone.Start();
    gone.Stop(); // nothing listens there any more: connecting is refused
    // Lengths that are no decimal number: libcurl reads some as another
    // number or as none; where the body ends is unknown, whatever follows.
    RawReplyServer raw;
    const std::map<std::string, std::string> lengths = {
        {"/hex", "0x10"}, {"/huge", "99999999999999999999999"}, {"/negative", "-5"},
        {"/signed", "+5"}, {"/junk", "12abc"}, {"/differing", "4, 5"},
        {"/twice", "5\r\nContent-Length: 6"}};
    for (const auto& [path, length] : lengths)
        raw.Serve(path, "HTTP/1.1 200 OK\r\nContent-Length: " + length +
                            "\r\n\r\n<rss><channel><title>T</title></channel></rss>");

    // Network failures (worth trying again, keeping what arrived) apart from
    // answers and refusals.
    struct Case {
        std::string url;
        bool opened;
        bool network;
        bool stalled = false;
        bool tooLarge = false;
    };
    std::vector<Case> cases = {
        {server.Url("/loop"), false, false},
        {gone.Url("/x"), false, true},
        {"file:///etc/hostname", false, false},
        {server.Url("/silent"), false, true, true},
        {server.Url("/cut"), true, true},
        {server.Url("/trickle"), true, true, true},
        {server.Url("/big"), true, false, false, true}, // by its announced length
    };
    for (const auto& [path, length] : lengths)
        cases.push_back({raw.Url(path), false, false});
    HttpSession session(HttpOptions{.stallTimeoutSeconds = 1, .stallFloorBytesPerSecond = 1024});
    for (const auto& c : cases) {
        std::string body;
        const HttpResult result = session.FetchToString(c.url, body, 5000);
        EXPECT_EQ(result.opened, c.opened) << c.url;
        EXPECT_FALSE(result.Complete()) << c.url;
        EXPECT_FALSE(result.Cancelled()) << c.url;
        EXPECT_EQ(result.TooLarge(), c.tooLarge) << c.url;
        EXPECT_EQ(result.NetworkFailure(), c.network) << c.url;
        EXPECT_EQ(result.Stalled(), c.stalled) << c.url;
        EXPECT_TRUE(c.tooLarge || !result.error.empty()) << c.url; // says what went wrong
    }
    for (const auto& [path, length] : lengths)
        EXPECT_EQ(raw.Hits(path), 1) << path; // each reply arrived and was refused
}

TEST(HttpClientTest, StreamsTheBodyAndCancelFromAnotherThreadEndsAStalledTransfer) {
    std::atomic<bool> cancel{false}, stalled{false};
    LoopbackServer server;
    server.ServePartial("/stalls", 100000, 1000, true);
    server.Start();

    // A missed cancel ends by the stall time-out.
    HttpSession session(HttpOptions{.stallTimeoutSeconds = 30}, &cancel);
    std::thread canceller([&] {
        Await([&] { return stalled.load(); });
        cancel = true;
    });
    const HttpResult result = session.Fetch(
        server.Url("/stalls"), [](long, int64_t) { return true; },
        [&](std::string_view) { return stalled = true; }); // the server falls silent now
    canceller.join();
    // The first bytes were handed on while the transfer was still open.
    EXPECT_TRUE(stalled);
    EXPECT_TRUE(result.Cancelled());
    EXPECT_FALSE(result.Complete());
    std::string body; // while the flag stays set, nothing more is fetched
    EXPECT_FALSE(session.FetchToString(server.Url("/stalls"), body, -1).opened);
}

TEST(HttpClientTest, ConditionalRequestsSendTheKnownValidatorsAndA304CarriesNoBody) {
    LoopbackServer server;
    const std::string feed = "<rss><channel><title>T</title></channel></rss>";
    const std::string date = "Wed, 28 Jan 2009 13:24:41 GMT";
    server.ServeResource("/both", {.body = feed, .etag = "\"v1\"", .lastModified = date});
    server.ServeResource("/weak", {.body = feed, .etag = "W/\"w\""});
    server.ServeResource("/dated", {.body = feed, .lastModified = date});
    server.ServeResource("/plain", {.body = feed, .etag = "\"v1\"", .conditional = false});
    server.Start();
    HttpSession session;
    std::string body;

    HttpResult result = session.FetchToString(server.Url("/both"), body, -1);
    EXPECT_EQ(result.status, 200);
    EXPECT_EQ(result.validators, (HttpValidators{"\"v1\"", date}));
    EXPECT_EQ(result.finalUrl, server.Url("/both"));

    const struct {
        std::string path;
        HttpValidators known;
        long status;
        std::string ifNoneMatch, ifModifiedSince; // as the server saw them
    } cases[] = {
        {"/both", {"\"v1\"", date}, 304, "\"v1\"", date}, // both when both are known
        {"/both", {"\"v0\"", date}, 200, "\"v0\"", date}, // the tag decides
        {"/weak", {"W/\"w\"", ""}, 304, "W/\"w\"", ""},   // weak tags compare weakly
        {"/dated", {"", date}, 304, "", date},
        {"/dated", {"", "Tue, 27 Jan 2009 13:24:41 GMT"}, 200, "", "Tue, 27 Jan 2009 13:24:41 GMT"},
        {"/plain", {"\"v1\"", ""}, 200, "\"v1\"", ""}, // a server that ignores them
        // A stored value that would add a header line is not sent.
        {"/both", {"\"v1\"\r\nX-Evil: 1", ""}, 200, "", ""},
    };
    for (const auto& c : cases) {
        HttpRequest request{.ifChanged = c.known};
        result = session.FetchToString(server.Url(c.path), request, body, -1);
        EXPECT_EQ(result.status, c.status) << c.path << " " << c.known.etag;
        EXPECT_TRUE(result.Complete()) << c.path;
        EXPECT_EQ(result.NotModified(), c.status == 304);
        EXPECT_EQ(body, c.status == 304 ? "" : feed);
        EXPECT_EQ(server.LastRequestHeader(c.path, "If-None-Match"), c.ifNoneMatch) << c.path;
        EXPECT_EQ(server.LastRequestHeader(c.path, "If-Modified-Since"), c.ifModifiedSince);
        EXPECT_EQ(server.LastRequestHeader(c.path, "X-Evil"), "");
    }
    // The reply to a conditional request names the validators again.
    result = session.FetchToString(server.Url("/both"), HttpRequest{.ifChanged = {"\"v1\"", ""}},
                                   body, -1);
    EXPECT_EQ(result.validators, (HttpValidators{"\"v1\"", date}));
}

TEST(HttpClientTest, FeedsComeCompressedAndEnclosuresAsStored) {
    LoopbackServer server;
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
    server.Server().Get("/file.gz", [gzipped](const httplib::Request&,
                                              httplib::Response& response) {
        response.set_header("Content-Encoding", "gzip");
        response.set_content(gzipped, "application/octet-stream");
    });
    server.Start();
    HttpSession session;
    std::string body;

    HttpResult result =
        session.FetchToString(server.Url("/feed.xml"), HttpRequest{.compressed = true}, body, -1);
    EXPECT_TRUE(result.Complete());
    EXPECT_EQ(body, feed);
    EXPECT_NE(server.LastRequestHeader("/feed.xml", "Accept-Encoding"), "");
    EXPECT_LT(result.wireBytes * 10, static_cast<int64_t>(feed.size()));
    // A feed limit counts the decoded bytes.
    result = session.FetchToString(server.Url("/feed.xml"), HttpRequest{.compressed = true}, body,
                                   static_cast<int64_t>(feed.size()) - 1);
    EXPECT_TRUE(result.TooLarge());
    EXPECT_EQ(body, "");

    result = session.FetchToString(server.Url("/feed.xml"), body, -1);
    EXPECT_EQ(server.LastRequestHeader("/feed.xml", "Accept-Encoding"), "");
    EXPECT_EQ(body, feed);
    EXPECT_GT(result.wireBytes, static_cast<int64_t>(feed.size()));

    result = session.FetchToString(server.Url("/file.gz"), body, -1);
    EXPECT_TRUE(result.Complete());
    EXPECT_EQ(body, gzipped);
    result =
        session.FetchToString(server.Url("/file.gz"), HttpRequest{.compressed = true}, body, -1);
    EXPECT_EQ(body, "stored as gzip, delivered as gzip");
}

TEST(FeedFetcherTest, HandsOnResponsesInListOrderWithinItsWindow) {
    LoopbackServer server;
    constexpr int kFeeds = 12;
    auto text = [](int i) { return "<rss><channel><title>Feed " + std::to_string(i) + "</title>"; };
    for (int i = 0; i < kFeeds; ++i) {
        // Later feeds answer sooner, so they arrive before earlier ones.
        server.ServeResource("/f" + std::to_string(i) + ".xml",
                             {.body = text(i),
                              .etag = "\"" + std::to_string(i) + "\"",
                              .contentType = "text/xml",
                              .delayMs = (kFeeds - i) * 15});
    }
    server.ServeResource("/slow.xml", {.body = "<rss/>", .delayMs = 60000});
    server.Start();

    FeedFetcher fetcher({.maxBodyBytes = 4000, .connections = 3, .window = 5});
    ASSERT_TRUE(fetcher.IsOpen());
    for (int i = 0; i < kFeeds; ++i)
        fetcher.Add({server.Url("/f" + std::to_string(i) + ".xml")});
    auto asked = [&] {
        int total = 0;
        for (int i = 0; i < kFeeds; ++i)
            total += server.Hits("/f" + std::to_string(i) + ".xml");
        return total;
    };
    // Nothing taken: once five have been asked for and all five have arrived,
    // the window is full and no further one starts.
    Await([&] { return asked() >= 5; });
    for (size_t i = 0; i < 5; ++i) // each one is under way: waiting for it changes nothing
        EXPECT_TRUE(fetcher.WaitReady(i, 1min)) << i;
    EXPECT_EQ(asked(), 5);

    // The engine's cases show a feed limit, redirects and failures pass through.
    const size_t notModified = fetcher.Add({server.Url("/f7.xml"), {"\"7\"", ""}});
    const size_t slow = fetcher.Add({server.Url("/slow.xml")});
    fetcher.Drop(5);
    fetcher.Drop(slow);
    // One that the consumer needs now starts at once, ahead of the list.
    const size_t late = fetcher.Add({server.Url("/f11.xml")});
    FeedResponse response = fetcher.Take(late);
    EXPECT_EQ(response.body, text(11));

    for (int i = 0; i < kFeeds; ++i) {
        response = fetcher.Take(static_cast<size_t>(i));
        if (i == 5) {
            EXPECT_FALSE(response.result.opened); // dropped
            continue;
        }
        EXPECT_TRUE(response.result.Complete()) << i;
        EXPECT_EQ(response.body, text(i));
        EXPECT_EQ(response.result.validators.etag, "\"" + std::to_string(i) + "\"");
        EXPECT_NE(server.LastRequestHeader("/f" + std::to_string(i) + ".xml", "Accept-Encoding"),
                  "");
    }
    response = fetcher.Take(notModified);
    EXPECT_TRUE(response.result.NotModified());
    EXPECT_TRUE(response.result.Complete());
    EXPECT_FALSE(fetcher.Take(notModified).result.opened); // handed over once
    EXPECT_FALSE(fetcher.Take(999).result.opened);
    EXPECT_LE(server.MostAtOnce(), 4);    // the connections, and the one taken out of turn
    EXPECT_EQ(server.Hits("/f5.xml"), 0); // dropped before its turn came
    EXPECT_EQ(server.Hits("/slow.xml"), 0);
}

// Single requests and feed fetches run on the same driver: a silent server,
// a trickle, a cut-off body and a refused connection end a feed exactly as
// they end one request.
TEST(FeedFetcherTest, EndsEachFeedAsASingleRequestEnds) {
    LoopbackServer server;
    server.Server().Get("/silent", [&](const httplib::Request&, httplib::Response&) {
        server.HoldUntilStopped();
    });
    server.ServeResource(
        "/trickle", {.body = std::string(4000, 't'), .trickleBytes = 25, .trickleEveryMs = 100});
    server.ServePartial("/cut", 1000, 400, false);
    server.Serve("/whole", "<rss/>");
    server.Start();
    LoopbackServer gone;
    gone.Start();
    gone.Stop();
    const std::string urls[] = {server.Url("/silent"), server.Url("/trickle"),
                                server.Url("/cut"), server.Url("/whole"), gone.Url("/x")};
    const HttpOptions http{.stallTimeoutSeconds = 1, .stallFloorBytesPerSecond = 1024};
    HttpSession session(http);
    FeedFetcher fetcher({.http = http});
    for (const std::string& url : urls)
        fetcher.Add({url});
    for (size_t i = 0; i < std::size(urls); ++i) {
        std::string body;
        HttpRequest request;
        request.compressed = true;
        const HttpResult single = session.FetchToString(urls[i], request, body, kMaxFeedBytes);
        const FeedResponse feed = fetcher.Take(i);
        EXPECT_EQ(feed.result.opened, single.opened) << urls[i];
        EXPECT_EQ(feed.result.Complete(), single.Complete()) << urls[i];
        EXPECT_EQ(feed.result.NetworkFailure(), single.NetworkFailure()) << urls[i];
        EXPECT_EQ(feed.result.Stalled(), single.Stalled()) << urls[i];
        EXPECT_EQ(feed.result.failure.kind, single.failure.kind) << urls[i];
        EXPECT_EQ(feed.body, single.Complete() ? body : std::string()) << urls[i];
        EXPECT_EQ(feed.result.Stalled(), i < 2) << urls[i]; // the silent one and the trickle
    }
}

TEST(FeedFetcherTest, CancelEndsTheWaitAndTheTransfers) {
    std::atomic<bool> cancel{false};
    LoopbackServer server;
    server.ServeResource("/held.xml", {.body = "<rss/>", .delayMs = 60000});
    server.Start();
    std::chrono::steady_clock::time_point cancelled;
    {
        FeedFetcher fetcher({}, &cancel);
        for (int i = 0; i < 6; ++i)
            fetcher.Add({server.Url("/held.xml")});
        std::thread canceller([&] { // once the first request is held by the server
            Await([&] { return server.Hits("/held.xml") > 0; });
            cancelled = std::chrono::steady_clock::now();
            cancel = true;
        });
        const FeedResponse response = fetcher.Take(0);
        canceller.join();
        EXPECT_TRUE(response.result.Cancelled());
        EXPECT_TRUE(fetcher.Take(5).result.Cancelled());
    }
    // Ended by the flag, long before the server would have answered.
    EXPECT_LT(std::chrono::steady_clock::now() - cancelled, 30s);
}

TEST(UrlReference, RelativeUrlsResolveAgainstTheFeedsUrl) {
    // The examples of RFC 3986, 5.4, and what a feed holds.
    const std::string base = "http://a/b/c/d;p?q";
    for (const auto& [reference, resolved] : std::map<std::string, std::string>{
             {"g", "http://a/b/c/g"}, {"./g", "http://a/b/c/g"}, {"g/", "http://a/b/c/g/"},
             {"/g", "http://a/g"}, {"//g", "http://g"}, {"?y", "http://a/b/c/d;p?y"},
             {"g?y", "http://a/b/c/g?y"}, {"#s", "http://a/b/c/d;p?q#s"}, {"g#s", "http://a/b/c/g#s"},
             {";x", "http://a/b/c/;x"}, {".", "http://a/b/c/"}, {"..", "http://a/b/"},
             {"../g", "http://a/b/g"}, {"../../../g", "http://a/g"}, {"/./g", "http://a/g"},
             {"g.", "http://a/b/c/g."}, {"./../g", "http://a/b/g"},
             {"g;x=1/../y", "http://a/b/c/y"}, {"g?y/./x", "http://a/b/c/g?y/./x"},
             // Absolute URLs and the empty one stay exactly as they are.
             {"http://h/x/../y.mp3", "http://h/x/../y.mp3"}, {"HTTPS://h/a", "HTTPS://h/a"},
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
             {"http://host/?u=a:b@c", "http://host/?u=a:b@c"},
             {"mailto:a:b@host", "mailto:a:b@host"},
             {"", ""}})
        EXPECT_EQ(ShownUrl(url), shown) << url;
}

TEST(UrlReference, ARequestEncodesWhatABrowserEncodesAndKeepsTheRest) {
    for (const auto& [url, sent] : std::vector<std::pair<std::string, std::string>>{
             {"http://host/m/my episode.mp3", "http://host/m/my%20episode.mp3"},
             {"http://host/m/\xC3\xA9t\xC3\xA9.mp3", "http://host/m/%C3%A9t%C3%A9.mp3"},
             {"http://host/a%20b/100%.mp3?q=50%&r=%zz", "http://host/a%20b/100%25.mp3?q=50%25&r=%25zz"},
             {"http://host/a\"<>\\^`{|}b", "http://host/a%22%3C%3E%5C%5E%60%7B%7C%7Db"},
             {"http://host/p;a,b/c:d@e!$&'()*+=?x=[1]#f/g", "http://host/p;a,b/c:d@e!$&'()*+=?x=[1]#f/g"},
             {" \thttp://host/a\r\nb c\n ", "http://host/ab%20c"},
             {"http://us%20er:p w@h\xC3\xA9st:8080/x y", "http://us%20er:p w@h\xC3\xA9st:8080/x%20y"},
             {"http://host", "http://host"},
             {"http://host?a b#c d", "http://host?a%20b#c%20d"},
             {"https://HOST/Already%C3%A9Encoded", "https://HOST/Already%C3%A9Encoded"},
         })
        EXPECT_EQ(UrlForRequest(url), sent) << url;
}
