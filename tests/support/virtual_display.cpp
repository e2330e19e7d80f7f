/*
 * Starts a private Xvfb server for a test and talks to it over its own xcb connection. The
 * constructor spawns the server, waits for the display number on a pipe, points DISPLAY at it and
 * connects; the destructor disconnects, restores DISPLAY and ends the server. The window methods
 * finish with a request that needs a reply, so their effects have reached the server before the
 * test goes on.
 */
#include "support/virtual_display.h"

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <stdexcept>

extern char** environ;

namespace kel::test {

VirtualDisplay::VirtualDisplay() {
    // Xvfb picks a free display number and writes it to the pipe once it accepts connections.
    int ready[2];
    if (pipe(ready) != 0) throw std::runtime_error("pipe failed");
    const std::string fd = std::to_string(ready[1]);
    const char* argv[] = {"Xvfb",    "-displayfd", fd.c_str(),    "-nolisten", "tcp",
                          "-screen", "0",          "1024x768x24", nullptr};
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    // The child drops the read end and inherits the write end, whose number it was given after
    // -displayfd.
    posix_spawn_file_actions_addclose(&actions, ready[0]);
    posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
    const int spawned =
        posix_spawnp(&server_, "Xvfb", &actions, nullptr, const_cast<char**>(argv), environ);
    posix_spawn_file_actions_destroy(&actions);
    // The parent must drop its copy of the write end, or the read loop below would never see end
    // of file if the server exits without writing a number.
    close(ready[1]);
    std::string number;
    char c;
    while (spawned == 0 && read(ready[0], &c, 1) == 1 && c != '\n') number += c;
    close(ready[0]);
    if (spawned != 0 || number.empty()) {
        // The destructor does not run when a constructor throws, so the child is ended and reaped
        // here.
        if (spawned == 0) kill(server_, SIGKILL), waitpid(server_, nullptr, 0);
        throw std::runtime_error("Xvfb did not start (scripts/install-deps installs it)");
    }
    name_ = ":" + number;

    // The old value is copied before setenv replaces it; hadDisplay_ keeps an unset DISPLAY apart
    // from an empty one.
    if (const char* display = std::getenv("DISPLAY"))
        hadDisplay_ = true, previousDisplay_ = display;
    setenv("DISPLAY", name_.c_str(), 1);
    connection_ = xcb_connect(name_.c_str(), nullptr);
    screen_ = xcb_setup_roots_iterator(xcb_get_setup(connection_)).data;
}

VirtualDisplay::~VirtualDisplay() {
    xcb_disconnect(connection_);
    if (hadDisplay_)
        setenv("DISPLAY", previousDisplay_.c_str(), 1);
    else
        unsetenv("DISPLAY");
    kill(server_, SIGTERM);
    waitpid(server_, nullptr, 0);
}

xcb_atom_t VirtualDisplay::atom(const char* name) {
    // The 0 asks the server to create the atom if it is unknown; the reply is allocated by xcb and
    // freed here.
    xcb_intern_atom_reply_t* reply = xcb_intern_atom_reply(
        connection_, xcb_intern_atom(connection_, 0, std::strlen(name), name), nullptr);
    const xcb_atom_t result = reply->atom;
    std::free(reply);
    return result;
}

xcb_window_t VirtualDisplay::openWindow(const std::string& title) {
    const xcb_window_t window = xcb_generate_id(connection_);
    xcb_create_window(connection_, XCB_COPY_FROM_PARENT, window, screen_->root, 0, 0, 200, 100, 0,
                      XCB_WINDOW_CLASS_INPUT_OUTPUT, screen_->root_visual, 0, nullptr);
    xcb_change_property(connection_, XCB_PROP_MODE_REPLACE, window, atom("_NET_WM_NAME"),
                        atom("UTF8_STRING"), 8, title.size(), title.data());
    xcb_map_window(connection_, window);
    // A round trip: the window exists for every other client once this returns.
    std::free(xcb_get_input_focus_reply(connection_, xcb_get_input_focus(connection_), nullptr));
    return window;
}

void VirtualDisplay::closeWindow(xcb_window_t window) {
    xcb_destroy_window(connection_, window);
    std::free(xcb_get_input_focus_reply(connection_, xcb_get_input_focus(connection_), nullptr));
}

void VirtualDisplay::setClientList(const std::vector<xcb_window_t>& windows) {
    // The format is 32, so the length counts windows and not bytes; an empty list leaves the
    // property present with no entries.
    xcb_change_property(connection_, XCB_PROP_MODE_REPLACE, screen_->root, atom("_NET_CLIENT_LIST"),
                        XCB_ATOM_WINDOW, 32, windows.size(), windows.data());
    std::free(xcb_get_input_focus_reply(connection_, xcb_get_input_focus(connection_), nullptr));
}

}  // namespace kel::test
