#pragma once

#include "language.h"
#include "records.h"
#include "tablemodel.h"

#include <QList>

namespace lirvane {

// The accounts of tb_User, oldest first, as the user window lists them.
class UserListModel : public TableModel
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

protected:
    int size() const override { return int(m_users.size()); }
    QVariant cell(int row, int column, int role) const override;

private:
    QList<TUser> m_users;
    Language::Translator m_tr{QString()};
};

} // namespace lirvane
