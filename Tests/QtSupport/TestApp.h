// One QGuiApplication for the whole test program (the offscreen platform under CTest).
#pragma once

#include <QGuiApplication>

namespace harbinet::test {

inline QGuiApplication& guiApp() {
    static int argc = 1;
    static char name[] = "HarbinetAppTests";
    static char* argv[] = {name, nullptr};
    static QGuiApplication* app = new QGuiApplication(argc, argv);
    return *app;
}

} // namespace harbinet::test
