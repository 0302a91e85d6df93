// The board as its clients see it: the real server on 127.0.0.1, on a SQLite
// file and on a PostgreSQL of the test's own, sent real recordings, good and
// bad, and killed in the middle of its work.
#include <gtest/gtest.h>
#include <sqlite3.h>

#include <atomic>
#include <map>
#include <mutex>
#include <regex>
#include <set>

#include "board/board_server.h"
#include "support/postgres_cluster.h"
#include "support/scratch_dir.h"

namespace rotorflug::testing {
namespace {

namespace fs = std::filesystem;

// A std::string rather than a bare literal, so that the paths below can be joined to it with +.
const std::string kGolden = ROTORFLUG_GOLDEN_DIR;

// The lost game of the golden references: 9 points, "JürgenÖÄß" at place 4.
std::string LostGame() {
  // A file that cannot be opened reads as an empty string, so a wrong golden directory shows up as
  // submissions refused with 400, not as an error here.
  return ReadText(kGolden + "/mouse_schwer/recording.rec");
}

// The same game with other letters typed into the table: another game, as valid.
std::string LostGameNamed(int n) {
  // The two letters count in base 26, low digit first: 7 gives "H" and "A", 40 gives "O" and "B".
  // Numbers from 0 to 675 therefore give different games, and 676 starts over. The second letter
  // is never "ü", so none of them is LostGame() itself.
  const std::string first(1, static_cast<char>('A' + n % 26));
  const std::string second(1, static_cast<char>('A' + n / 26 % 26));
  // The newlines on both sides tie each pattern to a whole line of the script. If a line is not
  // found, regex_replace returns the text unchanged and says nothing, and the board would then
  // answer games meant to differ as duplicates.
  std::string game = std::regex_replace(LostGame(), std::regex("\n38500ms key J\n"),
                                        "\n38500ms key " + first + "\n");
  return std::regex_replace(game, std::regex("\n38600ms key ü\n"),
                            "\n38600ms key " + second + "\n");
}

// The autopilot's game, recorded now: it wins all six levels.
const std::string& AutopilotGame() {
  // Played once per process, at the first call, and shared by the SQLite and PostgreSQL runs of
  // the tests, since flying six levels is the costly part.
  static const std::string recording = [] {
    ScratchDir dir("board_autopilot");
    for (int level = 1; level <= 6; ++level) {
      const std::string name = "lev" + std::to_string(level) + ".lev";
      fs::copy_file(BinDir() + "/" + name, dir.path() / name);
    }
    const fs::path file = dir.path() / "autopilot.rec";
    // The exit code is not looked at: a run that failed leaves an empty or partial recording,
    // which the caller notices when the board does not answer 201.
    RunBuilt("rotorflug", {"--headless", "--autopilot", "--record", file.string(), "--data-dir",
                           dir.path().string()});
    return ReadText(file);
  }();
  return recording;
}

// Where a test's board keeps its runs: a SQLite file, or a PostgreSQL cluster.
class Backend {
 public:
  explicit Backend(bool postgres) : postgres_(postgres), dir_("board") {}

  // Fills `why` only when it returns false. SQLite has nothing to start here, because the server
  // is just given a directory. For PostgreSQL the reason comes from Available() when it cannot be
  // run at all, and from the cluster when starting it failed.
  bool Start(std::string& why) {
    if (!postgres_) return true;
    if (!PostgresCluster::Available(why)) return false;
    if (!cluster_.Start()) {
      why = cluster_.error();
      return false;
    }
    return true;
  }
  std::vector<std::string> Args() const {
    if (postgres_) return {"--database", cluster_.url()};
    return {"--data", dir_.path().string()};
  }
  // The digests stored more than once, and how many runs there are.
  std::pair<int, int> DuplicatesAndRuns() {
    // The inner query yields one row for each digest held more than once, so the first number
    // counts digests, not surplus rows: runs a, a, a, b give 1 and 4. The alias d is needed
    // because older PostgreSQL releases insist on a name for a subquery in FROM.
    const std::string sql =
        "SELECT (SELECT COUNT(*) FROM (SELECT sha256 FROM runs GROUP BY sha256 HAVING COUNT(*) > "
        "1) d), (SELECT COUNT(*) FROM runs)";
    if (postgres_) {
      std::string out;
      if (!cluster_.Psql(sql, out)) return {-1, -1};
      int dup = -1, runs = -1;
      // Expects one row with a bar between the columns, such as "0|12". Text of another form
      // leaves the -1 in place, which fails the test's check for 0 duplicates.
      std::sscanf(out.c_str(), "%d|%d", &dup, &runs);
      return {dup, runs};
    }
    sqlite3* db = nullptr;
    std::pair<int, int> result{-1, -1};
    const std::string path = (dir_.path() / "board.sqlite").string();
    // Opened read-only, so a missing database is an error that returns -1, -1 and not a new, empty
    // file.
    if (sqlite3_open_v2(path.c_str(), &db, SQLITE_OPEN_READONLY, nullptr) == SQLITE_OK) {
      sqlite3_stmt* st = nullptr;
      if (sqlite3_prepare_v2(db, sql.c_str(), -1, &st, nullptr) == SQLITE_OK &&
          sqlite3_step(st) == SQLITE_ROW) {
        result = {sqlite3_column_int(st, 0), sqlite3_column_int(st, 1)};
      }
      sqlite3_finalize(st);
    }
    // Also needed after a failed open, since SQLite usually hands out a handle even then; closing
    // a null one does nothing.
    sqlite3_close(db);
    return result;
  }
  PostgresCluster& cluster() { return cluster_; }

 private:
  bool postgres_;
  ScratchDir dir_;
  PostgresCluster cluster_;
};

// The parameter chooses the store: false is SQLite, true is PostgreSQL. GoogleTest builds a new
// fixture, and with it a new Backend, for each test.
class BoardTest : public ::testing::TestWithParam<bool> {
 protected:
  void SetUp() override {
    std::string why;
    if (!backend_.Start(why)) {
      // On a developer's machine a missing PostgreSQL only skips the test. Under CI it fails, so
      // that half of the suite cannot drop out unnoticed. Either way the test body does not run.
      if (std::getenv("CI")) FAIL() << "no PostgreSQL for the board's tests: " << why;
      GTEST_SKIP() << why;
    }
  }
  std::vector<std::string> Args(std::vector<std::string> more = {}) {
    std::vector<std::string> args = backend_.Args();
    args.insert(args.end(), more.begin(), more.end());
    return args;
  }

  // A member of the fixture, so it outlives the BoardServer that a test body declares: the server
  // is killed before its database goes away.
  Backend backend_{GetParam()};
};

httplib::Result Submit(httplib::Client& client, const std::string& body,
                       const std::string& path = "/api/runs") {
  return client.Post(path, body, "text/plain");
}

TEST_P(BoardTest, WonLostAndDuplicateGamesAreRankedAsTheirReplaysShow) {
  BoardServer server(Args());
  ASSERT_TRUE(server.Start());
  httplib::Client client = server.Client();

  // Claims in the request are not read: the replay says what the game was.
  httplib::Result lost = Submit(client, LostGame(), "/api/runs?score=99999&name=Cheater");
  ASSERT_TRUE(lost);
  ASSERT_EQ(lost->status, 201) << lost->body;
  const nlohmann::json l = Json(lost);
  EXPECT_EQ(l["status"], "verified");
  EXPECT_EQ(l["score"], 9);
  EXPECT_EQ(l["name"], "JürgenÖÄß");
  // Two hex digits for each letter in code page 437: J is 4a, ü 81, Ö 99, Ä 8e and ß e1. Nine
  // letters make 18 digits, while the same name takes 13 bytes in UTF-8.
  EXPECT_EQ(l["nameCp437"], "4a817267656e998ee1");
  EXPECT_EQ(l["won"], false);
  EXPECT_EQ(l["control"], "mouse");
  EXPECT_EQ(l["ranked"], true);

  httplib::Result won = Submit(client, AutopilotGame());
  ASSERT_TRUE(won);
  ASSERT_EQ(won->status, 201) << won->body;
  const nlohmann::json w = Json(won);
  EXPECT_EQ(w["won"], true);
  EXPECT_EQ(w["levelsCompleted"], 6);
  EXPECT_EQ(w["autopilot"], true);
  EXPECT_EQ(w["control"], "joystick");

  // The same game again, with a comment and Windows line ends: the same run.
  std::string again = "# sent twice\r\n" + std::regex_replace(LostGame(), std::regex("\n"), "\r\n");
  httplib::Result duplicate = Submit(client, again);
  ASSERT_TRUE(duplicate);
  EXPECT_EQ(duplicate->status, 200) << duplicate->body;
  EXPECT_EQ(Json(duplicate)["id"], l["id"]);
  EXPECT_EQ(Json(duplicate)["duplicate"], true);

  // Players' games and the autopilot's never share a list.
  const nlohmann::json players = Json(client.Get("/api/board"));
  ASSERT_EQ(players["total"], 1) << players.dump();
  EXPECT_EQ(players["runs"][0]["id"], l["id"]);
  EXPECT_EQ(players["runs"][0]["place"], 1);
  const nlohmann::json autopilot = Json(client.Get("/api/board?autopilot=true"));
  ASSERT_EQ(autopilot["total"], 1);
  EXPECT_EQ(autopilot["runs"][0]["id"], w["id"]);
  // The autopilot flew with the joystick, yet the count is 0: a filter on the control alone still
  // leaves its games out.
  EXPECT_EQ(Json(client.Get("/api/board?control=joystick"))["total"], 0);
  EXPECT_EQ(Json(client.Get("/api/board?control=mouse&offset=1"))["runs"].size(), 0u);

  // The stored file replays as the same game.
  const std::string id = std::to_string(l["id"].get<long long>());
  httplib::Result file = client.Get("/api/runs/" + id + "/recording");
  ASSERT_TRUE(file);
  ASSERT_EQ(file->status, 200);
  ScratchDir dir("board_watch");
  // The temporary stream is closed at the end of this statement, so the program started next reads
  // the complete file.
  std::ofstream(dir.path() / "watch.rec", std::ios::binary) << file->body;
  EXPECT_EQ(RunBuilt("rotorflug", {"--verify", (dir.path() / "watch.rec").string()}), 0);
  EXPECT_EQ(Json(client.Get("/api/runs/" + id))["score"], 9);
  EXPECT_EQ(Json(client.Get("/healthz"))["database"], "reachable");
  // 143 on Linux. Terminate() gives 128 plus the signal for a process the signal ended, and the
  // plain exit code otherwise, so a server that exits with 143 itself passes too. One that hangs
  // for 20 s gives -1.
  EXPECT_EQ(server.Terminate(), 128 + SIGTERM);
}

TEST_P(BoardTest, EveryBadBodyHasItsOwnStatusAndTheServerStaysUp) {
  BoardServer server(Args());
  ASSERT_TRUE(server.Start());
  httplib::Client client = server.Client();
  const std::string game = LostGame();
  // These three variants are cut or edited from the valid game, so each differs from it in one
  // respect. If a marker were missing from the recording, the variant would equal the game, be
  // accepted, and fail its case.
  const std::string withoutEnd = game.substr(0, game.rfind("#: end"));
  const std::string otherEnd = std::regex_replace(game, std::regex("#: end 43512"), "#: end 43000");
  const std::string otherLevel =
      std::regex_replace(game, std::regex("#: level 3 4"), "#: level 3 5");
  // The bytes C0 AF are a two-byte spelling of "/", which UTF-8 forbids. The oversized body starts
  // with the valid game and adds a full 1 MiB, so its length alone is the reason to refuse it.
  struct Case {
    const char* what;
    std::string body;
    int status;
    const char* error;
  } cases[] = {
      {"empty", "", 400, "empty"},
      {"junk", "GIF89a\x01\x02 junk", 415, "not_a_recording"},
      {"a NUL", std::string("100ms click\0", 11), 415, "not_a_recording"},
      {"an overlong UTF-8 form", "100ms type \xC0\xAF\n", 415, "not_a_recording"},
      {"a plain script", "100ms click\n", 415, "not_a_recording"},
      {"cut short", withoutEnd, 422, "cut_short"},
      {"an edited end", otherEnd, 422, "not_verified"},
      {"other levels", otherLevel, 422, "unknown_levels"},
      {"over 1 MiB", game + std::string(1 << 20, '#'), 413, "too_large"},
  };
  // Refused bodies count towards the submission limit too. This test sends eleven in all under the
  // server's default limit, so new cases use up some of that allowance.
  for (const Case& c : cases) {
    httplib::Result r = Submit(client, c.body);
    ASSERT_TRUE(r) << c.what;
    EXPECT_EQ(r->status, c.status) << c.what << ": " << r->body;
    EXPECT_EQ(Json(r)["error"], c.error) << c.what << ": " << r->body;
    EXPECT_FALSE(Json(r)["reason"].get<std::string>().empty()) << c.what;
  }
  // The edited game was replayed, found wanting, and is kept as rejected.
  const nlohmann::json rejected = Json(Submit(client, otherEnd));
  EXPECT_EQ(rejected["duplicate"], true);
  EXPECT_EQ(rejected["status"], "rejected");
  const std::string id = std::to_string(rejected["id"].get<long long>());
  EXPECT_EQ(client.Get("/api/runs/" + id + "/recording")->status, 404);
  EXPECT_EQ(client.Get("/api/runs/12345")->status, 404);
  EXPECT_EQ(client.Get("/api/board?limit=1000")->status, 400);
  EXPECT_EQ(client.Get("/api/board?control=keyboard")->status, 400);
  // The genuine game is still new to the board, although a shortened and two edited forms of it
  // came first.
  EXPECT_EQ(Submit(client, game)->status, 201);
  EXPECT_EQ(Json(client.Get("/api/board"))["total"], 1);
}

TEST_P(BoardTest, AFloodAndASlowClientAreTurnedAwayWhileOthersAreServed) {
  BoardServer server(Args({"--submissions-per-minute", "3", "--body-seconds", "2"}));
  ASSERT_TRUE(server.Start());
  httplib::Client client = server.Client();
  // A body that comes a byte a second: cut off, and nobody else waits for it.
  std::string answer;
  // Written on a bare socket, because the HTTP client would send the whole body at once. The
  // header promises 5000 bytes and at most 30 are sent, so only the server's 2 s limit can bring
  // an answer.
  std::thread slow([&] {
    int fd = socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_port = htons(static_cast<std::uint16_t>(server.port()));
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    if (connect(fd, reinterpret_cast<sockaddr*>(&a), sizeof a) == 0) {
      const std::string head = "POST /api/runs HTTP/1.1\r\nHost: x\r\nContent-Length: 5000\r\n\r\n";
      (void)!write(fd, head.data(), head.size());
      for (int i = 0; i < 30 && answer.empty(); ++i) {
        // MSG_NOSIGNAL turns a connection the server has closed into a failed send; without it
        // SIGPIPE would end the whole test program.
        if (send(fd, "#", 1, MSG_NOSIGNAL) != 1) break;
        pollfd p{fd, POLLIN, 0};
        if (poll(&p, 1, 1000) <= 0) continue;
        char buf[64] = {};
        answer = read(fd, buf, sizeof buf - 1) > 0 ? buf : "closed";
      }
    }
    close(fd);
  });
  for (int i = 0; i < 5; ++i) EXPECT_EQ(client.Get("/healthz")->status, 200);
  // `answer` has no lock, so it may be read only after the join. It stays empty if the connection
  // failed, and the check below then fails.
  slow.join();
  EXPECT_EQ(answer.substr(0, 12), "HTTP/1.1 408") << answer;

  // The slow one counted: two more submissions, and the next is one too many.
  for (int i = 0; i < 2; ++i) EXPECT_NE(Submit(client, "junk\n")->status, 429);
  // A valid game, so that nothing but the limit of 3 can turn it away. All four submissions must
  // fall within one minute, of which the slow one takes about two seconds.
  httplib::Result flooded = Submit(client, LostGame());
  ASSERT_TRUE(flooded);
  EXPECT_EQ(flooded->status, 429);
  EXPECT_EQ(Json(flooded)["error"], "rate_limited");
  EXPECT_FALSE(flooded->get_header_value("Retry-After").empty());
  EXPECT_EQ(client.Get("/api/board")->status, 200);  // reading is not submitting
  EXPECT_EQ(client.Get("/api/board")->status, 200);
}

// Submissions answered as stored survive a SIGKILL in their midst: after the
// restart each is there once, and the ones not yet replayed are replayed.
TEST_P(BoardTest, AKilledServerLosesNoSubmissionItAnsweredAsStored) {
  // Answered at once, before the replay: the hardest case for the store.
  const std::vector<std::string> args = Args({"--answer-seconds", "0", "--workers", "1"});
  // Held by pointer so that a second server can take its place with the same `args`, and so on the
  // same store.
  auto server = std::make_unique<BoardServer>(args);
  ASSERT_TRUE(server->Start());
  std::mutex mutex;
  std::map<long long, int> stored;  // id -> the game's number
  std::atomic<int> next{1};
  std::vector<std::thread> submitters;
  for (int t = 0; t < 4; ++t) {
    submitters.emplace_back([&] {
      httplib::Client client = server->Client();
      // The shared counter hands each number from 1 to 40 to one thread only, so no game is sent
      // twice and a duplicate in the store cannot come from here.
      for (int dx = next++; dx <= 40; dx = next++) {
        httplib::Result r = Submit(client, LostGameNamed(dx));
        if (!r) return;  // the server is gone
        // Only these answers promise that the run is kept. Others, such as 429, are passed over
        // and the thread goes on to its next game.
        if (r->status == 201 || r->status == 202 || r->status == 200) {
          std::lock_guard lock(mutex);
          stored[Json(r)["id"].get<long long>()] = dx;
        }
      }
    });
  }
  // Killed once a few are stored, and while more are sent.
  for (int i = 0; i < 500; ++i) {
    {
      // Waits up to about 5 s for eight stored runs, then kills the server whatever the number;
      // one is enough for the test to go on.
      std::lock_guard lock(mutex);
      if (stored.size() >= 8) break;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  server->Kill();
  // The threads use `server`, so they must have ended before it is replaced. The kill makes their
  // requests fail, which ends them.
  for (std::thread& t : submitters) t.join();
  ASSERT_FALSE(stored.empty());

  server = std::make_unique<BoardServer>(args);
  ASSERT_TRUE(server->Start());
  // A new client is needed, since the restarted server picks a new port.
  httplib::Client client = server->Client();
  for (const auto& [id, dx] : stored) {
    std::string status;
    // Up to 300 waits of 100 ms, about 30 s for each run, as a single worker replays what was left
    // over.
    for (int i = 0; i < 300 && status != "verified"; ++i) {
      status = Json(client.Get("/api/runs/" + std::to_string(id)))["status"];
      if (status != "verified") std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
    EXPECT_EQ(status, "verified") << "run " << id << " (game " << dx << ")";
  }
  server->Kill();
  const auto [duplicates, runs] = backend_.DuplicatesAndRuns();
  EXPECT_EQ(duplicates, 0);
  // There may be more runs than answers: the kill can come after a run was stored but before its
  // answer arrived.
  EXPECT_GE(runs, static_cast<int>(stored.size()));
}

// Exit codes checked here: 0 for a verified game, new or duplicate; 1 when the server refuses it
// or cannot be reached; 2 for an unusable address or file. `out` is emptied at each run, so it
// holds only the latest answer.
TEST(BoardSubmit, TheProgramSendsARecordingAndPrintsWhatTheReplayShowed) {
  ScratchDir dir("board_submit");
  BoardServer server({"--data", dir.path().string()});
  ASSERT_TRUE(server.Start());
  const std::string game = (dir.path() / "game.rec").string();
  const std::string junk = (dir.path() / "junk.rec").string();
  const std::string out = (dir.path() / "out.json").string();
  std::ofstream(game) << LostGame();
  std::ofstream(junk) << "100ms click\n";

  EXPECT_EQ(RunBuilt("rotorflug", {"--submit", server.url() + "/", game}, out), 0);
  const nlohmann::json verified = nlohmann::json::parse(ReadText(out));
  EXPECT_EQ(verified["status"], "verified");
  EXPECT_EQ(verified["score"], 9);
  EXPECT_EQ(RunBuilt("rotorflug", {"--submit", server.url(), game}, out), 0);
  EXPECT_EQ(nlohmann::json::parse(ReadText(out))["duplicate"], true);
  EXPECT_EQ(RunBuilt("rotorflug", {"--submit", server.url(), junk}, out), 1);
  EXPECT_EQ(nlohmann::json::parse(ReadText(out))["error"], "not_a_recording");
  server.Kill();
  EXPECT_EQ(RunBuilt("rotorflug", {"--submit", server.url(), game}, out), 1);
  // The server is dead by now, so a 2 here and below, not the 1 above, shows that address and file
  // are checked before connecting.
  EXPECT_EQ(RunBuilt("rotorflug", {"--submit", "ftp://example.org", game}, out), 2);
  EXPECT_EQ(RunBuilt("rotorflug", {"--submit", server.url(), dir.path().string() + "/none"}, out),
            2);
}

INSTANTIATE_TEST_SUITE_P(Databases, BoardTest, ::testing::Values(false, true),
                         [](const ::testing::TestParamInfo<bool>& p) {
                           // Becomes the end of the test's name, where GoogleTest takes only
                           // letters, digits and underscores.
                           return p.param ? "PostgreSQL" : "SQLite";
                         });

// A PostgreSQL that stops under a running server: 503 meanwhile, and the
// server takes up its work again once the database is back.
TEST(BoardOnPostgreSQL, TheDatabaseRestartingUnderTheServerIsAnswered503Meanwhile) {
  std::string why;
  if (!PostgresCluster::Available(why)) {
    if (std::getenv("CI")) FAIL() << why;
    GTEST_SKIP() << why;
  }
  PostgresCluster cluster;
  ASSERT_TRUE(cluster.Start()) << cluster.error();
  // The server gets this address once, so the cluster must come back at the same one after its
  // restart.
  BoardServer server({"--database", cluster.url()});
  ASSERT_TRUE(server.Start());
  httplib::Client client = server.Client();
  ASSERT_EQ(Submit(client, LostGameNamed(7))->status, 201);

  ASSERT_TRUE(cluster.Stop()) << cluster.error();
  EXPECT_EQ(client.Get("/healthz")->status, 503);
  httplib::Result refused = Submit(client, LostGame());
  ASSERT_TRUE(refused);
  EXPECT_EQ(refused->status, 503);
  EXPECT_EQ(Json(refused)["error"], "database_unavailable");
  EXPECT_EQ(client.Get("/api/board")->status, 503);

  ASSERT_TRUE(cluster.Start()) << cluster.error();
  int health = 0;
  for (int i = 0; i < 100 && health != 200; ++i) {
    health = client.Get("/healthz")->status;
    if (health != 200) std::this_thread::sleep_for(std::chrono::milliseconds(100));
  }
  EXPECT_EQ(health, 200);
  // 201 and not 200: the submission refused during the outage left nothing behind. With game 7
  // from before the stop, which differs in its letters, that makes the 2 below.
  EXPECT_EQ(Submit(client, LostGame())->status, 201);
  EXPECT_EQ(Json(client.Get("/api/board"))["total"], 2);
}

}  // namespace
}  // namespace rotorflug::testing
