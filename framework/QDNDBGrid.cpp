/*
 * Shows a query's rows as a read-only table with row selection, keeps the view's current row and
 * the query's current record in step, lays out columns from field descriptors and a stored
 * per-user layout, and paints a footer row of sums, counts or fixed texts. SetDataSource leads to
 * Rebind, which builds a model on the query and wires its signals; each RowsReset runs
 * ApplyDescriptors, which orders, hides and sizes the columns, then switches on tracking and calls
 * RefreshFooters. The m_moving flag stops the two-way row sync from calling itself back. The
 * footer takes the bottom viewport margin that updateGeometries reserves, and the destructor saves
 * the tracked layout.
 */
#include "framework/QDNDBGrid.h"

#include <QContextMenuEvent>
#include <QFontMetrics>
#include <QHeaderView>
#include <QPainter>
#include <QRegularExpression>
#include <QScrollBar>
#include <QStyle>
#include <QStyledItemDelegate>

#include "data/QDGlobal.h"
#include "data/dataset/FieldValues.h"
#include "framework/FocusColors.h"
#include "framework/QDDataSource.h"
#include "framework/QDQueryModel.h"
#include "framework/UiHelpers.h"

namespace {
// A text colour the window gives a row (an overdue lending) stays on the
// selected row, over the highlight, instead of the highlight's own text colour.
class TCellColorDelegate : public QStyledItemDelegate {
public:
    using QStyledItemDelegate::QStyledItemDelegate;

protected:
    // Reads the row's ForegroundRole brush and installs it as the highlighted-text colour for both
    // active and inactive palettes; a row without that role leaves the palette as the base class
    // set it.
    void initStyleOption(QStyleOptionViewItem* option, const QModelIndex& index) const override {
        QStyledItemDelegate::initStyleOption(option, index);
        const QVariant text = index.data(Qt::ForegroundRole);
        if (text.canConvert<QBrush>()) {
            const QBrush brush = qvariant_cast<QBrush>(text);
            option->palette.setBrush(QPalette::Active, QPalette::HighlightedText, brush);
            option->palette.setBrush(QPalette::Inactive, QPalette::HighlightedText, brush);
        }
    }
};

// The footer row under the columns.
class TFooter : public QWidget {
public:
    // A child of the grid with no layout of its own; PlaceFooter positions it each time the grid's
    // geometry changes.
    explicit TFooter(TQDNDBGrid* grid) : QWidget(grid), m_grid(grid) {
        setObjectName(QStringLiteral("Footer"));
    }

protected:
    // Each unhidden column whose field (read from the header's UserRole data) has a footer text
    // gets that text drawn in a cell inset by 2 pixels on each side, right or left aligned per
    // IsFooterRight.
    void paintEvent(QPaintEvent*) override {
        QPainter painter(this);
        painter.fillRect(rect(), palette().button());
        painter.setPen(palette().color(QPalette::Mid));
        painter.drawLine(0, 0, width(), 0);
        painter.setPen(palette().color(QPalette::ButtonText));
        QAbstractItemModel* model = m_grid->model();
        if (!model)
            return;
        auto* header = m_grid->horizontalHeader();
        // Section positions are viewport-relative while the footer starts at the grid's left edge,
        // so the vertical header's width is added: with a 30-pixel header, a section at 100 of
        // size 80 draws in x 132, width 76.
        const int offset = m_grid->verticalHeader()->isVisible() ? m_grid->verticalHeader()->width() : 0;
        for (int column = 0; column < model->columnCount(); ++column) {
            if (m_grid->isColumnHidden(column))
                continue;
            const QString field = model->headerData(column, Qt::Horizontal, Qt::UserRole).toString();
            const QString text = m_grid->FooterText(field);
            if (text.isEmpty())
                continue;
            const QRect cell(offset + header->sectionViewportPosition(column) + 2, 0,
                             header->sectionSize(column) - 4, height());
            const bool right = m_grid->IsFooterRight(field);
            painter.drawText(cell, Qt::AlignVCenter | (right ? Qt::AlignRight : Qt::AlignLeft), text);
        }
    }

private:
    TQDNDBGrid* m_grid;
};
}  // namespace

TQDNDBGrid::TQDNDBGrid(QWidget* parent)
    : QTableView(parent), m_footer(new TFooter(this)), m_colors(new TFocusColors(this)) {
    // Stays hidden until RefreshFooters finds a descriptor with a footer.
    m_footer->hide();
    // The grid keeps the window's colour until it is entered.
    m_colors->SetColors(palette().color(QPalette::Base), ColorFromWindows(QDGlobal::FocusColor));
    // A resized column records its width and repaints the footer so the texts follow the column
    // edges.
    connect(horizontalHeader(), &QHeaderView::sectionResized, this, [this] {
        TrackColumns();
        m_footer->update();
    });
    connect(horizontalHeader(), &QHeaderView::sectionMoved, this, [this] { TrackColumns(); });
    setItemDelegate(new TCellColorDelegate(this));
    setSelectionBehavior(QAbstractItemView::SelectRows);
    setSelectionMode(QAbstractItemView::SingleSelection);
    setEditTriggers(QAbstractItemView::NoEditTriggers);
    verticalHeader()->setDefaultSectionSize(fontMetrics().height() + 6);
    horizontalHeader()->setHighlightSections(false);
    // A column narrowed to nothing is how a user hides it.
    horizontalHeader()->setMinimumSectionSize(0);
}

// Persists whatever column widths and positions the user left.
TQDNDBGrid::~TQDNDBGrid() {
    SaveLayout();
}

void TQDNDBGrid::SetLayout(const QString& table, const QString& formName, const QString& userId,
                           bool ordered) {
    m_layout.Table = table;
    m_layout.FormName = formName;
    m_layout.UserId = userId;
    m_layout.Ordered = ordered;
    // GridName is taken from objectName now and taken again in ApplyDescriptors, so a name set
    // later still reaches the layout.
    m_layout.GridName = objectName();
}

void TQDNDBGrid::SaveLayout() {
    // The latest widths are collected only while tracking; Save runs either way, and tracking
    // stops so later header changes are not recorded.
    if (m_tracking) {
        TrackColumns();
    }
    m_layout.Save();
    m_tracking = false;
}

void TQDNDBGrid::TrackColumns() {
    TQDQuery* query = m_source ? m_source->DataSet() : nullptr;
    // Does nothing before ApplyDescriptors has finished, which keeps the program's own column
    // moves out of the layout.
    if (!query || !query->Active() || !m_tracking) {
        return;
    }
    for (int column = 0; column < query->FieldCount(); ++column) {
        // A hidden column enters the layout only if it already has a stored entry, for instance
        // one the user narrowed to nothing.
        if (isColumnHidden(column) && !m_layout.Find(query->Field(column).name))
            continue;
        m_layout.Track(query->Field(column).name, columnWidth(column),
                       horizontalHeader()->visualIndex(column));
    }
}

int TQDNDBGrid::FooterHeight() const {
    // Zero when hidden, so updateGeometries gives the rows back the bottom margin.
    return m_footer->isHidden() ? 0 : m_footer->height();
}

// Rebuilds both maps keyed by upper-case field name; with null totals, sum and count texts stay
// empty while fixed texts are still set.
void TQDNDBGrid::ShowFooterTexts(const TQDQuery::TAggregate* totals) {
    m_footerTexts.clear();
    m_footerRight.clear();
    for (const TFieldsData& descriptor : m_descriptors) {
        QString text;
        if (descriptor.FooterKind == QLatin1String("@Sum")) {
            const QString column =
                descriptor.FooterField.isEmpty() ? descriptor.FieldName : descriptor.FooterField;
            // The sum is looked up under FooterField when given, otherwise under the column's own
            // name.
            text = totals ? TFieldValues::NumberText(totals->sums.value(column)) : QString();
        } else if (descriptor.FooterKind == QLatin1String("@Count")) {
            text = totals ? QString::number(totals->count) : QString();
            // A format with '#' has each run of #, 0, comma or dot replaced by the count ("Total:
            // #" with 12 gives "Total: 12"); without '#' the count is appended ("Rows " gives
            // "Rows 12").
            if (totals && !descriptor.FooterFormat.isEmpty())
                text = descriptor.FooterFormat.contains(QLatin1Char('#'))
                           ? QString(descriptor.FooterFormat)
                                 .replace(QRegularExpression(QStringLiteral("[#0,.]+")), text)
                           : descriptor.FooterFormat + text;
        } else if (!descriptor.FooterKind.isEmpty()) {
            text = descriptor.FooterKind;
        }
        // Empty texts are left out, so the footer skips that column.
        if (!text.isEmpty())
            m_footerTexts.insert(descriptor.FieldName.toUpper(), text);
        // Sums and counts stand right, as do fixed texts under number columns.
        if (descriptor.FooterKind.startsWith(QLatin1Char('@')) || descriptor.Kind == TValueKind::Number)
            m_footerRight.insert(descriptor.FieldName.toUpper());
    }
}

QString TQDNDBGrid::FooterText(const QString& field) const {
    // Upper-casing on both sides makes the field lookup case-insensitive.
    return m_footerTexts.value(field.toUpper());
}

bool TQDNDBGrid::IsFooterRight(const QString& field) const {
    return m_footerRight.contains(field.toUpper());
}

void TQDNDBGrid::RefreshFooters() {
    TQDQuery* query = m_source ? m_source->DataSet() : nullptr;
    m_footerTexts.clear();
    m_footerRight.clear();
    QStringList sums;
    bool any = false;
    // Gathers the columns to be summed and notes whether any descriptor asks for a footer at all.
    for (const TFieldsData& descriptor : m_descriptors) {
        if (descriptor.FooterKind.isEmpty())
            continue;
        any = true;
        if (descriptor.FooterKind == QLatin1String("@Sum")) {
            sums.append(descriptor.FooterField.isEmpty() ? descriptor.FieldName : descriptor.FooterField);
        }
    }
    // No footer kinds or no open query: the footer hides and updateGeometries removes its margin.
    if (!any || !query || !query->Active()) {
        m_footer->hide();
        updateGeometries();
        return;
    }
    // Fixed texts show at once; counts and sums fill in when the list has
    // added them up, and the list stays usable meanwhile.
    ShowFooterTexts(nullptr);
    // The totals may arrive after the grid is gone; the QPointer turns the call into nothing then.
    query->AggregateLater(sums, [grid = QPointer<TQDNDBGrid>(this)](const TQDQuery::TAggregate& totals) {
        if (grid) {
            grid->ShowFooterTexts(&totals);
            grid->m_footer->update();
        }
    });
    const int height = fontMetrics().height() + 8;
    m_footer->setFixedHeight(height);
    m_footer->show();
    // Runs after show so FooterHeight is no longer zero and the margin is reserved.
    updateGeometries();
    m_footer->update();
}

void TQDNDBGrid::PlaceFooter() {
    const QRect area = viewport()->geometry();
    // QRect::bottom is top plus height minus one, hence the +1 to start just below the rows.
    m_footer->setGeometry(0, area.bottom() + 1, width(), m_footer->height());
}

void TQDNDBGrid::updateGeometries() {
    // The table sets the margins for its headers; the footer row takes the
    // bottom one, between the rows and the horizontal scroll bar.
    QTableView::updateGeometries();
    const QMargins margins = viewportMargins();
    if (margins.bottom() != FooterHeight()) {
        setViewportMargins(margins.left(), margins.top(), margins.right(), FooterHeight());
    }
    PlaceFooter();
}

void TQDNDBGrid::resizeEvent(QResizeEvent* event) {
    QTableView::resizeEvent(event);
    // A size change moves the viewport, so the footer is placed again.
    PlaceFooter();
}

void TQDNDBGrid::contextMenuEvent(QContextMenuEvent* event) {
    // A right click offers the default layout back.
    if (m_layout.HasIdentity()) {
        // No menu is shown: the layout goes back to its default when it has an identity, and the
        // event is accepted either way so it goes no further.
        m_layout.RestoreDefault();
    }
    event->accept();
}

void TQDNDBGrid::SetDataSource(TQDDataSource* source) {
    m_source = source;
    connect(source, &TQDDataSource::DataChanged, this, &TQDNDBGrid::Rebind);
    // Binds at once, then again whenever the source reports a changed data set.
    Rebind();
}

void TQDNDBGrid::Rebind() {
    TQDQuery* query = m_source ? m_source->DataSet() : nullptr;
    // The old model is deleted before the new one is made; with no query the view is left without
    // a model.
    delete m_model;
    m_model = nullptr;
    if (!query) {
        setModel(nullptr);
        return;
    }
    m_model = new TQDQueryModel(query, this);
    // Hands the window the field name rather than the column number, and only when a handler is
    // set.
    m_model->CellColors = [this](int row, int column, QColor& background, QColor& text) {
        if (OnApplyCellAttr && m_model && m_model->Query())
            OnApplyCellAttr(row, m_model->Query()->Field(column).name, background, text);
    };
    setModel(m_model);
    connect(query, &TQDQuery::CurrentChanged, this, &TQDNDBGrid::FollowCurrent);
    // A window may colour the current row apart (lendings): the row left and
    // the row reached are drawn again even where the selection did not change.
    connect(query, &TQDQuery::CurrentChanged, viewport(), qOverload<>(&QWidget::update));
    // Reopened rows may bring other fields, so the descriptors are laid out again.
    connect(query, &TQDQuery::RowsReset, this, [this] { ApplyDescriptors(m_descriptors); });
    // Rows read again because another workstation wrote leave the user
    // looking at the same part of the list.
    connect(m_model, &QAbstractItemModel::modelAboutToBeReset, this, [this] {
        // Scroll positions are kept only for rereads; RowsReread restores them after
        // updateGeometries so the scroll ranges already fit the new rows.
        if (m_model->IsRereading()) {
            m_keptScroll = {horizontalScrollBar()->value(), verticalScrollBar()->value()};
        }
    });
    connect(query, &TQDQuery::RowsReread, this, [this] {
        updateGeometries();
        horizontalScrollBar()->setValue(m_keptScroll.x());
        verticalScrollBar()->setValue(m_keptScroll.y());
    });
    connect(selectionModel(), &QItemSelectionModel::currentRowChanged, this,
            [this, query](const QModelIndex& current) {
                // View to query: a row the user picks moves the record; if the query refuses, the
                // view is put back on the query's record. m_moving keeps the query's
                // CurrentChanged from driving FollowCurrent meanwhile.
                if (!m_moving && current.isValid() && current.row() != query->RecNo()) {
                    m_moving = true;
                    if (!query->MoveTo(current.row())) {
                        FollowCurrent(query->RecNo());
                    }
                    m_moving = false;
                }
            });
}

void TQDNDBGrid::FollowCurrent(int row) {
    // Query to view; ignored while the view itself is moving the query, or for a negative row.
    if (!m_model || m_moving || row < 0) {
        return;
    }
    // The model is asked to make the row available before an index into it is built.
    m_model->EnsureRow(row);
    m_moving = true;
    // Keeps the user's column; with no current index the column is -1 and 0 is used.
    const QModelIndex index = m_model->index(row, std::max(0, currentIndex().column()));
    setCurrentIndex(index);
    scrollTo(index);
    m_moving = false;
}

void TQDNDBGrid::ApplyDescriptors(const TFieldsDataArray& descriptors) {
    // Descriptors are stored even when the query is closed, so a later RowsReset can apply them.
    m_descriptors = descriptors;
    TQDQuery* query = m_source ? m_source->DataSet() : nullptr;
    if (!query || !query->Active() || !m_model) {
        return;
    }
    m_layout.GridName = objectName();
    QStringList order;
    // The stored layout is read only when it has an identity and is not tracking yet, and counts
    // as found only if reading left it tracking.
    const bool saved =
        m_layout.HasIdentity() && !m_layout.IsTracking() && m_layout.Read(true) && m_layout.IsTracking();
    if (saved || m_layout.IsTracking()) {
        order = m_layout.ApplyToDescriptors(m_descriptors);
    }
    // Off while columns are moved and sized below, so the header signals record nothing.
    m_tracking = false;
    // Without a stored order the columns stand as the descriptors list them.
    if (!m_layout.Ordered || order.isEmpty()) {
        order.clear();
        for (const TFieldsData& data : m_descriptors)
            order.append(data.FieldName);
    }
    int placed = 0;
    // Each named field goes to the next visual slot; unknown names use no slot. With fields A(0),
    // B(1) and order B, A: B moves from slot 1 to 0, then A, now at slot 1, stays at 1.
    for (const QString& name : order) {
        const int column = query->FieldIndex(name);
        if (column < 0)
            continue;
        horizontalHeader()->moveSection(horizontalHeader()->visualIndex(column),
                                        std::min(placed++, query->FieldCount() - 1));
    }
    for (int column = 0; column < query->FieldCount(); ++column) {
        const TQDField& field = query->Field(column);
        const TFieldsData* descriptor = nullptr;
        for (const TFieldsData& data : m_descriptors) {
            // No break, so when several descriptors match, the last one wins.
            if (data.FieldName.compare(field.name, Qt::CaseInsensitive) == 0)
                descriptor = &data;
        }
        // Columns without a descriptor are not the window's business to show.
        bool shown = descriptor && descriptor->Visible && descriptor->DisplayWidth != -1 &&
                     descriptor->DisplayWidth != -2;
        int width = 0;
        if (shown) {
            // Descriptor width first, then the field's own, else twice the label length with at
            // least 6: a 4-character label gives 8.
            const int characters = descriptor->DisplayWidth > 0 ? descriptor->DisplayWidth
                                   : field.displayWidth > 0
                                       ? field.displayWidth
                                       : std::max(6, static_cast<int>(field.displayLabel.size()) * 2);
            // A zero DisplayWidth with a stored entry gives width 0 instead of a fitted one.
            width = descriptor->DisplayWidth == 0 && m_layout.Find(field.name)
                        ? 0
                        : FittingWidth(field,
                                       descriptor->DisplayLabel.isEmpty() ? field.displayLabel
                                                                          : descriptor->DisplayLabel,
                                       characters);
        }
        if (const TGridLayout::TColumn* stored = m_layout.Find(field.name);
            shown && stored && stored->width <= 10) {
            const bool footer = descriptor->FooterKind == QLatin1String("@Count") ||
                                descriptor->FooterKind == QLatin1String("@Sum");
            shown = footer;
            width = 0;
        }
        setColumnHidden(column, !shown);
        if (shown) {
            setColumnWidth(column, width);
        }
    }
    // From now on the user's changes are followed.
    m_tracking = true;
    RefreshFooters();
    // Re-selects the query's record, since moving sections and refreshing may have lost the view's
    // current row.
    FollowCurrent(query->RecNo());
}

int TQDNDBGrid::FittingWidth(const TQDField& field, const QString& label, int characters) const {
    // The widths are given in characters of a 12-pixel font; ours are
    // taller and wider, so a column is never narrower than its header or a
    // whole date need in the font it is drawn with.
    const QFontMetrics metrics(font());
    const QFontMetrics headerMetrics(horizontalHeader()->font());
    // Padding is both focus-frame margins plus 8 pixels.
    const int padding = 2 * style()->pixelMetric(QStyle::PM_FocusFrameHMargin, nullptr, this) + 8;
    int width = TGridLayout::Pixels(characters);
    // The header label needs its own advance plus padding plus a further 8 pixels.
    width = std::max(width, headerMetrics.horizontalAdvance(label) + padding + 8);
    if (field.kind == TFieldKind::Date) {
        // Date columns are at least wide enough for a full date such as "0000-00-00" in the cell
        // font.
        width = std::max(width, metrics.horizontalAdvance(QStringLiteral("0000-00-00")) + padding);
    }
    return width;
}

bool TQDNDBGrid::IsColumnShown(const QString& field) const {
    // False when there is no query or the field is not one of its columns.
    TQDQuery* query = m_source ? m_source->DataSet() : nullptr;
    const int column = query ? query->FieldIndex(field) : -1;
    return column >= 0 && !isColumnHidden(column);
}
