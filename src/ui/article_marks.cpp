/*
 * Maps what a check found in the code page 936 text back onto the article box. documentPositions
 * pairs each GBK character with a UTF-16 position in the box's text, documentRange turns a
 * character span into a cursor range, and markSelections and setAsideSelections build coloured and
 * greyed selections from those ranges. ArticleMarker keeps the text and its GBK form from
 * checkStarted and shows the greys at once. show adds the marks once a report is finished,
 * selectSegment reuses the same mapping for one segment, and any edit of the box clears
 * everything.
 */
#include "ui/article_marks.h"

#include "checks/report_marks.h"

#include <QPlainTextEdit>
#include <QTextCursor>

namespace {

// How many bytes of gbk, at byte `at`, the code point of text at `i` (of `units` UTF-16 units) became:
// an ASCII character itself, a line feed CR LF, U+0000 nothing; any other character two bytes, or
// one when code page 936 holds it in one (the euro sign, 0x80) or cannot hold it ("?").
std::size_t gbkBytesOf(const QString& text, qsizetype i, const GbkText& gbk, std::size_t at) {
    // Only the first UTF-16 unit is read. The high unit of a surrogate pair is above 0x80, so it
    // falls to the byte test below like any other non-ASCII character.
    const char16_t c = text[i].unicode();
    if (c == u'\n')
        return 2;
    if (c == 0)
        return 0;
    if (c < 0x80)
        return 1;
    // A one-byte result needs gbk's byte at `at` to be '?' or 0x80; past gbk's end, two bytes are
    // assumed.
    if (at < gbk.size() && (gbk[at] == '?' || static_cast<unsigned char>(gbk[at]) == 0x80))
        return 1;
    return 2;
}

// Splits 0xRRGGBB into its channels: 0x336699 gives red 0x33, green 0x66 and blue 0x99.
QColor qtColour(unsigned rgb) {
    return QColor(static_cast<int>((rgb >> 16) & 0xFF), static_cast<int>((rgb >> 8) & 0xFF),
                  static_cast<int>(rgb & 0xFF));
}

} // namespace

std::vector<int> documentPositions(const QString& text, const GbkText& gbk) {
    // The position in text of every byte of gbk, walking both in step.
    std::vector<int> positionOfByte(gbk.size() + 1, static_cast<int>(text.size()));
    std::size_t at = 0;
    for (qsizetype i = 0; i < text.size() && at < gbk.size();) {
        const qsizetype units =
            text[i].isHighSurrogate() && i + 1 < text.size() && text[i + 1].isLowSurrogate() ? 2 : 1;
        const std::size_t bytes = std::min(gbkBytesOf(text, i, gbk, at), gbk.size() - at);
        for (std::size_t b = 0; b < bytes; ++b)
            positionOfByte[at + b] = static_cast<int>(i);
        at += bytes;
        i += units;
    }
    // The characters as the text model counts them.
    std::vector<int> positions;
    positions.reserve(gbk.size() + 1);
    // Steps one character at a time, where a lead byte of 0x80 or more that has a following byte
    // makes a two-byte character. CR and LF count as two characters, both at the line feed's
    // position. Example: text "a\n中" with gbk a, CR, LF and two bytes gives positions 0, 1, 1, 2,
    // then 3.
    for (std::size_t b = 0; b < gbk.size();) {
        positions.push_back(positionOfByte[b]);
        b += static_cast<unsigned char>(gbk[b]) >= 0x80 && b + 1 < gbk.size() ? 2 : 1;
    }
    positions.push_back(static_cast<int>(text.size()));
    return positions;
}

namespace {

// The document range [first, end) of a passage.
std::pair<int, int> documentRange(const std::vector<int>& positions, CharSpan span) {
    // positions always holds at least its end entry, so last is at least 0 and both clamps land
    // inside it. end is raised to first, so a reversed span gives an empty range.
    const int last = static_cast<int>(positions.size()) - 1;
    const int first = positions[static_cast<std::size_t>(std::clamp(span.first, 0, last))];
    const int end = positions[static_cast<std::size_t>(std::clamp(span.end, 0, last))];
    return {first, std::max(first, end)};
}

} // namespace

QList<QTextEdit::ExtraSelection> markSelections(const EngineReport& report, const QString& text, const GbkText& gbk,
                                                QTextDocument* document) {
    QList<QTextEdit::ExtraSelection> selections;
    const std::vector<SegmentPassage> passages = segmentPassages(report, gbk);
    if (passages.empty())
        return selections;
    const std::vector<int> positions = documentPositions(text, gbk);
    for (const SegmentPassage& passage : passages) {
        if (!passage.mark)
            continue;
        const auto [first, end] = documentRange(positions, passage.span);
        QTextEdit::ExtraSelection selection;
        selection.cursor = QTextCursor(document);
        selection.cursor.setPosition(first);
        selection.cursor.setPosition(end, QTextCursor::KeepAnchor);
        selection.format.setBackground(qtColour(markColour(*passage.mark)));
        selections.append(selection);
    }
    return selections;
}

// The marker is the box's child, so it is deleted with the box. Any text change, by the user or by
// a program, flags the text as edited and removes every extra selection, greys included.
ArticleMarker::ArticleMarker(QPlainTextEdit* box) : QObject(box), box_(box) {
    connect(box_, &QPlainTextEdit::textChanged, this, [this] {
        edited_ = true;
        clear();
    });
}

QList<QTextEdit::ExtraSelection> setAsideSelections(const std::vector<SetAsidePassage>& passages, const QString& text,
                                                    const GbkText& gbk, QTextDocument* document) {
    QList<QTextEdit::ExtraSelection> selections;
    if (passages.empty())
        return selections;
    const std::vector<int> positions = documentPositions(text, gbk);
    // A passage's bytes as the text model's character indices.
    const auto charIndex = [&gbk](std::size_t byte) {
        int index = 0;
        for (std::size_t at = 0; at < byte && at < gbk.size(); ++index)
            at += static_cast<unsigned char>(gbk[at]) >= 0x80 ? 2 : 1;
        return index;
    };
    for (const SetAsidePassage& passage : passages) {
        const auto [first, end] =
            documentRange(positions, {charIndex(passage.start), charIndex(passage.start + passage.length)});
        QTextEdit::ExtraSelection selection;
        selection.cursor = QTextCursor(document);
        selection.cursor.setPosition(first);
        selection.cursor.setPosition(end, QTextCursor::KeepAnchor);
        selection.format.setForeground(QColor(0x99, 0x99, 0x99));
        selection.format.setToolTip(QStringLiteral("不计入检测：") +
                                    (passage.reason == SetAsideReason::Quotation    ? QStringLiteral("引文")
                                     : passage.reason == SetAsideReason::References ? QStringLiteral("参考文献")
                                                                                    : QStringLiteral("常用语")));
        selections.append(selection);
    }
    return selections;
}

void ArticleMarker::checkStarted(const QString& text, const GbkText& gbk,
                                 const std::vector<SetAsidePassage>& setAside) {
    clear();
    text_ = text;
    gbk_ = gbk;
    checked_ = true;
    edited_ = false;
    setAside_ = setAsideSelections(setAside, text, gbk, box_->document());
    if (!setAside_.isEmpty())
        box_->setExtraSelections(setAside_);
}

void ArticleMarker::show(const EngineReport& report) {
    if (!current()) {
        clear();
        return;
    }
    // The greys always come first; the marks join them only once the report is finished.
    box_->setExtraSelections(report.finished ? setAside_ + markSelections(report, text_, gbk_, box_->document())
                                             : setAside_);
}

void ArticleMarker::clear() {
    if (!box_->extraSelections().isEmpty())
        box_->setExtraSelections({});
}

bool ArticleMarker::selectSegment(const EngineReport& report, int row) {
    if (!current())
        return false;
    // The first passage of that row is selected whether or not it carries a mark, and positions
    // are rebuilt on each call.
    for (const SegmentPassage& passage : segmentPassages(report, gbk_)) {
        if (passage.row != row)
            continue;
        const auto [first, end] = documentRange(documentPositions(text_, gbk_), passage.span);
        QTextCursor cursor(box_->document());
        cursor.setPosition(first);
        cursor.setPosition(end, QTextCursor::KeepAnchor);
        box_->setTextCursor(cursor);
        box_->ensureCursorVisible();
        return true;
    }
    return false;
}
