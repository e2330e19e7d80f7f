/*
 * Opens real windows on a virtual X display and asks X11WindowLookup for them by title, with and
 * without a window manager's client list and with no display to reach.
 */
#include "platform/core/window_lookup.h"

#include <gtest/gtest.h>
#include <stdlib.h>

#include "support/virtual_display.h"

namespace kel {
namespace {

// Titles of real windows on a display of their own, as another program would leave them open.
TEST(X11WindowLookup, FindsATopLevelWindowByItsWholeTitle) {
    test::VirtualDisplay display;
    X11WindowLookup lookup;
    EXPECT_FALSE(lookup.exists("TFormLisquet"));

    const xcb_window_t report = display.openWindow("TFormLisquet");
    display.openWindow("應付票據退票單");
    EXPECT_TRUE(lookup.exists("TFormLisquet"));
    EXPECT_TRUE(lookup.exists("應付票據退票單"));
    // Near misses: a letter short, a blank too many, another case, and no title at all.
    for (const char* other : {"TFormLisque", "TFormLisquet ", "tformlisquet", ""})
        EXPECT_FALSE(lookup.exists(other)) << other;

    display.closeWindow(report);
    EXPECT_FALSE(lookup.exists("TFormLisquet"));
}

TEST(X11WindowLookup, WithAWindowManagerOnlyItsClientListCounts) {
    test::VirtualDisplay display;
    X11WindowLookup lookup;
    const xcb_window_t listed = display.openWindow("Listed");
    display.openWindow("TFormLisquet");
    // Both windows are open, but once a client list is set, one missing from it is not found. The
    // test above sets no list and finds its windows without one.
    display.setClientList({listed});
    EXPECT_TRUE(lookup.exists("Listed"));
    EXPECT_FALSE(lookup.exists("TFormLisquet"));
}

TEST(X11WindowLookup, NoDisplayHasNoWindows) {
    test::VirtualDisplay display;
    display.openWindow("TFormLisquet");
    unsetenv("DISPLAY");
    // The lookup is made after DISPLAY has changed, so that it meets the new setting.
    EXPECT_FALSE(X11WindowLookup().exists("TFormLisquet"));
    setenv("DISPLAY", ":65000", 1);  // a display nobody serves
    EXPECT_FALSE(X11WindowLookup().exists("TFormLisquet"));
}

}  // namespace
}  // namespace kel
