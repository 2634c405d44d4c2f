// What the benchmarks of the month panel build over a BenchmarkModel: the panel's content as the
// application fills it (the window manager, the month model the views read and, once shown, the
// month view at a usual panel size, drawn offscreen), and one fixture per calendar (empty or
// heavy) made on first use and kept for the run.
// GUI thread only; made after the QApplication, and gone (main clears the fixtures) before it.
#pragma once

#include "App/Model/AppModel.h"
#include "App/Month/AppMonthModel.h"
#include "App/Month/MonthContext.h"
#include "App/Preferences/Preferences.h"
#include "App/Shell/WindowManager.h"
#include "Features/Month/MonthWindowView.h"

#include <QCoreApplication>
#include <QImage>
#include <benchmark/benchmark.h>
#include <functional>
#include <memory>
#include <string>
#include <utility>

namespace harbinet::benchData {

class ShownPanel {
public:
    ShownPanel(AppModel& model, Preferences& prefs)
        : prefs_(prefs), windows_(std::make_unique<WindowManager>(prefs)),
          monthModel_(std::make_unique<AppMonthModel>(model)) {}
    ~ShownPanel() {
        // The view reads the month model and the window manager: it goes first.
        view_.reset();
        monthModel_.reset();
        windows_.reset();
    }
    ShownPanel(const ShownPanel&) = delete;
    ShownPanel& operator=(const ShownPanel&) = delete;

    WindowManager& windows() { return *windows_; }
    AppMonthModel& monthModel() { return *monthModel_; }
    MonthContext context() { return MonthContext{*monthModel_, prefs_, *windows_}; }

    // The month view made, shown at a usual panel size and drawn once (the first time only).
    MonthWindowView& show() {
        if (!view_) {
            view_ = std::make_unique<MonthWindowView>(context());
            view_->resize(1000, 720);
            view_->show();
            draw();
        }
        return *view_;
    }

    // Lays out and paints the whole view, as a shown panel would, then delivers what was
    // posted and deletes the cells a step retired, as the event loop's next turn would.
    void draw() {
        QImage image(view_->size(), QImage::Format_ARGB32_Premultiplied);
        view_->render(&image);
        benchmark::DoNotOptimize(image.constBits());
        QCoreApplication::sendPostedEvents();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }

private:
    Preferences& prefs_;
    std::unique_ptr<WindowManager> windows_;
    std::unique_ptr<AppMonthModel> monthModel_;
    std::unique_ptr<MonthWindowView> view_;
};

// The empty and the heavy calendar's fixture of one program, made on first use as
// `Fixture(heavy, "<prefix>-empty" or "<prefix>-heavy")` and then handed to `prepare` once.
template <class Fixture> class FixturePerCalendar {
public:
    using Prepare = std::function<void(Fixture&)>;
    explicit FixturePerCalendar(std::string prefix, Prepare prepare = {})
        : prefix_(std::move(prefix)), prepare_(std::move(prepare)) {}

    Fixture& operator()(bool heavy) {
        std::unique_ptr<Fixture>& slot = heavy ? heavy_ : empty_;
        if (!slot) {
            slot = std::make_unique<Fixture>(heavy, prefix_ + (heavy ? "-heavy" : "-empty"));
            if (prepare_) {
                prepare_(*slot);
            }
        }
        return *slot;
    }
    // Deletes both, while the application object still exists.
    void clear() {
        heavy_.reset();
        empty_.reset();
    }

private:
    std::string prefix_;
    Prepare prepare_;
    std::unique_ptr<Fixture> empty_;
    std::unique_ptr<Fixture> heavy_;
};

} // namespace harbinet::benchData
