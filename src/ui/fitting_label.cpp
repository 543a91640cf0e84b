/*
 * Draws a label's text in a font shrunk just enough to fit its text area. textArea trims the
 * contents by margin and indent, shownFont asks fittedFont for a size at that width, and
 * paintEvent draws the text in that font, clipped to the area.
 */
#include "ui/fitting_label.h"

#include <QFontInfo>
#include <QFontMetrics>
#include <QPainter>
#include <QStyle>

#include <algorithm>

int textExtent(const QFont& font, const QString& text) {
    const QFontMetrics metrics(font);
    return std::max(metrics.horizontalAdvance(text), metrics.boundingRect(text).right() + 1);
}

QFont fittedFont(const QFont& font, const QString& text, int width) {
    if (text.isEmpty() || textExtent(font, text) <= width)
        return font;
    QFont smaller = font;
    // A font sized in points has no pixel size (pixelSize gives -1), so the size is read from
    // QFontInfo.
    const int start = font.pixelSize() > 0 ? font.pixelSize() : QFontInfo(font).pixelSize();
    // Steps down one pixel at a time: starting from 14 with nothing fitting, it tries 13 down to 8
    // and returns the 8-pixel font, which the paint then clips.
    for (int size = start - 1; size >= MinimumFittedPixelSize; --size) {
        smaller.setPixelSize(size);
        if (textExtent(smaller, text) <= width)
            return smaller;
    }
    return smaller;
}

QRect FittingLabel::textArea() const {
    QRect area = contentsRect().adjusted(margin(), margin(), -margin(), -margin());
    // A negative indent means half an "x" for a framed label, as QLabel does it.
    const int shift = indent() >= 0 ? indent() : (frameWidth() > 0 ? fontMetrics().horizontalAdvance(u'x') / 2 : 0);
    const Qt::Alignment horizontal = QStyle::visualAlignment(layoutDirection(), alignment()) & Qt::AlignHorizontal_Mask;
    if (horizontal & Qt::AlignLeft)
        area.setLeft(area.left() + shift);
    else if (horizontal & Qt::AlignRight)
        area.setRight(area.right() - shift);
    return area;
}

QFont FittingLabel::shownFont() const {
    return fittedFont(font(), text(), textArea().width());
}

void FittingLabel::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    drawFrame(&painter);
    const QRect area = textArea();
    painter.setFont(shownFont());
    painter.setClipRect(area);
    style()->drawItemText(&painter, area, QStyle::visualAlignment(layoutDirection(), alignment()), palette(),
                          isEnabled(), text(), foregroundRole());
}
