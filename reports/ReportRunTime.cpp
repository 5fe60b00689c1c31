/*
 * Turns a loaded template into filled report pages from registered data sets and variables.
 * LoadTemplate parses a stream into a fresh page, Rewrite turns bracketed captions into
 * placeholders through PrintFields, and SetDataSet, SetVariable or SetData register the values to
 * read. Form calls Run twice: a counting pass that only learns the page count, then a producing
 * pass that stores each page, now able to print its number out of the total. Run splits the
 * template at its first detail line into header lines above it and footer lines below it. Finished
 * pages are kept as models in m_formed, and Pages turns them into streams only when asked.
 */
#include "reports/ReportRunTime.h"

#include <cmath>

#include <QFile>
#include <QLocale>
#include <QRegularExpression>

#include "data/QDFun.h"
#include "data/engine/DM.h"
#include "reports/ReportStream.h"

namespace {

// The display format that prints a number as an amount in capitals. Held as
// text, not bytes: compared with a cell's format it must match character by
// character.
const QString kCapitals = QStringLiteral("大写金额");

// The match ignores case, so "pagenum" after the keyword counts as "PAGENUM".
bool StartsWithKeyword(const QString& text, const char* word) {
    return text.startsWith(TReportRunTime::Keyword + QLatin1String(word), Qt::CaseInsensitive);
}

// Stops at the first cell whose text passes the test; a line without cells gives false.
bool HoldsCell(const TReportLine& line, const std::function<bool(const QString&)>& test) {
    for (int i = 0; i < line.CellCount(); ++i) {
        if (test(line.Cell(i)->Text)) {
            return true;
        }
    }
    return false;
}

// Run takes the first line of this kind as the one line repeated for each row.
bool IsDetailLine(const TReportLine& line) {
    return HoldsCell(line, [](const QString& text) { return text.startsWith(QLatin1Char('#')); });
}

// "#name.field" or "@name.field": blanks and tabs do not count.
void SplitPlaceholder(const QString& text, QString* name, QString* field) {
    // Example: "# Orders . Amount" gives name "ORDERS" and field "Amount". Only the first dot
    // splits, so "a.b.c" gives name "A" and field "b.c". Without a dot the name is empty, and
    // DataSet then answers with the default data set. The name is upper-cased to match the keys
    // that SetDataSet stores.
    QString bare = text.mid(1);
    bare.remove(QLatin1Char(' '));
    bare.remove(QLatin1Char('\t'));
    const qsizetype dot = bare.indexOf(QLatin1Char('.'));
    *name = dot < 0 ? QString() : bare.left(dot).toUpper();
    *field = dot < 0 ? bare : bare.mid(dot + 1);
}

// Copies everything but Text, CellIndex, Left and the rectangles. CopyLine sets the text itself,
// and a later layout works out the position and rectangles again.
void CopyCellLook(const TReportCell& from, TReportCell& to) {
    to.TextMargin = from.TextMargin;
    to.Width = from.Width;
    to.DragHeight = from.DragHeight;
    to.MinHeight = from.MinHeight;
    to.RequiredHeight = from.RequiredHeight;
    to.LeftLine = from.LeftLine;
    to.TopLine = from.TopLine;
    to.RightLine = from.RightLine;
    to.BottomLine = from.BottomLine;
    to.LeftLineWidth = from.LeftLineWidth;
    to.TopLineWidth = from.TopLineWidth;
    to.RightLineWidth = from.RightLineWidth;
    to.BottomLineWidth = from.BottomLineWidth;
    to.Diagonal = from.Diagonal;
    to.TextColor = from.TextColor;
    to.BackColor = from.BackColor;
    to.HorzAlign = from.HorzAlign;
    to.VertAlign = from.VertAlign;
    to.DisplayFormat = from.DisplayFormat;
    to.Picture = from.Picture;
    to.Font = from.Font;
}

// FooterStart, Scale and the lines are left out; callers set FooterStart on their own.
void CopyPageSettings(const TReportPage& from, TReportPage& to) {
    to.PageWidth = from.PageWidth;
    to.PageHeight = from.PageHeight;
    to.LeftMargin = from.LeftMargin;
    to.TopMargin = from.TopMargin;
    to.RightMargin = from.RightMargin;
    to.BottomMargin = from.BottomMargin;
    to.LeftMarginMm = from.LeftMarginMm;
    to.TopMarginMm = from.TopMarginMm;
    to.RightMarginMm = from.RightMarginMm;
    to.BottomMarginMm = from.BottomMarginMm;
    to.ReservedFlag = from.ReservedFlag;
    to.ReservedA = from.ReservedA;
    to.ReservedB = from.ReservedB;
    to.PaperSize = from.PaperSize;
    to.Orientation = from.Orientation;
    to.PaperLength = from.PaperLength;
    to.PaperWidth = from.PaperWidth;
}

// The height a line needs with its texts, measured on its own.
int MeasureLine(TReportLine& line) {
    // Slaves are skipped: their owner measures the text over the lines it covers.
    for (int i = 0; i < line.CellCount(); ++i) {
        if (!line.Cell(i)->IsSlave()) {
            line.Cell(i)->CalcMinHeight();
        }
    }
    line.Layout();
    return line.Height();
}

// Shortens the texts of a line that no page could hold until the line is at
// most `room` high; a shortened text ends in "…" so the cut shows on paper.
// False when even empty texts leave the line too high.
bool ClipLine(TReportLine& line, int room) {
    // Each cell that is too high is cut on its own, so a failure leaves the earlier cells already
    // shortened.
    const QString mark = QStringLiteral("…");
    for (int i = 0; i < line.CellCount(); ++i) {
        TReportCell* cell = line.Cell(i);
        if (cell->IsSlave()) {
            continue;
        }
        // An owner spans several lines, so its RequiredHeight is the value compared with the room.
        const auto height = [cell] {
            cell->CalcMinHeight();
            return cell->IsOwner() ? cell->RequiredHeight : cell->MinHeight;
        };
        if (height() <= room) {
            continue;
        }
        const QString whole = cell->Text;
        // The longest beginning that still fits, found by halving.
        qsizetype low = 0, high = whole.size();
        // low is always a length known to fit (zero is assumed) and high the longest still
        // possible. The middle rounds up so the loop ends. Example with 10 characters of which 6
        // fit: 5 fits, 8 does not (high 7), 6 fits, 7 does not (high 6), and the loop stops at 6.
        while (low < high) {
            qsizetype middle = (low + high + 1) / 2;
            cell->Text = whole.left(middle) + mark;
            if (height() <= room) {
                low = middle;
            } else {
                high = middle - 1;
            }
        }
        // Backs off one character so a surrogate pair is never split by the cut.
        if (low > 0 && whole[low - 1].isHighSurrogate()) {
            --low;
        }
        cell->Text = whole.left(low) + mark;
        // A cut down to zero characters still holds the mark, so it is checked here; when even
        // that is too high the text is put back whole.
        if (height() > room) {
            cell->Text = whole;
            cell->CalcMinHeight();
            return false;
        }
    }
    return true;
}

}  // namespace

// One pass of the fill procedure.
struct TReportRunTime::TPass {
    // False in the counting pass, where store keeps nothing.
    bool producing = false;
    int pages = 0;  // known in the producing pass
    // Any text here makes Run return -1 and Form report it.
    QString message;
    // Filled by SumText; a sum problem does not stop the report.
    QStringList sumMessages;
};

// Starts with an empty page, so Run and Paper have a template before any load.
TReportRunTime::TReportRunTime() : m_template(std::make_unique<TReportPage>()) {}

QString TReportRunTime::LoadFile(const QString& path) {
    QFile file(path);
    // Returns an error text; the loaders return an empty string on success.
    if (!file.open(QIODevice::ReadOnly)) {
        return QStringLiteral("打开报表错误");
    }
    return LoadTemplate(file.readAll());
}

QString TReportRunTime::LoadTemplate(const QByteArray& stream) {
    // Loads into a separate page, so a stream that fails leaves the current template untouched.
    auto loaded = std::make_unique<TReportPage>();
    if (TReportStream::Load(stream, *loaded) != TReportStream::TError::None) {
        return QStringLiteral("打开报表错误");
    }
    m_template = std::move(loaded);
    // Rewrite runs before Layout, because the texts it replaces change the measured heights.
    Rewrite();
    m_template->Layout();
    return {};
}

void TReportRunTime::Rewrite() {
    // Finds the first opening character and the first closing one after it; the inner text is
    // trimmed. Text outside the brackets is dropped whenever a replacement is made.
    const auto between = [](const QString& text, QChar open, QChar close, QString* inner) {
        const qsizetype start = text.indexOf(open);
        const qsizetype end = start < 0 ? -1 : text.indexOf(close, start + 1);
        if (end < 0) {
            return false;
        }
        *inner = text.mid(start + 1, end - start - 1).trimmed();
        return true;
    };
    for (int l = 0; l < m_template->LineCount(); ++l) {
        TReportLine* line = m_template->Line(l);
        for (int c = 0; c < line->CellCount(); ++c) {
            TReportCell* cell = line->Cell(c);
            QString inner;
            const auto lookUp = [&](bool single, const QString& mark) {
                for (const TPrintField& field : PrintFields) {
                    if ((single ? field.SingleValue : field.List) && field.Caption == inner) {
                        cell->Text = mark + field.DataSetName + QLatin1Char('.') + field.FieldName;
                        return;
                    }
                }
            };
            // Braces come first, then square brackets, then angle brackets. Example: "{Customer}",
            // where a single-value field has Caption "Customer", DataSetName "ORD" and FieldName
            // "Name", becomes "@ORD.Name". A caption that matches no field leaves the text as it
            // was.
            if (between(cell->Text, QLatin1Char('{'), QLatin1Char('}'), &inner)) {
                lookUp(true, QStringLiteral("@"));
            } else if (between(cell->Text, QLatin1Char('['), QLatin1Char(']'), &inner)) {
                lookUp(false, QStringLiteral("#"));
            } else if (between(cell->Text, QLatin1Char('<'), QLatin1Char('>'), &inner)) {
                // Angle brackets need no field lookup: "<Date>" becomes the keyword followed by
                // "Date", which FillText reads.
                cell->Text = Keyword + inner;
            }
        }
    }
}

void TReportRunTime::SetDataSet(const QString& name, TReportDataSet* dataSet) {
    // A second data set under the same name replaces the first. Trimming here but not in DataSet
    // means lookup names must come without blanks.
    m_dataSets.insert(name.trimmed().toUpper(), dataSet);
}

void TReportRunTime::SetVariable(const QString& name, const QString& value) {
    // Stored upper-cased, because FillText looks variables up by the upper-cased word.
    m_variables.insert(name.trimmed().toUpper(), value);
}

void TReportRunTime::SetData(const QStringList& lines) {
    for (const QString& line : lines) {
        // Each line is one command; lines that are not commands are ignored.
        RunCommand(line);
    }
}

void TReportRunTime::RunCommand(const QString& line) {
    // Captures a command word, a first argument up to the first comma, and the rest up to the last
    // ")". Example: "SetDataSet(Orders, qryOrders);" gives "Orders" and "qryOrders", and
    // "SETVARVALUE(Title, A(b))" gives the value "A(b)". A line without a comma does not match.
    static const QRegularExpression command(QStringLiteral("^\\s*(\\w+)\\s*\\(([^,]*),(.*)\\)\\s*;?\\s*$"));
    const QRegularExpressionMatch match = command.match(line);
    if (!match.hasMatch()) {
        return;
    }
    const QString name = match.captured(2).trimmed();
    const QString argument = match.captured(3).trimmed();
    if (match.captured(1).compare(QLatin1String("SetDataSet"), Qt::CaseInsensitive) == 0) {
        // When there is no resolver, or it finds nothing, the command is dropped silently.
        if (ResolveDataSet) {
            if (TReportDataSet* found = ResolveDataSet(argument)) {
                SetDataSet(name, found);
            }
        }
    } else if (match.captured(1).compare(QLatin1String("SETVARVALUE"), Qt::CaseInsensitive) == 0) {
        SetVariable(name, argument);
    }
}

TReportDataSet* TReportRunTime::DataSet(const QString& name) const {
    // Any name not registered, including the empty name, falls back to m_default, which may be
    // null.
    return m_dataSets.value(name.toUpper(), m_default);
}

QString TReportRunTime::FormatNumber(double value, const QString& format) {
    if (format.isEmpty()) {
        // Fifteen significant digits in the C locale, with no grouping.
        return QLocale::c().toString(value, 'g', 15);
    }
    // Sections: positive; negative; zero.
    const QStringList sections = format.split(QLatin1Char(';'));
    // The negative section is used only when it is present and not empty; it then replaces the
    // minus sign. A zero section is used only for a value of exactly zero.
    QString section = sections.value(0);
    bool negativeSection = false;
    if (value < 0 && sections.size() > 1 && !sections[1].isEmpty()) {
        section = sections[1];
        negativeSection = true;
    } else if (value == 0 && sections.size() > 2 && !sections[2].isEmpty()) {
        section = sections[2];
    }
    // A section with no digit placeholder is returned literally, such as a zero section of "-".
    const qsizetype first = section.indexOf(QRegularExpression(QStringLiteral("[0#]")));
    if (first < 0) {
        return section;
    }
    qsizetype last = first;
    // Only the first run of 0, #, comma and point is the pattern; everything after it is the
    // suffix.
    for (qsizetype i = first; i < section.size(); ++i) {
        const QChar c = section[i];
        if (c == QLatin1Char('0') || c == QLatin1Char('#') || c == QLatin1Char(',') ||
            c == QLatin1Char('.')) {
            last = i;
        } else {
            break;
        }
    }
    const QString prefix = section.left(first);
    QString suffix = section.mid(last + 1);
    // Traced for -1234.5 with "#,##0.00;(#,##0.00)": the section is "(#,##0.00)", the prefix "(",
    // the suffix ")", one integer zero and two decimals, both required. This gives "1234.50", then
    // "1,234.50", and with no sign added "(1,234.50)".
    const QString pattern = section.mid(first, last - first + 1);
    const qsizetype point = pattern.indexOf(QLatin1Char('.'));
    const QString integerPart = point < 0 ? pattern : pattern.left(point);
    const QString fraction = point < 0 ? QString() : pattern.mid(point + 1);
    const int minimumInteger = static_cast<int>(integerPart.count(QLatin1Char('0')));
    const int maximumDecimals =
        static_cast<int>(fraction.count(QLatin1Char('0')) + fraction.count(QLatin1Char('#')));
    const int minimumDecimals = static_cast<int>(fraction.count(QLatin1Char('0')));
    const bool thousands = integerPart.contains(QLatin1Char(','));
    double shown = std::fabs(value);
    // A percent sign anywhere in the suffix scales the value, so 0.125 with "0.0%" prints "12.5%".
    if (suffix.contains(QLatin1Char('%'))) {
        shown *= 100;
    }
    // Rounds to the most decimals the pattern allows; the optional (#) decimals are then trimmed
    // back.
    QString digits = QLocale::c().toString(shown, 'f', maximumDecimals);
    QString whole = digits, decimals;
    if (const qsizetype dot = digits.indexOf(QLatin1Char('.')); dot >= 0) {
        whole = digits.left(dot);
        decimals = digits.mid(dot + 1);
    }
    // Example: 2.5 with "0.##" gives "2.50", then "2.5".
    while (decimals.size() > minimumDecimals && decimals.endsWith(QLatin1Char('0'))) {
        decimals.chop(1);
    }
    // With no required integer digit a lone zero disappears: 0.5 with "#.##" gives ".5", and 0
    // gives only the prefix and suffix.
    if (whole == QLatin1String("0") && minimumInteger == 0) {
        whole.clear();
    }
    while (whole.size() < minimumInteger) {
        whole.prepend(QLatin1Char('0'));
    }
    if (thousands) {
        // Groups every three digits from the right, whatever the commas' places in the pattern.
        for (qsizetype at = whole.size() - 3; at > 0; at -= 3) {
            whole.insert(at, QLatin1Char(','));
        }
    }
    QString text = whole;
    if (!decimals.isEmpty()) {
        text += QLatin1Char('.') + decimals;
    }
    // A value that rounds to all zeros gets no minus sign: -0.001 with "0.00" prints "0.00".
    const bool zero = text.count(QRegularExpression(QStringLiteral("[1-9]"))) == 0;
    if (value < 0 && !negativeSection && !zero) {
        text.prepend(QLatin1Char('-'));
    }
    return prefix + text + suffix;
}

QString TReportRunTime::FillText(const TReportCell& cell, TReportDataSet* detail) {
    const QString& text = cell.Text;
    // "@" reads the named data set at its current row; "#" reads the detail data set passed in,
    // whatever name the placeholder gives.
    if (text.startsWith(QLatin1Char('@')) || text.startsWith(QLatin1Char('#'))) {
        QString name, field;
        SplitPlaceholder(text, &name, &field);
        const bool single = text.startsWith(QLatin1Char('@'));
        TReportDataSet* data = single ? DataSet(name) : detail;
        // A missing data set or field prints as empty rather than failing.
        if (!data || !data->HasField(field)) {
            return {};
        }
        return FieldText(cell, *data, field, data->IsNumeric(field), single);
    }
    // Plain text is printed as it stands.
    if (!text.startsWith(Keyword)) {
        return text;
    }
    // Page numbers and sums are known only when a page is finished, so they stay as keywords until
    // StoredText works them out.
    if (StartsWithKeyword(text, "PAGENUM") || StartsWithKeyword(text, "SUM(") ||
        StartsWithKeyword(text, "SUMPAGE(")) {
        return text;
    }
    // The word after the first character, upper-cased, chooses the date or time form or names a
    // variable.
    const QString word = text.mid(1).trimmed().toUpper();
    // Read once a report: on the server its clock, as the stamps are.
    if (!m_now.isValid()) {
        m_now = TDM::Now();
    }
    const QDateTime& now = m_now;
    if (word == QLatin1String("DATE")) {
        return now.toString(QStringLiteral("yyyy-MM-dd"));
    }
    if (word == QLatin1String("TIME")) {
        return now.toString(QStringLiteral("HH:mm:ss"));
    }
    if (word == QLatin1String("DATETIME")) {
        return now.toString(QStringLiteral("yyyy-MM-dd HH:mm:ss"));
    }
    // An unknown variable prints as an empty string.
    return m_variables.value(word);
}

QString TReportRunTime::FieldText(const TReportCell& cell, TReportDataSet& data, const QString& field,
                                  bool numeric, bool single) {
    // Only numeric fields use the cell's display format.
    if (!numeric) {
        return data.DisplayText(field);
    }
    const QVariant value = data.Value(field);
    // A null or blank number prints empty, not as zero.
    if (value.isNull() || value.toString().trimmed().isEmpty()) {
        return {};
    }
    if (cell.DisplayFormat.isEmpty()) {
        return data.DisplayText(field);
    }
    // The capitals form applies only to "@" cells; in a detail cell the format goes to
    // FormatNumber instead.
    if (single && cell.DisplayFormat == kCapitals) {
        return QDFun::AmountInCapitals(value.toString());
    }
    return FormatNumber(value.toDouble(), cell.DisplayFormat);
}

TReportLine* TReportRunTime::CopyLine(const TReportLine& from, TReportPage& to,
                                      QHash<const TReportCell*, TReportCell*>& made,
                                      const std::function<QString(const TReportCell&)>& text) const {
    // Adding with zero cells appends an empty line at the end of the target page, so the copied
    // lines keep their order.
    TReportLine* line = to.AddLine(0);
    line->MinHeight = from.MinHeight;
    line->DragHeight = from.DragHeight;
    for (int i = 0; i < from.CellCount(); ++i) {
        const TReportCell* source = from.Cell(i);
        TReportCell* cell = line->AddCell();
        CopyCellLook(*source, *cell);
        // The callback sees the source cell, so it can read the source's CellIndex and identity.
        cell->Text = source->IsSlave() ? QString() : text(*source);
        made.insert(source, cell);
        // A covered cell joins the cell that stands for its owner here.
        if (TReportCell* owner = source->OwnerCell() ? made.value(source->OwnerCell()) : nullptr) {
            // The owner must have been copied earlier into the same map. A slave whose owner was
            // not copied there stays a free cell.
            cell->LinkOwner(owner);
            owner->LinkSlave(cell);
        }
    }
    return line;
}

QString TReportRunTime::SumText(const TReportCell& cell, bool page, const double* sums,
                                QStringList& messages) const {
    const QString zeroMessage =
        page ? QStringLiteral("模板中") + Keyword + QStringLiteral("Sumpage()括号内参数不应为零")
             : QStringLiteral("模板中") + Keyword + QStringLiteral("SumAll()括号内参数不应为零");
    const QString errorMessage =
        page ? QStringLiteral("统计时发生错误，请检查") + Keyword + QStringLiteral("Sumpage()设置是否正确")
             : QStringLiteral("统计时发生错误，请检查") + Keyword + QStringLiteral("SumAll()设置是否正确");
    // The expression runs from the first "(" to the first ")" after it; anything after that is
    // ignored.
    const qsizetype open = cell.Text.indexOf(QLatin1Char('('));
    const qsizetype close = cell.Text.indexOf(QLatin1Char(')'), open + 1);
    if (open < 0 || close < 0) {
        messages << errorMessage;
        return {};
    }
    QString expression = cell.Text.mid(open + 1, close - open - 1);
    expression.remove(QLatin1Char(' '));
    // After the first term each term needs a sign. Example: "SUM(1+3-2)" gives sums[0] + sums[2] -
    // sums[1], where N is the Nth cell of the detail line. Since blanks are removed, "1 2" reads
    // as 12.
    static const QRegularExpression term(QStringLiteral("([+-]?)(\\d+)"));
    double result = 0;
    qsizetype at = 0;
    bool first = true;
    while (at < expression.size()) {
        const QRegularExpressionMatch match = term.match(expression, at, QRegularExpression::NormalMatch,
                                                         QRegularExpression::AnchorAtOffsetMatchOption);
        // An unsigned term after the first, or a character that is not a term, makes the whole sum
        // an error.
        if (!match.hasMatch() || (!first && match.captured(1).isEmpty())) {
            messages << errorMessage;
            return {};
        }
        const int position = match.captured(2).toInt();
        double value = 0;
        // Position zero adds nothing and records its own message, but the sum still goes on.
        if (position == 0) {
            messages << zeroMessage;
        } else if (position > SumColumns) {
            messages << errorMessage;
            return {};
        } else {
            value = sums[position - 1];
        }
        result += match.captured(1) == QLatin1String("-") ? -value : value;
        first = false;
        at = match.capturedEnd();
    }
    if (first) {
        messages << errorMessage;
        return {};
    }
    // Exactly zero prints "0" whatever the format, including the capitals form.
    if (result == 0) {
        return QStringLiteral("0");
    }
    // Rounded to two decimals before being turned into capitals.
    if (cell.DisplayFormat == kCapitals) {
        return QDFun::AmountInCapitals(QLocale::c().toString(result, 'f', 2));
    }
    return FormatNumber(result, cell.DisplayFormat);
}

QString TReportRunTime::StoredText(const TReportCell& cell, int page, int pages, const double* pageSums,
                                   const double* totals, QStringList& messages) const {
    // Most cells hold a row's value: only a keyword is worked out here.
    if (!cell.Text.contains(Keyword)) {
        return cell.Text;
    }
    // Page-number keywords must match the whole trimmed text, in any case.
    const QString upper = cell.Text.trimmed().toUpper();
    if (upper == Keyword + QLatin1String("PAGENUM")) {
        return QStringLiteral("第 %1 页").arg(page);
    }
    if (upper == Keyword + QLatin1String("PAGENUM/")) {
        return QStringLiteral("第 %1/%2 页").arg(page).arg(pages);
    }
    if (upper == Keyword + QLatin1String("PAGENUM-")) {
        return QStringLiteral("第 %1-%2 页").arg(pages).arg(page);
    }
    if (StartsWithKeyword(upper, "SUMPAGE(")) {
        return SumText(cell, true, pageSums, messages);
    }
    if (StartsWithKeyword(upper, "SUM(")) {
        return SumText(cell, false, totals, messages);
    }
    // Keyword text that matches none of these forms is stored unchanged.
    return cell.Text;
}

int TReportRunTime::Run(TPass& pass) {
    const TReportPage& model = *m_template;
    // Both arrays start at zero for each pass. pageSums is reset for every new page, but totals
    // runs over the whole report.
    double pageSums[SumColumns] = {};
    double totals[SumColumns] = {};
    int page = 1;
    // A continuous report measures against ContinuousHeight and gets no blank padding lines.
    const int usableHeight = Continuous ? ContinuousHeight : model.PageHeight;
    const bool addSpace = AddSpace && !Continuous;

    // Without a detail line the template is filled once as a single page.
    int detailIndex = -1;
    for (int l = 0; l < model.LineCount(); ++l) {
        if (IsDetailLine(*model.Line(l))) {
            detailIndex = l;
            break;
        }
    }
    // Stores a finished page with its page numbers and sums worked out.
    const auto store = [&](TReportPage& filled) {
        // In the counting pass nothing is stored, so StoredText runs only when pass.pages is
        // known.
        if (!pass.producing) {
            return;
        }
        auto kept = std::make_shared<TReportPage>();
        TReportPage& stored = *kept;
        CopyPageSettings(filled, stored);
        stored.FooterStart = filled.FooterStart;
        QHash<const TReportCell*, TReportCell*> made;
        bool storable = true;
        for (int l = 0; l < filled.LineCount(); ++l) {
            // Sums are read when the page is stored: pageSums then holds this page's rows, and
            // totals holds every row so far.
            TReportLine* line = CopyLine(*filled.Line(l), stored, made, [&](const TReportCell& cell) {
                return StoredText(cell, page, pass.pages, pageSums, totals, pass.sumMessages);
            });
            for (int c = 0; c < line->CellCount(); ++c) {
                // The texts are already formatted, so the stored page keeps no format to apply
                // again.
                line->Cell(c)->DisplayFormat.clear();
                storable = storable && TReportStream::FitsFilled(line->Cell(c)->Text);
            }
        }
        stored.Layout();
        // A continuous page is exactly as high as its lines plus its margins.
        if (Continuous) {
            int height = stored.TopMargin + stored.BottomMargin;
            for (int l = 0; l < stored.LineCount(); ++l) {
                height += stored.Line(l)->Height();
            }
            stored.PageHeight = height;
        }
        // The page is kept as it is; its stream is written when the preview
        // asks for it, and a text no stream can hold stops the report now.
        if (!storable) {
            pass.message = QStringLiteral("形成报表时发生错误，请检查各项参数与模板设置等是否正确");
            return;
        }
        m_formed << std::shared_ptr<const TReportPage>(std::move(kept));
    };

    // Header, page footer and final footer are filled once per pass.
    TReportPage parts;
    // Header and footer lines are filled once a pass into this page and reused on every page, so
    // their "@" values and variables are read once.
    CopyPageSettings(model, parts);
    QHash<const TReportCell*, TReportCell*> partCells;
    TReportDataSet* detail = nullptr;
    if (detailIndex >= 0) {
        QString name, field;
        // The first "#" cell names the detail data set; the other "#" cells read that same set.
        for (int c = 0; c < model.Line(detailIndex)->CellCount(); ++c) {
            const QString& text = model.Line(detailIndex)->Cell(c)->Text;
            if (text.startsWith(QLatin1Char('#'))) {
                SplitPlaceholder(text, &name, &field);
                break;
            }
        }
        // Placed on its first row, so a "#" cell outside the detail line reads row 0.
        detail = DataSet(name);
        if (detail) {
            detail->MoveTo(0);
        }
    }
    const auto fill = [&](const TReportCell& cell) { return FillText(cell, detail); };
    // FooterStart equal to the line count marks that the page has no footer lines.
    if (detailIndex < 0) {
        TReportPage whole;
        CopyPageSettings(model, whole);
        QHash<const TReportCell*, TReportCell*> made;
        for (int l = 0; l < model.LineCount(); ++l) {
            CopyLine(*model.Line(l), whole, made, fill);
        }
        whole.FooterStart = whole.LineCount();
        store(whole);
        return 1;
    }
    const int rows = detail ? detail->RowCount() : 0;
    QList<const TReportLine*> header, pageFooter, finalFooter;
    int headerHeight = 0, pageFooterHeight = 0, finalFooterHeight = 0;
    // Lines above the detail line are header. Every line below it goes in the final footer, and
    // only those without SUM( also go in the page footer.
    for (int l = 0; l < model.LineCount(); ++l) {
        if (l == detailIndex) {
            continue;
        }
        TReportLine* line = CopyLine(*model.Line(l), parts, partCells, fill);
        const int height = MeasureLine(*line);
        if (l < detailIndex) {
            header << line;
            headerHeight += height;
            continue;
        }
        finalFooter << line;
        finalFooterHeight += height;
        // A SUMPAGE( line stays in the page footer: its text does not start with the SUM( keyword.
        if (!HoldsCell(*model.Line(l), [](const QString& text) { return StartsWithKeyword(text, "SUM("); })) {
            pageFooter << line;
            pageFooterHeight += height;
        }
    }
    const TReportLine& detailLine = *model.Line(detailIndex);
    int serialCell = -1;
    // There is no break, so when several cells qualify the last one is the serial cell.
    for (int c = 0; c < detailLine.CellCount(); ++c) {
        if (detailLine.Cell(c)->Text.trimmed().compare(Keyword + QStringLiteral("序号"),
                                                       Qt::CaseInsensitive) == 0) {
            serialCell = c;
        }
    }

    // What each cell of the detail line reads from the rows, worked out once
    // rather than for every row.
    struct TDetailField {
        QString name;
        bool placeholder = false;
        bool present = false;
        bool numeric = false;
    };
    // Indexed by cell position; cells that are not placeholders keep placeholder false.
    QList<TDetailField> detailFields(detailLine.CellCount());
    for (int c = 0; c < detailLine.CellCount(); ++c) {
        const QString& text = detailLine.Cell(c)->Text;
        if (!text.startsWith(QLatin1Char('#'))) {
            continue;
        }
        TDetailField& field = detailFields[c];
        QString name;
        SplitPlaceholder(text, &name, &field.name);
        field.placeholder = true;
        field.present = detail && detail->HasField(field.name);
        field.numeric = field.present && detail->IsNumeric(field.name);
    }

    // The detail lines of the page being formed, each with what it added to the sums.
    struct TDetail {
        TReportLine* line;
        QList<std::pair<int, double>> added;
    };
    // Rows are built into this page so that each can be measured and removed; it is never stored
    // itself.
    auto current = std::make_unique<TReportPage>();
    CopyPageSettings(model, *current);
    QList<TDetail> details;
    int detailHeight = 0;
    int serial = 0;
    bool padded = false;
    const int margins = model.TopMargin + model.BottomMargin;
    // Moves the newest row off the page: its height and sums are taken back and its serial counted
    // back.
    const auto removeLast = [&] {
        const TDetail last = details.takeLast();
        detailHeight -= last.line->Height();
        for (const auto& [position, value] : last.added) {
            pageSums[position] -= value;
            totals[position] -= value;
        }
        // The line is removed by the Index it holds.
        current->RemoveLine(last.line->Index);
        if (serial > 0) {
            --serial;
        }
    };
    int i = 0;
    while (true) {
        // Counted only in the producing pass: the counting pass measures every serial cell as "1".
        // Together with removeLast this keeps serial equal to the 1-based number of the row being
        // added.
        if (pass.producing && serialCell >= 0) {
            ++serial;
        }
        // Only after the last row, and only while the final footer still fits. Blank copies of the
        // detail line are added until the next one would overflow.
        if (addSpace && i == rows &&
            margins + headerHeight + detailHeight + finalFooterHeight <= usableHeight) {
            while (true) {
                QHash<const TReportCell*, TReportCell*> made;
                TReportLine* empty =
                    CopyLine(detailLine, *current, made, [](const TReportCell&) { return QString(); });
                const int height = MeasureLine(*empty);
                if (margins + headerHeight + detailHeight + height + finalFooterHeight > usableHeight) {
                    current->RemoveLine(empty->Index);
                    break;
                }
                details.append(TDetail{empty, {}});
                detailHeight += height;
                padded = true;
            }
        }
        // A page holds at least one row: a row no page can hold is cut to the
        // room the page has and printed alone, rather than stopping the report.
        const auto clipLone = [&](int footerHeight) {
            // Uses the only detail line on the page.
            TReportLine* line = details.last().line;
            const int room = usableHeight - margins - headerHeight - footerHeight;
            // When ClipLine fails or there is no room, the row is still printed alone and too
            // high.
            if (room > 0 && ClipLine(*line, room)) {
                detailHeight -= line->Height();
                line->Layout();
                detailHeight += line->Height();
            }
        };
        // The page closes when its rows and page footer overflow with at least one row on it, or
        // when every row has been added.
        const bool full =
            (margins + headerHeight + detailHeight + pageFooterHeight > usableHeight && !details.isEmpty()) ||
            i == rows;
        if (full) {
            // The row that overflowed goes back, and --i reads it again for the next page.
            if (i < rows) {
                if (details.size() > 1) {
                    removeLast();
                    --i;
                } else {
                    clipLone(pageFooterHeight);
                }
            } else if (!padded && margins + headerHeight + detailHeight + finalFooterHeight > usableHeight &&
                       !details.isEmpty()) {
                // The final footer does not fit, so the last row moves on. With i now below rows,
                // this page gets the page footer, and the next page carries that row with the
                // final footer.
                if (details.size() > 1) {
                    removeLast();
                    --i;
                } else {
                    clipLone(finalFooterHeight);
                }
            }
            // Reached with no data rows and no padding.
            if (details.isEmpty()) {
                pass.message = QStringLiteral("没有数据记录");
                return -1;
            }
            // The page: header, its detail lines, then the footer it needs.
            TReportPage filled;
            CopyPageSettings(model, filled);
            QHash<const TReportCell*, TReportCell*> made;
            // Lines here are already filled, so their texts are copied as they stand.
            const auto copyText = [](const TReportCell& cell) { return cell.Text; };
            for (const TReportLine* line : header) {
                CopyLine(*line, filled, made, copyText);
            }
            for (const TDetail& line : details) {
                CopyLine(*line.line, filled, made, copyText);
            }
            // Marks where the footer lines begin on the page.
            filled.FooterStart = filled.LineCount();
            // The final footer goes only on the page that ends the rows.
            for (const TReportLine* line : i == rows ? finalFooter : pageFooter) {
                CopyLine(*line, filled, made, copyText);
            }
            store(filled);
            // store may have set a message for a text no stream can hold.
            if (!pass.message.isEmpty()) {
                return -1;
            }
            if (i == rows) {
                return page;
            }
            // totals is kept, so a final footer's SUM( covers every page.
            std::fill(std::begin(pageSums), std::end(pageSums), 0.0);
            ++page;
            details.clear();
            detailHeight = 0;
            current = std::make_unique<TReportPage>();
            CopyPageSettings(model, *current);
        }
        // The next row's detail line.
        detail->MoveTo(i);
        TDetail made{nullptr, {}};
        QHash<const TReportCell*, TReportCell*> cells;
        made.line = CopyLine(detailLine, *current, cells, [&](const TReportCell& cell) {
            // The serial cell shows the row's number, or 1 in the counting pass.
            if (cell.CellIndex == serialCell) {
                return QString::number(serial == 0 ? 1 : serial);
            }
            const qsizetype at = cell.CellIndex;
            // The identity check makes sure the cell is the detail line's own before the cached
            // field is used; any other cell goes through FillText.
            if (at >= 0 && at < detailFields.size() && detailLine.Cell(static_cast<int>(at)) == &cell &&
                detailFields[at].placeholder) {
                const TDetailField& field = detailFields[at];
                return field.present ? FieldText(cell, *detail, field.name, field.numeric, false) : QString();
            }
            return FillText(cell, detail);
        });
        // Only the first SumColumns cells are summed, each into the slot of its position. Example:
        // 12.5 in the third cell adds to pageSums[2] and totals[2], which SUM(3) reads.
        for (int c = 0; c < detailLine.CellCount() && c < SumColumns; ++c) {
            const TDetailField& field = detailFields[c];
            if (!field.placeholder || !field.present || !field.numeric) {
                continue;
            }
            const QVariant value = detail->Value(field.name);
            if (value.isNull() || value.toString().trimmed().isEmpty()) {
                continue;
            }
            bool ok = false;
            const double number = value.toDouble(&ok);
            // A numeric field whose value does not convert stops the report.
            if (!ok) {
                pass.message = QStringLiteral("统计时发生错误，请检查模板设置是否正确");
                return -1;
            }
            pageSums[c] += number;
            totals[c] += number;
            made.added.append({c, number});
        }
        // Each row is measured with its own texts, so the row heights can differ.
        detailHeight += MeasureLine(*made.line);
        details.append(made);
        ++i;
    }
}

const QList<QByteArray>& TReportRunTime::Pages() const {
    // Streams are made lazily and rebuilt in full whenever their count differs from the stored
    // pages. A later call returns the cached list.
    if (m_pages.size() != m_formed.size()) {
        m_pages.clear();
        m_pages.reserve(m_formed.size());
        for (const auto& page : m_formed) {
            m_pages << TReportStream::SaveFilled(*page);
        }
    }
    return m_pages;
}

TReportRunTime::TResult TReportRunTime::Form() {
    TResult result;
    // Old pages are dropped first; the counting pass stores none.
    ClearPages();
    TPass counting;
    const int pages = Run(counting);
    if (pages < 0) {
        result.message = counting.message;
        return result;
    }
    TPass producing;
    producing.producing = true;
    producing.pages = pages;
    // A failed producing pass clears what it stored, so no partial report is left.
    if (Run(producing) < 0) {
        ClearPages();
        result.message = producing.message;
        return result;
    }
    result.ok = true;
    result.sumMessages = producing.sumMessages;
    // The same sum message comes from every page and cell that repeats the error.
    result.sumMessages.removeDuplicates();
    return result;
}

TReportRunTime::TPaper TReportRunTime::Paper() const {
    TPaper paper{m_template->PaperSize, m_template->Orientation, m_template->PaperLength,
                 m_template->PaperWidth, false};
    // Otherwise the template's stored paper values are returned unchanged. Only paper size 256
    // forces orientation 1, and only a continuous report sets manual feed.
    if (paper.size == 256 || Continuous) {
        paper.orientation = paper.size == 256 ? 1 : paper.orientation;
        // The divisors are the page image's pixels per millimetre down and across, so the results
        // are in tenths of a millimetre: 1037 pixels give 2970, and 758 give 2100.
        paper.length = static_cast<int>(std::lround(m_template->PageHeight / 3.4915825 * 10));
        paper.width = static_cast<int>(std::lround(m_template->PageWidth / 3.6095238 * 10));
        paper.manualFeed = Continuous;
    }
    return paper;
}
