#pragma once

#include <QDialog>
#include <QPrinter>
#include <QString>

#include "reports/ReportEditor.h"
#include "reports/ReportModel.h"

class QLabel;
class QLineEdit;
class QPushButton;

// "自定义纸张大小设置窗口": a paper size of the user's own, in millimetres.
class TSetPrintPaperForm : public QDialog {
    Q_OBJECT
public:
    explicit TSetPrintPaperForm(QWidget* parent = nullptr);

    void SetMillimetres(int width, int height);
    // The sizes typed, read as numbers (unreadable ones count as 0).
    int WidthMm() const;
    int HeightMm() const;

    QLineEdit* WidthEdit() const { return m_width; }
    QLineEdit* HeightEdit() const { return m_height; }
    QPushButton* OkButton() const { return m_ok; }

    // Refuses a blank size, with the keyboard in its box.
    void accept() override;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    QLineEdit* m_width;
    QLineEdit* m_height;
    QPushButton* m_ok;
};

// "报表属性设置" of the preview: the margins and the paper of the template
// file being previewed, written back into that file.
class TMarginForm : public QDialog {
    Q_OBJECT
public:
    explicit TMarginForm(const QString& file, QWidget* parent = nullptr);

    // Why the template file could not be read; empty when it was.
    QString LoadProblem() const { return m_problem; }
    // The file's page as it will be written.
    const TReportPage& Page() const { return m_page; }
    QPrinter& Printer() { return m_printer; }
    QLineEdit* MarginEdit(int index) const { return m_margins[index]; }
    QPushButton* SetupButton() const { return m_setup; }
    QLabel* PaperLabel() const { return m_paperLabel; }

    // "Setup": the printer's paper dialog.
    void Setup();
    // Takes the printer's paper and the margins into the page and writes the
    // file; stays open with a message when it cannot.
    void accept() override;

    // Shows the dialog for a template file; whether the user confirmed and
    // the file was written. A file that cannot be read is reported.
    static bool Edit(const QString& file, QWidget* owner);

    // How the paper is described beside "打印纸:".
    static QString PaperText(const QPrinter& printer);

private:
    void ShowPaper();

    QString m_file;
    QString m_problem;
    TReportPage m_page;
    QPrinter m_printer;
    QLineEdit* m_margins[4];
    QLabel* m_paperLabel;
    QPushButton* m_setup;
};

// "报表属性设置" of the designer: the margins and the paper of the page being
// designed, a standard paper from the printer's paper dialog or a size of
// the user's own. Works on a copy: cancelling changes nothing.
class TMarginkForm : public QDialog {
    Q_OBJECT
public:
    TMarginkForm(const TReportPage& page, QWidget* parent = nullptr);

    // The settings as confirmed (the page's while the dialog is open).
    const TPageSettings& Settings() const { return m_settings; }
    QLineEdit* MarginEdit(int index) const { return m_margins[index]; }
    QLabel* PaperLabel() const { return m_paperLabel; }

    // "Setup": "设置自定义纸张大小" or "设置标准纸张大小".
    void Setup();
    // A paper of the user's own size in millimetres (the dialog's result).
    void UseOwnPaper(int widthMm, int heightMm);
    // A standard paper from the printer.
    void UsePrinterPaper(const QPrinter& printer);
    void accept() override;

private:
    void ShowPaper();

    TPageSettings m_settings;
    qint32 m_pageWidth, m_pageHeight;  // for the room check
    QLineEdit* m_margins[4];
    QLabel* m_paperLabel;
};
