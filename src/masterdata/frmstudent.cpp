/*
 * Builds the student window on TListWindow: ten line edits and six name-list combos laid out by
 * hand, the add, change, delete and clean buttons, keyword search, Excel export and import, and
 * the way into each student's charge account. The list is a StudentListModel that runs its own
 * query through setSearch; LoadStudents searches with an empty keyword and btnSearchClick with the
 * typed one. The fields are read and shown as one list of values, edits first and combos after,
 * which has to match TStudent::values and setValues by position. m_current holds the picked
 * student, and its id is what picked() checks before change, delete and the account.
 */
#include "frmstudent.h"

#include "frmstudentaccount.h"

#include "import.h"
#include "importdialog.h"
#include "listexport.h"
#include "lists.h"
#include "masterdata.h"
#include "messages.h"
#include "translateform.h"
#include "widgethelpers.h"

#include <QComboBox>
#include <QDate>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QStyle>
#include <QTableView>
#include <QToolButton>
#include <QVBoxLayout>

namespace lirvane {

namespace {

// The width of every button made here, and the width passed to makeEditButtons, so all buttons
// line up.
constexpr int kButtonWidth = 100;

QPushButton *button(QWidget *parent, const QString &text, const QString &name, const char *theme,
                    QStyle::StandardPixmap fallback)
{
    return TListWindow::makeButton(parent, text, name, theme, fallback, kButtonWidth);
}

} // namespace

TfrmStudent::TfrmStudent(QWidget *parent) : TListWindow(parent)
{
    setObjectName(QStringLiteral("frmStudent"));
    setWindowTitle(QStringLiteral("学生信息"));

    auto *grid = new QGridLayout;
    grid->setHorizontalSpacing(8);
    grid->setVerticalSpacing(6);
    // Each group of three columns is label, field and refresh icon; c*3+1 gives columns 1, 4 and
    // 7, the field columns, which take the spare width.
    for (int c = 0; c < 3; ++c)
        grid->setColumnStretch(c * 3 + 1, 1);

    // Left: fields 1-5, middle: 6-10, right: 11-16 with their refresh icons.
    const QList<QPair<QString, QString>> edits = {
        {QStringLiteral("学生编号"), QStringLiteral("edtStudentNO")},
        {QStringLiteral("学生姓名"), QStringLiteral("edtStudentName")},
        {QStringLiteral("学生电话"), QStringLiteral("edtStudentPhone")},
        {QStringLiteral("父亲电话"), QStringLiteral("edtFatherPhone")},
        {QStringLiteral("母亲电话"), QStringLiteral("edtMotherPhone")},
        {QStringLiteral("微信"), QStringLiteral("edtWeixin")},
        {QStringLiteral("QQ"), QStringLiteral("edtQQ")},
        {QStringLiteral("Email"), QStringLiteral("edtEmail")},
        {QStringLiteral("身份证号"), QStringLiteral("edtIDcard")},
        {QStringLiteral("现在住址"), QStringLiteral("edtAddress")}};
    for (int i = 0; i < edits.size(); ++i) {
        auto *l = new QLabel(edits.at(i).first, grpCtrl);
        auto *e = new QLineEdit(grpCtrl);
        e->setObjectName(edits.at(i).second);
        l->setBuddy(e);
        // Five fields per group: index i goes to row i%5 and to the label column (i/5)*3. For
        // example i=7 (Email) lands in row 2, with its label in column 3 and its field in column
        // 4.
        grid->addWidget(l, i % 5, (i / 5) * 3, Qt::AlignRight);
        grid->addWidget(e, i % 5, (i / 5) * 3 + 1);
        m_edits.append(e);
    }
    // The tooltips use indices 0 and 1, so the number and the name must stay first in the edits
    // list.
    m_edits.at(0)->setToolTip(QStringLiteral("【学生编号】必须唯一"));
    m_edits.at(1)->setToolTip(QStringLiteral("【学生姓名】必填"));
    m_edits.at(1)->setPlaceholderText(QStringLiteral("必填"));

    // Each tuple gives the label, the object name, the name table and the refresh button's name.
    // The table is kept on the combo as the "table" property, so FormShow can rebind every combo
    // from the combo alone.
    const QList<std::tuple<QString, QString, QString, QString>> combos = {
        {QStringLiteral("学校信息"), QStringLiteral("cbbSchool"), QStringLiteral("tb_School"), QStringLiteral("imgRefreshSchool")},
        {QStringLiteral("班级信息"), QStringLiteral("cbbGrade"), QStringLiteral("tb_Grade"), QStringLiteral("imgRefreshGrade")},
        {QStringLiteral("上课内容"), QStringLiteral("cbbMajor"), QStringLiteral("tb_Major"), QStringLiteral("imgRefreshMajor")},
        {QStringLiteral("上课老师"), QStringLiteral("cbbTeacher"), QStringLiteral("tb_Teacher"), QStringLiteral("imgRefreshTeacher")},
        {QStringLiteral("上课时间"), QStringLiteral("cbbClasstime"), QStringLiteral("tb_Classtime"), QStringLiteral("imgRefreshClasstime")},
        {QStringLiteral("上课地点"), QStringLiteral("cbbClassroom"), QStringLiteral("tb_Classroom"), QStringLiteral("imgRefreshClassroom")}};
    for (int i = 0; i < combos.size(); ++i) {
        const auto &[label, name, table, icon] = combos.at(i);
        auto *l = new QLabel(label, grpCtrl);
        auto *c = new QComboBox(grpCtrl);
        c->setObjectName(name);
        c->setEditable(true);
        c->setInsertPolicy(QComboBox::NoInsert);
        c->setProperty("table", table);
        c->setMinimumContentsLength(10);
        c->setSizeAdjustPolicy(QComboBox::AdjustToMinimumContentsLengthWithIcon);
        l->setBuddy(c);
        QToolButton *refresh = makeRefreshButton(grpCtrl, icon);
        // The lambda captures the combo and its table by value and rebinds just that combo. Unlike
        // the other actions it shows no prompt; only lblMsg's countdown is restarted.
        connect(refresh, &QToolButton::clicked, this, [this, c, table] {
            BindComboBox(c, Lists::BindNameCombo(table));
            lblMsg->countdown()->restart();
        });
        // The combos take rows 0–5 of columns 6–8, which is why the right-hand group has six rows
        // against five on the left.
        grid->addWidget(l, i, 6, Qt::AlignRight);
        grid->addWidget(c, i, 7);
        grid->addWidget(refresh, i, 8);
        m_combos.append(c);
    }

    makeMessageLine(QStringLiteral("提示："), QStringLiteral("提示:"), MessageCountdown::Start::AtFirstMessage);
    // The edits fill rows 0–4, so the message line takes row 5, spanning the five columns 0–4
    // under them.
    grid->addWidget(lblMsg, 5, 0, 1, 5);

    btnRefreshStudent = button(grpCtrl, QStringLiteral("刷新"), QStringLiteral("btnRefreshStudent"), "view-refresh",
                               QStyle::SP_BrowserReload);
    makeEditButtons(kButtonWidth);
    btnAccount = button(grpCtrl, QStringLiteral("应收明细"), QStringLiteral("btnAccount"), "x-office-spreadsheet",
                        QStyle::SP_FileDialogDetailedView);
    btnImportCharges = button(grpCtrl, QStringLiteral("导入应收"), QStringLiteral("btnImportCharges"), "document-import",
                              QStyle::SP_DialogOpenButton);
    auto *buttons = new QHBoxLayout;
    for (QPushButton *b : {btnRefreshStudent, btnClean, btnDelete, btnUpdate, btnAdd})
        buttons->addWidget(b);
    buttons->addStretch(1);
    buttons->addWidget(btnAccount);
    buttons->addWidget(btnImportCharges);

    auto *searchLabel = new QLabel(QStringLiteral("搜索任意内容"), grpCtrl);
    searchLabel->setObjectName(QStringLiteral("lblKeyword"));
    edtKeyword = new QLineEdit(grpCtrl);
    edtKeyword->setObjectName(QStringLiteral("edtKeyword"));
    edtKeyword->setMinimumWidth(260);
    edtKeyword->setClearButtonEnabled(true);
    searchLabel->setBuddy(edtKeyword);
    btnSearch = button(grpCtrl, QStringLiteral("搜索"), QStringLiteral("btnSearch"), "edit-find",
                       QStyle::SP_FileDialogContentsView);
    btn1 = button(grpCtrl, QStringLiteral("导出Excel"), QStringLiteral("btn1"), "document-export",
                  QStyle::SP_DialogSaveButton);
    btnImportExcel = button(grpCtrl, QStringLiteral("导入Excel"), QStringLiteral("btnImportExcel"), "document-import",
                            QStyle::SP_DialogOpenButton);
    auto *search = new QHBoxLayout;
    search->addWidget(searchLabel);
    search->addWidget(edtKeyword);
    search->addWidget(btnSearch);
    search->addSpacing(12);
    search->addWidget(btn1);
    search->addWidget(btnImportExcel);
    search->addStretch(1);

    auto *ctrl = new QVBoxLayout(grpCtrl);
    ctrl->addLayout(grid);
    ctrl->addLayout(buttons);
    ctrl->addLayout(search);

    // makeList creates sgList, so the model is set on it only after this call.
    makeList(QStringLiteral("grpList"));
    m_model = new StudentListModel(this);
    sgList->setModel(m_model);
    sgList->setColumnWidth(StudentListModel::ColNumber, 60);
    sgList->setColumnHidden(StudentListModel::ColID, true);
    for (int c = StudentListModel::ColFirstField; c < StudentListModel::ColumnCount; ++c)
        sgList->setColumnWidth(c, 100);
    layOutWindow(1004, 699);

    // Fields in reading order, then the buttons; the search comes last.
    QList<QWidget *> order;
    for (QLineEdit *e : m_edits)
        order.append(e);
    for (QComboBox *c : m_combos)
        order.append(c);
    order << btnAdd << btnUpdate << btnDelete << btnClean << btnRefreshStudent << edtKeyword << btnSearch << btn1
          << btnImportExcel << btnAccount << btnImportCharges << sgList;
    // Chains each widget to the next: with n widgets there are n-1 calls, and the list ends at
    // sgList.
    for (qsizetype i = 0; i + 1 < order.size(); ++i)
        setTabOrder(order.at(i), order.at(i + 1));

    connect(btnRefreshStudent, &QPushButton::clicked, this, &TfrmStudent::btnRefreshStudentClick);
    connect(btnSearch, &QPushButton::clicked, this, &TfrmStudent::btnSearchClick);
    // The search also runs on every change of the keyword, so clearing the box lists all students
    // again.
    connect(edtKeyword, &QLineEdit::textChanged, this, &TfrmStudent::btnSearchClick);
    connect(btn1, &QPushButton::clicked, this, &TfrmStudent::btnExportExcelClick);
    connect(btnImportExcel, &QPushButton::clicked, this, &TfrmStudent::btnImportExcelClick);
    connect(btnAccount, &QPushButton::clicked, this, &TfrmStudent::btnAccountClick);
    connect(btnImportCharges, &QPushButton::clicked, this, &TfrmStudent::btnImportChargesClick);
    // sgListClick fills m_current first, so the picked() check in btnAccountClick passes for any
    // row the model returns a student for.
    connect(sgList, &QTableView::doubleClicked, this, [this](const QModelIndex &index) {
        sgListClick(index.row());
        btnAccountClick();
    });
    pickRowsWithKeys();

    // Headers are in place: the translation translates them too.
    FormCreate();
    // A translated header longer than its column widens the column.
    for (int c = StudentListModel::ColFirstField; c < StudentListModel::ColumnCount; ++c)
        sgList->setColumnWidth(c, std::max(sgList->columnWidth(c),
                                           sgList->horizontalHeader()->fontMetrics().horizontalAdvance(
                                               m_model->headerData(c, Qt::Horizontal).toString())
                                               + 28));
    // The tooltips and placeholders set above go through m_tr as well, one field at a time.
    for (QLineEdit *e : m_edits) {
        e->setToolTip(m_tr.translate(e->toolTip()));
        e->setPlaceholderText(m_tr.translate(e->placeholderText()));
    }
}

int TfrmStudent::recordCount() const
{
    return m_model->rowCount();
}

void TfrmStudent::FormShow()
{
    // Each combo is rebound from its own "table" property, with no separate list of tables.
    for (QComboBox *c : m_combos) {
        // A picked student keeps showing its own values, or 修改 would write the newest names.
        const QString shown = c->currentText();
        BindComboBox(c, Lists::BindNameCombo(c->property("table").toString()));
        if (!m_current.id.isEmpty())
            c->setEditText(shown);
    }
    LoadStudents();
}

void TfrmStudent::LoadStudents()
{
    QString error;
    // The empty keyword lists all students while edtKeyword keeps its text. The count is set even
    // after an error, from whatever rows the model then holds.
    if (!m_model->setSearch(QString(), &error))
        ReportError(QStringLiteral("GetQuery"), QStringLiteral("QSqlError"), error);
    setRecordCount(m_model->rowCount());
}

void TfrmStudent::btnSearchClick()
{
    QString error;
    if (!m_model->setSearch(edtKeyword->text(), &error))
        ReportError(QStringLiteral("GetQuery"), QStringLiteral("QSqlError"), error);
    // The search result gets its own count caption, unlike the plain count in LoadStudents.
    setRecordCount(m_model->rowCount(), QStringLiteral("结果总数: %1"));
}

TStudent TfrmStudent::readInput() const
{
    // Sixteen values in a fixed order, the ten edits and then the six combos; setValues assigns
    // them by position, so the order of edits and combos in the constructor decides which member
    // each one fills.
    QStringList values;
    for (QLineEdit *e : m_edits)
        values.append(e->text());
    for (QComboBox *c : m_combos)
        values.append(c->currentText());
    TStudent s;
    s.id = m_current.id;
    s.setValues(values);
    return s;
}

void TfrmStudent::showStudent(const TStudent &s)
{
    const QStringList values = s.values();
    for (int i = 0; i < m_edits.size(); ++i)
        m_edits.at(i)->setText(values.at(i));
    for (int i = 0; i < m_combos.size(); ++i)
        m_combos.at(i)->setEditText(values.at(10 + i));
}

void TfrmStudent::sgListClick(int row)
{
    const auto s = m_model->student(row);
    if (!s)
        return;
    m_current = *s;
    showStudent(m_current);
    setPicked(true);
}

// A check with a side effect: when nothing is picked it also shows the nothing-picked message.
bool TfrmStudent::picked()
{
    if (!m_current.id.isEmpty())
        return true;
    showMessage(nothingPicked());
    return false;
}

void TfrmStudent::btnAddClick()
{
    const TStudent s = readInput();
    const WriteResult r = Students::add(s);
    // A failure whose text equals Students::duplicateMessage() is shown as a plain prompt carrying
    // that text, instead of through showOutcome; the fields stay for correcting the number.
    if (!r.ok && r.error == Students::duplicateMessage()) {
        showMessage(QStringLiteral("提示: ") + r.error);
        return;
    }
    showOutcome(r.ok, QStringLiteral("提示: 增加成功！"), QStringLiteral("提示: 增加失败！"), r.error);
    if (!r.ok)
        return;
    LoadStudents();
    btnCleanClick();
    // After the fields are cleared the focus goes to the first field, the student number, ready
    // for the next student.
    m_edits.first()->setFocus();
}

void TfrmStudent::btnUpdateClick()
{
    if (!picked())
        return;
    const WriteResult r = Students::update(m_current.id.toLongLong(), readInput());
    showOutcome(r.ok, QStringLiteral("提示: 修改成功！"), QStringLiteral("提示: 修改失败！"), r.error);
    if (!r.ok)
        return;
    LoadStudents();
    m_edits.first()->setFocus(); // not left to fall onto the list when 修改 is disabled
    btnCleanClick();
}

void TfrmStudent::btnDeleteClick()
{
    if (!picked())
        return;
    // The trim leaves just the name when the number is empty, e.g. " Li" becomes "Li".
    const QString who = (m_current.StudentNO + QLatin1Char(' ') + m_current.StudentName).trimmed();
    if (!confirmDelete(who))
        return;
    const WriteResult r = Students::remove(m_current.id.toLongLong());
    showOutcome(r.ok, QStringLiteral("提示: 删除成功！"), QStringLiteral("提示: 删除失败！"), r.error);
    if (!r.ok)
        return;
    LoadStudents();
    m_edits.first()->setFocus();
    btnCleanClick();
}

void TfrmStudent::btnCleanClick()
{
    for (QLineEdit *e : m_edits)
        e->clear();
    for (QComboBox *c : m_combos)
        c->setEditText(QString());
    // 修改 and 删除 act on the student the fields show; empty fields show none.
    m_current = TStudent();
    setPicked(false);
}

void TfrmStudent::btnRefreshStudentClick()
{
    LoadStudents();
    showMessage(QStringLiteral("提示: 刷新成功！"));
}

QString TfrmStudent::exportFileName(const QDate &day) const
{
    return lirvane::exportFileName(windowTitle(), day);
}

void TfrmStudent::btnExportExcelClick()
{
    const QString caption = m_tr.translate(QStringLiteral("导出Excel"));
    const QString path = askExportPath(caption, exportFileName(QDate::currentDate()), Export::Format::Xlsx);
    // An empty path means the file dialog was cancelled.
    if (path.isEmpty())
        return;
    Export::Options options;
    options.sheetName = windowTitle();
    // The key means nothing outside this database; an import matches by number and name.
    options.skipColumns = {StudentListModel::ColID};
    exportList(this, *m_model, path, options, caption);
}

void TfrmStudent::btnImportExcelClick()
{
    if (runImport(this, Import::Kind::Students, m_tr)) {
        LoadStudents();
        showMessage(QStringLiteral("提示: 导入成功！"));
    }
}

void TfrmStudent::btnAccountClick()
{
    if (!picked())
        return;
    // The account window is created once, with this window as its parent, and kept; connecting
    // only at creation keeps the changed signal from being connected twice.
    if (!m_account) {
        m_account = new TfrmStudentAccount(this);
        // A charge added, changed or cancelled there changes the balances here.
        connect(m_account, &TfrmStudentAccount::changed, this, [this] {
            m_model->refresh();
            setRecordCount(m_model->rowCount());
        });
    }
    QString error;
    const QString who = (m_current.StudentNO + QLatin1Char(' ') + m_current.StudentName).trimmed();
    // If load fails, the error is reported and the window is not shown, even when it was shown
    // before.
    if (!m_account->load(m_current.id.toLongLong(), who, &error)) {
        ReportError(QStringLiteral("GetQuery"), QStringLiteral("QSqlError"), error);
        return;
    }
    // show, raise and activateWindow together bring an already open account window to the front as
    // well.
    m_account->show();
    m_account->raise();
    m_account->activateWindow();
}

void TfrmStudent::btnImportChargesClick()
{
    // Imported charges change the balances, so the model is refreshed in place and the count set
    // again.
    if (runChargeImport(this, m_tr)) {
        m_model->refresh();
        setRecordCount(m_model->rowCount());
        showMessage(QStringLiteral("提示: 导入成功！"));
    }
}

} // namespace lirvane
