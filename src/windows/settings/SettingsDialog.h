#pragma once
#include "core/platform/AwaySettings.h"

#include <QWidget>

class AppContext;
class QCheckBox;
class QPushButton;
class QSpinBox;

// The program's settings: how long a copy stays on the clipboard, how long without input before
// the vault locks, and whether passwords are hidden. OK hands them over; Cancel and Escape leave
// them as they were.
class SettingsDialog : public QWidget {
    Q_OBJECT
public:
    explicit SettingsDialog(AppContext& ctx);

    void onLoad();
    void accept();

signals:
    void chosen(const AwaySettings& settings);
    void unloaded();

protected:
    void closeEvent(QCloseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;

private:
    AppContext& m_ctx;
    QSpinBox* m_clipboardSeconds;
    QSpinBox* m_lockMinutes;
    QCheckBox* m_hidePasswords;
    QPushButton* m_okButton;
    QPushButton* m_cancelButton;
};
