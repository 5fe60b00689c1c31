/*
 * Builds once the list of every table the program knows, with its columns, primary key columns and
 * indexes, and derives from that list the statements that create them on either edition. Small
 * helpers make column definitions of each kind and whole families of tables that share a layout.
 * Lookups by table and column name ignore case and return pointers into the one static list, which
 * is not changed after it is built. Text widths play no part in the column types; WidthProblem and
 * TextProblem check them, counting bytes in the GBK code page.
 */
#include "data/engine/SchemaCatalogue.h"

#include <QStringEncoder>

namespace {

// Width of a text column when none is given, in GBK bytes.
constexpr int DefaultTextWidth = 20;

// The key flag puts the column into the table's primary key; a width of 0 means TextProblem sets
// no limit.
TColumnDef Text(const QString& name, int width = DefaultTextWidth, bool key = false) {
    return {name, TFieldKind::Text, width, key};
}
// A text column that is part of the primary key.
TColumnDef Key(const QString& name, int width = DefaultTextWidth) {
    return Text(name, width, true);
}
// Dates, numbers and blobs carry width 0, and WidthProblem checks only text columns.
TColumnDef Date(const QString& name) {
    return {name, TFieldKind::Date, 0, false};
}
TColumnDef Float(const QString& name) {
    return {name, TFieldKind::Float, 0, false};
}
TColumnDef Integer(const QString& name, bool key = false) {
    return {name, TFieldKind::Integer, 0, key};
}
TColumnDef IntegerKey(const QString& name) {
    return Integer(name, true);
}
TColumnDef Blob(const QString& name) {
    return {name, TFieldKind::Blob, 0, false};
}

// The four columns that record who created a row and who last edited it, and when.
QList<TColumnDef> Audit() {
    return {Text(QStringLiteral("CREATE_NAME")), Date(QStringLiteral("CREATE_DATE")),
            Text(QStringLiteral("EDIT_NAME")), Date(QStringLiteral("EDIT_DATE"))};
}

// Counts the saves of a row that many desks edit: a save names the count it
// read and is refused when another desk saved the row since.
TColumnDef RowVersion() {
    return Integer(QStringLiteral("ROW_VERSION"));
}

// All table and column names here are ASCII, so Latin-1 reads them as they are.
QString S(const char* text) {
    return QString::fromLatin1(text);
}

// The generic record columns, with the item table's prefix where given.
QList<TColumnDef> GenericColumns(const QString& prefix) {
    // Twenty-five columns in all: two identifying ones, four dates, twelve texts, a note and six
    // numbers. With the prefix "DETAIL_" they become DETAIL_ARCHIVE_ID and so on, which are the
    // names the item table's indexes use.
    QList<TColumnDef> columns{Text(prefix + S("ARCHIVE_ID"), 30), Text(prefix + S("ARCHIVE_NAME"), 180)};
    for (int i = 1; i <= 4; ++i) {
        columns.append(Date(prefix + S("DATE_FIELD") + QString::number(i)));
    }
    for (int i = 1; i <= 12; ++i) {
        // The first ten text fields are 50 bytes wide and the last two 160; the pick lists below
        // use the same widths.
        columns.append(Text(prefix + S("TEXT_FIELD") + QString::number(i), i <= 10 ? 50 : 160));
    }
    columns.append(Text(prefix + S("TEXT_NOTE"), 255));
    for (int i = 1; i <= 6; ++i) {
        columns.append(Float(prefix + S("NUMBER_FIELD") + QString::number(i)));
    }
    return columns;
}

TTableDef VolumeTable(const QString& name) {
    // Two tables share this layout. The record id is the only key column, and the indexes name
    // generic columns that are added afterwards.
    TTableDef table{name, {Key(S("ARCHIVE_RECORD_ID"), 16), Text(S("ARCHIVE_TYPE_ID"), 16)}, {}};
    table.columns += GenericColumns({});
    table.columns += Audit();
    table.columns += RowVersion();
    table.indexes = {{S("ARCHIVE_TYPE_ID"), S("ARCHIVE_ID")}, {S("ARCHIVE_ID")}, {S("ARCHIVE_NAME")}};
    return table;
}

TTableDef FieldDefinitionTable(const QString& name) {
    // Keyed by field name and indexed by display order.
    return {name,
            {Key(S("FIELD_NAME"), 30), Text(S("FIELD_DISPLAY_NAME")), Text(S("FIELD_TYPE"), 10),
             Integer(S("FIELD_WIDTH")), Integer(S("FIELD_DISPLAY_WIDTH")), Text(S("FIELD_FIND_TYPE"), 10),
             Text(S("FIELD_ORDER_TYPE"), 10), Integer(S("FIELD_ORDER")), Integer(S("FIELD_ITERATION"))},
            {{S("FIELD_ORDER")}}};
}

TTableDef ImportMappingTable(const QString& name) {
    // The order column here is a Float, not an Integer as in the field definition tables.
    return {
        name, {Key(S("TABLE_FIELD_NAME"), 30), Text(S("EXCEL_FIELD_NAME"), 30), Float(S("FIELD_ORDER"))}, {}};
}

// With ownerInKey the primary key is the pair of id and owner, else the id alone; either way the
// rows are indexed by owner and then order.
TTableDef AttachmentTable(const QString& name, const QString& id, const QString& owner, const QString& title,
                          const QString& order, bool ownerInKey) {
    TTableDef table{name,
                    {Key(id, 16), ownerInKey ? Key(owner, 16) : Text(owner, 16), Text(title, 255),
                     Integer(order), Text(S("NOTE"), 255)},
                    {{owner, order}}};
    table.columns += Audit();
    return table;
}

// A list of values offered for one text column: it has no key column, so nothing stops repeated
// values, and it is indexed on that column.
TTableDef PickListTable(const QString& name, const QString& column, int width) {
    TTableDef table{name, {Text(column, width)}, {{column}}};
    table.columns += Audit();
    return table;
}

// Four key columns together: one user's setting for one field of one grid in one form.
TTableDef LayoutTable(const QString& name) {
    return {name,
            {Key(S("USE_ID"), 6), Key(S("FORM_NAME")), Key(S("DBGRID_NAME")), Key(S("FIELD_NAME"), 30),
             Integer(S("FIELD_WIDTH")), Integer(S("FIELD_ORDER"))},
            {}};
}

// A print definition kept as a blob under its id.
TTableDef PrintStoreTable(const QString& name) {
    return {name, {Key(S("PRINT_ID"), 26), Blob(S("PRINT_TABLE"))}, {}};
}

// Tables() gives the tables in the order they are appended here, and the comment on the history
// tables relies on that order.
QList<TTableDef> BuildTables() {
    QList<TTableDef> tables;

    TTableDef users{S("SYS_USER_TABLE"),
                    {Key(S("USE_ID"), 6), Text(S("USE_NAME")), Text(S("USE_PASSWORD"), 120),
                     Text(S("SYS_USER"), 2), Text(S("STOP_RIGHT"), 4), Text(S("NOTE"), 30)},
                    {{S("USE_NAME")}}};
    users.columns += Audit();
    tables.append(users);
    tables.append({S("SYS_COMPOSE_TABLE"),
                   {IntegerKey(S("COMPOSE_ID")), Text(S("COMPOSE_NAME"))},
                   {{S("COMPOSE_NAME")}}});
    tables.append({S("SYS_PROGRAM_TABLE"),
                   {IntegerKey(S("COMPOSE_ID")), IntegerKey(S("PROGRAM_ID")), Text(S("PROGRAM_NAME")),
                    Text(S("ADD_RIGHT"), 2), Text(S("BROWSE_RIGHT"), 2), Text(S("PRINT_RIGHT"), 2),
                    Text(S("VERIFY_RIGHT"), 2), Text(S("CURRENCY_RIGHT"), 2)},
                   {{S("PROGRAM_NAME")}}});
    // Its three key columns give the clause "PRIMARY KEY (USE_ID,COMPOSE_ID,PROGRAM_ID)".
    tables.append({S("SYS_RIGHT_TABLE"),
                   {Key(S("USE_ID"), 6), IntegerKey(S("COMPOSE_ID")), IntegerKey(S("PROGRAM_ID")),
                    Text(S("ADD_RIGHT"), 2), Text(S("EDIT_RIGHT"), 2), Text(S("DELETE_RIGHT"), 2),
                    Text(S("BROWSE_RIGHT"), 2), Text(S("PRINT_RIGHT"), 2), Text(S("VERIFY_RIGHT"), 2),
                    Text(S("CURRENCY_RIGHT"), 2)},
                   {}});

    TTableDef company{S("SYS_COMPANY_TABLE"),
                      {Key(S("COMPANY_ID"), 6), Key(S("COMPANY_NAME"), 40), Text(S("COMPANY_ADDRESS"), 50),
                       Text(S("COMPANY_POSTCODE"), 10), Text(S("COMPANY_PHONE")), Text(S("NOTE"), 40)},
                      {}};
    company.columns += Audit();
    tables.append(company);
    tables.append({S("SYS_ID_TABLE"), {Key(S("NAME_ID")), Text(S("AUTO_ID"))}, {}});

    TTableDef types{S("QD_ARCHIVE_TYPE_TABLE"),
                    {Key(S("ARCHIVE_TYPE_ID"), 16), Text(S("ARCHIVE_TYPE_NAME")), Text(S("PRIOR_ID"), 16),
                     Integer(S("ORDER_ID")), Text(S("NOTE"), 40)},
                    {{S("PRIOR_ID"), S("ORDER_ID")}}};
    types.columns += Audit();
    tables.append(types);
    tables.append({S("QD_ARCHIVE_NODE_NAME_TABLE"),
                   {IntegerKey(S("ORDER_ID")), Text(S("NODE_NAME"), 100), Text(S("NOTE"), 80)},
                   {}});
    tables.append(FieldDefinitionTable(S("SYS_ARCHIVE_FIELD_TABLE")));
    tables.append(FieldDefinitionTable(S("SYS_ARCHIVE_DETAIL_FIELD_TABLE")));

    tables.append(VolumeTable(S("QD_ARCHIVE_MASTER_TABLE")));
    // The item table's own record id is its only key column; ARCHIVE_RECORD_ID names its volume,
    // and the DETAIL_ prefix of its generic columns matches the names in its indexes.
    TTableDef items{S("QD_ARCHIVE_DETAIL_TABLE"),
                    {Key(S("DETAIL_RECORD_ID"), 16), Text(S("ARCHIVE_RECORD_ID"), 16)},
                    {{S("ARCHIVE_RECORD_ID"), S("DETAIL_ARCHIVE_ID")}, {S("DETAIL_ARCHIVE_ID")}}};
    items.columns += GenericColumns(S("DETAIL_"));
    items.columns += Audit();
    items.columns += RowVersion();
    tables.append(items);
    tables.append(VolumeTable(S("QD_TARCHIVE_MASTER_TABLE")));
    tables.append(ImportMappingTable(S("QD_INTO_ARCHIVE_FIELD_TABLE")));
    tables.append(ImportMappingTable(S("QD_INTO_ARCHIVE_DETAIL_FIELD_TABLE")));
    // Only the twelve text fields and the note of the generic columns, with no key column.
    TTableDef preview{S("QD_INTO_ARCHIVE_SHOW_TABLE"), {}, {}};
    for (int i = 1; i <= 12; ++i) {
        preview.columns.append(Text(S("TEXT_FIELD") + QString::number(i), i <= 10 ? 50 : 160));
    }
    preview.columns.append(Text(S("TEXT_NOTE"), 255));
    tables.append(preview);

    // Keyed by the pair of lending id and record id, with indexes for the lendings of a record,
    // for lendings by their return dates, and by lending date.
    TTableDef lending{
        S("QD_ARCHIVE_LEND_TABLE"),
        {Key(S("LEND_ID"), 16), Key(S("ARCHIVE_RECORD_ID"), 16), Text(S("LEND_NAME")), Date(S("LEND_DATE")),
         Date(S("RETURN_LIMIT_DATE")), Date(S("RETURN_DATE")), Text(S("NOTE"), 160)},
        {{S("ARCHIVE_RECORD_ID"), S("LEND_DATE")},
         {S("RETURN_DATE"), S("RETURN_LIMIT_DATE")},
         {S("LEND_DATE")}}};
    lending.columns += Audit();
    lending.columns += RowVersion();
    tables.append(lending);

    tables.append(AttachmentTable(S("QD_MARCHIVE_MASTER_FILE_TABLE"), S("FILE_RECORD_ID"),
                                  S("ARCHIVE_RECORD_ID"), S("FILE_TITLE_NAME"), S("FILE_ORDER"), true));
    tables.append(
        {S("QD_MARCHIVE_DETAIL_FILE_TABLE"), {Key(S("FILE_RECORD_ID"), 16), Blob(S("FILE_SAVE_NAME"))}, {}});
    // The only attachment table with ownerInKey false, so FILE_RECORD_ID alone is its key.
    tables.append(AttachmentTable(S("QD_DARCHIVE_MASTER_FILE_TABLE"), S("FILE_RECORD_ID"),
                                  S("DETAIL_RECORD_ID"), S("FILE_TITLE_NAME"), S("FILE_ORDER"), false));
    tables.append({S("QD_DARCHIVE_DETAIL_FILE_TABLE"), {Key(S("FILE_RECORD_ID"), 16)}, {}});
    tables.append(AttachmentTable(S("QD_MARCHIVE_MASTER_PICTURE_TABLE"), S("PICTURE_RECORD_ID"),
                                  S("ARCHIVE_RECORD_ID"), S("PICTURE_TITLE_NAME"), S("PICTURE_ORDER"), true));
    tables.append(AttachmentTable(S("QD_DARCHIVE_MASTER_PICTURE_TABLE"), S("PICTURE_RECORD_ID"),
                                  S("DETAIL_RECORD_ID"), S("PICTURE_TITLE_NAME"), S("PICTURE_ORDER"), true));
    tables.append({S("QD_DARCHIVE_DETAIL_PICTURE_TABLE"), {Key(S("PICTURE_RECORD_ID"), 16)}, {}});

    // The text read out of each attached file and picture, for searches by
    // what the files say: in parts of a page or less, each overlapping the
    // one before by a few characters, so that a search term is found whole in
    // one part and the server's pieces of a part stay few. A file whose text
    // could not be read keeps its state row, with the reason; files whose
    // text is still to be read wait in the queue.
    tables.append({S("QD_ATTACHMENT_TEXT_TABLE"),
                   {Key(S("FILE_RECORD_ID"), 16), IntegerKey(S("PART_NO")), Text(S("OWNER_RECORD_ID"), 16),
                    Integer(S("PAGE_NO")), Text(S("PART_TEXT"), 0)},
                   {{S("OWNER_RECORD_ID")}}});
    // Width 0 on PART_TEXT above and on TEXT_NOTE here leaves those texts without a limit in
    // TextProblem.
    tables.append({S("QD_ATTACHMENT_TEXT_STATE_TABLE"),
                   {Key(S("FILE_RECORD_ID"), 16), Text(S("OWNER_RECORD_ID"), 16), Text(S("TEXT_STATE"), 8),
                    Text(S("TEXT_NOTE"), 0)},
                   {{S("TEXT_STATE")}}});
    tables.append({S("QD_ATTACHMENT_TEXT_QUEUE_TABLE"),
                   {Key(S("FILE_RECORD_ID"), 16), Text(S("FILE_TITLE_NAME"), 0), Integer(S("QUEUE_ORDER"))},
                   {{S("QUEUE_ORDER")}}});

    // Twelve pick lists for the volume text fields, twelve for the items' fields and three more
    // follow; each list's column name and width match the column it serves.
    for (int i = 1; i <= 12; ++i) {
        const QString n = QString::number(i);
        const int width = i <= 10 ? 50 : 160;
        tables.append(PickListTable(S("QD_TEXT_FIELD") + n + S("_TABLE"), S("TEXT_FIELD") + n, width));
    }
    for (int i = 1; i <= 12; ++i) {
        const QString n = QString::number(i);
        const int width = i <= 10 ? 50 : 160;
        tables.append(
            PickListTable(S("QD_DETAIL_TEXT_FIELD") + n + S("_TABLE"), S("DETAIL_TEXT_FIELD") + n, width));
    }
    tables.append(PickListTable(S("QD_ARCHIVE_NAME_TABLE"), S("ARCHIVE_NAME"), 180));
    tables.append(PickListTable(S("QD_DETAIL_ARCHIVE_NAME_TABLE"), S("DETAIL_ARCHIVE_NAME"), 180));
    tables.append(PickListTable(S("QD_LEND_NAME_TABLE"), S("LEND_NAME"), DefaultTextWidth));

    tables.append({S("SYS_PRINT_NAME_TABLE"),
                   {Key(S("PRINT_ID"), 26), Key(S("PRINT_INDEX"), 80), Text(S("PRINT_NAME"), 180),
                    Text(S("PRINT_TYPE"), 2)},
                   {}});
    tables.append(PrintStoreTable(S("SYS_PRINT_DATA_TABLE")));
    tables.append(PrintStoreTable(S("SYS_PRINT_ARCHIVE_MASTER_TABLE")));

    // Nine grid layout tables, all with LayoutTable's columns.
    for (const char* layout :
         {"SYS_ARCHIVE_DBGRID_TABLE", "SYS_ARCHIVE_DETAIL_TABLE", "SYS_ARCHIVE_LEND_TABLE",
          "SYS_QUERY_ARCHIVE_DETAIL_TABLE", "SYS_QUERY_ARCHIVE_LEND_TABLE", "SYS_SELECT_ARCHIVE_FILE_TABLE",
          "SYS_SELECT_ARCHIVE_MASTER_FILE_TABLE", "SYS_SELECT_ARCHIVE_DETAIL_FILE_TABLE",
          "SYS_SELECT_ARCHIVE_PICTURE_TABLE"}) {
        tables.append(LayoutTable(S(layout)));
    }

    // Attached files kept in the database (the server edition): one row a
    // file with its size and SHA-256, its content in numbered pieces so that
    // no statement carries a whole large file.
    tables.append({S("QD_FILE_STORE_TABLE"),
                   {Key(S("STORE_ID"), 16), Integer(S("STORE_SIZE")), Text(S("STORE_SHA256"), 64),
                    Integer(S("STORE_CHUNKS"))},
                   {}});
    // Keyed by store id and chunk number, so each of a file's pieces has its own number under the
    // file's store id.
    tables.append({S("QD_FILE_CHUNK_TABLE"),
                   {Key(S("STORE_ID"), 16), IntegerKey(S("CHUNK_NO")), Blob(S("CHUNK_DATA"))},
                   {}});
    // Who is signed on at which workstation, with the server's clock in
    // seconds at sign-on and at the last sign of life.
    tables.append({S("SYS_SIGN_ON_TABLE"),
                   {Key(S("SIGN_ON_ID"), 40), Text(S("USE_ID"), 6), Text(S("USE_NAME"), 40),
                    Text(S("WORKSTATION"), 120), Integer(S("SIGN_ON_AT")), Integer(S("HEARTBEAT_AT"))},
                   {}});

    // Kept by table maintenance and read by nothing; it exists so that the
    // database holds every table the program knows of.
    tables.append({S("SYS_BACK_TABLE"), {Text(S("NOTE"), 255)}, {}});
    // The last running number and time stamp given out in each series (a
    // table's column with its prefix, date part and condition): a save takes
    // its number here, inside its own transaction, so two desks saving at
    // once never get the same one and a save undone gives its number back.
    tables.append(
        {S("QD_NUMBER_COUNTER_TABLE"), {Key(S("COUNTER_SCOPE"), 2000), Integer(S("LAST_NUMBER"))}, {}});

    // The history of changes, written by the database's triggers: an entry
    // per changed row (or per batch, with its rows under it), and the old and
    // new value of each column an update changed. Last, so that a copy of a
    // whole database brings them in after the rows whose writing they note.
    tables.append(
        {S("QD_HISTORY_TABLE"),
         {IntegerKey(S("HISTORY_ID")), Integer(S("BATCH_ID")), Text(S("TABLE_NAME"), 40),
          Text(S("ROW_KEY"), 0), Text(S("OPERATION"), 2), Text(S("USE_ID"), 6), Text(S("USE_NAME")),
          Text(S("WORKSTATION"), 0), Text(S("CHANGE_TIME")), Text(S("NOTE"), 0), Integer(S("ROW_COUNT"))},
         {{S("TABLE_NAME"), S("ROW_KEY"), S("HISTORY_ID")}, {S("BATCH_ID"), S("HISTORY_ID")}}});
    // Keyed by history id and field name: one row for each column that an entry changed.
    tables.append({S("QD_HISTORY_FIELD_TABLE"),
                   {IntegerKey(S("HISTORY_ID")), Key(S("FIELD_NAME"), 30), Text(S("OLD_VALUE"), 0),
                    Text(S("NEW_VALUE"), 0)},
                   {}});
    return tables;
}

}  // namespace

// Case-insensitive match, first match wins; nullptr when the table has no such column. The pointer
// points into this table's column list.
const TColumnDef* TTableDef::Column(const QString& column) const {
    for (const TColumnDef& def : columns) {
        if (def.name.compare(column, Qt::CaseInsensitive) == 0) {
            return &def;
        }
    }
    return nullptr;
}

// Key columns in declaration order, which is also their order in the PRIMARY KEY clause.
QStringList TTableDef::KeyColumns() const {
    QStringList keys;
    for (const TColumnDef& def : columns) {
        if (def.key) {
            keys.append(def.name);
        }
    }
    return keys;
}

const QList<TTableDef>& TSchemaCatalogue::Tables() {
    // Built on the first call; the language makes sure a function-local static is initialized only
    // once, even when several threads make that call.
    static const QList<TTableDef> tables = BuildTables();
    return tables;
}

// Linear search ignoring case, so "sys_user_table" finds SYS_USER_TABLE; nullptr when no table has
// the name.
const TTableDef* TSchemaCatalogue::Table(const QString& name) {
    for (const TTableDef& table : Tables()) {
        if (table.name.compare(name, Qt::CaseInsensitive) == 0) {
            return &table;
        }
    }
    return nullptr;
}

const TColumnDef* TSchemaCatalogue::Column(const QString& table, const QString& column) {
    const TTableDef* def = Table(table);
    // An unknown table gives nullptr, as an unknown column does.
    return def ? def->Column(column) : nullptr;
}

QString TSchemaCatalogue::ColumnType(TFieldKind kind, TSqlType type) {
    // On the server, Float columns are numeric so that they hold exact decimals, Integer columns
    // are 64-bit, and text is compared in the C collation.
    if (type == TSqlType::urPostgreSQL) {
        switch (kind) {
            case TFieldKind::Text:
                return S("text COLLATE \"C\"");
            case TFieldKind::Date:
                return S("date");
            case TFieldKind::Float:
                return S("numeric");
            case TFieldKind::Integer:
                return S("bigint");
            case TFieldKind::Blob:
                return S("bytea");
        }
    }
    // The file edition keeps dates as TEXT, in the yyyy-MM-dd form that TPortableValue writes.
    switch (kind) {
        case TFieldKind::Text:
        case TFieldKind::Date:
            return S("TEXT");
        case TFieldKind::Float:
            return S("REAL");
        case TFieldKind::Integer:
            return S("INTEGER");
        case TFieldKind::Blob:
            return S("BLOB");
    }
    // Not reached while both switches cover every kind.
    return S("TEXT");
}

QString TSchemaCatalogue::CreateTableStatement(const TTableDef& table, TSqlType type) {
    QStringList parts;
    for (const TColumnDef& column : table.columns) {
        // The column's width is not written into the type; only its name and kind go into the
        // statement.
        parts.append(column.name + QLatin1Char(' ') + ColumnType(column.kind, type));
    }
    const QStringList keys = table.KeyColumns();
    // Tables with no key column, such as the pick lists and SYS_BACK_TABLE, get no PRIMARY KEY
    // clause.
    if (!keys.isEmpty()) {
        parts.append(S("PRIMARY KEY (") + keys.join(QLatin1Char(',')) + QLatin1Char(')'));
    }
    return S("CREATE TABLE ") + table.name + S(" (") + parts.join(S(", ")) + QLatin1Char(')');
}

QStringList TSchemaCatalogue::CreateIndexStatements(const TTableDef& table, TSqlType type) {
    QStringList statements;
    for (int i = 0; i < table.indexes.size(); ++i) {
        // One statement for each entry of indexes, named by IndexName from the entry's position.
        statements.append(S("CREATE INDEX ") + IndexName(table, i) + S(" ON ") + table.name + S(" (") +
                          IndexColumns(table.indexes.at(i), type) + QLatin1Char(')'));
    }
    return statements;
}

QString TSchemaCatalogue::IndexColumns(const QStringList& columns, TSqlType type) {
    if (type != TSqlType::urPostgreSQL) {
        return columns.join(QLatin1Char(','));
    }
    // For example, ["PRIOR_ID", "ORDER_ID"] gives "PRIOR_ID NULLS FIRST,ORDER_ID NULLS FIRST"; the
    // file edition gets "PRIOR_ID,ORDER_ID".
    return columns.join(S(" NULLS FIRST,")) + S(" NULLS FIRST");
}

QString TSchemaCatalogue::IndexName(const TTableDef& table, int index) {
    const QString name =
        S("IX_") + table.name + QLatin1Char('_') + table.indexes.at(index).join(QLatin1Char('_'));
    // IX_QD_ARCHIVE_DETAIL_TABLE_ARCHIVE_RECORD_ID_DETAIL_ARCHIVE_ID has 62 characters and is
    // kept. A name longer than 63 characters is replaced by IX_, the table name and the index's
    // position counted from 1, such as the table name followed by "_2" for the second index.
    return name.size() <= 63 ? name : S("IX_") + table.name + QLatin1Char('_') + QString::number(index + 1);
}

std::optional<int> TSchemaCatalogue::GbkLength(const QString& text) {
    // ASCII is one byte a character in the code page and every unified
    // ideograph of the basic block (U+4E00 to U+9FA5) two; only other text
    // needs the converter.
    int length = 0;
    bool known = true;
    // For example, "档案A" counts 2 + 2 + 1 = 5 bytes without the converter; the first character
    // outside both ranges stops the loop.
    for (QChar c : text) {
        const char16_t unit = c.unicode();
        if (unit < 0x80) {
            length += 1;
        } else if (unit >= 0x4E00 && unit <= 0x9FA5) {
            length += 2;
        } else {
            known = false;
            break;
        }
    }
    if (known) {
        return length;
    }
    // One encoder shared by every call, made when it is first needed.
    static QStringEncoder encoder("GBK", QStringConverter::Flag::Stateless);
    // When the platform offers no GBK converter, the UTF-8 byte count is returned instead.
    if (!encoder.isValid()) {
        return static_cast<int>(text.toUtf8().size());
    }
    encoder.resetState();
    const QByteArray bytes = encoder.encode(text);
    // A character that GBK cannot encode gives nullopt; the state is reset so that the error does
    // not carry into the next call.
    if (encoder.hasError()) {
        encoder.resetState();
        return std::nullopt;
    }
    return static_cast<int>(bytes.size());
}

QString TSchemaCatalogue::WidthProblem(const TColumnDef& column, const QString& value, const QString& label) {
    // Only text columns have a width to check; an empty label is replaced by the column's name.
    if (column.kind != TFieldKind::Text) {
        return {};
    }
    return TextProblem(label.isEmpty() ? column.name : label, value, column.width);
}

QString TSchemaCatalogue::TextProblem(const QString& label, const QString& value, int width) {
    // A character that cannot be encoded gives its own message, before any width is considered.
    const std::optional<int> length = GbkLength(value);
    if (!length) {
        return label + QStringLiteral("中含有不能保存的字符");
    }
    // Width 0 means no limit. With width 50, a value of 26 ideographs is 52 bytes, so it gives the
    // too-long message naming 50.
    if (width > 0 && *length > width) {
        return label + QStringLiteral("的内容太长，最多可以输入%1个字节(一个汉字占2个字节)").arg(width);
    }
    return {};
}
