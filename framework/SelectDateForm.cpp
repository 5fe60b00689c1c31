/*
 * A modal calendar dialog with month-step buttons, plus helpers that turn a field's text into the
 * day to preselect. SelectDate builds the form and preselects the day from StartDate. It then runs
 * the form through TModalSeam::Exec and returns the selection as yyyy-MM-dd, or empty text when
 * the form is not accepted.
 */
#include "framework/SelectDateForm.h"

#include <QCalendarWidget>
#include <QHBoxLayout>
#include <QPushButton>
#include <QVBoxLayout>

#include "framework/ModalSeam.h"

TSelectDateForm::TSelectDateForm(QWidget* parent)
    : QDialog(parent)
    , m_calendar(new QCalendarWidget(this))
    , m_ok(new QPushButton(QStringLiteral("确定"), this))
    , m_cancel(new QPushButton(QStringLiteral("取消"), this)) {
    setWindowTitle(QStringLiteral("日期选择窗口"));
    m_calendar->setObjectName(QStringLiteral("MonthCalendar"));
    m_calendar->setGridVisible(true);
    m_calendar->setNavigationBarVisible(true);
    auto* prior = new QPushButton(QStringLiteral("上月"), this);
    auto* next = new QPushButton(QStringLiteral("下月"), this);
    prior->setObjectName(QStringLiteral("PriorMonthButton"));
    next->setObjectName(QStringLiteral("NextMonthButton"));
    m_ok->setObjectName(QStringLiteral("OkButton"));
    m_cancel->setObjectName(QStringLiteral("CancelButton"));
    m_ok->setDefault(true);
    // The month buttons move the selected date by one month. QDate::addMonths clamps the day to
    // the target month's last day, so 31 March minus a month gives the end of February.
    connect(prior, &QPushButton::clicked, this,
            [this] { m_calendar->setSelectedDate(m_calendar->selectedDate().addMonths(-1)); });
    connect(next, &QPushButton::clicked, this,
            [this] { m_calendar->setSelectedDate(m_calendar->selectedDate().addMonths(1)); });
    connect(m_ok, &QPushButton::clicked, this, &QDialog::accept);
    connect(m_cancel, &QPushButton::clicked, this, &QDialog::reject);
    // activated (double-click, or Enter on a day) accepts the dialog just like OK.
    connect(m_calendar, &QCalendarWidget::activated, this, &QDialog::accept);

    auto* buttons = new QHBoxLayout;
    buttons->addWidget(prior);
    buttons->addWidget(next);
    buttons->addStretch();
    buttons->addWidget(m_ok);
    buttons->addWidget(m_cancel);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(m_calendar);
    layout->addLayout(buttons);
}

// The formats are tried in order and the first valid date wins; the single-letter ones also take
// unpadded parts such as 2015-3-5. Any other text, empty included, gives an invalid QDate.
QDate TSelectDateForm::ParseDate(const QString& text) {
    for (const QString& format : {QStringLiteral("yyyy-MM-dd"), QStringLiteral("yyyy-M-d"),
                                  QStringLiteral("yyyy/MM/dd"), QStringLiteral("yyyy/M/d")}) {
        const QDate date = QDate::fromString(text, format);
        if (date.isValid()) {
            return date;
        }
    }
    return {};
}

std::optional<QDate> TSelectDateForm::StartDate(const QString& current, const QString& defaultDate) {
    QString text = current;
    // Example: in "2015-03-25 10:30" the colon is at 13, and left(11) keeps "2015-03-25 ", which
    // trims to the date. qMax holds the cut at 0 when the colon falls within the first two
    // characters.
    const qsizetype colon = text.indexOf(QLatin1Char(':'));
    if (colon >= 0) {
        // "2015-03-25 10:30": the hour digits before the colon go with the time.
        text = text.left(qMax<qsizetype>(0, colon - 2));
    }
    text = text.trimmed();
    // Only an empty text falls back to the default. A non-empty text that does not parse gives
    // nullopt.
    const QDate date = ParseDate(text.isEmpty() ? defaultDate.trimmed() : text);
    return date.isValid() ? std::optional<QDate>(date) : std::nullopt;
}

QString SelectDate(const QString& current, const QString& defaultDate, QWidget* owner) {
    TSelectDateForm form(owner);
    if (const std::optional<QDate> start = TSelectDateForm::StartDate(current, defaultDate)) {
        form.Calendar()->setSelectedDate(*start);
    }
    // Without a start date the calendar keeps its own initial selection, today's date.
    if (TModalSeam::Exec(form) != QDialog::Accepted) {
        return {};
    }
    return form.Calendar()->selectedDate().toString(QStringLiteral("yyyy-MM-dd"));
}
