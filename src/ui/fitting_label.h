#pragma once
// A label whose text always shows whole in its fixed box, whatever fonts the machine has: the
// value labels of the main window. The text is drawn in the label's own font when it fits the
// contents, else in the largest smaller pixel size that does. The label's font, geometry and text
// stay as set, so that the design, the accessibility interface and tests read them unchanged.

#include <QFont>
#include <QLabel>

// Below this height the text is no longer shrunk: it is drawn clipped instead.
inline constexpr int MinimumFittedPixelSize = 8;

// The width that the text takes in the font: its advance, or its ink when a glyph of a bold or
// slanted face reaches past the advance.
int textExtent(const QFont& font, const QString& text);

// The font in which text fits the width: font itself when it fits, else the same face at the largest
// smaller pixel size that fits (at least MinimumFittedPixelSize).
QFont fittedFont(const QFont& font, const QString& text, int width);

class FittingLabel : public QLabel {
    Q_OBJECT
public:
    using QLabel::QLabel;

    // Where the text is drawn: the contents less the margin and, for a left-aligned text, the indent.
    QRect textArea() const;
    // The font the current text is drawn in.
    QFont shownFont() const;

protected:
    void paintEvent(QPaintEvent* event) override;
};
