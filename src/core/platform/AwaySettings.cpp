/*
 * Loads and stores the away settings as three text values in one section of the settings store,
 * keyed by application. read parses each value on its own and falls back to its default when it is
 * missing, malformed or out of range. write stores the values back in the forms read accepts.
 */
#include "core/platform/AwaySettings.h"

#include "core/platform/SettingsStore.h"

namespace {

const QString kSection = QStringLiteral("Settings");
const QString kClipboardSeconds = QStringLiteral("clipboardSeconds");
const QString kLockMinutes = QStringLiteral("lockMinutes");
const QString kHidePasswords = QStringLiteral("hidePasswords");

// Accepts only whole numbers in [0, most]: with most 3600, " 45 " gives 45, while "-5", "4000" or
// "ten" give fallback.
int numberIn(const QString& text, int most, int fallback)
{
    bool ok = false;
    const int value = text.trimmed().toInt(&ok);
    return ok && value >= 0 && value <= most ? value : fallback;
}

// Case-blind after trimming, so "TRUE" and " 1" both switch on; any text but 1, 0, true or false
// keeps fallback.
bool switchIn(const QString& text, bool fallback)
{
    const QString value = text.trimmed().toLower();
    if (value == QLatin1String("1") || value == QLatin1String("true"))
        return true;
    if (value == QLatin1String("0") || value == QLatin1String("false"))
        return false;
    return fallback;
}

} // namespace

AwaySettings AwaySettings::read(SettingsStore& store, const QString& application)
{
    AwaySettings settings;
    settings.clipboardSeconds = numberIn(store.read(application, kSection, kClipboardSeconds, {}),
                                         kMostClipboardSeconds, kDefaultClipboardSeconds);
    settings.lockMinutes =
        numberIn(store.read(application, kSection, kLockMinutes, {}), kMostLockMinutes, kDefaultLockMinutes);
    // An unreadable value leaves passwords shown, the same as the field's default.
    settings.hidePasswords = switchIn(store.read(application, kSection, kHidePasswords, {}), false);
    return settings;
}

void AwaySettings::write(SettingsStore& store, const QString& application) const
{
    store.write(application, kSection, kClipboardSeconds, QString::number(clipboardSeconds));
    store.write(application, kSection, kLockMinutes, QString::number(lockMinutes));
    // Written as 1 or 0, forms that switchIn reads back.
    store.write(application, kSection, kHidePasswords, hidePasswords ? QStringLiteral("1") : QStringLiteral("0"));
}

QString hiddenPassword()
{
    // Eight U+2022 bullets, whatever the password is.
    return QString(8, QChar(0x2022));
}
