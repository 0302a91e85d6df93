#pragma once

void StartUpScreen();
