/*
 * Turns bridge state, phones and points in time into the short strings that the user interface
 * shows. Nothing is kept between calls, and the locale is looked up afresh in each one that needs
 * it. deckShowsLabel passes tool names through orList, while shortDateTime serves both
 * phoneMenuText and, when ICU fails, relativeDate. Lists and relative times are worded by ICU,
 * short dates by Qt, and both follow Qt's default locale.
 */
#include "App/UI/MenuTexts.h"

#include "App/ToolStatus.h"

#include <QDateTime>
#include <QLocale>
#include <memory>
#include <unicode/listformatter.h>
#include <unicode/locid.h>
#include <unicode/reldatefmt.h>
#include <unicode/unistr.h>

namespace quorvane::ui {

namespace {

icu::Locale userLocale() {
    return icu::Locale(QLocale().name().toStdString().c_str());
}

std::string utf8(const icu::UnicodeString& text) {
    std::string out;
    text.toUTF8String(out);
    return out;
}

} // namespace

std::string deckShowsLabel(const BridgeState& state) {
    // A selected tool decides the label alone. The names of the other tools matter only when
    // nothing is selected, and an empty list gets its own text, so orList is not called here
    // without names.
    if (state.selectedTool) {
        return "Deck shows " + toolMenuText(*state.selectedTool);
    }
    if (!state.tools.empty()) {
        std::vector<std::string> names;
        for (const auto& tool : state.tools) {
            names.push_back(tool.name);
        }
        return "No " + orList(names) + " running";
    }
    return "No terminal tool on";
}

std::string phoneMenuText(const PairedPhone& phone) {
    // Connected is tested first, so a connected phone never shows its pairing date. The date is
    // optional and is dereferenced only after the check below.
    if (phone.connected) {
        return phone.name + " \u00B7 connected";
    }
    if (phone.paired) {
        return phone.name + " \u00B7 paired " + shortDateTime(*phone.paired);
    }
    return phone.name + " \u00B7 paired earlier";
}

std::string orList(const std::vector<std::string>& names) {
    UErrorCode status = U_ZERO_ERROR;
    std::unique_ptr<icu::ListFormatter> formatter(icu::ListFormatter::createInstance(
        userLocale(), ULISTFMT_TYPE_OR, ULISTFMT_WIDTH_WIDE, status));
    std::vector<icu::UnicodeString> items;
    for (const auto& name : names) {
        items.push_back(icu::UnicodeString::fromUTF8(name));
    }
    icu::UnicodeString text;
    if (formatter && U_SUCCESS(status)) {
        formatter->format(items.data(), static_cast<int32_t>(items.size()), text, status);
    }
    // Catches a failed creation as well as a failed format call. The fallback joins by hand with
    // English words: one name stands alone, two give "a or b", three give "a, b or c".
    if (!formatter || U_FAILURE(status)) {
        std::string joined;
        for (std::size_t i = 0; i < names.size(); ++i) {
            joined += (i == 0 ? "" : i + 1 == names.size() ? " or " : ", ") + names[i];
        }
        return joined;
    }
    return utf8(text);
}

std::string shortDateTime(std::chrono::system_clock::time_point when) {
    auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(when.time_since_epoch());
    auto local = QDateTime::fromMSecsSinceEpoch(ms.count()).toLocalTime();
    QLocale locale;
    return (locale.toString(local.date(), QLocale::ShortFormat) + " " +
            locale.toString(local.time(), QLocale::ShortFormat))
        .toStdString();
}

std::string relativeDate(std::chrono::system_clock::time_point when,
                         std::chrono::system_clock::time_point now) {
    using namespace std::chrono;
    // Negative for a time in the past, which is what makes ICU say "ago" rather than "in". The
    // thresholds below therefore compare the magnitude, while the offset keeps its sign.
    auto seconds = duration_cast<std::chrono::seconds>(when - now).count();
    auto magnitude = seconds < 0 ? -seconds : seconds;
    double offset = static_cast<double>(seconds);
    URelativeDateTimeUnit unit = UDAT_REL_UNIT_SECOND;
    if (magnitude >= 86400 * 7) {
        unit = UDAT_REL_UNIT_WEEK;
        // Integer division drops the remainder towards zero: ten days ago is -864000 seconds, and
        // divided by 604800 that gives -1 week.
        offset = static_cast<double>(seconds / (86400 * 7));
    } else if (magnitude >= 86400) {
        unit = UDAT_REL_UNIT_DAY;
        offset = static_cast<double>(seconds / 86400);
    } else if (magnitude >= 3600) {
        unit = UDAT_REL_UNIT_HOUR;
        offset = static_cast<double>(seconds / 3600);
    } else if (magnitude >= 60) {
        unit = UDAT_REL_UNIT_MINUTE;
        offset = static_cast<double>(seconds / 60);
    }
    UErrorCode status = U_ZERO_ERROR;
    icu::RelativeDateTimeFormatter formatter(userLocale(), nullptr, UDAT_STYLE_LONG,
                                             UDISPCTX_CAPITALIZATION_NONE, status);
    icu::UnicodeString text;
    if (U_SUCCESS(status)) {
        formatter.format(offset, unit, text, status);
    }
    if (U_FAILURE(status)) {
        return shortDateTime(when);
    }
    return utf8(text);
}

} // namespace quorvane::ui
