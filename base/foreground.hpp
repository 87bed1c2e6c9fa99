// Work someone waits on and work no one waits on. An export marks itself
// busy while it runs; work done in the background for the window (a
// status count that composes every story of a large document) stands aside
// between its steps while any such work is under way, so that the two do not
// share the cores the waited-on work needs.
#pragma once

namespace base::foreground {

// Marks the work under way on this thread as waited on, for as long as it lives.
class Busy {
public:
    Busy();
    ~Busy();
    Busy(const Busy&) = delete;
    Busy& operator=(const Busy&) = delete;
};

// Marks the work on this thread, for as long as it lives, as work no one waits on.
class Background {
public:
    Background();
    ~Background();
    Background(const Background&) = delete;
    Background& operator=(const Background&) = delete;
};

// On a thread marked as background work, waits while waited-on work is under
// way (returning early when the program is ending); at once elsewhere.
void stand_aside();

// Whether waited-on work is under way.
[[nodiscard]] bool busy();

}  // namespace base::foreground
