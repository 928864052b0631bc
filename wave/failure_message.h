// The message boxes of failed wave calls. Each fills ErrorText with the
// platform's text for the code (the error-text function of the direction
// concerned, buffer length 200) and shows one box whose lines are separated
// by single carriage returns.
#pragma once

#include <string>

#include "platform/multimedia.h"

// "<operation>" CR CR "<error text>"
void ShowWaveInFailure(const std::string& operation, MMRESULT code);
void ShowWaveOutFailure(const std::string& operation, MMRESULT code);

// "waveInOpen" (resp. "waveOutOpen") CR CR "<code>" CR CR "<error text>".
void ShowWaveInOpenFailure(MMRESULT code);
void ShowWaveOutOpenFailure(MMRESULT code);
