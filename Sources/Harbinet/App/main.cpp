// The harbinet program.
#include "App/Application.h"

int main(int argc, char** argv) {
    return harbinet::Application::run(argc, argv);
}
