/*
 * Turns each recording read from the pipe into an Outcome and sends that back as JSON, which the
 * server reads with OutcomeFromJson; the two JSON functions must therefore agree on keys and
 * types. A recording that does not parse or verify is still answered, with an error and a problem.
 * The loop ends when a frame cannot be read or written.
 */
#include "replay_worker.h"

#include <nlohmann/json.hpp>

#include "board/frames.h"
#include "replay/verified_replay.h"

namespace board {

namespace {

std::string Hex(std::string_view bytes) {
  static const char digits[] = "0123456789abcdef";
  std::string out;
  for (char c : bytes) {
    // char may be signed, and 0x9A would then index before the table. Unsigned, it gives digits 9
    // and 10, "9a".
    const auto u = static_cast<unsigned char>(c);
    out += digits[u >> 4];
    out += digits[u & 15];
  }
  return out;
}

}  // namespace

Outcome ReplayForBoard(const hosts::Script& script, std::chrono::seconds realTime,
                       const std::function<void()>& game) {
  replay::VerifyLimits limits;
  limits.realTime = realTime;
  const replay::Verdict verdict = replay::VerifyRecording(script, "recording", game, limits);
  Outcome o;
  // Filled in before the check below, so that a refused run also keeps its verdict, autopilot flag
  // and time.
  o.verdict = replay::VerdictJson(verdict);
  if (!o.verdict.empty() && o.verdict.back() == '\n') o.verdict.pop_back();
  o.autopilot = verdict.start && verdict.start->autopilot;
  o.gameMs = verdict.time / platform::kMillisecond;
  o.verified = verdict.verified;
  if (!verdict.verified) {
    o.error = verdict.tooSlow ? "too_slow" : "not_verified";
    o.problem = verdict.problem;
    return o;
  }
  const replay::VerifiedGame* best = nullptr;
  for (const replay::VerifiedGame& g : verdict.games) {
    // Scores of 900, 1200 and 1200 leave the second game, as a later equal one does not replace
    // it. An unfinished game is passed over whatever its score.
    if (g.over && (!best || g.score > best->score)) best = &g;
  }
  if (!best) return o;  // verified, but no game was played to its end: nothing to rank
  o.ranked = verdict.shippedLevels;
  o.score = best->score;
  o.levels = best->levelsCompleted;
  o.won = best->won;
  o.control = best->control;
  if (best->rank) {
    o.name = best->name;
    o.nameCp437 = Hex(best->nameCp437);
  }
  return o;
}

std::string OutcomeJson(const Outcome& o) {
  nlohmann::json j = {{"verified", o.verified}, {"error", o.error},     {"problem", o.problem},
                      {"verdict", o.verdict},   {"score", o.score},     {"levels", o.levels},
                      {"won", o.won},           {"control", o.control}, {"autopilot", o.autopilot},
                      {"ranked", o.ranked},     {"gameMs", o.gameMs}};
  // A missing key, not an empty string, stands for a game without a name.
  if (o.name) j["name"] = *o.name;
  if (o.nameCp437) j["nameCp437"] = *o.nameCp437;
  // Names come from the game's table: code page 437 turned into UTF-8, always valid.
  return j.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
}

// Throws on text that is not JSON, on a wrong type and on a missing key other than the two names;
// ReplayPool::Replay catches this and ends the worker.
Outcome OutcomeFromJson(const std::string& text) {
  const nlohmann::json j = nlohmann::json::parse(text);
  Outcome o;
  o.verified = j.at("verified").get<bool>();
  o.error = j.at("error").get<std::string>();
  o.problem = j.at("problem").get<std::string>();
  o.verdict = j.at("verdict").get<std::string>();
  o.score = j.at("score").get<long long>();
  o.levels = j.at("levels").get<long long>();
  o.won = j.at("won").get<bool>();
  o.control = j.at("control").get<std::string>();
  o.autopilot = j.at("autopilot").get<bool>();
  o.ranked = j.at("ranked").get<bool>();
  o.gameMs = j.at("gameMs").get<long long>();
  if (j.contains("name")) o.name = j["name"].get<std::string>();
  if (j.contains("nameCp437")) o.nameCp437 = j["nameCp437"].get<std::string>();
  return o;
}

// `out` may carry nothing but frames: a stray byte would be read as part of a length.
int RunReplayWorker(int in, int out, std::chrono::seconds realTime,
                    const std::function<void()>& game) {
  for (;;) {
    std::optional<std::string> recording = ReadFrame(in, kLargestFrame);
    if (!recording) return 0;
    hosts::Script script;
    std::string error;
    // Made anew each round, so that no field of one recording's outcome shows in the next.
    Outcome outcome;
    if (hosts::ParseScript(*recording, "recording", script, error)) {
      outcome = ReplayForBoard(script, realTime, game);
    } else {
      outcome.error = "not_verified";
      outcome.problem = error;
    }
    if (!WriteFrame(out, OutcomeJson(outcome))) return 1;
  }
}

}  // namespace board
