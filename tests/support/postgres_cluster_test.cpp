// The board tests' own PostgreSQL server: what was committed outlives a stop
// and a crash, and nothing of it outlives the cluster.
#include "support/postgres_cluster.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <libpq-fe.h>

#include <chrono>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

namespace rotorflug::testing {
namespace {

using ::testing::HasSubstr;
using ::testing::IsEmpty;
using ::testing::Not;
using ::testing::StartsWith;

// The first value a statement gives ("" for none), or what went wrong.
std::string Query(const std::string& url, const std::string& sql) {
  // PQconnectdb hands back an object even when the connection fails, so both paths below end in
  // PQfinish. Each call opens a connection of its own, so no session has to survive a restart of
  // the server.
  PGconn* connection = PQconnectdb(url.c_str());
  std::string result;
  if (PQstatus(connection) != CONNECTION_OK) {
    result = std::string("no connection: ") + PQerrorMessage(connection);
  } else {
    PGresult* answer = PQexec(connection, sql.c_str());
    ExecStatusType status = PQresultStatus(answer);
    // A statement without a result set, such as create or insert, ends as PGRES_COMMAND_OK and
    // leaves result empty. That is why the tests compare such calls with "": any error text would
    // differ.
    if (status == PGRES_TUPLES_OK && PQntuples(answer) > 0) {
      result = PQgetvalue(answer, 0, 0);
    } else if (status != PGRES_TUPLES_OK && status != PGRES_COMMAND_OK) {
      result = std::string("error: ") + PQresultErrorMessage(answer);
    }
    // PQgetvalue points into answer, so the value had to be copied into result before this.
    PQclear(answer);
  }
  PQfinish(connection);
  return result;
}

// The processes working in dir: a server's all work in its data directory.
std::vector<std::string> ProcessesIn(const std::filesystem::path& dir) {
  std::vector<std::string> found;
  std::error_code ec;
  for (const auto& entry : std::filesystem::directory_iterator("/proc", ec)) {
    const std::string name = entry.path().filename();
    // Only the entries of /proc named by a number are processes.
    if (name.find_first_not_of("0123456789") != std::string::npos) continue;
    // A process can end during the walk, or its link may be unreadable; ec is then set and the
    // entry is skipped.
    const std::string cwd = std::filesystem::read_symlink(entry.path() / "cwd", ec).string();
    // The slash keeps out a sibling whose name merely begins like dir. With dir /tmp/x, a server
    // in /tmp/x/data matches and one in /tmp/xy/data does not. Linux appends " (deleted)" to a
    // removed directory's link, so the prefix still matches after the cluster is gone.
    if (!ec && cwd.starts_with(dir.string() + "/")) found.push_back(name);
  }
  return found;
}

TEST(PostgresClusterTest, KeepsWhatWasCommittedAcrossAStopAndACrash) {
  std::string why;
  ASSERT_TRUE(PostgresCluster::Available(why)) << why;
  PostgresCluster cluster;
  ASSERT_TRUE(cluster.Start()) << cluster.error();
  const std::string url = cluster.url();
  EXPECT_EQ(url, "postgresql://rotorflug@127.0.0.1:" + std::to_string(cluster.port()) + "/board");
  ASSERT_EQ(Query(url, "create table scores (name text, points integer)"), "");
  ASSERT_EQ(Query(url, "insert into scores values ('ada', 1200)"), "");

  ASSERT_TRUE(cluster.Stop()) << cluster.error();
  EXPECT_FALSE(cluster.running());
  EXPECT_THAT(Query(url, "select 1"), StartsWith("no connection"));
  ASSERT_TRUE(cluster.Start()) << cluster.error();
  // A restart keeps the port, so the address taken before the stop stays good.
  EXPECT_EQ(cluster.url(), url);
  EXPECT_EQ(Query(url, "select name || ' ' || points from scores"), "ada 1200");

  // Without an explicit transaction the insert is committed when Query returns, so the crash that
  // follows must not lose it.
  ASSERT_EQ(Query(url, "insert into scores values ('bob', 900)"), "");
  ASSERT_TRUE(cluster.Kill()) << cluster.error();
  ASSERT_TRUE(cluster.Start()) << cluster.error();
  std::string rows;
  ASSERT_TRUE(cluster.Psql("select name, points from scores order by points", rows))
      << cluster.error();
  // Psql prints unaligned rows without headers: columns parted by "|", 900 before 1200 by the
  // order asked for.
  EXPECT_EQ(rows, "bob|900\nada|1200\n");
}

TEST(PostgresClusterTest, SaysWhatFailedAndLeavesNothingBehind) {
  std::string why;
  ASSERT_TRUE(PostgresCluster::Available(why)) << why;
  // Declared outside the block because the path is still needed once the cluster is destroyed.
  std::filesystem::path dir;
  {
    PostgresCluster cluster;
    ASSERT_TRUE(cluster.Start()) << cluster.error();
    dir = cluster.directory();
    EXPECT_EQ(dir.parent_path(), std::filesystem::temp_directory_path());
    std::string rows;
    EXPECT_FALSE(cluster.Psql("select * from nowhere", rows));
    // psql's stderr goes to commands.log, whose last lines Fail appends to error().
    EXPECT_THAT(cluster.error(), HasSubstr("relation \"nowhere\" does not exist"));
    // Proves that ProcessesIn can see this server; otherwise the empty list expected at the end
    // would prove nothing.
    ASSERT_THAT(ProcessesIn(dir), Not(IsEmpty()));
  }
  EXPECT_FALSE(std::filesystem::exists(dir));
  // A server's last children may still be on their way out on a busy machine.
  for (int i = 0; i < 100 && !ProcessesIn(dir).empty(); ++i) {
    // At most 100 waits of 50 ms, so about 5 s before the check below decides.
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  }
  EXPECT_THAT(ProcessesIn(dir), IsEmpty());
}

}  // namespace
}  // namespace rotorflug::testing
