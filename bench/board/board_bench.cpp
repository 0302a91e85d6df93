// board_bench: how much rotorflug-board does on this machine, as tables.
//   replay  verified six-level games a second through the board's replay pool
//   read    GET /api/board on a board of 100 000 seeded runs, SQLite and PostgreSQL
//   load    submitters sending distinct games (and some again) for a fixed
//           time, then a check that every accepted one is stored once and verified
// Every loop stops at a count or a time; every server and cluster it starts
// is stopped at its end. scripts/bench-board.sh runs all three.
#include <httplib.h>
#include <limits.h>
#include <sched.h>
#include <unistd.h>

#include <atomic>
#include <cstdio>
#include <iostream>
#include <map>
#include <mutex>
#include <nlohmann/json.hpp>
#include <set>
#include <sstream>
#include <thread>

#include "board/replay_pool.h"
#include "board/submission.h"
#include "board_support.h"
#include "hosts/common/sha256.h"

namespace boardbench {
namespace {

using Clock = std::chrono::steady_clock;

double Since(Clock::time_point start) {
  return std::chrono::duration<double>(Clock::now() - start).count();
}

double Ms(Clock::duration d) {
  return std::chrono::duration<double, std::milli>(d).count();
}

// Anything past 63 characters is cut, not overflowed. A division by zero upstream comes out as
// "inf" or "nan" text, not as an error.
std::string Fixed(double value, int decimals) {
  char text[64];
  std::snprintf(text, sizeof text, "%.*f", decimals, value);
  return text;
}

// Empty items are dropped, so "1,,4" gives "1" and "4", and an empty list gives no items, which
// leaves a table with its header alone. Spaces are kept as part of an item.
std::vector<std::string> Split(const std::string& list) {
  std::vector<std::string> items;
  std::stringstream in(list);
  for (std::string item; std::getline(in, item, ',');) {
    if (!item.empty()) items.push_back(item);
  }
  return items;
}

// Ends with std::endl, not a bare newline, so that each row is flushed and can be seen as soon as
// it is measured, even when the output goes to a pipe.
void Row(const std::vector<std::string>& cells) {
  std::string line = "|";
  for (const std::string& c : cells) line += " " + c + " |";
  std::cout << line << std::endl;
}

void Header(const std::vector<std::string>& cells) {
  Row(cells);
  std::string line = "|";
  for (std::size_t i = 0; i < cells.size(); ++i) line += " --- |";
  std::cout << line << std::endl;
}

// Goes to the error stream, so that standard output holds nothing but the tables.
void Note(const std::string& text) {
  std::cerr << "board_bench: " << text << std::endl;
}

// The defaults of a run, overwritten by Parse. The paths, workers and databases stay empty here,
// because Parse works them out from the program's directory, the mode and the processor count.
struct Options {
  std::string mode;
  fs::path board, game, levels;
  fs::path recordingFile;
  std::string workers;  // replay: a list; load: per server
  std::string databases;
  std::size_t gamesPerWorker = 40;
  // 0 stands for the mode's own default: ReadRates takes 5 s for it and LoadRun 20 s.
  double seconds = 0;  // read: per query; load: of submitting
  std::size_t runs = 100'000;
  int clients = 8;
  int submitters = 8;
  int servers = 1;
  int duplicateEvery = 10;
  int answerSeconds = 10;
  double settleSeconds = 120;
};

// readlink writes no terminating zero, so the string is built from the returned length. When the
// link cannot be read, the current directory is used instead.
fs::path ThisDirectory() {
  char path[PATH_MAX];
  const ssize_t n = readlink("/proc/self/exe", path, sizeof path - 1);
  if (n <= 0) return ".";
  return fs::path(std::string(path, static_cast<std::size_t>(n))).parent_path();
}

// The recording comes back as text, so its file is no longer needed afterwards. A given file is
// used as it is; otherwise the game is run once, with its files under the work directory.
std::string Recording(const Options& o, const TempDir& work) {
  if (!o.recordingFile.empty()) return ReadWholeFile(o.recordingFile);
  return RecordAutopilotGame(o.game, o.levels, work.path());
}

// Pins the calling thread, and so the threads and processes it starts, to
// one processor (the last it may run on) while it lives.
class OneProcessor {
 public:
  OneProcessor() {
    // Process 0 means the calling thread. The mask is saved first because the destructor puts it
    // back, and because the loop may pick only from processors this thread is allowed to use.
    sched_getaffinity(0, sizeof before_, &before_);
    int last = -1;
    for (int cpu = 0; cpu < CPU_SETSIZE; ++cpu) {
      if (CPU_ISSET(cpu, &before_)) last = cpu;
    }
    cpu_set_t one;
    CPU_ZERO(&one);
    CPU_SET(last, &one);
    sched_setaffinity(0, sizeof one, &one);
    cpu_ = last;
  }
  // Restores the mask of the thread that runs the destructor, so the object has to end on the
  // thread that made it. Threads and processes started in between keep the narrow mask they
  // inherited.
  ~OneProcessor() { sched_setaffinity(0, sizeof before_, &before_); }
  OneProcessor(const OneProcessor&) = delete;
  OneProcessor& operator=(const OneProcessor&) = delete;
  int cpu() const { return cpu_; }

 private:
  cpu_set_t before_;
  int cpu_ = -1;
};

// --- replay ---------------------------------------------------------------

int ReplayRates(const Options& o) {
  TempDir work;
  const std::string recording = Recording(o, work);
  Header({"replay workers", "games", "verified", "seconds", "games a second", "s a game a worker"});
  std::uint64_t name = 0;
  for (const std::string& w : Split(o.workers)) {
    const std::size_t workers = std::stoul(w);
    // Declared and set before the pool, because the pool's threads inherit the mask only if it is
    // in place when they start. Being declared first, it also ends after the pool, so the mask is
    // widened only once the pool is gone.
    std::optional<OneProcessor> pinned;
    if (workers == 1) pinned.emplace();
    const std::size_t games = workers * o.gamesPerWorker;
    // The last number, games + workers, is the count of all submissions made to this pool: one
    // warm-up for each worker and then the timed games, which are all handed over at once. With 4
    // workers and 40 games each that is 164.
    board::ReplayPool pool({o.board.string(), workers, std::chrono::seconds(20), games + workers});
    // One game each first, untimed: it starts the worker processes.
    std::vector<std::shared_future<board::Outcome>> warm;
    for (std::size_t i = 0; i < workers; ++i) {
      warm.push_back(*pool.Submit(WithName(recording, name++), nullptr));
    }
    for (auto& f : warm) f.wait();
    // The renamed games are built before the clock starts, since WithName runs a regular
    // expression over each line and would otherwise be timed along with the replays.
    std::vector<std::string> bodies;
    for (std::size_t i = 0; i < games; ++i) bodies.push_back(WithName(recording, name++));
    const auto start = Clock::now();
    std::vector<std::shared_future<board::Outcome>> done;
    for (std::string& body : bodies) done.push_back(*pool.Submit(std::move(body), nullptr));
    std::size_t verified = 0;
    // Bounded: a replay past its 20 s is answered as too slow by the pool.
    for (auto& f : done) verified += f.get().verified && f.get().levels == 6;
    const double seconds = Since(start);
    // Only verified games count, over the whole time. With 4 workers and 160 games verified in 20
    // s the rate is 8 a second, and the last column is 4 / 8 = 0.5 s a game for one worker.
    const double rate = static_cast<double>(verified) / seconds;
    Row({pinned ? "1 (pinned to processor " + std::to_string(pinned->cpu()) + ")" : w,
         std::to_string(games), std::to_string(verified), Fixed(seconds, 2), Fixed(rate, 2),
         Fixed(static_cast<double>(workers) / rate, 3)});
    if (verified != games) return 1;
  }
  return 0;
}

// --- read -----------------------------------------------------------------

struct Hammered {
  // Used both for one client's tally and for the sum over the clients. A total of -1 means that no
  // good answer has been read yet.
  std::size_t ok = 0, failed = 0;
  double seconds = 0;
  std::vector<double> ms;
  long long total = -1;
  std::size_t rows = 0;
};

// `clients` keep-alive connections asking for `path` for `seconds` (each at
// most a million times); the answers' board total and rows of the first one.
Hammered Hammer(int port, const std::string& path, int clients, double seconds) {
  constexpr std::size_t kMostPerClient = 1'000'000;
  // Sized once before the threads start, because each thread keeps a reference to its own element
  // and growing the vector would move it. As no element is shared, the tallies need no lock.
  std::vector<Hammered> each(static_cast<std::size_t>(clients));
  std::vector<std::thread> threads;
  const auto start = Clock::now();
  const auto deadline =
      start + std::chrono::duration_cast<Clock::duration>(std::chrono::duration<double>(seconds));
  for (Hammered& h : each) {
    threads.emplace_back([&h, port, &path, deadline] {
      httplib::Client client("127.0.0.1", port);
      client.set_keep_alive(true);
      client.set_tcp_nodelay(true);  // as browsers send
      client.set_read_timeout(30, 0);
      h.ms.reserve(65536);
      // The deadline is looked at only between requests, so the last one may end after it. The
      // time divided by is therefore taken after the joins, not assumed to be the time asked for.
      while (Clock::now() < deadline && h.ok + h.failed < kMostPerClient) {
        const auto t0 = Clock::now();
        httplib::Result res = client.Get(path.c_str());
        const auto t1 = Clock::now();
        // A failed request is counted but leaves no latency, so the percentiles describe good
        // answers only.
        if (!res || res->status != 200) {
          ++h.failed;
          continue;
        }
        ++h.ok;
        h.ms.push_back(Ms(t1 - t0));
        // Only the first good answer is parsed, to keep JSON work out of the load. The end time t1
        // is already taken, so the parsing is in no latency either.
        if (h.total < 0) {
          const nlohmann::json j = nlohmann::json::parse(res->body);
          h.total = j.at("total").get<long long>();
          h.rows = j.at("runs").size();
        }
      }
    });
  }
  for (std::thread& t : threads) t.join();
  Hammered all;
  all.seconds = Since(start);
  for (Hammered& h : each) {
    all.ok += h.ok;
    all.failed += h.failed;
    all.ms.insert(all.ms.end(), h.ms.begin(), h.ms.end());
    if (h.total >= 0 && all.total < 0) {
      all.total = h.total;
      all.rows = h.rows;
    }
  }
  return all;
}

// For each database: seed it, start a server on it, then put four queries to it and compare each
// answered total with what Seed counted. A wrong total or a failed request marks the run as
// failed, but the remaining queries and databases are still measured.
int ReadRates(const Options& o) {
  TempDir work;
  const std::string recording = Recording(o, work);
  // The verdict every seeded run carries: that of a real replay of the game.
  std::string verdict;
  {
    // The block ends the pool before any database is seeded or measured, so its worker does not
    // compete with them.
    board::ReplayPool pool({o.board.string(), 1, std::chrono::seconds(20), 1});
    verdict = pool.Submit(recording, nullptr)->get().verdict;
  }
  const double seconds = o.seconds > 0 ? o.seconds : 5;
  Header({"database", "query", "rows of total", "clients", "requests", "failed",
          "requests a second", "p50 ms", "p99 ms", "seeded in s"});
  int failures = 0;
  for (const std::string& entry : Split(o.databases)) {
    // "KIND+files": the seeded runs carry the recording, as verified runs do.
    const std::string kind = entry.substr(0, entry.find('+'));
    const bool files = entry.ends_with("+files");
    Database database(kind, work.path());
    const SeedCounts seeded = Seed(database.url(), o.runs, verdict, files ? recording : "");
    Note(entry + ": " + std::to_string(seeded.runs) + " runs seeded in " +
         Fixed(seeded.seconds, 1) + " s (" + std::to_string(seeded.players) +
         " players' on the board)");
    // Started after the seeding, on a table that is already full. It is declared after the
    // database, so even when an exception unwinds the loop the server stops before its database
    // goes away.
    BoardServer server(o.board, database.url(),
                       {"--workers", "1", "--requests-per-minute", "100000000"}, work.path());
    // Starts the page halfway down the players' board: with 85 000 seeded players the offset is 42
    // 500. The total expected is still the full 85 000, since an offset moves the page and not the
    // count.
    const std::string middle = std::to_string(seeded.players / 2);
    const struct {
      std::string path;
      std::size_t total;
    } queries[] = {
        {"/api/board", seeded.players},
        {"/api/board?control=joystick", seeded.joystick},
        {"/api/board?autopilot=true&limit=100", seeded.autopilot},
        {"/api/board?offset=" + middle, seeded.players},
    };
    for (const auto& q : queries) {
      Hammer(server.port(), q.path, o.clients, 0.5);  // warm: connections, caches
      Hammered h = Hammer(server.port(), q.path, o.clients, seconds);
      // A total of -1, when no client got a good answer, differs from every seeded count, so it is
      // shown as wrong too.
      const bool right = h.total == static_cast<long long>(q.total);
      if (!right || h.failed) ++failures;
      Row({entry, "`" + q.path + "`",
           std::to_string(h.rows) + " of " + std::to_string(h.total) + (right ? "" : " (wrong)"),
           std::to_string(o.clients), std::to_string(h.ok), std::to_string(h.failed),
           Fixed(static_cast<double>(h.ok) / h.seconds, 0), Fixed(Percentile(h.ms, 0.50), 2),
           Fixed(Percentile(h.ms, 0.99), 2), Fixed(seeded.seconds, 1)});
    }
    server.Stop();
  }
  return failures ? 1 : 0;
}

// --- load -----------------------------------------------------------------

struct Sent {
  // One submission and its answer. Besides the HTTP codes and 0, the status can be -1: the server
  // answered, but with another hash than the one worked out here.
  std::string sha;
  int status = 0;  // 0: no answer
  bool again = false;
  bool duplicate = false;  // as the server answered
  double ms = 0;
};

// For each database: start the servers, let the submitters post until the deadline, wait for the
// replays to settle, then compare three views of the same games: the answers, the rows in the
// table and the board's own total. The run fails if they disagree anywhere, but each database
// still gets its row.
int LoadRun(const Options& o) {
  TempDir work;
  const std::string recording = Recording(o, work);
  const double seconds = o.seconds > 0 ? o.seconds : 20;
  Header({"database", "servers x workers", "submitters", "seconds", "sent (again)", "201", "200",
          "202", "other", "p50 / p99 ms", "distinct accepted", "stored", "verified", "lost",
          "twice", "board total", "settled in s", "verified a second"});
  int failures = 0;
  // Runs on from one database to the next, so that a later database gets new names, not those of
  // the one before.
  std::uint64_t names = 0;
  for (const std::string& kind : Split(o.databases)) {
    Database database(kind, work.path());
    std::vector<std::unique_ptr<BoardServer>> servers;
    for (int i = 0; i < o.servers; ++i) {
      servers.push_back(std::make_unique<BoardServer>(
          o.board, database.url(),
          std::vector<std::string>{"--workers", o.workers, "--answer-seconds",
                                   std::to_string(o.answerSeconds), "--submissions-per-minute",
                                   "1000000", "--requests-per-minute", "100000000"},
          work.path()));
    }
    // Every game a submitter sends: a new name, or (every so often) one that
    // any submitter sent before, to this server or another.
    std::atomic<std::uint64_t> next{names};
    // Guards sentNames, which all submitters read and extend. The lists in sent need no lock: the
    // outer vector has its final size before the threads start, and each thread touches only its
    // own list.
    std::mutex sentMutex;
    std::vector<std::uint64_t> sentNames;
    std::vector<std::vector<Sent>> sent(static_cast<std::size_t>(o.submitters));
    std::vector<std::thread> threads;
    const auto start = Clock::now();
    const auto deadline =
        start + std::chrono::duration_cast<Clock::duration>(std::chrono::duration<double>(seconds));
    constexpr std::size_t kMostPerSubmitter = 100'000;
    for (int t = 0; t < o.submitters; ++t) {
      threads.emplace_back([&, t] {
        std::vector<Sent>& mine = sent[static_cast<std::size_t>(t)];
        // Submitters are dealt out to the servers in turn: with 8 submitters and 3 servers, the
        // first server gets numbers 0, 3 and 6. Repeats thus often reach another server than the
        // first sending did.
        httplib::Client client("127.0.0.1",
                               servers[static_cast<std::size_t>(t) % servers.size()]->port());
        client.set_keep_alive(true);
        client.set_tcp_nodelay(true);
        // Longer than the servers' own --answer-seconds by 30 s, so that a server which holds the
        // answer that long still gets to send it before the client gives up.
        client.set_read_timeout(o.answerSeconds + 30, 0);
        while (Clock::now() < deadline && mine.size() < kMostPerSubmitter) {
          Sent s;
          std::uint64_t n = 0;
          {
            std::lock_guard lock(sentMutex);
            const std::size_t every = static_cast<std::size_t>(std::max(o.duplicateEvery, 0));
            // With every = 10 the submissions at index 9, 19 and so on repeat an earlier game.
            // Testing every > 0 first keeps the remainder from dividing by zero, and the test for
            // empty sentNames keeps the very first submission from having nothing to repeat.
            s.again = every > 0 && !sentNames.empty() && mine.size() % every == every - 1;
            if (s.again) {
              // A fixed stride spreads the repeats over the list without a random generator. For
              // submitter 2 at its index 9, with 70 names sent, (9 * 7919 + 2) % 70 picks entry
              // 13.
              n = sentNames[(mine.size() * 7919 + static_cast<std::size_t>(t)) % sentNames.size()];
            } else {
              n = next++;
              // Listed before the game is posted, so another submitter may repeat it while the
              // first sending is still under way, or even overtake it. That race between servers
              // is part of the load.
              sentNames.push_back(n);
            }
          }
          const std::string body = WithName(recording, n);
          // Hashed here from the stored form, so the server's answer and the rows in the table can
          // be checked against a value the server did not supply. It is done before t0, outside
          // the measured latency.
          s.sha = hosts::Sha256Hex(board::StoredForm(body));
          const auto t0 = Clock::now();
          httplib::Result res = client.Post("/api/runs", body, "text/plain");
          s.ms = Ms(Clock::now() - t0);
          if (res) {
            s.status = res->status;
            try {
              const nlohmann::json j = nlohmann::json::parse(res->body);
              s.duplicate = j.value("duplicate", false);
              // The status -1 keeps the game out of the accepted set and puts it under "other",
              // which fails the run. An answer that is not the expected JSON keeps its HTTP
              // status.
              if (j.contains("sha256") && j["sha256"] != s.sha) s.status = -1;
            } catch (const nlohmann::json::exception&) {
            }
          }
          mine.push_back(std::move(s));
        }
      });
    }
    for (std::thread& t : threads) t.join();
    const double submitted = Since(start);
    names = next;

    std::map<int, std::size_t> byStatus;
    std::set<std::string> accepted;
    std::map<std::string, int> answeredNew;
    std::size_t again = 0, total = 0;
    std::vector<double> ms;
    for (const auto& mine : sent) {
      for (const Sent& s : mine) {
        ++total;
        again += s.again;
        ++byStatus[s.status];
        ms.push_back(s.ms);
        // Only these answers are a promise that the game is kept. A game whose every sending
        // failed is not looked for in the table.
        if (s.status == 200 || s.status == 201 || s.status == 202) {
          accepted.insert(s.sha);
          // Adds 0 for a duplicate, so a game answered only as a duplicate still gets an entry.
          // The check for n != 1 then catches it, as well as a game answered as new by two
          // servers.
          answeredNew[s.sha] += !s.duplicate;
        }
      }
    }
    // Each game is answered as new once, whichever server took it first.
    std::size_t newTwice = 0;
    for (const auto& [sha, n] : answeredNew) newTwice += n != 1;
    // Until every accepted game is verified, or the time is up.
    RunTable table(database.url());
    const auto settling = Clock::now();
    std::size_t stored = 0, verified = 0, lost = 0, twice = 0;
    // Reads the whole table on each pass and starts the counts again, so the figures printed are
    // those of the last pass. At least one pass is made, even with a settle time of 0.
    for (;;) {
      std::map<std::string, std::size_t> rows;
      std::map<std::string, std::string> status;
      for (const auto& [sha, st] : table.Statuses()) {
        ++rows[sha];
        status[sha] = st;
      }
      // Counts distinct hashes, not rows. A second row for the same hash shows up in twice
      // instead.
      stored = rows.size();
      verified = lost = twice = 0;
      std::size_t waiting = 0;
      // A game that is in the table but neither verified nor pending is counted nowhere here. It
      // does not hold up the waiting, and shows as fewer verified games than accepted ones.
      for (const std::string& sha : accepted) {
        const auto it = status.find(sha);
        if (it == status.end()) {
          ++lost;
        } else if (it->second == "verified") {
          ++verified;
        } else if (it->second == "pending") {
          ++waiting;
        }
      }
      // Adds both kinds of doubling: a game that was answered as new twice and also has two rows
      // counts as 2.
      twice = newTwice;
      for (const auto& [sha, n] : rows) twice += n > 1;
      if (waiting == 0 || Since(settling) > o.settleSeconds) break;
      std::this_thread::sleep_for(std::chrono::milliseconds(250));
    }
    const double settled = Since(settling);
    // Read after the settling, so that the span reaches to the last replay. The rate thus covers
    // the time from the first game received to the last one verified, not the submitting time
    // alone.
    const auto [first, last] = table.ReceivedToVerified();
    // Stays at -1 if the board does not answer, which no verified count can equal, so the run
    // fails.
    long long boardTotal = -1;
    {
      httplib::Client client("127.0.0.1", servers.front()->port());
      if (httplib::Result res = client.Get("/api/board?autopilot=true&limit=1")) {
        boardTotal = nlohmann::json::parse(res->body).value("total", -1LL);
      }
    }
    for (auto& s : servers) s->Stop();
    // Includes the requests without an answer and those with a wrong hash. Asking byStatus for a
    // code that never came adds it as 0, so the subtraction holds.
    const std::size_t other = total - byStatus[201] - byStatus[200] - byStatus[202];
    // Stored must equal accepted as well, so a row for a game that no answer acknowledged also
    // fails the run.
    const bool whole = lost == 0 && twice == 0 && verified == accepted.size() &&
                       stored == accepted.size() &&
                       boardTotal == static_cast<long long>(verified) && other == 0;
    if (!whole) ++failures;
    // From milliseconds to seconds. With nothing verified both ends are 0, and the row shows "-"
    // instead of dividing by zero.
    const double span = static_cast<double>(last - first) / 1000.0;
    Row({kind, std::to_string(o.servers) + " x " + o.workers, std::to_string(o.submitters),
         Fixed(submitted, 1), std::to_string(total) + " (" + std::to_string(again) + ")",
         std::to_string(byStatus[201]), std::to_string(byStatus[200]),
         std::to_string(byStatus[202]), std::to_string(other),
         Fixed(Percentile(ms, 0.5), 0) + " / " + Fixed(Percentile(ms, 0.99), 0),
         std::to_string(accepted.size()), std::to_string(stored), std::to_string(verified),
         std::to_string(lost), std::to_string(twice), std::to_string(boardTotal), Fixed(settled, 1),
         span > 0 ? Fixed(static_cast<double>(verified) / span, 1) : std::string("-")});
  }
  return failures ? 1 : 0;
}

// --- command line ---------------------------------------------------------

const char kUsage[] =
    "Usage: board_bench replay|read|load [OPTION]...\n"
    "  --board PATH          rotorflug-board (beside this program)\n"
    "  --game PATH           rotorflug, to record the autopilot's game (beside this program)\n"
    "  --levels DIR          the shipped lev1.lev to lev6.lev (beside this program)\n"
    "  --recording FILE      a recording of the autopilot's game, instead of recording one\n"
    "  --workers LIST        replay: worker counts (1,NPROC); load: workers a server (NPROC)\n"
    "  --games-per-worker N  replay: games timed for each worker (40)\n"
    "  --databases LIST      read, load: sqlite,postgresql; read also takes sqlite+files\n"
    "                        and postgresql+files: each seeded verified run carries the\n"
    "                        autopilot's recording, as the server keeps it (10 GB)\n"
    "  --runs N              read: runs seeded (100000)\n"

    "  --clients N           read: client threads (8)\n"
    "  --seconds S           read: each query's time (5); load: submitting time (20)\n"
    "  --submitters N        load: submitter threads (8)\n"
    "  --servers N           load: servers on the one database (1)\n"
    "  --again-every N       load: every Nth submission repeats an earlier one (10; 0: none)\n"
    "  --answer-seconds N    load: the servers' --answer-seconds (10)\n"
    "  --settle-seconds S    load: the longest wait for the last replays (120)\n";

// False makes main print the usage. Options come in pairs of name and value, so a name without a
// value or an unknown name is refused. A number that cannot be read throws instead, and main
// reports that as an error.
bool Parse(int argc, char** argv, Options& o) {
  if (argc < 2) return false;
  o.mode = argv[1];
  const fs::path here = ThisDirectory();
  o.board = here / "rotorflug-board";
  o.game = here / "rotorflug";
  o.levels = here;
  // hardware_concurrency may return 0 when the count is unknown, hence the floor of 1.
  const std::string processors = std::to_string(std::max(1u, std::thread::hardware_concurrency()));
  // The mode has to be known by now: on 8 processors the default is "1,8" for replay, two
  // measurements, and "8" for load, where the text is passed to each server as one number.
  o.workers = o.mode == "replay" ? "1," + processors : processors;
  o.databases = "sqlite,postgresql";
  for (int i = 2; i < argc; ++i) {
    const std::string name = argv[i];
    if (i + 1 >= argc) return false;
    const std::string value = argv[++i];
    if (name == "--board")
      o.board = value;
    else if (name == "--game")
      o.game = value;
    else if (name == "--levels")
      o.levels = value;
    else if (name == "--recording")
      o.recordingFile = value;
    else if (name == "--workers")
      o.workers = value;
    else if (name == "--games-per-worker")
      o.gamesPerWorker = std::stoul(value);
    else if (name == "--databases")
      o.databases = value;
    else if (name == "--runs")
      o.runs = std::stoul(value);
    else if (name == "--clients")
      o.clients = std::stoi(value);
    else if (name == "--seconds")
      o.seconds = std::stod(value);
    else if (name == "--submitters")
      o.submitters = std::stoi(value);
    else if (name == "--servers")
      o.servers = std::stoi(value);
    else if (name == "--again-every")
      o.duplicateEvery = std::stoi(value);
    else if (name == "--answer-seconds")
      o.answerSeconds = std::stoi(value);
    else if (name == "--settle-seconds")
      o.settleSeconds = std::stod(value);
    else
      return false;
  }
  return o.mode == "replay" || o.mode == "read" || o.mode == "load";
}

}  // namespace
}  // namespace boardbench

// Exits with 2 for a wrong command line, and with 1 when a check failed or something threw.
// Catching here also unwinds the stack, so the destructors stop servers and clusters and remove
// the work directory.
int main(int argc, char** argv) {
  boardbench::Options options;
  try {
    if (!boardbench::Parse(argc, argv, options)) {
      std::cerr << boardbench::kUsage;
      return 2;
    }
    if (options.mode == "replay") return boardbench::ReplayRates(options);
    if (options.mode == "read") return boardbench::ReadRates(options);
    return boardbench::LoadRun(options);
  } catch (const std::exception& e) {
    std::cerr << "board_bench: " << e.what() << '\n';
    return 1;
  }
}
