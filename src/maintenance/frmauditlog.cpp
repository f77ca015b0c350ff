/*
 * Shows the operation log to administrators: a filtered list on top, and below it the selected
 * entry's data before and after the change, compared field by field. AuditLogModel holds the rows
 * from Audit::list, read without their JSON texts and newest first, and serves them to the table
 * view through cell(). When the current row changes, the dialog reads that one entry in full with
 * Audit::entry. Each showing refills the user list and runs a query; the query selects the first
 * row, which fills the comparison. The dialog also checks the log with Audit::verify and exports
 * the listed rows to an xlsx file.
 */
#include "frmauditlog.h"

#include "fieldcaptions.h"
#include "listexport.h"
#include "messages.h"
#include "translateform.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDateEdit>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLabel>
#include <QPushButton>
#include <QSplitter>
#include <QTableView>
#include <QTableWidget>
#include <QVBoxLayout>

#include <algorithm>

namespace lirvane {

namespace {

// Nested objects and arrays become one row per leaf: "lines[2].ProductName".
void flatten(const QString &prefix, const QJsonValue &v, QList<QPair<QString, QString>> *out)
{
    // Keys of an object join with '.', and array elements get a 1-based index.
    // {"lines":[{"ProductName":"A"}]} gives the single row ("lines[1].ProductName", "A").
    // QJsonObject iterates its keys in sorted order, so sibling fields come out in key order.
    // Doubles print with up to 17 significant digits, so 12.5 stays "12.5". Null and any other
    // kind fall to toString(), which yields an empty string for non-strings.
    if (v.isObject()) {
        const QJsonObject o = v.toObject();
        for (auto it = o.begin(); it != o.end(); ++it)
            flatten(prefix.isEmpty() ? it.key() : prefix + QLatin1Char('.') + it.key(), it.value(), out);
    } else if (v.isArray()) {
        const QJsonArray a = v.toArray();
        for (qsizetype i = 0; i < a.size(); ++i)
            flatten(QStringLiteral("%1[%2]").arg(prefix).arg(i + 1), a.at(i), out);
    } else if (v.isBool()) {
        out->append({prefix, v.toBool() ? QStringLiteral("true") : QStringLiteral("false")});
    } else if (v.isDouble()) {
        out->append({prefix, QString::number(v.toDouble(), 'g', 17)});
    } else {
        out->append({prefix, v.toString()});
    }
}

QList<QPair<QString, QString>> fieldsOf(const QString &json)
{
    QList<QPair<QString, QString>> out;
    // Empty text gives no rows. Text that is not a JSON object parses to an empty object and also
    // gives no rows.
    if (!json.isEmpty())
        flatten(QString(), QJsonDocument::fromJson(json.toUtf8()).object(), &out);
    return out;
}

// The "all" item is added without item data, so currentData() turns it into an empty filter
// string.
QString allText() { return QStringLiteral("（全部）"); }

QStringList logHeaders()
{
    // The order must match the Column enum: eight captions for ColSeq through ColReason.
    QStringList headers = {QStringLiteral("序号"),   QStringLiteral("时间"),     QStringLiteral("用户"),
                           QStringLiteral("计算机"), QStringLiteral("操作"),     QStringLiteral("收据编号"),
                           QStringLiteral("对象"),   QStringLiteral("原因")};
    for (QString &h : headers)
        h = TranslateText(h);
    return headers;
}

} // namespace

AuditLogModel::AuditLogModel(QObject *parent)
    : TableModel(logHeaders(), parent)
{
    // Only the sequence column is right-aligned; the other columns keep TableModel's default
    // alignment.
    setAlignment(ColSeq, Qt::AlignRight | Qt::AlignVCenter);
}

bool AuditLogModel::load(const Audit::Filter &filter, QString *error)
{
    // The filter is copied so withJson can be cleared without touching the caller's filter. The
    // before/after texts are read later, for one row only, by showSelected.
    Audit::Filter f = filter;
    f.withJson = false;
    auto rows = Audit::list(f, error);
    beginResetModel();
    m_rows.clear();
    if (rows) {
        m_rows.reserve(rows->size());
        // Rows are copied in reverse of the order Audit::list returns them.
        for (auto it = rows->crbegin(); it != rows->crend(); ++it)
            m_rows.append(*it);
    }
    // The reset is signalled even on error, so the view shows the emptied list.
    endResetModel();
    return rows.has_value();
}

QVariant AuditLogModel::cell(int row, int column, int role) const
{
    // Only display and edit roles get values here.
    if (role != Qt::DisplayRole && role != Qt::EditRole)
        return {};
    const Audit::Entry &e = m_rows.at(row);
    switch (column) {
    case ColSeq: return e.seq;
    case ColTime: return e.LogTime;
    case ColUser: return e.UserName;
    case ColMachine: return e.Machine;
    case ColAction: {
        // m_actionTexts is mutable so this const method can cache each action's translation on
        // first use.
        auto it = m_actionTexts.constFind(e.Action);
        if (it == m_actionTexts.cend())
            it = m_actionTexts.insert(e.Action, TranslateText(e.Action));
        return *it;
    }
    case ColReceiptNO: return e.ReceiptNO;
    // A print's subject is the program's own "第N次打印"; other subjects are the school's names.
    case ColSubject: return e.Action == Audit::Action::receiptPrint() ? TranslateText(e.Subject) : e.Subject;
    case ColReason: return e.Reason;
    default: return {};
    }
}

TfrmAuditLog::TfrmAuditLog(QWidget *parent) : QDialog(parent)
{
    setObjectName(QStringLiteral("TfrmAuditLog"));
    setWindowTitle(QStringLiteral("操作日志"));
    // Modeless, with a maximize button and without the context-help button.
    setModal(false);
    setWindowFlags((windowFlags() | Qt::WindowMaximizeButtonHint) & ~Qt::WindowContextHelpButtonHint);

    chkDay = new QCheckBox(QStringLiteral("日期"), this);
    chkDay->setObjectName(QStringLiteral("chkDay"));
    chkDay->setChecked(true);
    dtpDay = new QDateEdit(QDate::currentDate(), this);
    dtpDay->setObjectName(QStringLiteral("dtpDay"));
    dtpDay->setDisplayFormat(QStringLiteral("yyyy-MM-dd"));
    dtpDay->setCalendarPopup(true);
    auto *lblUser = new QLabel(QStringLiteral("用户"), this);
    lblUser->setObjectName(QStringLiteral("lblUser"));
    cbbUser = new QComboBox(this);
    cbbUser->setObjectName(QStringLiteral("cbbUser"));
    cbbUser->setMinimumContentsLength(12);
    lblUser->setBuddy(cbbUser);
    auto *lblAction = new QLabel(QStringLiteral("操作"), this);
    lblAction->setObjectName(QStringLiteral("lblAction"));
    cbbAction = new QComboBox(this);
    cbbAction->setObjectName(QStringLiteral("cbbAction"));
    lblAction->setBuddy(cbbAction);
    cbbAction->addItem(allText());
    // Each action item stores the untranslated action as its data. The loop after TranslateForm
    // translates only the item texts, so the filter still receives the stored names.
    for (const QString &a : Audit::Action::all())
        cbbAction->addItem(a, a);

    btnQuery = new QPushButton(QStringLiteral("查询"), this);
    btnQuery->setObjectName(QStringLiteral("btnQuery"));
    // Enter runs the query. The other buttons turn off auto-default so none of them takes Enter
    // instead.
    btnQuery->setDefault(true);
    btnVerify = new QPushButton(QStringLiteral("校验日志"), this);
    btnVerify->setObjectName(QStringLiteral("btnVerify"));
    btnVerify->setAutoDefault(false);
    btnExport = new QPushButton(QStringLiteral("导出Excel"), this);
    btnExport->setObjectName(QStringLiteral("btnExport"));
    btnExport->setAutoDefault(false);
    btnClose = new QPushButton(QStringLiteral("退出"), this);
    btnClose->setObjectName(QStringLiteral("btnClose"));
    btnClose->setAutoDefault(false);

    m_model = new AuditLogModel(this);
    sgLog = new QTableView(this);
    // Tab leaves the grids instead of moving between cells.
    sgLog->setTabKeyNavigation(false);
    sgLog->setObjectName(QStringLiteral("sgLog"));
    sgLog->setModel(m_model);
    sgLog->setSelectionBehavior(QAbstractItemView::SelectRows);
    sgLog->setSelectionMode(QAbstractItemView::SingleSelection);
    sgLog->setEditTriggers(QAbstractItemView::NoEditTriggers);
    sgLog->verticalHeader()->setVisible(false);
    sgLog->horizontalHeader()->setStretchLastSection(true);
    sgLog->setWordWrap(false);

    // Three columns: field caption, value before, value after.
    sgChange = new QTableWidget(0, 3, this);
    sgChange->setTabKeyNavigation(false);
    sgChange->setObjectName(QStringLiteral("sgChange"));
    sgChange->setHorizontalHeaderLabels({QStringLiteral("项目"), QStringLiteral("修改前"), QStringLiteral("修改后")});
    sgChange->setEditTriggers(QAbstractItemView::NoEditTriggers);
    sgChange->verticalHeader()->setVisible(false);
    sgChange->horizontalHeader()->setSectionResizeMode(QHeaderView::Stretch);
    sgChange->setWordWrap(false);

    lblMsg = new QLabel(this);
    lblMsg->setObjectName(QStringLiteral("lblMsg"));
    lblMsg->setTextFormat(Qt::PlainText);
    lblMsg->setWordWrap(true);

    auto *filters = new QHBoxLayout;
    filters->addWidget(chkDay);
    filters->addWidget(dtpDay);
    filters->addSpacing(12);
    filters->addWidget(lblUser);
    filters->addWidget(cbbUser);
    filters->addSpacing(12);
    filters->addWidget(lblAction);
    filters->addWidget(cbbAction);
    filters->addStretch();
    filters->addWidget(btnQuery);
    filters->addWidget(btnVerify);
    filters->addWidget(btnExport);
    filters->addWidget(btnClose);
    auto *split = new QSplitter(Qt::Vertical, this);
    split->setObjectName(QStringLiteral("splLog"));
    split->addWidget(sgLog);
    split->addWidget(sgChange);
    // The list gets three parts of the height and the comparison two.
    split->setStretchFactor(0, 3);
    split->setStretchFactor(1, 2);
    split->setChildrenCollapsible(false);
    auto *layout = new QVBoxLayout(this);
    layout->addLayout(filters);
    layout->addWidget(split, 1);
    layout->addWidget(lblMsg);
    resize(980, 640);

    // The day filter starts checked; unchecking it also disables the date edit.
    connect(chkDay, &QCheckBox::toggled, dtpDay, &QWidget::setEnabled);
    connect(btnQuery, &QPushButton::clicked, this, &TfrmAuditLog::btnQueryClick);
    connect(btnVerify, &QPushButton::clicked, this, &TfrmAuditLog::btnVerifyClick);
    connect(btnExport, &QPushButton::clicked, this, &TfrmAuditLog::btnExportClick);
    connect(btnClose, &QPushButton::clicked, this, &QDialog::close);
    // Connected after setModel, because setModel gives the view a new selection model.
    connect(sgLog->selectionModel(), &QItemSelectionModel::currentRowChanged, this, &TfrmAuditLog::showSelected);

    TranslateForm(this);
    // The action items are translated here, after TranslateForm has run.
    for (int i = 0; i < cbbAction->count(); ++i)
        cbbAction->setItemText(i, TranslateText(cbbAction->itemText(i)));
}

void TfrmAuditLog::showEvent(QShowEvent *event)
{
    // Runs on every showing, so new users and entries appear each time the dialog is opened.
    QDialog::showEvent(event);
    fillUsers();
    btnQueryClick();
    dtpDay->setFocus();
}

void TfrmAuditLog::fillUsers()
{
    // The chosen user survives a refill when they are still listed; otherwise "all" is selected.
    const QString current = cbbUser->currentData().toString();
    cbbUser->clear();
    cbbUser->addItem(TranslateText(allText()));
    for (const QString &u : Audit::users())
        cbbUser->addItem(u, u);
    const int i = cbbUser->findData(current);
    cbbUser->setCurrentIndex(i < 0 ? 0 : i);
}

void TfrmAuditLog::btnQueryClick()
{
    Audit::Filter f;
    // When unchecked, day keeps the Filter's default.
    if (chkDay->isChecked())
        f.day = dtpDay->date();
    f.user = cbbUser->currentData().toString();
    f.action = cbbAction->currentData().toString();
    QString error;
    // load() has already emptied the list; only the message reports the error.
    if (!m_model->load(f, &error)) {
        lblMsg->setText(TranslateText(QStringLiteral("操作日志无法读取：%1")).arg(error));
        return;
    }
    sgLog->resizeColumnsToContents();
    lblMsg->setText(TranslateText(QStringLiteral("共 %1 条记录")).arg(m_model->rowCount()));
    // Selecting row 0 changes the current row, which calls showSelected through the signal. With
    // no rows, it is called directly so the comparison is cleared.
    if (m_model->rowCount() > 0)
        sgLog->selectRow(0);
    else
        showSelected();
}

void TfrmAuditLog::showSelected()
{
    // Cleared first, so an invalid current row or an entry that cannot be read leaves an empty
    // comparison.
    sgChange->setRowCount(0);
    const QModelIndex current = sgLog->currentIndex();
    if (!current.isValid())
        return;
    // Re-read by id to get the Before and After texts that load() left out.
    const auto e = Audit::entry(m_model->entry(current.row()).id);
    if (!e)
        return;
    const auto before = fieldsOf(e->Before);
    const auto after = fieldsOf(e->After);
    // Every field of either side once, in the order first seen; changed ones stand out.
    QStringList keys;
    // Before's keys come in their flattened order, then After's new keys; {a,b} and {b,c} give a,
    // b, c.
    for (const auto &p : before)
        keys.append(p.first);
    for (const auto &p : after)
        if (!keys.contains(p.first))
            keys.append(p.first);
    auto valueOf = [](const QList<QPair<QString, QString>> &fields, const QString &key) -> std::optional<QString> {
        for (const auto &p : fields)
            if (p.first == key)
                return p.second;
        return std::nullopt;
    };
    // What changed comes first; the rest of the record follows for reference.
    std::stable_partition(keys.begin(), keys.end(), [&](const QString &k) {
        // Comparing optionals counts a field present on one side only as changed, even when the
        // other side's value is an empty string.
        return valueOf(before, k) != valueOf(after, k);
    });
    sgChange->setRowCount(int(keys.size()));
    for (int r = 0; r < keys.size(); ++r) {
        const auto b = valueOf(before, keys.at(r));
        const auto a = valueOf(after, keys.at(r));
        const bool changed = b != a;
        // The first column shows fieldPathCaption's caption for the flattened path; a side that
        // lacks the field shows an empty cell.
        const QString cells[] = {fieldPathCaption(keys.at(r), TranslateText), b.value_or(QString()), a.value_or(QString())};
        for (int c = 0; c < 3; ++c) {
            auto *item = new QTableWidgetItem(cells[c]);
            if (changed) {
                QFont f = item->font();
                f.setBold(true);
                item->setFont(f);
                // All three cells of a changed row are bold with a light yellow background.
                item->setBackground(QColor(255, 243, 205));
            }
            sgChange->setItem(r, c, item);
        }
    }
}

void TfrmAuditLog::btnVerifyClick()
{
    QString error;
    // No value means the log could not be read. Otherwise ok carries the number of entries
    // checked, or reason says what failed.
    const auto v = Audit::verify(&error);
    if (!v) {
        ShowError(TranslateText(QStringLiteral("操作日志无法读取：%1")).arg(error));
        return;
    }
    if (v->ok) {
        ShowDone(TranslateText(QStringLiteral("操作日志完整，共校验 %1 条记录。")).arg(v->checked));
        return;
    }
    ShowError(v->reason);
}

void TfrmAuditLog::btnExportClick()
{
    // The proposed name is 操作日志_ followed by today's date as yyyyMMdd, with the xlsx format. An
    // empty answer exports nothing.
    const QString path = askExportPath(
        TranslateText(QStringLiteral("导出Excel")),
        QStringLiteral("操作日志_%1.xlsx").arg(QDate::currentDate().toString(QStringLiteral("yyyyMMdd"))),
        Export::Format::Xlsx);
    if (path.isEmpty())
        return;
    Export::Options options;
    options.sheetName = windowTitle();
    // Exports the model as currently loaded, so only the rows that match the last query.
    exportList(this, *m_model, path, options);
}

} // namespace lirvane
