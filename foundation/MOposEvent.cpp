#include "MOposEvent.h"

namespace mutil {

MOposEvent::~MOposEvent() = default;

void MOposEvent::DeleteEvent()
{
    delete this;
}

} // namespace mutil
