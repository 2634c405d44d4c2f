#!/usr/bin/env python3
"""Fills the `calendar` table of an opened (migrated) Harbinet database with a realistic mix of
local events for the start-up benchmark: mostly one-off events over two years around today,
some all-day, plus weekly and daily series. Seeded, so every run writes the same rows.

usage: generate-events.py DATABASE [COUNT] [--heavy]

--heavy makes 600 of the events open-ended daily series (no COUNT, no UNTIL): each fills every
day of the index window, so the index holds hundreds of thousands of rows and every visible day
tens of them, as a busy shared calendar does.
"""
import random
import sqlite3
import sys
import time

DAY_MS = 86_400_000
HOUR_MS = 3_600_000

SUBJECTS = ["Team meeting", "Call with Anna", "Dentist", "Lunch", "Project review", "Gym",
            "Flight to Berlin", "Planning", "1:1", "Customer visit", "Birthday party",
            "Workshop", "Doctor", "Parents' evening", "Code review", "Standup", "Dinner",
            "Haircut", "Conference", "Budget meeting"]
CATEGORIES = ["", "", "Work", "Personal", "Family", "Travel", "Health"]
WEEKDAYS = ["MO", "TU", "WE", "TH", "FR", "SA", "SU"]


def main():
    args = [a for a in sys.argv[1:] if a != "--heavy"]
    heavy = "--heavy" in sys.argv[1:]
    path = args[0]
    count = int(args[1]) if len(args) > 1 else 10_000
    rng = random.Random(20261216)
    now_ms = int(time.time() * 1000)
    today_ms = now_ms - now_ms % DAY_MS
    first_day = today_ms - 365 * DAY_MS

    weekly = count * 25 // 1000   # 2.5 % weekly series
    daily = count * 2 // 1000     # 0.2 % daily series
    open_daily = min(600, count - weekly - daily) if heavy else 0
    rows = []

    def row(subject, start, end, all_day, rrule=""):
        category = rng.choice(CATEGORIES)
        # Reminders only from now on: the alarms of the past were seen and dismissed long ago.
        alarm = rng.choice([-1, -1, 10, 15, 60]) if start >= now_ms else -1
        return (subject, category, category, 1 if all_day else 0, start, end,
                alarm, rrule, "UTC" if rrule else "",
                "UTC", "local", now_ms, now_ms)

    for i in range(count):
        subject = rng.choice(SUBJECTS)
        day = first_day + rng.randrange(730) * DAY_MS
        if i < weekly:
            start = day + rng.randrange(8 * 4, 18 * 4) * 15 * 60_000
            byday = rng.choice(WEEKDAYS[:5])
            limit = rng.choice(["", ";COUNT=%d" % rng.randrange(5, 60), ";INTERVAL=2"])
            rows.append(row(subject, start, start + HOUR_MS, False, "FREQ=WEEKLY;BYDAY=" + byday + limit))
        elif i < weekly + daily:
            start = day + rng.randrange(7 * 4, 10 * 4) * 15 * 60_000
            limit = rng.choice([";COUNT=%d" % rng.randrange(5, 30), ";COUNT=200", ""])
            rows.append(row(subject, start, start + HOUR_MS // 2, False, "FREQ=DAILY" + limit))
        elif i < weekly + daily + open_daily:
            # Begun in the past year, so each one covers the whole index window.
            start = first_day + rng.randrange(300) * DAY_MS + rng.randrange(7 * 4, 19 * 4) * 15 * 60_000
            rows.append(row(subject, start, start + HOUR_MS, False, "FREQ=DAILY"))
        elif rng.random() < 0.12:
            # All-day rows run from 12:00 UTC on the first day to 12:00 UTC on the last.
            length = rng.choice([0, 0, 0, 1, 2, 6])
            rows.append(row(subject, day + 12 * HOUR_MS, day + length * DAY_MS + 12 * HOUR_MS, True))
        else:
            start = day + rng.randrange(7 * 4, 20 * 4) * 15 * 60_000
            rows.append(row(subject, start, start + rng.choice([30, 45, 60, 60, 90, 120]) * 60_000, False))

    db = sqlite3.connect(path)
    with db:
        db.executemany(
            "INSERT INTO calendar (subject, qmxcategory, multiCategory, allDay, startTimestampUTC, "
            "endTimestampUTC, alarmMins, rrule, rruleTZ, eventTZ, sourceId, modifiedPC, createDate) "
            "VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?)", rows)
    db.close()
    print("wrote %d events (%d weekly, %d daily series, %d open-ended daily series)"
          % (len(rows), weekly, daily, open_daily))


if __name__ == "__main__":
    main()
