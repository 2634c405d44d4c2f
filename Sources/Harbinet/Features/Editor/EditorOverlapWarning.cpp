// The editor's overlap warning (see EditorOverlapWarning.h).
#include "Features/Editor/EditorOverlapWarning.h"

#include "App/Model/ModelServices.h"
#include "App/Model/ShownMonth.h"
#include "App/UI/Contrast.h"
#include "App/UI/ElidedLabel.h"
#include "App/UI/MonthIcons.h"
#include "Features/Editor/EditorWidgets.h"

#include <QHBoxLayout>
#include <QLabel>

namespace harbinet {

EditorOverlapWarning::EditorOverlapWarning(ModelServices& model, ShownMonth& month, const EditorState& state,
                                           QWidget* parent)
    : QWidget(parent), model_(model), month_(month), state_(state) {
    setObjectName(QStringLiteral("overlapWarning"));
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(4, 0, 4, 0);
    // The system's orange, darkened on a light window until the text reads at 4.5:1.
    const QColor orange =
        contrast::readableOn(QColor(0xFF, 0x95, 0x00), palette().color(QPalette::Window), contrast::text);
    auto* icon = new QLabel(this);
    icon->setPixmap(
        monthIcons::pixmap(QStringLiteral("exclamationmark.triangle.fill"), orange, 16, devicePixelRatioF()));
    text_ = new ElidedLabel(QString(), this);
    QPalette palette = text_->palette();
    palette.setColor(QPalette::WindowText, orange);
    text_->setPalette(palette);
    row->addWidget(icon);
    row->addWidget(text_, 1);
}

bool EditorOverlapWarning::refresh() {
    Shown now{state_.draft.start, state_.draft.end, state_.draft.allDay, model_.revision()};
    if (shown_ == now) {
        return false;
    }
    shown_ = now;
    // The month views hold only the first instances of a day; the warning weighs all of them.
    InstancesByDay byDay;
    if (!state_.draft.allDay) {
        const DayKey day = DayKey::from(state_.draft.start, state_.current);
        byDay.emplace(day, month_.instancesOn(day));
    }
    const std::string text = EditorState::overlapText(state_.conflicts(byDay));
    text_->setText(qtText(text));
    if (isVisibleTo(parentWidget()) == !text.empty()) {
        return false;
    }
    setVisible(!text.empty());
    return true;
}

QString EditorOverlapWarning::text() const {
    return text_->text();
}

} // namespace harbinet
