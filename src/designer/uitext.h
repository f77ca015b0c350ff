#pragma once

#include <QString>

class QWidget;

namespace lirvane {

// A built-in text in the interface language (the language file is read once per run and
// language).
QString uiText(const QString &text);

// What TranslateForm leaves alone in the designer's windows: list items of combo boxes
// (not those holding formats, fonts or fields), dock and tool bar titles, top items of
// tree lists, place-holder texts and the tool tips of actions.
void translateExtras(QWidget *window);

} // namespace lirvane
