/*
 * A picker over one column of a table. The grid lists the values PickValues::ListStatement selects
 * for that column. The single input line is a search key while browsing and the value being
 * written while a row is added or changed. OK hands back the current row's value. FollowState runs
 * after every state change and every move of the query's current row: it switches the label and
 * keeps 确定 matching 增加. ShowAll and Search both reopen the query with a new statement and reapply
 * the grid's column descriptors. While the query is editing, OK, double-click and F12 are all held
 * back.
 */
#include "records/SelectEditForm.h"

#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QPushButton>

#include "data/MessageBoxes.h"
#include "data/PickValues.h"
#include "data/QDGlobal.h"
#include "framework/ControlTags.h"
#include "framework/QDDBEdit.h"
#include "framework/QDDataSource.h"
#include "framework/QDNDBGrid.h"
#include "framework/QueryActions.h"

TSelectEditForm::TSelectEditForm(const QString& column, const QString& displayName, const QString& table,
                                 QWidget* parent)
    : TQDAppPopForm(parent)
    , m_column(column)
    , m_displayName(displayName)
    , m_table(table)
    , m_label(new QLabel(Panel3()))
    , m_input(new TQDDBEdit(Panel3())) {
    setObjectName(QStringLiteral("SelectEditForm"));
    setWindowTitle(displayName + QStringLiteral("数据选择编辑窗口"));
    m_label->setBuddy(m_input);
    m_input->setObjectName(QStringLiteral("InputLine"));
    // The line is the search field while browsing and the value's editor while
    // a value is added or changed; the state pass leaves it alone.
    m_input->setProperty("Tag", TTag::Untouched);
    // Adding, changing and deleting values are always allowed here.
    Rights.fill(true);
    auto* top = new QHBoxLayout(Panel3());
    top->setContentsMargins(0, 0, 0, 0);
    top->addWidget(m_label);
    top->addWidget(m_input, 1);
    auto* all = new QPushButton(QStringLiteral("全部数据"), this);
    all->setObjectName(QStringLiteral("AllButton"));
    all->setAutoDefault(false);
    top->addWidget(all);
    connect(all, &QPushButton::clicked, this, &TSelectEditForm::ShowAll);
    Button(QStringLiteral("button_add"))->setText(QStringLiteral("增加[F5]"));
    Button(QStringLiteral("button_find"))->hide();
    Button(QStringLiteral("button_print"))->hide();

    TQDQuery* query = Query();
    PickValues::Configure(*query, column, displayName, table);
    // Following both signals keeps the label and 确定 right after a plain row move as well as after
    // entering or leaving edit mode.
    connect(query, &TQDQuery::StateChanged, this, &TSelectEditForm::FollowState);
    connect(query, &TQDQuery::CurrentChanged, this, &TSelectEditForm::FollowState);
    connect(DBGrid(), &QAbstractItemView::doubleClicked, this, &TSelectEditForm::Confirm);
    // Bound to the data source, the line shows the current row's value for this column.
    m_input->Bind(DS(), column);
    // Enter in the line searches while browsing.
    m_input->OnSelect = [this](bool& handled) {
        if (!Query()->IsEditing()) {
            Search();
            handled = true;
        }
    };
    // The window opens with the whole list loaded.
    ShowAll();
}

void TSelectEditForm::FollowState() {
    const bool editing = Query()->IsEditing();
    m_label->setText(editing ? m_displayName : QStringLiteral("按回车键进行查找"));
    // Kept writable in both states, because the text is either the search key or the value itself.
    m_input->setReadOnly(false);
    // 确定 follows 增加.
    Button(QStringLiteral("button_ok"))->setEnabled(Button(QStringLiteral("button_add"))->isEnabled());
}

void TSelectEditForm::ShowAll() {
    Query()->SetSql(PickValues::ListStatement(m_table, m_column));
    TQueryActions::Open(*Query(), this);
    DBGrid()->ApplyDescriptors(Query()->FieldsData);
    FollowState();
}

void TSelectEditForm::Search() {
    // The key is trimmed, so "  abc " searches for "abc".
    const QString typed = m_input->text().trimmed();
    Query()->SetSql(PickValues::ListStatement(m_table, m_column, typed));
    TQueryActions::Open(*Query(), this);
    DBGrid()->ApplyDescriptors(Query()->FieldsData);
    FollowState();
    // Reopening moves to a new current row, which the bound line would show; the typed key is put
    // back afterwards.
    m_input->setText(typed);
    m_input->setFocus();
}

void TSelectEditForm::Add() {
    TQDAppPopForm::Add();
    m_input->setFocus();
}

void TSelectEditForm::EditRow() {
    TQDAppPopForm::EditRow();
    m_input->setFocus();
}

void TSelectEditForm::SaveRow() {
    if (!Query()->IsEditing())
        return;
    // The line's text is copied into the column before the base save, so the saved row holds what
    // was typed.
    Query()->SetValue(m_column, m_input->text());
    TQDAppPopForm::SaveRow();
    // If the base save leaves the query still editing, focus stays on the line so the value can be
    // corrected.
    if (!Query()->IsEditing())
        DBGrid()->setFocus();
}

void TSelectEditForm::CancelRow() {
    TQDAppPopForm::CancelRow();
    DBGrid()->setFocus();
}

void TSelectEditForm::Confirm() {
    if (Query()->IsEditing()) {
        return;  // 确定 acts only while no value is being added or changed
    }
    TQDAppPopForm::Confirm();
}

// Read by the caller after OK; it is the column's text in the query's current row.
QString TSelectEditForm::ChosenValue() const {
    return Query()->Text(m_column);
}

QString TSelectEditForm::CloseRefusal() const {
    return QStringLiteral("必须保存或取消新增、修改的数据");
}

// Any key other than F12 during editing goes on to the base handler unchanged.
void TSelectEditForm::keyPressEvent(QKeyEvent* event) {
    // 关闭 is off while a value is being edited, but F12 still answers.
    if (event->key() == Qt::Key_F12 && Query()->IsEditing()) {
        Information(CloseRefusal(), this);
        return;
    }
    TQDAppPopForm::keyPressEvent(event);
}
