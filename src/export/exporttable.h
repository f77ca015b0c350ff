#pragma once

#include "tableexport.h"

#include <QByteArray>
#include <QList>
#include <QString>
#include <QStringList>
#include <QStringView>

class QIODevice;

namespace lirvane::Export::detail {

struct Cell
{
    enum Kind { Text, Integer, Number, Amount };
    Kind kind = Text;
    // What the text formats write: the displayed text, or for an amount its two-decimal
    // form.
    QString text;
    // The value of an Integer, Number or Amount cell.
    double number = 0;
};

// The model as the exported table: the columns not skipped, their header texts, and each
// cell classified when it is read. Reading one cell allocates no more than its text.
class Table
{
public:
    Table(const QAbstractItemModel &model, const Options &options);

    int rowCount() const { return m_rowCount; }
    int columnCount() const { return int(m_columns.size()); }
    const QStringList &headers() const { return m_headers; }
    // `column` counts exported columns; the cell's text buffer is reused.
    void read(int row, int column, Cell &cell) const;
    // Called before each row is written: false once the export is cancelled.
    bool keepGoing(int row) const;

private:
    const QAbstractItemModel &m_model;
    QList<int> m_columns; // the model column of each exported column
    QList<bool> m_amount;
    QStringList m_headers;
    int m_rowCount = 0;
    std::function<bool(qint64, qint64)> m_progress;
    mutable bool m_cancelled = false;
};

// The reason a cancelled export gives.
QString cancelledReason();

// Width of text in columns of a fixed-pitch grid: East Asian wide characters count two,
// the longest line counts.
int displayWidth(QStringView text);

// "12", "-3.5", "+0.25", ".5": an optional sign and decimal digits with at most one point.
bool isPlainNumber(QStringView text);

// Appends text as XML character data: &, <, > and " escaped, characters XML 1.0 does not
// allow dropped. In WordRuns mode the text is inside <w:t>: a line break and a tab close
// the run text and become <w:br/> and <w:tab/>.
enum class XmlText { Plain, WordRuns };
void appendXml(QByteArray &out, QStringView text, XmlText mode = XmlText::Plain);

// Collects output in memory and hands it to the device in large pieces.
class ChunkWriter
{
public:
    explicit ChunkWriter(QIODevice &device);
    QByteArray &buffer() { return m_buffer; }
    // Writes out the buffer once it is large; false after any failed write.
    bool maybeFlush();
    bool flush();
    QString errorString() const;

private:
    static constexpr qsizetype kChunk = 1 << 20;
    QIODevice &m_device;
    QByteArray m_buffer;
    QString m_error;
    bool m_ok = true;
};

} // namespace lirvane::Export::detail
