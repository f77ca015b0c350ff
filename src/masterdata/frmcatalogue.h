#pragma once

#include "frmbaseform.h"
#include "records.h"

#include <QList>
#include <QString>

namespace lirvane {

class RowsModel;

// What distinguishes one simple catalogue window from another.
struct CatalogueConfig
{
    QString windowName; // objectName, "frmSchool"
    QString caption;    // window caption, menu entry and list header
    QString table;
    QString mainCombo;  // objectName of the entry page's list refreshed after a change, or empty
    // After a successful 修改 the fields are emptied and 修改/删除 disabled; false: the changed
    // row stays picked and shown. A deleted row is never left picked.
    bool disableAfterWrite = true;
};

// The twelve catalogues in menu order.
const QList<CatalogueConfig> &catalogueConfigs();
// The configuration of a table (letter case ignored), or nullptr.
const CatalogueConfig *catalogueConfig(const QString &table);

// One simple catalogue: a list of names in its own table.
class TfrmCatalogue : public TfrmBaseForm
{
    Q_OBJECT

public:
    explicit TfrmCatalogue(const CatalogueConfig &config, QWidget *parent = nullptr);

    const CatalogueConfig &config() const { return m_config; }
    int recordCount() const;

    void FormShow() override;
    void btnAddClick() override;
    void btnUpdateClick() override;
    void btnDeleteClick() override;
    void btnCleanClick() override;
    void sgListClick(int row) override;

signals:
    // A name was added, changed or deleted; the entry page's list `mainCombo` shows stale
    // names. Sent only by the catalogues that refresh a list of the main window.
    void mainListChanged(const QString &mainCombo, const QString &table);

private:
    void FillNameGrid();
    void afterWrite(bool keepPicked);

    CatalogueConfig m_config;
    RowsModel *m_model = nullptr;
    TName m_current;
};

} // namespace lirvane
