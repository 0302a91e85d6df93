#pragma once

#include "runtime/text.h"

extern const Text CreditsText;  // 108 characters, beginning with six blanks

void GameOverMenu(bool& exitChosen);
void TickerStep();
