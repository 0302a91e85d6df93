/*
 * Shows the points after a level and waits; Esc sets GameState.quitRequested, anything else clears
 * it.
 */
#pragma once

void ResultScreen();
void WaitPressRelease();
