#pragma once

#include "records/SelectExcelIntoForm.h"

// The item import: a spreadsheet of items brought straight into one volume.
class TSelectArchivesDetailExcelIntoForm : public TSelectExcelIntoForm {
    Q_OBJECT
public:
    explicit TSelectArchivesDetailExcelIntoForm(QWidget* parent = nullptr);

    void PrepareItems(const QString& volumeRecordId, bool autoNumbering);

protected:
    TSheetImport Import() const override;
    QString StartQuestion() const override;
    std::unique_ptr<QDialog> MappingWindow(const QStringList& columns) override;
    bool BeforeImport() override { return true; }

private:
    QString m_volumeId;
    bool m_autoNumbering = false;
};
