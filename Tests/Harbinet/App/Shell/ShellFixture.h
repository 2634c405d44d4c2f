// Preferences in a temporary file with the registered defaults, and a window manager over them.
#pragma once

#include "App/Preferences/Preferences.h"
#include "App/Shell/WindowManager.h"
#include "Support/TempDir.h"

#include <QCoreApplication>
#include <QEvent>
#include <gtest/gtest.h>
#include <memory>

namespace harbinet::test {

class ShellFixture : public testing::Test {
protected:
    ShellFixture() : prefs_(QString::fromStdString(dir_.file("prefs.ini"))) {
        prefs_.registerDefaults();
        manager_ = std::make_unique<WindowManager>(prefs_);
    }
    ~ShellFixture() override {
        manager_.reset();
        flushDeletes();
    }

    // Runs the deletions that closing windows left for the event loop.
    static void flushDeletes() { QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete); }

    TempDir dir_;
    Preferences prefs_;
    std::unique_ptr<WindowManager> manager_;
};

} // namespace harbinet::test
