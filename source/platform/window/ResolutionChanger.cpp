/*
 * Switches X screen 0 to a mode of exactly the asked size through XRandR's screen-configuration
 * calls. The display connection is its own and lasts for this one call. False means there was no
 * display, no matching size or no configuration, and then nothing was requested.
 */
#include "ResolutionChanger.h"

#include <X11/Xlib.h>
#include <X11/extensions/Xrandr.h>
#include <cstdio>

bool ResolutionChanger::changeResolution(int width, int height) {
    Display* display = XOpenDisplay(nullptr);
    if (display == nullptr) {
        return false;
    }
    const Window root = RootWindow(display, 0);

    int sizeCount = 0;
    XRRScreenSize* sizes = XRRSizes(display, 0, &sizeCount);
    // XRandR takes an index into the size list, not a width and height; -1 stands for no match.
    int matched = -1;
    for (int i = 0; i < sizeCount; ++i) {
        if (sizes[i].width == width && sizes[i].height == height) {
            matched = i;
        }
    }

    XRRScreenConfiguration* configuration = XRRGetScreenInfo(display, root);
    const bool changed = matched != -1 && configuration != nullptr;
    if (changed) {
        int rateCount = 0;
        const short* rates = XRRRates(display, 0, matched, &rateCount);
        // A rate of 0 leaves the choice to the server when none is listed.
        const short rate = rateCount > 0 ? rates[0] : 0;
        std::printf("\tCHANGED TO %i x %i PIXELS, %i Hz\n\n", sizes[matched].width, sizes[matched].height,
                    static_cast<int>(rate));
        XRRSetScreenConfigAndRate(display, configuration, root, matched, RR_Rotate_0, rate, CurrentTime);
    }
    if (configuration != nullptr) {
        XRRFreeScreenConfigInfo(configuration);
    }
    XCloseDisplay(display);
    return changed;
}
