// The harbinet program.
#include "Features/SignIn/SignInWindowProcess.h"
#include "Platform/HeapRelease.h"
#include "Program/Application.h"

#include <cstdlib>
#include <unistd.h>

int main(int argc, char** argv) {
    harbinet::heapRelease::mapLargeBlocksApart();
    // The sign-in window's web engine refuses to start its sandbox as root (containers, CI);
    // there it runs without one. setenv before any thread exists.
    if (::geteuid() == 0) {
        ::setenv("QTWEBENGINE_DISABLE_SANDBOX", "1", 0);
    }
    // The in-app sign-in window runs as a process of its own (see SignInWindowProcess).
    if (harbinet::signInWindowProcess::isChild(argc, argv)) {
        return harbinet::signInWindowProcess::childMain(argc, argv);
    }
    return harbinet::Application::run(argc, argv);
}
