/*
 * Manages users on two pages. The first page edits the user table through the form's query and
 * data source. The second reads and writes one user's rights for one function, with one box per
 * right. The rights page needs a user, a group and a function chosen; any change of them calls
 * ShowRights, and each box the user clicks writes that one right at once. Leaving the list page
 * saves an unsaved edit and reloads the user list, and the record toolbar buttons work only on the
 * list page.
 */
#include "admin/UserForm.h"

#include <QCheckBox>
#include <QComboBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QListWidget>
#include <QPushButton>
#include <QTabWidget>
#include <QVBoxLayout>

#include "admin/Accounts.h"
#include "data/AuditStamps.h"
#include "data/MessageBoxes.h"
#include "data/QDGlobal.h"
#include "data/Rights.h"
#include "framework/FindFormDialog.h"
#include "framework/ModalSeam.h"
#include "framework/QDControls.h"
#include "framework/QDDBEdit.h"
#include "framework/QDDataSource.h"
#include "framework/QDNDBGrid.h"
#include "framework/QueryActions.h"
#include "framework/QueryHelpers.h"
#include "framework/UiHelpers.h"
#include "reports/ListReport.h"
#include "reports/QueryDataSet.h"
#include "reports/ui/PrevForm.h"

namespace {

// The boxes of the rights page and the right each one stands for.
const struct {
    // A box's position here is its index in m_boxes and the index RightToggled and CheckAll use: 0
    // AddRight, 1 BrowseRight, 2 PrintRight, 3 VerifyRight, 4 CurrencyRight.
    const char* caption;
    TRightIndex right;
    // The verify box is hidden but is still enabled when offered, so 全选 and 反选 can set it and it
    // still holds browsing on.
    bool visible;
} kBoxes[] = {{" 编辑", AddRight, true},
              {" 浏览", BrowseRight, true},
              {" 打印", PrintRight, true},
              {" 审核", VerifyRight, false},
              {" 资料", CurrencyRight, true}};

}  // namespace

TUserForm::TUserForm(QWidget* parent)
    : TQDDForm(parent)
    , m_pages(new QTabWidget(Panel1()))
    , m_grid(new TQDNDBGrid)
    , m_id(new TQDDBEdit)
    , m_name(new TQDDBEdit)
    , m_status(new TQDDBComboBox)
    , m_note(new TQDDBEdit)
    , m_users(new QListWidget)
    , m_groups(new QComboBox)
    , m_functions(new QListWidget)
    , m_panel(new QGroupBox(QStringLiteral("权限")))
    , m_all(new QPushButton(QStringLiteral("全选")))
    , m_invert(new QPushButton(QStringLiteral("反选"))) {
    setObjectName(QStringLiteral("UserForm"));
    setWindowTitle(QStringLiteral("用户管理"));
    resize(760, 460);
    // Opened by administrators only, and they may do everything here.
    TRights all;
    all.fill(true);
    HandRights(all);

    TQDQuery* query = Query();
    Accounts::ConfigureUsers(*query);

    // The first page: the user's fields and the list.
    auto* listPage = new QWidget;
    auto* fields = new QGridLayout;
    const struct {
        QWidget* edit;
        const char* column;
        QString label;
    } rows[] = {{m_id, "USE_ID", QStringLiteral("用户编号")},
                {m_name, "USE_NAME", QStringLiteral("用户姓名")},
                {m_status, "STOP_RIGHT", QStringLiteral("用户状态")},
                {m_note, "NOTE", QStringLiteral("备注")}};
    int row = 0;
    for (const auto& field : rows) {
        auto* label = new QLabel(field.label);
        field.edit->setObjectName(QStringLiteral("QDDBEdit_") + QLatin1String(field.column));
        label->setBuddy(field.edit);
        // Two label and edit pairs per grid row: id and name on row 0, status and note on row 1,
        // in columns 0–1 and 2–3.
        fields->addWidget(label, row / 2, (row % 2) * 2);
        fields->addWidget(field.edit, row / 2, (row % 2) * 2 + 1);
        ++row;
    }
    m_id->Bind(DS(), QStringLiteral("USE_ID"));
    m_id->SetUpperCase(true);
    // Ids are kept upper case and at most 6 characters; SaveRow also upper-cases and trims what
    // reaches the field.
    m_id->setMaxLength(6);
    m_name->Bind(DS(), QStringLiteral("USE_NAME"));
    // Sign-on lets in only "有效": a typed word other than the two would stop
    // a user, the administrator among them, without anyone choosing to.
    m_status->addItems({QStringLiteral("有效"), QStringLiteral("停用")});
    m_status->SetListOnly();
    m_status->Bind(DS(), QStringLiteral("STOP_RIGHT"));
    m_note->Bind(DS(), QStringLiteral("NOTE"));
    query->ActiveControl = m_id->objectName();
    m_grid->setObjectName(QStringLiteral("DBGrid1"));
    m_grid->SetDataSource(DS());
    // Administrators stand out in the list.
    m_grid->OnApplyCellAttr = [this](int row, const QString&, QColor& background, QColor& text) {
        TQDQuery* list = Query();
        if (list->RowText(row, list->FieldIndex(QStringLiteral("SYS_USER"))) != QStringLiteral("是")) {
            return;
        }
        // The current row keeps its own background and only its text colour changes; other
        // administrator rows get a light background with black text.
        if (row == list->RecNo()) {
            text = QColor(0xE6, 0xFD, 0xE6);  // 15138790
        } else {
            background = QColor(0xC8, 0xFF, 0xD6);  // 14090184
            text = Qt::black;
        }
    };
    auto* listLayout = new QVBoxLayout(listPage);
    listLayout->addLayout(fields);
    listLayout->addWidget(m_grid, 1);
    m_pages->addTab(listPage, QStringLiteral("用户列表"));

    // The second page: user, group, function and the boxes.
    auto* rightsPage = new QWidget;
    auto* rights = new QGridLayout(rightsPage);
    m_users->setObjectName(QStringLiteral("UserList"));
    m_groups->setObjectName(QStringLiteral("GroupBox"));
    m_functions->setObjectName(QStringLiteral("FunctionList"));
    rights->addWidget(new QLabel(QStringLiteral("用户")), 0, 0);
    rights->addWidget(m_users, 1, 0, 3, 1);
    // The group is chosen first; its functions then list below it.
    auto* groupRow = new QHBoxLayout;
    auto* groupLabel = new QLabel(QStringLiteral("功能组"));
    groupLabel->setBuddy(m_groups);
    groupRow->addWidget(groupLabel);
    groupRow->addWidget(m_groups, 1);
    m_groups->setPlaceholderText(QStringLiteral("请选择功能组"));
    rights->addLayout(groupRow, 0, 1);
    rights->addWidget(m_functions, 1, 1, 3, 1);
    auto* boxes = new QVBoxLayout(m_panel);
    for (const auto& box : kBoxes) {
        auto* check = new QCheckBox(QString::fromUtf8(box.caption));
        check->setVisible(box.visible);
        boxes->addWidget(check);
        // The index is the box's position, taken before it is appended, so it matches the kBoxes
        // entry.
        const int index = static_cast<int>(m_boxes.size());
        // clicked fires for user clicks, not for setChecked, so ShowRights and CheckAll set boxes
        // without writing through this handler.
        connect(check, &QCheckBox::clicked, this,
                [this, index](bool checked) { RightToggled(index, checked); });
        m_boxes.append(check);
    }
    auto* explanation =
        new QLabel(QStringLiteral("有资料权限的操作人员可以提取和浏览电子文档和图片资料，有编辑和资料权限的可"
                                  "以保存和删除电子文档和图片资料。"));
    explanation->setWordWrap(true);
    rights->addWidget(m_panel, 0, 2, 2, 2);
    rights->addWidget(m_all, 2, 2);
    rights->addWidget(m_invert, 2, 3);
    rights->addWidget(explanation, 3, 2, 1, 2);
    m_pages->addTab(rightsPage, QStringLiteral("用户权限"));
    auto* layout = new QVBoxLayout(Panel1());
    layout->addWidget(m_pages);

    connect(m_pages, &QTabWidget::currentChanged, this, &TUserForm::PageChanged);
    connect(m_groups, &QComboBox::currentIndexChanged, this, [this] { LoadFunctions(); });
    connect(m_users, &QListWidget::currentRowChanged, this, [this] { ShowRights(); });
    connect(m_functions, &QListWidget::currentRowChanged, this, [this] { ShowRights(); });
    // 全选 turns every enabled box on; 反选 flips each enabled box.
    connect(m_all, &QPushButton::clicked, this, [this] { CheckAll(false); });
    connect(m_invert, &QPushButton::clicked, this, [this] { CheckAll(true); });
}

TUserForm::~TUserForm() {
    RemoveLeftovers();
}

void TUserForm::RemoveLeftovers() {
    // Failures are of no consequence: the next closing tries again.
    Accounts::RemoveLeftovers();
}

// Finds the box standing for the given right by searching kBoxes, returning null for a right that
// has no box.
QCheckBox* TUserForm::RightBox(int index) const {
    for (int i = 0; i < m_boxes.size(); ++i) {
        if (kBoxes[i].right == index)
            return m_boxes[i];
    }
    return nullptr;
}

void TUserForm::showEvent(QShowEvent* event) {
    TQDDForm::showEvent(event);
    // Only the first showing opens the query and fills the groups; later showings keep the rows
    // and choices as they are.
    if (m_opened) {
        return;
    }
    m_opened = true;
    TQueryActions::Open(*Query(), this);
    m_grid->ApplyDescriptors(Query()->FieldsData);
    const TRead<QList<Accounts::TGroup>> groups = Accounts::Groups();
    if (!groups) {
        ShowReadFailure(groups.Failure(), this);
    }
    for (const Accounts::TGroup& group : *groups) {
        m_groups->addItem(group.name, group.id);
    }
    // No group is chosen at first, so the function list stays empty, the placeholder shows and
    // ShowRights leaves the rights panel disabled.
    m_groups->setCurrentIndex(-1);
    ShowRights();
    DS()->StateChanged();
}

void TUserForm::PageChanged(int page) {
    const bool list = page == 0;
    // A save on leaving the list switches the record buttons back on: it goes first.
    if (!list && Query()->IsEditing()) {
        TQueryActions::Save(*Query(), this);
    }
    // The record buttons, printing the list among them, belong to the list page.
    for (const char* name : {"button_add", "button_edit", "button_delete", "button_find", "button_print"}) {
        ToolButton(QLatin1String(name))->setEnabled(list && DS()->RightAdd && !Query()->IsEditing());
    }
    // Every switch to the rights page reloads the users, so users added on the list page appear
    // there.
    if (!list) {
        LoadUsers();
    } else {
        DS()->StateChanged();
    }
}

void TUserForm::LoadUsers() {
    // The previously selected user is found again by id in the new list, so a reload keeps the
    // choice when the user still exists.
    const QString before = SelectedUser();
    m_users->clear();
    const TRead<QList<Accounts::TUser>> users = Accounts::Users();
    if (!users) {
        ShowReadFailure(users.Failure(), this);
    }
    for (const Accounts::TUser& user : *users) {
        auto* item = new QListWidgetItem(user.name, m_users);
        item->setData(Qt::UserRole, user.id);
        if (item->data(Qt::UserRole).toString() == before)
            m_users->setCurrentItem(item);
    }
    // This last call makes the boxes match the final selection, also when no user is selected any
    // more.
    ShowRights();
}

void TUserForm::LoadFunctions() {
    m_functions->clear();
    const int group = SelectedGroup();
    // Group 0 means no group chosen; the list then stays empty.
    if (group > 0) {
        const TRead<QList<Accounts::TFunction>> functions = Accounts::Functions(group);
        if (!functions) {
            ShowReadFailure(functions.Failure(), this);
        }
        for (const Accounts::TFunction& function : *functions) {
            auto* item = new QListWidgetItem(function.name, m_functions);
            item->setData(Qt::UserRole, function.id);
            // The second role holds the function's offered flags, read by ShowRights as a string
            // list with one flag per box position.
            item->setData(Qt::UserRole + 1, function.offered);
        }
    }
    ShowRights();
}

int TUserForm::SelectedGroup() const {
    // No current group gives 0, the value the rights code treats as not chosen.
    return m_groups->currentIndex() < 0 ? 0 : m_groups->currentData().toInt();
}

int TUserForm::SelectedFunction() const {
    return m_functions->currentItem() ? m_functions->currentItem()->data(Qt::UserRole).toInt() : 0;
}

QString TUserForm::SelectedUser() const {
    return m_users->currentItem() ? m_users->currentItem()->data(Qt::UserRole).toString() : QString();
}

void TUserForm::ShowRights() {
    const QString user = SelectedUser();
    const int group = SelectedGroup();
    const int function = SelectedFunction();
    // Rights show only with a user, a group and a function all chosen; group and function ids must
    // be positive.
    const bool chosen = !user.isEmpty() && group > 0 && function > 0;
    m_panel->setEnabled(chosen);
    m_all->setEnabled(chosen);
    m_invert->setEnabled(chosen);
    const QStringList flags = m_functions->currentItem()
                                  ? m_functions->currentItem()->data(Qt::UserRole + 1).toStringList()
                                  : QStringList();
    for (int i = 0; i < m_boxes.size(); ++i) {
        QCheckBox* box = m_boxes[i];
        const QSignalBlocker quiet(box);
        // A box is offered when its position's flag is "是"; a missing flag counts as not offered.
        // With flags 是,是,否,否,是 the edit, browse and currency boxes are enabled and print and
        // verify are not.
        const bool offered = chosen && flags.value(i) == QStringLiteral("是");
        box->setEnabled(offered);
        // Boxes not offered are shown unchecked without asking the account code.
        const TRead<bool> granted =
            offered ? Accounts::HasRight(user, group, function, kBoxes[i].right) : TRead<bool>(false);
        if (!granted) {
            ShowReadFailure(granted.Failure(), this);
        }
        box->setChecked(*granted);
    }
}

void TUserForm::RightToggled(int index, bool checked) {
    const QString user = SelectedUser();
    const int group = SelectedGroup();
    const int function = SelectedFunction();
    if (user.isEmpty() || group <= 0 || function <= 0) {
        // The message names the first missing choice: user, then group, then function.
        Information(user.isEmpty() ? QStringLiteral("用户编号为空")
                    : group <= 0   ? QStringLiteral("程序组编号为空")
                                   : QStringLiteral("程序编号为空"),
                    this);
        return;
    }
    // A failed write only shows the message; the box stays as the user left it.
    const auto write = [&](int box, bool on) {
        const TQueryResult written = Accounts::SetRight(user, group, function, kBoxes[box].right, on);
        if (!written) {
            Information(written.Message, this);
        }
    };
    const int browse = 1;
    // Editing, printing and checking need the window open: browsing goes with them.
    if (index == browse && !checked) {
        // Unchecking browse while edit, print or verify is on is refused: the box is checked again
        // and browsing is written as granted instead.
        for (int other : {0, 2, 3}) {
            if (m_boxes[other]->isChecked()) {
                const QSignalBlocker quiet(m_boxes[browse]);
                m_boxes[browse]->setChecked(true);
                write(browse, true);
                return;
            }
        }
    }
    write(index, checked);
    // Checking edit, print or verify also grants browsing when its box is offered and still clear;
    // the currency box, position 4, does not.
    if (checked && index != browse && index != 4 && m_boxes[browse]->isEnabled() &&
        !m_boxes[browse]->isChecked()) {
        const QSignalBlocker quiet(m_boxes[browse]);
        m_boxes[browse]->setChecked(true);
        write(browse, true);
    }
}

void TUserForm::CheckAll(bool invert) {
    // Browsing last, so that the boxes that need it have been set.
    for (int i : {0, 2, 3, 4, 1}) {
        QCheckBox* box = m_boxes[i];
        if (!box->isEnabled())
            continue;
        // With only edit and browse on and the others not offered, 反选 clears edit first, so
        // clearing browse afterwards is not held back by it.
        const bool wanted = invert ? !box->isChecked() : true;
        if (wanted != box->isChecked()) {
            box->setChecked(wanted);
            // setChecked does not emit clicked, so the right is written by calling the handler
            // directly.
            RightToggled(i, wanted);
        }
    }
}

void TUserForm::Add() {
    // The initial password is renewed on the query before the base class starts the new row.
    Accounts::RenewInitialPassword(*Query());
    TQDDForm::Add();
}

void TUserForm::EditRow() {
    TQDDForm::EditRow();
    // A user's id stays as it was once the user exists.
    m_id->setReadOnly(Query()->State() == TDataSetState::Edit);
}

void TUserForm::CancelRow() {
    TQDDForm::CancelRow();
    // After a cancel the id edit is read-only again.
    m_id->setReadOnly(true);
}

void TUserForm::SaveRow() {
    TQDQuery* list = Query();
    if (!list->IsEditing()) {
        return;
    }
    // The focused edit's text is stored into its field first, so the checks below see what was
    // just typed.
    if (auto* aware = dynamic_cast<TQDDataAware*>(focusWidget())) {
        aware->StoreToField();
    }
    const bool adding = list->State() == TDataSetState::Insert;
    // Id and name are trimmed, the id also upper-cased, before the empty checks, so a name of only
    // spaces is refused.
    list->SetValue(QStringLiteral("USE_ID"), list->Text(QStringLiteral("USE_ID")).trimmed().toUpper());
    list->SetValue(QStringLiteral("USE_NAME"), list->Text(QStringLiteral("USE_NAME")).trimmed());
    // Whatever the status holds, the administrator stays able to sign on:
    // anything but "有效" would lock the only way into user management.
    const QString status = list->Text(QStringLiteral("STOP_RIGHT"));
    if (list->Text(QStringLiteral("SYS_USER")) == QStringLiteral("是") && status != QStringLiteral("有效")) {
        Information(QStringLiteral("该用户是系统管理员,不能被停用"), this);
        list->SetValue(QStringLiteral("STOP_RIGHT"), QStringLiteral("有效"));
    } else if (status != QStringLiteral("有效") && status != QStringLiteral("停用")) {
        // An older value outside the list already kept the user out; it is
        // stored as what it meant.
        list->SetValue(QStringLiteral("STOP_RIGHT"), QStringLiteral("停用"));
    }
    if (list->Text(QStringLiteral("USE_ID")).isEmpty()) {
        Information(QStringLiteral("用户编号必须有一个值"), this);
        m_id->setFocus();
        return;
    }
    if (list->Text(QStringLiteral("USE_NAME")).isEmpty()) {
        Information(QStringLiteral("用户姓名必须有一个值"), this);
        m_name->setFocus();
        return;
    }
    TQDDForm::SaveRow();
    // Only when the base save leaves editing is the id locked and, for a new user, the initial
    // password shown.
    if (!list->IsEditing()) {
        m_id->setReadOnly(true);
        if (adding) {
            Information(QStringLiteral("新用户的口令是: 481 "), this);
        }
    }
}

void TUserForm::DeleteRow() {
    TQDQuery* list = Query();
    // Nothing happens without an open, non-empty list or while a row is being edited.
    if (!list->Active() || list->IsEmpty() || list->IsEditing()) {
        return;
    }
    if (list->Text(QStringLiteral("SYS_USER")) == QStringLiteral("是")) {
        Information(QStringLiteral("该用户是系统管理员，不能被删除"), this);
        return;
    }
    // Asked first; the user and the user's rights then go together.
    if (!Question(TQDQuery::DeleteQuestion(), this)) {
        return;
    }
    const TQueryResult deleted = Accounts::DeleteUser(*list);
    if (!deleted) {
        Present(*list, deleted, this);
    }
}

void TUserForm::Find() {
    TFindFormDialog find(this);
    find.Form()->Caption = QStringLiteral("用户");
    find.Form()->SetAllDataVisible(true);
    find.SetDescriptors(Query()->FieldsData);
    if (!find.Execute()) {
        return;
    }
    // Choosing all data passes an empty condition, so every user is listed again; the grid's
    // columns are set up again after the new run.
    RunCounted(*Query(), Accounts::UsersStatement(find.AllData() ? QString() : find.Condition()));
    m_grid->ApplyDescriptors(Query()->FieldsData);
}

void TUserForm::Print() {
    TQueryDataSet users(*Query());
    TReportRunTime runtime;
    TReportRunTime::TResult formed;
    {
        const TWaitCursor waiting;
        // The list report is formed under the wait cursor; a failure message ends the print before
        // any preview.
        formed = TListReport::Form(runtime, QStringLiteral("用户列表"),
                                   {{QStringLiteral("USE_ID"), QStringLiteral("用户编号"), 90},
                                    {QStringLiteral("USE_NAME"), QStringLiteral("用户姓名"), 130},
                                    {QStringLiteral("STOP_RIGHT"), QStringLiteral("用户状态"), 90},
                                    {QStringLiteral("NOTE"), QStringLiteral("备注"), 230},
                                    {TAuditStamps::CreatedColumn(), QStringLiteral("建档日期"), 0}},
                                   users, QDGlobal::CurrentCompanyName);
    }
    if (!formed.ok) {
        Information(formed.message, this);
        return;
    }
    TPrevForm preview(runtime.Pages(), runtime.Paper(), this);
    preview.Title = QStringLiteral("用户列表");
    // The preview also offers exporting the same five columns from the query.
    preview.OfferExport(QStringLiteral("用户列表"), Query(),
                        {{QStringLiteral("USE_ID"), QStringLiteral("用户编号")},
                         {QStringLiteral("USE_NAME"), QStringLiteral("用户姓名")},
                         {QStringLiteral("STOP_RIGHT"), QStringLiteral("用户状态")},
                         {QStringLiteral("NOTE"), QStringLiteral("备注")},
                         {TAuditStamps::CreatedColumn(), QStringLiteral("建档日期")}},
                        false);
    TModalSeam::Exec(preview);
}
