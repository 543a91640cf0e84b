#pragma once
// Articles opened from files in the windows: the formats the open dialogs offer and a drop takes,
// the reading (checks/article_reading.h) in the window's words, and the block quotations of an
// opened document found again in the text the runs read.

#include "checks/article_reading.h"

#include <QString>

#include <optional>
#include <vector>

class QMimeData;

// The open dialogs' filter: the articles read, then every file.
QString articleFileFilter();

// Why a file was not read, in the window's words ("是旧版 Word 文档（.doc），请另存为 .docx").
QString articleProblemText(ArticleProblem problem, const std::string& cause);

// The first local file of a drop whose name says it is an article (isArticleFileName); none else.
std::optional<QString> droppedArticleFile(const QMimeData* data);

struct OpenedArticle {
    QString text;                        // for the article box; empty when not read
    std::vector<GbkText> blockQuotations; // their text as the box's text reaches the runs (CR LF)
    QString problem;                     // "FILE：why"; empty when read
};

// Reads the article at `path` (a name of the local file system) for the article box.
OpenedArticle openArticle(const QString& path);

// Where each quotation stands in the article, found in order; one not found is left out.
std::vector<TextSpan> locateQuotations(const GbkText& article, const std::vector<GbkText>& quotations);
