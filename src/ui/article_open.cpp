/*
 * Turns the reading of an article file into what the window uses. articleProblemText words each
 * ArticleProblem, and droppedArticleFile picks a dropped file. openArticle converts the text for
 * the box and keeps the document's block quotations in the CR LF form the runs receive, so that
 * locateQuotations can find them again in that text.
 */
#include "ui/article_open.h"

#include "ui/qt_text.h"

#include <QFile>
#include <QFileInfo>
#include <QMimeData>
#include <QUrl>

QString articleFileFilter() {
    return QStringLiteral("文章 (*.txt *.md *.markdown *.docx *.pdf);;所有文件 (*)");
}

QString articleProblemText(ArticleProblem problem, const std::string& cause) {
    switch (problem) {
    case ArticleProblem::None:
        return {};
    case ArticleProblem::Unreadable:
        return QStringLiteral("无法读取（%1）").arg(QString::fromStdString(cause));
    case ArticleProblem::Empty:
        return QStringLiteral("没有文字");
    case ArticleProblem::NotText:
        return QStringLiteral("不是文本文件");
    case ArticleProblem::Unwritable:
        return QStringLiteral("无法写入");
    case ArticleProblem::Unsupported:
        return QStringLiteral("不支持这种文件（可读 .txt、.md、.docx、.pdf；旧版 .doc、.wps 请另存为 .docx）");
    case ArticleProblem::Damaged:
        return QStringLiteral("文件已损坏，无法打开");
    case ArticleProblem::Encrypted:
        return QStringLiteral("有密码保护，请去掉密码后再打开");
    case ArticleProblem::Scanned:
        return QStringLiteral("是扫描的 PDF，没有文字层，请先做文字识别");
    }
    return {};
}

std::optional<QString> droppedArticleFile(const QMimeData* data) {
    if (!data || !data->hasUrls())
        return std::nullopt;
    for (const QUrl& url : data->urls()) {
        const QString file = url.toLocalFile();
        // A non-local URL gives an empty path and is passed over; only the file name, in the file
        // system's encoding, is tested, and the first that passes wins.
        if (!file.isEmpty() && isArticleFileName(QFile::encodeName(QFileInfo(file).fileName()).toStdString()))
            return file;
    }
    return std::nullopt;
}

OpenedArticle openArticle(const QString& path) {
    OpenedArticle opened;
    const ArticleReading reading = readArticleFile(QFile::encodeName(path).toStdString());
    if (reading.problem != ArticleProblem::None) {
        opened.problem = QFileInfo(path).fileName() + QStringLiteral("：") +
                         articleProblemText(reading.problem, reading.cause);
        return opened;
    }
    QString text = fromGbk(reading.article);
    text.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
    opened.text = text;
    for (const TextSpan& span : reading.quotations) {
        QString quotation = fromGbk(reading.article.substr(span.start, span.length));
        // Both replacements are needed: every CR LF first becomes LF, then every LF becomes CR LF,
        // so "a\nb" and "a\r\nb" both end as "a\r\nb". Replacing LF alone would turn CR LF into CR
        // CR LF.
        quotation.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
        quotation.replace(u'\n', QStringLiteral("\r\n"));
        opened.blockQuotations.push_back(toGbk(quotation));
    }
    return opened;
}

std::vector<TextSpan> locateQuotations(const GbkText& article, const std::vector<GbkText>& quotations) {
    std::vector<TextSpan> spans;
    std::size_t from = 0;
    for (const GbkText& quotation : quotations) {
        // An empty quotation is skipped, since find would match it anywhere. Each search starts
        // after the last quotation found, so spans come in order without overlap: in "xAyBz", the
        // quotations "A", "Q", "B" give {1,1} and {3,1}.
        const std::size_t at = quotation.empty() ? GbkText::npos : article.find(quotation, from);
        if (at == GbkText::npos)
            continue;
        spans.push_back({at, quotation.size()});
        from = at + quotation.size();
    }
    return spans;
}
