/*
 * Small helpers shared by the program's windows: converting a Windows colour value, setting the
 * input-method name and on/off state of input controls, bringing a window to the front,
 * substituting installed Chinese fonts, pairing caption labels with nearby inputs, drawing the
 * program icon, showing a wait cursor and building an OK/cancel row. The functions share no state;
 * each acts only on the widget, dialog or application it is given. ApplyProgramIcon draws with the
 * application's current font, so calling it after ApplyChineseFonts lets the icon's character use
 * the font chosen there.
 */
#include "framework/UiHelpers.h"

#include <algorithm>

#include <QAbstractItemView>
#include <QApplication>
#include <QComboBox>
#include <QDialog>
#include <QFont>
#include <QFontDatabase>
#include <QHBoxLayout>
#include <QIcon>
#include <QLabel>
#include <QLineEdit>
#include <QListView>
#include <QListWidget>
#include <QPainter>
#include <QPixmap>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTextEdit>
#include <QWidget>

#include "framework/ControlTags.h"

// Red comes from the lowest byte, green from the next and blue from the third; the top byte is
// ignored. For example 0x00FF8000 gives red 0x00, green 0x80, blue 0xFF.
QColor ColorFromWindows(unsigned value) {
    return QColor(static_cast<int>(value & 0xFF), static_cast<int>((value >> 8) & 0xFF),
                  static_cast<int>((value >> 16) & 0xFF));
}

namespace {

// The name goes into the "ImeName" property only when enabled, and an empty string otherwise.
// Disabling also adds the prefer-numbers hint; enabling never clears a hint added earlier.
void SetInputMethod(QWidget* control, const QString& name, bool enabled) {
    control->setProperty("ImeName", enabled ? name : QString());
    control->setAttribute(Qt::WA_InputMethodEnabled, enabled);
    if (!enabled) {
        control->setInputMethodHints(control->inputMethodHints() | Qt::ImhPreferNumbers);
    }
}

bool IsNumberInput(const QWidget* control) {
    return control->property("QDNumeric").toBool();
}

}  // namespace

void ApplyInputMethod(QWidget* window, const QString& name) {
    if (!window) {
        return;
    }
    const QList<QWidget*> controls = window->findChildren<QWidget*>();
    for (QWidget* control : controls) {
        // Controls tagged TTag::Untouched keep whatever input-method settings they already have.
        if (control->property("Tag").toInt() == TTag::Untouched) {
            continue;
        }
        // This is checked before the general item-view case because a list view is also an item
        // view; other item views, such as tables and trees, get the input method switched off.
        if (qobject_cast<QListView*>(control)) {
            // A list box offers its entries, typed in through the input method.
            SetInputMethod(control, name, true);
        } else if (qobject_cast<QAbstractItemView*>(control)) {
            SetInputMethod(control, name, false);
        } else if (qobject_cast<QLineEdit*>(control) || qobject_cast<QComboBox*>(control) ||
                   qobject_cast<QTextEdit*>(control) || qobject_cast<QPlainTextEdit*>(control)) {
            // A combo box and its inner line edit both appear among the children; the edit takes
            // its on/off state from the combo box's "QDNumeric" property, not its own.
            if (qobject_cast<QLineEdit*>(control) && qobject_cast<QComboBox*>(control->parentWidget())) {
                // The edit inside a combo box follows its combo box.
                SetInputMethod(control, name, !IsNumberInput(control->parentWidget()));
                continue;
            }
            SetInputMethod(control, name, !IsNumberInput(control));
        }
    }
}

void ToFront(QWidget* window) {
    if (!window) {
        return;
    }
    if (window->isMinimized()) {
        window->showNormal();
    }
    window->show();
    window->raise();
    window->activateWindow();
    window->setFocus(Qt::ActiveWindowFocusReason);
}

void ApplyChineseFonts(QApplication& application) {
    const QStringList serif{QStringLiteral("Noto Serif CJK SC"), QStringLiteral("Noto Sans CJK SC"),
                            QStringLiteral("WenQuanYi Zen Hei")};
    const QStringList sans{QStringLiteral("Noto Sans CJK SC"), QStringLiteral("WenQuanYi Zen Hei"),
                           QStringLiteral("Noto Serif CJK SC")};
    const QStringList traditional{QStringLiteral("Noto Serif CJK TC"), QStringLiteral("Noto Sans CJK TC"),
                                  QStringLiteral("WenQuanYi Zen Hei")};
    QFont::insertSubstitutions(QStringLiteral("宋体"), serif);
    QFont::insertSubstitutions(QStringLiteral("SimSun"), serif);
    QFont::insertSubstitutions(QStringLiteral("隶书"), serif);
    QFont::insertSubstitutions(QStringLiteral("黑体"), sans);
    QFont::insertSubstitutions(QStringLiteral("新細明體"), traditional);

    const QStringList families = QFontDatabase::families();
    // The application font becomes the first installed family of the sans list at 10 points; if
    // none is installed, the application font stays as it was.
    for (const QString& family : sans) {
        if (families.contains(family)) {
            QFont font(family);
            font.setPointSize(10);
            application.setFont(font);
            break;
        }
    }
}

int AssignLabelBuddies(QWidget* window) {
    if (!window) {
        return 0;
    }
    QList<QWidget*> inputs;
    // Line edits inside a combo box are left out, so the combo box itself becomes the label's
    // buddy.
    for (QWidget* widget : window->findChildren<QWidget*>()) {
        if ((qobject_cast<QLineEdit*>(widget) && !qobject_cast<QComboBox*>(widget->parentWidget())) ||
            qobject_cast<QComboBox*>(widget) || qobject_cast<QPlainTextEdit*>(widget) ||
            qobject_cast<QTextEdit*>(widget) || qobject_cast<QListWidget*>(widget)) {
            inputs.append(widget);
        }
    }
    int assigned = 0;
    for (QLabel* label : window->findChildren<QLabel*>()) {
        if (label->buddy() || label->text().trimmed().isEmpty())
            continue;
        const QRect own(label->mapTo(window, QPoint(0, 0)), label->size());
        QWidget* best = nullptr;
        int bestDistance = 0;
        for (QWidget* input : inputs) {
            if (input->parentWidget() != label->parentWidget())
                continue;
            const QRect box(input->mapTo(window, QPoint(0, 0)), input->size());
            // Same line means the boxes overlap vertically and the input starts at or right of the
            // label's right edge, with 2 pixels of slack. Below means it starts under the label,
            // with its left edge within 40 pixels of the label's.
            const bool sameLine =
                box.top() < own.bottom() && box.bottom() > own.top() && box.left() >= own.right() - 2;
            const bool below = box.top() >= own.bottom() - 2 && std::abs(box.left() - own.left()) < 40;
            if (!sameLine && !below)
                continue;
            // Below candidates get 1000 added, so a same-line input wins unless its gap exceeds
            // 1000 pixels. Example: with the label's right edge at 80, an input starting at 86
            // scores 6; an input 30 pixels below scores 1030.
            const int distance = sameLine ? box.left() - own.right() : 1000 + box.top() - own.bottom();
            if (!best || distance < bestDistance) {
                best = input;
                bestDistance = distance;
            }
        }
        if (best) {
            label->setBuddy(best);
            ++assigned;
        }
    }
    return assigned;
}

QPixmap ProgramIconPicture(int size, QFont font) {
    QPixmap picture(size, size);
    picture.fill(Qt::transparent);
    QPainter painter(&picture);
    painter.setRenderHint(QPainter::Antialiasing);
    // An archive box in the program's blue with the character 档 on it.
    painter.setPen(Qt::NoPen);
    painter.setBrush(QColor(0x1c, 0x4a, 0x8c));
    painter.drawRoundedRect(QRectF(0.5, 0.5, size - 1.0, size - 1.0), size / 6.0, size / 6.0);
    painter.setBrush(QColor(0xe0, 0xb0, 0x00));
    painter.drawRect(QRectF(size * 0.15, size * 0.12, size * 0.7, size * 0.12));
    // Example: size 16 gives 16*5/8 = 10 pixels; sizes under 13 are raised to the floor of 8.
    font.setPixelSize(std::max(8, size * 5 / 8));
    font.setBold(true);
    painter.setFont(font);
    painter.setPen(Qt::white);
    painter.drawText(QRectF(0, size * 0.2, size, size * 0.8), Qt::AlignCenter, QStringLiteral("档"));
    painter.end();
    return picture;
}

void ApplyProgramIcon(QApplication& application) {
    QIcon icon;
    for (const int size : {16, 24, 32, 48, 64}) {
        icon.addPixmap(ProgramIconPicture(size, application.font()));
    }
    QApplication::setWindowIcon(icon);
}

TWaitCursor::TWaitCursor() {
    QApplication::setOverrideCursor(Qt::WaitCursor);
    // Pending events other than user input are processed at once, so queued repaints run before
    // the caller's work. Override cursors stack, so each destructor undoes only its own.
    QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
}

TWaitCursor::~TWaitCursor() {
    QApplication::restoreOverrideCursor();
}

// The buttons are children of the dialog, but the returned layout has no parent; the caller must
// add it to a layout, which then owns it. Cancel is not auto-default, so Enter keeps triggering
// OK.
QHBoxLayout* OkCancelRow(QDialog* dialog) {
    auto* ok = new QPushButton(QStringLiteral("确定"), dialog);
    ok->setObjectName(QStringLiteral("OkButton"));
    ok->setDefault(true);
    auto* cancel = new QPushButton(QStringLiteral("取消"), dialog);
    cancel->setObjectName(QStringLiteral("CancelButton"));
    cancel->setAutoDefault(false);
    QObject::connect(ok, &QPushButton::clicked, dialog, &QDialog::accept);
    QObject::connect(cancel, &QPushButton::clicked, dialog, &QDialog::reject);
    auto* row = new QHBoxLayout;
    row->addStretch();
    row->addWidget(ok);
    row->addWidget(cancel);
    return row;
}
