#pragma once

#include <QTreeWidget>

namespace lirvane {

// The data sources "d" and "s" with their fields. A field dragged from here onto the
// page becomes a text object showing it; activating one (Enter, double-click) asks for
// it to be inserted.
class FieldList : public QTreeWidget
{
    Q_OBJECT

public:
    explicit FieldList(QWidget *parent = nullptr);

    // "d.mReceiptNO" of an item; empty for a data source.
    static QString fieldOf(const QTreeWidgetItem *item);

signals:
    void fieldActivated(const QString &source, const QString &field);

protected:
    QStringList mimeTypes() const override;
    QMimeData *mimeData(const QList<QTreeWidgetItem *> &items) const override;
};

} // namespace lirvane
