// Layout reader and writer: any bytes as a .fr3 file. A layout that is read must be
// written as a file that reads back to the same layout, and writing that again must give
// the same file.
#include "reportxml.h"

#include <cstdint>
#include <cstdlib>

using namespace lirvane;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const QByteArray xml(reinterpret_cast<const char *>(data), qsizetype(size));
    ReportDocument document;
    QString error;
    if (!readReport(xml, &document, &error)) {
        if (error.isEmpty() || !document.isEmpty())
            abort(); // a refused file says why and leaves nothing half read
        return 0;
    }
    const QByteArray written = writeReport(document);
    ReportDocument again;
    if (!readReport(written, &again, &error))
        abort();
    if (writeReport(again) != written)
        abort();
    ReportDocument third;
    if (!readReport(writeReport(again), &third, &error) || !(third == again))
        abort();
    return 0;
}
