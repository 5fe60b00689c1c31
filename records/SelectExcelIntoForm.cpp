/*
 * A dialog that brings a spreadsheet into the staging area. The user picks a file, which is opened
 * and previewed, and for the volume target also an archive type. StartImport then checks these
 * inputs, runs the mapping window, rereads the whole file, checks the stored pairs against its
 * columns, asks, removes earlier staged rows and runs the import behind a progress bar. OpenSheet
 * fills the preview model, column names, row count and open flag, ClearSheet resets them, and
 * StartImport decides from them. Import, StartQuestion, MappingWindow and BeforeImport are
 * virtual, so another target can change what is written, asked and removed.
 */
#include "records/SelectExcelIntoForm.h"

#include <climits>

#include <QApplication>
#include <QFileInfo>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QStandardItemModel>
#include <QTableView>
#include <QToolButton>
#include <QVBoxLayout>

#include "catalogue/SelectArchivesTypeForm.h"
#include "data/MessageBoxes.h"
#include "data/engine/TextIndex.h"
#include "data/formats/SheetReader.h"
#include "framework/ErrorMsgForm.h"
#include "framework/FileDialogs.h"
#include "framework/ModalSeam.h"
#include "framework/UiHelpers.h"
#include "records/EditArchivesForm.h"
#include "records/SelectExcelFieldForm.h"

// The volume target's texts, given in TTexts order: FileLabel, NoFile, NoRows, EmptySheet, Done.
TSelectExcelIntoForm::TSelectExcelIntoForm(QWidget* parent)
    : TSelectExcelIntoForm(
          TImportTarget::Volumes,
          {QStringLiteral("选择记录挡案资料的Excel文件"), QStringLiteral("必须选择要导入档案资料的Excel文件"),
           QStringLiteral("Excel文件里没有档案资料"), QStringLiteral("打开的Excel文件里没有档案资料"),
           QStringLiteral("档案资料导入完成")},
          parent) {}

TSelectExcelIntoForm::TSelectExcelIntoForm(TImportTarget target, const TTexts& texts, QWidget* parent)
    : QDialog(parent)
    , m_target(target)
    , m_texts(texts)
    , m_file(new QLineEdit(this))
    , m_preview(new QTableView(this))
    , m_model(new QStandardItemModel(this))
    , m_progress(new QProgressBar(this))
    , m_start(new QPushButton(QStringLiteral("开始导入"), this))
    , m_close(new QPushButton(QStringLiteral("关闭"), this)) {
    setObjectName(QStringLiteral("SelectExcelIntoForm"));
    setWindowTitle(QStringLiteral("档案资料从Excel文件导入临时中转库窗口"));
    m_file->setObjectName(QStringLiteral("FileEdit"));
    m_file->setReadOnly(true);
    auto* browse = new QToolButton(this);
    browse->setObjectName(QStringLiteral("FileButton"));
    browse->setText(QStringLiteral("..."));
    auto* fields = new QGridLayout;
    fields->addWidget(new QLabel(m_texts.FileLabel, this), 0, 0);
    fields->addWidget(m_file, 0, 1);
    fields->addWidget(browse, 0, 2);
    // Only the volume target gets the type line and its chooser. Otherwise m_type stays null,
    // which is why StartImport uses it only under the Volumes check.
    if (m_target == TImportTarget::Volumes) {
        m_type = new QLineEdit(this);
        m_type->setObjectName(QStringLiteral("TypeEdit"));
        m_type->setReadOnly(true);
        auto* chooseType = new QToolButton(this);
        chooseType->setObjectName(QStringLiteral("TypeButton"));
        chooseType->setText(QStringLiteral("..."));
        fields->addWidget(new QLabel(QStringLiteral("档案类别选择"), this), 1, 0);
        fields->addWidget(m_type, 1, 1);
        fields->addWidget(chooseType, 1, 2);
        connect(chooseType, &QToolButton::clicked, this, &TSelectExcelIntoForm::ChooseType);
    }
    fields->setColumnStretch(1, 1);

    m_preview->setObjectName(QStringLiteral("DBGrid1"));
    m_preview->setModel(m_model);
    m_preview->setEditTriggers(QAbstractItemView::NoEditTriggers);
    m_preview->setSelectionBehavior(QAbstractItemView::SelectRows);
    // Columns start 15 average characters plus 8 pixels wide; with a 7-pixel average that is 113
    // pixels.
    m_preview->horizontalHeader()->setDefaultSectionSize(m_preview->fontMetrics().averageCharWidth() * 15 +
                                                         8);
    m_preview->verticalHeader()->setDefaultSectionSize(m_preview->fontMetrics().height() + 6);
    m_progress->setObjectName(QStringLiteral("ProgressBar1"));
    m_progress->setRange(0, 0);
    m_progress->setValue(0);
    m_progress->setTextVisible(true);
    m_start->setObjectName(QStringLiteral("button_start"));
    m_close->setObjectName(QStringLiteral("button_close"));
    for (QPushButton* button : {m_start, m_close})
        button->setAutoDefault(false);
    auto* buttons = new QHBoxLayout;
    buttons->addWidget(m_progress, 1);
    buttons->addWidget(m_start);
    buttons->addWidget(m_close);
    auto* layout = new QVBoxLayout(this);
    layout->addLayout(fields);
    layout->addWidget(m_preview, 1);
    layout->addLayout(buttons);
    resize(900, 600);
    ClearSheet();

    connect(browse, &QToolButton::clicked, this, &TSelectExcelIntoForm::ChooseFile);
    connect(m_start, &QPushButton::clicked, this, &TSelectExcelIntoForm::StartImport);
    connect(m_close, &QPushButton::clicked, this, &QDialog::reject);
}

TSelectExcelIntoForm::~TSelectExcelIntoForm() = default;

// Called with the intake window's current type. An empty id clears the type line. The chooser is
// held weakly, so if it is deleted ChooseType builds a new one.
void TSelectExcelIntoForm::Prepare(const QString& typeId, const QString& typeName,
                                   TSelectArchivesTypeForm* chooser) {
    m_typeId = typeId;
    m_typeName = typeName;
    m_chooser = chooser;
    if (m_type)
        m_type->setText(typeId.isEmpty() ? QString() : TEditArchivesForm::TypePath(typeId));
}

void TSelectExcelIntoForm::ClearSheet() {
    // An empty grid of placeholder columns stands in while no sheet is open.
    m_model->clear();
    m_model->setColumnCount(1);
    m_model->setHorizontalHeaderLabels({QStringLiteral("TEXT_FIELD1")});
    m_columns.clear();
    m_rows = 0;
    m_open = false;
    // A range of 0 to 1 at value 0 shows an empty bar instead of the busy animation.
    m_progress->setRange(0, 1);
    m_progress->setValue(0);
}

void TSelectExcelIntoForm::ChooseFile() {
    const QString path = TFileDialogs::OpenFileName(
        this, QStringLiteral("打开"), QStringLiteral("Excel (*.doc *.xls *.docx *.xlsx *.csv)"));
    // An empty path means the file dialog was cancelled, and the current sheet stays.
    if (path.isEmpty()) {
        return;
    }
    OpenSheet(path);
}

bool TSelectExcelIntoForm::OpenSheet(const QString& path) {
    // Clearing first means a failed open leaves no columns or rows behind, while the path is still
    // shown in the file line.
    ClearSheet();
    m_file->setText(path);
    QString reason;
    std::unique_ptr<TSheetReader> reader = TSheetReader::Open(path, &reason);
    qint64 rows = 0;
    if (reader) {
        const TWaitCursor waiting;
        m_columns = reader->ColumnNames();
        m_model->clear();
        m_model->setColumnCount(static_cast<int>(m_columns.size()));
        m_model->setHorizontalHeaderLabels(m_columns);
        QStringList cells;
        while (reader->NextRow(cells)) {
            // The preview shows the first rows; the rest are only counted,
            // unless the file states their number.
            if (rows < PreviewRows) {
                QList<QStandardItem*> items;
                for (const QString& cell : cells)
                    items.append(new QStandardItem(cell));
                m_model->appendRow(items);
            } else if (reader->RowCountHint() >= 0) {
                rows = reader->RowCountHint();
                break;
            }
            ++rows;
        }
        // An error met during the scan drops the reader, so the file is refused even though its
        // header was read.
        if (!reader->Error().isEmpty()) {
            reason = reader->Error();
            reader.reset();
        }
    }
    if (!reader) {
        ClearSheet();
        RefuseFile(path);
        return false;
    }
    m_open = true;
    m_rows = rows;
    // The bar takes an int, so a row count above INT_MAX is capped there.
    m_progress->setRange(0, static_cast<int>(std::min<qint64>(rows, INT_MAX)));
    m_progress->setValue(0);
    return true;
}

void TSelectExcelIntoForm::ChooseType() {
    if (!m_chooser) {
        m_chooser = new TSelectArchivesTypeForm(this);
    }
    // Cancelling, or accepting with no type chosen, keeps the current type.
    if (TModalSeam::Exec(*m_chooser) != QDialog::Accepted || m_chooser->SelectedTypeId().isEmpty()) {
        return;
    }
    Prepare(m_chooser->SelectedTypeId(), m_chooser->SelectedTypeName(), m_chooser);
}

void TSelectExcelIntoForm::RefuseFile(const QString& path) {
    Error(QStringLiteral("Excel文件:") + path + QLatin1Char('\n') +
              QStringLiteral("该文件打开过程发生错误,数据不能导入"),
          this);
    m_file->setFocus();
}

// Always returns false, and moves focus to the field the message is about.
bool TSelectExcelIntoForm::Refuse(const QString& message, QWidget* focus) {
    Information(message, this);
    focus->setFocus();
    return false;
}

TSheetImport TSelectExcelIntoForm::Import() const {
    return TSheetImport::Volumes(m_typeId);
}

QString TSelectExcelIntoForm::StartQuestion() const {
    // Only named in the question: a name that cannot be read is left out.
    return QStringLiteral("档案类别: ") + TSheetImport::TopTypeName(m_typeId) + QStringLiteral("\n\r") +
           QStringLiteral("导入新的EXCEL文件中的资料时档案临时中转库该类别下的档案记录将被删除,是否开始导入");
}

std::unique_ptr<QDialog> TSelectExcelIntoForm::MappingWindow(const QStringList& columns) {
    return std::make_unique<TSelectExcelFieldForm>(columns, this);
}

// Removes the rows staged earlier under this type. On failure the bar is reset, the error is shown
// and the import does not start.
bool TSelectExcelIntoForm::BeforeImport() {
    if (TSheetImport::RemoveStagedRows(m_typeId)) {
        return true;
    }
    m_progress->setValue(0);
    Error(QStringLiteral("档案临时中转库现有的记录删除过程发生错误"), this);
    return false;
}

void TSelectExcelIntoForm::StartImport() {
    if (m_file->text().trimmed().isEmpty()) {
        Refuse(m_texts.NoFile, m_file);
        return;
    }
    // An opened sheet without rows is reported before the type check, so the user first hears
    // about the file.
    if (m_open && m_rows == 0) {
        Refuse(m_texts.NoRows, m_file);
        return;
    }
    if (m_target == TImportTarget::Volumes && m_typeId.isEmpty()) {
        Refuse(QStringLiteral("必须选择档案类别"), m_type);
        return;
    }
    if (!m_open) {
        Refuse(QStringLiteral("没有打开Excel文件"), m_file);
        return;
    }
    if (m_columns.isEmpty()) {
        Refuse(m_texts.EmptySheet, m_file);
        return;
    }
    // The stored mapping must be readable before the mapping window opens, since that window reads
    // it again.
    if (const TRead<QList<TImportPair>> stored = TImportMapping(m_target).Load(); !stored) {
        ShowReadFailure(stored.Failure(), this);
        return;
    }
    std::unique_ptr<QDialog> mapping = MappingWindow(m_columns);
    // Closing the mapping window without 确定 ends this window as well.
    if (TModalSeam::Exec(*mapping) != QDialog::Accepted) {
        reject();
        return;
    }
    // The file is read again, as it is now, to its last row and checked
    // against the pairs before the user is asked and anything staged
    // earlier is deleted: a file damaged below the rows the preview showed
    // is refused now, not halfway through the import.
    std::unique_ptr<TSheetReader> reader = TSheetReader::Open(m_file->text());
    if (reader) {
        const TWaitCursor waiting;
        QStringList cells;
        while (reader->NextRow(cells)) {
        }
        // After the full scan the file is opened again, so the import starts from its first row
        // with a fresh reader.
        reader = reader->Error().isEmpty() ? TSheetReader::Open(m_file->text()) : nullptr;
    }
    if (!reader) {
        RefuseFile(m_file->text());
        return;
    }
    // Read again because the mapping window may have just saved new pairs; the import uses what
    // was confirmed.
    const TRead<QList<TImportPair>> stored = TImportMapping(m_target).Load();
    if (!stored) {
        ShowReadFailure(stored.Failure(), this);
        return;
    }
    const QList<TImportPair>& pairs = *stored;
    // The pairs are checked against the columns of the file as it is now, not those of the
    // preview.
    if (const TQueryResult columns = TSheetImport::CheckColumns(pairs, reader->ColumnNames()); !columns) {
        Refuse(columns.Message, m_file);
        return;
    }
    if (!Question(StartQuestion(), this)) {
        return;
    }
    if (!BeforeImport()) {
        return;
    }
    TImportReport report;
    {
        const TWaitCursor waiting;
        m_start->setEnabled(false);
        m_close->setEnabled(false);
        report = Import().Run(*reader, pairs, [this](qint64 rows) {
            // Progress is capped at the bar's maximum. Input events are left out while the bar
            // repaints, and both buttons are off, so nothing can be clicked mid-import.
            m_progress->setValue(static_cast<int>(std::min<qint64>(rows, m_progress->maximum())));
            QApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
        });
        // The search index takes in the imported rows while the wait
        // cursor is still up, rather than at the first search.
        TTextIndex::FoldAll();
        m_start->setEnabled(true);
        m_close->setEnabled(true);
    }
    m_progress->setValue(0);
    // Per-row messages from the report are listed in their own window before the overall result.
    if (!report.Lines.isEmpty()) {
        TErrorMsgForm messages(this);
        for (const QString& line : report.Lines)
            messages.AddLine(line);
        TModalSeam::Exec(messages);
    }
    if (!report.Result) {
        Error(report.Result.Message, this);
        // A failure after some rows went in still ends with the completion message and acceptance,
        // because those rows are staged.
        if (report.Imported == 0) {
            // Nothing went in: the user may try again once the cause is gone.
            return;
        }
    }
    Information(m_texts.Done, this);
    accept();
}
