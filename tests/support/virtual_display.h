#pragma once

#include <xcb/xcb.h>

#include <sys/types.h>
#include <string>
#include <vector>

namespace kel::test {

// A virtual X display of its own (Xvfb, no window manager) for tests that look at real
// top-level windows, with a connection that opens titled windows on it. DISPLAY names it while
// it lives.
class VirtualDisplay {
public:
    VirtualDisplay();
    ~VirtualDisplay();
    VirtualDisplay(const VirtualDisplay&) = delete;
    VirtualDisplay& operator=(const VirtualDisplay&) = delete;

    const std::string& name() const { return name_; }
    // A mapped top-level window whose `_NET_WM_NAME` is `title`.
    xcb_window_t openWindow(const std::string& title);
    void closeWindow(xcb_window_t window);
    // Sets the root window's `_NET_CLIENT_LIST`, as a window manager keeps it.
    void setClientList(const std::vector<xcb_window_t>& windows);

private:
    xcb_atom_t atom(const char* name);
    pid_t server_ = -1;
    std::string name_;
    std::string previousDisplay_;
    bool hadDisplay_ = false;
    xcb_connection_t* connection_ = nullptr;
    xcb_screen_t* screen_ = nullptr;
};

}  // namespace kel::test
