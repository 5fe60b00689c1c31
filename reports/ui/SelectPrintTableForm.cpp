/*
 * Lists the saved print templates of one screen as radio buttons and lets the user print, preview,
 * add, change or delete them, or export the list's rows to a spreadsheet. ShowFor builds the
 * dialog for one query: it sets the template store, the fields the designer may use and the named
 * data sets, with "M" and "D" for master and detail. ReadTemplates refills the radios from the
 * store on each show and after every designer session or deletion, and the checked radio's title
 * then locates the row the other actions use. Produce loads the chosen template, fills it from the
 * data sets and lets the preview form report the result before pages are shown or printed.
 */
#include "reports/ui/SelectPrintTableForm.h"

#include <QButtonGroup>
#include <QCheckBox>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QPushButton>
#include <QRadioButton>
#include <QVBoxLayout>

#include "data/MessageBoxes.h"
#include "data/Parameters.h"
#include "data/QDGlobal.h"
#include "data/dataset/QDQuery.h"
#include "data/formats/BiffWorkbook.h"
#include "framework/ExcelExport.h"
#include "framework/FileDialogs.h"
#include "framework/ModalSeam.h"
#include "framework/SelectOptionForm.h"
#include "framework/UiHelpers.h"
#include "reports/QueryDataSet.h"
#include "reports/ui/CreportForm.h"
#include "reports/ui/PreviewForm.h"

namespace {

// This parameter keeps the full-page checkbox's state; it is written on each click and read back
// on each show.
const QString kFullPage = QStringLiteral("整页打印");

}  // namespace

TSelectPrintTableForm::TSelectPrintTableForm(QWidget* parent) : QDialog(parent) {
    setObjectName(QStringLiteral("SelectPrintTableForm"));
    setWindowTitle(QStringLiteral("打印报表选择窗口"));
    m_group = new QGroupBox(QStringLiteral("报表"), this);
    m_buttons = new QButtonGroup(this);
    auto* titles = new QVBoxLayout(m_group);
    // The radios are created once, and ReadTemplates hides those beyond the stored rows, so each
    // button's id equals its row index.
    for (int i = 0; i < TPrintTemplates::ShownTemplates; ++i) {
        auto* radio = new QRadioButton(m_group);
        radio->setObjectName(QStringLiteral("Title%1").arg(i));
        m_buttons->addButton(radio, i);
        titles->addWidget(radio);
        m_radios << radio;
    }
    titles->addStretch();
    const auto button = [this](const QString& text, const char* name) {
        auto* b = new QPushButton(text, this);
        b->setObjectName(QLatin1String(name));
        // With autoDefault off, Enter does not click whichever button has the focus.
        b->setAutoDefault(false);
        return b;
    };
    m_print = button(QStringLiteral("打印[F11]"), "PrintButton");
    m_preview = button(QStringLiteral("打印预览"), "PreviewButton");
    m_add = button(QStringLiteral("新增报表"), "AddButton");
    m_change = button(QStringLiteral("修改报表"), "ChangeButton");
    m_delete = button(QStringLiteral("删除报表"), "DeleteButton");
    m_excel = button(QStringLiteral("导到Excel"), "ExcelButton");
    m_close = button(QStringLiteral("关闭[F12]"), "CloseButton");
    m_fullPage = new QCheckBox(QStringLiteral("不满整页按整页打印"), this);
    m_fullPage->setObjectName(QStringLiteral("FullPageBox"));
    auto* side = new QVBoxLayout;
    for (QPushButton* b : {m_print, m_preview, m_add, m_change, m_delete, m_excel, m_close}) {
        side->addWidget(b);
    }
    side->addStretch();
    auto* top = new QHBoxLayout;
    top->addWidget(m_group, 1);
    top->addLayout(side);
    auto* layout = new QVBoxLayout(this);
    layout->addLayout(top, 1);
    layout->addWidget(m_fullPage);
    resize(420, 330);
    connect(m_print, &QPushButton::clicked, this, &TSelectPrintTableForm::PrintReport);
    connect(m_preview, &QPushButton::clicked, this, &TSelectPrintTableForm::PreviewReport);
    connect(m_delete, &QPushButton::clicked, this, &TSelectPrintTableForm::DeleteReport);
    connect(m_add, &QPushButton::clicked, this, &TSelectPrintTableForm::AddReport);
    connect(m_change, &QPushButton::clicked, this, &TSelectPrintTableForm::ChangeReport);
    connect(m_excel, &QPushButton::clicked, this, &TSelectPrintTableForm::ExportReport);
    connect(m_close, &QPushButton::clicked, this, &QDialog::reject);
    // The state is saved at once as one of two stored strings, so it outlives the dialog.
    connect(m_fullPage, &QCheckBox::clicked, this,
            [](bool on) { SetParameter(kFullPage, on ? QStringLiteral("是") : QStringLiteral("否")); });
}

void TSelectPrintTableForm::showEvent(QShowEvent* event) {
    // Without a report name the export is not offered; closing takes its place.
    m_excel->setVisible(!ReportName.trimmed().isEmpty());
    QDialog::showEvent(event);
    // The checkbox and the template list are reread on every show, so changes made since the last
    // show appear.
    m_fullPage->setChecked(IsParameterOn(kFullPage));
    ReadTemplates();
    // The first radio is visible only when at least one template exists, so focus goes there only
    // in that case.
    if (!m_radios.isEmpty() && m_radios[0]->isVisible()) {
        m_radios[0]->setFocus();
    }
}

void TSelectPrintTableForm::ReadTemplates() {
    // Without a key the store cannot be read: a message is shown and every radio is hidden.
    if (Templates.Key.isEmpty()) {
        Information(QStringLiteral("没有GPRINT_INDEX"), this);
        m_rows.clear();
    } else {
        m_rows = Templates.Rows();
    }
    // An exclusive group will not let its checked button become unchecked, so exclusivity is
    // turned off while every radio is set, leaving at most the first checked.
    m_buttons->setExclusive(false);
    for (int i = 0; i < m_radios.size(); ++i) {
        QRadioButton* radio = m_radios[i];
        const bool shown = i < m_rows.size();
        radio->setVisible(shown);
        radio->setText(shown ? m_rows[i].name : QString());
        radio->setChecked(shown && i == 0);
    }
    m_buttons->setExclusive(true);
}

QStringList TSelectPrintTableForm::Titles() const {
    QStringList titles;
    // The count is limited by the radios, so titles that no radio shows are never offered to
    // Select.
    for (int i = 0; i < m_rows.size() && i < m_radios.size(); ++i) {
        titles << m_rows[i].name;
    }
    return titles;
}

QString TSelectPrintTableForm::SelectedTitle() const {
    const int chosen = m_buttons->checkedId();
    // checkedId is -1 when nothing is checked; otherwise the id indexes m_rows directly.
    return chosen >= 0 && chosen < m_rows.size() ? m_rows[chosen].name : QString();
}

bool TSelectPrintTableForm::Select(const QString& title) {
    // indexOf takes the first match, so when two templates share a name the first radio is
    // checked.
    const int at = static_cast<int>(Titles().indexOf(title));
    if (at < 0) {
        return false;
    }
    m_radios[at]->setChecked(true);
    return true;
}

bool TSelectPrintTableForm::FullPages() const {
    return m_fullPage->isChecked();
}

bool TSelectPrintTableForm::ChosenRow(const QString& verb, const QString& object,
                                      TPrintTemplates::TRow* row) {
    // The checks run in order (no rows, nothing checked, title not found in the store), and each
    // builds its message from the verb and object.
    if (m_rows.isEmpty()) {
        Information(QStringLiteral("没有报表模版记录,不能") + verb + object, this);
        return false;
    }
    const QString title = SelectedTitle();
    if (title.isEmpty()) {
        Information(QStringLiteral("请选择要") + verb + QStringLiteral("的报表模版"), this);
        return false;
    }
    // The row is fetched again by title, so the store's current id and type are used, not the ones
    // held when the list was read.
    if (!Templates.Locate(title, row)) {
        Information(QStringLiteral("没有找到报表模版,不能") + verb + object, this);
        return false;
    }
    return true;
}

bool TSelectPrintTableForm::Form(TReportRunTime& runtime, bool preview) {
    TPrintTemplates::TRow row;
    if (!ChosenRow(preview ? QStringLiteral("预览") : QStringLiteral("打印"), QStringLiteral("报表"), &row)) {
        return false;
    }
    // Load fills the run-time from the row; a non-empty string describes why it could not.
    if (const QString problem = Templates.Load(row, runtime); !problem.isEmpty()) {
        Information(problem, this);
        return false;
    }
    return true;
}

bool TSelectPrintTableForm::Produce(TReportRunTime& runtime,
                                    std::vector<std::unique_ptr<TQueryDataSet>>& sets, bool preview) {
    if (!Form(runtime, preview)) {
        return false;
    }
    // The company name and the full-page choice are set before forming, and AddSpace takes the
    // checkbox's state at this moment.
    runtime.SetVariable(QStringLiteral("单位名称"), QDGlobal::CurrentCompanyName);
    runtime.AddSpace = FullPages();
    // The run-time reads the lists by row number: their current rows, and
    // what their grids show, stay as they were.
    const TReportRunTime::TResult result = FormFromLists(runtime, Query, DataSets, sets);
    // The preview form judges the result and reports any problem; false stops the caller.
    return TPreviewForm::Formed(result, this);
}

void TSelectPrintTableForm::PreviewReport() {
    TReportRunTime runtime;
    // The data sets FormFromLists creates are held here, declared before the preview so they
    // outlive it, and released only when the method returns.
    std::vector<std::unique_ptr<TQueryDataSet>> sets;
    if (!Produce(runtime, sets, true)) {
        return;
    }
    TPreviewForm preview(runtime.Pages(), runtime.Paper(), this);
    preview.Title = SelectedTitle();
    // A template file is passed only when templates are kept in a folder, located again by the
    // checked title.
    if (TPrintTemplates::TRow row; !Templates.Folder.isEmpty() && Templates.Locate(SelectedTitle(), &row)) {
        preview.TemplateFile = Templates.FilePath(row);
    }
    // Reform builds the report again with its own run-time and data sets from the current title
    // and checkbox; on failure it returns false and leaves pages and paper as they were.
    preview.Reform = [this](QList<QByteArray>& pages, TReportRunTime::TPaper& paper) {
        TReportRunTime again;
        std::vector<std::unique_ptr<TQueryDataSet>> sets;
        if (!Produce(again, sets, true)) {
            return false;
        }
        pages = again.Pages();
        paper = again.Paper();
        return true;
    };
    TModalSeam::Exec(preview);
}

void TSelectPrintTableForm::PrintReport() {
    TReportRunTime runtime;
    std::vector<std::unique_ptr<TQueryDataSet>> sets;
    if (!Produce(runtime, sets, false)) {
        return;
    }
    // The preview form is never executed here; it serves only to print every page with the chosen
    // title.
    TPreviewForm printer(runtime.Pages(), runtime.Paper(), this);
    printer.Title = SelectedTitle();
    if (const QString problem = printer.PrintAll(); !problem.isEmpty()) {
        Information(problem, this);
    }
}

void TSelectPrintTableForm::Design(TCreportForm& designer, const QString& kind) const {
    // Kind "MD" gets the master-detail fields and any other kind the single list's fields.
    designer.Fields = kind == QLatin1String("MD") ? Templates.MasterDetailFields : Templates.SingleFields;
    designer.Register.Key = Templates.Key;
    designer.Register.Kind = kind;
    designer.Register.Folder = Templates.Folder;
    // The table is passed only when templates are not kept in a folder.
    designer.Register.Table = Templates.Folder.isEmpty() ? Templates.Table : QString();
    designer.Query = Query;
    designer.DataSets = DataSets;
    designer.Organisation = QDGlobal::CurrentCompanyName;
}

void TSelectPrintTableForm::AddReport() {
    if (m_rows.size() >= TPrintTemplates::ShownTemplates) {
        // The chooser shows eight titles: a ninth could not be chosen.
        Information(QStringLiteral("不能超过%1个报表").arg(TPrintTemplates::ShownTemplates), this);
        return;
    }
    TCreportForm designer(this);
    // The kind is "MD" when master-detail fields exist and "M" otherwise.
    Design(designer, Templates.MasterDetailFields.isEmpty() ? QStringLiteral("M") : QStringLiteral("MD"));
    TModalSeam::Exec(designer);
    // The list is reread once the designer closes, whether or not it saved anything.
    ReadTemplates();
}

void TSelectPrintTableForm::ChangeReport() {
    TPrintTemplates::TRow row;
    if (!ChosenRow(QStringLiteral("修改"), QStringLiteral("报表模版"), &row)) {
        return;
    }
    TCreportForm designer(this);
    Design(designer, row.type);
    // If the stored template cannot be opened, the designer is not shown and the list is left as
    // it is.
    if (!designer.OpenRegister(row.id, row.name)) {
        return;
    }
    TModalSeam::Exec(designer);
    ReadTemplates();
}

void TSelectPrintTableForm::DeleteReport() {
    TPrintTemplates::TRow row;
    if (!ChosenRow(QStringLiteral("删除"), QStringLiteral("报表模版"), &row)) {
        return;
    }
    // Declining the confirmation leaves the store untouched.
    if (!Question(TQDQuery::DeleteQuestion(), this)) {
        return;
    }
    // A failed removal is reported, and the list is reread in either case.
    if (!Templates.Remove(row)) {
        Error(QStringLiteral("数据库操作过程发生错误"), this);
    }
    ReadTemplates();
}

void TSelectPrintTableForm::keyPressEvent(QKeyEvent* event) {
    // F11 clicks Print only while that button is enabled; F12 always closes.
    if (event->key() == Qt::Key_F11 && m_print->isEnabled()) {
        m_print->click();
        return;
    }
    if (event->key() == Qt::Key_F12) {
        m_close->click();
        return;
    }
    QDialog::keyPressEvent(event);
}

void TSelectPrintTableForm::ShowFor(QWidget* owner, const QString& key, TQDQuery* list,
                                    const QString& listName, TQDQuery* master, const QString& reportName,
                                    const QString& table) {
    TSelectPrintTableForm chooser(owner);
    chooser.ReportName = reportName;
    // Only fields the list actually has are exported, in FieldsOf's order, each as a name and
    // caption pair.
    for (const TPrintField& field : TPrintTemplates::FieldsOf(list->FieldsData, listName)) {
        if (list->HasField(field.FieldName)) {
            chooser.ExportColumns.append({field.FieldName, field.Caption});
        }
    }
    chooser.Templates = TPrintTemplates::KeptHere(key, table);
    chooser.Query = list;
    if (master) {
        // Master fields first, detail fields after them.
        chooser.Templates.MasterDetailFields =
            TPrintTemplates::FieldsOf(master->FieldsData, QStringLiteral("M"));
        chooser.Templates.MasterDetailFields +=
            TPrintTemplates::FieldsOf(list->FieldsData, QStringLiteral("D"));
        // The data set names match the field prefixes "M" and "D" given above.
        chooser.DataSets = {{QStringLiteral("M"), master}, {QStringLiteral("D"), list}};
    } else {
        chooser.Templates.SingleFields = TPrintTemplates::FieldsOf(list->FieldsData, listName);
        // With an empty list name, no data set is registered for the single list.
        if (!listName.isEmpty()) {
            chooser.DataSets = {{listName, list}};
        }
    }
    TModalSeam::Exec(chooser);
}

void TSelectPrintTableForm::ExportReport() {
    TSelectOptionForm choice(QStringLiteral("操作选择"),
                             {QStringLiteral("导出成Excel文件"), QStringLiteral("导出到Excel中")}, this);
    choice.SetSelected(1);
    // Going by the branches below, 0 means nothing was chosen, 1 the XLS file export and any other
    // value the export that opens the data directly.
    if (TModalSeam::Exec(choice) != QDialog::Accepted || choice.Selected() == 0) {
        return;
    }
    TQDExcel excel;
    excel.DataSet = Query;
    excel.ReportName = ReportName;
    excel.ID = true;
    TQDExcel::TResult result;
    if (choice.Selected() == 1) {
        QString file = TFileDialogs::SaveFileName(this, QStringLiteral("导出成Excel文件"),
                                                  QStringLiteral("Excel文件 (*.XLS *.xls)"),
                                                  ReportName + QStringLiteral(".xls"));
        if (file.isEmpty()) {
            return;
        }
        // ".xls" is appended only when the name does not already end with it in any letter case,
        // so a name ending in ".XLS" is kept.
        if (!file.endsWith(QLatin1String(".xls"), Qt::CaseInsensitive)) {
            file += QStringLiteral(".xls");
        }
        QString problem;
        // WriteBiffFile fills shortened, and the value is passed on to the success message.
        int shortened = 0;
        {
            // The wait cursor lasts only for the write, so it is gone before the message box
            // appears.
            const TWaitCursor waiting;
            problem = WriteBiffFile(file, Query, ReportName, ExportColumns, true, {}, {}, &shortened);
        }
        Information(problem.isEmpty() ? BiffExportedMessage(file, shortened) : problem, this);
        return;
    }
    {
        const TWaitCursor waiting;
        // The same scoped cursor covers only the direct export; the result's message is shown only
        // when it is not empty.
        result = ExportAndOpen(excel, ExportColumns);
    }
    if (!result.message.isEmpty()) {
        Information(result.message, this);
    }
}
