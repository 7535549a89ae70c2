#pragma once

#include "geometry/alignment.h"

namespace carvelin {

class Display;
class Keyboard;
class TabletLink;

// The alignment screen: takes the reference line's two endpoints from the
// tablet until the right one lies right of the left one, shows the
// alignment and waits for Enter.
Alignment TakeAlignment(Display& display, Keyboard& keyboard, TabletLink& tablet);

}  // namespace carvelin
