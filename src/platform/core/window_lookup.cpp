#include "platform/core/window_lookup.h"

#include <xcb/xcb.h>

#include <cstdlib>
#include <cstring>
#include <memory>
#include <vector>

namespace kel {

namespace {

// xcb hands out replies that the caller frees.
template <typename Reply>
using Owned = std::unique_ptr<Reply, decltype(&std::free)>;
template <typename Reply>
Owned<Reply> own(Reply* reply) {
    return Owned<Reply>(reply, &std::free);
}

xcb_atom_t atom(xcb_connection_t* connection, const char* name) {
    auto reply = own(xcb_intern_atom_reply(
        connection, xcb_intern_atom(connection, 0, std::strlen(name), name), nullptr));
    return reply ? reply->atom : static_cast<xcb_atom_t>(XCB_ATOM_NONE);
}

// The property's whole value, asked for with a length that no title or window list reaches.
xcb_get_property_cookie_t askProperty(xcb_connection_t* connection, xcb_window_t window,
                                      xcb_atom_t property, xcb_atom_t type) {
    return xcb_get_property(connection, 0, window, property, type, 0, 1u << 24);
}

// The top-level windows: the window manager's client list, or the root's children without one.
std::vector<xcb_window_t> topLevelWindows(xcb_connection_t* connection, xcb_window_t root) {
    const xcb_atom_t clientList = atom(connection, "_NET_CLIENT_LIST");
    auto list = own(xcb_get_property_reply(
        connection, askProperty(connection, root, clientList, XCB_ATOM_WINDOW), nullptr));
    if (list && list->type == XCB_ATOM_WINDOW && list->format == 32) {
        auto* first = static_cast<xcb_window_t*>(xcb_get_property_value(list.get()));
        return {first, first + xcb_get_property_value_length(list.get()) / 4};
    }
    auto tree = own(xcb_query_tree_reply(connection, xcb_query_tree(connection, root), nullptr));
    if (!tree) return {};
    xcb_window_t* first = xcb_query_tree_children(tree.get());
    return {first, first + xcb_query_tree_children_length(tree.get())};
}

}  // namespace

bool X11WindowLookup::exists(const std::string& title) {
    int screenNumber = 0;
    std::unique_ptr<xcb_connection_t, decltype(&xcb_disconnect)> connection(
        xcb_connect(nullptr, &screenNumber), &xcb_disconnect);
    if (xcb_connection_has_error(connection.get())) return false;
    xcb_screen_iterator_t screens = xcb_setup_roots_iterator(xcb_get_setup(connection.get()));
    for (int i = 0; i < screenNumber && screens.rem; ++i) xcb_screen_next(&screens);
    if (!screens.rem) return false;

    const xcb_atom_t name = atom(connection.get(), "_NET_WM_NAME");
    const xcb_atom_t utf8 = atom(connection.get(), "UTF8_STRING");
    const std::vector<xcb_window_t> windows = topLevelWindows(connection.get(), screens.data->root);
    // All titles are asked for before the first answer is read: one round trip, not one each.
    // A window that went away meanwhile answers with an error and no reply, and is skipped.
    std::vector<xcb_get_property_cookie_t> asked;
    asked.reserve(windows.size());
    for (xcb_window_t window : windows)
        asked.push_back(askProperty(connection.get(), window, name, utf8));
    bool found = false;
    for (const xcb_get_property_cookie_t& cookie : asked) {
        xcb_generic_error_t* error = nullptr;
        auto reply = own(xcb_get_property_reply(connection.get(), cookie, &error));
        std::free(error);
        if (!reply || found || reply->type != utf8) continue;
        const auto* text = static_cast<const char*>(xcb_get_property_value(reply.get()));
        found = std::string_view(text, xcb_get_property_value_length(reply.get())) == title;
    }
    return found;
}

}  // namespace kel
