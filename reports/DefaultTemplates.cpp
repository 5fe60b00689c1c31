/*
 * Builds the delivered report templates in code and puts any that are missing where templates are
 * kept: as files in a folder, or, on PostgreSQL, as rows of the shared template table. Make lays
 * out each page through AddRow as a heading, captions, a detail line and a page number, then sets
 * the paper and lays the page out. WriteMissing and StoreMissing serialize the pages Entries names
 * through TReportStream. TakeInFromFolder copies designed templates from folder files into the
 * table before StoreMissing fills the gaps, and SeedIntake registers the intake catalogue once,
 * under a savepoint.
 */
#include "reports/DefaultTemplates.h"

#include <QDir>
#include <QFile>
#include <QSaveFile>

#include "data/engine/SqlHelpers.h"
#include "reports/ReportModel.h"
#include "reports/ReportRunTime.h"
#include "reports/ReportStream.h"

namespace {

// Prefix for run-time keywords such as 序号, DATE and PAGENUM/ in cell texts.
const QString K = QString(TReportRunTime::Keyword);

// The serial number column holds six digits in the detail font.
constexpr int kSerialWidth = 58;

enum class TStyle { Title, Plain, Caption, Detail, Footer };

// One line of cells with the given widths (the last takes what is left of
// the width between the margins) and texts.
void AddRow(TReportPage& page, const QList<int>& widths, const QStringList& texts, TStyle style) {
    TReportLine* line = page.AddLine(static_cast<int>(widths.size()));
    int used = 0;
    for (int i = 0; i < line->CellCount(); ++i) {
        TReportCell* cell = line->Cell(i);
        const int span = page.PageWidth - page.LeftMargin - page.RightMargin;
        cell->Width = i + 1 < line->CellCount() ? widths[i] : span - used;
        used += cell->Width;
        cell->Text = texts.value(i);
        const bool ruled = style == TStyle::Caption || style == TStyle::Detail;
        cell->LeftLine = cell->TopLine = cell->RightLine = cell->BottomLine = ruled;
        cell->HorzAlign = style == TStyle::Title || style == TStyle::Caption ? 1 : 0;
        cell->VertAlign = 1;
        switch (style) {
            case TStyle::Title:
                cell->Font.height = -26;
                cell->Font.weight = 700;
                cell->Font.SetFaceName(QStringLiteral("黑体"));
                break;
            case TStyle::Caption:
                cell->Font.weight = 700;
                cell->BackColor = 0x00F0F0F0;
                break;
            case TStyle::Detail:
                cell->Font.height = -13;
                break;
            case TStyle::Footer:
                cell->Font.height = -13;
                break;
            case TStyle::Plain:
                break;
        }
    }
    // A footer of one cell, such as the page number, gets the same HorzAlign as titles.
    if (style == TStyle::Footer && line->CellCount() == 1) {
        line->Cell(0)->HorzAlign = 1;
    }
    if (style == TStyle::Title) {
        line->DragHeight = 50;
    }
}

// Gives a data-set field reference such as "#M.ARCHIVE_ID", or "#.LEND_ID" for an empty data set
// name; Single gives the "@" form.
QString Detail(const char* dataSet, const char* field) {
    return QLatin1Char('#') + QLatin1String(dataSet) + QLatin1Char('.') + QLatin1String(field);
}

QString Single(const char* dataSet, const char* field) {
    return QLatin1Char('@') + QLatin1String(dataSet) + QLatin1Char('.') + QLatin1String(field);
}

void Heading(TReportPage& page, const QString& title) {
    AddRow(page, {0}, {title}, TStyle::Title);
    AddRow(page, {400, 0}, {K + QStringLiteral("单位名称"), K + QStringLiteral("DATE")}, TStyle::Plain);
    page.Line(1)->Cell(1)->HorzAlign = 2;
}

// The volume a master-detail template is about.
void VolumeLine(TReportPage& page) {
    AddRow(page, {100, 150, 100, 0},
           {QStringLiteral("档案编号："), Single("M", "ARCHIVE_ID"), QStringLiteral("档案名称："),
            Single("M", "ARCHIVE_NAME")},
           TStyle::Plain);
}

// The items' captions and their detail line, read from the named data set.
void ItemLines(TReportPage& page, const char* dataSet) {
    // The same widths serve the captions and the detail line, so their columns line up.
    const QList<int> widths{kSerialWidth, 110, 316, 0};
    AddRow(page, widths,
           {QStringLiteral("序号"), QStringLiteral("资料编号"), QStringLiteral("资料名称"),
            QStringLiteral("备注")},
           TStyle::Caption);
    AddRow(page, widths,
           {K + QStringLiteral("序号"), Detail(dataSet, "DETAIL_ARCHIVE_ID"),
            Detail(dataSet, "DETAIL_ARCHIVE_NAME"), Detail(dataSet, "DETAIL_TEXT_NOTE")},
           TStyle::Detail);
}

void PageNumber(TReportPage& page) {
    AddRow(page, {0}, {K + QStringLiteral("PAGENUM/")}, TStyle::Footer);
}

}  // namespace

// Each entry holds the print id, its key, its title and its type; "M" or "MD" tells the data sets
// its template reads.
const QList<TDefaultTemplates::TEntry>& TDefaultTemplates::Entries() {
    static const QList<TEntry> entries{
        {QStringLiteral("200700000007"), QStringLiteral("ArchiveForm"), QStringLiteral("档案资料"),
         QStringLiteral("M")},
        {QStringLiteral("200700000008"), QStringLiteral("QueryArchiveDetail"),
         QStringLiteral("档案明细资料查询报表"), QStringLiteral("M")},
        {QStringLiteral("200700000009"), QStringLiteral("SelectArchivesDetailForm"),
         QStringLiteral("档案明细资料报表"), QStringLiteral("MD")},
        {QStringLiteral("200700000010"), QStringLiteral("SelectArchivesLend"), QStringLiteral("档案借阅单"),
         QStringLiteral("MD")},
        {QStringLiteral("200700000011"), QStringLiteral("QueryArchiveLendForm"),
         QStringLiteral("档案借阅资料查询报表"), QStringLiteral("M")}};
    return entries;
}

// An unknown id returns nullptr before any paper setting; the intake id shares the volume
// catalogue's layout with its own heading.
std::unique_ptr<TReportPage> TDefaultTemplates::Make(const QString& printId) {
    auto page = std::make_unique<TReportPage>();
    TReportPage& p = *page;
    if (printId == QLatin1String("200700000007") || printId == TDefaultTemplates::IntakeId) {
        // The volume catalogue; the intake's lists the staged volumes.
        Heading(p, printId == TDefaultTemplates::IntakeId ? QStringLiteral("临时档案目录")
                                                          : QStringLiteral("档案目录"));
        const QList<int> widths{kSerialWidth, 116, 201, 86, 82, 0};
        AddRow(p, widths,
               {QStringLiteral("序号"), QStringLiteral("档案编号"), QStringLiteral("档案名称"),
                QStringLiteral("档案日期"), QStringLiteral("保密等级"), QStringLiteral("备注")},
               TStyle::Caption);
        AddRow(p, widths,
               {K + QStringLiteral("序号"), Detail("M", "ARCHIVE_ID"), Detail("M", "ARCHIVE_NAME"),
                Detail("M", "DATE_FIELD1"), Detail("M", "TEXT_FIELD1"), Detail("M", "TEXT_NOTE")},
               TStyle::Detail);
        PageNumber(p);
    } else if (printId == QLatin1String("200700000008")) {
        // The item query's list.
        Heading(p, QStringLiteral("档案明细资料查询报表"));
        // An empty data set name makes the detail references read "#.FIELD".
        ItemLines(p, "");
        PageNumber(p);
    } else if (printId == QLatin1String("200700000009")) {
        // One volume with its items.
        Heading(p, QStringLiteral("档案明细资料"));
        VolumeLine(p);
        ItemLines(p, "D");
        PageNumber(p);
    } else if (printId == QLatin1String("200700000010")) {
        // The lending slip of one volume.
        Heading(p, QStringLiteral("档案借阅单"));
        VolumeLine(p);
        const QList<int> widths{128, 80, 85, 85, 85, 0};
        AddRow(p, widths,
               {QStringLiteral("借阅编号"), QStringLiteral("借阅人员"), QStringLiteral("借阅日期"),
                QStringLiteral("归还期限"), QStringLiteral("归还日期"), QStringLiteral("备注")},
               TStyle::Caption);
        AddRow(p, widths,
               {Detail("D", "LEND_ID"), Detail("D", "LEND_NAME"), Detail("D", "LEND_DATE"),
                Detail("D", "RETURN_LIMIT_DATE"), Detail("D", "RETURN_DATE"), Detail("D", "NOTE")},
               TStyle::Detail);
        AddRow(p, {320, 0}, {QStringLiteral("经办人："), QStringLiteral("借阅人签字：")}, TStyle::Plain);
        // Raises the signature line just added, which is always the page's last line at this
        // point.
        p.Line(p.LineCount() - 1)->DragHeight = 40;
        PageNumber(p);
    } else if (printId == QLatin1String("200700000011")) {
        // The lending query's list.
        Heading(p, QStringLiteral("档案借阅资料查询报表"));
        const QList<int> widths{kSerialWidth, 128, 112, 97, 80, 84, 0};
        AddRow(p, widths,
               {QStringLiteral("序号"), QStringLiteral("借阅编号"), QStringLiteral("档案编号"),
                QStringLiteral("档案名称"), QStringLiteral("借阅人员"), QStringLiteral("借阅日期"),
                QStringLiteral("归还日期")},
               TStyle::Caption);
        AddRow(p, widths,
               {K + QStringLiteral("序号"), Detail("", "LEND_ID"), Detail("", "ARCHIVE_ID"),
                Detail("", "ARCHIVE_NAME"), Detail("", "LEND_NAME"), Detail("", "LEND_DATE"),
                Detail("", "RETURN_DATE")},
               TStyle::Detail);
        PageNumber(p);
    } else {
        return nullptr;
    }
    p.PaperSize = 9;
    p.Orientation = 1;
    p.Layout();
    return page;
}

// An existing file is never overwritten. QSaveFile commits only a complete write, so a failure
// leaves no partial file, and its path is reported.
QStringList TDefaultTemplates::WriteMissing(const QString& folder) {
    QStringList failed;
    for (const TEntry& entry : Entries()) {
        const QString path = QDir(folder).filePath(entry.printId);
        if (QFile::exists(path)) {
            continue;
        }
        const std::unique_ptr<TReportPage> page = Make(entry.printId);
        QSaveFile file(path);
        if (!page || !file.open(QIODevice::WriteOnly) ||
            TReportStream::Save(*page, file) != TReportStream::TError::None || !file.commit()) {
            failed << path;
        }
    }
    return failed;
}

// Whether the row exists is read per entry; a failed read counts as a failure but the loop goes
// on, and an existing row is never replaced.
bool TDefaultTemplates::StoreMissing() {
    bool all = true;
    for (const TEntry& entry : Entries()) {
        // The table is the program's own name; the identifier is bound.
        const TRead<QString> stored = ReadText(
            QStringLiteral("SELECT PRINT_ID FROM ") + SharedTable + QStringLiteral(" WHERE PRINT_ID = ?"),
            {entry.printId});
        if (!stored) {
            all = false;
            continue;
        }
        if (!stored->isEmpty()) {
            continue;
        }
        const std::unique_ptr<TReportPage> page = Make(entry.printId);
        TReportStream::TError error = TReportStream::TError::None;
        // Without a page nothing is serialized, and the condition below counts the entry as
        // failed.
        const QByteArray content = page ? TReportStream::Save(*page, &error) : QByteArray();
        if (!page || error != TReportStream::TError::None ||
            !Execute(QStringLiteral("INSERT INTO ") + SharedTable +
                         QStringLiteral(" (PRINT_ID, PRINT_TABLE) VALUES (?, ?)"),
                     {entry.printId, content})) {
            all = false;
        }
    }
    return all;
}

// Collects every id registered under any key but the intake's that has no row in the shared table,
// and reads them all before the first insert. An id whose file is absent is skipped silently; an
// unreadable file or a failed insert is reported. A failed read yields no ids and an empty result.
QStringList TDefaultTemplates::TakeInFromFolder(const QString& databaseFolder) {
    QStringList failed;
    // The intake keeps its templates in a table of its own, always has.
    TRead<QSqlQuery> missing = ReadQuery(
        QStringLiteral("SELECT DISTINCT N.PRINT_ID FROM SYS_PRINT_NAME_TABLE N WHERE N.PRINT_INDEX <> ? AND "
                       "NOT EXISTS (SELECT 1 FROM ") +
            SharedTable + QStringLiteral(" D WHERE D.PRINT_ID = N.PRINT_ID)"),
        {IntakeKey});
    QStringList ids;
    while (missing && missing->next()) {
        ids.append(missing->value(0).toString());
    }
    for (const QString& id : std::as_const(ids)) {
        QFile file(QDir(databaseFolder).filePath(id));
        if (!file.exists()) {
            continue;
        }
        if (!file.open(QIODevice::ReadOnly) ||
            !Execute(QStringLiteral("INSERT INTO ") + SharedTable +
                         QStringLiteral(" (PRINT_ID, PRINT_TABLE) VALUES (?, ?)"),
                     {id, file.readAll()})) {
            failed.append(file.fileName());
        }
    }
    return failed;
}

// Folder files are taken in before defaults are stored, so a designed template wins over the
// delivered one. The results of all three calls are dropped.
void TDefaultTemplates::DeliverMissing(const QString& databaseFolder) {
    if (MainEdition() == TSqlType::urPostgreSQL) {
        TakeInFromFolder(databaseFolder);
        StoreMissing();
    } else {
        WriteMissing(databaseFolder);
    }
}

// Make never returns nullptr for IntakeId, so the page is always there.
bool TDefaultTemplates::SeedIntake() {
    // Once: a database whose intake has its own templates, or had this one
    // and dropped its title, keeps what it has.
    // A catalogue that cannot be read is not written either.
    const TRead<QString> titled =
        ReadText(QStringLiteral("SELECT PRINT_ID FROM SYS_PRINT_NAME_TABLE WHERE PRINT_INDEX = ? LIMIT 1"),
                 {IntakeKey});
    if (!titled || !titled->isEmpty()) {
        return false;
    }
    const TRead<QString> stored = ReadText(
        QStringLiteral("SELECT PRINT_ID FROM SYS_PRINT_ARCHIVE_MASTER_TABLE WHERE PRINT_ID = ?"), {IntakeId});
    if (!stored || !stored->isEmpty()) {
        return false;
    }
    const std::unique_ptr<TReportPage> page = Make(IntakeId);
    TReportStream::TError error = TReportStream::TError::None;
    const QByteArray content = TReportStream::Save(*page, &error);
    // The savepoint opens only after both reads; the && chain stops at the first failure, so
    // Release runs only after both inserts succeed.
    TSavepoint savepoint(QStringLiteral("seed_intake_template"));
    return error == TReportStream::TError::None && savepoint.IsActive() &&
           Execute(QStringLiteral(
                       "INSERT INTO SYS_PRINT_ARCHIVE_MASTER_TABLE (PRINT_ID, PRINT_TABLE) VALUES (?, ?)"),
                   {IntakeId, content}) &&
           Execute(QStringLiteral(
                       "INSERT INTO SYS_PRINT_NAME_TABLE (PRINT_INDEX, PRINT_ID, PRINT_NAME, PRINT_TYPE) "
                       "VALUES (?, ?, ?, 'M')"),
                   {IntakeKey, IntakeId, QStringLiteral("临时档案目录")}) &&
           savepoint.Release();
}
