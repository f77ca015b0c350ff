#include "historypage.h"

#include <QComboBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QStandardItemModel>
#include <QTableView>
#include <QVBoxLayout>

namespace lirvane {

ReceiptHistoryPage::ReceiptHistoryPage(QWidget *parent) : QWidget(parent)
{
    setObjectName(QStringLiteral("tsHistory"));

    cbbTemplate = new QComboBox(this);
    cbbTemplate->setObjectName(QStringLiteral("cbbTemplate"));
    cbbListFilter = new QComboBox(this);
    cbbListFilter->setObjectName(QStringLiteral("cbbListFilter"));
    cbbListFilter->addItems({QStringLiteral("全部单据"), QStringLiteral("当天单据"), QStringLiteral("当月单据")});
    edtSearch = new QLineEdit(this);
    edtSearch->setObjectName(QStringLiteral("edtSearch"));
    edtSearch->setPlaceholderText(QStringLiteral("搜索任意内容"));
    btnSearch = new QPushButton(QStringLiteral("搜索"), this);
    btnSearch->setObjectName(QStringLiteral("btnSearch"));

    auto *bar = new QHBoxLayout;
    bar->addWidget(new QLabel(QStringLiteral("收据模板"), this));
    bar->addWidget(cbbTemplate, 1);
    bar->addWidget(cbbListFilter);
    bar->addWidget(edtSearch, 2);
    bar->addWidget(btnSearch);

    m_model = new QStandardItemModel(0, 25, this);
    sgList = new QTableView(this);
    sgList->setObjectName(QStringLiteral("sgList"));
    sgList->setModel(m_model);
    sgList->verticalHeader()->setVisible(false);
    sgList->setSelectionBehavior(QAbstractItemView::SelectRows);
    sgList->setEditTriggers(QAbstractItemView::NoEditTriggers);
    InitGridColumns();

    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(8, 8, 8, 8);
    layout->addLayout(bar);
    layout->addWidget(sgList, 1);
}

void ReceiptHistoryPage::InitGridColumns()
{
    const QStringList headers = {
        QStringLiteral("序号"),     QStringLiteral("收据编号"), QStringLiteral("开单日期"),
        QStringLiteral("合计金额"), QStringLiteral("学生编号"), QStringLiteral("学生姓名"),
        QStringLiteral("学生电话"), QStringLiteral("父亲电话"), QStringLiteral("母亲电话"),
        QStringLiteral("微信"),     QStringLiteral("QQ"),       QStringLiteral("Email"),
        QStringLiteral("身份证号"), QStringLiteral("现在住址"), QStringLiteral("学校信息"),
        QStringLiteral("班級信息"), QStringLiteral("上课内容"), QStringLiteral("上课老师"),
        QStringLiteral("上课时间"), QStringLiteral("上课地点"), QStringLiteral("付款方式"),
        QStringLiteral("会计"),     QStringLiteral("复核"),     QStringLiteral("出纳"),
        QStringLiteral("收据备注")};
    m_model->setHorizontalHeaderLabels(headers);
    sgList->setColumnWidth(0, 50);
    for (int c = 1; c < headers.size(); ++c)
        sgList->setColumnWidth(c, 100);
    sgList->setColumnWidth(2, 190);
}

void ReceiptHistoryPage::RefreshReceiptList()
{
    emit countChanged(m_count);
}

} // namespace lirvane
