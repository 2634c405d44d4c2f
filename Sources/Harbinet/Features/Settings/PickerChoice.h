// One row of a settings picker: the text it shows and the value picking it stores.
#pragma once

#include <QString>
#include <QVariant>

namespace harbinet {

struct PickerChoice {
    QString label;
    QVariant value;

    friend bool operator==(const PickerChoice&, const PickerChoice&) = default;
};

} // namespace harbinet
