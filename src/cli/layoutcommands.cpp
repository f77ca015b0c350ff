// lirvane-cli layout check: what is wrong with a layout file, before a school prints on it.
#include "commands.h"

#include "layoutcheck.h"

#include <QFileInfo>

namespace lirvane::cli {

int cmdLayout(const QStringList &args)
{
    if (args.size() != 2 || args.at(0) != QLatin1String("check")) {
        failWith(QStringLiteral("usage: layout check FILE.fr3"));
        return 2;
    }
    const QString path = args.at(1);
    if (!QFileInfo(path).isFile()) {
        failWith(QStringLiteral("no such file: %1").arg(path));
        return 2;
    }
    const QStringList problems = checkLayoutFile(path, receiptLayoutFields());
    for (QString p : problems)
        printLine(p.replace(QLatin1Char('\n'), QLatin1Char(' ')));
    if (problems.isEmpty())
        printLine(QStringLiteral("ok"));
    return problems.isEmpty() ? 0 : 1;
}

} // namespace lirvane::cli
