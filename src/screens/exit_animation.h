/*
 * Blocks through its timed steps, then returns in text mode, tone off.
 */
#pragma once

void ExitAnimation();
