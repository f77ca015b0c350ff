#pragma once

#include <QFrame>

namespace lirvane {

// The banner a new school sees on the entry page while it has no charge item: where to
// begin, with buttons to the windows that make the desk usable. It goes away by itself
// once an item exists, or for this run when dismissed.
class FirstStartHint : public QFrame
{
    Q_OBJECT

public:
    explicit FirstStartHint(QWidget *parent = nullptr);

    // Shows the banner while the charge-item list is empty and it was not dismissed.
    void refresh();
    bool dismissed() const { return m_dismissed; }

signals:
    void productRequested();
    void payTypeRequested();
    void importRequested();

private:
    bool m_dismissed = false;
};

} // namespace lirvane
