// The harbinet program.
#include "App/Application.h"

#include <cstdlib>
#include <unistd.h>

int main(int argc, char** argv) {
    // The sign-in window's web engine refuses to start its sandbox as root (containers, CI);
    // there it runs without one. setenv before any thread exists.
    if (::geteuid() == 0) {
        ::setenv("QTWEBENGINE_DISABLE_SANDBOX", "1", 0);
    }
    return harbinet::Application::run(argc, argv);
}
