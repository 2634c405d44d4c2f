// The application's model as the month views see it.
#pragma once

#include "App/Month/MonthModel.h"

namespace harbinet {

// A forward declaration is enough, since this header only names the model as a reference; views
// including it don't depend on the application model's own header.
class AppModel;

// An adapter that lets the views work against `MonthModel` alone. It keeps no copy of the month,
// zone or revision, so there is no second state to hold in step with the application model.
class AppMonthModel final : public MonthModel {
    Q_OBJECT

public:
    explicit AppMonthModel(AppModel& model, QObject* parent = nullptr);

    Instant month() const override;
    void setMonth(Instant month) override;
    std::vector<DayKey> gridDays() const override;
    std::vector<EventInstance> instances(DayKey day) const override;
    DayReader dayReader() const override;
    DaySummary daySummary(DayKey day, int limit) const override;
    std::int64_t revision() const override;
    bool loading() const override;
    bool panelIsKey() const override;
    bool hasDueAlarms() const override;
    Calendar calendar() const override;
    Instant now() const override;
    void shiftMonth(int months) override;
    void reloadVisible() override;
    void scheduleRebuild(bool immediately) override;
    CalendarEvent newEvent(std::optional<DayKey> day) override;
    void moveEvent(std::int64_t eventId, Instant instanceStart, DayKey toDay) override;
    std::optional<CalendarEvent> storedEvent(std::int64_t id) const override;
    void applyTimeZoneShift() override;
    void notifyChanged() override;

private:
    // Not owned; it must live longer than this object.
    AppModel& model_;
};

} // namespace harbinet
