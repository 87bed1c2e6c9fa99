// The program's window on the benchmark's X server, for the benchmarks that
// use it through the server as a person does (XTest input, captures).
#pragma once

#include <sys/types.h>

#include <chrono>
#include <thread>

// Xlib's macros (None, Bool, Status) after every header of the including file's own.
#include <X11/Xlib.h>
#include <X11/Xatom.h>

namespace bench_xwindow {

// The mapped top-level window of the process `pid` (by its _NET_WM_PID), looked for over 30 s at most;
// 0 when none showed. Its size goes to `width` and `height`.
inline Window find(Display* display, pid_t pid, int& width, int& height) {
    const Atom wm_pid = XInternAtom(display, "_NET_WM_PID", False);
    Window found = 0;
    for (const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(30);
         std::chrono::steady_clock::now() < until && found == 0;) {
        Window root = 0, parent = 0, *children = nullptr;
        unsigned count = 0;
        if (XQueryTree(display, DefaultRootWindow(display), &root, &parent, &children, &count) != 0) {
            for (unsigned i = 0; i < count && found == 0; ++i) {
                XWindowAttributes a;
                if (XGetWindowAttributes(display, children[i], &a) == 0 || a.map_state != IsViewable) continue;
                Atom type = 0;
                int format = 0;
                unsigned long items = 0, after = 0;
                unsigned char* data = nullptr;
                if (XGetWindowProperty(display, children[i], wm_pid, 0, 1, False, XA_CARDINAL, &type, &format, &items,
                                       &after, &data) == Success &&
                    data != nullptr && items == 1 &&
                    *reinterpret_cast<unsigned long*>(data) == static_cast<unsigned long>(pid)) {
                    found = children[i];
                    width = a.width;
                    height = a.height;
                }
                if (data != nullptr) XFree(data);
            }
            if (children != nullptr) XFree(children);
        }
        if (found == 0) std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
    return found;
}

}  // namespace bench_xwindow
