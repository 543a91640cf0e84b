#pragma once
// The marks of a run in the article box: each segment's passage coloured by what the engine found
// (checks/report_marks.h), as extra selections, so that the text, its undo history and what the
// clipboard copies never change. The marks belong to the text a check read: editing the article
// removes them until the next check.

#include "checks/check_report.h"

#include <QObject>
#include <QString>
#include <QTextEdit>

#include <vector>

class QPlainTextEdit;

// For each character of gbk (as the text model counts them), its position in text, and text's
// length at the end. gbk must be text converted to code page 936 with each line feed as CR LF, as
// the window hands the article to the runs.
std::vector<int> documentPositions(const QString& text, const GbkText& gbk);

// The extra selections that grey the passages a check set aside.
QList<QTextEdit::ExtraSelection> setAsideSelections(const std::vector<SetAsidePassage>& passages, const QString& text,
                                                    const GbkText& gbk, QTextDocument* document);

// The extra selections that mark the report's segments in a document holding text.
QList<QTextEdit::ExtraSelection> markSelections(const EngineReport& report, const QString& text, const GbkText& gbk,
                                                QTextDocument* document);

class ArticleMarker : public QObject {
public:
    explicit ArticleMarker(QPlainTextEdit* box);

    // A check starts on the box's text, which the runs read as gbk: earlier marks go, and the
    // passages set aside are greyed until the text is edited.
    void checkStarted(const QString& text, const GbkText& gbk, const std::vector<SetAsidePassage>& setAside = {});
    // Shows the marks of a finished run; none while it runs, or once the text was edited.
    void show(const EngineReport& report);
    void clear();
    // Selects the passage of the report's segment in the box and scrolls it into view; false when
    // the passage cannot be shown (the text was edited, or the segment has no passage).
    bool selectSegment(const EngineReport& report, int row);
    // The box still holds the text the last check read.
    bool current() const { return checked_ && !edited_; }

private:
    QPlainTextEdit* box_;
    QString text_;
    GbkText gbk_;
    QList<QTextEdit::ExtraSelection> setAside_;
    bool checked_ = false;
    bool edited_ = false;
};
