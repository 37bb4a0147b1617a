#pragma once

// The event queue and every event record.
#include "MOposEvent.h"
#include "MOposErrorEvent.h"
#include "MOposOutputCompleteEvent.h"
#include "MOposStatusEvent.h"
#include "MOposEventManager.h"
