/*
 * Builds a dialog that shows a record's history entries as a tree and lets the user pick one to
 * restore. The constructor adds one top-level row per entry, in list order, so a top-level row's
 * index is also its index in m_entries. An entry with exactly one change shows it on its own row;
 * an entry with several changes gets one child row per change. Restore turns the selected index
 * into a column→value map with THistoryLog::VersionAfter and keeps it in m_chosen. Show reads the
 * entries, runs the dialog through TModalSeam, and copies m_chosen out only when the dialog was
 * accepted.
 */
#include "framework/HistoryForm.h"

#include <QHBoxLayout>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QPushButton>
#include <QTreeWidget>
#include <QVBoxLayout>

#include "data/MessageBoxes.h"
#include "data/engine/History.h"
#include "framework/ModalSeam.h"

namespace {

// An invalid QVariant, meaning no value at all, is shown as "(空)". Any valid value is shown by its
// string form, even an empty one.
QString Shown(const QVariant& value) {
    return value.isValid() ? value.toString() : QStringLiteral("(空)");
}

}  // namespace

THistoryForm::THistoryForm(const QString& caption, QList<THistoryEntry> entries,
                           std::function<QString(const QString&)> label, bool mayRestore, QWidget* parent)
    : QDialog(parent, Qt::Dialog | Qt::WindowSystemMenuHint | Qt::WindowTitleHint | Qt::WindowCloseButtonHint)
    , m_entries(std::move(entries))
    , m_caption(new QLabel(caption, this))
    , m_tree(new QTreeWidget(this))
    , m_restore(new QPushButton(QStringLiteral("恢复此版本"), this))
    , m_close(new QPushButton(QStringLiteral("关闭[F12]"), this)) {
    setObjectName(QStringLiteral("HistoryForm"));
    setWindowTitle(QStringLiteral("历史记录"));
    resize(900, 560);
    m_caption->setObjectName(QStringLiteral("RecordLabel"));
    m_tree->setObjectName(QStringLiteral("HistoryTree"));
    m_tree->setAccessibleName(QStringLiteral("历史记录"));
    m_tree->setHeaderLabels({QStringLiteral("时间"), QStringLiteral("操作"), QStringLiteral("用户"),
                             QStringLiteral("工作站"), QStringLiteral("字段"), QStringLiteral("原值"),
                             QStringLiteral("新值")});
    m_tree->setRootIsDecorated(true);
    m_tree->setAlternatingRowColors(true);
    for (const THistoryEntry& entry : m_entries) {
        auto* item = new QTreeWidgetItem(m_tree);
        item->setText(0, entry.Time);
        // Batch > 0 adds "(批量)" after the operation name. Zero or a negative number adds nothing.
        item->setText(1, THistoryLog::OperationName(entry.Operation) +
                             (entry.Batch > 0 ? QStringLiteral("(批量)") : QString()));
        // When the entry has no user name, the user id is shown instead.
        item->setText(2, entry.UserName.isEmpty() ? entry.UserId : entry.UserName);
        item->setText(3, entry.Workstation);
        // A single change is folded into the entry's own row, so that entry has no children. An
        // entry with no changes gets neither field columns nor child rows, because the loop below
        // adds nothing.
        if (entry.Changes.size() == 1) {
            const THistoryChange& change = entry.Changes.first();
            item->setText(4, label(change.Field));
            item->setText(5, Shown(change.Old));
            item->setText(6, Shown(change.New));
            continue;
        }
        for (const THistoryChange& change : entry.Changes) {
            auto* row = new QTreeWidgetItem(item);
            row->setText(4, label(change.Field));
            row->setText(5, Shown(change.Old));
            row->setText(6, Shown(change.New));
        }
    }
    // Expanding every entry shows all multi-change entries' child rows without a click.
    m_tree->expandAll();
    m_tree->header()->setStretchLastSection(true);
    // Only columns 0–5 are sized to their contents; the last column (新值) stretches instead, as set
    // just above.
    for (int column = 0; column < 6; ++column) {
        m_tree->resizeColumnToContents(column);
    }
    // Making the first entry current lets 恢复此版本 work without a click. With no entries, nothing is
    // current and Restore says so.
    if (m_tree->topLevelItemCount() > 0) {
        m_tree->setCurrentItem(m_tree->topLevelItem(0));
    }
    m_restore->setObjectName(QStringLiteral("button_restore"));
    m_restore->setVisible(mayRestore);
    m_close->setObjectName(QStringLiteral("button_close"));
    connect(m_restore, &QPushButton::clicked, this, &THistoryForm::Restore);
    connect(m_close, &QPushButton::clicked, this, &QDialog::reject);

    auto* buttons = new QHBoxLayout;
    buttons->addStretch(1);
    buttons->addWidget(m_restore);
    buttons->addWidget(m_close);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(m_caption);
    layout->addWidget(m_tree, 1);
    layout->addLayout(buttons);
}

// Climbs from a child change row to its top-level entry. For example, a change row under the third
// entry gives 2. Returns -1 when no item is current.
qsizetype THistoryForm::SelectedEntry() const {
    QTreeWidgetItem* item = m_tree->currentItem();
    if (!item) {
        return -1;
    }
    while (item->parent()) {
        item = item->parent();
    }
    return m_tree->indexOfTopLevelItem(item);
}

void THistoryForm::Restore() {
    const qsizetype index = SelectedEntry();
    if (index < 0) {
        Information(QStringLiteral("请先选择要恢复的版本"), this);
        return;
    }
    // The index is valid because each top-level item was created for exactly one entry, in order.
    const THistoryEntry& entry = m_entries[index];
    if (entry.Operation == QLatin1String(THistory::Deleted)) {
        Information(QStringLiteral("选择的是删除记录的那一次修改，没有可以恢复的内容"), this);
        return;
    }
    // An empty map is reported as the record already being this version. The dialog then stays
    // open and m_chosen stays empty.
    m_chosen = THistoryLog::VersionAfter(m_entries, index);
    if (m_chosen.isEmpty()) {
        Information(QStringLiteral("记录现在的内容就是这个版本，不需要恢复"), this);
        return;
    }
    accept();
}

// F12 closes the dialog the same way the 关闭[F12] button does.
void THistoryForm::keyPressEvent(QKeyEvent* event) {
    if (event->key() == Qt::Key_F12) {
        reject();
        return;
    }
    QDialog::keyPressEvent(event);
}

// If reading fails, the failure is shown and false is returned. `chosen` is written only after
// acceptance, so it must be non-null only on that path.
bool THistoryForm::Show(const QString& table, const QString& key, const QString& caption,
                        const std::function<QString(const QString&)>& label, bool mayRestore, QWidget* owner,
                        QMap<QString, QVariant>* chosen) {
    const TRead<QList<THistoryEntry>> entries = THistoryLog::ForRecord(table, key);
    if (!entries) {
        ShowReadFailure(entries.Failure(), owner);
        return false;
    }
    THistoryForm form(caption, *entries, label, mayRestore, owner);
    if (TModalSeam::Exec(form) != QDialog::Accepted) {
        return false;
    }
    *chosen = form.Chosen();
    return true;
}
