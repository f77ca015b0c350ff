#pragma once

#include "language.h"
#include "records.h"

#include <QAbstractTableModel>
#include <QList>

namespace lirvane {

// The accounts of tb_User, oldest first, as the user window lists them.
class UserListModel : public QAbstractTableModel
{
    Q_OBJECT

public:
    enum Column { ColIndex, ColID, ColUserName, ColRealName, ColPower, ColStatus, ColumnCount };

    explicit UserListModel(QObject *parent = nullptr);

    // Power and status are stored as Chinese words; the list shows them in the
    // interface language.
    void setTranslator(const Language::Translator &tr) { m_tr = tr; }

    // Reads every account again. False (the list kept as it was) when the query failed.
    bool reload();
    const TUser &user(int row) const { return m_users.at(row); }

    int rowCount(const QModelIndex &parent = {}) const override;
    int columnCount(const QModelIndex &parent = {}) const override;
    QVariant data(const QModelIndex &index, int role = Qt::DisplayRole) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role = Qt::DisplayRole) const override;
    // Headers can be replaced, so the interface language reaches them.
    bool setHeaderData(int section, Qt::Orientation orientation, const QVariant &value,
                       int role = Qt::EditRole) override;

private:
    QList<TUser> m_users;
    QStringList m_headers;
    Language::Translator m_tr{QString()};
};

} // namespace lirvane
