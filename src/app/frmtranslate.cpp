#include "frmtranslate.h"

#include "language.h"

#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QPushButton>
#include <QTableWidget>
#include <QVBoxLayout>

namespace lirvane {

TfrmTranslate::TfrmTranslate(QWidget *parent) : QDialog(parent)
{
    setObjectName(QStringLiteral("frmTranslate"));
    setWindowTitle(QStringLiteral("自定义文字"));
    setModal(false);

    auto *lbl1 = new QLabel(QStringLiteral("1、双击【默认文字】列的文本时，可恢复默认文字\r\n"
                                           "2、当【默认文字】和【自定义文字】不相同时显示红色字体\r\n"), this);
    lbl1->setObjectName(QStringLiteral("lbl1"));
    auto *btnRefresh = new QPushButton(QStringLiteral("刷新数据"), this);
    btnRefresh->setObjectName(QStringLiteral("btnRefresh"));
    connect(btnRefresh, &QPushButton::clicked, this, &TfrmTranslate::btnRefreshClick);

    sg = new QTableWidget(0, 3, this);
    sg->setObjectName(QStringLiteral("sg"));
    sg->setHorizontalHeaderLabels({QStringLiteral("序号"), QStringLiteral("默认文字"), QStringLiteral("自定义文字")});
    sg->setColumnWidth(0, 60);
    sg->setColumnWidth(1, 300);
    sg->setColumnWidth(2, 300);
    sg->verticalHeader()->setVisible(false);
    sg->verticalHeader()->setDefaultSectionSize(30);
    sg->setEditTriggers(QAbstractItemView::CurrentChanged | QAbstractItemView::DoubleClicked
                        | QAbstractItemView::EditKeyPressed | QAbstractItemView::AnyKeyPressed);
    connect(sg, &QTableWidget::cellChanged, this, &TfrmTranslate::sgEditCellDone);
    connect(sg, &QTableWidget::cellDoubleClicked, this, &TfrmTranslate::sgDblClickCell);

    auto *top = new QHBoxLayout;
    top->addWidget(lbl1, 1);
    top->addWidget(btnRefresh, 0, Qt::AlignTop);
    auto *layout = new QVBoxLayout(this);
    layout->addLayout(top);
    layout->addWidget(sg);
    resize(720, 520);
    btnRefreshClick();
}

void TfrmTranslate::btnRefreshClick()
{
    m_filling = true;
    const QStringList keys = Language::LoadTranslationKeys().value_or(QStringList());
    const QStringList values = Language::LoadTranslationValues().value_or(QStringList());
    sg->setRowCount(int(keys.size()));
    for (int i = 0; i < keys.size(); ++i) {
        auto *number = new QTableWidgetItem(QString::number(i + 1));
        number->setFlags(Qt::ItemIsEnabled);
        number->setTextAlignment(Qt::AlignCenter);
        auto *key = new QTableWidgetItem(keys.at(i));
        key->setFlags(Qt::ItemIsEnabled | Qt::ItemIsSelectable);
        key->setTextAlignment(Qt::AlignLeft | Qt::AlignVCenter);
        auto *value = new QTableWidgetItem(i < values.size() ? values.at(i) : QString());
        value->setTextAlignment(Qt::AlignLeft | Qt::AlignVCenter);
        sg->setItem(i, 0, number);
        sg->setItem(i, 1, key);
        sg->setItem(i, 2, value);
        colourRow(i);
    }
    m_filling = false;
}

void TfrmTranslate::colourRow(int row)
{
    QTableWidgetItem *key = sg->item(row, 1);
    QTableWidgetItem *value = sg->item(row, 2);
    if (!key || !value)
        return;
    const QBrush brush = key->text() != value->text() ? QBrush(Qt::red) : QBrush();
    key->setForeground(brush);
    value->setForeground(brush);
}

void TfrmTranslate::sgEditCellDone(int row, int column)
{
    if (m_filling || column != 2)
        return;
    Language::WriteTranslation(QStringLiteral("Translations"), sg->item(row, 1)->text(),
                               sg->item(row, 2)->text());
    m_filling = true;
    colourRow(row);
    m_filling = false;
}

void TfrmTranslate::sgDblClickCell(int row, int column)
{
    if (column > 1)
        return;
    sg->item(row, 2)->setText(sg->item(row, 1)->text()); // written through cellChanged
}

} // namespace lirvane
