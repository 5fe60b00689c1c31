#pragma once

#include <utility>

#include <QList>
#include <QString>
#include <QStringList>

#include "reports/ui/PreviewForm.h"

class QMenu;
class TQDQuery;

// "打印预览窗口": the preview of the fixed list reports (the type list, the
// user list). Paging, 1:1 and whole-page views, zoom by single percents,
// printing, and the list's spreadsheet export when the caller offers it.
class TPrevForm : public TPreviewForm {
    Q_OBJECT
public:
    TPrevForm(const QList<QByteArray>& pages, const TReportRunTime::TPaper& paper, QWidget* parent = nullptr);

    // Offers "导到Excel": the rows (named by `fields`) go out under the
    // report name with these (field, caption) columns, numbered when asked;
    // the values of `numberFields` as numbers.
    void OfferExport(const QString& reportName, const QStringList& fields, const QList<QStringList>& rows,
                     const QList<std::pair<QString, QString>>& columns, bool numbered,
                     const QStringList& numberFields = {});
    void OfferExport(const QString& reportName, TQDQuery* list,
                     const QList<std::pair<QString, QString>>& columns, bool numbered);
    // "导到Excel": the message to show, empty when the workbook opened.
    QString ExportRows();
    // "整页显示".
    void WholePage();
    // "打印机设定": the paper the print button prints on.
    void PrinterSetup();

    QPushButton* ExportButton() const { return m_export; }
    QMenu* Menu() const { return m_menu; }

protected:
    void keyPressEvent(QKeyEvent* event) override;
    QString StatusFor(int page, int pages) const override;
    void Turned() override;

private:
    QPushButton* m_export;
    QMenu* m_menu;
    bool m_turned = false;
    QString m_reportName;
    TQDQuery* m_list = nullptr;
    QStringList m_fields;
    QStringList m_numberFields;
    QList<QStringList> m_rows;
    QList<std::pair<QString, QString>> m_columns;
    bool m_numbered = false;
};
