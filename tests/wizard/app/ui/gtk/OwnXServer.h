#pragma once
// An X server (Xvfb) of the test's own on a display number no other server
// holds, for the tests that run the wizard program on a display: the windows
// it shows by name, keys typed as a user would (XTEST), and the server's end
// under the program.

#include <X11/Xlib.h>

#include <chrono>
#include <memory>
#include <string>

#include "tests/support/ChildProcess.h"

namespace gtk_walk_test {

class OwnXServer
{
public:
    // Starts the server; ready() says whether it took (within 30 s).
    explicit OwnXServer(const std::string& logPath);
    ~OwnXServer();
    OwnXServer(const OwnXServer&) = delete;
    OwnXServer& operator=(const OwnXServer&) = delete;

    bool ready() const { return _display != nullptr; }
    // ":<number>", for the program's DISPLAY.
    const std::string& name() const { return _name; }

    // Waits up to limit for a shown top-level window with this title; 0 when none came.
    Window waitForWindow(const std::string& title, std::chrono::seconds limit = std::chrono::seconds(30));
    // Gives the window the keyboard's focus and types the key (a keysym such as XK_Escape).
    void typeKey(Window window, unsigned long keysym);
    // Ends the server now, as a crash of it or a lost connection would.
    void stop();

private:
    std::string _name;
    std::unique_ptr<qvtest::ChildProcess> _server;
    Display* _display = nullptr;
};

}  // namespace gtk_walk_test
