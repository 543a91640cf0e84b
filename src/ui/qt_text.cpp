/*
 * Converts between the core's code page 936 byte strings and Qt's UTF-16 strings by way of UTF-8,
 * and adapts texts and colours for Qt widgets.
 */
#include "ui/qt_text.h"

#include "text/codepage.h"

#include <QColor>
#include <QTextDocument>

QString fromGbk(const GbkText& text) {
    const std::string utf8 = gbkToUtf8Replacing(text, "\xEF\xBF\xBD"); // U+FFFD
    return QString::fromUtf8(utf8.data(), static_cast<qsizetype>(utf8.size()));
}

GbkText toGbk(const QString& text) {
    const QByteArray utf8 = text.toUtf8();
    return utf8ToGbk(std::string_view(utf8.constData(), static_cast<std::size_t>(utf8.size())));
}

QString fromUtf8View(std::string_view utf8) {
    return QString::fromUtf8(utf8.data(), static_cast<qsizetype>(utf8.size()));
}

QString throughGbk(const QString& text) {
    return fromGbk(toGbk(text));
}

QString plainToolTip(const QString& text) {
    if (!Qt::mightBeRichText(text))
        return text;
    // Escaped, in a paragraph that keeps line breaks and runs of spaces and still wraps a long title.
    return QStringLiteral("<p style=\"white-space:pre-wrap\">") + text.toHtmlEscaped() + QStringLiteral("</p>");
}

// The low byte is red and the top byte is ignored: 0x00336699 gives red 0x99, green 0x66, blue
// 0x33.
QColor fromColorRef(unsigned colour) {
    return QColor(static_cast<int>(colour & 0xFF), static_cast<int>((colour >> 8) & 0xFF),
                  static_cast<int>((colour >> 16) & 0xFF));
}
