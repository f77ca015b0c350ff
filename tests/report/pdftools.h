#pragma once

#include <QList>
#include <QPointF>
#include <QProcess>
#include <QRegularExpression>
#include <QSizeF>
#include <QString>
#include <QStringList>

// Reads PDFs back with poppler's command-line tools, as a reader of the file would.
namespace lirvane::testing {

inline QString runTool(const QString &program, const QStringList &args)
{
    QProcess p;
    p.start(program, args);
    if (!p.waitForFinished(60000) || p.exitStatus() != QProcess::NormalExit || p.exitCode() != 0)
        return QString();
    return QString::fromUtf8(p.readAllStandardOutput());
}

// The text of pages first..last (all when 0), laid out as on the page.
inline QString pdfText(const QString &path, int first = 0, int last = 0)
{
    QStringList args = {QStringLiteral("-layout"), QStringLiteral("-enc"), QStringLiteral("UTF-8")};
    if (first > 0)
        args += {QStringLiteral("-f"), QString::number(first)};
    if (last > 0)
        args += {QStringLiteral("-l"), QString::number(last)};
    args += {path, QStringLiteral("-")};
    return runTool(QStringLiteral("pdftotext"), args);
}

// Page sizes in points, in page order.
inline QList<QSizeF> pdfPageSizes(const QString &path)
{
    const QString info = runTool(QStringLiteral("pdfinfo"),
                                 {QStringLiteral("-f"), QStringLiteral("1"), QStringLiteral("-l"),
                                  QStringLiteral("100000"), path});
    QList<QSizeF> sizes;
    static const QRegularExpression re(
        QStringLiteral("^Page\\s+\\d+\\s+size:\\s+([0-9.]+)\\s+x\\s+([0-9.]+)\\s+pts"),
        QRegularExpression::MultilineOption);
    for (auto it = re.globalMatch(info); it.hasNext();) {
        const auto m = it.next();
        sizes.append(QSizeF(m.captured(1).toDouble(), m.captured(2).toDouble()));
    }
    return sizes;
}

inline double pointsToMm(double pt)
{
    return pt / 72.0 * 25.4;
}

// Where a word starts on page 1, in points from the top left corner.
inline QPointF pdfWordPosition(const QString &path, const QString &word)
{
    const QString html = runTool(QStringLiteral("pdftotext"),
                                 {QStringLiteral("-bbox"), QStringLiteral("-f"), QStringLiteral("1"),
                                  QStringLiteral("-l"), QStringLiteral("1"), path, QStringLiteral("-")});
    const QRegularExpression re(QStringLiteral("<word xMin=\"([0-9.]+)\" yMin=\"([0-9.]+)\"[^>]*>%1</word>")
                                    .arg(QRegularExpression::escape(word)));
    const auto m = re.match(html);
    if (!m.hasMatch())
        return QPointF(-1, -1);
    return QPointF(m.captured(1).toDouble(), m.captured(2).toDouble());
}

} // namespace lirvane::testing
