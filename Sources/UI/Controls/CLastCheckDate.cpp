/*
 * Shows, beside the update-check button, the day the user last asked for the update-check page.
 * initChilds keeps the "title" template and reads the stored date from local application data.
 * updateTitle fills every "%date%" in the template, or clears the title when no date is known.
 * onCheck posts "open-url" to the required ".url-opener" child, formats today from gClock, stores
 * it and refreshes the title.
 */
#include "UI/Controls/CLastCheckDate.h"

#include "Core/AppDataText.h"
#include "Core/CAppData.h"
#include "Core/CAttrMap.h"
#include "Core/CError.h"
#include "Core/CObjectScheme.h"
#include "UI/Controls/CURLOpener.h"
#include "UI/SchemeThunks.h"

#include <cstdio>

namespace tal {

namespace {

std::time_t wallClockTime() { return std::time(nullptr); }

// onCheck reads this clock; setClockForTest swaps it, and passing null restores wallClockTime.
std::time_t (*gClock)() = &wallClockTime;

const CString& lastCheckItem() {
    static const CString name("last-check-date");
    return name;
}

} // namespace

CObject* CLastCheckDate::create() { return new CLastCheckDate(); }

void CLastCheckDate::initScheme(CObjectScheme* scheme) {
    CTextView::initScheme(scheme);
    addPlainEventOf<CLastCheckDate, &CLastCheckDate::onCheck>(scheme, "check");
}

CLastCheckDate::CLastCheckDate() = default;

CLastCheckDate::~CLastCheckDate() { mUrlOpener.reset(); }

CError* CLastCheckDate::initChilds() {
    if (CError* error = CTextView::initChilds()) return traceError(error, getFullName());
    mUrlOpener.init(this, CString(".url-opener"), CString(), nullptr, CString());
    mUrlOpener.isRequired = true;
    mTitleTemplate = getTextAttr("title");
    mLastDate = readAppDataString(&CAppData::localScope(), lastCheckItem(), CString());
    return traceError(updateTitle(), getFullName());
}

CError* CLastCheckDate::updateTitle() {
    CString title;
    if (!mLastDate.isEmpty()) {
        title = mTitleTemplate;
        static const CString marker("%date%");
        // The next search starts past the inserted date, so inserted text is never searched again
        // and the loop ends after the last marker.
        for (int at = title.find(marker); at >= 0; at = title.find(marker, at + mLastDate.length()))
            title.replace(at, marker.length(), mLastDate);
    }
    return traceError(setAttr(CString("title"), title, true), getFullName());
}

CString CLastCheckDate::formatDate(const std::tm& day) {
    static const char* const kMonths[12] = {"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                            "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};
    // An out-of-range month falls back to the first abbreviation instead of indexing past the
    // table.
    const int month = day.tm_mon >= 0 && day.tm_mon < 12 ? day.tm_mon : 0;
    char text[64];
    // tm_year counts from 1900, hence the addition.
    std::snprintf(text, sizeof text, "%s %d, %d", kMonths[month], day.tm_mday, day.tm_year + 1900);
    return CString(text);
}

void CLastCheckDate::setClockForTest(std::time_t (*clock)()) { gClock = clock != nullptr ? clock : &wallClockTime; }

CError* CLastCheckDate::onCheck() {
    // The page opens after the current event (the button's release) has been handled.
    CURLOpener* opener = mUrlOpener.resolve();
    if (opener == nullptr) return nullptr;   // nothing was opened, so nothing was checked
    CAttrMap args;
    opener->postBridgedEvent(getFullName(), CString("open-url"), args);

    const std::time_t now = gClock();
    std::tm day{};
    // If the conversion fails, the page has already been asked for, but the stored date and title
    // stay as they were.
    if (localtime_r(&now, &day) == nullptr) return nullptr;
    mLastDate = formatDate(day);
    writeAppDataString(&CAppData::localScope(), lastCheckItem(), mLastDate, this);
    return traceError(updateTitle(), getFullName());
}

} // namespace tal
