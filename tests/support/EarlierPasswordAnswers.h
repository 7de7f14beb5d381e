#pragma once
#include "windows/master/EarlierPasswordDialog.h"

#include <QApplication>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QTest>
#include <QTimer>

// Answers the earlier master password's dialog whenever one waits, as the person does: types the
// password into its box and presses Enter, or, given none, presses Escape. Each question's text is
// kept, in order.
class EarlierPasswordAnswers {
public:
    explicit EarlierPasswordAnswers(QString password) : m_password(std::move(password))
    {
        m_look.setInterval(20);
        QObject::connect(&m_look, &QTimer::timeout, [this] { answer(); });
        m_look.start();
    }

    QStringList asked;

private:
    void answer()
    {
        for (QWidget* w : QApplication::topLevelWidgets()) {
            auto* dialog = qobject_cast<EarlierPasswordDialog*>(w);
            if (dialog == m_answered && (!dialog || !dialog->isVisible()))
                m_answered = nullptr; // it went: a question after this one is a new one
            if (!dialog || !dialog->isVisible() || dialog == m_answered)
                continue; // answered already, and still going (a slow build)
            m_answered = dialog;
            asked.append(dialog->findChild<QLabel*>(QStringLiteral("lblExplain"))->text());
            auto* box = dialog->findChild<QLineEdit*>(QStringLiteral("txtEarlier"));
            if (m_password.isNull()) {
                QTest::keyClick(box, Qt::Key_Escape);
                continue;
            }
            QTest::keyClicks(box, m_password);
            QTest::keyClick(box, Qt::Key_Return);
        }
    }

    QString m_password;
    QTimer m_look;
    QPointer<EarlierPasswordDialog> m_answered;
};
