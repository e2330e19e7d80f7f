#pragma once

#include <string>

namespace kel {

// Tells whether a top-level window with a given title is open on the desktop, whatever program
// owns it: how a program keeps from starting a second copy of a sibling that is still showing.
// Tests hand the windows a double instead.
class WindowLookup {
public:
    virtual ~WindowLookup() = default;
    // Whether a top-level window's title is exactly `title` (UTF-8); the window class is not
    // looked at.
    virtual bool exists(const std::string& title) = 0;
};

// The real lookup on X11: the `_NET_WM_NAME` of the windows in the root window's
// `_NET_CLIENT_LIST` when a window manager keeps one, of the root's children otherwise. Without
// a display (or when it cannot be reached) no window exists.
class X11WindowLookup : public WindowLookup {
public:
    bool exists(const std::string& title) override;
};

}  // namespace kel
