/*
 * Sends every message and question through one presenter: the one installed with
 * SetMessagePresenter or, while none is, a console presenter that prints to the error stream and
 * answers No. Information and Error ignore the answer; Confirm and Question return it, Question
 * adding " ?" to the text.
 */
#include "data/MessageBoxes.h"

#include <cstdio>

namespace {

// Used where no window system is up (benchmarks, command-line tools): the text
// goes to the error stream and every question is answered No.
class TConsolePresenter final : public TMessagePresenter {
public:
    bool Show(TMessageKind kind, const QString& title, const QString& text, QObject*) override {
        // Prints "[title] text" in the local 8-bit encoding; the false return is the No to any
        // question.
        std::fprintf(stderr, "[%s] %s\n", title.toLocal8Bit().constData(), text.toLocal8Bit().constData());
        return false;
    }
};

TConsolePresenter& ConsolePresenter() {
    static TConsolePresenter presenter;
    return presenter;
}

// A reference to the static pointer, so SetMessagePresenter can replace it; it starts null.
TMessagePresenter*& Installed() {
    static TMessagePresenter* presenter = nullptr;
    return presenter;
}

}  // namespace

void SetMessagePresenter(TMessagePresenter* presenter) {
    Installed() = presenter;
}

TMessagePresenter* CurrentMessagePresenter() {
    TMessagePresenter* presenter = Installed();
    return presenter ? presenter : &ConsolePresenter();
}

QString MessageTitle(TMessageKind kind) {
    // Errors get one title; information and questions share the other.
    return kind == TMessageKind::Error ? QStringLiteral("错误信息") : QStringLiteral("提示信息");
}

void Information(const QString& text, QObject* owner) {
    CurrentMessagePresenter()->Show(TMessageKind::Information, MessageTitle(TMessageKind::Information), text,
                                    owner);
}

void Error(const QString& text, QObject* owner) {
    CurrentMessagePresenter()->Show(TMessageKind::Error, MessageTitle(TMessageKind::Error), text, owner);
}

bool Confirm(const QString& text, QObject* owner) {
    return CurrentMessagePresenter()->Show(TMessageKind::Question, MessageTitle(TMessageKind::Question), text,
                                           owner);
}

TAnswer YesNoCancel(const QString& text, QObject* owner) {
    return CurrentMessagePresenter()->AskYesNoCancel(MessageTitle(TMessageKind::Question), text, owner);
}

bool Question(const QString& text, QObject* owner) {
    return CurrentMessagePresenter()->Show(TMessageKind::Question, MessageTitle(TMessageKind::Question),
                                           text + QStringLiteral(" ?"), owner);
}
