// The Advanced tab: the data folder, debug logging for 24 hours, the log export, the number
// of stored events and the reset of every setting (after a confirmation). The operations
// themselves are in AdvancedActions.h.
#pragma once

#include "Features/Settings/SettingsContext.h"

#include <QWidget>

class QCheckBox;
class QLabel;

namespace harbinet {

class AdvancedSettings final : public QWidget {
    Q_OBJECT

public:
    explicit AdvancedSettings(const SettingsContext& context, QWidget* parent = nullptr);

    // The confirmation, then the reset when the user agrees.
    void askReset();

protected:
    void showEvent(QShowEvent* event) override;

private:
    void refresh();

    SettingsContext context_;
    QCheckBox* logging_ = nullptr;
    QLabel* events_ = nullptr;
};

} // namespace harbinet
