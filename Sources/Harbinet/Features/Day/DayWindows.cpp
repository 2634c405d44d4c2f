// Wires the day window and the event card into the window manager.
#include "Features/Day/DayWindows.h"

#include "App/Month/MonthModel.h"
#include "App/Shell/WindowManager.h"
#include "Features/Day/DayView.h"

namespace harbinet {

// Registers two factories with the window manager, each building a new widget per call. They hold
// copies of the context and the category source, so they outlast this function's parameters.
void registerDayWindows(MonthContext context, EventDetailView::CategorySource categories) {
    context.windows.setContentFactory(WindowKind::day, [context](const WindowContent& content) -> QWidget* {
        // Content without a day falls back to today, by the model's clock and calendar.
        return new DayView(context,
                           content.day.value_or(DayKey::from(context.model.now(), context.model.calendar())));
    });
    context.windows.setContentFactory(
        WindowKind::eventCard, [context, categories](const WindowContent& content) -> QWidget* {
            // A card cannot be built without an event, so the factory answers null.
            if (!content.event) {
                return nullptr;
            }
            return new EventDetailView(context, categories, *content.event, content.instanceStart,
                                       content.key, content.returnTo);
        });
}

} // namespace harbinet
