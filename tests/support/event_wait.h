#pragma once
// Runs the event loop until a condition holds or the time is up.

#include <functional>

bool WaitUntil(const std::function<bool()>& condition, int timeoutMs = 5000);
// Runs the event loop for the given time.
void PumpEvents(int ms);
