/*
 * Builds the numbering settings dialog at a fixed size, fills it from the stored parameters each
 * time it is shown, and writes every choice back when 确定 is pressed. showEvent runs Load, which
 * reads each flag and the category numbering scope; at the first read that fails it reports the
 * failure and the dialog closes itself as rejected. SaveAndClose turns each box into a 是 or 否 flag
 * and stores the index of the checked mode. Both Load and SaveAndClose also set
 * QDGlobal::CategoryNumbering, so other code sees the scope without reading it again.
 */
#include "catalogue/SetAutoIDForm.h"

#include <cmath>

#include <QCheckBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QPushButton>
#include <QRadioButton>

#include "data/Parameters.h"
#include "data/QDFun.h"
#include "data/QDGlobal.h"

TSetAutoIDForm::TSetAutoIDForm(QWidget* parent)
    : QDialog(parent, Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint)
    , m_archive(new QCheckBox(QStringLiteral("系统自动填写档案编号"), this))
    , m_detail(new QCheckBox(QStringLiteral("系统自动填写档案明细编号"), this))
    , m_lend(new QCheckBox(QStringLiteral("系统自动填写档案借阅编号"), this))
    , m_backup(new QCheckBox(QStringLiteral("系统自动备份数据"), this))
    , m_overdue(new QCheckBox(QStringLiteral("启动借阅档案过期未还提醒"), this))
    , m_ok(new QPushButton(QStringLiteral("确定"), this)) {
    setWindowTitle(QStringLiteral("编号方式设置窗口"));
    setObjectName(QStringLiteral("SetAutoIDForm"));
    setFixedSize(604, 230);
    auto* group = new QGroupBox(QStringLiteral("档案编号方式及重复检查设置"), this);
    group->setObjectName(QStringLiteral("RadioGroup1"));
    auto* modes = new QGridLayout(group);
    const QString captions[4] = {QStringLiteral("统一档案编号"), QStringLiteral("按一级档案类别编号"),
                                 QStringLiteral("按档案类别编号"), QStringLiteral("不检查重复编号")};
    // The index i is the value stored for the mode. i / 2 and i % 2 lay the buttons out two per
    // row: mode 1 goes to row 0, column 1, and mode 2 to row 1, column 0.
    for (int i = 0; i < 4; ++i) {
        m_modes[i] = new QRadioButton(captions[i], group);
        m_modes[i]->setObjectName(QStringLiteral("Mode%1").arg(i));
        modes->addWidget(m_modes[i], i / 2, i % 2);
    }
    const int left = 20, column = 300;
    m_archive->setGeometry(left, 14, 270, 24);
    m_detail->setGeometry(left, 42, 270, 24);
    m_lend->setGeometry(left, 70, 270, 24);
    m_backup->setGeometry(column, 14, 270, 24);
    m_overdue->setGeometry(column, 42, 270, 24);
    // The group is 604 - 40 = 564 wide, so it keeps a 20-pixel margin on each side of the fixed
    // 604-pixel width.
    group->setGeometry(left, 100, 604 - 2 * left, 76);
    // (604 - 90) / 2 = 257 centres the 90-wide button.
    m_ok->setGeometry((604 - 90) / 2, 188, 90, 28);
    m_ok->setDefault(true);
    connect(m_ok, &QPushButton::clicked, this, &TSetAutoIDForm::SaveAndClose);
}

void TSetAutoIDForm::showEvent(QShowEvent* event) {
    // Load runs before the base show, so the controls already hold the stored values when they
    // appear.
    const bool loaded = Load();
    QDialog::showEvent(event);
    // Settings that cannot be read are not offered, so none is saved over blindly.
    if (!loaded) {
        // done() is queued so the dialog finishes showing before it ends. done() does not go
        // through the empty reject() override, so the dialog still closes.
        QMetaObject::invokeMethod(
            this, [this] { done(QDialog::Rejected); }, Qt::QueuedConnection);
    }
}

bool TSetAutoIDForm::Load() {
    // The caption is rebuilt on each show from QDGlobal::DetailTitle, so a title renamed since the
    // last show appears here.
    m_detail->setText(QStringLiteral("系统自动填写") + QDGlobal::DetailTitle + QStringLiteral("编号"));
    const std::pair<QCheckBox*, QString> boxes[] = {{m_archive, ArchiveNumbering},
                                                    {m_detail, DetailNumbering},
                                                    {m_lend, LendNumbering},
                                                    {m_overdue, OverdueReminder},
                                                    {m_backup, NoAutomaticBackup}};
    // The reads go in the order listed. The first failure ends Load, and boxes after it keep
    // whatever state they had.
    for (const auto& [box, name] : boxes) {
        const TRead<QString> value = ReadParameter(name);
        if (!value) {
            ShowReadFailure(value.Failure(), this);
            return false;
        }
        // Automatic backup is stored as its opposite.
        box->setChecked((*value == QStringLiteral("是")) != (box == m_backup));
    }
    const TRead<QString> scope = ReadParameter(CategoryNumberingName);
    if (!scope) {
        ShowReadFailure(scope.Failure(), this);
        return false;
    }
    // The stored text is parsed and rounded before it is mapped; for example "2" gives 2 and "2.0"
    // also gives 2.
    QDGlobal::CategoryNumbering = NumberingScopeOf(static_cast<int>(std::lround(ParseNumber(*scope))));
    // The radio button whose index equals the scope's integer value is checked.
    m_modes[static_cast<int>(QDGlobal::CategoryNumbering)]->setChecked(true);
    return true;
}

TNumberingScope TSetAutoIDForm::StoredNumberingScope() {
    // A setting that cannot be read is the first scope, as one never set.
    return NumberingScopeOf(
        static_cast<int>(std::lround(ParseNumber(ParameterValue(CategoryNumberingName)))));
}

void TSetAutoIDForm::SaveAndClose() {
    auto flag = [](bool on) { return on ? QStringLiteral("是") : QStringLiteral("否"); };
    // Buttons under one parent are auto-exclusive, so at most one is checked; if none is checked,
    // mode 0 is saved.
    int mode = 0;
    for (int i = 0; i < 4; ++i) {
        if (m_modes[i]->isChecked())
            mode = i;
    }
    // Each write reports its own failure; the dialog closes all the same.
    SetParameter(ArchiveNumbering, flag(m_archive->isChecked()));
    SetParameter(DetailNumbering, flag(m_detail->isChecked()));
    SetParameter(LendNumbering, flag(m_lend->isChecked()));
    SetParameter(OverdueReminder, flag(m_overdue->isChecked()));
    // Inverted because the parameter records that backup is off.
    SetParameter(NoAutomaticBackup, flag(!m_backup->isChecked()));
    SetParameter(CategoryNumberingName, QString::number(mode));
    // The global takes the new mode even if the write above failed.
    QDGlobal::CategoryNumbering = NumberingScopeOf(mode);
    accept();
}
