/*
 * Keeps the runs in one SQL table and lends a fixed pool of SOCI sessions to the threads that ask.
 * A query goes through WithSession, which takes a Lease, runs the work on its session and turns a
 * SOCI error into Unavailable. A run enters as pending through AddPending, is held for a time by
 * ClaimPending, and becomes verified or rejected in Finish; Retry can bring a rejected one back.
 * These steps are SQL statements that check the row's state themselves, so servers sharing one
 * database settle their races there and not in memory.
 */
#include "store.h"

#include <chrono>
#include <filesystem>

#include "board/sql.h"

namespace board {

namespace {

constexpr auto kLeaseWait = std::chrono::seconds(5);

// A database's message on one line: for a log line and a reason.
std::string FirstLine(std::string text) {
  // Despite the name no line is dropped: line breaks become spaces and trailing spaces go, so
  // "a\nb\n" gives "a b".
  for (char& c : text) {
    if (c == '\n' || c == '\r') c = ' ';
  }
  while (!text.empty() && text.back() == ' ') text.pop_back();
  return text;
}

// The URL as libpq takes it through SOCI, which reads a URL's last word as a
// keyword of its own unless it carries a value: so the URL always ends in
// parameters, and a database that is down fails a connect in seconds.
std::string PostgresUrl(const std::string& url) {
  std::string out = url;
  char glue = url.find('?') == std::string::npos ? '?' : '&';
  for (const char* parameter : {"connect_timeout=5", "application_name=rotorflug-board"}) {
    const std::string key = std::string(parameter).substr(0, std::string(parameter).find('='));
    if (url.find(key + "=") != std::string::npos) continue;
    out += glue;
    out += parameter;
    glue = '&';
  }
  return out;
}

// SOCI matches columns to variables by position, so this order and that of RunRow::Bind must
// change together.
const std::string kSmallColumns =
    "id, sha256, status, received_ms, verified_ms, error, problem, name, name_cp437, score, "
    "levels, won, control, autopilot, ranked, game_ms, ";
const std::string kRunColumns = kSmallColumns + "verdict";
// A board's rows, without the verdict, which a list never shows.
const std::string kBoardColumns = kSmallColumns + "NULL";

// Every column of kRunColumns, read into one Run.
struct RunRow {
  Run run;
  long long verifiedMs = 0;
  int won = 0, autopilot = 0, ranked = 0;
  std::string error, problem, verdict, name, nameCp437, control;
  // The columns that may be NULL each need an indicator: SOCI throws when it fetches a NULL
  // without one.
  soci::indicator verifiedInd{}, errorInd{}, problemInd{}, verdictInd{}, nameInd{}, nameCp437Ind{},
      controlInd{};

  // SOCI keeps references to these fields, so the RunRow must stay where it is and outlive the
  // statement. Callers declare the row before the statement for that reason.
  void Bind(soci::statement& st) {
    st.exchange(soci::into(run.id));
    st.exchange(soci::into(run.sha256));
    st.exchange(soci::into(run.status));
    st.exchange(soci::into(run.receivedMs));
    st.exchange(soci::into(verifiedMs, verifiedInd));
    st.exchange(soci::into(error, errorInd));
    st.exchange(soci::into(problem, problemInd));
    st.exchange(soci::into(name, nameInd));
    st.exchange(soci::into(nameCp437, nameCp437Ind));
    st.exchange(soci::into(run.outcome.score));
    st.exchange(soci::into(run.outcome.levels));
    st.exchange(soci::into(won));
    st.exchange(soci::into(control, controlInd));
    st.exchange(soci::into(autopilot));
    st.exchange(soci::into(ranked));
    st.exchange(soci::into(run.outcome.gameMs));
    st.exchange(soci::into(verdict, verdictInd));
  }

  // Returns a copy, so the next fetch may overwrite the bound fields. NULL becomes an empty string
  // for plain text, and stays an absent value for the name, its CP437 form and the time of
  // verification.
  Run Take() {
    auto text = [](const std::string& s, soci::indicator ind) {
      return ind == soci::i_ok ? s : std::string();
    };
    Run r = run;
    if (verifiedInd == soci::i_ok) r.verifiedMs = verifiedMs;
    r.outcome.verified = r.status == "verified";
    r.outcome.error = text(error, errorInd);
    r.outcome.problem = text(problem, problemInd);
    r.outcome.verdict = text(verdict, verdictInd);
    if (nameInd == soci::i_ok) r.outcome.name = name;
    if (nameCp437Ind == soci::i_ok) r.outcome.nameCp437 = nameCp437;
    r.outcome.won = won != 0;
    r.outcome.control = text(control, controlInd);
    r.outcome.autopilot = autopilot != 0;
    r.outcome.ranked = ranked != 0;
    return r;
  }
};

}  // namespace

// One session of the pool for one piece of work; a session that failed is
// opened again before it is lent out next.
class Store::Lease {
 public:
  // Waits up to kLeaseWait for a free session and takes the first one. The predicate runs under
  // the mutex and leaves the slot's number in index_, which holds good because the slot is marked
  // taken before the lock is let go.
  explicit Lease(Store& store) : store_(store) {
    std::unique_lock lock(store_.mutex_);
    const bool got = store_.returned_.wait_for(lock, kLeaseWait, [&] {
      for (std::size_t i = 0; i < store_.free_.size(); ++i) {
        if (store_.free_[i]) {
          index_ = i;
          return true;
        }
      }
      return false;
    });
    if (!got) throw Unavailable("the database is busy");
    store_.free_[index_] = false;
    const bool reopen = store_.broken_[index_];
    // Reconnecting can take seconds, so it happens without the lock and other threads go on using
    // the pool. The session itself needs no lock, as its slot is no longer free.
    lock.unlock();
    if (reopen) {
      try {
        session().close();
        store_.Connect(session());
        std::lock_guard relock(store_.mutex_);
        store_.broken_[index_] = false;
      } catch (const std::exception& e) {
        // A constructor that throws gets no destructor call, so the slot must go back here or the
        // pool would shrink for good. broken_ stays set, and the next lease of this slot tries to
        // connect again.
        GiveBack();
        throw Unavailable("the database cannot be reached: " + FirstLine(e.what()));
      }
    }
  }
  ~Lease() { GiveBack(); }
  Lease(const Lease&) = delete;
  Lease& operator=(const Lease&) = delete;

  soci::session& session() { return *store_.sessions_[index_]; }
  // Must be called while the lease is still held, so that the next holder sees the mark. The lock
  // is needed even for a slot of one's own: std::vector<bool> packs neighbouring slots into the
  // same bytes.
  void MarkBroken() {
    std::lock_guard lock(store_.mutex_);
    store_.broken_[index_] = true;
  }

 private:
  void GiveBack() {
    if (given_) return;
    given_ = true;
    {
      std::lock_guard lock(store_.mutex_);
      store_.free_[index_] = true;
    }
    // Notified after the lock is released, so the woken thread can take the mutex at once. One
    // slot came free, so one waiter is enough.
    store_.returned_.notify_one();
  }

  Store& store_;
  std::size_t index_ = 0;
  bool given_ = false;
};

namespace {

// `work` on a session of `store`'s; a failure of the database is Unavailable.
template <class Work>
auto WithSession(Store& store, Work&& work) {
  // Declared outside the try block, so the handler can still mark the session broken before the
  // lease gives it back. Exceptions other than SOCI's pass through and leave the session unmarked.
  Store::Lease lease(store);
  try {
    return work(lease.session());
  } catch (const soci::soci_error& e) {
    lease.MarkBroken();
    throw Unavailable("the database failed: " + FirstLine(e.what()));
  }
}

}  // namespace

// Strips the prefix from a SQLite name, so "sqlite:runs/b.sqlite" leaves "runs/b.sqlite", while a
// PostgreSQL URL is kept whole. All sessions are connected here, so a wrong path or an unreachable
// server shows at the start and not at the first request.
Store::Store(const std::string& database, std::size_t sessions) : database_(database) {
  if (database.rfind("sqlite:", 0) == 0) {
    sqlite_ = true;
    database_ = database.substr(7);
    if (database_.empty()) throw std::runtime_error("sqlite: needs the database file's path");
  } else if (database.rfind("postgresql://", 0) != 0 && database.rfind("postgres://", 0) != 0) {
    throw std::runtime_error("the database is sqlite:PATH or postgresql://...: " + database);
  }
  // The set-up below uses the first session, and with an empty pool each lease would wait out its
  // time and fail.
  if (sessions == 0) sessions = 1;
  for (std::size_t i = 0; i < sessions; ++i) {
    sessions_.push_back(std::make_unique<soci::session>());
    free_.push_back(true);
    broken_.push_back(false);
  }
  try {
    for (auto& s : sessions_) Connect(*s);
    soci::session& sql = *sessions_.front();
    const std::string id = sqlite_ ? "id INTEGER PRIMARY KEY" : "id BIGSERIAL PRIMARY KEY";
    // The large columns last: SQLite reads a row's columns in order, and a
    // board page needs none of them.
    sql << "CREATE TABLE IF NOT EXISTS runs (" + id +
               ", sha256 TEXT NOT NULL UNIQUE, status TEXT NOT NULL,"
               " received_ms BIGINT NOT NULL, claimed_until_ms BIGINT NOT NULL DEFAULT 0,"
               " verified_ms BIGINT, error TEXT, problem TEXT, name TEXT,"
               " name_cp437 TEXT, score BIGINT NOT NULL DEFAULT 0,"
               " levels BIGINT NOT NULL DEFAULT 0, won INTEGER NOT NULL DEFAULT 0,"
               " control TEXT, autopilot INTEGER NOT NULL DEFAULT 0,"
               " ranked INTEGER NOT NULL DEFAULT 0, game_ms BIGINT NOT NULL DEFAULT 0,"
               " verdict TEXT, recording TEXT)";
    // The indexes follow Board's query: first the columns compared for equality, then score and id
    // in the order of the list, so that a page can be read without sorting. IF NOT EXISTS leaves
    // an existing table or index as it is: a column added to the text above does not reach a
    // database already set up.
    sql << "CREATE INDEX IF NOT EXISTS runs_board ON runs (ranked, autopilot, score DESC, id)";
    sql << "CREATE INDEX IF NOT EXISTS runs_board_by_control"
           " ON runs (ranked, autopilot, control, score DESC, id)";
    sql << "CREATE INDEX IF NOT EXISTS runs_pending ON runs (status, claimed_until_ms)";
  } catch (const std::exception& e) {
    throw std::runtime_error("cannot open the database " + database + ": " + FirstLine(e.what()));
  }
}

Store::~Store() = default;

// Also called by Lease when it reopens a session, so settings that belong to a connection have to
// be made here and not in the constructor.
void Store::Connect(soci::session& session) {
  if (!sqlite_) {
    session.open(soci::postgresql, PostgresUrl(database_));
    // Without this PostgreSQL sends a notice for each table or index that IF NOT EXISTS finds
    // already there.
    session << "SET client_min_messages = warning";
    return;
  }
  const std::filesystem::path parent = std::filesystem::path(database_).parent_path();
  // SQLite creates a missing file but not its directories. A bare file name has no parent and
  // needs none.
  if (!parent.empty()) std::filesystem::create_directories(parent);
  session.open(soci::sqlite3, "db=\"" + database_ + "\" timeout=10");
  // An answer "stored" is on the disk: every commit is synced through the WAL.
  std::string mode;
  session << "PRAGMA journal_mode=WAL", soci::into(mode);
  session << "PRAGMA synchronous=FULL";
}

// Takes a lease like any other work, so a pool that stays busy for the whole wait also answers
// false, and a broken session is reopened on the way.
bool Store::Reachable() {
  try {
    return WithSession(*this, [](soci::session& sql) {
      int one = 0;
      sql << "SELECT 1", soci::into(one);
      return one == 1;
    });
  } catch (const Unavailable&) {
    return false;
  }
}

// The UNIQUE digest decides between two senders of the same game: the insert adds one row or none,
// and the SELECT then finds the id in both cases. If two servers store one digest at once, one
// gets {7, true} and the other {7, false}. A run already there keeps its status, recording and
// claim.
std::pair<long long, bool> Store::AddPending(const std::string& sha256,
                                             const std::string& recording, long long nowMs,
                                             long long claimedUntilMs) {
  return WithSession(*this, [&](soci::session& sql) {
    soci::statement insert =
        (sql.prepare << "INSERT INTO runs (sha256, recording, status, received_ms,"
                        " claimed_until_ms) VALUES (:sha, :rec, 'pending', :now, :until)"
                        " ON CONFLICT (sha256) DO NOTHING",
         soci::use(sha256), soci::use(recording), soci::use(nowMs), soci::use(claimedUntilMs));
    insert.execute(true);
    const bool added = insert.get_affected_rows() == 1;
    long long id = 0;
    sql << "SELECT id FROM runs WHERE sha256 = :sha", soci::use(sha256), soci::into(id);
    return std::make_pair(id, added);
  });
}

std::optional<Run> Store::Find(long long id) {
  return WithSession(*this, [&](soci::session& sql) -> std::optional<Run> {
    RunRow row;
    soci::statement st(sql);
    // Results and parameters are exchanged before alloc, prepare and define_and_bind, the order
    // SOCI asks for when a statement is built by hand.
    row.Bind(st);
    st.exchange(soci::use(id));
    st.alloc();
    st.prepare(std::string("SELECT ") + kRunColumns + " FROM runs WHERE id = :id");
    st.define_and_bind();
    if (!st.execute(true)) return std::nullopt;
    return row.Take();
  });
}

std::optional<std::string> Store::Recording(long long id) {
  return WithSession(*this, [&](soci::session& sql) -> std::optional<std::string> {
    std::string recording;
    soci::indicator ind{};
    sql << "SELECT recording FROM runs WHERE id = :id", soci::use(id), soci::into(recording, ind);
    // An unknown id and a run whose file Finish has dropped both give no value.
    if (!sql.got_data() || ind != soci::i_ok) return std::nullopt;
    return recording;
  });
}

void Store::Finish(long long id, const Outcome& o, long long nowMs) {
  WithSession(*this, [&](soci::session& sql) {
    const std::string status = o.verified ? "verified" : "rejected";
    // `name` alone decides whether both name columns are NULL. The local copies must live until
    // the statement has run, because soci::use keeps references.
    soci::indicator nameInd = o.name ? soci::i_ok : soci::i_null;
    soci::indicator cp437Ind = nameInd;
    const std::string name = o.name.value_or("");
    const std::string nameCp437 = o.nameCp437.value_or("");
    const int won = o.won, autopilot = o.autopilot, ranked = o.ranked;
    // A verified run keeps its file, and so does one rejected as "too_slow" or "replay_failed".
    // With "not_verified" keep is 0 and the recording becomes NULL, after which Retry no longer
    // matches the row.
    const int keep = o.verified || o.SaysNothingOfTheGame();
    // A rejected run keeps its digest and reason, not its file.
    sql << "UPDATE runs SET status = :status, verified_ms = :now, error = :error,"
           " problem = :problem, verdict = :verdict, name = :name, name_cp437 = :cp437,"
           " score = :score, levels = :levels, won = :won, control = :control,"
           " autopilot = :autopilot, ranked = :ranked, game_ms = :game,"
           " recording = CASE WHEN :keep = 1 THEN recording ELSE NULL END"
           " WHERE id = :id AND status = 'pending'",
        soci::use(status), soci::use(nowMs), soci::use(o.error), soci::use(o.problem),
        soci::use(o.verdict), soci::use(name, nameInd), soci::use(nameCp437, cp437Ind),
        soci::use(o.score), soci::use(o.levels), soci::use(won), soci::use(o.control),
        soci::use(autopilot), soci::use(ranked), soci::use(o.gameMs), soci::use(keep),
        soci::use(id);
    return 0;
  });
}

// 0 lies before any real time, so the next ClaimPending may take the run without waiting for the
// claim to run out.
void Store::Release(long long id) {
  WithSession(*this, [&](soci::session& sql) {
    sql << "UPDATE runs SET claimed_until_ms = 0 WHERE id = :id AND status = 'pending'",
        soci::use(id);
    return 0;
  });
}

void Store::Retry(long long id) {
  WithSession(*this, [&](soci::session& sql) {
    sql << "UPDATE runs SET status = 'pending', claimed_until_ms = 0"
           " WHERE id = :id AND status = 'rejected' AND recording IS NOT NULL",
        soci::use(id);
    return 0;
  });
}

// Picks the oldest candidates, then claims them one by one. Another server may have read the same
// list, so each UPDATE repeats the conditions and only an affected row counts as ours. With now
// 1000 and until 61000, a claim that ended at 900 is taken; a second server then finds 61000 <
// 1000 false and gets nothing. The result can therefore be shorter than `most` while runs are
// still pending.
std::vector<long long> Store::ClaimPending(long long nowMs, long long untilMs, std::size_t most) {
  return WithSession(*this, [&](soci::session& sql) {
    // SOCI fills the vector in one fetch and shrinks it to the number of rows found.
    std::vector<long long> candidates(most);
    const long long limit = static_cast<long long>(most);
    sql << "SELECT id FROM runs WHERE status = 'pending' AND claimed_until_ms < :now"
           " ORDER BY id LIMIT :most",
        soci::use(nowMs), soci::use(limit), soci::into(candidates);
    std::vector<long long> claimed;
    for (long long id : candidates) {
      soci::statement claim =
          (sql.prepare << "UPDATE runs SET claimed_until_ms = :until WHERE id = :id"
                          " AND status = 'pending' AND claimed_until_ms < :now",
           soci::use(untilMs), soci::use(id), soci::use(nowMs));
      claim.execute(true);
      if (claim.get_affected_rows() == 1) claimed.push_back(id);
    }
    return claimed;
  });
}

// A row does not say who holds it, so the claims of all servers on this database go. Should a run
// be replayed twice for that, Finish accepts the first result and ignores the second.
void Store::ReleaseClaims() {
  WithSession(*this, [](soci::session& sql) {
    sql << "UPDATE runs SET claimed_until_ms = 0 WHERE status = 'pending'";
    return 0;
  });
}

BoardPage Store::Board(const BoardQuery& q) {
  return WithSession(*this, [&](soci::session& sql) {
    // Shared by the count and the list, so the total speaks of the same rows. Values are bound by
    // position: autopilot, then control if the text has it, then limit and offset.
    const std::string where =
        std::string(" FROM runs WHERE ranked = 1 AND autopilot = :autopilot") +
        (q.control ? " AND control = :control" : "");
    const int autopilot = q.autopilot;
    const std::string control = q.control.value_or("");
    BoardPage page;
    {
      soci::statement count(sql);
      count.exchange(soci::into(page.total));
      count.exchange(soci::use(autopilot));
      if (q.control) count.exchange(soci::use(control));
      count.alloc();
      count.prepare("SELECT COUNT(*)" + where);
      count.define_and_bind();
      count.execute(true);
    }
    RunRow row;
    soci::statement st(sql);
    row.Bind(st);
    st.exchange(soci::use(autopilot));
    if (q.control) st.exchange(soci::use(control));
    st.exchange(soci::use(q.limit));
    st.exchange(soci::use(q.offset));
    st.alloc();
    st.prepare(std::string("SELECT ") + kBoardColumns + where +
               " ORDER BY score DESC, id LIMIT :limit OFFSET :offset");
    st.define_and_bind();
    // execute(true) has already fetched the first row, so it is taken before fetch moves on. An
    // offset past the end leaves the rows empty, with the total still set.
    if (st.execute(true)) {
      do {
        page.runs.push_back(row.Take());
      } while (st.fetch());
    }
    return page;
  });
}

}  // namespace board
