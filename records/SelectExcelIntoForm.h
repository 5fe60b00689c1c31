#pragma once

#include <memory>

#include <QDialog>
#include <QPointer>

#include "records/SheetImport.h"

class QLineEdit;
class QProgressBar;
class QPushButton;
class QStandardItemModel;
class QTableView;
class QToolButton;
class TSelectArchivesTypeForm;
class TSheetReader;

// The volume import "档案资料从Excel文件导入临时中转库窗口": a spreadsheet
// chosen, previewed and brought into the intake staging under an archive type.
// Ends accepted when an import ran.
class TSelectExcelIntoForm : public QDialog {
    Q_OBJECT
public:
    explicit TSelectExcelIntoForm(QWidget* parent = nullptr);
    ~TSelectExcelIntoForm() override;

    // The intake window's current type and its chooser.
    void Prepare(const QString& typeId, const QString& typeName, TSelectArchivesTypeForm* chooser);

    QLineEdit* FileEdit() const { return m_file; }
    QLineEdit* TypeEdit() const { return m_type; }
    QTableView* Preview() const { return m_preview; }
    QProgressBar* Progress() const { return m_progress; }
    QPushButton* StartButton() const { return m_start; }
    QPushButton* CloseButton() const { return m_close; }
    QString TypeId() const { return m_typeId; }

    void ChooseFile();
    // Opens the sheet at path and shows it; false (with the message shown)
    // when it cannot be read.
    bool OpenSheet(const QString& path);
    void ChooseType();
    void StartImport();

    // Rows the preview shows at most; the import reads them all.
    static constexpr int PreviewRows = 500;

protected:
    // The texts that differ between the volume and the item import.
    struct TTexts {
        QString FileLabel;
        QString NoFile;
        QString NoRows;
        QString EmptySheet;
        QString Done;
    };
    TSelectExcelIntoForm(TImportTarget target, const TTexts& texts, QWidget* parent);
    // What the import writes into, and the question asked before.
    virtual TSheetImport Import() const;
    virtual QString StartQuestion() const;
    // The mapping window over the sheet's columns.
    virtual std::unique_ptr<QDialog> MappingWindow(const QStringList& columns);
    // Runs before the rows are read: false stops the import.
    virtual bool BeforeImport();

private:
    void ClearSheet();
    bool Refuse(const QString& message, QWidget* focus);
    // A file that cannot be read, however it fails.
    void RefuseFile(const QString& path);

    TImportTarget m_target;
    TTexts m_texts;
    QLineEdit* m_file;
    QLineEdit* m_type = nullptr;
    QTableView* m_preview;
    QStandardItemModel* m_model;
    QProgressBar* m_progress;
    QPushButton* m_start;
    QPushButton* m_close;
    QString m_typeId;
    QString m_typeName;
    QPointer<TSelectArchivesTypeForm> m_chooser;
    QStringList m_columns;
    qint64 m_rows = 0;
    bool m_open = false;
};
