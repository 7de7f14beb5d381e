#pragma once
#include "core/generator/PasswordGenerator.h"

#include <QWidget>
#include <array>

class AppContext;
class QCheckBox;
class QLineEdit;
class QPushButton;
class QSpinBox;
class SkinLabel;

// The password generator: a new password of the length and kinds of character chosen, its
// strength, and a button that copies it as a secret. A new one comes whenever a choice changes.
class PasswordGeneratorDialog : public QWidget {
    Q_OBJECT
public:
    explicit PasswordGeneratorDialog(AppContext& ctx);

    void onLoad();
    void generate();
    void copy();
    // The password shows as dots; it is copied as it is.
    void setPasswordHidden(bool hidden);

signals:
    // The password shown was put on the clipboard.
    void copied();
    void unloaded();

protected:
    void closeEvent(QCloseEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    passwordgenerator::Settings settings() const;
    // The last kind of character ticked cannot be cleared: a password needs one.
    void keepOneClassTicked();

    AppContext& m_ctx;
    QSpinBox* m_length;
    std::array<QCheckBox*, 4> m_classes{};
    QLineEdit* m_password;
    SkinLabel* m_strength;
    QPushButton* m_generateButton;
    QPushButton* m_copyButton;
    QPushButton* m_closeButton;
};
