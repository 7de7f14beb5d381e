/*
 * Gives the recording message boxes and the in-memory settings store their bodies. Each box is
 * recorded, its onShow hook runs, and then a queued answer or a default for its button set comes
 * back. Settings live in one map whose keys join application, section and key.
 */
#include "support/FakePlatform.h"

QStringList RecordingMessageBoxes::texts() const
{
    QStringList out;
    for (const Box& b : boxes)
        out.append(b.text);
    return out;
}

MessageBoxes::Answer RecordingMessageBoxes::present(const Box& box)
{
    boxes.push_back(box);
    // onShow runs after the box is recorded, so a hook that reads boxes already sees this one.
    if (onShow)
        onShow(box);
    // Queued answers are used first, one per box in the order shown. Once they run out, a
    // Retry/Cancel box gets Retry, a Yes/No box gets No and any other box gets Ok.
    if (!answers.empty()) {
        const Answer a = answers.front();
        answers.pop_front();
        return a;
    }
    switch (box.buttons) {
    case Buttons::RetryCancel: return Answer::Retry;
    case Buttons::YesNo: return Answer::No;
    default: return Answer::Ok;
    }
}

// Slashes join the three names, so the same triple always reaches the same map entry; tests rely
// on this to look values up directly in the map.
QString MemorySettings::path(const QString& application, const QString& section, const QString& key)
{
    return application + QLatin1Char('/') + section + QLatin1Char('/') + key;
}

QString MemorySettings::read(const QString& application, const QString& section, const QString& key,
                             const QString& fallback)
{
    // A key never written gives back the caller's fallback.
    return values.value(path(application, section, key), fallback);
}

void MemorySettings::write(const QString& application, const QString& section, const QString& key, const QString& value)
{
    values.insert(path(application, section, key), value);
}
