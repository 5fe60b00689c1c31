/*
 * Opens the column-mapping window of the item spreadsheet import, titled with the item title and
 * "字段", warning that date and number fields take only Excel dates and numbers while text fields
 * take any data.
 */
#include "records/SelectArchivesDetailExcelFieldForm.h"

#include "data/QDGlobal.h"

TSelectArchivesDetailExcelFieldForm::TSelectArchivesDetailExcelFieldForm(const QStringList& sheetColumns,
                                                                         QWidget* parent)
    : TSelectExcelFieldForm(
          TImportTarget::Items, sheetColumns, QDGlobal::DetailTitle + QStringLiteral("字段"),
          QStringLiteral("注意: ") + QDGlobal::DetailTitle +
              QStringLiteral("的日期字段只能导入Excel 里的日期资料,数据字段只能导入") + QLatin1Char('\n') +
              QStringLiteral("Excel 里的数据资料,字符字段可以导入任意类型的资料,包括日期和数据资料。"),
          parent) {
    setObjectName(QStringLiteral("SelectArchivesDetailExcelFieldForm"));
}
