#pragma once
#include <QAbstractTableModel>
#include <QByteArray>
#include <QTreeView>
#include <memory>
#include <vector>

// The least any Qt program does to show a data file's rows: read the file, index its lines and
// show them through a lazy model in a list view, each cell deciphered when it is painted. The
// floor of an unlock.
class ShownRowsFloor {
public:
    // Reads the file and shows its rows; returns once the view has painted its first screen.
    explicit ShownRowsFloor(const QString& path);
    ~ShownRowsFloor();
    int rows() const;

private:
    class Model;
    QByteArray m_bytes;
    std::unique_ptr<Model> m_model;
    std::unique_ptr<QTreeView> m_view;
};

// Reads a file and indexes its lines: the floor of loading a conflict copy beside the vault.
std::vector<qsizetype> indexLines(const QByteArray& bytes);
QByteArray readWhole(const QString& path);

// Runs the event loop until the widget has painted (or a few seconds passed).
void waitForPaint(QWidget* widget);
