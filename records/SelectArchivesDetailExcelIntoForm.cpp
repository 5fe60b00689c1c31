/*
 * Sets up the item spreadsheet import: the constructor supplies the item target with its prompts
 * and messages, PrepareItems records the volume and numbering mode, and Import builds the item
 * import from those, so PrepareItems has to be called before the window runs. The mapping step
 * opens the item field window, and BeforeImport lets every import start.
 */
#include "records/SelectArchivesDetailExcelIntoForm.h"

#include "data/QDGlobal.h"
#include "records/SelectArchivesDetailExcelFieldForm.h"

TSelectArchivesDetailExcelIntoForm::TSelectArchivesDetailExcelIntoForm(QWidget* parent)
    : TSelectExcelIntoForm(
          TImportTarget::Items,
          {QStringLiteral("选择") + QDGlobal::DetailTitle + QStringLiteral("的Excel文件"),
           QStringLiteral("必须选择要导入档案明细的Excel文件"), QStringLiteral("Excel文件里没有档案明细"),
           QStringLiteral("打开的Excel文件里没有档案明细"), QStringLiteral("档案明细资料导入完成")},
          parent) {
    setObjectName(QStringLiteral("SelectArchivesDetailExcelIntoForm"));
    setWindowTitle(QDGlobal::DetailTitle + QStringLiteral("从Excel文件导入窗口"));
}

void TSelectArchivesDetailExcelIntoForm::PrepareItems(const QString& volumeRecordId, bool autoNumbering) {
    m_volumeId = volumeRecordId;
    m_autoNumbering = autoNumbering;
}

TSheetImport TSelectArchivesDetailExcelIntoForm::Import() const {
    return TSheetImport::Items(m_volumeId, m_autoNumbering);
}

QString TSelectArchivesDetailExcelIntoForm::StartQuestion() const {
    return QStringLiteral("是否开始导入");
}

std::unique_ptr<QDialog> TSelectArchivesDetailExcelIntoForm::MappingWindow(const QStringList& columns) {
    return std::make_unique<TSelectArchivesDetailExcelFieldForm>(columns, this);
}
