/*
 * Turns one search field, an operator and the value the user gave into a SQL condition fragment,
 * and collects such fragments into a list joined by and or or. Build checks the value according to
 * the field's SearchKind and value kind, then returns sql with displayValue or an error.
 * Engine-specific syntax comes from TDialect, text index lookups from TTextIndex, and file text
 * conditions from TFileTextSearch. TSearchConditionList keeps fragments, display texts and file
 * text terms in three parallel lists. Confirm hands out the fragments without a leading joiner.
 * OrderClause builds an ORDER BY for the main edition.
 */
#include "data/dataset/SearchCondition.h"

#include <cmath>

#include <QDate>
#include <QLocale>
#include <QRegularExpression>

#include "data/engine/Dialect.h"
#include "data/engine/SqlHelpers.h"
#include "data/engine/TextIndex.h"
#include "data/filetext/FileTextSearch.h"

// Each SQL operator token is paired with its display text, in the order they are offered.
const QList<std::pair<QString, QString>>& TSearchCondition::Operators() {
    static const QList<std::pair<QString, QString>> operators{
        {QStringLiteral("Like"), QStringLiteral("相似")},
        {QStringLiteral("="), QStringLiteral("等于")},
        {QStringLiteral("<>"), QStringLiteral("不等于")},
        {QStringLiteral("<="), QStringLiteral("小于等于")},
        {QStringLiteral(">="), QStringLiteral("大于等于")}};
    return operators;
}

// A token not in the list is returned unchanged.
QString TSearchCondition::OperatorText(const QString& token) {
    for (const auto& [sql, text] : Operators()) {
        if (sql == token)
            return text;
    }
    return token;
}

// The listed kinds never offer Like. Kinds T, LS, DT and LDT offer it only when the value kind is
// not Number; every other kind offers it.
bool TSearchCondition::OffersLike(const TFieldsData& field) {
    const QString& kind = field.SearchKind;
    static const QStringList never{QStringLiteral("Y"),   QStringLiteral("D"),   QStringLiteral("DLS"),
                                   QStringLiteral("B"),   QStringLiteral("BLS"), QStringLiteral("ES"),
                                   QStringLiteral("ESB"), QStringLiteral("ELS")};
    if (never.contains(kind)) {
        return false;
    }
    const bool byNumber = kind == QLatin1String("T") || kind == QLatin1String("LS") ||
                          kind == QLatin1String("DT") || kind == QLatin1String("LDT");
    return !(byNumber && field.Kind == TValueKind::Number);
}

bool TSearchCondition::OnlyLike(const TFieldsData& field) {
    return field.SearchKind == TFileTextSearch::SearchKind();
}

bool TSearchCondition::FixedOperator(const QString& kind) {
    return kind == QLatin1String("BS") || kind == QLatin1String("LBS") || kind == QLatin1String("BT");
}

QString TSearchCondition::Column(const TFieldsData& field, const QString& column) {
    return field.TablePrefix.isEmpty() ? column : field.TablePrefix + QLatin1Char('.') + column;
}

// With quote true the value is always quoted. Otherwise the trimmed value goes in bare only if it
// parses as a finite number and matches the plain pattern: " 12.5 " gives 12.5 and "1e3" stays
// bare, while "0x10" or "inf" are quoted.
QString TSearchCondition::Literal(const QString& value, bool quote) {
    if (!quote) {
        // Only what the engine reads as a number goes in bare: the reader
        // also takes "inf", "nan" and group separators, which break the
        // statement.
        static const QRegularExpression plainNumber(
            QStringLiteral("^[+-]?([0-9]+(\\.[0-9]*)?|\\.[0-9]+)([eE][+-]?[0-9]+)?$"));
        const QString trimmed = value.trimmed();
        bool ok = false;
        const double number = QLocale::c().toDouble(trimmed, &ok);
        if (ok && std::isfinite(number) && plainNumber.match(trimmed).hasMatch()) {
            return trimmed;
        }
    }
    // What is not a number is compared as text, never pasted in.
    return QuotedStr(value);
}

// Keeps what follows a full-width semicolon, at most twice, then drops everything from the first
// '?', then keeps what follows ';', at most three times. Each cut trims and keeps at most 200
// characters. For example, "a;b;c" becomes "b;c", then "c", and the third pass finds no mark.
QString TSearchCondition::CleanTypedText(const QString& input) {
    auto cut = [](QString text, const QString& mark) {
        const qsizetype at = text.indexOf(mark);
        if (at >= 0) {
            text = text.mid(at + mark.size()).trimmed().left(200);
        }
        return text;
    };
    QString text = input.trimmed();
    for (int i = 0; i < 2; ++i)
        text = cut(text, QStringLiteral("；"));
    if (const qsizetype mark = text.indexOf(QLatin1Char('?')); mark >= 0) {
        text = text.left(mark).left(200);
    }
    for (int i = 0; i < 3; ++i)
        text = cut(text, QStringLiteral(";"));
    return text;
}

TSearchCondition::TResult TSearchCondition::Build(TSqlType type, const TFieldsData& field, const QString& op,
                                                  const TSearchValue& value) {
    TResult result;
    const QString& kind = field.SearchKind;
    // A field and an operator are required before any kind is looked at.
    if (field.FieldName.isEmpty()) {
        result.error = QStringLiteral("必须有一个查找字段");
        return result;
    }
    if (op.isEmpty()) {
        result.error = QStringLiteral("必须有一个查找关系");
        return result;
    }
    const QString col = Column(field, field.FieldName);
    // col2 is the SearchText column when one is given, else the field's own column.
    const QString col2 = Column(field, field.SearchText.isEmpty() ? field.FieldName : field.SearchText);
    const QString v = value.text.trimmed();
    const bool isText = field.Kind == TValueKind::Text;

    // A contains search over the field's own column looks the term up in the
    // text index first; the LIKE still decides every row.
    auto contains = [&](const QString& column, const QString& given, const QString& plain) {
        if (column != col) {
            return plain;
        }
        return TTextIndex::ContainsCondition(type, field.SourceTable, field.TablePrefix, field.FieldName,
                                             given, plain);
    };
    auto textCondition = [&](const QString& column, const QString& given) {
        if (op == QLatin1String("Like")) {
            return contains(
                column, given,
                TDialect::Like(type, column, QuotedStr(QLatin1Char('%') + given + QLatin1Char('%')),
                               QStringLiteral("Like")));
        }
        // Text fields compare the quoted value with the chosen operator.
        if (isText) {
            return column + QLatin1Char(' ') + op + QLatin1Char(' ') + QuotedStr(given);
        }
        // For these kinds, a non-text column is compared with NULL read as zero.
        static const QStringList nullAsZero{QStringLiteral("T"), QStringLiteral("LS"), QStringLiteral("B"),
                                            QStringLiteral("BLS"), QStringLiteral("S")};
        const QString left = nullAsZero.contains(kind) ? TDialect::NullAsZero(type, column) : column;
        // Date values are always quoted; numbers go in bare when Literal accepts them.
        const QString literal = Literal(given, field.Kind == TValueKind::Date);
        // Like was handled above, so op is one of the comparison tokens. The CASE yields 0 for
        // every non-null row, so for example "<=" matches every non-null row and ">=" matches
        // none.
        if (type == TSqlType::urPostgreSQL && field.Kind == TValueKind::Number &&
            literal.startsWith(QLatin1Char('\''))) {
            // The database file holds every number below every text; the
            // server's number column takes no text (and would read "-inf" as
            // a number): the comparison is answered as the file answers it.
            return QStringLiteral("(CASE WHEN ") + left + QStringLiteral(" IS NULL THEN NULL ELSE 0 END) ") +
                   op + QStringLiteral(" 1");
        }
        return left + QLatin1Char(' ') + op + QLatin1Char(' ') + literal;
    };

    static const QStringList textKinds{QStringLiteral("T"),   QStringLiteral("LS"),  QStringLiteral("B"),
                                       QStringLiteral("BLS"), QStringLiteral("S"),   QStringLiteral("DT"),
                                       QStringLiteral("LDT"), QStringLiteral("DSF"), QStringLiteral("BF")};
    // The year must be 4 digits and the month 2, checked in that order. Year 2000 and month 08
    // give 200008, which is compared with 100 * year + month of the column.
    if (kind == QLatin1String("Y")) {
        static const QRegularExpression digits(QStringLiteral("^[0-9]+$"));
        if (value.year.trimmed().isEmpty()) {
            result.error = QStringLiteral("必须有一个查找的年份");
        } else if (value.year.trimmed().size() != 4 || !digits.match(value.year.trimmed()).hasMatch()) {
            result.error = QStringLiteral("错误的年份,正确的年份如2000年是:“2000”");
        } else if (value.month.trimmed().isEmpty()) {
            result.error = QStringLiteral("必须有一个查找的月份");
        } else if (value.month.trimmed().size() != 2 || !digits.match(value.month.trimmed()).hasMatch()) {
            result.error = QStringLiteral("错误的月份,正确的月份如8月是:“08”");
        }
        if (!result.Ok()) {
            return result;
        }
        const int number = value.year.trimmed().toInt() * 100 + value.month.trimmed().toInt();
        result.displayValue =
            value.year.trimmed() + QStringLiteral("年") + value.month.trimmed() + QStringLiteral("月");
        result.sql = QStringLiteral("(100 * %1 + %2) %3 %4")
                         .arg(TDialect::YearOf(type, col), TDialect::MonthOf(type, col), op)
                         .arg(number);
        return result;
    }
    if (kind == QLatin1String("D") || kind == QLatin1String("DLS")) {
        if (v.isEmpty()) {
            result.error = QStringLiteral("必须有一个查找的日期");
            return result;
        }
        // The date must be exactly 10 characters in yyyy-MM-dd form, so "2000-8-8" is refused by
        // its size.
        const QDate date = QDate::fromString(v, QStringLiteral("yyyy-MM-dd"));
        if (v.size() != 10 || !date.isValid()) {
            result.error = QStringLiteral("错误的日期格式,正确的日期格式如2000年8月8日是:“2000-08-08”");
            return result;
        }
        const QString target = kind == QLatin1String("DLS") ? col2 : col;
        QString expression;
        if (field.Kind != TValueKind::Date || type == TSqlType::urSql_Server) {
            expression = target + QLatin1Char(' ') + op + QLatin1Char(' ') + QuotedStr(v);
        } else if (type == TSqlType::urStandard || type == TSqlType::urPostgreSQL) {
            // Dates are kept as yyyy-MM-dd text, which orders like the dates;
            // the server compares them as dates.
            expression =
                target + QLatin1Char(' ') + op + QLatin1Char(' ') + TDialect::DateLiteral(type, date);
        } else {
            // Other engines compare the date as the number yyyymmdd: 2000-08-08 becomes 20000808.
            expression = QStringLiteral("(10000 * YEAR(%1) +100 * MONTH(%1)) + DAY(%1) %2 %3")
                             .arg(target, op)
                             .arg(date.year() * 10000 + date.month() * 100 + date.day());
        }
        result.displayValue = v;
        result.sql = kind == QLatin1String("DLS") ? col + QLatin1Char(' ') + expression + QLatin1Char(')')
                                                  : expression;
        return result;
    }
    if (kind == QLatin1String("ES") || kind == QLatin1String("ESB") || kind == QLatin1String("ELS")) {
        // These kinds need a value chosen from the popup, with the text left as it was when
        // chosen.
        if (!value.chosen || value.chosenValue.isEmpty()) {
            result.error = QStringLiteral("必须从弹出的窗口里选择一个值");
            return result;
        }
        if (value.text != value.chosenText) {
            result.error = QStringLiteral("选择出来的值不能改变");
            return result;
        }
        result.displayValue = value.chosenText;
        result.sql = textCondition(col2, value.chosenValue) +
                     (kind == QLatin1String("ELS") ? QStringLiteral(")") : QString());
        return result;
    }
    // For BS the chosen value is the whole fragment; LBS puts the field name before it and a
    // closing parenthesis after it.
    if (kind == QLatin1String("BS") || kind == QLatin1String("LBS")) {
        if (!value.chosen || value.chosenValue.isEmpty()) {
            result.error = QStringLiteral("必须有一个查找的值");
            return result;
        }
        result.displayValue = value.chosenText.isEmpty() ? value.text : value.chosenText;
        result.sql = kind == QLatin1String("BS") ? value.chosenValue
                                                 : field.FieldName + value.chosenValue + QStringLiteral(")");
        return result;
    }
    // Every remaining kind needs typed text.
    if (v.isEmpty()) {
        result.error = QStringLiteral("必须有一个查找的值");
        return result;
    }
    result.displayValue = v;
    // BT always builds a contains search, whatever operator is passed.
    if (kind == QLatin1String("BT")) {
        result.sql =
            contains(col, v, TDialect::Like(type, col, QuotedStr(QLatin1Char('%') + v + QLatin1Char('%'))));
        return result;
    }
    // The owner is Item when the field is DETAIL_RECORD_ID, else Volume.
    if (kind == TFileTextSearch::SearchKind()) {
        result.sql = TFileTextSearch::Condition(type,
                                                field.FieldName == QLatin1String("DETAIL_RECORD_ID")
                                                    ? TFileTextSearch::TOwner::Item
                                                    : TFileTextSearch::TOwner::Volume,
                                                col, v);
        return result;
    }
    // DS matches col2 against a subquery on the lookup table. With Like, the value is wrapped in %
    // signs.
    if (kind == QLatin1String("DS")) {
        QString literal;
        if (op == QLatin1String("Like")) {
            literal = QuotedStr(QLatin1Char('%') + v + QLatin1Char('%'));
        } else {
            literal = Literal(v, isText || field.Kind == TValueKind::Date);
        }
        const QString match = op == QLatin1String("Like")
                                  ? TDialect::Like(type, field.LookupKey, literal, op)
                                  : field.LookupKey + QLatin1Char(' ') + op + QLatin1Char(' ') + literal;
        result.sql = col2 + QStringLiteral(" IN (SELECT ") + field.LookupColumn + QStringLiteral(" FROM ") +
                     field.LookupTable + QStringLiteral(" WHERE ") + match + QStringLiteral(") ");
        return result;
    }
    // Any kind not handled above and not in textKinds is refused.
    if (!textKinds.contains(kind)) {
        result.error = QStringLiteral("必须有一个查找字段");
        return result;
    }
    QString condition = textCondition(col, v);
    // For BF, the chosen pattern is cut at '@' and its '*' is replaced by the condition. A pattern
    // without '*' replaces the condition entirely.
    if (kind == QLatin1String("BF") && value.chosen && !value.chosenValue.isEmpty()) {
        QString pattern = value.chosenValue;
        if (const qsizetype at = pattern.indexOf(QLatin1Char('@')); at >= 0) {
            pattern = pattern.left(at);
        }
        const qsizetype star = pattern.indexOf(QLatin1Char('*'));
        condition = star >= 0 ? (pattern.left(star) + condition + pattern.mid(star + 1)).trimmed() : pattern;
    }
    // LS and BLS close with ") ", LDT with ")".
    if (kind == QLatin1String("LS") || kind == QLatin1String("BLS")) {
        condition += QStringLiteral(") ");
    } else if (kind == QLatin1String("LDT")) {
        condition += QStringLiteral(")");
    }
    result.sql = condition;
    return result;
}

// The first fragment takes no joiner, and logic is ignored for it. Every later fragment needs And
// or Or; without one, nothing is appended and an error is returned.
QString TSearchConditionList::Add(const QString& fragment, const QString& display, TLogic logic,
                                  const QString& fileTextTerm) {
    if (m_fragments.isEmpty()) {
        m_fragments.append(fragment);
        m_display.append(QLatin1Char(' ') + display);
        m_fileTextTerms.append(fileTextTerm);
        return {};
    }
    if (logic == TLogic::None) {
        return QStringLiteral("必须有一个查找逻辑");
    }
    m_fileTextTerms.append(fileTextTerm);
    const bool both = logic == TLogic::And;
    m_fragments.append((both ? QStringLiteral(" and ") : QStringLiteral(" or ")) + fragment);
    m_display.append((both ? QStringLiteral(" 并且 ") : QStringLiteral(" 或着 ")) + display);
    return {};
}

// Removes the entry from all three lists. Only the display text of a new first line loses its
// joiner here; Confirm strips the fragment's joiner.
void TSearchConditionList::Remove(int index) {
    if (index < 0 || index >= m_fragments.size()) {
        return;
    }
    m_fragments.removeAt(index);
    m_display.removeAt(index);
    m_fileTextTerms.removeAt(index);
    if (index == 0 && !m_display.isEmpty()) {
        // The new first line has nothing before it to join to.
        for (const QString& word : {QStringLiteral(" 并且 "), QStringLiteral(" 或着 ")}) {
            if (m_display[0].startsWith(word)) {
                m_display[0] = QLatin1Char(' ') + m_display[0].mid(word.size());
            }
        }
    }
}

void TSearchConditionList::Clear() {
    m_fragments.clear();
    m_display.clear();
    m_fileTextTerms.clear();
}

// Returns the first non-empty term, or an empty string when there is none.
QString TSearchConditionList::FileTextTerm() const {
    for (const QString& term : m_fileTextTerms) {
        if (!term.isEmpty()) {
            return term;
        }
    }
    return {};
}

// The first fragment can still carry a joiner after Remove, so it is stripped from the copy; the
// stored list keeps it.
QString TSearchConditionList::Confirm(QStringList* fragments) const {
    if (m_fragments.isEmpty()) {
        return QStringLiteral("没有查找表达式");
    }
    *fragments = m_fragments;
    for (const QString& word : {QStringLiteral(" and "), QStringLiteral(" or ")}) {
        if ((*fragments)[0].startsWith(word)) {
            (*fragments)[0] = (*fragments)[0].mid(word.size());
        }
    }
    return {};
}

// The standard engine takes the column list as given, with one DESC at the end. Other editions
// build each column's term through OrderTerm, and only the last column gets descending, so "A, B"
// descending gives A ascending and B descending.
QString OrderClause(const QString& columns, bool descending) {
    const TSqlType edition = MainEdition();
    if (edition == TSqlType::urStandard) {
        return QStringLiteral(" ORDER BY ") + columns + (descending ? QStringLiteral(" DESC") : QString());
    }
    // Each column sorts its empty values as the local engine does; the
    // direction belongs to the last one, as on the local engine.
    const QStringList columnList = columns.split(QLatin1Char(','));
    QStringList terms;
    for (qsizetype i = 0; i < columnList.size(); ++i) {
        terms.append(
            TDialect::OrderTerm(edition, columnList[i].trimmed(), descending && i == columnList.size() - 1));
    }
    return QStringLiteral(" ORDER BY ") + terms.join(QStringLiteral(", "));
}
