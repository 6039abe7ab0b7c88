#pragma once

#include "engine/options.h"

// One collection run, from the banner to the summary; returns the exit status.
int collect(options o);
