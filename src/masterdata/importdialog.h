#pragma once

#include "import.h"
#include "language.h"

class QWidget;

namespace lirvane {

// "导入Excel": asks for a spreadsheet, shows what it would add, skip and refuse, and on
// the clerk's yes adds the accepted rows in one transaction. True when rows were added.
bool runImport(QWidget *parent, Import::Kind kind, const Language::Translator &tr);

// "导入应收": the same for charges, one a row, as the logged-in user (who must be an
// administrator for rows with a discount). True when charges were added.
bool runChargeImport(QWidget *parent, const Language::Translator &tr);

} // namespace lirvane
