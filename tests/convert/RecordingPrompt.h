// The recording prompt now lives with the other shared test doubles.
#pragma once

#include "support/RecordingPrompt.h"
