// The Window tab. See WindowSettings.h.
#include "Features/Settings/WindowSettings.h"

#include "App/Preferences/PreferenceEffects.h"
#include "App/Preferences/Preferences.h"
#include "App/Shell/PanelLogic.h"
#include "App/UI/Theme.h"
#include "Features/Settings/SettingsForm.h"

#include <QCheckBox>
#include <QComboBox>
#include <QFormLayout>
#include <QLabel>
#include <QPushButton>
#include <QSignalBlocker>
#include <QSlider>
#include <QVBoxLayout>
#include <algorithm>
#include <cmath>

namespace harbinet {

namespace {

QString themeLabel(Theme t) {
    switch (t) {
    case Theme::light:
        return QStringLiteral("Light");
    case Theme::lightTransparent:
        return QStringLiteral("Light transparent");
    case Theme::dark:
        return QStringLiteral("Dark");
    case Theme::darkTransparent:
        return QStringLiteral("Dark transparent");
    case Theme::highContrastLight:
        return QStringLiteral("High-contrast light");
    case Theme::highContrastDark:
        return QStringLiteral("High-contrast dark");
    }
    return {};
}

std::vector<PickerChoice> themeChoices() {
    std::vector<PickerChoice> choices;
    for (const Theme t : theme::allCases()) {
        const auto raw = theme::rawValue(t);
        choices.push_back(
            {themeLabel(t), QString::fromLatin1(raw.data(), static_cast<qsizetype>(raw.size()))});
    }
    return choices;
}

} // namespace

WindowSettings::WindowSettings(const SettingsContext& context, QWidget* parent)
    : QWidget(parent), context_(context) {
    Preferences& prefs = context_.prefs;
    const auto page = settingsForm::makePage(this);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(page.widget);
    QFormLayout* form = settingsForm::addSection(page);

    // A stored text that names no theme shows (and is) the theme the panel falls back to.
    auto* themePicker = settingsForm::picker(
        prefs, pref::theme.key(), themeChoices(),
        [&prefs] {
            const auto raw = theme::rawValue(prefs.theme());
            return QVariant(QString::fromLatin1(raw.data(), static_cast<qsizetype>(raw.size())));
        },
        [&prefs](const QVariant& v) { prefs.set(pref::theme, v.toString()); });
    themePicker->setObjectName(QStringLiteral("theme"));
    form->addRow(QStringLiteral("Theme"), themePicker);
    auto* level = settingsForm::picker(prefs, pref::keepOnTop,
                                       {{QStringLiteral("Off"), 0},
                                        {QStringLiteral("On (float above windows)"), 1},
                                        {QStringLiteral("Desktop (just above the desktop icons)"), 2}});
    level->setObjectName(QStringLiteral("keepOnTop"));
    form->addRow(QStringLiteral("Keep on top"), level);
    form->addRow(
        settingsForm::checkBox(prefs, pref::showOnAllSpaces, QStringLiteral("Show on all workspaces")));

    themeOpacity_ = new QCheckBox(QStringLiteral("Use theme's inactive opacity"));
    themeOpacity_->setObjectName(QStringLiteral("themeOpacity"));
    connect(themeOpacity_, &QCheckBox::toggled, this, [this](bool on) {
        // Off starts the slider where the theme was, so switching changes nothing on screen.
        context_.prefs.set(pref::inactiveOpacity,
                           on ? -1.0 : ownInactiveOpacity(context_.prefs.get(pref::theme)));
    });
    form->addRow(themeOpacity_);
    opacity_ = new QSlider(Qt::Horizontal);
    opacity_->setObjectName(QStringLiteral("opacity"));
    opacity_->setRange(10, 100);
    connect(opacity_, &QSlider::valueChanged, this,
            [this](int position) { context_.prefs.set(pref::inactiveOpacity, position / 100.0); });
    form->addRow(QStringLiteral("Opacity when not in use"), opacity_);
    opacityLabel_ = form->labelForField(opacity_);

    form->addRow(
        settingsForm::checkBox(prefs, pref::showSideMonths, QStringLiteral("Show previous and next months")));
    textSizeSlider_ = new QSlider(Qt::Horizontal);
    textSizeSlider_->setObjectName(QStringLiteral("textSize"));
    textSizeSlider_->setRange(0, 14);
    connect(textSizeSlider_, &QSlider::valueChanged, this,
            [this](int position) { context_.prefs.set(pref::fontScale, textSizeAt(position)); });
    textSize_ = settingsForm::plainLabel({});
    textSize_->setObjectName(QStringLiteral("textSizeLabel"));
    form->addRow(textSize_, textSizeSlider_);

    auto* reset = new QPushButton(QStringLiteral("Reset Window Position"));
    reset->setObjectName(QStringLiteral("resetPosition"));
    connect(reset, &QPushButton::clicked, this, [this] {
        context_.prefs.remove(pref::panelFrames);
        if (context_.effects.placePanelFirst) {
            context_.effects.placePanelFirst();
        }
    });
    form->addRow(reset);

    connect(&prefs, &Preferences::changed, this, [this](const QString& key) {
        if (preferenceEffects::of(key).applyPanel && context_.effects.applyPanelSettings) {
            context_.effects.applyPanelSettings();
        }
        if (key == pref::inactiveOpacity || key == pref::fontScale) {
            refresh();
        }
    });
    refresh();
}

double WindowSettings::ownInactiveOpacity(const QString& themeName) {
    const auto t = theme::fromRawValue(themeName.toStdString());
    return t ? panelLogic::themeInactiveOpacity(*t) : 0.5;
}

QString WindowSettings::textSizeLabel(double scale) {
    // Cut toward zero, but not below what the stored hundredths say: 1.15 × 100 is 114.999….
    return QStringLiteral("Text size %1%").arg(static_cast<long long>(std::trunc(scale * 100.0 + 1e-7)));
}

int WindowSettings::opacityPosition(double opacity) {
    return std::clamp(static_cast<int>(std::lround(opacity * 100.0)), 10, 100);
}

int WindowSettings::textSizePosition(double scale) {
    return std::clamp(static_cast<int>(std::lround((scale - 0.8) / 0.05)), 0, 14);
}

double WindowSettings::textSizeAt(int position) {
    // Whole hundredths, so 0.8 + 4 × 0.05 is stored as 1.0 and not 0.9999….
    return std::round((0.8 + 0.05 * std::clamp(position, 0, 14)) * 100.0) / 100.0;
}

void WindowSettings::refresh() {
    const double opacity = context_.prefs.get(pref::inactiveOpacity);
    const bool themeOwn = opacity < 0;
    {
        const QSignalBlocker quiet(themeOpacity_);
        themeOpacity_->setChecked(themeOwn);
    }
    opacity_->setVisible(!themeOwn);
    if (opacityLabel_ != nullptr) {
        opacityLabel_->setVisible(!themeOwn);
    }
    if (!themeOwn) {
        const QSignalBlocker quiet(opacity_);
        opacity_->setValue(opacityPosition(opacity));
    }
    const double scale = context_.prefs.get(pref::fontScale);
    {
        const QSignalBlocker quiet(textSizeSlider_);
        textSizeSlider_->setValue(textSizePosition(scale));
    }
    textSize_->setText(textSizeLabel(scale));
}

} // namespace harbinet
