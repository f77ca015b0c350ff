#pragma once

#include <QDialog>

class QTextBrowser;

namespace lirvane {

// The desk's help page: the daily routine, the keyboard keys and the rights, in the
// interface language (Chinese, or English for any other). Esc closes it.
class TfrmHelp : public QDialog
{
    Q_OBJECT

public:
    explicit TfrmHelp(QWidget *parent = nullptr);

    QTextBrowser *tbHelp = nullptr;
};

} // namespace lirvane
