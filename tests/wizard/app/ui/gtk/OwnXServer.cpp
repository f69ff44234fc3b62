/*
 * Runs a private Xvfb for the test and keeps one Xlib connection to it. The constructor picks a
 * free display number, launches the server and polls until a connection opens. waitForWindow and
 * typeKey work through that connection. stop, also run by the destructor, closes the connection
 * before ending the process, and each method does nothing, or returns 0, when there is no
 * connection.
 */
#include "tests/wizard/app/ui/gtk/OwnXServer.h"

#include <X11/Xutil.h>
#include <X11/extensions/XTest.h>
#include <unistd.h>

#include <filesystem>
#include <thread>
#include <vector>

namespace gtk_walk_test {

using namespace std::chrono_literals;

namespace {

bool hasTitle(Display* display, Window window, const std::string& title)
{
    char* name = nullptr;
    if (XFetchName(display, window, &name) == 0 || name == nullptr) return false;
    const bool same = title == name;
    XFree(name);
    return same;
}

}  // namespace

OwnXServer::OwnXServer(const std::string& logPath)
{
    // Each test process starts from its own number; a number another server
    // holds makes ours end at once, and the next is tried.
    const int first = 200 + static_cast<int>(::getpid() % 500);
    for (int number = first; number < first + 40 && !_display; ++number) {
        const std::string name = ":" + std::to_string(number);
        // A socket file under /tmp/.X11-unix marks the number as taken, so no server is started
        // for it.
        if (std::filesystem::exists("/tmp/.X11-unix/X" + std::to_string(number))) continue;
        auto server = std::make_unique<qvtest::ChildProcess>(
            std::vector<std::string>{"/usr/bin/Xvfb", name, "-nolisten", "tcp", "-screen", "0", "1024x768x24"},
            qvtest::ChildProcessOptions{.output = logPath, .environment = {}});
        const auto deadline = std::chrono::steady_clock::now() + 30s;
        // Polls every 50 ms until a connection opens, the child exits or 30 s pass; a server that
        // never answered is dropped at the end of the iteration and the next number is tried.
        while (!_display && server->running() && std::chrono::steady_clock::now() < deadline) {
            _display = XOpenDisplay(name.c_str());
            if (!_display) std::this_thread::sleep_for(50ms);
        }
        if (_display) {
            _name = name;
            _server = std::move(server);
        }
    }
}

OwnXServer::~OwnXServer()
{
    stop();
}

Window OwnXServer::waitForWindow(const std::string& title, std::chrono::seconds limit)
{
    if (!_display) return 0;
    const auto deadline = std::chrono::steady_clock::now() + limit;
    while (std::chrono::steady_clock::now() < deadline) {
        Window root = 0, parent = 0;
        Window* children = nullptr;
        unsigned count = 0;
        Window found = 0;
        // Only the root's direct children are checked, and only a viewable one whose title matches
        // exactly counts; the list is fetched afresh on every pass.
        if (XQueryTree(_display, DefaultRootWindow(_display), &root, &parent, &children, &count) != 0) {
            for (unsigned i = 0; i < count && !found; ++i) {
                XWindowAttributes attributes{};
                if (XGetWindowAttributes(_display, children[i], &attributes) != 0 &&
                    attributes.map_state == IsViewable && hasTitle(_display, children[i], title))
                    found = children[i];
            }
            if (children) XFree(children);
        }
        if (found) return found;
        std::this_thread::sleep_for(50ms);
    }
    return 0;
}

void OwnXServer::typeKey(Window window, unsigned long keysym)
{
    if (!_display) return;
    // Focus comes first so the faked press and release reach this window; XFlush sends them at
    // once.
    XSetInputFocus(_display, window, RevertToParent, CurrentTime);
    const KeyCode code = XKeysymToKeycode(_display, keysym);
    XTestFakeKeyEvent(_display, code, True, CurrentTime);
    XTestFakeKeyEvent(_display, code, False, CurrentTime);
    XFlush(_display);
}

// Our own connection goes first: Xlib would end this process when it broke.
void OwnXServer::stop()
{
    if (_display) XCloseDisplay(_display);
    // Cleared, with the child reset below, so ready() turns false and the destructor's second call
    // to stop does nothing.
    _display = nullptr;
    if (_server) _server->stop();
    _server.reset();
}

}  // namespace gtk_walk_test
