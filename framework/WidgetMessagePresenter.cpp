/*
 * Shows modal, topmost message boxes for the program's message interface, with Chinese button
 * captions. Show parents the box to the owner's top-level window, or else raises the active window
 * and uses that. AskYesNoCancel uses either one without raising it. Both run the box with exec and
 * map the clicked button to a result.
 */
#include "framework/WidgetMessagePresenter.h"

#include <QApplication>
#include <QMessageBox>
#include <QPushButton>

#include "framework/ModalSeam.h"

bool TWidgetMessagePresenter::Show(TMessageKind kind, const QString& title, const QString& text,
                                   QObject* owner) {
    TKeyboardKeeper keyboard;
    QWidget* parent = qobject_cast<QWidget*>(owner);
    if (parent) {
        // An owner that is a child widget is replaced by its top-level window, so the box is
        // parented to the whole window.
        parent = parent->window();
    } else if (QWidget* active = QApplication::activeWindow()) {
        active->raise();
        active->activateWindow();
        parent = active;
    }
    QMessageBox box(parent);
    box.setWindowTitle(title);
    box.setText(text);
    box.setWindowFlag(Qt::WindowStaysOnTopHint, true);
    switch (kind) {
        case TMessageKind::Information:
            box.setIcon(QMessageBox::Warning);
            box.setStandardButtons(QMessageBox::Ok);
            break;
        case TMessageKind::Error:
            box.setIcon(QMessageBox::Critical);
            box.setStandardButtons(QMessageBox::Ok);
            break;
        case TMessageKind::Question:
            box.setIcon(QMessageBox::Question);
            box.setStandardButtons(QMessageBox::Yes | QMessageBox::No);
            box.setDefaultButton(QMessageBox::Yes);
            break;
    }
    // Each rename is guarded because only the buttons set for this kind exist; box.button returns
    // null for the others.
    if (QAbstractButton* ok = box.button(QMessageBox::Ok))
        ok->setText(QStringLiteral("确定"));
    if (QAbstractButton* yes = box.button(QMessageBox::Yes))
        yes->setText(QStringLiteral("是(&Y)"));
    if (QAbstractButton* no = box.button(QMessageBox::No))
        no->setText(QStringLiteral("否(&N)"));
    box.exec();
    // Information and Error always return false; a question returns true only when Yes was
    // clicked.
    return kind == TMessageKind::Question && box.clickedButton() == box.button(QMessageBox::Yes);
}

TAnswer TWidgetMessagePresenter::AskYesNoCancel(const QString& title, const QString& text, QObject* owner) {
    TKeyboardKeeper keyboard;
    QWidget* parent = qobject_cast<QWidget*>(owner);
    parent = parent ? parent->window() : QApplication::activeWindow();
    QMessageBox box(parent);
    box.setWindowTitle(title);
    box.setText(text);
    box.setWindowFlag(Qt::WindowStaysOnTopHint, true);
    box.setIcon(QMessageBox::Question);
    box.setStandardButtons(QMessageBox::Yes | QMessageBox::No | QMessageBox::Cancel);
    box.setDefaultButton(QMessageBox::Yes);
    box.button(QMessageBox::Yes)->setText(QStringLiteral("是(&Y)"));
    box.button(QMessageBox::No)->setText(QStringLiteral("否(&N)"));
    box.button(QMessageBox::Cancel)->setText(QStringLiteral("取消"));
    box.exec();
    if (box.clickedButton() == box.button(QMessageBox::Yes)) {
        return TAnswer::Yes;
    }
    // Any outcome other than Yes or No, including closing the box, counts as Cancel.
    return box.clickedButton() == box.button(QMessageBox::No) ? TAnswer::No : TAnswer::Cancel;
}
