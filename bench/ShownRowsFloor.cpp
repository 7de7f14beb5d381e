/*
 * Builds the least a Qt view needs to show a data file: the whole file read into memory, each
 * line's start indexed, and a model that deciphers a row's three fields only when a cell is asked
 * for. waitForPaint pumps events until a widget's first paint, where the constructor stops.
 */
#include "ShownRowsFloor.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QEvent>
#include <QFile>
#include <cstring>

namespace {

// The field separator as stored: data() flips the top bit of every byte, so a bar is held with
// that bit set.
constexpr char kCipheredBar = char('|' ^ 0x80);

// Notes the first paint of a widget.
class PaintSeen : public QObject {
public:
    bool seen = false;
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        // Only notes the paint and passes the event on, so the widget still paints.
        if (event->type() == QEvent::Paint)
            seen = true;
        return QObject::eventFilter(watched, event);
    }
};

} // namespace

QByteArray readWhole(const QString& path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        qFatal("cannot read %s", qPrintable(path));
    return file.readAll();
}

std::vector<qsizetype> indexLines(const QByteArray& bytes)
{
    std::vector<qsizetype> starts;
    const char* data = bytes.constData();
    qsizetype at = 0;
    while (at < bytes.size()) {
        starts.push_back(at);
        const void* cr = std::memchr(data + at, '\r', size_t(bytes.size() - at));
        if (!cr)
            break;
        // Skips the \r and the byte after it, taken as \n: "ab\r\ncd\r\n" gives starts 0 and 4 and
        // stops at the end, with no empty last line.
        at = static_cast<const char*>(cr) - data + 2;
    }
    return starts;
}

void waitForPaint(QWidget* widget)
{
    PaintSeen paint;
    widget->installEventFilter(&paint);
    // At most ten seconds; the filter comes off before the fatal check, so the widget keeps no
    // pointer to this stack object.
    const QDeadlineTimer deadline(10000);
    while (!paint.seen && !deadline.hasExpired())
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
    widget->removeEventFilter(&paint);
    if (!paint.seen)
        qFatal("the view was never painted");
}

class ShownRowsFloor::Model : public QAbstractTableModel {
public:
    explicit Model(const QByteArray& bytes) : m_bytes(bytes), m_lines(indexLines(bytes))
    {
        // The first line is the master password, the last the empty one a save ends with.
        if (!m_lines.empty())
            m_lines.erase(m_lines.begin());
    }
    int rowCount(const QModelIndex& parent = {}) const override { return parent.isValid() ? 0 : int(m_lines.size()); }
    int columnCount(const QModelIndex& parent = {}) const override { return parent.isValid() ? 0 : 3; }
    QVariant data(const QModelIndex& index, int role) const override
    {
        if (role != Qt::DisplayRole)
            return {};
        // Each call rescans its row and splits at three ciphered bars in a row, at most twice, so
        // later bars stay in the last field.
        const char* line = m_bytes.constData() + m_lines[size_t(index.row())];
        const char* end = static_cast<const char*>(std::memchr(line, '\r', size_t(m_bytes.constEnd() - line)));
        QString fields[3];
        int field = 0;
        for (const char* at = line; at < end; ++at) {
            if (field < 2 && end - at >= 3 && at[0] == kCipheredBar && at[1] == kCipheredBar && at[2] == kCipheredBar) {
                ++field;
                // Moves onto the third bar; the loop's ++at then passes it.
                at += 2;
                continue;
            }
            fields[field] += QChar::fromLatin1(char(*at ^ 0x80));
        }
        return fields[index.column()];
    }

private:
    // Refers to ShownRowsFloor's buffer, which is declared before the model there, so it is built
    // before the model and destroyed after it.
    const QByteArray& m_bytes;
    std::vector<qsizetype> m_lines;
};

ShownRowsFloor::ShownRowsFloor(const QString& path)
    : m_bytes(readWhole(path)), m_model(std::make_unique<Model>(m_bytes)), m_view(std::make_unique<QTreeView>())
{
    m_view->setUniformRowHeights(true);
    m_view->setRootIsDecorated(false);
    m_view->setModel(m_model.get());
    m_view->resize(600, 280);
    m_view->show();
    waitForPaint(m_view->viewport());
}

ShownRowsFloor::~ShownRowsFloor() = default;

int ShownRowsFloor::rows() const
{
    return m_model->rowCount();
}
