/*
 * Lists the data sources "d" and "s" as top items, each with its field names from
 * receiptLayoutFields beneath it. Each field item stores "source.field" under Qt::UserRole.
 * mimeData puts that text into a drag for the canvas, and an activated item has it split back into
 * a source and a field for fieldActivated.
 */
#include "fieldlist.h"

#include "designercanvas.h"
#include "layoutcheck.h"

#include <QHeaderView>
#include <QMimeData>

using namespace Qt::StringLiterals;

namespace lirvane {

FieldList::FieldList(QWidget *parent) : QTreeWidget(parent)
{
    setObjectName(u"tvFields"_s);
    setHeaderLabels({u"数据字段"_s});
    header()->hide();
    setDragEnabled(true);
    setDragDropMode(DragOnly);
    setSelectionMode(SingleSelection);
    const LayoutFields fields = receiptLayoutFields();
    const std::pair<QString, QString> sources[] = {{u"d"_s, u"d（收据与明细）"_s},
                                                   {u"s"_s, u"s（打印设置）"_s}};
    for (const auto &[source, caption] : sources) {
        auto *top = new QTreeWidgetItem(this, {caption});
        // Source items are only enabled, so they cannot be selected or dragged. They carry no
        // UserRole text, so fieldOf gives them an empty string.
        top->setFlags(Qt::ItemIsEnabled);
        for (const QString &f : fields.value(source)) {
            auto *item = new QTreeWidgetItem(top, {f});
            item->setData(0, Qt::UserRole, QString(source + u'.' + f));
            item->setFlags(Qt::ItemIsEnabled | Qt::ItemIsSelectable | Qt::ItemIsDragEnabled);
            item->setToolTip(0, u"[%1.%2]"_s.arg(source, f));
        }
        top->setExpanded(true);
    }
    connect(this, &QTreeWidget::itemActivated, this, [this](QTreeWidgetItem *item) {
        const QString f = fieldOf(item);
        // For "d.mReceiptNO" the source is "d" and the field is "mReceiptNO". Everything after the
        // first dot goes to the field.
        if (!f.isEmpty())
            emit fieldActivated(f.section(u'.', 0, 0), f.section(u'.', 1));
    });
}

QString FieldList::fieldOf(const QTreeWidgetItem *item)
{
    return item ? item->data(0, Qt::UserRole).toString() : QString();
}

QStringList FieldList::mimeTypes() const
{
    return {QString::fromLatin1(DesignerCanvas::kFieldMime), u"text/plain"_s};
}

QMimeData *FieldList::mimeData(const QList<QTreeWidgetItem *> &items) const
{
    // Nothing is produced for an empty list or a source item. Only the first item is used, which
    // matches the single selection set in the constructor.
    if (items.isEmpty() || fieldOf(items.first()).isEmpty())
        return nullptr;
    auto *data = new QMimeData;
    const QString f = fieldOf(items.first());
    // The canvas format carries "source.field" as UTF-8. Plain-text targets get the bracketed
    // form, such as "[d.mReceiptNO]".
    data->setData(QString::fromLatin1(DesignerCanvas::kFieldMime), f.toUtf8());
    data->setText(u"["_s + f + u"]"_s);
    return data;
}

} // namespace lirvane
