// A secondary command drawn as a link: no border, no background, the text in the palette's link
// colour.
//
// The colour is read when the button paints, from the palette it has then: a view built under
// the application's light palette and then put in a dark window (the render mode's pictures, a
// theme change) shows its links in the dark palette's link colour, not the light palette's dark
// blue. No style sheet is used for the plain look: a widget with one takes no palette from its
// parent.
//
// GUI thread only, as every widget.
#pragma once

#include <QPushButton>

namespace harbinet {

class LinkButton final : public QPushButton {
public:
    explicit LinkButton(const QString& title, QWidget* parent = nullptr);

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override { return sizeHint(); }

protected:
    void paintEvent(QPaintEvent* event) override;
    // A new font (the text size setting, a parent's font) asks the layout for a new size.
    void changeEvent(QEvent* event) override;
};

} // namespace harbinet
