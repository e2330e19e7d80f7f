#pragma once

#include <set>
#include <string>

namespace kel {

// Tells whether a top-level window with a given title is open on the desktop, whatever program
// owns it: how a program keeps from starting a second copy of a sibling that is still showing.
// Tests replace it.
class WindowLookup {
public:
    virtual ~WindowLookup() = default;
    // Whether a top-level window's title is exactly `title` (UTF-8); the window class is not
    // looked at.
    virtual bool exists(const std::string& title) = 0;
};

// The lookup in use: the real one unless a test replaced it.
WindowLookup& windowLookup();
// Replaces the lookup (nullptr returns to the real one); the caller keeps ownership.
void setWindowLookup(WindowLookup* lookup);

// The real lookup on X11: the `_NET_WM_NAME` of the windows in the root window's
// `_NET_CLIENT_LIST` when a window manager keeps one, of the root's children otherwise. Without
// a display (or when it cannot be reached) no window exists.
class X11WindowLookup : public WindowLookup {
public:
    bool exists(const std::string& title) override;
};

// Test double: the windows whose titles it holds exist; installs itself while it lives.
class ListedWindows : public WindowLookup {
public:
    ListedWindows() { setWindowLookup(this); }
    ~ListedWindows() override { setWindowLookup(nullptr); }
    ListedWindows(const ListedWindows&) = delete;
    ListedWindows& operator=(const ListedWindows&) = delete;

    void open(const std::string& title) { titles_.insert(title); }
    void close(const std::string& title) { titles_.erase(title); }
    bool exists(const std::string& title) override { return titles_.contains(title); }

private:
    std::set<std::string> titles_;
};

}  // namespace kel
