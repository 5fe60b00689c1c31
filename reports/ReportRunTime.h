#pragma once

#include <functional>
#include <memory>

#include <QByteArray>
#include <QDateTime>
#include <QHash>
#include <QList>
#include <QString>
#include <QStringList>
#include <QVariant>

#include "reports/ReportModel.h"

// What the run-time reads of a data set: rows by number and fields by name.
class TReportDataSet {
public:
    virtual ~TReportDataSet() = default;
    virtual int RowCount() = 0;
    // Makes the row current; false when there is no such row.
    virtual bool MoveTo(int row) = 0;
    virtual bool HasField(const QString& field) = 0;
    virtual bool IsNumeric(const QString& field) = 0;
    // The current row's value, and the text a list shows for it.
    virtual QVariant Value(const QString& field) = 0;
    virtual QString DisplayText(const QString& field) = 0;
};

// A field the print chooser offers for templates: placeholders written with
// its caption are rewritten to it.
struct TPrintField {
    QString FieldName;
    QString Caption;
    QString DataSetName;
    bool SingleValue = false;  // may be written as {caption}
    bool List = false;         // may be written as [caption]
};

// Turns a template and its data sets into filled pages: header, one detail
// line per row, footers, page breaks by height, page sums and totals, serial
// and page numbers. The pages are kept as filled pages for the printer and
// given as template streams to the preview. It draws nothing and shows
// nothing: what went wrong comes back as the message to show.
class TReportRunTime {
public:
    // The character that starts a keyword in a cell text.
    static constexpr QChar Keyword = QChar(0x60);
    static constexpr int SumColumns = 41;
    static constexpr int ContinuousHeight = 50000;

    TReportRunTime();

    QList<TPrintField> PrintFields;
    bool AddSpace = false;
    bool Continuous = false;

    // Loads a template and rewrites its captions into placeholders. The
    // message when the file is not a template; the previous template stays.
    QString LoadFile(const QString& path);
    QString LoadTemplate(const QByteArray& stream);
    TReportPage& Template() { return *m_template; }

    // Binding: data sets by name (upper case), the one used when a name is
    // not registered, and text variables.
    void SetDataSet(const QString& name, TReportDataSet* dataSet);
    void SetDefaultDataSet(TReportDataSet* dataSet) { m_default = dataSet; }
    void SetVariable(const QString& name, const QString& value);
    QString Variable(const QString& name) const { return m_variables.value(name.toUpper()); }
    // Finds a data set by its component path for "SetDataSet(name, path)".
    std::function<TReportDataSet*(const QString& path)> ResolveDataSet;
    // Runs binding commands: SetDataSet(name, path) and SETVARVALUE(name, value);
    // a command that fails is ignored.
    void SetData(const QStringList& lines);
    void RunCommand(const QString& line);

    struct TResult {
        bool ok = false;
        QString message;          // why nothing was formed
        QStringList sumMessages;  // sum expressions that could not be worked out
    };
    // Forms the report in two passes: counting pages, then storing them.
    TResult Form();
    // The formed pages as template streams, written when first asked for.
    const QList<QByteArray>& Pages() const;
    // The formed pages themselves, laid out: what the printer draws without
    // reading them back from streams.
    const QList<std::shared_ptr<const TReportPage>>& FormedPages() const { return m_formed; }
    void ClearPages() {
        m_formed.clear();
        m_pages.clear();
    }

    // The printer's paper for the template: size code, orientation, length
    // and width in tenths of a millimetre.
    struct TPaper {
        int size = 0, orientation = 0, length = 0, width = 0;
        bool manualFeed = false;
    };
    TPaper Paper() const;

    // A number in a display format ("0.00", "#,##0.00", "0%"…).
    static QString FormatNumber(double value, const QString& format);

private:
    struct TPass;
    struct TFilledLine;
    int Run(TPass& pass);
    void Rewrite();
    QString FillText(const TReportCell& cell, TReportDataSet* detail);
    static QString FieldText(const TReportCell& cell, TReportDataSet& data, const QString& field,
                             bool numeric, bool single);
    TReportDataSet* DataSet(const QString& name) const;
    TReportLine* CopyLine(const TReportLine& from, TReportPage& to,
                          QHash<const TReportCell*, TReportCell*>& made,
                          const std::function<QString(const TReportCell&)>& text) const;
    QString StoredText(const TReportCell& cell, int page, int pages, const double* pageSums,
                       const double* totals, QStringList& messages) const;
    QString SumText(const TReportCell& cell, bool page, const double* sums, QStringList& messages) const;

    std::unique_ptr<TReportPage> m_template;
    QHash<QString, TReportDataSet*> m_dataSets;
    TReportDataSet* m_default = nullptr;
    QHash<QString, QString> m_variables;
    QDateTime m_now;
    QList<std::shared_ptr<const TReportPage>> m_formed;
    mutable QList<QByteArray> m_pages;
};
