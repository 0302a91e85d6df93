/*
 * Runs the outside parts of the board benchmarks and fills and reads their databases. Child
 * processes are started with their output in files, polled until they end and killed when they
 * overstay a limit; the game that makes the recording and the board servers both go through this
 * path. Temporary directories, databases and servers are released by their destructors, so a
 * server has to be stopped before its database goes, and both before the directory that holds
 * their files. Seeding and reading the runs table use SQL connections of their own, beside those
 * of the servers. Failures are thrown as runtime errors, with the end of the child's error output
 * where there is some.
 */
#include "board_support.h"

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <stdlib.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <fstream>
#include <iterator>
#include <random>
#include <regex>
#include <stdexcept>
#include <thread>

#include "board/sql.h"
#include "board/store.h"
#include "hosts/common/sha256.h"
#include "support/postgres_cluster.h"

extern char** environ;

namespace boardbench {

namespace {

constexpr auto kServerStart = std::chrono::seconds(30);
constexpr auto kServerStop = std::chrono::seconds(30);

std::runtime_error Error(const std::string& what) {
  return std::runtime_error(what);
}

// Asks without waiting. True means the child has ended and been reaped, or that waitpid failed for
// another reason than a signal, so that the polling loops cannot go on for ever over a child that
// is not there.
bool Exited(pid_t pid, int& status) {
  for (;;) {
    const pid_t done = waitpid(pid, &status, WNOHANG);
    if (done == pid) return true;
    if (done < 0 && errno == EINTR) continue;
    return done < 0;
  }
}

}  // namespace

TempDir::TempDir() {
  std::string pattern = (fs::temp_directory_path() / "rotorflug-board-bench-XXXXXX").string();
  // mkdtemp replaces the X's in the string itself, so after the call the pattern holds the real
  // name of the new directory.
  if (mkdtemp(pattern.data()) == nullptr) throw Error("cannot make a directory like " + pattern);
  path_ = pattern;
}

TempDir::~TempDir() {
  // Taking an error code keeps remove_all from throwing a filesystem error out of a destructor,
  // where it would end the program.
  std::error_code ignored;
  fs::remove_all(path_, ignored);
}

std::string ReadWholeFile(const fs::path& file) {
  std::ifstream in(file, std::ios::binary);
  if (!in) throw Error("cannot read " + file.string());
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// Keeps a window of the last 10 lines: of 12 lines, the third to the twelfth are returned. A file
// that cannot be opened gives an empty text, so an error message can be built from it without a
// further check.
std::string Tail(const fs::path& file) {
  std::ifstream in(file);
  std::vector<std::string> lines;
  for (std::string line; std::getline(in, line);) {
    lines.push_back(line);
    if (lines.size() > 10) lines.erase(lines.begin());
  }
  std::string tail;
  for (const std::string& line : lines) tail += "  " + line + "\n";
  return tail;
}

// The first argument has to be a path, since posix_spawn does not search PATH. Both output files
// are emptied first, and the caller has to reap the process it gets back.
pid_t Spawn(const std::vector<std::string>& args, const fs::path& out, const fs::path& err) {
  std::vector<char*> argv;
  // The pointers lead into the strings of args, which outlive the call. The cast only satisfies
  // the parameter type of posix_spawn, which does not change the strings.
  for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
  argv.push_back(nullptr);
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
  posix_spawn_file_actions_addopen(&actions, 1, out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
  posix_spawn_file_actions_addopen(&actions, 2, err.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
  pid_t pid = -1;
  const int failed = posix_spawn(&pid, argv[0], &actions, nullptr, argv.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  if (failed != 0) throw Error("cannot start " + args[0]);
  return pid;
}

// Looks every 5 ms until the limit, then kills. Returns the exit code, or -1 for a child that was
// killed here or ended by a signal, so 0 is the only good ending.
int Reap(pid_t pid, std::chrono::seconds limit) {
  const auto deadline = std::chrono::steady_clock::now() + limit;
  int status = 0;
  while (!Exited(pid, status)) {
    if (std::chrono::steady_clock::now() >= deadline) {
      kill(pid, SIGKILL);
      // Waits without a limit, because SIGKILL cannot be caught or ignored, and leaves no zombie
      // behind. A signal to this process only makes it wait again.
      while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {
      }
      return -1;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

// Gives the game a data directory of its own with copies of the six levels, so that the shipped
// directory is not its data directory. A game that fails or takes more than 60 s throws.
std::string RecordAutopilotGame(const fs::path& game, const fs::path& levels,
                                const fs::path& work) {
  const fs::path data = work / "game-data";
  fs::create_directories(data);
  for (int level = 1; level <= 6; ++level) {
    const std::string name = "lev" + std::to_string(level) + ".lev";
    fs::copy_file(levels / name, data / name, fs::copy_options::overwrite_existing);
  }
  const fs::path file = work / "autopilot.rec";
  const pid_t pid = Spawn({game.string(), "--headless", "--autopilot", "--record", file.string(),
                           "--data-dir", data.string()},
                          work / "game.out", work / "game.err");
  if (Reap(pid, std::chrono::seconds(60)) != 0) {
    throw Error("the autopilot's game did not end well:\n" + Tail(work / "game.err"));
  }
  return ReadWholeFile(file);
}

// Writes n in base 26 over the typed letters, lowest digit first, so that each number makes
// another game of the same length. With three letters, n = 27 gives B, B, A. After 26 to the power
// of the letter count the names start again.
std::string WithName(const std::string& recording, std::uint64_t n) {
  // "TIME key X": a letter typed; the autopilot types its name, and only that.
  static const std::regex letter(R"(^(\S+ key )([A-Za-z])$)");
  std::string out;
  out.reserve(recording.size());
  std::size_t letters = 0;
  std::size_t start = 0;
  while (start < recording.size()) {
    std::size_t end = recording.find('\n', start);
    // A last line without a newline ends at the end of the text, and below it gets none added, so
    // everything but the letters stays byte for byte the same.
    if (end == std::string::npos) end = recording.size();
    const std::string line = recording.substr(start, end - start);
    std::smatch m;
    if (std::regex_match(line, m, letter)) {
      out += m[1].str();
      out += static_cast<char>('A' + n % 26);
      n /= 26;
      ++letters;
    } else {
      out += line;
    }
    if (end < recording.size()) out += '\n';
    start = end + 1;
  }
  if (letters == 0) throw Error("the recording types no name");
  return out;
}

Database::Database(const std::string& kind, const fs::path& dir) : kind_(kind) {
  if (kind == "sqlite") {
    // The count makes each file name new, so that several databases can share one directory. Only
    // the name is made here; the file appears when the database is first opened.
    static int files = 0;
    file_ = dir / ("board-" + std::to_string(++files) + ".sqlite");
    url_ = "sqlite:" + file_.string();
    return;
  }
  if (kind != "postgresql") throw Error("a database is sqlite or postgresql, not " + kind);
  std::string why;
  if (!rotorflug::testing::PostgresCluster::Available(why)) throw Error("no PostgreSQL: " + why);
  cluster_ = std::make_unique<rotorflug::testing::PostgresCluster>();
  if (!cluster_->Start()) throw Error("PostgreSQL did not start: " + cluster_->error());
  url_ = cluster_->url();
}

Database::~Database() {
  if (cluster_ && cluster_->running()) cluster_->Stop();
  if (!file_.empty()) {
    std::error_code ignored;
    // SQLite in write-ahead mode keeps two more files beside the database. Any of the three may be
    // missing, which the ignored error covers.
    for (const char* end : {"", "-wal", "-shm"}) fs::remove(file_.string() + end, ignored);
  }
}

// Returns only once the server listens. Port 0 lets the system choose a free port, so several
// servers can run side by side, and the real port is read from the server's own output.
BoardServer::BoardServer(const fs::path& program, const std::string& database,
                         const std::vector<std::string>& options, const fs::path& logs) {
  static int servers = 0;
  const std::string name = "board-" + std::to_string(++servers);
  const fs::path out = logs / (name + ".out"), err = logs / (name + ".err");
  std::vector<std::string> args = {program.string(), "--port", "0", "--database", database};
  args.insert(args.end(), options.begin(), options.end());
  pid_ = Spawn(args, out, err);
  // The slash after the digits matters: the file may be read while the line is half written, and
  // without the slash a port cut short would match.
  static const std::regex listening(R"(listening on http://127\.0\.0\.1:(\d+)/)");
  const auto deadline = std::chrono::steady_clock::now() + kServerStart;
  for (;;) {
    std::smatch m;
    const std::string said = ReadWholeFile(out);
    if (std::regex_search(said, m, listening)) {
      port_ = std::stoi(m[1].str());
      return;
    }
    int status = 0;
    if (Exited(pid_, status)) {
      // Exited has already reaped the child, so its number may be given to another process and
      // must not be signalled later.
      pid_ = -1;
      throw Error("rotorflug-board ended at its start:\n" + Tail(err));
    }
    if (std::chrono::steady_clock::now() >= deadline) {
      // A destructor does not run for an object whose constructor throws, so the server has to be
      // stopped by hand here.
      Stop();
      throw Error("rotorflug-board did not listen within 30 s:\n" + Tail(err));
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
}

BoardServer::~BoardServer() {
  Stop();
}

// May be called again, as the destructor does after an explicit stop: pid_ is -1 from then on. A
// server that has not ended 30 s after SIGTERM is killed by Reap.
void BoardServer::Stop() {
  if (pid_ < 0) return;
  kill(pid_, SIGTERM);
  Reap(pid_, kServerStop);
  pid_ = -1;
}

namespace {

void Open(soci::session& sql, const std::string& database) {
  if (database.rfind("sqlite:", 0) == 0) {
    // The 7 is the length of "sqlite:". The timeout makes a connection wait up to 10 s for a lock
    // held by another one instead of failing at once.
    sql.open(soci::sqlite3, "db=\"" + database.substr(7) + "\" timeout=10");
  } else {
    // SOCI takes a bare URL's last word for a keyword without a value: the
    // URL ends in a parameter, so that libpq reads it whole.
    const char glue = database.find('?') == std::string::npos ? '?' : '&';
    sql.open(soci::postgresql, database + glue + "connect_timeout=10");
  }
}

}  // namespace

// Inserts count made-up runs in batches and counts, while drawing them, how many belong on each
// board, which the caller compares with the server's totals. An empty recording leaves that column
// null. The time returned covers the schema, the inserts and the vacuum.
SeedCounts Seed(const std::string& database, std::size_t count, const std::string& verdict,
                const std::string& recording) {
  const auto started = std::chrono::steady_clock::now();
  { board::Store schema(database, 1); }  // the server's own table and indexes
  soci::session sql;
  Open(sql, database);

  // Names as the game's table holds them: UTF-8, and the code page 437
  // bytes in hex; a number of ASCII digits follows each.
  struct Name {
    std::string utf8, cp437;
  };
  const std::vector<Name> names = {{"Anna", "416e6e61"}, {"J\u00fcrgen", "4a817267656e"},
                                   {"Kai", "4b6169"},    {"M\u00f6we", "4d947765"},
                                   {"Susi", "53757369"}, {"Stra\u00dfe", "53747261e165"},
                                   {"Tom", "546f6d"},    {"Zo\u00eb", "5a6f89"}};
  // The fixed seed and the fixed time below give the same runs each time. One draw more or less in
  // the loop shifts all those after it and so changes the whole data set.
  std::mt19937_64 random(1994);
  const long long now = 1'800'000'000'000;
  SeedCounts counts;
  counts.runs = count;

  // Rows sent by one INSERT: 1200 runs go as 500, 500 and 200. SOCI wants all bound vectors
  // equally long, so each run has to append to every one of them, even where the value is null or
  // empty.
  constexpr std::size_t kBatch = 500;
  std::vector<std::string> sha, rec, status, error, problem, text, name, cp437, control;
  std::vector<soci::indicator> recInd, nameInd, verdictInd;
  std::vector<long long> received, verified, score, levels, gameMs;
  std::vector<int> won, autopilot, ranked;
  soci::transaction transaction(sql);
  for (std::size_t first = 0; first < count; first += kBatch) {
    for (auto* v : {&sha, &rec, &status, &error, &problem, &text, &name, &cp437, &control}) {
      v->clear();
    }
    for (auto* v : {&recInd, &nameInd, &verdictInd}) v->clear();
    for (auto* v : {&received, &verified, &score, &levels, &gameMs}) v->clear();
    for (auto* v : {&won, &autopilot, &ranked}) v->clear();
    for (std::size_t i = first; i < std::min(count, first + kBatch); ++i) {
      const unsigned kind = random() % 100;  // 85 players, 5 autopilot, 3 unfinished, 7 rejected
      // A kind of 91 is neither rejected nor finished: the run is stored as verified, but with no
      // name, a score of 0 and unranked. It is in counts.runs and in no other count.
      const bool rejected = kind >= 93;
      const bool finished = kind < 90;
      const bool byAutopilot = kind >= 85 && kind < 90;
      const bool joystick = byAutopilot || random() % 100 < 45;
      const long long gameLevels = finished ? static_cast<long long>(random() % 7) : 0;
      sha.push_back(hosts::Sha256Hex("seeded run " + std::to_string(i)));
      rec.push_back(recording);
      // A null needs an indicator beside the value, because the vector still has to hold an entry
      // for the row.
      recInd.push_back(!rejected && !recording.empty() ? soci::i_ok : soci::i_null);
      status.push_back(rejected ? "rejected" : "verified");
      error.push_back(rejected ? "not_verified" : "");
      problem.push_back(rejected ? "the replay does not end as the recording says" : "");
      text.push_back(verdict);
      verdictInd.push_back(soci::i_ok);
      received.push_back(now - static_cast<long long>(random() % (365LL * 24 * 3600 * 1000)));
      verified.push_back(received.back() + 300);
      const Name& n = names[random() % names.size()];
      const std::string number = std::to_string(i % 1000);
      name.push_back(n.utf8 + number);
      cp437.push_back(n.cp437);
      // An ASCII digit is 0x30 plus its value, so its hex is a 3 and then the digit itself: run 42
      // adds "3432".
      for (char digit : number) cp437.back() += {'3', digit};
      nameInd.push_back(finished ? soci::i_ok : soci::i_null);
      // Scores come in tens, so that many are equal and the id breaks the tie.
      score.push_back(finished ? gameLevels * 300 + static_cast<long long>(random() % 30) * 10 : 0);
      levels.push_back(gameLevels);
      won.push_back(gameLevels == 6);
      control.push_back(finished ? (joystick ? "joystick" : "mouse") : "");
      autopilot.push_back(byAutopilot);
      ranked.push_back(finished);
      gameMs.push_back(60'000 + gameLevels * 60'000);
      if (finished && !byAutopilot) {
        ++counts.players;
        if (joystick) ++counts.joystick;
      }
      if (byAutopilot) ++counts.autopilot;
    }
    sql << "INSERT INTO runs (sha256, recording, status, received_ms, verified_ms, error,"
           " problem, verdict, name, name_cp437, score, levels, won, control, autopilot, ranked,"
           " game_ms) VALUES (:sha, :rec, :status, :received, :verified, :error, :problem,"
           " :verdict, :name, :cp437, :score, :levels, :won, :control, :autopilot, :ranked,"
           " :game)",
        soci::use(sha), soci::use(rec, recInd), soci::use(status), soci::use(received),
        soci::use(verified), soci::use(error), soci::use(problem), soci::use(text, verdictInd),
        soci::use(name, nameInd), soci::use(cp437, nameInd), soci::use(score), soci::use(levels),
        soci::use(won), soci::use(control), soci::use(autopilot), soci::use(ranked),
        soci::use(gameMs);
  }
  // Has to come before the vacuum, which PostgreSQL refuses inside a transaction. If an insert
  // throws, the transaction is rolled back and no run is left.
  transaction.commit();
  // What autovacuum would have done by the time a board holds so many runs.
  if (database.rfind("sqlite:", 0) != 0) sql << "VACUUM ANALYZE runs";
  counts.seconds =
      std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();
  return counts;
}

RunTable::RunTable(const std::string& database) : sql_(std::make_unique<soci::session>()) {
  Open(*sql_, database);
}

// Defined here, where soci::session is a complete type, as unique_ptr needs for deleting it.
RunTable::~RunTable() = default;

// One pair for each row, without merging equal hashes, because the load check finds a game stored
// twice by seeing its hash twice.
std::vector<std::pair<std::string, std::string>> RunTable::Statuses() {
  std::vector<std::pair<std::string, std::string>> runs;
  std::string sha, status;
  soci::statement st = (sql_->prepare << "SELECT sha256, status FROM runs ORDER BY id",
                        soci::into(sha), soci::into(status));
  st.execute();
  while (st.fetch()) runs.emplace_back(sha, status);
  return runs;
}

// Over no verified rows MIN and MAX are null, which the indicators take up. The result is then {0,
// 0}, a span of zero.
std::pair<long long, long long> RunTable::ReceivedToVerified() {
  long long first = 0, last = 0;
  soci::indicator firstInd{}, lastInd{};
  *sql_ << "SELECT MIN(received_ms), MAX(verified_ms) FROM runs WHERE status = 'verified'",
      soci::into(first, firstInd), soci::into(last, lastInd);
  if (firstInd != soci::i_ok || lastInd != soci::i_ok) return {0, 0};
  return {first, last};
}

double Percentile(std::vector<double>& ms, double fraction) {
  if (ms.empty()) return 0;
  std::sort(ms.begin(), ms.end());
  const auto rank = static_cast<std::size_t>(std::ceil(fraction * static_cast<double>(ms.size())));
  return ms[std::clamp<std::size_t>(rank, 1, ms.size()) - 1];
}

}  // namespace boardbench
