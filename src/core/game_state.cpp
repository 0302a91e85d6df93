/*
 * Defines the shared game record and traces its level, lives and score as JSON members.
 */
#include "game_state.h"

#include <string>

#include "platform/pc.h"

GameStateRecord GameState;

void TraceScreen(const char* name) {
  std::string line = "\"event\":\"screen\",\"name\":\"";
  for (const char* c = name; *c != '\0'; ++c) {
    // Escaped so that a quote in the name cannot end the JSON string early.
    if (*c == '"' || *c == '\\') line.push_back('\\');
    line.push_back(*c);
  }
  line += "\",\"level\":" + std::to_string(GameState.level);
  line += ",\"lives\":" + std::to_string(GameState.lives);
  line += ",\"score\":" + std::to_string(GameState.score);
  pc::Trace(line);
}
