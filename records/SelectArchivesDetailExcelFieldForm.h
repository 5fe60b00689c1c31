#pragma once

#include "records/SelectExcelFieldForm.h"

// The mapping window of the item import, over the item definitions.
class TSelectArchivesDetailExcelFieldForm : public TSelectExcelFieldForm {
    Q_OBJECT
public:
    TSelectArchivesDetailExcelFieldForm(const QStringList& sheetColumns, QWidget* parent = nullptr);
};
