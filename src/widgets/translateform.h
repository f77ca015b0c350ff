#pragma once

#include <QString>

class QWidget;

namespace lirvane {

// Replaces the built-in texts of a window and everything it owns with those of the
// language file `language` (by default the current interface language): the title, menu
// entries, labels, buttons and their tool tips, check boxes, radio buttons, grid
// headers, tab captions and group boxes. Edit and combo boxes keep their contents.
void TranslateForm(QWidget *window);
void TranslateForm(QWidget *window, const QString &language);

} // namespace lirvane
