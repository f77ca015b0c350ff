// lirvane-cli print: a stored receipt through a layout, as PDF or PNG pages, with the
// saved print settings.
#include "commands.h"

#include "datafolder.h"
#include "ini.h"
#include "lists.h"
#include "receiptprint.h"

#include <QDir>

namespace lirvane::cli {

// Arguments are read in flag/value pairs. An unknown word, or a flag left at the end with no
// value, ends the command with the usage text. A flag given twice keeps its last value.
int cmdPrint(const QStringList &args)
{
    QString number, layout, pdf, pngDir;
    for (qsizetype i = 0; i < args.size(); ++i) {
        const QString a = args.at(i);
        const bool hasValue = i + 1 < args.size();
        if (a == QLatin1String("--receipt") && hasValue)
            number = args.at(++i);
        else if (a == QLatin1String("--template") && hasValue)
            layout = args.at(++i);
        else if (a == QLatin1String("--pdf") && hasValue)
            pdf = args.at(++i);
        else if (a == QLatin1String("--png") && hasValue)
            pngDir = args.at(++i);
        else
            return failWith(QStringLiteral("usage: print --receipt NO [--template NAME] (--pdf OUT.pdf | --png DIR)"));
    }
    // Both outputs may be asked for in one run. The PDF is then written first and the PNG pages
    // after it.
    if (number.isEmpty() || (pdf.isEmpty() && pngDir.isEmpty()))
        return failWith(QStringLiteral("usage: print --receipt NO [--template NAME] (--pdf OUT.pdf | --png DIR)"));
    QString error;
    if (!openDatabaseForReading(&error))
        return failWith(error);
    if (layout.isEmpty()) {
        // The layout chosen on the history page, as the desk would print it.
        const QStringList layouts = Lists::ListTemplates();
        const int index = IniReadInteger(QStringLiteral("Main"), QStringLiteral("ReceiptTemplateIndex"), 0);
        // A stored index past the end of the list falls back to the first layout. For example,
        // index 5 with three layouts gives layouts[0]. An empty list gives an empty name, which
        // the next check refuses.
        layout = layouts.value(index, layouts.value(0));
        if (layout.isEmpty())
            return failWith(QStringLiteral("no layout in %1").arg(DataFolder::templateDir()));
    }
    ReceiptPrint print;
    if (!print.prepare(number, layout, ReceiptPrintOptions::fromSettings(), &error))
        return failWith(error);
    if (!print.layoutProblem().isEmpty())
        return failWith(print.layoutProblem());
    // One run of the command is one print, whichever outputs it writes.
    QStringList written;
    // The lambda does the writing inside printCounted. Returning false with *why set carries the
    // reason back out through error.
    const bool ok = print.printCounted(
        [&](QString *why) {
            if (!pdf.isEmpty()) {
                if (!print.writePdf(pdf, why))
                    return false;
                written.append(pdf);
            }
            if (!pngDir.isEmpty()) {
                QStringList files;
                if (!QDir().mkpath(pngDir) || !print.writePng(pngDir, &files, why)) {
                    // mkpath gives no reason when it fails, so a generic one is filled in only
                    // when nothing else explained the failure.
                    if (why && why->isEmpty())
                        *why = QStringLiteral("cannot write to %1").arg(pngDir);
                    return false;
                }
                written += files;
            }
            return true;
        },
        &error);
    if (!ok)
        return failWith(error);
    // Paths are printed only after every requested output succeeded, one path per line.
    for (const QString &f : std::as_const(written))
        printLine(f);
    return 0;
}

} // namespace lirvane::cli
