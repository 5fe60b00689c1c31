#pragma once

#include <QString>
#include <QStringList>

class QWidget;

// The manual's chapter for a window: the anchor of the chapter that
// describes it, found by the window's class or the nearest class it derives
// from; empty when the manual has no chapter of its own for it.
QString HelpTopic(const QWidget* window);

// Every chapter anchor a window may be sent to.
QStringList HelpTopicAnchors();
