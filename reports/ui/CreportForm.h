#pragma once

#include <memory>
#include <utility>
#include <vector>

#include <QDialog>
#include <QList>
#include <QString>

#include "reports/QueryDataSet.h"
#include "reports/ReportModel.h"
#include "reports/ReportRunTime.h"
#include "reports/TemplateRegister.h"

class QAction;
class QActionGroup;
class QComboBox;
class QFontComboBox;
class QLabel;
class QListWidget;
class QMenuBar;
class QScrollArea;
class QToolBar;
class TQDQuery;
class TReportControl;

// "报表设置": the report designer. Users draw a template on the page, type
// its texts, place data fields and variables, and keep it in the template
// register (a file of the template folder or a row of a content table) or
// as a free file; it previews and prints the page through the run-time.
class TCreportForm : public QDialog {
    Q_OBJECT
public:
    explicit TCreportForm(QWidget* parent = nullptr);
    ~TCreportForm() override;

    // What the caller gives before showing the designer.
    QList<TPrintField> Fields;
    TTemplateRegister Register;
    TQDQuery* Query = nullptr;                      // the preview's default data set
    QList<std::pair<QString, TQDQuery*>> DataSets;  // the preview's named data sets
    QString Organisation;

    // The file the program was started with, opened whenever a designer is
    // made; empty for none.
    static QString StartFile();
    static void SetStartFile(const QString& path);

    enum class TKind { None, FreeFile, Register };
    TKind Kind() const { return m_kind; }
    QString Path() const { return m_path; }
    QString PrintId() const { return m_printId; }
    QString Title() const { return m_title; }
    bool Changed() const;
    TReportControl* Control() const { return m_control; }

    // Opening: a register template of the caller (no picker), a free file.
    bool OpenRegister(const QString& printId, const QString& title);
    bool OpenFile(const QString& path);
    // The commands of the menus and buttons.
    void Open();
    bool Save();
    bool SaveAs();
    bool SaveToDatabase(const QString& title);
    bool SaveToFile(const QString& path);
    bool ClosePage();
    void NewTable();
    void PageSettings();
    void Borders();
    void Diagonals();
    void FontDialog();
    void Colours();
    void VSplit();
    void FitZoom();
    void ZoomBy(int step);
    void Preview();
    void Print();
    void Picture();
    void ClearPicture();
    void Undo();
    void Redo();
    // A placeholder of the panel's lists into the selected cells.
    void PlaceField(bool master);
    void PlaceVariable(const QString& entry);

    // The zoom that fits the page in a window of this size.
    static int FitZoomFor(const QSize& window, const QSize& page);

protected:
    void showEvent(QShowEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void closeEvent(QCloseEvent* event) override;
    void reject() override;

private:
    void BuildMenus();
    void BuildFormatBar(QToolBar* bar);
    QWidget* BuildFieldPanel();
    // After a page command: the refusal shown, the page shown again.
    void Done(bool changed, const QString& message = {});
    void ShowCaption();
    void SelectionShown();
    void FormatBarChanged();
    bool LoadBytes(const QByteArray& bytes);
    void Opened(TKind kind, const QString& path, const QString& printId, const QString& title);
    bool FormReport(TReportRunTime& runtime, std::vector<std::unique_ptr<TQueryDataSet>>& sets);
    // The font the format bar shows.
    TReportFont BarFont() const;

    TReportControl* m_control;
    QScrollArea* m_scroll;
    QMenuBar* m_menu;
    QFontComboBox* m_fontName;
    QComboBox* m_fontSize;
    QAction* m_bold;
    QAction* m_italic;
    QAction* m_underline;
    QActionGroup* m_horizontal;
    QActionGroup* m_vertical;
    QComboBox* m_format;
    QComboBox* m_variables;
    QListWidget* m_master;
    QListWidget* m_detail;
    QLabel* m_status;
    QAction* m_undo;
    QAction* m_redo;
    bool m_showingSelection = false;
    bool m_fitted = false;

    TKind m_kind = TKind::None;
    QString m_path;
    QString m_printId;
    QString m_title;
};
