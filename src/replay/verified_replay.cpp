/*
 * Replays a recording on a machine of its own and reports whether the game ran and ended as it
 * should. VerifyRecording sets up the start in a scratch directory and runs the game under a host
 * that never waits. While it runs, the host turns the game's screen trace lines into a list of
 * games with score, rank and name, reading the high-score table from disk at the right moments.
 * Afterwards the way the run ended decides the problem text, and an empty one means verified.
 * VerdictJson writes the result out as one line.
 */
#include "verified_replay.h"

#include <cstdio>
#include <fstream>

#include "core/game_state.h"
#include "core/level_map.h"
#include "hosts/common/console.h"
#include "hosts/common/run_program.h"
#include "hosts/common/script_writer.h"
#include "hosts/common/shipped_levels.h"
#include "hosts/common/trace_reader.h"
#include "platform/host.h"
#include "platform/machine.h"
#include "replay/recorded_start.h"
#include "replay/scratch_directory.h"
#include "screens/highscore.h"

namespace replay {

namespace {

using platform::Machine;
using platform::Nanos;

struct Row {
  std::string name;  // code page 437, as the game holds it
  long score = 0;
};
using Table = std::array<Row, 5>;
// Five entries of 12 bytes, each with its name from byte 0 and its score in bytes 10 and 11.
constexpr std::size_t kTableBytes = 60;

// l.dat as the game reads it; nothing when it holds less than a table.
std::optional<Table> ReadTable(const std::string& path) {
  std::ifstream f(path, std::ios::binary);
  char bytes[kTableBytes];
  if (!f.read(bytes, sizeof bytes)) return std::nullopt;
  Table table;
  for (std::size_t e = 0; e < table.size(); ++e) {
    const char* entry = bytes + 12 * e;
    for (std::size_t c = 0; c < kNameLength; ++c) {
      // The file holds name bytes raised by NameByteOffset; taking it off and casting back to a
      // byte restores the character.
      table[e].name += static_cast<char>(static_cast<std::uint8_t>(entry[c]) - NameByteOffset);
    }
    // Low byte first and unsigned: E8h 03h is 1000, and no score reads as negative.
    table[e].score = static_cast<std::uint8_t>(entry[10]) | static_cast<std::uint8_t>(entry[11])
                                                                << 8;
  }
  return table;
}

// The table the game holds in memory, which it keeps when l.dat cannot be read.
Table TableInMemory() {
  Table table;
  for (std::size_t e = 0; e < table.size(); ++e) {
    table[e] = {HighScoreTable[e].name, HighScoreTable[e].score};
  }
  return table;
}

// The rank the high-score screen gives `score` against `table`, as it ranks:
// from the last entry up, past every entry below the score; 6 when none is.
int RankIn(const Table& table, long score) {
  // An equal score stays ahead of the new one: against 500, 400, 300, 200, 100 a score of 300
  // stops at the third entry and ranks 4.
  for (int e = static_cast<int>(table.size()) - 1; e >= 0; --e) {
    if (table[static_cast<std::size_t>(e)].score >= score) return e + 2;
  }
  return 1;
}

// Cuts the padding of a fixed-width name, blanks and zero bytes alike; blanks inside the name
// stay.
std::string BlanksAtTheEndCut(std::string cp437) {
  while (!cp437.empty() && (cp437.back() == ' ' || cp437.back() == '\0')) cp437.pop_back();
  return cp437;
}

// Watches the game's trace as it replays; nothing is seen or heard, and the
// machine never waits.
class VerifyHost final : public platform::Host {
 public:
  VerifyHost(std::string table, Verdict& verdict,
             std::optional<std::chrono::steady_clock::time_point> deadline)
      : table_(std::move(table)), verdict_(verdict), deadline_(deadline) {}

  void OnRetrace(Machine& machine, Nanos) override {
    // Real time is looked at only here, once a retrace. The flag records why the run was stopped,
    // which the program's result alone would not tell.
    if (deadline_ && std::chrono::steady_clock::now() > *deadline_) {
      tooSlow_ = true;
      machine.RequestQuit();
    }
  }
  // Claims at once that the wait is over, so virtual time moves on without real time passing.
  Nanos Idle(Machine&, Nanos until) override { return until; }
  void OnVideoModeChange(Machine&, bool) override {}
  void OnConsoleOutput(std::string_view) override {}
  void OnTrace(std::string_view line) override;

  bool tooSlow() const { return tooSlow_; }

 private:
  VerifiedGame& Game() {
    // A result, high-score or menu line may come before any title line; it then gets a game of its
    // own to fill in.
    if (verdict_.games.empty()) verdict_.games.emplace_back();
    return verdict_.games.back();
  }

  std::string table_;  // l.dat's path
  Verdict& verdict_;
  std::optional<std::chrono::steady_clock::time_point> deadline_;
  bool tooSlow_ = false;
};

// Follows the game from screen to screen: a title line opens a new entry, and the later screens
// fill in the latest one. Other trace lines are ignored.
void VerifyHost::OnTrace(std::string_view text) {
  const hosts::TraceLine line{std::string(text)};
  if (!line.Is("screen")) return;
  const std::string screen = line.Get("name");
  verdict_.screens.push_back(screen);
  const long level = line.Int("level");
  const long score = line.Int("score");
  if (screen == "title") {
    VerifiedGame& game = verdict_.games.emplace_back();
    const ControlChoiceRecord& choice = GameState.ControlChoice;
    game.control = choice.useJoystick ? "joystick" : "mouse";
    game.mouseEasy = !choice.useJoystick && choice.mouseEasy;
  }
  if (screen == "result") {
    VerifiedGame& game = Game();
    game.score = score;
    // The line names the level reached, so level 4 means three completed; the floor keeps a level
    // of 0 from giving -1.
    game.levelsCompleted = static_cast<int>(std::max(0L, level - 1));
    game.won = level == kLevelCount + 1;
  }
  if (screen == "highscore") {
    // The screen reads l.dat after this line: the table it starts from.
    VerifiedGame& game = Game();
    game.over = true;
    game.score = score;
    const Table before = ReadTable(table_).value_or(TableInMemory());
    const int rank = RankIn(before, score);
    // Rank 6 lies below the five entries, so the rank stays unset and the menu branch looks for no
    // name.
    if (rank <= static_cast<int>(before.size())) game.rank = rank;
  }
  if (screen == "menu") {
    // The table is written anew before the menu comes.
    VerifiedGame& game = Game();
    std::optional<Table> after = ReadTable(table_);
    // The name is found by the rank worked out earlier, rank 1 being entry 0. If the file cannot
    // be read, the name stays as it was.
    if (game.rank && after) {
      game.nameCp437 = BlanksAtTheEndCut((*after)[*game.rank - 1].name);
      game.name = hosts::Cp437ToUtf8(game.nameCp437);
    }
  }
}

std::string Json(std::string_view text) {
  std::string out = "\"";
  for (char c : text) {
    // Unsigned, since bytes from 80h up would be negative in a signed char and be escaped as
    // control characters. They pass through unchanged, so the text must already be UTF-8.
    auto u = static_cast<unsigned char>(c);
    if (c == '"' || c == '\\') {
      out += '\\';
      out += c;
    } else if (u < 0x20) {
      char buf[8];
      std::snprintf(buf, sizeof buf, "\\u%04x", u);
      out += buf;
    } else {
      out += c;
    }
  }
  return out + "\"";
}

std::string Bool(bool b) {
  return b ? "true" : "false";
}

std::string Seconds(Nanos t) {
  return hosts::FormatDecimal(t, platform::kSecond);
}

}  // namespace

Verdict VerifyRecording(const hosts::Script& script, const std::string& name,
                        const std::function<void()>& game, const VerifyLimits& limits) {
  Verdict verdict;
  if (script.recording) verdict.digests = script.recording->digests;
  platform::MachineConfig config;
  config.programPath = "/rotorflug";
  // Declared before the machine and the host, so it is destroyed after them and the directory
  // outlasts both.
  ScratchDirectory scratch;
  hosts::RecordingStart start;
  if (!SetUpReplay(script, name, scratch, config, start, verdict.problem)) return verdict;
  verdict.start = start;
  verdict.shippedLevels = hosts::IsShippedLevelSet(start.levels, hosts::ShippedLevelFiles());

  const Nanos lastInput = script.events.empty() ? 0 : script.events.back().time;
  // With no recorded end, the game may play on for a fixed time after the last input, but never
  // past the caller's limit. With one, the caller's limit alone is set before EndAsRecorded gets
  // the configuration.
  config.maxTime = std::min(limits.virtualTime, lastInput + kPlayPastTheLastInput);
  if (script.end) config.maxTime = limits.virtualTime;
  hosts::EndAsRecorded(script, config);

  std::optional<std::chrono::steady_clock::time_point> deadline;
  // Counted from here, so that setting up the start takes nothing off the limit.
  if (limits.realTime) deadline = std::chrono::steady_clock::now() + *limits.realTime;
  Machine machine(config);
  VerifyHost host(scratch.path() + "/l.dat", verdict, deadline);
  machine.SetHost(&host);
  machine.QueueInputFrom(script.events.Source());
  const hosts::ProgramResult result = hosts::RunProgram(machine, game);
  // The host is destroyed before the machine, which must not be left pointing at it.
  machine.SetHost(nullptr);
  verdict.replayed = true;
  verdict.time = machine.Now();
  verdict.exitCode = result.code;

  const std::optional<hosts::RecordingEnd>& end = script.end;
  verdict.tooSlow = host.tooSlow();
  // The order of the cases picks the message. The real-time limit goes first, because the host
  // itself stopped that run; outliving the recorded end goes before the plain time-out, which
  // would give a less exact reason.
  if (host.tooSlow()) {
    verdict.problem = "the replay took longer than its limit of real time";
  } else if (hosts::OutlivedTheRecordedEnd(script, config, result.timedOut)) {
    verdict.endAsRecorded = false;
    verdict.problem =
        "the game has not ended by the recording's end at " + hosts::FormatScriptTime(end->time);
  } else if (result.timedOut) {
    verdict.problem = machine.PendingInput() == 0
                          ? "the replay ran out of input before the game ended"
                          : "the replay reached its limit of " + Seconds(config.maxTime) + " s";
  } else if (end) {
    // Both must match exactly, the virtual time to the nanosecond and the exit code.
    verdict.endAsRecorded = end->time == verdict.time && end->code == result.code;
    if (!*verdict.endAsRecorded) {
      verdict.problem = "the game ended at " + hosts::FormatScriptTime(verdict.time) +
                        " with exit code " + std::to_string(result.code) +
                        ", not as the recording's end says";
    }
  }
  // A nonzero exit code fails the replay even when the recording ends with the same code; a
  // problem found above keeps its own text.
  if (verdict.problem.empty() && verdict.exitCode != 0) {
    verdict.problem = "the game ended with exit code " + std::to_string(verdict.exitCode);
  }
  verdict.verified = verdict.problem.empty();
  return verdict;
}

// Builds the object by hand in a fixed key order. The header's fields appear only if the start was
// set up, the game's only if the replay ran, so a reader must expect either group to be absent.
std::string VerdictJson(const Verdict& v) {
  std::string j = "{\"verified\":" + Bool(v.verified);
  j += ",\"problem\":" + (v.problem.empty() ? std::string("null") : Json(v.problem));
  if (v.start) {
    j += ",\"format\":" + std::to_string(v.start->format);
    j += ",\"program\":" + Json(v.start->program);
    j += ",\"language\":" + Json(v.start->language);
    j += ",\"levels\":{\"shipped\":" + Bool(v.shippedLevels) + ",\"sha256\":[";
    for (std::size_t i = 0; i < v.digests.size(); ++i) {
      if (i) j += ',';
      j += v.digests[i].empty() ? std::string("null") : Json(v.digests[i]);
    }
    j += "]},\"table\":" + Bool(v.start->table.has_value());
    j += ",\"autopilot\":" + Bool(v.start->autopilot);
    j += ",\"mouse\":" + Bool(!v.start->noMouse) + ",\"joystick\":" + Bool(!v.start->noJoystick);
  }
  if (v.replayed) {
    j += ",\"screens\":[";
    for (std::size_t i = 0; i < v.screens.size(); ++i) {
      if (i) j += ',';
      j += Json(v.screens[i]);
    }
    j += "],\"games\":[";
    for (std::size_t i = 0; i < v.games.size(); ++i) {
      const VerifiedGame& g = v.games[i];
      if (i) j += ',';
      // The name depends on the rank: null without one, and a string, perhaps empty, with one.
      j += "{\"score\":" + std::to_string(g.score) +
           ",\"levelsCompleted\":" + std::to_string(g.levelsCompleted) + ",\"won\":" + Bool(g.won) +
           ",\"over\":" + Bool(g.over) +
           ",\"rank\":" + (g.rank ? std::to_string(*g.rank) : std::string("null")) +
           ",\"name\":" + (g.rank ? Json(g.name) : std::string("null")) +
           ",\"control\":" + Json(g.control) + ",\"mouseEasy\":" + Bool(g.mouseEasy) + "}";
    }
    // The last game's results are repeated at the top level, for readers that want just one; with
    // no games they are a fresh VerifiedGame's values.
    const VerifiedGame last = v.games.empty() ? VerifiedGame{} : v.games.back();
    j += "],\"score\":" + std::to_string(last.score);
    j += ",\"levelsCompleted\":" + std::to_string(last.levelsCompleted);
    j += ",\"won\":" + Bool(last.won);
    j += ",\"rank\":" + (last.rank ? std::to_string(*last.rank) : std::string("null"));
    j += ",\"name\":" + (last.rank ? Json(last.name) : std::string("null"));
    j += ",\"time\":" + Seconds(v.time) + ",\"exitCode\":" + std::to_string(v.exitCode);
    // Null here means that no comparison with a recorded end was made, which differs from false.
    j += ",\"endAsRecorded\":" + (v.endAsRecorded ? Bool(*v.endAsRecorded) : std::string("null"));
  }
  return j + "}\n";
}

}  // namespace replay
