#pragma once

#include <memory>
#include <utility>
#include <vector>

#include <QDialog>
#include <QList>

#include "reports/PrintTemplates.h"

class QButtonGroup;
class QCheckBox;
class QGroupBox;
class QPushButton;
class QRadioButton;
class TQDQuery;
class TQueryDataSet;

// The print chooser of a list window: the titles of the window's templates,
// and printing or previewing the window's rows through the chosen one.
class TSelectPrintTableForm : public QDialog {
    Q_OBJECT
public:
    explicit TSelectPrintTableForm(QWidget* parent = nullptr);

    // What the caller hands over before showing the chooser.
    TPrintTemplates Templates;
    TQDQuery* Query = nullptr;                      // the list: the default data set
    QList<std::pair<QString, TQDQuery*>> DataSets;  // named data sets ("M", "D")
    // The spreadsheet export of the list: offered when it has a report name.
    QString ReportName;
    QList<std::pair<QString, QString>> ExportColumns;  // (field, caption)

    // The titles shown, at most eight, and the one chosen.
    QStringList Titles() const;
    QString SelectedTitle() const;
    bool Select(const QString& title);
    bool FullPages() const;

    // Shows the chooser for a list window whose templates lie in the
    // template folder: the list is the default data set and, named
    // `listName`, a data set of its own; with a master list (the volume of
    // an item or lending list) the list is the detail "D" under master "M".
    // `table`: the templates' content lies in that table instead.
    static void ShowFor(QWidget* owner, const QString& key, TQDQuery* list, const QString& listName,
                        TQDQuery* master = nullptr, const QString& reportName = {},
                        const QString& table = {});

    void PrintReport();
    void PreviewReport();
    void DeleteReport();
    // "新增报表" and "修改报表": the designer on an empty page or on the
    // chosen template; the list is read again afterwards.
    void AddReport();
    void ChangeReport();
    // "导到Excel": into a workbook file the user names, or opened in the
    // spreadsheet program.
    void ExportReport();
    void ReadTemplates();

    QPushButton* PrintButton() const { return m_print; }
    QPushButton* PreviewButton() const { return m_preview; }
    QPushButton* DeleteButton() const { return m_delete; }
    QPushButton* AddButton() const { return m_add; }
    QPushButton* ChangeButton() const { return m_change; }
    QPushButton* ExcelButton() const { return m_excel; }
    QCheckBox* FullPageBox() const { return m_fullPage; }

protected:
    void showEvent(QShowEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;

private:
    // The designer's inputs: fields of the kind, register, data, organisation.
    void Design(class TCreportForm& designer, const QString& kind) const;
    // The register row of the chosen title; false after the refusal, whose
    // texts name the action ("预览" + "报表", "删除" + "报表模版").
    bool ChosenRow(const QString& verb, const QString& object, TPrintTemplates::TRow* row);
    // Loads the chosen template; false after a refusal.
    bool Form(TReportRunTime& runtime, bool preview);
    // Loads it, binds the lists and forms the pages; false after a refusal.
    bool Produce(TReportRunTime& runtime, std::vector<std::unique_ptr<TQueryDataSet>>& sets, bool preview);

    QGroupBox* m_group;
    QButtonGroup* m_buttons;
    QList<QRadioButton*> m_radios;
    QPushButton* m_print;
    QPushButton* m_preview;
    QPushButton* m_add;
    QPushButton* m_change;
    QPushButton* m_delete;
    QPushButton* m_excel;
    QPushButton* m_close;
    QCheckBox* m_fullPage;
    QList<TPrintTemplates::TRow> m_rows;
};
