// The Calendar tab: seven sections of settings — "Events" (defaults of new events and how
// events open), "Month view", "Day view", "Calls", "Printing", "Holidays" (the countries whose
// public holidays are shown) and "Maintenance" (purging old local events, rebuilding the
// display).
//
// Each control stores its key at once. Six keys also ask the model for work, whoever writes
// them: the first weekday, the events per cell and the rolled-over calls reload the shown days
// from the index; the emoji switch, the user's own emoji and the call/meeting/to-do icons are
// part of the index and ask for a (delayed) rebuild. A holiday toggle writes the sorted
// country list before it asks for a rebuild, since the rebuild reads the list when asked.
#pragma once

#include "Features/Settings/SettingsContext.h"

#include <QStringList>
#include <QWidget>

class QComboBox;
class QFormLayout;
class QGridLayout;
class QPlainTextEdit;
class QSpinBox;

namespace harbinet {

class CalendarSettings final : public QWidget {
    Q_OBJECT

public:
    explicit CalendarSettings(const SettingsContext& context, QWidget* parent = nullptr);

    // The chosen holiday countries as this view holds them.
    const QStringList& countries() const { return countries_; }
    // Turns a holiday country on or off as its toggle does.
    void setCountry(const QString& country, bool on);
    // The "Purge Calendar" button: purges, asks for a rebuild and tells how many went.
    void purge();

protected:
    void showEvent(QShowEvent* event) override;

private:
    void buildEvents(QFormLayout& form);
    void buildMonthView(QFormLayout& form);
    void buildDayView(QFormLayout& form);
    void buildCalls(QFormLayout& form);
    void buildPrinting(QFormLayout& form);
    void buildMaintenance(QFormLayout& form);
    void refreshDataChoices();
    void refreshHolidays();
    void followStoredCountries();
    void runHook(const QString& key);

    SettingsContext context_;
    QStringList countries_;
    QComboBox* category_ = nullptr;
    QComboBox* activity_ = nullptr;
    QWidget* customEmojiLabel_ = nullptr;
    QPlainTextEdit* customEmoji_ = nullptr;
    QWidget* holidays_ = nullptr;
    QGridLayout* holidayGrid_ = nullptr;
    QSpinBox* purgeMonths_ = nullptr;
};

} // namespace harbinet
