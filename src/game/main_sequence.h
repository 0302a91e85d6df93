// The game from its start to its end: the start-up, then title, level,
// result, table and menu in turn until EXIT is chosen, then the farewell.
#pragma once

void RunGame();
// The screens after a level: result, high-score table and menu (the first
// two only once the game is over). True when EXIT was chosen.
bool AfterLevel();

// Every global of the game back to its value at program start (all zero, the
// built-in tables as stored).
void ResetAllGlobals();
