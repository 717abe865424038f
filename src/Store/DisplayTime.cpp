/*
 * Formats a Timestamp as locale text in one of four ICU styles. Each public function calls format,
 * which takes this thread's cache from formatters(): that cache is emptied when the text locale or
 * default time zone has changed. format then answers the style's last text if the instant repeats,
 * or else makes (once) the style's formatter and converts the instant.
 */
#include "Store/DisplayTime.h"

#include "Support/LocaleText.h"

#include <unicode/datefmt.h>
#include <unicode/locid.h>
#include <unicode/timezone.h>
#include <unicode/unistr.h>

#include <array>
#include <memory>
#include <optional>
#include <utility>

namespace quorvane {

namespace {

// Seconds between 1970-01-01 and 2001-01-01.
constexpr double referenceDateSinceEpoch = 978307200.0;

// Each value indexes both arrays of Formatters, so there must be exactly four, in the order the
// arrays are read.
enum class Style { shortTime, date, dateShortTime, dateOnly };

// Making a formatter loads the locale's patterns, which costs some twenty times the formatting
// itself. Each thread keeps one per style (ICU formatters are not shared between threads), made
// again when the text locale or the default time zone changes, with the last text each made: the
// lines of one batch action share their instant.
struct Formatters {
    QString locale;
    icu::UnicodeString zone;
    std::array<std::unique_ptr<icu::DateFormat>, 4> formatters;
    std::array<std::optional<std::pair<Timestamp, QString>>, 4> lastTexts;
};

Formatters& formatters() {
    thread_local Formatters cache;
    const QString locale = textLocale();
    icu::UnicodeString zone;
    // createDefault hands back a new zone the caller owns; the unique_ptr deletes it once its ID
    // is read.
    std::unique_ptr<icu::TimeZone>(icu::TimeZone::createDefault())->getID(zone);
    // Checked on every call, so a changed locale or zone takes effect at the next format, and no
    // text made under the old one is answered again.
    if (locale != cache.locale || zone != cache.zone) {
        cache.locale = locale;
        cache.zone = zone;
        for (auto& made : cache.formatters)
            made.reset();
        for (auto& text : cache.lastTexts)
            text.reset();
    }
    return cache;
}

icu::DateFormat* formatter(Formatters& cache, Style style) {
    std::unique_ptr<icu::DateFormat>& made = cache.formatters[static_cast<std::size_t>(style)];
    // A formatter that ICU fails to make stays null and is tried again on the next call.
    if (!made) {
        const icu::Locale icuLocale(cache.locale.toUtf8().constData());
        switch (style) {
        case Style::shortTime:
            made.reset(icu::DateFormat::createTimeInstance(icu::DateFormat::kShort, icuLocale));
            break;
        case Style::date:
            made.reset(icu::DateFormat::createDateTimeInstance(icu::DateFormat::kMedium,
                                                               icu::DateFormat::kMedium, icuLocale));
            break;
        case Style::dateShortTime:
            made.reset(icu::DateFormat::createDateTimeInstance(icu::DateFormat::kMedium,
                                                               icu::DateFormat::kShort, icuLocale));
            break;
        case Style::dateOnly:
            made.reset(icu::DateFormat::createDateInstance(icu::DateFormat::kMedium, icuLocale));
            break;
        }
    }
    return made.get();
}

QString format(Style style, Timestamp instant) {
    Formatters& cache = formatters();
    std::optional<std::pair<Timestamp, QString>>& last = cache.lastTexts[static_cast<std::size_t>(style)];
    if (last && last->first == instant)
        return last->second;
    icu::DateFormat* made = formatter(cache, style);
    // Nothing is cached on failure, so the same instant is formatted again later.
    if (made == nullptr)
        return {};
    // Seconds from 2001 become ICU's milliseconds from 1970: an instant of 0 gives 978307200000.
    const UDate date = (instant.sinceReferenceDate + referenceDateSinceEpoch) * 1000.0;
    icu::UnicodeString text;
    made->format(date, text);
    // UnicodeString holds UTF-16 like QChar, and its buffer has no terminator, so the length is
    // passed.
    last.emplace(instant, QString(reinterpret_cast<const QChar*>(text.getBuffer()), text.length()));
    return last->second;
}

} // namespace

QString shortTimeText(Timestamp instant) {
    return format(Style::shortTime, instant);
}

// The medium date alone; Style::date also carries a medium time.
QString abbreviatedDateText(Timestamp instant) {
    return format(Style::dateOnly, instant);
}

QString abbreviatedDateTimeText(Timestamp instant) {
    return format(Style::date, instant);
}

QString abbreviatedDateShortTimeText(Timestamp instant) {
    return format(Style::dateShortTime, instant);
}

} // namespace quorvane
