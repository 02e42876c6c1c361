// Measures a program's start-up as its user sees it, from outside the process:
//
//   startup-mapwatch --wait-wm
//       waits until a window manager runs on $DISPLAY (at most 10 s); exit status 1 if none came.
//   startup-mapwatch [--settle MS] [--idle S] [--then COMMAND] -- PROGRAM [ARGS...]
//       starts PROGRAM and prints one line of figures, then ends it with SIGTERM:
//         map_ms=  time from just before exec to the moment its top-level window is viewable
//                  (the MapNotify that makes it so, whether the window manager frames it or not)
//         rss_kb=  its resident memory MS milliseconds after the map (default 1000)
//         idle_ticks=  its user+system CPU clock ticks over the following S seconds (default 0:
//                  not measured, the field is left out)
//         idle_cpu_ms=  the same CPU time to the microsecond, from the scheduler's account of
//                  its threads (a clock tick is 10 ms, as much as the whole idle window costs)
//       --then runs COMMAND with sh after the memory is read and before the idle ticks are
//       counted, with the window's id in $MAPWATCH_WINDOW (to put the program into a state, such
//       as listening); a COMMAND that fails fails the run.
//
// The watcher subscribes to the root's substructure before it forks, so no map can be missed,
// and recognises the program's window by _NET_WM_PID, which Qt sets on every top-level window.
#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>

#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <dirent.h>
#include <fstream>
#include <optional>
#include <poll.h>
#include <signal.h>
#include <sstream>
#include <string>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

namespace {

using Clock = std::chrono::steady_clock;
constexpr auto MapTimeout = std::chrono::seconds(20);

struct Connection
{
    ::Display *x = XOpenDisplay(nullptr);
    ~Connection()
    {
        if (x)
            XCloseDisplay(x);
    }
};

std::optional<unsigned long> cardinalProperty(::Display *x, Window window, Atom property)
{
    Atom type = None;
    int format = 0;
    unsigned long count = 0;
    unsigned long after = 0;
    unsigned char *data = nullptr;
    if (XGetWindowProperty(x, window, property, 0, 1, False, AnyPropertyType, &type, &format,
                           &count, &after, &data) != Success)
        return std::nullopt;
    std::optional<unsigned long> value;
    if (data && count == 1 && (format == 32))
        value = *reinterpret_cast<unsigned long *>(data);
    if (data)
        XFree(data);
    return value;
}

// The window itself, or the frame a window manager put around it, holds a window of pid: that
// window, else None.
Window windowOf(::Display *x, Window window, Atom pidAtom, pid_t pid, int depth = 0)
{
    if (cardinalProperty(x, window, pidAtom) == static_cast<unsigned long>(pid))
        return window;
    if (depth >= 3)
        return None;
    Window root = 0;
    Window parent = 0;
    Window *children = nullptr;
    unsigned int count = 0;
    if (!XQueryTree(x, window, &root, &parent, &children, &count))
        return None;
    Window found = None;
    for (unsigned int i = 0; i < count && found == None; ++i)
        found = windowOf(x, children[i], pidAtom, pid, depth + 1);
    if (children)
        XFree(children);
    return found;
}

bool viewable(::Display *x, Window window)
{
    XWindowAttributes attributes;
    return XGetWindowAttributes(x, window, &attributes) && attributes.map_state == IsViewable;
}

// A window that vanished between its MapNotify and our look at it is no error worth dying for.
int ignoreErrors(::Display *, XErrorEvent *)
{
    return 0;
}

bool waitForWindowManager(::Display *x)
{
    const Atom check = XInternAtom(x, "_NET_SUPPORTING_WM_CHECK", False);
    const auto end = Clock::now() + std::chrono::seconds(10);
    while (Clock::now() < end) {
        Atom type = None;
        int format = 0;
        unsigned long count = 0;
        unsigned long after = 0;
        unsigned char *data = nullptr;
        const bool present =
            XGetWindowProperty(x, DefaultRootWindow(x), check, 0, 1, False, XA_WINDOW, &type,
                               &format, &count, &after, &data) == Success &&
            count == 1;
        if (data)
            XFree(data);
        if (present)
            return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    return false;
}

long residentKb(pid_t pid)
{
    std::ifstream status("/proc/" + std::to_string(pid) + "/status");
    std::string line;
    while (std::getline(status, line))
        if (line.rfind("VmRSS:", 0) == 0)
            return std::strtol(line.c_str() + 6, nullptr, 10);
    return -1;
}

// utime + stime of /proc/<pid>/stat, in clock ticks.
long cpuTicks(pid_t pid)
{
    std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
    std::string text((std::istreambuf_iterator<char>(stat)), std::istreambuf_iterator<char>());
    // The command name may hold blanks and parentheses; the fields after it are plain.
    const std::size_t close = text.rfind(')');
    if (close == std::string::npos)
        return -1;
    std::istringstream fields(text.substr(close + 2));
    std::string field;
    long utime = 0;
    long stime = 0;
    for (int i = 3; fields >> field; ++i) { // field 3 is the state
        if (i == 14)
            utime = std::strtol(field.c_str(), nullptr, 10);
        else if (i == 15) {
            stime = std::strtol(field.c_str(), nullptr, 10);
            break;
        }
    }
    return utime + stime;
}

// Nanoseconds the scheduler has run the threads of pid so far (first field of each thread's
// schedstat).
long long cpuNanoseconds(pid_t pid)
{
    const std::string tasks = "/proc/" + std::to_string(pid) + "/task";
    DIR *folder = opendir(tasks.c_str());
    if (!folder)
        return -1;
    long long total = 0;
    while (const dirent *entry = readdir(folder)) {
        if (entry->d_name[0] == '.')
            continue;
        std::ifstream stat(tasks + "/" + entry->d_name + "/schedstat");
        long long ran = 0;
        if (stat >> ran)
            total += ran;
    }
    closedir(folder);
    return total;
}

int usage()
{
    std::fputs("usage: startup-mapwatch --wait-wm\n"
               "       startup-mapwatch [--settle MS] [--idle S] [--then COMMAND] -- PROGRAM "
               "[ARGS...]\n",
               stderr);
    return 2;
}

} // namespace

int main(int argc, char *argv[])
{
    long settleMs = 1000;
    long idleSeconds = 0;
    const char *then = nullptr;
    int first = 1;
    bool waitWm = false;
    for (; first < argc; ++first) {
        const std::string arg = argv[first];
        if (arg == "--") {
            ++first;
            break;
        }
        if (arg == "--wait-wm")
            waitWm = true;
        else if (arg == "--settle" && first + 1 < argc)
            settleMs = std::strtol(argv[++first], nullptr, 10);
        else if (arg == "--idle" && first + 1 < argc)
            idleSeconds = std::strtol(argv[++first], nullptr, 10);
        else if (arg == "--then" && first + 1 < argc)
            then = argv[++first];
        else
            return usage();
    }

    Connection display;
    if (!display.x) {
        std::fputs("startup-mapwatch: cannot open the display\n", stderr);
        return 1;
    }
    if (waitWm)
        return waitForWindowManager(display.x) ? 0 : 1;
    if (first >= argc)
        return usage();

    XSetErrorHandler(ignoreErrors);
    ::Display *x = display.x;
    const Window root = DefaultRootWindow(x);
    const Atom pidAtom = XInternAtom(x, "_NET_WM_PID", False);
    XSelectInput(x, root, SubstructureNotifyMask);
    XSync(x, False);

    const Clock::time_point start = Clock::now();
    const pid_t pid = fork();
    if (pid < 0) {
        std::perror("startup-mapwatch: fork");
        return 1;
    }
    if (pid == 0) {
        close(ConnectionNumber(x));
        execvp(argv[first], argv + first);
        std::perror("startup-mapwatch: exec");
        _exit(127);
    }

    std::optional<Clock::duration> mapped;
    Window client = None;
    const int fd = ConnectionNumber(x);
    while (!mapped && Clock::now() - start < MapTimeout) {
        if (!XPending(x)) {
            pollfd wait{fd, POLLIN, 0};
            poll(&wait, 1, 100);
            if (waitpid(pid, nullptr, WNOHANG) == pid) {
                std::fprintf(stderr, "startup-mapwatch: %s ended before its window showed\n",
                             argv[first]);
                return 1;
            }
            continue;
        }
        XEvent event;
        XNextEvent(x, &event);
        // Timed when it arrives: the round trips that look at the window take longer the busier
        // the server is, and the program's own first paint keeps it busy just then.
        const Clock::time_point seen = Clock::now();
        if (event.type != MapNotify)
            continue;
        // A frame may be mapped before the window inside it: then the window's own map counts.
        if (event.xmap.window == client || client == None) {
            const Window found =
                client != None ? client : windowOf(x, event.xmap.window, pidAtom, pid);
            if (found == None)
                continue;
            if (client == None) {
                client = found;
                XSelectInput(x, client, StructureNotifyMask);
            }
        }
        if (client != None && viewable(x, client))
            mapped = seen - start;
    }

    int status = 0;
    if (mapped) {
        std::this_thread::sleep_for(std::chrono::milliseconds(settleMs));
        std::printf("map_ms=%.1f rss_kb=%ld",
                    std::chrono::duration<double, std::milli>(*mapped).count(), residentKb(pid));
        if (then) {
            std::fflush(stdout);
            setenv("MAPWATCH_WINDOW", std::to_string(client).c_str(), 1);
            if (std::system(then) != 0) {
                std::fprintf(stderr, "startup-mapwatch: failed: %s\n", then);
                status = 1;
                idleSeconds = 0;
            }
        }
        if (idleSeconds > 0) {
            const long before = cpuTicks(pid);
            const long long ranBefore = cpuNanoseconds(pid);
            std::this_thread::sleep_for(std::chrono::seconds(idleSeconds));
            std::printf(" idle_ticks=%ld idle_cpu_ms=%.3f", cpuTicks(pid) - before,
                        static_cast<double>(cpuNanoseconds(pid) - ranBefore) / 1e6);
        }
        std::printf("\n");
    } else {
        std::fprintf(stderr, "startup-mapwatch: no window of %s showed within %lld s\n",
                     argv[first], static_cast<long long>(MapTimeout.count()));
        status = 1;
    }
    kill(pid, SIGTERM);
    for (int i = 0; i < 100 && waitpid(pid, nullptr, WNOHANG) == 0; ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    if (waitpid(pid, nullptr, WNOHANG) == 0) {
        kill(pid, SIGKILL);
        waitpid(pid, nullptr, 0);
    }
    return status;
}
