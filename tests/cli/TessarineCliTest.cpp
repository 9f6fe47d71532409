// Whole runs of tessarine-cli against loopback servers, in a temporary world
// whose profile names the base directory.
#include "core/files/BaseDirectory.h"
#include "core/files/BaseDirectoryLock.h"
#include "core/model/SettingsFile.h"
#include "core/search/PodcastDirectory.h"
#include "core/store/EpisodeStore.h"
#include "support/Feeds.h"
#include "support/LoopbackServer.h"
#include "support/TestSupport.h"

#include <gtest/gtest.h>

#include <atomic>
#include <csignal>
#include <cstdio>
#include <filesystem>
#include <map>
#include <set>

#include <fcntl.h>
#include <pty.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

extern char** environ;

using namespace tessarine;
using namespace tessarine::test;
namespace fs = std::filesystem;

namespace {

using Lines = std::vector<std::string>;

struct Result {
    int status = -1; // exit status; -1 when it did not end normally
    std::string out, err;
};

// The parts of `text` between separators; a final separator ends the last part.
Lines Split(const std::string& text, char separator = '\n') {
    Lines parts;
    for (size_t start = 0, end = 0; start < text.size(); start = end + 1) {
        end = std::min(text.find(separator, start), text.size());
        parts.push_back(text.substr(start, end - start));
    }
    return parts;
}

std::vector<char*> Pointers(const Lines& texts) {
    std::vector<char*> pointers;
    for (const std::string& t : texts)
        pointers.push_back(const_cast<char*>(t.c_str()));
    pointers.push_back(nullptr);
    return pointers;
}

// The program with its own profile (naming `base`), language and no proxy.
class Cli {
public:
    TempDir root;
    std::string base = root.Base() + "pods/";
    std::string language = "en";
    Lines environment; // further NAME=VALUE entries for the program

    Cli() {
        fs::create_directories(root.Path() / "config/Orvendale");
        WriteFile(root.Path() / "config/Orvendale/Tessarine.conf",
                  "[Settings]\nBasedir=" + base + "\n");
        fs::create_directories(base);
    }

    // Starts the program with standard input from `input`, standard output
    // and error into files; with `output` standard output goes there instead
    // ("" closes it). Returns its process id.
    pid_t Start(const Lines& arguments, const std::string& tag, const std::string& input = "",
                const char* output = nullptr) {
        Lines argv = {TESSARINE_CLI_BINARY};
        argv.insert(argv.end(), arguments.begin(), arguments.end());
        Lines env = {"XDG_CONFIG_HOME=" + root.Path().string() + "/config",
                     "HOME=" + root.Path().string(), "TESSARINE_LANG=" + language,
                     "no_proxy=127.0.0.1,localhost", "NO_PROXY=127.0.0.1"};
        env.insert(env.end(), environment.begin(), environment.end());
        for (char** e = environ; *e != nullptr; ++e) {
            const std::string entry = *e; // the path and the sanitizers' options
            if (entry.starts_with("PATH=") || entry.find("SAN_OPTIONS=") < entry.find('='))
                env.push_back(entry);
        }
        const std::string in = root / (tag + ".in"), out = root / (tag + ".out"),
                          err = root / (tag + ".err");
        WriteFile(in, input);
        WriteFile(out, "");
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_addopen(&actions, 0, in.c_str(), O_RDONLY, 0);
        if (output != nullptr && *output == '\0')
            posix_spawn_file_actions_addclose(&actions, 1);
        else
            posix_spawn_file_actions_addopen(&actions, 1, output ? output : out.c_str(), O_WRONLY,
                                             0);
        posix_spawn_file_actions_addopen(&actions, 2, err.c_str(), O_WRONLY | O_CREAT | O_TRUNC,
                                         0644);
        posix_spawn_file_actions_addchdir_np(&actions, root.Path().c_str());
        pid_t pid = -1;
        posix_spawn(&pid, TESSARINE_CLI_BINARY, &actions, nullptr, Pointers(argv).data(),
                    Pointers(env).data());
        posix_spawn_file_actions_destroy(&actions);
        return pid;
    }

    Result Finish(pid_t pid, const std::string& tag) {
        Result result;
        int status = 0;
        if (pid > 0 && waitpid(pid, &status, 0) == pid && WIFEXITED(status))
            result.status = WEXITSTATUS(status);
        result.out = ReadFile(root / (tag + ".out"));
        result.err = ReadFile(root / (tag + ".err"));
        return result;
    }

    Result Run(const Lines& arguments, const std::string& input = "") {
        return Finish(Start(arguments, "run", input), "run");
    }

    // A run whose standard output is a terminal 100 columns wide: `out` is
    // what it drew there.
    Result OnTerminal(const Lines& arguments) {
        winsize size{.ws_row = 30, .ws_col = 100, .ws_xpixel = 0, .ws_ypixel = 0};
        int master = -1, terminal = -1;
        if (openpty(&master, &terminal, nullptr, nullptr, &size) != 0)
            return {};
        const pid_t pid = Start(arguments, "tty", "", ttyname(terminal));
        ::close(terminal); // the program holds it now: its end ends the reading
        std::string drawn;
        char buffer[4096];
        for (ssize_t n; (n = ::read(master, buffer, sizeof buffer)) > 0;)
            drawn.append(buffer, static_cast<size_t>(n));
        ::close(master);
        Result result = Finish(pid, "tty");
        result.out = drawn;
        return result;
    }

    // The subscriptions' URLs in the settings file.
    Lines StoredUrls() const {
        Lines urls;
        if (const auto stored = ReadSettingsFile(SettingsFilePath(base)))
            for (const StoredFeed& feed : stored->feeds)
                urls.push_back(feed.url);
        return urls;
    }
};

// A run of the program and what it should end with and say.
struct CliCase {
    Lines arguments;
    int status;
    std::string said;
    const char* language = "en";
};

// A run said `said` (on standard output when it succeeded, else on standard
// error) and nothing on the other stream.
void ExpectSaid(const Result& r, int status, const std::string& said) {
    EXPECT_EQ(r.status, status);
    EXPECT_EQ(status == 0 ? r.out : r.err, said);
    EXPECT_EQ(status == 0 ? r.err : r.out, "");
}

} // namespace

TEST(TessarineCli, EveryCommandOnOneBaseDirectory) {
    LoopbackServer server;
    // Alpha: two enclosures, one of which fails the first two times it is fetched.
    server.Serve("/a.xml", MakeFeed("Alpha", {{server.Url("/a1.mp3")}, {server.Url("/a2.mp3")}}),
                 "application/rss+xml");
    server.Serve("/b.xml", MakeFeed("Beta", {{server.Url("/b1.mp3")}}), "application/rss+xml");
    server.Serve("/broken.xml", "gone", "text/plain", 404);
    server.Serve("/a1.mp3", std::string(3000, 'a'));
    server.Serve("/b1.mp3", std::string(1 << 20, 'b'));
    std::atomic<int> a2Hits{0};
    server.Server().Get("/a2.mp3", [&](const httplib::Request&, httplib::Response& response) {
        response.status = a2Hits++ < 2 ? 500 : 200;
        response.set_content(std::string(200000, 't'), "audio/mpeg");
    });
    server.Start();

    Cli cli;
    // An export with a feed that is not on the web and one listed twice.
    std::string opml = "<opml version=\"1.1\"><body>";
    for (const std::string& url : {server.Url("/a.xml"), server.Url("/broken.xml"),
                                   std::string("ftp://x/feed"), server.Url("/a.xml")})
        opml += "<outline xmlUrl=\"" + url + "\"/>";
    WriteFile(cli.root / "subs.opml", opml + "</body></opml>");
    ExpectSaid(cli.Run({"import", "subs.opml"}), 0,
               "Subscriptions imported: 2 added, 1 already in the list, 1 skipped (not an "
               "http or https address).\n");
    // From standard input, quietly: nothing new, nothing said.
    ExpectSaid(cli.Run({"-q", "import", "-"}, opml + "</body></opml>"), 0, "");
    ExpectSaid(cli.Run({"add", server.Url("/b.xml")}), 0, "");

    // check, not on a terminal: one line per finished feed and download; failures don't stop it.
    Result r = cli.Run({"check"});
    EXPECT_EQ(r.status, 1);
    // Each failure with its reason.
    EXPECT_EQ(Split(r.err), Lines{"Could not open " + server.Url("/broken.xml") +
                                  " (HTTP status 404 Not Found)"});
    EXPECT_EQ(
        Split(r.out),
        (Lines{"New items found: Alpha (" + server.Url("/a.xml") + ")",
               "Error: New Podcast (" + server.Url("/broken.xml") + "): HTTP status 404 Not Found",
               "New items found: Beta (" + server.Url("/b.xml") + ")", "Completed: a1.mp3 (3KB)",
               "Failed: a2.mp3 (HTTP status 500 Internal Server Error)",
               "Completed: b1.mp3 (1.0MB)",
               "Feeds checked: 3 (failed: 1). Files downloaded: 2 (failed: 1)."}));

    // list: name, last check (here D), how the check ended (kept beside the
    // cache: EngineTest.HowTheLastChecksEndedIsKept...) and URL; it writes nothing.
    const std::string settingsBefore = ReadFile(SettingsFilePath(cli.base));
    Lines rows = Split(cli.Run({"list"}).out);
    for (std::string& row : rows)
        row.replace(row.find('\t') + 1, std::string("dd.mm.yyyy hh:mm").size(), "D");
    EXPECT_EQ(rows, (Lines{"Alpha\tD\tNew items found\t" + server.Url("/a.xml"),
                           "New Podcast\tD\tError\t" + server.Url("/broken.xml"),
                           "Beta\tD\tNew items found\t" + server.Url("/b.xml")}));
    EXPECT_EQ(ReadFile(SettingsFilePath(cli.base)), settingsBefore);

    // --quiet leaves out progress and successes, never a failure with its
    // reason: a feed's in its message, a download's as its line.
    ExpectSaid(cli.Run({"--quiet", "check"}), 1,
               r.err + "Failed: a2.mp3 (HTTP status 500 Internal Server Error)\n");

    // The second check, on a terminal, after a remove: what failed is
    // fetched, its progress redrawn in place; the list is aligned there.
    ExpectSaid(cli.Run({"remove", server.Url("/broken.xml")}), 0, "");
    const Result check = cli.OnTerminal({"check"});
    EXPECT_EQ(check.status, 0) << check.err;
    for (const std::string& drawn :
         {"\r\033[KChecking... " + server.Url("/a.xml"),
          std::string("a2.mp3 [####################] 100%  195KB / 195KB"),
          std::string("\r\033[KCompleted: a2.mp3 (195KB)\r\n"),
          std::string("Feeds checked: 2 (failed: 0). Files downloaded: 1 (failed: 0).\r\n")})
        EXPECT_NE(check.out.find(drawn), std::string::npos) << drawn << " in\n" << check.out;
    const Lines aligned = Split(cli.OnTerminal({"list"}).out);
    ASSERT_EQ(aligned.size(), 3u);
    EXPECT_EQ(aligned[0], "Name   Last Checked      Status           URL\r");
    EXPECT_TRUE(aligned[2].starts_with("Beta   ") &&
                aligned[2].ends_with("  No new items     " + server.Url("/b.xml") + "\r"))
        << aligned[2];
}

// What a run says goes to standard output when it succeeds, else to standard
// error; the help is compared as a prefix. The forms an address may take are
// FeedAddress's, pages FeedOfPage's: here one of each, and what "add" says.
TEST(TessarineCli, UsageAddressesAndBadInputInEitherLanguage) {
    LoopbackServer server;
    server.Serve("/feed.xml", MakeFeed("Show", {}), "application/rss+xml");
    server.Serve("/show/",
                 "<html><head><link rel=alternate type=application/rss+xml "
                 "href=/feed.xml?from=page></head></html>",
                 "text/html");
    server.Serve("/about.html", "<html><head><title>About</title></head></html>", "text/html");
    server.Serve("/taken/",
                 "<html><head><link rel=\"alternate\" type=\"application/atom+xml\" "
                 "href=\"/feed.xml\"></head></html>",
                 "text/html");
    server.Start();
    const std::string port = std::to_string(server.Port());
    Cli cli;
    WriteFile(cli.root / "feed.xml", MakeFeed("Not OPML", {}));
    const std::string hint = "Try \"tessarine-cli --help\" for more information.\n";
    const CliCase cases[] = {
        // clang-format off
        {{}, 2, "No command given.\nTry \"tessarine-cli --help\" for more information.\n"},
        {{"--help"}, 0, "Usage: tessarine-cli [--base DIR] [--quiet] COMMAND\n"},
        {{"--version"}, 0, "tessarine-cli 1.0\n"},
        {{"frob"}, 2, "Unbekannter Befehl: frob\nWeitere Informationen mit \"tessarine-cli --help\".\n",
         "de"},
        // A podcast is looked for before the episode store is: even an empty list.
        {{"episodes", "Show"}, 2, "No podcast has this URL or name: Show\n" + hint},
        {{"import", "feed.xml"}, 1, "feed.xml is not an OPML file.\n"},
        {{"import", "missing.opml"}, 1, "Could not read missing.opml.\n"},
        {{"remove", "http://carol:Other@127.0.0.1:1/x.xml"}, 1,
         "Not subscribed: http://carol:***@127.0.0.1:1/x.xml\n"},
        {{"add", "ftp://127.0.0.1/feed.xml"}, 1,
         "Error! This is not the address of a feed on the web (http:// or https://)! "
         "ftp://127.0.0.1/feed.xml\n"},
        {{"add", " feed://127.0.0.1:" + port + "/feed.xml "}, 0, ""},
        // Listed already in another spelling: told before anything is fetched.
        {{"add", "HTTP://127.0.0.1:" + port + "/feed.xml"}, 1,
         "Error! A feed with this url is already in the list! HTTP://127.0.0.1:" + port +
             "/feed.xml\n"},
        // A web page: the first feed it names, unless that one is listed.
        {{"add", server.Url("/show/")}, 0,
         "The web page " + server.Url("/show/") + " names the feed " +
             server.Url("/feed.xml?from=page") + ". Subscribed to that feed.\n"},
        {{"add", server.Url("/taken/")}, 1,
         "Error! A feed with this url is already in the list! " + server.Url("/feed.xml") + "\n"},
        {{"add", server.Url("/about.html")}, 1,
         "Fehler! Die Webseite " + server.Url("/about.html") +
             " nennt keinen Feed. Bitte geben Sie die Adresse des Podcast-Feeds selbst an.\n", "de"},
        // Both subscriptions are named "New Podcast" until they are checked;
        // a name is matched ignoring case, a URL in any of its spellings.
        {{"get", "new podcast"}, 2,
         "Several podcasts are named new podcast; give the URL of the one you mean.\n" + hint},
        {{"set", "http://127.0.0.1:" + port + "/nothing.xml", "keep=3"}, 2,
         "No podcast has this URL or name: http://127.0.0.1:" + port + "/nothing.xml\n" + hint},
        // clang-format on
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.arguments.empty() ? "" : c.arguments.back());
        cli.language = c.language;
        Result r = cli.Run(c.arguments);
        if (c.arguments == Lines{"--help"})
            r.out.resize(c.said.size());
        ExpectSaid(r, c.status, c.said);
    }
    EXPECT_EQ(cli.StoredUrls(),
              (Lines{server.Url("/feed.xml"), server.Url("/feed.xml?from=page")}));
    // Only the address added as a feed was fetched, not the feeds pages name.
    EXPECT_EQ(server.Hits("/feed.xml"), 1);
}

// search asks the Apple directory (or with --index the Podcast Index, with
// the key and secret of the profile or the environment) and prints title,
// author, episodes and feed URL: tab-separated for programs, in columns
// that fit the terminal for a person. It needs no base directory and makes
// none; a failure says why and ends with 1.
TEST(TessarineCli, SearchPrintsWhatTheDirectoryFound) {
    std::mutex mutex; // guards what the Podcast Index's handler records
    std::string key, signature;
    const std::string longTitle = "The Extraordinarily Long Title of a Podcast About Everything "
                                  "Under the Sun";
    const std::map<std::string, std::pair<int, std::string>> apple = {
        {"garden",
         {200, R"({"resultCount": 2, "results": [
            {"collectionName": ")" +
                   longTitle + R"(", "artistName": "Gärtnerei Ölberg",
             "feedUrl": "https://a.example.com/feed.xml", "trackCount": 1204},
            {"collectionName": "Tab\there", "artistName": "Solo", "feedUrl": "http://b.example.org/rss"}]})"}},
        {"zzz", {200, R"({"resultCount": 0, "results": []})"}},
        {"broken", {500, "oops"}},
        {"odd", {200, "<html>busy</html>"}},
    };
    LoopbackServer server; // ends before what its handlers use
    server.Server().Get("/search",
                        [&](const httplib::Request& request, httplib::Response& response) {
                            const auto& [status, body] = apple.at(request.get_param_value("term"));
                            response.status = status;
                            response.set_content(body, "text/javascript");
                        });
    const auto keySeen = [&] {
        std::lock_guard lock(mutex);
        return key;
    };
    server.Server().Get("/api/1.0/search/byterm", [&](const httplib::Request& request,
                                                      httplib::Response& response) {
        std::lock_guard lock(mutex);
        key = request.get_header_value("X-Auth-Key");
        const bool signedRight =
            request.get_header_value("Authorization") ==
            PodcastIndexAuthorization(key, key == "envkey" ? "envsecret" : "profilesecret",
                                      std::stoll(request.get_header_value("X-Auth-Date")));
        response.status = signedRight && key != "wrong" ? 200 : 401;
        response.set_content(signedRight ? R"({"status": "true", "feeds": [{"title": "Indexed",
            "url": "https://i.example.com/f", "author": "Ix", "episodeCount": 5}]})"
                                         : R"({"status": "false", "description": "bad"})",
                             "application/json");
    });
    server.Start();
    LoopbackServer gone;
    gone.Start();
    const std::string goneUrl = gone.Url("");
    gone.Stop();

    Cli cli;
    // A first start: no base directory is remembered, none is made.
    fs::remove(cli.root.Path() / "config/Orvendale/Tessarine.conf");
    fs::remove(cli.base);
    cli.environment = {"TESSARINE_SEARCH_URL=" + server.Url(""),
                       "TESSARINE_PODCASTINDEX_URL=" + server.Url("/")};
    ExpectSaid(cli.Run({"search", "garden"}), 0,
               longTitle + "\tGärtnerei Ölberg\t1204\thttps://a.example.com/feed.xml\n"
                           "Tab here\tSolo\t\thttp://b.example.org/rss\n");
    EXPECT_FALSE(fs::exists(cli.root.Path() / "Podcasts"));
    EXPECT_FALSE(fs::exists(cli.base));

    // On a terminal of 100 columns: the URLs whole, the title cut so that the
    // longest line takes all 100.
    EXPECT_EQ(cli.OnTerminal({"search", "garden"}).out,
              "Title                                     Author            Episodes  URL\r\n"
              "The Extraordinarily Long Title of a Pod…  Gärtnerei Ölberg      1204  "
              "https://a.example.com/feed.xml\r\n"
              "Tab here                                  Solo                        "
              "http://b.example.org/rss\r\n");

    const CliCase cases[] = {
        // clang-format off
        // Nothing found is an answer: told, but no failure (and --quiet keeps it to itself).
        {{"search", "zzz"}, 0, "Apple Podcasts found no podcast for \"zzz\".\n"},
        {{"-q", "search", "zzz"}, 0, ""},
        {{"search", "broken"}, 1,
         "Apple Podcasts refused the search: HTTP status 500 Internal Server Error\n"},
        {{"search", "odd"}, 1, "Apple Podcasts sent an answer that is no list of podcasts.\n"},
        {{"search"}, 2, "search needs a search term.\nTry \"tessarine-cli --help\" for more information.\n"},
        {{"search", "--index", "garden"}, 2,
         "The Podcast Index needs a key and a secret: enter them in Find Podcasts, or set "
         "TESSARINE_PODCASTINDEX_KEY and TESSARINE_PODCASTINDEX_SECRET.\n"},
        // clang-format on
    };
    // None of them prints a result: what they say goes to standard error.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.arguments.back());
        const Result r = cli.Run(c.arguments);
        EXPECT_EQ(r.status, c.status);
        EXPECT_EQ(r.err, c.said);
        EXPECT_EQ(r.out, "");
    }

    // The key and secret entered in the window, or the environment's.
    WriteFile(cli.root.Path() / "config/Orvendale/Tessarine.conf",
              "[Search]\nPodcastIndexKey=profilekey\nPodcastIndexSecret=profilesecret\n");
    ExpectSaid(cli.Run({"search", "--index", "garden"}), 0,
               "Indexed\tIx\t5\thttps://i.example.com/f\n");
    EXPECT_EQ(keySeen(), "profilekey");
    cli.environment.push_back("TESSARINE_PODCASTINDEX_KEY=envkey");
    cli.environment.push_back("TESSARINE_PODCASTINDEX_SECRET=envsecret");
    ExpectSaid(cli.Run({"search", "--index", "garden"}), 0,
               "Indexed\tIx\t5\thttps://i.example.com/f\n");
    EXPECT_EQ(keySeen(), "envkey");
    cli.environment.back() = "TESSARINE_PODCASTINDEX_SECRET=wrong";
    ExpectSaid(cli.Run({"search", "--index", "garden"}), 1,
               "Podcast Index did not accept the key and secret: HTTP status 401 Unauthorized\n");

    cli.environment = {"TESSARINE_SEARCH_URL=" + goneUrl};
    ExpectSaid(cli.Run({"search", "garden"}), 1,
               "Could not reach Apple Podcasts: Connection refused\n");
}

// get prints the options for a program (key, value, "inherited" or nothing, tab-separated)
// and for a person ("keep=5 (inherited)"); set changes all or nothing.
TEST(TessarineCli, OptionsOfAPodcastAndTheDefault) {
    Cli cli;
    const std::string url = "http://127.0.0.1:1/news.xml";
    ASSERT_EQ(cli.Run({"add", url}).status, 0);
    ExpectSaid(cli.Run({"get", "--default"}), 0,
               "paused\tno\tinherited\nrefetch-deleted\tyes\tinherited\n"
               "on-subscribe\tall\tinherited\nkeep\tall\tinherited\n"
               "keep-days\tall\tinherited\nnames\turl\tinherited\n");
    ExpectSaid(cli.Run({"set", "--default", "keep=5", "refetch-deleted=No"}), 0, "");
    ExpectSaid(cli.Run({"set", "new podcast", "keep=3", "paused=yes", "names={date} {title}{ext}"}),
               0, "");
    const std::string own = "paused\tyes\t\nrefetch-deleted\tno\tinherited\n"
                            "on-subscribe\tall\tinherited\nkeep\t3\t\n"
                            "keep-days\tall\tinherited\nnames\t{date} {title}{ext}\t\n";
    ExpectSaid(cli.Run({"get", url}), 0, own);
    const std::string hint = "Try \"tessarine-cli --help\" for more information.\n";
    const struct {
        Lines arguments;
        std::string said;
    } refused[] = {
        {{"set", url, "keep=2", "frob=1"}, "Unknown key: frob\n"},
        {{"set", url, "keep-days=2", "keep=lots"}, "Not a value this key takes: keep=lots\n"},
        {{"set", "--default", "keep=inherit"}, "Not a value this key takes: keep=inherit\n"},
        {{"again", url, "Episode 9"},
         "New Podcast has no episode with this title, file name or guid: Episode 9\n"},
    };
    for (const auto& c : refused) {
        SCOPED_TRACE(c.arguments.back());
        ExpectSaid(cli.Run(c.arguments), 2, c.said + hint);
    }
    ExpectSaid(cli.Run({"get", url}), 0, own);

    ExpectSaid(cli.Run({"set", url, "keep=inherit"}), 0, "");
    EXPECT_EQ(Split(cli.OnTerminal({"get", "New Podcast"}).out),
              (Lines{"paused=yes\r", "refetch-deleted=no (inherited)\r",
                     "on-subscribe=all (inherited)\r", "keep=5 (inherited)\r",
                     "keep-days=all (inherited)\r", "names={date} {title}{ext}\r"}));
    ExpectSaid(cli.Run({"episodes", url}), 0, "");
    ExpectSaid(cli.Run({"cleanup", "--dry-run"}), 0,
               "Files that would be removed: 0. Nothing was deleted (--dry-run).\n");
}

TEST(TessarineCli, SecondProgramOnTheBaseDirectoryEndsWithThree) {
    LoopbackServer server;
    Signal release;
    server.Serve("/f.xml", MakeFeed("F", {{server.Url("/slow.mp3")}}), "application/rss+xml");
    server.Server().Get("/slow.mp3", [&](const httplib::Request&, httplib::Response& response) {
        release.Wait();
        response.set_content("slow", "audio/mpeg");
    });
    server.Start();
    Cli cli;
    ASSERT_EQ(cli.Run({"add", server.Url("/f.xml")}).status, 0);
    const int looked = server.Hits("/f.xml"); // "add" looks at the address once
    const pid_t first = cli.Start({"check"}, "first");
    server.AwaitRequests([&] { return server.Hits("/f.xml") > looked; });

    ExpectSaid(cli.Finish(cli.Start({"check"}, "second"), "second"), 3,
               "The base directory " + cli.base + " is in use by another Tessarine.\n");
    // The episode library is used under the lock, also only to read it.
    for (const Lines& command : {Lines{"episodes", "F"}, Lines{"get", "--default"},
                                 Lines{"set", "F", "keep=1"}, Lines{"cleanup", "--dry-run"}})
        ExpectSaid(cli.Run(command), 3,
                   "The base directory " + cli.base + " is in use by another Tessarine.\n");
    EXPECT_EQ(cli.Run({"list"}).status, 0); // reading the settings needs no lock
    release.Set();
    EXPECT_EQ(cli.Finish(first, "first").status, 0);
}

// A profile that is no regular file of a profile's size is not read (Qt
// would wait on a FIFO for ever, or read 3 GiB): the default base directory
// is used and the profile is left as it is.
TEST(TessarineCli, AProfileThatIsNoFileOfOursIsNeitherReadNorReplaced) {
    for (const SpecialFile kind : {SpecialFile::Fifo, SpecialFile::Folder, SpecialFile::Sparse}) {
        SCOPED_TRACE(NameOf(kind));
        Cli cli;
        ASSERT_EQ(cli.Run({"add", "http://127.0.0.1:9/feed.xml"}).status, 0);
        const fs::path profile = cli.root.Path() / "config/Orvendale/Tessarine.conf";
        MakeSpecialFile(kind, profile, cli.root.Path() / "outside");
        ExpectSaid(cli.Run({"list"}), 0, "");
        EXPECT_TRUE(fs::is_directory(cli.root.Path() / "Podcasts"));
        EXPECT_TRUE(SpecialFileIntact(kind, profile, cli.root.Path() / "outside"));
    }
}

// The export goes into a FIFO or a device as a shell's redirection would
// write it, never replacing it; a write that fails is reported with status 1.
TEST(TessarineCli, ExportWritesIntoSpecialFilesAndReportsFailedWrites) {
    Cli cli;
    ASSERT_EQ(cli.Run({"add", "http://127.0.0.1:9/feed.xml"}).status, 0);
    const Result shown = cli.Run({"export", "-"});
    ASSERT_EQ(shown.status, 0);
    // A reader waits on the FIFO; the list is smaller than its buffer.
    const std::string fifo = cli.root / "list.opml";
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    const int reader = ::open(fifo.c_str(), O_RDONLY | O_NONBLOCK);
    ExpectSaid(cli.Run({"export", fifo}), 0, "");
    std::string received(65536, '\0');
    received.resize(static_cast<size_t>(
        std::max<ssize_t>(::read(reader, received.data(), received.size()), 0)));
    ::close(reader);
    EXPECT_EQ(fs::symlink_status(fifo).type(), fs::file_type::fifo);
    EXPECT_NE(received.find("http://127.0.0.1:9/feed.xml"), std::string::npos);
    EXPECT_EQ(received.size(), shown.out.size());

    // Standard output full or closed; a file that cannot be made.
    for (const char* output : {"/dev/full", ""})
        if (*output == '\0' || fs::is_character_file(output))
            ExpectSaid(cli.Finish(cli.Start({"export", "-"}, "out", "", output), "out"), 1,
                       "Could not write to the standard output.\n");
    const std::string nowhere = cli.root / "no/such/folder/x.opml";
    ExpectSaid(cli.Run({"export", nowhere}), 1, "Error creating file " + nowhere + "\n");
    // Only root may replace a device node: only there does this prove anything.
    if (::geteuid() != 0 || !fs::is_character_file("/dev/full"))
        GTEST_SKIP() << "export onto /dev/full needs root and /dev/full";
    ExpectSaid(cli.Run({"export", "/dev/full"}), 1, "Error creating file /dev/full\n");
    EXPECT_TRUE(fs::is_character_file("/dev/full"));
}

TEST(TessarineCli, LinksNoGuiLibrary) {
    std::FILE* pipe = popen(("ldd '" + std::string(TESSARINE_CLI_BINARY) + "'").c_str(), "r");
    ASSERT_NE(pipe, nullptr);
    std::string libraries;
    char buffer[4096];
    for (size_t n; (n = std::fread(buffer, 1, sizeof buffer, pipe)) > 0;)
        libraries.append(buffer, n);
    EXPECT_EQ(pclose(pipe), 0);
    EXPECT_NE(libraries.find("libQt6Core"), std::string::npos) << libraries;
    for (const char* gui :
         {"libQt6Gui", "libQt6Widgets", "libX11", "libxcb", "libGL", "libwayland"})
        EXPECT_EQ(libraries.find(gui), std::string::npos) << gui << " in\n" << libraries;
}

// ---- Nothing silent ----

// A damaged settings file (cut short) is told by every command that loads
// it; a check (as list and export) fails, an add goes on and replaces it.
// (Keeping its bytes: SettingsFile.UnreadableFileIsKeptBesideItselfWithItsMode;
// told at every run until a good file is there: Program.AStartTellsWhatItCannotDoAndFails.)
TEST(TessarineCliMessages, ADamagedSettingsFileIsToldUntilASaveReplacesIt) {
    Cli cli;
    const std::string settings = SettingsFilePath(cli.base);
    for (const char* url : {"http://127.0.0.1:1/a.xml", "http://127.0.0.1:1/b.xml"})
        ASSERT_EQ(cli.Run({"add", url}).status, 0);
    WriteFile(settings, ReadFile(settings).substr(0, fs::file_size(settings) - 40));
    const std::string told = "The settings file could not be read. Its contents were kept in " +
                             settings + ".unreadable-";
    const Result check = cli.Run({"check"});
    EXPECT_EQ(check.status, 1);
    EXPECT_EQ(check.out, "");
    EXPECT_TRUE(check.err.starts_with(told) && Split(check.err).size() == 1) << check.err;
    const Result add = cli.Run({"add", "http://127.0.0.1:1/c.xml"});
    EXPECT_EQ(add.status, 0);
    EXPECT_TRUE(add.err.starts_with(told) &&
                add.err.ends_with(". Tessarine starts with an empty list.\n"))
        << add.err;
    EXPECT_EQ(cli.StoredUrls(), Lines{"http://127.0.0.1:1/c.xml"});
    // The episode library's commands stop as check does: the podcast named
    // is not unknown, the list is.
    WriteFile(settings, ReadFile(settings).substr(0, fs::file_size(settings) - 40));
    const Result episodes = cli.Run({"episodes", "http://127.0.0.1:1/c.xml"});
    EXPECT_EQ(episodes.status, 1);
    EXPECT_TRUE(episodes.err.starts_with(told) && Split(episodes.err).size() == 1) << episodes.err;
}

// Without the base directory's lock (a read-only folder) there is no episode
// store: the episode library's commands say so and fail, also before
// anything changed; list still shows the subscriptions.
TEST(TessarineCliMessages, WithoutTheLockTheEpisodeLibraryIsToldUnusable) {
    if (::geteuid() == 0)
        GTEST_SKIP() << "root writes into a read-only folder";
    Cli cli;
    ASSERT_EQ(cli.Run({"add", "http://127.0.0.1:1/a.xml"}).status, 0);
    // A lock file left in place could still be locked: none may be there.
    fs::remove(cli.base + ".tessarine.lock");
    fs::permissions(cli.base, fs::perms(0555));
    struct Writable {
        std::string folder;
        ~Writable() { fs::permissions(folder, fs::perms(0755)); }
    } writable{cli.base};
    const std::string told = "The episode library cannot be used: the base directory " + cli.base +
                             " cannot be locked (is it read-only?).\n";
    for (const Lines& command :
         {Lines{"episodes", "New Podcast"}, Lines{"get", "--default"},
          Lines{"set", "New Podcast", "keep=2"}, Lines{"again", "New Podcast", "Episode 1"},
          Lines{"cleanup", "--dry-run"}})
        ExpectSaid(cli.Run(command), 1, told);
    EXPECT_EQ(cli.Run({"list"}).status, 0);
}

// A settings file that cannot be written during a check (here: its name
// taken by a folder while the feeds are fetched, which fails for root too)
// is told once with the reason, however many saves failed, and the check
// fails; adding fails the same way.
TEST(TessarineCliMessages, ASettingsSaveThatFailsDuringACheckIsToldOnce) {
    Cli cli;
    const std::string settings = SettingsFilePath(cli.base);
    LoopbackServer server;
    std::atomic<bool> checking{false}; // "add" looks at the address too
    server.Server().Get("/.*", [&](const httplib::Request& request, httplib::Response& response) {
        std::error_code error;
        if (checking && request.path == "/a.xml") {
            fs::remove(settings, error);
            fs::create_directories(settings + "/taken", error);
        }
        response.set_content(MakeFeed("Feed " + request.path, {}), "text/xml");
    });
    server.Start();
    for (const char* path : {"/a.xml", "/b.xml", "/c.xml"})
        ASSERT_EQ(cli.Run({"add", server.Url(path)}).status, 0);
    checking = true;
    const Result check = cli.Run({"check"});
    EXPECT_EQ(check.status, 1);
    const std::string told = "Error creating file " + settings + ": Is a directory\n";
    EXPECT_NE(check.err.find(told), std::string::npos) << check.err;
    EXPECT_EQ(check.err.find(told), check.err.rfind(told)) << check.err;
    ExpectSaid(cli.Run({"add", server.Url("/d.xml")}), 1, told);
}

// A --base that does not exist: add and import make it (saying so), every
// other command ends with a usage error naming it and makes nothing.
TEST(TessarineCliMessages, AMissingBaseDirectoryIsMadeOnlyBySubscribing) {
    Cli cli;
    const std::string missing = cli.root.Base() + "nowhere/";
    for (const Lines& command : {Lines{"check"}, Lines{"list"}, Lines{"episodes", "A"}}) {
        SCOPED_TRACE(command[0]);
        Lines arguments = {"--base", "nowhere"};
        arguments.insert(arguments.end(), command.begin(), command.end());
        ExpectSaid(cli.Run(arguments), 2, "The base directory " + missing + " does not exist.\n");
        EXPECT_FALSE(fs::exists(missing));
    }
    ExpectSaid(cli.Run({"--base", "new/pods", "add", "http://127.0.0.1:1/a.xml"}), 0,
               "Created the base directory " + cli.root.Base() + "new/pods/.\n");
    EXPECT_TRUE(fs::exists(SettingsFilePath(cli.root.Base() + "new/pods/")));
    cli.language = "de";
    WriteFile(cli.root / "subs.opml",
              "<opml version=\"2.0\"><body><outline xmlUrl=\"http://127.0.0.1:1/b.xml\"/>"
              "</body></opml>");
    const Result imported = cli.Run({"--base", "neu", "import", "subs.opml"});
    EXPECT_EQ(imported.status, 0) << imported.err;
    EXPECT_EQ(Split(imported.out)[0],
              "Das Basisverzeichnis " + cli.root.Base() + "neu/ wurde angelegt.");
    // Where no folder can be made (a file has the name), the reason is told.
    WriteFile(cli.root / "file", "");
    const Result refused = cli.Run({"--base", "file/pods", "add", "http://127.0.0.1:1/a.xml"});
    EXPECT_EQ(refused.status, 1);
    EXPECT_TRUE(refused.err.starts_with("Das Basisverzeichnis " + cli.root.Base() +
                                        "file/pods/ konnte nicht angelegt werden ("))
        << refused.err;
}

// A podcast never checked has no date: "never" for a person, an empty field
// for a program.
TEST(TessarineCliMessages, APodcastNeverCheckedWasCheckedNever) {
    Cli cli;
    const std::string url = "http://127.0.0.1:1/a.xml";
    WriteFile(SettingsFilePath(cli.base), "<TessarineSettings><feed url=\"" + url +
                                              "\">New Podcast</feed></TessarineSettings>");
    EXPECT_EQ(cli.Run({"list"}).out, "New Podcast\t\t\t" + url + "\n");
    EXPECT_EQ(Split(cli.OnTerminal({"list"}).out)[1],
              "New Podcast  never" + std::string(17, ' ') + url + "\r");
}

// ---- Passwords in feed addresses ----

TEST(TessarineCliPasswords, APasswordIsNeverShownAndTheCacheIsPrivate) {
    Cli cli;
    LoopbackServer server;
    server.ServeResource("/feed.xml", {.body = MakeFeed("Locked", {}), .contentType = "text/xml"});
    server.Serve("/ep.mp3", "episode");
    server.Start();
    const std::string at = "@127.0.0.1:" + std::to_string(server.Port());
    const std::string good = "http://alice:S3cret" + at + "/feed.xml";
    const std::string gone = "http://bob:Hidden%40pw" + at + "/gone.xml";
    for (const std::string& url : {good, gone})
        ASSERT_EQ(cli.Run({"add", url}).status, 0);

    const fs::path cache = cli.root.Path() / ".cache/tessarine";
    for (int round = 0; round < 2; ++round) {
        const Result check = cli.Run({"check"});
        const Result list = cli.Run({"list"});
        for (const Result* run : {&check, &list})
            for (const char* secret : {"S3cret", "Hidden"})
                EXPECT_EQ((run->out + run->err).find(secret), std::string::npos) << run->err;
        EXPECT_NE(list.out.find("http://alice:***" + at + "/feed.xml"), std::string::npos);
        EXPECT_NE(check.err.find("Could not open http://bob:***" + at + "/gone.xml"),
                  std::string::npos)
            << check.err;

        // The cache names the addresses: its folders and files are the user's
        // alone; made readable by an older version, they are tightened when
        // next written (here after a new episode).
        std::vector<fs::path> entries{cache};
        for (auto& entry : fs::recursive_directory_iterator(cache))
            entries.push_back(entry.path());
        EXPECT_GE(entries.size(), 3u); // the feed's entry, in its folder
        for (const fs::path& entry : entries) {
            const bool folder = fs::is_directory(entry);
            EXPECT_EQ(fs::status(entry).permissions() & fs::perms::all,
                      folder ? fs::perms::owner_all
                             : fs::perms::owner_read | fs::perms::owner_write)
                << entry;
            if (entry != cache)
                fs::permissions(entry, folder ? fs::perms(0755) : fs::perms(0644));
        }
        server.ServeResource("/feed.xml", {.body = MakeFeed("Locked", {{server.Url("/ep.mp3")}}),
                                           .contentType = "text/xml"});
    }
    // The settings file keeps the whole address: it is what is fetched.
    EXPECT_EQ(cli.StoredUrls(), (Lines{good, gone}));
}

// ---- The episode store ----

// A check killed at any moment (while the walk records the feeds, in a
// download, between downloads, in the clean-up) leaves an episode store that
// opens and calls no episode downloaded whose file is missing or not whole,
// and no lock behind. Each round waits for another point of the cycle; a
// cycle that ends before it gets there is checked all the same.
TEST(TessarineCliStore, KillsDuringCyclesLeaveAStoreThatOpensAndNeverLies) {
    LoopbackServer server;
    std::map<std::string, std::string> bodies; // by file name, 24 KiB each
    const auto episode = [&](char podcast, int n) {
        const std::string name = podcast + std::to_string(n) + ".mp3";
        std::string& body = bodies[name];
        while (body.size() < 24 * 1024)
            body += name + ' ';
        body.resize(24 * 1024);
        // Sent slowly enough that every transfer can be killed in.
        server.ServeResource("/" + name,
                             {.body = body, .trickleBytes = 4096, .trickleEveryMs = 10});
        return TestItem{.enclosureUrl = server.Url("/" + name),
                        .title = name,
                        .pubDate = std::to_string(n) + " Jan 2009 10:00:00 +0000"};
    };
    std::vector<TestItem> alpha, beta, gamma;
    for (int n = 1; n <= 28; ++n) {
        gamma.push_back(episode('g', n));
        if (n <= 8) {
            alpha.push_back(episode('a', n));
            beta.push_back(episode('b', n));
        }
    }
    // Gamma keeps its newest three and has a new episode every round: every
    // cycle that gets to its end cleans up.
    const auto serveGamma = [&](int items) {
        server.ServeResource("/g.xml",
                             {.body = MakeFeed("Gamma", {gamma.begin(), gamma.begin() + items}),
                              .contentType = "application/rss+xml"});
    };
    server.Serve("/a.xml", MakeFeed("Alpha", alpha), "application/rss+xml");
    server.Serve("/b.xml", MakeFeed("Beta", beta), "application/rss+xml");
    serveGamma(8);
    server.Start();
    Cli cli;
    for (const char* feed : {"/a.xml", "/b.xml", "/g.xml"})
        ASSERT_EQ(cli.Run({"add", server.Url(feed)}).status, 0);
    ASSERT_EQ(cli.Run({"set", server.Url("/g.xml"), "keep=3"}).status, 0);

    const std::string store = cli.base + "Tessarine Episodes.db";
    const std::string settings = SettingsFilePath(cli.base);
    // The names in a podcast's folder that end with `suffix` (beside the
    // episodes: the feed's archive, partial files).
    const auto names = [&](const std::string& folder, const char* suffix = ".mp3") {
        std::set<std::string> found;
        std::error_code error;
        for (fs::directory_iterator it(cli.base + folder, error), end; !error && it != end;
             it.increment(error))
            if (const std::string name = it->path().filename(); name.ends_with(suffix))
                found.insert(name);
        return found;
    };
    const auto enclosuresAsked = [&] {
        int hits = 0;
        for (const auto& [name, body] : bodies)
            hits += server.Hits("/" + name);
        return hits;
    };
    std::set<std::string> deletedHere; // by this test, perhaps unseen by the store yet
    size_t downloaded = 0;
    const auto expectConsistent = [&] {
        BaseDirectoryLock lock(cli.base); // the killed program's went with it
        EXPECT_TRUE(lock.Held());
        EpisodeStore episodes;
        ASSERT_EQ(episodes.OpenFile(store), EpisodeStore::OpenResult::Opened)
            << episodes.Error().message;
        Statement rows(episodes.Db(), "SELECT file, state FROM episode");
        for (downloaded = 0; rows.Step();) {
            const std::string file = rows.Text(0), state = rows.Text(1);
            if (state == "downloaded" && !fs::exists(cli.base + file)) {
                EXPECT_TRUE(deletedHere.contains(file)) << file << " is downloaded but missing";
                continue;
            }
            deletedHere.erase(file);
            if (state != "downloaded")
                continue;
            ++downloaded;
            const std::string there = ReadFile(cli.base + file);
            EXPECT_TRUE(there == bodies[fs::path(file).filename()])
                << file << " is downloaded but has " << there.size() << " bytes";
        }
        EXPECT_FALSE(rows.Error()) << rows.Error().message;
        // A file under its own name is whole, whatever the store says.
        for (const std::string folder : {"Alpha/", "Beta/", "Gamma/"})
            for (const std::string& name : names(folder))
                EXPECT_TRUE(ReadFile(cli.base + folder + name) == bodies[name]) << folder + name;
    };

    for (int round = 0; round < 20; ++round) {
        SCOPED_TRACE("round " + std::to_string(round));
        serveGamma(8 + round);
        const int asked = enclosuresAsked();
        std::error_code error;
        const fs::file_time_type saved = fs::last_write_time(settings, error);
        size_t gammaFiles = names("Gamma").size();
        FolderWatch watch(cli.base);
        const pid_t pid = cli.Start({"check"}, "check");
        const auto reached = [&] {
            switch (round % 6) {
            case 0: // in the check's first transaction on the store
                return fs::exists(store + "-journal");
            case 1: // the walk recorded a feed: the settings are saved after it
                return fs::last_write_time(settings, error) != saved;
            case 2: // in a download: its partial file holds some of it
                for (const std::string folder : {"Alpha/", "Beta/", "Gamma/"})
                    for (const std::string& name : names(folder, ".tessarine-part"))
                        if (fs::file_size(cli.base + folder + name, error) > 0 && !error)
                            return true;
                return false;
            case 3: // between downloads: one or more done, the next one asked for
                return enclosuresAsked() >= asked + 2 + round / 6;
            case 4: // the last download is done: the clean-up comes next
                return fs::exists(cli.base + "Gamma/g" + std::to_string(8 + round) + ".mp3");
            default: { // in the clean-up: Gamma's folder lost a file
                const size_t now = names("Gamma").size();
                gammaFiles = std::max(gammaFiles, now);
                return now < gammaFiles;
            }
            }
        };
        // Looked at after each change of a file (an enclosure asked for is
        // followed by its partial file) and when the check ends by itself.
        siginfo_t ended{}; // the check ended by itself (still to be reaped)
        const int exited = static_cast<int>(::syscall(SYS_pidfd_open, pid, 0));
        EXPECT_TRUE(watch.Until(
            [&] {
                return reached() || (waitid(P_PID, static_cast<id_t>(pid), &ended,
                                            WEXITED | WNOHANG | WNOWAIT) == 0 &&
                                     ended.si_pid == pid);
            },
            std::chrono::minutes(1), exited));
        ::close(exited);
        ::kill(pid, SIGKILL);
        EXPECT_EQ(waitpid(pid, nullptr, 0), pid);
        expectConsistent();
        // Two files go: the next check fetches them again.
        for (const std::string podcast : {"Alpha/a", "Beta/b"}) {
            const std::string file = podcast + std::to_string(round % 8 + 1) + ".mp3";
            if (fs::remove(cli.base + file, error))
                deletedHere.insert(file);
        }
    }

    // A check that runs to its end makes good every round's losses.
    const Result whole = cli.Run({"check"});
    EXPECT_EQ(whole.status, 0) << whole.err;
    deletedHere.clear();
    expectConsistent();
    EXPECT_EQ(downloaded, 8u + 8u + 3u);
    EXPECT_EQ(names("Alpha").size() + names("Beta").size(), 16u);
    EXPECT_EQ(names("Gamma"), (std::set<std::string>{"g25.mp3", "g26.mp3", "g27.mp3"}));
}
