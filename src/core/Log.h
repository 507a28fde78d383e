#pragma once

// The console lines live in the platform layer, so that every layer can write them.
#include "platform/Log.h"
