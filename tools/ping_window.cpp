// Waits until the program owning an X11 window has handled every event sent to it before: it
// pings the window as a window manager does and waits for the answer, which the program gives
// only once it has worked through its queue. Tests that type into the real program and then
// end it by other means than X events need it:   ping-window <window-id>
#include <X11/Xlib.h>

#include <poll.h>

#include <cstdio>
#include <cstdlib>

int main(int argc, char *argv[])
{
    if (argc != 2) {
        std::fputs("usage: ping-window <window-id>\n", stderr);
        return 2;
    }
    char *end = nullptr;
    const unsigned long id = std::strtoul(argv[1], &end, 0);
    if (end == argv[1] || *end != '\0' || id == 0) {
        std::fprintf(stderr, "ping-window: not a window id: %s\n", argv[1]);
        return 2;
    }
    Display *display = XOpenDisplay(nullptr);
    if (!display) {
        std::fputs("ping-window: no X display\n", stderr);
        return 1;
    }
    const Window root = DefaultRootWindow(display);
    // The answer goes to the root window, to whoever watches its structure.
    XSelectInput(display, root, StructureNotifyMask);
    const Atom protocols = XInternAtom(display, "WM_PROTOCOLS", False);
    const Atom ping = XInternAtom(display, "_NET_WM_PING", False);
    const long stamp = 0x5EED;

    XEvent event{};
    event.xclient.type = ClientMessage;
    event.xclient.window = static_cast<Window>(id);
    event.xclient.message_type = protocols;
    event.xclient.format = 32;
    event.xclient.data.l[0] = static_cast<long>(ping);
    event.xclient.data.l[1] = stamp;
    event.xclient.data.l[2] = static_cast<long>(id);
    if (!XSendEvent(display, static_cast<Window>(id), False, NoEventMask, &event)) {
        XCloseDisplay(display);
        return 1;
    }
    XFlush(display);

    constexpr int TimeoutMs = 20000;
    pollfd watched{ConnectionNumber(display), POLLIN, 0};
    for (;;) {
        while (XPending(display) > 0) {
            XEvent reply;
            XNextEvent(display, &reply);
            if (reply.type == ClientMessage && reply.xclient.message_type == protocols &&
                static_cast<Atom>(reply.xclient.data.l[0]) == ping &&
                reply.xclient.data.l[1] == stamp) {
                XCloseDisplay(display);
                return 0;
            }
        }
        if (::poll(&watched, 1, TimeoutMs) <= 0) {
            std::fputs("ping-window: no answer\n", stderr);
            XCloseDisplay(display);
            return 1;
        }
    }
}
