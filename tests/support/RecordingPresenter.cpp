/*
 * Installs itself as the current message presenter for its lifetime and restores the one it
 * replaced on destruction, so nested presenters unwind only when destroyed in reverse order. Show
 * records every message; AskYesNoCancel prefers the three-way queue and otherwise goes through
 * Show.
 */
#include "tests/support/RecordingPresenter.h"

TRecordingPresenter::TRecordingPresenter() : m_previous(CurrentMessagePresenter()) {
    SetMessagePresenter(this);
}

TRecordingPresenter::~TRecordingPresenter() {
    SetMessagePresenter(m_previous);
}

bool TRecordingPresenter::Show(TMessageKind kind, const QString& title, const QString& text, QObject*) {
    m_entries.append({kind, title, text});
    if (kind != TMessageKind::Question) {
        return false;
    }
    // Only a question meeting an empty queue is counted; other kinds never consume a queued
    // answer.
    if (m_answers.empty()) {
        ++m_unanswered;
        return false;
    }
    const bool answer = m_answers.front();
    m_answers.pop_front();
    return answer;
}

TAnswer TRecordingPresenter::AskYesNoCancel(const QString& title, const QString& text, QObject* owner) {
    if (m_choices.empty()) {
        // With no queued choice, a queued yes/no answer becomes Yes or No; Cancel comes only from
        // QueueChoice.
        return Show(TMessageKind::Question, title, text, owner) ? TAnswer::Yes : TAnswer::No;
    }
    m_entries.append({TMessageKind::Question, title, text});
    const TAnswer answer = m_choices.front();
    m_choices.pop_front();
    return answer;
}

QStringList TRecordingPresenter::Texts() const {
    QStringList texts;
    for (const Entry& entry : m_entries) {
        texts.append(entry.text);
    }
    return texts;
}

void TRecordingPresenter::Clear() {
    m_entries.clear();
    m_answers.clear();
    m_choices.clear();
    m_unanswered = 0;
}
