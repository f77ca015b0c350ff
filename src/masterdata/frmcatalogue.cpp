/*
 * Lists the twelve simple catalogues and implements the window that edits the names of one of
 * them. Each window fills its list from Lists::FillNameGrid, remembers the picked row in
 * m_current, and writes through Catalogue::add, rename and remove. After every successful write,
 * afterWrite reloads the list and, for catalogues that name a main-window list, emits
 * mainListChanged. It then either clears the fields or keeps the changed row picked.
 */
#include "frmcatalogue.h"

#include "lists.h"
#include "masterdata.h"
#include "rowsmodel.h"

#include <QGroupBox>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTableView>

namespace lirvane {

const QList<CatalogueConfig> &catalogueConfigs()
{
    // The static is built on first use and lives for the rest of the run, so the pointers
    // catalogueConfig returns stay valid.
    static const QList<CatalogueConfig> c = {
        {QStringLiteral("frmSchool"), QStringLiteral("学校信息"), QStringLiteral("tb_School"), QString(), true},
        {QStringLiteral("frmGrade"), QStringLiteral("班级信息"), QStringLiteral("tb_Grade"), QString(), true},
        {QStringLiteral("frmMajor"), QStringLiteral("上课内容"), QStringLiteral("tb_Major"), QString(), true},
        {QStringLiteral("frmTeacher"), QStringLiteral("上课老师"), QStringLiteral("tb_Teacher"), QString(), false},
        {QStringLiteral("frmClasstime"), QStringLiteral("上课时间"), QStringLiteral("tb_Classtime"),
         QStringLiteral("cbbClasstime"), false},
        {QStringLiteral("frmClassroom"), QStringLiteral("上课地点"), QStringLiteral("tb_Classroom"), QString(), true},
        {QStringLiteral("frmPayType"), QStringLiteral("付款方式"), QStringLiteral("tb_PayType"),
         QStringLiteral("cbbPayType"), false},
        {QStringLiteral("frmAccountant"), QStringLiteral("会计老师"), QStringLiteral("tb_Accountant"),
         QStringLiteral("cbbAccountant"), false},
        {QStringLiteral("frmReCheck"), QStringLiteral("复核老师"), QStringLiteral("tb_ReCheck"),
         QStringLiteral("cbbRecheck"), true},
        {QStringLiteral("frmCashier"), QStringLiteral("出纳老师"), QStringLiteral("tb_Cashier"),
         QStringLiteral("cbbCashier"), true},
        {QStringLiteral("frmRemark"), QStringLiteral("备注"), QStringLiteral("tb_Remark"), QString(), true},
        {QStringLiteral("frmProductUnit"), QStringLiteral("项目单位"), QStringLiteral("tb_ProductUnit"), QString(), true},
    };
    return c;
}

const CatalogueConfig *catalogueConfig(const QString &table)
{
    // The first case-insensitive match wins, so "TB_SCHOOL" finds the tb_School entry.
    for (const CatalogueConfig &c : catalogueConfigs())
        if (c.table.compare(table, Qt::CaseInsensitive) == 0)
            return &c;
    return nullptr;
}

TfrmCatalogue::TfrmCatalogue(const CatalogueConfig &config, QWidget *parent)
    : TfrmBaseForm(parent), m_config(config)
{
    setObjectName(config.windowName);
    setWindowTitle(config.caption);

    // Headers first: the translation below translates them.
    m_model = new RowsModel({QStringLiteral("序号"), QStringLiteral("ID"), config.caption}, this);
    m_model->setAlignment(0, Qt::AlignCenter);
    setListModel(m_model);
    sgList->setColumnWidth(0, 60);
    // The ID column only carries the record's key for sgListClick; the user never sees it.
    sgList->setColumnHidden(1, true);
    sgList->setColumnWidth(2, 700);
    // Stretching the last section lets the name column take any width beyond its 700.
    sgList->horizontalHeader()->setStretchLastSection(true);
    // The class window's resting text has a full-width colon until the first reset.
    if (config.windowName == QLatin1String("frmGrade"))
        lblMsg->setText(QStringLiteral("提示："));
    FormCreate();
}

int TfrmCatalogue::recordCount() const
{
    return m_model->rowCount();
}

void TfrmCatalogue::FormShow()
{
    FillNameGrid();
}

void TfrmCatalogue::FillNameGrid()
{
    const QList<Lists::NameRow> rows = Lists::FillNameGrid(m_config.table);
    QList<RowsModel::Row> out;
    out.reserve(rows.size());
    // n numbers the rows 1, 2, 3 in the order the store returns them. The number and the id go in
    // as text plus a second value, and the name has none.
    int n = 0;
    for (const Lists::NameRow &r : rows) {
        ++n;
        out.append({{QString::number(n), n}, {QString::number(r.id), r.id}, {r.name, {}}});
    }
    m_model->setRows(std::move(out));
    // The record count is taken from the rows read, the same number the model now holds.
    setRecordCount(int(rows.size()));
}

void TfrmCatalogue::sgListClick(int row)
{
    // The shown row is mapped back to the model, so a sorted list still picks the clicked record.
    // -1 means no row.
    const int r = sourceRow(row);
    if (r < 0)
        return;
    // The id is kept as text; an empty id is what the update and delete handlers treat as nothing
    // picked.
    m_current.id = m_model->text(r, 1);
    m_current.Name = m_model->text(r, 2);
    edtName->setText(m_current.Name);
    setPicked(true);
}

void TfrmCatalogue::afterWrite(bool keepPicked)
{
    FillNameGrid();
    // Only catalogues with a mainCombo emit the signal, naming both the combo and the table.
    if (!m_config.mainCombo.isEmpty())
        emit mainListChanged(m_config.mainCombo, m_config.table);
    if (keepPicked) {
        // The changed row stays picked and shown, as stored, for a further correction.
        m_current.Name = edtName->text().trimmed();
        edtName->setText(m_current.Name);
        return;
    }
    edtName->setFocus();
    // Clearing also drops the pick, so update and delete need a new click.
    btnCleanClick();
}

void TfrmCatalogue::btnAddClick()
{
    const WriteResult r = Catalogue::add(m_config.table, edtName->text());
    showOutcome(r.ok, QStringLiteral("提示: 增加成功！"), QStringLiteral("提示: 增加失败！"), r.error);
    if (r.ok)
        afterWrite(false);
}

void TfrmCatalogue::btnUpdateClick()
{
    // With nothing picked, a message is shown and nothing is sent to the store.
    if (m_current.id.isEmpty()) {
        showMessage(nothingPicked());
        return;
    }
    const WriteResult r = Catalogue::rename(m_config.table, m_current.id.toLongLong(), edtName->text());
    showOutcome(r.ok, QStringLiteral("提示: 修改成功！"), QStringLiteral("提示: 修改失败！"), r.error);
    // disableAfterWrite true passes false here, which clears the fields; false keeps the renamed
    // row picked.
    if (r.ok)
        afterWrite(!m_config.disableAfterWrite);
}

void TfrmCatalogue::btnDeleteClick()
{
    if (m_current.id.isEmpty()) {
        showMessage(nothingPicked());
        return;
    }
    // Declining the confirmation leaves the pick and the list unchanged.
    if (!confirmDelete(m_current.Name))
        return;
    const WriteResult r = Catalogue::remove(m_config.table, m_current.id.toLongLong());
    showOutcome(r.ok, QStringLiteral("提示: 删除成功！"), QStringLiteral("提示: 删除失败！"), r.error);
    if (r.ok)
        afterWrite(false);
}

void TfrmCatalogue::btnCleanClick()
{
    edtName->clear();
    // A default-constructed TName empties both the id and the name, which ends the pick.
    m_current = TName();
    setPicked(false);
}

} // namespace lirvane
