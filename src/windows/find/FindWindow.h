#pragma once
#include <QWidget>

class QLineEdit;
class QPushButton;

// Find as you type: a small window beside the list with one box. Each change of its text asks
// for the rows holding it; Escape, Close or closing the window ends the find.
class FindWindow : public QWidget {
    Q_OBJECT
public:
    explicit FindWindow(QWidget* parent = nullptr);

    void onLoad();
    // Focus in the box, its text selected, as Ctrl+F does while the window is open.
    void focusBox();
    QString text() const;

signals:
    void searched(const QString& text);
    void unloaded(); // the find is over

protected:
    void closeEvent(QCloseEvent* event) override;

private:
    QLineEdit* m_box;
    QPushButton* m_closeButton;
};
